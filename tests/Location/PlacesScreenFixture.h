// The places views' fixture: a fresh virtual screen and application, a
// private HOME, UTC and the C locale; the program's own window server again
// afterwards (the other suites' alerts answer their defaults there).
#pragma once

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSUserDefaults.h"

#include "tests/fixtures/VirtualScreenSession.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace places_test {

// A virtual screen and application for one test, with their environment.
struct ScreenSession {
    void start() {
        ASSERT_TRUE(session.begin("krplacesui", NSMakeSize(1280, 800)));
        home = session.home;
        screen = session.screen;
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 600, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->makeKeyAndOrderFront(nullptr);
    }
    void stop() {
        KRVirtualScreen::drain();
        window = nullptr;
        session.finish(nullptr);
    }
    // The window's pixel (alpha, red, green, blue) at a point of the view, after drawing.
    static std::array<int, 4> pixelAt(NSView *view, NSPoint local) {
        NSWindow *w = view->window();
        w->display();
        const NSPoint base = view->convertPointToView(local, nullptr);
        CGImageRef image = w->copyBackingImage();
        uint8_t argb[4] = {0, 0, 0, 0};
        KRImageGetPixelARGB(image, size_t(base.x), CGImageGetHeight(image) - 1 - size_t(base.y), argb);
        CGImageRelease(image);
        return {argb[0], argb[1], argb[2], argb[3]};
    }

    // The pixels of a rectangle of the view, after drawing, whose (red, green, blue) pass a test.
    template <class Test>
    static int pixelsIn(NSView *view, NSRect rect, Test test) {
        NSWindow *w = view->window();
        w->display();
        CGImageRef image = w->copyBackingImage();
        int count = 0;
        for (int y = int(NSMinY(rect)); y < int(NSMaxY(rect)); ++y)
            for (int x = int(NSMinX(rect)); x < int(NSMaxX(rect)); ++x) {
                const NSPoint base = view->convertPointToView(NSMakePoint(x, y), nullptr);
                uint8_t argb[4] = {0, 0, 0, 0};
                KRImageGetPixelARGB(image, size_t(base.x), CGImageGetHeight(image) - 1 - size_t(base.y), argb);
                count += test(argb[1], argb[2], argb[3]);
            }
        CGImageRelease(image);
        return count;
    }

    fixtures::VirtualScreenSession session;
    std::string home;
    KRVirtualScreen *screen = nullptr;
    Ref<NSWindow> window;
};

class PlacesScreen : public ::testing::Test, protected ScreenSession {
protected:
    void SetUp() override { start(); }
    void TearDown() override { stop(); }
};

}  // namespace places_test
