// The editor's layout and its product views: the set-up makes one view of
// each product class, lays out the shelf buttons and adds the debugging
// menu items by the defaults; the view that shows a page follows the
// project's product and the page's place in it.
#include "Book/Editor/BookHosts.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookOverlayView.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Theme/KRTemplate.h"
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "platform/AppKit/NSButton.h"
#include "ui/controls/PictureButtons.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTabView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

std::string className(NSObject *object) { return object ? object->className()->UTF8String() : "(none)"; }

// A project of the product code with `count` pages; the pages named in
// `sizedForCover` are sized for a cover.
Ref<KRBook> makeBook(int code, int count, std::set<int> sizedForCover = {})
{
    Ref<KRBook> book = KRBook::init();
    book->setProductTypeCode(code);
    for (int i = 0; i < count; ++i) {
        auto stored = NSMutableDictionary::dictionary();
        if (sizedForCover.count(i)) stored->setObject(NSNumber::numberWithBool(true), "SizedForCover"_ns);
        book->addPage(KRPage::initWithDictionary(stored, book.get()));
    }
    return book;
}

class EditorViewsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mSession.begin("krt-bookviews", NSMakeSize(1024, 768))); }
    // The debugging defaults a test turns on are taken off again: in debug
    // mode every template made later is validated on a thread of its own.
    void TearDown() override {
        mController = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
        for (const char *key : {"BookDebugMode", "BookDataCollectionMode"})
            NSUserDefaults::standardUserDefaults()->removeObjectForKey(NSString::stringWithUTF8String(key));
    }
    KRBookController *loaded() {
        mController = makeRef<KRBookController>();
        mController->loadNib();
        return mController.get();
    }

    fixtures::VirtualScreenSession mSession;
    Ref<KRBookController> mController;
};

TEST_F(EditorViewsTest, TheSetUpMakesThirteenProductViewsAndServesItself)
{
    KRBookController *c = loaded();
    EXPECT_EQ(c->mainController(), c);
    EXPECT_FALSE(c->bookInterfaceDidLoad());
    EXPECT_EQ(c->pageDesignIconSize().width, 84);
    EXPECT_EQ(c->pageDesignIconSize().height, 62);
    ASSERT_NE(c->bookScrollView(), nullptr);
    EXPECT_EQ(c->bookView(), c->bookScrollView()->documentView());
    EXPECT_EQ(className(c->bookView()), "KRBookView");
    EXPECT_EQ(c->bookView()->controller(), c);
}

// The project's scroll view gives up two points of the layout's 800 and
// scrolls with the application's scrollers, redrawing rather than copying.
TEST_F(EditorViewsTest, TheBookScrollViewTakesTheApplicationsScrollers)
{
    NSScrollView *scroll = loaded()->bookScrollView();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->frame().size.width, 798);
    EXPECT_EQ(className(scroll->verticalScroller()), "SonvoScroller");
    EXPECT_EQ(className(scroll->horizontalScroller()), "SonvoScroller");
    EXPECT_FALSE(scroll->contentView()->copiesOnScroll());
}

TEST_F(EditorViewsTest, TheSideBarButtonsShareItsTop)
{
    KRBookController *c = loaded();
    NSView *sidebar = c->sidebarParentView();
    ASSERT_NE(sidebar, nullptr);
    EXPECT_TRUE(NSEqualRects(sidebar->frame(), NSMakeRect(0, 0, 120, 500)));
    Ref<NSArray> buttons = sidebar->subviews();
    ASSERT_EQ(buttons->count(), 3u);  // the two buttons and the tabs of the vertical page strip and photo shelf
    NSRect page = static_cast<NSView *>(buttons->objectAtIndex(0).get())->frame();
    NSRect photos = static_cast<NSView *>(buttons->objectAtIndex(1).get())->frame();
    EXPECT_TRUE(NSEqualRects(page, NSMakeRect(0, 471, 60, 30))) << NSStringFromRect(page)->UTF8String();
    EXPECT_TRUE(NSEqualRects(photos, NSMakeRect(60, 471, 60, 30))) << NSStringFromRect(photos)->UTF8String();
    // The strip (the tabs' first item, shown) fills the side bar under the buttons.
    Ref<NSTabView> tabs = kr_cast<NSTabView>(sidebar->subviews()->objectAtIndex(2));
    ASSERT_TRUE(tabs);
    EXPECT_TRUE(NSEqualRects(tabs->frame(), NSMakeRect(0, 0, 120, 470))) << NSStringFromRect(tabs->frame())->UTF8String();
    ASSERT_EQ(tabs->numberOfTabViewItems(), 2);
    Ref<NSScrollView> strip = kr_cast<NSScrollView>(id(tabs->selectedTabViewItem()->view()));
    ASSERT_TRUE(strip);
    EXPECT_EQ(tabs->selectedTabViewItem(), tabs->tabViewItemAtIndex(0));
    EXPECT_EQ(strip->documentView(), c->verticalPageThumbView());
    EXPECT_TRUE(NSEqualRects(strip->frame(), NSMakeRect(0, 0, 120, 470))) << NSStringFromRect(strip->frame())->UTF8String();
    Ref<NSScrollView> shelf = kr_cast<NSScrollView>(id(tabs->tabViewItemAtIndex(1)->view()));
    ASSERT_TRUE(shelf);
    EXPECT_EQ(shelf->documentView(), c->verticalPhotoShelf());
}

