// One theme opened for a project, over themes the test lays out (settings and
// prototype written by Python's plistlib): its settings and sizes, product
// type and page limit, page positions, the prototype project and its pages by
// page type, and the stored form {ThemeName, LastProtoPage} read back by
// plistlib and rebuilt from the theme's name on the search path.
#include "BookElementFakes.h"
#include "ThemeTestSupport.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using booktest::home;

Ref<NSString> ns(const char *s) { return s ? NSString::stringWithUTF8String(s) : nullptr; }

std::vector<std::string> strings(const Ref<NSArray> &list) {
    std::vector<std::string> out;
    if (list)
        for (const id &o : *list) out.push_back(kr_cast<NSString>(o)->UTF8String());
    return out;
}
std::vector<std::string> designs(const Ref<NSArray> &pages) {
    std::vector<std::string> out;
    if (pages)
        for (const id &o : *pages) out.push_back(kr_cast<KRPage>(o)->pageDesign()->UTF8String());
    return out;
}

using booktest::generated;
using booktest::writeTheme;

const char *kCoastSettings = R"({
  "ProductType": "HardcoverBook", "ProductWidth": 720, "ProductHeight": 540, "PageLimit": 40,
  "VisiblePageDesigns": ["Page-1", "Page-2", "Page-3", "Cover"],
  "DefaultFirstPages": ["Cover"], "DefaultCyclePages": ["Page-1", "Page-2"], "DefaultLastPages": ["Page-3"],
  "RenamedPages": {"Old-1": "Page-1"}, "DefaultJacketFront": "Jacket-Front",
  "EnableLeading": true, "PreciseAlignment": true,
  "PagePositions": ["10,20", "30,40", "50,60"],
  "PageTypes": ["TwoPhoto", "OnePhoto", "Cover"]})";
const char *kCoastPrototype = R"({"Pages": [
  {"PageDesignTag": "Cover", "PageType": "Cover", "Elements": []},
  {"PageDesignTag": "Page-1", "PageType": "OnePhoto", "Elements": []},
  {"PageDesignTag": "Page-2", "PageType": "TwoPhoto", "Elements": []},
  {"PageDesignTag": "Hidden-4", "PageType": "OnePhoto", "Elements": []},
  {"PageDesignTag": "Page-3", "PageType": "OnePhoto", "Elements": []},
  {"PageDesignTag": "Page-5", "PageType": "ThreePhoto", "Elements": []},
  {"PageDesignTag": "Page-6", "Elements": []}]})";

class TemplateTheme : public booktest::ThemeFoldersTest {
protected:
    Ref<KRTemplate> open(const char *name) { return KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns(name))); }
};

