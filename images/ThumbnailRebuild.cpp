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
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "support/Threads.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <thread>
#include <unordered_map>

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

// Where a photo's records come from: its thumbnail, else (when nothing may
// be built) its current image, whichever exists when a worker gets to it.
// Taken on the calling thread; the workers only look at the files.
struct RecordSource {
    Ref<NSString> thumbnail, image;
    Ref<NSString> existingFile() const {
        for (const Ref<NSString> &path : {thumbnail, image})
            if (path && FilePath::doesFileExist(path)) return path;
        return nullptr;
    }
};

RecordSource recordSource(KRPhotoInfo *photo, bool mayBuildThumbnails) {
    return {photo->thumbnailPath(0, false), mayBuildThumbnails ? nullptr : photo->imagePath(0)};
}

// Records go into the caches in runs of at most so many photos.
constexpr size_t kPhotosPerRun = 32;

// A run of photos' records at consecutive places from `first`, in one go
// to each cache; false when either file was not written.
bool writeRun(SegmentCacheFile &jpeg, SegmentCacheFile &square, int32_t first, const std::vector<const Records *> &run) {
    std::vector<SegmentCacheFile::Record> jpegRecords, squareRecords;
    jpegRecords.reserve(run.size());
    squareRecords.reserve(run.size());
    for (const Records *records : run) {
        jpegRecords.push_back({records->jpeg.data(), int32_t(records->jpeg.size())});
        squareRecords.push_back({records->argb64.data(), int32_t(records->argb64.size())});
    }
    const bool jpegWritten = jpeg.writeSegments(first, jpegRecords);
    const bool squareWritten = square.writeSegments(first, squareRecords);
    return jpegWritten && squareWritten;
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

// How the workers making the records run beside the thread that starts them:
// a step below it (an open library's rebuild: what the caller does meanwhile
// goes first, the records take the cores it leaves), or at its priority (a
// converted library's: the commit waits for the records, and the other
// programs of a busy machine would keep lowered workers waiting).
enum class WorkerPriority { belowCaller, caller };

// The records of a rebuild's photos, made by a pool of workers (one core
// stays with the calling thread) a bounded way ahead of the thread that
// takes them in order; a photo without a source makes no records.
class RecordPool {
    // How far below the thread that starts them lowered workers run.
    static constexpr int kWorkerNiceStep = 5;

public:
    // Records given (made ahead) are not made again; the workers run at most
    // `ahead` items (by default 32 a worker) ahead of the taking thread.
    RecordPool(const std::vector<RecordSource> &sources, WorkerPriority priority, std::vector<Records> given = {},
               size_t ahead = 0)
        : mSources(sources), mResults(sources.size()), mNiceStep(priority == WorkerPriority::caller ? 0 : kWorkerNiceStep) {
        for (size_t i = 0; i < given.size() && i < mResults.size(); ++i)
            if (given[i].ok) mResults[i] = {std::move(given[i]), true};
        const unsigned workers = std::max(2u, ThreadUsableCores()) - 1;
        mAhead = ahead ? ahead : size_t(workers) * 32;
        // No more workers than items left to make.
        const size_t toMake = size_t(std::count_if(mResults.begin(), mResults.end(), [](const Slot &s) { return !s.ready; }));
        for (size_t i = 0; i < std::min(size_t(workers), toMake); ++i) mThreads.emplace_back([this] { work(); });
    }
    ~RecordPool() { stop(); }
    // Lets the workers end once their items are made.
    void stop() {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mStopping = true;
        }
        mWake.notify_all();
        mDone.notify_all();
        for (auto &thread : mThreads)
            if (thread.joinable()) thread.join();
    }
    // Waits until item i is made (none once the pool is stopped first). Its
    // records stay where they are until taken.
    const Records *waitMade(size_t i) {
        std::unique_lock<std::mutex> lock(mLock);
        mDone.wait(lock, [&] { return mStopping || mResults[i].ready; });
        return mResults[i].ready ? &mResults[i].records : nullptr;
    }
    // Item i's records when it is made by now, else none (no wait).
    const Records *madeNow(size_t i) {
        std::lock_guard<std::mutex> guard(mLock);
        return mResults[i].ready ? &mResults[i].records : nullptr;
    }
    // After stop: the records made of item i (none when it was not made).
    Records takeMade(size_t i) {
        if (!mResults[i].ready) return Records{};
        mResults[i].ready = false;  // taken once
        return std::move(mResults[i].records);
    }
    // The records of item i, items taken in order. Until they are ready the
    // taking thread makes those of the next items no worker has started.
    Records take(size_t i) {
        std::unique_lock<std::mutex> lock(mLock);
        const bool windowWasFull = mNext >= mTaken + mAhead;
        mTaken = i;
        if (windowWasFull) mWake.notify_all();  // the window moved on
        while (!mResults[i].ready) {
            if (mNext < mSources.size()) {
                size_t next = mNext++;
                if (mResults[next].ready) continue;  // given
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
        // A thread starts at its creator's niceness.
        if (mNiceStep > 0) {
            const pid_t self = pid_t(syscall(SYS_gettid));
            errno = 0;
            const int nice = getpriority(PRIO_PROCESS, id_t(self));
            if (errno == 0) setpriority(PRIO_PROCESS, id_t(self), std::min(19, nice + mNiceStep));
        }
        auto thumbnailer = recordThumbnailer();
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> lock(mLock);
                do {
                    mWake.wait(lock, [&] { return mStopping || (mNext < mSources.size() && mNext < mTaken + mAhead); });
                    if (mStopping) return;
                    i = mNext++;
                } while (mResults[i].ready);  // given
            }
            make(i, *thumbnailer);
        }
    }
    void make(size_t i, Thumbnailer &thumbnailer) {
        Ref<NSString> file = mSources[i].existingFile();
        Records records = file ? makeRecords(thumbnailer, file) : Records{};
        {
            std::lock_guard<std::mutex> guard(mLock);
            mResults[i].records = std::move(records);
            mResults[i].ready = true;
        }
        mDone.notify_all();  // the taking thread, or a prefetch's writer
    }

    const std::vector<RecordSource> &mSources;
    std::vector<Slot> mResults;
    Ref<Thumbnailer> mOwnThumbnailer = recordThumbnailer();  // the taking thread's
    std::vector<std::thread> mThreads;
    std::mutex mLock;
    std::condition_variable mWake, mDone;
    size_t mNext = 0, mTaken = 0, mAhead = 0;
    const int mNiceStep;
    bool mStopping = false;
};

