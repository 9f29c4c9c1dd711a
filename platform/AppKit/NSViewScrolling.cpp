// NSView's scrolling: the enclosing scroll and clip views, and scrolling a
// point or a rect of the view into the clip view that shows it.
#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSView.h"

#include <algorithm>
#include <cmath>

namespace {

NSClipView *enclosingClipView(const NSView *view) {
    for (NSView *v = view->superview(); v; v = v->superview())
        if (auto *clip = kr_cast<NSClipView>(v)) return clip;
    return nullptr;
}

// How far the visible span [vMin, vMax] must move to show [rMin, rMax]: not
// at all when it shows, else to its near side, or to its far side when that
// keeps the near side in view.
CGFloat shiftToShow(CGFloat vMin, CGFloat vMax, CGFloat rMin, CGFloat rMax) {
    if (rMin < vMin) return rMin - vMin;
    if (rMax > vMax) return std::min(rMax - vMax, rMin - vMin);
    return 0;
}

bool finite(NSRect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

}  // namespace

NSScrollView *NSView::enclosingScrollView() const {
    for (NSView *v = superview(); v; v = v->superview())
        if (auto *scroll = kr_cast<NSScrollView>(v)) return scroll;
    return nullptr;
}

void NSView::scrollPoint(NSPoint point) {
    NSClipView *clip = enclosingClipView(this);
    if (!clip) return;
    Ref<NSClipView> keep(clip);
    clip->scrollToPoint(clip->convertPoint(point, this));
}

bool NSView::scrollRectToVisible(NSRect rect) {
    NSClipView *clip = enclosingClipView(this);
    if (!clip || !finite(rect)) return false;
    Ref<NSClipView> keep(clip);
    NSRect r = clip->convertRect(rect, this);
    NSRect v = clip->bounds();
    NSPoint origin = v.origin;
    origin.x += shiftToShow(NSMinX(v), NSMaxX(v), NSMinX(r), NSMaxX(r));
    origin.y += shiftToShow(NSMinY(v), NSMaxY(v), NSMinY(r), NSMaxY(r));
    if (NSEqualPoints(origin, v.origin)) return false;
    clip->scrollToPoint(origin);
    return !NSEqualPoints(clip->bounds().origin, v.origin);
}
