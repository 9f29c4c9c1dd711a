#include "Publish/KRHDiffWorker.h"

#include "Publish/KRHFatalStop.h"
#include "Publish/KRHUpdateOperation.h"

#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>

KR_DEFINE_CLASS(KRHDiffWorker, DVWorker)

namespace {

// Transfer message tasks.
constexpr NSInteger kPrepareTask = 1;
constexpr NSInteger kUploadTask = 2;
constexpr NSInteger kDownloadTask = 3;

constexpr NSStringConstant kCurrentWorker{"currentWorker"};
constexpr NSStringConstant kCurrentTask{"currentTask"};
constexpr NSStringConstant kCurrentID{"currentID"};
constexpr NSStringConstant kProgress{"progress"};
constexpr NSStringConstant kContextInfo{"contextInfo"};
constexpr NSStringConstant kSuccess{"success"};
constexpr NSStringConstant kNewState{"newState"};

constexpr int64_t kPreviewUnits = 15;

struct TransferThread {
    const char *name;
    NSInteger task;
};
const TransferThread kTransferThreads[] = {
    {"KRHPrepare", kPrepareTask}, {"KRHUpload", kUploadTask}, {"KRHDownload", kDownloadTask}};

std::mutex gThreadsMutex;
Ref<DVThread> gThreads[3];

Ref<DVThread> transferThread(NSInteger task) {
    KRHDiffWorker::startThreads();
    std::lock_guard<std::mutex> g(gThreadsMutex);
    return gThreads[task - 1];
}

// The progress units each listed task stands for, and the fixed share of
// preparing the sync.
struct TotalShare {
    const NSStringConstant *list;
    uint64_t units;
};
const TotalShare kTotalShares[] = {
    {&KRHDiffLocalIDsToDelete, 1},    {&KRHDiffDistantIDsToCreate, 15},  {&KRHDiffDistantIDsToDelete, 5},
    {&KRHDiffIDsToUploadMetadata, 1}, {&KRHDiffIDsToRefreshPreview, 15}, {&KRHDiffIDsToUploadPreview, 15},
};
constexpr uint64_t kPreparationUnits = 10;

std::string key(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

Ref<NSString> stringValue(const Ref<DVMessage> &m, const NSStringConstant &k) {
    return kr_cast<NSString>(m->valueForKey(k.str()));
}

NSInteger integerValue(const Ref<DVMessage> &m, const NSStringConstant &k, NSInteger fallback) {
    auto n = kr_cast<NSNumber>(m->valueForKey(k.str()));
    return n ? n->integerValue() : fallback;
}


}  // namespace

// ---- threads and progress -----------------------------------------------------------

void KRHDiffWorker::startThreads() {
    std::lock_guard<std::mutex> g(gThreadsMutex);
    for (const auto &t : kTransferThreads) {
        auto &thread = gThreads[t.task - 1];
        if (thread) continue;
        thread = DVThread::newThread();
        thread->setPriority(1);
        thread->setName(NSString::stringWithUTF8String(t.name));
        thread->start();
    }
}

void KRHDiffWorker::stopThreads() {
    std::lock_guard<std::mutex> g(gThreadsMutex);
    for (auto &thread : gThreads) {
        if (thread) thread->stop();
        thread = nullptr;
    }
}

double KRHDiffWorker::progressFraction(int64_t progress, uint64_t total) {
    if (total == 0) return 0.0;
    if (progress < 0) return -1.0;
    return std::min(1.0, double(progress) / double(total));
}

uint64_t KRHDiffWorker::totalForTasks(const Ref<NSDictionary> &tasks) {
    uint64_t total = kPreparationUnits;
    for (const auto &share : kTotalShares) {
        auto list = tasks ? kr_cast<NSArray>(tasks->objectForKey(share.list->str())) : nullptr;
        total += share.units * (list ? list->count() : 0);
    }
    return total;
}

void KRHDiffWorker::addProgress(int64_t units) {
    int64_t now = mProgress;
    if (now >= 0) mProgress = std::min<int64_t>(now + units, std::numeric_limits<int64_t>::max());
    else mProgress = now + units;  // still below zero: the count stays unmeasurable until reset
}

void KRHDiffWorker::setUnmeasurable() {
    uint64_t total = mTotal;
    mProgress = -int64_t(std::min<uint64_t>(total, uint64_t(std::numeric_limits<int64_t>::max())));
}

void KRHDiffWorker::broadcastProgress() {
    if (!mOperationObject) return;
    auto payload = NSDictionary::dictionaryWithObjectsAndKeys(
        mOperationObject, KRHUpdateOperationTarget.str(), KRHUpdateStatusProgressType.str(),
        KRHUpdateOperationStatusType.str(), NSNumber::numberWithDouble(progressFraction()),
        KRHUpdateStatusProgressValue.str());
    DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), KRHUpdateTaskStatus, payload);
}

