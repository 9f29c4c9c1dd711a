// LocationMapMarkerGroup: map pins that lie close together on the screen,
// with the group's rectangles and one label for them all from the place
// names of the photos behind them: the most specific name they share, or a
// combined label when they differ.
#pragma once

#include "Location/LocationMapMarker.h"

class KRPhotoInfo;

// A photo's place names, most general first (empty when none).
struct LocationPlaceNames {
    Ref<NSString> country, province, county, city, neighborhood, aoi, poi, place;
    // In the preferred language, with the event's names where the photo has none.
    static LocationPlaceNames ofPhoto(KRPhotoInfo *photo);
};

class LocationMapMarkerGroup : public NSObject {
    KR_DECLARE_CLASS(LocationMapMarkerGroup, NSObject)
public:
    LocationMapMarkerGroup() = default;

    void addMarker(LocationMapMarker *marker);
    const Ref<NSMutableArray> &markers() const { return mMarkers; }
    NSRect boundingRect() const { return mBoundingRect; }
    NSRect highlightRect() const { return mHighlightRect; }
    void recalculateBoundingRect();
    bool shouldAddMarker(LocationMapMarker *marker, KRPhotoInfo *forPhoto);
    bool shouldAddMarker(LocationMapMarker *marker, const LocationPlaceNames &names) const;
    void evaluateLabelsForPhoto(KRPhotoInfo *photo);
    void evaluateLabels(const LocationPlaceNames &names);
    Ref<NSString> bestLabel() const;
    float searchRadius() const { return 0; }
    Ref<NSString> description() const override;

private:
    Ref<NSMutableArray> mMarkers;
    NSRect mBoundingRect{}, mHighlightRect{};
    bool _haveLabels = false;
    Ref<NSString> _countryLabel;
    bool _hadCountry = false;
    int _countryCount = 1;
    Ref<NSString> _provinceLabel;
    bool _hadProvince = false;
    int _provinceCount = 1;
    Ref<NSString> _countyLabel;
    bool _hadCounty = false;
    Ref<NSString> _cityLabel;
    Ref<NSMutableArray> _provinceArray, _cityArray;
    bool _hadCity = false;
    Ref<NSString> _neighborhoodLabel, _aoiLabel, _poiLabel, _locationNameLabel;
};
