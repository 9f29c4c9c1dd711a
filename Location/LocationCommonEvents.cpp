// An event's places from the places most of its photos share, and its centre
// and radius from their positions.
#include "Location/LocationCommon.h"

#include "Utils/PlaceGeometry.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using KeyOf = uint32_t (KRPhotoInfo::*)(bool);

constexpr double kPredominantShare = 0.8;

uint32_t predominantKey(KRPhotoList *photos, KeyOf keyOf) {
    if (!photos) return 0;
    int located = 0;
    std::vector<std::pair<uint32_t, int>> counts;  // in the order met
    for (int32_t i = 0; i < photos->count(); ++i) {
        KRPhotoInfo *photo = photos->photoAtIndex(i);
        if (photo->hasValidGPS()) ++located;
        uint32_t key = (photo->*keyOf)(false);
        if (!key) continue;
        auto found = std::find_if(counts.begin(), counts.end(), [key](const auto &c) { return c.first == key; });
        if (found == counts.end())
            counts.emplace_back(key, 1);
        else
            ++found->second;
    }
    const std::pair<uint32_t, int> *winner = nullptr;
    for (const auto &c : counts)
        if (!winner || c.second > winner->second) winner = &c;
    if (!winner) return 0;
    double share = located ? double(winner->second) / located : INFINITY;
    return share > kPredominantShare ? winner->first : 0;
}

KRPhotoList *photosWithKey(KRPhotoList *photos, KeyOf keyOf, uint32_t key) {
    auto *narrowed = new KRPhotoList();
    for (int32_t i = 0; i < photos->count(); ++i)
        if ((photos->photoAtIndex(i)->*keyOf)(false) == key) narrowed->insertPhoto(photos->photoAtIndex(i), false, -1, false, false);
    return narrowed;
}

// Levels from the country down; the event's setter of each.
struct Level {
    KeyOf keyOf;
    void (KRRoll::*set)(uint32_t);
};
constexpr Level kLevels[] = {
    {&KRPhotoInfo::countryKeyOrEvent, &KRRoll::setCountryKey},
    {&KRPhotoInfo::provinceKeyOrEvent, &KRRoll::setProvinceKey},
    {&KRPhotoInfo::countyKeyOrEvent, &KRRoll::setCountyKey},
    {&KRPhotoInfo::cityKeyOrEvent, &KRRoll::setCityKey},
    {&KRPhotoInfo::neighborhoodKeyOrEvent, &KRRoll::setNeighborhoodKey},
    {&KRPhotoInfo::aoiKeyOrEvent, &KRRoll::setAoiKey},
    {&KRPhotoInfo::poiKeyOrEvent, &KRRoll::setPoiKey},
};

bool validPosition(float latitude, float longitude) { return std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180; }

// The span of longitudes as seen from both sides of the antimeridian: the
// shorter one gives the centre (shifted longitudes run 0 to 360).
void longitudeSpan(const std::vector<float> &longitudes, double &west, double &east) {
    double minPlain = 180, maxPlain = -180, minShifted = 360, maxShifted = 0;
    for (float lon : longitudes) {
        double shifted = lon < 0 ? lon + 360.0 : lon;
        minPlain = std::min(minPlain, double(lon)), maxPlain = std::max(maxPlain, double(lon));
        minShifted = std::min(minShifted, shifted), maxShifted = std::max(maxShifted, shifted);
    }
    if (maxShifted - minShifted < maxPlain - minPlain)
        west = minShifted, east = maxShifted;
    else
        west = minPlain, east = maxPlain;
}

}  // namespace

uint32_t LocationCommon::predominantCountryForPhotos(KRPhotoList *p) { return predominantKey(p, kLevels[0].keyOf); }
uint32_t LocationCommon::predominantProvinceForPhotos(KRPhotoList *p) { return predominantKey(p, kLevels[1].keyOf); }
uint32_t LocationCommon::predominantCountyForPhotos(KRPhotoList *p) { return predominantKey(p, kLevels[2].keyOf); }
uint32_t LocationCommon::predominantCityForPhotos(KRPhotoList *p) { return predominantKey(p, kLevels[3].keyOf); }
uint32_t LocationCommon::predominantNeighborhoodForPhotos(KRPhotoList *p) { return predominantKey(p, kLevels[4].keyOf); }
uint32_t LocationCommon::predominantAOIForPhotos(KRPhotoList *p) { return predominantKey(p, kLevels[5].keyOf); }
uint32_t LocationCommon::predominantPOIForPhotos(KRPhotoList *p) { return predominantKey(p, kLevels[6].keyOf); }

