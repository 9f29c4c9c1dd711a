// Reflowing pages into designs: photos flowed in hole order with the rest
// left off, adjustments kept by hole position, the complementary page type,
// replacing a page with its overflow pages, moving photos between pages,
// map settings carried over; and a page taking a new size by the theme's
// scaling method.
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Elements/KRMapElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRBookController.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRPhotoList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

using booktest::generated;
using booktest::home;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

std::string design(const char *tag, const char *type, int n, const std::string &extra = "") {
    return booktest::squareHoleDesign(tag, type, n, extra);
}

class BookReflow : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibraryOnFreshHome("book-reflow");
        book->setProductTypeCode(2);
        const std::string pages =
            design("One", "Photo", 1, R"(, "IncreasedHoleCountPage": "Two")") + ", " +
            design("Two", "Photo", 2, R"(, "IncreasedHoleCountPage": "Four", "DecreasedHoleCountPage": "One")") +
            ", " + design("Four", "Photo", 4, R"(, "DecreasedHoleCountPage": "Two")") + ", " +
            design("Left", "GHI-JKL", 1) + ", " + design("Pair", "GHZZEF", 1) + ", " + design("Page-Blank", "Blank", 0);
        booktest::writeTheme(generated(), "Flow",
                             R"({"ProductType": "Slideshow", "DefaultCyclePages": ["One"],
                                 "VisiblePageDesigns": ["One", "Two", "Four", "Left", "Pair"]})",
                             R"({"Width": 800, "Height": 600, "Pages": [)" + pages + "]}");
        theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(book_test::ns("Flow")));
        ASSERT_TRUE(theme && theme->prototype());
        book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
        book->setProductTypeCode(2);
        for (uint32_t k = 1; k <= 6; ++k) photos.push_back(addPhoto(50 + k, 3000, 2000));
    }
    void TearDown() override {
        book.reset();
        KRTemplate::_resetCatalogue();
    }
    // A page of the design in the project, its holes filled with the photos in order.
    KRPage *pageOf(const char *tag, std::initializer_list<int> photoIndexes) {
        Ref<KRPage> page = KRPage::initWithPage(theme->prototype()->pageWithPageDesign(book_test::ns(tag)).get(), book.get());
        book->addPage(page);
        for (int i : photoIndexes) page->nextHole()->fillHole(KRPhotoInfoObject(photos[size_t(i)]));
        return page.get();
    }
    Ref<KRPage> designPage(const char *tag) {
        return KRPage::initWithPage(theme->prototype()->pageWithPageDesign(book_test::ns(tag)).get(), book.get());
    }
    // The photo indexes shown by the page's holes in hole order; -1 for an empty hole.
    std::vector<int> shown(KRPage *page) {
        std::vector<int> out;
        page->clearHoleElementCache();
        for (KRPageElement *hole : page->orderedHoleElements()) {
            KRPhotoInfo *p = KRPhotoInfoFromObject(hole->photoInfo());
            auto at = std::find(photos.begin(), photos.end(), p);
            out.push_back(p ? int(at - photos.begin()) : -1);
        }
        return out;
    }

    Ref<KRTemplate> theme;
    std::vector<KRPhotoInfo *> photos;
};

