#include "Browser/KREventView.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "DB/ImageDB.h"
#include "model/AlbumInterface.h"
#include "model/KRLibraryStore.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "Utils/StringUtil.h"
#include "ui/controls/KRMagnifierHost.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KREventView, NSView)

KREventView::KREventView(NSRect frame) : GridComponent(frame), _eventCollection(makeRef<KeyMgr>()) {
    _markerPhotos = std::make_unique<KRPhotoList>();
    const NSInteger hover = NSUserDefaults::standardUserDefaults()->integerForKey("HoverMode"_ns);
    _hoverMode = hover == 0 ? 3 : int32_t(hover);
    _photoDimension = storedTileSize();
    makeTextStyles();
}

KREventView::~KREventView() {
    emptyCells();
    _purgeMarkerPhotos();
}

// ---- Cells

void KREventView::_purgeMarkerPhotos() {
    if (_markerPhotos) _markerPhotos->removeAll();
}

namespace {

// The events of the album's visible photos, and every empty event of the
// library (they have no photos to be found by).
std::vector<KRRoll *> eventsToShow(AlbumInterface *album, KRLibraryStore *db) {
    std::unique_ptr<KRPhotoList> shown(album->visiblePhotos());
    std::unique_ptr<std::vector<KRRoll *>> found(shown ? shown->newRollVector() : nullptr);
    std::vector<KRRoll *> events = found ? *found : std::vector<KRRoll *>();
    if (auto *library = dynamic_cast<ImageDB *>(db))
        for (const auto &[key, event] : library->rollsNoCopy())
            if (event && event->isEmptyRoll() && std::find(events.begin(), events.end(), event) == events.end())
                events.push_back(event);
    return events;
}

}  // namespace

AlbumInterface *KREventView::_getNewSourceAlbum() const {
    return AlbumMgr::viewAlbumAtSwitch(KRApplicationServices::shared().currentAlbum(), kEventsAlbumKey,
                                       &AlbumMgr::eventsAlbum);
}

void KREventView::_getCurrentPhotos() {
    // Without an events album to take the grid keeps the one it has.
    if (AlbumInterface *source = _getNewSourceAlbum()) takeAlbum(source);
    Ref<KRLibraryStore> db = _db.strong();
    _selectionAnchor = -1;
    _lastToolTipConfigureRect = NSZeroRect;
    const DayRange *edited = cellAtIndex(_inlineDayIndex);
    const int64_t editedKey = edited ? int64_t(edited->key) : -1;
    ++_ignoreRollChangeMessages;
    emptyCells();
    _eventCollection->removeAll();
    if (db) {
        db->beginTransaction();
        _purgeMarkerPhotos();
        std::vector<KRRoll *> events = eventsToShow(_album.get(), db.get());
        auto *album = dynamic_cast<Album *>(_album.get());
        const int32_t order = album ? album->sortHonorRolls() : 1;
        const auto before = [order](KRRoll *a, KRRoll *b) { return KREventComparator(a, b, order); };
        // Mostly the library's order already; a stable sort of a sorted list keeps it.
        if (!std::is_sorted(events.begin(), events.end(), before)) std::stable_sort(events.begin(), events.end(), before);
        mCells.reserve(events.size());
        mKeyIndexMap.reserve(events.size());
        mDeferredCurrentPhotos = std::make_unique<std::vector<std::pair<uint32_t, uint32_t>>>();
        for (KRRoll *event : events) addCellForEvent(event, db.get());
        db->endTransaction();
        // The cells' writes wait for the end of the reading.
        auto writes = std::move(mDeferredCurrentPhotos);
        for (const auto &[photoKey, rollKey] : *writes) _setCurrentPhoto(photoKey, rollKey);
    }
    --_ignoreRollChangeMessages;
    if (editedKey != -1) {
        const DayRange *now = cellAtIndex(_inlineDayIndex);
        if (!now || int64_t(now->key) != editedKey) closeInlineEditor();
    }
    _purgeDeadSelections();
}

