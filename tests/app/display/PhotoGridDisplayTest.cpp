// The program's library window with the photo grid on a real display (SDL2
// under a virtual X server), driven through the X server by xdotool over an
// upgraded library of 60 photos: one notch of the wheel moves the grid by
// one row of thumbnails, the X server's picture of the window (import
// -window root) is the window's own drawing within 2 in every channel, a
// click selects, a Command-click adds, a double click magnifies, Right steps
// and Escape closes the magnifier; a drag reorders a manual album.
#include "tests/app/display/LibraryOnDisplay.h"
#include "tests/app/RoadLibraries.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/KRMagnifierController.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/ThreadManager.h"
#include "Archive/window/ArchiveController.h"
#include "app/ArchiveDocController.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Graphics/KRGeometry.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using display_test::runUntil;
using display_test::settle;
using display_test::xPointOf;

class PhotoGridDisplayTest : public display_test::LibraryOnDisplayTest {
protected:
    PhotoGridDisplayTest() : LibraryOnDisplayTest({"xdotool", "import"}) {}
};

// The tops of the layout's row bands (event header rows are rows too), in order.
std::vector<CGFloat> rowTops(PhotoViewer *grid)
{
    std::vector<CGFloat> tops;
    for (const auto &[top, first] : grid->rowBreaks())
        tops.push_back(top);
    return tops;
}

bool isRowTop(const std::vector<CGFloat> &tops, CGFloat y)
{
    for (CGFloat top : tops)
        if (std::fabs(top - y) < 0.5)
            return true;
    return false;
}

