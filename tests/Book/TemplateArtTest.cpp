// A theme's art through the shared caches: image resources at their pixel
// sizes and their "_screen" variants, page backgrounds stretched and tiled
// (one entry per background, method, tile size, rotation and pixel size),
// texture layers, caching switched off, and releasing.
#include "BookElementFakes.h"
#include "ThemeTestSupport.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "images/ImageServices.h"
#include "images/KRJPEGCodec.h"
#include "model/KRImage.h"
#include "platform/Graphics/KRPixelBuffer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

// A solid picture as a JPEG file (the encoder takes B, G, R, A bytes).
void writeJPEG(const std::string &path, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 255), jpeg;
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = b, pixels[i + 1] = g, pixels[i + 2] = r;
    ASSERT_TRUE(KREncodeJPEG({pixels.data(), w, h, size_t(w) * 4}, 95, {}, jpeg));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
}

// The pixel of an image at (x, y) from the top: r, g, b.
std::array<int, 3> pixel(CGImageRef image, int x, int y) {
    const size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
    std::vector<uint8_t> buffer(w * h * 4);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(buffer.data(), w, h, 8, w * 4, space, kCGImageAlphaPremultipliedLast);
    CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), image);
    CGContextRelease(c);
    CGColorSpaceRelease(space);
    const uint8_t *p = buffer.data() + (size_t(y) * w + size_t(x)) * 4;
    return {p[0], p[1], p[2]};
}

bool near(std::array<int, 3> p, int r, int g, int b) {
    return std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
}

class TemplateArt : public booktest::ThemeFoldersTest {
protected:
    void SetUp() override {
        booktest::ThemeFoldersTest::SetUp();
        KRInstallImageServices();
        const std::string path = booktest::writeTheme(
            booktest::generated(), "Art", R"({"ProductType": "LargeSoftcoverBook", "ProductWidth": 200, "ProductHeight": 100})",
            R"({"Width": 200, "Height": 100, "Pages": [
                {"PageDesignTag": "Tiled", "BackgroundImage": "tex.jpg", "BackgroundMethod": "BackgroundTile",
                 "BackgroundTileWidth": 20, "BackgroundTileHeight": 10, "Elements": []},
                {"PageDesignTag": "Turned", "BackgroundImage": "tex.jpg", "BackgroundMethod": "BackgroundTile",
                 "BackgroundTileWidth": 20, "BackgroundTileHeight": 10, "BackgroundTileRotation": 45, "Elements": []},
                {"PageDesignTag": "Stretched", "BackgroundImage": "frame.jpg", "BackgroundMethod": "BackgroundScale",
                 "Elements": []}]})");
        const std::string resources = path + "/Contents/Resources/";
        writeJPEG(resources + "tex.jpg", 40, 20, 0, 160, 0);
        writeJPEG(resources + "frame.jpg", 20, 20, 220, 0, 0);
        writeJPEG(resources + "frame_screen.jpg", 10, 10, 0, 0, 220);
        theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Art")));
        ASSERT_TRUE(theme && theme->prototype());
        theme->releaseAllArtElementsForBook(nullptr);
    }
    void TearDown() override {
        if (theme) theme->releaseAllArtElementsForBook(nullptr);
        booktest::ThemeFoldersTest::TearDown();
    }
    KRPage *page(const char *design) { return theme->prototype()->pageWithPageDesign(ns(design)).get(); }
    NSUInteger entries(const Ref<NSString> &key) {
        auto sizes = kr_cast<NSDictionary>(KRTemplate::artCache()->objectForKey(key));
        return sizes ? sizes->count() : 0;
    }

    Ref<KRTemplate> theme;
};

TEST_F(TemplateArt, DerivedTileSizesFollowTheMethod) {
    // A page of 720 x 576 with bleed 9 all round: 738 x 594; an image of 100 x 50.
    auto book = KRBook::init();
    auto p = KRPage::initWithBook(book.get(), {});
    struct Case {
        int method;
        NSSize given, expected;
    } cases[] = {
        {1, {0, 0}, {738, 369}},   {2, {0, 0}, {1188, 594}}, {0, {0, 40}, {0, 0}},
        {1, {30, 40}, {30, 40}},   {5, {0, 0}, {0, 0}},
    };
    for (const auto &c : cases) {
        p->setBackgroundMethod(c.method);
        p->setBackgroundTileSize(c.given);
        const NSSize t = KRTemplate::backgroundTileSizeForPage(p.get(), {738, 594}, {100, 50});
        EXPECT_FLOAT_EQ(t.width, c.expected.width) << c.method;
        EXPECT_FLOAT_EQ(t.height, c.expected.height) << c.method;
    }
}

TEST_F(TemplateArt, ImagesComeAtTheirSizeAndLowResolutionTakesTheScreenVariant) {
    KRImage *full = theme->imageResourceNamed(ns("frame.jpg"), {0, 0}, false);
    ASSERT_TRUE(full);
    EXPECT_EQ(CGImageGetWidth(full->cgImage()), 20u);
    EXPECT_TRUE(near(pixel(full->cgImage(), 5, 5), 220, 0, 0));
    full->release();

    KRImage *screen = theme->imageResourceNamed(ns("frame.jpg"), {8, 8.9}, true);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(near(pixel(screen->cgImage(), 2, 2), 0, 0, 220));
    // The entry is the name's: a full-resolution request at that size gets the same image.
    KRImage *again = theme->imageResourceNamed(ns("frame.jpg"), {8, 8}, false);
    EXPECT_EQ(again, screen);
    EXPECT_EQ(entries(ns("frame.jpg")), 2u);
    screen->release();
    again->release();
    // Without a variant the low-resolution request reads the file itself.
    KRImage *texture = theme->imageResourceNamed(ns("tex.jpg"), {0, 0}, true);
    ASSERT_TRUE(texture);
    EXPECT_TRUE(near(pixel(texture->cgImage(), 3, 3), 0, 160, 0));
    texture->release();
    for (const char *name : {"missing.jpg", "../Art.KRBookTheme/Contents/Resources/tex.jpg", "/etc/passwd"})
        EXPECT_EQ(theme->imageResourceNamed(ns(name), {0, 0}, false), nullptr) << name;
    EXPECT_EQ(theme->imageResourceNamed(ns("frame.jpg"), {NAN, 4}, false), nullptr);
}

