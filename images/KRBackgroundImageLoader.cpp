#include "images/KRBackgroundImageLoader.h"

#include "images/KRThumbRender.h"
#include "model/KRImage.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "support/Threads.h"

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

// A relinked file that is not where its alias leads (and no dialog may ask).
bool relinkedFileMissing(KRFileImage *image, bool allowAliasUI) {
    return !allowAliasUI && image->fileInfo().hasAliasPath() && !image->fileInfo().path(kKRPathResolve);
}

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
    return std::min(kMaxSlots, n > 2 ? n + 8 : 5 * std::max(1, n));
}

KRBackgroundImageLoader::KRBackgroundImageLoader(int32_t processors)
    : mProcessorCount(processors > 0 ? processors : int32_t(std::max(1u, GetProcessorCount()))),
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

// ---- Queues

BackgroundArray &KRBackgroundImageLoader::queueFor(int32_t priority) {
    return priority == 0 ? mHighPriority : priority == 1 ? mLowPriority : mHighResPriority;
}

BackgroundImage *KRBackgroundImageLoader::recordWithInfo(KRPhotoInfo *photo, NSSize size) {
    for (int32_t p : {0, 2, 1})
        for (auto &record : queueFor(p))
            if (record.info == photo && sameSize(record.size, size)) return &record;
    return nullptr;
}

void KRBackgroundImageLoader::addImage(const BackgroundImage &record, int32_t priority) {
    if (priority == 0) mHighPriority.insert(mHighPriority.begin(), record);
    else if (priority == 1 || priority == 2) queueFor(priority).push_back(record);
}

void KRBackgroundImageLoader::removeImage(const BackgroundImage *record, int32_t priority) {
    if (priority < 0 || priority > 2) return;
    BackgroundArray &queue = queueFor(priority);
    const size_t index = indexOfImage(record, queue);
    if (index < queue.size()) queue.erase(queue.begin() + long(index));
}

bool KRBackgroundImageLoader::copyFirstImageInQueue(BackgroundArray &queue, BackgroundImage &into) {
    if (queue.empty()) return false;
    into = queue.front();
    queue.erase(queue.begin());
    return true;
}

size_t KRBackgroundImageLoader::indexOfImage(const BackgroundImage *record, const BackgroundArray &queue) {
    for (size_t i = 0; i < queue.size(); ++i)
        if (&queue[i] == record) return i;
    return queue.size();
}

void KRBackgroundImageLoader::releaseImagesInArray(BackgroundArray &queue) {
    for (auto &record : queue) releaseRecord(record);
}

size_t KRBackgroundImageLoader::queuedCount(int32_t priority) {
    if (priority == 3) {
        std::lock_guard<std::mutex> guard(mFinishedLoadingListLock);
        return mFinishedLoading.size();
    }
    std::lock_guard<std::mutex> guard(mListLock);
    return queueFor(priority).size();
}

void KRBackgroundImageLoader::releaseRecord(BackgroundImage &record) {
    letGo(record.image);
    letGo(record.sourceImage);
    record.image = record.sourceImage = nullptr;
}

void KRBackgroundImageLoader::clearQueues() {
    {
        std::lock_guard<std::mutex> guard(mListLock);
        for (auto *queue : {&mHighPriority, &mHighResPriority, &mLowPriority}) {
            releaseImagesInArray(*queue);
            queue->clear();
        }
    }
    std::lock_guard<std::mutex> guard(mFinishedLoadingListLock);
    releaseImagesInArray(mFinishedLoading);
    mFinishedLoading.clear();
}

// ---- Queuing loads

// Under mListLock: a record for a private copy of the chosen image.
void KRBackgroundImageLoader::queueRecord(KRPhotoInfo *photo, KRFileImage *chosen, int32_t priority, NSSize size,
                                          bool loadRAW, KRFileImage *sourceImage, NSSize secondarySize) {
    chosen->requestData();
    BackgroundImage record;
    record.info = photo;
    record.image = new KRFileImage(*chosen);
    hold(record.image);
    record.sourceImage = sourceImage;
    hold(record.sourceImage);
    record.loadRAW = loadRAW;
    record.size = size;
    record.secondarySize = secondarySize;
    record.priority = priority;
    record.quarterTurn = KRIsQuarterTurn(record.image->rotation());
    if (KRLibraryStore *library = photo->database()) {
        library->beginTransaction();
        record.rawMethodVersion = photo->rawMethodVersion();
        library->endTransaction();
    }
    addImage(record, priority);
}

