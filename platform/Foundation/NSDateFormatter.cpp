#include "platform/Foundation/NSDateFormatter.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <memory>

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

struct FormatCloser {
    void operator()(UDateFormat *format) const { udat_close(format); }
};

}  // namespace

Ref<NSString> NSDateFormatter::stringFromDate(const Ref<NSDate> &date) const {
    const bool pattern = mFormat && mFormat->length();
    if (!date || (!pattern && !mDateStyle && !mTimeStyle)) return NSString::string();
    const std::u16string zone = timeZone()->name()->utf16();
    const std::u16string patternText = pattern ? mFormat->utf16() : std::u16string();
    const std::string locale = mLocale ? mLocale->UTF8String() : uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateFormat, FormatCloser> format(
        udat_open(pattern ? UDAT_PATTERN : IcuStyle(mTimeStyle), pattern ? UDAT_PATTERN : IcuStyle(mDateStyle),
                  locale.c_str(), zone.data(), int32_t(zone.size()), pattern ? patternText.data() : nullptr,
                  pattern ? int32_t(patternText.size()) : 0, &status));
    if (U_FAILURE(status)) return NSString::string();
    const UDate when = (date->timeIntervalSinceReferenceDate() + NSTimeIntervalSince1970) * 1000.0;
    UChar buffer[256];
    int32_t length = udat_format(format.get(), when, buffer, 256, nullptr, &status);
    if (U_FAILURE(status) || length > 256) return NSString::string();
    return NSString::stringWithCharacters(buffer, NSUInteger(length));
}
