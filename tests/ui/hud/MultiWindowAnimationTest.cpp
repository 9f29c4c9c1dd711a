// Multi-window animations: frames and alphas recorded per step, snapshots of
// scaled content, and windows put back whatever ends the animation.
#include "ui/hud/animation/SVMultiWindowAnimation.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {
struct Change {
    int window;
    NSRect frame;
    float alpha;
};

// Records every frame and alpha it is given.
class RecordingWindow : public NSWindow {
public:
    RecordingWindow(int number, NSRect frame, std::vector<Change> *log)
        : NSWindow(frame, NSBorderlessWindowMask, NSBackingStoreBuffered, false), mNumber(number), mLog(log) {
        setReleasedWhenClosed(false);
    }
    void setFrame(NSRect frame, bool display, bool animate) override {
        NSWindow::setFrame(frame, display, animate);
        if (mLog) mLog->push_back({mNumber, frame, -1});
    }
    void setAlphaValue(CGFloat alpha) override {
        NSWindow::setAlphaValue(alpha);
        if (mLog) mLog->push_back({mNumber, NSZeroRect, float(alpha)});
    }
    void invalidateShadow() override { ++shadowInvalidations; }
    int shadowInvalidations = 0;

private:
    int mNumber;
    std::vector<Change> *mLog;
};

class Stopper : public NSObject, public SVAnimationDelegate {
public:
    void animationDidReachProgressMark(SVAnimation *a, float) override { a->stopAnimation(); }
    void animationDidEnd(SVAnimation *) override { ++ends; }
    float animationValueForProgress(SVAnimation *, float) override { return value; }
    unsigned respondsTo() const override { return DidReachProgressMark | DidEnd | (useValue ? unsigned(ValueForProgress) : 0u); }
    int ends = 0;
    bool useValue = false;
    float value = 0;
};

class MultiWindowAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "hud-test", mHome));
        setenv("HOME", mHome.c_str(), 1);
        setenv("TZ", "UTC", 1);
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
        NSApplication::sharedApplication();
    }
    void TearDown() override {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
        // Written now, not into the removed folder at the exit.
        NSUserDefaults::resetStandardUserDefaults();
        kr::fs::removeItem(mHome);
    }
    Ref<RecordingWindow> window(int number, NSRect frame) {
        auto w = makeRef<RecordingWindow>(number, frame, nullptr);
        w->orderFront(nullptr);
        return w;
    }
    KRScopedFakeClock clock{1000};
    std::string mHome;
};

void expectRect(NSRect got, NSRect want, const std::string &what) {
    EXPECT_TRUE(NSEqualRects(got, want)) << what << ": got " << got.origin.x << "," << got.origin.y << ","
                                         << got.size.width << "," << got.size.height;
}
}  // namespace

TEST_F(MultiWindowAnimationTest, TwoWindowsMoveInAddOrderOnWholePointsAndEndExactly) {
    std::vector<Change> log;
    auto first = makeRef<RecordingWindow>(1, NSMakeRect(0, 0, 10, 10), &log);
    auto second = makeRef<RecordingWindow>(2, NSMakeRect(0, 100, 10, 10), &log);
    auto still = makeRef<RecordingWindow>(3, NSMakeRect(500, 500, 10, 10), &log);
    auto a = makeRef<SVMultiWindowAnimation>(0.125, SVAnimationLinear);
    a->addWindow(first.get(), NSMakeRect(0, 0, 10, 10), NSMakeRect(15.5, 0, 20.5, 10), 1, 1);
    a->addWindow(second.get(), NSMakeRect(0, 100, 10, 10), NSMakeRect(15.5, 100, 20.5, 10), 1, 1);
    a->addWindow(still.get(), NSMakeRect(500, 500, 10, 10), NSMakeRect(500, 500, 10, 10), 1, 1);
    log.clear();
    a->startAnimation();
    ASSERT_EQ(log.size(), 16u);  // 8 steps, two windows each; the still window is never touched
    // Hand computed: value 2k/15, x = 15.5 v, right edge = x + 10 + 10.5 v, both floored.
    const NSRect firstFrames[] = {
        NSMakeRect(2, 0, 11, 10),  NSMakeRect(4, 0, 12, 10),  NSMakeRect(6, 0, 14, 10),  NSMakeRect(8, 0, 15, 10),
        NSMakeRect(10, 0, 17, 10), NSMakeRect(12, 0, 18, 10), NSMakeRect(14, 0, 20, 10), NSMakeRect(15.5, 0, 20.5, 10),
    };
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(log[2 * k].window, 1);
        EXPECT_EQ(log[2 * k + 1].window, 2);
        expectRect(log[2 * k].frame, firstFrames[k], "step " + std::to_string(k + 1));
        NSRect f = firstFrames[k];
        expectRect(log[2 * k + 1].frame, NSMakeRect(f.origin.x, 100, f.size.width, 10), "second " + std::to_string(k + 1));
    }
    EXPECT_EQ(first->frame().origin.x, 15.5);
}