TEST_F(BookReflow, FivePhotosIntoFourHolesPlaceTheFirstFourAndLeaveTheFifthOff) {
    KRPage *page = pageOf("One", {});
    KRPhotoList list;
    for (int i = 0; i < 5; ++i) list.insertPhoto(photos[size_t(i)], false, list.count(), false, false);
    book->_flowPage(page, designPage("Four").get(), &list, false, false);
    EXPECT_EQ(str(page->pageDesign()), "Four");
    EXPECT_EQ(shown(page), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(book->pagesWithPhoto(KRPhotoInfoObject(photos[4])).empty());
}

TEST_F(BookReflow, FlowingAPageIntoItselfDoesNothingUnlessForcedWhichEmptiesItsHolesFirst) {
    KRPage *page = pageOf("Two", {0, 1});
    KRPhotoList none;
    book->_flowPage(page, page, &none, false, false);
    EXPECT_EQ(shown(page), (std::vector<int>{0, 1}));
    book->_flowPage(page, page, &none, true, false);
    EXPECT_EQ(shown(page), (std::vector<int>{-1, -1}));
}

TEST_F(BookReflow, AReflowTakesTheDesignOfThePhotoCountWhenTraversing) {
    KRPage *page = pageOf("Two", {0, 1});
    page->createHoleForElement(page->orderedHoleElements()[1]);
    book->reflowPage(page, true, true);
    EXPECT_EQ(str(page->pageDesign()), "One");
    EXPECT_EQ(shown(page), (std::vector<int>{0}));
    EXPECT_EQ(photos[0]->useCount(), 0u);  // the orientation mark is taken off again
}

TEST_F(BookReflow, AdjustmentsStayWithTheHolePositionNotThePhoto) {
    KRPage *page = pageOf("Two", {0, 1});
    auto holesBefore = page->orderedHoleElements();
    kr_cast<KRImageElement>(holesBefore[1])->takeImageAdjustmentsFromDictionary(book_test::dict({{"Exposure", book_test::num(0.5)}}));
    // The second photo first: the photo that ends in the second hole takes its adjustments.
    page->createHoles();
    page->nextHole()->fillHole(KRPhotoInfoObject(photos[1]));
    page->nextHole()->fillHole(KRPhotoInfoObject(photos[0]));
    book->reflowPage(page, designPage("Two").get(), true, true);
    auto after = page->orderedHoleElements();
    ASSERT_EQ(after.size(), 2u);
    auto written = NSMutableDictionary::dictionary();
    kr_cast<KRImageElement>(after[1])->encodeImageAdjustmentsInDictionary(written);
    EXPECT_EQ(str(kr_cast<NSNumber>(written->objectForKey("Exposure"_ns))->stringValue()), "0.5");
    EXPECT_EQ(kr_cast<NSNumber>(written->objectForKey("EffectsVersion"_ns))->intValue(), 2);
    auto first = NSMutableDictionary::dictionary();
    kr_cast<KRImageElement>(after[0])->encodeImageAdjustmentsInDictionary(first);
    EXPECT_FALSE(first->objectForKey("Exposure"_ns));
}

TEST_F(BookReflow, TheComplementaryTypeJoinsThePagesFamilyToTheGivenPanel) {
    // "ABC-DEF" on a page of "GHI-JKL": prefix GH, suffix EF, the theme's "GHZZEF".
    KRPage *page = pageOf("Left", {2});
    book->ensurePage(page, book_test::ns("ABC-DEF"));
    EXPECT_EQ(str(page->pageDesign()), "Pair");
    EXPECT_EQ(shown(page), (std::vector<int>{2}));
    // A panel the theme has no type for leaves the page as it is.
    book->ensurePage(page, book_test::ns("ABC-XYZ"));
    EXPECT_EQ(str(page->pageDesign()), "Pair");
}

TEST_F(BookReflow, ReplacingAThreePhotoPageByAOneHoleDesignMakesAPageForEachPhotoLeft) {
    pageOf("One", {5});
    KRPage *old = pageOf("Four", {0, 1, 2});
    book->replacePage(old, theme->prototype()->pageWithPageDesign(book_test::ns("One")).get(), true);
    ASSERT_EQ(book->pageCount(), 4u);
    EXPECT_EQ(book->indexOfPage(old), -1);
    std::vector<std::vector<int>> pages;
    for (const auto &p : book->pages()) pages.push_back(shown(p.get()));
    // The first photo on the new page, the third directly after it, then the second.
    EXPECT_EQ(pages, (std::vector<std::vector<int>>{{5}, {0}, {2}, {1}}));
}

TEST_F(BookReflow, ReplacingWithReflowTakesPhotosOfTheFollowingPagesWhileThereIsRoom) {
    KRPage *old = pageOf("One", {0});
    pageOf("One", {1});
    pageOf("One", {2});
    book->replacePage(old, theme->prototype()->pageWithPageDesign(book_test::ns("Four")).get(), true);
    // Room for three more: the two following pages give their photos and go.
    ASSERT_EQ(book->pageCount(), 1u);
    EXPECT_EQ(shown(book->pageAtIndex(0)), (std::vector<int>{0, 1, 2, -1}));
}

TEST_F(BookReflow, APhotoMovedToTheScrapPageAlwaysGetsANewElement) {
    KRPage *from = pageOf("Two", {0, 1});
    KRPage *scrap = book->scrapAreaPage();
    scrap->addElement(KRImageElement::initWithPhoto(nullptr), false);  // a free hole the move must not use
    KRPageElement *hole = from->orderedHoleElements()[0];
    KRPageElement *moved = book->moveElement(hole, from, scrap, false, false);
    ASSERT_NE(moved, hole);
    EXPECT_EQ(KRPhotoInfoFromObject(moved->photoInfo()), photos[0]);
    EXPECT_EQ(scrap->elements().size(), 2u);
    EXPECT_EQ(shown(from), (std::vector<int>{-1, 1}));
}

TEST_F(BookReflow, APhotoMovedToAPageWithAFreeHoleFillsItAndLeavesAHole) {
    KRPage *from = pageOf("One", {3});
    KRPage *to = pageOf("Two", {4});
    KRPageElement *moved = book->moveElement(from->orderedHoleElements()[0], from, to, false, false);
    EXPECT_EQ(moved, to->orderedHoleElements()[1]);
    EXPECT_EQ(shown(to), (std::vector<int>{4, 3}));
    EXPECT_EQ(shown(from), (std::vector<int>{-1}));
}

TEST_F(BookReflow, MapSettingsGoToTheMapAtTheSamePosition) {
    KRPage *page = pageOf("One", {});
    auto source = makeRef<KRMapElement>();
    auto target = makeRef<KRMapElement>();
    page->addElement(target, false);
    source->setConnectMarkers(true);
    source->setUseStraightLines(true);
    source->setNewPlaceIncrement(3);
    source->setTitle(book_test::ns("Trip"));
    source->setUserAltered(true);
    source->addMarkerWithName(book_test::ns("Berlin"), 52.5, 13.4);
    KRBook::copyAttributesFromMapElements({source}, page);
    EXPECT_TRUE(target->connectMarkers());
    EXPECT_TRUE(target->useStraightLines());
    EXPECT_EQ(target->newPlaceIncrement(), 3);
    EXPECT_EQ(str(target->title()), "Trip");
    EXPECT_TRUE(target->userAltered());
    ASSERT_TRUE(target->markers());
    EXPECT_EQ(target->markers()->count(), 1u);
}

// ---- A page taking a new size

class PageSizeScaling : public BookReflow {
protected:
    // A page of w x h on a theme of the scaling method, one element at (10, 20) of 50 x 100.
    Ref<KRPage> page(const char *method, NSSize size) {
        const std::string name = std::string("Scale") + (method ? method : "None");
        Ref<KRTemplate> &scaled = themes[name];
        if (!scaled) {
            std::string settings = R"({"ProductType": "Slideshow")";
            if (method) settings += std::string(R"(, "PageScalingMethod": ")") + method + "\"";
            booktest::writeTheme(generated(), name, settings + "}");
            scaled = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(book_test::ns(name.c_str())));
        }
        book->takeValuesFromDictionary(NSDictionary::dictionary(), scaled.get());
        book->setProductTypeCode(2);
        auto e = makeRef<KRPageElement>();
        e->setSizeAndLocation({{10, 20}, {50, 100}});
        auto p = KRPage::initWithBook(book.get(), {e});
        p->setPageSize(size);
        return p;
    }
    static NSRect frame(KRPage *p) {
        const auto &e = *p->elements().front();
        return {e.location(), e.size()};
    }
    std::map<std::string, Ref<KRTemplate>> themes;
};

