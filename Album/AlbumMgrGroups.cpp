// AlbumMgr: queries of the top-level list and of the tree by group, counts
// and indexes, moving and renumbering the list, and the event queries that
// need the albums.
#include "Album/AlbumMgr.h"
#include "Album/AlbumPeopleAndPlaces.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "model/KRStack.h"
#include "platform/Foundation/NSException.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr int32_t kNotFound = 0x7fffffff;

std::atomic<uint64_t> sAlbumListGeneration{1};

// The top-level albums in the group (and subgroup, when one is given), all or the visible ones.
std::vector<Album *> groupList(const std::vector<Ref<Album>> &list, uint64_t group, bool visibleOnly,
                               const Ref<NSString> &subgroup = nullptr) {
    std::vector<Album *> out;
    for (const auto &a : list)
        if ((subgroup ? a->isInGroup(group, subgroup) : a->isInGroup(group)) && (!visibleOnly || a->isVisible()))
            out.push_back(a.get());
    return out;
}

int32_t indexIn(const std::vector<Album *> &list, const Album *album) {
    auto it = std::find(list.begin(), list.end(), album);
    return it == list.end() ? kNotFound : int32_t(it - list.begin());
}

Album *atIndex(const std::vector<Album *> &list, int32_t index) {
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)] : nullptr;
}

// Gives each album its position from 1 on, inside a write transaction of every library of the list.
template <class Compare>
void sortAndRenumber(std::vector<Ref<Album>> &list, bool renumberFirst, Compare &&compare) {
    std::vector<ImageDB *> dbs;
    for (const auto &a : list)
        if (a->imageDB() && std::find(dbs.begin(), dbs.end(), a->imageDB()) == dbs.end()) dbs.push_back(a->imageDB());
    for (ImageDB *db : dbs) db->beginWriteTransaction();
    auto renumber = [&] {
        for (size_t i = 0; i < list.size(); ++i) list[i]->setOrder(int32_t(i + 1));
    };
    if (renumberFirst) renumber();
    const std::vector<Ref<Album>> before = list;
    std::stable_sort(list.begin(), list.end(), [&](const Ref<Album> &a, const Ref<Album> &b) {
        return compare(*a, *b) == NSOrderedAscending;
    });
    if (list != before) AlbumMgr::albumListChanged();
    renumber();
    for (ImageDB *db : dbs) db->endTransaction();
}

}  // namespace

uint64_t AlbumMgr::albumListGeneration() { return sAlbumListGeneration.load(std::memory_order_acquire); }

void AlbumMgr::albumListChanged() { sAlbumListGeneration.fetch_add(1, std::memory_order_acq_rel); }

std::vector<Album *> AlbumMgr::visibleAlbumsInGroup(uint64_t group) const { return groupList(mAlbumList, group, true); }

std::vector<Album *> AlbumMgr::visibleAlbumsInGroup(uint64_t group, const Ref<NSString> &subgroup) const {
    return groupList(mAlbumList, group, true, subgroup);
}

std::vector<Album *> AlbumMgr::allLocalAlbumsInGroup(uint64_t group) const {
    std::vector<Album *> out;
    for (Album *a : allAlbumsInGroup(group))
        if (a->imageDB() == mDB) out.push_back(a);
    return out;
}

int32_t AlbumMgr::countAlbumsInGroup(uint64_t group, bool) const {
    return int32_t(groupList(mAlbumList, group, true).size());
}

int32_t AlbumMgr::countAlbumsInGroup(uint64_t group, const Ref<NSString> &subgroup, bool) const {
    return int32_t(groupList(mAlbumList, group, true, subgroup).size());
}

Album *AlbumMgr::albumAtIndex(int32_t index, uint64_t group, bool visibleOnly) const {
    return atIndex(groupList(mAlbumList, group, visibleOnly), index);
}

int32_t AlbumMgr::indexOfAlbum(const Album *album, uint64_t group, bool visibleOnly) const {
    return indexIn(groupList(mAlbumList, group, visibleOnly), album);
}

Album *AlbumMgr::albumAtIndex(int32_t index) const { return atIndex(groupList(mAlbumList, kAllGroups, true), index); }

int32_t AlbumMgr::indexOfAlbum(const Album *album) const {
    return indexIn(groupList(mAlbumList, kAllGroups, false), album);
}

bool AlbumMgr::hasAlbum(const Album *album) const {
    return std::any_of(mAlbumList.begin(), mAlbumList.end(),
                       [&](const Ref<Album> &a) { return a.get() == album || a->hasChild(album); });
}

