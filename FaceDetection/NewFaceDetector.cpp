#include "FaceDetection/NewFaceDetector.h"

#include "FaceDetection/FaceSchema.h"
#include "FaceDetection/FaceTextFunctions.h"
#include "FaceDetection/ImageDBFaceLibrary.h"
#include "SqDB/SqRecovery.h"
#include "Utils/FilePath.h"
#include "Utils/KRFaultSteps.h"
#include "Utils/KRInvocationQueue.h"
#include "Utils/KRLogger.h"
#include "Utils/PreferenceKeys.h"
#include "model/AlbumInterface.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <cstring>

KR_DEFINE_CLASS(NewFaceDetector, NSObject)

namespace {

std::atomic<bool> gLogFaceDB{false};
std::atomic<FaceScreenNotes *> gScreenNotes{nullptr};

void FaceDBUpdateHook(void *context, int operation, const char *, const char *table, sqlite3_int64 rowid)
{
    static_cast<NewFaceDetector *>(context)->recordUpdatedRow(operation, table, rowid);
}

void FaceDBMessageHandler(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3, void *handlerData)
{
    if (handlerData)
        static_cast<NewFaceDetector *>(handlerData)->handleDbMessage(message, data1, data2, data3);
}

// Keys of the per-thread announcement state.
constexpr NSStringConstant kTxCountKey{"NewFaceDetector_changeNotificationTxCount"};
constexpr NSStringConstant kChangedImageKeysKey{"NewFaceDetector_changedImageKeys"};
constexpr NSStringConstant kChangedFaceKeysKey{"NewFaceDetector_changedFaceKeys"};
constexpr NSStringConstant kDeferOrphanCleaningKey{"NewFaceDetector_deferOrphanCleaning"};
constexpr NSStringConstant kOrphanCleaningNeededKey{"NewFaceDetector_orphanCleaningNeeded"};

constexpr uint32_t kPeopleAlbumKey = 999044;

} // namespace

NewFaceDetector::NewFaceDetector()
    : mDetectedFaceCache(makeRef<DetectedFaceCache>()), mPersonCache(makeRef<KRPersonCache>()),
      mSuspendFaceDetectionLock(makeRef<NSConditionLock>(1)), mSuspendDetectOnUpgradeLock(makeRef<NSConditionLock>(1))
{
    gLogFaceDB = PreferenceKeys::flagWithKey("LogFaceDB"_ns, false);
}

NewFaceDetector::~NewFaceDetector()
{
    detachFromLibrary();
    closeDB();
}

Ref<NSString> NewFaceDetector::mainDatabaseName() { return "face.db"_ns; }
Ref<NSString> NewFaceDetector::blobDatabaseName() { return "face_blob.db"_ns; }

NSInteger NewFaceDetector::messageCategory()
{
    static NSInteger category = DVMessage::registerMessageCategoryForName("NewFaceDetector"_ns);
    return category;
}

void NewFaceDetector::setLogsDatabaseErrors(bool on) { gLogFaceDB = on; }

// -- Set-up --

Ref<NewFaceDetector> NewFaceDetector::detectorWithLibrary(FaceLibrary *library, const Ref<NSString> &databaseRoot,
                                                         const FaceDetectorOptions &options)
{
    auto detector = makeRef<NewFaceDetector>();
    detector->initWithDB(library, databaseRoot, options);
    return detector;
}

