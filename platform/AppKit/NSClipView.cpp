#include "platform/AppKit/NSClipView.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

KR_DEFINE_CLASS(NSClipView, NSView)
KR_METHODS(NSClipView) { cls.addMethod("viewFrameChanged:", &NSClipView::viewFrameChanged); }

NSClipView::~NSClipView() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void NSClipView::stopObserving() {
    if (mDocumentView)
        NSNotificationCenter::defaultCenter()->removeObserver(this, NSViewFrameDidChangeNotification,
                                                              mDocumentView.get());
}

void NSClipView::setDocumentView(const Ref<NSView> &view) {
    if (view == mDocumentView) return;
    if (mDocumentView) mDocumentView->removeFromSuperview();  // clears mDocumentView
    mDocumentView = view;
    if (view) {
        addSubview(view);
        view->setPostsFrameChangedNotifications(true);
        NSNotificationCenter::defaultCenter()->addObserver(this, SEL("viewFrameChanged:"),
                                                           NSViewFrameDidChangeNotification, view.get());
        setBoundsOrigin(view->frame().origin);
    }
    scrollToPoint(bounds().origin);
}

void NSClipView::willRemoveSubview(NSView *subview) {
    if (subview != mDocumentView.get()) return;
    stopObserving();
    mDocumentView = nullptr;
}

bool NSClipView::isFlipped() const { return mDocumentView ? mDocumentView->isFlipped() : false; }

NSRect NSClipView::documentRect() const {
    if (!mDocumentView) return bounds();
    NSRect doc = mDocumentView->frame();
    doc.size.width = std::max(doc.size.width, bounds().size.width);
    doc.size.height = std::max(doc.size.height, bounds().size.height);
    return doc;
}

NSRect NSClipView::documentVisibleRect() const {
    if (!mDocumentView) return NSZeroRect;
    return mDocumentView->convertRect(bounds(), this);
}

NSPoint NSClipView::constrainScrollPoint(NSPoint proposed) const {
    NSRect doc = documentRect();
    NSSize size = bounds().size;
    NSPoint p;
    p.x = std::max(doc.origin.x, std::min(proposed.x, NSMaxX(doc) - size.width));
    p.y = std::max(doc.origin.y, std::min(proposed.y, NSMaxY(doc) - size.height));
    return p;
}

NSPoint NSClipView::adjustedScrollPoint(NSPoint proposed) {
    NSPoint p = constrainScrollPoint(proposed);
    if (!mDocumentView) return p;
    Ref<NSView> doc = mDocumentView;
    NSRect shown = doc->convertRect(NSMakeRect(p.x, p.y, bounds().size.width, bounds().size.height), this);
    NSPoint adjusted = convertRect(doc->adjustScroll(shown), doc.get()).origin;
    if (!std::isfinite(adjusted.x) || !std::isfinite(adjusted.y)) return p;
    return constrainScrollPoint(adjusted);
}

void NSClipView::scrollToPoint(NSPoint newOrigin) {
    NSPoint p = adjustedScrollPoint(newOrigin);
    if (!NSEqualPoints(p, bounds().origin)) {
        NSWindow *w = window();
        NSRect pending = w ? w->dirtyRect() : NSZeroRect;
        NSPoint before = convertPointToView(p, nullptr);
        setBoundsOrigin(p);
        NSPoint after = convertPointToView(p, nullptr);
        if (!copyVisibleContents(NSMakeSize(after.x - before.x, after.y - before.y), pending))
            setNeedsDisplay(true);
    }
    reflect();
}