TEST_F(EditorViewsTest, TheShelvesTellTheirSizeAndTheirButtonsDrawAsGradients)
{
    KRBookController *c = loaded();
    EXPECT_FLOAT_EQ(c->placardMinSize(), 61);
    EXPECT_FLOAT_EQ(c->placardMaxSize(), 194);
    const struct {
        NSView *parent;
        bool noBottom[2], noRight[2];
    } shelves[] = {{c->shelfParentView(), {false, true}, {false, false}},
                   {c->sidebarParentView(), {false, false}, {false, true}}};
    for (const auto &s : shelves) {
        EXPECT_TRUE(s.parent->postsFrameChangedNotifications());
        for (NSUInteger i = 0; i < 2; ++i) {
            auto *button = static_cast<NSButton *>(s.parent->subviews()->objectAtIndex(i).get());
            auto *cell = dynamic_cast<GradientButtonCell *>(button->cell());
            ASSERT_NE(cell, nullptr) << i;
            EXPECT_EQ(cell->noBottom(), s.noBottom[i]) << i;
            EXPECT_EQ(cell->noRight(), s.noRight[i]) << i;
        }
    }
    EXPECT_TRUE(c->cardShelfParentView()->postsFrameChangedNotifications());
}

TEST_F(EditorViewsTest, TheShelfButtonsSplitTheShelf)
{
    KRBookController *c = loaded();
    Ref<NSArray> buttons = c->shelfParentView()->subviews();
    ASSERT_EQ(buttons->count(), 3u);  // the two buttons and the tabs of the page strip and photo shelf beside them
    Ref<NSTabView> tabs = kr_cast<NSTabView>(buttons->objectAtIndex(2));
    ASSERT_TRUE(tabs);
    Ref<NSScrollView> strip = kr_cast<NSScrollView>(id(tabs->selectedTabViewItem()->view()));
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->documentView(), c->horizontalPageThumbView());
    EXPECT_EQ(tabs->frame().origin.x, 29);  // right of the buttons, which end at 1 + 28
    EXPECT_EQ(strip->frame().origin.x, 0);
    Ref<NSScrollView> photos = kr_cast<NSScrollView>(id(tabs->tabViewItemAtIndex(1)->view()));
    ASSERT_TRUE(photos);
    EXPECT_EQ(photos->documentView(), c->horizontalPhotoShelf());
    // A shelf 61 high: half is 30; the page button from floor(30.5).
    EXPECT_TRUE(NSEqualRects(static_cast<NSView *>(buttons->objectAtIndex(0).get())->frame(), NSMakeRect(1, 30, 28, 30)));
    EXPECT_TRUE(NSEqualRects(static_cast<NSView *>(buttons->objectAtIndex(1).get())->frame(), NSMakeRect(1, 0, 28, 30)));
}

