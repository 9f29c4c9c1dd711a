// An offscreen ARGB canvas made current for kit drawing, and art made from
// pixel values, for the drawing tests.
#pragma once

#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace hudtest {

// Premultiplied ARGB words in host order.
inline uint32_t argb(int a, int r, int g, int b) { return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

class Canvas {
public:
    Canvas(int width, int height, bool flipped = false) : mWidth(width), mHeight(height) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        mContext = CGBitmapContextCreate(nullptr, size_t(width), size_t(height), 8, size_t(width) * 4, space,
                                         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(space);
        mPrevious = NSGraphicsContext::currentContext();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(mContext, flipped));
    }
    ~Canvas() {
        NSGraphicsContext::setCurrentContext(mPrevious);
        CGContextRelease(mContext);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;
    // The word at (x, y), y counted from the bottom (y up, as the kit draws).
    uint32_t at(int x, int y) const {
        auto *words = static_cast<const uint32_t *>(CGBitmapContextGetData(mContext));
        return words[size_t(mHeight - 1 - y) * size_t(mWidth) + size_t(x)];
    }
    int red(int x, int y) const { return int(at(x, y) >> 16 & 255); }
    int alpha(int x, int y) const { return int(at(x, y) >> 24); }
    CGContextRef context() const { return mContext; }

private:
    int mWidth, mHeight;
    CGContextRef mContext;
    Ref<NSGraphicsContext> mPrevious;
};

// A flipped W x H canvas (y down, as the views draw) made the current
// graphics context; its premultiplied ARGB words by view point.
template <int Width, int Height>
struct FlippedCanvas {
    static constexpr int W = Width, H = Height;
    std::vector<uint32_t> px = std::vector<uint32_t>(size_t(W * H), 0);
    CGContextRef ctx = nullptr;
    FlippedCanvas() {
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        ctx = CGBitmapContextCreate(px.data(), W, H, 8, W * 4, rgb,
                                    kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(rgb);
        CGContextTranslateCTM(ctx, 0, H);
        CGContextScaleCTM(ctx, 1, -1);
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(ctx, true));
    }
    ~FlippedCanvas() {
        NSGraphicsContext::setCurrentContext(nullptr);
        CGContextRelease(ctx);
    }
    FlippedCanvas(const FlippedCanvas &) = delete;
    FlippedCanvas &operator=(const FlippedCanvas &) = delete;
    // The colour at (x, y), without its alpha.
    uint32_t at(int x, int y) const { return px[size_t(y * W + x)] & 0xffffff; }
    int channel(int x, int y, int shift) const { return int((px[size_t(y * W + x)] >> shift) & 0xff); }
    void expectColour(int x, int y, int r, int g, int b) const {
        EXPECT_NEAR(channel(x, y, 16), r, 2) << x << "," << y;
        EXPECT_NEAR(channel(x, y, 8), g, 2) << x << "," << y;
        EXPECT_NEAR(channel(x, y, 0), b, 2) << x << "," << y;
    }
    bool clear() const {
        for (uint32_t p : px)
            if (p) return false;
        return true;
    }
};

// An image of width × height from opaque words given row by row from the
// top, registered under `name`.
inline Ref<NSImage> makeArt(const char *name, int width, int height, const std::vector<uint32_t> &topDownWords) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, size_t(width), size_t(height), 8, size_t(width) * 4, space,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(space);
    auto *words = static_cast<uint32_t *>(CGBitmapContextGetData(c));
    for (size_t i = 0; i < topDownWords.size(); ++i) words[i] = topDownWords[i];
    CGImageRef cg = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    Ref<NSImage> image = NSImage::imageWithCGImage(cg, NSMakeSize(width, height));
    CGImageRelease(cg);
    image->setName(NSString::stringWithUTF8String(name));
    return image;
}

// A width × height image of one opaque word, registered under `name`.
inline Ref<NSImage> makeSolidArt(const char *name, int width, int height, uint32_t word) {
    return makeArt(name, width, height, std::vector<uint32_t>(size_t(width) * size_t(height), word));
}

}  // namespace hudtest
