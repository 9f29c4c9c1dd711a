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

#include <algorithm>

class NSOutlineView;

inline constexpr NSStringConstant NSOutlineViewSelectionDidChangeNotification{
    "NSOutlineViewSelectionDidChangeNotification"};
inline constexpr NSStringConstant NSOutlineViewItemDidExpandNotification{"NSOutlineViewItemDidExpandNotification"};
inline constexpr NSStringConstant NSOutlineViewItemDidCollapseNotification{
    "NSOutlineViewItemDidCollapseNotification"};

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
    void expandItem(const id &item, bool expandChildren = false);
    void collapseItem(const id &item, bool collapseChildren = false);
    // Asks the data source again about the item (and its children).
    void reloadItem(const id &item, bool reloadChildren = false);

    CGFloat indentationPerLevel() const { return mIndent; }
    void setIndentationPerLevel(CGFloat indent) { mIndent = std::max<CGFloat>(0, indent); setNeedsDisplay(true); }
    // The column that shows the tree (the first one unless set).
    NSTableColumn *outlineTableColumn() const;
    void setOutlineTableColumn(NSTableColumn *column) { mOutlineColumn = column; setNeedsDisplay(true); }
    // The disclosure triangle's rect of a row (empty when the item cannot open).
    NSRect frameOfOutlineCellAtRow(NSInteger row) const;

    void drawRow(NSInteger row, NSRect clipRect) override;

protected:
    NSInteger rowCountFromDataSource() override;
    id objectValueFromDataSource(NSTableColumn *column, NSInteger row) override;
    void setObjectValueToDataSource(const id &value, NSTableColumn *column, NSInteger row) override;
    bool handleClickInRow(NSInteger row, NSInteger column, NSPoint point) override;
    bool handleKey(unichar key, NSEvent *event) override;
    NSRect contentRectOfCell(NSInteger column, NSInteger row, NSRect frame) const override;
    void selectionChanged() override;
    void willDisplayCell(NSCell *cell, NSTableColumn *column, NSInteger row) override;

private:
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
};