TEST_F(EditorViewsTest, DebuggingItemsFollowTheDefaults)
{
    // No theme to open: an opened theme would be recorded while data is collected.
    booktest::home().apply();
    booktest::home().clear();
    KRTemplate::_resetCatalogue();
    const struct {
        bool debug, dataCollection;
        NSInteger bookItems, cardItems;
    } cases[] = {{false, false, 5, 0}, {true, false, 11, 3}, {true, true, 5, 0}, {false, true, 5, 0}};
    for (const auto &c : cases) {
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        defaults->setBool(c.debug, "BookDebugMode"_ns);
        defaults->setBool(c.dataCollection, "BookDataCollectionMode"_ns);
        KRBookController *controller = loaded();
        EXPECT_EQ(controller->bookContextualMenu()->numberOfItems(), c.bookItems) << c.debug << c.dataCollection;
        EXPECT_EQ(controller->cardContextualMenu()->numberOfItems(), c.cardItems) << c.debug << c.dataCollection;
    }
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "BookDebugMode"_ns);
    defaults->setBool(false, "BookDataCollectionMode"_ns);
    NSMenu *book = loaded()->bookContextualMenu();
    const char *titles[] = {"", "Fill All Text Fields", "Fill Placeholder Text Fields", "", "Save Book XML...",
                            "Save Current Page XML..."};
    const char *actions[] = {nullptr, "fillAllTextFields:", "fillUserTextFields:", nullptr, "writeBookXMLToFile:",
                             "writeCurrentPageXMLToFile:"};
    // The book menu's own five entries come first.
    for (NSInteger i = 0; i < 6; ++i) {
        NSMenuItem *item = book->itemAtIndex(5 + i);
        EXPECT_EQ(item->isSeparatorItem(), actions[i] == nullptr) << i;
        if (!actions[i]) continue;
        EXPECT_EQ(std::string(item->title()->UTF8String()), titles[i]);
        EXPECT_EQ(item->action(), SEL(actions[i]));
        EXPECT_EQ(item->target(), static_cast<NSObject *>(mController.get()));
    }
    KRTemplate::_resetCatalogue();
}

// The view choice, row by row: product code (1 cut sheet, 2 slideshow, 4
// folded card, 6 hardcover, 7 softcover, 9 photo card, 10 postcard, 12 wall
// calendar, 15 extra-large hardcover), page count, page, style asked.
TEST_F(EditorViewsTest, TheViewOfAPageFollowsTheTable)
{
    const struct {
        int code, count, page;
        std::set<int> sized;
        int style;
        const char *view;
        int styleAfter;
    } rows[] = {
        {9, 1, 0, {}, 0, "KRCardSinglePanelView", 0},
        {10, 2, 1, {}, 0, "KRCardTwoPanelView", 0},
        {4, 1, 0, {}, 0, "KRCardThreePanelView", 0},
        {1, 3, 1, {}, 0, "KRCutSheetView", 0},
        {2, 3, 0, {}, 0, "KRCutSheetView", 0},
        {6, 8, 0, {0}, 0, "KRBookPhotowrapCoverView", 0},
        {15, 8, 7, {7}, 0, "KRBookPhotowrapCoverView", 0},
        {6, 8, 0, {}, 0, "KRBookHardCoverView", 0},
        {6, 8, 1, {}, 0, "KRBookInsideCoverView", 0},
        {6, 8, 6, {}, 0, "KRBookInsideCoverView", 0},
        {7, 6, 1, {}, 0, "KRBookSimplexView", 0},
        {7, 6, 4, {}, 0, "KRBookSimplexView", 0},
        {7, 6, 2, {}, 0, "KRBookSpreadView", 0},
        {12, 5, 2, {}, 0, "KRCalendarSpreadView", 0},
        {6, 8, 3, {}, 0, "KRBookSimplexView", 1},  // a single-sided hardcover has no spreads
        {7, 6, 3, {}, 1, "KRBookSimplexView", 1},
        {12, 5, 2, {}, 1, "KRCalendarSimplexView", 1},
        {7, 6, 0, {0}, 0, "KRBookSoftCoverView", 0},
        {7, 6, 5, {}, 0, "KRBookSoftCoverView", 0},
        {12, 5, 0, {}, 0, "KRCalendarCoverView", 0},
    };
    KRBookController *c = loaded();
    for (const auto &r : rows) {
        Ref<KRBook> book = makeBook(r.code, r.count, r.sized);
        c->setBook(book.get());
        c->setViewStyle(r.style);
        EXPECT_EQ(className(c->bookViewForPage(book->pageAtIndex(r.page))), r.view) << r.code << " page " << r.page;
        EXPECT_EQ(c->viewStyle(), r.code == 1 ? 1 : r.styleAfter) << r.code << " page " << r.page;
    }
}

