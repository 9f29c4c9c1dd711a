// The library window's trash: the delete key, photos taken back out of the
// trash (also as the undo of a move into it), and emptying it for good.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchivePhotoLists.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Album/RotationAlbum.h"
#include "DB/ImageDB.h"
#include "Import/ImportManager.h"
#include "Utils/StringUtil.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"

#include <algorithm>
#include <memory>

using namespace archive_commands;

namespace {

// Deletion waits for the rotation writer in slices of this length, in a
// mode of its own (no command of the window runs meanwhile).
constexpr double kRotationWaitSlice = 0.1;
const char *const kRotationWaitMode = "ArchiveTrashRotationWait";

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

TrashAlbum *trashOf(DBDocument *document)
{
    auto *manager = document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
    return manager ? dynamic_cast<TrashAlbum *>(manager->trashAlbum()) : nullptr;
}

RotationAlbum *rotationsOf(DBDocument *document)
{
    auto *manager = document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
    return manager ? dynamic_cast<RotationAlbum *>(manager->rotationAlbum()) : nullptr;
}

}  // namespace

KR_METHODS(ArchiveController)
{
    cls.addMethod("trashAction:", &ArchiveController::trashAction);
    cls.addMethod("moveToTrash:", &ArchiveController::moveToTrash);
    cls.addMethod("removeFromTrash:", &ArchiveController::removeFromTrash);
    cls.addMethod("emptyTrash:", &ArchiveController::emptyTrash);
}

void ArchiveController::trashAction(const id &sender)
{
    if (KRViewController *display = currentDisplay(); display && display->respondsToSelector(SEL("trashAction:"))) {
        display->performSelector(SEL("trashAction:"), sender);
        return;
    }
    Album *album = currentAlbum();
    if (album && album == trashOf(mDocument))
        removeFromTrash(sender);
    else if (album && album->allowsModification())
        deleteSelectedImages(sender);
    else
        NSBeep();
}

void ArchiveController::moveToTrash(const id &) { _doMoveSelectionToTrash(nullptr); }

void ArchiveController::_undoMoveSelectionToTrash(const Ref<NSDictionary> &state)
{
    NSUndoManager *undo = documentUndoManager();
    resetState(state);
    Ref<SLHolder> held = state ? kr_cast<SLHolder>(state->objectForKey("kSelection"_ns).get()) : nullptr;
    Ref<NSMutableDictionary> now = NSMutableDictionary::dictionaryWithDictionary(stateDictionary());
    if (held)
        now->setObject(id(held), "kSelection"_ns);
    if (undo) {
        Ref<NSDictionary> redoState = now;
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, redoState] {
            if (ArchiveController *controller = self.get())
                controller->_doMoveSelectionToTrash(redoState);
        });
    }
    removeFromTrash(held ? id(held) : id(this));
}

void ArchiveController::removeFromTrash(const id &sender)
{
    auto *holder = kr_cast<SLHolder>(sender.get());
    std::unique_ptr<KRSelectionList, void (*)(KRSelectionList *)> own(
        holder ? nullptr : KRSelectionListNewFromPhotoListDelete(currentSelectionPhotoList()), KRSelectionListDelete);
    KRSelectionList *selection = holder ? holder->selectionList() : own.get();
    TrashAlbum *trash = trashOf(mDocument);
    ImageDB *db = mDocument ? mDocument->db() : nullptr;
    if (!selection || !trash || !db)
        return;
    std::vector<KRPhotoInfo *> chosen;
    db->beginWriteTransaction();
    PhotoListPtr photos(KRSelectionListNewPhotoList(selection, false, 1, false));
    if (photos) {
        chosen = photos->photos();
        std::vector<Key> keys;
        for (KRPhotoInfo *photo : chosen)
            keys.push_back(photo->key());
        trash->removeWithArray(keys);
        db->removePhotoListFromCutList(photos.get());
    }
    photos.reset();
    db->endTransaction();
    selectionChanged();
    if (!_editMgr || currentDisplay() != _editMgr.get())
        setSelection(chosen);
    NSNotificationCenter::defaultCenter()->postNotificationName("ACMovedImagesFromTrash"_ns, id(this));
}

