#include "platform/AppKit/NSTableView.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Foundation/NSException.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSTableView, NSControl)
KR_METHODS(NSTableView) {
    cls.addMethod("cellEditorAction:", &NSTableView::cellEditorAction);
    cls.addMethod("selectAll:", &NSTableView::selectAll);
    cls.addMethod("deselectAll:", &NSTableView::deselectAll);
}

namespace {
// Rows further than this from an int are refused before any cast.
constexpr double kMaxRow = 9.0e15;
// The longest frame the table takes: beyond 2^24 the float coordinates of
// the drawing lose whole units, so the rows past it cannot be shown.
constexpr double kMaxFrameLength = 16777216;
}  // namespace

NSTableView::NSTableView(NSRect frame) : NSControl(frame) {
    mSelection = NSMutableIndexSet::indexSet();
    mHeaderView = makeRef<NSTableHeaderView>(NSMakeRect(0, 0, frame.size.width, NSTableHeaderView::defaultHeight()));
    mHeaderView->setTableView(this);
}

NSTableView::~NSTableView() {
    if (mHeaderView) mHeaderView->setTableView(nullptr);
    for (auto &c : mColumns) c->setTableView(nullptr);
}

// -- Data ---------------------------------------------------------------------------------------------

void NSTableView::setDataSource(NSObject *source) {
    mDataSource = source;
    reloadData();
}

void NSTableView::reloadData() {
    Ref<NSTableView> keep(this);
    removeCellEditor();
    mRowCount = -1;
    tile();
    setNeedsDisplay(true);
}

void NSTableView::noteNumberOfRowsChanged() { reloadData(); }

void NSTableView::noteHeightOfRowsWithIndexesChanged(NSIndexSet *) {
    tile();
    setNeedsDisplay(true);
}

NSInteger NSTableView::rowCountFromDataSource() {
    auto *source = dynamic_cast<NSTableViewDataSource *>(mDataSource.get());
    return source ? source->numberOfRowsInTableView(this) : 0;
}

NSInteger NSTableView::numberOfRows() const {
    if (mRowCount < 0 && !mInCount) {
        auto *self = const_cast<NSTableView *>(this);
        self->mInCount = true;  // a data source that asks the table back sees 0
        NSInteger n = self->rowCountFromDataSource();
        self->mInCount = false;
        mRowCount = std::max<NSInteger>(0, n);
    }
    return std::max<NSInteger>(0, mRowCount);
}

id NSTableView::objectValueFromDataSource(NSTableColumn *column, NSInteger row) {
    auto *source = dynamic_cast<NSTableViewDataSource *>(mDataSource.get());
    return source ? source->tableViewObjectValueForTableColumn(this, column, row) : nullptr;
}

void NSTableView::setObjectValueToDataSource(const id &value, NSTableColumn *column, NSInteger row) {
    if (auto *source = dynamic_cast<NSTableViewDataSource *>(mDataSource.get()))
        source->tableViewSetObjectValue(this, value, column, row);
}

// A value the cell can take: objects that cannot be copied show their
// description.
id NSTableView::safeObjectValue(NSTableColumn *column, NSInteger row) {
    id value = objectValueFromDataSource(column, row);
    if (!value) return nullptr;
    try {
        return value->copy();
    } catch (const NSExceptionError &) {
        return value->description();
    }
}

// -- Columns ------------------------------------------------------------------------------------------

void NSTableView::addTableColumn(const Ref<NSTableColumn> &column) {
    if (!column) return;
    if (auto *old = column->tableView()) old->removeTableColumn(column.get());
    column->setTableView(this);
    mColumns.push_back(column);
    tile();
}

void NSTableView::removeTableColumn(NSTableColumn *column) {
    auto it = std::find_if(mColumns.begin(), mColumns.end(), [&](auto &c) { return c.get() == column; });
    if (it == mColumns.end()) return;
    removeCellEditor();
    Ref<NSTableColumn> keep = *it;
    mColumns.erase(it);
    keep->setTableView(nullptr);
    tile();
}

