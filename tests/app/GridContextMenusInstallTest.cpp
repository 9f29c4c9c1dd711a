// The photo grid's context menus through the program's installation, on a
// virtual screen, over an upgraded library of 12 photos shown in the library
// album: the grid's layout gives it a menu over its cells (with the anchor
// the face items go before, tagged 1111) and one over empty space; a
// Control-click on a photo opens the cell menu with the photo selected, its
// flag item reads "Flag Photo" and flags it, and the next Control-click
// finds it reading "Unflag Photo" (the window's commands of a selected photo
// enabled) and unflags it; a Control-click on empty space opens the other
// menu, whose "Select All" selects every photo.
#include "LibraryWindowInstall.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"

#include "platform/AppKit/NSMenu.h"

#include <string>
#include <vector>

using namespace app_test;

namespace {

constexpr uint16_t kFlaggedCell = 0x40;  // the cell's flag badge bit

class GridContextMenusInstallTest : public LibraryWindowInstallTest {
protected:
    PhotoViewer *grid() { return controller()->photoDisplay()->photoViewer(); }
    Album *library() { return dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->archiveAlbum(); }
    void showLibrary()
    {
        controller()->switchToOrganizeView();
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(library()));
        ASSERT_EQ(grid()->currentAlbum(), library());
    }
    // The first photo cell wholly in view.
    uint32_t photoCellInView()
    {
        for (uint32_t i = 0; i < grid()->cellCount(); ++i) {
            const ViewStruct *cell = grid()->cellAtIndex(i);
            if (cell->photo && NSContainsRect(grid()->visibleRect(), cell->imageRect))
                return i;
        }
        return kNoCell;
    }
    // A point in view outside every cell (x -1 when none).
    NSPoint emptySpaceInView()
    {
        const NSRect v = grid()->visibleRect();
        for (CGFloat y = NSMinY(v) + 5; y < NSMaxY(v); y += 10)
            for (CGFloat x = NSMinX(v) + 5; x < NSMaxX(v); x += 10) {
                bool inCell = false;
                for (uint32_t i = 0; i < grid()->cellCount() && !inCell; ++i)
                    inCell = NSPointInRect(NSMakePoint(x, y), grid()->cellAtIndex(i)->frameRect);
                if (!inCell)
                    return NSMakePoint(x, y);
            }
        return NSMakePoint(-1, -1);
    }
    NSPoint screenPoint(NSPoint inGrid)
    {
        return grid()->window()->convertBaseToScreen(grid()->convertPointToView(inGrid, nullptr));
    }
    NSPoint centreOfCell(uint32_t i)
    {
        const NSRect r = grid()->cellAtIndex(i)->imageRect;
        return screenPoint(NSMakePoint(NSMidX(r), NSMidY(r)));
    }
    // A Control-click there, then the keys typed into the menu it opens.
    void controlClick(NSPoint p, const std::vector<std::string> &keys)
    {
        mScreen->mouseDown(p, NSControlKeyMask);
        mScreen->mouseUp(p, NSControlKeyMask);
        for (const std::string &k : keys)
            mScreen->key(k);
        KRVirtualScreen::drain();
    }
    bool flagged(KRPhotoInfo *photo)
    {
        ImageDB *db = mDocument->db();
        db->beginTransaction();
        auto *shelf = dynamic_cast<Album *>(db->albumForKey(999035));
        const bool in = shelf && shelf->hasPhoto(photo->key());
        db->endTransaction();
        return in;
    }
    static std::vector<uint32_t> selectedCells(PhotoViewer *g)
    {
        std::vector<uint32_t> cells;
        for (uint32_t i = 0; i < g->cellCount(); ++i)
            if (g->cellAtIndex(i)->state & kViewStateSelected)
                cells.push_back(i);
        return cells;
    }
    static bool enabled(NSMenu *menu, SEL action)
    {
        for (NSInteger i = 0; menu && i < menu->numberOfItems(); ++i)
            if (menu->itemAtIndex(i)->action() == action)
                return menu->itemAtIndex(i)->isEnabled();
        return false;
    }
    static std::string titleOf(NSMenu *menu, SEL action)
    {
        for (NSInteger i = 0; menu && i < menu->numberOfItems(); ++i)
            if (menu->itemAtIndex(i)->action() == action)
                return menu->itemAtIndex(i)->title()->UTF8String();
        return "(none)";
    }
};

