#include "model/KRAlbumList.h"

#include "model/KRLibraryStore.h"

#include "platform/Foundation/NSLog.h"

#include "model/KRModelPrivate.h"

#include <algorithm>
#include <set>

KRAlbumList::KRAlbumList(const KRAlbumList *source, int32_t first, int32_t count) {
    if (!source) return;
    KRClampRange(source->count(false), first, count);
    for (int32_t i = first; i < first + count; ++i) insertAlbum(source->mAlbums[size_t(i)], false, -1);
}

int32_t KRAlbumList::count(bool visibleOnly) const {
    if (!visibleOnly) return int32_t(mAlbums.size());
    return int32_t(std::count_if(mAlbums.begin(), mAlbums.end(), [](AlbumInterface *a) { return a->isVisible(); }));
}

AlbumInterface *KRAlbumList::albumAtIndex(int32_t index, bool visibleOnly) const {
    if (index < 0 || index >= count(visibleOnly)) return nullptr;
    if (!visibleOnly) return mAlbums[size_t(index)];
    for (AlbumInterface *a : mAlbums)
        if (a->isVisible() && index-- == 0) return a;
    return nullptr;
}

int32_t KRAlbumList::indexOf(AlbumInterface *album) const {
    auto it = std::find(mAlbums.begin(), mAlbums.end(), album);
    return album && it != mAlbums.end() ? int32_t(it - mAlbums.begin()) : -1;
}

int32_t KRAlbumList::indexOfUid(const Ref<NSString> &uid) const {
    if (!uid) return -1;
    for (size_t i = 0; i < mAlbums.size(); ++i) {
        auto u = mAlbums[i]->uid();
        if (u && u->caseInsensitiveCompare(uid) == NSOrderedSame) return int32_t(i);
    }
    return -1;
}

Ref<NSMutableArray> KRAlbumList::albumArray() const {
    auto out = NSMutableArray::array();
    for (AlbumInterface *a : mAlbums) out->addObject(id(a));
    return out;
}

Ref<NSMutableArray> KRAlbumList::uidArray(bool) const {
    auto out = NSMutableArray::array();
    for (AlbumInterface *a : mAlbums)
        if (auto u = a->uid()) out->addObject(u);
    return out;
}

AlbumInterface *KRAlbumList::firstAlbumInGroup(uint64_t group) const {
    for (AlbumInterface *a : mAlbums)
        if (a->isInGroup(group)) return a;
    return nullptr;
}

AlbumInterface *KRAlbumList::lastAlbumInGroup(uint64_t group) const {
    AlbumInterface *last = nullptr;
    for (AlbumInterface *a : mAlbums) {
        if (a->isInGroup(group)) last = a;
        else if (last) break;
    }
    return last;
}

int32_t KRAlbumList::firstIndexOfGroup(uint64_t group) const {
    for (size_t i = 0; i < mAlbums.size(); ++i)
        if (mAlbums[i]->group() == group) return int32_t(i);
    return count(false) - 1;
}

int32_t KRAlbumList::lastIndexOfGroup(uint64_t group) const {
    int32_t first = -1;
    for (size_t i = 0; i < mAlbums.size(); ++i) {
        if (mAlbums[i]->group() == group) first = first < 0 ? int32_t(i) : first;
        else if (first >= 0) return int32_t(i) - 1;
    }
    return first >= 0 ? count(false) - 1 : count(false) - 1;
}

KRAlbumList *KRAlbumList::albumsInGroupAndSubgroup(uint64_t group, uint32_t subgroup) const {
    KRAlbumList *out = nullptr;
    for (AlbumInterface *a : mAlbums)
        if (a->isInGroupAndSubgroup(group, subgroup)) {
            if (!out) out = new KRAlbumList();
            out->insertAlbum(a, false, -1);
        }
    return out;
}

void KRAlbumList::dump() const {
    NSLog("%@"_ns, NSString::stringWithFormat(">>> KRAlbumList <0x%x>"_ns, unsigned(uintptr_t(this))));
    for (AlbumInterface *a : mAlbums) NSLog("%@"_ns, a->description());
    NSLog("%@"_ns, "<<<"_ns);
}

