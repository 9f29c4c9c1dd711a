// KRHDiffWorker: the worker of one sync's work order.
//
// beginWork lets both sides prepare, compares their listings through the diff
// bag, orders the task stream and hands it to the order as items; performJob
// runs one (kind, identifier) task; endWork marks finished resources synced
// and lets both sides conclude. Deletions, metadata uploads and refreshes run
// inline; creations, image uploads and downloads travel through the shared
// transfer threads "KRHPrepare", "KRHUpload" and "KRHDownload". An overlay
// marker holds later tasks back until every upload before it is answered.
//
// Every reply of a transfer comes back on the worker's thread, so the
// worker's bookkeeping is only ever touched there; the progress counters are
// atomic for the operation that reads them from other threads.
#pragma once

#include "Publish/DVWorkOrder.h"
#include "Publish/KRHDiffBag.h"
#include "Publish/KRHDiffUpdateProxy.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Work order values the sync operation sets.
inline constexpr NSStringConstant KRHDiffWorkOrderOperationKey{"operation"};
inline constexpr NSStringConstant KRHDiffWorkOrderDiffBagKey{"diffBag"};
inline constexpr NSStringConstant KRHDiffWorkOrderLocalProxyKey{"localProxy"};
inline constexpr NSStringConstant KRHDiffWorkOrderDistantProxyKey{"distantProxy"};

// The operation's own, last reordering of the task stream.
class KRHDiffTaskReordering {
public:
    virtual ~KRHDiffTaskReordering() = default;
    virtual Ref<NSArray> reorderedTasksFromArray(const Ref<NSArray> &tasks) = 0;
};

class KRHDiffWorker : public DVWorker {
    KR_DECLARE_CLASS(KRHDiffWorker, DVWorker)
public:
    KRHDiffWorker() = default;
    explicit KRHDiffWorker(const Ref<DVThread> &thread) : DVWorker(thread) {}

    // The shared transfer threads: made when missing, stopped and forgotten.
    static void startThreads();
    static void stopThreads();

    KRHDiffUpdateProxyProtocol *localProxy() const { return mLocal; }
    KRHDiffUpdateProxyProtocol *distantProxy() const { return mDistant; }
    int64_t operationProgress() const { return mProgress; }
    uint64_t operationTotal() const { return mTotal; }
    // progress / total: 0 before there is a total, -1 while progress cannot be
    // measured, else 0 to 1.
    double progressFraction() const { return progressFraction(mProgress, mTotal); }
    static double progressFraction(int64_t progress, uint64_t total);
    // The progress units the task lists stand for.
    static uint64_t totalForTasks(const Ref<NSDictionary> &tasks);

    void beginWork(const Ref<DVMessage> &message) override;
    void performJob(const Ref<DVMessage> &job) override;
    void endWork(const Ref<DVMessage> &message) override;

    // Transfer hops: the handlers run on the transfer threads, the replies on
    // the worker's thread.
    static void prepareForUploadHandler(const Ref<DVMessage> &message);
    void prepareForUploadReplyHandler(const Ref<DVMessage> &message);
    static void uploadHandler(const Ref<DVMessage> &message);
    void uploadReplyHandler(const Ref<DVMessage> &message);
    static void downloadHandler(const Ref<DVMessage> &message);
    void downloadReplyHandler(const Ref<DVMessage> &message);

private:
    bool takeWorkOrderValues(const Ref<DVWorkOrder> &order);
    bool prepareAndDiff();
    void runTask(NSInteger kind, const id &ident, const Ref<DVMessage> &job, bool *answerNow);
    bool runUploadTask(NSInteger kind, const Ref<NSString> &ident, const Ref<DVMessage> &job);
    bool refreshInline(NSInteger kind, const Ref<NSString> &ident);
    void sendHop(NSInteger task, const Ref<NSString> &ident, NSInteger kind, int64_t progressValue,
                 const Ref<DVMessage> &job);
    void forward(const Ref<DVMessage> &message, NSInteger task);
    void finishOnce(const Ref<NSString> &ident);
    NSUInteger countLeft(const Ref<NSString> &ident) const;
    void setLocalState(const Ref<NSString> &ident, NSInteger state);
    void addProgress(int64_t units);
    void setUnmeasurable();
    void broadcastProgress();
    void overlayStep();
    void handOverUpdates();
    void removeFromFlight(const Ref<DVMessage> &job);
    bool onlyMarkerInFlight() const;
    void cancelOrder();
    Ref<DVMessage> jobOf(const Ref<DVMessage> &message) const;

    bool uploadsAllowed() const { return mLocalIsTruth || mTwoWays; }
    bool downloadsAllowed() const { return !mLocalIsTruth || mTwoWays; }

    Ref<KRHDiffBag> mDiffBag;
    id mLocalObject, mDistantObject, mOperationObject;
    KRHDiffUpdateProxyProtocol *mLocal = nullptr;
    KRHDiffUpdateProxyProtocol *mDistant = nullptr;
    KRHDiffUpdateOperationProtocol *mOperation = nullptr;
    Ref<DVWorkOrder> mWorkOrder;
    std::unordered_map<std::string, NSUInteger> mSyncTasksByID;
    std::vector<Ref<DVMessage>> mJobsInFlight;
    Ref<NSArray> mDistantIDs;
    Ref<NSArray> mLocalIDs;
    std::vector<Ref<NSString>> mCreatedPendingOverlay;
    std::unordered_set<std::string> mFailedUploads;
    std::optional<std::vector<Ref<NSString>>> mUpdateTasks;
    Ref<DVMessage> mOverlayWaitingMsg;
    std::vector<Ref<DVMessage>> mWaitingForOverlayFinish;
    std::atomic<uint64_t> mTotal{0};
    std::atomic<int64_t> mProgress{0};
    bool mLocalIsTruth = false;
    bool mTwoWays = false;
};
