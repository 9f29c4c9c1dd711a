#include "ui/controls/StarRatingControl.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSFont.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(StarRatingControl, NSControl)

namespace {
// The star and the dot an unset place shows.
const unichar kStar[] = {0x2605};
const unichar kDot[] = {0x00B7};
// A star is this many times the font size wide.
constexpr CGFloat kStarWidthPerPoint = 1.0;
}  // namespace

StarRatingControl::StarRatingControl(NSRect frame) : NSControl(frame) {
    mEnabledColor = NSColor::blackColor();
    mDisabledColor = NSColor::grayColor();
    setIntValue(0);
}

void StarRatingControl::setRankingValue(int value) {
    setIntValue(std::clamp(value, mMinimum, mMaximum));
    setNeedsDisplay(true);
}

void StarRatingControl::setMinimum(int minimum, int maximum) {
    mMinimum = minimum;
    mMaximum = std::max(minimum, maximum);
    setRankingValue(intValue());
}

void StarRatingControl::setDrawBorder(bool flag) {
    mDrawBorder = flag;
    setNeedsDisplay(true);
}

void StarRatingControl::setFontSize(CGFloat size) {
    mFontSize = size > 0 ? size : 11;
    setNeedsDisplay(true);
}

void StarRatingControl::setExtraSpacing(CGFloat spacing) {
    mExtraSpacing = std::max<CGFloat>(0, spacing);
    setNeedsDisplay(true);
}

void StarRatingControl::setEnabledColor(const Ref<NSColor> &enabled, const Ref<NSColor> &disabled) {
    if (enabled) mEnabledColor = enabled;
    if (disabled) mDisabledColor = disabled;
    setNeedsDisplay(true);
}

CGFloat StarRatingControl::starPitch() const { return mFontSize * kStarWidthPerPoint + mExtraSpacing; }

int StarRatingControl::valueAtPoint(NSPoint p) const {
    const CGFloat pitch = starPitch();
    if (!(pitch > 0) || p.x < 0) return mMinimum;
    const double k = std::ceil(p.x / pitch);
    return int(std::clamp<double>(k, mMinimum, mMaximum));
}

void StarRatingControl::trackTo(NSPoint p) {
    const int v = valueAtPoint(p);
    if (v == intValue()) return;
    if (mWillChangeAction) sendAction(mWillChangeAction, target());
    setRankingValue(v);
    displayIfNeeded();
}

void StarRatingControl::mouseDown(NSEvent *event) {
    if (!isEnabled()) return;
    Ref<StarRatingControl> keep(this);
    const int start = intValue();
    trackTo(convertPoint(event->locationInWindow(), nullptr));
    for (;;) {
        Ref<NSEvent> e = NSApplication::sharedApplication()->nextEventMatchingMask(
            NSLeftMouseDraggedMask | NSLeftMouseUpMask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
        if (!e || !window()) break;
        trackTo(convertPoint(e->locationInWindow(), nullptr));
        if (e->type() == NSLeftMouseUp) break;
    }
    if (intValue() != start) sendAction(action(), target());
}

void StarRatingControl::drawRect(NSRect) {
    if (mDrawBorder) {
        NSColor::grayColor()->setStroke();
        NSBezierPath::strokeRect(NSInsetRect(bounds(), 0.5, 0.5));
    }
    auto attrs = NSMutableDictionary::dictionary();
    attrs->setObject(NSFont::systemFontOfSize(mFontSize), NSFontAttributeName);
    attrs->setObject(isEnabled() ? mEnabledColor : mDisabledColor, NSForegroundColorAttributeName);
    const CGFloat pitch = starPitch();
    const CGFloat y = std::floor((bounds().size.height - mFontSize) / 2);
    for (int i = 0; i < mMaximum; ++i) {
        auto glyph = NSString::stringWithCharacters(i < intValue() ? kStar : kDot, 1);
        KRStringDrawAtPoint(glyph, NSMakePoint(i * pitch, y), attrs);
    }
}