bool NewFaceDetector::initWithDB(FaceLibrary *library, const Ref<NSString> &databaseRoot, const FaceDetectorOptions &options)
{
    mLibrary = library;
    mDatabaseRoot = databaseRoot;
    mSyncedByCommit = options.syncedByCommit;
    auto mainPath = databaseRoot->stringByAppendingPathComponent(mainDatabaseName());
    auto blobPath = databaseRoot->stringByAppendingPathComponent(blobDatabaseName());
    SqRecoverLibraryFiles(kr::toStdString(databaseRoot), {"face.db", "face_blob.db"});
    SqPrefetchFile(mainPath->UTF8String().c_str());

    bool ready = openDB(mainPath) == 0 && attachBlobDatabase(blobPath);
    if (ready && options.syncedByCommit)
        ready = execute("PRAGMA main.synchronous=OFF; PRAGMA aux.synchronous=OFF;", __LINE__) == SQLITE_OK;
    if (ready) {
        FaceRegisterTextFunctions(mDB);
        sqlite3_update_hook(mDB, FaceDBUpdateHook, this);
        ready = createDBTables();
    }
    if (!ready)
        closeDB();
    if (options.startWorkQueues) {
        mQueue = makeRef<KRInvocationQueue>();
        mQueue->startUsingOneThread();
        mSimilarFacesQueue = makeRef<KRInvocationQueue>();
        mSimilarFacesQueue->startUsingOneThread();
    }
    mDetectedFaceCache->setFaceDetector(this);
    mDetectedFaceCache->setPersonCache(mPersonCache.get());
    mPersonCache->setDetectedFaceCache(mDetectedFaceCache.get());
    mPersonCache->setFaceDetector(this);
    if (auto *store = dynamic_cast<ImageDBFaceLibrary *>(library))
        mPersonCache->setDb(store->db());
    if (ready) {
        cacheDetectedFaces();
        cacheDetectedFacesBlobs();
        cachePeople();
        cachePeopleBlobs();
    }
    if (MessageSender *sender = library ? library->messageSender() : nullptr) {
        MessageReceiverInit(&mDBMessageReceiver, FaceDBMessageHandler, this);
        MessageSenderAddReceiver(sender, &mDBMessageReceiver);
        mReceiverAttached = true;
    }
    if (ready && mCreated)
        FilePath::copyParentPermissionsForPath(blobPath);
    bool start = options.startDetectOnUpgrade.value_or(PreferenceKeys::flagWithKey("DEBUG_DETECT_ON_LAUNCH"_ns, true));
    if (ready && start)
        startDetectOnUpgradeIfNeeded();
    return ready;
}

bool NewFaceDetector::attachBlobDatabase(const Ref<NSString> &blobPath)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    sqlite3_stmt *stmt = nullptr;
    int rc = check(sqlite3_prepare_v2(mDB, "attach database ?001 as aux;", -1, &stmt, nullptr), __LINE__);
    if (rc == SQLITE_OK) {
        bindString(blobPath, stmt, 1);
        rc = sqlite3_step(stmt);
        check(rc == SQLITE_DONE ? SQLITE_OK : rc, __LINE__);
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        return false;
    // An attach succeeds lazily: make sure the blob file is a database.
    return check(sqlite3_exec(mDB, "select count(*) from aux.sqlite_master;", nullptr, nullptr, nullptr), __LINE__) ==
           SQLITE_OK;
}

bool NewFaceDetector::isOpen()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    return mDB != nullptr;
}

// -- Connection and transactions --

int NewFaceDetector::check(int result, int line)
{
    if (result >= 1 && result <= 99)
        ++mStatementErrors;
    if (result >= 1 && result <= 99 && gLogFaceDB)
        KRLoggerLog("Face"_ns, "Sqlite"_ns, 3, "FaceDetection/NewFaceDetector", unsigned(line), "error:%d [%s]"_ns,
                    result, mDB ? sqlite3_errmsg(mDB) : "no connection");
    return result;
}

int NewFaceDetector::execute(const char *sql, int line)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return SQLITE_MISUSE;
    return check(sqlite3_exec(mDB, sql, nullptr, nullptr, nullptr), line);
}

int NewFaceDetector::openDB(const Ref<NSString> &path)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (mDB)
        return 0;
    int rc = sqlite3_open_v2(path->UTF8String().c_str(), &mDB, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        check(rc, __LINE__);
        sqlite3_close_v2(mDB);
        mDB = nullptr;
        return 1;
    }
    sqlite3_busy_timeout(mDB, 2000);
    return 0;
}

