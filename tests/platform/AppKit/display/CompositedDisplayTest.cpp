// Translucent windows on a composited X display: the test starts its own
// compositor (xcompmgr) on the virtual X server; a window that is not opaque
// gets the server's 32-bit visual, and its premultiplied pixels blend with
// the window below as the X server's own picture of the screen shows
// (read by ImageMagick's import, not through SDL).
#include "platform/AppKit/AppKit.h"
#include "tests/fixtures/RealDisplay.h"
#include "platform/AppKit/KRVirtualScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Last: it brings in Xlib, whose macros (None, Bool) clash with the headers above.
#include "XDisplaySupport.h"

using namespace xdisplay;

namespace {

Ref<NSWindow> plainWindow(NSRect frame, const char *title, const Ref<NSColor> &background, bool opaque) {
    auto w = makeRef<NSWindow>(frame, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    w->setTitle(NSString::stringWithUTF8String(title));
    w->setReleasedWhenClosed(false);
    w->setOpaque(opaque);
    w->setHasShadow(false);
    w->setBackgroundColor(background);
    w->orderFront(nullptr);
    w->display();
    return w;
}

class RealDisplayCompositedTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "no X display: run under xvfb-run";
        startCompositor();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(fixtures::installRealDisplay());
    }
    void TearDown() override {
        fixtures::restoreVirtualScreen();
        stopCompositor();
    }

    void startCompositor() {
        std::string failure = mCompositor.start();
        ASSERT_EQ(failure, "");
    }
    void stopCompositor() { mCompositor.stop(); }

    Compositor mCompositor;
};

}  // namespace

TEST_F(RealDisplayCompositedTest, OnlyWindowsThatAreNotOpaqueGetTheThirtyTwoBitVisual) {
    struct Case {
        const char *title;
        bool opaque;
        const char *depth;
    } cases[] = {{"Opaque", true, "Depth: 24"}, {"Translucent", false, "Depth: 32"}};
    for (const Case &c : cases) {
        auto w = plainWindow(NSMakeRect(40, 40, 120, 80), c.title, NSColor::whiteColor(), c.opaque);
        unsigned long xid = 0;
        EXPECT_TRUE(runUntil([&] { return (xid = xWindowOf(sdlWindowTitled(c.title))) != 0; }, 3)) << c.title;
        std::string info = output("xwininfo -id " + std::to_string(xid));
        EXPECT_NE(info.find(c.depth), std::string::npos) << c.title << ": " << info;
        w->close();
    }
}

TEST_F(RealDisplayCompositedTest, TranslucentWindowBlendsWithTheWindowBelow) {
    // A window at {100, 300, 200 × 100} covers x 100…299 and, from the top
    // of a screen H high, y H − 400 … H − 301.
    auto below = plainWindow(NSMakeRect(100, 300, 200, 100), "Below", NSColor::whiteColor(), true);
    // Black at 0.75 alpha over white: 255 · 0.25 = 64 (the colours in the
    // table are the X server's, hand-computed).
    auto above = plainWindow(NSMakeRect(150, 300, 100, 100), "Above",
                             NSColor::colorWithCalibratedWhite(0, 0.75f), false);
    const int top = static_cast<int>(NSScreen::mainScreen()->frame().size.height) - 400;
    struct Point {
        int x, y, value;
    } points[] = {{120, top + 50, 255}, {200, top + 50, 64}, {240, top + 10, 64}, {280, top + 90, 255}};
    std::array<int, 3> got{};
    runUntil(
        [&] {
            got = rootPixel(200, top + 50);
            return std::abs(got[0] - 64) <= 2;
        },
        5);
    for (const Point &p : points) {
        std::array<int, 3> rgb = rootPixel(p.x, p.y);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], p.value, 2) << p.x << "," << p.y << " channel " << c;
    }
    above->close();
    below->close();
}
