// A theme's art through the shared caches: image resources at their pixel
// sizes and their "_screen" variants, page backgrounds stretched and tiled
// (one entry per background, method, tile size, rotation and pixel size),
// texture layers, caching switched off, and releasing.
#include "BookElementFakes.h"
#include "ThemeTestSupport.h"

#include "Book/Elements/KRArtElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "images/ImageServices.h"
#include "images/KRJPEGCodec.h"
#include "model/KRImage.h"
#include "platform/Graphics/KRPixelBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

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
            R"({"Width": 200, "Height": 100, "Bleed": 5, "Pages": [
                {"PageDesignTag": "Framed", "Elements": [
                    {"Class": "KRArtElement", "Image": "frame.jpg", "X": 10, "Y": 10, "Width": 8, "Height": 6},
                    {"Class": "KRArtElement", "Image": "tex.jpg", "X": 50, "Y": 10, "Width": 15, "Height": 10.25},
                    {"Class": "KRArtElement", "Image": "gone.jpg", "X": 80, "Y": 10, "Width": 10, "Height": 10}]},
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

// ---- Preloading on its own thread

// Waits up to 20 s for every preload thread to end.
bool preloadsEnd() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (KRTemplate::runningArtPreloads() > 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class TemplateArtPreloadThreadTest : public TemplateArt {
protected:
    void TearDown() override {
        EXPECT_TRUE(preloadsEnd());
        TemplateArt::TearDown();
    }
    // The size keys cached under the key, for messages.
    static std::string held(const char *key) {
        auto sizes = kr_cast<NSDictionary>(KRTemplate::artCache()->objectForKey(ns(key)));
        std::string out;
        Ref<NSArray> keys = sizes ? sizes->allKeys() : nullptr;
        if (keys)
            for (const id &k : *keys) out += std::string(kr_cast<NSString>(k)->UTF8String()) + ";";
        return out;
    }
    bool holds(const char *key, const char *size) {
        auto sizes = kr_cast<NSDictionary>(KRTemplate::artCache()->objectForKey(ns(key)));
        return sizes && sizes->objectForKey(ns(size));
    }
    // A project of one page with `count` frames of the sizes 1 x 1 to count x count.
    static Ref<KRBook> framedProject(int count) {
        auto book = KRBook::init();
        auto page = KRPage::initWithBook(book.get(), {});
        for (int i = 1; i <= count; ++i) {
            auto art = KRArtElement::elementWithImageNamed(ns("frame.jpg"), page.get());
            art->setSize({CGFloat(i), CGFloat(i)});
            page->addElement(art, false);
        }
        book->addPage(page);
        return book;
    }
};

TEST_F(TemplateArtPreloadThreadTest, ThePreloadLeavesTheArtAndBackgroundsInTheCache) {
    KRBook *prototype = theme->prototype();
    ASSERT_EQ(prototype->bleedAllowance(), 5);
    theme->preloadArtElementsForBook(prototype, 2);
    EXPECT_TRUE(theme->hasPreloadedArtElementsAtScale(2));
    ASSERT_TRUE(preloadsEnd());
    // Scale 2: frames of 8 x 6 and 15 x 10.25 points (30 x 20.5 pixels, whole
    // pixels 30 x 20); whole pages of (200 + 2 x 5) x (100 + 2 x 5) points.
    struct Case {
        const char *key, *size;
        bool held;
    } cases[] = {
        {"frame.jpg", "{16, 12}", true},
        {"tex.jpg", "{30, 20}", true},
        {"gone.jpg", "{20, 20}", false},
        {"tex.jpg_0{20, 10}0.000000", "{420, 220}", true},
        {"tex.jpg_0{20, 10}45.000000", "{420, 220}", true},
        {"frame.jpg_3{0, 0}0.000000", "{420, 220}", true},
        {"frame.jpg", "{420, 220}", true},  // the stretched background's image
        {"tex.jpg", "{0, 0}", true},        // the tiled backgrounds' texture at its own size
    };
    for (const auto &c : cases) EXPECT_EQ(holds(c.key, c.size), c.held) << c.key << " " << c.size << " " << held(c.key);

    // What the preload loaded is what drawing gets.
    KRImage *frame = theme->imageResourceNamed(ns("frame.jpg"), {16, 12}, false);
    KRImage *again = theme->imageResourceNamed(ns("frame.jpg"), {16.5, 12.5}, true);
    ASSERT_TRUE(frame);
    EXPECT_EQ(again, frame);
    EXPECT_LE(CGImageGetWidth(frame->cgImage()), 16u);
    EXPECT_TRUE(near(pixel(frame->cgImage(), 2, 2), 220, 0, 0));
    frame->release();
    again->release();

    // Releasing at the preloaded scale drops the elements' art; backgrounds stay.
    theme->releaseArtElementsForBook(prototype, 2);
    EXPECT_FALSE(holds("frame.jpg", "{16, 12}"));
    EXPECT_FALSE(holds("tex.jpg", "{30, 20}"));
    EXPECT_TRUE(holds("tex.jpg_0{20, 10}0.000000", "{420, 220}"));
}

TEST_F(TemplateArtPreloadThreadTest, WithCachingOffNoPreloadStarts) {
    KRBook *prototype = theme->prototype();
    theme->setArtCachingDisabled(true);
    theme->preloadArtElementsForBook(prototype, 1);
    EXPECT_EQ(KRTemplate::runningArtPreloads(), 0u);
    EXPECT_TRUE(theme->hasPreloadedArtElementsAtScale(1));
    EXPECT_EQ(KRTemplate::artCache()->count(), 0u);
    theme->setArtCachingDisabled(false);
}

TEST_F(TemplateArtPreloadThreadTest, ATemplateAndProjectLetGoMidPreloadGoWithTheThread) {
    auto other = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Art")));
    ASSERT_TRUE(other);
    ASSERT_EQ(KRTemplate::activeTemplate(), other.get());
    auto project = framedProject(300);
    other->preloadArtElementsForBook(project.get(), project->pages(), 1);
    project = nullptr;
    other = nullptr;  // the thread's references are the last ones now
    ASSERT_TRUE(preloadsEnd());
    // The template went when the thread ended.
    EXPECT_EQ(KRTemplate::activeTemplate(), nullptr);
    auto sizes = kr_cast<NSDictionary>(KRTemplate::artCache()->objectForKey(ns("frame.jpg")));
    EXPECT_LE(sizes ? sizes->count() : 0, 300u);
}

TEST_F(TemplateArtPreloadThreadTest, EmptyingTheCachesStopsARunningPreload) {
    auto project = framedProject(300);
    theme->preloadArtElementsForBook(project.get(), project->pages(), 1);
    theme->releaseAllArtElementsForBook(project.get());
    ASSERT_TRUE(preloadsEnd());
    // Whatever it had loaded went with the caches; nothing came after.
    EXPECT_EQ(KRTemplate::artCache()->count(), 0u);
}

TEST_F(TemplateArtPreloadThreadTest, TheProcessEndsCleanlyWhileAPreloadRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto project = framedProject(300);
            theme->preloadArtElementsForBook(project.get(), project->pages(), 1);
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
}

TEST_F(TemplateArtPreloadThreadTest, PagesChangingDuringThePreloadKeepTheBackgroundsTheyHadWhenItStarted) {
    // Twenty pages of 100 x 50 with tiled backgrounds and frames; scale 1, no bleed.
    auto book = KRBook::init();
    book->setBookSize({100, 50});
    for (int i = 0; i < 20; ++i) {
        auto page = KRPage::initWithBook(book.get(), {});
        page->setPageSize({100, 50});
        page->setBackgroundImageName(ns("tex.jpg"), 0);
        page->setBackgroundTileSize({CGFloat(10 + i), 10});
        auto art = KRArtElement::elementWithImageNamed(ns("frame.jpg"), page.get());
        art->setSize({CGFloat(i + 1), CGFloat(i + 1)});
        page->addElement(art, false);
        book->addPage(page);
    }
    theme->preloadArtElementsForBook(book.get(), 1);
    for (const Ref<KRPage> &page : book->pages()) {
        page->setBackgroundImageName(ns("frame.jpg"), 3);
        page->setBackgroundTileSize({1, 1});
    }
    ASSERT_TRUE(preloadsEnd());
    for (int i = 0; i < 20; ++i) {
        const std::string key = "tex.jpg_0{" + std::to_string(10 + i) + ", 10}0.000000";
        EXPECT_TRUE(holds(key.c_str(), "{100, 50}")) << key << " " << held(key.c_str());
    }
    EXPECT_FALSE(holds("frame.jpg_3{1, 1}0.000000", "{100, 50}"));
}

TEST_F(TemplateArtPreloadThreadTest, EightThreadsDrawWhileAPreloadRuns) {
    auto project = framedProject(120);
    theme->preloadArtElementsForBook(project.get(), project->pages(), 1);
    std::vector<std::thread> drawers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        drawers.emplace_back([&, t] {
            for (int i = 1; i <= 120; i += 8) {
                const CGFloat side = CGFloat(i + t);
                KRImage *image = theme->imageResourceNamed(ns("frame.jpg"), {side, side}, false);
                // The picture is 20 x 20: smaller sides are met, larger ones get its own size.
                if (!image || CGImageGetWidth(image->cgImage()) != size_t(std::min<CGFloat>(side, 20))) ++wrong;
                if (image) image->release();
            }
        });
    for (auto &d : drawers) d.join();
    ASSERT_TRUE(preloadsEnd());
    EXPECT_EQ(wrong.load(), 0);
    // Every size is cached once: the drawers ask for 1 x 1 to 120 x 120, the sizes of the project.
    auto sizes = kr_cast<NSDictionary>(KRTemplate::artCache()->objectForKey(ns("frame.jpg")));
    ASSERT_TRUE(sizes);
    EXPECT_EQ(sizes->count(), 120u);
}

}  // namespace