// ---- beginWork ----------------------------------------------------------------------

bool KRHDiffWorker::takeWorkOrderValues(const Ref<DVWorkOrder> &order) {
    mWorkOrder = order;
    if (!order) return false;
    mOperationObject = order->valueForKey(KRHDiffWorkOrderOperationKey.str());
    mDiffBag = kr_cast<KRHDiffBag>(order->valueForKey(KRHDiffWorkOrderDiffBagKey.str()));
    mLocalObject = order->valueForKey(KRHDiffWorkOrderLocalProxyKey.str());
    mDistantObject = order->valueForKey(KRHDiffWorkOrderDistantProxyKey.str());
    mOperation = dynamic_cast<KRHDiffUpdateOperationProtocol *>(mOperationObject.get());
    mLocal = dynamic_cast<KRHDiffUpdateProxyProtocol *>(mLocalObject.get());
    mDistant = dynamic_cast<KRHDiffUpdateProxyProtocol *>(mDistantObject.get());
    return true;
}

bool KRHDiffWorker::prepareAndDiff() {
    if (mDistant && !mDistant->prepareForSyncOperation(mOperation)) return false;
    if (mLocal && !mLocal->prepareForSyncOperation(mOperation)) return false;
    if (!mDiffBag)
        KRHFatalStop("A diffBag should be set prior to -(void)prepareForDiff. Ususally the diffBag is just a pointer "
                     "to [_localProxy diffBag]."_ns);
    if (!mLocal) KRHFatalStop("A localProxy should be set prior to -(void)prepareForDiff"_ns);
    if (!mDistant) KRHFatalStop("A distantProxy should be set prior to -(void)prepareForDiff"_ns);
    mDiffBag->setDelegate(dynamic_cast<KRHDiffBagDelegate *>(mOperationObject.get()));
    mDistantIDs = mDistant->allPublicationUIDs();
    mDiffBag->updateWithDistantIDs(mDistantIDs);
    mLocalIDs = NSArray::array();
    if (!mOperation || mOperation->operationMode() != KRHDiffUpdateModeSubscribe) {
        mLocalIDs = mLocal->allUIDs();
        mDiffBag->updateWithLocalIDs(mLocalIDs);
    }
    return true;
}

void KRHDiffWorker::beginWork(const Ref<DVMessage> &message) {
    try {
        mTotal = std::numeric_limits<uint64_t>::max();
        mProgress = 0;
        takeWorkOrderValues(workOrderOf(message));
        if (!prepareAndDiff()) {
            cancelOrder();
            return;
        }
        auto tasks = mDiffBag->syncTasks();
        mTotal = totalForTasks(tasks);
        mProgress = int64_t(kPreparationUnits);
        if (mOperation) mOperation->sendProgressNotification();
        mCreatedPendingOverlay.clear();
        mFailedUploads.clear();
        mLocalIsTruth = mDiffBag->resolvePolicy() == KRHDiffResolveLocalIsTruth;
        mTwoWays = mDiffBag->resolvePolicy() == KRHDiffResolveTwoWay;

        auto all = NSMutableArray::array();
        auto e = diffTaskEnumerator(tasks);
        for (id pair = e->nextObject(); pair; pair = e->nextObject()) all->addObject(pair);
        Ref<NSArray> ordered = mLocal->reorderedTasksFromArray(all);
        ordered = mDistant->reorderedTasksFromArray(ordered);
        if (auto reordering = dynamic_cast<KRHDiffTaskReordering *>(mOperationObject.get()))
            ordered = reordering->reorderedTasksFromArray(ordered);
        mSyncTasksByID.clear();
        for (const auto &pair : *ordered)
            if (auto ident = kr_cast<NSString>(kr_cast<NSArray>(pair)->objectAtIndex(1))) ++mSyncTasksByID[key(ident)];
        mWorkOrder->setItems(ordered);
        auto payload = NSDictionary::dictionaryWithObjectsAndKeys(
            mOperationObject ? mOperationObject : id(this), KRHUpdateOperationTarget.str(),
            KRHUpdateStatusTasksDetermined.str(), KRHUpdateOperationStatusType.str());
        DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), KRHUpdateTaskStatus, payload);
    } catch (const NSExceptionError &) {
        cancelOrder();
        return;
    }
    DVWorker::beginWork(message);
}