Ref<NSArray> NSTableView::tableColumns() const {
    auto list = NSMutableArray::array();
    for (auto &c : mColumns) list->addObject(c);
    return list;
}

NSInteger NSTableView::columnWithIdentifier(const id &identifier) const {
    for (size_t i = 0; i < mColumns.size(); ++i) {
        const id &own = mColumns[i]->identifier();
        if (own == identifier || (own && identifier && own->isEqual(identifier))) return static_cast<NSInteger>(i);
    }
    return -1;
}

NSTableColumn *NSTableView::tableColumnWithIdentifier(const id &identifier) const {
    NSInteger i = columnWithIdentifier(identifier);
    return i < 0 ? nullptr : mColumns[static_cast<size_t>(i)].get();
}

void NSTableView::setHeaderView(const Ref<NSTableHeaderView> &header) {
    if (mHeaderView) mHeaderView->setTableView(nullptr);
    mHeaderView = header;
    if (header) header->setTableView(this);
    if (auto *clip = kr_cast<NSClipView>(superview()))
        if (auto *scroll = kr_cast<NSScrollView>(clip->superview())) scroll->tile();
}

// -- Geometry -----------------------------------------------------------------------------------------

void NSTableView::setRowHeight(CGFloat height) {
    mRowHeight = height > 0 ? height : 1;
    tile();
}

void NSTableView::setIntercellSpacing(NSSize spacing) {
    mSpacing = NSMakeSize(std::max<CGFloat>(0, spacing.width), std::max<CGFloat>(0, spacing.height));
    tile();
}

NSRect NSTableView::rectOfRow(NSInteger row) const {
    if (row < 0 || row >= numberOfRows()) return NSZeroRect;
    double stride = rowStride();
    return NSMakeRect(0, static_cast<CGFloat>(static_cast<double>(row) * stride), bounds().size.width,
                      static_cast<CGFloat>(stride));
}

NSInteger NSTableView::rowAtPoint(NSPoint point) const {
    double stride = rowStride();
    double at = std::floor(static_cast<double>(point.y) / stride);
    if (!(at >= 0) || at > kMaxRow || point.x < 0 || point.x >= bounds().size.width) return -1;
    auto row = static_cast<NSInteger>(at);
    return row < numberOfRows() ? row : -1;
}

NSRect NSTableView::rectOfColumn(NSInteger column) const {
    if (column < 0 || column >= numberOfColumns()) return NSZeroRect;
    CGFloat x = 0;
    for (NSInteger i = 0; i < column; ++i) x += mColumns[static_cast<size_t>(i)]->width() + mSpacing.width;
    return NSMakeRect(x, 0, mColumns[static_cast<size_t>(column)]->width() + mSpacing.width, bounds().size.height);
}

NSInteger NSTableView::columnAtPoint(NSPoint point) const {
    CGFloat x = 0;
    for (size_t i = 0; i < mColumns.size(); ++i) {
        CGFloat w = mColumns[i]->width() + mSpacing.width;
        if (point.x >= x && point.x < x + w) return static_cast<NSInteger>(i);
        x += w;
    }
    return -1;
}

NSRect NSTableView::frameOfCellAtColumn(NSInteger column, NSInteger row) const {
    NSRect c = rectOfColumn(column), r = rectOfRow(row);
    if (NSIsEmptyRect(c) || NSIsEmptyRect(r)) return NSZeroRect;
    return NSMakeRect(c.origin.x + mSpacing.width / 2, r.origin.y + mSpacing.height / 2,
                      c.size.width - mSpacing.width, r.size.height - mSpacing.height);
}

