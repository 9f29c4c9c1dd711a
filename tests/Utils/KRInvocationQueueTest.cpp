#include "Utils/KRInvocationQueue.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Receives completion messages (on the main thread) and notes them.
class QueueProbe : public NSObject {
    KR_DECLARE_CLASS(QueueProbe, NSObject)
public:
    QueueProbe() = default;
    void done(const id &result)
    {
        mResults.push_back(result ? kr::toStdString(kr_cast<NSString>(result)) : "nil");
        mAllOnMain = mAllOnMain && NSThread::isMainThread();
    }
    std::vector<std::string> mResults;  // main thread only
    bool mAllOnMain = true;
};

}  // namespace

KR_DEFINE_CLASS(QueueProbe, NSObject)
KR_METHODS(QueueProbe) { cls.addMethod("done:", &QueueProbe::done); }

namespace {

// An action answering its name, noting the order in which actions ran.
struct RunLog {
    std::mutex lock;
    std::vector<std::string> order;
    Ref<KRInvocation> action(const std::string &name, std::function<void()> extra = {})
    {
        return KRInvocation::invocationWithBody("target"_ns, [this, name, extra](NSObject *) -> id {
            if (extra)
                extra();
            std::lock_guard<std::mutex> g(lock);
            order.push_back(name);
            return NSString::stringWithUTF8String(name);
        });
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> g(lock);
        return order;
    }
};

// A gate an action waits at until the test opens it.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false, entered = false;
    void pass()
    {
        std::unique_lock<std::mutex> g(m);
        entered = true;
        cv.notify_all();
        EXPECT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [this] { return open; })) << "the gate never opened";
    }
    void waitEntered()
    {
        std::unique_lock<std::mutex> g(m);
        EXPECT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [this] { return entered; })) << "no action came";
    }
    void release()
    {
        std::lock_guard<std::mutex> g(m);
        open = true;
        cv.notify_all();
    }
};

bool serveMainUntil(const std::function<bool()> &done) { return NSRunLoop::runUntil(done, 10); }

class KRInvocationQueueThreadTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        mQueue->stop();
        // Serving threads hold the queue; they end after the stop.
        EXPECT_TRUE(serveMainUntil([this] { return mQueue->retainCount() == 1; }));
    }
    Ref<KRInvocationQueue> mQueue = makeRef<KRInvocationQueue>();
    RunLog mLog;
    Ref<QueueProbe> mProbe = makeRef<QueueProbe>();
};

TEST_F(KRInvocationQueueThreadTest, HeadAndTailOrderWithResultsOnTheMainThread)
{
    mQueue->queueAction(mLog.action("A"), 1, mProbe, SEL("done:"), true, false);
    mQueue->queueAction(mLog.action("B"), 2, mProbe, SEL("done:"), true, false);
    mQueue->queueAction(mLog.action("C"), 3, mProbe, SEL("done:"), false, true);
    mQueue->queueAction(mLog.action("D"), 4, mProbe, SEL("done:"), true, true);
    mQueue->queueAction(mLog.action("E"), 5, nullptr, SEL("done:"), true, false);  // no completion
    bool active = true;
    EXPECT_TRUE(mQueue->queueHasActionWithKey(2, &active, true));  // B to the head
    EXPECT_FALSE(active);
    EXPECT_EQ(mQueue->queueCount(nullptr), 5u);

    mQueue->startUsingOneThread();
    mQueue->startUsingProcessorCountThreads();  // already started: still one thread
    ASSERT_TRUE(serveMainUntil([this] { return mProbe->mResults.size() == 4 && mLog.snapshot().size() == 5; }));
    EXPECT_EQ(mLog.snapshot(), (std::vector<std::string>{"B", "D", "C", "A", "E"}));
    EXPECT_EQ(mProbe->mResults, (std::vector<std::string>{"B", "D", "nil", "A"}));
    EXPECT_TRUE(mProbe->mAllOnMain);
}

TEST_F(KRInvocationQueueThreadTest, RunningAndWaitingKeysAreToldApart)
{
    Gate gate;
    mQueue->queueAction(mLog.action("running", [&] { gate.pass(); }), 7, nullptr, SEL(), false, false);
    mQueue->startUsingOneThread();
    gate.waitEntered();

    bool active = false;
    EXPECT_FALSE(mQueue->queueHasActionWithKey(7, &active, false));
    EXPECT_TRUE(active) << "7 runs and none waits";
    bool untouched = false;
    EXPECT_FALSE(mQueue->queueHasActionWithKey(8, &untouched, false));
    EXPECT_FALSE(untouched);

    mQueue->queueAction(mLog.action("second 7"), 7, nullptr, SEL(), false, false);
    mQueue->queueAction(mLog.action("third 7"), 7, nullptr, SEL(), false, false);
    active = true;
    EXPECT_TRUE(mQueue->queueHasActionWithKey(7, &active, false));
    EXPECT_FALSE(active);
    int32_t busy = -1;
    EXPECT_EQ(mQueue->queueCount(&busy), 2u);
    EXPECT_EQ(busy, 1);

    EXPECT_TRUE(mQueue->unqueueActionWithKey(7));  // only the first of the two
    EXPECT_EQ(mQueue->queueCount(nullptr), 1u);
    EXPECT_FALSE(mQueue->unqueueActionWithKey(9));
    gate.release();
    ASSERT_TRUE(serveMainUntil([this] { return mLog.snapshot().size() == 2; }));
    EXPECT_EQ(mLog.snapshot(), (std::vector<std::string>{"running", "third 7"}));
}

