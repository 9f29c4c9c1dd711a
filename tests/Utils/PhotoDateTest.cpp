#include "Utils/PhotoDate.h"
#include "UtilsTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

struct Ymd {
    int32_t y, m, d;
};

Ymd split(PhotoDate date) {
    Ymd r{};
    PhotoDateGetYearMonthDay(date, &r.y, &r.m, &r.d);
    return r;
}

Ref<NSTimeZone> zone(const char *name) {
    auto z = NSTimeZone::timeZoneWithName(NSSTR(name));
    EXPECT_TRUE(z) << name;
    return z;
}

// Pins the C library's local zone for the test's lifetime.
class ScopedTZ {
public:
    explicit ScopedTZ(const char *name) {
        if (const char *old = std::getenv("TZ")) mOld = old, mHad = true;
        setenv("TZ", name, 1);
        tzset();
    }
    ~ScopedTZ() {
        if (mHad) setenv("TZ", mOld.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string mOld;
    bool mHad = false;
};

}  // namespace

TEST(PhotoDateTest, DayNumbersOfCalendarDates) {
    struct Case {
        int32_t y, m, d;
        double expected;
    } cases[] = {
        {2000, 1, 1, 0},  {1999, 12, 31, -1}, {2000, 3, 1, 60},   {2001, 1, 1, 366},
        {1970, 1, 1, -10957}, {1, 1, 1, -730119}, {9999, 12, 31, 2921939},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PhotoDateFromYearMonthDay(c.y, c.m, c.d), c.expected) << c.y << "-" << c.m << "-" << c.d;
    // Months and days outside their ranges run on.
    EXPECT_EQ(PhotoDateFromYearMonthDay(2100, 3, 1), PhotoDateFromYearMonthDay(2100, 2, 28) + 1);
    EXPECT_EQ(PhotoDateFromYearMonthDay(2000, 13, 1), PhotoDateFromYearMonthDay(2001, 1, 1));
    EXPECT_EQ(PhotoDateFromYearMonthDay(2001, 2, 29), PhotoDateFromYearMonthDay(2001, 3, 1));
    EXPECT_EQ(PhotoDateFromYearMonthDay(2001, 0, 1), PhotoDateFromYearMonthDay(2000, 12, 1));
    EXPECT_EQ(PhotoDateFromYearMonthDay(2001, -23, 1), PhotoDateFromYearMonthDay(1999, 1, 1));
    EXPECT_EQ(PhotoDateFromYearMonthDay(2001, 3, 0), PhotoDateFromYearMonthDay(2001, 2, 28));
}

TEST(PhotoDateTest, EveryDayOfYearsOneTo9999RoundTrips) {
    const double first = PhotoDateFromYearMonthDay(1, 1, 1);
    const double last = PhotoDateFromYearMonthDay(9999, 12, 31);
    Ymd expected{1, 1, 1};
    int failures = 0;
    const auto gmt = zone("GMT");
    for (double day = first; day <= last && failures < 5; day += 1) {
        const Ymd got = split(day + 0.75);  // any time of the day lies on that day
        if (got.y != expected.y || got.m != expected.m || got.d != expected.d ||
            PhotoDateFromYearMonthDay(got.y, got.m, got.d) != day) {
            ADD_FAILURE() << "day " << day << " gives " << got.y << "-" << got.m << "-" << got.d;
            ++failures;
        }
        // Every 97th day also against the platform's calendar, through absolute time.
        if (static_cast<long long>(day) % 97 == 0) {
            const auto f = kr::calendarFields(PhotoDateToAbsoluteTime(day, gmt), gmt);
            EXPECT_TRUE(f.year == got.y && f.month == got.m && f.day == got.d) << day;
            EXPECT_EQ(PhotoDateFromAbsoluteTime(PhotoDateToAbsoluteTime(day + 0.5, gmt), gmt), day + 0.5);
        }
        // The next expected date, by month lengths.
        if (++expected.d > DaysInMonth(expected.y, expected.m)) {
            expected.d = 1;
            if (++expected.m > 12) {
                expected.m = 1;
                ++expected.y;
            }
        }
    }
    EXPECT_EQ(expected.y, 10000);
}

TEST(PhotoDateTest, SplittingTimesAndWeekdays) {
    const Ymd before = split(-0.5);
    EXPECT_TRUE(before.y == 1999 && before.m == 12 && before.d == 31);
    int32_t h, m, s;
    EXPECT_EQ(PhotoDateGetTime(PhotoDateTimeOfDay(13, 4, 5), &h, &m, &s), 13 * 3600 + 4 * 60 + 5);
    EXPECT_TRUE(h == 13 && m == 4 && s == 5);
    PhotoDateGetTime(1 - 0.2 * kPhotoDateOneSecond, &h, nullptr, nullptr);
    EXPECT_EQ(h, 24);  // within half a second of midnight

    struct Case {
        Ymd date;
        int32_t weekday;
    } cases[] = {
        {{2000, 1, 1}, 6}, {{2000, 1, 2}, 0}, {{2024, 2, 29}, 4},
        {{1, 1, 1}, 1},   {{83, 12, 31}, 5}, {{1582, 10, 15}, 5},  // days before the year 84 too
    };
    for (const auto &c : cases)
        EXPECT_EQ(PhotoDateDayOfWeek(PhotoDateFromYearMonthDay(c.date.y, c.date.m, c.date.d)), c.weekday)
            << c.date.y << "-" << c.date.m << "-" << c.date.d;
    EXPECT_EQ(WeekdayOfFirstDayOfMonth(2024, 9), 0);
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2001, 13), 30);
}

