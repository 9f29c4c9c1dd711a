// The grid component's layout: columns, outsets, cells and tiles for the
// widths and tile sizes of the case tables; the tile size from the slider
// and the pinch; widths and magnifications that are no number or absurd;
// index maths at the largest cell count; and the container grid with other
// numbers in its fields.
#include "EventGridTestSupport.h"

#include "Browser/events/KRContainerGridView.h"

#include "platform/Foundation/NSUserDefaults.h"

#include <climits>
#include <cmath>

using namespace evgrid;

namespace {

class EventGridLayoutTest : public EventGridTest {};

struct LayoutCase {
    float width, percent;  // view width, slider position
    float tile;
    int32_t columns;
    float outset, cellWidth, cellHeight, gutter;
};

TEST_F(EventGridLayoutTest, WidthsAndTileSizesGiveTheColumnsOutsetsAndCellsOfTheTable) {
    // By hand: columns floor(W / (S + 36)), outset floor((W - c S) / c / 2),
    // cell (S + 2 outset) x (S + 36 + 26), gutter floor((W - c cell) / 2).
    const LayoutCase cases[] = {
        {100, 100, 240, 1, -70, 100, 302, 0},
        {800, 0, 128, 4, 36, 200, 190, 0},
        {1000, 0, 128, 6, 19, 166, 190, 2},
        {800, 50, 184, 3, 41, 266, 246, 1},
        {164, 0, 128, 1, 18, 164, 190, 0},
        {163, 0, 128, 1, 17, 162, 190, 0},
    };
    for (const LayoutCase &c : cases) {
        grid->setSizeIncrement(c.percent);
        ASSERT_EQ(grid->photoDimension(), c.tile) << c.width;
        const NSRect f = grid->_calculateLayout(NSMakeRect(0, 0, c.width, 0));
        EXPECT_EQ(grid->columns(), c.columns) << c.width;
        EXPECT_EQ(grid->horizontalOutset(), c.outset) << c.width;
        EXPECT_EQ(grid->cellSize().width, c.cellWidth) << c.width;
        EXPECT_EQ(grid->cellSize().height, c.cellHeight) << c.width;
        EXPECT_EQ(grid->leftGutter(), c.gutter) << c.width;
        EXPECT_EQ(f.size.height, 478) << "no cells: the scroll view's height";
    }
}

TEST_F(EventGridLayoutTest, TheFifthTileOfFourColumnsStandsInTheSecondRow) {
    events(7);
    EXPECT_EQ(grid->cellCount(), 7);
    EXPECT_EQ(grid->rows(), 2);
    expectRect(grid->cellRectForIndex(5), NSMakeRect(200, 190, 200, 190), "cell 5");
    expectRect(grid->_photoRectFromCellRect(grid->cellRectForIndex(5)), NSMakeRect(236, 208, 128, 128), "tile 5");
    expectRect(grid->_metaRectFromCellRect(grid->cellRectForIndex(5)), NSMakeRect(236, 336, 128, 44), "text area");
    // The view is never shorter than the scroll view; three rows would be 570.
    EXPECT_EQ(grid->frame().size.height, 478);
    events(3);
    EXPECT_EQ(grid->frame().size.height, 3 * 190);
}

TEST_F(EventGridLayoutTest, PointsMapToCellsClampedAcrossButNotDown) {
    events(7);
    EXPECT_EQ(grid->_indexForPoint(NSMakePoint(-50, 10)), 0) << "left of the first column";
    EXPECT_EQ(grid->_indexForPoint(NSMakePoint(5000, 10)), 3) << "right of the last column";
    EXPECT_EQ(grid->_indexForPoint(NSMakePoint(250, 200)), 5);
    EXPECT_EQ(grid->_indexForPoint(NSMakePoint(10, 3 * 190 + 1)), 12) << "below the last row: past the cells";
    int32_t row = -1, column = -1;
    grid->cellIndexToRowColumn(6, &row, &column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(grid->_cellIndexForRow(1, 2), 6);
    expectRect(grid->_cellRectForRow(1, 2), NSMakeRect(400, 190, 200, 190), "row 1, column 2");
    EXPECT_EQ(grid->indexOfFirstCellInRowUnderY(200), 4);
}

TEST_F(EventGridLayoutTest, TheSliderAtHalfGivesTile184AndStoresHalf) {
    events(12);
    grid->setSizeIncrement(50);
    EXPECT_EQ(grid->photoDimension(), 184);  // floor(128 + 112 x 0.5)
    EXPECT_FLOAT_EQ(NSUserDefaults::standardUserDefaults()->floatForKey("EventThumbnailSize"_ns), 0.5f);
    EXPECT_FLOAT_EQ(grid->sizeIncrement(), 0.5f);
    // Beyond the range: the tile is clamped, the fraction is stored as it came.
    grid->setSizeIncrement(150);
    EXPECT_EQ(grid->photoDimension(), 240);
    EXPECT_FLOAT_EQ(NSUserDefaults::standardUserDefaults()->floatForKey("EventThumbnailSize"_ns), 1.5f);
    grid->setSizeIncrement(-20);
    EXPECT_EQ(grid->photoDimension(), 128);
}

TEST_F(EventGridLayoutTest, TheStoredFractionGivesTheTileOfANewGridAndNoNumberTheSmallest) {
    struct {
        float stored, tile;
    } cases[] = {{0.5f, 184}, {1, 240}, {7, 240}, {-3, 128}, {NAN, 128}, {INFINITY, 128}};
    for (auto c : cases) {
        NSUserDefaults::standardUserDefaults()->setFloat(c.stored, "EventThumbnailSize"_ns);
        auto fresh = makeRef<KREventView>(NSMakeRect(0, 0, 800, 478));
        EXPECT_EQ(fresh->photoDimension(), c.tile) << c.stored;
    }
}

TEST_F(EventGridLayoutTest, WidthsOfNothingNoNumberOrAbsurdKeepAColumnAndACellWidth) {
    events(7);
    for (float w : {0.0f, NAN, -INFINITY, INFINITY, 1e9f, -5.0f}) {
        const NSRect f = grid->_calculateLayout(NSMakeRect(0, 0, w, 0));
        EXPECT_GE(grid->columns(), 1) << w;
        EXPECT_GE(grid->cellSize().width, 1) << w;
        EXPECT_TRUE(std::isfinite(grid->horizontalOutset())) << w;
        EXPECT_TRUE(std::isfinite(f.size.height)) << w;
        const int32_t i = grid->_indexForPoint(NSMakePoint(500, 10));
        EXPECT_GE(i, 0) << w;
        EXPECT_LT(i, grid->columns()) << w;
    }
    grid->_calculateLayout(NSMakeRect(0, 0, 0, 0));
    EXPECT_EQ(grid->columns(), 1);
    EXPECT_EQ(grid->cellSize().width, 1) << "128 - 2 x 64 would be 0";
}

TEST_F(EventGridLayoutTest, APinchChangesTheTileByAPointAtLeastAndNoNumberNothing) {
    events(3);
    grid->magnifyWithEvent(gestureEvent(NSEventTypeMagnify, 0.01, 0, 0).get());
    EXPECT_EQ(grid->photoDimension(), 129) << "0.01 x 25 is below a point: one point";
    EXPECT_EQ(host.sliderUpdates, 1);
    EXPECT_TRUE(grid->activeScrolling()) << "live resize until the gesture ends";
    grid->magnifyWithEvent(gestureEvent(NSEventTypeMagnify, -0.01, 0, 0).get());
    EXPECT_EQ(grid->photoDimension(), 128);
    grid->magnifyWithEvent(gestureEvent(NSEventTypeMagnify, 0.4, 0, 0).get());
    EXPECT_EQ(grid->photoDimension(), 138);  // 0.4 x 25 = 10
    grid->magnifyWithEvent(gestureEvent(NSEventTypeMagnify, NAN, 0, 0).get());
    EXPECT_EQ(grid->photoDimension(), 138);
    grid->magnifyWithEvent(gestureEvent(NSEventTypeMagnify, 1e30, 0, 0).get());
    EXPECT_EQ(grid->photoDimension(), 240);
    EXPECT_FLOAT_EQ(NSUserDefaults::standardUserDefaults()->floatForKey("EventThumbnailSize"_ns), 1.0f);
    grid->magnifyWithEvent(gestureEvent(NSEventTypeMagnify, -1e30, 0, 0).get());
    EXPECT_EQ(grid->photoDimension(), 128);
    grid->endGestureWithEvent(gestureEvent(NSEventTypeEndGesture, 0, 0, 0).get());
    EXPECT_FALSE(grid->activeScrolling());
}

// A container grid that answers a cell count it does not hold.
class ManyCellsGrid : public KRContainerGridView {
public:
    int32_t cellCount() const override { return INT32_MAX; }
};

TEST_F(EventGridLayoutTest, IndexMathsHoldAtTheLargestCellCount) {
    auto many = makeRef<ManyCellsGrid>();
    const NSRect f = many->calculateLayout(NSMakeRect(0, 0, 800, 0));
    EXPECT_EQ(many->columns(), 4);
    EXPECT_EQ(many->rows(), 536870912);  // ceil((2^31 - 1) / 4)
    EXPECT_DOUBLE_EQ(f.size.height, 536870912.0 * 190);
    const NSRect last = many->cellRectForIndex(INT32_MAX);
    EXPECT_DOUBLE_EQ(last.origin.x, 600);
    EXPECT_FLOAT_EQ(last.origin.y, 536870911.0f * 190.0f);
    EXPECT_EQ(many->indexForPoint(NSMakePoint(NSMidX(last), NSMidY(last))), INT32_MAX);
    EXPECT_EQ(many->indexForPoint(NSMakePoint(10, 1e12)), INT32_MAX) << "far below: held, not wrapped";
    EXPECT_EQ(many->indexForPoint(NSMakePoint(10, -1e12)), INT32_MIN) << "far above: held";
    EXPECT_EQ(many->cellIndexForRow(INT32_MAX, 3), INT32_MAX);
}

// The people grid's numbers in the container grid's fields.
class PeopleNumbersGrid : public KRContainerGridView {
public:
    PeopleNumbersGrid() { applyPseudoConstants(); }
    void setPseudoConstants() override {
        KRContainerGridView::setPseudoConstants();
        RENDER_PADDING_LEFT = RENDER_PADDING_RIGHT = 20;
        RENDER_PADDING_TOP = 21;
        RENDER_PADDING_BOTTOM = 43;
        MAX_PHOTO_DIMENSION = 220;
        TEXT_PADDING = 0;
        PHOTO_PAD = 5;
        GRID_PAD = 0.1f;
        PHOTO_BOX_RADIUS = LARGE_PHOTO_BOX_RADIUS = 0;
    }
    Ref<NSString> thumbnailSizeKey() const override { return "PeopleThumbnailSize"_ns; }
};

// ... and, as its subclass does, its own layout and tile through the hooks.
class PeopleLayoutGrid : public PeopleNumbersGrid {
public:
    NSRect calculateLayout(NSRect r) override {
        const float s = _photoDimension, p = PHOTO_PAD, w = float(r.size.width);
        const float h = std::floor(s / 5 * 4);
        _columns = std::max(1, int32_t(std::floor(w / (s + RENDER_PADDING_LEFT + RENDER_PADDING_RIGHT + 2 * p))));
        _horizontalOutset = std::floor((w - float(_columns) * (2 * p + s)) / float(_columns) * 0.5f);
        _cellSize = NSMakeSize(2 * _horizontalOutset + s, h + RENDER_PADDING_TOP + RENDER_PADDING_BOTTOM + 2 * p);
        _leftGutter = std::floor((w - float(_columns) * float(_cellSize.width)) * 0.5f);
        return r;
    }
    NSRect photoRectFromCellRect(NSRect c) const override {
        NSRect r = c;
        r.origin.x += _horizontalOutset;
        r.size.width -= 2 * _horizontalOutset;
        r.origin.y += PHOTO_PAD + RENDER_PADDING_TOP;
        r.size.height -= 2 * PHOTO_PAD + RENDER_PADDING_TOP + RENDER_PADDING_BOTTOM + TEXT_PADDING;
        return r;
    }
};

TEST_F(EventGridLayoutTest, TheContainerGridLaysOutWithTheNumbersInItsFields) {
    auto base = makeRef<KRContainerGridView>();
    EXPECT_EQ(base->minCellHeight(), 36 + 128 + 26);
    EXPECT_EQ(base->maxCellHeight(), 36 + 240 + 26);
    auto people = makeRef<PeopleNumbersGrid>();
    EXPECT_EQ(people->minCellHeight(), 10 + 128);
    EXPECT_EQ(people->maxCellHeight(), 10 + 220);
    people->setSizeIncrement(50);
    EXPECT_EQ(people->photoDimension(), 174);  // floor(128 + 92 x 0.5)
    EXPECT_FLOAT_EQ(NSUserDefaults::standardUserDefaults()->floatForKey("PeopleThumbnailSize"_ns), 0.5f);
    people->setSizeIncrement(0);
    // The base's layout with these numbers: floor(500 / 138) = 3 columns,
    // outset floor(116 / 3 / 2) = 19, cells 166 x 138, gutter 1.
    people->calculateLayout(NSMakeRect(0, 0, 500, 0));
    EXPECT_EQ(people->columns(), 3);
    EXPECT_EQ(people->horizontalOutset(), 19);
    EXPECT_EQ(people->cellSize().width, 166);
    EXPECT_EQ(people->cellSize().height, 138);
    EXPECT_EQ(people->leftGutter(), 1);
}

TEST_F(EventGridLayoutTest, ThePeopleLayoutRunsThroughTheContainerGridsHooks) {
    auto people = makeRef<PeopleLayoutGrid>();
    ASSERT_EQ(people->photoDimension(), 128);
    people->setFrame(NSMakeRect(0, 0, 500, 300));  // the base's setFrame asks the hook
    EXPECT_EQ(people->columns(), 2);
    EXPECT_EQ(people->horizontalOutset(), 56);
    EXPECT_EQ(people->cellSize().width, 240);
    EXPECT_EQ(people->cellSize().height, 176);
    EXPECT_EQ(people->leftGutter(), 10);
    expectRect(people->photoRectFromCellRect(people->cellRectForIndex(0)), NSMakeRect(66, 26, 128, 102), "photo");
    expectRect(people->dragHitRectFromCellRect(people->cellRectForIndex(0)), NSMakeRect(66, 26, 128, 102),
               "the base's drag hit rect is the hook's photo rect");
}

}  // namespace
