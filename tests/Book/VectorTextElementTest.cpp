// Outlined text boxes: the glyph outline starts on the baseline at the
// element's corner and only the letters show the element's fill.
#include "BookElementFakes.h"

#include "Book/Elements/KRVectorTextElement.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

Ref<KRVectorTextElement> outlined(FakePage &page, const char *text) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject("KRVectorTextElement"_ns, "Class"_ns);
    d->setObject(NSString::stringWithUTF8String(text), "Text"_ns);
    d->setObject("Big"_ns, "TextStyle"_ns);
    d->setObject("255,0,0,1"_ns, "FillColor"_ns);
    d->setObject(NSNumber::numberWithDouble(100), "X"_ns);
    d->setObject(NSNumber::numberWithDouble(30), "Y"_ns);
    d->setObject(NSNumber::numberWithDouble(200), "Width"_ns);
    d->setObject(NSNumber::numberWithDouble(60), "Height"_ns);
    return kr_cast<KRVectorTextElement>(KRPageElement::loadElementFromDict(d, &page, "Test Theme"_ns, nullptr));
}

TEST(VectorTextElement, OnlyTheLettersShowTheFill) {
    FakePage page;
    auto style = KRTextElementStyle::styleWithString("Big,Helvetica,36,40,Black,Left,Top"_ns, "Big"_ns, nullptr);
    page.textStyles["Big"] = style;
    auto e = outlined(page, "HI");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->isTextElement());
    // The glyphs' box: every point but the opening move to the origin.
    struct Box {
        bool first = true;
        CGRect r = CGRectNull;
    } glyphs;
    CGPathApply(e->_constructPath(), &glyphs, [](void *info, const CGPathElement *el) {
        auto &b = *static_cast<Box *>(info);
        if (b.first) return void(b.first = false);
        static const int kPoints[] = {1, 1, 2, 3, 0};
        for (int i = 0; i < kPoints[el->type]; ++i)
            b.r = CGRectUnion(b.r, CGRectMake(el->points[i].x, el->points[i].y, 0, 0));
    });
    CGRect box = glyphs.r;
    // Capital letters stand on the baseline and reach the cap height.
    EXPECT_NEAR(box.origin.y, 0, 0.5);
    EXPECT_NEAR(box.size.height, style->font()->capHeight(), 1);
    EXPECT_GT(box.origin.x, 0);
    EXPECT_LT(box.origin.x, 6);

    std::vector<uint8_t> pixels(4 * 200 * 60, 0);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(pixels.data(), 200, 60, 8, 800, space, kCGImageAlphaPremultipliedLast);
    e->fillElementContext(c, 1, 1, 1);
    int minX = 200, maxX = -1, minY = 60, maxY = -1, red = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint8_t *p = &pixels[(size_t(59 - y) * 200 + x) * 4];
            if (p[3] < 128) continue;
            EXPECT_EQ(p[0], p[3]);  // red, premultiplied
            EXPECT_EQ(p[2], 0);
            ++red;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    EXPECT_NEAR(minX, box.origin.x, 1.5);
    EXPECT_NEAR(maxX + 1, box.origin.x + box.size.width, 1.5);
    EXPECT_NEAR(minY, 0, 1);
    EXPECT_NEAR(maxY + 1, box.size.height, 1.5);
    EXPECT_GT(red, 100);
    EXPECT_LT(red, int(box.size.width * box.size.height * 0.8));
    CGContextRelease(c);
    CGColorSpaceRelease(space);

    e->textStyleChanged();
    EXPECT_FALSE(e->textPath());
    auto copy = kr_cast<KRVectorTextElement>(e->copyWithZone(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::string(copy->rawText()->UTF8String()), "HI");
}

}  // namespace