Album *AlbumMgr::lastAlbumInGroup(uint64_t group) const {
    Album *last = nullptr;
    for (const auto &a : mAlbumList) {
        if (a->isInGroup(group)) last = a.get();
        else if (last) break;
    }
    return last;
}

int32_t AlbumMgr::startIndexOfGroup(uint64_t group) const {
    for (size_t i = 0; i < mAlbumList.size(); ++i)
        if (mAlbumList[i]->group() == group) return int32_t(i);
    return int32_t(mAlbumList.size()) - 1;
}

int32_t AlbumMgr::endIndexOfGroup(uint64_t group) const {
    int32_t i = startIndexOfGroup(group);
    if (i < 0 || mAlbumList[size_t(i)]->group() != group) return i;
    while (size_t(i + 1) < mAlbumList.size() && mAlbumList[size_t(i + 1)]->group() == group) ++i;
    return i;
}

Album *AlbumMgr::singletonInGroup(uint64_t group) const {
    auto albums = albumsInGroup(group);
    if (albums.size() >= 2)
        NSException::raise(Ref<NSString>(NSInternalInconsistencyException), "%u albums in the singleton group 0x%llx",
                           unsigned(albums.size()), (unsigned long long)group);
    return albums.empty() ? nullptr : albums.back();
}

Album *AlbumMgr::firstAlbumContainingPhoto(Key photo) const {
    for (Album *a : allAlbumsInGroup(kUserCreatedGroup | kBookGroup | kSlideshowGroup))
        if (a->hasPhoto(photo)) return a;
    return nullptr;
}

AlbumInterface *AlbumMgr::firstAlbumContainingPhoto(KRPhotoInfo *photo) {
    return photo ? firstAlbumContainingPhoto(photo->key()) : nullptr;
}

Album *AlbumMgr::firstSubscriptionAlbumContainingPhoto(Key photo) const {
    for (Album *a : allAlbumsInGroup(kSubscriptionGroup))
        if (a->hasPhoto(photo)) return a;
    return nullptr;
}

bool AlbumMgr::isModified() const {
    return std::any_of(mAlbumList.begin(), mAlbumList.end(), [](const Ref<Album> &a) { return a->isModified(); });
}

void AlbumMgr::addAlbumWithName(const Ref<Album> &album, const Ref<NSString> &, Album *afterAlbum) {
    if (!album) return;
    addAlbum(album, afterAlbum);
    if (!afterAlbum) album->setOrder(countAlbumsInGroup(kAllGroups, false));
    if (auto *smart = dynamic_cast<FilterAlbum *>(album.get())) {
        smart->reobserveAllNotifications();
        smart->scheduleRefiltering(nullptr);
    }
}

DBAlbum *AlbumMgr::addNewAlbumNamed(const Ref<NSString> &name) {
    if (!mDB) return nullptr;
    auto album = Album::initWithDB(mDB, mDB->nextKeyAndIncrement(), true);
    if (!album) return nullptr;
    album->setName(uniqueNameFromStringIfNeeded(name));
    addAlbumWithName(album, album->name(), nullptr);
    return album.get();
}

void AlbumMgr::addAlbums(const std::vector<Ref<Album>> &albums) {
    for (const auto &a : albums) addAlbum(a, nullptr);
}

void AlbumMgr::_removeAlbumRec(Album *album) {
    if (!album) return;
    if (mDB) mDB->requireTransaction();
    if (album->isInGroup(kPublishedGroup)) bumpPhotoShareProperties();
    Ref<Album> keep(album);
    if (std::erase_if(mAlbumList, [&](const Ref<Album> &a) { return a.get() == album; })) listenToListedAlbum(album, false);
}

void AlbumMgr::_removeAlbumRecs(const std::vector<Album *> &albums) {
    for (Album *a : albums) _removeAlbumRec(a);
}

void AlbumMgr::moveAlbum(Album *album, Album *afterAlbum) {
    if (mDB) {
        if (album && album->isPersistent()) mDB->requireWriteTransaction();
        else mDB->requireTransaction();
    }
    auto find = [&](const Album *a) {
        return std::find_if(mAlbumList.begin(), mAlbumList.end(), [&](const Ref<Album> &r) { return r.get() == a; });
    };
    auto from = find(album), to = find(afterAlbum);
    if (album == afterAlbum || from == mAlbumList.end() || to == mAlbumList.end()) return;
    size_t target = size_t(to - mAlbumList.begin());
    Ref<Album> moving = *from;
    mAlbumList.erase(from);
    mAlbumList.insert(mAlbumList.begin() + std::ptrdiff_t(std::min(target, mAlbumList.size())), moving);
    albumListChanged();
    if (moving->isInGroup(kPublishedGroup)) bumpPhotoShareProperties();
}

