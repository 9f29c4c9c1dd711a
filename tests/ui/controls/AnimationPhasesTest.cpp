// Multi-phase animations: which phase a progress falls in and its own
// progress there, chaining phases, the cached total, the dump, and phases run
// by a threaded driver.
#include "ui/controls/KRAnimation.h"

#include "platform/AppKit/NSAnimation.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {
// Records every call: (phase tag, local progress).
struct Calls {
    std::mutex mutex;
    std::vector<std::pair<int, float>> list;
    void add(int tag, float p) {
        std::lock_guard<std::mutex> lock(mutex);
        list.emplace_back(tag, p);
    }
};

class TaggedPhase : public KRAnimationPhase {
    KR_DECLARE_CLASS(TaggedPhase, KRAnimationPhase)
public:
    TaggedPhase() = default;
    void processAnimation(float progress, void *context) override {
        static_cast<Calls *>(context)->add(tag, progress);
    }
    int tag = 0;
};
KR_DEFINE_CLASS(TaggedPhase, KRAnimationPhase)

Ref<KRAnimation> phasesOf(std::vector<float> durations) {
    auto animation = KRAnimation::animation();
    for (size_t i = 0; i < durations.size(); ++i) {
        auto phase = makeRef<TaggedPhase>();
        phase->tag = static_cast<int>(i) + 1;
        phase->setDuration(durations[i]);
        animation->addPhase(phase);
    }
    return animation;
}

KRAnimationObject cell(int index, NSRect from, NSRect to) {
    KRAnimationObject o{};
    o.layoutIndex = index;
    o.useRects = true;
    o.startDrawRect = o.startFullRect = from;
    o.endDrawRect = o.endFullRect = to;
    o.startAlpha = 0;
    o.endAlpha = 1;
    return o;
}
}  // namespace

TEST(AnimationPhasesTest, ProgressGoesToItsPhaseWithBoundariesToTheEarlier) {
    struct Case {
        float progress;
        int phase;
        float local;
    };
    const Case cases[] = {
        {0.0f, 1, 0.0f}, {0.125f, 1, 0.5f}, {0.25f, 1, 1.0f}, {0.375f, 2, 0.5f},
        {0.5f, 2, 1.0f}, {0.75f, 3, 0.5f},  {1.0f, 3, 1.0f},
    };
    auto animation = phasesOf({1, 1, 2});
    EXPECT_FLOAT_EQ(animation->totalDuration(), 4);
    for (const Case &c : cases) {
        Calls calls;
        animation->processAnimation(c.progress, &calls);
        ASSERT_EQ(calls.list.size(), 1u) << c.progress;
        EXPECT_EQ(calls.list[0].first, c.phase) << c.progress;
        EXPECT_FLOAT_EQ(calls.list[0].second, c.local) << c.progress;
    }
}

TEST(AnimationPhasesTest, ZeroLengthPhases) {
    struct Case {
        std::vector<float> durations;
        float progress;
        std::vector<std::pair<int, float>> calls;
    };
    const Case cases[] = {
        {{}, 0.5f, {}},                  // no phases
        {{0, 0}, 0.0f, {}},              // nothing lasts
        {{0, 2}, 0.0f, {{1, 1.0f}}},     // a first phase of no length is complete at 0
        {{0, 2}, 0.5f, {{2, 0.5f}}},
        {{2, 0, 2}, 0.5f, {{1, 1.0f}}},  // a later one of no length is never called
    };
    for (const Case &c : cases) {
        Calls calls;
        phasesOf(c.durations)->processAnimation(c.progress, &calls);
        EXPECT_EQ(calls.list, c.calls) << c.durations.size() << " phases at " << c.progress;
    }
}

