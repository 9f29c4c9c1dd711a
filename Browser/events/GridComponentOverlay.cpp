// The grid component's scroll overlay: while the scroller's knob is dragged
// over an album not in manual order, a large label over the grid names
// where the visible centre is (the event's first letter when sorted by
// title, else its date); it closes once the button and the scrolling keys
// are up.
#include "Browser/events/GridComponent.h"

#include "Browser/events/KRContainerGridView.h"
#include "model/KRRoll.h"
#include "ui/hud/windows/OverlayWindow.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"

#include <algorithm>

namespace {

constexpr CGFloat kOverlayMinWidth = 292, kOverlayHeight = 132, kOverlayTextMargin = 18;
constexpr CGFloat kOverlayMaxShare = 0.65;
constexpr NSTimeInterval kCloserInterval = 0.1;
constexpr unsigned short kScrollKeys[] = {KRKeyCodePageUp, KRKeyCodePageDown, KRKeyCodeUpArrow, KRKeyCodeDownArrow};

bool scrollingHeld() {
    if (NSEvent::pressedMouseButtons() & 1) return true;
    return std::any_of(std::begin(kScrollKeys), std::end(kScrollKeys), [](unsigned short k) { return KRKeyIsDown(k); });
}

}  // namespace

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::updateOverlayForVisibleRect(NSRect visible) {
    const int32_t order = eventOrderCode();
    const bool show = _useScrollOverlay && _inThumbScroll && supportsScrollOverlay() && order != 4 && order != 7;
    updateOverlay(show, visible);
}

template <class Cell, class Numbers>
Ref<NSString> GridComponent<Cell, Numbers>::scrollOverlayLabelForCell(const Cell *cell) const {
    KRRoll *event = cell && _db ? _db->rollForKey(cell->key) : nullptr;
    if (!event) return NSString::string();
    const int32_t order = eventOrderCode();
    if (order == 3 || order == 6) {
        Ref<NSString> name = event->displayName(true, false);
        return name && name->length() > 0 ? name->substringToIndex(name->rangeOfComposedCharacterSequenceAtIndex(0).length)
                                          : NSString::string();
    }
    const PhotoDate earliest = event->earliestDate();
    return KRDateRangeString(earliest, earliest, true, false);
}

template <class Cell, class Numbers>
float GridComponent<Cell, Numbers>::maxOverlayRollNamedWidth() const {
    CGFloat widest = 0;
    for (const Cell &cell : mCells)
        if (KRRoll *event = _db ? _db->rollForKey(cell.key) : nullptr)
            widest = std::max(widest, OverlayView::largeStringWidth(event->displayName(true, false)));
    return float(widest);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::updateOverlay(bool visible, NSRect) {
    const NSRect v = visibleRect();
    if (!visible) {
        if (!_overlay) return;
        std::shared_ptr<GridComponent *> self = _mainThreadSelf;
        KRPerformOnMainThread([self] { if (*self) (*self)->overlayCloser(); }, false);
        return;
    }
    if (!_overlay) {
        const CGFloat m = maxOverlayRollNamedWidth() + 2 * kOverlayTextMargin;
        const CGFloat width = m <= kOverlayMinWidth ? kOverlayMinWidth : std::min(kOverlayMaxShare * v.size.width, m);
        const NSRect rect = NSInsetRect(v, (v.size.width - width) / 2, (v.size.height - kOverlayHeight) / 2);
        killOverlayCloseTimer();
        _overlay = OverlayWindow::showForRect(rect, this);
        if (_overlay) _overlay->setStarMode(false);
        std::shared_ptr<GridComponent *> self = _mainThreadSelf;
        _overlayCloseTimer = NSTimer::scheduledTimerWithTimeInterval(kCloserInterval, true, [self](NSTimer *) {
            if (*self) (*self)->overlayCloser();
        });
    }
    if (!_overlay) return;
    const int32_t index = indexForPoint(NSMakePoint(NSMidX(v), NSMidY(v)));
    const Cell *cell = cellAtIndex(index);
    _overlay->setLabel(cell ? NSArray::arrayWithObject(id(scrollOverlayLabelForCell(cell))) : NSArray::array());
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::overlayCloser() {
    if (!_overlay || scrollingHeld()) return;
    killOverlayCloseTimer();
    Ref<OverlayWindow> overlay = std::move(_overlay);
    overlay->close();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::killOverlayCloseTimer() {
    if (Ref<NSTimer> timer = std::move(_overlayCloseTimer)) timer->invalidate();
}

#define KR_GRID_OVERLAY_MEMBERS(C, N)                                                                       \
    template void GridComponent<C, N>::updateOverlayForVisibleRect(NSRect);                                 \
    template Ref<NSString> GridComponent<C, N>::scrollOverlayLabelForCell(const C *) const;                 \
    template float GridComponent<C, N>::maxOverlayRollNamedWidth() const;                                   \
    template void GridComponent<C, N>::updateOverlay(bool, NSRect);                                         \
    template void GridComponent<C, N>::overlayCloser();                                                     \
    template void GridComponent<C, N>::killOverlayCloseTimer();

KR_GRID_OVERLAY_MEMBERS(DayRange, EventGridNumbers)
KR_GRID_OVERLAY_MEMBERS(CellData, ContainerGridNumbers)