TEST(PhotoDateTest, ShiftingKeepsOrDropsTheTimeAsDocumented) {
    const PhotoDate jan31 = PhotoDateFromYearMonthDay(2001, 1, 31) + PhotoDateTimeOfDay(10, 0, 0);
    EXPECT_EQ(PhotoDateAddMonths(jan31, 1), PhotoDateFromYearMonthDay(2001, 3, 3));
    EXPECT_EQ(PhotoDateAddYears(PhotoDateFromYearMonthDay(2004, 2, 29), 1), PhotoDateFromYearMonthDay(2005, 3, 1));
    EXPECT_EQ(PhotoDateAddDays(jan31, 2), jan31 + 2);
    EXPECT_EQ(PhotoDateAddWeeks(jan31, -1), jan31 - 7);
    EXPECT_EQ(PhotoDateCompare(PhotoDateAddHours(jan31, 15),
                               PhotoDateFromYearMonthDay(2001, 2, 1) + PhotoDateTimeOfDay(1, 0, 0)),
              0);
    EXPECT_EQ(PhotoDateCompare(PhotoDateAddSeconds(jan31, -1), jan31 - kPhotoDateOneSecond), 0);
    EXPECT_EQ(PhotoDateFirstDayOfMonth(jan31), PhotoDateFromYearMonthDay(2001, 1, 1));
    EXPECT_EQ(PhotoDateLastDayOfMonth(PhotoDateFromYearMonthDay(2004, 2, 3)), PhotoDateFromYearMonthDay(2004, 2, 29));
    EXPECT_EQ(PhotoDateMonthDayKey(PhotoDateFromYearMonthDay(1977, 2, 28)), PhotoDateFromYearMonthDay(2004, 2, 28));

    // September 2024 ends on a Monday, March 2024 on a Sunday.
    const PhotoDate march = PhotoDateFromYearMonthDay(2024, 3, 10);
    EXPECT_EQ(PhotoDateNthWeekdayOfMonth(march, 0, -1), PhotoDateFromYearMonthDay(2024, 3, 31));
    EXPECT_EQ(PhotoDateNthWeekdayOfMonth(march, 0, -2), PhotoDateFromYearMonthDay(2024, 3, 24));
    EXPECT_EQ(PhotoDateNthWeekdayOfMonth(march, 0, 2), PhotoDateFromYearMonthDay(2024, 3, 10));
    EXPECT_EQ(PhotoDateNthWeekdayOfMonth(march, 1, 1), PhotoDateFromYearMonthDay(2024, 3, 4));
    EXPECT_EQ(PhotoDateNthWeekdayOfMonth(march + 0.5, 3, 0), PhotoDateFromYearMonthDay(2024, 3, 13) + 0.5);
}

TEST(PhotoDateTest, ComparingWithinTheTolerance) {
    const PhotoDate a = 8000.25;
    EXPECT_EQ(PhotoDateCompare(a, a + 0.005 * kPhotoDateOneSecond), 0);
    EXPECT_EQ(PhotoDateCompare(a, a + 0.02 * kPhotoDateOneSecond), -1);
    EXPECT_EQ(PhotoDateCompare(a + 0.02 * kPhotoDateOneSecond, a), 1);
    EXPECT_EQ(PhotoDateCompareApprox(NAN, a), 1);
    EXPECT_EQ(PhotoDateCompare(kPhotoDateMissing, a), -1);
}

