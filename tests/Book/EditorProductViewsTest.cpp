// The product views' page views: the book spread (1000 x 700 for 400 x 300
// pages: by hand s = 455 / 400 = 1.1375, the spread 910 x 341.25 centred at
// (45, 179), a flap 342 x 1.1375 = 389.025 wide against its outer edge), the
// row of every page (by hand below), the calendar spread's upper and lower
// pages, and the two cards' panels; each shows the pages around the current
// page and rebuilds its page views when their number is not its own.
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookOverlayView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Editor/Views/KRProductViews.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Project/KRImageElement.h"
#include "tests/Book/EditorTestSupport.h"
#include "platform/AppKit/KRVirtualScreen.h"

#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string rectText(NSRect r) { return NSStringFromRect(r)->UTF8String(); }

class EditorProductViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-productviews", NSMakeSize(1024, 768)));
        mWindow = makeRef<NSWindow>(NSMakeRect(0, 0, 1000, 700), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mEditor = makeRef<KRBookController>();
    }
    void TearDown() override {
        mEditor = nullptr;
        if (mView) mView->removeFromSuperview();
        mView = nullptr;
        mScroll = nullptr;
        mWindow = nullptr;
        mBook = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    // A project of the product code with `count` pages of 400 x 300.
    void makeBook(int code, int count, bool doubleSided = true) {
        mBook = KRBook::init();
        mBook->setProductTypeCode(code);
        mBook->setBookSize(NSMakeSize(400, 300));
        mBook->setDoubleSided(doubleSided);
        for (int i = 0; i < count; ++i) mBook->addPage(KRPage::initWithBook(mBook.get(), {}));
    }
    // The view in the window (in a scroll view of that content size when
    // given), made before its editor as the editor makes its own.
    template <class View>
    View *show(NSRect frame, NSSize scrollContent = NSZeroSize) {
        auto view = makeRef<View>();
        view->setFrame(frame);
        if (scrollContent.width > 0) {
            mScroll = makeRef<NSScrollView>(NSRect{{0, 0}, scrollContent});
            mWindow->contentView()->addSubview(mScroll);
            mScroll->setDocumentView(view);
        } else {
            mWindow->contentView()->addSubview(view);
        }
        view->installOverlayView();
        view->setController(mEditor.get());
        mEditor->setInstalledBookView(view.get());
        mEditor->setBook(mBook.get());
        mView = view;
        return view.get();
    }
    // Makes the page current and tells the view.
    void select(NSInteger index) {
        mEditor->setCurrentPage(mBook->pageAtIndex(index), true, false);
        mView->pageSelectionDidChange();
    }
    std::vector<NSInteger> shownIndices() {
        std::vector<NSInteger> out;
        for (KRPageView *v : mView->pageViews()) out.push_back(v->page() ? mBook->indexOfPage(v->page()) : -1);
        return out;
    }
    long currentViewIndex() {
        const std::vector<KRPageView *> views = mView->pageViews();
        for (size_t i = 0; i < views.size(); ++i)
            if (views[i] == mView->currentPageView()) return long(i);
        return -1;
    }

    fixtures::VirtualScreenSession mSession;
    Ref<NSWindow> mWindow;
    Ref<NSScrollView> mScroll;
    Ref<KRBookView> mView;
    Ref<KRBookController> mEditor;
    Ref<KRBook> mBook;
};

}  // namespace

