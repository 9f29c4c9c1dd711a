// ImageDB: creation, root set-up, paths and accessors.
#include "DB/ImageDB.h"

#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/ImageDBFiles.h"
#include "DB/OldArchiveRecords.h"
#include "SqDB/FileJournal.h"
#include "Utils/FilePath.h"
#include "images/ThumbnailManager.h"
#include "images/Thumbnailer.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <sys/stat.h>

KR_DEFINE_CLASS(ImageDB, KRLibraryStore)
// The terminate queue asks the store while its delayed save waits.
KR_METHODS(ImageDB) {
    cls.addMethod("_canTerminate", &ImageDB::_canTerminate);
    cls.addMethod("fileManager:willProcessPath:", &ImageDB::fileManagerWillProcessPath);
    cls.addMethod("fileManager:shouldProceedAfterError:", &ImageDB::fileManagerShouldProceedAfterError);
}

std::atomic<bool> gUpgradeLibraryLoaded{false};

namespace {
void initRecursiveMutex(pthread_mutex_t *m) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m, &a);
    pthread_mutexattr_destroy(&a);
}

bool boolDefault(const char *key) {
    return NSUserDefaults::standardUserDefaults()->boolForKey(NSString::stringWithUTF8String(key));
}
}  // namespace

Ref<NSString> DBImageDBString(const char *key) {
    return StringUtil::stringFromTable("ImageDB"_ns, NSString::stringWithUTF8String(key));
}

bool DBNameIsUsable(const Ref<NSString> &name) {
    // A missing key answers " ": it names no file.
    if (!name) return false;
    auto trimmed = name->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet());
    return trimmed->length() > 0 && name->rangeOfString("/"_ns).location == NSNotFound;
}

ImageDB::ImageDB() { initStore(); }

void ImageDB::initStore() {
    mMoveToSQL = true;
    mSqGlobals = SqGlobalsCreate();
    _integrity = -1;
    mWarnTransactions = boolDefault("WarnTransactions3");
    mShowLoadSaveTimes = boolDefault("ShowLoadSaveTimes");
    mLogPeriodicSaving = boolDefault("LogPeriodicSaving");
    mUseNoCacheIO = boolDefault("UseNoCacheIOForLoadAndSave");
    mMainThread = std::this_thread::get_id();
    initRecursiveMutex(&mInstanceLock);
    initRecursiveMutex(&mHighPriorityLock);
    MessageSenderInit(&mMessageSender);
    SqGlobalsSetUid(mSqGlobals, FilePath::generateUUID());
    mKeywordMgr = DBMakeKeywordManager(this);
    mIsModified = true;
    mIsLoading = true;
    mCutList = KRPhotoListNew();
    mThumbnailer = makeRef<Thumbnailer>();
    mThumbnailer->setMax(20480, 360, 360);
    mThumbnailer->setQuality(1);
    observeKeywordChanges();
}

Ref<ImageDB> ImageDB::initWithDocument(DBDocument *document, bool isTemporary) {
    return initWithDocument(makeRef<ImageDB>(), document, isTemporary);
}

Ref<ImageDB> ImageDB::initWithDocument(Ref<ImageDB> db, DBDocument *document, bool isTemporary) {
    db->setDocument(document);
    db->mIsTemporary = isTemporary;
    if (isTemporary) SqGlobalsSetNextKey(db->mSqGlobals, 1);
    return db;
}

ImageDB::~ImageDB() {
    // Nothing kept for this store by its address may outlive it: a later
    // store at the same address would inherit it.
    if (auto backup = DBBackup()) backup->storeWillGoAway(this);
    stopObservingKeywordChanges();
    DBApplication::removeDB(this);
    closeUpgradeThumbCaches();  // before the photos it reads go
    releaseLibraryObjects();
    mFaceDetector.reset();
    mKeywordMgr.reset();
    MessageSenderSend(&mMessageSender, kMsgDied, SupportWord(&mMessageSender), 0, 0);
    MessageSenderDispose(&mMessageSender);
    if (mOwnsGlobals && mSqGlobals) SqGlobalsFree(mSqGlobals);
    mSqDB.reset();
    pthread_mutex_destroy(&mInstanceLock);
    pthread_mutex_destroy(&mHighPriorityLock);
}

void ImageDB::prepareForRelease() {
    stopObservingKeywordChanges();
    if (mFaceDetector) mFaceDetector->storeWillGoAway();
    if (mThumbnailManager) mThumbnailManager->closeCaches();
    closeUpgradeThumbCaches();  // before the photos it reads go
    releaseLibraryObjects();
}

// The thumbnail caches live in the library folder: they are opened for a
// library read from its databases, and for a converted one once the
// finishing steps after its commit have moved the built caches in.
void ImageDB::makeThumbnailManager() {
    if (mIsTemporary || isMounted() || !mRoot) return;
    if (mThumbnailManager) mThumbnailManager->closeCaches();
    mThumbnailManager = ThumbnailManager::initWithDB(this);
}

