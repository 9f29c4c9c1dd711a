// Rectangle alignment by edge and centre flags.
#include "support/CarbonHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(AlignRect, FlagsAsTheTableSays) {
    const Rect reference{0, 0, 100, 200};
    struct Case { uint32_t flags; Rect expected; } cases[] = {
        {kAlignVerticalCentre | kAlignHorizontalCentre, {45, 95, 55, 105}},
        {kAlignTop | kAlignBottom, {0, 10, 10, 20}},  // top wins, nothing horizontal
        {kAlignBottom | kAlignRight, {90, 190, 100, 200}},
        {kAlignLeft | kAlignRight | kAlignHorizontalCentre, {5, 0, 15, 10}},
        {0, {5, 10, 15, 20}},
    };
    for (auto &c : cases) {
        Rect r{5, 10, 15, 20};
        AlignRect(&reference, &r, c.flags);
        EXPECT_EQ(r.top, c.expected.top) << c.flags;
        EXPECT_EQ(r.left, c.expected.left) << c.flags;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.flags;
        EXPECT_EQ(r.right, c.expected.right) << c.flags;
    }
}

}  // namespace
