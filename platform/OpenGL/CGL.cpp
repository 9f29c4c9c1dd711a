#include "platform/OpenGL/CGLTypes.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSString.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <memory>
#include <vector>

struct _CGLPixelFormatObject {
    std::vector<CGLPixelFormatAttribute> attributes;  // as given, values after their attributes
    EGLConfig config = nullptr;
};

struct _CGLContextObject {
    EGLContext context = EGL_NO_CONTEXT;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0, height = 0;
};

struct _CGLRendererInfoObject {
    GLint rendererID = 0;
    GLint accelerated = 0;
};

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

thread_local CGLContextObj tCurrent = nullptr;
KRDisplayCountSource gDisplayCount = nullptr;

bool hasValue(CGLPixelFormatAttribute a) {
    return a == kCGLPFAColorSize || a == kCGLPFAAlphaSize || a == kCGLPFADepthSize || a == kCGLPFAStencilSize ||
           a == kCGLPFADisplayMask;
}

int displayCount() {
    int n = gDisplayCount ? gDisplayCount() : 1;
    return std::clamp(n, 0, 32);
}

CGOpenGLDisplayMask onlineMask() {
    int n = displayCount();
    return n >= 32 ? 0xffffffffu : (1u << n) - 1u;
}

GLint describe(const CGLPixelFormatObj pix, CGLPixelFormatAttribute attribute) {
    const auto &a = pix->attributes;
    for (size_t i = 0; i < a.size(); ++i) {
        bool sized = hasValue(a[i]);
        if (a[i] == attribute) return sized ? (i + 1 < a.size() ? a[i + 1] : 0) : 1;
        if (sized) ++i;
    }
    return 0;
}

bool given(const CGLPixelFormatObj pix, CGLPixelFormatAttribute attribute) {
    const auto &a = pix->attributes;
    for (size_t i = 0; i < a.size(); i += hasValue(a[i]) ? 2 : 1)
        if (a[i] == attribute) return true;
    return false;
}

bool bind(CGLContextObj ctx) {
    if (!ctx) return eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return eglMakeCurrent(display(), ctx->surface, ctx->surface, ctx->context);
}

// The renderer of the EGL display as a fresh context reports it; asked once.
const std::string &displayRenderer() {
    static const std::string name = [] {
        const CGLPixelFormatAttribute attributes[] = {kCGLPFAColorSize, 24, 0};
        CGLPixelFormatObj pix = nullptr;
        CGLContextObj ctx = nullptr;
        GLint n = 0;
        std::string found;
        if (CGLChoosePixelFormat(attributes, &pix, &n) == kCGLNoError && pix &&
            CGLCreateContext(pix, nullptr, &ctx) == kCGLNoError) {
            CGLContextObj previous = CGLGetCurrentContext();
            CGLSetCurrentContext(ctx);
            if (auto text = reinterpret_cast<const char *>(glGetString(GL_RENDERER))) found = text;
            CGLSetCurrentContext(previous);
            CGLDestroyContext(ctx);
        }
        CGLDestroyPixelFormat(pix);
        return found;
    }();
    return name;
}

}  // namespace

// -- Pixel formats --------------------------------------------------------------------------------

CGLError CGLChoosePixelFormat(const CGLPixelFormatAttribute *attribs, CGLPixelFormatObj *pix, GLint *npix) {
    if (!pix || !npix) return kCGLBadAddress;
    *pix = nullptr;
    *npix = 0;
    auto format = std::make_unique<_CGLPixelFormatObject>();
    for (const CGLPixelFormatAttribute *a = attribs; a && *a; ++a) {
        format->attributes.push_back(*a);
        if (!hasValue(*a)) continue;
        format->attributes.push_back(*++a);
        if (!*a) break;
    }
    bool masked = given(format.get(), kCGLPFADisplayMask);
    auto mask = static_cast<CGOpenGLDisplayMask>(describe(format.get(), kCGLPFADisplayMask));
    if (masked && !(mask & onlineMask())) return kCGLNoError;
    EGLDisplay d = display();
    if (d == EGL_NO_DISPLAY) return kCGLBadDisplay;
    GLint colour = describe(format.get(), kCGLPFAColorSize);
    EGLint channel = colour > 0 && colour < 24 ? 5 : 8;  // 16-bit colour asks for 5 bits a channel
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE, channel, EGL_GREEN_SIZE, channel, EGL_BLUE_SIZE, channel,
                             EGL_ALPHA_SIZE, describe(format.get(), kCGLPFAAlphaSize),
                             EGL_DEPTH_SIZE, describe(format.get(), kCGLPFADepthSize),
                             EGL_STENCIL_SIZE, describe(format.get(), kCGLPFAStencilSize), EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(d, wanted, &format->config, 1, &count) || count < 1) return kCGLNoError;
    *pix = format.release();
    *npix = 1;
    return kCGLNoError;
}

CGLError CGLDestroyPixelFormat(CGLPixelFormatObj pix) {
    delete pix;
    return kCGLNoError;
}

CGLError CGLDescribePixelFormat(CGLPixelFormatObj pix, GLint pixNum, CGLPixelFormatAttribute attrib, GLint *value) {
    if (!pix) return kCGLBadPixelFormat;
    if (!value || pixNum != 0) return kCGLBadValue;
    *value = describe(pix, attrib);
    return kCGLNoError;
}

// -- Contexts ---------------------------------------------------------------------------------------

