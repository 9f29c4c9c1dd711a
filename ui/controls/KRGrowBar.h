// A thin view along one edge of a window's content: dragging it moves that
// edge of the window (1 top, 2 bottom, 3 left, 4 right; other values move
// nothing), so the window grows or shrinks between a minimum and the
// window's maximum size. It fills itself with a translucent colour, shows the
// matching resize cursor and tells its delegate when a drag begins, before
// and after each change of the window frame, and when it ends.
//
// Delegate (informal, not retained; asked once when set):
// growBarBeginResizeWindow:, growBarWillResizeWindow:,
// growBarDidResizeWindow:, growBarEndResizeWindow:, each with the bar.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Graphics/NSColor.h"

class KRGrowBar : public NSView {
    KR_DECLARE_CLASS(KRGrowBar, NSView)
public:
    KRGrowBar() : KRGrowBar(NSZeroRect) {}
    explicit KRGrowBar(NSRect frame);  // initWithFrame:
    ~KRGrowBar() override;

    // The smallest and largest window extent along the drag axis (height for
    // edges 1 and 2, width otherwise). The maximum is replaced by the
    // window's maximum size at every drag step.
    CGFloat min() const { return _min; }
    void setMin(CGFloat min) { _min = min; }
    CGFloat max() const { return _max; }
    void setMax(CGFloat max) { _max = max; }
    Ref<NSColor> fillColor() const { return _fillColor; }
    void setFillColor(const Ref<NSColor> &color) { _fillColor = color; }
    NSObject *delegate() const { return _delegate.get(); }
    void setDelegate(NSObject *delegate);
    int edge() const { return _edge; }
    void setEdge(int edge);

    void setFrame(NSRect frame) override;
    void resetCursorRects() override;
    void drawRect(NSRect dirtyRect) override;
    bool acceptsFirstMouse(NSEvent *) override { return true; }
    void mouseDown(NSEvent *event) override;

    // The frame a drag proposes for the window: the start frame with the
    // edge moved by the mouse's screen movement (dx, dy), within the limits,
    // floored.
    NSRect proposedFrame(NSRect start, CGFloat dx, CGFloat dy, CGFloat maxExtent) const;

private:
    void tell(bool answers, const char *selector);
    bool dragsWidth() const { return _edge == 3 || _edge == 4; }

    CGFloat _min = 0;
    CGFloat _max = 10000;
    Ref<NSColor> _fillColor;
    KRWeak<NSObject> _delegate;
    int _edge = 2;
    bool _delegateHasWillResize = false;
    bool _delegateHasDidResize = false;
    bool _delegateHasBeginResize = false;
    bool _delegateHasEndResize = false;
};
