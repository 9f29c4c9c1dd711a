#include "ui/controls/SmallViews.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

namespace {
double now() { return KRClock::current().now(); }
double easeInOut(double t) { return 0.5 - 0.5 * std::cos(t * M_PI); }
const double kValueTick = 0.03, kFadeTick = 0.015, kMaxStepPerTick = 0.03;
const double kFullThreshold = 1.0000001192092896, kFullReached = 0.9999998807907104;
const double kBarFadeSpan = 0.8, kFullStart = 0.19999999999999996;
}  // namespace

// ---- AboutView

KR_DEFINE_CLASS(AboutView, NSView)
KR_METHODS(AboutView) { cls.addMethod("appSwitchOut:", &AboutView::appSwitchOut); }

void AboutView::awakeFromNib() {
    if (!mVersionText) return;
    Ref<NSString> version = StringUtil::stringWithKey("CFBundleVersion"_ns);
    Ref<NSString> format = StringUtil::localizedString("AboutFormat"_ns);
    if (!format || format->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceCharacterSet())->length() == 0)
        format = "%@"_ns;  // no string table: the version alone
    mVersionText->setStringValue(NSString::localizedStringWithFormat(format, version ? version : ""_ns));
}

void AboutView::mouseDown(NSEvent *) { NSApplication::sharedApplication()->abortModal(); }

void AboutView::appSwitchOut(NSNotification *) {
    auto app = NSApplication::sharedApplication();
    if (window() && app->modalWindow() == window()) app->abortModal();
}

// ---- BackgroundColorView

KR_DEFINE_CLASS(BackgroundColorView, NSView)

void BackgroundColorView::setBackgroundColor(const Ref<NSColor> &color) {
    mBackgroundColor = color;
    setNeedsDisplay(true);
}

NSRect BackgroundColorView::fillRectForDirtyRect(NSRect dirty) const {
    NSRect b = bounds(), i = mInsetRect;
    NSRect r = NSMakeRect(b.origin.x + i.origin.x, b.origin.y + i.origin.y, b.size.width + (i.size.width - i.origin.x),
                          b.size.height + (i.size.height - i.origin.y));
    return NSIntersectionRect(r, dirty);
}

void BackgroundColorView::viewDidEndLiveResize() {
    NSView::viewDidEndLiveResize();
    setNeedsDisplay(true);
}

void BackgroundColorView::drawRect(NSRect dirtyRect) {
    NSRect r = fillRectForDirtyRect(dirtyRect);
    if (mPunchThrough && window()) {
        (window()->backgroundColor() ? window()->backgroundColor() : NSColor::clearColor())->setFill();
        NSRectFill(r);
    }
    if (mBackgroundColor) {
        mBackgroundColor->setFill();
        NSRectFill(r);
    }
}

// ---- DiscSpaceGaugeView

KR_DEFINE_CLASS(DiscSpaceGaugeView, NSView)

DiscSpaceGaugeView::DiscSpaceGaugeView(NSRect frame)
    : NSView(frame),
      mEmptyImage(NSImage::imageNamed("cdwell_empty"_ns)),
      mBarImage(NSImage::imageNamed("cdwell_bar"_ns)),
      mFullImage(NSImage::imageNamed("cdwell_full"_ns)),
      mMainRunLoop(NSRunLoop::currentRunLoop()) {}

DiscSpaceGaugeView::~DiscSpaceGaugeView() {
    stop(mAnimateTimer);
    stop(mFullAnimTimer);
}

double DiscSpaceGaugeView::fraction() const { return mMaxValue > 0 ? mDoubleValue / mMaxValue : 0; }

void DiscSpaceGaugeView::stop(KRWeak<NSTimer> &timer) {
    if (NSTimer *t = timer.get()) t->invalidate();
    timer = nullptr;
}

Ref<NSTimer> DiscSpaceGaugeView::makeTimer(NSTimeInterval interval, void (DiscSpaceGaugeView::*step)()) {
    KRWeak<DiscSpaceGaugeView> weak(this);
    auto timer = NSTimer::timerWithTimeInterval(interval, true, [weak, step](NSTimer *) {
        if (Ref<DiscSpaceGaugeView> view = weak.strong()) (view.get()->*step)();
    });
    for (const KRRunLoopMode &mode : {KRRunLoopMode(NSDefaultRunLoopMode), KRRunLoopMode(NSEventTrackingRunLoopMode),
                                      KRRunLoopMode(NSModalPanelRunLoopMode)})
        mMainRunLoop->addTimer(timer.get(), mode);
    return timer;
}

