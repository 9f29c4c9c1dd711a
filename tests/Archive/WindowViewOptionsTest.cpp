// The library window's View menu options: the defaults they write, what the
// photo grid hears of them (its view-state bits), grouping by event on the
// shown album, hidden photos, what the library holds and the toolbar keys.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumContents.h"
#include "Album/Filter.h"
#include "Browser/grid/PhotoViewer.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSNotification.h"

#include <gtest/gtest.h>

namespace {

using namespace archive_test;

class WindowViewOptionsTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        for (const char *key : {"AlignViewToGrid", "ShowKeywords", "ShowCaptions", "ShowFileNames", "ShowRankings",
                                "ShowUserHidden", "ShowFilmRolls", "LibraryContains", "ToolbarShowEmail",
                                "ToolbarShowPrint", "ToolbarShowPrinting", "ToolbarShowSendToSabrix", "ShowInContext"})
            NSUserDefaults::standardUserDefaults()->removeObjectForKey(NSString::stringWithUTF8String(key));
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(c->photoDisplay(), nullptr);
        grid = c->photoDisplay()->photoViewer();
        ASSERT_NE(grid, nullptr);
    }
    void TearDown() override
    {
        AlbumSetShowUserHidden(false);
        ArchiveWindowTest::TearDown();
    }
    static bool flag(const char *key)
    {
        return NSUserDefaults::standardUserDefaults()->boolForKey(NSString::stringWithUTF8String(key));
    }
    bool gridHas(uint32_t bit) const { return (grid->viewState() & bit) != 0; }
    static Ref<NSMenuItem> itemWithTag(NSInteger tag)
    {
        auto item = makeRef<NSMenuItem>();
        item->setTag(tag);
        return item;
    }
    Album *albumNamed(const char *name)
    {
        const NSInteger row = rowNamed(name);
        return row < 0 ? nullptr : kr_cast<Album>(c->outlineView()->itemAtRow(row).get());
    }
    PhotoViewer *grid = nullptr;
};

// The grid option is written every time; the grid hears only of a change.
TEST_F(WindowViewOptionsTest, GridLayoutWritesItsKeyAlwaysAndTellsTheGridOnlyOfAChange)
{
    c->setGridLayout(false, true);
    EXPECT_FALSE(c->gridLayout());
    EXPECT_FALSE(flag("AlignViewToGrid"));
    EXPECT_FALSE(gridHas(kPVAlignToGrid));
    grid->setAlignToGrid(true);  // the grid now differs from the window's option
    NSUserDefaults::standardUserDefaults()->setBool(true, "AlignViewToGrid"_ns);
    c->setGridLayout(false, true);
    EXPECT_FALSE(flag("AlignViewToGrid"));
    EXPECT_TRUE(gridHas(kPVAlignToGrid));  // nothing was sent
    c->toggleGridLayout(nullptr);
    EXPECT_TRUE(c->gridLayout());
    EXPECT_TRUE(flag("AlignViewToGrid"));
}

// Keywords and titles reach the grid only with a rebuild; file names set the
// titles again (with "ShowCaptions") whatever the rebuild flag; ratings and
// date headings reach it always, and date headings are only ever turned off.
TEST_F(WindowViewOptionsTest, EachOptionReachesTheGridAsItsRebuildRuleSays)
{
    c->setShowKeywords(true, false);
    EXPECT_TRUE(c->showKeywords());
    EXPECT_TRUE(flag("ShowKeywords"));
    EXPECT_FALSE(gridHas(kPVShowKeywords));
    c->toggleShowKeywords(nullptr);
    EXPECT_FALSE(c->showKeywords());
    c->toggleShowKeywords(nullptr);
    EXPECT_TRUE(gridHas(kPVShowKeywords));

    c->setShowCaptions(true, false);
    EXPECT_TRUE(flag("ShowCaptions"));
    EXPECT_FALSE(gridHas(kPVShowCaptions));
    c->setShowFileNames(true, false);
    EXPECT_TRUE(c->showFileNames());
    EXPECT_TRUE(flag("ShowFileNames"));
    EXPECT_TRUE(gridHas(kPVShowCaptions));

    c->setShowRanking(true, false);
    EXPECT_TRUE(c->showRankings());
    EXPECT_TRUE(gridHas(kPVShowRatings));
    c->toggleShowRankings(nullptr);
    EXPECT_FALSE(flag("ShowRankings"));
    EXPECT_FALSE(gridHas(kPVShowRatings));

    grid->setDatesVisible(true, false);
    c->setShowDateRolls(true, true);
    EXPECT_FALSE(c->showDateRolls());
    EXPECT_FALSE(gridHas(kPVShowDates));
}