void AlbumMgr::setAlbumRecs(const std::vector<Ref<Album>> &albums) {
    if (albums == mAlbumList) return;
    clearAlbumList();
    mAlbumList = albums;
    for (const auto &a : mAlbumList) listenToListedAlbum(a.get(), true);
}

void AlbumMgr::sortAlbums(bool renumberFirst) {
    // By the stored order alone: the order libraries were converted with.
    sortAndRenumber(mAlbumList, renumberFirst, [](const Album &a, const Album &b) {
        return a.order() < b.order() ? NSOrderedAscending : a.order() > b.order() ? NSOrderedDescending : NSOrderedSame;
    });
}

void AlbumMgr::nameSortAlbums() {
    sortAndRenumber(mAlbumList, false, [](const Album &a, const Album &b) { return a.compareOrderName(b); });
}

void AlbumMgr::resortAllAlbumContents() {
    if (mDB) mDB->beginWriteTransaction();
    for (const auto &a : mAlbumList) a->clearSort();
    if (mDB) mDB->endTransaction();
}

void AlbumMgr::setStackOpenEverywhere(bool open, Key stackKey) {
    if (!mDB) return;
    mDB->requireWriteTransaction();
    KRStack *stack = mDB->stackForKey(stackKey);
    KRPhotoInfo *keyPhoto = stack ? stack->keyPhoto() : nullptr;
    if (!keyPhoto) return;
    for (const auto &a : mAlbumList)
        if (a->hasPhoto(keyPhoto->key())) a->setStackOpen(open, stackKey);
}

void AlbumMgr::setStackOpenEverywhere(bool open, KRPhotoInfo *photo) {
    if (KRPhotoInfo::isValid(photo) && photo->stackKey() != 0) setStackOpenEverywhere(open, photo->stackKey());
}

// ---- Names ----------------------------------------------------------------------------------------

std::vector<Album *> AlbumMgr::findAlbumObjects(const Ref<NSString> &text, int operation, uint64_t group) const {
    std::vector<Album *> out;
    if (!text) return out;
    if (mDB) mDB->requireTransaction();
    Ref<NSString> t = text->lowercaseString();
    for (Album *a : allLocalAlbumsInGroup(group)) {
        if (!a->name()) continue;
        Ref<NSString> n = a->name()->lowercaseString();
        bool hit = operation == 0   ? n->isEqualToString(t)
                   : operation == 1 ? n->hasPrefix(t)
                   : operation == 2 ? n->hasSuffix(t)
                   : operation == 3 ? n->rangeOfString(t).location != NSNotFound
                                    : false;
        if (!hit) continue;
        out.push_back(a);
        if (operation == 0) break;
    }
    return out;
}

Album *AlbumMgr::findWithSameCapitalization(const Ref<NSString> &name) const {
    if (!name) return nullptr;
    for (const auto &a : mAlbumList)
        if (a->name() && a->name()->isEqualToString(name)) return a.get();
    return nullptr;
}

// ---- Events -----------------------------------------------------------------------------------------

KRRoll *AlbumMgr::rollObjectNMinus(int32_t n) const {
    if (!mDB || n < 0) return nullptr;
    const auto &rolls = mDB->rollsNoCopy();
    int32_t target = std::min(n, int32_t(rolls.size())), position = 0;
    for (auto it = rolls.rbegin(); it != rolls.rend(); ++it, ++position) {
        KRRoll *roll = it->second;
        KRPhotoInfo *first = roll && roll->count() > 0 ? roll->photoAtIndex(0) : nullptr;
        bool skipped = !roll || roll->countVisiblePhotos(true) <= 0 ||
                       (first && firstSubscriptionAlbumContainingPhoto(first->key()));
        if (skipped) ++target;
        else if (position == target) return roll;
    }
    return nullptr;
}

void AlbumMgr::reverseGeocodeAlbums() {
    if (!mDB) return;
    std::vector<KRPhotoInfo *> photos;
    mDB->beginTransaction();
    ImageDBPhotoIterator it(mDB);
    while (KRPhotoInfo *photo = it.next())
        if (std::fabs(photo->gpsLatitude()) < 90.1 && (mWasUpgraded || photo->needsLocationLookup() == 1))
            photos.push_back(photo);
    mDB->endTransaction();
    for (KRPhotoInfo *photo : photos) AlbumPlaces().reverseGeocodePhoto(photo);
}
