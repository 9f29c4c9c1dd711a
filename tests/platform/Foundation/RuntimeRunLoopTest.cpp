#include "RuntimeTestSupport.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSTimer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

using Strings = std::vector<std::string>;

// The tests run on the main thread, with its run loop and a fake clock: every
// wait of the loop with a deadline returns at once, the clock moved on.
class RunLoopTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto &t : mTimers)
            t->invalidate();
        NSObject::cancelPreviousPerformRequestsWithTarget(mRecorder.get());
        // Drain what the test left queued.
        mLoop->runMode(NSDefaultRunLoopMode, mClock.now());
    }

    NSTimeInterval now() const { return mClock.now(); }
    NSTimeInterval elapsed() const { return mClock.now() - mStart; }
    Ref<NSTimer> keep(Ref<NSTimer> t)
    {
        mTimers.push_back(t);
        return t;
    }
    Ref<NSTimer> timer(NSTimeInterval interval, bool repeats, Strings &log, std::string text)
    {
        return keep(NSTimer::timerWithTimeInterval(interval, repeats, [&log, text](NSTimer *) { log.push_back(text); }));
    }

    KRScopedFakeClock mClock;
    const NSTimeInterval mStart = mClock.now();
    Ref<NSRunLoop> mLoop = NSRunLoop::currentRunLoop();
    Ref<RuntimeRecorder> mRecorder = makeRef<RuntimeRecorder>();
    std::vector<Ref<NSTimer>> mTimers;
};

TEST_F(RunLoopTest, TheMainThreadsLoopIsTheMainRunLoop)
{
    EXPECT_TRUE(NSThread::isMainThread());
    EXPECT_EQ(mLoop, NSRunLoop::mainRunLoop());
    EXPECT_TRUE(mLoop->isMainRunLoop());
    EXPECT_FALSE(mLoop->currentMode());
}

TEST_F(RunLoopTest, DefaultModeTimerWaitsForTheEndOfAModalLoop)
{
    Strings log;
    mLoop->addTimer(timer(5, false, log, "default timer").get(), NSDefaultRunLoopMode);

    EXPECT_TRUE(mLoop->runMode(NSModalPanelRunLoopMode, now() + 60));
    EXPECT_TRUE(log.empty());
    EXPECT_DOUBLE_EQ(elapsed(), 60);

    mLoop->runMode(NSDefaultRunLoopMode, now() + 60);
    EXPECT_EQ(log, Strings{"default timer"});
}

TEST_F(RunLoopTest, ModalLoopNestedInADefaultModeCallout)
{
    // A default-mode timer runs a modal loop; a second default-mode timer, due
    // during the modal loop, fires only once the outer loop runs again, while
    // a modal-mode timer fires inside.
    Strings log;
    auto outer = keep(NSTimer::timerWithTimeInterval(1, false, [&](NSTimer *) {
        log.push_back("modal begins");
        mLoop->runMode(NSModalPanelRunLoopMode, now() + 10);
        log.push_back("modal ends");
    }));
    mLoop->addTimer(outer.get(), NSDefaultRunLoopMode);
    mLoop->addTimer(timer(2, false, log, "default 2s").get(), NSDefaultRunLoopMode);
    auto modal = keep(NSTimer::timerWithTimeInterval(3, false, [&](NSTimer *) {
        log.push_back("modal 3s in " + mLoop->currentMode()->UTF8String());
    }));
    mLoop->addTimer(modal.get(), NSModalPanelRunLoopMode);

    mLoop->runUntilDate(now() + 20);
    EXPECT_EQ(log, (Strings{"modal begins", "modal 3s in NSModalPanelRunLoopMode", "modal ends", "default 2s"}));
    EXPECT_DOUBLE_EQ(elapsed(), 20);
}

