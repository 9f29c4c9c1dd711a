#include "Edit/RAWAdjustFilters.h"

#include "Edit/EditList/EditList.h"
#include "images/KRRawFilters.h"
#include "platform/CoreImage/CIVector.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/CGImageProperties.h"

KR_DEFINE_CLASS(RAWTemperatureTintExposureFilter, EditFilter)
KR_DEFINE_CLASS(RAWTemperatureTintExposureFilterV1, RAWTemperatureTintExposureFilter)
KR_DEFINE_CLASS(RAWTemperatureTintExposureFilterV2, RAWTemperatureTintExposureFilter)

namespace {
bool isNamed(const Ref<CIFilter> &f, const char *name) {
    return f && f->name() && f->name()->isEqualToString(NSString::stringWithUTF8String(name));
}

Ref<NSDictionary> rawDictionaryOf(const Ref<NSDictionary> &options) {
    return options ? kr_cast<NSDictionary>(options->objectForKey(kCGImagePropertyRawDictionary)) : nullptr;
}
}  // namespace

Ref<RAWTemperatureTintExposureFilterV1> RAWTemperatureTintExposureFilterV1::RAWTemperatureTintExposureFilter(
    const Ref<NSDictionary> &rawOptions) {
    KRRegisterRawFilters();
    auto made = makeRef<RAWTemperatureTintExposureFilterV1>();
    made->initWithFilter(nullptr, nullptr, 0);
    made->mAdjustFilter = CIFilter::filterWithName("CIRAWTemperatureAdjust"_ns);
    made->mOtrcFilter = CIFilter::filterWithName("CIRAWGamutMapping"_ns);
    made->mOtrcFilter->setValue(rawDictionaryOf(rawOptions), "inputRAWDictionary"_ns);
    return made;
}

void RAWTemperatureTintExposureFilterV1::setTemperature(float temperature, float tint, float exposure, float) {
    double x = 0, y = 0;
    RAWV1XYFromTemperatureTint(temperature, -double(tint), &x, &y);
    if (mAdjustFilter->inputKeys()->containsObject("inputVersion"_ns)) setNumber(mAdjustFilter, "inputVersion", 1);
    setNumber(mAdjustFilter, "inputEV", exposure);
    mAdjustFilter->setValue(CIVector::vectorWithX(x, y), "inputWhitePoint"_ns);
}

Ref<CIImage> RAWTemperatureTintExposureFilterV1::chainWithImage(const Ref<CIImage> &image) {
    if (!image) return nullptr;
    Ref<CIImage> source = image;
    Ref<NSDictionary> own = image->properties();
    if (!rawDictionaryOf(own))
        if (auto raw = kr_cast<NSDictionary>(mOtrcFilter->valueForKey("inputRAWDictionary"_ns)))
            source = image->imageBySettingProperties(NSDictionary::dictionaryWithObject(raw, kCGImagePropertyRawDictionary));
    return through(mOtrcFilter, through(mAdjustFilter, source));
}

Ref<RAWTemperatureTintExposureFilterV2> RAWTemperatureTintExposureFilterV2::RAWTemperatureTintExposureFilter(
    const Ref<NSDictionary> &rawOptions) {
    KRRegisterRawFilters();
    auto made = makeRef<RAWTemperatureTintExposureFilterV2>();
    made->initWithFilter(nullptr, nullptr, 0);
    auto raw = rawDictionaryOf(rawOptions);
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
