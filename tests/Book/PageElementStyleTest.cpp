// Path styles: their dictionary keys, the inner glow's passes and painting
// into a bitmap, with expected values worked out by hand.
#include "BookElementFakes.h"

#include "Book/Elements/KRPageElementStyle.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Ref<NSDictionary> dict(std::initializer_list<std::pair<const char *, id>> entries) {
    auto d = NSMutableDictionary::dictionary();
    for (const auto &[key, value] : entries) d->setObject(value, NSString::stringWithUTF8String(key));
    return d;
}
id num(double v) { return NSNumber::numberWithDouble(v); }
id str(const char *s) { return NSString::stringWithUTF8String(s); }

Ref<NSMutableDictionary> written(const Ref<KRPageElementStyle> &style) {
    auto d = NSMutableDictionary::dictionary();
    style->encodeWithDictionary(d);
    return d;
}

TEST(PageElementStyle, TextureAlphaAndShadowOffsetKeys) {
    FakePage page;
    EXPECT_EQ(KRPageElementStyle::styleWithDictionary(dict({}), &page)->fillTextureAlpha(), 1);
    auto half = KRPageElementStyle::styleWithDictionary(dict({{"FillTextureAlpha", num(0.5)}}), &page);
    EXPECT_FLOAT_EQ(half->fillTextureAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(written(half)->objectForKey("FillTextureAlpha"_ns))->floatValue(), 0.5f);
    EXPECT_EQ(written(makeRef<KRPageElementStyle>())->count(), 0u);

    struct Case {
        const char *text;
        NSSize offset;
    } cases[] = {{"3,-2", {3, -2}}, {"3", {0, 0}}, {"1,2,3", {0, 0}}, {"1e39,2", {0, 0}}};
    for (const auto &c : cases) {
        auto style = KRPageElementStyle::styleWithDictionary(dict({{"DropShadowOffset", str(c.text)}}), &page);
        EXPECT_EQ(style->dropShadowOffset(), c.offset) << c.text;
    }
    auto shadow = KRPageElementStyle::styleWithDictionary(dict({{"DropShadowOffset", str("3,-2")}}), &page);
    EXPECT_EQ(kr_cast<NSString>(written(shadow)->objectForKey("DropShadowOffset"_ns))->UTF8String(),
              std::string("3.000000,-2.000000"));
}

TEST(PageElementStyle, StrokeAndGlowKeys) {
    FakePage page;
    auto strokes = KRPageElementStyle::styleWithDictionary(
        dict({{"InnerStrokeWidth", num(2)}, {"OuterStrokeWidth", num(4)}, {"StrokeWidth", num(1)}}), &page);
    auto d = written(strokes);
    EXPECT_EQ(kr_cast<NSNumber>(d->objectForKey("InnerStrokeWidth"_ns))->intValue(), 2);
    EXPECT_EQ(kr_cast<NSNumber>(d->objectForKey("OuterStrokeWidth"_ns))->intValue(), 4);
    EXPECT_FALSE(d->objectForKey("StrokeWidth"_ns));

    auto noBlur = KRPageElementStyle::styleWithDictionary(dict({{"InnerGlowSteps", num(3)}}), &page);
    EXPECT_EQ(noBlur->innerGlowSteps(), 3);
    d = written(noBlur);
    EXPECT_FALSE(d->objectForKey("InnerGlowBlur"_ns));
    EXPECT_FALSE(d->objectForKey("InnerGlowSteps"_ns));

    // Steps below 1 (a division by them) read as the default 7.
    for (double steps : {0.0, -3.0, 0.5}) {
        auto style = KRPageElementStyle::styleWithDictionary(
            dict({{"InnerGlowBlur", num(40)}, {"InnerGlowSteps", num(steps)}}), &page);
        EXPECT_EQ(style->innerGlowSteps(), 7) << steps;
        EXPECT_EQ(style->innerGlowPasses(100, 1).size(), 7u);
    }
}

TEST(PageElementStyle, ColourStringsReadAndWriteWholeChannels) {
    FakePage page;
    auto style = KRPageElementStyle::styleWithDictionary(
        dict({{"FillColor", str("207,236,251,1")}, {"TextStyle", str("")}, {"Radius", num(6)}}), &page);
    ASSERT_TRUE(style->fillColor());
    EXPECT_FLOAT_EQ(style->fillColor()->redComponent(), 207.0f / 255);
    EXPECT_FLOAT_EQ(style->fillColor()->greenComponent(), 236.0f / 255);
    EXPECT_FLOAT_EQ(style->fillColor()->blueComponent(), 251.0f / 255);
    EXPECT_FALSE(style->textStyleName());  // an empty name is not read
    auto d = written(style);
    EXPECT_EQ(kr_cast<NSString>(d->objectForKey("FillColor"_ns))->UTF8String(),
              std::string("207.000000,236.000000,251.000000,1.000000"));
    EXPECT_EQ(kr_cast<NSNumber>(d->objectForKey("Radius"_ns))->intValue(), 6);
}

