// Pixel preparation for textures: row bytes, conversion into host-order
// words, letter-boxed scaling and the resampling of A, R, G, B pixels.
#include "SlideShow/TexturedRectangle.h"
#include "SlideShowGLSupport.h"

#include "platform/Graphics/CoreGraphics.h"

#include <cmath>
#include <cstring>

namespace {

Ref<NSBitmapImageRep> onePixelRep(int samples, const uint8_t *bytes) {
    auto rep = NSBitmapImageRep::imageRepWithBitmapDataPlanes(1, 1, 8, samples, samples == 4, "NSDeviceRGBColorSpace"_ns);
    if (rep) std::memcpy(rep->bitmapData(), bytes, static_cast<size_t>(samples));
    return rep;
}

uint32_t word32(const std::vector<uint8_t> &b) {
    uint32_t w = 0;
    std::memcpy(&w, b.data(), 4);
    return w;
}

// A solid image of one colour (premultiplied RGBA bitmap).
CGImageRef solidImage(int w, int h, float r, float g, float b) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, static_cast<size_t>(w), static_cast<size_t>(h), 8, 0, space,
                                           kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(c, r, g, b, 1);
    CGContextFillRect(c, CGRectMake(0, 0, static_cast<CGFloat>(w), static_cast<CGFloat>(h)));
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    return image;
}

}  // namespace

TEST(TextureImagePreparationTest, RowBytesAreMultiplesOf16) {
    struct Case {
        int width;
        bool trueColor;
        int bytes;
    } cases[] = {{100, true, 400}, {101, true, 416}, {7, false, 16}, {0, true, 0}, {-4, true, 0}};
    for (const Case &c : cases) EXPECT_EQ(TexturedRectangle::getColorBytesPerRow(c.width, c.trueColor), c.bytes) << c.width;
}

TEST(TextureImagePreparationTest, ConversionToHostOrderWords) {
    const uint8_t rgb[3] = {10, 20, 30}, rgba[4] = {10, 20, 30, 128};
    auto rep24 = onePixelRep(3, rgb), rep32 = onePixelRep(4, rgba);
    ASSERT_TRUE(rep24 && rep32);
    ASSERT_EQ(rep24->bitsPerPixel(), 24);
    EXPECT_EQ(word32(TexturedRectangle::convert(rep24.get(), true)), 0xFF0A141Eu);
    std::vector<uint8_t> sixteen = TexturedRectangle::convert(rep24.get(), false);
    ASSERT_EQ(sixteen.size(), 16u);
    uint16_t w16 = 0;
    std::memcpy(&w16, sixteen.data(), 2);
    EXPECT_EQ(w16, 1091);
    EXPECT_EQ(word32(TexturedRectangle::convert(rep32.get(), true)), 0x800A141Eu);
    EXPECT_TRUE(TexturedRectangle::convert(nullptr, true).empty());
}

TEST(TextureImagePreparationTest, ScalingLetterBoxesIntoTheFrame) {
    CGImageRef red = solidImage(400, 300, 1, 0, 0);
    Ref<NSImage> image = NSImage::imageWithCGImage(red, NSMakeSize(400, 300));
    CGImageRelease(red);
    auto rep = TexturedRectangle::scale(image.get(), NSMakeSize(400, 300), NSMakeSize(400, 400));
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->pixelsWide(), 400);
    EXPECT_EQ(rep->pixelsHigh(), 400);
    CGImageRef out = rep->cgImage();
    struct Row {
        size_t y;
        uint8_t red;
    } rows[] = {{0, 0}, {49, 0}, {50, 255}, {200, 255}, {349, 255}, {350, 0}, {399, 0}};
    for (const Row &r : rows) {
        uint8_t px[4] = {};
        ASSERT_TRUE(KRImageGetPixelARGB(out, 200, r.y, px));
        EXPECT_EQ(px[1], r.red) << "row " << r.y;
        EXPECT_EQ(px[0], 255) << "row " << r.y;
    }
}

