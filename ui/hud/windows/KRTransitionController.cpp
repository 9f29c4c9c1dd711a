#include "ui/hud/windows/KRTransitionController.h"

#include "platform/AppKit/NSApplication.h"

#include <GL/gl.h>

KR_DEFINE_CLASS(KRTransitionView, KROpenGLView)
KR_DEFINE_CLASS(KRTransitionController, NSObject)

// -- KRTransitionView --------------------------------------------------------------------------------

KRTransitionView::~KRTransitionView() = default;

Ref<NSColor> KRTransitionView::backgroundColor() const { return NSColor::colorWithCalibratedWhite(64 / 255.0, 0); }

void KRTransitionView::drawCurrentFrame() {
    KROpenGLView::drawCurrentFrame();
    NSOpenGLContext *context = openGLContext();
    if (!context) return;
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    context->flushBuffer();
}

// -- KRTransitionController --------------------------------------------------------------------------

KRTransitionController *KRTransitionController::transitionController() {
    static const Ref<KRTransitionController> shared = makeRef<KRTransitionController>();
    return shared.get();
}

void KRTransitionController::initializeWithView(NSView *view) {
    if (!view || _guardView) return;
    NSWindow *main = NSApp ? NSApp->mainWindow() : nullptr;
    NSRect frame = view->frame();
    NSPoint origin = view->superview() ? view->superview()->convertPointToView(frame.origin, nullptr) : frame.origin;
    // The main window places it, even for a view of another window.
    origin = main ? main->convertBaseToScreen(origin) : NSZeroPoint;
    NSRect onScreen = {origin, frame.size};
    _window = makeRef<HUDWindow>(onScreen, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    _window->setOpaque(false);
    _window->setHasShadow(false);
    _window->setReleasedWhenClosed(false);
    _window->setLevel((main ? main->level() : 0) + 1);
    _guardView = makeRef<KRGLGuardView>(onScreen);
    _guardView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
}
