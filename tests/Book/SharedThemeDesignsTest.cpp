// The generated themes whose descriptions share another's designs or lay
// holes out on a panel, read back by plistlib: a book theme's pages and
// sequence are the Classic hardcover's (the Travel book's on wider margins;
// the hidden designs old books name, "Page-<name>...", are each theme's
// own); the cards', postcard's, desk calendar's and prints' page sizes are
// their settings' product size (the size the catalogue gives a new
// project), and their holes are where the description puts them, worked
// out by hand. Designs "like" a name that is
// no description's, or a description sharing designs itself, draw nothing.
#include "Book/Theme/KRTemplate.h"
#include "BookTestSupport.h"

#include "tests/fixtures/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using booktest::home;

namespace {

std::string generatedThemes() { return KR_BINARY_DIR "/resources-generated/Themes"; }

// The script's output for one theme bundle's two property lists.
std::string readBack(const std::string &theme, const std::string &script) {
    const std::string folder = generatedThemes() + "/" + theme + ".KRBookTheme/Contents/Resources/";
    return krtest::commandOutput("python3 -c \"" + script + "\" '" + folder + "'");
}

class SharedThemeDesignsTest : public ::testing::Test {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        setenv("KR_THEMES_DIR", generatedThemes().c_str(), 1);
        KRTemplate::_resetCatalogue();
    }
    void TearDown() override { KRTemplate::_resetCatalogue(); }
};

