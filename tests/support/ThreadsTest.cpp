#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "support/Threads.h"

namespace {
// Spins (yielding) until pred holds, ten seconds at most; the tests wait on
// state, never on time, and the deadline only turns a hang into a failure.
template <typename Pred>
bool WaitUntil(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

uint32_t Waiters(Semaphore* s) {
    SemaphoreLock(s);
    uint32_t n = s->waiters;
    SemaphoreUnlock(s);
    return n;
}
}  // namespace

TEST(SemaphoreThreadTest, SignalStopsAtTheMaximumAndUnitsAreTaken) {
    Semaphore s;
    ASSERT_EQ(SemaphoreInitBinary(&s), 0);
    EXPECT_EQ(SemaphoreSignal(&s), 0);
    EXPECT_EQ(SemaphoreSignal(&s), 0);
    EXPECT_EQ(s.count, 1u);
    EXPECT_EQ(SemaphoreWaitTimeout(&s, 0), 0);
    EXPECT_EQ(SemaphoreWaitTimeout(&s, 0), ETIMEDOUT);
    EXPECT_EQ(SemaphoreDispose(&s), 0);
    EXPECT_EQ(SemaphoreSignal(&s), supParamErr);
}

TEST(SemaphoreThreadTest, SignalWakesAnUnlimitedWaiter) {
    Semaphore s;
    SemaphoreInit(&s, 10);
    OSStatus result = 1;
    std::thread waiter([&] { result = SemaphoreWaitTimeout(&s, kWaitForever); });
    ASSERT_TRUE(WaitUntil([&] { return Waiters(&s) == 1; }));
    SemaphoreSignal(&s);
    waiter.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.count, 0u);
    SemaphoreDispose(&s);
}

// Wake-ups without a unit must not restart the timeout: the wait keeps one
// deadline fixed when it began.
TEST(SemaphoreThreadTest, TimedWaitEndsAtItsDeadlineDespiteRepeatedWakeUps) {
    Semaphore s;
    SemaphoreInit(&s, 1);
    std::atomic<bool> done{false};
    std::atomic<int> wakeUps{0};
    OSStatus result = 1;
    auto start = std::chrono::steady_clock::now();
    std::thread waiter([&] {
        result = SemaphoreWaitTimeout(&s, 1);
        done = true;
    });
    std::thread waker([&] {
        auto limit = start + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < limit) {
            SemaphoreLock(&s);
            ConditionBroadcast(&s.condition);
            SemaphoreUnlock(&s);
            wakeUps++;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    waiter.join();
    waker.join();
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result, ETIMEDOUT);
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_GT(wakeUps.load(), 2);
    SemaphoreDispose(&s);
}

class SemaphoreDisposeThreadTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SemaphoreDisposeThreadTest, DisposeWakesTheWaiterWithDeletedAndWaitsForItToLeave) {
    Semaphore s;
    SemaphoreInit(&s, 1);
    OSStatus results[2] = {1, 1};
    uint32_t seconds = GetParam();
    auto wait = [&](int i) { results[i] = seconds ? SemaphoreWaitTimeout(&s, seconds) : SemaphoreWait(&s); };
    std::thread w0(wait, 0), w1(wait, 1);
    ASSERT_TRUE(WaitUntil([&] { return Waiters(&s) == 2; }));
    EXPECT_EQ(SemaphoreDispose(&s), 0);
    EXPECT_EQ(s.magic, 0u);  // zeroed after both left
    w0.join();
    w1.join();
    EXPECT_EQ(results[0], supSemDeletedErr);
    EXPECT_EQ(results[1], supSemDeletedErr);
}
INSTANTIATE_TEST_SUITE_P(WaitKinds, SemaphoreDisposeThreadTest, ::testing::Values(0u, 30u, kWaitForever));

TEST(CompletionThreadTest, SignalBeforeWaitReturnsAtOnce) {
    Completion c;
    ASSERT_EQ(CompletionInit(&c, nullptr, 42), 0);
    EXPECT_EQ(c.userData, 42u);
    EXPECT_EQ(CompletionSignal(&c), 0);
    EXPECT_EQ(CompletionWait(&c), 0);
    EXPECT_EQ(CompletionDispose(&c), 0);
    EXPECT_EQ(CompletionSignal(&c), supParamErr);
}

