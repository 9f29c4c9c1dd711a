// What needs backing up: the marked sets, how they are scheduled, and how
// they are kept in the database between runs.
#include "Backup/LibraryBackup.h"
#include "Backup/LibraryBackupKinds.h"

#include "Backup/UpgradeFiles.h"
#include "SqDB/SqBackup.h"
#include "SqDB/SqRecordOps.h"
#include "SqDB/SqStatement.h"
#include "Utils/FilePath.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSPropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace library_backup;

// ---- State

Ref<NSData> LibraryBackup::packKeys(const BackupKeySet &keys)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(keys.size() * 4);
    for (uint32_t k : keys)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(k >> shift));
    return NSData::dataWithVector(std::move(bytes));
}

void LibraryBackup::unpackKeys(const Ref<NSData> &data, BackupKeySet &into)
{
    if (!data)
        return;
    const uint8_t *p = data->bytes();
    for (size_t i = 0; i + 4 <= data->length(); i += 4)
        into.insert(uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24);
}

void LibraryBackup::faceDetectorCreated()
{
    if (!mFaceDetectorNeedsCompleteBackup)
        return;
    if (BackupFaceEngine *faces = mHost->faceEngine()) {
        faces->scheduleCompleteBackup();
        mFaceDetectorNeedsCompleteBackup = false;
    }
}

void LibraryBackup::scheduleCompleteBackup()
{
    SqDB *db = mHost->sqDB();
    if (!db)
        return;
    if (mHost->logPeriodicSaving())
        NSLog("Marking all objects as needing backup.");
    mHost->beginTransaction();
    mSchemaNeedsBackup = mGlobalsNeedBackup = mKeywordsNeedBackup = true;
    KeyList keys[kBackupKindCount];
    db->allAlbumKeys(keys[size_t(BackupKind::kAlbum)]);
    db->allPhotoInfoKeys(keys[size_t(BackupKind::kPhoto)]);
    db->allEventKeys(keys[size_t(BackupKind::kEvent)]);
    db->allPlaceKeys(keys[size_t(BackupKind::kPlace)]);
    db->allUserPlaceKeys(keys[size_t(BackupKind::kUserPlace)]);
    db->allGpsTrackKeys(keys[size_t(BackupKind::kGpsTrack)]);
    for (size_t i = 0; i < kBackupKindCount; ++i)
        mNeeding[i].insert(keys[i].begin(), keys[i].end());
    const KeyList &photos = keys[size_t(BackupKind::kPhoto)];
    mTouching.insert(photos.begin(), photos.end());
    writeBackupInformationToDatabase();
    if (BackupFaceEngine *faces = mHost->faceEngine())
        faces->scheduleCompleteBackup();
    else
        mFaceDetectorNeedsCompleteBackup = true;
    mHost->endTransaction();
    writeBackupStatusFile(false);
}

void LibraryBackup::scheduleBackupOfPhotos()
{
    SqDB *db = mHost->sqDB();
    if (!db)
        return;
    if (mHost->logPeriodicSaving())
        NSLog("Marking all photos as needing backup.");
    mHost->beginTransaction();
    KeyList keys;
    db->allPhotoInfoKeys(keys);
    mNeeding[size_t(BackupKind::kPhoto)].insert(keys.begin(), keys.end());
    writeNeedingBackupToDatabase(BackupKind::kPhoto);
    mHost->endTransaction();
}

void LibraryBackup::scheduleTouchPhotosMatchingQuery(const char *sql)
{
    SqDB *db = mHost->sqDB();
    KeyList keys;
    if (!db || db->selectKeys(sql, keys) != 0)
        return;
    const size_t before = mTouching.size();
    mTouching.insert(keys.begin(), keys.end());
    if (mTouching.size() != before)
        writePhotosNeedingTouchingToDatabase();
}

void LibraryBackup::scheduleTouchPhotosWithEvent(uint32_t eventKey)
{
    scheduleTouchPhotosMatchingQuery(("select primaryKey from SqPhotoInfo where event = " + std::to_string(eventKey)).c_str());
}

void LibraryBackup::scheduleTouchPhotosWithUserPlace(uint32_t userPlaceKey)
{
    scheduleTouchPhotosMatchingQuery(
        ("select primaryKey from SqPhotoInfo where namedPlace = " + std::to_string(userPlaceKey)).c_str());
}

void LibraryBackup::writeNeedingBackupToDatabase(BackupKind kind)
{
    SqDB *db = mHost->sqDB();
    SqGlobals *g = globals();
    if (!db || !g)
        return;
    db->requireTransaction();
    info(kind).storeSet(g, packKeys(mNeeding[size_t(kind)]));
}

void LibraryBackup::writePhotosNeedingTouchingToDatabase()
{
    Ref<NSData> packed = packKeys(mTouching);
    Ref<NSData> stored = mHost->metaDataForKey(NSSTR(kTouchKey));
    if (!stored || !stored->isEqual(packed))
        mHost->setMetaData(packed, NSSTR(kTouchKey));
}

void LibraryBackup::writeBackupInformationToDatabase()
{
    SqGlobals *g = globals();
    if (!g)
        return;
    mHost->beginTransaction();
    SqGlobalsSetSchemaNeedsBackup(g, mSchemaNeedsBackup);
    SqGlobalsSetGlobalsNeedBackup(g, mGlobalsNeedBackup);
    SqGlobalsSetKeywordsNeedBackup(g, mKeywordsNeedBackup);
    for (size_t i = 0; i < kBackupKindCount; ++i)
        writeNeedingBackupToDatabase(BackupKind(i));
    writePhotosNeedingTouchingToDatabase();
    mHost->endTransaction();
}

void LibraryBackup::restoreBackupRuntimeFromDatabase()
{
    if (!mHost->sqDB())
        return;
    SqGlobals *g = globals();
    mSchemaNeedsBackup = g && g->schemaNeedsBackup;
    mGlobalsNeedBackup = g && g->globalsNeedBackup;
    mKeywordsNeedBackup = g && g->keywordsNeedBackup;
    if (g)
        for (size_t i = 0; i < kBackupKindCount; ++i)
            unpackKeys(g->*(kKinds[i].storedSet), mNeeding[i]);
    unpackKeys(mHost->metaDataForKey(NSSTR(kTouchKey)), mTouching);
    excludeItemsFromRetrovoBackup();
    excludeLibraryWhenRunning();
}