// Grouping a descending album by event stores mode 5, ungrouping mode 0; the
// Events album follows the defaults key and keeps its own mode.
TEST_F(WindowViewOptionsTest, GroupingByEventStoresTheModeOfTheAlbumsDirection)
{
    Ref<Album> beach = albumNamed("Beach");
    ASSERT_TRUE(beach);
    db->beginWriteTransaction();
    beach->sortBy(1, 1, 0, false);
    db->endTransaction();
    doc->setCurrentAlbum(beach.get());
    EXPECT_FALSE(c->showFilmRolls());
    c->toggleShowFilmRolls(nullptr);
    EXPECT_EQ(beach->sortHonorRolls(), 5);
    EXPECT_EQ(beach->sortDirection(), 1);
    EXPECT_TRUE(c->showFilmRolls());
    EXPECT_TRUE(flag("ShowFilmRolls"));
    EXPECT_TRUE(gridHas(kPVShowRolls));
    c->toggleShowFilmRolls(nullptr);
    EXPECT_EQ(beach->sortHonorRolls(), 0);
    EXPECT_FALSE(flag("ShowFilmRolls"));

    Ref<Album> events = mgr->eventsAlbum();
    ASSERT_TRUE(events);
    doc->setCurrentAlbum(events.get());
    const int32_t eventsMode = events->sortHonorRolls();
    c->setShowFilmRolls(true, false);
    EXPECT_TRUE(c->showFilmRolls());
    EXPECT_EQ(events->sortHonorRolls(), eventsMode);
    c->setShowFilmRolls(false, false);
    EXPECT_FALSE(c->showFilmRolls());
}

// Hidden photos: the defaults key, the albums' flag, the grid, and the
// notification, which the window answers itself only when rebuilding.
TEST_F(WindowViewOptionsTest, HiddenPhotosSetTheAlbumsFlagAndPostTheChange)
{
    int posts = 0;
    auto center = NSNotificationCenter::defaultCenter();
    auto observer = center->addObserverForName("UserHiddenVisibilityChanged"_ns, c,
                                               [&](NSNotification *) { ++posts; });
    c->setShowHiddenPhotos(true, false);
    EXPECT_TRUE(c->showHiddenPhotos());
    EXPECT_TRUE(flag("ShowUserHidden"));
    EXPECT_TRUE(AlbumShowsUserHidden());
    EXPECT_TRUE(gridHas(kPVShowHidden));
    c->toggleShowHiddenPhotos(nullptr);
    EXPECT_FALSE(AlbumShowsUserHidden());
    EXPECT_FALSE(gridHas(kPVShowHidden));
    EXPECT_EQ(posts, 2);
    center->removeObserver(observer.get());
}

TEST_F(WindowViewOptionsTest, LibraryContentsGoFromTheRegisteredTwoToOneThenZero)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(2, "LibraryContains"_ns);
    int changes = 0;
    auto center = NSNotificationCenter::defaultCenter();
    auto observer = center->addObserverForName("UserDefaultsChanged"_ns, nullptr,
                                               [&](NSNotification *) { ++changes; });
    c->libraryAsAllPhotos(nullptr);
    EXPECT_EQ(defaults->integerForKey("LibraryContains"_ns), 1);
    c->libraryAsAllPhotos(nullptr);
    EXPECT_EQ(defaults->integerForKey("LibraryContains"_ns), 0);
    c->libraryAsAllPhotos(nullptr);
    EXPECT_EQ(defaults->integerForKey("LibraryContains"_ns), 1);
    EXPECT_EQ(changes, 3);
    center->removeObserver(observer.get());
}

// Tag 3 toggles the mail button, tag 4 changes nothing, tag 0 writes the
// standard set and leaves "ToolbarShowPrinting" alone.
TEST_F(WindowViewOptionsTest, ToolbarTagsToggleTheirKeyAndTagZeroWritesTheStandardSet)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "ToolbarShowEmail"_ns);
    c->showInToolbar(id(itemWithTag(3)));
    EXPECT_FALSE(flag("ToolbarShowEmail"));
    c->showInToolbar(id(itemWithTag(4)));
    EXPECT_FALSE(flag("ToolbarShowEmail"));
    EXPECT_EQ(defaults->objectForKey("ToolbarShowPrint"_ns), nullptr);
    c->showInToolbar(id(itemWithTag(17)));
    EXPECT_EQ(defaults->objectForKey("ToolbarShowPrint"_ns), nullptr);
    defaults->setBool(true, "ToolbarShowPrinting"_ns);
    c->showInToolbar(id(itemWithTag(0)));
    EXPECT_TRUE(flag("ToolbarShowEmail"));
    EXPECT_TRUE(flag("ToolbarShowPrint"));
    EXPECT_TRUE(flag("ToolbarShowSendToSabrix"));
    EXPECT_FALSE(flag("ToolbarShowDesktop"));
    EXPECT_TRUE(flag("ToolbarShowPrinting"));
    c->showInToolbar(id(itemWithTag(16)));
    EXPECT_FALSE(flag("ToolbarShowPrinting"));
}

}  // namespace