bool KRBackgroundImageLoader::queuePhotoInfoForLoad(KRPhotoInfo *photo, KRFileImage **image, int32_t priority,
                                                    NSSize size, bool loadRAW, bool allowAliasUI,
                                                    bool forceOriginal) {
    if (!photo || priority < 0 || priority > 2) return false;
    size = saneSize(size);
    std::unique_lock<std::mutex> lock(mListLock);
    if (BackgroundImage *record = recordWithInfo(photo, size)) {
        if (image) *image = record->image;
        if (record->priority > priority) {  // raised: the newest urgent load goes first
            BackgroundImage moved = *record;
            const int32_t from = moved.priority;
            moved.priority = priority;
            removeImage(record, from);
            addImage(moved, priority);
        }
    } else {
        const int32_t state = photo->editState();
        KRFileImage *chosen = nullptr;
        if (loadRAW && state != 2) chosen = fileImageOf(photo, kKRImageSource);
        else if (forceOriginal && state != 2) chosen = fileImageOf(photo, kKRImageOriginal);
        else if (state == 3 || state == 5) {  // nothing to load
            if (image) *image = nullptr;
            return true;
        }
        KRImage *full = photo->image(kKRImageCurrent);
        if (!full) return false;
        if (chosen && state == 0) chosen->setCurrentToOriginalRotation(full->currentToOriginalRotation());
        if (!chosen && !(chosen = dynamic_cast<KRFileImage *>(full))) return false;  // only a file is loaded
        if (relinkedFileMissing(chosen, allowAliasUI)) {
            if (image) *image = nullptr;
            return false;
        }
        queueRecord(photo, chosen, priority, size, loadRAW, nullptr, NSSize{0, 0});
        if (image) *image = queueFor(priority)[priority == 0 ? 0 : queueFor(priority).size() - 1].image;
    }
    const int32_t slot = scheduleWorkers(photo, priority);
    lock.unlock();
    if (slot >= 0 || priority == 2) spawnThreadsForPriority(priority, slot);
    return true;
}

void KRBackgroundImageLoader::queuePhotoSecondaryLoad(KRPhotoInfo *photo, NSSize size, KRFileImage *sourceImage) {
    if (!photo || !sourceImage) return;
    size = saneSize(size);
    {
        std::lock_guard<std::mutex> guard(mListLock);
        KRFileImage *current = fileImageOf(photo, kKRImageCurrent);
        KRFileImage *chosen = fileImageOf(photo, kKRImageSource);
        const int32_t state = photo->editState();
        if (chosen && (state == 4 || state == 5) && current)
            chosen->setRotation(current->currentToOriginalRotation());
        if (!chosen) chosen = current;
        if (!chosen) return;
        if (!relinkedFileMissing(chosen, false))
            queueRecord(photo, chosen, 2, NSSize{0, 0}, true, sourceImage, size);
    }
    spawnThreadsForPriority(2, -1);
}

void KRBackgroundImageLoader::ensureInfo(KRPhotoInfo *photo, int32_t hasPriority, NSSize size) {
    std::lock_guard<std::mutex> guard(mListLock);
    size = saneSize(size);
    if (BackgroundImage *record = recordWithInfo(photo, size)) {
        if (record->priority > hasPriority && hasPriority >= 0) {
            BackgroundImage moved = *record;
            const int32_t from = moved.priority;
            moved.priority = hasPriority;
            removeImage(record, from);
            addImage(moved, hasPriority);
        }
        return;
    }
    if (hasPriority != 0 || !photo) return;
    for (int32_t i = 0; i < mLoaderCount; ++i) {  // the load runs: raise its worker, lower the others
        BGThread &slot = mBGThreads[size_t(i)];
        if (!slot.hasThread) continue;
        if (slot.info == photo) setSlotPriority(slot, -1);
        else setSlotPriority(slot, -3);
    }
}

