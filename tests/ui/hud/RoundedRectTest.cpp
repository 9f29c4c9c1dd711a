// Rounded, capped and trimmed outlines and the bezeled well, checked by the
// shapes' bounds, points inside and outside, and pixels computed by hand.
#include "ui/hud/drawing/RoundedRect.h"

#include "Canvas.h"

#include "platform/Graphics/NSColor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hudtest;

namespace {
void expectBounds(NSBezierPath *path, NSRect want) {
    NSRect b = path->bounds();
    EXPECT_NEAR(b.origin.x, want.origin.x, 1e-3);
    EXPECT_NEAR(b.origin.y, want.origin.y, 1e-3);
    EXPECT_NEAR(b.size.width, want.size.width, 1e-3);
    EXPECT_NEAR(b.size.height, want.size.height, 1e-3);
}
const NSRect kRect = NSMakeRect(0, 0, 100, 50);
}  // namespace

TEST(RoundedRectTest, RoundedRectStartsOnTheLeftEdgeAndRoundsEveryCorner) {
    auto path = bezierPathWithRoundedRect(kRect, 10);
    expectBounds(path.get(), kRect);
    EXPECT_NEAR(path->currentPoint().x, 0, 1e-4);  // closed: back at the start (minX, minY + r)
    EXPECT_NEAR(path->currentPoint().y, 10, 1e-4);
    for (NSPoint corner : {NSMakePoint(1, 1), NSMakePoint(99, 1), NSMakePoint(99, 49), NSMakePoint(1, 49)})
        EXPECT_FALSE(path->containsPoint(corner));
    EXPECT_TRUE(path->containsPoint(NSMakePoint(50, 25)));
    EXPECT_TRUE(path->containsPoint(NSMakePoint(4, 4)));  // inside the arc: 6·√2 < 10 from the arc's centre

    auto appended = NSBezierPath::bezierPath();
    appendBezierPathWithRoundedRect(appended.get(), kRect, 10);
    expectBounds(appended.get(), kRect);
}

TEST(RoundedRectTest, NegativeRadiiDrawSquareCorners) {
    for (CGFloat r : {CGFloat(-5), CGFloat(0), CGFloat(std::nan(""))}) {
        auto path = bezierPathWithRoundedRect(kRect, r);
        expectBounds(path.get(), kRect);
        EXPECT_TRUE(path->containsPoint(NSMakePoint(0.5, 0.5))) << r;
        EXPECT_TRUE(path->containsPoint(NSMakePoint(99.5, 49.5))) << r;
    }
}

TEST(RoundedRectTest, CapsSingleCornersAndSelectiveCorners) {
    auto leftOnly = bezierPathWithRoundedRect(kRect, 10, true, false);
    EXPECT_FALSE(leftOnly->containsPoint(NSMakePoint(1, 1)));
    EXPECT_TRUE(leftOnly->containsPoint(NSMakePoint(99, 1)));
    EXPECT_TRUE(leftOnly->containsPoint(NSMakePoint(99, 49)));

    struct Case {
        int code;
        NSPoint rounded;
    } cases[] = {{7, NSMakePoint(1, 1)}, {9, NSMakePoint(99, 1)}, {3, NSMakePoint(99, 49)}, {1, NSMakePoint(1, 49)}};
    for (const Case &c : cases) {
        auto path = bezierPathWithSingleRoundedCorner(kRect, 10, c.code);
        expectBounds(path.get(), kRect);
        for (const Case &other : cases)
            EXPECT_EQ(path->containsPoint(other.rounded), other.code != c.code) << c.code << " at " << other.code;
    }
    for (int code : {0, 2, 4, 5, 6, 8, 10, -1}) EXPECT_TRUE(bezierPathWithSingleRoundedCorner(kRect, 10, code)->isEmpty());

    // flags: top-left, top-right, bottom-right, bottom-left
    auto some = bezierPathWithRoundedCorners(kRect, 10, true, false, true, false);
    EXPECT_FALSE(some->containsPoint(NSMakePoint(1, 49)));
    EXPECT_TRUE(some->containsPoint(NSMakePoint(99, 49)));
    EXPECT_FALSE(some->containsPoint(NSMakePoint(99, 1)));
    EXPECT_TRUE(some->containsPoint(NSMakePoint(1, 1)));
}

TEST(RoundedRectTest, CapsulesNarrowOrReachBeyondTheEnds) {
    // inset 30 > h/2 = 10: narrowed by (30 - 10)/2 at each end
    expectBounds(bezierPathWithRoundCaps(NSMakeRect(0, 0, 100, 20), 30).get(), NSMakeRect(10, 0, 80, 20));
    // inset 5 < 10: the caps reach 5 beyond the ends
    expectBounds(bezierPathWithRoundCaps(NSMakeRect(0, 0, 100, 20), 5).get(), NSMakeRect(-5, 0, 110, 20));
    // square ends stay at the (narrowed) rect's ends
    auto half = bezierPathWithRoundCaps(NSMakeRect(0, 0, 100, 20), 10, true, false);
    expectBounds(half.get(), NSMakeRect(0, 0, 100, 20));
    EXPECT_TRUE(half->containsPoint(NSMakePoint(99.5, 0.5)));
    EXPECT_FALSE(half->containsPoint(NSMakePoint(0.5, 0.5)));
}

