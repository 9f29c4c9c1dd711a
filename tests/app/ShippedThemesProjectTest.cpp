// Projects of a twenty-photo album made by krtool new-project on the shipped
// themes of the picture and travel books, the cards, the postcard, the desk
// calendar and the prints: every photo placed in a hole of its own, and the
// product file (krtool product-file) read by poppler: its page count and
// sheet size, and one raster image a sheet at the product's target
// resolution; the prints' JPEG files read by ImageMagick. The products the
// factory makes no generator for say so. The first two sheets of each
// file are left as PNGs in the build's "shipped-theme-pages" for a person to
// look at.
#include "TwentyPhotoLibrary.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "tests/fixtures/PdfReader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace app_test;

namespace {

using ShippedThemesProjectTest = TwentyPhotoLibraryTest;

// The raster images of pdfimages' list: width, height and both resolutions.
struct Image {
    int width, height, xppi, yppi;
};
// The build's folder where the tests leave pages for a person to look at.
std::string pagesToLookAt()
{
    const std::string pages = KR_BINARY_DIR "/shipped-theme-pages";
    std::filesystem::create_directories(pages);
    return pages;
}

std::vector<Image> imagesOf(const std::string &file)
{
    std::istringstream list(krtest::commandOutput("pdfimages -list '" + file + "'"));
    std::string line;
    std::getline(list, line);
    std::getline(list, line);
    std::vector<Image> images;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        if (f.size() < 14 || f[2] != "image") {
            ADD_FAILURE() << line;
            continue;
        }
        images.push_back({std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[12]), std::stoi(f[13])});
    }
    return images;
}

// The sheet sizes in points with the 4.5 points of bleed on every side; a
// sheet's image has its size at the dpi (pixels = points x dpi / 72).
struct Sheets {
    int count;       // of the product file
    int first[2];    // the first sheet (a book's cover sheet)
    int others[2];   // every other sheet
    int probe[3];    // a sheet and a point on it (72 dpi, top row first) inside a hole
};

// Worked out from the descriptions and the fill's rules:
// - the other books share the Classic designs: their first pages hold the
//   20 photos (a hardcover's cover, two text pages, front flap and fourteen
//   pages of one and two photos; a softcover's cover, a text page and
//   seventeen pages), then the end designs (a hardcover's back flap and back
//   cover, a softcover's back cover): 20 pages, every book double-sided as
//   the book sheet makes it. A softcover file is its cover sheet (1617 x 612 plus bleed) and one
//   sheet for each page that is neither the cover nor the back cover: 18; a
//   hardcover's the dust jacket and photowrap and its 16 inside pages (the
//   flaps and covers have none).
// - the folded card: the outside (the back panel's one hole and the front
//   panel's 2 x 2) and the inside's 5 x 3: 5 + 15 holes on the card's two
//   pages, each a 720 x 504 sheet.
// - the postcard: the front's 4 x 3 and the back's 4 x 2, 432 x 288 each.
// - the note card: the front panel's 2 x 2 and the inside's 4 x 4; the desk
//   calendar: the cover's two holes, then photo pages of two and one holes
//   in turn between month pages: 2 + 6 x 2 + 6 x 1 on the twelve months'
//   pages, 25 pages. Neither product has a generator: the factory makes
//   none for the desk calendar or the note card (nor for the photo greeting
//   card and the wire-bound product types), so krtool product-file says so.
// The probes lie in a hole of the design drawn at the sheet's size: the
// first inside sheet's hole of a book, a page of one photo (36 to 756
// across, 36 to 576 up; the Travel book's margins of 54 give 54 to 738 and
// 54 to 558), the
// folded card's front panel's lower right hole (544.5 to 702 across, 18 to
// 247.5 up, plus the bleed), the postcard's upper right (321.75 to 414
// across, 192 to 270 up). A page drawn at another size than its sheet shows
// white there.
TEST_F(ShippedThemesProjectTest, EveryPhotoOfTwentyFillsTheHolesAndTheProductFileHasTheProductsSheets)
{
    const struct {
        const char *theme, *album, *product;
        const char *pages;  // of the project
        Sheets sheets;      // count 0: the product has no generator
    } cases[] = {
        {"PictureBook-Softcover", "Twenty Book", "LargeSoftcoverBook", "20", {19, {1626, 621}, {801, 621}, {2, 220, 200}}},
        {"PictureBook-Hardcover", "Twenty Book 2", "HardcoverBook", "20", {18, {0, 0}, {0, 0}, {3, 220, 200}}},
        {"Travel-Wirebound", "Twenty Book 3", "LargeSoftcoverBook", "20", {19, {1626, 621}, {801, 621}, {2, 220, 200}}},
        {"Catalog-Hardcover", "Twenty Book 4", "HardcoverBook", "20", {18, {0, 0}, {0, 0}, {3, 220, 200}}},
        {"Collage-Hardcover", "Twenty Book 5", "HardcoverBook", "20", {18, {0, 0}, {0, 0}, {3, 220, 200}}},
        {"PictureBookOriginal-Hardcover", "Twenty Book 6", "HardcoverBook", "20", {18, {0, 0}, {0, 0}, {3, 220, 200}}},
        {"Portfolio-Hardcover", "Twenty Book 7", "HardcoverBook", "20", {18, {0, 0}, {0, 0}, {3, 220, 200}}},
        {"StoryBook-Hardcover", "Twenty Book 8", "HardcoverBook", "20", {18, {0, 0}, {0, 0}, {3, 220, 200}}},
        {"YearBook-Hardcover", "Twenty Book 9", "HardcoverBook", "20", {18, {0, 0}, {0, 0}, {3, 220, 200}}},
        {"Snowfall-FoldedCard", "Twenty Card", "FoldedGreetingCard", "2", {2, {729, 513}, {729, 513}, {1, 690, 300}}},
        {"Confetti-Postcard", "Twenty Card 2", "Postcard", "2", {2, {441, 297}, {441, 297}, {1, 372, 61}}},
        {"Plain-NoteCard", "Twenty Card 3", "FoldedNoteCard", "2", {0, {}, {}, {}}},
        {"Seasons-DeskCalendar", "Twenty Calendar", "DeskCalendar", "25", {0, {}, {}, {}}},
    };
    const int dpi = 300;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        const ToolRun made = run({"new-project", mRoot, "Twenty", c.theme});
        ASSERT_EQ(made.status, 0) << made.output;
        EXPECT_NE(made.output.find(std::string("new-project: \"") + c.album + "\" (" + c.product + " on " + c.theme +
                                   "): " + c.pages + " pages, 20 of 20 photos placed"),
                  std::string::npos)
            << made.output;
        EXPECT_EQ(made.output.find("the fill warned"), std::string::npos) << made.output;
        const std::string file = mHome + "/" + c.theme + ".pdf";
        const ToolRun written = run({"product-file", mRoot, c.album, file});
        if (c.sheets.count == 0) {
            EXPECT_EQ(written.status, 1) << written.output;
            EXPECT_NE(written.output.find(std::string("the product \"") + c.product + "\" has no generator"),
                      std::string::npos)
                << written.output;
            continue;
        }
        ASSERT_EQ(written.status, 0) << written.output;
        EXPECT_NE(written.output.find("(" + std::string(c.product) + ", 300 dpi)"), std::string::npos)
            << written.output;
        EXPECT_EQ(krtest::pdfinfoField(file, "Pages"), std::to_string(c.sheets.count));
        const std::vector<Image> images = imagesOf(file);
        EXPECT_EQ(images.size(), size_t(c.sheets.count));
        for (size_t i = 0; i < images.size(); ++i) {
            const int *size = i == 0 ? c.sheets.first : c.sheets.others;
            if (size[0] == 0) continue;  // the hardcover's sheets: NewProjectToolTest
            const int page = int(i) + 1;
            EXPECT_EQ(krtest::pdfinfoField(file, "Page" + std::string(page < 10 ? "    " : "   ") +
                                                     std::to_string(page) + " size", page)
                          .substr(0, 20)
                          .rfind(std::to_string(size[0]) + " x " + std::to_string(size[1]) + " pts", 0),
                      0u)
                << page;
            EXPECT_EQ(images[i].xppi, dpi) << page;
            EXPECT_EQ(images[i].yppi, dpi) << page;
            EXPECT_NEAR(images[i].width, size[0] * dpi / 72.0, 1) << page;
            EXPECT_NEAR(images[i].height, size[1] * dpi / 72.0, 1) << page;
        }
        // The photos are (37 x key, 90, 200), far bluer than green; the art never so.
        const krtest::PdfRaster sheet = krtest::pdfPageRaster(file, c.sheets.probe[0]);
        const auto rgb = sheet.at(c.sheets.probe[1], c.sheets.probe[2]);
        EXPECT_GT(rgb[2], rgb[1] + 60) << rgb[0] << " " << rgb[1] << " " << rgb[2];
        krtest::commandOutput("pdftoppm -png -r 40 -f 1 -l 2 '" + file + "' '" + pagesToLookAt() + "/" + c.theme + "'");
    }
}

