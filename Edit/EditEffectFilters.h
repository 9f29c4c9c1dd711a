// One-click effects: each click raises the effect's level; the level becomes
// the values of the effect's filters.
#pragma once

#include "Edit/EditFilter.h"

class HUDOneClickFilter : public EditFilter {
    KR_DECLARE_CLASS(HUDOneClickFilter, EditFilter)
public:
    HUDOneClickFilter() = default;
    int32_t level() const { return mLevel; }
    virtual void setLevel(int32_t level) { mLevel = level; }
    // Level 1.
    void resetValues() override { setLevel(1); }
    // "inputW" and "inputH" of the filter: the image's size for the effect.
    void setWidth(float width, float height);
    bool canRebuildAfterUsing() const override { return true; }
    bool filterScales() const override { return false; }

protected:
    int32_t mLevel = 1;
};

class BlackAndWhiteFilter : public HUDOneClickFilter {
    KR_DECLARE_CLASS(BlackAndWhiteFilter, HUDOneClickFilter)
public:
    BlackAndWhiteFilter() = default;
    static Ref<BlackAndWhiteFilter> blackAndWhiteFilter();
};

class SepiaFilter : public HUDOneClickFilter {
    KR_DECLARE_CLASS(SepiaFilter, HUDOneClickFilter)
public:
    SepiaFilter() = default;
    static Ref<SepiaFilter> sepiaFilter();
};

// Saturation, then colour temperature, then a third filter.
class ThreeStepEffect : public HUDOneClickFilter {
    KR_DECLARE_CLASS(ThreeStepEffect, HUDOneClickFilter)
public:
    ThreeStepEffect() = default;
    Ref<CIImage> chainWithImage(const Ref<CIImage>& image) override;
    float saturation() const { return mSaturation; }
    float temperature() const { return mTemperature; }

protected:
    // Makes the first two steps and answers the third, named filter.
    Ref<CIFilter> makeSteps(const char* third);
    void setFirstTwo(float saturation, float temperature);
    virtual const Ref<CIFilter>& thirdFilter() const = 0;

    Ref<CIFilter> mSaturationFilter;
    Ref<CIFilter> mTemperatureFilter;
    float mSaturation = 0, mTemperature = 0;
};

class AntiqueFilter : public ThreeStepEffect {
    KR_DECLARE_CLASS(AntiqueFilter, ThreeStepEffect)
public:
    AntiqueFilter() = default;
    static Ref<AntiqueFilter> antiqueFilter();
    void setLevel(int32_t level) override;
    void setSaturation(float saturation, float temperature, float whitePoint);
    float whitePoint() const { return mWhitePoint; }
    const Ref<CIFilter>& blackAndWhitePointFilter() const { return mBlackAndWhitePointFilter; }

private:
    const Ref<CIFilter>& thirdFilter() const override { return mBlackAndWhitePointFilter; }
    Ref<CIFilter> mBlackAndWhitePointFilter;
    float mWhitePoint = 0;
};

class BoostFilter : public ThreeStepEffect {
    KR_DECLARE_CLASS(BoostFilter, ThreeStepEffect)
public:
    BoostFilter() = default;
    static Ref<BoostFilter> boostFilter();
    void setLevel(int32_t level) override;
    void setSaturation(float saturation, float temperature, float blackPoint);
    float blackPoint() const { return mBlackPoint; }
    const Ref<CIFilter>& blackAndWhitePointFilter() const { return mBlackAndWhitePointFilter; }

private:
    const Ref<CIFilter>& thirdFilter() const override { return mBlackAndWhitePointFilter; }
    Ref<CIFilter> mBlackAndWhitePointFilter;
    float mBlackPoint = 0;
};

class FadeFilter : public ThreeStepEffect {
    KR_DECLARE_CLASS(FadeFilter, ThreeStepEffect)
public:
    FadeFilter() = default;
    static Ref<FadeFilter> fadeFilter();
    void setLevel(int32_t level) override;
    void setSaturation(float saturation, float temperature, float exposure);
    float exposure() const { return mExposure; }
    const Ref<CIFilter>& exposureFilter() const { return mExposureFilter; }

private:
    const Ref<CIFilter>& thirdFilter() const override { return mExposureFilter; }
    Ref<CIFilter> mExposureFilter;
    float mExposure = 0;
};

// Matte (white) and vignette (the filter's default colour).
class VignetteFilter : public HUDOneClickFilter {
    KR_DECLARE_CLASS(VignetteFilter, HUDOneClickFilter)
public:
    VignetteFilter() = default;
    Ref<CIFilter> filter() const override { return m1Filter; }
    Ref<CIImage> chainWithImage(const Ref<CIImage>& image) override { return through(m1Filter, image); }
    void setLevel(int32_t level) override;
    void setIntensity(float intensity);
    float intensity() const { return mIntensity; }
    float defaultIntensity() const { return mDefaultIntensity; }

protected:
    void make(const char* name, int32_t order, bool white);

    Ref<CIFilter> m1Filter;
    float mIntensity = 0, mDefaultIntensity = 0;
};

class VignetteWhiteFilter : public VignetteFilter {
    KR_DECLARE_CLASS(VignetteWhiteFilter, VignetteFilter)
public:
    VignetteWhiteFilter() = default;
    static Ref<VignetteWhiteFilter> vignetteWhiteFilter();
};

class VignetteBlackFilter : public VignetteFilter {
    KR_DECLARE_CLASS(VignetteBlackFilter, VignetteFilter)
public:
    VignetteBlackFilter() = default;
    static Ref<VignetteBlackFilter> vignetteBlackFilter();
};

class EdgeBlurFilter : public HUDOneClickFilter {
    KR_DECLARE_CLASS(EdgeBlurFilter, HUDOneClickFilter)
public:
    EdgeBlurFilter() = default;
    static Ref<EdgeBlurFilter> edgeBlurFilter();
    Ref<CIFilter> filter() const override { return m1Filter; }
    Ref<CIImage> chainWithImage(const Ref<CIImage>& image) override { return through(m1Filter, image); }
    // Level 1 gives 0, level 2 gives 1.
    void setLevel(int32_t level) override;
    // The blur's strength as is (the Effects panel's preview).
    void setIntensity(float intensity);
    float intensity() const { return mIntensity; }
    void fullVersion(EditFilterHost* edit) override;
    void smallVersion(EditFilterHost* edit) override;

private:
    Ref<CIFilter> m1Filter;
    float mIntensity = 0;
};
