// NSWindowController: the owner of one window. The window comes from
// setWindow (or the constructor), or from the layout's builder function,
// which a subclass runs in the named hook loadWindow the first time the
// window is asked for (windowWillLoad and windowDidLoad around it).
#pragma once

#include "platform/AppKit/NSWindow.h"

class NSWindowController : public NSResponder {
    KR_DECLARE_CLASS(NSWindowController, NSResponder)
public:
    NSWindowController() = default;
    explicit NSWindowController(NSWindow *window);  // initWithWindow:
    ~NSWindowController() override;

    // The window, loaded on first use.
    NSWindow *window();
    void setWindow(NSWindow *window);
    bool isWindowLoaded() const { return mWindow.get() != nullptr; }
    // Shows the window in front and makes it key.
    void showWindow(const id &sender);
    // Closes the window.
    void close();

    // Named hooks: the layout's builder runs in loadWindow.
    virtual void loadWindow() {}
    virtual void windowWillLoad() {}
    virtual void windowDidLoad() {}

private:
    Ref<NSWindow> mWindow;
    bool mLoading = false;
};
