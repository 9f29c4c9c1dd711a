// Feature points of faces and the per-photo face queries and changes.
#include "FaceDetection/NewFaceDetector.h"

#include "Utils/KRFaultSteps.h"

#include "platform/Foundation/NSNumber.h"

#include <cmath>

namespace {

struct Statement {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

} // namespace

void NewFaceDetector::bindValues(sqlite3_stmt *stmt, std::initializer_list<FaceSQLValue> values)
{
    int i = 0;
    for (const auto &v : values) {
        ++i;
        if (v.kind == FaceSQLValue::Text)
            NewFaceDetector::bindString(v.text, stmt, i);
        else if (v.kind == FaceSQLValue::Blob)
            NewFaceDetector::bindBlob(v.blob, stmt, i);
        else if (v.kind == FaceSQLValue::Real)
            sqlite3_bind_double(stmt, i, v.real);
        else
            sqlite3_bind_int64(stmt, i, v.integer);
    }
}

int NewFaceDetector::queryRows(const char *sql, std::initializer_list<FaceSQLValue> values,
                               const std::function<void(sqlite3_stmt *)> &row)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    Statement s;
    int rc = mDB ? check(sqlite3_prepare_v2(mDB, sql, -1, &s.stmt, nullptr), __LINE__) : SQLITE_MISUSE;
    if (rc != SQLITE_OK)
        return rc;
    bindValues(s.stmt, values);
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW)
        row(s.stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : check(rc, __LINE__);
}

int NewFaceDetector::queryCachedRows(const char *sql, int32_t cacheKey, const std::function<void(sqlite3_stmt *)> &row)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    sqlite3_stmt *stmt = cachePreparedStatement(sql, cacheKey);
    if (!stmt)
        return mDB ? SQLITE_ERROR : SQLITE_MISUSE;
    struct Rewind {
        sqlite3_stmt *stmt;
        ~Rewind() { sqlite3_reset(stmt); }  // ready for the next run, its read lock let go
    } rewind{stmt};
    struct Hold {
        sqlite3_mutex *mutex;
        explicit Hold(sqlite3_mutex *m) : mutex(m) { sqlite3_mutex_enter(mutex); }
        ~Hold() { sqlite3_mutex_leave(mutex); }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    } hold(sqlite3_db_mutex(mDB));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : check(rc, __LINE__);
}

int64_t NewFaceDetector::selectInteger(const char *sql, std::initializer_list<FaceSQLValue> values, int64_t fallback,
                                       bool lastRow)
{
    int64_t result = fallback;
    bool seen = false;
    queryRows(sql, values, [&](sqlite3_stmt *s) {
        if (!seen || lastRow)
            result = sqlite3_column_int64(s, 0);
        seen = true;
    });
    return result;
}

int NewFaceDetector::runStatement(const char *sql, std::initializer_list<FaceSQLValue> values)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    Statement s;
    int rc = mDB ? check(sqlite3_prepare_v2(mDB, sql, -1, &s.stmt, nullptr), __LINE__) : SQLITE_MISUSE;
    if (rc != SQLITE_OK)
        return rc;
    bindValues(s.stmt, values);
    return check(sqlite3_step(s.stmt), __LINE__);
}

void NewFaceDetector::runForEachRow(const char *sql, size_t count,
                                    const std::function<void(sqlite3_stmt *, size_t)> &bind)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    Statement s;
    if (count == 0 || !mDB || check(sqlite3_prepare_v2(mDB, sql, -1, &s.stmt, nullptr), __LINE__) != SQLITE_OK)
        return;
    for (size_t i = 0; i < count; ++i) {
        bind(s.stmt, i);
        check(sqlite3_step(s.stmt), __LINE__);
        sqlite3_reset(s.stmt);
    }
}

void NewFaceDetector::insertFaceBlobRows(const std::vector<FaceBlobRow> &rows, const char *faultStep)
{
    runForEachRow("insert into detected_face_blob (image_key, face_index, recogBuffer, histogram64Buffer) values "
                  "(?001, ?002, ?003, ?004)",
                  rows.size(), [&](sqlite3_stmt *s, size_t i) {
                      bindValues(s, {rows[i].imageKey, rows[i].faceIndex, rows[i].recognition, rows[i].histogram});
                      if (faultStep)
                          KRFaultStep(faultStep);
                  });
}

// -- Feature points --

void NewFaceDetector::deleteFeaturesForImage(uint32_t photoKey, int32_t faceIndex)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    if (faceIndex == -1)
        runStatement("DELETE FROM face_feature WHERE image_key = ?001;", {photoKey});
    else
        runStatement("DELETE FROM face_feature WHERE image_key = ?001 and face_index = ?002;", {photoKey, faceIndex});
    commitTransaction();
    accumulateBackupForImage(photoKey);
}

