// NSStepperCell and NSStepper: two arrows that step a value up or down.
//
// A press on the upper half adds the increment, on the lower half takes it
// away, and sends the action at once; with autorepeat, holding the button
// steps again every tenth of a second after half a second while the mouse
// stays on that half. The value stays within minimum and maximum; with
// valueWraps a step past one end goes to the other.
#pragma once

#include "platform/AppKit/NSControl.h"

class NSStepperCell : public NSActionCell {
    KR_DECLARE_CLASS(NSStepperCell, NSActionCell)
public:
    NSStepperCell();
    double minValue() const { return mMinValue; }
    void setMinValue(double value) { mMinValue = value; }
    double maxValue() const { return mMaxValue; }
    void setMaxValue(double value) { mMaxValue = value; }
    double increment() const { return mIncrement; }
    void setIncrement(double value) { mIncrement = value; }
    bool valueWraps() const { return mWraps; }
    void setValueWraps(bool flag) { mWraps = flag; }
    bool autorepeat() const { return mAutorepeat; }
    void setAutorepeat(bool flag) { mAutorepeat = flag; }
    // Steps the value once up (YES) or down.
    void step(bool up);
    // The half of the frame a point lies in: 1 up, -1 down, 0 outside.
    static int partAtPoint(NSPoint point, NSRect frame, bool flipped);

    NSSize cellSize() const override { return NSMakeSize(15, 22); }
    void drawWithFrame(NSRect frame, NSView *view) override;
    id copyWithZone(void *zone) const override;
    int pressedPart() const { return mPressed; }
    void setPressedPart(int part) { mPressed = part; changed(); }

private:
    double mMinValue = 0, mMaxValue = 59, mIncrement = 1;
    bool mWraps = true;
    bool mAutorepeat = true;
    int mPressed = 0;
};

class NSStepper : public NSControl {
    KR_DECLARE_CLASS(NSStepper, NSControl)
public:
    NSStepper() = default;
    explicit NSStepper(NSRect frame) : NSControl(frame) {}
    Ref<NSCell> makeCell() const override;
    NSStepperCell *stepperCell() const;
    double minValue() const { return stepperCell()->minValue(); }
    void setMinValue(double value) { stepperCell()->setMinValue(value); }
    double maxValue() const { return stepperCell()->maxValue(); }
    void setMaxValue(double value) { stepperCell()->setMaxValue(value); }
    double increment() const { return stepperCell()->increment(); }
    void setIncrement(double value) { stepperCell()->setIncrement(value); }
    bool valueWraps() const { return stepperCell()->valueWraps(); }
    void setValueWraps(bool flag) { stepperCell()->setValueWraps(flag); }
    bool autorepeat() const { return stepperCell()->autorepeat(); }
    void setAutorepeat(bool flag) { stepperCell()->setAutorepeat(flag); }

    void mouseDown(NSEvent *event) override;
    // Up and Down step the value.
    void keyDown(NSEvent *event) override;
    bool acceptsFirstResponder() const override { return isEnabled(); }
    bool showsFocusRing() const override { return true; }
};
