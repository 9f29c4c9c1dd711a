// SVMultiWindowAnimation: moves, resizes and fades any number of windows
// together, each from a start frame and alpha to an end frame and alpha.
// A window may show, while it moves, a bitmap snapshot of its content that
// scales with the frame (SVWindowAnimationView) instead of laying its views
// out on every step.
//
// Windows belong to the main thread, so the threaded mode runs as the
// non-blocking mode on the starting thread. Intermediate frames are whole points; the last step sets the exact end
// frame. Every stop (ended, stopped or the animation released) puts the real
// content views back, and a window still parked off screen for its snapshot
// goes to its end frame (at the end) or its start frame (otherwise).
#pragma once

#include "ui/hud/animation/SVAnimation.h"

#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"

class NSBitmapImageRep;

// One window's part of a multi-window animation.
class SVWindowAnimationInfo : public NSObject {
    KR_DECLARE_CLASS(SVWindowAnimationInfo, NSObject)
public:
    SVWindowAnimationInfo(NSWindow *window, NSRect startFrame, NSRect endFrame, float startAlpha, float endAlpha,
                          bool scaleContent);
    ~SVWindowAnimationInfo() override;

    NSWindow *window() const { return mWindow.get(); }
    NSRect startFrame() const { return mStartFrame; }
    NSRect endFrame() const { return mEndFrame; }
    float startAlpha() const { return mStartAlpha; }
    float endAlpha() const { return mEndAlpha; }
    bool scaleContent() const { return mScaleContent; }
    NSView *contentViewHolder() const { return mContentViewHolder.get(); }
    void setContentViewHolder(const Ref<NSView> &view) { mContentViewHolder = view; }

private:
    Ref<NSWindow> mWindow;
    NSRect mStartFrame, mEndFrame;
    float mStartAlpha, mEndAlpha;
    bool mScaleContent;
    Ref<NSView> mContentViewHolder;
};

// A bitmap of a view, drawn scaled into its bounds.
class SVWindowAnimationView : public NSView {
    KR_DECLARE_CLASS(SVWindowAnimationView, NSView)
public:
    // initWithView: the view's frame; the bitmap holds the view's bounds as
    // they stand drawn in its window.
    explicit SVWindowAnimationView(NSView *view);
    static Ref<SVWindowAnimationView> viewForView(NSView *view);

    void drawRect(NSRect dirtyRect) override;
    NSBitmapImageRep *content() const { return mContent.get(); }

private:
    Ref<NSBitmapImageRep> mContent;
};

class SVMultiWindowAnimation : public SVAnimation {
    KR_DECLARE_CLASS(SVMultiWindowAnimation, SVAnimation)
public:
    // x of the frame a window with scaled content waits at until it moves.
    static constexpr CGFloat kParkedX = -10000;

    SVMultiWindowAnimation() : SVMultiWindowAnimation(1.0, SVAnimationEaseInOut) {}
    SVMultiWindowAnimation(double duration, SVAnimationCurve curve);
    ~SVMultiWindowAnimation() override;

    void addWindow(NSWindow *window, NSRect startFrame, NSRect endFrame, float startAlpha, float endAlpha,
                   bool scaleContent = false);
    SVWindowAnimationInfo *animationInfoForWindow(NSWindow *window) const;
    float endAlphaForWindow(NSWindow *window) const;
    NSArray *infoArray() const { return mInfoArray.get(); }

    void setCurrentProgress(float progress) override;

    static NSRect blendStartRect(NSRect start, NSRect end, float fraction);
    static NSRect integralRect(NSRect rect);

protected:
    // Windows are moved on the thread that owns them: the threaded mode runs
    // as the non-blocking one (logged).
    int blockingModeForRun() const override;
    void animationWillFinish(StopReason reason) override;

private:
    void applyStep(SVWindowAnimationInfo *info, float progress, float value);
    void putContentBack(SVWindowAnimationInfo *info, bool atEnd);

    Ref<NSMutableArray> mInfoArray = NSMutableArray::array();
};
