// Textured rectangles: tiling, uploads read back from the frame (llvmpipe),
// placement, inversion, blending, sub-rectangles, corner pinning, frame-buffer
// copies, masks, and sizes that are not finite, zero or far too large.
#include "SlideShow/TexturedRectangle.h"
#include "SlideShowGLSupport.h"

#include "platform/Foundation/NSException.h"

#include <GL/glext.h>

#include <cmath>
#include <cstdlib>

using namespace slidetest;

namespace {

// 32-bit pixels as the bytes A, R, G, B; rows of stride bytes.
struct ARGBBuffer {
    int width, height, stride;
    std::vector<uint8_t> bytes;
    ARGBBuffer(int w, int h) : width(w), height(h), stride(w * 4), bytes(static_cast<size_t>(w * h * 4), 0) {}
    void set(int x, int y, int a, int r, int g, int b) {
        uint8_t *p = &bytes[static_cast<size_t>(y * stride + x * 4)];
        p[0] = static_cast<uint8_t>(a);
        p[1] = static_cast<uint8_t>(r);
        p[2] = static_cast<uint8_t>(g);
        p[3] = static_cast<uint8_t>(b);
    }
    void fill(int a, int r, int g, int b) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) set(x, y, a, r, g, b);
    }
};

int gradientRed(int x, int w) { return x * 255 / (w - 1); }
int gradientGreen(int y, int h) { return y * 255 / (h - 1); }

ARGBBuffer gradient(int w, int h) {
    ARGBBuffer b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.set(x, y, 255, gradientRed(x, w), gradientGreen(y, h), 128);
    return b;
}

class TexturedRectangleTest : public GLSurfaceTest {
protected:
    void open(int width, int height) {
        makeSurface(width, height);
        mHeight = height;
        mSession = SessionContext::sessionWithSlideRect(NSMakeRect(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(height)),
                                                        NSMakeSize(static_cast<CGFloat>(width), static_cast<CGFloat>(height)), 32,
                                                        nullptr);
        ASSERT_TRUE(mSession);
        mSession->makeCurrentContext();
        mSession->applyDefaultProjection();
    }
    Ref<TexturedRectangle> texture(const ARGBBuffer &b, GLenum target = GL_TEXTURE_2D, int alphaType = KRAlphaOpaque) {
        return TexturedRectangle::rectangleWithBuffer(
            b.bytes.data(), NSMakeSize(static_cast<CGFloat>(b.width), static_cast<CGFloat>(b.height)), NSZeroPoint, 1.0f,
            b.stride, 32, target, GL_RGBA8, GL_BGRA, KRTextureTypeForARGBBytes(), false, false, false, alphaType,
            mSession.get());
    }
    // The pixel at (x, y) with y counted from the top edge.
    std::array<int, 4> at(int x, int y) { return pixel(x, mHeight - 1 - y); }
    void background(float r, float g, float b) {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    int mHeight = 0;
    Ref<SessionContext> mSession;
};

void expectNear(std::array<int, 4> got, std::array<int, 3> want, int tolerance, const std::string &where) {
    for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(got[static_cast<size_t>(i)] - want[static_cast<size_t>(i)]), tolerance) << where << " channel " << i;
}

}  // namespace

TEST(TexturedRectangleTilingTest, PowersOfTwoUpTo256) {
    struct Case {
        int n, piece;
    } cases[] = {{0, 0}, {-3, 0}, {1, 1}, {3, 2}, {255, 128}, {256, 256}, {700, 256}};
    for (const Case &c : cases) EXPECT_EQ(TexturedRectangle::_largestMultipleOf(c.n), c.piece) << c.n;
    EXPECT_EQ(TexturedRectangle::_subdivide(700), (std::vector<int>{256, 256, 128, 32, 16, 8, 4}));
    EXPECT_EQ(TexturedRectangle::_subdivide(300), (std::vector<int>{256, 32, 8, 4}));
    EXPECT_TRUE(TexturedRectangle::_subdivide(0).empty());
}