// A softcover's inside pages: an even page lays to the left and opens the
// spread, the odd one after it lays to the right.
TEST_F(EditorProductViewsTest, TheSpreadShowsTheFacingPagesAroundTheCurrentOne)
{
    makeBook(7, 6);
    KRBookSpreadView *spread = show<KRBookSpreadView>(NSMakeRect(0, 0, 1000, 700));
    ASSERT_EQ(spread->pageViews().size(), 2u) << "the first layout makes the two page views";
    const struct {
        NSInteger current;
        std::vector<NSInteger> shown;
        long currentView;
    } rows[] = {{2, {2, 3}, 0}, {3, {2, 3}, 1}, {4, {4, 5}, 0}, {1, {0, 1}, 1}};
    for (const auto &r : rows) {
        select(r.current);
        EXPECT_EQ(shownIndices(), r.shown) << r.current;
        EXPECT_EQ(currentViewIndex(), r.currentView) << r.current;
        EXPECT_EQ(mEditor->currentPage(), mBook->pageAtIndex(r.current));
    }
    select(2);
    spread->resizePageViews(false);
    EXPECT_FLOAT_EQ(spread->drawingScale(), 1.1375f);
    EXPECT_EQ(rectText(spread->spreadRect()), rectText(NSMakeRect(45, 179, 910, 341.25)));
    EXPECT_EQ(rectText(spread->pageBoundsLeft()), rectText(NSMakeRect(45, 179, 455, 341.25)));
    EXPECT_EQ(rectText(spread->pageBoundsRight()), rectText(NSMakeRect(500, 179, 455, 341.25)));
    EXPECT_EQ(rectText(spread->pageViews()[0]->frame()), rectText(NSMakeRect(45, 179, 455, 341.25)));
    EXPECT_EQ(rectText(spread->pageViews()[1]->frame()), rectText(NSMakeRect(500, 179, 455, 341.25)));
    // One point of view per 1.1375 page points: the page views' own scale.
    EXPECT_FLOAT_EQ(spread->pageViews()[0]->localDrawingScale(), 1.1375f);
    EXPECT_TRUE(NSEqualRects(spread->overlayView()->frame(), spread->bounds()));
    EXPECT_EQ(spread->subviews()->lastObject().get(), static_cast<NSObject *>(spread->overlayView()));
}

// A hardcover's flaps (its second and second-to-last pages) are 389.025
// wide beside their facing page, against the spread's outer edges; a flap
// coming or going beside the page lays the spread out again.
TEST_F(EditorProductViewsTest, AFlapBesideThePageTakesTheOuterPartOfItsHalf)
{
    makeBook(6, 8);
    KRBookSpreadView *spread = show<KRBookSpreadView>(NSMakeRect(0, 0, 1000, 700));
    const float flap = 342 * 1.1375f, half = 455, page = 341.25f;
    const struct {
        NSInteger current;
        std::vector<NSInteger> shown;
        NSRect left, right;
    } rows[] = {
        {2, {1, 2}, {{45, 179}, {flap, page}}, {{500, 179}, {half, page}}},
        {3, {3, 4}, {{45, 179}, {half, page}}, {{500, 179}, {half, page}}},
        {2, {1, 2}, {{45, 179}, {flap, page}}, {{500, 179}, {half, page}}},
        {5, {5, 6}, {{45, 179}, {half, page}}, {{45 + 910 - flap, 179}, {flap, page}}},
        {4, {3, 4}, {{45, 179}, {half, page}}, {{500, 179}, {half, page}}},
    };
    for (const auto &r : rows) {
        select(r.current);
        EXPECT_EQ(shownIndices(), r.shown) << r.current;
        EXPECT_EQ(rectText(spread->pageViews()[0]->frame()), rectText(r.left)) << r.current;
        EXPECT_EQ(rectText(spread->pageViews()[1]->frame()), rectText(r.right)) << r.current;
    }
    select(5);
    // A flap scales by its height: the page view's scale is still 1.1375.
    EXPECT_FLOAT_EQ(spread->pageViews()[1]->localDrawingScale(), 1.1375f);
    // The page bounds stay the halves of the spread.
    EXPECT_EQ(rectText(spread->pageBoundsRight()), rectText(NSMakeRect(500, 179, half, page)));
}