void NewFaceDetector::saveFeaturesForImage(uint32_t photoKey, int32_t faceIndex, int count, const CGPoint *points,
                                           const float *confidences)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    deleteFeaturesForImage(photoKey, faceIndex);
    if (!mDB || !points || !confidences)
        return;
    beginTransaction();
    Statement s;
    if (check(sqlite3_prepare_v2(mDB,
                                 "INSERT INTO face_feature (image_key, face_index, feature_index, x, y, confidence) "
                                 "values (?001, ?002, ?003, ?004, ?005, ?006)",
                                 -1, &s.stmt, nullptr),
              __LINE__) == SQLITE_OK)
        for (int i = 0; i < std::min(count, kFeatureCount); ++i) {
            bindValues(s.stmt, {photoKey, faceIndex, i});
            sqlite3_bind_double(s.stmt, 4, points[i].x);
            sqlite3_bind_double(s.stmt, 5, points[i].y);
            sqlite3_bind_double(s.stmt, 6, confidences[i]);
            check(sqlite3_step(s.stmt), __LINE__);
            sqlite3_reset(s.stmt);
        }
    commitTransaction();
}

void NewFaceDetector::loadFeaturesForImage(uint32_t photoKey, int32_t faceIndex, int *count, CGPoint *points,
                                           float *confidences)
{
    queryRows("SELECT feature_index, x, y, confidence FROM face_feature where image_key = ?001 and face_index = ?002 "
              "order by feature_index asc;",
              {photoKey, faceIndex}, [&](sqlite3_stmt *s) {
                  int64_t i = sqlite3_column_int64(s, 0);
                  if (i < 0 || i >= kFeatureCount)
                      return;
                  if (points)
                      points[i] = CGPointMake(CGFloat(sqlite3_column_double(s, 1)), CGFloat(sqlite3_column_double(s, 2)));
                  if (confidences)
                      confidences[i] = float(sqlite3_column_double(s, 3));
                  if (count)
                      *count = int(i) + 1;
              });
}

void NewFaceDetector::loadFeaturesForImage(uint32_t photoKey, int32_t faceIndex, int *count, CGPoint *points,
                                           float *confidences, float angle, float width, float height)
{
    int loaded = count ? *count : 0;
    loadFeaturesForImage(photoKey, faceIndex, &loaded, points, confidences);
    if (count)
        *count = loaded;
    if (!points || width == 0 || height == 0)
        return;
    double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < std::min(loaded, kFeatureCount); ++i) {
        double u = points[i].x / width - 0.5, v = 0.5 - points[i].y / height;
        points[i] = CGPointMake(CGFloat((c * u - s * v + 0.5) * height), CGFloat((0.5 - (s * u + c * v)) * width));
    }
}

// -- Faces of photos --

Ref<NSMutableArray> NewFaceDetector::facesForPhotoKey(uint32_t photoKey)
{
    auto paths = NSMutableArray::array();
    queryRows("select df.face_index, df.face_key from detected_face as df where df.image_key = ?001 and df.ignore = 0 "
              "order by df.face_index asc;",
              {photoKey}, [&](sqlite3_stmt *s) {
                  paths->addObject(NSIndexPath::indexPathForPhoto(photoKey, NSUInteger(sqlite3_column_int(s, 0)),
                                                                  NSUInteger(uint32_t(sqlite3_column_int(s, 1)))));
              });
    return paths;
}

int32_t NewFaceDetector::faceIndexForFaceKey(int32_t faceKey, uint32_t photoKey)
{
    return int32_t(selectInteger("select face_index from detected_face where image_key = ?001 and face_key = ?002;",
                                 {photoKey, faceKey}, 0));
}

int32_t NewFaceDetector::faceKeyForPhotoKey(uint32_t photoKey, int32_t faceIndex)
{
    return int32_t(selectInteger("select distinct face_key from detected_face where image_key = ?001 and face_index = "
                                 "?002;",
                                 {photoKey, faceIndex}, 0, true));
}

int32_t NewFaceDetector::facesInImageKey(uint32_t photoKey, bool includeIgnored)
{
    return int32_t(selectInteger(includeIgnored ? "select count(face_index) from detected_face where image_key = ?001 "
                                                  "and rejected = 0;"
                                                : "select count(face_index) from detected_face where image_key = ?001 "
                                                  "and rejected = 0 and ignore = 0;",
                                 {photoKey}, 0));
}

Ref<NSMutableArray> NewFaceDetector::imageKeysWithFaces()
{
    auto keys = NSMutableArray::array();
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    queryRows("select image_key from detected_face order by image_key;", {},
              [&](sqlite3_stmt *s) { keys->addObject(NSNumber::numberWithLongLong(sqlite3_column_int64(s, 0))); });
    commitTransaction();
    return keys;
}

