// Rect collections collapse to their bounds; transition curves interpolate,
// redistribute and adjust; the shared sine curve eases in and out.
#include "SlideShow/TXTransitionCurve.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

void expectRect(NSRect r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

}  // namespace

TEST(TXRectCollectionTest, CollapseAnswersTheUnionAndKeepsOnlyIt) {
    auto c = TXRectCollection::rectCollection();
    c->addRect(NSMakeRect(0, 0, 10, 10));
    c->addRect(NSMakeRect(20, 5, 10, 10));
    expectRect(c->collapse(), 0, 0, 30, 15);
    ASSERT_EQ(c->rects().size(), 1u);
    expectRect(c->collapse(), 0, 0, 30, 15);
}

TEST(TXRectCollectionTest, AnEmptyCollectionCollapsesToZeroAndStaysEmpty) {
    auto c = TXRectCollection::rectCollection();
    expectRect(c->collapse(), 0, 0, 0, 0);
    EXPECT_TRUE(c->rects().empty());
}

TEST(TXRectCollectionTest, UnionWithNilOrAnotherCollection) {
    auto a = TXRectCollection::rectCollection();
    a->addRect(NSMakeRect(0, 0, 10, 10));
    expectRect(a->unionWith(nullptr), 0, 0, 10, 10);
    auto b = TXRectCollection::rectCollection();
    b->addRect(NSMakeRect(50, 50, 5, 5));
    b->addRect(NSMakeRect(40, 60, 5, 5));
    expectRect(a->unionWith(b.get()), 0, 0, 55, 65);
    EXPECT_EQ(b->rects().size(), 1u);
}

TEST(TXRectWrapperTest, DescriptionListsTheFourValues) {
    EXPECT_EQ(TXRectWrapper::createWithRect(NSMakeRect(1, 2, 3, 4.5f))->description()->UTF8String(),
              std::string("(1.000000,2.000000,3.000000,4.500000)"));
}

