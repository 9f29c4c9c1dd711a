#include "Browser/grid/ShadowCache.h"

#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr CGBitmapInfo kShadowBitmapInfo = kCGImageAlphaNoneSkipFirst;  // X, R, G, B bytes

// An image over a piece of the shared pixels: column and row of its top-left
// pixel, its size, the bitmap's stride. The provider spans exactly the bytes
// the piece reads.
CGImageRef pieceImage(const KRShadowCache* c, CGColorSpaceRef space, int col, int row, int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    const uint8_t* start = c->pixels + size_t(row) * size_t(c->rowBytes) + size_t(col) * 4;
    const size_t length = size_t(h - 1) * size_t(c->rowBytes) + size_t(w) * 4;
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, start, length, nullptr);
    CGImageRef image = CGImageCreate(size_t(w), size_t(h), 8, 32, size_t(c->rowBytes), space, kShadowBitmapInfo,
                                     provider, nullptr, false, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    return image;
}

CGPatternRef edgePattern(CGImageRef image) {
    if (!image) return nullptr;
    static const CGPatternCallbacks callbacks = {0, &KRShadowPatternDraw, nullptr};
    const CGFloat w = CGFloat(CGImageGetWidth(image)), h = CGFloat(CGImageGetHeight(image));
    return CGPatternCreate(image, CGRectMake(0, 0, w, h), CGAffineTransformIdentity, w, h,
                           kCGPatternTilingConstantSpacing, true, &callbacks);
}

// The background, then the square whose shadow alone shows against it.
void renderShadow(KRShadowCache* c, CGColorSpaceRef space) {
    CGContextRef ctx = CGBitmapContextCreate(c->pixels, size_t(c->width), size_t(c->height), 8,
                                             size_t(c->rowBytes), space, kShadowBitmapInfo);
    if (!ctx) return;
    KRApplySharedShadow(ctx);
    CGContextSetRGBFillColor(ctx, c->red, c->green, c->blue, 1);
    CGContextFillRect(ctx, CGRectMake(0, 0, CGFloat(c->width), CGFloat(c->height)));
    const int across = c->width - c->leftExtent - c->rightExtent;
    const int up = c->height - c->topExtent - c->bottomExtent;
    CGContextFillRect(ctx, CGRectMake(CGFloat(c->leftExtent), CGFloat(c->bottomExtent), CGFloat(across),
                                      CGFloat(up)));
    CGContextRestoreGState(ctx);
    CGContextRelease(ctx);
}

void cutPieces(KRShadowCache* c, CGColorSpaceRef space) {
    const int cw = c->leftExtent + c->rightExtent, ch = c->topExtent + c->bottomExtent;
    c->topLeftImage = pieceImage(c, space, 0, 0, cw, ch);
    c->topRightImage = pieceImage(c, space, cw + 1, 0, cw, ch);
    c->bottomLeftImage = pieceImage(c, space, 0, ch + 1, cw, ch);
    c->bottomRightImage = pieceImage(c, space, cw + 1, ch + 1, cw, ch);
    c->topEdgeImage = pieceImage(c, space, cw, 0, 1, c->topExtent);
    c->bottomEdgeImage = pieceImage(c, space, cw, c->height - c->bottomExtent, 1, c->bottomExtent);
    c->leftEdgeImage = pieceImage(c, space, 0, ch, c->leftExtent, 1);
    c->rightEdgeImage = pieceImage(c, space, c->width - c->rightExtent, ch, c->rightExtent, 1);
    c->topPattern = edgePattern(c->topEdgeImage);
    c->bottomPattern = edgePattern(c->bottomEdgeImage);
    c->leftPattern = edgePattern(c->leftEdgeImage);
    c->rightPattern = edgePattern(c->rightEdgeImage);
}

void fillEdge(CGContextRef context, CGPatternRef pattern, CGRect rect, CGFloat phaseX, CGFloat phaseY) {
    static const CGFloat components[4] = {1, 1, 1, 1};
    if (!pattern) return;
    CGContextSetFillPattern(context, pattern, components);
    CGContextSetPatternPhase(context, CGSizeMake(phaseX, phaseY));
    CGContextFillRect(context, rect);
}

}  // namespace

KRShadowCache* KRShadowCacheCreate(int xOffset, int yOffset, int radius, float red, float green, float blue) {
    const int left = std::max(radius - xOffset, 0), right = std::max(radius + xOffset, 0);
    const int top = std::max(radius + yOffset, 0), bottom = std::max(radius - yOffset - 3, 0);
    const int width = 2 * (left + right) + 1, height = 2 * (top + bottom) + 1;
    const int rowBytes = (4 * width + 31) & ~31;
    const size_t bytes = kKRShadowCachePixelOffset + size_t(height) * size_t(rowBytes);
    void* block = std::calloc(1, bytes);
    if (!block) throw std::bad_alloc();
    auto* c = new (block) KRShadowCache{};
    c->pixels = static_cast<uint8_t*>(block) + kKRShadowCachePixelOffset;
    c->rowBytes = rowBytes, c->radius = radius, c->width = width, c->height = height;
    c->leftExtent = left, c->rightExtent = right, c->topExtent = top, c->bottomExtent = bottom;
    c->xOffset = xOffset, c->yOffset = yOffset;
    c->red = red, c->green = green, c->blue = blue;
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    renderShadow(c, space);
    cutPieces(c, space);
    CGColorSpaceRelease(space);
    return c;
}