NSRange NSTableView::rowsInRect(NSRect rect) const {
    NSInteger rows = numberOfRows();
    if (rows == 0 || NSIsEmptyRect(rect)) return NSMakeRange(0, 0);
    CGFloat x = std::max<CGFloat>(0, std::min(NSMinX(rect), bounds().size.width - 1));
    NSInteger first = rowAtPoint(NSMakePoint(x, std::max<CGFloat>(0, NSMinY(rect))));
    if (first < 0) return NSMakeRange(0, 0);
    NSInteger last = rowAtPoint(NSMakePoint(x, NSMaxY(rect) - 0.01f));
    if (last < 0) last = rows - 1;
    return NSMakeRange(static_cast<NSUInteger>(first), static_cast<NSUInteger>(last - first + 1));
}

NSRange NSTableView::columnsInRect(NSRect rect) const {
    NSInteger first = -1, last = -1;
    for (NSInteger i = 0; i < numberOfColumns(); ++i) {
        if (!NSIntersectsRect(rectOfColumn(i), rect)) continue;
        if (first < 0) first = i;
        last = i;
    }
    return first < 0 ? NSMakeRange(0, 0) : NSMakeRange(static_cast<NSUInteger>(first), static_cast<NSUInteger>(last - first + 1));
}

void NSTableView::tile() {
    CGFloat width = 0;
    for (auto &c : mColumns) width += c->width() + mSpacing.width;
    double height = std::min(kMaxFrameLength, rowsHeight());
    NSSize size = NSMakeSize(width, static_cast<CGFloat>(height));
    if (auto *clip = kr_cast<NSClipView>(superview())) {
        size.width = std::max(size.width, clip->bounds().size.width);
        size.height = std::max(size.height, clip->bounds().size.height);
    }
    if (!NSEqualSizes(size, frame().size)) setFrameSize(size);
    if (mHeaderView) mHeaderView->setFrameSize(NSMakeSize(size.width, mHeaderView->frame().size.height));
    setNeedsDisplay(true);
}

void NSTableView::resizeWithOldSuperviewSize(NSSize oldSize) {
    NSView::resizeWithOldSuperviewSize(oldSize);
    if (kr_cast<NSClipView>(superview())) tile();
}

void NSTableView::sizeLastColumnToFit() {
    if (mColumns.empty()) return;
    CGFloat used = 0;
    for (auto &c : mColumns) used += c->width() + mSpacing.width;
    CGFloat room = bounds().size.width;
    if (auto *clip = kr_cast<NSClipView>(superview())) room = clip->bounds().size.width;
    NSTableColumn *last = mColumns.back().get();
    last->setWidth(last->width() + room - used);
}

void NSTableView::scrollRowToVisible(NSInteger row) {
    auto *clip = kr_cast<NSClipView>(superview());
    NSRect r = rectOfRow(row);
    if (!clip || NSIsEmptyRect(r)) return;
    NSRect visible = clip->bounds();
    NSPoint origin = visible.origin;
    if (NSMinY(r) < NSMinY(visible)) origin.y = NSMinY(r);
    else if (NSMaxY(r) > NSMaxY(visible)) origin.y = NSMaxY(r) - visible.size.height;
    else return;
    clip->scrollToPoint(origin);
}

// -- Selection ----------------------------------------------------------------------------------------

void NSTableView::redisplayRow(NSInteger row) { setNeedsDisplayInRect(rectOfRow(row)); }

void NSTableView::selectionChanged() {
    Ref<NSTableView> keep(this);
    auto note = NSNotification::notificationWithName(NSTableViewSelectionDidChangeNotification, self());
    if (auto *d = dynamic_cast<NSTableViewDelegate *>(mDelegate.get())) d->tableViewSelectionDidChange(note.get());
    NSNotificationCenter::defaultCenter()->postNotification(note);
}

