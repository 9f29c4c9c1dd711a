// Bitmap representations made from images of every pixel layout, and images
// drawn into with lockFocus: the bytes a representation holds and what a
// focus keeps or leaves alone.
#include "platform/Graphics/NSImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct LayoutCase {
    const char *name;
    size_t bitsPerComponent, bitsPerPixel;
    bool gray;
    CGBitmapInfo info;
    std::vector<uint8_t> pixel;         // one source pixel, as it lies in memory
    std::array<uint8_t, 4> expected;    // the representation's R, G, B, A (premultiplied)
};

// 16-bit samples in the host's order.
std::vector<uint8_t> words(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> out(values.size() * 2);
    size_t i = 0;
    for (uint16_t v : values) std::memcpy(&out[2 * i++], &v, 2);
    return out;
}

CGImageRef imageOf(const LayoutCase &c, size_t width, size_t height) {
    const size_t bytes = c.bitsPerPixel / 8, rowBytes = width * bytes + 3;  // rows padded
    std::vector<uint8_t> data(rowBytes * height, 0xEE);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) std::memcpy(&data[y * rowBytes + x * bytes], c.pixel.data(), bytes);
    CGDataProviderRef provider = KRDataProviderCreateWithCopyOfData(data.data(), data.size());
    CGColorSpaceRef space = c.gray ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB();
    CGImageRef image = CGImageCreate(width, height, c.bitsPerComponent, c.bitsPerPixel, rowBytes, space, c.info, provider,
                                     nullptr, false, kCGRenderingIntentDefault);
    CGColorSpaceRelease(space);
    CGDataProviderRelease(provider);
    return image;
}

TEST(NSBitmapImageRepTest, AnImageOfEachLayoutBecomesPremultipliedRGBABytes) {
    // Straight alpha is premultiplied with rounding: (c * a + 127) / 255.
    const LayoutCase cases[] = {
        {"ARGB premultiplied, bytes in order", 8, 32, false, kCGImageAlphaPremultipliedFirst, {128, 100, 60, 20}, {100, 60, 20, 128}},
        {"premultiplied ARGB word, little end first", 8, 32, false,
         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, {20, 60, 100, 128}, {100, 60, 20, 128}},
        {"premultiplied colour above its alpha is held to it", 8, 32, false, kCGImageAlphaPremultipliedLast,
         {150, 90, 30, 100}, {100, 90, 30, 100}},
        {"straight alpha last", 8, 32, false, kCGImageAlphaLast, {200, 100, 50, 128}, {100, 50, 25, 128}},
        {"alpha skipped last", 8, 32, false, kCGImageAlphaNoneSkipLast, {10, 20, 30, 99}, {10, 20, 30, 255}},
        {"three bytes a pixel", 8, 24, false, kCGImageAlphaNone, {1, 2, 3}, {1, 2, 3, 255}},
        {"gray", 8, 8, true, kCGImageAlphaNone, {77}, {77, 77, 77, 255}},
        {"16-bit premultiplied RGBA", 16, 64, false, kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder16Host,
         words({32896, 0, 65535, 65535}), {128, 0, 255, 255}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        CGImageRef image = imageOf(c, 3, 2);
        ASSERT_NE(image, nullptr);
        Ref<NSBitmapImageRep> rep = NSBitmapImageRep::imageRepWithCGImage(image);
        CGImageRelease(image);
        ASSERT_NE(rep, nullptr);
        EXPECT_EQ(rep->pixelsWide(), 3);
        EXPECT_EQ(rep->pixelsHigh(), 2);
        ASSERT_EQ(rep->bytesPerRow(), 12);
        const uint8_t *bytes = rep->bitmapData();
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ((std::array<uint8_t, 4>{bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]}),
                      c.expected)
                << "pixel " << i;
    }
}

// An image of w x h points whose pixels are all `rgba`.
Ref<NSImage> filledImage(long w, long h, std::array<uint8_t, 4> rgba) {
    Ref<NSBitmapImageRep> rep = NSBitmapImageRep::imageRepWithBitmapDataPlanes(w, h, 8, 4, true, NSCalibratedRGBColorSpace);
    uint8_t *bytes = rep->bitmapData();
    for (long i = 0; i < w * h; ++i) std::memcpy(bytes + 4 * i, rgba.data(), 4);
    auto image = NSImage::imageWithSize(NSMakeSize(CGFloat(w), CGFloat(h)));
    image->addRepresentation(rep);
    return image;
}

std::array<uint8_t, 4> pixelOf(const NSImage &image, long x, long yFromTop) {
    Ref<NSBitmapImageRep> rep = image.bestRepresentation();
    const uint8_t *p = rep->bitmapData() + yFromTop * rep->bytesPerRow() + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

void fillInFocus(NSImage &image, CGRect rect) {
    image.lockFocus();
    CGContextRef c = KRCurrentGraphicsPort();
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, rect);
    image.unlockFocus();
}

