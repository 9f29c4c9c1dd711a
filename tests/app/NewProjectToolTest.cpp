// krtool new-project over an upgraded library: a print project of an album of
// twenty photos made on a theme, saved in the library so that krtool
// product-file writes its product (read by poppler), the fill's warning
// answered and told; wrong arguments, a missing theme, a shown name of
// several shipped themes and a slideshow theme end with their message and
// status.
#include "TwentyPhotoLibrary.h"

#include "tests/Print/GeneratorTestSupport.h"
#include "tests/fixtures/PdfReader.h"

#include <ctime>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace app_test;

namespace {

using NewProjectToolTest = TwentyPhotoLibraryTest;

TEST_F(NewProjectToolTest, WrongArgumentsAndThemesThatMakeNoProjectEndWithTheirMessage)
{
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char *message;
    } cases[] = {
        {{"new-project", mRoot, "Twenty"}, 2, "usage: krtool new-project LIBRARY ALBUM THEME [--product TYPE]"},
        {{"new-project", mRoot, "Twenty", "Classic-Hardcover", "--product"}, 2, "usage: krtool new-project"},
        {{"new-project", mRoot, "Twenty", "Classic-Hardcover", "--loud", "x"}, 2, "usage: krtool new-project"},
        {{"new-project", mHome + "/Nowhere", "Twenty", "Classic-Hardcover"}, 1, "/Nowhere is not a library"},
        {{"new-project", mRoot, "Nowhere", "Classic-Hardcover"}, 1, "has no album named \"Nowhere\""},
        {{"new-project", mRoot, "Twenty", "No Such Theme"}, 1, "there is no theme \"No Such Theme\""},
        {{"new-project", mRoot, "Twenty", "Classic-Hardcover", "--product", "WallCalendar"}, 1,
         "there is no theme \"Classic-Hardcover\" of the product WallCalendar"},
        {{"new-project", mRoot, "Twenty", "Picture Book"}, 1,
         "several themes are named \"Picture Book\": PictureBook-Hardcover (HardcoverBook) PictureBook-Softcover"},
        {{"new-project", mRoot, "Twenty", "Dissolve-Slideshow"}, 1,
         "the theme \"Dissolve-Slideshow\" makes no print project"},
    };
    for (const auto &c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(mHome + "/Nowhere"));
    // None of them made an album: product-file finds none.
    const ToolRun after = run({"product-file", mRoot, "Twenty Book", mHome + "/none.pdf"});
    EXPECT_EQ(after.status, 1) << after.output;
    EXPECT_NE(after.output.find("has no album named \"Twenty Book\""), std::string::npos) << after.output;
}

// A wall calendar theme of the user's, 936 x 749 points: a first design and
// a cycle design of `holes` photo holes each.
void writeCalendarTheme(const std::string &folder, const std::string &name, int holes)
{
    std::string elements;
    for (int i = 0; i < holes; ++i)
        elements += "<dict><key>Class</key><string>KRImageElement</string><key>X</key><integer>" +
                    std::to_string(200 + 300 * i) +
                    "</integer><key>Y</key><integer>400</integer><key>Width</key><integer>240</integer>"
                    "<key>Height</key><integer>180</integer></dict>";
    auto design = [&](const char *tag) {
        return std::string("<dict><key>PageDesignTag</key><string>") + tag +
               "</string><key>PageType</key><string>Photo</string><key>HoleCount</key><integer>" +
               std::to_string(holes) + "</integer><key>Elements</key><array>" + elements +
               "</array></dict>";
    };
    const std::string path = folder + "/" + name + ".KRBookTheme";
    generator_test::writeText(path + "/Contents/Info.plist",
                              generator_test::xmlPlist("<key>CFBundleIdentifier</key><string>t." + name + "</string>\n"));
    generator_test::writeText(
        path + "/Contents/Resources/Implementation.plist",
        generator_test::xmlPlist("<key>ProductType</key><string>WallCalendar</string>\n"
                                 "<key>DefaultFirstPages</key><array><string>Cover</string></array>\n"
                                 "<key>DefaultCyclePages</key><array><string>Month</string></array>\n"));
    generator_test::writeText(path + "/Contents/Resources/DesignPrototype.plist",
                              generator_test::xmlPlist("<key>Width</key><integer>936</integer>\n<key>Height</key>"
                                                       "<integer>749</integer>\n<key>Pages</key><array>" +
                                                       design("Cover") + design("Month") + "</array>\n"));
}

