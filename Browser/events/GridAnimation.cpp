#include "Browser/events/GridAnimation.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSString.h"

#include <chrono>
#include <string>

KR_DEFINE_CLASS(EventViewAnimationPhase, KRAnimationPhase)
KR_DEFINE_CLASS(ContainerGridAnimationPhase, EventViewAnimationPhase)
KR_DEFINE_CLASS(KRAnimator, NSAnimation)

// ---- Phases

id EventViewAnimationPhase::copyWithZone(void *zone) const {
    Ref<EventViewAnimationPhase> copy = kr_cast<EventViewAnimationPhase>(KRAnimationPhase::copyWithZone(zone));
    if (copy) copy->_evaoObjects = _evaoObjects;
    return id(copy);
}

void EventViewAnimationPhase::addObject(const EventViewAnimationObject *object) {
    if (object) _evaoObjects.push_back(*object);
}

void EventViewAnimationPhase::copyEndsToBegins() {
    for (EventViewAnimationObject &o : _evaoObjects) {
        o.startXOffset = o.endXOffset;
        o.startYOffset = o.endYOffset;
        o.startAlpha = o.endAlpha;
    }
}

Ref<NSString> EventViewAnimationPhase::description() const {
    std::string s = NSString::stringWithFormat("    %@ <<<\n", NSObject::description())->UTF8String();
    s += NSString::stringWithFormat("      Duration: %g sec\n", double(duration()))->UTF8String();
    s += NSString::stringWithFormat("      Objects: %i\n", objectCount())->UTF8String();
    int n = 0;
    for (const EventViewAnimationObject &o : _evaoObjects) {
        s += NSString::stringWithFormat("      Object: %i <<<\n", n++)->UTF8String();
        s += NSString::stringWithFormat("        Cell Index: %i\n", o.cellIndex)->UTF8String();
        s += NSString::stringWithFormat("        Wrap: %i\n", o.wrap)->UTF8String();
        s += NSString::stringWithFormat("        Start X Offset: %g\n", double(o.startXOffset))->UTF8String();
        s += NSString::stringWithFormat("        End X Offset: %g\n", double(o.endXOffset))->UTF8String();
        s += NSString::stringWithFormat("        Start Y Offset: %g\n", double(o.startYOffset))->UTF8String();
        s += NSString::stringWithFormat("        End Y Offset: %g\n", double(o.endYOffset))->UTF8String();
        s += NSString::stringWithFormat("        Start Alpha: %g\n", double(o.startAlpha))->UTF8String();
        s += NSString::stringWithFormat("        End Alhpha: %g\n", double(o.endAlpha))->UTF8String();
        s += "      >>>\n";
    }
    return NSString::stringWithUTF8String(s + "    >>>\n");
}

namespace {

// A cell that changes rows travels the distance D out through one side of
// the grid while its second drawing comes in through the other, ending at
// the record's end offsets. Single-precision, in this order.
AnimationAdjustments adjustmentAt(const EventViewAnimationObject &o, float t, const AnimatedGrid &grid) {
    AnimationAdjustments a;
    a.alpha = o.startAlpha + (o.endAlpha - o.startAlpha) * t;
    a.dragged = o.dragged;
    const float w = grid.animatedGridWidth();
    switch (o.wrap) {
    case 0:
        a.xOffset = o.startXOffset + (o.endXOffset - o.startXOffset) * t;
        a.yOffset = o.startYOffset + (o.endYOffset - o.startYOffset) * t;
        break;
    case 1: {
        const float cx = float(grid.animatedCellRect(o.cellIndex).origin.x);
        const float d = (w - (cx + o.endXOffset)) + cx;
        a.xOffset = o.startXOffset - t * d;
        a.yOffset = o.startYOffset;
        a.wrapped = true;
        a.wrapXOffset = o.endXOffset + (1 - t) * d;
        a.wrapYOffset = o.endYOffset;
        break;
    }
    case 2: {
        const float cx = float(grid.animatedCellRect(o.cellIndex).origin.x);
        const float d = (cx + o.endXOffset) + (w - cx);
        a.xOffset = o.startXOffset + t * d;
        a.yOffset = o.startYOffset;
        a.wrapped = true;
        a.wrapXOffset = o.endXOffset - (1 - t) * d;
        a.wrapYOffset = o.endYOffset;
        break;
    }
    default: break;
    }
    return a;
}

}  // namespace

void EventViewAnimationPhase::processAnimation(float t, void *context) {
    auto *grid = static_cast<AnimatedGrid *>(context);
    if (!grid) return;
    std::map<int32_t, AnimationAdjustments> &map = grid->animationDisplacement();
    map.clear();
    for (const EventViewAnimationObject &o : _evaoObjects) map.emplace(o.cellIndex, adjustmentAt(o, t, *grid));
}

// ---- The clock

KRAnimator::KRAnimator(NSTimeInterval duration, NSAnimationCurve curve) : NSAnimation(duration, curve) {}

void KRAnimator::playFor(AnimatorClient *grid, Ref<NSObject> keepAlive) {
    mTarget->grid = grid;
    mKeepAlive = std::move(keepAlive);
    setDelegate(this);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStarted = true;
    }
    startAnimation();
}

// Each step carries its value to the main thread; there it is applied only
// while the grid still plays this clock.
void KRAnimator::setCurrentProgress(NSAnimationProgress progress) {
    NSAnimation::setCurrentProgress(progress);
    if (!isAnimating()) return;
    const float value = currentValue();
    std::shared_ptr<AnimatorTarget> target = mTarget;
    Ref<NSAnimation> self(this);
    NSRunLoop::mainRunLoop()->performInModes([target, self, value] {
        if (target->grid) target->grid->applyAnimatorValue(self.get(), value);
    });
}

void KRAnimator::finished() {
    std::shared_ptr<AnimatorTarget> target = mTarget;
    Ref<NSAnimation> self(this);
    NSRunLoop::mainRunLoop()->performInModes([target, self, kept = std::move(mKeepAlive)] {
        if (target->grid) target->grid->animatorDidFinish(self.get());
    });
    std::lock_guard<std::mutex> lock(mMutex);
    mFinished = true;
    mDone.notify_all();
}

void KRAnimator::stopAndJoin() {
    mTarget->grid = nullptr;
    stopAnimation();
    std::unique_lock<std::mutex> lock(mMutex);
    // The clock's thread waits for nobody: it is done within a step.
    mDone.wait_for(lock, std::chrono::seconds(1), [this] { return !mStarted || mFinished; });
}