// Single-sided (a hardcover may be), the page stands alone at the
// right-hand position; a change of duplex mode rebuilds page views that are
// not two and lays them out.
TEST_F(EditorProductViewsTest, ASingleSidedSpreadShowsOnePageOnTheRight)
{
    makeBook(6, 8, false);
    ASSERT_FALSE(mBook->isDoubleSided());
    KRBookSpreadView *spread = show<KRBookSpreadView>(NSMakeRect(0, 0, 1000, 700));
    spread->addPageView();
    select(4);
    ASSERT_EQ(spread->pageViews().size(), 2u);
    EXPECT_EQ(spread->pageViews()[0]->page(), mBook->pageAtIndex(4));
    EXPECT_EQ(currentViewIndex(), 0);
    EXPECT_EQ(rectText(spread->pageViews()[0]->frame()), rectText(NSMakeRect(500, 179, 455, 341.25)));
    EXPECT_TRUE(spread->pageViews()[1]->isHidden()) << "the second page view must not cover the page";
    spread->addPageView();
    ASSERT_EQ(spread->pageViews().size(), 3u);
    NSNotificationCenter::defaultCenter()->postNotificationName(BookDuplexModeChanged, mBook.get());
    EXPECT_EQ(spread->pageViews().size(), 2u);
    EXPECT_EQ(spread->pageViews()[0]->page(), mBook->pageAtIndex(4));
    // Double-sided again: both halves, the current page on the right.
    mBook->setDoubleSided(true);
    NSNotificationCenter::defaultCenter()->postNotificationName(BookDuplexModeChanged, mBook.get());
    EXPECT_EQ(shownIndices(), (std::vector<NSInteger>{3, 4}));
    EXPECT_EQ(currentViewIndex(), 1);
    EXPECT_FALSE(spread->pageViews()[1]->isHidden());
    EXPECT_EQ(rectText(spread->pageViews()[0]->frame()), rectText(NSMakeRect(45, 179, 455, 341.25)));
    EXPECT_EQ(rectText(spread->pageViews()[1]->frame()), rectText(NSMakeRect(500, 179, 455, 341.25)));
}

// Content 640 x 400, pages 500 x 250: the box 550 x 310 holds a page
// 550 x 275, s = 1.1; centred in the 640 x 400 frame its bottom is at
// floor(62.5) = 62; the row starts 25 in and steps 550 + 25.
TEST_F(EditorProductViewsTest, TheScrollingViewPutsEveryPageInOneRow)
{
    makeBook(7, 3);
    mBook->setBookSize(NSMakeSize(500, 250));
    KRBookScrollingView *row = show<KRBookScrollingView>(NSMakeRect(0, 0, 640, 400), NSMakeSize(640, 400));
    ASSERT_EQ(rectText(mScroll->contentView()->frame()), rectText(NSMakeRect(0, 0, 640, 400)));
    select(1);
    EXPECT_EQ(shownIndices(), (std::vector<NSInteger>{0, 1, 2}));
    EXPECT_EQ(row->currentPageView(), nullptr) << "the row leaves the current page view alone";
    EXPECT_FLOAT_EQ(row->drawingScale(), 1.1f);
    EXPECT_EQ(rectText(row->spreadRect()), rectText(NSMakeRect(45, 62, 550, 275)));
    EXPECT_EQ(rectText(row->firstPageBounds()), rectText(NSMakeRect(25, 62, 550, 275)));
    const float x[] = {25, 600, 1175};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(rectText(row->pageViews()[i]->frame()), rectText(NSMakeRect(x[i], 62, 550, 275))) << i;
    // A new page: the row is made anew, in page order.
    mBook->addPage(KRPage::initWithBook(mBook.get(), {}));
    row->pageSelectionDidChange();
    EXPECT_EQ(shownIndices(), (std::vector<NSInteger>{0, 1, 2, 3}));
    EXPECT_EQ(rectText(row->pageViews()[3]->frame()), rectText(NSMakeRect(1750, 62, 550, 275)));
    // A moved page: the row follows the page order.
    Ref<KRPage> moved(mBook->pageAtIndex(3));
    mBook->movePageFromIndex(3, 0);
    ASSERT_EQ(mBook->pageAtIndex(0), moved.get());
    row->pageSelectionDidChange();
    EXPECT_EQ(row->pageViews()[0]->page(), moved.get());
    EXPECT_EQ(shownIndices(), (std::vector<NSInteger>{0, 1, 2, 3}));
}

// A project without a usable page size is laid out as a letter page across;
// a visible area smaller than the margins leaves empty pages, never NaN.
TEST_F(EditorProductViewsTest, TheRowStaysFiniteForUnusableSizes)
{
    makeBook(7, 2);
    KRBookScrollingView *row = show<KRBookScrollingView>(NSMakeRect(0, 0, 640, 400), NSMakeSize(640, 400));
    const struct {
        NSSize book, content;
        float scale;
    } rows[] = {
        {{0, 300}, {640, 400}, 310 * 792.f / 612 / 792},
        {{NAN, NAN}, {640, 400}, 310 * 792.f / 612 / 792},
        {{400, 300}, {80, 60}, 0},
    };
    for (const auto &r : rows) {
        mBook->setBookSize(r.book);
        mScroll->setFrameSize(r.content);
        row->resizePageViews(false);
        EXPECT_NEAR(row->drawingScale(), r.scale, 1e-5) << r.book.width;
        for (KRPageView *v : row->pageViews()) {
            const NSRect f = v->frame();
            EXPECT_TRUE(std::isfinite(f.origin.x) && std::isfinite(f.size.width) && f.size.width >= 0);
        }
    }
}

