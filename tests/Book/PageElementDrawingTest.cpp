// The base element's frame drawn into bitmaps: borders, corners, outlines,
// gradients, bevels, the reflection and the selection frame, with pixels
// worked out by hand from the element's rectangle.
#include "BookElementFakes.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Bitmap {
    Bitmap(int w, int h) : width(w), height(h) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        context = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(space);
    }
    ~Bitmap() { CGContextRelease(context); }
    // RGBA of the pixel whose lower-left corner is (x, y), y up.
    const uint8_t *at(int x, int y) const {
        return static_cast<const uint8_t *>(CGBitmapContextGetData(context)) + (size_t(height - 1 - y) * width + x) * 4;
    }
    int width, height;
    CGContextRef context;
};

Ref<KRPageElement> load(FakePage &page, std::initializer_list<std::pair<const char *, id>> entries) {
    auto d = NSMutableDictionary::dictionary();
    for (const auto &[key, value] : entries) d->setObject(value, NSString::stringWithUTF8String(key));
    return KRPageElement::loadElementFromDict(d, &page, nullptr, nullptr);
}
id num(double v) { return NSNumber::numberWithDouble(v); }

TEST(PageElementDrawing, BorderFactorsWinOverWidths) {
    FakePage page;
    auto e = load(page, {{"BorderColor", "0,0,0,1"_ns}, {"BorderLeft", num(3)}, {"BorderRight", num(3)},
                         {"BorderFactorLeft", num(2)}, {"BorderTop", num(4)}});
    ASSERT_TRUE(e);
    auto [l, r, t, b] = e->borderWidthsForDrawingSize({300, 200}, 2);
    EXPECT_FLOAT_EQ(l, 6);  // 2 percent of the larger side
    EXPECT_FLOAT_EQ(r, 6);  // width 3 at scale 2
    EXPECT_FLOAT_EQ(t, 8);
    EXPECT_FLOAT_EQ(b, 0);
}

TEST(PageElementDrawing, BorderWithoutGapEndsAtTheDrawingRectangle) {
    FakePage page;
    auto e = load(page, {{"Width", num(100)}, {"Height", num(60)}, {"BorderColor", "255,0,0,1"_ns},
                         {"BorderTop", num(10)}, {"BorderBottom", num(10)}, {"BorderLeft", num(10)},
                         {"BorderRight", num(10)}});
    ASSERT_TRUE(e);
    Bitmap bitmap(120, 80);
    e->drawStrokeAndFillInContext(bitmap.context, {10, 10}, 1, 1, 1);
    EXPECT_EQ(bitmap.at(10, 40)[0], 255);  // outer edge of the left border
    EXPECT_EQ(bitmap.at(19, 40)[0], 255);  // its inner edge
    EXPECT_EQ(bitmap.at(20, 40)[3], 0);
    EXPECT_EQ(bitmap.at(9, 40)[3], 0);
    EXPECT_EQ(bitmap.at(10, 10)[0], 255);  // corners are covered
    EXPECT_EQ(bitmap.at(109, 69)[0], 255);
    EXPECT_EQ(bitmap.at(110, 70)[3], 0);
}

TEST(PageElementDrawing, HalfTransparentBorderKeepsOneCoatAtTheCorners) {
    FakePage page;
    auto e = load(page, {{"Width", num(100)}, {"Height", num(60)}, {"BorderColor", "0,0,255,0.5"_ns},
                         {"BorderTop", num(10)}, {"BorderLeft", num(10)}});
    Bitmap bitmap(120, 80);
    e->drawStrokeAndFillInContext(bitmap.context, {10, 10}, 1, 1, 1);
    EXPECT_NEAR(bitmap.at(12, 67)[3], 128, 2);  // top and left strokes meet: still one coat
    EXPECT_NEAR(bitmap.at(12, 40)[3], 128, 2);
}

TEST(PageElementDrawing, InvertedCornersAreScoopedOutOfTheFill) {
    FakePage page;
    struct Case {
        double radius;
        bool cornerFilled;
    } cases[] = {{-8, false}, {0, true}, {8, false}};
    for (const auto &c : cases) {
        auto e = load(page, {{"Width", num(60)}, {"Height", num(40)}, {"FillColor", "0,255,0,1"_ns},
                             {"LowerLeftRadius", num(c.radius)}});
        Bitmap bitmap(80, 60);
        e->drawStrokeAndFillInContext(bitmap.context, {10, 10}, 1, 1, 1);
        EXPECT_EQ(bitmap.at(11, 11)[3] == 255, c.cornerFilled) << c.radius;
        EXPECT_EQ(bitmap.at(40, 30)[1], 255) << c.radius;
    }
    // Inverted: a quarter circle of radius 8 around the corner point is cut away, (6, 6) in is kept.
    auto scooped = load(page, {{"Width", num(60)}, {"Height", num(40)}, {"FillColor", "0,255,0,1"_ns},
                               {"LowerLeftRadius", num(-8)}});
    Bitmap bitmap(80, 60);
    scooped->drawStrokeAndFillInContext(bitmap.context, {10, 10}, 1, 1, 1);
    EXPECT_EQ(bitmap.at(16, 16)[1], 255);
    EXPECT_EQ(bitmap.at(14, 14)[3], 0);
}

