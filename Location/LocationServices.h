// What the store, the albums and the importer ask of the place subsystem:
// the Places count and reverse lookups of photos (imported ones too) through
// the shared geocoding manager.
// The program installs it at start-up and tells it the library it opened.
#pragma once

#include "Album/AlbumPeopleAndPlaces.h"
#include "DB/DBServices.h"
#include "Import/ImportPlaceLookups.h"

class KRLibraryStore;

class LocationServices : public AlbumPlaceSource, public DBPlaceCache, public ImportPlaceLookups {
public:
    NSUInteger numberOfUniqueLocationCombinations(ImageDB *db, int32_t mode) override;
    void invalidateUniqueLocationCombinations(ImageDB *db) override;
    void reverseGeocodePhoto(KRPhotoInfo *photo) override;
    // Imported items: a lookup accepted by the geocoding manager meets its photo later.
    id lookupForItem(double latitude, double longitude, double photoDate) override;
    void setPhoto(const id &lookup, KRPhotoInfo *photo) override;
    void lock() override;
    void unlock() override;

    static void install();
};
