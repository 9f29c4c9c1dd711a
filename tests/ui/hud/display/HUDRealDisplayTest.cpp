// HUD windows on a composited real display: a translucent HUD panel over a
// white window as the X server shows it (and as the virtual screen does), a
// fade window's opacity and place after it goes off, a slide window parked
// one row on the screen, and an auto-hide window following the pointer
// moved by xdotool. Everything is read from the X server (import, xprop,
// xwininfo), never from SDL's surfaces.
#include "ui/hud/windows/DisappearingWindow.h"
#include "tests/fixtures/RealDisplay.h"
#include "ui/hud/windows/HUDWindow.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <climits>
#include <regex>

// Last: it brings in Xlib, whose macros (None, Bool) clash with the headers above.
#include "XDisplaySupport.h"

using namespace xdisplay;

namespace {

// A number that xwininfo prints after `label`, or INT_MIN.
int infoNumber(const std::string &info, const std::string &label) {
    std::smatch m;
    if (!std::regex_search(info, m, std::regex(label + ":\\s*(-?[0-9]+)"))) return INT32_MIN;
    return std::atoi(m[1].str().c_str());
}

class HUDRealDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "hud-display", mHome));
        setenv("HOME", mHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", mHome.c_str(), 1);
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        const char *display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "no X display: run under xvfb-run";
        ASSERT_EQ(mCompositor.start(), "");
        // The pointer away from every window the tests make.
        output("xdotool mousemove 1 1");
    }
    void TearDown() override {
        fixtures::restoreVirtualScreen();
        mCompositor.stop();
        // Written now, not into the removed folder at the exit.
        NSUserDefaults::resetStandardUserDefaults();
        kr::fs::removeItem(mHome);
    }
    void useRealDisplay() {
        ASSERT_NO_FATAL_FAILURE(fixtures::installRealDisplay());
    }
    void useVirtualScreen(NSSize size) {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(size, 1));
        NSApplication::sharedApplication();
    }
    static int screenHeight() { return static_cast<int>(NSScreen::mainScreen()->frame().size.height); }
    // The X window of a kit window, once SDL has made it.
    static unsigned long xWindowTitled(const char *title) {
        unsigned long xid = 0;
        runUntil([&] { return (xid = xWindowOf(sdlWindowTitled(title))) != 0; }, 3);
        return xid;
    }
    static std::string info(unsigned long xid) { return output("xwininfo -id " + std::to_string(xid)); }
    // xwininfo's top of the window reaches `top` within a few seconds.
    static bool reachesTop(unsigned long xid, int top) {
        return runUntil([&] { return infoNumber(info(xid), "Absolute upper-left Y") == top; }, 4);
    }

    Ref<NSWindow> whiteWindow(NSRect frame) {
        auto w = makeRef<NSWindow>(frame, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        w->setTitle("White"_ns);
        w->setReleasedWhenClosed(false);
        w->setHasShadow(false);
        w->setBackgroundColor(NSColor::whiteColor());
        w->orderFront(nullptr);
        w->display();
        return w;
    }
    Ref<HUDWindow> hudOverWhite() {
        NSUserDefaults::standardUserDefaults()->setBool(true, "TransparentHUD"_ns);
        mWhite = whiteWindow(NSMakeRect(50, 50, 300, 250));
        Ref<HUDWindow> hud = HUDWindow::HUDWindowWithContentRect(NSMakeRect(100, 100, 200, 150), "Adjust"_ns,
                                                                  nullptr, false, true);
        hud->setHasShadow(false);
        hud->instantOnIfNecessary();
        hud->display();
        return hud;
    }
    Ref<DisappearingWindow> slideWindow(NSRect rect, const char *title) {
        auto w = makeRef<DisappearingWindow>(rect, NSBorderlessWindowMask, NSBackingStoreBuffered, false,
                                             DisappearingWindowTypeSlide);
        w->setTitle(NSString::stringWithUTF8String(title));
        w->setReleasedWhenClosed(false);
        w->setHasShadow(false);
        w->setBackgroundColor(NSColor::grayColor());
        w->instantOnIfNecessary();
        w->display();
        return w;
    }

    Compositor mCompositor;
    std::string mHome;
    Ref<NSWindow> mWhite;
};

}  // namespace