// Worked out from the fill's rules: with a photo a page, the cover and 19
// month pages take the 20 photos and the sheet's twelve months ask for 25
// pages; with designs of no hole no photo finds a page (such a design ends
// the fill), the 25 pages are the minimum, and the fill warns with a
// calendar's 24 months. The product file holds the pages and the back cover
// sheet. A second project of the album takes the next free name.
TEST_F(NewProjectToolTest, AProjectMadeOnAThemeGivesItsProductFile)
{
    const std::string themes = mHome + "/.local/share/Kestro/Themes8";
    writeCalendarTheme(themes, "Months", 1);
    writeCalendarTheme(themes, "Bare", 0);
    const struct {
        const char *theme, *album;
        const char *report;
        const char *warning;
        const char *filePages;
    } cases[] = {
        {"Months", "Twenty Calendar", "(WallCalendar on Months): 25 pages, 20 of 20 photos placed", nullptr, "26"},
        {"Bare", "Twenty Calendar 2", "(WallCalendar on Bare): 25 pages, 0 of 20 photos placed",
         "the fill warned: Not every photo fits in 24 months A calendar holds at most 24 months.", "26"},
    };
    for (const auto &c : cases) {
        const ToolRun made = run({"new-project", mRoot, "Twenty", c.theme});
        ASSERT_EQ(made.status, 0) << made.output;
        EXPECT_NE(made.output.find(std::string("new-project: \"") + c.album + "\" " + c.report), std::string::npos)
            << made.output;
        EXPECT_EQ(made.output.find("the fill warned") != std::string::npos, c.warning != nullptr) << made.output;
        if (c.warning) EXPECT_NE(made.output.find(c.warning), std::string::npos) << made.output;
        const std::string file = mHome + "/" + c.theme + ".pdf";
        const ToolRun written = run({"product-file", mRoot, c.album, file});
        ASSERT_EQ(written.status, 0) << written.output;
        EXPECT_EQ(krtest::pdfinfoField(file, "Pages"), c.filePages) << c.theme;
    }
}

// The shipped "Classic" hardcover theme's designs take the twenty photos in
// its first pages: the cover (1), two text pages, the front flap, then One,
// Two, OneText, One, Two, One, One, Two, OneText, One, Two, One, Two and One
// (19 holes): 18 pages; then the back flap and the back cover, 20 pages. Its
// product file holds the dust jacket and photowrap sheets and one sheet for
// each of the 16 pages that are no cover, flap or back cover, each a raster
// page at the product's 300 dpi. The first inside sheet shows a page of one
// photo in its hole (720 x 540 points, 36 from the edges, within the 4.5
// points of bleed): the photo's colour across the hole's top, and the
// background art's above it.
TEST_F(NewProjectToolTest, EveryPhotoFindsAPlaceInAShippedBookTheme)
{
    const ToolRun made = run({"new-project", mRoot, "Twenty", "Classic-Hardcover"});
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("new-project: \"Twenty Book\" (HardcoverBook on Classic-Hardcover): 20 pages, 20 of 20 "
                               "photos placed"),
              std::string::npos)
        << made.output;
    EXPECT_EQ(made.output.find("the fill warned"), std::string::npos) << made.output;
    const std::string file = mHome + "/Classic.pdf";
    const ToolRun written = run({"product-file", mRoot, "Twenty Book", file});
    ASSERT_EQ(written.status, 0) << written.output;
    EXPECT_NE(written.output.find("(HardcoverBook, 300 dpi)"), std::string::npos) << written.output;
    EXPECT_EQ(krtest::pdfinfoField(file, "Pages"), "18");
    // pdfimages: one raster image a sheet, each at 300 pixels an inch both ways.
    std::istringstream list(krtest::commandOutput("pdfimages -list '" + file + "'"));
    std::string line;
    std::getline(list, line);
    std::getline(list, line);
    int images = 0;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        ASSERT_GE(f.size(), 14u) << line;
        EXPECT_EQ(f[2], "image") << line;
        EXPECT_EQ(f[12], "300") << line;
        EXPECT_EQ(f[13], "300") << line;
        ++images;
    }
    EXPECT_EQ(images, 18);
    const krtest::PdfRaster sheet = krtest::pdfPageRaster(file, 3);
    // The photos are (37 x key, 90, 200), far bluer than green; the art's
    // gradient runs from (0.95, 0.93, 0.88) to (0.7, 0.66, 0.58), never so.
    for (int x : {150, 642}) {
        const auto rgb = sheet.at(x, 160);
        EXPECT_GT(rgb[2], rgb[1] + 60) << x << ": " << rgb[0] << " " << rgb[1] << " " << rgb[2];
    }
    const auto art = sheet.at(400, 20);  // between the holes' tops and the page's edge
    EXPECT_LT(art[2], art[1]) << art[0] << " " << art[1] << " " << art[2];
}

