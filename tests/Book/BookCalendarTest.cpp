// A project's calendar settings: the first month, the chosen calendars, the
// holiday calendar, the months asked of the calendar data and the filling of
// the calendar elements.
#include "BookElementFakes.h"
#include "BookTestSupport.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRCalendarData.h"
#include "Utils/CalendarStore.h"
#include "Utils/PhotoDate.h"
#include "tests/fixtures/model/FakeLibraryStore.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <ctime>
#include <filesystem>

namespace {

using booktest::home;
using booktest::writeFile;

// A calendar element: counts its fillings and whether a transaction was open.
struct MonthElement : KRPageElement {
    int filled = 0, inTransaction = 0;
    KRLibraryStore *db = nullptr;
    bool isCalendarElement() const override { return true; }
    void populateCellsWithEventData() override {
        ++filled;
        if (db && db->isInTransaction()) ++inTransaction;
    }
};

// Days from 2000-01-01 to the date, counted by the standard calendar.
double dayNumber(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return (sys_days(year{y} / month{m} / day{d}) - sys_days(year{2000} / January / day{1})).count();
}

std::vector<std::string> texts(const Ref<NSArray> &array) {
    std::vector<std::string> out;
    for (NSUInteger i = 0; array && i < array->count(); ++i)
        out.push_back(kr_cast<NSString>(array->objectAtIndex(i))->UTF8String());
    return out;
}

Ref<NSArray> names(std::initializer_list<const char *> list) {
    auto out = NSMutableArray::array();
    for (const char *n : list) out->addObject(NSString::stringWithUTF8String(n));
    return out;
}

class BookCalendar : public ::testing::Test {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        CalendarStoreLoader::forgetAvailabilityCheck();
        writeFile(home().calendars() + "/one.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
        writeFile(home().calendars() + "/two.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
        KRCalendarData::setNeedRefresh();
        book->setProductTypeCode(12);
    }
    void TearDown() override { CalendarStoreLoader::forgetAvailabilityCheck(); }
    Ref<KRBook> book = KRBook::init();
};

TEST_F(BookCalendar, AnUnsetFirstMonthIsJanuaryOfThisYear) {
    auto read = KRBook::initWithDictionary(
        book_test::plistlibFixture(R"({"Album": 3, "Pages": []})", book_test::scratchFolder()), false);
    EXPECT_EQ(read->storedCalendarBaseDate(), -DBL_MAX);
    time_t now = time(nullptr);
    struct tm parts {};
    gmtime_r(&now, &parts);
    EXPECT_DOUBLE_EQ(read->calendarBaseDate(), dayNumber(parts.tm_year + 1900, 1, 1));
    EXPECT_DOUBLE_EQ(read->storedCalendarBaseDate(), dayNumber(parts.tm_year + 1900, 1, 1));
    // A set month is kept.
    auto set = KRBook::initWithDictionary(
        book_test::plistlibFixture(R"({"Album": 3, "CalendarBaseDate": 2922.0})", book_test::scratchFolder()), false);
    EXPECT_DOUBLE_EQ(set->calendarBaseDate(), dayNumber(2008, 1, 1));
    ASSERT_TRUE(set->calendarData());
}

TEST_F(BookCalendar, CalendarSourcesFromNames) {
    struct Step {
        std::initializer_list<const char *> names;
        bool changed;
        std::vector<std::string> sources;
    } steps[] = {
        {{}, false, {}},                                 // empty to empty
        {{"one"}, true, {"one.ics"}},                    // an addition
        {{"one"}, true, {"one.ics"}},                    // rebuilt from a list that was not empty
        {{"two", "one"}, true, {"two.ics", "one.ics"}},  // in the order chosen
        {{"missing"}, true, {}},                         // the old list was not empty
        {{"missing"}, false, {}},                        // nothing before, nothing added
    };
    int n = 0;
    for (const auto &s : steps) {
        EXPECT_EQ(book->setCalendarSourcesFromNames(names(s.names)), s.changed) << "step " << n;
        EXPECT_EQ(texts(book->calendarSources()), s.sources) << "step " << n;
        ASSERT_TRUE(book->calendarData()) << "step " << n;
        EXPECT_EQ(texts(book->calendarData()->calendarReferences()), s.sources) << "step " << n;
        std::vector<std::string> expectedNames(s.names.begin(), s.names.end());
        EXPECT_EQ(texts(book->calendarSourceNames()), expectedNames) << "step " << n;
        ++n;
    }
    EXPECT_FALSE(book->isModified());
}

TEST_F(BookCalendar, HolidayCalendarChanges) {
    struct Step {
        const char *name;
        bool changed;
    } steps[] = {{nullptr, false}, {"Holidays", true}, {"Holidays", false}, {"Feasts", true}, {nullptr, true}};
    for (const auto &s : steps) {
        auto name = s.name ? NSString::stringWithUTF8String(s.name) : nullptr;
        // An unchanged name leaves the calendar data as it is.
        if (book->calendarData()) book->calendarData()->setHolidayCalendar("Untouched"_ns);
        EXPECT_EQ(book->setHolidayCalendar(name), s.changed) << (s.name ? s.name : "none");
        if (!s.changed) {
            if (book->calendarData()) {
                EXPECT_TRUE(book->calendarData()->holidayCalendar()->isEqualToString("Untouched"_ns));
            }
            continue;
        }
        ASSERT_TRUE(book->calendarData());
        auto held = book->calendarData()->holidayCalendar();
        EXPECT_EQ(held ? std::string(held->UTF8String()) : "", s.name ? s.name : "");
        auto own = book->holidayCalendar();
        EXPECT_EQ(own ? std::string(own->UTF8String()) : "", s.name ? s.name : "");
    }
    EXPECT_FALSE(book->isModified());
}

TEST_F(BookCalendar, TwelveMonthPagesAskForTwelveMonths) {
    std::string folder = book_test::scratchFolder() + "/calendar-store";
    std::filesystem::create_directories(folder);
    auto store = makeRef<fixtures::FakeLibraryStore>(folder);
    book->setDB(store.get());
    std::vector<Ref<MonthElement>> months;
    book->addPage(KRPage::initWithBook(book.get(), {}));  // the cover has none
    for (int i = 0; i < 12; ++i) {
        auto month = makeRef<MonthElement>();
        month->db = store.get();
        months.push_back(month);
        book->addPage(KRPage::initWithBook(book.get(), {month}));
    }
    auto scrap = makeRef<MonthElement>();
    book->scrapAreaPage()->addElement(scrap, false);
    EXPECT_EQ(book->allCalendarElements().size(), 12u);

    book->setCalendarSourcesFromNames(names({"one"}));
    book->setCalendarBaseDate(dayNumber(2008, 1, 1));
    ASSERT_TRUE(book->calendarData());
    EXPECT_DOUBLE_EQ(PhotoDateFromDate(book->calendarData()->startDate()), dayNumber(2008, 1, 1));
    EXPECT_NEAR(PhotoDateFromDate(book->calendarData()->endDate()), dayNumber(2008, 12, 31) + 86399.0 / 86400.0,
                1e-6);

    book->populateCalendarsWithEventData();
    for (const auto &m : months) {
        EXPECT_EQ(m->filled, 1);
        EXPECT_EQ(m->inTransaction, 1);
    }
    EXPECT_EQ(scrap->filled, 0);
    EXPECT_FALSE(store->isInTransaction());
    book->setDB(nullptr);
}

TEST_F(BookCalendar, PlainSettings) {
    book->setHolidayCalendarTag(4);
    book->setCalendarIncludesBirthdays(true);
    EXPECT_EQ(book->holidayCalendarTag(), 4);
    EXPECT_TRUE(book->calendarIncludesBirthdays());
    EXPECT_EQ(book->startDayOfWeek(), CalendarInfoFirstWeekdayOffset(nullptr));
    auto info = book->localeInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(book->localeInfo().get(), info.get());
    EXPECT_EQ(CalendarInfoFirstWeekdayOffset(info), CalendarInfoFirstWeekdayOffset(nullptr));
    EXPECT_FALSE(book->isModified());
}

}  // namespace
