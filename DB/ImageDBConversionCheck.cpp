// ImageDB: the check of a converted old library before its commit.
//
// The converted library must hold what the old one held as it was read:
// every record that is a photo as a photo (one that names an event, one
// whose old data could not be read whole, or one with an image of its own
// that no event stands for; any other record stands for an event and
// becomes that event, or nothing), every event a photo names, the keywords
// and keyword links, and the albums with their memberships. A conversion
// that would lose any of it is not committed, and the log names what by key.
#include "DB/ImageDB.h"

#include "DB/DBAlert.h"
#include "model/KRPhotoInfo.h"
#include "SqDB/FileJournal.h"
#include "SqDB/SqStatement.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSLog.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>

namespace {

uint64_t countOf(SqDB &db, const char *sql) {
    DatabaseKey n = 0;
    db.selectFirstKey(sql, &n);
    return n;
}

// The keys of every row, `columns` of them a row; in order when the query
// orders them. (Rows of several keys come from the connection itself: the
// check runs after the fill of the new database, with nothing held back.)
KeyList keysOf(SqDB &db, const char *sql, int columns = 1) {
    KeyList keys;
    if (columns == 1)
        db.selectKeys(sql, keys);
    else
        SqSelectKeys(db.connectionForCurrentThread(), sql, keys, columns);
    return keys;
}

bool has(const KeyList &sorted, uint32_t key) { return std::binary_search(sorted.begin(), sorted.end(), key); }

using KeyPair = std::pair<uint32_t, uint32_t>;

// Rows of two keys, in the order the query gives them.
std::vector<KeyPair> pairsOf(const KeyList &keys) {
    std::vector<KeyPair> pairs;
    pairs.reserve(keys.size() / 2);
    for (size_t i = 0; i + 1 < keys.size(); i += 2) pairs.emplace_back(keys[i], keys[i + 1]);
    return pairs;
}

size_t shortfall(size_t expected, size_t actual) { return expected > actual ? expected - actual : 0; }

// A log line's list of items, the first few of a long one.
template <class Items, class Text>
std::string listed(const Items &items, Text text) {
    constexpr size_t kListed = 50;
    std::string out;
    size_t n = 0;
    for (const auto &item : items) {
        if (n++ == kListed) break;
        out += (out.empty() ? "" : ", ") + text(item);
    }
    if (items.size() > kListed) out += " and " + std::to_string(items.size() - kListed) + " more";
    return out;
}

template <class Items, class Text>
void logLacking(const char *what, const Items &items, Text text) {
    if (!items.empty())
        NSLog("The converted library lacks %s: %s"_ns, what, listed(items, text).c_str());
}

std::string keyText(uint32_t key) { return std::to_string(key); }

}  // namespace

