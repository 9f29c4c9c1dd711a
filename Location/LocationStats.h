// The place tree of a set of photos, as the filter bar's place browser shows
// it: countries, then states or provinces, then cities or counties, then the
// places below a city, each column with an "all" entry and an "other" entry
// for photos without a place at that level. Choosing a node gives the
// smart-album condition that selects its photos.
#pragma once

#include "Album/Filter.h"
#include "Key/KeyMgr.h"
#include "platform/Foundation/NSGeometry.h"

#include <map>
#include <string>

class KRLibraryStore;
class KRPhotoInfo;
class KRPhotoList;

class LocationIdentifier : public NSObject {
    KR_DECLARE_CLASS(LocationIdentifier, NSObject)
public:
    enum : int32_t {
        kCountryType = 1,
        kStateType = 2,
        kCityType = 3,
        kPositionType = 4,
        kPlacesColumnType = 5,
        kPhotoSetType = 6,
        kLibraryPlaceType = 8,
        kUserPlaceType = 9,
        kOtherType = 10,
        kOtherType2 = 11,
    };

    LocationIdentifier() = default;
    // Aggregate (the column's "all" entry) exactly when the name is nil.
    static Ref<LocationIdentifier> initWithLevelType(int32_t level, int32_t type, const Ref<NSString> &name);
    static Ref<LocationIdentifier> initWithLevelPlaceKey(int32_t level, uint32_t placeKey, const Ref<NSString> &name);
    static Ref<LocationIdentifier> initWithLevelUserPlaceKey(int32_t level, uint32_t userPlaceKey,
                                                              const Ref<NSString> &name);
    // Type, level, name, parent, aggregate flag and the same children.
    Ref<LocationIdentifier> copy() const;

    static std::string keyWithLevel(int32_t level, uint32_t placeKey, const Ref<NSString> &name);
    std::string key() const { return keyWithLevel(mLevel, mPlaceFilterKey, mName); }

    int32_t level() const { return mLevel; }
    int32_t type() const { return mType; }
    // An "other" entry is named after its parent (its grandparent under another "other").
    Ref<NSString> name() const;
    void setName(const Ref<NSString> &name) { mName = name; }
    Ref<NSString> tooltip() const { return mTooltip; }
    void setTooltip(const Ref<NSString> &tooltip) { mTooltip = tooltip; }
    bool isAggregateLocation() const { return mIsAggregateLocation; }
    void setIsAggregateLocation(bool flag) { mIsAggregateLocation = flag; }
    double latitude() const { return mLatitude; }
    double longitude() const { return mLongitude; }
    void setLatitude(double latitude, double longitude);
    NSRect groupRect() const { return mRect; }
    void setGroupRect(NSRect rect) { mRect = rect; }
    Ref<NSString> countryFilterString() const { return mCountryFilterString; }
    Ref<NSString> stateFilterString() const { return mStateFilterString; }
    Ref<NSString> cityFilterString() const { return mCityFilterString; }
    void setCountryFilterString(const Ref<NSString> &s);  // an empty string is kept as nil
    void setStateFilterString(const Ref<NSString> &s);
    void setCityFilterString(const Ref<NSString> &s);
    uint32_t placeFilterKey() const { return mPlaceFilterKey; }
    void setPlaceFilterKey(uint32_t key) { mPlaceFilterKey = key; }
    Ref<KeyMgr> photoKeys() const { return mPhotoKeys; }
    LocationIdentifier *parent() const { return mParent; }
    void setParent(LocationIdentifier *parent) { mParent = parent; }
    Ref<NSMutableArray> children() const { return mChildren; }

    void expandLatLonBounds(double latitude, double longitude);
    // Origin (minimum longitude, minimum latitude); size fields (maximum longitude, maximum latitude).
    NSRect photoCoordinateBounds() const;
    void addPhotoKey(Key key);
    void addPhotos(KRPhotoList *photos);

