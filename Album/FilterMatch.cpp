// Filter: preparation against the library and the per-photo match functions.
#include "Album/Filter.h"
#include "Album/KeywordCategory.h"
#include "Album/KeywordMgr.h"
#include "Album/FilterSearchLists.h"

#include "SqDB/SqDB.h"
#include "Utils/PhotoDate.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr double kEpsilon = 1.1920928955078125e-7;  // single-precision epsilon
constexpr double kEndOfDay = 86399.0 / 86400.0;
constexpr uint64_t kLocalAlbumGroups = 0xE000;  // user-created, book and slideshow groups

bool isInvertedOperation(int32_t op) {
    return op == kFilterNotEqual || op == kFilterNotInRange || op == kFilterNotInLast || op == kFilterNotInFirst;
}

std::unique_ptr<KeySet> keySetOf(const Ref<KeyMgr> &keys) {
    auto set = std::make_unique<KeySet>();
    for (Key k : FilterKeysOf(keys)) set->insert(k);
    return set;
}

// One key, a set of several, or neither, as place and user-place keys are prepared.
void takeSingleOrSet(const std::vector<Key> &keys, Key *single, std::unique_ptr<KeySet> *set) {
    set->reset();
    *single = 0;
    if (keys.size() == 1) *single = keys[0];
    else if (keys.size() > 1) *set = std::make_unique<KeySet>(keys.begin(), keys.end());
}

