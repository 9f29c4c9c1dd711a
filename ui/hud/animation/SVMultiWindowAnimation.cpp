#include "ui/hud/animation/SVMultiWindowAnimation.h"

#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(SVWindowAnimationInfo, NSObject)
KR_DEFINE_CLASS(SVWindowAnimationView, NSView)
KR_DEFINE_CLASS(SVMultiWindowAnimation, SVAnimation)

// -- One window's entry -------------------------------------------------------------------------

SVWindowAnimationInfo::SVWindowAnimationInfo(NSWindow *window, NSRect startFrame, NSRect endFrame, float startAlpha,
                                             float endAlpha, bool scaleContent)
    : mWindow(window), mStartFrame(startFrame), mEndFrame(endFrame), mStartAlpha(startAlpha), mEndAlpha(endAlpha),
      mScaleContent(scaleContent) {}

SVWindowAnimationInfo::~SVWindowAnimationInfo() { mContentViewHolder = nullptr; }

// -- Snapshot view ------------------------------------------------------------------------------

SVWindowAnimationView::SVWindowAnimationView(NSView *view) : NSView(view->frame()) {
    NSWindow *window = view->window();
    if (!window) return;
    view->display();
    CGImageRef whole = window->copyBackingImage();
    if (!whole) return;
    NSRect base = view->convertRectToView(view->bounds(), nullptr);
    CGFloat scale = window->backingScaleFactor();
    CGFloat height = static_cast<CGFloat>(CGImageGetHeight(whole));
    CGRect pixels = CGRectMake(base.origin.x * scale, height - NSMaxY(base) * scale, base.size.width * scale,
                               base.size.height * scale);
    if (CGImageRef part = CGImageCreateWithImageInRect(whole, pixels)) {
        mContent = NSBitmapImageRep::imageRepWithCGImage(part);
        CGImageRelease(part);
    }
    CGImageRelease(whole);
}

Ref<SVWindowAnimationView> SVWindowAnimationView::viewForView(NSView *view) {
    return makeRef<SVWindowAnimationView>(view);
}

void SVWindowAnimationView::drawRect(NSRect) {
    Ref<NSGraphicsContext> context = NSGraphicsContext::currentContext();
    if (!mContent || !context || !context->graphicsPort()) return;
    NSRect b = bounds();
    CGContextDrawImage(context->graphicsPort(), CGRectMake(b.origin.x, b.origin.y, b.size.width, b.size.height),
                       mContent->cgImage());
}

// -- The animation ------------------------------------------------------------------------------

SVMultiWindowAnimation::SVMultiWindowAnimation(double duration, SVAnimationCurve curve)
    : SVAnimation(duration, curve) {}

SVMultiWindowAnimation::~SVMultiWindowAnimation() {
    // Released before its end: no window keeps a snapshot or stays parked.
    for (NSUInteger i = 0; i < mInfoArray->count(); ++i)
        putContentBack(kr_cast<SVWindowAnimationInfo>(mInfoArray->objectAtIndex(i)).get(), false);
}

void SVMultiWindowAnimation::addWindow(NSWindow *window, NSRect startFrame, NSRect endFrame, float startAlpha,
                                       float endAlpha, bool scaleContent) {
    if (!window) return;
    auto info = makeRef<SVWindowAnimationInfo>(window, startFrame, endFrame, startAlpha, endAlpha, scaleContent);
    mInfoArray->addObject(info);
    if (!scaleContent || !window->contentView()) return;
    Ref<NSView> content(window->contentView());
    window->setFrame(NSMakeRect(kParkedX, endFrame.origin.y, endFrame.size.width, endFrame.size.height), false);
    window->orderBack(nullptr);
    info->setContentViewHolder(content);
    window->setContentView(SVWindowAnimationView::viewForView(content.get()));
}

SVWindowAnimationInfo *SVMultiWindowAnimation::animationInfoForWindow(NSWindow *window) const {
    for (NSUInteger i = 0; i < mInfoArray->count(); ++i) {
        auto *info = static_cast<SVWindowAnimationInfo *>(mInfoArray->objectAtIndex(i).get());
        if (info->window() == window) return info;
    }
    return nullptr;
}