TEST(CompletionThreadTest, WaiterWakesWhenAnotherThreadSignalsAndConditionsAreReused) {
    for (int round = 0; round < 50; round++) {
        Completion c;
        ASSERT_EQ(CompletionInit(&c, nullptr, 0), 0);
        std::thread signaller([&] { CompletionSignal(&c); });
        EXPECT_EQ(CompletionWait(&c), 0);
        signaller.join();
        CompletionDispose(&c);
    }
    int items = 0;
    for (ResourceItemHeader* i = CompletionPool()->items; i; i = i->next) items++;
    EXPECT_LE(items, 4);
}

TEST(ResourcePoolThreadTest, ConcurrentAcquiresNeverShareAnItem) {
    struct Item {
        ResourceItemHeader header;
        std::atomic<int> holders;
    };
    ResourcePool pool;
    static std::atomic<int> created;
    created = 0;
    ResourcePoolInit(&pool, sizeof(Item), [](uint32_t action, ResourceItemHeader*, void*) -> OSStatus {
        if (action == kResourceItemInit) created++;
        return 0;
    }, nullptr);
    std::atomic<bool> shared{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; i++) {
                ResourceItemHeader* h = nullptr;
                ASSERT_EQ(ResourcePoolAcquire(&pool, &h), 0);
                auto* item = reinterpret_cast<Item*>(h);
                if (item->holders.fetch_add(1) != 0) shared = true;
                item->holders.fetch_sub(1);
                ResourcePoolRelease(h, &pool);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(shared);
    EXPECT_LE(created.load(), 4);
    ResourcePoolDispose(&pool);
}

// ---- worker pools ----

namespace {
// Work whose procedure blocks until the test opens the gate.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
};
struct GatedWork {
    WorkItem item{};
    Gate* gate = nullptr;
    static void Run(void* refCon) {
        auto* g = static_cast<Gate*>(refCon);
        g->started++;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!g->open && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        g->finished++;
    }
};

uint32_t Running(WorkerPool* p) {
    SemaphoreLock(&p->semaphore);
    uint32_t n = p->runningCount;
    SemaphoreUnlock(&p->semaphore);
    return n;
}

// After a post of gated work: waits until every thread of the pool has taken an
// item and blocks on it. Whether the next post starts a thread then depends on
// the pool's counts alone, not on how fast a new thread takes its first item.
void PostedAndSettled(WorkerPool* p, const Gate& gate) {
    ASSERT_TRUE(WaitUntil([&] { return gate.started.load() == int(Running(p)); }));
}

struct PoolCase {
    uint32_t maxThreads;
    int items;
    uint32_t threads;
};
class WorkerPoolThreadTest : public ::testing::TestWithParam<PoolCase> {};
}  // namespace

TEST_P(WorkerPoolThreadTest, StartsThreadsUpToTheMaximumAndDisposeStopsEveryOne) {
    const PoolCase& c = GetParam();
    WorkerPool* pool = nullptr;
    ASSERT_EQ(WorkerPoolCreate(0, 0, c.maxThreads, 0, &pool), 0);
    EXPECT_EQ(pool->idleTimeout, kWaitForever);
    Gate gate;
    std::vector<GatedWork> work(size_t(c.items));
    for (auto& w : work) {
        w.item.proc = GatedWork::Run;
        w.item.refCon = &gate;
        ASSERT_EQ(WorkerPoolPostItem(pool, &w.item), 0);
        PostedAndSettled(pool, gate);
    }
    EXPECT_EQ(Running(pool), c.threads);
    EXPECT_EQ(gate.started.load(), int(c.threads));
    gate.open = true;
    // Items posted before the dispose run before the stop requests.
    EXPECT_EQ(WorkerPoolDispose(pool), 0);
    EXPECT_EQ(gate.finished.load(), c.items);
}
// A post starts a thread while fewer run than the maximum and than the items
// waiting, and a thread busy with an item counts as running: with every thread
// blocked, every second post starts one, up to the maximum.
INSTANTIATE_TEST_SUITE_P(Cases, WorkerPoolThreadTest,
                         ::testing::Values(PoolCase{2, 5, 2}, PoolCase{4, 1, 1}, PoolCase{3, 3, 2},
                                           PoolCase{3, 5, 3}, PoolCase{3, 7, 3}));

