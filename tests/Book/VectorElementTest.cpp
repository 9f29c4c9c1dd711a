// Vector art: SVG path data read into paths (case table of commands worked
// by hand), paint defaults, groups and their uses, bounds, and the art
// fitted into the element's rectangle, checked in pixels.
#include "BookElementFakes.h"

#include "Book/Elements/KRVectorElement.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

// The path as text: "M x y", "L x y", "Q cx cy x y", "C ... x y", "Z", points rounded to 0.01.
std::string describe(CGPathRef path) {
    std::ostringstream out;
    CGPathApply(path, &out, [](void *info, const CGPathElement *e) {
        auto &o = *static_cast<std::ostringstream *>(info);
        static const char *kNames[] = {"M", "L", "Q", "C", "Z"};
        static const int kPoints[] = {1, 1, 2, 3, 0};
        if (o.tellp() > 0) o << " ";
        o << kNames[e->type];
        for (int i = 0; i < kPoints[e->type]; ++i)
            o << " " << std::round(e->points[i].x * 100) / 100 << " " << std::round(e->points[i].y * 100) / 100;
    });
    return out.str();
}

std::string parsed(const char *data) {
    auto path = SVGPath::createWithSVGPath(ns(data), NSColor::blackColor(), nullptr, 1, -1, -1, false);
    return describe(path->cgPath());
}

TEST(SVGPathData, Commands) {
    struct Case {
        const char *data, *path;
    } cases[] = {
        {"M 10 10 L 20 10 20 20 Z", "M 10 10 L 20 10 L 20 20 Z"},
        {"M 10 10 20 20", "M 10 10 L 20 20"},
        {"m 5 5 l 10 0", "M 5 5 L 15 5"},
        {"M 0 0 C 0 0 10 0 10 10 S 20 20 20 10", "M 0 0 C 0 0 10 0 10 10 C 10 20 20 20 20 10"},
        {"M 0 0 L 10 10 S 20 20 20 10", "M 0 0 L 10 10 C 10 10 20 20 20 10"},
        {"M 0 0 c 1 1 2 2 3 3 s 1 0 2 2", "M 0 0 C 1 1 2 2 3 3 C 4 4 4 3 5 5"},
        {"M 0 0 L 10 20 30 Z", "M 0 0 L 10 20 Z"},
        {"M 0 0 L 10 10 # L 20 20", "M 0 0 L 10 10"},
        {"M10-20L1.5.5", "M 10 -20 L 1.5 0.5"},
        {"M 0 0 Q 10 0 10 10 T 20 20", "M 0 0 Q 10 0 10 10 Q 10 20 20 20"},
        {"M 0 0 T 5 5", "M 0 0 Q 0 0 5 5"},
        {"M 1e1,2E-1 h 5 v -3 H 0 V 0 z l 1 1", "M 10 0.2 L 15 0.2 L 15 -2.8 L 0 -2.8 L 0 0 Z L 11 1.2"},
        {"M 3 4 q 1 1 2 0 t 2 0", "M 3 4 Q 4 5 5 4 Q 6 3 7 4"},
        {"", ""},
        {"10 10 L 5 5", ""},
        {"M 1 2 L 3", "M 1 2"},
        {"M 0 0 ZM 5 5 L 6 6", "M 0 0 Z M 5 5 L 6 6"},
    };
    for (const Case &c : cases) EXPECT_EQ(parsed(c.data), c.path) << c.data;
}

TEST(SVGPathData, ArcsAreLoggedAndSkipped) {
    testing::internal::CaptureStderr();
    std::string path = parsed("M 0 0 A 5 5 0 0 1 10 10 L 1 1");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(path, "M 0 0 L 1 1");
    size_t count = 0;
    for (size_t at = log.find("NOT DONE"); at != std::string::npos; at = log.find("NOT DONE", at + 1)) ++count;
    EXPECT_EQ(count, 1u) << log;
    EXPECT_NE(log.find("processAbsoluteElipticalArcWithRx:ry:xar:laf:sf:x:y: NOT DONE"), std::string::npos);
}

