// Filter: building conditions, their stored forms, labels, copying and the
// change masks. Preparation and matching are in FilterMatch.cpp.
#include "Album/Filter.h"

#include "Utils/PhotoDate.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(Filter, NSObject)
KR_CODING_CLASS(Filter, 1)

namespace {

constexpr const char *kTypeLabels[] = {
    "Date",         "Any Text",      "Title",        "Comments",     "Filename",     "Keyword",
    "Roll",         "Ranking",       "Album",        "Photo Date",   "Shutter Speed", "ISO",
    "Aperture",     "Focal Length",  "Camera Model", "Flash",        "Last Import",  "Photo",
    "Location",     "Region",        "People",       "Roll Location", "Places",      "Photos",
    "Photo Action", "Place text",    "Place",        "Custom Place",
};

constexpr const char *kOperationLabels[] = {
    "Not Equal",   "Equal",       "Less Than",   "Less Than Or Equal", "Greater Than",          "Greater Than Or Equal",
    "In Range",    "Not In Range", "In Last",    "Not In Last",        "In First",              "Not In First",
    "In Range 2004", "In Keyword Category", "Not In Keyword Category", "Last N Minus", "In Key List",
};

bool isRangeOperation(int32_t op) { return op == kFilterInRange || op == kFilterNotInRange; }

Ref<NSDictionary> queryInfo(const id &value) {
    if (!value) return NSDictionary::dictionary();
    return NSDictionary::dictionaryWithObject(value, kFilterQueryValue);
}

double roundTo(double v, double scale) { return std::floor(v * scale + 0.5) / scale; }

// Numbers of a dictionary that hold something other than a number count as absent.
Ref<NSNumber> numberFor(const Ref<NSDictionary> &d, const char *key) {
    return kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key)));
}

// The old date form: seconds since 2001-01-01 GMT to a PhotoDate in the system zone.
double photoDateFromReferenceSeconds(double seconds) {
    return PhotoDateFromAbsoluteTime(seconds, PhotoDateTimeZone());
}

}  // namespace

// ---- Builders ---------------------------------------------------------------------------

Ref<Filter> Filter::dateFilterWithOperation(int32_t op, double startPhotoDate, double endPhotoDate) {
    auto f = initWithType(kFilterPhotoDate, op);
    f->mDoubleArg1 = startPhotoDate;
    f->mDoubleArg2 = endPhotoDate;
    return f;
}

Ref<Filter> Filter::dateFilter(int32_t type, int32_t op, const Ref<NSDate> &startDate, const Ref<NSDate> &endDate) {
    auto f = initWithType(type, op);
    f->mDoubleArg1 = startDate ? startDate->timeIntervalSinceReferenceDate() : 0;
    f->mDoubleArg2 = endDate ? endDate->timeIntervalSinceReferenceDate() : 0;
    return f;
}

Ref<Filter> Filter::dateFilterValue(int32_t type, int32_t op, int32_t value, int32_t span) {
    auto f = initWithType(type, op);
    f->mIntArg1 = value;
    f->mIntArg2 = span;
    return f;
}

Ref<Filter> Filter::userTextFilter(const Ref<NSString> &text, bool matchAll) {
    auto f = initWithType(kFilterAnyText, kFilterInRange);
    auto info = NSMutableDictionary::dictionary();
    if (text) info->setObject(text, kFilterQueryValue);
    info->setObject(NSNumber::numberWithBool(true), kFilterCaseInsensitive);
    info->setObject(NSNumber::numberWithBool(matchAll), kFilterQueryMatchAll);
    f->mUserInfo = info;
    return f;
}

Ref<Filter> Filter::textFilter(int32_t type, int32_t op, const Ref<NSString> &text, bool) {
    if (type == kFilterPeople && (op == kFilterNotEqual || op == kFilterEqual)) return nullptr;
    bool known = (type >= kFilterAnyText && type <= kFilterKeyword) || type == kFilterPeople || type == kFilterPlaceText;
    auto f = initWithType(known ? type : kFilterTitle, op);
    f->mTextSearchString = text;
    auto info = NSMutableDictionary::dictionary();
    if (text) info->setObject(text, kFilterQueryValue);
    info->setObject(NSNumber::numberWithBool(false), kFilterCaseInsensitive);
    f->mUserInfo = info;
    return f;
}

Ref<Filter> Filter::albumFilter(int32_t type, int32_t op, const Ref<NSString> &text) {
    auto f = initWithType(type, op);
    f->mUserInfo = queryInfo(text);
    f->setQueryString(text);
    return f;
}

