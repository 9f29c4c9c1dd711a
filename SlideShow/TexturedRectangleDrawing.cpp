// Drawing of textured rectangles: each tile one textured quad in the model
// coordinates of the session's projection (x to the right, y downward from
// the top edge unless the session is flipped).
#include "SlideShow/TexturedRectangle.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstdio>

namespace {

NSRect rectOf(const texture_rect &t) {
    return NSMakeRect(static_cast<CGFloat>(t.x), static_cast<CGFloat>(t.y), static_cast<CGFloat>(t.width),
                      static_cast<CGFloat>(t.height));
}

}  // namespace

void TexturedRectangle::_drawQuadTexTop(float texTop, float texBottom, float texLeft, float texRight, float top,
                                        float bottom, float left, float right, bool inverted, bool flipped) {
    KROpenGLLockScope lock;
    glBegin(GL_QUADS);
    glTexCoord2f(texLeft, texTop);
    glVertex2f(left, top);
    if (inverted && !flipped) {
        glTexCoord2f(texRight, texTop);
        glVertex2f(right, top);
        glTexCoord2f(texRight, texBottom);
        glVertex2f(right, bottom);
        glTexCoord2f(texLeft, texBottom);
        glVertex2f(left, bottom);
    } else {
        glTexCoord2f(texLeft, texBottom);
        glVertex2f(left, bottom);
        glTexCoord2f(texRight, texBottom);
        glVertex2f(right, bottom);
        glTexCoord2f(texRight, texTop);
        glVertex2f(right, top);
    }
    glEnd();
}

NSPoint TexturedRectangle::_interpolatePercent(float t, NSPoint a, NSPoint b) {
    return NSMakePoint(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

NSPoint TexturedRectangle::_interpolatePoint(NSPoint point, NSPoint ul, NSPoint ur, NSPoint ll, NSPoint lr) const {
    const float w = mImageSize.width, h = mImageSize.height;
    if (!(w > 0 && h > 0)) return ul;
    const float u = point.x / w, v = point.y / h;
    return _interpolatePercent(u, _interpolatePercent(v, ul, ll), _interpolatePercent(v, ur, lr));
}

bool TexturedRectangle::_enableBlending(float o) {
    KROpenGLLockScope lock;
    bool premultiplied = mAlphaType == KRAlphaPremultiplied;
    if (o < 1) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_BLEND);
        if (premultiplied) {
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(o, o, o, o);
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(1, 1, 1, o);
        }
        return true;
    }
    if (premultiplied || mAlphaType == KRAlphaStraight) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_BLEND);
        glBlendFunc(premultiplied ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        return true;
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    return false;
}

NSPoint TexturedRectangle::_placement(NSPoint offset, float s, float *totalScale) const {
    NSPoint at = NSMakePoint(offset.x + mOffset.x, offset.y + mOffset.y);
    float S = s * mScale;
    SessionContext *session = mSession.get();
    if (mInverted && session && session->flipped()) at.y = mDisplaySize.height - at.y - S * mImageSize.height;
    *totalScale = S;
    return at;
}

void TexturedRectangle::_invertVertical(float &top, float &bottom) const {
    if (!mInverted) return;
    SessionContext *session = mSession.get();
    if (session && session->flipped()) {
        float t = mDisplaySize.height - bottom, b = mDisplaySize.height - top;
        top = t;
        bottom = b;
    } else {
        std::swap(top, bottom);
    }
}

float TexturedRectangle::_texelWidth(const texture_rect &r) const {
    return mGlTarget == GL_TEXTURE_RECTANGLE ? static_cast<float>(r.width) : 1.0f;
}

float TexturedRectangle::_texelHeight(const texture_rect &r) const {
    return mGlTarget == GL_TEXTURE_RECTANGLE ? static_cast<float>(r.height) : 1.0f;
}

void TexturedRectangle::_drawComponentRect(const texture_rect &r, NSPoint at, float S) {
    float left = static_cast<float>(r.x) * S + at.x, right = left + static_cast<float>(r.width) * S;
    float top = static_cast<float>(r.y) * S + at.y, bottom = top + static_cast<float>(r.height) * S;
    _invertVertical(top, bottom);
    SessionContext *session = mSession.get();
    KROpenGLLockScope lock;
    glBindTexture(mGlTarget, r.name);
    _drawQuadTexTop(0, _texelHeight(r), 0, _texelWidth(r), top, bottom, left, right, mInverted, session && session->flipped());
}

