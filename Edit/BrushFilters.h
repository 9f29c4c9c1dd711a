// The brush tools' filters: a soft round pen dab, a dab that follows the
// colours of an image, the erase blend of an image over a background and
// the brush stroke's levels. Each registers itself under its class name on
// first use and compiles its kernels once, shared by every instance.
#pragma once

#include "platform/CoreImage/CIKernel.h"

class LNGaussianPenFilter : public CIFilter {
    KR_DECLARE_CLASS(LNGaussianPenFilter, CIFilter)
public:
    static void initialize();
    // A new pen whatever the name.
    static Ref<CIFilter> filterWithName(const Ref<NSString> &name);
    // Compiles the kernel on the class's first instance.
    void init();
    Ref<CIImage> outputImage() const override;
};

class LNGaussianMagicPenFilter : public CIFilter {
    KR_DECLARE_CLASS(LNGaussianMagicPenFilter, CIFilter)
public:
    static void initialize();
    static Ref<CIFilter> filterWithName(const Ref<NSString> &name);
    void init();
    Ref<CIImage> outputImage() const override;
    // What the sampled kernel reads of its image for destRect: destRect and
    // the 2 x 2 pixels around the sample point when one is set.
    CGRect regionOf(int32_t sampler, CGRect destRect) const;
    // A coordinate of -1 means no sample point.
    bool hasSamplePoint() const;
};

class EraseBlendFilter : public CIFilter {
    KR_DECLARE_CLASS(EraseBlendFilter, CIFilter)
public:
    static void initialize();
    static Ref<CIFilter> filterWithName(const Ref<NSString> &name);
    void init();
    Ref<CIImage> outputImage() const override;
};

class BrushStrokeFilter : public CIFilter {
    KR_DECLARE_CLASS(BrushStrokeFilter, CIFilter)
public:
    static void initialize();
    static Ref<CIFilter> filterWithName(const Ref<NSString> &name);
    void init();
    Ref<CIImage> outputImage() const override;
};

// How many times the brush kernels' source text has been built and
// compiled (once per class).
int32_t BrushFilterKernelBuilds();