// The raster image of the file's page as pdfimages writes it, top row first, RGB.
krtest::PdfRaster sheetImage(const std::string &file, int page)
{
    const std::string prefix = file + "-image", n = std::to_string(page);
    std::istringstream in(krtest::commandOutput("pdfimages -f " + n + " -l " + n + " '" + file + "' '" + prefix +
                                                "' && cat '" + prefix + "-000.ppm'"));
    krtest::PdfRaster r;
    std::string magic;
    int max = 0;
    in >> magic >> r.w >> r.h >> max;
    in.get();
    EXPECT_EQ(magic, "P6");
    r.rgb.resize(size_t(std::max(r.w, 0)) * size_t(std::max(r.h, 0)) * 3);
    in.read(reinterpret_cast<char *>(r.rgb.data()), std::streamsize(r.rgb.size()));
    return r;
}

// A softcover's cover sheet (1617 x 612 points and 4.5 of bleed a side:
// 1626 x 621) shows its cover background at the sheet's size, unstretched:
// drawn twice in the sheet's art, once from the sheet's left edge, where the
// editor's front page shows it at the page's 801 x 621 with its bleed, and
// once behind the front panel, whose page with its bleed starts at 1626 -
// 801 = 825. So the page background's frame (the Picture Book's 1-point
// line 12 points in from the page's bleed edges, in 0.7 grey on white; the
// Travel book's 2-point line 24 in, dark green on light sand) has its sides
// at 12 and 825 + 12 = 837 from the left and 1626 - 12 - 1 = 1613 (plus
// half the line to their middles), its top and bottom 12 points from the
// edges, as on a page; 6 points inside it the sheet is light. Stretched over
// the double width the sides lay at 12 x 1635 / 801 = 24.5 instead, twice
// as thick. Read from the sheet's image at its 300 dpi (300 / 72 pixels a
// point), 60 points above the bottom edge, below the cover's photo.
TEST_F(ShippedThemesProjectTest, ASoftcoversCoverSheetShowsTheCoverBackgroundAtItsOwnSize)
{
    const struct {
        const char *theme, *album;
        double inset, line;  // of the frame, points
        int darkest;         // the frame's pixels at most, in every channel
    } cases[] = {
        {"PictureBook-Softcover", "Twenty Book", 12, 1, 200},
        {"Travel-Wirebound", "Twenty Book 2", 24, 2, 150},
    };
    const double k = 300 / 72.0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        const ToolRun made = run({"new-project", mRoot, "Twenty", c.theme});
        ASSERT_EQ(made.status, 0) << made.output;
        const std::string file = mHome + "/" + c.theme + " cover.pdf";
        const ToolRun written = run({"product-file", mRoot, c.album, file});
        ASSERT_EQ(written.status, 0) << written.output;
        const std::vector<Image> images = imagesOf(file);
        ASSERT_FALSE(images.empty());
        EXPECT_NEAR(images[0].width, 1626 * 300 / 72.0, 1);  // less one where single precision truncates
        EXPECT_NEAR(images[0].height, 621 * 300 / 72.0, 1);
        EXPECT_EQ(images[0].xppi, 300);
        EXPECT_EQ(images[0].yppi, 300);
        const krtest::PdfRaster sheet = sheetImage(file, 1);
        ASSERT_EQ(sheet.w, images[0].width);
        ASSERT_EQ(sheet.h, images[0].height);
        // at x, y points from the left and the top
        auto pixels = [&](double x, double y) { return sheet.at(int(x * k), int(y * k)); };
        auto dark = [&](double x, double y) {
            const auto rgb = pixels(x, y);
            return std::max({rgb[0], rgb[1], rgb[2]}) <= c.darkest;
        };
        auto shown = [&](double x, double y) {
            const auto rgb = pixels(x, y);
            return std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]);
        };
        const double middle = c.inset + c.line / 2, up = 621 - 60;
        for (double x : {middle, 825 + middle, 1626 - middle}) {
            EXPECT_TRUE(dark(x, up)) << "the frame's side at " << x << ": " << shown(x, up);
            const double inside = x < 1000 ? x + 6 : x - 6;
            EXPECT_FALSE(dark(inside, up)) << "inside the frame's side at " << inside << ": " << shown(inside, up);
        }
        for (double y : {middle, 621 - middle}) {
            EXPECT_TRUE(dark(1200, y)) << "the frame's top or bottom at " << y << ": " << shown(1200, y);
            const double inside = y < 300 ? y + 6 : y - 6;
            EXPECT_FALSE(dark(1200, inside)) << "inside the frame's top or bottom at " << inside << ": " << shown(1200, inside);
        }
        krtest::commandOutput("pdftoppm -png -r 40 -f 1 -l 1 '" + file + "' '" + pagesToLookAt() + "/" + c.theme + "-cover'");
    }
}

