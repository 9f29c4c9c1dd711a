// The floating picker window: placement against the screen, the quarter-sine
// fade, the ways back to full alpha and the panel's drawing.
#include "SearchTestSupport.h"

#include "ui/search/FloatingPickerWindow.h"

#include <cmath>

namespace searchtest {
namespace {

class FloatingPickerWindowTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        mPicker = makeRef<FloatingPickerWindow>(NSMakeRect(50, 50, 200, 250));
        mVisible = NSScreen::mainScreen()->visibleFrame();
    }
    void TearDown() override {
        mPicker->orderOut(nullptr);
        mPicker = nullptr;
        SearchTest::TearDown();
    }
    Ref<FloatingPickerWindow> mPicker;
    NSRect mVisible;
};

TEST_F(FloatingPickerWindowTest, ThePickerHangsBelowTheRectangleOrAboveItNearTheBottom) {
    mPicker->showAtRect(NSMakeRect(400, 400, 100, 20), true);
    EXPECT_TRUE(NSEqualRects(mPicker->frame(), NSMakeRect(350, 144, 200, 250)));
    EXPECT_EQ(mPicker->pickerView()->pointerTip().x, 101);
    EXPECT_EQ(mPicker->pickerView()->pointerTip().y, 0);
    EXPECT_TRUE(mPicker->isKeyWindow());
    // 40 points above the visible frame's bottom there is no room below.
    const CGFloat low = mVisible.origin.y + 40;
    mPicker->showAtRect(NSMakeRect(400, low, 100, 20), false);
    EXPECT_TRUE(NSEqualRects(mPicker->frame(), NSMakeRect(350, low + 26, 200, 250)));
    EXPECT_EQ(mPicker->pickerView()->pointerTip().y, 250) << "the pointer on the bottom edge";
}

TEST_F(FloatingPickerWindowTest, NearTheRightEdgeThePickerMovesInAndItsPointerFollowsTheRectangle) {
    const CGFloat right = NSMaxX(mVisible) - 5;  // the visible frame inset by 5
    // 40 points from the right edge: pushed 55 points left, the pointer with it.
    NSRect r = NSMakeRect(NSMaxX(mVisible) - 40 - 20, 400, 20, 20);
    mPicker->showAtRect(r, false);
    EXPECT_EQ(NSMaxX(mPicker->frame()), right);
    EXPECT_EQ(mPicker->frame().origin.x + mPicker->pickerView()->pointerTip().x - 1, NSMidX(r));
    // Pushed further than the panel allows: the pointer stops 30 points from its end.
    r.origin.x = NSMaxX(mVisible) - 14 - 20;
    mPicker->showAtRect(r, false);
    EXPECT_EQ(NSMaxX(mPicker->frame()), right);
    EXPECT_EQ(mPicker->pickerView()->pointerTip().x, 200 - 30 + 1);
    // And on the left edge the other way.
    r.origin.x = mVisible.origin.x + 10;
    mPicker->showAtRect(r, false);
    EXPECT_EQ(mPicker->frame().origin.x, mVisible.origin.x + 5);
    EXPECT_EQ(mPicker->pickerView()->pointerTip().x, 30 + 1);
}

TEST_F(FloatingPickerWindowTest, AFadeFallsAlongAQuarterSineAndOrdersOutAfterASecond) {
    mPicker->showAtRect(NSMakeRect(400, 400, 100, 20), true);
    mPicker->fadeOut();
    wait(0.5 + 1e-6);
    EXPECT_NEAR(mPicker->alphaValue(), std::sin(0.5 * M_PI / 2), 0.01);
    // A second fade neither restarts nor speeds up the running one.
    mPicker->fadeOutQuickly();
    wait(0.25);
    EXPECT_NEAR(mPicker->alphaValue(), std::sin(0.25 * M_PI / 2), 0.01);
    EXPECT_TRUE(mPicker->isVisible());
    wait(0.26);
    EXPECT_FALSE(mPicker->isVisible());
    EXPECT_FALSE(mPicker->isFading());
    // Shown again at full alpha.
    mPicker->showAtRect(NSMakeRect(400, 400, 100, 20), false);
    EXPECT_EQ(mPicker->alphaValue(), 1.0);
}

