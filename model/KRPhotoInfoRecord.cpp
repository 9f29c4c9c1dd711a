// The photo's record columns, keywords, places, metadata object and edit
// settings.
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"
#include "model/KRRoll.h"

#include "Utils/PreferenceKeys.h"
#include "Utils/StringConversions.h"

#include "platform/Graphics/KRGeometry.h"

#include <cfloat>
#include <cmath>
#include <cstring>

// ---- Getters

#define KR_RECORD_GETTER(type, name, expr, invalid)      \
    type KRPhotoInfo::name() const {                     \
        if (!isValid(this)) return invalid;              \
        if (!hasValidRecord()) return type{};            \
        return expr;                                     \
    }

KR_RECORD_GETTER(PhotoDate, photoDate, mRecord->photoDate, DBL_MAX)
KR_RECORD_GETTER(bool, isVisible, mRecord->isVisible, false)
KR_RECORD_GETTER(bool, showInLibrary, mRecord->showInLibrary, false)
KR_RECORD_GETTER(bool, isUserHidden, mRecord->isUserHidden, false)
KR_RECORD_GETTER(bool, isOpen, mRecord->isOpen, true)
KR_RECORD_GETTER(double, gpsLatitude, mRecord->gpsLatitude, double(FLT_MAX))
KR_RECORD_GETTER(double, gpsLongitude, mRecord->gpsLongitude, double(FLT_MAX))
KR_RECORD_GETTER(uint16_t, rating, mRecord->ranking, 0)
KR_RECORD_GETTER(bool, isReadOnly, mRecord->readOnly, false)
KR_RECORD_GETTER(int32_t, editState, mRecord->editState, 0)
KR_RECORD_GETTER(double, metaModDate, mRecord->metaModDate, 0)
KR_RECORD_GETTER(double, modificationDate, mRecord->modificationDate, 0)
KR_RECORD_GETTER(double, archiveDate, SqPhotoInfoArchiveDate(mRecord), 0)
KR_RECORD_GETTER(double, absoluteDate, SqPhotoInfoAbsoluteDate(mRecord), 0)
KR_RECORD_GETTER(uint32_t, contentVersion, SqPhotoInfoContentVersion(mRecord), 0)
KR_RECORD_GETTER(uint32_t, propertiesVersion, SqPhotoInfoPropertiesVersion(mRecord), 0)
KR_RECORD_GETTER(int32_t, thumbnailVersion, mRecord->thumbnailVersion, 0)
KR_RECORD_GETTER(int32_t, thumbCacheIndex, mRecord->thumbCacheIndex, 0)
KR_RECORD_GETTER(Ref<NSString>, oldDataFilePath, SqPhotoInfoOldDataFilePath(mRecord), nullptr)
KR_RECORD_GETTER(Ref<NSString>, oldAttributeFilePath, SqPhotoInfoOldAttributeFilePath(mRecord), nullptr)
KR_RECORD_GETTER(Ref<NSString>, cameraModel, mRecord->cameraModel, nullptr)
KR_RECORD_GETTER(uint16_t, isoSpeedRating, mRecord->isoSpeedRating, 0)
KR_RECORD_GETTER(int8_t, flash, mRecord->flash, -1)
KR_RECORD_GETTER(double, shutterSpeed, mRecord->shutterSpeed, -1.0)
KR_RECORD_GETTER(double, aperture, mRecord->aperture, 0)
KR_RECORD_GETTER(double, focalLength, mRecord->focalLength, 0)
#undef KR_RECORD_GETTER

// Getters that ask for a transaction first.
#define KR_RECORD_GETTER_T(type, name, expr, invalid)    \
    type KRPhotoInfo::name() const {                     \
        if (!isValid(this)) return invalid;              \
        requireTransaction();                            \
        if (!hasValidRecord()) return type{};            \
        return expr;                                     \
    }

