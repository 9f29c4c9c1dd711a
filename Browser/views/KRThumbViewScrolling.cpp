// KRThumbView: scrolling a thumb into view, the scroller's animated steps,
// the smooth-scroll animation and resizing with an anchor thumb.
#include "Browser/views/KRThumbView.h"

#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSScroller.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSRunLoop.h"
#include "ui/controls/Scrollers.h"

#include <cmath>

namespace {
double now() { return KRClock::current().now(); }

// The eased position of an animation at time t of its duration; done when
// it reached the destination.
float easedPosition(float start, float dest, double t, double duration, bool *done) {
    if (!(t < duration)) {
        *done = true;
        return dest;
    }
    double p = 0.5 - 0.5 * std::cos(M_PI * t / duration);
    float position = float(std::floor(start + p * (dest - start) + 0.5));
    *done = position == dest;
    return position;
}

struct ScreenUpdatesOff {
    explicit ScreenUpdatesOff(bool on) : mOn(on) {
        if (mOn) NSDisableScreenUpdates();
    }
    ~ScreenUpdatesOff() {
        if (mOn) NSEnableScreenUpdates();
    }
    bool mOn;
};
}  // namespace

bool KRThumbView::thumbScrollRectToVisible(NSRect rect) {
    setAlong(rect, along(rect) - 8);
    setAlongLength(rect, alongLength(rect) + 16);
    NSRect v = visibleRect();
    float position;
    if (along(v) > along(rect))
        position = along(rect);
    else if (along(v) + alongLength(v) > along(rect) + alongLength(rect))
        return false;
    else
        position = along(rect) + alongLength(rect) - alongLength(v);
    NSScrollView *scroll = enclosingScrollView();
    float limit = alongLength(frame()) - (scroll ? alongLength(scroll->frame()) : alongLength(v));
    if (position > limit) position = limit;
    if (!(position > 0)) position = 0;
    scrollPoint(mIsVertical ? NSMakePoint(0, position) : NSMakePoint(position, 0));
    mDoNotAnimateNextMove = false;
    return true;
}

void KRThumbView::scrollThumbToVisible(long index) {
    if (const Thumb *t = _thumbAtIndex(index)) thumbScrollRectToVisible(t->frame);
}

void KRThumbView::scrollSelectedThumbToVisible() { scrollThumbToVisible(mSelectionAnchor); }

void KRThumbView::scrollAnimator(const id &sender) {
    auto *scroller = kr_cast<NSScroller>(sender.get());
    NSScrollView *scroll = enclosingScrollView();
    if (!scroller || !scroll) return;
    NSScrollerPart part = scroller->hitPart();
    if (part == NSScrollerKnob || part == NSScrollerKnobSlot) {
        if (NSObject *target = originalScrollerTarget.get(); target && originalScrollerSelector)
            target->performSelector(originalScrollerSelector, sender);
        return;
    }
    NSRect v = visibleRect();
    bool line = part == NSScrollerDecrementLine || part == NSScrollerIncrementLine;
    float step = line ? scroll->horizontalLineScroll() : v.size.width - scroll->horizontalPageScroll();
    if (part == NSScrollerDecrementLine || part == NSScrollerDecrementPage) step = -step;
    float target = v.origin.x + step;
    float limit = frame().size.width - scroll->frame().size.width;
    if (target > limit) target = limit;
    if (!(target > 0)) target = 0;
    float distance = target - v.origin.x, start = v.origin.x;
    double duration = v.size.width / 2 < distance ? 0.2 : 0.1;
    double begin = now(), end = begin + duration;
    auto place = [&](float position) {
        scrollPoint(mIsVertical ? NSMakePoint(0, position) : NSMakePoint(position, 0));
        displayIfNeeded();
        scroller->displayIfNeeded();
    };
    for (double t = now(); t < end; t = now()) {
        double elapsed = duration - (end - t);
        place(float(std::floor(start + distance * elapsed / duration + 0.5)));
        NSRunLoop::currentRunLoop()->runMode("KRThumbViewScrollStep", std::min(end, now() + 1.0 / 60));
    }
    place(target);
}

