// ImageSlider: a slider drawn entirely from the caller's images (a
// background with the track painted on it, a knob, up to two option buttons
// with on and off images). A main knob runs on a track and an optional second
// knob on a second track, each with its own range and its own down, value and
// up actions; option buttons send their own actions. A drag sends the down
// action, value actions (each move when continuous, else one at the end) and
// the up action; isChanging tells a live drag from a final value.
//
// Geometry is single precision. A range of zero width (maximum = minimum) or a
// zero-wide track puts the knob at the track's start and maps every point to
// the minimum.
#pragma once

#include "platform/AppKit/NSControl.h"
#include "platform/Graphics/NSImage.h"

class ImageSlider : public NSControl {
    KR_DECLARE_CLASS(ImageSlider, NSControl)
public:
    ImageSlider() : ImageSlider(NSZeroRect) {}
    explicit ImageSlider(NSRect frame);  // initWithFrame:

    bool isOpaque() const override { return false; }
    bool isContinuous() const { return mIsContinuous; }
    void setIsContinuous(bool flag) { mIsContinuous = flag; }
    bool isChanging() const { return mIsChanging; }

    void setBackground(const Ref<NSImage> &image) { mBackground = image; }
    void setKnob(const Ref<NSImage> &image);
    void setOptionOneOnImage(const Ref<NSImage> &on, const Ref<NSImage> &off);
    void setOptionTwoOnImage(const Ref<NSImage> &on, const Ref<NSImage> &off);
    void setTrackRect(NSRect rect) { mTrackRect = rect; }
    NSRect trackRect() const { return mTrackRect; }
    void setSecondSliderTrackRect(NSRect rect) { mSecondTrackRect = rect; }
    void setOptionOneRect(NSRect rect) { mOptionOneRect = rect; }
    void setOptionTwoRect(NSRect rect) { mOptionTwoRect = rect; }
    void setOptionOneOn(bool flag) { mOptionOneOn = flag; }
    void setOptionTwoOn(bool flag) { mOptionTwoOn = flag; }

    // The target (held weakly) and the value action are the control's own
    // (setTarget, setAction); the other actions are kept here.
    void setMouseDownAction(SEL action) { mDownAction = action; }
    void setMouseUpAction(SEL action) { mUpAction = action; }
    SEL mouseDownAction() const { return mDownAction; }
    SEL mouseUpAction() const { return mUpAction; }
    void setOptionOneAction(SEL action) { mOptionOneAction = action; }
    void setOptionTwoAction(SEL action) { mOptionTwoAction = action; }
    void setSecondSliderAction(SEL action) { mSecondSliderAction = action; }
    void setSecondSliderMouseDownAction(SEL action) { mSecondSliderDownAction = action; }
    void setSecondSliderMouseUpAction(SEL action) { mSecondSliderUpAction = action; }
    void setKnobOffset(float offset) { mKnobOffset = offset; }
    void setWholeNumbersOnly(bool flag) { mWholeNumbersOnly = flag; }

    float floatValue() const { return mCurrentValue; }
    float floatValueForSecondSlider() const { return mSecondSliderCurrentValue; }
    float minValue() const { return mMinValue; }
    float maxValue() const { return mMaxValue; }
    void setMinValue(float value) { mMinValue = value; }
    void setMaxValue(float value) { mMaxValue = value; }
    float secondSliderMinValue() const { return mSecondSliderMinValue; }
    float secondSliderMaxValue() const { return mSecondSliderMaxValue; }
    void setSecondSliderMinValue(float value) { mSecondSliderMinValue = value; }
    void setSecondSliderMaxValue(float value) { mSecondSliderMaxValue = value; }
    // Clamp the value and place the knob; no redrawing, no action. Derived
    // sliders add to it (a drag moves the knob through it).
    virtual void setCurrentValue(float value);
    void setCurrentValueForSecondSlider(float value);

    NSRect knobRect() const { return mKnobRect; }
    NSRect knobBounds() const { return mKnobBounds; }
    NSRect secondSliderKnobRect() const { return mSecondSliderKnobRect; }

    float _trackPointForValue(float value) const;
    float _trackPointForSecondSliderValue(float value) const;
    float _valueForTrackPoint(float x) const;
    float _valueForSecondSliderTrackPoint(float x) const;
    void _adjustValueByMovingKnob(float x);
    void _adjustSecondSliderValueByMovingKnob(float x);

    void mouseDown(NSEvent *event) override;
    void drawRect(NSRect rect) override;
    void parentViewWillResize() {}
    void parentViewDidResize() {}

private:
    void send(SEL action);

    Ref<NSImage> mBackground, mKnob;
    Ref<NSImage> mOptionOneOffImage, mOptionOneOnImage, mOptionTwoOffImage, mOptionTwoOnImage;
    NSRect mTrackRect = NSZeroRect, mSecondTrackRect = NSZeroRect;
    NSRect mKnobBounds = NSZeroRect, mKnobRect = NSZeroRect, mSecondSliderKnobRect = NSZeroRect;
    NSRect mOptionOneRect = NSZeroRect, mOptionTwoRect = NSZeroRect;
    float mCurrentValue = 50, mSecondSliderCurrentValue = 50;
    float mMinValue = 0, mSecondSliderMinValue = 0;
    float mMaxValue = 100, mSecondSliderMaxValue = 100;
    SEL mSecondSliderAction, mDownAction, mSecondSliderDownAction, mUpAction, mSecondSliderUpAction;
    SEL mOptionOneAction, mOptionTwoAction;
    bool mIsChanging = false;
    bool mIsContinuous = true;
    bool mWholeNumbersOnly = false;
    float mKnobOffset = 0;
    bool mOptionOneOn = false, mOptionTwoOn = false;
};