int NewFaceDetector::closeDB()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return 0;
    flushPreparedStatementCache();
    sqlite3_close_v2(mDB);
    mDB = nullptr;
    mTxBeginCount = 0;
    return 0;
}

void NewFaceDetector::beginTransaction()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (mTxBeginCount == 0)
        execute("begin", __LINE__);
    ++mTxBeginCount;
}

void NewFaceDetector::commitTransaction()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (mTxBeginCount > 0)
        --mTxBeginCount;
    if (mTxBeginCount == 0) {
        setBackupForImagesAndFaces();
        KRFaultStep("face store commit");
        execute("commit", __LINE__);
    }
}

void NewFaceDetector::beginAtomicWrite()
{
    mDbAccessLock.lock();  // held until the matching endAtomicWrite
    beginTransaction();
    execute(("savepoint face_write_" + std::to_string(mAtomicWrites.size())).c_str(), __LINE__);
    mAtomicWrites.push_back({mStatementErrors.load()});
}

bool NewFaceDetector::endAtomicWrite()
{
    if (mAtomicWrites.empty())
        return false;
    const AtomicWriteLevel level = mAtomicWrites.back();
    const std::string name = "face_write_" + std::to_string(mAtomicWrites.size() - 1);
    const bool failed = mStatementErrors.load() != level.errorsAtBegin;
    if (failed) {
        execute(("rollback to " + name).c_str(), __LINE__);
        // A rolled-back invalidation may have left flags set in the file.
        mSimilarFacesCacheAlreadyClear = false;
    }
    execute(("release " + name).c_str(), __LINE__);
    mAtomicWrites.pop_back();
    std::vector<std::function<void()>> changes;
    if (mAtomicWrites.empty())
        changes.swap(mAtomicCacheChanges);  // an inner failure fails the outer write too
    commitTransaction();
    bool stood = !failed;
    if (stood && mTxBeginCount == 0 && mDB && !sqlite3_get_autocommit(mDB)) {
        execute("rollback", __LINE__);  // the commit itself failed: nothing of it stands
        stood = false;
    }
    if (stood)
        for (auto &change : changes)
            change();
    mDbAccessLock.unlock();
    return stood;
}

void NewFaceDetector::afterAtomicWrite(std::function<void()> change)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (mAtomicWrites.empty())
        change();
    else
        mAtomicCacheChanges.push_back(std::move(change));
}

void NewFaceDetector::resetTransactionCount()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    mTxBeginCount = 0;
}

int NewFaceDetector::transactionDepth()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    return mTxBeginCount;
}

// -- Prepared statements, binding, reading --

sqlite3_stmt *NewFaceDetector::cachePreparedStatement(const char *sql, int32_t key)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    auto it = mPreparedStatements.find(key);
    if (it != mPreparedStatements.end())
        return it->second;
    sqlite3_stmt *stmt = nullptr;
    if (!mDB || check(sqlite3_prepare_v2(mDB, sql, -1, &stmt, nullptr), __LINE__) != SQLITE_OK)
        return nullptr;  // a failed preparation is tried again on the next call
    mPreparedStatements.emplace(key, stmt);
    return stmt;
}

void NewFaceDetector::flushPreparedStatementCache()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    for (auto &[key, stmt] : mPreparedStatements)
        check(sqlite3_finalize(stmt), __LINE__);
    mPreparedStatements.clear();
}