TEST(PageElementStyle, TextStyleIsResolvedOnceFromTheTheme) {
    FakePage page;
    id label = "a text style"_ns;
    page.textStyles["Labels"] = label;
    auto style = KRPageElementStyle::styleWithDictionary(dict({{"TextStyle", str("Labels")}}), &page);
    EXPECT_EQ(style->textStyleForPageRef(&page), label);
    page.textStyles.clear();
    EXPECT_EQ(style->textStyleForPageRef(&page), label);
    auto missing = KRPageElementStyle::styleWithDictionary(dict({{"TextStyle", str("None")}}), &page);
    EXPECT_FALSE(missing->textStyleForPageRef(&page));
}

TEST(PageElementStyle, GlowPassesFollowTheShapesWidth) {
    FakePage page;
    auto style = KRPageElementStyle::styleWithDictionary(
        dict({{"InnerGlowBlur", num(40)}, {"InnerGlowColor", str("255,0,0,0.7")}}), &page);
    auto narrow = style->innerGlowPasses(50, 1);  // 1.5 x 40 = 60 is not below 50
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_EQ(narrow[0].lineWidth, 0);
    EXPECT_EQ(narrow[0].alphaFactor, 3);
    auto wide = style->innerGlowPasses(100, 1);
    ASSERT_EQ(wide.size(), 7u);
    for (int k = 0; k < 7; ++k) {
        int i = 7 - k;
        EXPECT_NEAR(wide[k].lineWidth, 2 * (40.0 / 7) * i, 1e-3) << i;  // 80, 68.57, ... 11.43
        EXPECT_NEAR(wide[k].alphaFactor, 1.0 / i, 1e-6) << i;
    }
    EXPECT_NEAR(wide.back().lineWidth, 11.43, 0.01);
    EXPECT_EQ(style->innerGlowPasses(100, 2).size(), 1u);  // at scale 2 the blur is 80
}

// ---- Painting into a bitmap ----------------------------------------------------------------

struct Bitmap {
    explicit Bitmap(int w, int h) : width(w), height(h) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        context = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(space);
    }
    ~Bitmap() { CGContextRelease(context); }
    // RGBA of the pixel at (x, y) in y-up coordinates.
    const uint8_t *at(int x, int y) const {
        auto *bytes = static_cast<const uint8_t *>(CGBitmapContextGetData(context));
        return bytes + (size_t(height - 1 - y) * width + x) * 4;
    }
    int width, height;
    CGContextRef context;
};

CGPathRef squarePath(CGFloat x, CGFloat y, CGFloat side) {
    CGMutablePathRef p = CGPathCreateMutable();
    CGPathAddRect(p, nullptr, CGRectMake(x, y, side, side));
    return p;
}

TEST(PageElementStyle, NarrowGlowFillsOnceAtThreeTimesItsAlpha) {
    FakePage page;
    auto style = KRPageElementStyle::styleWithDictionary(
        dict({{"InnerGlowBlur", num(40)}, {"InnerGlowColor", str("255,0,0,0.1")}}), &page);
    Bitmap bitmap(60, 60);
    CGPathRef square = squarePath(5, 5, 50);
    style->drawPath(square, {}, bitmap.context, nullptr, true, 1, {0, 0}, true, false);
    EXPECT_NEAR(bitmap.at(30, 30)[3], 0.3 * 255, 2);
    EXPECT_NEAR(bitmap.at(30, 30)[0], 0.3 * 255, 2);
    EXPECT_EQ(bitmap.at(2, 2)[3], 0);
    Bitmap quick(60, 60);  // low resolution leaves the glow out
    style->drawPath(square, {}, quick.context, nullptr, true, 1, {0, 0}, true, true);
    EXPECT_EQ(quick.at(30, 30)[3], 0);
    CGPathRelease(square);
}