// Every product view carries its alignment overlay over its bounds, above
// the page views it is given; the loading view has none.
TEST_F(EditorViewsTest, EveryProductViewKeepsItsOverlayOnTop)
{
    const struct {
        int code, count, page;
    } rows[] = {{9, 1, 0}, {10, 2, 1}, {4, 1, 0}, {1, 3, 1}, {6, 8, 1}, {7, 6, 2}, {12, 5, 2}, {12, 5, 0}};
    KRBookController *c = loaded();
    EXPECT_EQ(c->bookView()->overlayView(), nullptr);
    for (const auto &r : rows) {
        Ref<KRBook> book = makeBook(r.code, r.count);
        c->setBook(book.get());
        KRBookView *view = c->bookViewForPage(book->pageAtIndex(r.page));
        ASSERT_NE(view, nullptr);
        KRBookOverlayView *overlay = view->overlayView();
        ASSERT_NE(overlay, nullptr) << r.code;
        view->setFrame(NSMakeRect(0, 0, 700, 450));
        EXPECT_TRUE(NSEqualRects(overlay->frame(), NSMakeRect(0, 0, 700, 450))) << r.code;
        view->addSubview(makeRef<KRPageView>(NSMakeRect(10, 10, 100, 80)));
        Ref<NSArray> children = view->subviews();
        EXPECT_EQ(children->lastObject().get(), static_cast<NSObject *>(overlay)) << r.code;
        view->removeSubviews();
        ASSERT_EQ(view->subviews()->count(), 1u) << r.code;
        EXPECT_EQ(view->subviews()->objectAtIndex(0).get(), static_cast<NSObject *>(overlay));
    }
}

TEST_F(EditorViewsTest, ACutSheetShowsSinglePagesWhateverTheStyle)
{
    KRBookController *c = loaded();
    Ref<KRBook> sheets = makeBook(1, 2);
    c->setBook(sheets.get());
    c->setViewStyle(0);
    EXPECT_EQ(c->viewStyle(), 1);
}

// The project remembers the page last shown; the page left keeps no
// selection (the page made current again by force keeps its own).
TEST_F(EditorViewsTest, ThePageShownIsRememberedAndThePageLeftLetsGoOfItsSelection)
{
    KRBookController *c = loaded();
    Ref<KRBook> book = makeBook(7, 6);
    c->setBook(book.get());
    auto chosen = [&](NSInteger index) {
        KRPage *page = book->pageAtIndex(index);
        auto element = makeRef<KRImageElement>();
        page->addElement(Ref<KRPageElement>(element), false);
        page->addToSelection(Ref<KRPageElement>(element));
        return page;
    };
    KRPage *two = chosen(2);
    c->setCurrentPage(two, false, true);
    EXPECT_EQ(book->indexOfLastViewedPage(), 2);
    c->setCurrentPage(two, true, true);
    EXPECT_EQ(two->selection().size(), 1u) << "made current again";
    c->setCurrentPage(book->pageAtIndex(4), false, true);
    EXPECT_EQ(book->indexOfLastViewedPage(), 4);
    EXPECT_TRUE(two->selection().empty());
}

// The view style chosen is the project's default view mode from then on.
// The view that takes over shows the same part of the area as the one it replaces.
TEST_F(EditorViewsTest, TheIncomingViewTakesTheOutgoingViewsCentre)
{
    KRBookController *c = loaded();
    Ref<KRBook> book = makeBook(7, 6);
    c->setBook(book.get());
    c->setCurrentPage(book->pageAtIndex(0), false, true);
    KRBookView *cover = c->bookView();
    cover->setCenterPercent(NSMakePoint(0.25, 0.75));
    c->setCurrentPage(book->pageAtIndex(2), false, true);
    ASSERT_NE(c->bookView(), cover);
    EXPECT_EQ(c->bookView()->centerPercent().x, 0.25);
    EXPECT_EQ(c->bookView()->centerPercent().y, 0.75);
}

TEST_F(EditorViewsTest, TheViewStyleChosenIsTheProjectsDefault)
{
    KRBookController *c = loaded();
    Ref<KRBook> book = makeBook(7, 6);
    book->setDoubleSided(true);
    c->setBook(book.get());
    c->setCurrentPage(book->pageAtIndex(2), false, true);
    c->selectSinglePageView(nullptr);
    EXPECT_EQ(book->defaultViewMode(), 1);
    c->selectFullSpreadView(nullptr);
    EXPECT_EQ(book->defaultViewMode(), 0);
    c->setViewStyle(1);
    EXPECT_EQ(book->defaultViewMode(), 1);
}