TEST(TexturedRectangleTilingTest, ATilesFirstPixelIsRowsThenColumnsIntoTheBuffer) {
    // B + y x S + x x depth, by hand; the last case's offset passes 2^31.
    struct Case {
        int x, y, stride, depth;
        uint64_t offset;
    } cases[] = {{0, 0, 2800, 4, 0},         {512, 256, 2800, 4, 718848},  {256, 0, 2800, 4, 1024},
                 {3, 2, 16, 2, 38},           {512, 40000, 65536, 4, 2621442048ull}};
    const uintptr_t base = uintptr_t{1} << 40;
    for (const Case &c : cases) {
        texture_rect tile;
        tile.x = c.x, tile.y = c.y;
        const uint8_t *p =
            TexturedRectangle::_pointerIntoData(reinterpret_cast<const uint8_t *>(base), tile, c.stride, c.depth);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) - base, c.offset) << c.x << ", " << c.y;
    }
}

TEST(TexturedRectangleTilingTest, TargetsAndLowResolutionSizes) {
    EXPECT_EQ(TexturedRectangle::_sanityCheckTarget(GL_TEXTURE_RECTANGLE, true, false), GLenum{GL_TEXTURE_RECTANGLE});
    EXPECT_EQ(TexturedRectangle::_sanityCheckTarget(GL_TEXTURE_RECTANGLE, true, true), GLenum{GL_TEXTURE_2D});
    EXPECT_EQ(TexturedRectangle::_sanityCheckTarget(GL_TEXTURE_RECTANGLE, false, false), GLenum{GL_TEXTURE_2D});
    EXPECT_EQ(TexturedRectangle::_sanityCheckTarget(GL_TEXTURE_3D, true, false), GLenum{GL_TEXTURE_2D});
    struct Case {
        NSSize image;
        bool allow, lowRes;
        NSSize lores;
    } cases[] = {{{400, 300}, true, true, {512, 512}},    {{1600, 1200}, true, false, {1024, 1024}},
                 {{1024, 1024}, true, false, {0, 0}},    {{1600, 1200}, false, true, {0, 0}}};
    for (const Case &c : cases) {
        NSSize s = TexturedRectangle::_determineLoresSize(c.image, c.allow, c.lowRes);
        EXPECT_FLOAT_EQ(s.width, c.lores.width);
        EXPECT_FLOAT_EQ(s.height, c.lores.height);
    }
    EXPECT_FALSE(TexturedRectangle::_useLowRes()) << "llvmpipe counts the machine's memory";
}

TEST_F(TexturedRectangleTest, A700By300TextureIs28TilesAndReadsBackAsItsSource) {
    open(700, 300);
    ARGBBuffer source = gradient(700, 300);
    auto r = texture(source);
    EXPECT_EQ(NSOpenGLContext::currentContext(), mContext) << "uploads go through the work context and come back";
    const texture_array &a = r->textureArray();
    ASSERT_EQ(a.width, 7);
    ASSERT_EQ(a.height, 4);
    const texture_rect &t = a.textures[2][1];
    EXPECT_EQ(t.x, 512);
    EXPECT_EQ(t.y, 256);
    EXPECT_EQ(t.width, 128);
    EXPECT_EQ(t.height, 32);
    EXPECT_EQ(t.data, source.bytes.data() + 256 * source.stride + 512 * 4);

    r->drawAtOpacity(1.0f, 1.0f, NSZeroPoint, false);
    std::vector<uint8_t> frame(700 * 300 * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 700, 300, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    int worst = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 700; ++x) {
            const uint8_t *p = &frame[static_cast<size_t>(((299 - y) * 700 + x) * 4)];
            worst = std::max({worst, std::abs(p[0] - gradientRed(x, 700)), std::abs(p[1] - gradientGreen(y, 300)),
                              std::abs(p[2] - 128)});
        }
    }
    EXPECT_LE(worst, 1);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLuint name = a.textures[2][1].name;
    EXPECT_TRUE(glIsTexture(name));
    r = nullptr;
    EXPECT_EQ(NSOpenGLContext::currentContext(), mContext);
    EXPECT_FALSE(glIsTexture(name)) << "released with the rectangle";
}

