// The red-eye pixel mask and its region variant on a red disc on a skin
// field; expected pixels computed by hand from the algorithm's steps.
#include "Edit/FixedHull.h"
#include "Edit/RedEye.h"
#include "RedEyeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Fix = void (*)(uint8_t*, int64_t, int64_t, long, long, int, const float*, int, float, float);

struct Click {
    EyeFixture raster{80, 80, 220, 170, 140};
    float params[20] = {};
    explicit Click(float algorithm) { params[10] = 80, params[11] = 80, params[17] = algorithm; }
    void run(Fix fix, int column = 40, int row = 40) {
        fix(raster.bytes.data(), 0, 0, raster.offset(column, row), raster.rowBytes(), 4, params, 1, column / 80.0f,
            (80.0f - row) / 80.0f);
    }
};

void expectPixel(EyeFixture& f, int x, int y, int r, int g, int b) {
    EXPECT_EQ(f.px(x, y)[1], r) << x << "," << y;
    EXPECT_EQ(f.px(x, y)[2], g) << x << "," << y;
    EXPECT_EQ(f.px(x, y)[3], b) << x << "," << y;
}

void expectUntouchedBeyond(const EyeFixture& before, EyeFixture& after, double reach) {
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x) {
            if (std::hypot(x - 40, y - 40) <= reach) continue;
            ASSERT_TRUE(std::equal(after.px(x, y), after.px(x, y) + 4, before.bytes.data() + (y * 80 + x) * 4))
                << x << "," << y;
        }
}

struct Algorithm {
    const char* name;
    Fix fix;
    float number;
} const kAlgorithms[] = {{"pixel mask", RedEyeFixPixelMask, 0}, {"regions", RedEyeAnalyzeAndFix, 4}};

} // namespace

// Skin level 530 / 3: the pupil (200, 50, 45) takes G' = 50, B' = 45,
// R' = 47 with factor 1; the catch-light (255, 120, 140), an outlier of the
// uniform skin, takes G' = 120, B' = 130, R' = 125 and keeps factor 1.
TEST(RedEyePixelMaskTest, RedPupilAndCatchLight) {
    for (const Algorithm& a : kAlgorithms) {
        Click click(a.number);
        click.raster.disc(40, 40, 5, 200, 50, 45);
        click.raster.set(40, 40, 255, 120, 140);
        EyeFixture before = click.raster;
        click.run(a.fix);
        expectPixel(click.raster, 40, 40, 125, 120, 130);
        for (int y = 35; y <= 45; ++y)
            for (int x = 35; x <= 45; ++x)
                if ((x - 40) * (x - 40) + (y - 40) * (y - 40) <= 25 && (x != 40 || y != 40))
                    expectPixel(click.raster, x, y, 47, 50, 45);
        EXPECT_EQ(click.raster.alphas(), before.alphas()) << a.name;
        expectUntouchedBeyond(before, click.raster, 12);
    }
}

// Grey is far from every red criterion; with the skin sampled beside the
// eye, the skin's own colour is excluded from the search.
TEST(RedEyePixelMaskTest, FieldsWithoutRedAreLeftAloneByTheRegionSearch) {
    for (float automatic : {0.0f, 1.0f}) {
        Click click(automatic ? 2 : 4);
        if (!automatic) click.raster = EyeFixture(80, 80, 100, 100, 100);
        click.params[0] = 0.25f, click.params[1] = 0.5f, click.params[16] = 9;
        EyeFixture before = click.raster;
        click.run(RedEyeAnalyzeAndFix);
        EXPECT_EQ(click.raster.bytes, before.bytes) << automatic;
    }
}

TEST(RedEyePixelMaskTest, SmallFacesAndOtherPixelSizesChangeNothing) {
    Click click(4);
    click.raster.disc(40, 40, 5, 200, 50, 45);
    EyeFixture before = click.raster;
    click.params[18] = 0.4f, click.params[19] = 0.09f;  // face under a quarter of the largest
    click.run(RedEyeAnalyzeAndFix);
    EXPECT_EQ(click.raster.bytes, before.bytes);
    RedEyeFixPixelMask(click.raster.bytes.data(), 0, 0, click.raster.offset(40, 40), click.raster.rowBytes(), 3,
                       click.params, 1, 0.5f, 0.5f);
    EXPECT_EQ(click.raster.bytes, before.bytes);
}

