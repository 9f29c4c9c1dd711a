// A fresh virtual screen, application, fake clock and private HOME (time zone
// UTC, see fixtures::VirtualScreenSession) per test, for the controls' tests; pixels read from window backing
// stores.
#pragma once

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/KRFileSystem.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace controls_test {

class ControlsKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("controls-test", NSMakeSize(1024, 768)));
        mScreen = mSession.screen;
        mHome = mSession.home;
    }
    void TearDown() override { mSession.finish(std::make_unique<KRVirtualScreen>()); }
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

    fixtures::VirtualScreenSession mSession;
    KRScopedFakeClock mClock;
    KRVirtualScreen *mScreen = nullptr;
    std::string mHome;
};

}  // namespace controls_test
