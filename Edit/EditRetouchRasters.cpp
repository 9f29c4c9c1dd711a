// The plain rasters beside the filter chain: the screen-size and full-size
// retouch rasters that the pixel tools change (caches 1 and 2), the images
// the bitmap filter shows over them, and the full-size raster of the
// enhance analysis. Every raster holds 4-byte pixels A, R, G, B
// (premultiplied), rows of 4 x width rounded up to 16 bytes, top row first.
#include "Edit/Edit.h"

#include "Edit/SkinMarkers.h"
#include "images/KRColorProfiles.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"

#include "platform/Foundation/NSLog.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {
CGImageRef cgImageOf(const OnScreenImage &record) {
    return record.krPhotoInfo && record.krImage ? record.krImage->cgImage() : nullptr;
}

// A zero-filled buffer, or nil (logged) when the memory cannot be had.
Ref<NSMutableData> allocateRaster(size_t bytes, const char *message) {
    try {
        return NSMutableData::dataWithLength(bytes);
    } catch (const std::bad_alloc &) {
        NSLog(NSString::stringWithUTF8String(message));
        return nullptr;
    }
}

// Copies an 8-bit premultiplied-first image as it is; false for any other layout.
bool copyARGB8(CGImageRef cg, uint8_t *out, size_t rowBytes) {
    size_t w = CGImageGetWidth(cg), h = CGImageGetHeight(cg), in = CGImageGetBytesPerRow(cg);
    CGImageAlphaInfo alpha = CGImageGetAlphaInfo(cg);
    bool argb = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaNoneSkipFirst;
    if (CGImageGetBitsPerComponent(cg) != 8 || CGImageGetBitsPerPixel(cg) != 32 || !argb) return false;
    if ((CGImageGetBitmapInfo(cg) & kCGBitmapByteOrderMask) != 0) return false;
    CGDataProviderRef provider = CGImageGetDataProvider(cg);
    const uint8_t *bytes = provider ? KRDataProviderGetBytePointer(provider) : nullptr;
    if (!bytes || KRDataProviderGetLength(provider) < in * (h - 1) + 4 * w) return false;
    for (size_t y = 0; y < h; ++y) {
        std::memcpy(out + y * rowBytes, bytes + y * in, 4 * w);
        if (alpha == kCGImageAlphaNoneSkipFirst)
            for (size_t x = 0; x < w; ++x) out[y * rowBytes + 4 * x] = 255;
    }
    return true;
}

// An image over a copy of the raster's pixels (a render already handed the
// image never sees a later change of the raster).
CGImageRef imageOverRaster(const Ref<NSMutableData> &raster, size_t w, size_t h, CGColorSpaceRef space) {
    size_t rowBytes = Edit::argbStride(w);
    if (!raster || raster->length() < rowBytes * h || w == 0 || h == 0) return nullptr;
    CGDataProviderRef provider = KRDataProviderCreateWithCopyOfData(raster->mutableBytes(), rowBytes * h);
    CGImageRef image = CGImageCreate(w, h, 8, 32, rowBytes, space, kCGImageAlphaPremultipliedFirst, provider,
                                     nullptr, true, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    return image;
}
}  // namespace

size_t Edit::argbStride(size_t width) { return (4 * width + 15) & ~size_t(15); }

bool Edit::wideRasters() const { return currentImageIsRAW() || currentImageIs16Bit(); }

// Keeps a buffer of the size the record's image needs: a buffer made for an
// image of another size is made again (the bitmap filter is told).
bool Edit::sizeRaster(Ref<NSMutableData> &raster, const OnScreenImage &record, const char *message) {
    CGImageRef cg = cgImageOf(record);
    if (!cg) return false;
    size_t bytes = argbStride(CGImageGetWidth(cg)) * CGImageGetHeight(cg);
    if (raster && raster->length() == bytes) return true;
    raster = allocateRaster(bytes, message);
    if (&raster != &mCachedImageDataEnhance) tellBitmapFilterRasters();
    return raster != nullptr;
}

