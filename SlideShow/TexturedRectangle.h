// One image as OpenGL textures of a slide session, drawn as textured quads:
// tiles of power-of-two sides up to 256 for GL_TEXTURE_2D, or one rectangle
// texture where the machine has them; on weak machines a low-resolution copy
// as two further textures. Made from a caller's pixel buffer, an alpha mask,
// an image representation or the frame buffer. Handed to transition plug-ins
// as their drawable. The class operations prepare pixel data for textures.
#pragma once

#include "SlideShow/SessionContext.h"
#include "platform/Graphics/NSImage.h"

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <vector>

// One tile: origin and size in image pixels (y counts rows from the
// buffer's first row), its first pixel in the caller's buffer (null for
// frame-buffer copies) and its texture name.
struct texture_rect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    const uint8_t *data = nullptr;
    GLuint name = 0;
};

// All tiles: width columns, each of height tiles by increasing y.
struct texture_array {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::vector<texture_rect>> textures;
};

// Alpha types of the pixels.
enum : int32_t { KRAlphaPremultiplied = 27, KRAlphaStraight = 36, KRAlphaOpaque = 12 };

// The pixel type that reads 32-bit pixels stored as the bytes A, R, G, B
// with format GL_BGRA on this host.
GLenum KRTextureTypeForARGBBytes();

class TexturedRectangle : public NSObject, public TXDrawableProtocol {
    KR_DECLARE_CLASS(TexturedRectangle, NSObject)
public:
    TexturedRectangle() = default;
    ~TexturedRectangle() override;

    // initWithBuffer:bufferSize:offset:scale:stride:depth:target:internalFormat:
    // format:type:storeClientSide:allowLores:tiled:alphaType:session:. The
    // buffer holds bufferSize's rows of stride bytes (depth 16 or 32 bits a
    // pixel) and is only read while the textures are made; a size that is
    // not finite, not positive, or rows shorter than the width give no tiles.
    static Ref<TexturedRectangle> rectangleWithBuffer(const void *buffer, NSSize bufferSize, NSPoint offset, float scale,
                                                      int stride, int depth, GLenum target, GLint internalFormat,
                                                      GLenum format, GLenum type, bool storeClientSide, bool allowLores,
                                                      bool tiled, int alphaType, SessionContext *session);
    // initWithAlpha:bufferSize:stride:session: a black texture carrying the mask as alpha.
    static Ref<TexturedRectangle> rectangleWithAlpha(const uint8_t *alpha, NSSize bufferSize, int stride,
                                                     SessionContext *session);
    // initFromColorBuffer:rect:session: a copy of the frame buffer's rect
    // (display pixels, origin at the top left).
    static Ref<TexturedRectangle> rectangleFromColorBuffer(GLenum colorBuffer, NSRect rect, SessionContext *session);

    // Always raises: the rectangle cannot update its textures in place.
    [[noreturn]] void updateARGB() override;
    // Uploads the tiles again from the caller's buffer; raises for a
    // frame-buffer copy.
    void _updateARGB();

    bool inverted() const override { return mInverted; }
    GLenum textureTarget() const override { return mGlTarget; }
    void setCenterPoint(NSPoint p) override { mCenter = p; }
    NSPoint centerPoint() const override { return mCenter; }
    NSSize rectSize() const override { return mImageSize; }
    NSSize scaledImageSize() const { return NSMakeSize(mImageSize.width * mScale, mImageSize.height * mScale); }
    void setScale(float s) override { mScale = s; }
    float scale() const override { return mScale; }
    void setOffset(NSPoint p) override { mOffset = p; }
    NSPoint offset() const override { return mOffset; }
    void setOpacity(float o) override { mOpacity = o; }
    float opacity() const override { return mOpacity; }
    void setRotation(float r) { mRotation = r; }
    float rotation() const { return mRotation; }
    void setYRotation(float r) { mYRotation = r; }
    float yRotation() const { return mYRotation; }
    void setXRotation(float r) { mXRotation = r; }
    float xRotation() const { return mXRotation; }
    void setZLocation(float z) { mZLocation = z; }
    float zLocation() const { return mZLocation; }
    void setCenterPointShift(NSPoint p) { mCenterPointShift = p; }
    NSPoint centerPointShift() const { return mCenterPointShift; }
    void setResState(bool s) { mResState = s; }
    bool resState() const { return mResState; }
    const GLuint *textureNameArrayLoRes() const override { return mLoresTextureName; }
    const texture_array &textureArray() const override { return mTextureArray; }
    NSSize loresSize() const { return mLoresSize; }
    static Ref<NSString> protocolVersion() { return "1.0"_ns; }

    // Drawing (the session's context current and a projection loaded).
    void drawAtOpacity(float opacity, float scale, NSPoint offset, bool highDetail) override;
    void drawSubrect(NSRect subrect, float opacity, float scale, NSPoint offset, bool highDetail) override;
    void drawAtOpacity(float opacity, float scale, NSPoint offset, float rotation);
    void drawClippedToSlideshowAtOpacity(float opacity, float scale, NSPoint offset);
    // Four 16.16 fixed-point corner pairs: upper left, upper right, lower
    // right, lower left.
    void _drawCorners(const int32_t corners[8], NSPoint offset, float scale, float opacity);
    void _drawLoresRectAtOffset(NSPoint offset, float scale);
    // The image laid on a grid of cells × cells quads whose corners go where
    // `place` puts the image's points (fractions of its width and height, y
    // down from its top), in model coordinates.
    void drawMesh(const std::function<NSPoint(float u, float v)> &place, int cells, float opacity);
    void draw() {}
    // Sets up blending for the opacity and alpha type; true when blending is on.
    bool _enableBlending(float opacity);
    // One textured quad (GL_QUADS) from texture and vertex edges; an inverted
    // rectangle in an unflipped session winds the other way round so that
    // its face keeps the orientation the projection culls by.
    static void _drawQuadTexTop(float texTop, float texBottom, float texLeft, float texRight, float top, float bottom,
                                float left, float right, bool inverted, bool flipped);
    // Where an image point lands inside the quad of the corners (upper left,
    // upper right, lower left, lower right): bilinear in the point's
    // fractions of the image's width and height (the upper left corner for
    // an image without area).
    NSPoint _interpolatePoint(NSPoint point, NSPoint ul, NSPoint ur, NSPoint ll, NSPoint lr) const;
    // a + (b - a) * t for each coordinate.
    static NSPoint _interpolatePercent(float t, NSPoint a, NSPoint b);

