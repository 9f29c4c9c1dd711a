// The events grid through the program's installation: with an upgraded
// library open as a library document, the grid's cells are the events of the
// album the document shows, and turning one over opens the event panel on
// that event of that library.
#include "AppTestSupport.h"
#include "RoadLibraries.h"

#include "Album/AlbumMgr.h"
#include "Browser/KREventView.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "app/AppServices.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "ui/hud/windows/SVWindow.h"

#include "platform/Foundation/NSRunLoop.h"

#include <memory>
#include <set>

using namespace app_test;

namespace {

class EventGridInstallTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpApp(true);
        KRInstallAppServices();
        mRoot = mHome + "/Library";
    }
    std::string mRoot;
};

TEST_F(EventGridInstallTest, TheGridShowsTheOpenLibrarysEventsAndTurnsOneOverIntoThePanel)
{
    EXPECT_EQ(KRApplicationServices::shared().currentAlbum(), nullptr) << "no library open yet";
    expectInChildProcess([&] {
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(mRoot, 3, 12, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        auto document = makeRef<DBDocument>();
        ASSERT_TRUE(document->setRoot(NSSTR(mRoot), false));
        auto *albums = dynamic_cast<AlbumMgr *>(document->albumMgr());
        ASSERT_NE(albums, nullptr);
        document->setCurrentAlbum(albums->eventsAlbum());  // the album of the events mode
        ASSERT_NE(document->currentAlbum(), nullptr);
        EXPECT_EQ(KRApplicationServices::shared().currentAlbum(), document->currentAlbum());

        auto main = makeRef<SVWindow>(NSMakeRect(100, 100, 800, 500), NSTitledWindowMask, NSBackingStoreBuffered, false);
        main->setReleasedWhenClosed(false);
        main->makeKeyAndOrderFront(nullptr);
        main->makeMainWindow();
        auto scroll = makeRef<NSView>(NSMakeRect(0, 0, 800, 478));
        auto clip = makeRef<NSView>(NSMakeRect(0, 0, 800, 478));
        auto grid = makeRef<KREventView>(NSMakeRect(0, 0, 800, 478));
        main->contentView()->addSubview(scroll);
        scroll->addSubview(clip);
        clip->addSubview(grid);
        grid->_getCurrentPhotos();
        grid->setFrame(grid->_calculateLayout(NSMakeRect(0, 0, 800, 0)));
        EXPECT_EQ(grid->db(), document->db());
        // The events of the library's photos, counted from the store's own list.
        ImageDB *db = document->db();
        db->beginTransaction();
        std::unique_ptr<KRPhotoList> all(db->newPhotoListInKeyOrder());
        std::set<uint32_t> events;
        for (int32_t i = 0; all && i < all->count(); ++i) events.insert(all->photoAtIndex(i)->eventKey());
        db->endTransaction();
        ASSERT_GE(events.size(), 2u);
        ASSERT_EQ(size_t(grid->cellCount()), events.size()) << "one cell for each event of the library";

        DayRange *first = grid->cellAtIndex(0);
        db->beginTransaction();
        KRPhotoInfo *photo = first->photos->photoAtIndex(0);
        db->endTransaction();
        grid->animateWindowForPhoto(photo);
        KREventInfo *panel = grid->eventInfo();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(grid->eventInfoActive());
        EXPECT_EQ(panel->currentKey(), first->key);
        EXPECT_EQ(panel->currentDB(), static_cast<KRLibraryStore *>(db));
        EXPECT_EQ(panel->listState(), KRFlipNextOnly);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return !panel->isAnimating(); }, 10));
        EXPECT_TRUE(panel->window()->isVisible());
        panel->close(nullptr);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return !panel->window()->isVisible(); }, 10));
        EXPECT_FALSE(grid->eventInfoActive());
        document->close();
    });
}

}  // namespace
