// Window warps on a real display: SDL draws the window through its mesh into
// the window's own area. A red window spun half way shows desktop-clear
// pinched sides and red in the middle; a warp removed shows it whole again.
#include "platform/AppKit/AppKit.h"
#include "tests/fixtures/RealDisplay.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "ui/controls/Genie.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

class WarpDisplaySolidView : public NSView {
    KR_DECLARE_CLASS(WarpDisplaySolidView, NSView)
public:
    WarpDisplaySolidView() = default;
    explicit WarpDisplaySolidView(NSRect frame) : NSView(frame) {}
    void drawRect(NSRect) override {
        NSColor::colorWithCalibratedRed(1, 0, 0, 1)->setFill();
        NSRectFill(bounds());
    }
};
KR_DEFINE_CLASS(WarpDisplaySolidView, NSView)

// Handles events with the real clock for the seconds.
void settle(double seconds) { fixtures::runEventsFor(seconds); }

class RealDisplayWarpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(fixtures::installRealDisplay());
    }
    void TearDown() override {
        fixtures::restoreVirtualScreen();
    }
    // R, G, B of the window's picture as the display shows it, at a point of
    // the window (top-left origin, y down).
    std::array<int, 3> shown(NSWindow *window, size_t x, size_t y) {
        CGImageRef image = KRWindowServer::shared()->copyWindowImage(window);
        uint8_t argb[4] = {0, 0, 0, 0};
        KRImageGetPixelARGB(image, x, y, argb);
        CGImageRelease(image);
        return {argb[1], argb[2], argb[3]};
    }
};

}  // namespace

TEST_F(RealDisplayWarpTest, SpinDrawsThroughTheMeshAndProgressZeroRestores) {
    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 200, 100), NSBorderlessWindowMask, NSBackingStoreBuffered,
                                    false);
    window->setReleasedWhenClosed(false);
    window->setContentView(makeRef<WarpDisplaySolidView>(NSMakeRect(0, 0, 200, 100)));
    window->makeKeyAndOrderFront(nullptr);
    window->display();
    settle(0.3);
    const std::array<int, 3> red{255, 0, 0};
    EXPECT_EQ(shown(window.get(), 5, 50), red);
    // Half a spin: the image spans window x 50 … 149.
    spinWindow(window.get(), 3, 0.5f);
    settle(0.2);
    EXPECT_NE(shown(window.get(), 5, 50), red) << "the pinched side is no longer the window";
    EXPECT_EQ(shown(window.get(), 100, 50), red) << "the middle is";
    spinWindow(window.get(), 3, 0.0f);
    settle(0.2);
    EXPECT_EQ(shown(window.get(), 5, 50), red) << "whole again";
    window->close();
}
