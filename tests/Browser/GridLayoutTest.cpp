// The photo grid's layout, worked by hand: columns and gap of a 1000-point
// wide view with 180-point boxes and no text, landscape and portrait
// thumbnails in their boxes, rows, the row-break map and its range
// queries, headers, and boxes of no size or of absurd sizes.
#include "tests/Browser/PhotoViewerTestSupport.h"

#include <cmath>
#include <limits>

using namespace pvtest;

namespace {

void expectRect(NSRect r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

struct GridCase {
    GridInScroll g;
    explicit GridCase(float box, float width = 1000) : g(width, 600) {
        g.grid->mgViewState |= kPVAlignToGrid;
        g.grid->mThumbWidth = g.grid->mThumbHeight = box;
    }
    NSRect layout() { return g.grid->rebuildViewChangingFrameNow(true); }
};

}  // namespace

TEST(GridLayoutTest, LandscapesSitOnTheirRowsBottomInFiveColumns) {
    GridCase c(180);
    c.g.photoCells({4.0f / 3, 4.0f / 3, 4.0f / 3});
    c.layout();
    // 5 columns of 180 in 1000: the gap is (1000 - 900) / 6 = 16.667.
    expectRect(c.g.image(0), 16, 12, 180, 135);
    expectRect(c.g.image(1), 213, 12, 180, 135);
    expectRect(c.g.image(2), 410, 12, 180, 135);  // 16.667 + 2 x 196.667
}

TEST(GridLayoutTest, PortraitThenLandscape) {
    GridCase c(180);
    c.g.photoCells({0.75f, 4.0f / 3});
    c.layout();
    // The portrait is 135 wide, centred by floor(45 / 2) = 22; the row is 180 tall.
    expectRect(c.g.image(0), 38, 12, 135, 180);
    expectRect(c.g.image(1), 213, 57, 180, 135);
}

TEST(GridLayoutTest, TheSixthPhotoWrapsToTheSecondRow) {
    GridCase c(180);
    c.g.photoCells(std::vector<float>(6, 4.0f / 3));
    c.layout();
    expectRect(c.g.image(4), 803, 12, 180, 135);  // 16.667 + 4 x 196.667 = 803.33
    // Row two starts at 12 + 135: the closed row is as tall as its tallest thumbnail.
    expectRect(c.g.image(5), 16, 147, 180, 135);
    EXPECT_EQ(c.g.grid->msPhotos[4].row, 0);
    EXPECT_EQ(c.g.grid->msPhotos[5].row, 1);
    // Breaks: row 0 at 12 (cell 0), row 1 at 147 (cell 5), the content bottom 282 -> last cell.
    const PVRowBreaks &breaks = c.g.grid->rowBreaks();
    ASSERT_EQ(breaks.size(), 3u);
    auto it = breaks.begin();
    EXPECT_FLOAT_EQ(it->first, 12);
    EXPECT_EQ(it->second, 0u);
    ++it;
    EXPECT_FLOAT_EQ(it->first, 147);
    EXPECT_EQ(it->second, 5u);
    ++it;
    EXPECT_FLOAT_EQ(it->first, 282);
    EXPECT_EQ(it->second, 5u);
    // Frame rects: the column box over the row band.
    expectRect(c.g.grid->msPhotos[0].frameRect, 16, 12, 180, 135);
    expectRect(c.g.grid->msPhotos[5].frameRect, 16, 147, 180, 135);
    // The view keeps at least the visible height.
    EXPECT_FLOAT_EQ(c.g.grid->frame().size.height, 600);
}

TEST(GridLayoutTest, RangesOfRowsAndCells) {
    GridCase c(180);
    c.g.photoCells(std::vector<float>(12, 4.0f / 3));  // rows at 12, 147, 282
    c.layout();
    struct Case {
        float y, h;
        uint32_t first, after;
        int32_t number;
    } cases[] = {
        {0, 100, 0, 5, 0},      // the top row, then the first cell of the next
        {150, 100, 5, 10, 1},   // the middle row
        {300, 100, 10, 11, 2},  // the last row runs to the last cell
        {0, 1000, 0, 11, 0},    // everything
        {147, 100, 5, 10, 1},   // from a row's top: that row
        {146.5, 1, 0, 10, 0},   // just above it: the row before
        {0, 147, 0, 5, 0},      // a band ending on a row's top stops at its first cell
        {-50, 10, 0, 5, 0},     // above every row: the top row, ending at the next
        {5000, 10, 10, 11, 2},  // below every row: the last row
    };
    for (const Case &k : cases) {
        uint32_t first = 7, after = 7;
        int32_t number = PhotoViewerRowRangeInRect(&c.g.grid->rowBreaks(), NSMakeRect(0, k.y, 1000, k.h), nullptr,
                                                   &first, nullptr, &after, c.g.grid.get());
        EXPECT_EQ(first, k.first) << k.y;
        EXPECT_EQ(after, k.after) << k.y;
        EXPECT_EQ(number, k.number) << k.y;
    }
}

TEST(GridLayoutTest, AnEmptyGridReportsNoCells) {
    GridCase c(180);
    NSRect f = c.layout();
    EXPECT_FLOAT_EQ(f.size.height, 600);
    uint32_t first = 0, last = 0;
    PhotoViewerCellRangeInRect(&c.g.grid->rowBreaks(), NSMakeRect(0, 0, 1000, 600), &first, &last, c.g.grid.get(), true);
    EXPECT_EQ(first, kNoCell);
    EXPECT_EQ(last, kNoCell);
    EXPECT_EQ(c.g.grid->indexOfImageInCenterOfRect(NSMakeRect(0, 0, 1000, 600)), 0u);
}

TEST(GridLayoutTest, EventHeadersTakeFullRowsAndCloseTheOpenRow) {
    GridCase c(180);
    c.g.grid->mgViewState |= kPVShowRolls;
    c.g.header(kViewStructRoll, 7);
    c.g.photoCells({4.0f / 3, 4.0f / 3});
    c.g.header(kViewStructRoll, 8);
    c.g.photoCells({4.0f / 3});
    c.layout();
    // The first header at the top, 55 tall; its photos start at 55.
    expectRect(c.g.image(0), 0, 0, 1000, 55);
    expectRect(c.g.image(1), 16, 55, 180, 135);
    // The next header below the row: 55 + 135 + 1, plus 10 (no text, gap 0).
    expectRect(c.g.image(3), 0, 201, 1000, 55);
    expectRect(c.g.image(4), 16, 256, 180, 135);
}

TEST(GridLayoutTest, BoxesOfNoSizePlaceNothing) {
    for (float box : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        GridCase c(box);
        c.g.photoCells({1.0f, 0.5f, 2.0f});
        NSRect f = c.layout();
        EXPECT_FLOAT_EQ(f.size.height, 600) << box;
        for (uint32_t i = 0; i < 3; ++i) EXPECT_LT(c.g.image(i).origin.x, 0) << box;
        EXPECT_TRUE(c.g.grid->rowBreaks().empty()) << box;
    }
}

TEST(GridLayoutTest, AHugeBoxIsOneUpWithoutOverflow) {
    GridCase c(1e30f);
    c.g.photoCells({1.0f, 1.5f});
    NSRect f = c.layout();
    EXPECT_TRUE(std::isfinite(f.size.height));
    EXPECT_GE(f.size.height, 600);
}

TEST(GridLayoutTest, FlowingRowsOfBoxWidthCells) {
    GridCase c(100, 380);
    c.g.grid->mgViewState &= ~kPVAlignToGrid;
    // 380 wide: 3 columns, g = (380 - 300) / 4 = 20, right limit 360. Cells
    // without a photo are square; the third fills the row (no free space, a
    // step of 0) and the fourth starts the next at 12 + 100.
    c.g.photoCells({1.0f, 0.5f, 1.0f, 1.0f});
    c.layout();
    expectRect(c.g.image(0), 20, 12, 100, 100);
    expectRect(c.g.image(1), 140, 12, 100, 100);
    expectRect(c.g.image(2), 260, 12, 100, 100);
    expectRect(c.g.image(3), 20, 112, 100, 100);
}

TEST(GridLayoutTest, ZoomBandsAroundACentre) {
    GridCase c(180);
    c.g.photoCells(std::vector<float>(400, 1.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 1000 x 600 at 100 points: 10 columns, 6 rows, k = 2 x 60 = 120.
    struct Case {
        float size;
        uint32_t centre, low, high;
    } cases[] = {
        {100, 200, 80, 320},
        {100, 0, 0, 240},           // near the start: twice as far down
        {100, 399, 150, 400},       // near the end: 399 - 240, back to its row's start
        {0, 200, 198, 202},         // no size: one row of one column, k = 2
        {-1, 200, 198, 202},
        {nan, 200, 198, 202},
        {100, 0x80000000u, 160, 400},  // a centre past the cells counts as the end
        {100, 0xffffffffu, 160, 400},
    };
    for (const Case &k : cases) {
        uint32_t low = 7, high = 7;
        c.g.grid->zoomBandForThumbSize(k.size, k.centre, NSMakeRect(0, 0, 1000, 600), &low, &high);
        EXPECT_EQ(low, k.low) << k.size << " " << k.centre;
        EXPECT_EQ(high, k.high) << k.size << " " << k.centre;
    }
}
