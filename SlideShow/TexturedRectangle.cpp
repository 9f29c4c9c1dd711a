#include "SlideShow/TexturedRectangle.h"

#include "platform/Foundation/NSException.h"

#include <GL/glext.h>

#include <algorithm>
#include <bit>
#include <cmath>

KR_DEFINE_CLASS(TexturedRectangle, NSObject)

namespace {

constexpr int kLargestTile = 256;
constexpr int64_t kLowResVideoMemory = 8388608;

// A side in whole pixels: 0 when not finite or not positive, at most limit.
int sanitisedSide(float side, int limit) {
    if (!std::isfinite(side) || side < 1) return 0;
    return side >= static_cast<float>(limit) ? limit : static_cast<int>(side);
}

// The largest texture side of the current context for a target (a
// conservative 2048 when no context answers).
int textureSideLimit(GLenum target) {
    GLint side = 0;
    glGetIntegerv(target == GL_TEXTURE_RECTANGLE ? GL_MAX_RECTANGLE_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &side);
    return side > 0 ? side : 2048;
}

}  // namespace

GLenum KRTextureTypeForARGBBytes() {
    return std::endian::native == std::endian::little ? GL_UNSIGNED_INT_8_8_8_8 : GL_UNSIGNED_INT_8_8_8_8_REV;
}

// -- Machine class and tiling -------------------------------------------------------------------------

bool TexturedRectangle::_useLowRes() {
    return SessionContext::usingRage128() || SessionContext::VRAM() <= kLowResVideoMemory;
}

GLenum TexturedRectangle::_sanityCheckTarget(GLenum target, bool rectanglesAvailable, bool useLowRes) {
    if (target == GL_TEXTURE_RECTANGLE && rectanglesAvailable && !useLowRes) return GL_TEXTURE_RECTANGLE;
    return GL_TEXTURE_2D;
}

int TexturedRectangle::_largestMultipleOf(int n) {
    if (n <= 0) return 0;
    if (n >= kLargestTile) return kLargestTile;
    return static_cast<int>(std::bit_floor(static_cast<unsigned>(n)));
}

std::vector<int> TexturedRectangle::_subdivide(int length) {
    std::vector<int> pieces;
    while (length > 0) {
        int piece = _largestMultipleOf(length);
        pieces.push_back(piece);
        length -= piece;
    }
    return pieces;
}

void TexturedRectangle::_initializeTextureArray() {
    mTextureArray = {};
    int w = static_cast<int>(mImageSize.width), h = static_cast<int>(mImageSize.height);
    if (w <= 0 || h <= 0) return;
    std::vector<int> columns{w}, rows{h};
    if (mGlTarget != GL_TEXTURE_RECTANGLE) {
        columns = _subdivide(w);
        rows = _subdivide(h);
    }
    int x = 0;
    for (int cw : columns) {
        std::vector<texture_rect> column;
        int y = 0;
        for (int rh : rows) {
            column.push_back(texture_rect{x, y, cw, rh, nullptr, 0});
            y += rh;
        }
        mTextureArray.textures.push_back(std::move(column));
        x += cw;
    }
    mTextureArray.width = static_cast<int32_t>(columns.size());
    mTextureArray.height = static_cast<int32_t>(rows.size());
}

NSSize TexturedRectangle::_determineLoresSize(NSSize image, bool allowLores, bool useLowRes) {
    if (!allowLores) return NSZeroSize;
    if (useLowRes) return NSMakeSize(512, 512);
    if (static_cast<double>(image.width) * static_cast<double>(image.height) > 1048576.0) return NSMakeSize(1024, 1024);
    return NSZeroSize;
}

// -- Uploads ----------------------------------------------------------------------------------------

NSOpenGLContext *TexturedRectangle::_beginUpload() {
    NSOpenGLContext *previous = NSOpenGLContext::currentContext();
    if (SessionContext *session = mSession.get()) session->lockWorkContext();
    if (mWorkContext) mWorkContext->makeCurrentContext();
    return previous;
}

namespace {

// Makes the context that was current before an upload or release current again.
void restoreContext(NSOpenGLContext *previous, NSOpenGLContext *used) {
    if (previous == used) return;
    if (previous) previous->makeCurrentContext();
    else NSOpenGLContext::clearCurrentContext();
}

}  // namespace

