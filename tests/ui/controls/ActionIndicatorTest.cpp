// The confirmation badge: hold, fade steps, replacement and placement.
#include "ui/controls/ActionIndicator.h"

#include "ControlsSharedFixture.h"

#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

using namespace controlsshared;

namespace {
Ref<NSImage> badgeImage() {
    auto image = NSImage::imageWithSize(NSMakeSize(40, 20));
    image->lockFocus();
    NSColor::redColor()->setFill();
    NSRectFill(NSMakeRect(0, 0, 40, 20));
    image->unlockFocus();
    return image;
}

class ActionIndicatorTest : public ControlsTest {
protected:
    void TearDown() override {
        KRCloseActionIndicator();
        ControlsTest::TearDown();
    }
    bool onScreen(NSWindow *w) const {
        for (NSWindow *o : screen()->orderedWindows())
            if (o == w) return true;
        return false;
    }
};
}  // namespace

TEST_F(ActionIndicatorTest, OneSecondBadgeHoldsThenFadesInTenSteps) {
    KRShowActionIndicator(badgeImage(), 1.0, NSMakePoint(400, 300), NSStatusWindowLevel, false);
    Ref<ActionIndicatorWindow> badge(KRCurrentActionIndicator());
    ASSERT_TRUE(badge);
    EXPECT_TRUE(onScreen(badge.get()));
    EXPECT_TRUE(NSEqualRects(badge->frame(), NSMakeRect(380, 290, 40, 20))) << "centred on the point";
    EXPECT_TRUE(badge->ignoresMouseEvents());
    wait(0.99);
    EXPECT_EQ(badge->alphaValue(), 1);
    wait(0.011);  // the hold ends: step 1
    for (int k = 1; k <= 9; ++k) {
        EXPECT_NEAR(badge->alphaValue(), 1 - (k / 10.0) * (k / 10.0), 1e-5) << "step " << k;
        wait(0.02);
    }
    EXPECT_EQ(KRCurrentActionIndicator(), nullptr) << "closed at the tenth step";
    EXPECT_FALSE(onScreen(badge.get()));
}

TEST_F(ActionIndicatorTest, FadeLengthsFollowTheHoldTime) {
    // (hold, increment): 0.2 x hold, at least 0.1 and at most 1 s, in 0.02 s steps.
    struct Case { double hold; float increment; } cases[] = {
        {1.0, 0.1f}, {0.75, static_cast<float>(1 / 7.5)}, {0.01, 0.2f}, {10.0, 0.02f},
    };
    for (const auto &c : cases) {
        KRShowActionIndicator(badgeImage(), c.hold, NSMakePoint(100, 100), NSStatusWindowLevel, false);
        EXPECT_NEAR(KRCurrentActionIndicator()->fadeIncrement(), c.increment, 1e-6) << c.hold;
    }
}

TEST_F(ActionIndicatorTest, SecondBadgeReplacesTheFirstAtOnceAndNilJustCloses) {
    KRShowActionIndicator(badgeImage(), 1.0, NSMakePoint(100, 100), NSStatusWindowLevel, false);
    Ref<ActionIndicatorWindow> first(KRCurrentActionIndicator());
    KRShowActionIndicator(badgeImage(), 1.0, NSMakePoint(200, 200), NSFloatingWindowLevel, false);
    EXPECT_FALSE(onScreen(first.get()));
    EXPECT_EQ(first->alphaValue(), 1) << "no fade";
    EXPECT_EQ(KRCurrentActionIndicator()->level(), NSFloatingWindowLevel);
    wait(5);  // the first one's timers are gone with it
    KRShowActionIndicator(nullptr, 1.0, NSMakePoint(0, 0), NSStatusWindowLevel, false);
    EXPECT_EQ(KRCurrentActionIndicator(), nullptr);
}

TEST_F(ActionIndicatorTest, HoldOfZeroStaysUntilFadedOut) {
    KRShowActionIndicator(badgeImage(), 0, NSMakePoint(100, 100), NSStatusWindowLevel, false);
    wait(30);
    ASSERT_NE(KRCurrentActionIndicator(), nullptr);
    KRFadeOutActionIndicator();
    wait(0.011);
    for (int i = 0; i < 10 && KRCurrentActionIndicator(); ++i) wait(0.02);
    EXPECT_EQ(KRCurrentActionIndicator(), nullptr);
    KRFadeOutActionIndicator();  // none shown: nothing
}

TEST_F(ActionIndicatorTest, BadgeNearTheEdgeIsNotMovedOnScreen) {
    KRShowActionIndicator(badgeImage(), 1, NSMakePoint(795, 5), NSStatusWindowLevel, false);
    EXPECT_EQ(KRCurrentActionIndicator()->frame().origin.x, 775);
    EXPECT_EQ(KRCurrentActionIndicator()->frame().origin.y, -5);
}

TEST_F(ActionIndicatorTest, PointsAreAQuarterUpTheViewOrScreen) {
    auto window = makeWindow(NSMakeRect(100, 100, 300, 200));
    auto view = makeRef<NSView>(NSMakeRect(20, 40, 100, 80));
    window->contentView()->addSubview(view);
    NSPoint p = KRActionIndicatorPointInView(view.get(), 0.25f);
    EXPECT_EQ(p.x, 100 + 20 + 50);
    EXPECT_EQ(p.y, 100 + 40 + 20);
    NSPoint s = KRActionIndicatorPointOnMainScreen(0.25f);
    EXPECT_EQ(s.x, 400);
    EXPECT_EQ(s.y, 150);
}

TEST_F(ActionIndicatorTest, AnimatorDrawsFromTheSecondImageAndStopsAtTheEnd) {
    KRShowActionIndicator(badgeImage(), 0, NSMakePoint(100, 100), NSStatusWindowLevel, false);
    auto images = NSArray::arrayWithObjects(badgeImage(), badgeImage(), badgeImage());
    auto animator = ActionIndicatorAnimator::initWithWindow(KRCurrentActionIndicator(), images, 0.1);
    wait(0.1);
    EXPECT_EQ(animator->imageIndex(), 1);
    wait(0.1);
    wait(0.1);
    EXPECT_FALSE(animator->isRunning());
    KRCloseActionIndicator();
}
