#include "platform/AppKit/NSOpenGL.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

NSOpenGLContext *&current() {
    static NSOpenGLContext *context = nullptr;
    return context;
}

// R, G, B, A bytes made B, G, R, A in place (the host's ARGB words).
void swapRedAndBlue(uint8_t *pixels, size_t count) {
    for (size_t i = 0; i < count; ++i, pixels += 4) std::swap(pixels[0], pixels[2]);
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
    releaseFrameBitmap();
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
    releaseFrameBitmap();
    KRCGLClearDrawable(mContext);
    mHasSurface = false;
}

void NSOpenGLContext::flushBuffer() {
    if (!mHasSurface || !mView) return;
    NSOpenGLContext *previous = currentContext();
    if (previous != this) makeCurrentContext();
    NSSize size = drawableSize();
    CGContextRef frame = frameBitmap(static_cast<int>(size.width), static_cast<int>(size.height));
    if (frame) {
        // Into the bitmap's packed rows; reading waits for the drawing to end.
        // Drivers pack R, G, B, A bytes fastest (faster than the bitmap's own
        // B, G, R, A, even with the swap that follows).
        auto *pixels = static_cast<uint8_t *>(CGBitmapContextGetData(frame));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height), GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels);
        swapRedAndBlue(pixels, CGBitmapContextGetBytesPerRow(frame) * CGBitmapContextGetHeight(frame) / 4);
    }
    if (previous && previous != this) previous->makeCurrentContext();
    if (frame) drawFrame(frame);
}

CGContextRef NSOpenGLContext::frameBitmap(int width, int height) {
    // An opaque surface shows no alpha: its bitmap skips the alpha byte.
    const bool opaque = mSurfaceOpacity != 0;
    if (mFrame && static_cast<int>(CGBitmapContextGetWidth(mFrame)) == width &&
        static_cast<int>(CGBitmapContextGetHeight(mFrame)) == height && mFrameOpaque == opaque)
        return mFrame;
    releaseFrameBitmap();
    if (width <= 0 || height <= 0) return nullptr;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    const CGBitmapInfo alpha = opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst;
    mFrame = CGBitmapContextCreate(nullptr, static_cast<size_t>(width), static_cast<size_t>(height), 8,
                                   static_cast<size_t>(width) * 4, space, alpha | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(space);
    mFrameOpaque = opaque;
    return mFrame;
}

void NSOpenGLContext::releaseFrameBitmap() {
    if (mFrame) CGContextRelease(mFrame);
    mFrame = nullptr;
}

void NSOpenGLContext::drawFrame(CGContextRef frame) {
    Ref<NSView> view = mView.strong();
    bool focused = !NSGraphicsContext::currentContext() && view->lockFocus();
    if (CGContextRef port = KRCurrentGraphicsPort()) {
        NSRect b = view->bounds();
        CGContextSaveGState(port);
        // The bitmap's first row is OpenGL's bottom row: a view whose y runs
        // upwards draws it turned over, so that the frame's top row is at the top.
        if (!view->isFlipped()) {
            CGContextTranslateCTM(port, 0, NSMinY(b) + NSMaxY(b));
            CGContextScaleCTM(port, 1, -1);
        }
        KRContextDrawBitmapContext(port, CGRectMake(b.origin.x, b.origin.y, b.size.width, b.size.height), frame);
        CGContextRestoreGState(port);
    }
    if (focused) view->unlockFocus();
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
