// The CGL calls over EGL: pixel formats for display masks, contexts drawing
// into their off-screen surfaces, renderer information and the display list.
// A machine without EGL fails these tests: it must not pass them unseen.
#include "platform/OpenGL/OpenGL.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

int gScreens = 1;
int screenCount() { return gScreens; }

class CGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        gScreens = 1;
        mPrevious = KRSetDisplayCountSource(&screenCount);
    }
    void TearDown() override {
        KRGLClearTestRenderer();
        CGLSetCurrentContext(nullptr);
        KRSetDisplayCountSource(mPrevious);
    }
    KRDisplayCountSource mPrevious = nullptr;
    // The attributes the edit view's shared contexts ask for.
    static CGLPixelFormatObj choose(GLint mask) {
        const CGLPixelFormatAttribute attributes[] = {kCGLPFADisplayMask, mask, kCGLPFAAccelerated, kCGLPFAColorSize, 24,
                                                      kCGLPFAAlphaSize, 8, kCGLPFADoubleBuffer, 0};
        CGLPixelFormatObj pix = nullptr;
        GLint n = -1;
        EXPECT_EQ(CGLChoosePixelFormat(attributes, &pix, &n), kCGLNoError);
        EXPECT_EQ(n, pix ? 1 : 0);
        return pix;
    }
};

TEST_F(CGLTest, PixelFormatKeepsItsAttributesAndNeedsAnOnlineDisplay) {
    CGLPixelFormatObj pix = choose(1);
    ASSERT_NE(pix, nullptr);
    struct Case { CGLPixelFormatAttribute attribute; GLint value; };
    for (Case c : {Case{kCGLPFADisplayMask, 1}, Case{kCGLPFAAccelerated, 1}, Case{kCGLPFAColorSize, 24},
                   Case{kCGLPFAAlphaSize, 8}, Case{kCGLPFADoubleBuffer, 1}, Case{kCGLPFADepthSize, 0}}) {
        GLint value = -1;
        EXPECT_EQ(CGLDescribePixelFormat(pix, 0, c.attribute, &value), kCGLNoError);
        EXPECT_EQ(value, c.value) << c.attribute;
    }
    CGLDestroyPixelFormat(pix);
    EXPECT_EQ(choose(2), nullptr);  // the second screen's bit, with one screen
    gScreens = 2;
    pix = choose(2);
    EXPECT_NE(pix, nullptr);
    CGLDestroyPixelFormat(pix);
}

TEST_F(CGLTest, OnlineDisplaysAndTheirMasks) {
    gScreens = 3;
    CGDirectDisplayID ids[5] = {};
    uint32_t count = 0;
    EXPECT_EQ(CGGetOnlineDisplayList(5, ids, &count), 0);
    ASSERT_EQ(count, 3u);
    const CGOpenGLDisplayMask masks[] = {1, 2, 4};
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(ids[i], KRDisplayIDForScreen(static_cast<int>(i)));
        EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(ids[i]), masks[i]);
    }
    EXPECT_EQ(CGGetOnlineDisplayList(2, ids, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(0), 0u);
    EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(KRDisplayIDForScreen(3)), 0u);
}

