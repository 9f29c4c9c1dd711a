// Place assignments between photos or events and location dictionaries, and
// from geocoder hierarchies.
#include "Location/LocationCommon.h"

#include "SqDB/SqDB.h"
#include "Utils/PlaceGeometry.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include <array>
#include <cstdlib>

namespace {

// A dictionary value read through its number (a text's leading number; anything else 0).
double numberIn(const Ref<NSDictionary> &dict, const char *key, double absent) {
    id value = dict ? dict->objectForKey(NSString::stringWithUTF8String(key)) : nullptr;
    if (!value) return absent;
    if (auto n = kr_cast<NSNumber>(value)) return n->doubleValue();
    if (auto s = kr_cast<NSString>(value)) return s->doubleValue();
    return 0;
}

uint32_t keyIn(const Ref<NSDictionary> &dict, const char *key) {
    double v = numberIn(dict, key, 0);
    return v > 0 && v <= 4294967295.0 ? uint32_t(v) : 0;
}

void putKey(const Ref<NSMutableDictionary> &dict, const char *key, uint32_t value) {
    if (value) dict->setObject(NSNumber::numberWithInt(int(value)), NSString::stringWithUTF8String(key));
}

void putNumber(const Ref<NSMutableDictionary> &dict, const char *key, double value) {
    if (value != 0) dict->setObject(NSNumber::numberWithDouble(value), NSString::stringWithUTF8String(key));
}

void putName(const Ref<NSMutableDictionary> &dict, const char *key, const Ref<NSString> &name) {
    dict->setObject(name ? name : NSString::string(), NSString::stringWithUTF8String(key));
}

// The nine keys of a location dictionary in the order the records take them.
std::array<uint32_t, 9> keysOf(const Ref<NSDictionary> &d) {
    return {keyIn(d, "user place id"), keyIn(d, "ocean id"), keyIn(d, "country id"), keyIn(d, "state id"),
            keyIn(d, "county id"), keyIn(d, "city id"), keyIn(d, "neighborhood id"), keyIn(d, "aoi id"),
            keyIn(d, "poi id")};
}

// The record columns a location dictionary writes, in their order: position,
// named place, ocean, country, province, county, city, neighborhood, area and
// point of interest.
template <class Record>
struct RecordColumns {
    int (*latitude)(Record *, double);
    int (*longitude)(Record *, double);
    int (*keys[9])(Record *, uint32_t);
};

template <class Record, class GetRecord>
void writeRecord(KRLibraryStore *db, GetRecord record, const RecordColumns<Record> &columns, const Ref<NSDictionary> &dict) {
    if (!db) return;
    const std::array<uint32_t, 9> keys = keysOf(dict);
    db->beginWriteTransaction();
    if (Record *r = record()) {
        columns.latitude(r, numberIn(dict, "latitude", kNoPositionMarker));
        columns.longitude(r, numberIn(dict, "longitude", kNoPositionMarker));
        for (size_t i = 0; i < 9; ++i) columns.keys[i](r, keys[i]);
    }
    db->endTransaction();
}

// The key of the lowest entity of a type, storing a bare record when needed; 0 without one.
uint32_t keyOfType(const Ref<GeoHierarchy> &hierarchy, int type, KRLibraryStore *db) {
    Ref<GeoType> entity = hierarchy->geoTypeOfType(type);
    return entity ? LocationCommon::getPrimaryKeyForGeoType(entity, db) : 0;
}

}  // namespace

Ref<NSMutableDictionary> LocationCommon::_locationDictFromPhoto(KRPhotoInfo *photo, bool inherit) {
    if (!photo) return nullptr;
    auto dict = NSMutableDictionary::dictionary();
    Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
    double lat = inherit ? photo->gpsLatitudeOrEvent() : photo->gpsLatitude();
    double lon = inherit ? photo->gpsLongitudeOrEvent() : photo->gpsLongitude();
    putNumber(dict, "latitude", lat);
    putNumber(dict, "longitude", lon);
    putName(dict, "LocalityName", photo->cityName(true, true, language));
    putName(dict, "SubAdministrativeAreaName", photo->countyName(true, true, language));
    putName(dict, "AdministrativeAreaName", photo->provinceName(true, true, language));
    putName(dict, "CountryNameCode", photo->countryName(true, true, language));
    putName(dict, "location", photo->placeName(true, true, language));
    putKey(dict, "poi id", photo->poiKeyOrEvent(false));
    putKey(dict, "aoi id", photo->aoiKeyOrEvent(false));
    putKey(dict, "neighborhood id", photo->neighborhoodKeyOrEvent(false));
    putKey(dict, "city id", photo->cityKeyOrEvent(false));
    putKey(dict, "county id", photo->countyKeyOrEvent(false));
    putKey(dict, "state id", photo->provinceKeyOrEvent(false));
    putKey(dict, "country id", photo->countryKeyOrEvent(false));
    putKey(dict, "ocean id", photo->oceanKeyOrEvent(false));
    putKey(dict, "user place id", photo->namedPlaceKeyOrEvent(false));
    dict->setObject(NSNumber::numberWithUnsignedInt(photo->key()), "image query"_ns);
    return dict;
}

