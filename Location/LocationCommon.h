// LocationCommon: class methods of the places code that move geocoder
// answers into the library's place records.
#pragma once

#include "Location/GeoType.h"

#include <cstdint>

class KRLibraryStore;

// Posted (object nil) after existing place records were refreshed.
inline constexpr NSStringConstant kLocationInfoBulkChange{"LocationInfoBulkChange"};

class LocationCommon {
public:
    // Makes or refreshes the place record of every entity (top first) and
    // sets each entity's dbKey. The caller holds a write transaction.
    static void addGeoHierarchy(const Ref<GeoHierarchy> &hierarchy, KRLibraryStore *db);
    // The key of the entity's place record; a bare record is made when none exists (0 when refused).
    static uint32_t getPrimaryKeyForGeoType(const Ref<GeoType> &entity, KRLibraryStore *db);
};