int NewFaceDetector::bindString(const Ref<NSString> &string, sqlite3_stmt *stmt, int index)
{
    if (!string || string->length() == 0)
        return sqlite3_bind_null(stmt, index);
    std::string utf8 = string->UTF8String();
    return sqlite3_bind_text(stmt, index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
}

int NewFaceDetector::bindBlob(const Ref<NSData> &data, sqlite3_stmt *stmt, int index)
{
    return data ? bindBlob(data->bytes(), data->length(), stmt, index) : sqlite3_bind_null(stmt, index);
}

int NewFaceDetector::bindBlob(const void *bytes, size_t length, sqlite3_stmt *stmt, int index)
{
    if (!bytes || length == 0)
        return sqlite3_bind_null(stmt, index);
    return sqlite3_bind_blob64(stmt, index, bytes, sqlite3_uint64(length), SQLITE_TRANSIENT);
}

int NewFaceDetector::bindMutableDictionary(const Ref<NSDictionary> &dictionary, sqlite3_stmt *stmt, int index)
{
    if (!dictionary || dictionary->count() == 0)
        return sqlite3_bind_null(stmt, index);
    return bindBlob(NSArchiver::archivedDataWithRootObject(dictionary), stmt, index);
}

Ref<NSString> NewFaceDetector::stringFromStatement(sqlite3_stmt *stmt, int column)
{
    auto text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    static const Ref<NSString> empty = NSString::string();  // immutable: one for every empty column
    if (!text || !*text)
        return empty;
    auto s = NSString::stringWithUTF8String(text);
    return s ? s : empty;  // invalid UTF-8 reads as empty
}

Ref<NSData> NewFaceDetector::blobFromStatement(sqlite3_stmt *stmt, int column)
{
    const void *bytes = sqlite3_column_blob(stmt, column);
    int length = sqlite3_column_bytes(stmt, column);
    if (!bytes || length <= 0)
        return nullptr;
    return NSData::dataWithBytes(bytes, NSUInteger(length));
}

Ref<NSMutableDictionary> NewFaceDetector::mutableDictionaryFromStatement(sqlite3_stmt *stmt, int column)
{
    auto data = blobFromStatement(stmt, column);
    if (data) {
        try {
            if (auto d = kr_cast<NSDictionary>(NSUnarchiver::unarchiveObjectWithData(data)))
                return d->mutableCopy();
        } catch (const NSExceptionError &) {
            // a damaged archive reads as no attributes
        }
    }
    return NSMutableDictionary::dictionary();
}

Ref<NSMutableString> NewFaceDetector::commaSeparatedKeyStringFromIndexSet(const Ref<NSIndexSet> &keys)
{
    auto text = NSMutableString::string();
    bool first = true;
    if (keys)
        for (NSUInteger key : *keys) {
            text->appendFormat(first ? "%i"_ns : ", %i"_ns, int(key));
            first = false;
        }
    return text;
}

Ref<NSMutableString> NewFaceDetector::commaSeparatedKeyStringFromKeyMgr(const KeyMgr *keys)
{
    auto text = NSMutableString::string();
    for (NSUInteger i = 0, n = keys ? keys->count() : 0; i < n; ++i)
        text->appendFormat(i ? ", %i"_ns : "%i"_ns, int(keys->keyAtIndex(i)));
    return text;
}

// -- Change announcements --

Ref<NSMutableDictionary> NewFaceDetector::threadState() { return NSThread::currentThread()->threadDictionary(); }

int NewFaceDetector::changeNotificationTransactionCount()
{
    return KR_SEND(kr_cast<NSNumber>(threadState()->objectForKey(kTxCountKey)), intValue());
}

void NewFaceDetector::beginChangeNotificationTransaction()
{
    threadState()->setObject(NSNumber::numberWithInt(changeNotificationTransactionCount() + 1), kTxCountKey);
}

void NewFaceDetector::endChangeNotificationTransaction()
{
    int depth = changeNotificationTransactionCount();
    if (depth < 1)
        return;
    threadState()->setObject(NSNumber::numberWithInt(depth - 1), kTxCountKey);
    if (depth != 1)
        return;
    if (mNeedDeleteOrphanFaceNameAndExternal.exchange(false))
        deleteOrphanFaceNameAndExternal();
    notifyChangedImages(nullptr, nullptr);
}

void NewFaceDetector::notifyChangedImages(const Ref<NSIndexSet> &photoKeys, const Ref<NSIndexSet> &faceKeys)
{
    auto state = threadState();
    auto images = kr_cast<NSMutableIndexSet>(state->objectForKey(kChangedImageKeysKey));
    auto faces = kr_cast<NSMutableIndexSet>(state->objectForKey(kChangedFaceKeysKey));
    if (!images) {
        images = NSMutableIndexSet::indexSet();
        state->setObject(images, kChangedImageKeysKey);
    }
    if (!faces) {
        faces = NSMutableIndexSet::indexSet();
        state->setObject(faces, kChangedFaceKeysKey);
    }
    if (photoKeys)
        images->addIndexes(photoKeys);
    if (faceKeys)
        faces->addIndexes(faceKeys);
    if (changeNotificationTransactionCount() != 0)
        return;
    auto values = NSMutableDictionary::dictionary();
    values->setObject(images->copy(), kAffectedImageKeysIndexSetKey);
    values->setObject(faces->copy(), kAffectedFaceKeysIndexSetKey);
    if (id db = KR_SEND(mLibrary, libraryObject()))
        values->setObject(db, kImageDbKey);
    images->removeAllIndexes();
    faces->removeAllIndexes();
    sendMessage(kFaceTaskFacesChanged, values);
}

void NewFaceDetector::sendMessage(NSInteger task, const Ref<NSDictionary> &values)
{
    auto message = DVMessage::messageWithCategory(messageCategory(), task);
    if (values)
        message->setPayload(values);
    DVThread::generalThread()->sendMessage(message);
}

void NewFaceDetector::notifyUpgradeDetectProgress()
{
    auto values = NSMutableDictionary::dictionary();
    values->setObject(NSNumber::numberWithInt(mDetectOnUpgradePhase), kPhaseKey);
    values->setObject(NSNumber::numberWithInt(mDetectOnUpgradeCompletedItems), kCompletedItemsKey);
    values->setObject(NSNumber::numberWithInt(mDetectOnUpgradeTotalItems), kTotalItemsKey);
    values->setObject(NSNumber::numberWithDouble(mDetectOnUpgradeRemainingSeconds), kSecondsRemainingKey);
    values->setObject(NSNumber::numberWithUnsignedInt(mDetectOnUpgradeImageKey), kSampleImageKeyKey);
    values->setObject(NSNumber::numberWithInt(mDetectOnUpgradeFaceIndex), kSampleFaceIndexKey);
    if (id db = KR_SEND(mLibrary, libraryObject()))
        values->setObject(db, kImageDbKey);
    sendMessage(kFaceTaskUpgradeDetectProgress, values);
}

void NewFaceDetector::notifyDetectProgress() { sendMessage(kFaceTaskDetectProgress, nullptr); }

bool NewFaceDetector::isOrphanCleaningDeferredForCurrentThreadWithFlagging(bool flag)
{
    auto state = threadState();
    if (!state->objectForKey(kDeferOrphanCleaningKey))
        return false;
    if (flag)
        state->setObject(NSNumber::numberWithBool(true), kOrphanCleaningNeededKey);
    return true;
}

void NewFaceDetector::deferOrphanCleaningForCurrentThread(bool defer)
{
    auto state = threadState();
    if (defer) {
        state->setObject(NSNumber::numberWithBool(true), kDeferOrphanCleaningKey);
        return;
    }
    state->removeObjectForKey(kDeferOrphanCleaningKey);
    if (state->objectForKey(kOrphanCleaningNeededKey)) {
        state->removeObjectForKey(kOrphanCleaningNeededKey);
        deleteOrphanFaceNameAndExternal();
    }
}

void NewFaceDetector::handleDbMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord)
{
    if (code == kMsgDone) {
        if (mImageDataDeleteCount != 0)
            deleteOrphanFaceNameAndExternal();
    } else if (code == kMsgPhotosRemoved && data1 && mLibrary) {
        auto photoKey = mLibrary->photoKeyOfMessageData(uintptr_t(data1));
        ++mImageDataDeleteCount;
        deleteDataForImageKey(photoKey, -1, false, true);
        notifyChangedImages(NSIndexSet::indexSetWithIndex(photoKey), nullptr);
    } else if (code == kMsgPhotosChanged && data1 && data2 && mLibrary) {
        photoChanged(mLibrary->photoKeyOfMessageData(uintptr_t(data1)), *reinterpret_cast<const uint64_t *>(data2));
    }
}

