// LocationManagerController: the places manager's saved places. Each is a
// user-place record of the library, shown as a search result that carries
// its place dictionary and the record's key; every change of a saved place
// is written here, with what it means for the photos and events assigned to
// it. Main thread, while the manager is open.
#pragma once

#include "Location/LocationSearchResult.h"

class ImageDB;
struct SqUserPlace;

class LocationManagerController : public NSObject {
    KR_DECLARE_CLASS(LocationManagerController, NSObject)
public:
    explicit LocationManagerController(ImageDB *db = nullptr) : mImageDB(db) {}

    // The new record (the result gets its key, 0 when the library refused it); null without a result, library or dictionary.
    SqUserPlace *createUserPlaceForLocationSearchResult(const Ref<LocationSearchResult> &result);
    // Asks first when photos or events use the place; true when the record went.
    bool removeUserPlaceForLocationSearchResult(const Ref<LocationSearchResult> &result);
    void setName(const Ref<NSString> &name, const Ref<LocationSearchResult> &result);
    void setDescription(const Ref<NSString> &description, const Ref<LocationSearchResult> &result);
    // Refused, nothing changed, outside ±90 latitude or ±180 longitude.
    void setLatitude(float latitude, float longitude, float radius, const Ref<LocationSearchResult> &result);
    // A reverse-lookup answer: the place's places, and the photos and events assigned to it follow.
    void setGeoHierarchy(const Ref<GeoHierarchy> &hierarchy, const Ref<LocationSearchResult> &result);
    static Ref<NSMutableDictionary> placeDictionaryForSqUserPlace(SqUserPlace *place);
    static Ref<GeoHierarchy> geoHierarchyForSqUserPlace(SqUserPlace *) { return nullptr; }
    // The saved places sorted by name; answers the row of the place with the key (0 when none).
    NSUInteger loadSavedUserLocations(uint32_t selectKey);
    Ref<NSArray> savedLocations() const { return mSavedLocations; }

private:
    SqUserPlace *savedRecord(const Ref<LocationSearchResult> &result) const;
    void setHierarchyColumns(SqUserPlace *place, const Ref<GeoHierarchy> &hierarchy);
    void applyToAssigned(SqUserPlace *place);

    ImageDB *mImageDB;
    Ref<NSMutableArray> mSavedLocations = NSMutableArray::array();
};
