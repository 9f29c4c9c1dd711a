// FloatingPickerWindow: the small borderless window in which the search
// field's keyword, date and person pickers float. It places itself just
// below a screen rectangle (above it when there is no room below), keeps
// inside the main screen's visible area while its pointer aims at the
// rectangle's centre, fades out along a quarter sine when the mouse leaves
// it, and orders out at once when it stops being key. No view of a picker
// ever takes the keyboard focus.
//
// FloatingPickerView: its content view, a translucent black rounded panel
// with a small triangular pointer on its top or bottom edge.
#pragma once

#include "ui/hud/windows/DisappearingWindow.h"

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSTimer.h"

class FloatingPickerView : public NSView {
    KR_DECLARE_CLASS(FloatingPickerView, NSView)
public:
    explicit FloatingPickerView(NSRect frame);
    ~FloatingPickerView() override;

    void _frameChanged(const id &notification) { _addTracking(); }
    void viewDidMoveToWindow() override { _addTracking(); }
    // Only while tracking is on: a tracking rect over the bounds (assumed inside).
    void _addTracking();
    bool useTracking() const { return _useTracking; }
    void setUseTracking(bool flag) { _useTracking = flag; }
    NSTrackingRectTag trackingTag() const { return mTrackingTag; }

    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    NSPoint pointerTip() const { return mPointerTip; }
    // Keeps x as floor(x) + 1, y as given.
    void setPointerTip(NSPoint tip);
    bool isFlipped() const override { return true; }
    void drawRect(NSRect dirtyRect) override;

private:
    NSPoint mPointerTip = NSZeroPoint;
    NSTrackingRectTag mTrackingTag = 0;
    bool _useTracking = false;
};

class FloatingPickerWindow : public DisappearingWindow {
    KR_DECLARE_CLASS(FloatingPickerWindow, DisappearingWindow)
public:
    explicit FloatingPickerWindow(NSRect contentRect);
    ~FloatingPickerWindow() override;

    // Places the window at a screen rectangle and shows it: key and front
    // with makingKey, else only front.
    void showAtRect(NSRect rect, bool makingKey);
    void fadeOut() { fadeOutWithStep(1.0 / 60); }
    void fadeOutQuickly() { fadeOutWithStep(1.0 / 12); }
    // Starts a fade unless one runs.
    void fadeOutWithStep(double step);
    // Ends a fade; the alpha stays where it is.
    void stopFade();
    bool isFading() const { return mFadeTimer.get() != nullptr; }

    NSRect screenRectForKeepVisible() const { return _screenRectForKeepVisible; }
    void setScreenRectForKeepVisible(NSRect rect);
    bool fadesBasedOnMouse() const { return _fadesBasedOnMouse; }
    void setFadesBasedOnMouse(bool flag);
    bool allowKey() const { return _allowKey; }
    void setAllowKey(bool flag) { _allowKey = flag; }
    FloatingPickerView *pickerView() const { return mContentView; }

    bool canBecomeKeyWindow() const override { return _allowKey; }
    bool canBecomeMainWindow() const override { return false; }
    // Nil and the window itself pass; any other responder becomes nil.
    bool makeFirstResponder(NSResponder *responder) override;
    void resignKeyWindow() override;
    void makeKeyAndOrderFront(const id &sender) override;
    void orderFront(const id &sender) override;
    void orderBack(const id &sender) override;
    void orderWindow(NSWindowOrderingMode place, NSInteger otherWindowNumber) override;
    void orderOut(const id &sender) override;
    void orderFrontRegardless() override;
    void mouseMoved(NSEvent *event) override;

    void _fadeCallback(const id &timer);

private:
    void _updateFadeSettings();

    Ref<NSTimer> mFadeTimer;
    double mFadePhase = 0;
    double mFadeStep = 1.0 / 60;
    FloatingPickerView *mContentView = nullptr;  // owned as the content view
    NSRect _screenRectForKeepVisible = NSZeroRect;
    bool _track = false;
    bool _fadesBasedOnMouse = true;
    bool _allowKey = true;
};
