// Locks and conditions: NSLock, NSRecursiveLock, NSCondition, NSConditionLock.
//
// All four are objects (made with makeRef<NSLock>(), held through Ref<> and
// shared between threads) and can also live as plain members. Waits "before a date" take an
// absolute deadline in seconds since the reference date (or an NSDate) and are
// measured by the installed KRClock, so tests can run them under a fake clock.
#pragma once

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSObject.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class NSDate;

// The lock protocol shared by the four classes.
class NSLocking {
public:
    virtual ~NSLocking() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// Holds an NSLocking lock for a C++ scope.
class KRLockGuard {
public:
    explicit KRLockGuard(NSLocking& l) : mLock(l) { mLock.lock(); }
    ~KRLockGuard() { mLock.unlock(); }
    KRLockGuard(const KRLockGuard&) = delete;
    KRLockGuard& operator=(const KRLockGuard&) = delete;

private:
    NSLocking& mLock;
};

// A plain (non-recursive) mutual-exclusion lock.
class NSLock : public NSObject, public NSLocking {
    KR_DECLARE_CLASS(NSLock, NSObject)
public:
    NSLock() = default;

    void lock() override;
    void unlock() override;
    bool tryLock();
    // Answers true when the lock was taken before the deadline.
    bool lockBeforeDate(NSTimeInterval deadline);
    bool lockBeforeDate(const NSDate* limit);

    void setName(const std::string& name);
    std::string name() const;

private:
    mutable std::mutex mMutex;
    std::condition_variable mFree;
    bool mHeld = false;
    std::string mName;
};

// A lock that its holder may take again; unlocked by as many unlocks.
class NSRecursiveLock : public NSObject, public NSLocking {
    KR_DECLARE_CLASS(NSRecursiveLock, NSObject)
public:
    NSRecursiveLock() = default;

    void lock() override;
    // Unlocking a lock the calling thread does not hold is ignored.
    void unlock() override;
    bool tryLock();
    bool lockBeforeDate(NSTimeInterval deadline);
    bool lockBeforeDate(const NSDate* limit);

private:
    bool acquire(NSTimeInterval deadline);

    std::mutex mMutex;
    std::condition_variable mFree;
    std::thread::id mOwner;
    unsigned mDepth = 0;
};

// A lock with a condition variable: wait() releases the lock while waiting and
// takes it again before it returns. wait()/waitUntilDate() must be called with
// the lock held. A waiter is woken by signal() (one waiter) or broadcast() (all).
class NSCondition : public NSObject, public NSLocking {
    KR_DECLARE_CLASS(NSCondition, NSObject)
public:
    NSCondition() = default;

    void lock() override;
    void unlock() override;
    void wait();
    // Answers true when signalled before the deadline, false on time-out.
    bool waitUntilDate(NSTimeInterval deadline);
    bool waitUntilDate(const NSDate* limit);
    void signal();
    void broadcast();

private:
    bool waitImpl(NSTimeInterval deadline);

    std::mutex mMutex;
    std::condition_variable mFree;    // the lock was released
    std::condition_variable mWakeup;  // signal / broadcast
    bool mHeld = false;
    unsigned mWaiters = 0;
    unsigned mWakeups = 0;  // wake-ups granted and not yet taken by a waiter
};

// A lock that carries an integer condition: lockWhenCondition(c) waits until the
// lock is free and its condition is c; unlockWithCondition(c) sets it.
class NSConditionLock : public NSObject, public NSLocking {
    KR_DECLARE_CLASS(NSConditionLock, NSObject)
public:
    explicit NSConditionLock(long condition = 0) : mCondition(condition) {}

    long condition() const;
    void lock() override;
    void unlock() override;
    void lockWhenCondition(long condition);
    void unlockWithCondition(long condition);
    bool tryLock();
    bool tryLockWhenCondition(long condition);
    bool lockBeforeDate(NSTimeInterval deadline);
    bool lockBeforeDate(const NSDate* limit);
    bool lockWhenCondition(long condition, NSTimeInterval deadline);
    bool lockWhenCondition(long condition, const NSDate* limit);

private:
    bool acquire(bool anyCondition, long condition, NSTimeInterval deadline);

    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    bool mHeld = false;
    long mCondition;
};