TEST_F(TemplateArt, WithCachingOffNewSizesAreFreshButCachedOnesStillAnswer) {
    KRImage *cached = theme->imageResourceNamed(ns("frame.jpg"), {12, 12}, false);
    theme->setArtCachingDisabled(true);
    KRImage *a = theme->imageResourceNamed(ns("frame.jpg"), {6, 6}, false);
    KRImage *b = theme->imageResourceNamed(ns("frame.jpg"), {6, 6}, false);
    KRImage *c = theme->imageResourceNamed(ns("frame.jpg"), {12, 12}, false);
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a, b);
    EXPECT_EQ(c, cached);
    EXPECT_EQ(entries(ns("frame.jpg")), 1u);
    for (KRImage *i : {cached, a, b, c}) i->release();
    theme->setArtCachingDisabled(false);
}

TEST_F(TemplateArt, BackgroundsAreKeptPerRotationAndPixelSize) {
    CGImageRef tiled = theme->backgroundImageResourceForPage(page("Tiled"), {200, 100}, false);
    ASSERT_TRUE(tiled);
    EXPECT_EQ(CGImageGetWidth(tiled), 200u);
    EXPECT_TRUE(near(pixel(tiled, 50, 50), 0, 160, 0));
    CGImageRef turned = theme->backgroundImageResourceForPage(page("Turned"), {200, 100}, false);
    CGImageRef smaller = theme->backgroundImageResourceForPage(page("Tiled"), {100, 50}, false);
    CGImageRef same = theme->backgroundImageResourceForPage(page("Tiled"), {200.7, 100.2}, false);
    ASSERT_TRUE(turned && smaller && same);
    EXPECT_EQ(same, tiled);
    const Ref<NSString> tiledKey = ns("tex.jpg_0{20, 10}0.000000"), turnedKey = ns("tex.jpg_0{20, 10}45.000000");
    EXPECT_EQ(entries(tiledKey), 2u);
    EXPECT_EQ(entries(turnedKey), 1u);
    for (CGImageRef i : {tiled, turned, smaller, same}) CGImageRelease(i);

    // Stretched: the image itself at the size.
    CGImageRef stretched = theme->backgroundImageResourceForPage(page("Stretched"), {64, 32}, false);
    ASSERT_TRUE(stretched);
    EXPECT_TRUE(near(pixel(stretched, 10, 10), 220, 0, 0));
    CGImageRelease(stretched);
    // Too large to make, or of no usable size: none.
    EXPECT_EQ(theme->backgroundImageResourceForPage(page("Tiled"), {1e30, 1e30}, false), nullptr);
    EXPECT_EQ(theme->backgroundImageResourceForPage(page("Tiled"), {NAN, 10}, false), nullptr);
}

TEST_F(TemplateArt, TextureLayersAreTiledAndCachedOnRequest) {
    CGContextRef c = KRCreateCheckedBitmapContext(80, 40);
    ASSERT_TRUE(c);
    CGLayerRef kept = theme->layerForBackgroundTextureNamed(ns("tex.jpg"), {80, 40}, 2, {10, 10}, c, true);
    ASSERT_TRUE(kept);
    EXPECT_EQ(theme->layerForBackgroundTextureNamed(ns("tex.jpg"), {80, 40}, 2, {10, 10}, c, true), kept);
    // Without the low-resolution fix the layer is of the size in points.
    EXPECT_EQ(CGLayerGetSize(kept).width, 40);
    CGContextDrawLayerInRect(c, CGRectMake(0, 0, 80, 40), kept);
    CGImageRef drawn = CGBitmapContextCreateImage(c);
    EXPECT_TRUE(near(pixel(drawn, 40, 20), 0, 160, 0));
    CGImageRelease(drawn);
    EXPECT_EQ(theme->layerForBackgroundTextureNamed(ns("none.jpg"), {80, 40}, 2, {10, 10}, c, true), nullptr);
    EXPECT_EQ(theme->layerForBackgroundTextureNamed(ns("tex.jpg"), {80, 40}, 0, {10, 10}, c, true), nullptr);
    CGContextRelease(c);
}

TEST_F(TemplateArt, ReleasingAtAScaleNeverPreloadedRemovesNothingAndReleasingAllEmpties) {
    KRImage *image = theme->imageResourceNamed(ns("frame.jpg"), {20, 20}, false);
    ASSERT_TRUE(image);
    image->release();
    EXPECT_FALSE(theme->hasPreloadedArtElementsAtScale(2));
    theme->releaseArtElementsForBook(theme->prototype(), 2);
    EXPECT_EQ(entries(ns("frame.jpg")), 1u);
    theme->releaseAllArtElementsForBook(theme->prototype());
    EXPECT_EQ(KRTemplate::artCache()->count(), 0u);
}

}  // namespace
