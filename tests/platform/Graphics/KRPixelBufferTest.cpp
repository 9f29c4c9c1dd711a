// Pixel buffers sized from outside values: the checked product and its limit.
#include "platform/Graphics/KRPixelBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(KRPixelBuffer, SizesAreFlooredAndChecked) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double w, h;
        bool made;
        size_t bytes;
    } cases[] = {
        {100.7, 50.2, true, 100 * 50 * 4},
        {1, 1, true, 4},
        {0.9, 10, false, 0},                 // floors to 0
        {-5, 10, false, 0},
        {nan, 10, false, 0},
        {10, inf, false, 0},
        {1e30, 1e30, false, 0},              // overflows any size_t product
        {8192, 8192, true, size_t(1) << 28}, // exactly the limit
        {8192, 8193, false, 0},
        {4294967296.0, 1, false, 0},
    };
    for (const auto &c : cases) {
        auto size = KRCheckedPixelBufferSize(c.w, c.h, 4);
        EXPECT_EQ(bool(size), c.made) << c.w << " x " << c.h;
        if (size) {
            EXPECT_EQ(size->bytes, c.bytes);
            EXPECT_EQ(size->bytesPerRow, size->width * 4);
        }
    }
}

TEST(KRPixelBuffer, BitmapContextOnlyForBuffersThatCanBeMade) {
    CGContextRef small = KRCreateCheckedBitmapContext(20.5, 10);
    ASSERT_TRUE(small);
    EXPECT_EQ(CGBitmapContextGetWidth(small), 20u);
    EXPECT_EQ(CGBitmapContextGetHeight(small), 10u);
    CGContextRelease(small);
    EXPECT_FALSE(KRCreateCheckedBitmapContext(1e6, 1e6));
    EXPECT_FALSE(KRCreateCheckedBitmapContext(std::nan(""), 4));
}

// The drawing context of the same checked sizes holds its pixels in the
// drawing layer's order: an opaque red fill is B, G, R, A = 0, 0, 255, 255.
TEST(KRPixelBuffer, DrawingContextHoldsBGRA) {
    CGContextRef c = KRCreateCheckedDrawingContext(3.9, 2);
    ASSERT_TRUE(c);
    EXPECT_EQ(CGBitmapContextGetWidth(c), 3u);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 3, 2));
    const auto *bytes = static_cast<const uint8_t *>(CGBitmapContextGetData(c));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[3], 255);
    CGContextRelease(c);
    EXPECT_FALSE(KRCreateCheckedDrawingContext(1e6, 1e6));
}

}  // namespace
