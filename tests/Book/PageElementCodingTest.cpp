// Page elements from and to their stored dictionaries: the factory, the base
// keys, blend mode names, copying, masters and linked elements. Written
// dictionaries are read back by Python's plistlib; fixtures come from it too.
#include "BookElementFakes.h"

#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {


// Elements of a kind the tests make directly (the kinds themselves live elsewhere).
struct PhotoLike : KRPageElement {
    bool isImageElement() const override { return true; }
};
struct CompoundLike : KRPageElement {
    bool isCompoundElement() const override { return true; }
};
struct GroupLike : KRPageElement {
    bool isGroupElement() const override { return true; }
};

class PageElementCoding : public ::testing::Test {
protected:
    void SetUp() override {
        folder = book_test::scratchFolder();
        setenv("HOME", folder.c_str(), 1);
        NSUserDefaults::resetStandardUserDefaults();
    }
    // What plistlib reads from the dictionary we wrote, as sorted JSON.
    std::string written(const Ref<KRPageElement> &element) {
        auto dict = NSMutableDictionary::dictionary();
        element->encodeWithDictionary(dict);
        return book_test::plistlibReading(dict, folder, "written.plist");
    }
// A dictionary written by plistlib from JSON, read by our codec.
        Ref<NSDictionary> fixture(const std::string &json) { return book_test::plistlibFixture(json, folder); }
    Ref<KRPageElement> load(const std::string &json) {
        return KRPageElement::loadElementFromDict(fixture(json), &page, "Theme"_ns, "Context"_ns);
    }
    std::string folder;
    FakePage page;
};

TEST_F(PageElementCoding, FrameIsReadAsCentreAndSizeWholeUnlessPrecise) {
    struct Case {
        bool precise;
        float w, h, x, y;
    } cases[] = {{false, 10, 4.6f, 15, 27.7f}, {true, 10.7f, 4.6f, 15.05f, 28.6f}};
    for (const auto &c : cases) {
        page.precise = c.precise;
        auto e = load(R"({"Class": "KRPageElement", "Width": 10.7, "Height": 4.6, "X": 20.4, "Y": 30.9})");
        ASSERT_TRUE(e);
        EXPECT_FLOAT_EQ(e->size().width, c.w) << c.precise;
        EXPECT_FLOAT_EQ(e->size().height, c.h);
        EXPECT_NEAR(e->location().x, c.x, 1e-4) << c.precise;
        EXPECT_NEAR(e->location().y, c.y, 1e-4);
    }
}

TEST_F(PageElementCoding, NewElementWritesOnlyItsFrameLayerOrientationAndBlendModes) {
    auto fresh = makeRef<KRPageElement>();
    EXPECT_EQ(written(fresh),
              R"({"BevelGapFillTextureBlendMode": "Clear", "BevelGapFillTextureColorBlendMode": "Clear", )"
              R"("BorderBlendMode": "Clear", "BottomBevelBlendMode": "Clear", "Class": "KRPageElement", )"
              R"("FillTextureBlendMode": "Clear", "FillTextureColorBlendMode": "Clear", "Height": 0.0, )"
              R"("Layer": 0, "LeftBevelBlendMode": "Clear", "Orientation": "Square", )"
              R"("OuterBottomBevelBlendMode": "Clear", "OuterLeftBevelBlendMode": "Clear", )"
              R"("OuterRightBevelBlendMode": "Clear", "OuterTopBevelBlendMode": "Clear", )"
              R"("RightBevelBlendMode": "Clear", "TopBevelBlendMode": "Clear", "Width": 0.0, "X": 0.0, "Y": 0.0})");
    auto dict = NSMutableDictionary::dictionary();
    fresh->encodeWithDictionary(dict);
    auto back = KRPageElement::loadElementFromDict(dict, &page, nullptr, nullptr);
    ASSERT_TRUE(back);
    for (int mode : {back->fillTextureBlendMode(), back->fillTextureColorBlendMode(), back->borderBlendMode(),
                     back->leftBevelBlendMode(), back->rightBevelBlendMode(), back->topBevelBlendMode(),
                     back->bottomBevelBlendMode(), back->outerLeftBevelBlendMode(), back->outerRightBevelBlendMode(),
                     back->outerTopBevelBlendMode(), back->outerBottomBevelBlendMode(),
                     back->bevelGapFillTextureBlendMode(), back->bevelGapFillTextureColorBlendMode()})
        EXPECT_EQ(mode, -1);
    EXPECT_EQ(back->blendMode(), -1);
    EXPECT_FLOAT_EQ(back->zoom(), 1);
}

