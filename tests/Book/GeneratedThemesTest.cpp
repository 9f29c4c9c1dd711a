// The themes the build draws (tools/theme-art), as the catalogue finds them
// last on its search path: the legacy hardcover bundles and the picture book
// by name, every family, the theme globals, and art with its screen variant
// at half the size (read from the PNG header), and the maker's logos every
// theme finds among the shared art (read by libtiff's tiffinfo).
#include "Book/Theme/KRTemplate.h"
#include "BookElementFakes.h"
#include "BookTestSupport.h"

#include "Book/Elements/KRArtElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "images/ImageServices.h"
#include "model/KRImage.h"
#include "tests/fixtures/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

using booktest::home;

namespace {

std::string generatedThemes() { return KR_BINARY_DIR "/resources-generated/Themes"; }

// Width and height from a PNG's IHDR chunk.
std::pair<uint32_t, uint32_t> pngSize(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char *>(head), sizeof head);
    auto big = [&](int at) { return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3]; };
    return in ? std::make_pair(big(16), big(20)) : std::make_pair(0u, 0u);
}

// What a python script prints given the page designs (d) and the settings
// (i) in a theme's resources folder, as plistlib reads them; the script is
// written to the scratch folder under its name.
std::string readDesigns(const std::string &name, const std::string &resources, const std::string &script) {
    const std::string file = book_test::scratchFolder() + "/" + name + ".py";
    std::ofstream(file) << "import plistlib, sys\n"
                           "d = plistlib.load(open(sys.argv[1] + 'DesignPrototype.plist', 'rb'))\n"
                           "i = plistlib.load(open(sys.argv[1] + 'Implementation.plist', 'rb'))\n"
                        << script;
    return krtest::commandOutput("python3 '" + file + "' '" + resources + "'");
}

// The resources folder of the named theme among the generated ones.
std::string themeResources(const std::string &name) {
    return generatedThemes().append("/").append(name).append(".KRBookTheme/Contents/Resources/");
}

// The covers' master of each of a family's themes: its cover art's size in
// pixels, printed and on screen, and what the script prints of the master,
// of the covers' designs (the family's own lines) and of the settings.
struct CoverMaster {
    std::vector<const char *> themes;
    std::pair<uint32_t, uint32_t> art, screenArt;
    const char *scriptName, *designLines, *printed;
};

void expectCoverMaster(const CoverMaster &family) {
    for (const char *name : family.themes) {
        SCOPED_TRACE(name);
        const std::string resources = themeResources(name);
        EXPECT_EQ(pngSize(resources + "CoverBackground.png"), family.art);
        EXPECT_EQ(pngSize(resources + "CoverBackground_screen.png"), family.screenArt);
        const std::string script =
            std::string("pages = {p['PageDesignTag']: p for p in d['Pages']}\n"
                        "m = pages['Master-Cover']\n"
                        "print(m['BackgroundImage'], m['BackgroundMethod'], m['BackgroundTileWidth'], m['BackgroundTileHeight'])\n")
                .append(family.designLines)
                .append("print(' '.join(i['MasterCoverBackgrounds']), ' '.join(i['MasterBackgrounds']))\n");
        EXPECT_EQ(readDesigns(family.scriptName, resources, script), family.printed);
    }
}

std::vector<std::string> strings(const Ref<NSArray> &list) {
    std::vector<std::string> out;
    if (list)
        for (const id &o : *list) out.push_back(kr_cast<NSString>(o)->UTF8String());
    return out;
}

class GeneratedThemesTest : public ::testing::Test {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        setenv("KR_THEMES_DIR", generatedThemes().c_str(), 1);
        KRTemplate::_resetCatalogue();
    }
    void TearDown() override { KRTemplate::_resetCatalogue(); }
};

TEST_F(GeneratedThemesTest, LegacyBundlesAndThePictureBookOpenByName) {
    for (const char *legacy : KRTemplate::legacyThemeFileNames()) {
        std::string name = legacy;
        name.resize(name.size() - std::string(".KRBookTheme").size());
        Ref<CachedBundle> bundle = KRTemplate::themeBundleWithName(NSString::stringWithUTF8String(name));
        ASSERT_TRUE(bundle) << name;
        EXPECT_EQ(std::string(KRTemplate::productTypeForTheme(bundle)->UTF8String()), "HardcoverBook");
        EXPECT_FLOAT_EQ(KRTemplate::rankingForTheme(bundle), -50);
    }
    Ref<CachedBundle> picture = KRTemplate::themeBundleWithName("PictureBook-Hardcover"_ns);
    ASSERT_TRUE(picture);
    EXPECT_EQ(std::string(KRTemplate::siblingNameForTheme(picture)->UTF8String()), "PictureBook-Softcover");
    // The same design for the other cover: matched by its display name.
    Ref<CachedBundle> soft = KRTemplate::matchingBundleForCategory("Picture Books"_ns, false, picture);
    ASSERT_TRUE(soft);
    EXPECT_EQ(std::string(soft->bundlePath()->lastPathComponent()->UTF8String()), "PictureBook-Softcover.KRBookTheme");
    EXPECT_FALSE(KRTemplate::matchingBundleForCategory("Journeys"_ns, false, picture));
    EXPECT_FALSE(KRTemplate::matchingBundleForCategory("Picture Books"_ns, true, KRTemplate::themeBundleWithName("Travel-Wirebound"_ns)));
}