void KREventView::addCellForEvent(KRRoll *event, KRLibraryStore *db) {
    const uint32_t key = event->key();
    _eventCollection->add(key);
    DayRange cell;
    cell.photos.reset(event->newVisiblePhotoList(true));
    if (!cell.photos) cell.photos = std::make_unique<KRPhotoList>();
    cell.photos->sortByKind(1, false, 0);
    cell.empty = event->isEmptyRoll();
    if (cell.empty && cell.photos->count() == 0) {
        KRPhotoInfo *marker = KRPhotoInfo::KRPhotoInfo_new(key, db, event->earliestDate());
        _markerPhotos->insertPhoto(marker, false, _markerPhotos->count(), false, false);
        cell.photos->insertPhoto(marker, false, 0, false, false);
        marker->release();
    }
    if (key == uint32_t(-1) || (cell.photos->count() == 0 && !cell.empty)) return;
    cell.index = cellCount();
    cell.key = key;
    cell.count = int32_t(cell.photos->count());
    cell.selected = isCellSelectedForKey(key);
    mKeyIndexMap[key] = cell.index;
    mCells.push_back(std::move(cell));
    setCurrentFromEvent(&mCells.back(), event);
}

KRPhotoList *KREventView::eventKeyPhotoList() const {
    auto *list = new KRPhotoList();
    for (const DayRange &cell : mCells)
        if (KRPhotoInfo *photo = cell.photos ? cell.photos->photoAtIndex(cell.keyIndex) : nullptr)
            list->insertPhoto(photo, false, list->count(), false, false);
    return list;
}

// ---- Key photo and current photo

void KREventView::_setCurrentFromRoll(DayRange *cell) {
    Ref<KRLibraryStore> db = _db.strong();
    setCurrentFromEvent(cell, cell && db ? db->rollForKey(cell->key) : nullptr);
}

void KREventView::setCurrentFromEvent(DayRange *cell, KRRoll *event) {
    if (!cell || !event) return;
    const int32_t keyIndex = cell->photos->indexOfKey(event->effectiveKeyPhotoKey());
    cell->keyIndex = keyIndex >= 0 ? keyIndex : bestVisiblePhotoForDay(cell);
    cell->keyFraction = cell->count > 0 ? float(cell->keyIndex) / float(cell->count) : 0;
    if (!cell->selected && event->currentPhotoKey() != event->effectiveKeyPhotoKey()) _copyKeyToCurrent(cell);
    const int32_t current = cell->photos->indexOfKey(event->currentPhotoKey());
    cell->currentIndex = current >= 0 ? current : 0;
    cell->currentFraction = cell->count > 0 ? float(cell->currentIndex) / float(cell->count) : 0;
}

void KREventView::_persistCurrentPhoto(DayRange *cell) {
    Ref<KRLibraryStore> db = _db.strong();
    KRRoll *event = cell && db ? db->rollForKey(cell->key) : nullptr;
    if (!event || cell->currentIndex < 0 || cell->currentIndex >= cell->count) return;
    KRPhotoInfo *photo = cell->photos->photoAtIndex(cell->currentIndex);
    if (!photo || photo->key() == event->currentPhotoKey() || cell->empty) return;
    const uint32_t photoKey = photo->key(), rollKey = cell->key;
    if (mDeferredCurrentPhotos) {
        mDeferredCurrentPhotos->emplace_back(photoKey, rollKey);
        return;
    }
    if (db->isInWriteTransaction()) {
        // Replayed after the transaction by keys: by then either may be gone.
        KRWeak<KREventView> grid(this);
        KRPerformOnMainThread(
            [grid, photoKey, rollKey] {
                if (Ref<KREventView> view = grid.strong()) view->_setCurrentPhoto(photoKey, rollKey);
            },
            false);
        return;
    }
    _setCurrentPhoto(photoKey, rollKey);
}

void KREventView::_setCurrentPhoto(uint32_t photoKey, uint32_t rollKey) {
    writeCurrentPhoto(photoKey, rollKey);
}

void KREventView::_persistKeyPhoto(DayRange *cell) {
    Ref<KRLibraryStore> db = _db.strong();
    KRRoll *event = cell && db ? db->rollForKey(cell->key) : nullptr;
    KRPhotoInfo *photo = event ? cell->photos->photoAtIndex(cell->keyIndex) : nullptr;
    if (!photo || photo->key() == event->effectiveKeyPhotoKey() || cell->empty) return;
    ++_ignoreRollChangeMessages;
    db->beginWriteTransaction();
    event->setKeyPhotoKey(photo->key());
    db->endTransaction();
    --_ignoreRollChangeMessages;
}

