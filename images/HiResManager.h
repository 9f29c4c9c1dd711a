// Loads the large images of photos in the background, one thread at a time,
// and keeps the loaded ones within a memory budget that follows the
// machine's memory. Callers run on the main thread.
#pragma once
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSNotification.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

class KRPhotoInfo;

inline constexpr NSStringConstant kHRLoadedNotification{"HRLoadedNotification"};

class HiResManager : public NSObject {
    KR_DECLARE_CLASS(HiResManager, NSObject)
public:
    enum : int32_t { kStateStopped = 2, kStateDisabled = 4, kStateNoThread = 8 };

    HiResManager();
    ~HiResManager() override;
    static Ref<HiResManager> defaultManager();
    // The budget in bytes for the installed memory in MiB (64-bit: 15% of
    // 24 GiB is 3686 MiB).
    static int64_t budgetForMegabytes(uint64_t megabytes);

    void loadPhoto(KRPhotoInfo *photo);
    void unloadPhoto(KRPhotoInfo *photo);
    void unloadPhotoNow(KRPhotoInfo *photo);
    void unloadPhotos(const std::vector<KRPhotoInfo *> &photos);
    void unloadAllPhotos();
    void clearToBeLoaded();
    void setInSizedMode(bool sized) { mInSizedMode = sized; }
    bool inSizedMode() const { return mInSizedMode; }
    void startThreads();
    void stopThreads() { mThreadState &= ~1; }
    void disableThreads();
    void startProcessing();
    void stopProcessing() { mThreadState |= kStateStopped; }
    bool isProcessing() const { return !(mThreadState & (kStateStopped | kStateDisabled)); }

    void addLoadedPhoto(KRPhotoInfo *photo);
    void _removePhotoFromLoaded(KRPhotoInfo *photo);
    void _unloadImages();
    void _docEjected(NSNotification *notification);

    // For tests and statistics.
    void setCacheLimit(int64_t bytes) { mCacheLimit = bytes; }
    int64_t cacheSize() const { return mCacheSize; }
    std::vector<KRPhotoInfo *> loadedPhotos();
    size_t toBeLoadedCount();
    int32_t threadState() const { return mThreadState; }

private:
    void threadedLoadHiRes();
    static int64_t countedSize(KRPhotoInfo *photo);
    static void dropPixels(KRPhotoInfo *photo);

    std::vector<KRPhotoInfo *> mLoaded, mToBeLoaded, mToBeUnloaded;
    // Changed under mLock; read by the loader between its locked steps.
    std::atomic<int64_t> mCacheSize{0};
    std::unordered_map<KRPhotoInfo *, int64_t> mCountedSizes;  // as counted when loaded
    KRPhotoInfo *mLastPhoto = nullptr;
    std::atomic<int32_t> mThreadState{kStateNoThread};
    std::atomic<int64_t> mCacheLimit;
    std::recursive_mutex mLock;
    bool mRunning = false;
    std::atomic<bool> mInSizedMode{false};
    id mCloseObserver;
};