// A hardcover's two cover sheets, the dust jacket and the photowrap, lie on
// the cover background: a cloth whose threads run 6 points apart, drawn at
// 792 x 693 points and laid as tiles of that size from each sheet's lower
// left corner, never stretched (both sheets take the background of the
// front cover's design, so it is one that fits either). The twenty-photo
// book has 20 pages, double-sided: 10 leaves, a spine of 9.5 mm (9.5 x 2.835
// = 26.9325 points). With 4.5 points of bleed a side the jacket is two
// flaps of 342, two boards of 812.124, two folds of 8.505 and the spine:
// 2325.258 + 26.9325 + 9 = 2361.1905 x 632.16 + 9 = 641.16 points, 9838 x 2671
// pixels at 300 dpi (300 / 72 pixels a point, truncated); the photowrap two
// panels of 837 and the spine: 1674 + 26.9325 + 9 = 1709.9325 x 684 + 9 = 693,
// 7124 x 2887. The threads run down at 3 + 6 j points from a sheet's left
// edge and across at 3 + 6 j from its bottom, on into the next tile (792 =
// 132 x 6). Between the covers the spine shows them: the photowrap's from
// 4.5 + 837 = 841.5 to 868.4325 (threads down at 849 and 855, between them
// 852), the jacket's from 4.5 + 342 + 8.505 + 812.124 = 1167.129 to
// 1194.0615 (at 1173 and 1179, between them 1176, in the second tile); below
// the photowrap's boards its wrap (up to 4.5 + 27 = 31.5) shows the threads
// across at 9, 15 and 21, read at 408 (between 405 and 411). Each thread
// differs from the cloth between the threads by about 40 in some channel
// (its colour at its alpha over the gradient); the page background the
// sheets stretched before had no threads.
// On the cloth each cover and each flap shows its page's frame: the
// Classic's line of 1.5 points, moved in from the inside pages' 9.5 points
// to the wrap of 27 (its middle 27.75 in from the page's edge), where the
// photowrap, which shows a cover only from 27 points of the board above its
// foot (and the back cover from as far in from its outer side), shows it
// whole. A cover's page is scaled to the board (k = 812.124 / 792) and placed
// as the sheets place a cover: on the jacket the back cover's page from
// (355.005, 6.66) (past the flap and its fold; 4.5 + 2.16 up), the front's
// from 355.005 + 812.124 + 26.9325 = 1194.0615, so the lines down at 383.46,
// 1138.67, 1222.52 and 1977.73 and across at 35.12 and 605.76; a flap's page
// unscaled, the back flap's from (4.5, 4.5), the front flap's from 1194.0615
// + 812.124 + 8.505 = 2014.6905, its frame the flap's 342 points by the
// page's 612: lines down at 32.25, 318.75, 2042.44 and 2328.94 and across at
// 32.25 and 588.75. On the photowrap the front's page from (868.4325, 31.5),
// its lines down at 896.89 and 1652.10 and across at 59.96 and 630.60, the
// back's from 29.376, its lines down at 57.83 and 813.04. Six points inside
// each line shows the cloth, far lighter.
// The Catalog's and the YearBook's bands move in as the lines do. The
// YearBook's bands, 0.03 of the art's 621 points (18.63) along its foot and
// its head, and the Catalog's, 0.035 (21.735) along its head, come off the
// art's edge by the wrap and the bleed, 31.5: on the page from 27 to 45.63
// (middle 36.315) and from 566.37 to 585 (575.685), the Catalog's from
// 563.265 to 585 (574.1325), and as they run across the page, from 27 to
// 765 (on a flap 27 to 315). Read at a page's x of 400 on the back cover, 60
// on the front (the foot band, below its photo: the photo, 36 to 756 across
// and up to 576, covers the head band's middle and lower part there) and a
// flap's middle at 171: the band's middle is dark, the cloth shows 6
// points past its inner edge (51.63, 560.37; 557.265) and between it and the
// page's edge (21, 591), and past its ends (dark at 30 and 762, the cloth at
// 21 and 771; on a flap at 312, the cloth at 321). So on the jacket the back
// cover's x 400 at 355.005 + 400 k = 765.17, the front's 60 at 1255.59, a
// page's y at 6.66 + y k: 36.315 at 43.90, 51.63 at 59.60, 21 at 28.19,
// 575.685 at 596.97, 560.37 at 581.27, 591 at 612.68, 574.1325 at 595.38,
// 557.265 at 578.08; the ends at 385.77 and 376.54 on the back cover, 1975.42
// and 1984.65 on the front; a flap's y at 4.5 + y (40.82, 56.13, 580.19,
// 564.87, 578.63, 561.77), the front flap's band end at 2014.6905 + 312 =
// 2326.69, the cloth at 2335.69. On the photowrap the back cover's 400 at
// 29.376 + 400 k = 439.54, the front's 60 at 929.96, a page's y at 31.5 + y
// k: 36.315 at 68.74, 51.63 at 84.44, 575.685 at 621.81, 560.37 at 606.11,
// 591 at 637.52, 574.1325 at 620.22, 557.265 at 602.92; the back cover's band
// end at 60.14 (from 57.07, where the sheet shows it from 56.376), the
// cloth at 50.91, the front's at 1649.79 and 1659.02. Before, the bands lay
// on the art's edge, the YearBook's foot band under the photowrap's wrap.
TEST_F(ShippedThemesProjectTest, AHardcoversCoverSheetsShowTheCoverClothUnstretched)
{
    const char *themes[] = {"Catalog-Hardcover",   "Classic-Hardcover",             "Collage-Hardcover",
                            "PictureBook-Hardcover", "PictureBookOriginal-Hardcover", "Portfolio-Hardcover",
                            "StoryBook-Hardcover", "YearBook-Hardcover"};
    const struct {
        const char *sheet;
        int width, height;  // pixels
        std::vector<std::array<double, 4>> threads;  // a thread's x, y and, between threads, x, y (points)
        // by theme: a point of its frame (a line or a band) and a point of the cloth beside it
        std::map<std::string, std::vector<std::array<double, 4>>> frames;
    } sheets[] = {
        {"jacket", 9838, 2671, {{1173, 300, 1176, 300}, {1179, 300, 1176, 300}, {1176, 303, 1176, 300}},
         {{"Classic-Hardcover",
           {{383.46, 300, 389.46, 300}, {1138.67, 300, 1132.67, 300}, {1222.52, 300, 1228.52, 300},
            {1977.73, 300, 1971.73, 300}, {760, 35.12, 760, 41.12}, {760, 605.76, 760, 599.76},
            {1600, 35.12, 1600, 41.12}, {1600, 605.76, 1600, 599.76}, {32.25, 300, 38.25, 300},
            {318.75, 300, 312.75, 300}, {2042.44, 300, 2048.44, 300}, {2328.94, 300, 2322.94, 300},
            {175.5, 32.25, 175.5, 38.25}, {175.5, 588.75, 175.5, 582.75}, {2185.69, 32.25, 2185.69, 38.25},
            {2185.69, 588.75, 2185.69, 582.75}}},
          {"YearBook-Hardcover",
           {{765.17, 43.90, 765.17, 59.60}, {765.17, 43.90, 765.17, 28.19}, {765.17, 596.97, 765.17, 581.27},
            {765.17, 596.97, 765.17, 612.68}, {1255.59, 43.90, 1255.59, 59.60}, {385.77, 43.90, 376.54, 43.90},
            {1975.42, 596.97, 1984.65, 596.97}, {175.5, 40.82, 175.5, 56.13}, {2185.69, 580.19, 2185.69, 564.87},
            {2326.69, 580.19, 2335.69, 580.19}}},
          {"Catalog-Hardcover",
           {{765.17, 595.38, 765.17, 578.08}, {765.17, 595.38, 765.17, 612.68}, {385.77, 595.38, 376.54, 595.38},
            {1975.42, 595.38, 1984.65, 595.38}, {175.5, 578.63, 175.5, 561.77}, {2185.69, 578.63, 2185.69, 561.77},
            {2326.69, 578.63, 2335.69, 578.63}}}}},
        {"photowrap", 7124, 2887,
         {{849, 300, 852, 300}, {855, 300, 852, 300}, {852, 303, 852, 300}, {408, 9, 408, 12}, {408, 15, 408, 12},
          {408, 21, 408, 18}},
         {{"Classic-Hardcover",
           {{896.89, 300, 902.89, 300}, {1652.10, 300, 1646.10, 300}, {57.83, 300, 63.83, 300},
            {813.04, 300, 807.04, 300}, {1270, 59.96, 1270, 65.96}, {1270, 630.60, 1270, 624.60},
            {430, 59.96, 430, 65.96}, {430, 630.60, 430, 624.60}}},
          {"YearBook-Hardcover",
           {{929.96, 68.74, 929.96, 84.44}, {439.54, 68.74, 439.54, 84.44}, {439.54, 621.81, 439.54, 606.11},
            {439.54, 621.81, 439.54, 637.52}, {60.14, 68.74, 50.91, 68.74}, {1649.79, 621.81, 1659.02, 621.81}}},
          {"Catalog-Hardcover",
           {{439.54, 620.22, 439.54, 602.92}, {439.54, 620.22, 439.54, 637.52}, {60.14, 620.22, 50.91, 620.22},
            {1649.79, 620.22, 1659.02, 620.22}}}}},
    };
    const double k = 300 / 72.0;
    for (size_t n = 0; n < std::size(themes); ++n) {
        const char *theme = themes[n];
        SCOPED_TRACE(theme);
        const ToolRun project = run({"new-project", mRoot, "Twenty", theme});
        ASSERT_EQ(project.status, 0) << project.output;
        const std::string album = n == 0 ? "Twenty Book" : "Twenty Book " + std::to_string(n + 1);
        const std::string file = mHome + "/" + theme + " covers.pdf";
        const ToolRun written = run({"product-file", mRoot, album, file});
        ASSERT_EQ(written.status, 0) << written.output;
        const std::vector<Image> images = imagesOf(file);
        ASSERT_GE(images.size(), 2u);
        for (int page = 1; page <= 2; ++page) {
            const auto &s = sheets[page - 1];
            SCOPED_TRACE(s.sheet);
            EXPECT_EQ(images[size_t(page - 1)].width, s.width);
            EXPECT_EQ(images[size_t(page - 1)].height, s.height);
            EXPECT_EQ(images[size_t(page - 1)].xppi, 300);
            EXPECT_EQ(images[size_t(page - 1)].yppi, 300);
            const krtest::PdfRaster raster = sheetImage(file, page);
            ASSERT_EQ(raster.w, s.width);
            ASSERT_EQ(raster.h, s.height);
            // at x points from the left, y from the bottom (the image's top row first)
            auto pixel = [&](double x, double y) { return raster.at(int(x * k), s.height - 1 - int(y * k)); };
            for (const auto &t : s.threads) {
                const auto thread = pixel(t[0], t[1]), cloth = pixel(t[2], t[3]);
                int most = 0;
                for (int i = 0; i < 3; ++i) most = std::max(most, std::abs(thread[size_t(i)] - cloth[size_t(i)]));
                EXPECT_GE(most, 15) << "the thread at " << t[0] << ", " << t[1] << ": " << thread[0] << " "
                                    << thread[1] << " " << thread[2] << "; between threads at " << t[2] << ", "
                                    << t[3] << ": " << cloth[0] << " " << cloth[1] << " " << cloth[2];
            }
            const auto frame = s.frames.find(theme);
            if (frame == s.frames.end()) continue;
            // The sheets hold their pixels in the book's colour profile, so the
            // frame is told by its darkness: the darkest pixel within 1.5 points
            // of where it lies (the JPEG blurs a line) against the cloth beside it.
            auto sum = [](const std::array<int, 3> &c) { return c[0] + c[1] + c[2]; };
            for (const auto &f : frame->second) {
                const bool down = f[1] == f[3];
                int darkest = 3 * 255;
                for (double d = -1.5; d <= 1.5; d += 0.24)
                    darkest = std::min(darkest, sum(down ? pixel(f[0] + d, f[1]) : pixel(f[0], f[1] + d)));
                const int cloth = sum(pixel(f[2], f[3]));
                EXPECT_LT(darkest, 400) << "the frame at " << f[0] << ", " << f[1];
                EXPECT_GT(cloth, darkest + 150) << "beside the frame at " << f[2] << ", " << f[3];
            }
        }
        krtest::commandOutput("pdftoppm -png -r 40 -f 1 -l 2 '" + file + "' '" + pagesToLookAt() + "/" + theme + "-covers'");
    }
}

