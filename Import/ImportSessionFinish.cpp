// The end of an import session, on the main thread: the completed photos
// committed in one write transaction (one event per roll, the files moved
// in from the import folder), the sources deleted when asked for, the
// import folder removed and the end announced.
#include "Import/ImportSession2.h"

#include "DB/DBAlert.h"
#include "Album/Album.h"
#include "Album/AlbumKeywords.h"
#include "Album/AlbumMgr.h"
#include "Album/KeywordMgr.h"
#include "Key/KeyMgr.h"
#include "DB/ImageDB.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Import/ImportAlbum.h"
#include "Import/ImportFiles.h"
#include "Import/ImportPlaceLookups.h"
#include "Import/ImportTask.h"
#include "Import/ImportUtils.h"
#include "Utils/FilePath.h"
#include "Utils/KRLogger.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringConversions.h"
#include "Utils/StringUtil.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"
#include "platform/ImageIO/CGImageProperties.h"
#include "platform/ImageIO/ImageIO.h"

#include <cmath>
#include <set>

#include <unistd.h>

namespace {

constexpr uint64_t kLibraryAlbumGroup = 0x1;

void post(const char *name, const id &object, const Ref<NSDictionary> &info = nullptr) {
    NSNotificationCenter::defaultCenter()->postNotificationName(NSString::stringWithUTF8String(name), object, info);
}

// The fatal failures' alerts, by error code.
struct FatalAlert {
    int32_t error;
    const char *title;
    const char *message;
};
constexpr FatalAlert kFatalAlerts[] = {
    {0, "ICReadFromDisk", "ICReadFromDiskMsg"},
    {1, "ICReadFromDevice", "ICReadFromDeviceMsg"},
    {2, "ICReadFromDisk", "ICReadFromDiskMsg"},
    {3, "ICOutOfSpace", "ICOutOfSpaceMsg"},
};

}  // namespace

void ImportSession2::_finishImport() {
    const double started = NSDate::timeIntervalSinceReferenceDateNow();
    mExistingKeysAndOriginalFileNames = nullptr;
    bool failedShown = false;
    if (!mCancelled && !mFatalFailure) {
        int32_t completed = 0;
        for (const ImportPhoto *photo : mImportedPhotos) completed += photo->completed;
        auto twice = NSNumber::numberWithInt(2 * completed);
        notifyImportFinishing(NSDictionary::dictionaryWithObjectsAndKeys(twice, "total"_ns, twice, "remaining"_ns));
        // Place answers wait until the photos are in.
        ImportPlaceLookups *places = ImportPlaces();
        if (places) places->lock();
        mImageDB->beginWriteTransaction();
        mImageDB->beginUpdate(false);
        for (const Ref<ImportRoll> &roll : mRolls) finishImportingRoll(roll.get());
        mImageDB->endUpdate();
        if (!mHolderKeys.empty()) {
            addPhotosToDestinationAlbum();
            addPhotosToLastImportAlbum();
            showNewPhotos();
        }
        mImageDB->endTransaction();
        holdImportedPhotos();
        if (places) places->unlock();
        if (mIsDeviceImport) failedShown = askToDeleteOriginals(completed);
        if (mDeleteSource) deleteSources();
    }
    detectFacesAndResume();
    removeImportFolder();
    const double now = NSDate::timeIntervalSinceReferenceDateNow();
    KRLoggerLog("Import"_ns, "Timing"_ns, 5, __FILE__, __LINE__, "Import finish took %0.3f seconds"_ns, now - started);
    KRLoggerLog("Import"_ns, "Timing"_ns, 5, __FILE__, __LINE__, "Import took %0.3f seconds"_ns, now - mStartTime);
    for (const ImportPhoto *photo : mImportedPhotos)
        if (photo->committedKey) mOutcome.committed.push_back(photo->sourcePath->UTF8String());
    mOutcome.failed = failedFilePaths();
    notifyImportCompleted();
    if (mFatalFailure) {
        for (const FatalAlert &alert : kFatalAlerts)
            if (alert.error == mImportError) DBRunAlert(alert.title, alert.message, {"OK"});
    } else if (!failedShown) {
        displayFailedFilePathsRightNow();
    }
    endSession();
}