void DiscSpaceGaugeView::setDoubleValue(double value, bool animate) {
    if (value == mDoubleValue) return;
    if (!animate) {
        mDoubleValue = value;
        setFullImageAlpha(mMaxValue > 0 && value == mMaxValue ? 1 : 0, false);
        setAnimating(false);
    } else {
        mTargetValue = static_cast<float>(value);
        mInitialValue = static_cast<float>(mDoubleValue);
        mStartTime = now();
        mAnimationProgress = 0;
        double span = mMaxValue > 0 ? std::fabs(mTargetValue - mInitialValue) / mMaxValue : 0;
        mDuration = 0.7 * std::sqrt(span);
        double target = mMaxValue > 0 ? mTargetValue / mMaxValue : 0;
        if (target < kFullThreshold && mFullImageAlpha > 0) setFullImageAlpha(0, true);
        setAnimating(true);
    }
    setNeedsDisplay(true);
}

void DiscSpaceGaugeView::setAnimating(bool flag) {
    if (flag && !mAnimateTimer) mAnimateTimer = makeTimer(kValueTick, &DiscSpaceGaugeView::animateValue);
    if (!flag) stop(mAnimateTimer);
}

void DiscSpaceGaugeView::animateValue() {
    double span = mMaxValue > 0 ? std::fabs(mTargetValue - mInitialValue) / mMaxValue : 0;
    double t = now();
    double p = mDuration > 0 ? (t - mStartTime) / mDuration : 1;
    if (span > 0 && (p - mAnimationProgress) * span > kMaxStepPerTick) {
        p = mAnimationProgress + kMaxStepPerTick / span;
        mStartTime = t - p * mDuration;
    }
    mAnimationProgress = static_cast<float>(t - mStartTime > mDuration || !(mDuration > 0) ? 1 : std::min(p, 1.0));
    double eased = easeInOut(mAnimationProgress);
    mDoubleValue = mInitialValue + (mTargetValue - mInitialValue) * eased;
    setNeedsDisplay(true);
    if (eased < 1) return;
    mDoubleValue = mTargetValue;
    if (mMaxValue > 0 && mTargetValue / mMaxValue > kFullReached) setFullImageAlpha(1, true);
    setAnimating(false);
}

void DiscSpaceGaugeView::setFullImageAlpha(double alpha, bool animate) {
    if (!animate) {
        mFullImageAlpha = alpha;
        mFullAnim.duration = 0;
        setNeedsDisplay(true);
        stop(mFullAnimTimer);
        return;
    }
    double t = now();
    double current = mFullAnim.duration > 0
                         ? mFullAnim.i + (mFullAnim.f - mFullAnim.i) * std::min(1.0, (t - mFullAnim.startTime) / mFullAnim.duration)
                         : mFullImageAlpha;  // no fade runs: the opacity shown
    mFullAnim.startTime = t;
    mFullAnim.i = current;
    mFullAnim.f = alpha;
    mFullAnim.duration = std::fabs(alpha - current) * 0.5;
    if (!(mFullAnim.duration > 0)) return setFullImageAlpha(alpha, false);  // nothing to fade
    if (!mFullAnimTimer) mFullAnimTimer = makeTimer(kFadeTick, &DiscSpaceGaugeView::animateFullImage);
}

void DiscSpaceGaugeView::animateFullImage() {
    double t = mFullAnim.duration > 0 ? std::min(1.0, (now() - mFullAnim.startTime) / mFullAnim.duration) : 1;
    double eased = easeInOut(t);
    mFullImageAlpha = mFullAnim.i + eased * (mFullAnim.f - mFullAnim.i);
    setNeedsDisplay(true);
    if (eased < 1) return;
    stop(mFullAnimTimer);
    mFullAnim.duration = 0;
}

void DiscSpaceGaugeView::takeDoubleValueFrom(const id &sender) {
    auto *control = kr_cast<NSControl>(sender.get());
    if (!control) return;
    auto *slider = kr_cast<NSSlider>(sender.get());
    bool ticks = slider && slider->numberOfTickMarks() > 0;
    setDoubleValue(control->floatValue(), ticks);
}

void DiscSpaceGaugeView::drawRect(NSRect) {
    if (!mEmptyImage) return;
    NSSize e = mEmptyImage->size();
    CGFloat radius = e.width * std::sqrt(2.0) / 2;
    NSPoint centre = KRRectCenterPoint(bounds());
    NSRect imageRect = KRRectCenteredOnPoint(NSMakeRect(0, 0, e.width, e.height), centre);
    NSRect whole = NSMakeRect(0, 0, e.width, e.height);
    mEmptyImage->drawInRect(imageRect, whole, NSCompositeSourceOver, 1.0);
    double sweep = 360.0 * fraction() * (mClockwise ? -1 : 1);
    if (sweep == 0) return;  // an empty wedge clips everything away
    NSGraphicsContext::saveGraphicsState();
    auto wedge = NSBezierPath::bezierPath();
    double start = mZeroAngle * 180.0 / M_PI;
    wedge->moveToPoint(centre);
    wedge->appendBezierPathWithArcWithCenter(centre, radius, start, start + sweep, mClockwise);
    wedge->closePath();
    wedge->addClip();
    double a = mFullImageAlpha;
    if (mBarImage && a < kBarFadeSpan) mBarImage->drawInRect(imageRect, whole, NSCompositeSourceOver, a <= 0 ? 1 : 1 - a / kBarFadeSpan);
    if (mFullImage && a > kFullStart) mFullImage->drawInRect(imageRect, whole, NSCompositeSourceOver, (a - kFullStart) / kBarFadeSpan);
    NSGraphicsContext::restoreGraphicsState();
}

