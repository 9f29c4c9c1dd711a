// Loads the pixels of photo images on worker threads so that views never
// wait for a decode. A load is queued for a photo at a display size and a
// priority (0 on screen now, 1 soon, 2 high resolution: screen-size copies
// scaled from an already decoded RAW image); the caller gets at once the
// private image that will hold the pixels. A communication thread hands each
// finished load to the delegate on the main thread in a KRImageCapsule.
#pragma once
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class KRFileImage;
class KRPhotoInfo;

struct BackgroundImage {
    KRPhotoInfo *info = nullptr;
    KRFileImage *image = nullptr;        // one reference and one pixel lock
    KRFileImage *sourceImage = nullptr;  // secondary loads: the decoded image to scale from
    bool loadRAW = false;
    int32_t status = 0;  // 2: the load left the image without pixels
    NSSize size{0, 0};
    NSSize secondarySize{0, 0};
    int32_t priority = 0;
    bool quarterTurn = false;
    Ref<NSString> rawMethodVersion;
};

class KRImageCapsule : public NSObject {
    KR_DECLARE_CLASS(KRImageCapsule, NSObject)
public:
    KRImageCapsule() = default;
    KRImageCapsule(KRFileImage *image, KRFileImage *secondaryImage, KRPhotoInfo *info);
    ~KRImageCapsule() override;
    KRFileImage *fileImage() const { return mImage; }
    KRFileImage *secondaryImage() const { return mSecondaryImage; }
    KRPhotoInfo *photoInfo() const { return mInfo; }

private:
    KRFileImage *mImage = nullptr;
    KRFileImage *mSecondaryImage = nullptr;
    KRPhotoInfo *mInfo = nullptr;
};

class KRBackgroundImageLoader : public NSObject {
    KR_DECLARE_CLASS(KRBackgroundImageLoader, NSObject)
public:
    KRBackgroundImageLoader();
    ~KRBackgroundImageLoader() override;
    // Worker slots for a processor count: n + 8 above two processors, else
    // 5 x n, at most 20.
    static int32_t loaderCountForProcessors(int32_t processors);
    int32_t loaderCount() const { return mLoaderCount; }

    void setDelegate(NSObject *delegate, SEL selector);
    bool queuePhotoInfoForLoad(KRPhotoInfo *photo, KRFileImage **image, int32_t priority, NSSize size, bool loadRAW,
                               bool allowAliasUI, bool forceOriginal);
    void queuePhotoSecondaryLoad(KRPhotoInfo *photo, NSSize size, KRFileImage *sourceImage);
    void ensureInfo(KRPhotoInfo *photo, int32_t hasPriority, NSSize size);
    bool removeInfo(KRPhotoInfo *photo, NSSize forSize);
    void clearQueues();
    void signalThreadsToDie();
    void waitForThreadsToDie();
    int32_t runningThreadCount();

private:
    std::deque<BackgroundImage> &queueFor(int32_t priority);
    BackgroundImage *recordWithInfo(KRPhotoInfo *photo, NSSize size, int32_t *priority);
    void startThreadsLocked();
    void worker(bool highResolution);
    void communicationThread();
    void load(BackgroundImage &record);
    static void releaseRecord(BackgroundImage &record);

    std::deque<BackgroundImage> mHighPriority, mLowPriority, mHighResPriority, mFinishedLoading;
    std::vector<KRPhotoInfo *> mBusy;  // photos being decoded now
    std::mutex mListLock;
    std::condition_variable mWork, mFinished;
    std::vector<std::thread> mThreads;
    bool mQuit = false;
    int32_t mRunning = 0;
    NSObject *mDelegate = nullptr;  // not retained
    SEL mSelector;
    int32_t mProcessorCount;
    int32_t mLoaderCount;
};
