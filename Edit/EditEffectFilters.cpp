#include "Edit/EditEffectFilters.h"

KR_DEFINE_CLASS(HUDOneClickFilter, EditFilter)
KR_DEFINE_CLASS(BlackAndWhiteFilter, HUDOneClickFilter)
KR_DEFINE_CLASS(SepiaFilter, HUDOneClickFilter)
KR_DEFINE_CLASS(ThreeStepEffect, HUDOneClickFilter)
KR_DEFINE_CLASS(AntiqueFilter, ThreeStepEffect)
KR_DEFINE_CLASS(BoostFilter, ThreeStepEffect)
KR_DEFINE_CLASS(FadeFilter, ThreeStepEffect)
KR_DEFINE_CLASS(VignetteFilter, HUDOneClickFilter)
KR_DEFINE_CLASS(VignetteWhiteFilter, VignetteFilter)
KR_DEFINE_CLASS(VignetteBlackFilter, VignetteFilter)
KR_DEFINE_CLASS(EdgeBlurFilter, HUDOneClickFilter)

namespace {

// k = level - 1 in double precision, as the level formulas take it.
double stepsAbove1(int32_t level) { return double(level) - 1.0; }

} // namespace

void HUDOneClickFilter::setWidth(float width, float height) {
    setNumber(filter(), "inputW", width);
    setNumber(filter(), "inputH", height);
}

Ref<BlackAndWhiteFilter> BlackAndWhiteFilter::blackAndWhiteFilter() {
    auto f = makeRef<BlackAndWhiteFilter>();
    f->initWithFilter(named("KestroBlackAndWhite"), undoName("CommandBlackAndWhite"), kEditOrderBlackAndWhite);
    setNumber(f->mFilter, "inputIntensity", 1.0);
    return f;
}

Ref<SepiaFilter> SepiaFilter::sepiaFilter() {
    auto f = makeRef<SepiaFilter>();
    f->initWithFilter(named("KestroSepia"), undoName("CommandSepia"), kEditOrderSepia);
    setNumber(f->mFilter, "inputIntensity", 1.0);
    return f;
}

Ref<CIFilter> ThreeStepEffect::makeSteps(const char* third) {
    mSaturationFilter = named("KestroSaturation");
    mTemperatureFilter = named("KestroColorCorrection");
    Ref<CIFilter> last = named(third);
    for (const Ref<CIFilter>& f : {mSaturationFilter, mTemperatureFilter, last})
        if (f) f->setDefaults();
    setNumber(mSaturationFilter, "inputAlgorithm", 0);
    return last;
}

void ThreeStepEffect::setFirstTwo(float saturation, float temperature) {
    mSaturation = saturation, mTemperature = temperature;
    setNumber(mSaturationFilter, "inputSaturation", saturation);
    setNumber(mTemperatureFilter, "inputPower", temperature);
}

Ref<CIImage> ThreeStepEffect::chainWithImage(const Ref<CIImage>& image) {
    return through(thirdFilter(), through(mTemperatureFilter, through(mSaturationFilter, image)));
}

Ref<AntiqueFilter> AntiqueFilter::antiqueFilter() {
    auto f = makeRef<AntiqueFilter>();
    f->initWithFilter(nullptr, undoName("CommandAntique"), kEditOrderAntique);
    f->mBlackAndWhitePointFilter = f->makeSteps("KestroBlackAndWhitePoints");
    setNumber(f->mBlackAndWhitePointFilter, "inputBlack", 0);
    f->resetValues();
    return f;
}

void AntiqueFilter::setLevel(int32_t level) {
    mLevel = level;
    double k = stepsAbove1(level);
    setSaturation(float(-0.4 - 0.1 * k), float(0.7 + 0.1 * k), float(0.96 - 0.03 * k));
}

void AntiqueFilter::setSaturation(float saturation, float temperature, float whitePoint) {
    setFirstTwo(saturation, temperature);
    mWhitePoint = whitePoint;
    setNumber(mBlackAndWhitePointFilter, "inputWhite", whitePoint);
}