namespace {

using namespace archive_test;

// The sort commands' date headings: the manual, keyword, title and rating
// orders and a date order of an album that shows no dates turn them off;
// a date order of the library grouped by event leaves them as they are.
TEST_F(WindowViewOptionsTest, SortCommandsTurnDateHeadingsOffUnlessTheGroupedLibraryWantsThem)
{
    Ref<Album> beach = albumNamed("Beach");
    ASSERT_TRUE(beach);
    doc->setCurrentAlbum(beach.get());
    for (NSInteger tag : {1, 3, 4, 5, 7}) {
        grid->setDatesVisible(true, false);
        c->sortArchiveBy(tag);
        EXPECT_FALSE(gridHas(kPVShowDates)) << "tag " << tag;
    }
    Album *library = mgr->archiveAlbum();
    db->beginWriteTransaction();
    library->sortBy(2, 0, 2, false);  // by import date, grouped by event
    db->endTransaction();
    doc->setCurrentAlbum(library);
    grid->setDatesVisible(true, false);
    c->sortArchiveBy(3);
    EXPECT_TRUE(gridHas(kPVShowDates));
    EXPECT_EQ(library->sortOrder(), 1) << "sorted by photo date";
}

}  // namespace

namespace {

using namespace archive_test;

// A smart album of the library's hidden photos.
Ref<FilterAlbum> hiddenPhotosAlbum(ImageDB *db, AlbumMgr *mgr)
{
    auto smart = makeRef<FilterAlbum>();
    db->beginWriteTransaction();
    smart->setDB(db);
    mgr->addAlbum(smart, nullptr);
    smart->addFilter(Filter::photoAttributeFilterWithOperation(0, 1));
    db->endTransaction();
    smart->reobserveAllNotifications();
    return smart;
}

// A smart album that asks for hidden photos shows them while it is current;
// leaving it hides them again, but never the ones the user chose to show.
TEST_F(WindowViewOptionsTest, AnAlbumThatNeedsHiddenPhotosShowsThemOnlyWhileItIsCurrent)
{
    Ref<FilterAlbum> smart = hiddenPhotosAlbum(db, mgr);
    ASSERT_TRUE(smart->needsHiddenPhotosVisible());
    Ref<Album> beach = albumNamed("Beach");
    doc->setCurrentAlbum(smart.get());
    c->_showOrHideHiddenPhotosAsNecessary();
    EXPECT_TRUE(c->showHiddenPhotos());
    EXPECT_TRUE(c->hideHiddenPhotosWhenAllowed());
    doc->setCurrentAlbum(beach.get());
    c->_showOrHideHiddenPhotosAsNecessary();
    EXPECT_FALSE(c->showHiddenPhotos());
    EXPECT_FALSE(c->hideHiddenPhotosWhenAllowed());
    c->setShowHiddenPhotos(true, false);  // the user's choice
    doc->setCurrentAlbum(smart.get());
    c->_showOrHideHiddenPhotosAsNecessary();
    doc->setCurrentAlbum(beach.get());
    c->_showOrHideHiddenPhotosAsNecessary();
    EXPECT_TRUE(c->showHiddenPhotos()) << "not hidden again";
    smart->prepareForRelease();
}

// Leaving full screen ends the inspector's heads-up look, then shows or hides
// the hidden photos as the album needs.
TEST_F(WindowViewOptionsTest, LeavingFullScreenEndsTheInspectorsHeadsUpLook)
{
    struct Inspector : InfoInspector {
        std::vector<bool> looks;
        void useHUDLook(bool hud) override { looks.push_back(hud); }
    } inspector;
    c->exitingFullScreen();  // none given: nothing to tell
    c->setInfoInspector(&inspector);
    Ref<FilterAlbum> smart = hiddenPhotosAlbum(db, mgr);
    doc->setCurrentAlbum(smart.get());
    c->exitingFullScreen();
    EXPECT_EQ(inspector.looks, std::vector<bool>{false});
    EXPECT_TRUE(c->showHiddenPhotos());
    c->setInfoInspector(nullptr);
    smart->prepareForRelease();
}

// Showing an album in context writes the key and the album's own flag; the
// window's commands then see the library.
TEST_F(WindowViewOptionsTest, ShowingInContextMakesTheCommandsSeeTheLibrary)
{
    Ref<Album> beach = albumNamed("Beach");
    doc->setCurrentAlbum(beach.get());
    c->toggleShowInContext(nullptr);
    EXPECT_TRUE(c->showInContext());
    EXPECT_TRUE(flag("ShowInContext"));
    EXPECT_TRUE(beach->showInContext());
    EXPECT_EQ(c->currentAlbum(), mgr->archiveAlbum());
    c->toggleShowInContext(nullptr);
    EXPECT_FALSE(beach->showInContext());
    EXPECT_EQ(c->currentAlbum(), beach.get());
}

}  // namespace