TEST_F(MultiWindowAnimationTest, AlphaIsBlendedClampedAndNotSetWhenEqual) {
    auto w = window(1, NSMakeRect(0, 0, 50, 50));
    auto same = window(2, NSMakeRect(100, 0, 50, 50));
    same->setAlphaValue(0.5);
    auto a = makeRef<SVMultiWindowAnimation>(1.0, SVAnimationLinear);
    a->addWindow(w.get(), w->frame(), w->frame(), 0, 2);
    a->addWindow(same.get(), same->frame(), same->frame(), 0.5, 0.5);
    struct Case {
        float progress, alpha;
    } cases[] = {{0, 0}, {0.25f, 0.5f}, {0.5f, 1}, {0.75f, 1}, {1, 1}};
    for (const Case &c : cases) {
        a->setCurrentProgress(c.progress);
        EXPECT_FLOAT_EQ(w->alphaValue(), c.alpha) << c.progress;
    }
    EXPECT_EQ(same->shadowInvalidations, 0);
    EXPECT_EQ(w->shadowInvalidations, 3);  // 0 was already its alpha; 1 is set once

    auto plain = makeRef<SVMultiWindowAnimation>(1.0, SVAnimationLinear);
    plain->addWindow(w.get(), w->frame(), w->frame(), 0, 1);
    plain->setCurrentProgress(0.25f);
    EXPECT_FLOAT_EQ(w->alphaValue(), 0.25f);
}

TEST_F(MultiWindowAnimationTest, ScaledContentShowsASnapshotUntilTheLastStep) {
    auto w = window(1, NSMakeRect(100, 100, 40, 40));
    Ref<NSView> content(w->contentView());
    auto a = makeRef<SVMultiWindowAnimation>(0.125, SVAnimationLinear);
    a->addWindow(w.get(), NSMakeRect(100, 100, 40, 40), NSMakeRect(200, 100, 80, 60), 1, 1, true);
    EXPECT_EQ(w->frame().origin.x, SVMultiWindowAnimation::kParkedX);
    EXPECT_EQ(w->frame().size.width, 80);
    EXPECT_TRUE(kr_cast<SVWindowAnimationView>(id(w->contentView())));
    EXPECT_EQ(a->animationInfoForWindow(w.get())->contentViewHolder(), content.get());
    EXPECT_EQ(a->endAlphaForWindow(w.get()), 1.0f);
    EXPECT_EQ(a->endAlphaForWindow(nullptr), 0.0f);
    a->startAnimation();
    EXPECT_EQ(w->contentView(), content.get());
    expectRect(w->frame(), NSMakeRect(200, 100, 80, 60), "end");
    EXPECT_EQ(a->animationInfoForWindow(w.get())->contentViewHolder(), nullptr);
}

