#include "ui/hud/windows/HUDWindow.h"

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

void HUDWindow::invalidateShadow() {
    disableFlushWindow();
    display();  // marks everything; drawn once flushing is back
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
