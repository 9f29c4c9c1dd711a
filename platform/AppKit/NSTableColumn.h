// NSTableColumn: one column of a table: its identifier, width limits, the
// header cell that draws its title and the data cell that draws each row.
#pragma once

#include "platform/AppKit/NSCell.h"

class NSTableView;

class NSTableColumn : public NSObject {
    KR_DECLARE_CLASS(NSTableColumn, NSObject)
public:
    NSTableColumn();
    explicit NSTableColumn(const id &identifier);  // initWithIdentifier:

    id identifier() const { return mIdentifier; }
    void setIdentifier(const id &identifier) { mIdentifier = identifier; }
    NSTableView *tableView() const { return mTableView.get(); }
    void setTableView(NSTableView *table) { mTableView = table; }

    // The width stays within minWidth..maxWidth; the table lays out again.
    CGFloat width() const { return mWidth; }
    void setWidth(CGFloat width);
    CGFloat minWidth() const { return mMinWidth; }
    void setMinWidth(CGFloat width);
    CGFloat maxWidth() const { return mMaxWidth; }
    void setMaxWidth(CGFloat width);
    bool isResizable() const { return mResizable; }
    void setResizable(bool flag) { mResizable = flag; }
    bool isEditable() const { return mEditable; }
    void setEditable(bool flag) { mEditable = flag; }

    NSCell *headerCell() const { return mHeaderCell.get(); }
    void setHeaderCell(const Ref<NSCell> &cell);
    NSCell *dataCell() const { return mDataCell.get(); }
    void setDataCell(const Ref<NSCell> &cell);
    // The cell that draws a row (the data cell; a named hook for columns with
    // a cell per row).
    virtual NSCell *dataCellForRow(NSInteger row) { return dataCell(); }

private:
    id mIdentifier;
    KRWeak<NSTableView> mTableView;
    CGFloat mWidth = 100, mMinWidth = 10, mMaxWidth = 100000;
    bool mResizable = true;
    bool mEditable = true;
    Ref<NSCell> mHeaderCell;
    Ref<NSCell> mDataCell;
};
