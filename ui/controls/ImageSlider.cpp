#include "ui/controls/ImageSlider.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"

#include <cmath>

KR_DEFINE_CLASS(ImageSlider, NSControl)

namespace {
// The value's place along a run, 0 at the minimum; 0 for an empty range.
float runFraction(float value, float min, float max) {
    float span = max - min;
    if (!(span != 0.0f)) return 0.0f;
    float f = (value - min) / span;
    return std::isfinite(f) ? f : 0.0f;
}

float clampValue(float v, float min, float max) {
    if (min >= v) return min;
    if (max <= v) return max;
    return v;
}

bool isZeroRect(NSRect r) { return NSEqualRects(r, NSZeroRect); }
}  // namespace

ImageSlider::ImageSlider(NSRect frame) : NSControl(frame) {}

void ImageSlider::setKnob(const Ref<NSImage> &image) {
    mKnob = image;
    NSSize s = image ? image->size() : NSZeroSize;
    mKnobBounds = NSMakeRect(0, 0, s.width, s.height);
}

void ImageSlider::setOptionOneOnImage(const Ref<NSImage> &on, const Ref<NSImage> &off) {
    mOptionOneOnImage = on;
    mOptionOneOffImage = off;
}

void ImageSlider::setOptionTwoOnImage(const Ref<NSImage> &on, const Ref<NSImage> &off) {
    mOptionTwoOnImage = on;
    mOptionTwoOffImage = off;
}

float ImageSlider::_trackPointForValue(float value) const {
    float f = runFraction(value, mMinValue, mMaxValue);
    float trackWidth = static_cast<float>(mTrackRect.size.width);
    float knobWidth = static_cast<float>(mKnobRect.size.width);
    return floorf(f * (trackWidth - 4.0f) + (-0.5f * knobWidth) + 2.0f + static_cast<float>(mTrackRect.origin.x));
}

float ImageSlider::_trackPointForSecondSliderValue(float value) const {
    float f = runFraction(value, mSecondSliderMinValue, mSecondSliderMaxValue);
    float trackWidth = static_cast<float>(mSecondTrackRect.size.width);
    float knobWidth = static_cast<float>(mSecondSliderKnobRect.size.width);
    return floorf(f * trackWidth + (-0.5f * knobWidth) + static_cast<float>(mSecondTrackRect.origin.x));
}

namespace {
float valueOnTrack(float x, NSRect track, float min, float max, bool whole) {
    float width = static_cast<float>(track.size.width);
    // A zero-wide track gives the minimum (no division by zero).
    float along = width != 0.0f ? (x - static_cast<float>(track.origin.x)) / width : 0.0f;
    if (!std::isfinite(along)) along = 0.0f;
    float v = along * (max - min) + min;
    if (whole) v = static_cast<float>(std::floor(static_cast<double>(v) + 0.5));
    return v;
}
}  // namespace

float ImageSlider::_valueForTrackPoint(float x) const {
    return valueOnTrack(x, mTrackRect, mMinValue, mMaxValue, mWholeNumbersOnly);
}

float ImageSlider::_valueForSecondSliderTrackPoint(float x) const {
    return valueOnTrack(x, mSecondTrackRect, mSecondSliderMinValue, mSecondSliderMaxValue, mWholeNumbersOnly);
}

void ImageSlider::setCurrentValue(float value) {
    mCurrentValue = clampValue(value, mMinValue, mMaxValue);
    float x = _trackPointForValue(mCurrentValue) + mKnobOffset;
    float kh = static_cast<float>(mKnobBounds.size.height);
    float y = floorf(0.5f * static_cast<float>(mTrackRect.size.height) + static_cast<float>(mTrackRect.origin.y) -
                     0.5f * kh + 1.0f);
    mKnobRect = NSMakeRect(x, y, mKnobBounds.size.width, kh);
}

