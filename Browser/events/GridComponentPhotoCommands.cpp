// The grids' commands on the photos of their cells: hiding and showing
// user-hidden photos and flagging them (the shelf album), each with its undo
// and redo in the library window; pointing the grid at a photo.
#include "Browser/events/GridComponent.h"
#include "Browser/events/EventPhotoCommandSupport.h"

#include "Album/Album.h"
#include "Browser/KRRollInfoCache.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "model/KRHolders.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRMagnifierHost.h"
#include "ui/controls/KRViewController.h"

#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"

using namespace event_commands;

template <class Cell, class Numbers>
NSUndoManager *GridComponent<Cell, Numbers>::eventUndoManager() const {
    NSWindow *w = window();
    return w ? w->undoManager() : nullptr;
}

// ---- Photos the commands act on

template <class Cell, class Numbers>
KRPhotoInfo *GridComponent<Cell, Numbers>::hoveredPhoto() {
    Cell *cell = cellAtIndex(_lastHoverIndex);
    return cell && cell->photos ? cell->photos->photoAtIndex(cell->currentIndex) : nullptr;
}

template <class Cell, class Numbers>
KRPhotoInfo *GridComponent<Cell, Numbers>::firstSelectedPhoto() {
    Cell *cell = _selection.empty() ? nullptr : dayForRollWithKey(_selection.front());
    return cell && cell->photos && cell->count > 0 ? cell->photos->photoAtIndex(0) : nullptr;
}

template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::isForeignLibrary() const {
    ArchiveControllerHost *controller = ArchiveControllerGetHost();
    DBDocument *document = controller ? controller->document() : nullptr;
    return document && static_cast<KRLibraryStore *>(document->db()) != _db.get();
}

template <class Cell, class Numbers>
Album *GridComponent<Cell, Numbers>::shelfAlbum() const {
    auto *db = dynamic_cast<ImageDB *>(_db.get());
    return db ? dynamic_cast<Album *>(db->albumForKey(kShelfAlbumKey)) : nullptr;
}