TEST(TextureImagePreparationTest, ResamplingCopiesScalesAndClipsTheSource) {
    // 4 x 2 source: top row red, bottom row blue (A, R, G, B bytes).
    std::vector<uint8_t> source(4 * 2 * 4, 0);
    for (int x = 0; x < 4; ++x) {
        uint8_t *top = &source[static_cast<size_t>(x * 4)], *bottom = &source[static_cast<size_t>(16 + x * 4)];
        top[0] = 255, top[1] = 255;
        bottom[0] = 255, bottom[3] = 255;
    }
    std::vector<uint8_t> out;
    int rowBytes = TexturedRectangle::resampleARGBData(source.data(), {}, NSMakeSize(4, 2), 0, 16, NSMakeRect(0, 0, 4, 2),
                                                       &out, NSMakeRect(0, 0, 4, 2), NSMakeSize(4, 2));
    ASSERT_EQ(rowBytes, 16);
    ASSERT_EQ(out.size(), 32u);
    EXPECT_EQ(out[1], 255);  // first stored row red
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[16 + 3], 255);  // second blue
    EXPECT_EQ(out[16 + 1], 0);

    // A source rect reaching past the raster is cut to it (the bottom row only).
    rowBytes = TexturedRectangle::resampleARGBData(source.data(), {}, NSMakeSize(4, 2), 0, 16, NSMakeRect(2, -5, 40, 6),
                                                   &out, NSMakeRect(0, 0, 2, 2), NSMakeSize(2, 2));
    EXPECT_EQ(rowBytes, 16);
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(out[16 + 3], 255);
    EXPECT_EQ(out[1], 0);

    // The right half of both rows, the bottom row's left half green: each
    // row of the part is read from its own source row.
    for (int x = 0; x < 2; ++x) {
        uint8_t *bottom = &source[static_cast<size_t>(16 + x * 4)];
        bottom[2] = 255, bottom[3] = 0;
    }
    rowBytes = TexturedRectangle::resampleARGBData(source.data(), {}, NSMakeSize(4, 2), 0, 16, NSMakeRect(2, 0, 2, 2),
                                                   &out, NSMakeRect(0, 0, 2, 2), NSMakeSize(2, 2));
    EXPECT_EQ(rowBytes, 16);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[5], 255);
    EXPECT_EQ(out[16 + 3], 255);
    EXPECT_EQ(out[16 + 7], 255);
    EXPECT_EQ(out[16 + 2], 0);

    // Sizes that are not finite give an empty buffer, not a crash.
    rowBytes = TexturedRectangle::resampleARGBData(source.data(), {}, NSMakeSize(NAN, 2), 0, 16, NSMakeRect(0, 0, 4, 2),
                                                   &out, NSMakeRect(0, 0, 4, 2), NSMakeSize(NAN, 1e30f));
    EXPECT_EQ(rowBytes, 0);
}

TEST(TextureImagePreparationTest, AQuarterTurnDrawsTheSourceTurnedAboutTheCentre) {
    // 4 x 2 source, left half red and right half blue, turned into 2 x 4.
    std::vector<uint8_t> source(4 * 2 * 4, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t *p = &source[static_cast<size_t>(y * 16 + x * 4)];
            p[0] = 255;
            p[x < 2 ? 1 : 3] = 255;
        }
    std::vector<uint8_t> out;
    int rowBytes = TexturedRectangle::resampleARGBData(source.data(), {}, NSMakeSize(4, 2), 90, 16, NSMakeRect(0, 0, 4, 2),
                                                       &out, NSMakeRect(0, 0, 2, 4), NSMakeSize(2, 4));
    ASSERT_EQ(rowBytes, 16);
    // Turned a quarter anticlockwise (y up) about the centre: the red left
    // half comes to the bottom, the blue right half to the top, and rows
    // are stored top down.
    const size_t last = static_cast<size_t>(3 * rowBytes);
    EXPECT_EQ(out[1], 0) << "the top row is blue";
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(out[last + 1], 255) << "the bottom row is red";
    EXPECT_EQ(out[last + 3], 0);
    EXPECT_EQ(out[1], out[5]) << "a row is one colour";
    std::vector<uint8_t> straight, tiny;
    TexturedRectangle::resampleARGBData(source.data(), {}, NSMakeSize(4, 2), 1e-8f, 16, NSMakeRect(0, 0, 4, 2), &tiny,
                                        NSMakeRect(0, 0, 4, 2), NSMakeSize(4, 2));
    TexturedRectangle::resampleARGBData(source.data(), {}, NSMakeSize(4, 2), 0, 16, NSMakeRect(0, 0, 4, 2), &straight,
                                        NSMakeRect(0, 0, 4, 2), NSMakeSize(4, 2));
    EXPECT_EQ(tiny, straight) << "1e-8 degrees is no turn";
    std::vector<uint8_t> invalid;
    const std::vector<uint8_t> notAProfile = {1, 2, 3};
    TexturedRectangle::resampleARGBData(source.data(), notAProfile, NSMakeSize(4, 2), 0, 16, NSMakeRect(0, 0, 4, 2),
                                        &invalid, NSMakeRect(0, 0, 4, 2), NSMakeSize(4, 2));
    EXPECT_EQ(invalid, straight) << "an invalid profile reads as generic RGB";
}
