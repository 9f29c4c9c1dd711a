#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// Waits, ten seconds at most, until `done` answers true.
bool eventually(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The deadline of a wait that should end at once: ten seconds from now.
NSTimeInterval soon() { return KRClock::current().now() + 10.0; }

}  // namespace

// ---- Timed waits under the fake clock: the clock jumps to the deadline ----

struct TimedWaitCase {
    const char *name;
    // Sets up a lock that the waiting call cannot get, then answers the waiting
    // call's result for the deadline.
    std::function<bool(NSTimeInterval deadline)> waitBefore;
};

class LockDeadlineTest : public ::testing::TestWithParam<TimedWaitCase> {};

TEST_P(LockDeadlineTest, TimesOutAtTheDeadlineWithoutSleeping)
{
    KRScopedFakeClock clock;
    const NSTimeInterval deadline = clock.now() + 3600.0;  // an hour: a real sleep would hang the test
    EXPECT_FALSE(GetParam().waitBefore(deadline));
    EXPECT_DOUBLE_EQ(clock.now(), deadline);
}

INSTANTIATE_TEST_SUITE_P(
    Locks, LockDeadlineTest,
    ::testing::Values(
        TimedWaitCase{"LockHeldBySameThread",
                      [](NSTimeInterval d) {
                          NSLock l;
                          l.lock();
                          bool got = l.lockBeforeDate(d);
                          l.unlock();
                          return got;
                      }},
        TimedWaitCase{"ConditionLockWrongCondition",
                      [](NSTimeInterval d) {
                          NSConditionLock l(1);
                          return l.lockWhenCondition(2, d);
                      }},
        TimedWaitCase{"ConditionLockHeld",
                      [](NSTimeInterval d) {
                          NSConditionLock l(1);
                          l.lock();
                          bool got = l.lockWhenCondition(1, d);
                          l.unlock();
                          return got;
                      }},
        TimedWaitCase{"ConditionNotSignalled",
                      [](NSTimeInterval d) {
                          NSCondition c;
                          c.lock();
                          bool signalled = c.waitUntilDate(d);
                          c.unlock();
                          return signalled;
                      }},
        TimedWaitCase{"SleepUntil",
                      [](NSTimeInterval d) {
                          NSThread::sleepUntilTime(d);
                          return false;
                      }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LockTest, ConditionLockTakesMatchingConditionAtOnce)
{
    KRScopedFakeClock clock;
    const NSTimeInterval start = clock.now();
    NSConditionLock l(1);
    EXPECT_FALSE(l.tryLockWhenCondition(0));
    ASSERT_TRUE(l.lockWhenCondition(1, start + 10));
    EXPECT_FALSE(l.tryLock());
    l.unlockWithCondition(0);
    EXPECT_EQ(l.condition(), 0);
    EXPECT_TRUE(l.tryLockWhenCondition(0));
    l.unlock();
    EXPECT_DOUBLE_EQ(clock.now(), start);
}

TEST(LockTest, NilAndPastDatesOnlyTry)
{
    KRScopedFakeClock clock;
    NSLock l;
    EXPECT_TRUE(l.lockBeforeDate(static_cast<const NSDate *>(nullptr)));
    EXPECT_FALSE(l.lockBeforeDate(NSDate::distantPast().get()));
    l.unlock();
}

TEST(LockTest, DistantFutureIsNoDeadlineForTheFakeClock)
{
    KRScopedFakeClock clock;
    const NSTimeInterval start = clock.now();
    NSConditionLock l(5);
    EXPECT_TRUE(l.lockWhenCondition(5, NSDate::distantFuture().get()));
    l.unlock();
    EXPECT_DOUBLE_EQ(clock.now(), start);
}

TEST(LockTest, RecursiveLockNestsAndIgnoresForeignUnlock)
{
    NSRecursiveLock l;
    l.lock();
    EXPECT_TRUE(l.tryLock());
    l.unlock();
    std::atomic<bool> otherGot{true};
    std::thread([&] { otherGot = l.tryLock(); }).join();
    EXPECT_FALSE(otherGot);
    l.unlock();
    std::thread([&] {
        otherGot = l.tryLock();
        if (otherGot)
            l.unlock();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(LockTest, ConditionWaitWithShortRealDeadline)
{
    NSCondition c;
    c.lock();
    EXPECT_FALSE(c.waitUntilDate(KRClock::current().now() + 0.02));
    c.unlock();
}

// ---- Several threads ----

TEST(LockThreadTest, LockExcludesOtherThreads)
{
    for (int kind = 0; kind < 3; ++kind) {
        NSLock plain;
        NSRecursiveLock recursive;
        NSConditionLock conditional;
        NSLocking *locks[] = {&plain, &recursive, &conditional};
        NSLocking &l = *locks[kind];
        long counter = 0;  // guarded by l only: a race shows under ThreadSanitizer
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 2000; ++i) {
                    KRLockGuard g(l);
                    ++counter;
                }
            });
        for (auto &t : threads)
            t.join();
        EXPECT_EQ(counter, 8000) << "lock kind " << kind;
    }
}

TEST(LockThreadTest, ConditionLockHandsOverBetweenThreads)
{
    // A producer and a consumer alternate through conditions 0 (empty) and 1 (full).
    NSConditionLock slot(0);
    int value = 0;
    std::vector<int> received;
    std::thread consumer([&] {
        for (int i = 0; i < 50 && slot.lockWhenCondition(1, soon()); ++i) {
            received.push_back(value);
            slot.unlockWithCondition(0);
        }
    });
    for (int i = 0; i < 50; ++i) {
        if (!slot.lockWhenCondition(0, soon())) {
            ADD_FAILURE() << "the consumer never took item " << i - 1;
            break;
        }
        value = i;
        slot.unlockWithCondition(1);
    }
    consumer.join();
    ASSERT_EQ(received.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(received[i], i);
}

TEST(LockThreadTest, ConditionSignalWakesOneAndBroadcastWakesAll)
{
    NSCondition c;
    int ready = 0;     // guarded by c: tokens the woken waiters take
    int woken = 0;     // guarded by c: waiters that took a token
    int wakeUps = 0;   // guarded by c: returns from wait()
    int waiting = 0;   // guarded by c
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            c.lock();
            ++waiting;
            while (ready == 0 && c.waitUntilDate(soon()))
                ++wakeUps;
            if (ready > 0) {
                --ready;
                ++woken;
            }
            c.unlock();
        });
    auto guarded = [&c](const int &n) {
        c.lock();
        int v = n;
        c.unlock();
        return v;
    };
    // A waiter counts itself under the lock and releases it only by waiting.
    // (Each waiter gives up after ten seconds, so a failure here cannot hang.)
    EXPECT_TRUE(eventually([&] { return guarded(waiting) == 3; }));
    c.lock();
    ready = 1;
    c.signal();
    c.unlock();
    EXPECT_TRUE(eventually([&] { return guarded(woken) == 1; }));
    // A signal that woke every waiter would show in their wake-ups by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(guarded(wakeUps), 1);
    EXPECT_EQ(guarded(woken), 1);
    c.lock();
    ready = 2;
    c.broadcast();
    c.unlock();
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(woken, 3);
}

TEST(LockThreadTest, ConditionWaitUntilDateReportsTheSignal)
{
    NSCondition c;
    bool flag = false;  // guarded by c
    bool signalled = false;
    c.lock();
    std::thread signaller([&] {
        c.lock();
        flag = true;
        c.signal();
        c.unlock();
    });
    while (!flag)
        signalled = c.waitUntilDate(KRClock::current().now() + 60.0);
    c.unlock();
    signaller.join();
    EXPECT_TRUE(signalled);
}

TEST(LockThreadTest, LockBeforeDateGetsLockReleasedByAnotherThread)
{
    NSLock l;
    NSConditionLock started(0);
    std::thread holder([&] {
        l.lock();
        started.lock();
        started.unlockWithCondition(1);
        NSThread::sleepForTimeInterval(0.01);
        l.unlock();
    });
    if (started.lockWhenCondition(1, soon()))
        started.unlock();
    else
        ADD_FAILURE() << "the holder never started";
    EXPECT_TRUE(l.lockBeforeDate(KRClock::current().now() + 60.0));
    l.unlock();
    holder.join();
}