// What the project holds, read from its stored library as the editor has it.
struct Holdings {
    std::vector<std::string> typed;  // the texts typed into the boxes, in page order
    std::vector<std::string> clipped;  // the boxes whose text does not fit, as made and as typed
    int photos = 0, sharpEnough = 0, flagged = 0;
    std::vector<std::string> emptyHoles;  // by the design of their page
    std::vector<std::string> soft;  // photos below the target resolution and not flagged
    struct Placed {
        Key key;
        double width, height;  // its hole in points
        double xppi, yppi;  // the photo's pixels an inch of its hole
        bool flagged;
    };
    std::vector<Placed> placed;  // every photo in a hole, in page order
};

// Types a text of its own into every text box of the project the album
// holds, as the editor's text editing replaces a box's text, and stores it;
// each photo in a hole is measured against the target resolution: its
// pixels against the hole's size in points at `dpi`.
Holdings typeIntoEveryTextBox(const std::string &root, const char *albumName, int dpi)
{
    Holdings h;
    auto document = makeRef<DBDocument>();
    if (!document->setRoot(NSSTR(root), false)) return h;
    auto *album = dynamic_cast<BookAlbum *>(
        static_cast<AlbumMgr *>(document->albumMgr())->findWithSameCapitalization(NSSTR(albumName)));
    auto *project = album ? dynamic_cast<KRBook *>(album->book()) : nullptr;
    if (!project) return h;
    document->db()->beginWriteTransaction();
    for (const auto &page : project->pages()) {
        for (const auto &e : page->editableTextElements(false, false)) {
            auto *box = kr_cast<KRTextElement>(e.get());
            if (!box) continue;
            box->checkForClipping();
            if (box->textIsClipped()) h.clipped.push_back("the theme's text of box " + std::to_string(h.typed.size() + 1));
            const std::string text = "Typed" + std::to_string(h.typed.size() + 1);
            box->replaceTextWithString(NSSTR(text));
            box->checkForClipping();
            h.typed.push_back(text);
            if (box->textIsClipped()) h.clipped.push_back(text);
        }
        for (KRPageElement *hole : page->orderedHoleElements()) {
            KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo());
            if (!photo) {
                h.emptyHoles.push_back(std::string(page->pageDesign() ? page->pageDesign()->UTF8String() : ""));
                continue;
            }
            ++h.photos;
            const CGSize pixels = photo->displaySize(6, true);
            const NSSize points = hole->size();
            const bool sharp = pixels.width >= points.width * dpi / 72 && pixels.height >= points.height * dpi / 72;
            auto *image = dynamic_cast<KRImageElement *>(hole);
            const bool flag = image && image->isLowQuality(true);
            h.sharpEnough += sharp ? 1 : 0;
            h.flagged += flag ? 1 : 0;
            h.placed.push_back({photo->key(), points.width, points.height, pixels.width * 72 / points.width,
                                pixels.height * 72 / points.height, flag});
            if (!sharp && !flag)
                h.soft.push_back(std::to_string(int(pixels.width)) + "x" + std::to_string(int(pixels.height)) +
                                 " px in " + std::to_string(int(points.width)) + "x" +
                                 std::to_string(int(points.height)) + " pt");
        }
    }
    project->markAsModified();
    album->saveBookToDatabase();
    document->db()->endTransaction();
    document->db()->queueArchivingAsynch(false, false);
    album->prepareForRelease();
    document->close();
    return h;
}

