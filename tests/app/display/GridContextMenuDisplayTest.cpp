// The photo grid's context menu on a real display (SDL2 under a virtual X
// server), driven through the X server by xdotool over an upgraded library
// of 12 photos: a right-click on a photo selects it and opens the menu over
// cells, whose "Flag Photo" (chosen by typing its first letter and Return)
// flags the photo; a Control-click (the Super key on the X display) opens it
// again, now with "Unflag Photo", which unflags the photo.
#include "tests/app/display/LibraryOnDisplay.h"
#include "tests/app/RoadLibraries.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"

#include <string>
#include <vector>

namespace {

using display_test::runUntil;
using display_test::settle;
using display_test::xPointOf;

class GridContextMenuDisplayTest : public display_test::LibraryOnDisplayTest {
protected:
    GridContextMenuDisplayTest() : LibraryOnDisplayTest({"xdotool"}) {}
};

bool flagged(ImageDB *db, KRPhotoInfo *photo)
{
    db->beginTransaction();
    auto *shelf = dynamic_cast<Album *>(db->albumForKey(999035));
    const bool in = shelf && shelf->hasPhoto(photo->key());
    db->endTransaction();
    return in;
}

TEST_F(GridContextMenuDisplayTest, RightClickFlagsAPhotoAndControlClickUnflagsIt)
{
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        const std::string root = mHome + "/Twelve";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(root, 3, 12, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
        ArchiveController *c = openOnDisplay(root);
        ASSERT_NE(c, nullptr);
        NSWindow *window = mDocument->window();
        PhotoViewer *grid = c->photoDisplay()->photoViewer();
        ASSERT_NE(grid, nullptr);
        window->display();
        settle(0.5);

        uint32_t cell = kNoCell;
        for (uint32_t i = 0; i < grid->cellCount() && cell == kNoCell; ++i)
            if (grid->cellAtIndex(i)->photo && NSContainsRect(grid->visibleRect(), grid->cellAtIndex(i)->imageRect))
                cell = i;
        ASSERT_NE(cell, kNoCell) << "a photo in view";
        KRPhotoInfo *photo = grid->cellAtIndex(cell)->photo;
        ImageDB *db = mDocument->db();
        ASSERT_FALSE(flagged(db, photo));
        const NSRect r = grid->convertRectToView(grid->cellAtIndex(cell)->imageRect, nullptr);
        const NSPoint p = xPointOf(window, NSMakePoint(NSMidX(r), NSMidY(r)));
        const std::string over = "mousemove " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + " sleep 0.2 ";
        {
            fixtures::ShellCommands x("xdotool " + over + "click 3 sleep 0.5 key f sleep 0.2 key Return");
            EXPECT_TRUE(runUntil([&] { return flagged(db, photo); }, 10)) << "\"Flag Photo\" of the right-click's menu";
            EXPECT_EQ(x.finish(), 0);
        }
        EXPECT_EQ(display_test::selectedCells(grid), std::vector<uint32_t>{cell}) << "the photo clicked is selected";
        settle(0.6);
        {
            fixtures::ShellCommands x("xdotool " + over +
                                      "keydown super click 1 keyup super sleep 0.5 key u sleep 0.2 key Return");
            EXPECT_TRUE(runUntil([&] { return !flagged(db, photo); }, 10)) << "\"Unflag Photo\" of the Control-click's menu";
            EXPECT_EQ(x.finish(), 0);
        }
    });
}

}  // namespace
