#include "model/KRPhotoList.h"

#include "model/AlbumInterface.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "model/KRStack.h"

#include "Utils/PreferenceKeys.h"

#include "platform/Foundation/NSValue.h"

#include "model/KRModelPrivate.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>

// ---- Construction

KRPhotoList::KRPhotoList() = default;

KRPhotoList::KRPhotoList(const KRPhotoList *source, int32_t first, int32_t count) {
    if (source) {
        mDatabase = source->mDatabase;
        KRClampRange(source->count(), first, count);
        mPhotos.reserve(size_t(std::max(count, 0)));
        for (int32_t i = first; i < first + count; ++i) {
            KRPhotoInfo *p = source->mPhotos[size_t(i)];
            p->retain();
            mPhotos.push_back(p);
        }
    }
    setUsesMembershipIndex(true);
}

KRPhotoList::~KRPhotoList() {
    for (KRPhotoInfo *p : mPhotos) p->release();
    delete mIndex;
}

void KRPhotoList::setListDatabase(KRLibraryStore *database) { mDatabase = database; }

// ---- Membership index (counted: a photo standing twice stays contained until its last entry goes)

void KRPhotoList::setUsesMembershipIndex(bool use) {
    if (!use) {
        delete mIndex;
        mIndex = nullptr;
        return;
    }
    if (mIndex) return;
    mIndex = new std::unordered_map<KRPhotoInfo *, int32_t>();
    for (KRPhotoInfo *p : mPhotos) ++(*mIndex)[p];
}

void KRPhotoList::indexAdd(KRPhotoInfo *photo) {
    if (mIndex) ++(*mIndex)[photo];
}

void KRPhotoList::indexRemove(KRPhotoInfo *photo) {
    if (!mIndex) return;
    auto it = mIndex->find(photo);
    if (it != mIndex->end() && --it->second <= 0) mIndex->erase(it);
}

// ---- Reading

KRPhotoInfo *KRPhotoList::photoAtIndex(int32_t index) const {
    return index >= 0 && index < count() ? mPhotos[size_t(index)] : nullptr;
}

int32_t KRPhotoList::indexOfKey(uint32_t key) const {
    for (int32_t i = 0; i < count(); ++i)
        if (mPhotos[size_t(i)]->key() == key) return i;
    return -1;
}

int32_t KRPhotoList::indexOfUid(const Ref<NSString> &uid) const {
    if (!uid) return -1;
    for (int32_t i = 0; i < count(); ++i) {
        auto u = mPhotos[size_t(i)]->uid();
        if (u && u->caseInsensitiveCompare(uid) == NSOrderedSame) return i;
    }
    return -1;
}

int32_t KRPhotoList::indexOf(KRPhotoInfo *photo) const {
    if (!photo) return -1;
    if (mIndex && !mIndex->count(photo)) return -1;
    auto it = std::find(mPhotos.begin(), mPhotos.end(), photo);
    return it == mPhotos.end() ? -1 : int32_t(it - mPhotos.begin());
}

bool KRPhotoList::contains(KRPhotoInfo *photo) const {
    if (!photo) return false;
    if (mIndex) return mIndex->count(photo) > 0;
    return indexOf(photo) != -1;
}

bool KRPhotoList::equals(const KRPhotoList *a, const KRPhotoList *b) {
    return a && b && a->mPhotos == b->mPhotos;
}

bool KRPhotoList::containsAnyOf(const KRPhotoList *other) const {
    if (!other) return false;
    return std::any_of(other->mPhotos.begin(), other->mPhotos.end(), [&](KRPhotoInfo *p) { return contains(p); });
}

bool KRPhotoList::containsAllOf(const KRPhotoList *other) const {
    if (!other) return true;
    return std::all_of(other->mPhotos.begin(), other->mPhotos.end(),
                       [&](KRPhotoInfo *p) { return !p || contains(p); });
}

bool KRPhotoList::containsHiddenPhoto() const {
    return std::any_of(mPhotos.begin(), mPhotos.end(), [](KRPhotoInfo *p) { return p && p->isUserHidden(); });
}

