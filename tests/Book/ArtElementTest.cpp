// Art elements: resource names, branding rules, which image is asked for at
// each resolution code, what each product draws, and validation.
#include "BookElementFakes.h"

#include "Book/Elements/KRArtElement.h"

#include "model/KRImage.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

namespace {

id num(double v) { return NSNumber::numberWithDouble(v); }

Ref<KRArtElement> art(FakePage &page, const char *image, bool branding = false,
                      std::initializer_list<std::pair<const char *, id>> more = {}) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject("KRArtElement"_ns, "Class"_ns);
    d->setObject(num(40), "Width"_ns);
    d->setObject(num(20), "Height"_ns);
    d->setObject(num(20), "X"_ns);
    d->setObject(num(10), "Y"_ns);
    if (image) d->setObject(NSString::stringWithUTF8String(image), "Image"_ns);
    if (branding) d->setObject(NSNumber::numberWithBool(true), "Branding"_ns);
    for (const auto &[key, value] : more) d->setObject(value, NSString::stringWithUTF8String(key));
    return kr_cast<KRArtElement>(KRPageElement::loadElementFromDict(d, &page, nullptr, nullptr));
}

struct Canvas {
    Canvas() {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        c = CGBitmapContextCreate(nullptr, 60, 40, 8, 240, space, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(space);
    }
    ~Canvas() { CGContextRelease(c); }
    const uint8_t *at(int x, int y) const {
        return static_cast<const uint8_t *>(CGBitmapContextGetData(c)) + ((39 - y) * 60 + x) * 4;
    }
    CGContextRef c;
};

CGImageRef greenImage() {
    Canvas tile;
    CGContextSetRGBFillColor(tile.c, 0, 1, 0, 1);
    CGContextFillRect(tile.c, CGRectMake(0, 0, 60, 40));
    return CGBitmapContextCreateImage(tile.c);
}

TEST(ArtElement, NamesAreStoredRelativeAndWrittenBack) {
    FakePage page;
    auto e = art(page, "/themes/Shared/Swatches/leaf.png", false, {{"ImageThumbnail", "/themes/thumb.png"_ns}});
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->isArtElement());
    EXPECT_TRUE(e->imageName()->isEqualToString("Shared/Swatches/leaf.png"_ns));
    EXPECT_TRUE(e->thumbnailName()->isEqualToString("/themes/thumb.png"_ns));  // kept as given
    auto d = NSMutableDictionary::dictionary();
    e->encodeWithDictionary(d);
    EXPECT_TRUE(kr_cast<NSString>(d->objectForKey("Image"_ns))->isEqualToString("Shared/Swatches/leaf.png"_ns));
    EXPECT_FALSE(d->objectForKey("Branding"_ns));
    auto unnamed = art(page, nullptr);
    d = NSMutableDictionary::dictionary();
    unnamed->encodeWithDictionary(d);
    EXPECT_TRUE(kr_cast<NSString>(d->objectForKey("Image"_ns))->isEqualToString("ERROR: No Image Name"_ns));
    auto assets = NSMutableSet::set();
    e->addReferencedAssetsToSet(assets);
    EXPECT_EQ(assets->count(), 2u);
    auto copy = kr_cast<KRArtElement>(e->copyElement());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->imageName()->isEqualToString(e->imageName()));
}

TEST(ArtElement, MadeFromAFileImageTakesItsUnrotatedPixelSize) {
    FakePage page;
    auto *image = new KRFileImage();
    image->retain();
    image->setSize(CGSize{300, 200});
    image->setRotation(90);  // displayed 200 x 300; the art draws the raster as it stands
    auto e = KRArtElement::elementWithImage(*image, "/themes/Shared/Frames/oval.png"_ns, &page);
    image->release();
    EXPECT_EQ(e->size().width, 300);
    EXPECT_EQ(e->size().height, 200);
    EXPECT_TRUE(e->imageName()->isEqualToString("Shared/Frames/oval.png"_ns));
    EXPECT_FALSE(e->thumbnailName());
    EXPECT_FALSE(e->elementIsBranding());
    auto plain = KRArtElement::elementWithImageNamed("/themes/Shared/Frames/oval.png"_ns, &page);
    EXPECT_EQ(e->location().x, plain->location().x);  // otherwise the new element's own values
    EXPECT_EQ(e->alpha(), plain->alpha());
}

