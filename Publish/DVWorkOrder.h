// Work orders: a list of items that a worker performs as jobs on its own
// thread, at most a given number outstanding at a time.
//
// The order runs on the worker's thread: beginWork (which may still set the
// items), one performJob per item, endWork; a job is done when its message is
// answered (reply). When every job is done, the order's reply selector runs on
// its reply thread with a message whose toBeReturned is the order's.
//
// Pause holds back jobs not yet handed out; resume hands them out again.
// Cancel drops them: the jobs already out are still awaited, then endWork and
// the reply follow as for a finished order. Control calls may come from any
// thread; the order's bookkeeping lives on the worker's thread.
#pragma once

#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"

#include <atomic>
#include <functional>
#include <mutex>

class DVWorkOrder;

// Payload keys: the order in beginWork/endWork messages, the job in job messages.
inline constexpr NSStringConstant kDVJC_WorkOrderKey{"DVJC_WorkOrder"};
inline constexpr NSStringConstant kDVJC_JobKey{"DVJC_Job"};

// One item of an order being performed.
class DVJob : public NSObject {
    KR_DECLARE_CLASS(DVJob, NSObject)
public:
    DVJob() = default;
    DVJob(const id &item, NSUInteger index) : mItem(item), mIndex(index) {}
    id item() const { return mItem; }
    NSUInteger index() const { return mIndex; }

private:
    id mItem;
    NSUInteger mIndex = 0;
};

class DVWorker : public NSObject {
    KR_DECLARE_CLASS(DVWorker, NSObject)
public:
    DVWorker() = default;
    explicit DVWorker(const Ref<DVThread> &thread) : mThread(thread) {}  // initWithThread:
    Ref<DVThread> thread() const { return mThread; }

    // Hooks, on the worker's thread. Subclasses call the inherited one last.
    virtual void beginWork(const Ref<DVMessage> &message);
    virtual void performJob(const Ref<DVMessage> &job);  // the base answers the job at once
    virtual void endWork(const Ref<DVMessage> &message);

    // The order of a beginWork/endWork message; the item of a job message.
    static Ref<DVWorkOrder> workOrderOf(const Ref<DVMessage> &message);
    static id itemOf(const Ref<DVMessage> &job);

private:
    Ref<DVThread> mThread;
};

class DVWorkOrderProxy : public NSObject {
    KR_DECLARE_CLASS(DVWorkOrderProxy, NSObject)
public:
    DVWorkOrderProxy() = default;
    explicit DVWorkOrderProxy(DVWorkOrder *order) : mOrder(order) {}
    void pause();
    void resume();
    void cancel();
    Ref<DVWorkOrder> workOrder() const { return mOrder; }

private:
    Ref<DVWorkOrder> mOrder;
};

class DVWorkOrder : public NSObject {
    KR_DECLARE_CLASS(DVWorkOrder, NSObject)
public:
    DVWorkOrder() = default;
    explicit DVWorkOrder(const Ref<DVWorker> &worker);  // initWithWorker:

    Ref<DVWorker> worker() const { return mWorker; }
    void setName(const Ref<NSString> &name) { mName = name; }
    Ref<NSString> name() const { return mName; }
    void setWorkDescription(const Ref<NSString> &text) { mWorkDescription = text; }
    Ref<NSString> workDescription() const { return mWorkDescription; }
    void setBatchSize(NSUInteger size) { mBatchSize = size; }  // kept; jobs are handed out one by one
    NSUInteger batchSize() const { return mBatchSize; }
    void setConcurrentJobs(NSUInteger count) { mConcurrentJobs = count ? count : 1; }
    NSUInteger concurrentJobs() const { return mConcurrentJobs; }
    void setReplyTarget(const id &target) { mReplyTarget = target; }
    void setReplySelector(SEL selector) { mReplySelector = selector; }
    void setReplyThread(const Ref<DVThread> &thread) { mReplyThread = thread; }
    void setToBeReturned(const id &object) { mToBeReturned = object; }
    id toBeReturned() const { return mToBeReturned; }
    void setValue(const id &value, const Ref<NSString> &key);
    id valueForKey(const Ref<NSString> &key) const;
    // Before run, or from beginWork on the worker's thread.
    void setItems(const Ref<NSArray> &items) { mItems = items; }
    Ref<NSArray> items() const { return mItems; }

    // Starts the order on the worker's thread; the proxy controls it.
    Ref<DVWorkOrderProxy> run();
    // The running order's proxy (nil before run and once the order is over).
    Ref<DVWorkOrderProxy> proxy() const;

    bool isCancelled() const { return mCancelled; }
    bool isPaused() const { return mPaused; }
    bool isFinished() const { return mFinished; }

    void _jobDone(const id &job);  // a job's answer, on the worker's thread

private:
    friend class DVWorkOrderProxy;
    void onWorkerThread(std::function<void()> work);
    void begin();
    void handOutJobs();
    void finishIfDone();

    Ref<DVWorker> mWorker;
    Ref<NSString> mName;
    Ref<NSString> mWorkDescription;
    NSUInteger mBatchSize = 1;
    NSUInteger mConcurrentJobs = 1;
    id mReplyTarget;
    SEL mReplySelector;
    Ref<DVThread> mReplyThread;
    id mToBeReturned;
    mutable std::mutex mValuesMutex;  // the values and the proxy
    Ref<NSMutableDictionary> mValues = NSMutableDictionary::dictionary();
    Ref<NSArray> mItems;
    Ref<DVWorkOrderProxy> mProxy;
    // Worker thread only:
    NSUInteger mNextItem = 0;
    NSUInteger mOutstanding = 0;
    bool mBegun = false;
    // Read from any thread:
    std::atomic<bool> mPaused{false};
    std::atomic<bool> mCancelled{false};
    std::atomic<bool> mFinished{false};
};
