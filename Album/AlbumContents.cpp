// Album contents: membership, adding one photo, the visible lists and the
// open state of events and stacks.
#include "Album/Album.h"
#include "Album/AlbumPeopleAndPlaces.h"

#include "DB/ImageDB.h"
#include "SqDB/SqRecordOps.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "model/KRStack.h"

#include <atomic>
#include <unordered_set>

namespace {

std::atomic<bool> gShowUserHidden{false};
std::atomic<bool> gHideImportedPhotos{false};

constexpr int32_t kNoIndex = 0x7fffffff;

// The set of an index-set column with the key added or removed: nil when empty.
Ref<NSIndexSet> withKey(const Ref<NSIndexSet> &set, Key key, bool add) {
    auto copy = NSMutableIndexSet::indexSet();
    if (set) copy->addIndexes(set);
    if (add) copy->addIndex(key);
    else copy->removeIndex(key);
    return copy->count() ? copy : nullptr;
}

}  // namespace

// ---- Visibility rules ------------------------------------------------------------------------------

void AlbumSetShowUserHidden(bool show) { gShowUserHidden = show; }
bool AlbumShowsUserHidden() { return gShowUserHidden; }
void AlbumSetHideImportedPhotos(bool hide) { gHideImportedPhotos = hide; }
bool AlbumHidesImportedPhotos() { return gHideImportedPhotos; }

bool AlbumModeShowsUserHidden(int32_t mode) { return mode == 0 ? AlbumShowsUserHidden() : mode == 1; }

bool AlbumPhotoIsVisible(const AlbumPhotoFacts &photo, int32_t mode, bool inLibraryView, bool eventOverride) {
    if (!photo.visible) return false;
    if (inLibraryView && !photo.showInLibrary) return false;
    if (photo.userHidden && !AlbumModeShowsUserHidden(mode) && !(eventOverride && photo.eventRevealsHidden))
        return false;
    return !(photo.alreadyImported && AlbumHidesImportedPhotos());
}

AlbumPhotoFacts AlbumPhotoFactsOf(KRPhotoInfo *photo) {
    AlbumPhotoFacts f;
    if (!photo) {
        f.visible = false;
        return f;
    }
    f.key = photo->key();
    f.visible = photo->isVisible();
    f.showInLibrary = photo->showInLibrary();
    f.userHidden = photo->isUserHidden();
    KRRoll *roll = photo->roll();
    f.eventRevealsHidden = roll && roll->showHiddenPhotos();
    f.alreadyImported = photo->alreadyImported();
    f.movie = photo->isMovie();
    f.eventKey = photo->eventKey();
    f.stackKey = photo->stackKey();
    return f;
}

std::vector<AlbumPhotoFacts> Album::photoFacts(const std::vector<Key> &keys) const {
    std::vector<AlbumPhotoFacts> facts;
    facts.reserve(keys.size());
    for (Key k : keys) {
        AlbumPhotoFacts f = AlbumPhotoFactsOf(mDB ? mDB->photoForKey(k) : nullptr);
        f.key = k;
        facts.push_back(f);
    }
    return facts;
}

// ---- Membership ------------------------------------------------------------------------------------------

bool Album::hasAnyPhotos(const std::vector<Key> &keys) const {
    for (Key k : keys)
        if (hasPhoto(k)) return true;
    return false;
}

bool Album::hasAllPhotos(const std::vector<Key> &keys) const {
    for (Key k : keys)
        if (!hasPhoto(k)) return false;
    return true;
}

std::vector<Key> Album::uniquePhotos(const std::vector<Key> &keys) const {
    std::vector<Key> out;
    for (Key k : keys)
        if (!hasPhoto(k)) out.push_back(k);
    return out;
}

// ---- Transaction checks ---------------------------------------------------------------------------------

void Album::_requireTransaction() const {
    if (mDB && (mPersistent || isInGroup(kArchiveAlbumGroup))) mDB->requireTransaction();
}

void Album::_requireWriteTransaction() const {
    if (mDB && (mPersistent || isInGroup(kArchiveAlbumGroup))) mDB->requireWriteTransaction();
}

bool Album::addPhoto(Key key, bool unique) {
    if ((computesPhotos() && !isDetailAlbum(false)) || key == 0) return false;
    _requireWriteTransaction();
    if (!allowsMovies() && photoFacts({key}).front().movie) return false;
    if (unique && hasPhoto(key)) return false;
    addPhotoKeys({key});
    if (writesJoinRows())
        if (KRPhotoInfo *photo = mDB->photoForKey(key); photo && photo->record())
            SqAlbumInsertPhotoAfter(mSqAlbum, photo->record(), kSqAlbumPlaceLast);
    return true;
}

