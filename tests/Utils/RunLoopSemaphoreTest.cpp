#include "Utils/KRCALRunLoopSemaphore.h"
#include "Utils/QTUtilsLock.h"

#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

TEST(KRCALRunLoopSemaphoreTest, CountsUpsAndDowns)
{
    KRScopedFakeClock clock;
    auto semaphore = makeRef<KRCALRunLoopSemaphore>();
    semaphore->up();
    const NSTimeInterval start = clock.now();
    semaphore->down();  // a unit is there: at once
    EXPECT_EQ(semaphore->value(), 0);
    EXPECT_EQ(clock.now(), start);

    semaphore->up();
    semaphore->up();
    semaphore->down();
    EXPECT_EQ(semaphore->value(), 1);
}

TEST(KRCALRunLoopSemaphoreTest, UpNeverBlocksOnAFullWakeUpPipe)
{
    auto semaphore = makeRef<KRCALRunLoopSemaphore>();
    constexpr int kUps = 70000;  // more bytes than a pipe holds
    for (int i = 0; i < kUps; ++i)
        semaphore->up();
    EXPECT_EQ(semaphore->value(), kUps);
    semaphore->down();
    EXPECT_EQ(semaphore->value(), kUps - 1);
}

TEST(KRCALRunLoopSemaphoreTest, TheRunLoopKeepsTurningWhileDownWaits)
{
    KRScopedFakeClock clock;
    auto semaphore = makeRef<KRCALRunLoopSemaphore>();
    const NSTimeInterval start = clock.now();
    std::vector<NSTimeInterval> ticks;
    int32_t valueWhileWaiting = 0;
    // A repeating timer of the same loop fires while down() waits; the third
    // firing gives the unit.
    auto timer = NSTimer::scheduledTimerWithTimeInterval(2, true, [&](NSTimer *t) {
        ticks.push_back(clock.now() - start);
        valueWhileWaiting = semaphore->value();
        if (ticks.size() == 3) {
            semaphore->up();
            t->invalidate();
        }
    });
    semaphore->down();
    EXPECT_EQ(ticks, (std::vector<NSTimeInterval>{2, 4, 6}));
    EXPECT_EQ(valueWhileWaiting, -1);
    EXPECT_EQ(semaphore->value(), 0);
}

TEST(KRCALRunLoopSemaphoreTest, ATimedDownGivesUpAtItsDeadline)
{
    KRScopedFakeClock clock;
    auto semaphore = makeRef<KRCALRunLoopSemaphore>();
    const NSTimeInterval deadline = clock.now() + 30;
    EXPECT_FALSE(semaphore->downBeforeDate(deadline));
    EXPECT_EQ(clock.now(), deadline);
    EXPECT_EQ(semaphore->value(), 0) << "the waiter's unit is given back";
    semaphore->up();
    EXPECT_TRUE(semaphore->downBeforeDate(clock.now() + 30));
}

TEST(KRCALRunLoopSemaphoreThreadTest, UpsFromOtherThreadsWakeTheWaitingLoop)
{
    auto semaphore = makeRef<KRCALRunLoopSemaphore>();
    constexpr int kUps = 1000;  // more bytes than need reading one at a time
    std::thread producer([&] {
        for (int i = 0; i < kUps; ++i)
            semaphore->up();
    });
    // Timed downs (ten seconds each), so that a lost wake-up fails the test
    // instead of hanging it.
    for (int i = 0; i < kUps; ++i)
        if (!semaphore->downBeforeDate(KRClock::current().now() + 10)) {
            ADD_FAILURE() << "unit " << i << " never arrived";
            break;
        }
    producer.join();
    EXPECT_EQ(semaphore->value(), 0);

    // down() on another thread than the semaphore's loop is refused.
    std::atomic<bool> refused{false};
    std::thread stranger([&] {
        try {
            semaphore->down();
        } catch (const NSExceptionError &) {
            refused = true;
        }
    });
    stranger.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(semaphore->value(), 0);
}

TEST(KRCALRunLoopSemaphoreThreadTest, ASemaphoreServesTheLoopOfItsOwnThread)
{
    std::promise<Ref<KRCALRunLoopSemaphore>> made;
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        auto semaphore = makeRef<KRCALRunLoopSemaphore>();  // this thread's loop
        made.set_value(semaphore);
        passed = semaphore->downBeforeDate(KRClock::current().now() + 10);
    });
    auto future = made.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    Ref<KRCALRunLoopSemaphore> semaphore = future.get();
    semaphore->up();
    waiter.join();
    EXPECT_TRUE(passed);
}

TEST(QTUtilsLockThreadTest, TheImageCallLockIsRecursiveAndExclusive)
{
    long shared = 0;  // unguarded: a race here would be reported by the thread sanitizer
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                QTUtilsAcquireLock();
                {
                    QTUtilsLockGuard again;  // the holder may lock again
                    ++shared;
                }
                QTUtilsReleaseLock();
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(shared, 2000);
}

}  // namespace