TEST(RedEyePixelMaskTest, SkinIsSampledBesideTheEyeOnTheKindsSide) {
    struct Case {
        float kind;
        uint8_t want[3], other[3];
    } cases[] = {{8, {200, 150, 120}, {90, 140, 200}}, {9, {90, 140, 200}, {200, 150, 120}}};
    for (const Case& c : cases) {
        EyeFixture f(80, 80, 200, 150, 120);  // right half
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 40; ++x) f.set(x, y, 90, 140, 200);  // left half
        float params[20] = {};
        params[0] = 0.25f, params[10] = 80, params[11] = 80, params[16] = c.kind, params[17] = 2;
        float hull[kFixedHullFields * 32], sum = -1;
        RedEyeSkinSample(f.bytes.data(), 0, 0, f.offset(40, 40), f.rowBytes(), 4, params, 1, 0.5f, 0.5f, hull, &sum,
                         true, true);
        int s = c.want[0] + c.want[1] + c.want[2], t = c.other[0] + c.other[1] + c.other[2];
        EXPECT_EQ(FixedHullContains(hull, 32, float(c.want[0]) / s, float(c.want[1]) / s), 1) << c.kind;
        EXPECT_EQ(FixedHullContains(hull, 32, float(c.other[0]) / t, float(c.other[1]) / t), 0) << c.kind;
        EXPECT_FLOAT_EQ(sum, float(s)) << c.kind;
    }
}

TEST(RedEyePixelMaskTest, MaskWeightsAndBridgeCodes) {
    // 5 x 5 masks; the cell asked about is (2, 2) unless given.
    struct Case {
        const char* rows[5];
        int weight, bridge;
    } cases[] = {
        {{".....", ".....", ".....", ".....", "....."}, 0, 0},
        {{".....", ".x...", ".....", ".....", "....."}, 1, 1},
        {{".....", ".x...", "...x.", ".....", "....."}, 3, 2},
        {{".....", ".x.x.", ".....", "..x..", "....."}, 4, 9},  // top and bottom rows, all columns
        {{".....", ".x...", "...x.", ".x...", "....."}, 4, 9},  // left and right columns, all rows
        {{".....", ".x.x.", ".....", ".x...", "....."}, 3, 7},  // mirrored pair through the centre
        {{".....", ".xxx.", ".....", ".....", "....."}, 4, 3},
        {{".....", ".xx..", "...x.", ".x...", "....."}, 6, 11},  // every row and column
        {{".....", ".xx..", ".x...", ".x...", "....."}, 6, 4},
        {{".....", ".xxx.", ".x...", ".....", "....."}, 6, 4},  // five or more always hold a mirrored pair
        {{"x....", ".....", ".....", ".....", "....."}, 0, 0},  // outside the 3 x 3 block
    };
    for (const Case& c : cases) {
        uint8_t mask[25];
        for (int r = 0; r < 5; ++r)
            for (int k = 0; k < 5; ++k) mask[r * 5 + k] = c.rows[r][k] == 'x';
        EXPECT_EQ(MaskNeighbourWeight(mask, 5, 5, 2, 2), c.weight) << c.rows[1] << "/" << c.rows[2] << "/" << c.rows[3];
        EXPECT_EQ(MaskBridgeCode(mask, 5, 5, 2, 2), c.bridge) << c.rows[1] << "/" << c.rows[2] << "/" << c.rows[3];
    }
}

TEST(RedEyePixelMaskTest, EyesAtEveryEdgeAndCornerStayInsideTheRaster) {
    const float radii[] = {0.0f, 0.3f, 1e30f, std::numeric_limits<float>::quiet_NaN()};
    const uint8_t red[3] = {200, 50, 45};
    for (const Algorithm& a : kAlgorithms)
        for (float automatic : {0.0f, 2.0f})
            for (float radius : radii)
                atEveryEdgeAndCorner(radius, red, [&](EyeFixture& f, float* params, int x, int y) {
                    params[17] = automatic ? automatic : a.number;
                    a.fix(f.bytes.data(), 0, 0, f.offset(x, y), f.rowBytes(), 4, params, 1, float(x) / f.width,
                          float(f.height - y) / f.height);
                });
}

// (180, 110, 100) fails the red class 1 and lies in the strong red region:
// only the second sweep of the centre search finds it. On the grey field
// (skin of level 100): G' = 107, B' = 100, R' = G' = 101.75; factor 0.81
// within 0.4 pupil radius (pupil radius 6), 1 from half of it on.
TEST(RedEyePixelMaskTest, PalePupilIsFoundThroughTheStrongRedRegion) {
    Click click(4);
    click.raster = EyeFixture(80, 80, 100, 100, 100);
    click.raster.disc(40, 40, 5, 180, 110, 100);
    click.run(RedEyeAnalyzeAndFix);
    expectPixel(click.raster, 40, 40, 81, 81, 81);
    expectPixel(click.raster, 41, 41, 81, 81, 81);
    expectPixel(click.raster, 43, 40, 101, 101, 100);
}

