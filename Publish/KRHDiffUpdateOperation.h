// KRHDiffUpdateOperation: the update operation that publishes an album,
// syncs it both ways or refreshes a subscription through a diff bag.
//
// It owns the two sides of the sync, gives the diff worker a work order on a
// thread of its own, and blocks its own thread (the update queue's) until the
// order ends, is paused or is cancelled. It also serves the diff bag as
// delegate: it maps identifiers between the sides and decides from version
// numbers whether a resource changed.
#pragma once

#include "Publish/DVWorkOrder.h"
#include "Publish/KRHDiffBag.h"
#include "Publish/KRHDiffUpdateProxy.h"
#include "Publish/KRHDiffWorker.h"
#include "Publish/KRHUpdateOperation.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

inline constexpr NSStringConstant KRHUpdateOperationPublishType{"KRHUpdateOperationPublishType"};

class KRHDiffUpdateOperation : public KRHUpdateOperation,
                               public KRHDiffUpdateOperationProtocol,
                               public KRHDiffBagDelegate,
                               public KRHDiffTaskReordering {
    KR_DECLARE_CLASS(KRHDiffUpdateOperation, KRHUpdateOperation)
public:
    KRHDiffUpdateOperation();
    explicit KRHDiffUpdateOperation(const id &backgroundSet);
    ~KRHDiffUpdateOperation() override;

    Ref<KRHDiffBag> diffBag() const { return mDiffBag; }
    void setDiffBag(const Ref<KRHDiffBag> &bag) { mDiffBag = bag; }
    id localProxy() const { return mLocalProxy; }
    void setLocalProxy(const id &proxy);  // answers KRHDiffUpdateProxyProtocol
    id distantProxy() const { return mDistantProxy; }
    void setDistantProxy(const id &proxy);
    Ref<NSString> uid() const { return mUID; }
    NSInteger operationMode() const override { return mOperationMode; }
    void setOperationMode(NSInteger mode) { mOperationMode = mode; }
    bool shouldAbortNow() const { return mShouldAbortNow; }
    bool isPaused() const { return mIsPaused; }
    // Whether source IDs compare ignoring case (the publisher plug-in manager's answer).
    void setUIDsAreCaseInsensitive(bool insensitive) { mUIDsAreCaseInsensitive = insensitive; }

    Ref<NSString> operationType() const override { return KRHUpdateOperationPublishType.str(); }
    Ref<NSError> error() const override { return KRHUpdateOperation::error(); }

    void start(const Ref<DVMessage> &message) override;
    void stop(const id &message);  // the order's reply, or nil
    void pause(const Ref<DVMessage> &message) override;
    void resume(const Ref<DVMessage> &message) override;
    void cancel(const Ref<DVMessage> &message) override;
    void end(const Ref<DVMessage> &message) override;
    void run();

    Ref<NSString> localIDForDistantID(const Ref<NSString> &distantID) override;
    Ref<NSString> distantIDForLocalID(const Ref<NSString> &localID) override;
    NSInteger newDistantStateForLocalID(const Ref<NSString> &localID, const Ref<NSString> &distantID) override;
    NSInteger newLocalStateForLocalID(const Ref<NSString> &localID, const Ref<NSString> &distantID) override;

    // Updates (kind 12) gathered between their markers after the other tasks
    // that came before the first update; no markers without updates.
    Ref<NSArray> reorderedTasksFromArray(const Ref<NSArray> &tasks) override;

    double operationProgressPercentage() const;
    void sendProgressNotification() override;

private:
    struct Versions {
        uint64_t localContent, distantContent, localProperties, distantProperties;
        bool sourceCheck, sameSource;
    };
    Versions versionsFor(const Ref<NSString> &publicationUID);
    void setCondition(int condition);
    Ref<DVWorkOrderProxy> workOrderProxy();
    bool targetsThisOrNone(const Ref<DVMessage> &message) const;

    Ref<KRHDiffBag> mDiffBag;
    id mLocalProxy, mDistantProxy;
    KRHDiffUpdateProxyProtocol *mLocal = nullptr;
    KRHDiffUpdateProxyProtocol *mDistant = nullptr;
    Ref<NSString> mUID;
    NSInteger mOperationMode = KRHDiffUpdateModePublish;
    std::mutex mStateMutex;  // the order's proxy, worker and its thread
    Ref<DVWorkOrderProxy> mWorkOrderProxy;
    Ref<KRHDiffWorker> mWorker;
    Ref<DVThread> mWorkerThread;
    std::atomic<bool> mIsPaused{false};
    std::atomic<bool> mShouldAbortNow{false};
    std::atomic<bool> mOrderEnded{false};  // its reply came: nothing left to wait for
    bool mUIDsAreCaseInsensitive = false;
    // The work order lock: 1 while the order runs, 0 when the operation's
    // thread may go on.
    std::mutex mLockMutex;
    std::condition_variable mLockChanged;
    int mCondition = 1;
};
