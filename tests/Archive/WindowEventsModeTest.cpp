// The library window's events mode: made by the program's modes with the
// window as its owner, shown for the library's events album in place of
// the photo display (and the photo display again for any other album),
// and, while the window lives, the events grid the library's upgrade asks
// how to split events.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Browser/KREventView.h"

#include <gtest/gtest.h>

namespace {

using namespace archive_test;

class WindowEventsModeTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        modes.withEvents = true;
        ArchiveWindowTest::SetUp();
    }
    void show(Album *album)
    {
        doc->setCurrentAlbum(album);
        c->selectAlbum(album);
        KRVirtualScreen::drain();
    }
};

TEST_F(WindowEventsModeTest, TheEventsAlbumShowsTheEventsModeAndOtherAlbumsThePhotoDisplay)
{
    c->switchToOrganizeView();
    ASSERT_NE(c->photoDisplay(), nullptr);
    Album *events = mgr->eventsAlbum();
    ASSERT_NE(events, nullptr);
    show(events);
    KREventViewController *mode = c->eventViewController();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->controller(), static_cast<ImportArchiveController *>(c));
    EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(mode));
    EXPECT_TRUE(c->inEventView());
    EXPECT_EQ(c->eventView(), static_cast<NSView *>(mode->eventView()));
    EXPECT_EQ(std::count(modes.asked.begin(), modes.asked.end(), ArchiveModeKind::events), 1) << "made once";
    show(mgr->archiveAlbum());
    EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->photoDisplay()));
    EXPECT_FALSE(c->inEventView());
    show(events);
    EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(mode));
}

TEST_F(WindowEventsModeTest, BeforeThePhotoDisplayIsShownTheEventsAlbumKeepsThePhotoTable)
{
    show(mgr->eventsAlbum());
    EXPECT_EQ(c->currentDisplay(), nullptr);
    EXPECT_FALSE(c->inEventView());
    EXPECT_EQ(c->eventView(), nullptr);
}

TEST_F(WindowEventsModeTest, TheUpgradeAsksTheWindowsGridOnlyWhileTheWindowIsOpen)
{
    EXPECT_EQ(DBMainWindow(), nullptr) << "no events mode yet";
    c->switchToOrganizeView();
    show(mgr->eventsAlbum());
    KREventViewController *mode = c->eventViewController();
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(DBMainWindow(), nullptr);
    EXPECT_EQ(DBMainWindow()->eventView(), mode->eventView()->upgradeEventView()) << "the active window's grid";
    c->deactivate();
    EXPECT_EQ(DBMainWindow(), nullptr) << "another window is the active one";
    c->activate();
    EXPECT_NE(DBMainWindow(), nullptr) << "active again";
    c->prepareForRelease();
    EXPECT_EQ(DBMainWindow(), nullptr) << "the window is going";
}

TEST_F(WindowEventsModeTest, WithoutTheProgramsEventsModeTheEventsAlbumShowsThePhotoDisplay)
{
    modes.withEvents = false;
    c->switchToOrganizeView();
    show(mgr->eventsAlbum());
    EXPECT_EQ(c->eventViewController(), nullptr);
    EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->photoDisplay()));
    EXPECT_EQ(DBMainWindow(), nullptr);
}

}  // namespace

namespace {

using namespace archive_test;

// Leaving the Events album for the library, the events grid gives no
// selection to the next mode; the library was not left from the events mode.
TEST_F(WindowEventsModeTest, LeavingTheEventsAlbumTheGridHandsOnNoSelection)
{
    c->switchToOrganizeView();
    show(mgr->eventsAlbum());
    auto *grid = kr_cast<KREventView>(static_cast<NSObject *>(c->eventView()));
    ASSERT_NE(grid, nullptr);
    grid->setReturnEmptySelection(false);
    show(mgr->archiveAlbum());
    EXPECT_TRUE(grid->returnEmptySelection());
    grid->setReturnEmptySelection(false);
    show(mgr->trashAlbum());
    EXPECT_FALSE(grid->returnEmptySelection()) << "the library was left, not the Events album";
    EXPECT_FALSE(c->lastArchiveWasInEvent());
}

}  // namespace

namespace {

using namespace archive_test;

// The keyword inspector: over the photo grid of the library, not over the
// events mode or the Events album, nor without a mode that finds.
TEST_F(WindowEventsModeTest, TheKeywordInspectorNeedsTheGridOutsideTheEvents)
{
    EXPECT_FALSE(c->keywordsInspectorAllowed()) << "the photo table finds nothing";
    c->switchToOrganizeView();
    show(mgr->archiveAlbum());
    EXPECT_TRUE(c->keywordsInspectorAllowed());
    EXPECT_EQ(c->currentAlbumHonoringViewAndWindow(), mgr->archiveAlbum());
    show(mgr->eventsAlbum());
    EXPECT_TRUE(c->inEventView());
    EXPECT_FALSE(c->keywordsInspectorAllowed());
    EXPECT_EQ(c->currentAlbumHonoringViewAndWindow(), static_cast<Album *>(mgr->eventsAlbum()));
}

}  // namespace
