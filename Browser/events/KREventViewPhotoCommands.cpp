// Commands of the events grid on photos of events: hiding and showing
// user-hidden photos, flagging (the shelf album), moving the flagged photos
// into the selected event, GPS track data, the contextual menu and the
// validation of the menu items, each change with its undo and redo.
#include "Browser/KREventView.h"
#include "Browser/events/EventPhotoCommandSupport.h"

#include "Album/Album.h"
#include "Browser/KRRollInfoCache.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "model/KRLibraryStore.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRViewController.h"
#include "ui/hud/HUDHost.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"

using namespace event_commands;

// ---- Flagged photos into the selected event

void KREventView::addFlaggedPhotosToSelectedEvent(const id &) {
    auto *db = dynamic_cast<ImageDB *>(_db.get());
    Album *shelf = shelfAlbum();
    if (!db || !shelf || _selection.empty()) return;
    db->beginWriteTransaction();
    KRRoll *event = db->rollForKey(_selection.front());
    KRPhotoList *photos = shelf->unsortedArray();
    if (!event || KRPhotoListCount(photos) == 0) {
        db->endTransaction();
        KRPhotoListDelete(photos);
        return;
    }
    Ref<KRRollInfoCache> before = KRRollInfoCache::cacheForPhotoList(photos);
    KRPhotoList *moving = KRPhotoListNewCopy(photos);
    db->makeEventWithPhotos(moving, event, nullptr, false);
    KRPhotoListDelete(moving);
    Ref<KRRollInfoCache> after = KRRollInfoCache::cacheForPhotoList(photos);
    db->endTransaction();
    Ref<PLHolder> held = PLHolder::holdNoCopy(photos);
    if (NSUndoManager *undo = eventUndoManager()) {
        KRWeak<KREventView> weak(this);
        undo->registerUndo(this, [=] {
            if (Ref<KREventView> g = weak.strong()) g->undoRedoAddFlaggedPhotosToSelectedEvent(held, before, after, undo);
        });
        setActionName(undo, "CommandAddFlaggedPhotosToSelectedEvent");
    }
}

void KREventView::undoRedoAddFlaggedPhotosToSelectedEvent(const Ref<PLHolder> &photos,
                                                          const Ref<KRRollInfoCache> &beginState,
                                                          const Ref<KRRollInfoCache> &endState,
                                                          NSUndoManager *undoManager) {
    KRWeak<KREventView> weak(this);
    if (undoManager)
        undoManager->registerUndo(this, [=] {
            if (Ref<KREventView> g = weak.strong())
                g->undoRedoAddFlaggedPhotosToSelectedEvent(photos, endState, beginState, undoManager);
        });
    if (beginState && photos) beginState->restoreForPhotoList(photos->photoList(), true);
}

// ---- Pasting cut photos

bool KREventView::_canPaste() {
    auto *db = dynamic_cast<ImageDB *>(_db.get());
    return db && _selection.size() == 1 && db->cutListCount() > 0;
}

void KREventView::undoRedoDetailWindowDrop(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                           const Ref<KRRollInfoCache> &endState, NSUndoManager *undoManager) {
    KRWeak<KREventView> weak(this);
    if (undoManager)
        undoManager->registerUndo(this, [=] {
            if (Ref<KREventView> g = weak.strong()) g->undoRedoDetailWindowDrop(photos, endState, beginState, undoManager);
        });
    if (beginState && photos) beginState->restoreForPhotoList(photos->photoList(), true);
}

// ---- GPS track data: the places layer reads the selected events

bool KREventView::collectSelectedEvents(KRSelectionList &selection) {
    Ref<KRLibraryStore> db = _db.strong();
    if (!db) return false;
    db->beginTransaction();
    for (uint32_t key : _selection)
        if (KRRoll *event = db->rollForKey(key)) selection.insertSelectable(event, true, selection.count());
    db->endTransaction();
    return true;
}

void KREventView::addGPSTrackingData(const id &) {
    KRSelectionList selection;
    if (collectSelectedEvents(selection)) HUDHost::current().addGPSTrackingDataToEvents(&selection);
}

void KREventView::addGPSTrackingDataFromPhone(const id &) {
    KRSelectionList selection;
    if (collectSelectedEvents(selection)) HUDHost::current().addGPSTrackingDataFromPhoneForEvents(&selection);
}

// ---- The contextual menu and menu validation

NSMenu *KREventView::menuForEvent(NSEvent *event) {
    if (!event) return nullptr;
    mouseDown(event);
    const bool contextual = event->type() == NSRightMouseDown || (event->modifierFlags() & NSControlKeyMask) != 0;
    return contextual && hoveredPhoto() ? eventContextualMenu.get() : nullptr;
}

bool KREventView::validateMenuItem(NSMenuItem *item) {
    if (!item) return false;
    const SEL action = item->action();
    const size_t n = _selection.size();
    const bool foreign = isForeignLibrary();
    const bool overBar = _lastHoverOverCountBar;
    auto is = [&](const char *name) { return action == SEL(name); };
    auto retarget = [&](const char *selector, const char *title) {
        item->setAction(SEL(selector));
        item->setTitle(StringUtil::localizedString(NSString::stringWithUTF8String(title)));
        return true;
    };
    int32_t emptySelected = 0;
    if (Ref<KRLibraryStore> db = _db.strong()) {
        db->beginTransaction();
        for (uint32_t key : _selection)
            if (KRRoll *event = db->rollForKey(key); event && event->isEmptyRoll()) ++emptySelected;
        db->endTransaction();
    }
    if (is("stayOnCurrentPhotoAction:")) {
        item->setState(_hoverMode == 1 ? 1 : 0);
        return true;
    }
    if (is("runSelectedEventsThroughImportDetect:")) return n > 0;
    if (is("splitEventAction:")) return false;
    if (is("splitBasedOnSelectionAction:"))
        return n > 1 && !foreign && retarget("mergeBasedOnSelectionAction:", "MIMergeEvents");
    if (is("mergeBasedOnSelectionAction:") || is("mergeEventsAction:")) {
        if (!(n > 1 && !foreign)) return false;
        item->setTitle(StringUtil::localizedString("MIMergeEvents"_ns));
        return true;
    }
    if (is("allowEditOrReview:")) return int32_t(n) != emptySelected;
    if (is("autoSplitSelectedEvents:")) {
        DayRange *only = n == 1 ? dayForRollWithKey(_selection.front()) : nullptr;
        return !foreign && ((only && only->count > 1) || (n > 1 && int32_t(n) != emptySelected));
    }
    if (is("makePhotoEventKey:")) {
        DayRange *cell = cellAtIndex(_lastHoverIndex);
        return hoveredPhoto() && !overBar && cell && !cell->empty && !foreign;
    }
    if (is("addGPSTrackingData:") || is("addGPSTrackingDataFromPhone:") || is("showGPSTrackingData:")) return n > 0;
    if (is("paste:")) return _canPaste();
    bool enabled = false;
    return validateSharedMenuItem(item, &enabled) && enabled;
}
