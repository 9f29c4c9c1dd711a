// The box a path covers and whether it holds a point, for paths of drawing
// sizes and of map sizes (outlines in metres, tens of millions of units).
// Expected boxes: cairo's path extents of the same paths (a C program), or
// worked out by hand where those are exact (the curves' turning points).
#include "platform/Graphics/CoreGraphics.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

CGPathRef pathOf(const std::function<void(CGMutablePathRef)> &build) {
    CGMutablePathRef p = CGPathCreateMutable();
    build(p);
    return p;
}

void rectangleOf(CGMutablePathRef p, double x0, double y0, double x1, double y1) {
    CGPathMoveToPoint(p, nullptr, x0, y0);
    CGPathAddLineToPoint(p, nullptr, x1, y0);
    CGPathAddLineToPoint(p, nullptr, x1, y1);
    CGPathAddLineToPoint(p, nullptr, x0, y1);
    CGPathCloseSubpath(p);
}

TEST(CGPathBoundsTest, TheBoxHoldsTheSegmentsAndTheCurvesWhereTheyTurn) {
    const struct {
        const char *name;
        std::function<void(CGMutablePathRef)> build;
        CGRect expected;
    } cases[] = {
        {"a move alone", [](CGMutablePathRef p) { CGPathMoveToPoint(p, nullptr, 5, 5); }, CGRectMake(0, 0, 0, 0)},
        {"a move after a line",
         [](CGMutablePathRef p) {
             CGPathMoveToPoint(p, nullptr, 0, 0);
             CGPathAddLineToPoint(p, nullptr, 10, 10);
             CGPathMoveToPoint(p, nullptr, 100, 100);
         },
         CGRectMake(0, 0, 10, 10)},
        {"the last of two moves starts the line",
         [](CGMutablePathRef p) {
             CGPathMoveToPoint(p, nullptr, 1, 2);
             CGPathMoveToPoint(p, nullptr, 3, 4);
             CGPathAddLineToPoint(p, nullptr, 5, 6);
         },
         CGRectMake(3, 4, 2, 2)},
        {"a cubic arch",
         [](CGMutablePathRef p) {
             CGPathMoveToPoint(p, nullptr, 0, 0);
             CGPathAddCurveToPoint(p, nullptr, 0, 10, 10, 10, 10, 0);
         },
         CGRectMake(0, 0, 10, 7.5)},
        {"a quadratic arch",
         [](CGMutablePathRef p) {
             CGPathMoveToPoint(p, nullptr, 0, 0);
             CGPathAddQuadCurveToPoint(p, nullptr, 5, 10, 10, 0);
         },
         CGRectMake(0, 0, 10, 5)},
        {"a line after a close starts at the closed subpath's start",
         [](CGMutablePathRef p) {
             CGPathMoveToPoint(p, nullptr, 0, 0);
             CGPathAddLineToPoint(p, nullptr, 10, 0);
             CGPathCloseSubpath(p);
             CGPathAddLineToPoint(p, nullptr, -5, -5);
         },
         CGRectMake(-5, -5, 15, 5)},
        {"fractions as they are",
         [](CGMutablePathRef p) {
             CGPathMoveToPoint(p, nullptr, 0.3, 0.7);
             CGPathAddLineToPoint(p, nullptr, 10.1, 2.2);
         },
         CGRectMake(0.3, 0.7, 9.8, 1.5)},
        {"an outline in metres far east", [](CGMutablePathRef p) { rectangleOf(p, 15.0e6, 4.0e6, 16.0e6, 5.0e6); },
         CGRectMake(15.0e6, 4.0e6, 1.0e6, 1.0e6)},
        {"an outline around the world", [](CGMutablePathRef p) { rectangleOf(p, -2.0e7, -1.5e7, 2.0e7, 1.5e7); },
         CGRectMake(-2.0e7, -1.5e7, 4.0e7, 3.0e7)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CGPathRef p = pathOf(c.build);
        const CGRect box = CGPathGetPathBoundingBox(p);
        EXPECT_NEAR(box.origin.x, c.expected.origin.x, 1e-9);
        EXPECT_NEAR(box.origin.y, c.expected.origin.y, 1e-9);
        EXPECT_NEAR(box.size.width, c.expected.size.width, 1e-9);
        EXPECT_NEAR(box.size.height, c.expected.size.height, 1e-9);
        CGPathRelease(p);
    }
    CGPathRef empty = CGPathCreateMutable();
    EXPECT_TRUE(CGRectIsNull(CGPathGetPathBoundingBox(empty)));
    CGPathRelease(empty);
}

TEST(CGPathContainsTest, OutlinesInMetresHoldThePointsInsideThem) {
    const struct {
        const char *name;
        double x0, y0, x1, y1, x, y;
        bool inside;
    } cases[] = {
        {"far east, inside", 15.0e6, 4.0e6, 16.0e6, 5.0e6, 15.5e6, 4.5e6, true},
        {"far east, west of it", 15.0e6, 4.0e6, 16.0e6, 5.0e6, 14.5e6, 4.5e6, false},
        {"far west, inside", -1.4e7, 2.9e6, -7.8e6, 6.3e6, -1.1e7, 4.8e6, true},
        {"far west, north of it", -1.4e7, 2.9e6, -7.8e6, 6.3e6, -1.1e7, 7.0e6, false},
        {"across 8.4 million, beyond it", 8.0e6, 1.0e6, 9.0e6, 2.0e6, 8.8e6, 1.5e6, true},
        {"across 8.4 million, east of it", 8.0e6, 1.0e6, 9.0e6, 2.0e6, 9.2e6, 1.5e6, false},
        {"around the world, inside", -2.0e7, -1.5e7, 2.0e7, 1.5e7, 1.9e7, 0, true},
        {"around the world, outside", -2.0e7, -1.5e7, 2.0e7, 1.5e7, 1.9e7, 1.6e7, false},
        {"drawing size, inside", 0, 0, 100, 50, 50, 25, true},
        {"drawing size, outside", 0, 0, 100, 50, 150, 25, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CGPathRef p = pathOf([&](CGMutablePathRef m) { rectangleOf(m, c.x0, c.y0, c.x1, c.y1); });
        EXPECT_EQ(CGPathContainsPoint(p, nullptr, CGPointMake(c.x, c.y), false), c.inside);
        EXPECT_EQ(CGPathContainsPoint(p, nullptr, CGPointMake(c.x, c.y), true), c.inside);
        CGPathRelease(p);
    }
    // A small outline placed at map size by the transform.
    CGPathRef unit = pathOf([](CGMutablePathRef m) { rectangleOf(m, 15, 4, 16, 5); });
    const CGAffineTransform metres = CGAffineTransformMakeScale(1e6, 1e6);
    EXPECT_TRUE(CGPathContainsPoint(unit, &metres, CGPointMake(15.5e6, 4.5e6), false));
    EXPECT_FALSE(CGPathContainsPoint(unit, &metres, CGPointMake(15.5, 4.5), false));
    CGPathRelease(unit);
}

}  // namespace
