#include "images/KROnscreenImageMgr.h"

#include "model/AlbumInterface.h"
#include "model/KRImage.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSLog.h"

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

KROnscreenImageMgr::~KROnscreenImageMgr() {
    if (mLoader) mLoader->setDelegate(nullptr, SEL());  // loads still on their way find nobody
    clearOutCachesAndCleanup();
    if (mLoader) mLoader->waitForThreadsToDie();
    destroyReceivers();
}

void KROnscreenImageMgr::initializeBackgroundImageLoader(int32_t processors) {
    if (mLoader) return;
    mLoader = makeRef<KRBackgroundImageLoader>(processors);
    mLoader->setDelegate(this, SEL("imageLoaded:"));
}

namespace {
KROnscreenAlbumHost gNeutralAlbumHost;
KROnscreenAlbumHost *gAlbumHost = &gNeutralAlbumHost;
}  // namespace

KROnscreenAlbumHost &KROnscreenAlbumHost::shared() { return *gAlbumHost; }
void KROnscreenAlbumHost::setShared(KROnscreenAlbumHost *host) { gAlbumHost = host ? host : &gNeutralAlbumHost; }

// ---- Change messages

void KROnscreenImageMgr::createReceivers() {
    if (mReceiversMade) return;
    MessageReceiverInit(&mMessageReceiver, &KROnscreenImageMgr::dbMessage, this);
    MessageReceiverInit(&mAlbumMessageReceiver, &KROnscreenImageMgr::albumMessage, this);
    MessageReceiverDisable(&mMessageReceiver);
    MessageReceiverDisable(&mAlbumMessageReceiver);
    mReceiversMade = true;
}

void KROnscreenImageMgr::linkReceivers(AlbumInterface *album, KRLibraryStore *db) {
    if (!mReceiversMade) return;
    if (MessageSender *sender = db ? db->messageSender() : nullptr) {
        MessageSenderAddReceiver(sender, &mMessageReceiver);
        MessageReceiverEnable(&mMessageReceiver);
    }
    if (!album) return;
    MessageReceiverEnable(&mAlbumMessageReceiver);
    if (MessageSender *sender = KROnscreenAlbumHost::shared().messageSenderOf(album))
        MessageSenderAddReceiver(sender, &mAlbumMessageReceiver);
}

void KROnscreenImageMgr::disableReceivers() {
    if (!mReceiversMade) return;
    if (MessageReceiverIsEnabled(&mMessageReceiver)) MessageReceiverDisable(&mMessageReceiver);
    if (MessageReceiverIsEnabled(&mAlbumMessageReceiver)) MessageReceiverDisable(&mAlbumMessageReceiver);
}

void KROnscreenImageMgr::destroyReceivers() {
    if (!mReceiversMade) return;
    disableReceivers();
    MessageReceiverDispose(&mMessageReceiver);
    MessageReceiverDispose(&mAlbumMessageReceiver);
    mReceiversMade = false;
}

void KROnscreenImageMgr::dbMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord,
                                   void *manager) {
    auto *self = static_cast<KROnscreenImageMgr *>(manager);
    if (message == kMsgPhotosChanged && data1 && data2)
        self->photoChanged(reinterpret_cast<KRPhotoInfo *>(data1), *reinterpret_cast<const uint64_t *>(data2));
    else if (message == kMsgDone)
        self->mProcessingDelete ? self->photosDeleted() : self->dbDoneWithChanges();
}

void KROnscreenImageMgr::albumMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord,
                                      void *manager) {
    auto *self = static_cast<KROnscreenImageMgr *>(manager);
    auto *album = reinterpret_cast<AlbumInterface *>(data1);
    AlbumInterface *current = self->currentAlbum();
    if (message == kMsgDone) {
        if (album && album == current && self->mProcessingDelete) self->photosDeleted();
        return;
    }
    if (message != kMsgAlbumChanged || !data2) return;
    const uint32_t mask = uint32_t(*reinterpret_cast<const uint64_t *>(data2));
    if ((mask & 0x2000) && album == current)
        self->setIsProcessingDelete(true);
    else if ((mask & 0x1000) && current && album == KROnscreenAlbumHost::shared().trashAlbumOf(current))
        self->setIsProcessingDelete(true);
    else if ((mask & 0x4000) && album == current)
        self->albumContentsChanged();
}