TEST_F(PhotoGridDisplayTest, OneWheelNotchIsOneRowAndTheScreenShowsTheWindowsDrawing)
{
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        const std::string root = mHome + "/Sixty";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(root, 3, 60, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
        ArchiveController *c = openOnDisplay(root);
        ASSERT_NE(c, nullptr);
        NSWindow *window = mDocument->window();
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        PhotoViewer *grid = c->photoDisplay()->photoViewer();
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->currentAlbum(), mgr->archiveAlbum());
        // The library's album opens at its last photo; the wheel is tried
        // from the top.
        grid->scrollPoint(NSZeroPoint);
        window->display();
        settle(0.5);

        // Rows of the layout; the grid is at the top.
        const std::vector<CGFloat> tops = rowTops(grid);
        ASSERT_GE(tops.size(), 6u) << "60 photos fill several rows";
        ASSERT_EQ(grid->visibleRect().origin.y, 0);
        const CGFloat height = grid->visibleRect().size.height;

        // The pointer over the grid, then the wheel: button 5 is one notch down.
        const NSRect visible = grid->convertRectToView(grid->visibleRect(), nullptr);
        const NSPoint over = xPointOf(window, NSMakePoint(NSMidX(visible), NSMidY(visible)));
        const std::string move = "mousemove " + std::to_string(int(over.x)) + " " + std::to_string(int(over.y));
        // Each notch brings the bottom of the view down to the end of the
        // row below it: the next row band's top, one row further.
        for (int n = 0; n < 3; ++n) {
            const CGFloat before = grid->visibleRect().origin.y;
            CGFloat expected = -1;
            for (CGFloat top : tops)
                if (top > before + height + 0.5) {
                    expected = top - height;
                    break;
                }
            ASSERT_GE(expected, 0) << n;
            fixtures::ShellCommands x("xdotool " + move + " sleep 0.2 click 5");
            EXPECT_TRUE(runUntil([&] { return grid->visibleRect().origin.y != before && !grid->isScrollAnimating(); }, 10));
            EXPECT_EQ(x.finish(), 0);
            settle(0.3);
            EXPECT_NEAR(grid->visibleRect().origin.y, expected, 0.5) << "notch " << n;
            EXPECT_TRUE(isRowTop(tops, grid->visibleRect().origin.y + height)) << n;
        }

        // The X server's picture of the window against the window's own drawing.
        window->display();
        settle(0.5);
        CGImageRef drawn = window->copyBackingImage();
        ASSERT_NE(drawn, nullptr);
        const size_t w = CGImageGetWidth(drawn), h = CGImageGetHeight(drawn);
        const NSPoint topLeft = xPointOf(window, NSMakePoint(0, window->frame().size.height));
        const std::string rgb = fixtures::shellOutput("import -window root -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                                       std::to_string(int(topLeft.x)) + "+" + std::to_string(int(topLeft.y)) +
                                       " -depth 8 rgb:-");
        const std::vector<uint8_t> argb = KRImageARGBPixels(drawn);
        CGImageRelease(drawn);
        ASSERT_EQ(rgb.size(), w * h * 3);
        ASSERT_EQ(argb.size(), w * h * 4);
        size_t differing = 0;
        for (size_t i = 0; i < w * h; ++i)
            for (int ch = 0; ch < 3; ++ch)
                if (std::abs(int(uint8_t(rgb[i * 3 + ch])) - int(argb[i * 4 + 2 - ch])) > 2) {  // B, G, R, A in memory
                    ++differing;
                    break;
                }
        EXPECT_EQ(differing, 0u) << "pixels of the screen that are not the window's";

        // Clicks through the X server: two photo cells in view.
        std::vector<uint32_t> shown;
        for (uint32_t i = 0; i < grid->cellCount() && shown.size() < 2; ++i) {
            const ViewStruct *cell = grid->cellAtIndex(i);
            if (cell->photo && NSContainsRect(grid->visibleRect(), cell->imageRect)) shown.push_back(i);
        }
        ASSERT_EQ(shown.size(), 2u);
        auto at = [&](uint32_t index) {
            const NSRect r = grid->convertRectToView(grid->cellAtIndex(index)->imageRect, nullptr);
            const NSPoint p = xPointOf(window, NSMakePoint(NSMidX(r), NSMidY(r)));
            return "mousemove " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + " sleep 0.2 ";
        };
        auto selected = [&] { return display_test::selectedCells(grid); };
        {
            fixtures::ShellCommands x("xdotool " + at(shown[0]) + "click 1");
            EXPECT_TRUE(runUntil([&] { return selected() == std::vector<uint32_t>{shown[0]}; }, 10)) << "a click selects";
            EXPECT_EQ(x.finish(), 0);
        }
        settle(0.6);  // past the double-click time
        {
            // Control on the keyboard is the program's Command.
            fixtures::ShellCommands x("xdotool " + at(shown[1]) + "keydown ctrl click 1 keyup ctrl");
            EXPECT_TRUE(runUntil([&] { return selected() == std::vector<uint32_t>{shown[0], shown[1]}; }, 10))
                << "a Command-click adds";
            EXPECT_EQ(x.finish(), 0);
        }
        settle(0.6);
        KRMagnifierController *magnifier = KRMagnifierController::magnifier();
        KRPhotoInfo *first = grid->cellAtIndex(shown[0])->photo;
        {
            fixtures::ShellCommands x("xdotool " + at(shown[0]) + "click --repeat 2 --delay 80 1");
            EXPECT_TRUE(runUntil([&] { return magnifier->isActive() && magnifier->currentPhoto() == first; }, 10))
                << "a double click magnifies the photo";
            EXPECT_EQ(x.finish(), 0);
        }
        settle(0.5);
        {
            fixtures::ShellCommands x("xdotool key Right");
            EXPECT_TRUE(runUntil([&] { return magnifier->currentPhoto() && magnifier->currentPhoto() != first; }, 10))
                << "Right steps to the next photo";
            EXPECT_EQ(x.finish(), 0);
        }
        settle(0.5);
        {
            fixtures::ShellCommands x("xdotool key Escape");
            EXPECT_TRUE(runUntil([&] { return !magnifier->isActive(); }, 10)) << "Escape closes the magnifier";
            EXPECT_EQ(x.finish(), 0);
        }
        settle(0.6);

        // A drag reorders a manual album: its fifth photo dragged into the
        // left half of its second goes before it.
        ImageDB *db = mDocument->db();
        auto manual = makeRef<Album>();
        db->beginWriteTransaction();
        manual->setKey(db->nextKeyAndIncrement());
        manual->setDB(db);
        manual->setName("Manual"_ns);
        for (Key k : {1, 2, 3, 4, 5, 6}) manual->addPhoto(k, false);
        mgr->addAlbum(manual, nullptr);
        manual->setSortOrder(0);
        db->endTransaction();
        c->selectAlbum(static_cast<DBAlbum *>(manual.get()));
        window->display();
        settle(0.5);
        ASSERT_EQ(grid->currentAlbum(), manual.get());
        auto order = [&] {
            db->beginTransaction();
            std::vector<Key> keys = manual->photoKeys();
            db->endTransaction();
            return keys;
        };
        const uint32_t from = grid->indexWithImageRecKey(5), to = grid->indexWithImageRecKey(2);
        ASSERT_NE(from, kNoCell);
        ASSERT_NE(to, kNoCell);
        const NSRect a = grid->convertRectToView(grid->cellAtIndex(from)->imageRect, nullptr);
        const NSRect b = grid->convertRectToView(grid->cellAtIndex(to)->imageRect, nullptr);
        const NSPoint start = xPointOf(window, NSMakePoint(NSMidX(a), NSMidY(a)));
        const NSPoint end = xPointOf(window, NSMakePoint(NSMinX(b) + 20, NSMidY(b)));
        auto point = [](NSPoint p) { return std::to_string(int(p.x)) + " " + std::to_string(int(p.y)); };
        {
            fixtures::ShellCommands x("xdotool mousemove " + point(start) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " +
                      point(NSMakePoint(start.x + 30, start.y)) + " sleep 0.2 mousemove " + point(end) +
                      " sleep 0.3 mousemove " + point(NSMakePoint(end.x + 2, end.y)) + " sleep 0.3 mouseup 1");
            EXPECT_TRUE(runUntil([&] { return order() == std::vector<Key>{1, 5, 2, 3, 4, 6}; }, 15))
                << "the dragged photo goes before the second";
            EXPECT_EQ(x.finish(), 0);
        }
        manual->prepareForRelease();
    });
}

