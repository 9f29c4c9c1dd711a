// Print sheets of an embedded project: sheet size, grid, gap, margins, cell
// centres, turned sheets and rotated cells, against values worked out by hand.
#include "Book/Elements/KRGroupElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRBookController.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// An embedded project of prints: one photo element per page, pages of the given size.
Ref<KRBook> embeddedProject(int pages, NSSize pageSize) {
    auto book = KRBook::init();
    book->setProductTypeCode(1);
    book->setThemeName("Prints"_ns);
    for (int i = 0; i < pages; ++i) {
        auto photo = makeRef<KRImageElement>();
        photo->setSize({pageSize.width - 20, pageSize.height - 20});
        photo->setLocation({10, 10});
        auto page = KRPage::initWithBook(book.get(), {photo});
        page->setPageDesign(NSString::stringWithFormat("Print-%d"_ns, i));
        page->setPageType("Print"_ns);
        page->setPageSize(pageSize);
        book->addPage(page);
    }
    return book;
}

NSPoint centre(const KRPageElement &e) {
    return {e.location().x + e.size().width / 2, e.location().y + e.size().height / 2};
}

struct Cell {
    CGFloat x, y, rotation;
};

void expectCells(const KRPage &sheet, const std::vector<Cell> &cells, const char *what) {
    ASSERT_EQ(sheet.elements().size(), cells.size()) << what;
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto &e = *sheet.elements()[i];
        EXPECT_TRUE(e.isGroupElement()) << what << " cell " << i;
        EXPECT_NEAR(centre(e).x, cells[i].x, 1e-3) << what << " cell " << i;
        EXPECT_NEAR(centre(e).y, cells[i].y, 1e-3) << what << " cell " << i;
        EXPECT_NEAR(e.rotation(), cells[i].rotation, 1e-3) << what << " cell " << i;
    }
    EXPECT_EQ(sheet.totalHoleCount(), static_cast<int>(cells.size())) << what;
}

struct RotationSwitch {
    explicit RotationSwitch(bool on) { KRBookController::setAutoPageRotationEnabled(on); }
    ~RotationSwitch() { KRBookController::setAutoPageRotationEnabled(false); }
};

constexpr NSSize kLetter{612, 792};

TEST(BookPrintSheets, TwoPortraitPrintsOnLetterTurnTheSheet) {
    // Cells 432 x 288 in the area 774 x 594: both grids hold 1 x 2, the turned
    // one leaves 198 below its rows against 18, so the sheet becomes 612 x 792;
    // gap 5 (198 is above 27), margins 90 and 105.5.
    RotationSwitch off(false);
    auto embedded = embeddedProject(2, {288, 432});
    auto sheets = KRBook::bookWithEmbeddedBook(embedded.get(), kLetter, {{0, 0}, {288, 432}},
                                               KRBook::kSeveralPagesPerSheet);
    ASSERT_EQ(sheets->pageCount(), 1u);
    EXPECT_EQ(sheets->bookSize().width, 612);
    EXPECT_EQ(sheets->bookSize().height, 792);
    // Only the page size turns; the cover keeps the paper laid landscape.
    EXPECT_EQ(sheets->bookCoverSize().width, 792);
    EXPECT_EQ(sheets->bookCoverSize().height, 612);
    KRPage *sheet = sheets->pageAtIndex(0);
    EXPECT_EQ(sheet->pageSize().width, 612);
    EXPECT_EQ(sheet->pageSize().height, 792);
    expectCells(*sheet, {{306, 542.5, -90}, {306, 249.5, -90}}, "letter");
    EXPECT_EQ(sheets->embeddedPrintSize().width, 288);
    EXPECT_EQ(sheets->productTypeCode(), 1);
    EXPECT_TRUE(sheets->themeName()->isEqualToString("Prints"_ns));
    EXPECT_TRUE(sheet->pageDesign()->isEqualToString("Print-0"_ns));
    EXPECT_TRUE(sheet->pageType()->isEqualToString("Print"_ns));
    EXPECT_EQ(sheet->parent(), sheets.get());
}

TEST(BookPrintSheets, OnePrintPerSheetGivesLandscapeSheets) {
    RotationSwitch off(false);
    auto embedded = embeddedProject(3, {432, 288});
    auto sheets =
        KRBook::bookWithEmbeddedBook(embedded.get(), kLetter, {{5, 5}, {432, 288}}, KRBook::kOnePagePerSheet);
    ASSERT_EQ(sheets->pageCount(), 3u);
    EXPECT_EQ(sheets->bookSize().width, 792);
    EXPECT_EQ(sheets->bookSize().height, 612);
    for (NSUInteger i = 0; i < 3; ++i) {
        KRPage *sheet = sheets->pageAtIndex(static_cast<NSInteger>(i));
        EXPECT_EQ(sheet->pageSize().width, 792);
        expectCells(*sheet, {{396, 306, 0}}, "one per sheet");
        EXPECT_TRUE(sheet->pageDesign()->isEqualToString(embedded->pageAtIndex(static_cast<NSInteger>(i))->pageDesign()));
    }
}

