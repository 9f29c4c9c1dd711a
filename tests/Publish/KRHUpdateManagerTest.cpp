#include "Publish/KRHUpdateManager.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr NSTimeInterval kDeadline = 10;

// What the operations of one test heard, in order ("A start", "B pause", …).
struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(const std::string &line) {
        std::lock_guard<std::mutex> g(mutex);
        lines.push_back(line);
    }
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> g(mutex);
        return lines;
    }
    size_t count(const std::string &line) {
        auto all = snapshot();
        return size_t(std::count(all.begin(), all.end(), line));
    }
};

// An operation that runs until the test finishes it.
class ScriptedOperation : public KRHUpdateOperation {
public:
    ScriptedOperation(std::string name, Log &log, const id &set = nullptr, bool unpublish = false)
        : KRHUpdateOperation(set), mName(std::move(name)), mLog(log), mUnpublish(unpublish) {}
    Ref<NSString> operationType() const override {
        return mUnpublish ? KRHUpdateOperationUnpublishType.str() : nullptr;
    }
    void start(const Ref<DVMessage> &m) override {
        if (!isTargetOf(m)) return;
        mLog.add(mName + " start");
        std::lock_guard<std::mutex> g(mMutex);
        mStart = m;
    }
    void pause(const Ref<DVMessage> &m) override { note(m, "pause"); }
    void resume(const Ref<DVMessage> &m) override { note(m, "resume"); }
    void end(const Ref<DVMessage> &m) override { note(m, "end"); }
    void cancel(const Ref<DVMessage> &m) override {
        note(m, "cancel");
        if (isTargetOf(m)) finish();
    }
    // Ends the operation: the answer to its start message.
    void finish() {
        Ref<DVMessage> start;
        {
            std::lock_guard<std::mutex> g(mMutex);
            start.swap(mStart);
        }
        if (start) start->reply();
    }
    bool started() {
        std::lock_guard<std::mutex> g(mMutex);
        return mStart != nullptr;
    }

private:
    void note(const Ref<DVMessage> &m, const char *what) {
        if (isTargetOf(m)) mLog.add(mName + " " + what);
        KRHUpdateOperation::answerIfTarget(m);
    }
    std::string mName;
    Log &mLog;
    bool mUnpublish;
    std::mutex mMutex;
    Ref<DVMessage> mStart;
};

struct KRHUpdateManagerThreadTest : ::testing::Test {
    Log log;
    Ref<KRHUpdateManager> queue = KRHUpdateManager::sharedInstance();

    Ref<ScriptedOperation> op(const std::string &name, const char *key = nullptr, const id &set = nullptr,
                              bool unpublish = false) {
        auto o = makeRef<ScriptedOperation>(name, log, set, unpublish);
        if (key) o->setOperationKey(NSString::stringWithUTF8String(key));
        return o;
    }
    bool waitFor(const std::string &line, size_t times = 1) {
        return NSRunLoop::runUntil([&] { return log.count(line) >= times; }, kDeadline);
    }
    bool waitIdle() {
        return NSRunLoop::runUntil([&] { return queue->operationCount() == 0 && !queue->hasThread(); }, kDeadline);
    }
    void finishAndWait(const Ref<ScriptedOperation> &o, const std::string &name) {
        o->finish();
        EXPECT_TRUE(waitFor(name + " end"));
    }
    void TearDown() override { EXPECT_TRUE(waitIdle()); }
};

TEST_F(KRHUpdateManagerThreadTest, LaterOperationsPauseEarlierOnesWhichResumeInReverseOrder) {
    auto a = op("A"), b = op("B"), c = op("C");
    queue->addUpdateOperation(a);
    ASSERT_TRUE(waitFor("A start"));
    queue->addUpdateOperation(b);
    ASSERT_TRUE(waitFor("B start"));
    queue->addUpdateOperation(c);
    ASSERT_TRUE(waitFor("C start"));
    EXPECT_EQ(queue->pausedOperationCount(), 2u);
    EXPECT_EQ(queue->currentOperation(), c);
    c->finish();
    ASSERT_TRUE(waitFor("B resume"));
    b->finish();
    ASSERT_TRUE(waitFor("A resume"));
    a->finish();
    ASSERT_TRUE(waitFor("A end"));
    EXPECT_EQ(log.snapshot(), (std::vector<std::string>{"A start", "A pause", "B start", "B pause", "C start",
                                                        "C end", "B resume", "B end", "A resume", "A end"}));
    EXPECT_TRUE(waitIdle());
    EXPECT_EQ(queue->currentOperation(), nullptr);
}