// ---- Visible lists ---------------------------------------------------------------------------------------

bool Album::isInLibraryView() const {
    const Album *shown = mRepresentedAlbum ? mRepresentedAlbum.get() : this;
    return (shown->group() & kLibraryViewGroups) != 0;
}

// The switches a visible list was made under.
static std::pair<bool, bool> visibleListSwitches(int32_t mode) {
    return {AlbumModeShowsUserHidden(mode), AlbumHidesImportedPhotos()};
}

std::vector<Key> Album::visiblePhotoKeys(int32_t mode) {
    const std::pair<bool, bool> switches = visibleListSwitches(mode);
    const bool showHidden = switches.first;
    if (ignoresPhotoVisibility()) return sortedPhotoKeys();
    if (auto it = mVisibleCache.find(switches); it != mVisibleCache.end()) return it->second;
    bool libraryView = isInLibraryView();
    std::vector<Key> visible, ofKind[2];  // of kind: the still photos, the movies
    for (const AlbumPhotoFacts &f : photoFacts(sortedPhotoKeys()))
        if (AlbumPhotoIsVisible(f, showHidden ? 1 : 2, libraryView)) {
            visible.push_back(f.key);
            ofKind[f.movie].push_back(f.key);
        }
    // Camera albums never cache: marks of imported photos change during an import.
    if (defaultGroup() == kCameraGroup) return visible;
    mVisibleCache[switches] = visible;
    // The counts' lists, read from the same facts, are kept with it.
    for (bool movies : {false, true}) mVisibleKindCache[{switches, movies}] = std::move(ofKind[movies]);
    return visible;
}

std::vector<Key> Album::unsortedVisiblePhotoKeys(int32_t mode) {
    if (ignoresPhotoVisibility()) return photoKeys();
    if (auto it = mVisibleCache.find(visibleListSwitches(mode)); it != mVisibleCache.end()) return it->second;
    bool libraryView = isInLibraryView();
    std::vector<Key> visible;
    for (const AlbumPhotoFacts &f : photoFacts(photoKeys()))
        if (f.eventKey != 0 && AlbumPhotoIsVisible(f, mode, libraryView, false)) visible.push_back(f.key);
    return visible;
}

std::vector<Key> Album::hiddenOrDeletedPhotoKeys() {
    if (ignoresPhotoVisibility()) return {};
    bool libraryView = isInLibraryView();
    std::vector<Key> hidden;
    for (const AlbumPhotoFacts &f : photoFacts(photoKeys()))
        if (!AlbumPhotoIsVisible(f, 0, libraryView)) hidden.push_back(f.key);
    return hidden;
}

Key Album::visiblePhotoAtIndex(int32_t index, int32_t mode) {
    std::vector<Key> visible = visiblePhotoKeys(mode);
    return index >= 0 && size_t(index) < visible.size() ? visible[size_t(index)] : 0;
}

int32_t Album::visibleIndexOfPhoto(Key key, int32_t mode) {
    if (key == 0) return kNoIndex;
    std::vector<Key> visible = visiblePhotoKeys(mode);
    auto it = std::find(visible.begin(), visible.end(), key);
    return it == visible.end() ? -1 : int32_t(it - visible.begin());
}

int32_t Album::visibleIndexOfPhotoNoMovies(Key key, int32_t mode) {
    if (key == 0) return kNoIndex;
    bool libraryView = isInLibraryView();
    int32_t index = 0;
    for (const AlbumPhotoFacts &f : photoFacts(sortedPhotoKeys())) {
        if (f.movie || !(ignoresPhotoVisibility() || AlbumPhotoIsVisible(f, mode, libraryView, false))) continue;
        if (f.key == key) return index;
        ++index;
    }
    return kNoIndex;
}

// ---- Open events and stacks ------------------------------------------------------------------------------

bool Album::isRollOpenForKey(Key rollKey) const {
    auto closed = closedRolls();
    return !closed || !closed->containsIndex(rollKey);
}

void Album::setRollOpen(bool open, Key rollKey) {
    if (rollKey == 0 || isRollOpenForKey(rollKey) == open) return;
    _requireWriteTransaction();
    SqAlbumSetClosedRolls(mSqAlbum, withKey(closedRolls(), rollKey, !open));
    notifyChangedFields(kAlbumChangedRollOpen);
}

