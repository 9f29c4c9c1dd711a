// OpenGL in views: NSOpenGLPixelFormat, NSOpenGLContext and NSOpenGLView over
// the CGL calls (platform/OpenGL): EGL without a window system (Mesa's surfaceless platform; llvmpipe where
// there is no GPU), with a desktop (compatibility profile) context. A context
// renders into an off-screen surface the size of its view; flushBuffer reads
// the frame back and draws it into the view's part of the window's backing
// store, so the frame shows on the virtual screen and on the real display
// alike. Where EGL cannot be had, pixel formats and contexts are nil.
// Main thread only.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/OpenGL/CGLTypes.h"

#include <cstdint>
#include <vector>

using NSOpenGLPixelFormatAttribute = uint32_t;
enum : NSOpenGLPixelFormatAttribute {
    NSOpenGLPFAAllRenderers = 1,
    NSOpenGLPFADoubleBuffer = 5,
    NSOpenGLPFAColorSize = 8,  // followed by a value (as the four below)
    NSOpenGLPFAAlphaSize = 11,
    NSOpenGLPFADepthSize = 12,
    NSOpenGLPFAStencilSize = 13,
    NSOpenGLPFAAccelerated = 73,
    NSOpenGLPFAWindow = 80,
};

enum NSOpenGLContextParameter {
    NSOpenGLCPSwapInterval = 222,
    NSOpenGLCPSurfaceOpacity = 236,
};

class NSOpenGLPixelFormat : public NSObject {
    KR_DECLARE_CLASS(NSOpenGLPixelFormat, NSObject)
public:
    // initWithAttributes: (a list ended by 0); nil when no configuration
    // matches or EGL is missing.
    static Ref<NSOpenGLPixelFormat> pixelFormatWithAttributes(const NSOpenGLPixelFormatAttribute *attributes);
    NSOpenGLPixelFormat() = default;
    ~NSOpenGLPixelFormat() override;
    // The value of a sized attribute (0 when not asked for), 1 for a flag
    // that was given, else 0.
    GLint getValues(NSOpenGLPixelFormatAttribute attribute) const;
    void *eglConfig() const { return KRCGLEGLConfig(mPixelFormat); }
    CGLPixelFormatObj cglPixelFormat() const { return mPixelFormat; }

private:
    std::vector<NSOpenGLPixelFormatAttribute> mAttributes;
    CGLPixelFormatObj mPixelFormat = nullptr;
};

class NSOpenGLContext : public NSObject {
    KR_DECLARE_CLASS(NSOpenGLContext, NSObject)
public:
    // initWithFormat:shareContext: (nil when EGL refuses).
    static Ref<NSOpenGLContext> contextWithFormat(NSOpenGLPixelFormat *format, NSOpenGLContext *shareContext);
    NSOpenGLContext() = default;
    ~NSOpenGLContext() override;

    void makeCurrentContext();
    static NSOpenGLContext *currentContext();
    static void clearCurrentContext();

    // The view drawn into (not retained); its bounds size the surface.
    NSView *view() const { return mView.get(); }
    void setView(NSView *view);
    // Follows the view's new size.
    void update();
    void clearDrawable();
    // Ends the frame: reads it back and draws it into the view (inside its
    // drawRect, or through lockFocus outside it).
    void flushBuffer();
    void setValues(const GLint *values, NSOpenGLContextParameter forParameter);
    void getValues(GLint *values, NSOpenGLContextParameter forParameter) const;
    NSOpenGLPixelFormat *pixelFormat() const { return mFormat.get(); }
    // The size of the surface in pixels (0 x 0 without a view).
    NSSize drawableSize() const;
    CGLContextObj cglContext() const { return mContext; }

private:
    // The bitmap frames are read back into, kept while the surface keeps
    // its size and opacity.
    CGContextRef frameBitmap(int width, int height);
    void releaseFrameBitmap();
    void drawFrame(CGContextRef frame);
    Ref<NSOpenGLPixelFormat> mFormat;
    CGLContextObj mContext = nullptr;
    bool mHasSurface = false;
    KRWeak<NSView> mView;
    GLint mSwapInterval = 0;
    GLint mSurfaceOpacity = 1;
    CGContextRef mFrame = nullptr;
    bool mFrameOpaque = true;
};

class NSOpenGLView : public NSView {
    KR_DECLARE_CLASS(NSOpenGLView, NSView)
public:
    NSOpenGLView() = default;
    // initWithFrame:pixelFormat: (nil format: defaultPixelFormat when the
    // context is made).
    explicit NSOpenGLView(NSRect frame, const Ref<NSOpenGLPixelFormat> &format = nullptr);
    ~NSOpenGLView() override;
    // Double-buffered, 24-bit colour, 16-bit depth.
    static Ref<NSOpenGLPixelFormat> defaultPixelFormat();

    // The context, made on first use with the view's pixel format and made
    // ready through prepareOpenGL (nil without EGL).
    NSOpenGLContext *openGLContext();
    void setOpenGLContext(const Ref<NSOpenGLContext> &context);
    // Drops the context (a later openGLContext makes a new one).
    virtual void clearGLContext();
    NSOpenGLPixelFormat *pixelFormat() const { return mPixelFormat.get(); }
    void setPixelFormat(const Ref<NSOpenGLPixelFormat> &format) { mPixelFormat = format; }
    // Hooks: once per context when it is first made ready (current); on
    // every change of the view's size; update tells the context.
    virtual void prepareOpenGL() {}
    virtual void reshape() {}
    virtual void update();

    void setFrame(NSRect frame) override;
    void viewDidMoveToWindow() override;
    bool isOpaque() const override { return true; }

protected:
    // The pixel format used when the view has none (a subclass names its
    // own; the class's defaultPixelFormat here).
    virtual Ref<NSOpenGLPixelFormat> pixelFormatForNewContext() const { return defaultPixelFormat(); }

private:
    Ref<NSOpenGLPixelFormat> mPixelFormat;
    Ref<NSOpenGLContext> mContext;
};
