// A wall calendar of 2027 on the shipped Seasons theme with the holidays of
// an iCalendar file of the user's calendars folder: krtool new-project makes
// it from the twenty-photo album; the editor's calendar settings sheet
// chooses its first month, January 2027, and the holiday calendar of the
// United States from its menu, whose events are the calendars folder's file
// of that name; the project is stored as the sheet leaves it. krtool
// product-file writes it and poppler reads each month's sheet: pdftotext
// finds each day's number in its cell, each holiday in the cell of its day,
// the previews of the months before and after in the last two cells (the
// month's name and year, the weekdays and every day number of that month),
// and no other text (nothing a cell hides, no placeholder). January and
// June are left as PNGs in the build's "shipped-theme-pages" for a person to
// look at.
#include "TwentyPhotoLibrary.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Book/Theme/KRCalendarData.h"
#include "tests/Book/EditorTestSupport.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/CalendarStore.h"
#include "Utils/PhotoDate.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSWindow.h"
#include "tests/fixtures/PdfReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace app_test;

namespace {

// Whole-day events, one of them every year since 2020 and one on the fourth
// Thursday of every November, both expanded by the store's reader.
constexpr const char *kHolidays = "BEGIN:VCALENDAR\r\n"
                                  "VERSION:2.0\r\n"
                                  "PRODID:-//Kestro tests//Holidays//EN\r\n"
                                  "X-WR-CALNAME:Holidays 2027\r\n"
                                  "BEGIN:VEVENT\r\n"
                                  "UID:new-year@example.org\r\n"
                                  "DTSTART;VALUE=DATE:20270101\r\n"
                                  "DTEND;VALUE=DATE:20270102\r\n"
                                  "SUMMARY:New Year's Day\r\n"
                                  "END:VEVENT\r\n"
                                  "BEGIN:VEVENT\r\n"
                                  "UID:midsummer@example.org\r\n"
                                  "DTSTART;VALUE=DATE:20200621\r\n"
                                  "DTEND;VALUE=DATE:20200622\r\n"
                                  "RRULE:FREQ=YEARLY\r\n"
                                  "SUMMARY:Midsummer\r\n"
                                  "END:VEVENT\r\n"
                                  "BEGIN:VEVENT\r\n"
                                  "UID:independence@example.org\r\n"
                                  "DTSTART;VALUE=DATE:20270704\r\n"
                                  "DTEND;VALUE=DATE:20270705\r\n"
                                  "SUMMARY:Independence Day\r\n"
                                  "END:VEVENT\r\n"
                                  "BEGIN:VEVENT\r\n"
                                  "UID:thanksgiving@example.org\r\n"
                                  "DTSTART;VALUE=DATE:20201126\r\n"
                                  "DTEND;VALUE=DATE:20201127\r\n"
                                  "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=4TH\r\n"
                                  "SUMMARY:Thanksgiving\r\n"
                                  "END:VEVENT\r\n"
                                  "BEGIN:VEVENT\r\n"
                                  "UID:christmas@example.org\r\n"
                                  "DTSTART;VALUE=DATE:20271225\r\n"
                                  "DTEND;VALUE=DATE:20271226\r\n"
                                  "SUMMARY:Christmas Day\r\n"
                                  "END:VEVENT\r\n"
                                  "END:VCALENDAR\r\n";

// The holidays by month (1-12) and day, from the file above.
const std::map<std::pair<int, int>, std::string> &holidays()
{
    static const std::map<std::pair<int, int>, std::string> table = {{{1, 1}, "New Year's Day"},
                                                                     {{6, 21}, "Midsummer"},
                                                                     {{7, 4}, "Independence Day"},
                                                                     {{11, 25}, "Thanksgiving"},
                                                                     {{12, 25}, "Christmas Day"}};
    return table;
}

// 2027: the weekday of each month's first day (0 Sunday) and its length, from the calendar.
constexpr int kFirstWeekday[12] = {5, 1, 1, 4, 6, 2, 4, 0, 3, 5, 1, 3};
constexpr int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::vector<std::string> wordsOf(const std::string &text)
{
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

const char *const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// The words of a sheet by the cell of the month grid their middle lies in
// (0 to 41, top row first; -1 outside the grid), as pdftotext -bbox places
// them (points from the sheet's top left corner).
std::map<int, std::vector<std::string>> wordsByCell(const std::string &file, int sheet, double left, double top,
                                                    double cellW, double cellH)
{
    const std::string page = std::to_string(sheet);
    const std::string boxes =
        krtest::commandOutput("pdftotext -bbox -f " + page + " -l " + page + " '" + file + "' -");
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::map<int, std::vector<std::string>> cells;
    for (std::sregex_iterator it(boxes.begin(), boxes.end(), word), end; it != end; ++it) {
        const double x = (std::stod((*it)[1]) + std::stod((*it)[3])) / 2 - left;
        const double y = (std::stod((*it)[2]) + std::stod((*it)[4])) / 2 - top;
        const int column = int(std::floor(x / cellW)), row = int(std::floor(y / cellH));
        const bool inside = x >= 0 && y >= 0 && column < 7 && row < 6;
        std::string text = (*it)[5];
        for (size_t at = text.find("&apos;"); at != std::string::npos; at = text.find("&apos;")) text.replace(at, 6, "'");
        cells[inside ? row * 7 + column : -1].push_back(text);
    }
    for (auto &[cell, words] : cells) std::sort(words.begin(), words.end());
    return cells;
}

// A month preview's words, sorted: the month's name and year, the weekdays
// from Sunday and every day number of the month.
std::vector<std::string> previewWords(int year, int month)
{
    std::vector<std::string> words = {kMonthNames[month - 1], std::to_string(year), "S", "M", "T", "W", "T", "F", "S"};
    for (int d = 1; d <= kLength[month - 1]; ++d) words.push_back(std::to_string(d));
    std::sort(words.begin(), words.end());
    return words;
}

class CalendarHolidaysToolTest : public TwentyPhotoLibraryTest {
protected:
    void SetUp() override
    {
        TwentyPhotoLibraryTest::SetUp();
        if (const char *was = std::getenv("XDG_DATA_HOME")) mDataHomeWas = was;
        // The calendars folder krtool's runs read as well.
        ::setenv("XDG_DATA_HOME", (mHome + "/.local/share").c_str(), 1);
        const std::string folder = mHome + "/.local/share/Kestro/Calendars";
        std::filesystem::create_directories(folder);
        // The file the editor's first holiday calendar names.
        std::ofstream(folder + "/Holidays of the United States.ics", std::ios::binary) << kHolidays;
        CalendarStoreLoader::forgetAvailabilityCheck();
        KRCalendarData::setNeedRefresh();
    }
    void TearDown() override
    {
        if (mDataHomeWas) ::setenv("XDG_DATA_HOME", mDataHomeWas->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        CalendarStoreLoader::forgetAvailabilityCheck();
        KRCalendarData::setNeedRefresh();
        TwentyPhotoLibraryTest::TearDown();
    }
    // The stored calendar opened in the editor, whose calendar settings sheet
    // makes it begin in January 2027 and chooses the holidays of the United
    // States from its menu, stored again.
    void chooseTheHolidays(const char *albumName)
    {
        auto document = makeRef<DBDocument>();
        ASSERT_TRUE(document->setRoot(NSSTR(mRoot), false));
        auto *album = dynamic_cast<BookAlbum *>(
            static_cast<AlbumMgr *>(document->albumMgr())->findWithSameCapitalization(NSSTR(albumName)));
        ASSERT_NE(album, nullptr);
        auto *project = dynamic_cast<KRBook *>(album->book());
        ASSERT_NE(project, nullptr);
        booktest::EditorWindow stage;
        stage.makeEditorWindow();
        stage.showBook(project, 0);
        Ref<KRBookController> &editor = stage.mController;
        NSWindow *window = stage.mWindow.get();
        document->db()->beginWriteTransaction();
        editor->changeSettings(nullptr);
        NSPopUpButton *holidays = editor->holidayCalendarsPopup();
        ASSERT_TRUE(holidays->selectItemWithTag(1));
        EXPECT_EQ(std::string(holidays->titleOfSelectedItem()->UTF8String()), "Holidays of the United States");
        editor->calendarStartMonthPopup()->selectItemAtIndex(0);
        editor->calendarStartYearField()->setIntValue(2027);
        editor->settingsControlAction(id(editor->calendarStartYearField()));
        editor->handleCalendarSettingsChange(nullptr);
        if (NSWindow *sheet = window->attachedSheet()) NSApp->endSheet(sheet, 0);
        EXPECT_EQ(project->calendarBaseDate(), PhotoDateFromYearMonthDay(2027, 1, 1));
        EXPECT_EQ(project->holidayCalendarTag(), 1);
        album->saveBookToDatabase();
        document->db()->endTransaction();
        document->db()->queueArchivingAsynch(false, false);
        stage.closeEditorWindow();
        album->prepareForRelease();
        document->close();
    }
    std::optional<std::string> mDataHomeWas;
};

// The month pages are the product file's sheets 3, 5, ... 25 (each after a
// photo page; the cover first, the back cover last). A sheet is the wall
// calendar's 936 x 749 page within 4.5 points of bleed, drawn to its edges
// (the background art, no white band: the theme's pages have the product's
// size); within the margin of 36 its title, the month and year, takes a band
// of 48 points at the top and its month grid the rest: 7 x 6 cells of 864 / 7
// by (677 - 48) / 6 points, top row first, weeks from Sunday, the last two
// cells the previews.
TEST_F(CalendarHolidaysToolTest, TwelveMonthsOf2027PrintTheirDaysAndTheHolidaysOfTheCalendarFile)
{
    const ToolRun made = run({"new-project", mRoot, "Twenty", "Seasons-WallCalendar"});
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_NE(made.output.find("\"Twenty Calendar\" (WallCalendar on Seasons-WallCalendar): 25 pages"), std::string::npos)
        << made.output;
    ASSERT_NO_FATAL_FAILURE(chooseTheHolidays("Twenty Calendar"));
    const std::string file = mHome + "/Calendar 2027.pdf";
    const ToolRun written = run({"product-file", mRoot, "Twenty Calendar", file});
    ASSERT_EQ(written.status, 0) << written.output;
    ASSERT_EQ(krtest::pdfinfoField(file, "Pages"), "26");
    // January and June as PNGs in the build's folder of pages to look at.
    const std::string pages = KR_BINARY_DIR "/shipped-theme-pages";
    std::filesystem::create_directories(pages);
    for (int sheet : {3, 13})
        krtest::commandOutput("pdftoppm -png -r 60 -f " + std::to_string(sheet) + " -l " + std::to_string(sheet) + " '" +
                              file + "' '" + pages + "/Seasons-WallCalendar-2027-" + std::to_string(sheet) + "'");
    std::filesystem::copy_file(file, pages + "/Seasons-WallCalendar-2027.pdf", std::filesystem::copy_options::overwrite_existing);

    const double title = 48, cellW = 864.0 / 7, cellH = (677.0 - title) / 6, bleed = 4.5, margin = 36;
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE("month " + std::to_string(month));
        const int sheet = 1 + 2 * month;
        EXPECT_EQ(krtest::pdfinfoField(file, "Page" + std::string(sheet < 10 ? "    " : "   ") + std::to_string(sheet) +
                                                 " size", sheet)
                      .substr(0, 16),
                  "945 x 758 pts");
        // The page's top and bottom edges, inside the bleed, show the art.
        const krtest::PdfRaster raster = krtest::pdfPageRaster(file, sheet);
        for (int y : {8, 750}) {
            const auto rgb = raster.at(472, y);
            EXPECT_LT(rgb[0] + rgb[1] + rgb[2], 3 * 245) << "white at " << y;
        }
        // Every word of the sheet in its cell: the 40 day numbers (the month's
        // own, those of the weeks' ends from the months beside it), each
        // holiday with its day, the two previews, and above the grid only
        // the title.
        std::map<int, std::vector<std::string>> expected;
        expected[-1] = {kMonthNames[month - 1], "2027"};
        std::sort(expected[-1].begin(), expected[-1].end());
        const int first = kFirstWeekday[month - 1], before = kLength[(month + 10) % 12];
        int cell = 0;
        for (int d = before - first + 1; d <= before; ++d) expected[cell++] = {std::to_string(d)};
        for (int d = 1; d <= kLength[month - 1]; ++d) expected[cell++] = {std::to_string(d)};
        for (int d = 1; cell < 40; ++d) expected[cell++] = {std::to_string(d)};
        for (const auto &[day, name] : holidays()) {
            if (day.first != month) continue;
            std::vector<std::string> &words = expected[first + day.second - 1];
            for (const std::string &w : wordsOf(name)) words.push_back(w);
            std::sort(words.begin(), words.end());
        }
        expected[40] = month == 1 ? previewWords(2026, 12) : previewWords(2027, month - 1);
        expected[41] = month == 12 ? previewWords(2028, 1) : previewWords(2027, month + 1);
        const auto printed = wordsByCell(file, sheet, bleed + margin, bleed + margin + title, cellW, cellH);
        for (const auto &[at, words] : expected) {
            const auto found = printed.find(at);
            EXPECT_EQ(found == printed.end() ? std::vector<std::string>{} : found->second, words) << "cell " << at;
        }
        EXPECT_EQ(printed.size(), expected.size()) << "no text in another cell or elsewhere outside the grid";
    }
    // The photo pages and covers print no text.
    for (int sheet : {1, 2, 4, 26}) EXPECT_EQ(wordsOf(krtest::pdfPageText(file, sheet)).size(), 0u) << sheet;
}

}  // namespace