void ImportSession2::endSession() {
    // The store's own imports: its files go only when every one came in.
    const bool whole = !mCancelled && !mFailed && !mStopped && mOutcome.failed.empty() &&
                       (!mDeleteSource || mOutcome.deleted.size() == mOutcome.committed.size());
    if (mImageDB && whole) mImageDB->importFinished(mReference);
    else if (mImageDB) mImageDB->importCanceled(mReference);
    _removeSourceAlbum();
    if (mCameraAlbum) mCameraAlbum->setImporting(false);
    leaveTerminateQueue();
    Ref<ImportSession2> keep = std::move(mSelf);
    notifyPostImport();
}

short ImportSession2::_validateOrientation(short orientation) {
    return orientation == 6 || orientation == 8 || orientation == 3 ? orientation : 1;
}

void ImportSession2::notifyImportFinishing(const Ref<NSDictionary> &info) { post("ICImportFinishing", this, info); }

void ImportSession2::notifyImportCompleted() { post("ICImportDone", this); }

void ImportSession2::notifyDeletingSourceImages() { post("ICImportDeletingSourceImages", nullptr); }

void ImportSession2::notifyPostImport() { post("ICPostImport", nullptr); }

void ImportSession2::finishImportingRoll(ImportRoll *roll) {
    roll->findNaturalRollDate();
    mImageDB->startRoll();
    KRRoll *event = mImageDB->updateRoll();
    if (!event) return;
    event->setRollDate(roll->rollDate());
    event->invalidateDateRange();
    if (mEventName && mEventName->length()) event->setName(mEventName);
    else if (roll->rollName() && roll->useRollName()) event->setName(roll->rollName());
    else event->setName(""_ns);
    if (mEventDesc && mEventDesc->length()) event->setComment(mEventDesc);
    for (int32_t kind : {0, 1, 2}) event->folderPath(kind, nullptr);
    for (long i = 0; i < roll->importPhotoCount(); ++i)
        if (ImportPhoto *photo = roll->importPhotoAtIndex(i); photo->completed) finishImportingPhoto(event, photo);
    if (event->count() == 0) mImageDB->removeRollFromDB(event);
    else mImageDB->setLastImportRollKey(event->key());
}

