// NSTableView: rows of a data source in columns. The table asks its data
// source for the number of rows (once, until reloadData or
// noteNumberOfRowsChanged) and for the values of the rows it draws, nothing
// else: a table of two thousand million rows asks only for the rows in view.
// Any object (or nil) may stand as a value; the column's data cell shows it.
//
// Geometry: rows of rowHeight plus the vertical intercell spacing, from the
// top (the table is flipped); rectOfRow and rowAtPoint are the hooks that
// every other part of the table (drawing, clicks, scrolling) goes through.
// The table's frame is at most 2^24 points long (float coordinates hold
// whole units up to there); rows beyond it exist but cannot be scrolled to.
//
// Selection: a click selects its row (Command toggles, Shift extends from the
// anchor), the arrow keys move it (Shift extends), Home/End and Page Up/Down
// too. Each change tells the delegate (tableViewSelectionDidChange) and posts
// NSTableViewSelectionDidChangeNotification; the delegate may reload, remove
// or release the table meanwhile.
//
// Editing: a double click on an editable cell (or editColumn) puts a text
// field over it (over editorRectOfCell of it); the end of that editing hands
// the text to the data source.
//
// Dragging rows: a drag that starts on a selected row asks the data source to
// write the rows onto the drag pasteboard; the drag then runs as any view's
// drag (dragImage), with the table as its source. A table is a destination
// for the types it registered (registerForDraggedTypes): its data source is
// asked to validate the drop above the row under the pointer and to accept
// it; any other view that registered the written type can take the drop too.
#pragma once

#include "platform/AppKit/NSControl.h"
#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSIndexSet.h"

class NSTableHeaderView;
class NSTableView;

inline constexpr NSStringConstant NSTableViewSelectionDidChangeNotification{"NSTableViewSelectionDidChangeNotification"};

enum : unsigned {
    NSTableViewGridNone = 0,
    NSTableViewSolidVerticalGridLineMask = 1,
    NSTableViewSolidHorizontalGridLineMask = 2,
};

enum NSTableViewDropOperation : NSInteger { NSTableViewDropOn = 0, NSTableViewDropAbove = 1 };

// The data source's messages (adopt by deriving).
class NSTableViewDataSource {
public:
    virtual ~NSTableViewDataSource() = default;
    virtual NSInteger numberOfRowsInTableView(NSTableView *tableView) { return 0; }
    virtual id tableViewObjectValueForTableColumn(NSTableView *tableView, NSTableColumn *column, NSInteger row) {
        return nullptr;
    }
    virtual void tableViewSetObjectValue(NSTableView *tableView, const id &value, NSTableColumn *column,
                                         NSInteger row) {}
    // Dragging: the source declares and writes the rows' data (rows: their
    // numbers, NSNumbers in ascending order) on the drag pasteboard, or
    // answers NO for no drag; the destination answers the operation it would
    // do (none: no drop there) and takes the drop.
    virtual bool tableViewWriteRows(NSTableView *tableView, NSArray *rows, NSPasteboard *pasteboard) {
        return false;
    }
    virtual NSDragOperation tableViewValidateDrop(NSTableView *tableView, NSDraggingInfo *info, NSInteger row,
                                                  NSTableViewDropOperation operation) {
        return NSDragOperationNone;
    }
    virtual bool tableViewAcceptDrop(NSTableView *tableView, NSDraggingInfo *info, NSInteger row,
                                     NSTableViewDropOperation operation) {
        return false;
    }
};

// The delegate's messages (adopt by deriving).
class NSTableViewDelegate {
public:
    virtual ~NSTableViewDelegate() = default;
    virtual void tableViewWillDisplayCell(NSTableView *tableView, NSCell *cell, NSTableColumn *column,
                                          NSInteger row) {}
    virtual bool tableViewShouldSelectRow(NSTableView *tableView, NSInteger row) { return true; }
    virtual bool tableViewShouldEditTableColumn(NSTableView *tableView, NSTableColumn *column, NSInteger row) {
        return true;
    }
    virtual void tableViewSelectionDidChange(NSNotification *notification) {}
    virtual void tableViewDidClickTableColumn(NSTableView *tableView, NSTableColumn *column) {}
    // The tip over a cell, the cell holding the row's value (nil: none);
    // `rect` starts as the cell's frame and may be narrowed.
    virtual Ref<NSString> tableViewToolTipForCell(NSTableView *tableView, NSCell *cell, NSRect *rect,
                                                  NSTableColumn *column, NSInteger row, NSPoint mouseLocation) {
        return nullptr;
    }
};

