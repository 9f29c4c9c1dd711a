// ImageDB: building the new library from an old one and finishing the upgrade.
#include "DB/ImageDB.h"

#include "DB/DBAlert.h"

#include "DB/DBDocument.h"
#include "DB/DBServices.h"
#include "DB/UpgradeThumbnailProgress.h"
#include "DB/ImageDBFiles.h"
#include "Backup/LibraryCommit.h"
#include "Backup/UpgradeFiles.h"
#include "DB/OldArchiveRecords.h"
#include "SqDB/FileJournal.h"
#include "SqDB/SqBulkCache.h"
#include "images/ImageHost.h"
#include "images/ThumbnailManager.h"
#include "SqDB/SqRecordOps.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "Utils/KRFaultSteps.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

// The new databases are written into "upgrade temp" (our own folder: a
// leftover of an interrupted run is removed first). Nothing of the user's
// library is changed here.
bool ImageDB::buildNewDatabases() {
    kr::fs::createDirectory(mRoot->UTF8String(), true);
    if (!mIsTemporary)
        if (auto backup = DBBackup()) backup->excludeLibraryWhenRunning(this);
    Ref<NSString> folder;
    // A mounted library's copy is kept for browsing; a converted library's
    // databases are closed at its commit.
    const bool mountedCopy = isMounted() && !(mDocument && mDocument->isDPAP());
    if (mountedCopy) {
        folder = tempPath();
    } else {
        folder = upgradeTempPath();
        KRFaultStep("prepare the upgrade temp folder");
        // The thumbnail caches follow the library album's order, known once
        // the albums are read (startThumbCachesIn); until then the records
        // are made ahead on threads of their own while the databases are
        // written.
        if (prepareUpgradeTemp()) prefetchThumbCachesIn(folder->UTF8String());
    }
    mSqDB = std::make_unique<SqDB>(folder->UTF8String());
    mSqDB->mDelegate = this;
    // Until the commit (which syncs the folder before the rename) nothing
    // written here is synced on its own, from the schema on.
    mSqDB->leaveSyncingToCaller();
    if (mInjectedFailure == InjectedFailure::createDatabase || !mSqDB->create()) {
        NSLog("The new library database could not be created in %@"_ns, folder);
        return false;
    }
    mSqDB->mLogDemandLoading = NSUserDefaults::standardUserDefaults()->boolForKey("LogDatabaseDemandLoading"_ns);
    DBAddCustomSQLFunctions(mSqDB->mOwnerConnection);
    DBAddCustomSQLFunctions(mSqDB->mOtherConnection);
    ActionMgr::addActionGroupEntriesToSqDB(mSqDB.get());
    raiseNextKeyPastUsedKeys();
    // Nothing else reads the new database before its commit, which syncs
    // it (a mounted library's copy is thrown away).
    mSqDB->beginBulkLoad();
    mSqDB->beginExclusiveTransaction();
    SqGlobalsSetPrimaryKey(mSqGlobals, 1);
    SqGlobalsSetCurrentVersion(mSqGlobals, gImageDBVersion);
    bool ok = mSqDB->addGlobals(mSqGlobals);
    if (ok) mOwnsGlobals = false;
    ok = mKeywordMgr->addToSqDB(mSqDB.get()) && ok;
    for (auto &[key, roll] : mAllRolls) roll->insertIntoDatabase(mSqDB.get());
    // The photos' rows go in many to a statement.
    mSqDB->beginDeferredInserts();
    for (uint32_t key : photoKeysInMapOrder()) photoForKey(key)->insertIntoDatabase(mSqDB.get(), false);
    if (!mSqDB->endDeferredInserts()) ok = false;
    KRFaultStep("end the database transaction of the conversion");
    if (mSqDB->endTransaction() != 0) ok = false;
    if (!mSqDB->endBulkLoad()) ok = false;
    // The albums and the backup bookkeeping go in unsynced too (the bulk
    // load's end set the settings it found back). Up to the commit, which
    // closes it, the new database stays in the page cache: the albums' rows,
    // the backup's reads and the thumbnail indexes touch pages all over it.
    mSqDB->leaveSyncingToCaller();
    if (!mountedCopy) SqUseBulkPageCache(mSqDB->mOwnerConnection);
    if (!ok) NSLog("The old library could not be written into the new database."_ns);
    return ok;
}

