#include "platform/AppKit/NSOpenGL.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The one EGL display of the process (surfaceless: no window system), or
// EGL_NO_DISPLAY when it cannot be had.
EGLDisplay display() {
    static EGLDisplay shared = [] {
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDisplay d = getDisplay ? getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) {
            NSLog("OpenGL: no EGL display (error 0x%x)"_ns, static_cast<unsigned>(eglGetError()));
            return EGL_NO_DISPLAY;
        }
        return d;
    }();
    return shared;
}

bool hasValue(NSOpenGLPixelFormatAttribute a) {
    return a == NSOpenGLPFAColorSize || a == NSOpenGLPFAAlphaSize || a == NSOpenGLPFADepthSize ||
           a == NSOpenGLPFAStencilSize;
}

NSOpenGLContext *&current() {
    static NSOpenGLContext *context = nullptr;
    return context;
}

}  // namespace

// -- Pixel formats --------------------------------------------------------------------------------

KR_DEFINE_CLASS(NSOpenGLPixelFormat, NSObject)

Ref<NSOpenGLPixelFormat> NSOpenGLPixelFormat::pixelFormatWithAttributes(const NSOpenGLPixelFormatAttribute *attributes) {
    auto format = makeRef<NSOpenGLPixelFormat>();
    for (const NSOpenGLPixelFormatAttribute *a = attributes; a && *a; ++a) {
        format->mAttributes.push_back(*a);
        if (hasValue(*a)) format->mAttributes.push_back(*++a);
        if (!*a) break;
    }
    EGLDisplay d = display();
    if (d == EGL_NO_DISPLAY) return nullptr;
    GLint colour = format->getValues(NSOpenGLPFAColorSize);
    EGLint channel = colour > 0 && colour < 24 ? 5 : 8;  // 16-bit colour asks for 5 bits a channel
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE, channel, EGL_GREEN_SIZE, channel, EGL_BLUE_SIZE, channel,
                             EGL_ALPHA_SIZE, format->getValues(NSOpenGLPFAAlphaSize),
                             EGL_DEPTH_SIZE, format->getValues(NSOpenGLPFADepthSize),
                             EGL_STENCIL_SIZE, format->getValues(NSOpenGLPFAStencilSize), EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(d, wanted, &config, 1, &count) || count < 1) return nullptr;
    format->mConfig = config;
    return format;
}

GLint NSOpenGLPixelFormat::getValues(NSOpenGLPixelFormatAttribute attribute) const {
    for (size_t i = 0; i < mAttributes.size(); ++i) {
        bool sized = hasValue(mAttributes[i]);
        if (mAttributes[i] == attribute)
            return sized ? static_cast<GLint>(i + 1 < mAttributes.size() ? mAttributes[i + 1] : 0) : 1;
        if (sized) ++i;
    }
    return 0;
}

// -- Contexts ---------------------------------------------------------------------------------------

KR_DEFINE_CLASS(NSOpenGLContext, NSObject)

Ref<NSOpenGLContext> NSOpenGLContext::contextWithFormat(NSOpenGLPixelFormat *format, NSOpenGLContext *shareContext) {
    if (!format || !format->eglConfig() || display() == EGL_NO_DISPLAY) return nullptr;
    EGLContext share = shareContext ? static_cast<EGLContext>(shareContext->mContext) : EGL_NO_CONTEXT;
    EGLContext context = eglCreateContext(display(), static_cast<EGLConfig>(format->eglConfig()), share, nullptr);
    if (context == EGL_NO_CONTEXT) return nullptr;
    auto made = makeRef<NSOpenGLContext>();
    made->mFormat = format;
    made->mContext = context;
    return made;
}

NSOpenGLContext::~NSOpenGLContext() {
    if (current() == this) clearCurrentContext();
    clearDrawable();
    if (mContext) eglDestroyContext(display(), static_cast<EGLContext>(mContext));
}

void NSOpenGLContext::makeCurrentContext() {
    if (!mContext) return;
    auto surface = mSurface ? static_cast<EGLSurface>(mSurface) : EGL_NO_SURFACE;
    if (eglMakeCurrent(display(), surface, surface, static_cast<EGLContext>(mContext))) current() = this;
}

NSOpenGLContext *NSOpenGLContext::currentContext() { return current(); }

void NSOpenGLContext::clearCurrentContext() {
    if (display() != EGL_NO_DISPLAY) eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    current() = nullptr;
}

void NSOpenGLContext::setView(NSView *view) {
    mView = view;
    update();
}

bool NSOpenGLContext::makeSurface(NSSize size) {
    clearDrawable();
    const EGLint attributes[] = {EGL_WIDTH, static_cast<EGLint>(size.width), EGL_HEIGHT,
                                 static_cast<EGLint>(size.height), EGL_NONE};
    EGLSurface surface =
        eglCreatePbufferSurface(display(), static_cast<EGLConfig>(mFormat->eglConfig()), attributes);
    if (surface == EGL_NO_SURFACE) return false;
    mSurface = surface;
    mSurfaceSize = size;
    return true;
}

void NSOpenGLContext::update() {
    NSView *view = mView.get();
    if (!view || !mContext) return;
    NSSize points = view->bounds().size;
    CGFloat scale = view->window() ? view->window()->backingScaleFactor() : 1;
    // At least one pixel: EGL refuses empty surfaces.
    NSSize size = NSMakeSize(std::max<CGFloat>(1, std::floor(points.width * scale)),
                             std::max<CGFloat>(1, std::floor(points.height * scale)));
    if (mSurface && NSEqualSizes(size, mSurfaceSize)) return;
    bool wasCurrent = current() == this;
    if (makeSurface(size) && wasCurrent) makeCurrentContext();
}

