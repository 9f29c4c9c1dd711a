#include "platform/AppKit/NSComboBox.h"

KR_DEFINE_CLASS(NSComboBox, NSTextField)

id NSComboBox::itemObjectValueAtIndex(NSInteger index) const {
    if (index < 0 || NSUInteger(index) >= mItems->count()) return nullptr;
    return mItems->objectAtIndex(NSUInteger(index));
}
