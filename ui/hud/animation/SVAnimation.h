// SVAnimation: the kit's timer-driven animation. It advances a progress from
// 0 to 1 over a duration, maps it through a timing curve, fires progress marks
// and chained starts and stops of other animations, and tells its delegate
// when it starts, stops and ends. It draws nothing: subclasses override
// setCurrentProgress to apply each step (SVMultiWindowAnimation).
//
// Blocking modes: 0 runs the calling thread's run loop in the private mode
// "SVAnimationRunLoopMode" (only the animation's timer fires) until this
// animation stops; 1 schedules the timer on the calling thread's run loop and
// returns; 2 runs mode 0 on a thread of its own, where every step and delegate
// message then happens; 3 only marks the animation as running.
//
// A running animation holds itself; the hold is let go once the outermost
// engine call that stopped it has returned. Delegate and chained animations
// are weak. Non-finite durations, frame rates and progress values are
// ignored (progress NaN reads 0); a duration of 0 ends on the first step.
// A stop sent from another thread than the one running the animation is
// carried out by the running thread.
#pragma once

#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSTimer.h"

#include <atomic>
#include <mutex>

class NSRunLoop;
class SVAnimation;

enum SVAnimationCurve { SVAnimationEaseInOut = 0, SVAnimationEaseIn = 1, SVAnimationEaseOut = 2, SVAnimationLinear = 3 };
enum SVAnimationBlockingMode { SVAnimationBlocking = 0, SVAnimationNonblocking = 1, SVAnimationNonblockingThreaded = 2 };

inline constexpr NSStringConstant SVAnimationRunLoopMode{"SVAnimationRunLoopMode"};
inline constexpr NSStringConstant SVAnimationProgressMarkNotification{"SVAnimationProgressMarkNotification"};
inline constexpr NSStringConstant SVAnimationProgressMark{"SVAnimationProgressMark"};

// The delegate's messages. A delegate declares which it answers through
// respondsTo (all of them by default); the animation asks once, when the
// delegate is set.
class SVAnimationDelegate {
public:
    enum Message : unsigned {
        ShouldStart = 1u << 0,
        DidStop = 1u << 1,
        DidEnd = 1u << 2,
        ValueForProgress = 1u << 3,
        DidReachProgressMark = 1u << 4,
    };
    virtual ~SVAnimationDelegate() = default;
    virtual unsigned respondsTo() const { return ShouldStart | DidStop | DidEnd | DidReachProgressMark; }
    virtual bool animationShouldStart(SVAnimation *animation) { return true; }
    virtual void animationDidStop(SVAnimation *animation) {}
    virtual void animationDidEnd(SVAnimation *animation) {}
    virtual float animationValueForProgress(SVAnimation *animation, float progress) { return progress; }
    virtual void animationDidReachProgressMark(SVAnimation *animation, float progress) {}
};

// One chain entry: starts or stops `animation` when the owning animation's
// progress reaches `progress`.
class SVTargetAnimationInfo : public NSObject {
    KR_DECLARE_CLASS(SVTargetAnimationInfo, NSObject)
public:
    SVTargetAnimationInfo() = default;
    SVTargetAnimationInfo(SVAnimation *animation, float progress, bool start);

    SVAnimation *animation() const { return mAnimation.get(); }
    float floatValue() const { return mProgress; }
    bool start() const { return mStart; }
    void startOrStopTargetAnimation();

    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;
    Ref<NSString> description() const override;

private:
    KRWeak<SVAnimation> mAnimation;
    float mProgress = 0;
    bool mStart = false;
};

class SVAnimation : public NSObject {
    KR_DECLARE_CLASS(SVAnimation, NSObject)
public:
    enum StopReason { Stopped = 0, Ended = 1, Released = 2 };

    SVAnimation() : SVAnimation(1.0, SVAnimationEaseInOut) {}
    // initWithDuration:animationCurve:
    SVAnimation(double duration, SVAnimationCurve curve);
    ~SVAnimation() override;