TEST(ArtElement, BrandingFollowsThePagesBranding) {
    FakePage page;
    page.textureImage = greenImage();
    auto logo = art(page, "Shared/Swatches/logo-zenta-gray.tiff", true);
    ASSERT_TRUE(logo);
    EXPECT_TRUE(logo->isVectorElement());
    EXPECT_TRUE(logo->isLogo());
    logo->setLocked(true);
    EXPECT_FALSE(logo->isLocked());  // branding is never locked
    EXPECT_TRUE(logo->containsPoint({20, 10}));
    page.branding = false;
    EXPECT_FALSE(logo->containsPoint({20, 10}));
    Canvas canvas;
    logo->fillPageContext(canvas.c, nullptr, {0, 0}, 1, 1, false, 1);
    EXPECT_EQ(canvas.at(10, 10)[3], 0);
    logo->adjustToHorizontalScale(2, 3);  // branding scales by the vertical factor both ways
    EXPECT_EQ(logo->size(), (NSSize{120, 60}));
    CGImageRelease(page.textureImage);
}

TEST(ArtElement, ImagesAskedForAtEachResolution) {
    FakePage page;
    auto e = art(page, "leaf.png", false, {{"ImageThumbnail", "leaf-small.png"_ns}});
    CGImageRelease(e->_getImageForResolution(0, 2));
    EXPECT_EQ(page.lastImageName, "leaf-small.png");
    EXPECT_EQ(page.lastTextureSize, (NSSize{80, 40}));
    EXPECT_TRUE(page.lastLowRes);
    CGImageRelease(e->_getImageForResolution(2, 2));
    EXPECT_EQ(page.lastImageName, "leaf.png");
    EXPECT_EQ(page.lastTextureSize, (NSSize{0, 0}));
    EXPECT_FALSE(page.lastLowRes);
}

TEST(ArtElement, WhatEachProductDrawsAtEachResolution) {
    FakePage page;
    page.textureImage = greenImage();
    // Without the program's vector logo resource the logo draws nothing in the vector layer.
    struct Case {
        bool book, logo;
        int resolution;
        int red, green;  // at the element's middle
    } cases[] = {{true, false, 2, 0, 255}, {true, true, 2, 0, 0},   {true, false, 5, 0, 0},
                 {true, true, 5, 0, 0},    {true, true, 1, 0, 255}, {false, false, 5, 0, 0},
                 {false, true, 5, 0, 0},   {false, false, 2, 0, 255}};
    for (const auto &c : cases) {
        page.book = c.book;
        auto e = art(page, c.logo ? "Shared/Swatches/logo-zenta-gray.tiff" : "leaf.png");
        Canvas canvas;
        e->fillPageContext(canvas.c, nullptr, {0, 0}, 1, 1, false, c.resolution);
        EXPECT_NEAR(canvas.at(20, 10)[0], c.red, 2) << c.book << c.logo << c.resolution;
        EXPECT_NEAR(canvas.at(20, 10)[1], c.green, 2) << c.book << c.logo << c.resolution;
    }
    CGImageRelease(page.textureImage);
}

TEST(ArtElement, AlphaIsTheElementsTimesTheCallsAndIsKept) {
    FakePage page;
    page.textureImage = greenImage();
    auto e = art(page, "leaf.png", false, {{"Alpha", num(0.5)}});
    Canvas canvas;
    e->fillPageContext(canvas.c, nullptr, {0, 0}, 0.5f, 1, false, 1);
    EXPECT_NEAR(canvas.at(20, 10)[3], 0.25 * 255, 2);
    EXPECT_FLOAT_EQ(e->alpha(), 0.5f);
    CGImageRelease(page.textureImage);
}

TEST(ArtElement, ValidationNamesMissingResources) {
    FakePage page;
    page.resources["leaf.png"] = "/themes/leaf.png";
    auto good = art(page, "leaf.png");
    auto report = NSMutableString::string();
    EXPECT_TRUE(good->validate(report));
    EXPECT_EQ(report->length(), 0u);
    auto bad = art(page, "gone.png", false, {{"ImageThumbnail", "leaf.png"_ns}});
    page.added.push_back(good);
    page.added.push_back(bad);
    EXPECT_FALSE(bad->validate(report));
    EXPECT_EQ(report->UTF8String(), std::string("Page Page-Test, Element: 1: image resource gone.png does not exist in theme\n"));
    EXPECT_TRUE(art(page, nullptr)->validate(report));
}

}  // namespace