void Edit::initializeRetouchRasters() {
    {
        std::lock_guard<std::recursive_mutex> g(*mCurrentImage.lock);
        if (!mCachedImageData1)
            sizeRaster(mCachedImageData1, mCurrentImage,
                       "initializeRetouchRasters: unable to allocate cachedImage for mCachedImageData1");
    }
    std::lock_guard<std::recursive_mutex> g(*mCurrentFullImage.lock);
    if (!mCachedImageData2 && mCurrentFullImage.krImage && mCurrentFullImage.krImage->isAvailable())
        sizeRaster(mCachedImageData2, mCurrentFullImage,
                   "initializeRetouchRasters: unable to allocate cachedImage for mCachedImageData2");
}

// Fills a raster from the record's image: a RAW or 16-bit photo through its
// RAW filter into Adobe RGB (1998), any other photo as it is.
void Edit::fillRaster(Ref<NSMutableData> &raster, const OnScreenImage &record, const Ref<EditFilter> &rawFilter) {
    CGImageRef cg = cgImageOf(record);
    if (!cg || !raster || !sizeRaster(raster, record, "unable to allocate a retouch raster")) return;
    size_t w = CGImageGetWidth(cg), h = CGImageGetHeight(cg), rowBytes = argbStride(w);
    if (!wideRasters() && copyARGB8(cg, raster->mutableBytes(), rowBytes)) return;
    Ref<CIImage> image = CIImage::imageWithCGImage(cg);
    if (wideRasters() && rawFilter) image = rawFilter->chainWithImage(image);
    bool wide = wideRasters();
    CGColorSpaceRef space = wide ? KRColorProfiles::adobe1988GamutColorSpace() : nullptr;
    const Ref<CIContext> &context = wide ? mCIContextForBitmaps : mCIContextForBitmapsNullWorkingCS;
    context->render(image, raster->mutableBytes(), ptrdiff_t(rowBytes), CGRect{{0, 0}, {CGFloat(w), CGFloat(h)}},
                    kCIFormatARGB8, space);
}

void Edit::resetRetouchRasters() {
    Ref<EditFilter> raw = isActive(mRAWAdjustFilter) ? mRAWAdjustFilter : mRAWDefaultAdjustFilter;
    {
        std::lock_guard<std::recursive_mutex> g(*mCurrentImage.lock);
        fillRaster(mCachedImageData1, mCurrentImage, raw);
    }
    std::lock_guard<std::recursive_mutex> g(*mCurrentFullImage.lock);
    if (mCurrentFullImage.krImage && mCurrentFullImage.krImage->isAvailable())
        fillRaster(mCachedImageData2, mCurrentFullImage, raw);
}

void Edit::recreateCIImagesForBlemishFilter() {
    auto remake = [](const Ref<NSMutableData> &raster, const OnScreenImage &record, CGImageRef &ref,
                     Ref<CIImage> &image) {
        CGImageRef cg = cgImageOf(record);
        if (!raster || !cg) return;
        CGImageRelease(ref);
        ref = nullptr, image = nullptr;
        ref = imageOverRaster(raster, CGImageGetWidth(cg), CGImageGetHeight(cg), CGImageGetColorSpace(cg));
        if (ref) image = CIImage::imageWithCGImage(ref);
    };
    remake(mCachedImageData2, mCurrentFullImage, mFullBlemishImageRef, mFullBlemishImage);
    remake(mCachedImageData1, mCurrentImage, mScreenBlemishImageRef, mScreenBlemishImage);
    auto filter = mBlemishFilter ? mBlemishFilter->filter() : nullptr;
    if (!filter) return;
    bool full = mEditLayer && mEditLayer->imageProviderHasFullSizeImage();
    filter->setValue(full ? mFullBlemishImage : mScreenBlemishImage, "inputIm2"_ns);
}

