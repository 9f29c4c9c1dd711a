#include "platform/AppKit/NSStepper.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSStepperCell, NSActionCell)
KR_DEFINE_CLASS(NSStepper, NSControl)

NSStepperCell::NSStepperCell() { setDoubleValue(0); }

void NSStepperCell::step(bool up) {
    double v = doubleValue() + (up ? mIncrement : -mIncrement);
    if (v > mMaxValue) v = mWraps ? mMinValue : mMaxValue;
    else if (v < mMinValue) v = mWraps ? mMaxValue : mMinValue;
    setDoubleValue(v);
}

int NSStepperCell::partAtPoint(NSPoint point, NSRect frame, bool flipped) {
    if (!NSMouseInRect(point, frame, flipped)) return 0;
    bool upperHalfOnScreen = flipped ? point.y < NSMidY(frame) : point.y >= NSMidY(frame);
    return upperHalfOnScreen ? 1 : -1;
}

void NSStepperCell::drawWithFrame(NSRect frame, NSView *view) {
    bool flipped = view && view->isFlipped();
    NSRect lower = NSMakeRect(frame.origin.x, frame.origin.y, frame.size.width, std::floor(frame.size.height / 2));
    NSRect upper = NSMakeRect(frame.origin.x, NSMaxY(lower), frame.size.width, frame.size.height - lower.size.height);
    if (flipped) std::swap(lower, upper);
    Ref<NSColor> text = isEnabled() ? textColor() : kr::look::disabledText();
    for (int part : {1, -1}) {
        NSRect r = part == 1 ? upper : lower;
        kr::look::drawBezel(r, 2, mPressed == part ? kr::look::grey(0.78f) : kr::look::grey(0.98f), kr::look::grey(0.6f));
        kr::look::drawTextLine(part == 1 ? "\u25B4"_ns : "\u25BE"_ns, r, font(), text, NSCenterTextAlignment, flipped);
    }
}

id NSStepperCell::copyWithZone(void *zone) const {
    id copy = NSActionCell::copyWithZone(zone);
    if (auto *c = kr_cast<NSStepperCell>(copy.get())) {
        c->mMinValue = mMinValue, c->mMaxValue = mMaxValue, c->mIncrement = mIncrement;
        c->mWraps = mWraps, c->mAutorepeat = mAutorepeat;
    }
    return copy;
}

Ref<NSCell> NSStepper::makeCell() const { return makeRef<NSStepperCell>(); }

NSStepperCell *NSStepper::stepperCell() const { return kr_cast<NSStepperCell>(cell()); }

void NSStepper::mouseDown(NSEvent *event) {
    if (!isEnabled()) return;
    Ref<NSStepper> keep(this);
    Ref<NSStepperCell> c(stepperCell());
    int part = NSStepperCell::partAtPoint(convertPoint(event->locationInWindow(), nullptr), bounds(), isFlipped());
    if (part == 0) return;
    c->setPressedPart(part);
    c->step(part > 0);
    sendAction(action(), target());
    bool repeat = c->autorepeat();
    if (repeat) NSEvent::startPeriodicEventsAfterDelay(0.5, 0.1);
    int under = part;
    for (;;) {
        Ref<NSEvent> e = NSApplication::sharedApplication()->nextEventMatchingMask(
            NSLeftMouseDraggedMask | NSLeftMouseUpMask | (repeat ? NSPeriodicMask : 0), KRTimeIntervalForever,
            NSEventTrackingRunLoopMode, true);
        if (!e || e->type() == NSLeftMouseUp || !window()) break;
        if (e->type() == NSPeriodic) {
            if (under == part) {
                c->step(part > 0);
                sendAction(action(), target());
            }
            continue;
        }
        under = NSStepperCell::partAtPoint(convertPoint(e->locationInWindow(), nullptr), bounds(), isFlipped());
        c->setPressedPart(under == part ? part : 0);
    }
    if (repeat) NSEvent::stopPeriodicEvents();
    c->setPressedPart(0);
}

void NSStepper::keyDown(NSEvent *event) {
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    unichar ch = chars && chars->length() ? chars->characterAtIndex(0) : 0;
    if (ch != NSUpArrowFunctionKey && ch != NSDownArrowFunctionKey) {
        NSControl::keyDown(event);
        return;
    }
    stepperCell()->step(ch == NSUpArrowFunctionKey);
    sendAction(action(), target());
}
