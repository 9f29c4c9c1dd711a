#include "Edit/EditSliderFilters.h"

#include "Utils/PreferenceKeys.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(HUDSliderFilter, EditFilter)
KR_DEFINE_CLASS(HUDDoubleSliderFilter, EditFilter)
KR_DEFINE_CLASS(EnhanceFilter, EditFilter)
KR_DEFINE_CLASS(ContrastFilter, HUDSliderFilter)
KR_DEFINE_CLASS(BrightnessFilter, HUDSliderFilter)
KR_DEFINE_CLASS(ColorCorrectionFilter, HUDSliderFilter)
KR_DEFINE_CLASS(TintFilter, HUDSliderFilter)
KR_DEFINE_CLASS(SaturationFilter, HUDSliderFilter)
KR_DEFINE_CLASS(VibrancyFilter, HUDSliderFilter)
KR_DEFINE_CLASS(ExposureFilter, HUDSliderFilter)
KR_DEFINE_CLASS(LightingFilter, HUDSliderFilter)
KR_DEFINE_CLASS(GammaFilter, HUDSliderFilter)
KR_DEFINE_CLASS(BlackAndWhitePointsFilter, HUDDoubleSliderFilter)
KR_DEFINE_CLASS(DefinitionFilter, HUDSliderFilter)
KR_DEFINE_CLASS(SharpnessFilter, HUDSliderFilter)
KR_DEFINE_CLASS(NoiseFilter, HUDSliderFilter)
KR_DEFINE_CLASS(HighlightShadow, HUDSliderFilter)

// A factory that makes the class over one named filter of the filter layer.
#define KR_SLIDER_FACTORY(Class, factory, filterName, undoKey, order)                                     \
    Ref<Class> Class::factory() {                                                                          \
        auto f = makeRef<Class>();                                                                         \
        f->initWithFilter(named(filterName), undoName(undoKey), order);                                    \
        return f;                                                                                          \
    }

KR_SLIDER_FACTORY(ContrastFilter, contrastFilter, "KestroBrightnessContrast", "CommandBrightnessContrast",
                  kEditOrderContrast)
KR_SLIDER_FACTORY(BrightnessFilter, brightnessFilter, "KestroBrightnessContrast", "CommandBrightnessContrast",
                  kEditOrderBrightness)
KR_SLIDER_FACTORY(ColorCorrectionFilter, colorCorrectionFilter, "KestroColorCorrection", "CommandColorAdjust",
                  kEditOrderTemperature)
KR_SLIDER_FACTORY(TintFilter, tintFilter, "KestroTintCorrection", "CommandAdjustTint", kEditOrderTint)
KR_SLIDER_FACTORY(VibrancyFilter, vibrancyFilter, "LNVibranceFilter", "CommandVibrancy", kEditOrderVibrancy)
KR_SLIDER_FACTORY(ExposureFilter, exposureFilter, "CIExposureAdjust", "CommandExposure", kEditOrderExposure)
KR_SLIDER_FACTORY(GammaFilter, gammaFilter, "CIGammaAdjust", "CommandAdjustLighting", kEditOrderGamma)
KR_SLIDER_FACTORY(EnhanceFilter, enhanceFilter, "KestroApplyEnhance2", "CommandEnhance", kEditOrderEnhance)
KR_SLIDER_FACTORY(DefinitionFilter, definitionFilter, "KestroDefinitionFilter", "CommandDefinition",
                  kEditOrderDefinition)

void BrightnessFilter::setBrightness(float value, float mean) {
    setNumber(mFilter, "inputBrightness", value);
    setNumber(mFilter, "inputMean", mean);
}

Ref<SaturationFilter> SaturationFilter::saturationFilter() {
    auto f = makeRef<SaturationFilter>();
    f->initWithFilter(named("KestroSaturation"), undoName("CommandSaturation"), kEditOrderSaturation);
    setNumber(f->mFilter, "inputAlgorithm", 0);
    return f;
}

Ref<SaturationFilter> SaturationFilter::saturationFilterV2() {
    auto f = makeRef<SaturationFilter>();
    f->initWithFilter(named("CIColorControls"), undoName("CommandSaturation"), kEditOrderSaturation);
    f->mVersion = 2.0f;
    return f;
}

void SaturationFilter::setSaturation(float value) {
    setNumber(mFilter, "inputSaturation", mVersion == 2.0f ? double(value) + 1.0 : double(value));
}

Ref<LightingFilter> LightingFilter::lightingFilter() {
    auto f = makeRef<LightingFilter>();
    f->initWithFilter(named("KestroLighting"), undoName("CommandExposure"), kEditOrderExposure);
    setNumber(f->mFilter, "inputAlgorithm", 1);
    return f;
}

Ref<BlackAndWhitePointsFilter> BlackAndWhitePointsFilter::blackAndWhitePointsFilter() {
    auto f = makeRef<BlackAndWhitePointsFilter>();
    f->initWithFilter(named("KestroBlackAndWhitePoints"), undoName("CommandBlackAndWhitePoint"), kEditOrderLevels);
    f->mGammaFilter = GammaFilter::gammaFilter();
    return f;
}

void BlackAndWhitePointsFilter::setBlackPoint(float black, float white, float centre) {
    setNumber(mFilter, "inputBlack", black);
    setNumber(mFilter, "inputWhite", white);
    mGammaFilter->setGamma(centre);
}

