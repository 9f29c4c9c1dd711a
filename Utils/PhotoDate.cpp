#include "Utils/PhotoDate.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kDaysPer400Years = 146097;
constexpr int64_t kDaysPerCentury = 36524;  // a century that starts with a common year
constexpr int64_t kDaysPer4Years = 1461;
// 2001-01-01, the reference date of absolute times, is day 366.
constexpr int64_t kReferenceDateDay = 366;

bool isLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Days from 2000-01-01 to 1 January of the year: whole 400-year cycles,
// then the years of the cycle with their leap days.
int64_t daysBeforeYear(int64_t year) {
    const int64_t k = year - 2000;
    const int64_t cycles = floorDiv(k, 400);
    const int64_t r = k - cycles * 400;  // 0..399 years after a year divisible by 400
    const int64_t leaps = (r + 3) / 4 - (r + 99) / 100 + (r + 399) / 400;
    return cycles * kDaysPer400Years + r * 365 + leaps;
}

int64_t dayNumber(int64_t year, int64_t month, int64_t day) {
    const int64_t m0 = month - 1;
    year += floorDiv(m0, 12);
    const int64_t m = m0 - floorDiv(m0, 12) * 12;
    int64_t days = daysBeforeYear(year) + kDaysBeforeMonth[m] + day - 1;
    if (m >= 2 && isLeapYear(year)) ++days;
    return days;
}

// The exact inverse of dayNumber for day - 1 >= 0 within the month.
void civilFromDayNumber(int64_t n, int64_t &year, int &month, int &day) {
    const int64_t cycles = floorDiv(n, kDaysPer400Years);
    int64_t r = n - cycles * kDaysPer400Years;  // 0..146096
    // Centuries: the first of a cycle starts with a leap year (36525 days).
    int64_t century, rc;
    if (r < kDaysPerCentury + 1) {
        century = 0;
        rc = r;
    } else {
        century = std::min<int64_t>(3, 1 + (r - kDaysPerCentury - 1) / kDaysPerCentury);
        rc = r - (kDaysPerCentury + 1) - (century - 1) * kDaysPerCentury;
    }
    // 4-year blocks: in a century that starts with a common year, the first
    // block has 1460 days.
    int64_t block, rb;
    bool blockStartsLeap;
    if (century == 0) {
        block = rc / kDaysPer4Years;
        rb = rc % kDaysPer4Years;
        blockStartsLeap = true;
    } else if (rc < kDaysPer4Years - 1) {
        block = 0;
        rb = rc;
        blockStartsLeap = false;
    } else {
        block = 1 + (rc - (kDaysPer4Years - 1)) / kDaysPer4Years;
        rb = (rc - (kDaysPer4Years - 1)) % kDaysPer4Years;
        blockStartsLeap = true;
    }
    const int64_t firstYearLength = blockStartsLeap ? 366 : 365;
    int64_t yearInBlock, dayOfYear;
    if (rb < firstYearLength) {
        yearInBlock = 0;
        dayOfYear = rb;
    } else {
        yearInBlock = std::min<int64_t>(3, 1 + (rb - firstYearLength) / 365);
        dayOfYear = rb - firstYearLength - (yearInBlock - 1) * 365;
    }
    year = 2000 + cycles * 400 + century * 100 + block * 4 + yearInBlock;
    const bool leap = isLeapYear(year);
    int m = 11;
    while (m > 0 && dayOfYear < kDaysBeforeMonth[m] + ((leap && m >= 2) ? 1 : 0)) --m;
    month = m + 1;
    day = static_cast<int>(dayOfYear - kDaysBeforeMonth[m] - ((leap && m >= 2) ? 1 : 0)) + 1;
}

// Days far enough from 2000 that their day number fits an integer; beyond
// them (and for the missing date, infinities and not-a-number) a date has no
// calendar fields.
bool hasCalendarDay(PhotoDate date) { return std::isfinite(date) && std::fabs(date) < 1e15; }