void Edit::recreateCache1FromCache2() {
    if (!mFullBlemishImage) recreateCIImagesForBlemishFilter();
    if (!mCachedImageData2 || !mFullBlemishImage) return;
    std::lock_guard<std::recursive_mutex> g(*mCurrentImage.lock);
    CGImageRef cg = cgImageOf(mCurrentImage);
    if (!cg || !sizeRaster(mCachedImageData1, mCurrentImage, "unable to allocate the screen retouch raster")) return;
    size_t w = CGImageGetWidth(cg), h = CGImageGetHeight(cg);
    double s = double(w) / mFullBlemishImage->extent().size.width;
    auto scale = NSAffineTransform::transform();
    scale->scaleBy(s);
    auto affine = CIFilter::filterWithName("CIAffineTransform"_ns);
    affine->setValue(mFullBlemishImage, kCIInputImageKey);
    affine->setValue(scale, "inputTransform"_ns);
    bool raw = currentImageIsRAW();
    CGColorSpaceRef space = raw ? KRColorProfiles::adobe1988GamutColorSpace() : nullptr;
    (raw ? mCIContextForBitmaps : mCIContextForBitmapsNullWorkingCS)
        ->render(affine->outputImage(), mCachedImageData1->mutableBytes(), ptrdiff_t(argbStride(w)),
                 CGRect{{0, 0}, {CGFloat(w), CGFloat(h)}}, kCIFormatARGB8, space);
}

void Edit::clearRetouchRasters() {
    mCachedImageData1 = mCachedImageData2 = nullptr;
    tellBitmapFilterRasters();
}

void Edit::initializeEnhanceRaster() {
    std::lock_guard<std::recursive_mutex> g(*mCurrentFullImage.lock);
    if (!mCachedImageDataEnhance)
        sizeRaster(mCachedImageDataEnhance, mCurrentFullImage,
                   "initializeEnhanceRaster: unable to allocate cachedImage for mCachedImageDataEnhance");
}

void Edit::resetEnhanceRaster() {
    std::lock_guard<std::recursive_mutex> g(*mCurrentFullImage.lock);
    // The analysis always sees the camera's own RAW settings.
    fillRaster(mCachedImageDataEnhance, mCurrentFullImage, mRAWDefaultAdjustFilter);
}

void Edit::clearEnhanceRaster() { mCachedImageDataEnhance = nullptr; }

bool Edit::hasImageForFull(bool full) const {
    const OnScreenImage &record = full ? mCurrentFullImage : mCurrentImage;
    if (!record.krPhotoInfo || !record.krImage || !record.krImage->isAvailable()) return false;
    return record.krImage->ciImage() != nullptr;
}

