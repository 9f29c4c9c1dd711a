// The grids' tool tips: a frame over a new visible rect makes one tip per
// cell in sight, over the title line under its tile, answering the title a
// selected cell shows; none with ToolTipsEnabled off; the container grid
// has them only with text fields.
#include "EventGridTestSupport.h"

#include "Browser/events/KRContainerGridView.h"
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "platform/Foundation/NSUserDefaults.h"

using namespace evgrid;

namespace {

class EventGridToolTipsTest : public EventGridTest {
protected:
    void SetUp() override {
        EventGridTest::SetUp();
        grid->setSizeIncrement(0);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("ToolTipsEnabled"_ns);
    }
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("ToolTipsEnabled"_ns);
        EventGridTest::TearDown();
    }
    void frame() {
        pvtest::FlippedCanvas<800, 478> canvas;
        grid->drawRect(grid->bounds());
    }
    // The tip's text at a point of the grid, nil where there is none.
    Ref<NSString> tipAt(NSPoint p) {
        NSRect rect = NSZeroRect;
        return grid->toolTipAtPoint(p, &rect);
    }
};

}  // namespace

// 800 wide, tile 128: 4 columns of cells 200 x 190; the visible 478 points
// meet rows 0 to 2 (row 2 starts at 380), so 12 of 30 cells are in sight.
TEST_F(EventGridToolTipsTest, AFrameMakesATipPerCellInSightOverItsTitleLine) {
    events(30);
    frame();
    EXPECT_EQ(grid->toolTipRectCount(), 12u);
    mStore->beginWriteTransaction();
    mStore->rollForKey(grid->cellAtIndex(5)->key)->setName("Harbour walk"_ns);
    mStore->endTransaction();
    // Tile 5 is (236, 208, 128, 128); its title line lies just under it.
    Ref<NSString> title = tipAt(NSMakePoint(300, 340));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->UTF8String(), "Harbour walk") << "the text is asked when the tip shows";
    EXPECT_FALSE(tipAt(NSMakePoint(300, 270))) << "no tip over the tile itself";
    EXPECT_FALSE(tipAt(NSMakePoint(300, 720))) << "row 3 is out of sight";

    grid->scrollPoint(NSMakePoint(0, 570));  // 570 to 1048: rows 3 to 5
    frame();
    EXPECT_EQ(grid->toolTipRectCount(), 12u);
    EXPECT_TRUE(tipAt(NSMakePoint(300, 720))) << "cell 13's title";
    EXPECT_FALSE(tipAt(NSMakePoint(300, 340))) << "cell 5 left the view";
    EXPECT_FALSE(tipAt(NSMakePoint(300, 340 + 5 * 190))) << "row 6 is not in sight yet";
}

TEST_F(EventGridToolTipsTest, AnEventOfItsDefaultNameShowsUntitledAndALostIndexNothing) {
    events(3);
    frame();
    Ref<NSString> title = tipAt(NSMakePoint(100, 150));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->UTF8String(), "Untitled Event");
    EXPECT_EQ(grid->view(grid.get(), 0, NSZeroPoint, reinterpret_cast<void *>(intptr_t(3)))->UTF8String(), "")
        << "no cell 3";
    EXPECT_EQ(grid->view(grid.get(), 0, NSZeroPoint, reinterpret_cast<void *>(intptr_t(-1)))->UTF8String(), "");
}

TEST_F(EventGridToolTipsTest, OnlyANewVisibleRectOrACellRebuildMakesThemAgain) {
    events(3);
    frame();
    ASSERT_EQ(grid->toolTipRectCount(), 3u);
    grid->removeAllToolTips();
    frame();
    EXPECT_EQ(grid->toolTipRectCount(), 0u) << "the same visible rect keeps what it had";
    layOut();
    frame();
    EXPECT_EQ(grid->toolTipRectCount(), 3u) << "rebuilt cells make them again";
    grid->removeAllToolTips();
    grid->setSizeIncrement(100);
    frame();
    EXPECT_EQ(grid->toolTipRectCount(), 3u) << "a new tile size makes them again";
}

TEST_F(EventGridToolTipsTest, ToolTipsEnabledOffGivesNone) {
    events(3);
    NSUserDefaults::standardUserDefaults()->setBool(false, "ToolTipsEnabled"_ns);
    frame();
    EXPECT_EQ(grid->toolTipRectCount(), 0u);
    EXPECT_FALSE(tipAt(NSMakePoint(100, 150)));
}

namespace {

// A container grid of three cells; with a text field it names each cell by
// key over the band under the tile.
class NamedCellsGrid : public KRContainerGridView {
public:
    void populateCellDataVector(NSRect) override {
        for (uint32_t key : {7u, 8u, 9u}) {
            CellData cell;
            cell.index = int32_t(_cellDataVector.size());
            cell.key = key;
            _keyIndexMap[key] = cell.index;
            _cellDataVector.push_back(std::move(cell));
        }
    }
    int32_t metaFieldCount() const override { return fields; }
    Ref<NSString> metaStringForCell(const CellData *cell, int32_t field, bool, bool isHover, bool isSelected,
                                    bool *) const override {
        if (!cell) return ""_ns;
        return NSString::stringWithFormat("%u field %d%s%s"_ns, unsigned(cell->key), int(field),
                                          isHover ? " hover" : "", isSelected ? " selected" : "");
    }
    NSRect metaRectForCell(const CellData *, int32_t, NSRect cellRect, int32_t field) const override {
        return field == 1 ? NSMakeRect(NSMinX(cellRect), NSMaxY(cellRect) - 20, NSWidth(cellRect), 20) : NSZeroRect;
    }
    int32_t fields = 1;
};

}  // namespace

TEST_F(EventGridToolTipsTest, TheContainerGridTipsItsFirstFieldHoveredAndOnlyWithFields) {
    auto people = makeRef<NamedCellsGrid>();
    people->setFrame(NSMakeRect(0, 0, 800, 478));
    scroll->setDocumentView(people);
    people->rebuildCellDataVector(people->frame());
    people->setFrame(NSMakeRect(0, 0, 800, 0));
    ASSERT_EQ(people->cellCount(), 3);
    people->selectCell(people->cellAtIndex(1), true, false);
    people->rebuildToolTips();
    EXPECT_EQ(people->toolTipRectCount(), 3u);
    const NSRect c1 = people->cellRectForIndex(1);
    NSRect rect = NSZeroRect;
    Ref<NSString> text = people->toolTipAtPoint(NSMakePoint(NSMidX(c1), NSMaxY(c1) - 5), &rect);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->UTF8String(), "8 field 1 hover selected");
    EXPECT_FALSE(people->toolTipAtPoint(NSMakePoint(NSMidX(c1), NSMaxY(c1) - 25), &rect)) << "above the field";

    people->fields = 0;
    people->rebuildToolTips();
    EXPECT_EQ(people->toolTipRectCount(), 0u) << "no text fields, no tips";
    scroll->setDocumentView(grid);
}