// The shipped "Seasons" wall calendar: the cover takes a photo and each
// photo page two (the last one photo, on the design of one hole fewer),
// alternating with month pages, so the 20 photos fill the cover and 10
// photo pages; the sheet's twelve months ask for 25 pages. Its product file
// holds the pages and the back cover sheet. The first month page (sheet 3)
// shows January of this year (the project's first month when none was
// chosen): its title, the month and year, over its grid of 6 x 7 days
// starting on Sunday, the days before the
// 1st from December and after the 31st from February, the last two cells
// the month previews, which production output leaves out; the empty day
// texts are placeholders and print nothing. Every word is set in a face of
// the theme's styles (pdffonts): the title's C059-Bold, the days' and the
// previews' C059-Roman (the previews take the Day style), no other font.
TEST_F(NewProjectToolTest, AShippedCalendarShowsItsMonthsDays)
{
    const ToolRun made = run({"new-project", mRoot, "Twenty", "Seasons-WallCalendar"});
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("(WallCalendar on Seasons-WallCalendar): 25 pages, 20 of 20 photos placed"),
              std::string::npos)
        << made.output;
    const std::string file = mHome + "/Seasons.pdf";
    const ToolRun written = run({"product-file", mRoot, "Twenty Calendar", file});
    ASSERT_EQ(written.status, 0) << written.output;
    EXPECT_EQ(krtest::pdfinfoField(file, "Pages"), "26");
    // The weekday of 1 January of this year (UTC), 0 for Sunday.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    gmtime_r(&now, &today);
    std::tm first{};
    first.tm_year = today.tm_year;
    first.tm_mon = 0;
    first.tm_mday = 1;
    first.tm_hour = 12;
    const std::time_t at = timegm(&first);
    std::tm day{};
    gmtime_r(&at, &day);
    const int wd = day.tm_wday;
    std::vector<std::string> expected;
    for (int d = 31 - wd + 1; d <= 31; ++d) expected.push_back(std::to_string(d));
    for (int d = 1; d <= 31; ++d) expected.push_back(std::to_string(d));
    for (int d = 1; int(expected.size()) < 40; ++d) expected.push_back(std::to_string(d));
    // The sheet's title band of 48 points lies 40.5 in from its top edge (the
    // margin of 36 and the bleed of 4.5), its grid of 7 x 6 cells of 864 / 7
    // by (677 - 48) / 6 points below it, from 88.5 down and 40.5 in from the
    // left edge; the last two cells hold the previews of the months beside
    // it, so the days are read from the five rows above them (down to 88.5 +
    // 5 x 104.83 = 612.7) and from the first five cells of the last row (up
    // to 40.5 + 5 x 123.43 = 657.6 across).
    const std::string title =
        krtest::commandOutput("pdftotext -f 3 -l 3 -x 0 -y 0 -W 945 -H 88 '" + file + "' -");
    std::istringstream titleWords(title);
    EXPECT_EQ(std::vector<std::string>(std::istream_iterator<std::string>(titleWords), {}),
              (std::vector<std::string>{"January", std::to_string(1900 + today.tm_year)}))
        << title;
    std::istringstream fonts(krtest::commandOutput("pdffonts -f 3 -l 3 '" + file + "'"));
    std::set<std::string> faces;
    std::string line;
    for (int skipped = 0; skipped < 2 && std::getline(fonts, line); ++skipped) {}
    while (std::getline(fonts, line)) {
        const std::string name = line.substr(0, line.find(' '));
        faces.insert(name.substr(name.find('+') + 1));  // without the subset's tag
    }
    EXPECT_EQ(faces, (std::set<std::string>{"C059-Bold", "C059-Roman"}));
    std::vector<std::string> got;
    for (const char *crop : {"-x 0 -y 88 -W 945 -H 524", "-x 0 -y 612 -W 657 -H 146"}) {
        std::istringstream words(krtest::commandOutput(std::string("pdftotext -f 3 -l 3 ") + crop + " '" + file + "' -"));
        got.insert(got.end(), std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    EXPECT_EQ(got, expected);
}

}  // namespace
