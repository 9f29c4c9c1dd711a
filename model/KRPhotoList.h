// KRPhotoList: the ordered list of photos the whole system passes around. It
// holds one reference of each entry, keeps a counted membership index (so a
// photo standing twice stays "contained" until its last entry goes), caches
// the date range of its photos and sorts stably by one of seven kinds.
// No lock: one thread at a time. The KRPhotoList... free functions are the
// null-safe forms of the members.
#pragma once

#include "Key/KeyMgr.h"
#include "Utils/PhotoDate.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cfloat>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

class KRPhotoInfo;
class KRRoll;
class KRLibraryStore;

// List kinds.
enum : int32_t { kKRListPhotos = 1, kKRListStack = 2, kKRListEvent = 3, kKRListPerson = 4 };

// A sort of KRPhotoList::sortByKind: its kind, direction and event order.
struct KRPhotoSort {
    int32_t kind;
    bool descending;
    int32_t eventOrder;
};
// How a library album made afresh from its library orders its photos: by
// date, oldest first, the photos of an event together.
inline constexpr KRPhotoSort kKRNewLibraryAlbumSort{1, false, 1};

// Sort kinds: 1 photo date, 2 archive date, 3 keywords, 4 caption, 5 date
// after event grouping, 6 rating, 7 place. Event orders 1..7 (0: none).
class KRPhotoList;
struct KRPhotoComparator {
    int32_t kind = 1;
    bool descending = false;
    int32_t eventOrder = 0;
    KRPhotoList *orderList = nullptr;
    bool operator()(KRPhotoInfo *a, KRPhotoInfo *b) const;
};
// Orders events by an event order code; a strict weak ordering for every code
// (unknown codes and missing events order by date, then key).
bool KREventComparator(KRRoll *a, KRRoll *b, int32_t eventOrder);

class KRPhotoList {
public:
    KRPhotoList();
    // A copy of source's entries first..first+count-1 (count < 0: all).
    KRPhotoList(const KRPhotoList *source, int32_t first, int32_t count);
    KRPhotoList(const KRPhotoList &) = delete;
    KRPhotoList &operator=(const KRPhotoList &) = delete;
    virtual ~KRPhotoList();

    virtual int32_t listKind() const { return kKRListPhotos; }
    virtual Ref<NSString> listDescription() const;
    virtual Ref<NSMutableString> dumpPhotos() const;
    virtual void setUsesMembershipIndex(bool use);
    virtual void invalidateDateRange();
    virtual void photoAdded(KRPhotoInfo *photo) { invalidateDateRange(); }
    virtual void photoRemoved(KRPhotoInfo *photo) { invalidateDateRange(); }

    KRLibraryStore *listDatabase() const { return mDatabase.get(); }
    void setListDatabase(KRLibraryStore *database);

    // ---- Reading
    int32_t count() const { return int32_t(mPhotos.size()); }
    KRPhotoInfo *photoAtIndex(int32_t index) const;
    KRPhotoInfo *at(int32_t index) const { return mPhotos[size_t(index)]; }
    const std::vector<KRPhotoInfo *> &photos() const { return mPhotos; }
    int32_t indexOfKey(uint32_t key) const;
    int32_t indexOfUid(const Ref<NSString> &uid) const;
    int32_t indexOf(KRPhotoInfo *photo) const;
    bool contains(KRPhotoInfo *photo) const;
    bool usesMembershipIndex() const { return mIndexed; }
    static bool equals(const KRPhotoList *a, const KRPhotoList *b);
    bool containsAnyOf(const KRPhotoList *other) const;
    bool containsAllOf(const KRPhotoList *other) const;
    bool containsHiddenPhoto() const;
    bool allPhotosHaveNoNewEventKey() const;
    Ref<NSIndexSet> keyIndexSet() const;
    Ref<NSArray> keyArray() const;
    std::vector<uint32_t> *newKeyVector() const;
    Ref<NSMutableArray> proxyArray() const;
    Ref<NSMutableArray> uidArray() const;
    int32_t rollCount() const;
    Ref<KeyMgr> rollKeys() const;
    std::vector<KRRoll *> *newRollVector() const;
    void dateRange(PhotoDate *earliest, PhotoDate *latest);

    // ---- Changing
    void insertPhoto(KRPhotoInfo *photo, bool unique, int32_t index, bool skipMovies, bool visibleOnly);
    void insertList(const KRPhotoList *other, bool unique, int32_t index, bool skipMovies, bool visibleOnly);
    // Every photo of `photos` (null entries skipped) at the end, in one go.
    void appendPhotos(const std::vector<KRPhotoInfo *> &photos);
    // photoInfo of each photo proxy in the array; other elements are skipped.
    void insertArray(const Ref<NSArray> &array, bool unique, int32_t index, bool skipMovies, bool visibleOnly);
    void removeAtIndex(int32_t index);
    void remove(KRPhotoInfo *photo);
    void removeList(const KRPhotoList *other);
    void removeAll();
    void swap(int32_t i, int32_t j);
    KRPhotoList *newVisibleCopy(bool deleteSource);
    void beginWriteTransactions() const;
    void endTransactions() const;
    KRPhotoInfo *pickKeyPhoto(int32_t includeHidden) const;
    KRPhotoList *newListByScore(int32_t maxCount, int32_t includeHidden) const;