void KRHDiffWorker::cancelOrder() {
    if (mWorkOrder && mWorkOrder->proxy()) mWorkOrder->proxy()->cancel();
}

// ---- jobs -----------------------------------------------------------------------------

void KRHDiffWorker::finishOnce(const Ref<NSString> &ident) {
    auto it = mSyncTasksByID.find(key(ident));
    if (it == mSyncTasksByID.end()) return;
    if (--it->second == 0) mSyncTasksByID.erase(it);
}

NSUInteger KRHDiffWorker::countLeft(const Ref<NSString> &ident) const {
    auto it = mSyncTasksByID.find(key(ident));
    return it == mSyncTasksByID.end() ? 0 : it->second;
}

void KRHDiffWorker::setLocalState(const Ref<NSString> &ident, NSInteger state) {
    if (auto link = mDiffBag->linkForResource(ident)) link->setLocalState(state);
}

void KRHDiffWorker::performJob(const Ref<DVMessage> &job) {
    if (mOverlayWaitingMsg) {
        mWaitingForOverlayFinish.push_back(job);
        return;
    }
    auto pair = kr_cast<NSArray>(itemOf(job));
    bool answerNow = true;
    try {
        if (pair && pair->count() == 2) {
            auto kind = kr_cast<NSNumber>(pair->objectAtIndex(0));
            runTask(kind ? kind->integerValue() : 0, pair->objectAtIndex(1), job, &answerNow);
        }
    } catch (const NSExceptionError &) {
        cancelOrder();
        job->reply();
        return;
    }
    broadcastProgress();
    if (answerNow) job->reply();
    else if (std::find(mJobsInFlight.begin(), mJobsInFlight.end(), job) == mJobsInFlight.end())
        mJobsInFlight.push_back(job);
}

bool KRHDiffWorker::refreshInline(NSInteger kind, const Ref<NSString> &ident) {
    id object = mLocal->objectForUID(ident);
    mDistant->updateObjectForPublicationUID(ident, object);
    if (kind == KRHDiffTaskRefreshPreview) {
        id context = mDistant->preparePreviewObjectForPublicationUID(ident, object);
        return mDistant->updatePreviewObjectForPublicationUID(ident, object, context);
    }
    id context = mDistant->prepareFullObjectForPublicationUID(ident, object);
    return mDistant->updateFullObjectForPublicationUID(ident, object, context);
}

// Answers whether the job is answered now (false: a transfer answers it later).
bool KRHDiffWorker::runUploadTask(NSInteger kind, const Ref<NSString> &ident, const Ref<DVMessage> &job) {
    bool failed = mFailedUploads.count(key(ident)) > 0;
    switch (kind) {
    case KRHDiffTaskDistantDelete:
        mDistant->deleteObjectForPublicationUID(ident);
        finishOnce(ident);
        addProgress(5);
        return true;
    case KRHDiffTaskDistantCreate: sendHop(kPrepareTask, ident, kind, kPreviewUnits, job); return false;
    case KRHDiffTaskUploadMetadata:
        mDistant->updateObjectForPublicationUID(ident, mLocal->objectForUID(ident));
        finishOnce(ident);
        addProgress(1);
        return true;
    case KRHDiffTaskUploadPreview:
        if (failed) {
            addProgress(kPreviewUnits);
            return true;
        }
        sendHop(kPrepareTask, ident, kind, kPreviewUnits, job);
        return false;
    case KRHDiffTaskRefreshPreview:
    case KRHDiffTaskRefreshFull: {
        bool preview = kind == KRHDiffTaskRefreshPreview;
        if (!failed && refreshInline(kind, ident)) {
            setLocalState(ident, KRHDiffStateNone);
            finishOnce(ident);
            if (!preview) setUnmeasurable();
        } else if (!failed) {
            mFailedUploads.insert(key(ident));
        }
        if (preview) addProgress(kPreviewUnits);
        return true;
    }
    case KRHDiffTaskUploadFull:
    case KRHDiffTaskUploadOriginal:
        if (failed) return true;
        sendHop(kPrepareTask, ident, kind, -1, job);
        return false;
    default: return true;
    }
}

