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
    mIndexed = use;
    if (use) return;
    delete mIndex;
    mIndex = nullptr;
}

const std::unordered_map<KRPhotoInfo *, int32_t> &KRPhotoList::membership() const {
    if (!mIndex) {
        mIndex = new std::unordered_map<KRPhotoInfo *, int32_t>();
        mIndex->reserve(mPhotos.size());
        for (KRPhotoInfo *p : mPhotos) ++(*mIndex)[p];
    }
    return *mIndex;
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
    if (mIndexed && !membership().count(photo)) return -1;
    auto it = std::find(mPhotos.begin(), mPhotos.end(), photo);
    return it == mPhotos.end() ? -1 : int32_t(it - mPhotos.begin());
}

bool KRPhotoList::contains(KRPhotoInfo *photo) const {
    if (!photo) return false;
    if (mIndexed) return membership().count(photo) > 0;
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
    KRRoll *last = nullptr;  // a run of one event's photos is looked up once
    for (KRPhotoInfo *p : mPhotos) {
        KRRoll *r = p ? p->roll() : nullptr;
        if (!r || r == last) continue;
        last = r;
        if (seen.insert(r).second) rolls->push_back(r);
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
    // A batch makes room at once; one photo at a time lets the index grow
    // as it does (asking room for one more would resize it every time).
    if (mIndex && accepted.size() > 1) mIndex->reserve(mIndex->size() + accepted.size());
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

void KRPhotoList::appendPhotos(const std::vector<KRPhotoInfo *> &photos) {
    if (std::find(photos.begin(), photos.end(), nullptr) == photos.end()) {
        insertAccepted(photos, -1);  // nothing to leave out: no copy
        return;
    }
    std::vector<KRPhotoInfo *> accepted;
    accepted.reserve(photos.size());
    for (KRPhotoInfo *p : photos)
        if (p) accepted.push_back(p);
    insertAccepted(accepted, -1);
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

int compareNumbers(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

int compareKeys(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int compareTexts(const Ref<NSString> &a, const Ref<NSString> &b) {
    return int(a->localizedCaseInsensitiveCompare(b));
}

Ref<NSString> textOrEmpty(const Ref<NSString> &s) { return s ? s : ""_ns; }

int compareKeywords(const Ref<NSArray> &ta, const Ref<NSArray> &tb) {
    if (ta->count() != tb->count()) return ta->count() < tb->count() ? -1 : 1;
    for (NSUInteger i = 0; i < ta->count(); ++i) {
        auto sa = kr_cast<NSString>(ta->objectAtIndex(i)), sb = kr_cast<NSString>(tb->objectAtIndex(i));
        int c = int(textOrEmpty(sa)->caseInsensitiveCompare(textOrEmpty(sb)));
        if (c != 0) return c;
    }
    return 0;
}

// What a photo is sorted by, taken from it once: the kind's value (a date
// bucket or rating, or texts), then its date bucket and key.
struct SortValues {
    double number = 0;
    Ref<NSString> text, secondText;
    Ref<NSArray> words;
    double date = 0;
    uint32_t key = 0;
};

SortValues sortValuesOf(KRPhotoInfo *p, int32_t kind, const Ref<NSString> &language) {
    SortValues v;
    switch (kind) {
    case 2: v.number = dateBucket(p ? p->archiveDate() : 0); break;
    case 3: v.words = p ? p->keywordStrings() : NSArray::array(); break;
    case 4: v.text = p ? p->caption(true) : ""_ns; break;
    case 6: v.number = p ? p->rating() : 0; break;
    case 7:
        v.text = p ? textOrEmpty(p->cityName(true, true, language)) : ""_ns;
        v.secondText = p ? textOrEmpty(p->placeName(true, true, language)) : ""_ns;
        break;
    default: break;  // 1, 5 and unknown kinds: by date
    }
    v.date = dateBucket(p ? p->photoDate() : 0);
    v.key = p ? p->key() : 0;
    return v;
}

// The kind's own comparison (ascending), then date, then key.
int compareSortValues(int32_t kind, const SortValues &a, const SortValues &b) {
    int c = 0;
    switch (kind) {
    case 2:
    case 6: c = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0); break;
    case 3: c = compareKeywords(a.words, b.words); break;
    case 4: c = compareTexts(a.text, b.text); break;
    case 7:
        c = compareTexts(a.text, b.text);
        if (c == 0) c = compareTexts(a.secondText, b.secondText);
        break;
    default: break;
    }
    if (c == 0) c = a.date < b.date ? -1 : (a.date > b.date ? 1 : 0);
    if (c == 0) c = compareKeys(a.key, b.key);
    return c;
}

Ref<NSString> languageForKind(int32_t kind) { return kind == 7 ? PreferenceKeys::preferredLanguageCode() : nullptr; }

// What an event is ordered by in an event order, taken from it once: its
// name (orders 3 and 6), its place (4 and 7) or its earliest date's bucket,
// then its key.
struct RollSortValues {
    KRRoll *roll = nullptr;
    Ref<NSString> name;
    int32_t displayOrder = 0;
    double date = 0;
    uint32_t key = 0;
};

bool ordersByPlace(int32_t order) { return order == 4 || order == 7; }

RollSortValues rollSortValuesOf(KRRoll *roll, int32_t order) {
    RollSortValues v;
    v.roll = roll;
    if (order == 3 || order == 6) v.name = textOrEmpty(roll->displayName(true, true));
    if (ordersByPlace(order)) v.displayOrder = roll->displayOrder();
    else v.date = dateBucket(roll->earliestDate());
    v.key = roll->key();
    return v;
}

int compareRollSortValues(const RollSortValues &a, const RollSortValues &b, int32_t order) {
    bool desc = order == 5 || order == 6 || order == 7;
    int c = 0;
    if (order == 3 || order == 6) c = compareTexts(a.name, b.name);
    if (c == 0 && ordersByPlace(order)) c = a.displayOrder < b.displayOrder ? -1 : (a.displayOrder > b.displayOrder ? 1 : 0);
    if (c == 0 && !ordersByPlace(order)) c = compareNumbers(a.date, b.date);
    if (c == 0) c = compareKeys(a.key, b.key);
    return desc ? -c : c;
}

int compareRollsForOrder(KRRoll *a, KRRoll *b, int32_t order) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);  // a missing event first
    return compareRollSortValues(rollSortValuesOf(a, order), rollSortValuesOf(b, order), order);
}

int32_t positionOf(const std::unordered_map<uint32_t, int32_t> &positions, uint32_t key) {
    auto it = positions.find(key);
    return it == positions.end() ? 0 : it->second;
}

// The photos reordered stably by `less`, a comparison of their positions in
// the list as it stands.
template <class Less>
void reorderPhotos(std::vector<KRPhotoInfo *> &photos, Less less) {
    std::vector<uint32_t> order(photos.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<KRPhotoInfo *> sorted(photos.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = photos[order[i]];
    photos.swap(sorted);
}

// A photo of a list being sorted: its event's place in the event order,
// its event and what it sorts by within the event.
struct SortEntry {
    int64_t eventRank = 0;
    uint32_t eventKey = 0;
    SortValues values;
};

// The first and the last photo in date order (date bucket, then key; of
// equal ones the first and the last in the list), among the visible ones
// when `visibleOnly`; null when there is none.
std::pair<KRPhotoInfo *, KRPhotoInfo *> dateOrderEnds(const std::vector<KRPhotoInfo *> &photos, bool visibleOnly) {
    KRPhotoInfo *first = nullptr, *last = nullptr;
    SortValues low, high;
    for (KRPhotoInfo *p : photos) {
        if (!p || (visibleOnly && !p->isVisible())) continue;
        const SortValues v = sortValuesOf(p, 0, nullptr);
        if (!first || compareSortValues(0, v, low) < 0) first = p, low = v;
        if (!last || compareSortValues(0, v, high) >= 0) last = p, high = v;
    }
    return {first, last};
}

}  // namespace

// The dates of the earliest and the latest visible photo in date order (of
// any photo when none is visible).
void KRPhotoList::dateRange(PhotoDate *earliest, PhotoDate *latest) {
    if (!mDateRangeValid && !mPhotos.empty()) {
        auto [first, last] = dateOrderEnds(mPhotos, true);
        if (!first) std::tie(first, last) = dateOrderEnds(mPhotos, false);
        if (first) mEarliestDate = first->photoDate(), mLatestDate = last->photoDate();
    }
    mDateRangeValid = true;
    if (earliest) *earliest = mEarliestDate;
    if (latest) *latest = mLatestDate;
}

bool KREventComparator(KRRoll *a, KRRoll *b, int32_t eventOrder) { return compareRollsForOrder(a, b, eventOrder) < 0; }

bool KRPhotoComparator::operator()(KRPhotoInfo *a, KRPhotoInfo *b) const {
    if (orderList) {
        int32_t i = KRPhotoListIndexOf(orderList, a), j = KRPhotoListIndexOf(orderList, b);
        if (i != j) return i < j;
        int c = compareSortValues(0, sortValuesOf(a, 0, nullptr), sortValuesOf(b, 0, nullptr));
        return descending ? c > 0 : c < 0;
    }
    if (eventOrder != 0 || kind == 5) {
        uint32_t ea = a ? a->eventKey() : 0, eb = b ? b->eventKey() : 0;
        if (ea != eb) {
            int c = compareRollsForOrder(a ? a->roll() : nullptr, b ? b->roll() : nullptr, eventOrder);
            if (c == 0) c = compareKeys(ea, eb);
            return c < 0;
        }
    }
    const Ref<NSString> language = languageForKind(kind);
    int c = compareSortValues(kind, sortValuesOf(a, kind, language), sortValuesOf(b, kind, language));
    return descending ? c > 0 : c < 0;
}

// The list's events in an event order (0: by date, then key).
std::vector<KRRoll *> KRPhotoList::rollsInEventOrder(int32_t eventOrder) const {
    std::unique_ptr<std::vector<KRRoll *>> rolls(newRollVector());
    std::vector<RollSortValues> values;
    values.reserve(rolls->size());
    for (KRRoll *roll : *rolls) values.push_back(rollSortValuesOf(roll, eventOrder));
    std::stable_sort(values.begin(), values.end(), [eventOrder](const RollSortValues &a, const RollSortValues &b) {
        return compareRollSortValues(a, b, eventOrder) < 0;
    });
    for (size_t i = 0; i < values.size(); ++i) (*rolls)[i] = values[i].roll;
    return std::move(*rolls);
}

// The sort's order, each photo's values taken once: the comparator's order
// (events apart first when grouped, in the event order whatever the
// direction; then the kind's values, date and key in the direction).
void KRPhotoList::sortByKind(int32_t kind, bool descending, int32_t eventOrder) {
    if (mPhotos.size() < 2) return;  // nothing to order
    const bool grouped = eventOrder != 0 || kind == 5;
    // The events' places: by key in an event order (a missing event takes
    // the first place), else by event (missing events before all).
    std::unordered_map<uint32_t, int32_t> positions;
    std::unordered_map<KRRoll *, int64_t> rollRanks;
    const std::vector<KRRoll *> rolls = grouped ? rollsInEventOrder(eventOrder) : std::vector<KRRoll *>();
    for (size_t i = 0; i < rolls.size(); ++i) {
        if (eventOrder != 0) positions[rolls[i]->key()] = int32_t(i);
        else rollRanks[rolls[i]] = int64_t(i);
    }
    const Ref<NSString> language = languageForKind(kind);
    std::vector<SortEntry> entries(mPhotos.size());
    for (size_t i = 0; i < mPhotos.size(); ++i) {
        KRPhotoInfo *p = mPhotos[i];
        SortEntry &e = entries[i];
        e.eventKey = p ? p->eventKey() : 0;
        if (eventOrder != 0) e.eventRank = positionOf(positions, e.eventKey);
        else if (KRRoll *roll = grouped && p ? p->roll() : nullptr) e.eventRank = rollRanks[roll];
        else if (grouped) e.eventRank = -1;
        e.values = sortValuesOf(p, kind, language);
    }
    reorderPhotos(mPhotos, [&](uint32_t i, uint32_t j) {
        const SortEntry &a = entries[i], &b = entries[j];
        if (grouped && a.eventKey != b.eventKey) {
            if (a.eventRank != b.eventRank) return a.eventRank < b.eventRank;
            return a.eventKey < b.eventKey;
        }
        int c = compareSortValues(kind, a.values, b.values);
        return descending ? c > 0 : c < 0;
    });
}

// Each photo in the place of its first entry in orderList (photos not in it
// first), then by date and key.
void KRPhotoList::sortInOrderOf(KRPhotoList *orderList) {
    std::unordered_map<KRPhotoInfo *, int32_t> firstIndex;
    for (int32_t i = 0; orderList && i < orderList->count(); ++i) firstIndex.emplace(orderList->at(i), i);
    std::vector<std::pair<int32_t, SortValues>> entries(mPhotos.size());
    for (size_t i = 0; i < mPhotos.size(); ++i) {
        auto it = mPhotos[i] ? firstIndex.find(mPhotos[i]) : firstIndex.end();
        entries[i] = {it == firstIndex.end() ? -1 : it->second, sortValuesOf(mPhotos[i], 0, nullptr)};
    }
    reorderPhotos(mPhotos, [&](uint32_t i, uint32_t j) {
        if (entries[i].first != entries[j].first) return entries[i].first < entries[j].first;
        return compareSortValues(0, entries[i].second, entries[j].second) < 0;
    });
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