// Every word pdftotext finds in the file.
std::multiset<std::string> wordsOfFile(const std::string &file)
{
    std::istringstream in(krtest::commandOutput("pdftotext '" + file + "' -"));
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// The shipped themes of the products that have a generator, a project of the
// twenty photos on each, no hole left empty, a text typed into each of its
// text boxes: no box's text overflows it; the product file's text, read by
// pdftotext, is the typed texts and nothing else (no text a box or cell
// hides, no placeholder); every photo has the pixels the product's 300 dpi
// asks for its hole, or carries the low-quality flag the editor warns with:
// the large photos have them and no flag, the 8 x 8 ones the flag.
TEST_F(ShippedThemesProjectTest, TypedTextsPrintAndNoneOverflowsAndSoftPhotosAreFlagged)
{
    const struct {
        const char *theme, *album;
    } cases[] = {
        {"PictureBook-Softcover", "Twenty Book"},  {"PictureBook-Hardcover", "Twenty Book 2"},
        {"Travel-Wirebound", "Twenty Book 3"},     {"Catalog-Hardcover", "Twenty Book 4"},
        {"Collage-Hardcover", "Twenty Book 5"},    {"PictureBookOriginal-Hardcover", "Twenty Book 6"},
        {"Portfolio-Hardcover", "Twenty Book 7"},  {"StoryBook-Hardcover", "Twenty Book 8"},
        {"YearBook-Hardcover", "Twenty Book 9"},   {"Snowfall-FoldedCard", "Twenty Card"},
        {"Confetti-Postcard", "Twenty Card 2"},
    };
    const int dpi = 300;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        const ToolRun made = run({"new-project", mRoot, "Twenty", c.theme});
        ASSERT_EQ(made.status, 0) << made.output;
        const Holdings h = typeIntoEveryTextBox(mRoot, c.album, dpi);
        EXPECT_EQ(h.photos, 20);
        EXPECT_EQ(h.emptyHoles, std::vector<std::string>{}) << "holes left empty, by their page's design";
        EXPECT_EQ(h.clipped, std::vector<std::string>{}) << "boxes whose text overflows";
        EXPECT_EQ(h.soft, std::vector<std::string>{}) << "photos below " << dpi << " dpi without the low-quality flag";
        const std::string file = mHome + "/" + c.theme + " typed.pdf";
        const ToolRun written = run({"product-file", mRoot, c.album, file});
        ASSERT_EQ(written.status, 0) << written.output;
        // Its fonts are embedded under the faces' own names (a subset's tag
        // and the PostScript name), none a stand-in of a generated name.
        const std::string fonts = krtest::commandOutput("pdffonts '" + file + "'");
        EXPECT_EQ(fonts.find("CairoFont"), std::string::npos) << fonts;
        std::istringstream rows(fonts);
        int row = 0;
        for (std::string line; std::getline(rows, line); ++row) {
            std::istringstream fields(line);
            const std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
            // name type [type] encoding emb sub uni object ID: "emb" is the fifth field from the end
            if (row >= 2 && f.size() >= 7) EXPECT_EQ(f[f.size() - 5], "yes") << "embedded: " << line;
        }
        if (!h.typed.empty()) EXPECT_GE(row, 3) << "no font for the typed texts\n" << fonts;
        const std::multiset<std::string> printed = wordsOfFile(file);
        for (const std::string &typed : h.typed) EXPECT_GE(printed.count(typed), 1u) << typed << " is printed";
        const std::set<std::string> typedSet(h.typed.begin(), h.typed.end());
        for (const std::string &word : printed) EXPECT_EQ(typedSet.count(word), 1u) << "printed but not typed: " << word;
        // Each sheet's raster is at the product's resolution; a large photo
        // keeps it in its hole and carries no flag, a small one falls
        // clearly below the 110 pixels an inch of the flag and carries it.
        for (const Image &image : imagesOf(file)) {
            EXPECT_GE(image.xppi, dpi);
            EXPECT_GE(image.yppi, dpi);
        }
        double leastXppi = 1e9, leastYppi = 1e9, widest = 0, highest = 0;
        for (const Holdings::Placed &p : h.placed) {
            widest = std::max(widest, p.width), highest = std::max(highest, p.height);
            if (isLargePhoto(p.key)) leastXppi = std::min(leastXppi, p.xppi), leastYppi = std::min(leastYppi, p.yppi);
            SCOPED_TRACE("photo " + std::to_string(p.key) + " at " + std::to_string(p.xppi) + " x " + std::to_string(p.yppi));
            if (isLargePhoto(p.key)) {
                EXPECT_GE(p.xppi, dpi);
                EXPECT_GE(p.yppi, dpi);
                EXPECT_FALSE(p.flagged);
            } else {
                EXPECT_LT(p.xppi, 55);
                EXPECT_LT(p.yppi, 55);
                EXPECT_TRUE(p.flagged);
            }
        }
        std::printf("%s: %zu texts typed, %d photos, %d at %d dpi (a large photo at %.0f x %.0f ppi at least, holes up to "
                    "%.1f x %.1f pt), %d flagged low quality\n",
                    c.theme, h.typed.size(), h.photos, h.sharpEnough, dpi, leastXppi, leastYppi, widest, highest, h.flagged);
        // The sheets that print a typed text, as PNGs to look at.
        const int sheets = std::stoi("0" + krtest::pdfinfoField(file, "Pages"));
        for (int sheet = 1; sheet <= sheets; ++sheet) {
            if (krtest::pdfPageText(file, sheet).find("Typed") == std::string::npos) continue;
            const std::string n = std::to_string(sheet);
            krtest::commandOutput("pdftoppm -png -r 40 -f " + n + " -l " + n + " '" + file + "' '" + pagesToLookAt() +
                                  "/" + c.theme + "-typed'");
        }
    }
}

