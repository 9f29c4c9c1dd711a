// Pages embedded in the group elements of a cut sheet: the copy that takes
// the sheet's place with the embedded page's elements in every group, its
// hole count, turned groups standing up again, content lying the other way
// turned and centred; the default layout page; grids given new rows and
// columns. Expected values worked out by hand.
#include "BookProjectSupport.h"

#include "Book/Elements/KRGridElement.h"
#include "Book/Elements/KRGroupElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRBookController.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSNotification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using book_test::dict;
using book_test::ns;
using book_test::num;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

Ref<KRPageElement> frame(NSRect r) {
    auto e = makeRef<KRImageElement>();
    e->setSize(r.size);
    e->setLocation(r.origin);
    return e;
}

Ref<KRGroupElement> group(NSRect r, CGFloat rotation = 0) {
    auto g = makeRef<KRGroupElement>();
    g->setSize(r.size);
    g->setLocation(r.origin);
    g->setRotation(rotation);
    return g;
}

class PageEmbedding : public ::testing::Test {
protected:
    void SetUp() override {
        book->setProductTypeCode(1);
        book->setBookSize({792, 612});
        KRPage::disableElementScaling(true);
    }
    void TearDown() override {
        KRPage::disableElementScaling(false);
        KRBookController::setAutoPageRotationEnabled(false);
    }
    // A sheet of the groups, second page of three.
    KRPage *sheetOf(std::vector<Ref<KRGroupElement>> groups, NSSize size = {792, 612}) {
        for (int i = 0; i < 3; ++i) {
            KRPage::Elements elements;
            if (i == 1)
                for (const auto &g : groups) elements.push_back(g);
            auto page = KRPage::initWithBook(book.get(), elements);
            page->setPageDesign(ns(("Sheet-" + std::to_string(i)).c_str()));
            page->setPageSize(size);
            book->addPage(page);
        }
        return book->pageAtIndex(1);
    }
    // A print design of two photo frames.
    Ref<KRPage> twoPhotoDesign(NSSize size, std::vector<NSRect> frames) {
        KRPage::Elements elements;
        for (NSRect r : frames) elements.push_back(frame(r));
        auto page = KRPage::initWithBook(book.get(), elements);
        page->setPageDesign("Print-Two"_ns);
        page->setPageSize(size);
        page->setTotalHoleCount(int(frames.size()));
        return page;
    }
    Ref<KRBook> book = KRBook::init();
};

TEST_F(PageEmbedding, ThreeGroupsOfATwoHoleDesignGiveSixHoles) {
    KRPage *sheet = sheetOf({group({{20, 20}, {300, 200}}), group({{400, 20}, {300, 200}}), group({{20, 300}, {300, 200}})});
    Ref<KRPage> old(sheet);
    Ref<KRPage> design = twoPhotoDesign({300, 200}, {{{10, 10}, {130, 180}}, {{160, 10}, {130, 180}}});
    int posted = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(BookPageContentsChanged, old.get(),
                                                                         [&posted](NSNotification *) { ++posted; });
    sheet->replaceEmbeddedPagesWithPage(design.get(), false);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());

    ASSERT_EQ(book->pageCount(), 3u);
    KRPage *now = book->pageAtIndex(1);
    EXPECT_NE(now, old.get());
    EXPECT_EQ(book->indexOfPage(old.get()), -1);
    EXPECT_EQ(str(now->pageDesign()), "Print-Two");
    EXPECT_EQ(str(book->pageAtIndex(0)->pageDesign()), "Sheet-0");
    EXPECT_EQ(str(book->pageAtIndex(2)->pageDesign()), "Sheet-2");
    EXPECT_EQ(now->totalHoleCount(), 6);
    EXPECT_EQ(now->holeElements().size(), 6u);
    const KRPage::Elements groups = now->groupElements();
    ASSERT_EQ(groups.size(), 3u);
    for (const auto &g : groups) {
        const auto &members = static_cast<KRGroupElement *>(g.get())->elements();
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[0]->relativeLocation().x, 10);
        EXPECT_EQ(members[1]->relativeLocation().x, 160);
        EXPECT_EQ(members[1]->relativeLocation().y, 10);
        EXPECT_EQ(members[0]->enclosingElement(), g.get());
    }
    EXPECT_EQ(posted, 1) << "posted once with the replaced page";
}