bool ImageDB::addAlbumsToSqDB(const std::vector<DBAlbum *> &albums) {
    if (!mSqDB) return false;
    bool ok = true;
    for (DBAlbum *album : albums) ok = album->addToSqDB(mSqDB.get()) && ok;
    return ok;
}

std::string DBPathRelativeToRoot(const std::string &path, const std::string &root) {
    if (root.empty() || !FileJournal::pathIsStrictlyInside(path, root)) return std::string();
    std::string rel = path.substr(root.size() + (root.back() == '/' ? 0 : 1));
    return UpgradeFiles::isPlainRelativePath(rel) ? rel : std::string();
}

// What is left once the new databases are in the root: the placeholders, the
// old files and folders to go, and the items built in "upgrade temp" that
// move in. Old paths that are folders go only when empty; an old path that
// receives a placeholder is set aside by the placeholder step, not deleted.
UpgradeFinishPlan ImageDB::postCommitPlan(const std::string &temp) {
    const std::string root = mRoot->UTF8String();
    UpgradeFinishPlan plan;
    std::set<std::string> placeholderPaths, listed;
    for (const DBPlaceholderFile &f : _createDummyOldDBFilesAtRoot(mRoot)) {
        std::string rel = DBPathRelativeToRoot(f.path->UTF8String(), root);
        if (rel.empty()) continue;
        placeholderPaths.insert(rel);
        plan.placeholders.push_back({rel, std::string(reinterpret_cast<const char *>(f.contents->bytes()), f.contents->length())});
    }
    for (const Ref<NSString> &p : mOldPathsToDelete) {
        const std::string path = p->UTF8String(), rel = DBPathRelativeToRoot(path, root);
        struct stat st;
        if (rel.empty() || placeholderPaths.count(rel) || !listed.insert(rel).second || lstat(path.c_str(), &st) != 0)
            continue;
        (S_ISDIR(st.st_mode) ? plan.emptyFolders : plan.deletions).push_back(rel);
    }
    for (const Ref<NSString> &f : mOldFoldersToRemove) {
        std::string rel = DBPathRelativeToRoot(f->UTF8String(), root);
        if (!rel.empty()) plan.deletions.push_back(rel);
    }
    // What was built beside the databases (metadata backup, thumbnail
    // caches) moves in after them; the databases move at the commit itself.
    // The photos' files built there replace their old files one by one: the
    // folders that hold them are not moved in whole.
    std::set<std::string> skipped = {LibraryCommit::kMainDatabaseName, LibraryCommit::kAuxDatabaseName, "face.db",
                                     "face_blob.db"};
    skipped.insert(mPhotoFoldersInTemp.begin(), mPhotoFoldersInTemp.end());
    std::vector<std::string> names;
    kr::fs::listDirectory(temp, names);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        if (!skipped.count(name) && name.find("-journal") == std::string::npos) plan.moveIn.push_back(name);
    for (std::string &item : upgradeMoveIns()) plan.moveIn.push_back(std::move(item));
    return plan;
}

UpgradeThumbnailProgress::UpgradeThumbnailProgress() : mPrevious(ImageHost::shared()) {}

void UpgradeThumbnailProgress::setProgressStateWithText(const Ref<NSString> &text, double value) {
    if (auto window = DBUpgradeWindow()) return window->setProgressStateWithText(text, value);
    mPrevious.setProgressStateWithText(text, value);
}

void UpgradeThumbnailProgress::keepResponsive() {
    if (auto window = DBUpgradeWindow()) return window->keepResponsive();
    mPrevious.keepResponsive();
}

bool UpgradeThumbnailProgress::isMounted(KRLibraryStore *library) { return mPrevious.isMounted(library); }
KRPhotoList *UpgradeThumbnailProgress::newLibraryAlbumPhotoList(KRLibraryStore *library) {
    return mPrevious.newLibraryAlbumPhotoList(library);
}
NSObject *UpgradeThumbnailProgress::documentOf(KRLibraryStore *library) { return mPrevious.documentOf(library); }
void UpgradeThumbnailProgress::thumbnailChanged(KRPhotoInfo *photo) { mPrevious.thumbnailChanged(photo); }
void UpgradeThumbnailProgress::addToTerminateQueue(NSObject *object, SEL selector) {
    mPrevious.addToTerminateQueue(object, selector);
}
void UpgradeThumbnailProgress::removeFromTerminateQueue(NSObject *object) { mPrevious.removeFromTerminateQueue(object); }