Ref<CIImage> BlackAndWhitePointsFilter::chainWithImage(const Ref<CIImage>& image) {
    return through(mFilter, mGammaFilter->chainWithImage(image));
}

void DefinitionFilter::setScaledSize(NSSize scaledSize, NSSize) {
    double smaller = std::min(double(scaledSize.width), double(scaledSize.height));
    double radius = smaller / 3000.0 * 50.0;
    setNumber(mFilter, "inputRadius", std::isfinite(radius) ? std::clamp(radius, 0.0, 50.0) : 0.0);
}

Ref<SharpnessFilter> SharpnessFilter::KestroUnsharpMaskFilter() {
    auto f = makeRef<SharpnessFilter>();
    f->initWithFilter(named("ProSharpenFilter"), undoName("CommandSharpen"), kEditOrderSharpness);
    setNumber(f->mFilter, "inputFalloff", 0.69);
    setNumber(f->mFilter, "inputSharpness", 1.13);
    f->mCropFilter = named("CICrop");
    return f;
}

void SharpnessFilter::setSharpness(float value) {
    mValue = value;
    setNumber(mFilter, "inputEdgeScale", value);
}

void SharpnessFilter::fullVersion(EditFilterHost*) { setNumber(mFilter, "inputEdgeScale", mValue); }

void SharpnessFilter::smallVersion(EditFilterHost* edit) {
    float ratio = edit ? edit->currentSharpnessRatio() : 1.0f;
    setNumber(mFilter, "inputEdgeScale", double(mValue) * ratio);
}

namespace {

// f's output cropped to the extent of its input.
Ref<CIImage> croppedToInput(const Ref<CIFilter>& crop, const Ref<CIFilter>& f, const Ref<CIImage>& image) {
    if (!image || !crop) return nullptr;
    crop->setValue(CIVector::vectorWithCGRect(image->extent()), "inputRectangle"_ns);
    f->setValue(image, kCIInputImageKey);
    crop->setValue(f->outputImage(), kCIInputImageKey);
    return crop->outputImage();
}

} // namespace

Ref<CIImage> SharpnessFilter::chainWithImage(const Ref<CIImage>& image) {
    return mFilter ? croppedToInput(mCropFilter, mFilter, image) : nullptr;
}

Ref<HighlightShadow> HighlightShadow::make(const char* filterName, float version) {
    auto f = makeRef<HighlightShadow>();
    f->initWithFilter(named(filterName), undoName("CommandHighlightsAndShadows"), kEditOrderHighlightShadow);
    f->mVersion = version;
    const std::pair<const char*, double> fixed[] = {
        {"inputShadowAmount", 0},  {"inputShadowTonalWidth", 40}, {"inputRadius", 10},      {"inputHighlightAmount", 0},
        {"inputColorCorrection", 0}, {"inputMidtoneContrast", 0}, {"inputBlackClip", 0.01}, {"inputWhiteClip", 0.01}};
    for (auto& [key, value] : fixed) setNumber(f->mFilter, key, value);
    f->mCropFilter = named("CICrop");
    return f;
}

Ref<HighlightShadow> HighlightShadow::highlightShadowFilter() {
    auto f = make("ShadowHighlight", 1.0f);
    setNumber(f->mFilter, "inputHighlightTonalWidth", 50);
    return f;
}

Ref<HighlightShadow> HighlightShadow::highlightShadowFilterV2() {
    auto f = make("LNShadowHighlightFilter", 2.0f);
    setNumber(f->mFilter, "inputVersion", PreferenceKeys::haveLowEndGraphicsCard() ? 0 : 1);
    setNumber(f->mFilter, "inputHighlightTonalWidth", 40);
    return f;
}

void HighlightShadow::setScaledSize(NSSize scaledSize, NSSize originalSize) {
    if (mVersion != 2.0f || !(originalSize.width > 0)) return;
    setNumber(mFilter, "inputRadius", double(scaledSize.width) / double(originalSize.width) * 200.0);
}

void HighlightShadow::fullVersion(EditFilterHost*) {
    if (mVersion == 1.0f) setNumber(mFilter, "inputRadius", 10);
}

void HighlightShadow::smallVersion(EditFilterHost* edit) {
    if (mVersion == 1.0f) setNumber(mFilter, "inputRadius", 10.0 * (edit ? edit->currentSharpnessRatio() : 1.0f));
}

void HighlightShadow::smallBookVersion(float scale) {
    if (mVersion == 1.0f) setNumber(mFilter, "inputRadius", 10.0 * scale);
}

Ref<CIImage> HighlightShadow::chainWithImage(const Ref<CIImage>& image) {
    return mFilter ? croppedToInput(mCropFilter, mFilter, image) : nullptr;
}

Ref<NoiseFilter> NoiseFilter::noiseFilter() {
    auto f = makeRef<NoiseFilter>();
    f->initWithFilter(named("BilateralFilter"), undoName("CommandNoise"), kEditOrderNoise);
    setNumber(f->mFilter, "inputEdgeDetail", 2.0);
    return f;
}

void NoiseFilter::setNoiseLevel(float value) {
    mValue = value < 0.1f ? 0.1f : value;
    setNumber(mFilter, "inputRadius", mValue);
}

void NoiseFilter::fullVersion(EditFilterHost*) { setNumber(mFilter, "inputRadius", mValue); }

void NoiseFilter::smallVersion(EditFilterHost* edit) {
    float ratio = edit ? edit->currentSharpnessRatio() : 1.0f;
    setNumber(mFilter, "inputRadius", double(mValue) * ratio);
}