TEST_F(TexturedRectangleTest, ARectangleTextureIsOneTileWhereTheMachineHasThem) {
    open(700, 300);
    ARGBBuffer source = gradient(700, 300);
    auto r = texture(source, GL_TEXTURE_RECTANGLE);
    ASSERT_EQ(r->textureTarget(), GLenum{GL_TEXTURE_RECTANGLE});
    ASSERT_EQ(r->textureArray().width, 1);
    ASSERT_EQ(r->textureArray().height, 1);
    EXPECT_EQ(r->textureArray().textures[0][0].width, 700);
    r->drawAtOpacity(1.0f, 1.0f, NSZeroPoint, false);
    expectNear(at(350, 150), {gradientRed(350, 700), gradientGreen(150, 300), 128}, 1, "middle");
    expectNear(at(699, 0), {255, 0, 128}, 1, "top right");
}

TEST_F(TexturedRectangleTest, OffsetAndScalePlaceTheImage) {
    open(640, 480);
    ARGBBuffer source(300, 200);
    source.fill(255, 200, 100, 50);
    auto r = texture(source, GL_TEXTURE_RECTANGLE);
    r->drawAtOpacity(1.0f, 2.0f, NSMakePoint(10, 20), false);
    for (auto [x, y] : {std::pair{10, 20}, {609, 20}, {10, 419}, {609, 419}})
        EXPECT_EQ(at(x, y), rgba(200, 100, 50)) << x << "," << y;
    for (auto [x, y] : {std::pair{9, 20}, {10, 19}, {610, 419}, {609, 420}})
        EXPECT_EQ(at(x, y), rgba(0, 0, 0)) << x << "," << y;
}

TEST_F(TexturedRectangleTest, TheBlendingCases) {
    open(64, 64);
    ARGBBuffer opaque(8, 8), translucent(8, 8), premultiplied(8, 8);
    opaque.fill(255, 200, 100, 0);
    translucent.fill(128, 200, 100, 0);
    premultiplied.fill(128, 100, 50, 0);
    struct Case {
        const ARGBBuffer *pixels;
        int alphaType;
        float opacity;
        bool blends;
        std::array<int, 3> want;  // over blue (0, 0, 255), worked by hand
    } cases[] = {
        {&opaque, KRAlphaOpaque, 1.0f, false, {200, 100, 0}},
        {&opaque, KRAlphaOpaque, 0.5f, true, {100, 50, 128}},
        {&translucent, KRAlphaOpaque, 1.0f, false, {200, 100, 0}},  // alpha ignored
        {&translucent, KRAlphaStraight, 1.0f, true, {100, 50, 127}},
        {&premultiplied, KRAlphaPremultiplied, 1.0f, true, {100, 50, 127}},
        {&premultiplied, KRAlphaPremultiplied, 0.5f, true, {50, 25, 191}},
    };
    for (const Case &c : cases) {
        background(0, 0, 1);
        auto r = texture(*c.pixels, GL_TEXTURE_2D, c.alphaType);
        EXPECT_EQ(r->_enableBlending(c.opacity), c.blends) << c.alphaType << " " << c.opacity;
        glDisable(GL_BLEND);
        r->drawAtOpacity(c.opacity, 1.0f, NSZeroPoint, false);
        expectNear(at(4, 4), c.want, 2, std::to_string(c.alphaType) + " at " + std::to_string(c.opacity));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
}

TEST_F(TexturedRectangleTest, ASubrectDrawsOnlyItsPartOfTheTiles) {
    open(700, 300);
    ARGBBuffer source = gradient(700, 300);
    auto r = texture(source);
    r->drawSubrect(NSMakeRect(0, 0, 300, 100), 1.0f, 1.0f, NSZeroPoint, false);
    expectNear(at(299, 99), {gradientRed(299, 700), gradientGreen(99, 300), 128}, 1, "inside");
    expectNear(at(260, 10), {gradientRed(260, 700), gradientGreen(10, 300), 128}, 1, "second tile");
    EXPECT_EQ(at(300, 50), rgba(0, 0, 0));
    EXPECT_EQ(at(100, 100), rgba(0, 0, 0));
    background(0, 0, 0);
    r->drawSubrect(NSMakeRect(800, 0, 50, 50), 1.0f, 1.0f, NSZeroPoint, false);
    EXPECT_EQ(at(10, 10), rgba(0, 0, 0)) << "outside the image: nothing";
}

TEST_F(TexturedRectangleTest, TheRotatingDrawWithNothingTurnedDrawsLikeThePlainOne) {
    open(64, 64);
    ARGBBuffer source(16, 16);
    source.fill(255, 10, 200, 30);
    auto r = texture(source);
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    r->drawAtOpacity(1.0f, 1.0f, NSMakePoint(5, 6), 0.0f);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after[i], before[i]);
    EXPECT_EQ(at(5, 6), rgba(10, 200, 30));
    EXPECT_EQ(at(20, 21), rgba(10, 200, 30));
    EXPECT_EQ(at(21, 21), rgba(0, 0, 0));
    EXPECT_EQ(at(4, 6), rgba(0, 0, 0));

    background(0, 0, 0);
    r->setRotation(90);  // a quarter turn about the centre keeps a square in place
    r->drawAtOpacity(1.0f, 1.0f, NSZeroPoint, 0.0f);
    EXPECT_EQ(at(1, 1), rgba(10, 200, 30));
    EXPECT_EQ(at(14, 14), rgba(10, 200, 30));
    EXPECT_EQ(at(17, 8), rgba(0, 0, 0));
}

