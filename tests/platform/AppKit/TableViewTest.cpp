// Tables and outlines: what the data source is asked, row geometry and its
// hooks, selection by mouse and keys, cell editing, row drags, outlines, and
// data sources and delegates that misbehave.
#include "KitTestSupport.h"

#include "platform/AppKit/NSDragging.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

#include <set>

using namespace krtest;

namespace {

inline constexpr NSStringConstant kRowsType{"KRTestRowsPboardType"};

std::string keyOf(unichar c) {
    std::u16string s(1, static_cast<char16_t>(c));
    return NSString::stringWithCharacters(reinterpret_cast<const unichar *>(s.data()), 1)->UTF8String();
}

// Rows "r<row>c<column identifier>"; records what it is asked.
class Rows : public NSObject, public NSTableViewDataSource, public NSTableViewDelegate {
    KR_DECLARE_CLASS(Rows, NSObject)
public:
    Rows() = default;
    NSInteger numberOfRowsInTableView(NSTableView *) override {
        ++countAsked;
        return count;
    }
    id tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *column, NSInteger row) override {
        asked.insert(row);
        if (values) return values(row);
        return NSString::stringWithFormat("r%ldc%@", static_cast<long>(row), column->identifier());
    }
    void tableViewSetObjectValue(NSTableView *, const id &value, NSTableColumn *, NSInteger row) override {
        setRow = row;
        setValue = value;
    }
    void tableViewSelectionDidChange(NSNotification *note) override {
        ++selectionChanges;
        if (onSelection) onSelection(kr_cast<NSTableView>(note->object().get()));
    }
    bool tableViewWriteRows(NSTableView *, NSArray *rows, NSPasteboard *board) override {
        board->declareTypes(NSArray::arrayWithObjects(kRowsType), nullptr);
        return board->setPropertyList(Ref<NSArray>(rows), kRowsType);
    }
    NSDragOperation tableViewValidateDrop(NSTableView *, NSDraggingInfo *, NSInteger, NSTableViewDropOperation) override {
        return NSDragOperationCopy;
    }
    bool tableViewAcceptDrop(NSTableView *, NSDraggingInfo *info, NSInteger row, NSTableViewDropOperation op) override {
        auto rows = kr_cast<NSArray>(info->draggingPasteboard()->propertyListForType(kRowsType));
        dropped = nullptr;
        if (rows && rows->count() == 1) dropped = rows->objectAtIndex(0);
        dropRow = row;
        dropOp = op;
        return true;
    }
    NSInteger count = 0;
    int countAsked = 0;
    std::set<NSInteger> asked;
    std::function<id(NSInteger)> values;
    NSInteger setRow = -1;
    id setValue;
    int selectionChanges = 0;
    std::function<void(NSTableView *)> onSelection;
    id dropped;
    NSInteger dropRow = -1;
    NSTableViewDropOperation dropOp = NSTableViewDropOn;
};
KR_DEFINE_CLASS(Rows, NSObject)

// A table whose rows grow: row r is 10 + r high.
class GrowingRows : public NSTableView {
    KR_DECLARE_CLASS(GrowingRows, NSTableView)
public:
    GrowingRows() = default;
    explicit GrowingRows(NSRect frame) : NSTableView(frame) {}
    static CGFloat top(NSInteger r) { return static_cast<CGFloat>(10 * r + r * (r - 1) / 2); }
    NSRect rectOfRow(NSInteger row) const override {
        if (row < 0 || row >= numberOfRows()) return NSZeroRect;
        return NSMakeRect(0, top(row), bounds().size.width, static_cast<CGFloat>(10 + row));
    }
    NSInteger rowAtPoint(NSPoint p) const override {
        for (NSInteger r = 0; r < numberOfRows(); ++r)
            if (p.y >= top(r) && p.y < top(r + 1)) return r;
        return -1;
    }
};
KR_DEFINE_CLASS(GrowingRows, NSTableView)

// A plain object that cannot be copied (a wrong-class answer).
class Opaque : public NSObject {
    KR_DECLARE_CLASS(Opaque, NSObject)
public:
    Opaque() = default;
};
KR_DEFINE_CLASS(Opaque, NSObject)

}  // namespace

class TableViewTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 100, 820, 640));
        source = makeRef<Rows>();
        source->count = 100;
    }
    // A three-column table in an 800 x 600 scroll view.
    Ref<NSTableView> makeTable(Ref<NSTableView> table = nullptr) {
        if (!table) table = makeRef<NSTableView>(NSMakeRect(0, 0, 785, 600));
        for (const char *name : {"a", "b", "c"}) {
            auto column = makeRef<NSTableColumn>(NSString::stringWithUTF8String(name));
            column->setWidth(200);
            table->addTableColumn(column);
        }
        scroll = makeRef<NSScrollView>(NSMakeRect(10, 10, 800, 600));
        scroll->setHasVerticalScroller(true);
        scroll->setDocumentView(table);
        window->contentView()->addSubview(scroll);
        table->setDataSource(source.get());
        table->setDelegate(source.get());
        return table;
    }
    NSPoint screenPointOfRow(NSTableView *table, NSInteger row, NSInteger column = 0) {
        NSRect r = table->frameOfCellAtColumn(column, row);
        return window->convertBaseToScreen(table->convertPointToView(NSMakePoint(NSMidX(r), NSMidY(r)), nullptr));
    }
    void clickRow(NSTableView *table, NSInteger row, unsigned long modifiers = 0) {
        mScreen->click(screenPointOfRow(table, row), modifiers);
        drain();
    }
    void press(unichar key, unsigned short code, unsigned long modifiers = 0) {
        mScreen->key(keyOf(key), code, modifiers);
        drain();
    }
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<Rows> source;
};

TEST_F(TableViewTest, HugeDataSourceIsAskedOnlyForVisibleRows) {
    source->count = 2147483647;
    auto table = makeTable();
    window->display();
    EXPECT_EQ(source->countAsked, 1);
    ASSERT_FALSE(source->asked.empty());
    // The clip view is 600 - 17 (header) = 583 high; rows are 17 + 2 apart.
    NSInteger visible = (583 + 18) / 19;
    EXPECT_EQ(*source->asked.rbegin(), visible - 1);
    EXPECT_EQ(static_cast<NSInteger>(source->asked.size()), visible);
    EXPECT_EQ(table->numberOfRows(), 2147483647);
    EXPECT_EQ(table->rowAtPoint(NSMakePoint(10, 1e30f)), -1);
    EXPECT_EQ(table->rowAtPoint(NSMakePoint(10, std::nanf(""))), -1);
}

TEST_F(TableViewTest, RowGeometryByHand) {
    auto table = makeTable();
    EXPECT_EQ(table->rectOfRow(3), NSMakeRect(0, 57, 785, 19));
    EXPECT_EQ(table->rowAtPoint(NSMakePoint(5, 56.9f)), 2);
    EXPECT_EQ(table->rowAtPoint(NSMakePoint(5, 57)), 3);
    EXPECT_EQ(table->rowAtPoint(NSMakePoint(5, 1900)), -1) << "past the last row";
    EXPECT_EQ(table->rowAtPoint(NSMakePoint(5, -1)), -1);
    EXPECT_EQ(table->rectOfColumn(1), NSMakeRect(203, 0, 203, 100 * 19));
    EXPECT_EQ(table->frameOfCellAtColumn(1, 3), NSMakeRect(204.5f, 58, 200, 17));
    EXPECT_EQ(table->columnAtPoint(NSMakePoint(406, 0)), 2);
    NSRange rows = table->rowsInRect(NSMakeRect(0, 50, 10, 40));
    EXPECT_EQ(rows.location, 2u);
    EXPECT_EQ(rows.length, 3u);
}

// A table of few rows fills its clip view as the scroll view grows and
// shrinks, as it does when it is made: no strip of the clip view's own
// background shows under its last row.
TEST_F(TableViewTest, AShortTableFillsItsClipViewAsTheScrollViewIsResized) {
    source->count = 3;
    auto table = makeTable();
    table->reloadData();
    ASSERT_EQ(table->frame().size.height, 583);  // 600 less the 17-point header
    for (CGFloat height : {700.0, 650.0, 400.0}) {
        scroll->setFrameSize(NSMakeSize(800, static_cast<CGFloat>(height)));
        EXPECT_EQ(table->frame().size.height, static_cast<CGFloat>(height) - 17) << height;
        EXPECT_GE(table->frame().size.width, table->superview()->bounds().size.width) << height;
    }
}