bool KRBackgroundImageLoader::removeInfo(KRPhotoInfo *photo, NSSize forSize) {
    std::lock_guard<std::mutex> guard(mListLock);
    const NSSize size = saneSize(forSize);
    const bool zero = size.width == 0 && size.height == 0;
    for (int32_t p : zero ? std::vector<int32_t>{2} : std::vector<int32_t>{0, 1}) {
        BackgroundArray &queue = queueFor(p);
        for (size_t i = 0; i < queue.size(); ++i) {
            if (queue[i].info != photo || (!zero && !sameSize(queue[i].size, size))) continue;
            releaseRecord(queue[i]);
            queue.erase(queue.begin() + long(i));
            return true;
        }
    }
    return false;
}

// ---- Scheduling (under mListLock)

void KRBackgroundImageLoader::setSlotPriority(BGThread &slot, int32_t priority) {
    if (slot.priority == priority) return;
    if (slot.hasThread) SetThreadRelativePriority(slot.handle, priority);
    slot.priority = priority;
}

// The slot to start or wake for a new load of the photo, or -1.
int32_t KRBackgroundImageLoader::scheduleWorkers(KRPhotoInfo *photo, int32_t priority) {
    int32_t chosen = -1;
    if (priority == 0) scheduleHighPriority(photo, chosen);
    else if (priority == 1) scheduleLowPriority(photo, chosen);
    return chosen;
}

void KRBackgroundImageLoader::scheduleHighPriority(KRPhotoInfo *photo, int32_t &chosen) {
    for (int32_t i = 0; i < mLoaderCount; ++i) {
        BGThread &slot = mBGThreads[size_t(i)];
        if (slot.info == photo && slot.hasThread) {
            setSlotPriority(slot, -1);
        } else if (slot.hasThread && slot.priority != -3) {
            setSlotPriority(slot, -3);  // every other running worker gives way
        } else if (chosen < 0 && !slot.info) {
            chosen = i;
            setSlotPriority(slot, -1);
        }
    }
    if (chosen < 0 && mBGThreads[0].hasThread) setSlotPriority(mBGThreads[0], -1);
}

void KRBackgroundImageLoader::scheduleLowPriority(KRPhotoInfo *photo, int32_t &chosen) {
    int32_t running = 0;
    for (int32_t i = 0; i < mLoaderCount; ++i) {
        BGThread &slot = mBGThreads[size_t(i)];
        if (slot.info == photo && slot.hasThread && slot.priority != -3) {
            setSlotPriority(slot, -3);
            ++running;
        } else if (slot.info && slot.priority == -3) {
            ++running;
        } else if (chosen < 0 && !slot.info && running < mProcessorCount && slot.priority != -1) {
            chosen = i;
            setSlotPriority(slot, -3);
            ++running;
        }
    }
}

KRPhotoInfo *KRBackgroundImageLoader::slotInfo(int32_t slot) {
    std::lock_guard<std::mutex> guard(mListLock);
    return slot >= 0 && slot < mLoaderCount ? mBGThreads[size_t(slot)].info : nullptr;
}

int32_t KRBackgroundImageLoader::slotPriority(int32_t slot) {
    std::lock_guard<std::mutex> guard(mListLock);
    return slot >= 0 && slot < mLoaderCount ? mBGThreads[size_t(slot)].priority : 0;
}

// ---- Threads

// Under the state lock: a thread that is not running is to be started (YES);
// one that waits is woken.
bool KRBackgroundImageLoader::wake(std::mutex &lock, std::condition_variable &condition, int32_t &state) {
    std::lock_guard<std::mutex> guard(lock);
    if (state == kNotRunning && !mQuit) {
        state = kRunning;
        return true;
    }
    if (state == kWaiting) condition.notify_one();
    return false;
}

