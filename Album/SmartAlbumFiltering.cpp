// Smart albums over the library's photos: the photo values the conditions
// test, and the filter pass of a smart album.
#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumPeopleAndPlaces.h"
#include "Album/FilterSearchLists.h"
#include "Album/FilterSet.h"
#include "Album/KeywordMgr.h"

#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include <algorithm>

namespace {

// The photo's place names in the preferred language (the event's where the
// photo has none).
void fillPlaceNames(FilterPhotoValues &v, KRPhotoInfo *photo, KeywordMgr *) {
    if (!FilterPhotoMayHavePlaceNames(photo)) return;
    const Ref<NSString> language;  // the preferred one
    auto &n = v.placeNames;
    n[kPlaceName] = photo->placeName(false, true, language);
    n[kPlacePointOfInterest] = photo->poiName(false, language);
    n[kPlaceAreaOfInterest] = photo->aoiName(false, language);
    n[kPlaceNeighbourhood] = photo->neighborhoodName(false, language);
    n[kPlaceCity] = photo->cityName(false, true, language);
    n[kPlaceCounty] = photo->countyName(false, true, language);
    n[kPlaceProvince] = photo->provinceName(false, true, language);
    n[kPlaceCountry] = photo->countryName(false, true, language);
}

// The photo's place keys and its event's.
void fillPlaceKeys(FilterPhotoValues &v, KRPhotoInfo *photo, KeywordMgr *) {
    if (const SqPhotoInfo *r = photo->record()) {
        v.placeKeys = {r->ocean, r->country, r->province, r->county, r->city, r->neighborhood, r->aoi, r->poi};
        v.userPlaceKey = r->namedPlace;
    }
    if (KRRoll *event = photo->roll()) {
        v.eventPlaceKeys = {event->oceanKey(), event->countryKey(),      event->provinceKey(), event->countyKey(),
                            event->cityKey(),  event->neighborhoodKey(), event->aoiKey(),      event->poiKey()};
        v.eventUserPlaceKey = event->namedPlaceKey();
    }
}

// The photo's position and its event's.
void fillPosition(FilterPhotoValues &v, KRPhotoInfo *photo, KeywordMgr *) {
    v.latitude = photo->gpsLatitude();
    v.longitude = photo->gpsLongitude();
    if (KRRoll *event = photo->roll()) {
        v.eventLatitude = event->locationLatitude();
        v.eventLongitude = event->locationLongitude();
        v.eventRadius = event->locationRadius();
    }
}

void fillKeywords(FilterPhotoValues &v, KRPhotoInfo *photo, KeywordMgr *) { photo->copyKeywordKeys(v.keywordKeys); }

void fillKeywordTitles(FilterPhotoValues &v, KRPhotoInfo *photo, KeywordMgr *keywords) {
    if (v.keywordKeys.empty()) photo->copyKeywordKeys(v.keywordKeys);
    for (Key k : v.keywordKeys) {
        auto kw = keywords ? keywords->keywordWithKey(k) : nullptr;
        v.keywordTitles.push_back(kw ? kw->stringValue() : nullptr);
    }
}

void fillTexts(FilterPhotoValues &v, KRPhotoInfo *photo, KeywordMgr *) {
    v.title = photo->caption();
    v.comments = photo->comments();
    v.fileName = photo->archiveFilename();
}

void fillDate(FilterPhotoValues &v, KRPhotoInfo *photo, KeywordMgr *) { v.date = photo->photoDate(); }
void fillRating(FilterPhotoValues &v, KRPhotoInfo *photo, KeywordMgr *) { v.rating = photo->rating(); }

void fillCamera(FilterPhotoValues &v, KRPhotoInfo *photo, KeywordMgr *) {
    v.cameraModel = photo->cameraModel();
    v.exposureTime = photo->shutterSpeed();
    v.fNumber = photo->aperture();
    v.focalLength = photo->focalLength();
    v.iso = static_cast<int16_t>(photo->isoSpeedRating());
    v.flash = photo->flash();
}

void fillEvent(FilterPhotoValues &v, KRPhotoInfo *photo, KeywordMgr *) {
    v.eventKey = photo->eventKey();
    v.originalEventKey = photo->originalEventKey();
}

void fillState(FilterPhotoValues &v, KRPhotoInfo *photo, KeywordMgr *) {
    v.editState = photo->editState();
    v.visible = photo->isVisible();
    v.shownInLibrary = photo->showInLibrary();
    v.userHidden = photo->isUserHidden();
    v.isMovie = photo->isMovie();
    v.hasRevertableOriginal = photo->hasRevertableOriginal();
    if (KRRoll *event = photo->roll()) v.eventShowsHidden = event->showHiddenPhotos();
}

// Which values each group's filler sets. The keyword keys come before their titles.
constexpr struct {
    uint32_t group;
    void (*fill)(FilterPhotoValues &, KRPhotoInfo *, KeywordMgr *);
} kFillers[] = {
    {kFilterValuesTexts, fillTexts},
    {kFilterValuesDate, fillDate},
    {kFilterValuesRating, fillRating},
    {kFilterValuesCamera, fillCamera},
    {kFilterValuesEvent, fillEvent},
    {kFilterValuesState, fillState},
    {kFilterValuesPosition, fillPosition},
    {kFilterValuesPlaceKeys, fillPlaceKeys},
    {kFilterValuesKeywords, fillKeywords},
    {kFilterValuesKeywordTitles, fillKeywordTitles},
    {kFilterValuesPlaceNames, fillPlaceNames},
};

void fillGroups(FilterPhotoValues &v, KRPhotoInfo *photo, KeywordMgr *keywords, uint32_t groups) {
    for (const auto &filler : kFillers)
        if (groups & filler.group) filler.fill(v, photo, keywords);
}

// The photo a pass is at: its values are read when a condition asks for
// them, the faces from the library's face store.
class PhotoValueSource final : public FilterValueSource {
public:
    PhotoValueSource(ImageDB *db, KeywordMgr *keywords) : mDB(db), mKeywords(keywords) {}
    void fill(FilterPhotoValues &values, uint32_t groups) const override {
        if (!mPhoto) return;
        fillGroups(values, mPhoto, mKeywords, groups);
        if (groups & kFilterValuesFaces) values.hasFaceInsidePhoto = AlbumFaces().hasFaceInsidePhoto(mDB, values.key);
    }
    // The next photo: its key, every group left for the conditions to ask.
    void fillValues(FilterPhotoValues &values, KRPhotoInfo *photo, uint32_t groups) {
        mPhoto = photo;
        FilterPhotoValuesFill(values, photo, mKeywords, 0);
        values.source = this;
        values.pendingGroups = groups;
    }
    // The next photo of the search lists: its key, keyword keys and folded
    // texts from the lists (and no place names where it can have none), the
    // other groups left for the conditions to ask of the photo object.
    void fillValues(FilterPhotoValues &values, const FilterSearchLists &lists, const FilterSearchLists::Photo &photo,
                    uint32_t groups) {
        mPhoto = photo.object;
        FilterPhotoValuesFill(values, nullptr, mKeywords, 0);
        values.key = photo.key;
        uint32_t given = kFilterValuesKeywords;
        if (groups & (kFilterValuesKeywords | kFilterValuesKeywordTitles)) {
            const std::span<const Key> keys = lists.keywordKeys(photo);
            values.keywordKeys.assign(keys.begin(), keys.end());
        }
        if (!photo.mayHavePlaceNames) given |= kFilterValuesPlaceNames;
        values.foldedTexts = photo.foldedTexts;
        for (int i = 0; i < FilterSearchLists::kTextFields; ++i) values.folded[size_t(i)] = lists.foldedText(photo, i);
        values.source = this;
        values.pendingGroups = groups & ~given;
    }

private:
    ImageDB *mDB;
    KeywordMgr *mKeywords;
    KRPhotoInfo *mPhoto = nullptr;
};

// The photos of the keys (nil for a key without one), looked up before the
// pass so that the lookups do not wait on each other.
std::vector<KRPhotoInfo *> photosOfKeys(ImageDB *db, const std::vector<Key> &keys) {
    std::vector<KRPhotoInfo *> photos;
    photos.reserve(keys.size());
    for (Key k : keys) photos.push_back(db->photoForKey(k));
    return photos;
}

// Every photo of the library, in the library's order.
std::vector<KRPhotoInfo *> libraryPhotos(ImageDB *db) {
    std::vector<KRPhotoInfo *> photos;
    ImageDBPhotoIterator all(db);
    while (KRPhotoInfo *p = all.next()) photos.push_back(p);
    return photos;
}

}  // namespace

