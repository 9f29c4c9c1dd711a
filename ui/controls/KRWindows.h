// Two window classes of the program and the close requests of one of them.
//
// PlainWindow: borderless with a shadow whatever style it is made with, yet
// able to become key (a window laid over a view of another window).
//
// VistroWindow: a window whose close can be vetoed by a queue of requests
// (each a target and a selector answering a yes/no object) and whose standard
// close button quits the application.
#pragma once

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSWindow.h"

#include <vector>

class PlainWindow : public NSWindow {
    KR_DECLARE_CLASS(PlainWindow, NSWindow)
public:
    // initWithContentRect:styleMask:backing:defer: always borderless and not
    // deferred; the backing type is kept.
    PlainWindow(NSRect contentRect, unsigned styleMask, NSBackingStoreType backing, bool defer);
    PlainWindow() : PlainWindow(NSMakeRect(0, 0, 100, 100), NSBorderlessWindowMask, NSBackingStoreBuffered, false) {}
    bool canBecomeKeyWindow() const override { return true; }
};

// One close request: the target (retained) and the message sent to it.
class WindowCloseRequestor : public NSObject {
    KR_DECLARE_CLASS(WindowCloseRequestor, NSObject)
public:
    WindowCloseRequestor() = default;
    WindowCloseRequestor(const id &target, SEL selector);  // initWithTarget:selector:
    id target() const { return mTarget; }
    void setTarget(const id &target) { mTarget = target; }
    SEL selector() const { return mSelector; }
    void setSelector(SEL selector) { mSelector = selector; }
    // Equal when the selectors are the same and the targets are equal.
    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;

private:
    id mTarget;
    SEL mSelector;
};

class VistroWindow : public NSWindow {
    KR_DECLARE_CLASS(VistroWindow, NSWindow)
public:
    using NSWindow::NSWindow;
    VistroWindow() = default;

    // The standard close button quits the application instead of closing.
    void awakeFromNib() override;
    void addToCloseQueue(const id &target, SEL selector);
    // Removes every request of the target.
    void removeFromCloseQueue(const id &target);
    // Removes every request equal to the pair.
    void removeFromCloseQueue(const id &target, SEL selector);
    // Asks the requests in order; the first NO keeps the window open.
    bool windowShouldClose(NSWindow *sender) override;
    NSUInteger closeQueueCount() const { return mCloseQueue.size(); }

private:
    std::vector<Ref<WindowCloseRequestor>> mCloseQueue;
};
