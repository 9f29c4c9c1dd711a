#include "SqDB/SqRecordOps.h"

#include "SqDB/SqDB.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>

namespace {
// Runs one statement with integer parameters bound in order, handing it to
// `step`. It goes through the engine's prepare/release, so on the owner
// connection it stays prepared between calls instead of being compiled
// again for every row.
template <class Step>
int withStatement(SqDB *owner, const char *sql, const sqlite3_int64 *values, size_t count, Step step) {
    sqlite3 *db = owner->connectionForCurrentThread();
    sqlite3_stmt *stmt = nullptr;
    int rc = owner->prepare(db, sql, &stmt);
    for (size_t i = 0; rc == 0 && i < count; ++i) rc = sqlite3_bind_int64(stmt, int(i) + 1, values[i]);
    if (rc == 0) rc = step(db, stmt);
    owner->release(db, stmt);
    return rc;
}

template <class Step>
int withStatement(SqDB *owner, const char *sql, std::initializer_list<sqlite3_int64> values, Step step) {
    return withStatement(owner, sql, values.begin(), values.size(), step);
}

int runValues(SqDB *owner, const char *sql, const sqlite3_int64 *values, size_t count) {
    return withStatement(owner, sql, values, count, [](sqlite3 *, sqlite3_stmt *stmt) { return SqStepToDone(stmt); });
}

// New rows of an album go in this many a statement.
constexpr size_t kAlbumRowsAStatement = 64;

const char *albumRowsInsert() {
    static const std::string sql =
        SqBatchInsertText("INSERT INTO AlbumsPhotosJoin (sqAlbum,sqPhotoInfo,photosOrder) VALUES ", 3, kAlbumRowsAStatement);
    return sql.c_str();
}

// The number of rows the statement changed goes to *changes.
int runBound(SqDB *owner, const char *sql, std::initializer_list<sqlite3_int64> values, int *changes = nullptr) {
    return withStatement(owner, sql, values, [&](sqlite3 *db, sqlite3_stmt *stmt) {
        int rc = SqStepToDone(stmt);
        if (rc == 0 && changes) *changes = sqlite3_changes(db);
        return rc;
    });
}

// Column 0 of the first row (0 for no row or NULL).
int firstValue(SqDB *owner, const char *sql, std::initializer_list<sqlite3_int64> values, DatabaseKey *out) {
    *out = 0;
    return withStatement(owner, sql, values, [&](sqlite3 *, sqlite3_stmt *stmt) { return SqStepFirstKey(stmt, out); });
}

int keysOf(SqDB *owner, const char *sql, sqlite3_int64 value, KeyList &keys) {
    keys.clear();
    return withStatement(owner, sql, {value}, [&](sqlite3 *, sqlite3_stmt *stmt) { return SqStepKeys(stmt, keys, 1); });
}

bool isPhoto(const SqPhotoInfo *p) { return p && p->tag == kSqPhotoInfoTag; }
bool isKeyword(const SqKeyword *k) { return k && k->tag == kSqKeywordTag; }
bool isAlbum(const SqAlbum *a) { return a && a->tag == kSqAlbumTag; }
bool isEvent(const SqEvent *e) { return e && e->tag == kSqEventTag; }
bool isTrack(const SqGpsTrack *t) { return t && t->tag == kSqGpsTrackTag; }

template <class A, class B>
bool sameOwner(const A *a, const B *b) {
    return a->owner && a->owner == b->owner;
}

// Keyword links held back while inserts are deferred: both keys (each fits
// 32 bits) packed into the record pointer, so a link allocates nothing.
void *linkRecord(DatabaseKey photo, DatabaseKey keyword) {
    return reinterpret_cast<void *>((uintptr_t(photo) << 32) | uintptr_t(keyword));
}
DatabaseKey linkPhoto(const void *record) { return DatabaseKey(reinterpret_cast<uintptr_t>(record) >> 32); }
DatabaseKey linkKeyword(const void *record) { return DatabaseKey(reinterpret_cast<uintptr_t>(record)); }

constexpr const char *kInsertLink = "INSERT INTO KeywordsPhotosJoin (sqPhotoInfo,sqKeyword) VALUES(?,?)";

int bindLink(sqlite3_stmt *stmt, int first, const void *record) {
    int rc = sqlite3_bind_int64(stmt, first, linkPhoto(record));
    return rc == 0 ? sqlite3_bind_int64(stmt, first + 1, linkKeyword(record)) : rc;
}
int insertLinks(SqDB *owner, void *const *records) {
    static const std::string text =
        SqBatchInsertText("INSERT INTO KeywordsPhotosJoin (sqPhotoInfo,sqKeyword) VALUES ", 2, kSqDeferredBatch);
    return SqInsertBatch(owner, text, records, 2, bindLink);
}
int insertLink(SqDB *owner, void *record) {
    return runBound(owner, kInsertLink, {linkPhoto(record), linkKeyword(record)});
}
const char *const kLinkTables[] = {"KeywordsPhotosJoin"};
const SqDeferredTable kDeferredLinks = {kLinkTables, 1, insertLinks, insertLink};
}  // namespace