// ---- Hide and show

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::setSelectedPhotosHidden(bool hide) {
    Ref<KRLibraryStore> db = _db.strong();
    if (_selection.empty() || !db) return;
    KRPhotoList *photos = KRPhotoListNew();
    db->beginWriteTransaction();
    if (KRMagnifierHost *magnifier = activeMagnifier()) {
        if (KRPhotoInfo *photo = magnifier->currentPhoto()) KRPhotoListAddPhoto(photos, photo);
    } else {
        for (uint32_t key : _selection)
            if (Cell *cell = dayForRollWithKey(key); cell && cell->photos) KRPhotoListAddList(photos, cell->photos.get());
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

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::hideUserHiddenPhoto(const id &) {
    if (ArchiveControllerHost *controller = ArchiveControllerGetHost())
        if (KRViewController *display = controller->currentDisplay()) display->dismissMagnifier();
    setHoveredPhotoHidden(true);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::showUserHiddenPhoto(const id &) { setHoveredPhotoHidden(false); }

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::setHoveredPhotoHidden(bool hide) {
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
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::registerHiddenUndo(const Ref<PLHolder> &photos, const Ref<NSArray> &flags, bool hide, bool undo,
                                     NSUndoManager *undoManager) {
    if (!undoManager) return;
    KRWeak<GridComponent> weak(this);
    undoManager->registerUndo(this, [=] {
        Ref<GridComponent> g = weak.strong();
        if (!g) return;
        if (hide) undo ? g->undoHideUserHiddenPhotos(photos, flags, undoManager)
                       : g->redoHideUserHiddenPhotos(photos, flags, undoManager);
        else undo ? g->undoShowUserHiddenPhotos(photos, flags, undoManager)
                  : g->redoShowUserHiddenPhotos(photos, flags, undoManager);
    });
}

// Gives the photos back their recorded flags (useFlags), else the command's.
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::applyHidden(const Ref<PLHolder> &photos, const Ref<NSArray> &flags, bool hide, bool useFlags) {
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

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::undoHideUserHiddenPhotos(const Ref<PLHolder> &photos, const Ref<NSArray> &flags,
                                            NSUndoManager *undoManager) {
    registerHiddenUndo(photos, flags, true, false, undoManager);
    applyHidden(photos, flags, true, true);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::redoHideUserHiddenPhotos(const Ref<PLHolder> &photos, const Ref<NSArray> &flags,
                                            NSUndoManager *undoManager) {
    registerHiddenUndo(photos, flags, true, true, undoManager);
    applyHidden(photos, flags, true, false);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::undoShowUserHiddenPhotos(const Ref<PLHolder> &photos, const Ref<NSArray> &flags,
                                            NSUndoManager *undoManager) {
    registerHiddenUndo(photos, flags, false, false, undoManager);
    applyHidden(photos, flags, false, true);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::redoShowUserHiddenPhotos(const Ref<PLHolder> &photos, const Ref<NSArray> &flags,
                                            NSUndoManager *undoManager) {
    registerHiddenUndo(photos, flags, false, true, undoManager);
    applyHidden(photos, flags, false, false);
}

template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::canHideUserHiddenPhotos() {
    KRPhotoInfo *photo = firstSelectedPhoto();
    return photo && !photo->isUserHidden();
}

template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::canShowUserHiddenPhotos() {
    KRPhotoInfo *photo = firstSelectedPhoto();
    return photo && photo->isUserHidden();
}

template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::canHideUserHiddenPhoto() {
    KRPhotoInfo *photo = hoveredPhoto();
    return photo && !photo->isUserHidden();
}

template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::canShowUserHiddenPhoto() {
    KRPhotoInfo *photo = hoveredPhoto();
    return photo && photo->isUserHidden();
}

// ---- Flags (the shelf album)

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::shelveSelectedPhotos(bool add) {
    Album *shelf = shelfAlbum();
    Ref<KRLibraryStore> db = _db.strong();
    if (!shelf || !db) return;
    KRPhotoList *candidates = nullptr, *changed = KRPhotoListNew();
    if (activeMagnifier()) {
        candidates = KRSelectionListNewPhotoListDelete(retrieveSelection(), false, 1, false);
    } else {
        candidates = KRPhotoListNew();
        for (uint32_t key : _selection) {
            Cell *cell = dayForRollWithKey(key);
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
        KRWeak<GridComponent> weak(this);
        undo->registerUndo(this, [=] {
            if (Ref<GridComponent> g = weak.strong()) g->undoRedoShelfPhotos(held, add, undo);
        });
        setActionName(undo, add ? "FlagPhotos" : "UnflagPhotos");
    }
    updateStatus();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::undoRedoShelfPhotos(const Ref<PLHolder> &photos, bool add, NSUndoManager *undoManager) {
    KRWeak<GridComponent> weak(this);
    if (undoManager)
        undoManager->registerUndo(this, [=] {
            if (Ref<GridComponent> g = weak.strong()) g->undoRedoShelfPhotos(photos, !add, undoManager);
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

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::toggleFlaggedForPhoto(const id &) {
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
            KRWeak<GridComponent> weak(this);
            undo->registerUndo(this, [=] {
                if (Ref<GridComponent> g = weak.strong()) g->undoRedoShelfPhotos(held, add, undo);
            });
            setActionName(undo, add ? "FlagPhotos" : "UnflagPhotos");
        }
    }
    updateStatus();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::clearShelf(const id &) {
    Album *shelf = shelfAlbum();
    Ref<KRLibraryStore> db = _db.strong();
    if (!shelf || !db) return;
    db->beginWriteTransaction();
    shelf->removeWithArray(std::vector<Key>(shelf->photoKeys()));
    db->endTransaction();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::addToShelf(KRPhotoInfo *photo) {
    updateUIToInfo(photo);
    addSelectedPhotosToShelf(nullptr);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::removeFromShelf(KRPhotoInfo *photo) {
    updateUIToInfo(photo);
    removeSelectedPhotosFromShelf(nullptr);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::editPhoto(KRPhotoInfo *photo) {
    updateUIToInfo(photo);
    if (ArchiveControllerHost *controller = ArchiveControllerGetHost()) controller->editImageUsingPreference(nullptr);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::updateUIToInfo(KRPhotoInfo *photo) {
    if (!photo) return;
    for (Cell &cell : mCells) {
        const int32_t j = cell.photos ? cell.photos->indexOf(photo) : -1;
        if (j < 0) continue;
        _lastHoverIndex = cell.index;
        _lastHoverMetaIndex = -1;
        if constexpr (!kEventCells) _lastHoverMetaField = -1;
        cell.currentIndex = j;
    }
    setNeedsDisplay(true);
}

// ---- Pasting cut photos into the selected cell's event

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::paste(const id &) {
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
        KRWeak<GridComponent> weak(this);
        undo->registerUndo(this, [=] {
            if (Ref<GridComponent> g = weak.strong()) g->undoRedoPasteCutPhotos(held, before, after, undo);
        });
        undo->setActionName(name);
    }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::undoRedoPasteCutPhotos(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                                            const Ref<KRRollInfoCache> &endState,
                                                            NSUndoManager *undoManager) {
    KRWeak<GridComponent> weak(this);
    if (undoManager)
        undoManager->registerUndo(this, [=] {
            if (Ref<GridComponent> g = weak.strong()) g->undoRedoPasteCutPhotos(photos, endState, beginState, undoManager);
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

// ---- Actions by name

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::addSharedCommandMethods(NSClass &cls) {
    using G = GridComponent;
    static const std::pair<const char *, void (G::*)(const id &)> kRows[] = {
        {"selectAll:", &G::selectAll},
        {"selectNone:", &G::selectNone},
        {"showDetails:", &G::showDetails},
        {"scrollAction:", &G::scrollAction},
        {"scrollAnnounce:", &G::scrollAnnounce},
        {"makePhotoEventKey:", &G::makePhotoEventKey},
        {"hideUserHiddenPhotos:", &G::hideUserHiddenPhotos},
        {"showUserHiddenPhotos:", &G::showUserHiddenPhotos},
        {"hideUserHiddenPhoto:", &G::hideUserHiddenPhoto},
        {"showUserHiddenPhoto:", &G::showUserHiddenPhoto},
        {"addSelectedPhotosToShelf:", &G::addSelectedPhotosToShelf},
        {"removeSelectedPhotosFromShelf:", &G::removeSelectedPhotosFromShelf},
        {"clearShelf:", &G::clearShelf},
        {"toggleFlaggedForPhoto:", &G::toggleFlaggedForPhoto},
        {"showGPSTrackingData:", &G::showGPSTrackingData},
        {"paste:", &G::paste},
    };
    for (const auto &[name, member] : kRows) cls.addMethod(name, member);
}

// ---- Menu rows both grids answer alike

template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::validateSharedMenuItem(NSMenuItem *item, bool *enabled) {
    const SEL action = item->action();
    const size_t n = _selection.size();
    const bool foreign = isForeignLibrary(), overBar = _lastHoverOverCountBar;
    KRMagnifierHost *magnifier = activeMagnifier();
    auto is = [&](const char *name) { return action == SEL(name); };
    auto retarget = [&](const char *selector, const char *title) {
        item->setAction(SEL(selector));
        item->setTitle(StringUtil::localizedString(NSString::stringWithUTF8String(title)));
        return true;
    };
    Album *shelf = shelfAlbum();
    const bool shelfHasPhotos = shelf && shelf->visibleCount() != 0;
    if (is("openEventInSeparateWindow:")) *enabled = n == 1;
    else if (is("addFlaggedPhotosToSelectedEvent:")) *enabled = n == 1 && shelfHasPhotos && !foreign;
    else if (is("clearShelf:")) *enabled = shelfHasPhotos && !foreign;
    else if (is("selectAll:")) *enabled = int32_t(n) != cellCount();
    else if (is("selectNone:")) *enabled = n > 0;
    else if (is("hideUserHiddenPhotos:") || is("showUserHiddenPhotos:")) {
        *enabled = false;
        if (magnifier && !overBar) {
            if (canHideUserHiddenPhotos()) *enabled = retarget("hideUserHiddenPhotos:", "HidePhotosMenuItem");
            else *enabled = canShowUserHiddenPhotos() && retarget("showUserHiddenPhotos:", "ShowPhotosMenuItem");
        }
    } else if (is("hideUserHiddenPhoto:") || is("showUserHiddenPhoto:")) {
        *enabled = false;
        if (magnifier && !foreign && !overBar) {
            if (canHideUserHiddenPhoto()) *enabled = retarget("hideUserHiddenPhoto:", "HidePhotoMenuItem");
            else *enabled = canShowUserHiddenPhoto() && retarget("showUserHiddenPhoto:", "ShowPhotoMenuItem");
        }
    } else if (is("addSelectedPhotosToShelf:") || is("removeSelectedPhotosFromShelf:") ||
               is("addSelectedPhotoToShelf:") || is("removeSelectedPhotoFromShelf:")) {
        *enabled = false;
        if (magnifier && !foreign) {
            KRPhotoInfo *shown = magnifier->currentPhoto();
            *enabled = shelf && shown && shelf->hasPhoto(shown->key())
                           ? retarget("removeSelectedPhotosFromShelf:", "UnflagPhoto")
                           : retarget("addSelectedPhotosToShelf:", "FlagPhoto");
        }
    } else {
        return false;
    }
    return true;
}

#define KR_GRID_PHOTO_COMMAND_MEMBERS(C, N)                                                               \
    template NSUndoManager *GridComponent<C, N>::eventUndoManager() const;                                \
    template KRPhotoInfo *GridComponent<C, N>::hoveredPhoto();                                            \
    template KRPhotoInfo *GridComponent<C, N>::firstSelectedPhoto();                                      \
    template bool GridComponent<C, N>::isForeignLibrary() const;                                          \
    template Album *GridComponent<C, N>::shelfAlbum() const;                                              \
    template void GridComponent<C, N>::setSelectedPhotosHidden(bool);                                     \
    template void GridComponent<C, N>::hideUserHiddenPhoto(const id &);                                   \
    template void GridComponent<C, N>::showUserHiddenPhoto(const id &);                                   \
    template void GridComponent<C, N>::setHoveredPhotoHidden(bool);                                       \
    template void GridComponent<C, N>::registerHiddenUndo(const Ref<PLHolder> &, const Ref<NSArray> &, bool, bool, \
                                                          NSUndoManager *);                               \
    template void GridComponent<C, N>::applyHidden(const Ref<PLHolder> &, const Ref<NSArray> &, bool, bool); \
    template void GridComponent<C, N>::undoHideUserHiddenPhotos(const Ref<PLHolder> &, const Ref<NSArray> &, \
                                                                NSUndoManager *);                         \
    template void GridComponent<C, N>::redoHideUserHiddenPhotos(const Ref<PLHolder> &, const Ref<NSArray> &, \
                                                                NSUndoManager *);                         \
    template void GridComponent<C, N>::undoShowUserHiddenPhotos(const Ref<PLHolder> &, const Ref<NSArray> &, \
                                                                NSUndoManager *);                         \
    template void GridComponent<C, N>::redoShowUserHiddenPhotos(const Ref<PLHolder> &, const Ref<NSArray> &, \
                                                                NSUndoManager *);                         \
    template bool GridComponent<C, N>::canHideUserHiddenPhotos();                                         \
    template bool GridComponent<C, N>::canShowUserHiddenPhotos();                                         \
    template bool GridComponent<C, N>::canHideUserHiddenPhoto();                                          \
    template bool GridComponent<C, N>::canShowUserHiddenPhoto();                                          \
    template void GridComponent<C, N>::shelveSelectedPhotos(bool);                                        \
    template void GridComponent<C, N>::undoRedoShelfPhotos(const Ref<PLHolder> &, bool, NSUndoManager *); \
    template void GridComponent<C, N>::toggleFlaggedForPhoto(const id &);                                 \
    template void GridComponent<C, N>::clearShelf(const id &);                                            \
    template void GridComponent<C, N>::addToShelf(KRPhotoInfo *);                                         \
    template void GridComponent<C, N>::removeFromShelf(KRPhotoInfo *);                                    \
    template void GridComponent<C, N>::editPhoto(KRPhotoInfo *);                                          \
    template void GridComponent<C, N>::updateUIToInfo(KRPhotoInfo *);                                     \
    template bool GridComponent<C, N>::validateSharedMenuItem(NSMenuItem *, bool *);                      \
    template void GridComponent<C, N>::addSharedCommandMethods(NSClass &);                                \
    template void GridComponent<C, N>::paste(const id &);                                                 \
    template void GridComponent<C, N>::undoRedoPasteCutPhotos(const Ref<PLHolder> &, const Ref<KRRollInfoCache> &, \
                                                              const Ref<KRRollInfoCache> &, NSUndoManager *);

KR_GRID_PHOTO_COMMAND_MEMBERS(DayRange, EventGridNumbers)
KR_GRID_PHOTO_COMMAND_MEMBERS(CellData, ContainerGridNumbers)
