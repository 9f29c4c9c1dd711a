#include "Location/LocationServices.h"

#include "DB/ImageDB.h"
#include "Location/AsyncLocationLookupMgr.h"
#include "Location/PlaceCombinations.h"

NSUInteger LocationServices::numberOfUniqueLocationCombinations(ImageDB *db, int32_t mode) {
    return PlaceCombinations::shared().count(db, mode);
}

void LocationServices::invalidateUniqueLocationCombinations(ImageDB *db) { PlaceCombinations::shared().invalidate(db); }

void LocationServices::reverseGeocodePhoto(KRPhotoInfo *photo) {
    AsyncLocationLookupMgr::sharedManager()->reverseGeocodePhoto(photo);
}

void LocationServices::install() {
    static LocationServices services;
    AlbumSetPlaceSource(&services);
    DBSetPlaceCache(&services);
}
