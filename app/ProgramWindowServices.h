// The library window's services as the program gives them: the backup
// service's browser through the backup wrapper, the places manager's sheet,
// the export panel, and the new copy of the program that carries out a
// recorded restore, and the e-mail of the library document.
#pragma once

#include "Archive/window/ArchiveWindowServices.h"

#include <functional>
#include <string>
#include <vector>

class ProgramWindowServices : public ArchiveWindowServices {
public:
    void showBackupBrowser(ImageDB *db) override;
    void relaunchForRestore(DBDocument *document) override;
    void showUserPlacesSheet(NSWindow *window, ImageDB *db) override;
    ExportMgr *exportManager() override;
    void showExporter(DBDocument *document) override;
    // The subscription sheets of the published-album settings controller.
    Ref<NSObject> beginSubscribeSheet(NSWindow *window, NSObject *delegate, SEL didEnd,
                                      const Ref<NSString> &confirmAddress) override;
    Ref<NSString> subscribeAddress(NSObject *controller, bool confirmation) override;
    // E-mail through the library document's options panel and copies.
    bool dialogForEmail(DBDocument *document) override;
    int32_t numValidMailFiles(DBDocument *document) override;
    Ref<NSString> pathForEmail(DBDocument *document, int32_t index) override;
    Ref<NSString> captionForEmail(DBDocument *document, KRPhotoInfo *photo) override;
    Ref<NSString> commentsForEmail(DBDocument *document, KRPhotoInfo *photo) override;
    // One chosen photo: its caption as the document gives it; else
    // "MailGenericSubjectFormat" with the number of chosen photos.
    Ref<NSString> subjectForEmail(DBDocument *document) override;
    Ref<NSString> addressForEmail(DBDocument *document) override;

    // Publishing through the plug-in manager: the maker's gallery utilities
    // forget the upsell they held back; a service's plug-in class tells
    // whether it takes movies (no plug-in: no). The sharing client fetches a
    // field of a shared library's photos.
    void clearPublishUpsellSuppress() override;
    bool publishServiceSupportsVideoClips(const Ref<NSString> &serviceKey) override;
    Ref<NSString> publishToolbarLabel(const Ref<NSString> &serviceKey, bool alternate) override;
    Ref<NSString> publishToolbarTooltip(const Ref<NSString> &serviceKey, bool alternate) override;
    Ref<NSImage> publishToolbarIcon(const Ref<NSString> &serviceKey) override;
    // The registry plug-in's settings controller, lent to the new-album
    // sheet (ProgramPublishSettings.cpp); an unended sheet ends with 0 when
    // the new-album sheet lets it go.
    std::shared_ptr<AddAlbumPublishController> embeddedPublishController(AlbumPublishPlugin *plugin) override;
    void willRequireDataForDPAPPhotos(KRPhotoList *photos, const char *metaField, bool blocking) override;
    // The places' common rules for an event.
    void determineLocationForEventIfNecessary(KRRoll *event) override;

    // How the copy starts (the program's executable and its arguments,
    // argv[0] first; YES when it started) and how this process ends; tests
    // replace them. By default a posix_spawn without a shell, and _exit.
    using Starter = std::function<bool(const std::string &program, const std::vector<std::string> &argv)>;
    using Ender = std::function<void(int status)>;
    static void setStarter(Starter starter);
    static void setEnder(Ender ender);
    // The program's own executable: the main bundle's, else /proc/self/exe.
    static std::string ownExecutable();
};

void ProgramInstallWindowServices();