TEST(NSImageFocusTest, DrawingKeepsThePixelsAroundWhatWasDrawn) {
    const std::array<uint8_t, 4> blue{0, 0, 200, 200}, red{255, 0, 0, 255};
    Ref<NSImage> image = filledImage(4, 4, blue);
    fillInFocus(*image, CGRectMake(0, 0, 2, 2));  // the bottom left quarter
    EXPECT_EQ(pixelOf(*image, 0, 3), red);
    EXPECT_EQ(pixelOf(*image, 1, 2), red);
    EXPECT_EQ(pixelOf(*image, 2, 2), blue);
    EXPECT_EQ(pixelOf(*image, 0, 1), blue);
    EXPECT_EQ(pixelOf(*image, 3, 0), blue);
    // A focus with nothing drawn leaves every pixel as it was.
    image->lockFocus();
    image->unlockFocus();
    EXPECT_EQ(pixelOf(*image, 0, 3), red);
    EXPECT_EQ(pixelOf(*image, 3, 0), blue);
}

TEST(NSImageFocusTest, ACopySharingTheBitmapIsNotDrawnInto) {
    const std::array<uint8_t, 4> green{0, 180, 0, 255}, red{255, 0, 0, 255};
    Ref<NSImage> image = filledImage(4, 4, green);
    auto copy = kr_cast<NSImage>(image->copy());
    ASSERT_NE(copy, nullptr);
    fillInFocus(*image, CGRectMake(0, 0, 4, 4));
    EXPECT_EQ(pixelOf(*image, 1, 1), red);
    EXPECT_EQ(pixelOf(*copy, 1, 1), green) << "the copy keeps the pixels it had";
}

TEST(NSImageFocusTest, ABitmapOfOtherPixelsThanPointsIsRedrawnAtThePointSize) {
    // 4 x 4 pixels shown as 2 x 2 points: the focus is 2 x 2 pixels.
    Ref<NSImage> image = filledImage(4, 4, {0, 0, 120, 255});
    image->setSize(NSMakeSize(2, 2));
    image->lockFocus();
    image->unlockFocus();
    Ref<NSBitmapImageRep> rep = image->bestRepresentation();
    EXPECT_EQ(rep->pixelsWide(), 2);
    EXPECT_EQ(rep->pixelsHigh(), 2);
    EXPECT_EQ(pixelOf(*image, 1, 1), (std::array<uint8_t, 4>{0, 0, 120, 255}));
}

TEST(NSBitmapImageRepTest, ARepInTheMemoryOfOneThatWentStartsClearAndKeepsItsOwnPixels) {
    // Reps of a page's size (here 1200 x 1000, 4.8 MB) one after another: each
    // new one, of the same size or a little narrower, starts with every byte
    // 0, whatever the one before held.
    auto everyByteIs = [](NSBitmapImageRep &rep, uint8_t value) {
        const uint8_t *bytes = rep.bitmapData();
        const size_t size = size_t(rep.bytesPerRow() * rep.pixelsHigh());
        return std::all_of(bytes, bytes + size, [value](uint8_t b) { return b == value; });
    };
    for (long width : {1200L, 1200L, 1190L}) {
        Ref<NSBitmapImageRep> old = NSBitmapImageRep::imageRepWithBitmapDataPlanes(1200, 1000, 8, 4, true,
                                                                                  NSCalibratedRGBColorSpace);
        ASSERT_NE(old, nullptr);
        std::memset(old->bitmapData(), 0xAB, size_t(old->bytesPerRow() * old->pixelsHigh()));
        old = nullptr;
        Ref<NSBitmapImageRep> rep = NSBitmapImageRep::imageRepWithBitmapDataPlanes(width, 1000, 8, 4, true,
                                                                                  NSCalibratedRGBColorSpace);
        ASSERT_NE(rep, nullptr);
        EXPECT_TRUE(everyByteIs(*rep, 0)) << width << " wide";
    }
    // Two alive at once have pixels of their own.
    Ref<NSBitmapImageRep> first = NSBitmapImageRep::imageRepWithBitmapDataPlanes(1200, 1000, 8, 4, true,
                                                                                NSCalibratedRGBColorSpace);
    Ref<NSBitmapImageRep> second = NSBitmapImageRep::imageRepWithBitmapDataPlanes(1200, 1000, 8, 4, true,
                                                                                 NSCalibratedRGBColorSpace);
    ASSERT_TRUE(first && second);
    std::memset(first->bitmapData(), 0x11, size_t(first->bytesPerRow() * first->pixelsHigh()));
    EXPECT_TRUE(everyByteIs(*second, 0));
    EXPECT_TRUE(everyByteIs(*first, 0x11));
}

}  // namespace