int32_t secondsOfDay(PhotoDate date) {
    if (!hasCalendarDay(date)) return 0;
    return static_cast<int32_t>(std::floor(PhotoDateFractionOfDay(date) * 86400.0 + 0.5));
}

PhotoDate fromFields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
    return static_cast<double>(dayNumber(year, month, day)) +
           static_cast<double>(hour * 3600 + minute * 60 + second) / 86400.0;
}

Ref<NSTimeZone> zoneOrCached(const Ref<NSTimeZone> &zone) { return zone ? zone : PhotoDateCachedTimeZone(); }

// The wall-clock seconds of a date, counted from the reference date as if
// the wall clock were GMT; missing for a date without calendar fields.
double wallClockSeconds(PhotoDate date) {
    if (!hasCalendarDay(date)) return kPhotoDateMissing;
    return static_cast<double>(static_cast<int64_t>(std::floor(date)) - kReferenceDateDay) * 86400.0 +
           secondsOfDay(date);
}

}  // namespace

// ---- Time zone and clock --------------------------------------------------------

Ref<NSTimeZone> PhotoDateCachedTimeZone() {
    static const Ref<NSTimeZone> zone = NSTimeZone::systemTimeZone();
    return zone;
}

Ref<NSTimeZone> PhotoDateTimeZone() { return PhotoDateCachedTimeZone(); }

NSInteger PhotoDateSecondsFromGMT() { return PhotoDateCachedTimeZone()->secondsFromGMT(); }

PhotoDate PhotoDateNow() { return PhotoDateFromAbsoluteTime(NSDate::currentTime(), PhotoDateCachedTimeZone()); }

// ---- Construction and conversion ------------------------------------------------------

PhotoDate PhotoDateFromYearMonthDay(int32_t year, int32_t month, int32_t day) {
    return static_cast<double>(dayNumber(year, month, day));
}

double PhotoDateTimeOfDay(int32_t hours, int32_t minutes, int32_t seconds) {
    const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(hours) * 3600u + static_cast<uint32_t>(minutes) * 60u +
                                             static_cast<uint32_t>(seconds));
    return sum / 86400.0;
}

PhotoDate PhotoDateFromGregorianDate(const KRGregorianDate &g) {
    return fromFields(g.year, g.month, g.day, g.hour, g.minute, static_cast<int64_t>(std::floor(g.second)));
}

