// The edit view's backdrop and selection ring: sublayer order and looks, the
// image frame in fractions of the bounds, the picture drawn once with the
// mask frames grown by 6 in the background colour, colour-only redraws; the
// ring's style and its close box from the art file, or none without it.
#include "ui/hud/layers/KRBackdropLayers.h"
#include "ui/hud/layers/LayerAdditions.h"

#include "Canvas.h"
#include "HUDTestSupport.h"

#include "platform/Foundation/NSBundle.h"

#include <fstream>

using namespace hudtest;

namespace {

using BackdropLayersTest = ScreenTest;

// An uncompressed RGB TIFF of one colour, written from the format's layout:
// header, one IFD of ten entries, the bits per sample, the pixels.
void writeSolidTIFF(const std::string &path, uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    const uint32_t ifd = 8, entries = 10, bitsAt = ifd + 2 + entries * 12 + 4, dataAt = bitsAt + 6;
    out = {'I', 'I', 42, 0};
    u32(ifd);
    u16(entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(tag), u16(type), u32(count);
        if (type == 3 && count == 1) u16(value), u16(0);
        else u32(value);
    };
    entry(256, 3, 1, w);
    entry(257, 3, 1, h);
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 1);  // no compression
    entry(262, 3, 1, 2);  // RGB
    entry(273, 4, 1, dataAt);
    entry(277, 3, 1, 3);
    entry(278, 3, 1, h);
    entry(279, 4, 1, uint32_t(w) * h * 3);
    entry(284, 3, 1, 1);
    u32(0);
    u16(8), u16(8), u16(8);
    for (uint32_t i = 0; i < uint32_t(w) * h; ++i) out.push_back(r), out.push_back(g), out.push_back(b);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(out.data()), std::streamsize(out.size()));
}

// Draws the backdrop's image layer into a canvas of its size.
void drawImageLayer(KRBackgroundImageLayer *backdrop, Canvas &canvas) {
    backdrop->drawLayer(backdrop->imageLayer(), canvas.context());
}

}  // namespace

TEST_F(BackdropLayersTest, SublayersMaskMatteImageFromTheBottom) {
    auto backdrop = makeRef<KRBackgroundImageLayer>();
    struct Case {
        const char *name;
        float opacity;
        bool black;
    } cases[] = {{"fullscreen mask layer", 0, true}, {"matte layer", 1, true}, {"image layer", 0, false}};
    ASSERT_EQ(backdrop->sublayerList().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        CALayer *l = backdrop->sublayerList()[i].get();
        EXPECT_TRUE(l->name()->isEqual(NSString::stringWithUTF8String(cases[i].name)));
        EXPECT_EQ(l->opacity(), cases[i].opacity) << cases[i].name;
        EXPECT_TRUE(l->isOpaque());
        EXPECT_EQ(l->backgroundColor() == KRBaseLayer::black(), cases[i].black) << cases[i].name;
        EXPECT_EQ(l->delegate(), backdrop.get());
    }
    EXPECT_TRUE(backdrop->isOpaque());
    backdrop->setImageOpacity(0.5);
    backdrop->setFullScreenMaskOpacity(0.25);
    EXPECT_EQ(backdrop->imageLayer()->opacity(), 0.5f);
    EXPECT_EQ(backdrop->fullScreenMaskLayer()->opacity(), 0.25f);
}

TEST_F(BackdropLayersTest, ImageFrameInFractionsOfTheBounds) {
    auto backdrop = makeRef<KRBackgroundImageLayer>();
    backdrop->setBounds(CGRectMake(0, 0, 400, 300));
    EXPECT_TRUE(sameRect(backdrop->imageLayer()->frame(), NSMakeRect(0, 0, 400, 300)));  // zero: the whole
    backdrop->setImageFrame(CGRectMake(0.25, 0, 0.5, 1));
    EXPECT_TRUE(sameRect(backdrop->imageLayer()->frame(), NSMakeRect(100, 0, 200, 300)));
    EXPECT_TRUE(sameRect(backdrop->matteLayer()->frame(), NSMakeRect(100, 0, 200, 300)));
    backdrop->setBounds(CGRectMake(0, 0, 800, 100));
    EXPECT_TRUE(sameRect(backdrop->imageLayer()->frame(), NSMakeRect(200, 0, 400, 100)));
    EXPECT_TRUE(sameRect(backdrop->fullScreenMaskLayer()->frame(), NSMakeRect(0, 0, 800, 100)));
}

