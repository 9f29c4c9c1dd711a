// ImageDB: adding photos, batches of additions and removals, update events.
#include "DB/ImageDB.h"

#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/DBServices.h"

#include "Utils/FilePath.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include <cfloat>
#include <chrono>
#include <thread>

inline constexpr NSStringConstant kIDBBeginUpdate{"IDBBeginUpdate"};
inline constexpr NSStringConstant kIDBEndUpdate{"IDBEndUpdate"};

KRPhotoInfo *ImageDB::_addKey(uint32_t key, const Ref<NSString> &filename, uint32_t imageType,
                              const Ref<NSString> &caption, const Ref<NSDictionary> &attributes, KRFileInfo *destFile,
                              uint32_t roll, double modifiedDate, double archiveDate, bool insert, bool buildThumbnail,
                              bool duringImport) {
    requireWriteTransaction();
    const Ref<NSString> filePath = destFile ? destFile->relativePath() : filename;
    IFFPhotoRecordPtr r(IFFPhotoRecordCreate());
    r->key = key;
    r->photoDate = r->originalPhotoDate = PhotoDateNow();
    if (roll) r->eventKey = roll;
    r->isVisible = r->isOpen = true;
    r->caption = caption;
    r->thumbnailVersion = 2;
    r->thumbCacheIndex = -1;
    r->modificationDate = modifiedDate;
    r->archiveDate = archiveDate;
    if (filePath) r->archiveFilename = filePath->lastPathComponent();
    if (filename) r->originalFilename = filename->lastPathComponent();
    r->gpsLatitude = r->gpsLongitude = double(FLT_MAX);
    IFFFileImageEntry entry;
    entry.imageType = kIFFImageFullResolution;
    entry.format = imageType;
    entry.relativePath = filePath;
    entry.aliasPath = destFile ? destFile->aliasPath() : nullptr;
    entry.fileSize = attributes ? fileSize(attributes) : 0;
    IFFPhotoRecordAddFileImage(r.get(), entry);
    KRPhotoInfo *photo = buildPhotoFromRecord(r.get());
    if (!photo) return nullptr;
    if (duringImport) photo->setImportDatabase(this);
    if (buildThumbnail && !photo->buildThumbnail(true, true, false, false, false)) {
        photo->deleteFiles(true);
        photo->release();
        return nullptr;
    }
    PhotoDate date = kPhotoDateMissing;
    if (auto meta = photo->userData()) {
        auto d = meta->dateOriginal() ? meta->dateOriginal() : meta->creationDate();
        if (d) date = PhotoDateFromDate(d);
    }
    if (date == kPhotoDateMissing) date = PhotoDateFromAbsoluteTime(modifiedDate, PhotoDateTimeZone());
    if (date == kPhotoDateMissing) date = PhotoDateNow();
    photo->setPhotoDate(date, true);
    photo->setOriginalPhotoDate(date, true);
    _addPhotoInfo(photo);
    photo->release();  // the map holds it
    return photo;
}

KRPhotoInfo *ImageDB::addKey(uint32_t key, const Ref<NSString> &caption, const Ref<NSDictionary> &attributes,
                             KRFileInfo *destFile, uint32_t roll, double modifiedDate, double archiveDate, bool insert,
                             bool buildThumbnail) {
    const uint32_t format = destFile ? destFile->format() : kKRFormatUnknown;
    return _addKey(key, destFile ? destFile->path(kKRPathResolveWithUI) : nullptr, format, caption, attributes, destFile,
                   roll, modifiedDate, archiveDate, insert, buildThumbnail, false);
}

KRPhotoInfo *ImageDB::addKeyDuringImport(uint32_t key, const Ref<NSString> &filename, const Ref<NSString> &caption,
                                         uint32_t roll, double modifiedDate, double archiveDate, bool insert,
                                         bool buildThumbnail) {
    return _addKey(key, filename, kKRFormatUnknown, caption, nullptr, nullptr, roll, modifiedDate, archiveDate, insert,
                   buildThumbnail, true);
}

void ImageDB::_addPhotoToUpdateRoll(KRPhotoInfo *photo) {
    beginWriteTransaction();
    if (mUpdateRoll && photo) mUpdateRoll->addPhoto(photo, true);
    endTransaction();
}

// A copy of a photo of another store (or the same) joins the update event
// under a new key, captioned as a copy; 1 in *error when its image file is
// missing.
KRPhotoInfo *ImageDB::copyPhoto(KRPhotoInfo *photo, KRRoll *roll, int *error) {
    setUpdateRoll(roll);
    KRLibraryStore *source = photo ? photo->database() : nullptr;
    if (source) source->beginTransaction();
    auto *image = photo ? dynamic_cast<KRFileImage *>(photo->image(kKRImageCurrent)) : nullptr;
    if (source) source->endTransaction();
    if (image) image->requestData();  // a network image is fetched
    return copyAndAddPhoto(photo, error);
}

KRPhotoInfo *ImageDB::copyAndAddPhoto(KRPhotoInfo *photo, int *error) {
    beginTransaction();
    Ref<NSString> path = photo ? photo->imagePath(2) : nullptr;
    endTransaction();
    if (!path || !FilePath::doesFileExist(path)) {
        if (error) *error = 1;
        return nullptr;
    }
    beginWriteTransaction();
    const uint32_t key = nextKeyAndIncrement();
    if (error) *error = 0;
    photo->setKey(key, true);
    photo->setEventKey(mUpdateRoll ? mUpdateRoll->key() : 0, true);
    _addPhotoInfo(photo);
    Ref<NSString> caption = photo->caption(true);
    photo->setCaption(NSString::stringWithFormat(DBLocalizedString("CopyName"_ns), caption), true, false);
    endTransaction();
    addToPendingAdd(photo);
    _addPhotoToUpdateRoll(photo);
    return photo;
}

