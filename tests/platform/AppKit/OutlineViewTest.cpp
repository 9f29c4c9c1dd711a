// Outlines beyond plain rows: rows of their own heights, will-expand and
// will-collapse, editing asked per item, the disclosure triangle's cell and
// drawing hook, and item drags with their proposed and retargeted places.
#include "KitTestSupport.h"

#include "platform/AppKit/NSDragging.h"
#include "platform/Foundation/NSDictionary.h"

#include <string>
#include <vector>

using namespace krtest;

namespace {

inline constexpr NSStringConstant kItemsType{"KRTestOutlineItemsPboardType"};

std::string textOf(const id &item) {
    auto *s = kr_cast<NSString>(item.get());
    return s ? s->UTF8String() : "nil";
}

// Top level "A", "B", "C"; "A" holds "a0", "a1", "a2". Records what it is told.
class Items : public NSObject, public NSOutlineViewDataSource, public NSOutlineViewDelegate {
    KR_DECLARE_CLASS(Items, NSObject)
public:
    Items() {
        for (const char *name : {"A", "B", "C"}) top.push_back(NSString::stringWithUTF8String(name));
        for (const char *name : {"a0", "a1", "a2"}) kids.push_back(NSString::stringWithUTF8String(name));
    }
    NSInteger outlineViewNumberOfChildrenOfItem(NSOutlineView *, const id &item) override {
        if (!item) return 3;
        return item == top[0] ? 3 : 0;
    }
    id outlineViewChild(NSOutlineView *, NSInteger index, const id &item) override {
        return item ? kids[static_cast<size_t>(index)] : top[static_cast<size_t>(index)];
    }
    bool outlineViewIsItemExpandable(NSOutlineView *, const id &item) override { return item == top[0]; }
    id outlineViewObjectValueForTableColumn(NSOutlineView *, NSTableColumn *, const id &item) override { return item; }

    CGFloat outlineViewHeightOfRowByItem(NSOutlineView *, const id &item) override {
        return item == top[0] ? heightOfA : 0;
    }
    bool outlineViewShouldExpandItem(NSOutlineView *, const id &) override { return mayOpen; }
    void outlineViewItemWillExpand(NSNotification *note) override { log.push_back("will open " + itemOf(note)); }
    void outlineViewItemDidExpand(NSNotification *note) override { log.push_back("did open " + itemOf(note)); }
    void outlineViewItemWillCollapse(NSNotification *note) override { log.push_back("will close " + itemOf(note)); }
    void outlineViewItemDidCollapse(NSNotification *note) override { log.push_back("did close " + itemOf(note)); }
    bool outlineViewShouldEditTableColumn(NSOutlineView *, NSTableColumn *, const id &item) override {
        return item != top[1];
    }
    void outlineViewWillDisplayOutlineCell(NSOutlineView *outline, NSCell *cell, NSTableColumn *, const id &item) override {
        shownTriangles.push_back(textOf(item));
        triangleCell = cell;
        sameCellEachTime = sameCellEachTime && cell == outline->outlineCell();
    }

    bool outlineViewWriteItems(NSOutlineView *, NSArray *items, NSPasteboard *board) override {
        auto names = NSMutableArray::array();
        for (NSUInteger i = 0; i < items->count(); ++i) names->addObject(items->objectAtIndex(i));
        board->declareTypes(NSArray::arrayWithObjects(kItemsType), nullptr);
        return board->setPropertyList(names, kItemsType);
    }
    NSDragOperation outlineViewValidateDrop(NSOutlineView *outline, NSDraggingInfo *, const id &item,
                                            NSInteger childIndex) override {
        proposedItem = textOf(item);
        proposedIndex = childIndex;
        if (retargetTo) outline->setDropItem(retargetTo, -1);
        return NSDragOperationMove;
    }
    bool outlineViewAcceptDrop(NSOutlineView *, NSDraggingInfo *info, const id &item, NSInteger childIndex) override {
        auto names = kr_cast<NSArray>(info->draggingPasteboard()->propertyListForType(kItemsType));
        dragged.clear();
        for (NSUInteger i = 0; names && i < names->count(); ++i) dragged.push_back(textOf(names->objectAtIndex(i)));
        droppedItem = textOf(item);
        droppedIndex = childIndex;
        return true;
    }

    static std::string itemOf(NSNotification *note) {
        return textOf(note->userInfo()->objectForKey("NSObject"_ns));
    }

