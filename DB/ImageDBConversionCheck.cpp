// ImageDB: the check of a converted old library before its commit.
//
// The converted library must hold what the old one held as it was read:
// every readable photo record as a photo (a record standing for an event as
// that event), every event a photo names, the keywords and keyword links,
// and the albums with their memberships. A conversion that would lose any of
// it is not committed.
#include "DB/ImageDB.h"

#include "DB/DBAlert.h"
#include "model/KRPhotoInfo.h"
#include "SqDB/FileJournal.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSLog.h"

#include <algorithm>
#include <set>

namespace {

uint64_t countOf(SqDB &db, const char *sql) {
    DatabaseKey n = 0;
    db.selectFirstKey(sql, &n);
    return n;
}

std::set<uint32_t> keysOf(SqDB &db, const char *sql) {
    KeyList keys;
    db.selectKeys(sql, keys);
    return std::set<uint32_t>(keys.begin(), keys.end());
}

size_t shortfall(size_t expected, size_t actual) { return expected > actual ? expected - actual : 0; }

}  // namespace

void ImageDB::noteReadRecord(uint32_t key, KRPhotoInfo *photo) {
    ReadRecord r;
    r.key = photo ? photo->key() : key;
    r.hasEvent = photo && photo->eventKey() != 0;
    if (auto keywords = photo ? photo->keywords() : nullptr) {
        std::set<uint32_t> distinct;
        for (uint32_t k : keywords->keys()) distinct.insert(k);
        r.keywords.assign(distinct.begin(), distinct.end());
    }
    if (photo) mReadRecordOfPhoto[photo] = mReadRecords.size();
    mReadRecords.push_back(std::move(r));
}

// A photo the reading drops on purpose (its event does not exist); its files
// are taken in again by the orphan recovery.
void ImageDB::noteDroppedPhoto(KRPhotoInfo *photo) {
    auto it = mReadRecordOfPhoto.find(photo);
    if (it != mReadRecordOfPhoto.end()) mReadRecords[it->second].dropped = true;
}

ImageDB::ConversionLosses ImageDB::conversionLosses(const DBAlbumTally &albums, bool withEvents) {
    ConversionLosses lost;
    if (!mSqDB) return lost;
    SqDB &db = *mSqDB;
    const std::set<uint32_t> events = keysOf(db, "SELECT primaryKey FROM SqEvent");
    const std::set<uint32_t> keywords = keysOf(db, "SELECT primaryKey FROM SqKeyword");
    size_t expectedPhotos = 0, expectedLinks = 0;
    for (const ReadRecord &r : mReadRecords) {
        if (r.dropped || (!r.hasEvent && events.count(r.key))) continue;  // dropped, or became its event
        ++expectedPhotos;
        expectedLinks += size_t(std::count_if(r.keywords.begin(), r.keywords.end(),
                                              [&](uint32_t k) { return keywords.count(k) != 0; }));
    }
    lost.photos = shortfall(expectedPhotos, size_t(countOf(db, "SELECT count(*) FROM SqPhotoInfo")));
    if (withEvents)
        lost.events = size_t(countOf(db, "SELECT count(DISTINCT event) FROM SqPhotoInfo WHERE event != 0 AND event NOT IN "
                                     "(SELECT primaryKey FROM SqEvent)"));
    for (uint32_t k : mKeywordsRead) lost.keywords += keywords.count(k) ? 0 : 1;
    lost.keywordLinks = shortfall(expectedLinks, size_t(countOf(db, "SELECT count(*) FROM KeywordsPhotosJoin")));
    if (albums.known) {
        lost.albums = shortfall(albums.albumsRead, albums.albumsConverted);
        lost.albumMemberships = shortfall(albums.membershipsRead, albums.membershipsConverted);
    }
    return lost;
}

bool ImageDB::checkConversionBeforeCommit(const DBAlbumTally &albums, bool withEvents) {
    const ConversionLosses lost = conversionLosses(albums, withEvents);
    if (!lost.any()) return true;
    auto message = NSString::stringWithFormat(
        DBLocalizedString("DBLibraryUpgradeWouldLose"_ns), (unsigned long)lost.photos, (unsigned long)lost.events,
        (unsigned long)lost.keywords, (unsigned long)lost.keywordLinks, (unsigned long)lost.albums,
        (unsigned long)lost.albumMemberships);
    NSLog("The converted library is not committed: %@"_ns, message);
    DBRunAlertWithMessage("DBLibraryUpgradeWouldLoseTitle", "DBLibraryUpgradeWouldLose", message, {"Quit"});
    terminateWithoutWrite();
    return false;
}

void ImageDB::abandonConversion() {
    closeUpgradeThumbCaches();
    if (mIsTemporary || isMounted()) return;
    if (mSqDB) mSqDB->close();
    if (mJournal) mJournal->performRecoveryIfNeeded();
    const std::string temp = upgradeTempPath()->UTF8String();
    if (kr::fs::exists(temp)) kr::fs::removeItem(temp);  // never follows links
}
