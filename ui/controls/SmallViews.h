// Self-contained views placed by window layouts: the about panel's view, a
// colour-filled view, a circular disc-space gauge with an animated wedge, a
// scroll view with room for a focus ring, a two-line separator bar and a
// table view that opens a titled gap after one row.
#pragma once

#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

class AboutView : public NSView {
    KR_DECLARE_CLASS(AboutView, NSView)
public:
    AboutView() = default;
    explicit AboutView(NSRect frame) : NSView(frame) {}
    // Fills the version field from the bundle's version.
    void awakeFromNib() override;
    // A click ends the about panel's modal loop.
    void mouseDown(NSEvent *event) override;
    void appSwitchOut(NSNotification *notification);

    NSTextField *mVersionText = nullptr;  // outlets
    NSView *mAboutImage = nullptr;
};

class BackgroundColorView : public NSView {
    KR_DECLARE_CLASS(BackgroundColorView, NSView)
public:
    BackgroundColorView() = default;
    explicit BackgroundColorView(NSRect frame) : NSView(frame) {}
    Ref<NSColor> backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const Ref<NSColor> &color);
    bool punchThrough() const { return mPunchThrough; }
    void setPunchThrough(bool flag) { mPunchThrough = flag; }
    // Edge offsets: origin moves the left and bottom edges, size the right and top.
    NSRect insetRect() const { return mInsetRect; }
    void setInsetRect(NSRect rect) { mInsetRect = rect; }
    // The rect filled for a dirty rect.
    NSRect fillRectForDirtyRect(NSRect dirty) const;
    void viewDidEndLiveResize() override;
    void drawRect(NSRect dirtyRect) override;

protected:
    Ref<NSColor> mBackgroundColor = NSColor::whiteColor();
    bool mPunchThrough = false;
    NSRect mInsetRect = NSZeroRect;
};

class DiscSpaceGaugeView : public NSView {
    KR_DECLARE_CLASS(DiscSpaceGaugeView, NSView)
public:
    DiscSpaceGaugeView() : DiscSpaceGaugeView(NSZeroRect) {}
    explicit DiscSpaceGaugeView(NSRect frame);
    ~DiscSpaceGaugeView() override;

    double maxValue() const { return mMaxValue; }
    void setMaxValue(double value) { if (value != mMaxValue) mMaxValue = value; }
    double doubleValue() const { return mDoubleValue; }
    void setDoubleValue(double value) { setDoubleValue(value, true); }
    void setDoubleValue(double value, bool animate);
    void setAnimating(bool flag);
    void animateValue();
    void setFullImageAlpha(double alpha, bool animate);
    void animateFullImage();
    void takeDoubleValueFrom(const id &sender);
    void drawRect(NSRect dirtyRect) override;

    // The shown fraction of the maximum (0 for a maximum of 0 or less).
    double fraction() const;
    double fullImageAlpha() const { return mFullImageAlpha; }
    double fullFadeDuration() const { return mFullAnim.duration; }
    bool isAnimating() const { return mAnimateTimer.get() != nullptr; }
    bool isFading() const { return mFullAnimTimer.get() != nullptr; }
    float animationProgress() const { return mAnimationProgress; }

private:
    Ref<NSTimer> makeTimer(NSTimeInterval interval, void (DiscSpaceGaugeView::*step)());
    static void stop(KRWeak<NSTimer> &timer);

    Ref<NSImage> mEmptyImage, mBarImage, mFullImage;
    float mZeroAngle = 1.5707964f;
    bool mClockwise = true;
    double mMaxValue = 100.0;
    double mDoubleValue = 0.0;
    KRWeak<NSTimer> mAnimateTimer;
    float mInitialValue = 0, mTargetValue = 0, mAnimationProgress = 0;
    double mStartTime = 0, mDuration = 0;
    KRWeak<NSTimer> mFullAnimTimer;
    struct {
        double i = 0, f = 0, duration = 0, startTime = 0;
    } mFullAnim;
    double mFullImageAlpha = 0;
    Ref<NSRunLoop> mMainRunLoop;
};

class ExtendedScrollView : public NSScrollView {
    KR_DECLARE_CLASS(ExtendedScrollView, NSScrollView)
public:
    ExtendedScrollView() = default;
    explicit ExtendedScrollView(NSRect frame) : NSScrollView(frame) {}
    static NSSize frameSizeForContentSize(NSSize contentSize, bool hasHorizontalScroller, bool hasVerticalScroller,
                                          NSBorderType borderType);
    static NSSize contentSizeForFrameSize(NSSize frameSize, bool hasHorizontalScroller, bool hasVerticalScroller,
                                          NSBorderType borderType);
    void tile() override;
    void drawRect(NSRect dirtyRect) override;
};

class SeparatorBar : public NSView {
    KR_DECLARE_CLASS(SeparatorBar, NSView)
public:
    SeparatorBar() = default;
    explicit SeparatorBar(NSRect frame) : NSView(frame) {}
    void drawRect(NSRect dirtyRect) override;
};

class DividedTableView : public NSTableView {
    KR_DECLARE_CLASS(DividedTableView, NSTableView)
public:
    DividedTableView() = default;
    explicit DividedTableView(NSRect frame) : NSTableView(frame) {}
    void setDividerLocationAfterRow(int row) { mDividerLocation = row; }
    int dividerLocation() const { return mDividerLocation; }
    void setBarColor(const Ref<NSColor> &color) { mDividerColor = color; }
    void setTitle(const Ref<NSAttributedString> &title, float topInset, float leftInset, float rightSpaceAfter);
    void setSpacingAboveLine(float above, float line, float belowLine, float right);
    float dividerHeight() const { return mDividerHeight; }
    NSRect rectOfRow(NSInteger row) const override;
    NSInteger rowAtPoint(NSPoint point) const override;
    void drawRect(NSRect dirtyRect) override;
    // The divider bar's rect (zero without a divider).
    NSRect dividerBarRect() const;

private:
    int mDividerLocation = -1;
    float mDividerHeight = 0;
    Ref<NSColor> mDividerColor = NSColor::grayColor();
    Ref<NSAttributedString> mTitle;
    float mTitleWidth = 0, mTitleLeftInset = 0, mTitleRightSpaceAfter = 0, mTitleFromTop = 0;
    float mHeightAboveLine = 0, mHeightOfLine = 0, mHeightBelowLine = 0, mWidthRightOfLine = 0;
};
