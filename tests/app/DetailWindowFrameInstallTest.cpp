// The event detail window through the program's installation, on a virtual
// screen: opened from the events grid by a Command-double-click on a tile,
// it hangs in the program's own window frame, whose title bar shows the
// event's name in dark letters on the light bar and whose close button,
// clicked, closes the window; the event's photos (as python's sqlite3 reads
// KestroMain.db) stay in its grid inside the frame.
#include "EventDetailSteps.h"
#include "LibraryWindowInstall.h"
#include "ScreenPixels.h"

#include "Browser/KREventView.h"
#include "Browser/events/KREventViewController.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/KRDetailWindowController.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSEvent.h"
#include "ui/hud/windows/SVWindow.h"

#include <string>

using namespace app_test;

namespace {

class DetailWindowFrameInstallTest : public LibraryWindowInstallTest {};

TEST_F(DetailWindowFrameInstallTest, TheDetailWindowHasTheProgramsFrameWithItsTitleAndACloseButton)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Detail Frame Library", 6));
        ArchiveController *c = controller();
        KREventView *events = showEventsGrid(c);
        ASSERT_NE(events, nullptr);
        const uint32_t event = events->firstEventKey();
        ASSERT_NO_FATAL_FAILURE(commandDoubleClickTile(mScreen, events, 0));
        KRDetailWindowController *detail = KRDetailWindowController::findFirstDetailController();
        ASSERT_NE(detail, nullptr) << "the tile's event opens in a window of its own";
        NSWindow *window = detail->window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(std::to_string(photoCells(detail->photoViewer())) + "\n",
                  rows("SELECT count(*) FROM SqPhotoInfo WHERE event = " + std::to_string(event)))
            << "the event's photos in the window's grid";
        ASSERT_NE(detail->footer(), nullptr);
        EXPECT_EQ(std::string(detail->footer()->stringValue()->UTF8String()), "6 photos") << "the footer counts them";
        window->display();
        KRVirtualScreen::drain();

        // The title bar, 25 points under the window's top edge: the event's
        // name is written in it (dark letters), which a bare window lacks.
        const NSRect f = window->frame();
        const ScreenPixels screen;
        int dark = 0;
        for (int y = int(NSMaxY(f)) - 22; y < int(NSMaxY(f)) - 3; ++y)
            for (int x = int(NSMidX(f)) - 80; x < int(NSMidX(f)) + 80; ++x) {
                const uint32_t rgb = screen.at(x, y);
                dark += (rgb >> 16 & 0xff) < 0x70 && (rgb >> 8 & 0xff) < 0x70 && (rgb & 0xff) < 0x70;
            }
        EXPECT_GT(dark, 20) << "the title is drawn in the title bar";

        // Its close button, in the frame's top left corner, closes it.
        auto *frame = dynamic_cast<SVWindowBackgroundView *>(window->contentView());
        ASSERT_NE(frame, nullptr) << "the window's content hangs in the program's frame";
        EXPECT_EQ(detail->photoViewer()->enclosingScrollView()->superview(), frame) << "the grid is in the frame";
        NSButton *close = frame->closeButton();
        ASSERT_NE(close, nullptr);
        const NSRect b = close->convertRectToView(close->bounds(), nullptr);
        ASSERT_TRUE(NSContainsRect(NSMakeRect(0, f.size.height - 25, 80, 25), b))
            << "the close button stands at the left of the title bar";
        const NSPoint p = window->convertBaseToScreen(NSMakePoint(NSMidX(b), NSMidY(b)));
        mScreen->click(p, 0);
        KRVirtualScreen::drain();
        EXPECT_EQ(KRDetailWindowController::findFirstDetailController(), nullptr) << "a click on it closes the window";
    });
}

}  // namespace

namespace {

// The button of the action among the view's subviews.
NSButton *buttonWithAction(NSView *root, const char *action)
{
    Ref<NSArray> views = root->subviews();
    for (NSUInteger i = 0; i < views->count(); ++i)
        if (auto *b = kr_cast<NSButton>(views->objectAtIndex(i).get()); b && b->action() == SEL(action))
            return b;
    return nullptr;
}

}  // namespace

// The buttons beside the size slider make the thumbnails their largest and
// their smallest, and say nothing on the program's standard output.
TEST_F(DetailWindowFrameInstallTest, TheSizeButtonsSizeTheThumbnailsSilently)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Detail Size Library", 6));
        ArchiveController *c = controller();
        KREventView *events = showEventsGrid(c);
        ASSERT_NE(events, nullptr);
        ASSERT_NO_FATAL_FAILURE(commandDoubleClickTile(mScreen, events, 0));
        KRDetailWindowController *detail = KRDetailWindowController::findFirstDetailController();
        ASSERT_NE(detail, nullptr);
        NSWindow *window = detail->window();
        const struct {
            const char *action;
            double size;
        } cases[] = {{"setMaxThumbSize:", 1.0}, {"setMinThumbSize:", 0.0}};
        for (const auto &k : cases) {
            SCOPED_TRACE(k.action);
            NSButton *button = buttonWithAction(window->contentView(), k.action);
            ASSERT_NE(button, nullptr);
            const NSRect b = button->convertRectToView(button->bounds(), nullptr);
            std::fflush(stdout);
            ::testing::internal::CaptureStdout();
            mScreen->click(window->convertBaseToScreen(NSMakePoint(NSMidX(b), NSMidY(b))), 0);
            KRVirtualScreen::drain();
            std::fflush(stdout);
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
            EXPECT_NEAR(detail->photoViewer()->sizeIncrement(), k.size, 0.01);
        }
    });
}