    std::vector<id> top, kids;
    CGFloat heightOfA = 30;
    bool mayOpen = true;
    std::vector<std::string> log, shownTriangles;
    NSCell *triangleCell = nullptr;
    bool sameCellEachTime = true;
    id retargetTo;
    std::string proposedItem, droppedItem = "none";
    NSInteger proposedIndex = -2, droppedIndex = -2;
    std::vector<std::string> dragged;
};
KR_DEFINE_CLASS(Items, NSObject)

// An outline that records its triangles as it draws them.
class TriangleRecorder : public NSOutlineView {
    KR_DECLARE_CLASS(TriangleRecorder, NSOutlineView)
public:
    TriangleRecorder() = default;
    explicit TriangleRecorder(NSRect frame) : NSOutlineView(frame) {}
    void drawOutlineCellInRect(NSRect rect, bool expanded) override {
        drawn.push_back({rect, expanded});
        NSOutlineView::drawOutlineCellInRect(rect, expanded);
    }
    struct Drawn {
        NSRect rect;
        bool expanded;
    };
    std::vector<Drawn> drawn;
};
KR_DEFINE_CLASS(TriangleRecorder, NSOutlineView)

}  // namespace

class OutlineViewTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 100, 300, 400));
        items = makeRef<Items>();
        outline = makeRef<TriangleRecorder>(NSMakeRect(0, 0, 280, 400));
        auto column = makeRef<NSTableColumn>("name"_ns);
        column->setWidth(270);
        column->setEditable(true);
        outline->addTableColumn(column);
        outline->setRowHeight(20);
        outline->setIntercellSpacing(NSMakeSize(3, 0));
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 300, 400));
        scroll->setDocumentView(outline);
        window->contentView()->addSubview(scroll);
        outline->setDataSource(items.get());
        outline->setDelegate(items.get());
        outline->registerForDraggedTypes(NSArray::arrayWithObjects(kItemsType));
    }
    NSPoint screenPoint(CGFloat x, CGFloat y) {
        return window->convertBaseToScreen(outline->convertPointToView(NSMakePoint(x, y), nullptr));
    }
    // Drags the row (selected first) to the point of the outline.
    void dragRow(NSInteger row, NSPoint to) {
        NSRect r = outline->rectOfRow(row);
        NSPoint from = screenPoint(60, NSMidY(r));
        mScreen->click(from);
        drain();
        mScreen->mouseDown(from);
        mScreen->mouseMove(NSMakePoint(from.x + 20, from.y), true);
        mScreen->mouseMove(screenPoint(to.x, to.y), true);
        mScreen->mouseUp(screenPoint(to.x, to.y));
        drain();
    }
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<Items> items;
    Ref<TriangleRecorder> outline;
};

// Rows by hand: "A" 30 high, the rest 20, no vertical spacing.
TEST_F(OutlineViewTest, RowsTakeTheDelegatesHeightsByItem) {
    outline->expandItem(items->top[0]);
    ASSERT_EQ(outline->numberOfRows(), 6);
    struct Case {
        NSInteger row;
        CGFloat top, height;
    } cases[] = {{0, 0, 30}, {1, 30, 20}, {3, 70, 20}, {4, 90, 20}, {5, 110, 20}};
    for (const Case &c : cases) {
        NSRect r = outline->rectOfRow(c.row);
        EXPECT_EQ(r.origin.y, c.top) << "row " << c.row;
        EXPECT_EQ(r.size.height, c.height) << "row " << c.row;
        EXPECT_EQ(outline->rowAtPoint(NSMakePoint(5, c.top)), c.row);
        EXPECT_EQ(outline->rowAtPoint(NSMakePoint(5, c.top + c.height - 0.5f)), c.row);
    }
    EXPECT_EQ(outline->rowAtPoint(NSMakePoint(5, 130)), -1) << "below the last row";
    EXPECT_EQ(outline->rowAtPoint(NSMakePoint(5, -1)), -1);
    EXPECT_EQ(outline->frameOfCellAtColumn(0, 0).size.height, 30);

    items->heightOfA = 45;
    outline->noteHeightOfRowsWithIndexesChanged(NSIndexSet::indexSetWithIndex(0).get());
    EXPECT_EQ(outline->rectOfRow(4).origin.y, 105);
    // Heights that are no heights take the outline's own.
    for (CGFloat odd : {CGFloat(0), CGFloat(-3), std::numeric_limits<CGFloat>::quiet_NaN(),
                        std::numeric_limits<CGFloat>::infinity()}) {
        items->heightOfA = odd;
        outline->noteHeightOfRowsWithIndexesChanged(nullptr);
        EXPECT_EQ(outline->rectOfRow(0).size.height, 20);
        EXPECT_EQ(outline->rectOfRow(5).origin.y, 100);
    }
}