TEST_F(KRHUpdateManagerThreadTest, AQueuedKeyOrTheCurrentOperationIsNotAddedAgain) {
    auto a = op("A", "vnd.zenta.publish - p/s/u"), twin = op("twin", "vnd.zenta.publish - p/s/u");
    queue->addUpdateOperation(a);
    ASSERT_TRUE(waitFor("A start"));
    queue->addUpdateOperation(twin);
    queue->addUpdateOperation(a);
    queue->addUpdateOperation(nullptr);
    EXPECT_EQ(queue->operationCount(), 1u);
    EXPECT_EQ(queue->pausedOperationCount(), 0u);
    a->finish();
    ASSERT_TRUE(waitFor("A end"));
    EXPECT_EQ(log.snapshot(), (std::vector<std::string>{"A start", "A end"}));
}

TEST_F(KRHUpdateManagerThreadTest, AnOperationWithoutKeyGetsAFreshOneAndIsNeverMerged) {
    auto a = op("A"), b = op("B");
    queue->addUpdateOperation(a);
    ASSERT_TRUE(waitFor("A start"));
    queue->addUpdateOperation(b);
    ASSERT_TRUE(waitFor("B start"));
    ASSERT_TRUE(a->operationKey() && b->operationKey());
    EXPECT_EQ(a->operationKey()->length(), 36u);
    EXPECT_FALSE(a->operationKey()->isEqualToString(b->operationKey()));
    b->finish();
    ASSERT_TRUE(waitFor("A resume"));
    finishAndWait(a, "A");
}

TEST_F(KRHUpdateManagerThreadTest, AnOperationOnTheSetOfARunningUnpublishCancelsIt) {
    id set = makeRef<NSObject>();
    auto below = op("X"), unpublish = op("U", nullptr, set, true), publish = op("P", nullptr, set);
    queue->addUpdateOperation(below);
    ASSERT_TRUE(waitFor("X start"));
    queue->addUpdateOperation(unpublish);
    ASSERT_TRUE(waitFor("U start"));
    queue->addUpdateOperation(publish);
    ASSERT_TRUE(waitFor("P start"));
    ASSERT_TRUE(waitFor("U end"));
    // The cancelled unpublish is not paused, and the one below it stays paused
    // while the newcomer runs.
    EXPECT_EQ(log.count("U pause"), 0u);
    EXPECT_EQ(log.count("U cancel"), 1u);
    EXPECT_EQ(log.count("X resume"), 0u);
    EXPECT_EQ(queue->currentOperation(), publish);
    publish->finish();
    ASSERT_TRUE(waitFor("X resume"));
    finishAndWait(below, "X");
}

TEST_F(KRHUpdateManagerThreadTest, AnUnrelatedOperationPausesARunningUnpublish) {
    auto unpublish = op("U", nullptr, makeRef<NSObject>(), true), other = op("O", nullptr, makeRef<NSObject>());
    queue->addUpdateOperation(unpublish);
    ASSERT_TRUE(waitFor("U start"));
    queue->addUpdateOperation(other);
    ASSERT_TRUE(waitFor("O start"));
    EXPECT_EQ(log.count("U pause"), 1u);
    other->finish();
    ASSERT_TRUE(waitFor("U resume"));
    finishAndWait(unpublish, "U");
}

TEST_F(KRHUpdateManagerThreadTest, PrioritisingAPausedOperationPausesTheCurrentOneAndResumesIt) {
    auto a = op("A"), b = op("B");
    queue->addUpdateOperation(a);
    ASSERT_TRUE(waitFor("A start"));
    queue->addUpdateOperation(b);
    ASSERT_TRUE(waitFor("B start"));
    queue->prioritizeUpdateOperation(b);  // the running one: nothing
    queue->prioritizeUpdateOperation(a);
    ASSERT_TRUE(waitFor("A resume"));
    EXPECT_EQ(log.count("B pause"), 1u);
    EXPECT_EQ(queue->currentOperation(), a);
    a->finish();
    ASSERT_TRUE(waitFor("B resume"));
    b->finish();
    ASSERT_TRUE(waitFor("B end"));
}

TEST_F(KRHUpdateManagerThreadTest, TheQueueStopsItsThreadWhenEmptyAndStartsItAgain) {
    auto a = op("A");
    queue->addUpdateOperation(a);
    ASSERT_TRUE(waitFor("A start"));
    Ref<DVThread> first(a->thread());
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(first->name()->UTF8String(), std::string("KRHUpdateManager"));
    a->finish();
    ASSERT_TRUE(waitFor("A end"));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return !first->isRunning() && !a->thread(); }, kDeadline));
    auto b = op("B");
    // From another thread: the call returns once the queue took it.
    auto adder = NSThread::detachNewThreadWithBlock([&] { queue->addUpdateOperation(b); });
    ASSERT_TRUE(waitFor("B start"));
    EXPECT_NE(b->thread(), first.get());
    finishAndWait(b, "B");
}

}  // namespace
