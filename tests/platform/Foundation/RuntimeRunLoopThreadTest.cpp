#include "RuntimeTestSupport.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSTimer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

// These tests use the real clock: other threads take part. Every wait is bounded
// by a generous time-out, so a fault fails the test instead of hanging it.
namespace {
constexpr NSTimeInterval kPatience = 60.0;
}

TEST(RunLoopThreadTest, EightThreadsPerformOnTheMainThreadAndWait)
{
    ASSERT_TRUE(NSThread::isMainThread());
    constexpr int kThreads = 8;
    constexpr int kCalls = 20;
    auto recorder = makeRef<RuntimeRecorder>();
    int mainOnlyCounter = 0;  // touched only on the main thread
    std::atomic<int> finished{0};
    std::atomic<int> seenBeforeReturn{0};

    for (int t = 0; t < kThreads; ++t) {
        NSThread::detachNewThreadWithBlock(
            [&, t] {
                for (int i = 0; i < kCalls; ++i) {
                    std::string text = std::to_string(t) + "." + std::to_string(i);
                    recorder->performSelectorOnMainThread(SEL("noteThread:"), ns(text.c_str()), true);
                    // The call returned: the main thread has run it.
                    auto log = recorder->log();
                    if (std::find(log.begin(), log.end(), text) != log.end())
                        ++seenBeforeReturn;
                    KRPerformOnMainThread([&] { ++mainOnlyCounter; }, true);
                }
                ++finished;
            },
            "performer " + std::to_string(t));
    }
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return finished == kThreads; }, kPatience));

    EXPECT_EQ(seenBeforeReturn, kThreads * kCalls);
    EXPECT_EQ(mainOnlyCounter, kThreads * kCalls);
    auto log = recorder->log();
    ASSERT_EQ(log.size(), std::size_t(kThreads * kCalls));
    for (bool onMain : recorder->onMainThread())
        EXPECT_TRUE(onMain);
    // Each thread's calls arrive in its own order.
    for (int t = 0; t < kThreads; ++t) {
        int next = 0;
        for (const auto &entry : log) {
            if (entry.rfind(std::to_string(t) + ".", 0) == 0) {
                EXPECT_EQ(entry, std::to_string(t) + "." + std::to_string(next++));
            }
        }
        EXPECT_EQ(next, kCalls);
    }
}

TEST(RunLoopThreadTest, NonWaitingPerformsRunWhenTheMainLoopRuns)
{
    auto recorder = makeRef<RuntimeRecorder>();
    std::thread worker([&] {
        for (const char *text : {"one", "two", "three"})
            recorder->performSelectorOnMainThread(SEL("noteThread:"), ns(text), false);
    });
    worker.join();
    EXPECT_TRUE(recorder->log().empty());
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return recorder->log().size() == 3; }, kPatience));
    EXPECT_EQ(recorder->log(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(RunLoopThreadTest, MainThreadPerformsWaitOutsideTheirModes)
{
    // Work for the common modes does not run in the modal-panel mode.
    std::atomic<bool> ran{false};
    std::thread worker([&] { KRPerformOnMainThread([&] { ran = true; }, false); });
    worker.join();
    auto loop = NSRunLoop::mainRunLoop();
    loop->runInMode(NSModalPanelRunLoopMode, 0.01, true);
    EXPECT_FALSE(ran);
    EXPECT_EQ(loop->runInMode(NSDefaultRunLoopMode, kPatience, true), KRRunLoopResult::HandledSource);
    EXPECT_TRUE(ran);
}

TEST(RunLoopThreadTest, WorkerThreadsHaveTheirOwnLoops)
{
    std::promise<Ref<NSRunLoop>> loopOf;
    std::atomic<bool> quit{false};
    std::atomic<bool> emptyRunReturned{false};
    std::thread worker([&] {
        EXPECT_FALSE(NSThread::isMainThread());
        EXPECT_NE(NSThread::currentThread(), NSThread::mainThread());
        auto loop = NSRunLoop::currentRunLoop();
        EXPECT_NE(loop, NSRunLoop::mainRunLoop());
        // Nothing attached: a run returns at once.
        emptyRunReturned = !loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture().get());
        loop->run();
        loopOf.set_value(loop);
        NSRunLoop::runUntil([&] { return quit.load(); }, kPatience);
    });
    auto loop = loopOf.get_future().get();
    std::thread::id ranOn;
    loop->performInModes([&] { ranOn = std::this_thread::get_id(); }, {NSDefaultRunLoopMode}, true);
    EXPECT_EQ(ranOn, worker.get_id());
    quit = true;
    loop->wakeUp();
    worker.join();
    EXPECT_TRUE(emptyRunReturned);
}

TEST(RunLoopThreadTest, ADescriptorWrittenByAnotherThreadWakesTheLoop)
{
    // The wake-up pattern of a run-loop semaphore: bytes on a pipe, read by a
    // source of the waiting thread's loop, while a timer keeps firing.
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    int bytes = 0;
    auto source = KRRunLoopSource::sourceWithFileDescriptor(fds[0], POLLIN, [&](short) {
        char c;
        while (read(fds[0], &c, 1) == 1)
            ++bytes;
    });
    auto loop = NSRunLoop::currentRunLoop();
    loop->addSource(source.get(), NSRunLoopCommonModes);
    int ticks = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.001, true, [&](NSTimer *) { ++ticks; });

    std::thread writer([&] {
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(write(fds[1], "x", 1), 1);
            NSThread::sleepForTimeInterval(0.005);
        }
    });
    // One callout may drain every byte before the timer is first due (a busy
    // machine can hold this thread back that long), so the wait is for both.
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return bytes == 3 && ticks > 0; }, kPatience));
    writer.join();
    EXPECT_EQ(bytes, 3);
    EXPECT_GT(ticks, 0);
    timer->invalidate();
    source->invalidate();
    loop->runInMode(NSDefaultRunLoopMode, 0, false);  // drops the invalidated source
    EXPECT_FALSE(loop->containsSource(source.get(), NSRunLoopCommonModes));
    close(fds[0]);
    close(fds[1]);
}