// The screen's colour at a point of the window (x, y from the window's bottom left).
std::array<int, 3> screenPixel(NSWindow *window, NSPoint inWindow)
{
    const NSPoint p = xPointOf(window, inWindow);
    const std::string rgb = fixtures::shellOutput("import -window root -crop 1x1+" + std::to_string(int(p.x)) + "+" +
                                                  std::to_string(int(p.y)) + " -depth 8 rgb:-");
    if (rgb.size() != 3) return {-1, -1, -1};
    return {uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2])};
}

// The inner selection ring, gold in the key grid and blue-grey otherwise.
bool isRingColour(std::array<int, 3> c)
{
    auto near = [&](int r, int g, int b) {
        return std::abs(c[0] - r) <= 6 && std::abs(c[1] - g) <= 6 && std::abs(c[2] - b) <= 6;
    };
    return near(245, 204, 64) || near(173, 187, 209);
}

TEST_F(PhotoGridDisplayTest, TheSelectionRingShowsOnAllFourSidesAfterAClickAndAfterAnArrowKey)
{
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        const std::string root = mHome + "/Ring";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(root, 3, 60, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
        ArchiveController *c = openOnDisplay(root);
        ASSERT_NE(c, nullptr);
        NSWindow *window = mDocument->window();
        PhotoViewer *grid = c->photoDisplay()->photoViewer();
        ASSERT_NE(grid, nullptr);
        grid->scrollPoint(NSZeroPoint);
        window->display();
        settle(0.5);

        // Two neighbouring photos of one row, their rings well inside the view.
        auto inView = [&](uint32_t i) {
            const ViewStruct *cell = grid->cellAtIndex(i);
            return cell->photo && NSContainsRect(grid->visibleRect(), NSInsetRect(cell->imageRect, -8, -8));
        };
        uint32_t first = kNoCell;
        for (uint32_t i = 0; i + 1 < grid->cellCount() && first == kNoCell; ++i)
            if (inView(i) && inView(i + 1) &&
                grid->cellAtIndex(i)->imageRect.origin.y == grid->cellAtIndex(i + 1)->imageRect.origin.y)
                first = i;
        ASSERT_NE(first, kNoCell);

        // The middle of each side of the ring, 3 points out from the floored
        // image rect (the inner ring runs from 1 to 5 points out).
        auto ringSides = [&](uint32_t index) {
            const NSRect r = grid->convertRectToView(KRFloorRect(grid->cellAtIndex(index)->imageRect), nullptr);
            const std::array<NSPoint, 4> sides = {NSMakePoint(NSMinX(r) - 3, NSMidY(r)), NSMakePoint(NSMaxX(r) + 3, NSMidY(r)),
                                                  NSMakePoint(NSMidX(r), NSMinY(r) - 3), NSMakePoint(NSMidX(r), NSMaxY(r) + 3)};
            int shown = 0;
            for (const NSPoint &p : sides) {
                const std::array<int, 3> got = screenPixel(window, p);
                EXPECT_TRUE(isRingColour(got)) << "cell " << index << " at " << p.x << "," << p.y << ": " << got[0] << " "
                                               << got[1] << " " << got[2];
                shown += isRingColour(got);
            }
            return shown;
        };
        const NSRect r = grid->convertRectToView(grid->cellAtIndex(first)->imageRect, nullptr);
        const NSPoint p = xPointOf(window, NSMakePoint(NSMidX(r), NSMidY(r)));
        {
            fixtures::ShellCommands x("xdotool mousemove " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) +
                                      " sleep 0.2 click 1");
            EXPECT_TRUE(runUntil([&] { return display_test::selectedCells(grid) == std::vector<uint32_t>{first}; }, 10));
            EXPECT_EQ(x.finish(), 0);
        }
        settle(0.6);
        EXPECT_EQ(ringSides(first), 4) << "after a click";
        {
            fixtures::ShellCommands x("xdotool key Right");
            EXPECT_TRUE(runUntil([&] { return display_test::selectedCells(grid) == std::vector<uint32_t>{first + 1}; }, 10));
            EXPECT_EQ(x.finish(), 0);
        }
        settle(0.6);
        EXPECT_EQ(ringSides(first + 1), 4) << "after Right";
    });
}

}  // namespace
