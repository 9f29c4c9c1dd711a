// A calendar page as the production generators draw its vector layer (the
// page's text through the project's text view, then the page with drawing
// kind 5), read back by pdftotext: the day numbers of the days that show one,
// nothing the cells hide, and the month previews in their cells (drawn in
// that vector layer, as they are left out of the raster pages). The expected
// numbers are counted by hand from a wall calendar of March 2009 (the 1st is
// a Sunday, 31 days; February has 28, April 30).
#include "BookElementFakes.h"

#include "Book/Elements/KRCalendarElement.h"
#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <regex>

namespace {

using book_test::dict;
using book_test::ns;
using book_test::num;

// The numbers up to 31 that pdftotext finds on the page, with their counts.
std::map<int, int> dayNumbers(const std::string &pdf) {
    const std::string text = book_test::commandOutput("timeout 20 pdftotext '" + pdf + "' - 2>/dev/null");
    std::map<int, int> counts;
    const std::regex word(R"(\S+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
        const std::string w = it->str();
        if (w.size() <= 2 && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
            ++counts[std::stoi(w)];
    }
    return counts;
}

TEST(CalendarOutputText, ProductionPageShowsNoTextACellHides) {
    ASSERT_FALSE(book_test::commandOutput("command -v pdftotext").empty()) << "pdftotext (poppler-utils) is needed";
    auto book = KRBook::init();
    book->setProductTypeCode(12);
    book->setBookSize({700, 600});
    auto page = KRPage::initWithBook(book.get(), {});
    book->addPage(page);
    // Six rows of seven 100 x 100 day cells; the previews of February and
    // April take the last two cells (40 and 41).
    auto cellPrototype = dict({{"Class", ns("KRCalendarElementCell")}, {"Width", num(100)}, {"Height", num(100)},
                               {"DropZonePrototype", dict({{"Class", ns("KRPageElement")}})}});
    auto d = dict({{"Class", ns("KRCalendarElement")}, {"X", num(350)}, {"Y", num(300)}, {"Width", num(700)},
                   {"Height", num(600)}, {"CellPrototype", cellPrototype},
                   {"ReferenceDate", num(PhotoDateFromYearMonthDay(2009, 3, 1))}});
    auto calendar = kr_cast<KRCalendarElement>(KRPageElement::loadElementFromDict(d, page.get(), "Test Theme"_ns, nullptr));
    ASSERT_TRUE(calendar);
    page->addElement(calendar, false);
    ASSERT_EQ(calendar->cellElements().size(), 42u);
    // A photo in the cell of 14 March.
    auto *fourteenth = kr_cast<KRCalendarElementCell>(calendar->cellElements().at(13).get());
    fourteenth->fillHole(ns("photo"));
    ASSERT_TRUE(fourteenth->dropZoneElement());

    const std::string path = book_test::scratchFolder() + "/calendar-page.pdf";
    CGRect box = CGRectMake(0, 0, 700, 600);
    CGContextRef pdf = KRPDFContextCreateWithPath(path.c_str(), &box, nullptr);
    ASSERT_TRUE(pdf);
    book->beginPDFTextGenerationForResolution(2);
    CGPDFContextBeginPage(pdf, nullptr);
    book->overlayTextInContext(pdf, 0, {0, 0}, 2, true, 1.0f);
    CGPDFContextEndPage(pdf);
    CGPDFContextClose(pdf);
    CGContextRelease(pdf);
    book->finishPDFTextGeneration();

    // Each number once for March's cell (not the 14th, under its photo), and
    // once more for April's first days in cells 31 to 39; the previews in
    // cells 40 and 41 add February's and April's numbers once each.
    std::map<int, int> expected;
    for (int n = 1; n <= 31; ++n)
        if (n != 14) expected[n] = 1;
    for (int n = 1; n <= 9; ++n) expected[n] += 1;
    for (int n = 1; n <= 28; ++n) expected[n] += 1;
    for (int n = 1; n <= 30; ++n) expected[n] += 1;
    EXPECT_EQ(dayNumbers(path), expected);
    // Cells 40 and 41 (the bottom row's last two, 100 points square from
    // the page's top left) hold the previews' titles, weekdays and numbers.
    const struct {
        int x;
        const char *month;
        int days;
    } previews[] = {{500, "February", 28}, {600, "April", 30}};
    for (const auto &p : previews) {
        std::multiset<std::string> words = {p.month, "2009", "S", "M", "T", "W", "T", "F", "S"};
        for (int n = 1; n <= p.days; ++n) words.insert(std::to_string(n));
        const std::string crop = "-x " + std::to_string(p.x) + " -y 500 -W 100 -H 100";
        std::istringstream in(book_test::commandOutput("timeout 20 pdftotext " + crop + " '" + path + "' - 2>/dev/null"));
        const std::multiset<std::string> found{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
        EXPECT_EQ(found, words) << p.month;
    }
}

// A calendar element on a project's page asks the project for its month and
// first weekday: the first calendar shows the project's first month, the next
// page's the month after; 1 November 2008 is a Saturday, so it lies in cell 6
// of Sunday-first weeks and cell 5 of Monday-first ones.
TEST(CalendarOutputText, ACalendarOfAProjectTakesItsMonthAndWeekFromTheProject) {
    const struct {
        int startOfWeek;
        size_t firstCell;
    } cases[] = {{0, 6}, {1, 5}};
    for (const auto &c : cases) {
        auto stored = NSMutableDictionary::dictionary();
        stored->setObject(num(c.startOfWeek), ns("CaledarStartOfWeek"));
        Ref<KRBook> book = KRBook::initWithDictionary(stored, nullptr, nullptr, false);
        book->setProductTypeCode(12);
        book->setBookSize({700, 600});
        book->setCalendarBaseDate(PhotoDateFromYearMonthDay(2008, 11, 1));
        std::vector<Ref<KRCalendarElement>> calendars;
        for (int i = 0; i < 2; ++i) {
            auto page = KRPage::initWithBook(book.get(), {});
            book->addPage(page);
            auto d = dict({{"Class", ns("KRCalendarElement")}, {"X", num(350)}, {"Y", num(300)}, {"Width", num(700)},
                           {"Height", num(600)},
                           {"CellPrototype", dict({{"Class", ns("KRCalendarElementCell")}})}});
            auto calendar =
                kr_cast<KRCalendarElement>(KRPageElement::loadElementFromDict(d, page.get(), "Test Theme"_ns, nullptr));
            ASSERT_TRUE(calendar);
            page->addElement(calendar, false);
            calendars.push_back(calendar);
        }
        int32_t y = 0, m = 0, day = 0;
        PhotoDateGetYearMonthDay(calendars[0]->referenceDate(), &y, &m, &day);
        EXPECT_EQ(std::make_tuple(y, m, day), std::make_tuple(2008, 11, 1)) << c.startOfWeek;
        PhotoDateGetYearMonthDay(calendars[1]->referenceDate(), &y, &m, &day);
        EXPECT_EQ(std::make_tuple(y, m, day), std::make_tuple(2008, 12, 1)) << c.startOfWeek;
        ASSERT_EQ(calendars[0]->cellElements().size(), 42u) << c.startOfWeek;
        auto *first = kr_cast<KRCalendarElementCell>(calendars[0]->cellElements().at(c.firstCell).get());
        ASSERT_TRUE(first);
        EXPECT_EQ(first->dayInMonth(), 1) << c.startOfWeek;
        EXPECT_DOUBLE_EQ(first->date(), PhotoDateFromYearMonthDay(2008, 11, 1)) << c.startOfWeek;
    }
}

}  // namespace