TEST(SVGPathData, TransformedBounds) {
    struct Case {
        CGRect rect;
        CGAffineTransform t;
        CGRect bounds;
    } cases[] = {
        {CGRectMake(0, 0, 10, 10), CGAffineTransformMake(2, 0, 0, 2, 5, 5), CGRectMake(5, 5, 20, 20)},
        {CGRectMake(0, 0, 10, 20), CGAffineTransformMake(0, 1, -1, 0, 0, 0), CGRectMake(-20, 0, 20, 10)},
        {CGRectMake(1, 1, 2, 2), CGAffineTransformMake(-1, 0, 0, 1, 0, 0), CGRectMake(-3, 1, 2, 2)},
    };
    for (const Case &c : cases) EXPECT_EQ(KRTransformedRectBounds(c.rect, c.t), c.bounds);
    EXPECT_TRUE(CGRectIsNull(KRTransformedRectBounds(CGRectNull, CGAffineTransformMake(2, 0, 0, 2, 5, 5))));
}

Ref<NSDictionary> item(std::initializer_list<std::pair<const char *, id>> entries) {
    auto d = NSMutableDictionary::dictionary();
    for (const auto &[key, value] : entries) d->setObject(value, ns(key));
    return d;
}

Ref<KRVectorElement> vector(FakePage &page, const Ref<NSArray> &paths, NSSize size = {160, 160}) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject("KRVectorElement"_ns, "Class"_ns);
    d->setObject(NSNumber::numberWithDouble(size.width / 2), "X"_ns);
    d->setObject(NSNumber::numberWithDouble(size.height / 2), "Y"_ns);
    d->setObject(NSNumber::numberWithDouble(size.width), "Width"_ns);
    d->setObject(NSNumber::numberWithDouble(size.height), "Height"_ns);
    d->setObject(paths, "Paths"_ns);
    return kr_cast<KRVectorElement>(KRPageElement::loadElementFromDict(d, &page, "Test Theme"_ns, nullptr));
}

struct Bitmap {
    explicit Bitmap(int side) : side(side), pixels(size_t(4 * side * side), 0) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        context = CGBitmapContextCreate(pixels.data(), side, side, 8, side * 4, space, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(space);
    }
    ~Bitmap() { CGContextRelease(context); }
    // RGBA of the pixel whose lower-left corner is (x, y), y up.
    const uint8_t *at(int x, int y) const { return &pixels[(size_t(side - 1 - y) * side + x) * 4]; }
    int side;
    std::vector<uint8_t> pixels;
    CGContextRef context;
};

TEST(VectorElement, ArtIsFittedIntoTheElementWithYDown) {
    FakePage page;
    auto squares = item({{"Type", ns("SVGPath")},
                         {"Path", ns("M 10 10 L 12 10 L 12 12 L 10 12 Z M 88 88 L 90 88 L 90 90 L 88 90 Z")}});
    auto e = vector(page, NSArray::arrayWithObjects(squares));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->pathBounds(), CGRectMake(10, 10, 80, 80));
    Bitmap b(160);
    e->_drawPathInContext(b.context, 1, 1);
    EXPECT_EQ(b.at(1, 157)[3], 255);    // (10, 10) lands at the top left
    EXPECT_EQ(b.at(0, 159)[0], 0);      // filled black by default
    EXPECT_EQ(b.at(158, 1)[3], 255);    // (90, 90) at the bottom right
    EXPECT_EQ(b.at(80, 80)[3], 0);
    EXPECT_EQ(b.at(1, 1)[3], 0);
}