// The calendar's upper page is the one that does not lay below (a calendar
// page's number is its index + 1: odd numbers lay below).
TEST_F(EditorProductViewsTest, TheCalendarSpreadShowsTheUpperAndTheLowerPage)
{
    makeBook(12, 5);
    KRCalendarSpreadView *spread = show<KRCalendarSpreadView>(NSMakeRect(0, 0, 1000, 700));
    const struct {
        NSInteger current;
        std::vector<NSInteger> shown;
        long currentView;
    } rows[] = {{1, {1, 2}, 0}, {2, {1, 2}, 1}, {3, {3, 4}, 0}, {4, {3, 4}, 1}};
    for (const auto &r : rows) {
        select(r.current);
        EXPECT_EQ(shownIndices(), r.shown) << r.current;
        EXPECT_EQ(currentViewIndex(), r.currentView) << r.current;
    }
    spread->addPageView();
    spread->pageSelectionDidChange();
    EXPECT_EQ(spread->pageViews().size(), 2u);
}

// A postcard shows an even page and the next; a folded card always its
// first two pages, a page number past them editing the second.
TEST_F(EditorProductViewsTest, CardsShowTheirPanels)
{
    const struct {
        int code, count;
        NSInteger current;
        std::vector<NSInteger> shown;
        long currentView;
        NSInteger currentAfter;
    } rows[] = {
        {10, 4, 2, {2, 3}, 0, 2},
        {10, 4, 3, {2, 3}, 1, 3},
        {10, 4, 0, {0, 1}, 0, 0},
        {4, 3, 0, {0, 1}, 0, 0},
        {4, 3, 1, {0, 1}, 1, 1},
        {4, 3, 2, {0, 1}, 1, 1},
    };
    for (const auto &r : rows) {
        makeBook(r.code, r.count);
        if (r.code == 10) show<KRCardTwoPanelView>(NSMakeRect(0, 0, 1000, 700));
        else show<KRCardThreePanelView>(NSMakeRect(0, 0, 1000, 700));
        select(r.current);
        EXPECT_EQ(shownIndices(), r.shown) << r.code << " " << r.current;
        EXPECT_EQ(currentViewIndex(), r.currentView) << r.code << " " << r.current;
        EXPECT_EQ(mEditor->currentPage(), mBook->pageAtIndex(r.currentAfter)) << r.code << " " << r.current;
        mView->removeFromSuperview();
    }
}

// A folded card in a 1000 x 700 view, by hand. Tall pages 400 x 600: the box
// 920 x 620 gives panel one 0.54 x 920 = 496.8 wide at the ratio 400 / 300
// (372.6 high) and panel two 425.926 x 620 at 400 / 600, so 413.333 x 620,
// s = 1.03333; together 950.133 x 620 centred at (24.93, 40), floored (24,
// 40); panel one centred in that height at 163.7. Wide pages 600 x 400: the
// box 880 x 620 gives 290.4 x 387.2 (ratio 300 / 400) and 580.8 x 387.2
// (ratio 600 / 400), s = 0.968; together 911.2 x 387.2 at (44.4, 156.4).
TEST_F(EditorProductViewsTest, AFoldedCardShowsHalfItsOutsideBesideItsInside)
{
    const struct {
        NSSize page;
        NSRect one, two;
        CGFloat scale, outsideScale, offsetX;
    } cases[] = {
        {{400, 600}, NSMakeRect(24, 163, 496.8f, 372.6f), NSMakeRect(560, 40, 413.33334f, 620), 1.0333333f, 1.242f, 0},
        {{600, 400}, NSMakeRect(44, 156, 290.4f, 387.2f), NSMakeRect(374, 156, 580.8f, 387.2f), 0.968f, 0.968f,
         -290.4f},
    };
    for (const auto &c : cases) {
        makeBook(4, 2);
        mBook->setBookSize(c.page);
        auto *card = show<KRCardThreePanelView>(NSMakeRect(0, 0, 1000, 700));
        select(1);
        card->resizePageViews(false);
        SCOPED_TRACE(rectText(NSRect{{0, 0}, c.page}));
        EXPECT_EQ(rectText(card->panelOneBounds()), rectText(c.one));
        EXPECT_EQ(rectText(card->panelTwoBounds()), rectText(c.two));
        EXPECT_NEAR(card->drawingScale(), c.scale, 1e-4);
        const std::vector<KRPageView *> views = card->pageViews();
        ASSERT_EQ(views.size(), 2u);
        EXPECT_EQ(rectText(views[0]->frame()), rectText(c.one));
        EXPECT_EQ(rectText(views[1]->frame()), rectText(c.two));
        // The outside's panel: the lower half at the page's origin, or the right half moved in.
        EXPECT_NEAR(views[0]->originOffset().x, c.offsetX, 1e-3);
        EXPECT_EQ(views[0]->originOffset().y, 0);
        EXPECT_NEAR(views[0]->localDrawingScale(), c.outsideScale, 1e-4);
        mView->removeFromSuperview();
    }
}