void KRHDiffWorker::runTask(NSInteger kind, const id &ident, const Ref<DVMessage> &job, bool *answerNow) {
    auto uid = kr_cast<NSString>(ident);
    switch (kind) {
    case KRHDiffTaskLocalDelete:
        if (!downloadsAllowed() || !uid) return;
        if (auto photo = KRHPhotoObject(mLocal->objectForUID(uid))) mLocal->deleteObjectForPublicationUID(photo->publicationUID());
        else mLocal->deleteObjectForPublicationUID(uid);
        finishOnce(uid);
        addProgress(1);
        return;
    case KRHDiffTaskOverlayMarker:
        if (!mJobsInFlight.empty()) {
            mOverlayWaitingMsg = job;
            *answerNow = false;
            return;
        }
        overlayStep();
        return;
    case KRHDiffTaskDownloadPreview:
    case KRHDiffTaskDownloadFull:
    case KRHDiffTaskDownloadOriginal:
        if (!downloadsAllowed() || !uid) return;
        sendHop(kDownloadTask, uid, kind, -1, job);
        *answerNow = false;
        return;
    case KRHDiffTaskUpdateOpening:
        if (downloadsAllowed()) mUpdateTasks.emplace();
        return;
    case KRHDiffTaskUpdate:
        if (mUpdateTasks && uid) mUpdateTasks->push_back(uid);
        return;
    case KRHDiffTaskUpdateClosing:
        if (!mUpdateTasks) return;
        KRPerformOnMainThread([this] { handOverUpdates(); }, true);
        mUpdateTasks.reset();
        return;
    default:
        if (uploadsAllowed() && uid) *answerNow = runUploadTask(kind, uid, job);
        return;
    }
}

void KRHDiffWorker::handOverUpdates() {
    mLocal->startUpdate();
    for (const auto &ident : *mUpdateTasks) {
        auto photo = KRHPhotoObject(mLocal->objectForUID(ident));
        auto publicationUID = photo ? photo->publicationUID() : ident;
        mLocal->updateObjectForPublicationUID(publicationUID, mDistant->objectForPublicationUID(publicationUID));
        finishOnce(ident);
        setUnmeasurable();
    }
    mLocal->endUpdate();
}

// ---- the overlay --------------------------------------------------------------------

void KRHDiffWorker::overlayStep() {
    auto marker = mOverlayWaitingMsg;
    if (marker) removeFromFlight(marker);
    mOverlayWaitingMsg = nullptr;
    mProgress = int64_t(std::min<uint64_t>(mTotal, uint64_t(std::numeric_limits<int64_t>::max())));
    broadcastProgress();
    if (!uploadsAllowed()) return;
    mDistant->completeOverlay(true);
    if (!mOperation || !mOperation->error()) {
        for (const auto &ident : mCreatedPendingOverlay) {
            setLocalState(ident, KRHDiffStateModifiedFull);
            finishOnce(ident);
        }
        mCreatedPendingOverlay.clear();
    }
    setUnmeasurable();
    auto deferred = std::move(mWaitingForOverlayFinish);
    mWaitingForOverlayFinish.clear();
    for (const auto &job : deferred) performJob(job);
    if (marker) marker->reply();
}

bool KRHDiffWorker::onlyMarkerInFlight() const {
    return std::all_of(mJobsInFlight.begin(), mJobsInFlight.end(),
                       [&](const Ref<DVMessage> &job) { return job == mOverlayWaitingMsg; });
}

void KRHDiffWorker::removeFromFlight(const Ref<DVMessage> &job) {
    mJobsInFlight.erase(std::remove(mJobsInFlight.begin(), mJobsInFlight.end(), job), mJobsInFlight.end());
}

// ---- transfer hops ------------------------------------------------------------------

Ref<DVMessage> KRHDiffWorker::jobOf(const Ref<DVMessage> &message) const {
    return kr_cast<DVMessage>(message->toBeReturned());
}

void KRHDiffWorker::sendHop(NSInteger task, const Ref<NSString> &ident, NSInteger kind, int64_t progressValue,
                            const Ref<DVMessage> &job) {
    auto message = DVMessage::messageWithTarget(id(this), task);
    message->setValue(id(this), kCurrentWorker.str());
    message->setValue(NSNumber::numberWithInteger(kind), kCurrentTask.str());
    message->setValue(ident, kCurrentID.str());
    message->setValue(NSNumber::numberWithLongLong(progressValue), kProgress.str());
    message->setToBeReturned(job);
    forward(message, task);
}

