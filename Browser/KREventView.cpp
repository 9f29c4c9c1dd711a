#include "Browser/KREventView.h"

#include "Album/Album.h"
#include "model/AlbumInterface.h"
#include "model/KRLibraryStore.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "Utils/StringUtil.h"

#include "platform/Foundation/NSUndoManager.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KREventView, NSView)

KREventView::KREventView(NSRect frame) : NSView(frame) { setAutoresizesSubviews(false); }

KREventView::~KREventView() = default;

// ---- Cells

void KREventView::_getCurrentPhotos() {
    _album = KRApplicationServices::shared().currentAlbum();
    _db = _album ? _album->db() : nullptr;
    _dayRanges.clear();
    _rollKeyIndexMap.clear();
    Ref<KRLibraryStore> db = _db.strong();
    if (!db) return;
    db->beginTransaction();
    std::unique_ptr<KRPhotoList> shown(_album->visiblePhotos());
    std::unique_ptr<std::vector<KRRoll *>> events(shown ? shown->newRollVector() : new std::vector<KRRoll *>());
    auto *album = dynamic_cast<Album *>(_album.get());
    const int32_t order = album ? album->sortHonorRolls() : 1;
    std::stable_sort(events->begin(), events->end(),
                     [order](KRRoll *a, KRRoll *b) { return KREventComparator(a, b, order); });
    for (KRRoll *event : *events) {
        DayRange cell;
        cell.photos.reset(event->newVisiblePhotoList(true));
        if (!cell.photos || cell.photos->count() == 0) continue;
        cell.photos->sortByKind(1, false, 0);
        cell.index = int32_t(_dayRanges.size());
        cell.key = event->key();
        cell.count = cell.photos->count();
        cell.keyIndex = std::max(0, cell.photos->indexOfKey(event->effectiveKeyPhotoKey()));
        cell.currentIndex = cell.keyIndex;
        cell.selected = std::find(_selection.begin(), _selection.end(), cell.key) != _selection.end();
        _rollKeyIndexMap[cell.key] = cell.index;
        _dayRanges.push_back(std::move(cell));
    }
    db->endTransaction();
}

DayRange *KREventView::dayForRollWithKey(uint32_t key) {
    auto it = _rollKeyIndexMap.find(key);
    if (it == _rollKeyIndexMap.end() || it->second < 0 || it->second >= cellCount()) return nullptr;
    return &_dayRanges[size_t(it->second)];
}

// ---- Layout

NSRect KREventView::_calculateLayout(NSRect proposed) {
    const float s = _photoDimension, w = float(proposed.size.width);
    _photoSize = NSMakeSize(s, s);
    const float fit = std::floor(w / (s + 2 * kPhotoPad));
    _columns = fit >= 1 && fit < 1e6f ? int32_t(fit) : 1;  // NaN and absurd widths: one column
    _horizontalOutset = std::floor((w - float(_columns) * s) / float(_columns) * 0.5f);
    _cellSize = NSMakeSize(s + 2 * _horizontalOutset, s + 2 * kPhotoPad + TEXT_PADDING);
    _leftGutter = std::floor((w - float(_columns) * float(_cellSize.width)) * 0.5f);
    _rows = (cellCount() + _columns - 1) / _columns;
    NSView *clip = superview();
    NSView *scroll = clip ? clip->superview() : nullptr;
    const float visible = scroll ? float(scroll->frame().size.height) : 0;
    proposed.size.height = std::max(visible, float(_rows) * float(_cellSize.height));
    return proposed;
}

NSRect KREventView::cellRectForIndex(int32_t index) const {
    const int32_t row = index / _columns, column = index % _columns;
    return NSMakeRect(_leftGutter + CGFloat(column) * _cellSize.width, CGFloat(row) * _cellSize.height,
                      _cellSize.width, _cellSize.height);
}

NSRect KREventView::_photoRectFromCellRect(NSRect cell) const {
    NSRect r = NSInsetRect(cell, _horizontalOutset, kPhotoPad);
    r.size.height -= TEXT_PADDING;
    return r;
}