TEST_F(PageSizeScaling, ContentScalesAndCentresByTheThemesMethod) {
    struct Case {
        const char *method;
        NSSize to;
        NSRect expected;
    } cases[] = {
        {"ScaleToHeight", {150, 300}, {{15, 30}, {75, 150}}},
        {"ScaleToHeight", {300, 300}, {{15, 30}, {75, 150}}},      // the vertical factor, not 3 across
        {"ScaleToWidth", {300, 300}, {{30, 60}, {150, 300}}},
        {"UniformScale", {300, 300}, {{112.5, 75}, {75, 150}}},    // 1.5, then centred
        {"OtherMethod", {300, 300}, {{30, 30}, {150, 150}}},       // each axis by its own factor
        {"ScaleToHeight", {100, 200}, {{10, 20}, {50, 100}}},      // factors of 1 scale nothing
    };
    for (const auto &c : cases) {
        auto p = page(c.method, {100, 200});
        p->setPageSize(c.to, true);
        NSRect r = frame(p.get());
        EXPECT_NEAR(r.origin.x, c.expected.origin.x, 1e-3) << c.method << " " << c.to.width;
        EXPECT_NEAR(r.origin.y, c.expected.origin.y, 1e-3) << c.method << " " << c.to.width;
        EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-3) << c.method << " " << c.to.width;
        EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-3) << c.method << " " << c.to.width;
        EXPECT_EQ(p->pageSize().width, c.to.width);
    }
}

