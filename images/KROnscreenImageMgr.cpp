#include "images/KROnscreenImageMgr.h"

#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"

#include <cmath>

KR_DEFINE_CLASS(KROnscreenImageMgr, NSObject)
KR_METHODS(KROnscreenImageMgr) { cls.addMethod("imageLoaded:", &KROnscreenImageMgr::imageLoaded); }

namespace {
NSSize saneSize(NSSize size) { return std::isnan(size.width) || std::isnan(size.height) ? NSSize{0, 0} : size; }
bool sameSize(NSSize a, NSSize b) { return a.width == b.width && a.height == b.height; }
bool isFullSize(NSSize size) { return size.width == 0 && size.height == 0; }

void hold(KRFileImage *image) {
    if (image) image->retain(), image->lockPixels();
}
}  // namespace

KROnscreenImageMgr::KROnscreenImageMgr() : mLoader(makeRef<KRBackgroundImageLoader>()) {
    mLoader->setDelegate(this, SEL("imageLoaded:"));
}

KROnscreenImageMgr::~KROnscreenImageMgr() {
    mLoader->signalThreadsToDie();
    mLoader->waitForThreadsToDie();
    clearAllLoadedPhotos();
}

int32_t KROnscreenImageMgr::indexOfRecordWithInfo(KRPhotoInfo *photo, NSSize size) const {
    if (!photo) return -1;
    for (size_t i = 0; i < mPhotoArray.size(); ++i)
        if (mPhotoArray[i].photo == photo && sameSize(mPhotoArray[i].size, size)) return int32_t(i);
    return -1;
}

void KROnscreenImageMgr::releaseImageForRecord(Record &record) {
    if (!record.image || (record.state != 0 && record.state != 2 && record.state != 4)) return;
    record.image->unlockPixels(true, false);
    record.image->release();
    record.image = nullptr;
    record.state = 0;
}

void KROnscreenImageMgr::preloadPhoto(KRPhotoInfo *photo, NSSize size, int32_t priority, bool allowRAW,
                                      bool allowAliasUI, bool forceOriginal) {
    size = saneSize(size);
    if (!photo || indexOfRecordWithInfo(photo, size) >= 0 || !photo->image(kKRImageCurrent)) return;
    KRFileImage *image = nullptr;
    if (!mLoader->queuePhotoInfoForLoad(photo, &image, priority, size, allowRAW, allowAliasUI, forceOriginal)) return;
    hold(image);
    mPhotoArray.insert(mPhotoArray.begin(), Record{photo, size, image, image ? 0 : 8, allowRAW});
}

KRFileImage *KROnscreenImageMgr::loadedImageOrStartLoadForPhoto(KRPhotoInfo *photo, int32_t priority, NSSize size,
                                                                bool allowRAW, bool allowAliasUI, bool forceOriginal) {
    if (!photo) return nullptr;
    size = saneSize(size);
    int32_t index = indexOfRecordWithInfo(photo, size);
    if (index < 0) {
        preloadPhoto(photo, size, priority, allowRAW, allowAliasUI, forceOriginal);
        return nullptr;
    }
    Record &record = mPhotoArray[size_t(index)];
    if (record.state == 4) record.state = record.image && record.image->isAvailable() ? 2 : 0;
    KRFileImage *result = nullptr;
    if (record.state == 2) result = record.image;
    else if (record.state == 0) mLoader->ensureInfo(photo, priority, size);
    Record moved = record;
    mPhotoArray.erase(mPhotoArray.begin() + index);
    mPhotoArray.insert(mPhotoArray.begin(), moved);
    return result;
}

KRFileImage *KROnscreenImageMgr::loadedImageForPhoto(KRPhotoInfo *photo, NSSize size) {
    int32_t index = indexOfRecordWithInfo(photo, saneSize(size));
    return index >= 0 && mPhotoArray[size_t(index)].state == 2 ? mPhotoArray[size_t(index)].image : nullptr;
}

bool KROnscreenImageMgr::hasLoadedImageForPhoto(KRPhotoInfo *photo, NSSize size) {
    return indexOfRecordWithInfo(photo, saneSize(size)) >= 0;
}

void KROnscreenImageMgr::queueLoadForScreenRAW(KRPhotoInfo *photo, KRFileImage *fromImage, NSSize size) {
    if (!fromImage || !fromImage->cgImage()) return;
    if (indexOfRecordWithInfo(photo, size) < 0) mPhotoArray.insert(mPhotoArray.begin(), Record{photo, size, nullptr, 0, true});
    mLoader->queuePhotoSecondaryLoad(photo, size, fromImage);
}