TEST_F(PageElementCoding, RelativeLocationReplacesCentreInTheWrittenFrame) {
    auto e = load(R"({"Width": 40, "Height": 20, "X": 50, "Y": 60, "RelativeX": 5, "RelativeY": 7})");
    ASSERT_TRUE(e);
    std::string out = written(e);
    EXPECT_NE(out.find(R"("RelativeX": 5.0, "RelativeY": 7.0)"), std::string::npos) << out;
    EXPECT_EQ(out.find(R"("X")"), std::string::npos) << out;
    e->setRelativeLocation({0, 0});
    out = written(e);
    EXPECT_NE(out.find(R"("X": 50.0)"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("Y": 60.0)"), std::string::npos) << out;
}

TEST_F(PageElementCoding, BlendModeNamesTable) {
    struct Case {
        int code;
        const char *name;
        int readBack;
    } cases[] = {{0, "Clear", -1},       {1, "Copy", 1},       {2, "SourceOver", 2},  {13, "Multiply", 13},
                 {16, "Darken", 16},     {27, "Luminosity", 27}, {28, "Unknown", -1}, {-1, "Unknown", -1},
                 {-5, "Unknown", -1}};
    for (const auto &c : cases) {
        EXPECT_EQ(KRPageElement::stringForBlendMode(c.code)->UTF8String(), std::string(c.name)) << c.code;
        EXPECT_EQ(KRPageElement::blendModeForString(NSString::stringWithUTF8String(c.name)), c.readBack) << c.name;
    }
    EXPECT_EQ(KRPageElement::blendModeForString("clear"_ns), -1);
    EXPECT_EQ(KRPageElement::blendModeForString("multiply"_ns), -1);
}

TEST_F(PageElementCoding, FactoryMakesOnlyPageElementKinds) {
    struct Case {
        const char *json;
        bool made;
    } cases[] = {
        {R"({"Width": 10})", true},                              // no Class: a plain element
        {R"({"Class": "KRPageElement"})", true},
        {R"({"Class": "NSFileManager"})", false},                // a class, but no element kind
        {R"({"Class": "NSMutableArray", "Width": 3})", false},
        {R"({"Class": "KRNoSuchElement"})", false},
        {R"({"Class": "FakePage"})", false},
        {R"({"Class": 12})", false},                             // a name that is no string
        {R"({"Class": ""})", false},
    };
    for (const auto &c : cases) {
        auto e = load(c.json);
        EXPECT_EQ(bool(e), c.made) << c.json;
        if (e) {
            EXPECT_EQ(std::string(e->getClass()->name()), "KRPageElement");
        }
    }
    EXPECT_FALSE(KRPageElement::loadElementFromDict(nullptr, &page, nullptr, nullptr));
    EXPECT_FALSE(KRPageElement::loadElementFromDict(NSDictionary::dictionary(), &page, nullptr, nullptr));
}

TEST_F(PageElementCoding, MalformedValuesSkipTheElement) {
    const char *cases[] = {
        R"({"Class": "KRPageElement", "FillColor": "255,0,0"})",
        R"({"Class": "KRPageElement", "UpperLeftInset": "4"})",
        R"({"Class": "KRPageElement", "Width": [1, 2]})",
        R"({"Class": "KRPageElement", "Gradient": "Linear"})",
        R"({"Class": "KRPageElement", "Shadow": {"Offset": "3"}})",
        R"({"Class": "KRPageElement", "LinkedElements": [{"Class": "NSFileManager"}]})",
        R"({"Class": "KRPageElement", "LinkedElements": [{}]})",
    };
    for (const char *json : cases) EXPECT_FALSE(load(json)) << json;
}

TEST_F(PageElementCoding, NonFiniteNumbersReadAsAbsent) {
    // plistlib writes NaN and the infinities as reals; strings carry numbers past the float range.
    auto e = load(R"({"Width": NaN, "Height": 20, "X": Infinity, "Y": 5, "Rotation": 1e39, "Alpha": NaN,
                      "Zoom": -Infinity, "Layer": 1e39, "FillColor": "1e39,0,0,1", "BorderColor": "0,0,0,1",
                      "BorderTop": "1e300", "UpperLeftInset": "-1e40,3", "AnimationDuration": Infinity,
                      "EquilateralSides": 1e30})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->size(), (NSSize{0, 0}));
    EXPECT_EQ(e->location(), (NSPoint{0, 0}));
    EXPECT_EQ(e->rotation(), 0);
    EXPECT_EQ(e->alpha(), 1);
    EXPECT_EQ(e->zoom(), 1);
    EXPECT_EQ(e->layer(), -1);
    EXPECT_FALSE(e->fillColor());
    EXPECT_EQ(e->unscaledTopBorderWidth(), 0);
    EXPECT_EQ(e->upperLeftCornerInset(), (NSPoint{0, 0}));
    EXPECT_EQ(e->animationDuration(), 1);
    EXPECT_EQ(e->equilateralSides(), 2147483647);
}

