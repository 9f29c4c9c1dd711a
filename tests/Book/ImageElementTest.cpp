// Photo elements on a page: the photo found by its key in the project's
// library, alignment, image size and low-quality flag from the stored
// dictionary (written dictionaries read back by Python's plistlib), the
// adjustment keys kept, and the photo slot emptied and filled.
#include "BookProjectSupport.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSValue.h"
#include "tests/fixtures/model/FakeLibraryStore.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {


class ImageElement : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibrary("image-element");
        book->addPage(page);
        landscape = addPhoto(42, 3000, 2000);
        portrait = addPhoto(43, 2000, 3000);
    }
    Ref<NSDictionary> fixture(const std::string &json) { return book_test::plistlibFixture(json, folder); }
    Ref<KRImageElement> load(const std::string &json) {
        return kr_cast<KRImageElement>(KRPageElement::loadElementFromDict(fixture(json), page.get(), nullptr, nullptr));
    }
    std::string written(const Ref<KRPageElement> &e) {
        auto dict = NSMutableDictionary::dictionary();
        e->encodeWithDictionary(dict);
        return book_test::plistlibReading(dict, folder, "written.plist");
    }

    Ref<KRPage> page = KRPage::initWithBook(book.get(), {});
    KRPhotoInfo *landscape = nullptr, *portrait = nullptr;
};

TEST_F(ImageElement, PhotoIsFoundByItsKeyElseTheElementIsAnEmptyHole) {
    struct Case {
        const char *json;
        bool found;
        bool lowQuality;
        float w, h;
    } cases[] = {
        {R"({"Class": "KRImageElement", "Image": 42, "IsLowQuality": true, "HSize": 3000, "VSize": 2000})", true, true,
         3000, 2000},
        {R"({"Class": "KRImageElement", "Image": 99, "IsLowQuality": true, "HSize": 3000, "VSize": 2000})", false,
         false, 0, 0},
        {R"({"Class": "KRImageElement", "Image": 0, "HSize": 3000})", false, false, 0, 0},
        {R"({"Class": "KRImageElement"})", false, false, 0, 0},
    };
    for (const auto &c : cases) {
        auto e = load(c.json);
        ASSERT_TRUE(e) << c.json;
        EXPECT_EQ(e->photo() != nullptr, c.found) << c.json;
        EXPECT_EQ(e->hasEmptyHole(), !c.found) << c.json;
        EXPECT_EQ(e->canCreateHole(), c.found) << c.json;
        EXPECT_EQ(e->isLowQuality(), c.lowQuality) << c.json;
        EXPECT_FLOAT_EQ(e->imageSize().width, c.w) << c.json;
        EXPECT_FLOAT_EQ(e->imageSize().height, c.h) << c.json;
    }
}

TEST_F(ImageElement, AlignmentNames) {
    struct Case {
        const char *keys;
        int h, v;
    } cases[] = {{"", 0, 4},
                 {R"(, "Align": "Left", "AlignVertical": "Top")", 1, 3},
                 {R"(, "Align": "Right", "AlignVertical": "Bottom")", 2, 5},
                 {R"(, "Align": "Center", "AlignVertical": "Middle")", 0, 4}};
    for (const auto &c : cases) {
        auto e = load(std::string(R"({"Class": "KRImageElement")") + c.keys + "}");
        ASSERT_TRUE(e) << c.keys;
        EXPECT_EQ(e->horizontalAlignment(), c.h) << c.keys;
        EXPECT_EQ(e->verticalAlignment(), c.v) << c.keys;
    }
}

TEST_F(ImageElement, WrittenKeysAndKeptAdjustments) {
    auto e = load(R"({"Class": "KRImageElement", "Image": 42, "HSize": 3000, "VSize": 2000, "Align": "Right",
                      "AlignVertical": "Middle", "Defintion": 0.25, "Sepia": true, "Saturation2": -0.5})");
    ASSERT_TRUE(e);
    std::string out = written(e);
    for (const char *k : {R"("Image": 42)", R"("HSize": 3000.0)", R"("VSize": 2000.0)", R"("Align": "Right")",
                          R"("Defintion": 0.25)", R"("Sepia": "bool:true")", R"("Saturation2": -0.5)",
                          R"("Class": "KRImageElement")"})
        EXPECT_NE(out.find(k), std::string::npos) << k << " in " << out;
    for (const char *k : {"AlignVertical", "IsLowQuality"}) EXPECT_EQ(out.find(k), std::string::npos) << k;
    auto empty = load(R"({"Class": "KRImageElement", "Image": 99})");
    std::string none = written(empty);
    EXPECT_EQ(none.find(R"("Image")"), std::string::npos) << none;
    EXPECT_NE(none.find(R"("HSize": 0.0)"), std::string::npos) << none;
}

