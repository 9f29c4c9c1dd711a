// The calendar-info dictionary of PhotoDate.h: month and weekday names, the
// column of Sunday in a week row, one-character weekday abbreviations and the
// month-and-year formats, for the user's locale or a given one.
#include "Utils/ICUWrapper.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>

#include <memory>
#include <mutex>

namespace {

const NSStringConstant kMonthNames{"NSMonthNameArray"};
const NSStringConstant kShortMonthNames{"NSShortMonthNameArray"};
const NSStringConstant kWeekDayNames{"NSWeekDayNameArray"};
const NSStringConstant kSlotForSunday{"CalendarSlotForSunday"};
const NSStringConstant kAbbrWeeks{"AbbrWeeksStrings"};
const NSStringConstant kMonthYearFormat{"MonthYearFormat"};
const NSStringConstant kStandAloneYearFormat{"StandAloneYearFormat"};

// An array of exactly `count` strings from the user's defaults, else nil.
Ref<NSArray> defaultsNames(const Ref<NSString> &key, NSUInteger count) {
    auto names = NSUserDefaults::standardUserDefaults()->stringArrayForKey(key);
    return names && names->count() == count ? names : nullptr;
}

Ref<NSArray> firstNames(const Ref<NSArray> &names, NSUInteger count) {
    if (!names || names->count() < count) return nullptr;
    return names->subarrayWithRange(NSMakeRange(0, count));
}

// English names as the last resort, so that the arrays are always complete.
Ref<NSArray> englishNames(const char *const *names, NSUInteger count) {
    std::vector<id> items;
    for (NSUInteger i = 0; i < count; ++i) items.push_back(NSSTR(names[i]));
    return NSArray::arrayWithVector(items);
}

constexpr const char *kEnglishMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
constexpr const char *kEnglishShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char *kEnglishWeekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};

// An entry of the "Archive" table for the locale identifier, else for its
// language; nil when neither exists.
Ref<NSString> archiveEntry(const char *format, const Ref<NSString> &identifier, const Ref<NSString> &language) {
    for (const auto &name : {identifier, language}) {
        if (!name) continue;
        auto text = StringUtil::stringFromTable("Archive"_ns, NSString::stringWithFormat(format, name), nullptr);
        if (text) return text;
    }
    return nullptr;
}

struct MonthYearOrder {
    bool yearFirst = true;
    Ref<NSString> yearSuffix = ""_ns;
};

// The order of year and month and the year mark in the locale's pattern for
// a month name with a year.
MonthYearOrder monthYearOrder(const icu::Locale &locale) {
    MonthYearOrder order;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator) return order;
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"yMMMM"), status);
    if (U_FAILURE(status)) return order;
    bool inQuote = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'') inQuote = !inQuote;
        if (inQuote) continue;
        if (c == u'y' || c == u'Y') {
            order.yearFirst = true;
            int32_t j = i;
            while (j < pattern.length() && (pattern.charAt(j) == u'y' || pattern.charAt(j) == u'Y')) ++j;
            if (j < pattern.length() && pattern.charAt(j) > 255)
                order.yearSuffix = NSString::stringWithUTF16(std::u16string(1, pattern.charAt(j)));
            return order;
        }
        if (c == u'M' || c == u'L') {
            order.yearFirst = false;
            // The year mark of a month-first pattern follows its year letters.
            int32_t y = pattern.indexOf(u'y', i);
            if (y >= 0) {
                int32_t j = y;
                while (j < pattern.length() && pattern.charAt(j) == u'y') ++j;
                if (j < pattern.length() && pattern.charAt(j) > 255)
                    order.yearSuffix = NSString::stringWithUTF16(std::u16string(1, pattern.charAt(j)));
            }
            return order;
        }
    }
    return order;
}

}  // namespace

