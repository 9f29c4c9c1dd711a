// The non-auto-selecting table: Return and Tab end a cell's editing without
// moving the selection; a Tab continues once after the tabbing position
// (next column, next row, back to the first row), unless the delegate
// refuses; Return or Enter edits the first column of a single selected row
// other than the first.
#include "ui/controls/NonAutoSelectingTableView.h"

#include "ControlsKitFixture.h"

using namespace controls_test;

namespace {

// 3 rows × 2 columns of strings; the delegate may refuse a column.
class Grid : public NSObject, public NSTableViewDataSource, public NSTableViewDelegate {
public:
    NSInteger numberOfRowsInTableView(NSTableView *) override { return rows; }
    id tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *column, NSInteger row) override {
        return cells[size_t(row)][columnOf(column)];
    }
    void tableViewSetObjectValue(NSTableView *, const id &value, NSTableColumn *column, NSInteger row) override {
        cells[size_t(row)][columnOf(column)] = kr_cast<NSString>(value);
    }
    bool tableViewShouldEditTableColumn(NSTableView *, NSTableColumn *column, NSInteger) override {
        ++asked;
        return columnOf(column) != refusedColumn;
    }
    static size_t columnOf(NSTableColumn *column) {
        return column->identifier()->isEqual("b"_ns) ? 1 : 0;
    }
    NSInteger rows = 3;
    size_t refusedColumn = 99;
    int asked = 0;
    Ref<NSString> cells[3][2] = {{"a0"_ns, "b0"_ns}, {"a1"_ns, "b1"_ns}, {"a2"_ns, "b2"_ns}};
};

class NonAutoSelectingTableViewTest : public ControlsKitTest {
protected:
    void SetUp() override {
        ControlsKitTest::SetUp();
        grid = makeRef<Grid>();
        window = makeWindow(NSMakeRect(100, 100, 300, 200), NSTitledWindowMask);
        table = makeRef<NonAutoSelectingTableView>(NSMakeRect(0, 0, 300, 200));
        for (const char *name : {"a", "b"}) {
            auto column = makeRef<NSTableColumn>(NSString::stringWithUTF8String(name));
            column->setEditable(true);
            column->setWidth(140);
            table->addTableColumn(column);
        }
        table->setDataSource(grid.get());
        table->setDelegate(grid.get());
        window->contentView()->addSubview(table);
        table->reloadData();
    }
    void TearDown() override {
        window->close();
        ControlsKitTest::TearDown();
    }
    void startEdit(NSInteger row, NSInteger column) {
        table->editColumn(column, row, nullptr, true);
        ASSERT_EQ(table->editedRow(), row);
        ASSERT_EQ(window->firstResponder(), table->cellEditor());
    }
    // Edits the cell, types the text and ends with the key.
    void editAndEnd(NSInteger row, NSInteger column, const std::string &text, const std::string &key) {
        startEdit(row, column);
        mScreen->type(text);
        mScreen->key(key);
        KRVirtualScreen::drain();
    }
    Ref<NSIndexSet> only(NSUInteger row) { return NSIndexSet::indexSetWithIndex(row); }

    Ref<Grid> grid;
    Ref<NSWindow> window;
    Ref<NonAutoSelectingTableView> table;
};

}  // namespace

TEST_F(NonAutoSelectingTableViewTest, TabContinuesAfterTheTabbingPositionOnce) {
    struct Case {
        NSInteger tabRow, tabColumn;  // also the cell edited
        NSInteger nextRow, nextColumn;
    } cases[] = {
        {1, 0, 1, 1},  // the next column
        {0, 1, 1, 0},  // past the last column: the next row's first
        {2, 1, 0, 0},  // past the last row: the first
    };
    for (const Case &c : cases) {
        table->setTabbingRow(c.tabRow, c.tabColumn);
        startEdit(c.tabRow, c.tabColumn);
        mScreen->type("x");
        mScreen->key("\t");
        KRVirtualScreen::drain();
        EXPECT_TRUE(grid->cells[c.tabRow][c.tabColumn]->isEqualToString("x"_ns));  // the selected text replaced
        EXPECT_EQ(table->editedRow(), c.nextRow) << c.tabRow << ", " << c.tabColumn;
        EXPECT_EQ(table->editedColumn(), c.nextColumn) << c.tabRow << ", " << c.tabColumn;
        EXPECT_TRUE(table->selectedRowIndexes()->isEqualToIndexSet(only(NSUInteger(c.nextRow))));
        EXPECT_EQ(table->tabbingRow(), -1);
        EXPECT_EQ(table->tabbingColumn(), -1);
        ASSERT_NE(table->cellEditor(), nullptr);
        EXPECT_EQ(window->firstResponder(), table->cellEditor());
        // The position is used once: the next Tab only ends the edit.
        mScreen->key("\t");
        KRVirtualScreen::drain();
        EXPECT_EQ(table->editedRow(), -1);
        EXPECT_EQ(window->firstResponder(), table.get());
        EXPECT_TRUE(table->selectedRowIndexes()->isEqualToIndexSet(only(NSUInteger(c.nextRow))));
    }
}

