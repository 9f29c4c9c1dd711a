// The library window's own windows on a real display (SDL2 under a virtual
// X server), driven by xdotool over an upgraded library of 12 photos: the
// new-album sheet's card pane, its card kind chosen from its pop-up by
// pressing on the pop-up, dragging to the next item and letting go, is left
// by Escape as by its Cancel; in full-screen editing with the toolbar pinned
// ("ShowFullScreenToolbar"), the toolbar's window lies above the full-screen
// window in the X server's stack, ordered front after it as it is.
#include "tests/app/display/ProjectsWalk.h"
#include "tests/app/RoadLibraries.h"

#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KRFullScreenController.h"
#include "platform/AppKit/KRTouchpadGestures.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using display_test::runUntil;
using display_test::settle;
using walk::xCentre;
using walk::xdo;

class WindowKeysAndLevelsDisplayTest : public display_test::LibraryOnDisplayTest {
protected:
    WindowKeysAndLevelsDisplayTest() : LibraryOnDisplayTest({"xdotool", "xwininfo"}) {}

    // The library of 12 photos open on the display, showing its album.
    ArchiveController *openTwelve()
    {
        const std::string root = mHome + "/Twelve";
        std::string error;
        EXPECT_TRUE(road_test::makeRoadLibrary(root, 3, 12, &error)) << error;
        upgradeWithNewDriver(root);
        if (::testing::Test::HasFailure())
            return nullptr;
        ArchiveController *c = openOnDisplay(root);
        if (c) {
            mDocument->window()->display();
            settle(0.5);
        }
        return c;
    }
};

// The X server's top-level windows, the top one first.
std::vector<unsigned long> xStackFromTheTop()
{
    std::istringstream lines(fixtures::shellOutput("xwininfo -root -children"));
    std::vector<unsigned long> ids;
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("0x");
        if (at != std::string::npos && line.find_first_not_of(' ') == at)
            ids.push_back(std::stoul(line.substr(at), nullptr, 16));
    }
    return ids;
}

TEST_F(WindowKeysAndLevelsDisplayTest, EscapeLeavesTheCardSheetAfterItsPopUpWasChosenByDragging)
{
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        ArchiveController *c = openTwelve();
        ASSERT_NE(c, nullptr);
        NSWindow *window = mDocument->window();
        ASSERT_TRUE(walk::newAlbumSheetOfKind(window, "Card"));
        NSWindow *sheet = window->attachedSheet();
        settle(0.5);
        auto *popup = kr_cast<NSPopUpButton>(walk::findView(sheet->contentView(), [](NSView *v) {
            return kr_cast<NSPopUpButton>(v) && !v->isHiddenOrHasHiddenAncestor();
        }));
        ASSERT_NE(popup, nullptr) << "the card pane's pop-up";
        ASSERT_EQ(popup->indexOfSelectedItem(), 0);
        ASSERT_GE(popup->numberOfItems(), 2);
        // The menu opens with the chosen item over the button, rows 20 high.
        const NSRect r = popup->convertRectToView(popup->bounds(), nullptr);
        const NSPoint next = display_test::xPointOf(sheet, NSMakePoint(NSMidX(r), NSMidY(r) - 20));
        const std::string onNext = std::to_string(int(next.x)) + " " + std::to_string(int(next.y));
        ASSERT_TRUE(xdo("mousemove " + xCentre(popup, popup->bounds()) + " sleep 0.2 mousedown 1 mousemove " + onNext +
                            " mouseup 1",
                        [&] { return popup->indexOfSelectedItem() == 1; }))
            << "the pop-up's next item chosen by dragging";
        settle(0.3);
        EXPECT_TRUE(xdo("key Escape", [&] { return window->attachedSheet() == nullptr; }, 8))
            << "Escape leaves the card sheet";
    });
}

TEST_F(WindowKeysAndLevelsDisplayTest, ThePinnedFullScreenToolbarLiesAboveTheFullScreenWindow)
{
    app_test::expectInChildProcess([&] {
        EditMgr *edit = nullptr;
        ChildEnd closed{this, [&] {
                            if (edit && edit->inFullScreen())
                                edit->switchFromFullScreenWithWait();
                        }};
        NSUserDefaults::standardUserDefaults()->setBool(true, kShowFullScreenToolbarKey);
        ArchiveController *c = openTwelve();
        ASSERT_NE(c, nullptr);
        // A photo chosen by a click on its cell, then the window's full-screen button.
        PhotoViewer *grid = c->photoDisplay()->photoViewer();
        uint32_t cell = 0;
        while (cell < grid->cellCount() && !NSContainsRect(grid->visibleRect(), grid->cellAtIndex(cell)->imageRect))
            ++cell;
        ASSERT_LT(cell, grid->cellCount()) << "a photo's cell in view";
        ASSERT_TRUE(xdo("mousemove " + xCentre(grid, grid->cellAtIndex(cell)->imageRect) + " sleep 0.2 click 1",
                        [&] { return !display_test::selectedCells(grid).empty(); }));
        NSButton *button = c->fullScreenButton();
        ASSERT_NE(button, nullptr);
        edit = dynamic_cast<EditMgr *>(c->editController());
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(xdo("mousemove " + xCentre(button, button->bounds()) + " sleep 0.2 click 1", [&] {
            return edit->fullScreenController() && edit->fullScreenController()->isToolWindowVisible();
        }));
        // The strip and the toolbar slide on after 1.5 s; the full-screen
        // window is brought front as they start.
        settle(2.5);
        KRFullScreenController *fs = edit->fullScreenController();
        ASSERT_NE(fs, nullptr);
        const unsigned long full = KRSDLXWindow(fs->window()), tool = KRSDLXWindow(fs->toolWindow());
        ASSERT_TRUE(full && tool);
        const std::vector<unsigned long> stack = xStackFromTheTop();
        const auto toolAt = std::find(stack.begin(), stack.end(), tool), fullAt = std::find(stack.begin(), stack.end(), full);
        ASSERT_TRUE(toolAt != stack.end() && fullAt != stack.end());
        EXPECT_LT(toolAt, fullAt) << "the toolbar's window above the full-screen window";
    });
}

}  // namespace
