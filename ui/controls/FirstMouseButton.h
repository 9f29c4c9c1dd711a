// FirstMouseButton: a push button that may be told not to take a click that
// activates its window. Such a button shows itself disabled while its window
// is not key and comes back to the state its owner asked for when the window
// becomes key; isEnabled reports the owner's request the whole time.
//
// KRPrimeWindowFieldEditor exercises a window's text editing once, invisibly,
// leaving its undo stack, first responder and content unchanged.
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSWindow.h"

// The first-mouse rule shared by the buttons and pop-up buttons that follow
// it: it keeps the owner's request and drives the control's displayed state
// (the base class's enabled state).
class KRFirstMouseRule {
public:
    explicit KRFirstMouseRule(NSControl *control) : mControl(control) {}
    bool acceptsFirstMouse() const { return mAcceptsFirstMouse; }
    void setAcceptsFirstMouse(bool flag);
    void setEnabled(bool flag);
    bool isEnabled() const;
    // The view's hooks and the window's key notifications.
    void viewWillMoveToWindow(NSObject *observer);
    void viewDidMoveToWindow(NSObject *observer);
    void windowBecameKey();
    void windowResignedKey();
    bool windowIsKey() const { return mWindowIsKey; }
    bool wasEnabled() const { return mWasEnabled; }

private:
    bool windowKeyNow() const;
    bool displayed() const;
    void display(bool enabled);
    NSControl *mControl;
    bool mAcceptsFirstMouse = false;
    bool mWasEnabled = true;
    bool mWindowIsKey = false;
};

class FirstMouseButton : public NSButton {
    KR_DECLARE_CLASS(FirstMouseButton, NSButton)
public:
    FirstMouseButton() = default;
    explicit FirstMouseButton(NSRect frame) : NSButton(frame) {}
    ~FirstMouseButton() override;
    bool acceptsFirstMouse(NSEvent *event) override { return mRule.acceptsFirstMouse(); }
    void setAcceptsFirstMouse(bool flag) { mRule.setAcceptsFirstMouse(flag); }
    void setEnabled(bool flag) override { mRule.setEnabled(flag); }
    // The owner's request while the window is not key and first mouse is off.
    bool isEnabled() const { return mRule.isEnabled(); }
    // The state shown (and clicked).
    bool isDisplayedEnabled() const { return NSButton::isEnabled(); }
    void viewWillMoveToWindow(NSWindow *window) override { mRule.viewWillMoveToWindow(this); }
    void viewDidMoveToWindow() override { mRule.viewDidMoveToWindow(this); }
    void _windowBecameKey(NSNotification *notification) { mRule.windowBecameKey(); }
    void _windowResignedKey(NSNotification *notification) { mRule.windowResignedKey(); }

private:
    KRFirstMouseRule mRule{this};
};

void KRPrimeWindowFieldEditor(NSWindow *window);
