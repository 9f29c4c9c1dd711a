// Detect-on-upgrade: the worker that detects and correlates the photos
// waiting in `upgrade_detect`, its progress and estimate, pausing, and its
// place in the application's terminate queue.
#include "FaceDetection/NewFaceDetector.h"

#include "Utils/KRInvocationQueue.h"
#include "Utils/KRLogger.h"
#include "Utils/PreferenceKeys.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSThread.h"

#include <chrono>
#include <set>
#include <thread>

namespace {

std::mutex gFactoryMutex;
FaceRecognitionEngineFactory gFactory;

const NSStringConstant kUpgradeContext{"FR_UPGRADE_CONTEXT"};

double now() { return KRClock::current().now(); }

void logUpgrading(const char *domain, const Ref<NSString> &text)
{
    NewFaceDetector::logFaceWork(domain, "Upgrading", text);
}

uint32_t keyOf(const id &photo) { return KR_SEND(kr_cast<NSNumber>(photo), unsignedIntValue()); }

} // namespace

bool NewFaceDetector::logsFaceWork() { return PreferenceKeys::flagWithKey("LogFaceDB"_ns, false); }

void NewFaceDetector::logFaceWork(const char *domain, const char *key, const Ref<NSString> &text)
{
    if (logsFaceWork())
        KRLoggerLogBrief(NSString::stringWithUTF8String(domain), NSString::stringWithUTF8String(key), 3, __FILE__,
                         __LINE__, "%@"_ns, text);
}

void FaceSetRecognitionEngineFactory(FaceRecognitionEngineFactory factory)
{
    std::lock_guard<std::mutex> g(gFactoryMutex);
    gFactory = std::move(factory);
}

std::unique_ptr<FaceRecognitionEngine> FaceMakeRecognitionEngine()
{
    std::lock_guard<std::mutex> g(gFactoryMutex);
    return gFactory ? gFactory() : nullptr;
}

KR_METHODS(NewFaceDetector) { cls.addMethod("canTerminateDetectOnUpgrade", &NewFaceDetector::canTerminateDetectOnUpgrade); }

void NewFaceDetector::startDetectOnUpgradeIfNeeded()
{
    if (mDetachedFromLibrary)
        return;
    int64_t upgrade = 0, requests = 0;
    countDetectOnUpgradeRows(&upgrade, &requests);
    if (upgrade > 0 || requests > 0) {
        mHaveDetectOnUpgrade = upgrade > 0;
        if (!mWorkerRunning.exchange(true)) {
            Ref<NewFaceDetector> self(this);
            NSThread::detachNewThreadWithBlock([self] { self->detectOnUpgradeWorker(); }, "detectOnUpgradeWorker");
        }
    } else {
        mHaveDetectOnUpgrade = false;
    }
    std::vector<uint32_t> stale;
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        if (!mDB)
            return;
        beginTransaction();
        sqlite3_stmt *stmt = nullptr;
        if (check(sqlite3_prepare_v2(mDB, "select image_key from upgrade_detect where state = 10 or state = 12;", -1,
                                     &stmt, nullptr),
                  __LINE__) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                stale.push_back(uint32_t(sqlite3_column_int64(stmt, 0)));
        sqlite3_finalize(stmt);
        commitTransaction();
    }
    for (uint32_t key : stale) {
        if (!mLibrary)
            break;
        mLibrary->beginTransaction();
        auto name = mLibrary->photoExists(key) ? mLibrary->photoOriginalFilename(key) : nullptr;
        mLibrary->endTransaction();
        logUpgrading("Faces", name ? NSString::stringWithFormat(
                                         "'%@' could not be face-detected, application quit during its detection"_ns, name)
                                   : NSString::stringWithFormat("key=%d"_ns, int(key)));
    }
}

