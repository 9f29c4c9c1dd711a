// Combo boxes: the list of values kept beside the field's own value.
#include "platform/AppKit/NSComboBox.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

TEST(ComboBox, ListAndValue) {
    auto box = makeRef<NSComboBox>(NSMakeRect(0, 0, 60, 22));
    EXPECT_EQ(box->numberOfItems(), 0);
    EXPECT_FALSE(box->itemObjectValueAtIndex(0));
    box->addItemsWithObjectValues(NSArray::arrayWithObjects(NSNumber::numberWithInt(6), NSNumber::numberWithInt(8)));
    box->addItemWithObjectValue(NSNumber::numberWithInt(72));
    ASSERT_EQ(box->numberOfItems(), 3);
    EXPECT_EQ(kr_cast<NSNumber>(box->itemObjectValueAtIndex(2))->intValue(), 72);
    EXPECT_FALSE(box->itemObjectValueAtIndex(3));
    EXPECT_FALSE(box->itemObjectValueAtIndex(-1));
    box->setFloatValue(14);
    EXPECT_EQ(box->floatValue(), 14);
    EXPECT_EQ(box->numberOfItems(), 3);
    box->removeAllItems();
    EXPECT_EQ(box->numberOfItems(), 0);
    EXPECT_EQ(box->floatValue(), 14);
}
