// The animation engine: steps on the fake clock, curves, frame rates, marks,
// chains, hostile delegates, and both archive forms.
#include "ui/hud/animation/SVAnimation.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSKeyedArchiver.h"
#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <string>

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Step {
    float progress, value;
    double time;
};

// Records every step it applies while running.
class Recorder : public SVAnimation {
public:
    using SVAnimation::SVAnimation;
    void setCurrentProgress(float p) override {
        SVAnimation::setCurrentProgress(p);
        if (isAnimating()) steps.push_back({currentProgress(), currentValue(), KRClock::current().now()});
    }
    std::vector<Step> steps;
};

// A delegate whose messages run test code.
class Hooks : public NSObject, public SVAnimationDelegate {
    KR_DECLARE_CLASS(Hooks, NSObject)
public:
    unsigned respondsTo() const override { return flags; }
    bool animationShouldStart(SVAnimation *) override { return allowStart; }
    void animationDidStop(SVAnimation *a) override {
        ++stops;
        if (onStop) onStop(a);
    }
    void animationDidEnd(SVAnimation *a) override {
        ++ends;
        if (onEnd) onEnd(a);
    }
    float animationValueForProgress(SVAnimation *, float p) override { return value(p); }
    void animationDidReachProgressMark(SVAnimation *a, float mark) override {
        marks.push_back(mark);
        if (onMark) onMark(a, mark);
    }
    unsigned flags = ShouldStart | DidStop | DidEnd | DidReachProgressMark;
    bool allowStart = true;
    int stops = 0, ends = 0;
    std::vector<float> marks;
    std::function<void(SVAnimation *)> onStop, onEnd;
    std::function<void(SVAnimation *, float)> onMark;
    std::function<float(float)> value = [](float p) { return p; };
    void encodeWithCoder(NSCoder &) const override {}
    void initWithCoder(NSCoder &) override {}
};
KR_DEFINE_CLASS(Hooks, NSObject)
KR_CODING_CLASS(Hooks, 0)

class AnimationEngineTest : public ::testing::Test {
protected:
    KRScopedFakeClock clock{1000};
};

Ref<NSArray> numbers(std::initializer_list<double> values) {
    auto a = NSMutableArray::array();
    for (double v : values) a->addObject(NSNumber::numberWithDouble(v));
    return a;
}
}  // namespace

TEST_F(AnimationEngineTest, StepsFollowTheClockAndTheCurve) {
    struct Case {
        double duration;
        SVAnimationCurve curve;
        size_t steps;
        size_t probe;      // 1-based step whose value is checked
        float probeValue;  // hand computed
    } cases[] = {
        {0.125, SVAnimationLinear, 8, 1, 2.0f / 15},
        {0.125, SVAnimationLinear, 8, 7, 14.0f / 15},
        {0.33, SVAnimationEaseInOut, 20, 10, 0.50793f},  // sin^2((10/60/0.33) * pi/2)
    };
    for (const Case &c : cases) {
        double t0 = clock.now();
        auto a = makeRef<Recorder>(c.duration, c.curve);
        a->startAnimation();  // blocks until the end
        ASSERT_EQ(a->steps.size(), c.steps) << c.duration;
        for (size_t i = 0; i < c.steps; ++i) {
            EXPECT_NEAR(a->steps[i].time - t0, (i + 1) / 60.0, 1e-9) << i;
            if (c.curve == SVAnimationLinear && i + 1 < c.steps) {
                EXPECT_NEAR(a->steps[i].progress, 2.0f * (i + 1) / 15, 1e-5);
            }
        }
        EXPECT_NEAR(a->steps[c.probe - 1].value, c.probeValue, 1e-4);
        EXPECT_EQ(a->steps.back().progress, 1.0f);
        EXPECT_EQ(a->steps.back().value, 1.0f);
        EXPECT_FALSE(a->isAnimating());
    }
}

TEST_F(AnimationEngineTest, FrameRatesOutsideOneToSixtyTickAtSixtyPerSecond) {
    struct Case {
        float rate;
        double interval;
    } cases[] = {{0, 1 / 60.0}, {-5, 1 / 60.0}, {kNaN, 1 / 60.0}, {kInf, 1 / 60.0}, {120, 1 / 60.0}, {30, 1 / 30.0}};
    for (const Case &c : cases) {
        double t0 = clock.now();
        auto a = makeRef<Recorder>(0.1, SVAnimationLinear);
        a->setFrameRate(c.rate);
        a->startAnimation();
        ASSERT_GE(a->steps.size(), 2u) << c.rate;
        EXPECT_NEAR(a->steps[0].time - t0, c.interval, 1e-9) << c.rate;
        EXPECT_NEAR(a->steps[1].time - a->steps[0].time, c.interval, 1e-9) << c.rate;
    }
}

