// The slide session: the clip stack on the scissor box (read back from the
// frame), the projections, best fit, the work context, the machine facts and
// the texture-size limit.
#include "SlideShow/SessionContext.h"
#include "SlideShow/TransitionController.h"
#include "SlideShow/TransitionTextureSize.h"
#include "SlideShowGLSupport.h"

#include <unistd.h>

#include <cmath>

using namespace slidetest;

namespace {

class SessionContextTest : public GLSurfaceTest {
protected:
    Ref<SessionContext> session(int width, int height) {
        makeSurface(width, height);
        auto s = SessionContext::sessionWithSlideRect(NSMakeRect(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(height)),
                                                      NSMakeSize(static_cast<CGFloat>(width), static_cast<CGFloat>(height)),
                                                      32, nullptr);
        EXPECT_TRUE(s);
        return s;
    }
    std::array<int, 4> scissorBox() {
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        return {box[0], box[1], box[2], box[3]};
    }
    void fillRed() {
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Draws an opaque green quad at z 0 through the session's projection.
    void drawQuad(float x0, float y0, float x1, float y1) {
        glColor4f(0, 1, 0, 1);
        glBegin(GL_QUADS);
        glVertex3f(x0, y0, 0);
        glVertex3f(x1, y0, 0);
        glVertex3f(x1, y1, 0);
        glVertex3f(x0, y1, 0);
        glEnd();
    }
};

}  // namespace

TEST_F(SessionContextTest, TwoClipsIntersectOnTheScissorBoxFromTheTop) {
    auto s = session(200, 480);
    s->enableClipping(NSMakeRect(0, 0, 100, 100));
    s->enableClipping(NSMakeRect(50, 50, 100, 100));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(scissorBox(), (std::array<int, 4>{50, 380, 50, 50}));
    fillRed();
    EXPECT_EQ(pixel(50, 380), rgba(255, 0, 0));
    EXPECT_EQ(pixel(99, 429), rgba(255, 0, 0));
    EXPECT_EQ(pixel(49, 380), rgba(0, 0, 0));
    EXPECT_EQ(pixel(50, 379), rgba(0, 0, 0));
    EXPECT_EQ(pixel(100, 429), rgba(0, 0, 0));
    EXPECT_EQ(pixel(99, 430), rgba(0, 0, 0));

    s->disableClipping();
    EXPECT_EQ(scissorBox(), (std::array<int, 4>{0, 380, 100, 100}));
    s->disableClipping();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(s->clipStack().empty());
}

TEST_F(SessionContextTest, AFlippedSessionClipsFromTheBottom) {
    auto s = session(200, 480);
    s->setFlipped(true);
    s->enableClipping(NSMakeRect(10.7f, 20.5f, 30.2f, 40));
    EXPECT_EQ(scissorBox(), (std::array<int, 4>{10, 20, 30, 40}));
}

TEST_F(SessionContextTest, ElevenClipsWarnAndStillClipAndAnEmptyPopChangesNothing) {
    auto s = session(200, 480);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 11; ++i) s->enableClipping(NSMakeRect(static_cast<CGFloat>(i), 0, 100, 100));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Clipping count greater than 10"), std::string::npos);
    EXPECT_EQ(s->clipStack().size(), 11u);
    EXPECT_EQ(scissorBox(), (std::array<int, 4>{10, 380, 90, 100}));

    s->_forceDisableClipping();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    testing::internal::CaptureStderr();
    s->disableClipping();
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Clipping count already 0"), std::string::npos);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(SessionContextTest, NaNAndHugeClipsStayWithinTheIntegers) {
    auto s = session(64, 64);
    s->enableClipping(NSMakeRect(NAN, 1e30f, 2147483648.0f, NAN));
    s->enableClipping(NSMakeRect(-1e30f, 0, 1e30f, 1e30f));
    s->disableClipping();
    s->disableClipping();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(SessionContextTest, TheFieldOfViewComesFromTheDefaultsWhenPositive) {
    auto s = session(64, 64);
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_FLOAT_EQ(s->perspectiveProjectionFOV(), 20);
    for (float v : {0.0f, -5.0f}) {
        defaults->setFloat(v, "PresentationModeFOV"_ns);
        EXPECT_FLOAT_EQ(s->perspectiveProjectionFOV(), 20) << v;
    }
    defaults->setFloat(35, "PresentationModeFOV"_ns);
    EXPECT_FLOAT_EQ(s->perspectiveProjectionFOV(), 35);
}

TEST_F(SessionContextTest, TheDefaultProjectionOf1024By768) {
    auto s = session(1024, 768);
    s->applyDefaultProjection();
    GLfloat p[16], m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // A frustum's near and far planes from its matrix.
    double nearPlane = p[14] / (p[10] - 1.0), farPlane = p[14] / (p[10] + 1.0);
    EXPECT_NEAR(nearPlane, 641.77, 0.02);
    EXPECT_NEAR(farPlane, 3713.77, 0.05);
    EXPECT_NEAR(-m[14], 2177.77, 0.01);
    EXPECT_NEAR(s->eyeDistance(), 2177.77, 0.01);
    // Vertical field of view of 20 degrees: p[5] = 1 / tan(10 degrees).
    EXPECT_NEAR(p[5], 1.0 / std::tan(10.0 * M_PI / 180.0), 1e-4);
    EXPECT_NEAR(p[0], p[5] * 768.0 / 1024.0, 1e-4);
}

TEST_F(SessionContextTest, AWideDisplayPutsTheNearPlaneAtOne) {
    auto s = session(4000, 768);
    s->applyDefaultProjection();
    GLfloat p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    EXPECT_NEAR(p[14] / (p[10] - 1.0), 1.0, 1e-3);
}

TEST_F(SessionContextTest, AQuadAtDepthZeroFillsTheViewport) {
    auto s = session(200, 100);
    s->applyDefaultProjection();
    drawQuad(0, 0, 200, 100);
    for (auto [x, y] : {std::pair{0, 0}, {199, 0}, {0, 99}, {199, 99}, {100, 50}})
        EXPECT_EQ(pixel(x, y), rgba(0, 255, 0)) << x << "," << y;
}

TEST_F(SessionContextTest, UnflippedYRunsDownFlippedYRunsUp) {
    auto s = session(200, 100);
    s->applyDefaultProjection();
    drawQuad(0, 0, 200, 10);  // the top ten rows
    EXPECT_EQ(pixel(100, 95), rgba(0, 255, 0));
    EXPECT_EQ(pixel(100, 5), rgba(0, 0, 0));
    glClear(GL_COLOR_BUFFER_BIT);
    s->setFlipped(true);
    s->applyDefaultProjection();
    drawQuad(0, 0, 200, 10);  // now the bottom ten rows
    EXPECT_EQ(pixel(100, 5), rgba(0, 255, 0));
    EXPECT_EQ(pixel(100, 95), rgba(0, 0, 0));
}

TEST_F(SessionContextTest, TheOrthoProjectionStaysPushed) {
    auto s = session(64, 64);
    s->applyDefaultProjection();
    GLint depth = 0;
    s->applyOrthoProjection();
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 2);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 2);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

