// The edit view's OpenGL layers: one shared container per display counted
// per layer, the renderer's two facts, the image drawn pixel for pixel, the
// placeholder, the debug caption and the low/high resolution switch.
#include "Edit/Views/KRGLImageLayer.h"

#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSImage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>

namespace {

// w x h: the upper half one colour, the lower half another.
Ref<CIImage> twoColourImage(size_t w, size_t h, std::array<CGFloat, 3> upper, std::array<CGFloat, 3> lower) {
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, 0, space,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(c, lower[0], lower[1], lower[2], 1);
    CGContextFillRect(c, CGRectMake(0, 0, w, h / 2.0));
    CGContextSetRGBFillColor(c, upper[0], upper[1], upper[2], 1);
    CGContextFillRect(c, CGRectMake(0, h / 2.0, w, h / 2.0));
    CGImageRef cg = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    Ref<CIImage> image = CIImage::imageWithCGImage(cg);
    CGImageRelease(cg);
    return image;
}

struct Provider : KRGLLayerImageProvider {
    Ref<CIImage> imageProviderImage() override { return image; }
    CGSize imageProviderImageSize() override { return imageSize; }
    Ref<CIImage> imageProviderFullSizeImage() override { return fullImage; }
    CGSize imageProviderFullSizeImageSize() override { return fullSize; }
    bool imageProviderHasImage() override { return image != nullptr; }
    bool imageProviderHasFullSizeImage() override { return fullImage != nullptr; }
    Ref<NSString> imageProviderImageName() override { return "photo"_ns; }
    void imageProviderDrawAlternateImageInRect(CGRect, CIContext *context) override {
        ++alternates;
        alternateContext = context;
    }
    void imageProviderReleaseAlternateImage() override { ++releases; }
    Ref<CIImage> image, fullImage;
    CGSize imageSize = CGSizeZero, fullSize = CGSizeZero;
    int alternates = 0, releases = 0;
    CIContext *alternateContext = nullptr;
};

int gScreens = 1;
int screenCount() { return gScreens; }

class GLLayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Preferences in a scratch folder, never the real HOME's.
        const char *tmp = std::getenv("TMPDIR");
        NSUserDefaults::setDefaultsRoot(NSString::stringWithFormat("%s/gl-layers-defaults-%d"_ns, tmp ? tmp : "/tmp",
                                                                   static_cast<int>(getpid())));
        NSUserDefaults::resetStandardUserDefaults();
        mPrevious = KRSetDisplayCountSource(&screenCount);
    }
    void TearDown() override {
        KRGLClearTestRenderer();
        KRSetDisplayCountSource(mPrevious);
        gScreens = 1;
    }
    static int32_t countOfFirst() {
        auto list = KRGLContainers();
        return list && list->count() ? kr_cast<KRGLContainer>(list->objectAtIndex(0))->referenceCount() : -1;
    }
    KRDisplayCountSource mPrevious = nullptr;
};

std::string captionOf(KRGLImageLayer *layer) {
    auto text = kr_cast<NSString>(layer->textDebugLayer()->string());
    return text ? text->UTF8String() : "";
}

TEST_F(GLLayersTest, PhotosOnOneDisplayShareOneContainerCountedPerLayer) {
    Provider provider;
    auto first = KRGLContainerLayer::layerWithAnimationDelegate(nullptr);
    auto second = KRGLContainerLayer::layerWithAnimationDelegate(nullptr);
    for (auto &photo : {first, second}) {
        photo->setImageProvider(&provider);
        photo->lowResLayer()->setBounds(CGRectMake(0, 0, 4, 4));
        photo->highResLayer()->setBounds(CGRectMake(0, 0, 4, 4));
    }
    first->lowResLayer()->display();
    first->highResLayer()->display();
    ASSERT_EQ(KRGLContainers()->count(), 1u);
    EXPECT_EQ(countOfFirst(), 4);
    EXPECT_EQ(first->lowResLayer()->heldContext(), first->highResLayer()->heldContext());
    second->lowResLayer()->display();
    second->highResLayer()->display();
    EXPECT_EQ(KRGLContainers()->count(), 1u);
    EXPECT_EQ(countOfFirst(), 8);

    // A stray release (a layer that holds nothing, or one given back twice) changes nothing.
    CGLContextObj shared = first->lowResLayer()->heldContext();
    int stranger = 0;
    KRGLReleaseContext(shared, &stranger);
    EXPECT_EQ(countOfFirst(), 8);
    first = nullptr;
    EXPECT_EQ(countOfFirst(), 4);
    KRGLReleaseContext(shared, &stranger);
    KRGLReleasePixelFormat(second->lowResLayer()->heldPixelFormat(), &stranger);
    EXPECT_EQ(countOfFirst(), 4);
    second->lowResLayer()->removeFromSuperlayer();  // leaving its tree gives its two back
    EXPECT_EQ(countOfFirst(), 2);
    second = nullptr;
    EXPECT_EQ(KRGLContainers(), nullptr);  // the last container went with the list
}