// Moves what is already drawn by `shift` (window base coordinates) in the
// window's backing store and marks only the uncovered strips; NO when the
// move cannot be copied (the caller redraws everything).
bool NSClipView::copyVisibleContents(NSSize shift, NSRect pendingBefore) {
    NSWindow *w = window();
    if (!mCopiesOnScroll || !w || !w->isVisible() || isHiddenOrHasHiddenAncestor()) return false;
    NSRect area = convertRectToView(visibleRect(), nullptr);
    if (NSIsEmptyRect(area) || NSIntersectsRect(pendingBefore, area)) return false;
    CGContextRef backing = w->backingContext();
    auto *data = static_cast<uint8_t *>(backing ? CGBitmapContextGetData(backing) : nullptr);
    if (!data) return false;
    double scale = w->backingScaleFactor();
    auto whole = [&](double v, long *out) {
        double r = std::round(v * scale);
        if (!(std::fabs(r) < 1e9)) return false;  // NaN and absurd moves are redrawn, never cast
        *out = static_cast<long>(r);
        return std::fabs(r - v * scale) < 1e-3;
    };
    long x0, x1, y0, y1, dx, dy;
    if (!whole(NSMinX(area), &x0) || !whole(NSMaxX(area), &x1) || !whole(NSMinY(area), &y0) ||
        !whole(NSMaxY(area), &y1) || !whole(shift.width, &dx) || !whole(shift.height, &dy))
        return false;
    auto width = static_cast<long>(CGBitmapContextGetWidth(backing));
    auto height = static_cast<long>(CGBitmapContextGetHeight(backing));
    x0 = std::max(0L, x0), x1 = std::min(width, x1), y0 = std::max(0L, y0), y1 = std::min(height, y1);
    if (std::labs(dx) >= x1 - x0 || std::labs(dy) >= y1 - y0) return false;
    // Restore the marks of others that the bounds change merged in.
    w->setViewsNeedDisplay(false);
    if (!NSIsEmptyRect(pendingBefore)) w->invalidateRect(pendingBefore);
    clearInvalidRect();
    size_t row = CGBitmapContextGetBytesPerRow(backing);
    long cx0 = std::max(x0, x0 + dx), cx1 = std::min(x1, x1 + dx);  // destination columns
    long by0 = std::max(y0, y0 + dy), by1 = std::min(y1, y1 + dy);  // destination rows, base (y up)
    auto rowOf = [&](long baseY) { return height - 1 - baseY; };
    auto copyRow = [&](long y) {
        std::memmove(data + static_cast<size_t>(rowOf(y)) * row + static_cast<size_t>(cx0) * 4,
                     data + static_cast<size_t>(rowOf(y - dy)) * row + static_cast<size_t>(cx0 - dx) * 4,
                     static_cast<size_t>(cx1 - cx0) * 4);
    };
    if (dy > 0)
        for (long y = by1 - 1; y >= by0; --y) copyRow(y);
    else
        for (long y = by0; y < by1; ++y) copyRow(y);
    NSRect moved = NSMakeRect(static_cast<CGFloat>(cx0 / scale), static_cast<CGFloat>(by0 / scale),
                              static_cast<CGFloat>((cx1 - cx0) / scale), static_cast<CGFloat>((by1 - by0) / scale));
    KRWindowServer::shared()->windowFlushed(w, moved);
    // The strips the move uncovered.
    NSRect strips[2] = {NSZeroRect, NSZeroRect};
    if (dy > 0) strips[0] = NSMakeRect(NSMinX(area), NSMinY(area), area.size.width, NSMinY(moved) - NSMinY(area));
    if (dy < 0) strips[0] = NSMakeRect(NSMinX(area), NSMaxY(moved), area.size.width, NSMaxY(area) - NSMaxY(moved));
    if (dx > 0) strips[1] = NSMakeRect(NSMinX(area), NSMinY(area), NSMinX(moved) - NSMinX(area), area.size.height);
    if (dx < 0) strips[1] = NSMakeRect(NSMaxX(moved), NSMinY(area), NSMaxX(area) - NSMaxX(moved), area.size.height);
    for (NSRect strip : strips)
        if (!NSIsEmptyRect(strip)) setNeedsDisplayInRect(convertRect(strip, nullptr));
    // Drawn now: the window keeps one marked rect, which the scrollers' marks
    // would otherwise widen to the whole clip view.
    w->displayIfNeeded();
    return true;
}

bool NSClipView::autoscroll(NSEvent *event) {
    if (!event) return false;
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    NSRect b = bounds();
    NSPoint origin = b.origin;
    if (p.x < NSMinX(b)) origin.x -= NSMinX(b) - p.x;
    else if (p.x > NSMaxX(b)) origin.x += p.x - NSMaxX(b);
    if (p.y < NSMinY(b)) origin.y -= NSMinY(b) - p.y;
    else if (p.y > NSMaxY(b)) origin.y += p.y - NSMaxY(b);
    NSPoint before = b.origin;
    scrollToPoint(origin);
    return !NSEqualPoints(before, bounds().origin);
}

void NSClipView::reflect() {
    if (auto *scroll = kr_cast<NSScrollView>(superview())) scroll->reflectScrolledClipView(this);
}

void NSClipView::setFrame(NSRect frame) {
    NSView::setFrame(frame);
    scrollToPoint(bounds().origin);
}

// A scroll view that hides the scrollers its document does not need lays
// itself out again for the document's new size.
void NSClipView::viewFrameChanged(NSNotification *)
{
    if (auto *scroll = kr_cast<NSScrollView>(superview()); scroll && scroll->autohidesScrollers()) scroll->tile();
    scrollToPoint(bounds().origin);
}

Ref<NSColor> NSClipView::backgroundColor() const {
    return mBackgroundColor ? mBackgroundColor : NSColor::whiteColor();
}

void NSClipView::drawRect(NSRect dirtyRect) {
    if (!mDrawsBackground) return;
    if (mDocumentView && mDocumentView->isOpaque() && NSContainsRect(mDocumentView->frame(), dirtyRect)) return;
    backgroundColor()->setFill();
    NSRectFill(dirtyRect);
}