void ImageDB::empytThumbCachesIfNecessary() {
    if (mEmptyThumbCaches && mThumbnailManager) mThumbnailManager->emptyThumbCaches();
}

// Photo lists and events hold their store: letting go of them here breaks
// those cycles, so the store can go when its owner lets go of it.
void ImageDB::releaseLibraryObjects() {
    if (mArchiveTimer) mArchiveTimer->invalidate();
    mArchiveTimer = nullptr;
    mTearingDown = true;
    KRPhotoListDelete(mNeedThumbRegen);
    mNeedThumbRegen = nullptr;
    for (KRPhotoInfo *p : mRollPhotoInfos) p->release();
    mRollPhotoInfos.clear();
    for (KRPhotoInfo *p : mUpgradeNewKeyPhotos) p->release();
    mUpgradeNewKeyPhotos.clear();
    KRPhotoListDelete(mCutList);
    mCutList = nullptr;
    KRPhotoListDelete(mPendingAdd);
    mPendingAdd = nullptr;
    for (int32_t i = 0; i < KRPhotoListCount(mPendingRemove); ++i) KRPhotoListPhotoAtIndex(mPendingRemove, i)->release();
    KRPhotoListDelete(mPendingRemove);
    mPendingRemove = nullptr;
    auto rolls = std::move(mAllRolls);
    mAllRolls.clear();
    rollMapChanged();
    for (auto &[key, roll] : rolls) roll->release();
    auto stacks = std::move(mAllStacks);
    mAllStacks.clear();
    for (auto &[key, stack] : stacks) stack->release();
    _removeAllPhotosFromMap();
    // The albums go with their manager and are not taken out one by one: a
    // transaction on the store after that must not reach them.
    mAllAlbums.clear();
    mRefilteredAlbums.clear();
}

void ImageDB::clearNeedThumbRegen() {
    KRPhotoListDelete(mNeedThumbRegen);
    mNeedThumbRegen = nullptr;
}

std::vector<DBKeywordEntry> ImageDB::definedKeywords() const {
    return mKeywordMgr ? mKeywordMgr->keywords() : std::vector<DBKeywordEntry>();
}

Ref<NSMutableArray> ImageDB::oldKeywordTable() {
    if (!mOldKeywordTable) mOldKeywordTable = NSMutableArray::array();
    return mOldKeywordTable;
}

Ref<NSString> ImageDB::directoryForKey(uint32_t key) {
    return mDirectoryMgr ? mDirectoryMgr->directoryForKey(key) : nullptr;
}

Ref<NSDictionary> ImageDB::dictionaryOfOldObject(const id &object) {
    if (auto attributes = kr_cast<AttributeMgr>(object)) return attributes->allAttributes();
    auto coded = kr_cast<DictionaryCodedObject>(object);
    Ref<NSDictionary> d = coded ? coded->dictionary() : kr_cast<NSDictionary>(object);
    // An attribute manager's dictionary form holds the attributes under "Attributes".
    if (d && d->count() <= 2)
        if (auto attributes = kr_cast<NSDictionary>(d->objectForKey("Attributes"_ns))) return attributes;
    return d;
}

bool ImageDB::isMounted() const { return mDocument && mDocument->isMounted(); }

void ImageDB::generateThumbnailsForPhoto(KRPhotoInfo *photo, bool forceNewIndex) {
    if (mThumbnailManager) mThumbnailManager->generateThumbnailsForPhoto2(photo, forceNewIndex);
}

KRAlbumManagerInterface *ImageDB::albumManager() { return mDocument ? mDocument->albumMgr() : nullptr; }

bool ImageDB::isEqual(const id &other) const {
    auto db = kr_cast<ImageDB>(other);
    return db && db->mKey == mKey;
}

int ImageDB::compare(const ImageDB *other) const {
    if (!other || mKey > other->mKey) return 1;
    return mKey < other->mKey ? -1 : 0;
}

void ImageDB::markAsModified() {
    requireWriteTransaction();
    mIsModified = true;
    SqGlobalsSetModificationDate(mSqGlobals, NSDate::timeIntervalSinceReferenceDateNow());
}

void ImageDB::mark() {
    requireTransaction();
    ++mMarkValue;
}

void ImageDB::unMark() {
    requireTransaction();
    if (mMarkValue) --mMarkValue;
}

DBFaceDetector *ImageDB::faceDetector() {
    if (mFaceDetector || mIsTemporary || isMounted()) return mFaceDetector.get();
    beginTransaction();
    if (!mFaceDetector && mSqDB) {
        mFaceDetector = DBMakeFaceDetector(this, NSString::stringWithUTF8String(mSqDB->rootPath().c_str()));
        if (mFaceDetector && mFaceDetectorNeedsCompleteBackup) {
            mFaceDetector->scheduleCompleteBackup();
            mFaceDetectorNeedsCompleteBackup = false;
        }
    }
    endTransaction();
    return mFaceDetector.get();
}

