// What the store and the albums ask of the place subsystem: the Places
// count and reverse lookups of photos through the shared geocoding manager.
// The program installs it at start-up and tells it the library it opened.
#pragma once

#include "Album/AlbumPeopleAndPlaces.h"
#include "DB/DBServices.h"

class KRLibraryStore;

class LocationServices : public AlbumPlaceSource, public DBPlaceCache {
public:
    NSUInteger numberOfUniqueLocationCombinations(ImageDB *db, int32_t mode) override;
    void invalidateUniqueLocationCombinations(ImageDB *db) override;
    void reverseGeocodePhoto(KRPhotoInfo *photo) override;

    static void install();
};
