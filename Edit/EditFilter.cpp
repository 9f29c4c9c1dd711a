#include "Edit/EditFilter.h"

#include "Utils/StringUtil.h"

#include <mutex>

KR_DEFINE_CLASS(EditFilter, NSObject)

void registerKestroFilters();  // KestroFilters.cpp

void EditFilter::loadQuartzAndCustomFilters() {
    static std::once_flag once;
    std::call_once(once, registerKestroFilters);
}

void EditFilter::initWithFilter(const Ref<CIFilter>& filter, const Ref<NSString>& name, int32_t filterOrder) {
    mFilter = filter;
    if (mFilter) mFilter->setDefaults();
    mName = name;
    mFilterOrder = filterOrder;
    mVersion = 1.0f;
}

Ref<CIImage> EditFilter::chainWithImage(const Ref<CIImage>& image) { return through(mFilter, image); }

void EditFilter::fullVersion(EditFilterHost*) {}

void EditFilter::smallVersion(EditFilterHost*) {}

void EditFilter::resetValues() {}

Ref<CIFilter> EditFilter::named(const char* filterName) {
    loadQuartzAndCustomFilters();
    return CIFilter::filterWithName(NSString::stringWithUTF8String(filterName));
}

Ref<NSString> EditFilter::undoName(const char* key) {
    return StringUtil::localizedString(NSString::stringWithUTF8String(key));
}

void EditFilter::setNumber(const Ref<CIFilter>& f, const char* key, double value) {
    if (f) f->setValue(NSNumber::numberWithDouble(value), NSString::stringWithUTF8String(key));
}

Ref<CIImage> EditFilter::through(const Ref<CIFilter>& f, const Ref<CIImage>& image) {
    if (!f) return nullptr;
    f->setValue(image, kCIInputImageKey);
    return f->outputImage();
}
