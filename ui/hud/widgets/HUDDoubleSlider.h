// HUDDoubleSlider: the levels control in the HUD look: a black knob (the
// left value), a white knob (the right value) and, in three-knob mode, a
// grey middle knob over a track picture along the top edge, with two label
// fields (outlets the builder connects) showing the left and right values as
// percentages of the maximum.
//
// A range of zero width (maximum = minimum) or a zero-wide track puts every
// knob at the track's start and maps every point to the minimum.
#pragma once

#include "platform/AppKit/NSControl.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Graphics/NSImage.h"

class HUDDoubleSlider : public NSControl {
    KR_DECLARE_CLASS(HUDDoubleSlider, NSControl)
public:
    HUDDoubleSlider() : HUDDoubleSlider(NSZeroRect) {}
    explicit HUDDoubleSlider(NSRect frame);  // initWithFrame:

    // The shared art, loaded once for the process.
    static void loadArt();

    void setCurrentLeftValue(float value);
    void setCurrentRightValue(float value);
    void setCurrentCenterValue(float value);
    float leftFloatValue() const { return mCurrentLeftValue; }
    float rightFloatValue() const { return mCurrentRightValue; }
    float centerFloatValue() const { return mCurrentCenterValue; }
    float floatValue() const { return mCurrentRightValue; }
    void setMinValue(float value) { mMinValue = value; }
    void setMaxValue(float value) { mMaxValue = value; }
    float minValue() const { return mMinValue; }
    float maxValue() const { return mMaxValue; }

    // Plain stores; the target is not retained.
    void setAction(SEL action) { mAction = action; }
    void setMouseUpAction(SEL action) { mMouseUpAction = action; }
    void setMouseDownAction(SEL action) { mMouseDownAction = action; }
    void setTarget(NSObject *target) { mTarget = target; }
    void setBackground(const Ref<NSImage> &image) { mBackground = image; }
    void setTrackRect(NSRect rect) { mTrackRect = rect; }
    NSRect trackRect() const { return mTrackRect; }
    NSRect leftKnobRect() const { return mLeftKnobRect; }
    NSRect centerKnobRect() const { return mCenterKnobRect; }
    NSRect rightKnobRect() const { return mRightKnobRect; }

    // Show the string in a label field in that field's own text attributes.
    void setLeftStringValue(const Ref<NSString> &string);
    void setRightStringValue(const Ref<NSString> &string);

    void resetValues();
    void resetCenterValue();
    // Sets each value that differs in magnitude from its end of the range,
    // then (when one was set) redraws and sends the action.
    void loadValuesForLeft(float left, float right);
    // Redraws at once and sends the action.
    void sendAction();
    using NSControl::sendAction;

    void enterThreeKnobMode();
    void exitThreeKnobMode();
    bool isThreeKnobMode() const { return mThreeKnobMode; }
    bool isChanging() const { return mIsChanging; }
    bool isOpaque() const override { return false; }
    bool isContinuous() const { return true; }
    void parentViewWillResize() {}
    void parentViewDidResize() {}
    void leftButtonClicked(const id &) {}
    void rightButtonClicked(const id &) {}

    // The knob's left edge for a value, and the value at a knob centre.
    float _trackPointForValue(float value) const;
    float _valueForTrackPoint(float x) const;
    void _adjustValueByMovingKnob(float x);

    void mouseDown(NSEvent *event) override;
    void drawRect(NSRect rect) override;

    KRWeak<NSTextField> mLeftTextField, mRightTextField;

private:
    enum Knob { kLeft, kCenter, kRight };
    NSRect knobRectForValue(float value) const;
    void showPercent(NSTextField *field, float value);
    void send(SEL action);
    Knob knobAt(NSPoint p) const;
    void knobLimits(Knob knob, CGFloat *lo, CGFloat *hi) const;
    void setKnobValue(Knob knob, float value);
    float knobValue(Knob knob) const;

    Ref<NSImage> mBackground;
    NSRect mTrackRect = NSZeroRect;
    NSRect mRightKnobRect = NSZeroRect, mLeftKnobRect = NSZeroRect, mCenterKnobRect = NSZeroRect;
    float mCurrentRightValue = 1, mCurrentLeftValue = 0, mCurrentCenterValue = 0.5f;
    float mMinValue = -1, mMaxValue = 1;
    SEL mAction, mMouseUpAction, mMouseDownAction;
    KRWeak<NSObject> mTarget;
    bool mIsChanging = false;
    bool mIsChangingLeft = false, mIsChangingMiddle = false;
    bool mThreeKnobMode = true;
};
