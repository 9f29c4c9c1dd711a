// The grid's vertical scroller, taken over from its scroll view so that a
// press on it makes the frames low-resolution and a knob drag shows the
// scroll overlay; the scroll position kept in the album; spring loading.
#include "Browser/events/GridComponent.h"

#include "Album/Album.h"
#include "Browser/grid/AlbumScrollPosition.h"
#include "ui/controls/Scrollers.h"

#include "platform/AppKit/KRMouseButtons.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSUserDefaults.h"

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::awakeFromNib() {
    takeAlbum(defaultAlbum());
    if constexpr (kEventCells)
        if (_album) rebuildCells();
    _useScrollOverlay = NSUserDefaults::standardUserDefaults()->boolForKey("EventScrollOverlay"_ns);
    hijackVerticalScroller();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::hijackVerticalScroller() {
    NSScrollView *scroll = enclosingScrollView();
    if (!scroll || _originalScrollerTarget.get()) return;
    NSScroller *old = scroll->verticalScroller();
    auto scroller = makeRef<SonvoScroller>(old ? old->frame() : NSZeroRect);
    scroll->setVerticalScroller(scroller);
    _originalScrollerTarget = scroller->target();
    _originalScrollerSelector = scroller->action();
    scroller->setTarget(this);
    scroller->setAction(SEL("scrollAction:"));
    scroller->setMouseAnnounceTarget(this);
    scroller->setMouseAnnounceAction(SEL("scrollAnnounce:"));
    NSUserDefaults::standardUserDefaults()->setBool(false, "ZentaScrollAnimationEnabled"_ns);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::scrollAnnounce(const id &sender) {
    auto *scroller = kr_cast<PVScroller>(sender.get());
    if (scroller && scroller->mouseDownStarting()) {
        _activeScrolling = true;
        return;
    }
    if (_activeScrolling) setNeedsDisplay(true);
    _activeScrolling = false;
    _inThumbScroll = false;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::scrollAction(const id &sender) {
    auto *scroller = kr_cast<NSScroller>(sender.get());
    if (!scroller) return;
    if (scroller->hitPart() == NSScrollerKnob && StillDown()) _inThumbScroll = true;
    Ref<NSObject> target = _originalScrollerTarget.strong();
    if (target && _originalScrollerSelector) target->performSelector(_originalScrollerSelector, sender);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::saveScrollPosition() {
    KRSaveAlbumScrollPosition(dynamic_cast<Album *>(_album.get()), float(visibleRect().origin.y));
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::currentAlbumWillSwitch(Album *) {
    auto *album = dynamic_cast<Album *>(_album.get());
    Ref<KRLibraryStore> db = _db.strong();
    if (!album || !db) return;
    db->beginWriteTransaction();
    album->setLastScrollFloat(float(visibleRect().origin.y));
    db->endTransaction();
}

// ---- Spring loading

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::bumpSpringTimer(NSPoint point) {
    constexpr NSTimeInterval kSpringDelay = 0.4;
    if (!_springTimer) {
        std::shared_ptr<GridComponent *> self = _mainThreadSelf;
        _springTimer = NSTimer::scheduledTimerWithTimeInterval(kSpringDelay, false, [self](NSTimer *timer) {
            if (*self) (*self)->doSpringTimer(timer);
        });
        _springLocation = NSZeroPoint;
    }
    if (!NSEqualPoints(point, _springLocation)) {
        _springTimer->setFireTime(KRClock::current().now() + kSpringDelay);  // the run loop's clock
        _springLocation = point;
    }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::clearSpringTimer() {
    if (Ref<NSTimer> timer = std::move(_springTimer)) timer->invalidate();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::doSpringTimer(NSTimer *) {
    _springTimer = nullptr;  // one-shot: it is spent
    NSWindow *window = this->window();
    if (!window) return;
    window->makeKeyAndOrderFront(nullptr);
    window->makeFirstResponder(this);
}

#define KR_GRID_SCROLLING_MEMBERS(C, N)                                                                   \
    template void GridComponent<C, N>::awakeFromNib();                                                    \
    template void GridComponent<C, N>::hijackVerticalScroller();                                          \
    template void GridComponent<C, N>::scrollAnnounce(const id &);                                        \
    template void GridComponent<C, N>::scrollAction(const id &);                                          \
    template void GridComponent<C, N>::saveScrollPosition();                                              \
    template void GridComponent<C, N>::currentAlbumWillSwitch(Album *);                                   \
    template void GridComponent<C, N>::bumpSpringTimer(NSPoint);                                          \
    template void GridComponent<C, N>::clearSpringTimer();                                                \
    template void GridComponent<C, N>::doSpringTimer(NSTimer *);

KR_GRID_SCROLLING_MEMBERS(DayRange, EventGridNumbers)
KR_GRID_SCROLLING_MEMBERS(CellData, ContainerGridNumbers)