TEST(WorkerPoolMiscThreadTest, ItemProcedureRunsWithoutThePoolLockHeld) {
    // A procedure that posts to its own pool would deadlock if the pool's
    // mutex were held around it.
    WorkerPool* pool = nullptr;
    ASSERT_EQ(WorkerPoolCreate(0, 1, 1, 0, &pool), 0);
    struct Ctx {
        WorkerPool* pool;
        WorkItem second;
        std::atomic<int> ran{0};
    } ctx{pool, {}, {}};
    ctx.second.proc = [](void* r) { static_cast<Ctx*>(r)->ran++; };
    ctx.second.refCon = &ctx;
    WorkItem first{};
    first.proc = [](void* r) {
        auto* c = static_cast<Ctx*>(r);
        c->ran++;
        WorkerPoolPostItem(c->pool, &c->second);
    };
    first.refCon = &ctx;
    WorkerPoolPostItem(pool, &first);
    ASSERT_TRUE(WaitUntil([&] { return ctx.ran == 2; }));
    EXPECT_EQ(WorkerPoolDispose(pool), 0);
}

TEST(WorkerPoolMiscThreadTest, CreateRefusesBadArguments) {
    WorkerPool* pool = nullptr;
    EXPECT_EQ(WorkerPoolCreate(0, 0, 0, 0, &pool), supParamErr);
    EXPECT_EQ(WorkerPoolCreate(0, 3, 2, 0, &pool), supParamErr);
    EXPECT_EQ(WorkerPoolCreate(0, 0, 1, 0, nullptr), supParamErr);
    WorkerPool bad{};
    WorkItem item{};
    EXPECT_EQ(WorkerPoolPostItem(&bad, &item), supParamErr);
    EXPECT_EQ(WorkerPoolDispose(&bad), supParamErr);
}

TEST(ThreadCreateThreadTest, PriorityDeltasAreCheckedAndThreadsRun) {
    struct Case {
        int32_t delta;
        OSStatus status;
    };
    for (Case c : {Case{-2, supParamErr}, Case{10, supParamErr}, Case{-1, 0}, Case{5, 0}, Case{6, 0}}) {
        Completion done;
        CompletionInit(&done, nullptr, 0);
        OSStatus err = ThreadCreate([](void* arg) -> void* {
            CompletionSignal(static_cast<Completion*>(arg));
            return nullptr;
        }, &done, c.delta);
        EXPECT_EQ(err, c.status) << c.delta;
        if (err == 0) CompletionWait(&done);
        CompletionDispose(&done);
    }
    EXPECT_EQ(SetThreadRelativePriority(pthread_self(), 10), supParamErr);
    EXPECT_EQ(SetThreadRelativePriority(pthread_self(), -7), supParamErr);
    EXPECT_EQ(SetThreadRelativePriority(pthread_self(), 0), 0);
}

TEST(ThreadSchedulerTest, RecordsTheMainThreadUntilTerminated) {
    ASSERT_EQ(ThreadSchedulerInitialize(), 0);
    EXPECT_TRUE(ThreadSchedulerIsActive());
    EXPECT_TRUE(IsCurrentThread(GetMainThread()));
    ThreadSchedulerTerminate();
    EXPECT_FALSE(ThreadSchedulerIsActive());
}

TEST(SystemFactsTest, SerialNumbersCountUpAndFactsAreSane) {
    uint32_t first = NextSerialNumber();
    EXPECT_EQ(NextSerialNumber(), first + 1);
    EXPECT_GE(GetProcessorCount(), 1u);
    EXPECT_GT(GetSystemVersion(), 0x101Fu);
}

