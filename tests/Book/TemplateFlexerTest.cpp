// The theme flexer's bleed check: where an element should lie to reach the
// page's bleed edges, 4.5 points beyond the page on every side. Expected
// rectangles are worked out by hand from the edge rules.
#include "Book/Theme/KRTemplate.h"

#include <gtest/gtest.h>

namespace {

TEST(TemplateFlexer, ProperBleedRectanglesReachTheBleedEdges) {
    struct Case {
        CGFloat x, w;          // horizontally, on a page 400 wide
        CGFloat properX, properW;
    } cases[] = {
        {-2, 100, -4.5, 102.5},   // just inside the left bleed: grows to it
        {-10, 100, -4.5, 94.5},   // beyond the left bleed: cut back to it
        {10, 500, -4.5, 409},     // wider than the page: spans it and both bleeds
        {310, 100, 310, 94.5},    // beyond the right bleed: cut back to it
        {303, 100, 303, 101.5},   // just short of the right bleed: grows to it
        {50, 100, 50, 100},       // well inside: as it is
        {0, 400, 0, 400},         // on the page edges exactly: as it is
    };
    for (const auto &c : cases) {
        // Vertically well inside a page 300 high: unchanged.
        const NSRect r = KRTemplate::properBleedRect({{c.x, 100}, {c.w, 50}}, {400, 300});
        EXPECT_FLOAT_EQ(r.origin.x, c.properX) << c.x << " " << c.w;
        EXPECT_FLOAT_EQ(r.size.width, c.properW) << c.x << " " << c.w;
        EXPECT_FLOAT_EQ(r.origin.y, 100) << c.x << " " << c.w;
        EXPECT_FLOAT_EQ(r.size.height, 50) << c.x << " " << c.w;
    }
    // The vertical rule is the horizontal one: y -2, h 100 on a page 400 high.
    const NSRect v = KRTemplate::properBleedRect({{100, -2}, {50, 100}}, {300, 400});
    EXPECT_FLOAT_EQ(v.origin.y, -4.5);
    EXPECT_FLOAT_EQ(v.size.height, 102.5);
    EXPECT_FLOAT_EQ(v.origin.x, 100);
    EXPECT_FLOAT_EQ(v.size.width, 50);
}

}  // namespace
