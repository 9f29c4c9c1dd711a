// NSAnimation: steps on the clock, curves, progress marks, the delegate, and
// the three blocking modes.
#include "KitTestSupport.h"

#include "platform/AppKit/NSAnimation.h"
#include "platform/Foundation/NSNumber.h"

#include <condition_variable>
#include <mutex>

using namespace krtest;

namespace {
// Records every step and message; may stop the animation at a progress.
class StepRecorder : public NSAnimation {
public:
    using NSAnimation::NSAnimation;
    void setCurrentProgress(NSAnimationProgress p) override {
        NSAnimation::setCurrentProgress(p);
        if (isAnimating()) steps.push_back(p);
    }
    std::vector<float> steps;
};

class Listener : public NSObject, public NSAnimationDelegate {
public:
    bool animationShouldStart(NSAnimation *) override { return allowStart; }
    void animationDidStop(NSAnimation *) override { note(stops); }
    void animationDidEnd(NSAnimation *) override { note(ends); }
    void animationDidReachProgressMark(NSAnimation *a, NSAnimationProgress mark) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            marks.push_back(mark);
        }
        if (stopAtMark >= 0 && mark >= stopAtMark) a->stopAnimation();
    }
    void note(int &counter) {
        std::lock_guard<std::mutex> lock(mutex);
        ++counter;
        done.notify_all();
    }
    // Waits (real time) until the animation ended or stopped.
    bool waitForFinish(double seconds) {
        std::unique_lock<std::mutex> lock(mutex);
        return done.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return ends + stops > 0; });
    }
    bool allowStart = true;
    float stopAtMark = -1;
    int stops = 0, ends = 0;
    std::vector<float> marks;
    std::mutex mutex;
    std::condition_variable done;
};

class AnimationTest : public KitTest {};
}  // namespace

TEST_F(AnimationTest, BlockingRunStepsOnTheFrameRateAndEnds) {
    auto animation = makeRef<StepRecorder>(1.0, NSAnimationLinear);
    auto listener = makeRef<Listener>();
    animation->setDelegate(listener.get());
    animation->setFrameRate(4);
    animation->setProgressMarks(NSArray::arrayWithObjects(NSNumber::numberWithFloat(0), NSNumber::numberWithFloat(0.5f),
                                                          NSNumber::numberWithFloat(1)));
    NSTimeInterval start = mClock.now();
    animation->startAnimation();  // returns when over
    EXPECT_FALSE(animation->isAnimating());
    EXPECT_EQ(animation->steps, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_NEAR(mClock.now() - start, 1.0, 1e-6);
    EXPECT_EQ(listener->marks, (std::vector<float>{0, 0.5f, 1}));
    EXPECT_EQ(listener->ends, 1);
    EXPECT_EQ(listener->stops, 0);
    EXPECT_FLOAT_EQ(animation->currentProgress(), 1);
}

TEST_F(AnimationTest, CurvesMapTheProgress) {
    struct Case {
        NSAnimationCurve curve;
        float progress, value;
    };
    const Case cases[] = {
        {NSAnimationLinear, 0.3f, 0.3f},
        {NSAnimationEaseInOut, 0.5f, 0.5f},            // sin²(π/4)
        {NSAnimationEaseIn, 0.5f, 0.29289322f},        // 2·sin²(π/8)
        {NSAnimationEaseOut, 0.5f, 0.70710678f},       // 1 − 2·sin²(π/8)
        {NSAnimationEaseInOut, 1.0f, 1.0f},
    };
    for (const Case &c : cases) {
        auto a = makeRef<NSAnimation>(1.0, c.curve);
        a->setCurrentProgress(c.progress);
        EXPECT_NEAR(a->currentValue(), c.value, 1e-5) << c.curve;
    }
    auto clamped = makeRef<NSAnimation>(1.0, NSAnimationLinear);
    clamped->setCurrentProgress(3);
    EXPECT_FLOAT_EQ(clamped->currentProgress(), 1);
}

TEST_F(AnimationTest, DelegateRefusesTheStart) {
    auto animation = makeRef<StepRecorder>(1.0, NSAnimationLinear);
    auto listener = makeRef<Listener>();
    listener->allowStart = false;
    animation->setDelegate(listener.get());
    animation->startAnimation();
    EXPECT_TRUE(animation->steps.empty());
    EXPECT_EQ(listener->ends + listener->stops, 0);
}

TEST_F(AnimationTest, NonblockingRunsOnTheRunLoopAndStopsAtAMark) {
    auto animation = makeRef<StepRecorder>(2.0, NSAnimationLinear);
    auto listener = makeRef<Listener>();
    listener->stopAtMark = 0.5f;
    animation->setDelegate(listener.get());
    animation->setAnimationBlockingMode(NSAnimationNonblocking);
    animation->addProgressMark(0.5f);
    animation->addProgressMark(0.75f);
    animation->startAnimation();
    EXPECT_TRUE(animation->isAnimating());  // returned at once
    NSRunLoop::currentRunLoop()->runUntilDate(mClock.now() + 3);
    EXPECT_FALSE(animation->isAnimating());
    EXPECT_EQ(listener->marks, (std::vector<float>{0.5f}));
    EXPECT_EQ(listener->stops, 1);
    EXPECT_EQ(listener->ends, 0);
    EXPECT_NEAR(animation->currentProgress(), 0.5f, 0.01f);
}

TEST_F(AnimationTest, ReleasedByItsOwnerWhileRunning) {
    auto listener = makeRef<Listener>();
    {
        auto animation = makeRef<NSAnimation>(0.5, NSAnimationLinear);
        animation->setDelegate(listener.get());
        animation->setAnimationBlockingMode(NSAnimationNonblocking);
        animation->startAnimation();
    }  // the running animation holds itself
    NSRunLoop::currentRunLoop()->runUntilDate(mClock.now() + 1);
    EXPECT_EQ(listener->ends, 1);
}

// Threads use the real clock.
class AnimationThreadTest : public ::testing::Test {};

TEST_F(AnimationThreadTest, ThreadedRunEndsOnItsOwnThread) {
    auto animation = makeRef<StepRecorder>(0.2, NSAnimationLinear);
    auto listener = makeRef<Listener>();
    animation->setDelegate(listener.get());
    animation->setAnimationBlockingMode(NSAnimationNonblockingThreaded);
    animation->addProgressMark(0.5f);
    animation->startAnimation();
    ASSERT_TRUE(listener->waitForFinish(10));
    std::lock_guard<std::mutex> lock(listener->mutex);
    EXPECT_EQ(listener->ends, 1);
    EXPECT_EQ(listener->marks, (std::vector<float>{0.5f}));
}

TEST_F(AnimationThreadTest, ThreadedRunStoppedFromTheMainThread) {
    auto animation = makeRef<NSAnimation>(30.0, NSAnimationLinear);
    auto listener = makeRef<Listener>();
    animation->setDelegate(listener.get());
    animation->setAnimationBlockingMode(NSAnimationNonblockingThreaded);
    animation->startAnimation();
    animation->stopAnimation();
    ASSERT_TRUE(listener->waitForFinish(10));
    std::lock_guard<std::mutex> lock(listener->mutex);
    EXPECT_EQ(listener->stops, 1);
    EXPECT_EQ(listener->ends, 0);
}