TEST_F(GeneratedThemesTest, EveryFamilyIsFilled) {
    EXPECT_EQ(strings(KRTemplate::hardcoverThemeCategories()), (std::vector<std::string>{"Classic Designs", "Picture Books"}));
    EXPECT_EQ(strings(KRTemplate::wireboundThemeCategories()), (std::vector<std::string>{"Picture Books", "Journeys"}));
    EXPECT_EQ(strings(KRTemplate::calendarThemeCategories()), (std::vector<std::string>{"Calendars"}));
    EXPECT_EQ(strings(KRTemplate::cutSheetThemeCategories()),
              (std::vector<std::string>{"Simple Prints", "Contact Sheet", "Custom Prints", "Sampler"}));
    EXPECT_EQ(strings(KRTemplate::slideshowThemeCategories()), (std::vector<std::string>{"Slideshows"}));
    EXPECT_EQ(strings(KRTemplate::keywordsForCardCategory("Greeting Cards"_ns)),
              (std::vector<std::string>{"All", "Holiday & Events", "Holiday"}));
    // The note card is hidden: registered, listed nowhere.
    EXPECT_TRUE(KRTemplate::globalThemes()->objectForKey("com.kestro.theme.plain-notecard"_ns));
    EXPECT_EQ(strings(KRTemplate::cardThemeCategories()), (std::vector<std::string>{"Postcards", "Greeting Cards"}));
    EXPECT_TRUE(KRTemplate::themeGlobalsBundle());
}

// The page background covers the 792 x 612 page and 4.5 points of bleed on
// every side at 300 dpi: 801 x 621 points, 3337.5 x 2587.5 pixels, rounded.
TEST_F(GeneratedThemesTest, ArtComesWithAHalfSizeScreenVariant) {
    const std::string resources = themeResources("Classic-Hardcover");
    EXPECT_EQ(pngSize(resources + "Background.png"), std::make_pair(3338u, 2588u));
    EXPECT_EQ(pngSize(resources + "Background_screen.png"), std::make_pair(1669u, 1294u));
    EXPECT_EQ(pngSize(resources + "Icon_screen.png"), std::make_pair(32u, 24u));
    Ref<CachedBundle> bundle = KRTemplate::themeBundleWithName("Classic-Hardcover"_ns);
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->pathForResource("Background_screen"_ns, "png"_ns));
}

// A softcover's cover lies on a master of its own whose background is the
// cover sheet's art: 1617 x 612 points and 4.5 of bleed a side, 1626 x 621
// points, 6775 x 2587.5 pixels at 300 dpi (rounded), laid as one tile of its
// size in points, so the sheet shows it unstretched; the settings offer it
// as the covers' background, the inside pages keep theirs.
TEST_F(GeneratedThemesTest, ASoftcoversCoverLiesOnTheCoverSheetsArtAtItsSize) {
    expectCoverMaster({{"PictureBook-Softcover", "Travel-Wirebound"},
                       {6775u, 2588u},
                       {3388u, 1294u},
                       "cover-master",
                       "print(pages['Cover']['BackgroundPage'], pages['Cover-Portrait']['BackgroundPage'], pages['One']['BackgroundPage'])\n",
                       "CoverBackground.png BackgroundTile 1626 621\n"
                       "Master-Cover Master-Cover Master-Inside\n"
                       "Master-Cover Master-Inside\n"});
}

