#include "platform/AppKit/NSOutlineView.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSOutlineView, NSTableView)

namespace {
constexpr NSInteger kMaxDepth = 256;
}  // namespace

// -- Rows ---------------------------------------------------------------------------------------------

NSInteger NSOutlineView::rowCountFromDataSource() {
    mRows.clear();
    std::vector<const NSObject *> path;
    addChildren(nullptr, 0, -1, path);
    measureRows();
    return static_cast<NSInteger>(mRows.size());
}

// Asks the delegate each row's height; while every row takes the outline's
// own, the uniform geometry stays in use.
void NSOutlineView::measureRows() {
    mTops.clear();
    auto *d = dynamic_cast<NSOutlineViewDelegate *>(delegate());
    if (!d || mRows.empty()) return;
    Ref<NSOutlineView> keep(this);
    std::vector<double> tops{0};
    bool own = false;
    double spacing = intercellSpacing().height;
    for (const Row &r : mRows) {
        double h = d->outlineViewHeightOfRowByItem(this, r.item);
        if (std::isfinite(h) && h > 0) own = true;
        else h = rowHeight();
        tops.push_back(tops.back() + std::min(h, 1e6) + spacing);
    }
    if (own) mTops = std::move(tops);
}

NSRect NSOutlineView::rectOfRow(NSInteger row) const {
    if (mTops.empty() || row < 0 || row >= numberOfRows()) return NSTableView::rectOfRow(row);
    if (static_cast<size_t>(row) + 1 >= mTops.size()) return NSZeroRect;
    double top = mTops[static_cast<size_t>(row)];
    return NSMakeRect(0, static_cast<CGFloat>(top), bounds().size.width,
                      static_cast<CGFloat>(mTops[static_cast<size_t>(row) + 1] - top));
}

NSInteger NSOutlineView::rowAtPoint(NSPoint point) const {
    NSInteger rows = numberOfRows();
    if (mTops.empty()) return NSTableView::rowAtPoint(point);
    double y = point.y;
    if (!(y >= 0) || point.x < 0 || point.x >= bounds().size.width) return -1;
    auto at = std::upper_bound(mTops.begin(), mTops.end(), y);
    NSInteger row = static_cast<NSInteger>(at - mTops.begin()) - 1;
    return row >= 0 && row < rows && static_cast<size_t>(row) + 1 < mTops.size() ? row : -1;
}

double NSOutlineView::rowsHeight() const {
    numberOfRows();
    return mTops.empty() ? NSTableView::rowsHeight() : mTops.back();
}

void NSOutlineView::noteHeightOfRowsWithIndexesChanged(NSIndexSet *rows) {
    numberOfRows();
    measureRows();
    NSTableView::noteHeightOfRowsWithIndexesChanged(rows);
}

void NSOutlineView::addChildren(const id &item, NSInteger level, NSInteger parentRow,
                                std::vector<const NSObject *> &path) {
    auto *source = dynamic_cast<NSOutlineViewDataSource *>(dataSource());
    if (!source || level > kMaxDepth) return;
    Ref<NSOutlineView> keep(this);
    NSInteger count = source->outlineViewNumberOfChildrenOfItem(this, item);
    for (NSInteger i = 0; i < count; ++i) {
        id child = source->outlineViewChild(this, i, item);
        bool onPath = std::find(path.begin(), path.end(), child.get()) != path.end();
        bool expandable = child && !onPath && source->outlineViewIsItemExpandable(this, child);
        mRows.push_back(Row{child, level, parentRow, expandable});
        if (!expandable || !expandedContains(child.get())) continue;
        path.push_back(child.get());
        addChildren(child, level + 1, static_cast<NSInteger>(mRows.size()) - 1, path);
        path.pop_back();
    }
}

id NSOutlineView::itemAtRow(NSInteger row) const {
    if (row < 0 || row >= numberOfRows() || static_cast<size_t>(row) >= mRows.size()) return nullptr;
    return mRows[static_cast<size_t>(row)].item;
}

