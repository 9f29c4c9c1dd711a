#include "platform/AppKit/NSWindowController.h"

KR_DEFINE_CLASS(NSWindowController, NSResponder)

KR_METHODS(NSWindowController) { cls.addMethod("showWindow:", &NSWindowController::showWindow); }

NSWindowController::NSWindowController(NSWindow *window) { setWindow(window); }

NSWindowController::~NSWindowController() {
    if (mWindow && mWindow->nextResponder() == this) mWindow->setNextResponder(nullptr);
}

NSWindow *NSWindowController::window() {
    if (!mWindow && !mLoading) {
        mLoading = true;
        windowWillLoad();
        loadWindow();
        mLoading = false;
        if (mWindow) windowDidLoad();
    }
    return mWindow.get();
}

void NSWindowController::setWindow(NSWindow *window) {
    if (mWindow && mWindow->nextResponder() == this) mWindow->setNextResponder(nullptr);
    mWindow = window;
    if (mWindow) mWindow->setNextResponder(this);
}

void NSWindowController::showWindow(const id &) {
    if (NSWindow *w = window()) w->makeKeyAndOrderFront(self());
}

void NSWindowController::close() {
    if (mWindow) mWindow->close();
}
