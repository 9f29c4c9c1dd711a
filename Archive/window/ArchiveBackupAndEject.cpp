// The window's remaining commands: the backup browser and the whole-library
// restore from a snapshot, the source list's eject button with the disc
// drives behind it, the places sheet, and the commands that change nothing
// here.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchiveWindowServices.h"
#include "Archive/window/DRDevice.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumPublishing.h"
#include "DB/ImageDB.h"
#include "Edit/Views/EditMgr.h"
#include "Import/ImportManager.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "Utils/StringUtil.h"

KR_METHODS(ArchiveController)
{
    cls.addMethod("showBackups:", &ArchiveController::showBackups);
    cls.addMethod("ejectAction:", &ArchiveController::ejectAction);
    cls.addMethod("altEjectAction:", &ArchiveController::altEjectAction);
    cls.addMethod("showOtherInspector:", &ArchiveController::showOtherInspector);
    cls.addMethod("showKeywordInspector:", &ArchiveController::showKeywordInspector);
    cls.addMethod("showUserPlaces:", &ArchiveController::showUserPlaces);
    cls.addMethod("showImageCapture:", &ArchiveController::showImageCapture);
    cls.addMethod("importFromCurrentSource:", &ArchiveController::importFromCurrentSource);
    cls.addMethod("showExporter:", &ArchiveController::showExporter);
    cls.addMethod("importFiles:", &ArchiveController::importFiles);
    cls.addMethod("showKeywords:", static_cast<void (ArchiveController::*)(const id &)>(&ArchiveController::showKeywords));
}

namespace {

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

// The file that marks a snapshot of a library of the current kind.
constexpr const char *kCurrentLibraryMarker = "KestroMain.db";

}  // namespace

// ---- Commands that change nothing here

void ArchiveController::switchToPlacesView() {}
void ArchiveController::showImageCapture(const id &) {}
void ArchiveController::importFromCurrentSource(const id &) {}
void ArchiveController::rebuildDisplay() {}
void ArchiveController::showOtherInspector(const id &) {}
void ArchiveController::showKeywordInspector(const id &) {}

// ---- Backups

void ArchiveController::showBackups(const id &) { ArchiveWindowServices::shared().showBackupBrowser(library()); }

void ArchiveController::restoreFullBackupFromSnapshotURL(const Ref<NSURL> &url)
{
    if (!url)
        return;
    NSLog("Restoring from %@", url->absoluteString());
    switchToOrganizeView();
    Ref<NSString> folder = url->path();
    const bool currentKind =
        folder && folder->length() > 0 &&
        NSFileManager::defaultManager()->fileExistsAtPath(
            folder->stringByAppendingPathComponent(NSString::stringWithUTF8String(kCurrentLibraryMarker)));
    Ref<NSAlert> alert = NSAlert::alertWithMessageText(
        localized("RV_RestoreEntireLibraryTitle"), localized("RV_RestoreEntireLibraryOKButton"),
        localized("RV_RestoreEntireLibraryCancelButton"),
        currentKind ? localized("RV_RestoreEntireLibraryOtherButton") : nullptr,
        localized(currentKind ? "RV_RestoreEntireLibraryWithReimportMessage" : "RV_RestoreEntireLibraryMessage"));
    // Return never restores with re-import by accident: the last button
    // (restore only, or Cancel) becomes the sheet's default button instead.
    NSPanel *panel = alert->window();
    Ref<NSArray> buttons = alert->buttons();
    const NSUInteger count = buttons ? buttons->count() : 0;
    auto *first = count > 0 ? kr_cast<NSButton>(buttons->objectAtIndex(0).get()) : nullptr;
    auto *last = count > 0 ? kr_cast<NSButton>(buttons->objectAtIndex(count - 1).get()) : nullptr;
    if (panel && last)
        panel->setDefaultButtonCell(last->buttonCell());
    if (first && first != last)
        first->setKeyEquivalent(""_ns);
    KRWeak<ArchiveController> self(this);
    Ref<NSURL> held = url;
    alert->beginSheetModalForWindow(documentWindow(), [self, alert, held](NSInteger code) {
        if (ArchiveController *controller = self.get())
            controller->_retrovoRestoreSheetEnded(alert->window(), code, held.get());
    });
}