TEST_F(SharedThemeDesignsTest, EveryBookThemeLaysOutTheClassicDesigns) {
    const std::string script =
        "import plistlib, sys\n"
        "d = plistlib.load(open(sys.argv[1] + 'DesignPrototype.plist', 'rb'))\n"
        "i = plistlib.load(open(sys.argv[1] + 'Implementation.plist', 'rb'))\n"
        "print(repr([p for p in d['Pages'] if not p['PageDesignTag'].startswith('Page-')]))\n"
        "print([i[k] for k in ('DefaultCyclePages', 'VisiblePageDesigns', 'PageTypes', 'MasterBackgrounds',\n"
        "                      'ProductWidth', 'ProductHeight')])\n"
        "print([i[k] for k in ('DefaultFirstPages', 'DefaultLastPages')])\n";
    // The hardcovers' covers and flaps carry their page's frame (none
    // where the inside art has no border or band, ShippedBookThemesFillTest),
    // which a softcover's cover art draws in its panels itself: the designs
    // are compared without it.
    auto withoutFrame = [](std::string pages) {
        for (const std::string frame :
             {"{'BackgroundElement': True, 'Class': 'KRArtElement', 'Height': 621.0, 'Image': 'PageFrame.png', "
              "'IsLocked': True, 'Width': 801.0, 'X': 396.0, 'Y': 306.0}, ",
              "{'BackgroundElement': True, 'Class': 'KRArtElement', 'Height': 621.0, 'Image': 'PageFrame.png', "
              "'IsLocked': True, 'Width': 801.0, 'X': 396.0, 'Y': 306.0}",
              "{'BackgroundElement': True, 'Class': 'KRArtElement', 'Height': 621.0, 'Image': 'FlapFrame.png', "
              "'IsLocked': True, 'Width': 351.0, 'X': 171.0, 'Y': 306.0}, ",
              "'KRArtElement', ", "'KRArtElement'"})
            for (size_t at = pages.find(frame); at != std::string::npos; at = pages.find(frame))
                pages.erase(at, frame.size());
        return pages;
    };
    const std::string classic = withoutFrame(readBack("Classic-Hardcover", script));
    ASSERT_NE(classic.find("'PageDesignTag': 'Six-Wide'"), std::string::npos) << classic;
    for (const char *theme : {"PictureBook-Hardcover", "Catalog-Hardcover", "Collage-Hardcover",
                              "PictureBookOriginal-Hardcover", "Portfolio-Hardcover", "StoryBook-Hardcover",
                              "YearBook-Hardcover"})
        EXPECT_EQ(withoutFrame(readBack(theme, script)), classic) << theme;
    // A softcover has no flaps: its sequence opens with the cover and a text
    // page, ends with the back cover and holds twenty photos in its first
    // pages. Its covers lie on the cover master as the Classic's do, its art
    // laid at the softcover's cover sheet's size (GeneratedThemesTest): with
    // the Classic's tile in its place, its pages are the Classic's.
    auto asClassic = [](std::string pages) {
        const std::string softcover = "'BackgroundTileHeight': 621, 'BackgroundTileWidth': 1626";
        const size_t at = pages.find(softcover);
        if (at != std::string::npos)
            pages.replace(at, softcover.size(), "'BackgroundTileHeight': 693, 'BackgroundTileWidth': 792");
        return pages;
    };
    const std::string softcover = asClassic(readBack("PictureBook-Softcover", script));
    const std::string designsOnly = classic.substr(0, classic.rfind("\n[["));
    EXPECT_EQ(softcover.substr(0, softcover.rfind("\n[[")), designsOnly);
    EXPECT_EQ(softcover.substr(softcover.rfind("\n[[")),
              "\n[['Cover', 'Text', 'One', 'OneText', 'One', 'Two', 'One', 'One', 'OneText', 'One', 'Two', 'One', "
              "'One', 'OneText', 'One', 'One', 'One', 'OneText', 'One'], ['End']]\n");
    // The Travel book lays the same designs out on margins of 54 points: the
    // same pages, elements and the softcover's sequence; its grids' holes are 36 points
    // narrower and lower (a page of two: 333 x 504 where the Classic has 351 x 540).
    const std::string designs =
        "import plistlib, sys\n"
        "d = plistlib.load(open(sys.argv[1] + 'DesignPrototype.plist', 'rb'))\n"
        "i = plistlib.load(open(sys.argv[1] + 'Implementation.plist', 'rb'))\n"
        "print([(p['PageDesignTag'], p.get('PageType'), p.get('HoleCount'), p.get('AlternativePages'),\n"
        "        [e['Class'] for e in p['Elements']]) for p in d['Pages'] if not p['PageDesignTag'].startswith('Page-')])\n"
        "print([i[k] for k in ('DefaultFirstPages', 'DefaultCyclePages', 'DefaultLastPages', 'VisiblePageDesigns',\n"
        "                      'PageTypes', 'MasterBackgrounds', 'ProductWidth', 'ProductHeight')])\n"
        "two = [p for p in d['Pages'] if p['PageDesignTag'] == 'Two'][0]\n"
        "print([(e['X'], e['Y'], e['Width'], e['Height']) for e in two['Elements']])\n";
    const std::string travel = readBack("Travel-Wirebound", designs);
    const std::string classicDesigns = withoutFrame(readBack("Classic-Hardcover", designs));
    const std::string softcoverDesigns = readBack("PictureBook-Softcover", designs);
    EXPECT_EQ(travel.substr(0, travel.rfind("\n[(")), softcoverDesigns.substr(0, softcoverDesigns.rfind("\n[(")));
    EXPECT_EQ(travel.substr(0, travel.find("\n[")), classicDesigns.substr(0, classicDesigns.find("\n[")));
    EXPECT_NE(travel.find("\n[(220.5, 306.0, 333.0, 504.0), (571.5, 306.0, 333.0, 504.0)]\n"), std::string::npos)
        << travel;
}

