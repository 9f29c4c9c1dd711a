// KRAlbumList: an ordered list of albums (each entry holds one reference);
// no lock, one thread at a time. Deleting the list does not release its
// albums: owners empty it first (KRAlbumListRemoveAll). KRAlbumList... free
// functions are the null-safe forms.
#pragma once

#include "model/AlbumInterface.h"

#include "platform/Foundation/NSArray.h"

#include <cstdint>
#include <vector>

class KRAlbumList {
public:
    KRAlbumList() = default;
    KRAlbumList(const KRAlbumList *source, int32_t first, int32_t count);
    KRAlbumList(const KRAlbumList &) = delete;
    KRAlbumList &operator=(const KRAlbumList &) = delete;
    ~KRAlbumList() = default;  // albums are not released

    int32_t count(bool visibleOnly) const;
    AlbumInterface *albumAtIndex(int32_t index, bool visibleOnly) const;
    int32_t indexOf(AlbumInterface *album) const;
    int32_t indexOfUid(const Ref<NSString> &uid) const;
    Ref<NSMutableArray> albumArray() const;
    Ref<NSMutableArray> uidArray(bool visibleOnly) const;
    AlbumInterface *firstAlbumInGroup(uint64_t group) const;
    AlbumInterface *lastAlbumInGroup(uint64_t group) const;
    int32_t firstIndexOfGroup(uint64_t group) const;
    int32_t lastIndexOfGroup(uint64_t group) const;
    KRAlbumList *albumsInGroupAndSubgroup(uint64_t group, uint32_t subgroup) const;
    void dump() const;

    // Indices outside the list do nothing (an insertion index is clamped to the end).
    void insertAlbum(AlbumInterface *album, bool unique, int32_t index);
    void insertList(const KRAlbumList *other, bool unique, int32_t index);
    void insertArray(const Ref<NSArray> &albums, bool unique, int32_t index);
    void removeAtIndex(int32_t index);
    void remove(AlbumInterface *album);
    void removeList(const KRAlbumList *other);
    void removeAll();
    void removeIf(bool (*predicate)(AlbumInterface *album, void *context), void *context);
    void swap(int32_t i, int32_t j);
    void moveAlbum(AlbumInterface *a, AlbumInterface *b);
    // Stable, so that equal albums keep the order the user sees.
    void sort(bool (*comparator)(AlbumInterface *a, AlbumInterface *b));
    void beginWriteTransactions() const;
    void endTransactions() const;

    const std::vector<AlbumInterface *> &albums() const { return mAlbums; }

private:
    void insertAll(const std::vector<AlbumInterface *> &candidates, bool unique, int32_t index);
    std::vector<AlbumInterface *> mAlbums;
};

KRAlbumList *KRAlbumListNew();
KRAlbumList *KRAlbumListNewCopy(const KRAlbumList *list);
KRAlbumList *KRAlbumListNewFromArray(const Ref<NSArray> &albums);
KRAlbumList *KRAlbumListNewRange(const KRAlbumList *list, int32_t first, int32_t count);
void KRAlbumListDelete(KRAlbumList *list);
int32_t KRAlbumListCount(const KRAlbumList *list, bool visibleOnly);
AlbumInterface *KRAlbumListAlbumAtIndex(const KRAlbumList *list, int32_t index, bool visibleOnly);
int32_t KRAlbumListIndexOf(const KRAlbumList *list, AlbumInterface *album);
int32_t KRAlbumListIndexOfUid(const KRAlbumList *list, const Ref<NSString> &uid);
Ref<NSMutableArray> KRAlbumListAlbumArray(const KRAlbumList *list);
Ref<NSMutableArray> KRAlbumListUidArray(const KRAlbumList *list, bool visibleOnly);
AlbumInterface *KRAlbumListFirstAlbumInGroup(const KRAlbumList *list, uint64_t group);
AlbumInterface *KRAlbumListLastAlbumInGroup(const KRAlbumList *list, uint64_t group);
int32_t KRAlbumListFirstIndexOfGroup(const KRAlbumList *list, uint64_t group);
int32_t KRAlbumListLastIndexOfGroup(const KRAlbumList *list, uint64_t group);
KRAlbumList *KRAlbumListAlbumsInGroupAndSubgroup(const KRAlbumList *list, uint64_t group, uint32_t subgroup);
void KRAlbumListInsertAlbumUnique(KRAlbumList *list, AlbumInterface *album, int32_t index);
void KRAlbumListInsertAlbum(KRAlbumList *list, AlbumInterface *album, int32_t index);
void KRAlbumListAddAlbumUnique(KRAlbumList *list, AlbumInterface *album);
void KRAlbumListAddAlbum(KRAlbumList *list, AlbumInterface *album);
void KRAlbumListInsertListUnique(KRAlbumList *list, const KRAlbumList *other, int32_t index);
void KRAlbumListAddListUnique(KRAlbumList *list, const KRAlbumList *other);
void KRAlbumListAddList(KRAlbumList *list, const KRAlbumList *other);
void KRAlbumListInsertArrayUnique(KRAlbumList *list, const Ref<NSArray> &albums, int32_t index);
void KRAlbumListRemoveAtIndex(KRAlbumList *list, int32_t index);
void KRAlbumListRemove(KRAlbumList *list, AlbumInterface *album);
void KRAlbumListRemoveList(KRAlbumList *list, const KRAlbumList *other);
void KRAlbumListRemoveAll(KRAlbumList *list);
void KRAlbumListSwap(KRAlbumList *list, int32_t i, int32_t j);
void KRAlbumListSort(KRAlbumList *list, bool (*comparator)(AlbumInterface *a, AlbumInterface *b));
