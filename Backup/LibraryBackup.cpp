// The metadata backup's driver: a run that drains what needs backing up,
// with a pool of writing threads, its log and its end.
#include "Backup/LibraryBackup.h"
#include "Backup/LibraryBackupKinds.h"

#include "Backup/UpgradeFiles.h"
#include "SqDB/SqBackup.h"
#include "SqDB/SqRecordOps.h"
#include "SqDB/SqStatement.h"
#include "Utils/FilePath.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSPropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace library_backup;

// Backup files made and written by a few threads while the driver's thread
// reads the database: work goes in in key order, in batches (one hand-over
// per batch, not per file), and comes back finished, in any order.
class BackupFilePool {
public:
    using Work = std::unique_ptr<LibraryBackup::FileWork>;
    using Batch = std::vector<Work>;
    static constexpr size_t kBatch = 100;

    // At most `batches` batches per thread in flight: the bound on what a
    // run keeps in memory, and on what a run that gives way waits for.
    // Files go below `root`, the library's folder, open for the pool's life.
    BackupFilePool(int root, unsigned threads, size_t batches) : mRoot(root), mLimit(batches * kBatch * threads)
    {
        for (unsigned i = 0; i < threads; ++i)
            mThreads.emplace_back([this] { run(); });
    }
    ~BackupFilePool()
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mStopping = true;
        }
        mWake.notify_all();
        for (std::thread &t : mThreads)
            t.join();
    }
    void submit(Batch batch)
    {
        if (batch.empty())
            return;
        {
            std::lock_guard<std::mutex> guard(mLock);
            mInFlight += batch.size();
            mQueue.push_back(std::move(batch));
        }
        mWake.notify_one();
    }
    // What finished; with `wait`, first waits until at least one item is
    // finished, or all when `all`. Also waits while too many are in flight.
    std::vector<Work> finished(bool wait, bool all)
    {
        std::unique_lock<std::mutex> lock(mLock);
        mDone.wait(lock, [&] {
            if (all)
                return mInFlight == mFinished.size();
            return mInFlight - mFinished.size() < mLimit && (!wait || !mFinished.empty() || mInFlight == 0);
        });
        std::vector<Work> out = std::move(mFinished);
        mFinished.clear();
        mInFlight -= out.size();
        return out;
    }

private:
    void run()
    {
        for (;;) {
            Batch batch;
            {
                std::unique_lock<std::mutex> lock(mLock);
                mWake.wait(lock, [&] { return mStopping || !mQueue.empty(); });
                if (mQueue.empty())
                    return;
                batch = std::move(mQueue.front());
                mQueue.pop_front();
            }
            LibraryBackup::performBackups(mRoot, batch);
            {
                std::lock_guard<std::mutex> guard(mLock);
                for (Work &work : batch)
                    mFinished.push_back(std::move(work));
            }
            mDone.notify_one();
        }
    }

    std::vector<std::thread> mThreads;
    std::mutex mLock;
    std::condition_variable mWake, mDone;
    std::deque<Batch> mQueue;
    std::vector<Work> mFinished;
    size_t mInFlight = 0;
    const int mRoot;
    const size_t mLimit;
    bool mStopping = false;
};

// ---- The driver

unsigned LibraryBackup::pendingCount()
{
    size_t total = mTouching.size();
    for (const BackupKeySet &set : mNeeding)
        total += set.size();
    if (BackupFaceEngine *faces = mHost->faceEngine())
        total += size_t(std::max(0, faces->imagesNeedingBackup())) + size_t(std::max(0, faces->facesNeedingBackup()));
    return unsigned(std::min<size_t>(total, UINT32_MAX));
}

void LibraryBackup::logStart(bool mustFinish)
{
    if (!mHost->logPeriodicSaving())
        return;
    std::string text = "Starting to write sidecars.  Need to write: ";
    if (mSchemaNeedsBackup)
        text += "db schema, ";
    if (mGlobalsNeedBackup)
        text += "globals, ";
    if (mKeywordsNeedBackup)
        text += "keywords, ";
    static const char *const names[] = {"albums", "events", "places", "user places", "photos", "gps tracks"};
    for (size_t i : {0u, 1u, 4u, 2u, 3u, 5u})
        if (!mNeeding[i].empty())
            text += std::to_string(mNeeding[i].size()) + " " + names[i] + ", ";
    if (BackupFaceEngine *faces = mHost->faceEngine()) {
        if (faces->imagesNeedingBackup() > 0)
            text += std::to_string(faces->imagesNeedingBackup()) + " face/image records, ";
        if (faces->facesNeedingBackup() > 0)
            text += std::to_string(faces->facesNeedingBackup()) + " face records, ";
    }
    if (!mTouching.empty())
        text += ", and touch " + std::to_string(mTouching.size()) + " photos, ";
    text.resize(text.size() - 2);
    NSLog("%s", text.c_str());
    if (mustFinish)
        NSLog("This sidecar save can't be interrupted.  User must wait.");
}