TEST(PhotoDateTest, MissingDates) {
    EXPECT_EQ(PhotoDateFromDate(nullptr), kPhotoDateMissing);
    const auto gmt = zone("GMT");
    // Years the library cannot hold give a missing date, not 2000-01-01.
    const double year20000 = (PhotoDateFromYearMonthDay(20000, 6, 1) - 366) * 86400.0;
    const double yearMinus20000 = (PhotoDateFromYearMonthDay(-20000, 6, 1) - 366) * 86400.0;
    EXPECT_EQ(PhotoDateFromAbsoluteTime(year20000, gmt), kPhotoDateMissing);
    EXPECT_EQ(PhotoDateFromAbsoluteTime(yearMinus20000, gmt), kPhotoDateMissing);
    EXPECT_EQ(PhotoDateFromAbsoluteTime(NAN, gmt), kPhotoDateMissing);
    EXPECT_EQ(PhotoDateFromAbsoluteTime(0, gmt), 366);
    EXPECT_EQ(PhotoDateFromAbsoluteTime(-1e300, gmt), kPhotoDateMissing);
}

TEST(PhotoDateTest, DatesWithoutCalendarFieldsConvertToAMissingInstant) {
    const auto gmt = zone("GMT");
    for (const PhotoDate date : {kPhotoDateMissing, DBL_MAX, -1e300, 1e15, double(NAN), double(INFINITY),
                                 -double(INFINITY)}) {
        SCOPED_TRACE(testing::Message() << date);
        EXPECT_EQ(PhotoDateToAbsoluteTime(date, gmt), kPhotoDateMissing);
        EXPECT_EQ(PhotoDateToAbsoluteTime(date, zone("Europe/Berlin")), kPhotoDateMissing);
        EXPECT_EQ(PhotoDateGetTime(date, nullptr, nullptr, nullptr), 0);
    }
    // The last days before the limit still convert: day 1e15 - 1 is (day - 366) * 86400 s from 2001.
    EXPECT_EQ(PhotoDateToAbsoluteTime(1e15 - 1, gmt), (1e15 - 1 - 366) * 86400.0);
    EXPECT_EQ(PhotoDateToAbsoluteTime(-1e15 + 1, gmt), (-1e15 + 1 - 366) * 86400.0);
}

TEST(PhotoDateTest, DaylightSavingChangesUnderPinnedZones) {
    struct Case {
        const char *zone;
        Ymd date;
        int32_t hour, minute;
        double utcHoursFromMidnight;  // the instant, in hours from 00:00 GMT of the date
        int32_t localHour, localMinute;  // the wall clock of that instant
    } cases[] = {
        {"Europe/Berlin", {2021, 7, 1}, 12, 0, 10, 12, 0},
        {"Europe/Berlin", {2021, 1, 15}, 12, 0, 11, 12, 0},
        {"Europe/Berlin", {2021, 3, 28}, 2, 30, 1.5, 3, 30},     // skipped: forward by the gap
        {"Europe/Berlin", {2021, 10, 31}, 2, 30, 0.5, 2, 30},    // twice: the first occurrence
        {"America/Sao_Paulo", {2018, 11, 4}, 0, 0, 3, 1, 0},     // skipped midnight stays on its day
        {"America/Sao_Paulo", {2019, 2, 16}, 23, 30, 25.5, 23, 30},  // twice: the first occurrence
        {"America/Sao_Paulo", {2020, 11, 1}, 0, 0, 3, 0, 0},     // no daylight saving any more
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.date.y << "-" << c.date.m << "-" << c.date.d);
        const auto z = zone(c.zone);
        const PhotoDate date =
            PhotoDateFromYearMonthDay(c.date.y, c.date.m, c.date.d) + PhotoDateTimeOfDay(c.hour, c.minute, 0);
        const NSTimeInterval t = PhotoDateToAbsoluteTime(date, z);
        const double midnightGMT = (PhotoDateFromYearMonthDay(c.date.y, c.date.m, c.date.d) - 366) * 86400.0;
        EXPECT_DOUBLE_EQ((t - midnightGMT) / 3600.0, c.utcHoursFromMidnight);
        const PhotoDate back = PhotoDateFromAbsoluteTime(t, z);
        int32_t h, m;
        PhotoDateGetTime(back, &h, &m, nullptr);
        EXPECT_EQ(PhotoDateDay(back), PhotoDateDay(date));
        EXPECT_EQ(h, c.localHour);
        EXPECT_EQ(m, c.localMinute);
        auto calendarDate = PhotoDateToCalendarDate(date, z);
        EXPECT_EQ(calendarDate->hourOfDay(), c.localHour);
    }
}

TEST(PhotoDateTest, MidnightStaysOnItsDayThroughAbsoluteTime) {
    for (const char *name : {"Europe/Berlin", "America/Sao_Paulo"}) {
        const auto z = zone(name);
        int moved = 0;
        for (PhotoDate day = PhotoDateFromYearMonthDay(1900, 1, 1); day < PhotoDateFromYearMonthDay(2101, 1, 1);
             day += 1) {
            const PhotoDate back = PhotoDateFromAbsoluteTime(PhotoDateToAbsoluteTime(day, z), z);
            if (PhotoDateDay(back) != day && ++moved < 5) ADD_FAILURE() << name << " day " << day;
        }
        EXPECT_EQ(moved, 0) << name;
    }
}

