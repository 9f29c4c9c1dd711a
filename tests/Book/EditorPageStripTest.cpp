// The page strip and its cells on a softcover book of eight pages (cover,
// six inside pages, back cover; its first inside page is index 1, its last
// index 6, so pages may be dropped at 1 to 5): one cell per page laid out
// along the strip with 15 points after the last, selection, gap positions,
// the gap animation's duration and easing (by hand: a 100-point gap lasts
// trunc((ln 51 + 1) x 70) / 1000 = 0.345 s and is half open, 150, halfway),
// a page moved with one undo step, the cell's picture rect and its
// selection and drop-target colours on the window's picture, and a picture
// callback that arrives after its cell has gone.
#include "BookProjectSupport.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageThumbCell.h"
#include "Book/Editor/Views/KRPageThumbView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "tests/Book/EditorTestSupport.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Graphics/NSColor.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

double gNow = 0;
double testNow() { return gNow; }

using booktest::Pixel;

class EditorPageStripTest : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-bookstrip", NSMakeSize(1024, 768)));
        openLibrary("editor-strip");
        for (int i = 0; i < 8; ++i) {
            book->addPage(KRPage::initWithBook(book.get(), {}));
            book->pageAtIndex(i)->setPageSize(NSMakeSize(400, 300));
        }
        mWindow = makeRef<NSWindow>(NSMakeRect(0, 0, 900, 400), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mView = makeRef<KRBookView>(NSMakeRect(0, 100, 900, 300));
        mWindow->contentView()->addSubview(mView);
        editor = makeRef<KRBookController>();
        editor->setInstalledBookView(mView.get());
        editor->setBook(book.get());
        editor->setCurrentPage(book->pageAtIndex(2), true, false);
        strip = makeRef<KRPageThumbView>(NSMakeRect(0, 0, 900, 100));
        strip->setController(editor.get());
        mWindow->contentView()->addSubview(strip);
        KRPageThumbView::sNow = testNow;
        gNow = 0;
    }
    void TearDown() override {
        KRPageThumbView::sNow = saved;
        strip = nullptr;
        editor = nullptr;
        mView = nullptr;
        mWindow = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    std::vector<KRPage *> order() {
        std::vector<KRPage *> out;
        for (const auto &p : book->pages()) out.push_back(p.get());
        return out;
    }
    std::vector<CGFloat> cellXs() {
        std::vector<CGFloat> out;
        for (const PageThumb &t : strip->cells()) out.push_back(t.cell->frame().origin.x);
        return out;
    }
    Pixel pixel(int x, int y) { return booktest::windowPixel(mWindow.get(), x, y); }

    fixtures::VirtualScreenSession mSession;
    double (*saved)() = KRPageThumbView::sNow;
    Ref<NSWindow> mWindow;
    Ref<KRBookView> mView;
    Ref<KRBookController> editor;
    Ref<KRPageThumbView> strip;
};

TEST_F(EditorPageStripTest, OneCellPerPageAlongTheStripWithTheCurrentPageSelected)
{
    strip->resetCells();
    ASSERT_EQ(strip->cellCount(), 8);
    EXPECT_EQ(cellXs(), (std::vector<CGFloat>{0, 100, 200, 300, 400, 500, 600, 700}));
    EXPECT_DOUBLE_EQ(strip->frame().size.width, 815);
    EXPECT_DOUBLE_EQ(strip->cellAtIndex(3)->frame().size.height, 100);
    EXPECT_EQ(strip->selectedCell(), strip->cellAtIndex(2));
    EXPECT_TRUE(strip->cellAtIndex(2)->isSelected());
    EXPECT_EQ(strip->scrollStep(), 100);
    // Out of range: nil and -1.
    EXPECT_EQ(strip->cellAtIndex(-1), nullptr);
    EXPECT_EQ(strip->cellAtIndex(8), nullptr);
    EXPECT_EQ(strip->cellAtIndex(2147483647L), nullptr);
    auto stranger = makeRef<KRPageThumbCell>(NSMakeRect(0, 0, 10, 10), book->pageAtIndex(0));
    EXPECT_EQ(strip->indexOfCell(stranger.get()), -1);
    EXPECT_EQ(strip->cellAtPoint(NSMakePoint(250, 50)), strip->cellAtIndex(2));
    EXPECT_EQ(strip->cellAtPoint(NSMakePoint(850, 50)), nullptr);
    // Each cell's page is the project's page at its index.
    for (long i = 0; i < 8; ++i) EXPECT_EQ(strip->cellAtIndex(i)->page(), book->pageAtIndex(i));
}

TEST_F(EditorPageStripTest, AProjectWithoutPagesGivesAnEmptyStrip)
{
    auto empty = KRBook::init();
    editor->setBook(empty.get());
    strip->resetCells();
    EXPECT_EQ(strip->cellCount(), 0);
    EXPECT_DOUBLE_EQ(strip->frame().size.width, 0);
    strip->removeCellAtIndex(0, true);
    strip->ensureCellIsVisible(strip->cellAtIndex(0));
}

