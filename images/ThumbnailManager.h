// The thumbnail caches of one library: two segment files in the cache folder
// (64 x 64 raw thumbnails, type 2, and small JPEGs, type 3), one index per
// photo in both, and an object cache in memory in front of them. Views read
// single thumbnails, whole arrays (here or on a thread of their own) or
// preload arrays; the import appends records; a rebuild lays out every photo
// of the library album again.
//
// Type 2: 64 x 64, premultiplied A, R, G, B, 256 bytes a row, generic RGB:
// 16384 bytes. Type 3: a JPEG of at most 8188 bytes and 128 pixels a side.
// Returned data is shared: a caller may keep its block after the object cache
// lets go of it.
#pragma once
#include "images/ImageContainer.h"
#include "images/KRObjectCache.h"
#include "images/SegmentCacheFile.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ImageHost;
class KRLibraryStore;
class KRPhotoInfo;
class KRPhotoList;

inline constexpr NSStringConstant kObjectReleasedFromObjectCache{"ObjectReleasedFromObjectCache"};

struct ThumbData {
    KRPhotoInfo *photo;
    int32_t imageType;
    KRDataBlock data;
    int32_t dataSize;
    uint32_t tag;
};

class ThumbDataArray : public std::vector<ThumbData> {
public:
    void addPhoto(KRPhotoInfo *photo, int32_t imageType, uint32_t tag);
};

// Holds an array (not owned) for the completion message of a threaded request.
class TDAHolder : public NSObject {
    KR_DECLARE_CLASS(TDAHolder, NSObject)
public:
    TDAHolder() = default;
    explicit TDAHolder(ThumbDataArray *array) : mThumbDataArray(array) {}
    static Ref<TDAHolder> hold(ThumbDataArray *array) { return makeRef<TDAHolder>(array); }
    ThumbDataArray *thumbDataArray() const { return mThumbDataArray; }

private:
    ThumbDataArray *mThumbDataArray = nullptr;
};

// Request statistics of the whole program.
struct ThumbnailStatistics {
    std::atomic<int32_t> threadedRequests{0}, inlineRequests{0}, threadedRejected{0}, inlineRejected{0},
        preloadRequests{0}, preloadsRejected{0}, preloadsStopped{0}, hits{0}, misses{0}, cached32{0}, cached64{0},
        cachedJPEG{0}, cacheSize{0}, cacheCapacity{0};
    void reset();
};

class ThumbnailManager : public NSObject {
    KR_DECLARE_CLASS(ThumbnailManager, NSObject)
public:
    static constexpr int32_t kType64 = 2, kTypeJPEG = 3;
    static constexpr int32_t kSegmentSize64 = 16384, kSegmentSizeJPEG = 8192;

    ThumbnailManager() = default;
    // The caches live in `cacheFolder` (nil: the library's root). A temporary
    // or mounted library keeps none.
    static Ref<ThumbnailManager> initWithDB(KRLibraryStore *db, const Ref<NSString> &cacheFolder = nullptr);
    ~ThumbnailManager() override;

    void closeCaches();
    // Queues the manager's own task on the task runner ("ThumbnailManagerTask");
    // the task itself has no work left (thumbnails are made by the photos' jobs).
    void triggerThumbnailCreationIfNeeded();
    void performTask();
    int32_t performedTasks() const { return mPerformedTasks.load(); }
    bool hasCaches() const { return mSegmentCacheFile64 && mSegmentCacheFileJPG; }
    void emptyThumbCaches();
    void allocateCacheForThumbnails(int32_t count);
    void createObjectCaches();
    void clearObjectCaches();
    void emptyObjectCaches();
    SegmentCacheFile *segmentCacheFile64() const { return mSegmentCacheFile64.get(); }
    SegmentCacheFile *segmentCacheFileJPG() const { return mSegmentCacheFileJPG.get(); }
    KRObjectCache *objectCache() const { return mObjectCache.get(); }

    // ---- Reading
    KRDataBlock thumbnailDataForPhoto2(KRPhotoInfo *photo, int32_t imageType, int32_t *dataSize, bool cachedOnly);
    bool thumbnailDataForPhotos(ThumbDataArray *array, bool cachedOnly);
    // The completion selector reaches the object on the main thread with a
    // TDAHolder, or at once without argument when the request was served here.
    bool thumbnailDataForPhotosThreaded(ThumbDataArray *array, bool cachedOnly, SEL completionSelector,
                                        NSObject *completionObject);
    // Takes the array over (one it turns away is deleted).
    void preloadThumbnailDataForPhotos(ThumbDataArray *array);
    void stopPreloadingThumbnailData();
    bool isPreloadingThumbnailData();
    bool isRunningThumbnailRequest();
    bool isRunningRebuild();
    float thumbnailDataInCache(const ThumbDataArray *array);
    bool thumbnailDataInCache(KRPhotoInfo *photo, int32_t imageType);
    int32_t _nextUnreadThumbIndexInRequest(const ThumbDataArray *array, int32_t fromIndex);