TEST(PageElementDrawing, EquilateralOutlines) {
    FakePage page;
    struct Case {
        int sides;
        CGRect bounds;
    } cases[] = {{3, {{-43.30f, -25}, {86.60f, 75}}},
                 {6, {{-50, -43.30f}, {100, 86.60f}}},
                 {4, {{0, 0}, {100, 120}}},
                 {0, {{0, 0}, {100, 120}}}};
    for (const auto &c : cases) {
        auto e = load(page, {{"EquilateralSides", num(c.sides)}});
        CGMutablePathRef path = e->clippingPath(1, {{0, 0}, {100, 120}});
        CGRect b = CGPathGetBoundingBox(path);
        EXPECT_NEAR(b.origin.x, c.bounds.origin.x, 0.01) << c.sides;
        EXPECT_NEAR(b.origin.y, c.bounds.origin.y, 0.01) << c.sides;
        EXPECT_NEAR(b.size.width, c.bounds.size.width, 0.01) << c.sides;
        EXPECT_NEAR(b.size.height, c.bounds.size.height, 0.01) << c.sides;
        CGPathRelease(path);
    }
}

TEST(PageElementDrawing, MirroredGradientHasTheStartColourAtBothEnds) {
    FakePage page;
    auto gradient = NSMutableDictionary::dictionary();
    gradient->setObject("Reflected"_ns, "Type"_ns);
    gradient->setObject("255,0,0,1"_ns, "StartColor"_ns);
    gradient->setObject("0,0,255,1"_ns, "EndColor"_ns);
    gradient->setObject("0,0"_ns, "StartPoint"_ns);
    gradient->setObject("100,0"_ns, "EndPoint"_ns);
    auto e = load(page, {{"Width", num(100)}, {"Height", num(20)}, {"Gradient", gradient}});
    Bitmap bitmap(100, 20);
    e->drawStrokeAndFillInContext(bitmap.context, {0, 0}, 1, 1, 1);
    EXPECT_GT(bitmap.at(1, 10)[0], 245);
    EXPECT_GT(bitmap.at(98, 10)[0], 245);
    EXPECT_GT(bitmap.at(50, 10)[2], 245);
    EXPECT_LT(bitmap.at(50, 10)[0], 10);
    EXPECT_NEAR(bitmap.at(25, 10)[0], 128, 6);
}

TEST(PageElementDrawing, BevelsTakeTheDefaultColours) {
    FakePage page;
    auto e = load(page, {{"Width", num(40)}, {"Height", num(40)}, {"BevelThickness", num(5)},
                         {"TopBevelColor", "0,0,0,1"_ns}});
    Bitmap bitmap(60, 60);
    e->drawStrokeAndFillInContext(bitmap.context, {10, 10}, 1, 1, 1);
    const uint8_t *left = bitmap.at(7, 30);
    EXPECT_NEAR(left[0], 0.886 * 255, 1);
    EXPECT_NEAR(left[1], 0.862 * 255, 1);
    EXPECT_NEAR(left[2], 0.839 * 255, 1);
    EXPECT_NEAR(bitmap.at(52, 30)[0], 0.886 * 255, 1);  // right: the left colour
    EXPECT_EQ(bitmap.at(30, 52)[0], 0);                 // top: its own colour
    EXPECT_EQ(bitmap.at(30, 52)[3], 255);
    EXPECT_NEAR(bitmap.at(30, 7)[0], 0.945 * 255, 1);   // bottom default
    EXPECT_EQ(bitmap.at(30, 30)[3], 0);
}

TEST(PageElementDrawing, ReflectionFadesBelowTheElement) {
    FakePage page;
    auto e = load(page, {{"Width", num(100)}, {"Height", num(50)}, {"FillColor", "255,0,0,1"_ns},
                         {"Reflection", NSNumber::numberWithBool(true)}});
    Bitmap bitmap(100, 120);
    e->fillPageContext(bitmap.context, nullptr, {0, 60}, 1, 1, false, 1);
    EXPECT_EQ(bitmap.at(50, 80)[0], 255);
    EXPECT_NEAR(bitmap.at(50, 59)[3], 0.5 * (1 - 0.5 / 22.5) * 255, 2);  // next to the element
    EXPECT_NEAR(bitmap.at(50, 48)[3], 0.5 * (1 - 11.5 / 22.5) * 255, 2);
    EXPECT_EQ(bitmap.at(50, 30)[3], 0);  // past 0.45 of the height
    EXPECT_FLOAT_EQ(e->alpha(), 1);
}