namespace {

constexpr float kNoTurn = 1.1920929e-7f;

// The file moves into the event's folder of the kind (made when missing)
// under a unique name; its path relative to the root, nil when the move
// failed.
Ref<NSString> moveIntoEvent(KRRoll *event, int32_t folderKind, const Ref<NSString> &root, const Ref<NSString> &file) {
    auto relativeFolder = event->folderPath(folderKind, nullptr);
    if (!relativeFolder || !file) return nullptr;
    auto folder = root->stringByAppendingPathComponent(relativeFolder);
    auto target = FilePath::makeUniquePath(folder->stringByAppendingPathComponent(file->lastPathComponent()));
    if (!kr::fs::createDirectory(folder->UTF8String(), true, 0755) || !target ||
        !kr::fs::renameNoReplace(file->UTF8String(), target->UTF8String()))
        return nullptr;
    return relativeFolder->stringByAppendingPathComponent(target->lastPathComponent());
}

// A new file image over the moved file (count 0: the photo's slot holds it).
KRFileImage *fileImageAt(const Ref<NSString> &root, const Ref<NSString> &relative, CGSize size) {
    auto path = root->stringByAppendingPathComponent(relative);
    auto *image = new KRFileImage(KRFileInfo(root, relative, ImportUtils::getImageFormatForExtension(path->pathExtension())),
                                  FilePath::sizeAtPath(path, false));
    image->setSize(size);
    return image;
}

// An import by reference: the image is the source file where it is, found
// again through the locator file that moved into the event.
KRFileImage *referencedImageAt(const Ref<NSString> &root, const ImportPhoto &item, const Ref<NSString> &locator) {
    KRFileInfo info(root, item.sourcePath, ImportUtils::getImageFormatForExtension(item.sourcePath->pathExtension()));
    info.setAliasPath(locator);
    auto *image = new KRFileImage(info, item.fileSize);
    image->setSize(item.originalSize);
    return image;
}

// The keyword joins the photo's keywords (the set written back only when
// it did not hold it yet).
void addKeywordKey(KRPhotoInfo *photo, const Ref<Keyword> &keyword) {
    if (!photo || !keyword) return;
    auto keys = KeyMgr::keyMgr();
    if (auto existing = photo->keywords()) keys->initWithKeyMgr(existing);
    if (!keys->addUnique(keyword->key())) return;
    photo->setKeywords(keys, true, false);
}

// The library's special keyword (found or made by the keyword manager)
// joins the photo's keywords.
void addSpecialKeyword(ImageDB *db, KRPhotoInfo *photo, bool raw) {
    auto *keywords = dynamic_cast<AlbumKeywordManager *>(db->keywordMgr());
    if (!photo || !keywords || !keywords->manager()) return;
    addKeywordKey(photo, raw ? keywords->manager()->specialRawKeyword() : keywords->manager()->specialMovieKeyword());
}

// An IPTC text worth taking: there, not empty, not beginning with NUL; it
// comes back cleaned of control characters at its ends.
Ref<NSString> iptcText(const id &value) {
    auto text = kr_cast<NSString>(value);
    if (!text || text->length() == 0 || text->characterAtIndex(0) == 0) return nullptr;
    return removeIllegalIPTCCharacters(text);
}

// The properties of the first image of the file at path, or nil.
Ref<NSDictionary> imagePropertiesAt(const Ref<NSString> &path) {
    CGImageSourceRef source = path ? CGImageSourceCreateWithURL(path, nullptr) : nullptr;
    if (!source) return nullptr;
    Ref<NSDictionary> properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
    CGImageSourceRelease(source);
    return properties;
}

// The texts of a photo's keywords, read from its own library's keywords.
Ref<NSArray> keywordTextsOf(KRPhotoInfo *photo, ImageDB *db) {
    auto texts = NSMutableArray::array();
    auto *keywords = db ? dynamic_cast<AlbumKeywordManager *>(db->keywordMgr()) : nullptr;
    Ref<KeyMgr> keys = photo && keywords && keywords->manager() ? photo->keywords() : nullptr;
    if (!keys) return texts;
    for (uint32_t key : keys->keys())
        if (Ref<Keyword> keyword = keywords->manager()->keywordWithKey(key); keyword && keyword->stringValue())
            texts->addObject(keyword->stringValue());
    return texts;
}

// The texts of another photo's keywords, found or made in this library.
void addKeywordStrings(ImageDB *db, KRPhotoInfo *photo, const Ref<NSArray> &texts) {
    auto *keywords = dynamic_cast<AlbumKeywordManager *>(db->keywordMgr());
    if (!photo || !texts || texts->count() == 0 || !keywords || !keywords->manager()) return;
    auto keys = KeyMgr::keyMgr();
    if (auto existing = photo->keywords()) keys->initWithKeyMgr(existing);
    bool added = false;
    for (const id &entry : *texts) {
        auto text = kr_cast<NSString>(entry);
        Ref<Keyword> keyword = text && text->length() ? keywords->manager()->findOrAddKeywordByString(text) : nullptr;
        if (keyword) added = keys->addUnique(keyword->key()) || added;
    }
    if (added) photo->setKeywords(keys, true, false);
}

}  // namespace

