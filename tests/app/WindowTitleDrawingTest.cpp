// The library window's title bar as the virtual screen shows it, through
// the program's installation and with the program's own window art: the
// title lies under the title bar's bevel and shows through it, and the
// corners' masks round the corners without clearing the bar.
#include "LibraryWindowInstall.h"
#include "ScreenPixels.h"

#include "platform/AppKit/KRWindowServer.h"
#include "ui/hud/windows/SVWindow.h"

#include <algorithm>
#include <cstdlib>

using namespace app_test;

namespace {

class WindowTitleDrawingTest : public LibraryWindowInstallTest {};

// The spread of luminance (0 to 255) in a screen rectangle: its brightest
// pixel's less its darkest's.
int spread(const ScreenPixels &screen, NSRect r)
{
    int most = 0, least = 255;
    for (int y = int(NSMinY(r)); y < int(NSMaxY(r)); ++y)
        for (int x = int(NSMinX(r)); x < int(NSMaxX(r)); ++x) {
            const uint32_t c = screen.at(x, y);
            const int l = int(0.299 * (c >> 16 & 0xff) + 0.587 * (c >> 8 & 0xff) + 0.114 * (c & 0xff));
            most = std::max(most, l);
            least = std::min(least, l);
        }
    return most - least;
}

TEST_F(WindowTitleDrawingTest, TheTitleShowsThroughTheTitleBarsBevel)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd closing{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Titled", 4));
        auto *window = dynamic_cast<SVWindow *>(mDocument->window());
        ASSERT_NE(window, nullptr) << "the library window has the program's own frame";
        ASSERT_TRUE(window->title() && window->title()->length() > 0);
        window->makeKeyAndOrderFront(nullptr);
        window->display();
        KRVirtualScreen::drain();
        SVWindowBackgroundView *frame = window->backgroundView();
        const NSRect bar = frame->convertRectToView(frame->titleBarRect(), nullptr);
        const NSRect text = NSIntersectionRect(frame->convertRectToView(frame->titleTextFrame(window->title()), nullptr), bar);
        const NSRect onScreen = window->convertRectToScreen(text);
        // Beside the title, in the same rows of the bar: the gradient and the bevel.
        const NSRect beside = NSOffsetRect(onScreen, -(NSMinX(onScreen) - window->frame().origin.x) / 2 - 20, 0);
        const ScreenPixels screen;
        // The title's letters stand out of the bar's gradient (which changes
        // little across the title's height) where the title is measured,
        // and not beside it.
        EXPECT_GT(spread(screen, onScreen), spread(screen, beside) + 50) << "the title is drawn over the bar";
        // The bar is the window's own grey there, not the desktop showing
        // through a bar the corners' masks cleared.
        const uint32_t c = screen.at(int(NSMidX(beside)), int(NSMidY(beside)));
        const int r = int(c >> 16 & 0xff), g = int(c >> 8 & 0xff), b = int(c & 0xff);
        EXPECT_TRUE(std::abs(r - g) <= 2 && std::abs(g - b) <= 2) << std::hex << c;
    });
}

}  // namespace
