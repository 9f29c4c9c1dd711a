// Localized strings and formatting: texts looked up by key in the string
// tables of the application bundle, keys chosen by count, sign or duration,
// byte sizes, coarse durations, relative dates, numbered names and
// four-character codes.
#pragma once
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"
#include <cstdint>
#include <vector>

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
    // The widest time-remaining text (5 s to a little over an hour) drawn
    // with the attributes; 0 when every text is empty or nothing can be measured.
    static float maximumDurationStringWidth(const id &attributes);

    // ---- Sizes and dates
    static Ref<NSString> fileSizeStringFromBytes(uint64_t bytes);
    enum : unsigned { kDateWordsForNearDays = 1, kDateWeekdayNamesForComingWeek = 2 };
    static Ref<NSString> stringForDate(const Ref<NSDate> &date, unsigned options);

    // ---- Numbered names and codes
    static uint32_t getTrailingCount(const Ref<NSString> &string, const Ref<NSString> &delim, NSRange *range);
    static Ref<NSString> incrementTrailingCount(const Ref<NSString> &string, const Ref<NSString> &delim, bool first);
    static Ref<NSString> stringFromFourCharCode(uint32_t code);
    static uint32_t fourCharCodeFromString(const Ref<NSString> &string);

    // ---- Comparing
    // A text that is nil or has no characters.
    static bool isEmptyText(const Ref<NSString> &text) { return !text || text->length() == 0; }
    // Two texts alike: both nil, or equal code unit for code unit.
    static bool sameText(const Ref<NSString> &a, const Ref<NSString> &b) {
        return a.get() == b.get() || (a && b && a->isEqualToString(b));
    }
};

// "%c%c%c%c" of the code's bytes, most significant first.
Ref<NSString> FourCharCodeString(uint32_t code);

// The count with the user's thousands separator ("12,345").
Ref<NSString> thousandSeparatorFormattedNumber(uint64_t number);

// Text measurement for the truncation below: the size of a text drawn with
// the attributes (nil: the default ones). The drawing layer installs it;
// without one nothing can be measured and texts are returned unchanged.
using KRTextSizeFunction = NSSize (*)(const Ref<NSString> &text, const id &attributes);
void KRSetTextSizeFunction(KRTextSizeFunction function);
KRTextSizeFunction KRInstalledTextSizeFunction();

// A text prepared for repeated truncation: the ellipsis, its width and the
// size of every prefix of the text (length + 1 entries).
struct EllipsizingDataStruct {
    Ref<NSString> ellipsis;
    float ellipsisWidth = 0;
    std::vector<NSSize> prefixSizes;
};

// The visible-fallback lookup and the width-fitting truncation used by
// pop-up buttons.
class XLStringUtils {
public:
    XLStringUtils() = delete;
    // The main bundle's text; "???" when there is none.
    static Ref<NSString> localizedString(const Ref<NSString> &key);

    // The text itself when it fits the width; an unchanged copy when not even
    // the ellipsis fits; otherwise composed characters are taken out at the
    // end (or the centre) and the ellipsis put in their place until it fits.
    static Ref<NSString> truncateString(const Ref<NSString> &string, float toWidth, bool fromCenter,
                                        const id &withAttributes, const Ref<NSString> &ellipsisString);
    static Ref<NSString> truncateString(const Ref<NSString> &string, float toWidth);
    static Ref<NSString> centerTruncateString(const Ref<NSString> &string, float toWidth);
    static Ref<NSString> truncateString(const Ref<NSString> &string, float toWidth, const id &withAttributes,
                                        const Ref<NSString> &ellipsisString);
    static Ref<NSString> centerTruncateString(const Ref<NSString> &string, float toWidth, const id &withAttributes,
                                              const Ref<NSString> &ellipsisString);

    // null for a nil string.
    static EllipsizingDataStruct *ellipsizingDataForString(const Ref<NSString> &string, const id &withAttributes,
                                                           const Ref<NSString> &ellipsisString);
    // The longest prefix that fits with the ellipsis, cut at single characters.
    static Ref<NSString> truncateString(const Ref<NSString> &string, float toWidth,
                                        const EllipsizingDataStruct *usingData);
    static void freeEllipsizingData(EllipsizingDataStruct *data);
};