TEST_F(AnimationEngineTest, DurationZeroEndsOnTheFirstStepAndBadDurationsAreIgnored) {
    auto hooks = makeRef<Hooks>();
    auto a = makeRef<Recorder>(0.0, SVAnimationLinear);
    a->setDelegate(hooks.get());
    a->startAnimation();
    ASSERT_EQ(a->steps.size(), 1u);
    EXPECT_EQ(a->steps[0].progress, 1.0f);
    EXPECT_EQ(hooks->ends, 1);

    for (double bad : {-1.0, double(kNaN), double(kInf)}) {
        auto b = makeRef<Recorder>(bad, SVAnimationLinear);
        EXPECT_EQ(b->duration(), 1.0) << bad;  // the default stays
        b->setDuration(0.05);
        b->setDuration(bad);
        EXPECT_EQ(b->duration(), 0.05) << bad;
        b->startAnimation();
        EXPECT_EQ(b->steps.size(), 3u) << bad;
        EXPECT_EQ(b->currentProgress(), 1.0f);
    }
}

TEST_F(AnimationEngineTest, CurvesAndHostileValues) {
    struct Case {
        int curve;
        float progress, value;
    } cases[] = {
        {0, 0.5f, 0.5f}, {1, 0.5f, 0.29289f}, {2, 0.5f, 0.70711f}, {3, 0.5f, 0.5f}, {7, 0.25f, 0.25f},
        {0, 0, 0},       {1, 0, 0},           {2, 0, 0},           {0, 1, 1},       {1, 1, 1},
        {2, 1, 1},       {3, kNaN, 0},        {3, 1e30f, 1},       {3, -3, 0},
    };
    for (const Case &c : cases) {
        auto a = makeRef<SVAnimation>(1.0, SVAnimationLinear);
        a->setAnimationCurve(c.curve);
        a->setCurrentProgress(c.progress);
        EXPECT_NEAR(a->currentValue(), c.value, 1e-4) << c.curve << " " << c.progress;
    }
    // A delegate's value is used unclamped; a non-finite one falls back to the curve.
    auto hooks = makeRef<Hooks>();
    hooks->flags |= SVAnimationDelegate::ValueForProgress;
    auto a = makeRef<SVAnimation>(1.0, SVAnimationLinear);
    a->setDelegate(hooks.get());
    a->setCurrentProgress(0.25f);
    struct Answer {
        float given, used;
    } answers[] = {{2.5f, 2.5f}, {1e30f, 1e30f}, {kNaN, 0.25f}, {kInf, 0.25f}, {-kInf, 0.25f}};
    for (const Answer &x : answers) {
        hooks->value = [&](float) { return x.given; };
        EXPECT_EQ(a->currentValue(), x.used) << x.given;
    }
    // A delegate answering NaN on every step still ends.
    hooks->value = [](float) { return kNaN; };
    a->setCurrentProgress(0);
    a->setDuration(0.05);
    a->startAnimation();
    EXPECT_FALSE(a->isAnimating());
    EXPECT_EQ(hooks->ends, 1);
}

TEST_F(AnimationEngineTest, MarksFireInOrderAndFromTheStartingProgress) {
    auto hooks = makeRef<Hooks>();
    std::vector<std::string> order;
    auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSString::stringWithUTF8String("SVAnimationProgressMarkNotification"), nullptr,
        [&](NSNotification *) { order.push_back("note"); });
    hooks->onMark = [&](SVAnimation *, float) { order.push_back("delegate"); };
    auto a = makeRef<Recorder>(0.1, SVAnimationLinear);
    a->setDelegate(hooks.get());
    a->setProgressMarks(numbers({0.75, 0.25, 0.5, 1.0}));
    a->addProgressMark(1.5f);   // ignored
    a->addProgressMark(-0.1f);  // ignored
    a->setCurrentProgress(0.5f);
    a->startAnimation();
    EXPECT_EQ(hooks->marks, (std::vector<float>{0.5f, 0.75f, 1.0f}));  // 0.25 lies behind the start
    EXPECT_NEAR(a->steps[0].time - 1000, 1 / 60.0, 1e-9);
    EXPECT_EQ(order.size(), 6u);
    EXPECT_EQ(order[0], "note");
    EXPECT_EQ(order[1], "delegate");
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    ASSERT_EQ(a->progressMarks()->count(), 4u);
}

