#include "images/ThumbnailManager.h"

#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "Utils/ThreadManager.h"
#include "images/ImageHost.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

KR_DEFINE_CLASS(TDAHolder, NSObject)
KR_DEFINE_CLASS(ThumbnailManager, NSObject)
KR_METHODS(ThumbnailManager)
{
    cls.addMethod("triggerThumbnailCreationIfNeeded", &ThumbnailManager::triggerThumbnailCreationIfNeeded);
    cls.addMethod("performTask", &ThumbnailManager::performTask);
}

void ThumbnailManager::triggerThumbnailCreationIfNeeded()
{
    ThreadManager::sharedManager()->registerNewTask(self(), kThreadManagerThumbnailManagerTaskID);
}

void ThumbnailManager::performTask() { ++mPerformedTasks; }

void ThumbDataArray::addPhoto(KRPhotoInfo *photo, int32_t imageType, uint32_t tag) {
    if (photo) push_back(ThumbData{photo, imageType, nullptr, 0, tag});
}

void ThumbnailStatistics::reset() {
    for (auto *counter : {&threadedRequests, &inlineRequests, &threadedRejected, &inlineRejected, &preloadRequests,
                          &preloadsRejected, &preloadsStopped, &hits, &misses, &cached32, &cached64, &cachedJPEG,
                          &cacheSize, &cacheCapacity})
        counter->store(0);
}

ThumbnailStatistics &ThumbnailManager::statistics() {
    static ThumbnailStatistics stats;
    return stats;
}

// ---------------------------------------------------------------- life

Ref<ThumbnailManager> ThumbnailManager::initWithDB(KRLibraryStore *db, const Ref<NSString> &cacheFolder) {
    auto manager = makeRef<ThumbnailManager>();
    manager->mImageDB = db;
    manager->mDBHasCaches = db && !db->isTemporary() && !ImageHost::shared().isMounted(db);
    Ref<NSString> folder = cacheFolder ? cacheFolder : (db ? db->root() : nullptr);
    if (!manager->mDBHasCaches || !folder) return manager;
    FilePath::createDir(folder);
    manager->mObjectCacheCapacity =
        int32_t(uint32_t(NSUserDefaults::standardUserDefaults()->integerForKey("ThumbCacheCapacityMB"_ns)) << 20);
    auto name = [](const char *key, const char *fallback) {
        return StringUtil::stringFromTable("ImageDB"_ns, NSSTR(key), NSSTR(fallback));
    };
    auto path64 = folder->stringByAppendingPathComponent(name("IDBThumb64SegmentFile", "Thumb64Segment.data"));
    auto pathJPG = folder->stringByAppendingPathComponent(name("IDBThumbJPGSegmentFile", "ThumbJPGSegment.data"));
    manager->mSegmentCacheFile64 = std::make_unique<SegmentCacheFile>(path64, kSegmentSize64, false);
    bool created = false;
    if (!FilePath::doesFileExist(path64)) manager->mSegmentCacheFile64->reset(), created = true;
    manager->mSegmentCacheFile64->open(true);
    manager->mSegmentCacheFileJPG = std::make_unique<SegmentCacheFile>(pathJPG, kSegmentSizeJPEG, true);
    if (created || !FilePath::doesFileExist(pathJPG)) manager->mSegmentCacheFileJPG->reset();
    manager->mSegmentCacheFileJPG->open(true);
    manager->clearObjectCaches();
    manager->createObjectCaches();
    return manager;
}

ThumbnailManager::~ThumbnailManager() {
    closeCaches();
    mObjectCache.reset();  // before the files: its callback releases through them
    mSegmentCacheFile64.reset();
    mSegmentCacheFileJPG.reset();
    delete mThumbnailDataRequest;
}

void ThumbnailManager::closeCaches() {
    mRebuild.reset();  // a rebuild not finished stops here
    mPrefetch.reset();
    stopPreloadingThumbnailData();
    if (mSegmentCacheFile64) mSegmentCacheFile64->close();
    if (mSegmentCacheFileJPG) mSegmentCacheFileJPG->close();
}

void ThumbnailManager::emptyThumbCaches() {
    if (mSegmentCacheFile64) mSegmentCacheFile64->resetAndOpen();
    if (mSegmentCacheFileJPG) mSegmentCacheFileJPG->resetAndOpen();
}

