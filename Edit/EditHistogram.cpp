// The histogram of the photo as edited: an eighth-size copy of the screen
// image (at least 20 pixels on its narrow side) through the chain, with the
// levels at black 0 and white 1 (only their gamma shown) and without the
// retouch raster and the rotation, counted per channel.
#include "Edit/Edit.h"

#include "images/KRColorProfiles.h"
#include "model/KRImage.h"

#include <cmath>
#include <cstring>
#include <new>

void Edit::clearHistogramCounts() {
    for (auto *table : mHistogram.histogram)
        if (table) std::memset(table, 0, 256 * sizeof(uint32_t));
}

// Every filter of the chain prepared for the small copy at scale s.
Ref<CIImage> Edit::histogramChain(Ref<CIImage> img, double s) {
    auto levels = BlackAndWhitePointsFilter::blackAndWhitePointsFilter();
    auto limits = sub("limits");
    auto gamma = limits ? kr_cast<NSNumber>(limits->objectForKey("gamma"_ns)) : nullptr;
    levels->setBlackPoint(0, 1, gamma ? gamma->floatValue() : 0.5f);
    CGSize small = editSizeForFull(false, false, false, false), full = editSizeForFull(true, false, false, false);
    auto filters = NSArray::arrayWithArray(mFilterArray);
    for (NSUInteger i = 0; i < filters->count() && img; ++i) {
        auto f = kr_cast<EditFilter>(filters->objectAtIndex(i));
        EditFilter *p = f.get();
        if (!p || p == mBlemishFilter.get() || p == mRotationFilter.get()) continue;
        if (p == mEqualizeFilter.get()) {
            img = levels->chainWithImage(img);
            continue;
        }
        if (p == mCropFilter.get()) {
            NSRect c = editCropRectForFull(false, false, true, false);
            mCropFilter->setCropRect(NSMakeRect(c.origin.x * s, c.origin.y * s, c.size.width * s, c.size.height * s));
        } else if (p == mStraightenFilter.get()) {
            mStraightenFilter->setTransformWidth(float(small.width * s), float(small.height * s));
        } else if (p == simpleFilter(EditSimpleAdjustment::definition).get()) {
            kr_cast<DefinitionFilter>(f)->setScaledSize(NSSize{small.width, small.height}, NSSize{full.width, full.height});
        } else if (p == mHighlightsShadowsFilter.get()) {
            mHighlightsShadowsFilter->setScaledSize(NSSize{small.width, small.height}, NSSize{full.width, full.height});
        }
        img = f->chainWithImage(img);
    }
    return img;
}

// The bitmap of W x H pixels, made again when the size changes; false when it cannot be had.
bool Edit::histogramBitmap(uint32_t W, uint32_t H) {
    if (W != mHistoRasterWidth || H != mHistoRasterHeight) {
        mHistoRasterWidth = W, mHistoRasterHeight = H;
        mHistoRaster = nullptr;
        mHistoRasterSize = 0;
    }
    if (!mHistoRaster) {
        size_t bytes = argbStride(W) * H;
        if (bytes == 0) return false;
        try {
            mHistoRaster = NSMutableData::dataWithLength(bytes);
        } catch (const std::bad_alloc &) {
            return false;
        }
        mHistoRasterSize = bytes;
        mHistogram.sampleCount = W * H;
    }
    return true;
}

HistogramRecord Edit::currentHistogram() {
    if (mHasAlitvec) updateHistogram();
    return mHistogram;
}

void Edit::updateHistogram() {
    auto *hud = hudController();
    if (mClearedHisto && hud && hud->histogramView()) hud->histogramView()->invalidateScale();
    std::lock_guard<std::recursive_mutex> g(*mCurrentImage.lock);
    KRImage *image = mCurrentImage.krImage;
    Ref<CIImage> source = mCurrentImage.krPhotoInfo && image && image->isAvailable() ? screenCIImage() : nullptr;
    if (!source) {
        clearHistogramCounts();
        mClearedHisto = true;
        return;
    }
    CGSize size = editSizeForFull(false, false, true, true);
    double s = 0.125;
    if (size.width * 0.125 < 20) s = 20 / size.width;
    else if (size.height * 0.125 < 20) s = 20 / size.height;
    auto transform = NSAffineTransform::transform();
    transform->scaleBy(s);
    auto affine = CIFilter::filterWithName("CIAffineTransform"_ns);
    affine->setValue(source, kCIInputImageKey);
    affine->setValue(transform, "inputTransform"_ns);
    Ref<CIImage> img = histogramChain(affine->outputImage(), s);
    double w = std::trunc(s * size.width), h = std::trunc(s * size.height);
    if (!(w >= 1 && h >= 1 && w < 65536 && h < 65536) || !histogramBitmap(uint32_t(w), uint32_t(h))) return;
    std::memset(mHistoRaster->mutableBytes(), 0, mHistoRaster->length());
    clearHistogramCounts();
    bool raw = currentImageIsRAW();
    CGColorSpaceRef space = raw ? KRColorProfiles::adobe1988GamutColorSpace() : nullptr;
    size_t rowBytes = argbStride(size_t(w));
    (raw ? mCIContextForBitmaps : mCIContextForBitmapsNullWorkingCS)
        ->render(img, mHistoRaster->mutableBytes(), ptrdiff_t(rowBytes), CGRect{{0, 0}, {CGFloat(w), CGFloat(h)}}, kCIFormatARGB8, space);
    const uint8_t *row = mHistoRaster->mutableBytes();
    for (uint32_t y = 0; y < mHistoRasterHeight; ++y, row += rowBytes)
        for (uint32_t x = 0; x < mHistoRasterWidth; ++x)
            for (int c = 0; c < 4; ++c) ++mHistogram.histogram[c][row[4 * x + c]];
    mClearedHisto = false;
}