TEST(TXTransitionCurveTest, AFreshCurveIsTheDiagonalAndHoldsItsLastHeight) {
    auto c = makeRef<TXTransitionCurve>();
    EXPECT_FLOAT_EQ(c->YgivenX(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(c->YgivenX(2), 1);
    EXPECT_FLOAT_EQ(c->YgivenX(-0.5f), 0) << "below a first point at x 0: that point's height";
    EXPECT_FALSE(std::isnan(c->YgivenX(-1)));
}

TEST(TXTransitionCurveTest, AdjustSetsTheFirstPointPastX) {
    auto c = makeRef<TXTransitionCurve>();
    c->adjustCurveWithX(0.5f, 0.8f);
    ASSERT_EQ(c->curvePoints().size(), 2u);
    EXPECT_FLOAT_EQ(c->curvePoints()[0].y, 0);
    EXPECT_FLOAT_EQ(c->curvePoints()[1].x, 1);
    EXPECT_FLOAT_EQ(c->curvePoints()[1].y, 0.8f);
    c->adjustCurveWithX(5, 0.3f);  // none past 5: the last point
    EXPECT_FLOAT_EQ(c->curvePoints()[1].y, 0.3f);
    c->clearPoints();
    c->adjustCurveWithX(0.5f, 1);
    EXPECT_TRUE(c->curvePoints().empty());
    EXPECT_FLOAT_EQ(c->YgivenX(0.5f), 0);
}

TEST(TXTransitionCurveTest, RedistributeScalesToTheLastX) {
    auto c = makeRef<TXTransitionCurve>();
    c->clearPoints();
    const float xy[] = {0, 0, 2, 4, FLT_MAX};
    c->addPoints(xy);
    c->redistribute();
    ASSERT_EQ(c->curvePoints().size(), 2u);
    EXPECT_FLOAT_EQ(c->curvePoints()[1].x, 1);
    EXPECT_FLOAT_EQ(c->curvePoints()[1].y, 4);
    EXPECT_FLOAT_EQ(c->YgivenX(0.25f), 1);
}

TEST(TXTransitionCurveTest, RedistributeWithTheLastXAtZeroChangesNothing) {
    auto c = makeRef<TXTransitionCurve>();
    c->clearPoints();
    c->addPointX(0, 0.25f);
    c->addPointX(0, 0.75f);
    c->redistribute();
    EXPECT_FLOAT_EQ(c->curvePoints()[0].x, 0);
    EXPECT_FLOAT_EQ(c->curvePoints()[1].x, 0);
    EXPECT_FALSE(std::isnan(c->YgivenX(-1)));
    EXPECT_FLOAT_EQ(c->YgivenX(-1), 0.25f) << "below a first point at x 0: that point's height";
}

TEST(TXTransitionCurveTest, ReplaceKeepsTheXAndRefusesAnIndexOutside) {
    auto c = makeRef<TXTransitionCurve>();
    EXPECT_TRUE(c->replaceX(9, 0.5f, 1));
    EXPECT_FLOAT_EQ(c->curvePoints()[1].x, 1);
    EXPECT_FLOAT_EQ(c->curvePoints()[1].y, 0.5f);
    EXPECT_FALSE(c->replaceX(0, 0.5f, 2));
    EXPECT_FALSE(c->replaceX(0, 0.5f, -1));
    EXPECT_FLOAT_EQ(c->curvePoints()[0].y, 0);
}

TEST(TXTransitionCurveTest, TheSineMapEasesInAndOut) {
    struct Case {
        float x, y, tolerance;
    } cases[] = {{0, 0, 1e-6f},       {0.25f, 0.1463f, 5e-4f},  {0.5f, 0.4996f, 5e-4f},
                 {0.75f, 0.8531f, 5e-4f}, {1, 0.9999994f, 1e-6f}, {3, 0.9999994f, 1e-6f}};
    for (const Case &c : cases) EXPECT_NEAR(TXTransitionCurve::sineMap(c.x), c.y, c.tolerance) << c.x;
    EXPECT_EQ(TXTransitionCurve::_sineCurve()->curvePoints().size(), 315u);
    EXPECT_FLOAT_EQ(TXTransitionCurve::_sineCurve()->curvePoints().back().x, 1);
    EXPECT_FALSE(std::isnan(TXTransitionCurve::sineMap(-0.5f)));
}

TEST(TXRectWrapperTest, AWrapperHoldsItsRectangleAsGiven) {
    const NSRect rects[] = {NSMakeRect(-1, 2.5f, 0, 7), NSMakeRect(0, 0, 0, 0), NSMakeRect(1e6f, -3, 640, 480)};
    for (const NSRect &r : rects) {
        TXRectWrapper made(r);
        expectRect(made.rect(), r.origin.x, r.origin.y, r.size.width, r.size.height);
        expectRect(TXRectWrapper::createWithRect(r)->rect(), r.origin.x, r.origin.y, r.size.width, r.size.height);
    }
    expectRect(TXRectWrapper().rect(), 0, 0, 0, 0);
}

TEST(TXTransitionCurveTest, TheLineThroughTwoPointsAtX) {
    struct Case {
        float x;
        NSPoint a, b;
        float y;
    } cases[] = {
        {1, {0, 0}, {2, 4}, 2},    {2, {1, 3}, {3, -1}, 1},      {5, {1, 3}, {3, -1}, -5},
        {0, {1, 3}, {3, -1}, 5},   {0.5f, {0, 1}, {1, 1}, 1},    {3, {3, 7}, {4, 9}, 7},
        {0.25f, {0, 0}, {0.5f, 0.4f}, 0.2f},
    };
    for (const Case &c : cases) EXPECT_FLOAT_EQ(TXTransitionCurve::interpolatedYgivenX(c.x, c.a, c.b), c.y) << c.x;
}

TEST(TXTransitionCurveTest, InnerPointsBendTheCurveAndXBelowTheFirstStartsFromTheOrigin) {
    auto c = makeRef<TXTransitionCurve>();
    c->clearPoints();
    const float xy[] = {0.5f, 0.4f, 1, 1, FLT_MAX};
    c->addPoints(xy);
    struct Case {
        float x, y;
    } cases[] = {{0.25f, 0.2f}, {0, 0}, {0.5f, 0.4f}, {0.75f, 0.7f}, {1, 1}, {1.5f, 1}};
    for (const Case &k : cases) EXPECT_FLOAT_EQ(c->YgivenX(k.x), k.y) << k.x;
}
