// A print project shown again in the library window after the window was
// made smaller or larger: the editor's shelf (a card's photos above its
// panels, a book's page strip above its pages, a calendar's side bar) keeps
// the size it had, and its thumbnails are drawn in it, whether the window
// changed while another album was shown or while the editor was up. The
// shelf's size changes only by a drag of its divider.
#include "ScreenPixels.h"
#include "TwentyPhotoWindow.h"

#include "platform/AppKit/NSOutlineView.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSSplitView.h"
#include "platform/AppKit/NSWindow.h"

#include <cmath>
#include <string>

using namespace app_test;

namespace {

// The screen pixels of the shelf's visible part that show a photo: the
// twenty photos are (37 x key, 90, 200), far bluer than green; the shelf's
// grey, its check marks and the pages' art never are.
int photoPixelsOnTheShelf(KRBookController *editor)
{
    NSView *shelf = editor->shelfView();
    if (!shelf || !shelf->window() || shelf->isHiddenOrHasHiddenAncestor()) return 0;
    const NSRect r = shelf->window()->convertRectToScreen(shelf->convertRectToView(shelf->visibleRect(), nullptr));
    const ScreenPixels screen;
    int found = 0;
    for (int y = int(std::ceil(NSMinY(r))); y < int(NSMaxY(r)); ++y)
        for (int x = int(std::ceil(NSMinX(r))); x < int(NSMaxX(r)); ++x) {
            const uint32_t c = screen.at(x, y);
            const int green = int(c >> 8 & 0xff), blue = int(c >> 16 & 0xff);
            found += blue > green + 60;
        }
    return found;
}

// The shelf's size across the editor: a horizontal shelf's height, the side bar's width.
CGFloat shelfSize(KRBookController *editor)
{
    NSView *placard = editor->placardView();
    auto *split = placard ? dynamic_cast<NSSplitView *>(placard->superview()) : nullptr;
    if (!split) return 0;
    return split->isVertical() ? placard->frame().size.width : placard->frame().size.height;
}

class ReopenedProjectShelfTest : public TwentyPhotoWindowTest {
protected:
    // A click on the album's row, scrolled into the source list's view first
    // (a smaller window shows fewer rows).
    void chooseShownAlbum(Album *album)
    {
        NSOutlineView *list = controller()->albumView();
        list->scrollRowToVisible(list->rowForItem(id(album)));
        KRVirtualScreen::drain();
        chooseAlbum(album);
    }
};

TEST_F(ReopenedProjectShelfTest, TheShelfKeepsItsSizeAndShowsItsPhotosWhenTheProjectIsShownAgainAfterAResize)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeTwentyPhotoWindowLibrary("Reopened"));
        for (const char *theme : {"PictureBook-Softcover", "Seasons-WallCalendar"}) {
            const ToolRun made = projectTool(mHome, {"new-project", mRoot, "Twenty", theme});
            ASSERT_EQ(made.status, 0) << made.output;
        }
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openOnTwenty());
        ArchiveController *c = controller();
        // The card is made in the window, as a person makes one.
        KRBookController *editor = nullptr;
        BookAlbum *card = nullptr;
        ASSERT_NO_FATAL_FAILURE(makeGreetingCardOfTwenty(&editor, &card));

        NSWindow *window = mDocument->window();
        const NSRect normal = window->frame();
        // Smaller by 120 x 160 points, then larger by as much, as the window system resizes it.
        const NSRect smaller = NSMakeRect(normal.origin.x, normal.origin.y + 160, normal.size.width - 120,
                                          normal.size.height - 160);
        const NSRect larger = NSMakeRect(normal.origin.x, normal.origin.y - 160, normal.size.width + 120,
                                         normal.size.height + 160);
        const struct {
            const char *album;
            bool whileShown;  // the window resized with the editor up, else while Twenty is shown
        } cases[] = {
            {"Twenty Card", false}, {"Twenty Book", false}, {"Twenty Calendar", false},
            {"Twenty Card", true},  {"Twenty Book", true},  {"Twenty Calendar", true},
        };
        for (const auto &k : cases) {
            SCOPED_TRACE(std::string(k.album) + (k.whileShown ? ", resized while shown" : ", resized while away"));
            auto *project = dynamic_cast<BookAlbum *>(mAlbums->findWithSameCapitalization(NSSTR(k.album)));
            ASSERT_NE(project, nullptr);
            ASSERT_NO_FATAL_FAILURE(chooseShownAlbum(project));
            ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(editor));
            const CGFloat size = shelfSize(editor);
            ASSERT_GT(size, 0) << "the shelf is up";
            EXPECT_GT(photoPixelsOnTheShelf(editor), 100) << "the shelf's thumbnails as first shown";
            for (const NSRect &frame : {smaller, larger, normal}) {
                if (!k.whileShown) ASSERT_NO_FATAL_FAILURE(chooseShownAlbum(mTwenty));
                window->setFrame(frame, true);
                KRVirtualScreen::drain();
                if (!k.whileShown) ASSERT_NO_FATAL_FAILURE(chooseShownAlbum(project));
                ASSERT_EQ(c->currentAlbum(), static_cast<Album *>(project));
                SCOPED_TRACE("window " + std::to_string(int(frame.size.width)) + " x " +
                             std::to_string(int(frame.size.height)));
                EXPECT_EQ(shelfSize(editor), size);
                EXPECT_GT(photoPixelsOnTheShelf(editor), 100) << "the shelf's thumbnails";
            }
        }
    });
}

}  // namespace
