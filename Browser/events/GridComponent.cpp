#include "Browser/events/GridComponent.h"

#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRMagnifierHost.h"
#include "ui/controls/KRViewController.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "DB/DBServices.h"
#include "DB/ImageDB.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"

#include "platform/AppKit/KRMouseButtons.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr unsigned long kShift = NSShiftKeyMask, kControl = NSControlKeyMask, kOption = NSAlternateKeyMask,
                        kCommand = NSCommandKeyMask;
constexpr unsigned long kModifiers = kShift | kControl | kOption | kCommand;

// A count the int32 fields can hold.
int32_t clampToInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The integer part of a float, held to the int32 range; NaN gives 0.
int32_t floatToInt32(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// The line the scroll view scrolls by during a container grid's press.
constexpr CGFloat kPressLineScroll = 16.0;

// While it lives the scroll view (none: nothing) scrolls by lines of
// kPressLineScroll; then by its own again.
class PressLineScroll {
public:
    explicit PressLineScroll(NSScrollView *scroll) : mScroll(scroll), mOwn(scroll ? scroll->verticalLineScroll() : 0) {
        if (mScroll) mScroll->setVerticalLineScroll(kPressLineScroll);
    }
    ~PressLineScroll() {
        if (mScroll) mScroll->setVerticalLineScroll(mOwn);
    }
    PressLineScroll(const PressLineScroll &) = delete;
    PressLineScroll &operator=(const PressLineScroll &) = delete;

private:
    Ref<NSScrollView> mScroll;
    CGFloat mOwn;
};

// The change bits that make the cells be rebuilt.
constexpr uint64_t kEventPhotoRelayoutBits = 0x20;            // visibility
constexpr uint64_t kContainerPhotoRelayoutBits = 0x97400820;  // visibility, edit, rotation, size
constexpr uint64_t kEventNameBit = 0x80, kEventDateBit = 0x200;
constexpr uint64_t kAlbumRelayoutBits = 0x47008;  // sort, photos added, removed, reordered, filters

uint64_t changeMask(SupportWord word) {
    const auto *mask = reinterpret_cast<const uint64_t *>(word);
    return mask ? *mask : 0;
}

MessageSender *senderOfAlbum(AlbumInterface *album) {
    auto *a = dynamic_cast<DBAlbum *>(album);
    return a ? a->messageSender() : nullptr;
}

}  // namespace

// The receivers' handlers, the grid as their data: the library's and the
// album's messages go to the grid's handlers (which a subclass may take over).
void KREventViewDBMessageHandler(uint32_t message, SupportWord d1, SupportWord d2, SupportWord d3, void *view) {
    if (view) static_cast<GridComponent<DayRange, EventGridNumbers> *>(view)->handleDbMessage(message, d1, d2, d3);
}
void KREventViewAlbumMessageHandler(uint32_t message, SupportWord d1, SupportWord d2, SupportWord d3, void *view) {
    if (view) static_cast<GridComponent<DayRange, EventGridNumbers> *>(view)->handleAlbumMessage(message, d1, d2, d3);
}
void KRContainerGridDBMessageHandler(uint32_t message, SupportWord d1, SupportWord d2, SupportWord d3, void *view) {
    if (view) static_cast<GridComponent<CellData, ContainerGridNumbers> *>(view)->handleDbMessage(message, d1, d2, d3);
}
void KRContainerGridAlbumMessageHandler(uint32_t message, SupportWord d1, SupportWord d2, SupportWord d3,
                                        void *view) {
    if (view)
        static_cast<GridComponent<CellData, ContainerGridNumbers> *>(view)->handleAlbumMessage(message, d1, d2, d3);
}

template <class Cell, class Numbers>
GridComponent<Cell, Numbers>::GridComponent(NSRect frame) : NSView(frame) {
    setAutoresizesSubviews(false);
    if constexpr (kEventCells) {
        MessageReceiverInit(&_DBMessageReceiver, KREventViewDBMessageHandler, this);
        MessageReceiverInit(&_AlbumMessageReceiver, KREventViewAlbumMessageHandler, this);
    } else {
        MessageReceiverInit(&_DBMessageReceiver, KRContainerGridDBMessageHandler, this);
        MessageReceiverInit(&_AlbumMessageReceiver, KRContainerGridAlbumMessageHandler, this);
    }
    _movieBadge = NSImage::imageNamed("videoclip_icon"_ns);
    observeNotifications();
    registerForDraggedTypes(NSArray::arrayWithObjects(id("KeyMgrPboardType"_ns), id(NSFilenamesPboardType.str())));
}

// ---- Notifications