void NSTableView::selectRowIndexes(NSIndexSet *indexes, bool extend) {
    auto next = extend ? Ref<NSMutableIndexSet>(kr_cast<NSMutableIndexSet>(mSelection->mutableCopy()))
                       : NSMutableIndexSet::indexSet();
    NSInteger rows = numberOfRows(), last = -1;
    if (indexes)
        for (NSUInteger i : *indexes) {
            if (static_cast<NSInteger>(i) >= rows) break;
            if (!mAllowsMultiple) next->removeAllIndexes();
            next->addIndex(i);
            last = static_cast<NSInteger>(i);
        }
    if (next->isEqualToIndexSet(mSelection)) return;
    for (NSUInteger i : *mSelection) redisplayRow(static_cast<NSInteger>(i));
    mSelection = next;
    for (NSUInteger i : *mSelection) redisplayRow(static_cast<NSInteger>(i));
    mLastSelected = last >= 0 ? last : (mSelection->count() ? static_cast<NSInteger>(mSelection->lastIndex()) : -1);
    selectionChanged();
}

void NSTableView::selectRow(NSInteger row, bool extend) {
    if (row < 0) return;
    selectRowIndexes(NSIndexSet::indexSetWithIndex(static_cast<NSUInteger>(row)).get(), extend);
    mAnchor = extend && mAnchor >= 0 ? mAnchor : row;
}

void NSTableView::deselectRow(NSInteger row) {
    if (!isRowSelected(row)) return;
    auto next = Ref<NSMutableIndexSet>(kr_cast<NSMutableIndexSet>(mSelection->mutableCopy()));
    next->removeIndex(static_cast<NSUInteger>(row));
    selectRowIndexes(next.get(), false);
}

void NSTableView::deselectAll(const id &) {
    if (mSelection->count() == 0) return;
    selectRowIndexes(nullptr, false);
    mAnchor = -1;
}

void NSTableView::selectAll(const id &) {
    if (!mAllowsMultiple || numberOfRows() == 0) return;
    selectRowIndexes(NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(0, static_cast<NSUInteger>(numberOfRows()))).get(),
                     false);
}

// -- Drawing ------------------------------------------------------------------------------------------

Ref<NSColor> NSTableView::backgroundColor() const { return mBackground ? mBackground : NSColor::whiteColor(); }
Ref<NSColor> NSTableView::gridColor() const { return mGridColor ? mGridColor : kr::look::grey(0.8f); }

void NSTableView::drawBackgroundInClipRect(NSRect clipRect) {
    backgroundColor()->setFill();
    NSRectFill(clipRect);
    if (!mAlternating) return;
    NSRange rows = rowsInRect(clipRect);
    kr::look::grey(0.95f)->setFill();
    for (NSUInteger i = rows.location; i < NSMaxRange(rows); ++i)
        if (i % 2 == 1) NSRectFill(NSIntersectionRect(rectOfRow(static_cast<NSInteger>(i)), clipRect));
}

void NSTableView::highlightSelectionInClipRect(NSRect clipRect) {
    NSRange rows = rowsInRect(clipRect);
    kr::look::accentLight()->setFill();
    for (NSUInteger i = rows.location; i < NSMaxRange(rows); ++i)
        if (isRowSelected(static_cast<NSInteger>(i)))
            NSRectFill(NSIntersectionRect(rectOfRow(static_cast<NSInteger>(i)), clipRect));
}

void NSTableView::drawGridInClipRect(NSRect clipRect) {
    if (mGridStyle == NSTableViewGridNone) return;
    gridColor()->setFill();
    if (mGridStyle & NSTableViewSolidHorizontalGridLineMask) {
        NSRange rows = rowsInRect(clipRect);
        for (NSUInteger i = rows.location; i < NSMaxRange(rows); ++i) {
            NSRect r = rectOfRow(static_cast<NSInteger>(i));
            NSRectFill(NSMakeRect(NSMinX(clipRect), NSMaxY(r) - 1, clipRect.size.width, 1));
        }
    }
    if (mGridStyle & NSTableViewSolidVerticalGridLineMask) {
        NSRange cols = columnsInRect(clipRect);
        for (NSUInteger i = cols.location; i < NSMaxRange(cols); ++i) {
            NSRect c = rectOfColumn(static_cast<NSInteger>(i));
            NSRectFill(NSMakeRect(NSMaxX(c) - 1, NSMinY(clipRect), 1, clipRect.size.height));
        }
    }
}

