#include "Publish/DVWorkOrder.h"

KR_DEFINE_CLASS(DVJob, NSObject)
KR_DEFINE_CLASS(DVWorker, NSObject)
KR_DEFINE_CLASS(DVWorkOrderProxy, NSObject)
KR_DEFINE_CLASS(DVWorkOrder, NSObject)
KR_METHODS(DVWorkOrder) { cls.addMethod("_jobDone:", &DVWorkOrder::_jobDone); }

namespace {

// Tasks of the messages the order sends its worker.
constexpr NSInteger kBeginTask = 1;
constexpr NSInteger kJobTask = 2;
constexpr NSInteger kEndTask = 3;
constexpr NSInteger kReplyTask = 4;

Ref<DVMessage> orderMessage(const Ref<DVWorker> &worker, NSInteger task, DVWorkOrder *order) {
    auto message = DVMessage::messageWithTarget(worker, task);
    message->setValue(id(order), kDVJC_WorkOrderKey.str());
    return message;
}

}  // namespace

// ---- DVWorker ---------------------------------------------------------------------

void DVWorker::beginWork(const Ref<DVMessage> &) {}

void DVWorker::performJob(const Ref<DVMessage> &job) { job->reply(); }

void DVWorker::endWork(const Ref<DVMessage> &) {}

Ref<DVWorkOrder> DVWorker::workOrderOf(const Ref<DVMessage> &message) {
    return message ? kr_cast<DVWorkOrder>(message->valueForKey(kDVJC_WorkOrderKey.str())) : nullptr;
}

id DVWorker::itemOf(const Ref<DVMessage> &job) {
    auto j = job ? kr_cast<DVJob>(job->valueForKey(kDVJC_JobKey.str())) : nullptr;
    return j ? j->item() : nullptr;
}

// ---- DVWorkOrderProxy -------------------------------------------------------------

void DVWorkOrderProxy::pause() {
    if (mOrder) mOrder->mPaused = true;
}

void DVWorkOrderProxy::resume() {
    if (!mOrder || !mOrder->mPaused.exchange(false)) return;
    DVWorkOrder *order = mOrder.get();
    order->onWorkerThread([order] {
        order->handOutJobs();
        order->finishIfDone();
    });
}

void DVWorkOrderProxy::cancel() {
    if (!mOrder || mOrder->mCancelled.exchange(true)) return;
    DVWorkOrder *order = mOrder.get();
    order->onWorkerThread([order] { order->finishIfDone(); });
}

// ---- DVWorkOrder ------------------------------------------------------------------

DVWorkOrder::DVWorkOrder(const Ref<DVWorker> &worker) : mWorker(worker) {}

void DVWorkOrder::setValue(const id &value, const Ref<NSString> &key) {
    std::lock_guard<std::mutex> g(mValuesMutex);
    if (value) mValues->setObject(value, key);
    else mValues->removeObjectForKey(key);
}

id DVWorkOrder::valueForKey(const Ref<NSString> &key) const {
    std::lock_guard<std::mutex> g(mValuesMutex);
    return mValues->objectForKey(key);
}

void DVWorkOrder::onWorkerThread(std::function<void()> work) {
    Ref<DVWorkOrder> self(this);  // the order lives while work for it is queued
    auto thread = mWorker && mWorker->thread() ? mWorker->thread() : DVThread::generalThread();
    thread->perform([self, work = std::move(work)] { work(); });
}

Ref<DVWorkOrderProxy> DVWorkOrder::proxy() const {
    std::lock_guard<std::mutex> g(mValuesMutex);
    return mProxy;
}

Ref<DVWorkOrderProxy> DVWorkOrder::run() {
    Ref<DVWorkOrderProxy> proxy;
    {
        std::lock_guard<std::mutex> g(mValuesMutex);
        if (mProxy || mFinished) return mProxy;  // runs once
        proxy = mProxy = makeRef<DVWorkOrderProxy>(this);
    }
    onWorkerThread([this] { begin(); });
    return proxy;
}

void DVWorkOrder::begin() {
    if (mWorker && !mCancelled) mWorker->beginWork(orderMessage(mWorker, kBeginTask, this));
    mBegun = true;
    handOutJobs();
    finishIfDone();
}

void DVWorkOrder::handOutJobs() {
    while (mBegun && mWorker && !mPaused && !mCancelled && mOutstanding < mConcurrentJobs && mItems &&
           mNextItem < mItems->count()) {
        auto job = DVMessage::messageWithTarget(mWorker, kJobTask);
        job->setValue(makeRef<DVJob>(mItems->objectAtIndex(mNextItem), mNextItem), kDVJC_JobKey.str());
        auto thread = mWorker->thread() ? mWorker->thread() : DVThread::generalThread();
        job->setReplyRoute(thread, id(this), SEL("_jobDone:"));
        ++mNextItem;
        ++mOutstanding;
        mWorker->performJob(job);
    }
}

void DVWorkOrder::_jobDone(const id &) {
    if (mOutstanding > 0) --mOutstanding;
    handOutJobs();
    finishIfDone();
}

void DVWorkOrder::finishIfDone() {
    if (!mBegun || mFinished || mOutstanding > 0) return;
    bool handedOutAll = !mItems || mNextItem >= mItems->count();
    if (!handedOutAll && !mCancelled) return;
    mFinished = true;
    Ref<DVWorkOrder> self(this);
    if (mWorker) mWorker->endWork(orderMessage(mWorker, kEndTask, this));
    {
        std::lock_guard<std::mutex> g(mValuesMutex);
        mProxy = nullptr;  // the proxy's holder keeps the order from here on
    }
    if (mReplyTarget && mReplySelector) {
        auto reply = DVMessage::messageWithTarget(mReplyTarget, kReplyTask);
        reply->setToBeReturned(mToBeReturned);
        reply->setReplyRoute(mReplyThread ? mReplyThread : DVThread::generalThread(), mReplyTarget, mReplySelector);
        reply->reply();
    }
}
