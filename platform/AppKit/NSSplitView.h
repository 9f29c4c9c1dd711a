// NSSplitView: subviews side by side (vertical) or stacked, with dividers
// between them that the user drags. The split view is flipped: subview 0 is
// at the top or the left.
//
// adjustSubviews shares the room (the length less the dividers) among the
// subviews in proportion to their lengths (equally when all are 0); a
// collapsed subview keeps length 0. The delegate may limit each divider's
// range, constrain its position, allow collapsing and take over resizing.
//
// Dragging a divider runs a tracking loop inside a live resize
// (_startLiveResizeAsTopLevel / _endLiveResizeAsTopLevel); each step moves
// the divider with the hook _resizeViewsForOffset. A delegate that removes a
// subview during the drag ends the drag.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSNotification.h"

#include <optional>

class NSSplitView;

inline constexpr NSStringConstant NSSplitViewWillResizeSubviewsNotification{
    "NSSplitViewWillResizeSubviewsNotification"};
inline constexpr NSStringConstant NSSplitViewDidResizeSubviewsNotification{"NSSplitViewDidResizeSubviewsNotification"};

// The delegate's messages (adopt by deriving). An answer of nullopt stands
// for a delegate that does not implement the message.
class NSSplitViewDelegate {
public:
    virtual ~NSSplitViewDelegate() = default;
    virtual std::optional<CGFloat> splitViewConstrainMinCoordinate(NSSplitView *splitView, CGFloat proposedMin,
                                                                   NSInteger dividerIndex) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> splitViewConstrainMaxCoordinate(NSSplitView *splitView, CGFloat proposedMax,
                                                                   NSInteger dividerIndex) {
        return std::nullopt;
    }
    // Asked only when neither of the two above answers; may change both.
    virtual void splitViewConstrainMinCoordinateMaxCoordinate(NSSplitView *splitView, CGFloat *min, CGFloat *max,
                                                              NSInteger dividerIndex) {}
    virtual std::optional<CGFloat> splitViewConstrainSplitPosition(NSSplitView *splitView, CGFloat proposedPosition,
                                                                   NSInteger dividerIndex) {
        return std::nullopt;
    }
    virtual bool splitViewCanCollapseSubview(NSSplitView *splitView, NSView *subview) { return false; }
    // Lays the subviews out itself after a size change (YES), instead of
    // adjustSubviews.
    virtual bool splitViewResizeSubviewsWithOldSize(NSSplitView *splitView, NSSize oldSize) { return false; }
    virtual void splitViewWillResizeSubviews(NSNotification *notification) {}
    virtual void splitViewDidResizeSubviews(NSNotification *notification) {}
};

class NSSplitView : public NSView {
    KR_DECLARE_CLASS(NSSplitView, NSView)
public:
    NSSplitView() = default;
    explicit NSSplitView(NSRect frame) : NSView(frame) {}

    bool isVertical() const { return mVertical; }
    void setVertical(bool flag);
    bool isPaneSplitter() const { return mPaneSplitter; }
    void setIsPaneSplitter(bool flag);
    NSObject *delegate() const { return mDelegate.get(); }
    virtual void setDelegate(NSObject *delegate) { mDelegate = delegate; }

    // 9 for a pane splitter, 1 otherwise.
    virtual CGFloat dividerThickness() const { return mPaneSplitter ? 9 : 1; }
    virtual void drawDividerInRect(NSRect rect);
    // The rect of the divider after subview i (own coordinates; empty when
    // there is no such divider).
    NSRect dividerRect(NSInteger index) const;
    void adjustSubviews();
    bool isSubviewCollapsed(NSView *subview) const;

    // -- Named hooks of the divider drag --
    // Moves divider i to the coordinate: subview i ends there, subview i + 1
    // starts a divider later and keeps its far edge. Answers the rect to
    // redraw.
    virtual NSRect _resizeViewsForOffset(NSInteger index, CGFloat coordinate);
    virtual void _startLiveResizeAsTopLevel();
    virtual void _endLiveResizeAsTopLevel();

    bool isFlipped() const override { return true; }
    void resizeSubviewsWithOldSize(NSSize oldSize) override;
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;
    void willRemoveSubview(NSView *subview) override;

protected:
    // The start and length of a view along the split (x or y, width or height).
    CGFloat startOf(NSView *view) const;
    CGFloat lengthOf(NSView *view) const;
    void setStartAndLength(NSView *view, CGFloat start, CGFloat length);
    // Runs the divider drag for divider i from the mouse-down event.
    void trackDivider(NSInteger index, NSEvent *event);
    // A drag's range for divider i: the natural one (min0, max0), the
    // delegate's (min, max) and whether each neighbour may collapse.
    struct DragLimits {
        CGFloat min0, max0, min, max;
        bool collapseA, collapseB;
    };
    DragLimits limitsForDivider(NSInteger index);
    CGFloat place(CGFloat c, const DragLimits &l) const;
    void setCollapsed(NSView *subview, bool flag);

private:
    void postResize(NSStringConstant name, void (NSSplitViewDelegate::*tell)(NSNotification *));

    bool mVertical = false;
    bool mPaneSplitter = true;
    KRWeak<NSObject> mDelegate;
    std::vector<KRWeak<NSView>> mCollapsed;
};