NSInteger NSOutlineView::rowForItem(const id &item) const {
    if (!item) return -1;
    numberOfRows();
    for (size_t i = 0; i < mRows.size(); ++i)
        if (mRows[i].item.get() == item.get()) return static_cast<NSInteger>(i);
    return -1;
}

NSInteger NSOutlineView::levelForRow(NSInteger row) const {
    if (row < 0 || row >= numberOfRows() || static_cast<size_t>(row) >= mRows.size()) return -1;
    return mRows[static_cast<size_t>(row)].level;
}

id NSOutlineView::parentForItem(const id &item) const {
    NSInteger row = rowForItem(item);
    if (row < 0) return nullptr;
    NSInteger parent = mRows[static_cast<size_t>(row)].parent;
    return parent < 0 ? nullptr : mRows[static_cast<size_t>(parent)].item;
}

bool NSOutlineView::isExpandable(const id &item) {
    NSInteger row = rowForItem(item);
    return row >= 0 && mRows[static_cast<size_t>(row)].expandable;
}

bool NSOutlineView::expandedContains(const NSObject *item) const {
    return item && std::any_of(mExpanded.begin(), mExpanded.end(), [&](const id &e) { return e.get() == item; });
}

bool NSOutlineView::isItemExpanded(const id &item) const { return expandedContains(item.get()); }

void NSOutlineView::setExpanded(const NSObject *item, const id &keep, bool flag) {
    mExpanded.erase(std::remove_if(mExpanded.begin(), mExpanded.end(), [&](const id &e) { return e.get() == item; }),
                    mExpanded.end());
    if (flag) mExpanded.push_back(keep);
}

// Rebuilds the rows; the selection follows its items.
void NSOutlineView::relayoutKeepingSelection() {
    std::vector<id> selected;
    Ref<NSIndexSet> rowsBefore = selectedRowIndexes();
    for (NSUInteger row : *rowsBefore) selected.push_back(itemAtRow(static_cast<NSInteger>(row)));
    reloadData();
    auto rows = NSMutableIndexSet::indexSet();
    for (const id &item : selected) {
        NSInteger row = rowForItem(item);
        if (row >= 0) rows->addIndex(static_cast<NSUInteger>(row));
    }
    selectRowIndexes(rows.get(), false);
}

void NSOutlineView::notify(NSStringConstant name, void (NSOutlineViewDelegate::*tell)(NSNotification *),
                           const id &item) {
    auto info = NSDictionary::dictionaryWithObjectsAndKeys(item ? item : id(NSNull::null()), "NSObject"_ns);
    auto note = NSNotification::notificationWithName(name, self(), info);
    if (auto *d = dynamic_cast<NSOutlineViewDelegate *>(delegate())) (d->*tell)(note.get());
    NSNotificationCenter::defaultCenter()->postNotification(note);
}

void NSOutlineView::expandItem(const id &item, bool expandChildren) {
    Ref<NSOutlineView> keep(this);
    if (!isExpandable(item)) return;
    if (!isItemExpanded(item)) {
        auto *d = dynamic_cast<NSOutlineViewDelegate *>(delegate());
        if (d && !d->outlineViewShouldExpandItem(this, item)) return;
        notify(NSOutlineViewItemWillExpandNotification, &NSOutlineViewDelegate::outlineViewItemWillExpand, item);
        if (!isExpandable(item) || isItemExpanded(item)) return;  // the delegate changed the rows meanwhile
        setExpanded(item.get(), item, true);
        relayoutKeepingSelection();
        notify(NSOutlineViewItemDidExpandNotification, &NSOutlineViewDelegate::outlineViewItemDidExpand, item);
    }
    if (!expandChildren) return;
    std::vector<id> children;
    NSInteger row = rowForItem(item);
    for (size_t i = static_cast<size_t>(row) + 1; row >= 0 && i < mRows.size() && mRows[i].parent == row; ++i)
        if (mRows[i].expandable) children.push_back(mRows[i].item);
    for (const id &child : children) expandItem(child, true);
}