// The prints: the product is a folder of one JPEG a sheet,
// "<folder>_page<i>.jpg", at the sheet's size at 300 dpi (points x 300 / 72,
// less one where the single-precision product truncates), read by
// ImageMagick: the middle of each hole of sheet i is the colour of the photo
// it takes in album order. The simple prints are one 4 x 6 inch print (432 x
// 288 points) a photo, the hole the whole print; the custom prints one 5 x 7
// (504 x 360); the sampler an 8 x 10 sheet (720 x 576) of a 5 x 7 print (504
// x 360 from (0, 216)), two wallets across below it (252 x 180 from (0, 18)
// and (252, 18)) and two upright at its side (180 x 252 from (522, 306) and
// (522, 36)); the contact sheet an 8 x 10 sheet of 5 x 4 cells within
// margins of 36 points, 9 apart: (720 - 72 - 36) / 5 = 122.4 wide and (576 -
// 72 - 27) / 4 = 119.25 high, the top row first, each a photo over the top
// 0.8 of the cell (95.4 points) above its caption.
TEST_F(ShippedThemesProjectTest, EachPhotoOfTwentyBecomesAPrintOfItsOwn)
{
    struct Hole {
        double x, y;  // its middle in pixels, top row first
    };
    auto middle = [](double x, double y, double w, double h, double sheetHeight) {
        return Hole{(x + w / 2) * 300 / 72, (sheetHeight - y - h / 2) * 300 / 72};
    };
    std::vector<Hole> contact;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            contact.push_back(middle(36 + c * 131.4, 576 - 36 - (r + 1) * 119.25 - r * 9 + 23.85, 122.4, 95.4, 576));
    const struct {
        const char *theme, *album;
        int sheets, width, height;
        std::vector<Hole> holes;  // of each sheet, in filling order
    } cases[] = {
        {"Simple-Prints", "Twenty Print", 20, 1800, 1200, {middle(0, 0, 432, 288, 288)}},
        {"Custom-Prints", "Twenty Print 2", 20, 2100, 1500, {middle(0, 0, 504, 360, 360)}},
        {"Sampler-Prints", "Twenty Print 3", 4, 3000, 2400,
         {middle(0, 216, 504, 360, 576), middle(0, 18, 252, 180, 576), middle(252, 18, 252, 180, 576),
          middle(522, 306, 180, 252, 576), middle(522, 36, 180, 252, 576)}},
        {"ContactSheet-Prints", "Twenty Print 4", 1, 3000, 2400, contact},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        const ToolRun made = run({"new-project", mRoot, "Twenty", c.theme});
        ASSERT_EQ(made.status, 0) << made.output;
        EXPECT_NE(made.output.find(std::string("new-project: \"") + c.album + "\" (SimpleSheet on " + c.theme +
                                   "): " + std::to_string(c.sheets) + " pages, 20 of 20 photos placed"),
                  std::string::npos)
            << made.output;
        const std::string folder = mHome + "/" + c.theme;
        std::filesystem::create_directories(folder);
        const ToolRun written = run({"product-file", mRoot, c.album, folder});
        ASSERT_EQ(written.status, 0) << written.output;
        EXPECT_NE(written.output.find("(SimpleSheet, 300 dpi)"), std::string::npos) << written.output;
        size_t files = 0;
        for (const auto &entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, size_t(c.sheets));
        for (int i = 0; i < c.sheets; ++i) {
            const std::string print = folder + "/" + c.theme + "_page" + std::to_string(i) + ".jpg";
            std::istringstream size(krtest::commandOutput("identify -format '%w %h' '" + print + "'"));
            int w = 0, h = 0;
            ASSERT_TRUE(size >> w >> h) << print;
            EXPECT_NEAR(w, c.width, 1) << print;
            EXPECT_NEAR(h, c.height, 1) << print;
            for (size_t j = 0; j < c.holes.size(); ++j) {
                const std::string at = std::to_string(int(c.holes[j].x)) + "," + std::to_string(int(c.holes[j].y));
                std::istringstream read(krtest::commandOutput("identify -format '%[fx:int(255*p{" + at + "}.r+0.5)] %[fx:int(255*p{" +
                                                              at + "}.g+0.5)] %[fx:int(255*p{" + at + "}.b+0.5)]' '" + print + "'"));
                int r = 0, g = 0, b = 0;
                ASSERT_TRUE(read >> r >> g >> b) << print << " " << at;
                const int key = i * int(c.holes.size()) + int(j) + 1;
                EXPECT_NEAR(r, 37 * key % 256, 8) << print << " hole " << j;
                EXPECT_NEAR(g, 90, 8) << print << " hole " << j;
                EXPECT_NEAR(b, 200, 8) << print << " hole " << j;
            }
        }
        krtest::commandOutput("convert '" + folder + "/" + c.theme + "_page0.jpg' -resize 240x240 '" + pagesToLookAt() + "/" +
                              c.theme + "-1.png'");
    }
}