// ---- Paths -----------------------------------------------------------------

Ref<NSString> ImageDB::relativePath() { return DBImageDBString("IDBArchive6FileName"); }
Ref<NSString> ImageDB::archivePath() const { return mRoot->stringByAppendingPathComponent(relativePath()); }
Ref<NSString> ImageDB::tempArchivePath() const {
    return archivePath()->stringByDeletingPathExtension()->stringByAppendingPathExtension("temp"_ns);
}
Ref<NSString> ImageDB::archive5Path() const {
    return mRoot->stringByAppendingPathComponent(DBImageDBString("IDBArchive5FileName"));
}
Ref<NSString> ImageDB::oldArchivePath() const {
    return mRoot->stringByAppendingPathComponent(DBImageDBString("IDBOldArchiveFileName"));
}
Ref<NSString> ImageDB::upgradeTempPath() const { return mRoot->stringByAppendingPathComponent("upgrade temp"_ns); }

Ref<NSString> ImageDB::tempPath() const {
    auto path = FilePath::makeUniquePath(FilePath::temporaryDirectory()->stringByAppendingPathComponent("Temp"_ns));
    FilePath::createDir(path);
    return path;
}

Ref<NSString> ImageDB::backupPath() const {
    auto name = StringUtil::stringFromTable("ImageDB"_ns, "IDBBackupDirectoryName"_ns, nullptr);
    Ref<NSString> path;
    if (name && DBNameIsUsable(name))
        path = mRoot->stringByDeletingLastPathComponent()->stringByAppendingPathComponent(
            NSString::stringWithFormat(name, DBLocalizedString("AppName"_ns)));
    else
        path = mRoot->stringByAppendingPathExtension("backup"_ns);
    return FilePath::makeUniquePath(path);
}

// ---- Root set-up ---------------------------------------------------------------

void ImageDB::_setRoot(const Ref<NSString> &root) {
    mRoot = root;
    if (mIsTemporary || !mRoot) return;
    try {
        if (!FilePath::doesDirectoryExist(mRoot)) {
            // Created with the process's umask, as any new folder of the user.
            kr::fs::createDirectory(mRoot->UTF8String(), true);
            if (!FilePath::doesDirectoryExist(mRoot)) {
                DBRunAlert("NewLibraryLocationIsReadOnlyTitle", "NewLibraryLocationIsReadOnlyMsg", {"Quit"});
                DBExitProcess(0);
            }
        }
    } catch (const NSExceptionError &) {
    }
    mJournal = FileJournal::journalWithRoot(mRoot, "FileJournal.txt"_ns);
    mJournal->performRecoveryIfNeeded();
    mFileOperations = DBMakeJournalledFileOperations(this, mJournal);
}

void ImageDB::recoverSchemaBackup() {
    auto backup = mRoot->stringByAppendingPathComponent("schema_version_0_backup"_ns);
    auto main = mRoot->stringByAppendingPathComponent(NSString::stringWithUTF8String(SqDBMainFileName()));
    auto aux = mRoot->stringByAppendingPathComponent(NSString::stringWithUTF8String(SqDBAuxFileName()));
    if (!FilePath::doesDirectoryExist(backup) || FilePath::doesFileExist(main) || FilePath::doesFileExist(aux)) return;
    for (const char *name : {SqDBMainFileName(), SqDBAuxFileName()}) {
        auto file = NSString::stringWithUTF8String(name);
        mJournal->movePath(backup->stringByAppendingPathComponent(file), mRoot->stringByAppendingPathComponent(file));
    }
    if (!FilePath::doesFileExist(main) || !FilePath::doesFileExist(aux)) return;
    // Both are back: the moves stand (a later start must not undo them).
    {
        std::lock_guard<std::mutex> lock(mFileJournalLock);
        mJournal->commit();
    }
    FilePath::deleteDirsRecursively(backup, mRoot);
}

bool ImageDB::setRoot(const Ref<NSString> &root) {
    _setRoot(root);
    if (!mIsTemporary) recoverSchemaBackup();
    if (!mIsTemporary && FilePath::doesDirectoryExist(mRoot) && access(mRoot->UTF8String().c_str(), W_OK) != 0)
        _checkLibraryIntegrity();
    bool result = false;
    try {
        result = unarchive();
    } catch (const NSExceptionError &e) {
        NSLog("Reading the library failed: %@"_ns, e.reason());
        result = false;
    }
    _dbWasUpgraded = false;
    if (result && mQuitWithoutWrite) result = false;  // a refused or damaged library ends the read
    if (result && !mMoveToSQL) makeThumbnailManager();
    if (result && mMoveToSQL && (!mIsTemporary || (mDocument && mDocument->isDPAP()))) result = buildNewDatabases();
    if (!result) {
        gUpgradeLibraryLoaded = false;
        terminateWithoutWrite();
    }
    return result;
}