// The records of photos with consecutive cache indexes, written in order by
// a thread of its own, in one go to each file for a batch of photos. The
// object cache is gone while the caches are rebuilt: nothing is offered to it.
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
    void add(int32_t index, Records records) {
        if (!mBatch.records.empty() && index != mBatch.firstIndex + int32_t(mBatch.records.size())) queue();
        if (mBatch.records.empty()) mBatch.firstIndex = index;
        mBatch.records.push_back(std::move(records));
        if (mBatch.records.size() == kPhotosPerRun) queue();
    }
    // Writes everything added.
    void flush() {
        queue();
        std::unique_lock<std::mutex> lock(mLock);
        mIdle.wait(lock, [&] { return mQueued.empty() && !mWriting; });
    }

private:
    struct Batch {
        int32_t firstIndex = 0;
        std::vector<Records> records;
    };

    void queue() {
        if (mBatch.records.empty()) return;
        {
            std::lock_guard<std::mutex> guard(mLock);
            mQueued.push_back(std::move(mBatch));
        }
        mBatch = Batch{};
        mWake.notify_one();
    }
    void write(const Batch &batch) {
        std::vector<const Records *> run;
        for (const Records &records : batch.records) run.push_back(&records);
        writeRun(mJPEG, mSquare, batch.firstIndex, run);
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
            if (mQueued.empty()) mIdle.notify_all();
        }
    }

    SegmentCacheFile &mJPEG, &mSquare;
    Batch mBatch;  // the adding thread's, being filled
    std::mutex mLock;
    std::condition_variable mWake, mIdle;
    std::deque<Batch> mQueued;
    bool mWriting = false, mStopping = false;
    std::thread mThread;  // last: started once the rest is made
};