TEST(RunLoopThreadTest, StopFromAnotherThread)
{
    auto loop = NSRunLoop::mainRunLoop();
    std::thread stopper([&] { loop->stop(); });
    // Whether the stop comes before or during the run, the run ends with it.
    EXPECT_EQ(loop->runInMode(NSDefaultRunLoopMode, KRTimeIntervalForever, false), KRRunLoopResult::Stopped);
    stopper.join();
}

TEST(RunLoopThreadTest, ATimerAddedByAnotherThreadWakesTheLoop)
{
    // The main loop waits without a deadline; the new timer must end the wait.
    auto loop = NSRunLoop::mainRunLoop();
    std::thread adder([&] {
        auto timer = NSTimer::timerWithTimeInterval(0, false, [&](NSTimer *) { loop->stop(); });
        loop->addTimer(timer.get(), NSDefaultRunLoopMode);
    });
    EXPECT_EQ(loop->runInMode(NSDefaultRunLoopMode, KRTimeIntervalForever, false), KRRunLoopResult::Stopped);
    adder.join();
}

TEST(RunLoopThreadTest, SourceSignalledFromAnotherThread)
{
    auto loop = NSRunLoop::currentRunLoop();
    int performed = 0;
    auto source = KRRunLoopSource::sourceWithCallback([&] { ++performed; });
    loop->addSource(source.get(), NSDefaultRunLoopMode);
    std::thread signaller([&] { source->signal(); });
    EXPECT_EQ(loop->runInMode(NSDefaultRunLoopMode, kPatience, true), KRRunLoopResult::HandledSource);
    signaller.join();
    EXPECT_EQ(performed, 1);
    source->invalidate();
}

// ---- Threads ----

TEST(NSThreadThreadTest, DetachedSelectorRunsOnANewThread)
{
    auto recorder = makeRef<RuntimeRecorder>();
    NSThread::detachNewThreadSelector(SEL("noteThread:"), recorder, ns("argument"));
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return recorder->onMainThread().size() == 1; }, kPatience));
    EXPECT_EQ(recorder->log(), std::vector<std::string>{"argument"});
    EXPECT_FALSE(recorder->onMainThread()[0]);
}

TEST(NSThreadThreadTest, NamesPriorityAndState)
{
    NSConditionLock finished(0);
    std::string nameInside;
    double priorityInside = 0;
    auto thread = NSThread::detachNewThreadWithBlock(
        [&] {
            finished.lock();
            nameInside = NSThread::currentThread()->nameString();
            EXPECT_TRUE(NSThread::setThreadPriority(0.25));
            EXPECT_FALSE(NSThread::setThreadPriority(1.5));
            priorityInside = NSThread::threadPriority();
            finished.unlockWithCondition(1);
        },
        "worker thread");
    ASSERT_TRUE(finished.lockWhenCondition(1, KRClock::current().now() + kPatience));
    finished.unlock();
    EXPECT_EQ(nameInside, "worker thread");
    EXPECT_DOUBLE_EQ(priorityInside, 0.25);
    EXPECT_EQ(thread->name()->UTF8String(), "worker thread");
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return thread->isFinished(); }, kPatience));
    EXPECT_TRUE(NSThread::mainThread()->isMainThreadObject());
    EXPECT_EQ(NSThread::currentThread(), NSThread::mainThread());
}

TEST(RunLoopThreadTest, AFailingMainThreadPerformStillReleasesTheWaiter)
{
    // The exception surfaces on the main thread; the waiting thread goes on.
    std::atomic<bool> waiterReturned{false};
    std::thread worker([&] {
        KRPerformOnMainThread([] { throw std::runtime_error("work failed"); }, true);
        waiterReturned = true;
    });
    bool caught = false;
    try {
        NSRunLoop::runUntil([&] { return waiterReturned.load(); }, kPatience);
    } catch (const std::runtime_error &e) {
        caught = std::string(e.what()) == "work failed";
    }
    worker.join();
    EXPECT_TRUE(caught);
    EXPECT_TRUE(waiterReturned);
}
