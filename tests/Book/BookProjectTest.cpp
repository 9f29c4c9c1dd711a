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
    auto book = read(R"({"Template": {"ThemeName": "/themes/PictureBookHardcover-Large.KRBookTheme"}})");
    std::string out = written(book);
    EXPECT_NE(out.find(R"("ThemeName": "/themes/PictureBook-Hardcover.KRBookTheme")"), std::string::npos) << out;
    auto other = read(R"({"Template": {"ThemeName": "/themes/Travel.KRBookTheme"}})");
    EXPECT_NE(written(other).find(R"("ThemeName": "/themes/Travel.KRBookTheme")"), std::string::npos);
}

}  // namespace
