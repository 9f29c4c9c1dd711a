// The editor's shelf: the two buttons of each shelf say whether the page
// strip or the photos show, the project keeps the choice, and a shelf that
// changes size lays its buttons out again (the horizontal shelf splits its
// height, the calendar side bar its width along its top). The page strip
// scrolls to its first or last page on request.
#include "Book/Editor/KRBookController.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "Book/Editor/Views/KRPageThumbCell.h"
#include "Book/Editor/Views/KRPageThumbView.h"
#include "platform/AppKit/NSButton.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSImage.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include "ui/controls/KRToolbarView.h"

#include "ui/controls/OurSplitView.h"

#include "platform/Graphics/NSColor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string rectText(NSRect r) { return NSStringFromRect(r)->UTF8String(); }

class EditorShelfTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-bookshelf", NSMakeSize(1024, 768)));
        mController = makeRef<KRBookController>();
        mController->loadNib();
        mBook = KRBook::init();
        mBook->setProductTypeCode(7);
        mBook->addPage(KRPage::initWithDictionary(NSMutableDictionary::dictionary(), mBook.get()));
        mController->setBook(mBook.get());
    }
    void TearDown() override {
        mController = nullptr;
        mBook = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    NSButton *button(NSView *parent, NSUInteger i) {
        return static_cast<NSButton *>(parent->subviews()->objectAtIndex(i).get());
    }

    fixtures::VirtualScreenSession mSession;
    Ref<KRBookController> mController;
    Ref<KRBook> mBook;
};

TEST_F(EditorShelfTest, TheButtonsShowWhichShelfIsUp)
{
    const struct {
        bool strip;
        NSInteger pagesState, photosState;
        const char *pagesImage, *photosImage;
    } rows[] = {
        {true, NSOnState, NSOffState, "button_bookpages-H", "button_bookphotos-N"},
        {false, NSOffState, NSOnState, "button_bookpages-N", "button_bookphotos-H"},
        // A second time changes nothing.
        {false, NSOffState, NSOnState, "button_bookpages-N", "button_bookphotos-H"},
        {true, NSOnState, NSOffState, "button_bookpages-H", "button_bookphotos-N"},
    };
    for (const auto &r : rows) {
        if (r.strip) mController->_showPageThumbView(false);
        else mController->_showUnplacedPhotosView(false);
        EXPECT_EQ(mBook->thumbViewShowing(), r.strip);
        for (NSView *parent : {mController->shelfParentView(), mController->sidebarParentView()}) {
            NSButton *pages = button(parent, 0), *photos = button(parent, 1);
            EXPECT_EQ(pages->state(), r.pagesState) << r.strip;
            EXPECT_EQ(photos->state(), r.photosState) << r.strip;
            Ref<NSImage> pagesImage = NSImage::imageNamed(NSString::stringWithUTF8String(r.pagesImage));
            Ref<NSImage> photosImage = NSImage::imageNamed(NSString::stringWithUTF8String(r.photosImage));
            ASSERT_TRUE(pagesImage && photosImage) << "the buttons' art is missing";
            EXPECT_EQ(pages->image().get(), pagesImage.get());
            EXPECT_EQ(pages->alternateImage().get(), pagesImage.get());
            EXPECT_EQ(photos->image().get(), photosImage.get());
        }
    }
}

TEST_F(EditorShelfTest, TheShelfOnScreenIsTheStripOrThePhotos)
{
    mController->placeShelfForProductType(KRBookController::kBookProduct);
    auto photos = makeRef<NSView>(NSMakeRect(0, 0, 100, 61));
    mController->setUnplacedPhotosView(photos.get());
    mController->_showUnplacedPhotosView(false);
    EXPECT_EQ(mController->shelfView(), photos.get());
    EXPECT_FALSE(photos->isHidden());
    EXPECT_TRUE(mController->pageThumbView()->isHidden());
    mController->showPageThumbView(nullptr);
    EXPECT_EQ(mController->shelfView(), mController->pageThumbView());
    EXPECT_TRUE(photos->isHidden());
    EXPECT_FALSE(mController->pageThumbView()->isHidden());
}

TEST_F(EditorShelfTest, AHorizontalShelfSplitsItsHeightBetweenItsButtons)
{
    mController->placeShelfForProductType(KRBookController::kBookProduct);
    NSView *shelf = mController->shelfParentView();
    ASSERT_EQ(mController->activeShelfParentView(), shelf);
    const struct {
        CGFloat height;
        NSRect pages, photos;
    } rows[] = {
        // half = floor(61 / 2) = 30: the page button on top, the photo button takes the odd point.
        {61, {{0, 31}, {28, 30}}, {{0, 0}, {28, 31}}},
        {80, {{0, 40}, {28, 40}}, {{0, 0}, {28, 40}}},
        {101, {{0, 51}, {28, 50}}, {{0, 0}, {28, 51}}},
    };
    for (const auto &r : rows) {
        shelf->setFrame(NSMakeRect(0, 0, 500 + r.height, r.height));  // a new size each time
        EXPECT_EQ(rectText(button(shelf, 0)->frame()), rectText(r.pages)) << r.height;
        EXPECT_EQ(rectText(button(shelf, 1)->frame()), rectText(r.photos)) << r.height;
    }
}