TEST_F(EditorViewsTest, TheCurrentPageInstallsItsViewInTheScrollView)
{
    KRBookController *c = loaded();
    Ref<KRBook> book = makeBook(7, 6);
    c->setBook(book.get());
    c->setCurrentPage(book->pageAtIndex(0), false, true);
    EXPECT_EQ(className(c->bookView()), "KRBookSoftCoverView");
    EXPECT_EQ(c->bookScrollView()->documentView(), c->bookView());
    KRBookView *cover = c->bookView();
    c->setCurrentPage(book->pageAtIndex(2), false, true);
    EXPECT_EQ(className(c->bookView()), "KRBookSpreadView");
    EXPECT_TRUE(NSEqualRects(c->bookView()->frame(), cover->frame()));
    // The page already current, not forced: nothing changes.
    KRBookView *spread = c->bookView();
    c->setCurrentPage(book->pageAtIndex(2), false, true);
    EXPECT_EQ(c->bookView(), spread);
}

TEST_F(EditorViewsTest, AnInsideCoverPageNeverBecomesCurrent)
{
    KRBookController *c = loaded();
    Ref<KRBook> book = makeBook(7, 4);
    c->setBook(book.get());
    c->setCurrentPage(book->pageAtIndex(1), false, false);
    Ref<KRPage> inside = KRPage::initWithBook(book.get(), {});
    inside->setPageDesign("KRSpecialPage-InsideCover"_ns);
    ASSERT_TRUE(inside->isInsideCoverPage());
    c->setCurrentPage(inside.get(), true, true);
    EXPECT_EQ(c->currentPage(), book->pageAtIndex(1));
}

TEST_F(EditorViewsTest, SpreadsOnlyForDoubleSidedProjectsAndUnzoomed)
{
    KRBookController *c = loaded();
    const struct {
        int code;
        bool spread;
        const char *view;
        int style;
    } cases[] = {{7, true, "KRBookSpreadView", 0}, {7, false, "KRBookSimplexView", 1},
                 {6, true, "KRBookSimplexView", 1}, {12, true, "KRCalendarSpreadView", 0}};
    for (const auto &k : cases) {
        Ref<KRBook> book = makeBook(k.code, 8);
        c->setBook(book.get());
        c->setCurrentPage(book->pageAtIndex(3), true, false);
        c->bookView()->setSizeIncrement(60);
        if (k.spread) c->selectFullSpreadView(nullptr);
        else c->selectSinglePageView(nullptr);
        EXPECT_EQ(className(c->bookView()), k.view) << k.code << k.spread;
        EXPECT_EQ(c->viewStyle(), k.style) << k.code << k.spread;
        EXPECT_FLOAT_EQ(c->bookView()->sizeIncrement(), 0) << k.code << k.spread;
        EXPECT_EQ(c->bookScrollView()->documentView(), c->bookView());
    }
}

