// KROpenGLView: the base of the views that draw photos with OpenGL and the
// image filter layer. Every such view is made with one shared pixel format;
// the context's state is set once, the projection is rebuilt lazily before
// the next frame after a change of geometry, and each view has an image
// context of its own from its first frame on. Callers ask for frames
// directly (`drawCurrentFrame`); subclasses extend it, calling the base
// first, and end with glFlush and the context's flushBuffer.
//
// KRGLGuardView: a plain view placed over or under an OpenGL view that takes
// the first click and the focus and hands mouse-downs on to the view it
// guards. Main thread only.
#pragma once

#include "platform/AppKit/NSOpenGL.h"
#include "platform/CoreImage/CIContext.h"
#include "platform/Graphics/NSColor.h"

class KROpenGLView : public NSOpenGLView {
    KR_DECLARE_CLASS(KROpenGLView, NSOpenGLView)
public:
    KROpenGLView() = default;
    explicit KROpenGLView(NSRect frame) : NSOpenGLView(frame) {}
    ~KROpenGLView() override;

    // Accelerated, double-buffered, 8 bits of alpha, for windows, 32-bit
    // colour; no depth or stencil. Made on the first call, then kept.
    static Ref<NSOpenGLPixelFormat> defaultPixelFormat();

    // Swap interval 1; depth test, scissor, dithering and culling off,
    // blending on; all colour channels written, no depth or stencil writes;
    // transparent black clear colour; a reshape is due.
    void prepareOpenGL() override;
    // Only marks the projection for the next frame.
    void reshape() override;
    // Viewport and orthographic projection over the visible rect (one unit a
    // point, y up), identity model-view.
    virtual void reshapeOpenGL();
    // Makes the image context (the context's surface no longer opaque).
    virtual void initializeContext();
    CIContext *ciContext() const { return _ciContext.get(); }
    bool needsReshape() const { return _needsReshape; }
    // The base of every frame: the context current, the projection rebuilt
    // when due, the image context made when missing. Draws nothing.
    virtual void drawCurrentFrame();
    void drawRect(NSRect dirtyRect) override;
    void clearGLContext() override;
    virtual Ref<NSColor> backgroundColor() const;

protected:
    Ref<NSOpenGLPixelFormat> pixelFormatForNewContext() const override { return defaultPixelFormat(); }

private:
    bool _needsReshape = false;
    Ref<CIContext> _ciContext;
};

class KRGLGuardView : public NSView {
    KR_DECLARE_CLASS(KRGLGuardView, NSView)
public:
    KRGLGuardView() = default;
    explicit KRGLGuardView(NSRect frame) : NSView(frame) {}
    NSView *glView() const { return _glView.get(); }
    void setGLView(NSView *view) { _glView = view; }
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(NSEvent *) override { return true; }
    void mouseDown(NSEvent *event) override;
    virtual Ref<NSColor> backgroundColor() const;

private:
    KRWeak<NSView> _glView;
};