Ref<BoostFilter> BoostFilter::boostFilter() {
    auto f = makeRef<BoostFilter>();
    f->initWithFilter(nullptr, undoName("CommandBoost"), kEditOrderBoost);
    f->mBlackAndWhitePointFilter = f->makeSteps("KestroBlackAndWhitePoints");
    setNumber(f->mBlackAndWhitePointFilter, "inputWhite", 1.0);
    f->resetValues();
    return f;
}

void BoostFilter::setLevel(int32_t level) {
    mLevel = level;
    double k = stepsAbove1(level);
    setSaturation(float(0.1 + 0.1 * k), float(0.15 + 0.1 * k), float(0.03 + 0.03 * k));
}

void BoostFilter::setSaturation(float saturation, float temperature, float blackPoint) {
    setFirstTwo(saturation, temperature);
    mBlackPoint = blackPoint;
    setNumber(mBlackAndWhitePointFilter, "inputBlack", blackPoint);
}

Ref<FadeFilter> FadeFilter::fadeFilter() {
    auto f = makeRef<FadeFilter>();
    f->initWithFilter(nullptr, undoName("CommandFade"), kEditOrderFade);
    f->mExposureFilter = f->makeSteps("KestroLighting");
    setNumber(f->mExposureFilter, "inputAlgorithm", 1);
    f->resetValues();
    return f;
}

void FadeFilter::setLevel(int32_t level) {
    mLevel = level;
    double k = stepsAbove1(level);
    setSaturation(float(-0.1 - 0.1 * k), float(-0.075 - 0.05 * k), float(0.2 + 0.2 * k));
}

void FadeFilter::setSaturation(float saturation, float temperature, float exposure) {
    setFirstTwo(saturation, temperature);
    mExposure = exposure;
    setNumber(mExposureFilter, "inputPower", exposure);
}

void VignetteFilter::make(const char* name, int32_t order, bool white) {
    m1Filter = named("EffectsFilter01");
    initWithFilter(m1Filter, undoName(name), order);
    auto d = m1Filter ? kr_cast<NSNumber>(m1Filter->valueForKey("inputIntensity"_ns)) : nullptr;
    mDefaultIntensity = d ? d->floatValue() : 0.0f;
    if (white && m1Filter) m1Filter->setValue(CIColor::colorWithRed(1, 1, 1, 1), "inputColor"_ns);
    setLevel(1);
}

void VignetteFilter::setLevel(int32_t level) {
    mLevel = level;
    setIntensity(float(mDefaultIntensity + stepsAbove1(level)));
}

void VignetteFilter::setIntensity(float intensity) {
    mIntensity = intensity;
    setNumber(m1Filter, "inputIntensity", intensity);
}

Ref<VignetteWhiteFilter> VignetteWhiteFilter::vignetteWhiteFilter() {
    auto f = makeRef<VignetteWhiteFilter>();
    f->make("CommandMatte", kEditOrderMatte, true);
    return f;
}

Ref<VignetteBlackFilter> VignetteBlackFilter::vignetteBlackFilter() {
    auto f = makeRef<VignetteBlackFilter>();
    f->make("CommandVignette", kEditOrderVignette, false);
    return f;
}

Ref<EdgeBlurFilter> EdgeBlurFilter::edgeBlurFilter() {
    auto f = makeRef<EdgeBlurFilter>();
    f->m1Filter = named("EffectsFilter05");
    f->initWithFilter(f->m1Filter, undoName("CommandEdgeBlur"), kEditOrderEdgeBlur);
    f->mIntensity = 1.0f;
    setNumber(f->m1Filter, "inputIntensity", 1.0);
    f->mLevel = 1;
    return f;
}

void EdgeBlurFilter::setLevel(int32_t level) {
    mLevel = level;
    mIntensity = float(stepsAbove1(level));
    setNumber(m1Filter, "inputIntensity", mIntensity);
}

void EdgeBlurFilter::setIntensity(float intensity) {
    mIntensity = intensity;
    setNumber(m1Filter, "inputIntensity", intensity);
}

void EdgeBlurFilter::fullVersion(EditFilterHost* edit) {
    if (edit) edit->setBlur(true);
}

void EdgeBlurFilter::smallVersion(EditFilterHost* edit) {
    if (edit) edit->setBlur(false);
}
