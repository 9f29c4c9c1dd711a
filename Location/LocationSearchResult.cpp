#include "Location/LocationSearchResult.h"

KR_DEFINE_CLASS(LocationSearchResult, NSObject)
KR_METHODS(LocationSearchResult) {}

namespace {

Ref<NSString> textAt(const Ref<NSMutableDictionary> &d, const char *key) {
    return d ? kr_cast<NSString>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}

bool contains(const Ref<NSString> &field, const Ref<NSString> &text) {
    return field && field->length() > 0 && field->lowercaseString()->rangeOfString(text).location != NSNotFound;
}

}  // namespace

Ref<LocationSearchResult> LocationSearchResult::searchResultWithPlaceDictionary(const Ref<NSMutableDictionary> &place) {
    return searchResultWithPlaceDictionary(place, nullptr);
}

Ref<LocationSearchResult> LocationSearchResult::searchResultWithPlaceDictionary(const Ref<NSMutableDictionary> &place,
                                                                                const Ref<GeoHierarchy> &hierarchy) {
    auto result = makeRef<LocationSearchResult>();
    if (place) result->setPlaceDictionary(place);
    if (hierarchy) result->setGeoHierarchy(hierarchy);
    return result;
}

Ref<NSString> LocationSearchResult::locationName() const { return textAt(mPlaceDictionary, "Person"); }

Ref<NSString> LocationSearchResult::locationDescription() const { return textAt(mPlaceDictionary, "DisplayString"); }

bool LocationSearchResult::matchesString(const Ref<NSString> &lowercaseText) const {
    if (!lowercaseText) return false;
    return contains(locationName(), lowercaseText) || contains(locationDescription(), lowercaseText) ||
           contains(textAt(mPlaceDictionary, "SearchString"), lowercaseText);
}

NSComparisonResult LocationSearchResult::locationNameCaseInsensitiveCompare(const Ref<LocationSearchResult> &other) const {
    Ref<NSString> mine = locationName(), theirs = other ? other->locationName() : nullptr;
    if (!mine || !theirs) return mine ? NSOrderedDescending : theirs ? NSOrderedAscending : NSOrderedSame;
    return mine->caseInsensitiveCompare(theirs);
}

id LocationSearchResult::copyWithZone(void *) const {
    auto copy = makeRef<LocationSearchResult>();
    copy->mPlaceDictionary = mPlaceDictionary;
    copy->mGeoHierarchy = mGeoHierarchy;
    copy->mSqUserPlaceKey = mSqUserPlaceKey;
    return copy;
}
