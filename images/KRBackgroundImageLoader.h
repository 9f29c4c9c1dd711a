// Loads the pixels of photo images on worker threads so that views never
// wait for a decode. A load is queued for a photo at a display size and a
// priority (0 on screen now, 1 soon, 2 high resolution: screen-size copies
// scaled from an already decoded RAW image); the caller gets at once the
// private image that will hold the pixels. A communication thread hands each
// finished load to the delegate on the main thread in a KRImageCapsule.
//
// Workers sit in slots (their number follows the processor count). Each slot
// remembers the photo it decodes and the relative scheduling priority last
// given to its thread: -1 for the on-screen queue, -3 for the rest. A new
// on-screen load raises the worker already decoding its photo and lowers
// every other running worker; low-priority loads take a new worker only while
// fewer than the processor count of them run.
#pragma once
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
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

using BackgroundArray = std::vector<BackgroundImage>;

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
    static constexpr int32_t kMaxSlots = 20;
    // Thread states: not running, waiting for work, running, told to quit.
    enum ThreadState : int32_t { kNotRunning = 0, kWaiting = 1, kRunning = 2, kQuitting = 3 };

    // processors 0: the machine's count.
    explicit KRBackgroundImageLoader(int32_t processors = 0);
    ~KRBackgroundImageLoader() override;
    // Worker slots for a processor count: n + 8 above two processors, else
    // 5 x n, at most 20.
    static int32_t loaderCountForProcessors(int32_t processors);
    int32_t loaderCount() const { return mLoaderCount; }

    // On the main thread. A nil delegate gets nothing, also of the loads
    // already on their way to the main thread (an owner going away says so first).
    void setDelegate(NSObject *delegate, SEL selector);
    bool queuePhotoInfoForLoad(KRPhotoInfo *photo, KRFileImage **image, int32_t priority, NSSize size, bool loadRAW,
                               bool allowAliasUI, bool forceOriginal);
    void queuePhotoSecondaryLoad(KRPhotoInfo *photo, NSSize size, KRFileImage *sourceImage);
    void ensureInfo(KRPhotoInfo *photo, int32_t hasPriority, NSSize size);
    // A zero size searches only the high-resolution queue, by photo alone.
    bool removeInfo(KRPhotoInfo *photo, NSSize forSize);
    void clearQueues();
    void signalThreadsToDie();
    void waitForThreadsToDie();
    int32_t runningThreadCount() const { return mRunning.load(); }

    // ---- The queues (the caller holds the list lock where the loader does)
    // The queued record of the photo and size: high, then high-resolution,
    // then low queue.
    BackgroundImage *recordWithInfo(KRPhotoInfo *photo, NSSize size);
    // Priority 0 goes to the front of the high queue, 1 and 2 to the end of
    // theirs; other values do nothing.
    void addImage(const BackgroundImage &record, int32_t priority);
    void removeImage(const BackgroundImage *record, int32_t priority);
    static bool copyFirstImageInQueue(BackgroundArray &queue, BackgroundImage &into);
    static size_t indexOfImage(const BackgroundImage *record, const BackgroundArray &queue);
    // Lets go of every record's images (their reference and pixel lock).
    static void releaseImagesInArray(BackgroundArray &queue);
    // How many records a queue holds (0, 1, 2; 3 the finished list).
    size_t queuedCount(int32_t priority);

    // ---- The threads
    void spawnThreadsForPriority(int32_t priority, int32_t slot);
    void moveToCommunicationThread(const BackgroundImage &record);
    // A slot's photo being decoded (or null) and its thread's relative priority.
    KRPhotoInfo *slotInfo(int32_t slot);
    int32_t slotPriority(int32_t slot);

private:
    struct BGThread {
        std::thread thread;
        bool hasThread = false;  // under mListLock, with handle
        pthread_t handle{};
        std::mutex processLock;  // guards state; the condition waits on it
        std::condition_variable condition;
        int32_t state = kNotRunning;
        KRPhotoInfo *info = nullptr;  // under mListLock
        int32_t priority = 0;         // under mListLock
    };
    struct ServiceThread {
        std::thread thread;
        std::mutex processLock;
        std::condition_variable condition;
        int32_t state = kNotRunning;
    };

    BackgroundArray &queueFor(int32_t priority);
    void queueRecord(KRPhotoInfo *photo, KRFileImage *chosen, int32_t priority, NSSize size, bool loadRAW,
                     KRFileImage *sourceImage, NSSize secondarySize);
    int32_t scheduleWorkers(KRPhotoInfo *photo, int32_t priority);
    void scheduleHighPriority(KRPhotoInfo *photo, int32_t &chosen);
    void scheduleLowPriority(KRPhotoInfo *photo, int32_t &chosen);
    void setSlotPriority(BGThread &slot, int32_t priority);
    bool wake(std::mutex &lock, std::condition_variable &condition, int32_t &state);
    void startWorker(int32_t slot, int32_t relativePriority);
    void startServiceThread(ServiceThread &service, void (KRBackgroundImageLoader::*body)());
    void worker(int32_t slot);
    void bgHighResLoad();
    void communicationThread();
    bool waitForWork(std::unique_lock<std::mutex> &queueLock, std::mutex &stateLock,
                     std::condition_variable &condition, int32_t &state);
    static bool keepRunning(std::mutex &stateLock, int32_t &state);
    void load(BackgroundImage &record);
    void loadAndDeliver(BackgroundImage &record, std::mutex &stateLock, int32_t &state);
    static void releaseRecord(BackgroundImage &record);

    BackgroundArray mHighPriority, mLowPriority, mHighResPriority, mFinishedLoading;
    std::array<BGThread, kMaxSlots> mBGThreads;
    std::mutex mListLock;                // the three queues, every slot's info and priority
    std::mutex mFinishedLoadingListLock;  // mFinishedLoading
    ServiceThread mHighRes, mCommunication;
    std::atomic<bool> mQuit{false};
    std::atomic<int32_t> mRunning{0};
    std::atomic<NSObject *> mDelegate{nullptr};  // not retained
    SEL mSelector;                               // read and written on the main thread
    int32_t mProcessorCount;
    int32_t mLoaderCount;
};