TEST_F(TemplateTheme, SettingsSizesAndPageSequenceComeFromTheTheme) {
    writeTheme(generated(), "Coast", kCoastSettings, kCoastPrototype);
    auto t = open("Coast");
    ASSERT_TRUE(t->themeBundle());
    EXPECT_EQ(t->themeName()->UTF8String(), std::string("Coast Theme"));
    EXPECT_EQ(t->bundleName()->UTF8String(), std::string("Coast"));
    EXPECT_EQ(strings(t->firstPages()), (std::vector<std::string>{"Cover"}));
    EXPECT_EQ(strings(t->cyclePages()), (std::vector<std::string>{"Page-1", "Page-2"}));
    EXPECT_EQ(strings(t->lastPages()), (std::vector<std::string>{"Page-3"}));
    EXPECT_EQ(t->newNameForPageDesign(ns("Old-1"))->UTF8String(), std::string("Page-1"));
    EXPECT_EQ(t->newNameForPageDesign(ns("Page-2")), nullptr);
    EXPECT_TRUE(t->hasDustJacket());
    EXPECT_EQ(t->dustJacketBack(), nullptr);
    EXPECT_TRUE(t->pageDesignIsVisibleInTemplate(ns("Page-2")));
    EXPECT_FALSE(t->pageDesignIsVisibleInTemplate(ns("Hidden-4")));
    EXPECT_TRUE(t->leadingEnabled());
    EXPECT_TRUE(t->precisionAlignmentEnabled());
    EXPECT_FALSE(t->shouldPreventEmptyHoles());
    EXPECT_FALSE(t->isContactSheet());
    // The cover takes the page size when the theme gives none; a hardcover book bleeds 4.5 points.
    EXPECT_EQ(t->bookSize().width, 720);
    EXPECT_EQ(t->bookSize().height, 540);
    EXPECT_EQ(t->bookCoverSize().width, 720);
    EXPECT_EQ(t->bookCoverSize().height, 540);
    EXPECT_FLOAT_EQ(t->bleedAllowance(), 4.5f);
    EXPECT_EQ(t->productTypeCode(), 6);
    EXPECT_EQ(t->contentScalingMethod(), 1);
    EXPECT_EQ(t->lastPrototypePageIndex(), -1);
    struct Position {
        int index;
        float x, y;
    } positions[] = {{-1, 0, 0}, {0, 0, 0}, {1, 30, 40}, {2, 50, 60}, {3, 10, 20}, {4, 30, 40}};
    for (const auto &p : positions) {
        NSPoint at = t->positionForPageIndex(p.index);
        EXPECT_EQ(at.x, p.x) << p.index;
        EXPECT_EQ(at.y, p.y) << p.index;
    }
}

TEST_F(TemplateTheme, PrototypePagesAreGroupedByTypeInTheThemesOrder) {
    writeTheme(generated(), "Coast", kCoastSettings, kCoastPrototype);
    auto t = open("Coast");
    ASSERT_TRUE(t->prototype());
    EXPECT_TRUE(t->prototype()->isPrototype());
    EXPECT_EQ(t->prototype()->pageCount(), 7u);
    EXPECT_EQ(strings(t->pageTypes()), (std::vector<std::string>{"TwoPhoto", "OnePhoto", "Cover"}));
    struct Case {
        const char *type;
        bool present;
        std::vector<std::string> designs;
    } cases[] = {{"OnePhoto", true, {"Page-1", "Page-3"}},
                 {"TwoPhoto", true, {"Page-2"}},
                 {"ThreePhoto", true, {}},  // a type with no visible page still has its entry
                 {"Nope", false, {}}};
    for (const auto &c : cases) {
        Ref<NSArray> pages = t->visiblePagesForPageType(ns(c.type));
        EXPECT_EQ(pages != nullptr, c.present) << c.type;
        EXPECT_EQ(designs(pages), c.designs) << c.type;
    }
    struct Affix {
        const char *prefix, *suffix, *type;
    } affixes[] = {{"One", "Photo", "OnePhoto"}, {"T", "Photo", "TwoPhoto"},   {"C", "r", "Cover"},
                   {"Three", "Photo", nullptr},  {"TwoPhoto", "Extra", nullptr}, {"", "Photo", nullptr},
                   {"Co", "", nullptr}};
    for (const auto &a : affixes) {
        Ref<NSString> type = t->pageTypeWithPrefix(ns(a.prefix), ns(a.suffix));
        EXPECT_EQ(type ? std::string(type->UTF8String()) : "(nil)", a.type ? a.type : "(nil)")
            << a.prefix << "/" << a.suffix;
    }
}

TEST_F(TemplateTheme, WithoutAnOrderTheTypesComeAsThePrototypeFirstShowsThem) {
    writeTheme(generated(), "Plain", R"({"ProductType": "LargeSoftcoverBook", "VisiblePageDesigns": ["Page-1"]})",
               kCoastPrototype);
    auto t = open("Plain");
    EXPECT_EQ(strings(t->pageTypes()), (std::vector<std::string>{"Cover", "OnePhoto", "TwoPhoto", "ThreePhoto"}));
    EXPECT_EQ(t->bookSize().width, 792);
    EXPECT_EQ(t->bookSize().height, 612);
}

