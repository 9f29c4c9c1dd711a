// Places and user places: the records that refer to a place or user place,
// and the deletion checks built on them.
#include "SqDB/SqDB.h"
#include "SqDB/SqRecordOps.h"

namespace {
bool isPlace(const SqPlace *p) { return p && p->tag == kSqPlaceTag && p->owner; }
bool isUserPlace(const SqUserPlace *p) { return p && p->tag == kSqUserPlaceTag && p->owner; }

bool noKeys(SqDB *db, DatabaseKey key, int (SqDB::*lookup)(uint32_t, KeyList &)) {
    KeyList keys;
    return (db->*lookup)(key, keys) == 0 && keys.empty();
}
}  // namespace

#define SQ_PLACE_LOOKUPS(Column)                                                                  \
    void SqPlacePhotoInfosWhere##Column(SqPlace *place, std::vector<SqPhotoInfo *> &records) {    \
        if (isPlace(place)) place->owner->findPhotoInfosWhere##Column(place->primaryKey, records); \
    }                                                                                             \
    void SqPlaceEventsWhere##Column(SqPlace *place, std::vector<SqEvent *> &records) {            \
        if (isPlace(place)) place->owner->findEventsWhere##Column(place->primaryKey, records);     \
    }                                                                                             \
    void SqPlaceUserPlacesWhere##Column(SqPlace *place, std::vector<SqUserPlace *> &records) {    \
        if (isPlace(place)) place->owner->findUserPlacesWhere##Column(place->primaryKey, records); \
    }
SQ_PLACE_LOOKUPS(Ocean)
SQ_PLACE_LOOKUPS(Country)
SQ_PLACE_LOOKUPS(Province)
SQ_PLACE_LOOKUPS(County)
SQ_PLACE_LOOKUPS(City)
SQ_PLACE_LOOKUPS(Neighborhood)
SQ_PLACE_LOOKUPS(Aoi)
SQ_PLACE_LOOKUPS(Poi)
#undef SQ_PLACE_LOOKUPS

void SqPlacePlacesWhereParent(SqPlace *place, std::vector<SqPlace *> &records) {
    if (isPlace(place)) place->owner->findPlacesWhereParent(place->primaryKey, records);
}

void SqPlacePlaceNamesWherePlace(SqPlace *place, std::vector<SqPlaceName *> &records) {
    if (isPlace(place)) place->owner->findPlaceNamesWherePlace(place->primaryKey, records);
}

void SqUserPlacePhotoInfosWhereNamedPlace(SqUserPlace *userPlace, std::vector<SqPhotoInfo *> &records) {
    if (isUserPlace(userPlace)) userPlace->owner->findPhotoInfosWhereNamedPlace(userPlace->primaryKey, records);
}

void SqUserPlaceEventsWhereNamedPlace(SqUserPlace *userPlace, std::vector<SqEvent *> &records) {
    if (isUserPlace(userPlace)) userPlace->owner->findEventsWhereNamedPlace(userPlace->primaryKey, records);
}

// A place stays while a photo, event, child place, name or user place refers
// to it. A failing lookup answers false too: nothing is removed on doubt.
bool SqPlaceCanDelete(SqPlace *place) {
    if (!isPlace(place)) return false;
    SqDB *db = place->owner;
    DatabaseKey key = place->primaryKey;
    using Lookup = int (SqDB::*)(uint32_t, KeyList &);
    static const Lookup lookups[] = {
        &SqDB::findPhotoInfoKeysWhereOcean,   &SqDB::findPhotoInfoKeysWhereCountry,
        &SqDB::findPhotoInfoKeysWhereProvince, &SqDB::findPhotoInfoKeysWhereCounty,
        &SqDB::findPhotoInfoKeysWhereCity,    &SqDB::findPhotoInfoKeysWhereNeighborhood,
        &SqDB::findPhotoInfoKeysWhereAoi,     &SqDB::findPhotoInfoKeysWherePoi,
        &SqDB::findEventKeysWhereOcean,       &SqDB::findEventKeysWhereCountry,
        &SqDB::findEventKeysWhereProvince,    &SqDB::findEventKeysWhereCounty,
        &SqDB::findEventKeysWhereCity,        &SqDB::findEventKeysWhereNeighborhood,
        &SqDB::findEventKeysWhereAoi,         &SqDB::findEventKeysWherePoi,
        &SqDB::findPlaceKeysWhereParent,      &SqDB::findPlaceNameKeysWherePlace,
        &SqDB::findUserPlaceKeysWhereOcean,   &SqDB::findUserPlaceKeysWhereCountry,
        &SqDB::findUserPlaceKeysWhereProvince, &SqDB::findUserPlaceKeysWhereCounty,
        &SqDB::findUserPlaceKeysWhereCity,    &SqDB::findUserPlaceKeysWhereNeighborhood,
        &SqDB::findUserPlaceKeysWhereAoi,     &SqDB::findUserPlaceKeysWherePoi,
    };
    for (Lookup lookup : lookups)
        if (!noKeys(db, key, lookup)) return false;
    return true;
}

bool SqUserPlaceCanDelete(SqUserPlace *userPlace) {
    if (!isUserPlace(userPlace)) return false;
    return noKeys(userPlace->owner, userPlace->primaryKey, &SqDB::findPhotoInfoKeysWhereNamedPlace) &&
           noKeys(userPlace->owner, userPlace->primaryKey, &SqDB::findEventKeysWhereNamedPlace);
}