bool KRPhotoList::allPhotosHaveNoNewEventKey() const {
    return std::all_of(mPhotos.begin(), mPhotos.end(), [](KRPhotoInfo *p) {
        return !p || (KRPhotoInfo::isValid(p) && p->newEventKey() == kKRNewEventKeyUnset);
    });
}

std::vector<uint32_t> *KRPhotoList::newKeyVector() const {
    auto *keys = new std::vector<uint32_t>();
    for (KRPhotoInfo *p : mPhotos) {
        if (!KRPhotoInfo::isValid(p)) break;
        keys->push_back(p->key());
    }
    return keys;
}

Ref<NSIndexSet> KRPhotoList::keyIndexSet() const {
    std::unique_ptr<std::vector<uint32_t>> keys(newKeyVector());
    auto set = NSMutableIndexSet::indexSet();
    for (uint32_t k : *keys) set->addIndex(k);
    return set;
}

Ref<NSArray> KRPhotoList::keyArray() const {
    std::unique_ptr<std::vector<uint32_t>> keys(newKeyVector());
    std::vector<id> numbers;
    for (uint32_t k : *keys) numbers.push_back(NSNumber::numberWithInt(int(k)));
    return NSArray::arrayWithVector(std::move(numbers));
}

Ref<NSMutableArray> KRPhotoList::proxyArray() const {
    auto out = NSMutableArray::array();
    for (KRPhotoInfo *p : mPhotos)
        if (KRPhotoInfo::isValid(p))
            if (auto *proxy = p->objcProxy()) out->addObject(id(proxy));
    return out;
}

Ref<NSMutableArray> KRPhotoList::uidArray() const {
    auto out = NSMutableArray::array();
    for (KRPhotoInfo *p : mPhotos)
        if (KRPhotoInfo::isValid(p))
            if (auto u = p->uid()) out->addObject(u);
    return out;
}

int32_t KRPhotoList::rollCount() const {
    std::set<uint32_t> keys;
    for (KRPhotoInfo *p : mPhotos) keys.insert(p ? p->eventKey() : 0);
    return int32_t(keys.size());
}

Ref<KeyMgr> KRPhotoList::rollKeys() const {
    auto keys = KeyMgr::keyMgr();
    for (KRPhotoInfo *p : mPhotos)
        if (p && !keys->hasKey(p->eventKey())) keys->add(p->eventKey());
    return keys;
}

std::vector<KRRoll *> *KRPhotoList::newRollVector() const {
    auto *rolls = new std::vector<KRRoll *>();
    std::unordered_set<KRRoll *> seen;
    for (KRPhotoInfo *p : mPhotos) {
        KRRoll *r = p ? p->roll() : nullptr;
        if (r && seen.insert(r).second) rolls->push_back(r);
    }
    return rolls;
}

Ref<NSString> KRPhotoList::listDescription() const {
    auto out = NSMutableString::string();
    bool first = true;
    for (KRPhotoInfo *p : mPhotos) {
        if (!KRPhotoInfo::isValid(p)) continue;
        if (!first) out->appendString(" "_ns);
        out->appendString(p->description());
        first = false;
    }
    return out;
}

Ref<NSMutableString> KRPhotoList::dumpPhotos() const {
    auto out = NSMutableString::string();
    out->appendFormat("Dump key/date/newEventKey/name for %i photos:\n", count());
    long n = 0;
    for (KRPhotoInfo *p : mPhotos) {
        if (!KRPhotoInfo::isValid(p)) continue;
        out->appendFormat("%li: [%lu] [%g] [%lu] [%@]\n", n++, (unsigned long)p->key(), double(p->photoDate()),
                          (unsigned long)p->newEventKey(), p->caption(true));
    }
    return out;
}

void KRPhotoList::invalidateDateRange() {
    mDateRangeValid = false;
    mEarliestDate = mLatestDate = -DBL_MAX;
}

