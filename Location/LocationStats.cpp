#include "Location/LocationStats.h"

#include "Location/AddressBookLookup.h"

#include "SqDB/SqDB.h"
#include "Utils/PlaceGeometry.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include <cfloat>

KR_DEFINE_CLASS(LocationIdentifier, NSObject)
KR_METHODS(LocationIdentifier) {}
KR_DEFINE_CLASS(LocationStats, NSObject)
KR_METHODS(LocationStats) {}

namespace {

constexpr NSUInteger kNotFound = 2147483647;

Ref<NSString> nilIfEmpty(const Ref<NSString> &s) { return s && s->length() > 0 ? s : nullptr; }

Ref<NSString> textOrEmpty(const Ref<NSString> &s) { return s ? s : ""_ns; }

}  // namespace

// ---- LocationIdentifier

Ref<LocationIdentifier> LocationIdentifier::initWithLevelType(int32_t level, int32_t type, const Ref<NSString> &name) {
    auto node = makeRef<LocationIdentifier>();
    node->mLevel = level;
    node->mType = type;
    node->mName = name;
    node->mIsAggregateLocation = !name;
    node->mMinLatitude = node->mMinLongitude = FLT_MAX;
    node->mMaxLatitude = node->mMaxLongitude = -FLT_MAX;
    return node;
}

Ref<LocationIdentifier> LocationIdentifier::initWithLevelPlaceKey(int32_t level, uint32_t placeKey,
                                                                  const Ref<NSString> &name) {
    auto node = initWithLevelType(level, kLibraryPlaceType, name);
    node->mIsAggregateLocation = false;
    node->mPlaceFilterKey = placeKey;
    return node;
}

Ref<LocationIdentifier> LocationIdentifier::initWithLevelUserPlaceKey(int32_t level, uint32_t userPlaceKey,
                                                                      const Ref<NSString> &name) {
    auto node = initWithLevelPlaceKey(level, userPlaceKey, name);
    node->mType = kUserPlaceType;
    return node;
}

Ref<LocationIdentifier> LocationIdentifier::copy() const {
    auto node = makeRef<LocationIdentifier>();
    node->mType = mType;
    node->mLevel = mLevel;
    node->mName = mName;
    node->mParent = mParent;
    node->mIsAggregateLocation = mIsAggregateLocation;
    if (mChildren) node->mChildren = NSMutableArray::arrayWithArray(mChildren);
    return node;
}

std::string LocationIdentifier::keyWithLevel(int32_t level, uint32_t placeKey, const Ref<NSString> &name) {
    return NSString::stringWithFormat("level %d place %d %@"_ns, int(level), int(placeKey), name)->UTF8String();
}

Ref<NSString> LocationIdentifier::name() const {
    if (mType != kOtherType) return mName;
    const LocationIdentifier *named = mParent && mParent->mType == kOtherType ? mParent->mParent : mParent;
    return NSString::stringWithFormat("%@ (%@)"_ns, StringUtil::localizedString("OtherPlaces"_ns),
                                      named ? named->name() : nullptr);
}

void LocationIdentifier::setLatitude(double latitude, double longitude) {
    mLatitude = latitude;
    mLongitude = longitude;
}

void LocationIdentifier::setCountryFilterString(const Ref<NSString> &s) { mCountryFilterString = nilIfEmpty(s); }
void LocationIdentifier::setStateFilterString(const Ref<NSString> &s) { mStateFilterString = nilIfEmpty(s); }
void LocationIdentifier::setCityFilterString(const Ref<NSString> &s) { mCityFilterString = nilIfEmpty(s); }

void LocationIdentifier::expandLatLonBounds(double latitude, double longitude) {
    mMinLatitude = std::min(mMinLatitude, latitude);
    mMaxLatitude = std::max(mMaxLatitude, latitude);
    mMinLongitude = std::min(mMinLongitude, longitude);
    mMaxLongitude = std::max(mMaxLongitude, longitude);
}

NSRect LocationIdentifier::photoCoordinateBounds() const {
    return NSMakeRect(CGFloat(float(mMinLongitude)), CGFloat(float(mMinLatitude)), CGFloat(float(mMaxLongitude)),
                      CGFloat(float(mMaxLatitude)));
}

void LocationIdentifier::addPhotoKey(Key key) {
    if (!mPhotoKeys) mPhotoKeys = KeyMgr::keyMgr();
    mPhotoKeys->add(key);
}

void LocationIdentifier::addPhotos(KRPhotoList *photos) {
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) addPhotoKey(KRPhotoListPhotoAtIndex(photos, i)->key());
}

NSUInteger LocationIdentifier::childCount() const { return mChildren ? mChildren->count() : 0; }

LocationIdentifier *LocationIdentifier::childAtIndex(NSUInteger index) const {
    return index < childCount() ? kr_cast<LocationIdentifier>(mChildren->objectAtIndex(index)).get() : nullptr;
}

