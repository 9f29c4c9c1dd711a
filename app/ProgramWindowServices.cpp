#include "app/ProgramWindowServices.h"

#include "app/BackupWrapper.h"
#include "app/PendingRestore.h"
#include "app/ProgramSharing.h"

#include "DB/DBDocument.h"
#include "Publish/Albums/PublishAlbumSettings.h"
#include "Publish/KRHPluginManager.h"
#include "Publish/KRHPublishServiceProtocol.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/StringUtil.h"
#include "Export/ExportController.h"
#include "Export/ExportMgr.h"
#include "Location/LocationCommon.h"
#include "Location/LocationManagerController.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSImage.h"

#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

extern char **environ;

namespace {

bool spawnProgram(const std::string &program, const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    return posix_spawn(&child, program.c_str(), nullptr, nullptr, args.data(), environ) == 0;
}

ProgramWindowServices::Starter &starter()
{
    static ProgramWindowServices::Starter s = spawnProgram;
    return s;
}

ProgramWindowServices::Ender &ender()
{
    static ProgramWindowServices::Ender e = [](int status) {
        // The defaults were written before; nothing else of this process may
        // touch the library the copy now restores.
        ::_exit(status);
    };
    return e;
}

ProgramWindowServices gServices;

}  // namespace

void ProgramWindowServices::setStarter(Starter s) { starter() = s ? std::move(s) : Starter(spawnProgram); }

void ProgramWindowServices::setEnder(Ender e)
{
    ender() = e ? std::move(e) : Ender([](int status) { ::_exit(status); });
}

std::string ProgramWindowServices::ownExecutable()
{
    if (Ref<NSBundle> bundle = NSBundle::mainBundle())
        if (Ref<NSString> path = bundle->executablePath(); path && path->length() > 0 && path->isAbsolutePath())
            return path->UTF8String();
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}

void ProgramWindowServices::showBackupBrowser(ImageDB *)
{
    if (BackupWrapper *wrapper = BackupWrapper::sharedBackupWrapper())
        wrapper->userInvokedRetrovo();
}

void ProgramWindowServices::relaunchForRestore(DBDocument *document)
{
    const std::string program = ownExecutable();
    if (program.empty()) {
        NSLog("The restore could not start: the program's executable is unknown");
        return;
    }
    NSUserDefaults::standardUserDefaults()->synchronize();
    // The library is closed before the copy starts, so that the copy never
    // restores a library this process still writes.
    Ref<DBDocument> held(document);
    if (held)
        held->close();
    // The copy restores only once this process has let go of the program's
    // claim, which it holds until it ends.
    NSWorkspace::sharedWorkspace()->claimApplicationIdentifier(KRProgramIdentifier());
    if (!starter()(program, {program})) {
        NSLog("The restore could not start %s", program.c_str());
        return;
    }
    ender()(0);
}

void ProgramWindowServices::showUserPlacesSheet(NSWindow *window, ImageDB *db)
{
    Ref<LocationManagerController> places = LocationManagerController::sharedController();
    if (!places || !window)
        return;
    places->setImageDB(db);
    places->showSheetInWindow(window, uint32_t(0), nullptr, nullptr);
}

ExportMgr *ProgramWindowServices::exportManager() { return ExportMgr::exportMgr(); }

void ProgramWindowServices::showExporter(DBDocument *document)
{
    ExportMgr *exporter = exportManager();
    if (!exporter || !document)
        return;
    exporter->setDocument(document);
    if (ExportController *controller = exporter->exportController())
        controller->show();
}

namespace {

ArchiveDocument *mailDocument(DBDocument *document) { return dynamic_cast<ArchiveDocument *>(document); }

}  // namespace

Ref<NSObject> ProgramWindowServices::beginSubscribeSheet(NSWindow *window, NSObject *delegate, SEL didEnd,
                                                         const Ref<NSString> &confirmAddress)
{
    if (!window || !delegate)
        return nullptr;
    auto settings = makeRef<PublishAlbumSettings>();
    // The window keeps the controller until the sheet ends: no context.
    if (confirmAddress)
        settings->beginSubscribeConfirmForURL(confirmAddress, window, delegate, didEnd, nullptr);
    else
        settings->beginSubscribeSettingsInWindow(window, delegate, didEnd, nullptr);
    return settings;
}

