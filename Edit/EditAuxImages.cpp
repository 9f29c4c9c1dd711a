// Small pictures beside the chain: the 72 x 72 picture on the effect
// buttons, a blurred picture made from the thumbnail, and the blurred copy
// the edge-blur effect blends in towards the edges. Each is kept until it
// is cleared.
#include "Edit/Edit.h"

#include "images/KRColorProfiles.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"

#include "platform/Graphics/KRGeometry.h"

#include <cmath>

namespace {
constexpr size_t kIconSide = 72;

Ref<CIImage> transformed(const Ref<CIImage> &image, const Ref<NSAffineTransform> &t) {
    auto f = CIFilter::filterWithName("CIAffineTransform"_ns);
    f->setValue(image, kCIInputImageKey);
    f->setValue(t, "inputTransform"_ns);
    return f->outputImage();
}

Ref<CIImage> scaledBy(const Ref<CIImage> &image, double s) {
    auto t = NSAffineTransform::transform();
    t->scaleBy(CGFloat(s));
    return transformed(image, t);
}

Ref<CIImage> blurred(const Ref<CIImage> &image) {
    auto f = CIFilter::filterWithName("CIGaussianBlur"_ns);
    f->setValue(image, kCIInputImageKey);
    f->setValue(NSNumber::numberWithDouble(2), "inputRadius"_ns);
    return f->outputImage();
}

// The square of side d whose corner is at (x, y), moved to the origin.
Ref<CIImage> squareAtOrigin(const Ref<CIImage> &image, double x, double y, double d) {
    auto crop = CIFilter::filterWithName("CICrop"_ns);
    crop->setValue(image, kCIInputImageKey);
    crop->setValue(CIVector::vectorWithCGRect(CGRect{{CGFloat(x), CGFloat(y)}, {CGFloat(d), CGFloat(d)}}),
                   "inputRectangle"_ns);
    auto t = NSAffineTransform::transform();
    t->translateXBy(CGFloat(-x), CGFloat(-y));
    return transformed(crop->outputImage(), t);
}
}  // namespace

void Edit::freeCachedIconImage() {
    mIconImage = nullptr;
    CGImageRelease(mIconImageRef);
    mIconImageRef = nullptr;
    mIconRaster = nullptr;
}

