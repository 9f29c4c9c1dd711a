// NSOutlineView: a table of items in a tree. The data source answers the
// children of an item (nil: the root) and whether an item can open; the rows
// are the root's children and, under each open item, its children, indented
// by level in the outline column. A click on the triangle, or Right and Left
// on the selected row, opens and closes an item; the selection keeps its
// items across opening and closing.
//
// Items are compared by identity. A nil child stands for an empty row and
// never opens; an item that is its own ancestor does not open again.
#pragma once

#include "platform/AppKit/NSTableView.h"

class NSBezierPath;

#include <algorithm>

class NSOutlineView;

inline constexpr NSStringConstant NSOutlineViewSelectionDidChangeNotification{
    "NSOutlineViewSelectionDidChangeNotification"};
inline constexpr NSStringConstant NSOutlineViewItemDidExpandNotification{"NSOutlineViewItemDidExpandNotification"};
inline constexpr NSStringConstant NSOutlineViewItemDidCollapseNotification{
    "NSOutlineViewItemDidCollapseNotification"};
inline constexpr NSStringConstant NSOutlineViewItemWillExpandNotification{"NSOutlineViewItemWillExpandNotification"};
inline constexpr NSStringConstant NSOutlineViewItemWillCollapseNotification{
    "NSOutlineViewItemWillCollapseNotification"};

// The data source's messages (adopt by deriving).
class NSOutlineViewDataSource {
public:
    virtual ~NSOutlineViewDataSource() = default;
    virtual NSInteger outlineViewNumberOfChildrenOfItem(NSOutlineView *outlineView, const id &item) { return 0; }
    virtual id outlineViewChild(NSOutlineView *outlineView, NSInteger index, const id &item) { return nullptr; }
    virtual bool outlineViewIsItemExpandable(NSOutlineView *outlineView, const id &item) { return false; }
    virtual id outlineViewObjectValueForTableColumn(NSOutlineView *outlineView, NSTableColumn *column,
                                                    const id &item) {
        return nullptr;
    }
    virtual void outlineViewSetObjectValue(NSOutlineView *outlineView, const id &value, NSTableColumn *column,
                                           const id &item) {}
    // Dragging: the source writes the dragged items (in row order) or
    // answers NO for no drag. The destination is proposed an item and a child
    // index: an item and -1 is a drop on the item; an index is a drop
    // between its children (nil item: the top level). Validation may
    // retarget with setDropItem; the drop comes with the retargeted place.
    virtual bool outlineViewWriteItems(NSOutlineView *outlineView, NSArray *items, NSPasteboard *pasteboard) {
        return false;
    }
    virtual NSDragOperation outlineViewValidateDrop(NSOutlineView *outlineView, NSDraggingInfo *info,
                                                    const id &item, NSInteger childIndex) {
        return NSDragOperationNone;
    }
    virtual bool outlineViewAcceptDrop(NSOutlineView *outlineView, NSDraggingInfo *info, const id &item,
                                       NSInteger childIndex) {
        return false;
    }
};

// The delegate's messages (adopt by deriving).
class NSOutlineViewDelegate {
public:
    virtual ~NSOutlineViewDelegate() = default;
    virtual bool outlineViewShouldExpandItem(NSOutlineView *outlineView, const id &item) { return true; }
    virtual bool outlineViewShouldCollapseItem(NSOutlineView *outlineView, const id &item) { return true; }
    virtual void outlineViewWillDisplayCell(NSOutlineView *outlineView, NSCell *cell, NSTableColumn *column,
                                            const id &item) {}
    virtual void outlineViewSelectionDidChange(NSNotification *notification) {}
    virtual void outlineViewItemDidExpand(NSNotification *notification) {}
    virtual void outlineViewItemDidCollapse(NSNotification *notification) {}
    // Before an item opens or closes (user info "NSObject": the item).
    virtual void outlineViewItemWillExpand(NSNotification *notification) {}
    virtual void outlineViewItemWillCollapse(NSNotification *notification) {}
    // A row's own height (without the intercell spacing); 0, less or not
    // finite: the outline's row height.
    virtual CGFloat outlineViewHeightOfRowByItem(NSOutlineView *outlineView, const id &item) { return 0; }
    virtual bool outlineViewShouldEditTableColumn(NSOutlineView *outlineView, NSTableColumn *column, const id &item) {
        return true;
    }
    // Before a disclosure triangle draws (its cell is the outline's own).
    virtual void outlineViewWillDisplayOutlineCell(NSOutlineView *outlineView, NSCell *cell, NSTableColumn *column,
                                                   const id &item) {}
    // The end of a name edit is asked first (NO keeps the editor).
    virtual bool outlineViewControlTextShouldEndEditing(NSOutlineView *outlineView, NSControl *control) {
        return true;
    }
    // The editor's commands (Return, Tab...): YES when carried out here.
    virtual bool outlineViewControlDoCommandBySelector(NSOutlineView *outlineView, NSControl *control, SEL command) {
        return false;
    }
};

