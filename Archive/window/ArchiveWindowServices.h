// ArchiveWindowServices: what the library window asks of the program above
// it: the backup service's browser, a new copy of the program that carries
// out a recorded whole-library restore, the places manager's sheet and the
// export panel, the subscription sheets and the document's e-mail copies.
// The neutral services have none of them: the browser does not come up, no
// copy starts (this process goes on), nothing opens, no sheet is begun and
// no mail is prepared.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSImage.h"

#include <memory>

class AddAlbumPublishController;
class AlbumPublishPlugin;
class DBDocument;
class ExportMgr;
class ImageDB;
class NSWindow;
class NSObject;
class KRPhotoInfo;
class KRPhotoList;
class KRRoll;

class ArchiveWindowServices {
public:
    virtual ~ArchiveWindowServices() = default;

    static ArchiveWindowServices &shared();
    static void setShared(ArchiveWindowServices *services);  // not owned; null restores the neutral ones

    // Brings up the backup browser for the library unless one is open.
    virtual void showBackupBrowser(ImageDB *) {}
    // The restore is recorded in the defaults: the window's library is
    // closed, a new copy of the program starts, and this process ends
    // (status 0). Answers only when no copy could start.
    virtual void relaunchForRestore(DBDocument *) {}
    // The places manager's sheet on the window over the library's saved
    // places, with no place chosen.
    virtual void showUserPlacesSheet(NSWindow *, ImageDB *) {}
    // The program's export host (nil: none), and its export panel over the
    // document's library.
    virtual ExportMgr *exportManager() { return nullptr; }
    virtual void showExporter(DBDocument *) {}
    // The subscription sheets on the window: the address of a new
    // subscription (confirmAddress nil), or the confirmation of an address
    // that came from outside. The sheet ends through the delegate's
    // did-end selector; the answer is its controller (nil: none begun).
    virtual Ref<NSObject> beginSubscribeSheet(NSWindow *, NSObject *, SEL, const Ref<NSString> &) { return nullptr; }
    // The address a sheet's controller ended with: typed, or confirmed.
    virtual Ref<NSString> subscribeAddress(NSObject *, bool) { return nullptr; }

    // ---- The document's e-mail: its options panel, which makes the
    // copies of the chosen photos (NO when cancelled or nothing was made),
    // the copies' paths by index (nil past them), each photo's caption and
    // comments as the options ask (" " when left out), and the
    // application's subject and the sender's address.
    virtual bool dialogForEmail(DBDocument *) { return false; }
    virtual int32_t numValidMailFiles(DBDocument *) { return 0; }
    virtual Ref<NSString> pathForEmail(DBDocument *, int32_t) { return nullptr; }
    virtual Ref<NSString> captionForEmail(DBDocument *, KRPhotoInfo *) { return " "_ns; }
    virtual Ref<NSString> commentsForEmail(DBDocument *, KRPhotoInfo *) { return " "_ns; }
    virtual Ref<NSString> subjectForEmail(DBDocument *) { return nullptr; }
    virtual Ref<NSString> addressForEmail(DBDocument *) { return nullptr; }

    // ---- Web publishing and shared libraries: the maker's gallery's upsell
    // suppression is reset; whether a service's plug-in takes movies (none
    // do without plug-ins); the sharing client fetches a field ("dpap.hires":
    // the full-size pictures) of a shared library's photos, waiting for it
    // when blocking.
    virtual void clearPublishUpsellSuppress() {}
    virtual bool publishServiceSupportsVideoClips(const Ref<NSString> &) { return false; }
    // A service's toolbar label, tooltip and toolbar icon as its plug-in
    // class gives them (nil without a plug-in), and the settings controller
    // of the sheet the plug-in began embedded, as the new-album sheet
    // borrows it (null: none).
    virtual Ref<NSString> publishToolbarLabel(const Ref<NSString> &, bool) { return nullptr; }
    virtual Ref<NSString> publishToolbarTooltip(const Ref<NSString> &, bool) { return nullptr; }
    virtual Ref<NSImage> publishToolbarIcon(const Ref<NSString> &) { return nullptr; }
    virtual std::shared_ptr<AddAlbumPublishController> embeddedPublishController(AlbumPublishPlugin *) {
        return nullptr;
    }
    virtual void willRequireDataForDPAPPhotos(KRPhotoList *, const char *, bool) {}

    // ---- Places: the event's place is worked out from its photos' places
    // when it has none yet (an import has ended).
    virtual void determineLocationForEventIfNecessary(KRRoll *) {}
};
