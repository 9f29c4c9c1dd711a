// Page guides: placement across the page, their dictionary keys, snap range
// and on-screen-only drawing.
#include "BookElementFakes.h"

#include "Book/Elements/KRPageGuideElement.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

namespace {

Ref<KRPageGuideElement> guide(FakePage &page, const char *direction, double location) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject("KRPageGuideElement"_ns, "Class"_ns);
    d->setObject(NSString::stringWithUTF8String(direction), "Direction"_ns);
    d->setObject(NSNumber::numberWithDouble(location), "Location"_ns);
    return kr_cast<KRPageGuideElement>(KRPageElement::loadElementFromDict(d, &page, nullptr, nullptr));
}

Ref<KRPageElement> spanning(FakePage &page, CGFloat from, CGFloat to) {
    auto e = makeRef<KRPageElement>();
    e->setParent(&page);
    e->setSizeAndLocation({{from, from}, {to - from, to - from}});
    return e;
}

TEST(PageGuideElement, SnapRangeTestsTheNearAndFarEdges) {
    FakePage page;
    auto vertical = guide(page, "Vertical", 100);
    ASSERT_TRUE(vertical);
    EXPECT_TRUE(vertical->isVertical());
    struct Case {
        CGFloat from, to;
        bool inRange;
    } cases[] = {{95, 195, true}, {0, 103, true}, {80, 94.9f, false}, {100, 100, true}, {40, 60, false}};
    for (const auto &c : cases)
        EXPECT_EQ(vertical->isWithinSnapRangeOfElement(*spanning(page, c.from, c.to)), c.inRange) << c.from;
    auto horizontal = guide(page, "Horizontal", 100);
    EXPECT_TRUE(horizontal->isWithinSnapRangeOfElement(*spanning(page, 0, 103)));
}

TEST(PageGuideElement, DirectionIsVerticalOnlyWhenSpelledSo) {
    FakePage page;
    for (const char *direction : {"vertical", "VERTICAL", "Horizontal", "", "Diagonal"})
        EXPECT_FALSE(guide(page, direction, 10)->isVertical()) << direction;
}

TEST(PageGuideElement, WrittenWithoutTheBaseFrame) {
    FakePage page;
    auto g = guide(page, "Horizontal", 250);
    auto d = NSMutableDictionary::dictionary();
    g->encodeWithDictionary(d);
    EXPECT_TRUE(kr_cast<NSString>(d->objectForKey("Direction"_ns))->isEqualToString("Horizontal"_ns));
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(d->objectForKey("Location"_ns))->floatValue(), 250);
    for (const char *key : {"X", "Y", "Width", "Height"})
        EXPECT_FALSE(d->objectForKey(NSString::stringWithUTF8String(key))) << key;
    auto back = kr_cast<KRPageGuideElement>(KRPageElement::loadElementFromDict(d, &page, nullptr, nullptr));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->isVertical());
    EXPECT_FLOAT_EQ(back->guideLocation(), 250);
    auto copy = kr_cast<KRPageGuideElement>(back->copyElement());
    ASSERT_TRUE(copy);
    EXPECT_FLOAT_EQ(copy->guideLocation(), 250);
}

TEST(PageGuideElement, DraggingMovesOnlyAcrossItsDirection) {
    FakePage page;
    page.size = {600, 800};
    auto g = guide(page, "Vertical", 100);
    g->setLocation({40, 300});
    EXPECT_EQ(g->location(), (NSPoint{40, 0}));
    EXPECT_EQ(g->size(), (NSSize{1, 800}));
    EXPECT_FLOAT_EQ(g->guideLocation(), 40);
    // One unit thick at every scale.
    EXPECT_EQ(g->drawingRect(2), (NSRect{{80, 0}, {1, 1600}}));
    auto h = guide(page, "Horizontal", 30);
    EXPECT_EQ(h->drawingRect(2), (NSRect{{0, 60}, {1200, 1}}));
}

TEST(PageGuideElement, DrawnOnScreenOnly) {
    FakePage page;
    auto g = guide(page, "Vertical", 10);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    for (int resolution : {1, 2, 5}) {
        CGContextRef c = CGBitmapContextCreate(nullptr, 20, 20, 8, 80, space, kCGImageAlphaPremultipliedLast);
        g->setSelected(resolution == 1);
        g->fillPageContext(c, nullptr, {5, 0}, 1, 1, false, resolution);
        auto *px = static_cast<const uint8_t *>(CGBitmapContextGetData(c)) + (10 * 20 + 5) * 4;
        if (resolution == 1) {
            EXPECT_NEAR(px[0], 0.24 * 255, 1);
            EXPECT_NEAR(px[2], 0.84 * 255, 1);
        } else {
            EXPECT_EQ(px[3], 0) << resolution;
        }
        CGContextRelease(c);
    }
    CGColorSpaceRelease(space);
}

}  // namespace