TEST_F(AnimationEngineTest, ShorteningBelowTheTimeRunEndsOnTheNextStep) {
    auto hooks = makeRef<Hooks>();
    auto a = makeRef<Recorder>(1.0, SVAnimationLinear);
    a->setDelegate(hooks.get());
    a->setProgressMarks(numbers({0.5}));
    hooks->onMark = [](SVAnimation *anim, float) { anim->setDuration(0.25); };  // 0.5 s have run
    a->startAnimation();
    // 29 steps below 0.5; at the 30th the shortening jumps to 1 (recorded
    // inside the step and by it); the next step ends.
    ASSERT_EQ(a->steps.size(), 32u);
    EXPECT_LT(a->steps[28].progress, 0.5f);
    EXPECT_EQ(a->steps[29].progress, 1.0f);
    EXPECT_NEAR(a->steps[30].time - 1000, 30 / 60.0, 1e-9);
    EXPECT_EQ(a->steps.back().progress, 1.0f);
    EXPECT_NEAR(a->steps.back().time - 1000, 31 / 60.0, 1e-9);
    EXPECT_EQ(hooks->ends, 1);
    EXPECT_EQ(a->duration(), 0.25);
}

TEST_F(AnimationEngineTest, ADelegateRemovingEveryMarkInTheFirstMarkStopsTheMarks) {
    auto hooks = makeRef<Hooks>();
    auto a = makeRef<Recorder>(0.1, SVAnimationLinear);
    a->setDelegate(hooks.get());
    a->setProgressMarks(numbers({0.1, 0.1, 0.2, 0.3}));
    hooks->onMark = [](SVAnimation *anim, float) { anim->setProgressMarks(NSArray::array()); };
    a->startAnimation();
    EXPECT_EQ(hooks->marks, (std::vector<float>{0.1f}));
    EXPECT_EQ(hooks->ends, 1);
}

TEST_F(AnimationEngineTest, ADelegateRestartingTheAnimationTwiceGetsThreeEnds) {
    auto hooks = makeRef<Hooks>();
    auto a = makeRef<Recorder>(0.04, SVAnimationLinear);  // 3 steps each
    a->setDelegate(hooks.get());
    hooks->onEnd = [&](SVAnimation *anim) {
        if (hooks->ends < 3) anim->startAnimation();
    };
    a->startAnimation();  // returns only when every run is over
    EXPECT_EQ(hooks->ends, 3);
    EXPECT_FALSE(a->isAnimating());
    // Three runs of three steps; each restart first goes back to 0.
    ASSERT_EQ(a->steps.size(), 11u);
    EXPECT_EQ(a->steps[3].progress, 0.0f);
    EXPECT_EQ(a->steps[7].progress, 0.0f);
    EXPECT_NEAR(clock.now() - 1000, 0.15, 1e-9);  // no run waited on past its end
}

TEST_F(AnimationEngineTest, ABlockingAnimationStartedAtAnotherOnesEndRunsToItsOwnEnd) {
    auto first = makeRef<Recorder>(0.04, SVAnimationLinear);   // 3 steps
    auto second = makeRef<Recorder>(0.09, SVAnimationLinear);  // 6 steps
    auto hooks = makeRef<Hooks>(), secondHooks = makeRef<Hooks>();
    first->setDelegate(hooks.get());
    second->setDelegate(secondHooks.get());
    hooks->onEnd = [&](SVAnimation *) { second->startAnimation(); };
    first->startAnimation();
    EXPECT_EQ(hooks->ends, 1);
    EXPECT_EQ(secondHooks->ends, 1);
    EXPECT_EQ(second->steps.size(), 6u);
    EXPECT_EQ(second->currentProgress(), 1.0f);
    EXPECT_NEAR(clock.now() - 1000, 0.15, 1e-9);
}