constexpr int32_t kNotLaidOut = -2;  // a photo the rebuild leaves as it is
// The rebuild's thread wakes the calling thread every so many photos.
constexpr size_t kLaidOutBetweenWakes = 256;

bool samePath(const Ref<NSString> &a, const Ref<NSString> &b) { return a ? b && a->isEqualToString(b) : !b; }

// Whether records made for one source were made from what the other names.
bool sameSource(const RecordSource &a, const RecordSource &b) {
    return samePath(a.thumbnail, b.thumbnail) && samePath(a.image, b.image);
}

// Where a photo's records come from when the rebuild lays it out, and
// whether it is laid out at all (photos with a network thumbnail or without
// an event keep their index).
bool isLaidOut(KRPhotoInfo *photo) { return !hasNetworkThumbnail(photo) && photo->eventKey() != 0; }

}  // namespace

// Records made ahead of a rebuild whose order is not known yet: the
// sources of a list in its order, made by a pool up to a memory budget: a
// sixteenth of the machine's memory, at least 96 MiB and at most 1.5 GiB (a
// library of some 65,000 photos is made ahead whole on a machine of 24 GiB,
// of some 20,000 on one of 8).
struct ThumbnailManager::Prefetch {
    static size_t budgetBytes() {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        const size_t memory = pages > 0 && pageSize > 0 ? size_t(pages) * size_t(pageSize) : 0;
        return std::clamp(memory / 16, size_t(96) << 20, size_t(1536) << 20);
    }
    // The records made for `wanted`, the sources of the photos `keys`: a
    // photo's records made ahead from what its source still names; `early`:
    // for each, the place its records already stand at in the caches, or -1.
    std::vector<Records> take(const std::vector<RecordSource> &wanted, const std::vector<uint32_t> &keys,
                              std::vector<int32_t> &early) {
        pool->stop();
        if (writer.joinable()) writer.join();
        std::unordered_map<uint32_t, size_t> made;
        made.reserve(sources.size());
        for (size_t i = 0; i < sources.size(); ++i) made.emplace(sourceKeys[i], i);
        std::vector<Records> given(wanted.size());
        early.assign(wanted.size(), -1);
        for (size_t i = 0; i < wanted.size() && i < keys.size(); ++i)
            if (auto it = made.find(keys[i]); it != made.end() && sameSource(sources[it->second], wanted[i])) {
                given[i] = pool->takeMade(it->second);
                if (it->second < writtenUpTo) early[i] = int32_t(it->second);
            }
        return given;
    }
    // On the writer's thread: the records in the sources' order at the
    // places they take when the caches follow that order, up to the first
    // photo without records (the places after it would be one further on).
    void writeInOrder(SegmentCacheFile &jpeg, SegmentCacheFile &square) {
        std::vector<const Records *> run;
        for (size_t next = 0; next < sources.size();) {
            run.clear();
            for (size_t i = next; i < sources.size() && run.size() < kPhotosPerRun; ++i) {
                const Records *records = i == next ? pool->waitMade(i) : pool->madeNow(i);
                if (!records || !records->ok) break;
                run.push_back(records);
            }
            if (run.empty() || !writeRun(jpeg, square, int32_t(next), run)) return;
            next += run.size();
            writtenUpTo = next;
        }
    }
    std::vector<RecordSource> sources;
    std::vector<uint32_t> sourceKeys;  // the photo of each source
    size_t writtenUpTo = 0;            // the sources before it stand at their places (the writer's)
    std::unique_ptr<RecordPool> pool;  // stopped first, then the writer
    std::thread writer;
};

void ThumbnailManager::PrefetchDeleter::operator()(Prefetch *prefetch) const {
    if (prefetch->pool) prefetch->pool->stop();
    if (prefetch->writer.joinable()) prefetch->writer.join();
    delete prefetch;
}