TEST_F(RunLoopTest, CommonModesFollowTheCommonModeSet)
{
    Strings log;
    auto t = timer(1, true, log, "tick");
    mLoop->addTimer(t.get(), NSRunLoopCommonModes);
    // The main loop keeps its common modes: a fresh name for every run of the test.
    static int runs = 0;
    const std::string named = "SomeNamedMode" + std::to_string(++runs);

    struct Case {
        KRRunLoopMode mode;
        bool fires;
    };
    const Case cases[] = {
        {NSDefaultRunLoopMode, true},
        {NSEventTrackingRunLoopMode, true},  // a common mode of the main run loop
        {NSModalPanelRunLoopMode, false},
        {named, false},
    };
    for (const auto &c : cases) {
        log.clear();
        mLoop->runMode(c.mode, now() + 1.5);
        EXPECT_EQ(!log.empty(), c.fires) << c.mode.name();
    }
    mLoop->addCommonMode(named);
    log.clear();
    mLoop->runMode(named, now() + 1.5);
    EXPECT_FALSE(log.empty());
}

TEST_F(RunLoopTest, DelayedPerformsFireInOrderWithoutSleeping)
{
    // Delays of hours: the test would hang if the loop slept for real.
    const struct {
        double delay;
        const char *text;
    } performs[] = {{7200, "third"}, {3600, "first"}, {3600, "second"}, {10800, "fourth"}};
    for (const auto &p : performs)
        mRecorder->performSelector(SEL("note:"), ns(p.text), p.delay);

    mLoop->runUntilDate(now() + 3599);
    EXPECT_TRUE(mRecorder->log().empty());
    mLoop->runUntilDate(now() + 10000);
    EXPECT_EQ(mRecorder->log(), (Strings{"first", "second", "third", "fourth"}));
}

TEST_F(RunLoopTest, DelayedPerformsInModesInsideANestedLoop)
{
    // From a default-mode callout, delayed performs for the modal mode fire in
    // order inside a nested modal loop; one for the default mode waits for the
    // outer loop.
    auto modes = NSArray::arrayWithObjects(NSDefaultRunLoopMode, NSModalPanelRunLoopMode);
    auto defaultOnly = NSArray::arrayWithObjects(NSDefaultRunLoopMode);
    auto outer = keep(NSTimer::timerWithTimeInterval(1, false, [&](NSTimer *) {
        mRecorder->performSelector(SEL("note:"), ns("default only"), 5, defaultOnly);
        mRecorder->performSelector(SEL("note:"), ns("modal 30"), 30, modes);
        mRecorder->performSelector(SEL("note:"), ns("modal 10"), 10, modes);
        mRecorder->performSelector(SEL("note:"), ns("modal 20"), 20, modes);
        NSRunLoop::runUntil([&] { return mRecorder->log().size() == 3; }, 1000, NSModalPanelRunLoopMode);
        mRecorder->note(ns("modal ends"));
    }));
    mLoop->addTimer(outer.get(), NSDefaultRunLoopMode);
    mLoop->runUntilDate(now() + 100);
    EXPECT_EQ(mRecorder->log(), (Strings{"modal 10", "modal 20", "modal 30", "modal ends", "default only"}));
}

TEST_F(RunLoopTest, CancelPreviousPerformRequestsLetsGoOfTheTarget)
{
    auto other = makeRef<RuntimeRecorder>();
    mRecorder->performSelector(SEL("note:"), ns("a1"), 1);
    mRecorder->performSelector(SEL("note:"), ns("a2"), 2);
    other->performSelector(SEL("note:"), ns("b"), 1.5);
    EXPECT_GT(mRecorder->retainCount(), 1u);  // the pending performs hold it

    NSObject::cancelPreviousPerformRequestsWithTarget(mRecorder.get());
    EXPECT_EQ(mRecorder->retainCount(), 1u);
    mLoop->runUntilDate(now() + 10);
    EXPECT_TRUE(mRecorder->log().empty());
    EXPECT_EQ(other->log(), Strings{"b"});
}

