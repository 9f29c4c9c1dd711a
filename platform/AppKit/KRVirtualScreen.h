// The virtual screen: an in-process window server. Deterministic and without
// threads: windows are kept in order, composed on demand into a screen
// picture (captureScreen), and events are injected by tests or by the
// terminal front-end in screen coordinates and reach the application's queue
// at once.
//
// Event scripts: a test queues steps (click a view, type text, press a key)
// with `script`; the steps run one at a time whenever the application's queue
// is empty and the event loop pumps the server, so a modal loop or session
// that starts later (an alert's runModal) consumes them. Each step may wait
// for a condition (its window is on screen) and times out after a number of
// pumps, failing the script.
#pragma once

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSEvent.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NSView;
class NSEvent;
struct KRScreenPicturePool;

class KRVirtualScreen : public KRWindowServer {
public:
    explicit KRVirtualScreen(NSSize size = {1440, 900}, CGFloat scale = 1);
    ~KRVirtualScreen() override;

    // The server as a virtual screen (nil when another kind is installed).
    static KRVirtualScreen *current();

    KRDisplayKind kind() const override { return KRDisplayKind::Virtual; }
    NSRect screenFrame(int screen) const override;
    NSRect screenVisibleFrame(int screen) const override;
    CGFloat screenScale(int screen) const override { return mScale; }
    void windowOrderedIn(NSWindow *window) override;
    void windowOrderedOut(NSWindow *window) override;
    void windowClosed(NSWindow *window) override;
    void windowFrameChanged(NSWindow *window) override {}
    void windowFlushed(NSWindow *window, NSRect rect) override;
    void pumpEvents() override;
    double pollInterval() const override;
    CGImageRef copyWindowImage(NSWindow *window) override;
    void beep() override { ++mBeeps; }
    void requestUserAttention(bool critical) override { mAttentionRequests.push_back(critical); }

    // The screen takes another size; the application hears of the change.
    void setScreenSize(NSSize size);
    // The windows on screen, back to front.
    const std::vector<NSWindow *> &orderedWindows() const { return mWindows; }
    // The front window under a screen point (nil: the desktop).
    NSWindow *windowAtPoint(NSPoint screenPoint) const;
    // The whole screen composed (desktop grey, windows back to front with
    // their alpha and drop shadow, each through its warp or transform), as a
    // new image owned by the caller. While updates are disabled: the picture of the moment
    // they were disabled.
    CGImageRef copyScreenImage() const;
    NSUInteger flushCount() const { return mFlushes; }
    NSUInteger beepCount() const { return mBeeps; }
    // The attention requests so far, each critical or not.
    const std::vector<bool> &attentionRequests() const { return mAttentionRequests; }

    // -- Event injection (screen coordinates) --
    void mouseDown(NSPoint screenPoint, unsigned long modifiers = 0, NSInteger clickCount = 1);
    void mouseUp(NSPoint screenPoint, unsigned long modifiers = 0, NSInteger clickCount = 1);
    void mouseMove(NSPoint screenPoint, bool buttonDown = false, unsigned long modifiers = 0);
    void click(NSPoint screenPoint, unsigned long modifiers = 0);
    // A key down and up: `characters` as typed, the key code of the old
    // layout (KRKeyCode...; 0 for plain characters).
    void key(const std::string &characters, unsigned short keyCode = 0, unsigned long modifiers = 0);
    // The two halves of key: the key goes down (and stays held: KRKeyIsDown),
    // or comes up.
    void pressKey(const std::string &characters, unsigned short keyCode = 0, unsigned long modifiers = 0);
    void releaseKey(const std::string &characters, unsigned short keyCode = 0, unsigned long modifiers = 0);
    // The mouse button comes up without the program hearing of it (another
    // program took the release): the button is up, no event is queued.
    void loseMouseUp() { mButtons &= ~NSUInteger(1); }
    NSUInteger pressedMouseButtons() const override { return mButtons; }
    bool keyIsDown(unsigned short keyCode) const override;
    // The screen has no touch device of its own; a test attaches an
    // indirect one (touchEvent injects its fingers either way).
    bool hasIndirectTouchDevice() const override { return mIndirectTouchDevice; }
    void setHasIndirectTouchDevice(bool flag) { mIndirectTouchDevice = flag; }
    // One key per character of the UTF-8 text.
    void type(const std::string &text);
    void scroll(NSPoint screenPoint, CGFloat deltaX, CGFloat deltaY);
    // Touchpad gestures at a screen point, as a touchpad sends them: a
    // begin-gesture event, one event of `type` per step, an end-gesture
    // event. Magnify steps are magnifications (0.1: ten per cent larger),
    // rotate steps degrees (counter-clockwise positive).
    void gesture(NSEventType type, NSPoint screenPoint, const std::vector<CGFloat> &steps,
                 unsigned long modifiers = 0);
    // A swipe between a begin and an end of gesture: deltaX +1 when the
    // fingers move right, -1 left; deltaY +1 when they move down, -1 up.
    void swipe(NSPoint screenPoint, CGFloat deltaX, CGFloat deltaY, unsigned long modifiers = 0);
    // One gesture event alone (for gestures cut short): `value` is a magnify
    // event's magnification or a rotate event's degrees; the deltas a swipe's.
    void gestureEvent(NSEventType type, NSPoint screenPoint, CGFloat value = 0, CGFloat deltaX = 0,
                      CGFloat deltaY = 0, unsigned long modifiers = 0);
    // One touch event at a screen point (the pointer's place): the fingers
    // on the touchpad with their phases and device positions (0 to 1).
    void touchEvent(NSPoint screenPoint, std::vector<Ref<NSTouch>> touches, unsigned long modifiers = 0);
    // Centre of a view on the screen.
    static NSPoint screenCenterOfView(const NSView *view);
    // Clicks the centre of a view and handles the events (drain).
    void clickView(const NSView *view);
    // Handles every queued event in the default mode without waiting, then
    // redraws what was marked (for tests and tools that drive the kit).
    static void drain();

