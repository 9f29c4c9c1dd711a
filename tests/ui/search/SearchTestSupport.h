// The fixture of the search field's tests: a fresh 1024×768 virtual screen and
// application, the fake clock, a private HOME, UTC and the C locale; a target
// that counts the actions it gets, and helpers that press and release at
// points of a view and let fake time pass.
#pragma once

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace searchtest {

// Takes "changed:" and "canceled:", keeping every sender's kind of call.
class SearchTarget : public NSObject {
    KR_DECLARE_CLASS(SearchTarget, NSObject)
public:
    SearchTarget() = default;
    void changed(const id &sender) {
        ++changes;
        lastSender = sender;
        if (onChange) onChange(sender);
    }
    void canceled(const id &sender) {
        ++cancels;
        lastSender = sender;
    }
    int changes = 0, cancels = 0;
    id lastSender;
    std::function<void(const id &)> onChange;
};

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("search-test", NSMakeSize(1024, 768)));
        mScreen = mSession.screen;
        mHome = mSession.home;
        KRSetMouseLocation(NSMakePoint(-500, -500));
    }
    void TearDown() override { mSession.finish(std::make_unique<KRVirtualScreen>()); }
    Ref<NSWindow> makeWindow(NSRect content = NSMakeRect(100, 400, 400, 200)) {
        auto w = makeRef<NSWindow>(content, NSTitledWindowMask, NSBackingStoreBuffered, false);
        w->setReleasedWhenClosed(false);
        w->makeKeyAndOrderFront(nullptr);
        return w;
    }
    void drain() { KRVirtualScreen::drain(); }
    // Lets fake time pass and fires the default-mode timers that are due.
    void wait(NSTimeInterval seconds) {
        const double until = mClock.now() + seconds;
        for (int pass = 0; mClock.now() < until; ++pass) {
            ASSERT_LT(pass, 100000) << "the run loop does not reach the time";
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, until);
        }
        drain();
    }
    static NSPoint screenPoint(NSView *view, NSPoint local) {
        return view->window()->convertBaseToScreen(view->convertPointToView(local, nullptr));
    }
    static NSPoint centerOf(NSView *view) {
        NSRect b = view->bounds();
        return screenPoint(view, NSMakePoint(NSMidX(b), NSMidY(b)));
    }
    // The grey (green channel) of the window's backing store at a point of
    // the view, after the window is drawn.
    static int greyAt(NSView *view, NSPoint local) {
        NSWindow *w = view->window();
        w->display();
        const NSPoint base = view->convertPointToView(local, nullptr);
        CGImageRef image = w->copyBackingImage();
        uint8_t argb[4] = {0, 0, 0, 0};
        KRImageGetPixelARGB(image, size_t(base.x), CGImageGetHeight(image) - 1 - size_t(base.y), argb);
        CGImageRelease(image);
        return argb[1];
    }
    // A press and a release at a view's centre (modifier flags on both).
    void clickView(NSView *view, unsigned long modifiers = 0) {
        mScreen->click(centerOf(view), modifiers);
        drain();
    }

    fixtures::VirtualScreenSession mSession;
    KRScopedFakeClock mClock{1000};
    KRVirtualScreen *mScreen = nullptr;
    std::string mHome;
};

}  // namespace searchtest
