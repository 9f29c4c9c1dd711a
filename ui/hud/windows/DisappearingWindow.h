// DisappearingWindow: a borderless window that appears and disappears in a
// blocking multi-window animation. A fade window fades in and out in place
// (parked at its off rect while hidden); a slide window moves between its
// on rect and an off rect at the nearest screen edge, where one point of it
// stays on the screen. It can hide when the mouse leaves and come back when
// it enters (auto-hide), become key when the mouse enters (auto-key), tie
// itself to the menu bar, zoom onto the screen and fly to a new rect.
//
// TransparentView: a view that fills itself with one colour (clear by
// default; the fill replaces the pixels) and can swallow mouse and key
// events; the usual content view of a disappearing window.
#pragma once

#include "ui/hud/animation/SVMultiWindowAnimation.h"

#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRWeak.h"

class DisappearingWindow;

enum DisappearingWindowType { DisappearingWindowTypeFade = 0, DisappearingWindowTypeSlide = 1 };

// The messages a disappearing window's delegate may answer (adopt by
// deriving): each is sent only to a delegate that adopts this class.
class DisappearingWindowDelegate {
public:
    virtual ~DisappearingWindowDelegate() = default;
    virtual void windowWillAnimateOn(DisappearingWindow *window) {}
    virtual void windowDidAnimateOn(DisappearingWindow *window) {}
    virtual void windowWillAnimateOff(DisappearingWindow *window) {}
    virtual void windowDidAnimateOff(DisappearingWindow *window) {}
};

class DisappearingWindow : public NSWindow, public SVAnimationDelegate {
    KR_DECLARE_CLASS(DisappearingWindow, NSWindow)
public:
    // initWithContentRect:styleMask:backing:defer:type: (the style mask is
    // not used: the window is borderless; never deferred).
    DisappearingWindow(NSRect contentRect, unsigned styleMask, NSBackingStoreType backing, bool defer, int type = 0);

    // Showing and hiding take this long, with the linear curve.
    static constexpr double kShowHideDuration = 0.125;
    // Flying takes this long, ease-in-out.
    static constexpr double kFlyDuration = 0.33;

    int type() const { return mWindowType; }
    void setType(int type) { mWindowType = type; }
    bool changeWindowLevel() const { return mChangeWindowLevel; }
    void setChangeWindowLevel(bool flag) { mChangeWindowLevel = flag; }
    NSResponder *keyEventHandler() const { return mKeyEventHandler.get(); }
    void setKeyEventHandler(NSResponder *handler) { mKeyEventHandler = handler; }
    NSWindow *moveTrackingSibling() const { return _moveTrackingSibling.get(); }
    void setMoveTrackingSibling(NSWindow *sibling) { _moveTrackingSibling = sibling; }
    // Keeps the delegate for the animation messages and passes it on.
    void setDelegate(NSObject *delegate) override;

    // -- On and off rects --
    void updateOnAndOffScreenRectsForOnScreenRect(NSRect rect);
    NSRect onScreenRect() const { return mOnScreenRect; }
    NSRect offScreenRect() const { return mOffScreenRect; }
    bool onTop() const { return mOnTop; }
    void setFrameToOnScreenRect(bool onScreen);
    bool isOnScreen() const;
    // The mouse is in the on rect (22 points higher when tied and on top).
    bool mouseInsideWindow() const;

    // -- Animations (each blocks until it ends) --
    virtual void animateOn();
    // Both answer whether the window went off (NO: the mouse is inside).
    bool animateOff();
    bool animateOffWithDuration(double duration, bool ignoreMouse);
    void addAnimateOnToAnimation(SVMultiWindowAnimation *animation);
    void addAnimateOffToAnimation(SVMultiWindowAnimation *animation);
    virtual void instantOnIfNecessary();
    void instantOffIfNecessary();
    void zoomOntoScreenFromRect(NSRect from, NSRect finalRect);
    void flyToFinalRect(NSRect finalRect);
    bool isAnimatingOn() const { return mAnimatingOn; }

    // -- Menu bar --
    void tieToMainMenu() { mTieToMainMenu = true; }
    void untieToMainMenu() { mTieToMainMenu = false; }
    bool isTiedToMainMenu() const { return mTieToMainMenu; }
    void hideMenu();

    // -- Mouse tracking --
    void enableAutoHide();
    void disableAutoHide();
    void enableAutoKey();
    void disableAutoKey();
    bool isAutoHideOn() const { return mTrackingTag != -1; }
    bool isAutoKeyOn() const { return mAutoKeyTrackingTag != -1; }
    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    void mouseMoved(NSEvent *event) override;
    virtual void siblingMouseMoved(NSEvent *event);

    void keyDown(NSEvent *event) override;
    bool canBecomeKeyWindow() const override { return true; }
    // Nothing is drawn while the window is parked at its off rect.
    void displayIfNeeded() override;
    NSTimeInterval animationResizeTime(NSRect newFrame) const override { return 0.1; }
    void animateWindowsOff(const id &sender) {}

    // -- As the delegate of its animations --
    unsigned respondsTo() const override { return DidStop | DidEnd; }
    void animationDidEnd(SVAnimation *animation) override { _animationOver(); }
    void animationDidStop(SVAnimation *animation) override { _animationOver(); }

protected:
    virtual void _animationOver();
    // Runs one of the window's own show or hide animations to its end.
    void runAnimation(SVMultiWindowAnimation *animation);
    DisappearingWindowDelegate *animationDelegate() const;

private:
    void enterUIMode(NSInteger levelOffset, int mode);
    void orderFrontUndrawn();
    NSTrackingRectTag addContentTrackingRect(NSTrackingRectTag old);

    bool mTieToMainMenu = false;
    int mWindowType = DisappearingWindowTypeFade;
    NSRect mOnScreenRect = NSZeroRect;
    NSRect mOffScreenRect = NSZeroRect;
    bool mOnTop = false;
    bool mAnimatingOn = false;
    KRWeak<NSResponder> mKeyEventHandler;
    KRWeak<NSObject> mDelegate;
    NSTrackingRectTag mTrackingTag = -1;
    NSTrackingRectTag mAutoKeyTrackingTag = -1;
    bool mHaveEntered = false;
    KRWeak<NSWindow> _moveTrackingSibling;
    bool mChangeWindowLevel = true;
};

class TransparentView : public NSView {
    KR_DECLARE_CLASS(TransparentView, NSView)
public:
    explicit TransparentView(NSRect frame) : NSView(frame) {}

    NSColor *color() const { return mColor.get(); }
    // Keeps the colour and redraws at once.
    void setColor(const Ref<NSColor> &color);
    void suppressMouse(bool flag) { mSuppressMouse = flag; }
    bool isSuppressingMouse() const { return mSuppressMouse; }

    void mouseDown(NSEvent *event) override;
    void keyDown(NSEvent *event) override;
    bool performKeyEquivalent(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;

private:
    Ref<NSColor> mColor;
    bool mSuppressMouse = false;
};