// The column lists the stacks that are open here.
bool Album::isStackOpenForKey(Key stackKey) const {
    auto open = closedStacks();
    return open && open->containsIndex(stackKey);
}

void Album::setStackOpen(bool open, Key stackKey) {
    if (stackKey == 0 || isStackOpenForKey(stackKey) == open) return;
    _requireWriteTransaction();
    SqAlbumSetClosedStacks(mSqAlbum, withKey(closedStacks(), stackKey, open));
    // Announced with the stack's key photo.
    KRStack *stack = mDB ? mDB->stackForKey(stackKey) : nullptr;
    KRPhotoInfo *keyPhoto = stack ? stack->keyPhoto() : nullptr;
    notifyChangedFields(kAlbumChangedStackOpen, keyPhoto ? keyPhoto->key() : 0);
}

void Album::setRollOpen(bool open, KRPhotoInfo *photo) {
    if (KRPhotoInfo::isValid(photo)) setRollOpen(open, photo->eventKey());
}

bool Album::isRollOpenForPhoto(KRPhotoInfo *photo) const {
    return !KRPhotoInfo::isValid(photo) || isRollOpenForKey(photo->eventKey());
}

void Album::setStackOpen(bool open, KRPhotoInfo *photo) {
    if (KRPhotoInfo::isValid(photo)) setStackOpen(open, photo->stackKey());
}

bool Album::isStackOpenForPhoto(KRPhotoInfo *photo) const {
    return KRPhotoInfo::isValid(photo) && isStackOpenForKey(photo->stackKey());
}

Key Album::keyOfFirstVisibleImage() const {
    if (mDB) mDB->beginTransaction();
    Key key = mFirstVisibleKey;
    if (mDB) mDB->endTransaction();
    return key;
}

void Album::setKeyOfFirstVisibleImage(Key key) {
    if (mDB) mDB->beginTransaction();
    mFirstVisibleKey = key;
    if (mDB) mDB->endTransaction();
}

void Album::addWithArray(const std::vector<Key> &keys) {
    clearSort();
    for (Key k : keys) addPhoto(k, false);
}

std::vector<Key> Album::addUniqueWithArray(const std::vector<Key> &keys, bool returnResults) {
    clearSort();
    std::vector<Key> added;
    for (Key k : keys)
        if (addPhoto(k, true) && returnResults) added.push_back(k);
    return added;
}

void Album::removeWithArray(const std::vector<Key> &keys) {
    clearSort();
    for (Key k : keys) removePhoto(k);
}

void Album::copyStackOpenStateFromAlbum(const Album &other, const std::vector<Key> &photos) {
    std::unordered_set<Key> seen;
    for (const AlbumPhotoFacts &f : photoFacts(photos))
        if (f.stackKey && seen.insert(f.stackKey).second) setStackOpen(other.isStackOpenForKey(f.stackKey), f.stackKey);
}

// ---- Counts ------------------------------------------------------------------------------------------------

// Kept beside the visible list it was picked from (made with it), and
// dropped with it; an album that keeps no list reads its photos again.
std::vector<Key> Album::visibleOfKind(int32_t mode, bool movies) {
    const auto kind = std::make_pair(visibleListSwitches(mode), movies);
    if (auto it = mVisibleKindCache.find(kind); it != mVisibleKindCache.end()) return it->second;
    const std::vector<Key> visible = visiblePhotoKeys(mode);
    if (auto it = mVisibleKindCache.find(kind); it != mVisibleKindCache.end()) return it->second;
    std::vector<Key> keys;
    for (const AlbumPhotoFacts &f : photoFacts(visible))
        if (f.movie == movies) keys.push_back(f.key);
    return keys;
}

Key Album::photoAtIndex(int32_t index) {
    std::vector<Key> sorted = sortedPhotoKeys();
    return index >= 0 && size_t(index) < sorted.size() ? sorted[size_t(index)] : 0;
}

int32_t Album::indexOfPhoto(Key key) {
    std::vector<Key> sorted = sortedPhotoKeys();
    auto it = std::find(sorted.begin(), sorted.end(), key);
    return it == sorted.end() ? -1 : int32_t(it - sorted.begin());
}

std::vector<Key> Album::representedEvents(int32_t mode) {
    std::vector<Key> events;
    std::unordered_set<Key> seen;
    for (const AlbumPhotoFacts &f : photoFacts(visiblePhotoKeys(mode)))
        if (f.eventKey && seen.insert(f.eventKey).second) events.push_back(f.eventKey);
    return events;
}