KR_RECORD_GETTER_T(Ref<NSString>, archiveFilename, mRecord->archiveFilename, nullptr)
KR_RECORD_GETTER_T(PhotoDate, originalPhotoDate, SqPhotoInfoOriginalPhotoDate(mRecord), -DBL_MAX)
KR_RECORD_GETTER_T(double, absoluteOriginalDate, SqPhotoInfoAbsoluteOriginalDate(mRecord), 0)
KR_RECORD_GETTER_T(Ref<NSString>, originalFilename, SqPhotoInfoOriginalFilename(mRecord), nullptr)
KR_RECORD_GETTER_T(Ref<NSString>, originalImageHash, SqPhotoInfoOriginalImageHash(mRecord), nullptr)
KR_RECORD_GETTER_T(float, durationSeconds, SqPhotoInfoDurationSeconds(mRecord), 0)
KR_RECORD_GETTER_T(bool, faceDetectionFromCached, mRecord->faceDetectionFromCached, false)
KR_RECORD_GETTER_T(float, faceDetectionRotationFromOriginal, mRecord->faceDetectionRotationFromOriginal, 0)
KR_RECORD_GETTER_T(Ref<NSString>, rawMethodVersion, SqPhotoInfoRawMethodVersion(mRecord), nullptr)
KR_RECORD_GETTER_T(int32_t, preImportFileSize, SqPhotoInfoPreImportFileSize(mRecord), 0)
#undef KR_RECORD_GETTER_T

Ref<NSString> KRPhotoInfo::caption(bool orEmpty) const {
    requireTransaction();
    auto c = hasValidRecord() ? mRecord->caption : nullptr;
    return c ? c : (orEmpty ? ""_ns : nullptr);
}

Ref<NSString> KRPhotoInfo::comments(bool orEmpty) const {
    requireTransaction();
    auto c = hasValidRecord() ? mRecord->comments : nullptr;
    return c ? c : (orEmpty ? ""_ns : nullptr);
}

bool KRPhotoInfo::manualLocation() const { return hasValidRecord() && mRecord->manualLocation; }

int32_t KRPhotoInfo::needsLocationLookup() const {
    requireTransaction();
    return hasValidRecord() ? mRecord->needsLocationLookup : 0;
}

// ---- Derived

bool KRPhotoInfo::isEdited() const {
    int32_t s = editState();
    return s != 0 && s != 4 && s != 5;
}

bool KRPhotoInfo::hasValidGPS() const {
    return std::fabs(gpsLatitude()) <= 90 && std::fabs(gpsLongitude()) <= 180;
}

void KRPhotoInfo::durationText(char *buffer, size_t capacity) const {
    if (!isValid(this) || !buffer || capacity < 2) return;
    if (capacity <= 18) {
        buffer[0] = 0;
        return;
    }
    double d = std::ceil(double(durationSeconds()));
    long s = d > 0 && d < 1e9 ? long(d) : 0;
    if (s >= 3600) std::snprintf(buffer, capacity, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
    else std::snprintf(buffer, capacity, "%ld:%02ld", s / 60, s % 60);
}

CGAffineTransform KRPhotoInfo::faceDetectionTransform(bool flip) const {
    float angle = 0;
    if (isValid(this)) {
        if (mDatabase) mDatabase->beginTransaction();
        angle = hasValidRecord() ? mRecord->faceDetectionRotationFromOriginal : 0;
        if (mDatabase) mDatabase->endTransaction();
    }
    CGAffineTransform t = KRUnitSquareRotationTransform(angle);
    if (flip) {
        t = CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(0, -1));
        t = CGAffineTransformConcat(t, CGAffineTransformMakeScale(1, -1));
    }
    return t;
}

CGAffineTransform KRPhotoInfo::inverseFaceDetectionTransform(bool flip) const {
    CGAffineTransform t = CGAffineTransformIdentity;
    if (flip) {
        t = CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(0, -1));
        t = CGAffineTransformConcat(t, CGAffineTransformMakeScale(1, -1));
    }
    return CGAffineTransformConcat(t, KRUnitSquareRotationTransform(-faceDetectionRotationFromOriginal()));
}

