// ImageDB: saving what lies outside the databases, and quitting.
#include "DB/ImageDB.h"

#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

namespace {
bool backUpMetadata() { return NSUserDefaults::standardUserDefaults()->boolForKey("BackUpMetadata"_ns); }
}  // namespace

void ImageDB::queueArchivingAsynch(bool asynch, bool withDelay) {
    if (mIsArchiving) {
        if (mLogPeriodicSaving) NSLog("Queued DB write skipped because DB is currenting being written."_ns);
        return;
    }
    if (!asynch) {
        if (TBPhotoShare *share = tbPhotoShare()) share->savePersistenceDictionary();
        backUpMetadataNow();
        if (auto mgr = mDocument ? mDocument->albumMgr() : nullptr) mgr->writeAlbumExportFiles(true);
        return;
    }
    if (!backUpMetadata() || !mDocument || mDocument->isMounted() || !mDocument->isApplicationLibraryDocument()) return;
    ImageDB *db = mDocument->db();
    if (!db || db->isTemporary() || std::this_thread::get_id() != mMainThread) return;
    if (mArchiveTimer) {
        mArchiveTimer->invalidate();
        mArchiveTimer = nullptr;
        if (mLogPeriodicSaving) NSLog("Cancelled out-of-date DB write timer"_ns);
    }
    // The timer does not keep the store: the store invalidates it when it goes.
    const double interval = withDelay ? 3.0 : 0.001;
    mArchiveTimer = NSTimer::timerWithTimeInterval(interval, false, [this](NSTimer *) { timerWriteDB(); });
    NSRunLoop::currentRunLoop()->addTimer(mArchiveTimer.get(), NSDefaultRunLoopMode);
    if (mLogPeriodicSaving) NSLog("Queued DB timer to write after %1.2lf seconds."_ns, interval);
}

void ImageDB::_queueArchivingWithDelay(const id &) { queueArchivingAsynch(true, true); }

void ImageDB::backUpMetadataNow(const std::function<void()> &meanwhile) {
    auto backup = backUpMetadata() ? DBBackup() : nullptr;
    if (!backup) {
        if (meanwhile) meanwhile();
        return;
    }
    backup->backupNow(this, meanwhile);
    beginWriteTransaction();
    backup->writeBackupsToDatabase(this);
    endTransaction();
}

void ImageDB::rewritePhotoBackups(const std::vector<uint32_t> &keys) {
    auto backup = backUpMetadata() && !keys.empty() ? DBBackup() : nullptr;
    if (!backup || backup->writePhotoBackups(this, keys)) return;
    beginWriteTransaction();
    backup->writeBackupsToDatabase(this);
    endTransaction();
}

void ImageDB::timerWriteDB() {
    if (mArchiveTimer) mArchiveTimer->invalidate();
    mArchiveTimer = nullptr;
    if (!mDocument || mDocument->isMounted() || !mDocument->isApplicationLibraryDocument()) return;
    if (ImageDB *db = mDocument->db(); !db || db->isTemporary()) return;
    if (mLogPeriodicSaving) NSLog("DB timer event fired;  registering task"_ns);
    if (mPhotoShare) SqGlobalsSetPhotoShareProperties(mSqGlobals, mPhotoShare->persistenceDictionary());
    ++mTimerSaveCount;
    if (auto d = DBApplication::delegate()) d->addToTerminateQueue(this, SEL("_canTerminate"));
    ThreadManager::sharedManager()->registerNewTask(Ref<NSObject>(this), kThreadManagerDBFileWritingTaskID);
}

void ImageDB::performTask() {
    beginTransaction(false);
    if (!mIsArchiving && !mIsLoading)
        if (auto backup = DBBackup()) backup->backupNow(this, nullptr);
    if (auto d = DBApplication::delegate()) d->removeFromTerminateQueue(this);
    endTransaction();
}

void ImageDB::saveBeforeTerminate() {
    if (mQuitWithoutWrite) return;
    beginWriteTransaction();
    DBAlbum *album = mDocument ? mDocument->currentAlbum() : nullptr;
    if (album && album->db() == this) SqGlobalsSetLastAlbum(mSqGlobals, album->key());
    storeStackData();
    endTransaction();
}

void ImageDB::terminateWithoutWrite() {
    mQuitWithoutWrite = true;
    DBApplication::terminate();
}

bool ImageDB::cancelWriteIfRequested() {
    if (mArchiveNice == 1 && highPriorityThreadWaiting()) {
        mArchiveNice = 2;
        if (mLogPeriodicSaving) NSLog("Cancelling autosave from album code."_ns);
    }
    return mArchiveNice == 2;
}

int ImageDB::_canTerminate() const {
    if (mLogPeriodicSaving) NSLog("DB is writing;  terminate later"_ns);
    return 2;
}

// A text of fewer than 3 characters counts as missing (a missing key gives " ").
void ImageDB::_warnArchiveSavingError() {
    auto present = [](const char *key) {
        Ref<NSString> text = StringUtil::localizedString(NSString::stringWithUTF8String(key));
        return text && text->length() >= 3;
    };
    if (!present("SaveArchiveErrorTitle") && !present("SaveArchiveError")) return;
    DBRunAlert("SaveArchiveErrorTitle", "SaveArchiveError", {"OK"});
}

// Keywords read while the library loads (or is converted) are no change of
// the user's: the loaded library's backup state stays as it was stored.
void ImageDB::_backupKeywords() {
    if (mIsLoading) return;
    beginWriteTransaction();
    SqGlobalsSetKeywordsNeedBackup(mSqGlobals, true);
    if (auto backup = DBBackup()) backup->keywordsNeedBackup(this);
    _queueArchivingWithDelay(nullptr);
    endTransaction();
}

// The keyword manager announces renamed, added and deleted keywords.
void ImageDB::observeKeywordChanges() {
    auto center = NSNotificationCenter::defaultCenter();
    for (const char *name : {"KKeywordChangedNotification", "KMKeywordListChanged", "KMKeywordDeletedNotification"})
        mKeywordObservers.push_back(center->addObserverForName(NSString::stringWithUTF8String(name), nullptr,
                                                               [this](NSNotification *) { _backupKeywords(); }));
}

void ImageDB::stopObservingKeywordChanges() {
    for (const id &o : mKeywordObservers) NSNotificationCenter::defaultCenter()->removeObserver(o.get());
    mKeywordObservers.clear();
}
