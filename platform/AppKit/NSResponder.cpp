#include "platform/AppKit/NSResponder.h"

#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSEvent.h"

KR_DEFINE_CLASS(NSResponder, NSObject)

#define KR_FORWARD_EVENT(name)                                   \
    void NSResponder::name(NSEvent *event) {                     \
        if (NSResponder *next = nextResponder()) next->name(event); \
        else noResponderFor(SEL(#name ":"));                     \
    }

KR_FORWARD_EVENT(mouseDown)
KR_FORWARD_EVENT(mouseUp)
KR_FORWARD_EVENT(mouseDragged)
KR_FORWARD_EVENT(mouseMoved)
KR_FORWARD_EVENT(mouseEntered)
KR_FORWARD_EVENT(mouseExited)
KR_FORWARD_EVENT(rightMouseDown)
KR_FORWARD_EVENT(rightMouseUp)
KR_FORWARD_EVENT(rightMouseDragged)
KR_FORWARD_EVENT(scrollWheel)
KR_FORWARD_EVENT(keyDown)
KR_FORWARD_EVENT(keyUp)
KR_FORWARD_EVENT(flagsChanged)
KR_FORWARD_EVENT(beginGestureWithEvent)
KR_FORWARD_EVENT(endGestureWithEvent)
KR_FORWARD_EVENT(magnifyWithEvent)
KR_FORWARD_EVENT(rotateWithEvent)
KR_FORWARD_EVENT(swipeWithEvent)
KR_FORWARD_EVENT(touchesBeganWithEvent)
KR_FORWARD_EVENT(touchesMovedWithEvent)
KR_FORWARD_EVENT(touchesEndedWithEvent)
KR_FORWARD_EVENT(touchesCancelledWithEvent)
#undef KR_FORWARD_EVENT

void NSResponder::noResponderFor(SEL eventSelector) {
    if (eventSelector == SEL("keyDown:")) NSBeep();
}

bool NSResponder::tryToPerform(SEL action, const id &object) {
    if (KRPerformAction(this, action, object)) return true;
    NSResponder *next = nextResponder();
    return next && next->tryToPerform(action, object);
}

bool KRRespondsToAction(NSObject *target, SEL action) { return target && action && target->respondsToSelector(action); }

bool KRPerformAction(NSObject *target, SEL action, const id &sender) {
    if (!KRRespondsToAction(target, action)) return false;
    Ref<NSObject> keep(target);
    if (action.argumentCount() == 0)
        target->performSelector(action);
    else
        target->performSelector(action, sender);
    return true;
}

NSUndoManager *NSResponder::undoManager() const {
    NSResponder *next = nextResponder();
    return next ? next->undoManager() : nullptr;
}
