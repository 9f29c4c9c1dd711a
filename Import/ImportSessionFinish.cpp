// The end of an import session, on the main thread: the completed photos
// committed in one write transaction (one event per roll, the files moved
// in from the import folder), the sources deleted when asked for, the
// import folder removed and the end announced.
#include "Import/ImportSession2.h"

#include "DB/DBAlert.h"
#include "DB/ImageDB.h"
#include "Import/ImportFiles.h"
#include "Import/ImportPlaceLookups.h"
#include "Import/ImportUtils.h"
#include "Utils/FilePath.h"
#include "Utils/KRLogger.h"
#include "model/KRFileInfo.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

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
    if (!mCancelled && !mFatalFailure) {
        int32_t completed = 0;
        for (const ImportPhoto *photo : mImportedPhotos) completed += photo->completed;
        auto twice = NSNumber::numberWithInt(2 * completed);
        post("ICImportFinishing", this, NSDictionary::dictionaryWithObjectsAndKeys(twice, "total"_ns, twice, "remaining"_ns));
        // Place answers wait until the photos are in.
        ImportPlaceLookups *places = ImportPlaces();
        if (places) places->lock();
        mImageDB->beginWriteTransaction();
        mImageDB->beginUpdate(false);
        for (const Ref<ImportRoll> &roll : mRolls) finishImportingRoll(roll.get());
        mImageDB->endUpdate();
        mImageDB->endTransaction();
        if (places) places->unlock();
        if (mDeleteSource) deleteSources();
    }
    if (!mHolderKeys.empty()) addPhotosToDestinationAlbum();
    removeImportFolder();
    const double now = NSDate::timeIntervalSinceReferenceDateNow();
    KRLoggerLog("Import"_ns, "Timing"_ns, 5, __FILE__, __LINE__, "Import finish took %0.3f seconds"_ns, now - started);
    KRLoggerLog("Import"_ns, "Timing"_ns, 5, __FILE__, __LINE__, "Import took %0.3f seconds"_ns, now - mStartTime);
    for (const ImportPhoto *photo : mImportedPhotos)
        if (photo->committedKey) mOutcome.committed.push_back(photo->sourcePath->UTF8String());
    mOutcome.failed = failedFilePaths();
    post("ICImportDone", this);
    if (!mFatalFailure) displayFailedFilePathsRightNow();
    else
        for (const FatalAlert &alert : kFatalAlerts)
            if (alert.error == mImportError) DBRunAlert(alert.title, alert.message, {"OK"});
    endSession();
}

void ImportSession2::endSession() {
    // The store's own imports: its files go only when every one came in.
    const bool whole = !mCancelled && !mFailed && !mStopped && mOutcome.failed.empty() &&
                       (!mDeleteSource || mOutcome.deleted.size() == mOutcome.committed.size());
    if (mImageDB && whole) mImageDB->importFinished(mReference);
    else if (mImageDB) mImageDB->importCanceled(mReference);
    Ref<ImportSession2> keep = std::move(mSelf);
    post("ICPostImport", nullptr);
}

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

// The copy moves into the event's originals folder and becomes a photo of
// the event; a photo whose move or addition fails is listed, its source
// kept.
void ImportSession2::finishImportingPhoto(KRRoll *event, ImportPhoto *item) {
    auto fail = [&] {
        std::lock_guard<std::recursive_mutex> guard(mImportTaskLock);
        mFailedFilePaths.push_back(item->sourcePath->UTF8String());
    };
    auto relativeFolder = event->folderPath(0, nullptr);
    auto name = item->fileName();
    if (!relativeFolder || !item->originalPath || !name) return fail();
    auto folder = mRootPath->stringByAppendingPathComponent(relativeFolder);
    auto target = FilePath::makeUniquePath(folder->stringByAppendingPathComponent(name));
    if (!kr::fs::createDirectory(folder->UTF8String(), true, 0755) || !target ||
        !kr::fs::renameNoReplace(item->originalPath->UTF8String(), target->UTF8String()))
        return fail();
    KRFileInfo info(mRootPath, relativeFolder->stringByAppendingPathComponent(target->lastPathComponent()),
                    ImportUtils::getImageFormatForExtension(target->pathExtension()));
    auto attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(target);
    const uint32_t key = mImageDB->nextKeyAndIncrement();
    KRPhotoInfo *photo = mImageDB->addKey(key, name->stringByDeletingPathExtension(), attributes, &info, event->key(),
                                          item->modificationDate, NSDate::timeIntervalSinceReferenceDateNow(), true,
                                          true);
    if (!photo) {
        ::unlink(target->UTF8String().c_str());
        return fail();
    }
    photo->setOriginalFilename(name, true);
    if (item->userData && item->photoDate != kPhotoDateMissing) {
        photo->setPhotoDate(item->photoDate, true);
        photo->setOriginalPhotoDate(item->photoDate, true);
    }
    event->addPhoto(photo, true);
    mImageDB->addToPendingAdd(photo);
    if (item->placeLookup)
        if (ImportPlaceLookups *places = ImportPlaces()) places->setPhoto(item->placeLookup, photo);
    item->committedKey = key;
    mHolderKeys.push_back(key);
}

// The new photos join the destination album, unless it is one of the
// library's own albums (which hold every photo anyway).
void ImportSession2::addPhotosToDestinationAlbum() {
    if (!mDestinationAlbum || mDestinationAlbum->isInGroup(kLibraryAlbumGroup)) return;
    mImageDB->beginWriteTransaction();
    for (uint32_t key : mHolderKeys)
        if (KRPhotoInfo *photo = mImageDB->photoForKey(key); photo && !mDestinationAlbum->containsPhoto(photo))
            mDestinationAlbum->add(photo);
    mDestinationAlbum->doneWithChanges(true);
    mImageDB->endTransaction();
}

// Only sources whose photos the database file holds, copied in without a
// link, and only the very files the walk found.
void ImportSession2::deleteSources() {
    post("ICImportDeletingSourceImages", nullptr);
    std::vector<uint32_t> keys;
    for (const ImportPhoto *photo : mImportedPhotos)
        if (photo->committedKey && photo->copiedWithoutLink) keys.push_back(photo->committedKey);
    std::vector<uint32_t> found = ImportCommittedKeys(mImageDB, keys);
    std::set<uint32_t> inFile(found.begin(), found.end());
    for (const ImportPhoto *photo : mImportedPhotos)
        if (inFile.count(photo->committedKey) &&
            ImportDeleteSource(photo->sourcePath->UTF8String(), photo->sourceDevice, photo->sourceInode))
            mOutcome.deleted.push_back(photo->sourcePath->UTF8String());
}

void ImportSession2::removeImportFolder() {
    if (!mImportPath || !mRootPath) return;
    kr::fs::FileDescriptor rootFolder = kr::fs::openFolder(mRootPath->UTF8String());
    std::string name;
    kr::fs::FileDescriptor parent = rootFolder
                                        ? kr::fs::openParentInside(mImportPath->UTF8String(), rootFolder.get(), name)
                                        : kr::fs::FileDescriptor();
    if (parent) kr::fs::removeItemAt(parent.get(), name);
}
