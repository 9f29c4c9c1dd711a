// The chain a photo element's adjustments put its rendered photo through:
// the edit engine's filters in a fixed order, each made on first use and all
// let go after the draw. Gloom, bloom and posterize are kept and counted but
// not applied.
#include "Book/Project/KRImageElement.h"

#include "Edit/EditEffectFilters.h"
#include "Edit/EditFilter.h"
#include "Edit/EditSliderFilters.h"
#include "model/KRPhotoInfo.h"
#include "platform/CoreImage/CIImage.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

namespace {

template <class F>
F *made(Ref<EditFilter> &slot, Ref<F> (*factory)()) {
    if (!slot) {
        EditFilter::loadQuartzAndCustomFilters();
        slot = factory();
    }
    return static_cast<F *>(slot.get());
}

CIFilter *madeByName(Ref<CIFilter> &slot, const char *name) {
    if (!slot) {
        slot = CIFilter::filterWithName(NSString::stringWithUTF8String(name));
        if (slot) slot->setDefaults();
    }
    return slot.get();
}

}  // namespace

ExposureFilter *KRImageElement::exposureFilter() { return made(mExposureFilter, &ExposureFilter::exposureFilter); }
ContrastFilter *KRImageElement::contrastFilter() { return made(mContrastFilter, &ContrastFilter::contrastFilter); }
HighlightShadow *KRImageElement::highlightsShadowsFilter() {
    return made(mHighlightsShadowsFilter, mHighlightsShadowsVersion == 1 ? &HighlightShadow::highlightShadowFilter
                                                                         : &HighlightShadow::highlightShadowFilterV2);
}
SaturationFilter *KRImageElement::saturationFilter() {
    return made(mSaturationFilter,
                mSaturationVersion == 1 ? &SaturationFilter::saturationFilter : &SaturationFilter::saturationFilterV2);
}
VibrancyFilter *KRImageElement::vibrancyFilter() { return made(mVibrancyFilter, &VibrancyFilter::vibrancyFilter); }
DefinitionFilter *KRImageElement::definitionFilter() {
    return made(mDefinitionFilter, &DefinitionFilter::definitionFilter);
}
ColorCorrectionFilter *KRImageElement::temperatureFilter() {
    return made(mTemperatureFilter, &ColorCorrectionFilter::colorCorrectionFilter);
}
TintFilter *KRImageElement::tintFilter() { return made(mTintFilter, &TintFilter::tintFilter); }
NoiseFilter *KRImageElement::noiseFilter() { return made(mNoiseFilter, &NoiseFilter::noiseFilter); }
BlackAndWhiteFilter *KRImageElement::blackAndWhiteFilter() {
    return made(mBlackAndWhiteFilter, &BlackAndWhiteFilter::blackAndWhiteFilter);
}
SepiaFilter *KRImageElement::sepiaFilter() { return made(mSepiaFilter, &SepiaFilter::sepiaFilter); }
SharpnessFilter *KRImageElement::sharpnessFilter() {
    return made(mSharpnessFilter, &SharpnessFilter::KestroUnsharpMaskFilter);
}
CIFilter *KRImageElement::gloomFilter() { return madeByName(mGloomFilter, "CIGloom"); }
CIFilter *KRImageElement::bloomFilter() { return madeByName(mBloomFilter, "CIBloom"); }
CIFilter *KRImageElement::posterizeFilter() { return madeByName(mPosterizeFilter, "CIColorPosterize"); }
AntiqueFilter *KRImageElement::antiqueFilter() { return made(mAntiqueFilter, &AntiqueFilter::antiqueFilter); }
BoostFilter *KRImageElement::boostFilter() { return made(mBoostFilter, &BoostFilter::boostFilter); }
FadeFilter *KRImageElement::fadeFilter() { return made(mFadeFilter, &FadeFilter::fadeFilter); }

bool KRImageElement::hasImageFilters() const {
    if (!mPhotoInfo) return false;
    return mExposureEnabled || mContrastEnabled || mDefinitionEnabled || mHighlightsEnabled || mShadowsEnabled ||
           mSaturationEnabled || mVibrancyEnabled || mTemperatureEnabled || mTintEnabled || mNoiseEnabled ||
           mBlackAndWhiteEnabled || mSepiaEnabled || mAntiqueEnabled || mBoostEnabled || mFadeEnabled ||
           mGloomEnabled || mBloomEnabled || mPosterizeEnabled || mSharpenEnabled;
}

void KRImageElement::clearFilters() {
    for (Ref<EditFilter> *f : {&mExposureFilter, &mContrastFilter, &mHighlightsShadowsFilter, &mSaturationFilter,
                               &mVibrancyFilter, &mDefinitionFilter, &mTemperatureFilter, &mTintFilter, &mNoiseFilter,
                               &mBlackAndWhiteFilter, &mSepiaFilter, &mSharpnessFilter, &mAntiqueFilter, &mBoostFilter,
                               &mFadeFilter})
        *f = nullptr;
    mGloomFilter = mBloomFilter = mPosterizeFilter = nullptr;
}

Ref<CIImage> KRImageElement::filteredImageForCoreImage(const Ref<CIImage> &input, NSSize size, bool effects, int,
                                                       CGFloat scale) {
    if (!input) return nullptr;
    Ref<CIImage> image = input;
    auto chain = [&](EditFilter *f) { image = f->chainWithImage(image); };
    NSSize full{3000, 3000};
    if (mPhotoInfo) full = displaySizeOf(mPhotoInfo);
    const float s = float(scale);

    if (mExposureEnabled) {
        exposureFilter()->setExposure(mExposure);
        chain(exposureFilter());
    }
    if (mContrastEnabled) {
        contrastFilter()->setContrast(mContrast);
        chain(contrastFilter());
    }
    if (mDefinitionEnabled) {
        auto *f = definitionFilter();
        f->setIntensity(mDefinition);
        f->setScaledSize(size, full);
        chain(f);
    }
    if (mHighlightsEnabled || mShadowsEnabled) {
        auto *f = highlightsShadowsFilter();
        f->setHighlightValue(mHighlights);
        f->setShadowValue(mShadows);
        f->setScaledSize(size, full);
        f->smallBookVersion(s);
        chain(f);
    }
    if (mSaturationEnabled) {
        saturationFilter()->setSaturation(mSaturation);
        chain(saturationFilter());
    } else if (mVibrancyEnabled) {
        vibrancyFilter()->setVibrancy(mVibrancy);
        chain(vibrancyFilter());
    }
    if (mTemperatureEnabled) {
        temperatureFilter()->setCorrection(mTemperature);  // the filter takes 1.5 times the value
        chain(temperatureFilter());
    }
    if (mTintEnabled) {
        tintFilter()->setTint(mTint);  // 1.5 times the value, as above
        chain(tintFilter());
    }
    if (mNoiseEnabled) {
        noiseFilter()->smallBookVersion(s);
        noiseFilter()->setNoiseLevel(mNoise);
        chain(noiseFilter());
    }
    if (effects && mAntiqueEnabled) chain(antiqueFilter());
    if (effects && mBoostEnabled) chain(boostFilter());
    if (effects && mFadeEnabled) chain(fadeFilter());
    if (mSharpenEnabled) {
        sharpnessFilter()->setSharpness(mSharpenScale);
        sharpnessFilter()->smallBookVersion(s);
        chain(sharpnessFilter());
    }
    if (effects && mSepiaEnabled)
        chain(sepiaFilter());
    else if (effects && mBlackAndWhiteEnabled)
        chain(blackAndWhiteFilter());
    return image;
}