TEST_F(EditorPageStripTest, SelectionListsTheFirstCellFirst)
{
    strip->resetCells();
    KRPageThumbCell *a = strip->cellAtIndex(5), *b = strip->cellAtIndex(1);
    strip->setSelectedCells(NSArray::arrayWithObjects(Ref<KRPageThumbCell>(a), Ref<KRPageThumbCell>(b)));
    Ref<NSArray> selected = strip->selectedCells();
    ASSERT_EQ(selected->count(), 2u);
    EXPECT_EQ(selected->objectAtIndex(0).get(), static_cast<NSObject *>(a));
    EXPECT_EQ(selected->objectAtIndex(1).get(), static_cast<NSObject *>(b));
    // Only the first is drawn as selected.
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
    EXPECT_FALSE(strip->cellAtIndex(2)->isSelected());
    strip->setSelectedCells(nullptr);
    EXPECT_FALSE(strip->selectedCells());
    EXPECT_FALSE(a->isSelected());
}

// i = trunc(x / 100), clamped to the droppable 1..5; past the end n (n - 1 clipped), then clamped.
TEST_F(EditorPageStripTest, GapPositionsStayBetweenTheFirstAndLastDroppablePage)
{
    strip->resetCells();
    EXPECT_EQ(strip->_firstDroppableIndex(), 1);
    EXPECT_EQ(strip->_lastDroppableIndex(), 5);
    struct Row {
        CGFloat x;
        long expected;
    };
    const Row rows[] = {{-50, 1}, {0, 1}, {150, 1}, {250, 2}, {499, 4}, {550, 5}, {790, 5}, {1e30, 5}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(strip->_thumbnailHitTest(NSMakePoint(row.x, 50), false), row.expected);
    }
}

TEST_F(EditorPageStripTest, TheGapSlidesOpenWithEasingAndEndsExactly)
{
    strip->resetCells();
    strip->setSelectedCells(NSArray::arrayWithObject(Ref<KRPageThumbCell>(strip->cellAtIndex(2))));
    strip->beginPageDrag(2, false, 100);
    EXPECT_DOUBLE_EQ(strip->animationDuration(), 0.345);
    // No cell moves: the dragged cell is not counted.
    EXPECT_EQ(cellXs(), (std::vector<CGFloat>{0, 100, 200, 300, 400, 500, 600, 700}));
    strip->_animateAHoleAt(4);
    ASSERT_TRUE(strip->isAnimating());
    // Without cell 2 the others take positions 0 to 6 at 100 points each, the gap before position 4:
    // cells 3 and 4 slide 300 -> 200 and 400 -> 300, cell 5 stays at 500.
    gNow = 0.345 / 2;
    strip->_serviceAnimation();
    // Cell 3 (position 2) slides from 300 to 200: halfway 250. Cell 5 (position 4) stays at 500.
    EXPECT_DOUBLE_EQ(strip->cellAtIndex(3)->frame().origin.x, 250);
    EXPECT_DOUBLE_EQ(strip->cellAtIndex(5)->frame().origin.x, 500);
    gNow = 0.345;
    strip->_serviceAnimation();
    EXPECT_DOUBLE_EQ(strip->cellAtIndex(3)->frame().origin.x, 200);
    EXPECT_DOUBLE_EQ(strip->cellAtIndex(4)->frame().origin.x, 300);
    EXPECT_FALSE(strip->isAnimating());
    strip->endPageDrag();
    EXPECT_EQ(cellXs(), (std::vector<CGFloat>{0, 100, 200, 300, 400, 500, 600, 700}));
    EXPECT_EQ(strip->cellAtIndex(2)->superview(), static_cast<NSView *>(strip.get()));
}

TEST_F(EditorPageStripTest, MovingACellMovesItsPageWithOneUndoStep)
{
    strip->resetCells();
    const std::vector<KRPage *> before = order();
    NSUndoManager *undo = editor->bookUndoManager();
    ASSERT_NE(undo, nullptr);
    strip->_moveCell(strip->cellAtIndex(2), 4);
    const std::vector<KRPage *> after = order();
    EXPECT_EQ(after, (std::vector<KRPage *>{before[0], before[1], before[3], before[4], before[2], before[5], before[6],
                                            before[7]}));
    for (long i = 0; i < 8; ++i) EXPECT_EQ(strip->cellAtIndex(i)->page(), book->pageAtIndex(i));
    EXPECT_TRUE(undo->canUndo());
    // Backwards as well.
    strip->_moveCell(strip->cellAtIndex(4), 1);
    EXPECT_EQ(order(), (std::vector<KRPage *>{before[0], before[2], before[1], before[3], before[4], before[5], before[6],
                                              before[7]}));
}

