// OurSplitView: the split view of the main window and of the modes' placard
// splits. Two panes; a divider drawn from the images of its style (light,
// or dark with a thinner divider) that thins away as the second of two
// stacked panes closes; the delegate may claim a double click on the
// divider (see SlimSplitView); the first pane's length can be set at once
// or animated to.
#pragma once

#include "platform/Graphics/NSImage.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSColor.h"
#include "ui/controls/SlimSplitView.h"

class OurSplitView : public SlimSplitView {
    KR_DECLARE_CLASS(OurSplitView, SlimSplitView)
public:
    OurSplitView() { setNormalDividerThickness(); }
    explicit OurSplitView(NSRect frame) : SlimSplitView(frame) { setNormalDividerThickness(); }
    ~OurSplitView() override { _stopAnimation(); }

    int32_t ourSplitStyle() const { return _ourSplitStyle; }
    // 0 light, 1 dark; the images are loaded again at the next drawing.
    void setOurSplitViewStyle(int32_t style);
    CGFloat normalDividerThickness() const { return _ourSplitStyle == 1 ? 9 : 10; }
    void setNormalDividerThickness() { mDividerThickness = float(normalDividerThickness()); }
    void setDividerThickness(CGFloat thickness) { mDividerThickness = float(thickness); }
    CGFloat nominalDividerThickness() const { return mDividerThickness; }
    // The thickness for the first pane's length now.
    CGFloat dividerThickness() const override { return dividerThicknessForLength(firstSubviewLength()); }
    // Stacked panes: the room the second pane has left once it is thinner
    // than the divider; otherwise the nominal thickness.
    CGFloat dividerThicknessForLength(CGFloat length) const override;
    void setFillColor(const Ref<NSColor> &colour) { mFillColor = colour; }
    NSColor *fillColor() const { return mFillColor.get(); }
    void drawDividerInRect(NSRect rect) override;
    NSRect dividerRect() const { return mDividerRect; }
    // Only a double click inside the divider as last drawn goes to the delegate.
    bool doubleClickLiesOnDivider(NSPoint p) const override { return NSPointInRect(p, mDividerRect); }

    // Seconds an animation of the first pane to the length takes.
    double animationResizeTime(CGFloat target) const;
    // The first pane grows or shrinks to the length, eased, inside this call.
    void animateToLength(CGFloat target);
    void _stopAnimation();

private:
    void _loadImages();
    void _unloadImages();
    void _ensureImages();
    void _animationTimerCallback();

    float mDividerThickness = 10;
    NSRect mDividerRect{};
    Ref<NSColor> mFillColor;
    int32_t _ourSplitStyle = 0;
    Ref<NSImage> _vDimple, _vBackground, _hDimple, _hBackground;
    float _initialLength = 0, _targetLength = 0, _deltaLength = 0;
    double _startAnimationTime = 0;
    double _totalTime = 0;
    Ref<NSTimer> _animationTimer;
};
