#include "images/HiResManager.h"

#include "Utils/PreferenceKeys.h"
#include "images/ImageHost.h"
#include "model/KRImage.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <algorithm>

KR_DEFINE_CLASS(HiResManager, NSObject)

namespace {

constexpr int32_t kOtherImage = 7, kCurrentImage = 6;
constexpr int64_t kMiB = 1 << 20;

bool contains(const std::vector<KRPhotoInfo *> &list, KRPhotoInfo *photo) {
    return std::find(list.begin(), list.end(), photo) != list.end();
}

void erase(std::vector<KRPhotoInfo *> &list, KRPhotoInfo *photo) {
    list.erase(std::remove(list.begin(), list.end(), photo), list.end());
}

}  // namespace

int64_t HiResManager::budgetForMegabytes(uint64_t megabytes) {
    if (megabytes < 128) return 22 * kMiB;
    if (megabytes < 256) return 44 * kMiB;
    if (megabytes < 512) return 66 * kMiB;
    return int64_t(double(megabytes) * 0.15) * kMiB;
}

HiResManager::HiResManager() : mCacheLimit(budgetForMegabytes(PreferenceKeys::megsOfPhysicalMemory())) {
    mCloseObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        kDBDocumentWillClose, nullptr, [this](NSNotification *n) { _docEjected(n); });
}

HiResManager::~HiResManager() {
    NSNotificationCenter::defaultCenter()->removeObserver(mCloseObserver.get());
    disableThreads();
}

Ref<HiResManager> HiResManager::defaultManager() {
    static Ref<HiResManager> manager = makeRef<HiResManager>();
    return manager;
}

int64_t HiResManager::countedSize(KRPhotoInfo *photo) {
    KRImage *image = photo->image(kOtherImage);
    CGImageRef pixels = image ? image->cgImage() : nullptr;
    return pixels ? int64_t(CGImageGetHeight(pixels)) * int64_t(CGImageGetBytesPerRow(pixels)) : 0;
}

void HiResManager::dropPixels(KRPhotoInfo *photo) {
    if (KRImage *image = photo->image(kOtherImage)) image->setCGImage(nullptr);
}

void HiResManager::loadPhoto(KRPhotoInfo *photo) {
    if (!photo) return;
    KRImage *image = photo->image(kOtherImage);
    if (photo->eventKey() == 0 || (image && image->isAvailable())) {
        mLastPhoto = photo;
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        if (!contains(mToBeLoaded, photo)) mToBeLoaded.push_back(photo);
    }
    startThreads();
}

void HiResManager::unloadPhoto(KRPhotoInfo *photo) {
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        mToBeUnloaded.push_back(photo);
        erase(mToBeLoaded, photo);
    }
    startThreads();
}

void HiResManager::unloadPhotoNow(KRPhotoInfo *photo) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    dropPixels(photo);
    _removePhotoFromLoaded(photo);
    erase(mToBeLoaded, photo);
    erase(mToBeUnloaded, photo);
}

void HiResManager::unloadPhotos(const std::vector<KRPhotoInfo *> &photos) {
    for (auto it = photos.rbegin(); it != photos.rend(); ++it) unloadPhotoNow(*it);
}

void HiResManager::unloadAllPhotos() { unloadPhotos(loadedPhotos()); }

void HiResManager::clearToBeLoaded() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mToBeLoaded.clear();
}

std::vector<KRPhotoInfo *> HiResManager::loadedPhotos() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return mLoaded;
}

size_t HiResManager::toBeLoadedCount() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return mToBeLoaded.size();
}

void HiResManager::startThreads() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mRunning || (mThreadState & kStateDisabled)) return;
    mRunning = true;
    mThreadState &= ~kStateNoThread;
    Ref<HiResManager> self(this);
    NSThread::detachNewThreadWithBlock([self] { self->threadedLoadHiRes(); }, "hi-res loader");
}

