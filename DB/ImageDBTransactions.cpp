// ImageDB: transactions and change broadcasting.
#include "DB/ImageDB.h"

#include "DB/DBDocument.h"
#include "Utils/KRFaultSteps.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Foundation/NSRunLoop.h"
#include "support/Prefetch.h"

#include <chrono>
#include <memory>
#include <cstdio>
#include <string>

inline constexpr NSStringConstant kIDBGlobalPhotoVisibilityChanged{"IDBGlobalPhotoVisibilityChanged"};

namespace {

struct HighPriorityMark {
    HighPriorityMark(pthread_mutex_t *lock, int *count, bool active) : lock(lock), count(count), active(active) {
        bump(1);
    }
    ~HighPriorityMark() { bump(-1); }
    void bump(int by) {
        if (!active) return;
        pthread_mutex_lock(lock);
        *count += by;
        pthread_mutex_unlock(lock);
    }
    pthread_mutex_t *lock;
    int *count;
    bool active;
};

}  // namespace

bool ImageDB::isWriteTransactionThread() const { return std::this_thread::get_id() == mMainThread; }

bool ImageDB::isInTransaction() const { return mCurrentTransactionThread.load() == std::this_thread::get_id(); }

bool ImageDB::isInWriteTransaction() const { return isInTransaction() && mIsWriteTransaction; }

bool ImageDB::highPriorityThreadWaiting() const {
    pthread_mutex_lock(const_cast<pthread_mutex_t *>(&mHighPriorityLock));
    bool waiting = mHighPriorityCount > 0;
    pthread_mutex_unlock(const_cast<pthread_mutex_t *>(&mHighPriorityLock));
    return waiting;
}

