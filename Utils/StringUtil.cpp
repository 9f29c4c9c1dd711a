#include "Utils/StringUtil.h"

#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSTimeZone.h"

#include <unicode/datefmt.h>
#include <unicode/numfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

Ref<NSString> blankIfMissing(const Ref<NSString> &text) { return text ? text : " "_ns; }

Ref<NSBundle> bundleOf(const NSObject *object) {
    return object ? NSBundle::bundleForClass(object->getClass()) : NSBundle::mainBundle();
}

Ref<NSString> fromUnicodeString(const icu::UnicodeString &s) {
    return NSString::stringWithUTF16(std::u16string(s.getBuffer(), s.getBuffer() + s.length()));
}

// Short-style date or time of a moment in the default zone and locale.
Ref<NSString> shortStyleText(NSTimeInterval sinceReferenceDate, bool time) {
    std::unique_ptr<icu::DateFormat> formatter(
        time ? icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale::getDefault())
             : icu::DateFormat::createDateInstance(icu::DateFormat::kShort, icu::Locale::getDefault()));
    if (!formatter) return ""_ns;
    auto zone = NSTimeZone::defaultTimeZone();
    if (zone && zone->icuTimeZone())
        formatter->setTimeZone(*static_cast<const icu::TimeZone *>(zone->icuTimeZone()));
    icu::UnicodeString out;
    formatter->format((sinceReferenceDate + NSTimeIntervalSince1970) * 1000.0, out);
    return fromUnicodeString(out);
}

}  // namespace

// ---- Lookups ----------------------------------------------------------------

Ref<NSString> StringUtil::localizedStringFromBundle(const Ref<NSBundle> &bundle, const Ref<NSString> &key) {
    return stringFromBundle(bundle, nullptr, key);
}

Ref<NSString> StringUtil::localizedString(const Ref<NSString> &key) { return stringFromBundle(nullptr, nullptr, key); }

Ref<NSString> StringUtil::stringFromClass(const NSObject *object, const Ref<NSString> &key) {
    return stringFromBundle(bundleOf(object), nullptr, key);
}

Ref<NSString> StringUtil::stringFromBundle(const Ref<NSBundle> &bundle, const Ref<NSString> &table,
                                           const Ref<NSString> &key) {
    Ref<NSBundle> b = bundle ? bundle : NSBundle::mainBundle();
    if (!b || !key) return " "_ns;
    return blankIfMissing(b->lookUpLocalizedString(key, table));
}

Ref<NSString> StringUtil::stringFromTable(const Ref<NSString> &table, const Ref<NSString> &key) {
    return stringFromBundle(nullptr, table, key);
}

Ref<NSString> StringUtil::stringFromTable(const Ref<NSString> &table, const Ref<NSString> &key,
                                          const Ref<NSString> &withDefaultValue) {
    auto bundle = NSBundle::mainBundle();
    Ref<NSString> text = (bundle && key) ? bundle->lookUpLocalizedString(key, table) : nullptr;
    return text ? text : withDefaultValue;
}

Ref<NSString> StringUtil::stringWithKey(const Ref<NSString> &key) {
    auto bundle = NSBundle::mainBundle();
    return bundle ? kr_cast<NSString>(bundle->objectForInfoDictionaryKey(key)) : nullptr;
}

// ---- Counted and signed texts -----------------------------------------------

const char *StringUtil::countSuffix(uint64_t count) {
    if (count == 0) return "-None";
    if (count == 1) return "-One";
    if (count <= 4) return "-Some";
    return "-Many";
}

const char *StringUtil::valueSuffix(float value) {
    if (std::fabs(value) < 1.1920929e-07f) return "-Zero";
    if (value > 0) return "-Positive";
    return "-Negative";  // not-a-number too
}

Ref<NSString> StringUtil::localizedFormatString(const NSObject *object, const Ref<NSString> &keyBase,
                                                uint64_t count) {
    return stringFromBundle(bundleOf(object), nullptr, keyBase->stringByAppendingString(NSSTR(countSuffix(count))));
}

