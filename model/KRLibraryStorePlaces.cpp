// The saved place around a position.
#include "model/KRLibraryStore.h"

#include "Utils/PlaceGeometry.h"

#include <vector>

SqUserPlace *KRLibraryStore::closestUserPlaceToLatitude(double latitude, double longitude) {
    SqDB *sq = sqDB();
    // A photo without a position (NaN, the marker) is near no place.
    if (!sq || !PlaceIsValidPosition(latitude, longitude)) return nullptr;
    beginTransaction();
    std::vector<SqUserPlace *> places;
    sq->allUserPlaces(places);
    SqUserPlace *closest = nullptr;
    double best = 0;
    for (SqUserPlace *place : places) {
        const double miles = PlaceDistanceMiles(place->latitude, place->longitude, latitude, longitude);
        if (miles < place->radius && (!closest || miles < best)) {
            best = miles;
            closest = place;
        }
    }
    endTransaction();
    return closest;
}
