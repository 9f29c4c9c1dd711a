// Mattes: window placement and layers, the board with its cut bevels, crop
// rectangles, resizing and hit tests; pixels worked out by hand.
#include "BookElementFakes.h"

#include "Book/Elements/KRMatteElement.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

id num(double v) { return NSNumber::numberWithDouble(v); }

Ref<NSMutableDictionary> window(double w, double h, double rx, double ry) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(num(w), "Width"_ns);
    d->setObject(num(h), "Height"_ns);
    d->setObject(num(rx), "RelativeX"_ns);
    d->setObject(num(ry), "RelativeY"_ns);
    return d;
}

// A 200 x 100 matte with its lower-left corner at (0, 0).
Ref<KRMatteElement> matte(FakePage &page, Ref<NSArray> windows, std::initializer_list<std::pair<const char *, id>> more = {}) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject("KRMatteElement"_ns, "Class"_ns);
    d->setObject(num(200), "Width"_ns);
    d->setObject(num(100), "Height"_ns);
    d->setObject(num(100), "X"_ns);
    d->setObject(num(50), "Y"_ns);
    d->setObject("255,255,255,1"_ns, "FillColor"_ns);
    d->setObject(windows, "WindowElements"_ns);
    for (const auto &[key, value] : more) d->setObject(value, NSString::stringWithUTF8String(key));
    return kr_cast<KRMatteElement>(KRPageElement::loadElementFromDict(d, &page, nullptr, nullptr));
}

TEST(MatteElement, WindowsSitCentredAndShiftedAndKeepTheirArrayPlace) {
    FakePage page;
    auto bad = NSMutableDictionary::dictionary();
    bad->setObject("NSFileManager"_ns, "Class"_ns);
    auto m = matte(page, NSArray::arrayWithObjects(window(40, 20, 10, -5), bad, window(10, 10, 0, 0)));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->windowElements().size(), 2u);
    EXPECT_EQ(m->windowElements()[0]->location(), (NSPoint{90, 35}));
    EXPECT_EQ(m->windowElements()[0]->layer(), 0);
    EXPECT_EQ(m->windowElements()[1]->layer(), 2);
    EXPECT_EQ(m->windowElements()[1]->location(), (NSPoint{95, 45}));
    auto d = NSMutableDictionary::dictionary();
    m->encodeWithDictionary(d);
    EXPECT_EQ(kr_cast<NSArray>(d->objectForKey("WindowElements"_ns))->count(), 2u);
    EXPECT_EQ(kr_cast<NSNumber>(d->objectForKey("BevelThickness"_ns))->floatValue(), 0);
    EXPECT_FALSE(d->objectForKey("OvalWindow"_ns));
    EXPECT_EQ(m->containedElementAtPoint({100, 45}, false), m->windowElements()[0].get());
    EXPECT_EQ(m->containedElementAtPoint({10, 10}, false), m.get());  // the board
}