// A queued write of the album export files reads the whole library: it runs
// before a batch of changes starts. Waits on the main thread, serving its run
// loop; the wait comes before the batch's transaction, so that the write it
// waits for can take its read transaction. A thread that already holds the
// transaction does not wait: the write could not read before it ends, and
// the main thread may be waiting for it.
void ImageDB::_waitForXML() {
    DBAlbumManager *mgr = mDocument ? mDocument->albumMgr() : nullptr;
    while (mgr && mgr->hasQueuedAlbumExportWrite())
        if (!NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, KRClock::current().now() + 0.01))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void ImageDB::beginUpdate(bool newEvent, DBAlbum *source) {
    if (!isInTransaction()) KRPerformOnMainThread([this] { _waitForXML(); }, true);
    beginWriteTransaction();
    mUpdateStart = PhotoDateNow();
    if (newEvent) startRoll();
    endTransaction();
    Ref<NSDictionary> info;
    if (source) info = NSDictionary::dictionaryWithObject(id(source), "IDBAlbum"_ns);
    NSNotificationCenter::defaultCenter()->postNotificationName(kIDBBeginUpdate, Ref<NSObject>(this), info);
}

void ImageDB::endUpdate() {
    beginWriteTransaction();
    endRoll();
    notifyPendingAdds();
    notifyPendingRemoves();
    endTransaction();
    NSNotificationCenter::defaultCenter()->postNotificationName(kIDBEndUpdate, Ref<NSObject>(this));
}

void ImageDB::startRoll() {
    beginWriteTransaction();
    auto *roll = new KRRoll();
    roll->setKey(nextKeyAndIncrement());
    roll->setDatabase(this);
    addRollToDB(roll);
    mUpdateRoll = roll;
    roll->release();
    endTransaction();
}

void ImageDB::endRoll() {
    requireWriteTransaction();
    mUpdateRoll = nullptr;
}

Ref<NSString> ImageDB::nextEmptyEventName() {
    auto text = [](const char *key, const char *fallback) {
        auto s = DBLocalizedString(NSString::stringWithUTF8String(key));
        return s && s->length() > 2 ? s : NSString::stringWithUTF8String(fallback);
    };
    auto base = text("AEmptyEvent", "New Event");
    auto numbered = text("ANumberedEmptyEvent", "New Event %1$d");
    auto taken = [&](const Ref<NSString> &name) {
        for (auto &[key, roll] : mAllRolls)
            if (auto n = roll->displayName(true, true); n && n->caseInsensitiveCompare(name) == NSOrderedSame) return true;
        return false;
    };
    if (!taken(base)) return base;
    for (int i = 2; i < 2000; ++i)
        if (auto name = NSString::stringWithFormat(numbered, i); !taken(name)) return name;
    return base;
}

void ImageDB::addToPendingAdd(KRPhotoInfo *photo) {
    requireWriteTransaction();
    if (!mPendingAdd) mPendingAdd = KRPhotoListNew();
    KRPhotoListAddPhoto(mPendingAdd, photo);
}

void ImageDB::addToPendingRemove(KRPhotoInfo *photo) {
    requireWriteTransaction();
    if (!mPendingRemove) mPendingRemove = KRPhotoListNew();
    photo->retain();
    KRPhotoListAddPhoto(mPendingRemove, photo);
}

void ImageDB::removeFromPendingAdd(KRPhotoInfo *photo) {
    requireWriteTransaction();
    if (mPendingAdd) KRPhotoListRemove(mPendingAdd, photo);
}

void ImageDB::notifyPendingAdds() {
    requireWriteTransaction();
    if (!KRPhotoListCount(mPendingAdd)) return;
    KRPhotoList *copy = KRPhotoListNewCopy(mPendingAdd);
    KRPhotoListRemoveAll(mPendingAdd);
    for (int32_t i = 0; i < KRPhotoListCount(copy); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(copy, i);
        MessageSenderSend(&mMessageSender, kMsgPhotosAdded, SupportWord(photo), SupportWord(this), 0);
        photo->addPendingChanges(~uint64_t(0));
    }
    KRPhotoListDelete(copy);
}

void ImageDB::notifyPendingRemoves() {
    requireWriteTransaction();
    if (!KRPhotoListCount(mPendingRemove)) return;
    KRPhotoList *copy = KRPhotoListNewCopy(mPendingRemove);
    KRPhotoListRemoveAll(mPendingRemove);
    for (int32_t i = 0; i < KRPhotoListCount(copy); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(copy, i);
        photo->setRemoved(true);
        MessageSenderSend(&mMessageSender, kMsgPhotosRemoved, SupportWord(photo), SupportWord(this), 0);
        if (photo->isVisible()) continue;
        if (KRRoll *roll = photo->eventKey() ? rollForKey(photo->eventKey()) : nullptr) {
            KRPhotoListRemove(roll, photo);
            if (roll->count() == 0) removeRollFromDB(roll);
        }
        photo->deleteFiles(true);
        mModifiedPhotos.erase(photo);
        _removePhotoFromMap(photo->key());
    }
    for (int32_t i = KRPhotoListCount(copy) - 1; i >= 0; --i) KRPhotoListPhotoAtIndex(copy, i)->release();
    KRPhotoListDelete(copy);
}
