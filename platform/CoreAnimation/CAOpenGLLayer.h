// CAOpenGLLayer: a layer whose content is drawn with OpenGL. display() asks
// for a pixel format for the display its tree shows on (the host's screen)
// and a context for it, draws into an off-screen surface of the bounds in
// device pixels through drawInCGLContext and reads the frame back into the
// contents. Each pixel format and context copied is released exactly once:
// when the display changes, when the layer leaves its tree, or when it dies.
// A subclass that overrides the release calls gives its objects back in its
// own destructor (releaseGLObjects), while its overrides still run.
// Main thread only.
#pragma once

#include "platform/CoreAnimation/CALayer.h"
#include "platform/OpenGL/CGLTypes.h"

using CFTimeInterval = double;
struct CVTimeStamp;

class CAOpenGLLayer : public CALayer {
    KR_DECLARE_CLASS(CAOpenGLLayer, CALayer)
public:
    CAOpenGLLayer() = default;
    ~CAOpenGLLayer() override;
    static Ref<CAOpenGLLayer> layer() { return makeRef<CAOpenGLLayer>(); }

    // An asynchronous layer draws again at every display of its tree; one
    // that is not draws only when marked.
    bool isAsynchronous() const { return mAsynchronous; }
    void setAsynchronous(bool flag);

    // Defaults: a pixel format of the mask with 24-bit colour, 8-bit alpha,
    // double buffered; a context of it; the two destroyed on release.
    virtual CGLPixelFormatObj copyCGLPixelFormatForDisplayMask(uint32_t mask);
    virtual void releaseCGLPixelFormat(CGLPixelFormatObj pixelFormat);
    virtual CGLContextObj copyCGLContextForPixelFormat(CGLPixelFormatObj pixelFormat);
    virtual void releaseCGLContext(CGLContextObj context);
    virtual bool canDrawInCGLContext(CGLContextObj context, CGLPixelFormatObj pixelFormat, CFTimeInterval layerTime,
                                     const CVTimeStamp *displayTime);
    // Draws the frame; the context is current with a viewport of the whole
    // surface. The default flushes.
    virtual void drawInCGLContext(CGLContextObj context, CGLPixelFormatObj pixelFormat, CFTimeInterval layerTime,
                                  const CVTimeStamp *displayTime);

    void display() override;
    // What display() holds now (null when nothing was copied yet).
    CGLPixelFormatObj heldPixelFormat() const { return mPixelFormat; }
    CGLContextObj heldContext() const { return mContext; }

protected:
    // Gives back the context, then the pixel format, when held.
    void releaseGLObjects();
    void layerDidLeaveTree() override;

private:
    bool acquire(uint32_t mask);
    CGLPixelFormatObj mPixelFormat = nullptr;
    CGLContextObj mContext = nullptr;
    uint32_t mDisplayMask = 0;
    bool mAsynchronous = false;
};
