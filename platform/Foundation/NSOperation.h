// NSOperation and NSOperationQueue: a piece of work and a queue that runs its
// operations, one at a time in the order added, on a thread of its own.
//
// Cancelling only raises the flag that `isCancelled` reads: an operation that
// is cancelled before it starts still has its `main` run, and it decides what
// to leave out. `cancelAllOperations` cancels the waiting and the running
// ones. A queue that goes away waits for the running operation (and drops
// the ones not started): do not let it go on a thread that operation waits for.
#pragma once

#include "platform/Foundation/NSObject.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class NSOperation : public NSObject {
    KR_DECLARE_CLASS(NSOperation, NSObject)
public:
    NSOperation() = default;
    // The work; the base does nothing.
    virtual void main() {}
    // Runs main on the calling thread, once.
    void start();
    void cancel() { mCancelled.store(true, std::memory_order_release); }
    bool isCancelled() const { return mCancelled.load(std::memory_order_acquire); }
    bool isExecuting() const { return mState.load(std::memory_order_acquire) == 1; }
    bool isFinished() const { return mState.load(std::memory_order_acquire) == 2; }

private:
    std::atomic<bool> mCancelled{false};
    std::atomic<int> mState{0};  // 0 waiting, 1 executing, 2 finished
};

class NSOperationQueue : public NSObject {
    KR_DECLARE_CLASS(NSOperationQueue, NSObject)
public:
    NSOperationQueue() = default;
    ~NSOperationQueue() override;

    void addOperation(const Ref<NSOperation> &operation);
    void cancelAllOperations();
    // Operations waiting or running.
    NSUInteger operationCount() const;
    // Answers false when the timeout passed first.
    bool waitUntilAllOperationsAreFinished(NSTimeInterval timeout);

private:
    void run();

    mutable std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<Ref<NSOperation>> mWaiting;
    Ref<NSOperation> mRunning;
    bool mStopping = false;
    std::thread mThread;
};