void KRHDiffWorker::forward(const Ref<DVMessage> &message, NSInteger task) {
    Ref<KRHDiffWorker> self(this);
    auto home = thread() ? thread() : DVThread::generalThread();
    transferThread(task)->perform([self, message, task, home] {
        try {
            if (task == kPrepareTask) prepareForUploadHandler(message);
            else if (task == kUploadTask) uploadHandler(message);
            else downloadHandler(message);
        } catch (const NSExceptionError &) {
            // The transfer failed; its job is still answered, so the order ends.
            message->setValue(NSNumber::numberWithBool(false), kSuccess.str());
        }
        home->perform([self, message, task] {
            if (task == kPrepareTask) self->prepareForUploadReplyHandler(message);
            else if (task == kUploadTask) self->uploadReplyHandler(message);
            else self->downloadReplyHandler(message);
        });
    });
}

void KRHDiffWorker::prepareForUploadHandler(const Ref<DVMessage> &message) {
    auto worker = kr_cast<KRHDiffWorker>(message->valueForKey(kCurrentWorker.str()));
    auto ident = stringValue(message, kCurrentID);
    if (!worker || !ident) return;
    auto distant = worker->mDistant;
    id object = worker->mLocal->objectForUID(ident);
    id context;
    switch (integerValue(message, kCurrentTask, 0)) {
    case KRHDiffTaskDistantCreate:
        distant->createObjectForPublicationUID(ident, object);
        context = distant->preparePreviewObjectForPublicationUID(ident, object);
        break;
    case KRHDiffTaskUploadPreview: context = distant->preparePreviewObjectForPublicationUID(ident, object); break;
    case KRHDiffTaskUploadFull: context = distant->prepareFullObjectForPublicationUID(ident, object); break;
    case KRHDiffTaskUploadOriginal: context = distant->prepareOriginalObjectForPublicationUID(ident, object); break;
    default: break;
    }
    message->setValue(context, kContextInfo.str());
}

void KRHDiffWorker::prepareForUploadReplyHandler(const Ref<DVMessage> &message) {
    auto success = kr_cast<NSNumber>(message->valueForKey(kSuccess.str()));
    if (success && !success->boolValue()) {  // nothing prepared: nothing to upload
        uploadReplyHandler(message);
        return;
    }
    message->setTask(kUploadTask);
    forward(message, kUploadTask);
}

void KRHDiffWorker::uploadHandler(const Ref<DVMessage> &message) {
    auto worker = kr_cast<KRHDiffWorker>(message->valueForKey(kCurrentWorker.str()));
    auto ident = stringValue(message, kCurrentID);
    if (!worker || !ident) return;
    auto distant = worker->mDistant;
    id object = worker->mLocal->objectForUID(ident);
    id context = message->valueForKey(kContextInfo.str());
    bool success = true;
    NSInteger newState = KRHDiffStateNone;
    switch (integerValue(message, kCurrentTask, 0)) {
    case KRHDiffTaskDistantCreate:
    case KRHDiffTaskUploadPreview:
        success = distant->updatePreviewObjectForPublicationUID(ident, object, context);
        distant->updateObjectForPublicationUID(ident, object);
        newState = KRHDiffStateModifiedFull;
        break;
    case KRHDiffTaskUploadFull:
        success = distant->updateFullObjectForPublicationUID(ident, object, context);
        newState = KRHDiffStateModifiedOriginal;
        break;
    case KRHDiffTaskUploadOriginal:
        success = distant->updateOriginalObjectForPublicationUID(ident, object, context);
        break;
    default: break;
    }
    message->setValue(NSNumber::numberWithBool(success), kSuccess.str());
    message->setValue(NSNumber::numberWithInteger(newState), kNewState.str());
}

void KRHDiffWorker::uploadReplyHandler(const Ref<DVMessage> &message) {
    auto ident = stringValue(message, kCurrentID);
    auto successNumber = kr_cast<NSNumber>(message->valueForKey(kSuccess.str()));
    bool success = successNumber ? successNumber->boolValue() : true;
    auto newState = kr_cast<NSNumber>(message->valueForKey(kNewState.str()));
    NSInteger kind = integerValue(message, kCurrentTask, 0);
    int64_t progress = integerValue(message, kProgress, 0);
    if (!success) {
        mFailedUploads.insert(key(ident));
    } else if (kind == KRHDiffTaskDistantCreate) {
        mCreatedPendingOverlay.push_back(ident);
    } else {
        // After a failed step of the same photo its link keeps the state reached
        // so far, so that the next sync retries from there.
        if (newState && !mFailedUploads.count(key(ident))) setLocalState(ident, newState->integerValue());
        finishOnce(ident);
    }
    if (progress == -1) setUnmeasurable();
    else addProgress(progress);
    auto job = jobOf(message);
    removeFromFlight(job);
    if (mOverlayWaitingMsg && onlyMarkerInFlight()) overlayStep();
    broadcastProgress();
    if (job) job->reply();
}

