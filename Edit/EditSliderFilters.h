// The adjust panel's filters: one per slider, made on first use and set from
// the slider and the edit list.
#pragma once

#include "Edit/EditFilter.h"

class HUDSliderFilter : public EditFilter {
    KR_DECLARE_CLASS(HUDSliderFilter, EditFilter)
public:
    HUDSliderFilter() = default;
    bool canRebuildAfterUsing() const override { return true; }

protected:
    float mValue = 0;
};

class HUDDoubleSliderFilter : public EditFilter {
    KR_DECLARE_CLASS(HUDDoubleSliderFilter, EditFilter)
public:
    HUDDoubleSliderFilter() = default;
    bool canRebuildAfterUsing() const override { return true; }

protected:
    float mLeftValue = 0, mRightValue = 0;
};

// The levels an older edit record's enhance data carries: per-channel black
// and white points and two mid-tone points, set by the enhance operation.
class EnhanceFilter : public EditFilter {
    KR_DECLARE_CLASS(EnhanceFilter, EditFilter)
public:
    EnhanceFilter() = default;
    static Ref<EnhanceFilter> enhanceFilter();
    bool canRebuildAfterUsing() const override { return true; }
};

class ContrastFilter : public HUDSliderFilter {
    KR_DECLARE_CLASS(ContrastFilter, HUDSliderFilter)
public:
    ContrastFilter() = default;
    static Ref<ContrastFilter> contrastFilter();
    void setContrast(float value) { setNumber(mFilter, "inputContrast", value); }
};

class BrightnessFilter : public HUDSliderFilter {
    KR_DECLARE_CLASS(BrightnessFilter, HUDSliderFilter)
public:
    BrightnessFilter() = default;
    static Ref<BrightnessFilter> brightnessFilter();
    void setBrightness(float value, float mean);
};

class ColorCorrectionFilter : public HUDSliderFilter {
    KR_DECLARE_CLASS(ColorCorrectionFilter, HUDSliderFilter)
public:
    ColorCorrectionFilter() = default;
    static Ref<ColorCorrectionFilter> colorCorrectionFilter();
    // The temperature slider: "inputPower" = 1.5 v.
    void setCorrection(float value) { setNumber(mFilter, "inputPower", 1.5 * double(value)); }
};

class TintFilter : public HUDSliderFilter {
    KR_DECLARE_CLASS(TintFilter, HUDSliderFilter)
public:
    TintFilter() = default;
    static Ref<TintFilter> tintFilter();
    void setTint(float value) { setNumber(mFilter, "inputPower", 1.5 * double(value)); }
};

class SaturationFilter : public HUDSliderFilter {
    KR_DECLARE_CLASS(SaturationFilter, HUDSliderFilter)
public:
    SaturationFilter() = default;
    // Version 1: the program's saturation filter; version 2: colour controls.
    static Ref<SaturationFilter> saturationFilter();
    static Ref<SaturationFilter> saturationFilterV2();
    // Version 1: "inputSaturation" = v; version 2: v + 1.
    void setSaturation(float value);
};

class VibrancyFilter : public HUDSliderFilter {
    KR_DECLARE_CLASS(VibrancyFilter, HUDSliderFilter)
public:
    VibrancyFilter() = default;
    static Ref<VibrancyFilter> vibrancyFilter();
    void setVibrancy(float value) { setNumber(mFilter, "inputAmount", value); }
};

class ExposureFilter : public HUDSliderFilter {
    KR_DECLARE_CLASS(ExposureFilter, HUDSliderFilter)
public:
    ExposureFilter() = default;
    static Ref<ExposureFilter> exposureFilter();
    void setExposure(float value) { setNumber(mFilter, "inputEV", value); }
};

class LightingFilter : public HUDSliderFilter {
    KR_DECLARE_CLASS(LightingFilter, HUDSliderFilter)
public:
    LightingFilter() = default;
    static Ref<LightingFilter> lightingFilter();
    void setLighting(float value) { setNumber(mFilter, "inputPower", value); }
};

