#include "Utils/ThreadManager.h"

#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A task that runs a function.
class BlockTask : public NSObject, public KRTask {
public:
    explicit BlockTask(std::function<void()> body) : mBody(std::move(body)) {}
    void performTask() override { mBody(); }

private:
    std::function<void()> mBody;
};

Ref<BlockTask> task(std::function<void()> body) { return makeRef<BlockTask>(std::move(body)); }

// A task that only answers "performTask" by name.
class NamedTask : public NSObject {
    KR_DECLARE_CLASS(NamedTask, NSObject)
public:
    NamedTask() = default;
    void performTask() { ran.store(true); }
    std::atomic<bool> ran{false};
};

// A library document as the start-up task sees it: answers the messages by name.
class FakePart : public NSObject {
    KR_DECLARE_CLASS(FakePart, NSObject)
public:
    FakePart() = default;
    std::vector<std::string> *log = nullptr;
    std::mutex *logLock = nullptr;
    id child;
    id getChild() { return child; }
    void note(const char *what)
    {
        std::lock_guard<std::mutex> g(*logLock);
        log->push_back(what);
    }
    void start() { note("rotationAlbum start"); }
    void startDeviceManagers() { note("startDeviceManagers"); }
    void triggerThumbnailCreationIfNeeded() { note("triggerThumbnailCreationIfNeeded"); }
};

}  // namespace

KR_DEFINE_CLASS(NamedTask, NSObject)
KR_METHODS(NamedTask) { cls.addMethod("performTask", &NamedTask::performTask); }
KR_DEFINE_CLASS(FakePart, NSObject)
KR_METHODS(FakePart)
{
    cls.addMethod("albumMgr", &FakePart::getChild);
    cls.addMethod("rotationAlbum", &FakePart::getChild);
    cls.addMethod("db", &FakePart::getChild);
    cls.addMethod("thumbnailManager", &FakePart::getChild);
    cls.addMethod("start", &FakePart::start);
    cls.addMethod("startDeviceManagers", &FakePart::startDeviceManagers);
    cls.addMethod("triggerThumbnailCreationIfNeeded", &FakePart::triggerThumbnailCreationIfNeeded);
}

namespace {

// Waits until `value` reaches `target`: spins first (so the two sides of a race
// meet closely), then gives the processor away; fails after ten seconds.
void awaitAtLeast(const std::atomic<int> &value, int target)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int spins = 0; value.load(std::memory_order_acquire) < target; ++spins) {
        if (spins <= 2000)
            continue;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "waited ten seconds for " << target << ", got " << value.load();
            return;
        }
        std::this_thread::yield();
    }
}

// A record of which task ran on which thread, in order.
class ThreadManagerThreadTest : public ::testing::Test {
protected:
    Ref<ThreadManager> mManager = makeRef<ThreadManager>();
    std::mutex mLock;
    std::vector<std::pair<std::string, std::thread::id>> mRuns;

    Ref<BlockTask> recording(const std::string &name, std::function<void()> extra = {})
    {
        return task([this, name, extra] {
            if (extra)
                extra();
            std::lock_guard<std::mutex> g(mLock);
            mRuns.emplace_back(name, std::this_thread::get_id());
        });
    }
    std::vector<std::string> names()
    {
        std::lock_guard<std::mutex> g(mLock);
        std::vector<std::string> out;
        for (const auto &r : mRuns)
            out.push_back(r.first);
        return out;
    }
    bool waitBounded() { return mManager->waitForTasksBeforeDate(KRClock::current().now() + 30); }
};

// Blocks until the other side arrived too (bounded, so a serialised run fails
// instead of hanging).
struct Rendezvous {
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    bool meet()
    {
        std::unique_lock<std::mutex> g(m);
        ++arrived;
        cv.notify_all();
        return cv.wait_for(g, std::chrono::seconds(10), [this] { return arrived >= 2; });
    }
};

