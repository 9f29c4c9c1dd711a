// LocationCommon: class methods of the places code that move geocoder
// answers into the library's place records.
#pragma once

#include <array>

#include "Location/GeoType.h"
#include "platform/Foundation/NSGeometry.h"

#include <cstdint>

class KRLibraryStore;
class KRPhotoInfo;
class KRPhotoList;
class KRRoll;
class NSEvent;
class NSView;

// Posted (object nil) after existing place records were refreshed.
inline constexpr NSStringConstant kLocationInfoBulkChange{"LocationInfoBulkChange"};

// A left or right mouse-down moved to `location` in `view` (the rest of the
// event kept), so that a context menu opens there; other events unchanged.
Ref<NSEvent> mouseDownForContextPopupAtLocation(NSEvent *event, NSPoint location, NSView *view);

class LocationCommon {
public:
    // Makes or refreshes the place record of every entity (top first) and
    // sets each entity's dbKey. The caller holds a write transaction.
    static void addGeoHierarchy(const Ref<GeoHierarchy> &hierarchy, KRLibraryStore *db);
    // The key of the entity's place record; a bare record is made when none exists (0 when refused).
    static uint32_t getPrimaryKeyForGeoType(const Ref<GeoType> &entity, KRLibraryStore *db);

    // ---- Address texts of search results.
    // The non-empty street, locality and administrative area, joined by ", ".
    static Ref<NSString> descriptionForPlace(const Ref<NSDictionary> &address);
    // Adds "SearchString" and, unless present, the title ("Person") and "DisplayString".
    static void addFormattedStringsForAddress(const Ref<NSMutableDictionary> &address, bool includePersonOrPlace);
    // A photo's or an event's place keys: ocean, country, province, county,
    // city, neighborhood, area of interest, point of interest.
    using PlaceKeys = std::array<uint32_t, 8>;
    static void setPlaceKeys(KRPhotoInfo *photo, const PlaceKeys &keys);
    static void setPlaceKeys(KRRoll *event, const PlaceKeys &keys);
    // The marker letter of a list index: "A" to "J", repeating every ten.
    static Ref<NSString> itemLabelForIndex(int index);
    // The city chosen in the system's time-zone preferences ("latitude",
    // "longitude", "LocalityName" when known); nil when none was chosen.
    static Ref<NSMutableDictionary> userDefaultCity();
    // The place name the location string parser finds in a free text; nil for none.
    static Ref<NSString> queryStringByParsingString(const Ref<NSString> &text);

    // ---- Location dictionaries (name form): nil for a null photo or event.
    static Ref<NSMutableDictionary> _locationDictFromPhoto(KRPhotoInfo *photo, bool inherit);
    static Ref<NSMutableDictionary> locationDictFromPhoto(KRPhotoInfo *photo);
    static Ref<NSMutableDictionary> inheritedlocationDictFromPhoto(KRPhotoInfo *photo);
    static Ref<NSMutableDictionary> searchDictFromPhoto(KRPhotoInfo *photo);
    static Ref<NSMutableDictionary> searchDictFromRoll(KRRoll *event);
    // ---- Foreign-key form.
    static Ref<NSMutableDictionary> locationForiegnKeyDictFromPhoto(KRPhotoInfo *photo);
    static Ref<NSMutableDictionary> locationDictFromRoll(KRRoll *event);

    // ---- Writing a place assignment.
    // The record's position and keys from a location dictionary, in one write transaction.
    static void setLocationForPhoto(KRPhotoInfo *photo, const Ref<NSDictionary> &dict);
    static void setLocationForRoll(KRRoll *event, const Ref<NSDictionary> &dict);
    // Through the object's setters from a foreign-key dictionary; the caller holds the transaction.
    static void assignLocationForiegnKeyDict(const Ref<NSDictionary> &dict, KRPhotoInfo *photo);
    static void assignLocationDict(const Ref<NSDictionary> &dict, KRRoll *event);
    // Stores the hierarchy's places, then sets every level of the photo (0 where
    // the hierarchy has none) or the levels of the event that the hierarchy has.
    static void setLocationForPhoto(KRPhotoInfo *photo, const Ref<GeoHierarchy> &hierarchy, const Ref<NSString> &name,
                                    bool preserveExistingData);
    static void setLocationForRoll(KRRoll *event, const Ref<GeoHierarchy> &hierarchy, const Ref<NSString> &name,
                                   bool preserveExistingData);
    // A photo still on a device: its device object takes the name, city
    // ("LocalityName") and state ("AdministrativeAreaName"); with
    // preserveExistingData a missing value keeps what the object had.
    static void setLocationForDevicePhoto(KRPhotoInfo *photo, const Ref<NSDictionary> &dict, const Ref<NSString> &name,
                                          bool preserveExistingData);
    // A saved place's position and keys (key 0 clears, and the photo's metadata
    // position comes back); a key naming no saved place changes nothing.
    static void setLocationForPhoto(KRPhotoInfo *photo, uint32_t userPlaceKey);
    static void setLocationForRoll(KRRoll *event, uint32_t userPlaceKey);

    // ---- Event location and predominant places.
    // The key that more than 80 % of the photos with a valid position share
    // (any share when none has one), 0 when none; ties go to the first met.
    static uint32_t predominantCountryForPhotos(KRPhotoList *photos);
    static uint32_t predominantProvinceForPhotos(KRPhotoList *photos);
    static uint32_t predominantCountyForPhotos(KRPhotoList *photos);
    static uint32_t predominantCityForPhotos(KRPhotoList *photos);
    static uint32_t predominantNeighborhoodForPhotos(KRPhotoList *photos);
    static uint32_t predominantAOIForPhotos(KRPhotoList *photos);
    static uint32_t predominantPOIForPhotos(KRPhotoList *photos);
    // Sets the event's keys from its photos, level by level; takes and deletes the list.
    static void determineLocationForEvent(KRRoll *event, KRPhotoList *photos);
    // The same for all the event's photos unless one still waits for a lookup.
    static void determineLocationForEventIfNecessary(KRRoll *event);
    // The event's centre and radius from its photos' positions; the caller holds a write transaction.
    static void recomputeLocationBoundsForEvent(KRRoll *event);
    static bool gpsDataExistsForPhotos(KRPhotoList *photos);

    // ---- Map areas.
    // The rectangle in degrees (x longitude, y latitude) of a radius in miles
    // around the point {longitude, latitude}.
    static NSRect mapRectCenteredOnCoordinate(NSPoint coordinate, float radiusMiles);
    // Great-circle distance in miles between two positions in degrees.
    static double distanceFrom(double lat1, double lng1, double lat2, double lng2);
    // The point `miles` east of {longitude, latitude} along its latitude.
    static NSPoint locationAlongLatitudeOfGivenDistance(float miles, NSPoint fromCoordinate);
    // A point of a view (relative to its frame) showing `mapBounds` (x west,
    // y south, in degrees) as {longitude, latitude}, and back; the way back
    // answers {kNoPositionMarker, kNoPositionMarker} for an invalid position.
    static NSPoint gpsCoordinatesForPixelLocation(NSPoint pixel, NSRect mapBounds, NSRect frame);
    static NSPoint pixelCoordinatesForGPSLocation(NSPoint coordinate, NSRect mapBounds, NSRect frame);
    // "lat, lng": the float values before and after the first comma (0 for a missing part).
    static void stringToLatLng(const Ref<NSString> &text, float *lat, float *lng);
};