class GammaFilter : public HUDSliderFilter {
    KR_DECLARE_CLASS(GammaFilter, HUDSliderFilter)
public:
    GammaFilter() = default;
    static Ref<GammaFilter> gammaFilter();
    // "inputPower" = 0.5 + v (mid-tone 0.5 gives 1).
    void setGamma(float value) { setNumber(mFilter, "inputPower", 0.5 + double(value)); }
    bool canRebuildAfterUsing() const override { return false; }
};

class BlackAndWhitePointsFilter : public HUDDoubleSliderFilter {
    KR_DECLARE_CLASS(BlackAndWhitePointsFilter, HUDDoubleSliderFilter)
public:
    BlackAndWhitePointsFilter() = default;
    static Ref<BlackAndWhitePointsFilter> blackAndWhitePointsFilter();
    void setBlackPoint(float black, float white, float centre);
    // The gamma filter first, then the black and white points.
    Ref<CIImage> chainWithImage(const Ref<CIImage>& image) override;
    Ref<GammaFilter> gammaFilter() const { return mGammaFilter; }

private:
    Ref<GammaFilter> mGammaFilter;
};

class DefinitionFilter : public HUDSliderFilter {
    KR_DECLARE_CLASS(DefinitionFilter, HUDSliderFilter)
public:
    DefinitionFilter() = default;
    static Ref<DefinitionFilter> definitionFilter();
    void setIntensity(float value) { setNumber(mFilter, "inputIntensity", value); }
    // "inputRadius" = the smaller rendered side / 3000 x 50, limited to 0..50.
    void setScaledSize(NSSize scaledSize, NSSize originalSize);
};

class SharpnessFilter : public HUDSliderFilter {
    KR_DECLARE_CLASS(SharpnessFilter, HUDSliderFilter)
public:
    SharpnessFilter() = default;
    static Ref<SharpnessFilter> KestroUnsharpMaskFilter();
    void setSharpness(float value);
    void fullVersion(EditFilterHost* edit) override;
    void smallVersion(EditFilterHost* edit) override;
    void smallBookVersion(float scale) { setNumber(mFilter, "inputEdgeScale", double(mValue) * scale); }
    // The output cropped to the input's extent.
    Ref<CIImage> chainWithImage(const Ref<CIImage>& image) override;
    bool filterScales() const override { return false; }

private:
    Ref<CIFilter> mCropFilter;
};

class NoiseFilter : public HUDSliderFilter {
    KR_DECLARE_CLASS(NoiseFilter, HUDSliderFilter)
public:
    NoiseFilter() = default;
    static Ref<NoiseFilter> noiseFilter();
    // Levels below 0.1 become 0.1.
    void setNoiseLevel(float value);
    void fullVersion(EditFilterHost* edit) override;
    void smallVersion(EditFilterHost* edit) override;
    void smallBookVersion(float scale) { setNumber(mFilter, "inputRadius", double(mValue) * scale); }
    bool filterScales() const override { return false; }
};

class HighlightShadow : public HUDSliderFilter {
    KR_DECLARE_CLASS(HighlightShadow, HUDSliderFilter)
public:
    HighlightShadow() = default;
    static Ref<HighlightShadow> highlightShadowFilter();
    static Ref<HighlightShadow> highlightShadowFilterV2();
    void setShadowValue(float value) { setNumber(mFilter, "inputShadowAmount", value); }
    void setHighlightValue(float value) { setNumber(mFilter, "inputHighlightAmount", value); }
    // Version 2: "inputRadius" = rendered width / original width x 200.
    void setScaledSize(NSSize scaledSize, NSSize originalSize);
    // Version 1: radius 10 at full size, 10 x the sharpness ratio on screen, 10 x a book scale.
    void fullVersion(EditFilterHost* edit) override;
    void smallVersion(EditFilterHost* edit) override;
    void smallBookVersion(float scale);
    // The output cropped to the input's extent.
    Ref<CIImage> chainWithImage(const Ref<CIImage>& image) override;
    bool filterScales() const override { return false; }

private:
    static Ref<HighlightShadow> make(const char* filterName, float version);
    Ref<CIFilter> mCropFilter;
};