int32_t KROnscreenImageMgr::indexOfRecordWithInfo(KRPhotoInfo *photo, NSSize size) const {
    if (!photo) return -1;
    for (size_t i = 0; i < mPhotoArray.size(); ++i)
        if (mPhotoArray[i].photo == photo && sameSize(mPhotoArray[i].size, size)) return int32_t(i);
    return -1;
}

int32_t KROnscreenImageMgr::indexOfAnyRecordWithInfo(KRPhotoInfo *photo, bool screenOnLoaded, bool fullSizeOkay,
                                                     bool rawOkay) const {
    for (size_t i = 0; photo && i < mPhotoArray.size(); ++i) {
        const Record &record = mPhotoArray[i];
        if (record.photo != photo || (screenOnLoaded && record.state != 2) ||
            (!fullSizeOkay && isFullSize(record.size)) ||
            (!rawOkay && record.loadedRAW && photo->hasRevertableOriginal()))
            continue;
        return int32_t(i);
    }
    return -1;
}

int32_t KROnscreenImageMgr::indexOfThumbWithInfo(KRPhotoInfo *photo) const {
    for (size_t i = 0; i < mThumbArray.size(); ++i)
        if (mThumbArray[i].photo == photo) return int32_t(i);
    return -1;
}

int32_t KROnscreenImageMgr::indexOfRecordWithImage(const KRFileImage *image) const {
    for (size_t i = 0; image && i < mPhotoArray.size(); ++i)
        if (mPhotoArray[i].image == image) return int32_t(i);
    return -1;
}

KROnscreenImageMgr::Record *KROnscreenImageMgr::createRecordForInfo(KRPhotoInfo *photo, NSSize size) {
    return &*mPhotoArray.insert(mPhotoArray.begin(), Record{photo, size, nullptr, 0, false, {}, false});
}

KROnscreenImageMgr::Record *KROnscreenImageMgr::createThumbForInfo(KRPhotoInfo *photo) {
    mThumbArray.push_back(Record{photo, NSSize{0, 0}, nullptr, 0, false, {}, false});
    return &mThumbArray.back();
}

void KROnscreenImageMgr::releaseImageForRecord(Record *record) {
    if (!record || !record->image || (record->state != 0 && record->state != 2 && record->state != 4)) return;
    record->image->unlockPixels(true, false);
    record->image->release();
    record->image = nullptr;
    record->state = 0;
}