// ---- ExtendedScrollView

KR_DEFINE_CLASS(ExtendedScrollView, NSScrollView)

NSSize ExtendedScrollView::frameSizeForContentSize(NSSize contentSize, bool h, bool v, NSBorderType border) {
    NSSize s = NSScrollView::frameSizeForContentSize(contentSize, h, v, border);
    return NSMakeSize(s.width + 4, s.height + 4);
}

NSSize ExtendedScrollView::contentSizeForFrameSize(NSSize frameSize, bool h, bool v, NSBorderType border) {
    NSSize s = NSScrollView::contentSizeForFrameSize(frameSize, h, v, border);
    return NSMakeSize(s.width - 4, s.height - 4);
}

void ExtendedScrollView::tile() {
    NSScrollView::tile();
    if (NSView *clip = contentView()) clip->setFrame(NSInsetRect(clip->frame(), 2, 2));
}

void ExtendedScrollView::drawRect(NSRect dirtyRect) {
    NSScrollView::drawRect(dirtyRect);
    auto *focused = window() ? kr_cast<NSView>(static_cast<NSObject *>(window()->firstResponder())) : nullptr;
    if (!focused || !focused->isDescendantOf(this) || !contentView()) return;
    kr::look::accent()->setFill();
    NSFrameRectWithWidth(NSInsetRect(contentView()->frame(), -2, -2), 2);
}

// ---- SeparatorBar

KR_DEFINE_CLASS(SeparatorBar, NSView)

void SeparatorBar::drawRect(NSRect) {
    // The lines lie on the bar's own edges, whatever part is redrawn.
    NSRect b = bounds();
    CGFloat top = isFlipped() ? NSMinY(b) : NSMaxY(b) - 1;
    CGFloat bottom = isFlipped() ? NSMaxY(b) - 1 : NSMinY(b);
    NSColor::colorWithCalibratedWhite(0.3984375, 1)->setFill();
    NSRectFill(NSMakeRect(b.origin.x, top, b.size.width, 1));
    NSColor::colorWithCalibratedWhite(0.9375, 1)->setFill();
    NSRectFill(NSMakeRect(b.origin.x, bottom, b.size.width, 1));
}

// ---- DividedTableView

KR_DEFINE_CLASS(DividedTableView, NSTableView)

void DividedTableView::setTitle(const Ref<NSAttributedString> &title, float topInset, float leftInset,
                                float rightSpaceAfter) {
    mTitle = title;
    mTitleWidth = title ? static_cast<float>(title->size().width) : 0;
    mTitleFromTop = topInset;
    mTitleLeftInset = leftInset;
    mTitleRightSpaceAfter = rightSpaceAfter;
}

void DividedTableView::setSpacingAboveLine(float above, float line, float belowLine, float right) {
    mHeightAboveLine = above;
    mHeightOfLine = line;
    mHeightBelowLine = belowLine;
    mWidthRightOfLine = right;
    mDividerHeight = above + line + belowLine;
}

NSRect DividedTableView::rectOfRow(NSInteger row) const {
    NSRect r = NSTableView::rectOfRow(row);
    if (mDividerLocation >= 0 && row > mDividerLocation) r.origin.y += mDividerHeight;
    return r;
}

NSInteger DividedTableView::rowAtPoint(NSPoint point) const {
    if (mDividerLocation >= 0) {
        NSRect d = NSTableView::rectOfRow(mDividerLocation);
        if (point.y >= NSMaxY(d)) point.y -= mDividerHeight;
    }
    return NSTableView::rowAtPoint(point);
}

NSRect DividedTableView::dividerBarRect() const {
    if (mDividerLocation < 0) return NSZeroRect;
    NSRect d = rectOfRow(mDividerLocation);
    NSRect bar = NSMakeRect(d.origin.x, NSMaxY(d) + mHeightAboveLine, d.size.width, mHeightOfLine);
    if (mTitle) {
        CGFloat shift = mTitleLeftInset + mTitleWidth + mTitleRightSpaceAfter;
        bar.origin.x += shift;
        bar.size.width -= shift + mWidthRightOfLine;
    }
    return bar;
}

void DividedTableView::drawRect(NSRect dirtyRect) {
    NSTableView::drawRect(dirtyRect);
    if (mDividerLocation < 0) return;
    NSRect d = rectOfRow(mDividerLocation);
    if (mDividerColor) {
        mDividerColor->setFill();
        NSRectFill(dividerBarRect());
    }
    if (mTitle) mTitle->drawAtPoint(NSMakePoint(d.origin.x + mTitleLeftInset, NSMaxY(d) + mTitleFromTop));
}
