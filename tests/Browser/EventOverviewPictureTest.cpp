// The picture of an event's overview mosaic that the grid hands out: the
// 128-point tile with a 15-point margin on every side (158 x 158), clear
// around the tile, with the selection ring (x 12 to 16 at mid-height) only
// when the cell is selected.
#include "EventGridTestSupport.h"

#include "tests/ui/hud/Canvas.h"


#include <cmath>
#include <cstdint>

using namespace evgrid;

// The grid reads its tile size from the settings when it is made: the
// smallest tile (128) is the one of no stored size, as in the test's own
// new defaults.
class EventOverviewPictureTest : public EventGridTest {};

TEST_F(EventOverviewPictureTest, ThePictureHasTheMarginAndTheRingOnlyWhenSelected) {
    events(1, 6);
    DayRange *cell = grid->cellAtIndex(0);
    ASSERT_TRUE(cell);
    ASSERT_EQ(grid->photoDimension(), 128);
    grid->cacheFrameImages(NSMakeRect(0, 0, 128, 128), grid->backgroundColor().get());
    for (bool selected : {false, true}) {
        hudtest::Canvas canvas(200, 200);
        CGImageRef picture = nullptr;
        grid->_drawOverviewCell(cell, NSMakeRect(0, 0, 128, 128), nullptr, canvas.context(), false, selected, &picture);
        ASSERT_TRUE(picture) << selected;
        EXPECT_EQ(CGImageGetWidth(picture), 158u);
        EXPECT_EQ(CGImageGetHeight(picture), 158u);
        hudtest::Canvas copy(158, 158);
        CGContextDrawImage(copy.context(), CGRectMake(0, 0, 158, 158), picture);
        CGImageRelease(picture);
        EXPECT_EQ(copy.alpha(5, 79), 0) << "clear beyond the ring";
        EXPECT_EQ(copy.alpha(152, 5), 0);
        EXPECT_EQ(copy.alpha(13, 79) > 0, selected) << "the ring's inner band";
    }
    // No cell, or no picture asked for: the pointer is left alone.
    CGImageRef untouched = reinterpret_cast<CGImageRef>(uintptr_t(1));
    hudtest::Canvas canvas(200, 200);
    grid->_drawOverviewCell(nullptr, NSMakeRect(0, 0, 128, 128), nullptr, canvas.context(), false, false, &untouched);
    EXPECT_EQ(untouched, reinterpret_cast<CGImageRef>(uintptr_t(1)));
    grid->_drawOverviewCell(cell, NSMakeRect(0, 0, std::nan(""), 128), nullptr, canvas.context(), false, false,
                            &untouched);
    EXPECT_EQ(untouched, reinterpret_cast<CGImageRef>(uintptr_t(1))) << "no bitmap for a tile of no number";
}