void FilterPhotoValuesFill(FilterPhotoValues &v, KRPhotoInfo *photo, KeywordMgr *keywords, uint32_t groups) {
    // Back to the defaults, the lists keeping their storage for the next photo.
    std::vector<Key> keys = std::move(v.keywordKeys);
    std::vector<Ref<NSString>> titles = std::move(v.keywordTitles);
    keys.clear();
    titles.clear();
    v = FilterPhotoValues{};
    v.keywordKeys = std::move(keys);
    v.keywordTitles = std::move(titles);
    if (!photo) return;
    v.key = photo->key();
    fillGroups(v, photo, keywords, groups);
}

FilterPhotoValues FilterPhotoValuesOfPhoto(KRPhotoInfo *photo, KeywordMgr *keywords, uint32_t groups) {
    FilterPhotoValues v;
    FilterPhotoValuesFill(v, photo, keywords, groups);
    return v;
}

namespace {

// Every photo of the events of the taken photos joins them (once), event by event.
void gatherRollMembers(ImageDB *db, const Ref<KeyMgr> &taken) {
    std::vector<Key> events;
    for (Key k : taken->keys())
        if (KRPhotoInfo *p = db->photoForKey(k); p && p->eventKey() &&
                                                 std::find(events.begin(), events.end(), p->eventKey()) == events.end())
            events.push_back(p->eventKey());
    for (Key e : events)
        if (KRRoll *roll = db->rollForKey(e))
            for (int32_t i = 0; i < roll->count(); ++i)
                if (KRPhotoInfo *p = roll->photoAtIndex(i); p && !taken->hasKey(p->key())) taken->add(p->key());
}

}  // namespace

