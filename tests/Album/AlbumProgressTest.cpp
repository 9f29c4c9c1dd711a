// The progress of an album's row: values shown on the indicator, updates
// sent to the album and the summaries it broadcasts, the two stop buttons,
// and the time-remaining estimate (expected texts from a separate reading of
// the estimate's rules, worked out by hand and checked in python).
#include "AlbumTestSupport.h"

#include "Album/AlbumAppHost.h"
#include "model/AlbumInterface.h"
#include "platform/DravikCore/DVMessage.h"
#include "tests/fixtures/MainThreadFence.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"

#include <map>
#include <optional>
#include <thread>
#include <utility>

namespace {

std::string s(const Ref<NSString> &text) { return text ? text->UTF8String() : "(nil)"; }

// Keeps the stop-button message each indicator is given.
class ProgressHost : public AlbumAppHost {
public:
    ProgressHost() { AlbumSetAppHost(this); }
    ~ProgressHost() override { AlbumSetAppHost(nullptr); }
    Class albumProgressIndicatorClass() override { return NSProgressIndicator::classObject(); }
    void setProgressCancelMessage(NSProgressIndicator *indicator, const Ref<DVMessage> &message) override {
        cancel[indicator] = message;
    }
    std::map<NSProgressIndicator *, Ref<DVMessage>> cancel;
};

// The summaries broadcast in the album category, as the source list gets them.
class SummaryListener {
public:
    SummaryListener() {
        DVThread::mainThread()->addSubscriber(
            mSubscriber.get(),
            [this](const Ref<DVMessage> &m) { got.push_back(NSDictionary::dictionaryWithDictionary(m->payload())); },
            Album::messageCategory(), Album::kAlbumProgressUpdateTask);
    }
    ~SummaryListener() { DVThread::mainThread()->removeSubscriber(mSubscriber.get()); }
    // Runs the main loop until a message sent now has arrived (so every earlier one has too).
    bool settle() { return DeliverMainThreadMessages(); }
    bool waitFor(size_t count) { return NSRunLoop::runUntil([&] { return got.size() >= count; }, 10); }
    std::vector<Ref<NSDictionary>> got;

private:
    Ref<NSObject> mSubscriber = makeRef<NSObject>();
};

// A summary's flag ("YES", "NO" or "absent") and its value ("absent" or the number).
std::string field(const Ref<NSDictionary> &summary, const NSStringConstant &key) {
    auto number = kr_cast<NSNumber>(summary->objectForKey(key));
    if (!number) return "absent";
    if (key.UTF8String() == kAlbumProgressValueKey.UTF8String()) return std::to_string(number->doubleValue());
    return number->boolValue() ? "YES" : "NO";
}

Ref<DVMessage> update(Album *album, std::initializer_list<std::pair<NSStringConstant, id>> values) {
    Ref<DVMessage> m = DVMessage::messageWithTarget(id(album), Album::kAlbumProgressUpdateTask);
    for (const auto &[key, value] : values) m->setValue(value, key);
    return m;
}
id yes() { return NSNumber::numberWithBool(true); }
id no() { return NSNumber::numberWithBool(false); }
id value(double v) { return NSNumber::numberWithDouble(v); }

class AlbumProgressTest : public ::testing::Test {
protected:
    void SetUp() override { AlbumTestPinEnvironment(); }
    void TearDown() override {
        // The indicator's stop button holds the album: the row lets it go.
        if (album) album->setProgressIndicator(nullptr);
    }
    Ref<Album> album = makeRef<Album>();
    Ref<NSProgressIndicator> indicator = makeRef<NSProgressIndicator>();
};

}  // namespace