// ---- photos and keywords ---------------------------------------------------

bool SqPhotoInfoHasKeyword(SqPhotoInfo *photo, SqKeyword *keyword) {
    if (!isPhoto(photo) || !isKeyword(keyword) || !sameOwner(photo, keyword)) return false;
    DatabaseKey found = 0;
    int rc = firstValue(photo->owner,
                        "SELECT sqPhotoInfo FROM KeywordsPhotosJoin WHERE sqPhotoInfo=? AND sqKeyword=?",
                        {photo->primaryKey, keyword->primaryKey}, &found);
    return rc == 0 && found != 0;
}

bool SqPhotoInfoAddKeyword(SqPhotoInfo *photo, SqKeyword *keyword) {
    if (!isPhoto(photo) || !isKeyword(keyword) || !sameOwner(photo, keyword)) return false;
    SqDB *owner = photo->owner;
    DatabaseKey found = 0;
    if (firstValue(owner, "SELECT sqPhotoInfo FROM KeywordsPhotosJoin WHERE sqPhotoInfo=? AND sqKeyword=?",
                   {photo->primaryKey, keyword->primaryKey}, &found) != 0 || found != 0)
        return false;
    if (runBound(owner, kInsertLink, {photo->primaryKey, keyword->primaryKey}) != 0) return false;
    SqPhotoInfoMarkChanged(photo, kSqPhotoInfoKeywordsBit);
    return true;
}

// While a new database is filled with deferred inserts the links wait too
// and go in many a statement, in the order given (a photo just added has no
// links yet: only repeats in `keywords` are left out). Otherwise each goes
// in as SqPhotoInfoAddKeyword does.
void SqPhotoInfoAddKeywordsToNewPhoto(SqPhotoInfo *photo, const std::vector<SqKeyword *> &keywords) {
    if (!isPhoto(photo) || !photo->owner) return;
    SqDB *owner = photo->owner;
    std::unordered_set<DatabaseKey> added;
    for (SqKeyword *keyword : keywords) {
        if (!isKeyword(keyword) || !sameOwner(photo, keyword)) continue;
        DatabaseKey unused = 0;
        if (!owner->defersInsert(kDeferredLinks, unused)) {
            SqPhotoInfoAddKeyword(photo, keyword);
        } else if (added.insert(keyword->primaryKey).second) {
            owner->deferInsert(kDeferredLinks, linkRecord(photo->primaryKey, keyword->primaryKey));
            SqPhotoInfoMarkChanged(photo, kSqPhotoInfoKeywordsBit);
        }
    }
}

bool SqPhotoInfoRemoveKeyword(SqPhotoInfo *photo, SqKeyword *keyword) {
    if (!isPhoto(photo) || !isKeyword(keyword) || !sameOwner(photo, keyword)) return false;
    int changes = 0;
    if (runBound(photo->owner,
                 "DELETE FROM KeywordsPhotosJoin WHERE sqPhotoInfo=? AND sqKeyword=?",
                 {photo->primaryKey, keyword->primaryKey}, &changes) != 0 || changes != 1)
        return false;
    SqPhotoInfoMarkChanged(photo, kSqPhotoInfoKeywordsBit);
    return true;
}

bool SqPhotoInfoRemoveAllKeywords(SqPhotoInfo *photo) {
    if (!isPhoto(photo) || !photo->owner) return false;
    SqPhotoInfoMarkChanged(photo, kSqPhotoInfoKeywordsBit);
    int changes = 0;
    if (runBound(photo->owner, "DELETE FROM KeywordsPhotosJoin WHERE sqPhotoInfo=?",
                 {photo->primaryKey}, &changes) != 0)
        return false;
    return changes > 0;
}

