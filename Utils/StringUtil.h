// Localized strings and formatting: texts looked up by key in the string
// tables of the application bundle, keys chosen by count, sign or duration,
// byte sizes, coarse durations, relative dates, numbered names and
// four-character codes.
#pragma once
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSString.h"
#include <cstdint>

class StringUtil {
public:
    StringUtil() = delete;

    // ---- Lookups. A missing key gives a single blank " ".
    static Ref<NSString> localizedStringFromBundle(const Ref<NSBundle> &bundle, const Ref<NSString> &key);
    static Ref<NSString> localizedString(const Ref<NSString> &key);
    static Ref<NSString> stringFromClass(const NSObject *object, const Ref<NSString> &key);
    static Ref<NSString> stringFromBundle(const Ref<NSBundle> &bundle, const Ref<NSString> &table,
                                          const Ref<NSString> &key);
    static Ref<NSString> stringFromTable(const Ref<NSString> &table, const Ref<NSString> &key);
    // A missing key gives the default (also when it is nil or empty).
    static Ref<NSString> stringFromTable(const Ref<NSString> &table, const Ref<NSString> &key,
                                         const Ref<NSString> &withDefaultValue);
    template <class... A>
    static Ref<NSString> localizedStringWithFormatKey(const Ref<NSString> &key, const A &...args) {
        return NSString::localizedStringWithFormat(localizedString(key), args...);
    }
    // The value of a key of the main bundle's information dictionary.
    static Ref<NSString> stringWithKey(const Ref<NSString> &key);

    // ---- Counted and signed texts
    // "-None" (0), "-One" (1), "-Some" (2..4), "-Many" (5 and more).
    static const char *countSuffix(uint64_t count);
    // "-Zero" (|v| below the single-precision epsilon), "-Positive", "-Negative".
    static const char *valueSuffix(float value);
    static Ref<NSString> localizedCountString(const NSObject *object, const Ref<NSString> &keyBase, uint64_t count);
    static Ref<NSString> localizedCountString(const Ref<NSString> &keyBase, uint64_t count);
    static Ref<NSString> localizedFormatString(const NSObject *object, const Ref<NSString> &keyBase, uint64_t count);
    static Ref<NSString> localizedFormatString(const Ref<NSString> &keyBase, uint64_t count);
    static Ref<NSString> localizedValueString(const NSObject *object, const Ref<NSString> &keyBase, float value);
    static Ref<NSString> localizedValueString(const Ref<NSString> &keyBase, float value);

    // ---- Durations
    // The key base, "-" and one letter per unit (D, H, M, S or x when zero).
    static Ref<NSString> durationKey(const Ref<NSString> &keyBase, uint32_t seconds);
    static Ref<NSString> localizedDurationString(const NSObject *object, const Ref<NSString> &keyBase,
                                                 uint32_t seconds);
    static Ref<NSString> localizedDurationString(const Ref<NSString> &keyBase, uint32_t seconds);
    static Ref<NSString> durationString(double seconds);
    static Ref<NSString> timeRemainingString(double seconds);

    // ---- Sizes and dates
    static Ref<NSString> fileSizeStringFromBytes(uint64_t bytes);
    enum : unsigned { kDateWordsForNearDays = 1, kDateWeekdayNamesForComingWeek = 2 };
    static Ref<NSString> stringForDate(const Ref<NSDate> &date, unsigned options);

    // ---- Numbered names and codes
    static uint32_t getTrailingCount(const Ref<NSString> &string, const Ref<NSString> &delim, NSRange *range);
    static Ref<NSString> incrementTrailingCount(const Ref<NSString> &string, const Ref<NSString> &delim, bool first);
    static Ref<NSString> stringFromFourCharCode(uint32_t code);
    static uint32_t fourCharCodeFromString(const Ref<NSString> &string);
};

// "%c%c%c%c" of the code's bytes, most significant first.
Ref<NSString> FourCharCodeString(uint32_t code);

// The count with the user's thousands separator ("12,345").
Ref<NSString> thousandSeparatorFormattedNumber(uint64_t number);

// The visible-fallback lookup used by pop-up buttons: the main bundle's text,
// "???" when there is none.
class XLStringUtils {
public:
    XLStringUtils() = delete;
    static Ref<NSString> localizedString(const Ref<NSString> &key);
};
