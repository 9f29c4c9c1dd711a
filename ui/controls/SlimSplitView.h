// A split view with a divider one unit thick, filled in dark grey, and its
// own divider tracking: the usual delegate limits (minimum, maximum, split
// position, collapsing), double clicks on a divider told to the delegate,
// and drags started from elsewhere (trackAsIfOnDivider, for a grab handle
// drawn outside the divider).
//
// Delegate (informal, asked when it is set): splitViewDoubleClicked: (the
// split view → BOOL: YES when it handled the double click, then nothing is
// dragged); splitViewWillTrackOrResize: and splitViewDidTrackOrResize:
// around a click on a divider, sent only to a delegate that also answers
// splitViewDoubleClicked:. The limits come through NSSplitViewDelegate.
#pragma once

#include "platform/AppKit/NSSplitView.h"

class SlimSplitView : public NSSplitView {
    KR_DECLARE_CLASS(SlimSplitView, NSSplitView)
public:
    SlimSplitView() { setIsPaneSplitter(false); }
    explicit SlimSplitView(NSRect frame) : NSSplitView(frame) { setIsPaneSplitter(false); }

    CGFloat dividerThickness() const override { return 1.0; }
    virtual CGFloat dividerThicknessForLength(CGFloat) const { return dividerThickness(); }
    void setNormalDividerThickness() {}
    void drawDividerInRect(NSRect rect) override;

    // The first divider's position; 0 without subviews.
    CGFloat dividerPosition() const;
    // Subview 0's width (side by side) or height (stacked); 0 without
    // subviews.
    CGFloat firstSubviewLength() const;
    // Subview 0 becomes L long (at most the split view's length), subview 1
    // the rest less the divider (never below 0). A growth of less than one
    // unit is ignored. Needs two subviews.
    void setFirstSubviewLength(CGFloat length);

    void setDelegate(NSObject *delegate) override;
    void mouseDown(NSEvent *event) override;
    // Starts a divider drag from a click elsewhere: the pointer counts as
    // lying on the first divider along the split (x side by side, y when
    // stacked).
    void trackAsIfOnDivider(NSEvent *event);
    // Click handling with the delegate's double-click and will/did calls.
    void _mouseDown(NSEvent *event);
    // The divider tracking loop.
    void _track(NSEvent *event);
    // Whether a double click at the point (view coordinates) is one the
    // delegate may claim; any point here.
    virtual bool doubleClickLiesOnDivider(NSPoint) const { return true; }

    CGFloat xDelta() const { return mXDelta; }

private:
    CGFloat along(NSEvent *event) const;
    NSInteger dividerUnder(CGFloat at, NSPoint p) const;
    bool tell(bool answers, const char *selector);
    Ref<NSEvent> peekTrackingEvent() const;

    bool mDelegateRespondsToSplitViewDoubleClicked = false;
    bool mDelegateRespondsToSplitViewWillTrackOrResize = false;
    bool mDelegateRespondsToSplitViewDidTrackOrResize = false;
    CGFloat mXDelta = 0;  // added to the pointer along the split while tracking
};