NSRect Edit::averageAdjacentPixels(const uint8_t *p, int32_t bytesPerPixel, int32_t rowBytes) {
    float sum[3] = {0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            for (int c = 0; c < 3; ++c) sum[c] += float(p[dy * rowBytes + dx * bytesPerPixel + 1 + c]);
    return NSMakeRect(sum[0] / 9.0f, sum[1] / 9.0f, sum[2] / 9.0f, 0);
}

// Tells the bitmap filter where the rasters are now (a missing one as null).
void Edit::tellBitmapFilterRasters() {
    if (!mBlemishFilter) return;
    RasterGeometry s = rasterGeometry(false), l = rasterGeometry(true);
    mBlemishFilter->updateSmallRaster(mCachedImageData1 ? mCachedImageData1->mutableBytes() : nullptr, s.rowBytes,
                                      s.width, s.height, s.radius,
                                      mCachedImageData2 ? mCachedImageData2->mutableBytes() : nullptr);
    mBlemishFilter->updateLargeRaster(mCachedImageData2 ? mCachedImageData2->mutableBytes() : nullptr, l.rowBytes,
                                      l.width, l.height, l.radius);
}

Edit::RasterGeometry Edit::rasterGeometry(bool full) const {
    CGImageRef cg = cgImageOf(full ? mCurrentFullImage : mCurrentImage);
    RasterGeometry g;
    if (!cg) return g;
    g.width = uint32_t(CGImageGetWidth(cg)), g.height = uint32_t(CGImageGetHeight(cg));
    g.rowBytes = uint32_t(argbStride(g.width));
    g.radius = int32_t(std::sqrt(double(g.width) * g.height) * 0.014);
    return g;
}

// A new screen (full-size) image of the photo: the raster of that size is
// made afresh and the stored events replayed on it, so that each chain
// shows a retouched raster of its own size.
void Edit::setUpRetouchRasters(bool full) {
    const OnScreenImage &record = full ? mCurrentFullImage : mCurrentImage;
    if (!mBlemishFilter || !record.krImage || !record.krImage->cgImage()) return;
    if (!full) {
        mCachedImageData1 = nullptr, mScreenBlemishImage = nullptr;
        CGImageRelease(mScreenBlemishImageRef);
        mScreenBlemishImageRef = nullptr;
    }
    initializeRetouchRasters();
    resetRetouchRasters();
    tellBitmapFilterRasters();
    auto blemish = sub("blemish");
    if (auto events = blemish ? kr_cast<NSArray>(blemish->objectForKey("blemish"_ns)) : nullptr)
        initializeEditWithBlemishList(events);
    recreateCache1FromCache2();
    recreateCIImagesForBlemishFilter();
    if (!full) chainFilters();
}

namespace {
// A float pixel position saturated to the raster's [0, limit] (NaN gives 0).
int64_t clampedPixel(double v, int64_t limit) {
    if (!(v > 0)) return 0;
    return v >= double(limit) ? limit : int64_t(v);
}
}  // namespace

void Edit::loadImageBytes(NSRect rect) {
    std::lock_guard<std::recursive_mutex> g(*mCurrentImage.lock);
    KRPhotoInfo *photo = mCurrentImage.krPhotoInfo;
    if (!photo) return;
    photo->loadImage(kKRImageOther, false, false, true);
    KRImage *image = photo->image(kKRImageOther);
    if (!image || !image->cgImage()) return;
    image->lockPixels();
    CGImageRef cg = image->cgImage();
    const int64_t W = int64_t(CGImageGetWidth(cg)), H = int64_t(CGImageGetHeight(cg));
    // The block's rows counted from the top, cut to the raster.
    const int64_t top = clampedPixel(double(H) - (rect.size.height + rect.origin.y), H);
    const int64_t bottom = clampedPixel(double(H) - rect.origin.y, H);
    const int64_t left = clampedPixel(rect.origin.x + 0.5, W), right = clampedPixel(rect.origin.x + 0.5 + rect.size.width, W);
    if (bottom > top && right > left) {
        CGColorSpaceRef space = CGImageGetColorSpace(cg) ? CGColorSpaceRetain(CGImageGetColorSpace(cg))
                                                         : CGColorSpaceCreateDeviceRGB();
        CGContextRef ctx = CGBitmapContextCreate(nullptr, size_t(W), size_t(H), 8, argbStride(size_t(W)), space,
                                                 kCGImageAlphaPremultipliedFirst);
        if (ctx) {
            CGContextDrawImage(ctx, CGRect{{0, 0}, {CGFloat(W), CGFloat(H)}}, cg);
            auto *pixels = static_cast<uint8_t *>(CGBitmapContextGetData(ctx));
            const size_t rowBytes = CGBitmapContextGetBytesPerRow(ctx), offset = size_t(top) * rowBytes + size_t(left) * 4;
            MarkSkinPixels(pixels, int32_t(right - left), int32_t(bottom - top), offset, rowBytes, 4);
            MarkNeutralPixels(pixels, int32_t(right - left), int32_t(bottom - top), offset, rowBytes, 4);
            CGImageRef marked = CGBitmapContextCreateImage(ctx);
            image->setCGImage(marked);
            CGImageRelease(marked);
            CGContextRelease(ctx);
        }
        CGColorSpaceRelease(space);
    }
    image->unlockPixels(true);
}
