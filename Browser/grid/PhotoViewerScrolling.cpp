// PhotoViewer: scrolling. The wheel and the scroller's arrows move by whole
// rows, its page areas by screens, always landing on a row break, with an
// eased animation; the knob is decoupled from the view; positions are
// floored and section headers stick to the top edge.
#include "Browser/grid/PhotoViewer.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/KRGeometry.h"
#include "Album/Album.h"
#include "ui/hud/widgets/StickyHeader.h"

#include <cmath>

namespace {
const float kDefaultPageSpeedFactor = 60;
const float kDefaultFrameRate = 60;
// Animate only when this share of the swept area's thumbnails is in memory.
const float kAnimateCacheShare = 0.97f;

bool finitePoint(NSPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }
NSPoint floorPoint(NSPoint p) { return NSMakePoint(std::floor(p.x), std::floor(p.y)); }
}  // namespace

// ---- Row breaks

float PhotoViewer::findRowBreakRelativeTo(NSPoint point, bool below) const {
    if (mRowBreaks.empty() || msCellCount == 0) return 0;
    if (below) {
        auto it = mRowBreaks.lower_bound(point.y);
        return it == mRowBreaks.end() ? mRowBreaks.rbegin()->first : it->first;
    }
    auto it = mRowBreaks.upper_bound(point.y);
    if (it == mRowBreaks.begin()) return it->first;
    return std::prev(it)->first;
}

float PhotoViewer::findRowBreak(int mode, bool below) {
    if (mRowBreaks.empty()) return 0;
    NSRect visible = visibleRect();
    NSPoint ref = isScrollAnimating() ? mScrollAnimateFinish : visible.origin;
    float h = visible.size.height;
    float y = ref.y;
    if (mode == 1) y += h;
    else if (mode == 2) y -= h;
    else if (mode == 3) y += 2 * h;
    y += below ? 1 : -1;
    return findRowBreakRelativeTo(NSMakePoint(ref.x, y), below);
}

// ---- The wheel

void PhotoViewer::scrollWheel(NSEvent *event) {
    CGFloat dy = event ? event->deltaY() : 0;
    if (!(dy < 0) && !(dy > 0)) return;  // sideways (or no number): nothing, not passed on
    float y = dy < 0 ? findRowBreak(1, true) - visibleRect().size.height : findRowBreak(0, false);
    mLastScrollWasWheel = true;
    scrollPoint(NSMakePoint(0, y));
}

// ---- The scroller

void PhotoViewer::setMyScroller(FullScreenScroller *scroller) { _myScroller = scroller; }

void PhotoViewer::hijackVerticalScroller() {
    if (mOriginalScrollerTarget.get() || _myScroller) return;
    NSScrollView *scroll = enclosingScrollView();
    if (!scroll) return;
    NSScroller *old = scroll->verticalScroller();
    auto scroller = makeRef<FullScreenScroller>(old ? old->frame() : NSZeroRect);
    setMyScroller(scroller.get());
    scroll->setVerticalScroller(scroller);
    scroller->setFSScrollerStyle(scrollerStyleForBackground());
    mOriginalScrollerTarget = scroller->target();
    mOriginalScrollerSelector = scroller->action();
    scroller->setTarget(this);
    scroller->setAction(SEL("decoupledScroll:"));
    scroller->setMouseAnnounceTarget(this);
    scroller->setMouseAnnounceAction(SEL("decoupledScrollAnnounce:"));
    NSUserDefaults::standardUserDefaults()->setBool(false, NSSTR("ZentaScrollAnimationEnabled"));
}

void PhotoViewer::decoupledScroll(const id &sender) {
    auto *scroller = kr_cast<NSScroller>(sender.get());
    if (!scroller) return;
    mLastScrollWasWheel = false;
    float h = visibleRect().size.height;
    switch (scroller->hitPart()) {
    case NSScrollerKnob:
        // The view does not move here: it moves once the thumbnails of the
        // place the knob points to are loaded.
        mInThumbScroll = true;
        return knobMoved(scroller->floatValue());
    case NSScrollerDecrementPage: mInLinePageScroll = true; return animateScrollAbsolute(findRowBreak(2, true));
    case NSScrollerIncrementPage: mInLinePageScroll = true; return animateScrollAbsolute(findRowBreak(3, false) - h);
    case NSScrollerDecrementLine: mInLinePageScroll = true; return animateScrollAbsolute(findRowBreak(0, false));
    case NSScrollerIncrementLine: mInLinePageScroll = true; return animateScrollAbsolute(findRowBreak(1, true) - h);
    default: {
        mInLinePageScroll = true;
        Ref<NSObject> target = mOriginalScrollerTarget.get();
        if (target && mOriginalScrollerSelector) target->performSelector(mOriginalScrollerSelector, sender);
    }
    }
}