void NSOutlineView::collapseItem(const id &item, bool collapseChildren) {
    Ref<NSOutlineView> keep(this);
    if (!isItemExpanded(item)) return;
    auto *d = dynamic_cast<NSOutlineViewDelegate *>(delegate());
    if (d && !d->outlineViewShouldCollapseItem(this, item)) return;
    notify(NSOutlineViewItemWillCollapseNotification, &NSOutlineViewDelegate::outlineViewItemWillCollapse, item);
    if (!isItemExpanded(item)) return;
    if (collapseChildren) {
        std::vector<id> below;
        NSInteger row = rowForItem(item), level = levelForRow(row);
        for (size_t i = static_cast<size_t>(row) + 1; row >= 0 && i < mRows.size() && mRows[i].level > level; ++i)
            below.push_back(mRows[i].item);
        for (const id &child : below) setExpanded(child.get(), nullptr, false);
    }
    setExpanded(item.get(), nullptr, false);
    relayoutKeepingSelection();
    notify(NSOutlineViewItemDidCollapseNotification, &NSOutlineViewDelegate::outlineViewItemDidCollapse, item);
}

void NSOutlineView::reloadItem(const id &item, bool reloadChildren) {
    if (reloadChildren || !item) {
        relayoutKeepingSelection();
        return;
    }
    NSInteger row = rowForItem(item);
    if (row >= 0) redisplayRow(row);
}

// -- Values and look ----------------------------------------------------------------------------------

id NSOutlineView::objectValueFromDataSource(NSTableColumn *column, NSInteger row) {
    auto *source = dynamic_cast<NSOutlineViewDataSource *>(dataSource());
    return source ? source->outlineViewObjectValueForTableColumn(this, column, itemAtRow(row)) : nullptr;
}

void NSOutlineView::setObjectValueToDataSource(const id &value, NSTableColumn *column, NSInteger row) {
    if (auto *source = dynamic_cast<NSOutlineViewDataSource *>(dataSource()))
        source->outlineViewSetObjectValue(this, value, column, itemAtRow(row));
}

void NSOutlineView::willDisplayCell(NSCell *cell, NSTableColumn *column, NSInteger row) {
    if (auto *d = dynamic_cast<NSOutlineViewDelegate *>(delegate()))
        d->outlineViewWillDisplayCell(this, cell, column, itemAtRow(row));
}

void NSOutlineView::selectionChanged() {
    Ref<NSOutlineView> keep(this);
    notify(NSOutlineViewSelectionDidChangeNotification, &NSOutlineViewDelegate::outlineViewSelectionDidChange, nullptr);
}

NSTableColumn *NSOutlineView::outlineTableColumn() const {
    if (NSTableColumn *c = mOutlineColumn.get(); c && c->tableView() == this) return c;
    Ref<NSArray> columns = tableColumns();
    return columns->count() ? kr_cast<NSTableColumn>(columns->objectAtIndex(0).get()) : nullptr;
}

NSRect NSOutlineView::frameOfOutlineCellAtRow(NSInteger row) const {
    if (row < 0 || row >= numberOfRows() || !mRows[static_cast<size_t>(row)].expandable) return NSZeroRect;
    NSTableColumn *outline = outlineTableColumn();
    if (!outline) return NSZeroRect;
    auto col = static_cast<NSInteger>(tableColumns()->indexOfObjectIdenticalTo(Ref<NSTableColumn>(outline)));
    NSRect frame = frameOfCellAtColumn(col, row);
    if (NSIsEmptyRect(frame)) return NSZeroRect;
    return NSMakeRect(frame.origin.x + mIndent * static_cast<CGFloat>(levelForRow(row)), frame.origin.y, mIndent,
                      frame.size.height);
}

NSRect NSOutlineView::contentRectOfCell(NSInteger column, NSInteger row, NSRect frame) const {
    Ref<NSArray> columns = tableColumns();
    if (column < 0 || static_cast<NSUInteger>(column) >= columns->count() ||
        columns->objectAtIndex(static_cast<NSUInteger>(column)).get() != outlineTableColumn())
        return frame;
    CGFloat shift = std::min(frame.size.width, mIndent * static_cast<CGFloat>(levelForRow(row) + 1));
    frame.origin.x += shift;
    frame.size.width -= shift;
    return frame;
}