void ThumbnailManager::allocateCacheForThumbnails(int32_t count) {
    if (mSegmentCacheFile64) mSegmentCacheFile64->reserveSegments(count);
    if (mSegmentCacheFileJPG) mSegmentCacheFileJPG->reserveSegments(count);
}

void ThumbnailManager::createObjectCaches() {
    if (!mDBHasCaches) return;
    mObjectCache = std::make_unique<KRObjectCache>(KRThumbCacheCapacityForMB(mObjectCacheCapacity >> 20), releaseProc,
                                                   this);
}

void ThumbnailManager::clearObjectCaches() { mObjectCache.reset(); }

void ThumbnailManager::emptyObjectCaches() {
    if (mObjectCache) mObjectCache->empty();
}

void ThumbnailManager::releaseProc(uint32_t key, const KRDataBlock &data, int32_t size, void *refCon) {
    if (refCon) static_cast<ThumbnailManager *>(refCon)->objectReleased(key, data, size);
}

void ThumbnailManager::objectReleased(uint32_t key, const KRDataBlock &data, int32_t size) {
    auto info = NSDictionary::dictionaryWithObject(NSNumber::numberWithUnsignedLong(key), "ObjectKey"_ns);
    NSNotificationCenter::defaultCenter()->postNotificationName(kObjectReleasedFromObjectCache, nullptr, info);
    // The blocks are shared: dropping the cache's reference is all there is to free.
    switch (key >> 24) {
    case kType64: statistics().cached64--; break;
    case kTypeJPEG: statistics().cachedJPEG--; break;
    default: break;
    }
}

void ThumbnailManager::updateStats() {
    statistics().cacheCapacity = mObjectCache ? mObjectCache->capacity() : 0;
    statistics().cacheSize = mObjectCache ? mObjectCache->currentSize() : 0;
}

// ---------------------------------------------------------------- flags

void ThumbnailManager::setRequestRunning(bool running) {
    {
        std::lock_guard<std::mutex> guard(mThumbnailRequestRunningLock);
        mThumbnailRequestRunning = running;
    }
    if (!running) mRequestEndedCondition.notify_all();
}

void ThumbnailManager::setRebuildRunning(bool running) {
    std::lock_guard<std::mutex> guard(mRebuildRunningLock);
    mRebuildRunning = running;
}

bool ThumbnailManager::isRunningThumbnailRequest() {
    std::lock_guard<std::mutex> guard(mThumbnailRequestRunningLock);
    return mThumbnailRequestRunning;
}

bool ThumbnailManager::isRunningRebuild() {
    std::lock_guard<std::mutex> guard(mRebuildRunningLock);
    return mRebuildRunning;
}

bool ThumbnailManager::isPreloadingThumbnailData() {
    std::lock_guard<std::mutex> guard(mPreloadRunningLock);
    return mPreloadRunning;
}

// ---------------------------------------------------------------- reading

SegmentCacheFile *ThumbnailManager::fileForType(int32_t imageType) const {
    if (imageType == kType64) return mSegmentCacheFile64.get();
    if (imageType == kTypeJPEG) return mSegmentCacheFileJPG.get();
    return nullptr;
}

// The read lock guards the object cache's lookup and insert only: the cache
// file has its own lock, so a reader that finds its block in memory never
// waits for another thread's file read.
KRDataBlock ThumbnailManager::_thumbnailDataForPhoto(KRPhotoInfo *photo, int32_t imageType, int32_t *dataSize,
                                                     bool cachedOnly) {
    int32_t index = photo ? photo->thumbCacheIndex() : -1;
    if (dataSize) *dataSize = 0;
    SegmentCacheFile *file = fileForType(imageType);
    if (index < 0 || index >= (1 << 24) || !mDBHasCaches || !file) return nullptr;
    uint32_t key = keyFor(imageType, index);
    int32_t size = 0;
    KRDataBlock data = cachedThumbnailData(key, &size);
    if (!data && !cachedOnly && (data = file->readSegment(index, &size)) && mObjectCache)
        data = keepThumbnailData(key, imageType, std::move(data), &size);
    if (dataSize) *dataSize = data ? size : 0;
    return data;
}

KRDataBlock ThumbnailManager::cachedThumbnailData(uint32_t key, int32_t *size) {
    std::lock_guard<std::mutex> guard(mThumbnailDataReadLock);
    KRDataBlock data = mObjectCache ? mObjectCache->lookup(key, size) : nullptr;
    if (data) statistics().hits++;
    return data;
}