CGLError CGLCreateContext(CGLPixelFormatObj pix, CGLContextObj share, CGLContextObj *ctx) {
    if (!ctx) return kCGLBadAddress;
    *ctx = nullptr;
    if (!pix || !pix->config) return kCGLBadPixelFormat;
    EGLContext shared = share ? share->context : EGL_NO_CONTEXT;
    EGLContext context = eglCreateContext(display(), pix->config, shared, nullptr);
    if (context == EGL_NO_CONTEXT) return kCGLBadContext;
    *ctx = new _CGLContextObject{context, pix->config, EGL_NO_SURFACE, 0, 0};
    return kCGLNoError;
}

CGLError CGLDestroyContext(CGLContextObj ctx) {
    if (!ctx) return kCGLBadContext;
    if (tCurrent == ctx) CGLSetCurrentContext(nullptr);
    KRCGLClearDrawable(ctx);
    eglDestroyContext(display(), ctx->context);
    delete ctx;
    return kCGLNoError;
}

CGLError CGLSetCurrentContext(CGLContextObj ctx) {
    if (display() == EGL_NO_DISPLAY) return ctx ? kCGLBadContext : kCGLNoError;
    if (!bind(ctx)) return kCGLBadContext;
    tCurrent = ctx;
    return kCGLNoError;
}

CGLContextObj CGLGetCurrentContext() { return tCurrent; }

bool KRCGLSetOffScreenSize(CGLContextObj ctx, int width, int height) {
    if (!ctx) return false;
    width = std::max(1, width);  // EGL refuses empty surfaces
    height = std::max(1, height);
    if (ctx->surface != EGL_NO_SURFACE && ctx->width == width && ctx->height == height) return true;
    KRCGLClearDrawable(ctx);
    const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display(), ctx->config, attributes);
    if (surface == EGL_NO_SURFACE) return false;
    ctx->surface = surface;
    ctx->width = width;
    ctx->height = height;
    if (tCurrent == ctx) bind(ctx);
    return true;
}

void KRCGLClearDrawable(CGLContextObj ctx) {
    if (!ctx || ctx->surface == EGL_NO_SURFACE) return;
    if (tCurrent == ctx) eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, ctx->context);
    eglDestroySurface(display(), ctx->surface);
    ctx->surface = EGL_NO_SURFACE;
    ctx->width = ctx->height = 0;
}

void KRCGLOffScreenSize(CGLContextObj ctx, int *width, int *height) {
    if (width) *width = ctx ? ctx->width : 0;
    if (height) *height = ctx ? ctx->height : 0;
}

void *KRCGLEGLConfig(CGLPixelFormatObj pix) { return pix ? pix->config : nullptr; }
void *KRCGLEGLContext(CGLContextObj ctx) { return ctx ? ctx->context : nullptr; }

// -- Renderers and displays -------------------------------------------------------------------------

CGLError CGLQueryRendererInfo(GLint displayMask, CGLRendererInfoObj *rend, GLint *nrend) {
    if (!rend || !nrend) return kCGLBadAddress;
    *rend = nullptr;
    *nrend = 0;
    if (!(static_cast<CGOpenGLDisplayMask>(displayMask) & onlineMask())) return kCGLBadDisplay;
    const std::string &name = displayRenderer();
    if (name.empty()) return kCGLBadDisplay;
    *rend = new _CGLRendererInfoObject{static_cast<GLint>(KRGLRendererIDForName(name)),
                                       KRGLRendererIsAccelerated(name) ? 1 : 0};
    *nrend = 1;
    return kCGLNoError;
}

CGLError CGLDescribeRenderer(CGLRendererInfoObj rend, GLint rendNum, CGLRendererProperty prop, GLint *value) {
    if (!rend) return kCGLBadRendererInfo;
    if (!value || rendNum != 0) return kCGLBadValue;
    switch (prop) {
    case kCGLRPRendererID: *value = rend->rendererID; return kCGLNoError;
    case kCGLRPAccelerated: *value = rend->accelerated; return kCGLNoError;
    default: return kCGLBadProperty;
    }
}

CGLError CGLDestroyRendererInfo(CGLRendererInfoObj rend) {
    delete rend;
    return kCGLNoError;
}

CGDisplayErr CGGetOnlineDisplayList(uint32_t maxDisplays, CGDirectDisplayID *onlineDisplays, uint32_t *displayCount) {
    auto n = static_cast<uint32_t>(::displayCount());
    if (!onlineDisplays) {
        if (displayCount) *displayCount = n;
        return 0;
    }
    uint32_t listed = std::min(n, maxDisplays);
    for (uint32_t i = 0; i < listed; ++i) onlineDisplays[i] = KRDisplayIDForScreen(static_cast<int>(i));
    if (displayCount) *displayCount = listed;
    return 0;
}

CGOpenGLDisplayMask CGDisplayIDToOpenGLDisplayMask(CGDirectDisplayID display) {
    if (display < 1 || display > static_cast<CGDirectDisplayID>(::displayCount())) return 0;
    return 1u << (display - 1);
}

CGDirectDisplayID KRDisplayIDForScreen(int index) { return index < 0 ? 0 : static_cast<CGDirectDisplayID>(index) + 1; }

KRDisplayCountSource KRSetDisplayCountSource(KRDisplayCountSource count) {
    KRDisplayCountSource previous = gDisplayCount;
    gDisplayCount = count;
    return previous;
}
