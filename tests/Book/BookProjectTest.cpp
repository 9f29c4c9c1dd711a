// The print project's stored dictionary: defaults of a bare dictionary, the
// keys written (read back by Python's plistlib, spelled as stored projects
// spell them), sizes, flags and the modification mark.
#include "BookElementFakes.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "Utils/PhotoDate.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <fstream>

namespace {


class BookProject : public ::testing::Test {
protected:
    void SetUp() override { folder = book_test::scratchFolder(); }
    std::string written(const Ref<KRBook> &book) {
        auto dict = NSMutableDictionary::dictionary();
        book->encodeWithDictionary(dict, true);
        return book_test::plistlibReading(dict, folder, "project.plist");
    }
    Ref<NSDictionary> fixture(const std::string &json) { return book_test::plistlibFixture(json, folder); }
    Ref<KRBook> read(const std::string &json) { return KRBook::initWithDictionary(fixture(json), false); }
    std::string folder;
};

constexpr const char *kBare = R"({"Album": 7, "Template": {"ThemeName": "Travel.KRBookTheme", "LastProtoPage": 3}})";

TEST_F(BookProject, AlbumAndTemplateOnlyGiveTheDefaults) {
    auto book = read(kBare);
    EXPECT_EQ(book->albumKey(), 7u);
    EXPECT_FLOAT_EQ(book->bookSize().width, 0);
    EXPECT_FLOAT_EQ(book->bookSize().height, 0);
    EXPECT_EQ(book->pageCount(), 0u);
    EXPECT_TRUE(book->showsCaptions());
    EXPECT_TRUE(book->includeZentaBranding());
    EXPECT_EQ(book->storedCalendarBaseDate(), -DBL_MAX);
    EXPECT_EQ(book->startOfWeek(), CalendarInfoFirstWeekdayOffset(nullptr));
    EXPECT_TRUE(book->notificationIsActive());
    EXPECT_FALSE(book->isModified());
}

TEST_F(BookProject, WrittenKeysAsPlistlibReadsThem) {
    auto book = read(kBare);
    EXPECT_EQ(written(book),
              R"({"Album": 7, "AlternatesPages": "bool:false", "AlwaysShowPlacard": "bool:false", "Autoflow": )"
              R"("bool:false", "Bleed": 0.0, "CaledarStartOfWeek": )" +
                  std::to_string(CalendarInfoFirstWeekdayOffset(nullptr)) +
                  R"(, "CalendarBaseDate": -1.7976931348623157e+308, "CoverHeight": 0.0, "CoverWidth": 0.0, )"
                  R"("DefaultViewMode": 0, "DefaultZoomLevel": 0.0, "EnableLeading": "bool:false", )"
                  R"("HasUserText": "bool:false", "Height": 0.0, "HolidayCalendarTag": 0, "IncludeBranding": )"
                  R"("bool:true", "IsDuplex": "bool:false", "LastPrototypPage": 0, "LastViewedPage": 0, )"
                  R"("PageNumber": [], "Pages": [], "PrintsPageNumbers": "bool:false", "Ranking": 0.0, )"
                  R"("ShowsCaptions": "bool:true", "Template": {"LastProtoPage": 3, "ThemeName": )"
                  R"("Travel.KRBookTheme"}, "UserCalendarNames": [], "UserCalendars": [], "Width": 0.0})");
}

TEST_F(BookProject, LinkedTextKeysOnlyForFlagsThatAreOn) {
    auto book = read(kBare);
    std::string none = written(book);
    EXPECT_EQ(none.find("InLinkedText"), std::string::npos) << none;
    EXPECT_TRUE(book->setLinkedTextPref(8, true));
    EXPECT_FALSE(book->setLinkedTextPref(8, true));
    EXPECT_FALSE(book->setLinkedTextPref(2, false));
    std::string flash = written(book);
    EXPECT_NE(flash.find(R"("FlashInLinkedText": "bool:true")"), std::string::npos) << flash;
    auto first = flash.find("InLinkedText");
    EXPECT_EQ(flash.find("InLinkedText", first + 1), std::string::npos) << flash;
}

TEST_F(BookProject, CoverSizeNeedsBothSides) {
    struct Case {
        const char *json;
        float w, h;
    } cases[] = {{R"({"Width": 600, "Height": 400, "CoverWidth": 0, "CoverHeight": 300})", 600, 400},
                 {R"({"Width": 600, "Height": 400, "CoverWidth": 620, "CoverHeight": 420})", 620, 420},
                 {R"({"Width": 600, "Height": 400})", 600, 400}};
    for (const auto &c : cases) {
        auto book = read(c.json);
        EXPECT_FLOAT_EQ(book->bookCoverSize().width, c.w) << c.json;
        EXPECT_FLOAT_EQ(book->bookCoverSize().height, c.h) << c.json;
    }
}

TEST_F(BookProject, StoredSpellingsAndZoomRoundTrip) {
    auto book = read(R"({"DefaultZoomLevel": 0.5, "LastPrototypPage": 4, "CaledarStartOfWeek": 1, "Ranking": 3.75,
                         "EmbeddedPrintSize": "{288, 432}"})");
    EXPECT_FLOAT_EQ(book->defaultZoomLevel(), 0.5f);
    EXPECT_EQ(book->startOfWeek(), 1);
    std::string out = written(book);
    for (const char *k : {R"("DefaultZoomLevel": 0.5)", R"("LastPrototypPage": 4)", R"("CaledarStartOfWeek": 1)",
                          R"("Ranking": 3.0)", R"("EmbeddedPrintSize": "{288, 432}")"})
        EXPECT_NE(out.find(k), std::string::npos) << k << " in " << out;
}

