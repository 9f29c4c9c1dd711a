// A bitmap context's pixels as drawn, in the drawing layer's own layout, for
// writers that read them where they lie: the same picture whatever layout the
// caller chose, with the caller's own changes to its memory in it.
#include "platform/Graphics/CoreGraphics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using BGRA = std::array<int, 4>;

BGRA pixelAt(const uint8_t *pixels, size_t rowBytes, size_t x, size_t yFromTop) {
    const uint8_t *p = pixels + yFromTop * rowBytes + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A 4 x 2 context of the layout: the left half filled opaque red
// (255, 0, 0), the right half half-transparent blue (0, 0, 255, alpha 0.5),
// the top row left as it was.
CGContextRef paintedContext(CGBitmapInfo info) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, 4, 2, 8, 16, space, info);
    CGColorSpaceRelease(space);
    if (!c) return nullptr;
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 2, 1));
    CGContextSetRGBFillColor(c, 0, 0, 1, 0.5);
    CGContextFillRect(c, CGRectMake(2, 0, 2, 1));
    return c;
}

}  // namespace

TEST(DrawnPixels, AreBGRAPremultipliedInEveryLayout) {
    const CGBitmapInfo layouts[] = {CGBitmapInfo(kCGImageAlphaPremultipliedFirst),
                                    CGBitmapInfo(kCGImageAlphaPremultipliedLast),
                                    CGBitmapInfo(kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little)};
    for (CGBitmapInfo info : layouts) {
        CGContextRef c = paintedContext(info);
        ASSERT_NE(c, nullptr) << info;
        size_t rowBytes = 0;
        const uint8_t *pixels = KRBitmapContextGetDrawnPixels(c, &rowBytes);
        ASSERT_NE(pixels, nullptr) << info;
        EXPECT_GE(rowBytes, 16u);
        // Bottom row (the second from the top): red, then blue at half alpha, premultiplied (128 of 255).
        EXPECT_EQ(pixelAt(pixels, rowBytes, 0, 1), (BGRA{0, 0, 255, 255})) << info;
        EXPECT_EQ(pixelAt(pixels, rowBytes, 3, 1), (BGRA{128, 0, 0, 128})) << info;
        EXPECT_EQ(pixelAt(pixels, rowBytes, 1, 0), (BGRA{0, 0, 0, 0})) << info;
        CGContextRelease(c);
    }
}

TEST(DrawnPixels, TakeInWhatTheCallerWroteIntoTheContextsMemory) {
    CGContextRef c = paintedContext(CGBitmapInfo(kCGImageAlphaPremultipliedFirst));  // A, R, G, B in memory
    ASSERT_NE(c, nullptr);
    auto *bytes = static_cast<uint8_t *>(CGBitmapContextGetData(c));
    ASSERT_NE(bytes, nullptr);
    const uint8_t green[4] = {255, 0, 255, 0};
    for (int i = 0; i < 4; ++i) bytes[4 + i] = green[i];  // the top row's second pixel
    size_t rowBytes = 0;
    const uint8_t *pixels = KRBitmapContextGetDrawnPixels(c, &rowBytes);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixelAt(pixels, rowBytes, 1, 0), (BGRA{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, rowBytes, 0, 1), (BGRA{0, 0, 255, 255}));
    CGContextRelease(c);
}

TEST(DrawnPixels, NoneForGreyOrMissingContexts) {
    CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
    CGContextRef c = CGBitmapContextCreate(nullptr, 4, 2, 8, 4, grey, CGBitmapInfo(kCGImageAlphaNone));
    CGColorSpaceRelease(grey);
    ASSERT_NE(c, nullptr);
    size_t rowBytes = 7;
    EXPECT_EQ(KRBitmapContextGetDrawnPixels(c, &rowBytes), nullptr);
    EXPECT_EQ(rowBytes, 7u);
    CGContextRelease(c);
    EXPECT_EQ(KRBitmapContextGetDrawnPixels(nullptr, &rowBytes), nullptr);
}
