// The drop-hole animation of the grid component: the per-cell records of a
// phase, the phase that turns them into the grid's displacement map, and the
// clock that drives it on a thread of its own.
//
// The clock's thread never waits for the main thread: each step and the end
// are posted there and applied only while the grid still plays that clock.
// Stopping detaches the grid, stops the clock and waits for its thread to
// finish, so a grid freed mid-animation is never called again.
#pragma once

#include "ui/controls/KRAnimation.h"

#include "platform/AppKit/NSAnimation.h"
#include "platform/Foundation/NSGeometry.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// How one cell is drawn while the grid animates.
struct AnimationAdjustments {
    float xOffset = 0;
    float yOffset = 0;
    float alpha = 1;
    bool dragged = false;  // drawn without its photo
    bool wrapped = false;  // drawn a second time at the wrap offsets
    float wrapXOffset = 0;
    float wrapYOffset = 0;
};
using CGVAnimationAdjustments = AnimationAdjustments;

// One animated cell of a phase.
struct EventViewAnimationObject {
    int32_t cellIndex = 0;
    // 0 straight; 1 to an earlier row (leaves left, enters from the right);
    // 2 to a later row (leaves right, enters from the left); else in place.
    int32_t wrap = 0;
    float startXOffset = 0, endXOffset = 0;
    float startYOffset = 0, endYOffset = 0;
    float startAlpha = 1, endAlpha = 1;
    bool dragged = false;
};

// What a clock plays for: its steps and its end, on the main thread.
class AnimatorClient {
public:
    virtual ~AnimatorClient() = default;
    virtual void applyAnimatorValue(NSAnimation *animator, float value) = 0;
    virtual void animatorDidFinish(NSAnimation *animator) = 0;
};

// What a phase needs of the grid it moves.
class AnimatedGrid : public AnimatorClient {
public:
    virtual float animatedGridWidth() const = 0;
    virtual NSRect animatedCellRect(int32_t index) const = 0;
    virtual std::map<int32_t, AnimationAdjustments> &animationDisplacement() = 0;
};

class EventViewAnimationPhase : public KRAnimationPhase {
    KR_DECLARE_CLASS(EventViewAnimationPhase, KRAnimationPhase)
public:
    EventViewAnimationPhase() = default;

    id copyWithZone(void *zone) const override;
    void addObject(const EventViewAnimationObject *object);
    std::vector<EventViewAnimationObject> *objects() { return &_evaoObjects; }
    int objectCount() const override { return int(_evaoObjects.size()); }
    void copyEndsToBegins() override;
    Ref<NSString> description() const override;
    // Rebuilds the grid's displacement map (`context`: the AnimatedGrid) at
    // the phase's own progress.
    void processAnimation(float progress, void *context) override;

private:
    std::vector<EventViewAnimationObject> _evaoObjects;
};

// The container grid's phase: the same records and processing.
class ContainerGridAnimationPhase : public EventViewAnimationPhase {
    KR_DECLARE_CLASS(ContainerGridAnimationPhase, EventViewAnimationPhase)
public:
    ContainerGridAnimationPhase() = default;
};

// Where a clock's posted steps find their client; cleared on the main thread
// when the client stops playing the clock.
struct AnimatorTarget {
    AnimatorClient *grid = nullptr;
};

// The animation clock of the grids: the photo grid's event animation and the
// grid component's drops.
class KRAnimator : public NSAnimation, public NSAnimationDelegate {
    KR_DECLARE_CLASS(KRAnimator, NSAnimation)
public:
    KRAnimator() : KRAnimator(0.1, NSAnimationEaseInOut) {}
    KRAnimator(NSTimeInterval duration, NSAnimationCurve curve);

    // `keepAlive`, when given, is held from here until the end has reached
    // the main thread, and let go there (a client that must see its end).
    void playFor(AnimatorClient *grid, Ref<NSObject> keepAlive = nullptr);
    // Detaches the grid, stops the clock and waits (up to a second) for its
    // thread to be done. Main thread.
    void stopAndJoin();

    void setCurrentProgress(NSAnimationProgress progress) override;
    void animationDidStop(NSAnimation *) override { finished(); }
    void animationDidEnd(NSAnimation *) override { finished(); }

private:
    void finished();

    std::shared_ptr<AnimatorTarget> mTarget = std::make_shared<AnimatorTarget>();
    Ref<NSObject> mKeepAlive;
    std::mutex mMutex;
    std::condition_variable mDone;
    bool mStarted = false, mFinished = false;
};