void ArchiveController::emptyTrash(const id &)
{
    TrashAlbum *trash = trashOf(mDocument);
    PhotoListPtr photos(trash ? trash->unsortedArray() : nullptr);
    const int32_t count = KRPhotoListCount(photos.get());
    if (count == 0) {
        NSBeep();
        return;
    }
    NSWindow *window = documentWindow();
    if (ImportManager::sharedImportManager().importIsRunning()) {
        Ref<NSAlert> alert = NSAlert::alertWithMessageText(localized("ICCantDeleteTitle"), localized("OK"), nullptr,
                                                           nullptr, localized("ErrorWaitForImport"));
        alert->beginSheetModalForWindow(window, [](NSInteger) {});
        return;
    }
    const auto &list = photos->photos();
    const bool movies = std::any_of(list.begin(), list.end(), [](KRPhotoInfo *photo) { return photo->isMovie(); });
    Ref<NSString> title =
        StringUtil::localizedCountString(movies ? "RemoveTitleMovies"_ns : "RemoveTitle"_ns, uint64_t(count));
    Ref<NSAlert> alert =
        NSAlert::alertWithMessageText(title, StringUtil::localizedString("OK"_ns),
                                      StringUtil::localizedString("Cancel"_ns), nullptr, localized("CannotUndo"));
    KRWeak<ArchiveController> self(this);
    alert->beginSheetModalForWindow(window, [self, alert](NSInteger code) {
        if (ArchiveController *controller = self.get())
            controller->_emptyTrashSheetEnded(alert->window(), code, nullptr);
    });
}

void ArchiveController::_emptyTrashSheetEnded(NSWindow *, NSInteger code, void *)
{
    if (code == NSAlertDefaultReturn)
        _reallyEmptyTrash();
}

void ArchiveController::_reallyEmptyTrash()
{
    TrashAlbum *trash = trashOf(mDocument);
    PhotoListPtr photos(trash ? trash->unsortedArray() : nullptr);
    if (!photos)
        return;
    const std::vector<uint32_t> kept = DeletePhotosFromTrash(photos.get());
    if (!kept.empty())
        NSRunAlertPanel(localized("TrashPhotosBusyTitle"),
                        StringUtil::localizedCountString("TrashPhotosBusy"_ns, uint64_t(kept.size())), localized("OK"),
                        nullptr, nullptr);
}

std::vector<uint32_t> ArchiveController::DeletePhotosFromTrash(KRPhotoList *photos)
{
    TrashAlbum *trash = trashOf(mDocument);
    ImageDB *db = mDocument ? mDocument->db() : nullptr;
    if (!photos || !trash || !db)
        return {};
    std::vector<KRPhotoInfo *> doomed = photos->photos();
    std::vector<uint32_t> kept;
    trash->setEmptyingTrash(true);
    // A photo whose rotation the writer is putting into its file is not
    // deleted under it: wait for the writer (up to a limit), and keep a
    // photo it is still busy with.
    if (RotationAlbum *rotations = rotationsOf(mDocument)) {
        for (KRPhotoInfo *photo : doomed)
            rotations->removeRecForProcessing(photo);
        const double deadline = NSDate::timeIntervalSinceReferenceDateNow() + sRotationWait;
        auto busyOne = [&] {
            KRPhotoInfo *busy = rotations->currentPhoto();
            return std::find(doomed.begin(), doomed.end(), busy) != doomed.end() ? busy : nullptr;
        };
        for (KRPhotoInfo *busy = busyOne(); busy && NSDate::timeIntervalSinceReferenceDateNow() < deadline;
             busy = busyOne()) {
            NSRunLoop::currentRunLoop()->runMode(kRotationWaitMode,
                                                 NSDate::timeIntervalSinceReferenceDateNow() + kRotationWaitSlice);
            rotations->removeRecForProcessing(busy);
        }
        if (KRPhotoInfo *busy = busyOne()) {
            NSLog("The trash keeps photo %u: its rotation is still being written", busy->key());
            kept.push_back(busy->key());
            std::erase(doomed, busy);
        }
    }
    db->beginWriteTransaction();
    db->beginUpdate(false, nullptr);
    for (KRPhotoInfo *photo : doomed) {
        forgetExternallyEditedImage(photo);
        db->removeImageWithKey(photo->key(), true);
    }
    setSelection({});
    if (_editMgr && currentDisplay() == _editMgr.get() && currentAlbum() == trash)
        switchToOrganizeView();
    db->endUpdate();
    db->endTransaction();
    // Not undoable. (The library document counts no changes: it is never edited.)
    if (NSUndoManager *undo = documentUndoManager())
        undo->removeAllActions();
    trash->setEmptyingTrash(false);
    return kept;
}
