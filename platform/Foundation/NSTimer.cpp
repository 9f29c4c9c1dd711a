#include "platform/Foundation/NSTimer.h"

#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"

#include <cmath>

KR_DEFINE_CLASS(NSTimer, NSObject)

namespace {
constexpr NSTimeInterval kMinimumInterval = 0.0001;
}

NSTimer::~NSTimer() = default;

Ref<NSTimer> NSTimer::make(NSTimeInterval fireTime, NSTimeInterval interval, bool repeats)
{
    auto t = makeRef<NSTimer>();
    if (!(interval > 0))
        interval = kMinimumInterval;
    t->mFireTime = fireTime;
    t->mRepeats = repeats;
    t->mInterval = repeats ? interval : 0;
    return t;
}

Ref<NSTimer> NSTimer::timerWithTimeInterval(NSTimeInterval interval, const id &target, SEL selector,
                                            const id &userInfo, bool repeats)
{
    auto t = make(KRClock::current().now() + std::max(interval, 0.0), interval, repeats);
    t->mTarget = target;
    t->mSelector = selector;
    t->mUserInfo = userInfo;
    return t;
}

Ref<NSTimer> NSTimer::timerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block)
{
    auto t = make(KRClock::current().now() + std::max(interval, 0.0), interval, repeats);
    t->mBlock = std::move(block);
    return t;
}

Ref<NSTimer> NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval interval, const id &target, SEL selector,
                                                     const id &userInfo, bool repeats)
{
    auto t = timerWithTimeInterval(interval, target, selector, userInfo, repeats);
    NSRunLoop::currentRunLoop()->addTimer(t.get(), NSDefaultRunLoopMode);
    return t;
}

Ref<NSTimer> NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block)
{
    auto t = timerWithTimeInterval(interval, repeats, std::move(block));
    NSRunLoop::currentRunLoop()->addTimer(t.get(), NSDefaultRunLoopMode);
    return t;
}

void NSTimer::callout()
{
    Ref<NSTimer> keep(this);
    Block block;
    id target, argument;
    SEL selector;
    {
        std::lock_guard<std::mutex> g(mMutex);
        if (mIsPerformRequest) {
            target = mPerformTarget;
            selector = mPerformSelector;
            argument = mPerformArgument;
        } else {
            block = mBlock;
            target = mTarget;
            selector = mSelector;
            argument = keep;
        }
    }
    if (block)
        block(this);
    else if (target && selector)
        target->performSelector(selector, argument);
}

void NSTimer::fire()
{
    if (!isValid())
        return;
    Ref<NSTimer> keep(this);
    struct AfterFire {
        NSTimer *t;
        ~AfterFire()
        {
            if (!t->mRepeats)
                t->invalidate();
        }
    } after{this};
    callout();
}

void NSTimer::fireFromLoop(NSTimeInterval now)
{
    Ref<NSTimer> keep(this);
    {
        std::lock_guard<std::mutex> g(mMutex);
        if (!isValid() || mFiring)
            return;
        mFiring = true;
        if (mRepeats) {
            NSTimeInterval next = mFireTime + mInterval;
            if (next <= now)
                next = mFireTime + mInterval * (std::floor((now - mFireTime) / mInterval) + 1);
            mFireTime = next;
        }
    }
    struct AfterFire {
        NSTimer *t;
        ~AfterFire()
        {
            {
                std::lock_guard<std::mutex> g(t->mMutex);
                t->mFiring = false;
            }
            if (!t->mRepeats)
                t->invalidate();
        }
    } after{this};
    callout();
}

void NSTimer::invalidate()
{
    id target, userInfo, performTarget, performArgument;
    Block block;
    {
        std::lock_guard<std::mutex> g(mMutex);
        if (!mValid.exchange(false, std::memory_order_acq_rel))
            return;
        // Let go of what the timer holds outside the lock (a release may run
        // arbitrary code).
        target = std::move(mTarget);
        userInfo = std::move(mUserInfo);
        performTarget = std::move(mPerformTarget);
        performArgument = std::move(mPerformArgument);
        block = std::move(mBlock);
        if (mLoop)
            mLoop->timerRescheduled();
    }
}

Ref<NSDate> NSTimer::fireDate() const { return NSDate::dateWithTimeIntervalSinceReferenceDate(fireTime()); }

void NSTimer::setFireDate(const NSDate *date)
{
    if (date)
        setFireTime(date->timeIntervalSinceReferenceDate());
}

NSTimeInterval NSTimer::fireTime() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return mFireTime;
}

void NSTimer::setFireTime(NSTimeInterval t)
{
    std::lock_guard<std::mutex> g(mMutex);
    mFireTime = t;
    if (mLoop)
        mLoop->timerRescheduled();
}

NSTimeInterval NSTimer::timeInterval() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return mInterval;
}

id NSTimer::userInfo() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return mUserInfo;
}
