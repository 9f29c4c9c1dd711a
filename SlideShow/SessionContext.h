// The OpenGL drawing session of the classic transition engine: the context
// that was current when the session was made (the session context), a work
// context sharing its textures for uploads, the display size and depth, the
// slide rectangle, a stack of clip rectangles mapped onto the scissor box and
// the projections that place slides in 3D space. Handed to transition
// plug-ins as their session.
//
// The class also holds one process-wide recursive lock around every OpenGL
// call of the engine, and machine facts probed once (video memory, renderer,
// rectangle textures, processor count and clock).
#pragma once

#include "SlideShow/TXPlugin.h"
#include "SlideShow/TXTransitionCurve.h"
#include "platform/AppKit/NSOpenGL.h"
#include "platform/Foundation/KRWeak.h"

#include <cstdint>
#include <mutex>
#include <vector>

class SessionContext : public NSObject, public TXSessionProtocol {
    KR_DECLARE_CLASS(SessionContext, NSObject)
public:
    SessionContext() = default;
    ~SessionContext() override;
    // initWithSlideRect:displaySize:displayDepth:pixelFormat: over the
    // current context; nil when no context is current. The work context is
    // made with the given pixel format, or the session context's own.
    static Ref<SessionContext> sessionWithSlideRect(NSRect slideRect, NSSize displaySize, int depth,
                                                    NSOpenGLPixelFormat *pixelFormat);

    // The user-defaults flag "PresentationModeCoerce3DIntoView".
    bool coerceIntoView() const override;
    bool doubleBuffered() const override { return mIsDoubleBuffered; }
    // The slide projection: points at z 0 with x in 0..W and y in 0..H fill
    // the viewport (y downward from the top edge unless flipped).
    void applyDefaultProjection() override;
    // Pushes the alternative projection on both matrix stacks (the caller pops).
    void applyOrthoProjection() override;
    // "PresentationModeFOV" when above 0, else 20 degrees.
    float perspectiveProjectionFOV() const override;
    void makeCurrentContext() override;
    // Ends the frame and shows it in the session context's view.
    void flushFrame() override;
    void enableClipping(NSRect rect) override;
    void disableClipping() override;
    void updateRenderer() override {}
    void setFlipped(bool flipped) override { mFlipped = flipped; }
    bool flipped() const override { return mFlipped; }
    NSRect slideRect() const override { return mSlideRect; }
    int displayDepth() const override { return mDepth; }
    NSSize displaySize() const override { return mDisplaySize; }
    NSOpenGLContext *context() const override { return mCglContext.get(); }

    static Ref<NSString> protocolVersion() { return "1.0"_ns; }

    static void lockOpenGL();
    static void unlockOpenGL();

    // The work context, or the session context when there is none.
    NSOpenGLContext *workContext() const;
    void lockWorkContext();
    void unlockWorkContext();
    float maximumTextureSize() const { return mMaximumTextureSize; }
    // GL_MAX_RECTANGLE_TEXTURE_SIZE of the current context.
    static float _determineMaximumTextureSize();
    void _computeAndApplyClipping();
    void _forceDisableClipping();
    const std::vector<Ref<TXRectWrapper>> &clipStack() const { return mClipStack; }

    // Eye distance at which the field of view spans the display height.
    float eyeDistance() const;

    // Best fit of an image inside a display: the ratio as numerator and
    // denominator, and the scaled image centred on whole pixels.
    static void ratioForBestFitWithImageSize(NSSize image, NSSize display, long *numerator, long *denominator);
    static NSRect bestFitWithImageSize(NSSize image, NSSize display);

    // Machine facts, probed once per process.
    static bool textureRectangleExtAvailable();
    static bool slowMachine();
    static bool usingRage128();
    // Video memory in bytes (64 bits: today's renderers have more than 4 GiB).
    static int64_t VRAM();
    static int cpuCount();
    static unsigned long cpuSpeed();
    static long numProcessors();
    static void checkMachine();
    static bool _determineIfRage128();
    static bool _determineIfTextureRectangleExtAvailable();
    static bool _determineIfSlowMachine() { return false; }

private:
    NSRect mSlideRect = NSZeroRect;
    NSSize mDisplaySize = NSZeroSize;
    int mDepth = 0;
    KRWeak<NSOpenGLContext> mCglContext;
    Ref<NSOpenGLContext> mWorkContext;
    bool mIsDoubleBuffered = false;
    bool mFlipped = false;
    std::vector<Ref<TXRectWrapper>> mClipStack;
    float mMaximumTextureSize = 0;
    std::recursive_mutex mWorkContextLock;
};

// Holds the process-wide OpenGL lock for a scope.
class KROpenGLLockScope {
public:
    KROpenGLLockScope() { SessionContext::lockOpenGL(); }
    ~KROpenGLLockScope() { SessionContext::unlockOpenGL(); }
    KROpenGLLockScope(const KROpenGLLockScope &) = delete;
    KROpenGLLockScope &operator=(const KROpenGLLockScope &) = delete;
};

// Renderer questions (each under the OpenGL lock, on a context of its own;
// the previously current context is current again afterwards): the video
// memory and texture memory in bytes, and whether the renderer is hardware.
uint64_t GLRendererVideoMemory();
int64_t GLRendererTextureMemory();
int GLRendererIsAccelerated();

// The memory figures of the current context's renderer: dedicated video
// memory from the renderer's memory extensions, else the machine's physical
// memory for a software renderer, else 0; saturated at the int64 limit.
int64_t KRCurrentRendererVideoMemory();
// Whether the current renderer draws in software.
bool KRCurrentRendererIsSoftware();
// The processor clock in MHz from cpufreq, else from /proc/cpuinfo; 0 unknown.
unsigned long KRProcessorClockMHz();
