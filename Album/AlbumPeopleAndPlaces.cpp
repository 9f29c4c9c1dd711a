// The installed face and place sources, and the map area of a radius.
#include "Album/AlbumPeopleAndPlaces.h"

#include <atomic>
#include <cmath>

namespace {

AlbumFaceSource gNoFaces;
AlbumPlaceSource gNoPlaces;
std::atomic<AlbumFaceSource *> gFaces{nullptr};
std::atomic<AlbumPlaceSource *> gPlaces{nullptr};

constexpr double kMilesPerDegreeOfLatitude = 68.9100652;

}  // namespace

void AlbumSetFaceSource(AlbumFaceSource *source) { gFaces = source; }
AlbumFaceSource &AlbumFaces() {
    AlbumFaceSource *s = gFaces.load();
    return s ? *s : gNoFaces;
}

void AlbumSetPlaceSource(AlbumPlaceSource *source) { gPlaces = source; }
AlbumPlaceSource &AlbumPlaces() {
    AlbumPlaceSource *s = gPlaces.load();
    return s ? *s : gNoPlaces;
}

NSRect AlbumMapRectCenteredOnCoordinate(NSPoint center, float radiusMiles) {
    const double milesPerDegreeOfLongitude = std::cos(center.y * M_PI / 180) * 111.325 / 1.609344;
    const double dLat = radiusMiles / kMilesPerDegreeOfLatitude;
    const double dLon = radiusMiles / milesPerDegreeOfLongitude;
    return NSMakeRect(center.x - dLon, center.y - dLat, 2 * dLon, 2 * dLat);
}
