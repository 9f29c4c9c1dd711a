// The installed face and place sources, and the map area of a radius.
#include "Album/AlbumPeopleAndPlaces.h"

#include "Utils/PlaceGeometry.h"

#include <atomic>

namespace {

AlbumFaceSource gNoFaces;
AlbumPlaceSource gNoPlaces;
std::atomic<AlbumFaceSource *> gFaces{nullptr};
std::atomic<AlbumPlaceSource *> gPlaces{nullptr};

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
    return PlaceMapRectCenteredOnCoordinate(center, radiusMiles);
}
