// The library window's controller on its own: the window its layout builds,
// the source list's rows choosing the document's current album (the
// program's modes may refuse one), the modes the program makes or leaves
// out, and the close button handed to the application.
#include "tests/Archive/ArchiveWindowFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace archive_test;
using WindowControllerTest = ArchiveWindowTest;

TEST_F(WindowControllerTest, TheLayoutConnectsTheWindowItsSourceListAndThePhotoTable)
{
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(layout.window->delegate(), static_cast<NSObject *>(c));
    ASSERT_NE(c->splitView(), nullptr);
    EXPECT_EQ(c->splitView()->subviewList().size(), 2u);
    EXPECT_EQ(c->albumView(), c->outlineView());
    EXPECT_EQ(c->photoView()->dataSource(), static_cast<NSObject *>(c));
    EXPECT_EQ(ArchiveController::front(), c);
    EXPECT_GE(rowNamed("Beach"), 0);
    EXPECT_GE(rowNamed("Garden"), 0);
}

// The window's size when it was built stays the base size however the window changes.
TEST_F(WindowControllerTest, TheBaseWindowSizeIsTheBuiltWindowsSize)
{
    const NSRect built = layout.window->frame();
    EXPECT_TRUE(NSEqualSizes(c->baseWindowSize(), built.size));
    EXPECT_GT(built.size.width, 0);
    layout.window->setFrame(NSMakeRect(built.origin.x, built.origin.y, built.size.width + 50, built.size.height + 40), false);
    EXPECT_TRUE(NSEqualSizes(c->baseWindowSize(), built.size));
}

TEST_F(WindowControllerTest, AClickedRowBecomesTheCurrentAlbumUnlessTheModesRefuseIt)
{
    const NSInteger beach = rowNamed("Beach"), garden = rowNamed("Garden");
    ASSERT_GE(beach, 0);
    ASSERT_GE(garden, 0);
    clickRow(c->outlineView(), beach);
    EXPECT_EQ(currentName(), "Beach");
    EXPECT_EQ(c->selectedAlbum(), c->currentAlbum());

    modes.refused = {"Garden"};
    clickRow(c->outlineView(), garden);
    EXPECT_EQ(currentName(), "Beach") << "a refused album is not made current";
    EXPECT_EQ(c->outlineView()->selectedRow(), beach) << "the row of the shown album stays chosen";

    modes.refused.clear();
    clickRow(c->outlineView(), garden);
    EXPECT_EQ(currentName(), "Garden");
}

// The window's left pane is the sectioned source list, and its row clicks
// reach the main area: the album clicked is the one the window shows.
TEST_F(WindowControllerTest, ARowClickInTheSourceListSwitchesTheAlbumTheWindowShows)
{
    ASSERT_NE(c->sourceList(), nullptr);
    EXPECT_EQ(c->sourceList()->controller(), c->sourceListController());
    EXPECT_EQ(c->sourceListController()->host(), static_cast<AlbumViewControllerHost *>(c));
    bool hasSection = false;
    for (NSInteger row = 0; row < c->outlineView()->numberOfRows(); ++row)
        hasSection = hasSection || kr_cast<AVSection>(c->outlineView()->itemAtRow(row).get());
    EXPECT_TRUE(hasSection) << "the list shows its section headers";
    const auto shownName = [this] {
        auto *album = kr_cast<Album>(c->stateDictionary()->objectForKey("kAlbum"_ns).get());
        return album && album->name() ? std::string(album->name()->UTF8String()) : std::string("(none)");
    };
    for (const char *name : {"Beach", "Garden", "Beach"}) {
        const NSInteger row = rowNamed(name);
        ASSERT_GE(row, 0) << name;
        clickRow(c->outlineView(), row);
        EXPECT_EQ(currentName(), name);
        EXPECT_EQ(shownName(), name) << "the main area follows the clicked row";
        EXPECT_EQ(c->outlineView()->selectedRow(), row);
    }
}

TEST_F(WindowControllerTest, ThePhotoDisplayComesFromTheModesWithTheWindowAsItsOwner)
{
    PhotoDisplay *display = c->photoDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->controller(), static_cast<ImportArchiveController *>(c));
    EXPECT_EQ(c->photoDisplay(), display) << "made once";
    EXPECT_EQ(std::count(modes.asked.begin(), modes.asked.end(), ArchiveModeKind::photoDisplay), 1);
}

