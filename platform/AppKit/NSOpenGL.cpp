#include "platform/AppKit/NSOpenGL.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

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
        bool sized = *a == NSOpenGLPFAColorSize || *a == NSOpenGLPFAAlphaSize || *a == NSOpenGLPFADepthSize ||
                     *a == NSOpenGLPFAStencilSize;
        if (sized) format->mAttributes.push_back(*++a);
        if (!*a) break;
    }
    // The kit's attribute numbers are CGL's.
    std::vector<CGLPixelFormatAttribute> cgl(format->mAttributes.begin(), format->mAttributes.end());
    cgl.push_back(0);
    GLint count = 0;
    if (CGLChoosePixelFormat(cgl.data(), &format->mPixelFormat, &count) != kCGLNoError || !format->mPixelFormat)
        return nullptr;
    return format;
}

NSOpenGLPixelFormat::~NSOpenGLPixelFormat() { CGLDestroyPixelFormat(mPixelFormat); }

GLint NSOpenGLPixelFormat::getValues(NSOpenGLPixelFormatAttribute attribute) const {
    GLint value = 0;
    CGLDescribePixelFormat(mPixelFormat, 0, static_cast<CGLPixelFormatAttribute>(attribute), &value);
    return value;
}

// -- Contexts ---------------------------------------------------------------------------------------

KR_DEFINE_CLASS(NSOpenGLContext, NSObject)

Ref<NSOpenGLContext> NSOpenGLContext::contextWithFormat(NSOpenGLPixelFormat *format, NSOpenGLContext *shareContext) {
    if (!format || !format->cglPixelFormat()) return nullptr;
    CGLContextObj context = nullptr;
    if (CGLCreateContext(format->cglPixelFormat(), shareContext ? shareContext->mContext : nullptr, &context) !=
        kCGLNoError)
        return nullptr;
    auto made = makeRef<NSOpenGLContext>();
    made->mFormat = format;
    made->mContext = context;
    return made;
}

NSOpenGLContext::~NSOpenGLContext() {
    if (current() == this) clearCurrentContext();
    if (mContext) CGLDestroyContext(mContext);
}

void NSOpenGLContext::makeCurrentContext() {
    if (mContext && CGLSetCurrentContext(mContext) == kCGLNoError) current() = this;
}

NSOpenGLContext *NSOpenGLContext::currentContext() {
    NSOpenGLContext *context = current();
    return context && CGLGetCurrentContext() == context->mContext ? context : nullptr;
}

void NSOpenGLContext::clearCurrentContext() {
    CGLSetCurrentContext(nullptr);
    current() = nullptr;
}

void NSOpenGLContext::setView(NSView *view) {
    mView = view;
    update();
}

NSSize NSOpenGLContext::drawableSize() const {
    int width = 0, height = 0;
    if (mHasSurface) KRCGLOffScreenSize(mContext, &width, &height);
    return NSMakeSize(width, height);
}

void NSOpenGLContext::update() {
    NSView *view = mView.get();
    if (!view || !mContext) return;
    NSSize points = view->bounds().size;
    CGFloat scale = view->window() ? view->window()->backingScaleFactor() : 1;
    mHasSurface = KRCGLSetOffScreenSize(mContext, static_cast<int>(std::floor(points.width * scale)),
                                        static_cast<int>(std::floor(points.height * scale)));
}

void NSOpenGLContext::clearDrawable() {
    KRCGLClearDrawable(mContext);
    mHasSurface = false;
}

void NSOpenGLContext::flushBuffer() {
    if (!mHasSurface || !mView) return;
    NSOpenGLContext *previous = currentContext();
    if (previous != this) makeCurrentContext();
    NSSize size = drawableSize();
    int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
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
        mSwapInterval = values[0];  // off-screen surfaces have no swaps to pace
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
