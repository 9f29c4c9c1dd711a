// Album sorting: the sort state and its cache, committing a sort as the
// manual order, shuffling, moving photos within the manual order, and the
// order of albums among their siblings.
#include "Album/Album.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "SqDB/SqRecordOps.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace {

// Photo change bits that can move a photo under a sort order.
struct SortMask {
    int32_t order;
    uint64_t mask;
};
constexpr SortMask kSortMasks[] = {{1, 0x34}, {7, 0x34}, {2, 0x2034}, {3, 0x234}, {4, 0xB4}, {5, 0x3C}, {6, 0x434}};
constexpr uint64_t kManualSortMask = 0x20;

// Rank of an album group in the source list (lower first).
struct GroupRank {
    uint64_t group;
    int32_t rank;
};
constexpr GroupRank kGroupRanks[] = {
    {kAllEventsGroup, 5},        {kArchiveAlbumGroup, 10},  {kPeopleGroup, 15},        {kPlacesGroup, 17},
    {kPredefinedGroup, 20},      {kImportGroup, 30},        {kMountedLibraryGroup, 40}, {kMountedDiscGroup, 50},
    {kCameraGroup, 60},          {kPhotoCDGroup, 70},       {kDPAPGroup, 80},          {kSubscriptionGroup, 90},
    {kLastImportGroup, 100},     {kSearchResultsGroup, 110}, {kFolderGroup, 120},      {kSmartGroup, 130},
    {kEventGroup, 135},          {kUserCreatedGroup, 140},  {kPublishedGroup, 145},    {kBookGroup, 150},
    {kSlideshowGroup, 160},      {kShelfGroup, 165},        {kRotationGroup, 180},     {kRollGroup, 190},
    {kPrinterGroup, 200},        {kTrashGroup, 205},        {kRecentGroup, 220},
};
constexpr int32_t kUnknownGroupRank = 999999;
constexpr int32_t kEventsAlbumNameRank = 5;

int32_t groupRank(uint64_t group) {
    for (const GroupRank &g : kGroupRanks)
        if (g.group == group) return g.rank;
    return kUnknownGroupRank;
}

template <class T>
NSComparisonResult compareValues(T a, T b) {
    return a < b ? NSOrderedAscending : (b < a ? NSOrderedDescending : NSOrderedSame);
}

}  // namespace

// ---- Sort state ------------------------------------------------------------------------------------------

uint64_t Album::sortingChangeMask() const {
    for (const SortMask &m : kSortMasks)
        if (m.order == sortOrder()) return m.mask;
    return kManualSortMask;
}

std::vector<Key> Album::sortedPhotoKeys() {
    if (sortOrder() != 0) {
        if (mIsSorted != 1) resort();
        return mSortedPhotos;
    }
    if (mIsSorted != 2) resort();
    return photoKeys();
}

void Album::needsToResort(bool resort) { mIsSorted = resort ? (sortOrder() != 0 ? 2 : 0) : 1; }

void Album::resortIfNeeded() {
    if (mIsSorted == 2 || (mIsSorted != 1 && sortOrder() != 0)) resort();
}

void Album::resort() {
    if (mDB) mDB->requireTransaction();
    mIsSorted = sortOrder() != 0 ? 2 : 0;
    sortBy(sortOrder(), sortDirection(), sortHonorRolls(), false);
}

void Album::clearSort() {
    mIsSorted = 0;
    mSortedPhotos.clear();
    _clearSortedCache();
}

std::vector<Key> Album::sortKeys(const std::vector<Key> &keys, int32_t order, int32_t direction,
                                 int32_t honorRolls) const {
    if (!mDB) return keys;
    KRPhotoList list;  // sorted only: no membership index
    for (Key k : keys)
        if (KRPhotoInfo *p = mDB->photoForKey(k)) list.insertPhoto(p, false, -1, false, false);
    list.sortByKind(order, direction != 0, honorRolls);
    std::vector<Key> sorted;
    sorted.reserve(size_t(list.count()));
    for (KRPhotoInfo *p : list.photos()) sorted.push_back(p->key());
    return sorted;
}

void Album::sortBy(int32_t order, int32_t direction, int32_t honorRolls, bool applyCurrentSort) {
    if (mDB) mDB->requireTransaction();
    if (order != 0) {
        if (mIsSorted == 1 && order == sortOrder() && direction == sortDirection() && honorRolls == sortHonorRolls())
            return;
        clearSort();
        setSortOrder(order);
        setSortDirection(direction);
        setSortHonorRolls(honorRolls);
        mSortedPhotos = sortKeys(photoKeys(), order, direction, honorRolls);
        mIsSorted = 1;
        return;
    }
    // The current sort becomes the manual order.
    if (applyCurrentSort && !mSortedPhotos.empty()) _installPhotos(mSortedPhotos);
    setSortOrder(0);
    setSortDirection(0);
    setSortHonorRolls(0);
    clearSort();
}

// ---- The stored order --------------------------------------------------------------------------------------

bool Album::writesJoinRows() const { return mDB && mSqAlbum && mSqAlbum->owner && !computesPhotos(); }

void Album::appendJoinRows() {
    std::vector<SqPhotoInfo *> records;
    for (Key k : photoKeys())
        if (KRPhotoInfo *photo = mDB->photoForKey(k); photo && photo->record()) records.push_back(photo->record());
    SqAlbumAppendPhotos(mSqAlbum, records);
}

