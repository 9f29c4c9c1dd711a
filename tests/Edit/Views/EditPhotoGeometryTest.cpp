// The edit photo layer's arithmetic by hand: displayed sizes at zooms 0, 0.5
// and 1 for large and small photos, the crop edit inset, leaving a crop of
// (.25, .25, .5, .5) of 3000 x 2000 in 1000 x 800, the crop area's 5-point
// room at visible edges, zoom about the centre, clamped pans, turned
// offsets; zero, missing and not-finite sizes change nothing.
#include "Edit/Views/EditPhotoGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace EditPhotoGeometry;

bool rectIs(CGRect r, CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    return r.origin.x == x && r.origin.y == y && r.size.width == w && r.size.height == h;
}

TEST(EditPhotoGeometryTest, DisplayedWidthByZoom) {
    struct Case {
        CGFloat fw, fh, zoom, width;
        bool navigator;
    };
    for (Case c : {Case{3000, 2000, 0, 1000, false}, Case{3000, 2000, 0.5, 3000, true}, Case{3000, 2000, 1, 6000, true},
                   Case{3000, 2000, 0.25, 2000, true}, Case{600, 400, 0, 600, false}, Case{600, 400, 1, 1200, true},
                   Case{600, 400, 0.5, 900, false}}) {
        EditPhotoLayout l = layout(CGSizeMake(1000, 800), CGSizeMake(c.fw, c.fh), c.zoom, CGPointMake(0.5, 0.5), false);
        ASSERT_TRUE(l.valid);
        EXPECT_EQ(l.imageFrame.size.width, c.width) << c.fw << " at " << c.zoom;
        EXPECT_EQ(l.showNavigator, c.navigator) << c.fw << " at " << c.zoom;
    }
}

TEST(EditPhotoGeometryTest, CropEditModeInsetsByTwentyWhenThereIsRoom) {
    EditPhotoArea a = availableArea(CGSizeMake(1000, 800), CGSizeMake(3000, 2000), true);
    EXPECT_EQ(a.width, 960);
    EXPECT_EQ(a.height, 760);
    EXPECT_EQ(a.inset, 20);
    EditPhotoArea narrow = availableArea(CGSizeMake(30, 800), CGSizeMake(3000, 2000), true);
    EXPECT_EQ(narrow.width, 30);
    EXPECT_EQ(narrow.inset, 0);
}

TEST(EditPhotoGeometryTest, LeavingACropFillsTheAreaWithTheCroppedPhoto) {
    EditPhotoLayout l = cropTransition(CGSizeMake(1000, 800), CGSizeMake(3000, 2000), CGRectMake(.25, .25, .5, .5),
                                       false, false, 1, CGPointMake(0.5, 0.5));
    ASSERT_TRUE(l.valid);
    EXPECT_TRUE(rectIs(l.imageFrame, 0, 0, 2000, 1334));
    EXPECT_TRUE(rectIs(l.visibleFrame, 0, 66, 1000, 668));
    EXPECT_EQ(l.scrollBounds.origin.x, 500);
    EXPECT_EQ(l.scrollBounds.origin.y, 333);
}

TEST(EditPhotoGeometryTest, AMissingCropIsTheWholePhoto) {
    EditPhotoLayout zero = cropTransition(CGSizeMake(1000, 800), CGSizeMake(3000, 2000), CGRectZero, false, false, 1,
                                          CGPointMake(0.5, 0.5));
    EditPhotoLayout whole = cropTransition(CGSizeMake(1000, 800), CGSizeMake(3000, 2000), CGRectMake(0, 0, 1, 1), false,
                                           false, 1, CGPointMake(0.5, 0.5));
    ASSERT_TRUE(zero.valid);
    EXPECT_TRUE(CGRectEqualToRect(zero.imageFrame, whole.imageFrame));
    EXPECT_TRUE(rectIs(zero.imageFrame, 0, 0, 1000, 667));
    EXPECT_TRUE(std::isfinite(zero.scrollBounds.origin.x) && std::isfinite(zero.scrollBounds.origin.y));
}

TEST(EditPhotoGeometryTest, CropAreaHasRoomBeyondVisibleEdges) {
    EditPhotoLayout l = layout(CGSizeMake(1000, 800), CGSizeMake(3000, 2000), 0.5, CGPointMake(0, 0.5), false);
    ASSERT_TRUE(l.valid);
    EXPECT_EQ(l.scrollBounds.origin.x, 0);
    EXPECT_EQ(l.cropArea.origin.x, l.visibleFrame.origin.x - 5);
    EXPECT_EQ(l.cropBoundsOrigin.x, -5);
    EXPECT_EQ(l.cropArea.size.width, l.visibleFrame.size.width + 5) << "the right edge is not visible";
    EXPECT_EQ(l.cropBoundsOrigin.y, l.scrollBounds.origin.y) << "neither vertical edge is visible";
}

