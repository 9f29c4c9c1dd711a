// Building the cached thumbnails of one photo, and rebuilding both cache
// files from the library album: the calling thread keeps the album's order,
// the indexes, the progress and the window's responsiveness; a pool of
// workers (one thumbnailer each) decodes and encodes the photos ahead of it.
#include "images/ThumbnailManager.h"

#include "Utils/FilePath.h"
#include "Utils/KRFaultSteps.h"
#include "Utils/KRLogger.h"
#include "Utils/StringUtil.h"
#include "images/ImageHost.h"
#include "images/KRImageReader.h"
#include "images/Thumbnailer.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"

#include <cstdio>
#include <deque>
#include <thread>

namespace {

Ref<Thumbnailer> recordThumbnailer() {
    auto thumbnailer = makeRef<Thumbnailer>();
    thumbnailer->setQuality(1);  // becomes 6: quality 992 towards the byte target
    thumbnailer->setMax(8188, 128, 128);
    return thumbnailer;
}

struct Records {
    std::vector<uint8_t> jpeg, argb64;
    bool ok = false;
};

Records makeRecords(Thumbnailer &thumbnailer, const Ref<NSString> &path) {
    Records records;
    std::vector<uint8_t> file;
    records.ok = KRReadFileBytes(path, file) &&
                 thumbnailer.createThumbnailRecordsFromJPEG(file.data(), file.size(), &records.jpeg, &records.argb64);
    return records;
}

bool hasNetworkThumbnail(KRPhotoInfo *photo) {
    return dynamic_cast<KRNetworkImage *>(photo->image(kKRImageThumbnail)) != nullptr;
}

Ref<NSString> thumbnailFile(KRPhotoInfo *photo) {
    Ref<NSString> path = photo->thumbnailPath(0, false);
    return path && FilePath::doesFileExist(path) ? path : nullptr;
}

// The photo's thumbnail, else its current image, as they stand: nothing is built.
Ref<NSString> existingImageFile(KRPhotoInfo *photo) {
    if (Ref<NSString> path = thumbnailFile(photo)) return path;
    Ref<NSString> image = photo->imagePath(0);
    return image && FilePath::doesFileExist(image) ? image : nullptr;
}

}  // namespace

void ThumbnailManager::offerToObjectCache(int32_t imageType, int32_t index, KRDataBlock copy, int32_t size) {
    if (!mObjectCache) return;
    uint32_t key = keyFor(imageType, index);
    if (!copy) return mObjectCache->remove(key);
    mObjectCache->update(key, std::move(copy), size);  // an absent key keeps nothing
}

void ThumbnailManager::storeRecords(KRPhotoInfo *photo, int32_t index, const std::vector<uint8_t> &jpeg,
                                    const std::vector<uint8_t> &argb64) {
    offerToObjectCache(kTypeJPEG, index, mSegmentCacheFileJPG->writeSegment(index, jpeg.data(), int32_t(jpeg.size())),
                       int32_t(jpeg.size()));
    offerToObjectCache(kType64, index,
                       mSegmentCacheFile64->writeSegment(index, argb64.data(), int32_t(argb64.size())),
                       int32_t(argb64.size()));
    ImageHost::shared().thumbnailChanged(photo);
}

void ThumbnailManager::generateThumbnailsForPhoto2(KRPhotoInfo *photo, bool forceNewIndex) {
    if (!hasCaches() || !photo || photo->eventKey() == 0) return;
    Ref<NSString> path = thumbnailFile(photo);
    if (!path) return;
    int32_t index = photo->thumbCacheIndex();
    if (forceNewIndex || index < 0) {
        {
            std::lock_guard<std::mutex> guard(mWriteLock);
            index = mSegmentCacheFile64->newIndex();
            mSegmentCacheFileJPG->newIndex();
        }
        photo->setThumbCacheIndex(index, true);
    }
    auto thumbnailer = recordThumbnailer();
    Records records = makeRecords(*thumbnailer, path);
    if (!records.ok && photo->buildThumbnail(true, true, false, false, false))
        records = makeRecords(*thumbnailer, thumbnailFile(photo));
    if (!records.ok) {
        NSLog("Trying to build mapped thumbnail with failed Image data: %@"_ns, path);
        return;
    }
    storeRecords(photo, index, records.jpeg, records.argb64);
}

// ---------------------------------------------------------------- rebuild

bool ThumbnailManager::cachesNeedRebuild(KRPhotoList *photos, bool force) {
    if (force) return true;
    int32_t count64 = mSegmentCacheFile64->segmentCount(), countJPG = mSegmentCacheFileJPG->segmentCount();
    if (count64 == 0 || countJPG == 0 || count64 != countJPG) return true;
    for (int32_t i = 0; i < photos->count(); ++i)
        if (photos->at(i)->thumbCacheIndex() >= count64) return true;
    return false;
}

