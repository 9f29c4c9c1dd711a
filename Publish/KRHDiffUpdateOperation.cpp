#include "Publish/KRHDiffUpdateOperation.h"

#include "Publish/KRHPublicationProperties.h"

#include "platform/Foundation/NSUUID.h"
#include "platform/Foundation/NSValue.h"

#include <chrono>
#include <vector>

KR_DEFINE_CLASS(KRHDiffUpdateOperation, KRHUpdateOperation)
KR_METHODS(KRHDiffUpdateOperation) { cls.addMethod("stop:", &KRHDiffUpdateOperation::stop); }

namespace {

// Asked of every photo of both listings: made once.
const Ref<NSString> &facadeUIDKey() {
    static const Ref<NSString> key = "TBPhotoUID"_ns;
    return key;
}

NSInteger kindOf(const id &task) {
    auto pair = kr_cast<NSArray>(task);
    auto kind = pair && pair->count() == 2 ? kr_cast<NSNumber>(pair->objectAtIndex(0)) : nullptr;
    return kind ? kind->integerValue() : 0;
}

}  // namespace

KRHDiffUpdateOperation::KRHDiffUpdateOperation() : mUID(NSUUID::UUID()->UUIDString()) {}

KRHDiffUpdateOperation::KRHDiffUpdateOperation(const id &backgroundSet)
    : KRHUpdateOperation(backgroundSet), mUID(NSUUID::UUID()->UUIDString()) {}

KRHDiffUpdateOperation::~KRHDiffUpdateOperation() {
    setThread(nullptr);
    if (mWorkerThread) mWorkerThread->stop();
}

void KRHDiffUpdateOperation::setLocalProxy(const id &proxy) {
    mLocalProxy = proxy;
    mLocal = dynamic_cast<KRHDiffUpdateProxyProtocol *>(proxy.get());
}

void KRHDiffUpdateOperation::setDistantProxy(const id &proxy) {
    mDistantProxy = proxy;
    mDistant = dynamic_cast<KRHDiffUpdateProxyProtocol *>(proxy.get());
}

Ref<DVWorkOrderProxy> KRHDiffUpdateOperation::workOrderProxy() {
    std::lock_guard<std::mutex> g(mStateMutex);
    return mWorkOrderProxy;
}

bool KRHDiffUpdateOperation::targetsThisOrNone(const Ref<DVMessage> &message) const {
    id target = targetOf(message);
    return !target || target.get() == this;
}

// ---- running --------------------------------------------------------------------------

void KRHDiffUpdateOperation::start(const Ref<DVMessage> &message) {
    if (!isTargetOf(message)) return;
    auto thread = DVThread::newThreadWithType(2);
    thread->setName("KRHDiffWorker"_ns);
    auto worker = makeRef<KRHDiffWorker>(thread);
    thread->start();
    auto order = makeRef<DVWorkOrder>(worker);
    order->setName("Sync Op"_ns);
    order->setWorkDescription("Syncing"_ns);
    order->setBatchSize(10);
    order->setConcurrentJobs(3);
    order->setReplyTarget(id(this));
    order->setReplySelector(SEL("stop:"));
    order->setReplyThread(DVThread::generalThread());
    order->setToBeReturned(message);
    order->setValue(id(this), KRHDiffWorkOrderOperationKey.str());
    order->setValue(mDiffBag, KRHDiffWorkOrderDiffBagKey.str());
    order->setValue(mLocalProxy, KRHDiffWorkOrderLocalProxyKey.str());
    order->setValue(mDistantProxy, KRHDiffWorkOrderDistantProxyKey.str());
    {
        std::lock_guard<std::mutex> g(mStateMutex);
        mWorkerThread = thread;
        mWorker = worker;
        mWorkOrderProxy = order->run();
    }
    run();
}

void KRHDiffUpdateOperation::setCondition(int condition) {
    {
        std::lock_guard<std::mutex> g(mLockMutex);
        mCondition = condition;
    }
    mLockChanged.notify_all();
}

void KRHDiffUpdateOperation::run() {
    // Wakes every 0.1 s; leaves once the condition is 0 and sets it back to 1.
    std::unique_lock<std::mutex> l(mLockMutex);
    while (!mLockChanged.wait_for(l, std::chrono::milliseconds(100), [&] { return mCondition == 0; })) {
    }
    mIsPaused = true;
    mCondition = 1;
}

void KRHDiffUpdateOperation::stop(const id &message) {
    auto reply = kr_cast<DVMessage>(message);
    if (reply) mOrderEnded = true;
    setCondition(0);
    if (auto start = reply ? kr_cast<DVMessage>(reply->toBeReturned()) : nullptr) start->reply();
}

// ---- control ----------------------------------------------------------------------------

void KRHDiffUpdateOperation::pause(const Ref<DVMessage> &message) {
    if (targetsThisOrNone(message)) {
        if (isTargetOf(message) && !mIsPaused)
            if (auto proxy = workOrderProxy()) proxy->pause();
        stop(nullptr);
    }
    KRHUpdateOperation::pause(message);
}

void KRHDiffUpdateOperation::resume(const Ref<DVMessage> &message) {
    if (!isTargetOf(message)) {
        KRHUpdateOperation::resume(message);
        return;
    }
    if (mIsPaused) {
        if (auto proxy = workOrderProxy()) proxy->resume();
        mIsPaused = false;
    }
    KRHUpdateOperation::resume(message);
    if (!mOrderEnded) run();  // a late resume must not block the queue's thread for good
}