// The files move in: the original (kind 8 for RAW files and movies, kind 1
// beside a full-size JPEG, else kind 6), the thumbnail (kind 5) and the
// full-size JPEG (kind 6); the original is already in the event's folder.
void ImportSession2::addImagesFromImportPhoto(KRRoll *event, ImportPhoto *item, KRPhotoInfo *photo,
                                              const Ref<NSString> &original) {
    // The turn the orientation asks for is carried by the file images below
    // (the full-size image is always one of them).
    const float angle =
        item->userData ? ImportRotationForOrientation(_validateOrientation(short(item->userData->orientation()))) : 0.0f;
    const bool turned = std::fabs(angle) > kNoTurn;
    KRFileImage *image = item->isAlias ? referencedImageAt(mRootPath, *item, original)
                                       : fileImageAt(mRootPath, original, item->originalSize);
    if (turned) {
        image->setRotation(angle);
        image->setRasterToDisplayRotation(angle);
        image->setCurrentToOriginalRotation(angle);
    }
    const int32_t originalKind = item->isRAW || item->isMovie ? 8 : item->modifiedPath ? 1 : 6;
    photo->setImage(originalKind, image, true, false);
    if (auto thumb = moveIntoEvent(event, 1, mRootPath, item->thumbPath)) {
        KRFileImage *thumbnail = fileImageAt(mRootPath, thumb, item->thumbSize);
        if (turned && !mAutoRotate) thumbnail->setRotation(angle);
        photo->setImage(5, thumbnail, true, false);
        photo->setThumbCacheIndex(item->thumbCacheIndex, true);
    }
    if (auto modified = moveIntoEvent(event, 2, mRootPath, item->modifiedPath)) {
        KRFileImage *full = fileImageAt(mRootPath, modified, item->modifiedSize);
        if (turned) {
            full->setRasterToDisplayRotation(angle);
            full->setCurrentToOriginalRotation(angle);
            if (!mAutoRotate) full->setRotation(angle);
        }
        photo->setImage(6, full, true, false);
    }
}

// The import photo's record, its original already in the event's folder
// and its pictures moved in; one whose original cannot be moved in or added
// is listed, its source kept.
KRPhotoInfo *ImportSession2::addImportedItem(KRRoll *event, ImportPhoto *item) {
    auto fail = [&]() -> KRPhotoInfo * {
        std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
        mFailedFilePaths.push_back(item->sourcePath->UTF8String());
        return nullptr;
    };
    auto name = item->fileName();
    auto original = name ? moveIntoEvent(event, 0, mRootPath, item->originalPath) : nullptr;
    if (!original) return fail();
    const uint32_t key = mImageDB->nextKeyAndIncrement();
    KRPhotoInfo *photo = mImageDB->addKeyDuringImport(key, name, name->stringByDeletingPathExtension(), event->key(),
                                                      item->modificationDate,
                                                      NSDate::timeIntervalSinceReferenceDateNow(), true, false);
    if (!photo) {
        ::unlink(mRootPath->stringByAppendingPathComponent(original)->UTF8String().c_str());
        return fail();
    }
    addImagesFromImportPhoto(event, item, photo, original);
    photo->setOriginalFilename(name, true);
    if (item->hasLocation) photo->setNeedsLocationLookup(1);
    item->committedKey = key;
    return photo;
}

// The new photo joins its event and the holder, hidden until the albums are
// filled, and goes to its place lookup.
void ImportSession2::addToEvent(KRRoll *event, ImportPhoto *item, KRPhotoInfo *photo) {
    event->addPhoto(photo, true);
    photo->setVisible(false, false);
    mImageDB->addToPendingAdd(photo);
    if (item->placeLookup)
        if (ImportPlaceLookups *places = ImportPlaces()) places->setPhoto(item->placeLookup, photo);
    mHolderKeys.push_back(item->committedKey);
}

void ImportSession2::finishImportingPhoto(KRRoll *event, ImportPhoto *item) {
    if (item->isMovie) return finishImportingMovie(event, item);
    KRPhotoInfo *photo = addImportedItem(event, item);
    if (!photo) return;
    if (item->userData) photo->setUserData(item->userData, true, true);
    if (item->rawMethodVersion) photo->setRawMethodVersion(item->rawMethodVersion);
    if (item->originalImageHash) photo->setOriginalImageHash(item->originalImageHash, true);
    if (item->photoDate != kPhotoDateMissing) {
        photo->setPhotoDate(item->photoDate, true);
        photo->setOriginalPhotoDate(item->photoDate, true);
    }
    if (item->photoInfo) addKeywordStrings(mImageDB, photo, keywordTextsOf(item->photoInfo, item->sourceDB));
    _addIPTCDataToPhoto(photo);
    if (item->isRAW) addSpecialKeyword(mImageDB, photo, true);
    addToEvent(event, item, photo);
}

bool ImportSession2::readsIPTCData(int32_t systemVersion, uint32_t format) {
    const bool tigerRelease = systemVersion > 0x103F && systemVersion <= 0x104F;
    return tigerRelease && (format == kKRFormatJPEG || format == kKRFormatTIFF);
}

