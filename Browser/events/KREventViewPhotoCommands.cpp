// Commands of the events grid on photos of events: hiding and showing
// user-hidden photos, flagging (the shelf album), moving the flagged photos
// into the selected event, GPS track data, the contextual menu and the
// validation of the menu items, each change with its undo and redo.
#include "Browser/KREventView.h"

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

namespace {

ArchiveControllerHost *mainWindow() {
    ArchiveControllerApplication *application = ArchiveControllerGetApplication();
    return application ? application->archiveController() : nullptr;
}

ImageDB *libraryOf(KRPhotoInfo *photo) {
    return KRPhotoInfo::isValid(photo) ? dynamic_cast<ImageDB *>(photo->database()) : nullptr;
}

void setActionName(NSUndoManager *undo, const char *key) {
    if (undo) undo->setActionName(StringUtil::localizedString(NSString::stringWithUTF8String(key)));
}

void updateStatus() {
    if (ArchiveControllerHost *controller = mainWindow()) controller->updateStatus();
}

}  // namespace

// ---- Photos the commands act on

KRPhotoInfo *KREventView::hoveredPhoto() {
    DayRange *cell = cellAtIndex(_lastHoverIndex);
    return cell && cell->photos ? cell->photos->photoAtIndex(cell->currentIndex) : nullptr;
}

KRPhotoInfo *KREventView::firstSelectedPhoto() {
    DayRange *cell = _selection.empty() ? nullptr : dayForRollWithKey(_selection.front());
    return cell && cell->photos && cell->count > 0 ? cell->photos->photoAtIndex(0) : nullptr;
}

bool KREventView::isForeignLibrary() const {
    ArchiveControllerHost *controller = mainWindow();
    DBDocument *document = controller ? controller->document() : nullptr;
    return document && static_cast<KRLibraryStore *>(document->db()) != _db.get();
}

Album *KREventView::shelfAlbum() const {
    auto *db = dynamic_cast<ImageDB *>(_db.get());
    return db ? dynamic_cast<Album *>(db->albumForKey(kShelfAlbumKey)) : nullptr;
}

// ---- Hide and show

void KREventView::setSelectedPhotosHidden(bool hide) {
    Ref<KRLibraryStore> db = _db.strong();
    if (_selection.empty() || !db) return;
    KRPhotoList *photos = KRPhotoListNew();
    db->beginWriteTransaction();
    if (KRMagnifierHost *magnifier = activeMagnifier()) {
        if (KRPhotoInfo *photo = magnifier->currentPhoto()) KRPhotoListAddPhoto(photos, photo);
    } else {
        for (uint32_t key : _selection)
            if (DayRange *cell = dayForRollWithKey(key); cell && cell->photos) KRPhotoListAddList(photos, cell->photos.get());
    }
    Ref<NSMutableArray> flags = NSMutableArray::array();
    for (KRPhotoInfo *photo : photos->photos()) {
        flags->addObject(NSNumber::numberWithBool(photo->isUserHidden()));
        photo->setUserHidden(hide, true);
    }
    Ref<PLHolder> held = PLHolder::holdNoCopy(photos);
    registerHiddenUndo(held, flags, hide, true, eventUndoManager());
    setActionName(eventUndoManager(), hide ? "HidePhotosMenuItem" : "ShowPhotosMenuItem");
    db->endTransaction();
    NSNotificationCenter::defaultCenter()->postNotificationName("UserHiddenVisibilityChanged"_ns, self(), nullptr);
}

void KREventView::hideUserHiddenPhoto(const id &) {
    if (ArchiveControllerHost *controller = mainWindow())
        if (KRViewController *display = controller->currentDisplay()) display->dismissMagnifier();
    setHoveredPhotoHidden(true);
}

void KREventView::showUserHiddenPhoto(const id &) { setHoveredPhotoHidden(false); }