TEST(BookPrintSheets, PhotosThatFitAtMostTwiceFallBackToOnePerSheet) {
    // Cells 500 x 400 on 792 x 612: 1.98, 1.58, 1.53, 1.22 across.
    RotationSwitch off(false);
    auto embedded = embeddedProject(2, {500, 400});
    auto sheets = KRBook::bookWithEmbeddedBook(embedded.get(), kLetter, {{0, 0}, {400, 500}},
                                               KRBook::kSeveralPagesPerSheet);
    ASSERT_EQ(sheets->pageCount(), 2u);
    expectCells(*sheets->pageAtIndex(0), {{396, 306, 0}}, "fallback first");
    expectCells(*sheets->pageAtIndex(1), {{396, 306, 0}}, "fallback second");
}

TEST(BookPrintSheets, RepeatedPagesFillTwoByTwoSheets) {
    // Cells 300 x 250 in 774 x 594: 2 x 2 upright against 1 x 3 turned; gaps
    // 174 and 94 are out of range, so 5; margins 93.5 and 53.5.
    RotationSwitch off(false);
    auto embedded = embeddedProject(3, {300, 250});
    auto sheets = KRBook::bookWithEmbeddedBook(embedded.get(), kLetter, {{0, 0}, {300, 250}},
                                               KRBook::kPageRepeatedOnSheet);
    ASSERT_EQ(sheets->pageCount(), 3u);
    std::vector<Cell> cells = {{243.5, 433.5, 0}, {548.5, 433.5, 0}, {243.5, 178.5, 0}, {548.5, 178.5, 0}};
    for (NSInteger i = 0; i < 3; ++i) {
        KRPage *sheet = sheets->pageAtIndex(i);
        expectCells(*sheet, cells, "repeated");
        EXPECT_TRUE(sheet->pageDesign()->isEqualToString(embedded->pageAtIndex(i)->pageDesign()));
        // Every cell shows the same embedded page: its photo's member sits at the page's own place.
        for (const auto &e : sheet->elements()) {
            auto group = kr_cast<KRGroupElement>(id(e));
            ASSERT_TRUE(group);
            ASSERT_EQ(group->elements().size(), 1u);
            EXPECT_EQ(group->elements()[0]->relativeLocation().x, 10);
            EXPECT_EQ(group->size().width, 300);
        }
    }
}

TEST(BookPrintSheets, SeveralPagesLeaveTheLastSheetPartlyUsed) {
    RotationSwitch off(false);
    auto embedded = embeddedProject(5, {300, 250});
    auto sheets = KRBook::bookWithEmbeddedBook(embedded.get(), kLetter, {{0, 0}, {300, 250}},
                                               KRBook::kSeveralPagesPerSheet);
    ASSERT_EQ(sheets->pageCount(), 2u);
    EXPECT_EQ(sheets->pageAtIndex(0)->totalHoleCount(), 4);
    expectCells(*sheets->pageAtIndex(1), {{243.5, 433.5, 0}}, "fifth page");
    EXPECT_TRUE(sheets->pageAtIndex(1)->pageDesign()->isEqualToString("Print-4"_ns));
}

TEST(BookPrintSheets, APrintAreaEqualToTheSheetLosesEighteenPoints) {
    // Cells 300 x 285: with the area 774 x 594 the room between rows is 24,
    // inside the gap range, so the gap is 24 (it would be 42, out of range, on
    // the whole sheet); margins 84 and 9.
    RotationSwitch off(false);
    auto embedded = embeddedProject(3, {300, 285});
    auto sheets = KRBook::bookWithEmbeddedBook(embedded.get(), kLetter, {{0, 0}, {300, 285}},
                                               KRBook::kSeveralPagesPerSheet);
    ASSERT_EQ(sheets->pageCount(), 1u);
    expectCells(*sheets->pageAtIndex(0), {{234, 460.5, 0}, {558, 460.5, 0}, {234, 151.5, 0}}, "gap 24");
}

