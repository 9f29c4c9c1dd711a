// PhotoDate: the library's calendar date-time value, a count of days since
// 2000-01-01 00:00:00 in wall-clock time (no zone stored). The integer part
// (floor) is the day number, the fraction the time of day; day 0 is a
// Saturday. -DBL_MAX stands for a missing date. Fields follow the proleptic
// Gregorian calendar for every year.
//
// Beside it: the calendar-info dictionary with month and weekday names, the
// first weekday of the week and month-and-year formats for calendar pages.
#pragma once
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSTimeZone.h"

#include <cfloat>
#include <cstdint>
#include <ctime>

using PhotoDate = double;
inline constexpr PhotoDate kPhotoDateMissing = -DBL_MAX;
inline constexpr double kPhotoDateOneSecond = 1.0 / 86400.0;

// Gregorian fields (second may carry a fraction).
struct KRGregorianDate {
    int32_t year = 2000;
    int8_t month = 1, day = 1, hour = 0, minute = 0;
    double second = 0;
};

// ---- Time zone and clock
Ref<NSTimeZone> PhotoDateTimeZone();  // the system zone, fetched once
Ref<NSTimeZone> PhotoDateCachedTimeZone();
NSInteger PhotoDateSecondsFromGMT();
PhotoDate PhotoDateNow();

// ---- Construction and conversion
PhotoDate PhotoDateFromYearMonthDay(int32_t year, int32_t month, int32_t day);
double PhotoDateTimeOfDay(int32_t hours, int32_t minutes, int32_t seconds);
PhotoDate PhotoDateFromGregorianDate(const KRGregorianDate &date);
// Missing (-DBL_MAX) when the year in that zone lies outside -10000..10000.
PhotoDate PhotoDateFromAbsoluteTime(NSTimeInterval sinceReferenceDate, const Ref<NSTimeZone> &zone);
PhotoDate PhotoDateFromTimeT(time_t seconds);
PhotoDate PhotoDateFromDate(const Ref<NSDate> &date);  // nil: missing
KRGregorianDate PhotoDateToGregorianDate(PhotoDate date);
// The instant of the date's fields in the zone (nil: the cached zone). A
// time that a daylight-saving change skips moves forward by the gap; a time
// that occurs twice is its first occurrence. A missing date, or one beyond
// the calendar's reach, gives -DBL_MAX.
NSTimeInterval PhotoDateToAbsoluteTime(PhotoDate date, const Ref<NSTimeZone> &zone);
NSInteger PhotoDateSecondsFromGMTAt(PhotoDate date, const Ref<NSTimeZone> &zone);
Ref<NSCalendarDate> PhotoDateToCalendarDate(PhotoDate date, const Ref<NSTimeZone> &zone);  // nil: default zone
time_t PhotoDateToTimeT(PhotoDate date);

// ---- Splitting
PhotoDate PhotoDateDay(PhotoDate date);
double PhotoDateFractionOfDay(PhotoDate date);
void PhotoDateGetYearMonthDay(PhotoDate date, int32_t *year, int32_t *month, int32_t *day);
// Seconds of the time of day (rounded); a time within half a second of
// midnight gives hours = 24.
int32_t PhotoDateGetTime(PhotoDate date, int32_t *hours, int32_t *minutes, int32_t *seconds);
int32_t PhotoDateDayOfWeek(PhotoDate date);  // 0 = Sunday .. 6 = Saturday
int32_t DaysInMonth(int32_t year, int32_t month);
int32_t PhotoDateDaysInMonthOf(PhotoDate date);
int32_t WeekdayOfFirstDayOfMonth(int32_t year, int32_t month);

// ---- Shifting
PhotoDate PhotoDateAddDays(PhotoDate date, int32_t n);
PhotoDate PhotoDateAddWeeks(PhotoDate date, int32_t n);
PhotoDate PhotoDateAddHours(PhotoDate date, int32_t n);
PhotoDate PhotoDateAddMinutes(PhotoDate date, int32_t n);
PhotoDate PhotoDateAddSeconds(PhotoDate date, int32_t n);
PhotoDate PhotoDateAddMonths(PhotoDate date, int32_t n);
PhotoDate PhotoDateAddYears(PhotoDate date, int32_t n);
PhotoDate PhotoDateFirstDayOfMonth(PhotoDate date);
PhotoDate PhotoDateLastDayOfMonth(PhotoDate date);
PhotoDate PhotoDateMonthDayKey(PhotoDate date);
PhotoDate PhotoDateNthWeekdayOfMonth(PhotoDate date, int32_t weekday, int32_t n);

// ---- Comparing (tolerance 2^-23 day, about 0.01 s; not-a-number compares as 1)
int PhotoDateCompare(PhotoDate a, PhotoDate b);
int PhotoDateCompareApprox(PhotoDate a, PhotoDate b);

// ---- Formatting
Ref<NSString> PhotoDateExifString(PhotoDate date);         // "%04d:%02d:%02d %02d:%02d:%02d"
Ref<NSString> PhotoDateYearMonthDayString(PhotoDate date);  // "%d %d %d"

// ---- Calendar information (nil dictionary: the shared one)
Ref<NSMutableDictionary> CalendarInfoSharedDictionary();
// The dictionary for a locale identifier ("de_DE", "ja_JP"); the shared one
// is this for the user's locale.
Ref<NSMutableDictionary> CalendarInfoDictionaryForLocale(const Ref<NSString> &localeIdentifier);
Ref<NSString> CalendarInfoMonthName(int32_t month, const Ref<NSDictionary> &info);  // 1..12
Ref<NSString> CalendarInfoAbbreviatedMonthName(int32_t month, const Ref<NSDictionary> &info);
Ref<NSString> CalendarInfoWeekdayName(int32_t weekday, const Ref<NSDictionary> &info);  // 0..6
Ref<NSString> CalendarInfoAbbreviatedWeekdayName(int32_t weekday, const Ref<NSDictionary> &info);
Ref<NSString> CalendarInfoMonthYearString(int32_t month, int32_t year, const Ref<NSDictionary> &info);
Ref<NSString> CalendarInfoYearString(int32_t year, const Ref<NSDictionary> &info);
int32_t CalendarInfoFirstWeekdayOffset(const Ref<NSDictionary> &info);