int SqPhotoInfoKeywordKeys(SqPhotoInfo *photo, KeyList &keys) {
    keys.clear();
    if (!isPhoto(photo) || !photo->owner) return 0;
    return keysOf(photo->owner,
                  "SELECT sqKeyword FROM KeywordsPhotosJoin WHERE sqPhotoInfo=?", photo->primaryKey, keys);
}

void SqPhotoInfoKeywords(SqPhotoInfo *photo, std::vector<SqKeyword *> &keywords) {
    keywords.clear();
    if (!isPhoto(photo) || !photo->owner) return;
    KeyList keys;
    SqPhotoInfoKeywordKeys(photo, keys);
    photo->owner->keywordsForKeys(keys, keywords);
}

bool SqKeywordHasPhoto(SqKeyword *keyword, SqPhotoInfo *photo) { return SqPhotoInfoHasKeyword(photo, keyword); }
bool SqKeywordAddPhoto(SqKeyword *keyword, SqPhotoInfo *photo) { return SqPhotoInfoAddKeyword(photo, keyword); }
bool SqKeywordRemovePhoto(SqKeyword *keyword, SqPhotoInfo *photo) { return SqPhotoInfoRemoveKeyword(photo, keyword); }

bool SqKeywordRemoveAllPhotos(SqKeyword *keyword) {
    if (!isKeyword(keyword) || !keyword->owner) return false;
    std::vector<SqPhotoInfo *> photos;
    SqKeywordPhotos(keyword, photos);
    for (SqPhotoInfo *photo : photos) SqPhotoInfoMarkChanged(photo, kSqPhotoInfoKeywordsBit);
    int changes = 0;
    if (runBound(keyword->owner, "DELETE FROM KeywordsPhotosJoin WHERE sqKeyword=?",
                 {keyword->primaryKey}, &changes) != 0)
        return false;
    return changes > 0;
}

int SqKeywordPhotoKeys(SqKeyword *keyword, KeyList &keys) {
    keys.clear();
    if (!isKeyword(keyword) || !keyword->owner) return 0;
    return keysOf(keyword->owner,
                  "SELECT sqPhotoInfo FROM KeywordsPhotosJoin WHERE sqKeyword=?", keyword->primaryKey, keys);
}

void SqKeywordPhotos(SqKeyword *keyword, std::vector<SqPhotoInfo *> &photos) {
    photos.clear();
    if (!isKeyword(keyword) || !keyword->owner) return;
    KeyList keys;
    SqKeywordPhotoKeys(keyword, keys);
    keyword->owner->photoInfosForKeys(keys, photos);
}

bool SqKeywordCanDelete(SqKeyword *keyword) {
    if (!isKeyword(keyword) || !keyword->owner) return false;
    std::vector<SqPhotoInfo *> photos;
    SqKeywordPhotos(keyword, photos);
    return photos.empty();
}

// ---- photos and albums -----------------------------------------------------

bool SqPhotoInfoAddAlbum(SqPhotoInfo *photo, SqAlbum *album) {
    return SqAlbumInsertPhotoAfter(album, photo, kSqAlbumPlaceLast);
}

bool SqPhotoInfoHasAlbum(SqPhotoInfo *photo, SqAlbum *album) { return SqAlbumHasPhoto(album, photo); }

bool SqPhotoInfoRemoveAlbum(SqPhotoInfo *photo, SqAlbum *album) { return SqAlbumRemovePhoto(album, photo); }

namespace {

// Marks every album that holds the photo, then deletes the photo's rows:
// how many went, or -1 for a detached record or a failed delete.
int removePhotoFromAllAlbums(SqPhotoInfo *photo) {
    if (!isPhoto(photo) || !photo->owner) return -1;
    std::vector<SqAlbum *> albums;
    SqPhotoInfoAlbums(photo, albums);
    for (SqAlbum *album : albums) SqAlbumMarkChanged(album, kSqAlbumPhotosBit);
    int changes = 0;
    if (runBound(photo->owner, "DELETE FROM AlbumsPhotosJoin WHERE sqPhotoInfo=?",
                 {photo->primaryKey}, &changes) != 0)
        return -1;
    return changes;
}

}  // namespace

bool SqPhotoInfoRemoveAllAlbums(SqPhotoInfo *photo) { return removePhotoFromAllAlbums(photo) > 0; }