void TexturedRectangle::_endUpload(NSOpenGLContext *previous) {
    glFlush();  // the drawing context sees the finished texture
    restoreContext(previous, mWorkContext.get());
    if (SessionContext *session = mSession.get()) session->unlockWorkContext();
}

void TexturedRectangle::_setUpTile(GLuint *name, float priority) {
    glGenTextures(1, name);
    glBindTexture(mGlTarget, *name);
    glTexParameteri(mGlTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(mGlTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(mGlTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(mGlTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(mGlTarget, GL_TEXTURE_PRIORITY, priority);
}

const uint8_t *TexturedRectangle::_pointerIntoData(const uint8_t *data, const texture_rect &bitmap, int stride,
                                                  int depthInBytes) {
    return data + static_cast<size_t>(bitmap.y) * static_cast<size_t>(stride) +
           static_cast<size_t>(bitmap.x) * static_cast<size_t>(depthInBytes);
}

void TexturedRectangle::_coreCreateTextureArrayFromARGB(const uint8_t *buffer, int stride) {
    mCoreStride = stride;
    _initializeTextureArray();
    if (!buffer) {
        mTextureArray = {};
        return;
    }
    float priority = mStoreClientSide || !mLoresTextureData.empty() ? 0.0f : 1.0f;
    for (auto &column : mTextureArray.textures) {
        for (texture_rect &tile : column) {
            NSOpenGLContext *previous = _beginUpload();
            tile.data = _pointerIntoData(buffer, tile, stride, mDepthInBytes);
            _setUpTile(&tile.name, priority);
            glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);  // formats and types name the host's layout
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / mDepthInBytes);
            glTexImage2D(mGlTarget, 0, mGlInternalFormat, tile.width, tile.height, 0, mGlFormat, mGlType, tile.data);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            _endUpload(previous);
        }
    }
}

void TexturedRectangle::_makeLoresTextures(GLenum type) {
    int w = static_cast<int>(mLoresSize.width), half = static_cast<int>(mLoresSize.height / 2);
    size_t halfOffset = static_cast<size_t>(getColorBytesPerRow(w, mDepthInBytes == 4)) * static_cast<size_t>(half);
    NSOpenGLContext *previous = _beginUpload();
    glGenTextures(2, mLoresTextureName);
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, mLoresTextureName[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 1.0f);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, half, 0, GL_BGRA, type,
                     mLoresTextureData.data() + (i ? halfOffset : 0));
    }
    _endUpload(previous);
}

void TexturedRectangle::_createTextureArrayFromARGB(const uint8_t *buffer, int stride) {
    if (buffer && mAllowLores && _useLowRes() && mImageSize.width > 0 && mImageSize.height > 0) {
        int w = static_cast<int>(mImageSize.width), h = static_cast<int>(mImageSize.height);
        if (mLoresSize.width * mLoresSize.height >= mImageSize.width * mImageSize.height)
            mLoresSize = NSMakeSize(static_cast<CGFloat>(2 * _largestMultipleOf(w)),
                                    static_cast<CGFloat>(2 * _largestMultipleOf(h)));
        NSRect whole = NSMakeRect(0, 0, mImageSize.width, mImageSize.height);
        NSRect lores = NSMakeRect(0, 0, mLoresSize.width, mLoresSize.height);
        resampleARGBData(buffer, {}, mImageSize, 0, stride, whole, &mLoresTextureData, lores, mLoresSize);
        _makeLoresTextures(mDepthInBytes == 2 ? GL_UNSIGNED_SHORT_1_5_5_5_REV : KRTextureTypeForARGBBytes());
    }
    _coreCreateTextureArrayFromARGB(buffer, stride);
}

// -- Creation ---------------------------------------------------------------------------------

