// Switching a project to another theme: inner pages mapped onto the new
// designs with their photos, covers rebuilt from the jacket designs, inside
// covers dropped for a softcover, a state kept per theme, a card turned to
// its photo, the page size taken only when the width differs; and the
// product size scaling every page.
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using booktest::generated;
using booktest::home;
using book_test::ns;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

std::string design(const char *tag, const char *type, int n) { return booktest::squareHoleDesign(tag, type, n); }
// A book theme of the product: a cover, the inner designs One and Two (cycled), a back cover; hardcover
// themes also the two inside covers as flaps.
void bookTheme(const char *name, const char *product, int w, int h, bool flaps) {
    std::string pages = design("Cover", "Cover", 1) + ", " + design("One", "Photo", 1) + ", " +
                        design("Two", "Photo", 2) + ", " + design("Back", "Back", 0);
    std::string settings = std::string(R"({"ProductType": ")") + product + R"(", "ProductWidth": )" +
                           std::to_string(w) + R"(, "ProductHeight": )" + std::to_string(h) +
                           R"(, "DefaultCyclePages": ["One", "Two"], "DefaultJacketFront": "Cover",
                              "DefaultJacketBack": "Back", "VisiblePageDesigns": ["One", "Two"])";
    if (flaps) {
        pages += ", " + design("KRSpecialPage-InsideCover", "Inside", 0) + ", " +
                 design("KRSpecialPage-InsideBackCover", "Inside", 0);
        settings += R"(, "DefaultJacketFrontFlap": "KRSpecialPage-InsideCover",
                       "DefaultJacketBackFlap": "KRSpecialPage-InsideBackCover")";
    }
    booktest::writeTheme(generated(), name, settings + "}",
                         R"({"Width": )" + std::to_string(w) + R"(, "Height": )" + std::to_string(h) +
                             R"(, "Pages": [)" + pages + "]}");
}

class BookThemeSwitch : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibraryOnFreshHome("book-theme-switch");
        for (uint32_t k = 1; k <= 4; ++k) photos.push_back(addPhoto(70 + k, 3000, 2000));
    }
    void TearDown() override {
        book.reset();
        KRTemplate::_resetCatalogue();
    }
    static Ref<KRTemplate> open(const char *name) {
        return KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns(name)));
    }
    // The project on the theme with pages of the designs, each hole filled with the next photo.
    void build(const Ref<KRTemplate> &theme, std::initializer_list<const char *> designs) {
        book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
        book->setProductTypeCode(theme->productTypeCode());
        book->setBookSize(theme->bookSize());
        size_t next = 0;
        for (const char *d : designs) {
            auto page = KRPage::initWithPage(theme->prototype()->pageWithPageDesign(ns(d)).get(), book.get());
            book->addPage(page);
            while (KRPageElement *hole = page->nextHole()) {
                if (next >= photos.size()) break;
                hole->fillHole(KRPhotoInfoObject(photos[next++]));
            }
        }
    }
    std::vector<std::string> designs() const {
        std::vector<std::string> out;
        for (const auto &p : book->pages()) out.push_back(str(p->pageDesign()));
        return out;
    }
    // Every photo on the pages, in page and hole order, by index.
    std::vector<int> placed() const {
        std::vector<int> out;
        for (const auto &p : book->pages())
            for (KRPageElement *hole : p->orderedHoleElements())
                if (KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo()))
                    out.push_back(int(std::find(photos.begin(), photos.end(), photo) - photos.begin()));
        return out;
    }
    std::vector<KRPhotoInfo *> photos;
};

using Names = std::vector<std::string>;

