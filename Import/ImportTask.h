// The import's worker tasks: `Task`, the base of a piece of work on a thread
// of its own (reference count, completion, stop and failure flags), and
// `ImportTask`, the worker that takes photos from its session one after
// another, copies each into the import folder and reads its metadata.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class ImportSession2;
struct ImportPhoto;

class Task {
public:
    using Routine = void (*)(Task *);

    explicit Task(ImportSession2 *session);
    virtual ~Task() = default;
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;

    void lock() { mStateLock.lock(); }
    void unlock() { mStateLock.unlock(); }
    // The function the task's thread runs; the base runs run() then
    // signalDone().
    virtual Routine threadRoutine();
    virtual void run() = 0;
    virtual bool shouldStop() { return mFailed || mCanceled; }
    // Starts the task on a detached thread of its own.
    void start();
    void signalDone();
    void waitUntilDone();
    bool isDone();
    void retain() { ++mRefCount; }
    // The last release destroys the task.
    void release();
    // Whether the work failed, with the reason when one was given.
    bool failure(std::string *description);
    ImportSession2 *session() const { return mSession; }

protected:
    ImportSession2 *mSession;  // not owned
    std::mutex mStateLock;     // held by a worker for the whole of one item
    std::mutex mCompletionLock;
    std::condition_variable mCompletionCond;
    bool mDone = false;
    std::atomic<bool> mFailed{false};
    std::atomic<bool> mCanceled{false};
    std::string mFailureDescription;
    std::atomic<int32_t> mRefCount{1};
};

class ImportTask : public Task {
public:
    explicit ImportTask(ImportSession2 *session);
    Routine threadRoutine() override;
    void run() override {}
    // Waits while the session is paused; then whether the item has failed or
    // was cancelled.
    bool shouldStop() override;
    // The work on one item; the outcome is left in the flags.
    void importPhoto();
    void importMovie();

    ImportPhoto *currentItem() const { return mCurrentItem; }
    void setCurrentItem(ImportPhoto *item) { mCurrentItem = item; }
    bool isFailed() const { return mFailed; }
    bool isCanceled() const { return mCanceled; }
    bool fatalFailure() const { return mFatalFailure; }
    int32_t importError() const { return mImportError; }

private:
    void clearFlags();
    void fail(bool fatal, int32_t error);
    // False when the user let the duplicate pass no further.
    bool passesDuplicateCheck();
    // The original into the roll's originals folder.
    void copyOriginal();
    void refuseHugeRaster();
    void copyAndRead();
    void askForPlace();

    ImportPhoto *mCurrentItem = nullptr;
    bool mCopyToLibrary;
    bool mAutoRotate;
    bool mScaleRAWProxies;
    bool mAvoidGlobalFileCache;
    bool mFatalFailure = false;
    int32_t mImportError = 0;
};

// The worker's loop: items from the session until it has none left.
void ImportTaskLoop(Task *task);
