// A multi-phase animation of grid cells: an ordered list of phases, each with
// a duration and the start and end values of the cells it moves. A driver
// (an NSAnimation subclass of the grid) hands the overall progress 0...1 to
// processAnimation, which finds the phase it falls in and gives that phase
// its own progress 0...1. Grid phases subclass KRAnimationPhase and do the
// drawing in processAnimation.
//
// Boundaries go to the earlier phase; a phase of zero length after another
// is never called (its point belongs to the phase before); a first phase of
// zero length is called with 1.0 at progress 0. The total duration is summed
// once and kept until a phase is added or removed. Nothing is locked: the
// phases must be complete before the driver starts, which may then run on a
// thread of its own.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSGeometry.h"

#include <cstdint>
#include <vector>

// One animated cell.
struct KRAnimationObject {
    int32_t layoutIndex;
    int32_t photoKey;
    int32_t rollKey;
    bool useRects;
    bool useAlpha;
    bool usePoint;
    NSRect startDrawRect;
    NSRect endDrawRect;
    NSRect startFullRect;
    NSRect endFullRect;
    int32_t wrapStyle;  // 0 none, 1 left, 2 right
    float startAlpha;
    float endAlpha;
    NSPoint startPoint;
    NSPoint endPoint;
};

class KRAnimationPhase : public NSObject {
    KR_DECLARE_CLASS(KRAnimationPhase, NSObject)
public:
    KRAnimationPhase() = default;
    static Ref<KRAnimationPhase> phase() { return makeRef<KRAnimationPhase>(); }

    float duration() const { return mDuration; }
    void setDuration(float seconds) { mDuration = seconds; }
    // The records themselves (callers change them in place).
    std::vector<KRAnimationObject> &objects() { return mObjects; }
    virtual int objectCount() const { return static_cast<int>(mObjects.size()); }
    // Appends a copy of the record.
    void addObject(const KRAnimationObject *object);
    // Every record's start values become its end values.
    virtual void copyEndsToBegins();
    // A new phase of the receiver's class with the same duration and records.
    id copyWithZone(void *zone) const override;
    // The phase's own progress 0...1; `context` is the driver's (the view).
    virtual void processAnimation(float progress, void *context) {}
    Ref<NSString> description() const override;

private:
    float mDuration = 0;
    std::vector<KRAnimationObject> mObjects;
};

class KRAnimation : public NSObject {
    KR_DECLARE_CLASS(KRAnimation, NSObject)
public:
    KRAnimation() = default;
    static Ref<KRAnimation> animation() { return makeRef<KRAnimation>(); }

    void addPhase(const Ref<KRAnimationPhase> &phase);
    void removePhase(KRAnimationPhase *phase);
    // A copy of the last phase whose start values are its end values,
    // appended (nil when there is no phase). The caller sets its duration
    // and end values.
    KRAnimationPhase *addPhaseStartingAtEndOfLastPhase();
    int phaseCount() const { return static_cast<int>(mPhases.size()); }
    KRAnimationPhase *phaseAtIndex(int index) const;
    float totalDuration();
    void processAnimation(float progress, void *context);
    Ref<NSString> description() const override;

private:
    std::vector<Ref<KRAnimationPhase>> mPhases;
    float mTotalDuration = 0;  // 0: not summed yet
};
