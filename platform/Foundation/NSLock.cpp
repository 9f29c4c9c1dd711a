#include "platform/Foundation/NSLock.h"

#include "platform/Foundation/NSDate.h"

KR_DEFINE_CLASS(NSLock, NSObject)
KR_DEFINE_CLASS(NSRecursiveLock, NSObject)
KR_DEFINE_CLASS(NSCondition, NSObject)
KR_DEFINE_CLASS(NSConditionLock, NSObject)

namespace {
// A nil date lies in the past: the lock is only tried.
NSTimeInterval deadlineOf(const NSDate* limit)
{
    return limit ? limit->timeIntervalSinceReferenceDate() : -KRTimeIntervalForever;
}
} // namespace

// ---- NSLock ----

void NSLock::lock()
{
    std::unique_lock<std::mutex> g(mMutex);
    mFree.wait(g, [this] { return !mHeld; });
    mHeld = true;
}

void NSLock::unlock()
{
    {
        std::lock_guard<std::mutex> g(mMutex);
        mHeld = false;
    }
    mFree.notify_one();
}

bool NSLock::tryLock()
{
    std::lock_guard<std::mutex> g(mMutex);
    if (mHeld)
        return false;
    mHeld = true;
    return true;
}

bool NSLock::lockBeforeDate(NSTimeInterval deadline)
{
    std::unique_lock<std::mutex> g(mMutex);
    if (!KRClockWaitUntil(mFree, g, deadline, [this] { return !mHeld; }))
        return false;
    mHeld = true;
    return true;
}

bool NSLock::lockBeforeDate(const NSDate* limit) { return lockBeforeDate(deadlineOf(limit)); }

void NSLock::setName(const std::string& name)
{
    std::lock_guard<std::mutex> g(mMutex);
    mName = name;
}

std::string NSLock::name() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return mName;
}

// ---- NSRecursiveLock ----

bool NSRecursiveLock::acquire(NSTimeInterval deadline)
{
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> g(mMutex);
    if (mDepth > 0 && mOwner == self) {
        ++mDepth;
        return true;
    }
    if (!KRClockWaitUntil(mFree, g, deadline, [this] { return mDepth == 0; }))
        return false;
    mOwner = self;
    mDepth = 1;
    return true;
}

void NSRecursiveLock::lock() { acquire(KRTimeIntervalForever); }

void NSRecursiveLock::unlock()
{
    {
        std::lock_guard<std::mutex> g(mMutex);
        if (mDepth == 0 || mOwner != std::this_thread::get_id())
            return;
        if (--mDepth > 0)
            return;
        mOwner = std::thread::id();
    }
    mFree.notify_one();
}

bool NSRecursiveLock::tryLock() { return acquire(-KRTimeIntervalForever); }
bool NSRecursiveLock::lockBeforeDate(NSTimeInterval deadline) { return acquire(deadline); }
bool NSRecursiveLock::lockBeforeDate(const NSDate* limit) { return acquire(deadlineOf(limit)); }

// ---- NSCondition ----

void NSCondition::lock()
{
    std::unique_lock<std::mutex> g(mMutex);
    mFree.wait(g, [this] { return !mHeld; });
    mHeld = true;
}

void NSCondition::unlock()
{
    {
        std::lock_guard<std::mutex> g(mMutex);
        mHeld = false;
    }
    mFree.notify_one();
}

bool NSCondition::waitImpl(NSTimeInterval deadline)
{
    std::unique_lock<std::mutex> g(mMutex);
    // Release the user-visible lock and start waiting in one step, so that a
    // signal sent by the next holder cannot be missed.
    mHeld = false;
    mFree.notify_one();
    ++mWaiters;
    const bool signalled = KRClockWaitUntil(mWakeup, g, deadline, [this] { return mWakeups > 0; });
    if (signalled)
        --mWakeups;
    --mWaiters;
    if (mWakeups > mWaiters)
        mWakeups = mWaiters;
    mFree.wait(g, [this] { return !mHeld; });
    mHeld = true;
    return signalled;
}

void NSCondition::wait() { waitImpl(KRTimeIntervalForever); }
bool NSCondition::waitUntilDate(NSTimeInterval deadline) { return waitImpl(deadline); }
bool NSCondition::waitUntilDate(const NSDate* limit) { return waitImpl(deadlineOf(limit)); }

void NSCondition::signal()
{
    {
        std::lock_guard<std::mutex> g(mMutex);
        if (mWakeups >= mWaiters)
            return;
        ++mWakeups;
    }
    mWakeup.notify_all();  // whichever waiter runs first takes the wake-up
}

void NSCondition::broadcast()
{
    {
        std::lock_guard<std::mutex> g(mMutex);
        mWakeups = mWaiters;
    }
    mWakeup.notify_all();
}

// ---- NSConditionLock ----

long NSConditionLock::condition() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return mCondition;
}

bool NSConditionLock::acquire(bool anyCondition, long condition, NSTimeInterval deadline)
{
    std::unique_lock<std::mutex> g(mMutex);
    auto ready = [&] { return !mHeld && (anyCondition || mCondition == condition); };
    if (!KRClockWaitUntil(mChanged, g, deadline, ready))
        return false;
    mHeld = true;
    return true;
}

void NSConditionLock::lock() { acquire(true, 0, KRTimeIntervalForever); }
void NSConditionLock::lockWhenCondition(long condition) { acquire(false, condition, KRTimeIntervalForever); }
bool NSConditionLock::tryLock() { return acquire(true, 0, -KRTimeIntervalForever); }
bool NSConditionLock::tryLockWhenCondition(long condition) { return acquire(false, condition, -KRTimeIntervalForever); }
bool NSConditionLock::lockBeforeDate(NSTimeInterval deadline) { return acquire(true, 0, deadline); }
bool NSConditionLock::lockBeforeDate(const NSDate* limit) { return acquire(true, 0, deadlineOf(limit)); }

bool NSConditionLock::lockWhenCondition(long condition, NSTimeInterval deadline)
{
    return acquire(false, condition, deadline);
}

bool NSConditionLock::lockWhenCondition(long condition, const NSDate* limit)
{
    return acquire(false, condition, deadlineOf(limit));
}

void NSConditionLock::unlock()
{
    {
        std::lock_guard<std::mutex> g(mMutex);
        mHeld = false;
    }
    mChanged.notify_all();  // waiters for different conditions share the variable
}

void NSConditionLock::unlockWithCondition(long condition)
{
    {
        std::lock_guard<std::mutex> g(mMutex);
        mHeld = false;
        mCondition = condition;
    }
    mChanged.notify_all();
}