TEST_F(ImageElement, HolesAreFilledAndEmptiedOnThePage) {
    auto e = load(R"({"Class": "KRImageElement", "Width": 300, "Height": 200})");
    ASSERT_TRUE(e);
    page->addElement(e, false);
    EXPECT_EQ(page->nextHole(), e.get());
    e->fillHole(KRPhotoInfoObject(landscape));
    EXPECT_EQ(e->photo(), landscape);
    EXPECT_FLOAT_EQ(e->imageSize().width, 3000);
    EXPECT_EQ(page->nextHole(), nullptr);
    EXPECT_TRUE(page->usesPhoto(KRPhotoInfoObject(landscape)));
    EXPECT_FALSE(page->usesPhoto(KRPhotoInfoObject(portrait)));
    EXPECT_EQ(page->elementForPhotoElement(KRPhotoInfoObject(landscape)), e.get());
    EXPECT_EQ(book->pageWithPhoto(KRPhotoInfoObject(landscape)), page.get());
    EXPECT_EQ(book->pagesWithPhoto(KRPhotoInfoObject(portrait)).size(), 0u);
    e->fillHole(KRPhotoInfoObject(portrait));  // a filled hole keeps its photo
    EXPECT_EQ(e->photo(), landscape);
    e->createHole();
    EXPECT_TRUE(e->hasEmptyHole());
    EXPECT_FLOAT_EQ(e->imageSize().width, 0);
    EXPECT_EQ(page->nextHole(), e.get());
}

TEST_F(ImageElement, HolesMadeForElementsCanGoToTheScrapPage) {
    for (bool toScrap : {false, true}) {
        auto e = KRImageElement::initWithPhoto(landscape);
        page->addElement(e, false);
        page->makeHolesForElements({e}, toScrap);
        EXPECT_TRUE(e->hasEmptyHole()) << toScrap;
        EXPECT_EQ(book->hasScraps(), toScrap);
        page->removeElement(e, false);
    }
    ASSERT_EQ(book->scrapAreaPage()->elements().size(), 1u);
    auto scrap = kr_cast<KRImageElement>(book->scrapAreaPage()->elements()[0]);
    ASSERT_TRUE(scrap);
    EXPECT_EQ(scrap->photo(), landscape);
}

TEST_F(ImageElement, NewElementForAPhotoIsSizedByItsShape) {
    struct Case {
        KRPhotoInfo *photo;
        float w, h;
    } cases[] = {{landscape, 504, 360}, {portrait, 360, 504}};
    for (const auto &c : cases) {
        auto e = KRImageElement::initWithPhoto(c.photo);
        EXPECT_FLOAT_EQ(e->size().width, c.w);
        EXPECT_FLOAT_EQ(e->size().height, c.h);
        EXPECT_FLOAT_EQ(e->drawingRect(1).origin.x, 20);
        EXPECT_EQ(e->horizontalAlignment(), 0);
        EXPECT_EQ(e->verticalAlignment(), 4);
    }
}

// A project page whose theme holds the element master files the test writes.
struct ThemedPage : KRPage {
    std::map<std::string, std::string> resources;  // theme resource name -> path
    Ref<NSString> pathForThemeResource(const Ref<NSString> &name) const override {
        auto it = resources.find(name->UTF8String());
        return it == resources.end() ? nullptr : NSString::stringWithUTF8String(it->second.c_str());
    }
};

class ImageElementMaster : public ImageElement {
protected:
    void SetUp() override {
        ImageElement::SetUp();
        book->addPage(themed);
        book_test::plistlib("write '" + folder + "/frame.plist' '" + R"([{"Class": "KRImageElement",
            "Width": 200, "Height": 100, "Alpha": 0.5, "Name": "Frame", "Layer": 3, "IsLocked": true,
            "Align": "Left", "AlignVertical": "Top", "Orientation": "VariableLandscape"}])" + "'");
        themed->resources["Frame.plist"] = folder + "/frame.plist";
    }
    Ref<KRImageElement> loadThemed(const Ref<NSDictionary> &dict) {
        return kr_cast<KRImageElement>(KRPageElement::loadElementFromDict(dict, themed.get(), nullptr, nullptr));
    }
    Ref<ThemedPage> themed = makeRef<ThemedPage>();
};