TEST(PageElementDrawing, ReflectionOfAnElementTooLargeForABufferIsLeftOut) {
    FakePage page;
    page.precise = true;
    for (double side : {1e5, 1e6}) {  // 4e10 and 4e12 bytes
        auto e = load(page, {{"Width", num(side)}, {"Height", num(side)}, {"FillColor", "255,0,0,1"_ns},
                             {"Reflection", NSNumber::numberWithBool(true)}});
        ASSERT_TRUE(e);
        Bitmap bitmap(10, 10);
        e->fillPageContext(bitmap.context, nullptr, {0, 0}, 1, 1, false, 1);
        EXPECT_EQ(bitmap.at(5, 5)[0], 255) << side;  // the element itself is still drawn
    }
}

TEST(PageElementDrawing, SelectionFrameAndKnobs) {
    FakePage page;
    auto e = load(page, {{"Width", num(40)}, {"Height", num(20)}});
    Bitmap plain(80, 60);
    e->drawSelectionInContext(plain.context, {20, 20}, 1);
    const uint8_t *edge = plain.at(14, 30);  // F starts 6 left of the element
    EXPECT_NEAR(edge[2], 0.84 * 255, 2);
    EXPECT_EQ(edge[3], 255);
    EXPECT_NEAR(plain.at(30, 30)[3], 128, 2);  // the half-transparent inside
    e->setResizeModeEnabled(true);
    Bitmap knobs(80, 60);
    e->drawSelectionInContext(knobs.context, {20, 20}, 1);
    EXPECT_EQ(knobs.at(40, 14)[0], 255);  // white knob in the middle of the bottom edge
    EXPECT_EQ(knobs.at(40, 14)[1], 255);
    e->setResizeModeEnabled(false);
    e->setRotateModeEnabled(true);
    Bitmap corners(80, 60);
    e->drawSelectionInContext(corners.context, {20, 20}, 1);
    EXPECT_LT(corners.at(40, 14)[0], 200);  // only corner knobs when rotating
}

}  // namespace

namespace {

TEST(PageElementDrawing, WarpedShadowFollowsItsCornersAndBends) {
    FakePage page;
    auto shadow = NSMutableDictionary::dictionary();
    shadow->setObject("0,0,0,1"_ns, "Color"_ns);
    shadow->setObject("-4,-6"_ns, "ShadowLowerLeftOffset"_ns);
    shadow->setObject(num(5), "ShadowUpperRightRadius"_ns);
    shadow->setObject("0,-10"_ns, "ShadowBottomBend"_ns);
    auto e = load(page, {{"Width", num(100)}, {"Height", num(50)}, {"Shadow", shadow}});
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->dropShadowIsWarped());
    CGMutablePathRef path = e->warpedShadowPath({0, 0}, 2);
    CGRect b = CGPathGetBoundingBox(path);
    EXPECT_NEAR(b.origin.x, -8, 0.01);  // the lower-left corner moved by (-4, -6) x 2
    EXPECT_NEAR(b.origin.x + b.size.width, 200, 0.01);
    EXPECT_NEAR(b.origin.y + b.size.height, 100, 0.01);
    EXPECT_LT(b.origin.y, -12);  // the bottom bends down past the moved corner
    CGPathRelease(path);
    Bitmap bitmap(220, 120);
    CGContextTranslateCTM(bitmap.context, 10, 10);
    e->drawShadowInContext(bitmap.context, {0, 0}, 1);
    EXPECT_NEAR(bitmap.at(60, 35)[3], 0.75 * 255, 2);
    EXPECT_EQ(bitmap.at(112, 35)[3], 0);
    auto bendsOnly = NSMutableDictionary::dictionary();
    bendsOnly->setObject("0,-10"_ns, "ShadowBottomBend"_ns);
    bendsOnly->setObject(num(3), "Blur"_ns);
    EXPECT_FALSE(load(page, {{"Shadow", bendsOnly}})->dropShadowIsWarped());
}

}  // namespace

