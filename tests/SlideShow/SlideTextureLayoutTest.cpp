// Slide texture and caption geometry, against numbers worked out by hand.
#include "SlideShow/SlideTextureLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectRect(NSRect r, double x, double y, double w, double h, const char *what) {
    EXPECT_NEAR(r.origin.x, x, 1e-3) << what;
    EXPECT_NEAR(r.origin.y, y, 1e-3) << what;
    EXPECT_NEAR(r.size.width, w, 1e-3) << what;
    EXPECT_NEAR(r.size.height, h, 1e-3) << what;
}

TEST(SlideTextureLayoutTest, PlainStaticAndAnimatedSlides) {
    SlideTextureLayout l;
    SlideTransformations plain;
    // 2000 × 1000 on 1000 × 800: fitted 1000 × 500 at (0, 150).
    ASSERT_TRUE(KRLayOutSlideTexture(NSMakeSize(2000, 1000), NSMakeSize(1000, 800), false, plain, &l));
    ExpectRect(l.destRect, 0, 150, 1000, 500, "plain");
    EXPECT_EQ(l.textureSize.width, 1000);

    SlideTransformations moved;
    moved.mPanX = 0.1f;  // zoom 1: 100 px right of centre
    ASSERT_TRUE(KRLayOutSlideTexture(NSMakeSize(2000, 1000), NSMakeSize(1000, 800), false, moved, &l));
    ExpectRect(l.destRect, 100, 150, 1000, 500, "panned");

    // 400 × 200 on 200 × 160: fitted 200 × 100 at (0, 30); rendered at zoom 2
    // (400 × 200, within any machine's limit), drawn at half size, 20 px right.
    SlideTransformations animated;
    animated.mZoom = 1, animated.mEndZoom = 2, animated.mPanX = 0.1f, animated.mEndPanX = 0.1f, animated.mAnimate = true;
    ASSERT_TRUE(KRLayOutSlideTexture(NSMakeSize(400, 200), NSMakeSize(200, 160), false, animated, &l));
    EXPECT_EQ(animated.mTextureZoom, 2.0f);
    ExpectRect(l.destRect, 0, 0, 400, 200, "animated");
    EXPECT_EQ(l.scale, 0.5f);
    EXPECT_EQ(l.offset.x, 20);
    EXPECT_EQ(l.offset.y, 30);
    EXPECT_EQ(animated.mNormalWidth, 200);
    EXPECT_EQ(animated.mNormalHeight, 100);
}

TEST(SlideTextureLayoutTest, FillScreenKeepsTheZoomRangeAndRaisesItsSmallerEnd) {
    // 1000 × 500 fitted on 1200 × 500 is 1000 wide: zoom 1.2 fills the frame.
    SlideTextureLayout l;
    SlideTransformations down;
    down.mZoom = 1.0f, down.mEndZoom = 0.8f, down.mAnimate = true;
    ASSERT_TRUE(KRLayOutSlideTexture(NSMakeSize(1000, 500), NSMakeSize(1200, 500), true, down, &l));
    EXPECT_FLOAT_EQ(down.mZoom, 1.4f);
    EXPECT_FLOAT_EQ(down.mEndZoom, 1.2f);
    SlideTransformations still;
    ASSERT_TRUE(KRLayOutSlideTexture(NSMakeSize(1000, 500), NSMakeSize(1200, 500), true, still, &l));
    EXPECT_FLOAT_EQ(still.mZoom, 1.2f);
}

TEST(SlideTextureLayoutTest, NoAreaGivesNoTextureAndBadZoomsCountAsOne) {
    SlideTextureLayout l;
    SlideTransformations t;
    EXPECT_FALSE(KRLayOutSlideTexture(NSMakeSize(0, 100), NSMakeSize(800, 600), true, t, &l));
    EXPECT_FALSE(KRLayOutSlideTexture(NSMakeSize(100, NAN), NSMakeSize(800, 600), false, t, &l));
    EXPECT_FALSE(KRLayOutSlideTexture(NSMakeSize(100, 100), NSMakeSize(800, 0), false, t, &l));
    EXPECT_FALSE(KRLayOutSlideTexture(NSMakeSize(100000, 1), NSMakeSize(800, 600), false, t, &l)) << "fits to 0 px high";
    t.mZoom = 0, t.mEndZoom = NAN;
    ASSERT_TRUE(KRLayOutSlideTexture(NSMakeSize(800, 600), NSMakeSize(800, 600), false, t, &l));
    EXPECT_EQ(t.mZoom, 1.0f);
    EXPECT_EQ(t.mEndZoom, 1.0f);
    ExpectRect(l.destRect, 0, 0, 800, 600, "zoom 0 counts as 1");
}

TEST(SlideTextureLayoutTest, CaptionStripsByPosition) {
    const NSSize frame = NSMakeSize(800, 600);
    struct Case {
        int position;
        double w, h, ox, oy, tx, ty, tw, th;
    } cases[] = {
        // s = 150, m = 9: height 150 − (18 + 49.5); s = 200 (of 800), m = 12: height 600 − (24 + 198).
        {1, 800, 150, 0, 450, 9, 9, 782, 82.5}, {2, 800, 150, 0, 0, 9, 9, 782, 82.5},
        {3, 200, 600, 0, 0, 12, 12, 176, 378},  {4, 200, 600, 600, 0, 12, 12, 176, 378},
        {0, 800, 600, 0, 0, 0, 0, 800, 600},    {5, 800, 600, 0, 0, 0, 0, 800, 600},
    };
    for (const Case &c : cases) {
        CaptionLayout l = KRCaptionLayout(c.position, 0.25f, frame);
        EXPECT_EQ(l.textureSize.width, c.w) << c.position;
        EXPECT_EQ(l.textureSize.height, c.h) << c.position;
        EXPECT_EQ(l.offset.x, c.ox) << c.position;
        EXPECT_EQ(l.offset.y, c.oy) << c.position;
        ExpectRect(l.textRect, c.tx, c.ty, c.tw, c.th, "text rectangle");
    }
}

}  // namespace