Ref<Filter> Filter::albumFilterKey(int32_t type, int32_t op, Key key) {
    auto f = initWithType(type, op);
    f->mKeyArg1 = key;
    return f;
}

Ref<Filter> Filter::keywordFilterWithOperation(int32_t op, const Ref<NSArray> &keys) {
    if (op != kFilterNotEqual && op != kFilterEqual) return nullptr;
    auto f = initWithType(kFilterKeyword, op);
    std::vector<Key> list;
    if (keys)
        for (const id &k : *keys) list.push_back(KeyValueOfObject(k));
    f->setKeywordKeyList(std::move(list));
    f->mSearchInvert = op == kFilterNotEqual;
    f->mKeywordSearchNone = false;
    return f;
}

Ref<Filter> Filter::keywordCategoryFilterWithOperation(int32_t op, Key categoryKey) {
    if (op != kFilterInKeywordCategory && op != kFilterNotInKeywordCategory) return nullptr;
    auto f = initWithType(kFilterKeyword, op);
    f->mKeyArg1 = categoryKey;
    return f;
}

Ref<Filter> Filter::rollFilterWithRollsInKeyMgr(const Ref<KeyMgr> &keys) {
    auto f = initWithType(kFilterRoll, kFilterInKeyList);
    if (!keys) {
        f->mUserInfo = NSDictionary::dictionary();
        return f;
    }
    auto numbers = NSMutableArray::array();
    for (Key k : FilterKeysOf(keys)) numbers->addObject(NSNumber::numberWithUnsignedLong(k));
    f->mUserInfo = queryInfo(numbers);
    return f;
}

Ref<Filter> Filter::rollFilter(int32_t type, int32_t op, Key key) { return albumFilterKey(type, op, key); }

Ref<Filter> Filter::rollFilterStartRoll(int32_t type, int32_t op, int32_t startRoll, int32_t endRoll) {
    return dateFilterValue(type, op, startRoll, endRoll);
}

Ref<Filter> Filter::rollFilterText(int32_t type, int32_t op, const Ref<NSString> &text, bool useSpaceSeparators,
                                   bool matchAll) {
    auto f = initWithType(type, op);
    f->mUserInfo = queryInfo(text);
    f->mIntArg1 = useSpaceSeparators;
    f->mIntArg2 = matchAll;
    return f;
}

Ref<Filter> Filter::rollLocationFilterForRegion(NSRect region) {
    auto f = initWithType(kFilterRollLocation, kFilterInRange);
    f->mRectArg = region;
    return f;
}

Ref<Filter> Filter::rankingFilterWithOperation(int32_t op, int32_t startRanking, int32_t endRanking) {
    if (isRangeOperation(op) && startRanking > endRanking) std::swap(startRanking, endRanking);
    return dateFilterValue(kFilterRanking, op, startRanking, endRanking);
}

namespace {
// A condition whose one argument is its first small integer.
Ref<Filter> intFilter(int32_t type, int32_t op, int32_t value) {
    auto f = Filter::initWithType(type, op);
    f->setIntArg1(value);
    return f;
}
}  // namespace

Ref<Filter> Filter::photoAttributeFilterWithOperation(int32_t op, int32_t value) {
    return intFilter(kFilterPhotoAttribute, op, value);
}

Ref<Filter> Filter::photoActionFilterWithOperation(int32_t op, int32_t value) {
    return intFilter(kFilterPhotoAction, op, value);
}

namespace {
// Range operations keep the smaller value first; the others the first value only.
template <class T>
void setRange(int32_t op, T a, T b, T *first, T *second) {
    if (isRangeOperation(op)) {
        *first = std::min(a, b);
        *second = std::max(a, b);
    } else {
        *first = a;
    }
}

Ref<Filter> doubleRangeFilter(int32_t type, int32_t op, double a, double b) {
    auto f = Filter::initWithType(type, op);
    double first = 0, second = 0;
    setRange(op, a, b, &first, &second);
    f->setDoubleArg1(first);
    f->setDoubleArg2(second);
    return f;
}
}  // namespace

Ref<Filter> Filter::exifShutterFilterWithOperation(int32_t op, float min, float max) {
    return doubleRangeFilter(kFilterShutterSpeed, op, min, max);
}

Ref<Filter> Filter::exifISOFilterWithOperation(int32_t op, int32_t min, int32_t max) {
    auto f = initWithType(kFilterISO, op);
    setRange(op, min, max, &f->mLongArg1, &f->mLongArg2);
    return f;
}