void KROnscreenImageMgr::preloadPhoto(KRPhotoInfo *photo, NSSize size, int32_t priority, bool allowRAW,
                                      bool allowAliasUI, bool forceOriginal) {
    size = saneSize(size);
    if (!mLoader || !photo || indexOfRecordWithInfo(photo, size) >= 0 || !photo->image(kKRImageCurrent)) return;
    KRFileImage *image = nullptr;
    if (!mLoader->queuePhotoInfoForLoad(photo, &image, priority, size, allowRAW, allowAliasUI, forceOriginal)) return;
    hold(image);
    Record *record = createRecordForInfo(photo, size);
    record->image = image;
    record->state = image ? 0 : 8;
    record->loadedRAW = allowRAW;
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
    else if (record.state == 0) bumpPriorityOfInfo(photo, size, priority, allowRAW);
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

void KROnscreenImageMgr::bumpPriorityOfInfo(KRPhotoInfo *photo, NSSize size, int32_t priority, bool) {
    if (mLoader) mLoader->ensureInfo(photo, priority, size);
}

void KROnscreenImageMgr::queueLoadForScreenRAW(KRPhotoInfo *photo, KRFileImage *fromImage, NSSize size) {
    if (!mLoader || !fromImage || !fromImage->cgImage()) return;
    if (indexOfRecordWithInfo(photo, size) < 0) createRecordForInfo(photo, size)->loadedRAW = true;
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
    if (outstanding && mLoader && !mLoader->removeInfo(photo, record.size)) {
        record.state = 4;  // a thread decodes it: released when it arrives
        return;
    }
    releaseImageForRecord(&record);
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
    for (int32_t i; (i = indexOfAnyRecordWithInfo(photo, false, true)) >= 0;) {
        releaseImageForRecord(&mPhotoArray[size_t(i)]);
        mPhotoArray.erase(mPhotoArray.begin() + i);
    }
}

// The placards' thumbnail records go with their progress indicators.
void KROnscreenImageMgr::clearAllLoadedPhotos() {
    for (auto &record : mPhotoArray) releaseImageForRecord(&record);
    mPhotoArray.clear();
    while (!mThumbArray.empty()) releaseThumbRecord(mThumbArray.size() - 1);
}

void KROnscreenImageMgr::clearOutCachesAndCleanup() {
    if (mLoader) mLoader->signalThreadsToDie();
    clearAllLoadedPhotos();
}

void KROnscreenImageMgr::installImagesLoadedWithMgr(KROnscreenImageMgr *other) {
    if (!other || other == this) return;
    for (const Record &theirs : other->photoArray()) {
        Record *record = createRecordForInfo(theirs.photo, theirs.size);
        record->image = theirs.image;
        record->state = theirs.state;
        record->loadedRAW = theirs.loadedRAW;
        hold(record->image);
    }
}

void KROnscreenImageMgr::cacheStatus() const {
    NSLog("KROnscreenMgr: Cache count %i"_ns, int(mPhotoArray.size()));
    for (const Record &record : mPhotoArray)
        NSLog("KROnscreenMgr: Info %@ size %f, %f image %p"_ns, record.photo ? record.photo->caption(true) : nullptr,
              double(record.size.width), double(record.size.height), static_cast<const void *>(record.image));
}

// The mask's low word, tested in this order; the first match wins.
void KROnscreenImageMgr::photoChanged(KRPhotoInfo *photo, uint64_t mask) {
    const uint32_t m = uint32_t(mask);
    if ((m & 0x2000000) && !(m & 0x10000000) && (m & 0x400000) && !(m & 0x80000000))
        photoInfoRotated(photo);
    else if (m & 0x80000000)
        recReverted(photo);
    else if (m & 0x20)  // visibility
        setIsProcessingDelete(true);
    else if (m & 0x10000000) {
        if (m & 0x400000) recReverted(photo);
    } else if (m & 0x400000)
        imageChanged(photo);
}

void KROnscreenImageMgr::photoInfoRotated(KRPhotoInfo *photo) {
    std::vector<Record> records = mPhotoArray;  // each image held while the delegate hears of it
    for (const Record &record : records) hold(record.image);
    for (const Record &record : records) {
        if (record.photo != photo || !record.image) continue;
        record.image->setRotation(photo->imageRotation(kKRImageCurrent));
        if (mDelegate) mDelegate->imageRotated(record.image, photo);
    }
    for (const Record &record : records)
        if (record.image) record.image->unlockPixels(true, false), record.image->release();
}

void KROnscreenImageMgr::imageChanged(KRPhotoInfo *photo) {
    for (const Record &record : std::vector<Record>(mPhotoArray)) {
        if (record.photo != photo) continue;
        if (record.state == 8) {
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
        const bool raw = mDelegate ? mDelegate->shouldLoadRAW(photo).value_or(record.loadedRAW) : record.loadedRAW;
        if (!isFullSize(record.size)) preloadPhoto(photo, record.size, 2, raw, false, false);
    }
}

// Reports, then releases, the records whose photo left the album shown (and,
// with hiddenToo, those whose photo is no longer visible: reported only);
// then lets the delegate say what else it still needs.
void KROnscreenImageMgr::dropRecordsLeaving(bool hiddenToo) {
    AlbumInterface *album = currentAlbum();
    if (album && !KROnscreenAlbumHost::shared().isImportAlbum(album)) {
        std::vector<Record> gone;
        for (const Record &record : mPhotoArray) {
            const bool left = !album->containsPhoto(record.photo);
            if (left || (hiddenToo && !record.photo->isVisible())) {
                if (mDelegate) mDelegate->infoDeleted(record.photo);
                if (left) gone.push_back(record);
            }
        }
        for (const Record &record : gone) releaseLoadedImageForInfo(record.photo, record.size);
    }
    synchCache();
}

void KROnscreenImageMgr::albumContentsChanged() { dropRecordsLeaving(false); }

void KROnscreenImageMgr::photosDeleted() {
    mProcessingDelete = false;
    dropRecordsLeaving(true);
}
