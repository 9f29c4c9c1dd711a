// Calendar data of calendar projects: the iCalendar reader's events by day,
// recurrence rules against python-dateutil where both follow the iCalendar
// rules and by hand where ours differ, the bounds on broken rules, the local
// calendar listing of both classes, birthdays from vCards and subscribed
// calendars over a local HTTP server.
#include "Book/Theme/KRCalendarData.h"

#include "BookTestSupport.h"
#include "Utils/CalendarStore.h"
#include "platform/Foundation/NSTimeZone.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using booktest::home;
using booktest::writeFile;

std::string event(const std::string &lines) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

Ref<KRCalendarData> dataWith(const std::string &file, const std::string &text) {
    writeFile(home().calendars() + "/" + file, text);
    return KRCalendarData::initWithCalendarReferences(
        NSArray::arrayWithObject(NSString::stringWithUTF8String(file)), KRCalendarData::classObject());
}

std::vector<std::string> texts(const Ref<NSArray> &array) {
    std::vector<std::string> out;
    for (const id &o : *array) out.push_back(kr_cast<NSString>(o)->UTF8String());
    return out;
}

// The days from `first` to `last` (day numbers) that have events.
std::vector<int> daysWithEvents(const Ref<KRCalendarData> &data, int first, int last) {
    std::vector<int> days;
    for (int d = first; d <= last; ++d)
        if (data->eventsForPhotoDate(d + 0.5, false)->count()) days.push_back(d);
    return days;
}

std::vector<int> dateutilDays(const std::string &start, const std::string &rule) {
    const std::string command = "/usr/bin/python3 " KR_TEST_DATA_DIR "/rrule_days.py " + start + " '" + rule + "'";
    std::vector<int> days;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return days;
    int day;
    while (fscanf(pipe, "%d", &day) == 1) days.push_back(day);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return days;
}

int dayOf(int y, int m, int d) { return int(PhotoDateFromYearMonthDay(y, m, d)); }

class CalendarDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        CalendarStoreLoader::forgetAvailabilityCheck();
        KRCalendarData::setNeedRefresh();
    }
    void TearDown() override { CalendarStoreLoader::forgetAvailabilityCheck(); }
};

// ---- Events by day

TEST_F(CalendarDataTest, EventsLandOnTheDaysTheyCover) {
    struct Case {
        const char *lines;
        std::vector<int> days;
    } cases[] = {
        // A whole day: 1 January only.
        {"DTSTART;VALUE=DATE:20080101\r\nDTEND;VALUE=DATE:20080102\r\nSUMMARY:New Year\r\n", {2922}},
        // A start and no end: its day.
        {"DTSTART:20080105T220000\r\nSUMMARY:Late\r\n", {2926}},
        // Ten to eleven: its day.
        {"DTSTART:20080110T100000\r\nDTEND:20080110T110000\r\nSUMMARY:Hour\r\n", {2931}},
        // Three whole days.
        {"DTSTART:20080201\r\nDTEND:20080204\r\nSUMMARY:Trip\r\n", {2953, 2954, 2955}},
        // A start that is not a date: left out.
        {"DTSTART:2008\r\nDTEND:20080204\r\nSUMMARY:Broken\r\n", {}},
    };
    for (const Case &c : cases) {
        Ref<KRCalendarData> data = dataWith("case.ics", event(c.lines));
        EXPECT_EQ(daysWithEvents(data, 2900, 3000), c.days) << c.lines;
    }
}