void NSOutlineView::drawRow(NSInteger row, NSRect clipRect) {
    NSTableView::drawRow(row, clipRect);
    NSRect r = frameOfOutlineCellAtRow(row);
    if (NSIsEmptyRect(r) || !NSIntersectsRect(r, clipRect)) return;
    id item = itemAtRow(row);
    if (auto *d = dynamic_cast<NSOutlineViewDelegate *>(delegate()))
        d->outlineViewWillDisplayOutlineCell(this, outlineCell(), outlineTableColumn(), item);
    drawOutlineCellInRect(r, isItemExpanded(item));
}

NSCell *NSOutlineView::outlineCell() {
    if (!mOutlineCell) mOutlineCell = makeRef<NSCell>();
    return mOutlineCell.get();
}

Ref<NSBezierPath> NSOutlineView::outlineTrianglePath(NSRect r, bool expanded) {
    CGFloat cx = NSMidX(r), cy = NSMidY(r), s = 4;
    auto path = NSBezierPath::bezierPath();
    if (expanded) {  // pointing down (the view is flipped)
        path->moveToPoint(NSMakePoint(cx - s, cy - s / 2));
        path->lineToPoint(NSMakePoint(cx + s, cy - s / 2));
        path->lineToPoint(NSMakePoint(cx, cy + s / 2 + 1));
    } else {
        path->moveToPoint(NSMakePoint(cx - s / 2, cy - s));
        path->lineToPoint(NSMakePoint(cx - s / 2, cy + s));
        path->lineToPoint(NSMakePoint(cx + s / 2 + 1, cy));
    }
    path->closePath();
    return path;
}

void NSOutlineView::drawOutlineCellInRect(NSRect r, bool expanded) {
    Ref<NSBezierPath> path = outlineTrianglePath(r, expanded);
    kr::look::grey(0.4f)->setFill();
    path->fill();
}

bool NSOutlineView::shouldEditCell(NSTableColumn *column, NSInteger row) {
    auto *d = dynamic_cast<NSOutlineViewDelegate *>(delegate());
    if (d && !d->outlineViewShouldEditTableColumn(this, column, itemAtRow(row))) return false;
    return NSTableView::shouldEditCell(column, row);
}

void NSOutlineView::controlTextDidEndEditing(NSNotification *notification) {
    auto *d = dynamic_cast<NSOutlineViewDelegate *>(delegate());
    auto *control = notification ? kr_cast<NSControl>(notification->object().get()) : nullptr;
    Ref<NSOutlineView> keep(this);
    if (d && control && !d->outlineViewControlTextShouldEndEditing(this, control)) return;
    NSTableView::controlTextDidEndEditing(notification);
}

bool NSOutlineView::controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) {
    auto *d = dynamic_cast<NSOutlineViewDelegate *>(delegate());
    Ref<NSOutlineView> keep(this);
    return d && d->outlineViewControlDoCommandBySelector(this, control, command);
}

// -- Dragging -----------------------------------------------------------------------------------------

bool NSOutlineView::writeRowsToPasteboard(NSArray *rows, NSPasteboard *pasteboard) {
    auto *source = dynamic_cast<NSOutlineViewDataSource *>(dataSource());
    if (!source || !rows) return false;
    auto items = NSMutableArray::array();
    for (NSUInteger i = 0; i < rows->count(); ++i)
        if (auto *n = kr_cast<NSNumber>(rows->objectAtIndex(i).get()))
            if (id item = itemAtRow(static_cast<NSInteger>(n->longValue()))) items->addObject(item);
    return items->count() > 0 && source->outlineViewWriteItems(this, items.get(), pasteboard);
}

NSInteger NSOutlineView::childIndexOfRow(NSInteger row) const {
    if (row < 0 || static_cast<size_t>(row) >= mRows.size()) return -1;
    NSInteger parent = mRows[static_cast<size_t>(row)].parent, index = 0;
    for (NSInteger i = parent + 1; i < row; ++i)
        if (mRows[static_cast<size_t>(i)].parent == parent) ++index;
    return index;
}