void KRBackgroundImageLoader::spawnThreadsForPriority(int32_t priority, int32_t slot) {
    if ((priority == 0 || priority == 1) && slot >= 0 && slot < mLoaderCount) {
        BGThread &s = mBGThreads[size_t(slot)];
        if (wake(s.processLock, s.condition, s.state)) startWorker(slot, priority == 0 ? -1 : -3);
    } else if (priority == 2 && wake(mHighRes.processLock, mHighRes.condition, mHighRes.state)) {
        startServiceThread(mHighRes, &KRBackgroundImageLoader::bgHighResLoad);
    }
    if (wake(mCommunication.processLock, mCommunication.condition, mCommunication.state))
        startServiceThread(mCommunication, &KRBackgroundImageLoader::communicationThread);
}

void KRBackgroundImageLoader::startWorker(int32_t index, int32_t relativePriority) {
    BGThread &slot = mBGThreads[size_t(index)];
    if (relativePriority < -6 || relativePriority > 9 || slot.thread.joinable()) return;
    ++mRunning;
    std::lock_guard<std::mutex> guard(mListLock);  // the worker starts once its slot knows its thread
    slot.thread = std::thread([this, index] { worker(index); });
    slot.handle = slot.thread.native_handle();
    slot.hasThread = true;
    SetThreadRelativePriority(slot.handle, relativePriority);
    slot.priority = relativePriority;
}

void KRBackgroundImageLoader::startServiceThread(ServiceThread &service, void (KRBackgroundImageLoader::*body)()) {
    if (service.thread.joinable()) return;
    ++mRunning;
    service.thread = std::thread([this, body] { (this->*body)(); });
}

// With the queue's lock held and nothing to do: waits for a wake-up unless
// the thread is told to quit. The queue's lock is released either way.
bool KRBackgroundImageLoader::waitForWork(std::unique_lock<std::mutex> &queueLock, std::mutex &stateLock,
                                          std::condition_variable &condition, int32_t &state) {
    std::unique_lock<std::mutex> guard(stateLock);
    queueLock.unlock();
    if (state == kQuitting) return false;
    state = kWaiting;
    condition.wait(guard);
    return true;
}

// After a turn: a woken thread runs again; false once told to quit.
bool KRBackgroundImageLoader::keepRunning(std::mutex &stateLock, int32_t &state) {
    std::lock_guard<std::mutex> guard(stateLock);
    if (state == kWaiting) state = kRunning;
    return state != kQuitting;
}

void KRBackgroundImageLoader::worker(int32_t index) {
    BGThread &slot = mBGThreads[size_t(index)];
    std::unique_lock<std::mutex> list(mListLock);
    do {
        if (!list.owns_lock()) list.lock();
        BackgroundImage record;
        bool got = copyFirstImageInQueue(mHighPriority, record);
        if (got) {
            setSlotPriority(slot, -1);
        } else {
            got = copyFirstImageInQueue(mLowPriority, record);
            setSlotPriority(slot, -3);
        }
        slot.info = got ? record.info : nullptr;
        if (!got) {
            waitForWork(list, slot.processLock, slot.condition, slot.state);
            continue;
        }
        list.unlock();
        loadAndDeliver(record, slot.processLock, slot.state);
    } while (keepRunning(slot.processLock, slot.state));
    if (!list.owns_lock()) list.lock();
    slot.info = nullptr;
    list.unlock();
    {
        std::lock_guard<std::mutex> guard(slot.processLock);
        slot.state = kNotRunning;
    }
    --mRunning;
}