void KRPhotoList::dateRange(PhotoDate *earliest, PhotoDate *latest) {
    if (!mDateRangeValid && !mPhotos.empty()) {
        KRPhotoList copy(this, 0, -1);
        copy.sortByKind(1, false, 0);
        const auto &v = copy.mPhotos;
        mEarliestDate = v.front()->photoDate();
        mLatestDate = v.back()->photoDate();
        auto firstVisible = std::find_if(v.begin(), v.end(), [](KRPhotoInfo *p) { return p->isVisible(); });
        if (firstVisible != v.end()) mEarliestDate = (*firstVisible)->photoDate();
        auto lastVisible = std::find_if(v.rbegin(), v.rend(), [](KRPhotoInfo *p) { return p->isVisible(); });
        if (lastVisible != v.rend()) mLatestDate = (*lastVisible)->photoDate();
    }
    mDateRangeValid = true;
    if (earliest) *earliest = mEarliestDate;
    if (latest) *latest = mLatestDate;
}

// ---- Changing

bool KRPhotoList::accepts(KRPhotoInfo *photo, bool unique, bool skipMovies, bool visibleOnly,
                          const std::set<KRPhotoInfo *> &pending) const {
    if (!photo) return false;
    if (visibleOnly && !photo->isVisible()) return false;
    if (skipMovies && photo->isMovie()) return false;
    if (unique && (contains(photo) || pending.count(photo))) return false;
    return true;
}

void KRPhotoList::insertAccepted(const std::vector<KRPhotoInfo *> &accepted, int32_t index) {
    if (accepted.empty()) return;
    if (!mDatabase) mDatabase = accepted.front()->database();
    if (index < 0 || index > count()) index = count();
    for (KRPhotoInfo *p : accepted) p->retain();
    mPhotos.insert(mPhotos.begin() + index, accepted.begin(), accepted.end());
    for (KRPhotoInfo *p : accepted) {
        indexAdd(p);
        photoAdded(p);
    }
}

void KRPhotoList::insertPhoto(KRPhotoInfo *photo, bool unique, int32_t index, bool skipMovies, bool visibleOnly) {
    if (accepts(photo, unique, skipMovies, visibleOnly, {})) insertAccepted({photo}, index);
}

void KRPhotoList::insertList(const KRPhotoList *other, bool unique, int32_t index, bool skipMovies,
                             bool visibleOnly) {
    if (!other) return;
    std::vector<KRPhotoInfo *> accepted;
    std::set<KRPhotoInfo *> pending;
    std::vector<KRPhotoInfo *> candidates = other->mPhotos;  // other may be this list
    for (KRPhotoInfo *p : candidates)
        if (accepts(p, unique, skipMovies, visibleOnly, pending)) {
            accepted.push_back(p);
            pending.insert(p);
        }
    mPhotos.reserve(mPhotos.size() + accepted.size());
    insertAccepted(accepted, index);
}

void KRPhotoList::insertArray(const Ref<NSArray> &array, bool unique, int32_t index, bool skipMovies,
                              bool visibleOnly) {
    if (!array) return;
    KRPhotoList candidates;
    for (const auto &element : *array)
        if (auto proxy = kr_cast<KRPhotoObjCProxy>(element))
            if (KRPhotoInfo *p = proxy->photoInfo()) candidates.insertPhoto(p, false, -1, false, false);
    insertList(&candidates, unique, index, skipMovies, visibleOnly);
}

void KRPhotoList::removeAtIndex(int32_t index) {
    if (index < 0 || index >= count()) return;
    KRPhotoInfo *p = mPhotos[size_t(index)];
    indexRemove(p);
    mPhotos.erase(mPhotos.begin() + index);
    photoRemoved(p);
    p->release();
}

void KRPhotoList::remove(KRPhotoInfo *photo) {
    int32_t i = indexOf(photo);
    if (i >= 0) removeAtIndex(i);
}

void KRPhotoList::removeList(const KRPhotoList *other) {
    if (!other) return;
    std::vector<KRPhotoInfo *> items = other->mPhotos;
    for (auto it = items.rbegin(); it != items.rend(); ++it) remove(*it);
}