const char *KRPhotoInfo::plistUTF8String(const Ref<NSString> &string, char *buffer, size_t capacity,
                                         std::string &storage) {
    if (!string || string->length() == 0) return "";
    std::string utf8 = string->UTF8String();
    if (buffer && utf8.size() + 1 <= capacity && std::strpbrk(utf8.c_str(), "<>&") == nullptr) {
        std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
        return buffer;
    }
    auto escaped = propertyListXMLEncodedString(string);
    storage = escaped ? escaped->UTF8String() : std::string();
    return storage.c_str();
}

// ---- Keywords

Ref<KeyMgr> KRPhotoInfo::keywords() const {
    if (!isValid(this)) return nullptr;
    requireTransaction();
    return mKeywords ? KeyMgr::keyMgrWithKeyMgr(mKeywords) : KeyMgr::keyMgr();
}

std::vector<uint32_t> KRPhotoInfo::keywordKeys() const {
    if (!isValid(this)) return {};
    requireTransaction();
    if (!mKeywords) return {};
    KRLockGuard guard(mKeywords->keyLock());
    return mKeywords->keys();
}

void KRPhotoInfo::copyKeywordKeys(std::vector<uint32_t> &keys) const {
    keys.clear();
    if (!isValid(this)) return;
    requireTransaction();
    if (!mKeywords) return;
    KRLockGuard guard(mKeywords->keyLock());
    const std::vector<uint32_t> &held = mKeywords->keys();
    keys.assign(held.begin(), held.end());
}

Ref<NSArray> KRPhotoInfo::keywordStrings() const {
    auto out = NSMutableArray::array();
    if (!isValid(this) || !mKeywords || !mDatabase) return out;
    for (uint32_t k : mKeywords->keys())
        if (auto s = mDatabase->keywordStringForKey(k)) out->addObject(s);
    return out;
}

Ref<NSArray> KRPhotoInfo::keywordObjects() const {
    auto out = NSMutableArray::array();
    if (!isValid(this) || !mKeywords || !mDatabase) return out;
    for (uint32_t k : mKeywords->keys())
        if (auto o = mDatabase->keywordWithKey(k)) out->addObject(o);
    return out;
}

bool KRPhotoInfo::hasAllKeywords(const uint32_t *keys, uint32_t count) const {
    if (!isValid(this) || !mKeywords) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!mKeywords->hasKey(keys[i])) return false;
    return true;
}

bool KRPhotoInfo::hasAnyKeyword(const uint32_t *keys, uint32_t count) const {
    if (!isValid(this) || !mKeywords) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (mKeywords->hasKey(keys[i])) return true;
    return false;
}

void KRPhotoInfo::addKeywordsToSet(std::set<uint32_t> &set) const {
    set.clear();
    if (!isValid(this)) return;
    requireTransaction();
    if (mKeywords) set.insert(mKeywords->keys().begin(), mKeywords->keys().end());
}

void KRPhotoInfo::setKeywords(const Ref<KeyMgr> &newKeys, bool send, bool noStamp) {
    if (!hasValidRecord()) return;
    requireWriteTransaction();
    SqDB *engine = mRecord->owner;
    if (!engine) return;
    auto current = keywords();
    for (uint32_t k : current->keys())
        if (!newKeys || !newKeys->hasKey(k))
            if (SqKeyword *kw = engine->keywordForKey(k)) SqPhotoInfoRemoveKeyword(mRecord, kw);
    if (newKeys)
        for (uint32_t k : newKeys->keys())
            if (!current->hasKey(k))
                if (SqKeyword *kw = engine->keywordForKey(k)) SqPhotoInfoAddKeyword(mRecord, kw);
    mKeywords = newKeys ? KeyMgr::keyMgrWithKeyMgr(newKeys) : nullptr;
    engine->noteWrite();
    noteChange(true, kKRChangeKeywords, send, !noStamp);
}

