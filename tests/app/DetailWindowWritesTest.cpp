// The event detail window through the program's installation, on a virtual
// screen: opened from the events grid by a Command-double-click on a tile,
// then moved to another event by the grid's command that opens the selected
// event in a window of its own, it shows each event's photos (as python's
// sqlite3 reads KestroMain.db) and changes the library's data only inside
// write transactions: the library logs no transaction warning. Then it closes.
#include "EventDetailSteps.h"
#include "LibraryWindowInstall.h"
#include "TransactionWarnings.h"

#include "Album/Album.h"
#include "Browser/KREventView.h"
#include "Browser/events/KREventViewController.h"
#include "Browser/views/KRDetailWindowController.h"
#include "DB/ImageDB.h"
#include "platform/AppKit/NSEvent.h"

#include <sstream>

using namespace app_test;

namespace {

class DetailWindowWritesTest : public LibraryWindowInstallTest {
protected:
    // How many photos the event holds, as the library's database says.
    uint32_t photosOfEvent(uint32_t event)
    {
        std::istringstream in(rows("SELECT count(*) FROM SqPhotoInfo WHERE event = " + std::to_string(event)));
        uint32_t n = 0;
        in >> n;
        return n;
    }

public:
    // The two ways the events grid opens a tile's event in the detail window.
    void commandDoubleClick(KREventView *grid, int32_t index) { commandDoubleClickTile(mScreen, grid, index); }
    void openSelectedInSeparateWindow(KREventView *grid, int32_t index)
    {
        grid->window()->makeKeyAndOrderFront(id());  // the library window before the detail window
        mScreen->click(eventTileCentre(grid, index), 0);
        KRVirtualScreen::drain();
        ASSERT_EQ(grid->selection().size(), 1u);
        ASSERT_TRUE(grid->respondsToSelector(SEL("openEventInSeparateWindow:")));
        grid->performSelector(SEL("openEventInSeparateWindow:"), id());
        KRVirtualScreen::drain();
    }
};

TEST_F(DetailWindowWritesTest, OpeningAndRetargetingTheWindowWritesOnlyInWriteTransactions)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Detail Writes Library", 12));
        ArchiveController *c = controller();
        KREventView *events = showEventsGrid(c);
        ASSERT_NE(events, nullptr);
        ASSERT_GE(events->cellCount(), 2);
        ImageDB *db = mDocument->db();
        ASSERT_TRUE(db->warnTransactions()) << "the library checks its transactions";

        const struct {
            const char *how;
            int32_t tile;
            void (DetailWindowWritesTest::*open)(KREventView *, int32_t);
        } cases[] = {
            {"a Command-double-click", 0, &DetailWindowWritesTest::commandDoubleClick},
            {"the grid's command, to another event", 1, &DetailWindowWritesTest::openSelectedInSeparateWindow},
        };
        for (const auto &k : cases) {
            SCOPED_TRACE(k.how);
            const uint32_t event = uint32_t(events->cellAtIndex(k.tile)->key);
            TransactionWarnings warnings;
            ASSERT_NO_FATAL_FAILURE((this->*k.open)(events, k.tile));
            EXPECT_EQ(warnings.count(), 0u) << warnings.text();
            KRDetailWindowController *detail = KRDetailWindowController::findFirstDetailController();
            ASSERT_NE(detail, nullptr);
            EXPECT_EQ(detail->eventKey(), event);
            auto *album = dynamic_cast<Album *>(db->albumForKey(kDetailWindowAlbumKey));
            ASSERT_NE(album, nullptr);
            EXPECT_EQ(photoCells(detail->photoViewer()), photosOfEvent(event));
        }
        // Closed, the window's album goes with its views, whenever they go;
        // that last release is not yet inside a write transaction.
        KRDetailWindowController::closeAllDetailWindows();
        KRVirtualScreen::drain();
        EXPECT_EQ(KRDetailWindowController::findFirstDetailController(), nullptr);
    });
}

}  // namespace
