#include "Location/LocationServices.h"

#include "Location/PlaceFilterCriteria.h"
#include "Location/PhoneLogNetwork.h"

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

id LocationServices::lookupForItem(double latitude, double longitude, double photoDate) {
    auto lookup = makeRef<ImportLocationLookup>(latitude, longitude, photoDate);
    return AsyncLocationLookupMgr::sharedManager()->reverseGeocodeImportLocationLookup(lookup) ? id(lookup) : nullptr;
}

void LocationServices::setPhoto(const id &lookup, KRPhotoInfo *photo) {
    if (auto place = kr_cast<ImportLocationLookup>(lookup)) place->setPhoto(photo);
}

void LocationServices::lock() { ImportLocationLookup::lock(); }
void LocationServices::unlock() { ImportLocationLookup::unlock(); }

void LocationServices::install() {
    static LocationServices services;
    // The filter bar finds its place criterion by class name.
    PlaceFilterCriteriaModel::classObject();
    PlaceFilterCriteriaView::classObject();
    AlbumSetPlaceSource(&services);
    DBSetPlaceCache(&services);
    ImportSetPlaceLookups(&services);
    // Phone logs come from the phones on the network and the web through the program's HTTP client.
    PhoneLogController::sharedController()->setSources(std::make_shared<PhoneLogNetworkSources>());
}