Ref<Filter> Filter::exifApertureFilterWithOperation(int32_t op, double min, double max) {
    return doubleRangeFilter(kFilterAperture, op, roundTo(min, 10), roundTo(max, 10));
}

Ref<Filter> Filter::exifFocalLengthFilterWithOperation(int32_t op, double min, double max) {
    return doubleRangeFilter(kFilterFocalLength, op, roundTo(min, 100), roundTo(max, 100));
}

Ref<Filter> Filter::exifCameraModelFilterWithOperation(int32_t op, const Ref<NSString> &value) {
    auto f = initWithType(kFilterCameraModel, op);
    f->mStringArg = value;
    return f;
}

Ref<Filter> Filter::exifFlashFilterWithOperation(int32_t op, int32_t value) { return intFilter(kFilterFlash, op, value); }

Ref<Filter> Filter::gpsProximityFilter(const Ref<NSString> &latLngRange, bool, bool inRange) {
    auto f = initWithType(kFilterLocation, inRange ? kFilterInRange : kFilterNotInRange);
    f->mUserInfo = queryInfo(latLngRange);
    return f;
}

Ref<Filter> Filter::gpsRegionFilter(NSRect region, bool inRange) {
    auto f = initWithType(kFilterRegion, inRange ? kFilterInRange : kFilterNotInRange);
    f->mRectArg = region;
    return f;
}

Ref<Filter> Filter::placeKeyFilter(Key key) { return placeKeyFilterMultiple(KeyMgr::keyMgrWithKey(key)); }

Ref<Filter> Filter::placeKeyFilterMultiple(const Ref<KeyMgr> &keys) {
    auto f = initWithType(kFilterPlace, kFilterEqual);
    f->mUserInfo = queryInfo(keys);
    return f;
}

Ref<Filter> Filter::userPlaceKeyFilter(Key key) { return userPlaceKeyFilterMultiple(KeyMgr::keyMgrWithKey(key)); }

Ref<Filter> Filter::userPlaceKeyFilterMultiple(const Ref<KeyMgr> &keys) {
    auto f = initWithType(kFilterCustomPlace, kFilterEqual);
    f->mUserInfo = queryInfo(keys);
    return f;
}

Ref<Filter> Filter::photoKeyFilterWithPhotoKeys(const Ref<KeyMgr> &keys) {
    auto f = initWithType(kFilterPhotos, kFilterInKeyList);
    f->mUserInfo = queryInfo(keys);
    return f;
}

namespace {
Ref<Filter> peopleOf(bool has, int32_t subKind, const Ref<KeyMgr> &keys) {
    auto f = Filter::initWithType(kFilterPeople, has ? kFilterEqual : kFilterNotEqual);
    f->setIntArg1(subKind);
    if (keys) f->setUserInfo(queryInfo(keys));
    return f;
}
}  // namespace

Ref<Filter> Filter::peopleFilter(bool has) { return peopleOf(has, 0, nullptr); }
Ref<Filter> Filter::namedPeopleFilter() { return peopleOf(true, 3, nullptr); }
Ref<Filter> Filter::peopleFilterEventKeys(bool has, const Ref<KeyMgr> &eventKeys) { return peopleOf(has, 1, eventKeys); }
Ref<Filter> Filter::peopleFilterFaceKeys(bool has, const Ref<KeyMgr> &faceKeys) { return peopleOf(has, 2, faceKeys); }

namespace {
Ref<Filter> placesOf(int32_t op, int32_t subKind, const Ref<NSString> &a, const Ref<NSString> &b) {
    auto f = Filter::initWithType(kFilterPlaces, op);
    f->setIntArg1(subKind);
    f->setStringArg(a);
    f->setStringArg2(b);
    return f;
}
}  // namespace

Ref<Filter> Filter::placesFilter(bool has) { return placesOf(has ? kFilterEqual : kFilterNotEqual, 0, nullptr, nullptr); }
Ref<Filter> Filter::placeNameFilter(const Ref<NSString> &name) { return placesOf(kFilterEqual, 1, name, nullptr); }
Ref<Filter> Filter::cityNameFilter(const Ref<NSString> &name) { return placesOf(kFilterEqual, 2, name, nullptr); }
Ref<Filter> Filter::stateNameFilter(const Ref<NSString> &name) { return placesOf(kFilterEqual, 3, name, nullptr); }
Ref<Filter> Filter::countryNameFilter(const Ref<NSString> &name) { return placesOf(kFilterEqual, 4, name, nullptr); }
Ref<Filter> Filter::cityNameFilterStateName(const Ref<NSString> &city, const Ref<NSString> &state) {
    return placesOf(kFilterEqual, 5, city, state);
}
Ref<Filter> Filter::cityNameFilterCountryName(const Ref<NSString> &city, const Ref<NSString> &country) {
    return placesOf(kFilterEqual, 6, city, country);
}