TEST(VectorElement, PaintDefaults) {
    FakePage page;
    struct Case {
        std::vector<std::pair<const char *, const char *>> keys;
        uint8_t r, g, b;
        bool filled;
    } cases[] = {
        {{}, 0, 0, 0, true},                                // filled black
        {{{"FillColor", "none"}}, 255, 0, 0, false},        // stroked in the context's red
        {{{"FillColor", "none"}, {"BorderColor", "0,0,255,1"}}, 0, 0, 255, false},
        {{{"FillColor", "0,255,0,1"}}, 0, 255, 0, true},
    };
    for (const Case &c : cases) {
        auto d = NSMutableDictionary::dictionary();
        d->setObject("SVGPath"_ns, "Type"_ns);
        d->setObject("M 0 0 L 100 0 L 100 100 L 0 100 Z"_ns, "Path"_ns);
        d->setObject(NSNumber::numberWithDouble(20), "BorderWidth"_ns);
        for (const auto &[k, v] : c.keys) d->setObject(ns(v), ns(k));
        auto e = vector(page, NSArray::arrayWithObjects(d));
        Bitmap b(160);
        CGContextSetRGBStrokeColor(b.context, 1, 0, 0, 1);
        e->_drawPathInContext(b.context, 1, 1);
        const uint8_t *edge = b.at(1, 80);  // on the outline
        EXPECT_EQ(edge[0], c.r);
        EXPECT_EQ(edge[1], c.g);
        EXPECT_EQ(edge[2], c.b);
        EXPECT_EQ(edge[3], 255);
        EXPECT_EQ(b.at(80, 80)[3], c.filled ? 255 : 0);
    }
}

TEST(VectorElement, GroupsUsesAndBounds) {
    FakePage page;
    auto member = item({{"Type", ns("SVGPath")}, {"Path", ns("M 0 0 L 10 0 L 10 10 Z")}});
    auto group = item({{"Type", ns("SVGSubPath")}, {"Name", ns("Leaf")},
                       {"Paths", NSArray::arrayWithObjects(member, item({{"Type", ns("Other")}}))}});
    auto use = item({{"Type", ns("SVGUseSubPath")}, {"Name", ns("Leaf")}, {"Matrix", ns("2,0,0,2,5,5")}});
    auto e = vector(page, NSArray::arrayWithObjects(group, use));
    ASSERT_TRUE(e);
    ASSERT_EQ(e->paths().size(), 1u);
    EXPECT_EQ(e->subPaths().at("Leaf").size(), 1u);
    EXPECT_EQ(e->pathBounds(), CGRectMake(5, 5, 20, 20));

    // A use before its group draws nothing; so does a lone horizontal line.
    auto early = vector(page, NSArray::arrayWithObjects(use, group));
    EXPECT_EQ(early->pathBounds(), CGRectZero);
    auto flat = vector(page, NSArray::arrayWithObjects(item({{"Type", ns("SVGPath")}, {"Path", ns("M 0 5 L 50 5")}})));
    EXPECT_EQ(flat->pathBounds(), CGRectZero);
    Bitmap b(160);
    flat->_drawPathInContext(b.context, 1, 1);
    for (uint8_t v : b.pixels) ASSERT_EQ(v, 0);

    // The stored array is written back as read.
    auto d = NSMutableDictionary::dictionary();
    e->encodeWithDictionary(d);
    EXPECT_EQ(kr_cast<NSArray>(d->objectForKey("Paths"_ns)).get(), e->archiveArray().get());
    EXPECT_EQ(kr_cast<NSArray>(d->objectForKey("Paths"_ns))->count(), 2u);
    auto copy = kr_cast<KRVectorElement>(e->copyWithZone(nullptr));
    EXPECT_EQ(copy->paths()[0].use.get(), e->paths()[0].use.get());
}

TEST(VectorElement, ShortColourAndMatrixStringsMakeNoElement) {
    FakePage page;
    auto shortColour = item({{"Type", ns("SVGPath")}, {"Path", ns("M 0 0 L 1 1")}, {"FillColor", ns("1,2")}});
    EXPECT_FALSE(vector(page, NSArray::arrayWithObjects(shortColour)));
    auto shortMatrix = item({{"Type", ns("SVGUseSubPath")}, {"Name", ns("X")}, {"Matrix", ns("1,0,0")}});
    EXPECT_FALSE(vector(page, NSArray::arrayWithObjects(shortMatrix)));
    auto caps = item({{"Type", ns("SVGPath")}, {"BorderLineCap", ns("round")}, {"BorderLineJoin", ns("Bevel")},
                      {"FillRule", ns("evenodd")}});
    auto e = vector(page, NSArray::arrayWithObjects(caps));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->paths()[0].path->strokeLineCap(), 1);
    EXPECT_EQ(e->paths()[0].path->strokeLineJoin(), -1);
    EXPECT_TRUE(e->paths()[0].path->fillEvenOdd());
    EXPECT_EQ(e->paths()[0].path->strokeWidth(), 1);
}

}  // namespace