TEST(PhotoDateTest, CLibraryTimesUnderAPinnedZone) {
    ScopedTZ tz("Europe/Berlin");
    const PhotoDate summerNoon = PhotoDateFromYearMonthDay(2021, 7, 1) + PhotoDateTimeOfDay(12, 0, 0);
    EXPECT_EQ(PhotoDateToTimeT(summerNoon), 1625133600);  // 10:00 GMT
    EXPECT_EQ(PhotoDateFromTimeT(1625133600), summerNoon);
    const PhotoDate winterNoon = PhotoDateFromYearMonthDay(2021, 1, 15) + PhotoDateTimeOfDay(12, 0, 0);
    EXPECT_EQ(PhotoDateFromTimeT(PhotoDateToTimeT(winterNoon)), winterNoon);
}

TEST(PhotoDateTest, TextForms) {
    const PhotoDate date = PhotoDateFromYearMonthDay(2008, 2, 5) + PhotoDateTimeOfDay(13, 4, 5);
    EXPECT_EQ(PhotoDateExifString(date)->UTF8String(), "2008:02:05 13:04:05");
    EXPECT_EQ(PhotoDateYearMonthDayString(date)->UTF8String(), "2008 2 5");
    const KRGregorianDate g = PhotoDateToGregorianDate(date);
    EXPECT_TRUE(g.year == 2008 && g.month == 2 && g.day == 5 && g.hour == 13 && g.minute == 4 && g.second == 5);
    EXPECT_EQ(PhotoDateFromGregorianDate(g), date);
    KRGregorianDate overflow = g;
    overflow.hour = 25;  // runs on into the next day
    EXPECT_EQ(PhotoDateCompare(PhotoDateFromGregorianDate(overflow), date + 12.0 / 24), 0);
}

class CalendarInfoTest : public kr_test::DefaultsFixture {};

TEST_F(CalendarInfoTest, MonthAndWeekdayNamesPerLocale) {
    struct Case {
        const char *locale;
        const char *january, *march, *december, *sunday;
        const char *monthYear;  // March 2024
        int32_t firstWeekday;
    } cases[] = {
        {"de_DE", "Januar", "März", "Dezember", "Sonntag", "März 2024", 1},
        {"ja_JP", "1月", "3月", "12月", "日曜日", "2024年 3月", 0},
        {"en_US", "January", "March", "December", "Sunday", "March 2024", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        auto info = CalendarInfoDictionaryForLocale(NSSTR(c.locale));
        EXPECT_EQ(CalendarInfoMonthName(1, info)->UTF8String(), c.january);
        EXPECT_EQ(CalendarInfoMonthName(3, info)->UTF8String(), c.march);
        EXPECT_EQ(CalendarInfoMonthName(12, info)->UTF8String(), c.december);
        EXPECT_EQ(CalendarInfoWeekdayName(0, info)->UTF8String(), c.sunday);
        EXPECT_EQ(CalendarInfoMonthYearString(3, 2024, info)->UTF8String(), c.monthYear);
        EXPECT_EQ(CalendarInfoFirstWeekdayOffset(info), c.firstWeekday);
        EXPECT_FALSE(CalendarInfoMonthName(0, info));
        EXPECT_FALSE(CalendarInfoMonthName(13, info));
        EXPECT_FALSE(CalendarInfoWeekdayName(7, info));
        for (int m = 1; m <= 12; ++m) EXPECT_TRUE(CalendarInfoAbbreviatedMonthName(m, info)) << m;
        for (int w = 0; w < 7; ++w) EXPECT_EQ(CalendarInfoAbbreviatedWeekdayName(w, info)->length(), 1u) << w;
    }
    EXPECT_EQ(CalendarInfoYearString(2024, CalendarInfoDictionaryForLocale("ja_JP"_ns))->UTF8String(), "2024年");
    EXPECT_EQ(CalendarInfoYearString(2024, CalendarInfoDictionaryForLocale("de_DE"_ns))->UTF8String(), "2024");
}

TEST_F(CalendarInfoTest, WeekStartOffsetMovesSunday) {
    NSUserDefaults::standardUserDefaults()->setInteger(1, "CalendarWeekStartOffset"_ns);
    EXPECT_EQ(CalendarInfoFirstWeekdayOffset(CalendarInfoDictionaryForLocale("en_US"_ns)), 1);
    EXPECT_EQ(CalendarInfoFirstWeekdayOffset(CalendarInfoDictionaryForLocale("de_DE"_ns)), 2);
}
