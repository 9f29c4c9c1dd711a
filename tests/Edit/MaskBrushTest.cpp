// The mask brush's stamp: ring sizes and peak alpha from the formulas, read
// back from the stamp's pixels.
#include "Edit/MaskBrush.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Stamp {
    int w = 0, h = 0, maxAlpha = 0, centreAlpha = 0;
    bool white = true;  // colour equals alpha (grey 1, premultiplied)
};

Stamp read(CGImageRef image) {
    Stamp s;
    if (!image) return s;
    s.w = int(CGImageGetWidth(image)), s.h = int(CGImageGetHeight(image));
    uint8_t argb[4];
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            KRImageGetPixelARGB(image, size_t(x), size_t(y), argb);
            s.maxAlpha = std::max(s.maxAlpha, int(argb[0]));
            if (argb[0] && (argb[1] != 255 || argb[2] != 255 || argb[3] != 255)) s.white = false;  // straight colour
        }
    KRImageGetPixelARGB(image, size_t(s.w / 2), size_t(s.h / 2), argb);
    s.centreAlpha = argb[0];
    return s;
}

} // namespace

TEST(MaskBrushTest, RingsAndPeakFollowRadiusFlowAndSoftness) {
    struct Case {
        float radius, flow, softness;
        int inner, outer, count;
        float peak;
    } cases[] = {
        {10, 0.5f, 1.0f, 1, 10, 10, 0.186f},   // a = 0.1417: raised to 0.186
        {10, 0.5f, 0.0f, 10, 10, 1, 0.186f},   // one ring: a hard disc
        {10, 0.5f, 0.5f, 6, 10, 5, 0.186f},    // ceil(5.25) = 6
        {100, 0.5f, 1.0f, 1, 100, 100, 0.5f},  // a = 0.5167 > flow
        {10, 0.15f, 1.0f, 1, 10, 10, 0.186f},  // a = 0.1125 <= flow: a flow below 0.186 still peaks at 0.186
        {10, 0.1f, 1.0f, 1, 10, 10, 0.1f},     // a = 0.1083 > flow: the flow
    };
    for (const Case& c : cases) {
        auto brush = makeRef<MaskBrush>(c.radius, 1.0f, c.flow, c.softness);
        int inner, outer, count;
        brush->rings(&inner, &outer, &count);
        EXPECT_EQ(inner, c.inner) << c.radius << " " << c.softness;
        EXPECT_EQ(outer, c.outer);
        EXPECT_EQ(count, c.count);
        EXPECT_NEAR(brush->peakAlpha(), c.peak, 1e-4);
    }
}

// The drawing layer fills in 8-bit ARGB and keeps grey as one byte: a level
// may land two steps from the exact value.
constexpr double kLevels = 2.0;

TEST(MaskBrushTest, StampRisesToThePeakAndHalves) {
    auto brush = makeRef<MaskBrush>();
    CGImageRef full = brush->createShapeImage(false);
    CGImageRef half = brush->createShapeImage(true);
    Stamp a = read(full), b = read(half);
    EXPECT_EQ(a.w, 20);
    EXPECT_EQ(a.h, 20);
    EXPECT_NEAR(a.maxAlpha, 0.186 * 255, kLevels);
    EXPECT_NEAR(b.maxAlpha, 0.093 * 255, kLevels);
    EXPECT_GT(a.centreAlpha, int(0.186 * 255 * 0.8));
    EXPECT_TRUE(a.white);
    // from the rim inward the alpha does not fall
    uint8_t argb[4];
    int last = 0;
    for (size_t y = 1; y <= 9; ++y) {
        KRImageGetPixelARGB(full, 10, y, argb);
        EXPECT_GE(int(argb[0]) + 1, last) << y;
        last = argb[0];
    }
    CGImageRelease(full);
    CGImageRelease(half);
    // softness 0: a hard disc at the peak
    auto hard = makeRef<MaskBrush>(10.0f, 1.0f, 0.5f, 0.0f);
    CGImageRef disc = hard->createShapeImage(false);
    Stamp d = read(disc);
    EXPECT_NEAR(d.centreAlpha, 0.186 * 255, kLevels);
    KRImageGetPixelARGB(disc, 10, 2, argb);
    EXPECT_NEAR(argb[0], 0.186 * 255, kLevels);
    CGImageRelease(disc);
}

TEST(MaskBrushTest, DegenerateBrushes) {
    auto none = makeRef<MaskBrush>(0.0f, 1.0f);
    EXPECT_FALSE(none->createBitmapContext(true));
    EXPECT_FALSE(none->createShapeImage(false));
    // a negative softness puts the inner radius above R: no ring, nothing drawn
    auto clear = makeRef<MaskBrush>(10.0f, 1.0f, 0.5f, -1.0f);
    CGImageRef image = clear->createShapeImage(false);
    ASSERT_TRUE(image);
    EXPECT_EQ(read(image).maxAlpha, 0);
    CGImageRelease(image);
    for (float bad : {NAN, INFINITY, -5.0f}) {
        auto odd = makeRef<MaskBrush>(bad, 1.0f, 0.5f, 1.0f);
        CGImageRelease(odd->createShapeImage(true));
    }
    // contexts: cleared, rows rounded up to 16 bytes
    auto brush = makeRef<MaskBrush>(10.5f, 0.5f);
    CGContextRef grey = brush->createBitmapContext(true), colour = brush->createBitmapContext(false);
    ASSERT_TRUE(grey && colour);
    EXPECT_EQ(CGBitmapContextGetWidth(grey), 21u);
    EXPECT_EQ(CGBitmapContextGetBytesPerRow(grey), 32u);
    EXPECT_EQ(CGBitmapContextGetBytesPerRow(colour), 96u);
    MaskBrush::disposeBitmapContext(grey);
    MaskBrush::disposeBitmapContext(colour);
}