// Both thumbnail caches of the converted library, made in `folder` from the
// thumbnails (else current images) that are there, in the layout list's
// order: the library album's once the albums are read, else key order.
// Nothing is written into the library itself.
Ref<ThumbnailManager> ImageDB::upgradeThumbCachesIn(const std::string &folder) {
    if (!mUpgradeThumbCaches && !mIsTemporary && !isMounted())
        mUpgradeThumbCaches = ThumbnailManager::initWithDB(this, NSString::stringWithUTF8String(folder));
    return mUpgradeThumbCaches;
}

// The records are made in the order the caches most likely take, that of
// the library album made afresh, and the photos' rows go in with the
// indexes that order gives them. Where the album read later orders them
// otherwise (or a photo makes no records), the build writes the indexes
// that differ.
void ImageDB::prefetchThumbCachesIn(const std::string &folder) {
    auto caches = upgradeThumbCachesIn(folder);
    if (!caches || caches->isRunningRebuild()) return;
    KRPhotoList *photos = newExpectedLayoutList();
    pointRebuiltThumbnailsAt(NSString::stringWithUTF8String(folder));
    const std::vector<int32_t> places = caches->prefetchRecordsFromExistingImages(photos);
    pointRebuiltThumbnailsAt(mRoot);
    presetThumbCacheIndexes(photos, places);
    KRPhotoListDelete(photos);
}

// The photos of a library album made afresh from this library, in its order.
KRPhotoList *ImageDB::newExpectedLayoutList() {
    KRPhotoList *photos = KRPhotoListNew();
    for (KRPhotoInfo *photo : photosInMapOrder())
        if (photo && photo->eventKey() != 0) photos->insertPhoto(photo, false, -1, false, false);
    const KRPhotoSort sort = kKRNewLibraryAlbumSort;
    photos->sortByKind(sort.kind, sort.descending, sort.eventOrder);
    return photos;
}

// The indexes of `photos` laid out in their order (`indexes`, one a photo),
// given to the records before their rows are written (nothing reads them
// before the build: the old caches are not read during the conversion).
void ImageDB::presetThumbCacheIndexes(KRPhotoList *photos, const std::vector<int32_t> &indexes) {
    for (size_t i = 0; i < indexes.size() && i < size_t(photos->count()); ++i) {
        SqPhotoInfo *record = photos->at(int32_t(i))->record();
        if (indexes[i] >= 0 && record && !record->owner) SqPhotoInfoSetThumbCacheIndex(record, indexes[i]);
    }
}

void ImageDB::startThumbCachesIn(const std::string &folder) {
    auto caches = upgradeThumbCachesIn(folder);
    if (!caches || caches->isRunningRebuild()) return;
    KRPhotoList *photos = ThumbnailManager::newLayoutList(this);
    mUpgradeThumbKeys.clear();
    for (int32_t i = 0; photos && i < photos->count(); ++i) mUpgradeThumbKeys.push_back(photos->at(i)->key());
    pointRebuiltThumbnailsAt(NSString::stringWithUTF8String(folder));
    caches->startRebuildFromExistingImages(photos);
    pointRebuiltThumbnailsAt(mRoot);
    delete photos;
}

// The older libraries' maps and 32-pixel segment file go with the other old
// files once the library with its new caches is committed. The backup's
// photo files were written with the places the rows held before the build:
// those whose place the build changed are written again.
void ImageDB::buildThumbCachesIn(const std::string &folder) {
    startThumbCachesIn(folder);
    if (!mUpgradeThumbCaches) return;
    const std::vector<KRPhotoInfo *> all = photosInMapOrder();
    std::vector<int32_t> before(all.size());
    for (size_t i = 0; i < all.size(); ++i) before[i] = all[i] ? all[i]->thumbCacheIndex() : -1;
    UpgradeThumbnailProgress progress;
    KRPhotoList *photos = photosForKeys(mUpgradeThumbKeys);
    mUpgradeThumbCaches->finishRebuildFromExistingImages(photos, progress);
    KRPhotoListDelete(photos);
    forgetThumbCacheIndexesNotLaidOut();
    std::vector<uint32_t> moved;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] && all[i]->thumbCacheIndex() != before[i]) moved.push_back(all[i]->key());
    rewritePhotoBackups(moved);
    closeUpgradeThumbCaches();
    for (const Ref<NSString> &path : ThumbnailManager::oldCacheFilePaths(mRoot)) addOldPathToDelete(path);
}