    // ---- Sorting (stable)
    void sortByKind(int32_t kind, bool descending, int32_t eventOrder);
    void sortWithOptions(int32_t kind, bool descending, int32_t eventOrder) { sortByKind(kind, descending, eventOrder); }
    void sortByPlaceName(bool descending) { sortByKind(7, descending, 0); }
    void sortInOrderOf(KRPhotoList *orderList);

protected:
    std::vector<KRPhotoInfo *> mPhotos;
    bool mDateRangeValid = false;
    double mEarliestDate = -DBL_MAX;
    double mLatestDate = -DBL_MAX;

private:
    void insertAccepted(const std::vector<KRPhotoInfo *> &accepted, int32_t index);
    bool accepts(KRPhotoInfo *photo, bool unique, bool skipMovies, bool visibleOnly,
                 const std::set<KRPhotoInfo *> &pending) const;
    void indexAdd(KRPhotoInfo *photo);
    void indexRemove(KRPhotoInfo *photo);
    std::vector<KRRoll *> rollsInEventOrder(int32_t eventOrder) const;

    // The counted membership, made when first asked for: a list that is only
    // walked never pays for it.
    const std::unordered_map<KRPhotoInfo *, int32_t> &membership() const;

    Ref<KRLibraryStore> mDatabase;
    bool mIndexed = false;
    // Counted membership: photo -> number of entries (null until made).
    mutable std::unordered_map<KRPhotoInfo *, int32_t> *mIndex = nullptr;
};

// ---- Null-safe free functions
KRPhotoList *KRPhotoListNew();
KRPhotoList *KRPhotoListNewIndexed();
KRPhotoList *KRPhotoListNewCopy(const KRPhotoList *list);
KRPhotoList *KRPhotoListNewFromArray(const Ref<NSArray> &array);
KRPhotoList *KRPhotoListNewRange(const KRPhotoList *list, int32_t first, int32_t count);
void KRPhotoListDelete(KRPhotoList *list);
int32_t KRPhotoListCount(const KRPhotoList *list);
KRPhotoInfo *KRPhotoListPhotoAtIndex(const KRPhotoList *list, int32_t index);
int32_t KRPhotoListIndexOfKey(const KRPhotoList *list, uint32_t key);
int32_t KRPhotoListIndexOfUid(const KRPhotoList *list, const Ref<NSString> &uid);
int32_t KRPhotoListIndexOf(const KRPhotoList *list, KRPhotoInfo *photo);
bool KRPhotoListContains(const KRPhotoList *list, KRPhotoInfo *photo);
Ref<NSMutableArray> KRPhotoListProxyArray(const KRPhotoList *list);
Ref<NSMutableArray> KRPhotoListUidArray(const KRPhotoList *list);
void KRPhotoListInsertPhotoUnique(KRPhotoList *list, KRPhotoInfo *photo, int32_t index);
void KRPhotoListInsertPhoto(KRPhotoList *list, KRPhotoInfo *photo, int32_t index);
void KRPhotoListAddPhotoUnique(KRPhotoList *list, KRPhotoInfo *photo);
void KRPhotoListAddPhoto(KRPhotoList *list, KRPhotoInfo *photo);
void KRPhotoListInsertListUnique(KRPhotoList *list, const KRPhotoList *other, int32_t index);
void KRPhotoListAddListUnique(KRPhotoList *list, const KRPhotoList *other);
void KRPhotoListAddList(KRPhotoList *list, const KRPhotoList *other);
void KRPhotoListInsertArrayUnique(KRPhotoList *list, const Ref<NSArray> &array, int32_t index);
void KRPhotoListRemoveAtIndex(KRPhotoList *list, int32_t index);
void KRPhotoListRemove(KRPhotoList *list, KRPhotoInfo *photo);
void KRPhotoListRemoveList(KRPhotoList *list, const KRPhotoList *other);
void KRPhotoListRemoveAll(KRPhotoList *list);
void KRPhotoListSwap(KRPhotoList *list, int32_t i, int32_t j);
void KRPhotoListSortByKind(KRPhotoList *list, int32_t kind, bool descending, int32_t eventOrder);
void KRPhotoListSortWithOptions(KRPhotoList *list, int32_t kind, bool descending, int32_t eventOrder);
// Adds, for each stack key of the list's photos (ascending), the stack's photos (unique).
void KRPhotoListExpandStacks(KRPhotoList *list);

// ---- Key sets: ordered sets of 32-bit record keys as data blobs (4 bytes a
// key, little-endian, ascending).
using KRKeySet = std::set<uint32_t>;
Ref<NSMutableData> KRKeySetToData(const KRKeySet &set);
void KRKeySetAddData(KRKeySet &set, const Ref<NSData> &data);
void KRKeySetAddKeyMgr(KRKeySet &set, const Ref<KeyMgr> &keys);
bool KRKeySetFind(const KRKeySet &set, uint32_t key);
bool KRKeySetInsert(KRKeySet &set, uint32_t key);
bool KRKeySetErase(KRKeySet &set, uint32_t key);
