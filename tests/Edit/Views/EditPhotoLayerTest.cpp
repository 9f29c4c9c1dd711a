// The photo layer of edit mode over a real editor: its sublayer tree, the
// layout of a 3000 x 2000 photo in 1000 x 800 at zooms 0, 0.5 and 1, the crop
// edit inset with the crop area's 5-point room, leaving a crop of
// (.25, .25, .5, .5), pans clamped, turned offsets, pixel positions, the
// image provider's answers and a layer without a photo (nothing moves).
#include "Edit/Views/KREditPhotoLayer.h"
#include "tests/Edit/EditTestSupport.h"

#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Foundation/NSLog.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using edit_test::EditTest;

bool rectIs(CGRect r, CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    return r.origin.x == x && r.origin.y == y && r.size.width == w && r.size.height == h;
}

std::string str(CGRect r) {
    return std::to_string(r.origin.x) + "," + std::to_string(r.origin.y) + " " + std::to_string(r.size.width) + "x" +
           std::to_string(r.size.height);
}

class EditPhotoLayerTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        layer = KREditPhotoLayer::layer();
        mEdit->setEditLayer(layer.get());
    }
    void TearDown() override {
        if (mEdit) mEdit->setEditLayer(&mgr.layer);
        layer = nullptr;
        EditTest::TearDown();
    }
    // A photo of full size w x h with a small screen image of the same shape.
    KRPhotoInfo *photoOf(CGFloat w, CGFloat h) {
        KRPhotoInfo *p = addPhoto(7, 100);
        KRImage *screen = edit_test::greyImage(size_t(w / 10), size_t(h / 10), 64);
        KRImage *original = edit_test::greyImage(1, 1, 0);
        original->setSize(CGSizeMake(w, h));
        mImages.push_back(screen), mImages.push_back(original);
        mStore->beginWriteTransaction();
        p->storeImage(kKRImageOriginal, original);
        mStore->endTransaction();
        mEdit->setCurrentPhoto(p, screen);
        layer->setEdit(mEdit.get());
        return p;
    }
    void lay(CGFloat w, CGFloat h) {
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        layer->setPosition(CGPointMake(w / 2, h / 2));
        layer->setBounds(CGRectMake(0, 0, w, h));
        CATransaction::commit();
    }
    Ref<KREditPhotoLayer> layer;
};

TEST_F(EditPhotoLayerTest, SublayersInOrderWithNamesAndDepths) {
    const auto &subs = layer->sublayerList();
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0]->name()->UTF8String(), "image scroll layer");
    EXPECT_EQ(subs[1]->name()->UTF8String(), "annotation layer");
    EXPECT_EQ(subs[2]->name()->UTF8String(), "crop scroll layer");
    EXPECT_EQ(subs[1]->zPosition(), 3.0);
    EXPECT_EQ(layer->imageLayer()->superlayer(), subs[0].get());
    EXPECT_EQ(layer->imageLayer()->name()->UTF8String(), "image layer");
    EXPECT_EQ(layer->cropLayer()->superlayer(), subs[2].get());
    EXPECT_EQ(layer->cropLayer()->zPosition(), 2.0);
    EXPECT_EQ(layer->cropLayer()->opacity(), 0.0f);
    EXPECT_TRUE(rectIs(layer->cropRect(), 0, 0, 1, 1));
    EXPECT_EQ(layer->scrollOffset().x, 0.5);
    EXPECT_EQ(layer->delegate(), layer.get());
    EXPECT_EQ(layer->name()->UTF8String(), "Edit Photo Layer");
}

TEST_F(EditPhotoLayerTest, NamedAfterThePhotoTitle) {
    KRPhotoInfo *p = photoOf(300, 200);
    mStore->beginWriteTransaction();
    p->setCaption("Harbour"_ns, false, true);
    mStore->endTransaction();
    layer->setEdit(mEdit.get());
    EXPECT_EQ(layer->name()->UTF8String(), "Edit Photo Layer for Harbour");
    EXPECT_EQ(layer->imageProviderImageName()->UTF8String(), "Harbour");
    layer->setEdit(nullptr);
    EXPECT_EQ(layer->name()->UTF8String(), "Edit Photo Layer");
    EXPECT_EQ(layer->imageProviderImageName()->UTF8String(), "*");
}

