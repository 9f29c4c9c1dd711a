// Page-sized drawing layers: stored keys, where the layer starts on spreads
// and calendars, the shapes built at a scale, stroke widths measured in
// pixels, and rescaled shape strings.
#include "BookElementFakes.h"

#include "Book/Elements/KRDrawingElement.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

id num(double v) { return NSNumber::numberWithDouble(v); }
Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

Ref<NSDictionary> shape(std::initializer_list<std::pair<const char *, const char *>> entries) {
    auto d = NSMutableDictionary::dictionary();
    for (const auto &[key, value] : entries) d->setObject(ns(value), ns(key));
    return d;
}

struct SpreadPage : FakePage {
    bool calendar = false, right = false, above = false;
    CGFloat margin = 0;
    bool isCalendarProduct() const override { return calendar; }
    bool pageLaysToRight() const override { return right; }
    bool pageLaysAbove() const override { return above; }
    CGFloat bindingMargin() const override { return margin; }
};

Ref<KRDrawingElement> drawing(KRPageElementPage *page, std::initializer_list<std::pair<const char *, id>> entries) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject("KRDrawingElement"_ns, "Class"_ns);
    for (const auto &[key, value] : entries) d->setObject(value, ns(key));
    return kr_cast<KRDrawingElement>(KRPageElement::loadElementFromDict(d, page, "Test Theme"_ns, nullptr));
}

// The path's elements: 'M' move, 'L' line, 'C' curve, 'Z' close.
std::string elementTypes(CGPathRef path) {
    std::string types;
    CGPathApply(path, &types, [](void *info, const CGPathElement *e) {
        static const char kLetters[] = {'M', 'L', 'Q', 'C', 'Z'};
        static_cast<std::string *>(info)->push_back(kLetters[e->type]);
    });
    return types;
}

TEST(DrawingElement, KeysAndFixedAnswers) {
    FakePage page;
    auto e = drawing(&page, {{"Paths", NSArray::arrayWithObjects(shape({{"Type", "Line"}}))}});
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->isDrawingElement());
    EXPECT_TRUE(e->isLocked());
    EXPECT_TRUE(e->containsPoint({-1000, 5000}));
    EXPECT_EQ(e->borderWidth(), 1);
    auto d = NSMutableDictionary::dictionary();
    e->encodeWithDictionary(d);
    EXPECT_FALSE(d->objectForKey("BorderWidth"_ns));
    EXPECT_FALSE(d->objectForKey("ClosedShape"_ns));
    EXPECT_EQ(kr_cast<NSArray>(d->objectForKey("Paths"_ns)).get(), e->paths().get());

    auto thin = drawing(&page, {{"BorderWidth", num(0.1)}, {"ClosedShape", NSNumber::numberWithBool(true)}});
    auto t = NSMutableDictionary::dictionary();
    thin->encodeWithDictionary(t);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(t->objectForKey("BorderWidth"_ns))->floatValue(), 0.1f);
    EXPECT_TRUE(kr_cast<NSNumber>(t->objectForKey("ClosedShape"_ns))->boolValue());
    auto copy = kr_cast<KRDrawingElement>(thin->copyWithZone(nullptr));
    EXPECT_FLOAT_EQ(copy->borderWidth(), 0.1f);
    EXPECT_TRUE(copy->isClosedShape());
}

TEST(DrawingElement, WhereTheLayerStarts) {
    struct Case {
        bool calendar, right, above;
        NSPoint origin;
    } cases[] = {
        {false, false, false, {6, 8}},   // a left-hand page: the drawing offset
        {false, true, false, {30, 8}},   // right-hand page of a spread: the binding margin across
        {true, false, true, {6, 30}},    // upper page of a calendar: the binding margin up
        {true, false, false, {6, 8}},    // lower page of a calendar
        {true, true, false, {6, 8}},     // calendars ignore the side
    };
    for (const Case &c : cases) {
        SpreadPage page;
        page.size = {600, 400};
        page.calendar = c.calendar;
        page.right = c.right;
        page.above = c.above;
        page.margin = 15;
        auto e = drawing(&page, {});
        e->setDrawingOffset({3, 4});
        EXPECT_EQ(e->drawingRect(2), NSMakeRect(c.origin.x, c.origin.y, 1200, 800))
            << c.calendar << c.right << c.above;
    }
}

