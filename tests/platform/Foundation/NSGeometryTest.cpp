// Rect, point and size helpers and their text forms.
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

NSRect R(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return NSMakeRect(x, y, w, h); }

}  // namespace

TEST(NSGeometryTest, RectOperationsCaseTable) {
    struct Case {
        const char* name;
        NSRect got, want;
    } cases[] = {
        {"inset", NSInsetRect(R(0, 0, 10, 10), 2, 3), R(2, 3, 6, 4)},
        {"negative inset grows", NSInsetRect(R(0, 0, 10, 10), -1, -1), R(-1, -1, 12, 12)},
        {"offset", NSOffsetRect(R(1, 2, 3, 4), 10, -2), R(11, 0, 3, 4)},
        {"integral encloses", NSIntegralRect(R(0.5f, -0.5f, 1, 1.2f)), R(0, -1, 2, 2)},
        {"integral of an empty rect", NSIntegralRect(R(0.5f, 0.5f, 0, 3)), NSZeroRect},
        {"union", NSUnionRect(R(0, 0, 1, 1), R(2, 3, 1, 1)), R(0, 0, 3, 4)},
        {"union ignores an empty rect", NSUnionRect(R(5, 5, 0, 10), R(1, 1, 1, 1)), R(1, 1, 1, 1)},
        {"union of two empty rects", NSUnionRect(R(5, 5, 0, 10), R(1, 1, 1, 0)), NSZeroRect},
        {"intersection", NSIntersectionRect(R(0, 0, 4, 4), R(2, 1, 4, 4)), R(2, 1, 2, 3)},
        {"touching edges do not intersect", NSIntersectionRect(R(0, 0, 2, 2), R(2, 0, 2, 2)), NSZeroRect},
        {"disjoint", NSIntersectionRect(R(0, 0, 1, 1), R(5, 5, 1, 1)), NSZeroRect},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name << ": " << KRStringFromRect(c.got);

    NSRect slice, rest;
    NSDivideRect(R(0, 0, 10, 4), &slice, &rest, 3, NSMinXEdge);
    EXPECT_EQ(slice, R(0, 0, 3, 4));
    EXPECT_EQ(rest, R(3, 0, 7, 4));
    NSDivideRect(R(0, 0, 10, 4), &slice, &rest, 1, NSMaxYEdge);
    EXPECT_EQ(slice, R(0, 3, 10, 1));
    EXPECT_EQ(rest, R(0, 0, 10, 3));
    NSDivideRect(R(0, 0, 10, 4), &slice, &rest, 20, NSMaxXEdge);  // more than there is
    EXPECT_EQ(slice, R(0, 0, 10, 4));
    EXPECT_EQ(rest.size.width, 0);
    NSDivideRect(R(0, 0, 10, 4), &slice, &rest, -5, NSMinYEdge);  // negative: nothing
    EXPECT_EQ(slice.size.height, 0);
    EXPECT_EQ(rest, R(0, 0, 10, 4));
}

TEST(NSGeometryTest, PredicatesCaseTable) {
    struct Case {
        const char* name;
        bool got, want;
    } cases[] = {
        {"empty: zero width", NSIsEmptyRect(R(0, 0, 0, 5)), true},
        {"empty: negative height", NSIsEmptyRect(R(0, 0, 5, -1)), true},
        {"empty: NaN", NSIsEmptyRect(R(0, 0, NAN, 1)), true},
        {"not empty", NSIsEmptyRect(R(0, 0, 1, 1)), false},
        {"contains with shared edges", NSContainsRect(R(0, 0, 10, 10), R(0, 0, 10, 10)), true},
        {"does not contain an empty rect", NSContainsRect(R(0, 0, 10, 10), R(1, 1, 0, 0)), false},
        {"overhang", NSContainsRect(R(0, 0, 10, 10), R(5, 5, 6, 1)), false},
        {"intersects", NSIntersectsRect(R(0, 0, 2, 2), R(1, 1, 2, 2)), true},
        {"touching does not intersect", NSIntersectsRect(R(0, 0, 2, 2), R(2, 0, 2, 2)), false},
        {"point at min corner (flipped rule)", NSPointInRect(NSMakePoint(0, 0), R(0, 0, 2, 2)), true},
        {"point at max edge", NSPointInRect(NSMakePoint(2, 1), R(0, 0, 2, 2)), false},
        {"mouse unflipped: min y excluded", NSMouseInRect(NSMakePoint(1, 0), R(0, 0, 2, 2), false), false},
        {"mouse unflipped: max y included", NSMouseInRect(NSMakePoint(1, 2), R(0, 0, 2, 2), false), true},
        {"point in empty rect", NSPointInRect(NSMakePoint(0, 0), R(0, 0, 0, 0)), false},
        {"equal rects", NSEqualRects(R(1, 2, 3, 4), R(1, 2, 3, 4)), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    EXPECT_FLOAT_EQ(NSMidX(R(1, 0, 3, 0)), 2.5f);
    EXPECT_FLOAT_EQ(NSMaxY(R(0, 1, 0, 3)), 4);
}

TEST(NSGeometryTest, StringForms) {
    EXPECT_EQ(NSStringFromRect(R(0, 0, 10, 20))->UTF8String(), "{{0, 0}, {10, 20}}");
    EXPECT_EQ(NSStringFromRect(R(1.5f, -2, 0.25f, 1e6f))->UTF8String(), "{{1.5, -2}, {0.25, 1e+06}}");
    EXPECT_EQ(NSStringFromPoint(NSMakePoint(3, 4))->UTF8String(), "{3, 4}");
    EXPECT_EQ(NSStringFromSize(NSMakeSize(640, 480))->UTF8String(), "{640, 480}");
    struct Parse {
        const char* text;
        NSRect want;
    } parses[] = {
        {"{{1, 2}, {3, 4}}", R(1, 2, 3, 4)},
        {"{{-1.5,2e1},{3 , 4}}", R(-1.5f, 20, 3, 4)},
        {"{{1, 2}}", R(1, 2, 0, 0)},
        {"garbage", NSZeroRect},
        {"", NSZeroRect},
    };
    for (const Parse& p : parses)
        EXPECT_EQ(NSRectFromString(NSString::stringWithUTF8String(p.text)), p.want) << p.text;
    EXPECT_EQ(NSRectFromString(nullptr), NSZeroRect);
    EXPECT_EQ(NSSizeFromString("{7, 8}"_ns), NSMakeSize(7, 8));
    EXPECT_EQ(NSPointFromString("{-7, 0.5}"_ns), NSMakePoint(-7, 0.5f));
    // Round trip.
    NSRect r = R(12.25f, -3.5f, 100, 0.125f);
    EXPECT_EQ(NSRectFromString(NSStringFromRect(r)), r);
}