// A block another reader put in meanwhile is the one returned, so every
// reader of a key holds the same block and the key is counted once.
KRDataBlock ThumbnailManager::keepThumbnailData(uint32_t key, int32_t imageType, KRDataBlock data, int32_t *size) {
    std::lock_guard<std::mutex> guard(mThumbnailDataReadLock);
    int32_t otherSize = 0;
    if (KRDataBlock other = mObjectCache->lookup(key, &otherSize)) {
        statistics().hits++;
        *size = otherSize;
        return other;
    }
    mObjectCache->insert(key, data, *size);
    (imageType == kType64 ? statistics().cached64 : statistics().cachedJPEG)++;
    statistics().misses++;
    return data;
}

KRDataBlock ThumbnailManager::thumbnailDataForPhoto2(KRPhotoInfo *photo, int32_t imageType, int32_t *dataSize,
                                                     bool cachedOnly) {
    if (dataSize) *dataSize = 0;
    if (isRunningRebuild()) return nullptr;
    {
        std::unique_lock<std::mutex> lock(mThumbnailRequestRunningLock);
        mRequestEndedCondition.wait(lock, [&] { return !mThumbnailRequestRunning; });
        mThumbnailRequestRunning = true;
    }
    KRDataBlock data = _thumbnailDataForPhoto(photo, imageType, dataSize, cachedOnly);
    setRequestRunning(false);
    return data;
}

void ThumbnailManager::_thumbnailDataForPhotos(ThumbDataArray *array, bool cachedOnly) {
    std::stable_sort(array->begin(), array->end(), [](const ThumbData &a, const ThumbData &b) {
        return a.photo->thumbCacheIndex() < b.photo->thumbCacheIndex();
    });
    for (auto &entry : *array) entry.data = _thumbnailDataForPhoto(entry.photo, entry.imageType, &entry.dataSize, cachedOnly);
}

bool ThumbnailManager::thumbnailDataForPhotos(ThumbDataArray *array, bool cachedOnly) {
    if (!array || array->empty()) return false;
    stopPreloadingThumbnailData();
    if (isRunningThumbnailRequest()) return statistics().threadedRejected++, false;
    _thumbnailDataForPhotos(array, cachedOnly);
    return true;
}

bool ThumbnailManager::thumbnailDataForPhotosThreaded(ThumbDataArray *array, bool cachedOnly, SEL completionSelector,
                                                      NSObject *completionObject) {
    if (!array) return false;
    stopPreloadingThumbnailData();
    {
        std::lock_guard<std::mutex> guard(mThumbnailRequestRunningLock);
        if (mThumbnailRequestRunning) return statistics().threadedRejected++, false;
        mThumbnailRequestRunning = true;
    }
    {
        // No request runs and the preload has stopped: what the slot still
        // holds is a finished preload's list, which is ours.
        std::lock_guard<std::mutex> request(mThumbnailDataRequestLock);
        delete mThumbnailDataRequest;
        mThumbnailDataRequest = array;
    }
    mThumbnailRequestCachedOnly = cachedOnly;
    mThumbnailRequestObject = completionObject ? Ref<NSObject>(completionObject) : nullptr;
    mThumbnailRequestSelector = completionSelector;
    if (cachedOnly && thumbnailDataInCache(array) > 0.9f) {
        statistics().inlineRequests++;
        {
            std::lock_guard<std::mutex> guard(mThumbnailDataRequestLock);
            _thumbnailDataForPhotos(array, false);
            mThumbnailDataRequest = nullptr;
        }
        setRequestRunning(false);
        if (completionObject) completionObject->performSelector(completionSelector);
        return true;
    }
    statistics().threadedRequests++;
    Ref<ThumbnailManager> self(this);
    NSThread::detachNewThreadWithBlock([self] { self->_thumbnailRequest(); }, "thumbnail request");
    return true;
}

void ThumbnailManager::_thumbnailRequest() {
    ThumbDataArray *array;
    Ref<NSObject> object;
    SEL selector;
    {
        std::lock_guard<std::mutex> guard(mThumbnailDataRequestLock);
        array = mThumbnailDataRequest;
        if (array) _thumbnailDataForPhotos(array, false);
        mThumbnailDataRequest = nullptr;
        object = std::move(mThumbnailRequestObject);
        selector = mThumbnailRequestSelector;
        setRequestRunning(false);
    }
    if (object) object->performSelectorOnMainThread(selector, TDAHolder::hold(array), true);
}