void KRPhotoInfo::setKeywordStrings(const Ref<NSArray> &titles, bool create, bool send, bool noStamp) {
    if (!isValid(this)) return;
    auto keys = KeyMgr::keyMgr();
    if (titles && mDatabase)
        for (const auto &t : *titles) {
            auto title = kr_cast<NSString>(t);
            if (!title || title->length() == 0) continue;
            if (create) mDatabase->findOrAddKeywordByString(title);
            uint32_t k = mDatabase->findKeywordByString(title);
            if (k != KRLibraryStore::kKeywordNotFound) keys->add(k);
        }
    setKeywords(titles ? keys : nullptr, send, noStamp);
}

void KRPhotoInfo::setKeywordsFromArray(const Ref<NSArray> &objects, bool send, bool noStamp) {
    if (!isValid(this)) return;
    auto keys = KeyMgr::keyMgr();
    if (objects && mDatabase)
        for (const auto &o : *objects)
            if (uint32_t k = mDatabase->keyOfKeywordObject(o)) keys->add(k);
    setKeywords(keys, send, noStamp);
}

// ---- Places

uint32_t KRPhotoInfo::placeKeyOrEvent(uint32_t SqPhotoInfo::*column, uint32_t (KRRoll::*eventKey)() const,
                                      bool useEvent) {
    if (!hasValidRecord()) return 0;
    uint32_t key = mRecord->*column;
    if (key == 0 && useEvent && eventKey)
        if (KRRoll *r = roll()) key = (r->*eventKey)();
    return key;
}

uint32_t KRPhotoInfo::oceanKeyOrEvent(bool e) { return placeKeyOrEvent(&SqPhotoInfo::ocean, &KRRoll::oceanKey, e); }
uint32_t KRPhotoInfo::namedPlaceKeyOrEvent(bool e) {
    return placeKeyOrEvent(&SqPhotoInfo::namedPlace, &KRRoll::namedPlaceKey, e);
}
uint32_t KRPhotoInfo::poiKeyOrEvent(bool e) { return placeKeyOrEvent(&SqPhotoInfo::poi, &KRRoll::poiKey, e); }
uint32_t KRPhotoInfo::aoiKeyOrEvent(bool e) { return placeKeyOrEvent(&SqPhotoInfo::aoi, &KRRoll::aoiKey, e); }
uint32_t KRPhotoInfo::neighborhoodKeyOrEvent(bool e) {
    return placeKeyOrEvent(&SqPhotoInfo::neighborhood, &KRRoll::neighborhoodKey, e);
}
uint32_t KRPhotoInfo::cityKeyOrEvent(bool e) { return placeKeyOrEvent(&SqPhotoInfo::city, &KRRoll::cityKey, e); }
uint32_t KRPhotoInfo::countyKeyOrEvent(bool e) { return placeKeyOrEvent(&SqPhotoInfo::county, &KRRoll::countyKey, e); }
uint32_t KRPhotoInfo::provinceKeyOrEvent(bool e) {
    return placeKeyOrEvent(&SqPhotoInfo::province, &KRRoll::provinceKey, e);
}
uint32_t KRPhotoInfo::countryKeyOrEvent(bool e) {
    return placeKeyOrEvent(&SqPhotoInfo::country, &KRRoll::countryKey, e);
}

namespace {
Ref<NSString> nonEmpty(const Ref<NSString> &s) { return s && s->length() > 0 ? s : nullptr; }
}  // namespace

Ref<NSString> KRPhotoInfo::levelName(SqPlace *(*level)(SqPhotoInfo *),
                                     Ref<NSString> (KRRoll::*eventName)(bool, const Ref<NSString> &), bool orEmpty,
                                     bool useEvent, const Ref<NSString> &language) {
    requireTransaction();
    Ref<NSString> name;
    if (hasValidRecord() && mDatabase)
        if (SqPlace *place = level(mRecord)) name = nonEmpty(mDatabase->localizedNameForPlace(place, language));
    if (!name && useEvent && eventName)
        if (KRRoll *r = roll()) name = nonEmpty((r->*eventName)(false, language));
    return name ? name : (orEmpty ? ""_ns : nullptr);
}

