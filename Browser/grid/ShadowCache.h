// The shadow under every thumbnail, rendered once and cut into nine pieces.
//
// A KRShadowCache holds the shadow of one small square rendered over a
// background colour, cut into four corner images and four one-pixel edge
// strips (the middle is never drawn: the thumbnail covers it). Drawing puts
// the corners around a rectangle and tiles the strips along its sides, so a
// shadow of any size costs four image draws and four pattern fills.
//
// One allocation holds the record and, kKRShadowCachePixelOffset bytes after
// its start, the pixel buffer that the twelve image and pattern objects share
// (nothing is copied, so the record outlives them).
#pragma once

#include "platform/Graphics/CoreGraphics.h"

#include <cstddef>
#include <cstdint>

struct KRShadowCache {
    uint8_t* pixels;  // start of the pixel buffer inside the same allocation
    int rowBytes;     // 4 x width rounded up to a multiple of 32
    int radius;
    int width;   // 2 x (leftExtent + rightExtent) + 1
    int height;  // 2 x (topExtent + bottomExtent) + 1
    int leftExtent;
    int rightExtent;
    int topExtent;
    int bottomExtent;
    int xOffset;
    int yOffset;
    float red, green, blue;  // the background the shadow was rendered over
    CGImageRef topLeftImage, topRightImage, bottomLeftImage, bottomRightImage;
    CGImageRef topEdgeImage, bottomEdgeImage, leftEdgeImage, rightEdgeImage;
    CGPatternRef topPattern, bottomPattern, leftPattern, rightPattern;
};

// Where the pixels start: 128 bytes, or the record's own size rounded up to a
// multiple of 32 where the record (with 64-bit object references) is larger.
inline constexpr size_t kKRShadowCachePixelOffset =
    sizeof(KRShadowCache) <= 128 ? 128 : (sizeof(KRShadowCache) + 31) & ~size_t(31);

// A new cache for the offsets and radius, rendered over (red, green, blue).
KRShadowCache* KRShadowCacheCreate(int xOffset, int yOffset, int radius, float red, float green, float blue);
// Lays the shadow around the rectangle. The context's y axis points up. The
// fill colour space and pattern are left changed: save and restore around it.
void KRShadowCacheDraw(CGContextRef context, const KRShadowCache* cache, float x, float y, float width,
                       float height);
// Fills a bitmap's pixels (width x height, rowBytes a row, in the space and
// layout) with the shadow alone, as KRShadowCacheDraw lays it around the
// rectangle in a new transparent bitmap context at the interpolation. The
// pixels of the last few such shadows are kept while their cache lives: a
// grid's cells of one size all start from the same shadow.
void KRShadowCacheFillBitmap(const KRShadowCache* cache, void* pixels, size_t width, size_t height, size_t rowBytes,
                             CGColorSpaceRef space, CGBitmapInfo layout, int interpolation, float x, float y,
                             float rectWidth, float rectHeight);
// Releases the pieces and frees the allocation. The cache must not be null.
void KRShadowCacheFree(KRShadowCache* cache);
// Drawing callback of the four edge patterns: the edge image (info) at (0, 0).
void KRShadowPatternDraw(void* info, CGContextRef context);

// Fills a ring of the thickness inside the rectangle with the current fill
// colour, on whole pixels unless antialias is set; antialiasing is on after.
void KRFillFrameRect(CGContextRef context, float x, float y, float width, float height, float thickness,
                     bool antialias);
