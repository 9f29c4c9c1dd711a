// A page's designs and background on a theme of its own: the background page
// built from the prototype's design when first needed, blend mode 0 read and
// written as none, the variant's page icon, the image name kept
// theme-relative, group elements taking a design's background as their fill,
// customizing and reverting a page, and a frame master applied to its frames.
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Elements/KRGroupElement.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "platform/Foundation/NSNotification.h"

#include <gtest/gtest.h>

namespace {

using booktest::generated;

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

class PageBackground : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibraryOnFreshHome("page-background");
        const std::string pages =
            R"({"PageDesignTag": "Sand", "PageType": "Background", "BackgroundColor": "10,20,30,1",
                "BackgroundImage": "Textures/sand.png", "BackgroundMethod": "Tile", "BackgroundTileWidth": 64,
                "BackgroundTileHeight": 32, "BackgroundBlendMode": "SourceIn", "BackgroundTextureColor": "200,100,50,1",
                "BackgroundTextureColorBlendMode": "SourceAtop", "Elements": [
                {"Class": "KRImageElement", "X": 100, "Y": 100, "Width": 80, "Height": 60}]},
               {"PageDesignTag": "Plain", "PageType": "Background", "Elements": [
                {"Class": "KRPageElement", "X": 50, "Y": 50, "Width": 20, "Height": 20}]},
               {"PageDesignTag": "One", "PageType": "Photo", "HoleCount": 1, "Elements": [
                {"Class": "KRImageElement", "X": 100, "Y": 100, "Width": 80, "Height": 60}]})";
        themePath = booktest::writeTheme(generated(), "Grounds", R"({"ProductType": "LargeSoftcoverBook"})",
                                         R"({"Pages": [)" + pages + "]}");
        theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Grounds")));
        ASSERT_TRUE(theme && theme->prototype());
        book->setTemplate(theme.get(), true);
    }
    void TearDown() override {
        book->setDB(nullptr);
        KRTemplate::_resetCatalogue();
    }
    Ref<KRPage> page(const std::string &json) {
        auto p = KRPage::initWithDictionary(book_test::plistlibFixture(json, folder), book.get());
        book->addPage(p);
        return p;
    }

    std::string themePath;
    Ref<KRTemplate> theme;
};

TEST_F(PageBackground, TheBackgroundPageIsBuiltFromItsDesignWhenFirstNeeded) {
    auto p = page(R"({"PageDesignTag": "One", "Width": 400.0, "Height": 300.0})");
    struct Case {
        const char *design;
        bool built, emptyPhoto;
    } cases[] = {{"Sand", true, true}, {"Plain", true, false}, {"Nowhere", false, false}};
    for (const auto &c : cases) {
        p->setBackgroundPageDesign(ns(c.design), nullptr, false);
        EXPECT_EQ(p->backgroundPage(), nullptr) << c.design;  // only the tag is kept
        EXPECT_EQ(p->hasEmptyPhotoBackground(), c.emptyPhoto) << c.design;
        KRPage *background = p->backgroundPage();
        ASSERT_EQ(background != nullptr, c.built) << c.design;
        if (!background) continue;
        EXPECT_EQ(background->pageDesign()->UTF8String(), c.design);
        EXPECT_EQ(background->pageSize(), p->pageSize()) << c.design;
        ASSERT_EQ(background->elements().size(), 1u);
        EXPECT_TRUE(background->elements().front()->isBackgroundElement()) << c.design;
        // A copy: the prototype's own page stays as it was.
        Ref<KRPage> original = theme->prototype()->pageWithPageDesign(ns(c.design));
        EXPECT_NE(original.get(), background);
        EXPECT_FALSE(original->elements().front()->isBackgroundElement()) << c.design;
    }
}

TEST_F(PageBackground, BlendModeZeroMeansNone) {
    auto p = page(R"({"PageDesignTag": "One"})");
    struct Case {
        int set, read;
        bool written;
    } cases[] = {{0, -1, false}, {-1, -1, false}, {3, 3, true}, {12, 12, true}};
    for (const auto &c : cases) {
        p->setBackgroundBlendMode(c.set);
        p->setBackgroundTextureColorBlendMode(c.set);
        EXPECT_EQ(p->backgroundBlendMode(), c.read) << c.set;
        EXPECT_EQ(p->backgroundTextureColorBlendMode(), c.read) << c.set;
        auto dict = NSMutableDictionary::dictionary();
        p->encodeWithDictionary(dict, false);
        std::string out = book_test::plistlibReading(dict, folder, "page.plist");
        for (const char *key : {"\"BackgroundBlendMode\"", "\"BackgroundTextureColorBlendMode\""})
            EXPECT_EQ(out.find(key) != std::string::npos, c.written) << c.set << " " << key << " in " << out;
    }
}