Ref<Filter> Filter::gpsLocationFilterForLatitude(double latitude, double longitude) {
    auto f = placesOf(kFilterEqual, 7, nullptr, nullptr);
    f->mDoubleArg1 = latitude;
    f->mDoubleArg2 = longitude;
    return f;
}

Ref<Filter> Filter::copyFilter(const Ref<Filter> &source) {
    if (!source) return nullptr;
    auto f = initWithType(source->mType, source->mOperation);
    f->copyFromFilter(*source);
    return f;
}

// ---- Copying and small accessors ---------------------------------------------------------

void Filter::copyFromFilter(const Filter &s) {
    mType = s.mType;
    mOperation = s.mOperation;
    mUserInfo = s.mUserInfo;
    mDoubleArg1 = s.mDoubleArg1;
    mDoubleArg2 = s.mDoubleArg2;
    mLongArg1 = s.mLongArg1;
    mLongArg2 = s.mLongArg2;
    mKeyArg1 = s.mKeyArg1;
    mIntArg1 = s.mIntArg1;
    mIntArg2 = s.mIntArg2;
    mStringArg = s.mStringArg;
    mRectArg = s.mRectArg;
    mQueryString = s.mQueryString;
    mTextSearchString = s.mTextSearchString;
    mTextMultiSearch = s.mTextMultiSearch;
}

void Filter::setQueryString(const Ref<NSString> &text) {
    if (text) mQueryString = text->UTF8String();
    else mQueryString.reset();
}

id Filter::queryValue() const { return mUserInfo ? mUserInfo->objectForKey(kFilterQueryValue) : nullptr; }

std::vector<Key> Filter::queryKeys() const {
    id query = queryValue();
    if (auto list = kr_cast<KeyMgr>(query)) return list->keys();
    std::vector<Key> keys;
    if (auto numbers = kr_cast<NSArray>(query))
        for (const id &o : *numbers)
            if (auto n = kr_cast<NSNumber>(o)) keys.push_back(n->unsignedIntValue());
    return keys;
}

void Filter::setKeywordKeyList(std::vector<Key> keys) {
    mKeywordKeys = std::move(keys);
    mHasKeywordKeys = true;
}

const char *Filter::typeLabelFor(int32_t type) {
    if (type < 0 || type >= static_cast<int32_t>(std::size(kTypeLabels))) return "Unknown";
    return kTypeLabels[type];
}

const char *Filter::operationLabelFor(int32_t op) {
    if (op < 0 || op >= static_cast<int32_t>(std::size(kOperationLabels))) return "Unknown";
    return kOperationLabels[op];
}

Ref<NSString> Filter::typeLabel() const { return NSString::stringWithUTF8String(typeLabelFor(mType)); }
Ref<NSString> Filter::operationLabel() const { return NSString::stringWithUTF8String(operationLabelFor(mOperation)); }

// ---- Stored forms -------------------------------------------------------------------------

void Filter::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    d->setObject(NSNumber::numberWithInt(mType), "Type"_ns);
    d->setObject(NSNumber::numberWithInt(mOperation), "Operation"_ns);
    d->setObject(NSNumber::numberWithDouble(mDoubleArg1), "DoubleArg1"_ns);
    d->setObject(NSNumber::numberWithDouble(mDoubleArg2), "DoubleArg2"_ns);
    d->setObject(NSNumber::numberWithLong(mLongArg1), "LongArg1"_ns);
    d->setObject(NSNumber::numberWithLong(mLongArg2), "LongArg2"_ns);
    d->setObject(NSNumber::numberWithLong(static_cast<int32_t>(mKeyArg1)), "KeyArg1"_ns);
    d->setObject(NSNumber::numberWithInt(mIntArg1), "IntArg1"_ns);
    d->setObject(NSNumber::numberWithInt(mIntArg2), "IntArg2"_ns);
    if (mStringArg) d->setObject(mStringArg, "StringArg1"_ns);
    if (mRectArg != NSZeroRect) d->setObject(NSStringFromRect(mRectArg), "RectArg1"_ns);
    if (mQueryString) d->setObject(NSString::stringWithUTF8String(*mQueryString), "Query"_ns);
    if (mUserInfo) d->setObject(mUserInfo, "UserInfo"_ns);
}