void NSOpenGLContext::clearDrawable() {
    if (!mSurface) return;
    if (current() == this) {
        eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(mContext));
    }
    eglDestroySurface(display(), static_cast<EGLSurface>(mSurface));
    mSurface = nullptr;
    mSurfaceSize = NSZeroSize;
}

void NSOpenGLContext::flushBuffer() {
    if (!mSurface || !mView) return;
    NSOpenGLContext *previous = current();
    if (previous != this) makeCurrentContext();
    int width = static_cast<int>(mSurfaceSize.width), height = static_cast<int>(mSurfaceSize.height);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (previous && previous != this) previous->makeCurrentContext();
    drawFrame(rgba, width, height);
}

void NSOpenGLContext::drawFrame(const std::vector<uint8_t> &rgba, int width, int height) {
    Ref<NSView> view = mView.strong();
    size_t rowBytes = static_cast<size_t>(width) * 4;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef bitmap = CGBitmapContextCreate(nullptr, static_cast<size_t>(width), static_cast<size_t>(height), 8,
                                                rowBytes, space, kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
    CGColorSpaceRelease(space);
    if (!bitmap) return;
    auto *rows = static_cast<uint8_t *>(CGBitmapContextGetData(bitmap));
    for (int y = 0; y < height; ++y)  // OpenGL's rows run upwards, the bitmap's downwards
        std::memcpy(rows + static_cast<size_t>(height - 1 - y) * rowBytes, rgba.data() + static_cast<size_t>(y) * rowBytes,
                    rowBytes);
    if (mSurfaceOpacity) {
        for (size_t i = 3; i < rgba.size(); i += 4) rows[i] = 255;  // an opaque surface shows no alpha
    }
    CGImageRef image = CGBitmapContextCreateImage(bitmap);
    CGContextRelease(bitmap);
    bool focused = !NSGraphicsContext::currentContext() && view->lockFocus();
    if (CGContextRef port = KRCurrentGraphicsPort()) {
        NSRect b = view->bounds();
        CGContextSaveGState(port);
        if (view->isFlipped()) {  // the frame's first row at the top either way
            CGContextTranslateCTM(port, 0, NSMinY(b) + NSMaxY(b));
            CGContextScaleCTM(port, 1, -1);
        }
        CGContextDrawImage(port, CGRectMake(b.origin.x, b.origin.y, b.size.width, b.size.height), image);
        CGContextRestoreGState(port);
    }
    if (focused) view->unlockFocus();
    CGImageRelease(image);
}

void NSOpenGLContext::setValues(const GLint *values, NSOpenGLContextParameter forParameter) {
    if (!values) return;
    switch (forParameter) {
    case NSOpenGLCPSwapInterval:
        mSwapInterval = values[0];
        if (current() == this) eglSwapInterval(display(), mSwapInterval);
        break;
    case NSOpenGLCPSurfaceOpacity: mSurfaceOpacity = values[0]; break;
    }
}

void NSOpenGLContext::getValues(GLint *values, NSOpenGLContextParameter forParameter) const {
    if (!values) return;
    values[0] = forParameter == NSOpenGLCPSwapInterval ? mSwapInterval : mSurfaceOpacity;
}

// -- Views ------------------------------------------------------------------------------------------

KR_DEFINE_CLASS(NSOpenGLView, NSView)

NSOpenGLView::NSOpenGLView(NSRect frame, const Ref<NSOpenGLPixelFormat> &format) : NSView(frame), mPixelFormat(format) {}

NSOpenGLView::~NSOpenGLView() {
    if (mContext && mContext->view() == this) mContext->clearDrawable();
}

Ref<NSOpenGLPixelFormat> NSOpenGLView::defaultPixelFormat() {
    static const NSOpenGLPixelFormatAttribute attributes[] = {NSOpenGLPFADoubleBuffer, NSOpenGLPFAColorSize, 24,
                                                              NSOpenGLPFADepthSize, 16, 0};
    return NSOpenGLPixelFormat::pixelFormatWithAttributes(attributes);
}

NSOpenGLContext *NSOpenGLView::openGLContext() {
    if (mContext) return mContext.get();
    Ref<NSOpenGLPixelFormat> format = mPixelFormat ? mPixelFormat : pixelFormatForNewContext();
    Ref<NSOpenGLContext> context = NSOpenGLContext::contextWithFormat(format.get(), nullptr);
    if (!context) return nullptr;
    setOpenGLContext(context);
    context->makeCurrentContext();
    prepareOpenGL();
    return mContext.get();
}

void NSOpenGLView::setOpenGLContext(const Ref<NSOpenGLContext> &context) {
    if (mContext == context) return;
    clearGLContext();
    mContext = context;
    if (mContext) mContext->setView(this);
}

void NSOpenGLView::clearGLContext() {
    if (!mContext) return;
    Ref<NSOpenGLContext> gone = std::move(mContext);
    mContext = nullptr;
    if (NSOpenGLContext::currentContext() == gone.get()) NSOpenGLContext::clearCurrentContext();
    gone->clearDrawable();
}

void NSOpenGLView::update() {
    if (mContext) mContext->update();
}

void NSOpenGLView::setFrame(NSRect frame) {
    NSSize old = this->frame().size;
    NSView::setFrame(frame);
    if (NSEqualSizes(old, frame.size)) return;
    update();
    reshape();
}

void NSOpenGLView::viewDidMoveToWindow() {
    update();  // the window's scale sizes the surface
}
