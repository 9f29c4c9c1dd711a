#include "platform/Foundation/NSOperation.h"

#include <chrono>

KR_DEFINE_CLASS(NSOperation, NSObject)
KR_METHODS(NSOperation) {}
KR_DEFINE_CLASS(NSOperationQueue, NSObject)
KR_METHODS(NSOperationQueue) {}

void NSOperation::start() {
    int waiting = 0;
    if (!mState.compare_exchange_strong(waiting, 1, std::memory_order_acq_rel)) return;
    main();
    mState.store(2, std::memory_order_release);
}

NSOperationQueue::~NSOperationQueue() {
    {
        std::lock_guard<std::mutex> hold(mLock);
        mStopping = true;
        mWaiting.clear();
    }
    mChanged.notify_all();
    if (mThread.joinable()) mThread.join();
}

void NSOperationQueue::addOperation(const Ref<NSOperation> &operation) {
    if (!operation) return;
    std::lock_guard<std::mutex> hold(mLock);
    if (mStopping) return;
    mWaiting.push_back(operation);
    if (!mThread.joinable()) mThread = std::thread([this] { run(); });
    mChanged.notify_all();
}

void NSOperationQueue::cancelAllOperations() {
    std::lock_guard<std::mutex> hold(mLock);
    for (const Ref<NSOperation> &operation : mWaiting) operation->cancel();
    if (mRunning) mRunning->cancel();
}

NSUInteger NSOperationQueue::operationCount() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mWaiting.size() + (mRunning ? 1 : 0);
}

bool NSOperationQueue::waitUntilAllOperationsAreFinished(NSTimeInterval timeout) {
    std::unique_lock<std::mutex> hold(mLock);
    return mChanged.wait_for(hold, std::chrono::duration<double>(timeout),
                             [&] { return mWaiting.empty() && !mRunning; });
}

void NSOperationQueue::run() {
    std::unique_lock<std::mutex> hold(mLock);
    while (true) {
        mChanged.wait(hold, [&] { return mStopping || !mWaiting.empty(); });
        if (mStopping) return;
        mRunning = mWaiting.front();
        mWaiting.pop_front();
        Ref<NSOperation> operation = mRunning;
        hold.unlock();
        operation->start();
        hold.lock();
        mRunning = nullptr;
        mChanged.notify_all();
        hold.unlock();
        operation = nullptr;  // let go outside the lock
        hold.lock();
    }
}
