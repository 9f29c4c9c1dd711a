// The calendar store over iCalendar files, checked against a plain Python
// reader of the same files, with repeating events against hand-worked
// dates; and the loader's availability check.
#include "Utils/CalendarStore.h"
#include "UtilsTestSupport.h"

#include "platform/Foundation/NSTimeZone.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

std::string s(const Ref<NSString> &text) { return text ? text->UTF8String() : ""; }

void writeText(const Ref<NSString> &path, const std::string &text) {
    std::ofstream out(path->UTF8String(), std::ios::binary);
    out << text;
}

const char kFamily[] =
    "BEGIN:VCALENDAR\r\n"
    "VERSION:2.0\r\n"
    "PRODID:-//Hand written//EN\r\n"
    "X-WR-CALNAME:Family\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:a@test\r\n"
    "DTSTAMP:20080101T000000Z\r\n"
    "DTSTART:20080205T130405Z\r\n"
    "DTEND:20080205T143000Z\r\n"
    "SUMMARY:Dentist\\, then lunch\r\n"
    "LOCATION:Main St\\; corner\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:b@test\r\n"
    "DTSTAMP:20080101T000000Z\r\n"
    "DTSTART;VALUE=DATE:20080210\r\n"
    "DTEND;VALUE=DATE:20080212\r\n"
    "SUMMARY:A long weekend trip whose name is folded over more than one line o\r\n"
    " f the file\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:c@test\r\n"
    "DTSTAMP:20080101T000000Z\r\n"
    "DTSTART:20080207T090000\r\n"
    "DTEND:20080207T093000\r\n"
    "SUMMARY:Floating caf\xc3\xa9\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// Daily at 08:00 UTC for five days from 4 February 2008, without the 6th.
const char kWork[] =
    "BEGIN:VCALENDAR\r\n"
    "VERSION:2.0\r\n"
    "PRODID:-//Hand written//EN\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:r@test\r\n"
    "DTSTAMP:20080101T000000Z\r\n"
    "DTSTART:20080204T080000Z\r\n"
    "DTEND:20080204T083000Z\r\n"
    "RRULE:FREQ=DAILY;COUNT=5\r\n"
    "EXDATE:20080206T080000Z\r\n"
    "SUMMARY:Stand-up\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

std::string runOracle(const Ref<NSString> &path) {
    return kr_test::commandOutput("LC_ALL=C.UTF-8 TZ=UTC python3 '" KR_TEST_DATA_DIR "/ics_oracle.py' '" + s(path) + "'") +
           "\n";
}

std::string lineOf(const Ref<CalEvent> &e) {
    return s(e->uid()) + "|" + s(e->title()) + "|" + s(e->location()) + "|" +
           std::to_string(long(e->startDate()->timeIntervalSince1970())) + "|" +
           std::to_string(long(e->endDate()->timeIntervalSince1970())) + "|" + (e->isAllDay() ? "1" : "0") + "\n";
}

Ref<NSDate> utc(int year, int month, int day, int hour = 0) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    return NSDate::dateWithTimeIntervalSince1970(double(timegm(&t)));
}

class CalendarStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
        writeText(mFolder / "family.ics", kFamily);
        writeText(mFolder / "work.ics", kWork);
    }
    void TearDown() override { NSTimeZone::setDefaultTimeZone(nullptr); }
    Ref<CalCalendarStore> store() const { return CalCalendarStore::calendarStoreWithFolder(mFolder.path()); }
    Ref<NSArray> calendarsNamed(const char *uid) const {
        auto all = store()->calendars();
        for (NSUInteger i = 0; i < all->count(); ++i)
            if (s(kr_cast<CalCalendar>(all->objectAtIndex(i))->uid()) == uid)
                return NSArray::arrayWithObject(all->objectAtIndex(i));
        return NSArray::array();
    }

    kr_test::ScratchFolder mFolder;
};

