#include "platform/AppKit/NSSlider.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSSliderCell, NSActionCell)
KR_DEFINE_CLASS(NSSlider, NSControl)

namespace {
constexpr CGFloat kBarThickness = 4;
constexpr CGFloat kTickLength = 4;
}  // namespace

NSSliderCell::NSSliderCell() {
    setContinuous(true);
    setDoubleValue(0);
}

void NSSliderCell::setMinValue(double value) {
    mMinValue = value;
    setObjectValue(objectValue());
}

void NSSliderCell::setMaxValue(double value) {
    mMaxValue = value;
    setObjectValue(objectValue());
}

void NSSliderCell::setObjectValue(const id &value) {
    double v = 0;
    if (auto n = kr_cast<NSNumber>(value)) v = n->doubleValue();
    else if (auto s = kr_cast<NSString>(value)) v = s->doubleValue();
    if (!std::isfinite(v)) v = mMinValue;
    v = std::max(mMinValue, std::min(v, mMaxValue));  // a reversed range keeps the minimum
    NSActionCell::setObjectValue(NSNumber::numberWithDouble(v));
}

bool NSSliderCell::isVertical() const {
    NSRect f = controlView() ? controlView()->bounds() : trackFrame();
    return f.size.height > f.size.width;
}

bool NSSliderCell::isFlippedView() const { return controlView() && controlView()->isFlipped(); }

void NSSliderCell::setNumberOfTickMarks(NSInteger count) {
    mTickMarks = std::max<NSInteger>(0, count);
    changed();
}

double NSSliderCell::tickMarkValueAtIndex(NSInteger index) const {
    if (mTickMarks <= 0) return mMinValue;
    index = std::clamp<NSInteger>(index, 0, mTickMarks - 1);
    if (mTickMarks == 1) return (mMinValue + mMaxValue) / 2;
    return mMinValue + (mMaxValue - mMinValue) * static_cast<double>(index) / static_cast<double>(mTickMarks - 1);
}

double NSSliderCell::closestTickMarkValueToValue(double value) const {
    if (mTickMarks <= 0) return value;
    if (mTickMarks == 1 || mMaxValue == mMinValue) return tickMarkValueAtIndex(0);
    double step = (mMaxValue - mMinValue) / static_cast<double>(mTickMarks - 1);
    double index = std::clamp(std::round((value - mMinValue) / step), 0.0, static_cast<double>(mTickMarks - 1));
    return tickMarkValueAtIndex(static_cast<NSInteger>(index));
}

NSRect NSSliderCell::trackFrame() const {
    // Until it is drawn or tracked, a slider's cell measures its bounds.
    if (NSIsEmptyRect(mFrame) && controlView()) return controlView()->bounds();
    return mFrame;
}

void NSSliderCell::knobRun(CGFloat *start, CGFloat *length) const {
    NSRect frame = trackFrame();
    bool vertical = frame.size.height > frame.size.width;
    CGFloat origin = vertical ? frame.origin.y : frame.origin.x;
    CGFloat extent = vertical ? frame.size.height : frame.size.width;
    *start = origin + knobThickness() / 2;
    *length = std::max<CGFloat>(0, extent - knobThickness());
}

double NSSliderCell::fraction() const {
    double range = mMaxValue - mMinValue;
    if (!(range > 0)) return 0;
    return std::clamp((doubleValue() - mMinValue) / range, 0.0, 1.0);
}

NSRect NSSliderCell::knobRectFlipped(bool flipped) const {
    CGFloat start = 0, length = 0;
    knobRun(&start, &length);
    CGFloat centre = start + length * static_cast<CGFloat>(fraction());
    CGFloat k = knobThickness();
    if (trackFrame().size.height > trackFrame().size.width) {
        // Vertical: the minimum is at the bottom on the screen.
        if (flipped) centre = NSMaxY(trackFrame()) - (centre - trackFrame().origin.y);
        return NSMakeRect(trackFrame().origin.x, std::floor(centre - k / 2), trackFrame().size.width, k);
    }
    return NSMakeRect(std::floor(centre - k / 2), trackFrame().origin.y, k, trackFrame().size.height);
}