// The prints made with --product SimpleSheet, their product file asked for
// as a PDF (a path that is no folder): the PDF the editor saves, one page a
// sheet at the print format's size (no bleed outside production): the simple
// prints 4 x 6 inches (432 x 288 points), the custom 5 x 7 (504 x 360), the
// sampler and the contact sheet 8 x 10 (720 x 576), laid out as in
// EachPhotoOfTwentyBecomesAPrintOfItsOwn, but for the contact sheet's cells,
// which hold a photo above its caption. Each page is one raster image of
// the page at 300 pixels an inch (points x 300 / 72); no text but the
// captions, none hidden; read at 72 dpi the middle of each photo is the
// colour of the photo it takes in album order. The large photos hold 300
// dpi in their holes, the 8 x 8 ones not, and neither carries the
// low-quality flag, which a cut-sheet project never sets. The pages are
// left as PNGs in the build's "shipped-print-pages" for a person to look at.
TEST_F(ShippedThemesProjectTest, EachPrintThemeGivesThePDFOfItsPrints)
{
    struct Hole {
        double x, y;  // its middle in points, top row first
    };
    auto middle = [](double x, double y, double w, double h, double sheetHeight) {
        return Hole{x + w / 2, sheetHeight - y - h / 2};
    };
    // The contact sheet's cells: a photo over the top 0.8 of the cell (95.4
    // points), its caption in the 23.85 below it.
    std::vector<Hole> contact;
    std::vector<std::array<double, 4>> captions;  // x, y from the top, width, height
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            const double x = 36 + c * 131.4, bottom = 576 - 36 - (r + 1) * 119.25 - r * 9;
            contact.push_back(middle(x, bottom + 23.85, 122.4, 95.4, 576));
            captions.push_back({x, 576 - bottom - 23.85, 122.4, 23.85});
        }
    const struct {
        const char *theme, *album;
        int sheets, width, height;  // points
        std::vector<Hole> holes;    // of each sheet, in filling order
    } cases[] = {
        {"Simple-Prints", "Twenty Print", 20, 432, 288, {middle(0, 0, 432, 288, 288)}},
        {"Custom-Prints", "Twenty Print 2", 20, 504, 360, {middle(0, 0, 504, 360, 360)}},
        {"Sampler-Prints", "Twenty Print 3", 4, 720, 576,
         {middle(0, 216, 504, 360, 576), middle(0, 18, 252, 180, 576), middle(252, 18, 252, 180, 576),
          middle(522, 306, 180, 252, 576), middle(522, 36, 180, 252, 576)}},
        {"ContactSheet-Prints", "Twenty Print 4", 1, 720, 576, contact},
    };
    const int dpi = 300;
    const std::string pages = KR_BINARY_DIR "/shipped-print-pages";
    std::filesystem::create_directories(pages);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        const ToolRun made = run({"new-project", mRoot, "Twenty", c.theme, "--product", "SimpleSheet"});
        ASSERT_EQ(made.status, 0) << made.output;
        EXPECT_NE(made.output.find(std::string("new-project: \"") + c.album + "\" (SimpleSheet on " + c.theme +
                                   "): " + std::to_string(c.sheets) + " pages, 20 of 20 photos placed"),
                  std::string::npos)
            << made.output;
        const std::string file = mHome + "/" + c.theme + ".pdf";
        const ToolRun written = run({"product-file", mRoot, c.album, file});
        ASSERT_EQ(written.status, 0) << written.output;
        EXPECT_NE(written.output.find("(SimpleSheet, 300 dpi) written to " + file + " as the PDF of its prints"),
                  std::string::npos)
            << written.output;
        ASSERT_EQ(krtest::pdfinfoField(file, "Pages"), std::to_string(c.sheets));
        const std::vector<Image> images = imagesOf(file);
        EXPECT_EQ(images.size(), size_t(c.sheets));
        for (size_t i = 0; i < images.size(); ++i) {
            const int page = int(i) + 1;
            const std::string n = std::to_string(page);
            EXPECT_EQ(krtest::pdfinfoField(file, "Page" + std::string(page < 10 ? "    " : "   ") + n + " size", page)
                          .rfind(std::to_string(c.width) + " x " + std::to_string(c.height) + " pts", 0),
                      0u)
                << page;
            EXPECT_EQ(images[i].xppi, dpi) << page;
            EXPECT_EQ(images[i].yppi, dpi) << page;
            EXPECT_NEAR(images[i].width, c.width * dpi / 72.0, 1) << page;
            EXPECT_NEAR(images[i].height, c.height * dpi / 72.0, 1) << page;
        }
        // No text but the contact sheet's captions: each photo's library
        // caption ("Photo <key>") under it, in the theme's caption face.
        const bool captioned = c.holes.size() == captions.size();
        std::multiset<std::string> shown;
        for (size_t j = 0; captioned && j < captions.size(); ++j) {
            const auto &box = captions[j];
            const std::string crop = "-x " + std::to_string(int(box[0])) + " -y " + std::to_string(int(box[1])) +
                                     " -W " + std::to_string(int(box[2])) + " -H " + std::to_string(int(box[3] + 1));
            std::istringstream words(krtest::commandOutput("pdftotext -f 1 -l 1 " + crop + " '" + file + "' -"));
            const std::vector<std::string> got{std::istream_iterator<std::string>(words), {}};
            EXPECT_EQ(got, (std::vector<std::string>{"Photo", std::to_string(j + 1)})) << "the caption of cell " << j;
            shown.insert(got.begin(), got.end());
        }
        EXPECT_EQ(wordsOfFile(file), shown);
        if (captioned) {
            const std::string fonts = krtest::commandOutput("pdffonts '" + file + "'");
            EXPECT_NE(fonts.find("NimbusSans-Regular"), std::string::npos) << fonts;
        }
        for (int i = 0; i < c.sheets; ++i) {
            const krtest::PdfRaster sheet = krtest::pdfPageRaster(file, i + 1);
            for (size_t j = 0; j < c.holes.size(); ++j) {
                const auto rgb = sheet.at(int(c.holes[j].x), int(c.holes[j].y));
                const int key = i * int(c.holes.size()) + int(j) + 1;
                EXPECT_NEAR(rgb[0], 37 * key % 256, 8) << "sheet " << i + 1 << " hole " << j;
                EXPECT_NEAR(rgb[1], 90, 8) << "sheet " << i + 1 << " hole " << j;
                EXPECT_NEAR(rgb[2], 200, 8) << "sheet " << i + 1 << " hole " << j;
            }
        }
        krtest::commandOutput("pdftoppm -png -r 40 -f 1 -l 2 '" + file + "' '" + pages + "/" + c.theme + "'");
        // Each large photo has the pixels 300 dpi asks for its hole; an 8 x 8
        // one does not, and carries no low-quality flag: prints never do.
        const Holdings h = typeIntoEveryTextBox(mRoot, c.album, dpi);
        EXPECT_EQ(h.photos, 20);
        for (const Holdings::Placed &p : h.placed) {
            SCOPED_TRACE("photo " + std::to_string(p.key) + " at " + std::to_string(p.xppi) + " x " + std::to_string(p.yppi));
            EXPECT_EQ(p.xppi >= dpi && p.yppi >= dpi, isLargePhoto(p.key));
            EXPECT_FALSE(p.flagged);
        }
    }
}

}  // namespace
