// Threads and synchronisation over POSIX threads: tagged mutex, condition and
// semaphore records, one-shot completion events, lock-free pools of reusable
// items, detached threads, worker pools and a few cached system facts.
#pragma once

#include <pthread.h>

#include "support/SupportBase.h"
#include "support/LinkedLists.h"

// ---- locks and conditions -------------------------------------------------
struct Lock {
    uint32_t magic;  // 'lock'
    pthread_mutex_t mutex;
};

struct Condition {
    uint32_t magic;  // 'cond'
    pthread_mutex_t mutex;
    pthread_cond_t cond;  // runs on the monotonic clock
};

// Waits without a time limit when given as the number of seconds.
constexpr uint32_t kWaitForever = 0x7FFFFFFF;

OSStatus LockInit(Lock* lock);
OSStatus LockDispose(Lock* lock);
OSStatus LockAcquire(Lock* lock);
OSStatus LockTryAcquire(Lock* lock);
OSStatus LockRelease(Lock* lock);

OSStatus ConditionInit(Condition* condition);
OSStatus ConditionDispose(Condition* condition);
OSStatus ConditionLock(Condition* condition);
OSStatus ConditionUnlock(Condition* condition);
OSStatus ConditionSignal(Condition* condition);
OSStatus ConditionBroadcast(Condition* condition);
OSStatus ConditionWait(Condition* condition);
// Relative timed wait (the caller holds the mutex); ETIMEDOUT when it ran out.
OSStatus ConditionWaitTimeout(Condition* condition, uint32_t seconds);
// Timed wait against an absolute deadline of MonotonicMicroseconds().
OSStatus ConditionWaitUntil(Condition* condition, uint64_t deadlineMicroseconds);

// ---- semaphores ------------------------------------------------------------
struct Semaphore {
    uint32_t magic;  // 'sema'
    Condition condition;
    uint32_t count;
    uint32_t maxCount;
    uint32_t waiters;
    uint8_t disposing;
};

OSStatus SemaphoreInit(Semaphore* semaphore, uint32_t maxCount);
OSStatus SemaphoreInitBinary(Semaphore* semaphore);
OSStatus SemaphoreWait(Semaphore* semaphore);
// The whole wait runs against one deadline fixed at entry, however often the
// thread wakes without a unit.
OSStatus SemaphoreWaitTimeout(Semaphore* semaphore, uint32_t seconds);
OSStatus SemaphoreSignal(Semaphore* semaphore);
OSStatus SemaphoreLock(Semaphore* semaphore);
OSStatus SemaphoreUnlock(Semaphore* semaphore);
// Wakes every waiter with supSemDeletedErr and returns after they all left.
OSStatus SemaphoreDispose(Semaphore* semaphore);

// ---- resource pools ---------------------------------------------------------
struct ResourceItemHeader {
    ResourceItemHeader* next;
    uint32_t flags;  // bit 0: in use
};

typedef OSStatus (*ResourceItemProc)(uint32_t action, ResourceItemHeader* item, void* refCon);
constexpr uint32_t kResourceItemInit = FourCC("init");
constexpr uint32_t kResourceItemClean = FourCC("clea");

struct ResourcePool {
    ResourceItemHeader* items;
    uint32_t itemSize;  // bytes of an item including its header; 0 means 16
    ResourceItemProc itemProc;
    void* refCon;
};

OSStatus ResourcePoolInit(ResourcePool* pool, uint32_t itemSize, ResourceItemProc itemProc, void* refCon);
OSStatus ResourcePoolAcquire(ResourcePool* pool, ResourceItemHeader** outItem);
OSStatus ResourcePoolRelease(ResourceItemHeader* item, ResourcePool* pool);
void ResourcePoolDispose(ResourcePool* pool);

// ---- completion events -------------------------------------------------------
struct Completion {
    uint32_t magic;  // 'lcmp'
    SupportWord userData;
    uint32_t flags;  // bit 0 done, bit 1 a waiter is present
    ResourceItemHeader* item;  // carries the Condition
    ResourcePool* pool;
};

OSStatus CompletionInit(Completion* completion, ResourcePool* pool, SupportWord userData);
OSStatus CompletionSignal(Completion* completion);
OSStatus CompletionWait(Completion* completion);
OSStatus CompletionDispose(Completion* completion);
// The library's pool of completion conditions (items: header + Condition).
ResourcePool* CompletionPool();

// ---- threads ----------------------------------------------------------------
typedef void* (*ThreadEntry)(void* arg);

OSStatus ThreadCreate(ThreadEntry entry, void* arg, int32_t priorityDelta);
OSStatus ThreadCreateWithPolicy(ThreadEntry entry, void* arg, int32_t priorityDelta, bool fixedPriority);
OSStatus SetThreadRelativePriority(pthread_t thread, int32_t delta);
int32_t GetBaseThreadPriority();
pthread_t GetMainThread();
pthread_t GetCurrentThreadOrMain();
bool IsCurrentThread(pthread_t thread);
OSStatus ThreadSchedulerInitialize();
void ThreadSchedulerTerminate();
bool ThreadSchedulerIsActive();
// The cores this process may run on (fewer than the machine's under a CPU
// affinity or a container's CPU set); at least 1.
unsigned ThreadUsableCores();

// ---- worker pools ------------------------------------------------------------
struct WorkItem {
    void* link;  // queue link
    SupportWord reserved1;
    void (*proc)(void* refCon);  // null marks a stop request
    void* refCon;
    SupportWord reserved2;
};

struct WorkerPool {
    uint32_t magic;  // 'wktp'
    Semaphore semaphore;
    int32_t priority;
    QHdr queue;
    Completion completion;
    uint32_t runningCount;
    uint32_t minThreads;
    uint32_t maxThreads;
    uint32_t idleTimeout;
    uint32_t pendingCount;
    uint32_t busyCount;  // threads inside a poster's procedure
    uint8_t quitting;
    uint8_t blockingItems;  // busy threads are not counted as free for new items
};

OSStatus WorkerPoolCreate(int32_t priority, uint32_t minThreads, uint32_t maxThreads, uint32_t idleTimeout,
                          WorkerPool** outPool);
OSStatus WorkerPoolPostItem(WorkerPool* pool, WorkItem* item);
// For items that may block for long (a client connection): a post then starts
// a thread whenever fewer threads are free than items wait, up to the maximum.
OSStatus WorkerPoolSetBlockingItems(WorkerPool* pool, bool blocking);
OSStatus WorkerPoolDispose(WorkerPool* pool);

// ---- system facts and helpers -------------------------------------------------
uint32_t GetProcessorCount();
bool IsVectorUnitAvailable();
// The system release this program behaves as (0x1068: every release check passes).
uint32_t GetSystemVersion();
// Tells the system of activity (activity type 0: overall), so that it does
// not go idle and sleep while the activity lasts: the installed handler's
// answer, -1 while none is installed.
OSErr NoteSystemActivity(uint32_t activityType);
// What keeps the system awake, installed by the program.
class SystemActivityHandler {
public:
    virtual ~SystemActivityHandler() = default;
    virtual OSErr noteActivity(uint32_t activityType) = 0;
};
void SetSystemActivityHandler(SystemActivityHandler* handler);
SystemActivityHandler* InstalledSystemActivityHandler();
uint32_t NextSerialNumber();
uint64_t MonotonicMicroseconds();
uint32_t SecondsSinceStartup();
OSStatus PosixErrorToOSStatus(int error);