// A change of the photo's image moves its faces: detect again while it is
// being edited, else rebuild the face tiles.
void NewFaceDetector::photoChanged(uint32_t photoKey, uint64_t mask)
{
    if (mask == ~uint64_t(0))
        return;
    auto low = uint32_t(mask);
    bool moved = ((low & 0x00400000) && !(low & 0x02000000)) ||
                 ((low & 0x00400000) && (low & 0x02000000) && (low & 0x10000000)) || (low & 0x80000000);
    if (!moved)
        return;
    if (mLibrary->photoEditState(photoKey) == 2) {
        auto keys = NSArray::arrayWithObject(NSNumber::numberWithUnsignedInt(photoKey));
        queueDetectFacesInPhotosWithKeys(keys, keys, false, "FR_RETRY_CONTEXT"_ns);
    } else {
        regenerateAllFaceTilesForImage(photoKey);
    }
}

void NewFaceDetector::showActivity(bool show)
{
    int32_t count = (mShowActivityCount += show ? 1 : -1);
    if (!mLibrary)
        return;
    mLibrary->beginTransaction();
    id album = mLibrary->peopleAlbum();
    Ref<DVMessage> message;
    if (album) {
        message = DVMessage::messageWithTarget(album, 1);
        message->setValue(NSNumber::numberWithDouble(-1.0), kAlbumProgressValueKey);
        message->setValue(NSNumber::numberWithBool(count > 0), kAlbumProgressWantedKey);
    }
    mLibrary->endTransaction();
    if (message)
        DVThread::sendLocalMessage(message, DVThread::mainThread());
    (void)kPeopleAlbumKey;
}

