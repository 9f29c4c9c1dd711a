// Filter: one condition of a smart album or of a search.
//
// A condition is a type code (which property of a photo is tested), an
// operation code (how it is compared) and typed arguments. It is kept as
// data in a smart album's "filterArrayData" (an NSArchiver archive of an
// array of Filter objects, each coded as one dictionary) and in the album
// records of the older library archives (key "FilterList").
//
// Matching runs in two stages: initializeFilter() turns the stored arguments
// into lookup state against the current library (FilterLibrary), then the
// function answered by filterFuncForFilter() is called once per photo with
// the photo's values (FilterPhotoValues). Prepared state is never stored and
// never copied.
#pragma once

#include "Album/FilterPhotoValues.h"
#include "Key/KeyMgr.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Filter;
class FilterLibrary;

// Type codes.
enum FilterType : int32_t {
    kFilterDateOld = 0,
    kFilterAnyText = 1,
    kFilterTitle = 2,
    kFilterComments = 3,
    kFilterFilename = 4,
    kFilterKeyword = 5,
    kFilterRoll = 6,
    kFilterRanking = 7,
    kFilterAlbum = 8,
    kFilterPhotoDate = 9,
    kFilterShutterSpeed = 10,
    kFilterISO = 11,
    kFilterAperture = 12,
    kFilterFocalLength = 13,
    kFilterCameraModel = 14,
    kFilterFlash = 15,
    kFilterLastImport = 16,
    kFilterPhotoAttribute = 17,
    kFilterLocation = 18,
    kFilterRegion = 19,
    kFilterPeople = 20,
    kFilterRollLocation = 21,
    kFilterPlaces = 22,
    kFilterPhotos = 23,
    kFilterPhotoAction = 24,
    kFilterPlaceText = 25,
    kFilterPlace = 26,
    kFilterCustomPlace = 27,
};

// Operation codes.
enum FilterOperation : int32_t {
    kFilterNotEqual = 0,
    kFilterEqual = 1,
    kFilterLessThan = 2,
    kFilterLessThanOrEqual = 3,
    kFilterGreaterThan = 4,
    kFilterGreaterThanOrEqual = 5,
    kFilterInRange = 6,
    kFilterNotInRange = 7,
    kFilterInLast = 8,
    kFilterNotInLast = 9,
    kFilterInFirst = 10,
    kFilterNotInFirst = 11,
    kFilterInRange2004 = 12,
    kFilterInKeywordCategory = 13,
    kFilterNotInKeywordCategory = 14,
    kFilterLastNMinus = 15,
    kFilterInKeyList = 16,
};

// UserInfo keys.
inline constexpr NSStringConstant kFilterQueryValue{"QueryValue"};
inline constexpr NSStringConstant kFilterCaseInsensitive{"CaseInsensitive"};
inline constexpr NSStringConstant kFilterQueryMatchAll{"FiltQueryMatchAll"};

using FilterMatchFunc = bool (*)(const Filter &filter, const FilterPhotoValues &photo);

class Filter : public NSObject {
    KR_DECLARE_CLASS(Filter, NSObject)
public:
    Filter() = default;
    Filter(int32_t type, int32_t operation) : mType(type), mOperation(operation) {}
    ~Filter() override = default;

    static Ref<Filter> initWithType(int32_t type, int32_t operation) { return makeRef<Filter>(type, operation); }