void LocationCommon::determineLocationForEvent(KRRoll *event, KRPhotoList *photos) {
    std::unique_ptr<KRPhotoList> list(photos);
    KRLibraryStore *db = event ? event->database() : nullptr;
    if (!db || !list) return;
    uint32_t keys[7] = {};
    db->beginTransaction();
    for (size_t level = 0; level < 7; ++level) {
        keys[level] = predominantKey(list.get(), kLevels[level].keyOf);
        if (keys[level]) list.reset(photosWithKey(list.get(), kLevels[level].keyOf, keys[level]));
    }
    db->endTransaction();
    db->beginWriteTransaction();
    for (size_t level = 7; level-- > 0;)
        if (keys[level]) (event->*kLevels[level].set)(keys[level]);
    db->endTransaction();
}

void LocationCommon::determineLocationForEventIfNecessary(KRRoll *event) {
    KRLibraryStore *db = event ? event->database() : nullptr;
    if (!db) return;
    auto *photos = new KRPhotoList(event, 0, -1);
    db->beginTransaction();
    bool waiting = false;
    for (int32_t i = 0; i < photos->count() && !waiting; ++i) waiting = photos->photoAtIndex(i)->needsLocationLookup() != 0;
    db->endTransaction();
    if (waiting) {
        delete photos;
        return;
    }
    determineLocationForEvent(event, photos);
}

// An event none of whose photos has a position keeps its location.
void LocationCommon::recomputeLocationBoundsForEvent(KRRoll *event) {
    if (!event) return;
    std::unique_ptr<KRPhotoList> photos(new KRPhotoList(event, 0, -1));
    std::vector<float> longitudes;
    double south = 90, north = -90;
    for (int32_t i = 0; i < photos->count(); ++i) {
        KRPhotoInfo *photo = photos->photoAtIndex(i);
        float lat = float(photo->gpsLatitude()), lon = float(photo->gpsLongitude());
        if (!validPosition(lat, lon)) continue;
        south = std::min(south, double(lat)), north = std::max(north, double(lat));
        longitudes.push_back(lon);
    }
    if (longitudes.empty()) return;
    double west = 0, east = 0;
    longitudeSpan(longitudes, west, east);
    double centre = (east - west) * 0.5 + west;
    if (centre > 180) centre -= 360;
    event->setLocationRadius(PlaceDistanceMiles(south, west, north, east));
    event->setLocationLatitude(float((north - south) * 0.5 + south));
    event->setLocationLongitude(float(centre));
}

bool LocationCommon::gpsDataExistsForPhotos(KRPhotoList *photos) {
    if (!photos) return false;
    for (int32_t i = 0; i < photos->count(); ++i) {
        KRPhotoInfo *photo = photos->photoAtIndex(i);
        if (validPosition(float(photo->gpsLatitude()), float(photo->gpsLongitude()))) return true;
        Ref<NSString> city = photo->cityName(true, true, nullptr);
        if (city && city->length() > 0) return true;
    }
    return false;
}

NSRect LocationCommon::mapRectCenteredOnCoordinate(NSPoint coordinate, float radiusMiles) {
    return PlaceMapRectCenteredOnCoordinate(coordinate, radiusMiles);
}

double LocationCommon::distanceFrom(double lat1, double lng1, double lat2, double lng2) {
    return PlaceDistanceMiles(lat1, lng1, lat2, lng2);
}

NSPoint LocationCommon::locationAlongLatitudeOfGivenDistance(float miles, NSPoint fromCoordinate) {
    return PlaceLocationAlongLatitude(miles, fromCoordinate);
}

NSPoint LocationCommon::gpsCoordinatesForPixelLocation(NSPoint pixel, NSRect mapBounds, NSRect frame) {
    return PlaceGPSCoordinatesForPixelLocation(pixel, mapBounds, frame);
}

NSPoint LocationCommon::pixelCoordinatesForGPSLocation(NSPoint coordinate, NSRect mapBounds, NSRect frame) {
    return PlacePixelCoordinatesForGPSLocation(coordinate, mapBounds, frame);
}

void LocationCommon::stringToLatLng(const Ref<NSString> &text, float *lat, float *lng) {
    PlaceStringToLatLng(text ? text->UTF8String() : std::string(), lat, lng);
}