void ImportSession2::_addIPTCDataToPhoto(KRPhotoInfo *photo) {
    if (photo && readsIPTCData(PreferenceKeys::systemVersion(), photo->imageFormat(true))) addIPTCDataFromFile(photo);
}

void ImportSession2::addIPTCDataFromFile(KRPhotoInfo *photo) {
    if (!photo) return;
    Ref<NSString> path = photo->originalImagePath(kKRPathResolve, false);
    if (!path) path = photo->imagePath(kKRPathResolve);
    Ref<NSDictionary> properties = imagePropertiesAt(path);
    auto iptc = properties ? kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyIPTCDictionary)) : nullptr;
    if (!iptc) return;
    if (auto keywords = kr_cast<NSArray>(iptc->objectForKey(kCGImagePropertyIPTCKeywords)))
        for (const id &entry : *keywords) _addKeyword(iptcText(entry), photo);
    if (auto caption = iptcText(iptc->objectForKey(kCGImagePropertyIPTCObjectName)))
        photo->setCaption(caption, true, false);
    if (auto comments = iptcText(iptc->objectForKey(kCGImagePropertyIPTCCaptionAbstract)))
        photo->setComments(comments, true, false);
}

void ImportSession2::_addKeyword(const Ref<NSString> &text, KRPhotoInfo *photo) {
    if (!text || text->length() == 0 || !photo) return;
    auto *store = dynamic_cast<ImageDB *>(photo->database());
    auto *keywords = store ? dynamic_cast<AlbumKeywordManager *>(store->keywordMgr()) : nullptr;
    if (!keywords || !keywords->manager()) return;
    addKeywordKey(photo, keywords->manager()->findOrAddKeywordByString(text));
}

// Movies get no photo date, source keywords or RAW keyword; their position
// goes into the record itself.
void ImportSession2::finishImportingMovie(KRRoll *event, ImportPhoto *item) {
    KRPhotoInfo *photo = addImportedItem(event, item);
    if (!photo) return;
    addSpecialKeyword(mImageDB, photo, false);
    photo->setDurationSeconds(item->duration);
    if (item->hasLocation) {
        photo->setGpsLatitude(item->latitude, true);
        photo->setGpsLongitude(item->longitude, true);
    }
    photo->resetMovieFlag();
    addToEvent(event, item, photo);
}

// Face detection goes on, beginning with the new photos (their faces are
// also compared with the library's people).
void ImportSession2::detectFacesAndResume() {
    Ref<NewFaceDetector> faces = std::move(mFaceDetector);
    if (!faces) return;
    if (!mHolderKeys.empty()) {
        auto keys = NSMutableArray::array();
        for (uint32_t key : mHolderKeys) keys->addObject(NSNumber::numberWithUnsignedInt(key));
        faces->queueDetectFacesInPhotosWithKeys(keys, keys, false, "FR_IMPORT_CONTEXT"_ns);
    }
    faces->resumeFaceDetection();
}

Album *ImportSession2::lastImportAlbum() const {
    auto *albums = dynamic_cast<AlbumMgr *>(mImageDB->albumManager());
    return albums ? albums->lastImportAlbum() : nullptr;
}

// The last-import album holds exactly the new photos, in its own order. Its
// changes are announced when the import's transaction ends.
void ImportSession2::addPhotosToLastImportAlbum() {
    Album *album = lastImportAlbum();
    if (!album) return;
    mImageDB->beginWriteTransaction();
    album->removeAll();
    for (uint32_t key : mHolderKeys)
        if (KRPhotoInfo *photo = mImageDB->photoForKey(key)) album->add(photo);
    if (album->count() > 0 && album->sortOrder() != 0) album->resort();
    mImageDB->endTransaction();
}

