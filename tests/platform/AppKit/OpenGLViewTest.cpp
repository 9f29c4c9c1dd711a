// OpenGL views over EGL: frames read back into the window and the screen
// capture the right way up, the context's hooks and surface, pixel formats.
// A machine without EGL fails these tests: it must not pass them unseen.
#include "KitTestSupport.h"

#include "platform/AppKit/NSOpenGL.h"
#include "platform/AppKit/NSScreen.h"

#include <GL/gl.h>

using namespace krtest;

namespace {

// Clears to blue, and paints the lower half green when asked, in drawRect.
class ClearingView : public NSOpenGLView {
public:
    using NSOpenGLView::NSOpenGLView;
    void prepareOpenGL() override { ++prepared; }
    void reshape() override { ++reshaped; }
    void drawRect(NSRect) override {
        ++drawn;
        NSOpenGLContext *context = openGLContext();
        if (!context) return;
        context->makeCurrentContext();
        NSSize s = context->drawableSize();
        glViewport(0, 0, static_cast<GLint>(s.width), static_cast<GLint>(s.height));
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (lowerHalfGreen) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, static_cast<GLint>(s.width), static_cast<GLint>(s.height / 2));
            glClearColor(0, 1, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
        }
        context->flushBuffer();
    }
    int prepared = 0, reshaped = 0, drawn = 0;
    bool lowerHalfGreen = false;
};

std::vector<uint8_t> argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) { return {a, r, g, b}; }

}  // namespace

class OpenGLViewTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 100, 300, 200));
        gl = makeRef<ClearingView>(NSMakeRect(50, 40, 120, 80));
        window->contentView()->addSubview(gl);
        window->orderFront(nullptr);
    }
    // The pixel of the virtual screen at a point of the GL view.
    std::vector<uint8_t> screenPixel(NSPoint inView) {
        NSPoint p = window->convertBaseToScreen(gl->convertPointToView(inView, nullptr));
        CGImageRef image = mScreen->copyScreenImage();
        std::vector<uint8_t> px(4, 0);
        size_t h = CGImageGetHeight(image);
        KRImageGetPixelARGB(image, static_cast<size_t>(p.x), h - 1 - static_cast<size_t>(p.y), px.data());
        CGImageRelease(image);
        return px;
    }
    Ref<NSWindow> window;
    Ref<ClearingView> gl;
};

TEST_F(OpenGLViewTest, AViewClearedToBlueIsBlueInTheWindowAndOnTheScreen) {
    window->display();
    drain();
    ASSERT_TRUE(gl->openGLContext()) << "EGL (Mesa surfaceless) is required";
    EXPECT_GE(gl->drawn, 1);
    EXPECT_EQ(pixel(window.get(), gl->convertPointToView(NSMakePoint(60, 40), nullptr)), argb(255, 0, 0, 255));
    EXPECT_EQ(screenPixel(NSMakePoint(60, 40)), argb(255, 0, 0, 255));
    EXPECT_NE(screenPixel(NSMakePoint(-5, 40)), argb(255, 0, 0, 255)) << "nothing outside the view";
}

TEST_F(OpenGLViewTest, TheFrameIsTheRightWayUp) {
    gl->lowerHalfGreen = true;
    window->display();
    drain();
    ASSERT_TRUE(gl->openGLContext());
    EXPECT_EQ(pixel(window.get(), gl->convertPointToView(NSMakePoint(60, 10), nullptr)), argb(255, 0, 255, 0));
    EXPECT_EQ(pixel(window.get(), gl->convertPointToView(NSMakePoint(60, 70), nullptr)), argb(255, 0, 0, 255));
}

TEST_F(OpenGLViewTest, AFlippedViewShowsTheFrameTheRightWayUpToo) {
    class Flipped : public ClearingView {
    public:
        using ClearingView::ClearingView;
        bool isFlipped() const override { return true; }
    };
    auto flipped = makeRef<Flipped>(NSMakeRect(180, 40, 100, 80));
    flipped->lowerHalfGreen = true;
    window->contentView()->addSubview(flipped);
    window->display();
    drain();
    ASSERT_TRUE(flipped->openGLContext());
    // y runs down in the view: the frame's lower half is at the larger y.
    EXPECT_EQ(pixel(window.get(), flipped->convertPointToView(NSMakePoint(50, 70), nullptr)), argb(255, 0, 255, 0));
    EXPECT_EQ(pixel(window.get(), flipped->convertPointToView(NSMakePoint(50, 10), nullptr)), argb(255, 0, 0, 255));
}

