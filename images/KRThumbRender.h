// Scaled, rotated and mirrored copies of an image drawn through the drawing
// layer's bitmap context with high interpolation.
#pragma once
#include "platform/Graphics/CoreGraphics.h"

#include <cstdint>
#include <vector>

struct KRPixelRaster {
    std::vector<uint8_t> bytes;
    int width = 0, height = 0;
    size_t rowBytes = 0;
};

// Draws the image over the whole width x height (its aspect is not kept),
// turned clockwise by rotation degrees and, first, mirrored left to right
// when asked. The raster is 8-bit premultiplied with alpha, laid out as
// bitmapInfo says, in the given colour space.
bool KRDrawImageInto(CGImageRef image, int width, int height, float rotation, bool mirror, CGColorSpaceRef space,
                     CGBitmapInfo bitmapInfo, size_t rowBytes, KRPixelRaster &out);
// The same, always through the drawing layer's bitmap context. The call above
// takes a quicker road where it gives the same picture: an 8-bit B, G, R, A
// source at its own size (a copy) or shrunk 4/3 to 16 times on both axes
// (area averaging), turned by whole quarter turns, drawn in its own colour
// space into premultiplied first-alpha pixels of either 32-bit byte order.
bool KRDrawImageThroughContext(CGImageRef image, int width, int height, float rotation, bool mirror,
                               CGColorSpaceRef space, CGBitmapInfo bitmapInfo, size_t rowBytes, KRPixelRaster &out);

// Converts premultiplied A, R, G, B pixels (in memory order) from the colour
// space of one ICC profile into another, through a transform kept for the
// next pictures of the same profile.
bool KRConvertARGBPixels(uint8_t *pixels, size_t count, const std::vector<uint8_t> &fromICC,
                         const std::vector<uint8_t> &toICC);

// An image over pixels it takes over: 8 bits a component, bitsPerPixel 24 or
// 32; a null space is sRGB.
CGImageRef KRImageCreateWithPixels(std::vector<uint8_t> &&pixels, size_t width, size_t height, size_t bitsPerPixel,
                                   size_t rowBytes, CGColorSpaceRef space, CGBitmapInfo info);

// True when the angle's magnitude lies within 1.1920929e-7 of 90 or 270.
bool KRIsQuarterTurn(float degrees);
