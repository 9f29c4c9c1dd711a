// The tally of an old library's albums for the check before the commit of
// its conversion: what the albums held as they were read, and what of it
// the new database holds once the albums are in.
//
// Counted are the albums that are carried into the new database as they
// stand (regular, folder, smart, book, slideshow, print, published,
// subscribed and event albums, nested ones too). The albums of the event
// list below the library album become events and the special albums (library, trash, rotation, last import, keyword searches)
// are built again, so they are not counted. A membership is an album's
// distinct photo that the library holds; a photo that stood for an event
// becomes that event and is no membership.
#include "Album/AlbumMgr.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "SqDB/SqDB.h"
#include "SqDB/SqStatement.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr uint64_t kConvertedGroups = kUserCreatedGroup | kFolderGroup | kSmartGroup | kBookGroup | kSlideshowGroup |
                                      kPrinterGroup | kPublishedGroup | kSubscriptionGroup | kEventGroup;
constexpr uint64_t kRebuiltGroups = kArchiveAlbumGroup | kPredefinedGroup | kTrashGroup | kRotationGroup | kRollGroup |
                                    kSearchResultsGroup | kLastImportGroup | kRecentGroup | kShelfGroup | kAllEventsGroup |
                                    kPeopleGroup | kPlacesGroup;

bool isConverted(const Album &album) {
    return album.isPersistent() && album.isInGroup(kConvertedGroups) && !album.isInGroup(kRebuiltGroups);
}

// Distinct photos of the album's key list that the library holds.
size_t photosHeld(const Album &album, ImageDB &db, const std::unordered_set<Key> &eventPhotos) {
    if (album.computesPhotos()) return 0;
    std::unordered_set<Key> held;
    for (Key k : album.photoKeys())
        if (!eventPhotos.count(k) && db.photoForKey(k)) held.insert(k);
    return held.size();
}

// Album key -> distinct photos of the new database's rows that name a photo
// row: `memberships` are (album, photo) pairs in that order, `photos` the
// photo rows' keys in order.
std::unordered_map<Key, size_t> photosOfAlbumRows(const KeyList &memberships, const KeyList &photos) {
    std::unordered_map<Key, size_t> rows;
    for (size_t i = 0; i + 1 < memberships.size(); i += 2) {
        const bool repeated = i >= 2 && memberships[i - 2] == memberships[i] && memberships[i - 1] == memberships[i + 1];
        if (!repeated && std::binary_search(photos.begin(), photos.end(), memberships[i + 1])) ++rows[memberships[i]];
    }
    return rows;
}

}  // namespace

void AlbumMgr::noteAlbumsRead() {
    mAlbumsRead.clear();
    mAlbumsReadKnown = mDB && mDB->moveToSQL();
    if (!mAlbumsReadKnown) return;
    std::unordered_set<Key> eventPhotos;
    for (KRPhotoInfo *photo : mDB->rollPhotoInfos())
        if (photo) eventPhotos.insert(photo->key());
    std::vector<Album *> pending;
    for (const auto &a : mAlbumList) pending.push_back(a.get());
    while (!pending.empty()) {
        Album *album = pending.back();
        pending.pop_back();
        // The children of an album that is not stored are not stored either.
        if (!album || !album->isPersistent()) continue;
        if (isConverted(*album)) mAlbumsRead.push_back({album->key(), photosHeld(*album, *mDB, eventPhotos)});
        for (const auto &child : album->children()) pending.push_back(child.get());
    }
}

DBAlbumTally AlbumMgr::oldAlbumTally() {
    DBAlbumTally tally;
    tally.known = mAlbumsReadKnown;
    tally.damaged = mAlbumDataDamaged;
    if (!tally.known) return tally;
    SqDB *db = mDB ? mDB->sqDB() : nullptr;
    KeyList stored, photos, memberships;
    if (db) {
        db->selectKeys("SELECT primaryKey FROM SqAlbum", stored);
        db->selectKeys("SELECT primaryKey FROM SqPhotoInfo ORDER BY 1", photos);
        // Pairs come from the connection itself: the albums are in, with
        // nothing held back.
        SqSelectKeys(db->connectionForCurrentThread(),
                     "SELECT sqAlbum, sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum IS NOT NULL AND "
                     "sqPhotoInfo IS NOT NULL ORDER BY 1, 2",
                     memberships, 2);
    }
    const std::unordered_map<Key, size_t> rows = photosOfAlbumRows(memberships, photos);
    std::unordered_set<Key> storedKeys(stored.begin(), stored.end());
    for (const AlbumRead &read : mAlbumsRead) {
        ++tally.albumsRead;
        tally.membershipsRead += read.photos;
        // One row per key: a second album read under a key is not in.
        if (!storedKeys.erase(read.key)) {
            tally.albumsLost.push_back(read.key);
            continue;
        }
        ++tally.albumsConverted;
        // Rows an album gained do not make up for those another one lost.
        auto it = rows.find(read.key);
        const size_t kept = std::min(read.photos, it == rows.end() ? size_t(0) : it->second);
        tally.membershipsConverted += kept;
        if (kept < read.photos) tally.membershipsLost.emplace_back(read.key, read.photos - kept);
    }
    return tally;
}