std::vector<int32_t> ThumbnailManager::prefetchRecordsFromExistingImages(KRPhotoList *photos) {
    std::vector<int32_t> places(photos ? size_t(photos->count()) : 0, -1);
    std::unique_ptr<Prefetch, PrefetchDeleter> prefetch(new Prefetch);
    // A record's place is its source's position.
    for (size_t i = 0; i < places.size(); ++i)
        if (KRPhotoInfo *photo = photos->at(int32_t(i)); isLaidOut(photo)) {
            places[i] = int32_t(prefetch->sources.size());
            prefetch->sources.push_back(recordSource(photo, false));
            prefetch->sourceKeys.push_back(photo->key());
        }
    if (!hasCaches() || !photos) return places;
    const size_t ahead = Prefetch::budgetBytes() / size_t(kSegmentSize64 + kSegmentSizeJPEG);
    prefetch->pool = std::make_unique<RecordPool>(prefetch->sources, WorkerPriority::caller, std::vector<Records>(), ahead);
    // The caches are begun now: the records go to the disk as they are made,
    // at the places the list's order gives them, for the rebuild to keep
    // where its order agrees.
    beginRebuiltCaches(int32_t(prefetch->sources.size()));
    Prefetch *running = prefetch.get();
    SegmentCacheFile &jpeg = *mSegmentCacheFileJPG, &square = *mSegmentCacheFile64;
    prefetch->writer = std::thread([running, &jpeg, &square] { running->writeInOrder(jpeg, square); });
    mPrefetch = std::move(prefetch);
    return places;
}

// Both caches emptied for a rebuild of `count` photos. The headers keep a
// count of 0 until the rebuild has ended: a rebuild cut short is seen as
// empty caches and done again.
void ThumbnailManager::beginRebuiltCaches(int32_t count) {
    for (SegmentCacheFile *file : {mSegmentCacheFile64.get(), mSegmentCacheFileJPG.get()}) {
        file->resetAndOpen();
        file->setDeferHeaderWrites(true);
    }
    clearObjectCaches();
    allocateCacheForThumbnails(count);
}

// A rebuild under way: what the calling thread took from the photos at the
// start, and what the rebuild's thread found for each of them.
struct ThumbnailManager::Rebuild {
    bool mayBuildThumbnails = false;
    WorkerPriority priority = WorkerPriority::belowCaller;
    std::vector<RecordSource> sources;  // no source: the photo is not laid out
    std::vector<Records> given;         // made ahead, by source
    std::vector<int32_t> indexes;       // its index, -1 without records, or kNotLaidOut
    std::vector<int32_t> early;         // where its records stand already (made ahead), or -1
    std::atomic<size_t> done{0};  // photos laid out, their indexes set
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable finished;
    bool ended = false;
    std::thread thread;  // last: started once the rest is made
};

void ThumbnailManager::RebuildDeleter::operator()(Rebuild *rebuild) const {
    rebuild->stop = true;
    if (rebuild->thread.joinable()) rebuild->thread.join();
    delete rebuild;
}

// On the rebuild's thread: records in the photos' order, the next index for
// each photo with records, written behind by the writer.
void ThumbnailManager::layOut(Rebuild &rebuild) {
    const size_t n = rebuild.sources.size();
    {
        RecordPool pool(rebuild.sources, rebuild.priority, std::move(rebuild.given));
        RecordWriter writer(*mSegmentCacheFileJPG, *mSegmentCacheFile64);
        for (size_t i = 0; i < n && !rebuild.stop; ++i) {
            Records records = pool.take(i);
            if (rebuild.indexes[i] != kNotLaidOut && records.ok) {
                std::lock_guard<std::mutex> guard(mWriteLock);
                rebuild.indexes[i] = mSegmentCacheFile64->newIndex();
                mSegmentCacheFileJPG->newIndex();
            } else if (rebuild.indexes[i] != kNotLaidOut) {
                rebuild.indexes[i] = -1;
            }
            // Records made ahead at this very place are there already.
            const bool there = i < rebuild.early.size() && rebuild.early[i] == rebuild.indexes[i];
            if (rebuild.indexes[i] >= 0 && !there) writer.add(rebuild.indexes[i], std::move(records));
            rebuild.done = i + 1;
            if ((i + 1) % kLaidOutBetweenWakes == 0) {
                std::lock_guard<std::mutex> guard(rebuild.lock);
                rebuild.finished.notify_all();
            }
        }
    }
    std::lock_guard<std::mutex> guard(rebuild.lock);
    rebuild.ended = true;
    rebuild.finished.notify_all();
}