bool NewFaceDetector::isFaceUserAddedForImage(uint32_t photoKey, int32_t faceIndex)
{
    // -1 for a NULL corner, -2 without a row.
    return selectInteger("select case when topLeftX isnull then -1 else 0 end from detected_face where image_key = "
                         "?001 and face_index = ?002;",
                         {photoKey, faceIndex}, -2) == -1;
}

bool NewFaceDetector::isFaceIgnoredForImageKey(uint32_t photoKey, int32_t faceIndex)
{
    DetectedFaceValues face;
    return mDetectedFaceCache->copyFace(int32_t(photoKey), faceIndex, &face) && face.ignore != 0;
}

int32_t NewFaceDetector::faceThumbnailPositionForImageKey(uint32_t photoKey, int32_t faceIndex)
{
    return int32_t(selectInteger("select tile_face_position from detected_face where image_key = ?001 and face_index "
                                 "= ?002;",
                                 {photoKey, faceIndex}, 0));
}

// -- Look-ups of the detected-face cache --

Ref<NSMutableIndexSet> NewFaceDetector::faceIndicesForImageKey(uint32_t photoKey, bool includeIgnored)
{
    return mDetectedFaceCache->faceIndicesForImageKey(int32_t(photoKey), includeIgnored);
}

Ref<NSMutableIndexSet> NewFaceDetector::faceKeysIndexSetForPhotoKey(uint32_t photoKey)
{
    return mDetectedFaceCache->faceKeysIndexSetForPhotoKey(int32_t(photoKey));
}

Ref<NSArray> NewFaceDetector::faceKeysForPhotosKeys(const Ref<NSArray> &photoKeys)
{
    return mDetectedFaceCache->faceKeysForPhotosKeys(photoKeys ? photoKeys : NSArray::array());
}

Ref<NSArray> NewFaceDetector::nonNamedFaceKeysForPhotosKeys(const Ref<NSArray> &photoKeys)
{
    return mDetectedFaceCache->faceKeysForPhotosKeys(photoKeys, 0);
}

Ref<NSArray> NewFaceDetector::namedFaceKeysForPhotosKeys(const Ref<NSArray> &photoKeys)
{
    return mDetectedFaceCache->faceKeysForPhotosKeys(photoKeys, 1);
}

Ref<NSMutableArray> NewFaceDetector::facePathsForFaceKey(int32_t faceKey)
{
    return mDetectedFaceCache->facePathsForFaceKey(faceKey);
}

Ref<NSMutableArray> NewFaceDetector::detectedFacesWithInitialFaceKey(int32_t initialFaceKey)
{
    return mDetectedFaceCache->faceRecognitionInfoForInitialFaceKeyOrderedByFaceKeyThenDate(initialFaceKey);
}

Ref<NSMutableArray> NewFaceDetector::detectedFacesForPhotoKey(uint32_t photoKey)
{
    return mDetectedFaceCache->faceRecognitionInfoForPhotoKey(int32_t(photoKey), false);
}

bool NewFaceDetector::setFaceIgnored(bool ignored, uint32_t photoKey, int32_t faceIndex)
{
    invalidateSimilarFacesCaches();
    auto changed = NSIndexSet::indexSetWithIndex(photoKey);
    if (ignored && isFaceUserAddedForImage(photoKey, faceIndex)) {
        deleteDataForImageKey(photoKey, faceIndex, false, false);
        notifyChangedImages(changed, nullptr);
        return true;
    }
    mDetectedFaceCache->modifyFace(int32_t(photoKey), faceIndex, [&](DetectedFaceValues &f) { f.ignore = ignored; });
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        beginTransaction();
        runStatement("update detected_face set ignore = ?001 where image_key = ?002 and face_index = ?003;",
                        {ignored ? 1 : 0, photoKey, faceIndex});
        commitTransaction();
    }
    notifyChangedImages(changed, nullptr);
    return false;
}

void NewFaceDetector::deleteDetectedFacesForImageKey(uint32_t photoKey)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    runStatement("delete from detected_face where image_key = ?001;", {photoKey});
    mDetectedFaceCache->removeDetectedFacesForImage(int32_t(photoKey));
    accumulateBackupForImage(photoKey);
    commitTransaction();
}

void NewFaceDetector::deleteDetectedFacesDataForImageKey(uint32_t photoKey)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    runStatement("delete from detected_face_blob where image_key = ?001;", {photoKey});
    mDetectedFaceCache->removeDetectedFacesForImage(int32_t(photoKey));
    accumulateBackupForImage(photoKey);
    commitTransaction();
}

void NewFaceDetector::regenerateAllFaceTilesForImage(uint32_t photoKey)
{
    beginChangeNotificationTransaction();
    createThumbnailForFaceInPhoto(photoKey, NSNotFound);
    endChangeNotificationTransaction();
}