TEST(SessionBestFitTest, FitsInsideAndCentresOnWholePixels) {
    struct Case {
        NSSize image, display;
        NSRect fit;
    } cases[] = {
        {{1600, 1200}, {1024, 768}, {{0, 0}, {1024, 768}}},
        {{1000, 1000}, {1024, 768}, {{128, 0}, {768, 768}}},
        {{1000, 200}, {500, 500}, {{0, 200}, {500, 100}}},
    };
    for (const Case &c : cases) {
        NSRect r = SessionContext::bestFitWithImageSize(c.image, c.display);
        EXPECT_FLOAT_EQ(r.origin.x, c.fit.origin.x);
        EXPECT_FLOAT_EQ(r.origin.y, c.fit.origin.y);
        EXPECT_FLOAT_EQ(r.size.width, c.fit.size.width);
        EXPECT_FLOAT_EQ(r.size.height, c.fit.size.height);
    }
    long n = 0, d = 0;
    SessionContext::ratioForBestFitWithImageSize(NSMakeSize(1000, 1000), NSMakeSize(1024, 768), &n, &d);
    EXPECT_EQ(n, 768);
    EXPECT_EQ(d, 1000);
}

TEST_F(SessionContextTest, TheWorkContextSharesTexturesAndTheProbeLeavesTheContextCurrent) {
    auto s = session(64, 64);
    ASSERT_TRUE(s->workContext());
    EXPECT_NE(s->workContext(), s->context()) << "uploads have a context of their own";
    EXPECT_EQ(s->context(), mContext);
    s->lockWorkContext();
    s->workContext()->makeCurrentContext();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFinish();
    s->unlockWorkContext();
    s->makeCurrentContext();
    EXPECT_TRUE(glIsTexture(name)) << "the session context sees the work context's texture";

    (void)SessionContext::VRAM();
    EXPECT_EQ(NSOpenGLContext::currentContext(), mContext) << "the probe restores the current context";
    EXPECT_EQ(SessionContext::protocolVersion()->UTF8String(), std::string("1.0"));
    EXPECT_FALSE(s->doubleBuffered() && !mContext->pixelFormat()->getValues(NSOpenGLPFADoubleBuffer));
}

TEST(SessionMachineTest, ASoftwareRendererCountsTheMachineMemoryInSixtyFourBits) {
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    int64_t memory = static_cast<int64_t>(pages) * pageSize;
    EXPECT_EQ(SessionContext::VRAM(), memory) << "llvmpipe: the machine's memory";
    EXPECT_GT(SessionContext::VRAM(), int64_t{8388608});
    EXPECT_FALSE(SessionContext::slowMachine());
    EXPECT_FALSE(SessionContext::usingRage128());
    EXPECT_TRUE(SessionContext::textureRectangleExtAvailable());
    EXPECT_GE(SessionContext::cpuCount(), 1);
    EXPECT_EQ(SessionContext::cpuCount(), sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_GT(SessionContext::cpuSpeed(), 0u);
    EXPECT_EQ(GLRendererIsAccelerated(), 0);
    EXPECT_EQ(GLRendererVideoMemory(), static_cast<uint64_t>(memory));
}

TEST(TransitionTextureSizeTest, TheLimitFollowsTheMachine) {
    constexpr int64_t MiB = 1048576;
    struct Case {
        int64_t vram;
        unsigned long mhz;
        bool rage;
        float limit;
    } cases[] = {
        {128 * MiB, 2000, false, 1536}, {128 * MiB, 1599, false, 1024}, {32 * MiB, 2000, false, 1024},
        {16 * MiB, 2000, false, 768},   {8 * MiB, 2000, false, 512},    {8 * MiB + 1, 2000, false, 768},
        {128 * MiB, 2000, true, 512},   {int64_t{4} << 30, 2000, false, 1536},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(KRTransitionTextureSideLimit(c.vram, c.mhz, c.rage), c.limit) << c.vram << " " << c.mhz;
    EXPECT_FLOAT_EQ(TransitionController::checkTextureSize(0), 1024);
    EXPECT_FLOAT_EQ(TransitionController::checkTextureSize(-3), 1024);
    EXPECT_FLOAT_EQ(TransitionController::checkTextureSize(NAN), 1024);
    EXPECT_FLOAT_EQ(TransitionController::checkTextureSize(100), 100);
}
