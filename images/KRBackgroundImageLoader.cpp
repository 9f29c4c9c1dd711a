#include "images/KRBackgroundImageLoader.h"

#include "images/KRThumbRender.h"
#include "model/KRImage.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRImageCapsule, NSObject)
KR_DEFINE_CLASS(KRBackgroundImageLoader, NSObject)

namespace {

void hold(KRFileImage *image) {
    if (!image) return;
    image->retain();
    image->lockPixels();
}

void letGo(KRFileImage *image) {
    if (!image) return;
    image->unlockPixels(true, false);
    image->release();
}

NSSize saneSize(NSSize size) { return std::isnan(size.width) || std::isnan(size.height) ? NSSize{0, 0} : size; }
bool sameSize(NSSize a, NSSize b) { return a.width == b.width && a.height == b.height; }

KRFileImage *fileImageOf(KRPhotoInfo *photo, int32_t kind) { return dynamic_cast<KRFileImage *>(photo->image(kind)); }

}  // namespace

KRImageCapsule::KRImageCapsule(KRFileImage *image, KRFileImage *secondaryImage, KRPhotoInfo *info)
    : mImage(image), mSecondaryImage(secondaryImage), mInfo(info) {
    hold(mImage);
    hold(mSecondaryImage);
}

KRImageCapsule::~KRImageCapsule() {
    letGo(mImage);
    letGo(mSecondaryImage);
}

int32_t KRBackgroundImageLoader::loaderCountForProcessors(int32_t n) {
    return std::min(20, n > 2 ? n + 8 : 5 * std::max(1, n));
}

KRBackgroundImageLoader::KRBackgroundImageLoader()
    : mProcessorCount(int32_t(std::max(1u, std::thread::hardware_concurrency()))),
      mLoaderCount(loaderCountForProcessors(mProcessorCount)) {}

KRBackgroundImageLoader::~KRBackgroundImageLoader() {
    signalThreadsToDie();
    waitForThreadsToDie();
    clearQueues();
}

void KRBackgroundImageLoader::setDelegate(NSObject *delegate, SEL selector) {
    mDelegate = delegate;
    mSelector = selector;
}

std::deque<BackgroundImage> &KRBackgroundImageLoader::queueFor(int32_t priority) {
    return priority == 0 ? mHighPriority : priority == 1 ? mLowPriority : mHighResPriority;
}

BackgroundImage *KRBackgroundImageLoader::recordWithInfo(KRPhotoInfo *photo, NSSize size, int32_t *priority) {
    for (int32_t p : {0, 2, 1})
        for (auto &record : queueFor(p))
            if (record.info == photo && sameSize(record.size, size)) {
                if (priority) *priority = p;
                return &record;
            }
    return nullptr;
}

bool KRBackgroundImageLoader::queuePhotoInfoForLoad(KRPhotoInfo *photo, KRFileImage **image, int32_t priority,
                                                    NSSize size, bool loadRAW, bool allowAliasUI,
                                                    bool forceOriginal) {
    if (image) *image = nullptr;
    if (!photo || priority < 0 || priority > 2) return false;
    size = saneSize(size);
    std::unique_lock<std::mutex> lock(mListLock);
    int32_t queued = 0;
    if (BackgroundImage *record = recordWithInfo(photo, size, &queued)) {
        if (image) *image = record->image;
        if (queued > priority) {  // raise it: the newest urgent load goes first
            BackgroundImage moved = *record;
            auto &old = queueFor(queued);
            old.erase(old.begin() + (record - &old[0]));
            moved.priority = priority;
            priority == 0 ? mHighPriority.push_front(moved) : queueFor(priority).push_back(moved);
        }
        startThreadsLocked();
        return true;
    }
    int32_t state = photo->editState();
    KRFileImage *chosen = nullptr;
    if (loadRAW && state != 2) chosen = fileImageOf(photo, kKRImageSource);
    else if (forceOriginal && state != 2) chosen = fileImageOf(photo, kKRImageOriginal);
    else if (state == 3 || state == 5) return true;  // nothing to load
    KRFileImage *current = fileImageOf(photo, kKRImageCurrent);
    if (!current) return false;
    if (!chosen) chosen = current;
    if (!allowAliasUI && chosen->fileInfo().hasAliasPath() && !chosen->fileInfo().path(kKRPathResolve)) return false;
    chosen->requestData();
    BackgroundImage record;
    record.info = photo;
    record.image = new KRFileImage(*chosen);
    hold(record.image);
    record.loadRAW = loadRAW;
    record.size = size;
    record.priority = priority;
    record.quarterTurn = KRIsQuarterTurn(record.image->rotation());
    if (KRLibraryStore *library = photo->database()) {
        library->beginTransaction();
        record.rawMethodVersion = photo->rawMethodVersion();
        library->endTransaction();
    }
    if (image) *image = record.image;
    priority == 0 ? mHighPriority.push_front(record) : queueFor(priority).push_back(record);
    startThreadsLocked();
    return true;
}

void KRBackgroundImageLoader::queuePhotoSecondaryLoad(KRPhotoInfo *photo, NSSize size, KRFileImage *sourceImage) {
    if (!photo || !sourceImage) return;
    std::lock_guard<std::mutex> guard(mListLock);
    KRFileImage *chosen = fileImageOf(photo, kKRImageSource);
    if (!chosen) chosen = fileImageOf(photo, kKRImageCurrent);
    if (!chosen) return;
    BackgroundImage record;
    record.info = photo;
    record.image = new KRFileImage(*chosen);
    hold(record.image);
    record.sourceImage = sourceImage;
    hold(record.sourceImage);
    record.loadRAW = true;
    record.secondarySize = saneSize(size);
    record.priority = 2;
    record.quarterTurn = KRIsQuarterTurn(record.image->rotation());
    mHighResPriority.push_back(record);
    startThreadsLocked();
}