// The screen image with the photo's straighten, crop and rotation, its
// centre square at 72 x 72, rendered once.
bool Edit::makeIconBase() {
    Ref<CIImage> img = screenCIImage();
    if (!img) return false;
    bool crop = !(mEditLayer && mEditLayer->inCropViewMode());
    if (isActive(mStraightenFilter)) {
        CGSize s = editSizeForFull(false, false, false, false);
        mStraightenFilter->setTransformWidth(float(s.width), float(s.height));
        img = mStraightenFilter->chainWithImage(img);
    }
    if (img && isActive(mCropFilter) && mEditList->hasCrop()) {
        mCropFilter->setCropRect(editCropRectForFull(false, false, true, false));
        img = mCropFilter->chainWithImage(img);
    }
    CGSize size = editSizeForFull(false, false, true, crop);
    if (img && isActive(mRotationFilter)) {
        mRotationFilter->setTransformWidth(float(size.width), float(size.height), mEditList->rotation());
        img = mRotationFilter->chainWithImage(img);
    }
    if (!img) return false;
    double w = size.width, h = size.height;
    double s = w > h && h > 0 ? kIconSide / h : (w > 0 ? kIconSide / w : 1);
    img = scaledBy(img, s);
    CGRect e = img->extent();
    img = squareAtOrigin(img, e.origin.x + e.size.width / 2 - 36, e.origin.y + e.size.height / 2 - 36, kIconSide);
    size_t rowBytes = argbStride(kIconSide);
    mIconRaster = NSMutableData::dataWithLength(rowBytes * kIconSide);
    CGColorSpaceRef space = KRColorProfiles::adobe1988GamutColorSpace();
    if (!mCIContextForBitmaps->render(img, mIconRaster->mutableBytes(), ptrdiff_t(rowBytes),
                                      CGRect{{0, 0}, {kIconSide, kIconSide}}, kCIFormatARGB8, space))
        return false;
    CGDataProviderRef provider = KRDataProviderCreateWithCopyOfData(mIconRaster->mutableBytes(), rowBytes * kIconSide);
    mIconImageRef = CGImageCreate(kIconSide, kIconSide, 8, 32, rowBytes, space, kCGImageAlphaPremultipliedFirst,
                                  provider, nullptr, true, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    mIconImage = mIconImageRef ? CIImage::imageWithCGImage(mIconImageRef) : nullptr;
    return mIconImage != nullptr;
}

// Whether an effect button's picture shows the filter.
bool Edit::iconShows(const EditFilter *f, bool withEffects, bool withoutSepiaAntiqueOrBW) const {
    auto effect = [this, f](EditEffect e) { return f == effectFilter(e).get(); };
    const EditFilter *never[] = {mCropFilter.get(), mStraightenFilter.get(), mRotationFilter.get(),
                                 mBlemishFilter.get(), simpleFilter(EditSimpleAdjustment::definition).get(),
                                 simpleFilter(EditSimpleAdjustment::sharpness).get(),
                                 simpleFilter(EditSimpleAdjustment::noise).get()};
    for (const EditFilter *n : never)
        if (f == n) return false;
    if (effect(EditEffect::fade) || effect(EditEffect::edgeBlur)) return false;
    if (effect(EditEffect::blackAndWhite) || effect(EditEffect::sepia) || effect(EditEffect::antique))
        return withEffects && !withoutSepiaAntiqueOrBW;
    if (effect(EditEffect::boost) || effect(EditEffect::matte) || effect(EditEffect::vignette)) return withEffects;
    return true;
}

Ref<CIImage> Edit::imageForEffectsIconsWithEffects(bool withEffects, bool withoutSepiaAntiqueOrBW) {
    if (!mIconImage && !makeIconBase()) return nullptr;
    Ref<CIImage> img = mIconImage;
    auto filters = NSArray::arrayWithArray(mFilterArray);
    for (NSUInteger i = 0; i < filters->count() && img; ++i) {
        auto f = kr_cast<EditFilter>(filters->objectAtIndex(i));
        if (!f || !iconShows(f.get(), withEffects, withoutSepiaAntiqueOrBW)) continue;
        if (f == effectFilter(EditEffect::matte) || f == effectFilter(EditEffect::vignette))
            kr_cast<HUDOneClickFilter>(f)->setWidth(36, 36);
        img = f->chainWithImage(img);
    }
    return img;
}

// The thumbnail turned by the difference between its rotation and the edit's.
CGImageRef Edit::turnedThumbnail(CGImageRef thumb, float difference) {
    size_t w = CGImageGetWidth(thumb), h = CGImageGetHeight(thumb);
    bool quarter = KRAngleIsQuarterTurn(difference);
    size_t W = quarter ? h : w, H = quarter ? w : h, rowBytes = argbStride(W);
    mSmallBlurRasterData = NSMutableData::dataWithLength(rowBytes * H);
    CGContextRef ctx = CGBitmapContextCreate(mSmallBlurRasterData->mutableBytes(), W, H, 8, rowBytes,
                                             CGImageGetColorSpace(thumb), kCGImageAlphaPremultipliedFirst);
    if (!ctx) return CGImageRetain(thumb);
    CGContextTranslateCTM(ctx, CGFloat(W) / 2, CGFloat(H) / 2);
    CGContextRotateCTM(ctx, difference * 0.01745329f);
    CGContextTranslateCTM(ctx, -CGFloat(w) / 2, -CGFloat(h) / 2);
    CGContextDrawImage(ctx, CGRect{{0, 0}, {CGFloat(w), CGFloat(h)}}, thumb);
    CGImageRef turned = CGBitmapContextCreateImage(ctx);
    CGContextRelease(ctx);
    return turned ? turned : CGImageRetain(thumb);
}

Ref<CIImage> Edit::smallBlurredImage(bool useFull) {
    KRPhotoInfo *photo = mCurrentImage.krPhotoInfo;
    if (!photo) return nullptr;
    KRImage *thumb = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(*mCurrentImage.lock);
        thumb = photo->image(kKRImageThumbnail);
        if (thumb) thumb->retain(), thumb->lockPixels();
    }
    if (!mSmallBlurImage && thumb && thumb->cgImage()) {
        const OnScreenImage &ref = useFull && mCurrentFullImage.krImage ? mCurrentFullImage : mCurrentImage;
        float difference = ref.rotation - thumb->rotation();
        CGImageRef turned = std::fabs(difference) > 1.1920929e-7f ? turnedThumbnail(thumb->cgImage(), difference)
                                                                   : CGImageRetain(thumb->cgImage());
        if (ref.krImage && ref.krImage->cgImage() && turned) {
            double s = double(CGImageGetWidth(ref.krImage->cgImage())) / double(CGImageGetWidth(turned));
            mSmallBlurImage = scaledBy(blurred(CIImage::imageWithCGImage(turned)), s);
        }
        CGImageRelease(turned);
    }
    if (thumb) thumb->unlockPixels(false), thumb->release();
    return mSmallBlurImage;
}

// The screen image fitted into 240 x 240 with its crop and straighten,
// blurred, and scaled back up to the size of the chain asked for.
Ref<CIImage> Edit::setBlur(bool full) {
    std::lock_guard<std::recursive_mutex> g(*mCurrentImage.lock);
    Ref<CIImage> img = mBlurImage || !mCurrentImage.krPhotoInfo ? nullptr : screenCIImage();
    if (!img) return mBlurImage;
    CGSize size = editSizeForFull(false, false, true, true);
    double s = 240 / size.width;
    if (s * size.height > 240) s = 240 / size.height;
    img = scaledBy(img, s);
    auto filters = NSArray::arrayWithArray(mFilterArray);
    for (NSUInteger i = 0; i < filters->count() && img; ++i) {
        auto f = kr_cast<EditFilter>(filters->objectAtIndex(i));
        if (f == mCropFilter) {
            NSRect c = editCropRectForFull(false, false, true, false);
            mCropFilter->setCropRect(NSMakeRect(c.origin.x * s, c.origin.y * s, c.size.width * s, c.size.height * s));
        } else if (f == mStraightenFilter) {
            CGSize u = editSizeForFull(false, false, false, false);
            mStraightenFilter->setTransformWidth(float(u.width * s), float(u.height * s));
        } else if (!f || (f != mRAWAdjustFilter && f != mRAWDefaultAdjustFilter)) {
            continue;
        }
        img = f->chainWithImage(img);
    }
    CGSize target = editSizeForFull(full, false, true, true);
    mBlurImage = img ? scaledBy(blurred(img), target.width / (s * size.width)) : nullptr;
    mBlurWithFull = full;
    if (auto edge = effectFilter(EditEffect::edgeBlur); edge && edge->filter())
        edge->filter()->setValue(mBlurImage, "inputWts"_ns);
    return mBlurImage;
}
