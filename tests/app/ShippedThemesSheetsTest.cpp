// The sheets of the shipped themes' products as they come out of krtool
// product-file, for projects krtool new-project makes of the twenty-photo
// album, the large photos 1 and 3 standing taller than wide: the prints turn
// with their photo (read by ImageMagick), a calendar's photo pages left
// empty print no matte (read by poppler). The sheets are left as PNGs in the
// build's "shipped-theme-sheets" for a person to look at.
#include "TwentyPhotoLibrary.h"

#include "tests/fixtures/PdfReader.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

using namespace app_test;

namespace {

class ShippedThemesSheetsTest : public TwentyPhotoLibraryTest {
protected:
    std::set<Key> uprightPhotos() const override { return {1, 3}; }
};

std::string sheetsToLookAt()
{
    const std::string sheets = KR_BINARY_DIR "/shipped-theme-sheets";
    std::filesystem::create_directories(sheets);
    return sheets;
}

struct Pixel {
    int r = -1, g = -1, b = -1;
};

// The colour ImageMagick reads at (x, y) of the image, top row first.
Pixel pixelOf(const std::string &image, int x, int y)
{
    const std::string at = std::to_string(x) + "," + std::to_string(y);
    std::istringstream read(krtest::commandOutput("identify -format '%[fx:int(255*p{" + at + "}.r+0.5)] %[fx:int(255*p{" +
                                                  at + "}.g+0.5)] %[fx:int(255*p{" + at + "}.b+0.5)]' '" + image + "'"));
    Pixel p;
    read >> p.r >> p.g >> p.b;
    return p;
}

// The prints of the simple (4 x 6 inches, 432 x 288 points) and the custom
// (5 x 7, 504 x 360) themes, one print a photo, the hole the whole print: a
// photo taller than wide turns its print upright, as the fill turns a
// print's page for its first photo, so the JPEG of its print is the print
// stood on its end at 300 dpi (points x 300 / 72): 1200 x 1800 and 1500 x
// 2100 pixels. The 8 x 8 photo 2 is square and keeps the landscape print.
// Near each of the four sides of an upright print, 5 % in, shows its photo
// (the key's red, 90, 200): the photo fills the upright print.
TEST_F(ShippedThemesSheetsTest, APhotoTallerThanWideGetsAnUprightPrint)
{
    const struct {
        const char *theme, *album;
        int wide, high;  // the landscape print's pixels
    } cases[] = {
        {"Simple-Prints", "Twenty Print", 1800, 1200},
        {"Custom-Prints", "Twenty Print 2", 2100, 1500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        const ToolRun made = run({"new-project", mRoot, "Twenty", c.theme});
        ASSERT_EQ(made.status, 0) << made.output;
        EXPECT_NE(made.output.find("20 pages, 20 of 20 photos placed"), std::string::npos) << made.output;
        const std::string folder = mHome + "/" + c.theme;
        std::filesystem::create_directories(folder);
        const ToolRun written = run({"product-file", mRoot, c.album, folder});
        ASSERT_EQ(written.status, 0) << written.output;
        for (int key = 1; key <= 3; ++key) {
            const std::string print = folder + "/" + c.theme + "_page" + std::to_string(key - 1) + ".jpg";
            SCOPED_TRACE(print);
            std::istringstream size(krtest::commandOutput("identify -format '%w %h' '" + print + "'"));
            int w = 0, h = 0;
            ASSERT_TRUE(size >> w >> h);
            const bool upright = key != 2;
            EXPECT_NEAR(w, upright ? c.high : c.wide, 1);
            EXPECT_NEAR(h, upright ? c.wide : c.high, 1);
            krtest::commandOutput("convert '" + print + "' -resize 240x240 '" + sheetsToLookAt() + "/" + c.theme + "-" +
                                  std::to_string(key) + ".png'");
            if (!upright) continue;
            for (const auto &[x, y] : {std::pair{w / 20, h / 2}, {w - w / 20, h / 2}, {w / 2, h / 20}, {w / 2, h - h / 20}}) {
                const Pixel p = pixelOf(print, x, y);
                EXPECT_NEAR(p.r, 37 * key % 256, 8) << x << "," << y;
                EXPECT_NEAR(p.g, 90, 8) << x << "," << y;
                EXPECT_NEAR(p.b, 200, 8) << x << "," << y;
            }
        }
    }
}

// The wall calendar (936 x 749 points, 4.5 of bleed a side in its product
// file) of twenty photos: its cover takes one, the photo pages above January
// to September two each, October's the last one (the design of one hole),
// and the photo pages of November and December stay empty (sheets 22 and 24
// of the cover, the twelve photo and month pages in turn and the back
// cover). Each photo design lays a matte round its holes: a board 12 points
// wide from 24 points in, with a bevel of 3 along each hole. An empty hole
// prints nothing, and a matte round nothing but empty holes prints nothing
// either: an empty photo sheet shows, where the board and the bevel would
// lie, the page background the month sheet after it shows there. Read by
// poppler at 72 dpi, 379 points down (the middle).
TEST_F(ShippedThemesSheetsTest, AWallCalendarsEmptyPhotoPagesPrintNoMatte)
{
    const ToolRun made = run({"new-project", mRoot, "Twenty", "Seasons-WallCalendar"});
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("25 pages, 20 of 20 photos placed"), std::string::npos) << made.output;
    const std::string file = mHome + "/calendar.pdf";
    const ToolRun written = run({"product-file", mRoot, "Twenty Calendar", file});
    ASSERT_EQ(written.status, 0) << written.output;
    ASSERT_EQ(krtest::pdfinfoField(file, "Pages"), "26");
    const int board = 4 + 26, bevel = 4 + 34, middle = 379;  // x of the board's and the bevel's left sides
    for (int sheet = 2; sheet <= 24; sheet += 2) {
        SCOPED_TRACE("sheet " + std::to_string(sheet));
        const krtest::PdfRaster photos = krtest::pdfPageRaster(file, sheet), month = krtest::pdfPageRaster(file, sheet + 1);
        const bool empty = sheet >= 22;
        const auto inHole = photos.at(250, middle);
        EXPECT_EQ(inHole[2] > inHole[1] + 60, !empty) << inHole[0] << " " << inHole[1] << " " << inHole[2];
        for (const int x : {board, bevel}) {
            const auto got = photos.at(x, middle), page = month.at(x, middle);
            int most = 0;
            for (size_t i = 0; i < 3; ++i) most = std::max(most, std::abs(got[i] - page[i]));
            if (empty) EXPECT_LE(most, 3) << "at " << x << ": " << got[0] << " " << got[1] << " " << got[2];
            else EXPECT_GE(most, 12) << "the matte at " << x << ": " << got[0] << " " << got[1] << " " << got[2];
        }
    }
    krtest::commandOutput("pdftoppm -png -r 20 -f 20 -l 25 '" + file + "' '" + sheetsToLookAt() + "/calendar'");
}

}  // namespace
