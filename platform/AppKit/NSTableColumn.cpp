#include "platform/AppKit/NSTableColumn.h"

#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSTextField.h"

#include <algorithm>

KR_DEFINE_CLASS(NSTableColumn, NSObject)

NSTableColumn::NSTableColumn() : NSTableColumn(nullptr) {}

NSTableColumn::NSTableColumn(const id &identifier) : mIdentifier(identifier) {
    mHeaderCell = makeRef<NSTextFieldCell>(""_ns);
    mDataCell = makeRef<NSTextFieldCell>(""_ns);
}

void NSTableColumn::setWidth(CGFloat width) {
    if (!(width == width)) width = mMinWidth;  // NaN
    mWidth = std::max(mMinWidth, std::min(width, mMaxWidth));
    if (auto *table = mTableView.get()) table->tile();
}

void NSTableColumn::setMinWidth(CGFloat width) {
    mMinWidth = std::max<CGFloat>(0, width);
    mMaxWidth = std::max(mMaxWidth, mMinWidth);
    setWidth(mWidth);
}

void NSTableColumn::setMaxWidth(CGFloat width) {
    mMaxWidth = std::max(mMinWidth, width);
    setWidth(mWidth);
}

void NSTableColumn::setHeaderCell(const Ref<NSCell> &cell) {
    if (cell) mHeaderCell = cell;
}

void NSTableColumn::setDataCell(const Ref<NSCell> &cell) {
    if (cell) mDataCell = cell;
}
