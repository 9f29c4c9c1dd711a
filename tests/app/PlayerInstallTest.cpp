// The slideshow player through the program's installation, on a virtual
// screen over an upgraded library: the library window's instant slideshow
// plays in the player's full-screen window, the albums hear that a slideshow
// plays, Escape gives the library window the keys again; an emptied slot is
// found.
#include "LibraryWindowInstall.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Archive/window/KRXylaraController.h"
#include "SlideShow/KRXylaraPlayer.h"
#include "Upgrade/ArchiveDocument.h"
#include "app/AppServices.h"
#include "app/AppSlots.h"
#include "platform/AppKit/NSEvent.h"

using namespace app_test;

namespace {

class PlayerInstallTest : public LibraryWindowInstallTest {};

TEST(PlayerSlotTest, TheProgramInstallsTheSlideshowPlayer)
{
    KRInstallAppServices();
    EXPECT_EQ(KRXylaraControllerShared(), static_cast<KRXylaraController *>(&KRXylaraPlayer::shared()));
    EXPECT_FALSE(AlbumApp().slideshowIsPlaying());
    KRXylaraControllerSetShared(nullptr);
    EXPECT_EQ(KRMiswiredServiceSlots(), std::vector<std::string>{"Library window slideshow player: left unset"});
    KRInstallAppServices();
    EXPECT_TRUE(KRMiswiredServiceSlots().empty());
}

TEST_F(PlayerInstallTest, TheLibraryWindowsSlideshowPlaysFullScreenUntilEscape)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Slides Library", 3));
        ArchiveController *c = controller();
        ASSERT_NE(c, nullptr);
        Album *library = dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->archiveAlbum();
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(library));
        NSWindow *libraryWindow = mDocument->window();
        ASSERT_TRUE(libraryWindow->isKeyWindow());
        KRXylaraPlayer &player = KRXylaraPlayer::shared();
        EXPECT_FALSE(AlbumApp().slideshowIsPlaying());

        c->showSlides(nullptr, 0, 0);  // the window's Play
        ASSERT_TRUE(player.isPlaying());
        EXPECT_TRUE(AlbumApp().slideshowIsPlaying()) << "the albums hear of the show";
        EXPECT_EQ(player.slideCount(), 3) << "nothing chosen: the album's three photos";
        EXPECT_EQ(player.currentSlideIndex(), 0);
        EXPECT_TRUE(NSEqualRects(player.window()->frame(), NSMakeRect(0, 0, 1024, 768))) << "the whole screen";
        EXPECT_TRUE(player.window()->isKeyWindow());

        mScreen->key("", KRKeyCodeRightArrow);
        KRVirtualScreen::drain();
        EXPECT_EQ(player.currentSlideIndex(), 1);
        mScreen->key("\x1b", KRKeyCodeEscape);
        KRVirtualScreen::drain();
        EXPECT_FALSE(player.isPlaying());
        EXPECT_FALSE(AlbumApp().slideshowIsPlaying());
        EXPECT_TRUE(libraryWindow->isKeyWindow()) << "back to the library window";
    });
}

}  // namespace