bool NewFaceDetector::waitForDetectOnUpgradeWorker(NSTimeInterval timeout)
{
    bool forever = !(timeout < 1e9);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : int64_t(timeout * 1000));
    while (mWorkerRunning) {
        if (!forever && std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void NewFaceDetector::detectOnUpgradeWorker()
{
    logUpgrading("Faces", "Starting detectOnUpgradeWorker"_ns);
    registerCanTerminateDetectOnUpgrade();
    NSThread::setThreadPriority(0.25);
    deferOrphanCleaningForCurrentThread(true);

    // Photos that already show a named person keep their rows and are left alone.
    auto named = mPersonCache->filterFaceKeys(nullptr, 1, false);
    auto skipped = mDetectedFaceCache->photoKeysForFaceKeys(named);
    auto detectList = NSMutableArray::array();
    std::vector<uint32_t> correlate;
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        std::set<uint32_t> seen;
        auto collect = [&](const char *sql, bool detect) {
            beginTransaction();
            sqlite3_stmt *stmt = nullptr;
            if (mDB && check(sqlite3_prepare_v2(mDB, sql, -1, &stmt, nullptr), __LINE__) == SQLITE_OK)
                while (sqlite3_step(stmt) == SQLITE_ROW) {
                    auto key = uint32_t(sqlite3_column_int64(stmt, 0));
                    if (skipped->containsIndex(key))
                        continue;
                    if (detect)
                        detectList->addObject(NSNumber::numberWithUnsignedInt(key));
                    if (seen.insert(key).second)
                        correlate.push_back(key);
                }
            sqlite3_finalize(stmt);
            commitTransaction();
        };
        collect("select image_key from upgrade_detect where state = 0 or state = 2;", true);
        collect("select image_key from upgrade_detect where state = 1 or state = 3;", false);
    }
    auto correlateList = NSMutableArray::array();
    for (uint32_t key : correlate)
        correlateList->addObject(NSNumber::numberWithUnsignedInt(key));
    logUpgrading("Face", NSString::stringWithFormat("Face detection needed on %d photos, correlation needed on %d photos"_ns,
                                                    int(detectList->count()), int(correlateList->count())));

    mDetectOnUpgradeStartSeconds = now();
    mDetectOnUpgradeAggregatedTime = 0;
    mDetectOnUpgradeSuspendedTime = 0;
    mDetectOnUpgradePhase = 0;
    mDetectOnUpgradeCompletedItems = 0;
    mDetectOnUpgradeAggregatedDetectTime = 0;
    mDetectOnUpgradeImageKey = 0;
    mDetectOnUpgradeFaceIndex = 0;
    mDetectOnUpgradeRemainingSeconds = -1.0;
    mDetectOnUpgradeTotalDetectItems = int32_t(detectList->count());
    mDetectOnUpgradeTotalCorrelItems = int32_t(correlateList->count());
    mDetectOnUpgradeTotalItems = mDetectOnUpgradeTotalDetectItems + mDetectOnUpgradeTotalCorrelItems;
    notifyUpgradeDetectProgress();

    if (auto engine = FaceMakeRecognitionEngine()) {
        engine->detectFacesInPhotos(detectList, 1, this, kUpgradeContext);
        mDetectOnUpgradeAggregatedDetectTime = now() - mDetectOnUpgradeStartSeconds;
        if (!mCanTerminateDetectOnUpgradeTriggered && !mDetachedFromLibrary) {
            engine->beginCorrelationWithDelegate(this, kUpgradeContext);
            engine->performCorrelationOfFacesInPhotos(correlateList, this, kUpgradeContext);
            engine->endCorrelationWithDelegate(this, kUpgradeContext);
        }
    }
    mDetectOnUpgradeCompletedItems = mDetectOnUpgradeTotalItems.load();
    mDetectOnUpgradeRemainingSeconds = 0.0;
    notifyUpgradeDetectProgress();
    deferOrphanCleaningForCurrentThread(false);
    mHaveDetectOnUpgrade = false;
    notifyUpgradeDetectProgress();
    unregisterCanTerminateDetectOnUpgrade();
    logUpgrading("Faces", "Finishing detectOnUpgradeWorker"_ns);
    mWorkerRunning = false;
}

void NewFaceDetector::faceRecognitionProcessedItemAtIndex(NSUInteger index, NSUInteger, int phase, bool *abort,
                                                          FaceRecognitionEngine *, const Ref<NSString> &context)
{
    // A quit asked while the worker runs stops every engine loop reporting here.
    if (abort)
        *abort = mCanTerminateDetectOnUpgradeTriggered || mDetachedFromLibrary;
    if (phase == 1) {
        mSuspendFaceDetectionLock->lockWhenCondition(1);
        mSuspendFaceDetectionLock->unlockWithCondition(1);
    }
    if (!context || !context->isEqualToString(kUpgradeContext))
        return;
    double t0 = now();
    mDetectOnUpgradeAtPausePoint = true;
    mSuspendDetectOnUpgradeLock->lockWhenCondition(1);
    mDetectOnUpgradeAtPausePoint = false;
    mSuspendDetectOnUpgradeLock->unlockWithCondition(1);
    mDetectOnUpgradeSuspendedTime = mDetectOnUpgradeSuspendedTime + (now() - t0);
    double aggregated = now() - mDetectOnUpgradeStartSeconds;
    mDetectOnUpgradeAggregatedTime = aggregated;
    int32_t c = ++mDetectOnUpgradeCompletedItems;
    int32_t d = mDetectOnUpgradeTotalDetectItems, k = c - d, total = mDetectOnUpgradeTotalCorrelItems;
    double working = aggregated - mDetectOnUpgradeSuspendedTime;
    if (c <= d) {
        if (c > 99 || c >= d)
            mDetectOnUpgradeRemainingSeconds = working / c * ((d - c) + total * 0.25);
    } else if (total > 0) {
        mDetectOnUpgradeRemainingSeconds =
            k <= 99 && total > k ? -1.0 : (working - mDetectOnUpgradeAggregatedDetectTime) / k * (total - k);
    }
    if (index % 2 == 0)
        notifyUpgradeDetectProgress();
    if (abort && (mCanTerminateDetectOnUpgradeTriggered || mDetachedFromLibrary))
        *abort = true;  // asked during the pause
}

NSUInteger NewFaceDetector::numberOfPhotos(const Ref<NSArray> &photos, FaceRecognitionEngine *, int,
                                           const Ref<NSString> &)
{
    return KR_SEND(photos, count());
}

id NewFaceDetector::photoAtIndex(NSUInteger index, const Ref<NSArray> &photos, id *, FaceRecognitionEngine *, int,
                                 const Ref<NSString> &)
{
    if (!photos || index >= photos->count() || !mLibrary)
        return nullptr;
    id photo = photos->objectAtIndex(index);
    uint32_t key = keyOf(photo);
    mLibrary->beginTransaction();
    bool exists = mLibrary->photoExists(key);
    mLibrary->endTransaction();
    if (exists)
        return photo;
    logFaceWork("Face", "Detecting",
                NSString::stringWithFormat("Unable to obtain photo (key=%lu) from database, might have been deleted"_ns,
                                           (unsigned long)key));
    deleteDetectStateOfPhotoWithKey(key);
    return nullptr;
}

void NewFaceDetector::releasePhoto(const id &photo, id *, FaceRecognitionEngine *, int phase, const Ref<NSString> &)
{
    if (phase == 3)
        setDetectStateToCorrelatedOfPhotoWithKey(keyOf(photo));
}


// -- Pausing --

NSUInteger NewFaceDetector::waitingDetectionRequestCount()
{
    int32_t busy = 0;
    return mQueue ? mQueue->queueCount(&busy) : 0;
}

bool NewFaceDetector::isDetectOnUpgradeWorkerHeld() const
{
    return mDetectOnUpgradeAtPausePoint && mSuspendDetectOnUpgradeLock->condition() == 0;
}

void NewFaceDetector::userSuspendDetectOnUpgrade()
{
    mSuspendDetectOnUpgradeLock->lock();
    logUpgrading("Face", "Suspended by user"_ns);
    mDetectOnUpgradeUserSuspended = true;
    showActivity(false);
    mSuspendDetectOnUpgradeLock->unlockWithCondition(0);
}

void NewFaceDetector::userResumeDetectOnUpgrade()
{
    mSuspendDetectOnUpgradeLock->lock();
    long condition = 1;
    if (waitingDetectionRequestCount() >= 1) {
        logUpgrading("Face", "Resumed by user but waiting for queued correlation(s) to complete"_ns);
        condition = 0;
    } else if (mDetectOnUpgradeProgramSuspended) {
        logUpgrading("Face", "Resumed by user but suspended by program"_ns);
        condition = 0;
    } else {
        logUpgrading("Face", "Resumed by user"_ns);
    }
    mDetectOnUpgradeUserSuspended = false;
    showActivity(true);
    mSuspendDetectOnUpgradeLock->unlockWithCondition(condition);
}

void NewFaceDetector::suspendDetectOnUpgrade()
{
    mSuspendDetectOnUpgradeLock->lock();
    logUpgrading("Face", "Suspended by program"_ns);
    mDetectOnUpgradeProgramSuspended = true;
    // Once detached the worker must be able to run to its end.
    mSuspendDetectOnUpgradeLock->unlockWithCondition(mDetachedFromLibrary ? 1 : 0);
}

void NewFaceDetector::resumeDetectOnUpgrade()
{
    mSuspendDetectOnUpgradeLock->lock();
    long condition = 1;
    if (mDetachedFromLibrary) {
        logUpgrading("Face", "Resumed by program"_ns);
    } else if (waitingDetectionRequestCount() >= 1) {
        logUpgrading("Face", "Resumed by program but waiting for queued correlation(s) to complete"_ns);
        condition = 0;
    } else if (mDetectOnUpgradeUserSuspended) {
        logUpgrading("Face", "Resumed by program but suspended by user"_ns);
        condition = 0;
    } else {
        logUpgrading("Face", "Resumed by program"_ns);
    }
    mDetectOnUpgradeProgramSuspended = false;
    mSuspendDetectOnUpgradeLock->unlockWithCondition(condition);
}

// -- Quitting --

void NewFaceDetector::registerCanTerminateDetectOnUpgrade()
{
    if (mCanTerminateDetectOnUpgradeRegistered.exchange(true))
        return;
    mCanTerminateDetectOnUpgradeTriggered = false;
    KR_SEND(mLibrary, addToTerminateQueue(this, SEL("canTerminateDetectOnUpgrade")));
}

void NewFaceDetector::unregisterCanTerminateDetectOnUpgrade()
{
    if (!mCanTerminateDetectOnUpgradeRegistered.exchange(false))
        return;
    mCanTerminateDetectOnUpgradeTriggered = false;
    KR_SEND(mLibrary, removeFromTerminateQueue(this, SEL("canTerminateDetectOnUpgrade")));
}

void NewFaceDetector::wakeSuspendedWork()
{
    for (const auto &lock : {mSuspendFaceDetectionLock, mSuspendDetectOnUpgradeLock}) {
        lock->lock();
        lock->unlockWithCondition(1);
    }
}

id NewFaceDetector::canTerminateDetectOnUpgrade()
{
    mCanTerminateDetectOnUpgradeTriggered = true;
    mWasAskedToStopForTerminate = true;
    wakeSuspendedWork();
    return NSNumber::numberWithInt(2);
}

void NewFaceDetector::detachFromLibrary()
{
    if (mDetachedFromLibrary.exchange(true))
        return;
    wakeSuspendedWork();
    waitForDetectOnUpgradeWorker(KRTimeIntervalForever);
    if (mQueue)
        mQueue->stop();
    if (mSimilarFacesQueue) {
        // A similar-faces load that is running ends before the store lets go
        // of its library: nothing of it is sent after the detach.
        mSimilarFacesQueue->stop();
        mSimilarFacesQueue->waitUntilIdle();
        // Loads still waiting can never run now; each holds the store, which
        // holds the queue: they go, or the store would outlive every owner.
        mSimilarFacesQueue->emptyQueue();
    }
    // A running detection request stops after its photo (its loops see the
    // detach) and is waited for: nothing of it reaches the library after this.
    std::lock_guard<std::mutex> running(mRequestLock);
    if (mReceiverAttached)
        MessageReceiverDispose(&mDBMessageReceiver);
    mReceiverAttached = false;
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    mLibrary = nullptr;
}