TEST_F(GridContextMenusInstallTest, ControlClickFlagsAndUnflagsAPhotoAndSelectsAllOverEmptySpace)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Menus Library", 12));
        ASSERT_NO_FATAL_FAILURE(showLibrary());
        PhotoViewer *g = grid();
        NSMenu *image = g->mImageContextMenu, *empty = g->mNoCellContextMenu;
        ASSERT_NE(image, nullptr) << "the layout's menu over cells";
        ASSERT_NE(empty, nullptr) << "the layout's menu over empty space";
        EXPECT_NE(image->itemWithTag(1111), nullptr) << "the anchor of the face items";
        EXPECT_EQ(image->itemWithTag(2222), nullptr) << "no person's page";

        const uint32_t cell = photoCellInView();
        ASSERT_NE(cell, kNoCell);
        KRPhotoInfo *photo = g->cellAtIndex(cell)->photo;
        ASSERT_FALSE(flagged(photo));
        controlClick(centreOfCell(cell), {"f", "\r"});
        EXPECT_EQ(selectedCells(g), std::vector<uint32_t>{cell}) << "the photo under the pointer is selected";
        EXPECT_TRUE(flagged(photo)) << "\"Flag Photo\" chosen";
        EXPECT_TRUE(g->cellAtIndex(cell)->state & kFlaggedCell);
        EXPECT_NE(image->itemWithTag(3333), nullptr) << "the library album's cells offer Show Event";
        EXPECT_EQ(titleOf(image, SEL("addSelectedPhotosToShelf:")), "Flag Photo");

        controlClick(centreOfCell(cell), {"\x1b"});
        EXPECT_EQ(titleOf(image, SEL("removeSelectedPhotosFromShelf:")), "Unflag Photo")
            << "the flagged photo's item unflags";
        EXPECT_TRUE(flagged(photo)) << "Escape chooses nothing";
        EXPECT_EQ(titleOf(image, SEL("hideUserHiddenPhotos:")), "Hide Photo");
        // The window's controller takes the other commands of a selected photo.
        for (const char *action : {"editImageUsingPreference:", "rotateImage:", "hideUserHiddenPhotos:",
                                   "duplicateImages:"})
            EXPECT_TRUE(enabled(image, SEL(action))) << action;
        EXPECT_EQ(titleOf(image, SEL("moveToTrash:")), "(none)")
            << "no item for the window's move to the trash, which changes nothing";
        controlClick(centreOfCell(cell), {"u", "\r"});
        EXPECT_FALSE(flagged(photo)) << "\"Unflag Photo\" chosen";
        EXPECT_FALSE(g->cellAtIndex(cell)->state & kFlaggedCell);

        const NSPoint space = emptySpaceInView();
        ASSERT_GE(space.x, 0) << "empty space in view";
        controlClick(screenPoint(space), {"s", "\r"});
        uint32_t photos = 0;
        for (uint32_t i = 0; i < g->cellCount(); ++i)
            photos += g->cellAtIndex(i)->photo ? 1 : 0;
        EXPECT_EQ(photos, 12u);
        uint32_t selectedPhotos = 0;
        for (uint32_t i : selectedCells(g))
            selectedPhotos += g->cellAtIndex(i)->photo ? 1 : 0;
        EXPECT_EQ(selectedPhotos, 12u) << "\"Select All\" chosen over empty space";
    });
}

}  // namespace
