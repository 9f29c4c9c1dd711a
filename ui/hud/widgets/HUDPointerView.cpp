#include "ui/hud/widgets/HUDPointerView.h"

#include "Utils/DrawingHelpers.h"

#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(HUDPointerView, HUDView)
KR_DEFINE_CLASS(HUDTableView, NSTableView)

namespace {

// The body's fill: red, green and blue 18/255.
constexpr CGFloat kBodyGrey = 18 / 255.0;
constexpr CGFloat kBodyAlpha = 0.95;
constexpr CGFloat kRadius = 6;

// The window's origin beside the target for the edge carrying the pointer.
NSPoint originFor(int edge, NSRect t, NSSize window) {
    const CGFloat o = HUDPointerView::kOverlap;
    switch (edge) {
    case HUDPointerView::kBottomEdge:
        return NSMakePoint(t.origin.x + t.size.width / 2 - window.width / 2, t.origin.y + t.size.height - o);
    case HUDPointerView::kRightEdge:
        return NSMakePoint(t.origin.x + o - window.width, t.origin.y + t.size.height / 2 - window.height / 2);
    default:
        return NSMakePoint(t.origin.x + t.size.width - o, t.origin.y + t.size.height / 2 - window.height / 2);
    }
}

// Moves the rect back inside the visible area along one axis.
CGFloat confine(CGFloat origin, CGFloat length, CGFloat visibleMin, CGFloat visibleMax) {
    if (origin + length > visibleMax) return visibleMax - length;
    return std::max(origin, visibleMin);
}

}  // namespace

NSRect HUDPointerView::contentRect() const {
    return NSMakeRect(kMargin, kMargin, frame().size.width, frame().size.height);
}

NSPoint HUDPointerView::inspectorCenter() const { return NSMakePoint(NSMaxX(bounds()), NSMaxY(bounds())); }

void HUDPointerView::viewWillBeInstalledInWindow(NSWindow *window) {
    if (!window) return;
    NSRect f = window->frame();
    f.size = NSMakeSize(frame().size.width + 2 * kMargin, frame().size.height + 2 * kMargin);
    window->setFrame(f, true);
    setFrameOrigin(NSMakePoint(kMargin, kMargin));
}

void HUDPointerView::pointAtFrame(NSRect target) {
    const NSSize view = frame().size;
    if (view.width > view.height)
        mPointerEdge = kBottomEdge;
    else
        mPointerEdge = target.origin.x > view.width ? kRightEdge : kLeftEdge;
    NSWindow *w = window();
    if (!w) return;
    const NSSize size = w->frame().size;
    NSRect r = KRFloorRect({originFor(mPointerEdge, target, size), size});
    if (Ref<NSScreen> screen = w->screen()) {
        const NSRect v = screen->visibleFrame();
        r.origin.x = confine(r.origin.x, r.size.width, NSMinX(v), NSMaxX(v));
        r.origin.y = confine(r.origin.y, r.size.height, NSMinY(v), NSMaxY(v));
    }
    w->setFrame(r, true, false);
    setNeedsDisplay(true);
}

void HUDPointerView::addBodyPath(CGContextRef c, CGFloat W, CGFloat H) const {
    const CGFloat p = pointerHalfWidth(), m = kMargin, in = kMargin + kRadius;
    CGContextMoveToPoint(c, in, m);
    CGContextAddArc(c, in, in, kRadius, 3 * M_PI / 2, M_PI, 1);
    if (mPointerEdge == kLeftEdge) {
        CGContextAddLineToPoint(c, m, H / 2 + m - p);
        CGContextAddLineToPoint(c, 0, H / 2 + m);
        CGContextAddLineToPoint(c, m, H / 2 + m + p);
    }
    CGContextAddArc(c, in, H - in, kRadius, M_PI, M_PI / 2, 1);
    CGContextAddArc(c, W - in, H - in, kRadius, M_PI / 2, 0, 1);
    if (mPointerEdge == kRightEdge) {
        CGContextAddLineToPoint(c, W - m, H / 2 + m + p);
        CGContextAddLineToPoint(c, W, H / 2 + m);
        CGContextAddLineToPoint(c, W - m, H / 2 + m - p);
    }
    CGContextAddArc(c, W - in, in, kRadius, 0, 3 * M_PI / 2, 1);
    if (mPointerEdge == kBottomEdge) {
        CGContextAddLineToPoint(c, W / 2 + m - p, m);
        CGContextAddLineToPoint(c, W / 2 + m, 0);
        CGContextAddLineToPoint(c, W / 2 + m + p, m);
    }
    CGContextClosePath(c);
}

void HUDPointerView::drawRect(NSRect) {
    const NSRect b = bounds();
    NSColor::clearColor()->set();
    NSRectFill(b);
    CGContextRef c = NSGraphicsContext::currentContext()->graphicsPort();
    CGContextSetFillRGBA(c, kBodyGrey, kBodyGrey, kBodyGrey, _useTransparency ? kBodyAlpha : 1.0);
    CGContextBeginPath(c);
    addBodyPath(c, b.size.width, b.size.height);
    CGContextFillPath(c);
    if (_divideSubviews) drawDividers(b, b.size.height);
}