void KRShadowCacheDraw(CGContextRef context, const KRShadowCache* c, float x, float y, float width,
                       float height) {
    if (!context || !c) return;
    const CGFloat minX = std::ceil(x), minY = std::ceil(y);
    const CGFloat maxX = std::floor(x + width), maxY = std::floor(y + height);
    const CGAffineTransform ctm = CGContextGetCTM(context);
    const CGFloat tx = CGFloat(std::trunc(ctm.tx)), ty = CGFloat(std::trunc(ctm.ty));
    const CGFloat left = CGFloat(c->leftExtent), right = CGFloat(c->rightExtent);
    const CGFloat top = CGFloat(c->topExtent), bottom = CGFloat(c->bottomExtent);
    const CGFloat cw = left + right, ch = top + bottom;

    CGContextDrawImage(context, CGRectMake(minX - left, maxY - bottom, cw, ch), c->topLeftImage);
    CGContextDrawImage(context, CGRectMake(maxX - left, maxY - bottom, cw, ch), c->topRightImage);

    CGColorSpaceRef patternSpace = CGColorSpaceCreatePattern(nullptr);
    CGContextSetFillColorSpace(context, patternSpace);
    CGColorSpaceRelease(patternSpace);
    const CGFloat across = maxX - minX - left - right, up = maxY - minY - top - bottom;
    if (c->topExtent > 0)
        fillEdge(context, c->topPattern, CGRectMake(minX + right, maxY, across, top), tx + minX + right, ty + maxY);
    if (c->leftExtent > 0)
        fillEdge(context, c->leftPattern, CGRectMake(minX - left, minY + top, left, up), tx + minX - left,
                 ty + minY + top);
    if (c->rightExtent > 0)
        fillEdge(context, c->rightPattern, CGRectMake(maxX, minY + top, right, up), tx + maxX, ty + minY + top);
    if (c->bottomExtent > 0)
        fillEdge(context, c->bottomPattern, CGRectMake(minX + right, minY - bottom, across, bottom),
                 tx + minX + right, ty + minY - bottom);

    CGContextDrawImage(context, CGRectMake(minX - left, minY - bottom, cw, ch), c->bottomLeftImage);
    CGContextDrawImage(context, CGRectMake(maxX - left, minY - bottom, cw, ch), c->bottomRightImage);
}

void KRShadowCacheFree(KRShadowCache* c) {
    CGImageRelease(c->topLeftImage);
    CGImageRelease(c->topRightImage);
    CGImageRelease(c->bottomLeftImage);
    CGImageRelease(c->bottomRightImage);
    CGPatternRelease(c->topPattern);
    CGPatternRelease(c->bottomPattern);
    CGPatternRelease(c->leftPattern);
    CGPatternRelease(c->rightPattern);
    CGImageRelease(c->topEdgeImage);
    CGImageRelease(c->bottomEdgeImage);
    CGImageRelease(c->leftEdgeImage);
    CGImageRelease(c->rightEdgeImage);
    c->~KRShadowCache();
    std::free(c);
}

void KRShadowPatternDraw(void* info, CGContextRef context) {
    auto image = static_cast<CGImageRef>(info);
    if (!image || !context) return;
    CGContextDrawImage(context,
                       CGRectMake(0, 0, CGFloat(CGImageGetWidth(image)), CGFloat(CGImageGetHeight(image))), image);
}

void KRFillFrameRect(CGContextRef context, float x, float y, float width, float height, float thickness,
                     bool antialias) {
    if (!context) return;
    if (!antialias) CGContextSetShouldAntialias(context, false);
    CGRect bottomBar = CGRectMake(std::floor(x + thickness), std::floor(y), std::floor(width - 2 * thickness),
                                  thickness);
    CGRect topBar = bottomBar;
    topBar.origin.y += std::floor(height) - thickness;
    CGRect leftBar = CGRectMake(std::floor(x), std::floor(y), thickness, std::floor(height));
    CGRect rightBar = leftBar;
    rightBar.origin.x += std::floor(width - thickness);
    const CGRect bars[4] = {bottomBar, topBar, leftBar, rightBar};
    CGContextFillRects(context, bars, 4);
    CGContextSetShouldAntialias(context, true);
}