// m = 20: the upper strip is m / 2 = 10 rows high (rows -20 to -11), the
// lower one m / 4 = 5 rows (15 to 19); the rows between are not sampled.
TEST(RedEyePixelMaskTest, SkinStripsOfASmallEye) {
    const uint8_t top[3] = {200, 150, 120}, upper[3] = {210, 120, 100}, low[3] = {190, 140, 110};
    EyeFixture f(80, 80, 90, 140, 200);
    for (int x = 20; x < 40; ++x) {
        for (int y = 20; y < 25; ++y) f.set(x, y, top[0], top[1], top[2]);
        for (int y = 25; y < 30; ++y) f.set(x, y, upper[0], upper[1], upper[2]);
        for (int y = 55; y < 60; ++y) f.set(x, y, low[0], low[1], low[2]);
    }
    float params[20] = {};
    params[0] = 0.25f, params[10] = 80, params[11] = 80, params[16] = 9, params[17] = 2;
    float hull[kFixedHullFields * 32], sum = -1;
    RedEyeSkinSample(f.bytes.data(), 0, 0, f.offset(40, 40), f.rowBytes(), 4, params, 1, 0.5f, 0.5f, hull, &sum, true,
                     true);
    for (const uint8_t* c : {top, upper, low}) {
        float s = float(c[0] + c[1] + c[2]);
        EXPECT_EQ(FixedHullContains(hull, 32, c[0] / s, c[1] / s), 1) << int(c[0]);
    }
    EXPECT_EQ(FixedHullContains(hull, 32, 90 / 430.0f, 140 / 430.0f), 0);
    EXPECT_FLOAT_EQ(sum, (100 * 470.0f + 100 * 430.0f + 100 * 440.0f) / 300);
}

// A pupil of radius 20: the pixel mask takes a pupil radius of 19 from the
// skin ring; the region variant caps it at 12 unless the click is the
// automatic red-eye's (cap 0.12 * 80 * 3 = 28), so 16 pixels above the
// centre the pupil stays red.
TEST(RedEyePixelMaskTest, PupilRadiusCapOfTheRegionVariant) {
    struct Case {
        Fix fix;
        float algorithm;
        bool farCorrected;
    } cases[] = {{RedEyeFixPixelMask, 0, true}, {RedEyeAnalyzeAndFix, 4, false}, {RedEyeAnalyzeAndFix, 2, true}};
    for (const Case& c : cases) {
        Click click(c.algorithm);
        click.raster.disc(40, 40, 20, 200, 50, 45);
        click.params[0] = 0.5f, click.params[1] = 3, click.params[16] = 9;
        click.run(c.fix);
        expectPixel(click.raster, 40, 30, 47, 50, 45);
        if (c.farCorrected) expectPixel(click.raster, 40, 24, 47, 50, 45);
        else expectPixel(click.raster, 40, 24, 200, 50, 45);
    }
}

// Classes -1 to 2 as tests/Edit/redeye_oracle.py chroma computes them.
TEST(RedEyePixelMaskTest, ChromaClasses) {
    struct Case {
        uint8_t rgb[3];
        int classes[4];
    } cases[] = {
        {{220, 170, 140}, {1, 1, 0, 0}}, {{200, 50, 45}, {1, 1, 1, 0}},  {{180, 110, 100}, {1, 1, 0, 0}},
        {{200, 80, 60}, {1, 1, 0, 0}},   {{150, 40, 80}, {1, 1, 1, 1}},  {{250, 20, 10}, {1, 1, 1, 0}},
        {{100, 85, 65}, {1, 0, 0, 0}},   {{100, 100, 100}, {0, 0, 0, 0}}, {{0, 0, 0}, {0, 0, 0, 0}},
        {{255, 0, 0}, {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        for (int k = -1; k <= 2; ++k) EXPECT_EQ(RedEyeChromaTest(c.rgb, 4, 4, k), c.classes[k + 1]) << int(c.rgb[0]) << " " << k;
        EXPECT_EQ(RedEyeChromaTest(c.rgb, 4, 4, 3), 0);
        EXPECT_EQ(RedEyeChromaTest(c.rgb, 4, 4, -2), 0);
    }
}