Ref<NSMutableDictionary> LocationCommon::locationDictFromPhoto(KRPhotoInfo *photo) {
    return _locationDictFromPhoto(photo, false);
}

Ref<NSMutableDictionary> LocationCommon::inheritedlocationDictFromPhoto(KRPhotoInfo *photo) {
    return _locationDictFromPhoto(photo, true);
}

Ref<NSMutableDictionary> LocationCommon::searchDictFromPhoto(KRPhotoInfo *photo) {
    auto dict = locationDictFromPhoto(photo);
    if (dict) putName(dict, "Person", photo->placeName(true, true, PreferenceKeys::preferredLanguageCode()));
    return dict;
}

Ref<NSMutableDictionary> LocationCommon::locationForiegnKeyDictFromPhoto(KRPhotoInfo *photo) {
    SqPhotoInfo *r = photo ? photo->record() : nullptr;
    if (!r) return nullptr;
    auto dict = NSMutableDictionary::dictionary();
    putKey(dict, "OceanCode", r->ocean);
    putKey(dict, "CountryNameCode", r->country);
    putKey(dict, "AdministrativeAreaName", r->province);
    putKey(dict, "SubAdministrativeAreaName", r->county);
    putKey(dict, "LocalityName", r->city);
    putKey(dict, "neighborhood id", r->neighborhood);
    putKey(dict, "aoi id", r->aoi);
    putKey(dict, "poi id", r->poi);
    putKey(dict, "user place id", r->namedPlace);
    putNumber(dict, "latitude", r->gpsLatitude);
    putNumber(dict, "longitude", r->gpsLongitude);
    return dict;
}

Ref<NSMutableDictionary> LocationCommon::locationDictFromRoll(KRRoll *event) {
    SqEvent *r = event ? event->record() : nullptr;
    if (!r) return nullptr;
    auto dict = NSMutableDictionary::dictionary();
    const std::pair<const char *, const char *> both[] = {{"OceanCode", "ocean id"}, {"CountryNameCode", "country id"},
                                                          {"AdministrativeAreaName", "state id"},
                                                          {"SubAdministrativeAreaName", "county id"},
                                                          {"LocalityName", "city id"}};
    const uint32_t values[] = {r->ocean, r->country, r->province, r->county, r->city};
    for (size_t i = 0; i < 5; ++i) putKey(dict, both[i].first, values[i]), putKey(dict, both[i].second, values[i]);
    putKey(dict, "neighborhood id", r->neighborhood);
    putKey(dict, "aoi id", r->aoi);
    putKey(dict, "poi id", r->poi);
    putKey(dict, "user place id", r->namedPlace);
    putNumber(dict, "latitude", r->locationLatitude);
    putNumber(dict, "longitude", r->locationLongitude);
    putNumber(dict, "radius", r->locationRadius);
    dict->setObject(NSString::stringWithFormat("Event %i", int(event->key())), "image query"_ns);
    return dict;
}

void LocationCommon::setLocationForPhoto(KRPhotoInfo *photo, const Ref<NSDictionary> &dict) {
    static const RecordColumns<SqPhotoInfo> columns{
        SqPhotoInfoSetGpsLatitude,
        SqPhotoInfoSetGpsLongitude,
        {SqPhotoInfoSetNamedPlace, SqPhotoInfoSetOcean, SqPhotoInfoSetCountry, SqPhotoInfoSetProvince, SqPhotoInfoSetCounty,
         SqPhotoInfoSetCity, SqPhotoInfoSetNeighborhood, SqPhotoInfoSetAoi, SqPhotoInfoSetPoi}};
    if (photo) writeRecord(photo->database(), [photo] { return photo->record(); }, columns, dict);
}

void LocationCommon::setLocationForRoll(KRRoll *event, const Ref<NSDictionary> &dict) {
    static const RecordColumns<SqEvent> columns{
        SqEventSetLocationLatitude,
        SqEventSetLocationLongitude,
        {SqEventSetNamedPlace, SqEventSetOcean, SqEventSetCountry, SqEventSetProvince, SqEventSetCounty, SqEventSetCity,
         SqEventSetNeighborhood, SqEventSetAoi, SqEventSetPoi}};
    if (event) writeRecord(event->database(), [event] { return event->record(); }, columns, dict);
}