Ref<TexturedRectangle> TexturedRectangle::rectangleWithBuffer(const void *buffer, NSSize bufferSize, NSPoint offset,
                                                              float scale, int stride, int depth, GLenum target,
                                                              GLint internalFormat, GLenum format, GLenum type,
                                                              bool storeClientSide, bool allowLores, bool tiled,
                                                              int alphaType, SessionContext *session) {
    auto r = makeRef<TexturedRectangle>();
    r->mScale = scale;
    r->mOffset = offset;
    r->mStoreClientSide = storeClientSide;
    r->mAllowLores = allowLores;
    r->mTiled = tiled;
    r->mAlphaType = alphaType;
    r->mSession = session;
    r->mWorkContext = session ? session->workContext() : nullptr;
    r->mDisplaySize = session ? session->displaySize() : NSZeroSize;
    r->mGlTarget = _sanityCheckTarget(target, SessionContext::textureRectangleExtAvailable(), _useLowRes());
    r->mGlInternalFormat = internalFormat;
    r->mGlFormat = format;
    r->mGlType = type;
    r->mDepthInBytes = depth == 16 ? 2 : 4;
    int limit = textureSideLimit(r->mGlTarget);
    int w = sanitisedSide(bufferSize.width, limit), h = sanitisedSide(bufferSize.height, limit);
    // Rows shorter than the image would be read past their end.
    if (stride <= 0 || static_cast<int64_t>(w) * r->mDepthInBytes > stride) w = h = 0;
    r->mImageSize = NSMakeSize(static_cast<CGFloat>(w), static_cast<CGFloat>(h));
    r->mCenter = NSMakePoint(r->mImageSize.width / 2, r->mImageSize.height / 2);
    r->mLoresSize = _determineLoresSize(r->mImageSize, allowLores, _useLowRes());
    r->_createTextureArrayFromARGB(static_cast<const uint8_t *>(buffer), stride);
    return r;
}

Ref<TexturedRectangle> TexturedRectangle::rectangleWithAlpha(const uint8_t *alpha, NSSize bufferSize, int stride,
                                                             SessionContext *session) {
    auto r = makeRef<TexturedRectangle>();
    r->mSession = session;
    r->mWorkContext = session ? session->workContext() : nullptr;
    r->mDisplaySize = session ? session->displaySize() : NSZeroSize;
    r->mAlphaType = KRAlphaPremultiplied;
    r->mGlTarget = GL_TEXTURE_2D;
    int limit = textureSideLimit(GL_TEXTURE_2D);
    int w = sanitisedSide(bufferSize.width, limit), h = sanitisedSide(bufferSize.height, limit);
    if (stride < w) w = h = 0;
    r->mImageSize = NSMakeSize(static_cast<CGFloat>(w), static_cast<CGFloat>(h));
    r->mCenter = NSMakePoint(r->mImageSize.width / 2, r->mImageSize.height / 2);
    r->_createTextureArrayFromAlpha(alpha, stride);
    return r;
}

void TexturedRectangle::_createTextureArrayFromAlpha(const uint8_t *alpha, int stride) {
    int w = static_cast<int>(mImageSize.width), h = static_cast<int>(mImageSize.height);
    int rowBytes = getColorBytesPerRow(w, true);
    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * static_cast<size_t>(h), 0);
    for (int y = 0; alpha && y < h; ++y) {
        for (int x = 0; x < w; ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(rowBytes) + static_cast<size_t>(x) * 4] =
                alpha[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)];
    }
    mDepthInBytes = 4;
    mGlInternalFormat = GL_RGBA8;
    mGlFormat = GL_BGRA;
    mGlType = KRTextureTypeForARGBBytes();  // the mask's byte comes first in each pixel
    _coreCreateTextureArrayFromARGB(alpha ? pixels.data() : nullptr, rowBytes);
    // The pixels live only for the upload.
    for (auto &column : mTextureArray.textures)
        for (texture_rect &tile : column) tile.data = nullptr;
}

Ref<TexturedRectangle> TexturedRectangle::rectangleFromColorBuffer(GLenum colorBuffer, NSRect rect,
                                                                   SessionContext *session) {
    auto r = makeRef<TexturedRectangle>();
    r->mSession = session;
    r->mWorkContext = session ? session->workContext() : nullptr;
    r->mDisplaySize = session ? session->displaySize() : NSZeroSize;
    r->mScale = 1.0f;
    r->mAlphaType = KRAlphaOpaque;
    r->mGlTarget = GL_TEXTURE_RECTANGLE;
    r->mGlInternalFormat = GL_RGB8;
    r->mGlFormat = GL_BGRA;
    r->mGlType = GL_UNSIGNED_INT_8_8_8_8;
    r->mInverted = true;
    r->mDepthInBytes = session ? session->displayDepth() / 8 : 4;
    int limit = textureSideLimit(GL_TEXTURE_RECTANGLE);
    r->mImageSize = NSMakeSize(static_cast<CGFloat>(sanitisedSide(rect.size.width, limit)),
                               static_cast<CGFloat>(sanitisedSide(rect.size.height, limit)));
    r->mCenter = NSMakePoint(r->mImageSize.width / 2, r->mImageSize.height / 2);
    r->_createTextureArrayFromColorBuffer(colorBuffer, rect);
    return r;
}