Ref<NSString> StringUtil::localizedFormatString(const Ref<NSString> &keyBase, uint64_t count) {
    return localizedFormatString(nullptr, keyBase, count);
}

Ref<NSString> StringUtil::localizedCountString(const NSObject *object, const Ref<NSString> &keyBase,
                                               uint64_t count) {
    return NSString::localizedStringWithFormat(localizedFormatString(object, keyBase, count),
                                               thousandSeparatorFormattedNumber(count));
}

Ref<NSString> StringUtil::localizedCountString(const Ref<NSString> &keyBase, uint64_t count) {
    return localizedCountString(nullptr, keyBase, count);
}

Ref<NSString> StringUtil::localizedValueString(const NSObject *object, const Ref<NSString> &keyBase, float value) {
    auto format =
        stringFromBundle(bundleOf(object), nullptr, keyBase->stringByAppendingString(NSSTR(valueSuffix(value))));
    return NSString::localizedStringWithFormat(format, static_cast<double>(value));
}

Ref<NSString> StringUtil::localizedValueString(const Ref<NSString> &keyBase, float value) {
    return localizedValueString(nullptr, keyBase, value);
}

// ---- Durations ----------------------------------------------------------------

namespace {
struct DurationUnits {
    uint32_t count[4];  // days, hours, minutes, seconds
};

DurationUnits splitDuration(uint32_t seconds) {
    return {{seconds / 86400, (seconds / 3600) % 24, (seconds / 60) % 60, seconds % 60}};
}

struct UnitNames {
    const char *letter, *shortMarker, *longMarker, *countMarker, *name;
};
constexpr UnitNames kUnits[4] = {
    {"D", "[DS]", "[DL]", "[D]", "Days"},
    {"H", "[HS]", "[HL]", "[H]", "Hours"},
    {"M", "[MS]", "[ML]", "[M]", "Minutes"},
    {"S", "[SS]", "[SL]", "[S]", "Seconds"},
};

void replaceAll(const Ref<NSMutableString> &text, const char *marker, const Ref<NSString> &replacement) {
    text->replaceOccurrencesOfString(NSSTR(marker), replacement, NSLiteralSearch, NSMakeRange(0, text->length()));
}
}  // namespace

Ref<NSString> StringUtil::durationKey(const Ref<NSString> &keyBase, uint32_t seconds) {
    auto units = splitDuration(seconds);
    std::string suffix = "-";
    for (int i = 0; i < 4; ++i) suffix += units.count[i] ? kUnits[i].letter : "x";
    return keyBase->stringByAppendingString(NSSTR(suffix));
}

Ref<NSString> StringUtil::localizedDurationString(const NSObject *object, const Ref<NSString> &keyBase,
                                                  uint32_t seconds) {
    auto bundle = bundleOf(object);
    auto units = splitDuration(seconds);
    auto text = NSMutableString::stringWithString(stringFromBundle(bundle, nullptr, durationKey(keyBase, seconds)));
    for (int i = 0; i < 4; ++i) {
        const char *number = units.count[i] == 1 ? "Singular" : "Plural";
        auto shortName = stringFromBundle(
            bundle, nullptr, NSString::stringWithFormat("%@-%sShort%s", keyBase, kUnits[i].name, number));
        auto longName = stringFromBundle(
            bundle, nullptr, NSString::stringWithFormat("%@-%sLong%s", keyBase, kUnits[i].name, number));
        replaceAll(text, kUnits[i].shortMarker, shortName);
        replaceAll(text, kUnits[i].longMarker, longName);
    }
    for (int i = 0; i < 4; ++i)
        replaceAll(text, kUnits[i].countMarker, thousandSeparatorFormattedNumber(units.count[i]));
    return text->copy();
}

Ref<NSString> StringUtil::localizedDurationString(const Ref<NSString> &keyBase, uint32_t seconds) {
    return localizedDurationString(nullptr, keyBase, seconds);
}

