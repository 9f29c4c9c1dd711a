// Sliders in the dark HUD look:
//
// - HUDSlider: a one-knob slider centred on zero (by default -1 to 1) whose
//   optional label field shows the value scaled to a label range through a
//   format, or the zero string at zero. Two track styles: the whole-track
//   picture with a centre tick (the default), or a segmented track of left
//   cap, stretched fill and right cap.
// - SaturationSlider: the label shows the value as a percentage, 0 to 100.
// - HUDDirectionView: the four-arrow direction picker with HUD arrow art and
//   no bevel.
//
// The label field is an outlet the panel's builder connects (mTextField).
#pragma once

#include "ui/controls/DirectionView.h"
#include "ui/controls/ImageSlider.h"

#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/KRWeak.h"

// Draws the part of `from` that lies on the image into the matching part of
// `rect` (a source reaching beyond the image draws nothing there).
void HUDDrawImagePart(NSImage *image, NSRect rect, NSRect from, NSCompositingOperation op, CGFloat fraction);

class HUDSlider : public ImageSlider {
    KR_DECLARE_CLASS(HUDSlider, ImageSlider)
public:
    HUDSlider() : HUDSlider(NSZeroRect) {}
    explicit HUDSlider(NSRect frame);  // initWithFrame:

    // The shared art, loaded once for the process.
    static void loadArt();
    static constexpr CGFloat kTileLimit = 10000;

    bool acceptsFirstMouse(NSEvent *) override { return true; }

    void setMinLabel(float minLabel, float maxLabel, const Ref<NSString> &formatString);
    void setMinLabel(float minLabel, float maxLabel, const Ref<NSString> &formatString,
                     const Ref<NSString> &zeroString);
    Ref<NSString> formatString() const { return mFormatString; }
    Ref<NSString> zeroString() const { return mZeroString; }

    // Values below 0.001 in magnitude become 0; the label follows.
    void setCurrentValue(float value) override;
    void setSliderValue(float value, bool andSendAction);
    // Loads a value unless it equals the default in magnitude (then nothing).
    virtual void loadValue(float value);
    void resetValue() { setCurrentValue(defaultValue()); }
    float defaultValue() const { return (minValue() + maxValue()) / 2; }
    // Shows the string in the label field in the field's own text attributes.
    void setStringValue(const Ref<NSString> &string);

    void setUseSegmentedTrack(bool flag);
    bool useSegmentedTrack() const { return _useSegmentedTrack; }
    void setUseNoTickTrack();
    bool useNoTickTrack() const { return _useNoTickTrack; }
    void setLeftRightGoToEnd(bool flag) { _leftRightGoToEnd = flag; }

    Ref<NSImage> trackLeft() const { return _trackLeft; }
    void setTrackLeft(const Ref<NSImage> &image) { if (image != _trackLeft) _trackLeft = image; }
    Ref<NSImage> trackFill() const { return _trackFill; }
    void setTrackFill(const Ref<NSImage> &image) { if (image != _trackFill) _trackFill = image; }
    Ref<NSImage> trackRight() const { return _trackRight; }
    void setTrackRight(const Ref<NSImage> &image) { if (image != _trackRight) _trackRight = image; }
    Ref<NSImage> trackFull() const { return _trackFull; }
    // Also the base's background.
    void setTrackFull(const Ref<NSImage> &image);
    Ref<NSImage> knobImage() const { return mKnobImage; }

    // The step buttons beside the slider: a small step (or to the end), then
    // the down action, the action and the up action.
    void leftButtonClicked(const id &sender);
    void rightButtonClicked(const id &sender);

    void drawRect(NSRect rect) override;
    // Draws the image into the rect; with tiling, a rect 10000 points wide or
    // more is drawn in pieces of at most 10000 points from the same source.
    static void drawImage(NSImage *image, NSRect rect, NSRect fromRect, NSCompositingOperation op, CGFloat fraction,
                          bool tileIfWide);
    // Left cap, middle (tiled) and right cap across the rect, with an
    // optional symbol centred on it.
    static void _drawHorzScaledWidgetInRect(NSRect rect, NSImage *left, NSImage *center, NSImage *right,
                                            NSImage *symbol, NSCompositingOperation op, CGFloat fraction,
                                            bool reduceAntiAliasing);

    KRWeak<NSTextField> mTextField;

protected:
    // The label shows the format applied to one number.
    virtual void showLabelValue(double value);
    void showLabelFor(float value, bool positiveNeedsOneHundredth);
    void sendStepActions();

private:
    void setKnobImage(const Ref<NSImage> &image);
    void placeWholeTrack();

    float mMinLabelValue = -1;
    float mMaxLabelValue = 1;
    Ref<NSString> mFormatString;
    Ref<NSString> mZeroString;
    bool _useSegmentedTrack = false;
    bool _useNoTickTrack = false;
    Ref<NSImage> _trackLeft, _trackFill, _trackRight, _trackFull;
    bool _leftRightGoToEnd = false;
    Ref<NSImage> mKnobImage;
};

class SaturationSlider : public HUDSlider {
    KR_DECLARE_CLASS(SaturationSlider, HUDSlider)
public:
    SaturationSlider() = default;
    explicit SaturationSlider(NSRect frame) : HUDSlider(frame) {}
    // The label shows the truncated percentage of (value + 1) / 2.
    void setCurrentValue(float value) override;
    void loadValue(float value) override;
};

class HUDDirectionView : public DirectionView {
    KR_DECLARE_CLASS(HUDDirectionView, DirectionView)
public:
    HUDDirectionView() : HUDDirectionView(NSZeroRect) {}
    explicit HUDDirectionView(NSRect frame);

    void setCompositePoints() override;
    void initializeArt() override;
    Ref<NSImage> imageForIndex(int index) override;
    Ref<NSImage> _bevelImage() override { return nullptr; }
};
