// NSProgressIndicator: a bar (determinate: the value between minValue and
// maxValue; indeterminate: moving stripes) or a spinning wheel. The animation
// of an indeterminate bar or of the wheel runs on a timer in the common run
// loop modes (so it moves inside modal sessions) between
// startAnimation and stopAnimation; each tick advances the phase by one step
// and redraws.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSTimer.h"

enum NSProgressIndicatorStyle { NSProgressIndicatorBarStyle = 0, NSProgressIndicatorSpinningStyle = 1 };

enum NSProgressIndicatorThickness {
    NSProgressIndicatorPreferredThickness = 14,
    NSProgressIndicatorPreferredSmallThickness = 10,
    NSProgressIndicatorPreferredLargeThickness = 18,
    NSProgressIndicatorPreferredAquaThickness = 12,
};

class NSProgressIndicator : public NSView {
    KR_DECLARE_CLASS(NSProgressIndicator, NSView)
public:
    NSProgressIndicator() = default;
    explicit NSProgressIndicator(NSRect frame) : NSView(frame) {}
    ~NSProgressIndicator() override;

    double doubleValue() const { return mValue; }
    void setDoubleValue(double value);
    void incrementBy(double delta) { setDoubleValue(mValue + delta); }
    double minValue() const { return mMinValue; }
    void setMinValue(double value);
    double maxValue() const { return mMaxValue; }
    void setMaxValue(double value);
    bool isIndeterminate() const { return mIndeterminate; }
    virtual void setIndeterminate(bool flag);
    NSProgressIndicatorStyle style() const { return mStyle; }
    void setStyle(NSProgressIndicatorStyle style);
    bool isDisplayedWhenStopped() const { return mDisplayedWhenStopped; }
    void setDisplayedWhenStopped(bool flag);
    bool usesThreadedAnimation() const { return mThreaded; }
    void setUsesThreadedAnimation(bool flag) { mThreaded = flag; }  // kept; animation stays on the main thread
    bool isBezeled() const { return mBezeled; }
    void setBezeled(bool flag) { mBezeled = flag; setNeedsDisplay(true); }
    void setControlSize(int size) { mControlSize = size; }
    int controlSize() const { return mControlSize; }
    // The tint is kept for the caller (one look is drawn for every tint).
    void setControlTint(int tint) { mControlTint = tint; }
    int controlTint() const { return mControlTint; }
    NSTimeInterval animationDelay() const { return mAnimationDelay; }
    void setAnimationDelay(NSTimeInterval delay) { mAnimationDelay = delay; }

    // Virtual: an indicator may play an animation of its own.
    virtual void startAnimation(const id &sender);
    virtual void stopAnimation(const id &sender);
    // One step of the animation (the timer's tick).
    void animate(const id &sender);
    bool isAnimating() const { return mTimer.get() != nullptr; }
    // The animation's phase (steps taken since it started).
    NSUInteger animationPhase() const { return mPhase; }
    void setAnimationPhase(NSUInteger phase) { mPhase = phase; }
    // The filled fraction of a determinate bar, 0 to 1.
    double fraction() const;
    void sizeToFit();

    void drawRect(NSRect dirtyRect) override;
    void viewDidMoveToWindow() override;

private:
    void drawBar(NSRect rect);
    // The bar's track in a rect, and the width of its filled inside for a
    // fraction, as drawn: a value that leaves the width alone needs no drawing.
    static NSRect barTrack(NSRect rect);
    CGFloat filledWidth(double fraction) const;
    void drawSpinner(NSRect rect);

    double mValue = 0;
    double mMinValue = 0;
    double mMaxValue = 100;
    bool mIndeterminate = true;
    bool mDisplayedWhenStopped = true;
    bool mThreaded = true;
    bool mBezeled = true;
    int mControlSize = 0;
    int mControlTint = 0;
    NSProgressIndicatorStyle mStyle = NSProgressIndicatorBarStyle;
    NSTimeInterval mAnimationDelay = 5.0 / 60.0;
    Ref<NSTimer> mTimer;
    NSUInteger mPhase = 0;
};