TEST_F(BookProject, PagesAndTheirUnreadElementsComeBackAsStored) {
    auto book = read(R"({"Pages": [{"PageDesignTag": "Page-1", "Elements": [
        {"Class": "KRNotAnElementKind", "Layer": 0, "Payload": "kept"},
        {"Class": "KRPageElement", "Layer": 1, "Name": "box"}]}, {"PageDesignTag": "Page-2"}]})");
    ASSERT_EQ(book->pageCount(), 2u);
    EXPECT_EQ(book->pages()[1]->parent(), book.get());
    std::string out = written(book);
    auto unread = out.find(R"({"Class": "KRNotAnElementKind", "Layer": 0, "Payload": "kept"})");
    ASSERT_NE(unread, std::string::npos) << out;
    EXPECT_LT(unread, out.find(R"("Name": "box")"));
    EXPECT_LT(out.find(R"("Page-1")"), out.find(R"("Page-2")"));
}

TEST_F(BookProject, ModificationMark) {
    auto prototype = KRBook::initWithDictionary(fixture(kBare), true);
    prototype->markAsModified();
    EXPECT_FALSE(prototype->isModified());
    auto book = read(kBare);
    book->setModifyBlock(true);
    book->markAsModified();
    EXPECT_FALSE(book->isModified());
    book->setModifyBlock(false);
    book->markAsModified();
    EXPECT_TRUE(book->isModified());
    book->clearModified();
    EXPECT_FALSE(book->isModified());
}

TEST_F(BookProject, DoubleSidedByProduct) {
    struct Case {
        int code;
        bool stored, doubleSided;
    } cases[] = {{6, false, false}, {6, true, true}, {7, false, true}, {1, true, false}, {2, true, false},
                 {9, false, true}};
    for (const auto &c : cases) {
        auto book = KRBook::init();
        book->setProductTypeCode(c.code);
        book->setDoubleSided(c.stored);
        EXPECT_EQ(book->isDoubleSided(), c.doubleSided) << c.code << " " << c.stored;
    }
}

}  // namespace

