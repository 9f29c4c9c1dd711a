#include "Location/LocationMapMarkerGroup.h"

#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"

#include <algorithm>

KR_DEFINE_CLASS(LocationMapMarkerGroup, NSObject)
KR_METHODS(LocationMapMarkerGroup) {}

namespace {

constexpr NSUInteger kMostNames = 6;

bool has(const Ref<NSString> &s) { return s && s->length() > 0; }
bool holds(const Ref<NSMutableArray> &names, const Ref<NSString> &name) { return names && has(name) && names->containsObject(name); }

// A finer level: a differing non-empty name drops the label.
void dropIfDiffering(Ref<NSString> &label, const Ref<NSString> &name) {
    if (label && has(name) && !label->isEqualToString(name)) label = nullptr;
}

void addDistinct(const Ref<NSMutableArray> &names, const Ref<NSString> &name) {
    if (has(name) && names->count() < kMostNames && !names->containsObject(name)) names->addObject(name);
}

}  // namespace

LocationPlaceNames LocationPlaceNames::ofPhoto(KRPhotoInfo *photo) {
    LocationPlaceNames n;
    const Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
    n.country = photo->countryName(true, true, language);
    n.province = photo->provinceName(true, true, language);
    n.county = photo->countyName(true, true, language);
    n.city = photo->cityName(true, true, language);
    n.neighborhood = photo->neighborhoodName(true, language);
    n.aoi = photo->aoiName(true, language);
    n.poi = photo->poiName(true, language);
    n.place = photo->placeName(true, true, language);
    return n;
}

void LocationMapMarkerGroup::addMarker(LocationMapMarker *marker) {
    if (!mMarkers) mMarkers = NSMutableArray::array();
    marker->setInGroup(true);
    mMarkers->addObject(id(marker));
    recalculateBoundingRect();
}

void LocationMapMarkerGroup::recalculateBoundingRect() {
    mBoundingRect = mHighlightRect = NSZeroRect;
    if (!mMarkers || mMarkers->count() == 0) return;
    mBoundingRect = kr_cast<LocationMapMarker>(mMarkers->objectAtIndex(0))->markerRect();
    const CGFloat m = std::max(mBoundingRect.size.width, mBoundingRect.size.height);
    mHighlightRect = NSMakeRect(NSMidX(mBoundingRect) - m / 2 - 5, NSMidY(mBoundingRect) - m / 2 - 5, m + 10, m + 10);
}

bool LocationMapMarkerGroup::shouldAddMarker(LocationMapMarker *marker, KRPhotoInfo *photo) {
    if (!photo) return false;
    return shouldAddMarker(marker, LocationPlaceNames::ofPhoto(photo));
}

bool LocationMapMarkerGroup::shouldAddMarker(LocationMapMarker *marker, const LocationPlaceNames &n) const {
    if (!marker || !NSIntersectsRect(marker->overlapRect(), mBoundingRect)) return false;
    if (!(_countryLabel && has(n.country) && _countryLabel->isEqualToString(n.country)) && (_hadCountry || has(n.country)))
        return false;
    if (_provinceLabel && has(n.province) && _provinceLabel->isEqualToString(n.province)) return true;
    if (has(n.province) && !_hadProvince) return true;
    if (_provinceLabel) return false;
    if (_provinceArray && _provinceArray->count() == 1) return true;
    return _provinceArray && _provinceArray->count() == 2 && holds(_provinceArray, n.province);
}