TEST_F(BackdropLayersTest, PictureDrawnOnceWithMaskFramesGrownBySix) {
    auto backdrop = makeRef<KRBackgroundImageLayer>();
    backdrop->setBounds(CGRectMake(0, 0, 60, 60));
    Ref<NSImage> red = makeSolidArt("test-backdrop-red", 60, 60, argb(255, 255, 0, 0));
    backdrop->maskFrameAt(NSMakeRect(1, 1, 1, 1));  // emptied by the next picture
    backdrop->setBackgroundImage(CIImage::imageWithCGImage(red->cgImage()),
                                 NSColor::colorWithCalibratedRed(0, 0, 1, 0.3));
    backdrop->maskFrameAt(NSMakeRect(10, 10, 20, 20));
    {
        Canvas canvas(60, 60);
        drawImageLayer(backdrop.get(), canvas);
        struct Case {
            int x, y;
            uint32_t word;
        } cases[] = {
            {3, 3, argb(255, 255, 0, 0)},   {4, 4, argb(255, 0, 0, 255)},   {35, 35, argb(255, 0, 0, 255)},
            {36, 36, argb(255, 255, 0, 0)}, {4, 35, argb(255, 0, 0, 255)},  {1, 1, argb(255, 255, 0, 0)},
            {59, 59, argb(255, 255, 0, 0)}, {20, 36, argb(255, 255, 0, 0)},
        };
        for (const Case &c : cases) EXPECT_EQ(canvas.at(c.x, c.y), c.word) << c.x << ", " << c.y;  // colour at alpha 1
    }
    EXPECT_FALSE(backdrop->hasPendingImage());
    Canvas again(60, 60);
    drawImageLayer(backdrop.get(), again);
    EXPECT_EQ(again.at(1, 1), argb(255, 0, 0, 255));  // the colour only
    EXPECT_EQ(again.at(59, 59), argb(255, 0, 0, 255));
}

TEST_F(BackdropLayersTest, WithoutAColourTheBackdropIsBlackAndOtherLayersAreNotDrawn) {
    auto backdrop = makeRef<KRBackgroundImageLayer>();
    backdrop->setBounds(CGRectMake(0, 0, 20, 20));
    Canvas canvas(20, 20);
    drawImageLayer(backdrop.get(), canvas);
    EXPECT_EQ(canvas.at(5, 5), argb(255, 0, 0, 0));
    Canvas other(20, 20);
    backdrop->drawLayer(backdrop->matteLayer(), other.context());
    EXPECT_EQ(other.alpha(5, 5), 0);
}

TEST_F(BackdropLayersTest, RedisplayMarksOnlyTheImageLayer) {
    auto backdrop = makeRef<KRBackgroundImageLayer>();
    backdrop->displayIfNeeded();
    backdrop->imageLayer()->displayIfNeeded();
    backdrop->setNeedsDisplay();
    EXPECT_TRUE(backdrop->imageLayer()->needsDisplay());
    EXPECT_FALSE(backdrop->needsDisplay());
    EXPECT_FALSE(backdrop->matteLayer()->needsDisplay());
}

TEST_F(BackdropLayersTest, SelectionRingWithAndWithoutItsCloseBox) {
    const Ref<NSString> previous = NSBundle::mainBundle()->resourcePath();
    NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(mHome.c_str()));
    auto bare = makeRef<KRSelectionRingLayer>();
    EXPECT_EQ(bare->selectionBoxLayer(), nullptr);
    EXPECT_EQ(bare->borderWidth(), 2);
    EXPECT_EQ(bare->cornerRadius(), 10);
    EXPECT_EQ(bare->borderColor(), KRSelectionRingLayer::white());
    EXPECT_EQ(bare->delegate(), bare.get());
    const CGFloat *white = CGColorGetComponents(KRSelectionRingLayer::white());
    const CGFloat *black = CGColorGetComponents(KRSelectionRingLayer::black());
    EXPECT_EQ(white[0] + white[1] + white[2] + white[3], 4);
    EXPECT_EQ(black[0] + black[1] + black[2], 0);
    EXPECT_EQ(black[3], 1);

    writeSolidTIFF(mHome + "/FS-compare-closebox.tiff", 6, 4, 10, 20, 30);
    auto ring = makeRef<KRSelectionRingLayer>();
    NSBundle::setMainResourcesPath(previous);
    KRBaseLayer *box = ring->selectionBoxLayer();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(sublayerNamed(*ring, "selection close box layer"_ns).get(), box);
    EXPECT_EQ(box->zPosition(), 4);
    EXPECT_TRUE(box->contentsGravity()->isEqual(kCAGravityCenter));
    EXPECT_EQ(box->delegate(), ring.get());
    CGImageRef art = box->contentsImage();
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(CGImageGetWidth(art), 6u);
    EXPECT_EQ(CGImageGetHeight(art), 4u);
    ring->setBounds(CGRectMake(5, 7, 100, 80));
    EXPECT_EQ(box->position().x, 16);
    EXPECT_EQ(box->position().y, 74);  // 7 + 80 - 13
}
