// Smart albums over the library's photos: the photo values the conditions
// test, and the filter pass of a smart album.
#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumPeopleAndPlaces.h"
#include "Album/FilterSet.h"
#include "Album/KeywordMgr.h"

#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include <algorithm>

namespace {

// The photo's places and its event's: names in the preferred language (the
// event's where the photo has none), keys of both, the event's position.
void fillPlaceNames(FilterPhotoValues &v, KRPhotoInfo *photo) {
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

void fillPlaces(FilterPhotoValues &v, KRPhotoInfo *photo) {
    if (const SqPhotoInfo *r = photo->record()) {
        v.placeKeys = {r->ocean, r->country, r->province, r->county, r->city, r->neighborhood, r->aoi, r->poi};
        v.userPlaceKey = r->namedPlace;
    }
    if (KRRoll *event = photo->roll()) {
        v.eventPlaceKeys = {event->oceanKey(), event->countryKey(),      event->provinceKey(), event->countyKey(),
                            event->cityKey(),  event->neighborhoodKey(), event->aoiKey(),      event->poiKey()};
        v.eventUserPlaceKey = event->namedPlaceKey();
        v.eventLatitude = event->locationLatitude();
        v.eventLongitude = event->locationLongitude();
        v.eventRadius = event->locationRadius();
        v.eventShowsHidden = event->showHiddenPhotos();
    }
}

}  // namespace

FilterPhotoValues FilterPhotoValuesOfPhoto(KRPhotoInfo *photo, KeywordMgr *keywords, uint32_t groups) {
    FilterPhotoValues v;
    if (!photo) return v;
    v.key = photo->key();
    v.date = photo->photoDate();
    v.title = photo->caption();
    v.comments = photo->comments();
    v.fileName = photo->archiveFilename();
    v.cameraModel = photo->cameraModel();
    if (groups & (kFilterValuesKeywords | kFilterValuesKeywordTitles))
        v.keywordKeys = photo->keywordKeys();
    if (groups & kFilterValuesKeywordTitles) {
        for (Key k : v.keywordKeys) {
            auto kw = keywords ? keywords->keywordWithKey(k) : nullptr;
            v.keywordTitles.push_back(kw ? kw->stringValue() : nullptr);
        }
    }
    v.rating = photo->rating();
    v.exposureTime = photo->shutterSpeed();
    v.fNumber = photo->aperture();
    v.focalLength = photo->focalLength();
    v.iso = static_cast<int16_t>(photo->isoSpeedRating());
    v.flash = photo->flash();
    v.eventKey = photo->eventKey();
    v.originalEventKey = photo->originalEventKey();
    v.editState = photo->editState();
    v.visible = photo->isVisible();
    v.shownInLibrary = photo->showInLibrary();
    v.userHidden = photo->isUserHidden();
    v.isMovie = photo->isMovie();
    v.hasRevertableOriginal = photo->hasRevertableOriginal();
    v.latitude = photo->gpsLatitude();
    v.longitude = photo->gpsLongitude();
    if (groups & kFilterValuesPlaceNames) fillPlaceNames(v, photo);
    fillPlaces(v, photo);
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
    const bool faces = set->hasPeopleConditions();
    const uint32_t groups = set->valueGroups();
    auto test = [&](KRPhotoInfo *p) {
        if (!p) return !mFilteringCanceled;
        FilterPhotoValues values = FilterPhotoValuesOfPhoto(p, keywords, groups);
        if (faces) values.hasFaceInsidePhoto = AlbumFaces().hasFaceInsidePhoto(db, values.key);
        if (set->matches(values)) result->add(p->key());
        return !mFilteringCanceled;
    };
    if (mBasePhotos) {
        for (Key k : *mBasePhotos)
            if (!test(db->photoForKey(k))) break;
    } else {
        ImageDBPhotoIterator photos(db);
        while (KRPhotoInfo *p = photos.next())
            if (!test(p)) break;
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