struct Canvas {
    Canvas() {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        c = CGBitmapContextCreate(nullptr, 200, 100, 8, 800, space, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(space);
        CGContextTranslateCTM(c, 100, 50);  // the page draws with the origin at the matte's centre
    }
    ~Canvas() { CGContextRelease(c); }
    const uint8_t *at(int x, int y) const {
        return static_cast<const uint8_t *>(CGBitmapContextGetData(c)) + ((99 - y) * 200 + x) * 4;
    }
    CGContextRef c;
};

TEST(MatteElement, BoardWithCutBevelsAroundEachWindow) {
    FakePage page;
    // Window (80, 30, 40, 40); bevel 6 wide around it.
    auto m = matte(page, NSArray::arrayWithObjects(window(40, 40, 0, 0)), {{"BevelThickness", num(6)}});
    ASSERT_TRUE(m);
    Canvas canvas;
    m->fillPageContext(canvas.c, nullptr, {-100, -50}, 1, 1, false, 1);
    EXPECT_EQ(canvas.at(20, 20)[0], 255);  // the board
    EXPECT_EQ(canvas.at(100, 50)[3], 0);   // the opening
    const uint8_t *left = canvas.at(77, 50);  // default left shade multiplied over white
    EXPECT_NEAR(left[0], 0.886 * 255, 2);
    EXPECT_NEAR(left[2], 0.839 * 255, 2);
    EXPECT_NEAR(canvas.at(123, 50)[0], 0.886 * 255, 2);  // right: the left colour
    EXPECT_NEAR(canvas.at(100, 73)[1], 0.89 * 255, 2);   // top default
    EXPECT_EQ(canvas.at(100, 27)[0], 255);               // bottom: overlay on white stays white
    EXPECT_EQ(canvas.at(100, 27)[3], 255);
    EXPECT_EQ(canvas.at(70, 50)[1], 255);                // past the bevel

    auto oval = matte(page, NSArray::arrayWithObjects(window(40, 40, 0, 0)),
                      {{"BevelThickness", num(6)}, {"OvalWindow", NSNumber::numberWithBool(true)}});
    Canvas round;
    oval->fillPageContext(round.c, nullptr, {-100, -50}, 1, 1, false, 1);
    EXPECT_EQ(round.at(77, 50)[1], 255);  // no bevel
    EXPECT_EQ(round.at(100, 50)[3], 0);
    EXPECT_EQ(round.at(82, 32)[0], 255);  // outside the ellipse, inside its rectangle: board
}

// A window of a photo element, its hole empty.
Ref<NSMutableDictionary> emptyHole(double rx) {
    auto d = window(40, 40, rx, 0);
    d->setObject("KRImageElement"_ns, "Class"_ns);
    return d;
}

// An empty hole draws nothing on a sheet, a print or a slide (codes 2 to 5),
// only its placeholder on screen and in thumbnails (1 and 0): there a matte
// round nothing but empty holes draws nothing either; a window that is no
// hole keeps its board on every sheet.
TEST(MatteElement, OnOutputAMatteRoundOnlyEmptyHolesDrawsNothing) {
    const struct {
        int resolution;
        std::vector<Ref<NSMutableDictionary>> windows;
        bool board;
    } cases[] = {
        {2, {emptyHole(0)}, false},
        {3, {emptyHole(-50), emptyHole(50)}, false},
        {4, {emptyHole(0)}, false},
        {1, {emptyHole(0)}, true},
        {0, {emptyHole(0)}, true},
        {2, {window(40, 40, 0, 0)}, true},
        {2, {emptyHole(-50), window(40, 40, 50, 0)}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.resolution << ", " << c.windows.size() << " windows");
        FakePage page;
        auto windows = NSMutableArray::array();
        for (const auto &w : c.windows) windows->addObject(w);
        auto m = matte(page, windows, {{"BevelThickness", num(6)}});
        ASSERT_TRUE(m);
        ASSERT_EQ(m->windowElements().size(), c.windows.size());
        Canvas onPage, alone;
        m->fillPageContext(onPage.c, nullptr, {-100, -50}, 1, 1, false, c.resolution);
        m->fillElementContext(alone.c, 1, 1, c.resolution);
        EXPECT_EQ(onPage.at(10, 90)[3], c.board ? 255 : 0);  // the board's upper left, past every window
        EXPECT_EQ(alone.at(10, 90)[3], c.board ? 255 : 0);
    }
}

TEST(MatteElement, CropAndResize) {
    FakePage page;
    page.size = {600, 800};
    auto m = matte(page, NSArray::arrayWithObjects(window(40, 20, -50, 0), window(40, 20, 50, 0)));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cropRect(1), (NSRect{{0, 0}, {200, 100}}));  // smaller than the page: its own
    page.size = {200, 800};
    EXPECT_EQ(m->cropRect(1), (NSRect{{30, 40}, {140, 20}}));  // as wide as the page: its windows
    m->setSizeAndLocation({{0, 0}, {400, 200}});
    EXPECT_EQ(m->windowElements()[0]->location(), (NSPoint{60, 80}));
    EXPECT_EQ(m->windowElements()[0]->size(), (NSSize{80, 40}));
    m->moveX(0.5f, 1.5f);
    EXPECT_EQ(m->location(), (NSPoint{0, 1}));
    EXPECT_EQ(m->windowElements()[1]->location(), (NSPoint{260, 81}));
}

}  // namespace