TEST_F(MultiWindowAnimationTest, EveryEndPutsParkedWindowsBack) {
    enum How { EqualFrames, StoppedHalfWay, ReleasedUnstarted, ReleasedAfterStop };
    for (How how : {EqualFrames, StoppedHalfWay, ReleasedUnstarted, ReleasedAfterStop}) {
        auto w = window(1, NSMakeRect(100, 100, 40, 40));
        Ref<NSView> content(w->contentView());
        NSRect start = NSMakeRect(100, 100, 40, 40);
        NSRect end = how == EqualFrames ? start : NSMakeRect(300, 100, 40, 40);
        auto stopper = makeRef<Stopper>();
        auto a = makeRef<SVMultiWindowAnimation>(0.125, SVAnimationLinear);
        a->addWindow(w.get(), start, end, 1, 1, true);
        a->setDelegate(stopper.get());
        if (how == StoppedHalfWay || how == ReleasedAfterStop)
            a->setProgressMarks(NSArray::arrayWithObject(NSNumber::numberWithFloat(0.5f)));
        if (how != ReleasedUnstarted) a->startAnimation();
        if (how == ReleasedUnstarted || how == ReleasedAfterStop) a = nullptr;
        EXPECT_EQ(w->contentView(), content.get()) << how;
        EXPECT_NE(w->frame().origin.x, SVMultiWindowAnimation::kParkedX) << how;
        if (how == EqualFrames) expectRect(w->frame(), end, "equal frames end at the end frame");
        if (how == ReleasedUnstarted) expectRect(w->frame(), start, "unstarted goes to its start frame");
        if (how == StoppedHalfWay) {
            EXPECT_GT(w->frame().origin.x, 100);
        }
    }
}

TEST_F(MultiWindowAnimationTest, HostileDelegateValuesNeverMakeBadFrames) {
    auto w = window(1, NSMakeRect(0, 0, 40, 40));
    auto stopper = makeRef<Stopper>();
    stopper->useValue = true;
    auto a = makeRef<SVMultiWindowAnimation>(0.05, SVAnimationLinear);
    a->addWindow(w.get(), NSMakeRect(0, 0, 40, 40), NSMakeRect(100, 0, 40, 40), 0, 1);
    a->setDelegate(stopper.get());
    for (float v : {std::numeric_limits<float>::quiet_NaN(), 1e30f, -std::numeric_limits<float>::infinity()}) {
        stopper->value = v;
        a->startAnimation();
        EXPECT_TRUE(std::isfinite(w->frame().origin.x)) << v;
        EXPECT_LT(std::fabs(w->frame().origin.x), 1e7) << v;
        EXPECT_GE(w->alphaValue(), 0.0) << v;
        EXPECT_LE(w->alphaValue(), 1.0) << v;
    }
    EXPECT_EQ(stopper->ends, 3);
}

TEST_F(MultiWindowAnimationTest, BlendAndIntegralRects) {
    expectRect(SVMultiWindowAnimation::blendStartRect(NSMakeRect(0, 0, 10, 10), NSMakeRect(10, 20, 30, 40), 0.5f),
               NSMakeRect(5, 10, 20, 25), "blend");
    expectRect(SVMultiWindowAnimation::integralRect(NSMakeRect(1.7, -0.5, 3.6, 2.2)), NSMakeRect(1, -1, 4, 2), "floor");
}

TEST_F(MultiWindowAnimationTest, ThreadedModeRunsNonBlockingOnTheCallingThread) {
    auto w = window(1, NSMakeRect(0, 0, 40, 40));
    auto stopper = makeRef<Stopper>();
    auto a = makeRef<SVMultiWindowAnimation>(0.125, SVAnimationLinear);
    a->addWindow(w.get(), NSMakeRect(0, 0, 40, 40), NSMakeRect(80, 0, 40, 40), 1, 1);
    a->setDelegate(stopper.get());
    a->setAnimationBlockingMode(SVAnimationNonblockingThreaded);
    a->startAnimation();  // returns at once; steps come from this thread's run loop
    EXPECT_TRUE(a->isAnimating());
    EXPECT_EQ(w->frame().origin.x, 0);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return stopper->ends == 1; }, 5));
    EXPECT_EQ(w->frame().origin.x, 80);
    EXPECT_NEAR(clock.now() - 1000, 8 / 60.0, 1e-9);
}