Ref<NSMutableDictionary> CalendarInfoDictionaryForLocale(const Ref<NSString> &localeIdentifier) {
    Ref<NSString> identifier = localeIdentifier ? localeIdentifier : NSSTR(icu::Locale::getDefault().getName());
    const icu::Locale locale(identifier->UTF8String().c_str());
    NSRange underscore = identifier->rangeOfString("_"_ns);
    Ref<NSString> language =
        underscore.location == NSNotFound ? identifier : identifier->substringToIndex(underscore.location);
    auto info = NSMutableDictionary::dictionary();

    // 1. Month names: the locale's stand-alone names; abbreviations from the
    // user's defaults when they hold them.
    Ref<NSArray> months = firstNames(CopyCalendarNamesFromICU(identifier, "monthNames", "wide", "narrow"), 12);
    Ref<NSArray> shortMonths = defaultsNames(kShortMonthNames, 12);
    if (!shortMonths) shortMonths = firstNames(CopyCalendarNamesFromICU(identifier, "monthNames", "abbreviated", "narrow"), 12);
    info->setObject(months ? months : englishNames(kEnglishMonths, 12), kMonthNames);
    info->setObject(shortMonths ? shortMonths : englishNames(kEnglishShortMonths, 12), kShortMonthNames);

    // 2. Weekday names, Sunday first.
    Ref<NSArray> weekdays = defaultsNames(kWeekDayNames, 7);
    if (!weekdays) weekdays = firstNames(CopyCalendarNamesFromICU(identifier, "dayNames", "wide", nullptr), 7);
    info->setObject(weekdays ? weekdays : englishNames(kEnglishWeekdays, 7), kWeekDayNames);

    // 4. The column of Sunday when a week row starts with the locale's first
    // weekday, moved by the user's week-start offset.
    int firstWeekday = 1;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
    if (U_SUCCESS(status) && calendar) firstWeekday = static_cast<int>(calendar->getFirstDayOfWeek(status));
    if (U_FAILURE(status) || firstWeekday < 1 || firstWeekday > 7) firstWeekday = 1;
    const long long offset = NSUserDefaults::standardUserDefaults()->integerForKey("CalendarWeekStartOffset"_ns);
    const long long slot = 7 - (((firstWeekday + offset - 1) % 7) + 7) % 7;
    info->setObject(NSNumber::numberWithInt(static_cast<int>(slot)), kSlotForSunday);

    // 5. One-character weekday abbreviations.
    Ref<NSArray> abbreviations = firstNames(CopyCalendarNamesFromICU(identifier, "dayNames", "narrow", "abbreviated"), 7);
    if (!abbreviations) {
        auto full = kr_cast<NSArray>(info->objectForKey(kWeekDayNames));
        std::vector<id> letters;
        for (const id &name : *full) {
            auto text = kr_cast<NSString>(name);
            letters.push_back(text->length() ? text->substringWithRange(text->rangeOfComposedCharacterSequenceAtIndex(0))
                                             : text);
        }
        abbreviations = NSArray::arrayWithVector(letters);
    }
    info->setObject(abbreviations, kAbbrWeeks);

    // 6, 7. Month-and-year and year formats.
    const MonthYearOrder order = monthYearOrder(locale);
    Ref<NSString> monthYear = NSString::stringWithFormat(order.yearFirst ? "%%2$d%@ %%1$@" : "%%1$@ %%2$d%@",
                                                         order.yearSuffix);
    if (auto entry = archiveEntry("MonthYearFormat_%@", identifier, language)) monthYear = entry;
    info->setObject(monthYear, kMonthYearFormat);
    Ref<NSString> yearFormat = NSString::stringWithFormat("%%d%@", order.yearSuffix);
    if (auto entry = archiveEntry("StandAloneYearFormat_%@", identifier, language)) yearFormat = entry;
    info->setObject(yearFormat, kStandAloneYearFormat);
    return info;
}

Ref<NSMutableDictionary> CalendarInfoSharedDictionary() {
    static std::once_flag once;
    static Ref<NSMutableDictionary> shared;
    std::call_once(once, [] { shared = CalendarInfoDictionaryForLocale(nullptr); });
    return shared;
}

namespace {
Ref<NSDictionary> infoOrShared(const Ref<NSDictionary> &info) { return info ? info : CalendarInfoSharedDictionary(); }

Ref<NSString> nameAt(const Ref<NSDictionary> &info, const NSStringConstant &key, int32_t index, int32_t count) {
    auto names = kr_cast<NSArray>(infoOrShared(info)->objectForKey(key));
    if (!names || index < 0 || index >= count || static_cast<NSUInteger>(index) >= names->count()) return nullptr;
    return kr_cast<NSString>(names->objectAtIndex(static_cast<NSUInteger>(index)));
}
}  // namespace

Ref<NSString> CalendarInfoMonthName(int32_t month, const Ref<NSDictionary> &info) {
    return nameAt(info, kMonthNames, month - 1, 12);
}

Ref<NSString> CalendarInfoAbbreviatedMonthName(int32_t month, const Ref<NSDictionary> &info) {
    return nameAt(info, kShortMonthNames, month - 1, 12);
}

Ref<NSString> CalendarInfoWeekdayName(int32_t weekday, const Ref<NSDictionary> &info) {
    return nameAt(info, kWeekDayNames, weekday, 7);
}

Ref<NSString> CalendarInfoAbbreviatedWeekdayName(int32_t weekday, const Ref<NSDictionary> &info) {
    return nameAt(info, kAbbrWeeks, weekday, 7);
}

Ref<NSString> CalendarInfoMonthYearString(int32_t month, int32_t year, const Ref<NSDictionary> &info) {
    auto format = kr_cast<NSString>(infoOrShared(info)->objectForKey(kMonthYearFormat));
    auto name = CalendarInfoMonthName(month, info);
    if (!format || !name) return nullptr;
    return NSString::localizedStringWithFormat(format, name, year);
}

Ref<NSString> CalendarInfoYearString(int32_t year, const Ref<NSDictionary> &info) {
    auto format = kr_cast<NSString>(infoOrShared(info)->objectForKey(kStandAloneYearFormat));
    return format ? NSString::localizedStringWithFormat(format, year) : nullptr;
}

int32_t CalendarInfoFirstWeekdayOffset(const Ref<NSDictionary> &info) {
    auto slot = kr_cast<NSNumber>(infoOrShared(info)->objectForKey(kSlotForSunday));
    return ((7 - (slot ? slot->intValue() : 7)) % 7 + 7) % 7;
}