Ref<NSString> ProgramWindowServices::subscribeAddress(NSObject *controller, bool confirmation)
{
    auto *settings = kr_cast<PublishAlbumSettings>(controller);
    if (!settings)
        return nullptr;
    return confirmation ? settings->subscribeConfirmURL() : settings->subscribeURL();
}

bool ProgramWindowServices::dialogForEmail(DBDocument *document)
{
    ArchiveDocument *doc = mailDocument(document);
    return doc && doc->dialogForEmail();
}

int32_t ProgramWindowServices::numValidMailFiles(DBDocument *document)
{
    ArchiveDocument *doc = mailDocument(document);
    return doc ? doc->numValidMailFiles() : 0;
}

Ref<NSString> ProgramWindowServices::pathForEmail(DBDocument *document, int32_t index)
{
    ArchiveDocument *doc = mailDocument(document);
    return doc ? doc->pathForEmail(index) : nullptr;
}

Ref<NSString> ProgramWindowServices::captionForEmail(DBDocument *document, KRPhotoInfo *photo)
{
    ArchiveDocument *doc = mailDocument(document);
    return doc ? doc->captionForEmail(photo) : " "_ns;
}

Ref<NSString> ProgramWindowServices::commentsForEmail(DBDocument *document, KRPhotoInfo *photo)
{
    ArchiveDocument *doc = mailDocument(document);
    return doc ? doc->commentsForEmail(photo) : " "_ns;
}

Ref<NSString> ProgramWindowServices::subjectForEmail(DBDocument *document)
{
    ArchiveDocument *doc = mailDocument(document);
    ArchiveDocumentMailHost *host = ArchiveDocumentInstalledMailHost();
    if (!doc || !host)
        return nullptr;
    const std::vector<KRPhotoInfo *> photos = host->selectedPhotos(doc);
    if (photos.size() == 1)
        return doc->captionForEmail(photos[0]);
    return NSString::stringWithFormat(StringUtil::localizedString("MailGenericSubjectFormat"_ns), int(photos.size()));
}

Ref<NSString> ProgramWindowServices::addressForEmail(DBDocument *document)
{
    ArchiveDocument *doc = mailDocument(document);
    return doc ? doc->addressForEmail() : nullptr;
}

namespace {

KRHPublishServiceClass *publishClassSide(const Ref<NSString> &serviceKey)
{
    NSClass *cls = serviceKey ? KRHPluginManager::sharedPluginManager()->pluginClassForServiceKey(serviceKey) : nullptr;
    return cls ? KRHPublishServiceClassOf(cls) : nullptr;
}

}  // namespace

void ProgramWindowServices::clearPublishUpsellSuppress()
{
    if (KRHNimboUtilsProtocol *utilities = KRHNimboUtils(KRHPluginManager::classNimboUtils()))
        utilities->clearUpsellSuppress();
}

bool ProgramWindowServices::publishServiceSupportsVideoClips(const Ref<NSString> &serviceKey)
{
    KRHPublishServiceClass *side = publishClassSide(serviceKey);
    return side && side->supportsVideoClips();
}

Ref<NSString> ProgramWindowServices::publishToolbarLabel(const Ref<NSString> &serviceKey, bool alternate)
{
    KRHPublishServiceClass *side = publishClassSide(serviceKey);
    return side ? side->toolbarLabel(alternate) : nullptr;
}

Ref<NSString> ProgramWindowServices::publishToolbarTooltip(const Ref<NSString> &serviceKey, bool alternate)
{
    KRHPublishServiceClass *side = publishClassSide(serviceKey);
    return side ? side->toolbarTooltip(alternate) : nullptr;
}

Ref<NSImage> ProgramWindowServices::publishToolbarIcon(const Ref<NSString> &serviceKey)
{
    constexpr int kToolbarIcon = 2;
    KRHPublishServiceClass *side = publishClassSide(serviceKey);
    return side ? kr_cast<NSImage>(side->sizedIcon(kToolbarIcon)) : nullptr;
}

void ProgramWindowServices::willRequireDataForDPAPPhotos(KRPhotoList *photos, const char *metaField, bool blocking)
{
    if (photos && metaField)
        KRDPAPClientController()->willRequireDataForDPAPPhotos(photos, metaField, blocking);
}

void ProgramWindowServices::determineLocationForEventIfNecessary(KRRoll *event)
{
    if (event)
        LocationCommon::determineLocationForEventIfNecessary(event);
}

void ProgramInstallWindowServices() { ArchiveWindowServices::setShared(&gServices); }
