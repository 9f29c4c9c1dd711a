// ImageDB: loading a library that lives in the SQLite databases.
#include "DB/ImageDB.h"

#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/ImageDBFiles.h"
#include "DB/OldArchiveRecords.h"
#include "SqDB/SqRecovery.h"
#include "SqDB/SqRecordOps.h"
#include "SqDB/SqStatement.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

[[noreturn]] void quitAfterAlert(const char *title, const char *message) {
    DBRunAlert(title, message, {"Quit"});
    DBExitProcess(0);
}

bool askToUpgradeSchema() {
    auto app = DBLocalizedString("AppName"_ns);
    auto title = NSString::stringWithFormat(DBLocalizedString("DBLibraryUpdateTitle"_ns), app);
    return DBRunAlertWithTitle("DBLibraryUpdateTitle"_ns, title, "DBLibraryNeedsUpdate", {"Upgrade", "Quit"}) == 0;
}

// The copy's fraction done, shown on a progress panel of range 0 to 1.
struct PanelProgress : SqProgress {
    explicit PanelProgress(DBProgressPanel &panel) : panel(panel) {}
    void setPercentDone(float fraction) override {
        panel.advance(fraction - shown);
        shown = fraction;
    }
    DBProgressPanel &panel;
    float shown = 0;
};

// The loaded file-info records, for the file images in key order: as a
// rule each names the record after the one found before it, which is then
// taken without a search.
class FileInfoWalk {
public:
    explicit FileInfoWalk(const std::map<DatabaseKey, SqFileInfo *> &records)
        : mRecords(records), mNext(records.begin()) {}
    SqFileInfo *find(DatabaseKey key) {
        auto at = mNext != mRecords.end() && mNext->first == key ? mNext : mRecords.find(key);
        if (at == mRecords.end()) return nullptr;
        mNext = std::next(at);
        return at->second;
    }

private:
    const std::map<DatabaseKey, SqFileInfo *> &mRecords;
    std::map<DatabaseKey, SqFileInfo *>::const_iterator mNext;
};

}  // namespace

int ImageDB::readSchemaVersionWithRecovery() {
    int version = mSqDB->schemaVersionAtPath();
    if (version != 0) return version;
    if (!SqRecoverLibraryFiles(mRoot->UTF8String(), {SqDBMainFileName(), SqDBAuxFileName()})) return 0;
    for (int i = 0; i < 40 && version == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        version = mSqDB->schemaVersionAtPath();
    }
    if (version) NSLog("Database successfull unstuck!"_ns);
    return version;
}

// An older schema: the old files move aside into "schema_version_N_backup"
// and are copied row by row into new databases. A failed copy removes the
// half-filled new files and moves the old ones back, so the next start finds
// the library as it was. A mounted library's files stay where they are: the
// new databases are made in a temporary folder.
int ImageDB::upgradeSchemaByCopying(int version) {
    if (!isMounted() && !askToUpgradeSchema()) DBExitProcess(0);
    const std::string root = mRoot->UTF8String();
    std::string from = root;
    std::function<void()> moveBack = [] {};
    if (isMounted()) {
        mSqDB->setRootPath(tempPath()->UTF8String());
    } else if (!moveAsideForSchemaCopy(version, from, moveBack)) {
        return -1;
    }
    DBProgressPanel panel("DBLibraryUpgradeSchema", 0, 1);
    PanelProgress progress(panel);
    bool ok = mSqDB->create() && mSqDB->copyFromDatabaseAtPath(from.c_str(), &progress, DBFixUpCopiedRow);
    if (ok) {
        ok = mSqDB->runStatement("DELETE FROM SqActionGroup") == 0;
        ActionMgr::addActionGroupEntriesToSqDB(mSqDB.get());
    }
    if (!ok) {
        mSqDB = std::make_unique<SqDB>(root);  // closes the half-filled files
        moveBack();
        return -1;
    }
    fixUpOlderSchema(version);
    return 0;
}

bool ImageDB::moveAsideForSchemaCopy(int version, std::string &folder, std::function<void()> &moveBack) {
    auto backup = FilePath::uniquePathForPath(
        mRoot->stringByAppendingPathComponent(NSString::stringWithFormat("schema_version_%d_backup", version)));
    if (!fileOperations().createDir(backup)) return false;
    const std::string root = mRoot->UTF8String();
    folder = backup->UTF8String();
    moveBack = [root, folder] {
        for (const char *name : {SqDBMainFileName(), SqDBAuxFileName()}) {
            std::string inRoot = kr::fs::joinPath(root, name), inBackup = kr::fs::joinPath(folder, name);
            if (!kr::fs::exists(inBackup)) continue;
            kr::fs::removeItem(inRoot);
            kr::fs::moveItem(inBackup, inRoot);
        }
        kr::fs::removeItem(folder);
    };
    for (const char *name : {SqDBMainFileName(), SqDBAuxFileName()}) {
        auto file = NSString::stringWithUTF8String(name);
        if (!fileOperations().moveFile(mRoot->stringByAppendingPathComponent(file), backup->stringByAppendingPathComponent(file))) {
            moveBack();
            return false;
        }
    }
    return true;
}