NSUInteger LocationIdentifier::indexOfChild(LocationIdentifier *child) const {
    for (NSUInteger i = 0; i < childCount(); ++i)
        if (childAtIndex(i) == child) return i;
    return kNotFound;
}

void LocationIdentifier::addChild(const Ref<LocationIdentifier> &child, bool setParent) {
    if (!child) return;
    if (!mChildren) mChildren = NSMutableArray::array();
    mChildren->addObject(child);
    if (setParent) child->mParent = this;
}

void LocationIdentifier::addChildren(const Ref<NSArray> &children, bool setParent) {
    for (NSUInteger i = 0; children && i < children->count(); ++i)
        addChild(kr_cast<LocationIdentifier>(children->objectAtIndex(i)), setParent);
}

LocationIdentifier *LocationIdentifier::childOfTypeOther() {
    for (NSUInteger i = 0; i < childCount(); ++i)
        if (childAtIndex(i)->mType == kOtherType) return childAtIndex(i);
    auto other = initWithLevelType(mLevel + 1, kOtherType, ""_ns);
    addChild(other);
    return other.get();
}

Ref<Filter> LocationIdentifier::filter() const {
    switch (mType) {
    case kCountryType: return mCountryFilterString ? Filter::countryNameFilter(mCountryFilterString) : nullptr;
    case kStateType: return mStateFilterString ? Filter::stateNameFilter(mStateFilterString) : nullptr;
    case kCityType:
        if (!mCityFilterString) return nullptr;
        if (mStateFilterString) return Filter::cityNameFilterStateName(mCityFilterString, mStateFilterString);
        if (mCountryFilterString) return Filter::cityNameFilterCountryName(mCityFilterString, mCountryFilterString);
        return Filter::cityNameFilter(mCityFilterString);
    case kPositionType: return Filter::gpsLocationFilterForLatitude(mLatitude, mLongitude);
    case kPhotoSetType:
    case kOtherType:
    case kOtherType2: return Filter::photoKeyFilterWithPhotoKeys(mPhotoKeys ? mPhotoKeys : KeyMgr::keyMgr());
    case kLibraryPlaceType: return Filter::placeKeyFilter(mPlaceFilterKey);
    case kUserPlaceType: return Filter::userPlaceKeyFilter(mPlaceFilterKey);
    default: return mName ? Filter::placeNameFilter(mName) : nullptr;
    }
}

Ref<Filter> LocationIdentifier::proximityFilter() const { return Filter::gpsRegionFilter(photoCoordinateBounds(), true); }

NSComparisonResult LocationIdentifier::compare(const LocationIdentifier *other) const {
    if (mIsAggregateLocation != other->mIsAggregateLocation) return mIsAggregateLocation ? NSOrderedAscending : NSOrderedDescending;
    const bool otherKind = mType == kOtherType || mType == kOtherType2;
    const bool otherIsOther = other->mType == kOtherType || other->mType == kOtherType2;
    if (otherKind != otherIsOther) return otherKind ? NSOrderedDescending : NSOrderedAscending;
    Ref<NSString> mine = name(), theirs = other->name();
    if (mine == theirs) return NSOrderedSame;
    if (!theirs) return NSOrderedDescending;
    if (!mine) return NSOrderedAscending;
    return mine->caseInsensitiveCompare(theirs);
}

bool LocationIdentifier::isEqual(const LocationIdentifier *other) const {
    if (!other || mLevel != other->mLevel || mType != other->mType) return false;
    Ref<NSString> theirs = other->name();
    return theirs == mName || (theirs && mName && theirs->isEqualToString(mName));
}

// ---- LocationStats

Ref<NSDictionary> LocationStats::homeWithFallback(bool fallback) {
    // The address book is asked once per process.
    static const Ref<NSDictionary> known = makeRef<AddressBookLookup>()->homeAddress();
    if (known && known->objectForKey("latitude"_ns)) return known;
    if (!fallback) return nullptr;
    auto home = NSMutableDictionary::dictionary();
    home->setObject(NSNumber::numberWithFloat(37.318809509277344f), "latitude"_ns);
    home->setObject(NSNumber::numberWithFloat(-122.02925109863281f), "longitude"_ns);
    return home;
}

int32_t LocationStats::typeAtLevel(int32_t level) {
    const int32_t column = level - numberOfLocationLevels() + 4;
    return column >= 1 && column <= 3 ? column : LocationIdentifier::kPlacesColumnType;
}

Ref<NSString> LocationStats::aggregateNameForType(int32_t type, NSUInteger count) {
    const char *key = type == 1 ? "AllCountries" : type == 2 ? "AllStates" : type == 3 ? "AllCities" : type == 5 ? "AllPlaces" : nullptr;
    if (!key) return nullptr;
    return StringUtil::localizedStringWithFormatKey(NSString::stringWithUTF8String(key), int(count));
}