TEST(DrawingElement, ShapesBuiltAtAScale) {
    FakePage page;
    auto rectangle = drawing(&page, {{"Paths", NSArray::arrayWithObjects(shape({{"Type", "Rectangle"},
                                                                                {"Origin", "50,50"},
                                                                                {"Size", "20,10"}}))}});
    CGRect box = CGPathGetBoundingBox(rectangle->_updateDrawingPathForScale(2));
    EXPECT_EQ(box, CGRectMake(80, 90, 40, 20));

    auto lines = drawing(&page, {{"ClosedShape", NSNumber::numberWithBool(true)},
                                 {"Paths", NSArray::arrayWithObjects(
                                               shape({{"Type", "Line"}, {"StartPoint", "0,0"}, {"EndPoint", "10,0"}}),
                                               shape({{"Type", "Line"}, {"StartPoint", "0,5"}, {"EndPoint", "10,5"}}))}});
    EXPECT_EQ(elementTypes(lines->_updateDrawingPathForScale(1)), "MLMLZ");

    // Unknown types and shapes without both centre and size are skipped; a
    // line without an end runs to the origin.
    auto odd = drawing(&page, {{"Paths", NSArray::arrayWithObjects(
                                             shape({{"Type", "Star"}, {"Origin", "1,1"}, {"Size", "2,2"}}),
                                             shape({{"Type", "Oval"}, {"Origin", "1,1"}}),
                                             shape({{"Type", "Oval"}, {"Origin", "5"}, {"Size", "2,2"}}),
                                             shape({{"Type", "Line"}, {"StartPoint", "4,6"}}))}});
    CGPathRef path = odd->_updateDrawingPathForScale(1);
    EXPECT_EQ(elementTypes(path), "ML");
    EXPECT_EQ(CGPathGetBoundingBox(path), CGRectMake(0, 0, 4, 6));
}

// A horizontal line through the middle of a pixel row covers that row by the
// stroke's width.
TEST(DrawingElement, StrokeWidthHasAFloor) {
    struct Case {
        CGFloat scale, y, coverage;
    } cases[] = {{1, 10.5, 0.25}, {4, 10.125, 0.4}};
    for (const Case &c : cases) {
        FakePage page;
        std::string from = "0," + std::to_string(c.y), to = "50," + std::to_string(c.y);
        auto e = drawing(&page, {{"BorderWidth", num(0.1)},
                                 {"Paths", NSArray::arrayWithObjects(shape(
                                               {{"Type", "Line"}, {"StartPoint", from.c_str()}, {"EndPoint", to.c_str()}}))}});
        std::vector<uint8_t> pixels(4 * 64 * 64, 0);
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef ctx = CGBitmapContextCreate(pixels.data(), 64, 64, 8, 64 * 4, space, kCGImageAlphaPremultipliedLast);
        e->_drawPathInContext(ctx, 1, c.scale);
        int row = 64 - 1 - int(c.scale * c.y);
        double alpha = pixels[(size_t(row) * 64 + 20) * 4 + 3] / 255.0;
        EXPECT_NEAR(alpha, c.coverage, 0.03) << c.scale;
        EXPECT_EQ(pixels[(size_t(row - 1) * 64 + 20) * 4 + 3], 0) << c.scale;
        CGContextRelease(ctx);
        CGColorSpaceRelease(space);
    }
}

