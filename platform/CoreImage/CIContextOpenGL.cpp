// Drawing into an OpenGL context: the image is rendered in software, uploaded
// as one texture and drawn as one quad.
#include "platform/CoreImage/CIContext.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

namespace {

// ARGB bytes to RGBA bytes (both premultiplied), rows unchanged.
void argbToRGBA(std::vector<uint8_t>& pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        uint8_t a = pixels[i];
        pixels[i] = pixels[i + 1];
        pixels[i + 1] = pixels[i + 2];
        pixels[i + 2] = pixels[i + 3];
        pixels[i + 3] = a;
    }
}

// One textured quad over rect; the texture's first row (the image's top)
// at the rect's top.
void drawQuad(GLuint texture, CGRect rect) {
    auto x0 = static_cast<GLfloat>(rect.origin.x), y0 = static_cast<GLfloat>(rect.origin.y);
    auto x1 = static_cast<GLfloat>(rect.origin.x + rect.size.width);
    auto y1 = static_cast<GLfloat>(rect.origin.y + rect.size.height);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y0);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y0);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y1);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y1);
    glEnd();
    glPopAttrib();
}

}  // namespace

bool CIContext::drawWithOpenGL(const Ref<CIImage>& image, CGRect inRect, CGRect fromRect) const {
    if (!image) return false;
    CGRect from = CGRectIntegral(fromRect);
    if (!(from.size.width >= 1) || !(from.size.height >= 1)) return false;
    GLint maxSize = 0;
    CGLContextObj previous = CGLGetCurrentContext();
    if (previous != mCGLContext && CGLSetCurrentContext(mCGLContext) != kCGLNoError) return false;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    auto width = static_cast<size_t>(from.size.width), height = static_cast<size_t>(from.size.height);
    bool drawn = false;
    if (width <= static_cast<size_t>(maxSize) && height <= static_cast<size_t>(maxSize)) {
        std::vector<uint8_t> pixels(width * height * 4);
        if (render(image, pixels.data(), static_cast<ptrdiff_t>(width * 4), from, kCIFormatARGB8, mOutput)) {
            argbToRGBA(pixels);
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            drawQuad(texture, inRect);
            glDeleteTextures(1, &texture);
            drawn = true;
        }
    }
    if (previous != mCGLContext) CGLSetCurrentContext(previous);
    return drawn;
}