bool LocationStats::containsMultipleLocations(const Ref<NSArray> &identifiers) {
    int named = 0;
    for (NSUInteger i = 0; identifiers && i < identifiers->count(); ++i)
        if (auto node = kr_cast<LocationIdentifier>(identifiers->objectAtIndex(i)); node && !node->isAggregateLocation() && node->name())
            ++named;
    return named >= 2;
}

Ref<NSArray> LocationStats::topLevelLocationIdentifiers() const {
    auto top = NSMutableArray::arrayWithArray(_firstColumnIdentifiers);
    auto all = LocationIdentifier::initWithLevelType(1, LocationIdentifier::kCountryType, nullptr);
    all->setName(aggregateNameForType(1, _firstColumnIdentifiers->count()));
    top->addObject(all);
    return top;
}

LocationIdentifier *LocationStats::nodeForPlace(KRLibraryStore *db, int32_t level, uint32_t placeKey, bool userPlace) {
    SqDB *sq = db ? db->sqDB() : nullptr;
    if (!placeKey || !sq) return nullptr;
    Ref<NSString> name;
    if (userPlace) {
        SqUserPlace *place = sq->userPlaceForKey(placeKey);
        if (!place) return nullptr;
        name = place->name;
    } else {
        SqPlace *place = sq->placeForKey(placeKey);
        if (!place) return nullptr;
        name = db->localizedNameForPlace(place, mLanguage);
    }
    const std::string key = LocationIdentifier::keyWithLevel(level, placeKey, name);
    auto found = _locationIdentifiers.find(key);
    if (found != _locationIdentifiers.end()) return found->second.get();
    auto node = userPlace ? LocationIdentifier::initWithLevelUserPlaceKey(level, placeKey, name)
                          : LocationIdentifier::initWithLevelPlaceKey(level, placeKey, name);
    _locationIdentifiers[key] = node;
    if (level == 1) _firstColumnIdentifiers->addObject(node);
    return node.get();
}

namespace {

int32_t locatorOf(KRLibraryStore *db, uint32_t placeKey) {
    SqPlace *place = placeKey && db && db->sqDB() ? db->sqDB()->placeForKey(placeKey) : nullptr;
    return place ? place->recordLocator : 0;
}

bool countryActsAsProvince(KRLibraryStore *db, KRPhotoInfo *photo, bool inherit) {
    return LocationStats::useProvinceAsCountry(locatorOf(db, photo->countryKeyOrEvent(inherit)));
}

bool provinceHasSubstates(KRLibraryStore *db, KRPhotoInfo *photo, bool inherit) {
    return LocationStats::useCountyAsSubstateForProvince(locatorOf(db, photo->provinceKeyOrEvent(inherit)));
}

}  // namespace

LocationIdentifier *LocationStats::firstColumnIdentifierForPhoto(KRPhotoInfo *photo, bool inherit) {
    KRLibraryStore *db = photo->database();
    const uint32_t key = countryActsAsProvince(db, photo, inherit) ? photo->provinceKeyOrEvent(inherit)
                                                                    : photo->countryKeyOrEvent(inherit);
    return nodeForPlace(db, 1, key, false);
}

LocationIdentifier *LocationStats::secondColumnIdentifierForPhoto(KRPhotoInfo *photo, bool inherit) {
    KRLibraryStore *db = photo->database();
    const int32_t country = locatorOf(db, photo->countryKeyOrEvent(inherit));
    const bool skipProvince = useProvinceAsCountry(country) || ignoreProvinceForCountry(country);
    return nodeForPlace(db, 2, skipProvince ? photo->cityKeyOrEvent(inherit) : photo->provinceKeyOrEvent(inherit), false);
}

LocationIdentifier *LocationStats::thirdColumnIdentifierForPhoto(KRPhotoInfo *photo, bool inherit) {
    KRLibraryStore *db = photo->database();
    const bool county = provinceHasSubstates(db, photo, inherit);
    return nodeForPlace(db, 3, county ? photo->countyKeyOrEvent(inherit) : photo->cityKeyOrEvent(inherit), false);
}

Ref<NSArray> LocationStats::fourthColumnIdentifiersForPhoto(KRPhotoInfo *photo, bool inherit) {
    KRLibraryStore *db = photo->database();
    auto nodes = NSMutableArray::array();
    auto add = [&](LocationIdentifier *node) {
        if (node) nodes->addObject(Ref<LocationIdentifier>(node));
    };
    if (provinceHasSubstates(db, photo, inherit)) add(nodeForPlace(db, 4, photo->cityKeyOrEvent(inherit), false));
    add(nodeForPlace(db, 4, photo->neighborhoodKeyOrEvent(inherit), false));
    add(nodeForPlace(db, 4, photo->aoiKeyOrEvent(inherit), false));
    add(nodeForPlace(db, 4, photo->poiKeyOrEvent(inherit), false));
    add(nodeForPlace(db, 4, photo->namedPlaceKeyOrEvent(inherit), true));
    return nodes;
}