TEST_F(CalendarDataTest, SummariesAreUnescapedAndCutAtALineBreak) {
    Ref<KRCalendarData> data = dataWith("s.ics",
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20080301\r\nSUMMARY:Tea\\, cake\\; more \\\\ here\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nDTSTART:20080301\r\nSUMMARY:First line\\nsecond line\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nDTSTART:20080301\r\nSUMMARY:Folded sum\r\n mary\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(texts(data->eventsForPhotoDate(dayOf(2008, 3, 1), false)),
              (std::vector<std::string>{"Tea, cake; more \\ here", "First line", "Folded summary"}));
}

TEST_F(CalendarDataTest, DatesReadTheirDigitsAndTimeOfDay) {
    EXPECT_DOUBLE_EQ(KRCalendarData::_parseDateString("20080101"), 2922);
    EXPECT_DOUBLE_EQ(KRCalendarData::_parseDateString("20080101T120000Z"), 2922.5);
    EXPECT_DOUBLE_EQ(KRCalendarData::_parseDateString("20000102T060000"), 1.25);
    EXPECT_EQ(KRCalendarData::_parseDateString("2008010"), kPhotoDateMissing);
    EXPECT_EQ(KRCalendarData::_parseDateString(""), kPhotoDateMissing);
}

// ---- Recurrence rules

TEST_F(CalendarDataTest, RulesAgreeWithDateutilWhereBothFollowTheStandard) {
    struct Case {
        const char *start, *rule;
    } cases[] = {
        {"20080103", "FREQ=DAILY;COUNT=10"},
        {"20080103", "FREQ=DAILY;INTERVAL=3;UNTIL=20080301"},
        {"20080103", "FREQ=DAILY;INTERVAL=40;COUNT=80"},
        {"20080107", "FREQ=WEEKLY;COUNT=30"},
        {"20080107", "FREQ=WEEKLY;INTERVAL=2;UNTIL=20090102"},
        {"20080107", "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=40"},
        {"20080108", "FREQ=WEEKLY;BYDAY=TU,TH,SA;COUNT=100"},
        {"20080101", "FREQ=MONTHLY;BYMONTHDAY=1,15;COUNT=50"},
        {"20080110", "FREQ=MONTHLY;BYMONTHDAY=10,20,28;COUNT=90"},
        {"20080115", "FREQ=MONTHLY;COUNT=60"},
        {"20080115", "FREQ=MONTHLY;INTERVAL=5;UNTIL=20151231"},
        {"20070310", "FREQ=YEARLY;COUNT=10"},
        {"20070310", "FREQ=YEARLY;INTERVAL=2;UNTIL=20170101"},
        {"20070310", "FREQ=YEARLY;BYMONTH=3,6,9;COUNT=20"},
    };
    for (const Case &c : cases) {
        Ref<KRCalendarData> data = dataWith("r.ics", event(std::string("DTSTART:") + c.start +
                                                          "\r\nSUMMARY:R\r\nRRULE:" + c.rule + "\r\n"));
        const int first = int(KRCalendarData::_parseDateString(c.start));
        EXPECT_EQ(daysWithEvents(data, first - 10, first + 3660), dateutilDays(c.start, c.rule)) << c.rule;
    }
}

TEST_F(CalendarDataTest, RulesWhereOurReadingDiffers) {
    const int jan25 = dayOf(2008, 1, 25);  // the last Friday of January 2008
    struct Case {
        const char *start, *rule;
        std::vector<int> days;
    } cases[] = {
        // Any negative ordinal is the last such weekday.
        {"20080125", "FREQ=MONTHLY;BYDAY=-1FR;COUNT=4", {jan25, dayOf(2008, 2, 29), dayOf(2008, 3, 28), dayOf(2008, 4, 25)}},
        {"20080125", "FREQ=MONTHLY;BYDAY=-2FR;COUNT=4", {jan25, dayOf(2008, 2, 29), dayOf(2008, 3, 28), dayOf(2008, 4, 25)}},
        // An interval without WKST: every week.
        {"20080107", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=4",
         {dayOf(2008, 1, 7), dayOf(2008, 1, 9), dayOf(2008, 1, 14), dayOf(2008, 1, 16)}},
        // With WKST: every other week.
        {"20080107", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;WKST=SU;COUNT=4",
         {dayOf(2008, 1, 7), dayOf(2008, 1, 9), dayOf(2008, 1, 21), dayOf(2008, 1, 23)}},
        // Three occurrences whatever the frequency.
        {"20080107", "FREQ=DAILY;COUNT=3", {dayOf(2008, 1, 7), dayOf(2008, 1, 8), dayOf(2008, 1, 9)}},
        {"20080107", "FREQ=WEEKLY;COUNT=3", {dayOf(2008, 1, 7), dayOf(2008, 1, 14), dayOf(2008, 1, 21)}},
        {"20080107", "FREQ=MONTHLY;COUNT=3", {dayOf(2008, 1, 7), dayOf(2008, 2, 7), dayOf(2008, 3, 7)}},
        {"20080107", "FREQ=YEARLY;COUNT=3", {dayOf(2008, 1, 7), dayOf(2009, 1, 7), dayOf(2010, 1, 7)}},
        // An unknown frequency: nothing.
        {"20080107", "FREQ=HOURLY;COUNT=3", {}},
        // Days of the year do not narrow the days.
        {"20080107", "FREQ=DAILY;BYYEARDAY=100;COUNT=3", {dayOf(2008, 1, 7), dayOf(2008, 1, 8), dayOf(2008, 1, 9)}},
        {"20080107", "FREQ=YEARLY;BYYEARDAY=1,200;COUNT=2", {dayOf(2008, 1, 7), dayOf(2009, 1, 7)}},
    };
    for (const Case &c : cases) {
        Ref<KRCalendarData> data = dataWith("d.ics", event(std::string("DTSTART:") + c.start +
                                                          "\r\nSUMMARY:D\r\nRRULE:" + c.rule + "\r\n"));
        EXPECT_EQ(daysWithEvents(data, dayOf(2008, 1, 1), dayOf(2010, 12, 31)), c.days) << c.rule;
    }
}

TEST_F(CalendarDataTest, AYearlyRuleAloneRunsTenYearsFromNow) {
    Ref<KRCalendarData> data = dataWith("y.ics", event("DTSTART:20070301\r\nSUMMARY:Y\r\nRRULE:FREQ=YEARLY\r\n"));
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const int endYear = utc.tm_year + 1900 + 10;
    std::vector<int> expected;
    for (int y = 2007; y <= endYear; ++y)
        if (dayOf(y, 3, 1) < PhotoDateAddYears(PhotoDateNow(), 10)) expected.push_back(dayOf(y, 3, 1));
    std::vector<int> got;
    for (int y = 2006; y <= endYear + 2; ++y)
        if (data->eventsForPhotoDate(dayOf(y, 3, 1), false)->count()) got.push_back(dayOf(y, 3, 1));
    EXPECT_EQ(got, expected);
}

TEST_F(CalendarDataTest, BrokenRulesEndAtTheSearchLimit) {
    // The project ends in 2008: no search runs past 2018.
    struct Case {
        const char *start, *rule;
        size_t days;
    } cases[] = {
        {"20080101", "FREQ=MONTHLY;BYMONTHDAY=40;COUNT=5", 1},  // a day no month has
        {"20080101", "FREQ=MONTHLY;BYMONTHDAY=0", 1},
        {"20080201", "FREQ=MONTHLY;INTERVAL=12;BYMONTHDAY=30", 1},  // only Februaries are visited
        {"20080101", "FREQ=WEEKLY;BYDAY=;COUNT=5", 0},  // no weekday to look for
        {"20080101", "FREQ=DAILY;COUNT=2147483648;UNTIL=99991231", size_t(dayOf(2018, 12, 31) - dayOf(2008, 1, 1) + 1)},
        {"20080101", "FREQ=DAILY;UNTIL=2", 1},  // an end that is not a date
    };
    for (const Case &c : cases) {
        Ref<KRCalendarData> data = dataWith("b.ics", event(std::string("DTSTART:") + c.start +
                                                          "\r\nSUMMARY:B\r\nRRULE:" + c.rule + "\r\n"));
        data->setStartDate(dayOf(2008, 1, 1), 12);
        EXPECT_EQ(daysWithEvents(data, dayOf(2007, 12, 1), dayOf(2020, 1, 1)).size(), c.days) << c.rule;
    }
    // A plain event over thousands of years stops there too.
    Ref<KRCalendarData> data = dataWith("long.ics", event("DTSTART:20080101\r\nDTEND:99991231\r\nSUMMARY:L\r\n"));
    data->setStartDate(dayOf(2008, 1, 1), 12);
    EXPECT_EQ(daysWithEvents(data, dayOf(2007, 12, 1), dayOf(2020, 1, 1)).size(),
              size_t(dayOf(2018, 12, 31) - dayOf(2008, 1, 1) + 1));
}

// An event from centuries before the project, plain or repeating daily, is
// entered from ten years before the project's start on (a calendar of such
// events would otherwise fill the memory with days no page shows).
TEST_F(CalendarDataTest, EventsFromLongAgoBeginTenYearsBeforeTheProject) {
    struct Case {
        const char *lines;
        int lastDay;
    } cases[] = {
        {"DTSTART:00200101\r\nDTEND:20080105\r\n", dayOf(2008, 1, 4)},
        {"DTSTART:00200101T120000\r\nDTEND:20080105\r\n", dayOf(2008, 1, 4)},
        {"DTSTART:00200101\r\nRRULE:FREQ=DAILY;COUNT=2147483648;UNTIL=20080110\r\n", dayOf(2008, 1, 10)},
    };
    for (const Case &c : cases) {
        Ref<KRCalendarData> data = dataWith("old.ics", event(std::string(c.lines) + "SUMMARY:O\r\n"));
        data->setStartDate(dayOf(2008, 1, 1), 12);
        std::vector<int> expected;
        for (int d = dayOf(1998, 1, 1); d <= c.lastDay; ++d) expected.push_back(d);
        EXPECT_EQ(daysWithEvents(data, dayOf(1996, 1, 1), dayOf(2008, 2, 1)), expected) << c.lines;
    }
}

// Bytes that are not UTF-8 inside a date or a count read as no number: the
// event is still entered where its readable parts put it, nothing breaks.
TEST_F(CalendarDataTest, NumbersWithBytesThatAreNotTextReadAsNone) {
    Ref<KRCalendarData> data = dataWith("bytes.ics", event("DTSTART:20080106\r\xe6\r\nSUMMARY:W\r\n"
                                                           "RRULE:FREQ=WEEKLY;COUNT=\xe6\r\n"));
    data->setStartDate(dayOf(2008, 1, 1), 12);
    EXPECT_LE(daysWithEvents(data, dayOf(2007, 12, 1), dayOf(2020, 1, 1)).size(), 1u);
    Ref<KRCalendarData> time = dataWith("time.ics", event("DTSTART:20080106T\xe6\xe6" "0000\r\nSUMMARY:T\r\n"));
    time->setStartDate(dayOf(2008, 1, 1), 12);
    EXPECT_EQ(daysWithEvents(time, dayOf(2007, 12, 1), dayOf(2020, 1, 1)), std::vector<int>{dayOf(2008, 1, 6)});
}

TEST_F(CalendarDataTest, ThePeriodRunsToTheDayBeforeTheSameDayMonthsLater) {
    Ref<KRCalendarData> data = KRCalendarData::initWithCalendarReferences(nullptr, KRCalendarData::classObject());
    data->setStartDate(dayOf(2008, 1, 15) + 0.7, 12);
    EXPECT_DOUBLE_EQ(PhotoDateFromDate(data->startDate()), dayOf(2008, 1, 15));
    EXPECT_NEAR(PhotoDateFromDate(data->endDate()), dayOf(2009, 1, 14) + 86399.0 / 86400.0, 1e-6);
}

// ---- References

TEST_F(CalendarDataTest, ReferencesAreListedOnce) {
    Ref<KRCalendarData> data = KRCalendarData::initWithCalendarReferences(
        NSArray::arrayWithObjects("a.ics"_ns, "b.ics"_ns, "a.ics"_ns), KRCalendarData::classObject());
    EXPECT_FALSE(data->addCalendarReference("a.ics"_ns));
    EXPECT_FALSE(data->addCalendarReference("b.ics"_ns));
    EXPECT_EQ(data->calendarReferences()->count(), 3u);
    EXPECT_TRUE(data->addCalendarReference("c.ics"_ns));
    data->removeCalendarReference("a.ics"_ns);
    EXPECT_EQ(texts(data->calendarReferences()), (std::vector<std::string>{"b.ics", "c.ics"}));
}

TEST_F(CalendarDataTest, ChangedReferencesRebuildTheEvents) {
    writeFile(home().calendars() + "/one.ics", event("DTSTART:20080301\r\nSUMMARY:One\r\n"));
    writeFile(home().calendars() + "/two.ics", event("DTSTART:20080301\r\nSUMMARY:Two\r\n"));
    Ref<KRCalendarData> data = KRCalendarData::initWithCalendarReferences(
        NSArray::arrayWithObject("one.ics"_ns), KRCalendarData::classObject());
    data->setHolidayCalendar("two.ics"_ns);
    EXPECT_EQ(texts(data->eventsForPhotoDate(dayOf(2008, 3, 1), false)), (std::vector<std::string>{"Two", "One"}));
    data->removeCalendarReference("one.ics"_ns);
    EXPECT_EQ(texts(data->eventsForPhotoDate(dayOf(2008, 3, 1), false)), (std::vector<std::string>{"Two"}));
}

TEST_F(CalendarDataTest, ReferencesStayInsideTheCalendarsFolder) {
    writeFile(home().root + "/data/Kestro/outside.ics", event("DTSTART:20080301\r\nSUMMARY:Outside\r\n"));
    writeFile(home().calendars() + "/inside.ics", event("DTSTART:20080301\r\nSUMMARY:Inside\r\n"));
    fs::create_directories(home().calendars() + "/sub");
    fs::create_symlink(home().calendars() + "/inside.ics", home().calendars() + "/sub/link.ics");
    for (const char *reference : {"../outside.ics", "/etc/hostname", "sub/link.ics", "https://example.invalid/x.ics",
                                  "webcal://example.invalid/x.ics"}) {
        Ref<KRCalendarData> data = KRCalendarData::initWithCalendarReferences(
            NSArray::arrayWithObject(NSString::stringWithUTF8String(reference)), KRCalendarData::classObject());
        EXPECT_EQ(data->eventsForPhotoDate(dayOf(2008, 3, 1), false)->count(), 0u) << reference;
    }
}

// ---- Local calendars

TEST_F(CalendarDataTest, TheClassFollowsTheCalendarsFolder) {
    EXPECT_EQ(KRCalendarData::classForOS(), KRCalendarData::classObject());
    fs::create_directories(home().calendars());
    CalendarStoreLoader::forgetAvailabilityCheck();
    EXPECT_EQ(KRCalendarData::classForOS(), KRCalendarDataLeopard::classObject());
}

TEST_F(CalendarDataTest, LocalCalendarsAreListedByTheStoreAndRead) {
    writeFile(home().calendars() + "/work.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nX-WR-CALNAME:Work\r\nBEGIN:VEVENT\r\nUID:w1\r\n"
              "DTSTAMP:20080101T000000Z\r\nDTSTART:20080304T090000Z\r\nDTEND:20080304T100000Z\r\nSUMMARY:Review\r\n"
              "END:VEVENT\r\nEND:VCALENDAR\r\n");
    writeFile(home().calendars() + "/family.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nX-WR-CALNAME:family\r\nEND:VCALENDAR\r\n");
    CalendarStoreLoader::forgetAvailabilityCheck();
    ASSERT_EQ(KRCalendarData::classForOS(), KRCalendarDataLeopard::classObject());
    EXPECT_EQ(texts(KRCalendarData::localCalendarNames()), (std::vector<std::string>{"family", "Work"}));
    Ref<NSString> reference = KRCalendarData::relativePathForCalendarNamed("Work"_ns);
    ASSERT_TRUE(reference);
    Ref<KRCalendarData> data = KRCalendarData::initWithCalendarReferences(NSArray::arrayWithObject(reference));
    data->setStartDate(dayOf(2008, 1, 1), 12);
    EXPECT_EQ(texts(data->eventsForPhotoDate(dayOf(2008, 3, 4), false)), (std::vector<std::string>{"Review"}));
    EXPECT_EQ(data->eventsForPhotoDate(dayOf(2008, 3, 5), false)->count(), 0u);
    // An unknown uid gives nothing.
    Ref<KRCalendarData> unknown = KRCalendarData::initWithCalendarReferences(NSArray::arrayWithObject("gone.ics"_ns));
    unknown->setStartDate(dayOf(2008, 1, 1), 12);
    EXPECT_EQ(unknown->eventsForPhotoDate(dayOf(2008, 3, 4), false)->count(), 0u);
}

TEST_F(CalendarDataTest, TheListIsRebuiltOnlyAfterARefresh) {
    writeFile(home().calendars() + "/a.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:A\r\nEND:VCALENDAR\r\n");
    CalendarStoreLoader::forgetAvailabilityCheck();
    EXPECT_EQ(texts(KRCalendarData::localCalendarNames()), (std::vector<std::string>{"A"}));
    writeFile(home().calendars() + "/b.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:B\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(texts(KRCalendarData::localCalendarNames()), (std::vector<std::string>{"A"}));
    KRCalendarData::setNeedRefresh();
    EXPECT_EQ(texts(KRCalendarData::localCalendarNames()), (std::vector<std::string>{"A", "B"}));
}

// ---- Birthdays

TEST_F(CalendarDataTest, BirthdaysComeFirstWithTheNameSFormAndLeapDays) {
    writeFile(home().contacts() + "/people.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:1\r\nFN:James Jones\r\nN:Jones;James;;;\r\nBDAY:1972-02-29\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:2\r\nFN:Anna Smith\r\nN:Smith;Anna;;;Jr.\r\nBDAY:19800517\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:3\r\nFN:No Date\r\nN:Date;No;;;\r\nEND:VCARD\r\n");
    writeFile(home().calendars() + "/e.ics", event("DTSTART:20080517\r\nSUMMARY:Picnic\r\n"));
    Ref<KRCalendarData> data = KRCalendarData::initWithCalendarReferences(
        NSArray::arrayWithObject("e.ics"_ns), KRCalendarData::classObject());
    EXPECT_EQ(texts(data->eventsForPhotoDate(dayOf(2008, 5, 17), true)),
              (std::vector<std::string>{"Anna Smith Jr.'s Birthday", "Picnic"}));
    EXPECT_EQ(texts(data->eventsForPhotoDate(dayOf(2008, 5, 17), false)), (std::vector<std::string>{"Picnic"}));
    EXPECT_EQ(texts(data->eventsForPhotoDate(dayOf(2008, 2, 29), true)), (std::vector<std::string>{"James Jones' Birthday"}));
    EXPECT_EQ(data->eventsForPhotoDate(dayOf(2008, 2, 28), true)->count(), 0u);
    EXPECT_EQ(texts(data->eventsForPhotoDate(dayOf(2007, 2, 28), true)), (std::vector<std::string>{"James Jones' Birthday"}));
}

// ---- Subscribed calendars

// Serves one answer to each connection on a port of the loopback.
class OneShotServer {
public:
    explicit OneShotServer(std::string answer, int connections = 1) : mAnswer(std::move(answer)) {
        mSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(mSocket, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(mSocket, reinterpret_cast<sockaddr *>(&address), &length);
        mPort = ntohs(address.sin_port);
        listen(mSocket, 4);
        mThread = std::thread([this, connections] {
            for (int i = 0; i < connections; ++i) {
                const int client = accept(mSocket, nullptr, nullptr);
                if (client < 0) return;
                char request[4096];
                (void)!read(client, request, sizeof request);
                for (size_t done = 0; done < mAnswer.size();) {
                    const ssize_t n = write(client, mAnswer.data() + done, mAnswer.size() - done);
                    if (n <= 0) break;
                    done += size_t(n);
                }
                close(client);
            }
        });
    }
    ~OneShotServer() {
        shutdown(mSocket, SHUT_RDWR);
        close(mSocket);
        mThread.join();
    }
    Ref<NSString> url() const { return NSString::stringWithFormat("http://127.0.0.1:%d/cal.ics", mPort); }

private:
    std::string mAnswer;
    int mSocket = -1, mPort = 0;
    std::thread mThread;
};

std::string httpAnswer(const std::string &body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/calendar\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

TEST_F(CalendarDataTest, SubscribedCalendarsAreReadFromTheirAddress) {
    OneShotServer server(httpAnswer(event("DTSTART:20080301\r\nSUMMARY:Remote\r\n")));
    Ref<KRCalendarData> data = KRCalendarData::initWithCalendarReferences(
        NSArray::arrayWithObject(server.url()), KRCalendarData::classObject());
    EXPECT_EQ(texts(data->eventsForPhotoDate(dayOf(2008, 3, 1), false)), (std::vector<std::string>{"Remote"}));
}

TEST_F(CalendarDataTest, SubscribedCalendarsAreCapped) {
    {
        OneShotServer server(httpAnswer(std::string(KRCalendarData::kMaxSubscribedBytes + 1, 'x')));
        EXPECT_FALSE(KRCalendarData::_fetchSubscribedCalendar(server.url()));
    }
    {
        OneShotServer server("HTTP/1.0 200 OK\r\n\r\n" + std::string(KRCalendarData::kMaxSubscribedBytes + 100, 'x'));
        EXPECT_FALSE(KRCalendarData::_fetchSubscribedCalendar(server.url()));
    }
    {
        OneShotServer server(httpAnswer(std::string(KRCalendarData::kMaxSubscribedBytes, 'x')));
        Ref<NSString> text = KRCalendarData::_fetchSubscribedCalendar(server.url());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->length(), KRCalendarData::kMaxSubscribedBytes);
    }
    {
        OneShotServer server("HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\n\r\nno\n");
        EXPECT_FALSE(KRCalendarData::_fetchSubscribedCalendar(server.url()));
    }
    EXPECT_FALSE(KRCalendarData::_fetchSubscribedCalendar("file:///etc/hostname"_ns));
}

}  // namespace