// Keys of the first column of a query with one bound parameter (text or integer).
std::vector<Key> selectKeys(SqDB *db, const char *sql, const Ref<NSString> *text, const int32_t *number) {
    std::vector<Key> keys;
    sqlite3 *connection = db->connectionForCurrentThread();
    sqlite3_stmt *stmt = nullptr;
    if (!connection || db->prepare(connection, sql, &stmt) != SQLITE_OK) return keys;
    std::string utf8 = text && *text ? (*text)->UTF8String() : std::string();
    if (text) sqlite3_bind_text(stmt, 1, utf8.c_str(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    if (number) sqlite3_bind_int(stmt, 1, *number);
    while (sqlite3_step(stmt) == SQLITE_ROW) keys.push_back(static_cast<Key>(sqlite3_column_int64(stmt, 0)));
    db->release(connection, stmt);
    return keys;
}

double dayOf(double photoDate) { return PhotoDateDay(photoDate); }

}  // namespace

std::vector<Key> FilterKeysOf(const Ref<KeyMgr> &keys) {
    if (!keys) return {};
    KRLockGuard guard(keys->keyLock());
    return keys->keys();
}

bool FilterMatchText(const Ref<NSString> &photoText, const Ref<NSString> &searchText, int32_t op) {
    Ref<NSString> text = photoText ? photoText : ""_ns;
    Ref<NSString> search = searchText ? searchText : ""_ns;
    const NSStringCompareOptions options = NSCaseInsensitiveSearch;
    switch (op) {
    case kFilterNotEqual: return text->compare(search, options) != NSOrderedSame;
    case kFilterEqual: return text->compare(search, options) == NSOrderedSame;
    case kFilterInRange:
    case kFilterNotInRange: {
        bool found = search->length() == 0 || text->rangeOfString(search, options).location != NSNotFound;
        return op == kFilterInRange ? found : !found;
    }
    case kFilterInLast:
    case kFilterNotInLast: {
        NSUInteger n = search->length(), length = text->length();
        if (length < n) return false;
        NSRange window = op == kFilterInLast ? NSMakeRange(length - n, n) : NSMakeRange(0, n);
        return n == 0 || text->rangeOfString(search, options, window).location != NSNotFound;
    }
    default: return false;
    }
}

// ---- Preparation ----------------------------------------------------------------------------

void Filter::prepareKeySetFromEvents(const std::vector<Ref<KeyMgr>> &photoKeysOfEvents) {
    mKeyMgr = KeyMgr::keyMgr();
    for (const auto &keys : photoKeysOfEvents)
        if (keys) mKeyMgr->addWithKeyMgr(keys);
    mKeySet = keySetOf(mKeyMgr);
}

void Filter::initializeFilter() {
    FilterLibrary *lib = mAlbumMgr;
    switch (mType) {
    case kFilterRoll: {
        std::vector<Ref<KeyMgr>> events;
        if (lib) {
            switch (mOperation) {
            case kFilterInLast:
            case kFilterNotInLast: events = lib->lastNRollAlbums(mIntArg1); break;
            case kFilterInFirst:
            case kFilterNotInFirst: events = lib->firstNRollAlbums(mIntArg1); break;
            case kFilterLastNMinus: events = lib->rollNMinus(mIntArg1); break;
            case kFilterEqual: events = lib->rollWithKey(mKeyArg1); break;
            case kFilterInRange:
            case kFilterNotInRange:
                events = lib->rollAlbumsContainingText(kr_cast<NSString>(queryValue()), mIntArg1 != 0, mIntArg2 != 0);
                break;
            case kFilterInKeyList:
                if (auto keys = kr_cast<NSArray>(queryValue()))
                    for (const id &k : *keys)
                        if (auto event = lib->rollForKey(KeyValueOfObject(k))) events.push_back(event);
                break;
            default: break;
            }
        }
        prepareKeySetFromEvents(events);
        break;
    }
    case kFilterRollLocation: {
        std::vector<Ref<KeyMgr>> events;
        if (lib && isRangeOperationForRegion()) events = lib->rollAlbumsWithLocationInRegion(mRectArg);
        prepareKeySetFromEvents(events);
        break;
    }
    case kFilterAlbum: {
        std::vector<Ref<KeyMgr>> albums;
        if (auto list = matchingAlbums())
            for (auto &a : *list) albums.push_back(a.photoKeys);
        prepareKeySetFromEvents(albums);
        break;
    }
    case kFilterAnyText:
    case kFilterTitle:
    case kFilterComments:
    case kFilterFilename: prepareText(); break;
    case kFilterKeyword: _initializeKeywordSearch(kr_cast<NSString>(queryValue())); break;
    case kFilterLocation: prepareLocation(); break;
    case kFilterPhotos: mKeySet = keySetOf(kr_cast<KeyMgr>(queryValue())); break;
    case kFilterPlace:
    case kFilterCustomPlace: preparePlaceKeys(); break;
    case kFilterPlaceText: preparePlaceText(); break;
    case kFilterPeople: preparePeople(); break;
    case kFilterPhotoDate:
    case kFilterDateOld: prepareDate(); break;
    case kFilterPhotoAttribute:
        mShelfAlbum.reset();
        if (mIntArg1 == 4 && lib)
            if (auto flagged = lib->albumForKey(999035)) mShelfAlbum = keySetOf(flagged->photoKeys);
        break;
    case kFilterPhotoAction: preparePhotoAction(); break;
    default: break;
    }
}

bool Filter::isRangeOperationForRegion() const { return mOperation == kFilterInRange || mOperation == kFilterNotInRange; }

void Filter::prepareText() {
    Ref<NSString> q = kr_cast<NSString>(queryValue());
    if (!q) q = ""_ns;
    mTextSearchString = nullptr;
    mTextMultiSearch = nullptr;
    mFoldedSearchOf = nullptr;
    mFoldedWordsOf = nullptr;
    mFoldedWords.clear();
    if (!mUserInfo || !mUserInfo->objectForKey(kFilterQueryMatchAll)) {
        mTextSearchString = q;
        mFoldedSearch = FilterFoldAscii(q);
        mFoldedSearchOf = q.get();
        if (mType == kFilterAnyText) _initializeKeywordSearch(q);
        return;
    }
    auto words = NSMutableArray::array();
    for (auto list = q->componentsSeparatedByString(" "_ns); const id &piece : *list)
        if (auto w = kr_cast<NSString>(piece); w && w->length() > 0) {
            words->addObject(w);
            mFoldedWords.push_back(FilterFoldAscii(w));
        }
    mTextMultiSearch = words;
    mFoldedWordsOf = words.get();
    if (words->count() > 0) _initializeKeywordSearch(kr_cast<NSString>(words->objectAtIndex(0)));
}

const std::string *Filter::foldedTextSearch() const {
    if (!mTextSearchString || mTextSearchString.get() != mFoldedSearchOf || !mFoldedSearch || mFoldedSearch->empty())
        return nullptr;
    return &*mFoldedSearch;
}

const std::string *Filter::foldedWord(NSUInteger index) const {
    if (!mTextMultiSearch || mTextMultiSearch.get() != mFoldedWordsOf || mTextMultiSearch->count() != mFoldedWords.size() ||
        index >= mFoldedWords.size() || !mFoldedWords[index] || mFoldedWords[index]->empty())
        return nullptr;
    return &*mFoldedWords[index];
}

void Filter::prepareLocation() {
    // "latitude,longitude,range"; a text with fewer than three numbers matches nothing.
    Ref<NSString> q = kr_cast<NSString>(queryValue());
    Ref<NSArray> pieces = (q ? q : ""_ns)->componentsSeparatedByString(","_ns);
    if (pieces->count() < 3) {
        mDoubleArg1 = mDoubleArg2 = 999;
        mDoubleArg3 = -1;
        return;
    }
    mDoubleArg1 = kr_cast<NSString>(pieces->objectAtIndex(0))->doubleValue();
    mDoubleArg2 = kr_cast<NSString>(pieces->objectAtIndex(1))->doubleValue();
    mDoubleArg3 = kr_cast<NSString>(pieces->objectAtIndex(2))->doubleValue();
}

void Filter::preparePlaceKeys() {
    mSearchInvert = false;
    std::vector<Key> keys = FilterKeysOf(kr_cast<KeyMgr>(queryValue()));
    if (mType == kFilterPlace) takeSingleOrSet(keys, &mKeyArg1, &mKeySet);
    else takeSingleOrSet(keys, &mKeyArg2, &mKeySet2);
}

void Filter::preparePlaceText() {
    mSearchInvert = false;
    mKeySet.reset();
    mKeySet2.reset();
    mKeyArg1 = mKeyArg2 = 0;
    Ref<NSString> t = kr_cast<NSString>(queryValue());
    if (!t) t = ""_ns;
    // The text stays a LIKE pattern: percent and underscore act as wildcards.
    Ref<NSString> pattern;
    switch (mOperation) {
    case kFilterInRange: pattern = NSString::stringWithFormat("%%%@%%", t); break;
    case kFilterInLast: pattern = NSString::stringWithFormat("%%%@", t); break;
    case kFilterNotInLast: pattern = NSString::stringWithFormat("%@%%", t); break;
    default: pattern = t; break;
    }
    mSearchInvert = mOperation == kFilterNotEqual || mOperation == kFilterNotInRange;
    SqDB *db = mAlbumMgr ? mAlbumMgr->sqDB() : nullptr;
    if (!db) return;
    mAlbumMgr->beginTransaction();
    auto places = selectKeys(db,
                             "SELECT DISTINCT SqPlace.primaryKey FROM SqPlace JOIN SqPlaceName "
                             "ON SqPlaceName.place = SqPlace.primaryKey WHERE SqPlaceName.string LIKE ?1",
                             &pattern, nullptr);
    mAlbumMgr->endTransaction();
    takeSingleOrSet(places, &mKeyArg1, &mKeySet);
    mAlbumMgr->beginTransaction();
    auto userPlaces = selectKeys(db, "SELECT primaryKey FROM SqUserPlace WHERE name LIKE ?1", &pattern, nullptr);
    mAlbumMgr->endTransaction();
    takeSingleOrSet(userPlaces, &mKeyArg2, &mKeySet2);
}

void Filter::preparePeople() {
    mSearchInvert = false;
    mShowUserHidden = NSUserDefaults::standardUserDefaults()->boolForKey("ShowUserHidden"_ns);
    FilterLibrary *lib = mAlbumMgr;
    std::optional<KeySet> keys;
    if (mOperation == kFilterNotEqual || mOperation == kFilterEqual) {
        mKeyMgr = kr_cast<KeyMgr>(queryValue());
        mKeySet.reset();
        bool invert = mOperation == kFilterNotEqual;
        if (mIntArg1 == 3) {
            if (lib) keys = lib->photoKeysForNamedFaces();
            mSearchInvert = invert;
        } else if (mIntArg1 == 2) {
            std::vector<Key> faces = FilterKeysOf(mKeyMgr);
            if (faces.size() == 1 && faces[0] == 0) {
                // The unnamed person.
                if (lib) keys = mOperation == kFilterEqual ? lib->photoKeysForUnnamedFaces() : lib->photoKeysForNamedFaces();
            } else {
                if (lib) keys = lib->photoKeysForFaceKeys(mKeyMgr);
                mSearchInvert = invert;
            }
        } else {
            if (lib) keys = lib->photoKeysWithCorrelatedFaces();
            mSearchInvert = invert;
        }
    } else {
        mKeySet.reset();
        int kind = mOperation == kFilterInLast ? 2 : mOperation == kFilterInRange || mOperation == kFilterNotInRange ? 4
                   : mOperation == kFilterNotInLast                                                          ? 1
                                                                                                             : 3;
        mSearchInvert = mOperation == kFilterNotInRange;
        if (lib) {
            std::vector<Key> faces = lib->faceKeysForNameCompletions(kr_cast<NSString>(queryValue()), kind);
            if (!faces.empty()) keys = lib->photoKeysForFaceKeys(KeyMgr::keyMgrWithKeys(faces.data(), faces.size()));
        }
    }
    mKeySet = std::make_unique<KeySet>(keys ? std::move(*keys) : KeySet());
}

void Filter::prepareDate() {
    // The old form holds seconds since 2001-01-01 GMT.
    auto arg = [this](double v) {
        return mType == kFilterDateOld ? PhotoDateFromAbsoluteTime(v, PhotoDateTimeZone()) : v;
    };
    switch (mOperation) {
    case kFilterNotEqual:
    case kFilterEqual:
        mTimeIntervalStart = dayOf(arg(mDoubleArg1));
        mTimeIntervalEnd = mTimeIntervalStart + kEndOfDay;
        break;
    case kFilterInRange:
    case kFilterNotInRange:
    case kFilterInRange2004: {
        double a = arg(mDoubleArg1), b = arg(mDoubleArg2);
        mTimeIntervalStart = dayOf(std::min(a, b));
        mTimeIntervalEnd = dayOf(std::max(a, b)) + kEndOfDay;
        break;
    }
    case kFilterGreaterThan: mTimeIntervalStart = dayOf(arg(mDoubleArg1)) + kEndOfDay; break;
    case kFilterLessThan: mTimeIntervalStart = dayOf(arg(mDoubleArg1)); break;
    case kFilterInLast:
    case kFilterNotInLast: {
        double now = PhotoDateNow();
        mTimeIntervalEnd = now;
        if (mIntArg2 == 1) mTimeIntervalStart = now - mIntArg1;
        else if (mIntArg2 == 7) mTimeIntervalStart = now - 7.0 * mIntArg1;
        else if (mIntArg2 == 30) mTimeIntervalStart = PhotoDateAddMonths(now, -mIntArg1);
        break;
    }
    default: break;
    }
}

void Filter::preparePhotoAction() {
    mKeySet = std::make_unique<KeySet>();
    SqDB *db = mAlbumMgr ? mAlbumMgr->sqDB() : nullptr;
    if (!db) return;
    int32_t action = mIntArg1;
    for (Key k : selectKeys(db, "SELECT DISTINCT photo FROM SqPhotoAction WHERE action = ?1", nullptr, &action))
        mKeySet->insert(k);
}

void Filter::_initializeKeywordSearch(const Ref<NSString> &s) {
    const int32_t op = mOperation;
    const bool categoryOp = op == kFilterInKeywordCategory || op == kFilterNotInKeywordCategory;
    mSearchInvert = op == kFilterNotEqual || op == kFilterNotInRange || op == kFilterNotInKeywordCategory;
    if (!(mType == kFilterKeyword && (op == kFilterNotEqual || op == kFilterEqual || categoryOp))) mKeyArg1 = 0;
    KeywordMgr *mgr = mAlbumMgr ? mAlbumMgr->keywordMgr() : nullptr;
    if (mKeyArg1 == 0 && !categoryOp) {
        if (!s) return;  // a key list given by the builder stays
        mKeywordSearchNone = s->length() == 0 && (op == kFilterNotEqual || op == kFilterEqual);
        setKeywordKeyList({});
        if (mKeywordSearchNone || !mgr) return;
        Ref<Keyword> favorite = mgr->favoriteKeyword();
        Key favoriteKey = favorite ? favorite->key() : 0;
        mFavoriteTitle = favorite ? favorite->stringValue() : nullptr;
        std::vector<Key> keys;
        for (auto list = mgr->keywords(); const id &o : *list) {
            auto kw = kr_cast<Keyword>(o);
            if (!kw || FilterMatchText(kw->stringValue(), s, op) == mSearchInvert) continue;
            if (op == kFilterNotEqual || op == kFilterEqual) {
                keys.push_back(kw->key());
                mKeyArg1 = keys.front();
            } else if (kw->key() != favoriteKey) {
                keys.push_back(kw->key());
            }
        }
        setKeywordKeyList(std::move(keys));
        return;
    }
    std::vector<Key> keys;
    if (categoryOp) {
        if (auto category = mgr ? mgr->categoryWithKey(mKeyArg1) : nullptr)
            for (auto list = KeywordCategoryKeywordsRecursive(category); const id &k : *list) keys.push_back(KeyValueOfObject(k));
    } else {
        keys.push_back(mKeyArg1);
    }
    setKeywordKeyList(std::move(keys));
}

std::optional<std::vector<FilterAlbumKeys>> Filter::matchingAlbums() const {
    if (mType != kFilterAlbum) return std::nullopt;
    std::vector<FilterAlbumKeys> albums;
    FilterLibrary *lib = mAlbumMgr;
    if (!lib) return albums;
    Ref<NSString> text = kr_cast<NSString>(queryValue());
    Ref<NSString> any = lib->anyAlbumText();
    if (text && any && text->isEqualToString(any)) return lib->allVisibleLocalAlbumsInGroup(kLocalAlbumGroups);
    switch (mOperation) {
    case kFilterNotEqual:
    case kFilterEqual:
        if (auto album = lib->albumForKey(mKeyArg1)) albums.push_back(*album);
        return albums;
    case kFilterInLast: return lib->findAlbums(text, 2, kLocalAlbumGroups);
    case kFilterNotInLast: return lib->findAlbums(text, 1, kLocalAlbumGroups);
    default: return lib->findAlbums(text, 3, kLocalAlbumGroups);
    }
}

// ---- Match functions ------------------------------------------------------------------------

namespace {

using Photo = FilterPhotoValues;

bool FilterMatchNone(const Filter &, const Photo &) { return false; }

bool FilterMatchDateRange(const Filter &f, const Photo &p) {
    p.need(kFilterValuesDate);
    double d = f.operation() == kFilterInRange2004 ? PhotoDateMonthDayKey(p.date) : p.date;
    return f.timeIntervalStart() - kEpsilon < d && d < f.timeIntervalEnd() - kEpsilon;
}

bool FilterMatchDateCompare(const Filter &f, const Photo &p) {
    p.need(kFilterValuesDate);
    double d = p.date, start = f.timeIntervalStart(), end = f.timeIntervalEnd();
    switch (f.operation()) {
    case kFilterNotEqual:
    case kFilterNotInRange:
    case kFilterNotInLast: return d < start - kEpsilon || d > end - kEpsilon;
    case kFilterEqual: return start - kEpsilon <= d && d <= end - kEpsilon;
    case kFilterLessThan: return d < start - kEpsilon;
    case kFilterGreaterThan: return d > start + kEpsilon;
    default: return true;
    }
}

bool hasAnyKey(const std::vector<Key> &photoKeys, const std::vector<Key> &wanted) {
    for (Key k : photoKeys)
        if (std::find(wanted.begin(), wanted.end(), k) != wanted.end()) return true;
    return false;
}

// Whether the photo's field holds the text (FilterMatchText's answer). A
// pass over the search lists gives the title, comments and file name in
// lower case where they are ASCII: for an ASCII text searched anywhere in
// them (caseless, as FilterMatchText searches) the lower-case copies give
// the same answer, as only ASCII letters fold.
bool fieldMatches(const Photo &p, int field, const Ref<NSString> &text, const Ref<NSString> &search, int32_t op,
                  const std::string *foldedSearch) {
    if (foldedSearch && op == kFilterInRange && field >= 0 && (p.foldedTexts >> field & 1u))
        return p.folded[size_t(field)].find(*foldedSearch) != std::string_view::npos;
    // A missing field holds no text that is not empty.
    if (!text && op == kFilterInRange && search && search->length() > 0) return false;
    return FilterMatchText(text, search, op);
}

// The fields an any-text condition searches, in order: `decides` takes
// whether each holds the text and answers whether that decides the photo.
template <class F>
bool anyField(const Photo &p, const Ref<NSString> &search, int32_t op, const std::string *foldedSearch, F &&decides) {
    const bool folded = foldedSearch && op == kFilterInRange && p.foldedTexts == 7;
    p.need((folded ? 0u : uint32_t(kFilterValuesTexts)) | kFilterValuesPlaceNames);
    const Ref<NSString> *fields[] = {&p.title, &p.comments, &p.fileName};
    for (int i = 0; i < 3; ++i)
        if (decides(fieldMatches(p, i, *fields[i], search, op, foldedSearch))) return true;
    for (const auto &name : p.placeNames)
        if (decides(fieldMatches(p, -1, name, search, op, foldedSearch))) return true;
    return false;
}

bool wordInKeywordTitles(const Filter &f, const Photo &p, const Ref<NSString> &word) {
    Ref<NSString> favorite = f.favoriteKeywordTitle();
    p.need(kFilterValuesKeywordTitles);
    for (auto it = p.keywordTitles.rbegin(); it != p.keywordTitles.rend(); ++it) {
        const Ref<NSString> &title = *it;
        if (!title || !FilterMatchText(title, word, kFilterInRange)) continue;
        if (favorite && title->isEqualToString(favorite) && !word->isEqualToString(favorite)) continue;
        return true;
    }
    return false;
}

bool FilterMatchAnyText(const Filter &f, const Photo &p) {
    p.need(kFilterValuesKeywords);
    if (Ref<NSString> s = f.textSearchString()) {
        // A keyword decides as a field would; the keywords are at hand, the
        // fields may still have to be read.
        if (hasAnyKey(p.keywordKeys, f.keywordKeys())) return !f.searchInvert();
        bool result = false;
        bool decided = anyField(p, s, f.operation(), f.foldedTextSearch(), [&](bool matches) {
            result = matches;
            return result != f.searchInvert();
        });
        return decided ? result : f.searchInvert();
    }
    Ref<NSArray> words = f.textMultiSearch();
    NSUInteger index = 0;
    for (const id &o : *words) {
        auto word = kr_cast<NSString>(o);
        auto inFields = [&] {
            return anyField(p, word, kFilterInRange, f.foldedWord(index), [](bool matches) { return matches; });
        };
        // The first word is looked for in the keywords before the fields (they are at hand).
        const bool found = index == 0 ? hasAnyKey(p.keywordKeys, f.keywordKeys()) || inFields()
                                      : inFields() || wordInKeywordTitles(f, p, word);
        if (!found) return false;
        ++index;
    }
    return true;
}

bool FilterMatchTitle(const Filter &f, const Photo &p) {
    p.need(kFilterValuesTexts);
    return FilterMatchText(p.title, f.textSearchString(), f.operation());
}
bool FilterMatchComments(const Filter &f, const Photo &p) {
    p.need(kFilterValuesTexts);
    return FilterMatchText(p.comments, f.textSearchString(), f.operation());
}
bool FilterMatchFilename(const Filter &f, const Photo &p) {
    p.need(kFilterValuesTexts);
    return FilterMatchText(p.fileName, f.textSearchString(), f.operation());
}

bool FilterMatchKeywords(const Filter &f, const Photo &p) {
    p.need(kFilterValuesKeywords);
    bool r = f.keywordSearchNone() ? p.keywordKeys.empty() : hasAnyKey(p.keywordKeys, f.keywordKeys());
    return r != f.searchInvert();
}

bool FilterMatchKeySet(const Filter &f, const Photo &p) {
    bool r = f.keySet() && f.keySet()->count(p.key);
    return isInvertedOperation(f.operation()) ? !r : r;
}

int32_t low16(int32_t v) { return static_cast<int16_t>(v & 0xFFFF); }

bool FilterMatchRankingEqual(const Filter &f, const Photo &p) {
    p.need(kFilterValuesRating);
    return p.rating == low16(f.intArg1());
}

bool FilterMatchRanking(const Filter &f, const Photo &p) {
    p.need(kFilterValuesRating);
    int32_t r = p.rating, a = low16(f.intArg1()), b = low16(f.intArg2());
    switch (f.operation()) {
    case kFilterNotEqual: return r != a;
    case kFilterLessThan: return r < a;
    case kFilterLessThanOrEqual: return r <= a;
    case kFilterGreaterThan: return r > a;
    case kFilterGreaterThanOrEqual: return r >= a;
    case kFilterInRange: return a <= r && r <= b;
    case kFilterNotInRange: return r < a || r > b;
    case kFilterInLast: return r > 0;
    case kFilterNotInLast: return r < 1;
    default: return false;
    }
}

bool FilterMatchShutterSpeed(const Filter &f, const Photo &p) {
    p.need(kFilterValuesCamera);
    double s = p.exposureTime, v1 = f.doubleArg1(), v2 = f.doubleArg2();
    bool near = s == v1 || (v1 > s && v1 - s <= s * 0.00002) || (v1 < s && s - v1 <= s * 0.00002);
    switch (f.operation()) {
    case kFilterNotEqual: return !near;
    case kFilterEqual: return near;
    case kFilterLessThan: return s != 0 && v1 > s * 1.00002;
    case kFilterGreaterThan: return s != 0 && s * 0.99998 > v1;
    case kFilterInRange: return s != 0 && v1 < s * 1.00002 && v2 > s * 0.99998;
    case kFilterNotInRange: return s == 0 || v1 >= s * 1.00002 || v2 <= s * 0.99998;
    default: return false;
    }
}

// Shared comparisons of ISO, aperture and focal length (0 means no value).
template <class T>
bool compareExif(int32_t op, T value, T a, T b) {
    switch (op) {
    case kFilterNotEqual: return value != a;
    case kFilterEqual: return value == a;
    case kFilterLessThan: return value != 0 && value < a;
    case kFilterGreaterThan: return value > a;
    case kFilterInRange: return value != 0 && a <= value && value <= b;
    case kFilterNotInRange: return value == 0 || value < a || value > b;
    default: return false;
    }
}

bool FilterMatchISO(const Filter &f, const Photo &p) {
    p.need(kFilterValuesCamera);
    return compareExif<int32_t>(f.operation(), p.iso, f.longArg1(), f.longArg2());
}

bool FilterMatchAperture(const Filter &f, const Photo &p) {
    p.need(kFilterValuesCamera);
    double a = std::floor(p.fNumber * 10 + 0.5) / 10;
    return compareExif<double>(f.operation(), a, f.doubleArg1(), f.doubleArg2());
}

bool FilterMatchFocalLength(const Filter &f, const Photo &p) {
    p.need(kFilterValuesCamera);
    double a = std::floor(p.focalLength * 100 + 0.5) / 100;
    return compareExif<double>(f.operation(), a, f.doubleArg1(), f.doubleArg2());
}

bool FilterMatchCameraModel(const Filter &f, const Photo &p) {
    Ref<NSString> want = f.stringArg();
    if (!want || (f.operation() != kFilterNotEqual && f.operation() != kFilterEqual)) return false;
    p.need(kFilterValuesCamera);
    bool equal = (p.cameraModel ? p.cameraModel : ""_ns)->isEqualToString(want);
    return f.operation() == kFilterEqual ? equal : !equal;
}

bool FilterMatchFlash(const Filter &f, const Photo &p) {
    p.need(kFilterValuesCamera);
    if (f.operation() == kFilterNotEqual) return p.flash != f.intArg1();
    if (f.operation() == kFilterEqual) return p.flash == f.intArg1();
    return false;
}

bool FilterMatchLastImport(const Filter &f, const Photo &p) {
    p.need(kFilterValuesEvent);
    return f.keyArg1() == (p.originalEventKey ? p.originalEventKey : p.eventKey);
}

bool FilterMatchPhotoAttribute(const Filter &f, const Photo &p) {
    p.need(kFilterValuesState | kFilterValuesPosition);
    bool r = false;
    switch (f.intArg1()) {
    case 0: r = p.editState != 0 && p.editState != 4 && p.editState != 5; break;
    case 1: r = p.userHidden; break;
    case 2: r = p.isMovie; break;
    case 3: r = p.hasRevertableOriginal; break;
    case 4: r = f.shelfAlbum() && f.shelfAlbum()->count(p.key); break;
    case 5: r = p.latitude <= 90; break;
    default: r = false; break;
    }
    return f.operation() == kFilterNotEqual ? !r : r;
}

bool ownPosition(const Photo &p) { return p.latitude <= 90; }
double latitudeOf(const Photo &p) { return ownPosition(p) ? p.latitude : p.eventLatitude; }
double longitudeOf(const Photo &p) { return ownPosition(p) ? p.longitude : p.eventLongitude; }

// Great-circle distance in statute miles.
double distanceMiles(double lat1, double lng1, double lat2, double lng2) {
    constexpr double kRadians = M_PI / 180.0, kEarthMiles = 3958.7613;
    double dLat = (lat2 - lat1) * kRadians, dLng = (lng2 - lng1) * kRadians;
    double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(lat1 * kRadians) * std::cos(lat2 * kRadians) * std::sin(dLng / 2) * std::sin(dLng / 2);
    return 2 * kEarthMiles * std::asin(std::min(1.0, std::sqrt(h)));
}

bool FilterMatchLocation(const Filter &f, const Photo &p) {
    p.need(kFilterValuesPosition);
    double lat = latitudeOf(p), lng = longitudeOf(p);
    double radius = ownPosition(p) ? 0 : p.eventRadius;
    if (std::fabs(lat) >= 90 || std::fabs(lng) >= 180 || f.doubleArg3() < 0) return false;
    double dist = distanceMiles(lat, lng, f.doubleArg1(), f.doubleArg2());
    if (f.operation() == kFilterInRange) return dist <= f.doubleArg3();
    if (f.operation() == kFilterNotInRange) return dist > radius + f.doubleArg3();
    return false;
}

// Inside the region widened (margin > 0) or narrowed (margin < 0) by margin degrees.
bool insideRegion(NSRect r, double lat, double lng, double margin) {
    double west = r.origin.x, south = r.origin.y, east = r.size.width, north = r.size.height;
    if (!(south - margin < lat && lat < north + margin)) return false;
    if (east > west) return west - margin <= lng && lng <= east + margin;
    // Across the 180th meridian.
    if (lng >= west - margin) return lng <= east + margin + 360;
    return lng <= east + margin && lng >= west - margin - 360;
}

bool FilterMatchRegion(const Filter &f, const Photo &p) {
    p.need(kFilterValuesPosition);
    double lat = latitudeOf(p), lng = longitudeOf(p);
    if (std::fabs(lat) >= 90) return false;
    if (f.operation() != kFilterNotInRange) return insideRegion(f.rectArg(), lat, lng, 0.001);
    // Not in the region: outside the region narrowed by the margin, on either axis.
    return !insideRegion(f.rectArg(), lat, lng, -0.001);
}

bool FilterMatchPeople(const Filter &f, const Photo &p) {
    bool r = f.keySet() && f.keySet()->count(p.key);
    if (r) {
        // The photo's state and faces only for the photos of the chosen people.
        p.need(kFilterValuesState | kFilterValuesFaces);
        bool hiddenOK = !p.userHidden || p.eventShowsHidden || f.showUserHidden();
        r = p.visible && p.shownInLibrary && hiddenOK && p.hasFaceInsidePhoto;
    }
    r = r != f.searchInvert();
    if (f.intArg1() == 1 && r && f.keyMgr()) {
        p.need(kFilterValuesEvent);
        r = f.keyMgr()->hasKey(p.eventKey);
    }
    return r;
}

bool nameEquals(const Ref<NSString> &name, const Ref<NSString> &want) {
    return name && want && name->isEqualToString(want);
}

bool FilterMatchPlaces(const Filter &f, const Photo &p) {
    p.need(kFilterValuesPlaceNames);
    const auto &n = p.placeNames;
    Ref<NSString> a = f.stringArg(), b = f.stringArg2();
    switch (f.intArg1()) {
    case 0:
        for (int i : {kPlaceName, kPlaceNeighbourhood, kPlacePointOfInterest, kPlaceAreaOfInterest, kPlaceCity,
                      kPlaceProvince, kPlaceCountry})
            if (n[i] && n[i]->length() > 0) return true;
        return false;
    case 1:
        for (int i : {kPlaceName, kPlaceNeighbourhood, kPlacePointOfInterest, kPlaceAreaOfInterest})
            if (nameEquals(n[i], a)) return true;
        return false;
    case 2: return nameEquals(n[kPlaceCity], a);
    case 3: return nameEquals(n[kPlaceProvince], a);
    case 4: return nameEquals(n[kPlaceCountry], a);
    case 5: return nameEquals(n[kPlaceCity], a) && nameEquals(n[kPlaceProvince], b);
    case 6: return nameEquals(n[kPlaceCity], a) && nameEquals(n[kPlaceCountry], b);
    case 7: p.need(kFilterValuesPosition); return latitudeOf(p) == f.doubleArg1() && longitudeOf(p) == f.doubleArg2();
    default: return false;
    }
}

bool placeKeysHit(const Filter &f, const std::array<Key, 8> &keys) {
    for (Key k : keys) {
        if (f.keySet() ? f.keySet()->count(k) > 0 : (f.keyArg1() != 0 && f.keyArg1() == k)) return true;
    }
    return false;
}

bool userPlaceHit(const Filter &f, Key userPlace) {
    if (f.keySet2()) return f.keySet2()->count(userPlace) > 0;
    return f.keyArg2() != 0 && f.keyArg2() == userPlace;
}

bool FilterMatchPlaceText(const Filter &f, const Photo &p) {
    p.need(kFilterValuesPlaceKeys);
    bool inv = f.searchInvert();
    if (userPlaceHit(f, p.userPlaceKey) || placeKeysHit(f, p.placeKeys)) return !inv;
    if (userPlaceHit(f, p.eventUserPlaceKey)) return !inv;
    return placeKeysHit(f, p.eventPlaceKeys) != inv;
}

}  // namespace

FilterMatchFunc Filter::filterFuncForFilter() const {
    switch (mType) {
    case kFilterDateOld:
    case kFilterPhotoDate:
        if (mOperation == kFilterInRange || mOperation == kFilterInLast || mOperation == kFilterInRange2004)
            return FilterMatchDateRange;
        return FilterMatchDateCompare;
    case kFilterAnyText: return (mTextSearchString || mTextMultiSearch) ? FilterMatchAnyText : FilterMatchNone;
    case kFilterTitle: return mTextSearchString ? FilterMatchTitle : FilterMatchNone;
    case kFilterComments: return mTextSearchString ? FilterMatchComments : FilterMatchNone;
    case kFilterFilename: return mTextSearchString ? FilterMatchFilename : FilterMatchNone;
    case kFilterKeyword: return (mHasKeywordKeys || mKeywordKeys.empty()) ? FilterMatchKeywords : FilterMatchNone;
    case kFilterRoll:
    case kFilterAlbum:
    case kFilterRollLocation:
    case kFilterPhotos:
    case kFilterPhotoAction: return FilterMatchKeySet;
    case kFilterRanking: return mOperation == kFilterEqual ? FilterMatchRankingEqual : FilterMatchRanking;
    case kFilterShutterSpeed: return FilterMatchShutterSpeed;
    case kFilterISO: return FilterMatchISO;
    case kFilterAperture: return FilterMatchAperture;
    case kFilterFocalLength: return FilterMatchFocalLength;
    case kFilterCameraModel: return FilterMatchCameraModel;
    case kFilterFlash: return FilterMatchFlash;
    case kFilterLastImport: return FilterMatchLastImport;
    case kFilterPhotoAttribute: return FilterMatchPhotoAttribute;
    case kFilterLocation: return FilterMatchLocation;
    case kFilterRegion: return FilterMatchRegion;
    case kFilterPeople: return FilterMatchPeople;
    case kFilterPlaces: return FilterMatchPlaces;
    case kFilterPlaceText:
    case kFilterPlace:
    case kFilterCustomPlace: return FilterMatchPlaceText;
    default: return FilterMatchNone;
    }
}
