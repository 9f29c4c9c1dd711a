// Place records from geocoder hierarchies: one SqPlace per (recordLocator,
// type), one SqPlaceName per language, refreshed when a newer version comes.
#include "Location/LocationCommon.h"

#include "SqDB/SqDB.h"
#include "model/KRLibraryStore.h"

#include <string>
#include <vector>

namespace {

// Only integers enter the statement.
uint32_t existingPlaceKey(SqDB *sq, const Ref<GeoType> &entity) {
    std::string predicate =
        "recordLocator = " + std::to_string(entity->uniqueId()) + " AND type = " + std::to_string(entity->type());
    return sq->firstPlaceKeyWhere(predicate.c_str());
}

void writeEntityColumns(SqPlace *place, const Ref<GeoType> &entity) {
    SqPlaceSetLatitude(place, entity->centroid().y);
    SqPlaceSetLongitude(place, entity->centroid().x);
    SqPlaceSetSubtype(place, entity->category());
    SqPlaceSetVersion(place, entity->geoVersion());
    SqPlaceSetCanCache(place, entity->isLowest());
    if (entity->boundaries()) SqPlaceSetBoundary(place, entity->boundaries());
}

// Adds a bare record with the entity's columns; 0 when the database refuses it.
uint32_t addPlaceRecord(SqDB *sq, const Ref<GeoType> &entity) {
    SqPlace *place = SqPlaceCreate();
    SqPlaceSetRecordLocator(place, entity->uniqueId());
    SqPlaceSetType(place, entity->type());
    writeEntityColumns(place, entity);
    if (!sq->addPlace(place, true)) {
        SqPlaceFree(place);
        return 0;
    }
    return place->primaryKey;
}

SqPlaceName *addName(SqDB *sq, uint32_t placeKey, const Ref<NSString> &language, const Ref<NSString> &text) {
    SqPlaceName *name = SqPlaceNameCreate();
    SqPlaceNameSetPlace(name, placeKey);
    SqPlaceNameSetLanguage(name, language);
    SqPlaceNameSetString(name, text);
    if (sq->addPlaceName(name, true)) return name;
    SqPlaceNameFree(name);
    return nullptr;
}

// The default-language name (made the place's default) and one name per translation.
void addNames(SqDB *sq, SqPlace *place, const Ref<GeoType> &entity) {
    if (SqPlaceName *name = addName(sq, place->primaryKey, entity->defaultLanguageCode(), entity->defaultLanguageLabel()))
        SqPlaceSetDefaultName(place, name->primaryKey);
    for (const auto &[code, label] : *entity->otherTranslations())
        addName(sq, place->primaryKey, kr_cast<NSString>(code), kr_cast<NSString>(label));
}

void removeNames(SqDB *sq, SqPlace *place) {
    std::vector<SqPlaceName *> names;
    sq->findPlaceNamesWherePlace(place->primaryKey, names);
    for (SqPlaceName *name : names)
        if (sq->removePlaceName(name)) SqPlaceNameFree(name);  // a removed record is the caller's
}

// A newer version replaces the place's columns and names; its parent stays.
bool refreshPlace(SqDB *sq, SqPlace *place, const Ref<GeoType> &entity) {
    if (!(entity->geoVersion() > place->version)) return false;
    writeEntityColumns(place, entity);
    removeNames(sq, place);
    addNames(sq, place, entity);
    return true;
}

uint32_t addNewPlace(SqDB *sq, const Ref<GeoHierarchy> &hierarchy, const Ref<GeoType> &entity) {
    uint32_t key = addPlaceRecord(sq, entity);
    SqPlace *place = key ? sq->placeForKey(key) : nullptr;
    if (!place) return 0;
    addNames(sq, place, entity);
    if (entity->parentId() > 0)
        if (Ref<GeoType> parent = hierarchy->parentOfGeoType(entity)) SqPlaceSetParent(place, uint32_t(parent->dbKey()));
    return key;
}

}  // namespace

void LocationCommon::addGeoHierarchy(const Ref<GeoHierarchy> &hierarchy, KRLibraryStore *db) {
    SqDB *sq = db ? db->sqDB() : nullptr;
    if (!hierarchy || !sq) return;
    bool refreshed = false;
    for (const id &element : *hierarchy->geoTypes()) {
        auto entity = kr_cast<GeoType>(element);
        if (!entity) continue;
        uint32_t key = existingPlaceKey(sq, entity);
        if (!key)
            key = addNewPlace(sq, hierarchy, entity);
        else if (SqPlace *place = sq->placeForKey(key))
            refreshed = refreshPlace(sq, place, entity) || refreshed;
        entity->setDBKey(int(key));
    }
    if (refreshed) NSNotificationCenter::defaultCenter()->postNotificationName(kLocationInfoBulkChange, nullptr);
}

uint32_t LocationCommon::getPrimaryKeyForGeoType(const Ref<GeoType> &entity, KRLibraryStore *db) {
    SqDB *sq = db ? db->sqDB() : nullptr;
    if (!entity || !sq) return 0;
    if (uint32_t key = existingPlaceKey(sq, entity)) return key;
    return addPlaceRecord(sq, entity);
}