TEST(RoundedRectTest, TrimmedRectCircleSegmentAndStackTray) {
    auto trimmed = bezierPathWithRect(kRect, 0, 0);
    expectBounds(trimmed.get(), kRect);
    EXPECT_EQ(trimmed->elementCount(), 5);  // move and four lines, no close element
    auto trapezoid = bezierPathWithRect(kRect, 20, 30);
    EXPECT_FALSE(trapezoid->containsPoint(NSMakePoint(5, 1)));
    EXPECT_FALSE(trapezoid->containsPoint(NSMakePoint(95, 1)));
    EXPECT_TRUE(trapezoid->containsPoint(NSMakePoint(5, 49)));

    expectBounds(bezierPathWithCircleAtPoint(NSMakePoint(10, 20), 5).get(), NSMakeRect(5, 15, 10, 10));
    auto segment = bezierPathFrom(NSMakePoint(0, 0), NSMakePoint(10, 0), 3);
    EXPECT_EQ(segment->lineWidth(), 3);
    EXPECT_EQ(segment->elementCount(), 2);

    // tail 40 × 10: the right 40 points are 10 lower
    auto tray = bezierPathForStackTray(kRect, 4, NSMakeSize(40, 10));
    EXPECT_TRUE(tray->containsPoint(NSMakePoint(30, 48)));
    EXPECT_FALSE(tray->containsPoint(NSMakePoint(80, 45)));
    EXPECT_TRUE(tray->containsPoint(NSMakePoint(80, 35)));
}

TEST(RoundedRectTest, BezeledWellRimsAndGreyByHand) {
    // 40 × 30 at gray 0.5, radius 2 (the inner fills get radius -1: square)
    Canvas canvas(40, 30);
    drawBezeledWell(NSMakeRect(0, 0, 40, 30), 0.5, 2);
    EXPECT_NEAR(canvas.red(20, 29), 0.5 * 0.38 * 255, 1);  // dark rim along the top
    EXPECT_NEAR(canvas.red(20, 0), 0.759 * 255, 1);        // light rim along the bottom
    EXPECT_NEAR(canvas.red(20, 15), 0.5 * 255, 1);         // the grey level inside
    EXPECT_NEAR(canvas.red(2, 2), 0.5 * 0.93 * 255, 1);    // second ring
    EXPECT_NEAR(canvas.red(3, 3), 0.5 * 255, 1);           // square inner corner
    EXPECT_EQ(canvas.alpha(3, 3), 255);
}

TEST(RoundedRectTest, PlaceholdersClipTheirUncappedSidesAndZigzag) {
    NSColor::colorWithCalibratedWhite(0, 1)->set();
    {
        // narrow, left cap only: widened to 20 and clipped to the rect outset by 1
        Canvas canvas(60, 40);
        NSColor::colorWithCalibratedWhite(0, 1)->set();
        drawPlaceholderInRect(NSMakeRect(20, 10, 8, 20), true, false);
        int inkInside = 0;
        for (int x = 0; x < 60; ++x)
            for (int y = 0; y < 40; ++y) {
                bool ink = canvas.alpha(x, y) > 0;
                if (x < 19 || x >= 29 || y < 9 || y >= 31) EXPECT_FALSE(ink) << x << "," << y;
                else inkInside += ink;
            }
        EXPECT_GT(inkInside, 0);
    }
    {
        // wide with no caps: zigzags at both ends, outside the clip
        Canvas canvas(80, 40);
        NSColor::colorWithCalibratedWhite(0, 1)->set();
        drawPlaceholderInRect(NSMakeRect(10, 10, 60, 18), false, false);
        // first zigzag segment runs from (15, 10) to (10, 11)
        EXPECT_GT(canvas.alpha(14, 10), 0);
        EXPECT_GT(canvas.alpha(65, 10), 0);
    }
    {
        // both caps: a plain dashed rounded rect, nothing beyond the line's half width
        Canvas canvas(80, 40);
        NSColor::colorWithCalibratedWhite(0, 1)->set();
        drawPlaceholderInRect(NSMakeRect(10, 10, 60, 18), true, true);
        int ink = 0;
        for (int y = 0; y < 40; ++y) EXPECT_EQ(canvas.alpha(8, y), 0) << y;
        for (int x = 14; x <= 66; ++x) ink += canvas.alpha(x, 10) > 0;
        EXPECT_GT(ink, 30);  // dashes of 10 with gaps of 3 along the bottom edge
    }
}
