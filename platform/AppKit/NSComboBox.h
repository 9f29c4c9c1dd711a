// A text field with a list of values to pick from. The list is kept as
// objects; the field's value is what is typed or picked.
#pragma once

#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSArray.h"

class NSComboBox : public NSTextField {
    KR_DECLARE_CLASS(NSComboBox, NSTextField)
public:
    NSComboBox() = default;
    explicit NSComboBox(NSRect frame) : NSTextField(frame) {}

    void addItemWithObjectValue(const id &value) { mItems->addObject(value); }
    void addItemsWithObjectValues(const Ref<NSArray> &values) { mItems->addObjectsFromArray(values); }
    void removeAllItems() { mItems->removeAllObjects(); }
    NSInteger numberOfItems() const { return NSInteger(mItems->count()); }
    // nil past the end of the list.
    id itemObjectValueAtIndex(NSInteger index) const;
    Ref<NSArray> objectValues() const { return mItems; }

private:
    Ref<NSMutableArray> mItems = NSMutableArray::array();
};