Ref<NSString> StringUtil::durationString(double s) {
    if (s <= 6) return localizedString("U20"_ns);
    if (s <= 12) return localizedString("U21"_ns);
    if (s <= 50) return localizedString("U22"_ns);
    if (s <= 3300) {
        int m = static_cast<int>(s / 60 + 0.5);
        if (m <= 1) return localizedString("U23"_ns);
        return NSString::localizedStringWithFormat(localizedString("U24"_ns), m);
    }
    int h = static_cast<int>(s / 3600 + 0.5);
    if (h <= 1) return localizedString("U25"_ns);
    return NSString::localizedStringWithFormat(localizedString("U26"_ns), h);
}

Ref<NSString> StringUtil::timeRemainingString(double seconds) {
    return NSString::localizedStringWithFormat(localizedString("PW3"_ns), durationString(seconds));
}

// ---- Sizes and dates -------------------------------------------------------------

Ref<NSString> StringUtil::fileSizeStringFromBytes(uint64_t b) {
    if (b < 1024) return localizedCountString("ByteSize"_ns, b);
    if (b < 1048576)
        return NSString::localizedStringWithFormat("%d %@"_ns, static_cast<int>(b / 1024),
                                                   localizedString("KilobyteAbbreviation"_ns));
    if (b < 1073741824) {
        float m = static_cast<float>(b) / 1048576.0f;
        return NSString::localizedStringWithFormat(m > 50 ? "%2.0f %@"_ns : "%2.1f %@"_ns, m,
                                                   localizedString("MegabyteAbbreviation"_ns));
    }
    double g = static_cast<double>(b) / 1073741824.0;
    return NSString::localizedStringWithFormat(g > 50 ? "%2.0lf %@"_ns : "%2.1lf %@"_ns, g,
                                               localizedString("GigabyteAbbreviation"_ns));
}

Ref<NSString> StringUtil::stringForDate(const Ref<NSDate> &date, unsigned options) {
    if (!date) return nullptr;
    const NSTimeInterval when = date->timeIntervalSinceReferenceDate();
    const auto zone = NSTimeZone::defaultTimeZone();
    const int weekday = kr::calendarFields(when, zone).dayOfWeek;
    Ref<NSString> dayPart;
    if (options & (kDateWordsForNearDays | kDateWeekdayNamesForComingWeek)) {
        const NSTimeInterval now = NSDate::currentTime();
        const int today = kr::calendarFields(now, zone).dayOfWeek;
        const double s = std::floor(std::fabs(when - now));
        if ((options & kDateWordsForNearDays) && s < 176400) {
            if (weekday == today) dayPart = localizedString("CalInfoToday"_ns);
            else if (weekday == (today + 6) % 7) dayPart = localizedString("CalInfoYesterday"_ns);
            else if (weekday == (today + 1) % 7) dayPart = localizedString("CalInfoTomorrow"_ns);
        }
        if (!dayPart && (options & kDateWeekdayNamesForComingWeek) && when > now && s <= 604799 &&
            !(s > 176400 && weekday == (today + 1) % 7)) {
            static const char *const kDays[7] = {"CalInfoSunday",   "CalInfoMonday", "CalInfoTuesday",
                                                 "CalInfoWednesday", "CalInfoThursday", "CalInfoFriday",
                                                 "CalInfoSaturday"};
            dayPart = localizedString(NSSTR(kDays[weekday]));
        }
    }
    if (!dayPart) dayPart = shortStyleText(when, false);
    return NSString::localizedStringWithFormat(localizedString("SubCheckStringFormat"_ns), dayPart,
                                               shortStyleText(when, true));
}

// ---- Numbered names and codes -------------------------------------------------------

uint32_t StringUtil::getTrailingCount(const Ref<NSString> &string, const Ref<NSString> &delim, NSRange *range) {
    if (range) *range = NSMakeRange(NSNotFound, 0);
    if (!string || !delim || delim->length() == 0) return 0;
    NSRange found = string->rangeOfString(delim, NSBackwardsSearch | NSLiteralSearch);
    if (found.location == NSNotFound) return 0;
    NSUInteger start = found.location + 1;
    NSUInteger length = string->length() - start;
    if (length > 9) {
        start += length - 9;
        length = 9;
    }
    const std::string digits = string->substringWithRange(NSMakeRange(start, length))->UTF8String();
    uint32_t count = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        count = count * 10 + static_cast<uint32_t>(c - '0');
    }
    if (count != 0 && range) *range = NSMakeRange(start - 1, string->length() - (start - 1));
    return count;
}