void TexturedRectangle::_drawAllTiles(NSPoint at, float S) {
    for (const auto &column : mTextureArray.textures)
        for (const texture_rect &tile : column) _drawComponentRect(tile, at, S);
}

void TexturedRectangle::drawAtOpacity(float opacity, float s, NSPoint offset, bool) {
    float S = 0;
    NSPoint at = _placement(offset, s, &S);
    bool blending = _enableBlending(opacity * mOpacity);
    KROpenGLLockScope lock;
    glEnable(mGlTarget);
    _drawAllTiles(at, S);
    glDisable(mGlTarget);
    if (blending) glDisable(GL_BLEND);
}

void TexturedRectangle::drawAtOpacity(float opacity, float s, NSPoint offset, float rotation) {
    float S = 0;
    NSPoint at = _placement(offset, s, &S);
    float a = rotation + mRotation;
    bool blending = _enableBlending(opacity * mOpacity);
    KROpenGLLockScope lock;
    glEnable(mGlTarget);
    float hw = S * mImageSize.width / 2, hh = S * mImageSize.height / 2;
    float cx = mOffset.x + hw + hw * mCenterPointShift.x, cy = mOffset.y + hh + hh * mCenterPointShift.y;
    bool turned = a != 0 || mYRotation != 0 || mXRotation != 0;
    if (turned) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glTranslatef(cx, cy, mZLocation);
        if (a != 0) glRotatef(a, 0, 0, 1);
        if (mYRotation != 0) glRotatef(mYRotation, 0, 1, 0);
        if (mXRotation != 0) glRotatef(mXRotation, 1, 0, 0);
        glTranslatef(-cx, -cy, -mZLocation);
    }
    glTranslatef(0, 0, mZLocation);
    _drawAllTiles(at, S);
    glTranslatef(0, 0, -mZLocation);
    if (turned) glPopMatrix();
    glDisable(mGlTarget);
    if (blending) glDisable(GL_BLEND);
}

void TexturedRectangle::_drawComponent(const texture_rect &r, NSRect q, NSPoint at, float S) {
    NSRect I = NSIntersectionRect(rectOf(r), q);
    float left = I.origin.x * S + at.x, right = left + I.size.width * S;
    float top = I.origin.y * S + at.y, bottom = top + I.size.height * S;
    float ty = static_cast<float>(r.y), th = static_cast<float>(r.height);
    float v = mInverted ? ty + (ty + th) - (I.origin.y + I.size.height) : I.origin.y;
    float texLeft = I.origin.x - static_cast<float>(r.x), texRight = texLeft + I.size.width;
    float texTop = v - ty, texBottom = texTop + I.size.height;
    if (mGlTarget != GL_TEXTURE_RECTANGLE) {
        texLeft /= static_cast<float>(r.width);
        texRight /= static_cast<float>(r.width);
        texTop /= th;
        texBottom /= th;
    }
    _invertVertical(top, bottom);
    SessionContext *session = mSession.get();
    KROpenGLLockScope lock;
    glBindTexture(mGlTarget, r.name);
    _drawQuadTexTop(texTop, texBottom, texLeft, texRight, top, bottom, left, right, mInverted, session && session->flipped());
}

void TexturedRectangle::drawSubrect(NSRect q, float opacity, float s, NSPoint offset, bool) {
    float S = 0;
    NSPoint at = _placement(offset, s, &S);
    if (SessionContext *session = mSession.get(); mInverted && session && session->flipped())
        q.origin.y = mImageSize.height - q.origin.y - q.size.height;
    NSRect image = NSMakeRect(0, 0, mImageSize.width, mImageSize.height);
    if (!NSIntersectsRect(q, image)) return;
    q = NSIntersectionRect(q, image);
    bool blending = _enableBlending(opacity * mOpacity);
    KROpenGLLockScope lock;
    glEnable(mGlTarget);
    for (const auto &column : mTextureArray.textures)
        for (const texture_rect &tile : column)
            if (NSIntersectsRect(rectOf(tile), q)) _drawComponent(tile, q, at, S);
    glDisable(mGlTarget);
    if (blending) glDisable(GL_BLEND);
}