TEST_F(AlbumProgressTest, ValuesShownOnTheIndicator) {
    // Without an indicator the value is kept and nothing changes.
    EXPECT_FALSE(album->setProgressValue(0.5));
    EXPECT_FLOAT_EQ(album->progressValue(), 0.5f);
    // Giving the indicator shows the kept value on it.
    album->setProgressIndicator(indicator);
    EXPECT_FALSE(indicator->isIndeterminate());
    EXPECT_DOUBLE_EQ(indicator->doubleValue(), 0.5);

    struct Step {
        double value;
        bool changed;
        bool indeterminate;
        double shown;  // the determinate value (unchecked while indeterminate)
    } steps[] = {
        {0.5, false, false, 0.5},          // the same value
        {0.5 + 1e-8, false, false, 0.5},   // within the smallest step
        {0.75, true, false, 0.75},
        {-1.0, true, true, 0},             // indeterminate, animating
        {-0.5, false, true, 0},            // already indeterminate
        {-1e-8, true, false, -1e-8},       // not below the smallest step: determinate again
        {1.0, true, false, 1.0},
    };
    for (const Step &step : steps) {
        EXPECT_EQ(album->setProgressValue(step.value), step.changed) << step.value;
        EXPECT_EQ(indicator->isIndeterminate(), step.indeterminate) << step.value;
        EXPECT_FLOAT_EQ(album->progressValue(), static_cast<float>(step.value));
        if (step.indeterminate) {
            EXPECT_TRUE(indicator->isAnimating()) << step.value;
        } else {
            EXPECT_DOUBLE_EQ(indicator->minValue(), 0.0);
            EXPECT_DOUBLE_EQ(indicator->maxValue(), 1.0);
            EXPECT_DOUBLE_EQ(indicator->doubleValue(), step.shown) << step.value;
        }
    }
    indicator->stopAnimation(nullptr);
}

TEST_F(AlbumProgressTest, UpdatesAndTheSummariesTheyBroadcast) {
    ProgressHost host;
    album->setProgressIndicator(indicator);
    album->setProgressValue(0.25);
    struct Case {
        const char *name;
        std::vector<std::pair<NSStringConstant, id>> payload;
        bool sent;
        const char *value, *wanted, *cancelable, *canceled;  // the summary's fields
    } cases[] = {
        {"same value", {{kAlbumProgressValueKey, value(0.25)}}, false, "", "", "", ""},
        {"new value", {{kAlbumProgressValueKey, value(0.5)}}, true, "0.500000", "absent", "NO", "absent"},
        {"wanted", {{kAlbumProgressWantedKey, yes()}}, true, "0.500000", "YES", "NO", "absent"},
        {"wanted again", {{kAlbumProgressWantedKey, yes()}}, false, "", "", "", ""},
        {"cancelable", {{Album::kAlbumProgressCancelableKey, yes()}}, true, "0.500000", "absent", "YES", "absent"},
        {"cancelable again", {{Album::kAlbumProgressCancelableKey, yes()}}, false, "", "", "", ""},
        {"canceled without change", {{Album::kAlbumProgressCanceledKey, yes()}}, false, "", "", "", ""},
        {"canceled and hidden",
         {{kAlbumProgressWantedKey, no()}, {Album::kAlbumProgressCanceledKey, yes()}},
         true, "0.500000", "NO", "YES", "YES"},
        {"indeterminate", {{kAlbumProgressValueKey, value(-1)}}, true, "-1.000000", "absent", "YES", "absent"},
        {"no stop button", {{Album::kAlbumProgressCancelableKey, no()}}, true, "-1.000000", "absent", "NO", "absent"},
    };
    SummaryListener listener;
    for (const Case &c : cases) {
        listener.got.clear();
        Ref<DVMessage> m = DVMessage::messageWithTarget(id(album), Album::kAlbumProgressUpdateTask);
        for (const auto &[key, v] : c.payload) m->setValue(v, key);
        album->_updateProgressMsg(m);
        ASSERT_TRUE(listener.settle()) << c.name;
        ASSERT_EQ(listener.got.size(), c.sent ? 1u : 0u) << c.name;
        if (!c.sent) continue;
        const Ref<NSDictionary> &summary = listener.got[0];
        EXPECT_EQ(summary->objectForKey(Album::kAlbumTargetKey).get(), album.get()) << c.name;
        EXPECT_EQ(field(summary, kAlbumProgressValueKey), c.value) << c.name;
        EXPECT_EQ(field(summary, kAlbumProgressWantedKey), c.wanted) << c.name;
        EXPECT_EQ(field(summary, Album::kAlbumProgressCancelableKey), c.cancelable) << c.name;
        EXPECT_EQ(field(summary, Album::kAlbumProgressCanceledKey), c.canceled) << c.name;
    }
    // The switches to cancelable gave the indicator a stop button of task 2; the last one took it away.
    EXPECT_FALSE(host.cancel[indicator.get()]);
    indicator->stopAnimation(nullptr);
}

