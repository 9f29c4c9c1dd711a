// A fresh virtual screen, application, fake clock and private HOME (time zone
// UTC) per test, for the controls' tests; pixels read from window backing
// stores.
#pragma once

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/KRFileSystem.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace controls_test {

class ControlsKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "controls-test", mHome));
        setenv("HOME", mHome.c_str(), 1);
        setenv("KR_DEFAULTS_ROOT", mHome.c_str(), 1);
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        NSUserDefaults::resetStandardUserDefaults();
        NSApplication::resetSharedApplication();
        auto screen = std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1);
        mScreen = screen.get();
        KRWindowServer::setShared(std::move(screen));
        NSApplication::sharedApplication();
    }
    void TearDown() override {
        KRVirtualScreen::drain();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
        NSUserDefaults::resetStandardUserDefaults();
        kr::fs::removeItem(mHome);
    }
    Ref<NSWindow> makeWindow(NSRect content, unsigned style = NSBorderlessWindowMask) {
        auto w = makeRef<NSWindow>(content, style, NSBackingStoreBuffered, false);
        w->setReleasedWhenClosed(false);
        w->makeKeyAndOrderFront(nullptr);
        return w;
    }
    // A window's backing-store pixel at a base point (y up) as A, R, G, B.
    static std::array<int, 4> pixel(NSWindow *window, NSPoint base) {
        CGImageRef image = window->copyBackingImage();
        auto p = pixelOf(image, static_cast<size_t>(base.x),
                         CGImageGetHeight(image) - 1 - static_cast<size_t>(base.y));
        CGImageRelease(image);
        return p;
    }
    // A pixel of an image, rows from the top, as A, R, G, B.
    static std::array<int, 4> pixelOf(CGImageRef image, size_t x, size_t y) {
        uint8_t argb[4] = {0, 0, 0, 0};
        KRImageGetPixelARGB(image, x, y, argb);
        return {argb[0], argb[1], argb[2], argb[3]};
    }

    KRScopedFakeClock mClock;
    KRVirtualScreen *mScreen = nullptr;
    std::string mHome;
};

}  // namespace controls_test