TEST_F(HUDRealDisplayTest, FadeHUDOverWhiteShowsTheBodyAsTheVirtualScreenDoes) {
    // Kit points (y up): the body, the title bar left of the title, the white
    // window beside the panel.
    struct Point {
        int x, y;
    } points[] = {{200, 150}, {140, 240}, {320, 150}};
    useVirtualScreen(NSMakeSize(640, 480));
    std::array<int, 3> virtualReds{};
    {
        Ref<HUDWindow> hud = hudOverWhite();
        CGImageRef image = KRVirtualScreen::current()->copyScreenImage();
        std::vector<uint8_t> p = KRImageARGBPixels(image);
        const size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
        for (int i = 0; i < 3; ++i) {
            size_t at = ((height - 1 - size_t(points[i].y)) * width + size_t(points[i].x)) * 4;
            uint32_t word = uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16;
            virtualReds[i] = int(word >> 16 & 255);
        }
        CGImageRelease(image);
        hud->close();
        mWhite->close();
    }
    useRealDisplay();
    Ref<HUDWindow> hud = hudOverWhite();
    const int h = screenHeight();
    auto xy = [&](const Point &p) { return std::array<int, 2>{p.x, h - 1 - p.y}; };
    std::array<int, 3> body{};
    // 0.85 × 32 + 0.15 × 255 over white, hand-computed: 65.
    runUntil(
        [&] {
            body = rootPixel(xy(points[0])[0], xy(points[0])[1]);
            return std::abs(body[0] - 65) <= 2;
        },
        5);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(body[c], 65, 2) << "body channel " << c;
    for (int i = 0; i < 3; ++i) {
        std::array<int, 3> rgb = rootPixel(xy(points[i])[0], xy(points[i])[1]);
        EXPECT_NEAR(rgb[0], virtualReds[i], 2) << points[i].x << "," << points[i].y;
    }
    EXPECT_EQ(rootPixel(xy(points[2])[0], xy(points[2])[1])[0], 255);
    hud->close();
    mWhite->close();
}

TEST_F(HUDRealDisplayTest, FadeWindowOffHasOpacityZeroAtItsOffRect) {
    useRealDisplay();
    Ref<HUDWindow> hud = hudOverWhite();
    const int h = screenHeight();
    unsigned long xid = xWindowTitled("Adjust");
    ASSERT_NE(xid, 0u);
    ASSERT_TRUE(hud->animateOff());
    // 200 × 150 at (100, 100), in the lower half: parked with one row left
    // at the bottom, y −149 in kit points, its top on the screen's last row.
    EXPECT_TRUE(reachesTop(xid, h - 1)) << info(xid);
    std::string text = info(xid);
    EXPECT_EQ(infoNumber(text, "Absolute upper-left X"), 100) << text;
    EXPECT_EQ(infoNumber(text, "Width"), 200) << text;
    EXPECT_EQ(infoNumber(text, "Height"), 150) << text;
    std::string opacity;
    runUntil(
        [&] {
            opacity = output("xprop -id " + std::to_string(xid) + " _NET_WM_WINDOW_OPACITY");
            return opacity.find("= 0\n") != std::string::npos;
        },
        3);
    EXPECT_NE(opacity.find("_NET_WM_WINDOW_OPACITY(CARDINAL) = 0\n"), std::string::npos) << opacity;
    hud->close();
    mWhite->close();
}

TEST_F(HUDRealDisplayTest, SlideWindowAtTheTopHidesAtMinusNinetyNine) {
    useRealDisplay();
    const int h = screenHeight();
    Ref<DisappearingWindow> w = slideWindow(NSMakeRect(100, h - 150, 400, 100), "Slide");
    unsigned long xid = xWindowTitled("Slide");
    ASSERT_NE(xid, 0u);
    EXPECT_TRUE(reachesTop(xid, 50)) << info(xid);
    ASSERT_TRUE(w->animateOff());
    EXPECT_TRUE(reachesTop(xid, -99)) << info(xid);
    EXPECT_EQ(infoNumber(info(xid), "Absolute upper-left X"), 100);
    w->animateOn();
    EXPECT_TRUE(reachesTop(xid, 50)) << info(xid);
    w->close();
}

TEST_F(HUDRealDisplayTest, AutoHideWindowSlidesOutAndInWithThePointer) {
    useRealDisplay();
    const int h = screenHeight();
    Ref<DisappearingWindow> w = slideWindow(NSMakeRect(100, h - 150, 400, 100), "AutoHide");
    unsigned long xid = xWindowTitled("AutoHide");
    ASSERT_NE(xid, 0u);
    w->enableAutoHide();
    ASSERT_TRUE(reachesTop(xid, 50)) << info(xid);
    output("xdotool mousemove 300 100");
    runUntil([] { return false; }, 0.3);
    output("xdotool mousemove 300 400");
    EXPECT_TRUE(reachesTop(xid, -99)) << info(xid);
    // The row left on the screen: the pointer there brings it back.
    output("xdotool mousemove 300 0");
    EXPECT_TRUE(reachesTop(xid, 50)) << info(xid);
    w->close();
}