namespace {

CGImageRef solidImage(CGFloat r, CGFloat g, CGFloat b) {
    Bitmap tile(10, 10);
    CGContextSetRGBFillColor(tile.context, r, g, b, 1);
    CGContextFillRect(tile.context, CGRectMake(0, 0, 10, 10));
    return CGBitmapContextCreateImage(tile.context);
}

TEST(PageElementDrawing, TextureTilesFallBackToAHundred) {
    FakePage page;
    struct Case {
        const char *width, *height;
        bool turned;
        NSSize pattern, layer;
    } cases[] = {{"0", "50", false, {200, 200}, {100, 100}},
                 {"30", "40", false, {60, 80}, {30, 40}},
                 {"30.7", "40", true, {80, 61}, {40, 30.7f}}};
    for (const auto &c : cases) {
        auto e = load(page, {{"FillTextureTileWidth", NSString::stringWithUTF8String(c.width)},
                             {"FillTextureTileHeight", NSString::stringWithUTF8String(c.height)},
                             {"RotateToFit", NSNumber::numberWithBool(c.turned)}});
        EXPECT_EQ(e->textureTileSize(2, true), c.pattern) << c.width;
        EXPECT_EQ(e->textureTileSize(2, false), c.layer) << c.width;
    }
}

TEST(PageElementDrawing, TexturePatternFillsTheFrame) {
    FakePage page;
    page.textureImage = solidImage(1, 0, 0);
    struct Case {
        const char *alpha;
        int red;
    } cases[] = {{"0", 255}, {"0.5", 128}, {"1", 255}};
    for (const auto &c : cases) {
        auto e = load(page, {{"Width", num(40)}, {"Height", num(30)}, {"FillTexture", "Paper"_ns},
                             {"FillTextureTileWidth", num(10)}, {"FillTextureTileHeight", num(10)},
                             {"FillTextureAlpha", NSString::stringWithUTF8String(c.alpha)}});
        Bitmap bitmap(60, 50);
        e->drawStrokeAndFillInContext(bitmap.context, {10, 10}, 1, 1, 1);
        EXPECT_NEAR(bitmap.at(25, 25)[0], c.red, 2) << c.alpha;  // 0 means fully opaque
        EXPECT_NEAR(bitmap.at(49, 39)[0], c.red, 2) << c.alpha;
        EXPECT_EQ(bitmap.at(51, 25)[3], 0);
        EXPECT_EQ(page.lastTextureSize, (NSSize{10, 10}));
    }
    page.preciseTiling = true;  // precise tiling goes through texture layers; none here
    auto layered = load(page, {{"Width", num(40)}, {"Height", num(30)}, {"FillTexture", "Paper"_ns}});
    Bitmap bitmap(60, 50);
    layered->drawStrokeAndFillInContext(bitmap.context, {10, 10}, 1, 1, 1);
    EXPECT_EQ(bitmap.at(25, 25)[3], 0);
    CGImageRelease(page.textureImage);
}

TEST(PageElementDrawing, DropTargetHoleIsOutlined) {
    FakePage page;
    auto e = load(page, {{"Width", num(40)}, {"Height", num(30)}});
    Bitmap plain(60, 50);
    e->drawStrokeAndFillInContext(plain.context, {10, 10}, 1, 1, 1);
    EXPECT_EQ(plain.at(10, 25)[3], 0);
    page.dropTarget = e.get();
    Bitmap hovered(60, 50);
    e->drawStrokeAndFillInContext(hovered.context, {10, 10}, 1, 1, 1);
    EXPECT_EQ(hovered.at(10, 25)[0], 255);  // a 2-unit line on the frame's edge
    EXPECT_NEAR(hovered.at(10, 25)[1], 204, 1);
    EXPECT_EQ(hovered.at(10, 25)[2], 0);
}

}  // namespace

namespace {

TEST(PageElementDrawing, OvalBevelsShadeFromTopToBottom) {
    FakePage page;
    auto shaded = load(page, {{"Width", num(40)}, {"Height", num(80)}, {"IsOval", NSNumber::numberWithBool(true)},
                              {"BevelThickness", num(10)}, {"TopBevelColor", "255,0,0,1"_ns},
                              {"BottomBevelColor", "0,0,255,1"_ns}});
    Bitmap bitmap(80, 120);
    shaded->drawStrokeAndFillInContext(bitmap.context, {20, 20}, 1, 1, 1);
    // The ring's top (y about 105) is red, its bottom (y about 14) blue.
    EXPECT_GT(bitmap.at(40, 106)[0], 230);
    EXPECT_GT(bitmap.at(40, 13)[2], 230);
    EXPECT_EQ(bitmap.at(40, 60)[3], 0);  // the oval itself
    auto plain = load(page, {{"Width", num(40)}, {"Height", num(80)}, {"IsOval", NSNumber::numberWithBool(true)},
                             {"BevelThickness", num(10)}, {"TopBevelColor", "255,0,0,1"_ns}});
    Bitmap flat(80, 120);
    plain->drawStrokeAndFillInContext(flat.context, {20, 20}, 1, 1, 1);
    EXPECT_GT(flat.at(40, 13)[0], 230);  // one colour all round without a bottom colour
}

}  // namespace
