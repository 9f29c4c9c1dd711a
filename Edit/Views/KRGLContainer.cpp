#include "Edit/Views/KRGLContainer.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSString.h"

KR_DEFINE_CLASS(KRGLContainer, NSObject)

namespace {

constexpr GLint kRendererCannotAnimate = 0x22402;
constexpr GLint kRendererGMA950 = 0x24000;

Ref<NSMutableArray> &containerList() {
    static Ref<NSMutableArray> list;
    return list;
}

template <class Match>
KRGLContainer *findContainer(Match match, const char *operation, bool quiet = false) {
    Ref<NSMutableArray> &list = containerList();
    if (!list) {
        NSLog("%@: can't find container array"_ns, NSString::stringWithUTF8String(operation));
        return nullptr;
    }
    for (NSUInteger i = 0; i < list->count(); ++i) {
        auto *container = kr_cast<KRGLContainer>(list->objectAtIndex(i).get());
        if (container && match(container)) return container;
    }
    if (!quiet) NSLog("%@: can't find container"_ns, NSString::stringWithUTF8String(operation));
    return nullptr;
}

// Takes the container out of the list when nothing holds it any more.
void dropWhenUnused(KRGLContainer *container, int32_t count) {
    if (count != 0) return;
    Ref<NSMutableArray> &list = containerList();
    list->removeObjectIdenticalTo(container->self());
    if (list->count() == 0) list = nullptr;
}

}  // namespace

KRGLContainer::KRGLContainer(uint32_t displayMask) : mDisplayMask(displayMask) {
    const CGLPixelFormatAttribute attributes[] = {kCGLPFADisplayMask, static_cast<CGLPixelFormatAttribute>(displayMask),
                                                  kCGLPFAAccelerated, kCGLPFAColorSize, 24, kCGLPFAAlphaSize, 8,
                                                  kCGLPFADoubleBuffer, 0};
    GLint count = 0;
    if (CGLChoosePixelFormat(attributes, &mCGLPixelFormat, &count) != kCGLNoError || !mCGLPixelFormat) {
        NSLog("Error: Could not CGLChoosePixelFormat!"_ns);
        return;
    }
    if (CGLCreateContext(mCGLPixelFormat, nullptr, &mCGLContext) != kCGLNoError || !mCGLContext) {
        NSLog("Error: Could not CGLCreateContext!"_ns);
        return;
    }
    mCIContext = CIContext::contextWithCGLContext(mCGLContext, mCGLPixelFormat, nullptr);
    if (!mCIContext) NSLog("Error: Could not contextWithCGLContext!"_ns);
    probeRenderer();
}

void KRGLContainer::probeRenderer() {
    mCanAnimate = true;
    mIsGMA950 = false;
    CGLContextObj previous = CGLGetCurrentContext();
    CGLSetCurrentContext(mCGLContext);
    mCanAnimate = KRGLCheckExtension("GL_ARB_fragment_program");
    CGLSetCurrentContext(previous);
    CGLRendererInfoObj info = nullptr;
    GLint renderers = 0;
    if (CGLQueryRendererInfo(static_cast<GLint>(mDisplayMask), &info, &renderers) != kCGLNoError || !info) return;
    GLint rendererID = 0;
    CGLDescribeRenderer(info, 0, kCGLRPRendererID, &rendererID);
    CGLDestroyRendererInfo(info);
    if (rendererID == kRendererCannotAnimate) mCanAnimate = false;
    if (rendererID == kRendererGMA950) mIsGMA950 = true;
}

KRGLContainer::~KRGLContainer() {
    if (mReferenceCount != 0) NSLog("warning dealloc called with reference count != 0"_ns);
    mCIContext = nullptr;
    if (mCGLContext) CGLDestroyContext(mCGLContext);
    if (mCGLPixelFormat) CGLDestroyPixelFormat(mCGLPixelFormat);
}

CGLPixelFormatObj KRGLContainer::copyCGLPixelFormat(const void *holder) {
    ++mHeld[{holder, PixelFormat}];
    ++mReferenceCount;
    return mCGLPixelFormat;
}

CGLContextObj KRGLContainer::copyCGLContext(const void *holder) {
    ++mHeld[{holder, Context}];
    ++mReferenceCount;
    return mCGLContext;
}

int32_t KRGLContainer::giveBack(const void *holder, Kind kind) {
    auto held = mHeld.find({holder, kind});
    if (held == mHeld.end()) return mReferenceCount;  // nothing of this holder's: a stray release
    if (--held->second == 0) mHeld.erase(held);
    return --mReferenceCount;
}

int32_t KRGLContainer::releaseCGLPixelFormat(const void *holder) { return giveBack(holder, PixelFormat); }
int32_t KRGLContainer::releaseCGLContext(const void *holder) { return giveBack(holder, Context); }

// -- The container list ---------------------------------------------------------------------------

CGLPixelFormatObj KRGLCopyPixelFormatForDisplayMask(uint32_t mask, bool *canAnimate, bool *isGMA950,
                                                    const void *holder) {
    Ref<NSMutableArray> &list = containerList();
    if (!list) list = NSMutableArray::array();
    KRGLContainer *container = findContainer([&](KRGLContainer *c) { return c->mask() == mask; }, "", true);
    if (!container) {
        auto made = makeRef<KRGLContainer>(mask);
        list->addObject(made);
        container = made.get();
    }
    if (canAnimate) *canAnimate = container->canAnimate();
    if (isGMA950) *isGMA950 = container->isGMA950();
    return container->copyCGLPixelFormat(holder);
}

void KRGLReleasePixelFormat(CGLPixelFormatObj pixelFormat, const void *holder) {
    KRGLContainer *container =
        findContainer([&](KRGLContainer *c) { return c->cglPixelFormat() == pixelFormat; }, "releaseCGLPixelFormat");
    if (container) dropWhenUnused(container, container->releaseCGLPixelFormat(holder));
}

CGLContextObj KRGLCopyContextForPixelFormat(CGLPixelFormatObj pixelFormat, const void *holder) {
    KRGLContainer *container = findContainer([&](KRGLContainer *c) { return c->cglPixelFormat() == pixelFormat; },
                                             "copyCGLContextForPixelFormat");
    return container ? container->copyCGLContext(holder) : nullptr;
}

void KRGLReleaseContext(CGLContextObj context, const void *holder) {
    KRGLContainer *container =
        findContainer([&](KRGLContainer *c) { return c->cglContext() == context; }, "releaseCGLContext");
    if (container) dropWhenUnused(container, container->releaseCGLContext(holder));
}

CIContext *KRGLCIContextForContext(CGLContextObj context) {
    KRGLContainer *container =
        findContainer([&](KRGLContainer *c) { return c->cglContext() == context; }, "ciContextForCGLContext");
    return container ? container->ciContext() : nullptr;
}

Ref<NSArray> KRGLContainers() {
    Ref<NSMutableArray> &list = containerList();
    return list ? NSArray::arrayWithArray(list) : nullptr;
}