void Album::_installPhotos(const std::vector<Key> &keys) {
    if (keys == photoKeys()) return;
    if (computesPhotos()) _requireTransaction();
    else _requireWriteTransaction();
    PhotosCountMap changes;
    PhotosCountMapAddPhotoList(changes, photoKeys(), -1);
    PhotosCountMapAddPhotoList(changes, keys, +1);
    mKeysX = KeyMgr::keyMgrWithKeys(keys.data(), keys.size());
    if (writesJoinRows()) {
        SqAlbumRemoveAllPhotos(mSqAlbum);
        appendJoinRows();
    }
    if (changes.empty()) return;
    mContentsChanged = true;
    clearSort();
    if (mParentX) mParentX->childChangedPhotos(this, &changes);
    if (mDB) mDB->albumRefiltered(this);
}

void Album::shuffleOrder() {
    if (mDB) mDB->requireWriteTransaction();
    std::vector<Key> keys = photoKeys();
    size_t n = keys.size();
    for (size_t i = 0; i < n; ++i) {
        auto j = size_t(float(random() / 2147483642.0) * float(n));
        if (j >= n) j = n - 1;
        if (j != i) std::swap(keys[i], keys[j]);
    }
    _installPhotos(keys);
    notifyChangedFields(kAlbumChangedShuffled);
}

// Albums that compute their photos are reordered only as detail albums in manual order.
bool Album::allowsManualMoves() const { return !computesPhotos() || (isDetailAlbum(false) && sortOrder() == 0); }

void Album::movePhotoFromIndex(int32_t from, int32_t to) {
    if (!allowsManualMoves()) return;
    if (mDB) mDB->requireWriteTransaction();
    std::vector<Key> keys = photoKeys();
    if (from < 0 || size_t(from) >= keys.size()) return;
    Key photo = keys[size_t(from)];
    keys.erase(keys.begin() + from);
    size_t at = std::min(size_t(std::max(to, 0)), keys.size());
    keys.insert(keys.begin() + ptrdiff_t(at), photo);
    _installPhotos(keys);
    _clearSortedCache();
    notifyChangedFields(kAlbumChangedPhotoList);
}

void Album::movePhotos(const std::vector<Key> &moved, Key target) {
    if (!allowsManualMoves()) return;
    if (mDB) mDB->requireWriteTransaction();
    std::vector<Key> keys = photoKeys();
    std::unordered_set<Key> movedSet(moved.begin(), moved.end());
    // The photo the moved photos go before (0: the end).
    Key anchor = 0;
    if (target && movedSet.count(target)) {
        auto from = std::find(keys.begin(), keys.end(), target);
        from = from == keys.end() ? keys.begin() : from + 1;
        auto next = std::find_if(from, keys.end(), [&](Key k) { return !movedSet.count(k); });
        if (next != keys.end()) anchor = *next;
    } else if (target && hasPhoto(target)) {
        anchor = target;
    }
    std::erase_if(keys, [&](Key k) { return movedSet.count(k) != 0; });
    auto at = anchor ? std::find(keys.begin(), keys.end(), anchor) : keys.end();
    keys.insert(at, moved.begin(), moved.end());
    _installPhotos(keys);
    _clearSortedCache();
    notifyChangedFields(kAlbumChangedPhotoList);
}

// ---- Albums among their siblings ---------------------------------------------------------------------------

NSComparisonResult Album::compareOrder(const Album &other) const {
    if (auto r = compareValues(groupRank(group()), groupRank(other.group())); r != NSOrderedSame) return r;
    return compareValues(order(), other.order());
}

NSComparisonResult Album::compareOrderName(const Album &other) const {
    auto rank = [](const Album &a) { return a.key() == kEventsAlbumKey ? kEventsAlbumNameRank : groupRank(a.group()); };
    if (auto r = compareValues(rank(*this), rank(other)); r != NSOrderedSame) return r;
    Ref<NSString> mine = name() ? name() : NSString::string(), theirs = other.name() ? other.name() : NSString::string();
    return mine->compare(theirs, NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch);
}

// ---- Albums dropped onto an album --------------------------------------------------------------------------

namespace {

bool isSelfOrAncestor(const Album *album, const Album *of) {
    for (const Album *a = of; a; a = a->parent())
        if (a == album) return true;
    return false;
}

}  // namespace

Album *Album::acceptAlbumDrop(const std::vector<Ref<Album>> &dropped) {
    auto *mgr = mDB && mDB->document() ? dynamic_cast<AlbumMgr *>(mDB->document()->albumMgr()) : nullptr;
    if (!mgr) return nullptr;
    mDB->beginWriteTransaction();
    Ref<Album> keep(this);
    Ref<Album> folder = keep;
    if (!(group() & (kFolderGroup | kArchiveAlbumGroup))) {
        // A new folder takes this album's place and holds it.
        folder = makeRef<FolderAlbum>();
        folder->setKey(mDB->nextKeyAndIncrement());
        folder->_setName(mgr->uniqueNameFromString(StringUtil::localizedString("Album"_ns)));
        folder->setDB(mDB);
        folder->setSortOrder(1);
        folder->setSortDirection(0);
        folder->setSortHonorRolls(0);
        if (mParentX) {
            mParentX->addChild(folder);
        } else {
            mgr->addAlbum(folder, this);
            mgr->removeAlbum(keep, false, true);
        }
        setVisible(true);
        setParent(folder.get());
    }
    const bool toTopLevel = (folder->group() & kArchiveAlbumGroup) != 0;
    for (const Ref<Album> &album : dropped) {
        // An album cannot go into itself or below itself.
        if (!album || isSelfOrAncestor(album.get(), folder.get())) continue;
        if (!album->parent()) mgr->removeAlbum(album, false, false);
        album->setVisible(true);
        if (toTopLevel) {
            album->setParent(nullptr);
            mgr->addAlbum(album, nullptr);
        } else {
            album->setParent(folder.get());
        }
    }
    mDB->endTransaction();
    AlbumApp().rebuildSourceList(false);
    return folder.get();
}
