#include "Location/LocationManagerController.h"

#include "DB/ImageDB.h"
#include "Location/LocationCommon.h"
#include "SqDB/SqDB.h"
#include "Utils/PlaceGeometry.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/AppKit/NSAlert.h"

#include <vector>


namespace {

using Setter = int (*)(SqUserPlace *, uint32_t);

// The record column a hierarchy entity of each type goes to (oceans go nowhere).
Setter columnForType(int type) {
    switch (type) {
    case 1: return SqUserPlaceSetCountry;
    case 2: return SqUserPlaceSetProvince;
    case 4: return SqUserPlaceSetCounty;
    case 16: return SqUserPlaceSetCity;
    case 43: return SqUserPlaceSetNeighborhood;
    case 45: return SqUserPlaceSetAoi;
    case 47: return SqUserPlaceSetPoi;
    default: return nullptr;
    }
}

float floatIn(const Ref<NSDictionary> &d, const char *key) {
    auto n = kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key)));
    return n ? n->floatValue() : 0;
}

Ref<NSString> textIn(const Ref<NSDictionary> &d, const char *key) {
    return kr_cast<NSString>(d->objectForKey(NSString::stringWithUTF8String(key)));
}

Ref<NSString> orEmpty(const Ref<NSString> &s) { return s ? s : ""_ns; }

}  // namespace

SqUserPlace *LocationManagerController::savedRecord(const Ref<LocationSearchResult> &result) const {
    if (!result || !result->sqUserPlaceKey() || !mImageDB || !mImageDB->sqDB()) return nullptr;
    return mImageDB->sqDB()->userPlaceForKey(result->sqUserPlaceKey());
}

void LocationManagerController::setHierarchyColumns(SqUserPlace *place, const Ref<GeoHierarchy> &hierarchy) {
    LocationCommon::addGeoHierarchy(hierarchy, mImageDB);
    for (const id &item : *hierarchy->geoTypes()) {
        auto entity = kr_cast<GeoType>(item);
        Setter set = entity ? columnForType(entity->type()) : nullptr;
        const uint32_t key = set ? LocationCommon::getPrimaryKeyForGeoType(entity, mImageDB) : 0;
        if (key) set(place, key);
    }
}

SqUserPlace *LocationManagerController::createUserPlaceForLocationSearchResult(const Ref<LocationSearchResult> &result) {
    if (!result || !mImageDB || !mImageDB->sqDB() || !result->placeDictionary()) return nullptr;
    const Ref<NSMutableDictionary> &d = result->placeDictionary();
    mImageDB->beginWriteTransaction();
    SqUserPlace *place = SqUserPlaceCreate();
    SqUserPlaceSetName(place, textIn(d, "Person"));
    SqUserPlaceSetDescription(place, textIn(d, "DisplayString"));
    SqUserPlaceSetLatitude(place, floatIn(d, "latitude"));
    SqUserPlaceSetLongitude(place, floatIn(d, "longitude"));
    SqUserPlaceSetRadius(place, floatIn(d, "radius"));
    if (result->geoHierarchy()) setHierarchyColumns(place, result->geoHierarchy());
    const bool added = mImageDB->sqDB()->addUserPlace(place, true);
    result->setSqUserPlaceKey(added && place->tag == kSqUserPlaceTag ? uint32_t(place->primaryKey) : 0);
    mImageDB->endTransaction();
    return place;
}

void LocationManagerController::setName(const Ref<NSString> &name, const Ref<LocationSearchResult> &result) {
    if (!result || !result->placeDictionary()) return;
    result->placeDictionary()->setObject(orEmpty(name), "Person"_ns);
    if (!result->sqUserPlaceKey() || !mImageDB) return;
    mImageDB->beginWriteTransaction();
    if (SqUserPlace *place = savedRecord(result)) SqUserPlaceSetName(place, name);
    mImageDB->endTransaction();
}

void LocationManagerController::setDescription(const Ref<NSString> &description,
                                               const Ref<LocationSearchResult> &result) {
    if (!result || !result->placeDictionary()) return;
    result->placeDictionary()->setObject(orEmpty(description), "DisplayString"_ns);
    if (!result->sqUserPlaceKey() || !mImageDB) return;
    mImageDB->beginWriteTransaction();
    if (SqUserPlace *place = savedRecord(result)) SqUserPlaceSetDescription(place, description);
    mImageDB->endTransaction();
}

void LocationManagerController::setLatitude(float latitude, float longitude, float radius,
                                            const Ref<LocationSearchResult> &result) {
    if (!result || !result->placeDictionary() || !PlaceIsValidPosition(latitude, longitude)) return;
    const Ref<NSMutableDictionary> &d = result->placeDictionary();
    d->setObject(NSNumber::numberWithFloat(latitude), "latitude"_ns);
    d->setObject(NSNumber::numberWithFloat(longitude), "longitude"_ns);
    d->setObject(NSNumber::numberWithFloat(radius), "radius"_ns);
    if (!result->sqUserPlaceKey() || !mImageDB) return;
    mImageDB->beginWriteTransaction();
    if (SqUserPlace *place = savedRecord(result)) {
        SqUserPlaceSetLatitude(place, latitude);
        SqUserPlaceSetLongitude(place, longitude);
        SqUserPlaceSetRadius(place, radius);
    }
    mImageDB->endTransaction();
}