// An open calendar in 1000 x 700 with pages of 400 x 300, by hand: one page
// fits 960 x 330 at 440 x 330, s = 1.1; the spread 440 x 660 at (280, 20);
// the open-calendar picture 38s beside, 40s below and 25s above the pages.
TEST_F(EditorProductViewsTest, TheOpenCalendarStandsItsPagesOneAboveTheOther)
{
    makeBook(12, 5);
    KRCalendarSpreadView *spread = show<KRCalendarSpreadView>(NSMakeRect(0, 0, 1000, 700));
    select(1);
    spread->resizePageViews(false);
    EXPECT_FLOAT_EQ(spread->drawingScale(), 1.1f);
    EXPECT_EQ(rectText(spread->spreadRect()), rectText(NSMakeRect(280, 20, 440, 660)));
    EXPECT_EQ(rectText(spread->pageViews()[0]->frame()), rectText(NSMakeRect(280, 350, 440, 330)));
    EXPECT_EQ(rectText(spread->pageViews()[1]->frame()), rectText(NSMakeRect(280, 20, 440, 330)));
    EXPECT_EQ(rectText(spread->pageBoundsLeft()), rectText(NSMakeRect(280, 350, 440, 330)));
    EXPECT_EQ(rectText(spread->artRect()), rectText(NSMakeRect(238, -24, 523.6f, 731.5f)));

    // A live resize draws the picture at the size it had when the resize began.
    mWindow->display();
    EXPECT_TRUE(NSEqualSizes(spread->resizingCachedSize(), NSZeroSize));
    spread->viewWillStartLiveResize();
    spread->setNeedsDisplay(true);
    mWindow->display();
    const NSSize began = spread->artRect().size;
    EXPECT_TRUE(NSEqualSizes(spread->resizingCachedSize(), began));
    spread->setFrame(NSMakeRect(0, 0, 800, 600));
    spread->resizePageViews(false);
    ASSERT_FALSE(NSEqualSizes(spread->artRect().size, began));
    spread->setNeedsDisplay(true);
    mWindow->display();
    EXPECT_TRUE(NSEqualSizes(spread->resizingCachedSize(), began));
    spread->viewDidEndLiveResize();
    spread->setNeedsDisplay(true);
    mWindow->display();
    EXPECT_TRUE(NSEqualSizes(spread->resizingCachedSize(), NSZeroSize));
}

// The same calendar in a tall 800 x 1000 view with pages of 600 x 400, by
// hand: s = 1.2 (two pages of 480 in 960), the upper page 720 x 480 at
// (40, 500), the picture 45.6 beside, 48 below and 30 above: (-5.6, -28,
// 811.2, 1038), its origin floored.
TEST_F(EditorProductViewsTest, AWideCalendarInATallViewIsLimitedByItsHeight)
{
    makeBook(12, 5);
    for (const auto &p : mBook->pages()) p->setPageSize(NSMakeSize(600, 400));
    mBook->setBookSize(NSMakeSize(600, 400));
    KRCalendarSpreadView *spread = show<KRCalendarSpreadView>(NSMakeRect(0, 0, 800, 1000));
    select(1);
    spread->resizePageViews(false);
    EXPECT_NEAR(spread->drawingScale(), 1.2, 1e-5);
    EXPECT_EQ(rectText(spread->pageViews()[0]->frame()), rectText(NSMakeRect(40, 500, 720, 480)));
    EXPECT_EQ(rectText(spread->artRect()), rectText(NSMakeRect(-6, -28, 811.2f, 1038)));
}