int ImageDB::loadFromSqDB() {
    mIsModified = false;
    vacuumIfRequested();
    mSqDB = std::make_unique<SqDB>(mRoot->UTF8String());
    mSqDB->mDelegate = this;
    mLoadedVersion = readSchemaVersionWithRecovery();
    if (mLoadedVersion == 0) quitAfterAlert("DBLibraryInUseOrBroken", "DBLibraryInUseOrBrokenMessage");
    if (mLoadedVersion > gImageDBVersion) quitAfterAlert("DBLibraryNotCompatibleTitle", "DBLibraryNotCompatibleAlt");
    if (mLoadedVersion >= 209 && isMounted() && !useTemporaryCopyOfDatabases()) return -1;
    if (mLoadedVersion == 209) {
        if (!isMounted() && !askToUpgradeSchema()) DBExitProcess(0);
        SqRewriteSchemaVersion209(mSqDB->rootPath().c_str());
    }
    if (mLoadedVersion >= 209) {
        if (!openCurrentDatabase()) return -1;
    } else if (int status = upgradeSchemaByCopying(mLoadedVersion); status != 0) {
        return status;
    }
    DBAddCustomSQLFunctions(mSqDB->mOwnerConnection);
    DBAddCustomSQLFunctions(mSqDB->mOtherConnection);
    buildObjectsFromDatabase();
    return 0;
}

void ImageDB::buildObjectsFromDatabase() {
    if (SqGlobals *g = mSqDB->globalsForKey(1)) {
        if (mOwnsGlobals) SqGlobalsFree(mSqGlobals);
        mSqGlobals = g;
        mOwnsGlobals = false;
    }
    mKeywordMgr = DBMakeKeywordManager(this);
    mKeywordMgr->loadFromSqDB(mSqDB.get());
    _removeAllPhotosFromMap();
    std::vector<SqPhotoInfo *> photos;
    mSqDB->allPhotoInfos(photos);
    mPhotoKeys.reserve(photos.size());  // the map takes them all without rehashing
    for (SqPhotoInfo *r : photos) {
        auto *photo = new KRPhotoInfo(this, r);
        if (!mapPhoto(photo)) photo->release();
    }
    photoMapChanged();
    std::vector<SqFileImage *> images;
    mSqDB->allFileImages(images);
    FileInfoWalk fileInfos(mSqDB->mFileInfoMap);
    for (SqFileImage *r : images) {
        KRPhotoInfo *photo = photoForKey(uint32_t(r->photoKey));
        if (!photo) continue;
        auto *image = new KRFileImage(mRoot, r, fileInfos.find(r->sqFileInfo));
        photo->storeImage(r->imageType, image);
    }
    KeyList pairs;
    SqSelectKeys(mSqDB->connectionForCurrentThread(), "SELECT * from KeywordsPhotosJoin ORDER BY sqPhotoInfo,sqKeyword", pairs, 2);
    for (size_t i = 0; i + 1 < pairs.size();) {
        uint32_t photoKey = pairs[i + 1];
        auto keys = KeyMgr::keyMgr();
        for (; i + 1 < pairs.size() && pairs[i + 1] == photoKey; i += 2) keys->add(pairs[i]);
        if (KRPhotoInfo *photo = photoForKey(photoKey)) photo->adoptKeywords(keys);
    }
    // Every event's members in one pass over the photos, in key order (the
    // order the event's own query answers them in).
    std::unordered_map<uint32_t, std::vector<SqPhotoInfo *>> members;
    for (SqPhotoInfo *r : photos)
        if (r->event != 0) members[r->event].push_back(r);
    std::vector<SqEvent *> events;
    mSqDB->allEvents(events);
    static const std::vector<SqPhotoInfo *> kNone;
    for (SqEvent *r : events) {
        const auto found = members.find(uint32_t(r->primaryKey));
        auto *roll = new KRRoll(this, r, found == members.end() ? kNone : found->second);
        addRollToDB(roll);
        roll->release();
    }
    unarchiveStacks(mSqGlobals->stackData, true);
    clearCachedStackData();
    // The column is the library's only copy of its stacks: they go back at
    // once, so a program that dies before its next write keeps them.
    if (!isMounted()) storeStackData();
    if (!isMounted()) settleBackupState();
    recordApplicationVersion();
}

// A library loaded from its databases: the metadata backup is made complete
// when it is switched on and not complete yet.
void ImageDB::settleBackupState() {
    DBBackupHooks *backup = DBBackup();
    beginWriteTransaction();
    if (mLoadedVersion < 209) {
        if (mLoadedVersion < 195 && backup) backup->removeOldBackups(this);
        SqGlobalsSetBackupComplete(mSqGlobals, false);
    }
    if (backup) backup->restoreBackupRuntimeFromDatabase(this);
    if (NSUserDefaults::standardUserDefaults()->boolForKey("BackUpMetadata"_ns)) {
        if (backup) backup->createBackupDirectoriesIfNeeded(this);
        if (!mSqGlobals->backupComplete) {
            if (backup) backup->scheduleCompleteBackup(this);
            SqGlobalsSetBackupComplete(mSqGlobals, true);
        }
    } else {
        SqGlobalsSetBackupComplete(mSqGlobals, false);
    }
    endTransaction();
}

void ImageDB::recordApplicationVersion() {
    auto version = kr_cast<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion"_ns));
    if (!version) return;
    auto versions = kr_cast<NSArray>(getMetaDataForKey("Versions"_ns));
    if (versions && versions->containsObject(version)) return;
    auto updated = versions ? versions->mutableCopy() : NSMutableArray::array();
    updated->addObject(version);
    // Written like every other change: the face store's worker may already
    // be taking the library's changes.
    beginWriteTransaction();
    setMetaData(updated, "Versions"_ns);
    endTransaction();
}