// The frame's alpha shows only through a surface made transparent, and each
// flush follows the surface's opacity and size as they are then.
TEST_F(OpenGLViewTest, AnOpaqueSurfaceShowsNoAlphaAndFlushesFollowOpacityAndSize) {
    static const NSOpenGLPixelFormatAttribute withAlpha[] = {NSOpenGLPFAColorSize, 32, NSOpenGLPFAAlphaSize, 8, 0};
    auto view = makeRef<NSOpenGLView>(NSMakeRect(200, 40, 50, 50), NSOpenGLPixelFormat::pixelFormatWithAttributes(withAlpha));
    window->contentView()->addSubview(view);
    window->display();
    const std::vector<uint8_t> behind = pixel(window.get(), view->convertPointToView(NSMakePoint(25, 25), nullptr));
    ASSERT_NE(behind, argb(255, 255, 0, 0));
    NSOpenGLContext *context = view->openGLContext();
    ASSERT_TRUE(context);
    auto flushRed = [&](float alpha) {
        context->makeCurrentContext();
        NSSize s = context->drawableSize();
        glViewport(0, 0, static_cast<GLint>(s.width), static_cast<GLint>(s.height));
        glClearColor(alpha, 0, 0, alpha);  // premultiplied red
        glClear(GL_COLOR_BUFFER_BIT);
        context->flushBuffer();
    };
    auto seen = [&](NSPoint p) { return pixel(window.get(), view->convertPointToView(p, nullptr)); };
    flushRed(0);
    EXPECT_EQ(seen(NSMakePoint(25, 25)), argb(255, 0, 0, 0)) << "opaque: alpha 0 is black, not the window";
    GLint opacity = 0;
    context->setValues(&opacity, NSOpenGLCPSurfaceOpacity);
    window->display();  // the window's own pixels again under the view
    flushRed(0);
    EXPECT_EQ(seen(NSMakePoint(25, 25)), behind) << "transparent: the window shows through";
    opacity = 1;
    context->setValues(&opacity, NSOpenGLCPSurfaceOpacity);
    view->setFrameSize(NSMakeSize(80, 30));
    flushRed(1);
    for (NSPoint p : {NSMakePoint(2, 2), NSMakePoint(77, 27), NSMakePoint(40, 15)})
        EXPECT_EQ(seen(p), argb(255, 255, 0, 0)) << p.x << ", " << p.y;
}

TEST_F(OpenGLViewTest, AFrameFlushedOutsideDrawRectReachesTheWindow) {
    window->display();
    NSOpenGLContext *context = gl->openGLContext();
    ASSERT_TRUE(context);
    context->makeCurrentContext();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    context->flushBuffer();
    EXPECT_EQ(pixel(window.get(), gl->convertPointToView(NSMakePoint(60, 40), nullptr)), argb(255, 255, 0, 0));
}

TEST_F(OpenGLViewTest, PrepareOncePerContextReshapeOnResizeAndTheSurfaceFollows) {
    NSOpenGLContext *context = gl->openGLContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(gl->openGLContext(), context);
    EXPECT_EQ(gl->prepared, 1);
    EXPECT_EQ(NSOpenGLContext::currentContext(), context);
    EXPECT_TRUE(NSEqualSizes(context->drawableSize(), NSMakeSize(120, 80)));
    gl->setFrameSize(NSMakeSize(64, 32));
    EXPECT_EQ(gl->reshaped, 1);
    EXPECT_TRUE(NSEqualSizes(context->drawableSize(), NSMakeSize(64, 32)));
    gl->setFrameOrigin(NSMakePoint(0, 0));
    EXPECT_EQ(gl->reshaped, 1) << "a move is no reshape";
    gl->setFrameSize(NSMakeSize(0, 0));
    EXPECT_TRUE(NSEqualSizes(context->drawableSize(), NSMakeSize(1, 1))) << "an empty view keeps a one-pixel surface";
    gl->clearGLContext();
    EXPECT_EQ(NSOpenGLContext::currentContext(), nullptr);
    ASSERT_TRUE(gl->openGLContext());
    EXPECT_EQ(gl->prepared, 2) << "a new context is prepared again";
}