bool LibraryBackup::interrupted(bool mustFinish, bool sheet)
{
    if (!mustFinish && mHost->highPriorityWaiting())
        return true;
    return sheet && mHost->advanceWaitSheet();
}

// Keys leave their sets only once their files are current.
void LibraryBackup::settleFinished(BackupFilePool *pool, bool wait, bool all, bool *failed)
{
    for (const BackupFilePool::Work &work : pool->finished(wait, all))
        if (!settleBackup(*work))
            *failed = true;
}

bool LibraryBackup::settleBackup(const FileWork &work)
{
    if (!finishBackup(work))
        return false;
    mNeeding[size_t(work.kind)].erase(work.key);
    // A photo file written now is as new as touching it would make it.
    if (work.kind == BackupKind::kPhoto && work.written)
        mTouching.erase(work.key);
    return true;
}

void LibraryBackup::logWriting(BackupKind kind, uint32_t key)
{
    if (!mHost->logPeriodicSaving())
        return;
    Ref<NSString> name = kind == BackupKind::kPhoto   ? mHost->photoCaption(key)
                         : kind == BackupKind::kAlbum ? mHost->albumName(key)
                         : kind == BackupKind::kEvent ? mHost->eventName(key)
                                                      : nullptr;
    NSLog(info(kind).logFormat, key, name ? name : ""_ns);
}

// Pool threads read the records handed to them; the driver's thread changes
// none of those meanwhile (it loads the sections of a record before handing
// it out, and the records of two kinds are apart).
bool LibraryBackup::drainSet(BackupKind kind, BackupFilePool *pool, bool mustFinish, bool sheet, bool *failed)
{
    BackupKeySet &set = mNeeding[size_t(kind)];
    const std::vector<uint32_t> keys(set.begin(), set.end());
    BackupFilePool::Batch batch;
    bool stopped = false;
    for (uint32_t key : keys) {
        logWriting(kind, key);
        auto work = std::make_unique<FileWork>();
        work->kind = kind;
        work->key = key;
        work->intoNewLibrary = mRunIntoNewLibrary;
        if (!prepareBackup(*work)) {
            *failed = true;
        } else if (pool) {
            // A batch's files share a folder: threads writing into one folder
            // wait for each other.
            if (!batch.empty() && (batch.size() == BackupFilePool::kBatch || !sameFolder(batch.back()->path, work->path))) {
                pool->submit(std::exchange(batch, {}));
                settleFinished(pool, false, false, failed);
            }
            batch.push_back(std::move(work));
        } else if (!performOne(mRunRoot.get(), std::move(work), true)) {
            *failed = true;
        }
        if ((stopped = interrupted(mustFinish, sheet)))
            break;
    }
    if (pool)
        pool->submit(std::move(batch));
    return stopped;
}

// The sets' files; the flags' and faces' files are written on this thread
// while a pool writes the sets' (they are apart); the touching waits until
// the sets' files are settled.
bool LibraryBackup::drain(bool mustFinish, bool sheet, bool *failed, std::function<void()> &meanwhile)
{
    size_t pending = 0;
    for (const BackupKeySet &set : mNeeding)
        pending += set.size();
    // A few files are written here; many by a pool.
    Ref<NSString> root = mHost->root();
    mRunRoot = root ? kr::fs::openFolder(root->fileSystemRepresentation()) : kr::fs::FileDescriptor();
    // About as many threads as full batches, at most (one more: where a
    // folder or a kind ends, a batch is cut short).
    std::unique_ptr<BackupFilePool> pool;
    const size_t batches = (pending + BackupFilePool::kBatch - 1) / BackupFilePool::kBatch + 1;
    if (pending >= kPoolThreshold)
        pool = std::make_unique<BackupFilePool>(
            mRunRoot.get(), unsigned(std::min<size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, kPoolThreads), batches)),
            mustFinish ? kPoolBatchesMustFinish : kPoolBatches);
    mRunIntoNewLibrary = flushedByCommit();
    readPhotoRows(mNeeding[size_t(BackupKind::kPhoto)].size() >= kPoolThreshold);
    bool stopped = false;
    for (BackupKind kind : kDrainOrder)
        if ((stopped = drainSet(kind, pool.get(), mustFinish, sheet, failed)))
            break;
    stopped = stopped || drainFlagsAndFaces(mustFinish, sheet, failed);
    if (pool) {
        // The caller's work is done while the pool writes what it was given.
        if (meanwhile)
            std::exchange(meanwhile, nullptr)();
        settleFinished(pool.get(), true, true, failed);
    }
    pool.reset();
    mRunRoot = kr::fs::FileDescriptor();
    mRunIntoNewLibrary = false;
    readPhotoRows(false);
    return stopped || drainTouching(mustFinish, sheet);
}