TEST_F(EditPhotoLayerTest, DisplayedSizeByZoom) {
    photoOf(3000, 2000);
    struct Case {
        float zoom;
        CGFloat width;
        bool navigator;
    };
    for (Case c : {Case{0, 1000, false}, Case{0.5f, 3000, true}, Case{1, 6000, true}}) {
        layer->zoomTo(CGPointMake(500, 400), c.zoom, true);
        lay(1000, 800);
        EXPECT_EQ(layer->imageFrame().size.width, c.width) << c.zoom;
        EXPECT_EQ(layer->shouldShowNavigator(), c.navigator) << c.zoom;
        EXPECT_FLOAT_EQ(layer->editToImageLayerScale(), float(c.width / 3000)) << c.zoom;
    }
    // Visible part at zoom 1: the whole layer, centred scroll origin.
    layer->scrollToScrollOffset(CGPointMake(0.5, 0.5));
    EXPECT_TRUE(rectIs(layer->scrollLayer()->frame(), 0, 0, 1000, 800)) << str(layer->scrollLayer()->frame());
    EXPECT_EQ(layer->scrollLayer()->bounds().origin.x, 2500);
    EXPECT_EQ(layer->scrollLayer()->bounds().origin.y, 1600);
}

TEST_F(EditPhotoLayerTest, ASmallPhotoShowsAtItsSizeUntilItOverflows) {
    photoOf(600, 400);
    lay(1000, 800);
    EXPECT_EQ(layer->imageFrame().size.width, 600);
    EXPECT_TRUE(layer->hasSmallImage());
    EXPECT_FALSE(layer->shouldShowNavigator());
    layer->zoomTo(CGPointMake(300, 200), 1, true);
    lay(1000, 800);
    EXPECT_EQ(layer->imageFrame().size.width, 1200);
    EXPECT_TRUE(layer->shouldShowNavigator());
    layer->userClosedNavigationHUD();
    EXPECT_FALSE(layer->shouldShowNavigator());
    // The same zoom again changes nothing, not even the closed navigator.
    layer->zoomTo(CGPointMake(300, 200), 1, true);
    EXPECT_FALSE(layer->shouldShowNavigator());
    layer->zoomTo(CGPointMake(300, 200), 0.5f, true);
    lay(1000, 800);
    EXPECT_FALSE(layer->shouldShowNavigator());  // 900 wide fits again
}

TEST_F(EditPhotoLayerTest, CropEditModeInsetsAndLeavesRoomForTheHandles) {
    photoOf(3000, 2000);
    layer->setEditCropMode(true);
    lay(1000, 800);
    // 960 x 760 available, the photo 960 x 640 centred at (20, 80).
    EXPECT_TRUE(rectIs(layer->imageFrame(), 0, 0, 960, 640)) << str(layer->imageFrame());
    EXPECT_TRUE(rectIs(layer->scrollLayer()->frame(), 20, 80, 960, 640)) << str(layer->scrollLayer()->frame());
    // Every image edge visible: 5 points more on each side.
    EXPECT_TRUE(rectIs(layer->cropScrollLayer()->frame(), 15, 75, 970, 650)) << str(layer->cropScrollLayer()->frame());
    EXPECT_EQ(layer->cropScrollLayer()->bounds().origin.x, -5);
    EXPECT_EQ(layer->cropScrollLayer()->bounds().origin.y, -5);
    EXPECT_TRUE(rectIs(layer->selectionFrame(), -6, 54, 1012, 692)) << str(layer->selectionFrame());
    // Too narrow for the inset: none.
    lay(30, 800);
    EXPECT_EQ(layer->imageFrame().size.width, 30);
}

