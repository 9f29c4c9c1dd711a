// NSSliderCell and NSSlider: a value between a minimum and a maximum set by
// dragging a knob along a bar, horizontal or (taller than wide) vertical.
//
// The knob's centre runs from half a knob from the track's start to half a
// knob from its end; a range of zero width (maximum = minimum) or a track no
// longer than the knob puts the knob at the start. A press on the bar moves
// the knob there and the drag follows; values outside the range are clamped,
// and with allowsTickMarkValuesOnly each value goes through
// closestTickMarkValueToValue (a named hook subclasses override). A
// continuous slider sends its action at every change of value during the
// drag; one that is not sends it once when the mouse goes up. Tick marks
// are spread evenly over the knob's run, below (or right of) the bar by
// default. Named hooks: knobRectFlipped, barRectFlipped (the parts' rects),
// drawKnob and drawBarInside.
#pragma once

#include "platform/AppKit/NSControl.h"

#include <algorithm>

enum NSTickMarkPosition { NSTickMarkBelow = 0, NSTickMarkAbove = 1, NSTickMarkLeft = 1, NSTickMarkRight = 0 };

class NSSliderCell : public NSActionCell {
    KR_DECLARE_CLASS(NSSliderCell, NSActionCell)
public:
    NSSliderCell();

    double minValue() const { return mMinValue; }
    void setMinValue(double value);
    double maxValue() const { return mMaxValue; }
    void setMaxValue(double value);
    double altIncrementValue() const { return mAltIncrement; }
    void setAltIncrementValue(double value) { mAltIncrement = value; }
    // Values are kept within the range.
    void setObjectValue(const id &value) override;
    // Whether the slider runs vertically (its control view taller than wide).
    bool isVertical() const;

    // -- Tick marks --
    NSInteger numberOfTickMarks() const { return mTickMarks; }
    void setNumberOfTickMarks(NSInteger count);
    NSTickMarkPosition tickMarkPosition() const { return mTickPosition; }
    void setTickMarkPosition(NSTickMarkPosition position) { mTickPosition = position; changed(); }
    bool allowsTickMarkValuesOnly() const { return mTickValuesOnly; }
    void setAllowsTickMarkValuesOnly(bool flag) { mTickValuesOnly = flag; }
    double tickMarkValueAtIndex(NSInteger index) const;
    virtual double closestTickMarkValueToValue(double value) const;
    // The mark's rect in the frame last drawn or tracked (zero when out of range).
    virtual NSRect rectOfTickMarkAtIndex(NSInteger index) const;
    // The mark nearest a point of the control (within half a mark spacing), or -1.
    NSInteger indexOfTickMarkAtPoint(NSPoint point) const;

    // -- Parts --
    virtual CGFloat knobThickness() const { return mKnobThickness; }
    void setKnobThickness(CGFloat thickness) { mKnobThickness = std::max<CGFloat>(1, thickness); changed(); }
    // The knob and the bar in the frame last drawn or tracked.
    virtual NSRect knobRectFlipped(bool flipped) const;
    virtual NSRect barRectFlipped(bool flipped) const;
    // The value at a point of the control along the knob's run.
    double valueAtPoint(NSPoint point) const;
    virtual void drawKnob(NSRect knobRect);
    void drawKnob() { drawKnob(knobRectFlipped(controlView() && isFlippedView())); }
    virtual void drawBarInside(NSRect rect, bool flipped);

    void drawWithFrame(NSRect frame, NSView *view) override;
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    NSSize cellSize() const override;
    // Remembers the frame the parts are measured in.
    void setTrackFrame(NSRect frame) { mFrame = frame; }
    NSRect trackFrame() const;
    id copyWithZone(void *zone) const override;

private:
    bool isFlippedView() const;
    // Where the knob's centre runs: start and length along the axis.
    void knobRun(CGFloat *start, CGFloat *length) const;
    double fraction() const;
    double mMinValue = 0, mMaxValue = 1, mAltIncrement = 0;
    NSInteger mTickMarks = 0;
    NSTickMarkPosition mTickPosition = NSTickMarkBelow;
    bool mTickValuesOnly = false;
    CGFloat mKnobThickness = 14;
    NSRect mFrame = NSZeroRect;
};

class NSSlider : public NSControl {
    KR_DECLARE_CLASS(NSSlider, NSControl)
public:
    NSSlider() = default;
    explicit NSSlider(NSRect frame);
    Ref<NSCell> makeCell() const override;
    NSSliderCell *sliderCell() const;

    double minValue() const { return sliderCell()->minValue(); }
    void setMinValue(double value) { sliderCell()->setMinValue(value); }
    double maxValue() const { return sliderCell()->maxValue(); }
    void setMaxValue(double value) { sliderCell()->setMaxValue(value); }
    double altIncrementValue() const { return sliderCell()->altIncrementValue(); }
    void setAltIncrementValue(double value) { sliderCell()->setAltIncrementValue(value); }
    NSInteger numberOfTickMarks() const { return sliderCell()->numberOfTickMarks(); }
    void setNumberOfTickMarks(NSInteger count) { sliderCell()->setNumberOfTickMarks(count); }
    NSTickMarkPosition tickMarkPosition() const { return sliderCell()->tickMarkPosition(); }
    void setTickMarkPosition(NSTickMarkPosition p) { sliderCell()->setTickMarkPosition(p); }
    bool allowsTickMarkValuesOnly() const { return sliderCell()->allowsTickMarkValuesOnly(); }
    void setAllowsTickMarkValuesOnly(bool flag) { sliderCell()->setAllowsTickMarkValuesOnly(flag); }
    double tickMarkValueAtIndex(NSInteger index) const { return sliderCell()->tickMarkValueAtIndex(index); }
    double closestTickMarkValueToValue(double value) const { return sliderCell()->closestTickMarkValueToValue(value); }
    NSRect rectOfTickMarkAtIndex(NSInteger index) const { return sliderCell()->rectOfTickMarkAtIndex(index); }
    NSInteger indexOfTickMarkAtPoint(NSPoint point) const { return sliderCell()->indexOfTickMarkAtPoint(point); }
    CGFloat knobThickness() const { return sliderCell()->knobThickness(); }
    void setKnobThickness(CGFloat thickness) { sliderCell()->setKnobThickness(thickness); }
    bool isVertical() const { return sliderCell()->isVertical(); }

    // Follows the mouse until it goes up (see above).
    void mouseDown(NSEvent *event) override;
    // The arrows move by a tenth of the range (by the alternate increment
    // with Option when one is set), or to the next tick mark.
    void keyDown(NSEvent *event) override;
    bool acceptsFirstResponder() const override { return isEnabled(); }
    bool showsFocusRing() const override { return true; }
    void drawRect(NSRect dirtyRect) override;

private:
    // Sets the value from a point, through the tick-mark hook; YES when it changed.
    bool takeValueAtPoint(NSPoint point);
};