TEST_F(GLLayersTest, AnotherDisplayMaskHasItsOwnContainer) {
    gScreens = 2;
    bool canAnimate = false, gma = true;
    int a = 0, b = 0;
    CGLPixelFormatObj one = KRGLCopyPixelFormatForDisplayMask(1, &canAnimate, &gma, &a);
    CGLPixelFormatObj two = KRGLCopyPixelFormatForDisplayMask(2, &canAnimate, &gma, &b);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one, two);
    EXPECT_EQ(KRGLContainers()->count(), 2u);
    EXPECT_TRUE(canAnimate);  // llvmpipe has fragment programs
    EXPECT_FALSE(gma);
    KRGLReleasePixelFormat(one, &a);
    EXPECT_EQ(KRGLContainers()->count(), 1u);
    KRGLReleasePixelFormat(two, &b);
    EXPECT_EQ(KRGLContainers(), nullptr);
    EXPECT_EQ(KRGLCopyContextForPixelFormat(one, &a), nullptr);  // no list: logged, nothing
}

TEST_F(GLLayersTest, RendererFactsFromTheRendererIdentifier) {
    struct Case { uint32_t rendererID; const char *extensions; bool canAnimate, gma; };
    for (Case c : {Case{0x22402, "GL_ARB_fragment_program", false, false},
                   Case{0x24000, "GL_ARB_fragment_program", true, true},
                   Case{0x20400, "GL_ARB_fragment_program", true, false},
                   Case{0x20400, "GL_ARB_vertex_program", false, false}}) {
        KRGLSetTestRenderer(c.rendererID, "Test Renderer", c.extensions);
        auto container = makeRef<KRGLContainer>(1u);
        EXPECT_EQ(container->canAnimate(), c.canAnimate) << std::hex << c.rendererID;
        EXPECT_EQ(container->isGMA950(), c.gma) << std::hex << c.rendererID;
        EXPECT_TRUE(container->ciContext());
    }
}

std::array<int, 3> rgbAt(CGImageRef image, size_t x, size_t yFromTop) {
    uint8_t p[4] = {};
    KRImageGetPixelARGB(image, x, yFromTop, p);
    return {p[1], p[2], p[3]};
}

void expectNear(std::array<int, 3> got, std::array<int, 3> want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1) << "component " << i;
}

TEST_F(GLLayersTest, TwoColourImageShowsPixelForPixel) {
    Provider provider;
    provider.image = twoColourImage(8, 6, {1, 0, 0}, {0.2, 0.4, 0.8});
    provider.imageSize = CGSizeMake(8, 6);
    auto layer = KRGLImageLayer::layerForHighRes(false, nullptr);
    layer->setImageProvider(&provider);
    layer->setBounds(CGRectMake(0, 0, 8, 6));
    layer->display();
    CGImageRef frame = layer->contentsImage();
    ASSERT_NE(frame, nullptr);
    for (size_t x : {0u, 7u}) {
        expectNear(rgbAt(frame, x, 0), {255, 0, 0});
        expectNear(rgbAt(frame, x, 2), {255, 0, 0});
        expectNear(rgbAt(frame, x, 3), {51, 102, 204});
        expectNear(rgbAt(frame, x, 5), {51, 102, 204});
    }
    EXPECT_NE(captionOf(layer.get()).find("Low res image photo size"), std::string::npos);
}

TEST_F(GLLayersTest, SourceWithinAPixelOrTwoIsDrawnAtItsOwnSize) {
    Provider provider;
    provider.image = CIImage::imageWithColor(CIColor::colorWithRed(0, 1, 0));
    auto layer = KRGLImageLayer::layerForHighRes(false, nullptr);
    layer->setImageProvider(&provider);
    layer->setBounds(CGRectMake(0, 0, 800, 600));
    struct Case { CGSize source; bool snapped; };
    for (Case c : {Case{{801, 600}, true}, Case{{802, 601}, true}, Case{{803, 600}, false}, Case{{800, 600}, false},
                   Case{{801, 602}, false}}) {
        provider.imageSize = c.source;
        layer->display();
        EXPECT_EQ(captionOf(layer.get()).find("in rect **") != std::string::npos, c.snapped)
            << c.source.width << "x" << c.source.height;
    }
}

