// The library window's new events, each an undoable step: from the chosen
// photos or the flagged ones (asked first outside the events, with a box to
// stop asking), or an empty event; and the new-album sheet for the chosen
// photos.
#include "Archive/window/ArchiveController.h"

#include "Album/AlbumMgr.h"
#include "Album/Views/AddAlbum.h"
#include "Browser/KRRollInfoCache.h"
#include "DB/ImageDB.h"
#include "Key/KeyMgr.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "ui/controls/Alerts.h"

#include <memory>

namespace {

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

// The sender that says "already confirmed".
bool confirmedBy(const id &sender)
{
    auto *flag = kr_cast<NSNumber>(sender.get());
    return flag && flag->boolValue();
}

// The end of a confirmation sheet goes back to the window that asked (when
// it is still there).
class CreateEventSheet : public NSObject, public KRModalDelegate {
public:
    CreateEventSheet(ArchiveController *window, bool flagged) : mWindow(window), mFlagged(flagged) {}
    void modalDidEnd(SEL, NSObject *, NSInteger returnCode, void *contextInfo) override
    {
        auto *alert = static_cast<OptionAlert *>(contextInfo);
        Ref<NSObject> keep = self();
        ArchiveController *window = mWindow.get();
        if (!window) {
            if (alert)
                alert->close();
        } else if (mFlagged) {
            window->_createEventFlaggedWarningSheetEnded(alert, returnCode, nullptr);
        } else {
            window->_createEventWarningSheetEnded(alert, returnCode, nullptr);
        }
    }

private:
    KRWeak<ArchiveController> mWindow;
    bool mFlagged;
};

// A new empty event of the library under the key (a new key when 0), dated
// now with its folders in place.
KRRoll *newEmptyEvent(ImageDB *db, uint32_t key)
{
    KRRoll *roll;
    if (key == 0) {
        db->startRoll();
        roll = db->updateRoll();
        db->endRoll();
    } else {
        roll = new KRRoll();
        roll->setKey(key);
        roll->setDatabase(db);
        db->addRollToDB(roll);
        roll->release();  // the library keeps it
    }
    if (!roll)
        return nullptr;
    roll->setEmptyRoll(true);
    if (key == 0)
        roll->setName(db->nextEmptyEventName());
    roll->setRollDate(PhotoDateNow());
    for (int32_t folder : {0, 1, 2})
        roll->folderPath(folder, nullptr);
    return roll;
}

// The album manager of the album's library.
AlbumMgr *managerOf(Album *album)
{
    auto *db = album ? dynamic_cast<ImageDB *>(album->db()) : nullptr;
    return db && db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
}

}  // namespace

KR_METHODS(ArchiveController)
{
    cls.addMethod("createRollFromSelection:", &ArchiveController::createRollFromSelection);
    cls.addMethod("createRollFromFlaggedPhotos:", &ArchiveController::createRollFromFlaggedPhotos);
    cls.addMethod("createEmptyRoll:", &ArchiveController::createEmptyRoll);
    cls.addMethod("createAlbumFromSelection:", &ArchiveController::createAlbumFromSelection);
}

void ArchiveController::createRollFromSelection(const id &sender)
{
    std::unique_ptr<KRSelectionList, void (*)(KRSelectionList *)> selection(
        KRSelectionListNewFromPhotoListDelete(currentSelectionPhotoList()), KRSelectionListDelete);
    Album *album = currentAlbum();
    if (KRSelectionListCount(selection.get()) == 0) {
        if (album && album->isEventAlbum(false))
            createEmptyRoll(sender);
        return;
    }
    const bool inEvents = album && (album->isEventAlbum(true) || album->isDetailAlbum(true));
    if (!inEvents && !confirmedBy(sender) &&
        !NSUserDefaults::standardUserDefaults()->boolForKey("DontAskAboutCreateEvent"_ns)) {
        auto sheet = makeRef<CreateEventSheet>(this, false);
        OptionAlert::beginOptionAlertInWindow(
            documentWindow(), localized("CreateEventWarning_Title"), localized("CreateEventWarning_Message"),
            localized("CreateEventWarning_Option"), localized("CreateEventWarning_OK"),
            localized("DragMergeEvents_Cancel"), sheet.get(), SEL("_createEventWarningSheetEnded:"), sheet,
            "OptionAlert_Merge.nib"_ns);
        return;
    }
    makeRollFromSelection(selection.get());
}

