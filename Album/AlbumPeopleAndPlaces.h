// People and places as the albums see them. The face store and the place
// subsystem sit above the albums: each implements its source and installs it
// at start-up. Unset, every answer is the neutral one: no persons, no
// places, no photo sets of faces (person conditions then match nothing).
#pragma once

#include "Album/AlbumXML.h"
#include "Album/FilterPhotoValues.h"
#include "platform/Foundation/NSGeometry.h"

#include <optional>
#include <vector>

class ImageDB;
class KRPhotoInfo;

// The order of the named persons in the old-style export file.
enum class AlbumPersonOrder { kNameAscending, kNameDescending, kManual };

class AlbumFaceSource {
public:
    virtual ~AlbumFaceSource() = default;
    // The number of distinct persons of the library (with the unnamed faces when asked).
    virtual NSUInteger uniqueFaceCount(ImageDB *db, bool withUnnamed) { return 0; }
    // Photo key sets of the faces conditions ask for (nullopt: unknown).
    virtual std::optional<KeySet> photoKeysForNamedFaces(ImageDB *db) { return std::nullopt; }
    virtual std::optional<KeySet> photoKeysForUnnamedFaces(ImageDB *db) { return std::nullopt; }
    virtual std::optional<KeySet> photoKeysWithCorrelatedFaces(ImageDB *db) { return std::nullopt; }
    virtual std::optional<KeySet> photoKeysForFaceKeys(ImageDB *db, const Ref<KeyMgr> &faceKeys) { return std::nullopt; }
    // Face keys whose names complete the text (1 begins with, 2 ends with, 3 equal, 4 contains).
    virtual std::vector<Key> faceKeysForNameCompletions(ImageDB *db, const Ref<NSString> &name, int matchKind) {
        return {};
    }
    // Whether one of the photo's faces (ignored ones left out) lies wholly inside it.
    virtual bool hasFaceInsidePhoto(ImageDB *db, Key photoKey) { return false; }
    // The library's named persons in that order (made with the library's
    // face store when it has none yet); nullopt when the library has no face
    // store, empty when it has one but no one is named.
    virtual std::optional<std::vector<AlbumXMLPerson>> namedPersons(ImageDB *db, AlbumPersonOrder order) {
        return std::nullopt;
    }
};

class AlbumPlaceSource {
public:
    virtual ~AlbumPlaceSource() = default;
    // The number of distinct place combinations of the library's photos.
    virtual NSUInteger numberOfUniqueLocationCombinations(ImageDB *db, int32_t kind) { return 0; }
    // Hands the photo to the geocoding manager.
    virtual void reverseGeocodePhoto(KRPhotoInfo *photo) {}
};

void AlbumSetFaceSource(AlbumFaceSource *source);
AlbumFaceSource &AlbumFaces();
void AlbumSetPlaceSource(AlbumPlaceSource *source);
AlbumPlaceSource &AlbumPlaces();

// The map area (x longitude, y latitude, in degrees) of a radius in miles around a point.
NSRect AlbumMapRectCenteredOnCoordinate(NSPoint center, float radiusMiles);
