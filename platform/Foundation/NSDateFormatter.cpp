#include "platform/Foundation/NSDateFormatter.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>

KR_DEFINE_CLASS(NSDateFormatter, NSObject)

namespace {

UDateFormatStyle IcuStyle(NSDateFormatterStyle style) {
    switch (style) {
    case NSDateFormatterShortStyle: return UDAT_SHORT;
    case NSDateFormatterMediumStyle: return UDAT_MEDIUM;
    case NSDateFormatterLongStyle: return UDAT_LONG;
    case NSDateFormatterFullStyle: return UDAT_FULL;
    case NSDateFormatterNoStyle: break;
    }
    return UDAT_NONE;
}

}  // namespace

NSDateFormatter::~NSDateFormatter() {
    if (mOpen.format) udat_close(static_cast<UDateFormat *>(mOpen.format));
}

Ref<NSString> NSDateFormatter::stringFromDate(const Ref<NSDate> &date) const {
    const bool pattern = mFormat && mFormat->length();
    if (!date || (!pattern && !mDateStyle && !mTimeStyle)) return NSString::string();
    const std::u16string zone = timeZone()->name()->utf16();
    const std::u16string patternText = pattern ? mFormat->utf16() : std::u16string();
    const std::string locale = mLocale ? mLocale->UTF8String() : uloc_getDefault();
    std::lock_guard<std::mutex> hold(mOpenLock);
    if (!mOpen.format || mOpen.dateStyle != mDateStyle || mOpen.timeStyle != mTimeStyle ||
        mOpen.pattern != patternText || mOpen.zone != zone || mOpen.locale != locale) {
        if (mOpen.format) udat_close(static_cast<UDateFormat *>(mOpen.format));
        mOpen = OpenFormat();
        UErrorCode status = U_ZERO_ERROR;
        UDateFormat *format =
            udat_open(pattern ? UDAT_PATTERN : IcuStyle(mTimeStyle), pattern ? UDAT_PATTERN : IcuStyle(mDateStyle),
                      locale.c_str(), zone.data(), int32_t(zone.size()), pattern ? patternText.data() : nullptr,
                      pattern ? int32_t(patternText.size()) : 0, &status);
        if (U_FAILURE(status)) {
            if (format) udat_close(format);
            return NSString::string();
        }
        mOpen = {format, mDateStyle, mTimeStyle, patternText, zone, locale};
    }
    UErrorCode status = U_ZERO_ERROR;
    const UDate when = (date->timeIntervalSinceReferenceDate() + NSTimeIntervalSince1970) * 1000.0;
    UChar buffer[256];
    int32_t length = udat_format(static_cast<UDateFormat *>(mOpen.format), when, buffer, 256, nullptr, &status);
    if (U_FAILURE(status) || length > 256) return NSString::string();
    return NSString::stringWithCharacters(buffer, NSUInteger(length));
}
