// Kernels and samplers. A kernel is a C++ function registered under a name;
// kernelsWithString finds the kernels that a kernel text declares by name.
#pragma once

#include "platform/CoreImage/CIFilter.h"

#include <string>
#include <vector>

// One argument of a kernel call: a sampler (its index among the call's
// samplers) or the numbers of a number, vector or colour.
struct KRKernelArgument {
    int sampler = -1;
    std::vector<double> values;
};

// Fills n premultiplied pixels starting at `at` (y up) from the samplers'
// pixels at the same places and the arguments.
using KRKernelFunction = std::function<void(float* rgba, const float* const* samplers, int n, kr::ci::Span at,
                                            const std::vector<KRKernelArgument>& arguments)>;

// Makes a kernel of this name available to kernelsWithString (first wins).
void KRRegisterKernel(const char* name, KRKernelFunction function);

class CIKernel : public NSObject {
    KR_DECLARE_CLASS(CIKernel, NSObject)
public:
    CIKernel() = default;
    // One kernel per "kernel <type> <name>(" of the text, in order, for every
    // name with a registered function; names without one are left out.
    static Ref<NSArray> kernelsWithString(const Ref<NSString>& text);
    Ref<NSString> name() const { return NSString::stringWithUTF8String(mName); }
    // The method that answers the region of interest of the kernel's samplers.
    void setROISelector(SEL selector) { mROISelector = selector; }
    SEL ROISelector() const { return mROISelector; }

    // The kernel's step over `domain`, read by CIFilter::apply.
    kr::ci::NodeRef step(const kr::ci::Box& domain, const Ref<NSArray>& arguments) const;

private:
    std::string mName;
    KRKernelFunction mFunction;
    SEL mROISelector;
};

class CISampler : public NSObject {
    KR_DECLARE_CLASS(CISampler, NSObject)
public:
    CISampler() = default;
    static Ref<CISampler> samplerWithImage(const Ref<CIImage>& image);
    Ref<CIImage> image() const { return mImage; }
    CGRect extent() const { return mImage ? mImage->extent() : CGRectNull; }
    CGRect definition() const { return extent(); }

private:
    Ref<CIImage> mImage;
};