// The cover fits with 60 points around (853.333 x 640 at (73, 30)); its closed
// pages show 10 points to its right and 4 inside its top and bottom edges.
TEST_F(EditorProductViewsTest, TheCalendarCoverLiesOverItsClosedPages)
{
    makeBook(12, 5);
    KRCalendarCoverView *cover = show<KRCalendarCoverView>(NSMakeRect(0, 0, 1000, 700));
    select(0);
    cover->resizePageViews(false);
    EXPECT_EQ(cover->pageViews().size(), 1u);
    EXPECT_EQ(cover->pageViews()[0]->page(), mBook->pageAtIndex(0));
    EXPECT_EQ(rectText(cover->spreadRect()), rectText(NSMakeRect(73, 30, 853.33337f, 640)));
    EXPECT_EQ(rectText(cover->artRect()), rectText(NSMakeRect(73, 34, 863.33337f, 632)));
    EXPECT_NEAR(cover->drawingScale(), 853.33333 / 400, 1e-5);
}

// A cut sheet is fitted by its own page's size within 60 points, by hand: a
// 612 x 792 sheet takes 494.545 x 640 at (252, 30), s = 0.80808; a 792 x 612
// sheet 828.235 x 640 at (85, 30), s = 1.04575.
TEST_F(EditorProductViewsTest, ACutSheetIsFittedByItsOwnPageSize)
{
    makeBook(1, 2);
    mBook->pageAtIndex(0)->setPageSize(NSMakeSize(612, 792));
    mBook->pageAtIndex(1)->setPageSize(NSMakeSize(792, 612));
    KRCutSheetView *sheet = show<KRCutSheetView>(NSMakeRect(0, 0, 1000, 700));
    const struct {
        NSInteger page;
        NSRect frame;
        double scale;
    } cases[] = {{0, NSMakeRect(252, 30, 494.54547f, 640), 0.80808}, {1, NSMakeRect(85, 30, 828.23529f, 640), 1.04575}};
    for (const auto &c : cases) {
        select(c.page);
        sheet->resizePageViews(false);
        ASSERT_EQ(sheet->pageViews().size(), 1u);
        EXPECT_EQ(sheet->pageViews()[0]->page(), mBook->pageAtIndex(c.page));
        EXPECT_EQ(rectText(sheet->spreadRect()), rectText(c.frame)) << c.page;
        EXPECT_EQ(rectText(sheet->pageViews()[0]->frame()), rectText(c.frame)) << c.page;
        EXPECT_NEAR(sheet->drawingScale(), c.scale, 1e-4) << c.page;
        EXPECT_TRUE(NSEqualRects(sheet->overlayView()->frame(), sheet->bounds()));
    }
}

TEST_F(EditorProductViewsTest, APhotoGreetingCardShowsItsCurrentPageAlone)
{
    makeBook(9, 2);
    KRCardSinglePanelView *card = show<KRCardSinglePanelView>(NSMakeRect(0, 0, 1000, 700));
    select(1);
    card->resizePageViews(false);
    ASSERT_EQ(card->pageViews().size(), 1u);
    EXPECT_EQ(card->pageViews()[0]->page(), mBook->pageAtIndex(1));
    EXPECT_EQ(rectText(card->spreadRect()), rectText(NSMakeRect(73, 30, 853.33337f, 640)));
}

