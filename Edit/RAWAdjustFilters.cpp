#include "Edit/RAWAdjustFilters.h"

#include "Edit/EditList/EditList.h"
#include "images/KRRawFilters.h"
#include "platform/Foundation/NSNumber.h"

KR_DEFINE_CLASS(RAWTemperatureTintExposureFilter, EditFilter)
KR_DEFINE_CLASS(RAWTemperatureTintExposureFilterV2, RAWTemperatureTintExposureFilter)

namespace {
bool isNamed(const Ref<CIFilter> &f, const char *name) {
    return f && f->name() && f->name()->isEqualToString(NSString::stringWithUTF8String(name));
}
}  // namespace

Ref<RAWTemperatureTintExposureFilterV2> RAWTemperatureTintExposureFilterV2::RAWTemperatureTintExposureFilter(
    const Ref<NSDictionary> &rawOptions) {
    KRRegisterRawFilters();
    auto made = makeRef<RAWTemperatureTintExposureFilterV2>();
    made->initWithFilter(nullptr, nullptr, 0);
    auto raw = rawOptions ? kr_cast<NSDictionary>(rawOptions->objectForKey("{Raw}"_ns)) : nullptr;
    if (auto filters = raw ? kr_cast<NSArray>(raw->objectForKey("filters"_ns)) : nullptr)
        for (const id &f : *filters)
            if (auto filter = kr_cast<CIFilter>(f)) made->mFilterArray->addObject(filter->copy());
    made->mRecoveryFilter = CIFilter::filterWithName("LNRecoveryFilter"_ns);
    if (made->mRecoveryFilter) {
        made->mRecoveryFilter->setDefaults();
        setNumber(made->mRecoveryFilter, "inputRecoveryBreakpoint", 0.0);
    }
    return made;
}

void RAWTemperatureTintExposureFilterV2::setTemperature(float temperature, float tint, float exposure,
                                                        float recovery) {
    double x = 0, y = 0;
    RAWV2XYFromTemperatureTint(temperature, -double(tint), &x, &y);
    for (const id &object : *mFilterArray) {
        auto f = kr_cast<CIFilter>(object);
        if (isNamed(f, "RAWConvert"))
            f->setValue(NSArray::arrayWithObjects(NSNumber::numberWithFloat(float(x)), NSNumber::numberWithFloat(float(y))),
                        "inputNeutral"_ns);
        else if (isNamed(f, "RAWAdjustExposureAndBias"))
            setNumber(f, "inputExposure", exposure);
    }
    mUseRecovery = recovery != 0;
    if (mRecoveryFilter) setNumber(mRecoveryFilter, "inputRecoveryEV", recovery);
}

Ref<CIImage> RAWTemperatureTintExposureFilterV2::chainWithImage(const Ref<CIImage> &image) {
    Ref<CIImage> out = image;
    for (const id &object : *mFilterArray) {
        auto f = kr_cast<CIFilter>(object);
        out = through(f, out);
        if (mUseRecovery && mRecoveryFilter && isNamed(f, "RAWAdjustExposureAndBias")) {
            mRecoveryFilter->setValue(f->valueForKey("inputColorSpace"_ns), "inputColorSpace"_ns);
            out = through(mRecoveryFilter, out);
        }
    }
    return out;
}
