#include "platform/AppKit/NSProgressIndicator.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSProgressIndicator, NSView)

KR_METHODS(NSProgressIndicator) {
    cls.addMethod("startAnimation:", &NSProgressIndicator::startAnimation);
    cls.addMethod("stopAnimation:", &NSProgressIndicator::stopAnimation);
    cls.addMethod("animate:", &NSProgressIndicator::animate);
}

NSProgressIndicator::~NSProgressIndicator() {
    if (mTimer) mTimer->invalidate();
}

// Work that reports every step of a long run sets the value far more often
// than the bar can show a change: only a new filled width is drawn.
void NSProgressIndicator::setDoubleValue(double value) {
    if (std::isnan(value)) return;
    if (value == mValue) return;
    CGFloat shown = filledWidth(fraction());
    mValue = value;
    if (!mIndeterminate && (mStyle != NSProgressIndicatorBarStyle || filledWidth(fraction()) != shown))
        setNeedsDisplay(true);
}

void NSProgressIndicator::setMinValue(double value) {
    mMinValue = value;
    setNeedsDisplay(true);
}

void NSProgressIndicator::setMaxValue(double value) {
    mMaxValue = value;
    setNeedsDisplay(true);
}

void NSProgressIndicator::setIndeterminate(bool flag) {
    if (mIndeterminate == flag) return;
    mIndeterminate = flag;
    setNeedsDisplay(true);
}

void NSProgressIndicator::setStyle(NSProgressIndicatorStyle style) {
    mStyle = style;
    if (style == NSProgressIndicatorSpinningStyle) mIndeterminate = true;
    setNeedsDisplay(true);
}

void NSProgressIndicator::setDisplayedWhenStopped(bool flag) {
    mDisplayedWhenStopped = flag;
    setNeedsDisplay(true);
}

double NSProgressIndicator::fraction() const {
    double range = mMaxValue - mMinValue;
    if (!(range > 0)) return 0;
    return std::clamp((mValue - mMinValue) / range, 0.0, 1.0);
}

void NSProgressIndicator::startAnimation(const id &) {
    if (mTimer) return;
    mPhase = 0;
    NSProgressIndicator *me = this;
    // The timer must not keep the bar alive: it is invalidated on stop and
    // in the destructor.
    mTimer = NSTimer::timerWithTimeInterval(mAnimationDelay, true, [me](NSTimer *) { me->animate(nullptr); });
    NSRunLoop::currentRunLoop()->addTimer(mTimer.get(), NSRunLoopCommonModes);
    setNeedsDisplay(true);
}

void NSProgressIndicator::stopAnimation(const id &) {
    if (!mTimer) return;
    mTimer->invalidate();
    mTimer = nullptr;
    setNeedsDisplay(true);
}

void NSProgressIndicator::animate(const id &) {
    ++mPhase;
    if (mIndeterminate || mStyle == NSProgressIndicatorSpinningStyle) setNeedsDisplay(true);
}

void NSProgressIndicator::sizeToFit() {
    if (mStyle == NSProgressIndicatorSpinningStyle) setFrameSize(NSMakeSize(32, 32));
    else setFrameSize(NSMakeSize(frame().size.width, NSProgressIndicatorPreferredThickness + 6));
}

void NSProgressIndicator::viewDidMoveToWindow() {
    if (!window()) stopAnimation(nullptr);
}

void NSProgressIndicator::drawRect(NSRect) {
    if (!mDisplayedWhenStopped && !isAnimating() && (mIndeterminate || mStyle == NSProgressIndicatorSpinningStyle))
        return;
    if (mStyle == NSProgressIndicatorSpinningStyle) drawSpinner(bounds());
    else drawBar(bounds());
}

NSRect NSProgressIndicator::barTrack(NSRect rect) {
    CGFloat thickness = std::min<CGFloat>(rect.size.height, NSProgressIndicatorPreferredThickness);
    return NSRect{{rect.origin.x, std::floor(NSMidY(rect) - thickness / 2)}, {rect.size.width, thickness}};
}

CGFloat NSProgressIndicator::filledWidth(double fraction) const {
    return std::round(NSInsetRect(barTrack(bounds()), 2, 2).size.width * static_cast<CGFloat>(fraction));
}

void NSProgressIndicator::drawBar(NSRect rect) {
    NSRect track = barTrack(rect);
    kr::look::drawBezel(track, track.size.height / 2, kr::look::grey(0.9f), kr::look::grey(0.62f));
    NSRect inner = NSInsetRect(track, 2, 2);
    if (NSIsEmptyRect(inner)) return;
    if (!mIndeterminate) {
        NSRect fill = inner;
        fill.size.width = filledWidth(fraction());
        if (fill.size.width <= 0) return;
        kr::look::accent()->setFill();
        NSBezierPath::bezierPathWithRoundedRect(fill, inner.size.height / 2, inner.size.height / 2)->fill();
        return;
    }
    // Indeterminate: diagonal stripes moving with the phase.
    NSGraphicsContext::saveGraphicsState();
    NSBezierPath::bezierPathWithRoundedRect(inner, inner.size.height / 2, inner.size.height / 2)->addClip();
    kr::look::accentLight()->setFill();
    NSRectFill(inner);
    kr::look::accent()->setFill();
    const CGFloat period = 16, shift = static_cast<CGFloat>(mPhase % 16);
    for (CGFloat x = inner.origin.x - period * 2 + shift; x < NSMaxX(inner) + period; x += period) {
        auto stripe = NSBezierPath::bezierPath();
        stripe->moveToPoint(NSMakePoint(x, inner.origin.y));
        stripe->lineToPoint(NSMakePoint(x + period / 2, inner.origin.y));
        stripe->lineToPoint(NSMakePoint(x + period / 2 + inner.size.height, NSMaxY(inner)));
        stripe->lineToPoint(NSMakePoint(x + inner.size.height, NSMaxY(inner)));
        stripe->closePath();
        stripe->fill();
    }
    NSGraphicsContext::restoreGraphicsState();
}

void NSProgressIndicator::drawSpinner(NSRect rect) {
    NSPoint c{NSMidX(rect), NSMidY(rect)};
    CGFloat r = std::min(rect.size.width, rect.size.height) / 2;
    for (int i = 0; i < 12; ++i) {
        double angle = (i * 30.0 - static_cast<double>(mPhase % 12) * 30.0) * M_PI / 180.0;
        CGFloat shade = 0.35f + 0.05f * static_cast<CGFloat>(i);
        auto spoke = NSBezierPath::bezierPath();
        spoke->moveToPoint(NSMakePoint(c.x + r * 0.45f * std::cos(angle), c.y + r * 0.45f * std::sin(angle)));
        spoke->lineToPoint(NSMakePoint(c.x + r * 0.9f * std::cos(angle), c.y + r * 0.9f * std::sin(angle)));
        spoke->setLineWidth(std::max<CGFloat>(1.5f, r / 6));
        kr::look::grey(std::min<CGFloat>(shade, 0.9f))->setStroke();
        spoke->stroke();
    }
}