TEST_F(RunLoopTest, RepeatingTimerSkipsMissedFirings)
{
    std::vector<double> at;
    auto t = keep(NSTimer::timerWithTimeInterval(2, true, [&](NSTimer *) { at.push_back(elapsed()); }));
    mLoop->addTimer(t.get(), NSDefaultRunLoopMode);
    mLoop->runUntilDate(now() + 7);
    EXPECT_EQ(at, (std::vector<double>{2, 4, 6}));
    EXPECT_DOUBLE_EQ(t->fireTime() - mStart, 8);

    // The loop did not run for 11 s: one firing, then back on the 2 s grid.
    mClock.clock().advance(11);
    at.clear();
    mLoop->runUntilDate(now() + 2.5);
    EXPECT_EQ(at, (std::vector<double>{18, 20}));
    EXPECT_TRUE(t->isValid());
    EXPECT_DOUBLE_EQ(t->timeInterval(), 2);
}

TEST_F(RunLoopTest, TimerInvalidatedInItsCalloutAndOneShotTimersEnd)
{
    int ticks = 0;
    auto repeating = keep(NSTimer::timerWithTimeInterval(1, true, [&](NSTimer *self) {
        if (++ticks == 3)
            self->invalidate();
    }));
    auto target = makeRef<RuntimeRecorder>();
    auto oneShot = keep(NSTimer::timerWithTimeInterval(1, target, SEL("note:"), ns("info"), false));
    mLoop->addTimer(repeating.get(), NSDefaultRunLoopMode);
    mLoop->addTimer(oneShot.get(), NSDefaultRunLoopMode);
    const std::size_t heldByTimer = target->retainCount();

    mLoop->runUntilDate(now() + 10);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(repeating->isValid());
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_EQ(target->log(), Strings{"object"});  // the selector receives the timer
    EXPECT_EQ(target->retainCount(), heldByTimer - 1);
    EXPECT_FALSE(oneShot->userInfo());
}

TEST_F(RunLoopTest, TimerTargetAndUserInfo)
{
    auto t = keep(NSTimer::scheduledTimerWithTimeInterval(0.5, mRecorder, SEL("note:"), ns("info"), false));
    EXPECT_EQ(t->userInfo()->description()->UTF8String(), "info");
    EXPECT_DOUBLE_EQ(t->fireDate()->timeIntervalSinceReferenceDate(), mStart + 0.5);
    t->fire();  // fires now and, being one-shot, ends
    EXPECT_FALSE(t->isValid());
    EXPECT_EQ(mRecorder->log().size(), 1u);
    mLoop->runUntilDate(now() + 1);
    EXPECT_EQ(mRecorder->log().size(), 1u);
}

TEST_F(RunLoopTest, SetFireDateMovesATimer)
{
    Strings log;
    auto t = timer(100, false, log, "moved");
    mLoop->addTimer(t.get(), NSDefaultRunLoopMode);
    t->setFireDate(NSDate::dateWithTimeIntervalSinceReferenceDate(mStart + 3).get());
    EXPECT_DOUBLE_EQ(mLoop->limitTimeForMode(NSDefaultRunLoopMode), mStart + 3);
    mLoop->runUntilDate(now() + 5);
    EXPECT_EQ(log, Strings{"moved"});
    EXPECT_DOUBLE_EQ(elapsed(), 5);
}

TEST_F(RunLoopTest, LimitDateForMode)
{
    Strings log;
    auto due = timer(0, false, log, "due");
    auto later = timer(30, false, log, "later");
    mLoop->addTimer(due.get(), "LimitMode");
    mLoop->addTimer(later.get(), "LimitMode");
    // Due timers fire; the answer is the next fire date.
    auto limit = mLoop->limitDateForMode("LimitMode");
    EXPECT_EQ(log, Strings{"due"});
    ASSERT_TRUE(limit);
    EXPECT_DOUBLE_EQ(limit->timeIntervalSinceReferenceDate(), mStart + 30);
    // The main loop always has input: no timer gives the distant future.
    EXPECT_GT(mLoop->limitDateForMode("EmptyMode")->timeIntervalSinceReferenceDate(), 1e10);
}

