#include "support/Threads.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "support/SupportFrame.h"

namespace {
constexpr uint32_t kLockMagic = FourCC("lock");
constexpr uint32_t kCondMagic = FourCC("cond");
constexpr uint32_t kSemaMagic = FourCC("sema");
constexpr uint32_t kCompletionMagic = FourCC("lcmp");
constexpr uint32_t kWorkerPoolMagic = FourCC("wktp");

bool Aligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 3) == 0; }

bool ValidLock(const Lock* lock) { return lock && Aligned(lock) && lock->magic == kLockMagic; }
bool ValidCond(const Condition* c) { return c && Aligned(c) && c->magic == kCondMagic; }
bool ValidSema(const Semaphore* s) { return s && Aligned(s) && s->magic == kSemaMagic; }

timespec MonotonicTimespec(uint64_t micros) {
    timespec ts;
    ts.tv_sec = time_t(micros / 1000000);
    ts.tv_nsec = long(micros % 1000000) * 1000;
    return ts;
}
}  // namespace

uint64_t MonotonicMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

// ---- locks -----------------------------------------------------------------

OSStatus LockInit(Lock* lock) {
    if (!lock || !Aligned(lock)) return supParamErr;
    std::memset(lock, 0, sizeof *lock);
    int err = pthread_mutex_init(&lock->mutex, nullptr);
    if (err) return err;
    lock->magic = kLockMagic;
    return supNoErr;
}

OSStatus LockDispose(Lock* lock) {
    if (!ValidLock(lock)) return supParamErr;
    int err = pthread_mutex_destroy(&lock->mutex);
    std::memset(lock, 0, sizeof *lock);
    return err;
}

OSStatus LockAcquire(Lock* lock) { return ValidLock(lock) ? pthread_mutex_lock(&lock->mutex) : supParamErr; }
OSStatus LockTryAcquire(Lock* lock) { return ValidLock(lock) ? pthread_mutex_trylock(&lock->mutex) : supParamErr; }
OSStatus LockRelease(Lock* lock) { return ValidLock(lock) ? pthread_mutex_unlock(&lock->mutex) : supParamErr; }

// ---- conditions --------------------------------------------------------------

OSStatus ConditionInit(Condition* condition) {
    if (!condition || !Aligned(condition)) return supParamErr;
    std::memset(condition, 0, sizeof *condition);
    int err = pthread_mutex_init(&condition->mutex, nullptr);
    if (err) return err;
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    err = pthread_cond_init(&condition->cond, &attr);
    pthread_condattr_destroy(&attr);
    if (err) {
        pthread_mutex_destroy(&condition->mutex);
        return err;
    }
    condition->magic = kCondMagic;
    return supNoErr;
}

OSStatus ConditionDispose(Condition* condition) {
    if (!ValidCond(condition)) return supParamErr;
    int mutexErr = pthread_mutex_destroy(&condition->mutex);
    int condErr = pthread_cond_destroy(&condition->cond);
    std::memset(condition, 0, sizeof *condition);
    return mutexErr ? mutexErr : condErr;
}

OSStatus ConditionLock(Condition* c) { return ValidCond(c) ? pthread_mutex_lock(&c->mutex) : supParamErr; }
OSStatus ConditionUnlock(Condition* c) { return ValidCond(c) ? pthread_mutex_unlock(&c->mutex) : supParamErr; }
OSStatus ConditionSignal(Condition* c) { return ValidCond(c) ? pthread_cond_signal(&c->cond) : supParamErr; }
OSStatus ConditionBroadcast(Condition* c) { return ValidCond(c) ? pthread_cond_broadcast(&c->cond) : supParamErr; }
OSStatus ConditionWait(Condition* c) { return ValidCond(c) ? pthread_cond_wait(&c->cond, &c->mutex) : supParamErr; }