    // ---- Writing
    int32_t addThumbData64(const void *data64, int32_t image64Size, Handle jpgData);
    void generateThumbnailsForPhoto2(KRPhotoInfo *photo, bool forceNewIndex);
    // Rebuilds both files from the layout list's photos when either is empty,
    // their counts differ, a photo's index lies outside them, or when forced;
    // then removes the files older libraries kept beside them.
    void checkThumbCaches2(bool force);
    // A new list (the caller deletes it) of the photos the caches are laid out
    // for, in their order: the library album's photos in album order as the
    // host answers them; when it answers none (no album manager yet, no host)
    // every photo of the store in ascending key order.
    static KRPhotoList *newLayoutList(KRLibraryStore *store);
    // Those of the maps and the 32-pixel segment file of older libraries that
    // exist in `folder`.
    static std::vector<Ref<NSString>> oldCacheFilePaths(const Ref<NSString> &folder);
    // Lays out `photos` in their order from the thumbnails (else current
    // images) on disk, building and writing no image file; progress goes to
    // `progress`. For a library being converted, whose caches are made in a
    // folder of their own: the workers making the records run at the
    // caller's priority, not below it as an open library's rebuild's do.
    void rebuildFromExistingImages(KRPhotoList *photos, ImageHost &progress);
    // The same in two halves: the start takes what it needs of the photos and
    // lays them out on threads of its own while the caller goes on; the finish,
    // given the same photos in the same order, waits for them (with progress)
    // and gives the photos their indexes. Closing the caches or releasing the
    // manager stops a rebuild not finished.
    void startRebuildFromExistingImages(KRPhotoList *photos);
    // Before the order of the layout is known: makes the records of `photos`
    // (from their thumbnails, else current images) ahead on threads of its
    // own, up to a memory budget, for the rebuild started next to take over.
    // Answers the place each photo's records are written at meanwhile (the
    // index it takes when the caches are laid out in this order and every
    // photo laid out has its records); -1 for a photo that is not laid out.
    std::vector<int32_t> prefetchRecordsFromExistingImages(KRPhotoList *photos);
    void finishRebuildFromExistingImages(KRPhotoList *photos, ImageHost &progress);

    // ---- Statistics
    static ThumbnailStatistics &statistics();
    void updateStats();
    // The statistics panel: opened (made on first use) by the debug command;
    // a refresh takes the object cache's capacity and size and shows the
    // figures when the panel exists.
    static void openThumbCacheStatsPanel();
    void updateThumbCacheStatsPanel();
    static void updateThumbCacheStatsPanel(ThumbnailManager *manager);
    void objectReleased(uint32_t key, const KRDataBlock &data, int32_t size);

    static uint32_t keyFor(int32_t imageType, int32_t index) { return (uint32_t(imageType) << 24) + uint32_t(index); }

private:
    KRDataBlock _thumbnailDataForPhoto(KRPhotoInfo *photo, int32_t imageType, int32_t *dataSize, bool cachedOnly);
    KRDataBlock cachedThumbnailData(uint32_t key, int32_t *size);
    KRDataBlock keepThumbnailData(uint32_t key, int32_t imageType, KRDataBlock data, int32_t *size);
    void _thumbnailDataForPhotos(ThumbDataArray *array, bool cachedOnly);
    void _thumbnailRequest();
    void _preloadRequest();
    void setRequestRunning(bool running);
    void setRebuildRunning(bool running);
    SegmentCacheFile *fileForType(int32_t imageType) const;
    void offerToObjectCache(int32_t imageType, int32_t index, KRDataBlock copy, int32_t size);
    void storeRecords(KRPhotoInfo *photo, int32_t index, const std::vector<uint8_t> &jpeg,
                      const std::vector<uint8_t> &argb64);
    bool cachesNeedRebuild(KRPhotoList *photos, bool force);
    void rebuild(KRPhotoList *photos, ImageHost &host, bool mayBuildThumbnails);
    struct Rebuild;
    struct RebuildDeleter {
        void operator()(Rebuild *rebuild) const;
    };
    // `converting`: the records are made for a library being converted.
    void beginRebuiltCaches(int32_t count);
    void startRebuild(KRPhotoList *photos, bool mayBuildThumbnails, bool converting);
    void finishRebuild(KRPhotoList *photos, ImageHost &host);
    void layOut(Rebuild &rebuild);
    struct Prefetch;
    struct PrefetchDeleter {
        void operator()(Prefetch *prefetch) const;
    };
    static void releaseProc(uint32_t key, const KRDataBlock &data, int32_t size, void *refCon);

    int32_t mObjectCacheCapacity = 0;
    std::unique_ptr<SegmentCacheFile> mSegmentCacheFile64;
    std::unique_ptr<SegmentCacheFile> mSegmentCacheFileJPG;
    std::unique_ptr<KRObjectCache> mObjectCache;
    std::mutex mThumbnailDataReadLock;
    std::mutex mThumbnailDataRequestLock;
    std::mutex mThumbnailRequestRunningLock;
    std::mutex mPreloadRunningLock;
    std::mutex mRebuildRunningLock;
    std::condition_variable mPreloadStopCondition;
    std::condition_variable mRequestEndedCondition;
    std::mutex mWriteLock;
    ThumbDataArray *mThumbnailDataRequest = nullptr;
    bool mThumbnailRequestRunning = false;
    bool mThumbnailRequestCachedOnly = false;
    Ref<NSObject> mThumbnailRequestObject;
    SEL mThumbnailRequestSelector;
    bool mPreloadRunning = false;
    bool mPreloadStop = false;
    bool mRebuildRunning = false;
    KRLibraryStore *mImageDB = nullptr;
    bool mDBHasCaches = false;
    std::atomic<int32_t> mPerformedTasks{0};
    std::unique_ptr<Prefetch, PrefetchDeleter> mPrefetch;
    int32_t mWrittenAhead = 0;  // records the prefetch wrote at their places
    std::unique_ptr<Rebuild, RebuildDeleter> mRebuild;  // last: stopped first
};
