// NSAnimation: a progress value that runs from 0 to 1 over a duration, mapped
// through a curve, with progress marks and a delegate. It draws nothing:
// subclasses override setCurrentProgress to apply each step.
//
// Blocking modes: NSAnimationBlocking runs the calling thread's run loop in a
// private mode (only the animation's timer fires; no events are handled)
// until the animation ends or stops; NSAnimationNonblocking schedules the
// timer on the calling thread's run loop (runLoopModesForAnimating, by
// default the default, modal-panel and event-tracking modes) and returns at
// once; NSAnimationNonblockingThreaded runs the blocking loop on a thread of
// its own, where the delegate and setCurrentProgress are then called.
// Steps follow the run loop's clock (KRClock).
//
// A running animation holds itself until it stops. The delegate is not
// retained.
#pragma once

#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSTimer.h"

#include <atomic>
#include <mutex>
#include <vector>

class NSAnimation;
class NSRunLoop;

enum NSAnimationCurve { NSAnimationEaseInOut = 0, NSAnimationEaseIn = 1, NSAnimationEaseOut = 2, NSAnimationLinear = 3 };

enum NSAnimationBlockingMode {
    NSAnimationBlocking = 0,
    NSAnimationNonblocking = 1,
    NSAnimationNonblockingThreaded = 2,
};

using NSAnimationProgress = float;

// The value of a timing curve (0 ease-in-out, 1 ease-in, 2 ease-out, 3
// linear: the sin² forms) at progress p; other curves answer p itself.
double KRAnimationCurveValue(int curve, double p);

inline constexpr NSStringConstant NSAnimationProgressMarkNotification{"NSAnimationProgressMarkNotification"};
inline constexpr NSStringConstant NSAnimationProgressMark{"NSAnimationProgressMark"};

// The delegate's messages; the defaults are the answers of a delegate that
// implements none.
class NSAnimationDelegate {
public:
    virtual ~NSAnimationDelegate() = default;
    virtual bool animationShouldStart(NSAnimation *animation) { return true; }
    // Stopped by stopAnimation before its end.
    virtual void animationDidStop(NSAnimation *animation) {}
    // Progress reached 1.
    virtual void animationDidEnd(NSAnimation *animation) {}
    // Answers YES and sets *value to replace the curve for `progress`.
    virtual bool animationValueForProgress(NSAnimation *animation, NSAnimationProgress progress, float *value) {
        return false;
    }
    virtual void animationDidReachProgressMark(NSAnimation *animation, NSAnimationProgress progress) {}
};

class NSAnimation : public NSObject {
    KR_DECLARE_CLASS(NSAnimation, NSObject)
public:
    NSAnimation() : NSAnimation(1.0, NSAnimationEaseInOut) {}
    // initWithDuration:animationCurve:
    NSAnimation(NSTimeInterval duration, NSAnimationCurve curve);
    ~NSAnimation() override;

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return mAnimating.load(); }

    NSAnimationProgress currentProgress() const { return mProgress.load(); }
    // Clamps to 0...1 and stores; while running, moves the animation's clock
    // to the progress and fires the marks it passed.
    virtual void setCurrentProgress(NSAnimationProgress progress);
    // The curve (or the delegate's value) at the current progress.
    float currentValue() const;

    NSTimeInterval duration() const { return mDuration; }
    // Negative durations are ignored; a running animation already past the
    // new length jumps to its end.
    void setDuration(NSTimeInterval duration);
    // Steps per second (0: 60; at most 60); read at start.
    float frameRate() const { return mFrameRate; }
    void setFrameRate(float rate);
    NSAnimationCurve animationCurve() const { return mCurve; }
    void setAnimationCurve(NSAnimationCurve curve) { mCurve = curve; }
    NSAnimationBlockingMode animationBlockingMode() const { return mBlockingMode; }
    void setAnimationBlockingMode(NSAnimationBlockingMode mode) { mBlockingMode = mode; }
    NSObject *delegate() const { return mDelegate.get(); }
    void setDelegate(NSObject *delegate) { mDelegate = delegate; }

    // Marks (NSNumber) in ascending order.
    Ref<NSArray> progressMarks() const;
    void setProgressMarks(const Ref<NSArray> &marks);
    // Ignored outside 0...1.
    void addProgressMark(NSAnimationProgress mark);
    void removeProgressMark(NSAnimationProgress mark);

    // The modes of the non-blocking timer (nil: default, modal panel, event
    // tracking).
    virtual Ref<NSArray> runLoopModesForAnimating() const { return nullptr; }

private:
    enum class StopReason { Stopped, Ended };
    NSAnimationDelegate *delegateProtocol() const;
    Ref<NSTimer> makeTimer();
    void runBlocking();
    void advanceTime();
    void stop(StopReason reason);
    void fireMarks(NSAnimationProgress progress);

    NSTimeInterval mDuration;
    NSAnimationCurve mCurve;
    NSAnimationBlockingMode mBlockingMode = NSAnimationBlocking;
    float mFrameRate = 0;
    KRWeak<NSObject> mDelegate;
    std::atomic<float> mProgress{0};
    std::atomic<bool> mAnimating{false};
    std::atomic<bool> mStopRequested{false};
    bool mBlockingRun = false;  // the running thread's loop runs in the private mode
    NSTimeInterval mStartTime = 0;          // where progress 0 lies on the clock
    std::vector<NSAnimationProgress> mMarks;  // sorted
    size_t mNextMark = 0;
    Ref<NSTimer> mTimer;
    Ref<NSRunLoop> mRunLoop;   // the loop the animation runs on
    Ref<NSAnimation> mRunning;  // holds the animation while it runs
    bool mOnOwnThread = false;         // a threaded run, from its start until its thread is done
    mutable std::mutex mRunLoopMutex;  // guards mRunLoop and mOnOwnThread for stops from other threads
};