Ref<NSCell> NSTableView::preparedCellAtColumn(NSInteger column, NSInteger row) {
    if (column < 0 || column >= numberOfColumns()) return nullptr;
    Ref<NSTableColumn> col = mColumns[static_cast<size_t>(column)];
    Ref<NSCell> cell = col->dataCellForRow(row);
    if (!cell) return nullptr;
    cell->setControlView(nullptr);  // its changes here must not mark the table again
    cell->setObjectValue(safeObjectValue(col.get(), row));
    cell->setHighlighted(isRowSelected(row));
    willDisplayCell(cell.get(), col.get(), row);
    return cell;
}

void NSTableView::drawRow(NSInteger row, NSRect clipRect) {
    NSRange cols = columnsInRect(NSIntersectionRect(rectOfRow(row), clipRect));
    for (NSUInteger i = cols.location; i < NSMaxRange(cols); ++i) {
        auto col = static_cast<NSInteger>(i);
        NSRect content = contentRectOfCell(col, row, frameOfCellAtColumn(col, row));
        // A cell the editor covers whole is not drawn under it.
        if (mEditor && row == mEditedRow && col == mEditedColumn && NSContainsRect(mEditor->frame(), content)) continue;
        Ref<NSCell> cell = preparedCellAtColumn(col, row);
        if (!cell) continue;
        cell->drawWithFrame(content, this);
        cell->setHighlighted(false);
    }
}

Ref<NSString> NSTableView::toolTipAtPoint(NSPoint point, NSRect *rect) {
    Ref<NSTableView> keep(this);
    auto *delegate = dynamic_cast<NSTableViewDelegate *>(mDelegate.get());
    NSInteger row = rowAtPoint(point), col = columnAtPoint(point);
    if (!delegate || row < 0 || row >= numberOfRows() || col < 0 || col >= numberOfColumns())
        return NSView::toolTipAtPoint(point, rect);
    Ref<NSTableColumn> column = mColumns[static_cast<size_t>(col)];
    Ref<NSCell> cell = column->dataCellForRow(row);
    if (cell) {
        cell->setControlView(nullptr);
        cell->setObjectValue(safeObjectValue(column.get(), row));
    }
    NSRect cellRect = frameOfCellAtColumn(col, row);
    Ref<NSString> text = delegate->tableViewToolTipForCell(this, cell.get(), &cellRect, column.get(), row, point);
    if (!text || !text->length() || !mouse(point, cellRect)) return NSView::toolTipAtPoint(point, rect);
    *rect = cellRect;
    return text;
}

void NSTableView::willDisplayCell(NSCell *cell, NSTableColumn *column, NSInteger row) {
    if (auto *delegate = dynamic_cast<NSTableViewDelegate *>(mDelegate.get()))
        delegate->tableViewWillDisplayCell(this, cell, column, row);
}

void NSTableView::drawRect(NSRect dirtyRect) {
    Ref<NSTableView> keep(this);
    drawBackgroundInClipRect(dirtyRect);
    highlightSelectionInClipRect(dirtyRect);
    drawGridInClipRect(dirtyRect);
    NSRange rows = rowsInRect(dirtyRect);
    for (NSUInteger i = rows.location; i < NSMaxRange(rows) && i < static_cast<NSUInteger>(numberOfRows()); ++i)
        drawRow(static_cast<NSInteger>(i), dirtyRect);
}

// -- Mouse --------------------------------------------------------------------------------------------