TEST_F(TexturedRectangleTest, AHalfTurnTurnsTheImageAboutItsCentre) {
    open(64, 64);
    ARGBBuffer source = gradient(20, 10);
    auto r = texture(source, GL_TEXTURE_RECTANGLE);
    r->setRotation(180);
    r->drawAtOpacity(1.0f, 1.0f, NSZeroPoint, 0.0f);
    expectNear(at(1, 1), {gradientRed(18, 20), gradientGreen(8, 10), 128}, 1, "upper left shows the lower right");
    expectNear(at(18, 8), {gradientRed(1, 20), gradientGreen(1, 10), 128}, 1, "lower right shows the upper left");
    EXPECT_EQ(at(20, 5), rgba(0, 0, 0));
    background(0, 0, 0);
    r->setCenterPointShift(NSMakePoint(1, 1));  // the pivot at the lower right corner
    r->drawAtOpacity(1.0f, 1.0f, NSZeroPoint, 0.0f);
    expectNear(at(21, 11), {gradientRed(18, 20), gradientGreen(8, 10), 128}, 1, "turned about (20, 10)");
    EXPECT_EQ(at(5, 5), rgba(0, 0, 0));
}

TEST_F(TexturedRectangleTest, CornerPinningMapsTheImageOntoTheQuad) {
    open(200, 100);
    ARGBBuffer source(40, 20);
    source.fill(255, 255, 255, 0);
    auto r = texture(source, GL_TEXTURE_RECTANGLE);
    const int32_t corners[8] = {0, 0, 65536 * 100, 0, 65536 * 100, 65536 * 50, 0, 65536 * 50};
    r->_drawCorners(corners, NSZeroPoint, 1.0f, 1.0f);
    EXPECT_EQ(at(0, 0), rgba(255, 255, 0));
    EXPECT_EQ(at(99, 49), rgba(255, 255, 0));
    EXPECT_EQ(at(100, 25), rgba(0, 0, 0));
    EXPECT_EQ(at(50, 50), rgba(0, 0, 0));
}

TEST_F(TexturedRectangleTest, AFrameBufferCopyReadsFromTheTopAndDrawsTheRightWayUp) {
    open(400, 768);
    // The top-left 200 x 100: red upper half, green lower half.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 718, 200, 50);
    background(1, 0, 0);
    glScissor(0, 668, 200, 50);
    background(0, 1, 0);
    glDisable(GL_SCISSOR_TEST);
    auto copy = TexturedRectangle::rectangleFromColorBuffer(GL_BACK, NSMakeRect(0, 0, 200, 100), mSession.get());
    EXPECT_TRUE(copy->inverted());
    ASSERT_EQ(copy->textureArray().width, 1);
    background(0, 0, 0);
    copy->drawAtOpacity(1.0f, 1.0f, NSMakePoint(150, 300), false);
    EXPECT_EQ(at(160, 310), rgba(255, 0, 0));
    EXPECT_EQ(at(340, 390), rgba(0, 255, 0));
    EXPECT_EQ(at(149, 310), rgba(0, 0, 0));
    EXPECT_THROW(copy->_updateARGB(), NSExceptionError);
}