TEST_F(FloatingPickerWindowTest, TheMouseLeavingThePanelFadesItAndComingBackRestoresIt) {
    // A new size installs the panel's tracking rectangle.
    mPicker->setContentSize(NSMakeSize(210, 250));
    mPicker->showAtRect(NSMakeRect(400, 400, 100, 20), true);
    const NSPoint inside = NSMakePoint(NSMidX(mPicker->frame()), NSMidY(mPicker->frame()));
    mScreen->mouseMove(inside);
    drain();
    // The key window hears the mouse move away (the virtual screen itself
    // tells only the window under the mouse).
    auto away = NSEvent::mouseEventWithType(NSMouseMoved, mPicker->convertScreenToBase(NSMakePoint(20, 20)), 0, 0,
                                            mPicker->windowNumber(), nullptr, 0, 0, 0);
    NSApp->sendEvent(away.get());
    EXPECT_TRUE(mPicker->isFading());
    wait(0.3);
    EXPECT_LT(mPicker->alphaValue(), 1.0);
    mScreen->mouseMove(inside);
    drain();
    EXPECT_FALSE(mPicker->isFading());
    EXPECT_EQ(mPicker->alphaValue(), 1.0);
    wait(2);
    EXPECT_TRUE(mPicker->isVisible());
}

TEST_F(FloatingPickerWindowTest, WithAKeepVisibleRectangleMouseMovesFarAwayFadeThePicker) {
    mPicker->showAtRect(NSMakeRect(400, 400, 100, 20), true);
    mPicker->setScreenRectForKeepVisible(NSMakeRect(380, 380, 140, 60));
    EXPECT_FALSE(mPicker->pickerView()->useTracking());
    auto moved = [&](NSPoint p) {
        auto e = NSEvent::mouseEventWithType(NSMouseMoved, mPicker->convertScreenToBase(p), 0, 0,
                                             mPicker->windowNumber(), nullptr, 0, 0, 0);
        mPicker->mouseMoved(e.get());
    };
    moved(NSMakePoint(NSMaxX(mPicker->frame()) + 4, 300));  // within 5 points of the window
    moved(NSMakePoint(500, 430));                          // in the keep-visible rectangle
    EXPECT_FALSE(mPicker->isFading());
    moved(NSMakePoint(900, 700));
    EXPECT_TRUE(mPicker->isFading());
    // Without mouse fading nothing moves it.
    mPicker->makeKeyAndOrderFront(nullptr);
    mPicker->setFadesBasedOnMouse(false);
    moved(NSMakePoint(900, 700));
    EXPECT_FALSE(mPicker->isFading());
}

TEST_F(FloatingPickerWindowTest, ThePanelIsBlackAtNinetyPercentWithAPointerOutOfItsMargin) {
    auto backdrop = makeRef<NSWindow>(NSMakeRect(0, 0, 1024, 768), NSBorderlessWindowMask, NSBackingStoreBuffered,
                                      false);
    backdrop->setReleasedWhenClosed(false);
    backdrop->setBackgroundColor(NSColor::whiteColor());
    backdrop->orderFront(nullptr);
    backdrop->display();
    mPicker->showAtRect(NSMakeRect(400, 400, 100, 20), false);
    mPicker->display();
    CGImageRef screen = mScreen->copyScreenImage();
    auto grey = [&](CGFloat x, CGFloat y) {  // a screen point, y up
        uint8_t argb[4] = {0, 0, 0, 0};
        KRImageGetPixelARGB(screen, size_t(x), CGImageGetHeight(screen) - 1 - size_t(y), argb);
        return int(argb[1]);
    };
    const NSRect f = mPicker->frame();
    EXPECT_NEAR(grey(NSMidX(f), NSMidY(f)), 26, 2) << "white under black at 0.9";
    EXPECT_EQ(grey(f.origin.x + 2, NSMidY(f)), 255) << "the margin is clear";
    // The pointer: 3 points below the top edge at its tip's x is inside it,
    // 10 points beside it is not.
    const CGFloat tipX = f.origin.x + mPicker->pickerView()->pointerTip().x;
    EXPECT_NEAR(grey(tipX, NSMaxY(f) - 4), 26, 2);
    EXPECT_EQ(grey(tipX + 10, NSMaxY(f) - 4), 255);
    CGImageRelease(screen);
    backdrop->orderOut(nullptr);
}

}  // namespace
}  // namespace searchtest