void KREventView::setHoveredPhotoHidden(bool hide) {
    KRPhotoInfo *photo = hoveredPhoto();
    Ref<KRLibraryStore> db = _db.strong();
    if (!photo || !db) return;
    Ref<NSArray> flags = NSArray::arrayWithObject(NSNumber::numberWithBool(photo->isUserHidden()));
    db->beginWriteTransaction();
    photo->setUserHidden(hide, true);
    db->endTransaction();
    NSNotificationCenter::defaultCenter()->postNotificationName("UserHiddenVisibilityChanged"_ns, self(), nullptr);
    KRPhotoList *one = KRPhotoListNew();
    KRPhotoListAddPhoto(one, photo);
    registerHiddenUndo(PLHolder::holdNoCopy(one), flags, hide, true, eventUndoManager());
    setActionName(eventUndoManager(), hide ? "HidePhotoMenuItem" : "ShowPhotoMenuItem");
}

// Registers the step that undoes (undo YES) or redoes a hide or a show.
void KREventView::registerHiddenUndo(const Ref<PLHolder> &photos, const Ref<NSArray> &flags, bool hide, bool undo,
                                     NSUndoManager *undoManager) {
    if (!undoManager) return;
    KRWeak<KREventView> weak(this);
    undoManager->registerUndo(this, [=] {
        Ref<KREventView> g = weak.strong();
        if (!g) return;
        if (hide) undo ? g->_undoHideUserHiddenPhotos(photos, flags, undoManager)
                       : g->_redoHideUserHiddenPhotos(photos, flags, undoManager);
        else undo ? g->_undoShowUserHiddenPhotos(photos, flags, undoManager)
                  : g->_redoShowUserHiddenPhotos(photos, flags, undoManager);
    });
}

// Gives the photos back their recorded flags (useFlags), else the command's.
void KREventView::applyHidden(const Ref<PLHolder> &photos, const Ref<NSArray> &flags, bool hide, bool useFlags) {
    KRPhotoList *list = photos ? photos->photoList() : nullptr;
    ImageDB *db = libraryOf(KRPhotoListCount(list) > 0 ? list->at(0) : nullptr);
    if (!db) return;
    db->beginWriteTransaction();
    for (int32_t i = 0; i < list->count(); ++i) {
        bool value = hide;
        if (useFlags) {
            if (!flags || NSUInteger(i) >= flags->count()) break;
            auto *number = dynamic_cast<NSNumber *>(flags->objectAtIndex(NSUInteger(i)).get());
            value = number && number->boolValue();
        }
        list->at(i)->setUserHidden(value, true);
    }
    db->endTransaction();
    NSNotificationCenter::defaultCenter()->postNotificationName("UserHiddenVisibilityChanged"_ns, self(), nullptr);
}

void KREventView::_undoHideUserHiddenPhotos(const Ref<PLHolder> &photos, const Ref<NSArray> &flags,
                                            NSUndoManager *undoManager) {
    registerHiddenUndo(photos, flags, true, false, undoManager);
    applyHidden(photos, flags, true, true);
}

void KREventView::_redoHideUserHiddenPhotos(const Ref<PLHolder> &photos, const Ref<NSArray> &flags,
                                            NSUndoManager *undoManager) {
    registerHiddenUndo(photos, flags, true, true, undoManager);
    applyHidden(photos, flags, true, false);
}

void KREventView::_undoShowUserHiddenPhotos(const Ref<PLHolder> &photos, const Ref<NSArray> &flags,
                                            NSUndoManager *undoManager) {
    registerHiddenUndo(photos, flags, false, false, undoManager);
    applyHidden(photos, flags, false, true);
}

void KREventView::_redoShowUserHiddenPhotos(const Ref<PLHolder> &photos, const Ref<NSArray> &flags,
                                            NSUndoManager *undoManager) {
    registerHiddenUndo(photos, flags, false, true, undoManager);
    applyHidden(photos, flags, false, false);
}

bool KREventView::_canHideUserHiddenPhotos() {
    KRPhotoInfo *photo = firstSelectedPhoto();
    return photo && !photo->isUserHidden();
}

bool KREventView::_canShowUserHiddenPhotos() {
    KRPhotoInfo *photo = firstSelectedPhoto();
    return photo && photo->isUserHidden();
}

bool KREventView::_canHideUserHiddenPhoto() {
    KRPhotoInfo *photo = hoveredPhoto();
    return photo && !photo->isUserHidden();
}

bool KREventView::_canShowUserHiddenPhoto() {
    KRPhotoInfo *photo = hoveredPhoto();
    return photo && photo->isUserHidden();
}

