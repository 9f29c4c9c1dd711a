// The photo side of the library window through the program's installation,
// on a virtual screen, walked as a person walks it: what is typed and
// clicked goes where the person looks, and what it changes is in
// KestroMain.db as python's sqlite3 reads it.
#include "LibraryWindowInstall.h"

#include "Album/AlbumMgr.h"
#include "Album/Views/AddAlbum.h"
#include "app/MainMenu.h"
#include "platform/Foundation/NSRunLoop.h"

#include <string>

using namespace app_test;

namespace {

class PhotoSideWalkInstallTest : public LibraryWindowInstallTest {
protected:
    std::string albumsNamed(const std::string &name)
    {
        return rows("SELECT count(*) FROM SqAlbum WHERE name = '" + name + "'");
    }
};

// The new-album command's sheet opens with its name field taking the
// keyboard and the suggested name selected: a name typed straight away
// replaces it, and Return makes the album of that name.
TEST_F(PhotoSideWalkInstallTest, TheNewAlbumSheetTakesANameTypedAsSoonAsItOpens)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Sheet Library", 6));
        KRInstallMainMenu();  // as the program does: File's New Album is Command-N
        NSWindow *window = mDocument->window();
        auto *albums = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        chooseAlbum(albums->archiveAlbum());
        mScreen->key("n", 0, NSCommandKeyMask);
        KRVirtualScreen::drain();
        ASSERT_NE(kr_cast<AddAlbumPanel>(window->attachedSheet()), nullptr) << "Command-N shows the sheet";
        mScreen->type("Walkers");
        mScreen->key("\r");
        KRVirtualScreen::drain();
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return albumsNamed("Walkers") == "1\n"; }, 30))
            << "SqAlbum: " << rows("SELECT name FROM SqAlbum");
        EXPECT_EQ(window->attachedSheet(), nullptr);
    });
}

}  // namespace
