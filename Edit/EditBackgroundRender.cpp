#include "Edit/EditBackgroundRender.h"

#include <chrono>
#include <cmath>
#include <future>

#include "model/KRImage.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"

#include <sys/resource.h>
#include <unistd.h>

KR_DEFINE_CLASS(EditBackgroundRender, NSObject)

// One queued render. The photo and the new image are retained by the item.
struct EditBackgroundRender::Item {
    Ref<CIImage> sourceImage;
    CGSize sourceSize{0, 0};
    bool saving16Bit = false, workingWithRAW = false;
    KRPhotoInfo *krPhotoInfo = nullptr;
    CGColorSpaceRef colorSpace = nullptr;
    Ref<NSData> colorProfile;
    KRFileImage *newImage = nullptr;
    Ref<KRImageMetadata> userData;
    Ref<NSString> uniquePath;  // the new file, beside the target
    uint32_t format = kKRFormatJPEG;
    bool rendered = false;     // uniquePath holds the complete new file
    bool abandonSave = false;  // the result must not be used
    bool superseded = false;   // a newer render of the photo takes over its records
    bool removed = false;      // the photo left the library
    // What the photo held before its first pending commit.
    int32_t previousState = 0;
    Ref<EditList> previousList;

    ~Item() {
        if (newImage) newImage->release();
        if (krPhotoInfo) krPhotoInfo->release();
        CGColorSpaceRelease(colorSpace);
    }
};

EditBackgroundRender::EditBackgroundRender() = default;

void EditBackgroundRender::initWithDB(KRLibraryStore *db) {
    mDB = db;
    mCIContext = CIContext::contextWithOptions(nullptr);
    if (mHasReceiver || !db) return;
    MessageReceiverInit(&mMessageReceiver, &EditBackgroundRender::messageHandler, this);
    MessageSenderAddReceiver(db->messageSender(), &mMessageReceiver);
    mHasReceiver = true;
}

EditBackgroundRender::~EditBackgroundRender() {
    finishPendingWork();
    *mAlive = nullptr;  // finishes posted later find nothing to do
    if (mHasReceiver) MessageReceiverDispose(&mMessageReceiver);
}

void EditBackgroundRender::forEachItemLocked(const std::function<void(Item &)> &fn) {
    for (auto &i : mRenderArray) fn(*i);
    if (mCurrentRenderItem) fn(*mCurrentRenderItem);
    for (auto &i : mFinishedArray) fn(*i);
}

void EditBackgroundRender::startBackgroundRenderWith(const Ref<CIImage> &image, CGSize ofSize, bool saving16Bit,
                                                     bool workingWithRAW, const KRFileInfo &targetFileInfo,
                                                     KRPhotoInfo *targetPhotoInfo, const Ref<KRImageMetadata> &userData,
                                                     CGColorSpaceRef colorSpace, const Ref<NSData> &colorProfile) {
    if (!image || !targetPhotoInfo) return;
    auto item = std::make_unique<Item>();
    item->sourceImage = image;
    item->sourceSize = ofSize;
    item->saving16Bit = saving16Bit, item->workingWithRAW = workingWithRAW;
    targetPhotoInfo->retain();
    item->krPhotoInfo = targetPhotoInfo;
    item->colorSpace = CGColorSpaceRetain(colorSpace);
    item->colorProfile = colorProfile;
    item->newImage = new KRFileImage(targetFileInfo);
    item->newImage->retain();
    item->newImage->setColorProfile(colorProfile);
    item->uniquePath = item->newImage->temporaryPathBeside();
    uint32_t targetFormat = targetFileInfo.format();
    item->format = saving16Bit ? kKRFormatTIFF : KRFormatIsUnknown(targetFormat) ? kKRFormatJPEG : targetFormat;
    // The render thread writes from its own copy of the metadata.
    Ref<KRImageMetadata> copy = userData ? KRImageServices::shared().newImageMetadata(userData->data()) : nullptr;
    item->userData = copy ? copy : userData;
    item->previousState = targetPhotoInfo->editState();
    item->previousList = targetPhotoInfo->editList();
    {
        std::lock_guard<std::mutex> lock(mListLock);
        // Only the newest render of a photo takes effect; it inherits what
        // the photo held before the first of them.
        forEachItemLocked([&](Item &other) {
            if (other.krPhotoInfo != targetPhotoInfo || other.superseded) return;
            other.abandonSave = other.superseded = true;
            item->previousState = other.previousState, item->previousList = other.previousList;
        });
        mRenderArray.push_back(std::move(item));
    }
    wakeRenderThread();
}

void EditBackgroundRender::abandonRendersOf(KRPhotoInfo *photo) {
    std::lock_guard<std::mutex> lock(mListLock);
    forEachItemLocked([&](Item &item) {
        if (item.krPhotoInfo == photo) item.abandonSave = item.superseded = true;
    });
}

