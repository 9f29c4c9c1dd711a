// The library's answers about places: names in a language (cached), the
// Places count, and which photos wait for a reverse lookup.
#include "DB/DBServices.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Utils/PlaceGeometry.h"
#include "Utils/PreferenceKeys.h"
#include "platform/Foundation/NSBundle.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

std::string nameCacheKey(uint32_t placeKey, const Ref<NSString> &language) {
    return std::to_string(placeKey) + ":" + (language ? language->UTF8String() : std::string());
}

// The first name record of the place in that language, else the place's default name.
SqPlaceName *nameRecord(SqDB *sq, uint32_t placeKey, const Ref<NSString> &language) {
    std::vector<SqPlaceName *> names;
    sq->findPlaceNamesWherePlace(placeKey, names);
    for (SqPlaceName *name : names)
        if (name->language && language && name->language->isEqualToString(language)) return name;
    SqPlace *place = sq->placeForKey(placeKey);
    return place ? SqPlaceDefaultNameRecord(place) : nullptr;
}

uint32_t placeKeyOf(SqPlace *place) { return place && place->tag == kSqPlaceTag ? uint32_t(place->primaryKey) : 0; }

bool hasPlace(const SqPhotoInfo *p) {
    return p->ocean || p->country || p->province || p->county || p->city || p->neighborhood || p->aoi || p->poi;
}

bool namesAnyOf(const SqPhotoInfo *p, const std::set<uint32_t> &keys) {
    for (uint32_t k : {p->ocean, p->country, p->province, p->county, p->city, p->neighborhood, p->aoi, p->poi})
        if (k && keys.count(k)) return true;
    return false;
}

std::string readResource(const char *name, const char *type) {
    Ref<NSString> path = NSBundle::mainBundle()->pathForResource(NSString::stringWithUTF8String(name),
                                                                 NSString::stringWithUTF8String(type));
    if (!path) return {};
    std::ifstream in(path->fileSystemRepresentation(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

Ref<NSString> ImageDB::localizedNameForPlaceKey(uint32_t placeKey, const Ref<NSString> &language) {
    requireTransaction();
    Ref<NSString> code = language ? language : PreferenceKeys::preferredLanguageCode();
    if (!mSqDB) return ""_ns;
    const std::string cacheKey = nameCacheKey(placeKey, code);
    if (auto it = mPlaceNameCache.find(cacheKey); it != mPlaceNameCache.end()) return it->second;
    SqPlaceName *record = nameRecord(mSqDB.get(), placeKey, code);
    if (!record) return ""_ns;  // nothing cached: the place may come later
    Ref<NSString> name = record->string ? record->string : ""_ns;
    mPlaceNameCache[cacheKey] = name;
    return name;
}

Ref<NSString> ImageDB::localizedNameForPlace(SqPlace *place, const Ref<NSString> &language) {
    return localizedNameForPlaceKey(placeKeyOf(place), language);
}

void ImageDB::clearLocalizedNameForPlaceKey(uint32_t placeKey) {
    requireTransaction();
    const std::string prefix = std::to_string(placeKey) + ":";
    for (auto it = mPlaceNameCache.lower_bound(prefix); it != mPlaceNameCache.end() && it->first.starts_with(prefix);)
        it = mPlaceNameCache.erase(it);
}

void ImageDB::clearLocalizedNameForPlaceKey(uint32_t placeKey, const Ref<NSString> &language) {
    requireTransaction();
    mPlaceNameCache.erase(nameCacheKey(placeKey, language));
}

void ImageDB::clearLocalizedNameForPlace(SqPlace *place) { clearLocalizedNameForPlaceKey(placeKeyOf(place)); }

void ImageDB::clearLocalizedNameForPlace(SqPlace *place, const Ref<NSString> &language) {
    clearLocalizedNameForPlaceKey(placeKeyOf(place), language);
}

void ImageDB::clearAllLocalizedNamesForPlaces() {
    requireTransaction();
    mPlaceNameCache.clear();
}

NSUInteger ImageDB::numberOfUniqueLocationCombinations(int32_t mode) {
    auto places = DBPlaces();
    return places ? places->numberOfUniqueLocationCombinations(this, mode) : 0;
}

void ImageDB::_invalidateUniqueLocationCombinations() {
    if (auto places = DBPlaces()) places->invalidateUniqueLocationCombinations(this);
}

std::set<int32_t> ImageDB::readGeocodeUpdateList(const std::string &text) {
    std::set<int32_t> ids;
    const char *p = text.c_str(), *end = p + text.size();
    while (p < end) {
        char *after = nullptr;
        errno = 0;
        const long value = std::strtol(p, &after, 10);
        if (after == p) break;  // no number here: the list ends
        if (value != 0 && errno == 0 && value >= INT32_MIN && value <= INT32_MAX) ids.insert(int32_t(value));
        p = after;
        if (p >= end) break;
        ++p;  // its one separator
    }
    return ids;
}

void ImageDB::markPhotosNeedingReverseGeocodeUpgrade() {
    if (!mSqDB) return;
    const std::set<int32_t> ids = readGeocodeUpdateList(readResource("GeocodeUpdateList.802", "csv"));
    if (ids.empty()) return;
    std::vector<SqPlace *> places;
    mSqDB->allPlaces(places);
    std::set<uint32_t> named;
    for (SqPlace *place : places)
        if (ids.count(place->recordLocator)) named.insert(uint32_t(place->primaryKey));
    if (named.empty()) return;
    std::vector<SqPhotoInfo *> photos;
    mSqDB->allPhotoInfos(photos);
    for (SqPhotoInfo *photo : photos)
        if (std::fabs(photo->gpsLatitude) < 90 && std::fabs(photo->gpsLongitude) < 180 && namesAnyOf(photo, named))
            SqPhotoInfoSetNeedsLocationLookup(photo, 3);
}

void ImageDB::resetNeedsLocationLookup() {
    if (!mSqDB) return;
    std::vector<KRPhotoInfo *> waiting;
    beginWriteTransaction();
    std::vector<SqPhotoInfo *> photos;
    mSqDB->allPhotoInfos(photos);
    for (SqPhotoInfo *record : photos) {
        // A photo without a position holds the marker (or NaN): it waits for nothing.
        if (!PlaceIsValidPosition(record->gpsLatitude, record->gpsLongitude)) continue;
        if (record->needsLocationLookup == 0) {
            if (hasPlace(record)) continue;
            SqPhotoInfoSetNeedsLocationLookup(record, 1);
        }
        if (KRPhotoInfo *photo = photoForKey(uint32_t(record->primaryKey))) waiting.push_back(photo);
    }
    endTransaction();
    // The geocoding manager takes its own lock before the library's
    // transaction: the lookups are queued once this one has ended.
    if (auto places = DBPlaces())
        for (KRPhotoInfo *photo : waiting) places->reverseGeocodePhoto(photo);
}
