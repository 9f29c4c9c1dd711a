#include "platform/AppKit/NSCursor.h"

#include "platform/AppKit/KRWindowServer.h"

#include <vector>

KR_DEFINE_CLASS(NSCursor, NSObject)

namespace {
NSCursor *standard(KRCursorKind kind) {
    static NSCursor *cursors[static_cast<int>(KRCursorKind::Image)] = {};
    NSCursor *&c = cursors[static_cast<int>(kind)];
    if (!c) {
        c = new NSCursor(kind);
        c->retain();  // kept for the process
    }
    return c;
}

Ref<NSCursor> &current() {
    static auto *c = new Ref<NSCursor>;
    return *c;
}

std::vector<Ref<NSCursor>> &stack() {
    static auto *s = new std::vector<Ref<NSCursor>>;
    return *s;
}
}  // namespace

NSCursor::NSCursor(const Ref<NSImage> &image, NSPoint hotSpot) : mKind(KRCursorKind::Image), mImage(image), mHotSpot(hotSpot) {}

NSCursor *NSCursor::arrowCursor() { return standard(KRCursorKind::Arrow); }
NSCursor *NSCursor::IBeamCursor() { return standard(KRCursorKind::IBeam); }
NSCursor *NSCursor::pointingHandCursor() { return standard(KRCursorKind::PointingHand); }
NSCursor *NSCursor::crosshairCursor() { return standard(KRCursorKind::Crosshair); }
NSCursor *NSCursor::resizeLeftRightCursor() { return standard(KRCursorKind::ResizeLeftRight); }
NSCursor *NSCursor::resizeUpDownCursor() { return standard(KRCursorKind::ResizeUpDown); }
NSCursor *NSCursor::openHandCursor() { return standard(KRCursorKind::OpenHand); }
NSCursor *NSCursor::closedHandCursor() { return standard(KRCursorKind::ClosedHand); }
NSCursor *NSCursor::operationNotAllowedCursor() { return standard(KRCursorKind::OperationNotAllowed); }
NSCursor *NSCursor::resizeUpCursor() { return standard(KRCursorKind::ResizeUp); }
NSCursor *NSCursor::resizeDownCursor() { return standard(KRCursorKind::ResizeDown); }
NSCursor *NSCursor::resizeLeftCursor() { return standard(KRCursorKind::ResizeLeft); }
NSCursor *NSCursor::resizeRightCursor() { return standard(KRCursorKind::ResizeRight); }

NSCursor *NSCursor::currentCursor() { return current() ? current().get() : arrowCursor(); }

void NSCursor::set() {
    if (current().get() == this) return;
    current() = this;
    KRWindowServer::shared()->setCursor(this);
}

void NSCursor::push() {
    stack().push_back(currentCursor());
    set();
}

void NSCursor::pop() {
    if (stack().empty()) return;
    Ref<NSCursor> previous = stack().back();
    stack().pop_back();
    previous->set();
}