bool SqPhotoInfoRemoveFromAllAlbums(SqPhotoInfo *photo) { return removePhotoFromAllAlbums(photo) >= 0; }

int SqPhotoInfoAlbumKeys(SqPhotoInfo *photo, KeyList &keys) {
    keys.clear();
    if (!isPhoto(photo) || !photo->owner) return 0;
    return keysOf(photo->owner,
                  "SELECT sqAlbum FROM AlbumsPhotosJoin WHERE sqPhotoInfo=?", photo->primaryKey, keys);
}

void SqPhotoInfoAlbums(SqPhotoInfo *photo, std::vector<SqAlbum *> &albums) {
    albums.clear();
    if (!isPhoto(photo) || !photo->owner) return;
    KeyList keys;
    SqPhotoInfoAlbumKeys(photo, keys);
    photo->owner->albumsForKeys(keys, albums);
}

void SqPhotoInfoPhotoActions(SqPhotoInfo *photo, std::vector<SqPhotoAction *> &actions) {
    if (!isPhoto(photo) || !photo->owner) return;
    photo->owner->findPhotoActionsWherePhoto(photo->primaryKey, actions);
}

bool SqPhotoInfoCanDelete(SqPhotoInfo *photo) {
    if (!isPhoto(photo) || !photo->owner) return false;
    std::vector<SqKeyword *> keywords;
    SqPhotoInfoKeywords(photo, keywords);
    if (!keywords.empty()) return false;
    std::vector<SqAlbum *> albums;
    SqPhotoInfoAlbums(photo, albums);
    if (!albums.empty()) return false;
    std::vector<SqPhotoAction *> actions;
    SqPhotoInfoPhotoActions(photo, actions);
    return actions.empty();
}

// ---- files -----------------------------------------------------------------

bool SqFileInfoIsReferenced(SqFileInfo *fileInfo) {
    if (!fileInfo || fileInfo->tag != kSqFileInfoTag || !fileInfo->owner) return false;
    return fileInfo->owner->fileImageWithFileInfo(fileInfo->primaryKey) != nullptr;
}

bool SqFileInfoCanDelete(SqFileInfo *fileInfo) {
    if (!fileInfo || fileInfo->tag != kSqFileInfoTag || !fileInfo->owner) return false;
    return fileInfo->owner->firstFileImageKeyWithFileInfo(fileInfo->primaryKey) == 0;
}

// ---- events ----------------------------------------------------------------

void SqEventPhotoInfos(SqEvent *event, std::vector<SqPhotoInfo *> &photos) {
    if (!isEvent(event) || !event->owner) return;
    event->owner->findPhotoInfosWhereEvent(event->primaryKey, photos);
}

bool SqEventHasGpsTrack(SqEvent *event, SqGpsTrack *track) {
    if (!isEvent(event) || !isTrack(track) || !sameOwner(event, track)) return false;
    DatabaseKey found = 0;
    int rc = firstValue(event->owner,
                        "SELECT sqEvent FROM GpsTracksEventsJoin WHERE sqEvent=? AND sqGpsTrack=?",
                        {event->primaryKey, track->primaryKey}, &found);
    return rc == 0 && found != 0;
}

int SqEventGpsTrackKeys(SqEvent *event, KeyList &keys) {
    keys.clear();
    if (!isEvent(event) || !event->owner) return 0;
    return keysOf(event->owner,
                  "SELECT sqGpsTrack FROM GpsTracksEventsJoin WHERE sqEvent=?", event->primaryKey, keys);
}

void SqEventGpsTracks(SqEvent *event, std::vector<SqGpsTrack *> &tracks) {
    tracks.clear();
    if (!isEvent(event) || !event->owner) return;
    KeyList keys;
    SqEventGpsTrackKeys(event, keys);
    event->owner->gpsTracksForKeys(keys, tracks);
}

bool SqEventAddGpsTrack(SqEvent *event, SqGpsTrack *track) {
    if (!isEvent(event) || !isTrack(track) || !sameOwner(event, track)) return false;
    SqDB *owner = event->owner;
    DatabaseKey found = 0;
    if (firstValue(owner, "SELECT sqEvent FROM GpsTracksEventsJoin WHERE sqEvent=? AND sqGpsTrack=?",
                   {event->primaryKey, track->primaryKey}, &found) != 0 || found != 0)
        return false;
    if (runBound(owner, "INSERT INTO GpsTracksEventsJoin (sqEvent,sqGpsTrack) VALUES(?,?)",
                 {event->primaryKey, track->primaryKey}) != 0)
        return false;
    SqEventMarkChanged(event, kSqEventGpsTracksBit);
    return true;
}

