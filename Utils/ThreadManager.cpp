#include "Utils/ThreadManager.h"

#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(ThreadManager, NSObject)
KR_METHODS(ThreadManager) { cls.addMethod("performTask", &ThreadManager::performTask); }

namespace {
const SEL kPerformTaskSelector("performTask");

// Sends a message by name when the receiver answers it; nil otherwise.
id sendIfAnswered(const id &receiver, const char *selectorName)
{
    SEL sel(selectorName);
    if (!receiver || !receiver->respondsToSelector(sel))
        return nullptr;
    return receiver->performSelector(sel);
}
}  // namespace

ThreadManager::ThreadManager() = default;
ThreadManager::~ThreadManager() = default;

Ref<ThreadManager> ThreadManager::sharedManager()
{
    // Kept for the life of the process (its threads may outlive static
    // destruction), hence never released.
    static ThreadManager *const shared = [] {
        auto *m = new ThreadManager();
        m->retain();
        return m;
    }();
    return Ref<ThreadManager>(shared);
}

void ThreadManager::setArchiveDocument(NSObject *document)
{
    std::lock_guard<std::mutex> g(mTaskLock);
    mArchiveDocument = document;
}

NSObject *ThreadManager::archiveDocument() const
{
    std::lock_guard<std::mutex> g(mTaskLock);
    return mArchiveDocument;
}

bool ThreadManager::enqueueLocked(const std::string &key, const id &task)
{
    auto [it, inserted] = mTasks.try_emplace(key);
    if (inserted)
        mIDOrder.push_back(key);
    Entry &entry = it->second;
    entry.queue.push_back(task);
    if (!mStarted)
        return false;
    ++mPending;
    return ++entry.count == 1;
}

void ThreadManager::registerNewTask(const id &task, const Ref<NSString> &taskID)
{
    if (!task || !taskID)
        NSException::raise(NSInvalidArgumentException, "ThreadManager: nil task or task ID"_ns);
    if (!dynamic_cast<KRTask *>(task.get()) && !task->respondsToSelector(kPerformTaskSelector))
        NSException::raise(NSInvalidArgumentException, "ThreadManager: %@ cannot perform a task"_ns,
                           task->className());
    const std::string key = taskID->UTF8String();
    bool needsThread;
    {
        std::lock_guard<std::mutex> g(mTaskLock);
        needsThread = enqueueLocked(key, task);
    }
    if (needsThread)
        detachThread(key);
}

void ThreadManager::start()
{
    std::vector<std::string> toStart;
    {
        std::lock_guard<std::mutex> g(mTaskLock);
        if (mStarted)
            return;
        mStarted = true;
        // Count what waited for the start, in order; then the start-up task.
        for (const auto &key : mIDOrder) {
            Entry &entry = mTasks[key];
            if (entry.queue.empty())
                continue;
            entry.count += entry.queue.size();
            mPending += entry.queue.size();
            toStart.push_back(key);
        }
        if (enqueueLocked(kThreadManagerOwnTaskID.UTF8String(), self()))
            toStart.push_back(kThreadManagerOwnTaskID.UTF8String());
    }
    for (const auto &key : toStart)
        detachThread(key);
}

bool ThreadManager::isStarted() const
{
    std::lock_guard<std::mutex> g(mTaskLock);
    return mStarted;
}

bool ThreadManager::alreadyHasTask(const id &task, const Ref<NSString> &taskID) const
{
    if (!task || !taskID)
        return false;
    std::lock_guard<std::mutex> g(mTaskLock);
    auto it = mTasks.find(taskID->UTF8String());
    if (it == mTasks.end())
        return false;
    const auto &queue = it->second.queue;
    return std::any_of(queue.begin(), queue.end(), [&](const id &t) { return kr::ObjectEqual()(t, task); });
}

NSUInteger ThreadManager::pendingTaskCount() const
{
    std::lock_guard<std::mutex> g(mTaskLock);
    return mPending;
}

