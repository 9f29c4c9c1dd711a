// PhotoViewer cell drawing: thumbnail data into images, the rendering of one
// cell (shadow, rotated thumbnail, frame) that the render cache keeps, and
// the upright image draw of the flipped grid.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Browser/grid/ShadowCache.h"
#include "images/KRColorProfiles.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"

#include "platform/Graphics/KRGeometry.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr float kNoAngle = 1.1920929e-7f;
constexpr float kDegreesToRadians = 0.01745329f;

// The decoded thumbnail of a cell for the draw type, with the data it may
// refer to kept alive until the drawing is done.
struct CellThumbnail {
    CGImageRef image = nullptr;
    KRDataBlock fetched;
    ~CellThumbnail() { CGImageRelease(image); }
};

void loadThumbnail(CellThumbnail &out, KRPhotoInfo *photo, int drawType, const void *data, int32_t size,
                   ThumbnailManager *manager) {
    if (drawType != 2 && drawType != 3) return;  // the photo's own files are not decoded here
    if (!data && size == 0 && manager && photo) {
        int32_t fetchedSize = 0;
        out.fetched = manager->thumbnailDataForPhoto2(photo, drawType, &fetchedSize, false);
        if (out.fetched && fetchedSize > 0 && size_t(fetchedSize) <= out.fetched->size()) {
            data = out.fetched->data();
            size = fetchedSize;
        }
    }
    if (!data || size <= 0) return;
    out.image = KRCreateImageFromThumbnailData(data, size_t(size), drawType == 3 ? -1 : 64);
}

}  // namespace

void PhotoViewerFreeBitmapData(void *, const void *data, size_t) { std::free(const_cast<void *>(data)); }

void KRDrawImageFlipped(CGContextRef context, CGRect rect, CGImageRef image) {
    if (!context || !image) return;
    CGContextSaveGState(context);
    CGContextScaleCTM(context, 1, -1);
    CGContextTranslateCTM(context, rect.origin.x, -rect.origin.y - rect.size.height);
    CGContextDrawImage(context, CGRectMake(0, 0, rect.size.width, rect.size.height), image);
    CGContextRestoreGState(context);
}

CGImageRef KRCreateImageFromThumbnailData(const void *bytes, size_t size, int pixelCount) {
    if (!bytes || size == 0) return nullptr;
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, bytes, size, nullptr);
    CGImageRef image = nullptr;
    if (pixelCount == -1) {
        image = CGImageCreateWithJPEGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
        if (image && KRColorSpaceGetName(CGImageGetColorSpace(image)) == kCGColorSpaceGenericRGB) {
            CGImageRef camera = CGImageCreateCopyWithColorSpace(image, KRColorProfiles::cameraRGBColorSpace());
            if (camera) {
                CGImageRelease(image);
                image = camera;
            }
        }
    } else if (pixelCount > 0 && pixelCount <= 0x7fff) {
        CGColorSpaceRef rgb = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
        const size_t side = size_t(pixelCount);
        // CGImageCreate refuses data shorter than the square.
        image = CGImageCreate(side, side, 8, 32, 4 * side, rgb, kCGImageAlphaNoneSkipFirst, provider, nullptr, true,
                              kCGRenderingIntentDefault);
        CGColorSpaceRelease(rgb);
    }
    CGDataProviderRelease(provider);
    return image;
}

CGImageRef KRRenderCellImage(KRPhotoInfo *photo, bool selected, uint32_t stackKey, NSRect imageRect, int drawType,
                             const void *data, int32_t size, ThumbnailManager *manager, bool drawFrame,
                             bool drawShadow, int interpolation, PhotoViewer *view) {
    if (!view) return nullptr;
    CellThumbnail thumb;
    loadThumbnail(thumb, photo, drawType, data, size, manager);
    if (!thumb.image) return nullptr;
    const float fw = std::trunc(float(imageRect.size.width)), fh = std::trunc(float(imageRect.size.height));
    if (!(fw > 0 && fh > 0) || fw > 0x7fff || fh > 0x7fff) return nullptr;
    const size_t bw = size_t(fw) + 10, bh = size_t(fh) + 10, rowBytes = 4 * bw;
    void *pixels = std::calloc(bh, rowBytes);
    if (!pixels) return nullptr;
    CGColorSpaceRef display = KRColorProfiles::currentMonitorColorSpace();
    CGContextRef ctx = CGBitmapContextCreate(pixels, bw, bh, 8, rowBytes, display, kCGImageAlphaPremultipliedFirst);
    if (!ctx) {
        std::free(pixels);
        return nullptr;
    }
    CGContextSetInterpolationQuality(ctx, CGInterpolationQuality(interpolation));
    float w = fw, h = fh;
    if (drawShadow && !selected) {
        const bool stackBackdrop = stackKey != 0 && ((view->mgViewState & kPVFrameClosedStacks) ||
                                                     (view->mCurrentAlbum && view->mCurrentAlbum->isStackOpenForPhoto(photo)));
        const KRShadowCache *cache = stackBackdrop ? view->msStackShadowCache : view->msShadowCache;
        if (cache) {
            CGContextSaveGState(ctx);
            KRShadowCacheDraw(ctx, cache, 5, 5, w, h);
            CGContextRestoreGState(ctx);
        }
    }
    const float angle = photo ? photo->imageRotation(kKRImageThumbnail) : 0;
    CGContextSaveGState(ctx);
    if (std::fabs(angle) > kNoAngle) {
        const float cx = 5 + w / 2, cy = 5 + h / 2;
        CGContextTranslateCTM(ctx, cx, cy);
        CGContextRotateCTM(ctx, angle * kDegreesToRadians);
        if (KRAngleIsQuarterTurn(angle)) {
            CGContextTranslateCTM(ctx, -cy, -cx);
            std::swap(w, h);
        } else {
            CGContextTranslateCTM(ctx, -cx, -cy);
        }
    }
    CGContextDrawImage(ctx, CGRectMake(5, 5, w, h), thumb.image);
    CGContextRestoreGState(ctx);
    if (drawFrame) {
        CGContextSetGrayFillColor(ctx, 0.33f, 1);
        KRFillFrameRect(ctx, 4, 4, fw + 2, fh + 2, 1, false);
    }
    CGContextRelease(ctx);
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, bh * rowBytes, &PhotoViewerFreeBitmapData);
    CGImageRef image = CGImageCreate(bw, bh, 8, 32, rowBytes, display, kCGImageAlphaPremultipliedFirst, provider,
                                     nullptr, interpolation != 0, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    return image;
}