void ArchiveController::createRollFromFlaggedPhotos(const id &sender)
{
    ImageDB *db = mDocument ? mDocument->db() : nullptr;
    auto *flagged = db ? dynamic_cast<Album *>(db->albumForKey(kShelfAlbumKey)) : nullptr;
    if (!flagged)
        return;
    std::unique_ptr<KRSelectionList, void (*)(KRSelectionList *)> selection(
        KRSelectionListNewFromPhotoListDelete(flagged->unsortedArray()), KRSelectionListDelete);
    if (KRSelectionListCount(selection.get()) == 0)
        return;
    if (!confirmedBy(sender) &&
        !NSUserDefaults::standardUserDefaults()->boolForKey("DontAskAboutCreateEventFlagged"_ns)) {
        auto sheet = makeRef<CreateEventSheet>(this, true);
        OptionAlert::beginOptionAlertInWindow(
            documentWindow(), localized("CreateEventWarning_Title"), localized("CreateEventWarning_Message_Flagged"),
            localized("CreateEventWarning_Option"), localized("CreateEventWarning_OK"),
            localized("DragMergeEvents_Cancel"), sheet.get(), SEL("_createEventFlaggedWarningSheetEnded:"), sheet,
            "OptionAlert_Merge.nib"_ns);
        return;
    }
    makeRollFromSelection(selection.get());
}

// The confirmation's answer: on OK the box's state is kept and the command
// runs again as confirmed.
static void endCreateEventSheet(ArchiveController &window, OptionAlert *alert, NSInteger code, const char *key,
                                void (ArchiveController::*command)(const id &))
{
    Ref<OptionAlert> keep(alert);
    const bool stopAsking = alert && alert->option();
    if (alert)
        alert->close();
    if (code != 1)
        return;
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(stopAsking, NSString::stringWithUTF8String(key));
    defaults->synchronize();
    (window.*command)(NSNumber::numberWithBool(true));
}

void ArchiveController::_createEventWarningSheetEnded(OptionAlert *alert, NSInteger code, void *)
{
    endCreateEventSheet(*this, alert, code, "DontAskAboutCreateEvent", &ArchiveController::createRollFromSelection);
}

void ArchiveController::_createEventFlaggedWarningSheetEnded(OptionAlert *alert, NSInteger code, void *)
{
    endCreateEventSheet(*this, alert, code, "DontAskAboutCreateEventFlagged",
                        &ArchiveController::createRollFromFlaggedPhotos);
}

