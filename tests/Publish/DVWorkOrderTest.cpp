#include "Publish/DVWorkOrder.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits, with a deadline, until a condition over shared state holds.
struct Shared {
    std::mutex m;
    std::condition_variable cv;
    template <class F>
    bool waitFor(F f, std::chrono::milliseconds deadline = 5000ms) {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, deadline, f);
    }
    // Notifies under the lock: a waiter that then ends its test (and destroys
    // this) cannot do so while the notification is still running.
    template <class F>
    void change(F f) {
        std::lock_guard<std::mutex> g(m);
        f();
        cv.notify_all();
    }
};

class RecordingWorker : public DVWorker {
public:
    RecordingWorker() = default;
    RecordingWorker(const Ref<DVThread> &thread, Shared *shared, bool hold)
        : DVWorker(thread), mShared(shared), mHold(hold) {}

    Shared *mShared = nullptr;
    bool mHold = false;  // keep jobs unanswered until released
    std::vector<std::string> events;
    std::vector<Ref<DVMessage>> held;
    int outstanding = 0, maxOutstanding = 0;
    Ref<NSArray> itemsToSet;

    void beginWork(const Ref<DVMessage> &message) override {
        auto order = workOrderOf(message);
        mShared->change([&] {
            events.push_back("begin " + kr_cast<NSString>(order->valueForKey("k"_ns))->UTF8String());
            onThread = DVThread::currentThread() == thread();
        });
        if (itemsToSet) order->setItems(itemsToSet);
        DVWorker::beginWork(message);
    }
    void performJob(const Ref<DVMessage> &job) override {
        auto item = kr_cast<NSString>(itemOf(job));
        mShared->change([&] {
            events.push_back(item->UTF8String());
            maxOutstanding = std::max(maxOutstanding, ++outstanding);
            if (mHold) held.push_back(job);
        });
        if (mHold) return;
        thread()->perform([this, job] {  // answered a moment later, from the queue
            mShared->change([&] { --outstanding; });
            job->reply();
        });
    }
    void endWork(const Ref<DVMessage> &message) override {
        mShared->change([&] { events.push_back("end"); });
        DVWorker::endWork(message);
    }
    void releaseHeld() {
        std::vector<Ref<DVMessage>> jobs;
        mShared->change([&] {
            jobs.swap(held);
            outstanding -= int(jobs.size());
        });
        for (auto &j : jobs) j->reply();
    }
    bool onThread = false;
};

class WorkOrderReplyCatcher : public NSObject {
    KR_DECLARE_CLASS(WorkOrderReplyCatcher, NSObject)
public:
    Shared *shared = nullptr;
    int replies = 0;
    id returned;
    bool onGeneralThread = false;
    void done(const id &message) {
        shared->change([&] {
            ++replies;
            returned = kr_cast<DVMessage>(message)->toBeReturned();
            onGeneralThread = DVThread::currentThread() == DVThread::generalThread();
        });
    }
};

}  // namespace

KR_DEFINE_CLASS(WorkOrderReplyCatcher, NSObject)
KR_METHODS(WorkOrderReplyCatcher) { cls.addMethod("done:", &WorkOrderReplyCatcher::done); }