namespace {

TEST(BookProjectLimits, MaximumPageCountByProduct) {
    struct Case {
        int code, themeLimit;
        bool doubleSided;
        unsigned maximum;
    } cases[] = {{6, 0, false, 50},  {6, 0, true, 100},  {6, 80, false, 40}, {7, 120, false, 100},
                 {7, 60, false, 60}, {1, 0, false, 10000}, {2, 0, false, 10000}, {9, 0, false, 1},
                 {12, 0, false, 48}};
    for (const auto &c : cases) {
        auto book = KRBook::init();
        book->setProductTypeCode(c.code);
        book->setThemePageLimit(c.themeLimit);
        book->setDoubleSided(c.doubleSided);
        EXPECT_EQ(book->maximumPageCount(), c.maximum) << c.code << " " << c.themeLimit << " " << c.doubleSided;
    }
}


TEST_F(BookProject, RetiredLargePictureBookOpensWithItsSuccessor) {
    // The successor is found among the build's themes, so the project names
    // its bundle where it lies; the retired name is gone.
    auto book = read(R"({"Template": {"ThemeName": "/themes/PictureBookHardcover-Large.KRBookTheme"}})");
    std::string out = written(book);
    EXPECT_NE(out.find(R"(/PictureBook-Hardcover.KRBookTheme")"), std::string::npos) << out;
    EXPECT_EQ(out.find("PictureBookHardcover-Large"), std::string::npos) << out;
    auto other = read(R"({"Template": {"ThemeName": "/themes/Travel.KRBookTheme"}})");
    EXPECT_NE(written(other).find(R"("ThemeName": "/themes/Travel.KRBookTheme")"), std::string::npos);
}

// A theme page offered on several backgrounds becomes one page per background
// after the other pages, its design, hole-count neighbours and alternatives
// named "design_background"; a neighbour the project already has keeps its
// name. Card and cut-sheet prototypes type such pages by background too.
TEST_F(BookProject, PagesOfferedOnBackgroundsAreExpandedAfterTheOthers) {
    const std::string pages = R"({"Pages": [
        {"PageDesignTag": "Photo-1", "PageType": "Photo", "IncreasedHoleCountPage": "Photo-2",
         "DecreasedHoleCountPage": "Photo-0", "AlternativePages": ["Photo-1b"],
         "SupportedBackgroundPages": ["Blue", "Red"],
         "PageNumber": [{"Class": "KRTextElement", "Name": "number", "X": 10, "Y": 10, "Width": 20, "Height": 10}]},
        {"PageDesignTag": "Photo-2", "PageType": "Photo"},
        {"PageDesignTag": "Cover", "PageType": "Front", "BackgroundPage": "Green"},
        {"PageDesignTag": "Plain", "PageType": "Photo", "SupportedBackgroundPages": []}]})";
    struct Expect {
        const char *design, *background, *increased, *decreased, *alternative, *type;
    };
    const Expect book[] = {{"Photo-2", nullptr, nullptr, nullptr, nullptr, "Photo"},
                           {"Cover", "Green", nullptr, nullptr, nullptr, "Front"},
                           {"Plain", nullptr, nullptr, nullptr, nullptr, "Photo"},
                           {"Photo-1_Blue", "Blue", "Photo-2", "Photo-0_Blue", "Photo-1b_Blue", "Photo"},
                           {"Photo-1_Red", "Red", "Photo-2", "Photo-0_Red", "Photo-1b_Red", "Photo"}};
    const Expect card[] = {{"Photo-2", nullptr, nullptr, nullptr, nullptr, "Photo"},
                           {"Cover", "Green", nullptr, nullptr, nullptr, "Front_Green"},
                           {"Plain", nullptr, nullptr, nullptr, nullptr, "Photo"},
                           {"Photo-1_Blue", "Blue", "Photo-2", "Photo-0_Blue", "Photo-1b_Blue", "Photo_Blue"},
                           {"Photo-1_Red", "Red", "Photo-2", "Photo-0_Red", "Photo-1b_Red", "Photo_Red"}};
    auto text = [](const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(none)"); };
    auto same = [&](const Ref<NSString> &s, const char *want) { return text(s) == (want ? want : "(none)"); };
    struct Case {
        const char *what;
        Ref<KRBook> project;
        const Expect *expect;
    } cases[] = {{"stored project", read(pages), book},
                 {"book prototype", KRBook::initPrototypeWithDictionary(fixture(pages), 6), book},
                 {"card prototype", KRBook::initPrototypeWithDictionary(fixture(pages), 9), card},
                 {"cut-sheet prototype", KRBook::initPrototypeWithDictionary(fixture(pages), 1), card}};
    for (const auto &c : cases) {
        ASSERT_EQ(c.project->pageCount(), 5u) << c.what;
        for (size_t i = 0; i < 5; ++i) {
            const Expect &e = c.expect[i];
            KRPage *page = c.project->pages()[i].get();
            const std::string at = std::string(c.what) + ", page " + std::to_string(i);
            EXPECT_TRUE(same(page->pageDesign(), e.design)) << at << ": " << text(page->pageDesign());
            EXPECT_TRUE(same(page->backgroundPageDesign(), e.background)) << at;
            EXPECT_TRUE(same(page->increasedHoleCountPage(), e.increased)) << at;
            EXPECT_TRUE(same(page->decreasedHoleCountPage(), e.decreased)) << at;
            Ref<NSArray> alternatives = page->alternativePageDesigns();
            const bool oneAlternative = alternatives && alternatives->count() == 1;
            EXPECT_EQ(oneAlternative, e.alternative != nullptr) << at;
            if (oneAlternative) {
                EXPECT_TRUE(same(kr_cast<NSString>(alternatives->objectAtIndex(0)), e.alternative)) << at;
            }
            EXPECT_TRUE(same(page->pageType(), e.type)) << at << ": " << text(page->pageType());
            EXPECT_EQ(page->parent(), c.project.get()) << at;
            EXPECT_FALSE(page->isTransient()) << at;
            EXPECT_EQ(page->pageNumberElements().size(), i >= 3 ? 1u : 0u) << at;
        }
        EXPECT_NE(c.project->pages()[3]->pageNumberElements()[0], c.project->pages()[4]->pageNumberElements()[0])
            << "each copy has page numbers of its own";
    }
    // Written, the copies are plain pages of their own design.
    std::string out = written(read(pages));
    EXPECT_EQ(out.find("SupportedBackgroundPages"), std::string::npos) << out;
    EXPECT_LT(out.find(R"("PageDesignTag": "Photo-1_Blue")"), out.find(R"("PageDesignTag": "Photo-1_Red")")) << out;
}

}  // namespace