// A photo the new caches were not laid out for keeps no index of the old
// library's caches: that place now holds another photo's thumbnail.
void ImageDB::forgetThumbCacheIndexesNotLaidOut() {
    const std::set<uint32_t> laidOut(mUpgradeThumbKeys.begin(), mUpgradeThumbKeys.end());
    beginWriteTransaction();
    for (uint32_t key : photoKeysInMapOrder()) {
        KRPhotoInfo *photo = laidOut.count(key) ? nullptr : photoForKey(key);
        if (photo && photo->thumbCacheIndex() >= 0) photo->setThumbCacheIndex(-1, true);
    }
    endTransaction();
}

// Stops a rebuild not finished and lets the caches go.
void ImageDB::closeUpgradeThumbCaches() {
    if (mUpgradeThumbCaches) mUpgradeThumbCaches->closeCaches();
    mUpgradeThumbCaches = nullptr;
    mUpgradeThumbKeys.clear();
}

// The commit of the conversion: with the databases closed, the library
// commit moves them from "upgrade temp" into the root (the rename of the
// main database is the commit point) and stores what is left to do. A
// failed commit leaves the user's files as they were (the new databases stay
// in "upgrade temp") and answers false. The finishing steps run here, or,
// deferred, by whoever drives the upgrade (LibraryCommit::finish), also after
// a kill.
bool ImageDB::finishMoveToSQL() {
    if (!mSqDB || !mRoot) return false;
    std::string from = mSqDB->rootPath(), root = mRoot->UTF8String();
    if (from == root || !FileJournal::pathIsStrictlyInside(from, root)) return true;  // nothing to move
    // The thumbnail caches are made beside the databases and move in with
    // the backup once the library is committed. Built from the images, they
    // are what a repair that empties the caches asks for: they are kept.
    if (!mIsTemporary && !isMounted()) buildThumbCachesIn(from);
    mEmptyThumbCaches = false;
    // The photos whose thumbnails were made meanwhile, and what the files
    // written beside the databases changed, get their backup files again:
    // the new library holds nothing out of date when it is committed.
    if (!mIsTemporary && !isMounted()) backUpMetadataNow();
    // The face store is closed: its files move in at the commit, before the
    // main database; opened again afterwards it writes nothing.
    mFaceDetector.reset();
    const UpgradeFinishPlan plan = postCommitPlan(from);
    LibraryCommit commit(root);
    // The databases are closed (refused while a transaction is open): the
    // files hold everything and are renamed as they stand; the connections
    // are opened again in the root.
    KRFaultStep("move the new databases into the library");
    bool moved = mInjectedFailure != InjectedFailure::moveDatabases && mSqDB->close() &&
                 commit.commit(plan, mJournal.get());
    if (!moved) {
        // Put back what moved and reopen the databases where they are.
        std::string auxInRoot = mSqDB->auxDatabasePath(root.c_str()), auxInTemp = mSqDB->auxDatabasePath(from.c_str());
        if (!kr::fs::exists(mSqDB->mainDatabasePath(root.c_str())) && kr::fs::exists(auxInRoot))
            kr::fs::moveItem(auxInRoot, auxInTemp);
        mSqDB->moveToPath(from.c_str(), false);
        NSLog("The new library database could not be moved into %@; it is kept in %@"_ns, mRoot,
              NSString::stringWithUTF8String(from.c_str()));
        gUpgradeLibraryLoaded = false;
        return false;
    }
    mPlaceholders.clear();
    mOldPathsToDelete.clear();
    mOldFoldersToRemove.clear();
    mUpgradeMoveIns.clear();
    mRebuiltThumbnailKeys.clear();
    mPhotoFoldersInTemp.clear();
    if (!mSqDB->moveToPath(root.c_str(), false)) {
        NSLog("The new library database could not be opened in %@"_ns, mRoot);
        gUpgradeLibraryLoaded = false;
        return false;
    }
    // The caches are opened once the finishing steps have moved them in;
    // deferred, whoever drives the upgrade runs those steps.
    if (mDeferPostCommitWork) return true;
    if (!commit.finish(nullptr)) return false;
    makeThumbnailManager();
    return true;
}

