#include "platform/AppKit/NSTableHeaderView.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

KR_DEFINE_CLASS(NSTableHeaderView, NSView)

NSRect NSTableHeaderView::headerRectOfColumn(NSInteger column) const {
    NSTableView *table = mTableView.get();
    if (!table) return NSZeroRect;
    NSRect c = table->rectOfColumn(column);
    return NSIsEmptyRect(c) ? NSZeroRect : NSMakeRect(c.origin.x, 0, c.size.width, bounds().size.height);
}

NSInteger NSTableHeaderView::columnAtPoint(NSPoint point) const {
    NSTableView *table = mTableView.get();
    return table ? table->columnAtPoint(point) : -1;
}

NSInteger NSTableHeaderView::resizedColumnAtPoint(NSPoint point) const {
    NSTableView *table = mTableView.get();
    if (!table) return -1;
    for (NSInteger i = 0; i < table->numberOfColumns(); ++i) {
        NSRect r = headerRectOfColumn(i);
        if (std::fabs(point.x - NSMaxX(r)) <= 3) {
            auto *column = kr_cast<NSTableColumn>(table->tableColumns()->objectAtIndex(static_cast<NSUInteger>(i)).get());
            return column && column->isResizable() ? i : -1;
        }
    }
    return -1;
}

void NSTableHeaderView::drawRect(NSRect dirtyRect) {
    kr::look::grey(0.93f)->setFill();
    NSRectFill(dirtyRect);
    NSTableView *table = mTableView.get();
    if (!table) return;
    Ref<NSArray> columns = table->tableColumns();
    for (NSUInteger i = 0; i < columns->count(); ++i) {
        NSRect r = headerRectOfColumn(static_cast<NSInteger>(i));
        if (!NSIntersectsRect(r, dirtyRect)) continue;
        auto *column = kr_cast<NSTableColumn>(columns->objectAtIndex(i).get());
        column->headerCell()->drawWithFrame(NSInsetRect(r, 3, 0), this);
        kr::look::grey(0.7f)->setFill();
        NSRectFill(NSMakeRect(NSMaxX(r) - 1, 2, 1, r.size.height - 4));
    }
    kr::look::grey(0.7f)->setFill();
    NSRectFill(NSMakeRect(NSMinX(dirtyRect), bounds().size.height - 1, dirtyRect.size.width, 1));
}

void NSTableHeaderView::mouseDown(NSEvent *event) {
    Ref<NSTableHeaderView> keep(this);
    Ref<NSTableView> table = mTableView.get();
    if (!table) return;
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    NSInteger edge = resizedColumnAtPoint(p);
    if (edge >= 0) {
        trackResize(edge, event);
        return;
    }
    NSInteger col = columnAtPoint(p);
    if (col < 0) return;
    Ref<NSTableColumn> column = kr_cast<NSTableColumn>(table->tableColumns()->objectAtIndex(static_cast<NSUInteger>(col)));
    if (auto *d = dynamic_cast<NSTableViewDelegate *>(table->delegate())) d->tableViewDidClickTableColumn(table.get(), column.get());
}

void NSTableHeaderView::trackResize(NSInteger col, NSEvent *event) {
    Ref<NSTableView> table = mTableView.get();
    Ref<NSTableColumn> column = kr_cast<NSTableColumn>(table->tableColumns()->objectAtIndex(static_cast<NSUInteger>(col)));
    CGFloat startX = convertPoint(event->locationInWindow(), nullptr).x, startWidth = column->width();
    for (;;) {
        Ref<NSEvent> e = KRNextTrackingEvent();
        if (!e) break;
        column->setWidth(startWidth + convertPoint(e->locationInWindow(), nullptr).x - startX);
        setNeedsDisplay(true);
        if (e->type() == NSLeftMouseUp) break;
    }
}