TEST_F(PageElementCoding, EquilateralSidesAndOpacityEdges) {
    struct Case {
        const char *json;
        int sides;
        bool polygon;
        float alpha;
    } cases[] = {{R"({"Width": 1})", 4, false, 1},
                 {R"({"EquilateralSides": 0, "Alpha": 0})", 0, false, 1},
                 {R"({"EquilateralSides": 6, "Alpha": 0.25})", 6, true, 0.25f},
                 {R"({"EquilateralSides": 4, "Alpha": 1.5})", 4, false, 1}};
    for (const auto &c : cases) {
        auto e = load(c.json);
        ASSERT_TRUE(e) << c.json;
        EXPECT_EQ(e->equilateralSides(), c.sides) << c.json;
        EXPECT_EQ(e->isEquilateralPolygon(), c.polygon) << c.json;
        EXPECT_FLOAT_EQ(e->alpha(), c.alpha) << c.json;
        std::string out = written(e);
        EXPECT_EQ(out.find("EquilateralSides") != std::string::npos, c.polygon) << out;
    }
}

TEST_F(PageElementCoding, InnerShadowWithOnlyAColour) {
    auto e = load(R"({"Shadow": {"IsInnerShadow": true, "Color": "0,0,0,0.5"}})");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->hasInnerShadow());
    EXPECT_FALSE(e->hasDropShadow());
    std::string out = written(e);
    EXPECT_NE(out.find(R"("Shadow": {"Color": "0.000000,0.000000,0.000000,0.500000", "IsInnerShadow": "bool:true"})"),
              std::string::npos)
        << out;
}

TEST_F(PageElementCoding, TileSizeNeedsBothKeys) {
    auto one = load(R"({"FillTextureTileWidth": 12})");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->fillTextureTileSize(), (NSSize{0, 0}));
    auto both = load(R"({"FillTextureTileWidth": 12, "FillTextureTileHeight": 8})");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->fillTextureTileSize(), (NSSize{12, 8}));
}

TEST_F(PageElementCoding, OrientationFollowsTheSizeOnlyForPhotoKinds) {
    struct Case {
        float w, h;
        const char *photo;
    } cases[] = {{300, 200, "Landscape"}, {200, 300, "Portrait"}, {200, 200, "Square"}, {0, 0, "Square"}};
    for (const auto &c : cases) {
        auto dict = NSMutableDictionary::dictionary();
        dict->setObject(NSNumber::numberWithFloat(c.w), "Width"_ns);
        dict->setObject(NSNumber::numberWithFloat(c.h), "Height"_ns);
        auto photo = makeRef<PhotoLike>();
        photo->initWithDictionary(dict, &page);
        EXPECT_EQ(photo->orientation()->UTF8String(), std::string(c.photo)) << c.w << "x" << c.h;
        auto plain = KRPageElement::loadElementFromDict(dict, &page, nullptr, nullptr);
        EXPECT_EQ(written(plain).find("Orientation"), std::string::npos);
        EXPECT_EQ(plain->orientation()->UTF8String(), std::string("Square"));
    }
}