// Hidden-state changes may be posted from any thread; the rebuild runs on
// the main thread, when the grid is still there.
namespace {
template <class Grid>
void rebuildForHiddenChangeOnMainThread(const std::shared_ptr<Grid *> &self) {
    KRPerformOnMainThread(
        [self] {
            if (*self) (*self)->internalUserHiddenStateChanged();
        },
        false);
}
}  // namespace

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::observeNotifications() {
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    std::shared_ptr<GridComponent *> self = _mainThreadSelf;
    auto hidden = [self](NSNotification *) { rebuildForHiddenChangeOnMainThread(self); };
    auto defaults = [self](NSNotification *) {
        if (NSThread::isMainThread() && *self) (*self)->defaultsChanged();
    };
    auto sheet = [self](NSNotification *n) {
        if (NSThread::isMainThread() && *self) (*self)->sheetStarting(n);
    };
    _observers.push_back(center->addObserverForName("UserHiddenVisibilityChanged"_ns, nullptr, hidden));
    _observers.push_back(center->addObserverForName("ShowHiddenForEventChangedNotification"_ns, nullptr, hidden));
    _observers.push_back(center->addObserverForName(NSUserDefaultsDidChangeNotification, nullptr, defaults));
    _observers.push_back(center->addObserverForName(NSApplicationWillBecomeActiveNotification, nullptr, defaults));
    _observers.push_back(center->addObserverForName(NSWindowWillBeginSheetNotification, nullptr, sheet));
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::stopObservingNotifications() {
    *_mainThreadSelf = nullptr;
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    for (const id &token : _observers) center->removeObserver(token.get());
    _observers.clear();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::userHiddenStateChanged() {
    rebuildForHiddenChangeOnMainThread(_mainThreadSelf);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::internalUserHiddenStateChanged() {
    setNeedsRelayout(true);
    relayout(false);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::sheetStarting(NSNotification *notification) {
    if (notification && window() && notification->object().get() == window()) closeInlineEditor();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::defaultsChanged() {
    ArchiveControllerApplication *app = ArchiveControllerGetApplication();
    if (app && app->isQuitting()) return;
    _useScrollOverlay = NSUserDefaults::standardUserDefaults()->boolForKey("EventScrollOverlay"_ns);
    setNeedsDisplay(true);
}

// ---- Change messages

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::disposeReceivers() {
    stopObservingNotifications();
    MessageReceiverDispose(&_DBMessageReceiver);
    MessageReceiverDispose(&_AlbumMessageReceiver);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::detachReceivers() {
    for (MessageReceiver *r : {&_DBMessageReceiver, &_AlbumMessageReceiver}) {
        const MessageHandlerProc proc = r->handlerProc;  // disposing clears it
        MessageReceiverDispose(r);
        MessageReceiverInit(r, proc, this);
    }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::attachReceivers() {
    detachReceivers();
    if (KRLibraryStore *db = _db.get())
        if (MessageSender *sender = db->messageSender()) MessageSenderAddReceiver(sender, &_DBMessageReceiver);
    if (MessageSender *sender = senderOfAlbum(_album.get())) MessageSenderAddReceiver(sender, &_AlbumMessageReceiver);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::takeAlbum(AlbumInterface *album) {
    if (album != _album.get()) {
        _album = album;
        _db = _album ? _album->db() : nullptr;
        _renderCache->clear();
        if (_album)
            attachReceivers();
        else
            detachReceivers();
        // The album's saved place is applied by the next layout.
        if (auto *saved = dynamic_cast<Album *>(_album.get()); saved && saved->lastScrollFloat() >= 0)
            _initialScroll = saved->lastScrollFloat();
    }
    _db = _album ? _album->db() : nullptr;
}

template <class Cell, class Numbers>
int32_t GridComponent<Cell, Numbers>::bestVisiblePhotoForDay(const Cell *cell) const {
    KRPhotoInfo *best = cell && cell->photos ? cell->photos->pickKeyPhoto(0) : nullptr;
    return best ? std::max(0, cell->photos->indexOf(best)) : 0;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::clearHoverIfMouseLeft(int32_t index) {
    NSWindow *window = this->window();
    if (!window || index != _lastHoverIndex) return;
    const NSPoint mouse = convertPoint(window->mouseLocationOutsideOfEventStream(), nullptr);
    if (!NSPointInRect(mouse, photoRectFromCellRect(cellRectForIndex(index)))) {
        _lastHoverIndex = -1;
        _lastHoverMetaIndex = -1;
    }
}

template <class Cell, class Numbers>
AlbumInterface *GridComponent<Cell, Numbers>::defaultAlbum() const {
    ArchiveControllerHost *window = ArchiveControllerGetHost();
    AlbumMgr *manager = window ? window->albumMgr() : nullptr;
    return manager ? manager->eventsAlbum() : nullptr;
}

template <class Cell, class Numbers>
int32_t GridComponent<Cell, Numbers>::eventOrderCode() const {
    auto *album = dynamic_cast<DBAlbum *>(_album.get());
    return album ? album->sortHonorRolls() : 0;
}

// Messages only set the flags; the library's 'done' does the work once.
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::handleDbMessage(uint32_t message, SupportWord data1, SupportWord data2,
                                                   SupportWord) {
    const bool listening = _ignoreRollChangeMessages == 0;
    switch (message) {
    case kMsgDone: handleDoneWithChanges(nullptr); break;
    case kMsgPhotosChanged: {
        auto *photo = reinterpret_cast<KRPhotoInfo *>(data1);
        if (!photo) break;
        const uint64_t bits = kEventCells ? kEventPhotoRelayoutBits : kContainerPhotoRelayoutBits;
        if (changeMask(data2) & 0xffffffffu & bits) setNeedsRelayout(true);
        uncacheRendersForPhotoKey(photo->key());
        setNeedsRepaint(true);
        break;
    }
    case kMsgPhotosAdded:
    case kMsgPhotosRemoved:
    case kMsgEventRemoved:
    case kMsgStackChanged: setNeedsRelayout(true); break;
    case kMsgEventChanged: {
        if (!listening) break;
        const uint64_t mask = changeMask(data2);
        const int32_t order = eventOrderCode();
        const bool byName = order == 3 || order == 6, byDate = order == 1 || order == 2 || order == 5;
        if (((mask & kEventNameBit) && byName) || ((mask & kEventDateBit) && byDate) ||
            (mask & ~(kEventNameBit | kEventDateBit)))
            setNeedsRelayout(true);
        break;
    }
    default: break;
    }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::handleAlbumMessage(uint32_t message, SupportWord data1, SupportWord data2,
                                                      SupportWord) {
    if (message != kMsgAlbumChanged || _ignoreRollChangeMessages != 0) return;
    if (reinterpret_cast<AlbumInterface *>(data1) != _album.get() || !_album) return;
    if (changeMask(data2) & kAlbumRelayoutBits) setNeedsRelayout(true);
}

// ---- Cells and keys

template <class Cell, class Numbers>
Cell *GridComponent<Cell, Numbers>::dayForRollWithKey(uint32_t key) {
    auto it = mKeyIndexMap.find(key);
    if (it == mKeyIndexMap.end()) return nullptr;
    return cellAtIndex(it->second);
}

template <class Cell, class Numbers>
int32_t GridComponent<Cell, Numbers>::indexOfRollWithKey(uint32_t key) const {
    auto it = mKeyIndexMap.find(key);
    return it == mKeyIndexMap.end() ? 0 : it->second;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::emptyCells() {
    for (Cell &cell : mCells) {
        cell.photos.reset();
        if constexpr (!kEventCells) {
            if (cell.context) freeCellDataContext(cell.context);
            cell.context = nullptr;
        }
    }
    mCells.clear();
    mKeyIndexMap.clear();
}

// ---- Layout

template <class Cell, class Numbers>
NSView *GridComponent<Cell, Numbers>::enclosingScroll() const {
    NSView *clip = superview();
    return clip ? clip->superview() : nullptr;
}

// Widths that are no number, negative or absurd lay out as none or as the
// widest a screen could be: every column and cell keeps a width of at least
// one point, so point-to-column never divides by zero.
template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::calculateLayout(NSRect proposed) {
    const float s = _photoDimension, p = this->PHOTO_PAD, t = this->TEXT_PADDING;
    float w = float(proposed.size.width);
    if (!std::isfinite(w) || w < 0) w = 0;
    w = std::min(w, 1e7f);
    _photoSize = NSMakeSize(s, s);
    _columns = std::max(1, floatToInt32(std::floor(w / (s + 2 * p))));
    _horizontalOutset = std::floor((w - float(_columns) * s) / float(_columns) * 0.5f);
    _cellSize = NSMakeSize(std::max(1.0f, s + 2 * _horizontalOutset), std::max(1.0f, s + 2 * p + t));
    _leftGutter = std::floor((w - float(_columns) * float(_cellSize.width)) * 0.5f);
    _rows = clampToInt32((int64_t(cellCount()) + _columns - 1) / _columns);
    NSView *scroll = enclosingScroll();
    const float visible = scroll ? float(scroll->frame().size.height) : 0;
    if (NSScrollView *sv = enclosingScrollView()) sv->setVerticalLineScroll(0.25 * _cellSize.height);
    proposed.size.height = std::max(visible, float(_rows) * float(_cellSize.height)) + _extraViewArea;
    return proposed;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::applyInitialScroll() {
    if (_initialScroll < 0) return;
    scrollPoint(NSMakePoint(0, _initialScroll));
    _initialScroll = -1;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::setFrame(NSRect frame) {
    if (mCells.empty()) rebuildCells();
    NSView::setFrame(calculateLayout(frame));
    applyInitialScroll();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::relayout(bool force) {
    if (!_active && !force) return;
    setNeedsRelayout(false);
    rebuildCells();
    NSView::setFrame(calculateLayout(frame()));
    applyInitialScroll();
    setNeedsDisplay(true);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::handleDoneWithChanges(const id &) {
    if (needsRelayout()) relayout(false);
    if (needsRepaint()) {
        setNeedsRepaint(false);
        setNeedsDisplay(true);
    }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::viewWasInstalled() {
    _active = true;
    // The tiles skim under the pointer: the window sends the moves.
    if (NSWindow *w = window()) w->setAcceptsMouseMovedEvents(true);
    const bool current = _album && _album.get() == KRApplicationServices::shared().currentAlbum();
    if (!mCells.empty() && current && !needsRelayout()) return;
    setNeedsRelayout(true);
    relayout(false);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::viewWasRemoved() {
    _active = false;
    if constexpr (!kEventCells) {
        if (_lastHoverIndex != -1) refreshCellAtIndex(_lastHoverIndex);
        if (_lastHoverMetaIndex != -1) refreshCellAtIndex(_lastHoverMetaIndex);
        _lastHoverIndex = _lastHoverMetaIndex = _lastHoverMetaField = -1;
        _lastMovedPoint = NSZeroPoint;
    }
    closeInlineEditor();
    _renderCache->clear();
}

// ---- Geometry

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::cellIndexToRowColumn(int64_t index, int32_t *row, int32_t *column) const {
    if (row) *row = clampToInt32(index / _columns);
    if (column) *column = int32_t(index % _columns);
}

template <class Cell, class Numbers>
int32_t GridComponent<Cell, Numbers>::cellIndexForRow(int64_t row, int64_t column) const {
    return clampToInt32(row * _columns + column);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::pointToRowColumn(NSPoint point, int32_t *row, int32_t *column) const {
    const double h = _cellSize.height, w = _cellSize.width;
    if (row) *row = floatToInt32(std::floor(point.y / h));
    if (column) *column = std::clamp(floatToInt32(std::floor((point.x - _leftGutter) / w)), 0, _columns - 1);
}

template <class Cell, class Numbers>
int32_t GridComponent<Cell, Numbers>::indexForPoint(NSPoint point) const {
    int32_t row = 0, column = 0;
    pointToRowColumn(point, &row, &column);
    return cellIndexForRow(row, column);
}

template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::cellRectForRow(int64_t row, int64_t column) const {
    return NSMakeRect(_leftGutter + CGFloat(column) * _cellSize.width, CGFloat(row) * _cellSize.height,
                      _cellSize.width, _cellSize.height);
}

template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::cellRectForIndex(int64_t index) const {
    return cellRectForRow(index / _columns, index % _columns);
}

template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::photoRectFromCellRect(NSRect cell) const {
    NSRect r = NSInsetRect(cell, _horizontalOutset, this->PHOTO_PAD);
    r.size.height -= this->TEXT_PADDING;
    return r;
}

template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::metaRectFromCellRect(NSRect cell) const {
    const NSRect p = photoRectFromCellRect(cell);
    const CGFloat top = p.origin.y + p.size.height;
    return NSMakeRect(p.origin.x, top, p.size.width, NSMaxY(cell) - top);
}

// The title line and the date line under it, placed from the line heights
// of their styles. In this system's faces a title line started 19 points up
// from its height's end puts the letters' tops on the selection ring (which
// reaches 3 or 4 points under the tile), so both lines stand 7 points lower:
// the title's letters start two clear rows under the ring, and the date line
// still ends well inside the cell's text area.
constexpr CGFloat kTitleLineRise = 12, kDateLineRise = 11;

template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::placardRectForPhotoRect(NSRect p) const {
    const CGFloat ht = _centerTextAttributesHeight;
    return NSMakeRect(p.origin.x, NSMaxY(p) + ht - kTitleLineRise, p.size.width, ht);
}

template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::dateRectForPhotoRect(NSRect p) const {
    const CGFloat ht = _centerTextAttributesHeight, hd = _dateTextAttributesHeight;
    return NSMakeRect(p.origin.x + 2, NSMaxY(p) + ht + hd - kDateLineRise, p.size.width - 4, hd);
}

template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::infoRectForPhotoRect(NSRect p) const {
    const CGFloat m = _photoDimension < this->FRAME_WIDTH_THRESHOLD ? 2 : 5;
    const NSSize b = _infoBadgeSize;
    return NSMakeRect(NSMaxX(p) - b.width - m, NSMaxY(p) - b.height - m, b.width, b.height);
}

template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::detailRectForPhotoRect(NSRect p) {
    const CGFloat hb = this->COUNT_BAR_HEIGHT;
    const CGFloat d = (p.size.width - _detailStringSize.width) / 2;
    const CGFloat x0 = p.origin.x + d - this->RENDER_PADDING_LEFT;
    const CGFloat x1 = NSMaxX(p) - d + this->RENDER_PADDING_RIGHT;
    return NSMakeRect(std::ceil(x0), std::ceil(NSMaxY(p) - hb - 3), std::ceil(x1 - x0), std::ceil(hb));
}

template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::sliderTrackRectForPhotoRect(NSRect p) const {
    return NSMakeRect(p.origin.x - 6, NSMaxY(p) - 14, p.size.width + 12, 14);
}

template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::sliderHitRectForRect(NSRect r, float fraction) const {
    const NSRect knob = NSMakeRect(std::floor(r.size.width * fraction) + r.origin.x - 6, NSMaxY(r) - 14, 12, 14);
    return NSIntersectionRect(knob, r);
}

template <class Cell, class Numbers>
int32_t GridComponent<Cell, Numbers>::indexOfFirstCellInRowUnderY(CGFloat y) const {
    if (mCells.empty()) return 0;
    int32_t row = 0;
    pointToRowColumn(NSMakePoint(5, y), &row, nullptr);
    return cellIndexForRow(row, 0);
}

// ---- Tile size

template <class Cell, class Numbers>
Ref<NSString> GridComponent<Cell, Numbers>::thumbnailSizeKey() const {
    return NSString::stringWithUTF8String(kEventCells ? "EventThumbnailSize" : "ThumbnailSize");
}

// The stored fraction as a tile side; what is no number reads as the smallest.
template <class Cell, class Numbers>
float GridComponent<Cell, Numbers>::storedTileSize() const {
    float f = NSUserDefaults::standardUserDefaults()->floatForKey(thumbnailSizeKey());
    if (!std::isfinite(f)) f = 0;
    const float lo = this->MIN_PHOTO_DIMENSION, hi = this->MAX_PHOTO_DIMENSION;
    return std::clamp(std::floor(lo + (hi - lo) * f), lo, hi);
}

template <class Cell, class Numbers>
float GridComponent<Cell, Numbers>::sizeIncrement() const {
    const float lo = this->MIN_PHOTO_DIMENSION, hi = this->MAX_PHOTO_DIMENSION;
    return hi > lo ? (_photoDimension - lo) / (hi - lo) : 0;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::setSizeIncrement(float percent) {
    if (!std::isfinite(percent)) return;
    closeInlineEditor();
    const float f = percent / 100, lo = this->MIN_PHOTO_DIMENSION, hi = this->MAX_PHOTO_DIMENSION;
    const float s = std::clamp(std::floor(lo + (hi - lo) * f), lo, hi);
    if (s == _photoDimension) return;
    _renderCache->clear();  // the cell images of the old size
    _lastToolTipConfigureRect = NSZeroRect;
    _photoDimension = s;
    NSUserDefaults::standardUserDefaults()->setFloat(f, thumbnailSizeKey());
    const NSRect v = visibleRect();
    if (_centerIndex == -1) _centerIndex = indexForPoint(NSMakePoint(NSMidX(v), NSMidY(v)));
    setFrame(frame());
    const NSRect c = cellRectForIndex(_centerIndex);
    scrollPoint(NSMakePoint(0, NSMidY(c) - v.size.height / 2));
    setNeedsDisplay(true);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::viewWillStartLiveResize() {
    closeInlineEditor();
    _activeScrolling = true;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::viewDidEndLiveResize() {
    _activeScrolling = false;
    _centerIndex = -1;
}

// ---- Selection

template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::isCellSelected(const Cell *cell) const {
    return cell && isCellSelectedForKey(cell->key);
}

template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::isCellSelectedForKey(uint32_t key) const {
    return std::find(_selection.begin(), _selection.end(), key) != _selection.end();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::tellArchiveControllerSelectionChanged() {
    if (ArchiveControllerHost *host = ArchiveControllerGetHost()) host->selectionChanged();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::selectCell(Cell *cell, bool replaceExistingSelection, bool extend) {
    if (!cell) return;
    if (!_inDragSelect) NSDisableScreenUpdates();
    if (replaceExistingSelection) selectNone();
    auto add = [this](Cell &c) {
        c.selected = true;
        _selection.push_back(c.key);
        setNeedsDisplayInRect(cellRectForIndex(c.index));
    };
    if (extend && _selectionAnchor != -1) {
        const int32_t lo = std::min(_selectionAnchor, cell->index), hi = std::max(_selectionAnchor, cell->index);
        for (int32_t i = std::max(lo, 0); i <= hi && i < cellCount(); ++i)
            if (!mCells[size_t(i)].selected) add(mCells[size_t(i)]);
    } else if (!isCellSelected(cell)) {
        add(*cell);
    }
    if (!_inDragSelect) {
        tellArchiveControllerSelectionChanged();
        NSEnableScreenUpdates();
    }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::applyDetailClickRule(Cell *cell, unsigned long modifierFlags) {
    if (!cell) return;
    if (modifierFlags & NSCommandKeyMask) {
        if (isCellSelected(cell))
            unselectCell(cell);
        else
            selectCell(cell, false, false);
    } else if (modifierFlags & NSShiftKeyMask) {
        selectCell(cell, false, true);
    } else if (!isCellSelected(cell)) {
        selectCell(cell, true, false);
    }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::unselectCell(Cell *cell) {
    if (cell && isCellSelected(cell)) {
        cell->selected = false;
        copyKeyToCurrent(cell);
        std::erase(_selection, cell->key);
        setNeedsDisplayInRect(cellRectForIndex(cell->index));
    }
    if (!_inDragSelect) tellArchiveControllerSelectionChanged();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::selectAll() {
    for (Cell &cell : mCells)
        if (!isCellSelected(&cell)) {
            cell.selected = true;
            _selection.push_back(cell.key);
            setNeedsDisplayInRect(cellRectForIndex(cell.index));
        }
    _selectionAnchor = -1;
    tellArchiveControllerSelectionChanged();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::selectNone() {
    for (Cell &cell : mCells)
        if (cell.selected) {
            cell.selected = false;
            copyKeyToCurrent(&cell);
        }
    for (uint32_t key : _selection)
        if (Cell *cell = dayForRollWithKey(key)) setNeedsDisplayInRect(cellRectForIndex(cell->index));
    _selection.clear();
    _selectionAnchor = -1;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::selectEvents(const std::vector<uint32_t> &keys, bool selected) {
    for (uint32_t key : keys)
        if (Cell *cell = dayForRollWithKey(key)) {
            if (selected)
                selectCell(cell, false, false);
            else
                unselectCell(cell);
        }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::selectEventsInRect(NSRect rect, bool selected) {
    auto test = [&](int32_t i, NSRect hit) {
        Cell *cell = cellAtIndex(i);
        if (!cell || !NSIntersectsRect(hit, rect)) return;
        if (selected)
            selectCell(cell, false, false);
        else
            unselectCell(cell);
    };
    if constexpr (kEventCells) {
        int32_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
        pointToRowColumn(rect.origin, &r0, &c0);
        pointToRowColumn(NSMakePoint(NSMaxX(rect), NSMaxY(rect)), &r1, &c1);
        const int64_t lastRow = std::min<int64_t>(r1, (int64_t(cellCount()) - 1) / _columns);
        for (int64_t r = std::max(r0, 0); r <= lastRow; ++r)
            for (int32_t c = c0; c <= c1; ++c) {
                const int32_t i = cellIndexForRow(r, c);
                test(i, photoRectFromCellRect(cellRectForIndex(i)));
            }
    } else {
        const int64_t first = std::max(0, indexOfFirstCellInRowUnderY(NSMinY(rect)));
        const int64_t last = std::min<int64_t>(int64_t(indexOfFirstCellInRowUnderY(NSMaxY(rect))) + _columns,
                                               int64_t(cellCount()) - 1);
        for (int64_t i = first; i <= last; ++i) test(int32_t(i), dragHitRectFromCellRect(cellRectForIndex(i)));
    }
}

template <class Cell, class Numbers>
std::vector<int32_t> GridComponent<Cell, Numbers>::selectedIndices() const {
    std::vector<int32_t> out;
    for (uint32_t key : _selection)
        if (auto it = mKeyIndexMap.find(key); it != mKeyIndexMap.end()) out.push_back(it->second);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

template <class Cell, class Numbers>
Cell *GridComponent<Cell, Numbers>::dayForSelectionAtIndex(size_t n) {
    return n < _selection.size() ? dayForRollWithKey(_selection[n]) : nullptr;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::purgeDeadSelections() {
    const size_t before = _selection.size();
    std::erase_if(_selection, [this](uint32_t key) { return !mKeyIndexMap.contains(key); });
    if (_selection.size() != before) tellArchiveControllerSelectionChanged();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::moveSelection(int32_t step, bool shiftDown) {
    const int32_t n = cellCount();
    if (n == 0) return;
    const std::vector<int32_t> selected = selectedIndices();
    int64_t t = step < 0 ? n - 1 : 0;
    if (!selected.empty()) {
        t = step < 0 ? int64_t(selected.front()) + step : int64_t(selected.back()) + step;
        if (t < 0 || t >= n) return;
    }
    Cell *cell = &mCells[size_t(t)];
    selectCell(cell, !shiftDown, shiftDown);
    scrollRectToVisible(cellRectForIndex(t));
    if (flipInfoIsActive()) updateFlipInfo(cell);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::scrollSelectionIntoView() {
    if (_selection.empty()) return;
    const NSRect v = visibleRect();
    for (uint32_t key : _selection)
        if (Cell *cell = dayForRollWithKey(key)) {
            const NSRect c = cellRectForIndex(cell->index);
            if (NSIntersectsRect(NSInsetRect(c, c.size.width / 4, c.size.height / 4), v)) return;
        }
    if (Cell *first = dayForRollWithKey(_selection.front())) scrollRectToVisible(cellRectForIndex(first->index));
}

template <class Cell, class Numbers>
KRMagnifierHost *GridComponent<Cell, Numbers>::activeMagnifier() const {
    ArchiveControllerHost *host = ArchiveControllerGetHost();
    KRViewController *display = host ? host->currentDisplay() : nullptr;
    KRMagnifierHost *magnifier = display ? display->magnifyController() : nullptr;
    return magnifier && magnifier->isActive() ? magnifier : nullptr;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::installSelection(const KRSelectionList *list) {
    if (_returnEmptySelection || !list) return;
    handleDoneWithChanges(nullptr);
    _selectionAnchor = -1;
    NSDisableScreenUpdates();
    selectNone();
    const int32_t n = KRSelectionListCount(list);
    for (int32_t i = 0; i < n; ++i) {
        KRSelectable *s = KRSelectionListSelectableAtIndex(list, i);
        const int32_t kind = s ? s->selectableKind() : 0;
        uint32_t key = 0;
        if (kind == kKRSelectablePhoto)
            key = static_cast<KRPhotoInfo *>(s)->eventKey();
        else if (kind == kKRSelectableEvent)
            key = static_cast<KRRoll *>(s)->key();
        else
            continue;
        Cell *cell = dayForRollWithKey(key);
        if (!cell) continue;
        if (_selectionAnchor == -1) _selectionAnchor = cell->index;
        if (!isCellSelected(cell)) {
            cell->selected = true;
            _selection.push_back(cell->key);
            setNeedsDisplayInRect(cellRectForIndex(cell->index));
        }
    }
    if (n > 0) scrollSelectionIntoView();
    tellArchiveControllerSelectionChanged();
    NSEnableScreenUpdates();
}

template <class Cell, class Numbers>
KRSelectionList *GridComponent<Cell, Numbers>::retrieveSelection() {
    if (_returnEmptySelection) return KRSelectionListNew();
    if (KRMagnifierHost *magnifier = activeMagnifier()) {
        KRSelectionList *list = KRSelectionListNew();
        if (KRPhotoInfo *photo = magnifier->currentPhoto()) KRSelectionListAddSelectable(list, photo);
        return list;
    }
    return selectionListForCurrentSelection();
}

// Events grid: each selected event, then the photo its cell shows; the
// container grid: every photo of every selected cell.
template <class Cell, class Numbers>
KRSelectionList *GridComponent<Cell, Numbers>::selectionListForCurrentSelection() {
    KRSelectionList *list = KRSelectionListNew();
    Ref<KRLibraryStore> db = _db.strong();
    for (uint32_t key : _selection) {
        Cell *cell = dayForRollWithKey(key);
        if (!cell || !cell->photos) continue;
        if constexpr (kEventCells) {
            KRRoll *event = db ? db->rollForKey(key) : nullptr;
            if (!event) continue;
            KRSelectionListAddSelectable(list, event);
            if (cell->currentIndex >= 0 && cell->currentIndex < cell->count)
                if (KRPhotoInfo *photo = cell->photos->photoAtIndex(cell->currentIndex))
                    KRSelectionListAddSelectable(list, photo);
        } else {
            KRSelectionListAddPhotoList(list, cell->photos.get());
        }
    }
    return list;
}

template <class Cell, class Numbers>
Ref<DBKeyMgr> GridComponent<Cell, Numbers>::selectedEventKeys(int32_t *skipped) const {
    auto keys = makeRef<DBKeyMgr>();
    keys->setDB(dynamic_cast<ImageDB *>(_db.get()));
    int32_t left = 0;
    for (uint32_t key : _selection) {
        auto it = mKeyIndexMap.find(key);
        if (it == mKeyIndexMap.end()) continue;
        const Cell *cell = cellAtIndex(it->second);
        if constexpr (kEventCells) {
            if (!cell || cell->empty) {
                ++left;
                continue;
            }
        }
        keys->addUnique(key);
    }
    if (skipped) *skipped = kEventCells ? left : 0;
    return keys;
}

template <class Cell, class Numbers>
Ref<KeyMgr> GridComponent<Cell, Numbers>::selectedEmptyEventKeys() const {
    auto keys = makeRef<KeyMgr>();
    if constexpr (kEventCells)
        for (uint32_t key : _selection)
            if (auto it = mKeyIndexMap.find(key); it != mKeyIndexMap.end())
                if (const Cell *cell = cellAtIndex(it->second); cell && cell->empty) keys->addUnique(key);
    return keys;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::makeEmptyBeSelection() {
    Ref<KeyMgr> keys = selectedEventKeys(nullptr);
    if (keys->count() == 0) {
        if (!kEventCells) return;
        keys = selectedEmptyEventKeys();
    }
    ArchiveControllerHost *host = ArchiveControllerGetHost();
    AlbumMgr *albums = host ? host->albumMgr() : nullptr;
    ImageDB *db = albums ? albums->db() : nullptr;
    if (keys->count() == 0 || !db) return;
    db->beginWriteTransaction();
    if (KRRoll *event = db->rollForKey(keys->keyAtIndex(0))) db->setLastEmptyEventKey(event->key());
    db->endTransaction();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::updateLatestEvent(uint32_t key) {
    auto *db = dynamic_cast<ImageDB *>(_db.get());
    if (!db) return;
    db->beginWriteTransaction();
    db->setLastEmptyEventKey(key);
    db->endTransaction();
}

template <class Cell, class Numbers>
KRPhotoList *GridComponent<Cell, Numbers>::selectedPhotos() {
    auto *list = new KRPhotoList();
    if (KRMagnifierHost *magnifier = activeMagnifier()) {
        if (KRPhotoInfo *photo = magnifier->currentPhoto()) list->insertPhoto(photo, false, 0, false, false);
        return list;
    }
    for (uint32_t key : _selection) {
        Cell *cell = dayForRollWithKey(key);
        if (!cell || !cell->photos) continue;
        // A cell's count may be more than its list holds (faces, not photos).
        const int32_t n = std::min<int32_t>(cell->count, int32_t(cell->photos->count()));
        for (int32_t i = 0; i < n; ++i)
            if (KRPhotoInfo *photo = cell->photos->photoAtIndex(i)) list->insertPhoto(photo, false, list->count(), false, false);
    }
    return list;
}

// ---- Current photo

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::copyKeyToCurrent(Cell *cell) {
    if (!cell) return;
    cell->currentIndex = cell->keyIndex;
    if constexpr (kEventCells) cell->currentFraction = cell->keyFraction;
    persistCurrentPhoto(cell);
}

// ---- The magnifier

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::showMagnifierForPhotoInfo(KRPhotoInfo *photo) {
    if (!photo) return;
    Cell *hit = nullptr;
    for (Cell &cell : mCells) {
        const int32_t at = cell.photos ? cell.photos->indexOf(photo) : -1;
        if (at < 0) continue;
        hit = &cell;
        _lastHoverIndex = cell.index;
        _lastHoverMetaIndex = -1;
        if constexpr (!kEventCells) _lastHoverMetaField = -1;
        cell.currentIndex = at;
    }
    if (!hit) return;
    setNeedsDisplay(true);
    showMagnifierForPhotoAtIndex(hit->currentIndex, hit->index);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::showMagnifierForPhotoAtIndex(int32_t photoIndex, int32_t cellIndex) {
    Cell *cell = cellAtIndex(cellIndex);
    ArchiveControllerHost *host = ArchiveControllerGetHost();
    KRViewController *display = host ? host->currentDisplay() : nullptr;
    NSWindow *window = this->window();
    if (!cell || !cell->photos || !display || !window) return;
    // A movie, or a photo without its full-size image, plays instead.
    KRPhotoInfo *photo = cell->photos->photoAtIndex(photoIndex);
    if (!photo || photo->isMovie() || !photo->hasImage(kKRImageCurrent)) {
        host->showMovie(photo ? id(KRPhotoObjCProxy::proxyWithPhotoInfo(photo)) : id());
        return;
    }
    display->showMagnifierForPhotoAtIndex(cell->photos->indexOf(photo), cell->photos.get(),
                                          screenRectOfPhotoInCell(cellIndex));
}

template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::screenRectOfPhotoInCell(int32_t index) const {
    NSRect r = convertRectToView(photoRectFromCellRect(cellRectForIndex(index)), nullptr);
    if (NSWindow *w = window()) r.origin = w->convertBaseToScreen(r.origin);
    return r;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::magnifierIsClosing() {
    if (ArchiveControllerHost *host = ArchiveControllerGetHost()) host->updateStatus();
    if (NSWindow *window = this->window()) window->makeFirstResponder(this);
}

// ---- Pointer

template <class Cell, class Numbers>
NSPoint GridComponent<Cell, Numbers>::pointOfEvent(NSEvent *event) const {
    return convertPoint(event->locationInWindow(), nullptr);
}

template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::visibleArea() const {
    return visibleRect();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::refreshCellAtIndex(int32_t index) {
    if (cellAtIndex(index)) setNeedsDisplayInRect(NSInsetRect(cellRectForIndex(index), -10, 0));
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::switchHoveredCell(int32_t index, NSTimeInterval now) {
    if (index == _lastHoverIndex) return;
    _lastHoverSwitchTime = now;
    if (Cell *old = cellAtIndex(_lastHoverIndex)) {
        copyKeyToCurrent(old);
        refreshCellAtIndex(old->index);
    }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::leaveHoveredCell(NSTimeInterval now) {
    if (_lastHoverIndex == -1) return;
    _lastHoverSwitchTime = now;
    if (Cell *cell = cellAtIndex(_lastHoverIndex)) {
        copyKeyToCurrent(cell);
        refreshCellAtIndex(cell->index);
    }
    _lastHoverIndex = -1;
}

// The pointer's column across the tile picks the nearest of the cell's
// photos. The cell's `count` may count more than its list holds (a people
// cell counts faces): the shown index stays inside the list.
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::scrubTo(Cell *cell, NSRect p, CGFloat px) {
    const double x0 = p.origin.x, w = p.size.width;
    if (!(w > 0)) return;
    const int32_t listed = cell->photos ? int32_t(cell->photos->count()) : 0;
    const int32_t n = std::min(cell->count, listed);
    const double x = std::floor(std::clamp(double(px), x0, x0 + w));
    if constexpr (kEventCells) {
        const double old = x0 + std::floor(w * cell->currentFraction);
        if (x == old) return;
        cell->currentFraction = float((x - x0) / w);
        const double nearest = double(cell->currentFraction) * (n - 1) + 0.5;
        cell->currentIndex = nearest < 0 || nearest >= n ? -1 : int32_t(nearest);
    } else {
        const double nearest = (x - x0) / w * (n - 1) + 0.5;
        const int32_t overview = this->OVERVIEW_DRAW_INDEX;
        if (nearest < 0 || n == 0)
            cell->currentIndex = supportsOverviewCell() || n == 0 ? overview : 0;
        else if (nearest >= n)
            cell->currentIndex = supportsOverviewCell() ? overview : n - 1;
        else
            cell->currentIndex = int32_t(nearest);
    }
    setNeedsDisplayInRect(NSInsetRect(cellRectForIndex(cell->index), -5, 0));
}

// The container grid under a sheet of its window: only the text-area hover
// is cleared.
template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::sheetClearsTextHover(NSPoint p) {
    if constexpr (kEventCells) return false;
    NSWindow *w = window();
    NSWindow *sheet = w ? w->attachedSheet() : nullptr;
    if (!sheet || sheet == w) return false;
    if (_lastHoverMetaIndex != -1) refreshCellAtIndex(_lastHoverMetaIndex);
    _lastHoverMetaIndex = -1;
    _lastHoverMetaField = -1;
    _lastMovedPoint = p;
    return true;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::updateHoverMetaField(const Cell *cell, int32_t index, NSRect cellRect, NSPoint p,
                                                        NSRect visible) {
    int32_t field = -1;
    if (_lastHoverMetaIndex != -1)
        for (int32_t f = 1; f <= metaFieldCount() && field == -1; ++f)
            if (NSPointInRect(p, NSIntersectionRect(metaRectForCell(cell, index, cellRect, f), visible))) field = f;
    if (field == _lastHoverMetaField) return;
    if (_lastHoverMetaIndex != -1) refreshCellAtIndex(_lastHoverMetaIndex);
    _lastHoverMetaField = field;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::mouseMoved(NSEvent *event) {
    if (!event || _animator || !_animationDisplacement.empty()) return;
    const NSPoint p = pointOfEvent(event);
    const NSTimeInterval now = event->timestamp();
    if (sheetClearsTextHover(p)) return;
    const int32_t i = indexForPoint(p);
    if (flipInfoIsActive() && kEventCells) {
        _lastMovedPoint = p;
        return;
    }
    Cell *cell = cellAtIndex(i);
    const NSRect v = visibleArea();
    if (!cell) {
        if (_lastHoverMetaIndex != -1) refreshCellAtIndex(_lastHoverMetaIndex);
        _lastHoverMetaIndex = -1;
        _lastHoverMetaField = -1;
        leaveHoveredCell(now);
        _lastMovedPoint = p;
        return;
    }
    const NSRect c = cellRectForIndex(i), photo = photoRectFromCellRect(c);
    const int32_t m = NSPointInRect(p, NSIntersectionRect(metaRectForCell(cell, i, c, 0), v)) ? i : -1;
    if (m != _lastHoverMetaIndex) {
        if (_lastHoverMetaIndex != -1) refreshCellAtIndex(_lastHoverMetaIndex);
        _lastHoverMetaIndex = m;
        if (m != -1) refreshCellAtIndex(m);
    }
    if constexpr (!kEventCells) updateHoverMetaField(cell, i, c, p, v);
    NSRect hover = NSInsetRect(photo, this->HOVER_SLOP, this->HOVER_SLOP);
    if (i == _lastHoverIndex) hover = NSInsetRect(hover, -6, 0);
    if (!NSPointInRect(p, NSIntersectionRect(hover, v))) {
        leaveHoveredCell(now);
        _lastMovedPoint = p;
        return;
    }
    if (now - _lastHoverSwitchTime > double(this->SCRUB_HOVER_DELAY)) {
        if (NSPointInRect(p, _cellModeSlopRect)) return;
        _cellModeSlopRect = NSZeroRect;
        const CGFloat dx = p.x - _lastMovedPoint.x, dy = p.y - _lastMovedPoint.y;
        switchHoveredCell(i, now);
        _lastHoverIndex = i;
        if (std::fabs(dx) < this->MAX_DX && std::fabs(dy) < this->MAX_DY) scrubTo(cell, photo, p.x);
    } else {
        switchHoveredCell(i, now);
        _lastHoverIndex = i;
        cell->currentIndex = cell->keyIndex;
        _cellModeSlopRect = KRFloorRect(NSMakeRect(p.x - 5, p.y - 20, 10, 40));
        setNeedsDisplayInRect(NSInsetRect(c, -10, 0));
    }
    updateCountBarHover(i, photo, p, v);
    _lastMovedPoint = p;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::updateCountBarHover(int32_t index, NSRect photo, NSPoint p, NSRect visible) {
    bool over = false;
    if constexpr (kEventCells)
        over = NSUserDefaults::standardUserDefaults()->boolForKey("MagnifyPref"_ns) &&
               NSPointInRect(p, NSIntersectionRect(countBarBoundsForCell(index, photo), visible));
    if (over == _lastHoverOverCountBar) return;
    _lastHoverOverCountBar = over;
    setNeedsDisplayInRect(NSInsetRect(photo, -2, -2));
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::mouseExited(NSEvent *event) {
    if (Cell *cell = cellAtIndex(_lastHoverIndex)) {
        _lastHoverSwitchTime = event ? event->timestamp() : 0;
        copyKeyToCurrent(cell);
        refreshCellAtIndex(cell->index);
    }
    _lastHoverIndex = -1;
    _lastHoverMetaIndex = -1;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::deltaHoverPhoto(int32_t step) {
    Cell *cell = cellAtIndex(_lastHoverIndex);
    if (!cell) return;
    const int32_t listed = cell->photos ? int32_t(cell->photos->count()) : 0;
    const int32_t n = std::min(cell->count, listed);
    if (n <= 0) return;
    const int32_t now = std::clamp<int64_t>(int64_t(cell->currentIndex) + step, 0, n - 1);
    if (now == cell->currentIndex) return;
    cell->currentIndex = now;
    if constexpr (kEventCells) cell->currentFraction = n > 1 ? float(now) / float(n - 1) : 0;
    persistCurrentPhoto(cell);
    setNeedsDisplayInRect(NSInsetRect(cellRectForIndex(cell->index), -10, 0));
}

// A press: on a cell it selects by the click rules, on empty space it starts
// the rubber band (a contextual press clears the selection instead).
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::mouseDown(NSEvent *event) {
    if (!event) return;
    // A press while cells glide ends the animation and does nothing else.
    if (_animator || !_animationDisplacement.empty()) {
        setNeedsDisplay(true);
        _lastAnimatedDropHoldIndex = -1;
        stopDropHoleAnimation();
        return;
    }
    const NSPoint p = pointOfEvent(event);
    const unsigned long flags = event->modifierFlags();
    const bool shift = flags & kShift, command = flags & kCommand;
    const bool contextual = event->type() == NSRightMouseDown || (flags & kControl);
    // A second click later than the double-click interval after the press
    // before counts once less.
    NSInteger clicks = event->clickCount();
    if (clicks > 1 && event->timestamp() - _lastSingleClickTime > GetDblTime() / 60.0) --clicks;
    _lastSingleClickTime = event->timestamp();
    const int32_t i = indexForPoint(p);
    Cell *cell = cellAtIndex(i);
    if (!cell) {
        closeInlineEditor();
        if (contextual) {
            selectNone();
        } else {
            PressLineScroll line(kEventCells ? nullptr : enclosingScrollView());
            trackDragSelectForEvent(event);
        }
        return;
    }
    if (shift && _selectionAnchor == -1) {
        const std::vector<int32_t> selected = selectedIndices();
        if (!selected.empty()) _selectionAnchor = selected.front();
    }
    const NSRect P = photoRectFromCellRect(cellRectForIndex(i));
    if constexpr (!kEventCells) {
        if (pressCellFields(cell, i, p, event, !(flags & kModifiers))) return;
    } else if (!(flags & kModifiers) && NSPointInRect(p, placardRectForPhotoRect(P))) {
        // The title line is a button that opens the editor on the cell.
        if (trackRect(placardRectForPhotoRect(P), event)) {
            openInlineEditor(i, 1);
            return;
        }
    } else {
        closeInlineEditor();
    }
    // The container grid's press, from its hook on to its end.
    PressLineScroll line(kEventCells ? nullptr : enclosingScrollView());
    if (!NSPointInRect(p, P)) {
        if (clicks == 1 && !command && !shift && !(kEventCells && flipInfoIsActive())) {
            selectNone();
            tellArchiveControllerSelectionChanged();
        }
        if (clicks == 1 && !contextual) trackDragSelectForEvent(event);
        return;
    }
    const bool showsPhoto = cell->photos && cell->currentIndex >= 0 && cell->currentIndex < cell->count;
    const NSRect badge = infoRectForPhotoRect(photoRectFromCellRect(cellRectForIndex(i)));
    if (kEventCells && NSPointInRect(p, badge)) {
        mDrawHighlightedBadge = true;
        displayRect(badge);
    } else if (clicks == 1 && shift && command && showsPhoto && event->type() == NSLeftMouseDown) {
        // The magnifier opens and the press goes on as a command click.
        NSEvent::stopPeriodicEvents();
        showMagnifierForPhotoAtIndex(cell->currentIndex, i);
    } else if (mDrawHighlightedBadge) {
        mDrawHighlightedBadge = false;
        displayRect(badge);
    }
    if (kEventCells && countBarPressed(i, p, clicks, contextual)) {
        if (trackRect(detailRectForPhotoRect(P), event)) {
            if (command)
                openEventInOwnWindow(cell);
            else
                countBarToDetail(event);
        }
        mDrawHighlightedBadge = false;
        return;
    }
    if (clicks == 2 && kEventCells && command)
        openEventInOwnWindow(cell);
    else if (clicks == 2)
        doubleClickCell(cell, event);
    if (clicks == 1) {
        if (command) {
            if (isCellSelected(cell)) {
                unselectCell(cell);
            } else {
                selectCell(cell, false, false);
                _selectionAnchor = i;
            }
        } else if (shift) {
            selectCell(cell, false, true);
        } else {
            if (!isCellSelected(cell)) {
                selectCell(cell, true, false);
                _selectionAnchor = i;
            }
            if (NSUserDefaults::standardUserDefaults()->boolForKey("OneClickSet"_ns)) makeEmptyBeSelection();
        }
        if (isCellSelected(cell) && !contextual) trackPress(cell, event);
    }
    mDrawHighlightedBadge = false;
}

// The hovered cell's count bar, a button while "MagnifyPref" is on.
template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::countBarPressed(int32_t i, NSPoint p, NSInteger clicks, bool contextual) {
    if (i != _lastHoverIndex || contextual || clicks != 1) return false;
    if (!NSUserDefaults::standardUserDefaults()->boolForKey("MagnifyPref"_ns)) return false;
    return NSPointInRect(p, detailRectForPhotoRect(photoRectFromCellRect(cellRectForIndex(i))));
}

// The hovered event in the detail view, the photo browser without a selection.
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::countBarToDetail(NSEvent *event) {
    hoverCellToDetail(event);
    installDetailSelection(nullptr);
}

// The photo browser the detail view went to selects the photo (none: nothing).
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::installDetailSelection(KRPhotoInfo *photo) {
    ArchiveControllerHost *host = ArchiveControllerGetHost();
    if (KRViewController *shown = host ? host->currentDisplay() : nullptr) {
        KRSelectionList selection;
        if (photo) KRSelectionListAddSelectable(&selection, photo);
        shown->installSelection(&selection);
    }
}

// Follows the press until the release: answers whether it ended inside the
// rect (a press outside answers NO at once).
template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::trackRect(NSRect rect, NSEvent *event) {
    if (!event || !NSPointInRect(pointOfEvent(event), rect)) return false;
    NSWindow *window = this->window();
    bool inside = false;
    const unsigned long long mask = NSLeftMouseUpMask | NSLeftMouseDraggedMask;
    for (Ref<NSEvent> e = event;; e = window ? window->nextEventMatchingMask(mask, 0.2, NSEventTrackingRunLoopMode, true)
                                              : nullptr) {
        if (e) {
            const bool in = NSPointInRect(pointOfEvent(e.get()), rect);
            if (in != inside) {
                setNeedsDisplayInRect(rect);
                inside = in;
            }
        }
        if (!window || (e && e->type() == NSLeftMouseUp) || (!e && !StillDown())) break;
    }
    if (inside) setNeedsDisplayInRect(rect);
    return inside;
}

template <class Cell, class Numbers>
KRPhotoInfo *GridComponent<Cell, Numbers>::shownPhoto(const Cell *cell) const {
    if (!cell || !cell->photos) return nullptr;
    const int32_t at = cell->currentIndex == this->OVERVIEW_DRAW_INDEX ? cell->keyIndex : cell->currentIndex;
    return cell->photos->photoAtIndex(at);
}

// From the press itself on: a drag further than the slop across or down
// goes to the drag of the selection; the release (or a button let go
// unheard) opens the event panel when the info badge was pressed.
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::trackPress(Cell *cell, NSEvent *event) {
    NSWindow *window = this->window();
    if (!window) return;
    const NSPoint s = pointOfEvent(event);
    const unsigned long long mask = NSLeftMouseUpMask | NSLeftMouseDraggedMask;
    for (Ref<NSEvent> e = event;;
         e = window->nextEventMatchingMask(mask, 0.2, NSEventTrackingRunLoopMode, true)) {
        if ((e && e->type() == NSLeftMouseUp) || (!e && !StillDown())) break;
        if (!e || e->type() != NSLeftMouseDragged) continue;
        const NSPoint q = pointOfEvent(e.get());
        if (std::fabs(q.x - s.x) > this->DRAG_SLOP || std::fabs(q.y - s.y) > this->DRAG_SLOP) {
            dragSelection(event, shownPhoto(cell), cell, true);
            return;
        }
    }
    if (kEventCells && mDrawHighlightedBadge) animateWindowForPhoto(shownPhoto(cell));
}

// A double click on a tile: the magnifier on its shown photo (the
// MagnifyPref default, turned round by option); else the detail view.
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::doubleClickCell(Cell *cell, NSEvent *event) {
    const bool option = event->modifierFlags() & kOption;
    if (cell->currentIndex == this->OVERVIEW_DRAW_INDEX) {
        if (supportsGoingToDetailView()) hoverCellToDetail(event);
        return;
    }
    bool magnify = option;
    if constexpr (kEventCells) magnify = NSUserDefaults::standardUserDefaults()->boolForKey("MagnifyPref"_ns) != option;
    if (magnify && supportsMagnifier()) {
        showMagnifierForPhotoAtIndex(cell->currentIndex, cell->index);
        return;
    }
    if (!supportsGoingToDetailView()) return;
    KRPhotoInfo *photo = shownPhoto(cell);
    if (_lastHoverIndex != -1) refreshCellAtIndex(_lastHoverIndex);
    _lastHoverMetaIndex = -1;
    if constexpr (!kEventCells) _lastHoverMetaField = -1;
    _lastHoverIndex = cell->index;
    hoverCellToDetail(event);
    installDetailSelection(photo);
}

// The rubber band: selects the cells under the rect from the press to the
// pointer, scrolling while the pointer is above or below the visible part.
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::trackDragSelectForEvent(NSEvent *event) {
    NSWindow *window = this->window();
    if (!event || !window) return;
    const NSPoint s = pointOfEvent(event);
    const unsigned long flags = event->modifierFlags();
    if (!(flags & (kShift | kCommand)) && !(kEventCells && flipInfoIsActive())) selectNone();
    const std::vector<uint32_t> before = _selection;
    _inDragSelect = true;
    const unsigned long long mask = NSLeftMouseUpMask | NSLeftMouseDraggedMask;
    // The press itself opens an empty band. A wait that times out gives no
    // event and keeps the scrolling going while the pointer rests outside;
    // the release ends the band, and so does a button let go unheard.
    for (Ref<NSEvent> e = event;;
         e = window->nextEventMatchingMask(mask, 0.2, NSEventTrackingRunLoopMode, true)) {
        if (e && e->type() == NSLeftMouseUp) break;
        if (!e && !StillDown()) break;
        const NSPoint q = e ? pointOfEvent(e.get()) : convertPoint(window->mouseLocationOutsideOfEventStream(), nullptr);
        const NSRect v = visibleRect();
        if (q.y < v.origin.y)
            scrollPoint(NSMakePoint(0, q.y));
        else if (q.y > NSMaxY(v))
            scrollPoint(NSMakePoint(0, q.y - v.size.height));
        const NSRect band =
            NSMakeRect(std::min(q.x, s.x), std::min(q.y, s.y), std::fabs(s.x - q.x), std::fabs(s.y - q.y));
        if (NSEqualRects(band, _dragSelectionRect)) continue;
        const NSRect old = _dragSelectionRect;
        selectEventsInRect(old, false);
        setNeedsDisplayInRect(NSInsetRect(old, -2, -2));
        selectEvents(before, true);
        _dragSelectionRect = band;
        selectEventsInRect(band, true);
        setNeedsDisplayInRect(NSInsetRect(band, -2, -2));
    }
    setNeedsDisplayInRect(NSInsetRect(_dragSelectionRect, -2, -2));
    _dragSelectionRect = NSZeroRect;
    _inDragSelect = false;
    tellArchiveControllerSelectionChanged();
}

// ---- Keys and gestures

template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::showsMainLibrary() const {
    ArchiveControllerHost *host = ArchiveControllerGetHost();
    AlbumMgr *albums = host ? host->albumMgr() : nullptr;
    return albums && _db && static_cast<KRLibraryStore *>(albums->db()) == _db.get();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::keyDown(NSEvent *event) {
    Ref<NSString> chars = event ? event->charactersIgnoringModifiers() : nullptr;
    if (!chars || chars->length() == 0) return;
    NSApplication *app = NSApplication::sharedApplication();
    if (NSMenu *menu = app ? app->mainMenu() : nullptr)
        if (menu->performKeyEquivalent(event)) return;
    const unichar k = chars->characterAtIndex(0);
    const unsigned long flags = event->modifierFlags();
    const bool shift = flags & kShift, plain = !(flags & kModifiers);
    switch (k) {
    case NSUpArrowFunctionKey: moveSelection(-_columns, shift); return;
    case NSDownArrowFunctionKey: moveSelection(_columns, shift); return;
    case NSLeftArrowFunctionKey:
        if (_lastHoverIndex != -1)
            deltaHoverPhoto(-1);
        else
            moveSelection(-1, shift);
        return;
    case NSRightArrowFunctionKey:
        if (_lastHoverIndex != -1)
            deltaHoverPhoto(1);
        else
            moveSelection(1, shift);
        return;
    default: break;
    }
    // The container grid's space needs no plain key.
    if (!kEventCells && k == ' ') {
        if (showsMainLibrary() && cellAtIndex(_lastHoverIndex)) makePhotoEventKey(id(this));
        return;
    }
    if (plain) plainKeyDown(k, event);
}

template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::plainKeyDown(unichar k, NSEvent *event) {
    const Cell *hovered = cellAtIndex(_lastHoverIndex);
    const bool own = showsMainLibrary();
    switch (k) {
    case 'g': scrollSelectionIntoView(); return true;
    case NSTabCharacter: focusSourceList(); return true;
    case NSCarriageReturnCharacter:
    case NSEnterCharacter:
        if (kEventCells ? hasSelection() : true) hoverCellToDetail(kEventCells ? nullptr : event);
        return true;
    case ' ':
        if (own && hovered) makePhotoEventKey(id(this));
        return true;
    case 'f':
        if (own && hovered) toggleFlaggedForPhoto(id(this));
        return true;
    case 's':
        if (kEventCells && own && hovered && hovered->currentIndex != 0) splitEventAction(id(this));
        return true;
    case 't':
        if (kEventCells)
            if (Cell *first = dayForSelectionAtIndex(0))
                if (KRPhotoInfo *photo = first->photos ? first->photos->photoAtIndex(first->keyIndex) : nullptr)
                    animateWindowForPhoto(photo);
        return true;
    case NSHomeFunctionKey: scrollPoint(NSMakePoint(0, 0)); return true;
    case NSEndFunctionKey: scrollPoint(NSMakePoint(0, frame().size.height)); return true;
    case NSPageUpFunctionKey:
    case NSPageDownFunctionKey:
        _activeScrolling = true;
        if (NSScrollView *scroll = enclosingScrollView()) scroll->keyDown(event);
        return true;
    default: return false;
    }
}

// Tab leaves the grid for the main window's source list.
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::focusSourceList() {
    ArchiveControllerHost *host = ArchiveControllerGetHost();
    NSView *list = host ? host->albumView() : nullptr;
    if (list && list->window()) list->window()->makeFirstResponder(list);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::keyUp(NSEvent *) {
    _activeScrolling = false;
}

// A pinch changes the tile by a point at least per event; what is no
// number changes nothing.
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::magnifyWithEvent(NSEvent *event) {
    if (!event) return;
    double delta = event->magnification() * 250 / 10;
    if (!std::isfinite(delta)) return;
    if (std::fabs(delta) < 1) delta = delta < 0 ? -1 : 1;
    const double lo = this->MIN_PHOTO_DIMENSION, hi = this->MAX_PHOTO_DIMENSION;
    const double s = std::clamp(double(_photoDimension) + delta, lo, hi);
    viewWillStartLiveResize();
    setSizeIncrement(float(hi > lo ? (s - lo) / (hi - lo) * 100 : 0));
    if (ArchiveControllerHost *host = ArchiveControllerGetHost()) host->updateSliderForCurrentDisplay();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::swipeWithEvent(NSEvent *event) {
    if (!event) return;
    const CGFloat dx = event->deltaX(), dy = event->deltaY();
    if (dx == 1.0)
        moveSelection(-1, false);
    else if (dy == 1.0)
        moveSelection(-_columns, false);
    else if (dx == -1.0)
        moveSelection(1, false);
    else if (dy == -1.0)
        moveSelection(_columns, false);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::endGestureWithEvent(NSEvent *) {
    viewDidEndLiveResize();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::writeCurrentPhoto(uint32_t photoKey, uint32_t rollKey) {
    Ref<KRLibraryStore> db = _db.strong();
    if (!db) return;
    ++_ignoreRollChangeMessages;
    db->beginWriteTransaction();
    KRRoll *event = db->rollForKey(rollKey);
    KRPhotoInfo *photo = db->photoForKey(photoKey);
    if (event && photo && photo->eventKey() == rollKey) event->setCurrentPhoto(photo);
    db->endTransaction();
    --_ignoreRollChangeMessages;
}

template class GridComponent<DayRange, EventGridNumbers>;
template class GridComponent<CellData, ContainerGridNumbers>;