TEST_F(CGLTest, ContextDrawsIntoItsOffScreenSurfaceAndIsCurrentPerThread) {
    CGLPixelFormatObj pix = choose(1);
    ASSERT_NE(pix, nullptr);
    CGLContextObj ctx = nullptr;
    ASSERT_EQ(CGLCreateContext(pix, nullptr, &ctx), kCGLNoError);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(CGLSetCurrentContext(ctx), kCGLNoError);
    ASSERT_TRUE(KRCGLSetOffScreenSize(ctx, 4, 3));
    int w = 0, h = 0;
    KRCGLOffScreenSize(ctx, &w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    glViewport(0, 0, 4, 3);
    glClearColor(0.2f, 0.6f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> rgba(4 * 3 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EXPECT_NEAR(rgba[0], 51, 1);  // 0.2 x 255
    EXPECT_NEAR(rgba[1], 153, 1);
    EXPECT_EQ(rgba[2], 255);
    EXPECT_EQ(rgba[47], 255);
    EXPECT_EQ(CGLGetCurrentContext(), ctx);
    CGLContextObj elsewhere = ctx;
    std::thread([&] { elsewhere = CGLGetCurrentContext(); }).join();
    EXPECT_EQ(elsewhere, nullptr);
    KRCGLSetOffScreenSize(ctx, 0, 0);  // never empty
    KRCGLOffScreenSize(ctx, &w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(CGLDestroyContext(ctx), kCGLNoError);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    CGLDestroyPixelFormat(pix);
}

TEST_F(CGLTest, RendererTableMapsNamesToIdentifiers) {
    struct Case { const char *renderer; uint32_t rendererID; bool accelerated; };
    for (Case c : {Case{"llvmpipe (LLVM 15.0.7, 256 bits)", 0x20400, false}, Case{"softpipe", 0x20400, false},
                   Case{"Intel GMA 950 OpenGL Engine", 0x24000, true}, Case{"intel gma 900", 0x24000, true},
                   Case{"Some Other GPU", 0, true}}) {
        EXPECT_EQ(KRGLRendererIDForName(c.renderer), c.rendererID) << c.renderer;
        EXPECT_EQ(KRGLRendererIsAccelerated(c.renderer), c.accelerated) << c.renderer;
    }
}

TEST_F(CGLTest, RendererInfoForTheDisplayMask) {
    CGLRendererInfoObj rend = nullptr;
    GLint n = 0;
    ASSERT_EQ(CGLQueryRendererInfo(1, &rend, &n), kCGLNoError);
    ASSERT_EQ(n, 1);
    GLint id = -1, accelerated = -1;
    EXPECT_EQ(CGLDescribeRenderer(rend, 0, kCGLRPRendererID, &id), kCGLNoError);
    EXPECT_EQ(CGLDescribeRenderer(rend, 0, kCGLRPAccelerated, &accelerated), kCGLNoError);
    EXPECT_EQ(id, 0x20400);  // the test machine renders with llvmpipe
    EXPECT_EQ(accelerated, 0);
    EXPECT_EQ(CGLDescribeRenderer(rend, 1, kCGLRPRendererID, &id), kCGLBadValue);
    CGLDestroyRendererInfo(rend);
    EXPECT_EQ(CGLQueryRendererInfo(2, &rend, &n), kCGLBadDisplay);
    EXPECT_EQ(rend, nullptr);
    EXPECT_EQ(n, 0);

    KRGLSetTestRenderer(0x22402, "Test Renderer", "GL_ARB_fragment_program");
    ASSERT_EQ(CGLQueryRendererInfo(1, &rend, &n), kCGLNoError);
    CGLDescribeRenderer(rend, 0, kCGLRPRendererID, &id);
    EXPECT_EQ(id, 0x22402);
    CGLDestroyRendererInfo(rend);
}

TEST_F(CGLTest, ExtensionsMatchAsWholeTokens) {
    struct Case { const char *extensions; bool found; };
    for (Case c : {Case{"GL_ARB_fragment_program", true}, Case{"GL_A GL_ARB_fragment_program GL_B", true},
                   Case{"GL_ARB_fragment_program_shadow", false}, Case{"XGL_ARB_fragment_program", false},
                   Case{"", false}}) {
        KRGLSetTestRenderer(0, "Test Renderer", c.extensions);
        EXPECT_EQ(KRGLCheckExtension("GL_ARB_fragment_program"), c.found) << c.extensions;
    }
    KRGLClearTestRenderer();
    EXPECT_FALSE(KRGLCheckExtension("GL_ARB_fragment_program"));  // no context current
    CGLPixelFormatObj pix = choose(1);
    CGLContextObj ctx = nullptr;
    ASSERT_EQ(CGLCreateContext(pix, nullptr, &ctx), kCGLNoError);
    CGLSetCurrentContext(ctx);
    EXPECT_TRUE(KRGLCheckExtension("GL_ARB_fragment_program"));  // llvmpipe's compatibility profile has it
    EXPECT_NE(KRGLRendererString().find("llvmpipe"), std::string::npos);
    CGLDestroyContext(ctx);
    CGLDestroyPixelFormat(pix);
}

}  // namespace