    // ---- Builders
    static Ref<Filter> dateFilterWithOperation(int32_t op, double startPhotoDate, double endPhotoDate);
    static Ref<Filter> dateFilter(int32_t type, int32_t op, const Ref<NSDate> &startDate, const Ref<NSDate> &endDate);
    static Ref<Filter> dateFilterValue(int32_t type, int32_t op, int32_t value, int32_t span);
    static Ref<Filter> userTextFilter(const Ref<NSString> &text, bool matchAll);
    // nil for type 20 with operation 0 or 1; types other than 1..5, 20, 25 become 2.
    static Ref<Filter> textFilter(int32_t type, int32_t op, const Ref<NSString> &text, bool caseInsensitive);
    static Ref<Filter> albumFilter(int32_t type, int32_t op, const Ref<NSString> &text);
    static Ref<Filter> albumFilterKey(int32_t type, int32_t op, Key key);
    static Ref<Filter> keywordFilterWithOperation(int32_t op, const Ref<NSArray> &keys);  // nil unless 0/1
    static Ref<Filter> keywordCategoryFilterWithOperation(int32_t op, Key categoryKey);   // nil unless 13/14
    static Ref<Filter> rollFilterWithRollsInKeyMgr(const Ref<KeyMgr> &keys);
    static Ref<Filter> rollFilter(int32_t type, int32_t op, Key key);
    static Ref<Filter> rollFilterStartRoll(int32_t type, int32_t op, int32_t startRoll, int32_t endRoll);
    static Ref<Filter> rollFilterText(int32_t type, int32_t op, const Ref<NSString> &text, bool useSpaceSeparators,
                                      bool matchAll);
    static Ref<Filter> rollLocationFilterForRegion(NSRect region);
    static Ref<Filter> rankingFilterWithOperation(int32_t op, int32_t startRanking, int32_t endRanking);
    static Ref<Filter> photoAttributeFilterWithOperation(int32_t op, int32_t value);
    static Ref<Filter> photoActionFilterWithOperation(int32_t op, int32_t value);
    static Ref<Filter> exifShutterFilterWithOperation(int32_t op, float min, float max);
    static Ref<Filter> exifISOFilterWithOperation(int32_t op, int32_t min, int32_t max);
    static Ref<Filter> exifApertureFilterWithOperation(int32_t op, double min, double max);
    static Ref<Filter> exifFocalLengthFilterWithOperation(int32_t op, double min, double max);
    static Ref<Filter> exifCameraModelFilterWithOperation(int32_t op, const Ref<NSString> &value);
    static Ref<Filter> exifFlashFilterWithOperation(int32_t op, int32_t value);
    static Ref<Filter> gpsProximityFilter(const Ref<NSString> &latLngRange, bool matchAll, bool inRange);
    static Ref<Filter> gpsRegionFilter(NSRect region, bool inRange);
    static Ref<Filter> placeKeyFilter(Key key);
    static Ref<Filter> placeKeyFilterMultiple(const Ref<KeyMgr> &keys);
    static Ref<Filter> userPlaceKeyFilter(Key key);
    static Ref<Filter> userPlaceKeyFilterMultiple(const Ref<KeyMgr> &keys);
    static Ref<Filter> photoKeyFilterWithPhotoKeys(const Ref<KeyMgr> &keys);
    static Ref<Filter> peopleFilter(bool has);
    static Ref<Filter> namedPeopleFilter();
    static Ref<Filter> peopleFilterEventKeys(bool has, const Ref<KeyMgr> &eventKeys);
    static Ref<Filter> peopleFilterFaceKeys(bool has, const Ref<KeyMgr> &faceKeys);
    static Ref<Filter> placesFilter(bool has);
    static Ref<Filter> placeNameFilter(const Ref<NSString> &name);
    static Ref<Filter> cityNameFilter(const Ref<NSString> &name);
    static Ref<Filter> stateNameFilter(const Ref<NSString> &name);
    static Ref<Filter> countryNameFilter(const Ref<NSString> &name);
    static Ref<Filter> cityNameFilterStateName(const Ref<NSString> &city, const Ref<NSString> &state);
    static Ref<Filter> cityNameFilterCountryName(const Ref<NSString> &city, const Ref<NSString> &country);
    static Ref<Filter> gpsLocationFilterForLatitude(double latitude, double longitude);
    static Ref<Filter> copyFilter(const Ref<Filter> &source);