bool SqEventRemoveAllGpsTracks(SqEvent *event) {
    if (!isEvent(event) || !event->owner) return false;
    SqEventMarkChanged(event, kSqEventGpsTracksBit);
    int changes = 0;
    if (runBound(event->owner, "DELETE FROM GpsTracksEventsJoin WHERE sqEvent=?",
                 {event->primaryKey}, &changes) != 0)
        return false;
    return changes > 0;
}

bool SqEventCanDelete(SqEvent *event) {
    if (!isEvent(event) || !event->owner) return false;
    KeyList photos;
    event->owner->findPhotoInfoKeysWhereEvent(event->primaryKey, photos);
    if (!photos.empty()) return false;
    std::vector<SqGpsTrack *> tracks;
    SqEventGpsTracks(event, tracks);
    return tracks.empty();
}

// ---- GPS tracks (the track's side of GpsTracksEventsJoin) -----------------

bool SqGpsTrackHasEvent(SqGpsTrack *track, SqEvent *event) { return SqEventHasGpsTrack(event, track); }

bool SqGpsTrackAddEvent(SqGpsTrack *track, SqEvent *event) { return SqEventAddGpsTrack(event, track); }

bool SqGpsTrackRemoveEvent(SqGpsTrack *track, SqEvent *event) {
    if (!isEvent(event) || !isTrack(track) || !sameOwner(event, track)) return false;
    int changes = 0;
    if (runBound(track->owner,
                 "DELETE FROM GpsTracksEventsJoin WHERE sqEvent=? AND sqGpsTrack=?",
                 {event->primaryKey, track->primaryKey}, &changes) != 0)
        return false;
    if (changes > 0) SqEventMarkChanged(event, kSqEventGpsTracksBit);
    return changes == 1;
}

int SqGpsTrackEventKeys(SqGpsTrack *track, KeyList &keys) {
    keys.clear();
    if (!isTrack(track) || !track->owner) return 0;
    return keysOf(track->owner,
                  "SELECT sqEvent FROM GpsTracksEventsJoin WHERE sqGpsTrack=?", track->primaryKey, keys);
}

void SqGpsTrackEvents(SqGpsTrack *track, std::vector<SqEvent *> &events) {
    events.clear();
    if (!isTrack(track) || !track->owner) return;
    KeyList keys;
    SqGpsTrackEventKeys(track, keys);
    track->owner->eventsForKeys(keys, events);
}

bool SqGpsTrackRemoveAllEvents(SqGpsTrack *track) {
    if (!isTrack(track) || !track->owner) return false;
    std::vector<SqEvent *> events;
    SqGpsTrackEvents(track, events);
    int changes = 0;
    if (runBound(track->owner, "DELETE FROM GpsTracksEventsJoin WHERE sqGpsTrack=?",
                 {track->primaryKey}, &changes) != 0)
        return false;
    if (changes > 0)
        for (SqEvent *event : events) SqEventMarkChanged(event, kSqEventGpsTracksBit);
    return changes > 0;
}

bool SqGpsTrackCanDelete(SqGpsTrack *track) {
    if (!isTrack(track) || !track->owner) return false;
    KeyList events;
    if (SqGpsTrackEventKeys(track, events) != 0) return false;
    return events.empty();
}

// ---- albums ----------------------------------------------------------------

bool SqAlbumHasPhoto(SqAlbum *album, SqPhotoInfo *photo) {
    if (!isAlbum(album) || !isPhoto(photo) || !sameOwner(album, photo)) return false;
    DatabaseKey found = 0;
    int rc = firstValue(album->owner,
                        "SELECT sqAlbum FROM AlbumsPhotosJoin WHERE sqAlbum=? AND sqPhotoInfo=?",
                        {album->primaryKey, photo->primaryKey}, &found);
    return rc == 0 && found != 0;
}

int SqAlbumPhotoKeys(SqAlbum *album, KeyList &keys, bool ordered) {
    keys.clear();
    if (!isAlbum(album) || !album->owner) return 0;
    return keysOf(album->owner,
                  ordered ? "SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum=? ORDER BY photosOrder"
                          : "SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum=?",
                  album->primaryKey, keys);
}

