#include "ui/controls/NonAutoSelectingTableView.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNumber.h"

KR_DEFINE_CLASS(NonAutoSelectingTableView, NSTableView)

namespace {
// The text movements that end an edit without leaving the row.
constexpr int kReturnMovement = 16, kTabMovement = 17;
constexpr unichar kReturnKey = 13, kEnterKey = 3;

int movementOf(NSNotification *notification) {
    const Ref<NSDictionary> &info = notification->userInfo();
    auto *number = info ? kr_cast<NSNumber>(info->objectForKey(NSTextMovementUserInfoKey.str()).get()) : nullptr;
    return number ? number->intValue() : 0;
}

// The notification without its text movement.
Ref<NSNotification> withoutMovement(NSNotification *notification) {
    Ref<NSDictionary> info = notification->userInfo();
    if (info) {
        auto copy = NSMutableDictionary::dictionaryWithDictionary(info);
        copy->removeObjectForKey(NSTextMovementUserInfoKey.str());
        info = copy;
    }
    return NSNotification::notificationWithName(notification->name(), notification->object(), info);
}
}  // namespace

void NonAutoSelectingTableView::setTabbingRow(NSInteger row, NSInteger column) {
    mTabbingRow = row;
    mTabbingColumn = column;
}

void NonAutoSelectingTableView::textDidEndEditing(NSNotification *notification) {
    const int movement = movementOf(notification);
    if (movement != kReturnMovement && movement != kTabMovement) {
        NSTableView::controlTextDidEndEditing(notification);
        return;
    }
    Ref<NonAutoSelectingTableView> keep(this);
    NSTableView::controlTextDidEndEditing(withoutMovement(notification).get());
    if (NSWindow *w = window()) w->makeFirstResponder(this);
    if (movement == kTabMovement) continueTabbing();
}

void NonAutoSelectingTableView::continueTabbing() {
    const NSInteger columns = numberOfColumns(), rows = numberOfRows();
    if (mTabbingRow < 0 || columns < 1 || rows < 1) return;
    NSInteger row = mTabbingRow, column = mTabbingColumn + 1;
    if (column >= columns) column = 0, ++row;
    if (row >= rows) row = 0;
    setTabbingRow(-1, -1);
    selectRow(row, false);
    auto *delegate = dynamic_cast<NSTableViewDelegate *>(this->delegate());
    NSTableColumn *col = kr_cast<NSTableColumn>(tableColumns()->objectAtIndex(NSUInteger(column)).get());
    if (delegate && !delegate->tableViewShouldEditTableColumn(this, col, row)) return;
    editColumn(column, row, NSApplication::sharedApplication()->currentEvent(), true);
}

void NonAutoSelectingTableView::keyDown(NSEvent *event) {
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    const unichar key = chars && chars->length() ? chars->characterAtIndex(0) : 0;
    const NSInteger row = selectedRow();
    if ((key == kReturnKey || key == kEnterKey) && numberOfSelectedRows() == 1 && row > 0 && numberOfColumns() > 0) {
        editColumn(0, row, event, true);
        return;
    }
    NSTableView::keyDown(event);
}