// Photos that repeated a key get new keys after every key in use (the
// counter is first raised past every photo, event and stack key); each pair
// (old key, new key) is kept for the albums.
void ImageDB::finishRepair() {
    beginWriteTransaction();
    raiseNextKeyPastUsedKeys();
    if (!mUpgradeNewKeyPhotos.empty()) {
        mKeyRemapArray.clear();
        auto photos = std::move(mUpgradeNewKeyPhotos);
        mUpgradeNewKeyPhotos.clear();
        for (KRPhotoInfo *photo : photos) {
            uint32_t oldKey = photo->key(), newKey = nextKeyAndIncrement();
            while (photoForKey(newKey)) newKey = nextKeyAndIncrement();
            photo->setKey(newKey, false);
            mKeyRemapArray.emplace_back(oldKey, newKey);
            _addPhotoToMap(photo);
            photo->release();
        }
        if (auto mgr = mDocument ? mDocument->albumMgr() : nullptr) mgr->setKeyRemapArray(&mKeyRemapArray);
    }
    endTransaction();
}

bool ImageDB::_checkLibraryIntegrity() {
    if (!mRoot || !kr::fs::exists(mRoot->UTF8String())) return true;
    auto window = DBUpgradeWindow();
    if (window) window->setProgressStateWithText(DBLocalizedString("DBExaminingLibrary"_ns), -1);
    if (_integrity == -1) {
        _integrity = 1;
        if (!isMounted())
            if (auto check = DBPermissions()) _integrity = check->checkLibraryFolder(mRoot) ? 1 : 0;
    }
    if (_integrity == 0) terminateWithoutWrite();
    return _integrity == 1;
}

void ImageDB::cleanRollPhotoInfos() {
    auto photos = std::move(mRollPhotoInfos);
    mRollPhotoInfos.clear();
    for (KRPhotoInfo *photo : photos) {
        KRRoll *roll = rollForKey(photo->key());
        if (roll) {
            roll->setName(photo->caption(true));
            roll->setComment(photo->comments(false));
            roll->setRollDate(photo->photoDate());
        }
        NSLog("Record %u is not a photo: it stands for %s"_ns, photo->key(),
              roll ? "its event" : "an event, and no event has its key");
        MessageSenderSend(&mMessageSender, kMsgPhotosRemoved, SupportWord(photo), SupportWord(this), 0);
        if (KRRoll *own = photo->eventKey() ? rollForKey(photo->eventKey()) : nullptr) {
            KRPhotoListRemove(own, photo);
            if (own->count() == 0) removeRollFromDB(own);
        }
        _removePhotoFromMap(photo->key());
        photo->release();
    }
}

// The last step once the upgraded library is in use: the key pairs are
// dropped, waiting files are imported, and the automatic split is settled.
void ImageDB::finishUpgrade() {
    if (!mKeyRemapArray.empty()) {
        if (auto mgr = mDocument ? mDocument->albumMgr() : nullptr) mgr->setKeyRemapArray(nullptr);
        mKeyRemapArray.clear();
    }
    if (mPostUnarchiveImportPhotos && mPostUnarchiveImportPhotos->count())
        if (auto import = DBSharedImportManager()) {
            // Recovered photos come in into an album of their own; those of
            // the automatic-import folder into none.
            DBAlbum *album = nullptr;
            auto mgr = mDocument ? mDocument->albumMgr() : nullptr;
            if (mgr && mPostUnarchiveImportReference != 44) {
                beginWriteTransaction();
                album = mgr->addNewAlbumNamed(DBLocalizedString("DBRecoveredPhotosAlbumName"_ns));
                endTransaction();
            }
            import->importFiles(mPostUnarchiveImportPhotos, this, album, true, true, false, mPostUnarchiveImportReference,
                                true);
        }
    doUpgradeAutoSplitIfNeeded();
}

// The split itself asks the event view; without one the flag is settled so
// that the question is not asked again.
void ImageDB::doUpgradeAutoSplitIfNeeded() {
    if (!mNeedUpgradeAutoSplit) return;
    if (upgradeAutoSplitWanted()) _doUpgradeAutoSplit();
    beginWriteTransaction();
    mNeedUpgradeAutoSplit = false;
    endTransaction();
}