// A hardcover's two cover sheets, the dust jacket and the photowrap, both
// take the background of the front cover's design, so its covers lie on a
// master whose art fits either sheet: laid from a sheet's lower left corner
// as tiles of 792 x 693 points, never stretched, as tall as the taller sheet
// (the photowrap: 612 + 72 and 4.5 of bleed a side, 693) and as wide as
// 132 of its cloth's threads 6 points apart, so the tiles join without a
// seam at either sheet's width: 3300 x 2887.5 pixels at 300 dpi (rounded).
// The settings offer it as the covers' background, the inside pages keep theirs.
TEST_F(GeneratedThemesTest, AHardcoversCoversLieOnAClothThatFitsBothCoverSheets) {
    expectCoverMaster({{"Catalog-Hardcover", "Classic-Hardcover", "Collage-Hardcover", "PictureBook-Hardcover",
                        "PictureBookOriginal-Hardcover", "Portfolio-Hardcover", "StoryBook-Hardcover",
                        "YearBook-Hardcover"},
                       {3300u, 2888u},
                       {1650u, 1444u},
                       "hardcover-cover-master",
                       "print(pages['Cover']['BackgroundPage'], pages['Cover-Portrait']['BackgroundPage'],\n"
                       "      pages['FrontFlap']['BackgroundPage'], pages['End']['BackgroundPage'])\n",
                       "CoverBackground.png BackgroundTile 792 693\n"
                       "Master-Cover Master-Cover Master-Inside Master-Inside\n"
                       "Master-Cover Master-Inside\n"});
}