// A postcard of a 400 x 300 front and a smaller 300 x 150 back, by hand: the
// box 890 x 610 shares its width 4 : 3, the front 508.571 x 381.429, the back
// 381.429 x 190.714 (its own ratio 2); together 910 wide at (45, 159.29)
// floored, the back 20 points after the front and centred in the height.
TEST_F(EditorProductViewsTest, APostcardsBackTakesItsOwnSizeAndScale)
{
    makeBook(10, 2);
    mBook->pageAtIndex(0)->setPageSize(NSMakeSize(400, 300));
    mBook->pageAtIndex(1)->setPageSize(NSMakeSize(300, 150));
    KRCardTwoPanelView *card = show<KRCardTwoPanelView>(NSMakeRect(0, 0, 1000, 700));
    select(1);
    card->resizePageViews(false);
    EXPECT_EQ(rectText(card->pageBoundsLeft()), rectText(NSMakeRect(45, 159, 508.57144f, 381.42859f)));
    EXPECT_EQ(rectText(card->pageBoundsRight()), rectText(NSMakeRect(573, 254, 381.42856f, 190.71428f)));
    EXPECT_EQ(rectText(card->pageViews()[0]->frame()), rectText(card->pageBoundsLeft()));
    EXPECT_EQ(rectText(card->pageViews()[1]->frame()), rectText(card->pageBoundsRight()));
    EXPECT_NEAR(card->drawingScale(), 508.571 / 400, 1e-4);
    EXPECT_NEAR(card->pageViews()[1]->localDrawingScale(), 381.429 / 300, 1e-4);
    EXPECT_EQ(card->currentPageView(), card->pageViews()[1]) << "the odd page on the right";
}

// A postcard of a 400 x 300 front and a 200 x 150 back in 1000 x 600, by
// hand: the box 890 x 510 shares its width 2 : 1, the front 593.333 x 445 at
// (45, 77.5), the back 296.667 x 222.5 at (658.333, 188.75), origins floored;
// both at 1.48333.
TEST_F(EditorProductViewsTest, APostcardsHalfSizedBackHasTheFrontsScale)
{
    makeBook(10, 2);
    mBook->pageAtIndex(0)->setPageSize(NSMakeSize(400, 300));
    mBook->pageAtIndex(1)->setPageSize(NSMakeSize(200, 150));
    KRCardTwoPanelView *card = show<KRCardTwoPanelView>(NSMakeRect(0, 0, 1000, 600));
    select(1);
    card->resizePageViews(false);
    EXPECT_EQ(rectText(card->pageBoundsLeft()), rectText(NSMakeRect(45, 77, 593.33334f, 445)));
    EXPECT_EQ(rectText(card->pageBoundsRight()), rectText(NSMakeRect(658, 188, 296.66666f, 222.5f)));
    EXPECT_NEAR(card->pageViews()[0]->localDrawingScale(), 1.48333, 1e-4);
    EXPECT_NEAR(card->pageViews()[1]->localDrawingScale(), 1.48333, 1e-4);
}

namespace {

// The panel being edited in a folded or two-panel card wears a focus ring,
// the selection blue (0.22, 0.47, 0.85), in the three points outside its
// frame while nothing on it is chosen; the other panel wears none.
TEST_F(EditorProductViewsTest, ThePanelBeingEditedWearsAFocusRingWhileNothingIsChosen)
{
    auto blue = [this](int x, int y) {
        const booktest::Pixel p = booktest::windowPixel(mWindow.get(), x, y);
        return std::abs(p.r - 56) <= 1 && std::abs(p.g - 120) <= 1 && std::abs(p.b - 217) <= 1;
    };
    mWindow->makeKeyAndOrderFront(nullptr);
    for (int code : {4, 10}) {
        makeBook(code, 4);
        KRBookView *card = code == 4 ? static_cast<KRBookView *>(show<KRCardThreePanelView>(NSMakeRect(0, 0, 1000, 700)))
                                     : show<KRCardTwoPanelView>(NSMakeRect(0, 0, 1000, 700));
        select(1);
        card->resizePageViews(false);
        KRPageView *current = card->currentPageView();
        ASSERT_TRUE(current) << code;
        KRPageView *other = nullptr;
        for (KRPageView *v : card->pageViews())
            if (v != current) other = v;
        ASSERT_TRUE(other) << code;
        auto left = [](KRPageView *v) {
            const NSRect f = v->frame();
            return std::pair<int, int>{int(std::floor(f.origin.x)) - 2, int(NSMidY(f))};
        };
        auto [x, y] = left(current);
        EXPECT_TRUE(blue(x, y)) << code;
        auto [ox, oy] = left(other);
        EXPECT_FALSE(blue(ox, oy)) << code;
        auto element = makeRef<KRImageElement>();
        current->page()->addElement(Ref<KRPageElement>(element), false);
        current->page()->addToSelection(Ref<KRPageElement>(element));
        card->setNeedsDisplay(true);
        EXPECT_FALSE(blue(x, y)) << code << " with a choice";
        mView->removeFromSuperview();
    }
    mWindow->close();
}

}  // namespace