// Without a handler nothing keeps the system awake, and the call says so
// instead of answering success; with one, its answer is the call's.
TEST(SystemFactsTest, SystemActivityGoesToTheInstalledHandler) {
    struct Recorder : SystemActivityHandler {
        std::vector<uint32_t> seen;
        OSErr noteActivity(uint32_t type) override {
            seen.push_back(type);
            return 7;
        }
    } recorder;
    SystemActivityHandler* before = InstalledSystemActivityHandler();
    SetSystemActivityHandler(nullptr);
    EXPECT_EQ(NoteSystemActivity(0), -1);
    SetSystemActivityHandler(&recorder);
    EXPECT_EQ(NoteSystemActivity(0), 7);
    EXPECT_EQ(NoteSystemActivity(2), 7);
    EXPECT_EQ(recorder.seen, (std::vector<uint32_t>{0, 2}));
    SetSystemActivityHandler(before);
}

TEST(PosixErrorTest, MapsToTheClassicNumbering) {
    struct Case {
        int error;
        OSStatus status;
    };
    const Case cases[] = {{0, 0},          {EPERM, -3200},      {ENOENT, -3201},      {ESRCH, -3277},
                          {EAGAIN, -3234}, {EDEADLK, -3234},    {ENFILE, -3271},      {EMFILE, -3271},
                          {EINPROGRESS, -3276}, {ETIMEDOUT, -3259}, {ECONNREFUSED, -3260}, {EHOSTUNREACH, -3264},
                          {EOPNOTSUPP, -3244}, {EFBIG, -3201},   {ECANCELED, -3201}};
    for (const Case& c : cases) EXPECT_EQ(PosixErrorToOSStatus(c.error), c.status) << c.error;
}

TEST(LockTest, MisalignedAndWrongMagicRecordsAreRefused) {
    alignas(8) unsigned char raw[sizeof(Lock) + 8];
    auto* misaligned = reinterpret_cast<Lock*>(raw + 2);
    EXPECT_EQ(LockInit(misaligned), supParamErr);
    Lock lock{};
    EXPECT_EQ(LockAcquire(&lock), supParamErr);
    ASSERT_EQ(LockInit(&lock), 0);
    EXPECT_EQ(LockTryAcquire(&lock), 0);
    EXPECT_EQ(LockTryAcquire(&lock), EBUSY);
    EXPECT_EQ(LockRelease(&lock), 0);
    EXPECT_EQ(LockDispose(&lock), 0);
    EXPECT_EQ(lock.magic, 0u);
}

TEST(WorkerPoolMiscThreadTest, IdleThreadsAboveTheMinimumEndAfterTheTimeout) {
    WorkerPool* pool = nullptr;
    ASSERT_EQ(WorkerPoolCreate(0, 1, 3, 1, &pool), 0);
    Gate gate;
    std::vector<GatedWork> work(5);  // every second post starts a thread (see above)
    for (auto& w : work) {
        w.item.proc = GatedWork::Run;
        w.item.refCon = &gate;
        WorkerPoolPostItem(pool, &w.item);
        PostedAndSettled(pool, gate);
    }
    EXPECT_EQ(Running(pool), 3u);
    gate.open = true;
    // Two idle threads leave after about a second; the minimum one stays.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Running(pool) > 1 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_EQ(Running(pool), 1u);
    EXPECT_EQ(gate.finished.load(), 5);
    EXPECT_EQ(WorkerPoolDispose(pool), 0);
}

// With blocking items every post finds a thread: a job that waits for the
// next one to run is not left waiting for ever.
TEST(WorkerPoolMiscThreadTest, BlockingItemsStartAThreadPerWaitingItem) {
    WorkerPool* pool = nullptr;
    ASSERT_EQ(WorkerPoolCreate(0, 2, 64, 0, &pool), 0);
    ASSERT_EQ(WorkerPoolSetBlockingItems(pool, true), 0);
    Gate gate;
    std::vector<GatedWork> work(5);
    for (auto& w : work) {
        w.item.proc = GatedWork::Run;
        w.item.refCon = &gate;
        ASSERT_EQ(WorkerPoolPostItem(pool, &w.item), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return gate.started.load() == 5; }));
    gate.open = true;
    EXPECT_EQ(WorkerPoolDispose(pool), 0);
    EXPECT_EQ(gate.finished.load(), 5);
}