TEST_F(PageEmbedding, APageWithoutGroupsTakesTheDesignWithNoHoles) {
    KRPage *sheet = sheetOf({});
    Ref<KRPage> design = twoPhotoDesign({300, 200}, {{{10, 10}, {130, 180}}, {{160, 10}, {130, 180}}});
    sheet->replaceEmbeddedPagesWithPage(design.get(), false);
    KRPage *now = book->pageAtIndex(1);
    EXPECT_EQ(str(now->pageDesign()), "Print-Two");
    EXPECT_EQ(now->totalHoleCount(), 0);
    EXPECT_TRUE(now->elements().empty());
}

// A group turned by −90: 100 × 200 at (0, 0), centre (50, 100), stands up as
// 200 × 100 at (−50, 50). The design's content (portrait frames in a
// landscape page) lies as the group: no turn; the embedded page takes the
// group's size.
TEST_F(PageEmbedding, ATurnedGroupStandsUpAboutItsCentre) {
    KRPage *sheet = sheetOf({group({{0, 0}, {100, 200}}, -90)});
    Ref<KRPage> design = twoPhotoDesign({300, 200}, {{{10, 10}, {130, 60}}, {{160, 10}, {130, 60}}});
    sheet->replaceEmbeddedPagesWithPage(design.get(), false);
    KRPage *now = book->pageAtIndex(1);
    ASSERT_EQ(now->groupElements().size(), 1u);
    KRPageElement *g = now->groupElements().front().get();
    EXPECT_EQ(g->rotation(), 0);
    EXPECT_EQ(g->location().x, -50);
    EXPECT_EQ(g->location().y, 50);
    EXPECT_EQ(g->size().width, 200);
    EXPECT_EQ(g->size().height, 100);
    EXPECT_EQ(design->pageSize().width, 200);
    EXPECT_EQ(design->pageSize().height, 100);
}

// Content 50 × 100 (portrait) in a 400 × 300 design against a 200 × 100
// group: the sheet turns (its group becomes 100 × 200); the design's content
// lies against its page, so the design takes the group's size turned,
// 200 × 100, and its content moves by ((100 − 50) / 2 − 10, (200 − 100) / 2 − 10) = (15, 40).
TEST_F(PageEmbedding, ContentLyingTheOtherWayTurnsTheSheetAndIsCentred) {
    KRPage *sheet = sheetOf({group({{100, 100}, {200, 100}})});
    Ref<KRPage> design = twoPhotoDesign({400, 300}, {{{10, 10}, {50, 100}}});
    sheet->replaceEmbeddedPagesWithPage(design.get(), false);
    EXPECT_FALSE(KRBookController::autoPageRotationEnabled()) << "the switch is put back";
    KRPage *now = book->pageAtIndex(1);
    EXPECT_EQ(now->pageSize().width, 612);
    EXPECT_EQ(now->pageSize().height, 792);
    ASSERT_EQ(now->groupElements().size(), 1u);
    KRPageElement *g = now->groupElements().front().get();
    EXPECT_EQ(g->size().width, 100);
    EXPECT_EQ(g->size().height, 200);
    EXPECT_EQ(design->pageSize().width, 200);
    EXPECT_EQ(design->pageSize().height, 100);
    EXPECT_EQ(design->elements().front()->location().x, 25);
    EXPECT_EQ(design->elements().front()->location().y, 50);
    const auto &members = static_cast<KRGroupElement *>(g)->elements();
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members.front()->relativeLocation().x, 25);
    EXPECT_EQ(members.front()->relativeLocation().y, 50);
}

// A page no project holds has no place to be replaced in: nothing changes
// (and nothing is put before the project's first page).
TEST_F(PageEmbedding, APageOutsideItsProjectIsLeftAlone) {
    KRPage *sheet = sheetOf({group({{20, 20}, {300, 200}})});
    Ref<KRPage> loose = KRPage::initWithPage(sheet, book.get());
    Ref<KRPage> design = twoPhotoDesign({300, 200}, {{{10, 10}, {130, 180}}});
    loose->replaceEmbeddedPagesWithPage(design.get(), false);
    ASSERT_EQ(book->pageCount(), 3u);
    EXPECT_EQ(str(book->pageAtIndex(0)->pageDesign()), "Sheet-0");
    EXPECT_EQ(book->pageAtIndex(1), sheet);
    sheet->replaceEmbeddedPagesWithPage(nullptr, false);
    EXPECT_EQ(book->pageAtIndex(1), sheet);
}