TEST_F(CalendarStoreTest, EventsAgreeWithAPlainReader) {
    auto events = store()->eventsWithStartDate(utc(2008, 1, 1), utc(2009, 1, 1), calendarsNamed("family.ics"));
    std::string ours;
    for (NSUInteger i = 0; i < events->count(); ++i) ours += lineOf(kr_cast<CalEvent>(events->objectAtIndex(i)));
    const std::string oracle = runOracle(mFolder / "family.ics");
    ASSERT_NE(oracle.find("a@test|Dentist, then lunch|Main St; corner|"), std::string::npos) << oracle;
    EXPECT_EQ(ours, oracle);
    ASSERT_EQ(events->count(), 3u);
    EXPECT_EQ(s(kr_cast<CalEvent>(events->objectAtIndex(0))->calendar()->title()), "Family");
}

// A calendar written by Python's own writer (escapes, lines folded at 75
// octets, inside no character) reads back as the writer meant it.
TEST_F(CalendarStoreTest, ACalendarWrittenByAnotherWriterReadsBack) {
    const std::string expected = kr_test::commandOutput("LC_ALL=C.UTF-8 TZ=UTC python3 '" KR_TEST_DATA_DIR
                                                        "/ics_oracle.py' write '" + s(mFolder / "py.ics") + "'") +
                                 "\n";
    ASSERT_NE(expected.find("w@py|"), std::string::npos) << expected;
    auto calendars = calendarsNamed("py.ics");
    ASSERT_EQ(calendars->count(), 1u);
    EXPECT_EQ(s(kr_cast<CalCalendar>(calendars->objectAtIndex(0))->title()), "Py cal, one");
    auto events = store()->eventsWithStartDate(utc(2008, 1, 1), utc(2009, 1, 1), calendars);
    std::string ours;
    for (NSUInteger i = 0; i < events->count(); ++i) {
        std::string line = lineOf(kr_cast<CalEvent>(events->objectAtIndex(i)));
        for (std::size_t at = line.find('\n'); at + 1 < line.size(); at = line.find('\n', at + 2))
            line.replace(at, 1, "\\n");
        ours += line;
    }
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(events->count(), 4u) << "three weekly occurrences and a two-day event";
}

TEST_F(CalendarStoreTest, RepeatingEventsAndRanges) {
    struct Case {
        const char *what;
        Ref<NSDate> from, to;
        std::vector<int> days;  // February days of the stand-ups found
    } cases[] = {
        {"the whole run without its exception", utc(2008, 2, 1), utc(2008, 3, 1), {4, 5, 7, 8}},
        {"a range ending at the start of an occurrence", utc(2008, 2, 1), utc(2008, 2, 5, 8), {4}},
        {"a range starting inside an occurrence", utc(2008, 2, 7, 8) , utc(2008, 2, 7, 9), {7}},
        {"a range after the last", utc(2008, 2, 9), utc(2008, 3, 1), {}},
    };
    for (const Case &c : cases) {
        auto events = store()->eventsWithStartDate(c.from, c.to, calendarsNamed("work.ics"));
        std::vector<int> days;
        for (NSUInteger i = 0; i < events->count(); ++i) {
            auto e = kr_cast<CalEvent>(events->objectAtIndex(i));
            days.push_back(int((e->startDate()->timeIntervalSince1970() - utc(2008, 2, 1)->timeIntervalSince1970()) /
                               86400) + 1);
            EXPECT_EQ(e->endDate()->timeIntervalSince1970() - e->startDate()->timeIntervalSince1970(), 1800);
            EXPECT_EQ(s(e->calendar()->title()), "work");
        }
        EXPECT_EQ(days, c.days) << c.what;
    }
    // An event ending exactly at the range's start is not in it.
    auto after = store()->eventsWithStartDate(utc(2008, 2, 5, 14) , utc(2008, 2, 6), calendarsNamed("family.ics"));
    EXPECT_EQ(after->count(), 1u);
    auto atEnd = NSDate::dateWithTimeIntervalSince1970(utc(2008, 2, 5, 14)->timeIntervalSince1970() + 1800);
    EXPECT_EQ(store()->eventsWithStartDate(atEnd, utc(2008, 2, 6), calendarsNamed("family.ics"))->count(), 0u);
}