void ThumbnailManager::startRebuild(KRPhotoList *photos, bool mayBuildThumbnails, bool converting) {
    mRebuild.reset();
    const int32_t n = photos->count();
    // Records made ahead stand in the caches begun for them.
    if (!mPrefetch) beginRebuiltCaches(n);
    std::unique_ptr<Rebuild, RebuildDeleter> rebuild(new Rebuild);
    rebuild->mayBuildThumbnails = mayBuildThumbnails;
    rebuild->priority = converting ? WorkerPriority::caller : WorkerPriority::belowCaller;
    rebuild->sources.resize(size_t(n));
    rebuild->indexes.assign(size_t(n), kNotLaidOut);
    std::vector<uint32_t> keys(size_t(n), 0);
    // Photos with a network thumbnail or without an event keep their index.
    for (int32_t i = 0; i < n; ++i) {
        KRPhotoInfo *photo = photos->at(i);
        if (!isLaidOut(photo)) continue;
        keys[size_t(i)] = photo->key();
        rebuild->sources[size_t(i)] = recordSource(photo, mayBuildThumbnails);
        rebuild->indexes[size_t(i)] = -1;
    }
    if (mPrefetch) {
        rebuild->given = mPrefetch->take(rebuild->sources, keys, rebuild->early);
        mWrittenAhead = int32_t(mPrefetch->writtenUpTo);
        allocateCacheForThumbnails(n);
    }
    mPrefetch.reset();
    Rebuild *running = rebuild.get();
    rebuild->thread = std::thread([this, running] { layOut(*running); });
    mRebuild = std::move(rebuild);
}

// Back on the calling thread: waits for the rebuild's thread (showing how far
// it got), then gives every photo its index; a photo without records takes
// the slow road when thumbnails may be built. The photos are those the
// rebuild started with, in their order; a list that changed meanwhile is laid
// out again.
void ThumbnailManager::finishRebuild(KRPhotoList *photos, ImageHost &host) {
    if (!mRebuild) return;
    if (size_t(photos->count()) != mRebuild->sources.size()) startRebuild(photos, mRebuild->mayBuildThumbnails, mRebuild->priority == WorkerPriority::caller);
    Rebuild &rebuild = *mRebuild;
    const size_t n = rebuild.sources.size();
    host.setProgressStateWithText(StringUtil::localizedString("DBRebuildingThumbnailCaches"_ns), 0);
    host.keepResponsive();
    // A value every fifth photo laid out, as far as the rebuild got.
    size_t told = 0;
    auto tellUpTo = [&](size_t end) {
        for (; told < end; ++told)
            if (told % 5 == 0) {
                host.setProgressStateWithText(nullptr, double(told) / double(n));
                host.keepResponsive();
            }
    };
    // A converted library's photos take their indexes while the rebuild's
    // thread lays out those after them (nothing else uses that library
    // before its commit); an open library's in one go once it has ended.
    const bool meanwhile = rebuild.priority == WorkerPriority::caller;
    if (meanwhile) photos->beginWriteTransactions();
    size_t stored = 0;
    auto storeUpTo = [&](size_t end) {
        for (; stored < end; ++stored)
            if (rebuild.indexes[stored] != kNotLaidOut)
                photos->at(int32_t(stored))->setThumbCacheIndex(rebuild.indexes[stored], true);
    };
    for (std::unique_lock<std::mutex> lock(rebuild.lock); !rebuild.ended;) {
        const size_t seen = rebuild.done;
        rebuild.finished.wait_for(lock, std::chrono::milliseconds(50),
                                  [&] { return rebuild.ended || rebuild.done / kLaidOutBetweenWakes > seen / kLaidOutBetweenWakes; });
        lock.unlock();
        const size_t laidOut = rebuild.done;
        tellUpTo(laidOut);
        if (meanwhile) storeUpTo(laidOut);
        lock.lock();
    }
    rebuild.thread.join();
    tellUpTo(n);
    if (!meanwhile) photos->beginWriteTransactions();
    storeUpTo(n);
    for (size_t i = 0; i < n; ++i) {
        KRPhotoInfo *photo = photos->at(int32_t(i));
        const int32_t index = rebuild.indexes[i];
        if (index == kNotLaidOut) {
            if (hasNetworkThumbnail(photo))
                KRLoggerLog("Thumbnails"_ns, "DPAPImageRec"_ns, 3, __FILE__, __LINE__, "DPAPImageRec %d"_ns, photo->key());
            continue;
        }
        if (index >= 0) host.thumbnailChanged(photo);
        else if (rebuild.mayBuildThumbnails) generateThumbnailsForPhoto2(photo, true);  // build, then try again
    }
    createObjectCaches();
    photos->endTransactions();
    for (SegmentCacheFile *file : {mSegmentCacheFile64.get(), mSegmentCacheFileJPG.get()}) {
        // Records made ahead past the photos laid out go.
        if (mWrittenAhead > file->segmentCount()) file->dropSegmentsPastCount();
        file->setDeferHeaderWrites(false);
        file->flushHeader();
    }
    mWrittenAhead = 0;
    mRebuild.reset();
}

