// Fixed-direction hulls: regions of 32 edge directions built from points,
// checked against hand geometry.
#include "Edit/FixedHull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kN = 32;

std::vector<float> hullOf(std::initializer_list<std::pair<float, float>> points) {
    std::vector<float> h(kFixedHullFields * kN);
    FixedHullInit(h.data(), kN);
    for (auto [x, y] : points) FixedHullAddPoint(h.data(), kN, x, y);
    FixedHullCorners(h.data(), kN);
    FixedHullEdges(h.data(), kN);
    return h;
}

float offset(const std::vector<float>& h, int k) { return h[size_t(kFixedHullFields * k + 2)]; }

} // namespace

TEST(FixedHullTest, OnePointMakesAHullOfThatPoint) {
    std::vector<float> h(kFixedHullFields * kN);
    FixedHullInit(h.data(), kN);
    EXPECT_EQ(FixedHullContains(h.data(), kN, 0, 0), 0);  // fresh: no corners, no edges
    EXPECT_FLOAT_EQ(h[0], 1.0f);                          // normal 0 at angle 0
    EXPECT_NEAR(h[kFixedHullFields * 8 + 1], 1.0f, 1e-6);  // normal 8 at a quarter turn
    FixedHullAddPoint(h.data(), kN, 0.4f, 0.3f);
    std::vector<float> once = h;
    FixedHullAddPoint(h.data(), kN, 0.4f, 0.3f);
    EXPECT_EQ(h, once);  // the same point again changes nothing
    FixedHullCorners(h.data(), kN);
    for (int k = 0; k < kN; ++k) {
        EXPECT_NEAR(offset(h, k), 0.4f * h[size_t(kFixedHullFields * k)] + 0.3f * h[size_t(kFixedHullFields * k + 1)], 1e-6);
        EXPECT_NEAR(h[size_t(kFixedHullFields * k + 3)], 0.4f, 1e-4);
        EXPECT_NEAR(h[size_t(kFixedHullFields * k + 4)], 0.3f, 1e-4);
    }
}

TEST(FixedHullTest, SquareContainsDistancesAndGrowth) {
    auto square = hullOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    EXPECT_EQ(FixedHullContains(square.data(), kN, 0.5f, 0.5f), 1);
    EXPECT_EQ(FixedHullContains(square.data(), kN, 1.2f, 0.5f), 0);
    EXPECT_FLOAT_EQ(FixedHullPointDistance(square.data(), kN, 0.5f, 0.5f), 0);
    EXPECT_NEAR(FixedHullPointDistance(square.data(), kN, 2.0f, 0.5f), 1.0f, 1e-4);
    EXPECT_NEAR(FixedHullPointDistance(square.data(), kN, 2.0f, 2.0f), std::sqrt(2.0f), 1e-4);
    auto shifted = hullOf({{3, 0}, {4, 0}, {4, 1}, {3, 1}});
    EXPECT_NEAR(FixedHullGap(square.data(), kN, shifted.data(), kN), 2.0f, 1e-4);
    EXPECT_NEAR(FixedHullCentroidDistance(square.data(), kN, shifted.data(), kN), 3.0f, 1e-3);
    // growing then shrinking by the same amount gives the same region back
    std::vector<float> grown = square;
    FixedHullGrow(grown.data(), kN, 0.25f);
    EXPECT_EQ(FixedHullContains(grown.data(), kN, 1.2f, 0.5f), 1);
    FixedHullShrink(grown.data(), kN, 0.25f);
    for (int k = 0; k < kN; ++k) EXPECT_NEAR(offset(grown, k), offset(square, k), 1e-4) << k;
    // pushing toward +x extends the region that way only
    std::vector<float> pushed = square;
    FixedHullPush(pushed.data(), kN, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(FixedHullContains(pushed.data(), kN, 1.8f, 0.5f), 1);
    EXPECT_EQ(FixedHullContains(pushed.data(), kN, -0.5f, 0.5f), 0);
    EXPECT_NEAR(FixedHullRadius(square.data(), kN), FixedHullMeanCornerDistance(square.data(), kN, 0.5f, 0.5f), 1e-3);
}

TEST(FixedHullTest, MergeAndIntersection) {
    // (a corner at x exactly 0 marks a fresh record: these squares keep away from it)
    auto a = hullOf({{0.05f, 0.05f}, {2, 0.05f}, {2, 2}, {0.05f, 2}});
    auto b = hullOf({{1, 1}, {3, 1}, {3, 3}, {1, 3}});
    std::vector<float> both(a.size()), common(a.size());
    FixedHullMerge(b.data(), a.data(), both.data(), kN);
    EXPECT_EQ(FixedHullContains(both.data(), kN, 2.9f, 2.9f), 1);
    EXPECT_EQ(FixedHullContains(both.data(), kN, 0.1f, 0.1f), 1);
    ASSERT_EQ(FixedHullIntersect(a.data(), b.data(), common.data(), kN), 1);
    EXPECT_EQ(FixedHullContains(common.data(), kN, 1.5f, 1.5f), 1);
    EXPECT_EQ(FixedHullContains(common.data(), kN, 0.5f, 0.5f), 0);
    EXPECT_EQ(FixedHullContains(common.data(), kN, 2.5f, 2.5f), 0);
    for (int k = 0; k < kN; ++k) {  // the intersection is the square (1, 1) to (2, 2)
        float cx = common[size_t(kFixedHullFields * k + 3)], cy = common[size_t(kFixedHullFields * k + 4)];
        EXPECT_TRUE(cx > 0.999f && cx < 2.001f && cy > 0.999f && cy < 2.001f) << k << ": " << cx << "," << cy;
    }
    auto far = hullOf({{10, 10}, {11, 10}, {11, 11}});
    EXPECT_EQ(FixedHullIntersect(a.data(), far.data(), common.data(), kN), 0);
}

TEST(FixedHullTest, DistancesToTheStoredRedRegions) {
    EXPECT_EQ(PolylineDistance(kStrongRedRegion, kStrongRedCount, 0.6f, 0.2f), 0.0f);
    EXPECT_GT(PolylineDistance(kStrongRedRegion, kStrongRedCount, 1.0f / 3, 1.0f / 3), 0.0f);
    EXPECT_EQ(PolylineDistance(kPaleRedRegion, kPaleRedCount, 0.42f, 0.27f), 0.0f);
    EXPECT_EQ(PolylineDistance(kWideRedRegion, kWideRedCount, 0.6f, 0.2f), 0.0f);
    const float segment[4] = {0, 0, 2, 0};
    float normal[2] = {7, 7};
    SegmentNormal(segment, normal);
    EXPECT_FLOAT_EQ(normal[0], 0);
    EXPECT_FLOAT_EQ(normal[1], -1);
    EXPECT_FLOAT_EQ(SegmentPointDistance(segment, 1, -0.5f), 0.5f);
    EXPECT_FLOAT_EQ(SegmentPointDistance(segment, 3, 0), 1.0f);
    EXPECT_FLOAT_EQ(SegmentPointDistance(segment, -1, 0), 1.0f);
    const float point[4] = {1, 1, 1, 1};
    SegmentNormal(point, normal);  // zero length: nothing written
    EXPECT_FLOAT_EQ(normal[1], -1);
}