    // -- Scripts --
    using Step = std::function<bool()>;  // answers NO while it must wait
    void script(Step step, std::string what = {});
    void scriptClick(std::function<NSView *()> findView, std::string what = {});
    void scriptKey(const std::string &characters, unsigned short keyCode = 0, unsigned long modifiers = 0);
    void scriptType(const std::string &text);
    bool scriptFinished() const { return mScript.empty(); }
    // The failure of a step that waited too long ("" when none).
    const std::string &scriptFailure() const { return mScriptFailure; }
    void setScriptPatience(int pumps) { mPatience = pumps; }

protected:
    void updatesWillStop() override;
    void updatesResumed() override;

private:
    CGImageRef composeScreen() const;
    // Lays the desktop and the windows into a context of the screen's pixels.
    void drawScreen(CGContextRef context) const;
    // A window's recorded drop shadow, under where the window will be drawn.
    void drawShadow(CGContextRef context, NSWindow *window) const;
    // The window the screen shows from: the topmost one that hides all below
    // it (opaque, at full alpha, unwarped, over the whole screen; as on a
    // real display, an opaque window's pixels show as they are). The window
    // count when none does: the desktop shows under them all.
    size_t bottomShownWindow() const;
    void post(const Ref<NSEvent> &event);
    void postKey(NSEventType type, const std::string &characters, unsigned short keyCode, unsigned long modifiers);
    NSInteger windowNumberAt(NSPoint screenPoint, NSPoint *base) const;
    NSSize mSize;
    CGFloat mScale;
    std::vector<NSWindow *> mWindows;
    NSUInteger mFlushes = 0;
    NSUInteger mBeeps = 0;
    std::vector<bool> mAttentionRequests;
    NSInteger mMouseDownWindow = 0;
    NSUInteger mButtons = 0;                 // held mouse buttons
    bool mIndirectTouchDevice = false;      // a test attached a touchpad
    std::vector<unsigned short> mKeysDown;  // held keys (old-layout codes)
    NSPoint mMouse{};
    struct ScriptStep {
        Step step;
        std::string what;
        int waited = 0;
    };
    std::deque<ScriptStep> mScript;
    std::string mScriptFailure;
    int mPatience = 200;
    bool mInScript = false;
    CGImageRef mFrozen = nullptr;  // the picture while updates are disabled
    mutable std::shared_ptr<KRScreenPicturePool> mPictures;  // pixels of released screen pictures
};

// The real display's server, or nil when SDL cannot open a display.
std::unique_ptr<KRWindowServer> KRMakeSDLDisplay();

// For the real-display tests: the SDL backend's own input, pushed into SDL's
// event queue (window coordinates of the kit window, y up).
bool KRSDLPushClick(NSWindow *window, NSPoint basePoint);
bool KRSDLPushKey(NSWindow *window, const std::string &text, unsigned short keyCode);
// The window minimised by the display (restored: false), and a change of the
// display's screens.
bool KRSDLPushMinimized(NSWindow *window, bool minimized);
bool KRSDLPushDisplayChange();