void NSTableView::selectOnClick(NSInteger row, unsigned long modifiers) {
    auto *delegate = dynamic_cast<NSTableViewDelegate *>(mDelegate.get());
    if (delegate && !delegate->tableViewShouldSelectRow(this, row)) return;
    if (mAllowsMultiple && (modifiers & NSCommandKeyMask)) {
        if (isRowSelected(row) && (mAllowsEmpty || numberOfSelectedRows() > 1)) deselectRow(row);
        else selectRow(row, true);
        mAnchor = row;
    } else if (mAllowsMultiple && (modifiers & NSShiftKeyMask) && mAnchor >= 0) {
        NSInteger from = std::min(mAnchor, row), to = std::max(mAnchor, row);
        NSInteger anchor = mAnchor;
        selectRowIndexes(NSIndexSet::indexSetWithIndexesInRange(
                             NSMakeRange(static_cast<NSUInteger>(from), static_cast<NSUInteger>(to - from + 1)))
                             .get(),
                         false);
        mAnchor = anchor;
    } else {
        selectRow(row, false);
    }
}

void NSTableView::mouseDown(NSEvent *event) {
    Ref<NSTableView> keep(this);
    removeCellEditor();
    if (window()) window()->makeFirstResponder(this);
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    NSInteger row = rowAtPoint(p), col = columnAtPoint(p);
    mClickedRow = row;
    mClickedColumn = col;
    if (row >= 0 && handleClickInRow(row, col, p)) return;
    if (row < 0) {
        if (mAllowsEmpty) deselectAll(nullptr);
        return;
    }
    if (event->clickCount() == 2) {
        if (col >= 0 && mColumns[static_cast<size_t>(col)]->isEditable() && !mDoubleAction) {
            editColumn(col, row, event, true);
        } else if (mDoubleAction) {
            sendAction(mDoubleAction, target());
        }
        return;
    }
    bool wasSelected = isRowSelected(row);
    if (!wasSelected || (event->modifierFlags() & (NSCommandKeyMask | NSShiftKeyMask))) {
        selectOnClick(row, event->modifierFlags());
    }
    // The delegate may have taken the table out of its window meanwhile.
    if (!window() || !trackClick(event, row)) return;
    if (wasSelected && !(event->modifierFlags() & (NSCommandKeyMask | NSShiftKeyMask))) selectOnClick(row, 0);
    sendAction(action(), target());
}

// Follows the mouse until it goes up (YES) or a row drag ran (NO).
bool NSTableView::trackClick(NSEvent *event, NSInteger row) {
    NSPoint start = event->locationInWindow();
    for (;;) {
        Ref<NSEvent> e = KRNextTrackingEvent();
        if (!e || e->type() == NSLeftMouseUp) return true;
        NSPoint now = e->locationInWindow();
        if (std::hypot(now.x - start.x, now.y - start.y) < 4 || !window()) continue;
        if (mVerticalDrag && isRowSelected(row) && beginRowDrag(event)) return false;
        if (!mAllowsMultiple) continue;
        NSInteger over = rowAtPoint(convertPoint(now, nullptr));
        if (over >= 0 && over != mLastSelected) selectOnClick(over, NSShiftKeyMask);
        if (!window()) return false;
    }
}

// -- Keys ---------------------------------------------------------------------------------------------