// Cell 100 x 100 in a horizontal strip, page 4:3: area (5, 24, 90, 66) gives 88 x 66 centred at x = 6;
// a vertical strip's cell 120 x 90: area (18, 0, 84, 90) gives 84 x 63 at y 13.5, made integral.
TEST_F(EditorPageStripTest, ThePictureRectFitsThePageInItsArea)
{
    editor->setViewStyle(1);
    strip->resetCells();
    KRPageThumbCell *cell = strip->cellAtIndex(2);
    const NSRect icon = cell->pageIconRect();
    EXPECT_DOUBLE_EQ(icon.origin.x, 6);
    EXPECT_DOUBLE_EQ(icon.origin.y, 24);
    EXPECT_DOUBLE_EQ(icon.size.width, 88);
    EXPECT_DOUBLE_EQ(icon.size.height, 66);
    EXPECT_EQ(cell->interpageGap(), 30);

    strip->setVertical(true);
    auto vertical = makeRef<KRPageThumbCell>(NSMakeRect(0, 0, 120, 90), book->pageAtIndex(2));
    vertical->setDrawSplitSpreads(true);
    strip->addCell(vertical.get(), false);
    const NSRect v = vertical->pageIconRect();
    EXPECT_DOUBLE_EQ(v.origin.x, 18);
    EXPECT_DOUBLE_EQ(v.origin.y, 13);
    EXPECT_DOUBLE_EQ(v.size.width, 84);
    EXPECT_DOUBLE_EQ(v.size.height, 64);
    EXPECT_EQ(vertical->interpageGap(), 0);
    // Joined (split spreads off): pushed against the lower or the upper edge of the cell.
    vertical->setDrawSplitSpreads(false);
    const NSRect joined = vertical->pageIconRect();
    EXPECT_TRUE(joined.origin.y == 0 || joined.origin.y == 27) << joined.origin.y;
    EXPECT_DOUBLE_EQ(joined.size.height, 63);
}

// Single-page view: the 2-point blue ring 4 points outside the picture; a drop target's
// 3-point frame on the picture's edge in (255, 204, 0).
TEST_F(EditorPageStripTest, SelectionAndDropTargetFramesDrawInTheirColours)
{
    editor->setViewStyle(1);
    strip->resetCells();
    mWindow->makeKeyAndOrderFront(nullptr);
    KRPageThumbCell *cell = strip->cellAtIndex(2);
    // Strip is flipped: the cell at (200, 0) of the strip, 100 x 100; window y = 100 - cell y.
    const NSRect icon = cell->pageIconRect();  // in the cell, unflipped
    const int ringX = 200 + int(icon.origin.x) - 3;
    const int midY = int(icon.origin.y + icon.size.height / 2);
    const Pixel ring = pixel(ringX, midY);
    EXPECT_NEAR(ring.r, 65, 1);
    EXPECT_NEAR(ring.g, 140, 1);
    EXPECT_NEAR(ring.b, 229, 1);
    KRPageThumbCell *other = strip->cellAtIndex(4);
    other->setIsDropTarget(true);
    const Pixel drop = pixel(400 + int(other->pageIconRect().origin.x) + 1, midY);
    EXPECT_NEAR(drop.r, 255, 1);
    EXPECT_NEAR(drop.g, 204, 1);
    EXPECT_NEAR(drop.b, 0, 1);
}

// The page answers the picture request at once and calls back; the cell is gone before the
// posted redisplay runs, which then finds nothing. A cell kept beside it, asking the page
// first, shows that the posted redisplays did run.
TEST_F(EditorPageStripTest, APictureArrivingAfterItsCellWentIsDropped)
{
    auto kept = makeRef<KRPageThumbCell>(NSMakeRect(0, 0, 100, 100), book->pageAtIndex(1));
    auto cell = makeRef<KRPageThumbCell>(NSMakeRect(0, 0, 100, 100), book->pageAtIndex(1));
    kept->setNeedsDisplay(false);
    book->pageAtIndex(1)->invalidateThumbnail();
    ASSERT_TRUE(kept->thumbnail());
    book->pageAtIndex(1)->invalidateThumbnail();
    ASSERT_TRUE(cell->thumbnail());
    cell = nullptr;
    EXPECT_FALSE(kept->needsDisplay()) << "the redisplay is posted, not done at once";
    NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.05).get());
    EXPECT_TRUE(kept->needsDisplay()) << "the posted redisplays ran";
}

// A change of the page's contents asks for a fresh picture.
TEST_F(EditorPageStripTest, AContentsChangeInvalidatesThePicture)
{
    strip->resetCells();
    KRPage *page = book->pageAtIndex(3);
    strip->cellAtIndex(3)->thumbnail();
    NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.05).get());
    NSNotificationCenter::defaultCenter()->postNotificationName(BookPageContentsChanged, id(page));
    EXPECT_TRUE(page->thumbnailIsDirty());
}

}  // namespace