void KRPhotoList::removeAll() {
    std::vector<KRPhotoInfo *> items;
    items.swap(mPhotos);
    if (mIndex) mIndex->clear();
    for (KRPhotoInfo *p : items) {
        photoRemoved(p);
        p->release();
    }
}

void KRPhotoList::swap(int32_t i, int32_t j) {
    if (i < 0 || j < 0 || i >= count() || j >= count()) return;
    std::swap(mPhotos[size_t(i)], mPhotos[size_t(j)]);
}

KRPhotoList *KRPhotoList::newVisibleCopy(bool deleteSource) {
    auto *out = new KRPhotoList();
    out->setUsesMembershipIndex(usesMembershipIndex());
    std::vector<KRPhotoInfo *> visible;
    for (KRPhotoInfo *p : mPhotos)
        if (p && !p->isUserHidden()) visible.push_back(p);
    out->insertAccepted(visible, -1);
    if (deleteSource) delete this;
    return out;
}

namespace {
std::vector<KRLibraryStore *> distinctDatabases(const std::vector<KRPhotoInfo *> &photos) {
    std::vector<KRLibraryStore *> dbs;
    for (KRPhotoInfo *p : photos) {
        KRLibraryStore *db = p ? p->database() : nullptr;
        if (db && std::find(dbs.begin(), dbs.end(), db) == dbs.end()) dbs.push_back(db);
    }
    return dbs;
}

int32_t keyPhotoScore(KRPhotoInfo *p) {
    int32_t score = 0;
    uint16_t rating = p->rating();
    score += rating > 0;
    score += rating >= 4;
    score += p->editState() != 0;
    auto keys = p->keywords();
    NSUInteger n = keys ? keys->count() : 0;
    score += n >= 1;
    score += n >= 2;
    KRLibraryStore *db = p->database();
    KRAlbumManagerInterface *albums = db ? db->albumManager() : nullptr;
    score += albums && albums->firstAlbumContainingPhoto(p) != nullptr;
    return score;
}

bool takesPart(KRPhotoInfo *p, int32_t includeHidden) {
    return p && p->isVisible() && (!p->isUserHidden() || includeHidden == 1);
}
}  // namespace

void KRPhotoList::beginWriteTransactions() const {
    for (KRLibraryStore *db : distinctDatabases(mPhotos)) db->beginWriteTransaction();
}

void KRPhotoList::endTransactions() const {
    for (KRLibraryStore *db : distinctDatabases(mPhotos)) db->endTransaction();
}

KRPhotoInfo *KRPhotoList::pickKeyPhoto(int32_t includeHidden) const {
    KRPhotoInfo *best = nullptr;
    int32_t bestScore = -1;
    for (KRPhotoInfo *p : mPhotos) {
        if (!takesPart(p, includeHidden)) continue;
        int32_t s = keyPhotoScore(p);
        if (s > bestScore) {
            best = p;
            bestScore = s;
        }
    }
    return best;
}

KRPhotoList *KRPhotoList::newListByScore(int32_t maxCount, int32_t includeHidden) const {
    std::vector<std::pair<int32_t, int32_t>> scored;  // score, position
    for (int32_t i = 0; i < count(); ++i)
        if (takesPart(mPhotos[size_t(i)], includeHidden)) scored.emplace_back(keyPhotoScore(mPhotos[size_t(i)]), i);
    std::sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    auto *out = new KRPhotoList();
    for (size_t i = 0; i < scored.size() && int32_t(i) < maxCount; ++i)
        out->insertPhoto(mPhotos[size_t(scored[i].second)], false, -1, false, false);
    return out;
}

// ---- Ordering

