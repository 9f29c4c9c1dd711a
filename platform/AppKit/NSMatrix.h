// NSMatrix: a grid of cells of one size (rows × columns, with spacing
// between), made from a prototype cell or a cell class.
//
// Modes: radio (a click selects the cell under the mouse and turns every
// other off; one cell always stays selected unless empty selection is
// allowed), highlight and track (the cell under the mouse tracks it as a
// control would), list (a click selects that cell only). A click whose
// mouse goes up on the cell where it went down sends the cell's action
// (the matrix's when the cell has none) with the matrix as sender; a release
// elsewhere, or on a disabled cell, does nothing.
#pragma once

#include "platform/AppKit/NSControl.h"

#include <vector>

enum NSMatrixMode { NSRadioModeMatrix = 0, NSHighlightModeMatrix = 1, NSListModeMatrix = 2, NSTrackModeMatrix = 3 };

class NSMatrix : public NSControl {
    KR_DECLARE_CLASS(NSMatrix, NSControl)
public:
    NSMatrix() = default;
    explicit NSMatrix(NSRect frame) : NSControl(frame) {}
    // initWithFrame:mode:prototype:numberOfRows:numberOfColumns:
    NSMatrix(NSRect frame, NSMatrixMode mode, const Ref<NSCell> &prototype, NSInteger rows, NSInteger columns);

    NSMatrixMode mode() const { return mMode; }
    void setMode(NSMatrixMode mode) { mMode = mode; }
    NSCell *prototype() const { return mPrototype.get(); }
    void setPrototype(const Ref<NSCell> &cell) { mPrototype = cell; }
    bool allowsEmptySelection() const { return mAllowsEmpty; }
    void setAllowsEmptySelection(bool flag) { mAllowsEmpty = flag; }

    // -- Layout --
    NSInteger numberOfRows() const { return mRows; }
    NSInteger numberOfColumns() const { return mColumns; }
    void renewRows(NSInteger rows, NSInteger columns);
    void addRow() { renewRows(mRows + 1, std::max<NSInteger>(mColumns, 1)); }
    void addColumn() { renewRows(std::max<NSInteger>(mRows, 1), mColumns + 1); }
    NSSize cellSize() const { return mCellSize; }
    void setCellSize(NSSize size) { mCellSize = size; setNeedsDisplay(true); }
    NSSize intercellSpacing() const { return mSpacing; }
    void setIntercellSpacing(NSSize size) { mSpacing = size; setNeedsDisplay(true); }
    // The frame of the cell (own coordinates; row 0 at the top).
    NSRect cellFrameAtRow(NSInteger row, NSInteger column) const;
    // The row and column under a point; NO when the point is on no cell.
    bool getRow(NSInteger *row, NSInteger *column, NSPoint point) const;
    void sizeToCells();
    bool isFlipped() const override { return true; }

    // -- Cells --
    Ref<NSArray> cells() const;
    NSCell *cellAtRow(NSInteger row, NSInteger column) const;
    NSCell *cellWithTag(NSInteger tag) const;
    void putCell(const Ref<NSCell> &cell, NSInteger row, NSInteger column);

    // -- Selection --
    NSCell *selectedCell() const { return cellAtRow(mSelectedRow, mSelectedColumn); }
    NSInteger selectedRow() const { return mSelectedRow; }
    NSInteger selectedColumn() const { return mSelectedColumn; }
    void selectCellAtRow(NSInteger row, NSInteger column);
    bool selectCellWithTag(NSInteger tag);
    void deselectAllCells();

    NSCell *cell() const;  // the selected cell (or the first)
    void mouseDown(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;

private:
    Ref<NSCell> makeCellForMatrix() const;
    NSInteger index(NSInteger row, NSInteger column) const { return row * mColumns + column; }
    NSMatrixMode mMode = NSRadioModeMatrix;
    Ref<NSCell> mPrototype;
    std::vector<Ref<NSCell>> mCells;  // row by row
    NSInteger mRows = 0, mColumns = 0;
    NSSize mCellSize{100, 18};
    NSSize mSpacing{1, 2};
    NSInteger mSelectedRow = -1, mSelectedColumn = -1;
    bool mAllowsEmpty = false;
};