void TexturedRectangle::_drawComponentRectClipped(const texture_rect &r, NSPoint at, float S) {
    SessionContext *session = mSession.get();
    NSRect Q = session ? session->slideRect() : NSZeroRect;
    float rx = static_cast<float>(r.x), ry = static_cast<float>(r.y);
    float rw = static_cast<float>(r.width), rh = static_cast<float>(r.height);
    float left = std::max(Q.origin.x, rx * S + at.x), right = std::min(NSMaxX(Q), rx * S + at.x + rw * S);
    float top = std::max(Q.origin.y, ry * S + at.y), bottom = std::min(NSMaxY(Q), ry * S + at.y + rh * S);
    _invertVertical(top, bottom);
    NSRect scaled = NSMakeRect(Q.origin.x / S - at.x, Q.origin.y / S - at.y, Q.size.width / S, Q.size.height / S);
    float texLeft = std::max(0.0f, scaled.origin.x), texRight = std::min(rw, NSMaxX(scaled));
    float texTop = std::max(0.0f, scaled.origin.y), texBottom = std::min(rh, NSMaxY(scaled));
    std::fprintf(stderr, "x_min  %0.3f x_max  %0.3f y_min  %0.3f y_max  %0.3f\n", static_cast<double>(left),
                 static_cast<double>(right), static_cast<double>(bottom), static_cast<double>(top));
    std::fprintf(stderr, "tx_min %0.3f tx_max %0.3f ty_min %0.3f ty_max %0.3f\n", static_cast<double>(texLeft),
                 static_cast<double>(texRight), static_cast<double>(texTop), static_cast<double>(texBottom));
    std::fprintf(stderr, "slideRect %0.3f %0.3f %0.3f %0.3f\n", static_cast<double>(Q.origin.x),
                 static_cast<double>(Q.origin.y), static_cast<double>(Q.size.width), static_cast<double>(Q.size.height));
    std::fprintf(stderr, "scaledSlideRect %0.3f %0.3f %0.3f %0.3f\n\n", static_cast<double>(scaled.origin.x),
                 static_cast<double>(scaled.origin.y), static_cast<double>(scaled.size.width),
                 static_cast<double>(scaled.size.height));
    KROpenGLLockScope lock;
    glBindTexture(mGlTarget, r.name);
    _drawQuadTexTop(texTop, texBottom, texLeft, texRight, top, bottom, left, right, mInverted, session && session->flipped());
}

void TexturedRectangle::drawClippedToSlideshowAtOpacity(float opacity, float s, NSPoint offset) {
    float S = 0;
    NSPoint at = _placement(offset, s, &S);
    bool blending = _enableBlending(opacity * mOpacity);
    KROpenGLLockScope lock;
    glEnable(mGlTarget);
    if (!mTextureArray.textures.empty() && !mTextureArray.textures[0].empty())
        _drawComponentRectClipped(mTextureArray.textures[0][0], at, S);
    glDisable(mGlTarget);
    if (blending) glDisable(GL_BLEND);
}

