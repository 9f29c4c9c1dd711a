// KRSelectionList: what the user selected (photos, events, stacks, person
// lists) in order, each entry holding one reference; turns a selection into
// the photo list commands work on. KRSelectionList... free functions are the
// null-safe forms.
#pragma once

#include "model/KRObject.h"
#include "model/KRPhotoList.h"

#include "platform/Foundation/NSArray.h"

#include <cstdint>
#include <functional>
#include <vector>

class KRRoll;

class KRSelectionList {
public:
    KRSelectionList() = default;
    KRSelectionList(const KRSelectionList *other, int32_t first, int32_t count);
    KRSelectionList(const KRPhotoList *photos, int32_t first, int32_t count);
    KRSelectionList(const KRSelectionList &) = delete;
    KRSelectionList &operator=(const KRSelectionList &) = delete;
    virtual ~KRSelectionList();
    virtual void setUsesIndex(bool use) {}  // no index is ever made

    int32_t count() const { return int32_t(mEntries.size()); }
    KRSelectable *selectableAtIndex(int32_t index) const;
    int32_t indexOf(KRSelectable *selectable) const;
    int32_t indexOfKey(uint32_t key) const;
    bool contains(KRSelectable *selectable) const;
    bool containsAnyPhoto() const;
    bool containsAnyOf(const KRSelectionList *other) const;
    bool containsAllOf(const KRSelectionList *other) const;
    Ref<NSMutableArray> holderArray() const;
    Ref<NSString> description() const;

    void insertSelectable(KRSelectable *selectable, bool unique, int32_t index);
    void insertArray(const Ref<NSArray> &holders, bool unique, int32_t index);
    void insertSelectionList(const KRSelectionList *other, bool unique, int32_t index);
    void insertPhotoList(const KRPhotoList *photos, bool unique, int32_t index);
    void removeAtIndex(int32_t index);
    void removeList(const KRSelectionList *other);
    void removeAll();
    void sort(const std::function<bool(KRSelectable *, KRSelectable *)> &comparator);
    void beginWriteTransactions() const;
    void endTransactions() const;

    KRPhotoList *newPhotoList(bool skipMovies, int32_t includeEventsAndPeople, bool visibleOnly) const;
    KRPhotoList *newFilteredPhotoList(int32_t useCurrentAlbumWhenEmpty, bool keepStillPhotos, bool keepMovies,
                                      bool keepUserHidden, bool keepInvisible) const;
    // The photos newFilteredPhotoList filters (a new list): the selection's,
    // or the current album's visible photos when it holds none and
    // useCurrentAlbumWhenEmpty is 1.
    KRPhotoList *newPhotoListOrCurrentAlbum(int32_t useCurrentAlbumWhenEmpty) const;
    // Whether newFilteredPhotoList keeps the photo under its four flags.
    static bool keepsPhoto(KRPhotoInfo *photo, bool keepStillPhotos, bool keepMovies, bool keepUserHidden,
                           bool keepInvisible);
    std::vector<KRRoll *> *newRollVector() const;

private:
    std::vector<KRSelectable *> mEntries;
};

KRSelectionList *KRSelectionListNew();
KRSelectionList *KRSelectionListNewIndexed();
KRSelectionList *KRSelectionListNewCopy(const KRSelectionList *list);
KRSelectionList *KRSelectionListNewFromArray(const Ref<NSArray> &holders);
KRSelectionList *KRSelectionListNewRange(const KRSelectionList *list, int32_t first, int32_t count);
KRSelectionList *KRSelectionListNewFromPhotoList(const KRPhotoList *photos);
KRSelectionList *KRSelectionListNewFromPhotoListDelete(KRPhotoList *photos);
void KRSelectionListDelete(KRSelectionList *list);
int32_t KRSelectionListCount(const KRSelectionList *list);
KRSelectable *KRSelectionListSelectableAtIndex(const KRSelectionList *list, int32_t index);
int32_t KRSelectionListIndexOfKey(const KRSelectionList *list, uint32_t key);
bool KRSelectionListContains(const KRSelectionList *list, KRSelectable *selectable);
Ref<NSMutableArray> KRSelectionListHolderArray(const KRSelectionList *list);
Ref<NSString> KRSelectionListDescription(const KRSelectionList *list);
void KRSelectionListInsertSelectableUnique(KRSelectionList *list, KRSelectable *selectable, int32_t index);
void KRSelectionListInsertSelectable(KRSelectionList *list, KRSelectable *selectable, int32_t index);
void KRSelectionListAddSelectableUnique(KRSelectionList *list, KRSelectable *selectable);
void KRSelectionListAddSelectable(KRSelectionList *list, KRSelectable *selectable);
void KRSelectionListAddPhotoList(KRSelectionList *list, const KRPhotoList *photos);
void KRSelectionListRemoveAtIndex(KRSelectionList *list, int32_t index);
void KRSelectionListRemoveList(KRSelectionList *list, const KRSelectionList *other);
void KRSelectionListRemoveAll(KRSelectionList *list);
KRPhotoList *KRSelectionListNewPhotoList(const KRSelectionList *list, bool skipMovies, int32_t includeEventsAndPeople,
                                         bool visibleOnly);
KRPhotoList *KRSelectionListNewPhotoListDelete(KRSelectionList *list, bool skipMovies, int32_t includeEventsAndPeople,
                                               bool visibleOnly);
std::vector<KRRoll *> *KRSelectionListNewRollVectorDelete(KRSelectionList *list);
