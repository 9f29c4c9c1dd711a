// HUDPointerView: a HUD panel without a title bar whose window is 10 points
// larger on every side, with a triangular pointer reaching into that margin
// from its left, right or bottom edge, placed next to an object on screen so
// that the pointer touches it.
//
// HUDTableView: a table for such panels that takes the first click even in
// an inactive window.
#pragma once

#include "ui/hud/widgets/HUDView.h"

#include "platform/AppKit/NSTableView.h"

class HUDPointerView : public HUDView {
    KR_DECLARE_CLASS(HUDPointerView, HUDView)
public:
    enum PointerEdge { kLeftEdge = 0, kRightEdge = 1, kBottomEdge = 2 };
    // Between the window's edge and the panel body.
    static constexpr CGFloat kMargin = 10;
    // How far the window overlaps its target.
    static constexpr CGFloat kOverlap = 5;
    static constexpr CGFloat kDividerInset = 14;
    // Half the pointer's width along its edge.
    static CGFloat pointerHalfWidth() { return 9; }

    HUDPointerView() : HUDPointerView(NSZeroRect) {}
    // No menu button, no close button.
    explicit HUDPointerView(NSRect frame) : HUDPointerView(frame, nullptr, false, false) {}
    HUDPointerView(NSRect frame, NSObject *delegate, bool showMenu, bool showClose)
        : HUDView(frame, delegate, showMenu, showClose) {}

    static CGFloat titleBarHeight() { return 0; }
    // The rect moved by the margin.
    static NSRect frameRectForContentRect(NSRect rect) { return NSOffsetRect(rect, kMargin, kMargin); }
    bool hasDismissButton() const { return false; }
    bool acceptsFirstMouse(NSEvent *) override { return true; }
    // (10, 10) with the frame's size.
    NSRect contentRect() const;
    // The bounds' far corner.
    NSPoint inspectorCenter() const;
    int pointerEdge() const { return mPointerEdge; }

    // The window grows by the margins (origin kept) and the view moves to
    // (10, 10).
    void viewWillBeInstalledInWindow(NSWindow *window);
    // Chooses the pointer's edge, puts the window beside the screen rect
    // (within the screen's visible frame) and redisplays.
    void pointAtFrame(NSRect target);
    // As the panel's, but the panel's style stays.
    void setUsesBGArt(bool flag, const Ref<NSString> &name) { storeBackgroundArt(flag, name); }

    void drawRect(NSRect dirtyRect) override;

private:
    void addBodyPath(CGContextRef c, CGFloat width, CGFloat height) const;

    int mPointerEdge = kLeftEdge;
};

class HUDTableView : public NSTableView {
    KR_DECLARE_CLASS(HUDTableView, NSTableView)
public:
    HUDTableView() : HUDTableView(NSZeroRect) {}
    explicit HUDTableView(NSRect frame) : NSTableView(frame) {}
    bool acceptsFirstMouse(NSEvent *) override { return true; }
};