TEST_F(ThreadManagerThreadTest, OneIDRunsInOrderOnOneThreadAndIDsRunInParallel)
{
    Rendezvous meeting;
    std::atomic<bool> metA{false}, metB{false};
    mManager->start();
    mManager->registerNewTask(recording("A1", [&] { metA = meeting.meet(); }), "A"_ns);
    mManager->registerNewTask(recording("A2"), "A"_ns);
    mManager->registerNewTask(recording("A3"), "A"_ns);
    mManager->registerNewTask(recording("B1", [&] { metB = meeting.meet(); }), "B"_ns);
    ASSERT_TRUE(waitBounded());
    EXPECT_TRUE(metA && metB) << "tasks of two IDs must run at the same time";

    std::vector<std::string> aOrder;
    std::map<char, std::set<std::thread::id>> threads;  // per ID
    std::lock_guard<std::mutex> g(mLock);
    for (const auto &[name, thread] : mRuns) {
        threads[name[0]].insert(thread);
        if (name[0] == 'A')
            aOrder.push_back(name);
    }
    EXPECT_EQ(aOrder, (std::vector<std::string>{"A1", "A2", "A3"}));
    ASSERT_EQ(threads['A'].size(), 1u) << "one ID, one thread";
    ASSERT_EQ(threads['B'].size(), 1u);
    EXPECT_NE(*threads['A'].begin(), *threads['B'].begin());
    EXPECT_FALSE(threads['A'].count(std::this_thread::get_id()));
}

TEST_F(ThreadManagerThreadTest, TasksQueuedBeforeStartWaitThenRunInOrderWithTheStartUpTask)
{
    std::vector<std::string> docLog;
    std::mutex docLock;
    // document -> (albumMgr | db) -> (rotationAlbum | thumbnailManager) -> leaf
    auto document = makeRef<FakePart>();
    auto hub = makeRef<FakePart>();
    auto leaf = makeRef<FakePart>();
    for (auto *p : {document.get(), hub.get(), leaf.get()}) {
        p->log = &docLog;
        p->logLock = &docLock;
    }
    document->child = hub;
    hub->child = leaf;

    auto first = recording("X1");
    mManager->registerNewTask(first, "X"_ns);
    mManager->registerNewTask(recording("X2"), "X"_ns);
    mManager->registerNewTask(recording("Y1"), "Y"_ns);
    EXPECT_TRUE(mManager->alreadyHasTask(first, "X"_ns));
    EXPECT_FALSE(mManager->alreadyHasTask(first, "Y"_ns));
    EXPECT_TRUE(mManager->waitForTasksBeforeDate(KRClock::current().now())) << "nothing is pending before the start";
    EXPECT_TRUE(names().empty());

    mManager->setArchiveDocument(document.get());
    mManager->start();
    mManager->start();  // a second start does nothing
    ASSERT_TRUE(waitBounded());
    EXPECT_FALSE(mManager->alreadyHasTask(first, "X"_ns));

    auto ran = names();
    ASSERT_EQ(ran.size(), 3u);
    auto pos = [&](const char *n) { return std::find(ran.begin(), ran.end(), n) - ran.begin(); };
    EXPECT_LT(pos("X1"), pos("X2"));
    std::lock_guard<std::mutex> g(docLock);
    EXPECT_EQ(docLog, (std::vector<std::string>{"rotationAlbum start", "startDeviceManagers",
                                                "triggerThumbnailCreationIfNeeded"}));
}

TEST_F(ThreadManagerThreadTest, WaitReturnsAtOnceWhenIdleAndOnlyAfterTheLastTask)
{
    mManager->start();
    ASSERT_TRUE(waitBounded());  // only the start-up task
    EXPECT_EQ(mManager->pendingTaskCount(), 0u);

    std::atomic<bool> finished{false};
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    mManager->registerNewTask(task([&] {
                                  std::lock_guard<std::mutex> g(gate);
                                  finished = true;
                              }),
                              "Slow"_ns);
    EXPECT_FALSE(mManager->waitForTasksBeforeDate(KRClock::current().now() + 0.02));
    EXPECT_FALSE(finished);
    held.unlock();
    ASSERT_TRUE(waitBounded());
    EXPECT_TRUE(finished);
}

