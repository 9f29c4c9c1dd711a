#include "Location/LocationTableView.h"

#include "Location/LocationMenuInfoCell.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

KR_DEFINE_CLASS(LocationTableView, NSTableView)
KR_METHODS(LocationTableView) {}

namespace {

constexpr unsigned short kDeleteKeyCode = 51;

Ref<NSAttributedString> messageLine(const Ref<NSString> &text, CGFloat size, const Ref<NSColor> &color) {
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::boldSystemFontOfSize(size), NSFontAttributeName);
    attributes->setObject(color, NSForegroundColorAttributeName);
    return NSAttributedString::attributedStringWithString(text ? text : ""_ns, attributes);
}

// The line centred across the rectangle, from its top.
void drawCentred(const Ref<NSAttributedString> &line, NSRect rect) {
    const NSSize size = line->size();
    line->drawInRect(NSMakeRect(rect.origin.x + (rect.size.width - size.width) / 2, rect.origin.y, size.width + 1,
                                rect.size.height));
}

}  // namespace

void LocationTableView::shouldShowEmptyMessage(bool flag) {
    mShouldShowEmptyMessage = flag;
    setNeedsDisplay(true);
}

void LocationTableView::setLocationString(const Ref<NSString> &text) {
    if (text == mLocationString) return;
    mLocationString = text;
    setNeedsDisplay(true);
}

LocationTableViewDataSource *LocationTableView::locationDataSource() const {
    return dynamic_cast<LocationTableViewDataSource *>(dataSource());
}

void LocationTableView::keyDown(NSEvent *event) {
    if (event->type() != NSKeyDown || event->keyCode() != kDeleteKeyCode) return NSTableView::keyDown(event);
    if (auto *source = locationDataSource()) source->tableViewRemoveItemAtRow(this, selectedRow());
}

void LocationTableView::mouseDown(NSEvent *event) {
    if (isShowingEmptyMessage()) {
        if (auto *source = locationDataSource()) source->tableViewEmptyMessageClicked(this);
        return;
    }
    NSTableView::mouseDown(event);
}

bool LocationTableView::handleClickInRow(NSInteger row, NSInteger column, NSPoint point) {
    NSEvent *event = NSApp ? NSApp->currentEvent() : nullptr;
    if (!event || event->type() != NSLeftMouseDown || column < 0) return false;
    auto tableColumn = kr_cast<NSTableColumn>(tableColumns()->objectAtIndex(NSUInteger(column)));
    auto *cell = tableColumn ? kr_cast<LocationMenuInfoCell>(tableColumn->dataCellForRow(row)) : nullptr;
    if (!cell) return false;
    willDisplayCell(cell, tableColumn.get(), row);  // the delegate gives the row its button
    const NSRect frame = frameOfCellAtColumn(column, row);
    if (cell->buttonType() == LocationMenuInfoCell::kNoButton ||
        !NSMouseInRect(point, LocationMenuInfoCell::buttonRectForFrame(frame), isFlipped()))
        return false;
    cell->trackMouse(event, frame, this, true);
    return true;
}

void LocationTableView::highlightSelectionInClipRect(NSRect) {
    if (selectedRow() < 0) return;
    NSColor::colorWithCalibratedRed(0.22, 0.46, 0.84, 1)->set();
    NSRectFill(rectOfRow(selectedRow()));
}

Ref<NSAttributedString> LocationTableView::emptyMessageTitle() const {
    return messageLine(StringUtil::localizedString("LocationNoPlacesFound"_ns), 14, NSColor::blackColor());
}

Ref<NSAttributedString> LocationTableView::emptyMessageDetail() const {
    Ref<NSString> quoted = NSString::stringWithFormat("\"%@\""_ns, mLocationString ? mLocationString : ""_ns);
    Ref<NSString> text = NSString::stringWithFormat(StringUtil::localizedString("LocatonClickHereToSearch"_ns), quoted);
    return messageLine(text, 11, NSColor::grayColor());
}

NSRect LocationTableView::emptyMessageTitleRect() const {
    const CGFloat height = emptyMessageTitle()->size().height;
    return NSMakeRect(10, 14, bounds().size.width - 20, height + 10);
}

NSRect LocationTableView::emptyMessageDetailRect() const {
    const CGFloat titleHeight = emptyMessageTitle()->size().height;
    return NSMakeRect(10, titleHeight + 22, bounds().size.width - 20, emptyMessageDetail()->size().height + 100);
}

void LocationTableView::drawRect(NSRect dirtyRect) {
    if (!isShowingEmptyMessage()) return NSTableView::drawRect(dirtyRect);
    NSColor::whiteColor()->set();
    NSRectFill(dirtyRect);
    drawCentred(emptyMessageTitle(), emptyMessageTitleRect());
    drawCentred(emptyMessageDetail(), emptyMessageDetailRect());
}
