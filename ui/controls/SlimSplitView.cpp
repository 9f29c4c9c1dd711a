#include "ui/controls/SlimSplitView.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

KR_DEFINE_CLASS(SlimSplitView, NSSplitView)

namespace {
constexpr NSEventMask kTrackingMask = NSLeftMouseUpMask | NSLeftMouseDraggedMask;  // 68
// A coordinate that skips a step's resize.
constexpr CGFloat kNoResize = -10000000;
}  // namespace

void SlimSplitView::drawDividerInRect(NSRect rect) {
    NSColor::colorWithCalibratedWhite(64 / 255.0, 1)->setFill();
    NSRectFill(rect);
}

CGFloat SlimSplitView::dividerPosition() const {
    if (subviewList().empty()) return 0;
    NSRect f = subviewList()[0]->frame();
    if (isVertical()) return f.origin.x + f.size.width;
    return isFlipped() ? f.origin.y + f.size.height : f.origin.y;
}

CGFloat SlimSplitView::firstSubviewLength() const {
    if (subviewList().empty()) return 0;
    return lengthOf(subviewList()[0].get());
}

void SlimSplitView::setFirstSubviewLength(CGFloat length) {
    if (subviewList().size() < 2 || std::isnan(length)) return;
    Ref<NSView> first = subviewList()[0], second = subviewList()[1];
    adjustSubviews();
    CGFloat total = isVertical() ? frame().size.width : frame().size.height;
    length = std::min(length, total);
    CGFloat rest = std::max<CGFloat>(0, total - length - dividerThicknessForLength(length));
    if (std::floor(length - lengthOf(first.get())) == 0) return;
    NSSize a = first->frame().size, b = second->frame().size;
    first->setFrameSize(isVertical() ? NSMakeSize(std::max<CGFloat>(0, length), a.height)
                                     : NSMakeSize(a.width, std::max<CGFloat>(0, length)));
    second->setFrameSize(isVertical() ? NSMakeSize(rest, b.height) : NSMakeSize(b.width, rest));
    adjustSubviews();
}

void SlimSplitView::setDelegate(NSObject *delegate) {
    NSSplitView::setDelegate(delegate);
    auto answers = [&](const char *selector) { return delegate && delegate->respondsToSelector(SEL(selector)); };
    mDelegateRespondsToSplitViewDoubleClicked = answers("splitViewDoubleClicked:");
    mDelegateRespondsToSplitViewWillTrackOrResize = answers("splitViewWillTrackOrResize:");
    mDelegateRespondsToSplitViewDidTrackOrResize = answers("splitViewDidTrackOrResize:");
}

void SlimSplitView::mouseDown(NSEvent *event) {
    mXDelta = 0;
    _mouseDown(event);
}

void SlimSplitView::trackAsIfOnDivider(NSEvent *event) {
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    mXDelta = dividerPosition() - (isVertical() ? p.x : p.y);
    _mouseDown(event);
}

bool SlimSplitView::tell(bool answers, const char *selector) {
    Ref<NSObject> d(delegate());
    if (!answers || !d) return false;
    id answer = d->performSelector(SEL(selector), id(this));
    auto number = kr_cast<NSNumber>(answer);
    return number && number->boolValue();
}

Ref<NSEvent> SlimSplitView::peekTrackingEvent() const {
    return NSApp->nextEventMatchingMask(kTrackingMask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, false);
}

void SlimSplitView::_mouseDown(NSEvent *event) {
    Ref<SlimSplitView> keep(this);
    if (!mDelegateRespondsToSplitViewDoubleClicked) {
        _track(event);
        return;
    }
    tell(mDelegateRespondsToSplitViewWillTrackOrResize, "splitViewWillTrackOrResize:");
    NSInteger clicks = event->clickCount();
    if (clicks == 1 || clicks == 2) {
        Ref<NSEvent> next = peekTrackingEvent();
        bool up = next && next->type() == NSLeftMouseUp;
        bool claimable = clicks == 2 && doubleClickLiesOnDivider(convertPoint(event->locationInWindow(), nullptr));
        if (up && (clicks == 1 || (claimable && tell(true, "splitViewDoubleClicked:"))))
            NSApp->nextEventMatchingMask(NSLeftMouseUpMask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
        else if (next)
            _track(event);
    } else {
        _track(event);
    }
    tell(mDelegateRespondsToSplitViewDidTrackOrResize, "splitViewDidTrackOrResize:");
}

CGFloat SlimSplitView::along(NSEvent *event) const {
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    return isVertical() ? p.x + mXDelta : p.y + mXDelta;
}

NSInteger SlimSplitView::dividerUnder(CGFloat at, NSPoint p) const {
    const auto &views = subviewList();
    NSRect b = bounds();
    CGFloat t = dividerThickness();
    NSPoint q = isVertical() ? NSMakePoint(at, p.y) : NSMakePoint(p.x, at);
    for (size_t i = 0; i + 1 < views.size(); ++i) {
        CGFloat end = lengthOf(views[i].get()) + startOf(views[i].get());
        NSRect r = isVertical() ? NSMakeRect(end, b.origin.y, t, b.size.height) : NSMakeRect(b.origin.x, end, b.size.width, t);
        if (NSPointInRect(q, r)) return static_cast<NSInteger>(i);
    }
    return -1;
}

void SlimSplitView::_track(NSEvent *event) {
    Ref<SlimSplitView> keep(this);
    NSInteger index = dividerUnder(along(event), convertPoint(event->locationInWindow(), nullptr));
    if (index < 0) {
        if (!event || event->type() != NSLeftMouseUp)
            NSApp->nextEventMatchingMask(NSLeftMouseUpMask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
        return;
    }
    Ref<NSView> a = subviewList()[static_cast<size_t>(index)], b = subviewList()[static_cast<size_t>(index) + 1];
    auto stillSplit = [&] {
        const auto &views = subviewList();
        size_t i = static_cast<size_t>(index);
        return i + 1 < views.size() && views[i] == a && views[i + 1] == b;
    };
    DragLimits limits = limitsForDivider(index);
    if (!stillSplit()) return;
    CGFloat startPosition = startOf(a.get()) + lengthOf(a.get());
    CGFloat c = place(startPosition, limits);
    CGFloat offset = c - along(event);
    NSRect redraw = NSZeroRect;
    _startLiveResizeAsTopLevel();
    Ref<NSEvent> current(event);
    for (;;) {
        bool aShut = limits.collapseA && c == limits.min0, bShut = limits.collapseB && c == limits.max0;
        if (auto *d = dynamic_cast<NSSplitViewDelegate *>(delegate()); d && !aShut && !bShut)
            if (auto proposed = d->splitViewConstrainSplitPosition(this, c, index))
                c = std::min(limits.max, std::max(limits.min, *proposed));
        if (!stillSplit()) break;  // the delegate took a subview away
        if (c != kNoResize) {
            redraw = _resizeViewsForOffset(index, c);
            setNeedsDisplayInRect(redraw);
            setCollapsed(a.get(), limits.collapseA && c == limits.min0);
            setCollapsed(b.get(), limits.collapseB && c == limits.max0);
        }
        if (current->type() == NSLeftMouseUp) break;
        current = KRNextTrackingEvent();
        if (!current) break;
        c = place(offset + along(current.get()), limits);
    }
    _endLiveResizeAsTopLevel();
    if (c != startPosition) {
        setNeedsDisplayInRect(redraw);
        if (window()) window()->invalidateCursorRectsForView(this);
    }
}