// The new photos join the destination album, unless it is one of the
// library's own albums (which hold every photo anyway) or the last-import
// album (filled on its own).
void ImportSession2::addPhotosToDestinationAlbum() {
    if (!mDestinationAlbum || mDestinationAlbum->isInGroup(kLibraryAlbumGroup)) return;
    if (Album *last = lastImportAlbum(); last && static_cast<DBAlbum *>(last) == mDestinationAlbum) return;
    mImageDB->beginWriteTransaction();
    for (uint32_t key : mHolderKeys)
        if (KRPhotoInfo *photo = mImageDB->photoForKey(key); photo && !mDestinationAlbum->containsPhoto(photo))
            mDestinationAlbum->add(photo);
    mDestinationAlbum->doneWithChanges(true);
    mImageDB->endTransaction();
}

// The new photos were hidden until the albums hold them; they appear at once.
// All of it is in the commit's transaction, so that no photo stays hidden in
// a library whose import ended halfway.
void ImportSession2::showNewPhotos() {
    mImageDB->beginWriteTransaction();
    mImageDB->beginUpdate(false);
    for (uint32_t key : mHolderKeys)
        if (KRPhotoInfo *photo = mImageDB->photoForKey(key)) photo->setVisible(true, true);
    mImageDB->endUpdate();
    mImageDB->endTransaction();
}

// Only sources whose photos the database file holds, copied in without a
// link, and only the very files the walk found. An import by reference
// leaves every source where it is (even those copied from a temporary
// folder): the user chose to keep the files. A library photo's file belongs
// to its library and stays too.
void ImportSession2::deleteSources() {
    notifyDeletingSourceImages();
    if (!mCopyToLibrary) return;
    std::vector<uint32_t> keys;
    for (const ImportPhoto *photo : mImportedPhotos)
        if (photo->committedKey && photo->copiedWithoutLink && (!photo->photoInfo || photo->cameraObject))
            keys.push_back(photo->committedKey);
    std::vector<uint32_t> found = ImportCommittedKeys(mImageDB, keys);
    std::set<uint32_t> inFile(found.begin(), found.end());
    for (const ImportPhoto *photo : mImportedPhotos) {
        if (!inFile.count(photo->committedKey)) continue;
        if (photo->cameraObject) deleteDevicePhoto(photo);
        else if (ImportDeleteSource(photo->sourcePath->UTF8String(), photo->sourceDevice, photo->sourceInode))
            mOutcome.deleted.push_back(photo->sourcePath->UTF8String());
    }
}

// A locked file, or one the device refuses to delete, stays there with its
// photo in the device's album.
void ImportSession2::deleteDevicePhoto(const ImportPhoto *photo) {
    ImageDB *source = photo->sourceDB;
    if (source) {
        source->beginWriteTransaction();
        source->beginUpdate(false);
    }
    const bool deleted = !photo->cameraObject->isLocked() && photo->cameraObject->deleteObject() == 0;
    if (deleted && source) source->removeImageWithKey(photo->sourceKey, true);
    if (source) {
        source->endUpdate();
        source->endTransaction();
    }
    if (deleted) mOutcome.deleted.push_back(photo->sourcePath->UTF8String());
}

bool ImportSession2::askToDeleteOriginals(int32_t completed) {
    const bool failedShown = !failedFilePaths().empty();
    if (failedShown) displayFailedFilePathsRightNow();
    mDeleteSource = false;
    if (mCameraAlbum && mCameraAlbum->supportsDelete()) {
        auto message = StringUtil::localizedCountString("ICDeleteOriginalsWithImportedCount"_ns, uint64_t(completed));
        mDeleteSource = DBRunAlertWithMessage("ICDeleteOriginalsTitle", "ICDeleteOriginalsWithImportedCount", message,
                                              {"ICDeleteOriginalsKeepButton", "ICDeleteOriginalsDeleteButton"}) == 1;
    }
    return failedShown;
}

void ImportSession2::removeImportFolder() {
    if (!mRootPath) return;
    kr::fs::FileDescriptor rootFolder = kr::fs::openFolder(mRootPath->UTF8String());
    // Both folders were made fresh by this session: nothing else lies in them.
    for (const Ref<NSString> &folder : {mImportPath, mDownloadPath}) {
        std::string name;
        kr::fs::FileDescriptor parent = rootFolder && folder
                                            ? kr::fs::openParentInside(folder->UTF8String(), rootFolder.get(), name)
                                            : kr::fs::FileDescriptor();
        if (parent) kr::fs::removeItemAt(parent.get(), name);
    }
}