TEST_F(PageElementCoding, PythonWrittenLooksRoundTrip) {
    auto e = load(R"({"Class": "KRPageElement", "Name": "Photo1", "Width": 200, "Height": 100, "X": 300, "Y": 400,
        "Rotation": 12.5, "Alpha": 0.5, "IsLocked": true, "FillColor": "255,128,0,1", "BorderColor": "0,0,255,0.5",
        "BorderGap": 3, "BorderTop": 4, "BorderFactorLeft": 2, "UpperLeftRadius": -12, "LowerRightInset": "3,4",
        "Gradient": {"Type": "Radial", "StartRadius": 5, "EndRadius": 50, "StartColor": "10,20,30,1",
                     "StartPoint": "1,2", "EndPoint": "3,4"},
        "Shadow": {"Offset": "2,-3", "Blur": 4, "Choke": "1,2", "ShadowUpperLeftRadius": 6},
        "BlendMode": "Multiply", "BevelThickness": 2, "TopBevelColor": "255,255,255,1",
        "TopBevelBlendMode": "Screen", "FillTextureAlpha": 0.5, "Zoom": 2, "PanX": 3, "MirrorVertical": true})");
    ASSERT_TRUE(e);
    EXPECT_FLOAT_EQ(e->fillColor()->greenComponent(), 128.0f / 255);
    EXPECT_EQ(e->gradientType(), 3);
    EXPECT_EQ(e->shadowChoke(), (NSSize{1, 2}));
    EXPECT_EQ(e->topBevelBlendMode(), 14);
    EXPECT_EQ(e->blendMode(), 13);
    EXPECT_FLOAT_EQ(e->alpha(), 0.5f);
    EXPECT_EQ(written(e),
              R"({"Alpha": 0.5, "BevelThickness": 2.0, "BlendMode": "Multiply", "BorderColor": "0.000000,0.000000,255.000000,0.500000", )"
              R"("BorderFactorLeft": 2.0, "BorderGap": 3.0, "BorderTop": 4.0, "Class": "KRPageElement", )"
              R"("FillColor": "255.000000,128.000000,0.000000,1.000000", "FillTextureAlpha": 0.5, )"
              R"("Gradient": {"EndPoint": "3.000000,4.000000", "EndRadius": 50.0, )"
              R"("StartColor": "10.000000,20.000000,30.000000,1.000000", "StartPoint": "1.000000,2.000000", )"
              R"("StartRadius": 5.0, "Type": "Radial"}, "Height": 100.0, "IsLocked": "bool:true", "Layer": -1, )"
              R"("LowerRightInset": "3.000000,4.000000", "MirrorVertical": "bool:true", )"
              R"("Name": "Photo1", "PanX": 3.0, "Rotation": 12.5, )"
              R"("Shadow": {"Blur": 4.0, "Choke": "1.000000,2.000000", "Offset": "2.000000,-3.000000", )"
              R"("ShadowUpperLeftRadius": 6.0}, "TopBevelBlendMode": "Screen", )"
              R"("TopBevelColor": "255.000000,255.000000,255.000000,1.000000", "UpperLeftRadius": -12.0, )"
              R"("Width": 200.0, "X": 300.0, "Y": 400.0, "Zoom": 2.0})");
}