TEST_F(BookThemeSwitch, AHardcoverBecomingASoftcoverLosesItsInsideCoversAndKeepsItsInnerPages) {
    bookTheme("HardA", "HardcoverBook", 600, 400, true);
    bookTheme("SoftB", "LargeSoftcoverBook", 600, 400, false);
    build(open("HardA"), {"Cover", "KRSpecialPage-InsideCover", "One", "Two", "One", "KRSpecialPage-InsideBackCover",
                          "Back"});
    book->setTemplate(open("SoftB").get());
    EXPECT_EQ(book->productTypeCode(), 7);
    EXPECT_EQ(designs(), (Names{"Cover", "One", "Two", "One", "Back"}));
    EXPECT_EQ(placed(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(book->isModified());
}

TEST_F(BookThemeSwitch, ASoftcoverBecomingAHardcoverGetsItsInsideCoversFromTheFlapDesigns) {
    bookTheme("HardA", "HardcoverBook", 600, 400, true);
    bookTheme("SoftB", "LargeSoftcoverBook", 600, 400, false);
    build(open("SoftB"), {"Cover", "One", "Two", "Back"});
    book->setTemplate(open("HardA").get());
    EXPECT_EQ(designs(), (Names{"Cover", "KRSpecialPage-InsideCover", "One", "Two", "KRSpecialPage-InsideBackCover",
                                "Back"}));
    EXPECT_EQ(placed(), (std::vector<int>{0, 1, 2, 3}));
}

// While the covers are held apart the first inside page leads the list; it
// is no cover, so it keeps its design and photos.
TEST_F(BookThemeSwitch, TheFirstInsidePageKeepsItsDesignAndPhotos) {
    bookTheme("SoftA", "LargeSoftcoverBook", 600, 400, false);
    bookTheme("SoftB", "LargeSoftcoverBook", 600, 400, false);
    build(open("SoftA"), {"Cover", "Two", "One", "Back"});
    book->setTemplate(open("SoftB").get());
    EXPECT_EQ(designs(), (Names{"Cover", "Two", "One", "Back"}));
    EXPECT_EQ(placed(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(BookThemeSwitch, GoingBackWithoutAChangeRestoresThePagesAsTheyWere) {
    bookTheme("SoftA", "LargeSoftcoverBook", 600, 400, false);
    // B names its designs otherwise: A's pages take B's of their hole counts.
    booktest::writeTheme(generated(), "SoftB",
                         R"({"ProductType": "LargeSoftcoverBook", "ProductWidth": 600, "ProductHeight": 400,
                             "DefaultCyclePages": ["Uno", "Dos"], "DefaultJacketFront": "Cover",
                             "DefaultJacketBack": "Back", "VisiblePageDesigns": ["Uno", "Dos"]})",
                         R"({"Width": 600, "Height": 400, "Pages": [)" + design("Cover", "Cover", 1) + ", " +
                             design("Uno", "Photo", 1) + ", " + design("Dos", "Photo", 2) + ", " +
                             design("Back", "Back", 0) + "]}");
    build(open("SoftA"), {"Cover", "Two", "One", "Back"});
    book->setHasUserText(true);
    book->setIsSwitchingThemes(true);
    auto a = open("SoftA");
    book->setTemplate(open("SoftB").get());
    EXPECT_NE(designs(), (Names{"Cover", "Two", "One", "Back"}));
    book->setTemplate(a.get());
    book->setIsSwitchingThemes(false);
    EXPECT_EQ(designs(), (Names{"Cover", "Two", "One", "Back"}));
    EXPECT_EQ(placed(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(BookThemeSwitch, AThemeOfTheSameWidthKeepsTheProjectsSizeAnotherWidthGivesItsOwn) {
    bookTheme("SoftA", "LargeSoftcoverBook", 600, 400, false);
    bookTheme("Taller", "LargeSoftcoverBook", 600, 500, false);
    bookTheme("Wider", "LargeSoftcoverBook", 700, 500, false);
    build(open("SoftA"), {"Cover", "One", "Back"});
    book->setTemplate(open("Taller").get());
    EXPECT_EQ(book->bookSize().width, 600);
    EXPECT_EQ(book->bookSize().height, 400);
    book->setTemplate(open("Wider").get());
    EXPECT_EQ(book->bookSize().width, 700);
    EXPECT_EQ(book->bookSize().height, 500);
}

TEST_F(BookThemeSwitch, ACalendarsLastPrototypePageIsItsLastDesignsPlaceInTheCycle) {
    for (const char *name : {"CalA", "CalB", "CalEnd"}) {
        std::string settings = std::string(name) == "CalEnd" ? R"("DefaultCyclePages": ["One", "Two"], "DefaultLastPages": ["Back"])"
                               : std::string(name) == "CalB" ? R"("DefaultCyclePages": ["Two", "One"])"
                                                             : R"("DefaultCyclePages": ["One", "Two"])";
        booktest::writeTheme(generated(), name,
                             R"({"ProductType": "DeskCalendar", "ProductWidth": 600, "ProductHeight": 400, )" +
                                 settings + "}",
                             R"({"Width": 600, "Height": 400, "Pages": [)" + design("One", "Month", 1) + ", " +
                                 design("Two", "Month", 1) + ", " + design("Back", "End", 0) + "]}");
    }
    build(open("CalA"), {"One", "Two", "One"});
    auto b = open("CalB");
    book->setTemplate(b.get());
    const std::string last = designs().back();
    ASSERT_TRUE(last == "Two" || last == "One") << last;
    EXPECT_EQ(b->lastPrototypePageIndex(), last == "Two" ? 0 : 1);
    // A fresh project whose last slot is the theme's last design, outside the cycle.
    book = KRBook::init();
    book->setDB(store.get());
    build(open("CalA"), {"One", "Two", "One"});
    auto end = open("CalEnd");
    book->setTemplate(end.get());
    EXPECT_EQ(designs().back(), "Back");
    EXPECT_EQ(end->lastPrototypePageIndex(), -1);
}

TEST_F(BookThemeSwitch, ACardIsTurnedToItsPhotoUnlessForced) {
    for (auto [name, w, h, sibling] : {std::tuple{"PostL", 600, 400, "PostP"}, std::tuple{"PostP", 400, 600, "PostL"}})
        booktest::writeTheme(generated(), name,
                             std::string(R"({"ProductType": "Postcard", "SiblingTheme": ")") + sibling + R"("})",
                             R"({"Width": )" + std::to_string(w) + R"(, "Height": )" + std::to_string(h) +
                                 R"(, "Pages": [)" + design("Front", "Card", 1) + "]}");
    photos[0] = addPhoto(90, 2000, 3000);  // portrait
    build(open("PostP"), {"Front"});
    book->setTemplate(open("PostL").get());
    EXPECT_EQ(str(book->bookTemplate()->bundleName()), "PostP");
    book->setTemplate(open("PostL").get(), true);
    EXPECT_EQ(str(book->bookTemplate()->bundleName()), "PostL");
    EXPECT_EQ(placed(), (std::vector<int>{0}));
}

TEST_F(BookThemeSwitch, TheProductSizeScalesEveryPageUnlessTheProjectHadNoSize) {
    booktest::writeTheme(generated(), "ByHeight", R"({"ProductType": "Slideshow", "PageScalingMethod": "ScaleToHeight"})");
    auto theme = open("ByHeight");
    book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
    book->setProductTypeCode(2);
    auto e = makeRef<KRPageElement>();
    e->setSizeAndLocation({{10, 20}, {50, 100}});
    auto page = KRPage::initWithBook(book.get(), {e});
    book->addPage(page);
    book->setBookSize({100, 200}, true);  // no size before: the page keeps its own
    EXPECT_EQ(page->pageSize().width, 100);
    EXPECT_EQ(e->size().width, 50);
    page->setPageSize({100, 200});
    book->setBookSize({150, 300}, true);
    EXPECT_EQ(page->pageSize().width, 150);
    EXPECT_EQ(e->size().width, 75);
    EXPECT_EQ(e->location().y, 30);
    book->setBookSize({300, 600}, false);
    EXPECT_EQ(page->pageSize().width, 300);
    EXPECT_EQ(e->size().width, 75);
}

}  // namespace

namespace {

TEST_F(BookThemeSwitch, AThemeWithoutCycleDesignsStillMapsEveryPage) {
    bookTheme("SoftA", "LargeSoftcoverBook", 600, 400, false);
    booktest::writeTheme(generated(), "NoCycle",
                         R"({"ProductType": "LargeSoftcoverBook", "ProductWidth": 600, "ProductHeight": 400,
                             "DefaultFirstPages": ["One"], "DefaultJacketFront": "Cover", "DefaultJacketBack": "Back"})",
                         R"({"Width": 600, "Height": 400, "Pages": [)" + design("Cover", "Cover", 1) + ", " +
                             design("One", "Photo", 1) + ", " + design("Two", "Photo", 2) + ", " +
                             design("Back", "Back", 0) + "]}");
    build(open("SoftA"), {"Cover", "One", "Two", "One", "Back"});
    book->setTemplate(open("NoCycle").get());
    EXPECT_EQ(book->pageCount(), 5u);
    EXPECT_EQ(designs().front(), "Cover");
    EXPECT_EQ(designs().back(), "Back");
    EXPECT_EQ(placed(), (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
