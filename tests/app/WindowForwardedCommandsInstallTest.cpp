// The menu commands the library window hands on to the mode shown, through
// the program's installation on a virtual screen, sent along the window's
// responder chain while the source list has the keyboard: Stack, Unstack,
// Open and Close All Stacks and the hide and show commands reach the photo
// browser only while it is shown (the stack as the photos and the album hold
// it, the hidden marks as python's sqlite3 reads KestroMain.db); Flag and Unflag reach the events grid only while it
// is shown, flagging the selected event's photo in KestroMain.db.
#include "LibraryWindowInstall.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/KREventView.h"
#include "Browser/events/KREventViewController.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace app_test;

namespace {

class WindowForwardedCommandsInstallTest : public LibraryWindowInstallTest {
protected:
    std::string hiddenPhotos() { return rows("SELECT primaryKey FROM SqPhotoInfo WHERE isUserHidden ORDER BY primaryKey"); }
    std::string flaggedPhotos()
    {
        return rows("SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = 999035 ORDER BY sqPhotoInfo");
    }
    std::vector<KRPhotoInfo *> photos(std::initializer_list<Key> keys)
    {
        std::vector<KRPhotoInfo *> list;
        for (Key k : keys)
            list.push_back(mDocument->db()->photoForKey(k));
        return list;
    }
    // The stack keys of photos 1 to 6, in key order.
    std::vector<uint32_t> stackKeys()
    {
        std::vector<uint32_t> keys;
        for (KRPhotoInfo *photo : photos({1, 2, 3, 4, 5, 6}))
            keys.push_back(photo ? photo->stackKey() : ~0u);
        return keys;
    }
    // The command as a menu item sends it, with the source list as the
    // window's first responder.
    void sendCommand(const char *action)
    {
        NSWindow *window = controller()->documentWindow();
        window->makeFirstResponder(controller()->albumView());
        ASSERT_EQ(window->firstResponder(), static_cast<NSResponder *>(controller()->albumView()));
        auto item = makeRef<NSMenuItem>("Command"_ns, SEL(action), ""_ns);
        ASSERT_TRUE(NSApp->sendAction(SEL(action), nullptr, id(item.get()))) << action << " is taken";
        KRVirtualScreen::drain();
    }
    AlbumMgr *albums() { return dynamic_cast<AlbumMgr *>(mDocument->albumMgr()); }
};

TEST_F(WindowForwardedCommandsInstallTest, StackAndHiddenPhotoCommandsReachThePhotoBrowserOnlyWhileItIsShown)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Stack Library", 12));
        ArchiveController *c = controller();
        c->switchToOrganizeView();
        c->switchToEventView();
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->eventViewController()));
        const std::vector<uint32_t> unstacked(6, 0);
        ASSERT_EQ(stackKeys(), unstacked);
        ASSERT_EQ(hiddenPhotos(), "");
        c->setSelection(photos({2, 3, 4}));
        ASSERT_NO_FATAL_FAILURE(sendCommand("stackPhotosAction:"));
        ASSERT_NO_FATAL_FAILURE(sendCommand("hideUserHiddenPhotos:"));
        EXPECT_EQ(stackKeys(), unstacked) << "the events mode is shown";
        EXPECT_EQ(hiddenPhotos(), "") << "the events mode is shown";

        ASSERT_NO_FATAL_FAILURE(chooseAlbum(albums()->archiveAlbum()));
        c->switchToOrganizeView();
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->photoDisplay()));
        c->setSelection(photos({2, 3, 4}));
        ASSERT_NO_FATAL_FAILURE(sendCommand("stackPhotosAction:"));
        const std::vector<uint32_t> keys = stackKeys();
        EXPECT_NE(keys[1], 0u);
        EXPECT_EQ(std::vector<uint32_t>(keys.begin() + 1, keys.begin() + 4), std::vector<uint32_t>(3, keys[1]))
            << "one stack of the chosen photos";
        EXPECT_EQ(keys[0], 0u);
        EXPECT_EQ(keys[4], 0u);
        EXPECT_EQ(keys[5], 0u);
        Album *library = albums()->archiveAlbum();
        ASSERT_NO_FATAL_FAILURE(sendCommand("closeAllStacksAction:"));
        EXPECT_FALSE(library->isStackOpenForKey(keys[1]));
        ASSERT_NO_FATAL_FAILURE(sendCommand("openAllStacksAction:"));
        EXPECT_TRUE(library->isStackOpenForKey(keys[1]));
        c->setSelection(photos({2, 3, 4}));
        ASSERT_NO_FATAL_FAILURE(sendCommand("unstackPhotosAction:"));
        EXPECT_EQ(stackKeys(), unstacked);

        c->setSelection(photos({5, 6}));
        ASSERT_NO_FATAL_FAILURE(sendCommand("hideUserHiddenPhotos:"));
        EXPECT_EQ(hiddenPhotos(), "5\n6\n");
        // The hidden photos' fade over, they are back in the grid, to be chosen.
        PhotoViewer *grid = c->photoDisplay()->photoViewer();
        ASSERT_TRUE(NSRunLoop::runUntil([grid] { return !grid->_eaAnimating; }, 10)) << "the fade ends";
        c->setShowHiddenPhotos(true, true);
        KRVirtualScreen::drain();
        c->setSelection(photos({5, 6}));
        ASSERT_EQ(c->selectedPhotos(), photos({5, 6}));
        ASSERT_NO_FATAL_FAILURE(sendCommand("showUserHiddenPhotos:"));
        EXPECT_EQ(hiddenPhotos(), "");
    });
}

TEST_F(WindowForwardedCommandsInstallTest, FlagCommandsReachTheEventsGridOnlyWhileItIsShown)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Flag Library", 12));
        ArchiveController *c = controller();
        c->switchToOrganizeView();
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(albums()->archiveAlbum()));
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->photoDisplay()));
        c->setSelection(photos({2, 3}));
        ASSERT_NO_FATAL_FAILURE(sendCommand("addSelectedPhotosToShelf:"));
        EXPECT_EQ(flaggedPhotos(), "") << "the photo browser is shown";

        c->switchToEventView();
        KREventViewController *events = c->eventViewController();
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(events));
        KREventView *grid = events->eventView();
        ASSERT_NE(grid, nullptr);
        ASSERT_GE(grid->cellCount(), 1);
        const NSRect p = grid->convertRectToView(grid->photoRectFromCellRect(grid->cellRectForIndex(0)), nullptr);
        mScreen->click(grid->window()->convertBaseToScreen(NSMakePoint(NSMidX(p), NSMidY(p))), 0);
        KRVirtualScreen::drain();
        ASSERT_EQ(grid->selection().size(), 1u);
        const std::string event = std::to_string(grid->selection().front());
        ASSERT_NO_FATAL_FAILURE(sendCommand("addSelectedPhotosToShelf:"));
        const std::string flagged = flaggedPhotos();
        ASSERT_EQ(std::count(flagged.begin(), flagged.end(), '\n'), 1) << flagged;
        EXPECT_EQ(rows("SELECT event FROM SqPhotoInfo WHERE primaryKey = " + flagged.substr(0, flagged.size() - 1)),
                  event + "\n")
            << "a photo of the selected event";
        ASSERT_NO_FATAL_FAILURE(sendCommand("removeSelectedPhotosFromShelf:"));
        EXPECT_EQ(flaggedPhotos(), "");
    });
}

}  // namespace