TEST_F(TemplateTheme, PageLimitAndScalingFollowTheProduct) {
    struct Case {
        const char *settings;
        int code;
        NSUInteger limit;
        int scaling;
        float bleed;
    } cases[] = {
        {R"({"ProductType": "HardcoverBook", "PageLimit": 150})", 6, 100, 1, 4.5f},
        {R"({"ProductType": "HardcoverBook", "PageLimit": 0})", 6, 100, 1, 4.5f},
        {R"({"ProductType": "SmallSoftcoverBook", "PageLimit": 99})", 11, 99, 1, 4.5f},
        {R"({"ProductType": "HardcoverBook"})", 6, 100, 1, 4.5f},
        {R"({"ProductType": "Postcard", "PageLimit": 40})", 10, 1, 1, 4.5f},
        {R"({"ProductType": "FoldedNoteCard"})", 5, 1, 1, 0},
        {R"({"ProductType": "WallCalendar", "PageLimit": 40})", 12, 48, 2, 4.5f},
        {R"({"ProductType": "DeskCalendar"})", 3, 48, 2, 0},
        {R"({"ProductType": "SimpleSheet"})", 1, 10000, 3, 4.5f},
        {R"({"ProductType": "Slideshow", "PageScalingMethod": "ScaleToPrintArea"})", 2, 10000, 5, 0},
        {R"({"ProductType": "LargeWireBoundBook", "PageLimit": 40})", 13, 40, 3, 0},
        {R"({"ProductType": "Brochure", "PageScalingMethod": "Stretch"})", 0, 100, 3, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string name = "T" + std::to_string(n++);
        writeTheme(generated(), name, c.settings);
        KRTemplate::_resetCatalogue();
        auto t = open(name.c_str());
        ASSERT_TRUE(t->themeBundle()) << c.settings;
        EXPECT_EQ(t->productTypeCode(), c.code) << c.settings;
        EXPECT_EQ(t->maximumPageCount(), c.limit) << c.settings;
        EXPECT_EQ(t->contentScalingMethod(), c.scaling) << c.settings;
        EXPECT_FLOAT_EQ(t->bleedAllowance(), c.bleed) << c.settings;
    }
}

TEST_F(TemplateTheme, StoredFormIsThePathAndTheCyclePosition) {
    const std::string path = writeTheme(generated(), "Coast", kCoastSettings, kCoastPrototype);
    auto t = open("Coast");
    t->setLastPrototypePageIndex(2);
    auto dict = NSMutableDictionary::dictionary();
    t->encodeWithDictionary(dict);
    const std::string folder = book_test::scratchFolder();
    EXPECT_EQ(book_test::plistlibReading(dict, folder, "template.plist"),
              R"({"LastProtoPage": 2, "ThemeName": ")" + path + R"("})");

    auto none = NSMutableDictionary::dictionary();
    KRTemplate::initWithBundle(nullptr)->encodeWithDictionary(none);
    EXPECT_EQ(book_test::plistlibReading(none, folder, "none.plist"), R"({"LastProtoPage": -1})");
}

TEST_F(TemplateTheme, AStoredTemplateIsRebuiltFromTheThemeOfItsNameOnTheSearchPath) {
    const std::string installed = writeTheme(generated(), "Coast", kCoastSettings, kCoastPrototype);
    writeTheme(home().root + "/elsewhere", "Away", R"({"ProductType": "Postcard"})");
    struct Case {
        const char *stored;
        int last;
        const char *bundle;  // nil: no theme
    } cases[] = {
        {"/Volumes/Old/Themes/Coast.KRBookTheme", 3, "Coast"},
        {"Coast.KRBookTheme", 3, "Coast"},
        {nullptr, 3, "Coast"},  // replaced below by the installed path
        {"/nowhere/Gone.KRBookTheme", 3, nullptr},
        {"elsewhere/Away.KRBookTheme", 3, nullptr},  // not on the search path
        {"../elsewhere/..", 3, nullptr},
    };
    for (const auto &c : cases) {
        const std::string stored = c.stored ? c.stored : installed;
        auto t = KRTemplate::initWithDictionary(book_test::plistlibFixture(
            R"({"ThemeName": ")" + stored + R"(", "LastProtoPage": )" + std::to_string(c.last) + "}", book_test::scratchFolder()));
        EXPECT_EQ(t->lastPrototypePageIndex(), c.last) << stored;
        EXPECT_EQ(t->bundleName() ? std::string(t->bundleName()->UTF8String()) : "(nil)",
                  c.bundle ? c.bundle : "(nil)")
            << stored;
    }
    auto bare = KRTemplate::initWithDictionary(book_test::plistlibFixture(R"({"ThemeName": "Coast"})", book_test::scratchFolder()));
    EXPECT_EQ(bare->lastPrototypePageIndex(), -1);
    EXPECT_EQ(bare->productTypeCode(), 6);
}

TEST_F(TemplateTheme, AMissingThemeGuessesItsProductFromTheFallbackName) {
    struct Case {
        const char *fallback, *type;
        int code;
    } cases[] = {
        {nullptr, nullptr, 0},
        {"/old/Medium Travel.KRBookTheme", "MediumSoftcoverBook", 8},
        {"/old/Large Medium.KRBookTheme", "LargeSoftcoverBook", 7},
        {"/old/FoldedCard Calendar.KRBookTheme", "FoldedGreetingCard", 4},
        {"/old/Wall Calendar.KRBookTheme", "WallCalendar", 12},
        {"/old/Jumbo.KRBookTheme", "ExtraLargeHardcoverBook", 15},
        {"/old/Classic.KRBookTheme", "HardcoverBook", 6},
    };
    for (const auto &c : cases) {
        auto t = KRTemplate::initWithDictionary(book_test::plistlibFixture(
            R"({"ThemeName": "/gone/Gone.KRBookTheme", "LastProtoPage": 0})", book_test::scratchFolder()));
        EXPECT_EQ(t->productTypeCode(), 0);
        if (c.fallback) t->setFallbackThemeName(ns(c.fallback));
        EXPECT_EQ(t->productTypeCode(), c.code) << (c.fallback ? c.fallback : "none");
        Ref<NSString> type = t->productType();
        EXPECT_EQ(type ? std::string(type->UTF8String()) : "(nil)", c.type ? c.type : "(nil)");
        EXPECT_EQ(t->bookSize().width, 0);
        EXPECT_EQ(t->prototype(), nullptr);
    }
}

TEST_F(TemplateTheme, NamedColoursAreFourPartStringsAndTheThreeFixedNames) {
    writeTheme(generated(), "Hues", R"({"ProductType": "HardcoverBook",
        "Colors": ["Sea", "Sand", "Broken", "Unset", "Gray"],
        "Sea": "0, 51, 255, 0.5", "Sand": "255,204,102,1", "Broken": "255, 0, 0", "Gray": "255,0,0,1"})");
    auto t = open("Hues");
    struct Case {
        const char *name;
        float r, g, b, a;
    } cases[] = {{"Sea", 0, 0.2f, 1, 0.5f},  {"Sand", 1, 0.8f, 0.4f, 1}, {"Broken", 0, 0, 0, 1},
                 {"Unset", 0, 0, 0, 1},      {"sea", 0, 0, 0, 1},        {"black", 0, 0, 0, 1},
                 {"White", 1, 1, 1, 1},      {"gray", 0.6f, 0.6f, 0.6f, 1}, {"Gray", 0.6f, 0.6f, 0.6f, 1},
                 {"GRAY", 0.6f, 0.6f, 0.6f, 1}};
    for (const auto &c : cases) {
        CGFloat r, g, b, a;
        t->colorWithName(ns(c.name))->getRed(&r, &g, &b, &a);
        EXPECT_NEAR(r, c.r, 1e-4) << c.name;
        EXPECT_NEAR(g, c.g, 1e-4) << c.name;
        EXPECT_NEAR(b, c.b, 1e-4) << c.name;
        EXPECT_NEAR(a, c.a, 1e-4) << c.name;
    }
}