void ThumbnailManager::preloadThumbnailDataForPhotos(ThumbDataArray *array) {
    // The array is ours from here on, whether the preload starts or not: a
    // request that starts between the caller's look and ours turns it away.
    std::unique_ptr<ThumbDataArray> owned(array);
    if (!array || array->empty() || (!mSegmentCacheFile64 && !mSegmentCacheFileJPG)) return;
    stopPreloadingThumbnailData();
    if (isRunningThumbnailRequest()) return void(statistics().preloadsRejected++);
    {
        std::lock_guard<std::mutex> request(mThumbnailDataRequestLock);
        delete mThumbnailDataRequest;
        mThumbnailDataRequest = owned.release();
    }
    {
        std::lock_guard<std::mutex> guard(mPreloadRunningLock);
        mPreloadRunning = true;
        mPreloadStop = false;
    }
    statistics().preloadRequests++;
    Ref<ThumbnailManager> self(this);
    NSThread::detachNewThreadWithBlock([self] { self->_preloadRequest(); }, "thumbnail preload");
}

void ThumbnailManager::_preloadRequest() {
    {
        std::lock_guard<std::mutex> request(mThumbnailDataRequestLock);
        ThumbDataArray *array = mThumbnailDataRequest;
        std::stable_sort(array->begin(), array->end(), [](const ThumbData &a, const ThumbData &b) {
            return a.photo->thumbCacheIndex() < b.photo->thumbCacheIndex();
        });
        for (auto &entry : *array) {
            entry.data = _thumbnailDataForPhoto(entry.photo, entry.imageType, &entry.dataSize, false);
            std::lock_guard<std::mutex> guard(mPreloadRunningLock);
            if (mPreloadStop) {
                statistics().preloadsStopped++;
                break;
            }
        }
    }
    {
        std::lock_guard<std::mutex> guard(mPreloadRunningLock);
        mPreloadRunning = false;
    }
    mPreloadStopCondition.notify_all();
    updateStats();
}

void ThumbnailManager::stopPreloadingThumbnailData() {
    std::unique_lock<std::mutex> lock(mPreloadRunningLock);
    if (!mPreloadRunning) return;
    mPreloadStop = true;
    mPreloadStopCondition.wait(lock, [&] { return !mPreloadRunning; });
}

float ThumbnailManager::thumbnailDataInCache(const ThumbDataArray *array) {
    if (!array || !mObjectCache || array->empty()) return 0;
    int32_t cached = 0;
    for (const auto &entry : *array) {
        int32_t index = entry.photo->thumbCacheIndex();
        cached += index >= 0 && mObjectCache->contains(keyFor(entry.imageType, index));
    }
    return float(cached) / float(array->size());
}

bool ThumbnailManager::thumbnailDataInCache(KRPhotoInfo *photo, int32_t imageType) {
    int32_t index = photo ? photo->thumbCacheIndex() : -1;
    return mObjectCache && index >= 0 && mObjectCache->contains(keyFor(imageType, index));
}

int32_t ThumbnailManager::_nextUnreadThumbIndexInRequest(const ThumbDataArray *array, int32_t fromIndex) {
    if (!array || !mObjectCache || fromIndex < 0) return -1;
    for (size_t i = size_t(fromIndex); i < array->size(); ++i) {
        const auto &entry = (*array)[i];
        int32_t index = entry.photo->thumbCacheIndex();
        if (index < 0 || !mObjectCache->contains(keyFor(entry.imageType, index))) return int32_t(i);
    }
    return -1;
}

// ---------------------------------------------------------------- writing

int32_t ThumbnailManager::addThumbData64(const void *data64, int32_t image64Size, Handle jpgData) {
    if (!hasCaches()) return -1;
    int32_t index;
    {
        std::lock_guard<std::mutex> guard(mWriteLock);
        index = mSegmentCacheFile64->newIndex();
        mSegmentCacheFileJPG->newIndex();
    }
    if (data64) mSegmentCacheFile64->writeSegment(index, data64, image64Size);
    if (jpgData) mSegmentCacheFileJPG->writeSegment(index, jpgData->data(), int32_t(jpgData->size()));
    return index;
}
