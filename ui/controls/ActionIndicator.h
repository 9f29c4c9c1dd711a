// A transient badge confirming an action: an image in a borderless,
// click-through window centred on a screen point, held for a time and then
// faded out (or taken away with the poof effect). One badge at a time:
// showing a new one closes the previous one at once.
#pragma once

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

class ActionIndicatorWindow : public NSWindow {
    KR_DECLARE_CLASS(ActionIndicatorWindow, NSWindow)
public:
    explicit ActionIndicatorWindow(const Ref<NSImage> &image);
    ~ActionIndicatorWindow() override;
    // Holds the badge for t seconds, then fades it (0 only cancels).
    void scheduleHide(double seconds);
    void setPoof(bool flag) { mPoof = flag; }
    void _hideUsingTimer(NSTimer *timer);
    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
    // Draws an image into the content view (clear, copy, full opacity).
    void drawBadgeImage(const Ref<NSImage> &image);
    float fadeIncrement() const { return mFadeIncrement; }

private:
    void schedule(NSTimeInterval seconds);
    Ref<NSTimer> mTimer;
    float mFadeIncrement = 0.05f;
    float mFade = 0;
    bool mPoof = false;
    double mAnimationDelay = 0.02;
};

// Frame-by-frame images in the shared badge window.
class ActionIndicatorAnimator : public NSObject {
    KR_DECLARE_CLASS(ActionIndicatorAnimator, NSObject)
public:
    ActionIndicatorAnimator(ActionIndicatorWindow *window, const Ref<NSArray> &images);
    // Made and started: a repeating timer of the interval draws the images.
    static Ref<ActionIndicatorAnimator> initWithWindow(ActionIndicatorWindow *window, const Ref<NSArray> &images,
                                                       double interval);
    ~ActionIndicatorAnimator() override;
    void _animate(NSTimer *timer);
    int imageIndex() const { return mImageIndex; }
    bool isRunning() const { return mTimer != nullptr; }

private:
    KRWeak<ActionIndicatorWindow> mWind;
    Ref<NSTimer> mTimer;
    Ref<NSArray> mImages;
    int mImageIndex = 0;
};

void KRShowActionIndicator(const Ref<NSImage> &image, double time, NSPoint centre, int windowLevel, bool poof);
void KRCloseActionIndicator();
void KRFadeOutActionIndicator();
void KRShowActionIndicatorNote(const Ref<NSString> &text, double time, NSPoint centre, const Ref<NSColor> &textColor,
                               int windowLevel, bool poof);
NSPoint KRActionIndicatorPointInView(NSView *view, float fraction);
NSPoint KRActionIndicatorPointOnMainScreen(float fraction);
// The badge on screen (nil when none).
ActionIndicatorWindow *KRCurrentActionIndicator();
