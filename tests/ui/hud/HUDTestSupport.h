// Shared fixture of the HUD kit's window tests: a 1280×800 virtual screen,
// the fake clock at 1000, HOME in a temporary folder, and a window that
// records every frame and alpha it is given.
#pragma once

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace hudtest {

struct Change {
    NSRect frame;  // zero rect for alpha changes
    float alpha;   // -1 for frame changes
};

// Adds recording of frames and alphas to any window class; `onChange` runs
// after each change (tests use it to do hostile things mid-flight).
template <class Base>
class Recording : public Base {
public:
    using Base::Base;
    void setFrame(NSRect frame, bool display, bool animate = false) override {
        Base::setFrame(frame, display, animate);
        changes.push_back({frame, -1});
        if (onChange) onChange();
    }
    void setAlphaValue(CGFloat alpha) override {
        Base::setAlphaValue(alpha);
        changes.push_back({NSZeroRect, float(alpha)});
        if (onChange) onChange();
    }
    std::vector<NSRect> frames() const {
        std::vector<NSRect> out;
        for (const Change &c : changes)
            if (c.alpha < 0) out.push_back(c.frame);
        return out;
    }
    std::vector<float> alphas() const {
        std::vector<float> out;
        for (const Change &c : changes)
            if (c.alpha >= 0) out.push_back(c.alpha);
        return out;
    }
    std::vector<Change> changes;
    std::function<void()> onChange;
};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "hud-test", mHome));
        setenv("HOME", mHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", mHome.c_str(), 1);
        // Its own defaults too, whatever folder an earlier test named.
        NSUserDefaults::resetStandardUserDefaults();
        setenv("KR_DEFAULTS_ROOT", mHome.c_str(), 1);
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1));
        NSApplication::sharedApplication();
        KRSetMouseLocation(NSMakePoint(-500, -500));
    }
    void TearDown() override {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
        // Written now, not into the removed folder at the exit.
        NSUserDefaults::resetStandardUserDefaults();
        kr::fs::removeItem(mHome);
    }
    static KRVirtualScreen *screen() { return KRVirtualScreen::current(); }
    // An opaque white window behind everything, on the whole screen.
    Ref<NSWindow> whiteBackdrop() {
        auto w = makeRef<NSWindow>(NSMakeRect(0, 0, 1280, 800), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        w->setReleasedWhenClosed(false);
        w->setBackgroundColor(NSColor::whiteColor());
        w->orderFront(nullptr);
        w->display();
        return w;
    }
    KRScopedFakeClock clock{1000};
    std::string mHome;
};

struct Pixel {
    int r, g, b, a;
};
// The pixel of an image at (x, y), y counted from the image's top.
inline Pixel pixelAt(CGImageRef image, int x, int yFromTop) {
    std::vector<uint8_t> p = KRImageARGBPixels(image);
    size_t width = CGImageGetWidth(image);
    size_t i = (size_t(yFromTop) * width + size_t(x)) * 4;
    uint32_t word = uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24;
    return {int(word >> 16 & 255), int(word >> 8 & 255), int(word & 255), int(word >> 24)};
}
// The screen's pixel at a screen point (y up, as the kit counts).
inline Pixel screenPixel(int x, int y) {
    CGImageRef image = KRVirtualScreen::current()->copyScreenImage();
    Pixel p = pixelAt(image, x, int(CGImageGetHeight(image)) - 1 - y);
    CGImageRelease(image);
    return p;
}

inline ::testing::AssertionResult sameRect(NSRect got, NSRect want) {
    if (NSEqualRects(got, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.origin.x << ", " << got.origin.y << ", " << got.size.width
                                         << ", " << got.size.height << ") want (" << want.origin.x << ", "
                                         << want.origin.y << ", " << want.size.width << ", " << want.size.height << ")";
}

}  // namespace hudtest
