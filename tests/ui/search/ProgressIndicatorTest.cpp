// The source list's progress indicator: which art frame a value or a tick
// shows (read back from the window's pixels, each frame its own grey), the
// selected-row frames, and the stop button that hovering and clicking bring.
#include "SearchTestSupport.h"

#include "ui/search/KRHProgressIndicator.h"

#include "platform/DravikCore/DVThread.h"
#include "platform/Graphics/NSGraphicsContext.h"

namespace searchtest {
namespace {

// A 16-point image of one grey (0..255), registered under the name.
void registerGrey(const std::string &name, int grey) {
    auto image = NSImage::imageWithSize(NSMakeSize(16, 16));
    image->lockFocus();
    NSColor::colorWithDeviceRed(grey / 255.0, grey / 255.0, grey / 255.0, 1)->setFill();
    NSRectFill(NSMakeRect(0, 0, 16, 16));
    image->unlockFocus();
    image->setName(NSSTR(name.c_str()));
}

std::string numbered(const char *base, int i) {
    char n[16];
    std::snprintf(n, sizeof n, "%02d", i);
    return std::string(base) + n;
}

Ref<NSArray> names(const char *base, int count) {
    auto a = NSMutableArray::array();
    for (int i = 1; i <= count; ++i) a->addObject(NSSTR(numbered(base, i).c_str()));
    return a;
}

// Transfer frame i (from 1) is grey 10 i, sync frame i is 150 + 10 i; of the
// selected-row transfer frames only the first three exist (240 - i).
class GreyFrames : public KRHProcessIndicator {
public:
    explicit GreyFrames(NSRect frame) : KRHProcessIndicator(frame) { loadAnimationIcons(); }
    Ref<NSArray> iconsForAnimationFilenames() const override { return names("grey-xfer-", 13); }
    Ref<NSArray> indeterminateIconsForAnimationFilenames() const override { return names("grey-sync-", 6); }
    Ref<NSArray> alternateIconsForAnimationFilenames() const override { return names("grey-xfer-sel-", 13); }
    Ref<NSArray> alternateIndeterminateIconsForAnimationFilenames() const override { return nullptr; }
};

class ProgressIndicatorTest : public SearchTest {
protected:
    static void SetUpTestSuite() {
        for (int i = 1; i <= 13; ++i) registerGrey(numbered("grey-xfer-", i), 10 * i);
        for (int i = 1; i <= 6; ++i) registerGrey(numbered("grey-sync-", i), 150 + 10 * i);
        for (int i = 1; i <= 3; ++i) registerGrey(numbered("grey-xfer-sel-", i), 240 - i);
        registerGrey("sl-status_stop-rollover", 200);
        registerGrey("sl-status_stop-pressed", 100);
    }
    void SetUp() override {
        SearchTest::SetUp();
        mWindow = makeWindow(NSMakeRect(100, 400, 200, 100));
        mIndicator = makeRef<GreyFrames>(NSMakeRect(40, 40, 16, 16));
        mWindow->contentView()->addSubview(mIndicator);
        drain();
    }
    void TearDown() override {
        mIndicator->stopAnimation(nullptr);
        mIndicator = nullptr;
        mWindow = nullptr;
        SearchTest::TearDown();
    }
    // The grey at the indicator's centre.
    int shownGrey() { return greyAt(mIndicator.get(), NSMakePoint(8, 8)); }
    void showValue(double value, double maximum = 1) {
        mIndicator->setIndeterminate(false);
        mIndicator->setMinValue(0);
        mIndicator->setMaxValue(maximum);
        mIndicator->setDoubleValue(value);
    }
    Ref<NSWindow> mWindow;
    Ref<GreyFrames> mIndicator;
};

TEST_F(ProgressIndicatorTest, TheTransferFrameFollowsTheValueAndTheLastOneWaitsForTheMaximum) {
    const struct {
        double value, maximum;
        int frame;  // from 1
    } cases[] = {{0.5, 1, 8}, {0.99, 1, 12}, {1.0, 1, 13}, {0, 1, 1}, {0.04, 1, 2}, {3, 1, 13},
                 {0.5, 0, 1}, {0, 0, 1},      {-2, 1, 1}};
    for (const auto &c : cases) {
        showValue(c.value, c.maximum);
        EXPECT_EQ(shownGrey(), 10 * c.frame) << c.value << " of " << c.maximum;
    }
}

TEST_F(ProgressIndicatorTest, TheSyncFramesCycleTwelveTimesASecondAndWrapAfterTheSixth) {
    mIndicator->setIndeterminate(true);
    mIndicator->startAnimation(nullptr);
    EXPECT_TRUE(mIndicator->isFrameAnimationRunning());
    EXPECT_FALSE(mIndicator->isAnimating()) << "not the platform's spinner";
    for (int tick = 0; tick < 8; ++tick) {
        EXPECT_EQ(shownGrey(), 150 + 10 * (tick % 6 + 1)) << tick;
        wait(1.0 / 12 + 1e-6);
    }
    EXPECT_EQ(currentAnimationStep(mIndicator.get()), 2);
    mIndicator->stopAnimation(nullptr);
    EXPECT_FALSE(mIndicator->isFrameAnimationRunning());
}

TEST_F(ProgressIndicatorTest, ASelectedRowShowsTheSelectedFramesWhereTheyExist) {
    mIndicator->setIsHighlighted(true);
    showValue(0);
    EXPECT_EQ(shownGrey(), 239);
    showValue(0.35);  // frame 6 has no selected variant
    EXPECT_EQ(shownGrey(), 60);
    mIndicator->setIsHighlighted(false);
    showValue(0);
    EXPECT_EQ(shownGrey(), 10);
}

TEST_F(ProgressIndicatorTest, HoveringShowsTheStopButtonAndAClickInsideSendsACopyOfTheCancelMessage) {
    auto receiver = makeRef<NSObject>();
    const NSInteger task = 77;
    int delivered = 0;
    Ref<DVMessage> got;
    DVThread::mainThread()->addObjectSubscriber(receiver.get(), [&](const Ref<DVMessage> &m) { ++delivered, got = m; },
                                                task);
    auto message = DVMessage::messageWithTarget(receiver, task);
    message->setValue(NSNumber::numberWithBool(false), "progressWanted"_ns);
    mIndicator->setCancelMessage(message);
    mIndicator->setIndeterminate(true);
    mIndicator->startAnimation(nullptr);
    ASSERT_TRUE(mWindow->isKeyWindow());

    const NSPoint centre = centerOf(mIndicator.get());
    const NSPoint outside = screenPoint(mIndicator.get(), NSMakePoint(-30, 8));
    mScreen->mouseMove(outside);
    mScreen->mouseMove(centre);
    drain();
    EXPECT_TRUE(mIndicator->isMouseInside());
    EXPECT_EQ(shownGrey(), 200) << "the stop button's rollover art";
    EXPECT_FALSE(mIndicator->isFrameAnimationRunning()) << "the animation freezes";
    mScreen->mouseMove(outside);
    drain();
    EXPECT_EQ(shownGrey(), 150 + 10 * (currentAnimationStep(mIndicator.get()) % 6 + 1));
    EXPECT_TRUE(mIndicator->isFrameAnimationRunning()) << "and goes on when the mouse leaves";

    // Pressed inside, dragged out and released there: nothing is sent.
    mScreen->mouseMove(centre);
    mScreen->mouseDown(centre);
    mScreen->mouseMove(outside, true);
    mScreen->mouseUp(outside);
    drain();
    EXPECT_FALSE(mIndicator->isTrackingClick());
    EXPECT_TRUE(DVThread::mainThread()->waitUntilIdle(5));
    EXPECT_EQ(delivered, 0);

    mScreen->mouseMove(centre);
    mScreen->click(centre);
    drain();
    ASSERT_TRUE(DVThread::mainThread()->waitUntilIdle(5));
    EXPECT_EQ(delivered, 1);
    ASSERT_TRUE(got);
    EXPECT_NE(got, message) << "a copy";
    EXPECT_TRUE(got->valueForKey("progressWanted"_ns)->isEqual(NSNumber::numberWithBool(false)));
    DVThread::mainThread()->removeSubscriber(receiver.get());
    mIndicator->setCancelMessage(nullptr);
}

TEST_F(ProgressIndicatorTest, WhileTheWindowIsNotKeyHoveringShowsNoStopButton) {
    mIndicator->setCancelMessage(DVMessage::messageWithTarget(makeRef<NSObject>(), 1));
    auto other = makeWindow(NSMakeRect(600, 100, 100, 100));
    ASSERT_FALSE(mWindow->isKeyWindow());
    mScreen->mouseMove(screenPoint(mIndicator.get(), NSMakePoint(-30, 8)));
    mScreen->mouseMove(centerOf(mIndicator.get()));
    drain();
    EXPECT_FALSE(mIndicator->isMouseInside());
}

TEST_F(ProgressIndicatorTest, APlainIndicatorWithoutArtSpinsThePlatformSpinner) {
    auto plain = makeRef<KRHProgressIndicator>(NSMakeRect(100, 40, 16, 16));
    mWindow->contentView()->addSubview(plain);
    EXPECT_EQ(plain->style(), NSProgressIndicatorSpinningStyle);
    EXPECT_EQ(plain->nbIconsForAnimation(), 0u);
    plain->startAnimation(nullptr);
    EXPECT_TRUE(plain->isAnimating());
    EXPECT_FALSE(plain->isFrameAnimationRunning());
    plain->stopAnimation(nullptr);
    EXPECT_FALSE(plain->isAnimating());
    // Determinate without frames: nothing drawn, nothing animated.
    plain->setIndeterminate(false);
    plain->startAnimation(nullptr);
    EXPECT_FALSE(plain->isAnimating());
    EXPECT_TRUE(plain->isFrameAnimationRunning());
    plain->stopAnimation(nullptr);
}

TEST_F(ProgressIndicatorTest, TheProcessIndicatorNamesItsArt) {
    auto real = makeRef<KRHProcessIndicator>(NSMakeRect(0, 0, 16, 16));
    EXPECT_EQ(real->iconsForAnimationFilenames()->count(), 13u);
    EXPECT_TRUE(kr_cast<NSString>(real->iconsForAnimationFilenames()->objectAtIndex(7))
                    ->isEqualToString("sl-status_xferanimation-08"_ns));
    EXPECT_TRUE(kr_cast<NSString>(real->alternateIndeterminateIconsForAnimationFilenames()->objectAtIndex(5))
                    ->isEqualToString("sl-status_syncanimation-selected-06"_ns));
    real->setIndeterminate(false);
    EXPECT_EQ(real->nbIconsForAnimation(), 13u) << "the generated art is found";
}

}  // namespace
}  // namespace searchtest