TEST_F(EditorShelfTest, TheSideBarSplitsItsWidthAlongItsTop)
{
    mController->placeShelfForProductType(KRBookController::kCalendarProduct);
    NSView *sidebar = mController->sidebarParentView();
    ASSERT_EQ(mController->activeShelfParentView(), sidebar);
    const struct {
        NSSize size;
        NSRect pages, photos;
    } rows[] = {
        {{121, 500}, {{0, 470}, {60, 30}}, {{60, 470}, {61, 30}}},
        {{200, 300}, {{0, 270}, {100, 30}}, {{100, 270}, {100, 30}}},
    };
    for (const auto &r : rows) {
        sidebar->setFrame(NSRect{{0, 0}, r.size});
        EXPECT_EQ(rectText(button(sidebar, 0)->frame()), rectText(r.pages));
        EXPECT_EQ(rectText(button(sidebar, 1)->frame()), rectText(r.photos));
    }
}

// Books and calendars share the placard with the project's scroll view, whichever shelf is up.
TEST_F(EditorShelfTest, BooksAndCalendarsSplitTheProjectsScrollViewWithTheirShelf)
{
    for (int kind : {KRBookController::kBookProduct, KRBookController::kCalendarProduct}) {
        mController->placeShelfForProductType(kind);
        NSView *placarded = mController->placardParentView();
        ASSERT_NE(placarded, nullptr);
        EXPECT_EQ(mController->bookPlacardParentView(), placarded) << kind;
        EXPECT_EQ(mController->calendarPlacardParentView(), placarded) << kind;
        EXPECT_EQ(placarded, static_cast<NSView *>(mController->bookScrollView())) << kind;
    }
}

// The calendar's side bar, split off to the left, shows the toolbar's colour
// between its panes; the book's shelf below leaves the split view's colour be.
TEST_F(EditorShelfTest, TheSideBarsSplitViewTakesTheToolbarsColour)
{
    KRToolbarView *bar = mController->toolbar();
    ASSERT_NE(bar, nullptr);
    bar->setBackgroundColor(NSColor::colorWithCalibratedRed(0.2, 0.3, 0.4, 1));
    mController->placeShelfForProductType(KRBookController::kBookProduct);
    ASSERT_NE(mController->placardSplitView(), nullptr);
    EXPECT_EQ(mController->placardSplitView()->fillColor(), nullptr) << "no colour of its own";
    mController->placeShelfForProductType(KRBookController::kCalendarProduct);
    ASSERT_NE(mController->placardSplitView(), nullptr);
    EXPECT_EQ(mController->placardSplitView()->fillColor(), bar->backgroundColor().get());
}

TEST_F(EditorShelfTest, WithTheCardShelfUpNoButtonMoves)
{
    mController->placeShelfForProductType(KRBookController::kCardProduct);
    NSView *shelf = mController->shelfParentView();
    const NSRect before = button(shelf, 0)->frame();
    shelf->setFrame(NSMakeRect(0, 0, 700, 90));
    EXPECT_EQ(rectText(button(shelf, 0)->frame()), rectText(before));
}

TEST_F(EditorShelfTest, TheDefaultsShowTheStripAndTheProjectsViewMode)
{
    const struct {
        bool project;
        int mode, expected;
    } rows[] = {{true, 1, 1}, {true, 0, 0}, {false, 1, 0}};
    for (const auto &r : rows) {
        mController->setBook(r.project ? mBook.get() : nullptr);
        mBook->setDefaultViewMode(r.mode);
        mBook->setThumbViewShowing(false);
        mController->resetViewToDefaults();
        EXPECT_EQ(mController->viewStylePreference(), r.expected);
        EXPECT_EQ(mBook->thumbViewShowing(), r.project);
        EXPECT_EQ(button(mController->shelfParentView(), 0)->state(), NSOnState);
    }
}

// Forty pages make the strip longer than its shelf: the end brings the
// last cell into the visible area, the start the first (a moment later: the
// first cell waits for the strip's own scrolling).
TEST_F(EditorShelfTest, TheStripScrollsToItsFirstAndLastPage)
{
    for (int i = 1; i < 40; ++i) mBook->addPage(KRPage::initWithDictionary(NSMutableDictionary::dictionary(), mBook.get()));
    mController->placeShelfForProductType(KRBookController::kBookProduct);
    KRPageThumbView *strip = mController->pageThumbView();
    ASSERT_TRUE(strip);
    strip->resetCells();
    ASSERT_EQ(strip->cellCount(), 40);
    KRPageThumbCell *first = strip->cellAtIndex(0), *last = strip->cellAtIndex(39);
    // The two ends cannot show at once.
    ASSERT_GT(NSMaxX(last->frame()) - NSMinX(first->frame()), strip->visibleRect().size.width)
        << rectText(first->frame()) << rectText(last->frame()) << rectText(strip->visibleRect());
    mController->scrollThumbViewToEnd(nullptr);
    EXPECT_TRUE(NSContainsRect(strip->visibleRect(), last->frame())) << rectText(strip->visibleRect());
    EXPECT_FALSE(NSIntersectsRect(strip->visibleRect(), first->frame()));
    mController->scrollThumbViewToStart(nullptr);
    NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.05).get());
    EXPECT_TRUE(NSContainsRect(strip->visibleRect(), first->frame())) << rectText(strip->visibleRect());
    EXPECT_FALSE(NSIntersectsRect(strip->visibleRect(), last->frame()));
}

// Cards have no page strip: both requests do nothing.
TEST_F(EditorShelfTest, WithoutAStripTheScrollRequestsDoNothing)
{
    mController->placeShelfForProductType(KRBookController::kCardProduct);
    ASSERT_EQ(mController->pageThumbView(), nullptr);
    mController->scrollThumbViewToEnd(nullptr);
    mController->scrollThumbViewToStart(nullptr);
}

}  // namespace
