// The RAW white balance, exposure and recovery of a photo edited from its
// RAW file: they set the white point and exposure of the RAW conversion's
// own filters (the "filters" of the image's "{Raw}" options) rather than
// recolour a finished image.
#pragma once

#include "Edit/EditFilter.h"

class RAWTemperatureTintExposureFilter : public EditFilter {
    KR_DECLARE_CLASS(RAWTemperatureTintExposureFilter, EditFilter)
public:
    // Temperature in kelvin, tint, exposure and recovery in EV; the base does nothing.
    virtual void setTemperature(float temperature, float tint, float exposure, float recovery) {}
    bool canRebuildAfterUsing() const override { return true; }
};

class RAWTemperatureTintExposureFilterV1 : public RAWTemperatureTintExposureFilter {
    KR_DECLARE_CLASS(RAWTemperatureTintExposureFilterV1, RAWTemperatureTintExposureFilter)
public:
    // The temperature filter and the gamut filter, which gets the options'
    // "{Raw}" dictionary; no name, order 0.
    static Ref<RAWTemperatureTintExposureFilterV1> RAWTemperatureTintExposureFilter(const Ref<NSDictionary> &rawOptions);
    // The white of the daylight model at (temperature, -tint) and the
    // exposure go to the temperature filter; the recovery is not used.
    void setTemperature(float temperature, float tint, float exposure, float recovery) override;
    Ref<CIFilter> adjustFilter() const { return mAdjustFilter; }
    Ref<CIFilter> otrcFilter() const { return mOtrcFilter; }
    // The image through the temperature filter, then the gamut filter. An
    // image that does not name its camera is labelled with the options'
    // "{Raw}" dictionary first (the temperature filter balances by it).
    Ref<CIImage> chainWithImage(const Ref<CIImage> &image) override;

private:
    Ref<CIFilter> mAdjustFilter;
    Ref<CIFilter> mOtrcFilter;
};

class RAWTemperatureTintExposureFilterV2 : public RAWTemperatureTintExposureFilter {
    KR_DECLARE_CLASS(RAWTemperatureTintExposureFilterV2, RAWTemperatureTintExposureFilter)
public:
    // A copy of each filter of the options' "{Raw}" "filters", a recovery
    // filter with breakpoint 0; no name, order 0.
    static Ref<RAWTemperatureTintExposureFilterV2> RAWTemperatureTintExposureFilter(const Ref<NSDictionary> &rawOptions);
    // The neutral from Robertson's model of (temperature, -tint) goes to
    // "RAWConvert", the exposure to "RAWAdjustExposureAndBias"; a non-zero
    // recovery turns the recovery filter on.
    void setTemperature(float temperature, float tint, float exposure, float recovery) override;
    Ref<NSMutableArray> filterArray() const { return mFilterArray; }
    bool usesRecovery() const { return mUseRecovery; }
    Ref<CIFilter> recoveryFilter() const { return mRecoveryFilter; }
    // The image through the conversion's filters in order, the recovery
    // right after the exposure when on.
    Ref<CIImage> chainWithImage(const Ref<CIImage> &image) override;

private:
    Ref<NSMutableArray> mFilterArray = NSMutableArray::array();
    Ref<CIFilter> mRecoveryFilter;
    bool mUseRecovery = false;
};