// ---- Selection

void KREventView::updateFlipInfo(DayRange *cell) {
    if (_eventInfo && window() && cell) _eventInfo->updateAnimateRect(screenRectOfPhotoInCell(cell->index));
}

void KREventView::selectPreviousEvent() {
    _moveSelection(-1, false);
    if (_eventInfoActive) _updateEventInfo();
}

void KREventView::selectNextEvent() {
    _moveSelection(1, false);
    if (_eventInfoActive) _updateEventInfo();
}

// ---- Key photo

void KREventView::makePhotoEventKey(const id &) {
    DayRange *hovered = cellAtIndex(_lastHoverIndex);
    Ref<KRLibraryStore> db = _db.strong();
    if (!hovered || !db) return;
    db->beginTransaction();
    KRRoll *event = db->rollForKey(hovered->key);
    KRPhotoInfo *photo = nullptr;
    if (KRMagnifierHost *magnifier = activeMagnifier()) {
        photo = magnifier->currentPhoto();
        event = photo ? db->rollForKey(photo->eventKey()) : nullptr;
    } else if (_eventInfoActive && _eventInfo) {
        photo = _eventInfo->currentPhoto();
        event = photo ? db->rollForKey(photo->eventKey()) : nullptr;
    } else {
        photo = hovered->photos->photoAtIndex(hovered->currentIndex);
    }
    const uint32_t photoKey = photo ? photo->key() : 0;
    db->endTransaction();
    if (!event || !photoKey) return;
    NSWindow *window = this->window();
    setKeyPhoto(db.get(), event, photoKey, window ? window->undoManager() : nullptr);
    if (!_eventInfoActive) clearHoverIfMouseLeft(hovered->index);
}

void KREventView::setKeyPhoto(KRLibraryStore *db, KRRoll *event, uint32_t photoKey, NSUndoManager *undoManager) {
    // The grid's own change: no relayout for it.
    ++_ignoreRollChangeMessages;
    db->beginWriteTransaction();
    const uint32_t old = event->effectiveKeyPhotoKey();
    event->setKeyPhotoKey(photoKey);
    const uint32_t rollKey = event->key();
    db->endTransaction();
    --_ignoreRollChangeMessages;
    refreshKeyIndexOfCell(rollKey);
    if (!undoManager) return;
    KRWeak<KREventView> grid(this);
    KRWeak<KRLibraryStore> library(db);
    // The manager runs its own actions: the handler's pointer to it is live then.
    undoManager->registerUndo(this, [grid, library, rollKey, old, photoKey, undoManager] {
        Ref<KREventView> view = grid.strong();
        Ref<KRLibraryStore> store = library.strong();
        if (view && store) view->_undoRedoMakeKeyPhotoDb(store.get(), rollKey, photoKey, old, undoManager);
    });
    undoManager->setActionName(StringUtil::localizedString("MakeKeyPhotoMenuItem"_ns));
}

// The handler of the undo and of its redo: from the current key photo back
// to the other one.
void KREventView::_undoRedoMakeKeyPhotoDb(KRLibraryStore *db, uint32_t rollKey, uint32_t, uint32_t newPhotoKey,
                                        NSUndoManager *undoManager) {
    KRRoll *event = db->rollForKey(rollKey);
    if (!event) return;
    setKeyPhoto(db, event, newPhotoKey, undoManager);
    if (DayRange *cell = dayForRollWithKey(rollKey)) clearHoverIfMouseLeft(cell->index);
}

void KREventView::refreshKeyIndexOfCell(uint32_t rollKey) {
    DayRange *cell = dayForRollWithKey(rollKey);
    Ref<KRLibraryStore> db = _db.strong();
    KRRoll *event = cell && db ? db->rollForKey(rollKey) : nullptr;
    if (!event) return;
    db->beginTransaction();
    const int32_t index = cell->photos->indexOfKey(event->effectiveKeyPhotoKey());
    cell->keyIndex = cell->currentIndex = index >= 0 ? index : bestVisiblePhotoForDay(cell);
    db->endTransaction();
    setNeedsDisplayInRect(cellRectForIndex(cell->index));
}

// ---- The event panel