TEST_F(EditPhotoLayerTest, LeavingACropLaysTheCroppedPhotoOut) {
    photoOf(3000, 2000);
    lay(1000, 800);
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    layer->animateCrop(CGRectMake(.25, .25, .5, .5), false);
    CATransaction::commit();
    EXPECT_TRUE(rectIs(layer->imageFrame(), 0, 0, 2000, 1334)) << str(layer->imageFrame());
    EXPECT_TRUE(rectIs(layer->scrollLayer()->frame(), 0, 66, 1000, 668)) << str(layer->scrollLayer()->frame());
    EXPECT_EQ(layer->scrollLayer()->bounds().origin.x, 500);
    EXPECT_EQ(layer->scrollLayer()->bounds().origin.y, 333);
    EXPECT_EQ(layer->zoom(), 0);
}

TEST_F(EditPhotoLayerTest, ACropRectIsShownOnTheImageAndAZeroOneIsTheWholePhoto) {
    photoOf(3000, 2000);
    lay(1000, 800);  // image 1000 x 667
    layer->setCropRect(CGRectMake(0.1, 0.2, 0.5, 0.5));
    EXPECT_TRUE(rectIs(layer->cropRect(), 0.1, 0.2, 0.5, 0.5));
    layer->setCropRect(CGRectZero);
    EXPECT_TRUE(rectIs(layer->cropRect(), 0, 0, 1, 1));
    EXPECT_EQ(layer->cropActionForPoint(CGPointMake(500, 400), layer.get()), 0);  // not in crop mode
}

TEST_F(EditPhotoLayerTest, PansAreClampedAndAxesWithoutOverflowStayCentred) {
    photoOf(3000, 2000);
    layer->panByFactor(CGPointMake(-2, 3));
    EXPECT_EQ(layer->scrollOffset().x, 0);
    EXPECT_EQ(layer->scrollOffset().y, 1);
    lay(1000, 800);  // fits: no overflow either way
    layer->panByPixels(CGPointMake(100, 100));
    EXPECT_EQ(layer->scrollOffset().x, 0.5);
    EXPECT_EQ(layer->scrollOffset().y, 0.5);
    layer->zoomTo(CGPointMake(500, 400), 1, true);
    lay(1000, 800);  // 6000 x 4000 in 1000 x 800
    layer->scrollToScrollOffset(CGPointMake(0.5, 0.5));
    layer->panByPixels(CGPointMake(500, -320));  // overflow 5000 x 3200
    EXPECT_FLOAT_EQ(layer->scrollOffset().x, 0.6f);
    EXPECT_FLOAT_EQ(layer->scrollOffset().y, 0.4f);
    layer->panByPixels(CGPointMake(std::numeric_limits<CGFloat>::quiet_NaN(), 0));
    EXPECT_FLOAT_EQ(layer->scrollOffset().x, 0.6f);
}

TEST_F(EditPhotoLayerTest, TurnsCarryTheScrollOffsets) {
    photoOf(3000, 2000);
    lay(1000, 800);
    struct Case {
        int degrees;
        CGFloat x, y;
    };
    for (Case c : {Case{90, 0.3, 0.2}, Case{-90, 0.7, 0.8}, Case{0, 0.2, 0.7}}) {
        layer->scrollToScrollOffset(CGPointMake(0.2, 0.7));
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        layer->rotateImage(c.degrees);
        CATransaction::commit();
        EXPECT_NEAR(layer->scrollOffset().x, c.x, 1e-6) << c.degrees;
        EXPECT_NEAR(layer->scrollOffset().y, c.y, 1e-6) << c.degrees;
        EXPECT_EQ(CATransform3DIsIdentity(layer->imageLayer()->transform()), c.degrees == 0) << c.degrees;
    }
}