// ---- Flags (the shelf album)

void KREventView::shelveSelectedPhotos(bool add) {
    Album *shelf = shelfAlbum();
    Ref<KRLibraryStore> db = _db.strong();
    if (!shelf || !db) return;
    KRPhotoList *candidates = KRPhotoListNew(), *changed = KRPhotoListNew();
    if (activeMagnifier()) {
        for (uint32_t key : _selection)
            if (DayRange *cell = dayForRollWithKey(key); cell && cell->photos) KRPhotoListAddList(candidates, cell->photos.get());
    } else {
        for (uint32_t key : _selection) {
            DayRange *cell = dayForRollWithKey(key);
            const bool valid = cell && (add ? cell->currentIndex >= 0 && cell->currentIndex < cell->count
                                            : cell->currentIndex != -1);
            if (KRPhotoInfo *photo = valid ? cell->photos->photoAtIndex(cell->currentIndex) : nullptr)
                KRPhotoListAddPhoto(candidates, photo);
        }
    }
    db->beginWriteTransaction();
    for (KRPhotoInfo *photo : candidates->photos())
        if (add ? shelf->addPhoto(photo->key(), true) : shelf->removePhoto(photo->key())) KRPhotoListAddPhoto(changed, photo);
    db->endTransaction();
    KRPhotoListDelete(candidates);
    Ref<PLHolder> held = PLHolder::holdNoCopy(changed);
    if (NSUndoManager *undo = eventUndoManager(); undo && held->photoList()->count() > 0) {
        KRWeak<KREventView> weak(this);
        undo->registerUndo(this, [=] {
            if (Ref<KREventView> g = weak.strong()) g->_undoRedoShelfPhotos(held, add, undo);
        });
        setActionName(undo, add ? "FlagPhotos" : "UnflagPhotos");
    }
    updateStatus();
}

void KREventView::_undoRedoShelfPhotos(const Ref<PLHolder> &photos, bool add, NSUndoManager *undoManager) {
    KRWeak<KREventView> weak(this);
    if (undoManager)
        undoManager->registerUndo(this, [=] {
            if (Ref<KREventView> g = weak.strong()) g->_undoRedoShelfPhotos(photos, !add, undoManager);
        });
    KRPhotoList *list = photos ? photos->photoList() : nullptr;
    ImageDB *db = libraryOf(KRPhotoListCount(list) > 0 ? list->at(0) : nullptr);
    Album *shelf = db ? dynamic_cast<Album *>(db->albumForKey(kShelfAlbumKey)) : nullptr;
    if (!shelf) return;
    db->beginWriteTransaction();
    for (KRPhotoInfo *photo : list->photos()) {
        if (add) shelf->removePhoto(photo->key());  // the command had added them
        else shelf->addPhoto(photo->key(), true);
    }
    db->endTransaction();
    updateStatus();
}

void KREventView::toggleFlaggedForPhoto(const id &) {
    Album *shelf = shelfAlbum();
    Ref<KRLibraryStore> db = _db.strong();
    if (!cellAtIndex(_lastHoverIndex) || !shelf || !db) return;
    KRMagnifierHost *magnifier = activeMagnifier();
    KRPhotoInfo *photo = magnifier ? magnifier->currentPhoto() : hoveredPhoto();
    if (photo) {
        db->beginWriteTransaction();
        const bool add = !shelf->hasPhoto(photo->key());
        const bool changed = add ? shelf->addPhoto(photo->key(), true) : shelf->removePhoto(photo->key());
        db->endTransaction();
        NSUndoManager *undo = eventUndoManager();
        if (changed && undo) {
            KRPhotoList *one = KRPhotoListNew();
            KRPhotoListAddPhoto(one, photo);
            Ref<PLHolder> held = PLHolder::holdNoCopy(one);
            KRWeak<KREventView> weak(this);
            undo->registerUndo(this, [=] {
                if (Ref<KREventView> g = weak.strong()) g->_undoRedoShelfPhotos(held, add, undo);
            });
            setActionName(undo, add ? "FlagPhotos" : "UnflagPhotos");
        }
    }
    updateStatus();
}

