#include "ui/hud/windows/HUDWindow.h"

#include "ui/hud/widgets/HUDView.h"

#include "platform/AppKit/KRWindowServer.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"

KR_DEFINE_CLASS(HUDWindow, DisappearingWindow)

namespace {
// The event types a fading window drops: left and right mouse down and up,
// mouse moved, left and right mouse dragged, key down and up.
constexpr NSEventMask kDroppedWhileFading = NSLeftMouseDownMask | NSLeftMouseUpMask | NSRightMouseDownMask |
                                            NSRightMouseUpMask | NSMouseMovedMask | NSLeftMouseDraggedMask |
                                            NSRightMouseDraggedMask | NSKeyDownMask | NSKeyUpMask;
}  // namespace

HUDWindow::HUDWindow(NSRect contentRect, unsigned styleMask, NSBackingStoreType backing, bool defer, int type)
    : DisappearingWindow(contentRect, styleMask, backing, defer, type) {}

Ref<HUDWindow> HUDWindow::HUDWindowWithContentRect(NSRect rect, const Ref<NSString> &title, NSObject *delegate,
                                                   bool showMenu, bool showClose) {
    auto window = makeRef<HUDWindow>(rect, NSBorderlessWindowMask, NSBackingStoreBuffered, false, 0);
    window->setContentView(makeRef<HUDView>(rect, delegate ? delegate : window.get(), showMenu, showClose));
    window->setTitle(title);
    window->setReleasedWhenClosed(false);
    window->setHidesOnDeactivate(true);
    window->setMovableByWindowBackground(true);
    window->setOpaque(false);
    window->setAlphaValue(0.999);
    window->setHasShadow(true);
    window->setLevel(CGWindowLevelForKey(kCGFloatingWindowLevelKey));
    window->setCanBecomeMainWindow(true);
    return window;
}

Ref<NSColor> HUDWindow::backgroundColor() const {
    if (auto *hud = dynamic_cast<HUDContentView *>(contentView())) return hud->hudBackgroundColor();
    return NSColor::clearColor();
}

void HUDWindow::setTitle(const Ref<NSString> &title) {
    if (auto *hud = dynamic_cast<HUDContentView *>(contentView())) hud->setHUDTitle(title);
    DisappearingWindow::setTitle(title);
}

bool HUDWindow::hasCloseButton() const {
    auto *validator = dynamic_cast<NSMenuValidation *>(contentView());
    if (!validator) return false;
    auto item = makeRef<NSMenuItem>(""_ns, SEL("performClose:"), ""_ns);
    return validator->validateMenuItem(item.get());
}

// The shadow follows the window's pixels, so what was marked is drawn and
// flushed together with the new shadow. The backing store holds everything
// else as drawn: a fade step, which changes only the alpha the window server
// composes with, draws nothing.
void HUDWindow::invalidateShadow() {
    disableFlushWindow();
    DisappearingWindow::invalidateShadow();
    enableFlushWindow();
    displayIfNeeded();
}

void HUDWindow::fadeClosed() {
    _isFadingOut = true;
    if (!animateOff()) _isFadingOut = false;
}

void HUDWindow::animateOn() {
    _isFadingOut = false;
    DisappearingWindow::animateOn();
}

void HUDWindow::instantOnIfNecessary() {
    _isFadingOut = false;
    DisappearingWindow::instantOnIfNecessary();
}

void HUDWindow::sendEvent(NSEvent *event) {
    if (_isFadingOut && event && (NSEventMaskFromType(event->type()) & kDroppedWhileFading)) return;
    DisappearingWindow::sendEvent(event);
}
