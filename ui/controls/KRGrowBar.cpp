#include "ui/controls/KRGrowBar.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "ui/controls/Genie.h"

KR_DEFINE_CLASS(KRGrowBar, NSView)

KRGrowBar::KRGrowBar(NSRect frame) : NSView(frame) {
    setMin(0);
    setMax(10000);
    setFillColor(NSColor::colorWithCalibratedWhite(0, 0.1));
    setEdge(2);
    discardCursorRects();
    resetCursorRects();
}

KRGrowBar::~KRGrowBar() { setFillColor(nullptr); }

void KRGrowBar::setDelegate(NSObject *delegate) {
    _delegate = delegate;
    auto answers = [&](const char *selector) { return delegate && delegate->respondsToSelector(SEL(selector)); };
    _delegateHasWillResize = answers("growBarWillResizeWindow:");
    _delegateHasDidResize = answers("growBarDidResizeWindow:");
    _delegateHasBeginResize = answers("growBarBeginResizeWindow:");
    _delegateHasEndResize = answers("growBarEndResizeWindow:");
}

void KRGrowBar::setEdge(int edge) {
    _edge = edge;
    if (window()) window()->invalidateCursorRectsForView(this);
}

void KRGrowBar::setFrame(NSRect frame) {
    if (window()) window()->invalidateCursorRectsForView(this);
    NSView::setFrame(frame);
}

void KRGrowBar::resetCursorRects() {
    addCursorRect(bounds(), dragsWidth() ? NSCursor::resizeLeftRightCursor() : NSCursor::resizeUpDownCursor());
}

void KRGrowBar::drawRect(NSRect dirtyRect) {
    if (!_fillColor) return;
    _fillColor->setFill();
    NSRectFillUsingOperation(dirtyRect, NSCompositeSourceOver);
}

void KRGrowBar::tell(bool answers, const char *selector) {
    Ref<NSObject> delegate(_delegate.get());
    if (answers && delegate) delegate->performSelector(SEL(selector), id(this));
}

NSRect KRGrowBar::proposedFrame(NSRect start, CGFloat dx, CGFloat dy, CGFloat maxExtent) const {
    NSRect f = start;
    switch (_edge) {
    case 1: f.size.height += dy; break;
    case 2: f.origin.y += dy, f.size.height -= dy; break;
    case 3: f.origin.x += dx, f.size.width -= dx; break;
    case 4: f.size.width += dx; break;
    default: break;
    }
    CGFloat extent = dragsWidth() ? f.size.width : f.size.height;
    if (extent < _min || extent > maxExtent) {
        CGFloat limit = extent < _min ? _min : maxExtent;
        f = start;
        if (dragsWidth()) {
            if (_edge == 3) f.origin.x = start.origin.x - (limit - start.size.width);
            f.size.width = limit;
        } else {
            if (_edge != 1) f.origin.y = start.origin.y - (limit - start.size.height);
            f.size.height = limit;
        }
    }
    return KRFloorRect(f);
}

void KRGrowBar::mouseDown(NSEvent *event) {
    Ref<NSWindow> win(window());
    if (!win) return;
    Ref<KRGrowBar> keep(this);
    NSRect start = win->frame(), applied = start;
    NSPoint from = win->convertBaseToScreen(event->locationInWindow());
    win->startLiveResize();
    tell(_delegateHasBeginResize, "growBarBeginResizeWindow:");
    for (;;) {
        Ref<NSEvent> next = KRNextTrackingEvent();
        if (!next || next->type() == NSLeftMouseUp) break;
        if (next->type() != NSLeftMouseDragged) continue;
        NSPoint at = win->convertBaseToScreen(next->locationInWindow());
        _max = dragsWidth() ? win->maxSize().width : win->maxSize().height;
        NSRect proposed = proposedFrame(start, at.x - from.x, at.y - from.y, _max);
        if (NSEqualRects(proposed, applied)) continue;
        CGConnect::suspendDrawing();
        tell(_delegateHasWillResize, "growBarWillResizeWindow:");
        win->setFrame(proposed, true);
        tell(_delegateHasDidResize, "growBarDidResizeWindow:");
        CGConnect::resumeDrawing();
        applied = proposed;
    }
    win->invalidateCursorRectsForView(this);
    tell(_delegateHasEndResize, "growBarEndResizeWindow:");
    win->endLiveResize();
}