    // Whether the machine wants low-resolution copies.
    static bool _useLowRes();
    // The target kept for this machine: rectangle textures only where the
    // machine has them and no low-resolution copies are wanted.
    static GLenum _sanityCheckTarget(GLenum target, bool rectanglesAvailable, bool useLowRes);
    // The largest power of two not above n, at most 256 (0 for n <= 0).
    static int _largestMultipleOf(int n);
    // length cut greedily into those pieces.
    static std::vector<int> _subdivide(int length);
    // The low-resolution size for an image (zero when none is wanted).
    static NSSize _determineLoresSize(NSSize image, bool allowLores, bool useLowRes);
    // The first pixel of a tile inside a buffer of stride bytes a row, in
    // sizes that do not wrap however large the tile's place.
    static const uint8_t *_pointerIntoData(const uint8_t *data, const texture_rect &bitmap, int stride, int depthInBytes);

    // -- Texture image preparation --
    static int getColorBytesPerRow(int width, bool trueColor);
    // The representation's pixels as host-order words (alpha, red, green,
    // blue) or 1-5-5-5 words, rows of getColorBytesPerRow bytes.
    static std::vector<uint8_t> convert(NSBitmapImageRep *rep, bool trueColor);
    // The image drawn into the best fit of newSize inside frameSize on black.
    static Ref<NSBitmapImageRep> scale(NSImage *image, NSSize newSize, NSSize frameSize);
    static Ref<NSBitmapImageRep> scale(NSImage *image, NSSize newSize) { return scale(image, newSize, newSize); }
    // Colour-managed resampling of 32-bit A, R, G, B pixels (profile: ICC
    // data or empty for generic RGB) into a new buffer of destSize with
    // rows of the answered bytes (pad, R, G, B); the source rect is clipped
    // to the source image.
    static int resampleARGBData(const uint8_t *source, const std::vector<uint8_t> &profile, NSSize sourceSize,
                                float sourceRotation, int sourceRowBytes, NSRect sourceRect,
                                std::vector<uint8_t> *outBuffer, NSRect destRect, NSSize destSize);

private:
    void _initializeTextureArray();
    void _coreCreateTextureArrayFromARGB(const uint8_t *buffer, int stride);
    void _createTextureArrayFromARGB(const uint8_t *buffer, int stride);
    void _createTextureArrayFromAlpha(const uint8_t *alpha, int stride);
    void _createTextureArrayFromColorBuffer(GLenum colorBuffer, NSRect rect);
    void _createTextureArray(NSBitmapImageRep *rep);
    void _makeLoresTextures(GLenum type);
    void _freeTextureArray();
    void _drawComponentRect(const texture_rect &r, NSPoint at, float scale);
    void _drawComponentRectClipped(const texture_rect &r, NSPoint at, float scale);
    void _drawComponent(const texture_rect &r, NSRect subrect, NSPoint at, float scale);
    void _drawAllTiles(NSPoint at, float scale);
    void _invertVertical(float &top, float &bottom) const;
    NSPoint _placement(NSPoint offset, float scale, float *totalScale) const;
    void _setUpTile(GLuint *name, float priority);
    float _texelWidth(const texture_rect &r) const;
    float _texelHeight(const texture_rect &r) const;
    // Makes the work context current for an upload; the previous context
    // comes back through _endUpload.
    NSOpenGLContext *_beginUpload();
    void _endUpload(NSOpenGLContext *previous);

    texture_array mTextureArray;
    GLuint mLoresTextureName[2] = {0, 0};
    std::vector<uint8_t> mLoresTextureData;
    NSSize mLoresSize = NSZeroSize;
    NSSize mDisplaySize = NSZeroSize;
    NSSize mImageSize = NSZeroSize;
    int32_t mDepthInBytes = 4;
    GLenum mGlTarget = GL_TEXTURE_2D;
    GLint mGlInternalFormat = GL_RGBA8;
    GLenum mGlFormat = GL_BGRA;
    GLenum mGlType = GL_UNSIGNED_BYTE;
    bool mStoreClientSide = false;
    bool mAllowLores = false;
    int32_t mCoreStride = 0;
    int32_t mAlphaType = KRAlphaOpaque;
    KRWeak<SessionContext> mSession;
    bool mInverted = false;
    NSPoint mCenter = NSZeroPoint;
    bool mTiled = false;
    // Kept alive with the textures made in it, which are deleted there.
    Ref<NSOpenGLContext> mWorkContext;
    NSPoint mOffset = NSZeroPoint;
    float mZLocation = 0;
    NSPoint mCenterPointShift = NSZeroPoint;
    float mOpacity = 1;
    float mScale = 0;
    float mRotation = 0;
    float mYRotation = 0;
    float mXRotation = 0;
    bool mResState = false;
};