OSStatus ConditionWaitUntil(Condition* c, uint64_t deadlineMicroseconds) {
    if (!ValidCond(c)) return supParamErr;
    timespec ts = MonotonicTimespec(deadlineMicroseconds);
    return pthread_cond_timedwait(&c->cond, &c->mutex, &ts);
}

OSStatus ConditionWaitTimeout(Condition* c, uint32_t seconds) {
    if (seconds >= kWaitForever) return ConditionWait(c);
    return ConditionWaitUntil(c, MonotonicMicroseconds() + uint64_t(seconds) * 1000000u);
}

// ---- semaphores ----------------------------------------------------------------

OSStatus SemaphoreInit(Semaphore* semaphore, uint32_t maxCount) {
    if (!semaphore || !Aligned(semaphore)) return supParamErr;
    std::memset(semaphore, 0, sizeof *semaphore);
    OSStatus err = ConditionInit(&semaphore->condition);
    if (err) return err;
    semaphore->maxCount = maxCount;
    semaphore->magic = kSemaMagic;
    return supNoErr;
}

OSStatus SemaphoreInitBinary(Semaphore* semaphore) { return SemaphoreInit(semaphore, 1); }

namespace {
OSStatus SemaphoreWaitInternal(Semaphore* semaphore, bool timed, uint64_t deadline) {
    if (!ValidSema(semaphore)) return supParamErr;
    Condition* c = &semaphore->condition;
    OSStatus err = ConditionLock(c);
    if (err) return err;
    semaphore->waiters++;
    OSStatus waitErr = supNoErr;
    while (!semaphore->disposing && semaphore->count == 0) {
        waitErr = timed ? ConditionWaitUntil(c, deadline) : ConditionWait(c);
        if (waitErr) break;
    }
    OSStatus result;
    if (semaphore->disposing)
        result = supSemDeletedErr;
    else if (semaphore->count > 0) {
        semaphore->count--;
        result = supNoErr;
    } else
        result = waitErr ? waitErr : supSemTimeoutErr;
    // Leaving the wait is the last touch of the record: a dispose may be
    // watching `waiters` and free the semaphore as soon as it drops.
    semaphore->waiters--;
    ConditionUnlock(c);
    return result;
}
}  // namespace

OSStatus SemaphoreWait(Semaphore* semaphore) { return SemaphoreWaitInternal(semaphore, false, 0); }

OSStatus SemaphoreWaitTimeout(Semaphore* semaphore, uint32_t seconds) {
    if (seconds >= kWaitForever) return SemaphoreWaitInternal(semaphore, false, 0);
    return SemaphoreWaitInternal(semaphore, true, MonotonicMicroseconds() + uint64_t(seconds) * 1000000u);
}

OSStatus SemaphoreSignal(Semaphore* semaphore) {
    if (!ValidSema(semaphore)) return supParamErr;
    Condition* c = &semaphore->condition;
    OSStatus err = ConditionLock(c);
    if (err) return err;
    OSStatus result = supNoErr;
    if (semaphore->disposing)
        result = supSemDeletedErr;
    else {
        if (semaphore->count < semaphore->maxCount) semaphore->count++;
        if (semaphore->waiters > 0) result = ConditionSignal(c);
    }
    ConditionUnlock(c);
    return result;
}

OSStatus SemaphoreLock(Semaphore* s) { return ValidSema(s) ? ConditionLock(&s->condition) : supParamErr; }
OSStatus SemaphoreUnlock(Semaphore* s) { return ValidSema(s) ? ConditionUnlock(&s->condition) : supParamErr; }