TEST_F(KRInvocationQueueThreadTest, ManyThreadsDrainEveryActionOnce)
{
    constexpr int kActions = 200;
    std::atomic<int> ran{0};
    for (int i = 0; i < kActions; ++i)
        mQueue->queueAction(mLog.action(std::to_string(i),
                                        [&] {
                                            ran.fetch_add(1);
                                            mQueue->queueCount(nullptr);  // actions run without the queue's lock
                                        }),
                            i, nullptr, SEL(), false, false);
    mQueue->startUsingProcessorCountThreads();
    ASSERT_TRUE(serveMainUntil([&] {
        int32_t busy = 0;
        return mQueue->queueCount(&busy) == 0 && busy == 0 && ran.load() == kActions;
    }));
    auto order = mLog.snapshot();
    std::sort(order.begin(), order.end());
    EXPECT_EQ(std::unique(order.begin(), order.end()), order.end()) << "an action ran twice";
    EXPECT_EQ(order.size(), size_t(kActions));
}

TEST_F(KRInvocationQueueThreadTest, AStoppedQueueRunsNothingMoreAndEmptyingReleasesTheActions)
{
    mQueue->startUsingOneThread();
    mQueue->stop();  // the sleeping thread wakes and ends
    ASSERT_TRUE(serveMainUntil([this] { return mQueue->retainCount() == 1; }));
    auto target = makeRef<QueueProbe>();
    mQueue->queueAction(mLog.action("never"), 1, target, SEL("done:"), false, false);
    EXPECT_EQ(mQueue->queueCount(nullptr), 1u);
    EXPECT_EQ(target->retainCount(), 2u);
    mQueue->emptyQueue();
    EXPECT_EQ(mQueue->queueCount(nullptr), 0u);
    EXPECT_EQ(target->retainCount(), 1u);
    EXPECT_TRUE(mLog.snapshot().empty());
}

TEST_F(KRInvocationQueueThreadTest, AFailingActionIsLoggedAndStillCompletesWithNil)
{
    std::vector<std::string> lines;
    std::mutex linesLock;
    kr::setLogSink([&](const std::string &line) {
        std::lock_guard<std::mutex> g(linesLock);
        lines.push_back(line);
    });
    auto failing = KRInvocation::invocationWithBody("t"_ns, [](NSObject *) -> id {
        NSException::raise(NSGenericException, "bad %@ in %d%%"_ns, "data"_ns, 5);
    });
    mQueue->queueAction(failing, 1, mProbe, SEL("done:"), true, false);
    mQueue->queueAction(mLog.action("after"), 2, mProbe, SEL("done:"), true, false);
    mQueue->startUsingOneThread();
    ASSERT_TRUE(serveMainUntil([this] { return mProbe->mResults.size() == 2; }));
    kr::setLogSink({});
    EXPECT_EQ(mProbe->mResults, (std::vector<std::string>{"nil", "after"}));
    std::lock_guard<std::mutex> g(linesLock);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("bad data in 5%"), std::string::npos) << lines[0];
}

TEST(KRInvocationQueueTest, TimerModeServesOneActionPerTick)
{
    KRScopedFakeClock clock;
    auto queue = makeRef<KRInvocationQueue>();
    RunLog log;
    auto loop = NSRunLoop::currentRunLoop();
    queue->startUsingTimer();
    loop->runUntilDate(clock.now() + 0.25);  // empty ticks return at once
    queue->queueAction(log.action("1"), 1, nullptr, SEL(), false, false);
    queue->queueAction(log.action("2"), 2, nullptr, SEL(), false, false);
    loop->runUntilDate(clock.now() + 0.15);
    EXPECT_EQ(log.snapshot().size(), 1u);
    loop->runUntilDate(clock.now() + 0.1);
    EXPECT_EQ(log.snapshot(), (std::vector<std::string>{"1", "2"}));
    queue->stop();
    queue->queueAction(log.action("3"), 3, nullptr, SEL(), false, false);
    loop->runUntilDate(clock.now() + 1);
    EXPECT_EQ(log.snapshot().size(), 2u);
    EXPECT_EQ(queue->retainCount(), 1u) << "the stopped timer let go of the queue";
    EXPECT_GE(KRInvocationQueue::numProcessors(), 1u);
}

}  // namespace
