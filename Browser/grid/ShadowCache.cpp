#include "Browser/grid/ShadowCache.h"

#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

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

namespace {

// A shadow drawn alone into a new bitmap, by what it was drawn with. The
// colour space is held so that its address names it while the entry lives.
struct ShadowBitmapKey {
    const KRShadowCache* cache;
    size_t width, height, rowBytes;
    CGColorSpaceRef space;
    CGBitmapInfo layout;
    int interpolation;
    float x, y, w, h;
    bool operator==(const ShadowBitmapKey&) const = default;
};

struct ShadowBitmap {
    ShadowBitmapKey key;
    std::vector<uint8_t> pixels;
};

class ShadowBitmaps {
public:
    bool copy(const ShadowBitmapKey& key, void* into) {
        std::lock_guard<std::mutex> hold(mLock);
        for (const ShadowBitmap& b : mKept)
            if (b.key == key) return std::memcpy(into, b.pixels.data(), b.pixels.size()), true;
        return false;
    }
    void keep(const ShadowBitmapKey& key, const void* pixels) {
        std::lock_guard<std::mutex> hold(mLock);
        if (mKept.size() == kKept) drop(mKept.begin());
        const auto* bytes = static_cast<const uint8_t*>(pixels);
        mKept.push_back({key, std::vector<uint8_t>(bytes, bytes + key.height * key.rowBytes)});
        CGColorSpaceRetain(key.space);
    }
    void forget(const KRShadowCache* cache) {
        std::lock_guard<std::mutex> hold(mLock);
        for (auto it = mKept.begin(); it != mKept.end();)
            it = it->key.cache == cache ? drop(it) : it + 1;
    }

private:
    static constexpr size_t kKept = 8;  // the cell sizes of a grid, plain and stacked
    std::deque<ShadowBitmap>::iterator drop(std::deque<ShadowBitmap>::iterator it) {
        CGColorSpaceRelease(it->key.space);
        return mKept.erase(it);
    }
    std::mutex mLock;
    std::deque<ShadowBitmap> mKept;
};

ShadowBitmaps& shadowBitmaps() {
    static ShadowBitmaps* kept = new ShadowBitmaps;  // lives as long as the process
    return *kept;
}

}  // namespace

void KRShadowCacheFillBitmap(const KRShadowCache* c, void* pixels, size_t width, size_t height, size_t rowBytes,
                             CGColorSpaceRef space, CGBitmapInfo layout, int interpolation, float x, float y,
                             float rectWidth, float rectHeight) {
    const ShadowBitmapKey key{c, width, height, rowBytes, space, layout, interpolation, x, y, rectWidth, rectHeight};
    if (!c || !pixels || shadowBitmaps().copy(key, pixels)) return;
    std::memset(pixels, 0, height * rowBytes);
    CGContextRef ctx = CGBitmapContextCreate(pixels, width, height, 8, rowBytes, space, layout);
    if (!ctx) return;
    CGContextSetInterpolationQuality(ctx, CGInterpolationQuality(interpolation));
    KRShadowCacheDraw(ctx, c, x, y, rectWidth, rectHeight);
    CGContextRelease(ctx);
    shadowBitmaps().keep(key, pixels);
}

void KRShadowCacheFree(KRShadowCache* c) {
    shadowBitmaps().forget(c);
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