TEST_F(TemplateTheme, SidesNumbersAndDeprecationFollowTheProductAndThePrototype) {
    struct Case {
        const char *settings, *prototype;
        bool simplex, doubleSided, pageNumbers, alternates, deprecated;
    } cases[] = {
        {R"({"ProductType": "HardcoverBook"})", R"({"Pages": [], "IsDuplex": false})", true, false, false, false,
         false},
        {R"({"ProductType": "HardcoverBook", "Hidden": true})",
         R"({"Pages": [], "IsDuplex": true, "PrintsPageNumbers": true, "AlternatesPages": true})", true, true, true,
         true, true},
        {R"({"ProductType": "LargeSoftcoverBook"})", R"({"Pages": [], "IsDuplex": false})", false, true, false, false,
         false},
        {R"({"ProductType": "Postcard", "Hidden": true})", R"({"Pages": []})", false, true, false, false, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string name = "S" + std::to_string(n++);
        writeTheme(generated(), name, c.settings, c.prototype);
        KRTemplate::_resetCatalogue();
        auto t = open(name.c_str());
        ASSERT_TRUE(t->themeBundle()) << c.settings;
        EXPECT_EQ(t->canDoSimplex(), c.simplex) << c.settings;
        EXPECT_EQ(t->isDoubleSided(), c.doubleSided) << c.settings;
        EXPECT_EQ(t->printsPageNumbers(), c.pageNumbers) << c.settings;
        EXPECT_EQ(t->alternatesPages(), c.alternates) << c.settings;
        EXPECT_EQ(t->isDeprecatedTheme(), c.deprecated) << c.settings;
        EXPECT_EQ(std::string(t->themeCategory()->UTF8String()), "<Undefined>");
    }
    writeTheme(generated(), "Wire", R"({"ProductType": "SmallSoftcoverBook"})");
    writeTheme(generated(), "WireCard", R"({"ProductType": "Postcard"})");
    KRTemplate::_resetCatalogue();
    auto book = open("Wire"), card = open("WireCard");
    EXPECT_FALSE(book->isWireBound());
    book->setWireBound(true);
    card->setWireBound(true);
    EXPECT_TRUE(book->isWireBound());
    EXPECT_FALSE(card->isWireBound());
}

TEST_F(TemplateTheme, ThemeStringsComeFromTheGlobalsThenTheThemeMediumBooksTakingTheirOwnForm) {
    booktest::writeFile(generated() + "/ThemeGlobals.KRCommon/Contents/Resources/en.lproj/Localizable.strings",
                        "\"SpineTitle\" = \"Shared spine\";\n\"SpineTitle-M\" = \"Short spine\";\n"
                        "\"Same\" = \"Same\";\n");
    const std::string own = "\"SpineTitle\" = \"Own spine\";\n\"Footer\" = \"Own footer\";\n\"Same\" = \"Kept\";\n";
    writeTheme(generated(), "Big", R"({"ProductType": "LargeSoftcoverBook"})");
    writeTheme(generated(), "Mid", R"({"ProductType": "MediumSoftcoverBook"})");
    for (const char *name : {"Big", "Mid"})
        booktest::writeFile(generated() + "/" + name + ".KRBookTheme/Contents/Resources/en.lproj/Localizable.strings",
                            own);
    struct Case {
        const char *theme, *key, *text;
    } cases[] = {{"Big", "SpineTitle", "Shared spine"}, {"Mid", "SpineTitle", "Short spine"},
                 {"Big", "Footer", "Own footer"},       {"Mid", "Footer", "Own footer"},
                 {"Big", "Same", "Kept"},               {"Big", "NoSuchKeyAnywhere", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(std::string(open(c.theme)->localizedStringForKey(ns(c.key))->UTF8String()), c.text)
            << c.theme << " " << c.key;
}

}  // namespace