void SqAlbumPhotoInfos(SqAlbum *album, std::vector<SqPhotoInfo *> &photos, bool ordered) {
    photos.clear();
    if (!isAlbum(album) || !album->owner) return;
    KeyList keys;
    SqAlbumPhotoKeys(album, keys, ordered);
    album->owner->photoInfosForKeys(keys, photos);
}

uint32_t SqAlbumPhotoOrder(SqAlbum *album, SqPhotoInfo *photo) {
    if (!isAlbum(album) || !isPhoto(photo) || !album->owner) return 0;
    DatabaseKey order = 0;
    firstValue(album->owner,
               "SELECT photosOrder FROM AlbumsPhotosJoin WHERE sqAlbum=? AND sqPhotoInfo=?",
               {album->primaryKey, photo->primaryKey}, &order);
    return order;
}

int SqAlbumRenumberPhotosAfter(SqAlbum *album, uint32_t order) {
    if (!isAlbum(album) || !album->owner) return -1;
    int rc = runBound(album->owner,
                      "UPDATE AlbumsPhotosJoin SET photosOrder=photosOrder+64 WHERE sqAlbum=? AND photosOrder>?",
                      {album->primaryKey, order});
    album->highestPhotosOrder = 0;
    return rc;
}

bool SqAlbumPlacePhoto(SqAlbum *album, SqPhotoInfo *photo, SqPhotoInfo *after, bool insert) {
    if (!isAlbum(album) || !album->owner || !isPhoto(photo) || photo->owner != album->owner) return false;
    SqDB *owner = album->owner;
    const sqlite3_int64 albumKey = album->primaryKey;
    DatabaseKey member = 0;
    if (firstValue(owner, "SELECT sqAlbum FROM AlbumsPhotosJoin WHERE sqAlbum=? AND sqPhotoInfo=?",
                   {albumKey, photo->primaryKey}, &member) != 0)
        return false;
    if (insert == (member != 0)) return false;

    uint32_t order = 0;
    bool last = after == kSqAlbumPlaceLast;
    if (!after) {
        DatabaseKey lowest = 0;
        if (firstValue(owner, "SELECT MIN(photosOrder) FROM AlbumsPhotosJoin WHERE sqAlbum=?", {albumKey}, &lowest) != 0)
            return false;
        if (lowest == 0) {
            order = 32;
        } else if (lowest == 1) {
            if (SqAlbumRenumberPhotosAfter(album, 0) != 0) return false;
            order = 32;
        } else {
            order = lowest / 2;
        }
    } else if (!last) {
        if (!isPhoto(after) || !after->owner) return false;
        DatabaseKey q = 0, n = 0;
        if (firstValue(owner, "SELECT photosOrder FROM AlbumsPhotosJoin WHERE sqAlbum=? AND sqPhotoInfo=?",
                       {albumKey, after->primaryKey}, &q) != 0 || q == 0)
            return false;
        if (firstValue(owner, "SELECT MIN(photosOrder) FROM AlbumsPhotosJoin WHERE sqAlbum=? AND photosOrder>?",
                       {albumKey, q}, &n) != 0)
            return false;
        if (n == 0) {
            last = true;
        } else if (n - q <= 1) {
            if (SqAlbumRenumberPhotosAfter(album, q) != 0) return false;
            order = q + 16;
        } else {
            order = q + (n - q) / 2;
        }
    }
    if (last) {
        if (album->highestPhotosOrder == 0) {
            DatabaseKey highest = 0;
            if (firstValue(owner, "SELECT MAX(photosOrder) FROM AlbumsPhotosJoin WHERE sqAlbum=?", {albumKey}, &highest) != 0)
                return false;
            album->highestPhotosOrder = highest;
        }
        order = album->highestPhotosOrder + 32;
    }
    if (album->highestPhotosOrder != 0 && order > album->highestPhotosOrder) album->highestPhotosOrder = order;

    int rc = insert ? runBound(owner, "INSERT INTO AlbumsPhotosJoin (sqAlbum,sqPhotoInfo,photosOrder) VALUES(?,?,?)",
                               {albumKey, photo->primaryKey, order})
                    : runBound(owner, "UPDATE AlbumsPhotosJoin SET photosOrder=? WHERE sqAlbum=? AND sqPhotoInfo=?",
                               {order, albumKey, photo->primaryKey});
    if (rc != 0) return false;
    SqAlbumMarkChanged(album, kSqAlbumPhotosBit);
    return true;
}