TEST_F(WindowControllerTest, WithoutTheProgramsModesTheWindowShowsOnlyItsPhotoTable)
{
    ArchiveModes::setShared(nullptr);
    EXPECT_EQ(c->photoDisplay(), nullptr);
    EXPECT_EQ(c->importDisplay(), nullptr);
    EXPECT_EQ(c->photoViewer(), nullptr);
    c->switchToOrganizeView();
    EXPECT_EQ(c->currentDisplay(), nullptr);
    const NSInteger beach = rowNamed("Beach");
    ASSERT_GE(beach, 0);
    clickRow(c->outlineView(), beach);
    EXPECT_EQ(currentName(), "Beach") << "the neutral modes refuse no album";
}

TEST_F(WindowControllerTest, TheCloseButtonAsksTheApplicationAndLeavesTheWindowOpen)
{
    EXPECT_FALSE(c->windowShouldClose(layout.window.get())) << "without an application";
    FakeApplication application;
    ArchiveControllerSetApplication(&application);
    EXPECT_FALSE(c->windowShouldClose(layout.window.get()));
    EXPECT_EQ(application.closeRequests, 1);
    EXPECT_EQ(application.archiveController(), static_cast<ArchiveControllerHost *>(c));
}

// The source list's width is kept under "AlbumViewWidth"; a collapsed list
// keeps the width it had.
TEST_F(WindowControllerTest, TheSourceListWidthIsSavedAndACollapsedOneKeepsItsLastWidth)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setFloat(230, "AlbumViewWidth"_ns);
    c->loadSplitViewPositions();
    NSView *list = c->splitView()->subviewList().front().get();
    EXPECT_FLOAT_EQ(float(list->frame().size.width), 230.f);
    c->splitView()->_resizeViewsForOffset(0, 0);
    c->_saveSplitViewPositions();
    EXPECT_FLOAT_EQ(defaults->floatForKey("AlbumViewWidth"_ns), 230.f);
}

// Hiding the source list keeps its width (230, also under "AlbumViewWidth")
// and pins the divider at 0; showing it brings the width back; a window
// opened while it is hidden starts with it closed.
TEST_F(WindowControllerTest, AHiddenSourceListKeepsItsWidthForWhenItIsShown)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setFloat(230, "AlbumViewWidth"_ns);
    defaults->removeObjectForKey("AlbumViewHidden"_ns);
    c->loadSplitViewPositions();
    NSSplitView *split = c->splitView();
    NSView *list = split->subviewList().front().get();
    EXPECT_FALSE(c->isAlbumViewHidden());
    split->_resizeViewsForOffset(0, 250);
    c->setAlbumViewHidden(true);
    EXPECT_TRUE(c->isAlbumViewHidden());
    EXPECT_TRUE(defaults->boolForKey("AlbumViewHidden"_ns));
    EXPECT_FLOAT_EQ(float(list->frame().size.width), 0.f);
    EXPECT_FLOAT_EQ(defaults->floatForKey("AlbumViewWidth"_ns), 250.f);
    EXPECT_EQ(c->splitViewConstrainSplitPosition(split, 300, 0), 0.0) << "the divider stays closed";
    c->setAlbumViewHidden(true);  // hidden again: the kept width stays
    EXPECT_FLOAT_EQ(defaults->floatForKey("AlbumViewWidth"_ns), 250.f);
    c->loadSplitViewPositions();
    EXPECT_FLOAT_EQ(float(list->frame().size.width), 0.f) << "opened hidden";
    c->setAlbumViewHidden(false);
    EXPECT_FALSE(c->isAlbumViewHidden());
    EXPECT_FLOAT_EQ(float(list->frame().size.width), 250.f);
    EXPECT_EQ(c->splitViewConstrainSplitPosition(split, 300, 0), 300.0);
}