// Rows in the order the per-photo queries give them: keywords by key (their
// index), file images and actions by row key.
void LibraryBackup::readPhotoRows(bool many)
{
    mPhotoRowsRead = false;
    mKeywordsOfPhoto.clear();
    mImagesOfPhoto.clear();
    mActionsOfPhoto.clear();
    SqDB *db = mHost->sqDB();
    if (!many || !db)
        return;
    const std::pair<const char *, std::unordered_map<uint32_t, KeyList> *> queries[] = {
        {"SELECT sqPhotoInfo, sqKeyword FROM KeywordsPhotosJoin ORDER BY 1, 2", &mKeywordsOfPhoto},
        {"SELECT photoKey, primaryKey FROM SqFileImage ORDER BY 2", &mImagesOfPhoto},
        {"SELECT photo, primaryKey FROM SqPhotoAction ORDER BY 2", &mActionsOfPhoto}};
    for (const auto &[sql, rows] : queries) {
        KeyList pairs;
        if (SqSelectKeys(db->connectionForCurrentThread(), sql, pairs, 2) != 0) {
            readPhotoRows(false);
            return;
        }
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            (*rows)[pairs[i]].push_back(pairs[i + 1]);
    }
    mPhotoRowsRead = true;
}

bool LibraryBackup::drainFlagsAndFaces(bool mustFinish, bool sheet, bool *failed)
{
    const bool log = mHost->logPeriodicSaving();
    if (mKeywordsNeedBackup) {
        if (log)
            NSLog("writing keyword sidecar");
        mKeywordsNeedBackup = !writeKeywordsBackup();
        *failed = *failed || mKeywordsNeedBackup;
        if (interrupted(mustFinish, sheet))
            return true;
    }
    if (mGlobalsNeedBackup) {
        if (log)
            NSLog("writing db globals sidecar.");
        mGlobalsNeedBackup = !writeGlobalsBackup();
        *failed = *failed || mGlobalsNeedBackup;
        if (interrupted(mustFinish, sheet))
            return true;
    }
    if (BackupFaceEngine *faces = mHost->faceEngine()) {
        // In batches: the face store removes a batch from its queues in one
        // transaction.
        for (int (BackupFaceEngine::*write)(int) : {&BackupFaceEngine::writeFaceBackups, &BackupFaceEngine::writeImageBackups}) {
            int rc;
            while ((rc = (faces->*write)(mustFinish ? kFaceBatchMustFinish : kFaceBatch)) > 0)
                if (interrupted(mustFinish, sheet))
                    return true;
            *failed = *failed || rc < 0;
        }
    }
    return false;
}

bool LibraryBackup::drainTouching(bool mustFinish, bool sheet)
{
    const bool log = mHost->logPeriodicSaving();
    while (!mTouching.empty()) {
        const uint32_t key = *mTouching.begin();
        if (log)
            NSLog("touching photo with key %u", key);
        touchPhoto(key);
        mTouching.erase(mTouching.begin());
        if (interrupted(mustFinish, sheet))
            return true;
    }
    return false;
}

void LibraryBackup::closeRun(bool wasInterrupted, bool sheet)
{
    if (mHost->isWriteTransactionThread())
        writeBackupInformationToDatabase();
    else
        mHost->performOnMainThread([this] { writeBackupInformationToDatabase(); });
    if (sheet)
        mHost->closeWaitSheet();
    mHost->clearModified();
    if (wasInterrupted) {
        if (mHost->logPeriodicSaving())
            NSLog("saving sidecars interrupted by GUI thread");
        BackupHost *host = mHost;
        mHost->performOnMainThread([host] { host->queueDelayedSave(); });
    }
}

LibraryBackup::~LibraryBackup() = default;