float SVMultiWindowAnimation::endAlphaForWindow(NSWindow *window) const {
    SVWindowAnimationInfo *info = animationInfoForWindow(window);
    return info ? info->endAlpha() : 0.0f;
}

NSRect SVMultiWindowAnimation::blendStartRect(NSRect s, NSRect e, float f) {
    return NSMakeRect(s.origin.x + (e.origin.x - s.origin.x) * f, s.origin.y + (e.origin.y - s.origin.y) * f,
                      s.size.width + (e.size.width - s.size.width) * f,
                      s.size.height + (e.size.height - s.size.height) * f);
}

NSRect SVMultiWindowAnimation::integralRect(NSRect r) {
    CGFloat x = std::floor(r.origin.x), y = std::floor(r.origin.y);
    return NSMakeRect(x, y, std::floor(r.origin.x + r.size.width - x), std::floor(r.origin.y + r.size.height - y));
}

void SVMultiWindowAnimation::setCurrentProgress(float progress) {
    Ref<SVMultiWindowAnimation> keep(this);
    SVAnimation::setCurrentProgress(progress);
    float p = currentProgress(), v = currentValue();
    Ref<NSArray> entries = NSArray::arrayWithArray(mInfoArray);  // delegates may add windows meanwhile
    for (NSUInteger i = 0; i < entries->count(); ++i)
        applyStep(static_cast<SVWindowAnimationInfo *>(entries->objectAtIndex(i).get()), p, v);
}

namespace {
// Frames far outside any screen (a delegate's value of 1e30) are not set.
bool isPlaceable(NSRect r) {
    constexpr CGFloat kFar = 1.0e7;
    return std::fabs(r.origin.x) < kFar && std::fabs(r.origin.y) < kFar && std::fabs(r.size.width) < kFar &&
           std::fabs(r.size.height) < kFar;
}
}  // namespace

void SVMultiWindowAnimation::applyStep(SVWindowAnimationInfo *info, float progress, float value) {
    NSWindow *window = info->window();
    if (!NSEqualRects(info->startFrame(), info->endFrame())) {
        NSRect rect = blendStartRect(info->startFrame(), info->endFrame(), value);
        if (progress < 1) rect = integralRect(rect);
        if (isPlaceable(rect) && !NSEqualRects(rect, window->frame())) window->setFrame(rect, true);
    }
    if (info->scaleContent() && value == 1.0f) putContentBack(info, true);
    float alpha = std::clamp(info->startAlpha() + value * (info->endAlpha() - info->startAlpha()), 0.0f, 1.0f);
    if (std::isnan(alpha)) return;
    if (alpha != static_cast<float>(window->alphaValue())) {
        window->setAlphaValue(alpha);
        window->invalidateShadow();
    }
}

void SVMultiWindowAnimation::putContentBack(SVWindowAnimationInfo *info, bool atEnd) {
    if (!info) return;
    NSWindow *window = info->window();
    if (Ref<NSView> held = Ref<NSView>(info->contentViewHolder())) {
        info->setContentViewHolder(nullptr);
        window->setContentView(held);
    }
    if (window->frame().origin.x == kParkedX) window->setFrame(atEnd ? info->endFrame() : info->startFrame(), true);
}

int SVMultiWindowAnimation::blockingModeForRun() const {
    int mode = SVAnimation::blockingModeForRun();
    if (mode != SVAnimationNonblockingThreaded) return mode;
    NSLog("SVMultiWindowAnimation: windows are animated on the calling thread; the threaded mode runs non-blocking");
    return SVAnimationNonblocking;
}

void SVMultiWindowAnimation::animationWillFinish(StopReason reason) {
    Ref<NSArray> entries = NSArray::arrayWithArray(mInfoArray);
    for (NSUInteger i = 0; i < entries->count(); ++i)
        putContentBack(static_cast<SVWindowAnimationInfo *>(entries->objectAtIndex(i).get()), reason == Ended);
}