TEST_F(TableViewTest, OverriddenRowGeometryDrivesClicksAndDrawing) {
    auto table = makeTable(makeRef<GrowingRows>(NSMakeRect(0, 0, 785, 600)));
    window->display();
    NSPoint p = window->convertBaseToScreen(table->convertPointToView(NSMakePoint(50, GrowingRows::top(5) + 1), nullptr));
    mScreen->click(p);
    drain();
    EXPECT_EQ(table->selectedRow(), 5);
    EXPECT_EQ(table->rowsInRect(NSMakeRect(0, GrowingRows::top(7), 10, 1)).location, 7u);
}

TEST_F(TableViewTest, NilAndWrongClassValuesDraw) {
    source->values = [](NSInteger row) -> id {
        switch (row % 4) {
        case 0: return nullptr;
        case 1: return NSArray::arrayWithObjects("x"_ns);
        case 2: return makeRef<Opaque>();
        default: return NSNumber::numberWithInt(7);
        }
    };
    auto table = makeTable();
    EXPECT_NO_THROW(window->display());
    EXPECT_GT(source->asked.size(), 8u);
}

TEST_F(TableViewTest, ClicksSelectAndModifiersToggleAndExtend) {
    auto table = makeTable();
    table->setAllowsMultipleSelection(true);
    window->display();
    clickRow(table.get(), 2);
    EXPECT_EQ(table->selectedRow(), 2);
    clickRow(table.get(), 5, NSShiftKeyMask);
    EXPECT_EQ(table->numberOfSelectedRows(), 4);
    clickRow(table.get(), 3, NSCommandKeyMask);
    EXPECT_FALSE(table->isRowSelected(3));
    EXPECT_EQ(table->numberOfSelectedRows(), 3);
    clickRow(table.get(), 7);
    EXPECT_EQ(table->numberOfSelectedRows(), 1);
    EXPECT_EQ(table->clickedRow(), 7);
    EXPECT_EQ(source->selectionChanges, 4);
}

TEST_F(TableViewTest, ArrowKeysMoveTheSelectionAndKeepItInView) {
    auto table = makeTable();
    window->display();
    clickRow(table.get(), 0);
    press(NSDownArrowFunctionKey, KRKeyCodeDownArrow);
    press(NSDownArrowFunctionKey, KRKeyCodeDownArrow);
    EXPECT_EQ(table->selectedRow(), 2);
    press(NSUpArrowFunctionKey, KRKeyCodeUpArrow);
    EXPECT_EQ(table->selectedRow(), 1);
    press(NSEndFunctionKey, KRKeyCodeEnd);
    EXPECT_EQ(table->selectedRow(), 99);
    NSRect visible = scroll->documentVisibleRect();
    EXPECT_TRUE(NSContainsRect(visible, table->rectOfRow(99)));
    press(NSDownArrowFunctionKey, KRKeyCodeDownArrow);
    EXPECT_EQ(table->selectedRow(), 99) << "stays on the last row";
}

TEST_F(TableViewTest, DelegateReloadingRemovingAndReleasingTheTableOnSelection) {
    auto table = makeTable();
    window->display();
    NSPoint p = screenPointOfRow(table.get(), 4);
    NSTableView *raw = table.get();
    source->onSelection = [&](NSTableView *t) {
        t->reloadData();
        t->removeFromSuperview();
        scroll = nullptr;  // the last holders go
        table = nullptr;
    };
    mScreen->mouseDown(p);
    mScreen->mouseMove(NSMakePoint(p.x, p.y - 40), true);
    mScreen->mouseUp(NSMakePoint(p.x, p.y - 40));
    drain();
    EXPECT_EQ(source->selectionChanges, 1);
    EXPECT_FALSE(table);
    (void)raw;
    window->display();
}

