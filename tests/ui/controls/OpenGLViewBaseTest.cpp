// The OpenGL view base: one shared pixel format, the context state set once,
// the projection rebuilt before the frame after a change of geometry, the
// image context made by the first frame and dropped with the GL context; the
// guard view takes first clicks and hands mouse-downs on. A machine without
// EGL fails these tests.
#include "ui/controls/KROpenGLView.h"

#include "ControlsSharedFixture.h"

#include <GL/gl.h>

using namespace controlsshared;

namespace {

// Counts its frames.
class FrameCounter : public KROpenGLView {
public:
    using KROpenGLView::KROpenGLView;
    void drawCurrentFrame() override {
        KROpenGLView::drawCurrentFrame();
        ++frames;
    }
    int frames = 0;
};

// Counts the mouse-downs handed to it.
class ClickCounter : public NSView {
public:
    using NSView::NSView;
    void mouseDown(NSEvent *event) override { lastType = event->type(), ++downs; }
    NSEventType lastType = NSMouseMoved;
    int downs = 0;
};

std::vector<GLfloat> projection() {
    std::vector<GLfloat> m(16, 0);
    glGetFloatv(GL_PROJECTION_MATRIX, m.data());
    return m;
}

std::vector<GLint> viewport() {
    std::vector<GLint> v(4, -1);
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

class OpenGLViewBaseTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        window = makeWindow(NSMakeRect(100, 100, 300, 200));
        view = makeRef<FrameCounter>(NSMakeRect(10, 20, 120, 80));
        window->contentView()->addSubview(view);
    }
    Ref<NSWindow> window;
    Ref<FrameCounter> view;
};

}  // namespace

TEST_F(OpenGLViewBaseTest, EveryViewIsMadeWithTheOneSharedPixelFormat) {
    Ref<NSOpenGLPixelFormat> format = KROpenGLView::defaultPixelFormat();
    ASSERT_TRUE(format) << "EGL (Mesa surfaceless) is required";
    EXPECT_EQ(KROpenGLView::defaultPixelFormat(), format);
    struct Case {
        NSOpenGLPixelFormatAttribute attribute;
        GLint value;
    } cases[] = {{NSOpenGLPFAAccelerated, 1}, {NSOpenGLPFADoubleBuffer, 1}, {NSOpenGLPFAAlphaSize, 8},
                 {NSOpenGLPFAWindow, 1},      {NSOpenGLPFAColorSize, 32},   {NSOpenGLPFADepthSize, 0},
                 {NSOpenGLPFAStencilSize, 0}};
    for (const Case &c : cases) EXPECT_EQ(format->getValues(c.attribute), c.value) << c.attribute;
    ASSERT_TRUE(view->openGLContext());
    EXPECT_EQ(view->openGLContext()->pixelFormat(), format.get());
}

TEST_F(OpenGLViewBaseTest, TheContextIsPreparedOnceForBlendingOverTransparentBlack) {
    NSOpenGLContext *context = view->openGLContext();
    ASSERT_TRUE(context);
    GLint interval = 0;
    context->getValues(&interval, NSOpenGLCPSwapInterval);
    EXPECT_EQ(interval, 1);
    for (GLenum off : {GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_DITHER, GL_CULL_FACE}) EXPECT_FALSE(glIsEnabled(off)) << off;
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLfloat clear[4] = {1, 1, 1, 1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (GLfloat channel : clear) EXPECT_EQ(channel, 0);
    GLboolean colourMask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE}, depthMask = GL_TRUE;
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    for (GLboolean on : colourMask) EXPECT_TRUE(on);
    EXPECT_FALSE(depthMask);
    GLint stencil = -1;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencil);
    EXPECT_EQ(stencil, 0);
    EXPECT_TRUE(view->needsReshape()) << "due before the first frame";
}

TEST_F(OpenGLViewBaseTest, TheFirstFrameGetsTheProjectionOfTheVisibleRectAndLaterOnesOnlyAfterAReshape) {
    ASSERT_TRUE(view->openGLContext());
    view->drawCurrentFrame();
    EXPECT_FALSE(view->needsReshape());
    EXPECT_EQ(viewport(), (std::vector<GLint>{0, 0, 120, 80}));
    // Orthographic over x 0..120, y 0..80: scale 2/w and 2/h, moved by -1.
    std::vector<GLfloat> m = projection();
    EXPECT_FLOAT_EQ(m[0], 2.0f / 120);
    EXPECT_FLOAT_EQ(m[5], 2.0f / 80);
    EXPECT_FLOAT_EQ(m[10], -1);
    EXPECT_FLOAT_EQ(m[12], -1);
    EXPECT_FLOAT_EQ(m[13], -1);
    view->setFrameSize(NSMakeSize(60, 40));
    EXPECT_TRUE(view->needsReshape());
    EXPECT_EQ(viewport(), (std::vector<GLint>{0, 0, 120, 80})) << "nothing rebuilt before the frame";
    view->drawCurrentFrame();
    EXPECT_EQ(viewport(), (std::vector<GLint>{0, 0, 60, 40}));
    EXPECT_FLOAT_EQ(projection()[0], 2.0f / 60);
}

TEST_F(OpenGLViewBaseTest, TheImageContextComesWithTheFirstFrameAndGoesWithTheGLContext) {
    EXPECT_EQ(view->ciContext(), nullptr);
    window->display();
    ASSERT_TRUE(view->openGLContext());
    EXPECT_EQ(view->frames, 1) << "drawRect draws the current frame";
    EXPECT_TRUE(view->ciContext());
    GLint opacity = 1;
    view->openGLContext()->getValues(&opacity, NSOpenGLCPSurfaceOpacity);
    EXPECT_EQ(opacity, 0);
    view->clearGLContext();
    EXPECT_EQ(view->ciContext(), nullptr);
    view->drawCurrentFrame();
    EXPECT_TRUE(view->ciContext()) << "a later frame makes a new one";
}

TEST_F(OpenGLViewBaseTest, BothAnswerTheTransparentGrey) {
    auto guard = makeRef<KRGLGuardView>(NSMakeRect(0, 0, 10, 10));
    for (Ref<NSColor> colour : {view->backgroundColor(), guard->backgroundColor()}) {
        CGFloat white = -1, alpha = -1;
        colour->getWhite(&white, &alpha);
        EXPECT_NEAR(white, 0.2509804, 1e-6);
        EXPECT_EQ(alpha, 0);
    }
}

TEST_F(OpenGLViewBaseTest, TheGuardTakesFirstClicksAndTheFocusAndHandsMouseDownsOn) {
    auto guard = makeRef<KRGLGuardView>(NSMakeRect(0, 0, 300, 200));
    auto target = makeRef<ClickCounter>(NSMakeRect(0, 0, 10, 10));
    window->contentView()->addSubview(guard);
    EXPECT_TRUE(guard->acceptsFirstResponder());
    EXPECT_TRUE(guard->acceptsFirstMouse(nullptr));
    screen()->clickView(guard.get());
    EXPECT_EQ(target->downs, 0) << "no view guarded yet";
    guard->setGLView(target.get());
    screen()->clickView(guard.get());
    EXPECT_EQ(target->downs, 1);
    EXPECT_EQ(target->lastType, NSLeftMouseDown);
    target = nullptr;
    EXPECT_EQ(guard->glView(), nullptr) << "the guarded view is not held";
    screen()->clickView(guard.get());
}
