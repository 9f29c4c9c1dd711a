// Window stacking by level, window alpha on the composed screen, windows that
// let clicks through, and windows that hide while another program is active.
#include "KitTestSupport.h"

using namespace krtest;

namespace {
class WindowLevelTest : public KitTest {
protected:
    // R, G, B of the composed screen at a screen point (y up).
    std::vector<int> screenPixel(NSPoint p) {
        CGImageRef screen = mScreen->copyScreenImage();
        uint8_t argb[4] = {};
        KRImageGetPixelARGB(screen, static_cast<size_t>(p.x), CGImageGetHeight(screen) - 1 - static_cast<size_t>(p.y),
                            argb);
        CGImageRelease(screen);
        return {argb[1], argb[2], argb[3]};
    }
};
}  // namespace

TEST_F(WindowLevelTest, FloatingWindowStaysAboveLaterNormalWindows) {
    auto floating = makeWindow(NSMakeRect(100, 100, 200, 200));
    floating->setLevel(NSFloatingWindowLevel);
    auto normal = makeWindow(NSMakeRect(150, 150, 200, 200));
    normal->makeKeyAndOrderFront(nullptr);
    NSPoint overlap = NSMakePoint(200, 200);
    EXPECT_EQ(mScreen->windowAtPoint(overlap), floating.get());
    EXPECT_EQ(mScreen->orderedWindows().back(), floating.get());
    floating->setLevel(NSNormalWindowLevel);
    normal->orderFront(nullptr);
    EXPECT_EQ(mScreen->windowAtPoint(overlap), normal.get());
}

TEST_F(WindowLevelTest, HalfTransparentWindowOverTheDesktop) {
    auto window = makeWindow(NSMakeRect(100, 100, 200, 200));
    window->setBackgroundColor(NSColor::whiteColor());
    window->display();
    NSPoint inside = NSMakePoint(200, 150);
    EXPECT_EQ(screenPixel(inside), (std::vector<int>{255, 255, 255}));
    window->setAlphaValue(0.5f);
    // Desktop grey (0.45, 0.5, 0.55) half covered by white.
    std::vector<int> mixed = screenPixel(inside);
    EXPECT_NEAR(mixed[0], 185, 1);
    EXPECT_NEAR(mixed[1], 191, 1);
    EXPECT_NEAR(mixed[2], 198, 1);
    window->setAlphaValue(0);
    EXPECT_NEAR(screenPixel(inside)[0], 115, 1);
}

TEST_F(WindowLevelTest, ClicksPassThroughAWindowThatIgnoresTheMouse) {
    auto below = makeWindow(NSMakeRect(100, 100, 200, 200));
    auto button = makeRef<NSButton>(NSMakeRect(50, 50, 100, 30));
    auto recorder = makeRef<ActionRecorder>();
    button->setTarget(recorder.get());
    button->setAction(SEL("fire:"));
    below->contentView()->addSubview(button);
    auto cover = makeWindow(NSMakeRect(100, 100, 200, 200));
    cover->setLevel(NSFloatingWindowLevel);
    NSPoint p = KRVirtualScreen::screenCenterOfView(button.get());
    mScreen->click(p);
    drain();
    EXPECT_EQ(recorder->fired, 0);  // the cover took it
    cover->setIgnoresMouseEvents(true);
    mScreen->click(p);
    drain();
    EXPECT_EQ(recorder->fired, 1);
}

TEST_F(WindowLevelTest, PanelsHideWhileTheApplicationIsInactive) {
    auto panel = makeWindow(NSMakeRect(100, 100, 200, 100));
    panel->setHidesOnDeactivate(true);
    auto closedWhileHidden = makeWindow(NSMakeRect(400, 100, 200, 100));
    closedWhileHidden->setHidesOnDeactivate(true);
    closedWhileHidden->setReleasedWhenClosed(false);
    auto plain = makeWindow(NSMakeRect(100, 400, 200, 100));
    NSApp->deactivate();
    EXPECT_FALSE(NSApp->isActive());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(closedWhileHidden->isVisible());
    EXPECT_TRUE(plain->isVisible());
    closedWhileHidden->close();
    NSApp->activateIgnoringOtherApps(true);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(closedWhileHidden->isVisible());
    EXPECT_TRUE(plain->isVisible());
}