// The Classic hardcover's page designs, read back by plistlib: the master
// background first, then each design's type, holes, background, hole chain
// and alternatives, its holes in filling order as centre and size in points.
// On a 792 x 612 page with margins of 36 and gaps of 18 a grid of c x r
// holes has holes (720 - 18 (c - 1)) / c wide and (540 - 18 (r - 1)) / r
// high, the top row first; the single portrait hole is 405 x 540 from
// (193.5, 36); the cover has its title's box 720 x 90 from (36, 36) below
// its hole, which fills the 504 points above y = 108 within the margin
// (720 x 432 from (36, 144); turned, 324 x 432, three by four, from
// ((792 - 324) / 2 = 234, 144)); the photo with text has its hole above a text box of 144
// points' height 18 points below it (turned for a portrait photo: the hole
// the left half, the text the right); five photos lie three in the upper row
// and two below, all of the upper row's size (turned: three of a page of
// six's wide holes down the left, two of a page of four's down the right); a flap's text box is 270 points wide, within the flap; the
// front and back covers first carry the page's frame over the page and its
// 4.5 points of bleed (801 x 621 about the page's centre), the flaps theirs
// over the flap's 342 points and the bleed (351 x 621 about the flap's
// middle, where its text box lies); the
// old books' designs follow, hidden.
// The settings name the sequence, the designs that are no
// alternative as visible and their page types in order.
TEST_F(GeneratedThemesTest, TheClassicBooksDesignsAreLaidOutFromItsDescription) {
    const std::string resources = themeResources("Classic-Hardcover");
    const std::string script =
        "print(d['Width'], d['Height'], d['IsDuplex'])\n"
        "for p in d['Pages']:\n"
        "    holes = ' '.join('%g,%g,%g,%g' % (e['X'], e['Y'], e['Width'], e['Height']) for e in p['Elements'])\n"
        "    print(p['PageDesignTag'], p.get('PageType', '-'), p.get('HoleCount', '-'), p.get('BackgroundPage', '-'),\n"
        "          p.get('BackgroundImage', '-'), p.get('DecreasedHoleCountPage', '-'),\n"
        "          p.get('IncreasedHoleCountPage', '-'), '+'.join(p.get('AlternativePages', ['-'])), holes)\n"
        "for k in ('DefaultFirstPages', 'DefaultCyclePages', 'DefaultLastPages', 'VisiblePageDesigns', 'PageTypes',\n"
        "          'MasterBackgrounds'):\n"
        "    print(k, ' '.join(i[k]))\n";
    const std::string expected =
        "792 612 True\n"
        "Master-Inside - - - Background.png - - - \n"
        "Master-Cover - - - CoverBackground.png - - - \n"
        "Cover Cover 1 Master-Cover - - - Cover-Portrait 396,306,801,621 396,360,720,432 396,81,720,90\n"
        "Cover-Portrait Cover 1 Master-Cover - - - - 396,306,801,621 396,360,324,432 396,81,720,90\n"
        "One Photo 1 Master-Inside - - Two One-Portrait 396,306,720,540\n"
        "One-Portrait Photo 1 Master-Inside - - Two - 396,306,405,540\n"
        "Two Photo 2 Master-Inside - One Three Two-Stacked 211.5,306,351,540 580.5,306,351,540\n"
        "Two-Stacked Photo 2 Master-Inside - One Three - 396,445.5,720,261 396,166.5,720,261\n"
        "Three Photo 3 Master-Inside - Two Four Three-Stacked 150,306,228,540 396,306,228,540 642,306,228,540\n"
        "Three-Stacked Photo 3 Master-Inside - Two Four - 396,492,720,168 396,306,720,168 396,120,720,168\n"
        "Four Photo 4 Master-Inside - Three Five Four-Tall 211.5,445.5,351,261 580.5,445.5,351,261 211.5,166.5,351,261 "
        "580.5,166.5,351,261\n"
        "Four-Tall Photo 4 Master-Inside - Three Five - 119.25,306,166.5,540 303.75,306,166.5,540 488.25,306,166.5,540 "
        "672.75,306,166.5,540\n"
        "Five Photo 5 Master-Inside - Four Six Five-Wide 150,445.5,228,261 396,445.5,228,261 642,445.5,228,261 "
        "273,166.5,228,261 519,166.5,228,261\n"
        "Five-Wide Photo 5 Master-Inside - Four Six - 211.5,492,351,168 211.5,306,351,168 211.5,120,351,168 "
        "580.5,445.5,351,261 580.5,166.5,351,261\n"
        "Six Photo 6 Master-Inside - Five - Six-Wide 150,445.5,228,261 396,445.5,228,261 642,445.5,228,261 "
        "150,166.5,228,261 396,166.5,228,261 642,166.5,228,261\n"
        "Six-Wide Photo 6 Master-Inside - Five - - 211.5,492,351,168 580.5,492,351,168 211.5,306,351,168 "
        "580.5,306,351,168 211.5,120,351,168 580.5,120,351,168\n"
        "OneText Photo 1 Master-Inside - - - OneText-Portrait 396,387,720,378 396,108,720,144\n"
        "OneText-Portrait Photo 1 Master-Inside - - - - 211.5,306,351,540 580.5,306,351,540\n"
        "Text Text 0 Master-Inside - - - - 396,306,720,540\n"
        "FrontFlap Flap 0 Master-Inside - - - - 171,306,351,621 171,306,270,540\n"
        "BackFlap Flap 0 Master-Inside - - - - 171,306,351,621 171,306,270,540\n"
        "End End 0 Master-Inside - - - - 396,306,801,621\n"
        "Page-Classic00Cover Cover 1 Master-Cover - - - - 396,306,801,621 396,378,540,396 396,126,720,60 396,60,720,48\n"
        "Page-Classic1 Photo 1 Master-Inside - - - - 396,360,720,432 396,78,720,84\n"
        "Page-Classic2 Photo 2 Master-Inside - - - - 211.5,306,351,540 580.5,306,351,540\n"
        "Page-Classic3 Photo 3 Master-Inside - - - - 150,366,228,420 396,366,228,420 642,366,228,420 396,69,720,66\n"
        "Page-Classic4 Photo 4 Master-Inside - - - - 211.5,445.5,351,261 580.5,445.5,351,261 211.5,166.5,351,261 "
        "580.5,166.5,351,261\n"
        "Page-Classic6 Photo 6 Master-Inside - - - - 150,445.5,228,261 396,445.5,228,261 642,445.5,228,261 "
        "150,166.5,228,261 396,166.5,228,261 642,166.5,228,261\n"
        "DefaultFirstPages Cover Text Text FrontFlap One Two OneText One Two One One Two OneText One Two One Two One\n"
        "DefaultCyclePages Two Four Six Three Six Four\n"
        "DefaultLastPages BackFlap End\n"
        "VisiblePageDesigns Cover One Two Three Four Five Six OneText Text FrontFlap BackFlap End\n"
        "PageTypes Cover Photo Text Flap End\n"
        "MasterBackgrounds Master-Inside\n";
    EXPECT_EQ(readDesigns("classic-designs", resources, script), expected);
    // The theme reads them: the prototype's pages, the page types' visible designs.
    Ref<KRTemplate> theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName("Classic-Hardcover"_ns));
    ASSERT_TRUE(theme && theme->prototype());
    EXPECT_EQ(theme->prototype()->pageWithPageDesign("Four"_ns)->totalHoleCount(), 4);
    EXPECT_EQ(theme->visiblePagesForPageType("Photo"_ns)->count(), 7u);
}