Ref<NSString> StringUtil::incrementTrailingCount(const Ref<NSString> &string, const Ref<NSString> &delim,
                                                 bool first) {
    if (!string) return nullptr;
    uint32_t n = 0;
    Ref<NSString> base = string;
    if (!first) {
        NSRange range;
        n = getTrailingCount(string, delim, &range);
        if (n != 0) base = string->substringToIndex(range.location);
    }
    uint32_t next = n + 1;
    if (next == 1) next = 2;
    return base->stringByAppendingString(NSString::localizedStringWithFormat(
        "%s%d"_ns, delim ? delim->UTF8String().c_str() : "", static_cast<long long>(next)));
}

Ref<NSString> StringUtil::stringFromFourCharCode(uint32_t code) {
    const char bytes[4] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                           static_cast<char>(code)};
    auto text = NSString::stringWithBytes(bytes, 4, NSMacOSRomanStringEncoding);
    return text ? text : NSString::stringWithBytes(bytes, 4, NSISOLatin1StringEncoding);
}

uint32_t StringUtil::fourCharCodeFromString(const Ref<NSString> &string) {
    const std::string utf8 = string ? string->UTF8String() : std::string();
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i) code = (code << 8) | (i < utf8.size() ? static_cast<uint8_t>(utf8[i]) : 0u);
    return code;
}

Ref<NSString> FourCharCodeString(uint32_t code) {
    return NSString::stringWithFormat("%c%c%c%c", static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                                      static_cast<char>(code >> 8), static_cast<char>(code));
}

namespace {
// The grouping number format of the default locale, made once a thread and
// again when the default locale changes (making one is most of a count's
// formatting); null when the locale has none.
icu::NumberFormat *groupingNumberFormat() {
    thread_local std::unique_ptr<icu::NumberFormat> format;
    thread_local std::string madeFor;
    const icu::Locale &locale = icu::Locale::getDefault();
    if (format && madeFor == locale.getName()) return format.get();
    UErrorCode status = U_ZERO_ERROR;
    format.reset(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status)) format.reset();
    if (format) format->setGroupingUsed(true);
    madeFor = locale.getName();
    return format.get();
}
}  // namespace

Ref<NSString> thousandSeparatorFormattedNumber(uint64_t number) {
    icu::NumberFormat *format = groupingNumberFormat();
    if (!format) return NSString::stringWithFormat("%llu", static_cast<unsigned long long>(number));
    icu::UnicodeString out;
    format->format(static_cast<int64_t>(number), out);
    return fromUnicodeString(out);
}

// ---- XLStringUtils ---------------------------------------------------------------------

Ref<NSString> XLStringUtils::localizedString(const Ref<NSString> &key) {
    auto bundle = NSBundle::mainBundle();
    Ref<NSString> text = bundle ? bundle->localizedStringForKey(key, nullptr, nullptr) : nullptr;
    if (text && text->length()) return text;
    return "???"_ns;
}

// ---- Truncation to a width ---------------------------------------------------------------

namespace {
std::atomic<KRTextSizeFunction> gTextSize{nullptr};

float widthOf(const Ref<NSString> &text, const id &attributes) {
    KRTextSizeFunction measure = gTextSize.load();
    return measure ? measure(text, attributes).width : 0.0f;
}

// The width of "..." with the default attributes, measured once there is
// something to measure it with.
float defaultEllipsisWidth() {
    static std::atomic<float> cached{-1.0f};
    float width = cached.load();
    if (width < 0) {
        width = widthOf("..."_ns, nullptr);
        if (gTextSize.load()) cached.store(width);
    }
    return width;
}
}  // namespace

