// KRHUpdateManager: the one queue of publishing, syncing, subscribing and
// unpublishing operations. It runs one operation at a time on a thread of its
// own and is pre-emptive and last-in-first-out: an operation added while
// another runs pauses the running one, which waits on a stack; when an
// operation ends, the most recently paused one resumes. Operations are known
// by key: one whose key is already queued is dropped.
//
// The queue's bookkeeping lives on the main thread (adding and prioritising
// hop there and wait); every reply it asks for comes back there. Its thread
// and the sync engine's transfer threads start with the first operation and
// stop when the last one ends.
#pragma once

#include "Publish/KRHUpdateOperation.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"

// The queue's own message (addressed to it, on the general thread).
inline constexpr NSInteger KRHUpdateTaskPrepare = 1;
inline constexpr NSStringConstant KRHUpdateOperationUnpublishType{"KRHUpdateOperationUnpublishType"};

class KRHUpdateManager : public NSObject {
    KR_DECLARE_CLASS(KRHUpdateManager, NSObject)
public:
    KRHUpdateManager();
    ~KRHUpdateManager() override;

    static Ref<KRHUpdateManager> sharedInstance();

    // Any thread; the work is done on the main thread before they return.
    void addUpdateOperation(const Ref<KRHUpdateOperation> &operation);
    void prioritizeUpdateOperation(const Ref<KRHUpdateOperation> &operation);

    Ref<KRHUpdateOperation> currentOperation() const { return mCurrentOperation; }
    void setCurrentOperation(const Ref<KRHUpdateOperation> &operation) { mCurrentOperation = operation; }

    // Message handlers.
    void prepareOperation(const Ref<DVMessage> &message);       // general thread
    void prepareOperationReply(const Ref<DVMessage> &message);  // main thread
    void operationEnded(const Ref<DVMessage> &message);         // main thread
    void replyToPause(const Ref<DVMessage> &message);           // _replyToPause:

    // What the queue holds (main thread): for observers and tests.
    NSUInteger operationCount() const { return mUpdateOperationsByKey ? mUpdateOperationsByKey->count() : 0; }
    NSUInteger pausedOperationCount() const { return mPendingOperations ? mPendingOperations->count() : 0; }
    bool hasThread() const { return mThread != nullptr; }

private:
    void addUpdateOperationOnMainThread(const Ref<KRHUpdateOperation> &operation);
    void prioritizeUpdateOperationOnMainThread(const Ref<KRHUpdateOperation> &operation);
    bool isPending(const id &operation) const;
    void removePending(const id &operation);
    void push(const Ref<KRHUpdateOperation> &operation);
    void broadcast(const Ref<KRHUpdateOperation> &operation, NSInteger task);
    void releaseThreadAfterEnd(const Ref<KRHUpdateOperation> &operation, const Ref<DVThread> &retired);
    bool isKnown(const Ref<KRHUpdateOperation> &operation) const;

    Ref<NSMutableDictionary> mUpdateOperationsByKey;
    Ref<KRHUpdateOperation> mCurrentOperation;
    Ref<NSMutableArray> mPendingOperations;
    Ref<DVThread> mThread;
};
