#include "ui/controls/KROpenGLView.h"

#include <GL/gl.h>

KR_DEFINE_CLASS(KROpenGLView, NSOpenGLView)
KR_DEFINE_CLASS(KRGLGuardView, NSView)

namespace {
Ref<NSColor> clearGrey() { return NSColor::colorWithCalibratedWhite(64 / 255.0, 0); }
}  // namespace

// -- KROpenGLView ------------------------------------------------------------------------------------

KROpenGLView::~KROpenGLView() {
    if (_ciContext) _ciContext->clearCaches();
}

Ref<NSOpenGLPixelFormat> KROpenGLView::defaultPixelFormat() {
    static const NSOpenGLPixelFormatAttribute attributes[] = {
        NSOpenGLPFAAccelerated, NSOpenGLPFADoubleBuffer, NSOpenGLPFAAlphaSize, 8, NSOpenGLPFAWindow,
        NSOpenGLPFAColorSize,   32,                      0};
    static const Ref<NSOpenGLPixelFormat> shared = NSOpenGLPixelFormat::pixelFormatWithAttributes(attributes);
    return shared;
}

void KROpenGLView::prepareOpenGL() {
    const GLint one = 1;
    if (NSOpenGLContext *context = openGLContext()) context->setValues(&one, NSOpenGLCPSwapInterval);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DITHER);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_FALSE);
    glStencilMask(0);
    glClearColor(0, 0, 0, 0);
    _needsReshape = true;
}

void KROpenGLView::reshape() { _needsReshape = true; }

void KROpenGLView::reshapeOpenGL() {
    NSRect r = visibleRect();
    if (NSOpenGLContext *context = openGLContext()) context->update();
    glViewport(0, 0, static_cast<GLsizei>(r.size.width), static_cast<GLsizei>(r.size.height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(NSMinX(r), NSMaxX(r), NSMinY(r), NSMaxY(r), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    _needsReshape = false;
}

void KROpenGLView::initializeContext() {
    const GLint transparent = 0;
    if (NSOpenGLContext *context = openGLContext()) context->setValues(&transparent, NSOpenGLCPSurfaceOpacity);
    // The filter layer renders in software; a frame draws its results
    // through the view's own context.
    _ciContext = CIContext::contextWithOptions(nullptr);
}

void KROpenGLView::drawCurrentFrame() {
    NSOpenGLContext *context = openGLContext();
    if (!context) return;
    context->makeCurrentContext();
    if (_needsReshape) reshapeOpenGL();
    if (!_ciContext) initializeContext();
}

void KROpenGLView::drawRect(NSRect) { drawCurrentFrame(); }

void KROpenGLView::clearGLContext() {
    if (_ciContext) _ciContext->clearCaches();
    _ciContext = nullptr;
    NSOpenGLView::clearGLContext();
}

Ref<NSColor> KROpenGLView::backgroundColor() const { return clearGrey(); }

// -- KRGLGuardView ------------------------------------------------------------------------------------

void KRGLGuardView::mouseDown(NSEvent *event) {
    if (Ref<NSView> view = _glView.strong()) view->mouseDown(event);
}

Ref<NSColor> KRGLGuardView::backgroundColor() const { return clearGrey(); }
