// The event detail window through the program's installation, on a virtual
// screen: opened from the events grid by a Command-double-click on a tile
// whose event holds a photo the user hid (the event's photos as python's
// sqlite3 reads KestroMain.db), its grid shows the hidden photo among its
// cells while the library window's hidden-photos option is on, and leaves
// it out while the option is off.
#include "EventDetailSteps.h"
#include "LibraryWindowInstall.h"

#include "Browser/KREventView.h"
#include "Browser/events/KREventViewController.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/KRDetailWindowController.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSEvent.h"

#include <sstream>
#include <vector>

using namespace app_test;

namespace {

class DetailWindowHiddenOptionTest : public LibraryWindowInstallTest {
protected:
    // The keys of the event's photos, as the library's database holds them.
    std::vector<uint32_t> photosOfEvent(uint32_t event)
    {
        std::istringstream in(rows("SELECT primaryKey FROM SqPhotoInfo WHERE event = " + std::to_string(event) +
                                   " ORDER BY primaryKey"));
        std::vector<uint32_t> keys;
        for (uint32_t k; in >> k;)
            keys.push_back(k);
        return keys;
    }
};

TEST_F(DetailWindowHiddenOptionTest, TheDetailGridShowsHiddenPhotosAsTheWindowsOptionSays)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Detail Hidden Library", 6));
        ArchiveController *c = controller();
        KREventView *events = showEventsGrid(c);
        ASSERT_NE(events, nullptr);
        const uint32_t event = events->firstEventKey();
        const std::vector<uint32_t> photos = photosOfEvent(event);
        ASSERT_GE(photos.size(), 2u) << "the first tile's event " << event;
        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        db->photoForKey(photos.front())->setUserHidden(true, true);
        db->endTransaction();
        ASSERT_EQ(rows("SELECT count(*) FROM SqPhotoInfo WHERE isUserHidden"), "1\n");

        const struct {
            bool shown;
            uint32_t cells;
        } cases[] = {{true, uint32_t(photos.size())}, {false, uint32_t(photos.size() - 1)}};
        for (const auto &k : cases) {
            SCOPED_TRACE(k.shown);
            if (c->showHiddenPhotos() != k.shown)
                c->toggleShowHiddenPhotos(nullptr);
            ASSERT_NO_FATAL_FAILURE(commandDoubleClickTile(mScreen, events, 0));
            KRDetailWindowController *detail = KRDetailWindowController::findFirstDetailController();
            ASSERT_NE(detail, nullptr) << "the tile's event opens in a window of its own";
            PhotoViewer *grid = detail->photoViewer();
            EXPECT_EQ(grid->userHiddenVisible(), k.shown);
            EXPECT_EQ(photoCells(grid), k.cells);
            KRDetailWindowController::closeAllDetailWindows();
            KRVirtualScreen::drain();
            ASSERT_EQ(KRDetailWindowController::findFirstDetailController(), nullptr);
        }
    });
}

}  // namespace
