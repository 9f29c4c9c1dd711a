#include "Edit/EditBrushFilters.h"

#include "platform/CoreImage/CIVector.h"

KR_DEFINE_CLASS(BrushFilter, EditFilter)
KR_DEFINE_CLASS(AdjustmentBrushFilter, EditFilter)
KR_DEFINE_CLASS(ExposureBrushFilter, AdjustmentBrushFilter)
KR_DEFINE_CLASS(ContrastBrushFilter, AdjustmentBrushFilter)
KR_DEFINE_CLASS(SaturationBrushFilter, AdjustmentBrushFilter)
KR_DEFINE_CLASS(RAWV1ExposureBrushFilter, AdjustmentBrushFilter)
KR_DEFINE_CLASS(RAWV2ExposureBrushFilter, AdjustmentBrushFilter)
KR_DEFINE_CLASS(BlurBrushFilter, EditFilter)

namespace {

Ref<CIImage> blend(const Ref<CIFilter> &f, const Ref<CIImage> &image, const Ref<CIImage> &background,
                   const Ref<CIImage> &mask) {
    if (!f || !image || !background || !mask) return nullptr;
    f->setValue(image, kCIInputImageKey);
    f->setValue(background, "inputBackgroundImage"_ns);
    f->setValue(mask, "inputMaskImage"_ns);
    return f->outputImage();
}

bool isNamed(const Ref<CIFilter> &f, const char *name) {
    return f && f->name() && f->name()->isEqualToString(NSString::stringWithUTF8String(name));
}

}  // namespace

// ---- Two filters through the mask

BrushFilter::BrushFilter() {
    initWithFilter(nullptr, nullptr, kEditOrderBrush);
    mMaskFilter = named("CIBlendWithMask");
}

Ref<CIImage> BrushFilter::chainWithImage(const Ref<CIImage> &image) {
    Ref<CIImage> hi = mHiFilter ? mHiFilter->chainWithImage(image) : image;
    Ref<CIImage> low = mLowFilter ? mLowFilter->chainWithImage(image) : image;
    return blend(mMaskFilter, hi, low, mMaskImage);
}

// ---- The program's brush adjustments

AdjustmentBrushFilter::AdjustmentBrushFilter(const char *filterName) {
    initWithFilter(named(filterName), nullptr, kEditOrderBrush);
}

Ref<CIImage> AdjustmentBrushFilter::brushed(const Ref<CIImage> &image) {
    if (!mFilter || !image) return nullptr;
    mFilter->setValue(image, kCIInputImageKey);
    mFilter->setValue(mMaskImage, "inputBrushMask"_ns);
    return mFilter->outputImage();
}

Ref<CIImage> AdjustmentBrushFilter::chainWithImage(const Ref<CIImage> &image) { return brushed(image); }

void RAWV1ExposureBrushFilter::initWithDict(const Ref<NSDictionary> &rawOptions, float temperature, float tint,
                                            float exposure) {
    mExposureFilter = RAWTemperatureTintExposureFilterV1::RAWTemperatureTintExposureFilter(rawOptions);
    mExposureFilter->setTemperature(temperature, tint, exposure, 0);
}

Ref<CIImage> RAWV1ExposureBrushFilter::chainWithImage(const Ref<CIImage> &image) {
    return brushed(mExposureFilter ? mExposureFilter->chainWithImage(image) : image);
}

void RAWV2ExposureBrushFilter::initWithDict(const Ref<NSDictionary> &rawOptions, float temperature, float tint,
                                            float exposure) {
    mExposureFilter = RAWTemperatureTintExposureFilterV2::RAWTemperatureTintExposureFilter(rawOptions);
    mExposureFilter->setTemperature(temperature, tint, exposure, 0);
}

Ref<CIImage> RAWV2ExposureBrushFilter::chainWithImage(const Ref<CIImage> &image) {
    if (!mExposureFilter) return brushed(image);
    Ref<CIImage> out = image;
    for (const id &object : *mExposureFilter->filterArray()) {
        auto f = kr_cast<CIFilter>(object);
        if (isNamed(f, "RAWPreserveHueGamutMap")) out = brushed(out);
        out = through(f, out);
    }
    return out;
}

// ---- Blur

BlurBrushFilter::BlurBrushFilter() {
    initWithFilter(named("CIDiscBlur"), nullptr, kEditOrderBrush);
    setNumber(mFilter, "inputRadius", 8.0);
    mSourceOutFilter = named("CISourceOutCompositing");
    mMaskFilter = named("CIBlendWithMask");
    mMatrixFilter = named("CIColorMatrix");
    if (mMatrixFilter) mMatrixFilter->setDefaults();
}

void BlurBrushFilter::setBrushImage(const Ref<CIImage> &mask) { mMaskImage = through(named("CIColorInvert"), mask); }

Ref<CIImage> BlurBrushFilter::matrix(const Ref<CIImage> &image, Ref<CIVector> alpha, Ref<CIVector> bias) {
    if (!mMatrixFilter || !image) return nullptr;
    mMatrixFilter->setValue(alpha, "inputAVector"_ns);
    mMatrixFilter->setValue(bias, "inputBiasVector"_ns);
    return through(mMatrixFilter, image);
}

Ref<CIImage> BlurBrushFilter::chainWithImage(const Ref<CIImage> &image) {
    if (!image || !mMaskImage || !mSourceOutFilter) return nullptr;
    Ref<CIImage> maskAlpha = matrix(mMaskImage, CIVector::vectorWithX(1, 0, 0, 0), CIVector::vectorWithX(0, 0, 0, 0));
    if (!maskAlpha) return nullptr;
    mSourceOutFilter->setValue(image, kCIInputImageKey);
    mSourceOutFilter->setValue(maskAlpha, "inputBackgroundImage"_ns);
    Ref<CIImage> blurred = through(mFilter, mSourceOutFilter->outputImage());
    Ref<CIImage> mixed = blend(mMaskFilter, image, blurred, mMaskImage);
    return matrix(mixed, CIVector::vectorWithX(0, 0, 0, 0), CIVector::vectorWithX(0, 0, 0, 1));
}