void ArchiveController::_retrovoRestoreSheetEnded(NSWindow *, NSInteger returnCode, void *contextInfo)
{
    auto *url = static_cast<NSURL *>(contextInfo);
    if (!url || (returnCode != NSAlertDefaultReturn && returnCode != NSAlertOtherReturn) || !mDocument)
        return;
    Ref<NSString> root = mDocument->root();
    if (!root || root->length() == 0)
        return;
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(url->absoluteString(), "RetrovoRestoreURL"_ns);
    defaults->setObject(root, "RetrovoRootPath"_ns);
    defaults->setObject(NSNumber::numberWithBool(returnCode == NSAlertDefaultReturn), "RetrovoReimport"_ns);
    defaults->synchronize();
    ArchiveWindowServices::shared().relaunchForRestore(document());
}

// ---- The eject button

void ArchiveController::ejectAction(const id &)
{
    // The album is kept through the call: ejecting it may take it out of
    // its manager.
    Ref<Album> album(realCurrentAlbum());
    const int32_t action = album ? album->ejectAction() : 0;
    if (action == 1 || action == 2) {
        if (AlbumMgr *manager = albumMgr())
            manager->ejectAlbum(album);
    } else if (action == 3 || action == 4) {
        album->eject();
    } else {
        ejectOrMoveDiscTrays();
    }
}

void ArchiveController::altEjectAction(const id &)
{
    Ref<Album> album(realCurrentAlbum());
    // The album kinds keep the second button's action as the alternate one.
    const int32_t action = album ? album->altEjectAction() : 0;
    if (action == 1 || action == 2) {
        if (AlbumMgr *manager = albumMgr())
            manager->ejectAlbum(album);
    } else if (AlbumPublication *published = album ? album->publication() : nullptr; action == 5 && published) {
        Ref<NSString> page = album->isPublished() ? published->publishedURL() : nullptr;
        if (page && page->length() > 0)
            NSWorkspace::sharedWorkspace()->openURL(page);
    } else {
        ejectOrMoveDiscTrays();
    }
}

void ArchiveController::ejectOrMoveDiscTrays()
{
    const std::vector<std::shared_ptr<DRDevice>> drives = DRDevice::devices();
    for (const auto &drive : drives)
        if (drive && drive->hasMedia() && drive->mediaIsBlank()) {
            drive->ejectMedia();
            return;
        }
    bool closed = false;
    for (const auto &drive : drives)
        if (drive && drive->trayIsOpen()) {
            drive->closeTray();
            closed = true;
        }
    if (closed)
        return;
    for (const auto &drive : drives)
        if (drive && !drive->hasMedia())
            drive->openTray();
}

// ---- The places sheet

void ArchiveController::showUserPlaces(const id &)
{
    ArchiveWindowServices::shared().showUserPlacesSheet(documentWindow(), library());
}

// ---- The export panel, the keyword window and the import panel

void ArchiveController::showExporter(const id &)
{
    Album *album = currentAlbum();
    const bool slideshow = album && album->isInGroup(kSlideshowGroup);
    auto *book = dynamic_cast<BookAlbum *>(album);
    const bool printProduct = book && album->isInGroup(kBookGroup) && book->isBookProduct();
    KRViewController *shown = currentDisplay();
    if (printProduct && shown && shown == bookController()) {
        if (shown->respondsToSelector(SEL("exportBookSlideshow:")))
            shown->performSelector(SEL("exportBookSlideshow:"), id(this));
        return;
    }
    if (isInEditMode()) {
        if (!slideshow && !printProduct)
            showCurrentAlbumsMode();
        if (auto *edit = dynamic_cast<EditMgr *>(_editMgr.get()))
            edit->finishBackgroundRenderingWork();
    }
    ArchiveWindowServices &services = ArchiveWindowServices::shared();
    if (!mExportMgr)
        mExportMgr = services.exportManager();
    services.showExporter(document());
}

void ArchiveController::showKeywords(const id &)
{
    KeywordController *keywords = keywordController();
    if (!keywords)
        return;
    keywords->showWindow(nullptr);
    if (NSWindow *window = keywords->window())
        window->makeKeyAndOrderFront(nullptr);
}

void ArchiveController::importFiles(const id &)
{
    if (ImageDB *db = library())
        ImportManager::sharedImportManager().userImportFilesToDB(db);
}