void KRHDiffUpdateOperation::cancel(const Ref<DVMessage> &message) {
    if (targetsThisOrNone(message)) {
        mShouldAbortNow = true;
        if (auto proxy = workOrderProxy()) proxy->cancel();
        if (mLocal) mLocal->abortOperation();
        if (mDistant) mDistant->abortOperation();
        stop(nullptr);
    }
    KRHUpdateOperation::cancel(message);
}

void KRHDiffUpdateOperation::end(const Ref<DVMessage> &message) {
    if (!isTargetOf(message)) return;  // a broadcast: no answer
    Ref<DVThread> thread;
    {
        std::lock_guard<std::mutex> g(mStateMutex);
        mWorker = nullptr;
        mWorkOrderProxy = nullptr;
        thread = std::move(mWorkerThread);
    }
    if (thread) thread->stop();
}

// ---- the diff bag's delegate ------------------------------------------------------------

Ref<NSString> KRHDiffUpdateOperation::localIDForDistantID(const Ref<NSString> &distantID) {
    auto photo = mLocal ? KRHPhotoObject(mLocal->objectForPublicationUID(distantID)) : nullptr;
    if (!photo) return distantID;
    if (auto uid = kr_cast<NSString>(photo->informationForKey(facadeUIDKey()))) return uid;
    return photo->UID();
}

Ref<NSString> KRHDiffUpdateOperation::distantIDForLocalID(const Ref<NSString> &localID) {
    auto photo = mLocal ? KRHPhotoObject(mLocal->objectForUID(localID)) : nullptr;
    if (!photo) return localID;
    return kr_cast<NSString>(photo->informationForKey(KRHPublicationUIDKeyString()));
}

KRHDiffUpdateOperation::Versions KRHDiffUpdateOperation::versionsFor(const Ref<NSString> &publicationUID) {
    Versions v{};
    if (!mLocal || !mDistant) return v;
    const KRHDiffPhotoVersions local = mLocal->versionsForObjectPublicationUID(publicationUID);
    const KRHDiffPhotoVersions distant = mDistant->versionsForObjectPublicationUID(publicationUID);
    v.localContent = local.content;
    v.distantContent = distant.content;
    v.localProperties = local.properties;
    v.distantProperties = distant.properties;
    auto albumSource = mLocal->albumSourceUID();
    const Ref<NSString> &photoSource = distant.source;
    v.sourceCheck = mOperationMode != KRHDiffUpdateModeSubscribe && albumSource && photoSource;
    if (v.sourceCheck)
        v.sameSource = mUIDsAreCaseInsensitive ? albumSource->caseInsensitiveCompare(photoSource) == NSOrderedSame
                                               : albumSource->isEqualToString(photoSource);
    return v;
}

NSInteger KRHDiffUpdateOperation::newDistantStateForLocalID(const Ref<NSString> &, const Ref<NSString> &distantID) {
    Versions v = versionsFor(distantID);
    if (v.localContent == v.distantContent)
        return v.localProperties < v.distantProperties ? KRHDiffStateModifiedProperties : KRHDiffStateNone;
    if (v.localContent < v.distantContent)
        return v.sourceCheck && v.sameSource ? KRHDiffStateNone : KRHDiffStateModifiedContent;
    return KRHDiffStateNone;
}

NSInteger KRHDiffUpdateOperation::newLocalStateForLocalID(const Ref<NSString> &, const Ref<NSString> &distantID) {
    Versions v = versionsFor(distantID);
    if (v.localContent == v.distantContent)
        return v.localProperties > v.distantProperties ? KRHDiffStateModifiedProperties : KRHDiffStateNone;
    if (v.localContent > v.distantContent)
        return !v.sourceCheck || v.sameSource ? KRHDiffStateModifiedContent : KRHDiffStateNone;
    return KRHDiffStateNone;
}

// ---- ordering and progress -------------------------------------------------------------

Ref<NSArray> KRHDiffUpdateOperation::reorderedTasksFromArray(const Ref<NSArray> &tasks) {
    std::vector<id> before, updates, after;
    id opening, closing;
    auto listed = tasks ? tasks : NSArray::array();
    for (const auto &task : *listed) {
        NSInteger kind = kindOf(task);
        if (kind == KRHDiffTaskUpdate) updates.push_back(task);
        else if (kind == KRHDiffTaskUpdateOpening) opening = task;
        else if (kind == KRHDiffTaskUpdateClosing) closing = task;
        else (updates.empty() ? before : after).push_back(task);
    }
    std::vector<id> out = std::move(before);
    if (!updates.empty()) {
        out.push_back(opening ? opening : id(NSArray::arrayWithObjects(NSNumber::numberWithInteger(KRHDiffTaskUpdateOpening),
                                                                       NSNumber::numberWithBool(true))));
        out.insert(out.end(), updates.begin(), updates.end());
        out.push_back(closing ? closing : id(NSArray::arrayWithObjects(NSNumber::numberWithInteger(KRHDiffTaskUpdateClosing),
                                                                       NSNumber::numberWithBool(true))));
    }
    out.insert(out.end(), after.begin(), after.end());
    return NSArray::arrayWithVector(std::move(out));
}

double KRHDiffUpdateOperation::operationProgressPercentage() const {
    auto self = const_cast<KRHDiffUpdateOperation *>(this);
    std::lock_guard<std::mutex> g(self->mStateMutex);
    return mWorker ? mWorker->progressFraction() : 0.0;
}

void KRHDiffUpdateOperation::sendProgressNotification() {
    auto p = payload();
    p->setObject(KRHUpdateStatusProgressType.str(), KRHUpdateOperationStatusType.str());
    p->setObject(NSNumber::numberWithDouble(operationProgressPercentage()), KRHUpdateStatusProgressValue.str());
    DVMessage::sendMessageWithCategory(messageCategory(), KRHUpdateTaskStatus, p);
}
