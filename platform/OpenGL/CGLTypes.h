// The CGL calls over EGL without a window system. A display is one screen of
// the window server (identifiers 1, 2, ...; screen i has the OpenGL display
// mask bit i). Every context draws into an off-screen surface of its own
// (KRCGLSetOffScreenSize) or, without one, into no surface at all.
// Contexts are current per thread.
#pragma once

#include <cstdint>
#include <string>

using CGLPixelFormatAttribute = int;
enum : CGLPixelFormatAttribute {
    kCGLPFAAllRenderers = 1,
    kCGLPFADoubleBuffer = 5,
    kCGLPFAColorSize = 8,  // followed by a value, as the four below
    kCGLPFAAlphaSize = 11,
    kCGLPFADepthSize = 12,
    kCGLPFAStencilSize = 13,
    kCGLPFAAccelerated = 73,
    kCGLPFAWindow = 80,
    kCGLPFADisplayMask = 84,  // followed by the mask
};

using CGLRendererProperty = int;
enum : CGLRendererProperty {
    kCGLRPRendererID = 70,
    kCGLRPAccelerated = 73,
    kCGLRPVideoMemory = 120,
    kCGLRPTextureMemory = 121,
};

enum CGLError : int {
    kCGLNoError = 0,
    kCGLBadAttribute = 10000,
    kCGLBadProperty = 10001,
    kCGLBadPixelFormat = 10002,
    kCGLBadRendererInfo = 10003,
    kCGLBadContext = 10004,
    kCGLBadDrawable = 10005,
    kCGLBadDisplay = 10006,
    kCGLBadValue = 10008,
    kCGLBadAddress = 10014,
    kCGLBadAlloc = 10016,
};

using GLint = int;
using CGDirectDisplayID = uint32_t;
using CGOpenGLDisplayMask = uint32_t;
using CGDisplayErr = int;

struct _CGLPixelFormatObject;
struct _CGLContextObject;
struct _CGLRendererInfoObject;
using CGLPixelFormatObj = _CGLPixelFormatObject *;
using CGLContextObj = _CGLContextObject *;
using CGLRendererInfoObj = _CGLRendererInfoObject *;

// A pixel format for the attribute list (ended by 0); *pix is null and
// *npix 0 when no configuration matches, the mask names no online display
// or EGL is missing.
CGLError CGLChoosePixelFormat(const CGLPixelFormatAttribute *attribs, CGLPixelFormatObj *pix, GLint *npix);
CGLError CGLDestroyPixelFormat(CGLPixelFormatObj pix);
// The value given for an attribute (1 for a flag given, else 0).
CGLError CGLDescribePixelFormat(CGLPixelFormatObj pix, GLint pixNum, CGLPixelFormatAttribute attrib, GLint *value);
CGLError CGLCreateContext(CGLPixelFormatObj pix, CGLContextObj share, CGLContextObj *ctx);
CGLError CGLDestroyContext(CGLContextObj ctx);
CGLError CGLSetCurrentContext(CGLContextObj ctx);  // null: none
CGLContextObj CGLGetCurrentContext();

// One renderer per query: the one EGL gives, for any mask naming an online display.
CGLError CGLQueryRendererInfo(GLint displayMask, CGLRendererInfoObj *rend, GLint *nrend);
CGLError CGLDescribeRenderer(CGLRendererInfoObj rend, GLint rendNum, CGLRendererProperty prop, GLint *value);
CGLError CGLDestroyRendererInfo(CGLRendererInfoObj rend);

CGDisplayErr CGGetOnlineDisplayList(uint32_t maxDisplays, CGDirectDisplayID *onlineDisplays, uint32_t *displayCount);
// Bit i for the display of screen i; 0 for an identifier no screen has.
CGOpenGLDisplayMask CGDisplayIDToOpenGLDisplayMask(CGDirectDisplayID display);

// -- The system's own -------------------------------------------------------------------------

// The display of screen index (0 first).
CGDirectDisplayID KRDisplayIDForScreen(int index);
// Where the number of screens comes from (the window kit installs its
// server's count; without one there is one screen). Answers the one it replaces.
using KRDisplayCountSource = int (*)();
KRDisplayCountSource KRSetDisplayCountSource(KRDisplayCountSource count);

// The size of the context's off-screen surface in pixels (at least 1 x 1);
// the context stays current when it was. False when EGL refuses.
bool KRCGLSetOffScreenSize(CGLContextObj ctx, int width, int height);
// Drops the surface (the context then draws into none).
void KRCGLClearDrawable(CGLContextObj ctx);
void KRCGLOffScreenSize(CGLContextObj ctx, int *width, int *height);
// The EGL objects under the CGL ones.
void *KRCGLEGLConfig(CGLPixelFormatObj pix);
void *KRCGLEGLContext(CGLContextObj ctx);

// The current context's GL_RENDERER and extension list (the test renderer's
// when one is set), and whether the list holds a name as a whole token.
std::string KRGLRendererString();
std::string KRGLExtensionString();
bool KRGLCheckExtension(const char *name);

// The renderer identifier a GL_RENDERER string maps to (0 when the table has
// none), and whether it is a hardware renderer.
uint32_t KRGLRendererIDForName(const std::string &renderer);
bool KRGLRendererIsAccelerated(const std::string &renderer);

// Tests stand in a renderer: its identifier, GL_RENDERER and extension list
// replace the real ones until KRGLClearTestRenderer.
void KRGLSetTestRenderer(uint32_t rendererID, const std::string &renderer, const std::string &extensions);
void KRGLClearTestRenderer();
