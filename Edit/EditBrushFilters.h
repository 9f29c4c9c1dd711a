// The brush filters: an adjustment applied through a painted mask (the mask
// image's luma, 1 where painted). None has a name; all come last in the
// chain (filter order 24).
#pragma once

#include "Edit/EditFilter.h"
#include "Edit/RAWAdjustFilters.h"

// Two edit filters of the user's, the high one where the mask is painted
// and the low one elsewhere.
class BrushFilter : public EditFilter {
    KR_DECLARE_CLASS(BrushFilter, EditFilter)
public:
    BrushFilter();
    void setHiFilter(const Ref<EditFilter> &filter) { mHiFilter = filter; }
    void setLowFilter(const Ref<EditFilter> &filter) { mLowFilter = filter; }
    // Replaces the mask.
    virtual void setBrushImage(const Ref<CIImage> &mask) { mMaskImage = mask; }
    Ref<CIImage> maskImage() const { return mMaskImage; }
    // Both filters on the input (a missing one passes it on), blended through the mask.
    Ref<CIImage> chainWithImage(const Ref<CIImage> &image) override;

protected:
    Ref<CIFilter> mMaskFilter;
    Ref<CIImage> mMaskImage;
    Ref<EditFilter> mHiFilter, mLowFilter;
};

// One of the program's brush adjustments: the input as "inputImage", the
// mask as "inputBrushMask".
class AdjustmentBrushFilter : public EditFilter {
    KR_DECLARE_CLASS(AdjustmentBrushFilter, EditFilter)
public:
    AdjustmentBrushFilter() = default;
    void setBrushImage(const Ref<CIImage> &mask) { mMaskImage = mask; }
    Ref<CIImage> maskImage() const { return mMaskImage; }
    Ref<CIImage> chainWithImage(const Ref<CIImage> &image) override;

protected:
    explicit AdjustmentBrushFilter(const char *filterName);
    Ref<CIImage> brushed(const Ref<CIImage> &image);
    Ref<CIImage> mMaskImage;
};

class ExposureBrushFilter : public AdjustmentBrushFilter {
    KR_DECLARE_CLASS(ExposureBrushFilter, AdjustmentBrushFilter)
public:
    ExposureBrushFilter() : AdjustmentBrushFilter("KestroExposureBrush") {}
};

class ContrastBrushFilter : public AdjustmentBrushFilter {
    KR_DECLARE_CLASS(ContrastBrushFilter, AdjustmentBrushFilter)
public:
    ContrastBrushFilter() : AdjustmentBrushFilter("KestroContrastBrush") {}
};

class SaturationBrushFilter : public AdjustmentBrushFilter {
    KR_DECLARE_CLASS(SaturationBrushFilter, AdjustmentBrushFilter)
public:
    SaturationBrushFilter() : AdjustmentBrushFilter("KestroSaturationBrush") {}
};

// The exposure brush inside the RAW conversion: the RAW filter of its
// version set to the temperature, tint and exposure (recovery 0).
class RAWV1ExposureBrushFilter : public AdjustmentBrushFilter {
    KR_DECLARE_CLASS(RAWV1ExposureBrushFilter, AdjustmentBrushFilter)
public:
    RAWV1ExposureBrushFilter() : AdjustmentBrushFilter("KestroExposureBrush") {}
    void initWithDict(const Ref<NSDictionary> &rawOptions, float temperature, float tint, float exposure);
    Ref<RAWTemperatureTintExposureFilterV1> exposureFilter() const { return mExposureFilter; }
    // The RAW filter, then the brush.
    Ref<CIImage> chainWithImage(const Ref<CIImage> &image) override;

private:
    Ref<RAWTemperatureTintExposureFilterV1> mExposureFilter;
};

class RAWV2ExposureBrushFilter : public AdjustmentBrushFilter {
    KR_DECLARE_CLASS(RAWV2ExposureBrushFilter, AdjustmentBrushFilter)
public:
    RAWV2ExposureBrushFilter() : AdjustmentBrushFilter("KestroExposureBrush") {}
    void initWithDict(const Ref<NSDictionary> &rawOptions, float temperature, float tint, float exposure);
    Ref<RAWTemperatureTintExposureFilterV2> exposureFilter() const { return mExposureFilter; }
    // The conversion's filters in order, the brush just before the gamut
    // map ("RAWPreserveHueGamutMap"); the recovery is left out.
    Ref<CIImage> chainWithImage(const Ref<CIImage> &image) override;

private:
    Ref<RAWTemperatureTintExposureFilterV2> mExposureFilter;
};

// A disc blur (radius 8) where the mask is painted; the result is opaque.
class BlurBrushFilter : public EditFilter {
    KR_DECLARE_CLASS(BlurBrushFilter, EditFilter)
public:
    BlurBrushFilter();
    // Keeps the mask inverted ("CIColorInvert"): 0 where painted.
    void setBrushImage(const Ref<CIImage> &mask);
    Ref<CIImage> maskImage() const { return mMaskImage; }
    Ref<CIImage> chainWithImage(const Ref<CIImage> &image) override;

private:
    Ref<CIImage> matrix(const Ref<CIImage> &image, Ref<CIVector> alpha, Ref<CIVector> bias);

    Ref<CIImage> mMaskImage;
    Ref<CIFilter> mSourceOutFilter, mMaskFilter, mMatrixFilter;
};