    // ---- Stored forms
    void initWithDictionary(const Ref<NSDictionary> &dictionary);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;
    void copyFromFilter(const Filter &source);

    Ref<NSString> typeLabel() const;
    Ref<NSString> operationLabel() const;
    static const char *typeLabelFor(int32_t type);
    static const char *operationLabelFor(int32_t operation);

    // ---- Accessors
    int32_t type() const { return mType; }
    void setType(int32_t v) { mType = v; }
    int32_t operation() const { return mOperation; }
    void setOperation(int32_t v) { mOperation = v; }
    Ref<NSDictionary> userInfo() const { return mUserInfo; }
    void setUserInfo(const Ref<NSDictionary> &v) { mUserInfo = v; }
    Ref<NSString> stringArg() const { return mStringArg; }
    void setStringArg(const Ref<NSString> &v) { mStringArg = v; }
    Ref<NSString> stringArg2() const { return mStringArg2; }
    void setStringArg2(const Ref<NSString> &v) { mStringArg2 = v; }
    double doubleArg1() const { return mDoubleArg1; }
    void setDoubleArg1(double v) { mDoubleArg1 = v; }
    double doubleArg2() const { return mDoubleArg2; }
    void setDoubleArg2(double v) { mDoubleArg2 = v; }
    double doubleArg3() const { return mDoubleArg3; }
    void setDoubleArg3(double v) { mDoubleArg3 = v; }
    int32_t longArg1() const { return mLongArg1; }
    void setLongArg1(int32_t v) { mLongArg1 = v; }
    int32_t longArg2() const { return mLongArg2; }
    void setLongArg2(int32_t v) { mLongArg2 = v; }
    Key keyArg1() const { return mKeyArg1; }
    void setKeyArg1(Key v) { mKeyArg1 = v; }
    Key keyArg2() const { return mKeyArg2; }
    int32_t intArg1() const { return mIntArg1; }
    void setIntArg1(int32_t v) { mIntArg1 = v; }
    int32_t intArg2() const { return mIntArg2; }
    void setIntArg2(int32_t v) { mIntArg2 = v; }
    NSRect rectArg() const { return mRectArg; }
    void setRectArg(NSRect v) { mRectArg = v; }
    const char *queryString() const { return mQueryString ? mQueryString->c_str() : nullptr; }
    void setQueryString(const Ref<NSString> &text);
    Ref<KeyMgr> keyMgr() const { return mKeyMgr; }
    FilterLibrary *albumMgr() const { return mAlbumMgr; }
    void setAlbumMgr(FilterLibrary *library) { mAlbumMgr = library; }
    // The UserInfo "QueryValue" entry (nil when absent).
    id queryValue() const;
    // Its keys, whether a key list or an array of numbers (none otherwise).
    std::vector<Key> queryKeys() const;

    // ---- Preparation and matching
    void initializeFilter();
    void _initializeKeywordSearch(const Ref<NSString> &text);
    FilterMatchFunc filterFuncForFilter() const;
    bool matches(const FilterPhotoValues &photo) const { return filterFuncForFilter()(*this, photo); }
    // Album conditions: the albums named (photo keys of each); nullopt for other types.
    std::optional<std::vector<FilterAlbumKeys>> matchingAlbums() const;
    std::optional<std::vector<FilterAlbumKeys>> observedAlbums() const { return matchingAlbums(); }
    uint64_t albumMgrChangeMask() const;
    uint64_t albumChangeMask() const;
    uint64_t photoInfoChangeMask() const;

