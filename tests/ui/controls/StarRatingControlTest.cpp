// The star rating control: presses and drags over the stars on the virtual
// screen, the range, and the will-change and change actions.
#include "ControlsTestSupport.h"

#include "ui/controls/StarRatingControl.h"

namespace controlstest {
namespace {

class StarRatingControlTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        mWindow = makeWindow();
        mStars = makeRef<StarRatingControl>(NSMakeRect(20, 20, 100, 16));
        mStars->setFontSize(12);
        mStars->setExtraSpacing(4);  // a star every 16 points
        mStars->setTarget(mRecorder.get());
        mStars->setAction(SEL("fire:"));
        mStars->setWillChangeAction(SEL("down:"));
        mWindow->contentView()->addSubview(mStars);
        drain();
    }
    NSPoint at(CGFloat x) { return NSMakePoint(x, 8); }
    Ref<NSWindow> mWindow;
    Ref<StarRatingControl> mStars;
    Ref<Recorder> mRecorder = makeRef<Recorder>();
};

TEST_F(StarRatingControlTest, APressOnAStarSetsTheRatingAndTheReleaseSendsTheAction) {
    const struct {
        CGFloat x;
        int stars;
    } cases[] = {{8, 1}, {16, 1}, {16.5, 2}, {40, 3}, {79, 5}, {99, 5}, {0, 0}};
    int fired = 0;
    for (const auto &c : cases) {
        const int before = mStars->rankingValue();
        pressDragRelease(mStars.get(), at(c.x), at(c.x), at(c.x));
        EXPECT_EQ(mStars->rankingValue(), c.stars) << c.x;
        if (c.stars != before) ++fired;
        EXPECT_EQ(mRecorder->fired, fired) << c.x;
        EXPECT_EQ(mRecorder->downs, fired) << "one will-change per change here";
    }
    EXPECT_EQ(mRecorder->lastSender, id(mStars));
}

TEST_F(StarRatingControlTest, ADragFollowsTheStarsAndABackToTheStartSendsNothing) {
    mStars->setRankingValue(2);
    pressDragRelease(mStars.get(), at(40), at(70), at(20));
    EXPECT_EQ(mStars->rankingValue(), 2);
    EXPECT_EQ(mRecorder->fired, 0) << "released on the value it was pressed on";
    EXPECT_EQ(mRecorder->downs, 3) << "3, 5, then 2 again";
    mStars->setEnabled(false);
    pressDragRelease(mStars.get(), at(70), at(70), at(70));
    EXPECT_EQ(mStars->rankingValue(), 2);
}

TEST_F(StarRatingControlTest, TheRangeClampsTheValue) {
    mStars->setMinimum(1, 3);
    EXPECT_EQ(mStars->rankingValue(), 1);
    mStars->setRankingValue(9);
    EXPECT_EQ(mStars->rankingValue(), 3);
    pressDragRelease(mStars.get(), at(0), at(0), at(0));
    EXPECT_EQ(mStars->rankingValue(), 1);
    mStars->setMinimum(4, 2);
    EXPECT_EQ(mStars->maximum(), 4);
    EXPECT_EQ(mStars->rankingValue(), 4);
    // A size of 0 and a negative spacing still leave a positive pitch.
    mStars->setFontSize(0);
    mStars->setExtraSpacing(-3);
    EXPECT_GT(mStars->starPitch(), 0);
}

}  // namespace
}  // namespace controlstest
