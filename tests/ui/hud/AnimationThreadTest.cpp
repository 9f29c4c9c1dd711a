// The threaded mode: steps and delegate messages on the animation's own
// thread, a stop sent from the main thread, and an animation released while
// it runs. Real clock; every wait has a deadline.
#include "ui/hud/animation/SVAnimation.h"

#include "platform/Foundation/NSThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
std::atomic<int> gReleased{0};

class CountingAnimation : public SVAnimation {
public:
    using SVAnimation::SVAnimation;
    ~CountingAnimation() override { gReleased.fetch_add(1); }
    void setCurrentProgress(float p) override {
        SVAnimation::setCurrentProgress(p);
        if (isAnimating() && steps.fetch_add(1) == 0) firstStep.store(true);
    }
    std::atomic<int> steps{0};
    std::atomic<bool> firstStep{false};
};

class Finish : public NSObject, public SVAnimationDelegate {
public:
    void animationDidStop(SVAnimation *) override { note(stops); }
    void animationDidEnd(SVAnimation *) override { note(ends); }
    void note(int &counter) {
        std::lock_guard<std::mutex> lock(mutex);
        ++counter;
        onMainThread = NSThread::isMainThread();
        done.notify_all();
    }
    bool waitForFinish(double seconds) {
        std::unique_lock<std::mutex> lock(mutex);
        return done.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return ends + stops > 0; });
    }
    std::mutex mutex;
    std::condition_variable done;
    int stops = 0, ends = 0;
    bool onMainThread = true;
};

bool waitFor(const std::function<bool()> &ready, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// A linear animation in the threaded mode, reporting to `finish`.
Ref<CountingAnimation> threaded(Finish *finish, double duration) {
    auto a = makeRef<CountingAnimation>(duration, SVAnimationLinear);
    a->setAnimationBlockingMode(SVAnimationNonblockingThreaded);
    a->setDelegate(finish);
    return a;
}

// Drops the test's animation and waits until its thread has let go of it
// too, so that the delegate outlives it.
void releaseAndWait(Ref<CountingAnimation> &a) {
    int before = gReleased.load();
    a = nullptr;
    EXPECT_TRUE(waitFor([&] { return gReleased.load() > before; }, 10));
}
}  // namespace

TEST(SVAnimationThreadTest, StoppedFromTheMainThreadStopsOnItsOwnThread) {
    auto finish = makeRef<Finish>();
    auto a = threaded(finish.get(), 30.0);
    a->startAnimation();  // returns at once
    ASSERT_TRUE(waitFor([&] { return a->firstStep.load(); }, 10));
    a->stopAnimation();
    ASSERT_TRUE(finish->waitForFinish(10));
    {
        std::lock_guard<std::mutex> lock(finish->mutex);
        EXPECT_EQ(finish->stops, 1);
        EXPECT_EQ(finish->ends, 0);
        EXPECT_FALSE(finish->onMainThread);
    }
    EXPECT_LT(a->currentProgress(), 1.0f);
    EXPECT_GE(a->steps.load(), 1);
    releaseAndWait(a);
}

TEST(SVAnimationThreadTest, StoppedBeforeItsThreadRuns) {
    auto finish = makeRef<Finish>();
    auto a = threaded(finish.get(), 30.0);
    a->startAnimation();
    a->stopAnimation();
    ASSERT_TRUE(finish->waitForFinish(10));
    {
        std::lock_guard<std::mutex> lock(finish->mutex);
        EXPECT_EQ(finish->stops, 1);
    }
    releaseAndWait(a);
}

TEST(SVAnimationThreadTest, ReleasedWhileRunningRunsToItsEnd) {
    auto finish = makeRef<Finish>();
    auto a = threaded(finish.get(), 0.1);
    a->startAnimation();
    int before = gReleased.load();
    a = nullptr;  // the running animation holds itself
    ASSERT_TRUE(finish->waitForFinish(10));
    EXPECT_TRUE(waitFor([&] { return gReleased.load() > before; }, 10));
    std::lock_guard<std::mutex> lock(finish->mutex);
    EXPECT_EQ(finish->ends, 1);
}