OSStatus SemaphoreDispose(Semaphore* semaphore) {
    if (!ValidSema(semaphore)) return supParamErr;
    Condition* c = &semaphore->condition;
    OSStatus err = ConditionLock(c);
    if (err) return err;
    if (semaphore->disposing) {
        ConditionUnlock(c);
        return supParamErr;
    }
    semaphore->disposing = 1;
    uint32_t waiters = semaphore->waiters;
    OSStatus wakeErr = waiters ? ConditionBroadcast(c) : supNoErr;
    ConditionUnlock(c);
    if (wakeErr) {
        ConditionDispose(c);
        std::memset(semaphore, 0, sizeof *semaphore);
        return wakeErr;
    }
    while (waiters) {
        sched_yield();
        ConditionLock(c);
        waiters = semaphore->waiters;
        ConditionUnlock(c);
    }
    ConditionDispose(c);
    std::memset(semaphore, 0, sizeof *semaphore);
    return supNoErr;
}

// ---- resource pools ---------------------------------------------------------------

OSStatus ResourcePoolInit(ResourcePool* pool, uint32_t itemSize, ResourceItemProc itemProc, void* refCon) {
    if (!pool) return supParamErr;
    if (itemSize != 0 && itemSize < sizeof(ResourceItemHeader)) return supParamErr;
    pool->items = nullptr;
    pool->itemSize = itemSize;
    pool->itemProc = itemProc;
    pool->refCon = refCon;
    return supNoErr;
}

OSStatus ResourcePoolAcquire(ResourcePool* pool, ResourceItemHeader** outItem) {
    if (outItem) *outItem = nullptr;
    if (!pool) return supParamErr;
    for (ResourceItemHeader* item = __atomic_load_n(&pool->items, __ATOMIC_ACQUIRE); item; item = item->next) {
        uint32_t flags = __atomic_load_n(&item->flags, __ATOMIC_RELAXED);
        while (!(flags & 1)) {
            if (__atomic_compare_exchange_n(&item->flags, &flags, flags | 1, false, __ATOMIC_ACQUIRE,
                                            __ATOMIC_RELAXED)) {
                if (outItem) *outItem = item;
                return supNoErr;
            }
        }
    }
    size_t size = pool->itemSize ? pool->itemSize : sizeof(ResourceItemHeader);
    auto* item = static_cast<ResourceItemHeader*>(std::calloc(1, size));
    if (!item) return supMemFullErr;
    if (pool->itemProc) {
        OSStatus err = pool->itemProc(kResourceItemInit, item, pool->refCon);
        if (err) {
            std::free(item);
            return err;
        }
    }
    item->flags = 1;
    ResourceItemHeader* head = __atomic_load_n(&pool->items, __ATOMIC_RELAXED);
    do {
        item->next = head;
    } while (!__atomic_compare_exchange_n(&pool->items, &head, item, true, __ATOMIC_RELEASE, __ATOMIC_RELAXED));
    if (outItem) *outItem = item;
    return supNoErr;
}

OSStatus ResourcePoolRelease(ResourceItemHeader* item, ResourcePool* pool) {
    if (!item || !pool) return supParamErr;
    __atomic_fetch_and(&item->flags, ~uint32_t(1), __ATOMIC_RELEASE);
    return supNoErr;
}

void ResourcePoolDispose(ResourcePool* pool) {
    if (!pool) return;
    ResourceItemHeader* item = pool->items;
    while (item) {
        ResourceItemHeader* next = item->next;
        if (pool->itemProc) pool->itemProc(kResourceItemClean, item, pool->refCon);
        std::free(item);
        item = next;
    }
    std::memset(pool, 0, sizeof *pool);
}

// ---- completions -------------------------------------------------------------------

namespace {
struct CompletionItem {
    ResourceItemHeader header;
    Condition condition;
};

OSStatus CompletionItemProc(uint32_t action, ResourceItemHeader* item, void*) {
    auto* ci = reinterpret_cast<CompletionItem*>(item);
    if (action == kResourceItemInit) return ConditionInit(&ci->condition);
    if (action == kResourceItemClean) ConditionDispose(&ci->condition);
    return supNoErr;
}

ResourcePool gCompletionPool = {nullptr, sizeof(CompletionItem), CompletionItemProc, nullptr};

Condition* CompletionCondition(Completion* completion) {
    return &reinterpret_cast<CompletionItem*>(completion->item)->condition;
}

constexpr uint32_t kDone = 1, kWaiter = 2;
}  // namespace