struct Read {
    float w, h, x, y, alpha;
    const char *name;
    int layer;
    bool locked;
    int hAlign, vAlign;
    const char *orientation;
};

void expectRead(const Ref<KRImageElement> &e, const Read &r, const std::string &what) {
    ASSERT_TRUE(e) << what;
    EXPECT_FLOAT_EQ(e->size().width, r.w) << what;
    EXPECT_FLOAT_EQ(e->size().height, r.h) << what;
    EXPECT_FLOAT_EQ(e->location().x, r.x) << what;
    EXPECT_FLOAT_EQ(e->location().y, r.y) << what;
    EXPECT_FLOAT_EQ(e->alpha(), r.alpha) << what;
    Ref<NSString> name = e->elementName();
    EXPECT_EQ(name ? name->UTF8String() : std::string("(none)"), r.name) << what;
    EXPECT_EQ(e->layer(), r.layer) << what;
    EXPECT_EQ(e->isLocked(), r.locked) << what;
    EXPECT_EQ(e->horizontalAlignment(), r.hAlign) << what;
    EXPECT_EQ(e->verticalAlignment(), r.vAlign) << what;
    EXPECT_EQ(std::string(e->orientation()->UTF8String()), r.orientation) << what;
}

// The master gives every value the element's own dictionary lacks, the
// element's own values win, and "X", "Y" centre the merged size.
TEST_F(ImageElementMaster, MasterValuesStandWhereTheElementGivesNone) {
    struct Case {
        const char *keys;
        Read read;
    } cases[] = {
        // Absent: all from the master; centre (300, 400) of 200 x 100.
        {R"("Master": "Frame.plist", "X": 300, "Y": 400)",
         {200, 100, 200, 350, 0.5f, "Frame", 3, true, 1, 3, "VariableLandscape"}},
        // Agreeing with the master: the same element.
        {R"("Master": "Frame.plist", "X": 300, "Y": 400, "Width": 200, "Height": 100, "Alpha": 0.5, "Name": "Frame",
            "Align": "Left")",
         {200, 100, 200, 350, 0.5f, "Frame", 3, true, 1, 3, "VariableLandscape"}},
        // Disagreeing: own width, master height; own values elsewhere.
        {R"("Master": "Frame.plist", "X": 300, "Y": 400, "Width": 150, "Alpha": 0.8, "Name": "Own", "Layer": 1,
            "IsLocked": false, "Align": "Right", "AlignVertical": "Bottom", "Orientation": "Portrait")",
         {150, 100, 225, 350, 0.8f, "Own", 1, false, 2, 5, "Portrait"}},
        // A master the theme lacks: the stored keys alone, absent ones at their defaults.
        {R"("Master": "Missing.plist", "X": 300, "Y": 400, "Width": 150, "Height": 50)",
         {150, 50, 225, 375, 1, "(none)", -1, false, 0, 4, "Landscape"}},
    };
    for (const auto &c : cases) {
        std::string json = std::string(R"({"Class": "KRImageElement", )") + c.keys + "}";
        expectRead(loadThemed(fixture(json)), c.read, json);
    }
}

// What an element read through its master writes is read back by plistlib with
// the master's values and no "Master", and reads back into the same element.
TEST_F(ImageElementMaster, ElementReadThroughItsMasterRoundTrips) {
    auto e = loadThemed(fixture(R"({"Class": "KRImageElement", "Master": "Frame.plist", "X": 300, "Y": 400,
                                    "Image": 42, "HSize": 3000, "VSize": 2000, "Width": 150})"));
    ASSERT_TRUE(e);
    std::string out = written(e);
    for (const char *k : {R"("Width": 150)", R"("Height": 100)", R"("X": 300)", R"("Y": 400)", R"("Alpha": 0.5)",
                          R"("Name": "Frame")", R"("Layer": 3)", R"("IsLocked": "bool:true")", R"("Align": "Left")",
                          R"("AlignVertical": "Top")", R"("Orientation": "VariableLandscape")", R"("Image": 42)"})
        EXPECT_NE(out.find(k), std::string::npos) << k << " in " << out;
    EXPECT_EQ(out.find("Master"), std::string::npos) << out;
    auto dict = NSMutableDictionary::dictionary();
    e->encodeWithDictionary(dict);
    auto back = loadThemed(dict);
    expectRead(back, {150, 100, 225, 350, 0.5f, "Frame", 3, true, 1, 3, "VariableLandscape"}, "read back");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->photo(), landscape);
    EXPECT_EQ(written(back), out);
}

}  // namespace