    NSUInteger childCount() const;
    LocationIdentifier *childAtIndex(NSUInteger index) const;
    NSUInteger indexOfChild(LocationIdentifier *child) const;  // NSNotFound-like 2147483647 when absent
    void addChild(const Ref<LocationIdentifier> &child, bool setParent = true);
    void addChildren(const Ref<NSArray> &children, bool setParent = true);
    // The first "other" child, made (empty name) when there is none.
    LocationIdentifier *childOfTypeOther();

    Ref<Filter> filter() const;
    Ref<Filter> proximityFilter() const;
    NSComparisonResult compare(const LocationIdentifier *other) const;
    using NSObject::isEqual;
    bool isEqual(const LocationIdentifier *other) const;

private:
    int32_t mType = 0;
    bool mIsAggregateLocation = false;
    int32_t mLevel = 0;
    Ref<NSString> mName;
    Ref<NSString> mTooltip;
    LocationIdentifier *mParent = nullptr;  // not retained
    Ref<NSMutableArray> mChildren;
    double mLatitude = 0, mLongitude = 0;
    double mMinLatitude = 0, mMinLongitude = 0, mMaxLatitude = 0, mMaxLongitude = 0;
    Ref<NSString> mCountryFilterString, mStateFilterString, mCityFilterString;
    uint32_t mPlaceFilterKey = 0;
    Ref<KeyMgr> mPhotoKeys;
    NSRect mRect{};
};

class LocationStats : public NSObject {
    KR_DECLARE_CLASS(LocationStats, NSObject)
public:
    LocationStats() = default;

    // The user's home position as a location dictionary; with the fallback a
    // fixed position when none is known, else nil.
    static Ref<NSDictionary> home() { return homeWithFallback(false); }
    static Ref<NSDictionary> homeWithFallback(bool fallback);

    void gatherDataForPhotos(KRPhotoList *photos);
    // The first column's nodes followed by its "all" entry.
    Ref<NSArray> topLevelLocationIdentifiers() const;
    static int32_t numberOfLocationLevels() { return 4; }
    static int32_t typeAtLevel(int32_t level);
    static Ref<NSString> aggregateNameForType(int32_t type, NSUInteger count);
    static bool containsMultipleLocations(const Ref<NSArray> &identifiers);

    LocationIdentifier *firstColumnIdentifierForPhoto(KRPhotoInfo *photo, bool inherit);
    LocationIdentifier *secondColumnIdentifierForPhoto(KRPhotoInfo *photo, bool inherit);
    LocationIdentifier *thirdColumnIdentifierForPhoto(KRPhotoInfo *photo, bool inherit);
    Ref<NSArray> fourthColumnIdentifiersForPhoto(KRPhotoInfo *photo, bool inherit);

    // Rules for special regions, by a place's service identifier.
    static bool useProvinceAsCountry(int32_t recordLocator) { return false; }
    static bool ignoreProvinceForCountry(int32_t recordLocator) { return false; }
    static bool useCountyAsSubstateForProvince(int32_t recordLocator) { return recordLocator == 545678; }

    // Map lists (cached; rebuilt when asked): one node per city, or per position.
    Ref<NSArray> placeIdentifiersForPhotos(KRPhotoList *photos, bool rebuild);
    Ref<NSArray> photoIdentifiersForPhotos(KRPhotoList *photos, bool rebuild);

private:
    LocationIdentifier *nodeForPlace(KRLibraryStore *db, int32_t level, uint32_t placeKey, bool userPlace);
    template <class Describe>
    Ref<NSArray> mapList(KRPhotoList *photos, bool rebuild, Describe &&describe);

    std::map<std::string, Ref<LocationIdentifier>> _locationIdentifiers;
    Ref<NSMutableArray> _firstColumnIdentifiers = NSMutableArray::array();
    Ref<NSMutableArray> _placesList;
    Ref<NSString> mLanguage;
};