TEST(EditPhotoGeometryTest, ZoomAboutTheCentreKeepsTheCentre) {
    bool navigator = false;
    CGPoint o = zoomAbout(CGSizeMake(1000, 800), CGSizeMake(3000, 2000), false, 0, 0.5, CGPointMake(0.5, 0.5),
                          CGPointMake(500, 333), true, CGRectMake(0, 66, 1000, 667), &navigator);
    EXPECT_NEAR(o.x, 0.5, 1e-3);
    EXPECT_NEAR(o.y, 0.5, 1e-2);
    EXPECT_TRUE(navigator);
    // A fitting axis stays centred.
    CGPoint fit = zoomAbout(CGSizeMake(1000, 800), CGSizeMake(600, 400), false, 0, 0.2, CGPointMake(0.3, 0.3),
                            CGPointMake(10, 10), false, CGRectMake(200, 200, 600, 400), nullptr);
    EXPECT_EQ(fit.x, 0.5);
    EXPECT_EQ(fit.y, 0.5);
}

TEST(EditPhotoGeometryTest, PansAreClampedAndAFittingAxisStaysCentred) {
    CGPoint o = panByFactor(CGPointMake(0.5, 0.5), CGPointMake(-2, 3));
    EXPECT_EQ(o.x, 0);
    EXPECT_EQ(o.y, 1);
    CGPoint p = panByPixels(CGPointMake(0.5, 0.5), CGPointMake(100, 100), CGSizeMake(3000, 600), CGSizeMake(1000, 600));
    EXPECT_FLOAT_EQ(p.x, 0.55f);
    EXPECT_EQ(p.y, 0.5) << "no overflow: no division by zero";
    CGFloat nan = std::numeric_limits<CGFloat>::quiet_NaN();
    CGPoint q = panByPixels(CGPointMake(0.2, 0.7), CGPointMake(nan, nan), CGSizeMake(3000, 3000), CGSizeMake(1000, 600));
    EXPECT_FLOAT_EQ(q.x, 0.2f);
    EXPECT_FLOAT_EQ(q.y, 0.7f);
}

TEST(EditPhotoGeometryTest, TurnsSwapTheOffsets) {
    CGPoint o = CGPointMake(0.2, 0.7);
    CGPoint right = turnedOffset(o, 90), left = turnedOffset(o, -90), none = turnedOffset(o, 0);
    EXPECT_NEAR(right.x, 0.3, 1e-4);
    EXPECT_NEAR(right.y, 0.2, 1e-4);
    EXPECT_NEAR(left.x, 0.7, 1e-4);
    EXPECT_NEAR(left.y, 0.8, 1e-4);
    EXPECT_EQ(none.x, o.x);
    // The turn's fixed point: a point turned by 90 degrees about C (scale 1) lands on Q.
    CGPoint p = CGPointMake(300, 200), q = CGPointMake(500, 400);
    CGPoint c = turnCentre(p, q, 1, 1);
    CGPoint turned = CGPointMake(c.x - (p.y - c.y), c.y + (p.x - c.x));
    EXPECT_NEAR(turned.x, q.x, 1e-4);
    EXPECT_NEAR(turned.y, q.y, 1e-4);
}

TEST(EditPhotoGeometryTest, ZeroAndNotFiniteSizesChangeNothing) {
    CGFloat nan = std::numeric_limits<CGFloat>::quiet_NaN();
    for (CGSize full : {CGSizeMake(0, 0), CGSizeMake(1, 0), CGSizeMake(nan, 100)}) {
        EXPECT_FALSE(layout(CGSizeMake(1000, 800), full, 0, CGPointMake(0.5, 0.5), false).valid);
        EXPECT_FALSE(cropTransition(CGSizeMake(1000, 800), full, CGRectMake(0, 0, 1, 1), false, false, 1,
                                    CGPointMake(0.5, 0.5))
                         .valid);
        CGPoint o = zoomAbout(CGSizeMake(1000, 800), full, false, 0, 1, CGPointMake(0.2, 0.3), CGPointZero, true,
                              CGRectZero, nullptr);
        EXPECT_FLOAT_EQ(o.x, 0.2f);
    }
    EXPECT_FALSE(layout(CGSizeMake(0, 0), CGSizeMake(100, 100), 0, CGPointMake(0.5, 0.5), false).valid);
    EditPhotoLayout one = layout(CGSizeMake(1, 1), CGSizeMake(1, 1), 0, CGPointMake(0.5, 0.5), false);
    ASSERT_TRUE(one.valid);
    EXPECT_TRUE(rectIs(one.imageFrame, 0, 0, 1, 1));
}

}  // namespace