TEST_F(AnimationEngineTest, StopsRefusalsAndChains) {
    auto hooks = makeRef<Hooks>();
    auto a = makeRef<Recorder>(1.0, SVAnimationLinear);
    a->setDelegate(hooks.get());
    hooks->allowStart = false;
    a->startAnimation();
    EXPECT_TRUE(a->steps.empty());
    hooks->allowStart = true;

    // Stopped from a mark: keeps its progress, told DidStop.
    a->setProgressMarks(numbers({0.25}));
    hooks->onMark = [](SVAnimation *anim, float) { anim->stopAnimation(); };
    a->startAnimation();
    EXPECT_EQ(hooks->stops, 1);
    EXPECT_EQ(hooks->ends, 0);
    EXPECT_NEAR(a->currentProgress(), 0.25f, 0.02f);

    // A chain: b (non-blocking) starts when a reaches 0.5 and stops at 0.75.
    hooks->onMark = nullptr;
    a->setProgressMarks(NSArray::array());
    a->setCurrentProgress(0);
    auto b = makeRef<Recorder>(10.0, SVAnimationLinear);
    b->setAnimationBlockingMode(SVAnimationNonblocking);
    b->startWhenAnimation(a.get(), 0.5f);
    b->stopWhenAnimation(a.get(), 0.75f);
    EXPECT_EQ(a->_progressForAnimation(b.get(), true), 0.5f);
    EXPECT_EQ(a->progressMarks()->count(), 0u);  // chain entries are not marks
    std::string entry = makeRef<SVTargetAnimationInfo>(b.get(), 0.5f, true)->description()->UTF8String();
    EXPECT_EQ(entry.rfind("SVTargetAnimationInfo 0x", 0), 0u) << entry;
    EXPECT_NE(entry.find(", progress=0.500000, start=YES"), std::string::npos) << entry;
    auto c = kr_cast<SVAnimation>(b->copy());
    EXPECT_EQ(a->_progressForAnimation(c.get(), false), 0.75f);
    a->setDuration(0.1);
    a->startAnimation();
    EXPECT_FALSE(b->isAnimating());
    EXPECT_FALSE(c->isAnimating());
    EXPECT_TRUE(b->steps.empty());  // its timer never ran: a's loop runs only a's timer
    b = nullptr;  // releasing a chained animation removes its entries
    EXPECT_EQ(a->_progressForAnimation(c.get(), true), 0.5f);
    c = nullptr;
    a->setCurrentProgress(0);
    a->startAnimation();  // runs through the places of the gone entries
    EXPECT_EQ(hooks->ends, 2);
}

TEST_F(AnimationEngineTest, SequentialArchiveHoldsCurveAndModeInOneWord) {
    auto a = makeRef<SVAnimation>(0.5, SVAnimationLinear);
    a->setAnimationBlockingMode(SVAnimationNonblocking);
    a->setFrameRate(30);
    a->setCurrentProgress(0.25f);
    a->setProgressMarks(numbers({0.5}));
    auto hooks = makeRef<Hooks>();
    a->setDelegate(hooks.get());

    Ref<NSData> alone = NSArchiver::archivedDataWithRootObject(a);
    std::string bytes(reinterpret_cast<const char *>(alone->bytes()), alone->length());
    EXPECT_NE(bytes.find(std::string("\x82\x00\x00\x40\x03", 5)), std::string::npos);  // 0x03400000, little-endian
    auto back = kr_cast<SVAnimation>(NSUnarchiver::unarchiveObjectWithData(alone));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->duration(), 0.5);
    EXPECT_EQ(back->animationCurve(), SVAnimationLinear);
    EXPECT_EQ(back->animationBlockingMode(), SVAnimationNonblocking);
    EXPECT_EQ(back->frameRate(), 30.0f);
    EXPECT_EQ(back->currentProgress(), 0.25f);
    EXPECT_EQ(back->progressMarks()->count(), 1u);
    EXPECT_EQ(back->delegate(), nullptr);  // the delegate was not in the graph

    // With the delegate in the graph the conditional reference is kept.
    auto both = NSArchiver::archivedDataWithRootObject(NSArray::arrayWithObjects(a, hooks));
    auto list = kr_cast<NSArray>(NSUnarchiver::unarchiveObjectWithData(both));
    ASSERT_TRUE(list);
    auto back2 = kr_cast<SVAnimation>(list->objectAtIndex(0));
    EXPECT_EQ(back2->delegate(), list->objectAtIndex(1).get());
}

