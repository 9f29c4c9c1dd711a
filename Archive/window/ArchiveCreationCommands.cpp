// The library window's new folders, duplicated photos and subscriptions to
// published albums by their address.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchiveWindowServices.h"
#include "Archive/sourcelist/AlbumView.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumPublishing.h"
#include "Album/AlbumMgr.h"
#include "DB/ImageDB.h"
#include "Edit/Views/EditMgr.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "Utils/StringUtil.h"
#include "Import/ImportManager.h"
#include "model/KRPhotoList.h"

#include <memory>

KR_METHODS(ArchiveController)
{
    cls.addMethod("addFolder:", &ArchiveController::addFolder);
    cls.addMethod("duplicateImages:", &ArchiveController::duplicateImages);
    cls.addMethod("duplicateAlbums:", &ArchiveController::duplicateAlbums);
    cls.addMethod("subscribeToAlbum:", &ArchiveController::subscribeToAlbum);
}

void ArchiveController::addFolder(const id &)
{
    Album *album = currentAlbum();
    auto *db = album ? dynamic_cast<ImageDB *>(album->db()) : nullptr;
    auto *manager = db && db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
    if (!manager || !mAlbumViewController)
        return;
    Ref<NSString> name = manager->uniqueNameFromStringIfNeeded(StringUtil::localizedString("UntitledFolder"_ns));
    mAlbumViewController->createNewFolderInDB(db, name, -1, true, true);
}

void ArchiveController::duplicateImages(const id &)
{
    KRPhotoList *photos = currentSelectionPhotoList();
    if (auto *edit = dynamic_cast<EditMgr *>(_editMgr.get()); edit && edit == currentDisplay()) {
        edit->commitImageEdits();
        edit->finishBackgroundRenderingWork();
    }
    Album *album = currentAlbum();
    if (KRPhotoListCount(photos) > 0 && album) {
        ImportManager::sharedImportManager().duplicatePhotos(photos, dynamic_cast<ImageDB *>(album->db()), album);
        if (NSUndoManager *undo = documentUndoManager())
            undo->removeAllActions();
    }
    KRPhotoListDelete(photos);
}

void ArchiveController::duplicateAlbums(const id &sender)
{
    if (!selectedPhotos().empty())
        duplicateImages(sender);
    else if (mAlbumView)
        mAlbumView->duplicateAlbums(sender);
}

Album *ArchiveController::subscribeToAlbumWithURL(const Ref<NSString> &address)
{
    auto *manager = mDocument && mDocument->db() ? dynamic_cast<AlbumMgr *>(mDocument->albumMgr()) : nullptr;
    Album *result = AlbumPublishing().subscribeToURL(manager, address);
    if (!result)
        return nullptr;
    if (mAlbumView)
        mAlbumView->rebuild();
    if (mAlbumViewController) {
        mAlbumViewController->makeAlbumVisible(result);
        mAlbumViewController->selectAlbum(result);
    }
    return result;
}

// ---- Subscription sheets

void ArchiveController::subscribeToAlbum(const id &)
{
    mSubscribeSheet = ArchiveWindowServices::shared().beginSubscribeSheet(
        documentWindow(), this, SEL("subscribePanelCompleted:returnCode:contextInfo:"), nullptr);
}

void ArchiveController::subscribeWithConfirmationToAlbumWithURL(const Ref<NSString> &url)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    const bool ask = !defaults->objectForKey("AskBeforeSubscribing"_ns) || defaults->boolForKey("AskBeforeSubscribing"_ns);
    if (!ask) {
        subscribeToAlbumWithURL(url);
        return;
    }
    mSubscribeSheet = ArchiveWindowServices::shared().beginSubscribeSheet(
        documentWindow(), this, SEL("subscribeConfirmPanelCompleted:returnCode:contextInfo:"), url ? url : ""_ns);
}

void ArchiveController::subscribePanelCompleted(NSWindow *sheet, NSInteger returnCode, void *)
{
    endSubscribeSheet(sheet, returnCode, false);
}

void ArchiveController::subscribeConfirmPanelCompleted(NSWindow *sheet, NSInteger returnCode, void *)
{
    endSubscribeSheet(sheet, returnCode, true);
}

void ArchiveController::endSubscribeSheet(NSWindow *sheet, NSInteger returnCode, bool confirmation)
{
    if (sheet)
        sheet->orderOut(nullptr);
    const Ref<NSObject> controller = std::move(mSubscribeSheet);
    mSubscribeSheet = nullptr;
    if (returnCode == 1 && controller)
        subscribeToAlbumWithURL(ArchiveWindowServices::shared().subscribeAddress(controller.get(), confirmation));
}