void LocationMapMarkerGroup::evaluateLabels(const LocationPlaceNames &n) {
    if (!_haveLabels) {
        _countryLabel = n.country, _provinceLabel = n.province, _countyLabel = n.county, _cityLabel = n.city;
        _neighborhoodLabel = n.neighborhood, _aoiLabel = n.aoi, _poiLabel = n.poi, _locationNameLabel = n.place;
        _hadCountry = has(n.country), _hadProvince = has(n.province), _hadCounty = has(n.county), _hadCity = has(n.city);
        _haveLabels = true;
        return;
    }
    if (_countryLabel && has(n.country) && !_countryLabel->isEqualToString(n.country)) _countryCount = 2, _countryLabel = nullptr;
    else if (!_countryLabel && !_hadCountry && has(n.country)) _countryLabel = n.country, _hadCountry = true;
    if (_provinceLabel && has(n.province) && !_provinceLabel->isEqualToString(n.province)) {
        _provinceArray = NSMutableArray::arrayWithObjects(id(_provinceLabel));
        _provinceLabel = nullptr;
        addDistinct(_provinceArray, n.province);
    } else if (!_provinceLabel && !_hadProvince && has(n.province)) {
        _provinceLabel = n.province, _hadProvince = true;
    }
    if (_countyLabel && has(n.county) && !_countyLabel->isEqualToString(n.county)) _countyLabel = nullptr;
    else if (!_countyLabel && !_hadCounty && has(n.county)) _countyLabel = n.county, _hadCounty = true;
    if (_cityArray) {
        addDistinct(_cityArray, n.city);
    } else if (_cityLabel && has(n.city) && !_cityLabel->isEqualToString(n.city)) {
        _cityArray = NSMutableArray::arrayWithObjects(id(_cityLabel));
        _cityLabel = nullptr;
        addDistinct(_cityArray, n.city);
    } else if (!_cityLabel && !_hadCity && has(n.city)) {
        _cityLabel = n.city, _hadCity = true;
    }
    dropIfDiffering(_neighborhoodLabel, n.neighborhood);
    dropIfDiffering(_aoiLabel, n.aoi);
    dropIfDiffering(_poiLabel, n.poi);
    dropIfDiffering(_locationNameLabel, n.place);
}

void LocationMapMarkerGroup::evaluateLabelsForPhoto(KRPhotoInfo *photo) {
    if (!photo) return;
    KRLibraryStore *library = photo->database();
    if (library) library->beginTransaction();
    evaluateLabels(LocationPlaceNames::ofPhoto(photo));
    if (library) library->endTransaction();
}

Ref<NSString> LocationMapMarkerGroup::bestLabel() const {
    for (const Ref<NSString> &label : {_locationNameLabel, _poiLabel, _aoiLabel, _neighborhoodLabel, _cityLabel})
        if (has(label)) return label;
    auto text = [](const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); };
    if (_cityArray && _cityArray->count() < 5 && _cityArray->count() >= 2) {
        if (_cityArray->count() > 2)
            return NSString::stringWithFormat(text("PlacesNCitiesPinTooltipLabel"), _cityArray->objectAtIndex(0),
                                              int(_cityArray->count() - 1));
        return NSString::stringWithFormat(text("PlacesTwoLocationPinTooltipLabel"), _cityArray->objectAtIndex(0),
                                          _cityArray->objectAtIndex(1));
    }
    for (const Ref<NSString> &label : {_countyLabel, _provinceLabel})
        if (has(label)) return label;
    if (_provinceArray && _provinceArray->count() >= 2 && _provinceArray->count() < 3)
        return NSString::stringWithFormat(text("PlacesTwoLocationPinTooltipLabel"), _provinceArray->objectAtIndex(0),
                                          _provinceArray->objectAtIndex(1));
    if (_provinceCount == 2 && _countryCount == 1) return text("PlaceMultipleStatesTooltipLabel");
    if (_countryCount == 2) return text("PlaceMultipleCountriesTooltipLabel");
    if (has(_countryLabel)) return _countryLabel;
    return text("PlacesUnknownLocaitonName");
}

Ref<NSString> LocationMapMarkerGroup::description() const {
    return NSString::stringWithFormat("LocationMapMarkerGroup: marker count = %i"_ns, int(mMarkers ? mMarkers->count() : 0));
}