TEST_F(RunLoopTest, OrderedPerformsRunByOrderInTheirModes)
{
    const struct {
        const char *text;
        NSUInteger order;
        const char *mode;
    } performs[] = {{"late", 30, "NSDefaultRunLoopMode"},
                    {"early", 10, "NSDefaultRunLoopMode"},
                    {"tracking only", 0, "NSEventTrackingRunLoopMode"},
                    {"middle", 20, "NSDefaultRunLoopMode"},
                    {"cancelled", 15, "NSDefaultRunLoopMode"}};
    for (const auto &p : performs)
        mLoop->performSelector(SEL("note:"), mRecorder, ns(p.text), p.order, KRRunLoopModes{p.mode});
    mLoop->cancelPerformSelector(SEL("note:"), mRecorder, ns("cancelled"));

    mLoop->runMode(NSDefaultRunLoopMode, now());
    EXPECT_EQ(mRecorder->log(), (Strings{"early", "middle", "late"}));
    mLoop->runMode(NSEventTrackingRunLoopMode, now());
    EXPECT_EQ(mRecorder->log().back(), "tracking only");

    mLoop->performSelector(SEL("note:"), mRecorder, ns("dropped"), 0, KRRunLoopModes{NSDefaultRunLoopMode});
    mLoop->cancelPerformSelectorsWithTarget(mRecorder);
    mLoop->runMode(NSDefaultRunLoopMode, now());
    EXPECT_EQ(mRecorder->log().size(), 4u);
}

TEST_F(RunLoopTest, StopEndsTheInnermostRun)
{
    Strings log;
    auto outer = keep(NSTimer::timerWithTimeInterval(1, false, [&](NSTimer *) {
        auto stopper = NSTimer::timerWithTimeInterval(5, false, [&](NSTimer *) { mLoop->stop(); });
        mLoop->addTimer(stopper.get(), "Inner");
        EXPECT_EQ(mLoop->runInMode("Inner", 1000, false), KRRunLoopResult::Stopped);
        log.push_back("inner stopped at " + std::to_string(int(elapsed())));
    }));
    mLoop->addTimer(outer.get(), NSDefaultRunLoopMode);
    EXPECT_EQ(mLoop->runInMode(NSDefaultRunLoopMode, 20, false), KRRunLoopResult::TimedOut);
    EXPECT_EQ(log, Strings{"inner stopped at 6"});
    EXPECT_DOUBLE_EQ(elapsed(), 20);
}