void LocationStats::gatherDataForPhotos(KRPhotoList *photos) {
    _locationIdentifiers.clear();
    _firstColumnIdentifiers = NSMutableArray::array();
    mLanguage = PreferenceKeys::preferredLanguageCode();
    KRLibraryStore *db = KRPhotoListCount(photos) > 0 ? KRPhotoListPhotoAtIndex(photos, 0)->database() : nullptr;
    if (!db) return;
    db->beginTransaction();
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        if (!photo->placeName(false, true, mLanguage)) continue;
        const bool inherit = !(photo->countryKeyOrEvent(false) || photo->provinceKeyOrEvent(false) ||
                               photo->cityKeyOrEvent(false) || photo->aoiKeyOrEvent(false) ||
                               photo->namedPlaceKeyOrEvent(false));
        // A photo placed only in a sea (no country) has no column to start from.
        LocationIdentifier *first = firstColumnIdentifierForPhoto(photo, inherit);
        if (!first) continue;
        LocationIdentifier *second = secondColumnIdentifierForPhoto(photo, inherit);
        if (!second) (second = first->childOfTypeOther())->addPhotoKey(photo->key());
        if (second->parent() != first) first->addChild(second);
        LocationIdentifier *third = thirdColumnIdentifierForPhoto(photo, inherit);
        if (!third) (third = second->childOfTypeOther())->addPhotoKey(photo->key());
        if (third->parent() != second) second->addChild(third);
        Ref<NSArray> fourth = fourthColumnIdentifiersForPhoto(photo, inherit);
        for (NSUInteger k = 0; k < fourth->count(); ++k) {
            auto node = kr_cast<LocationIdentifier>(fourth->objectAtIndex(k));
            if (third->indexOfChild(node.get()) == kNotFound) third->addChild(node);
        }
        if (fourth->count() == 0) third->childOfTypeOther()->addPhotoKey(photo->key());
    }
    db->endTransaction();
}

template <class Describe>
Ref<NSArray> LocationStats::mapList(KRPhotoList *photos, bool rebuild, Describe &&describe) {
    if (_placesList && !rebuild) return _placesList;
    _placesList = NSMutableArray::array();
    KRLibraryStore *db = KRPhotoListCount(photos) > 0 ? KRPhotoListPhotoAtIndex(photos, 0)->database() : nullptr;
    if (!db) return _placesList;
    db->beginTransaction();
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        const double latitude = photo->gpsLatitudeOrEvent(), longitude = photo->gpsLongitudeOrEvent();
        if (!PlaceIsValidPosition(latitude, longitude)) continue;
        Ref<LocationIdentifier> node = describe(photo, latitude, longitude);
        LocationIdentifier *same = nullptr;
        for (NSUInteger k = 0; k < _placesList->count() && !same; ++k)
            if (auto known = kr_cast<LocationIdentifier>(_placesList->objectAtIndex(k)); known->isEqual(node.get()))
                same = known.get();
        if (!same) {
            node->setLatitude(latitude, longitude);
            _placesList->addObject(node);
            same = node.get();
        }
        same->addPhotoKey(photo->key());
    }
    db->endTransaction();
    return _placesList;
}

Ref<NSArray> LocationStats::placeIdentifiersForPhotos(KRPhotoList *photos, bool rebuild) {
    const Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
    return mapList(photos, rebuild, [&](KRPhotoInfo *photo, double, double) {
        Ref<NSString> country = photo->countryName(true, true, language), state = photo->provinceName(true, true, language),
                      city = photo->cityName(true, true, language);
        auto node = LocationIdentifier::initWithLevelType(1, LocationIdentifier::kCityType,
                                                          NSString::stringWithFormat("%@|%@|%@"_ns, country, state, city));
        node->setCountryFilterString(country);
        node->setStateFilterString(state);
        node->setCityFilterString(city);
        node->setTooltip(city);
        return node;
    });
}

Ref<NSArray> LocationStats::photoIdentifiersForPhotos(KRPhotoList *photos, bool rebuild) {
    const Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
    return mapList(photos, rebuild, [&](KRPhotoInfo *photo, double latitude, double longitude) {
        auto node = LocationIdentifier::initWithLevelType(1, LocationIdentifier::kPositionType,
                                                          NSString::stringWithFormat("%f, %f"_ns, latitude, longitude));
        Ref<NSString> tip = photo->placeName(false, false, language);
        node->setTooltip(tip ? tip : textOrEmpty(photo->cityName(false, true, language)));
        return node;
    });
}