namespace {

// Dates within FLT_EPSILON of each other are equal; a fixed grid keeps that
// equality transitive, so the comparison stays a strict weak ordering.
double dateBucket(double d) {
    if (std::isnan(d)) return -INFINITY;
    return std::floor(d / double(FLT_EPSILON));
}

int compareDates(double a, double b) {
    double ba = dateBucket(a), bb = dateBucket(b);
    return ba < bb ? -1 : (ba > bb ? 1 : 0);
}

int compareKeys(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int compareTexts(const Ref<NSString> &a, const Ref<NSString> &b) {
    return int(a->localizedCaseInsensitiveCompare(b));
}

Ref<NSString> textOrEmpty(const Ref<NSString> &s) { return s ? s : ""_ns; }

int compareKeywords(KRPhotoInfo *a, KRPhotoInfo *b) {
    auto ta = a ? a->keywordStrings() : NSArray::array();
    auto tb = b ? b->keywordStrings() : NSArray::array();
    if (ta->count() != tb->count()) return ta->count() < tb->count() ? -1 : 1;
    for (NSUInteger i = 0; i < ta->count(); ++i) {
        auto sa = kr_cast<NSString>(ta->objectAtIndex(i)), sb = kr_cast<NSString>(tb->objectAtIndex(i));
        int c = int(textOrEmpty(sa)->caseInsensitiveCompare(textOrEmpty(sb)));
        if (c != 0) return c;
    }
    return 0;
}

int comparePlaces(KRPhotoInfo *a, KRPhotoInfo *b) {
    auto lang = PreferenceKeys::preferredLanguageCode();
    auto ca = a ? textOrEmpty(a->cityName(true, true, lang)) : ""_ns;
    auto cb = b ? textOrEmpty(b->cityName(true, true, lang)) : ""_ns;
    int c = compareTexts(ca, cb);
    if (c != 0) return c;
    auto pa = a ? textOrEmpty(a->placeName(true, true, lang)) : ""_ns;
    auto pb = b ? textOrEmpty(b->placeName(true, true, lang)) : ""_ns;
    return compareTexts(pa, pb);
}

// The kind's own comparison (ascending); 0 falls back to date, then key.
int compareByKind(int32_t kind, KRPhotoInfo *a, KRPhotoInfo *b) {
    switch (kind) {
    case 2: return compareDates(a ? a->archiveDate() : 0, b ? b->archiveDate() : 0);
    case 3: return compareKeywords(a, b);
    case 4: return compareTexts(a ? a->caption(true) : ""_ns, b ? b->caption(true) : ""_ns);
    case 6: return compareKeys(a ? a->rating() : 0, b ? b->rating() : 0);
    case 7: return comparePlaces(a, b);
    default: return 0;  // 1, 5 and unknown kinds: by date
    }
}

int compareRollsForOrder(KRRoll *a, KRRoll *b, int32_t order) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);  // a missing event first
    bool desc = order == 5 || order == 6 || order == 7;
    int c = 0;
    if (order == 3 || order == 6) c = compareTexts(textOrEmpty(a->displayName(true, true)),
                                                   textOrEmpty(b->displayName(true, true)));
    if (c == 0 && (order == 4 || order == 7)) c = a->displayOrder() < b->displayOrder() ? -1 : (a->displayOrder() > b->displayOrder() ? 1 : 0);
    if (c == 0 && order != 4 && order != 7) c = compareDates(a->earliestDate(), b->earliestDate());
    if (c == 0) c = compareKeys(a->key(), b->key());
    return desc ? -c : c;
}

int32_t positionOf(const std::map<uint32_t, int32_t> &positions, uint32_t key) {
    auto it = positions.find(key);
    return it == positions.end() ? 0 : it->second;
}

}  // namespace

bool KREventComparator(KRRoll *a, KRRoll *b, int32_t eventOrder) { return compareRollsForOrder(a, b, eventOrder) < 0; }

bool KRPhotoComparator::operator()(KRPhotoInfo *a, KRPhotoInfo *b) const {
    int c = 0;
    if (orderList) {
        int32_t i = KRPhotoListIndexOf(orderList, a), j = KRPhotoListIndexOf(orderList, b);
        if (i != j) return i < j;
    } else if (eventOrder != 0 || kind == 5) {
        uint32_t ea = a ? a->eventKey() : 0, eb = b ? b->eventKey() : 0;
        if (ea != eb) {
            if (rollPositions) c = compareKeys(uint32_t(positionOf(*rollPositions, ea)),
                                               uint32_t(positionOf(*rollPositions, eb)));
            else c = compareRollsForOrder(a ? a->roll() : nullptr, b ? b->roll() : nullptr, eventOrder);
            if (c == 0) c = compareKeys(ea, eb);
            return c < 0;
        }
    }
    if (!orderList) c = compareByKind(kind, a, b);
    if (c == 0) c = compareDates(a ? a->photoDate() : 0, b ? b->photoDate() : 0);
    if (c == 0) c = compareKeys(a ? a->key() : 0, b ? b->key() : 0);
    return descending ? c > 0 : c < 0;
}