ResourcePool* CompletionPool() { return &gCompletionPool; }

OSStatus CompletionInit(Completion* completion, ResourcePool* pool, SupportWord userData) {
    if (!completion || !Aligned(completion)) return supParamErr;
    std::memset(completion, 0, sizeof *completion);
    if (!pool) pool = &gCompletionPool;
    ResourceItemHeader* item = nullptr;
    OSStatus err = ResourcePoolAcquire(pool, &item);
    if (err) return err;
    completion->item = item;
    completion->pool = pool;
    completion->userData = userData;
    completion->magic = kCompletionMagic;
    return supNoErr;
}

OSStatus CompletionSignal(Completion* completion) {
    if (!completion || completion->magic != kCompletionMagic) return supParamErr;
    Condition* c = CompletionCondition(completion);
    for (;;) {
        uint32_t flags = __atomic_load_n(&completion->flags, __ATOMIC_ACQUIRE);
        bool locked = false;
        if (flags & kWaiter) {
            ConditionLock(c);
            locked = true;
        }
        if (__atomic_compare_exchange_n(&completion->flags, &flags, flags | kDone, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
            if (locked) {
                ConditionBroadcast(c);
                ConditionUnlock(c);
            }
            return supNoErr;
        }
        if (locked) ConditionUnlock(c);
    }
}

OSStatus CompletionWait(Completion* completion) {
    if (!completion || completion->magic != kCompletionMagic) return supParamErr;
    Condition* c = CompletionCondition(completion);
    bool locked = false;
    for (;;) {
        uint32_t flags = __atomic_load_n(&completion->flags, __ATOMIC_ACQUIRE);
        if (flags & kDone) {
            if (locked) ConditionUnlock(c);
            return supNoErr;
        }
        if (!locked) {
            ConditionLock(c);
            locked = true;
        }
        if (!__atomic_compare_exchange_n(&completion->flags, &flags, flags | kWaiter, false, __ATOMIC_ACQ_REL,
                                         __ATOMIC_ACQUIRE))
            continue;
        ConditionWait(c);
        flags = __atomic_load_n(&completion->flags, __ATOMIC_ACQUIRE);
        if (flags & kDone) {
            ConditionUnlock(c);
            return supNoErr;
        }
        __atomic_fetch_and(&completion->flags, ~kWaiter, __ATOMIC_ACQ_REL);
    }
}

OSStatus CompletionDispose(Completion* completion) {
    if (!completion || completion->magic != kCompletionMagic) return supParamErr;
    if (!(__atomic_load_n(&completion->flags, __ATOMIC_ACQUIRE) & kDone)) CompletionSignal(completion);
    // Pass through the mutex once so that a signaller still inside it has left
    // before the condition goes back to the pool.
    Condition* c = CompletionCondition(completion);
    ConditionLock(c);
    ConditionUnlock(c);
    ResourcePoolRelease(completion->item, completion->pool);
    std::memset(completion, 0, sizeof *completion);
    return supNoErr;
}

// ---- threads -------------------------------------------------------------------------

namespace {
pthread_t gMainThread;
bool gMainThreadSet = false;
Lock gSchedulerLock;
DLinkList gSchedulerThreads;
bool gSchedulerActive = false;

struct CooperativeThreadNode {
    DLinkElement links;
    pthread_t thread;
    ThreadEntry entry;
    void* arg;
    uint8_t wake;
};
}  // namespace

int32_t GetBaseThreadPriority() {
    // No host priority query exists here; the documented fallback applies.
    return 47;
}

OSStatus SetThreadRelativePriority(pthread_t thread, int32_t delta) {
    if (delta < -6 || delta > 9) return supParamErr;
    int policy = 0;
    sched_param param{};
    int err = pthread_getschedparam(thread, &policy, &param);
    if (err) return err;
    switch (policy) {
        case SCHED_OTHER:
            // Time-sharing threads have no settable base priority here.
            return supNoErr;
        case SCHED_RR:
        case SCHED_FIFO: {
            int lo = sched_get_priority_min(policy), hi = sched_get_priority_max(policy);
            int priority = (lo + hi) / 2 + delta;
            param.sched_priority = priority < lo ? lo : (priority > hi ? hi : priority);
            return pthread_setschedparam(thread, policy, &param);
        }
        default:
            return supParamErr;
    }
}

OSStatus ThreadCreateWithPolicy(ThreadEntry entry, void* arg, int32_t priorityDelta, bool fixedPriority) {
    if (!entry || priorityDelta < -1 || priorityDelta > 9) return supParamErr;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int err = pthread_create(&thread, &attr, entry, arg);
    pthread_attr_destroy(&attr);
    if (err) return err;
    if (fixedPriority) {
        // Real-time scheduling needs privileges; without them the thread keeps
        // the inherited policy.
        sched_param param{};
        int lo = sched_get_priority_min(SCHED_FIFO), hi = sched_get_priority_max(SCHED_FIFO);
        int priority = (lo + hi) / 2 + priorityDelta;
        param.sched_priority = priority < lo ? lo : (priority > hi ? hi : priority);
        pthread_setschedparam(thread, SCHED_FIFO, &param);
    }
    return supNoErr;
}

OSStatus ThreadCreate(ThreadEntry entry, void* arg, int32_t priorityDelta) {
    return ThreadCreateWithPolicy(entry, arg, priorityDelta, priorityDelta > 5);
}

pthread_t GetMainThread() { return gMainThreadSet ? gMainThread : pthread_t(); }
pthread_t GetCurrentThreadOrMain() { return pthread_self(); }
bool IsCurrentThread(pthread_t thread) { return pthread_equal(thread, pthread_self()) != 0; }

OSStatus ThreadSchedulerInitialize() {
    if (gSchedulerActive) return supNoErr;
    gMainThread = pthread_self();
    gMainThreadSet = true;
    OSStatus err = LockInit(&gSchedulerLock);
    if (err) return err;
    DLinkListInit(&gSchedulerThreads);
    auto* node = static_cast<CooperativeThreadNode*>(std::calloc(1, sizeof(CooperativeThreadNode)));
    if (!node) {
        LockDispose(&gSchedulerLock);
        return supMemFullErr;
    }
    node->thread = gMainThread;
    DLinkListPushFront(&gSchedulerThreads, &node->links);
    gSchedulerActive = true;
    return supNoErr;
}

void ThreadSchedulerTerminate() {
    if (!gSchedulerActive) return;
    LockAcquire(&gSchedulerLock);
    while (DLinkElement* e = gSchedulerThreads.head) {
        DLinkListRemove(&gSchedulerThreads, e);
        std::free(reinterpret_cast<CooperativeThreadNode*>(e));
    }
    LockRelease(&gSchedulerLock);
    LockDispose(&gSchedulerLock);
    gSchedulerActive = false;
}

bool ThreadSchedulerIsActive() { return gSchedulerActive; }

// ---- worker pools -----------------------------------------------------------------------

namespace {
bool ValidPool(const WorkerPool* pool) { return pool && pool->magic == kWorkerPoolMagic; }

void* WorkerThreadMain(void* arg) {
    auto* pool = static_cast<WorkerPool*>(arg);
    for (;;) {
        OSStatus waitErr = SemaphoreWaitTimeout(&pool->semaphore, pool->idleTimeout);
        SemaphoreLock(&pool->semaphore);
        if (waitErr) {
            if (pool->runningCount > pool->minThreads && !pool->quitting) {
                pool->runningCount--;
                SemaphoreUnlock(&pool->semaphore);
                return nullptr;
            }
            SemaphoreUnlock(&pool->semaphore);
            continue;
        }
        auto* item = reinterpret_cast<WorkItem*>(QueueRemoveFirst(&pool->queue));
        if (!item) {  // a unit without an item cannot happen; keep waiting
            SemaphoreUnlock(&pool->semaphore);
            continue;
        }
        pool->pendingCount--;
        if (item->proc) {
            pool->busyCount++;
            SemaphoreUnlock(&pool->semaphore);
            // The poster's procedure runs with no lock of the pool held.
            item->proc(item->refCon);
            SemaphoreLock(&pool->semaphore);
            pool->busyCount--;
            SemaphoreUnlock(&pool->semaphore);
            continue;
        }
        std::free(item);
        pool->runningCount--;
        bool last = pool->quitting && pool->runningCount == 0;
        SemaphoreUnlock(&pool->semaphore);
        if (last) CompletionSignal(&pool->completion);
        return nullptr;
    }
}
}  // namespace

OSStatus WorkerPoolCreate(int32_t priority, uint32_t minThreads, uint32_t maxThreads, uint32_t idleTimeout,
                          WorkerPool** outPool) {
    if (!outPool || maxThreads == 0 || maxThreads < minThreads) return supParamErr;
    *outPool = nullptr;
    auto* pool = static_cast<WorkerPool*>(std::calloc(1, sizeof(WorkerPool)));
    if (!pool) return supMemFullErr;
    OSStatus err = SemaphoreInit(&pool->semaphore, 0x7FFFFFFF);
    if (err) {
        std::free(pool);
        return err;
    }
    pool->priority = priority;
    pool->minThreads = minThreads;
    pool->maxThreads = maxThreads;
    pool->idleTimeout = idleTimeout ? idleTimeout : kWaitForever;
    pool->magic = kWorkerPoolMagic;
    *outPool = pool;
    return supNoErr;
}

OSStatus WorkerPoolPostItem(WorkerPool* pool, WorkItem* item) {
    if (!ValidPool(pool) || !item) return supParamErr;
    SemaphoreLock(&pool->semaphore);
    pool->pendingCount++;
    QueueAppend(reinterpret_cast<QElem*>(item), &pool->queue);
    if (!pool->quitting && pool->runningCount < pool->maxThreads &&
        pool->runningCount - (pool->blockingItems ? pool->busyCount : 0) < pool->pendingCount) {
        pool->runningCount++;
        if (ThreadCreate(WorkerThreadMain, pool, pool->priority) != supNoErr) pool->runningCount--;
    }
    SemaphoreUnlock(&pool->semaphore);
    SemaphoreSignal(&pool->semaphore);
    return supNoErr;
}

OSStatus WorkerPoolSetBlockingItems(WorkerPool* pool, bool blocking) {
    if (!ValidPool(pool)) return supParamErr;
    SemaphoreLock(&pool->semaphore);
    pool->blockingItems = blocking ? 1 : 0;
    SemaphoreUnlock(&pool->semaphore);
    return supNoErr;
}

OSStatus WorkerPoolDispose(WorkerPool* pool) {
    if (!ValidPool(pool)) return supParamErr;
    SemaphoreLock(&pool->semaphore);
    pool->quitting = 1;
    uint32_t running = pool->runningCount;
    SemaphoreUnlock(&pool->semaphore);
    if (running) {
        OSStatus err = CompletionInit(&pool->completion, nullptr, 0);
        if (err) return err;
        for (uint32_t i = 0; i < running; i++) {
            auto* stop = static_cast<WorkItem*>(std::calloc(1, sizeof(WorkItem)));
            if (!stop) continue;
            SemaphoreLock(&pool->semaphore);
            pool->pendingCount++;
            QueueAppend(reinterpret_cast<QElem*>(stop), &pool->queue);
            SemaphoreUnlock(&pool->semaphore);
            SemaphoreSignal(&pool->semaphore);
        }
        CompletionWait(&pool->completion);
        CompletionDispose(&pool->completion);
    }
    SemaphoreDispose(&pool->semaphore);
    pool->magic = 0;
    std::free(pool);
    return supNoErr;
}

// ---- system facts -------------------------------------------------------------------------

uint32_t GetProcessorCount() {
    static uint32_t count = [] {
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        return n > 0 ? uint32_t(n) : 1u;
    }();
    return count;
}

bool IsVectorUnitAvailable() { return true; }
uint32_t GetSystemVersion() { return 0x1068; }
namespace {
std::atomic<SystemActivityHandler*> gActivityHandler{nullptr};
}

void SetSystemActivityHandler(SystemActivityHandler* handler) { gActivityHandler.store(handler); }
SystemActivityHandler* InstalledSystemActivityHandler() { return gActivityHandler.load(); }

OSErr NoteSystemActivity(uint32_t activityType) {
    SystemActivityHandler* handler = gActivityHandler.load();
    return handler ? handler->noteActivity(activityType) : OSErr(-1);
}

uint32_t NextSerialNumber() {
    static uint32_t serial = 0;
    return __atomic_add_fetch(&serial, 1u, __ATOMIC_RELAXED);
}

uint32_t SecondsSinceStartup() {
    uint64_t start = SupportLibraryStartTime();
    uint64_t now = MonotonicMicroseconds();
    return uint32_t((now - start) / 1000000u);
}

namespace {
// The error table below is numbered as on the old system; this host's numbers
// are translated first.
int ClassicErrno(int e) {
    if (e >= 1 && e <= 34) return e == EAGAIN ? 35 : e;
    switch (e) {
        case EDEADLK: return 11;
        case EINPROGRESS: return 36;
        case EALREADY: return 37;
        case ENOTSOCK: return 38;
        case EDESTADDRREQ: return 39;
        case EMSGSIZE: return 40;
        case EPROTOTYPE: return 41;
        case ENOPROTOOPT: return 42;
        case EPROTONOSUPPORT: return 43;
        case ESOCKTNOSUPPORT: return 44;
        case EOPNOTSUPP: return 102;
        case EPFNOSUPPORT: return 46;
        case EAFNOSUPPORT: return 47;
        case EADDRINUSE: return 48;
        case EADDRNOTAVAIL: return 49;
        case ENETDOWN: return 50;
        case ENETUNREACH: return 51;
        case ENETRESET: return 52;
        case ECONNABORTED: return 53;
        case ECONNRESET: return 54;
        case ENOBUFS: return 55;
        case EISCONN: return 56;
        case ENOTCONN: return 57;
        case ESHUTDOWN: return 58;
        case ETOOMANYREFS: return 59;
        case ETIMEDOUT: return 60;
        case ECONNREFUSED: return 61;
        case ELOOP: return 62;
        case ENAMETOOLONG: return 63;
        case EHOSTDOWN: return 64;
        case EHOSTUNREACH: return 65;
        default: return 1000 + e;  // no classic counterpart
    }
}
}  // namespace

OSStatus PosixErrorToOSStatus(int error) {
    if (error == 0) return 0;
    int n = ClassicErrno(error);
    switch (n) {
        case 3: return -3277;
        case 11: return -3234;
        case 23:
        case 24: return -3271;
        case 36: return -3276;
        case 102: return -3244;
        case 1: case 4: case 5: case 6: case 9: case 12: case 13: case 14: case 16: case 17: case 19:
        case 22: case 25: case 32: case 34: case 35: case 64: case 65:
            return -3199 - n;
        default:
            if ((n >= 37 && n <= 44) || (n >= 48 && n <= 61)) return -3199 - n;
            return -3201;
    }
}

unsigned ThreadUsableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    unsigned cores = std::thread::hardware_concurrency();
    return cores ? cores : 1;
}
