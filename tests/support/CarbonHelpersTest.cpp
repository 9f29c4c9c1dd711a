// Rectangle alignment by edge and centre flags; late binding by name.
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

// Late binding: a library named as the loader knows it or as "X.framework";
// missing names answer null, and each name is looked up once per process.
TEST(LateBinding, FunctionsByNameAndCachedMisses) {
    auto cosine = reinterpret_cast<double (*)(double)>(LookupFrameworkSymbol("libm.so.6", "cos", true));
    ASSERT_TRUE(cosine);
    EXPECT_EQ(cosine(0.0), 1.0);
    auto version = reinterpret_cast<const char *(*)()>(LookupFrameworkSymbol("z.framework", "zlibVersion", true));
    ASSERT_TRUE(version);
    EXPECT_EQ(version()[0], '1');
    EXPECT_EQ(LookupFrameworkSymbol("libm.so.6", "no_such_function", true), nullptr);
    EXPECT_EQ(LookupFrameworkSymbol("NoSuch.framework", "cos", true), nullptr);
    EXPECT_EQ(LookupFrameworkSymbol(nullptr, "cos", true), nullptr);

    EXPECT_FALSE(LateBoundStreamProperty(LateStreamProperty::HTTPProxy));
    uint32_t looked = LateBindingLookupCount();
    EXPECT_FALSE(LateBoundStreamProperty(LateStreamProperty::HTTPProxy));
    EXPECT_EQ(LateBindingLookupCount(), looked);
    int stream = 0;
    EXPECT_FALSE(SafeCFReadStreamSetProperty(&stream, "kCFStreamPropertyHTTPProxy"_ns, nullptr));
    looked = LateBindingLookupCount();
    EXPECT_FALSE(SafeCFReadStreamSetProperty(&stream, "kCFStreamPropertyHTTPProxy"_ns, nullptr));
    EXPECT_EQ(LateBindingLookupCount(), looked);
}