TEST_F(CalendarStoreTest, OnlyRegularCalendarFilesOfTheFolder) {
    kr_test::ScratchFolder outside;
    writeText(outside / "secret.ics", kWork);
    ASSERT_EQ(::symlink(s(outside / "secret.ics").c_str(), s(mFolder / "link.ics").c_str()), 0);
    writeText(mFolder / "notes.txt", kWork);
    writeText(mFolder / "broken.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:cut");
    writeText(mFolder / "empty.ics", "");
    {
        int fd = ::open(s(mFolder / "huge.ics").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(CalCalendarStore::kMaxCalendarFileBytes + 1)), 0);
        ::close(fd);
    }
    auto calendars = store()->calendars();
    std::string names;
    for (NSUInteger i = 0; i < calendars->count(); ++i)
        names += s(kr_cast<CalCalendar>(calendars->objectAtIndex(i))->uid()) + " ";
    EXPECT_EQ(names, "family.ics work.ics ");
    auto all = store()->eventsWithStartDate(utc(2008, 1, 1), utc(2009, 1, 1), nullptr);
    EXPECT_EQ(all->count(), 3u + 4u);
    EXPECT_EQ(CalCalendarStore::calendarStoreWithFolder(mFolder / "none")->calendars()->count(), 0u);
}

// ---- The loader ---------------------------------------------------------------------------

class CalendarStoreLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { CalendarStoreLoader::forgetAvailabilityCheck(); }
    void TearDown() override { CalendarStoreLoader::forgetAvailabilityCheck(); }
    static int answers() {
        return int(bool(CalendarStoreLoader::CalCalendarStoreClass())) + bool(CalendarStoreLoader::CalEventClass()) +
               bool(CalendarStoreLoader::CalDeletedRecordsKey()) +
               bool(CalendarStoreLoader::CalEventsChangedExternallyNotification()) +
               bool(CalendarStoreLoader::CalEventsChangedNotification()) +
               bool(CalendarStoreLoader::CalInsertedRecordsKey()) + bool(CalendarStoreLoader::CalUpdatedRecordsKey());
    }
    kr_test::ScratchFolder mData;
    kr_test::ScopedEnvironment mDataHome{"XDG_DATA_HOME", mData.str()};
};

TEST_F(CalendarStoreLoaderTest, AbsentStoreAnswersNilAndTheAnswerIsKept) {
    EXPECT_EQ(s(CalendarStoreLoader::calendarsFolder()), mData.str() + "/Kestro/Calendars");
    EXPECT_FALSE(CalendarStoreLoader::isCalendarStoreAvailable());
    EXPECT_EQ(answers(), 0);
    EXPECT_FALSE(CalCalendarStore::defaultCalendarStore());
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(mData / "Kestro/Calendars", true, nullptr));
    EXPECT_FALSE(CalendarStoreLoader::isCalendarStoreAvailable()) << "the first answer is kept";
    EXPECT_EQ(answers(), 0);
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(mData / "Kestro/Calendars/x")) << "nothing made";
}

TEST_F(CalendarStoreLoaderTest, PresentStoreHandsOutItsClassesAndNames) {
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(mData / "Kestro/Calendars", true, nullptr));
    writeText(mData / "Kestro/Calendars/work.ics", kWork);
    EXPECT_TRUE(CalendarStoreLoader::isCalendarStoreAvailable());
    EXPECT_EQ(answers(), 7);
    EXPECT_EQ(CalendarStoreLoader::CalEventClass(), CalEvent::classObject());
    EXPECT_EQ(s(CalendarStoreLoader::CalEventsChangedNotification()), "CalEventsChangedNotification");
    EXPECT_EQ(s(CalendarStoreLoader::CalUpdatedRecordsKey()), "CalUpdatedRecordsKey");
    auto store = CalCalendarStore::defaultCalendarStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->calendars()->count(), 1u);
}

}  // namespace