void KRBackgroundImageLoader::ensureInfo(KRPhotoInfo *photo, int32_t hasPriority, NSSize size) {
    queuePhotoInfoForLoad(photo, nullptr, hasPriority, size, false, false, false);
}

bool KRBackgroundImageLoader::removeInfo(KRPhotoInfo *photo, NSSize forSize) {
    std::lock_guard<std::mutex> guard(mListLock);
    int32_t priority = 0;
    BackgroundImage *record = recordWithInfo(photo, saneSize(forSize), &priority);
    if (!record) return false;
    auto &queue = queueFor(priority);
    releaseRecord(*record);
    queue.erase(queue.begin() + (record - &queue[0]));
    return true;
}

void KRBackgroundImageLoader::releaseRecord(BackgroundImage &record) {
    letGo(record.image);
    letGo(record.sourceImage);
    record.image = record.sourceImage = nullptr;
}

void KRBackgroundImageLoader::clearQueues() {
    std::lock_guard<std::mutex> guard(mListLock);
    for (auto *queue : {&mHighPriority, &mLowPriority, &mHighResPriority, &mFinishedLoading}) {
        for (auto &record : *queue) releaseRecord(record);
        queue->clear();
    }
}

// Under mListLock: the workers, the high-resolution thread and the
// communication thread start with the first load.
void KRBackgroundImageLoader::startThreadsLocked() {
    if (mQuit) return;
    if (mThreads.empty()) {
        for (int32_t i = 0; i < mLoaderCount; ++i) mThreads.emplace_back([this] { worker(false); });
        mThreads.emplace_back([this] { worker(true); });
        mThreads.emplace_back([this] { communicationThread(); });
        mRunning = int32_t(mThreads.size());
    }
    mWork.notify_all();
}

void KRBackgroundImageLoader::worker(bool highResolution) {
    std::unique_lock<std::mutex> lock(mListLock);
    for (;;) {
        auto ready = [&] {
            return mQuit || (highResolution ? !mHighResPriority.empty() : !mHighPriority.empty() || !mLowPriority.empty());
        };
        mWork.wait(lock, ready);
        if (mQuit) break;
        auto &queue = highResolution ? mHighResPriority : !mHighPriority.empty() ? mHighPriority : mLowPriority;
        BackgroundImage record = queue.front();
        queue.pop_front();
        mBusy.push_back(record.info);
        lock.unlock();
        load(record);
        lock.lock();
        mBusy.erase(std::find(mBusy.begin(), mBusy.end(), record.info));
        mFinishedLoading.push_back(record);
        mFinished.notify_one();
    }
    --mRunning;
}

void KRBackgroundImageLoader::load(BackgroundImage &record) {
    if (record.sourceImage) {  // a screen-size copy of the decoded source
        CGImageRef source = record.sourceImage->cgImage();
        NSSize size = record.secondarySize;
        KRPixelRaster raster;
        if (source && size.width >= 1 && size.height >= 1 &&
            KRDrawImageInto(source, int(size.width), int(size.height), 0, false, CGImageGetColorSpace(source),
                            kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big, 0, raster)) {
            CGImageRef scaled = KRImageCreateWithPixels(std::move(raster.bytes), size_t(raster.width),
                                                        size_t(raster.height), 32, raster.rowBytes,
                                                        CGImageGetColorSpace(source),
                                                        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big);
            record.image->setCGImage(scaled);
            CGImageRelease(scaled);
        }
    } else {
        NSSize size = record.quarterTurn ? NSSize{record.size.height, record.size.width} : record.size;
        record.image->loadImage(size, false, record.loadRAW, false, false);
    }
    if (!record.image->isAvailable()) record.status = 2;
}

void KRBackgroundImageLoader::communicationThread() {
    std::unique_lock<std::mutex> lock(mListLock);
    for (;;) {
        mFinished.wait(lock, [&] { return mQuit || !mFinishedLoading.empty(); });
        if (mQuit) break;
        BackgroundImage record = mFinishedLoading.front();
        mFinishedLoading.pop_front();
        NSObject *delegate = mDelegate;
        SEL selector = mSelector;
        lock.unlock();
        bool secondary = record.sourceImage != nullptr;
        auto capsule = makeRef<KRImageCapsule>(secondary ? nullptr : record.image, secondary ? record.image : nullptr,
                                               record.info);
        releaseRecord(record);  // the capsule holds the image now
        // The delegate is not retained here: a perform that kept it alive could
        // leave its last release, and so its destruction, to this thread.
        if (delegate)
            KRPerformOnMainThread([delegate, selector, capsule] { delegate->performSelector(selector, capsule); }, true);
        // The capsule's last release unlocks its images, which the interface
        // thread uses: let it go there.
        KRPerformOnMainThread([held = std::move(capsule)]() mutable { held = nullptr; }, true);
        lock.lock();
    }
    --mRunning;
}

void KRBackgroundImageLoader::signalThreadsToDie() {
    std::lock_guard<std::mutex> guard(mListLock);
    mQuit = true;
    mWork.notify_all();
    mFinished.notify_all();
}

void KRBackgroundImageLoader::waitForThreadsToDie() {
    // The communication thread may be waiting for the main thread to take a
    // load: the main thread keeps its run loop going meanwhile.
    if (NSThread::isMainThread())
        NSRunLoop::runUntil([this] { return runningThreadCount() == 0; }, KRTimeIntervalForever, NSDefaultRunLoopMode);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(mListLock);
        threads.swap(mThreads);
    }
    for (auto &thread : threads) thread.join();
}

int32_t KRBackgroundImageLoader::runningThreadCount() {
    std::lock_guard<std::mutex> guard(mListLock);
    return mRunning;
}