TEST_F(GLLayersTest, PlaceholderUntilTheImageComesThenReleasedOnce) {
    Provider provider;
    auto layer = KRGLImageLayer::layerForHighRes(true, nullptr);
    layer->setImageProvider(&provider);
    layer->setBounds(CGRectMake(0, 0, 4, 4));
    layer->display();
    EXPECT_EQ(provider.alternates, 1);
    EXPECT_NE(provider.alternateContext, nullptr);
    EXPECT_NE(captionOf(layer.get()).find("Alternate High res image photo"), std::string::npos);
    provider.image = twoColourImage(4, 4, {1, 1, 1}, {1, 1, 1});  // no full-size image: the screen-size one
    provider.imageSize = CGSizeMake(4, 4);
    layer->display();
    layer->display();
    EXPECT_EQ(provider.releases, 1);
    EXPECT_NE(captionOf(layer.get()).find("High res image photo size"), std::string::npos);
    expectNear(rgbAt(layer->contentsImage(), 1, 1), {255, 255, 255});
}

TEST_F(GLLayersTest, DebugCaptionTopEighthOrWholeLayer) {
    auto layer = KRGLImageLayer::layerForHighRes(false, nullptr);
    struct Case { CGRect bounds, caption; };
    for (Case c : {Case{CGRectMake(0, 0, 100, 100), CGRectMake(0, 87.5, 100, 12.5)},
                   Case{CGRectMake(0, 0, 8, 200), CGRectMake(0, 0, 8, 200)},
                   Case{CGRectMake(0, 0, 300, 70), CGRectMake(0, 0, 300, 70)},
                   Case{CGRectMake(0, 0, 10, 80), CGRectMake(0, 70, 10, 10)}}) {
        layer->setBounds(c.bounds);
        EXPECT_TRUE(CGRectEqualToRect(layer->textDebugLayer()->frame(), c.caption)) << c.bounds.size.width;
    }
    EXPECT_EQ(layer->textDebugLayer()->opacity(), 0.0f);  // "EditShowDebugInfoPref" is 0
}

TEST_F(GLLayersTest, LowResolutionUntilTheFullSizeImageThenFadedIn) {
    Provider provider;
    auto photo = KRGLContainerLayer::layerWithAnimationDelegate(nullptr);
    photo->setImageProvider(&provider);
    EXPECT_TRUE(photo->isDisplayingSmall());
    EXPECT_FALSE(photo->switchToLowRes());
    photo->setNeedsDisplay();
    EXPECT_TRUE(photo->lowResLayer()->needsDisplay());
    EXPECT_FALSE(photo->highResLayer()->needsDisplay());
    EXPECT_TRUE(photo->isDisplayingSmall());
    provider.fullImage = CIImage::imageWithColor(CIColor::colorWithRed(1, 1, 1));
    photo->setNeedsDisplay();
    EXPECT_TRUE(photo->highResLayer()->needsDisplay());
    EXPECT_EQ(photo->highResLayer()->opacity(), 1.0f);
    EXPECT_FALSE(photo->isDisplayingSmall());
    EXPECT_TRUE(photo->switchToLowRes());
    EXPECT_FALSE(photo->switchToLowRes());  // the second changes nothing
    EXPECT_EQ(photo->highResLayer()->opacity(), 0.0f);
}

TEST_F(GLLayersTest, LayoutFitsTheImageAndScalesTheLowResolutionLayer) {
    Provider provider;
    provider.imageSize = CGSizeMake(3000, 2000);
    auto photo = KRGLContainerLayer::layerWithAnimationDelegate(nullptr);
    photo->setImageProvider(&provider);
    photo->setContainerLayerSize(CGSizeMake(1000, 800));
    photo->setBounds(CGRectMake(0, 0, 2000, 1334));  // zoomed: twice the fit
    EXPECT_TRUE(CGRectEqualToRect(photo->lowResLayer()->bounds(), CGRectMake(0, 0, 1000, 667)));
    EXPECT_TRUE(CGPointEqualToPoint(photo->lowResLayer()->position(), CGPointMake(1000, 667)));
    EXPECT_EQ(photo->lowResLayer()->transform().m11, 2);
    EXPECT_EQ(photo->lowResLayer()->transform().m22, 2);
    EXPECT_TRUE(CGRectEqualToRect(photo->highResLayer()->bounds(), CGRectMake(0, 0, 1000, 800)));

    // The scroll layer's visible rectangle becomes the high-resolution layer's source.
    auto scroll = CALayer::layer();
    scroll->addObserver(photo.get(), "bounds"_ns, NSKeyValueObservingOptionNew, nullptr);
    scroll->setBounds(CGRectMake(500, 333, 1000, 668));
    EXPECT_TRUE(CGRectEqualToRect(photo->highResLayer()->sourceRect(), CGRectMake(500, 333, 1000, 668)));
    EXPECT_TRUE(CGPointEqualToPoint(photo->highResLayer()->position(), CGPointMake(1000, 667)));
    scroll->removeObserver(photo.get(), "bounds"_ns);

    provider.imageSize = CGSizeZero;  // no image yet: nothing divides by zero
    photo->setBounds(CGRectMake(0, 0, 10, 10));
    EXPECT_TRUE(CGRectEqualToRect(photo->lowResLayer()->bounds(), CGRectMake(0, 0, 1000, 667)));
}

}  // namespace
