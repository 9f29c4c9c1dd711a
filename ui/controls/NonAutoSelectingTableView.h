// NonAutoSelectingTableView: a table whose cell editing keeps the edited row
// selected when Return or Tab ends it (the editor goes, the table takes the
// focus). A Tab then continues editing once at the cell after a tabbing
// position the owner set beforehand (wrapping to the next row and past the
// last row to the first), when the delegate lets that cell be edited.
// Return or Enter on a single selected row other than the first edits its
// first column.
#pragma once

#include "platform/AppKit/NSTableView.h"

class NonAutoSelectingTableView : public NSTableView {
    KR_DECLARE_CLASS(NonAutoSelectingTableView, NSTableView)
public:
    NonAutoSelectingTableView() : NonAutoSelectingTableView(NSMakeRect(0, 0, 200, 100)) {}
    explicit NonAutoSelectingTableView(NSRect frame) : NSTableView(frame) {}

    // Where the next Tab that ends an edit continues; -1, -1: nowhere.
    void setTabbingRow(NSInteger row, NSInteger column);
    NSInteger tabbingRow() const { return mTabbingRow; }
    NSInteger tabbingColumn() const { return mTabbingColumn; }

    // The end of a cell's editing (the cell editor tells the table through
    // controlTextDidEndEditing).
    void textDidEndEditing(NSNotification *notification);
    void controlTextDidEndEditing(NSNotification *notification) override { textDidEndEditing(notification); }
    void keyDown(NSEvent *event) override;

private:
    void continueTabbing();

    NSInteger mTabbingRow = -1;
    NSInteger mTabbingColumn = -1;
};