TEST_F(AlbumProgressTest, AProducerOnAnotherThreadReachesTheAlbumOnTheMainThread) {
    SummaryListener listener;
    album->setProgressIndicator(indicator);
    std::thread producer([a = album] {
        Ref<DVMessage> m = DVMessage::messageWithTarget(id(a), Album::kAlbumProgressUpdateTask);
        m->setValue(NSNumber::numberWithBool(true), kAlbumProgressWantedKey);
        m->setValue(NSNumber::numberWithDouble(0.4), kAlbumProgressValueKey);
        DVThread::mainThread()->sendMessage(m);
    });
    producer.join();
    ASSERT_TRUE(listener.waitFor(1));
    EXPECT_TRUE(album->wantsProgress());
    EXPECT_DOUBLE_EQ(indicator->doubleValue(), 0.4);
    EXPECT_EQ(field(listener.got[0], kAlbumProgressWantedKey), "YES");
}

TEST_F(AlbumProgressTest, TheTwoStopButtons) {
    ProgressHost host;
    struct Case {
        const char *name;
        bool cancelableBeforeIndicator;  // else the update comes once the indicator is there
        NSInteger task;
        const char *canceled;
    } cases[] = {
        {"given with the indicator", true, Album::kAlbumProgressUpdateTask, "absent"},
        {"given by the update", false, Album::kAlbumProgressCanceledTask, "YES"},
    };
    for (const Case &c : cases) {
        Ref<Album> a = makeRef<Album>();
        Ref<NSProgressIndicator> row = makeRef<NSProgressIndicator>();
        a->_updateProgressMsg(update(a.get(), {{kAlbumProgressWantedKey, yes()}}));
        if (c.cancelableBeforeIndicator) a->_updateProgressMsg(update(a.get(), {{Album::kAlbumProgressCancelableKey, yes()}}));
        a->setProgressIndicator(row);
        if (!c.cancelableBeforeIndicator) a->_updateProgressMsg(update(a.get(), {{Album::kAlbumProgressCancelableKey, yes()}}));
        Ref<DVMessage> stop = host.cancel[row.get()];
        ASSERT_TRUE(stop) << c.name;
        EXPECT_EQ(stop->target().get(), a.get()) << c.name;
        EXPECT_EQ(stop->task(), c.task) << c.name;

        SummaryListener listener;
        // The click: a copy of the message goes to the main thread.
        DVThread::sendLocalMessage(DVMessage::messageWithMessage(stop), DVThread::mainThread());
        ASSERT_TRUE(listener.waitFor(1)) << c.name;
        EXPECT_FALSE(a->wantsProgress()) << c.name;
        EXPECT_EQ(field(listener.got[0], kAlbumProgressWantedKey), "NO") << c.name;
        EXPECT_EQ(field(listener.got[0], Album::kAlbumProgressCanceledKey), c.canceled) << c.name;
        // Taking the indicator away removes its stop button (and lets the album go).
        a->setProgressIndicator(nullptr);
        EXPECT_FALSE(host.cancel[row.get()]) << c.name;
        stop = nullptr;
        host.cancel.clear();
    }
}

TEST_F(AlbumProgressTest, TheClassOfTheRowIndicatorIsTheHosts) {
    EXPECT_EQ(album->progressIndicatorClass(), nullptr);
    ProgressHost host;
    EXPECT_EQ(album->progressIndicatorClass(), NSProgressIndicator::classObject());
}