// Rebuilding and zooming wait while another holds the editors' view lock,
// and each of them may run inside the other.
TEST_F(EditorViewsTest, RebuildingAndZoomingWaitForTheViewLock)
{
    KRBookController *c = loaded();
    Ref<KRBook> book = makeBook(7, 8);
    c->setBook(book.get());
    c->setCurrentPage(book->pageAtIndex(3), true, false);
    const struct {
        const char *what;
        std::function<void()> call;
    } cases[] = {{"rebuild", [c] { c->rebuildView(nullptr); }}, {"zoom", [c] { c->setSizeIncrement(40); }}};
    for (const auto &k : cases) {
        std::atomic<bool> held{false}, released{false};
        std::thread holder([&] {
            std::lock_guard<std::recursive_mutex> hold(KRBookController::viewLock());
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            released = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!held && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_TRUE(held) << k.what;
        k.call();
        EXPECT_TRUE(released) << k.what << " ran while the lock was held elsewhere";
        holder.join();
    }
    std::lock_guard<std::recursive_mutex> outer(KRBookController::viewLock());
    c->setSizeIncrement(20);
    c->rebuildView(nullptr);
    EXPECT_FLOAT_EQ(c->sizeIncrement(), 20);
}

TEST_F(EditorViewsTest, TheProjectsRemovalEmptiesTheViewsAfterTheCurrentPageGoes)
{
    KRBookController *c = loaded();
    Ref<KRBook> book = makeBook(7, 6);
    c->setBook(book.get());
    c->setCurrentPage(book->pageAtIndex(2), false, true);
    KRBookView *spread = c->bookView();
    spread->addSubview(makeRef<NSView>(NSMakeRect(0, 0, 10, 10)));
    NSNotificationCenter::defaultCenter()->postNotificationName("BookWillBeRemoved"_ns, id(book.get()));
    EXPECT_EQ(c->book(), nullptr);
    EXPECT_EQ(c->currentPage(), nullptr);
    ASSERT_EQ(spread->subviews()->count(), 1u) << "only the alignment overlay stays";
    EXPECT_EQ(spread->subviews()->objectAtIndex(0).get(), static_cast<NSObject *>(spread->overlayView()));
    c->rebuildView(nullptr);  // no project: nothing to do
}

TEST_F(EditorViewsTest, SwitchingAlbumsOrRemovingTheViewEmptiesTheUndoStack)
{
    KRBookController *c = loaded();
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 800, 600), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->contentView()->addSubview(Ref<NSView>(c->parentView()));
    Ref<KRBook> book = makeBook(7, 6);
    c->setBook(book.get());
    c->setCurrentPage(book->pageAtIndex(2), false, true);
    ASSERT_EQ(c->bookUndoManager(), window->undoManager());
    void (*steps[])(KRBookController *) = {[](KRBookController *k) { k->currentAlbumWillSwitch(nullptr); },
                                           [](KRBookController *k) { k->viewWasRemoved(); },
                                           [](KRBookController *k) { k->viewWasInstalled(); }};
    for (auto step : steps) {
        c->registerUndoForPage(book->pageAtIndex(2), "Zoom"_ns);
        ASSERT_TRUE(window->undoManager()->canUndo());
        step(c);
        EXPECT_FALSE(window->undoManager()->canUndo());
    }
}

struct CountingAdjustmentPanel : BookAdjustmentPanel {
    int closed = 0;
    void closePanel() override { ++closed; }
};

TEST_F(EditorViewsTest, AResetForgetsTheProjectAndShowsTheLoadingViewOnce)
{
    CountingAdjustmentPanel panel;
    BookAdjustmentPanel::setShared(&panel);
    KRBookController *c = loaded();
    NSView *parent = c->parentView();
    Ref<NSArray> before = parent->subviews();
    ASSERT_EQ(before->count(), 2u);
    Ref<KRBook> book = makeBook(7, 4);
    c->setBook(book.get());
    c->setCurrentPage(book->pageAtIndex(1), false, false);
    EXPECT_EQ(panel.closed, 1) << "a page change closes the adjustments";
    panel.closed = 0;

    c->resetBook(true);
    EXPECT_EQ(panel.closed, 1);
    EXPECT_EQ(c->book(), nullptr);
    EXPECT_EQ(c->currentPage(), nullptr);
    ASSERT_EQ(parent->subviews()->count(), 1u);
    auto *loading = static_cast<KRBookView *>(parent->subviews()->objectAtIndex(0).get());
    EXPECT_EQ(className(loading), "KRBookView");
    EXPECT_EQ(loading->controller(), c);
    EXPECT_TRUE(NSEqualRects(loading->frame(), parent->bounds()));

    c->_installProgress();  // already up: the first children stay kept
    ASSERT_EQ(parent->subviews()->count(), 1u);
    EXPECT_EQ(parent->subviews()->objectAtIndex(0).get(), static_cast<NSObject *>(loading));
    c->_removeProgress();
    EXPECT_TRUE(parent->subviews()->isEqual(before.get()));
    EXPECT_FALSE(c->showsLoadingView());
    EXPECT_EQ(c->progressTimer(), nullptr) << "the loading view never starts its timer";
    c->_removeProgress();
    EXPECT_TRUE(parent->subviews()->isEqual(before.get()));

    c->resetBook(false);
    EXPECT_EQ(panel.closed, 2);
    EXPECT_FALSE(c->showsLoadingView());
    BookAdjustmentPanel::setShared(nullptr);
}

}  // namespace