void PhotoViewer::knobMoved(float value) {
    NSScrollView *scroll = enclosingScrollView();
    if (!scroll || !std::isfinite(value)) return;
    NSSize content = scroll->contentSize();
    NSRect rect = KRFloorRect(NSMakeRect(0, (bounds().size.height - content.height) * value, content.width,
                                         content.height));
    uint32_t key = mCurrentAlbum ? mCurrentAlbum->key() : 0;
    if (mUseScrollOverlay && mCurrentAlbum && key != kPlacesAlbumKey && key != kPlacesDetailAlbumKey) {
        mOverlayFromThumb = true;
        updateOverlay(true, rect);
    }
    queueRequestForImagesInRect(rect, false);
    mLatestNewVisible = rect;
}

void PhotoViewer::decoupledScrollAnnounce(const id &sender) {
    auto *scroller = kr_cast<PVScroller>(sender.get());
    if (scroller && scroller->mouseDownStarting()) return;
    if (mInThumbScroll) {
        // Background results asked for during the drag are thrown away.
        mBackgroundThumbDataArrayPunt += 2;
        setNeedsDisplay(true);
    }
    mInThumbScroll = false;
    mInLinePageScroll = false;
    updateHoverState();
}

// ---- The animation

double PhotoViewer::scrollAnimationDuration(float distance, float factor) {
    if (!(factor > 0) || !std::isfinite(factor)) factor = kDefaultPageSpeedFactor / 2;
    if (!(distance > 0) || !std::isfinite(distance)) return 0;
    return std::trunc(double(factor) * std::fabs(std::log(double(distance) / 2 + 1) + 1));
}

double PhotoViewer::scrollAnimationProgress(double t, double duration, double ramp, double distance,
                                            double rampDistance) {
    if (!(distance > 0) || !(ramp > 0) || !(duration > 2 * ramp - 1e-12) || t >= duration) return 1;
    if (t < ramp) return (1 - std::cos(M_PI * t / (2 * ramp))) * rampDistance / distance;
    if (duration - t < ramp)
        return std::cos(M_PI * (duration - t) / (2 * ramp)) * rampDistance / distance + (distance - rampDistance) / distance;
    double middle = duration - 2 * ramp;
    if (!(middle > 0)) return (distance - rampDistance) / distance;
    return (t - ramp) / middle * (distance - 2 * rampDistance) / distance + rampDistance / distance;
}

void PhotoViewer::animateScrollAbsolute(float y) {
    if (!std::isfinite(y)) return;
    NSRect visible = visibleRect();
    NSPoint start = visible.origin;
    float x = start.x;
    if (isScrollAnimating()) {
        start = mScrollAnimateStart;
        x = mScrollAnimateFinish.x;
    }
    float most = bounds().size.height - visible.size.height;
    if (y < 0) y = 0;
    if (y > most) y = most;
    startScrollAnimateFrom(start, NSMakePoint(x, y));
}

void PhotoViewer::animateScrollDelta(float delta) {
    if (!std::isfinite(delta)) return;
    NSPoint base = isScrollAnimating() ? mScrollAnimateFinish : visibleRect().origin;
    animateScrollAbsolute(base.y + delta);
}