void ImageSlider::setCurrentValueForSecondSlider(float value) {
    mSecondSliderCurrentValue = clampValue(value, mSecondSliderMinValue, mSecondSliderMaxValue);
    float x = _trackPointForSecondSliderValue(mSecondSliderCurrentValue) + mKnobOffset;
    float kh = static_cast<float>(mKnobBounds.size.height);
    float y = floorf(0.5f * static_cast<float>(mSecondTrackRect.size.height) +
                     static_cast<float>(mSecondTrackRect.origin.y) - 0.5f * kh);
    mSecondSliderKnobRect = NSMakeRect(x, y, mKnobBounds.size.width, kh);
}

void ImageSlider::send(SEL action) {
    if (!action) return;
    NSApplication::sharedApplication()->sendAction(action, target(), this);
}

void ImageSlider::_adjustValueByMovingKnob(float x) {
    setCurrentValue(_valueForTrackPoint(x));
    setNeedsDisplay(true);
    if (mIsContinuous) send(action());
}

void ImageSlider::_adjustSecondSliderValueByMovingKnob(float x) {
    setCurrentValueForSecondSlider(_valueForSecondSliderTrackPoint(x));
    setNeedsDisplay(true);
    if (mIsContinuous) send(mSecondSliderAction);
}

void ImageSlider::mouseDown(NSEvent *event) {
    if (!isEnabled()) return;
    Ref<ImageSlider> keep(this);
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    if (mouse(p, mOptionOneRect)) return send(mOptionOneAction);
    if (mouse(p, mOptionTwoRect)) return send(mOptionTwoAction);
    if (!isZeroRect(mOptionOneRect) && p.x >= mOptionOneRect.origin.x) return;

    float d = 0.0f;
    if (mouse(p, mKnobRect))
        d = static_cast<float>(p.x - (mKnobRect.origin.x + mKnobRect.size.width * 0.5));
    else if (mouse(p, mSecondSliderKnobRect))
        d = static_cast<float>(p.x - (mSecondSliderKnobRect.origin.x + mSecondSliderKnobRect.size.width * 0.5));
    p.x -= d;

    bool second = mouse(p, NSInsetRect(mSecondTrackRect, -100, 0));
    SEL down = second ? mSecondSliderDownAction : mDownAction;
    SEL up = second ? mSecondSliderUpAction : mUpAction;
    auto move = [&](float x) {
        if (second)
            _adjustSecondSliderValueByMovingKnob(x);
        else
            _adjustValueByMovingKnob(x);
    };

    mIsChanging = true;
    if (mIsContinuous) send(down);
    float lastX = static_cast<float>(p.x);
    move(lastX);
    for (;;) {
        Ref<NSEvent> e = NSApplication::sharedApplication()->nextEventMatchingMask(
            NSLeftMouseDraggedMask | NSLeftMouseUpMask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
        if (!e || !window()) break;
        float x = static_cast<float>(convertPoint(e->locationInWindow(), nullptr).x) - d;
        if (x != lastX) {
            lastX = x;
            move(x);
        }
        if (e->type() == NSLeftMouseUp) break;
        displayIfNeeded();
    }
    if (!mIsContinuous) send(second ? mSecondSliderAction : action());
    mIsChanging = false;
    send(up);
}

void ImageSlider::drawRect(NSRect rect) {
    auto draw = [](const Ref<NSImage> &image, NSRect to, NSRect from) {
        if (!image || isZeroRect(to)) return;
        image->drawInRect(to, from, NSCompositeSourceOver, 1.0);
    };
    draw(mBackground, rect, rect);
    if (!isZeroRect(mKnobBounds)) {
        draw(mKnob, mKnobRect, mKnobBounds);
        draw(mKnob, mSecondSliderKnobRect, mKnobBounds);
    }
    draw(mOptionOneOn ? mOptionOneOnImage : mOptionOneOffImage, mOptionOneRect, NSZeroRect);
    draw(mOptionTwoOn ? mOptionTwoOnImage : mOptionTwoOffImage, mOptionTwoRect, NSZeroRect);
}