void FaceSetScreenNotes(FaceScreenNotes *notes) { gScreenNotes = notes; }

namespace {
std::atomic<FaceRelauncher *> gRelauncher{nullptr};
}

void FaceSetRelauncher(FaceRelauncher *relauncher) { gRelauncher = relauncher; }
FaceRelauncher *FaceInstalledRelauncher() { return gRelauncher.load(); }

void FaceLibrary::relaunch()
{
    if (FaceRelauncher *relauncher = FaceInstalledRelauncher())
        relauncher->relaunch(root());
}
FaceScreenNotes *FaceInstalledScreenNotes() { return gScreenNotes.load(); }

void NewFaceDetector::screenNote(const Ref<NSString> &text)
{
    FaceScreenNotes *notes = FaceInstalledScreenNotes();
    if (!notes || !text)
        return;
    const NSInteger level = CGWindowLevelForKey(kCGFloatingWindowLevelKey);
    // On the main thread at once; from another thread, on its next turn.
    KRPerformOnMainThread([notes, text, level] { notes->showNote(text, 1.0, 0.25f, NSColor::whiteColor(), level); },
                          NSThread::isMainThread());
}

void NewFaceDetector::recordUpdatedRow(int operation, const char *table, sqlite3_int64 rowid)
{
    if (operation != SQLITE_INSERT && operation != SQLITE_UPDATE)
        return;
    if (!std::strcmp(table, "images_needing_backup") || !std::strcmp(table, "faces_needing_backup"))
        return;
    _updatedRows[table].insert(uint32_t(rowid));
}
