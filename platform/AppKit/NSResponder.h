// NSResponder: the responder chain. Views, windows and the application are
// responders; each has a next responder (a view's is its superview, the
// content view's is its window). Events a responder does not handle go on to
// the next one. Actions with a nil target travel the chain (NSApplication::
// sendAction): an object takes an action when it responds to the action's
// selector, i.e. registered it with KR_METHODS.
//
// Informal protocols of the platform are C++ mix-in classes here
// (NSUserInterfaceValidations below, NSApplicationDelegate, NSWindowDelegate,
// ...): an object adopts one by deriving from it as well as from NSObject, and
// overrides the messages it answers.
#pragma once

#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSObject.h"

class NSEvent;
class NSString;
class NSUndoManager;

// Something that sends an action and can be enabled or disabled by
// validation (controls, and later menu items).
class NSValidatedUserInterfaceItem {
public:
    virtual ~NSValidatedUserInterfaceItem() = default;
    virtual SEL action() const = 0;
    virtual NSInteger tag() const = 0;
};

// Adopted by objects that decide whether an item whose action they take is
// enabled. An object that takes the action without adopting this enables it.
class NSUserInterfaceValidations {
public:
    virtual ~NSUserInterfaceValidations() = default;
    virtual bool validateUserInterfaceItem(NSValidatedUserInterfaceItem *item) = 0;
};

class NSResponder : public NSObject {
    KR_DECLARE_CLASS(NSResponder, NSObject)
public:
    NSResponder() = default;

    // Not retained (the chain follows ownership the other way).
    NSResponder *nextResponder() const { return mNextResponder.get(); }
    virtual void setNextResponder(NSResponder *responder) { mNextResponder = responder; }

    // First-responder rules: a window makes a responder first only when it
    // accepts, the old one resigns and the new one becomes.
    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }
    // Sent to a window's first responder when the window becomes or stops
    // being the key window (after the window's own handling).
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    // Event messages: each passes the event to the next responder by default;
    // the end of the chain calls noResponderFor (a beep for key downs).
    virtual void mouseDown(NSEvent *event);
    virtual void mouseUp(NSEvent *event);
    virtual void mouseDragged(NSEvent *event);
    virtual void mouseMoved(NSEvent *event);
    virtual void mouseEntered(NSEvent *event);
    virtual void mouseExited(NSEvent *event);
    virtual void rightMouseDown(NSEvent *event);
    virtual void rightMouseUp(NSEvent *event);
    virtual void rightMouseDragged(NSEvent *event);
    virtual void scrollWheel(NSEvent *event);
    virtual void keyDown(NSEvent *event);
    virtual void keyUp(NSEvent *event);
    virtual void flagsChanged(NSEvent *event);
    // Touchpad gestures: a window sends every event of one gesture, from its
    // begin to its end, to the view that was under the pointer at its begin.
    virtual void beginGestureWithEvent(NSEvent *event);
    virtual void endGestureWithEvent(NSEvent *event);
    virtual void magnifyWithEvent(NSEvent *event);
    virtual void rotateWithEvent(NSEvent *event);
    virtual void swipeWithEvent(NSEvent *event);
    // Raw touches of a touchpad, to a view that accepts touch events: every
    // event of one sequence (first finger down to last finger up) goes to the
    // view that took its first touch.
    virtual void touchesBeganWithEvent(NSEvent *event);
    virtual void touchesMovedWithEvent(NSEvent *event);
    virtual void touchesEndedWithEvent(NSEvent *event);
    virtual void touchesCancelledWithEvent(NSEvent *event);
    // A key down with the command key goes through performKeyEquivalent of
    // the window's views first; YES when one took it.
    virtual bool performKeyEquivalent(NSEvent *event) { return false; }
    virtual void noResponderFor(SEL eventSelector);

    // Sends `action` with `object` to this responder when it responds to it,
    // else to the next responder; YES when someone took it.
    virtual bool tryToPerform(SEL action, const id &object);

    // The undo manager of the responder: the next responder's by default (a
    // window answers its own).
    virtual NSUndoManager *undoManager() const;

    // The window layout's last step (see "Window layouts" in
    // docs/platform.md): outlets and actions are connected.
    virtual void awakeFromNib() {}

private:
    KRWeak<NSResponder> mNextResponder;
};

// Whether an object takes an action: it responds to the selector.
bool KRRespondsToAction(NSObject *target, SEL action);
// Sends the action: the object receives sel with the sender as argument.
// Answers NO when the object does not respond.
bool KRPerformAction(NSObject *target, SEL action, const id &sender);