TEST_F(PageSizeScaling, UnusableSizesStoreTheSizeButScaleNothing) {
    struct Case {
        NSSize from, to;
        bool scales;
    } cases[] = {{{0, 0}, {300, 300}, false},
                 {{100, 200}, {0, 300}, false},
                 {{100, 200}, {NAN, 300}, false},
                 {{100, 200}, {INFINITY, 300}, false},
                 {{100, 200}, {1e30f, 300}, true}};
    for (const auto &c : cases) {
        auto p = page("OtherMethod", c.from);
        p->setPageSize(c.to, true);
        NSRect r = frame(p.get());
        EXPECT_TRUE(std::isfinite(r.origin.x) && std::isfinite(r.size.width) && std::isfinite(r.size.height))
            << c.to.width;
        if (!c.scales) {
            EXPECT_EQ(r.size.width, 50) << c.to.width;
        }
    }
}

TEST_F(PageSizeScaling, WhileScalingIsSwitchedOffTheSizeIsStoredAndTheContentStays) {
    auto p = page("ScaleToHeight", {100, 200});
    KRPage::disableElementScaling(true);
    p->setPageSize({150, 300}, true);
    KRPage::disableElementScaling(false);
    EXPECT_EQ(p->pageSize().width, 150);
    EXPECT_EQ(frame(p.get()).size.width, 50);
}

TEST_F(PageSizeScaling, WithAutoRotationALandscapeSizeOnAPortraitPageIsStoredTurned) {
    auto p = page(nullptr, {100, 200});
    p->rotatePage();  // off: nothing, not even the flag
    EXPECT_FALSE(p->isRotated());
    EXPECT_EQ(p->pageSize().width, 100);
    KRBookController::setAutoPageRotationEnabled(true);
    p->setPageSize({300, 150}, false);
    KRBookController::setAutoPageRotationEnabled(false);
    EXPECT_EQ(p->pageSize().width, 150);
    EXPECT_EQ(p->pageSize().height, 300);
    p->setPageSize({300, 150}, false);
    EXPECT_EQ(p->pageSize().width, 300);
}

}  // namespace