void ThreadManager::waitForTasks() { waitForTasksBeforeDate(KRTimeIntervalForever); }

bool ThreadManager::waitForTasksBeforeDate(NSTimeInterval deadline)
{
    Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
    {
        std::lock_guard<std::mutex> g(mTaskLock);
        if (mPending == 0)
            return true;
        mWaiters.push_back(loop);
    }
    const NSTimeInterval timeout =
        std::isfinite(deadline) ? std::max(0.0, deadline - KRClock::current().now()) : KRTimeIntervalForever;
    const bool done = NSRunLoop::runUntil(
        [this] {
            std::lock_guard<std::mutex> g(mTaskLock);
            return mPending == 0;
        },
        timeout, NSDefaultRunLoopMode);
    std::lock_guard<std::mutex> g(mTaskLock);
    auto it = std::find(mWaiters.begin(), mWaiters.end(), loop);
    if (it != mWaiters.end())
        mWaiters.erase(it);
    return done;
}

void ThreadManager::wakeWaitersIfIdle()
{
    std::vector<Ref<NSRunLoop>> waiters;
    {
        std::lock_guard<std::mutex> g(mTaskLock);
        if (mPending != 0)
            return;
        waiters = mWaiters;
    }
    for (const auto &loop : waiters)
        loop->wakeUp();
}

void ThreadManager::detachThread(const std::string &key)
{
    Ref<ThreadManager> manager(this);
    NSThread::detachNewThreadWithBlock(
        [manager, key] { manager->performThreadedTasks(NSString::stringWithUTF8String(key)); },
        "ThreadManager " + key);
}

void ThreadManager::runTask(const id &task)
{
    // A failing task must not take the thread (and its ID's count) with it.
    try {
        if (auto *t = dynamic_cast<KRTask *>(task.get()))
            t->performTask();
        else
            task->performSelector(kPerformTaskSelector);
    } catch (const NSExceptionError &e) {
        NSLog("ThreadManager: a task raised %@", e.exception());
    } catch (const std::exception &e) {
        NSLog("ThreadManager: a task failed: %s", e.what());
    }
}

void ThreadManager::performThreadedTasks(const Ref<NSString> &taskID)
{
    const std::string key = taskID->UTF8String();
    for (;;) {
        id task;
        {
            std::lock_guard<std::mutex> g(mTaskLock);
            Entry &entry = mTasks[key];
            if (entry.queue.empty()) {
                // Every counted task is queued under the same lock, so the
                // count is 0 here; clear it all the same so no waiter hangs.
                mPending -= entry.count;
                entry.count = 0;
                break;
            }
            task = entry.queue.front();
            entry.queue.erase(entry.queue.begin());
        }
        runTask(task);
        task = nullptr;
        bool more;
        {
            std::lock_guard<std::mutex> g(mTaskLock);
            Entry &entry = mTasks[key];
            if (entry.count > 0) {
                --entry.count;
                --mPending;
            }
            more = entry.count > 0;
        }
        if (!more)
            break;
    }
    wakeWaitersIfIdle();
}

void ThreadManager::performTask()
{
    NSObject *document = archiveDocument();
    if (!document)
        return;
    id doc = document->self();
    sendIfAnswered(sendIfAnswered(sendIfAnswered(doc, "albumMgr"), "rotationAlbum"), "start");
    sendIfAnswered(doc, "startDeviceManagers");
    sendIfAnswered(sendIfAnswered(sendIfAnswered(doc, "db"), "thumbnailManager"), "triggerThumbnailCreationIfNeeded");
}

void ThreadManager::signalCondition(bool condition)
{
    std::lock_guard<std::mutex> g(mTaskLock);
    mCondition = condition;
}

bool ThreadManager::currentCondition() const
{
    std::lock_guard<std::mutex> g(mTaskLock);
    return mCondition;
}
