#include "model/KRSelectionList.h"

#include "model/AlbumInterface.h"
#include "model/KRHolders.h"
#include "model/KRLibraryStore.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include "model/KRModelPrivate.h"

#include <algorithm>

KRSelectionList::KRSelectionList(const KRSelectionList *other, int32_t first, int32_t count) {
    if (!other) return;
    KRClampRange(other->count(), first, count);
    for (int32_t i = first; i < first + count; ++i) insertSelectable(other->mEntries[size_t(i)], false, -1);
}

KRSelectionList::KRSelectionList(const KRPhotoList *photos, int32_t first, int32_t count) {
    if (!photos) return;
    KRClampRange(photos->count(), first, count);
    for (int32_t i = first; i < first + count; ++i) insertSelectable(photos->at(i), false, -1);
}

KRSelectionList::~KRSelectionList() { removeAll(); }

KRSelectable *KRSelectionList::selectableAtIndex(int32_t index) const {
    return index >= 0 && index < count() ? mEntries[size_t(index)] : nullptr;
}

int32_t KRSelectionList::indexOf(KRSelectable *selectable) const {
    auto it = std::find(mEntries.begin(), mEntries.end(), selectable);
    return selectable && it != mEntries.end() ? int32_t(it - mEntries.begin()) : -1;
}

int32_t KRSelectionList::indexOfKey(uint32_t key) const {
    for (int32_t i = 0; i < count(); ++i)
        if (mEntries[size_t(i)]->key() == key) return i;
    return -1;
}

bool KRSelectionList::contains(KRSelectable *selectable) const { return indexOf(selectable) >= 0; }

bool KRSelectionList::containsAnyPhoto() const {
    return std::any_of(mEntries.begin(), mEntries.end(),
                       [](KRSelectable *s) { return s->selectableKind() == kKRSelectablePhoto; });
}

bool KRSelectionList::containsAnyOf(const KRSelectionList *other) const {
    if (!other) return false;
    return std::any_of(other->mEntries.begin(), other->mEntries.end(), [&](KRSelectable *s) { return contains(s); });
}

bool KRSelectionList::containsAllOf(const KRSelectionList *other) const {
    if (!other) return true;
    return std::all_of(other->mEntries.begin(), other->mEntries.end(), [&](KRSelectable *s) { return contains(s); });
}

Ref<NSMutableArray> KRSelectionList::holderArray() const {
    auto out = NSMutableArray::array();
    for (KRSelectable *s : mEntries) out->addObject(SHolder::hold(s));
    return out;
}

Ref<NSString> KRSelectionList::description() const {
    if (mEntries.empty()) return "<empty>"_ns;
    auto out = NSMutableString::string();
    for (size_t i = 0; i < mEntries.size(); ++i) {
        if (i) out->appendString(" "_ns);
        out->appendString(mEntries[i]->description());
    }
    return out;
}

void KRSelectionList::insertSelectable(KRSelectable *selectable, bool unique, int32_t index) {
    if (!selectable || (unique && contains(selectable))) return;
    selectable->retain();
    if (index < 0 || index > count()) index = count();
    mEntries.insert(mEntries.begin() + index, selectable);
}

void KRSelectionList::insertArray(const Ref<NSArray> &holders, bool unique, int32_t index) {
    if (!holders) return;
    KRSelectionList candidates;
    for (const auto &h : *holders)
        if (auto holder = kr_cast<SHolder>(h)) candidates.insertSelectable(holder->selectable(), false, -1);
    insertSelectionList(&candidates, unique, index);
}

void KRSelectionList::insertSelectionList(const KRSelectionList *other, bool unique, int32_t index) {
    if (!other) return;
    std::vector<KRSelectable *> items = other->mEntries;
    if (index < 0 || index > count()) index = count();
    for (KRSelectable *s : items) {
        if (unique && contains(s)) continue;
        insertSelectable(s, false, index++);
    }
}

void KRSelectionList::insertPhotoList(const KRPhotoList *photos, bool unique, int32_t index) {
    KRSelectionList candidates(photos, 0, -1);
    insertSelectionList(&candidates, unique, index);
}