// Samples at whole seconds 1..11 with progress growing by `rate` a second,
// then the extra samples; the text shown afterwards.
TEST_F(AlbumProgressTest, TimeRemainingTexts) {
    struct Case {
        const char *name;
        int linearSamples;
        double rate;
        std::vector<std::pair<double, double>> extra;  // seconds, progress
        const char *text;
    } cases[] = {
        {"ten samples: no estimate yet", 10, 0.01, {}, "(nil)"},
        {"a negative value is no sample", 10, 0.01, {{11, -1.0}}, "(nil)"},
        {"the first estimate is shown (89 s)", 11, 0.01, {}, "Time remaining: about a minute"},
        // Estimates 5 s, then 7.83 s (kept: within 3 s) or 8.18 s (renewed).
        {"short band kept", 11, 1.0 / 16, {{23, 12.0 / 16}}, "Time remaining: a few seconds"},
        {"short band renewed", 11, 1.0 / 16, {{24, 12.0 / 16}}, "Time remaining: about 10 seconds"},
        // 140 s, then 157.2 s (kept: within 20 s) or 163.2 s (renewed).
        {"middle band kept", 11, 1.0 / 151, {{13.5, 12.0 / 151}}, "Time remaining: about 2 minutes"},
        {"middle band renewed", 11, 1.0 / 151, {{14, 12.0 / 151}}, "Time remaining: about 3 minutes"},
        // 660 s, then 699.2 s (kept: within 40 s) or 704.9 s (renewed).
        {"long band kept", 11, 1.0 / 671, {{12.7, 12.0 / 671}}, "Time remaining: about 11 minutes"},
        {"long band renewed", 11, 1.0 / 671, {{12.8, 12.0 / 671}}, "Time remaining: about 12 minutes"},
    };
    for (const Case &c : cases) {
        KRScopedFakeClock clock;
        const NSTimeInterval start = clock.now();
        Ref<Album> a = makeRef<Album>();
        a->startProgressStatistics();
        auto sample = [&](double seconds, double progress) {
            clock.clock().setNow(start + seconds);
            a->setProgressValue(progress);
        };
        for (int i = 1; i <= c.linearSamples; ++i) sample(i, i * c.rate);
        for (const auto &[seconds, progress] : c.extra) sample(seconds, progress);
        EXPECT_EQ(s(a->progressTimeRemaining()), c.text) << c.name;
        a->stopProgressStatistics();
        EXPECT_FALSE(a->progressTimeRemaining()) << c.name;
    }
}

TEST_F(AlbumProgressTest, TheFortyFirstSampleDropsTheOldest) {
    // One early sample, then a steady 0.01 a second from 102 s on. With the
    // early sample still held the window rate is slow (about 3.5 minutes
    // left); once it is dropped the window rate is the steady one: at 141 s
    // the estimate is the mean of 202.9 s and 59 s.
    KRScopedFakeClock clock;
    const NSTimeInterval start = clock.now();
    album->startProgressStatistics();
    auto sample = [&](double seconds, double progress) {
        clock.clock().setNow(start + seconds);
        album->markProgressStatistics(progress);
    };
    sample(1, 0.01);
    for (int i = 2; i <= 40; ++i) sample(100 + i, 0.01 * i);
    EXPECT_EQ(s(album->progressTimeRemaining()), "Time remaining: about 4 minutes");
    sample(141, 0.41);
    EXPECT_EQ(s(album->progressTimeRemaining()), "Time remaining: about 2 minutes");
}

TEST_F(AlbumProgressTest, NoEstimateWhileNotCollecting) {
    KRScopedFakeClock clock;
    for (int i = 1; i <= 20; ++i) {
        clock.clock().advance(1);
        album->markProgressStatistics(0.01 * i);
    }
    EXPECT_FALSE(album->progressTimeRemaining());
}
