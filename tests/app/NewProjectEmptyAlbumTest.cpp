// krtool new-project on an album without photos (the library's "Feed") for
// each shipped book theme: the book has the theme's minimum of twenty pages,
// a hardcover's jacket pages once each. Its product file (krtool
// product-file, read by pdfinfo) holds for a hardcover the dust-jacket sheet,
// the photo-wrap sheet and one sheet for each of the sixteen pages that are
// no cover, flap or back cover; for a softcover the sheet of its cover and
// back cover and one for each of the eighteen pages between them. A jacket
// page made twice would add sheets.
#include "TwentyPhotoLibrary.h"

#include "tests/fixtures/PdfReader.h"

#include <string>

using namespace app_test;

namespace {

using NewProjectEmptyAlbumTest = TwentyPhotoLibraryTest;

TEST_F(NewProjectEmptyAlbumTest, ABookOfAnAlbumWithoutPhotosHasTheMinimumPagesAndEachJacketSheetOnce)
{
    const struct {
        const char *theme, *product;
        const char *sheets;  // none: a theme of the same designs and product writes its product file
    } cases[] = {
        {"Classic-Hardcover", "HardcoverBook", "18"},
        {"Catalog-Hardcover", "HardcoverBook", nullptr},
        {"Collage-Hardcover", "HardcoverBook", nullptr},
        {"PictureBook-Hardcover", "HardcoverBook", "18"},
        {"PictureBookOriginal-Hardcover", "HardcoverBook", nullptr},
        {"Portfolio-Hardcover", "HardcoverBook", nullptr},
        {"StoryBook-Hardcover", "HardcoverBook", nullptr},
        {"YearBook-Hardcover", "HardcoverBook", nullptr},
        {"PictureBook-Softcover", "LargeSoftcoverBook", "19"},
        {"Travel-Wirebound", "LargeSoftcoverBook", nullptr},
    };
    int made = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        const ToolRun r = run({"new-project", mRoot, "Feed", c.theme});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string album = "Feed Book" + (made++ ? " " + std::to_string(made) : std::string());
        EXPECT_NE(r.output.find("new-project: \"" + album + "\" (" + c.product + " on " + c.theme +
                                "): 20 pages, 0 of 0 photos placed"),
                  std::string::npos)
            << r.output;
        if (!c.sheets) continue;
        const std::string file = mHome + "/" + c.theme + ".pdf";
        const ToolRun written = run({"product-file", mRoot, album, file});
        ASSERT_EQ(written.status, 0) << written.output;
        EXPECT_EQ(krtest::pdfinfoField(file, "Pages"), c.sheets);
    }
}

}  // namespace