TEST_F(AnimationEngineTest, KeyedArchiveIsABinaryPropertyListWithOnlyNonZeroKeys) {
    auto a = makeRef<SVAnimation>(0.5, SVAnimationLinear);
    a->setAnimationBlockingMode(SVAnimationNonblocking);
    a->setProgressMarks(numbers({0.25}));
    Ref<NSData> data = NSKeyedArchiver::archivedDataWithRootObject(a);
    // A private name: other test runs may share the temporary folder.
    std::string path = testing::TempDir() + "/keyed-animation-" + std::to_string(::getpid()) + ".plist";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data->bytes()), std::streamsize(data->length()));
    }
    std::string command = "LC_ALL=C TZ=UTC python3 '" KR_TEST_DATA_DIR "/keyed_archive_oracle.py' '" + path + "'";
    std::string output;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) output.append(buffer, n);
        EXPECT_EQ(pclose(p), 0);
    }
    EXPECT_EQ(output,
              "archiver NSKeyedArchiver 100000\n"
              "classes SVAnimation,NSObject\n"
              "SVAnimationAnimationBlockingMode 1\n"
              "SVAnimationAnimationCurve 3\n"
              "SVAnimationDuration 0.5\n"
              "SVAnimationProgressMarks NSMutableArray[0.25]\n");
    std::remove(path.c_str());

    auto back = kr_cast<SVAnimation>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->duration(), 0.5);
    EXPECT_EQ(back->animationBlockingMode(), SVAnimationNonblocking);
    EXPECT_EQ(back->animationCurve(), SVAnimationLinear);
    EXPECT_EQ(back->frameRate(), 0.0f);
    EXPECT_EQ(back->progressMarks()->count(), 1u);

    // A chain entry and a delegate in the graph come back as references.
    auto hooks = makeRef<Hooks>();
    a->setDelegate(hooks.get());
    auto other = makeRef<SVAnimation>();
    other->startWhenAnimation(a.get(), 0.5f);
    auto list = kr_cast<NSArray>(NSKeyedUnarchiver::unarchiveObjectWithData(
        NSKeyedArchiver::archivedDataWithRootObject(NSArray::arrayWithObjects(a, hooks, other))));
    ASSERT_TRUE(list);
    auto a2 = kr_cast<SVAnimation>(list->objectAtIndex(0));
    EXPECT_EQ(a2->delegate(), list->objectAtIndex(1).get());
    EXPECT_EQ(a2->_progressForAnimation(kr_cast<SVAnimation>(list->objectAtIndex(2)).get(), true), 0.5f);
}

TEST_F(AnimationEngineTest, HostileArchivesRaise) {
    const char *bad[] = {"", "bplist00", "<plist><dict/></plist>",
                         ("<plist><dict><key>$objects</key><array/><key>$top</key><dict><key>root</key>"
                         "<dict><key>CF$UID</key><integer>7</integer></dict></dict></dict></plist>")};
    for (const char *text : bad) {
        auto data = NSData::dataWithBytes(text, std::strlen(text));
        EXPECT_THROW(NSKeyedUnarchiver::unarchiveObjectWithData(data), NSExceptionError) << text;
    }
}

TEST_F(AnimationEngineTest, KeyedArchiveFromAnotherWriterIsRead) {
    // Written by python's plistlib (the fuzz corpus seed): an animation whose
    // chain entry refers back to it, a nil delegate.
    std::ifstream in(KR_TEST_DATA_DIR "/../corpus/fuzz_hud_animation_archive/keyed", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1u);
    auto a = kr_cast<SVAnimation>(NSKeyedUnarchiver::unarchiveObjectWithData(NSData::dataWithBytes(bytes.data() + 1, bytes.size() - 1)));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->duration(), 0.5);
    EXPECT_EQ(a->frameRate(), 30.0f);
    EXPECT_EQ(a->timerInterval(), 1 / 30.0);
    EXPECT_EQ(a->animationCurve(), SVAnimationLinear);
    EXPECT_EQ(a->animationBlockingMode(), SVAnimationNonblocking);
    EXPECT_EQ(a->delegate(), nullptr);
    ASSERT_EQ(a->progressMarks()->count(), 1u);  // the chain entry is no plain mark
    EXPECT_EQ(a->_progressForAnimation(a.get(), true), 0.5f);
}