void KRBackgroundImageLoader::bgHighResLoad() {
    std::unique_lock<std::mutex> list(mListLock, std::defer_lock);
    do {
        list.lock();
        BackgroundImage record;
        if (!copyFirstImageInQueue(mHighResPriority, record)) {
            waitForWork(list, mHighRes.processLock, mHighRes.condition, mHighRes.state);
            continue;
        }
        list.unlock();
        loadAndDeliver(record, mHighRes.processLock, mHighRes.state);
    } while (keepRunning(mHighRes.processLock, mHighRes.state));
    {
        std::lock_guard<std::mutex> guard(mHighRes.processLock);
        mHighRes.state = kNotRunning;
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

// Loads the record and hands it on, unless the thread was told to quit
// meanwhile: then nobody waits for it any more.
void KRBackgroundImageLoader::loadAndDeliver(BackgroundImage &record, std::mutex &stateLock, int32_t &state) {
    load(record);
    bool quitting = false;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        quitting = state == kQuitting;
    }
    if (quitting) releaseRecord(record);
    else moveToCommunicationThread(record);
}

void KRBackgroundImageLoader::moveToCommunicationThread(const BackgroundImage &record) {
    {
        std::lock_guard<std::mutex> guard(mFinishedLoadingListLock);
        mFinishedLoading.push_back(record);
    }
    std::lock_guard<std::mutex> guard(mCommunication.processLock);
    if (mCommunication.state == kWaiting) mCommunication.condition.notify_one();
}

void KRBackgroundImageLoader::communicationThread() {
    std::unique_lock<std::mutex> list(mFinishedLoadingListLock, std::defer_lock);
    do {
        list.lock();
        BackgroundImage record;
        if (!copyFirstImageInQueue(mFinishedLoading, record)) {
            waitForWork(list, mCommunication.processLock, mCommunication.condition, mCommunication.state);
            continue;
        }
        list.unlock();
        bool quitting = false;
        {
            std::lock_guard<std::mutex> guard(mCommunication.processLock);
            quitting = mCommunication.state == kQuitting;
        }
        if (!quitting && mDelegate.load()) {
            const bool secondary = record.sourceImage != nullptr;
            auto capsule = makeRef<KRImageCapsule>(secondary ? nullptr : record.image,
                                                   secondary ? record.image : nullptr, secondary ? record.info : nullptr);
            releaseRecord(record);  // the capsule holds the images now
            // The delegate is not retained here: a perform that kept it alive
            // could leave its last release, and so its destruction, to this
            // thread. It is read when the perform runs, so that an owner that
            // is going away (and has said so) is not called. The capsule's
            // last release unlocks images the interface thread uses: it goes
            // there too. This thread waits, so the loader outlives the perform.
            KRPerformOnMainThread([this, held = std::move(capsule)]() mutable {
                if (NSObject *delegate = mDelegate.load()) delegate->performSelector(mSelector, held);
                held = nullptr;
            }, true);
        } else {
            releaseRecord(record);
        }
    } while (keepRunning(mCommunication.processLock, mCommunication.state));
    {
        std::lock_guard<std::mutex> guard(mCommunication.processLock);
        mCommunication.state = kNotRunning;
    }
    --mRunning;
}

// Quitting: the queues are emptied and every thread told to end; waiting
// threads are woken for it.
void KRBackgroundImageLoader::signalThreadsToDie() {
    mQuit = true;
    clearQueues();
    auto tell = [](std::mutex &lock, std::condition_variable &condition, int32_t &state) {
        std::lock_guard<std::mutex> guard(lock);
        if (state == kWaiting) condition.notify_one();
        if (state != kNotRunning) state = kQuitting;
    };
    for (int32_t i = 0; i < mLoaderCount; ++i) {
        BGThread &slot = mBGThreads[size_t(i)];
        tell(slot.processLock, slot.condition, slot.state);
    }
    tell(mHighRes.processLock, mHighRes.condition, mHighRes.state);
    tell(mCommunication.processLock, mCommunication.condition, mCommunication.state);
}

void KRBackgroundImageLoader::waitForThreadsToDie() {
    // The communication thread may be waiting for the main thread to take a
    // load: the main thread keeps its run loop going meanwhile.
    if (NSThread::isMainThread())
        NSRunLoop::runUntil([this] { return runningThreadCount() == 0; }, KRTimeIntervalForever, NSDefaultRunLoopMode);
    for (int32_t i = 0; i < mLoaderCount; ++i) {
        BGThread &slot = mBGThreads[size_t(i)];
        if (slot.thread.joinable()) slot.thread.join();
        std::lock_guard<std::mutex> guard(mListLock);
        slot.hasThread = false;
    }
    for (ServiceThread *service : {&mHighRes, &mCommunication})
        if (service->thread.joinable()) service->thread.join();
    // A worker that finished its load as it was told to quit may have handed
    // it on after the queues were cleared; with every thread gone, nothing
    // can hand on any more: let go of what is left.
    if (mQuit) clearQueues();
}
