// The print editor as its tests drive it on the virtual screen: a 600 x 400
// borderless window, the book view in its content and the controller drawing
// there. A fixture takes these members and makes them once its screen session
// has begun; `closeEditorWindow` lets them go in the order they were made
// backwards (controller, view, window).
#pragma once

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"

#include "platform/AppKit/NSWindow.h"

namespace booktest {

struct EditorWindow {
    void makeEditorWindow() {
        mWindow = makeRef<NSWindow>(NSMakeRect(0, 0, 600, 400), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mView = makeRef<KRBookView>(NSMakeRect(0, 0, 600, 400));
        mWindow->contentView()->addSubview(mView);
        mController = makeRef<KRBookController>();
        mController->setInstalledBookView(mView.get());
    }
    void closeEditorWindow() {
        mController = nullptr;
        mView = nullptr;
        mWindow = nullptr;
    }

    Ref<NSWindow> mWindow;
    Ref<KRBookView> mView;
    Ref<KRBookController> mController;
};

}  // namespace booktest
