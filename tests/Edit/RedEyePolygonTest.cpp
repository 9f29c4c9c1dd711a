// The red-eye hull algorithm on a red disc on a skin field; expected pixels
// from tests/Edit/redeye_oracle.py and by hand.
#include "Edit/RedEye.h"
#include "RedEyeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr uint8_t kSkin[3] = {220, 170, 140};

struct Eye {
    EyeFixture raster{60, 60, kSkin[0], kSkin[1], kSkin[2]};
    float params[20] = {};
    int column = 30, row = 30;

    explicit Eye(float radius) {
        params[0] = radius / 60.0f, params[10] = 60, params[11] = 60, params[17] = 1;
    }
    void fix() {
        RedEyeFixPolygon(raster.bytes.data(), 0, 0, raster.offset(column, row), raster.rowBytes(), 4, params, 1,
                         (column + 0.0f) / 60.0f, (60.0f - row) / 60.0f);
    }
};

void expectGrey(EyeFixture& f, int x, int y, int value, int tolerance) {
    const uint8_t* p = f.px(x, y);
    EXPECT_EQ(p[1], p[2]) << x << "," << y;
    EXPECT_EQ(p[2], p[3]) << x << "," << y;
    EXPECT_NEAR(p[1], value, tolerance) << x << "," << y;
}

// Pixels farther than the eye radius plus the rim's reach keep every byte.
void expectUntouchedBeyond(const EyeFixture& before, const EyeFixture& after, int cx, int cy, double reach) {
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
            if (std::hypot(x - cx, y - cy) > reach) {
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(before.bytes[size_t((y * before.width + x) * 4 + c)],
                              after.bytes[size_t((y * after.width + x) * 4 + c)])
                        << x << "," << y;
            }
}

} // namespace

TEST(RedEyePolygonTest, RedPupilIsDarkenedTowardTheTargetLevel) {
    Eye eye(8.25f);
    eye.raster.disc(30, 30, 6, 200, 60, 50);
    eye.raster.set(31, 31, 200, 80, 70);
    EyeFixture before = eye.raster;
    eye.fix();
    expectGrey(eye.raster, 30, 30, 47, 1);  // G' = 50, B' = 45 up to rounding
    expectGrey(eye.raster, 31, 31, 66, 1);
    for (int d = -2; d <= 2; ++d) expectGrey(eye.raster, 30 + d, 29, 47, 1);
    EXPECT_EQ(eye.raster.alphas(), before.alphas());
    expectUntouchedBeyond(before, eye.raster, 30, 30, 8 + 1 + 1);
    EXPECT_NE(eye.raster.bytes, before.bytes);
}

TEST(RedEyePolygonTest, DarkPupilOnlyTurnsGrey) {
    Eye eye(8.25f);
    eye.raster.disc(30, 30, 6, 200, 40, 30);  // core mean green 40: gammas 1
    EyeFixture before = eye.raster;
    eye.fix();
    for (int d = -3; d <= 3; ++d) expectGrey(eye.raster, 30 + d, 30, 35, 0);  // (40 + 30) / 2
    EXPECT_EQ(eye.raster.alphas(), before.alphas());
    expectUntouchedBeyond(before, eye.raster, 30, 30, 10);
}

TEST(RedEyePolygonTest, NothingHappensWithoutRadiusOrRed) {
    struct Case {
        float radius;
        bool red;
    } cases[] = {{0.0f, true}, {0.5f, true}, {8.25f, false}};
    for (auto c : cases) {
        Eye eye(c.radius);
        if (c.red) eye.raster.disc(30, 30, 6, 200, 60, 50);
        EyeFixture before = eye.raster;
        eye.fix();
        EXPECT_EQ(eye.raster.bytes, before.bytes) << c.radius << " " << c.red;
    }
}

TEST(RedEyePolygonTest, EyesAtEveryEdgeAndCornerStayInsideTheRaster) {
    const float radii[] = {3.0f, 40.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(), -5.0f};
    const uint8_t red[3] = {200, 60, 50};
    for (float radius : radii)
        atEveryEdgeAndCorner(radius, red, [](EyeFixture& f, float* params, int x, int y) {
            RedEyeFixPolygon(f.bytes.data(), 0, 0, f.offset(x, y), f.rowBytes(), 4, params, 1, float(x) / f.width,
                             float(f.height - y) / f.height);
        });
}

// (180, 110, 100) fails the red class 1: the first scan finds no pupil
// point, the later ones take the core pixels inside the strong (and the
// pale) red region.
// Core mean (110, 100), box minimum level 130: dark 50, so the core maps to
// G' = 50, B' = 45 as for the clearly red pupil.
TEST(RedEyePolygonTest, PalePupilIsFoundThroughTheStoredRedRegions) {
    Eye eye(8.25f);
    eye.raster.disc(30, 30, 6, 180, 110, 100);
    EyeFixture before = eye.raster;
    eye.fix();
    for (int d = -2; d <= 2; ++d) expectGrey(eye.raster, 30, 30 + d, 47, 1);
    EXPECT_EQ(eye.raster.alphas(), before.alphas());
    expectUntouchedBeyond(before, eye.raster, 30, 30, 10);
}
