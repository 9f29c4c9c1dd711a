// A fresh virtual screen and application per test, the fake clock, a private
// HOME and UTC; helpers that move time on, read window pixels and count
// actions.
#pragma once

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/CoreGraphics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace controlsshared {

// Takes the action "fire:" and remembers the sender and its value.
class ActionCounter : public NSObject {
    KR_DECLARE_CLASS(ActionCounter, NSObject)
public:
    ActionCounter() = default;
    void fire(const id &sender);
    int fired = 0;
    id lastSender;
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "controls-test", mHome));
        setenv("HOME", mHome.c_str(), 1);
        setenv("KR_DEFAULTS_ROOT", mHome.c_str(), 1);
        setenv("TZ", "UTC", 1);
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(800, 600), 1));
        NSApplication::sharedApplication();
    }
    void TearDown() override {
        KRVirtualScreen::drain();
        NSApplication::resetSharedApplication();
        // Written now, not into the removed folder at the exit.
        NSUserDefaults::resetStandardUserDefaults();
        kr::fs::removeItem(mHome);
    }
    static KRVirtualScreen *screen() { return KRVirtualScreen::current(); }
    Ref<NSWindow> makeWindow(NSRect content = NSMakeRect(100, 100, 300, 200)) {
        auto w = makeRef<NSWindow>(content, NSTitledWindowMask, NSBackingStoreBuffered, false);
        w->setReleasedWhenClosed(false);
        w->makeKeyAndOrderFront(nullptr);
        return w;
    }
    // Lets fake time pass and fires the timers that are due.
    void wait(NSTimeInterval seconds) {
        mClock.clock().advance(seconds);
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, mClock.now());
        KRVirtualScreen::drain();
    }
    // A window pixel at a base point (y up): A, R, G, B.
    static std::array<int, 4> pixel(NSWindow *window, NSPoint base) {
        window->display();
        CGImageRef image = window->copyBackingImage();
        uint8_t argb[4] = {0, 0, 0, 0};
        size_t h = CGImageGetHeight(image);
        KRImageGetPixelARGB(image, static_cast<size_t>(base.x), h - 1 - static_cast<size_t>(base.y), argb);
        CGImageRelease(image);
        return {argb[0], argb[1], argb[2], argb[3]};
    }
    // A screen point of a view's own point.
    static NSPoint screenPoint(NSView *view, NSPoint p) {
        return view->window()->convertBaseToScreen(view->convertPointToView(p, nullptr));
    }
    KRScopedFakeClock mClock;
    std::string mHome;
};

}  // namespace controlsshared
