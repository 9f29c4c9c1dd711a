// The crop layer: dimming outside the rectangle with a clear band for the
// handles, handles and grid laid out around the rectangle, corners and grid
// only past 40 points, the crop action under a point.
#include "Edit/Views/KRCropUILayer.h"

#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Graphics/CoreGraphics.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

enum { TopOpaque, BottomOpaque, RightOpaque, LeftOpaque, TopEdge, BottomEdge, RightEdge, LeftEdge,
       TopLeftCorner, TopRightCorner, BottomRightCorner, BottomLeftCorner, TopThird, BottomThird, RightThird, LeftThird };

struct Scene {
    Ref<CALayer> root = CALayer::layer();
    Ref<KRCropUILayer> crop = KRCropUILayer::layerWithAnimationDelegate(nullptr);
    Scene() {
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        root->setFrame(CGRectMake(0, 0, 200, 150));
        crop->setFrame(CGRectMake(0, 0, 200, 150));
        root->addSublayer(crop);
        crop->setCropRect(CGRectMake(50, 40, 100, 60));
        CATransaction::commit();
    }
};

// The root over white, rendered; R, G, B at x, y from the bottom.
std::array<int, 3> renderedAt(CALayer *root, size_t x, size_t y) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, 200, 150, 8, 0, space,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 200, 150));
    root->renderInContext(c);
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    uint8_t p[4] = {};
    KRImageGetPixelARGB(image, x, 149 - y, p);
    CGImageRelease(image);
    return {p[1], p[2], p[3]};
}

bool frameIs(CALayer *layer, CGRect r) { return CGRectEqualToRect(layer->frame(), r); }

TEST(CropUILayerTest, DimmedOutsideClearBandAndInside) {
    Scene s;
    // The handles and the grid carry the build's art; it is taken away here so
    // that the band itself is read where the handles lie.
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    for (int i = TopEdge; i <= LeftThird; ++i) {
        EXPECT_TRUE(s.crop->part(i)->contents()) << "part " << i << " has its art";
        s.crop->part(i)->setContents(nullptr);
    }
    CATransaction::commit();
    struct Case { size_t x, y; int value; };
    for (Case c : {Case{10, 10, 140}, Case{190, 140, 140}, Case{100, 120, 140}, Case{100, 20, 140},  // 0.45 black
                   Case{47, 70, 255}, Case{100, 103, 255}, Case{152, 38, 255},  // the band of 5 points
                   Case{100, 70, 255}}) {                                        // inside
        auto rgb = renderedAt(s.root.get(), c.x, c.y);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], c.value, 1) << c.x << "," << c.y;
    }
}

TEST(CropUILayerTest, OpaqueLayersHandlesAndGridAroundTheRectangle) {
    Scene s;
    KRCropUILayer *k = s.crop.get();
    EXPECT_TRUE(frameIs(k->part(TopOpaque), CGRectMake(45, 105, 110, 55)));
    EXPECT_TRUE(frameIs(k->part(BottomOpaque), CGRectMake(45, -10, 110, 45)));
    EXPECT_TRUE(frameIs(k->part(RightOpaque), CGRectMake(155, -10, 55, 170)));
    EXPECT_TRUE(frameIs(k->part(LeftOpaque), CGRectMake(-10, -10, 55, 170)));
    EXPECT_TRUE(frameIs(k->part(TopLeftCorner), CGRectMake(45, 83, 22, 22)));
    EXPECT_TRUE(frameIs(k->part(BottomRightCorner), CGRectMake(133, 35, 22, 22)));
    EXPECT_TRUE(frameIs(k->part(TopEdge), CGRectMake(67, 100, 66, 5)));
    EXPECT_TRUE(frameIs(k->part(LeftEdge), CGRectMake(45, 57, 5, 26)));
    EXPECT_TRUE(frameIs(k->part(TopThird), CGRectMake(50, 80, 100, 1)));
    EXPECT_NEAR(k->part(LeftThird)->frame().origin.x, 83.333, 0.001);
    EXPECT_NEAR(k->part(RightThird)->frame().origin.x, 116.667, 0.001);
    EXPECT_EQ(k->part(TopOpaque)->edgeAntialiasingMask(), 12u);
    EXPECT_EQ(k->part(RightOpaque)->edgeAntialiasingMask(), 14u);
    EXPECT_EQ(k->part(LeftOpaque)->edgeAntialiasingMask(), 13u);
    EXPECT_TRUE(k->part(BottomRightCorner)->name()->isEqualToString("bottom right cornerlayer"_ns));
}

TEST(CropUILayerTest, CornersAndGridOnlyPastFortyPoints) {
    Scene s;
    KRCropUILayer *k = s.crop.get();
    CATransaction::setDisableActions(true);
    k->setCropRect(CGRectMake(10, 10, 41, 41));
    EXPECT_TRUE(k->cornersVisible());
    EXPECT_EQ(k->part(TopEdge)->frame().size.width, 7);
    k->setCropRect(CGRectMake(10, 10, 40, 100));
    EXPECT_FALSE(k->cornersVisible());
    EXPECT_EQ(k->part(TopLeftCorner)->opacity(), 0.0f);
    EXPECT_TRUE(frameIs(k->part(TopEdge), CGRectMake(8, 110, 44, 5)));
    EXPECT_TRUE(frameIs(k->part(LeftEdge), CGRectMake(5, 8, 5, 104)));
    k->showThirdsGrid(true);
    EXPECT_EQ(k->part(TopThird)->opacity(), 0.0f);  // hidden with the corners
    k->setCropRect(CGRectMake(10, 10, 50, 50));
    EXPECT_TRUE(k->cornersVisible());
    EXPECT_EQ(k->part(TopLeftCorner)->opacity(), 1.0f);
    EXPECT_EQ(k->part(TopThird)->opacity(), 1.0f);
    CATransaction::setDisableActions(false);
}

TEST(CropUILayerTest, CropActionUnderThePoint) {
    Scene s;
    struct Case { CGPoint point; int action; };
    for (Case c : {Case{{10, 10}, 0}, Case{{100, 70}, 1}, Case{{500, 500}, 1}, Case{{100, 102}, 2},
                   Case{{100, 37}, 3}, Case{{47, 70}, 4}, Case{{152, 70}, 5}, Case{{47, 102}, 6},
                   Case{{152, 102}, 7}, Case{{47, 37}, 8}, Case{{152, 37}, 9}}) {
        EXPECT_EQ(s.crop->cropActionForPoint(c.point, s.root.get()), c.action) << c.point.x << "," << c.point.y;
    }
}

}  // namespace