    void startAnimation();
    void stopAnimation() { _stopAnimation(Stopped); }
    bool isAnimating() const { return mAnimating.load(); }

    float currentProgress() const { return mProgress.load(); }
    virtual void setCurrentProgress(float progress);
    float currentValue() const;

    double duration() const { return mDuration.load(); }
    void setDuration(double duration);
    float frameRate() const { return mFrameRate; }
    void setFrameRate(float rate);
    SVAnimationCurve animationCurve() const { return static_cast<SVAnimationCurve>(mCurve); }
    void setAnimationCurve(int curve) { mCurve = static_cast<uint8_t>(curve); }
    SVAnimationBlockingMode animationBlockingMode() const { return static_cast<SVAnimationBlockingMode>(mBlockingMode); }
    void setAnimationBlockingMode(int mode) { mBlockingMode = static_cast<uint8_t>(mode & 3); }

    NSObject *delegate() const { return mDelegate.get(); }
    void setDelegate(NSObject *delegate);

    // Copies of the plain marks (chain entries left out).
    Ref<NSArray> progressMarks() const;
    // Replaces the plain marks (any values); chain entries stay.
    void setProgressMarks(const Ref<NSArray> &marks);
    void addProgressMark(float mark);  // ignored outside 0...1
    void removeProgressMark(float mark);

    void startWhenAnimation(SVAnimation *animation, float progress);
    void stopWhenAnimation(SVAnimation *animation, float progress);
    void clearStartAnimation();
    void clearStopAnimation();

    // Modes of the non-blocking timer (nil: default, modal panel, event tracking).
    virtual Ref<NSArray> runLoopModesForAnimating() const { return nullptr; }

    id copyWithZone(void *zone) const override;
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;

    // -- Machinery (also used by chain entries and subclasses) --
    // A hook run when the animation starts; nothing here.
    virtual void _startAnimation() {}
    void _stopAnimation(StopReason reason);
    void _addTargetAnimation(SVAnimation *animation, bool start, float progress);
    void _removeTargetAnimation(SVAnimation *animation, bool start);
    float _progressForAnimation(SVAnimation *animation, bool start) const;
    void _clearAllTargetAnimations();
    // The timer interval the next start uses.
    double timerInterval() const;

protected:
    // The blocking mode a start runs in: the set one here.
    virtual int blockingModeForRun() const { return mBlockingMode; }
    // Run by every stop (ended, stopped or released) before the delegate
    // hears of it; nothing here.
    virtual void animationWillFinish(StopReason reason) {}

private:
    Ref<NSTimer> createTimer();
    void runBlocking();
    void startRunningNonBlocking();
    void runInNewThread();
    void advanceTime();
    void fireMarks(float progress);
    void sortMarks();
    bool stopRequestedElsewhere();
    SVAnimationDelegate *delegateFor(unsigned message) const;

    std::atomic<double> mDuration{1.0};
    std::atomic<float> mProgress{0};
    float mFrameRate = 0;
    KRWeak<NSObject> mDelegate;
    unsigned mDelegateFlags = 0;
    Ref<NSTimer> mTimer;
    double mStartTime = 0;
    Ref<NSMutableArray> mProgressMarks;
    KRWeak<SVAnimation> mStartAnimation;
    KRWeak<SVAnimation> mStopAnimation;
    size_t mNextProgressMark = 0;
    uint8_t mCurve = 0;
    uint8_t mBlockingMode = 0;
    uint32_t mReserved[4] = {0, 0, 0, 0};

    std::atomic<bool> mAnimating{false};
    std::atomic<bool> mStopRequested{false};
    bool mBlocking = false;         // a blocking run of this animation holds its loop in the private mode
    unsigned mRunNumber = 0;        // each blocking run ends only on its own stop
    Ref<SVAnimation> mRunning;      // the hold of a running animation
    mutable std::mutex mLoopMutex;  // guards mLoop and mThreadPending for stops from other threads
    Ref<NSRunLoop> mLoop;           // the loop running the animation
    bool mThreadPending = false;    // a threaded run whose thread has not taken its loop yet
};