void TexturedRectangle::_drawCorners(const int32_t corners[8], NSPoint p, float s, float opacity) {
    NSPoint c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = NSMakePoint(static_cast<float>(corners[2 * i]) / 65536.0f * s + p.x,
                           static_cast<float>(corners[2 * i + 1]) / 65536.0f * s + p.y);
    const NSPoint &ul = c[0], &ur = c[1], &lr = c[2], &ll = c[3];
    if (!(mImageSize.width > 0 && mImageSize.height > 0)) return;
    auto map = [&](float px, float py) { return _interpolatePoint(NSMakePoint(px, py), ul, ur, ll, lr); };
    KROpenGLLockScope lock;
    glEnable(mGlTarget);
    bool blending = _enableBlending(opacity * mOpacity);
    bool rectangle = mGlTarget == GL_TEXTURE_RECTANGLE;
    float tr = rectangle ? mImageSize.width : 1, tb = rectangle ? mImageSize.height : 1;
    for (const auto &column : mTextureArray.textures) {
        for (const texture_rect &t : column) {
            float x = static_cast<float>(t.x), y = static_cast<float>(t.y);
            float x1 = x + static_cast<float>(t.width), y1 = y + static_cast<float>(t.height);
            NSPoint mUL = map(x, y), mUR = map(x1, y), mLL = map(x, y1), mLR = map(x1, y1);
            glBindTexture(mGlTarget, t.name);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0);
            glVertex2f(mUL.x, mUL.y);
            glTexCoord2f(0, tb);
            glVertex2f(mLL.x, mLL.y);
            glTexCoord2f(tr, tb);
            glVertex2f(mLR.x, mLR.y);
            glTexCoord2f(tr, 0);
            glVertex2f(mUR.x, mUR.y);
            glEnd();
        }
    }
    if (blending) glDisable(GL_BLEND);
    glDisable(mGlTarget);
}

void TexturedRectangle::_drawLoresRectAtOffset(NSPoint p, float s) {
    float left = p.x, right = p.x + s * mImageSize.width;
    float top = p.y, bottom = p.y + s * mImageSize.height;
    _invertVertical(top, bottom);
    float mid = (top + bottom) / 2;
    KROpenGLLockScope lock;
    auto half = [&](GLuint name, float from, float to) {
        glBindTexture(GL_TEXTURE_2D, name);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(left, from);
        glTexCoord2f(0, 1);
        glVertex2f(left, to);
        glTexCoord2f(1, 1);
        glVertex2f(right, to);
        glTexCoord2f(1, 0);
        glVertex2f(right, from);
        glEnd();
    };
    half(mLoresTextureName[1], mid, bottom);
    half(mLoresTextureName[0], top, mid);
}

namespace {

// The grid lines of a mesh inside [from, to): the tile's edges and every
// line of the whole image's grid between them.
std::vector<float> MeshLines(float from, float to, float whole, int cells) {
    std::vector<float> lines{from};
    const float step = whole / static_cast<float>(cells);
    for (int i = 1; i < cells; ++i) {
        const float line = step * static_cast<float>(i);
        if (line > from && line < to) lines.push_back(line);
    }
    lines.push_back(to);
    return lines;
}

}  // namespace

void TexturedRectangle::drawMesh(const std::function<NSPoint(float u, float v)> &place, int cells, float opacity) {
    const float w = mImageSize.width, h = mImageSize.height;
    if (!(w > 0 && h > 0) || cells < 1) return;
    bool blending = _enableBlending(opacity * mOpacity);
    KROpenGLLockScope lock;
    glEnable(mGlTarget);
    const bool rectangle = mGlTarget == GL_TEXTURE_RECTANGLE;
    for (const auto &column : mTextureArray.textures) {
        for (const texture_rect &t : column) {
            const float x0 = static_cast<float>(t.x), y0 = static_cast<float>(t.y);
            const float tw = static_cast<float>(t.width), th = static_cast<float>(t.height);
            const std::vector<float> xs = MeshLines(x0, x0 + tw, w, cells), ys = MeshLines(y0, y0 + th, h, cells);
            auto vertex = [&](float x, float y) {
                float s = x - x0, r = mInverted ? th - (y - y0) : y - y0;
                if (!rectangle) s /= tw, r /= th;
                const NSPoint p = place(x / w, y / h);
                glTexCoord2f(s, r);
                glVertex2f(p.x, p.y);
            };
            glBindTexture(mGlTarget, t.name);
            glBegin(GL_QUADS);
            for (size_t j = 0; j + 1 < ys.size(); ++j)
                for (size_t i = 0; i + 1 < xs.size(); ++i) {
                    vertex(xs[i], ys[j]);
                    vertex(xs[i], ys[j + 1]);
                    vertex(xs[i + 1], ys[j + 1]);
                    vertex(xs[i + 1], ys[j]);
                }
            glEnd();
        }
    }
    glDisable(mGlTarget);
    if (blending) glDisable(GL_BLEND);
}
