#include "platform/AppKit/NSMatrix.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"

#include <algorithm>

KR_DEFINE_CLASS(NSMatrix, NSControl)

NSMatrix::NSMatrix(NSRect frame, NSMatrixMode mode, const Ref<NSCell> &prototype, NSInteger rows, NSInteger columns)
    : NSControl(frame), mMode(mode), mPrototype(prototype) {
    renewRows(rows, columns);
    if (mMode == NSRadioModeMatrix && !mAllowsEmpty && !mCells.empty()) selectCellAtRow(0, 0);
}

Ref<NSCell> NSMatrix::makeCellForMatrix() const {
    if (mPrototype) return kr_cast<NSCell>(mPrototype->copy());
    return makeRef<NSActionCell>();
}

void NSMatrix::renewRows(NSInteger rows, NSInteger columns) {
    rows = std::max<NSInteger>(0, rows), columns = std::max<NSInteger>(0, columns);
    std::vector<Ref<NSCell>> cells(static_cast<size_t>(rows * columns));
    for (NSInteger r = 0; r < rows; ++r)
        for (NSInteger c = 0; c < columns; ++c) {
            Ref<NSCell> &slot = cells[static_cast<size_t>(r * columns + c)];
            slot = r < mRows && c < mColumns ? mCells[static_cast<size_t>(index(r, c))] : makeCellForMatrix();
            if (slot) slot->setControlView(this);
        }
    mCells = std::move(cells);
    mRows = rows, mColumns = columns;
    if (mSelectedRow >= mRows || mSelectedColumn >= mColumns) mSelectedRow = mSelectedColumn = -1;
    setNeedsDisplay(true);
}

NSRect NSMatrix::cellFrameAtRow(NSInteger row, NSInteger column) const {
    return NSMakeRect(static_cast<CGFloat>(column) * (mCellSize.width + mSpacing.width),
                      static_cast<CGFloat>(row) * (mCellSize.height + mSpacing.height), mCellSize.width, mCellSize.height);
}

bool NSMatrix::getRow(NSInteger *row, NSInteger *column, NSPoint point) const {
    for (NSInteger r = 0; r < mRows; ++r)
        for (NSInteger c = 0; c < mColumns; ++c)
            if (NSMouseInRect(point, cellFrameAtRow(r, c), true)) {
                if (row) *row = r;
                if (column) *column = c;
                return true;
            }
    return false;
}

void NSMatrix::sizeToCells() {
    NSRect last = cellFrameAtRow(std::max<NSInteger>(mRows - 1, 0), std::max<NSInteger>(mColumns - 1, 0));
    setFrameSize(mRows && mColumns ? NSMakeSize(NSMaxX(last), NSMaxY(last)) : NSZeroSize);
}

Ref<NSArray> NSMatrix::cells() const {
    auto list = NSMutableArray::array();
    for (auto &c : mCells) list->addObject(c);
    return list;
}

NSCell *NSMatrix::cellAtRow(NSInteger row, NSInteger column) const {
    if (row < 0 || column < 0 || row >= mRows || column >= mColumns) return nullptr;
    return mCells[static_cast<size_t>(index(row, column))].get();
}

NSCell *NSMatrix::cellWithTag(NSInteger tag) const {
    for (auto &c : mCells)
        if (c && c->tag() == tag) return c.get();
    return nullptr;
}

void NSMatrix::putCell(const Ref<NSCell> &cell, NSInteger row, NSInteger column) {
    if (!cellAtRow(row, column) || !cell) return;
    mCells[static_cast<size_t>(index(row, column))] = cell;
    cell->setControlView(this);
    setNeedsDisplay(true);
}

NSCell *NSMatrix::cell() const {
    if (NSCell *selected = selectedCell()) return selected;
    return mCells.empty() ? NSControl::cell() : mCells.front().get();
}

void NSMatrix::selectCellAtRow(NSInteger row, NSInteger column) {
    if (!cellAtRow(row, column)) {
        if (row < 0 || column < 0) deselectAllCells();
        return;
    }
    if (mMode == NSRadioModeMatrix || mMode == NSListModeMatrix)
        for (auto &c : mCells) c->setState(NSOffState);
    cellAtRow(row, column)->setState(NSOnState);
    mSelectedRow = row, mSelectedColumn = column;
    setNeedsDisplay(true);
}

bool NSMatrix::selectCellWithTag(NSInteger tag) {
    for (NSInteger r = 0; r < mRows; ++r)
        for (NSInteger c = 0; c < mColumns; ++c)
            if (cellAtRow(r, c)->tag() == tag) {
                selectCellAtRow(r, c);
                return true;
            }
    return false;
}

void NSMatrix::deselectAllCells() {
    if (mMode == NSRadioModeMatrix && !mAllowsEmpty) return;
    for (auto &c : mCells) c->setState(NSOffState);
    mSelectedRow = mSelectedColumn = -1;
    setNeedsDisplay(true);
}

void NSMatrix::drawRect(NSRect) {
    for (NSInteger r = 0; r < mRows; ++r)
        for (NSInteger c = 0; c < mColumns; ++c) cellAtRow(r, c)->drawWithFrame(cellFrameAtRow(r, c), this);
}

void NSMatrix::mouseDown(NSEvent *event) {
    NSInteger row = -1, column = -1;
    if (!isEnabled() || !getRow(&row, &column, convertPoint(event->locationInWindow(), nullptr))) return;
    Ref<NSMatrix> keep(this);
    Ref<NSCell> pressed(cellAtRow(row, column));
    if (!pressed->isEnabled()) return;
    NSRect frame = cellFrameAtRow(row, column);
    // The cell follows the mouse; it answers whether the mouse went up on it.
    if (!pressed->trackMouse(event, frame, this, true)) return;
    if (mMode == NSRadioModeMatrix || mMode == NSListModeMatrix) selectCellAtRow(row, column);
    else {
        pressed->performClickEffect();
        mSelectedRow = row, mSelectedColumn = column;
    }
    SEL cellAction = pressed->action();
    sendAction(cellAction ? cellAction : action(), cellAction ? pressed->target() : target());
}
