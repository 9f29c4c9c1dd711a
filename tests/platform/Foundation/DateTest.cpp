// Dates, time zones and calendar dates.
#include "platform/Foundation/Foundation.h"
#include "platform/Foundation/NSDateFormatter.h"

#include <gtest/gtest.h>
#include <unicode/simpletz.h>
#include <unicode/timezone.h>

#include <limits>
#include <memory>

namespace {

std::string text(const Ref<NSString> &s) { return kr::toStdString(s); }

// Runs each test with a known default zone and puts the old one back.
class DateZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = NSTimeZone::defaultTimeZone();
        paris = NSTimeZone::timeZoneWithName("Europe/Paris"_ns);
        ASSERT_TRUE(paris);
        NSTimeZone::setDefaultTimeZone(paris);
    }
    void TearDown() override { NSTimeZone::setDefaultTimeZone(saved); }
    Ref<NSTimeZone> saved, paris;
};

TEST(DateTest, ReferenceDateAndArithmetic) {
    auto d = NSDate::dateWithTimeIntervalSinceReferenceDate(0);
    EXPECT_DOUBLE_EQ(d->timeIntervalSince1970(), 978307200.0);
    EXPECT_DOUBLE_EQ(NSDate::dateWithTimeIntervalSince1970(0)->timeIntervalSinceReferenceDate(), -978307200.0);
    auto later = d->dateByAddingTimeInterval(90.5);
    EXPECT_DOUBLE_EQ(later->timeIntervalSinceDate(d), 90.5);
    EXPECT_EQ(d->compare(later), NSOrderedAscending);
    EXPECT_EQ(later->compare(d), NSOrderedDescending);
    EXPECT_EQ(d->earlierDate(later).get(), d.get());
    EXPECT_EQ(d->laterDate(later).get(), later.get());
    EXPECT_TRUE(d->isEqual(NSDate::dateWithTimeIntervalSinceReferenceDate(0)));
    EXPECT_EQ(d->hash(), NSDate::dateWithTimeIntervalSinceReferenceDate(0)->hash());
    EXPECT_NEAR(NSDate::date()->timeIntervalSinceNow(), 0.0, 5.0);
    EXPECT_LT(NSDate::distantPast()->compare(d), 0);
    EXPECT_GT(NSDate::distantFuture()->compare(d), 0);
    auto sorted = NSArray::arrayWithObjects(later, d)->sortedArrayUsingSelector(SEL("compare:"));
    EXPECT_EQ(sorted->firstObject().get(), static_cast<NSObject *>(d.get()));
}

TEST(TimeZoneTest, OffsetsAndDaylightSaving) {
    auto paris = NSTimeZone::timeZoneWithName("Europe/Paris"_ns);
    ASSERT_TRUE(paris);
    EXPECT_EQ(text(paris->name()), "Europe/Paris");
    auto winter = NSDate::dateWithTimeIntervalSinceReferenceDate(0);                // 2001-01-01
    auto summer = NSDate::dateWithTimeIntervalSinceReferenceDate(181.0 * 86400.0);  // 2001-07-01
    EXPECT_EQ(paris->secondsFromGMTForDate(winter), 3600);
    EXPECT_EQ(paris->secondsFromGMTForDate(summer), 7200);
    EXPECT_FALSE(paris->isDaylightSavingTimeForDate(winter));
    EXPECT_TRUE(paris->isDaylightSavingTimeForDate(summer));
    EXPECT_DOUBLE_EQ(paris->daylightSavingTimeOffsetForDate(summer), 3600.0);
    auto ny = NSTimeZone::timeZoneWithName("America/New_York"_ns);
    EXPECT_EQ(ny->secondsFromGMTForDate(winter), -5 * 3600);
    EXPECT_EQ(text(ny->abbreviationForDate(winter)), "EST");
    EXPECT_EQ(text(ny->abbreviationForDate(summer)), "EDT");
    EXPECT_FALSE(NSTimeZone::timeZoneWithName("Not/AZone"_ns));
    EXPECT_FALSE(NSTimeZone::timeZoneWithName(""_ns));
    auto fixed = NSTimeZone::timeZoneForSecondsFromGMT(-3 * 3600 - 1800);
    EXPECT_EQ(fixed->secondsFromGMTForDate(summer), -12600);
    EXPECT_FALSE(NSTimeZone::timeZoneForSecondsFromGMT(30 * 3600));
    EXPECT_TRUE(NSTimeZone::timeZoneWithAbbreviation("PST"_ns)->isEqual(NSTimeZone::timeZoneWithName("America/Los_Angeles"_ns)));
    EXPECT_TRUE(NSTimeZone::systemTimeZone());
}