TEST(AnimationPhasesTest, ChainedPhaseStartsWhereTheLastEnds) {
    auto animation = KRAnimation::animation();
    EXPECT_EQ(animation->addPhaseStartingAtEndOfLastPhase(), nullptr);
    EXPECT_EQ(animation->phaseCount(), 0);
    auto first = makeRef<TaggedPhase>();
    first->setDuration(0.1f);
    KRAnimationObject o = cell(4, NSMakeRect(0, 0, 10, 10), NSMakeRect(50, 0, 10, 10));
    first->addObject(&o);
    animation->addPhase(first);
    KRAnimationPhase *next = animation->addPhaseStartingAtEndOfLastPhase();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(animation->phaseCount(), 2);
    EXPECT_TRUE(next->isKindOfClass(TaggedPhase::classObject()));
    EXPECT_FLOAT_EQ(next->duration(), 0.1f);
    const KRAnimationObject &c = next->objects().at(0);
    EXPECT_EQ(c.startDrawRect, NSMakeRect(50, 0, 10, 10));
    EXPECT_EQ(c.endDrawRect, NSMakeRect(50, 0, 10, 10));
    EXPECT_FLOAT_EQ(c.startAlpha, 1);
    EXPECT_EQ(c.layoutIndex, 4);
    EXPECT_EQ(first->objects().at(0).startDrawRect, NSMakeRect(0, 0, 10, 10));  // the original is untouched
}

TEST(AnimationPhasesTest, TotalIsKeptUntilPhasesChange) {
    auto animation = phasesOf({1, 1});
    EXPECT_FLOAT_EQ(animation->totalDuration(), 2);
    animation->phaseAtIndex(0)->setDuration(5);
    EXPECT_FLOAT_EQ(animation->totalDuration(), 2);
    animation->removePhase(animation->phaseAtIndex(1));
    EXPECT_FLOAT_EQ(animation->totalDuration(), 5);
}

TEST(AnimationPhasesTest, DumpNamesEveryField) {
    auto animation = KRAnimation::animation();
    auto phase = KRAnimationPhase::phase();
    phase->setDuration(0.4f);
    KRAnimationObject o = cell(2, NSMakeRect(1, 2, 3, 4), NSMakeRect(5, 6, 7, 8));
    o.wrapStyle = 3;
    phase->addObject(&o);
    animation->addPhase(phase);
    std::string dump = animation->description()->UTF8String();
    for (const char *line : {"  Total duration: 0.4 sec\n", "  Total Phases: 1\n", "  Phase: 0 <<<\n",
                             "      Duration: 0.4 sec\n", "      Objects: 1\n", "      Object: 0 <<<\n",
                             "        Layout Index: 2\n", "        Use Rects: YES\n", "        Use Point: NO\n",
                             "        Start Draw Rect: {{1, 2}, {3, 4}}\n", "        Wrap Style: Right\n",
                             "        End Alpha: 1\n", "        End Point: {0, 0}\n", "      >>>\n", "    >>>\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line;
    EXPECT_EQ(dump.substr(dump.size() - 4), ">>>\n");
}

namespace {
// Drives the phases from its steps, on its own thread.
class PhaseDriver : public NSAnimation, public NSAnimationDelegate {
public:
    PhaseDriver(KRAnimation *phases, Calls *calls) : NSAnimation(0.2, NSAnimationLinear), mPhases(phases), mCalls(calls) {}
    void setCurrentProgress(NSAnimationProgress p) override {
        NSAnimation::setCurrentProgress(p);
        mPhases->processAnimation(currentValue(), mCalls);
    }
    void animationDidEnd(NSAnimation *) override {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        done.notify_all();
    }
    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;

private:
    KRAnimation *mPhases;
    Calls *mCalls;
};
}  // namespace

TEST(AnimationPhasesThreadTest, ThreadedDriverRunsThePhasesInOrder) {
    auto animation = phasesOf({1, 1, 2});
    Calls calls;
    auto driver = makeRef<PhaseDriver>(animation.get(), &calls);
    driver->setDelegate(driver.get());
    driver->setAnimationBlockingMode(NSAnimationNonblockingThreaded);
    driver->startAnimation();
    {
        std::unique_lock<std::mutex> lock(driver->mutex);
        ASSERT_TRUE(driver->done.wait_for(lock, std::chrono::seconds(10), [&] { return driver->ended; }));
    }
    std::lock_guard<std::mutex> lock(calls.mutex);
    ASSERT_FALSE(calls.list.empty());
    for (size_t i = 1; i < calls.list.size(); ++i) EXPECT_GE(calls.list[i].first, calls.list[i - 1].first);
    EXPECT_EQ(calls.list.back(), std::make_pair(3, 1.0f));
}