void HiResManager::threadedLoadHiRes() {
    bool more;
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        more = !mToBeLoaded.empty() || mCacheSize > mCacheLimit || !mLoaded.empty();
    }
    while (more && !(mThreadState & kStateDisabled)) {
        if (mCacheSize > mCacheLimit) _unloadImages();
        KRPhotoInfo *photo = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(mLock);
            if (!mToBeLoaded.empty()) photo = mToBeLoaded.front(), mToBeLoaded.erase(mToBeLoaded.begin());
        }
        if (photo) {
            KRLibraryStore *library = photo->database();
            if (library) library->beginTransaction();
            KRImage *image = photo->image(kOtherImage);
            bool available = image && image->isAvailable();
            if (library) library->endTransaction();
            if (!available) {
                photo->loadImage(mInSizedMode ? kOtherImage : kCurrentImage, false, false, false);
                NSNotificationCenter::defaultCenter()->postNotificationOnMainThread(
                    NSNotification::notificationWithName(kHRLoadedNotification, photo->objcProxy(), nullptr), true);
                if (library) library->beginTransaction();
                addLoadedPhoto(photo);
                if (library) library->endTransaction();
            }
        }
        std::lock_guard<std::recursive_mutex> guard(mLock);
        more = !mToBeLoaded.empty() && !(mThreadState & kStateDisabled);
        mRunning = more;
    }
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mRunning = false;
    mThreadState |= kStateNoThread;
}

void HiResManager::addLoadedPhoto(KRPhotoInfo *photo) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!contains(mLoaded, photo)) {
        int64_t size = countedSize(photo);
        mCountedSizes[photo] = size;
        mCacheSize += size;
        mLoaded.push_back(photo);
    }
    erase(mToBeUnloaded, photo);
}

void HiResManager::_removePhotoFromLoaded(KRPhotoInfo *photo) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!contains(mLoaded, photo)) return;
    mCacheSize -= mCountedSizes[photo];
    mCountedSizes.erase(photo);
    erase(mLoaded, photo);
}

void HiResManager::_unloadImages() {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    std::vector<KRPhotoInfo *> kept;
    auto keep = [&](KRPhotoInfo *photo) {
        erase(mLoaded, photo);
        kept.push_back(photo);
    };
    while (mCacheSize > mCacheLimit && (!mToBeUnloaded.empty() || !mLoaded.empty())) {
        if (!mToBeUnloaded.empty()) {
            KRPhotoInfo *photo = mToBeUnloaded.front();
            mToBeUnloaded.erase(mToBeUnloaded.begin());
            if (contains(mToBeLoaded, photo)) keep(photo);
            else _removePhotoFromLoaded(photo), dropPixels(photo);
        } else {
            KRPhotoInfo *photo = mLoaded.front();
            KRImage *image = photo->image(kOtherImage);
            if ((image && image->lockCount() > 0) || contains(mToBeLoaded, photo)) keep(photo);
            else _removePhotoFromLoaded(photo), dropPixels(photo);
        }
    }
    for (KRPhotoInfo *photo : kept)
        if (!contains(mLoaded, photo)) mLoaded.push_back(photo);
}

void HiResManager::disableThreads() {
    mThreadState |= kStateStopped | kStateDisabled;
    NSRunLoop::runUntil([this] { return (mThreadState & kStateNoThread) != 0; }, KRTimeIntervalForever,
                        NSDefaultRunLoopMode);
}

void HiResManager::startProcessing() {
    mThreadState &= ~kStateStopped;
    if (KRPhotoInfo *photo = mLastPhoto) {
        mLastPhoto = nullptr;
        loadPhoto(photo);
    }
}

void HiResManager::_docEjected(NSNotification *notification) {
    disableThreads();
    NSObject *document = notification->object().get();
    auto ofClosing = [&](KRPhotoInfo *photo) {
        return photo && document && ImageHost::shared().documentOf(photo->database()) == document;
    };
    std::lock_guard<std::recursive_mutex> guard(mLock);
    for (KRPhotoInfo *photo : std::vector<KRPhotoInfo *>(mLoaded))
        if (ofClosing(photo)) _removePhotoFromLoaded(photo);
    for (auto *list : {&mToBeLoaded, &mToBeUnloaded})
        list->erase(std::remove_if(list->begin(), list->end(), ofClosing), list->end());
    if (ofClosing(mLastPhoto)) mLastPhoto = nullptr;
}