TEST_F(RunLoopTest, SourcesRunWhenSignalledOrReady)
{
    Strings log;
    auto manual = KRRunLoopSource::sourceWithCallback([&] { log.push_back("signalled"); });
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    auto readable = KRRunLoopSource::sourceWithFileDescriptor(fds[0], POLLIN, [&](short revents) {
        char buf[16];
        while (read(fds[0], buf, sizeof buf) > 0) {
        }
        log.push_back((revents & POLLIN) ? "readable" : "other");
    });
    mLoop->addSource(manual.get(), NSDefaultRunLoopMode);
    mLoop->addSource(readable.get(), NSRunLoopCommonModes);

    // Nothing ready: the run times out.
    EXPECT_EQ(mLoop->runInMode(NSDefaultRunLoopMode, 5, true), KRRunLoopResult::TimedOut);
    manual->signal();
    manual->signal();  // two signals before it runs count once
    EXPECT_EQ(mLoop->runInMode(NSDefaultRunLoopMode, 5, true), KRRunLoopResult::HandledSource);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(mLoop->runInMode(NSDefaultRunLoopMode, 5, true), KRRunLoopResult::HandledSource);
    EXPECT_EQ(log, (Strings{"signalled", "readable"}));

    // A source outside the running mode waits.
    manual->signal();
    mLoop->runInMode(NSModalPanelRunLoopMode, 0, true);
    EXPECT_EQ(log.size(), 2u);
    mLoop->removeSource(manual.get(), NSDefaultRunLoopMode);
    EXPECT_FALSE(mLoop->containsSource(manual.get(), NSDefaultRunLoopMode));
    mLoop->runInMode(NSDefaultRunLoopMode, 0, true);
    EXPECT_EQ(log.size(), 2u);

    readable->invalidate();
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    EXPECT_EQ(mLoop->runInMode(NSDefaultRunLoopMode, 1, true), KRRunLoopResult::TimedOut);
    EXPECT_EQ(log.size(), 2u);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(RunLoopTest, SignalledSourcesRunLowestOrderFirst)
{
    Strings log;
    std::vector<Ref<KRRunLoopSource>> sources;
    for (long order : {3L, 1L, 2L}) {
        sources.push_back(KRRunLoopSource::sourceWithCallback([&log, order] { log.push_back(std::to_string(order)); },
                                                              order));
        mLoop->addSource(sources.back().get(), NSDefaultRunLoopMode);
    }
    for (auto &s : sources)
        s->signal();
    EXPECT_EQ(mLoop->runInMode(NSDefaultRunLoopMode, 1, true), KRRunLoopResult::HandledSource);
    EXPECT_EQ(log, (Strings{"1", "2", "3"}));
    for (auto &s : sources)
        s->invalidate();
}

TEST_F(RunLoopTest, PerformOnMainThreadFromTheMainThread)
{
    // Waiting: runs at once. Not waiting: runs in the next pass.
    mRecorder->performSelectorOnMainThread(SEL("note:"), ns("now"), true);
    EXPECT_EQ(mRecorder->log(), Strings{"now"});
    mRecorder->performSelectorOnMainThread(SEL("note:"), ns("queued"), false);
    EXPECT_EQ(mRecorder->log().size(), 1u);
    EXPECT_EQ(mLoop->runInMode(NSDefaultRunLoopMode, 0, true), KRRunLoopResult::HandledSource);
    EXPECT_EQ(mRecorder->log(), (Strings{"now", "queued"}));
}

TEST_F(RunLoopTest, RunUntilReturnsWithTheConditionOrTheTimeout)
{
    bool done = false;
    auto t = keep(NSTimer::timerWithTimeInterval(30, false, [&](NSTimer *) { done = true; }));
    mLoop->addTimer(t.get(), NSDefaultRunLoopMode);
    EXPECT_FALSE(NSRunLoop::runUntil([&] { return done; }, 10));
    EXPECT_DOUBLE_EQ(elapsed(), 10);
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return done; }, 100));
    EXPECT_DOUBLE_EQ(elapsed(), 30);
}

TEST_F(RunLoopTest, AnInvalidTimerOrAForeignLoopIsRefused)
{
    Strings log;
    auto t = timer(1, false, log, "x");
    t->invalidate();
    mLoop->addTimer(t.get(), NSDefaultRunLoopMode);
    EXPECT_TRUE(std::isinf(mLoop->limitTimeForMode(NSDefaultRunLoopMode)));

    auto other = makeRef<NSRunLoop>();
    auto u = timer(1, false, log, "y");
    other->addTimer(u.get(), NSDefaultRunLoopMode);
    mLoop->addTimer(u.get(), NSDefaultRunLoopMode);  // belongs to the other loop
    mLoop->runUntilDate(now() + 5);
    EXPECT_TRUE(log.empty());
    // The other loop fires it when asked for its limit date.
    EXPECT_TRUE(std::isnan(other->limitTimeForMode(NSDefaultRunLoopMode)));
    EXPECT_EQ(log, Strings{"y"});
}
