// NSTimer: a one-shot or repeating timer fired by the run loop it is scheduled on.
//
// A timer keeps its target (and user info) until it is invalidated; a one-shot
// timer invalidates itself after firing. A repeating timer's next fire date is
// the first multiple of its interval after the present (missed firings are
// skipped, not made up). Intervals of 0 or less count as 0.1 ms.
#pragma once

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSObject.h"

#include <atomic>
#include <functional>
#include <mutex>

class NSDate;
class NSRunLoop;

class NSTimer : public NSObject {
    KR_DECLARE_CLASS(NSTimer, NSObject)
public:
    using Block = std::function<void(NSTimer *timer)>;

    NSTimer() = default;
    ~NSTimer() override;

    // Sends `selector` (taking the timer as its argument) to `target`; made and
    // scheduled on the current run loop in the default mode.
    static Ref<NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval, const id &target, SEL selector,
                                                       const id &userInfo, bool repeats);
    static Ref<NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block);
    // The same, not scheduled (add it with NSRunLoop::addTimer).
    static Ref<NSTimer> timerWithTimeInterval(NSTimeInterval interval, const id &target, SEL selector,
                                              const id &userInfo, bool repeats);
    static Ref<NSTimer> timerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block);

    // Fires now (the fire date is not changed); a one-shot timer is then
    // invalidated. Nothing happens on an invalid timer.
    void fire();
    // Takes the timer out of its run loop and lets go of its target and user info.
    void invalidate();
    bool isValid() const { return mValid.load(std::memory_order_acquire); }

    Ref<NSDate> fireDate() const;
    void setFireDate(const NSDate *date);
    // The fire date as seconds since the reference date.
    NSTimeInterval fireTime() const;
    void setFireTime(NSTimeInterval t);
    // The repeat interval; 0 for a one-shot timer.
    NSTimeInterval timeInterval() const;
    id userInfo() const;

private:
    friend class NSRunLoop;
    friend class NSObject;
    friend struct KRTimerAccess;
    static Ref<NSTimer> make(NSTimeInterval fireTime, NSTimeInterval interval, bool repeats);
    void fireFromLoop(NSTimeInterval now);  // run by the loop's thread
    void callout();

    mutable std::mutex mMutex;  // guards everything below that is not atomic
    std::atomic<bool> mValid{true};
    bool mRepeats = false;
    bool mFiring = false;
    NSTimeInterval mInterval = 0;
    NSTimeInterval mFireTime = 0;
    unsigned long long mSequence = 0;  // scheduling order, for timers due at the same time
    id mTarget;
    SEL mSelector;
    id mUserInfo;
    Block mBlock;
    NSRunLoop *mLoop = nullptr;           // the loop it is scheduled on (not retained)
    std::vector<std::string> mModes;      // its modes in that loop

    // A delayed perform of NSObject (cancelPreviousPerformRequestsWithTarget).
    bool mIsPerformRequest = false;
    id mPerformTarget;
    SEL mPerformSelector;
    id mPerformArgument;
};