NSRect NSSliderCell::barRectFlipped(bool) const {
    if (trackFrame().size.height > trackFrame().size.width)
        return NSMakeRect(std::floor(NSMidX(trackFrame()) - kBarThickness / 2), trackFrame().origin.y, kBarThickness, trackFrame().size.height);
    return NSMakeRect(trackFrame().origin.x, std::floor(NSMidY(trackFrame()) - kBarThickness / 2), trackFrame().size.width, kBarThickness);
}

double NSSliderCell::valueAtPoint(NSPoint point) const {
    CGFloat start = 0, length = 0;
    knobRun(&start, &length);
    if (!(length > 0)) return mMinValue;
    bool vertical = trackFrame().size.height > trackFrame().size.width;
    CGFloat along = vertical ? point.y : point.x;
    if (vertical && isFlippedView()) along = NSMaxY(trackFrame()) - (along - trackFrame().origin.y);
    double f = std::clamp(static_cast<double>((along - start) / length), 0.0, 1.0);
    return mMinValue + f * (mMaxValue - mMinValue);
}

NSRect NSSliderCell::rectOfTickMarkAtIndex(NSInteger index) const {
    if (index < 0 || index >= mTickMarks) return NSZeroRect;
    CGFloat start = 0, length = 0;
    knobRun(&start, &length);
    CGFloat at = mTickMarks == 1 ? start + length / 2
                                 : start + length * static_cast<CGFloat>(index) / static_cast<CGFloat>(mTickMarks - 1);
    bool flipped = isFlippedView();
    if (trackFrame().size.height > trackFrame().size.width) {
        if (flipped) at = NSMaxY(trackFrame()) - (at - trackFrame().origin.y);
        CGFloat x = mTickPosition == NSTickMarkRight ? NSMaxX(trackFrame()) - kTickLength : trackFrame().origin.x;
        return NSMakeRect(x, std::floor(at), kTickLength, 1);
    }
    bool atLowY = (mTickPosition == NSTickMarkBelow) != flipped;
    CGFloat y = atLowY ? trackFrame().origin.y : NSMaxY(trackFrame()) - kTickLength;
    return NSMakeRect(std::floor(at), y, 1, kTickLength);
}

NSInteger NSSliderCell::indexOfTickMarkAtPoint(NSPoint point) const {
    if (mTickMarks <= 0) return -1;
    bool vertical = trackFrame().size.height > trackFrame().size.width;
    CGFloat spacing = 0, start = 0, length = 0;
    knobRun(&start, &length);
    spacing = mTickMarks > 1 ? length / static_cast<CGFloat>(mTickMarks - 1) : length;
    for (NSInteger i = 0; i < mTickMarks; ++i) {
        NSRect r = rectOfTickMarkAtIndex(i);
        CGFloat d = vertical ? std::fabs(point.y - r.origin.y) : std::fabs(point.x - r.origin.x);
        if (d <= std::max<CGFloat>(spacing / 2, 1)) return i;
    }
    return -1;
}

// -- Drawing ------------------------------------------------------------------------------------

void NSSliderCell::drawKnob(NSRect knobRect) {
    Ref<NSColor> fill = !isEnabled() ? kr::look::grey(0.9f) : isHighlighted() ? kr::look::grey(0.8f) : kr::look::grey(1);
    NSRect knob = NSInsetRect(knobRect, 1, 1);
    kr::look::drawBezel(knob, std::min(knob.size.width, knob.size.height) / 2, fill, kr::look::grey(0.5f));
}

void NSSliderCell::drawBarInside(NSRect rect, bool) {
    kr::look::drawBezel(rect, 2, isEnabled() ? kr::look::grey(0.75f) : kr::look::grey(0.88f), kr::look::grey(0.6f));
}

void NSSliderCell::drawWithFrame(NSRect frame, NSView *view) { drawInteriorWithFrame(frame, view); }

void NSSliderCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    mFrame = frame;
    bool flipped = view && view->isFlipped();
    drawBarInside(barRectFlipped(flipped), flipped);
    kr::look::grey(0.45f)->setFill();
    for (NSInteger i = 0; i < mTickMarks; ++i) NSRectFill(rectOfTickMarkAtIndex(i));
    drawKnob(knobRectFlipped(flipped));
}

NSSize NSSliderCell::cellSize() const { return NSMakeSize(100, std::max<CGFloat>(21, knobThickness())); }

id NSSliderCell::copyWithZone(void *zone) const {
    id copy = NSActionCell::copyWithZone(zone);
    if (auto *c = kr_cast<NSSliderCell>(copy.get())) {
        c->mMinValue = mMinValue;
        c->mMaxValue = mMaxValue;
        c->mAltIncrement = mAltIncrement;
        c->mTickMarks = mTickMarks;
        c->mTickPosition = mTickPosition;
        c->mTickValuesOnly = mTickValuesOnly;
        c->mKnobThickness = mKnobThickness;
        c->mFrame = mFrame;
    }
    return copy;
}

// -- The slider ---------------------------------------------------------------------------------

NSSlider::NSSlider(NSRect frame) : NSControl(frame) {}

Ref<NSCell> NSSlider::makeCell() const { return makeRef<NSSliderCell>(); }

NSSliderCell *NSSlider::sliderCell() const { return kr_cast<NSSliderCell>(cell()); }

void NSSlider::drawRect(NSRect) { cell()->drawWithFrame(bounds(), this); }

bool NSSlider::takeValueAtPoint(NSPoint point) {
    NSSliderCell *c = sliderCell();
    double v = c->valueAtPoint(point);
    if (c->allowsTickMarkValuesOnly()) v = c->closestTickMarkValueToValue(v);
    if (v == c->doubleValue()) return false;
    c->setDoubleValue(v);
    return true;
}

void NSSlider::mouseDown(NSEvent *event) {
    if (!isEnabled()) return;
    Ref<NSSlider> keep(this);
    Ref<NSSliderCell> c(sliderCell());
    c->setTrackFrame(bounds());
    c->setHighlighted(true);
    bool continuous = c->isContinuous();
    if (takeValueAtPoint(convertPoint(event->locationInWindow(), nullptr)) && continuous) sendAction(action(), target());
    for (;;) {
        Ref<NSEvent> e = NSApplication::sharedApplication()->nextEventMatchingMask(
            NSLeftMouseDraggedMask | NSLeftMouseUpMask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
        if (!e || e->type() == NSLeftMouseUp || !window()) break;
        if (takeValueAtPoint(convertPoint(e->locationInWindow(), nullptr)) && continuous) sendAction(action(), target());
        displayIfNeeded();
    }
    c->setHighlighted(false);
    if (!continuous) sendAction(action(), target());
}

void NSSlider::keyDown(NSEvent *event) {
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    unichar ch = chars && chars->length() ? chars->characterAtIndex(0) : 0;
    int direction = (ch == NSRightArrowFunctionKey || ch == NSUpArrowFunctionKey)    ? 1
                    : (ch == NSLeftArrowFunctionKey || ch == NSDownArrowFunctionKey) ? -1
                                                                                       : 0;
    if (direction == 0) {
        NSControl::keyDown(event);
        return;
    }
    NSSliderCell *c = sliderCell();
    double step = (c->maxValue() - c->minValue()) / 10;
    if (c->numberOfTickMarks() > 1) step = (c->maxValue() - c->minValue()) / static_cast<double>(c->numberOfTickMarks() - 1);
    if ((event->modifierFlags() & NSAlternateKeyMask) && c->altIncrementValue() > 0) step = c->altIncrementValue();
    double v = c->doubleValue() + direction * step;
    if (c->allowsTickMarkValuesOnly()) v = c->closestTickMarkValueToValue(v);
    c->setDoubleValue(v);
    sendAction(action(), target());
}