TEST_F(TableViewTest, DoubleClickEditsACellAndReturnHandsTheTextToTheDataSource) {
    auto table = makeTable();
    window->display();
    NSPoint p = screenPointOfRow(table.get(), 3, 1);
    mScreen->mouseDown(p, 0, 1);
    mScreen->mouseUp(p, 0, 1);
    mScreen->mouseDown(p, 0, 2);
    mScreen->mouseUp(p, 0, 2);
    drain();
    ASSERT_TRUE(table->cellEditor());
    EXPECT_EQ(table->editedRow(), 3);
    EXPECT_EQ(table->editedColumn(), 1);
    EXPECT_TRUE(table->cellEditor()->stringValue()->isEqualToString("r3cb"_ns));
    mScreen->type("abc");
    press('\r', KRKeyCodeReturn);
    EXPECT_EQ(source->setRow, 3);
    EXPECT_TRUE(kr_cast<NSString>(source->setValue) && kr_cast<NSString>(source->setValue)->isEqualToString("abc"_ns));
    EXPECT_FALSE(table->cellEditor());
    EXPECT_EQ(window->firstResponder(), table.get());
}

// Editing ended by the focus moving on (here the window made its own first
// responder, as a delegate does on Return) hands the text over and ends the
// cell's editing: no editor stays in the row.
TEST_F(TableViewTest, EditingEndedByTheFocusMovingOnCommitsAndRemovesTheEditor) {
    auto table = makeTable();
    window->display();
    table->editColumn(1, 3, nullptr, true);
    ASSERT_TRUE(table->cellEditor());
    NSTextField *editor = table->cellEditor();
    ASSERT_EQ(window->firstResponder(), static_cast<NSResponder *>(editor));
    ASSERT_TRUE(window->makeFirstResponder(window.get()));
    drain();
    EXPECT_EQ(source->setRow, 3);
    EXPECT_TRUE(kr_cast<NSString>(source->setValue) && kr_cast<NSString>(source->setValue)->isEqualToString("r3cb"_ns));
    EXPECT_FALSE(table->cellEditor());
    EXPECT_EQ(table->editedRow(), -1);
    EXPECT_EQ(window->firstResponder(), static_cast<NSResponder *>(window.get()));
}

TEST_F(TableViewTest, HundredThousandRowsScrollByWheelAndDrawOnlyWhatShows) {
    source->count = 100000;
    auto table = makeTable();
    scroll->setVerticalLineScroll(table->rowHeight() + table->intercellSpacing().height);
    window->display();
    source->asked.clear();
    mScreen->scroll(KRVirtualScreen::screenCenterOfView(scroll.get()), 0, -1000);
    drain();
    window->displayIfNeeded();
    EXPECT_EQ(scroll->documentVisibleRect().origin.y, 19000);
    ASSERT_FALSE(source->asked.empty());
    EXPECT_EQ(*source->asked.begin(), 1000);
    EXPECT_LE(*source->asked.rbegin(), 1000 + 32);
    EXPECT_FLOAT_EQ(scroll->verticalScroller()->floatValue(), 19000.0f / (100000 * 19 - 583));
}

TEST_F(TableViewTest, RowDraggedToAnotherWindowsTable) {
    auto table = makeTable();
    auto other = makeWindow(NSMakeRect(950, 100, 300, 300));
    auto target = makeRef<NSTableView>(NSMakeRect(0, 0, 300, 300));
    target->addTableColumn(makeRef<NSTableColumn>("a"_ns));
    auto destination = makeRef<Rows>();
    destination->count = 10;
    target->setDataSource(destination.get());
    target->registerForDraggedTypes(NSArray::arrayWithObjects(kRowsType));
    other->contentView()->addSubview(target);
    window->display();
    other->display();
    clickRow(table.get(), 6);
    NSPoint from = screenPointOfRow(table.get(), 6);
    NSRect cell = target->frameOfCellAtColumn(0, 2);
    NSPoint to = other->convertBaseToScreen(target->convertPointToView(NSMakePoint(NSMidX(cell), NSMinY(cell) + 2), nullptr));
    mScreen->mouseDown(from);
    mScreen->mouseMove(NSMakePoint(from.x + 20, from.y), true);
    mScreen->mouseMove(to, true);
    mScreen->mouseUp(to);
    drain();
    ASSERT_TRUE(destination->dropped);
    EXPECT_EQ(kr_cast<NSNumber>(destination->dropped)->intValue(), 6);
    EXPECT_EQ(destination->dropRow, 2);
    EXPECT_EQ(destination->dropOp, NSTableViewDropAbove);
    EXPECT_EQ(target->dropRow(), -1) << "the drop feedback is gone";
}