TEST_F(TexturedRectangleTest, UpdatingUploadsTheCallersPixelsAgain) {
    open(32, 32);
    ARGBBuffer source(8, 8);
    source.fill(255, 255, 0, 0);
    auto r = texture(source);
    source.fill(255, 0, 0, 255);
    r->_updateARGB();
    r->drawAtOpacity(1.0f, 1.0f, NSZeroPoint, false);
    EXPECT_EQ(at(3, 3), rgba(0, 0, 255));
    try {
        r->updateARGB();
        ADD_FAILURE() << "updateARGB must raise";
    } catch (const NSExceptionError &e) {
        EXPECT_NE(std::string(e.what()).find("does not directly support fast texture updating"), std::string::npos);
    }
}

TEST_F(TexturedRectangleTest, AMaskIsBlackWithTheMaskAsAlpha) {
    open(32, 32);
    std::vector<uint8_t> mask(16 * 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) mask[static_cast<size_t>(y * 16 + x)] = 255;
    auto r = TexturedRectangle::rectangleWithAlpha(mask.data(), NSMakeSize(16, 8), 16, mSession.get());
    EXPECT_FLOAT_EQ(r->scale(), 0) << "masks are drawn with the scale their caller gives";
    r->setScale(1);
    background(1, 0, 0);
    r->drawAtOpacity(1.0f, 1.0f, NSZeroPoint, false);
    EXPECT_EQ(at(3, 3), rgba(0, 0, 0));
    EXPECT_EQ(at(12, 3), rgba(255, 0, 0));
}

