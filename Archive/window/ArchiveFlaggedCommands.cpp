// The library window's commands on the flagged photos: hide them, show
// them, and move them to the trash (asked first until the box says not to
// ask), each an undoable step.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchivePhotoLists.h"

#include "Album/AlbumMgr.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/Alerts.h"

#include <memory>

using namespace archive_commands;

namespace {

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

AlbumMgr *managerOf(KRLibraryStore *library)
{
    auto *db = dynamic_cast<ImageDB *>(library);
    return db && db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
}

// The end of the confirmation goes back to the window that asked.
class FlaggedToTrashSheet : public NSObject, public KRModalDelegate {
public:
    explicit FlaggedToTrashSheet(ArchiveController *window) : mWindow(window) {}
    void modalDidEnd(SEL, NSObject *, NSInteger returnCode, void *contextInfo) override
    {
        auto *alert = static_cast<OptionAlert *>(contextInfo);
        Ref<NSObject> keep = self();
        if (ArchiveController *window = mWindow.get())
            window->_moveFlaggedPhotosToTrashConfirmSheetEnded(alert, returnCode, nullptr);
        else if (alert)
            alert->close();
    }

private:
    KRWeak<ArchiveController> mWindow;
};

void postTrashMove(ArchiveController *window, bool toTrash)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(
        toTrash ? "ACMovedImagesToTrash"_ns : "ACMovedImagesFromTrash"_ns, id(window));
}

}  // namespace

KR_METHODS(ArchiveController)
{
    cls.addMethod("hideFlaggedPhotos:", &ArchiveController::hideFlaggedPhotos);
    cls.addMethod("showFlaggedPhotos:", &ArchiveController::showFlaggedPhotos);
    cls.addMethod("moveFlaggedPhotosToTrash:", &ArchiveController::moveFlaggedPhotosToTrash);
    cls.addMethod("batchEffectOnCurrentSelection:", &ArchiveController::batchEffectOnCurrentSelection);
}

// ---- Hiding and showing

void ArchiveController::setFlaggedPhotosHidden(bool hidden)
{
    ImageDB *db = mDocument ? mDocument->db() : nullptr;
    auto *flagged = db ? dynamic_cast<Album *>(db->albumForKey(kShelfAlbumKey)) : nullptr;
    if (!flagged)
        return;
    PhotoListPtr photos(flagged->unsortedArray());
    PhotoListPtr changed(KRPhotoListNew());
    db->beginWriteTransaction();
    for (KRPhotoInfo *photo : photos->photos())
        if (photo->isUserHidden() != hidden) {
            KRPhotoListAddPhoto(changed.get(), photo);
            photo->setUserHidden(hidden, true);
        }
    db->endTransaction();
    if (NSUndoManager *undo = documentUndoManager()) {
        Ref<PLHolder> held = PLHolder::hold(changed.get());
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, held, undo] {
            if (ArchiveController *controller = self.get())
                controller->_undoRedoShowHideFlaggedPhotos(held, undo);
        });
        const bool one = KRPhotoListCount(photos.get()) < 2;
        undo->setActionName(localized(hidden ? (one ? "HideFlaggedPhotoMenuItem" : "HideFlaggedPhotosMenuItem")
                                             : (one ? "ShowFlaggedPhotoMenuItem" : "ShowFlaggedPhotosMenuItem")));
    }
}

void ArchiveController::hideFlaggedPhotos(const id &) { setFlaggedPhotosHidden(true); }

void ArchiveController::showFlaggedPhotos(const id &) { setFlaggedPhotosHidden(false); }

void ArchiveController::_undoRedoShowHideFlaggedPhotos(const Ref<PLHolder> &photos, NSUndoManager *undo)
{
    if (undo) {
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, photos, undo] {
            if (ArchiveController *controller = self.get())
                controller->_undoRedoShowHideFlaggedPhotos(photos, undo);
        });
    }
    KRPhotoList *list = photos ? photos->photoList() : nullptr;
    if (KRPhotoListCount(list) == 0)
        return;
    KRLibraryStore *library = KRPhotoListPhotoAtIndex(list, 0)->database();
    if (library)
        library->beginWriteTransaction();
    for (KRPhotoInfo *photo : list->photos())
        photo->setUserHidden(!photo->isUserHidden(), true);
    if (library)
        library->endTransaction();
}