void KROnscreenImageMgr::imageLoaded(const Ref<KRImageCapsule> &capsule) {
    for (size_t i = 0; capsule->fileImage() && i < mPhotoArray.size(); ++i) {
        Record &record = mPhotoArray[i];
        if (record.image != capsule->fileImage()) continue;
        if (record.state == 4) {  // released while it was decoded
            record.state = 2;
            releaseLoadedImageForInfo(record.photo, record.size);
        } else {
            record.state = 2;
            if (mDelegate) isFullSize(record.size) ? mDelegate->loadedFullResImage(record.image, record.photo)
                                                  : mDelegate->loadedImage(record.image, record.photo);
        }
        return;
    }
    KRFileImage *scaled = capsule->secondaryImage();
    if (!scaled || !scaled->cgImage()) return;
    NSSize size{CGFloat(CGImageGetWidth(scaled->cgImage())), CGFloat(CGImageGetHeight(scaled->cgImage()))};
    int32_t index = indexOfRecordWithInfo(capsule->photoInfo(), size);
    if (index < 0) return;
    Record &record = mPhotoArray[size_t(index)];
    KRFileImage *previous = record.image;
    hold(scaled);
    record.image = scaled, record.state = 2;
    if (mDelegate) mDelegate->loadedImage(scaled, record.photo);
    if (previous) previous->unlockPixels(true, false), previous->release();
}

void KROnscreenImageMgr::releaseLoadedImageForInfo(KRPhotoInfo *photo, NSSize size) {
    int32_t index = indexOfRecordWithInfo(photo, saneSize(size));
    if (index < 0) return;
    Record &record = mPhotoArray[size_t(index)];
    bool outstanding = record.image ? record.state != 2 : record.state != 8;
    if (outstanding && !mLoader->removeInfo(photo, record.size)) {
        record.state = 4;  // a thread decodes it: released when it arrives
        return;
    }
    releaseImageForRecord(record);
    mPhotoArray.erase(mPhotoArray.begin() + index);
}

void KROnscreenImageMgr::synchCache() {
    for (size_t i = mPhotoArray.size(); i-- > 0;) {
        if (i >= mPhotoArray.size()) continue;
        Record record = mPhotoArray[i];
        if (!mDelegate || !mDelegate->stillNeed(record.photo, record.size))
            releaseLoadedImageForInfo(record.photo, record.size);
    }
}

void KROnscreenImageMgr::clearAllLoadedPhotosForInfo(KRPhotoInfo *photo) {
    for (size_t i = mPhotoArray.size(); i-- > 0;)
        if (mPhotoArray[i].photo == photo) {
            releaseImageForRecord(mPhotoArray[i]);
            mPhotoArray.erase(mPhotoArray.begin() + long(i));
        }
}

void KROnscreenImageMgr::clearAllLoadedPhotos() {
    for (auto &record : mPhotoArray) releaseImageForRecord(record);
    mPhotoArray.clear();
}

void KROnscreenImageMgr::clearOutCachesAndCleanup() {
    mLoader->signalThreadsToDie();
    clearAllLoadedPhotos();
}

void KROnscreenImageMgr::photoChanged(KRPhotoInfo *photo, uint64_t mask) {
    uint32_t m = uint32_t(mask);
    if ((m & 0x2000000) && !(m & 0x10000000) && (m & 0x400000) && !(m & 0x80000000)) {
        for (auto &record : mPhotoArray)
            if (record.photo == photo && record.image && mDelegate) mDelegate->imageRotated(record.image, photo);
    } else if ((m & 0x80000000) || ((m & 0x10000000) && (m & 0x400000))) {
        mRevertInfo = photo;
    } else if (!(m & 0x20) && !(m & 0x10000000) && (m & 0x400000)) {
        for (auto record : std::vector<Record>(mPhotoArray))
            if (record.photo == photo && record.state == 8) {
                releaseLoadedImageForInfo(photo, record.size);
                if (!isFullSize(record.size)) preloadPhoto(photo, record.size, 2, record.loadedRAW, false, false);
            }
        if (mDelegate) mDelegate->infoChanged(photo);
    }
}

void KROnscreenImageMgr::dbDoneWithChanges() {
    KRPhotoInfo *photo = mRevertInfo;
    mRevertInfo = nullptr;
    if (!photo) return;
    for (auto record : std::vector<Record>(mPhotoArray.rbegin(), mPhotoArray.rend())) {
        if (record.photo != photo || record.state != 2) continue;
        if (mDelegate) mDelegate->infoReverted(photo);
        releaseLoadedImageForInfo(photo, record.size);
        if (!isFullSize(record.size)) preloadPhoto(photo, record.size, 2, record.loadedRAW, false, false);
    }
}
