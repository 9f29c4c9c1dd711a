// OpenGL layers: the frame drawn off-screen at the bounds' size in device
// pixels and read back into the contents the right way up; every pixel
// format and context copied is released exactly once.
#include "platform/CoreAnimation/CoreAnimation.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSImage.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>

namespace {

// Counts the copies and releases; draws a blue frame whose lower half is green.
class CountingGLLayer : public CAOpenGLLayer {
public:
    ~CountingGLLayer() override { releaseGLObjects(); }
    CGLPixelFormatObj copyCGLPixelFormatForDisplayMask(uint32_t mask) override {
        ++formatCopies;
        masks.push_back(mask);
        return CAOpenGLLayer::copyCGLPixelFormatForDisplayMask(mask);
    }
    void releaseCGLPixelFormat(CGLPixelFormatObj pf) override {
        ++*formatReleases;
        CAOpenGLLayer::releaseCGLPixelFormat(pf);
    }
    CGLContextObj copyCGLContextForPixelFormat(CGLPixelFormatObj pf) override {
        ++contextCopies;
        return CAOpenGLLayer::copyCGLContextForPixelFormat(pf);
    }
    void releaseCGLContext(CGLContextObj ctx) override {
        ++*contextReleases;
        CAOpenGLLayer::releaseCGLContext(ctx);
    }
    void drawInCGLContext(CGLContextObj ctx, CGLPixelFormatObj, CFTimeInterval, const CVTimeStamp *) override {
        ++draws;
        drawnIn = ctx;
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        viewportWidth = viewport[2];
        viewportHeight = viewport[3];
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, viewport[2], viewport[3] / 2);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    int formatCopies = 0, contextCopies = 0, draws = 0;
    // Outside the layer, so they can be read after it is gone.
    int *formatReleases = nullptr, *contextReleases = nullptr;
    std::vector<uint32_t> masks;
    CGLContextObj drawnIn = nullptr;
    int viewportWidth = 0, viewportHeight = 0;
};

struct ScaledHost : KRLayerHost {
    void layerTreeNeedsDisplay(CALayer *) override {}
    uint32_t layerDisplayMask() const override { return mask; }
    CGFloat layerBackingScale() const override { return scale; }
    uint32_t mask = 1;
    CGFloat scale = 2;
};

class OpenGLLayerTest : public ::testing::Test {
protected:
    Ref<CountingGLLayer> makeLayer(CGRect bounds) {
        auto layer = makeRef<CountingGLLayer>();
        layer->formatReleases = &formatReleases;
        layer->contextReleases = &contextReleases;
        layer->setBounds(bounds);
        return layer;
    }
    int formatReleases = 0, contextReleases = 0;
};

std::array<int, 3> rgbAt(CGImageRef image, size_t x, size_t yFromTop) {
    uint8_t p[4] = {};
    KRImageGetPixelARGB(image, x, yFromTop, p);
    return {p[1], p[2], p[3]};
}

TEST_F(OpenGLLayerTest, FrameIsReadBackIntoTheContentsTheRightWayUp) {
    auto layer = makeLayer(CGRectMake(0, 0, 6, 4));
    layer->setNeedsDisplay();
    layer->displayIfNeeded();
    ASSERT_EQ(layer->draws, 1);
    EXPECT_EQ(layer->drawnIn, layer->heldContext());
    EXPECT_FALSE(layer->needsDisplay());
    CGImageRef image = layer->contentsImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 6u);
    EXPECT_EQ(CGImageGetHeight(image), 4u);
    EXPECT_EQ(rgbAt(image, 0, 0), (std::array<int, 3>{0, 0, 255}));  // top: blue
    EXPECT_EQ(rgbAt(image, 5, 3), (std::array<int, 3>{0, 255, 0}));  // bottom: green
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);  // what was current before
}

TEST_F(OpenGLLayerTest, SurfaceIsTheBoundsInDevicePixelsOfTheHostsScreen) {
    auto root = CALayer::layer();
    ScaledHost host;
    root->setHost(&host);
    auto layer = makeLayer(CGRectMake(0, 0, 5, 3));
    root->addSublayer(layer);
    layer->display();
    EXPECT_EQ(layer->viewportWidth, 10);
    EXPECT_EQ(layer->viewportHeight, 6);
    ASSERT_EQ(layer->masks.size(), 1u);
    EXPECT_EQ(layer->masks[0], 1u);
    CGImageRef image = layer->contentsImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 10u);
    root->setHost(nullptr);
}

TEST_F(OpenGLLayerTest, OneReleasePerCopyWhenLeavingTheTreeOrDying) {
    auto root = CALayer::layer();
    auto parent = CALayer::layer();
    root->addSublayer(parent);
    {
        auto layer = makeLayer(CGRectMake(0, 0, 4, 4));
        parent->addSublayer(layer);
        layer->display();
        layer->display();  // the objects are kept between frames
        EXPECT_EQ(layer->formatCopies, 1);
        EXPECT_EQ(layer->contextCopies, 1);
        parent->removeFromSuperlayer();  // a layer above leaves: so does this one
        EXPECT_EQ(formatReleases, 1);
        EXPECT_EQ(contextReleases, 1);
        EXPECT_EQ(layer->heldContext(), nullptr);
        layer->display();  // drawn again: copied again
        EXPECT_EQ(layer->contextCopies, 2);
        EXPECT_EQ(layer->draws, 3);
    }
    parent = nullptr;  // the last reference: the layer dies with its parent
    EXPECT_EQ(formatReleases, 2);
    EXPECT_EQ(contextReleases, 2);
}

TEST_F(OpenGLLayerTest, AnotherScreenGivesTheObjectsBackAndCopiesNewOnes) {
    auto root = CALayer::layer();
    ScaledHost host;
    host.scale = 1;
    root->setHost(&host);
    auto layer = makeLayer(CGRectMake(0, 0, 4, 4));
    root->addSublayer(layer);
    layer->display();
    host.mask = 2;  // no such display: no pixel format
    layer->display();
    EXPECT_EQ(formatReleases, 1);
    EXPECT_EQ(contextReleases, 1);
    EXPECT_EQ(layer->masks, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(layer->draws, 1);
    EXPECT_EQ(layer->heldPixelFormat(), nullptr);
    root->setHost(nullptr);
}

TEST_F(OpenGLLayerTest, EmptyAndNonFiniteBoundsDrawOnePixel) {
    for (CGRect bounds : {CGRectMake(0, 0, 0, 0), CGRectMake(0, 0, std::nan(""), 3), CGRectMake(0, 0, 1e12, 1)}) {
        auto layer = makeLayer(bounds);
        layer->display();
        EXPECT_GE(layer->viewportWidth, 1);
        EXPECT_LE(layer->viewportWidth, 16384);
        EXPECT_GE(layer->viewportHeight, 1);
    }
}

TEST_F(OpenGLLayerTest, AsynchronousLayersDrawAgainAtEveryDisplay) {
    auto layer = makeLayer(CGRectMake(0, 0, 2, 2));
    layer->setAsynchronous(true);
    EXPECT_TRUE(layer->needsDisplay());
    layer->displayIfNeeded();
    layer->displayIfNeeded();
    EXPECT_EQ(layer->draws, 2);
    layer->setAsynchronous(false);
    layer->displayIfNeeded();
    layer->displayIfNeeded();
    EXPECT_EQ(layer->draws, 3);
}

}  // namespace
