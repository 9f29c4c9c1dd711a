// LocationSearchResult: one entry of the places lists, a found or a saved
// place around its location dictionary.
#pragma once

#include "Location/GeoType.h"

#include <cstdint>

class LocationSearchResult : public NSObject {
    KR_DECLARE_CLASS(LocationSearchResult, NSObject)
public:
    LocationSearchResult() = default;
    static Ref<LocationSearchResult> searchResultWithPlaceDictionary(const Ref<NSMutableDictionary> &place);
    static Ref<LocationSearchResult> searchResultWithPlaceDictionary(const Ref<NSMutableDictionary> &place,
                                                                     const Ref<GeoHierarchy> &hierarchy);

    const Ref<NSMutableDictionary> &placeDictionary() const { return mPlaceDictionary; }
    void setPlaceDictionary(const Ref<NSMutableDictionary> &place) { mPlaceDictionary = place; }
    const Ref<GeoHierarchy> &geoHierarchy() const { return mGeoHierarchy; }
    void setGeoHierarchy(const Ref<GeoHierarchy> &hierarchy) { mGeoHierarchy = hierarchy; }
    uint32_t sqUserPlaceKey() const { return mSqUserPlaceKey; }
    void setSqUserPlaceKey(uint32_t key) { mSqUserPlaceKey = key; }
    uint32_t searchAccuracy() const { return mSearchAccuracy; }
    void setSearchAccuracy(uint32_t accuracy) { mSearchAccuracy = accuracy; }

    Ref<NSString> locationName() const;         // "Person"
    Ref<NSString> locationDescription() const;  // "DisplayString"
    // The (lower-case) text inside the lower-cased name, description or "SearchString".
    bool matchesString(const Ref<NSString> &lowercaseText) const;
    NSComparisonResult locationNameCaseInsensitiveCompare(const Ref<LocationSearchResult> &other) const;
    // Shares the dictionary and hierarchy, keeps the user place key; accuracy 0.
    id copyWithZone(void *zone) const override;

private:
    Ref<NSMutableDictionary> mPlaceDictionary;
    Ref<GeoHierarchy> mGeoHierarchy;
    uint32_t mSearchAccuracy = 0;
    uint32_t mSqUserPlaceKey = 0;
};