PhotoDate PhotoDateFromAbsoluteTime(NSTimeInterval sinceReferenceDate, const Ref<NSTimeZone> &zone) {
    if (std::isnan(sinceReferenceDate)) return kPhotoDateMissing;
    const kr::CalendarFields f = kr::calendarFields(sinceReferenceDate, zoneOrCached(zone));
    // A time outside the years the library can hold is no date at all.
    if (f.year < -10000 || f.year > 10000) return kPhotoDateMissing;
    return fromFields(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

PhotoDate PhotoDateFromTimeT(time_t seconds) {
    struct tm local = {};
    if (!localtime_r(&seconds, &local)) return kPhotoDateMissing;
    return fromFields(static_cast<int64_t>(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec);
}

PhotoDate PhotoDateFromDate(const Ref<NSDate> &date) {
    if (!date) return kPhotoDateMissing;
    return PhotoDateFromAbsoluteTime(date->timeIntervalSinceReferenceDate(), NSTimeZone::defaultTimeZone());
}

KRGregorianDate PhotoDateToGregorianDate(PhotoDate date) {
    int32_t y, m, d, h, mi, s;
    PhotoDateGetYearMonthDay(date, &y, &m, &d);
    PhotoDateGetTime(date, &h, &mi, &s);
    KRGregorianDate g;
    g.year = y;
    g.month = static_cast<int8_t>(m);
    g.day = static_cast<int8_t>(d);
    g.hour = static_cast<int8_t>(h);
    g.minute = static_cast<int8_t>(mi);
    g.second = s;
    return g;
}

NSTimeInterval PhotoDateToAbsoluteTime(PhotoDate date, const Ref<NSTimeZone> &zoneIn) {
    const Ref<NSTimeZone> zone = zoneOrCached(zoneIn);
    const double local = wallClockSeconds(date);
    if (local == kPhotoDateMissing) return kPhotoDateMissing;
    auto offset = [&](double t) { return static_cast<double>(zone->secondsFromGMTForTimeInterval(t)); };
    // The offsets on either side of any change near this time; an instant is
    // valid when its own offset is the one it was made with.
    const double before = offset(local - 86400), after = offset(local + 86400);
    const double early = local - before, late = local - after;
    const bool earlyValid = offset(early) == before, lateValid = offset(late) == after;
    if (earlyValid && lateValid) return std::min(early, late);  // occurs twice: the first one
    if (earlyValid) return early;
    if (lateValid) return late;
    return early;  // skipped by a change: moved forward by the gap
}

NSInteger PhotoDateSecondsFromGMTAt(PhotoDate date, const Ref<NSTimeZone> &zone) {
    return PhotoDateCachedTimeZone()->secondsFromGMTForTimeInterval(PhotoDateToAbsoluteTime(date, zone));
}

Ref<NSCalendarDate> PhotoDateToCalendarDate(PhotoDate date, const Ref<NSTimeZone> &zoneIn) {
    const Ref<NSTimeZone> zone = zoneIn ? zoneIn : NSTimeZone::defaultTimeZone();
    return makeRef<NSCalendarDate>(PhotoDateToAbsoluteTime(date, zone), zone);
}

time_t PhotoDateToTimeT(PhotoDate date) {
    int32_t y, m, d, h, mi, s;
    PhotoDateGetYearMonthDay(date, &y, &m, &d);
    PhotoDateGetTime(date, &h, &mi, &s);
    struct tm local = {};
    local.tm_year = y - 1900;
    local.tm_mon = m - 1;
    local.tm_mday = d;
    local.tm_hour = h;
    local.tm_min = mi;
    local.tm_sec = s;
    local.tm_isdst = -1;
    return mktime(&local);
}

// ---- Splitting -----------------------------------------------------------------------

PhotoDate PhotoDateDay(PhotoDate date) { return std::floor(date); }

double PhotoDateFractionOfDay(PhotoDate date) { return date - std::floor(date); }

void PhotoDateGetYearMonthDay(PhotoDate date, int32_t *year, int32_t *month, int32_t *day) {
    int64_t y = 2000;
    int m = 1, d = 1;
    if (hasCalendarDay(date)) civilFromDayNumber(static_cast<int64_t>(std::floor(date)), y, m, d);
    if (year) *year = static_cast<int32_t>(y);
    if (month) *month = m;
    if (day) *day = d;
}

int32_t PhotoDateGetTime(PhotoDate date, int32_t *hours, int32_t *minutes, int32_t *seconds) {
    const int32_t t = secondsOfDay(date);
    if (hours) *hours = t / 3600;
    if (minutes) *minutes = (t % 3600) / 60;
    if (seconds) *seconds = t % 60;
    return t;
}

int32_t PhotoDateDayOfWeek(PhotoDate date) {
    // 700006 is a multiple of 7 plus 6 (day 0 is a Saturday); the second
    // modulo keeps days before the year 84 in 0..6 as well.
    const double w = std::fmod(std::fmod(std::floor(date) + 700006.0, 7.0) + 7.0, 7.0);
    return static_cast<int32_t>(w);
}

int32_t DaysInMonth(int32_t year, int32_t month) {
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 2:
        return isLeapYear(year) ? 29 : 28;
    default:
        return 30;
    }
}

int32_t PhotoDateDaysInMonthOf(PhotoDate date) {
    int32_t y, m;
    PhotoDateGetYearMonthDay(date, &y, &m, nullptr);
    return DaysInMonth(y, m);
}

int32_t WeekdayOfFirstDayOfMonth(int32_t year, int32_t month) {
    return PhotoDateDayOfWeek(PhotoDateFromYearMonthDay(year, month, 1));
}

// ---- Shifting ------------------------------------------------------------------------

PhotoDate PhotoDateAddDays(PhotoDate date, int32_t n) { return date + n; }

PhotoDate PhotoDateAddWeeks(PhotoDate date, int32_t n) { return date + 7.0 * n; }

namespace {
PhotoDate addSeconds(PhotoDate date, int64_t seconds) {
    return std::floor(date) + static_cast<double>(PhotoDateGetTime(date, nullptr, nullptr, nullptr) + seconds) / 86400.0;
}
}  // namespace

PhotoDate PhotoDateAddHours(PhotoDate date, int32_t n) { return addSeconds(date, int64_t{n} * 3600); }
PhotoDate PhotoDateAddMinutes(PhotoDate date, int32_t n) { return addSeconds(date, int64_t{n} * 60); }
PhotoDate PhotoDateAddSeconds(PhotoDate date, int32_t n) { return addSeconds(date, n); }

PhotoDate PhotoDateAddMonths(PhotoDate date, int32_t n) {
    int32_t y, m, d;
    PhotoDateGetYearMonthDay(date, &y, &m, &d);
    return PhotoDateFromYearMonthDay(y, m + n, d);
}

PhotoDate PhotoDateAddYears(PhotoDate date, int32_t n) {
    int32_t y, m, d;
    PhotoDateGetYearMonthDay(date, &y, &m, &d);
    return PhotoDateFromYearMonthDay(y + n, m, d);
}

PhotoDate PhotoDateFirstDayOfMonth(PhotoDate date) {
    int32_t y, m;
    PhotoDateGetYearMonthDay(date, &y, &m, nullptr);
    return PhotoDateFromYearMonthDay(y, m, 1);
}

PhotoDate PhotoDateLastDayOfMonth(PhotoDate date) {
    int32_t y, m;
    PhotoDateGetYearMonthDay(date, &y, &m, nullptr);
    return PhotoDateFromYearMonthDay(y, m, DaysInMonth(y, m));
}

PhotoDate PhotoDateMonthDayKey(PhotoDate date) {
    int32_t m, d;
    PhotoDateGetYearMonthDay(date, nullptr, &m, &d);
    return PhotoDateFromYearMonthDay(2004, m, d);
}

PhotoDate PhotoDateNthWeekdayOfMonth(PhotoDate date, int32_t weekday, int32_t n) {
    PhotoDate day = date;
    if (n > 0) day = PhotoDateFirstDayOfMonth(date);
    else if (n < 0) day = PhotoDateAddMonths(PhotoDateFirstDayOfMonth(date), 1);
    for (int i = 0; i < 7 && PhotoDateDayOfWeek(day) != weekday; ++i) day += 1;
    if (n > 0) return day + 7.0 * (n - 1);
    if (n < 0) return day + 7.0 * n;
    return day;
}

// ---- Comparing ----------------------------------------------------------------------------

int PhotoDateCompare(PhotoDate a, PhotoDate b) {
    constexpr double kEpsilon = 1.1920928955078125e-07;
    if (a <= b - kEpsilon) return -1;
    if (b - kEpsilon < a && a < b + kEpsilon) return 0;
    return 1;
}

int PhotoDateCompareApprox(PhotoDate a, PhotoDate b) { return PhotoDateCompare(a, b); }

// ---- Formatting -----------------------------------------------------------------------------

Ref<NSString> PhotoDateExifString(PhotoDate date) {
    int32_t y, m, d, h, mi, s;
    PhotoDateGetYearMonthDay(date, &y, &m, &d);
    PhotoDateGetTime(date, &h, &mi, &s);
    return NSString::stringWithFormat("%04d:%02d:%02d %02d:%02d:%02d", y, m, d, h, mi, s);
}

Ref<NSString> PhotoDateYearMonthDayString(PhotoDate date) {
    int32_t y, m, d;
    PhotoDateGetYearMonthDay(date, &y, &m, &d);
    return NSString::stringWithFormat("%d %d %d", y, m, d);
}