void KRHDiffWorker::downloadHandler(const Ref<DVMessage> &message) {
    auto worker = kr_cast<KRHDiffWorker>(message->valueForKey(kCurrentWorker.str()));
    auto ident = stringValue(message, kCurrentID);
    if (!worker || !ident) return;
    auto local = worker->mLocal;
    auto distant = worker->mDistant;
    // A subscription's tasks name the service's photo: the local record is found by that id.
    auto photo = KRHPhotoObject(local->objectForUID(ident));
    if (!photo) photo = KRHPhotoObject(local->objectForPublicationUID(ident));
    if (!photo) return;
    auto publicationUID = photo->publicationUID();
    auto yes = NSNumber::numberWithBool(true);
    switch (integerValue(message, kCurrentTask, 0)) {
    case KRHDiffTaskDownloadFull:
        photo->setInformation(yes, "KRHPhotoObjectMustDownloadFullImage"_ns);
        local->saveFullForObjectWithPublicationUID(publicationUID, distant->loadFullForObjectWithPublicationUID(publicationUID));
        break;
    case KRHDiffTaskDownloadPreview:
        photo->setInformation(yes, "KRHPhotoObjectMustDownloadPreviewImage"_ns);
        local->savePreviewForObjectWithPublicationUID(publicationUID,
                                                      distant->loadPreviewForObjectWithPublicationUID(publicationUID));
        break;
    case KRHDiffTaskDownloadOriginal:
        if (!photo->informationForKey("TBPhotoOriginalLocalPath"_ns)) break;
        photo->setInformation(yes, "KRHPhotoObjectMustDownloadOriginalImage"_ns);
        local->saveOriginalForObjectWithPublicationUID(publicationUID,
                                                       distant->loadOriginalForObjectWithPublicationUID(publicationUID));
        break;
    default: break;
    }
}

void KRHDiffWorker::downloadReplyHandler(const Ref<DVMessage> &message) {
    auto success = kr_cast<NSNumber>(message->valueForKey(kSuccess.str()));
    if (!success || success->boolValue()) finishOnce(stringValue(message, kCurrentID));  // a failure is retried next time
    setUnmeasurable();
    auto job = jobOf(message);
    removeFromFlight(job);
    if (mOverlayWaitingMsg && onlyMarkerInFlight()) overlayStep();
    broadcastProgress();
    if (job) job->reply();
}

// ---- endWork ------------------------------------------------------------------------

void KRHDiffWorker::endWork(const Ref<DVMessage> &message) {
    if (mDiffBag && mLocal && mDistant) {
        auto listedLocal = mLocalIDs ? mLocalIDs : NSArray::array();
        auto listedDistant = mDistantIDs ? mDistantIDs : NSArray::array();
        auto localIDs = NSMutableDictionary::dictionary();
        for (const auto &object : *listedLocal) {
            auto ident = kr_cast<NSString>(object);
            if (!ident) continue;
            localIDs->setObject(ident, ident);
            if (countLeft(ident) > 0) continue;
            if (auto photo = KRHPhotoObject(mLocal->objectForUID(ident)))
                photo->setInformation(nullptr, "KRHPublishPhotoLargeImagePending"_ns);
            mDiffBag->setResourceIsSynced(ident);
        }
        auto delegate = mDiffBag->delegate();
        for (const auto &object : *listedDistant) {
            auto distantID = kr_cast<NSString>(object);
            if (!distantID || localIDs->objectForKey(distantID)) continue;
            auto ident = delegate ? delegate->localIDForDistantID(distantID) : nullptr;
            if (!ident) ident = distantID;
            if (countLeft(ident) == 0) mDiffBag->setResourceIsSynced(ident);
        }
        mJobsInFlight.clear();
        mLocal->concludeSyncOperation(mOperation);
        mDistant->concludeSyncOperation(mOperation);
        // The bag outlives this sync: it must not keep asking the operation.
        if (mDiffBag->delegate() == dynamic_cast<KRHDiffBagDelegate *>(mOperationObject.get()))
            mDiffBag->setDelegate(nullptr);
    }
    DVWorker::endWork(message);
    mWorkOrder = nullptr;  // the ended order holds this worker: it is not kept past its end
}