void NSTableView::moveSelectionByKey(unichar key, bool extend) {
    NSInteger rows = numberOfRows();
    if (rows == 0) return;
    NSInteger page = std::max<NSInteger>(1, static_cast<NSInteger>(visibleRect().size.height / rowStride()) - 1);
    NSInteger from = mLastSelected;
    NSInteger to = from;
    switch (key) {
    case NSUpArrowFunctionKey: to = from < 0 ? rows - 1 : from - 1; break;
    case NSDownArrowFunctionKey: to = from + 1; break;
    case NSHomeFunctionKey: to = 0; break;
    case NSEndFunctionKey: to = rows - 1; break;
    case NSPageUpFunctionKey: to = from - page; break;
    case NSPageDownFunctionKey: to = from + page; break;
    default: return;
    }
    to = std::max<NSInteger>(0, std::min(rows - 1, to));
    if (to == from) return;
    auto *delegate = dynamic_cast<NSTableViewDelegate *>(mDelegate.get());
    if (delegate && !delegate->tableViewShouldSelectRow(this, to)) return;
    Ref<NSTableView> keep(this);
    if (extend && mAllowsMultiple) selectOnClick(to, NSShiftKeyMask);
    else selectRow(to, false);
    scrollRowToVisible(to);
}

void NSTableView::keyDown(NSEvent *event) {
    Ref<NSTableView> keep(this);
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    unichar key = chars && chars->length() ? chars->characterAtIndex(0) : 0;
    if (handleKey(key, event)) return;
    switch (key) {
    case NSUpArrowFunctionKey:
    case NSDownArrowFunctionKey:
    case NSHomeFunctionKey:
    case NSEndFunctionKey:
    case NSPageUpFunctionKey:
    case NSPageDownFunctionKey: moveSelectionByKey(key, (event->modifierFlags() & NSShiftKeyMask) != 0); return;
    default: NSControl::keyDown(event);
    }
}

// -- Editing ------------------------------------------------------------------------------------------

void NSTableView::editColumn(NSInteger column, NSInteger row, NSEvent *, bool select) {
    Ref<NSTableView> keep(this);
    removeCellEditor();
    NSRect frame = frameOfCellAtColumn(column, row);
    if (NSIsEmptyRect(frame)) return;
    NSTableColumn *col = mColumns[static_cast<size_t>(column)].get();
    if (!shouldEditCell(col, row)) return;
    if (!isRowSelected(row)) selectRow(row, false);
    if (!window() || mEditor) return;
    auto editor = makeRef<NSTextField>(editorRectOfCell(column, row, contentRectOfCell(column, row, frame)));
    id value = safeObjectValue(col, row);
    editor->setStringValue(kr_cast<NSString>(value) ? kr_cast<NSString>(value) : value ? value->description() : ""_ns);
    editor->setDelegate(this);
    editor->setTarget(this);
    editor->setAction(SEL("cellEditorAction:"));
    mEditor = editor;
    mEditedRow = row;
    mEditedColumn = column;
    mEditorCommitted = false;
    addSubview(editor);
    window()->makeFirstResponder(editor.get());
    if (select) editor->selectText(nullptr);
    setNeedsDisplayInRect(frame);
}

bool NSTableView::shouldEditCell(NSTableColumn *column, NSInteger row) {
    auto *delegate = dynamic_cast<NSTableViewDelegate *>(mDelegate.get());
    return !delegate || delegate->tableViewShouldEditTableColumn(this, column, row);
}

void NSTableView::controlTextDidEndEditing(NSNotification *notification) {
    if (!mEditor || notification->object().get() != mEditor.get() || mEditorCommitted) return;
    Ref<NSTableView> keep(this);
    mEditorCommitted = true;
    NSInteger row = mEditedRow, col = mEditedColumn;
    Ref<NSTextField> editor = mEditor;
    if (row < numberOfRows() && col < numberOfColumns())
        setObjectValueToDataSource(editor->stringValue(), mColumns[static_cast<size_t>(col)].get(), row);
    redisplayRow(row);
    // The focus moved on without the editor's action: the editor goes once
    // the focus has settled (not while the window is still handing it over).
    KRWeak<NSTableView> weak(this);
    KRPerformOnMainThread([weak, editor] {
        Ref<NSTableView> table = weak.strong();
        if (table && table->mEditor == editor && (!table->window() || table->window()->firstResponder() != editor.get()))
            table->removeCellEditor();
    }, false);
}

