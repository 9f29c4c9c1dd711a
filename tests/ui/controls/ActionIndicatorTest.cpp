// The confirmation badge: hold, fade steps, replacement and placement.
#include "ui/controls/ActionIndicator.h"

#include "ControlsSharedFixture.h"

#include "platform/AppKit/NSAnimationEffect.h"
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

namespace {
// Records the effect's end message with its context.
class EffectEnd : public NSObject, public KRModalDelegate {
public:
    void modalDidEnd(SEL selector, NSObject *sender, NSInteger code, void *context) override {
        ++ends;
        lastSelector = selector;
        lastSender = sender;
        lastCode = code;
        lastContext = context;
    }
    int ends = 0;
    SEL lastSelector;
    NSObject *lastSender = this;
    NSInteger lastCode = -1;
    void *lastContext = nullptr;
};
}  // namespace

TEST_F(ActionIndicatorTest, PoofBadgeStaysOpaqueThenPuffsInFiveFrames) {
    KRShowActionIndicator(badgeImage(), 1.0, NSMakePoint(400, 300), NSStatusWindowLevel, true);
    Ref<ActionIndicatorWindow> badge(KRCurrentActionIndicator());
    ASSERT_TRUE(badge);
    wait(1.0);  // step 1 of 10, at 0.02 s each
    for (int k = 2; k <= 9; ++k) {
        wait(0.02);
        EXPECT_EQ(badge->alphaValue(), 1) << "no fade with the poof, step " << k;
    }
    EXPECT_EQ(KRAnimationEffectWindow(), nullptr);
    wait(0.02);  // the tenth step: the badge goes, the puff starts
    EXPECT_EQ(KRCurrentActionIndicator(), nullptr);
    EXPECT_FALSE(onScreen(badge.get()));
    Ref<NSWindow> puff(KRAnimationEffectWindow());
    ASSERT_TRUE(puff);
    EXPECT_TRUE(onScreen(puff.get()));
    EXPECT_TRUE(NSEqualRects(puff->frame(), NSMakeRect(380, 290, 40, 20))) << "over the badge, its size";
    EXPECT_TRUE(puff->ignoresMouseEvents());
    // The art's frames thin out: alpha 255·(1 − 0.2·(k − 1)) at the centre,
    // a grey of 0.9 (229.5; the reading is not premultiplied).
    const int alpha[] = {255, 204, 153, 102, 51};
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(KRAnimationEffectFrame(), k);
        auto argb = pixel(puff.get(), NSMakePoint(20, 10));
        EXPECT_NEAR(argb[0], alpha[k - 1], 2) << "frame " << k;
        EXPECT_NEAR(argb[1], 229.5, 2) << "grey, frame " << k;
        auto corner = pixel(puff.get(), NSMakePoint(0, 0));
        EXPECT_EQ(corner[0], 0) << "outside the cloud, frame " << k;
        wait(0.1);
    }
    EXPECT_EQ(KRAnimationEffectWindow(), nullptr);
    EXPECT_FALSE(onScreen(puff.get()));
}

TEST_F(ActionIndicatorTest, EffectTellsItsDelegateOnceAtTheEnd) {
    auto end = makeRef<EffectEnd>();
    int context = 7;
    NSShowAnimationEffect(NSAnimationEffectPoof, NSMakePoint(100, 100), NSZeroSize, end.get(),
                          SEL("animationEffectDidEnd:"), &context);
    Ref<NSWindow> puff(KRAnimationEffectWindow());
    ASSERT_TRUE(puff);
    EXPECT_TRUE(NSEqualRects(puff->frame(), NSMakeRect(68, 68, 64, 64))) << "the art's own size, centred";
    for (int k = 2; k <= 5; ++k) {
        wait(0.1);
        EXPECT_EQ(KRAnimationEffectFrame(), k);
    }
    wait(0.09);
    EXPECT_EQ(end->ends, 0) << "the last frame has its time";
    wait(0.02);
    EXPECT_EQ(end->ends, 1);
    EXPECT_EQ(end->lastSelector, SEL("animationEffectDidEnd:"));
    EXPECT_EQ(end->lastSender, nullptr);
    EXPECT_EQ(end->lastContext, &context);
    wait(1);
    EXPECT_EQ(end->ends, 1);
    // A second effect cuts the first short without an end message.
    NSShowAnimationEffect(NSAnimationEffectPoof, NSMakePoint(100, 100), NSMakeSize(10, 10), end.get(),
                          SEL("animationEffectDidEnd:"), &context);
    Ref<NSWindow> first(KRAnimationEffectWindow());
    NSShowAnimationEffect(NSAnimationEffectPoof, NSMakePoint(200, 200), NSMakeSize(10, 10), end.get(),
                          SEL("animationEffectDidEnd:"), &context);
    EXPECT_FALSE(onScreen(first.get()));
    for (int k = 0; k < 6; ++k) wait(0.1);
    EXPECT_EQ(end->ends, 2) << "only the second one ended";
}