void ImageDB::noteReadRecord(const IFFPhotoRecord *record, KRPhotoInfo *photo, bool duplicate) {
    ReadRecord r;
    r.key = photo ? photo->key() : record->key;
    r.isPhoto = record->eventKey != 0 || (photo && photo->eventKey() != 0) || record->readIncompletely;
    r.hasOwnImage = photo && (photo->hasImage(kKRImageCurrent) || photo->hasImage(kKRImageOriginal) ||
                              photo->hasImage(kKRImageSource));
    r.duplicate = duplicate;
    if (record->readIncompletely)
        NSLog("Record %u could not be read whole: its photo would be lost"_ns, record->key);
    else if (!r.isPhoto && r.hasOwnImage)
        NSLog("Record %u names no event but has an image of its own: a photo, unless an event has its key"_ns, r.key);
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

// A record that names no event stands for one, unless it has an image of
// its own and no event has its key. A record that repeated a key has its
// photo under the key it was given anew (in the order the records were read).
std::vector<std::pair<uint32_t, const ImageDB::ReadRecord *>> ImageDB::recordsBecomingPhotos(
    const std::vector<uint32_t> &events) const {
    std::map<uint32_t, std::deque<uint32_t>> newKeys;
    for (const auto &[oldKey, newKey] : mKeyRemapArray) newKeys[oldKey].push_back(newKey);
    std::vector<std::pair<uint32_t, const ReadRecord *>> out;
    for (const ReadRecord &r : mReadRecords) {
        if (r.dropped || !(r.isPhoto || (r.hasOwnImage && !has(events, r.key)))) continue;
        uint32_t key = r.key;
        if (auto it = newKeys.find(r.key); r.duplicate && it != newKeys.end() && !it->second.empty()) {
            key = it->second.front();
            it->second.pop_front();
        }
        out.emplace_back(key, &r);
    }
    return out;
}

ImageDB::ConversionLosses ImageDB::conversionLosses(const DBAlbumTally &albums, bool withEvents) {
    ConversionLosses lost;
    if (!mSqDB) return lost;
    SqDB &db = *mSqDB;
    const KeyList keywords = keysOf(db, "SELECT primaryKey FROM SqKeyword ORDER BY 1");
    // The photo rows with their events, sorted by key here: read unordered,
    // they come from the event index and not from the wide rows.
    std::vector<KeyPair> photoRows = pairsOf(keysOf(db, "SELECT primaryKey, event FROM SqPhotoInfo", 2));
    std::sort(photoRows.begin(), photoRows.end());
    const std::vector<KeyPair> links =
        pairsOf(keysOf(db, "SELECT sqPhotoInfo, sqKeyword FROM KeywordsPhotosJoin ORDER BY 1, 2", 2));
    const KeyList eventRows = keysOf(db, "SELECT primaryKey FROM SqEvent ORDER BY 1");
    const auto expected = recordsBecomingPhotos(eventRows);
    auto hasPhoto = [&](uint32_t key) {
        auto it = std::lower_bound(photoRows.begin(), photoRows.end(), KeyPair(key, 0));
        return it != photoRows.end() && it->first == key;
    };
    size_t expectedLinks = 0;
    for (const auto &[key, r] : expected) {
        if (!hasPhoto(key)) lost.photoKeys.push_back(key);
        for (uint32_t k : r->keywords) {
            if (!has(keywords, k)) continue;
            ++expectedLinks;
            if (!std::binary_search(links.begin(), links.end(), KeyPair(key, k))) lost.keywordLinkKeys.emplace_back(key, k);
        }
    }
    std::sort(lost.photoKeys.begin(), lost.photoKeys.end());
    std::sort(lost.keywordLinkKeys.begin(), lost.keywordLinkKeys.end());
    lost.photos = shortfall(expected.size(), size_t(countOf(db, "SELECT count(*) FROM SqPhotoInfo")));
    if (withEvents) {
        // The events photo rows name that have no row.
        for (const auto &[photo, event] : photoRows)
            if (event != 0 && !has(eventRows, event)) lost.eventKeys.push_back(event);
        std::sort(lost.eventKeys.begin(), lost.eventKeys.end());
        lost.eventKeys.erase(std::unique(lost.eventKeys.begin(), lost.eventKeys.end()), lost.eventKeys.end());
        lost.events = lost.eventKeys.size();
    }
    for (uint32_t k : mKeywordsRead)
        if (!has(keywords, k)) lost.keywordKeys.push_back(k);
    lost.keywords = lost.keywordKeys.size();
    lost.keywordLinks = shortfall(expectedLinks, size_t(countOf(db, "SELECT count(*) FROM KeywordsPhotosJoin")));
    if (albums.known) {
        lost.albums = shortfall(albums.albumsRead, albums.albumsConverted);
        lost.albumMemberships = shortfall(albums.membershipsRead, albums.membershipsConverted);
    }
    return lost;
}

// One line per kind of item the conversion would lose, naming the items.
void ImageDB::logLosses(const ConversionLosses &lost, const DBAlbumTally &albums) {
    auto pair = [](const auto &p) { return std::to_string(p.first) + "/" + std::to_string(p.second); };
    logLacking("the photos of the records", lost.photoKeys, keyText);
    logLacking("the events", lost.eventKeys, keyText);
    logLacking("the keywords", lost.keywordKeys, keyText);
    logLacking("the keyword links (photo/keyword)", lost.keywordLinkKeys, pair);
    logLacking("the albums", albums.albumsLost, keyText);
    logLacking("photos of the albums (album/photos lacking)", albums.membershipsLost, pair);
}

bool ImageDB::checkConversionBeforeCommit(const DBAlbumTally &albums, bool withEvents) {
    if (albums.known && albums.damaged) {
        // Album data that did not decode: the library is refused as damaged.
        DBRunAlert("DBLibraryUpgradeCorruptLibraryTitle", "DBLibraryUpgradeCorruptLibraryAlt", {"Quit"});
        terminateWithoutWrite();
        return false;
    }
    const ConversionLosses lost = conversionLosses(albums, withEvents);
    if (!lost.any()) return true;
    auto message = NSString::stringWithFormat(
        DBLocalizedString("DBLibraryUpgradeWouldLose"_ns), (unsigned long)lost.photos, (unsigned long)lost.events,
        (unsigned long)lost.keywords, (unsigned long)lost.keywordLinks, (unsigned long)lost.albums,
        (unsigned long)lost.albumMemberships);
    NSLog("The converted library is not committed: %@"_ns, message);
    logLosses(lost, albums);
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

size_t ImageDB::droppedRecordCount() const {
    return size_t(std::count_if(mReadRecords.begin(), mReadRecords.end(), [](const ReadRecord &r) { return r.dropped; }));
}