// The Travel book shares the Classic designs on a margin of 54 instead of 36:
// every rectangle the Classic description gives lies within the 720 x 540
// inside its margin, and is stretched onto the 684 x 504 inside the wider one
// (by 684 / 720 = 0.95 across and 504 / 540 = 0.9333 up), so the pages of
// rectangles line up with the grids the margin lays out. The photo with a
// text's hole (36, 198, 720, 378) becomes (54, 54 + 162 x 0.9333 = 205.2,
// 684, 352.8), its text (36, 36, 720, 144) (54, 54, 684, 134.4); the text
// page's box fills the inside; the cover's grid within (0, 108, 792, 504), its
// inside (36, 144, 720, 432), takes (54, 154.8, 684, 403.2) and its title
// (36, 36, 720, 90) (54, 54, 684, 84). Written as centres and sizes.
TEST_F(GeneratedThemesTest, TheTravelBooksSharedDesignsLieWithinItsWiderMargin) {
    const std::string script =
        "for p in d['Pages']:\n"
        "    if p['PageDesignTag'] in ('Cover', 'One', 'OneText', 'Text'):\n"
        "        print(p['PageDesignTag'], ' '.join('%g,%g,%g,%g' % (e['X'], e['Y'], e['Width'], e['Height'])\n"
        "                                          for e in p['Elements']))\n";
    EXPECT_EQ(readDesigns("travel-designs", themeResources("Travel-Wirebound"), script),
              "Cover 396,356.4,684,403.2 396,96,684,84\n"
              "One 396,306,684,504\n"
              "OneText 396,381.6,684,352.8 396,121.2,684,134.4\n"
              "Text 396,306,684,504\n");
}

// The default branded page's logos and their white forms: TIFF files of the
// sizes the page lays them out at, with alpha, found by any theme through the
// search folders.
TEST_F(GeneratedThemesTest, TheMakersLogosAreSharedArtOfTheirSize) {
    Ref<KRTemplate> theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName("Classic-Hardcover"_ns));
    ASSERT_TRUE(theme);
    const struct {
        const char *name;
        int width, height;
    } logos[] = {{"logo-zenta-gray", 44, 53},
                 {"logo-zenta-white", 44, 53},
                 {"logo-makrovane-gray", 102, 13},
                 {"logo-makrovane-white", 102, 13}};
    ASSERT_EQ(std::system("command -v tiffinfo > /dev/null"), 0) << "tiffinfo (libtiff-tools) is missing";
    for (const auto &logo : logos) {
        const std::string resource = std::string("Shared/Swatches/") + logo.name + ".tiff";
        Ref<NSString> path = theme->pathForThemeResource(NSString::stringWithUTF8String(resource.c_str()));
        ASSERT_TRUE(path) << resource;
        const std::string info = krtest::commandOutput("tiffinfo '" + std::string(path->UTF8String()) + "' 2>&1");
        EXPECT_NE(info.find("Image Width: " + std::to_string(logo.width) + " Image Length: " +
                            std::to_string(logo.height)),
                  std::string::npos)
            << resource << "\n" << info;
        EXPECT_NE(info.find("Samples/Pixel: 4"), std::string::npos) << resource << "\n" << info;
    }
    // Read by ImageMagick: the tall mark's top stroke (row 5 of 53, the description's y 0.9) in
    // its gray (0.45, 0.45, 0.47), clear beside the diagonal at the left edge.
    Ref<NSString> zenta = theme->pathForThemeResource("Shared/Swatches/logo-zenta-gray.tiff"_ns);
    ASSERT_TRUE(zenta);
    const std::string rgba =
        krtest::commandOutput("convert '" + std::string(zenta->UTF8String()) + "' -depth 8 rgba:- 2>/dev/null");
    ASSERT_EQ(rgba.size(), size_t(44 * 53 * 4));
    auto at = [&](int x, int y, int k) { return int(uint8_t(rgba[(size_t(y) * 44 + size_t(x)) * 4 + size_t(k)])); };
    EXPECT_NEAR(at(22, 5, 0), 115, 1);
    EXPECT_NEAR(at(22, 5, 2), 120, 1);
    EXPECT_EQ(at(22, 5, 3), 255);
    EXPECT_EQ(at(2, 26, 3), 0);
    // The theme's art cache loads it at its own size.
    KRInstallImageServices();
    KRImage *loaded = theme->imageResourceNamed("Shared/Swatches/logo-makrovane-gray.tiff"_ns, {0, 0}, false);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->cgImage());
    EXPECT_EQ(CGImageGetWidth(loaded->cgImage()), 102u);
    EXPECT_EQ(CGImageGetHeight(loaded->cgImage()), 13u);
    // The page that stands in for a missing back cover names the two gray ones.
    Ref<KRPage> branded = KRTemplate::defaultBrandedPageForSize({720, 576});
    ASSERT_EQ(branded->elements().size(), 2u);
    for (const auto &element : branded->elements()) {
        auto art = kr_cast<KRArtElement>(element);
        ASSERT_TRUE(art);
        EXPECT_TRUE(theme->pathForThemeResource(art->imageName())) << art->imageName()->UTF8String();
    }
}

}  // namespace
