#include "platform/AppKit/NSScroller.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSScroller, NSControl)

namespace {
NSScrollArrowPosition gDefaultArrows = NSScrollerArrowsMaxEnd;

CGFloat clampUnit(double value) {
    if (!(value > 0)) return 0;  // NaN too
    return value > 1 ? 1 : static_cast<CGFloat>(value);
}
}  // namespace

CGFloat NSScroller::scrollerWidthForControlSize(NSControlSize size) {
    switch (size) {
    case NSSmallControlSize: return 11;
    case NSMiniControlSize: return 9;
    default: return 15;
    }
}

NSScrollArrowPosition NSScroller::defaultArrowsPosition() { return gDefaultArrows; }
void NSScroller::setDefaultArrowsPosition(NSScrollArrowPosition position) { gDefaultArrows = position; }

void NSScroller::setFloatValue(float value) {
    cell()->setDoubleValue(clampUnit(value));
    setNeedsDisplay(true);
}

void NSScroller::setFloatValue(float value, CGFloat proportion) {
    mKnobProportion = clampUnit(proportion);
    setFloatValue(value);
}

void NSScroller::setArrowsPosition(NSScrollArrowPosition position) {
    mArrows = position;
    setNeedsDisplay(true);
}

NSScroller::Layout NSScroller::layout() const {
    Layout l;
    NSRect b = bounds();
    l.thickness = isVertical() ? b.size.width : b.size.height;
    l.length = isVertical() ? b.size.height : b.size.width;
    CGFloat arrow = l.thickness;
    CGFloat minKnob = std::max<CGFloat>(l.thickness, 12);
    l.arrows = mArrows != NSScrollerArrowsNone && l.length >= 2 * arrow + minKnob;
    l.slotStart = 0;
    l.slotLength = l.length;
    if (l.arrows) {
        l.slotLength = l.length - 2 * arrow;
        if (mArrows == NSScrollerArrowsMinEnd) l.slotStart = 2 * arrow;
        else if (mArrows == KRScrollerArrowsApart) l.slotStart = arrow;
    }
    l.knob = isEnabled() && mKnobProportion < 1 && l.slotLength >= minKnob;
    if (l.knob) {
        l.knobLength = std::min(l.slotLength, std::max(minKnob, std::round(mKnobProportion * l.slotLength)));
        l.knobStart = l.slotStart + std::round(static_cast<CGFloat>(doubleValue()) * (l.slotLength - l.knobLength));
    }
    return l;
}

NSRect NSScroller::rectAlong(CGFloat start, CGFloat length) const {
    NSRect b = bounds();
    if (length <= 0) return NSZeroRect;
    if (isVertical()) return NSMakeRect(b.origin.x, b.origin.y + start, b.size.width, length);
    return NSMakeRect(b.origin.x + start, b.origin.y, length, b.size.height);
}

NSUsableScrollerParts NSScroller::usableParts() const {
    Layout l = layout();
    if (l.knob) return NSAllScrollerParts;
    return l.arrows ? NSOnlyScrollerArrows : NSNoScrollerParts;
}

NSRect NSScroller::rectForPart(NSScrollerPart part) const {
    Layout l = layout();
    CGFloat a = l.thickness;
    CGFloat decLine = mArrows == NSScrollerArrowsMaxEnd ? l.length - 2 * a : 0;
    CGFloat incLine = mArrows == NSScrollerArrowsMinEnd ? a : l.length - a;
    switch (part) {
    case NSScrollerKnob: return l.knob ? rectAlong(l.knobStart, l.knobLength) : NSZeroRect;
    case NSScrollerKnobSlot: return rectAlong(l.slotStart, l.slotLength);
    case NSScrollerDecrementPage: return l.knob ? rectAlong(l.slotStart, l.knobStart - l.slotStart) : NSZeroRect;
    case NSScrollerIncrementPage:
        return l.knob ? rectAlong(l.knobStart + l.knobLength, l.slotStart + l.slotLength - l.knobStart - l.knobLength)
                      : NSZeroRect;
    case NSScrollerDecrementLine: return l.arrows ? rectAlong(decLine, a) : NSZeroRect;
    case NSScrollerIncrementLine: return l.arrows ? rectAlong(incLine, a) : NSZeroRect;
    default: return NSZeroRect;
    }
}

NSScrollerPart NSScroller::testPart(NSPoint point) const {
    static constexpr NSScrollerPart order[] = {NSScrollerKnob, NSScrollerDecrementLine, NSScrollerIncrementLine,
                                               NSScrollerDecrementPage, NSScrollerIncrementPage, NSScrollerKnobSlot};
    for (NSScrollerPart part : order)
        if (NSPointInRect(point, rectForPart(part))) return part;
    return NSScrollerNoPart;
}

void NSScroller::drawKnobSlotInRect(NSRect slotRect, bool highlight) {
    kr::look::grey(highlight ? 0.86f : 0.93f)->setFill();
    NSRectFill(slotRect);
}

