// The shared OpenGL state of one display: a pixel format, a context made
// with it, a filter-layer context over the two and the renderer's facts. All
// image layers on one display share one container; the container list keeps
// one per display mask and frees a container when the last reference to its
// pixel format or context is given back. References are counted per holder
// (the layer that took them), so a release by a holder that has none left
// changes nothing. Main thread only.
#pragma once

#include "platform/CoreImage/CIContext.h"
#include "platform/Foundation/NSArray.h"
#include "platform/OpenGL/CGLTypes.h"

#include <map>
#include <utility>

class KRGLContainer : public NSObject {
    KR_DECLARE_CLASS(KRGLContainer, NSObject)
public:
    KRGLContainer() = default;
    // initWithDisplayMask: makes the three objects and probes the renderer.
    explicit KRGLContainer(uint32_t displayMask);
    ~KRGLContainer() override;

    uint32_t mask() const { return mDisplayMask; }
    CGLPixelFormatObj copyCGLPixelFormat(const void *holder);
    CGLContextObj copyCGLContext(const void *holder);
    // The count left.
    int32_t releaseCGLPixelFormat(const void *holder);
    int32_t releaseCGLContext(const void *holder);
    CGLPixelFormatObj cglPixelFormat() const { return mCGLPixelFormat; }
    CGLContextObj cglContext() const { return mCGLContext; }
    CIContext *ciContext() const { return mCIContext.get(); }
    bool canAnimate() const { return mCanAnimate; }
    bool isGMA950() const { return mIsGMA950; }
    int32_t referenceCount() const { return mReferenceCount; }

private:
    enum Kind { PixelFormat, Context };
    void probeRenderer();
    int32_t giveBack(const void *holder, Kind kind);

    CGLContextObj mCGLContext = nullptr;
    CGLPixelFormatObj mCGLPixelFormat = nullptr;
    Ref<CIContext> mCIContext;
    int32_t mReferenceCount = 0;
    uint32_t mDisplayMask = 0;
    bool mCanAnimate = false;
    bool mIsGMA950 = false;
    std::map<std::pair<const void *, Kind>, int32_t> mHeld;
};

// The container list's functions; `holder` names who takes or gives back.
CGLPixelFormatObj KRGLCopyPixelFormatForDisplayMask(uint32_t mask, bool *canAnimate, bool *isGMA950,
                                                    const void *holder);
void KRGLReleasePixelFormat(CGLPixelFormatObj pixelFormat, const void *holder);
CGLContextObj KRGLCopyContextForPixelFormat(CGLPixelFormatObj pixelFormat, const void *holder);
void KRGLReleaseContext(CGLContextObj context, const void *holder);
CIContext *KRGLCIContextForContext(CGLContextObj context);
// The containers now (nil when there is no list).
Ref<NSArray> KRGLContainers();