TEST_F(OutlineViewTest, WillExpandAndWillCollapseComeBeforeTheRowsChange) {
    outline->expandItem(items->top[0]);
    outline->collapseItem(items->top[0]);
    std::vector<std::string> expected{"will open A", "did open A", "will close A", "did close A"};
    EXPECT_EQ(items->log, expected);
    items->log.clear();
    items->mayOpen = false;
    outline->expandItem(items->top[0]);
    EXPECT_TRUE(items->log.empty()) << "a refused opening announces nothing";
    EXPECT_EQ(outline->numberOfRows(), 3);
}

TEST_F(OutlineViewTest, EditingIsAskedByItem) {
    window->display();
    outline->editColumn(0, 1, nullptr, true);  // "B"
    EXPECT_EQ(outline->editedRow(), -1);
    outline->editColumn(0, 2, nullptr, true);  // "C"
    EXPECT_EQ(outline->editedRow(), 2);
}

TEST_F(OutlineViewTest, TheTriangleCellIsShownToTheDelegateAndDrawnThroughTheHook) {
    outline->expandItem(items->top[0]);
    window->display();
    EXPECT_EQ(items->shownTriangles, std::vector<std::string>{"A"});
    EXPECT_TRUE(items->triangleCell);
    EXPECT_TRUE(items->sameCellEachTime);
    ASSERT_EQ(outline->drawn.size(), 1u);
    EXPECT_TRUE(NSEqualRects(outline->drawn[0].rect, outline->frameOfOutlineCellAtRow(0)));
    EXPECT_TRUE(outline->drawn[0].expanded);
    outline->collapseItem(items->top[0]);
    outline->drawn.clear();
    window->display();
    ASSERT_EQ(outline->drawn.size(), 1u);
    EXPECT_FALSE(outline->drawn[0].expanded);
}

// The place a drop is proposed: the middle half of a row is on its item;
// its upper or lower quarter is between rows, as a child index under the
// lower row's parent; under the last row, after the last top-level item.
TEST_F(OutlineViewTest, DraggedItemsAndTheProposedPlaceOfTheirDrop) {
    outline->expandItem(items->top[0]);  // A 0-30, a0 30-50, a1 50-70, a2 70-90, B 90-110, C 110-130
    window->display();
    struct Case {
        CGFloat y;
        const char *item;
        NSInteger index;
    } cases[] = {
        {120, "C", -1},   // the middle of C
        {92, "nil", 1},   // the upper quarter of B: before B
        {67, "A", 2},     // the lower quarter of a1: before a2
        {88, "nil", 1},   // the lower quarter of a2: before B, at the top level
        {127, "nil", 3},  // the lower quarter of C: after the last row
        {300, "nil", -1}, // below the rows: the whole list
    };
    for (const Case &c : cases) {
        items->droppedItem = "none";
        dragRow(2, NSMakePoint(60, c.y));
        EXPECT_EQ(items->proposedItem, c.item) << "y " << c.y;
        EXPECT_EQ(items->proposedIndex, c.index) << "y " << c.y;
        EXPECT_EQ(items->droppedItem, c.item) << "y " << c.y;
        EXPECT_EQ(items->droppedIndex, c.index) << "y " << c.y;
        EXPECT_EQ(items->dragged, std::vector<std::string>{"a1"});
        EXPECT_EQ(outline->dropRow(), -1) << "the drop feedback is gone";
    }
}

TEST_F(OutlineViewTest, ValidationRetargetsTheDrop) {
    outline->expandItem(items->top[0]);
    window->display();
    items->retargetTo = items->top[2];
    dragRow(4, NSMakePoint(60, 67));  // proposed: before a2 in A
    EXPECT_EQ(items->proposedItem, "A");
    EXPECT_EQ(items->proposedIndex, 2);
    EXPECT_EQ(items->droppedItem, "C");
    EXPECT_EQ(items->droppedIndex, -1);
    EXPECT_EQ(items->dragged, std::vector<std::string>{"B"});
}