namespace {
// A plain view taking drops of the types it registered.
class DropView : public NSView, public NSDraggingDestination {
public:
    using NSView::NSView;
    NSDragOperation draggingEntered(NSDraggingInfo *) override {
        ++entered;
        return NSDragOperationCopy;
    }
    bool performDragOperation(NSDraggingInfo *info) override {
        rows = kr_cast<NSArray>(info->draggingPasteboard()->propertyListForType(kRowsType));
        source = info->draggingSource();
        return true;
    }
    int entered = 0;
    Ref<NSArray> rows;
    NSObject *source = nullptr;
};
}  // namespace

TEST_F(TableViewTest, RowDroppedOnAPlainViewThatRegisteredTheTablesType) {
    struct Case {
        const char *what;
        NSStringConstant registered;
        bool takes;
    };
    const Case cases[] = {
        {"the table's type", kRowsType, true},
        {"another type", "KRTestOtherPboardType", false},
    };
    for (const Case &c : cases) {
        SetUp();
        auto table = makeTable();
        table->setAllowsMultipleSelection(true);
        auto other = makeWindow(NSMakeRect(950, 100, 300, 300));
        auto view = makeRef<DropView>(NSMakeRect(50, 50, 200, 200));
        view->registerForDraggedTypes(NSArray::arrayWithObjects(c.registered));
        other->contentView()->addSubview(view);
        window->display();
        other->display();
        clickRow(table.get(), 4);
        clickRow(table.get(), 6, NSShiftKeyMask);
        NSPoint from = screenPointOfRow(table.get(), 5);
        NSPoint to = KRVirtualScreen::screenCenterOfView(view.get());
        mScreen->mouseDown(from);
        mScreen->mouseMove(NSMakePoint(from.x + 20, from.y), true);
        mScreen->mouseMove(to, true);
        mScreen->mouseUp(to);
        drain();
        EXPECT_EQ(view->entered, c.takes ? 1 : 0) << c.what;
        if (c.takes) {
            ASSERT_TRUE(view->rows) << c.what;
            ASSERT_EQ(view->rows->count(), 3u);
            for (NSUInteger i = 0; i < 3; ++i)
                EXPECT_EQ(kr_cast<NSNumber>(view->rows->objectAtIndex(i))->intValue(), 4 + static_cast<int>(i));
            EXPECT_EQ(view->source, table.get()) << "the table is the drag's source";
        } else {
            EXPECT_EQ(view->rows, nullptr) << c.what;
        }
        TearDown();
    }
    SetUp();  // the fixture's own TearDown follows
}

namespace {
// The bytes of a window's backing store.
std::vector<uint8_t> backingBytes(NSWindow *window) {
    CGImageRef image = window->copyBackingImage();
    const uint8_t *bytes = KRImageGetBytePointer(image);
    std::vector<uint8_t> out(bytes, bytes + CGImageGetBytesPerRow(image) * CGImageGetHeight(image));
    CGImageRelease(image);
    return out;
}
}  // namespace

TEST_F(TableViewTest, DrawingLeavesNothingMarkedAndScrollingCopiesWhatAFullRedrawShows) {
    source->count = 1000;
    auto table = makeTable();
    table->setGridStyleMask(NSTableViewSolidHorizontalGridLineMask | NSTableViewSolidVerticalGridLineMask);
    table->selectRow(3, false);
    window->display();
    EXPECT_FALSE(window->viewsNeedDisplay()) << "drawing the cells marked the table again";
    NSPoint inside = KRVirtualScreen::screenCenterOfView(scroll.get());
    for (CGFloat lines : {-1.0f, -2.0f, 1.0f, -25.0f}) {
        source->asked.clear();
        mScreen->scroll(inside, 0, lines);
        drain();
        // A line is 10 points, a row 19: only the rows of the uncovered strip.
        auto uncovered = static_cast<size_t>(std::ceil(std::fabs(lines) * 10 / 19)) + 1;
        EXPECT_LE(source->asked.size(), uncovered) << "only the uncovered rows are drawn (" << lines << ")";
        std::vector<uint8_t> copied = backingBytes(window.get());
        window->display();
        EXPECT_TRUE(copied == backingBytes(window.get())) << "copy differs from a full redraw (" << lines << ")";
    }
}