// An idle renderer gets a new thread, a waiting one is woken; a thread that
// is rendering or finishing finds the new item itself.
void EditBackgroundRender::wakeRenderThread() {
    int32_t state;
    {
        std::lock_guard<std::mutex> process(mRenderProcessLock);
        state = mRenderThreadState;
        if (state == kRenderIdle) mRenderThreadState = kRendering;
    }
    if (state == kRenderIdle) {
        startRenderThread();
    } else if (state == kRenderWaiting) {
        std::lock_guard<std::mutex> wait(mRenderWaitLock);
        mRenderCondition.notify_one();
    }
}

// Returns once the new thread holds mThreadQuitLock, so that a finish asked
// for right after the start waits for it.
void EditBackgroundRender::startRenderThread() {
    if (mThread.joinable()) mThread.join();  // a thread that has left its loop
    std::promise<void> started;
    std::future<void> holding = started.get_future();
    mThread = std::thread([this, started = std::move(started)]() mutable {
        mThreadQuitLock.lock();
        started.set_value();
        render();
        mThreadQuitLock.unlock();
    });
    holding.wait();
}

NSUInteger EditBackgroundRender::count() const {
    std::lock_guard<std::mutex> lock(mListLock);
    return mRenderArray.size() + mFinishedArray.size() + (mCurrentRenderItem ? 1 : 0);
}

// ---- The render thread

void EditBackgroundRender::render() {
    setpriority(PRIO_PROCESS, pid_t(gettid()), 10);  // below the interface
    for (;;) {
        if (!takeNextItem()) {
            std::unique_lock<std::mutex> list(mListLock);
            if (!mRenderArray.empty()) continue;
            std::unique_lock<std::mutex> process(mRenderProcessLock);
            // Leaving sets the state while the queue is still locked: a render
            // queued after this starts a new thread.
            if (mRenderThreadState == kRenderFinishing) {
                mRenderThreadState = kRenderIdle;
                return;
            }
            mRenderThreadState = kRenderWaiting;
            std::unique_lock<std::mutex> wait(mRenderWaitLock);
            process.unlock();
            list.unlock();
            mRenderCondition.wait(wait);
        } else {
            Item &item = *mCurrentRenderItem;
            if (mWillRender) mWillRender();
            bool abandoned;
            {
                std::lock_guard<std::mutex> list(mListLock);
                abandoned = item.abandonSave;
            }
            if (!abandoned) renderItem(item);  // no lock held while rendering
            {
                std::lock_guard<std::mutex> list(mListLock);
                mFinishedArray.push_back(std::move(mCurrentRenderItem));
            }
            KRPerformOnMainThread([alive = mAlive] {
                if (EditBackgroundRender *self = *alive) self->done();
            }, false);
        }
        std::lock_guard<std::mutex> process(mRenderProcessLock);
        if (mRenderThreadState == kRenderWaiting) mRenderThreadState = kRendering;
    }
}

// Moves the oldest waiting item to the current one; false when none waits.
bool EditBackgroundRender::takeNextItem() {
    std::lock_guard<std::mutex> list(mListLock);
    if (mRenderArray.empty()) return false;
    mCurrentRenderItem = std::move(mRenderArray.front());
    mRenderArray.pop_front();
    return true;
}

// Writes the new file at uniquePath only: the target is replaced in done.
void EditBackgroundRender::renderItem(Item &item) {
    uint32_t w = item.sourceSize.width >= 1 ? uint32_t(item.sourceSize.width) : 0;
    uint32_t h = item.sourceSize.height >= 1 ? uint32_t(item.sourceSize.height) : 0;
    if (!mCIContext || !item.uniquePath || w == 0 || h == 0) return;
    if (item.saving16Bit) {
        item.rendered = item.newImage->writeRenderedTIFF(item.uniquePath, mCIContext, item.sourceImage,
                                                         item.colorSpace, w, h, item.userData) == 0;
        return;
    }
    CGImageRef pixels = mCIContext->createCGImage(item.sourceImage, CGRectMake(0, 0, CGFloat(w), CGFloat(h)),
                                                  kCIFormatARGB8, item.colorSpace);
    if (!pixels) return;
    item.newImage->setCGImage(pixels);
    CGImageRelease(pixels);
    item.newImage->fileInfo().setFormat(item.format, false);
    item.rendered = item.newImage->exportToFile(item.uniquePath, item.userData) == 0;
}

// ---- The main thread

void EditBackgroundRender::done() {
    for (;;) {
        std::unique_ptr<Item> item;
        {
            std::lock_guard<std::mutex> lock(mListLock);
            if (mFinishedArray.empty()) return;
            item = std::move(mFinishedArray.front());
            mFinishedArray.pop_front();
        }
        finish(*item);
    }
}