// The commit flushes the backup with the new databases; flushed again and
// again while the backup's files are written (the databases and thumbnail
// caches first, then the files as they come) and once more after, that
// flush finds most of it already there. Nobody waits for these: they hold
// nothing of the backup, and the commit's own flush is the one that counts.
void LibraryBackup::startEarlyFlush()
{
    Ref<NSString> folder = backupFolder();
    if (!folder)
        return;
    std::thread([path = folder->fileSystemRepresentation()] { UpgradeFiles::syncFileSystem(path); }).detach();
}

// A backup built beside the new databases of an upgrade that is not
// committed yet: the commit flushes it with them.
bool LibraryBackup::flushedByCommit()
{
    SqDB *db = mHost->sqDB();
    Ref<NSString> root = mHost->root(), library = mHost->libraryRoot();
    if (!db || !root || !library)
        return false;
    const std::string folder = root->stringByStandardizingPath()->fileSystemRepresentation();
    return folder != library->stringByStandardizingPath()->fileSystemRepresentation() &&
           folder == NSString::stringWithUTF8String(db->rootPath())->stringByStandardizingPath()->fileSystemRepresentation();
}

// The store's databases have moved from beside the backup into the library:
// the commit, which flushes what was built beside them, is behind them.
bool LibraryBackup::databasesCommitted()
{
    SqDB *db = mHost->sqDB();
    Ref<NSString> library = mHost->libraryRoot();
    return db && library &&
           NSString::stringWithUTF8String(db->rootPath())->stringByStandardizingPath()->fileSystemRepresentation() ==
               library->stringByStandardizingPath()->fileSystemRepresentation();
}

void LibraryBackup::archive(bool mustFinish)
{
    std::function<void()> none;
    archive(mustFinish, none);
}

void LibraryBackup::archive(bool mustFinish, std::function<void()> &meanwhile)
{
    if (!mHost->sqDB() || mHost->quitWithoutWrite() || mHost->isTemporaryLibrary() || mHost->isMountedLibrary())
        return;
    if (mIsArchiving || (mHost->isLoading() && !mustFinish)) {
        if (mustFinish)
            mHost->setLaunchSucceeded();
        return;
    }
    mHost->beginTransaction();
    mIsArchiving = true;
    logStart(mustFinish);
    bool sheet = false;
    if (mustFinish && !mHost->isQuitting()) {
        const unsigned total = pendingCount();
        if (total > 200) {
            mHost->openWaitSheet("DBLibraryWaitForBackupCompletion"_ns, "DBLibraryWaitForBackupCompletionExtraText"_ns,
                                 "DBLibraryCancelWaitForBackup"_ns, total);
            sheet = true;
        }
    }
    const bool nothingMarked =
        pendingCount() == 0 && !mSchemaNeedsBackup && !mGlobalsNeedBackup && !mKeywordsNeedBackup;
    bool failed = false;
    if (mSchemaNeedsBackup) {
        if (mHost->logPeriodicSaving())
            NSLog("writing db schema sidecar.");
        mSchemaNeedsBackup = !writeSchemaBackup();
        failed = mSchemaNeedsBackup;
    }
    bool stopped = false;
    {
        // What the upgrade wrote before the backup, then the backup's files
        // as they are written.
        std::unique_ptr<UpgradeFiles::RepeatedFlush> flushing;
        if (Ref<NSString> into = flushedByCommit() ? backupFolder() : nullptr)
            flushing = std::make_unique<UpgradeFiles::RepeatedFlush>(into->fileSystemRepresentation());
        stopped = drain(mustFinish, sheet, &failed, meanwhile);
    }
    const bool byCommit = !stopped && flushedByCommit();
    const std::string folder = backupFolder() ? backupFolder()->fileSystemRepresentation() : std::string();
    // The complete status written for the commit is on disk once the
    // databases are committed: a run that had nothing to write leaves it as
    // it stands (no flush, no second write of the same file).
    const bool statusOnDisk = nothingMarked && !byCommit && !folder.empty() && folder == mStatusFlushedByCommit &&
                              databasesCommitted();
    // Complete only when this run wrote every marked item, and they are on disk.
    bool complete = false;
    if (!statusOnDisk && !stopped && !failed && pendingCount() == 0 && !folder.empty() &&
        (byCommit || UpgradeFiles::syncFileSystem(folder)))
        complete = writeBackupStatusFile(true);
    if (!statusOnDisk)
        mStatusFlushedByCommit = complete && byCommit ? folder : std::string();
    if (byCommit)
        startEarlyFlush();
    closeRun(stopped, sheet);
    mIsArchiving = false;
    mHost->endTransaction();
    if (mustFinish)
        mHost->setLaunchSucceeded();
}