TEST_F(NonAutoSelectingTableViewTest, ReturnAndTabEndTheEditKeepingTheRowSelected) {
    for (const char *key : {"\r", "\t"}) {
        table->selectRow(1, false);
        editAndEnd(1, 0, "z", key);
        EXPECT_TRUE(grid->cells[1][0]->hasSuffix("z"_ns)) << int(key[0]);
        EXPECT_EQ(table->editedRow(), -1) << int(key[0]);
        EXPECT_EQ(table->cellEditor(), nullptr) << int(key[0]);
        EXPECT_EQ(window->firstResponder(), table.get()) << int(key[0]);
        EXPECT_TRUE(table->selectedRowIndexes()->isEqualToIndexSet(only(1))) << int(key[0]);
    }
}

TEST_F(NonAutoSelectingTableViewTest, RefusedCellClearsThePositionWithoutEditing) {
    grid->refusedColumn = 1;
    table->setTabbingRow(0, 0);
    editAndEnd(0, 0, "", "\t");
    EXPECT_EQ(table->editedRow(), -1);
    EXPECT_EQ(table->tabbingRow(), -1);
    EXPECT_TRUE(table->selectedRowIndexes()->isEqualToIndexSet(only(0)));
    EXPECT_EQ(window->firstResponder(), table.get());
}

TEST_F(NonAutoSelectingTableViewTest, OtherMovementsKeepTheTabbingPosition) {
    table->setTabbingRow(1, 1);
    editAndEnd(1, 1, "", "\x19");  // Shift-Tab (back tab)
    EXPECT_EQ(table->editedRow(), -1);
    EXPECT_EQ(table->tabbingRow(), 1);
    EXPECT_EQ(table->tabbingColumn(), 1);
}

TEST_F(NonAutoSelectingTableViewTest, EmptyTableEndsTabHandlingAfterTheEdit) {
    grid->rows = 0;
    table->reloadData();
    table->setTabbingRow(0, 0);
    auto info = NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(17), "NSTextMovement"_ns);
    auto note = NSNotification::notificationWithName(NSControlTextDidEndEditingNotification, nullptr, info);
    table->textDidEndEditing(note.get());
    EXPECT_EQ(table->editedRow(), -1);
    EXPECT_EQ(table->tabbingRow(), 0);  // not used: nothing to continue in
    EXPECT_EQ(window->firstResponder(), table.get());
}

TEST_F(NonAutoSelectingTableViewTest, ReturnEditsTheFirstColumnOfASingleSelectedRowPastTheFirst) {
    struct Case {
        std::vector<NSUInteger> selected;
        const char *key;
        NSInteger editedRow;
    } cases[] = {
        {{2}, "\r", 2},
        {{1}, "\x03", 1},  // Enter
        {{0}, "\r", -1},   // the first row is passed to the table
        {{1, 2}, "\r", -1},
        {{2}, "a", -1},
    };
    table->setAllowsMultipleSelection(true);
    for (const Case &c : cases) {
        auto set = NSMutableIndexSet::indexSet();
        for (NSUInteger r : c.selected) set->addIndex(r);
        table->selectRowIndexes(set.get(), false);
        ASSERT_EQ(table->numberOfSelectedRows(), NSInteger(c.selected.size()));
        window->makeFirstResponder(table.get());
        mScreen->key(c.key);
        KRVirtualScreen::drain();
        EXPECT_EQ(table->editedRow(), c.editedRow) << c.selected.front() << " " << int(c.key[0]);
        if (c.editedRow >= 0) {
            EXPECT_EQ(table->editedColumn(), 0);
            EXPECT_EQ(table->cellEditor()->selectedRange().length, 2u);  // its text selected
        }
        table->reloadData();  // the editor goes
    }
}