bool SqAlbumAppendPhotos(SqAlbum *album, const std::vector<SqPhotoInfo *> &photos) {
    if (!isAlbum(album) || !album->owner) return false;
    SqDB *owner = album->owner;
    const sqlite3_int64 albumKey = album->primaryKey;
    KeyList members;
    if (SqAlbumPhotoKeys(album, members, false) != 0) return false;
    std::unordered_set<DatabaseKey> in(members.begin(), members.end());
    DatabaseKey highest = album->highestPhotosOrder;
    if (highest == 0 &&
        firstValue(owner, "SELECT MAX(photosOrder) FROM AlbumsPhotosJoin WHERE sqAlbum=?", {albumKey}, &highest) != 0)
        return false;
    std::vector<sqlite3_int64> rows;  // album, photo, order of each new row
    for (SqPhotoInfo *photo : photos) {
        if (!isPhoto(photo) || photo->owner != owner || !in.insert(photo->primaryKey).second) continue;
        highest = uint32_t(highest) + 32;
        rows.insert(rows.end(), {albumKey, sqlite3_int64(photo->primaryKey), sqlite3_int64(highest)});
    }
    const size_t many = 3 * kAlbumRowsAStatement;
    size_t done = 0;
    int rc = 0;
    while (rc == 0 && rows.size() - done >= many)
        if ((rc = runValues(owner, albumRowsInsert(), rows.data() + done, many)) == 0) done += many;
    while (rc == 0 && done < rows.size())
        if ((rc = runValues(owner, "INSERT INTO AlbumsPhotosJoin (sqAlbum,sqPhotoInfo,photosOrder) VALUES(?,?,?)",
                            rows.data() + done, 3)) == 0)
            done += 3;
    if (done > 0) SqAlbumMarkChanged(album, kSqAlbumPhotosBit);
    if (rc != 0) album->highestPhotosOrder = 0;  // read again at the next append
    else if (done > 0) album->highestPhotosOrder = uint32_t(rows[done - 1]);
    return rc == 0;
}

bool SqAlbumInsertPhotoAfter(SqAlbum *album, SqPhotoInfo *photo, SqPhotoInfo *after) {
    return SqAlbumPlacePhoto(album, photo, after, true);
}

bool SqAlbumMovePhotoAfter(SqAlbum *album, SqPhotoInfo *photo, SqPhotoInfo *after) {
    return SqAlbumPlacePhoto(album, photo, after, false);
}

bool SqAlbumRemovePhoto(SqAlbum *album, SqPhotoInfo *photo) {
    if (!isAlbum(album) || !isPhoto(photo) || !sameOwner(album, photo)) return false;
    int changes = 0;
    if (runBound(album->owner,
                 "DELETE FROM AlbumsPhotosJoin WHERE sqAlbum=? AND sqPhotoInfo=?",
                 {album->primaryKey, photo->primaryKey}, &changes) != 0 || changes != 1)
        return false;
    SqAlbumMarkChanged(album, kSqAlbumPhotosBit);
    return true;
}

bool SqAlbumRemoveAllPhotos(SqAlbum *album) {
    if (!isAlbum(album) || !album->owner) return false;
    SqAlbumMarkChanged(album, kSqAlbumPhotosBit);
    int changes = 0;
    if (runBound(album->owner, "DELETE FROM AlbumsPhotosJoin WHERE sqAlbum=?",
                 {album->primaryKey}, &changes) != 0)
        return false;
    return changes > 0;
}

bool SqAlbumCanDelete(SqAlbum *album) {
    if (!isAlbum(album) || !album->owner) return false;
    std::vector<SqPhotoInfo *> photos;
    SqAlbumPhotoInfos(album, photos, false);
    return photos.empty();
}

// ---- photo actions ---------------------------------------------------------

void ActionMgr::addActionGroupEntriesToSqDB(SqDB *db) {
    static const int32_t kGroups[][2] = {{0, 0}, {10, 1}};
    if (!db || db->beginExclusiveTransaction() != 0) return;
    for (const auto &pair : kGroups) {
        SqActionGroup *group = SqActionGroupCreate();
        SqActionGroupSetAction(group, pair[0]);
        SqActionGroupSetActionGroup(group, pair[1]);
        if (!db->addActionGroup(group)) SqActionGroupFree(group);
    }
    db->endTransaction();
}

bool ActionMgr::actionIsReplaceAction(int32_t) { return false; }
