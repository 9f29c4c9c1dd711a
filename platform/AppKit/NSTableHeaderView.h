// NSTableHeaderView: the strip above a table that draws each column's header
// cell. A click on a header tells the table's delegate
// (tableViewDidClickTableColumn); a drag on the right edge of a resizable
// column changes its width.
#pragma once

#include "platform/AppKit/NSView.h"

class NSTableView;

class NSTableHeaderView : public NSView {
    KR_DECLARE_CLASS(NSTableHeaderView, NSView)
public:
    NSTableHeaderView() : NSTableHeaderView(NSMakeRect(0, 0, 100, defaultHeight())) {}
    explicit NSTableHeaderView(NSRect frame) : NSView(frame) {}
    static CGFloat defaultHeight() { return 17; }

    NSTableView *tableView() const { return mTableView.get(); }
    void setTableView(NSTableView *table) { mTableView = table; setNeedsDisplay(true); }
    NSRect headerRectOfColumn(NSInteger column) const;
    NSInteger columnAtPoint(NSPoint point) const;
    // The column whose right edge lies under the point (-1: none).
    NSInteger resizedColumnAtPoint(NSPoint point) const;

    bool isFlipped() const override { return true; }
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;

private:
    void trackResize(NSInteger column, NSEvent *event);
    KRWeak<NSTableView> mTableView;
};
