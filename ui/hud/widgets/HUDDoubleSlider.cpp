#include "ui/hud/widgets/HUDDoubleSlider.h"

#include "ui/hud/widgets/HUDSliders.h"

#include "Utils/StringUtil.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"

#include <cfloat>
#include <cmath>

KR_DEFINE_CLASS(HUDDoubleSlider, NSControl)

namespace {

struct LevelsArt {
    Ref<NSImage> track, black, white, grey;
};

LevelsArt &levelsArt() {
    static LevelsArt art;
    return art;
}

NSSize knobSize() { return levelsArt().white ? levelsArt().white->size() : NSZeroSize; }

float clampValue(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// How far the tracking area reaches beyond the track on every side.
constexpr CGFloat kTrackingSlop = 100;

}  // namespace

void HUDDoubleSlider::loadArt() {
    static const bool loaded = [] {
        LevelsArt &art = levelsArt();
        art.track = NSImage::imageNamed("hud_slider-track"_ns);
        art.black = NSImage::imageNamed("hud_slider-knobBlack-N"_ns);
        art.white = NSImage::imageNamed("hud_slider-knobWhite-N"_ns);
        art.grey = NSImage::imageNamed("hud_slider-knobGray-N"_ns);
        return true;
    }();
    (void)loaded;
}

HUDDoubleSlider::HUDDoubleSlider(NSRect frame) : NSControl((loadArt(), frame)) {
    mBackground = levelsArt().track;
    const NSSize track = mBackground ? mBackground->size() : NSZeroSize, knob = knobSize();
    mTrackRect = NSMakeRect(knob.width / 2, frame.size.height - track.height, frame.size.width - knob.width,
                            track.height);
    setCurrentRightValue(1);
    setCurrentLeftValue(0);
    setCurrentCenterValue(0.5f);
}

// -- Values ------------------------------------------------------------------------------------

float HUDDoubleSlider::_trackPointForValue(float v) const {
    const float range = mMaxValue - mMinValue;
    float share = range != 0 ? (v - mMinValue) / range : 0;
    if (!std::isfinite(share)) share = 0;
    return std::floor(share * float(mTrackRect.size.width) - float(knobSize().width) / 2 + float(mTrackRect.origin.x));
}

float HUDDoubleSlider::_valueForTrackPoint(float x) const {
    const float width = float(mTrackRect.size.width);
    float along = width != 0 ? (x - float(mTrackRect.origin.x)) / width : 0;
    if (!std::isfinite(along)) along = 0;
    return mMinValue + along * (mMaxValue - mMinValue);
}

NSRect HUDDoubleSlider::knobRectForValue(float value) const {
    const NSSize knob = knobSize();
    return NSMakeRect(_trackPointForValue(value),
                      std::floor(mTrackRect.origin.y + mTrackRect.size.height / 2 - knob.height / 2), knob.width,
                      knob.height);
}

void HUDDoubleSlider::showPercent(NSTextField *field, float value) {
    if (!field) return;
    double percent = double(value) / double(mMaxValue) * 100;
    if (!std::isfinite(percent)) percent = 0;
    field->setStringValue(NSString::stringWithFormat(StringUtil::localizedString("SliderStringFormat"_ns), percent));
    field->setNeedsDisplay(true);
}

void HUDDoubleSlider::setCurrentLeftValue(float value) {
    mCurrentLeftValue = clampValue(value, mMinValue, mMaxValue);
    mLeftKnobRect = knobRectForValue(mCurrentLeftValue);
    showPercent(mLeftTextField.get(), mCurrentLeftValue);
}

void HUDDoubleSlider::setCurrentRightValue(float value) {
    mCurrentRightValue = clampValue(value, mMinValue, mMaxValue);
    mRightKnobRect = knobRectForValue(mCurrentRightValue);
    showPercent(mRightTextField.get(), mCurrentRightValue);
}

void HUDDoubleSlider::setCurrentCenterValue(float value) {
    mCurrentCenterValue = clampValue(value, mMinValue, mMaxValue);
    mCenterKnobRect = knobRectForValue(mCurrentCenterValue);
}

void HUDDoubleSlider::setLeftStringValue(const Ref<NSString> &string) {
    if (NSTextField *field = mLeftTextField.get()) field->setStringValue(string ? string : NSString::string());
}

void HUDDoubleSlider::setRightStringValue(const Ref<NSString> &string) {
    if (NSTextField *field = mRightTextField.get()) field->setStringValue(string ? string : NSString::string());
}

void HUDDoubleSlider::resetValues() {
    setCurrentLeftValue(mMinValue);
    setCurrentRightValue(mMaxValue);
    resetCenterValue();
}

void HUDDoubleSlider::resetCenterValue() { setCurrentCenterValue((mMinValue + mMaxValue) / 2); }

void HUDDoubleSlider::loadValuesForLeft(float left, float right) {
    bool set = false;
    if (std::fabs(std::fabs(left) - std::fabs(mMinValue)) > FLT_EPSILON) {
        setCurrentLeftValue(left);
        set = true;
    }
    if (std::fabs(std::fabs(right) - std::fabs(mMaxValue)) > FLT_EPSILON) {
        setCurrentRightValue(right);
        set = true;
    }
    if (set) sendAction();
}

void HUDDoubleSlider::send(SEL action) {
    NSObject *target = mTarget.get();
    if (target && action) target->performSelector(action, self());
}

void HUDDoubleSlider::sendAction() {
    display();
    send(mAction);
}

void HUDDoubleSlider::enterThreeKnobMode() {
    mThreeKnobMode = true;
    setNeedsDisplay(true);
}

void HUDDoubleSlider::exitThreeKnobMode() {
    mThreeKnobMode = false;
    setNeedsDisplay(true);
}

void HUDDoubleSlider::setKnobValue(Knob knob, float value) {
    if (knob == kLeft)
        setCurrentLeftValue(value);
    else if (knob == kCenter)
        setCurrentCenterValue(value);
    else
        setCurrentRightValue(value);
}

float HUDDoubleSlider::knobValue(Knob knob) const {
    return knob == kLeft ? mCurrentLeftValue : knob == kCenter ? mCurrentCenterValue : mCurrentRightValue;
}

void HUDDoubleSlider::_adjustValueByMovingKnob(float x) {
    setKnobValue(mIsChangingLeft ? kLeft : mIsChangingMiddle ? kCenter : kRight, _valueForTrackPoint(x));
    setNeedsDisplay(true);
    send(mAction);
}

// -- Tracking ----------------------------------------------------------------------------------

// The knob a press takes: the one under it, else the nearest by x (the
// hidden grey knob only in three-knob mode).
HUDDoubleSlider::Knob HUDDoubleSlider::knobAt(NSPoint p) const {
    if (NSPointInRect(p, mLeftKnobRect)) return kLeft;
    if (mThreeKnobMode && NSPointInRect(p, mCenterKnobRect)) return kCenter;
    if (NSPointInRect(p, mRightKnobRect)) return kRight;
    if (!mThreeKnobMode)
        return std::fabs(p.x - NSMaxX(mLeftKnobRect)) < std::fabs(p.x - mRightKnobRect.origin.x) ? kLeft : kRight;
    const CGFloat dL = std::fabs(p.x - NSMaxX(mLeftKnobRect)), dC = std::fabs(p.x - NSMaxX(mCenterKnobRect)),
                  dR = std::fabs(p.x - NSMaxX(mRightKnobRect));
    if (dL <= dC && dL <= dR) return kLeft;
    return dC <= dR ? kCenter : kRight;
}

// How far the knob's centre may go: up to the neighbouring knobs, and the
// track's ends for the outer knobs.
void HUDDoubleSlider::knobLimits(Knob knob, CGFloat *lo, CGFloat *hi) const {
    if (knob == kLeft) {
        *lo = mTrackRect.origin.x;
        *hi = mCenterKnobRect.origin.x - mLeftKnobRect.size.width / 2;
    } else if (knob == kCenter) {
        *lo = mLeftKnobRect.origin.x + 1.5 * mCenterKnobRect.size.width;
        *hi = mRightKnobRect.origin.x - mCenterKnobRect.size.width / 2;
    } else {
        *lo = mCenterKnobRect.origin.x + 1.5 * mRightKnobRect.size.width;
        *hi = NSMaxX(mTrackRect);
    }
}

void HUDDoubleSlider::mouseDown(NSEvent *event) {
    Ref<HUDDoubleSlider> keep(this);
    mIsChanging = true;
    send(mMouseDownAction);
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    const Knob knob = knobAt(p);
    mIsChangingLeft = knob == kLeft;
    mIsChangingMiddle = knob == kCenter;
    const NSRect rect = knob == kLeft ? mLeftKnobRect : knob == kCenter ? mCenterKnobRect : mRightKnobRect;
    CGFloat lo, hi;
    knobLimits(knob, &lo, &hi);
    const float atPress = knobValue(knob);
    const CGFloat grab = NSPointInRect(p, rect) ? p.x - NSMidX(rect) : 0;
    const NSRect area = NSInsetRect(mTrackRect, -kTrackingSlop, -kTrackingSlop);
    _adjustValueByMovingKnob(float(p.x));
    CGFloat lastX = p.x;
    for (;;) {
        Ref<NSEvent> e = NSApplication::sharedApplication()->nextEventMatchingMask(
            NSLeftMouseDraggedMask | NSLeftMouseUpMask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
        if (!e || !window()) break;
        const NSPoint q = convertPoint(e->locationInWindow(), nullptr);
        if (!NSPointInRect(q, area)) {
            setKnobValue(knob, atPress);
            setNeedsDisplay(true);
            send(mAction);
        } else if (q.x != lastX) {
            lastX = q.x;
            // the upper limit wins when the limits cross
            _adjustValueByMovingKnob(float(std::min(std::max(q.x - grab, lo), hi)));
        }
        if (e->type() == NSLeftMouseUp) break;
    }
    mIsChanging = false;
    send(mMouseUpAction);
}

// -- Drawing -----------------------------------------------------------------------------------

void HUDDoubleSlider::drawRect(NSRect r) {
    if (mBackground && mTrackRect.size.width > 0) {
        const CGFloat s = mBackground->size().width / mTrackRect.size.width;
        HUDDrawImagePart(mBackground.get(), r,
                         NSMakeRect(r.origin.x - s * mTrackRect.origin.x, r.origin.y - mTrackRect.origin.y,
                                    s * r.size.width, r.size.height),
                         NSCompositeSourceOver, 1.0);
    }
    const NSRect from = NSMakeRect(0, 0, knobSize().width, knobSize().height);
    const LevelsArt &art = levelsArt();
    if (art.white) art.white->drawInRect(mRightKnobRect, from, NSCompositeSourceOver, 1.0);
    if (art.black) art.black->drawInRect(mLeftKnobRect, from, NSCompositeSourceOver, 1.0);
    if (mThreeKnobMode && art.grey) art.grey->drawInRect(mCenterKnobRect, from, NSCompositeSourceOver, 1.0);
}