class NSTableView : public NSControl,
                    public NSTextFieldDelegate,
                    public NSDraggingSource,
                    public NSDraggingDestination {
    KR_DECLARE_CLASS(NSTableView, NSControl)
public:
    NSTableView() : NSTableView(NSMakeRect(0, 0, 200, 100)) {}
    explicit NSTableView(NSRect frame);
    ~NSTableView() override;

    // -- Data source and delegate (not retained) --
    NSObject *dataSource() const { return mDataSource.get(); }
    void setDataSource(NSObject *source);
    NSObject *delegate() const { return mDelegate.get(); }
    void setDelegate(NSObject *delegate) { mDelegate = delegate; }
    // Forgets the row count and cached layout and redraws.
    virtual void reloadData();
    void noteNumberOfRowsChanged();
    // Virtual: a subclass may answer otherwise (the rows a click finds).
    virtual NSInteger numberOfRows() const;
    // The rows' heights may have changed: the layout is measured again.
    virtual void noteHeightOfRowsWithIndexesChanged(NSIndexSet *rows);

    // -- Columns --
    void addTableColumn(const Ref<NSTableColumn> &column);
    void removeTableColumn(NSTableColumn *column);
    Ref<NSArray> tableColumns() const;
    NSInteger numberOfColumns() const { return static_cast<NSInteger>(mColumns.size()); }
    NSTableColumn *tableColumnWithIdentifier(const id &identifier) const;
    NSInteger columnWithIdentifier(const id &identifier) const;
    NSTableHeaderView *headerView() const { return mHeaderView.get(); }
    void setHeaderView(const Ref<NSTableHeaderView> &header);

    // -- Geometry --
    CGFloat rowHeight() const { return mRowHeight; }
    void setRowHeight(CGFloat height);
    NSSize intercellSpacing() const { return mSpacing; }
    void setIntercellSpacing(NSSize spacing);
    virtual NSRect rectOfRow(NSInteger row) const;
    virtual NSInteger rowAtPoint(NSPoint point) const;
    NSRect rectOfColumn(NSInteger column) const;
    NSInteger columnAtPoint(NSPoint point) const;
    virtual NSRect frameOfCellAtColumn(NSInteger column, NSInteger row) const;
    // The rows meeting a rect (through rowAtPoint at its two edges).
    NSRange rowsInRect(NSRect rect) const;
    NSRange columnsInRect(NSRect rect) const;
    // Sizes the table to its rows and columns (at least its clip view).
    virtual void tile();
    void sizeLastColumnToFit();
    void scrollRowToVisible(NSInteger row);

    // -- Selection --
    NSInteger selectedRow() const { return mLastSelected; }
    Ref<NSIndexSet> selectedRowIndexes() const { return NSIndexSet::indexSetWithIndexSet(mSelection); }
    NSInteger numberOfSelectedRows() const { return static_cast<NSInteger>(mSelection->count()); }
    bool isRowSelected(NSInteger row) const { return row >= 0 && mSelection->containsIndex(static_cast<NSUInteger>(row)); }
    // Every change of the chosen rows comes through here (choosing one
    // row, leaving one or all of them too), to be followed by a subclass.
    virtual void selectRowIndexes(NSIndexSet *indexes, bool extend);
    void selectRow(NSInteger row, bool extend);
    void deselectRow(NSInteger row);
    void deselectAll(const id &sender);
    void selectAll(const id &sender);
    bool allowsMultipleSelection() const { return mAllowsMultiple; }
    void setAllowsMultipleSelection(bool flag) { mAllowsMultiple = flag; }
    bool allowsEmptySelection() const { return mAllowsEmpty; }
    void setAllowsEmptySelection(bool flag) { mAllowsEmpty = flag; }
    // The row and column of the last click (-1: none).
    virtual NSInteger clickedRow() const { return mClickedRow; }
    NSInteger clickedColumn() const { return mClickedColumn; }
    SEL doubleAction() const { return mDoubleAction; }
    void setDoubleAction(SEL action) { mDoubleAction = action; }

    // -- Look --
    bool usesAlternatingRowBackgroundColors() const { return mAlternating; }
    void setUsesAlternatingRowBackgroundColors(bool flag) { mAlternating = flag; setNeedsDisplay(true); }
    Ref<NSColor> backgroundColor() const;
    void setBackgroundColor(const Ref<NSColor> &color) { mBackground = color; setNeedsDisplay(true); }
    unsigned gridStyleMask() const { return mGridStyle; }
    void setGridStyleMask(unsigned mask) { mGridStyle = mask; setNeedsDisplay(true); }
    Ref<NSColor> gridColor() const;
    void setGridColor(const Ref<NSColor> &color) { mGridColor = color; setNeedsDisplay(true); }
    // Drawing hooks (rects in own coordinates).
    virtual void drawBackgroundInClipRect(NSRect clipRect);
    virtual void highlightSelectionInClipRect(NSRect clipRect);
    virtual void drawGridInClipRect(NSRect clipRect);
    virtual void drawRow(NSInteger row, NSRect clipRect);
    // The delegate's tip for the cell under the point, else the view's.
    Ref<NSString> toolTipAtPoint(NSPoint point, NSRect *rect) override;

    // -- Editing --
    void editColumn(NSInteger column, NSInteger row, NSEvent *event, bool select);
    // The column's cell for the row as it is drawn: its value set, highlighted
    // when the row is selected, and shown to the delegate (null for none).
    Ref<NSCell> preparedCellAtColumn(NSInteger column, NSInteger row);
    NSInteger editedRow() const { return mEditor ? mEditedRow : -1; }
    NSInteger editedColumn() const { return mEditor ? mEditedColumn : -1; }
    NSTextField *cellEditor() const { return mEditor.get(); }
    void controlTextDidEndEditing(NSNotification *notification) override;
    // The cell editor's action (Return): the editor goes.
    void cellEditorAction(const id &sender);

    // -- Dragging --
    // Whether a vertical drag on a row may start a row drag (YES) or extends
    // the selection.
    bool verticalMotionCanBeginDrag() const { return mVerticalDrag; }
    void setVerticalMotionCanBeginDrag(bool flag) { mVerticalDrag = flag; }
    // The drop target being shown (-1: none).
    void setDropRow(NSInteger row, NSTableViewDropOperation operation);
    NSInteger dropRow() const { return mDropRow; }
    NSTableViewDropOperation dropOperation() const { return mDropOperation; }
    // The destination side: the drop row follows the pointer while the data
    // source validates it; the drop goes to the data source.
    NSDragOperation draggingEntered(NSDraggingInfo *info) override { return validateDropAt(info); }
    NSDragOperation draggingUpdated(NSDraggingInfo *info) override { return validateDropAt(info); }
    void draggingExited(NSDraggingInfo *info) override;
    bool performDragOperation(NSDraggingInfo *info) override;

    // -- NSView / NSResponder --
    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;
    void keyDown(NSEvent *event) override;
    void viewDidMoveToSuperview() override { tile(); }
    // In a clip view the table keeps filling it as the clip view grows or shrinks.
    void resizeWithOldSuperviewSize(NSSize oldSize) override;

protected:
    // Where the rows and values come from (an outline view flattens its
    // items into rows).
    virtual NSInteger rowCountFromDataSource();
    virtual id objectValueFromDataSource(NSTableColumn *column, NSInteger row);
    virtual void setObjectValueToDataSource(const id &value, NSTableColumn *column, NSInteger row);
    // Tells the delegate a cell is about to draw.
    virtual void willDisplayCell(NSCell *cell, NSTableColumn *column, NSInteger row);
    // A click the subclass takes before selection (the outline's triangles).
    virtual bool handleClickInRow(NSInteger row, NSInteger column, NSPoint point) { return false; }
    // Keys the subclass takes before the table (Left and Right for outlines).
    virtual bool handleKey(unichar key, NSEvent *event) { return false; }
    // The rect of a cell's contents within its frame (the outline indents).
    virtual NSRect contentRectOfCell(NSInteger column, NSInteger row, NSRect frame) const { return frame; }
    // Where the editor of a cell goes, given its contents' rect (all of it
    // by default; a cell that shows more than its text narrows it).
    virtual NSRect editorRectOfCell(NSInteger column, NSInteger row, NSRect content) { return content; }
    virtual void selectionChanged();
    // Whether the cell may be edited (the delegate's answer by default).
    virtual bool shouldEditCell(NSTableColumn *column, NSInteger row);
    // Writes the dragged rows (NSNumbers, ascending) for a row drag (the data source's by default).
    virtual bool writeRowsToPasteboard(NSArray *rows, NSPasteboard *pasteboard);
    void redisplayRow(NSInteger row);
    CGFloat rowStride() const { return mRowHeight + mSpacing.height; }
    // The height of all rows together (uniform rows unless overridden).
    virtual double rowsHeight() const { return static_cast<double>(numberOfRows()) * rowStride(); }

private:
    void removeCellEditor();
    void moveSelectionByKey(unichar key, bool extend);
    void selectOnClick(NSInteger row, unsigned long modifiers);
    bool trackClick(NSEvent *event, NSInteger row);
    bool beginRowDrag(NSEvent *mouseDown);
    NSDragOperation validateDropAt(NSDraggingInfo *info);
    id safeObjectValue(NSTableColumn *column, NSInteger row);

    KRWeak<NSObject> mDataSource;
    KRWeak<NSObject> mDelegate;
    std::vector<Ref<NSTableColumn>> mColumns;
    Ref<NSTableHeaderView> mHeaderView;
    mutable NSInteger mRowCount = -1;
    CGFloat mRowHeight = 17;
    NSSize mSpacing{3, 2};
    Ref<NSMutableIndexSet> mSelection;
    NSInteger mLastSelected = -1;
    NSInteger mAnchor = -1;
    bool mAllowsMultiple = false;
    bool mAllowsEmpty = true;
    NSInteger mClickedRow = -1, mClickedColumn = -1;
    SEL mDoubleAction;
    bool mAlternating = false;
    Ref<NSColor> mBackground;
    unsigned mGridStyle = NSTableViewGridNone;
    Ref<NSColor> mGridColor;
    Ref<NSTextField> mEditor;
    NSInteger mEditedRow = -1, mEditedColumn = -1;
    bool mEditorCommitted = false;
    bool mVerticalDrag = true;
    NSInteger mDropRow = -1;
    NSTableViewDropOperation mDropOperation = NSTableViewDropOn;
    bool mInCount = false;
};