// -- Outlines -------------------------------------------------------------------------------------------

namespace {

// A tree: "root i" has children "root i.j" (j < 3); "root 1.0" opens on
// itself (a cycle); "root 2" answers a nil child.
class Tree : public NSObject, public NSOutlineViewDataSource {
    KR_DECLARE_CLASS(Tree, NSObject)
public:
    Tree() {
        for (int i = 0; i < 3; ++i) roots.push_back(NSString::stringWithFormat("root %d", i));
        for (int j = 0; j < 3; ++j) kids.push_back(NSString::stringWithFormat("root 0.%d", j));
        loop = "root 1.0"_ns;
    }
    NSInteger outlineViewNumberOfChildrenOfItem(NSOutlineView *, const id &item) override {
        if (!item) return 3;
        if (item == roots[0]) return 3;
        if (item == roots[1] || item == loop) return 1;
        if (item == roots[2]) return 1;
        return 0;
    }
    id outlineViewChild(NSOutlineView *, NSInteger index, const id &item) override {
        if (!item) return roots[static_cast<size_t>(index)];
        if (item == roots[0]) return kids[static_cast<size_t>(index)];
        if (item == roots[1] || item == loop) return loop;
        return nullptr;
    }
    bool outlineViewIsItemExpandable(NSOutlineView *, const id &item) override {
        return item == roots[0] || item == roots[1] || item == roots[2] || item == loop;
    }
    id outlineViewObjectValueForTableColumn(NSOutlineView *, NSTableColumn *, const id &item) override { return item; }
    std::vector<id> roots, kids;
    id loop;
};
KR_DEFINE_CLASS(Tree, NSObject)

}  // namespace

TEST_F(TableViewTest, OutlineOpensByKeysAndTriangleAndToleratesNilAndCycles) {
    auto outline = makeRef<NSOutlineView>(NSMakeRect(0, 0, 785, 600));
    auto tree = makeRef<Tree>();
    makeTable(outline);
    outline->setDataSource(tree.get());
    window->display();
    EXPECT_EQ(outline->numberOfRows(), 3);
    clickRow(outline.get(), 0);
    press(NSRightArrowFunctionKey, KRKeyCodeRightArrow);
    EXPECT_TRUE(outline->isItemExpanded(tree->roots[0]));
    EXPECT_EQ(outline->numberOfRows(), 6);
    EXPECT_EQ(outline->levelForRow(1), 1);
    EXPECT_EQ(outline->parentForItem(tree->kids[1]), tree->roots[0]);
    EXPECT_EQ(outline->selectedRow(), 0);
    press(NSDownArrowFunctionKey, KRKeyCodeDownArrow);
    EXPECT_EQ(outline->selectedRow(), 1);
    EXPECT_EQ(outline->itemAtRow(outline->selectedRow()), tree->kids[0]);
    press(NSLeftArrowFunctionKey, KRKeyCodeLeftArrow);
    EXPECT_EQ(outline->selectedRow(), 0) << "Left on a closed child goes to its parent";
    press(NSLeftArrowFunctionKey, KRKeyCodeLeftArrow);
    EXPECT_EQ(outline->numberOfRows(), 3);
    // The triangle of "root 2" opens a row with a nil item, which never opens.
    NSRect triangle = outline->frameOfOutlineCellAtRow(2);
    mScreen->click(window->convertBaseToScreen(outline->convertPointToView(NSMakePoint(NSMidX(triangle), NSMidY(triangle)), nullptr)));
    drain();
    EXPECT_EQ(outline->numberOfRows(), 4);
    EXPECT_FALSE(outline->itemAtRow(3));
    EXPECT_TRUE(NSIsEmptyRect(outline->frameOfOutlineCellAtRow(3)));
    // "root 1.0" is its own child: opening it all the way stops at the cycle.
    outline->expandItem(tree->roots[1], true);
    EXPECT_EQ(outline->numberOfRows(), 6);
    EXPECT_NO_THROW(window->display());
}