int32_t Album::visiblePersonCount(int32_t, bool withUnnamed) const {
    return int32_t(AlbumFaces().uniqueFaceCount(mDB, withUnnamed));
}

int32_t Album::visiblePlaceCount(int32_t) const { return int32_t(AlbumPlaces().numberOfUniqueLocationCombinations(mDB, 0)); }

int32_t Album::previousVisibleCount() {
    switch (mKey) {
    case kEventsAlbumKey: {
        int32_t count = visibleEventCount();
        if (mDB)
            for (const auto &[key, roll] : mDB->rollsNoCopy())
                if (roll && roll->isEmptyRoll()) ++count;
        return count;
    }
    case kPeopleAlbumKey:
        return visiblePersonCount(0, false);
    case kPlacesAlbumKey:
        return visiblePlaceCount(0);
    default:
        return visibleCount();
    }
}

// ---- Photos by their texts ------------------------------------------------------------------------------------

namespace {

// The keys of the photos that pass the test: the given keys, or the whole library without them.
template <class Test>
std::vector<Key> photosPassing(ImageDB *db, const std::vector<Key> *keys, Test &&test) {
    std::vector<Key> out;
    if (!db) return out;
    db->beginTransaction();
    if (keys) {
        for (Key k : *keys)
            if (KRPhotoInfo *p = db->photoForKey(k); p && test(p)) out.push_back(k);
    } else {
        ImageDBPhotoIterator photos(db);
        while (KRPhotoInfo *p = photos.next())
            if (test(p)) out.push_back(p->key());
    }
    db->endTransaction();
    return out;
}

bool sameIgnoringCase(const Ref<NSString> &a, const Ref<NSString> &b) {
    return a && b && a->caseInsensitiveCompare(b) == NSOrderedSame;
}

}  // namespace

Key Album::photoWithTitle(const Ref<NSString> &title) {
    std::vector<Key> keys = photoKeys();
    auto found = photosPassing(mDB, &keys, [&](KRPhotoInfo *p) { return title && p->caption(true)->isEqualToString(title); });
    return found.empty() ? 0 : found.front();
}

Key Album::photoWithUID(const Ref<NSString> &uid) {
    std::vector<Key> keys = photoKeys();
    auto found = photosPassing(mDB, &keys, [&](KRPhotoInfo *p) { return sameIgnoringCase(p->uid(), uid); });
    return found.empty() ? 0 : found.front();
}

std::vector<Key> Album::findPhotosWithFilename(const Ref<NSString> &name) const {
    if (!name) return {};
    return photosPassing(mDB, nullptr, [&](KRPhotoInfo *p) {
        auto file = p->originalFilename();
        return file && sameIgnoringCase(file->stringByDeletingPathExtension(), name);
    });
}

std::vector<Key> Album::findPhotosWithFilenameAndExtension(const Ref<NSString> &name) const {
    return photosPassing(mDB, nullptr, [&](KRPhotoInfo *p) { return sameIgnoringCase(p->originalFilename(), name); });
}

std::vector<Key> Album::findPhotosWithHash(const Ref<NSString> &hash) const {
    return photosPassing(mDB, nullptr, [&](KRPhotoInfo *p) {
        auto stored = p->originalImageHash();
        return stored && sameIgnoringCase(stored->stringByDeletingPathExtension(), hash);
    });
}

std::vector<Key> Album::findPhotosNeedingLocationLookup(int32_t state) const {
    return photosPassing(mDB, nullptr, [&](KRPhotoInfo *p) { return p->needsLocationLookup() == state; });
}

// ---- Lists of albums ---------------------------------------------------------------------------------------

std::vector<Album *> Album::flattenAlbumList(const std::vector<Album *> &albums) {
    std::vector<Album *> flat;
    for (Album *a : albums)
        if (a) a->addSelfAndChildrenToAlbumList(flat);
    return flat;
}

std::vector<Key> Album::uniquePhotosFromAlbums(const std::vector<Album *> &albums, bool includeTrashedPhotos) {
    std::vector<Key> photos;
    std::unordered_set<Key> seen;
    for (Album *a : albums) {
        if (!a) continue;
        for (Key k : includeTrashedPhotos ? a->sortedPhotoKeys() : a->visiblePhotoKeys())
            if (seen.insert(k).second) photos.push_back(k);
    }
    return photos;
}

void Album::setOriginalSortOrder(int32_t order) {
    if (mDB) mDB->requireWriteTransaction();
    if (order == 0 && computesPhotos() && !isDetailAlbum(false)) return;
    mOriginalSortOrder = order;
}
