// A context over an OpenGL context: images reach the frame through one
// textured quad, one image pixel per frame pixel when the sizes agree.
#include "platform/CoreImage/CIContext.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/OpenGL/OpenGL.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// A CGL context drawing into a w x h surface with a projection of w x h
// units, current while the fixture lives.
class OpenGLContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        const CGLPixelFormatAttribute attributes[] = {kCGLPFAColorSize, 24, kCGLPFAAlphaSize, 8, 0};
        GLint n = 0;
        ASSERT_EQ(CGLChoosePixelFormat(attributes, &mPixelFormat, &n), kCGLNoError);
        ASSERT_NE(mPixelFormat, nullptr);
        ASSERT_EQ(CGLCreateContext(mPixelFormat, nullptr, &mContext), kCGLNoError);
        CGLSetCurrentContext(mContext);
    }
    void TearDown() override {
        CGLSetCurrentContext(nullptr);
        CGLDestroyContext(mContext);
        CGLDestroyPixelFormat(mPixelFormat);
    }
    void frame(int w, int h) {
        ASSERT_TRUE(KRCGLSetOffScreenSize(mContext, w, h));
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, 0, h, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // R, G, B of the frame at x, y from the bottom left.
    std::array<int, 3> pixel(int x, int y) {
        uint8_t p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    CGLPixelFormatObj mPixelFormat = nullptr;
    CGLContextObj mContext = nullptr;
};

// w x h: the upper half (r1, g1, b1), the lower half (r2, g2, b2).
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

void expectNear(std::array<int, 3> got, std::array<int, 3> want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1) << "component " << i;
}

TEST_F(OpenGLContextTest, TwoColourImageShowsOneToOneAndTheRightWayUp) {
    frame(8, 6);
    auto ci = CIContext::contextWithCGLContext(mContext, mPixelFormat, nullptr);
    ASSERT_TRUE(ci);
    auto image = twoColourImage(8, 6, {1, 0, 0}, {0.2, 0.4, 0.8});
    ASSERT_TRUE(ci->drawImage(image, CGRectMake(0, 0, 8, 6), CGRectMake(0, 0, 8, 6)));
    for (int x : {0, 7}) {
        expectNear(pixel(x, 5), {255, 0, 0});
        expectNear(pixel(x, 3), {255, 0, 0});
        expectNear(pixel(x, 2), {51, 102, 204});
        expectNear(pixel(x, 0), {51, 102, 204});
    }
}

TEST_F(OpenGLContextTest, PartOfTheImageIntoPartOfTheFrame) {
    frame(8, 8);
    auto ci = CIContext::contextWithCGLContext(mContext, mPixelFormat, nullptr);
    auto image = twoColourImage(4, 4, {0, 1, 0}, {0, 0, 1});
    // The lower half (blue) of the image into the frame's right half.
    ASSERT_TRUE(ci->drawImage(image, CGRectMake(4, 0, 4, 8), CGRectMake(0, 0, 4, 2)));
    expectNear(pixel(1, 4), {0, 0, 0});  // left half untouched
    expectNear(pixel(5, 0), {0, 0, 255});
    expectNear(pixel(7, 7), {0, 0, 255});
}

TEST_F(OpenGLContextTest, DrawsIntoItsOwnContextAndLeavesTheCurrentOne) {
    frame(2, 2);
    auto ci = CIContext::contextWithCGLContext(mContext, mPixelFormat, nullptr);
    CGLSetCurrentContext(nullptr);
    auto image = twoColourImage(2, 2, {1, 1, 1}, {1, 1, 1});
    EXPECT_TRUE(ci->drawImage(image, CGRectMake(0, 0, 2, 2), CGRectMake(0, 0, 2, 2)));
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    CGLSetCurrentContext(mContext);
    expectNear(pixel(0, 0), {255, 255, 255});
    struct Case { CGRect in, from; };
    for (Case c : {Case{CGRectMake(0, 0, 0, 2), CGRectMake(0, 0, 2, 2)}, Case{CGRectMake(0, 0, 2, 2), CGRectZero},
                   Case{CGRectMake(0, 0, NAN, 2), CGRectMake(0, 0, 2, 2)}})
        EXPECT_FALSE(ci->drawImage(image, c.in, c.from));
    EXPECT_FALSE(ci->drawImage(nullptr, CGRectMake(0, 0, 2, 2), CGRectMake(0, 0, 2, 2)));
    EXPECT_FALSE(CIContext::contextWithCGLContext(nullptr, mPixelFormat, nullptr));
}

}  // namespace