void TexturedRectangle::_createTextureArrayFromColorBuffer(GLenum colorBuffer, NSRect rect) {
    KROpenGLLockScope lock;
    if (SessionContext *session = mSession.get()) session->makeCurrentContext();
    glReadBuffer(colorBuffer);
    mCoreStride = -1;
    _initializeTextureArray();
    float originX = std::isfinite(rect.origin.x) ? rect.origin.x : 0, originY = std::isfinite(rect.origin.y) ? rect.origin.y : 0;
    for (auto &column : mTextureArray.textures) {
        for (texture_rect &tile : column) {
            tile.data = nullptr;
            _setUpTile(&tile.name, 1.0f);
            float x = static_cast<float>(tile.x) + originX;
            float y = mDisplaySize.height - (static_cast<float>(tile.y) + originY) - static_cast<float>(tile.height);
            glCopyTexImage2D(mGlTarget, 0, GL_RGBA8, static_cast<GLint>(std::clamp(x, -1e9f, 1e9f)),
                             static_cast<GLint>(std::clamp(y, -1e9f, 1e9f)), tile.width, tile.height, 0);
        }
    }
}

void TexturedRectangle::_createTextureArray(NSBitmapImageRep *rep) {
    if (!rep) return;
    bool trueColor = mDepthInBytes == 4;
    if (mAllowLores) {
        NSSize repSize = NSMakeSize(static_cast<CGFloat>(rep->pixelsWide()), static_cast<CGFloat>(rep->pixelsHigh()));
        Ref<NSImage> image = NSImage::imageWithCGImage(rep->cgImage(), repSize);
        if (Ref<NSBitmapImageRep> small = image && _useLowRes() ? scale(image.get(), mLoresSize) : nullptr) {
            mLoresTextureData = convert(small.get(), trueColor);
            _makeLoresTextures(trueColor ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_SHORT_1_5_5_5_REV);
        }
    }
    std::vector<uint8_t> pixels = convert(rep, trueColor);
    _coreCreateTextureArrayFromARGB(pixels.data(), getColorBytesPerRow(static_cast<int>(mImageSize.width), trueColor));
    for (auto &column : mTextureArray.textures)
        for (texture_rect &tile : column) tile.data = nullptr;
}

// -- Re-upload and release ----------------------------------------------------------------------

void TexturedRectangle::updateARGB() {
    NSException::raiseWithReason(NSGenericException, "TexturedRectangle does not directly support fast texture updating"_ns);
}

void TexturedRectangle::_updateARGB() {
    for (const auto &column : mTextureArray.textures)
        for (const texture_rect &tile : column)
            if (!tile.data)
                NSException::raiseWithReason(
                    NSGenericException, "This texture was created from the colorbuffer; updateARGB is meaningless for it."_ns);
    KROpenGLLockScope lock;
    for (const auto &column : mTextureArray.textures) {
        for (const texture_rect &tile : column) {
            glBindTexture(mGlTarget, tile.name);
            glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, mCoreStride / mDepthInBytes);
            glTexSubImage2D(mGlTarget, 0, 0, 0, tile.width, tile.height, mGlFormat, mGlType, tile.data);
        }
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void TexturedRectangle::_freeTextureArray() {
    if (SessionContext *session = mSession.get()) session->lockWorkContext();
    for (auto &column : mTextureArray.textures)
        for (texture_rect &tile : column)
            if (tile.name) glDeleteTextures(1, &tile.name);
    mTextureArray = {};
    if (SessionContext *session = mSession.get()) session->unlockWorkContext();
}

TexturedRectangle::~TexturedRectangle() {
    if (!mWorkContext) return;
    KROpenGLLockScope lock;
    NSOpenGLContext *previous = NSOpenGLContext::currentContext();
    mWorkContext->makeCurrentContext();
    if (mLoresTextureName[0] || mLoresTextureName[1]) glDeleteTextures(2, mLoresTextureName);
    mLoresTextureData.clear();
    _freeTextureArray();
    restoreContext(previous, mWorkContext.get());
}