void LocationCommon::assignLocationForiegnKeyDict(const Ref<NSDictionary> &dict, KRPhotoInfo *photo) {
    if (!photo || !photo->record()) return;
    photo->setOceanKey(keyIn(dict, "OceanCode"), true, false);
    photo->setCountryKey(keyIn(dict, "CountryNameCode"), true, false);
    photo->setProvinceKey(keyIn(dict, "AdministrativeAreaName"), true, false);
    photo->setCountyKey(keyIn(dict, "SubAdministrativeAreaName"), true, false);
    photo->setCityKey(keyIn(dict, "LocalityName"), true, false);
    photo->setNeighborhoodKey(keyIn(dict, "neighborhood id"), true, false);
    photo->setAoiKey(keyIn(dict, "aoi id"), true, false);
    photo->setPoiKey(keyIn(dict, "poi id"), true, false);
    SqPhotoInfoSetNamedPlace(photo->record(), keyIn(dict, "user place id"));
    photo->setGpsLatitude(numberIn(dict, "latitude", kNoPositionMarker), true);
    photo->setGpsLongitude(numberIn(dict, "longitude", kNoPositionMarker), true);
}

void LocationCommon::assignLocationDict(const Ref<NSDictionary> &dict, KRRoll *event) {
    if (!event || !event->record()) return;
    event->setOceanKey(keyIn(dict, "OceanCode"));
    event->setCountryKey(keyIn(dict, "CountryNameCode"));
    event->setProvinceKey(keyIn(dict, "AdministrativeAreaName"));
    event->setCountyKey(keyIn(dict, "SubAdministrativeAreaName"));
    event->setCityKey(keyIn(dict, "LocalityName"));
    event->setNeighborhoodKey(keyIn(dict, "neighborhood id"));
    event->setAoiKey(keyIn(dict, "aoi id"));
    event->setPoiKey(keyIn(dict, "poi id"));
    SqEventSetNamedPlace(event->record(), keyIn(dict, "user place id"));
    event->setLocationLatitude(numberIn(dict, "latitude", kNoPositionMarker));
    event->setLocationLongitude(numberIn(dict, "longitude", kNoPositionMarker));
    event->setLocationRadius(numberIn(dict, "radius", 0));
}

void LocationCommon::setLocationForPhoto(KRPhotoInfo *photo, const Ref<GeoHierarchy> &hierarchy, const Ref<NSString> &,
                                         bool) {
    KRLibraryStore *db = photo ? photo->database() : nullptr;
    if (!db || !hierarchy) return;
    addGeoHierarchy(hierarchy, db);
    photo->setOceanKey(keyOfType(hierarchy, 44, db), true, false);
    photo->setCountryKey(keyOfType(hierarchy, 1, db), true, false);
    photo->setProvinceKey(keyOfType(hierarchy, 2, db), true, false);
    photo->setCountyKey(hierarchy->geoTypeOfType(48) ? keyOfType(hierarchy, 48, db) : keyOfType(hierarchy, 4, db), true,
                        false);
    photo->setCityKey(keyOfType(hierarchy, 16, db), true, false);
    photo->setNeighborhoodKey(keyOfType(hierarchy, 43, db), true, false);
    photo->setAoiKey(keyOfType(hierarchy, 45, db), true, false);
    photo->setPoiKey(keyOfType(hierarchy, 47, db), true, false);
}

void LocationCommon::setLocationForRoll(KRRoll *event, const Ref<GeoHierarchy> &hierarchy, const Ref<NSString> &, bool) {
    KRLibraryStore *db = event ? event->database() : nullptr;
    if (!db || !hierarchy) return;
    addGeoHierarchy(hierarchy, db);
    const std::pair<int, void (KRRoll::*)(uint32_t)> levels[] = {
        {44, &KRRoll::setOceanKey}, {1, &KRRoll::setCountryKey},       {2, &KRRoll::setProvinceKey},
        {4, &KRRoll::setCountyKey}, {16, &KRRoll::setCityKey},         {43, &KRRoll::setNeighborhoodKey},
        {45, &KRRoll::setAoiKey},   {47, &KRRoll::setPoiKey}};
    for (auto [type, setter] : levels)
        if (hierarchy->geoTypeOfType(type)) (event->*setter)(keyOfType(hierarchy, type, db));
}
