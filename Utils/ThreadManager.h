// ThreadManager: the process-wide runner of background tasks.
//
// A task is an object that performs one piece of work (see KRTask below). It is
// registered under a task ID, a string naming the kind of work. Tasks of one ID
// run one after another, first in first out, on a thread of their own that
// exists only while that ID has work; tasks of different IDs run in parallel.
// Tasks registered before start() wait and are released to their threads when
// the manager starts.
//
// One lock guards the queues, the per-ID counts and the started flag, so a
// registration is either queued before the start (and released by it) or
// counted after it: waitForTasks() never waits for a task that cannot run.
// No task runs with the lock held; tasks may register further tasks, also
// under their own ID.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class NSRunLoop;

// What a task answers. An object registered with ThreadManager either derives
// from KRTask or answers the selector "performTask" (registered by name).
class KRTask {
public:
    virtual ~KRTask() = default;
    virtual void performTask() = 0;
};

// Task IDs of the system.
inline constexpr NSStringConstant kThreadManagerXMLFileWritingTaskID{"XMLFileWriting"};
inline constexpr NSStringConstant kThreadManagerDBFileWritingTaskID{"DBFileWriting"};
inline constexpr NSStringConstant kThreadManagerRotationAlbumTaskID{"RotationAlbum"};
inline constexpr NSStringConstant kThreadManagerThumbnailManagerTaskID{"ThumbnailManagerTask"};
inline constexpr NSStringConstant kThreadManagerThumbnailerTaskID{"Thumbnailer"};
inline constexpr NSStringConstant kThreadManagerFindThemesTaskID{"FindThemes"};
inline constexpr NSStringConstant kThreadManagerOwnTaskID{"ThreadManager"};

class ThreadManager : public NSObject, public KRTask {
    KR_DECLARE_CLASS(ThreadManager, NSObject)
public:
    ThreadManager();
    ~ThreadManager() override;

    // The single manager of the process, created on first use.
    static Ref<ThreadManager> sharedManager();

    // The library document whose start-up work the manager's own task does
    // (not retained). The start-up task sends it, by name, "albumMgr" ->
    // "rotationAlbum" -> "start", "startDeviceManagers" and "db" ->
    // "thumbnailManager" -> "triggerThumbnailCreationIfNeeded"; a message the
    // receiver does not answer is skipped.
    void setArchiveDocument(NSObject *document);
    NSObject *archiveDocument() const;

    // Queues `task` under `taskID`. Any thread. Raises NSInvalidArgumentException
    // for a nil task or ID and for a task that cannot perform.
    void registerNewTask(const id &task, const Ref<NSString> &taskID);
    // Starts the manager once (a second call does nothing): releases the tasks
    // queued so far (IDs in order of first registration, each queue in its
    // order), then registers the manager's own
    // start-up task under "ThreadManager".
    void start();
    bool isStarted() const;
    // True while `task` (the very object) waits in the ID's queue.
    bool alreadyHasTask(const id &task, const Ref<NSString> &taskID) const;
    // Returns when no task released by start() or registered after it is left
    // to run. Keeps the calling thread's run loop serviced meanwhile (default
    // mode), so tasks may hand work to this thread and wait for it.
    void waitForTasks();
    // The same with an absolute deadline (seconds since the reference date, as
    // KRClock); false when tasks were still pending at the deadline.
    bool waitForTasksBeforeDate(NSTimeInterval deadline);
    // Number of tasks released or registered since the start and not finished.
    NSUInteger pendingTaskCount() const;

    // The manager's own start-up task.
    void performTask() override;
    // The body of an ID's thread.
    void performThreadedTasks(const Ref<NSString> &taskID);

    void signalCondition(bool condition);
    bool currentCondition() const;

private:
    struct Entry {
        std::vector<id> queue;  // waiting tasks, head first (retained)
        NSUInteger count = 0;   // registered since the start and not finished
    };
    // Under mTaskLock: queue the task; answers true when the ID needs a thread.
    bool enqueueLocked(const std::string &key, const id &task);
    void detachThread(const std::string &key);
    void wakeWaitersIfIdle();
    static void runTask(const id &task);

    NSObject *mArchiveDocument = nullptr;
    // Task ID -> its queue and count.
    std::map<std::string, Entry> mTasks;
    std::vector<std::string> mIDOrder;  // IDs in order of first registration
    NSUInteger mPending = 0;            // sum of the counts
    std::vector<Ref<NSRunLoop>> mWaiters;
    mutable std::mutex mTaskLock;       // guards everything above and below
    bool mCondition = true;
    bool mStarted = false;
};