void KREventView::clearShelf(const id &) {
    Album *shelf = shelfAlbum();
    Ref<KRLibraryStore> db = _db.strong();
    if (!shelf || !db) return;
    db->beginWriteTransaction();
    shelf->removeWithArray(std::vector<Key>(shelf->photoKeys()));
    db->endTransaction();
}

void KREventView::addToShelf(KRPhotoInfo *photo) {
    updateUIToInfo(photo);
    addSelectedPhotosToShelf(nullptr);
}

void KREventView::removeFromShelf(KRPhotoInfo *photo) {
    updateUIToInfo(photo);
    removeSelectedPhotosFromShelf(nullptr);
}

void KREventView::editPhoto(KRPhotoInfo *photo) {
    updateUIToInfo(photo);
    if (ArchiveControllerHost *controller = mainWindow()) controller->editImageUsingPreference(nullptr);
}

void KREventView::updateUIToInfo(KRPhotoInfo *photo) {
    if (!photo) return;
    for (DayRange &cell : _dayRanges) {
        const int32_t j = cell.photos ? cell.photos->indexOf(photo) : -1;
        if (j < 0) continue;
        _lastHoverIndex = cell.index;
        cell.currentIndex = j;
    }
    setNeedsDisplay(true);
}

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

void KREventView::paste(const id &) {
    auto *db = dynamic_cast<ImageDB *>(_db.get());
    if (!db || _selection.empty()) return;
    db->beginWriteTransaction();
    KRRoll *event = db->rollForKey(_selection.front());
    KRPhotoList *cut = db->cutList();
    if (!event || KRPhotoListCount(cut) == 0) {
        db->endTransaction();
        return;
    }
    Ref<PLHolder> held = PLHolder::hold(cut);
    KRPhotoList *photos = held->photoList();
    KRSelectionList emptyEvent;
    if (event->isEmptyRoll()) emptyEvent.insertSelectable(event, true, 0);
    Ref<KRRollInfoCache> before = KRRollInfoCache::cacheForPhotoList(photos, &emptyEvent);
    KRPhotoList *moving = KRPhotoListNewCopy(photos);
    db->makeEventWithPhotos(moving, event, nullptr, false);
    KRPhotoListDelete(moving);
    Ref<KRRollInfoCache> after = KRRollInfoCache::cacheForPhotoList(photos);
    db->clearCutList();
    Ref<NSString> name;
    if (photos->count() >= 2) {
        name = StringUtil::localizedStringWithFormatKey("CommandPasteMultiple"_ns, int(photos->count()));
    } else {
        Ref<NSString> caption = photos->at(0)->caption(true);
        name = StringUtil::localizedStringWithFormatKey("CommandPasteSingle"_ns, caption.get());
    }
    db->endTransaction();
    if (NSUndoManager *undo = eventUndoManager()) {
        KRWeak<KREventView> weak(this);
        undo->registerUndo(this, [=] {
            if (Ref<KREventView> g = weak.strong()) g->undoRedoPasteCutPhotos(held, before, after, undo);
        });
        undo->setActionName(name);
    }
}