void NSScroller::drawKnob() {
    NSRect knob = _drawingRectForPart(NSScrollerKnob);
    if (NSIsEmptyRect(knob)) return;
    NSRect inner = NSInsetRect(knob, 2, 2);
    CGFloat radius = std::min(inner.size.width, inner.size.height) / 2;
    kr::look::drawBezel(inner, radius, kr::look::grey(0.62f), kr::look::grey(0.45f));
}

void NSScroller::drawArrow(NSScrollerArrow arrow, bool highlight) {
    NSRect r = _drawingRectForPart(arrow == NSScrollerIncrementArrow ? NSScrollerIncrementLine : NSScrollerDecrementLine);
    if (NSIsEmptyRect(r)) return;
    kr::look::grey(highlight ? 0.7f : 0.88f)->setFill();
    NSRectFill(r);
    CGFloat cx = NSMidX(r), cy = NSMidY(r), s = r.size.width < r.size.height ? r.size.width / 4 : r.size.height / 4;
    CGFloat dir = arrow == NSScrollerIncrementArrow ? 1 : -1;  // towards larger own coordinates
    auto path = NSBezierPath::bezierPath();
    if (isVertical()) {
        path->moveToPoint(NSMakePoint(cx - s, cy - dir * s / 2));
        path->lineToPoint(NSMakePoint(cx + s, cy - dir * s / 2));
        path->lineToPoint(NSMakePoint(cx, cy + dir * s / 2));
    } else {
        path->moveToPoint(NSMakePoint(cx - dir * s / 2, cy - s));
        path->lineToPoint(NSMakePoint(cx - dir * s / 2, cy + s));
        path->lineToPoint(NSMakePoint(cx + dir * s / 2, cy));
    }
    path->closePath();
    kr::look::grey(0.35f)->setFill();
    path->fill();
}

void NSScroller::drawRect(NSRect) {
    CGContextRef port = KRCurrentGraphicsPort();
    if (port) CGContextSetAlpha(port, mAlpha);
    drawKnobSlotInRect(_drawingRectForPart(NSScrollerKnobSlot), false);
    drawArrow(NSScrollerIncrementArrow, mPressedArrow == NSScrollerIncrementLine);
    drawArrow(NSScrollerDecrementArrow, mPressedArrow == NSScrollerDecrementLine);
    drawKnob();
    kr::look::grey(0.75f)->setFill();
    NSRect b = bounds();
    NSRectFill(isVertical() ? NSMakeRect(b.origin.x, b.origin.y, 1, b.size.height)
                            : NSMakeRect(b.origin.x, b.origin.y, b.size.width, 1));
    if (port) CGContextSetAlpha(port, 1);
}

void NSScroller::mouseDown(NSEvent *event) {
    if (!isEnabled()) return;
    Ref<NSScroller> keep(this);
    NSScrollerPart part = testPart(convertPoint(event->locationInWindow(), nullptr));
    if (part == NSScrollerKnob) trackKnob(event);
    else if (part != NSScrollerNoPart && part != NSScrollerKnobSlot) trackScrollButtons(event);
}

void NSScroller::trackKnob(NSEvent *event) {
    Ref<NSScroller> keep(this);
    Layout start = layout();
    CGFloat grab = along(convertPoint(event->locationInWindow(), nullptr)) - start.knobStart;
    mHitPart = NSScrollerKnob;
    for (;;) {
        Ref<NSEvent> e = KRNextTrackingEvent();
        if (!e || e->type() == NSLeftMouseUp) break;
        Layout l = layout();
        CGFloat room = l.slotLength - l.knobLength;
        CGFloat at = along(convertPoint(e->locationInWindow(), nullptr)) - grab - l.slotStart;
        setFloatValue(room > 0 ? at / room : 0);
        mHitPart = NSScrollerKnob;
        sendAction(action(), target());
    }
}

void NSScroller::trackScrollButtons(NSEvent *event) {
    Ref<NSScroller> keep(this);
    NSPoint point = convertPoint(event->locationInWindow(), nullptr);
    NSScrollerPart part = testPart(point);
    bool arrow = part == NSScrollerDecrementLine || part == NSScrollerIncrementLine;
    auto fire = [&] {
        if (testPart(point) != part) return;
        mHitPart = part;
        sendAction(action(), target());
    };
    mPressedArrow = arrow ? part : NSScrollerNoPart;
    setNeedsDisplay(true);
    fire();
    NSEvent::startPeriodicEventsAfterDelay(0.35, 0.05);
    for (;;) {
        Ref<NSEvent> e = KRNextTrackingEvent(NSPeriodicMask);
        if (!e || e->type() == NSLeftMouseUp) break;
        if (e->type() == NSPeriodic) fire();
        else point = convertPoint(e->locationInWindow(), nullptr);
    }
    NSEvent::stopPeriodicEvents();
    mPressedArrow = NSScrollerNoPart;
    setNeedsDisplay(true);
}