TEST_F(EditPhotoLayerTest, LayerPointsBecomeFullSizePixels) {
    photoOf(3000, 2400);  // 1000 x 800 fills the layer exactly
    lay(1000, 800);
    struct Case {
        CGFloat x, y, px, py;
    };
    for (Case c : {Case{100, 200, 300, 600}, Case{0, 0, 0, 0}, Case{1000, 800, 3000, 2400}, Case{333.4, 1, 1000, 3}}) {
        NSPoint p = layer->editPointFromLayerPoint(NSMakePoint(c.x, c.y));
        EXPECT_EQ(p.x, c.px) << c.x;
        EXPECT_EQ(p.y, c.py) << c.y;
    }
}

// The inverse conversion is only declared: every point, laid out or not,
// answers the zero point and says so in the log.
TEST_F(EditPhotoLayerTest, TheInverseConversionAnswersTheZeroPoint) {
    std::vector<std::string> lines;
    kr::setLogSink([&](const std::string &line) { lines.push_back(line); });
    const NSPoint before = layer->layerPointFromEditPoint(NSMakePoint(300, 600));
    photoOf(3000, 2400);
    lay(1000, 800);
    std::vector<NSPoint> answers{before};
    for (NSPoint e : {NSMakePoint(300, 600), NSMakePoint(3000, 2400), NSMakePoint(NAN, 3)})
        answers.push_back(layer->layerPointFromEditPoint(e));
    kr::setLogSink({});
    for (NSPoint p : answers) {
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
    }
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string &line : lines)
        EXPECT_NE(line.find("layerPointFromEditPoint not implemented yet"), std::string::npos) << line;
}

TEST_F(EditPhotoLayerTest, ImageProviderAnswersFromTheEditor) {
    photoOf(3000, 2000);
    lay(1000, 800);
    EXPECT_TRUE(layer->imageProviderHasImage());
    EXPECT_EQ(layer->imageProviderFullSizeImageSize().width, 3000);
    EXPECT_EQ(layer->imageProviderImageSize().width, 300);
    // At zoom 0 the full-size image is never asked for.
    EXPECT_FALSE(layer->imageProviderHasFullSizeImage());
}

TEST_F(EditPhotoLayerTest, WithoutAPhotoNothingMoves) {
    lay(1000, 800);
    EXPECT_TRUE(rectIs(layer->imageFrame(), 0, 0, 0, 0));
    layer->rotateImage(90);
    EXPECT_EQ(layer->scrollOffset().x, 0.5);
    layer->zoomTo(CGPointMake(std::numeric_limits<CGFloat>::quiet_NaN(), 0), 0.5f, false);
    layer->zoomToCenterWithFactor(std::numeric_limits<float>::quiet_NaN());
    layer->panByPixels(CGPointMake(10, 10));
    EXPECT_EQ(layer->scrollOffset().x, 0.5);
    EXPECT_FALSE(layer->imageProviderHasImage());
    EXPECT_EQ(layer->imageProviderFullSizeImageSize().width, 0);
    photoOf(3000, 2000);
    lay(0, 0);
    lay(std::numeric_limits<CGFloat>::quiet_NaN(), 800);
    EXPECT_TRUE(rectIs(layer->imageFrame(), 0, 0, 0, 0));
}

TEST_F(EditPhotoLayerTest, ZoomAboutTheCentreClampsTheFactor) {
    photoOf(3000, 2000);
    lay(1000, 800);
    layer->zoomToCenterWithFactor(3);
    EXPECT_EQ(layer->zoom(), 1);
    layer->zoomToCenterWithFactor(0.0000001f);
    EXPECT_EQ(layer->zoom(), 0);
    // Zooming about the visible centre keeps the centre pixel in place
    // (within the whole points the layout rounds to: 2 points at 3 pixels each).
    NSPoint before = layer->editPointFromLayerPoint(NSMakePoint(500, 400));
    layer->zoomToCenterWithFactor(0.5f);
    lay(1000, 800);
    NSPoint centre = layer->editPointFromLayerPoint(NSMakePoint(500, 400));
    EXPECT_NEAR(centre.x, before.x, 6);
    EXPECT_NEAR(centre.y, before.y, 6);
    EXPECT_NEAR(centre.x, 1500, 6);
    EXPECT_NEAR(centre.y, 1000, 6);
}

}  // namespace