void FilterAlbum::_ensureFilterSubsets() {
    if (!mFilters || mFilterSubsets) return;
    std::vector<Ref<Filter>> conditions;
    for (const id &o : *mFilters) conditions.push_back(kr_cast<Filter>(o));
    mFilterSubsets = std::make_shared<FilterSet>(conditions, matchAllFilters());
}

void FilterAlbum::setBasePhotos(std::optional<std::vector<Key>> keys) {
    if (mDB) mDB->requireTransaction();
    mBasePhotos = std::move(keys);
}

bool FilterAlbum::removePhoto(Key key) {
    if (mBasePhotos) std::erase(*mBasePhotos, key);
    return Album::removePhoto(key);
}

bool FilterAlbum::filterPhotos(AlbumMgr &mgr) {
    ImageDB *db = mgr.imageDB();
    if (!db || !mFilters || mFilters->count() == 0 || mFilteringCanceled) return false;
    _ensureFilterSubsets();
    std::shared_ptr<FilterSet> set = mFilterSubsets;
    if (set->isEmpty()) return false;
    set->setMatchAll(matchAllFilters());
    db->beginTransaction();
    mInFilterPass = true;
    set->prepare(&mgr);
    auto result = KeyMgr::keyMgr();
    KeywordMgr *keywords = mgr.keywordMgr();
    const uint32_t groups = set->valueGroups();
    FilterPhotoValues values;
    PhotoValueSource source(db, keywords);
    auto test = [&](KRPhotoInfo *p) {
        if (!p) return !mFilteringCanceled;
        source.fillValues(values, p, groups);
        if (set->matches(values)) result->add(p->key());
        return !mFilteringCanceled;
    };
    // A pass over most of the library reads the search lists (made again
    // when a writer moved the library since); a smaller one, the photos.
    const bool most = !mBasePhotos || mBasePhotos->size() * 2 >= db->photoCount();
    if (std::shared_ptr<const FilterSearchLists> lists = mgr.searchLists(most)) {
        auto testListed = [&](const FilterSearchLists::Photo &p) {
            source.fillValues(values, *lists, p, groups);
            if (set->matches(values)) result->add(p.key);
            return !mFilteringCanceled;
        };
        if (!mBasePhotos) {
            for (size_t i = 0; i < lists->count(); ++i)
                if (!testListed(lists->photo(i))) break;
        } else {
            size_t next = 0;
            for (Key k : *mBasePhotos) {
                std::optional<size_t> at = lists->indexOfKey(k, next);
                if (at) next = *at + 1;
                // A photo the lists do not hold is read as it stands.
                if (!(at ? testListed(lists->photo(*at)) : test(db->photoForKey(k)))) break;
            }
        }
    } else {
        const std::vector<KRPhotoInfo *> photos = mBasePhotos ? photosOfKeys(db, *mBasePhotos) : libraryPhotos(db);
        for (size_t i = 0; i < photos.size(); ++i) {
            FilterPrefetchAhead(photos, i);
            if (!test(photos[i])) break;
        }
    }
    bool install = !mFilteringCanceled;
    if (install) {
        if (keepRollsTogether()) gatherRollMembers(db, result);
        mNeedsToFilter = false;
        // The parent folder's counts, the changes and the library's
        // announcement of the refiltered album follow from the new list.
        _installPhotos(result->keys());
    }
    mInFilterPass = false;
    db->endTransaction();
    return install;
}