std::map<uint32_t, int32_t> KRPhotoList::rollPositions(int32_t eventOrder) const {
    std::unique_ptr<std::vector<KRRoll *>> rolls(newRollVector());
    std::stable_sort(rolls->begin(), rolls->end(),
                     [eventOrder](KRRoll *a, KRRoll *b) { return KREventComparator(a, b, eventOrder); });
    std::map<uint32_t, int32_t> positions;
    for (size_t i = 0; i < rolls->size(); ++i) positions[(*rolls)[i]->key()] = int32_t(i);
    return positions;
}

void KRPhotoList::sortByKind(int32_t kind, bool descending, int32_t eventOrder) {
    KRPhotoComparator cmp{kind, descending, eventOrder, nullptr, nullptr};
    std::map<uint32_t, int32_t> positions;
    if (eventOrder != 0) {
        positions = rollPositions(eventOrder);
        cmp.rollPositions = &positions;
    }
    std::stable_sort(mPhotos.begin(), mPhotos.end(), cmp);
}

void KRPhotoList::sortInOrderOf(KRPhotoList *orderList) {
    KRPhotoComparator cmp;
    cmp.orderList = orderList;
    std::stable_sort(mPhotos.begin(), mPhotos.end(), cmp);
}

// ---- Null-safe free functions