// Holes as centre and size in points. The folded card (720 x 504, margin
// 18, gap 9): the back panel's hole (108, 180, 144 x 144), then the front
// panel's 2 x 2 on the right half: (360 - 36 - 9) / 2 = 157.5 wide,
// (504 - 36 - 9) / 2 = 229.5 high, from x 378 and 544.5, y 256.5 and 18.
// The note card (612 x 396): the front panel's 2 x 2 on the right half,
// 130.5 x 175.5 from x 324 and 463.5, y 202.5 and 18. The postcard (432 x
// 288): 4 x 3 of 92.25 x 78 from x 18 + 101.25 c, y 192, 105 and 18. The
// desk calendar (576 x 396): the cover's 2 x 1 of 265.5 x 360. The print:
// one hole the whole 432 x 288.
TEST_F(SharedThemeDesignsTest, PanelsAndPageSizesComeFromTheDescriptions) {
    const std::string script =
        "import plistlib, sys\n"
        "d = plistlib.load(open(sys.argv[1] + 'DesignPrototype.plist', 'rb'))\n"
        "i = plistlib.load(open(sys.argv[1] + 'Implementation.plist', 'rb'))\n"
        "p = [p for p in d['Pages'] if p['PageDesignTag'] == sys.argv[2]][0]\n"
        "print(d['Width'], d['Height'], i['ProductWidth'], i['ProductHeight'], p['HoleCount'])\n"
        "print(' '.join('%g,%g,%g,%g' % (e['X'], e['Y'], e['Width'], e['Height']) for e in p['Elements']))\n";
    const struct {
        const char *theme, *design, *expected;
    } cases[] = {
        {"Snowfall-FoldedCard", "Outside",
         "720 504 720 504 5\n180,252,144,144 456.75,371.25,157.5,229.5 623.25,371.25,157.5,229.5 "
         "456.75,132.75,157.5,229.5 623.25,132.75,157.5,229.5\n"},
        {"Plain-NoteCard", "Outside",
         "612 396 612 396 4\n389.25,290.25,130.5,175.5 528.75,290.25,130.5,175.5 389.25,105.75,130.5,175.5 "
         "528.75,105.75,130.5,175.5\n"},
        {"Confetti-Postcard", "Front",
         "432 288 432 288 12\n64.125,231,92.25,78 165.375,231,92.25,78 266.625,231,92.25,78 367.875,231,92.25,78 "
         "64.125,144,92.25,78 165.375,144,92.25,78 266.625,144,92.25,78 367.875,144,92.25,78 64.125,57,92.25,78 "
         "165.375,57,92.25,78 266.625,57,92.25,78 367.875,57,92.25,78\n"},
        {"Seasons-DeskCalendar", "Cover", "576 396 576 396 2\n150.75,198,265.5,360 425.25,198,265.5,360\n"},
        {"Simple-Prints", "Print", "432 288 432 288 1\n216,144,432,288\n"},
    };
    for (const auto &c : cases) {
        const std::string folder = generatedThemes() + "/" + c.theme + ".KRBookTheme/Contents/Resources/";
        EXPECT_EQ(krtest::commandOutput("python3 -c \"" + script + "\" '" + folder + "' " + c.design), c.expected)
            << c.theme;
        // The catalogue's theme gives a new project that size.
        Ref<KRTemplate> theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(NSString::stringWithUTF8String(c.theme)));
        ASSERT_TRUE(theme) << c.theme;
        std::istringstream size(c.expected);
        double w = 0, h = 0;
        size >> w >> h;
        EXPECT_EQ(theme->bookSize().width, w) << c.theme;
        EXPECT_EQ(theme->bookSize().height, h) << c.theme;
    }
}

// theme-art over a folder of descriptions: its status and what it says.
std::string themeArt(const std::string &descriptions, const std::string &output) {
    return krtest::commandOutput("'" KR_BINARY_DIR "/tools/theme-art/theme-art' '" + descriptions + "' '" + output +
                                 "' 2>&1; echo status $?");
}

TEST_F(SharedThemeDesignsTest, DesignsLikeNoOwnDesignsAreRefused) {
    const struct {
        const char *like;
        const char *message;
    } cases[] = {
        {"B", "designs like \"B\", itself shared"},
        {"../B", "designs like \"../B\": no description's name"},
        {".B", "designs like \".B\": no description's name"},
        {"Missing", "A.json"},
    };
    const std::string folder = home().root + "/data/descriptions", output = home().root + "/data/themes";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/B.json") << R"({"bundle": "B", "identifier": "t.b", "designs": {"like": "A"}})";
    for (const auto &c : cases) {
        std::ofstream(folder + "/A.json") << R"({"bundle": "A", "identifier": "t.a", "designs": {"like": ")" << c.like
                                          << R"("}})";
        const std::string said = themeArt(folder, output);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_NE(said.find("status 1"), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(output + "/A.KRBookTheme")) << c.like;
    }
}

}  // namespace
