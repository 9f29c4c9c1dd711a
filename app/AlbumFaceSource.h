// The albums' view of people, answered from the face store of each library:
// person counts, the photos of named, unnamed or chosen persons for smart
// albums, and the persons whose names complete a text.
#pragma once

#include "Album/AlbumPeopleAndPlaces.h"

class StoreAlbumFaceSource : public AlbumFaceSource {
public:
    NSUInteger uniqueFaceCount(ImageDB *db, bool withUnnamed) override;
    std::optional<KeySet> photoKeysForNamedFaces(ImageDB *db) override;
    std::optional<KeySet> photoKeysForUnnamedFaces(ImageDB *db) override;
    std::optional<KeySet> photoKeysWithCorrelatedFaces(ImageDB *db) override;
    std::optional<KeySet> photoKeysForFaceKeys(ImageDB *db, const Ref<KeyMgr> &faceKeys) override;
    std::vector<Key> faceKeysForNameCompletions(ImageDB *db, const Ref<NSString> &name, int matchKind) override;
    bool hasFaceInsidePhoto(ImageDB *db, Key photoKey) override;
    std::optional<std::vector<AlbumXMLPerson>> namedPersons(ImageDB *db, AlbumPersonOrder order) override;
};
