// Building the cached thumbnails of one photo, and rebuilding both cache
// files from the library album: the calling thread keeps the album's order,
// the indexes, the progress and the window's responsiveness; a pool of
// workers (one thumbnailer each) decodes and encodes the photos ahead of it,
// and a writer thread writes their records behind it, in order.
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

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <sched.h>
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

// The cores this process may run on (fewer than the machine's under a CPU
// affinity or a container's CPU set).
unsigned usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The records of the photos ahead of the calling thread, made by a pool of
// workers (one core stays with the calling thread). The calling thread hands
// out the photos' files in order, a little ahead of where it takes the
// records in order; a null file makes no records.
class RecordPool {
public:
    explicit RecordPool(size_t count) : mPaths(count), mResults(count) {
        unsigned workers = std::max(2u, usableCores()) - 1;
        for (unsigned i = 0; i < workers; ++i) mThreads.emplace_back([this] { work(); });
        mAhead = size_t(workers) * 32;
    }
    ~RecordPool() {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mStopping = true;
        }
        mWake.notify_all();
        for (auto &thread : mThreads) thread.join();
    }
    // How far ahead of the item being taken files are handed out: enough to
    // keep every worker busy, few enough to bound the records waiting.
    size_t ahead() const { return mAhead; }
    size_t handedOut() const { return mHandedOut; }
    void handOut(Ref<NSString> path) {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mPaths[mHandedOut++] = std::move(path);
        }
        mWake.notify_one();
    }
    // The records of item i (handed out already). Until they are ready the
    // calling thread makes those of the next items no worker has started.
    Records take(size_t i) {
        std::unique_lock<std::mutex> lock(mLock);
        while (!mResults[i].ready) {
            if (mNext < mHandedOut) {
                size_t next = mNext++;
                lock.unlock();
                make(next, *mOwnThumbnailer);
                lock.lock();
            } else {
                mDone.wait(lock, [&] { return mResults[i].ready; });
            }
        }
        return std::move(mResults[i].records);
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
                mWake.wait(lock, [&] { return mStopping || mNext < mHandedOut; });
                if (mStopping) return;
                i = mNext++;
            }
            make(i, *thumbnailer);
        }
    }
    void make(size_t i, Thumbnailer &thumbnailer) {
        Records records = mPaths[i] ? makeRecords(thumbnailer, mPaths[i]) : Records{};
        {
            std::lock_guard<std::mutex> guard(mLock);
            mResults[i].records = std::move(records);
            mResults[i].ready = true;
        }
        mDone.notify_one();  // only the calling thread waits here
    }

    std::vector<Ref<NSString>> mPaths;
    std::vector<Slot> mResults;
    Ref<Thumbnailer> mOwnThumbnailer = recordThumbnailer();  // the calling thread's
    std::vector<std::thread> mThreads;
    std::mutex mLock;
    std::condition_variable mWake, mDone;
    size_t mNext = 0, mHandedOut = 0, mAhead = 0;
    bool mStopping = false;
};

// The records of photos with consecutive cache indexes, written in order by
// a thread of its own, in one go to each file for a batch of photos. Each
// photo's thumbnail has changed once its records are written: the calling
// thread tells them when it asks. The object cache is gone while the caches
// are rebuilt: nothing is offered to it.
class RecordWriter {
public:
    RecordWriter(SegmentCacheFile &jpeg, SegmentCacheFile &square)
        : mJPEG(jpeg), mSquare(square), mThread([this] { run(); }) {}
    ~RecordWriter() {
        flush();
        {
            std::lock_guard<std::mutex> guard(mLock);
            mStopping = true;
        }
        mWake.notify_one();
        mThread.join();
    }
    void add(KRPhotoInfo *photo, int32_t index, Records records) {
        if (!mBatch.photos.empty() && index != mBatch.firstIndex + int32_t(mBatch.photos.size())) queue();
        if (mBatch.photos.empty()) mBatch.firstIndex = index;
        mBatch.photos.push_back(photo);
        mBatch.records.push_back(std::move(records));
        if (mBatch.photos.size() == kPhotos) queue();
    }
    // Tells the photos written so far.
    void tellWritten() {
        std::vector<KRPhotoInfo *> written;
        {
            std::lock_guard<std::mutex> guard(mLock);
            written.swap(mWritten);
        }
        for (KRPhotoInfo *photo : written) ImageHost::shared().thumbnailChanged(photo);
    }
    // Writes everything added, then tells the photos.
    void flush() {
        queue();
        std::unique_lock<std::mutex> lock(mLock);
        mIdle.wait(lock, [&] { return mQueued.empty() && !mWriting; });
        lock.unlock();
        tellWritten();
    }

private:
    struct Batch {
        int32_t firstIndex = 0;
        std::vector<KRPhotoInfo *> photos;
        std::vector<Records> records;
    };
    static constexpr size_t kPhotos = 32;

