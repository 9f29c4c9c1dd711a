// The print editor as its tests drive it on the virtual screen: a 600 x 400
// borderless window, the book view in its content and the controller drawing
// there. A fixture takes these members and makes them once its screen session
// has begun; `closeEditorWindow` lets them go in the order they were made
// backwards (controller, view, window).
#pragma once

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSWindow.h"

#include <cstdint>
#include <vector>

namespace booktest {

struct Pixel {
    int r, g, b;
};

// The window's pixel at a window point (y up), drawn anew on the virtual screen.
inline Pixel windowPixel(NSWindow *window, int x, int y) {
    window->display();
    CGImageRef image = KRVirtualScreen::current()->copyWindowImage(window);
    std::vector<uint8_t> p = KRImageARGBPixels(image);
    const size_t width = CGImageGetWidth(image), row = CGImageGetHeight(image) - 1 - size_t(y);
    CGImageRelease(image);
    const size_t i = (row * width + size_t(x)) * 4;
    const uint32_t word = uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24;
    return {int(word >> 16 & 255), int(word >> 8 & 255), int(word & 255)};
}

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