TEST(PageElementStyle, WideGlowFadesInward) {
    FakePage page;
    auto style = KRPageElementStyle::styleWithDictionary(
        dict({{"InnerGlowBlur", num(40)}, {"InnerGlowColor", str("0,0,255,0.7")}}), &page);
    Bitmap bitmap(120, 120);
    CGPathRef square = squarePath(10, 10, 100);
    style->drawPath(square, {}, bitmap.context, nullptr, false, 1, {0, 0}, true, false);
    // 3 points inside the edge all seven strokes overlap: 1 - prod(1 - 0.7 / i).
    double clear = 1;
    for (int i = 1; i <= 7; ++i) clear *= 1 - 0.7 / i;
    EXPECT_NEAR(bitmap.at(13, 60)[3], (1 - clear) * 255, 3);
    // 30 inside only the widest stroke (half width 40) and the next (34.3) reach.
    EXPECT_NEAR(bitmap.at(40, 60)[3], (1 - (1 - 0.1) * (1 - 0.7 / 6)) * 255, 3);
    EXPECT_EQ(bitmap.at(60, 60)[3], 0);  // 50 inside: no stroke reaches
    EXPECT_EQ(bitmap.at(5, 60)[3], 0);   // the clip keeps the outer half away
    CGPathRelease(square);
}

TEST(PageElementStyle, OpenPathsGetOnlyStrokes) {
    FakePage page;
    auto style = KRPageElementStyle::styleWithDictionary(
        dict({{"FillColor", str("255,0,0,1")}, {"StrokeColor", str("0,255,0,1")}, {"StrokeWidth", num(4)},
              {"DropShadowColor", str("0,0,0,1")}, {"DropShadowBlur", num(3)}}),
        &page);
    CGMutablePathRef corner = CGPathCreateMutable();
    CGPathMoveToPoint(corner, nullptr, 10, 10);
    CGPathAddLineToPoint(corner, nullptr, 50, 10);
    CGPathAddLineToPoint(corner, nullptr, 50, 50);
    Bitmap bitmap(60, 60);
    style->drawPath(corner, {}, bitmap.context, nullptr, true, 1, {0, 0}, false, false);
    EXPECT_EQ(bitmap.at(40, 20)[3], 0);  // inside the corner: no fill, no shadow
    EXPECT_EQ(bitmap.at(30, 10)[1], 255);
    EXPECT_EQ(bitmap.at(30, 10)[0], 0);
    Bitmap closed(60, 60);
    style->drawPath(corner, {}, closed.context, nullptr, true, 1, {0, 0}, true, false);
    EXPECT_EQ(closed.at(40, 20)[0], 255);  // the same path as an area is filled
    CGPathRelease(corner);
}

TEST(PageElementStyle, GradientMultipliesTopToBottom) {
    FakePage page;
    auto style = KRPageElementStyle::styleWithDictionary(
        dict({{"FillColor", str("255,255,255,1")}, {"StartingGradientColor", str("255,0,0,1")},
              {"EndingGradientColor", str("0,0,255,1")}}),
        &page);
    Bitmap bitmap(40, 110);
    CGPathRef square = squarePath(0, 5, 100);  // wider than the bitmap: only its left part shows
    style->drawPath(square, {}, bitmap.context, nullptr, true, 1, {0, 0}, true, true);
    EXPECT_NEAR(bitmap.at(10, 104)[0], 255, 4);  // top: the starting colour
    EXPECT_NEAR(bitmap.at(10, 104)[2], 0, 4);
    EXPECT_NEAR(bitmap.at(10, 6)[2], 255, 4);    // bottom: the ending colour
    EXPECT_NEAR(bitmap.at(10, 55)[0], 128, 4);   // half way
    EXPECT_NEAR(bitmap.at(10, 55)[2], 128, 4);
    EXPECT_EQ(bitmap.at(10, 2)[3], 0);
    CGPathRelease(square);
}

}  // namespace

#include "Book/Elements/KRTextElementStyle.h"

namespace {

// A text style handed to a path style is kept and named, and the page is not asked again.
TEST(PageElementStyle, SetTextStyleKeepsTheStyleAndItsName) {
    FakePage page;
    auto labels = KRTextElementStyle::styleWithString("Labels,Helvetica,9,10,Black,Left,Top"_ns,
                                                      "KRTextElementStyle-MapLabels"_ns, nullptr);
    auto style = KRPageElementStyle::styleWithDictionary(dict({{"TextStyle", str("Other")}}), &page);
    style->setTextStyle(labels.get());
    EXPECT_EQ(std::string(style->textStyleName()->UTF8String()), "KRTextElementStyle-MapLabels");
    EXPECT_EQ(style->textStyleForPageRef(&page).get(), labels.get());
    EXPECT_EQ(std::string(kr_cast<NSString>(written(style)->objectForKey("TextStyle"_ns))->UTF8String()),
              "KRTextElementStyle-MapLabels");
    style->setTextStyle(nullptr);
    EXPECT_FALSE(style->textStyleName());
    EXPECT_FALSE(style->textStyleForPageRef(&page));
}

}  // namespace