Ref<NSString> KRPhotoInfo::poiName(bool e, const Ref<NSString> &l) {
    return levelName(SqPhotoInfoPoiRecord, nullptr, e, false, l);
}
Ref<NSString> KRPhotoInfo::aoiName(bool e, const Ref<NSString> &l) {
    return levelName(SqPhotoInfoAoiRecord, nullptr, e, false, l);
}
Ref<NSString> KRPhotoInfo::neighborhoodName(bool e, const Ref<NSString> &l) {
    return levelName(SqPhotoInfoNeighborhoodRecord, nullptr, e, false, l);
}
Ref<NSString> KRPhotoInfo::cityName(bool e, bool useEvent, const Ref<NSString> &l) {
    return levelName(SqPhotoInfoCityRecord, &KRRoll::cityName, e, useEvent, l);
}
Ref<NSString> KRPhotoInfo::countyName(bool e, bool useEvent, const Ref<NSString> &l) {
    return levelName(SqPhotoInfoCountyRecord, &KRRoll::countyName, e, useEvent, l);
}
Ref<NSString> KRPhotoInfo::provinceName(bool e, bool useEvent, const Ref<NSString> &l) {
    return levelName(SqPhotoInfoProvinceRecord, &KRRoll::provinceName, e, useEvent, l);
}
Ref<NSString> KRPhotoInfo::countryName(bool e, bool useEvent, const Ref<NSString> &l) {
    return levelName(SqPhotoInfoCountryRecord, &KRRoll::countryName, e, useEvent, l);
}

Ref<NSString> KRPhotoInfo::placeName(bool orEmpty, bool useEvent, const Ref<NSString> &language) {
    requireTransaction();
    Ref<NSString> name;
    if (hasValidRecord()) {
        SqUserPlace *named = SqPhotoInfoNamedPlaceRecord(mRecord);
        if (named && named->tag == kSqUserPlaceTag) name = nonEmpty(named->name);
        SqPlace *(*levels[])(SqPhotoInfo *) = {SqPhotoInfoPoiRecord,      SqPhotoInfoAoiRecord,
                                               SqPhotoInfoNeighborhoodRecord, SqPhotoInfoCityRecord,
                                               SqPhotoInfoCountyRecord,   SqPhotoInfoProvinceRecord,
                                               SqPhotoInfoCountryRecord,  SqPhotoInfoOceanRecord};
        for (auto level : levels) {
            if (name || !mDatabase) break;
            if (SqPlace *place = level(mRecord)) name = nonEmpty(mDatabase->localizedNameForPlace(place, language));
        }
    }
    if (!name && useEvent)
        if (KRRoll *r = roll()) name = nonEmpty(r->placeName(false, language));
    return name ? name : (orEmpty ? ""_ns : nullptr);
}

bool KRPhotoInfo::hasLocation(bool checkGPS) {
    if (checkGPS && hasValidGPS()) return true;
    return poiKeyOrEvent(true) || aoiKeyOrEvent(true) || neighborhoodKeyOrEvent(true) || cityKeyOrEvent(true) ||
           countyKeyOrEvent(true) || provinceKeyOrEvent(true) || countryKeyOrEvent(true);
}

bool KRPhotoInfo::hasLocationForLookup() { return hasLocation(PreferenceKeys::reverseGeocodeAllowedToProceed()); }

double KRPhotoInfo::gpsLatitudeOrEvent() {
    if (!isValid(this)) return double(FLT_MAX);
    double v = gpsLatitude();
    if (std::fabs(v) <= 90) return v;
    KRRoll *r = roll();
    return r ? r->locationLatitude() : v;
}

double KRPhotoInfo::gpsLongitudeOrEvent() {
    if (!isValid(this)) return double(FLT_MAX);
    double v = gpsLongitude();
    if (std::fabs(v) <= 180) return v;
    KRRoll *r = roll();
    return r ? r->locationLongitude() : v;
}

double KRPhotoInfo::locationRadiusOrEvent() {
    if (!isValid(this)) return double(FLT_MAX);
    if (std::fabs(gpsLatitude()) <= 90) return 0;
    KRRoll *r = roll();
    return r ? r->locationRadius() : 0;
}