TEST(BookPrintSheets, AutomaticRotationTurnsTheSheetPageOfAPortraitPrint) {
    struct Case {
        bool rotate;
        NSSize page;
        CGFloat x, y, rotation;
    } cases[] = {
        {true, {612, 792}, 306, 396, 0},    // the sheet page turns, the cell runs down it
        {false, {792, 612}, 396, 306, -90}  // the sheet stays, the print turns
    };
    for (const auto &c : cases) {
        RotationSwitch sw(c.rotate);
        auto embedded = embeddedProject(1, {288, 432});
        auto sheets =
            KRBook::bookWithEmbeddedBook(embedded.get(), kLetter, {{0, 0}, {288, 432}}, KRBook::kOnePagePerSheet);
        EXPECT_FALSE(KRBookController::autoPageRotationEnabled());
        ASSERT_EQ(sheets->pageCount(), 1u);
        KRPage *sheet = sheets->pageAtIndex(0);
        EXPECT_EQ(sheet->pageSize().width, c.page.width) << c.rotate;
        EXPECT_EQ(sheet->pageSize().height, c.page.height) << c.rotate;
        expectCells(*sheet, {{c.x, c.y, c.rotation}}, c.rotate ? "rotation on" : "rotation off");
    }
}

TEST(BookPrintSheets, APageOfOneGroupIsCopiedNotWrapped) {
    RotationSwitch off(false);
    auto embedded = embeddedProject(1, {300, 250});
    KRPage *page = embedded->pageAtIndex(0);
    auto inner = KRGroupElement::groupElementWithElementsOnPage(page);
    page->removeAllElements();
    page->addElement(inner, false);
    auto sheets =
        KRBook::bookWithEmbeddedBook(embedded.get(), kLetter, {{0, 0}, {300, 250}}, KRBook::kOnePagePerSheet);
    auto group = kr_cast<KRGroupElement>(id(sheets->pageAtIndex(0)->elements().at(0)));
    ASSERT_TRUE(group);
    EXPECT_NE(group.get(), inner.get());
    ASSERT_EQ(group->elements().size(), 1u);
    EXPECT_FALSE(group->elements()[0]->isGroupElement());
}

TEST(BookPrintSheets, UnusableSizesGiveOnePrintPerSheetAtFinitePlaces) {
    const CGFloat nan = std::numeric_limits<CGFloat>::quiet_NaN(), inf = std::numeric_limits<CGFloat>::infinity();
    struct Case {
        NSSize paper, photo;
    } cases[] = {{kLetter, {0, 0}},     {kLetter, {nan, 200}}, {kLetter, {1e30f, 1e30f}}, {{0, 0}, {300, 250}},
                 {{nan, nan}, {300, 250}}, {{inf, 792}, {300, 250}}, {kLetter, {-300, 250}}};
    for (const auto &c : cases) {
        RotationSwitch off(false);
        auto embedded = embeddedProject(3, {300, 250});
        auto sheets = KRBook::bookWithEmbeddedBook(embedded.get(), c.paper, {{0, 0}, c.photo},
                                                   KRBook::kSeveralPagesPerSheet);
        ASSERT_EQ(sheets->pageCount(), 3u) << c.paper.width << " " << c.photo.width;
        for (const auto &sheet : sheets->pages()) {
            ASSERT_EQ(sheet->elements().size(), 1u);
            NSPoint p = sheet->elements()[0]->location();
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.paper.width << " " << c.photo.width;
        }
    }
}

TEST(BookPrintSheets, HugePaperHoldsABoundedGrid) {
    RotationSwitch off(false);
    auto embedded = embeddedProject(2, {300, 250});
    struct Case {
        int layout;
        size_t sheets, cellsOnFirst;
    } cases[] = {{KRBook::kSeveralPagesPerSheet, 1, 2}, {KRBook::kPageRepeatedOnSheet, 2, 100 * 100}};
    for (const auto &c : cases) {
        auto sheets = KRBook::bookWithEmbeddedBook(embedded.get(), {1e30f, 1e30f}, {{0, 0}, {300, 250}}, c.layout);
        ASSERT_EQ(sheets->pageCount(), c.sheets) << c.layout;
        const auto &cells = sheets->pageAtIndex(0)->elements();
        ASSERT_EQ(cells.size(), c.cellsOnFirst) << c.layout;
        for (const auto &e : cells) ASSERT_TRUE(std::isfinite(e->location().x) && std::isfinite(e->location().y));
    }
}

TEST(BookPrintSheets, MultiUpNeedsAPrintUnderHalfThePage) {
    struct Case {
        NSSize page, print;
        bool multi;
    } cases[] = {{{792, 612}, {300, 250}, true},
                 {{792, 612}, {400, 500}, false},
                 {{792, 612}, {397, 397}, false},
                 {{792, 612}, {397, 305}, true}};
    for (const auto &c : cases) {
        auto book = KRBook::init();
        book->setBookSize(c.page);
        book->setEmbeddedPrintSize(c.print);
        EXPECT_EQ(book->canDoMultiUp(), c.multi) << c.print.width << " x " << c.print.height;
    }
}

}  // namespace