static void beginLocked(ImageDB *db, pthread_mutex_t *lock, bool isMain, std::atomic<bool> &guiWaiting) {
    if (!isMain) {
        pthread_mutex_lock(lock);
        return;
    }
    // The interface thread never blocks: it keeps its run loop turning in
    // the connection-reply mode, 1 ms at a time, until the lock is free;
    // meanwhile only the most urgent thread messages reach it.
    guiWaiting = true;
    auto messages = DVThread::mainThread();
    const int priority = messages->minMessagePriority();
    messages->setMinMessagePriority(7);
    while (pthread_mutex_trylock(lock) != 0) {
        auto loop = NSRunLoop::currentRunLoop();
        if (loop->runInMode(NSConnectionReplyMode, 0.001, true) == KRRunLoopResult::Finished)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    messages->setMinMessagePriority(priority);
    guiWaiting = false;
}

void ImageDB::beginTransaction(bool highPriority) { beginTransactionOfKind(false, highPriority); }

void ImageDB::beginWriteTransaction() { beginTransactionOfKind(true, true); }

// The outermost begin decides the kind; nested begins only count.
void ImageDB::beginTransactionOfKind(bool write, bool highPriority) {
    if (pthread_mutex_trylock(&mInstanceLock) != 0) {
        HighPriorityMark mark(&mHighPriorityLock, &mHighPriorityCount, highPriority);
        beginLocked(this, &mInstanceLock, isWriteTransactionThread(), mGUIThreadWaiting);
    }
    if (mLockCount == 0) {
        mIsWriteTransaction = write;
        mCurrentTransactionThread = std::this_thread::get_id();
        if (mSqDB && mSqDB->isOpen()) write ? mSqDB->beginExclusiveTransaction() : mSqDB->beginTransaction();
    }
    ++mLockCount;
}

void ImageDB::photoChangedInTransaction(KRPhotoInfo *photo) {
    if (!photo || photo->database() != this || !isInWriteTransaction() || mIsLoading) return;
    mModifiedPhotos.insert(photo);
}

void ImageDB::albumRefiltered(DBAlbum *album) {
    if (!album || album->db() != this) return;
    if (isInTransaction()) {
        if (!album->isPendingRemoval()) mRefilteredAlbums.insert(album);
        return;
    }
    uint64_t mask = 0x4000;
    if (auto sender = album->messageSender()) MessageSenderSend(sender, kMsgAlbumChanged, SupportWord(album), SupportWord(&mask), 0);
}

void ImageDB::doneWithChanges() {
    MessageSenderSend(&mMessageSender, kMsgDone, SupportWord(this), 0, 0);
    if (auto mgr = mDocument ? mDocument->albumMgr() : nullptr)
        for (DBAlbum *album : mgr->dbAlbums()) album->doneWithChanges(true);
}

namespace {

constexpr size_t kRollsAhead = 8, kRollRecordsAhead = 4, kRollNamesAhead = 2;

}  // namespace

void ImageDB::prefetchRollsAhead(const RollOrder &rolls, size_t at) {
    if (at + kRollsAhead < rolls.size()) SupportPrefetch(rolls[at + kRollsAhead].second, sizeof(KRRoll));
    if (at + kRollRecordsAhead < rolls.size() && rolls[at + kRollRecordsAhead].second)
        SupportPrefetch(rolls[at + kRollRecordsAhead].second->record(), sizeof(SqEvent));
    if (at + kRollNamesAhead < rolls.size() && rolls[at + kRollNamesAhead].second)
        if (const SqEvent *r = rolls[at + kRollNamesAhead].second->record()) SupportPrefetch(r->name.get(), 1);
}

// Each event of the library announces its changes, in key order; answers
// whether one had any. The events come from the list in key order; should an
// announcement add or remove an event, the walk goes on over the map from the
// next key, as a walk over the map would.
bool ImageDB::finishRollChanges(bool isMain) {
    bool changed = false;
    auto finish = [&](uint32_t key, KRRoll *roll) {
        if (roll->database() != this) return;
        if (roll->pendingStackChanges() & kKRRollChangeLocation)
            if (auto backup = DBBackup()) backup->scheduleTouchPhotosWithEvent(this, key);
        if (roll->doneWithChanges(isMain)) {
            mIsModified = true;
            mEventsNeedingBackup.insert(key);
            changed = true;
        }
    };
    const uint64_t generation = rollMapGeneration();
    const std::shared_ptr<const RollOrder> rolls = rollsInKeyOrder();
    for (size_t i = 0; i < rolls->size(); ++i) {
        prefetchRollsAhead(*rolls, i);
        const auto &[key, roll] = (*rolls)[i];
        finish(key, roll);
        if (rollMapGeneration() == generation) continue;
        for (auto it = mAllRolls.upper_bound(key); it != mAllRolls.end(); ++it) finish(it->first, it->second);
        break;
    }
    return changed;
}

// Steps of the outermost write transaction's end that broadcast.
void ImageDB::endWriteTransactionBroadcast() {
    const bool isMain = isWriteTransactionThread();
    bool changed = !mModifiedPhotos.empty();
    mFinishingWriteTransaction = true;
    if (mLastImportRollKeyChanged) {
        MessageSenderSend(&mMessageSender, kMsgLastImportChanged, SupportWord(this), 0, 0);
        mLastImportRollKeyChanged = false;
        changed = true;
    }
    if (mLastEmptyEventKeyChanged) {
        MessageSenderSend(&mMessageSender, kMsgLastEmptyEventChanged, SupportWord(this), 0, 0);
        mLastEmptyEventKeyChanged = false;
        changed = true;
    }
    if (mKeywordMgr && mKeywordMgr->notifyChangedFromTransaction(isMain)) mIsModified = true;
    std::set<KRPhotoInfo *> photos;
    photos.swap(mModifiedPhotos);
    if (!mIsLoading)
        for (KRPhotoInfo *photo : photos) {
            uint32_t key = photo->key();
            if (mPhotoKeys.count(key) && mPhotoKeys[key] == photo) KRPhotoInfo::flushPendingChanges(photo, isMain);
            mPhotosNeedingBackup.insert(key);
        }
    mModifiedPhotos.clear();
    if (changed) mIsModified = true;
    for (auto &[key, album] : mAllAlbums)
        if (album->db() == this && album->doneWithChanges(isMain)) {
            if (album->isPersistent()) {
                mIsModified = true;
                mAlbumsNeedingBackup.insert(key);
            }
            changed = true;
        }
    if (finishRollChanges(isMain)) changed = true;
    for (auto &[key, stack] : mAllStacks)
        if (stack->database() == this && stack->doneWithChanges(isMain)) {
            mIsModified = true;
            mStackDataStale = true;
            changed = true;
        }
    if (isMain || !changed) MessageSenderSend(&mMessageSender, kMsgDone, SupportWord(this), 0, 0);
    mFinishingWriteTransaction = false;
    if (mIsModified && !mIsLoading)
        if (auto mgr = mDocument ? mDocument->albumMgr() : nullptr) mgr->setShouldWriteXMLFile(true);
    mTransactionIsPublish = false;
}

// Marks the records the database changed for the metadata backup. Answers
// whether photo visibility changed.
static bool markChanges(SqDBChangeSet &changes, std::set<uint32_t> *sets[], bool *globalsChanged) {
    for (SqPhotoInfo *r : changes.changedPhotoInfos) sets[0]->insert(r && r->tag == kSqPhotoInfoTag ? r->primaryKey : 0);
    for (SqEvent *r : changes.changedEvents) sets[1]->insert(r && r->tag == kSqEventTag ? r->primaryKey : 0);
    for (SqAlbum *r : changes.changedAlbums) sets[2]->insert(r && r->tag == kSqAlbumTag ? r->primaryKey : 0);
    *globalsChanged = !changes.changedGlobalsRecords.empty();
    return changes.photoInfoChangeMask & (0x2 | 0x8);
}

// The file changes journalled in the write transaction that ends stand with
// its rows (unless the library is still being converted: its commit ends them).
void ImageDB::commitFileJournalOfTransaction() {
    if (!mFileJournalNeedsCommit) return;
    std::lock_guard<std::mutex> lock(mFileJournalLock);
    mFileJournalNeedsCommit = false;
    if (mJournal && !holdsFileChangesForConversion()) mJournal->commit();
}

void ImageDB::endTransaction() {
    requireTransaction();
    if (!isInTransaction()) return;  // never unlock a lock this thread does not hold
    bool visibilityChanged = false;
    std::set<DBAlbum *> refiltered;
    const size_t backupSetsSize = mPhotosNeedingBackup.size() + mEventsNeedingBackup.size() + mAlbumsNeedingBackup.size();
    if (mLockCount == 1) {
        if (mIsWriteTransaction) endWriteTransactionBroadcast();
        refiltered.swap(mRefilteredAlbums);
        if (mSqDB && mSqDB->isOpen()) {
            std::set<uint32_t> *sets[] = {&mPhotosNeedingBackup, &mEventsNeedingBackup, &mAlbumsNeedingBackup};
            size_t before = backupSetsSize;
            SqDBChangeSet changes;
            mSqDB->takeAllChanges(changes);
            bool globalsChanged = false;
            visibilityChanged = markChanges(changes, sets, &globalsChanged);
            if (globalsChanged) {
                mGlobalsNeedBackup = true;
                SqGlobalsSetGlobalsNeedBackup(mSqGlobals, true);
            }
            size_t after = mPhotosNeedingBackup.size() + mEventsNeedingBackup.size() + mAlbumsNeedingBackup.size();
            if ((after > before || globalsChanged) && !isMounted())
                if (auto backup = DBBackup()) backup->writeBackupsToDatabase(this);
            // The stacks live only in the globals record: they are committed
            // with the changes of the transaction that made them.
            if (mStackDataStale && mIsWriteTransaction && !mIsLoading && !isMounted()) storeStackData();
            mSqDB->endTransactionTakingChanges(changes);
            if (mIsModified && mIsWriteTransaction) queueArchivingAsynch(true, true);
            if (visibilityChanged)
                if (auto places = DBPlaces()) places->invalidateUniqueLocationCombinations(this);
        }
        commitFileJournalOfTransaction();
    }
    if (--mLockCount == 0) mCurrentTransactionThread = std::thread::id();
    pthread_mutex_unlock(&mInstanceLock);
    if (visibilityChanged) {
        Ref<ImageDB> self(this);
        KRPerformOnMainThread([self] { self->_postGlobalPhotoVisibilityChangedNotification(); }, false);
    }
    if (!refiltered.empty()) {
        // The albums are kept until the announcement has run (and let go of
        // before their library); one that has left the library by then is passed over.
        struct Pending {
            Ref<ImageDB> db;
            std::vector<Ref<DBAlbum>> albums;
        };
        auto pending = std::make_shared<Pending>();
        pending->db = Ref<ImageDB>(this);
        for (DBAlbum *album : refiltered) pending->albums.push_back(Ref<DBAlbum>(album));
        KRPerformOnMainThread([pending] {
            pending->db->_sendRefilterNotifications(pending->albums);
            pending->albums.clear();
        }, false);
    }
}

void ImageDB::_postGlobalPhotoVisibilityChangedNotification() {
    NSNotificationCenter::defaultCenter()->postNotificationName(kIDBGlobalPhotoVisibilityChanged, Ref<ImageDB>(this));
}

// On the main thread: every refiltered album still in this library and not
// on its way out tells its listeners its photos changed, then that it is done.
void ImageDB::_sendRefilterNotifications(const std::vector<Ref<DBAlbum>> &albums) {
    for (const Ref<DBAlbum> &album : albums) {
        auto it = mAllAlbums.find(album->key());
        if (it == mAllAlbums.end() || it->second != album.get() || album->isPendingRemoval()) continue;
        uint64_t mask = 0x4000;
        if (auto sender = album->messageSender()) {
            MessageSenderSend(sender, kMsgAlbumChanged, SupportWord(album.get()), SupportWord(&mask), 0);
            MessageSenderSend(sender, kMsgDone, SupportWord(album.get()), 0, 0);
        }
    }
}

void ImageDB::requireTransaction() {
    if (!mWarnTransactions || mIsLoading || mIsTemporary) return;
    if (isInTransaction() || isWriteTransactionThread()) return;
    NSLog("Transaction Warning (HIGH DANGER): non-main thread must use read transaction when accessing data."_ns);
    dangerousStackTrace();
}

void ImageDB::requireWriteTransaction() {
    if (!mWarnTransactions || mIsLoading || mIsTemporary || isInTransaction()) return;
    if (!isWriteTransactionThread())
        NSLog("Transaction Warning (HIGH DANGER): Modification of data while from non-main thread without a transaction (should be write transaction from main thread)."_ns);
    else
        NSLog("Transaction Warning (HIGH DANGER): Modification of data while not in a write transaction."_ns);
    dangerousStackTrace();
}

void ImageDB::callPerformSelectorOnMainThread(const std::function<void()> &fn) {
    if (isWriteTransactionThread()) {
        fn();
        return;
    }
    if (!isInTransaction()) {
        KRPerformOnMainThread(fn, true);
        return;
    }
    int depth = mLockCount;
    for (int i = 0; i < depth; ++i) endTransaction();
    KRPerformOnMainThread(fn, true);
    for (int i = 0; i < depth; ++i) beginTransaction(true);
}

namespace {
uintptr_t addressFor(const Ref<NSDictionary> &info, const char *key) {
    auto number = kr_cast<NSNumber>(info->objectForKey(NSString::stringWithUTF8String(key)));
    return number ? uintptr_t(number->unsignedLongLongValue()) : 0;
}
}  // namespace

void ImageDB::performSetImageOnMainThread(const Ref<NSDictionary> &info) {
    if (!info) return;
    auto key = kr_cast<NSNumber>(info->objectForKey("key"_ns));
    KRPhotoInfo *photo = key ? photoForKey(key->unsignedIntValue()) : nullptr;
    auto *original = reinterpret_cast<KRFileImage *>(addressFor(info, "originalImage"));
    auto *edited = reinterpret_cast<KRFileImage *>(addressFor(info, "editedImage"));
    if (!photo || !original || !edited) return;
    auto mark = kr_cast<NSNumber>(info->objectForKey("markAsEdited"_ns));
    beginWriteTransaction();
    photo->installOriginal(original, edited, mark ? mark->intValue() : 0);
    endTransaction();
}

void ImageDB::performEnsureOriginalOnMainThread(KRPhotoObjCProxy *holder) {
    KRPhotoInfo *photo = holder ? holder->photoInfo() : nullptr;
    if (!photo || photo->database() != this) return;
    beginWriteTransaction();
    photo->ensureOriginal(0);
    endTransaction();
}