// ---- Metadata object and camera columns

Ref<KRImageMetadata> KRPhotoInfo::userData() {
    if (!isValid(this)) return nullptr;
    requireTransaction();
    if (!mUserData && hasValidRecord())
        if (auto blob = SqPhotoInfoUserData(mRecord)) mUserData = KRImageServices::shared().newImageMetadata(blob);
    return mUserData;
}

void KRPhotoInfo::setUserData(const Ref<KRImageMetadata> &userData, bool send, bool updateColumns) {
    if (!hasValidRecord()) return;
    requireWriteTransaction();
    mUserData = userData;
    SqPhotoInfoSetUserData(mRecord, userData ? userData->data() : nullptr);
    if (updateColumns) updateCameraColumns();
    noteChange(true, kKRChangeMetadata, send, false);
}

void KRPhotoInfo::updateCameraColumns() {
    if (!hasValidRecord()) return;
    requireTransaction();
    auto ud = userData();
    SqPhotoInfoSetCameraModel(mRecord, ud ? ud->model() : nullptr);
    int32_t iso = ud ? ud->isoSpeedRatings() : 0;
    SqPhotoInfoSetIsoSpeedRating(mRecord, iso >= 1 && iso <= 32766 ? uint16_t(iso) : 0);
    int32_t flash = ud ? ud->flash() : -1;
    SqPhotoInfoSetFlash(mRecord, (flash < 0 || flash == 32767) ? -1 : int8_t(flash <= 1 ? flash : (flash & 1)));
    double shutter = ud ? ud->shutterSpeed() : 0;
    SqPhotoInfoSetShutterSpeed(mRecord, shutter > 0 && shutter <= 1000000 ? shutter : 0);
    double aperture = ud ? ud->aperture() : 0, focal = ud ? ud->focalLength() : 0;
    SqPhotoInfoSetAperture(mRecord, aperture > 0 && aperture < 1000000 ? aperture : 0);
    SqPhotoInfoSetFocalLength(mRecord, focal > 0 && focal < 1000000 ? focal : 0);
    SqPhotoInfoSetGpsLatitude(mRecord, ud ? ud->gpsLatitude() : double(FLT_MAX));
    SqPhotoInfoSetGpsLongitude(mRecord, ud ? ud->gpsLongitude() : double(FLT_MAX));
}

// ---- Edit settings

Ref<EditList> KRPhotoInfo::editList() {
    if (!isValid(this)) return nullptr;
    if (!mEditList && hasValidRecord())
        mEditList = EditList::editListWithDictionary(kr_cast<NSDictionary>(SqPhotoInfoEditListDictionary(mRecord)));
    return mEditList;
}

Ref<EditList> KRPhotoInfo::editListCopy() {
    auto e = editList();
    return e ? e->copy() : nullptr;
}

Ref<MutableEditList> KRPhotoInfo::newMutableEditList() {
    if (!hasValidRecord()) return nullptr;
    return MutableEditList::editListWithDictionary(kr_cast<NSDictionary>(SqPhotoInfoEditListDictionary(mRecord)));
}

void KRPhotoInfo::setEditList(const Ref<EditList> &editList) {
    if (!hasValidRecord()) return;
    requireWriteTransaction();
    mEditList = nullptr;
    SqPhotoInfoSetEditListDictionary(mRecord, editList ? id(editList->data()) : nullptr);
}

bool KRPhotoInfo::fixEditState() {
    if (!isValid(this)) return false;
    if (mImages[0] && hasValidRecord()) SqPhotoInfoSetEditState(mRecord, 2);
    return true;
}

// ---- Record-only setters

#define KR_RECORD_SETTER(name, type, setter)       \
    void KRPhotoInfo::name(type value) {           \
        if (!hasValidRecord()) return;             \
        requireWriteTransaction();                 \
        setter(mRecord, value);                    \
    }

