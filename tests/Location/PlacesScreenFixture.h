// The places views' fixture: a fresh virtual screen and application, a
// private HOME, UTC and the C locale; the program's own window server again
// afterwards (the other suites' alerts answer their defaults there).
#pragma once

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSUserDefaults.h"

#include "tests/fixtures/model/ModelFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace places_test {

// A virtual screen and application for one test, with their environment.
struct ScreenSession {
    void start() {
        home = fixtures::makeTempFolder("krplacesui");
        setenv("HOME", home.c_str(), 1);
        setenv("KR_DEFAULTS_ROOT", (home + "/defaults").c_str(), 1);
        setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
        NSUserDefaults::resetStandardUserDefaults();
        NSApplication::resetSharedApplication();
        auto virtualScreen = std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1);
        screen = virtualScreen.get();
        KRWindowServer::setShared(std::move(virtualScreen));
        NSApplication::sharedApplication();
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 600, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->makeKeyAndOrderFront(nullptr);
    }
    void stop() {
        KRVirtualScreen::drain();
        window = nullptr;
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(nullptr);
        NSUserDefaults::resetStandardUserDefaults();
        fixtures::removeTree(home);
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