void KREventView::viewWillBeRemoved() {
    if (_eventInfoActive && _eventInfo) _eventInfo->close(nullptr);
}

void KREventView::_updateEventInfo() {
    Ref<KRLibraryStore> db = panelDatabase();
    DayRange *cell = _selection.empty() ? nullptr : dayForRollWithKey(_selection.front());
    if (!db || !cell || !_eventInfo) return;
    db->beginTransaction();
    KRPhotoInfo *photo = cell->photos->photoAtIndex(cell->keyIndex);
    KRRoll *event = cell->count > 0 ? db->rollForKey(cell->key) : nullptr;
    Ref<NSImage> picture = photo ? pictureForPhoto(photo, cell) : nullptr;
    db->endTransaction();
    _eventInfo->updateForEvent(event, db.get(), picture, listStateForIndex(cell->index));
}

// The photo on a square tile, fitted by its aspect ratio for a cell of one
// photo, filling the square for a larger one.
Ref<NSImage> KREventView::pictureForPhoto(KRPhotoInfo *photo, const DayRange *cell) const {
    const CGFloat s = _photoDimension;
    const NSRect square = NSMakeRect(0, 0, s, s);
    NSRect r = square;
    if (!cell || cell->count <= 1) {
        const float ratio = photo->aspectRatio(kKRImageThumbnail, false);
        r = KRFloorRect(KRFitAspectRatioInRect(square, std::isfinite(ratio) && ratio > 0 ? ratio : 1.333f));
    }
    Ref<NSImage> image = NSImage::imageWithSize(square.size);
    image->setScalesWhenResized(true);
    image->lockFocus();
    CGContextRef context = NSGraphicsContext::currentContext()->graphicsPort();
    CGContextClipToRect(context, NSRectToCGRect(square));
    KRFlipRotateAboutCentre(context, photo->imageRotation(kKRImageThumbnail), s, s);
    if (CGImageRef thumbnail = photo->createImageSource(true)) {
        CGContextDrawImage(context, NSRectToCGRect(r), thumbnail);
        CGImageRelease(thumbnail);
    }
    image->unlockFocus();
    return image;
}

NSRect KREventView::scrollViewScreenRect() const {
    NSView *clip = superview();
    NSView *scroll = clip ? clip->superview() : nullptr;
    NSView *host = scroll ? scroll->superview() : nullptr;
    if (!scroll) return window()->convertRectToScreen(convertRectToView(bounds(), nullptr));
    NSRect r = scroll->frame();
    const NSPoint inWindow = host ? host->convertPointToView(r.origin, nullptr) : r.origin;
    r.origin = window()->convertBaseToScreen(inWindow);
    return r;
}

int KREventView::listStateForIndex(int32_t index) const {
    if (index == 0) return cellCount() == 1 ? KRFlipNeither : KRFlipNextOnly;
    return index == cellCount() - 1 ? KRFlipPreviousOnly : KRFlipBoth;
}

void KREventView::animateWindowForPhoto(KRPhotoInfo *photo) {
    if (!photo || !window()) return;
    if (!_eventInfo) _eventInfo = makeRef<KREventInfo>();
    _eventInfo->setEventView(this);
    Ref<KRLibraryStore> db = panelDatabase();
    if (!db) return;
    db->beginTransaction();
    KRRoll *event = nullptr;
    int32_t index = 0;
    DayRange *cell = dayForRollWithKey(photo->eventKey());
    if (cell) {
        if (cell->count > 0) event = db->rollForKey(cell->key);
        index = cell->index;
        _lastHoverIndex = index;
        selectCell(cell, true, false);
    } else {
        event = db->rollForKey(photo->eventKey());
    }
    Ref<NSImage> picture = pictureForPhoto(photo, cell);
    db->endTransaction();
    if (!event) return;  // nothing to show: the grid keeps no panel open
    const NSRect start = screenRectOfPhotoInCell(index);
    const NSRect parent = scrollViewScreenRect();
    const NSSize size = _eventInfo->size();
    const NSRect end = KRCenterRectInRect(NSMakeRect(0, 0, size.width, size.height), parent);
    _eventInfoActive = true;
    _eventInfo->showForEvent(event, db.get(), picture, start, end, listStateForIndex(index), parent);
}