void KRThumbView::animateToPosition(float destination, float start) {
    if (mATPAnimationTimer) {
        start = mATPAnimDest;
        _cleanUpATPAnimation();
    }
    mATPAnimStart = start, mATPAnimDest = destination;
    mATPAnimationStartTime = now();
    mATPAnimationDuration = KRThumbViewSlideDuration(std::fabs(destination - start));
    KRThumbView *self = this;
    mATPAnimationTimer = NSTimer::timerWithTimeInterval(1.0 / 60, true, [self](NSTimer *) {
        self->_serviceATPAnimation();
    });
    auto loop = NSRunLoop::currentRunLoop();
    loop->addTimer(mATPAnimationTimer.get(), NSDefaultRunLoopMode);
    loop->addTimer(mATPAnimationTimer.get(), NSModalPanelRunLoopMode);
    loop->addTimer(mATPAnimationTimer.get(), NSEventTrackingRunLoopMode);
}

void KRThumbView::_serviceATPAnimation() {
    if (!mATPAnimationTimer) return;
    double t = std::max(0.0, now() - mATPAnimationStartTime);
    bool done = false;
    float position = easedPosition(mATPAnimStart, mATPAnimDest, t, mATPAnimationDuration, &done);
    if (position != along(visibleRect())) {
        scrollPoint(mIsVertical ? NSMakePoint(0, position) : NSMakePoint(position, 0));
        displayIfNeeded();
    }
    if (done) _clearATPAnimationTimer();
}

void KRThumbView::_clearATPAnimationTimer() {
    if (mATPAnimationTimer) mATPAnimationTimer->invalidate();
    mATPAnimationTimer = nullptr;
}

void KRThumbView::_cleanUpATPAnimation() {
    // A finished slide clears the timer; the position is then the destination.
    while (mATPAnimationTimer) {
        mATPAnimationStartTime = now() - mATPAnimationDuration;
        _serviceATPAnimation();
    }
}

void KRThumbView::resizeWithOldSuperviewSize(NSSize oldSize) {
    _cleanUpATPAnimation();
    bool live = inLiveResize();
    ScreenUpdatesOff off(live);
    long from = 0, to = -1;
    _calculateSlidesVisibleFrom(&from, &to, mVariableWidth, false, false, NSZeroRect);
    const Thumb *anchor = nullptr;
    if (to > 0) {
        for (long i = to; i >= from && !anchor; --i)
            if (getSelection(i)) anchor = _thumbAtIndex(i);
    }
    if (!anchor) anchor = _thumbAtIndex(from);
    long anchorIndex = anchor ? long(anchor - _thumbAtIndex(0)) : -1;
    float offset = anchor ? along(anchor->frame) - along(visibleRect()) : 0;
    NSView::resizeWithOldSuperviewSize(oldSize);
    layoutThumbs(false);
    const Thumb *last = _thumbAtIndex(count() - 1);
    _sizeFrameWidthOrHeight(last ? along(last->frame) + alongLength(last->frame) : 0);
    anchor = _thumbAtIndex(anchorIndex);
    if (!anchor) return;
    if (live) {
        setNeedsDisplay(true);
        NSPoint p = visibleRect().origin;
        (mIsVertical ? p.y : p.x) = along(anchor->frame) - offset;
        scrollPoint(p);
    } else {
        _clearATPAnimationTimer();
        thumbScrollRectToVisible(anchor->frame);
    }
}

NSScroller *KRThumbView::useBlackScroller() {
    NSScrollView *scroll = enclosingScrollView();
    if (!scroll) return nullptr;
    NSScroller *old = isVertical() ? scroll->verticalScroller() : scroll->horizontalScroller();
    auto scroller = makeRef<FullScreenScroller>(old ? old->frame() : NSZeroRect);
    if (isVertical()) scroll->setVerticalScroller(scroller);
    else scroll->setHorizontalScroller(scroller);
    scroll->reflectScrolledClipView(scroll->contentView());
    return scroller.get();
}