TEST_F(PageEmbedding, GridsTakeNewRowsAndColumnsButNeverFewerThanOne) {
    auto d = dict({{"Class", ns("KRGridElement")}, {"X", num(150)}, {"Y", num(100)}, {"Width", num(300)},
                   {"Height", num(200)}, {"NumberOfRows", num(3)}, {"NumberOfColumns", num(2)},
                   {"CellPrototype", dict({{"Class", ns("KRPageElement")}, {"Width", num(10)}, {"Height", num(10)}})}});
    auto page = KRPage::initWithBook(book.get(), {});
    auto grid = kr_cast<KRGridElement>(KRPageElement::loadElementFromDict(d, page.get(), "Test Theme"_ns, nullptr));
    ASSERT_TRUE(grid);
    page->addElement(grid, false);
    const struct {
        int rows, columns, wantRows, wantColumns;
    } cases[] = {{4, 5, 4, 5}, {0, 3, 4, 5}, {2, -1, 4, 5}, {1, 1, 1, 1}};
    for (const auto &c : cases) {
        page->adjustGridElementRows(c.rows, c.columns);
        EXPECT_EQ(grid->numberOfRows(), c.wantRows) << c.rows << "x" << c.columns;
        EXPECT_EQ(grid->numberOfColumns(), c.wantColumns) << c.rows << "x" << c.columns;
        EXPECT_EQ(grid->cellElements().size(), size_t(c.wantRows * c.wantColumns));
    }
}

// A contact sheet's grid cells are the page's holes: 3 x 2 cells, six holes, all empty.
TEST_F(PageEmbedding, AGridsCellsAreThePagesHoles) {
    auto cell = dict({{"Class", ns("KRContactSheetElementCell")}, {"Width", num(100)}, {"Height", num(80)},
                      {"ImageElement", dict({{"Class", ns("KRImageElement")}, {"Width", num(90)}, {"Height", num(60)}})}});
    auto d = dict({{"Class", ns("KRGridElement")}, {"X", num(150)}, {"Y", num(100)}, {"Width", num(300)},
                   {"Height", num(200)}, {"NumberOfRows", num(3)}, {"NumberOfColumns", num(2)}, {"CellPrototype", cell}});
    auto page = KRPage::initWithBook(book.get(), {frame({{400, 20}, {100, 80}})});
    page->addElement(KRPageElement::loadElementFromDict(d, page.get(), "Test Theme"_ns, nullptr), false);
    EXPECT_EQ(page->holeElements().size(), 7u) << "the frame, then six cells";
    EXPECT_EQ(page->emptyHoleCount(), 7);
    page->adjustGridElementRows(1, 2);
    EXPECT_EQ(page->holeElements().size(), 3u);
    EXPECT_EQ(page->emptyHoleCount(), 3);
}

class DefaultLayoutPage : public book_test::ProjectOnLibrary {};

TEST_F(DefaultLayoutPage, IsACopyOfTheFirstPageWithItsHolesEmptied) {
    openLibrary("default-layout");
    book->updateDefaultLayoutPage();
    EXPECT_FALSE(book->defaultLayoutPage()) << "no first page";
    KRPhotoInfo *photo = addPhoto(7, 640, 480);
    auto hole = makeRef<KRImageElement>();
    hole->setSize({200, 150});
    hole->fillHole(KRPhotoInfoObject(photo));
    auto page = KRPage::initWithBook(book.get(), {hole, group({{300, 20}, {200, 150}})});
    page->setPageDesign("Print-One"_ns);
    book->addPage(page);
    ASSERT_TRUE(hole->photoInfo());
    book->updateDefaultLayoutPage();
    Ref<KRPage> layout(book->defaultLayoutPage());
    ASSERT_TRUE(layout);
    EXPECT_NE(layout, page.get());
    EXPECT_EQ(book->indexOfPage(layout.get()), -1);
    EXPECT_EQ(str(layout->pageDesign()), "Print-One");
    ASSERT_EQ(layout->elements().size(), 2u);
    for (KRPageElement *h : layout->holeElements()) EXPECT_FALSE(h->photoInfo());
    EXPECT_TRUE(hole->photoInfo()) << "the first page keeps its photo";
    // Made anew each time.
    book->updateDefaultLayoutPage();
    EXPECT_NE(book->defaultLayoutPage(), layout.get());
}

}  // namespace
