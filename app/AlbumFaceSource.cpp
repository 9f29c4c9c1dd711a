#include "app/AlbumFaceSource.h"

#include "FaceDetection/FaceDetectionInstall.h"

#include <mutex>

namespace {

// The library's face store when it could be opened; a library without one
// answers as a library without faces.
NewFaceDetector *openFaceStore(ImageDB *db)
{
    ImageDBFaceDetector *detector = FaceDetectorOfStore(db);
    NewFaceDetector *faces = detector ? detector->detector() : nullptr;
    return faces && faces->isOpen() ? faces : nullptr;
}

// The photos that show a face of one of the persons (no set: of any
// person), as the detected-face cache counts faces.
std::optional<KeySet> photosOfPersons(NewFaceDetector *faces, const Ref<NSIndexSet> &personKeys)
{
    if (!faces)
        return std::nullopt;
    KeySet photos;
    const Ref<NSMutableIndexSet> keys = faces->detectedFaceCache()->photoKeysForFaceKeys(personKeys);
    for (NSUInteger key : *keys)
        photos.insert(Key(key));
    return photos;
}

std::optional<KeySet> photosOfPersonsNamed(ImageDB *db, char named)
{
    NewFaceDetector *faces = openFaceStore(db);
    if (!faces)
        return std::nullopt;
    return photosOfPersons(faces, faces->personCache()->filterFaceKeys(nullptr, named, false));
}

// The face database's text test of each match kind (1 begins with, 2 ends
// with, 3 equals, 4 contains), as its name completion asks it.
const char *const kCompletionQueries[] = {
    "select face_key from face_name where caseInsensitiveDiacriticalHasPrefix(name, ?001) order by name asc;",
    "select face_key from face_name where caseInsensitiveDiacriticalHasSuffix(name, ?001) order by name asc;",
    "select face_key from face_name where caseInsensitiveDiacriticalMatches(name, ?001) order by name asc;",
    "select face_key from face_name where caseInsensitiveDiacriticalContains(name, ?001) order by name asc;",
};

}  // namespace

NSUInteger StoreAlbumFaceSource::uniqueFaceCount(ImageDB *db, bool withUnnamed)
{
    NewFaceDetector *faces = openFaceStore(db);
    return faces ? faces->uniqueFaceCountWithUnnamed(withUnnamed) : 0;
}

std::optional<KeySet> StoreAlbumFaceSource::photoKeysForNamedFaces(ImageDB *db) { return photosOfPersonsNamed(db, 1); }

std::optional<KeySet> StoreAlbumFaceSource::photoKeysForUnnamedFaces(ImageDB *db) { return photosOfPersonsNamed(db, 0); }

std::optional<KeySet> StoreAlbumFaceSource::photoKeysWithCorrelatedFaces(ImageDB *db)
{
    return photosOfPersons(openFaceStore(db), nullptr);
}

std::optional<KeySet> StoreAlbumFaceSource::photoKeysForFaceKeys(ImageDB *db, const Ref<KeyMgr> &faceKeys)
{
    return photosOfPersons(openFaceStore(db), faceKeys ? faceKeys->keysAsIndexSet() : nullptr);
}

std::vector<Key> StoreAlbumFaceSource::faceKeysForNameCompletions(ImageDB *db, const Ref<NSString> &name,
                                                                  int matchKind)
{
    std::vector<Key> keys;
    NewFaceDetector *faces = openFaceStore(db);
    if (!faces || matchKind < 1 || matchKind > 4)
        return keys;
    const char *sql = kCompletionQueries[matchKind - 1];
    std::lock_guard<std::recursive_mutex> lock(faces->databaseLock());
    sqlite3_stmt *statement = nullptr;
    if (faces->check(sqlite3_prepare_v2(faces->database(), sql, -1, &statement, nullptr), __LINE__) != SQLITE_OK)
        return keys;
    NewFaceDetector::bindString(name, statement, 1);
    while (sqlite3_step(statement) == SQLITE_ROW)
        keys.push_back(Key(sqlite3_column_int64(statement, 0)));
    sqlite3_finalize(statement);
    return keys;
}

bool StoreAlbumFaceSource::hasFaceInsidePhoto(ImageDB *db, Key photoKey)
{
    NewFaceDetector *faces = openFaceStore(db);
    if (!faces)
        return false;
    const int32_t key = int32_t(photoKey);
    Ref<NSArray> detected = faces->detectedFaceCache()->detectedFacesForPhotoKey(key);
    const Ref<NSMutableIndexSet> indices = faces->detectedFaceCache()->faceIndicesForImageKey(key, false);
    for (NSUInteger index : *indices) {
        const CGRect r = faces->rectForFace(int32_t(index), photoKey, CGRectMake(0, 0, 1, 1), detected);
        if (r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + r.size.width <= 1 && r.origin.y + r.size.height <= 1)
            return true;
    }
    return false;
}