KR_RECORD_SETTER(setContentVersion, uint32_t, SqPhotoInfoSetContentVersion)
KR_RECORD_SETTER(setPreImportFileSize, int32_t, SqPhotoInfoSetPreImportFileSize)
KR_RECORD_SETTER(setDurationSeconds, float, SqPhotoInfoSetDurationSeconds)
KR_RECORD_SETTER(setAbsoluteDate, double, SqPhotoInfoSetAbsoluteDate)
KR_RECORD_SETTER(setAbsoluteOriginalDate, double, SqPhotoInfoSetAbsoluteOriginalDate)
KR_RECORD_SETTER(setFaceDetectionRotationFromOriginal, float, SqPhotoInfoSetFaceDetectionRotationFromOriginal)
KR_RECORD_SETTER(setReadOnly, bool, SqPhotoInfoSetReadOnly)
KR_RECORD_SETTER(setNeedsLocationLookup, int32_t, SqPhotoInfoSetNeedsLocationLookup)
KR_RECORD_SETTER(setRawMethodVersion, const Ref<NSString> &, SqPhotoInfoSetRawMethodVersion)
#undef KR_RECORD_SETTER

void KRPhotoInfo::clearOldFilePaths() {
    if (!hasValidRecord()) return;
    requireWriteTransaction();
    SqPhotoInfoSetOldDataFilePath(mRecord, nullptr);
    SqPhotoInfoSetOldAttributeFilePath(mRecord, nullptr);
}

// ---- Setters with change bits

#define KR_CHANGE_SETTER(name, type, setter, bit)                   \
    void KRPhotoInfo::name(type value, bool send) {                 \
        if (!hasValidRecord()) return;                              \
        requireWriteTransaction();                                  \
        noteChange(KRStored(setter(mRecord, value)), bit, send, false); \
    }

KR_CHANGE_SETTER(setEditState, int32_t, SqPhotoInfoSetEditState, kKRChangeEditState)
KR_CHANGE_SETTER(setModificationDate, double, SqPhotoInfoSetModificationDate, kKRChangeModificationDate)
KR_CHANGE_SETTER(setMetaModDate, double, SqPhotoInfoSetMetaModDate, kKRChangeMetaModDate)
KR_CHANGE_SETTER(setArchiveDate, double, SqPhotoInfoSetArchiveDate, kKRChangeArchiveDate)
KR_CHANGE_SETTER(setOriginalPhotoDate, PhotoDate, SqPhotoInfoSetOriginalPhotoDate, kKRChangeOriginalPhotoDate)
KR_CHANGE_SETTER(setGpsLatitude, double, SqPhotoInfoSetGpsLatitude, kKRChangeGPS)
KR_CHANGE_SETTER(setGpsLongitude, double, SqPhotoInfoSetGpsLongitude, kKRChangeGPS)
KR_CHANGE_SETTER(setShowInLibrary, bool, SqPhotoInfoSetShowInLibrary, kKRChangeVisibility)
KR_CHANGE_SETTER(setUserHidden, bool, SqPhotoInfoSetIsUserHidden, kKRChangeVisibility)
#undef KR_CHANGE_SETTER

// Setters whose bit is added whatever the record setter answers.
#define KR_ALWAYS_SETTER(name, type, setter, bit)                   \
    void KRPhotoInfo::name(type value, bool send) {                 \
        if (!hasValidRecord()) return;                              \
        requireWriteTransaction();                                  \
        setter(mRecord, value);                                     \
        noteChange(true, bit, send, false);                         \
    }

KR_ALWAYS_SETTER(setArchiveFilename, const Ref<NSString> &, SqPhotoInfoSetArchiveFilename, kKRChangeArchiveFilename)
KR_ALWAYS_SETTER(setOriginalFilename, const Ref<NSString> &, SqPhotoInfoSetOriginalFilename, kKRChangeOriginalFilename)
KR_ALWAYS_SETTER(setOriginalImageHash, const Ref<NSString> &, SqPhotoInfoSetOriginalImageHash,
                 kKRChangeOriginalImageHash)
