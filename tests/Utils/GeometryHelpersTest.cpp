// Rectangle anchors, interpolation, the warp curve and colour compositing,
// against hand-computed values.
#include "Utils/GeometryHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void ExpectRect(NSRect r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

TEST(GeometryHelpers, InterpolateClamps) {
    NSRect a = NSMakeRect(0, 0, 10, 10), b = NSMakeRect(10, 20, 30, 40);
    ExpectRect(InterpolateRect(a, b, 1.5f), 10, 20, 30, 40);
    ExpectRect(InterpolateRect(a, b, -1), 0, 0, 10, 10);
    ExpectRect(InterpolateRect(a, b, 0.5f), 5, 10, 20, 25);
}

TEST(GeometryHelpers, Anchors) {
    NSRect r = NSMakeRect(10, 20, 100, 50);
    struct Case { unsigned code; float x, y; } cases[] = {{3, 110, 70}, {0, 10, 20}, {12, 10, 20}, {1, 10, 70},
                                                         {5, 60, 45}, {7, 10, 20}, {9, 110, 20}, {8, 60, 20}};
    for (auto &c : cases) {
        NSPoint p = RectPointForAnchor(r, c.code);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.code;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.code;
    }
    ExpectRect(PlaceRectAtPointByAnchor(NSPoint{3, 4}, NSSize{100, 50}, 5, NSPoint{0, 0}), -50, -25, 100, 50);
    ExpectRect(PlaceRectAtPointByAnchor(NSPoint{3, 4}, NSSize{100, 50}, 0, NSPoint{0, 0}), 3, 4, 100, 50);
    ExpectRect(AlignRectToRectByAnchor(NSMakeRect(0, 0, 10, 10), 7, NSMakeRect(0, 0, 100, 100), 3), 100, 100, 10, 10);
}

TEST(GeometryHelpers, CosineRamp) {
    std::vector<float> out(3 * 1024);
    EXPECT_EQ(SampleCosineRamp(out.data(), 0, 1000, 0, 7, 0, 100, 50), 0);
    int n = SampleCosineRamp(out.data(), 0, 1000, 0, 1000, 0, 100, 50);
    ASSERT_GT(n, 0);
    EXPECT_EQ(n % 3, 0);
    float last = 0;
    for (int i = 0; i < n; i += 3) {
        EXPECT_GT(out[i], last);
        EXPECT_LT(out[i], 1000);
        last = out[i];
    }
    float p[3];
    EXPECT_EQ(CosineRampPoint(p, 0, 1000, 500, 0, 100, 50), 3);
    EXPECT_NEAR(p[1], 50, 1e-3);  // f = 0.5 at the middle
    EXPECT_NEAR(p[2], 25, 1e-3);
}

TEST(GeometryHelpers, Composite) {
    float r, g, b, a;
    CompositeRGBAOver(1, 0, 0, 1, 0.2f, 0.4f, 0.6f, 1, &r, &g, &b, &a);
    EXPECT_FLOAT_EQ(r, 1);
    EXPECT_FLOAT_EQ(g, 0);
    EXPECT_FLOAT_EQ(a, 1);
    CompositeRGBAOver(0, 0, 0, 0.33f, 0.2f, 0.4f, 0.6f, 1, &r, &g, &b, &a);
    EXPECT_FLOAT_EQ(a, 1);
    EXPECT_NEAR(g / b, 0.4f / 0.6f, 1e-5);
}

}  // namespace