void PhotoViewer::startScrollAnimateFrom(NSPoint start, NSPoint finish) {
    if (!finitePoint(start) || !finitePoint(finish)) return;
    mScrollAnimateFinalFinish = NSZeroPoint;
    bool running = isScrollAnimating();
    if (running) {
        bool headingOn = (mScrollAnimatePreviousFinish.y > mScrollAnimateLastDraw.y &&
                          mScrollAnimateFinish.y > mScrollAnimateStart.y) ||
                         (mScrollAnimatePreviousFinish.y < mScrollAnimateLastDraw.y &&
                          mScrollAnimateFinish.y < mScrollAnimateStart.y);
        if (!NSEqualPoints(mScrollAnimateFinish, mScrollAnimatePreviousFinish) && headingOn) {
            mScrollAnimateFinalFinish = finish;
            return;
        }
        mScrollAnimatePreviousFinish = mScrollAnimateFinish;
    } else {
        mScrollAnimatePreviousFinish = finish;
        mScrollAnimateLastDraw = start;
    }
    mScrollAnimateStart = start;
    mScrollAnimateFinish = finish;
    NSRect frame = this->frame();
    float low = std::min(start.y, finish.y), high = std::max(start.y, finish.y);
    NSRect swept = NSMakeRect(frame.origin.x, low, frame.size.width, high - low + visibleRect().size.height);
    if (!mUseScrollAnimation || !(cacheCheckForRect(swept) >= kAnimateCacheShare)) {
        if (mScrollAnimateTimer) mScrollAnimateTimer->invalidate();
        mScrollAnimateTimer = nullptr;
        scrollPoint(finish);
        return;
    }
    float d = std::fabs(finish.y - start.y);
    if (d == 0) return;
    if (running) {
        mForceHUD = true;
        if (mScrollDistance > 0) mScrollAnimateDuration = mScrollAnimateDuration * d / mScrollDistance;
        mScrollDistance = d;
        return;
    }
    float page = NSUserDefaults::standardUserDefaults()->floatForKey(NSSTR("PageSpeedAnimationFactor"));
    mPageSpeedFactor = page > 0 && std::isfinite(page) ? page : kDefaultPageSpeedFactor;
    mLineSpeedFactor = mPageSpeedFactor / 2;
    float factor = 0.5f * visibleRect().size.height == 0 ? mPageSpeedFactor : mLineSpeedFactor;
    mScrollAnimateDuration = scrollAnimationDuration(d, factor) / 1000;
    mRampDuration = mScrollAnimateDuration / 3;
    mScrollDistance = d;
    mRampDistance = float(mRampDuration * d / mScrollAnimateDuration);
    mScrollAnimateStartTime = KRClock::current().now();
    float rate = mAnimationFrameRate > 0 && std::isfinite(mAnimationFrameRate) ? mAnimationFrameRate : kDefaultFrameRate;
    Ref<NSTimer> timer = NSTimer::timerWithTimeInterval(1.0 / rate, id(this), SEL("scrollAnimateHandler:"), nullptr, true);
    Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
    loop->addTimer(timer.get(), NSDefaultRunLoopMode);
    loop->addTimer(timer.get(), NSModalPanelRunLoopMode);
    loop->addTimer(timer.get(), NSEventTrackingRunLoopMode);
    mScrollAnimateTimer = timer.get();
}

void PhotoViewer::scrollAnimateHandler(NSTimer *) {
    if (!isScrollAnimating()) return;
    Ref<PhotoViewer> keep(this);
    double t = KRClock::current().now() - mScrollAnimateStartTime;
    if (t < 0) t = 0;
    bool done = false;
    if (t >= mScrollAnimateDuration) t = mScrollAnimateDuration, done = true;
    double p = scrollAnimationProgress(t, mScrollAnimateDuration, mRampDuration, mScrollDistance, mRampDistance);
    NSPoint position = mScrollAnimateFinish;
    if (p >= 1) done = true;
    else
        position = NSMakePoint(mScrollAnimateStart.x + (mScrollAnimateFinish.x - mScrollAnimateStart.x) * p,
                               mScrollAnimateStart.y + (mScrollAnimateFinish.y - mScrollAnimateStart.y) * p);
    position = floorPoint(position);
    mScrollAnimateLastDraw = position;
    scrollPoint(position);
    if (done) endScrollAnimate();
}

void PhotoViewer::endScrollAnimate() {
    if (mScrollAnimateTimer) mScrollAnimateTimer->invalidate();
    mScrollAnimateTimer = nullptr;
    mForceHUD = false;
    if (!NSEqualPoints(mScrollAnimateFinalFinish, NSZeroPoint)) scrollPoint(mScrollAnimateFinalFinish);
    mScrollAnimateFinalFinish = NSZeroPoint;
}

void PhotoViewer::finishScrollAnimate() {
    if (!isScrollAnimating()) return;
    Ref<PhotoViewer> keep(this);
    mScrollAnimateLastDraw = floorPoint(mScrollAnimateFinish);
    scrollPoint(mScrollAnimateLastDraw);
    endScrollAnimate();
}

// ---- Scrolling a point, headers

void PhotoViewer::scrollPoint(NSPoint point) {
    if (!finitePoint(point)) return;
    point.y = std::floor(point.y);
    NSWindow *w = window();
    if (w && w->isFlushWindowDisabled()) {
        _haveDeferredScrollPoint = true;
        _deferredScrollPoint = point;
        return;
    }
    NSView::scrollPoint(point);
    stickHeader(visibleRect().origin);
    if (!mInThumbScroll && !mInLinePageScroll) updateHoverState();
}

NSRect PhotoViewer::adjustScroll(NSRect proposedVisibleRect) {
    if (!std::isfinite(proposedVisibleRect.origin.y)) return proposedVisibleRect;
    proposedVisibleRect.origin.y = std::floor(proposedVisibleRect.origin.y);
    stickHeader(proposedVisibleRect.origin);
    return proposedVisibleRect;
}

