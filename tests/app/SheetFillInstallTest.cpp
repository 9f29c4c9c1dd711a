// A sheet on the library window through the program's installation, on a
// virtual screen: the new-album sheet shows no title bar of its own, its
// kind strip and content fill it from its top edge down, and the screen
// under its top edge shows the strip.
#include "LibraryWindowInstall.h"
#include "ScreenPixels.h"

#include "Album/AlbumMgr.h"
#include "platform/AppKit/NSToolbar.h"

#include <cmath>

using namespace app_test;

namespace {

class SheetFillInstallTest : public LibraryWindowInstallTest {
protected:
    AlbumMgr *albums() { return dynamic_cast<AlbumMgr *>(mDocument->albumMgr()); }
};

TEST_F(SheetFillInstallTest, TheNewAlbumSheetsStripAndContentFillItFromItsTopEdge)
{
    inOrganizeView(this, "Sheet Fill Library", 6, [&](ArchiveController *c) {
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(albums()->archiveAlbum()));
        c->askUserForNewObject(false);
        KRVirtualScreen::drain();
        NSWindow *sheet = c->documentWindow()->attachedSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_NE(sheet->toolbar(), nullptr);
        const NSRect frame = sheet->frame();
        const NSRect strip = sheet->toolbar()->barView()->frame();
        EXPECT_EQ(NSMaxY(strip), frame.size.height) << "the kind strip starts at the sheet's top";
        EXPECT_EQ(NSMaxY(sheet->contentView()->frame()), NSMinY(strip));
        EXPECT_EQ(NSMinY(sheet->contentView()->frame()), 0);

        sheet->displayIfNeeded();
        KRVirtualScreen::drain();
        const ScreenPixels pixels;
        const int x = int(NSMaxX(frame)) - 4;  // right of the strip's last item
        EXPECT_EQ(pixels.at(x, int(NSMaxY(frame)) - 2), pixels.at(x, int(NSMinY(frame) + NSMidY(strip))))
            << "the screen under the sheet's top edge shows the strip";
        mScreen->key("\x1b");
        KRVirtualScreen::drain();
    });
}

}  // namespace