TEST_F(PageBackground, AVariantMayNameThePageIcon) {
    auto p = page(R"({"PageDesignTag": "One", "PageIcon": "icons/one.png",
                      "BackgroundVariants": {"Sand": {"PageIcon": "icons/one-sand.png"}, "Plain": {"Other": 1}}})");
    p->applyVariantToElementsForBackground(ns("Plain"));
    EXPECT_EQ(p->pageIconName()->UTF8String(), "icons/one.png");
    p->applyVariantToElementsForBackground(ns("Sand"));
    EXPECT_EQ(p->pageIconName()->UTF8String(), "icons/one-sand.png");
    p->applyVariantToElementsForBackground(ns("Nowhere"));
    EXPECT_EQ(p->pageIconName()->UTF8String(), "icons/one-sand.png");
}

TEST_F(PageBackground, SettersKeepWhatTheyAreGiven) {
    auto p = page(R"({"PageDesignTag": "One"})");
    // Inside a theme folder the name is kept from the folder on; elsewhere as given.
    const std::string folderOfThemes = std::filesystem::path(themePath).parent_path().string();
    p->setBackgroundImageName(ns((themePath + "/Contents/Resources/Textures/sand.png").c_str()), 3);
    EXPECT_EQ(std::string(p->backgroundImageName()->UTF8String()),
              (themePath + "/Contents/Resources/Textures/sand.png").substr(folderOfThemes.size()));
    EXPECT_EQ(p->backgroundImageMethod(), 3);
    p->setBackgroundImageName(ns("/elsewhere/wood.png"), 1);
    EXPECT_EQ(p->backgroundImageName()->UTF8String(), "/elsewhere/wood.png");
    EXPECT_EQ(p->backgroundImageMethod(), 1);
    p->setBackgroundMethod(2);
    EXPECT_EQ(p->backgroundImageMethod(), 2);
    p->setBackgroundTileSize({48, 24});
    EXPECT_EQ(p->backgroundTileSize(), (NSSize{48, 24}));
    p->setBackgroundImageAlpha(0.25f);
    EXPECT_FLOAT_EQ(p->backgroundImageAlpha(), 0.25f);
    p->setBackgroundThumbnailName(ns("thumb.png"));
    EXPECT_EQ(p->backgroundThumbnailName()->UTF8String(), "thumb.png");
    p->setBackgroundColor(NSColor::colorWithDeviceRed(1, 0, 0, 1));
    p->setBackgroundTextureColor(NSColor::colorWithDeviceRed(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(p->backgroundColor()->redComponent(), 1);
    EXPECT_FLOAT_EQ(p->backgroundTextureColor()->blueComponent(), 1);
}

TEST_F(PageBackground, GroupElementsTakeTheDesignsBackgroundAsTheirFill) {
    auto p = page(R"({"PageDesignTag": "One", "Elements": [
        {"Class": "KRGroupElement", "X": 100, "Y": 100, "Width": 200, "Height": 100, "Elements": [
            {"Class": "KRImageElement", "X": 50, "Y": 50, "Width": 80, "Height": 60}]}]})");
    auto *group = dynamic_cast<KRGroupElement *>(p->elements().front().get());
    ASSERT_TRUE(group);
    int posted = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(
        BookPageContentsChanged.str(), p.get(), [&](NSNotification *) { ++posted; });
    p->setBackgroundForGroupElementsFromPageDesign(ns("Sand"));
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    EXPECT_EQ(group->backgroundIdentifier()->UTF8String(), "Sand");
    ASSERT_TRUE(group->fillColor());
    EXPECT_NEAR(group->fillColor()->redComponent(), 10.0 / 255, 1e-3);
    EXPECT_NEAR(group->fillColor()->blueComponent(), 30.0 / 255, 1e-3);
    ASSERT_TRUE(group->fillTexture());
    EXPECT_EQ(group->fillTexture()->UTF8String(), "Textures/sand.png");
    EXPECT_EQ(group->fillTextureTileSize(), (NSSize{64, 32}));
    EXPECT_EQ(group->fillTextureBlendMode(), 3);  // "SourceIn"
    ASSERT_TRUE(group->fillTextureColor());
    EXPECT_NEAR(group->fillTextureColor()->greenComponent(), 100.0 / 255, 1e-3);
    EXPECT_EQ(group->fillTextureColorBlendMode(), 5);  // "SourceAtop"
    EXPECT_EQ(posted, 1);

    // A design the theme does not have changes only the identifier.
    p->setBackgroundForGroupElementsFromPageDesign(ns("Nowhere"));
    EXPECT_EQ(group->backgroundIdentifier()->UTF8String(), "Nowhere");
    EXPECT_EQ(group->fillTexture()->UTF8String(), "Textures/sand.png");
}

