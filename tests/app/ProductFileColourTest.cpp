// A book's product file shows its photos in their own colours: the sheets
// are composed in the book's colour profile (camera RGB unless the defaults
// say otherwise) and poppler, reading the page as sRGB, must see the photos'
// sRGB colours again, as the photo prints do.
#include "TwentyPhotoLibrary.h"

#include "tests/fixtures/PdfReader.h"

#include <cstdlib>
#include <string>

using namespace app_test;

namespace {

using ProductFileColourTest = TwentyPhotoLibraryTest;

// The large photos are flat sRGB (37 x key mod 256, 90, 200) with odd keys;
// the first inside sheet of the shipped "Classic" hardcover shows a page of
// one photo whose hole spans the sheet's top from 36 points in (the
// placement its own test reads). The page's pixel there, at 72 dpi, is one of
// those colours within what two JPEG passes and the profile's 8 bits change.
TEST_F(ProductFileColourTest, ABookInCameraRGBShowsThePhotosInTheirSRGBColours)
{
    const ToolRun made = run({"new-project", mRoot, "Twenty", "Classic-Hardcover"});
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string file = mHome + "/Classic.pdf";
    const ToolRun written = run({"product-file", mRoot, "Twenty Book", file});
    ASSERT_EQ(written.status, 0) << written.output;
    const krtest::PdfRaster sheet = krtest::pdfPageRaster(file, 3);
    for (int x : {150, 642}) {
        const auto rgb = sheet.at(x, 160);
        const std::string seen = std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]);
        EXPECT_NEAR(rgb[1], 90, 4) << x << ": " << seen;
        EXPECT_NEAR(rgb[2], 200, 4) << x << ": " << seen;
        int nearest = 256;
        for (int key = 1; key < 20; key += 2) nearest = std::min(nearest, std::abs(rgb[0] - key * 37 % 256));
        EXPECT_LE(nearest, 4) << x << ": " << seen;
    }
}

}  // namespace