void KREventView::undoRedoPasteCutPhotos(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                         const Ref<KRRollInfoCache> &endState, NSUndoManager *undoManager) {
    KRWeak<KREventView> weak(this);
    if (undoManager)
        undoManager->registerUndo(this, [=] {
            if (Ref<KREventView> g = weak.strong()) g->undoRedoPasteCutPhotos(photos, endState, beginState, undoManager);
        });
    KRPhotoList *list = photos ? photos->photoList() : nullptr;
    if (beginState) beginState->restoreForPhotoList(list, true);
    ImageDB *db = libraryOf(KRPhotoListCount(list) > 0 ? list->at(0) : nullptr);
    if (!db) return;
    // Undone, the photos are cut again; redone, they are pasted.
    db->beginWriteTransaction();
    db->clearCutList();
    if (undoManager && undoManager->isUndoing()) db->addPhotoListToCutList(list);
    db->endTransaction();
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

void KREventView::addGPSTrackingData(const id &) {
    KRSelectionList selection;
    Ref<KRLibraryStore> db = _db.strong();
    if (!db) return;
    db->beginTransaction();
    for (uint32_t key : _selection)
        if (KRRoll *event = db->rollForKey(key)) selection.insertSelectable(event, true, selection.count());
    db->endTransaction();
    HUDHost::current().addGPSTrackingDataToEvents(&selection);
}

void KREventView::addGPSTrackingDataFromPhone(const id &) {
    KRSelectionList selection;
    Ref<KRLibraryStore> db = _db.strong();
    if (!db) return;
    db->beginTransaction();
    for (uint32_t key : _selection)
        if (KRRoll *event = db->rollForKey(key)) selection.insertSelectable(event, true, selection.count());
    db->endTransaction();
    HUDHost::current().addGPSTrackingDataFromPhoneForEvents(&selection);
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
    const bool foreign = isForeignLibrary(), magnifier = activeMagnifier() != nullptr;
    const bool overBar = _lastHoverOverCountBar;
    auto is = [&](const char *name) { return action == SEL(name); };
    auto retarget = [&](const char *selector, const char *title) {
        item->setAction(SEL(selector));
        item->setTitle(StringUtil::localizedString(NSString::stringWithUTF8String(title)));
        return true;
    };
    Album *shelf = shelfAlbum();
    const bool shelfHasPhotos = shelf && shelf->visibleCount() != 0;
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
    if (is("openEventInSeparateWindow:")) return n == 1;
    if (is("addFlaggedPhotosToSelectedEvent:")) return n == 1 && shelfHasPhotos && !foreign;
    if (is("clearShelf:")) return shelfHasPhotos && !foreign;
    if (is("splitEventAction:")) return false;
    if (is("splitBasedOnSelectionAction:"))
        return n > 1 && !foreign && retarget("mergeBasedOnSelectionAction:", "MIMergeEvents");
    if (is("mergeBasedOnSelectionAction:") || is("mergeEventsAction:")) {
        if (!(n > 1 && !foreign)) return false;
        item->setTitle(StringUtil::localizedString("MIMergeEvents"_ns));
        return true;
    }
    if (is("selectAll:")) return int32_t(n) != cellCount();
    if (is("selectNone:")) return n > 0;
    if (is("allowEditOrReview:")) return int32_t(n) != emptySelected;
    if (is("autoSplitSelectedEvents:")) {
        DayRange *only = n == 1 ? dayForRollWithKey(_selection.front()) : nullptr;
        return !foreign && ((only && only->count > 1) || (n > 1 && int32_t(n) != emptySelected));
    }
    if (is("makePhotoEventKey:")) {
        DayRange *cell = cellAtIndex(_lastHoverIndex);
        return hoveredPhoto() && !overBar && cell && !cell->empty && !foreign;
    }
    if (is("hideUserHiddenPhotos:") || is("showUserHiddenPhotos:")) {
        if (!magnifier || overBar) return false;
        if (_canHideUserHiddenPhotos()) return retarget("hideUserHiddenPhotos:", "HidePhotosMenuItem");
        return _canShowUserHiddenPhotos() && retarget("showUserHiddenPhotos:", "ShowPhotosMenuItem");
    }
    if (is("hideUserHiddenPhoto:") || is("showUserHiddenPhoto:")) {
        if (!magnifier || foreign || overBar) return false;
        if (_canHideUserHiddenPhoto()) return retarget("hideUserHiddenPhoto:", "HidePhotoMenuItem");
        return _canShowUserHiddenPhoto() && retarget("showUserHiddenPhoto:", "ShowPhotoMenuItem");
    }
    if (is("addSelectedPhotosToShelf:") || is("removeSelectedPhotosFromShelf:") || is("addSelectedPhotoToShelf:") ||
        is("removeSelectedPhotoFromShelf:")) {
        if (!magnifier || foreign) return false;
        KRPhotoInfo *shown = activeMagnifier()->currentPhoto();
        if (shelf && shown && shelf->hasPhoto(shown->key()))
            return retarget("removeSelectedPhotosFromShelf:", "UnflagPhoto");
        return retarget("addSelectedPhotosToShelf:", "FlagPhoto");
    }
    if (is("addGPSTrackingData:") || is("addGPSTrackingDataFromPhone:") || is("showGPSTrackingData:")) return n > 0;
    if (is("paste:")) return _canPaste();
    return false;
}
