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

constexpr const char *kSliderKeys[] = {"Exposure", "Contrast", "Defintion", "Highlights", "Highlights2",
                                       "Shadows",  "Shadows2", "Saturation", "Saturation2", "Vibrancy",
                                       "Temperature", "Tint",  "Noise",      "Sharpness",  "GloomIntensity",
                                       "GloomRadius", "BloomIntensity", "BloomRadius", "PosterizeLevels"};

// Version 1 or 2 of a versioned adjustment: the stored key's, else the user's preference.
int versionOf(bool has1, bool has2, const char *preference) {
    if (has1) return 1;
    if (has2) return 2;
    return NSUserDefaults::standardUserDefaults()->integerForKey(NSString::stringWithUTF8String(preference)) ? 1 : 2;
}

template <class F>
F *made(Ref<EditFilter> &slot, Ref<F> (*factory)()) {
    if (!slot) {
        EditFilter::loadQuartzAndCustomFilters();
        slot = factory();
    }
    return static_cast<F *>(slot.get());
}

}  // namespace

bool KRImageElement::hasStoredAdjustment(const char *key) const { return bool(storedAdjustment(key)); }

bool KRImageElement::hasImageFilters() const {
    if (!mPhotoInfo) return false;
    for (const char *key : kSliderKeys)
        if (hasStoredAdjustment(key)) return true;
    return blackAndWhiteEnabled() || sepiaEnabled() || antiqueEnabled() || boostEnabled() || fadeEnabled();
}

void KRImageElement::clearFilters() {
    for (Ref<EditFilter> *f : {&mExposureFilter, &mContrastFilter, &mHighlightsShadowsFilter, &mSaturationFilter,
                               &mVibrancyFilter, &mDefinitionFilter, &mTemperatureFilter, &mTintFilter, &mNoiseFilter,
                               &mBlackAndWhiteFilter, &mSepiaFilter, &mSharpnessFilter, &mAntiqueFilter, &mBoostFilter,
                               &mFadeFilter})
        *f = nullptr;
}

Ref<CIImage> KRImageElement::filteredImageForCoreImage(const Ref<CIImage> &input, NSSize size, bool effects, int,
                                                       CGFloat scale) {
    if (!input) return nullptr;
    Ref<CIImage> image = input;
    auto chain = [&](EditFilter *f) { image = f->chainWithImage(image); };
    NSSize full{3000, 3000};
    if (mPhotoInfo) full = displaySizeOf(mPhotoInfo);
    const float s = float(scale);

    if (hasStoredAdjustment("Exposure")) {
        auto *f = made(mExposureFilter, &ExposureFilter::exposureFilter);
        f->setExposure(exposure());
        chain(f);
    }
    if (hasStoredAdjustment("Contrast")) {
        auto *f = made(mContrastFilter, &ContrastFilter::contrastFilter);
        f->setContrast(contrast());
        chain(f);
    }
    if (hasStoredAdjustment("Defintion")) {
        auto *f = made(mDefinitionFilter, &DefinitionFilter::definitionFilter);
        f->setIntensity(definition());
        f->setScaledSize(size, full);
        chain(f);
    }
    const bool h1 = hasStoredAdjustment("Highlights"), h2 = hasStoredAdjustment("Highlights2");
    const bool s1 = hasStoredAdjustment("Shadows"), s2 = hasStoredAdjustment("Shadows2");
    if (h1 || h2 || s1 || s2) {
        // Shadows are read after highlights: they decide the version when both are there.
        const int version = s1 || s2 ? versionOf(s1, s2, "EditUseV1HighlightShadowsPref")
                                     : versionOf(h1, h2, "EditUseV1HighlightShadowsPref");
        auto *f = made(mHighlightsShadowsFilter,
                       version == 1 ? &HighlightShadow::highlightShadowFilter : &HighlightShadow::highlightShadowFilterV2);
        f->setHighlightValue(highlights());
        f->setShadowValue(shadows());
        f->setScaledSize(size, full);
        f->smallBookVersion(s);
        chain(f);
    }
    const bool sat1 = hasStoredAdjustment("Saturation"), sat2 = hasStoredAdjustment("Saturation2");
    if (sat1 || sat2) {
        const int version = versionOf(sat1, sat2, "EditUseV1SaturationPref");
        auto *f = made(mSaturationFilter,
                       version == 1 ? &SaturationFilter::saturationFilter : &SaturationFilter::saturationFilterV2);
        f->setSaturation(saturation());
        chain(f);
    } else if (hasStoredAdjustment("Vibrancy")) {
        auto *f = made(mVibrancyFilter, &VibrancyFilter::vibrancyFilter);
        f->setVibrancy(vibrancy());
        chain(f);
    }
    if (hasStoredAdjustment("Temperature")) {
        auto *f = made(mTemperatureFilter, &ColorCorrectionFilter::colorCorrectionFilter);
        f->setCorrection(temperature());  // the filter takes 1.5 times the value
        chain(f);
    }
    if (hasStoredAdjustment("Tint")) {
        auto *f = made(mTintFilter, &TintFilter::tintFilter);
        f->setTint(tint());  // 1.5 times the value, as above
        chain(f);
    }
    if (hasStoredAdjustment("Noise")) {
        auto *f = made(mNoiseFilter, &NoiseFilter::noiseFilter);
        f->smallBookVersion(s);
        f->setNoiseLevel(noise());
        chain(f);
    }
    if (effects && antiqueEnabled()) chain(made(mAntiqueFilter, &AntiqueFilter::antiqueFilter));
    if (effects && boostEnabled()) chain(made(mBoostFilter, &BoostFilter::boostFilter));
    if (effects && fadeEnabled()) chain(made(mFadeFilter, &FadeFilter::fadeFilter));
    if (hasStoredAdjustment("Sharpness")) {
        auto *f = made(mSharpnessFilter, &SharpnessFilter::KestroUnsharpMaskFilter);
        f->setSharpness(sharpenScale());
        f->smallBookVersion(s);
        chain(f);
    }
    if (effects && sepiaEnabled())
        chain(made(mSepiaFilter, &SepiaFilter::sepiaFilter));
    else if (effects && blackAndWhiteEnabled())
        chain(made(mBlackAndWhiteFilter, &BlackAndWhiteFilter::blackAndWhiteFilter));
    return image;
}