void KRAlbumList::insertAll(const std::vector<AlbumInterface *> &candidates, bool unique, int32_t index) {
    if (index < 0 || index > count(false)) index = count(false);
    std::vector<AlbumInterface *> accepted;
    for (AlbumInterface *a : candidates) {
        if (!a) continue;
        if (unique && (indexOf(a) >= 0 || std::find(accepted.begin(), accepted.end(), a) != accepted.end())) continue;
        a->retain();
        accepted.push_back(a);
    }
    mAlbums.insert(mAlbums.begin() + index, accepted.begin(), accepted.end());
}

void KRAlbumList::insertAlbum(AlbumInterface *album, bool unique, int32_t index) { insertAll({album}, unique, index); }

void KRAlbumList::insertList(const KRAlbumList *other, bool unique, int32_t index) {
    if (other) insertAll(std::vector<AlbumInterface *>(other->mAlbums), unique, index);
}

void KRAlbumList::insertArray(const Ref<NSArray> &albums, bool unique, int32_t index) {
    if (!albums) return;
    std::vector<AlbumInterface *> candidates;
    for (const auto &o : *albums)
        if (auto a = kr_cast<AlbumInterface>(o)) candidates.push_back(a.get());
    insertAll(candidates, unique, index);
}

void KRAlbumList::removeAtIndex(int32_t index) {
    if (index < 0 || index >= count(false)) return;
    AlbumInterface *a = mAlbums[size_t(index)];
    mAlbums.erase(mAlbums.begin() + index);
    a->release();
}

void KRAlbumList::remove(AlbumInterface *album) { removeAtIndex(indexOf(album)); }

void KRAlbumList::removeList(const KRAlbumList *other) {
    if (!other) return;
    std::vector<AlbumInterface *> items = other->mAlbums;
    for (auto it = items.rbegin(); it != items.rend(); ++it) remove(*it);
}

void KRAlbumList::removeAll() {
    std::vector<AlbumInterface *> items;
    items.swap(mAlbums);
    for (AlbumInterface *a : items) a->release();
}

void KRAlbumList::removeIf(bool (*predicate)(AlbumInterface *, void *), void *context) {
    if (!predicate) return;
    std::vector<AlbumInterface *> kept, dropped;
    for (AlbumInterface *a : mAlbums) (predicate(a, context) ? dropped : kept).push_back(a);
    mAlbums.swap(kept);
    for (AlbumInterface *a : dropped) a->release();
}

void KRAlbumList::swap(int32_t i, int32_t j) {
    if (i < 0 || j < 0 || i >= count(false) || j >= count(false)) return;
    std::swap(mAlbums[size_t(i)], mAlbums[size_t(j)]);
}

void KRAlbumList::moveAlbum(AlbumInterface *a, AlbumInterface *b) {
    int32_t ia = indexOf(a), ib = indexOf(b);
    if (ia < 0 || ib < 0 || a == b) return;
    mAlbums.insert(mAlbums.begin() + ib + 1, a);
    mAlbums.erase(mAlbums.begin() + (ia < ib + 1 ? ia : ia + 1));
}

void KRAlbumList::sort(bool (*comparator)(AlbumInterface *, AlbumInterface *)) {
    if (comparator) std::stable_sort(mAlbums.begin(), mAlbums.end(), comparator);
}

namespace {
void eachDatabaseOnce(const std::vector<AlbumInterface *> &albums, void (KRLibraryStore::*op)()) {
    std::set<KRLibraryStore *> done;
    for (auto it = albums.rbegin(); it != albums.rend(); ++it) {
        KRLibraryStore *db = (*it)->db();
        if (db && done.insert(db).second) (db->*op)();
    }
}
}  // namespace

void KRAlbumList::beginWriteTransactions() const { eachDatabaseOnce(mAlbums, &KRLibraryStore::beginWriteTransaction); }
void KRAlbumList::endTransactions() const { eachDatabaseOnce(mAlbums, &KRLibraryStore::endTransaction); }

// ---- Null-safe free functions

