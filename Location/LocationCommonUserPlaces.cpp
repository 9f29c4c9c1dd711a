// Assignments of a saved (user) place to a photo or an event, and the search
// dictionary of an event.
#include "Location/LocationCommon.h"
#include "Import/ICObject.h"

#include "SqDB/SqDB.h"
#include "Utils/PlaceGeometry.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRImageServices.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include <array>

namespace {

using PlaceKeys = LocationCommon::PlaceKeys;

PlaceKeys keysOf(const SqUserPlace *u) {
    return {u->ocean, u->country, u->province, u->county, u->city, u->neighborhood, u->aoi, u->poi};
}

SqUserPlace *userPlace(KRLibraryStore *db, uint32_t key) {
    SqDB *sq = db ? db->sqDB() : nullptr;
    return sq && key ? sq->userPlaceForKey(key) : nullptr;
}

void putName(const Ref<NSMutableDictionary> &dict, const char *key, const Ref<NSString> &name) {
    dict->setObject(name ? name : NSString::string(), NSString::stringWithUTF8String(key));
}

void setPhotoKeys(KRPhotoInfo *photo, const PlaceKeys &k) { LocationCommon::setPlaceKeys(photo, k); }
void setEventKeys(KRRoll *event, const PlaceKeys &k) { LocationCommon::setPlaceKeys(event, k); }

}  // namespace

void LocationCommon::setPlaceKeys(KRPhotoInfo *photo, const PlaceKeys &k) {
    photo->setOceanKey(k[0], true, false);
    photo->setCountryKey(k[1], true, false);
    photo->setProvinceKey(k[2], true, false);
    photo->setCountyKey(k[3], true, false);
    photo->setCityKey(k[4], true, false);
    photo->setNeighborhoodKey(k[5], true, false);
    photo->setAoiKey(k[6], true, false);
    photo->setPoiKey(k[7], true, false);
}

void LocationCommon::setPlaceKeys(KRRoll *event, const PlaceKeys &k) {
    void (KRRoll::*setters[8])(uint32_t) = {&KRRoll::setOceanKey, &KRRoll::setCountryKey,      &KRRoll::setProvinceKey,
                                            &KRRoll::setCountyKey, &KRRoll::setCityKey, &KRRoll::setNeighborhoodKey,
                                            &KRRoll::setAoiKey,    &KRRoll::setPoiKey};
    for (size_t i = 0; i < 8; ++i) (event->*setters[i])(k[i]);
}

void LocationCommon::setLocationForPhoto(KRPhotoInfo *photo, uint32_t userPlaceKey) {
    KRLibraryStore *db = photo ? photo->database() : nullptr;
    if (!db || !photo->record()) return;
    if (SqUserPlace *place = userPlace(db, userPlaceKey)) {
        db->beginWriteTransaction();
        SqPhotoInfoSetNamedPlace(photo->record(), userPlaceKey);
        photo->setGpsLatitude(place->latitude, true);
        photo->setGpsLongitude(place->longitude, true);
        setPhotoKeys(photo, keysOf(place));
        db->endTransaction();
        return;
    }
    if (userPlaceKey) return;
    // Clearing: the caller holds the transaction.
    SqPhotoInfoSetNamedPlace(photo->record(), 0);
    photo->setGpsLatitude(kNoPositionMarker, true);
    photo->setGpsLongitude(kNoPositionMarker, true);
    setPhotoKeys(photo, PlaceKeys{});
    Ref<KRImageMetadata> metadata = photo->userData();
    if (metadata && metadata->gpsLatitude() != kNoPositionMarker) {
        photo->setGpsLatitude(metadata->gpsLatitude(), true);
        photo->setGpsLongitude(metadata->gpsLongitude(), true);
    }
}

void LocationCommon::setLocationForRoll(KRRoll *event, uint32_t userPlaceKey) {
    KRLibraryStore *db = event ? event->database() : nullptr;
    if (!db || !event->record()) return;
    SqUserPlace *place = userPlace(db, userPlaceKey);
    if (!place && userPlaceKey) return;
    db->beginWriteTransaction();
    SqEventSetNamedPlace(event->record(), place ? userPlaceKey : 0);
    event->setLocationLatitude(place ? place->latitude : double(float(kNoPositionMarker)));
    event->setLocationLongitude(place ? place->longitude : double(float(kNoPositionMarker)));
    event->setLocationRadius(place ? place->radius : 0);
    setEventKeys(event, place ? keysOf(place) : PlaceKeys{});
    db->endTransaction();
}

Ref<NSMutableDictionary> LocationCommon::searchDictFromRoll(KRRoll *event) {
    if (!event) return nullptr;
    auto dict = NSMutableDictionary::dictionary();
    Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
    if (event->locationLatitude() != 0)
        dict->setObject(NSNumber::numberWithDouble(event->locationLatitude()), "latitude"_ns);
    if (event->locationLongitude() != 0)
        dict->setObject(NSNumber::numberWithDouble(event->locationLongitude()), "longitude"_ns);
    putName(dict, "LocalityName", event->cityName(true, language));
    putName(dict, "SubAdministrativeAreaName", event->countyName(true, language));
    putName(dict, "AdministrativeAreaName", event->provinceName(true, language));
    putName(dict, "CountryNameCode", event->countryName(true, language));
    putName(dict, "location", event->placeName(true, language));
    putName(dict, "Person", event->placeName(true, language));
    dict->setObject(NSNumber::numberWithUnsignedInt(event->key()), "image query"_ns);
    return dict;
}

void LocationCommon::setLocationForDevicePhoto(KRPhotoInfo *photo, const Ref<NSDictionary> &dict,
                                               const Ref<NSString> &name, bool preserveExistingData) {
    KRLibraryStore *db = photo ? photo->database() : nullptr;
    if (!db) return;
    auto text = [&dict](const char *key) {
        return dict ? kr_cast<NSString>(dict->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    };
    db->beginWriteTransaction();
    if (auto device = kr_cast<ICObject>(photo->cameraObject())) {
        if (name || !preserveExistingData) device->setLocationName(name);
        if (Ref<NSString> city = text("LocalityName"); city || !preserveExistingData) device->setLocationCity(city);
        if (Ref<NSString> state = text("AdministrativeAreaName"); state || !preserveExistingData)
            device->setLocationState(state);
    }
    photo->addPendingChanges(0, 512);
    photo->sendPendingChanges();
    db->endTransaction();
}