namespace {

// The records of the photos ahead of the calling thread, made by a pool of
// workers in a bounded window and taken in order.
class RecordPool {
public:
    explicit RecordPool(std::vector<Ref<NSString>> paths) : mPaths(std::move(paths)), mResults(mPaths.size()) {
        unsigned workers = std::max(1u, std::thread::hardware_concurrency());
        mWindow = size_t(workers) * 16;
        for (unsigned i = 0; i < workers; ++i) mThreads.emplace_back([this] { work(); });
    }
    ~RecordPool() {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mStopping = true;
        }
        mWake.notify_all();
        for (auto &thread : mThreads) thread.join();
    }
    // The records of item i, waiting for them; items are taken in order.
    Records take(size_t i) {
        std::unique_lock<std::mutex> lock(mLock);
        mDone.wait(lock, [&] { return mResults[i].ready; });
        Records records = std::move(mResults[i].records);
        mTaken = i + 1;
        lock.unlock();
        mWake.notify_one();  // one more item may be started
        return records;
    }

private:
    struct Slot {
        Records records;
        bool ready = false;
    };
    void work() {
        auto thumbnailer = recordThumbnailer();
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> lock(mLock);
                mWake.wait(lock, [&] { return mStopping || (mNext < mPaths.size() && mNext < mTaken + mWindow); });
                if (mStopping) return;
                i = mNext++;
            }
            Records records = mPaths[i] ? makeRecords(*thumbnailer, mPaths[i]) : Records{};
            {
                std::lock_guard<std::mutex> guard(mLock);
                mResults[i].records = std::move(records);
                mResults[i].ready = true;
            }
            mDone.notify_one();  // only the calling thread waits here
        }
    }

    std::vector<Ref<NSString>> mPaths;
    std::vector<Slot> mResults;
    std::vector<std::thread> mThreads;
    std::mutex mLock;
    std::condition_variable mWake, mDone;
    size_t mNext = 0, mTaken = 0, mWindow = 4;
    bool mStopping = false;
};

}  // namespace

void ThumbnailManager::rebuild(KRPhotoList *photos, ImageHost &host, bool mayBuildThumbnails) {
    const int32_t n = photos->count();
    host.setProgressStateWithText(StringUtil::localizedString("DBRebuildingThumbnailCaches"_ns), 0);
    host.keepResponsive();
    // The headers keep a count of 0 until the rebuild has ended: a rebuild
    // cut short is seen as empty caches and done again.
    for (SegmentCacheFile *file : {mSegmentCacheFile64.get(), mSegmentCacheFileJPG.get()}) {
        file->resetAndOpen();
        file->setDeferHeaderWrites(true);
    }
    clearObjectCaches();
    allocateCacheForThumbnails(n);
    photos->beginWriteTransactions();

    std::vector<bool> generated(size_t(n), false);
    std::vector<Ref<NSString>> paths(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        KRPhotoInfo *photo = photos->at(i);
        if (hasNetworkThumbnail(photo) || photo->eventKey() == 0) continue;
        photo->setThumbCacheIndex(-1, true);
        generated[size_t(i)] = true;
        paths[size_t(i)] = mayBuildThumbnails ? thumbnailFile(photo) : existingImageFile(photo);
    }
    {
        RecordPool pool(paths);
        for (int32_t i = 0; i < n; ++i) {
            KRPhotoInfo *photo = photos->at(i);
            Records records = pool.take(size_t(i));
            if (!generated[size_t(i)]) {
                if (hasNetworkThumbnail(photo)) KRLoggerLog("Thumbnails"_ns, "DPAPImageRec"_ns, 3, __FILE__, __LINE__,
                                                            "DPAPImageRec %d"_ns, photo->key());
            } else if (records.ok) {
                int32_t index;
                {
                    std::lock_guard<std::mutex> guard(mWriteLock);
                    index = mSegmentCacheFile64->newIndex();
                    mSegmentCacheFileJPG->newIndex();
                }
                photo->setThumbCacheIndex(index, true);
                storeRecords(photo, index, records.jpeg, records.argb64);
            } else if (mayBuildThumbnails) {
                generateThumbnailsForPhoto2(photo, true);  // the slow road: build, then try again
            }
            if (i % 5 == 0) {
                host.setProgressStateWithText(nullptr, double(i) / double(n));
                host.keepResponsive();
            }
        }
    }
    createObjectCaches();
    photos->endTransactions();
    for (SegmentCacheFile *file : {mSegmentCacheFile64.get(), mSegmentCacheFileJPG.get()}) {
        file->setDeferHeaderWrites(false);
        file->flushHeader();
    }
}

void ThumbnailManager::checkThumbCaches2(bool force) {
    if (!hasCaches()) return;
    stopPreloadingThumbnailData();
    setRequestRunning(true);
    setRebuildRunning(true);
    Ref<NSString> folder = mSegmentCacheFile64->path()->stringByDeletingLastPathComponent();
    for (const char *key : {"IDBThumb32Map", "IDBThumb64Map", "IDBThumbJPGMap", "IDBThumb32SegmentFile"}) {
        auto name = StringUtil::stringFromTable("ImageDB"_ns, NSSTR(key), NSSTR(std::string(key + 3) + ".data"));
        auto path = folder->stringByAppendingPathComponent(name);
        if (FilePath::doesFileExist(path)) {
            KRFaultStep("old thumbnail file removal");
            NSFileManager::defaultManager()->removeItemAtPath(path);
        }
    }
    KRPhotoList *photos = ImageHost::shared().newLibraryAlbumPhotoList(mImageDB);
    if (photos && photos->count() > 0 && cachesNeedRebuild(photos, force)) rebuild(photos, ImageHost::shared(), true);
    delete photos;
    setRebuildRunning(false);
    setRequestRunning(false);
}

void ThumbnailManager::rebuildFromExistingImages(KRPhotoList *photos, ImageHost &progress) {
    if (!hasCaches() || !photos || photos->count() == 0) return;
    stopPreloadingThumbnailData();
    setRequestRunning(true);
    setRebuildRunning(true);
    rebuild(photos, progress, false);
    setRebuildRunning(false);
    setRequestRunning(false);
}