KRAlbumList *KRAlbumListNew() { return new KRAlbumList(); }
KRAlbumList *KRAlbumListNewCopy(const KRAlbumList *list) { return new KRAlbumList(list, 0, -1); }
KRAlbumList *KRAlbumListNewFromArray(const Ref<NSArray> &albums) {
    auto *l = KRAlbumListNew();
    l->insertArray(albums, false, -1);
    return l;
}
KRAlbumList *KRAlbumListNewRange(const KRAlbumList *list, int32_t first, int32_t count) {
    return list ? new KRAlbumList(list, first, count) : nullptr;
}
void KRAlbumListDelete(KRAlbumList *list) { delete list; }
int32_t KRAlbumListCount(const KRAlbumList *list, bool visibleOnly) { return list ? list->count(visibleOnly) : 0; }
AlbumInterface *KRAlbumListAlbumAtIndex(const KRAlbumList *list, int32_t index, bool visibleOnly) {
    return list ? list->albumAtIndex(index, visibleOnly) : nullptr;
}
int32_t KRAlbumListIndexOf(const KRAlbumList *list, AlbumInterface *album) { return list ? list->indexOf(album) : -1; }
int32_t KRAlbumListIndexOfUid(const KRAlbumList *list, const Ref<NSString> &uid) {
    return list && uid ? list->indexOfUid(uid) : -1;
}
Ref<NSMutableArray> KRAlbumListAlbumArray(const KRAlbumList *list) {
    return list ? list->albumArray() : NSMutableArray::array();
}
Ref<NSMutableArray> KRAlbumListUidArray(const KRAlbumList *list, bool visibleOnly) {
    return list ? list->uidArray(visibleOnly) : NSMutableArray::array();
}
AlbumInterface *KRAlbumListFirstAlbumInGroup(const KRAlbumList *list, uint64_t group) {
    return list ? list->firstAlbumInGroup(group) : nullptr;
}
AlbumInterface *KRAlbumListLastAlbumInGroup(const KRAlbumList *list, uint64_t group) {
    return list ? list->lastAlbumInGroup(group) : nullptr;
}
int32_t KRAlbumListFirstIndexOfGroup(const KRAlbumList *list, uint64_t group) {
    return list ? list->firstIndexOfGroup(group) : -1;
}
int32_t KRAlbumListLastIndexOfGroup(const KRAlbumList *list, uint64_t group) {
    return list ? list->lastIndexOfGroup(group) : -1;
}
KRAlbumList *KRAlbumListAlbumsInGroupAndSubgroup(const KRAlbumList *list, uint64_t group, uint32_t subgroup) {
    return list ? list->albumsInGroupAndSubgroup(group, subgroup) : nullptr;
}
void KRAlbumListInsertAlbumUnique(KRAlbumList *l, AlbumInterface *a, int32_t i) {
    if (l) l->insertAlbum(a, true, i);
}
void KRAlbumListInsertAlbum(KRAlbumList *l, AlbumInterface *a, int32_t i) {
    if (l) l->insertAlbum(a, false, i);
}
void KRAlbumListAddAlbumUnique(KRAlbumList *l, AlbumInterface *a) { KRAlbumListInsertAlbumUnique(l, a, -1); }
void KRAlbumListAddAlbum(KRAlbumList *l, AlbumInterface *a) { KRAlbumListInsertAlbum(l, a, -1); }
void KRAlbumListInsertListUnique(KRAlbumList *l, const KRAlbumList *o, int32_t i) {
    if (l) l->insertList(o, true, i);
}
void KRAlbumListAddListUnique(KRAlbumList *l, const KRAlbumList *o) { KRAlbumListInsertListUnique(l, o, -1); }
void KRAlbumListAddList(KRAlbumList *l, const KRAlbumList *o) {
    if (l) l->insertList(o, false, -1);
}
void KRAlbumListInsertArrayUnique(KRAlbumList *l, const Ref<NSArray> &a, int32_t i) {
    if (l) l->insertArray(a, true, i);
}
void KRAlbumListRemoveAtIndex(KRAlbumList *l, int32_t i) {
    if (l) l->removeAtIndex(i);
}
void KRAlbumListRemove(KRAlbumList *l, AlbumInterface *a) {
    if (l) l->remove(a);
}
void KRAlbumListRemoveList(KRAlbumList *l, const KRAlbumList *o) {
    if (l) l->removeList(o);
}
void KRAlbumListRemoveAll(KRAlbumList *l) {
    if (l) l->removeAll();
}
void KRAlbumListSwap(KRAlbumList *l, int32_t i, int32_t j) {
    if (l) l->swap(i, j);
}
void KRAlbumListSort(KRAlbumList *l, bool (*c)(AlbumInterface *, AlbumInterface *)) {
    if (l) l->sort(c);
}