KR_ALWAYS_SETTER(setThumbnailVersion, int32_t, SqPhotoInfoSetThumbnailVersion, kKRChangeMetadata)
KR_ALWAYS_SETTER(setThumbCacheIndex, int32_t, SqPhotoInfoSetThumbCacheIndex, kKRChangeThumbCacheIndex)
#undef KR_ALWAYS_SETTER

void KRPhotoInfo::setPhotoDate(PhotoDate date, bool send) {
    if (!hasValidRecord()) return;
    requireWriteTransaction();
    bool changed = KRStored(SqPhotoInfoSetPhotoDate(mRecord, date));
    if (changed && mRecord->event != 0) {
        KRReadTransaction t(mDatabase);
        if (KRRoll *r = roll()) r->invalidateDateRange();
    }
    noteChange(changed, kKRChangePhotoDate, send, false);
}

void KRPhotoInfo::setVisible(bool visible, bool send) {
    if (!hasValidRecord()) return;
    requireWriteTransaction();
    bool changed = KRStored(SqPhotoInfoSetIsVisible(mRecord, visible));
    if (changed)
        if (KRRoll *r = roll()) r->invalidateDateRange();
    noteChange(changed, kKRChangeVisibility, send, false);
}

void KRPhotoInfo::setIsOpen(bool open, bool send) {
    if (!hasValidRecord() || mRecord->event != 0) return;
    requireWriteTransaction();
    noteChange(KRStored(SqPhotoInfoSetIsOpen(mRecord, open)), kKRChangeOpen, send, false);
}

void KRPhotoInfo::setCaption(const Ref<NSString> &caption, bool send, bool noStamp) {
    if (!hasValidRecord()) return;
    requireWriteTransaction();
    auto copy = caption ? NSString::stringWithString(caption) : nullptr;
    noteChange(KRStored(SqPhotoInfoSetCaption(mRecord, copy)), kKRChangeCaption, send, !noStamp);
}

void KRPhotoInfo::setComments(const Ref<NSString> &comments, bool send, bool noStamp) {
    if (!hasValidRecord()) return;
    requireWriteTransaction();
    noteChange(KRStored(SqPhotoInfoSetComments(mRecord, comments)), kKRChangeComments, send, !noStamp);
}

void KRPhotoInfo::setRating(uint16_t rating, bool send, bool noStamp) {
    if (!hasValidRecord()) return;
    requireWriteTransaction();
    noteChange(KRStored(SqPhotoInfoSetRanking(mRecord, uint8_t(rating))), kKRChangeRating, send, !noStamp);
}

void KRPhotoInfo::setPlaceKey(int (*setter)(SqPhotoInfo *, uint32_t), uint32_t key, bool send, bool noStamp) {
    if (!hasValidRecord()) return;
    requireWriteTransaction();
    noteChange(KRStored(setter(mRecord, key)), kKRChangePlace, send, !noStamp);
}

void KRPhotoInfo::setOceanKey(uint32_t k, bool s, bool n) { setPlaceKey(SqPhotoInfoSetOcean, k, s, n); }
void KRPhotoInfo::setCountryKey(uint32_t k, bool s, bool n) { setPlaceKey(SqPhotoInfoSetCountry, k, s, n); }
void KRPhotoInfo::setProvinceKey(uint32_t k, bool s, bool n) { setPlaceKey(SqPhotoInfoSetProvince, k, s, n); }
void KRPhotoInfo::setCountyKey(uint32_t k, bool s, bool n) { setPlaceKey(SqPhotoInfoSetCounty, k, s, n); }
void KRPhotoInfo::setCityKey(uint32_t k, bool s, bool n) { setPlaceKey(SqPhotoInfoSetCity, k, s, n); }
void KRPhotoInfo::setNeighborhoodKey(uint32_t k, bool s, bool n) { setPlaceKey(SqPhotoInfoSetNeighborhood, k, s, n); }
void KRPhotoInfo::setAoiKey(uint32_t k, bool s, bool n) { setPlaceKey(SqPhotoInfoSetAoi, k, s, n); }
void KRPhotoInfo::setPoiKey(uint32_t k, bool s, bool n) { setPlaceKey(SqPhotoInfoSetPoi, k, s, n); }