namespace {

Ref<NSArray> items(int n) {
    std::vector<id> v;
    for (int i = 0; i < n; ++i) v.push_back(NSString::stringWithFormat("i%d"_ns, i));
    return NSArray::arrayWithVector(v);
}

struct Fixture {
    Shared shared;
    Ref<DVThread> thread = DVThread::newThreadWithType(2);
    Ref<RecordingWorker> worker;
    Ref<WorkOrderReplyCatcher> catcher = makeRef<WorkOrderReplyCatcher>();
    Ref<DVWorkOrder> order;
    Fixture(bool hold, NSUInteger concurrent) {
        thread->setName("test worker"_ns);
        thread->start();
        worker = makeRef<RecordingWorker>(thread, &shared, hold);
        catcher->shared = &shared;
        order = makeRef<DVWorkOrder>(worker);
        order->setName("Test"_ns);
        order->setConcurrentJobs(concurrent);
        order->setReplyTarget(catcher);
        order->setReplySelector(SEL("done:"));
        order->setReplyThread(DVThread::generalThread());
        order->setToBeReturned("token"_ns);
        order->setValue("v"_ns, "k"_ns);
    }
    ~Fixture() {
        thread->waitUntilIdle(2);
        thread->stop();
    }
    bool replied() {
        return shared.waitFor([&] { return catcher->replies == 1; });
    }
    size_t eventCount() {
        std::lock_guard<std::mutex> g(shared.m);
        return worker->events.size();
    }
};

TEST(DVWorkOrderThreadTest, PerformsEveryItemWithBoundedConcurrencyThenReplies) {
    Fixture f(false, 3);
    f.order->setItems(items(10));
    auto proxy = f.order->run();
    ASSERT_TRUE(proxy);
    ASSERT_TRUE(f.replied());
    std::lock_guard<std::mutex> g(f.shared.m);
    EXPECT_EQ(f.worker->events, (std::vector<std::string>{"begin v", "i0", "i1", "i2", "i3", "i4", "i5", "i6", "i7",
                                                          "i8", "i9", "end"}));
    EXPECT_EQ(f.worker->maxOutstanding, 3);
    EXPECT_TRUE(f.worker->onThread);
    EXPECT_TRUE(f.catcher->onGeneralThread);
    EXPECT_TRUE(kr_cast<NSString>(f.catcher->returned)->isEqualToString("token"_ns));
    EXPECT_TRUE(f.order->isFinished());
    EXPECT_FALSE(f.order->proxy());  // let go once the order is over
}

TEST(DVWorkOrderThreadTest, ItemsSetInBeginWorkAndAnEmptyOrderEndsAtOnce) {
    {
        Fixture f(false, 2);
        f.worker->itemsToSet = items(3);
        f.order->run();
        ASSERT_TRUE(f.replied());
        std::lock_guard<std::mutex> g(f.shared.m);
        EXPECT_EQ(f.worker->events, (std::vector<std::string>{"begin v", "i0", "i1", "i2", "end"}));
    }
    Fixture f(false, 2);
    f.order->run();
    ASSERT_TRUE(f.replied());
    std::lock_guard<std::mutex> g(f.shared.m);
    EXPECT_EQ(f.worker->events, (std::vector<std::string>{"begin v", "end"}));
}

TEST(DVWorkOrderThreadTest, PauseHoldsBackNewJobsUntilResumed) {
    Fixture f(true, 2);
    f.order->setItems(items(5));
    auto proxy = f.order->run();
    ASSERT_TRUE(f.shared.waitFor([&] { return f.worker->held.size() == 2; }));
    proxy->pause();
    EXPECT_TRUE(f.order->isPaused());
    f.worker->releaseHeld();
    ASSERT_TRUE(f.thread->waitUntilIdle(2));
    EXPECT_EQ(f.eventCount(), 3u);  // begin and the two jobs only
    EXPECT_EQ(f.catcher->replies, 0);
    proxy->resume();
    for (size_t performed = 5; performed <= 6; ++performed) {
        ASSERT_TRUE(f.shared.waitFor([&] { return f.worker->events.size() >= performed; }));
        f.worker->releaseHeld();
    }
    ASSERT_TRUE(f.replied());
    std::lock_guard<std::mutex> g(f.shared.m);
    EXPECT_EQ(f.worker->events.back(), "end");
    EXPECT_EQ(f.worker->events.size(), 7u);
}

TEST(DVWorkOrderThreadTest, CancelDropsTheRestAndStillEndsOnceTheJobsOutAreAnswered) {
    Fixture f(true, 2);
    f.order->setItems(items(10));
    auto proxy = f.order->run();
    ASSERT_TRUE(f.shared.waitFor([&] { return f.worker->held.size() == 2; }));
    proxy->cancel();
    proxy->cancel();
    ASSERT_TRUE(f.thread->waitUntilIdle(2));
    EXPECT_EQ(f.eventCount(), 3u);  // no end while two jobs are out
    EXPECT_EQ(f.catcher->replies, 0);
    f.worker->releaseHeld();
    ASSERT_TRUE(f.replied());
    ASSERT_TRUE(f.thread->waitUntilIdle(2));
    std::lock_guard<std::mutex> g(f.shared.m);
    EXPECT_EQ(f.worker->events, (std::vector<std::string>{"begin v", "i0", "i1", "end"}));
    EXPECT_TRUE(f.order->isCancelled());
}

}  // namespace