void KRSetTextSizeFunction(KRTextSizeFunction function) { gTextSize.store(function); }
KRTextSizeFunction KRInstalledTextSizeFunction() { return gTextSize.load(); }

Ref<NSString> XLStringUtils::truncateString(const Ref<NSString> &string, float toWidth, bool fromCenter,
                                            const id &withAttributes, const Ref<NSString> &ellipsisString) {
    if (!string || !gTextSize.load()) return string;
    const Ref<NSString> ellipsis = ellipsisString ? ellipsisString : "..."_ns;
    const float ellipsisWidth =
        (!withAttributes && !ellipsisString) ? defaultEllipsisWidth() : widthOf(ellipsis, withAttributes);
    if (widthOf(string, withAttributes) <= toWidth) return string;
    if (toWidth <= ellipsisWidth) return string->copy();
    auto working = NSMutableString::stringWithString(string);
    for (;;) {
        if (working->length() == 0) return ellipsis;
        const NSUInteger index = fromCenter ? working->length() / 2 : working->length() - 1;
        const NSRange sequence = working->rangeOfComposedCharacterSequenceAtIndex(index);
        working->deleteCharactersInRange(sequence);
        auto result = NSMutableString::stringWithString(working);
        result->insertString(ellipsis, sequence.location);
        if (widthOf(result, withAttributes) <= toWidth) return result->copy();
    }
}

Ref<NSString> XLStringUtils::truncateString(const Ref<NSString> &string, float toWidth) {
    return truncateString(string, toWidth, false, nullptr, nullptr);
}

Ref<NSString> XLStringUtils::centerTruncateString(const Ref<NSString> &string, float toWidth) {
    return truncateString(string, toWidth, true, nullptr, nullptr);
}

Ref<NSString> XLStringUtils::truncateString(const Ref<NSString> &string, float toWidth, const id &withAttributes,
                                            const Ref<NSString> &ellipsisString) {
    return truncateString(string, toWidth, false, withAttributes, ellipsisString);
}

Ref<NSString> XLStringUtils::centerTruncateString(const Ref<NSString> &string, float toWidth,
                                                  const id &withAttributes, const Ref<NSString> &ellipsisString) {
    return truncateString(string, toWidth, true, withAttributes, ellipsisString);
}

EllipsizingDataStruct *XLStringUtils::ellipsizingDataForString(const Ref<NSString> &string, const id &withAttributes,
                                                               const Ref<NSString> &ellipsisString) {
    if (!string) return nullptr;
    auto *data = new EllipsizingDataStruct();
    data->ellipsis = ellipsisString ? ellipsisString : "..."_ns;
    data->ellipsisWidth = widthOf(data->ellipsis, withAttributes);
    data->prefixSizes.reserve(string->length() + 1);
    KRTextSizeFunction measure = gTextSize.load();
    for (NSUInteger i = 0; i <= string->length(); ++i)
        data->prefixSizes.push_back(measure ? measure(string->substringToIndex(i), withAttributes) : NSMakeSize(0, 0));
    return data;
}

Ref<NSString> XLStringUtils::truncateString(const Ref<NSString> &string, float toWidth,
                                            const EllipsizingDataStruct *usingData) {
    if (!string || !usingData || usingData->prefixSizes.size() != string->length() + 1) return string;
    if (usingData->prefixSizes.back().width <= toWidth || usingData->ellipsisWidth >= toWidth) return string;
    NSUInteger keep = string->length();
    while (keep > 0 && usingData->prefixSizes[keep].width + usingData->ellipsisWidth > toWidth) --keep;
    return string->substringToIndex(keep)->stringByAppendingString(usingData->ellipsis);
}

void XLStringUtils::freeEllipsizingData(EllipsizingDataStruct *data) { delete data; }

float StringUtil::maximumDurationStringWidth(const id &attributes) {
    float widest = 0;
    for (double seconds : {5.0, 10.0, 30.0, 60.0, 3000.0, 3500.0, 3700.0})
        widest = std::max(widest, widthOf(timeRemainingString(seconds), attributes));
    return widest;
}