void Filter::initWithDictionary(const Ref<NSDictionary> &d) {
    if (!d) return;
    if (auto n = numberFor(d, "Type")) mType = n->intValue();
    if (auto n = numberFor(d, "Operation")) mOperation = n->intValue();
    if (auto n = numberFor(d, "IntArg1")) mIntArg1 = n->intValue();
    if (auto n = numberFor(d, "IntArg2")) mIntArg2 = n->intValue();
    if (auto n = numberFor(d, "DoubleArg1")) mDoubleArg1 = n->doubleValue();
    if (auto n = numberFor(d, "DoubleArg2")) mDoubleArg2 = n->doubleValue();
    if (auto n = numberFor(d, "LongArg1")) mLongArg1 = static_cast<int32_t>(n->longValue());
    if (auto n = numberFor(d, "LongArg2")) mLongArg2 = static_cast<int32_t>(n->longValue());
    if (auto n = numberFor(d, "KeyArg1")) mKeyArg1 = static_cast<Key>(n->unsignedLongValue());
    mStringArg = kr_cast<NSString>(d->objectForKey("StringArg1"_ns));
    if (auto rect = kr_cast<NSString>(d->objectForKey("RectArg1"_ns))) mRectArg = NSRectFromString(rect);
    setQueryString(kr_cast<NSString>(d->objectForKey("Query"_ns)));
    mUserInfo = kr_cast<NSDictionary>(d->objectForKey("UserInfo"_ns));
    if (mType == kFilterDateOld) {
        // Conditions of the old date form are carried over as photo dates.
        mType = kFilterPhotoDate;
        mDoubleArg1 = photoDateFromReferenceSeconds(mDoubleArg1);
        mDoubleArg2 = photoDateFromReferenceSeconds(mDoubleArg2);
    }
}

void Filter::encodeWithCoder(NSCoder &coder) const {
    auto d = NSMutableDictionary::dictionary();
    encodeWithDictionary(d);
    coder.encodeObject(d);
}

void Filter::initWithCoder(NSCoder &coder) {
    // A coded condition is one dictionary; anything else leaves an empty condition.
    initWithDictionary(kr_cast<NSDictionary>(coder.decodeObject()));
}

// ---- Change masks ---------------------------------------------------------------------------

uint64_t Filter::albumMgrChangeMask() const {
    return (mType == kFilterRoll || mType == kFilterAlbum || mType == kFilterRollLocation) ? 6 : 0;
}

uint64_t Filter::albumChangeMask() const {
    if (mType == kFilterAlbum || (mType == kFilterPhotoAttribute && mIntArg1 == 4)) return 0x7000;
    return mType == kFilterRoll ? 4 : 0;
}

uint64_t Filter::photoInfoChangeMask() const {
    switch (mType) {
    case kFilterDateOld:
    case kFilterPhotoDate: return 0x10;
    case kFilterAnyText: return 0x380;
    case kFilterTitle: return 0x80;
    case kFilterComments: return 0x100;
    case kFilterFilename: return 0x8000000;
    case kFilterKeyword: return 0x200;
    case kFilterRoll:
    case kFilterRollLocation: return 0x8;
    case kFilterRanking: return 0x400;
    case kFilterPhotoAttribute: return 0x4097400820ull;
    case kFilterRegion: return 0x4000000000ull;
    case kFilterPeople: return 0x8000000000ull;
    case kFilterPlaces:
    case kFilterPlaceText:
    case kFilterPlace:
    case kFilterCustomPlace: return 0x10000000000ull;
    case kFilterPhotoAction: return 0x80000;
    default: return 0;
    }
}

// ---- The stored list --------------------------------------------------------------------------

Ref<NSArray> FilterArrayFromData(const Ref<NSData> &data) {
    if (!data || data->length() == 0) return nullptr;
    try {
        auto root = kr_cast<NSArray>(NSUnarchiver::unarchiveObjectWithData(data));
        if (!root) return nullptr;
        auto filters = NSMutableArray::array();
        for (const id &o : *root)
            if (kr_cast<Filter>(o)) filters->addObject(o);
        return filters;
    } catch (const NSExceptionError &e) {
        NSLog("Smart album conditions unreadable: %@", e.reason());
        return nullptr;
    }
}

Ref<NSData> FilterArrayData(const Ref<NSArray> &filters) {
    return NSArchiver::archivedDataWithRootObject(filters ? filters : NSArray::array());
}