// A zone of one offset answers as ICU's own zone of that offset at any
// time, also at and beyond the calendar's ends; asked again, zones by offset
// and by name are the same zones.
TEST(TimeZoneTest, FixedOffsetsAreThoseOfICU) {
    const double times[] = {0, -1, 1e9, -1e9, 4.7e13, -4.7e13, 4.8e13, -4.8e13, 1e20, -1e20,
                            std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (NSInteger seconds : {0L, 1L, -1L, 3600L, -12600L, 5 * 3600L + 45 * 60, 18 * 3600L, -18 * 3600L}) {
        auto zone = NSTimeZone::timeZoneForSecondsFromGMT(seconds);
        ASSERT_TRUE(zone) << seconds;
        icu::SimpleTimeZone icuZone(int32_t(seconds * 1000), icu::UnicodeString("X", -1, US_INV));
        for (double t : times) {
            UErrorCode err = U_ZERO_ERROR;
            int32_t raw = 0, dst = 0;
            icuZone.getOffset((t + NSTimeIntervalSince1970) * 1000.0, false, raw, dst, err);
            EXPECT_EQ(zone->secondsFromGMTForTimeInterval(t), U_FAILURE(err) ? 0 : (raw + dst) / 1000)
                << seconds << " at " << t;
        }
        EXPECT_TRUE(zone->isEqual(NSTimeZone::timeZoneForSecondsFromGMT(seconds)));
    }
    EXPECT_EQ(text(NSTimeZone::timeZoneForSecondsFromGMT(-12600)->name()), "GMT-0330");
    EXPECT_EQ(text(NSTimeZone::timeZoneForSecondsFromGMT(3601)->name()), "GMT+01:00:01");
    for (const char *name : {"Europe/Paris", "GMT", "UTC", "Asia/Kolkata"}) {
        auto a = NSTimeZone::timeZoneWithName(NSString::stringWithUTF8String(name));
        auto b = NSTimeZone::timeZoneWithName(NSMutableString::stringWithString(NSString::stringWithUTF8String(name)));
        ASSERT_TRUE(a && b) << name;
        EXPECT_TRUE(a->isEqual(b)) << name;
        EXPECT_EQ(text(a->name()), name);
    }
    EXPECT_FALSE(NSTimeZone::timeZoneWithName("Not/AZone"_ns));
    EXPECT_EQ(NSTimeZone::timeZoneWithName("Asia/Kolkata"_ns)->secondsFromGMTForTimeInterval(0), 5 * 3600 + 1800);
}

// A named zone answers as ICU's zone of that name at any time: those of one
// offset for ever as those that changed it (Tokyo kept its mean solar time
// until 1888).
TEST(TimeZoneTest, NamedZonesAreThoseOfICU) {
    const double times[] = {0, -1, 1e9, -1e9, -4e9, 234763200, 4.7e13, -4.7e13, 4.8e13, -4.8e13, 1e20, -1e20};
    for (const char *name : {"GMT", "UTC", "Etc/GMT+5", "Etc/GMT-14", "Asia/Tokyo", "Asia/Kolkata", "Europe/Paris"}) {
        auto zone = NSTimeZone::timeZoneWithName(NSString::stringWithUTF8String(name));
        ASSERT_TRUE(zone) << name;
        std::unique_ptr<icu::TimeZone> icuZone(icu::TimeZone::createTimeZone(icu::UnicodeString(name, -1, US_INV)));
        for (double t : times) {
            UErrorCode err = U_ZERO_ERROR;
            int32_t raw = 0, dst = 0;
            icuZone->getOffset((t + NSTimeIntervalSince1970) * 1000.0, false, raw, dst, err);
            EXPECT_EQ(zone->secondsFromGMTForTimeInterval(t), U_FAILURE(err) ? 0 : (raw + dst) / 1000)
                << name << " at " << t;
        }
    }
    EXPECT_EQ(NSTimeZone::timeZoneWithName("Etc/GMT+5"_ns)->secondsFromGMTForTimeInterval(1e9), -5 * 3600);
    EXPECT_EQ(NSTimeZone::timeZoneWithName("Asia/Tokyo"_ns)->secondsFromGMTForTimeInterval(-4e9), 9 * 3600 + 18 * 60 + 59);
    EXPECT_EQ(NSTimeZone::timeZoneWithName("Asia/Tokyo"_ns)->secondsFromGMTForTimeInterval(0), 9 * 3600);
}

TEST_F(DateZoneTest, DefaultZoneIsSettable) {
    EXPECT_TRUE(NSTimeZone::defaultTimeZone()->isEqual(paris));
    EXPECT_EQ(text(NSDate::dateWithTimeIntervalSinceReferenceDate(0)->description()), "2001-01-01 01:00:00 +0100");
    NSTimeZone::setDefaultTimeZone(nullptr);
    EXPECT_TRUE(NSTimeZone::defaultTimeZone()->isEqual(NSTimeZone::systemTimeZone()));
}

TEST_F(DateZoneTest, CalendarFieldsInTheZone) {
    struct Case {
        NSTimeInterval t;
        int year, month, day, hour, minute, second, weekday, dayOfYear;
    } cases[] = {
        {0, 2001, 1, 1, 1, 0, 0, 1, 1},                          // Monday
        {-3600.0 - 1, 2000, 12, 31, 23, 59, 59, 0, 366},         // leap year's last day, Sunday
        {5.0 * 365 * 86400 + 86400 * 58 + 0.0, 2006, 2, 27, 1, 0, 0, 1, 58},
        {-978307200.0, 1970, 1, 1, 1, 0, 0, 4, 1},
        {-31622400.0 - 978307200.0 * 2, 1937, 12, 31, 0, 0, 0, 5, 365},  // Paris kept GMT then
    };
    for (const Case &c : cases) {
        auto d = NSCalendarDate::dateWithDate(NSDate::dateWithTimeIntervalSinceReferenceDate(c.t), nullptr, paris);
        EXPECT_EQ(d->yearOfCommonEra(), c.year) << c.t;
        EXPECT_EQ(d->monthOfYear(), c.month) << c.t;
        EXPECT_EQ(d->dayOfMonth(), c.day) << c.t;
        EXPECT_EQ(d->hourOfDay(), c.hour) << c.t;
        EXPECT_EQ(d->minuteOfHour(), c.minute) << c.t;
        EXPECT_EQ(d->secondOfMinute(), c.second) << c.t;
        EXPECT_EQ(d->dayOfWeek(), c.weekday) << c.t;
        EXPECT_EQ(d->dayOfYear(), c.dayOfYear) << c.t;
    }
    auto first = NSCalendarDate::dateWithYear(1, 1, 1, 12, 0, 0, NSTimeZone::timeZoneWithName("UTC"_ns));
    EXPECT_EQ(first->dayOfCommonEra(), 1);
    EXPECT_EQ(NSCalendarDate::dateWithYear(2001, 1, 1, 0, 0, 0, paris)->dayOfCommonEra(), 730486);
}

TEST_F(DateZoneTest, BuildsDatesFromFieldsAcrossDaylightSaving) {
    auto d = NSCalendarDate::dateWithYear(2007, 7, 15, 14, 30, 5, paris);
    EXPECT_EQ(text(d->description()), "2007-07-15 14:30:05 +0200");
    EXPECT_EQ(d->hourOfDay(), 14);
    // Fields that overflow roll over.
    auto rolled = NSCalendarDate::dateWithYear(2007, 13, 32, 0, 0, 0, paris);
    EXPECT_EQ(text(rolled->descriptionWithCalendarFormat("%Y-%m-%d"_ns)), "2008-02-01");
    // Adding a month clamps to the month's end; adding days keeps the local time
    // across the change to summer time (2007-03-25 in Paris).
    auto jan31 = NSCalendarDate::dateWithYear(2007, 1, 31, 10, 0, 0, paris);
    EXPECT_EQ(text(jan31->dateByAddingYears(0, 1, 0, 0, 0, 0)->descriptionWithCalendarFormat("%Y-%m-%d %H"_ns)),
              "2007-02-28 10");
    auto beforeChange = NSCalendarDate::dateWithYear(2007, 3, 24, 12, 0, 0, paris);
    auto after = beforeChange->dateByAddingYears(0, 0, 1, 0, 0, 0);
    EXPECT_EQ(after->hourOfDay(), 12);
    EXPECT_DOUBLE_EQ(after->timeIntervalSinceDate(beforeChange), 23 * 3600.0);
    EXPECT_EQ(text(jan31->dateByAddingYears(1, 0, 0, -11, 0, 0)->description()), "2008-01-30 23:00:00 +0100");
}

TEST_F(DateZoneTest, FormatsWithCalendarDirectives) {
    auto d = NSCalendarDate::dateWithYear(2007, 6, 5, 15, 4, 9, paris);
    struct Case {
        const char *format;
        const char *expected;
    } cases[] = {
        {"%a, %d %b %Y %H:%M:%S %z", "Tue, 05 Jun 2007 15:04:09 +0200"},
        {"%A %B %e %y", "Tuesday June 5 07"},
        {"%I:%M %p|%j|%w|%%|%F", "03:04 PM|156|2|%|000"},
        {"%Y:%m:%d %H:%M:%S", "2007:06:05 15:04:09"},
        {"%Q stays", "%Q stays"},
    };
    for (const Case &c : cases) EXPECT_EQ(text(d->descriptionWithCalendarFormat(NSSTR(c.format))), c.expected);
    d->setCalendarFormat("%d/%m"_ns);
    EXPECT_EQ(text(d->description()), "05/06");
    d->setTimeZone(NSTimeZone::timeZoneWithName("America/New_York"_ns));
    EXPECT_EQ(text(d->descriptionWithCalendarFormat("%H:%M %Z"_ns)), "09:04 EDT");
}

// One formatter asked again after each change of its pattern, styles,
// locale, own zone or the default zone answers in the new settings (ICU's
// texts for 2001-01-01 00:00 UTC).
TEST_F(DateZoneTest, AFormatterFollowsEveryChangeOfItsSettings) {
    auto f = makeRef<NSDateFormatter>();
    auto d = NSDate::dateWithTimeIntervalSinceReferenceDate(0);
    f->setLocaleIdentifier("en_US"_ns);
    f->setDateFormat("yyyy-MM-dd HH:mm"_ns);
    EXPECT_EQ(text(f->stringFromDate(d)), "2001-01-01 01:00");  // the default zone, Paris
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
    EXPECT_EQ(text(f->stringFromDate(d)), "2001-01-01 00:00");
    f->setTimeZone(NSTimeZone::timeZoneWithName("America/New_York"_ns));
    EXPECT_EQ(text(f->stringFromDate(d)), "2000-12-31 19:00");
    f->setDateFormat("HH:mm"_ns);
    EXPECT_EQ(text(f->stringFromDate(d)), "19:00");
    f->setDateFormat(nullptr);
    f->setTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
    EXPECT_EQ(text(f->stringFromDate(d)), "");  // no pattern and no style
    f->setDateStyle(NSDateFormatterMediumStyle);
    EXPECT_EQ(text(f->stringFromDate(d)), "Jan 1, 2001");
    f->setDateStyle(NSDateFormatterLongStyle);
    EXPECT_EQ(text(f->stringFromDate(d)), "January 1, 2001");
    f->setLocaleIdentifier("de_DE"_ns);
    EXPECT_EQ(text(f->stringFromDate(d)), "1. Januar 2001");
    EXPECT_EQ(text(f->stringFromDate(NSDate::dateWithTimeIntervalSinceReferenceDate(86400 * 31))), "1. Februar 2001");
}

TEST_F(DateZoneTest, ParsesTextInACalendarFormat) {
    auto exif = NSCalendarDate::dateWithString("2007:06:05 15:04:09"_ns, "%Y:%m:%d %H:%M:%S"_ns);
    ASSERT_TRUE(exif);
    EXPECT_TRUE(exif->isEqual(NSCalendarDate::dateWithYear(2007, 6, 5, 15, 4, 9, paris)));  // default zone

    auto rss = NSCalendarDate::dateWithString("Tue, 05 Jun 2007 13:04:09 GMT"_ns, "%a, %d %b %Y %H:%M:%S %Z"_ns);
    ASSERT_TRUE(rss);
    EXPECT_DOUBLE_EQ(rss->timeIntervalSinceReferenceDate(), exif->timeIntervalSinceReferenceDate());
    auto pdt = NSCalendarDate::dateWithString("Tue, 05 Jun 2007 06:04:09 PDT"_ns, "%a, %d %b %Y %H:%M:%S %Z"_ns);
    ASSERT_TRUE(pdt);
    EXPECT_DOUBLE_EQ(pdt->timeIntervalSinceReferenceDate(), exif->timeIntervalSinceReferenceDate());
    auto numericZone = NSCalendarDate::dateWithString("Tue, 05 Jun 2007 15:34:09 +0230"_ns, "%a, %d %b %Y %H:%M:%S %Z"_ns);
    ASSERT_TRUE(numericZone);
    EXPECT_DOUBLE_EQ(numericZone->timeIntervalSinceReferenceDate(), exif->timeIntervalSinceReferenceDate());
    EXPECT_FALSE(NSCalendarDate::dateWithString("Tue, 05 Jun 2007 15:34:09 +99"_ns, "%a, %d %b %Y %H:%M:%S %Z"_ns));
    auto offset = NSCalendarDate::dateWithString("2007-06-05 16:04:09 +0300"_ns, "%Y-%m-%d %H:%M:%S %z"_ns);
    ASSERT_TRUE(offset);
    EXPECT_DOUBLE_EQ(offset->timeIntervalSinceReferenceDate(), exif->timeIntervalSinceReferenceDate());
    // Whole day and month names in any case, and a zone by its name.
    auto named = NSCalendarDate::dateWithString("WEDNESDAY, 05 september 2007 15:04:09 Europe/Paris"_ns,
                                                "%a, %d %b %Y %H:%M:%S %Z"_ns);
    ASSERT_TRUE(named);
    EXPECT_TRUE(named->isEqual(NSCalendarDate::dateWithYear(2007, 9, 5, 15, 4, 9, paris)));
    EXPECT_FALSE(NSCalendarDate::dateWithString("Wed, 05 Septem 2007 15:04:09 GMT"_ns, "%a, %d %b %Y %H:%M:%S %Z"_ns));
    auto pm = NSCalendarDate::dateWithString("june 5 2007 3:04 pm"_ns, "%B %d %Y %I:%M %p"_ns);
    ASSERT_TRUE(pm);
    EXPECT_EQ(pm->hourOfDay(), 15);

    const char *bad[] = {"2007:13:05 15:04:09", "2007:02:30 15:04:09", "2007:06:05", "2007:06:05 15:04:09 extra",
                         "", "0000:00:00 00:00:00", "2007:06:05 24:00:00"};
    for (const char *b : bad)
        EXPECT_FALSE(NSCalendarDate::dateWithString(NSSTR(b), "%Y:%m:%d %H:%M:%S"_ns)) << b;
    EXPECT_FALSE(NSCalendarDate::dateWithString("Tue, 05 Jun 2007 13:04:09 XYZ"_ns, "%a, %d %b %Y %H:%M:%S %Z"_ns));
}

TEST_F(DateZoneTest, ReadsBackWhatItWrites) {
    auto formats = {"%Y-%m-%d %H:%M:%S %z", "%a, %d %b %Y %H:%M:%S %Z", "%Y:%m:%d %H:%M:%S"};
    for (NSTimeInterval t : {-1e9, 0.0, 2.5e8, 1e9}) {
        auto d = NSCalendarDate::dateWithDate(NSDate::dateWithTimeIntervalSinceReferenceDate(t), nullptr, paris);
        for (const char *f : formats) {
            auto written = d->descriptionWithCalendarFormat(NSSTR(f));
            auto back = NSCalendarDate::dateWithString(written, NSSTR(f));
            ASSERT_TRUE(back) << text(written);
            EXPECT_DOUBLE_EQ(back->timeIntervalSinceReferenceDate(), t) << text(written);
        }
    }
}

}  // namespace