void EditBackgroundRender::finish(Item &item) {
    KRPhotoInfo *photo = item.krPhotoInfo;
    KRLibraryStore *db = photo->database();
    bool placed = false;
    if (item.rendered && !item.abandonSave)
        placed = item.newImage->takeWrittenFile(item.uniquePath, item.format, db) == 0;
    else if (item.rendered)
        (db ? db->fileOperations() : KRFileOperations::direct()).removeFile(item.uniquePath);
    if (item.superseded || item.removed) return;  // a newer render, or no photo any more
    if (db) db->beginWriteTransaction();
    if (placed) record(item);
    else restore(item);
    if (db) db->endTransaction();
}

// The new image, the finished edit state and the modification date.
void EditBackgroundRender::record(Item &item) {
    KRPhotoInfo *photo = item.krPhotoInfo;
    photo->setImage(kKRImageCurrent, item.newImage, true, true);
    if (KRFileImage *other = photo->fileImage(kKRImageOther)) other->setFileInfo(item.newImage->fileInfo());
    photo->setEditState(photo->editState() == 3 ? 1 : 4, true);
    Ref<EditList> list = photo->editList();
    item.newImage->setCurrentToOriginalRotation(list ? list->rotation() : 0);
    photo->setModificationDate(KRClock::current().now(), true);
}

// No new file: the photo goes back to what it had, unless another change
// has taken its records over since the commit.
void EditBackgroundRender::restore(Item &item) {
    KRPhotoInfo *photo = item.krPhotoInfo;
    int32_t state = photo->editState();
    if (state != 3 && state != 5) return;
    photo->setEditList(item.previousList);
    photo->setEditState(item.previousState, true);
}

// A running thread is told to render what is queued and end; false when
// there is no thread.
bool EditBackgroundRender::askThreadToFinish() {
    {
        std::lock_guard<std::mutex> process(mRenderProcessLock);
        if (mRenderThreadState == kRenderIdle) return false;
        mRenderThreadState = kRenderFinishing;
    }
    std::lock_guard<std::mutex> wait(mRenderWaitLock);
    mRenderCondition.notify_one();
    return true;
}

// The thread holds mThreadQuitLock until it ends. The lock is tried rather
// than waited on with a deadline: a timed lock is not seen by the thread
// checker, which then takes the unlock for one of a lock never held.
bool EditBackgroundRender::waitForThreadEnd(double seconds) {
    const auto limit = std::chrono::duration<double>(std::isfinite(seconds) && seconds > 0 ? seconds : 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit);
    while (!mThreadQuitLock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    mThreadQuitLock.unlock();
    if (mThread.joinable()) mThread.join();
    return true;
}

bool EditBackgroundRender::finishPendingWorkWithin(double seconds) {
    askThreadToFinish();
    // It ends once it has rendered what is queued.
    if (!waitForThreadEnd(seconds)) return false;
    done();
    return true;
}

void EditBackgroundRender::finishPendingWork() {
    askThreadToFinish();
    mThreadQuitLock.lock();
    mThreadQuitLock.unlock();
    if (mThread.joinable()) mThread.join();
    done();
}

// ---- Changes of the library

void EditBackgroundRender::messageHandler(uint32_t message, SupportWord data1, SupportWord data2, SupportWord,
                                          void *self) {
    auto *photo = reinterpret_cast<KRPhotoInfo *>(data1);
    if (!photo) return;
    // Only a photo change carries the address of a change mask.
    uint64_t fields = message == kMsgPhotosChanged && data2 ? *reinterpret_cast<const uint64_t *>(data2) : 0;
    if (message == kMsgPhotosChanged || message == kMsgPhotosRemoved)
        static_cast<EditBackgroundRender *>(self)->photoChanged(photo, message, fields);
}

void EditBackgroundRender::photoChanged(KRPhotoInfo *photo, uint32_t message, uint64_t fields) {
    std::lock_guard<std::mutex> lock(mListLock);
    forEachItemLocked([&](Item &item) {
        if (item.krPhotoInfo != photo) return;
        if (message == kMsgPhotosRemoved) item.abandonSave = item.removed = true;
        else handleDBChanges(item, fields);
    });
}

void EditBackgroundRender::handleDBChanges(Item &item, uint64_t fields) {
    const uint64_t rotation = 0x2000000, fullImage = 0x400000, thumbnailer = 0x10000000, added = 0x80000000,
                   visibility = 0x20;
    bool fresh = fields & (thumbnailer | added);
    if ((fields & rotation) && (fields & fullImage) && !fresh) return;  // a turn of the full-size image
    if ((fields & added) || (fields & visibility) || ((fields & thumbnailer) && (fields & fullImage)))
        item.abandonSave = true;
}