void NSTableView::cellEditorAction(const id &sender) {
    if (!mEditor || sender.get() != mEditor.get()) return;
    Ref<NSTableView> keep(this);
    removeCellEditor();
    if (window()) window()->makeFirstResponder(this);
}

void NSTableView::removeCellEditor() {
    if (!mEditor) return;
    Ref<NSTextField> editor = mEditor;
    if (editor->isEditing() && window() && window()->firstResponder() == editor.get())
        window()->makeFirstResponder(this);  // ends the editing, which commits
    mEditor = nullptr;
    editor->setDelegate(nullptr);
    editor->setTarget(nullptr);
    editor->removeFromSuperview();
    redisplayRow(mEditedRow);
}

// -- Dragging -----------------------------------------------------------------------------------------

void NSTableView::setDropRow(NSInteger row, NSTableViewDropOperation operation) {
    if (row == mDropRow && operation == mDropOperation) return;
    redisplayRow(mDropRow);
    mDropRow = row;
    mDropOperation = operation;
    redisplayRow(row);
    setNeedsDisplay(true);
}

// Above the row nearest the pointer, if the data source takes it there.
NSDragOperation NSTableView::validateDropAt(NSDraggingInfo *info) {
    auto *source = dynamic_cast<NSTableViewDataSource *>(mDataSource.get());
    if (!source) return NSDragOperationNone;
    NSPoint p = convertPoint(info->draggingLocation(), nullptr);
    NSInteger rows = numberOfRows();
    double at = std::floor(static_cast<double>(p.y) / rowStride() + 0.5);
    NSInteger row = at <= 0 ? 0 : at >= static_cast<double>(rows) ? rows : static_cast<NSInteger>(at);
    setDropRow(row, NSTableViewDropAbove);
    Ref<NSTableView> keep(this);
    NSDragOperation op = source->tableViewValidateDrop(this, info, mDropRow, mDropOperation);
    if (op == NSDragOperationNone) setDropRow(-1, NSTableViewDropOn);
    return op;
}

void NSTableView::draggingExited(NSDraggingInfo *) { setDropRow(-1, NSTableViewDropOn); }

bool NSTableView::performDragOperation(NSDraggingInfo *info) {
    auto *source = dynamic_cast<NSTableViewDataSource *>(mDataSource.get());
    Ref<NSTableView> keep(this);
    NSInteger row = mDropRow;
    NSTableViewDropOperation operation = mDropOperation;
    setDropRow(-1, NSTableViewDropOn);
    return source && row >= 0 && source->tableViewAcceptDrop(this, info, row, operation);
}

// The selected rows go on the drag pasteboard (cleared first: a data source
// that writes nothing must not send the previous drag's data) and the drag
// runs from the pressed point.
bool NSTableView::writeRowsToPasteboard(NSArray *rows, NSPasteboard *pasteboard) {
    auto *source = dynamic_cast<NSTableViewDataSource *>(mDataSource.get());
    return source && source->tableViewWriteRows(this, rows, pasteboard);
}

bool NSTableView::beginRowDrag(NSEvent *mouseDown) {
    if (!mDataSource.get()) return false;
    Ref<NSIndexSet> selected = selectedRowIndexes();
    auto rows = NSMutableArray::array();
    for (NSUInteger i = selected->firstIndex(); i != NSNotFound; i = selected->indexGreaterThanIndex(i))
        rows->addObject(NSNumber::numberWithUnsignedLong(i));
    Ref<NSPasteboard> board = NSPasteboard::pasteboardWithName(NSDragPboard);
    board->declareTypes(NSArray::array(), nullptr);
    Ref<NSTableView> keep(this);
    if (!writeRowsToPasteboard(rows.get(), board.get())) return false;
    NSPoint at = convertPoint(mouseDown->locationInWindow(), nullptr);
    dragImage(nullptr, at, NSZeroSize, mouseDown, board, this, true);
    return true;
}