class NSOutlineView : public NSTableView {
    KR_DECLARE_CLASS(NSOutlineView, NSTableView)
public:
    NSOutlineView() = default;
    explicit NSOutlineView(NSRect frame) : NSTableView(frame) {}

    id itemAtRow(NSInteger row) const;
    NSInteger rowForItem(const id &item) const;
    NSInteger levelForRow(NSInteger row) const;
    NSInteger levelForItem(const id &item) const { return levelForRow(rowForItem(item)); }
    id parentForItem(const id &item) const;
    bool isExpandable(const id &item);
    bool isItemExpanded(const id &item) const;
    virtual void expandItem(const id &item, bool expandChildren = false);
    virtual void collapseItem(const id &item, bool collapseChildren = false);
    // Asks the data source again about the item (and its children).
    void reloadItem(const id &item, bool reloadChildren = false);

    CGFloat indentationPerLevel() const { return mIndent; }
    void setIndentationPerLevel(CGFloat indent) { mIndent = std::max<CGFloat>(0, indent); setNeedsDisplay(true); }
    // The column that shows the tree (the first one unless set).
    NSTableColumn *outlineTableColumn() const;
    void setOutlineTableColumn(NSTableColumn *column) { mOutlineColumn = column; setNeedsDisplay(true); }
    // The disclosure triangle's rect of a row (empty when the item cannot open).
    virtual NSRect frameOfOutlineCellAtRow(NSInteger row) const;
    // The cell the delegate is shown before each triangle draws.
    NSCell *outlineCell();
    // Named hook: draws the triangle in its rect (open: pointing down).
    virtual void drawOutlineCellInRect(NSRect rect, bool expanded);
    // The triangle's closed outline centred in the rect (open: pointing down).
    static Ref<NSBezierPath> outlineTrianglePath(NSRect rect, bool expanded);

    // -- Dropping: the place the current drag would land (-1 and nil: on the whole list).
    void setDropItem(const id &item, NSInteger childIndex);
    id dropItem() const { return mDropItem; }
    NSInteger dropChildIndex() const { return mDropChildIndex; }
    NSDragOperation draggingEntered(NSDraggingInfo *info) override { return validateOutlineDrop(info); }
    NSDragOperation draggingUpdated(NSDraggingInfo *info) override { return validateOutlineDrop(info); }
    void draggingExited(NSDraggingInfo *info) override;
    bool performDragOperation(NSDraggingInfo *info) override;
    // The proposed place of a drop at a point: on a row's middle half, else
    // between rows (the child index under the lower row's parent).
    void proposedDropAtPoint(NSPoint point, id *item, NSInteger *childIndex);

    // Rows the delegate gives heights of their own.
    NSRect rectOfRow(NSInteger row) const override;
    NSInteger rowAtPoint(NSPoint point) const override;
    void noteHeightOfRowsWithIndexesChanged(NSIndexSet *rows) override;

    void drawRow(NSInteger row, NSRect clipRect) override;
    void controlTextDidEndEditing(NSNotification *notification) override;
    bool controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) override;

protected:
    NSInteger rowCountFromDataSource() override;
    id objectValueFromDataSource(NSTableColumn *column, NSInteger row) override;
    void setObjectValueToDataSource(const id &value, NSTableColumn *column, NSInteger row) override;
    bool handleClickInRow(NSInteger row, NSInteger column, NSPoint point) override;
    bool handleKey(unichar key, NSEvent *event) override;
    NSRect contentRectOfCell(NSInteger column, NSInteger row, NSRect frame) const override;
    void selectionChanged() override;
    void willDisplayCell(NSCell *cell, NSTableColumn *column, NSInteger row) override;
    bool shouldEditCell(NSTableColumn *column, NSInteger row) override;
    bool writeRowsToPasteboard(NSArray *rows, NSPasteboard *pasteboard) override;
    double rowsHeight() const override;

private:
    NSDragOperation validateOutlineDrop(NSDraggingInfo *info);
    NSInteger childIndexOfRow(NSInteger row) const;
    void measureRows();
    struct Row {
        id item;
        NSInteger level;
        NSInteger parent;  // row of the parent (-1: the root)
        bool expandable;
    };
    void addChildren(const id &item, NSInteger level, NSInteger parentRow, std::vector<const NSObject *> &path);
    bool expandedContains(const NSObject *item) const;
    void setExpanded(const NSObject *item, const id &keep, bool flag);
    void relayoutKeepingSelection();
    void notify(NSStringConstant name, void (NSOutlineViewDelegate::*tell)(NSNotification *), const id &item);

    std::vector<Row> mRows;
    std::vector<id> mExpanded;
    CGFloat mIndent = 16;
    KRWeak<NSTableColumn> mOutlineColumn;
    Ref<NSCell> mOutlineCell;
    // The top of each row and the end of the last (empty: uniform rows).
    std::vector<double> mTops;
    id mDropItem;
    NSInteger mDropChildIndex = -1;
    bool mDropping = false;
};