    // Prepared state, read by the match functions.
    double timeIntervalStart() const { return mTimeIntervalStart; }
    double timeIntervalEnd() const { return mTimeIntervalEnd; }
    const std::vector<Key> &keywordKeys() const { return mKeywordKeys; }
    bool hasKeywordKeyList() const { return mHasKeywordKeys; }
    bool searchInvert() const { return mSearchInvert; }
    bool keywordSearchNone() const { return mKeywordSearchNone; }
    Ref<NSString> textSearchString() const { return mTextSearchString; }
    Ref<NSArray> textMultiSearch() const { return mTextMultiSearch; }
    // The searched text (or word `index` of the several) in lower case when
    // it is ASCII, made when the condition was prepared; nil when it is not
    // ASCII, is empty or was set again since.
    const std::string *foldedTextSearch() const;
    const std::string *foldedWord(NSUInteger index) const;
    const KeySet *keySet() const { return mKeySet.get(); }
    const KeySet *keySet2() const { return mKeySet2.get(); }
    const KeySet *shelfAlbum() const { return mShelfAlbum.get(); }
    Ref<NSString> favoriteKeywordTitle() const { return mFavoriteTitle; }
    bool showUserHidden() const { return mShowUserHidden; }

private:
    void prepareKeySetFromEvents(const std::vector<Ref<KeyMgr>> &photoKeysOfEvents);
    void prepareText();
    void prepareLocation();
    void preparePlaceKeys();
    void preparePlaceText();
    void preparePeople();
    void prepareDate();
    void preparePhotoAction();
    void setKeywordKeyList(std::vector<Key> keys);
    bool isRangeOperationForRegion() const;

    // Stored arguments.
    int32_t mType = 0;
    int32_t mOperation = 0;
    Ref<NSDictionary> mUserInfo;
    Ref<NSString> mStringArg;
    Ref<NSString> mStringArg2;
    double mDoubleArg1 = 0;
    double mDoubleArg2 = 0;
    double mDoubleArg3 = 0;
    NSRect mRectArg = NSZeroRect;  // corners: x west, y south, width east, height north
    int32_t mLongArg1 = 0;
    int32_t mLongArg2 = 0;
    Key mKeyArg1 = 0;
    int32_t mIntArg1 = 0;
    int32_t mIntArg2 = 0;
    std::optional<std::string> mQueryString;

    // Prepared state.
    double mTimeIntervalStart = 0;
    double mTimeIntervalEnd = 0;
    std::vector<Key> mKeywordKeys;
    bool mHasKeywordKeys = false;
    bool mSearchInvert = false;
    bool mKeywordSearchNone = false;
    Ref<NSString> mTextSearchString;
    Ref<NSArray> mTextMultiSearch;
    // Lower-case copies of the above for passes over folded texts, with what they were made from.
    std::optional<std::string> mFoldedSearch;
    const NSString *mFoldedSearchOf = nullptr;
    std::vector<std::optional<std::string>> mFoldedWords;
    const NSArray *mFoldedWordsOf = nullptr;
    Ref<KeyMgr> mKeyMgr;
    FilterLibrary *mAlbumMgr = nullptr;  // not retained
    std::unique_ptr<KeySet> mShelfAlbum;
    std::unique_ptr<KeySet> mKeySet;
    std::unique_ptr<KeySet> mKeySet2;
    Key mKeyArg2 = 0;
    Ref<NSString> mFavoriteTitle;
    bool mShowUserHidden = false;
};

// The stored condition list of a smart album: an NSArchiver archive of an
// array of Filter. Reading answers nil for nil, empty, truncated or corrupt
// data and for an archive whose root is not an array; objects in the array
// that are not conditions are dropped.
Ref<NSArray> FilterArrayFromData(const Ref<NSData> &data);
Ref<NSData> FilterArrayData(const Ref<NSArray> &filters);

// The keys of a key list, copied under its lock (empty for nil).
std::vector<Key> FilterKeysOf(const Ref<KeyMgr> &keys);

// Text comparison of every text condition: case-insensitive, composed and
// decomposed forms equal. Operations 0, 1, 6 to 9; false for any other.
bool FilterMatchText(const Ref<NSString> &photoText, const Ref<NSString> &searchText, int32_t operation);