    void queue() {
        if (mBatch.photos.empty()) return;
        {
            std::lock_guard<std::mutex> guard(mLock);
            mQueued.push_back(std::move(mBatch));
        }
        mBatch = Batch{};
        mWake.notify_one();
    }
    void write(const Batch &batch) {
        std::vector<SegmentCacheFile::Record> jpeg, square;
        for (const Records &r : batch.records) {
            jpeg.push_back({r.jpeg.data(), int32_t(r.jpeg.size())});
            square.push_back({r.argb64.data(), int32_t(r.argb64.size())});
        }
        mJPEG.writeSegments(batch.firstIndex, jpeg);
        mSquare.writeSegments(batch.firstIndex, square);
    }
    void run() {
        std::unique_lock<std::mutex> lock(mLock);
        for (;;) {
            mWake.wait(lock, [&] { return mStopping || !mQueued.empty(); });
            if (mQueued.empty()) return;  // stopping
            Batch batch = std::move(mQueued.front());
            mQueued.pop_front();
            mWriting = true;
            lock.unlock();
            write(batch);
            lock.lock();
            mWriting = false;
            mWritten.insert(mWritten.end(), batch.photos.begin(), batch.photos.end());
            if (mQueued.empty()) mIdle.notify_all();
        }
    }

    SegmentCacheFile &mJPEG, &mSquare;
    Batch mBatch;  // the calling thread's, being filled
    std::mutex mLock;
    std::condition_variable mWake, mIdle;
    std::deque<Batch> mQueued;
    std::vector<KRPhotoInfo *> mWritten;
    bool mWriting = false, mStopping = false;
    std::thread mThread;  // last: started once the rest is made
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

    // Photos with a network thumbnail or without an event keep their index;
    // the others get the next one, or -1 when they have no records.
    std::vector<bool> generated(size_t(n), false);
    {
        RecordPool pool(static_cast<size_t>(n));
        RecordWriter writer(*mSegmentCacheFileJPG, *mSegmentCacheFile64);
        auto handOutUpTo = [&](size_t end) {
            for (size_t k = pool.handedOut(); k < std::min(end, size_t(n)); k = pool.handedOut()) {
                KRPhotoInfo *photo = photos->at(int32_t(k));
                generated[k] = !hasNetworkThumbnail(photo) && photo->eventKey() != 0;
                pool.handOut(!generated[k] ? nullptr : mayBuildThumbnails ? thumbnailFile(photo) : existingImageFile(photo));
            }
        };
        for (int32_t i = 0; i < n; ++i) {
            handOutUpTo(size_t(i) + pool.ahead());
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
                writer.add(photo, index, std::move(records));
            } else {
                writer.flush();  // the slow road writes its own records after these
                photo->setThumbCacheIndex(-1, true);
                if (mayBuildThumbnails) generateThumbnailsForPhoto2(photo, true);  // build, then try again
            }
            if (i % 5 == 0) {
                writer.tellWritten();
                host.setProgressStateWithText(nullptr, double(i) / double(n));
                host.keepResponsive();
            }
        }
        writer.flush();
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