void KRSelectionList::removeAtIndex(int32_t index) {
    if (index < 0 || index >= count()) return;
    KRSelectable *s = mEntries[size_t(index)];
    mEntries.erase(mEntries.begin() + index);
    s->release();
}

void KRSelectionList::removeList(const KRSelectionList *other) {
    if (!other) return;
    std::vector<KRSelectable *> items = other->mEntries;
    for (auto it = items.rbegin(); it != items.rend(); ++it) removeAtIndex(indexOf(*it));
}

void KRSelectionList::removeAll() {
    std::vector<KRSelectable *> items;
    items.swap(mEntries);
    for (KRSelectable *s : items) s->release();
}

void KRSelectionList::sort(const std::function<bool(KRSelectable *, KRSelectable *)> &comparator) {
    if (comparator) std::stable_sort(mEntries.begin(), mEntries.end(), comparator);
}

namespace {
std::vector<KRLibraryStore *> databasesOf(const std::vector<KRSelectable *> &entries) {
    std::vector<KRLibraryStore *> dbs;
    for (KRSelectable *s : entries) {
        KRLibraryStore *db = s->database();
        if (db && std::find(dbs.begin(), dbs.end(), db) == dbs.end()) dbs.push_back(db);
    }
    return dbs;
}
}  // namespace

void KRSelectionList::beginWriteTransactions() const {
    for (KRLibraryStore *db : databasesOf(mEntries)) db->beginWriteTransaction();
}

void KRSelectionList::endTransactions() const {
    for (KRLibraryStore *db : databasesOf(mEntries)) db->endTransaction();
}

KRPhotoList *KRSelectionList::newPhotoList(bool skipMovies, int32_t includeEventsAndPeople, bool visibleOnly) const {
    auto *out = KRPhotoListNew();
    for (KRSelectable *s : mEntries) {
        int32_t kind = s->selectableKind();
        if (kind == kKRSelectablePhoto) {
            auto *photo = static_cast<KRPhotoInfo *>(s);
            if (!visibleOnly || photo->isVisible()) out->insertPhoto(photo, true, -1, skipMovies, false);
        } else if (includeEventsAndPeople == 1 && (kind == kKRSelectableEvent || kind == kKRSelectablePerson)) {
            if (auto *list = dynamic_cast<KRPhotoList *>(s)) out->insertList(list, true, -1, skipMovies, visibleOnly);
        }
    }
    return out;
}

KRPhotoList *KRSelectionList::newPhotoListOrCurrentAlbum(int32_t useCurrentAlbumWhenEmpty) const {
    KRPhotoList *list = newPhotoList(false, 1, false);
    if (list->count() == 0 && useCurrentAlbumWhenEmpty == 1)
        if (AlbumInterface *album = KRApplicationServices::shared().currentAlbum())
            if (KRPhotoList *visible = album->visiblePhotos()) {
                delete list;
                list = visible;
            }
    return list;
}

bool KRSelectionList::keepsPhoto(KRPhotoInfo *p, bool keepStillPhotos, bool keepMovies, bool keepUserHidden,
                                 bool keepInvisible) {
    const bool movie = p->isMovie();
    return !((!movie && !keepStillPhotos) || (movie && !keepMovies) || (p->isUserHidden() && !keepUserHidden) ||
             (!p->isVisible() && !keepInvisible));
}

KRPhotoList *KRSelectionList::newFilteredPhotoList(int32_t useCurrentAlbumWhenEmpty, bool keepStillPhotos,
                                                   bool keepMovies, bool keepUserHidden, bool keepInvisible) const {
    KRPhotoList *list = newPhotoListOrCurrentAlbum(useCurrentAlbumWhenEmpty);
    for (int32_t i = list->count() - 1; i >= 0; --i)
        if (!keepsPhoto(list->at(i), keepStillPhotos, keepMovies, keepUserHidden, keepInvisible)) list->removeAtIndex(i);
    return list;
}

std::vector<KRRoll *> *KRSelectionList::newRollVector() const {
    auto *rolls = new std::vector<KRRoll *>();
    for (KRSelectable *s : mEntries)
        if (s->selectableKind() == kKRSelectableEvent)
            if (auto *r = dynamic_cast<KRRoll *>(s)) rolls->push_back(r);
    std::sort(rolls->begin(), rolls->end());
    rolls->erase(std::unique(rolls->begin(), rolls->end()), rolls->end());
    return rolls;
}