TEST_F(TexturedRectangleTest, DrawingClippedToTheSlideKeepsInsideIt) {
    makeSurface(100, 100);
    mHeight = 100;
    mSession = SessionContext::sessionWithSlideRect(NSMakeRect(10, 20, 50, 40), NSMakeSize(100, 100), 32, nullptr);
    ASSERT_TRUE(mSession);
    mSession->applyDefaultProjection();
    ARGBBuffer source = gradient(100, 100);
    auto r = texture(source, GL_TEXTURE_RECTANGLE);
    testing::internal::CaptureStderr();
    r->drawClippedToSlideshowAtOpacity(1.0f, 1.0f, NSZeroPoint);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("x_min  10.000 x_max  60.000 y_min  60.000 y_max  20.000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("slideRect 10.000 20.000 50.000 40.000\n"), std::string::npos) << log;
    expectNear(at(30, 40), {gradientRed(30, 100), gradientGreen(40, 100), 128}, 1, "inside, the image's own pixel");
    expectNear(at(59, 59), {gradientRed(59, 100), gradientGreen(59, 100), 128}, 1, "inside corner");
    EXPECT_EQ(at(9, 40), rgba(0, 0, 0));
    EXPECT_EQ(at(30, 19), rgba(0, 0, 0));
    EXPECT_EQ(at(60, 40), rgba(0, 0, 0));
    EXPECT_EQ(at(30, 60), rgba(0, 0, 0));
}

TEST_F(TexturedRectangleTest, SizesThatAreNotFiniteZeroOrTooLargeMakeNoTilesOrAreCappedToTheLimit) {
    open(32, 32);
    std::vector<uint8_t> small(4096, 0);
    struct Case {
        NSSize size;
        int stride;
    } empty[] = {{{NAN, 10}, 64}, {{10, NAN}, 64}, {{0, 10}, 64}, {{-5, 10}, 64}, {{2147483648.0f, 4}, 64}, {{1e30f, 4}, 64}};
    for (const Case &c : empty) {
        auto r = TexturedRectangle::rectangleWithBuffer(small.data(), c.size, NSZeroPoint, 1.0f, c.stride, 32, GL_TEXTURE_2D,
                                                        GL_RGBA8, GL_BGRA, KRTextureTypeForARGBBytes(), false, false,
                                                        false, KRAlphaOpaque, mSession.get());
        EXPECT_EQ(r->textureArray().width, 0) << c.size.width << " x " << c.size.height;
        EXPECT_TRUE(r->textureArray().textures.empty());
        r->drawAtOpacity(1.0f, 1.0f, NSZeroPoint, false);
    }
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    std::vector<uint8_t> column(static_cast<size_t>(limit) * 16, 0);
    auto tall = TexturedRectangle::rectangleWithBuffer(column.data(), NSMakeSize(4, 2147483648.0f), NSZeroPoint, 1.0f, 16,
                                                       32, GL_TEXTURE_2D, GL_RGBA8, GL_BGRA, KRTextureTypeForARGBBytes(),
                                                       false, false, false, KRAlphaOpaque, mSession.get());
    EXPECT_FLOAT_EQ(tall->rectSize().height, static_cast<float>(limit));
    EXPECT_EQ(tall->textureArray().height, limit / 256);
}

TEST_F(TexturedRectangleTest, TheCornerInterpolationIsBilinearInTheImagesFractions) {
    open(32, 32);
    struct Step {
        float t;
        NSPoint a, b, want;
    } steps[] = {
        {0.0f, {3, 4}, {10, 20}, {3, 4}},       {1.0f, {3, 4}, {10, 20}, {10, 20}},
        {0.25f, {0, 0}, {100, 40}, {25, 10}},   {0.5f, {10, -10}, {-10, 10}, {0, 0}},
        {2.0f, {1, 1}, {2, 3}, {3, 5}},         {-1.0f, {0, 0}, {4, 8}, {-4, -8}},
    };
    for (const Step &s : steps) {
        NSPoint got = TexturedRectangle::_interpolatePercent(s.t, s.a, s.b);
        EXPECT_FLOAT_EQ(got.x, s.want.x) << s.t;
        EXPECT_FLOAT_EQ(got.y, s.want.y) << s.t;
    }
    // A 40 x 20 image onto the quad ul (0, 0), ur (100, 0), ll (0, 40), lr
    // (120, 60); the middle is halfway between (0, 20) on the left edge and
    // (110, 30) on the right one.
    ARGBBuffer source(40, 20);
    auto r = texture(source);
    const NSPoint ul{0, 0}, ur{100, 0}, ll{0, 40}, lr{120, 60};
    struct Point {
        NSPoint image, want;
    } points[] = {
        {{0, 0}, {0, 0}},      {{40, 0}, {100, 0}},        {{0, 20}, {0, 40}},     {{40, 20}, {120, 60}},
        {{20, 10}, {55, 25}},  {{10, 5}, {26.25f, 11.25f}}, {{20, 0}, {50, 0}},    {{40, 10}, {110, 30}},
    };
    for (const Point &p : points) {
        NSPoint got = r->_interpolatePoint(p.image, ul, ur, ll, lr);
        EXPECT_FLOAT_EQ(got.x, p.want.x) << p.image.x << "," << p.image.y;
        EXPECT_FLOAT_EQ(got.y, p.want.y) << p.image.x << "," << p.image.y;
    }
    // An image without area has no fractions: its points stay at the upper left.
    std::vector<uint8_t> none(64, 0);
    auto empty = TexturedRectangle::rectangleWithBuffer(none.data(), NSMakeSize(0, 4), NSZeroPoint, 1.0f, 16, 32,
                                                        GL_TEXTURE_2D, GL_RGBA8, GL_BGRA, KRTextureTypeForARGBBytes(),
                                                        false, false, false, KRAlphaOpaque, mSession.get());
    NSPoint got = empty->_interpolatePoint(NSMakePoint(5, 5), ul, ur, ll, lr);
    EXPECT_TRUE(std::isfinite(got.x) && std::isfinite(got.y));
    EXPECT_FLOAT_EQ(got.x, 0);
    EXPECT_FLOAT_EQ(got.y, 0);
    const int32_t corners[8] = {0, 0, 65536 * 10, 0, 65536 * 10, 65536 * 10, 0, 65536 * 10};
    empty->_drawCorners(corners, NSZeroPoint, 1.0f, 1.0f);
    EXPECT_EQ(at(5, 5), rgba(0, 0, 0));
}

TEST_F(TexturedRectangleTest, CornerPinningATrapezoidKeepsItsSlantedEdges) {
    open(100, 60);
    ARGBBuffer source(40, 20);
    source.fill(255, 0, 255, 0);
    auto r = texture(source, GL_TEXTURE_RECTANGLE);
    // Upper edge (0, 0)-(100, 0), lower edge (25, 50)-(75, 50): at the row
    // whose centre is 25.5 the left edge is at x = 25.5 / 2 = 12.75 and the
    // right one at 100 - 12.75 = 87.25.
    const int32_t corners[8] = {0, 0, 65536 * 100, 0, 65536 * 75, 65536 * 50, 65536 * 25, 65536 * 50};
    r->_drawCorners(corners, NSZeroPoint, 1.0f, 1.0f);
    EXPECT_EQ(at(12, 25), rgba(0, 0, 0));
    EXPECT_EQ(at(13, 25), rgba(0, 255, 0));
    EXPECT_EQ(at(86, 25), rgba(0, 255, 0));
    EXPECT_EQ(at(87, 25), rgba(0, 0, 0));
    EXPECT_EQ(at(50, 49), rgba(0, 255, 0));
    EXPECT_EQ(at(50, 50), rgba(0, 0, 0));
    EXPECT_EQ(at(24, 49), rgba(0, 0, 0));  // the left edge there is at 24.75
    EXPECT_EQ(at(25, 49), rgba(0, 255, 0));
    // Offset and scale apply to the corners: half size, moved by (10, 5).
    background(0, 0, 0);
    r->_drawCorners(corners, NSMakePoint(10, 5), 0.5f, 1.0f);
    EXPECT_EQ(at(10, 5), rgba(0, 255, 0));
    EXPECT_EQ(at(59, 5), rgba(0, 255, 0));
    EXPECT_EQ(at(60, 5), rgba(0, 0, 0));
    EXPECT_EQ(at(35, 29), rgba(0, 255, 0));
    EXPECT_EQ(at(35, 30), rgba(0, 0, 0));
}

TEST_F(TexturedRectangleTest, CornerPinningEveryTileOfA700By300ImageLandsWhereItsCornersMap) {
    open(400, 200);
    ARGBBuffer source = gradient(700, 300);
    auto r = texture(source);
    ASSERT_EQ(r->textureArray().width, 7);
    // Half size: display pixel (x, y) shows about source (2x + 0.5, 2y + 0.5),
    // across the seams between the tiles (256, 512, 640, 672 and 256, 288).
    const int32_t corners[8] = {0, 0, 65536 * 350, 0, 65536 * 350, 65536 * 150, 0, 65536 * 150};
    r->_drawCorners(corners, NSZeroPoint, 1.0f, 1.0f);
    for (auto [x, y] : {std::pair{2, 2}, {127, 60}, {128, 60}, {255, 127}, {256, 128}, {300, 140}, {319, 143},
                        {320, 144}, {336, 146}, {348, 148}})
        expectNear(at(x, y), {gradientRed(2 * x + 1, 700), gradientGreen(2 * y + 1, 300), 128}, 3,
                   std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(at(350, 50), rgba(0, 0, 0));
    EXPECT_EQ(at(50, 150), rgba(0, 0, 0));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(TexturedRectangleTest, TheQuadWindsTheOtherWayOnlyForAnInvertedImageInAnUnflippedSession) {
    open(64, 64);
    ARGBBuffer source(8, 8);
    source.fill(255, 255, 0, 0);
    auto r = texture(source);
    // With back faces culled exactly one of the two windings shows; the
    // quad of an inverted image in an unflipped session is the mirror of
    // every other case.
    struct Case {
        bool inverted, flipped;
    } cases[] = {{false, false}, {false, true}, {true, true}, {true, false}};
    std::vector<bool> shown;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, r->textureArray().textures[0][0].name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    for (const Case &c : cases) {
        background(0, 0, 0);
        TexturedRectangle::_drawQuadTexTop(0, 1, 0, 1, 10, 30, 10, 30, c.inverted, c.flipped);
        shown.push_back(at(20, 20) == rgba(255, 0, 0));
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(shown[0], shown[2]);
    EXPECT_NE(shown[0], shown[3]);
    // Unculled, every case covers exactly the vertex rectangle.
    background(0, 0, 0);
    glEnable(GL_TEXTURE_2D);
    TexturedRectangle::_drawQuadTexTop(0, 1, 0, 1, 10, 30, 10, 30, true, false);
    glDisable(GL_TEXTURE_2D);
    EXPECT_EQ(at(10, 10), rgba(255, 0, 0));
    EXPECT_EQ(at(29, 29), rgba(255, 0, 0));
    EXPECT_EQ(at(30, 29), rgba(0, 0, 0));
    EXPECT_EQ(at(29, 30), rgba(0, 0, 0));
}