TEST_F(PageBackground, ACustomizedPageKeepsItsDesignAsTheOriginalAndRevertsToIt) {
    auto p = page(R"({"PageDesignTag": "One", "PageType": "Photo", "AlternativePages": ["Two"],
                      "IncreasedHoleCountPage": "Two", "DecreasedHoleCountPage": "Zero"})");
    p->makeUserCustomizedPage();
    const std::string custom = p->pageDesign()->UTF8String();
    EXPECT_EQ(custom.rfind("KRPage-CustomPage_", 0), 0u) << custom;
    EXPECT_GT(custom.size(), std::string("KRPage-CustomPage_").size());
    EXPECT_TRUE(p->isUserCustomizedPage());
    EXPECT_EQ(p->pageType()->UTF8String(), "KRPage-CustomPageType");
    EXPECT_EQ(p->originalPageType()->UTF8String(), "Photo");
    EXPECT_EQ(p->originalPageDesign()->UTF8String(), "One");
    EXPECT_FALSE(p->alternativePageDesigns());
    EXPECT_FALSE(p->increasedHoleCountPage());
    EXPECT_TRUE(p->hasBeenAltered());

    auto other = page(R"({"PageDesignTag": "One", "PageType": "Photo"})");
    other->makeUserCustomizedPage();
    EXPECT_NE(custom, other->pageDesign()->UTF8String());  // each customized page a design of its own

    // Customized again: the custom design becomes the original, which no theme page has.
    other->makeUserCustomizedPage();
    const std::string twice = other->pageDesign()->UTF8String();
    EXPECT_EQ(other->originalPageType()->UTF8String(), "KRPage-CustomPageType");
    other->revertToOriginal();
    EXPECT_EQ(other->pageDesign()->UTF8String(), twice);
    EXPECT_TRUE(other->originalPageDesign());

    p->revertToOriginal();
    EXPECT_EQ(p->pageDesign()->UTF8String(), "One");
    EXPECT_FALSE(p->isUserCustomizedPage());
    EXPECT_FALSE(p->originalPageDesign());
    EXPECT_FALSE(p->originalPageType());
}

TEST_F(PageBackground, AFrameMasterReplacesEachFrameKeepingItsPhotoAndPlace) {
    KRPhotoInfo *photo = addPhoto(70, 1600, 1000);
    auto p = page(R"({"PageDesignTag": "One", "Elements": [
        {"Class": "KRImageElement", "X": 100.6, "Y": 80.4, "Width": 80, "Height": 50, "Sepia": true, "IsOval": true},
        {"Class": "KRImageElement", "X": 300, "Y": 80, "Width": 60, "Height": 60, "Zoom": 1.25},
        {"Class": "KRImageElement", "X": 400, "Y": 200, "Width": 40, "Height": 40, "IgnoreAlternateMasters": true}]})");
    Ref<KRPageElement> first = p->elements()[0], empty = p->elements()[1], kept = p->elements()[2];
    first->fillHole(KRPhotoInfoObject(photo));
    first->setZoom(1.5);  // source 120 x 75 in an 80 x 50 frame: the pan reaches (40, 25)
    first->setPan({30, 20});
    Ref<NSMutableDictionary> master = NSMutableDictionary::dictionaryWithDictionary(book_test::plistlibFixture(
        R"({"Class": "KRImageElement", "Width": 10, "Height": 10, "X": 5, "Y": 5, "Zoom": 2.0, "Name": "Master"})",
        folder));
    p->applyFrameMasterToElements(master);
    ASSERT_EQ(p->elements().size(), 3u);
    auto *made = dynamic_cast<KRImageElement *>(p->elements()[0].get());
    ASSERT_TRUE(made);
    EXPECT_NE(made, first.get());
    EXPECT_EQ(made->photo(), photo);
    EXPECT_EQ(made->drawingRect(1).size, (NSSize{80, 50}));
    EXPECT_NEAR(NSMidX(made->drawingRect(1)), 100, 1e-3);  // the centre rounded down
    EXPECT_NEAR(NSMidY(made->drawingRect(1)), 80, 1e-3);
    EXPECT_FLOAT_EQ(made->zoom(), 1.5f);
    EXPECT_EQ(made->pan(), (NSPoint{30, 20}));
    EXPECT_TRUE(made->sepiaEnabled());
    EXPECT_TRUE(made->isOval());
    auto *stillEmpty = dynamic_cast<KRImageElement *>(p->elements()[1].get());
    ASSERT_TRUE(stillEmpty);
    EXPECT_NE(stillEmpty, empty.get());
    EXPECT_TRUE(stillEmpty->hasEmptyHole());
    EXPECT_FLOAT_EQ(stillEmpty->zoom(), 2.0f);  // the master's own
    EXPECT_EQ(p->elements()[2].get(), kept.get());
    // The master holds the size and centre of the last frame handled.
    EXPECT_EQ(kr_cast<NSNumber>(master->objectForKey("Width"_ns))->floatValue(), 60);
    EXPECT_EQ(kr_cast<NSNumber>(master->objectForKey("X"_ns))->floatValue(), 300);
}

}  // namespace