// ---- Selection

void KREventView::selectNone() {
    for (DayRange &cell : _dayRanges)
        if (cell.selected) {
            cell.selected = false;
            setNeedsDisplayInRect(cellRectForIndex(cell.index));
        }
    _selection.clear();
}

void KREventView::selectCell(DayRange *cell, bool replaceExistingSelection, bool) {
    if (!cell) return;
    if (replaceExistingSelection) selectNone();
    if (std::find(_selection.begin(), _selection.end(), cell->key) != _selection.end()) return;
    cell->selected = true;
    _selection.push_back(cell->key);
    setNeedsDisplayInRect(cellRectForIndex(cell->index));
}

void KREventView::_moveSelection(int32_t step, bool shiftDown) {
    const int32_t n = cellCount();
    if (n == 0) return;
    std::vector<int32_t> selected;
    for (uint32_t key : _selection)
        if (DayRange *cell = dayForRollWithKey(key)) selected.push_back(cell->index);
    std::sort(selected.begin(), selected.end());
    int32_t t = step < 0 ? n - 1 : 0;
    if (!selected.empty()) t = step < 0 ? selected.front() + step : selected.back() + step;
    if (t < 0 || t >= n) return;
    selectCell(&_dayRanges[size_t(t)], !shiftDown, shiftDown);
    if (_eventInfoActive && _eventInfo && window()) _eventInfo->updateAnimateRect(screenRectOfPhotoInCell(t));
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
    if (_eventInfoActive && _eventInfo) {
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

// The hover ends once the mouse is off the cell's tile.
void KREventView::clearHoverIfMouseLeft(int32_t index) {
    NSWindow *window = this->window();
    if (!window || index != _lastHoverIndex) return;
    const NSPoint mouse = convertPoint(window->mouseLocationOutsideOfEventStream(), nullptr);
    if (!NSPointInRect(mouse, _photoRectFromCellRect(cellRectForIndex(index)))) _lastHoverIndex = -1;
}

void KREventView::setKeyPhoto(KRLibraryStore *db, KRRoll *event, uint32_t photoKey, NSUndoManager *undoManager) {
    db->beginWriteTransaction();
    const uint32_t old = event->effectiveKeyPhotoKey();
    event->setKeyPhotoKey(photoKey);
    const uint32_t rollKey = event->key();
    db->endTransaction();
    refreshKeyIndexOfCell(rollKey);
    if (!undoManager) return;
    KRWeak<KREventView> grid(this);
    KRWeak<KRLibraryStore> library(db);
    // The manager runs its own actions: the handler's pointer to it is live then.
    undoManager->registerUndo(this, [grid, library, rollKey, old, photoKey, undoManager] {
        Ref<KREventView> view = grid.strong();
        Ref<KRLibraryStore> store = library.strong();
        if (view && store) view->_undoRedoMakeKeyPhoto(store.get(), rollKey, photoKey, old, undoManager);
    });
    undoManager->setActionName(StringUtil::localizedString("MakeKeyPhotoMenuItem"_ns));
}

// The handler of the undo and of its redo: from the current key photo back
// to the other one.
void KREventView::_undoRedoMakeKeyPhoto(KRLibraryStore *db, uint32_t rollKey, uint32_t, uint32_t newPhotoKey,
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
    db->endTransaction();
    cell->keyIndex = cell->currentIndex = std::max(0, index);
    setNeedsDisplayInRect(cellRectForIndex(cell->index));
}

// ---- The event panel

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

KRLibraryStore *KREventView::panelDatabase() const {
    if (_album) return _db.get();
    AlbumInterface *current = KRApplicationServices::shared().currentAlbum();
    return current ? current->db() : nullptr;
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

// The tile's rect on the screen: the view is flipped, the screen is not.
NSRect KREventView::screenRectOfPhotoInCell(int32_t index) const {
    NSRect r = _photoRectFromCellRect(cellRectForIndex(index));
    r.origin = window()->convertBaseToScreen(convertPointToView(r.origin, nullptr));
    r.origin.y -= r.size.height;
    return r;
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