// ---- To the trash

void ArchiveController::moveFlaggedPhotosToTrash(const id &sender)
{
    if (NSUserDefaults::standardUserDefaults()->boolForKey("DontAskAboutMoveFlaggedToTrash"_ns)) {
        _moveFlaggedPhotosToTrash(sender);
        return;
    }
    auto sheet = makeRef<FlaggedToTrashSheet>(this);
    OptionAlert::beginOptionAlertInWindow(
        documentWindow(), localized("FlaggedToTrashWarning_Title"), localized("FlaggedToTrashWarning_Message"),
        localized("FlaggedToTrashWarning_Option"), localized("FlaggedToTrashWarning_OK"),
        localized("FlaggedToTrashWarning_Cancel"), sheet.get(), SEL("_moveFlaggedPhotosToTrashConfirmSheetEnded:"),
        sheet, "OptionAlert_TrashFlagged"_ns);  // the alert keeps its delegate while it is up
}

void ArchiveController::_moveFlaggedPhotosToTrashConfirmSheetEnded(OptionAlert *alert, NSInteger code, void *)
{
    Ref<OptionAlert> keep(alert);
    const bool stopAsking = alert && alert->option();
    if (alert)
        alert->close();
    if (code != 1)
        return;
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(stopAsking, "DontAskAboutMoveFlaggedToTrash"_ns);
    defaults->synchronize();
    _moveFlaggedPhotosToTrash(nullptr);
}

void ArchiveController::_moveFlaggedPhotosToTrash(const id &)
{
    ImageDB *db = mDocument ? mDocument->db() : nullptr;
    auto *flagged = db ? dynamic_cast<Album *>(db->albumForKey(kShelfAlbumKey)) : nullptr;
    Album *trash = managerOf(db) ? managerOf(db)->trashAlbum() : nullptr;
    if (!flagged || !trash)
        return;
    PhotoListPtr photos(flagged->unsortedArray());
    if (NSUndoManager *undo = documentUndoManager()) {
        Ref<PLHolder> held = PLHolder::hold(photos.get());
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, held, undo] {
            if (ArchiveController *controller = self.get())
                controller->_undoRedoMoveFlaggedPhotosToTrash(held, undo);
        });
        undo->setActionName(StringUtil::stringFromTable(
            "SourceList"_ns,
            KRPhotoListCount(photos.get()) > 1 ? "CommandMovePhotosToTrash"_ns : "CommandMovePhotoToTrash"_ns));
    }
    db->beginWriteTransaction();
    trash->addUniqueWithArray(keysOf(photos.get()), false);
    db->endTransaction();
    postTrashMove(this, true);
}

void ArchiveController::_undoRedoMoveFlaggedPhotosToTrash(const Ref<PLHolder> &photos, NSUndoManager *undo)
{
    if (undo) {
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, photos, undo] {
            if (ArchiveController *controller = self.get())
                controller->_undoRedoMoveFlaggedPhotosToTrash(photos, undo);
        });
    }
    KRPhotoList *list = photos ? photos->photoList() : nullptr;
    KRLibraryStore *library = KRPhotoListCount(list) > 0 ? KRPhotoListPhotoAtIndex(list, 0)->database() : nullptr;
    AlbumMgr *manager = managerOf(library);
    Album *trash = manager ? manager->trashAlbum() : nullptr;
    if (!trash)
        return;
    const bool undoing = undo && undo->isUndoing(), redoing = undo && undo->isRedoing();
    if (!undoing && !redoing)
        return;
    library->beginWriteTransaction();
    if (undoing)
        trash->removeWithArray(keysOf(list));
    else
        trash->addUniqueWithArray(keysOf(list), false);
    library->endTransaction();
    postTrashMove(this, redoing);
}

void ArchiveController::batchEffectOnCurrentSelection(const id &) {}