// ---- Null-safe free functions

KRSelectionList *KRSelectionListNew() { return new KRSelectionList(); }
KRSelectionList *KRSelectionListNewIndexed() {
    auto *l = KRSelectionListNew();
    l->setUsesIndex(true);
    return l;
}
KRSelectionList *KRSelectionListNewCopy(const KRSelectionList *list) {
    return list ? new KRSelectionList(list, 0, -1) : nullptr;
}
KRSelectionList *KRSelectionListNewFromArray(const Ref<NSArray> &holders) {
    auto *l = KRSelectionListNew();
    l->insertArray(holders, false, -1);
    return l;
}
KRSelectionList *KRSelectionListNewRange(const KRSelectionList *list, int32_t first, int32_t count) {
    return list ? new KRSelectionList(list, first, count) : nullptr;
}
KRSelectionList *KRSelectionListNewFromPhotoList(const KRPhotoList *photos) {
    return photos ? new KRSelectionList(photos, 0, -1) : nullptr;
}
KRSelectionList *KRSelectionListNewFromPhotoListDelete(KRPhotoList *photos) {
    KRSelectionList *l = KRSelectionListNewFromPhotoList(photos);
    delete photos;
    return l;
}
void KRSelectionListDelete(KRSelectionList *list) { delete list; }
int32_t KRSelectionListCount(const KRSelectionList *list) { return list ? list->count() : 0; }
KRSelectable *KRSelectionListSelectableAtIndex(const KRSelectionList *list, int32_t index) {
    return list ? list->selectableAtIndex(index) : nullptr;
}
int32_t KRSelectionListIndexOfKey(const KRSelectionList *list, uint32_t key) { return list ? list->indexOfKey(key) : -1; }
bool KRSelectionListContains(const KRSelectionList *list, KRSelectable *selectable) {
    return list && selectable && list->contains(selectable);
}
Ref<NSMutableArray> KRSelectionListHolderArray(const KRSelectionList *list) { return list ? list->holderArray() : nullptr; }
Ref<NSString> KRSelectionListDescription(const KRSelectionList *list) { return list ? list->description() : ""_ns; }
void KRSelectionListInsertSelectableUnique(KRSelectionList *list, KRSelectable *s, int32_t index) {
    if (list) list->insertSelectable(s, true, index);
}
void KRSelectionListInsertSelectable(KRSelectionList *list, KRSelectable *s, int32_t index) {
    if (list) list->insertSelectable(s, false, index);
}
void KRSelectionListAddSelectableUnique(KRSelectionList *list, KRSelectable *s) {
    KRSelectionListInsertSelectableUnique(list, s, -1);
}
void KRSelectionListAddSelectable(KRSelectionList *list, KRSelectable *s) { KRSelectionListInsertSelectable(list, s, -1); }
void KRSelectionListAddPhotoList(KRSelectionList *list, const KRPhotoList *photos) {
    if (list) list->insertPhotoList(photos, false, -1);
}
void KRSelectionListRemoveAtIndex(KRSelectionList *list, int32_t index) {
    if (list) list->removeAtIndex(index);
}
void KRSelectionListRemoveList(KRSelectionList *list, const KRSelectionList *other) {
    if (list) list->removeList(other);
}
void KRSelectionListRemoveAll(KRSelectionList *list) {
    if (list) list->removeAll();
}
KRPhotoList *KRSelectionListNewPhotoList(const KRSelectionList *list, bool skipMovies, int32_t include,
                                         bool visibleOnly) {
    return list ? list->newPhotoList(skipMovies, include, visibleOnly) : nullptr;
}
KRPhotoList *KRSelectionListNewPhotoListDelete(KRSelectionList *list, bool skipMovies, int32_t include,
                                               bool visibleOnly) {
    KRPhotoList *out = KRSelectionListNewPhotoList(list, skipMovies, include, visibleOnly);
    delete list;
    return out;
}
std::vector<KRRoll *> *KRSelectionListNewRollVectorDelete(KRSelectionList *list) {
    std::vector<KRRoll *> *out = list ? list->newRollVector() : nullptr;
    delete list;
    return out;
}