namespace {

// The files older libraries kept beside the caches: the maps and the
// 32-pixel segment file (string table entry, and the name it stands for).
constexpr std::pair<const char *, const char *> kOldCacheFiles[] = {
    {"IDBThumb32Map", "Thumb32.map"},
    {"IDBThumb64Map", "Thumb64.map"},
    {"IDBThumbJPGMap", "ThumbJPG.map"},
    {"IDBThumb32SegmentFile", "Thumb32Segment.data"},
};

}  // namespace

std::vector<Ref<NSString>> ThumbnailManager::oldCacheFilePaths(const Ref<NSString> &folder) {
    std::vector<Ref<NSString>> paths;
    for (const auto &[key, name] : kOldCacheFiles) {
        auto file = StringUtil::stringFromTable("ImageDB"_ns, NSSTR(key), NSSTR(name));
        auto path = folder->stringByAppendingPathComponent(file);
        if (FilePath::doesFileExist(path)) paths.push_back(path);
    }
    return paths;
}

KRPhotoList *ThumbnailManager::newLayoutList(KRLibraryStore *store) {
    if (KRPhotoList *album = ImageHost::shared().newLibraryAlbumPhotoList(store)) return album;
    return store ? store->newPhotoListInKeyOrder() : nullptr;
}

void ThumbnailManager::checkThumbCaches2(bool force) {
    if (!hasCaches()) return;
    stopPreloadingThumbnailData();
    setRequestRunning(true);
    setRebuildRunning(true);
    KRPhotoList *photos = newLayoutList(mImageDB);
    const bool laidOut = photos && photos->count() > 0;
    if (laidOut && cachesNeedRebuild(photos, force)) rebuild(photos, ImageHost::shared(), true);
    delete photos;
    // The older files go once the caches hold the library's thumbnails, not
    // before: a check that lays nothing out keeps them.
    const Ref<NSString> folder = mSegmentCacheFile64->path()->stringByDeletingLastPathComponent();
    for (const Ref<NSString> &path : laidOut ? oldCacheFilePaths(folder) : std::vector<Ref<NSString>>()) {
        KRFaultStep("old thumbnail file removal");
        NSFileManager::defaultManager()->removeItemAtPath(path);
    }
    setRebuildRunning(false);
    setRequestRunning(false);
}

void ThumbnailManager::rebuild(KRPhotoList *photos, ImageHost &host, bool mayBuildThumbnails) {
    startRebuild(photos, mayBuildThumbnails, false);
    finishRebuild(photos, host);
}

void ThumbnailManager::rebuildFromExistingImages(KRPhotoList *photos, ImageHost &progress) {
    startRebuildFromExistingImages(photos);
    finishRebuildFromExistingImages(photos, progress);
}

void ThumbnailManager::startRebuildFromExistingImages(KRPhotoList *photos) {
    if (!hasCaches() || !photos || photos->count() == 0) return;
    stopPreloadingThumbnailData();
    setRequestRunning(true);
    setRebuildRunning(true);
    startRebuild(photos, false, true);
}

void ThumbnailManager::finishRebuildFromExistingImages(KRPhotoList *photos, ImageHost &progress) {
    if (!mRebuild || !photos) return;
    finishRebuild(photos, progress);
    setRebuildRunning(false);
    setRequestRunning(false);
}