void ArchiveController::makeRollFromSelection(KRSelectionList *selection)
{
    ImageDB *db = mDocument ? mDocument->db() : nullptr;
    NSUndoManager *undo = documentUndoManager();
    if (!db)
        return;
    KRPhotoList *photos = KRSelectionListNewPhotoList(selection, false, 1, false);
    Ref<KRRollInfoCache> begin = KRRollInfoCache::cacheForPhotoList(photos);
    Ref<KeyMgr> deleted;
    db->beginWriteTransaction();
    const uint32_t key = db->makeEventWithPhotos(photos, nullptr, &deleted, false);
    db->endTransaction();
    Ref<KRRollInfoCache> end = KRRollInfoCache::cacheForPhotoList(photos);
    KRRoll *roll = db->rollForKey(key);
    if (roll && KRPhotoListCount(photos) == 1) {
        db->beginWriteTransaction();
        Ref<NSString> caption = KRPhotoListPhotoAtIndex(photos, 0)->caption(true);
        roll->setName(caption ? caption : ""_ns);
        db->endTransaction();
    }
    if (roll)
        KRSelectionListInsertSelectable(selection, roll, 0);
    auto added = makeRef<KeyMgr>();
    added->addKey(key);
    Ref<KeyMgr> removed = deleted ? deleted : makeRef<KeyMgr>();
    Album *album = currentAlbum();
    AlbumMgr *manager = album && album->isDetailAlbum(true) ? managerOf(album) : nullptr;
    if (manager) {
        manager->addKeyToDetailFilter(key, nullptr);
        for (Key gone : removed->keys())
            manager->removeKeyFromDetailFilter(gone, nullptr);
    } else {
        added = makeRef<KeyMgr>();
        removed = makeRef<KeyMgr>();
    }
    if (undo) {
        Ref<PLHolder> held = PLHolder::hold(photos);
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, held, begin, end, added, removed, undo] {
            if (ArchiveController *controller = self.get())
                controller->_undoRedoCreateRollFromPhotos(held, begin, end, added, removed, undo);
        });
        undo->setActionName(localized("CommandCreateRoll"));
    }
    std::vector<KRPhotoInfo *> chosen = photos->photos();
    KRPhotoListDelete(photos);
    setSelection(chosen);
}

void ArchiveController::_undoRedoCreateRollFromPhotos(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &begin,
                                                      const Ref<KRRollInfoCache> &end, const Ref<KeyMgr> &added,
                                                      const Ref<KeyMgr> &removed, NSUndoManager *undo)
{
    if (undo) {
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, photos, begin, end, added, removed, undo] {
            if (ArchiveController *controller = self.get())
                controller->_undoRedoCreateRollFromPhotos(photos, end, begin, removed, added, undo);
        });
    }
    if (begin && photos)
        begin->restoreForPhotoList(photos->photoList(), true);
    Album *album = currentAlbum();
    AlbumMgr *manager = managerOf(album);
    if (!manager)
        return;
    for (Key key : added->keys())
        manager->removeKeyFromDetailFilter(key, nullptr);
    for (Key key : removed->keys())
        manager->addKeyToDetailFilter(key, nullptr);
}

void ArchiveController::createEmptyRoll(const id &)
{
    Album *album = currentAlbum();
    ImageDB *db = mDocument ? mDocument->db() : nullptr;
    if (!db || !album || !album->isEventAlbum(false))
        return;
    db->beginWriteTransaction();
    KRRoll *roll = newEmptyEvent(db, 0);
    if (roll)
        db->setLastEmptyEventKey(roll->key());
    db->endTransaction();
    if (!roll)
        return;
    if (NSUndoManager *undo = documentUndoManager()) {
        const uint32_t key = roll->key();
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, key, undo] {
            if (ArchiveController *controller = self.get())
                controller->_undoRedoCreateEmptyRollWithKey(key, undo);
        });
        undo->setActionName(localized("CommandCreateRoll"));
    }
    setSelection({});  // the new event has no photos to choose
}

void ArchiveController::_undoRedoCreateEmptyRollWithKey(uint32_t key, NSUndoManager *undo)
{
    ImageDB *db = mDocument ? mDocument->db() : nullptr;
    if (!db)
        return;
    if (undo) {
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, key, undo] {
            if (ArchiveController *controller = self.get())
                controller->_undoRedoCreateEmptyRollWithKey(key, undo);
        });
    }
    db->beginWriteTransaction();
    if (undo && undo->isUndoing()) {
        if (KRRoll *roll = db->rollForKey(key))
            db->removeRollFromDB(roll);  // the library lets go of it: the event goes
    } else if (!db->rollForKey(key)) {
        newEmptyEvent(db, key);
    }
    db->endTransaction();
    setSelection({});
}

void ArchiveController::createAlbumFromSelection(const id &)
{
    if (selectedPhotos().empty())
        return;
    AddAlbum::showOnWindow(documentWindow(), true, false, this);
}