TEST_F(OpenGLViewTest, ATransparentSurfaceShowsTheWindowBehind) {
    class Transparent : public NSOpenGLView {
    public:
        using NSOpenGLView::NSOpenGLView;
        void drawRect(NSRect) override {
            NSOpenGLContext *context = openGLContext();
            if (!context) return;
            GLint opacity = 0;
            context->setValues(&opacity, NSOpenGLCPSurfaceOpacity);
            context->makeCurrentContext();
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            context->flushBuffer();
        }
    };
    static const NSOpenGLPixelFormatAttribute withAlpha[] = {NSOpenGLPFAColorSize, 32, NSOpenGLPFAAlphaSize, 8, 0};
    auto clear = makeRef<Transparent>(NSMakeRect(200, 40, 50, 50), NSOpenGLPixelFormat::pixelFormatWithAttributes(withAlpha));
    window->contentView()->addSubview(clear);
    std::vector<uint8_t> behind = pixel(window.get(), NSMakePoint(260, 60));
    window->display();
    ASSERT_TRUE(clear->openGLContext());
    EXPECT_EQ(pixel(window.get(), clear->convertPointToView(NSMakePoint(25, 25), nullptr)), behind);
}

TEST_F(OpenGLViewTest, PixelFormatsAnswerTheirAttributesOrNilWhenNothingMatches) {
    static const NSOpenGLPixelFormatAttribute asked[] = {
        NSOpenGLPFAAccelerated, NSOpenGLPFADoubleBuffer, NSOpenGLPFAAlphaSize, 8, NSOpenGLPFAWindow,
        NSOpenGLPFAColorSize, 32, 0};
    auto format = NSOpenGLPixelFormat::pixelFormatWithAttributes(asked);
    ASSERT_TRUE(format);
    struct Case {
        NSOpenGLPixelFormatAttribute attribute;
        GLint value;
    } cases[] = {{NSOpenGLPFAColorSize, 32}, {NSOpenGLPFAAlphaSize, 8}, {NSOpenGLPFADoubleBuffer, 1},
                 {NSOpenGLPFAWindow, 1},     {NSOpenGLPFADepthSize, 0}, {NSOpenGLPFAStencilSize, 0}};
    for (const Case &c : cases) EXPECT_EQ(format->getValues(c.attribute), c.value) << c.attribute;
    static const NSOpenGLPixelFormatAttribute impossible[] = {NSOpenGLPFADepthSize, 200, 0};
    EXPECT_FALSE(NSOpenGLPixelFormat::pixelFormatWithAttributes(impossible));
    static const NSOpenGLPixelFormatAttribute cutShort[] = {NSOpenGLPFAColorSize, 0};
    EXPECT_TRUE(NSOpenGLPixelFormat::pixelFormatWithAttributes(cutShort)) << "a sized attribute without its value";
    auto context = NSOpenGLContext::contextWithFormat(format.get(), nullptr);
    ASSERT_TRUE(context);
    GLint interval = 1, read = -1;
    context->setValues(&interval, NSOpenGLCPSwapInterval);
    context->getValues(&read, NSOpenGLCPSwapInterval);
    EXPECT_EQ(read, 1);
    EXPECT_FALSE(NSOpenGLContext::contextWithFormat(nullptr, nullptr));
}

TEST_F(OpenGLViewTest, AViewFreedWithItsContextCurrentLeavesNoCurrentContext) {
    {
        auto lone = makeRef<ClearingView>(NSMakeRect(0, 0, 10, 10));
        window->contentView()->addSubview(lone);
        ASSERT_TRUE(lone->openGLContext());
        EXPECT_EQ(NSOpenGLContext::currentContext(), lone->openGLContext());
        lone->removeFromSuperview();
    }
    EXPECT_EQ(NSOpenGLContext::currentContext(), nullptr);
    ASSERT_TRUE(gl->openGLContext()) << "another view still makes its context";
}

// The screens are the CGL displays: a screen's number is its display, whose
// OpenGL mask is the screen's bit.
TEST_F(OpenGLViewTest, ScreenNumbersAreTheOpenGLDisplays) {
    auto screens = NSScreen::screens();
    uint32_t count = 0;
    CGDirectDisplayID ids[8] = {};
    CGGetOnlineDisplayList(8, ids, &count);
    ASSERT_EQ(count, screens->count());
    for (NSUInteger i = 0; i < screens->count(); ++i) {
        auto screen = kr_cast<NSScreen>(screens->objectAtIndex(i));
        auto number = kr_cast<NSNumber>(screen->deviceDescription()->objectForKey("NSScreenNumber"_ns));
        ASSERT_TRUE(number);
        EXPECT_EQ(number->unsignedIntValue(), ids[i]);
        EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(ids[i]), 1u << i);
    }
}