// The source list's divider against the layout's width m = 190 in a split
// view 900 wide: below m/2 the list collapses, below m it snaps to m, and
// it stops at floor(0.44 x 900) = 396. A saved width of -1 keeps the layout.
TEST_F(WindowControllerTest, TheSourceListDividerCollapsesSnapsAndStopsAtTheWindowsShare)
{
    NSUserDefaults::standardUserDefaults()->setFloat(-1.0f, "AlbumViewWidth"_ns);
    c->loadSplitViewPositions();
    NSSplitView *split = c->splitView();
    ASSERT_FLOAT_EQ(float(split->frame().size.width), 900.f);
    EXPECT_FLOAT_EQ(float(split->subviewList().front()->frame().size.width), 190.f) << "-1 keeps the layout";
    const struct {
        CGFloat proposed, expected;
    } cases[] = {{0, 0}, {94.9, 0}, {95, 190}, {189, 190}, {190, 190}, {250.5, 250.5},
                 {396, 396}, {396.5, 396}, {700, 396}};
    for (const auto &k : cases)
        EXPECT_EQ(c->splitViewConstrainSplitPosition(split, k.proposed, 0), k.expected) << k.proposed;
    auto other = makeRef<NSSplitView>(NSMakeRect(0, 0, 100, 100));
    EXPECT_EQ(c->splitViewConstrainSplitPosition(other.get(), 30, 0), 30.0) << "another split view";
}

// A drag of the divider goes through the window's constraint: dropped below
// half the list's width, the list collapses.
TEST_F(WindowControllerTest, DraggingTheDividerBelowHalfTheListsWidthCollapsesTheList)
{
    NSUserDefaults::standardUserDefaults()->setFloat(-1.0f, "AlbumViewWidth"_ns);
    c->loadSplitViewPositions();
    NSSplitView *split = c->splitView();
    NSView *list = split->subviewList().front().get();
    auto at = [&](CGFloat x) {
        const NSPoint p = split->convertPointToView(NSMakePoint(x, NSMidY(split->bounds())), nullptr);
        return layout.window->convertBaseToScreen(p);
    };
    const CGFloat divider = NSMaxX(list->frame()) + split->dividerThickness() * 0.5;
    mScreen->mouseDown(at(divider));
    mScreen->mouseMove(at(150), true);
    mScreen->mouseMove(at(60), true);
    mScreen->mouseUp(at(60));
    KRVirtualScreen::drain();
    EXPECT_FLOAT_EQ(float(list->frame().size.width), 0.f);
}

}  // namespace

namespace {

using namespace archive_test;

// Sorting the albums by name puts "Acorn", made last, before "Beach" and
// "Garden"; the chosen row's album stays chosen.
TEST_F(ArchiveWindowTest, SortingTheAlbumsByNameKeepsTheChosenAlbumChosen)
{
    db->beginWriteTransaction();
    auto acorn = Album::initWithDB(db, db->nextKeyAndIncrement(), true);
    acorn->setName("Acorn"_ns);
    mgr->addAlbum(acorn, nullptr);
    db->endTransaction();
    c->rebuildAlbumView();
    ASSERT_GT(rowNamed("Acorn"), rowNamed("Garden"));
    c->outlineView()->selectRow(rowNamed("Garden"), false);
    c->sortAlbums(nullptr);
    EXPECT_LT(rowNamed("Acorn"), rowNamed("Beach"));
    EXPECT_LT(rowNamed("Beach"), rowNamed("Garden"));
    EXPECT_EQ(c->outlineView()->selectedRow(), rowNamed("Garden"));
}

}  // namespace

// Showing events from the photo display makes the events view choose the
// album: the window lets the source list's next album change pass once.
TEST_F(WindowControllerTest, TheWindowLetsTheSourceListSkipOneAlbumChange)
{
    const NSInteger beach = rowNamed("Beach"), garden = rowNamed("Garden");
    ASSERT_GE(beach, 0);
    ASSERT_GE(garden, 0);
    clickRow(c->outlineView(), beach);
    ASSERT_EQ(currentName(), "Beach");
    ArchiveControllerHost *host = c;
    host->setOneShotSkipAlbumChange(true);
    EXPECT_TRUE(c->sourceListController()->oneShotSkipAlbumChange());
    clickRow(c->outlineView(), garden);
    EXPECT_EQ(currentName(), "Beach") << "the skipped change";
    EXPECT_FALSE(c->sourceListController()->oneShotSkipAlbumChange()) << "only once";
    clickRow(c->outlineView(), beach);
    clickRow(c->outlineView(), garden);
    EXPECT_EQ(currentName(), "Garden");
}
