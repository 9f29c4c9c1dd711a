// Gamma darkening of the eye disc and the highlight diagnostic; expected
// pixels by hand: the disc mean maps to 255 * 0.17 (green) and 255 * 0.15
// (blue), 43 and 38, so the grey is (43 + 38) >> 1 = 40.
#include "Edit/RedEye.h"
#include "RedEyeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Disc {
    EyeFixture raster{60, 60, 220, 170, 140};
    float params[20] = {};
    Disc(uint8_t r, uint8_t g, uint8_t b) {
        raster.disc(30, 30, 11, r, g, b);
        params[0] = 8.2f / 60, params[10] = 60, params[11] = 60;  // radius 8: disc radius trunc(2 * 20 * 0.2 + 0.5) = 8
    }
    void gamma() { RedEyeFixGamma(raster.bytes.data(), 0, 0, raster.offset(30, 30), raster.rowBytes(), 4, params, 1); }
};

void expectGreyCentre(Disc& d, int value) {
    for (int y = 26; y <= 34; ++y)
        for (int x = 26; x <= 34; ++x) {
            if (std::hypot(x - 30, y - 30) > 0.7 * 8) continue;
            const uint8_t* p = d.raster.px(x, y);
            EXPECT_EQ(p[1], value) << x << "," << y;
            EXPECT_EQ(p[2], value) << x << "," << y;
            EXPECT_EQ(p[3], value) << x << "," << y;
        }
}

} // namespace

TEST(RedEyeGammaTest, DiscMeanIsMappedToTheTargetDarkness) {
    struct Case {
        uint8_t rgb[3];
        float faceIndex;
        int grey;
    } cases[] = {
        {{200, 80, 70}, 0, 40},
        {{200, 80, 70}, 0.5f, 59},  // face index 5: green kept, (80 + 38) >> 1
        {{200, 40, 30}, 0, 35},     // dark pupil: (40 + 30) >> 1, no gamma
    };
    for (const Case& c : cases) {
        Disc d(c.rgb[0], c.rgb[1], c.rgb[2]);
        d.params[2] = c.faceIndex;
        EyeFixture before = d.raster;
        d.gamma();
        expectGreyCentre(d, c.grey);
        EXPECT_EQ(d.raster.alphas(), before.alphas());
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                if (std::hypot(x - 30, y - 30) > 10) {
                    ASSERT_TRUE(std::equal(d.raster.px(x, y), d.raster.px(x, y) + 4, before.px(x, y))) << x << "," << y;
                }
    }
}

TEST(RedEyeGammaTest, HighlightsArePaintedAndRedIsLeft) {
    Disc d(200, 80, 70);
    d.raster.set(31, 29, 200, 196, 190);  // m 195.3, saturation 0.027
    d.raster.set(29, 31, 120, 100, 100);  // saturation 0.06: left
    EyeFixture before = d.raster;
    RedEyeMarkHighlights(d.raster.bytes.data(), 0, 0, d.raster.offset(30, 30), d.raster.rowBytes(), 4, d.params, 1);
    const uint8_t* p = d.raster.px(31, 29);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 0);
    d.raster.set(31, 29, 200, 196, 190);
    EXPECT_EQ(d.raster.bytes, before.bytes);
}

TEST(RedEyeGammaTest, DiscsAtEveryEdgeAndCornerStayInsideTheRaster) {
    const float radii[] = {0.3f, 1e30f, std::numeric_limits<float>::quiet_NaN()};
    const uint8_t pale[3] = {250, 250, 245};
    for (float radius : radii)
        atEveryEdgeAndCorner(radius, pale, [](EyeFixture& f, float* params, int x, int y) {
            RedEyeFixGamma(f.bytes.data(), 0, 0, f.offset(x, y), f.rowBytes(), 4, params, 1);
            RedEyeMarkHighlights(f.bytes.data(), 0, 0, f.offset(x, y), f.rowBytes(), 4, params, 1);
        });
}