TEST_F(ThreadManagerThreadTest, WaitServesTheMainThreadForATaskThatWaitsOnIt)
{
    ASSERT_TRUE(NSThread::isMainThread());
    std::atomic<bool> ranOnMain{false};
    mManager->start();
    mManager->registerNewTask(task([&] {
                                  KRPerformOnMainThread([&] { ranOnMain = NSThread::isMainThread(); }, true);
                              }),
                              "Handover"_ns);
    mManager->waitForTasks();
    EXPECT_EQ(mManager->pendingTaskCount(), 0u);
    EXPECT_TRUE(ranOnMain);
}

TEST_F(ThreadManagerThreadTest, TaskRegisteredByATaskUnderItsOwnIDRunsNextOnTheSameThread)
{
    mManager->start();
    mManager->registerNewTask(recording("outer", [this] { mManager->registerNewTask(recording("inner"), "Self"_ns); }),
                              "Self"_ns);
    ASSERT_TRUE(waitBounded());
    std::lock_guard<std::mutex> g(mLock);
    ASSERT_EQ(mRuns.size(), 2u);
    EXPECT_EQ(mRuns[0].first, "outer");
    EXPECT_EQ(mRuns[1].first, "inner");
    EXPECT_EQ(mRuns[0].second, mRuns[1].second);
}

TEST_F(ThreadManagerThreadTest, AFailingTaskDoesNotStopItsIDNorTheWait)
{
    mManager->start();
    mManager->registerNewTask(task([] { NSException::raise(NSGenericException, "task failed"_ns); }), "F"_ns);
    auto byName = makeRef<NamedTask>();
    mManager->registerNewTask(byName, "F"_ns);
    ASSERT_TRUE(waitBounded());
    EXPECT_TRUE(byName->ran);
}

// start() and a registration on another thread, many times over: the task
// either waits for the start and is released by it, or is counted after it;
// in both cases it runs once and the wait ends.
TEST_F(ThreadManagerThreadTest, StartRacingRegistrationNeverLosesATaskNorHangs)
{
    constexpr int kRounds = 10000;
    std::atomic<int> go{-1}, registered{-1};
    std::atomic<ThreadManager *> current{nullptr};
    std::atomic<int> runs{0};
    auto countRun = task([&] { runs.fetch_add(1); });

    std::thread registrar([&] {
        for (int i = 0; i < kRounds; ++i) {
            awaitAtLeast(go, i);
            if (go.load() >= kRounds || go.load() < i)  // ended, or the wait timed out
                break;
            current.load()->registerNewTask(countRun, "Race"_ns);
            registered.store(i);
        }
    });
    int failures = 0;
    for (int i = 0; i < kRounds && failures == 0; ++i) {
        auto manager = makeRef<ThreadManager>();
        current = manager.get();
        runs = 0;
        go.store(i);
        manager->start();
        awaitAtLeast(registered, i);
        if (!manager->waitForTasksBeforeDate(KRClock::current().now() + 10) || runs.load() != 1) {
            ADD_FAILURE() << "round " << i << ": runs " << runs.load();
            ++failures;
        }
    }
    if (failures)
        go.store(kRounds);  // let the registrar run out
    registrar.join();
}

TEST(ThreadManagerTest, RefusesWhatCannotRun)
{
    auto manager = makeRef<ThreadManager>();
    EXPECT_THROW(manager->registerNewTask(nullptr, "A"_ns), NSExceptionError);
    EXPECT_THROW(manager->registerNewTask(task([] {}), nullptr), NSExceptionError);
    EXPECT_THROW(manager->registerNewTask(NSString::stringWithUTF8String("not a task"), "A"_ns), NSExceptionError);
    EXPECT_FALSE(manager->alreadyHasTask(nullptr, "A"_ns));
    EXPECT_TRUE(manager->currentCondition());
    manager->signalCondition(false);
    EXPECT_FALSE(manager->currentCondition());
    // One shared manager for every thread, and not a manager made here.
    Ref<ThreadManager> shared = ThreadManager::sharedManager(), fromAnotherThread;
    std::thread([&] { fromAnotherThread = ThreadManager::sharedManager(); }).join();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared.get(), fromAnotherThread.get());
    EXPECT_NE(shared.get(), manager.get());
}

}  // namespace