// The place's position and places go to every loaded photo and event assigned to it.
void LocationManagerController::applyToAssigned(SqUserPlace *place) {
    SqDB *sq = mImageDB->sqDB();
    std::vector<SqPhotoInfo *> photos;
    sq->findPhotoInfosWhereNamedPlace(uint32_t(place->primaryKey), photos);
    for (SqPhotoInfo *record : photos) {
        KRPhotoInfo *photo = mImageDB->photoForUID(record->uid);
        if (!photo) continue;
        photo->setGpsLatitude(place->latitude, true);
        photo->setGpsLongitude(place->longitude, true);
        photo->setOceanKey(place->ocean, true, false);
        photo->setCountryKey(place->country, true, false);
        photo->setProvinceKey(place->province, true, false);
        photo->setCountyKey(place->county, true, false);
        photo->setCityKey(place->city, true, false);
        photo->setNeighborhoodKey(place->neighborhood, true, false);
        photo->setAoiKey(place->aoi, true, false);
        photo->setPoiKey(place->poi, true, false);
    }
    std::vector<SqEvent *> events;
    sq->findEventsWhereNamedPlace(uint32_t(place->primaryKey), events);
    for (SqEvent *record : events) {
        KRRoll *event = mImageDB->rollForUID(record->uid);
        if (!event) continue;
        event->setLocationLatitude(place->latitude);
        event->setLocationLongitude(place->longitude);
        event->setLocationRadius(place->radius);
        event->setOceanKey(place->ocean);
        event->setCountryKey(place->country);
        event->setProvinceKey(place->province);
        event->setCountyKey(place->county);
        event->setCityKey(place->city);
        event->setNeighborhoodKey(place->neighborhood);
        event->setAoiKey(place->aoi);
        event->setPoiKey(place->poi);
    }
}

void LocationManagerController::setGeoHierarchy(const Ref<GeoHierarchy> &hierarchy,
                                                const Ref<LocationSearchResult> &result) {
    if (result) result->setGeoHierarchy(hierarchy);
    if (!hierarchy || !result || !result->sqUserPlaceKey() || !mImageDB) return;
    mImageDB->beginWriteTransaction();
    if (SqUserPlace *place = savedRecord(result)) {
        setHierarchyColumns(place, hierarchy);
        applyToAssigned(place);
    }
    mImageDB->endTransaction();
}

bool LocationManagerController::removeUserPlaceForLocationSearchResult(const Ref<LocationSearchResult> &result) {
    if (!mImageDB) return false;
    mImageDB->beginTransaction();
    SqUserPlace *place = savedRecord(result);
    std::vector<SqPhotoInfo *> photos;
    std::vector<SqEvent *> events;
    if (place) {
        mImageDB->sqDB()->findPhotoInfosWhereNamedPlace(uint32_t(place->primaryKey), photos);
        mImageDB->sqDB()->findEventsWhereNamedPlace(uint32_t(place->primaryKey), events);
    }
    mImageDB->endTransaction();
    if (!place) return false;
    if (!photos.empty() || !events.empty()) {
        const char *message = events.empty() ? "LoactionAssignedToSomePhotos" : "LoactionAssignedToEventsAndPhotos";
        auto text = [](const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); };
        if (NSRunAlertPanel(text("RemoveLocationDialog"), text(message), text("LocationDeletePlace"), text("Cancel"),
                            nullptr) != NSAlertDefaultReturn)
            return false;
    }
    mImageDB->beginWriteTransaction();
    for (SqPhotoInfo *photo : photos) SqPhotoInfoSetNamedPlace(photo, 0);
    for (SqEvent *event : events) SqEventSetNamedPlace(event, 0);
    if (mImageDB->sqDB()->removeUserPlace(place)) SqUserPlaceFree(place);  // a removed record is the caller's
    mImageDB->endTransaction();
    result->setSqUserPlaceKey(0);
    return true;
}

Ref<NSMutableDictionary> LocationManagerController::placeDictionaryForSqUserPlace(SqUserPlace *place) {
    auto d = NSMutableDictionary::dictionary();
    if (!place) return d;
    const bool tagged = place->tag == kSqUserPlaceTag;
    d->setObject(orEmpty(place->name), "Person"_ns);
    d->setObject(orEmpty(place->description), "DisplayString"_ns);
    d->setObject(NSNumber::numberWithFloat(tagged ? float(place->latitude) : 0.0f), "latitude"_ns);
    d->setObject(NSNumber::numberWithFloat(tagged ? float(place->longitude) : 0.0f), "longitude"_ns);
    d->setObject(NSNumber::numberWithFloat(tagged ? float(place->radius) : 0.0f), "radius"_ns);
    return d;
}

NSUInteger LocationManagerController::loadSavedUserLocations(uint32_t selectKey) {
    if (!mImageDB || !mImageDB->sqDB()) return 0;
    mImageDB->beginTransaction();
    std::vector<SqUserPlace *> places;
    mImageDB->sqDB()->allUserPlaces(places);
    for (SqUserPlace *place : places) {
        auto result = LocationSearchResult::searchResultWithPlaceDictionary(placeDictionaryForSqUserPlace(place));
        result->setSqUserPlaceKey(uint32_t(place->primaryKey));
        mSavedLocations->addObject(result);
    }
    mImageDB->endTransaction();
    mSavedLocations = NSMutableArray::arrayWithArray(mSavedLocations->sortedArrayUsingComparator([](const id &a, const id &b) {
        return kr_cast<LocationSearchResult>(a)->locationNameCaseInsensitiveCompare(kr_cast<LocationSearchResult>(b));
    }));
    for (NSUInteger row = 0; selectKey && row < mSavedLocations->count(); ++row)
        if (kr_cast<LocationSearchResult>(mSavedLocations->objectAtIndex(row))->sqUserPlaceKey() == selectKey) return row;
    return 0;
}