void PhotoViewer::stickHeader(NSPoint point) {
    if (!_stickyHeaders || !std::isfinite(point.y)) return;
    float top = std::floor(point.y);
    Ref<NSArray> headers = _stickyHeaders->allHeaders();
    if (!headers) return;
    for (const id &object : *headers) {
        auto *header = kr_cast<StickyHeader>(object.get());
        if (!header) continue;
        NSRect frame = header->frame();
        float y;
        if (top >= header->minY() && top <= header->maxY()) y = top;
        else if (top >= header->maxY() && top - header->maxY() <= frame.size.height) y = header->maxY();
        else y = header->minY();
        if (frame.origin.y != y) header->setFrameOrigin(NSMakePoint(frame.origin.x, y));
    }
}

bool PhotoViewer::isScrolled(NSRect rect) {
    if (std::fabs(rect.origin.y - mLastScrollPosition) > 0 && !mForceHighResDraw) {
        mgViewState |= kPVScrolling;
        msAlpha = 1.0f;
        return true;
    }
    mgViewState &= ~uint32_t(kPVScrolling);
    return false;
}

// ---- Drop feedback

void PhotoViewer::resetOffset() {
    NSRect area = mInsertionRect;
    area.origin.x -= mThumbWidth;
    area.size.width += 2 * mThumbWidth;
    mInsertionRect = NSZeroRect;
    if (mCurrentDragIndex < msCellCount && mInsertionOnStack) PhotoViewerUnionItemFrame(&msPhotos[mCurrentDragIndex], &area);
    if (mTemporaryRollSelection) {
        for (uint32_t index : mTemporaryRollSelection->values()) {
            if (index == kNoCell || index >= msCellCount) continue;
            ViewStruct &cell = msPhotos[index];
            cell.state &= uint16_t(~(kViewStateDropTarget | kViewStateSelected));
            if (index == mCurrentDragIndex) mCurrentDragIndex = kNoCell;
            if (mCurrentSelection) mCurrentSelection->remove(index);
            PhotoViewerUnionItemFrame(&cell, &area);
        }
        mTemporaryRollSelection->removeAll();
    }
    setNeedsDisplayInRect(area);
}

// ---- The backfill

namespace {
// The size's thumbnails are drawn from the photos' thumbnail files.
bool drawsFromThumbnailFiles(float size) {
    int drawType = 0;
    KRThumbnailTypesForThumbSize(size, false, false, &drawType, nullptr, nullptr, nullptr, nullptr);
    return drawType == 4;
}
const uint32_t kBackfillGroup = 6;
}  // namespace

void PhotoViewer::scrollingStopped(NSTimer *) {
    Ref<PhotoViewer> keep(this);
    for (Ref<NSTimer> *timer : {&mHiResScrollTimer, &mHiResEventScrollTimer}) {
        if (*timer) (*timer)->invalidate();
        *timer = nullptr;
    }
    if (!(mgViewState & kPVLiveResize)) mgViewState &= ~uint32_t(kPVScrolling);
    if (mgViewState & kPVLiveResize) {
        mgViewState &= ~uint32_t(kPVScrolling | kPVLiveResize);
        resetAttributes();
        uint32_t anchor = mCenterZoomIndex;
        mCenterZoomIndex = mCenterZoomLowIndex = kNoCell;
        rebuildView();
        if (ViewStruct *cell = cellAtIndex(anchor)) {
            float y = float(NSMinY(cell->imageRect) + 0.5 * cell->imageRect.size.height - 0.5 * visibleRect().size.height);
            mForceHighResDraw = true;
            setNeedsDisplay(true);
            scrollPoint(NSMakePoint(0, y));
        }
    }
    mgViewState &= ~uint32_t(kPVFrameChanged);
    if (mgViewState & kPVMotionMask) return;
    if (!mDrewLowRes || mThumbWidth > 360) {
        mDrewLowRes = false;
        return;
    }
    if (mLastScrollWasWheel && drawsFromThumbnailFiles(mThumbWidth)) {
        mDrewLowRes = false;
        uint32_t first = kNoCell, last = kNoCell;
        PhotoViewerCellRangeInRect(&mRowBreaks, visibleRect(), &first, &last, this, true);
        if (first == kNoCell || last == kNoCell) return;
        PVRectList rects;
        for (uint32_t i = first; i <= last; ++i) {
            if (i < msCellCount && i < msPhotos.size()) rects.push_back(NSInsetRect(msPhotos[i].frameRect, -2, -2));
            if ((i - first + 1) % kBackfillGroup != 0 && i != last) continue;
            NSDisableScreenUpdates();
            for (const NSRect &r : rects) displayRect(r);
            NSEnableScreenUpdates();
            rects.clear();
            if (NSApplication::sharedApplication()->nextEventMatchingMask(NSScrollWheelMask, 0.0, NSDefaultRunLoopMode,
                                                                          false))
                return;
        }
        return;
    }
    mForceHighResDraw = true;
    setNeedsDisplay(true);
    mDrewLowRes = false;
}