TEST(DrawingElement, RescaledShapesAreStoredAndDrawnAtOnce) {
    FakePage page;
    auto e = drawing(&page, {{"Paths", NSArray::arrayWithObjects(
                                           shape({{"Type", "Line"}, {"StartPoint", "10,10"}, {"EndPoint", "20,30"}}),
                                           shape({{"Type", "Rectangle"}, {"Origin", "bad"}, {"Size", "4,4"},
                                                  {"Note", "kept"}}))}});
    std::vector<uint8_t> pixels(4 * 100 * 100, 0);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx = CGBitmapContextCreate(pixels.data(), 100, 100, 8, 400, space, kCGImageAlphaPremultipliedLast);
    e->_drawPathInContext(ctx, 1, 1);
    EXPECT_EQ(CGPathGetBoundingBox(e->drawingPath()), CGRectMake(10, 10, 10, 20));

    e->adjustToHorizontalScale(2, 1);
    auto line = kr_cast<NSDictionary>(e->paths()->objectAtIndex(0));
    EXPECT_EQ(std::string(kr_cast<NSString>(line->objectForKey("StartPoint"_ns))->UTF8String()), "20.000000,10.000000");
    EXPECT_EQ(std::string(kr_cast<NSString>(line->objectForKey("EndPoint"_ns))->UTF8String()), "40.000000,30.000000");
    auto rect = kr_cast<NSDictionary>(e->paths()->objectAtIndex(1));
    EXPECT_EQ(std::string(kr_cast<NSString>(rect->objectForKey("Origin"_ns))->UTF8String()), "bad");
    EXPECT_EQ(std::string(kr_cast<NSString>(rect->objectForKey("Size"_ns))->UTF8String()), "8.000000,4.000000");
    EXPECT_EQ(std::string(kr_cast<NSString>(rect->objectForKey("Note"_ns))->UTF8String()), "kept");
    EXPECT_FLOAT_EQ(e->borderWidth(), 1);

    e->_drawPathInContext(ctx, 1, 1);
    EXPECT_EQ(CGPathGetBoundingBox(e->drawingPath()), CGRectMake(20, 10, 20, 20));
    CGContextRelease(ctx);
    CGColorSpaceRelease(space);
}

}  // namespace

namespace {

// The highest alpha of the bitmap's pixel column x over the rows y - 1 to y
// (a one-point line is shared between two rows), y measured up from the bottom.
int alphaNear(const std::vector<uint8_t> &pixels, int x, int y) {
    int most = 0;
    for (int v : {y - 1, y}) most = std::max(most, int(pixels[(size_t(99 - v) * 100 + size_t(x)) * 4 + 3]));
    return most;
}

}  // namespace

// Drawn as part of a page, the element's own outline starts at the page's
// point; drawn on its own, at the element's origin.
TEST(DrawingElement, ThePageDrawingPutsTheOutlineAtThePagesPoint) {
    FakePage page;
    auto e = drawing(&page, {{"Paths", NSArray::arrayWithObject(shape(
                                           {{"Type", "Line"}, {"StartPoint", "0,5"}, {"EndPoint", "20,5"}}))}});
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    std::vector<uint8_t> onPage(4 * 100 * 100, 0), alone(4 * 100 * 100, 0);
    CGContextRef ctx = CGBitmapContextCreate(onPage.data(), 100, 100, 8, 400, space, kCGImageAlphaPremultipliedLast);
    e->fillPageContext(ctx, nullptr, NSMakePoint(30, 40), 1, 1, false, 0);
    CGContextRelease(ctx);
    EXPECT_GT(alphaNear(onPage, 40, 45), 0) << "the line moved to the page's point";
    EXPECT_EQ(alphaNear(onPage, 10, 5), 0);
    ctx = CGBitmapContextCreate(alone.data(), 100, 100, 8, 400, space, kCGImageAlphaPremultipliedLast);
    e->fillElementContext(ctx, 1, 1, 0);
    CGContextRelease(ctx);
    EXPECT_GT(alphaNear(alone, 10, 5), 0) << "the line at the element's origin";
    EXPECT_EQ(alphaNear(alone, 40, 45), 0);
    CGColorSpaceRelease(space);
}