TEST_F(PageElementCoding, BordersOfACutSheetScaleWithTheSmallerSide) {
    struct Case {
        bool cutSheet;
        NSSize sheet;
        float border;
    } cases[] = {{true, {360, 504}, 10 * 360.0f / 504}, {true, {600, 800}, 10}, {false, {360, 504}, 10}};
    for (const auto &c : cases) {
        page.cutSheet = c.cutSheet;
        page.size = c.sheet;
        auto e = load(R"({"BorderColor": "0,0,0,1", "BorderTop": 10, "BorderGap": 10})");
        ASSERT_TRUE(e);
        EXPECT_FLOAT_EQ(e->topBorderWidth(), c.border) << c.sheet.width;
        EXPECT_FLOAT_EQ(e->borderGap(), c.border);
        EXPECT_FLOAT_EQ(e->unscaledTopBorderWidth(), 10);
    }
    // Border numbers are read only with a border colour.
    auto bare = load(R"({"BorderTop": 10})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->unscaledTopBorderWidth(), 0);
}

TEST_F(PageElementCoding, CopyTakesTheEnclosingCompoundsFrame) {
    auto compound = makeRef<CompoundLike>();
    compound->setSizeAndLocation({{10, 20}, {300, 200}});
    compound->setAlpha(0.5f);
    auto part = load(R"({"Width": 50, "Height": 40, "X": 100, "Y": 100, "Name": "Inner"})");
    ASSERT_TRUE(part);
    part->setEnclosingElement(compound.get());
    auto copy = part->copyElement();
    EXPECT_EQ(copy->location(), (NSPoint{10, 20}));
    EXPECT_EQ(copy->size(), (NSSize{300, 200}));
    EXPECT_FLOAT_EQ(copy->alpha(), 0.5f);
    EXPECT_FALSE(copy->enclosingElement());
    EXPECT_EQ(copy->layer(), 0);  // not copied
    // Inside a non-group container the frame is the container's: not written.
    std::string out = written(part);
    EXPECT_EQ(out.find("Width"), std::string::npos) << out;
    auto group = makeRef<GroupLike>();
    part->setEnclosingElement(group.get());
    EXPECT_NE(written(part).find("Width"), std::string::npos);
}

TEST_F(PageElementCoding, LinkedElementsFollowTheirSource) {
    auto e = load(R"({"Name": "Main", "SourceElementName": "Main",
        "LinkedElements": [{"Width": 5, "Name": "A"}, {"Width": 6, "SourceElementName": "Main"},
                           {"Width": 7, "SourceElementName": "Other"}]})");
    ASSERT_TRUE(e);
    ASSERT_EQ(e->linkedElements().size(), 3u);
    EXPECT_EQ(e->linkedElements()[0]->sourceElement(), e.get());
    EXPECT_EQ(e->linkedElements()[1]->sourceElement(), e.get());
    EXPECT_FALSE(e->linkedElements()[2]->isLinkedElement());
    EXPECT_TRUE(page.added.empty());  // read, not yet placed
    e->setParent(&page);
    EXPECT_EQ(page.added.size(), 3u);
    EXPECT_NE(written(e).find(R"("LinkedElements": [{"Class": "KRPageElement")"), std::string::npos);
    auto copy = e->copyElement();
    ASSERT_EQ(copy->linkedElements().size(), 3u);
    EXPECT_NE(copy->linkedElements()[0].get(), e->linkedElements()[0].get());
    EXPECT_EQ(copy->linkedElements()[0]->sourceElement(), copy.get());
}

TEST_F(PageElementCoding, MastersMergeUnderTheElementsOwnValues) {
    book_test::plistlib("write '" + folder + "/frame.plist' '[{\"Width\": 80, \"Height\": 60, \"FillColor\": \"0,255,0,1\"}]'");
    book_test::plistlib("write '" + folder + "/empty.plist' '[]'");
    page.resources["Frame.PLIST"] = folder + "/frame.plist";
    page.resources["Frame.tiff"] = folder + "/frame.plist";
    page.resources["Empty.plist"] = folder + "/empty.plist";
    auto e = load(R"({"Master": "Frame.PLIST", "Width": 100, "AlternateMasters": ["Frame.PLIST", "Missing.plist"]})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->size(), (NSSize{100, 60}));
    ASSERT_TRUE(e->fillColor());
    EXPECT_FLOAT_EQ(e->fillColor()->greenComponent(), 1);
    ASSERT_EQ(e->alternateElements()->count(), 2u);
    auto first = kr_cast<NSDictionary>(e->alternateElements()->objectAtIndex(0));
    EXPECT_FALSE(first->objectForKey("Master"_ns));
    EXPECT_TRUE(first->objectForKey("FillColor"_ns));
    auto second = kr_cast<NSDictionary>(e->alternateElements()->objectAtIndex(1));
    EXPECT_TRUE(second->objectForKey("Master"_ns));  // no such master: the dictionary as it was
    auto other = load(R"({"Master": "Frame.tiff", "Width": 100})");
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->fillColor());
    EXPECT_FALSE(load(R"({"Master": "Empty.plist", "Width": 100})"));
}

TEST_F(PageElementCoding, DebugModeLogsSkippedElements) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "BookDebugMode"_ns);
    EXPECT_FALSE(load(R"({"Class": "KRPageElement", "FillColor": "1,2"})"));
    EXPECT_TRUE(load(R"({"Width": 3})"));
    NSUserDefaults::standardUserDefaults()->setBool(false, "BookDebugMode"_ns);
}

TEST_F(PageElementCoding, SettersMarkTheProjectUnlessALiveEditIsUnderWay) {
    auto e = load(R"({"Width": 10})");
    ASSERT_TRUE(e);
    page.modified = 0;
    e->setLocation({1, 2});
    e->setLocked(true);
    e->setLocked(true);  // unchanged: no mark
    EXPECT_EQ(page.modified, 2);
    page.changing = true;
    e->setSize({3, 4});
    EXPECT_EQ(page.modified, 2);
    e->setMirrorHorizontally(true);
    EXPECT_EQ(page.contentsChanged, 1);
}

}  // namespace