void NSOutlineView::proposedDropAtPoint(NSPoint point, id *item, NSInteger *childIndex) {
    *item = nullptr;
    *childIndex = -1;
    NSInteger rows = numberOfRows();
    point.x = std::max<CGFloat>(0, std::min(point.x, bounds().size.width - 1));
    NSInteger row = rowAtPoint(point);
    if (row < 0) return;  // below the rows: on the whole list
    NSRect r = rectOfRow(row);
    CGFloat offset = point.y - r.origin.y, h = r.size.height;
    if (offset >= h / 4 && offset < h * 3 / 4) {
        *item = itemAtRow(row);
        return;
    }
    NSInteger below = offset < h / 4 ? row : row + 1;
    if (below >= rows) {  // under the last row: after the last top-level row
        NSInteger top = 0;
        for (const Row &r2 : mRows)
            if (r2.parent < 0) ++top;
        *childIndex = top;
        return;
    }
    NSInteger parent = mRows[static_cast<size_t>(below)].parent;
    *item = parent < 0 ? nullptr : mRows[static_cast<size_t>(parent)].item;
    *childIndex = childIndexOfRow(below);
}

void NSOutlineView::setDropItem(const id &item, NSInteger childIndex) {
    mDropItem = item;
    mDropChildIndex = childIndex;
    NSInteger row = rowForItem(item);
    if (childIndex < 0) setDropRow(row, NSTableViewDropOn);
    else setDropRow(row + 1 + childIndex, NSTableViewDropAbove);
}

NSDragOperation NSOutlineView::validateOutlineDrop(NSDraggingInfo *info) {
    auto *source = dynamic_cast<NSOutlineViewDataSource *>(dataSource());
    if (!source || !info) return NSDragOperationNone;
    id item;
    NSInteger index = -1;
    proposedDropAtPoint(convertPoint(info->draggingLocation(), nullptr), &item, &index);
    Ref<NSOutlineView> keep(this);
    setDropItem(item, index);
    NSDragOperation op = source->outlineViewValidateDrop(this, info, item, index);
    mDropping = op != NSDragOperationNone;
    if (!mDropping) setDropRow(-1, NSTableViewDropOn);
    return op;
}

void NSOutlineView::draggingExited(NSDraggingInfo *info) {
    mDropping = false;
    mDropItem = nullptr;
    mDropChildIndex = -1;
    NSTableView::draggingExited(info);
}

bool NSOutlineView::performDragOperation(NSDraggingInfo *info) {
    auto *source = dynamic_cast<NSOutlineViewDataSource *>(dataSource());
    Ref<NSOutlineView> keep(this);
    id item = mDropItem;
    NSInteger index = mDropChildIndex;
    bool dropping = mDropping;
    mDropping = false;
    mDropItem = nullptr;
    mDropChildIndex = -1;
    setDropRow(-1, NSTableViewDropOn);
    return source && dropping && source->outlineViewAcceptDrop(this, info, item, index);
}

// -- Events -------------------------------------------------------------------------------------------

bool NSOutlineView::handleClickInRow(NSInteger row, NSInteger, NSPoint point) {
    if (!NSPointInRect(point, frameOfOutlineCellAtRow(row))) return false;
    id item = itemAtRow(row);
    if (isItemExpanded(item)) collapseItem(item);
    else expandItem(item);
    return true;
}

bool NSOutlineView::handleKey(unichar key, NSEvent *) {
    if (key != NSRightArrowFunctionKey && key != NSLeftArrowFunctionKey) return false;
    NSInteger row = selectedRow();
    id item = itemAtRow(row);
    if (!item) return true;
    if (key == NSRightArrowFunctionKey) expandItem(item);
    else if (isItemExpanded(item)) collapseItem(item);
    else if (NSInteger parent = mRows[static_cast<size_t>(row)].parent; parent >= 0) {
        selectRow(parent, false);
        scrollRowToVisible(parent);
    }
    return true;
}