KRPhotoList *KRPhotoListNew() { return new KRPhotoList(nullptr, 0, -1); }
KRPhotoList *KRPhotoListNewIndexed() {
    auto *l = KRPhotoListNew();
    l->setUsesMembershipIndex(true);
    return l;
}
KRPhotoList *KRPhotoListNewCopy(const KRPhotoList *list) { return list ? new KRPhotoList(list, 0, -1) : nullptr; }
KRPhotoList *KRPhotoListNewFromArray(const Ref<NSArray> &array) {
    auto *l = KRPhotoListNew();
    l->insertArray(array, false, -1, false, false);
    return l;
}
KRPhotoList *KRPhotoListNewRange(const KRPhotoList *list, int32_t first, int32_t count) {
    return list ? new KRPhotoList(list, first, count) : nullptr;
}
void KRPhotoListDelete(KRPhotoList *list) { delete list; }
int32_t KRPhotoListCount(const KRPhotoList *list) { return list ? list->count() : 0; }
KRPhotoInfo *KRPhotoListPhotoAtIndex(const KRPhotoList *list, int32_t index) {
    return list ? list->photoAtIndex(index) : nullptr;
}
int32_t KRPhotoListIndexOfKey(const KRPhotoList *list, uint32_t key) { return list ? list->indexOfKey(key) : -1; }
int32_t KRPhotoListIndexOfUid(const KRPhotoList *list, const Ref<NSString> &uid) {
    return list && uid ? list->indexOfUid(uid) : -1;
}
int32_t KRPhotoListIndexOf(const KRPhotoList *list, KRPhotoInfo *photo) { return list ? list->indexOf(photo) : -1; }
bool KRPhotoListContains(const KRPhotoList *list, KRPhotoInfo *photo) { return list && list->contains(photo); }
Ref<NSMutableArray> KRPhotoListProxyArray(const KRPhotoList *list) { return list ? list->proxyArray() : nullptr; }
Ref<NSMutableArray> KRPhotoListUidArray(const KRPhotoList *list) { return list ? list->uidArray() : nullptr; }
void KRPhotoListInsertPhotoUnique(KRPhotoList *list, KRPhotoInfo *photo, int32_t index) {
    if (list && photo) list->insertPhoto(photo, true, index, false, false);
}
void KRPhotoListInsertPhoto(KRPhotoList *list, KRPhotoInfo *photo, int32_t index) {
    if (list && photo) list->insertPhoto(photo, false, index, false, false);
}
void KRPhotoListAddPhotoUnique(KRPhotoList *list, KRPhotoInfo *photo) { KRPhotoListInsertPhotoUnique(list, photo, -1); }
void KRPhotoListAddPhoto(KRPhotoList *list, KRPhotoInfo *photo) { KRPhotoListInsertPhoto(list, photo, -1); }
void KRPhotoListInsertListUnique(KRPhotoList *list, const KRPhotoList *other, int32_t index) {
    if (list) list->insertList(other, true, index, false, false);
}
void KRPhotoListAddListUnique(KRPhotoList *list, const KRPhotoList *other) { KRPhotoListInsertListUnique(list, other, -1); }
void KRPhotoListAddList(KRPhotoList *list, const KRPhotoList *other) {
    if (list) list->insertList(other, false, -1, false, false);
}
void KRPhotoListInsertArrayUnique(KRPhotoList *list, const Ref<NSArray> &array, int32_t index) {
    if (list) list->insertArray(array, true, index, false, false);
}
void KRPhotoListRemoveAtIndex(KRPhotoList *list, int32_t index) {
    if (list) list->removeAtIndex(index);
}
void KRPhotoListRemove(KRPhotoList *list, KRPhotoInfo *photo) {
    if (list) list->remove(photo);
}
void KRPhotoListRemoveList(KRPhotoList *list, const KRPhotoList *other) {
    if (list) list->removeList(other);
}
void KRPhotoListRemoveAll(KRPhotoList *list) {
    if (list) list->removeAll();
}
void KRPhotoListSwap(KRPhotoList *list, int32_t i, int32_t j) {
    if (list) list->swap(i, j);
}
void KRPhotoListSortByKind(KRPhotoList *list, int32_t kind, bool descending, int32_t eventOrder) {
    if (list) list->sortByKind(kind, descending, eventOrder);
}
void KRPhotoListSortWithOptions(KRPhotoList *list, int32_t kind, bool descending, int32_t eventOrder) {
    KRPhotoListSortByKind(list, kind, descending, eventOrder);
}

void KRPhotoListExpandStacks(KRPhotoList *list) {
    if (!list || list->count() == 0) return;
    KRLibraryStore *db = list->at(0) ? list->at(0)->database() : nullptr;
    std::set<uint32_t> stackKeys;
    for (KRPhotoInfo *p : list->photos())
        if (KRPhotoInfo::isValid(p) && p->stackKey() != 0) stackKeys.insert(p->stackKey());
    if (!db) return;
    for (uint32_t key : stackKeys)
        if (KRStack *stack = db->stackForKey(key)) KRPhotoListAddListUnique(list, stack);
}

// ---- Key sets

Ref<NSMutableData> KRKeySetToData(const KRKeySet &set) {
    auto data = NSMutableData::dataWithCapacity(set.size() * 4);
    for (uint32_t k : set) {
        uint8_t le[4] = {uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16), uint8_t(k >> 24)};
        data->appendBytes(le, 4);
    }
    return data;
}

void KRKeySetAddData(KRKeySet &set, const Ref<NSData> &data) {
    if (!data) return;
    const uint8_t *p = data->bytes();
    for (NSUInteger i = 0; i + 4 <= data->length(); i += 4)
        set.insert(uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24);
}

void KRKeySetAddKeyMgr(KRKeySet &set, const Ref<KeyMgr> &keys) {
    if (!keys) return;
    for (NSUInteger i = keys->count(); i > 0; --i) set.insert(keys->keyAtIndex(i - 1));
}

bool KRKeySetFind(const KRKeySet &set, uint32_t key) { return set.count(key) > 0; }
bool KRKeySetInsert(KRKeySet &set, uint32_t key) { return set.insert(key).second; }
bool KRKeySetErase(KRKeySet &set, uint32_t key) { return set.erase(key) > 0; }
