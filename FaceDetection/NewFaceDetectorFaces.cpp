// Filling the caches, face rectangles and the album-export entry, removing
// face data, and the per-photo bookkeeping of detection after an upgrade.
#include "FaceDetection/FaceSchema.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Utils/KRFaultSteps.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <string>

namespace {

float realColumn(sqlite3_stmt *stmt, int column) { return float(sqlite3_column_double(stmt, column)); }

// Runs `sql` and hands each row to `row`; answers the last step's result.
template <class Row> int forEachRow(sqlite3 *db, const char *sql, Row row)
{
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

Ref<DetectedFace> faceFromRow(sqlite3_stmt *s)
{
    auto f = makeRef<DetectedFace>();
    f->image_key = sqlite3_column_int(s, 0);
    f->face_index = sqlite3_column_int(s, 1);
    float *reals[] = {&f->width, &f->height, &f->topLeftX, &f->topLeftY, &f->topRightX, &f->topRightY,
                      &f->bottomLeftX, &f->bottomLeftY, &f->bottomRightX, &f->bottomRightY, &f->confidence,
                      &f->sharpness, &f->dateCreated, &f->exposureValue};
    for (int i = 0; i < 14; ++i)
        *reals[i] = realColumn(s, 2 + i);
    f->rejected = sqlite3_column_int(s, 16);
    f->faceCount = sqlite3_column_int(s, 17);
    f->userX = realColumn(s, 18);
    f->userY = realColumn(s, 19);
    f->userW = realColumn(s, 20);
    f->userH = realColumn(s, 21);
    f->ignore = sqlite3_column_int(s, 22);
    f->tile_face_position = sqlite3_column_int(s, 23);
    f->face_angle = realColumn(s, 24);
    f->face_flags = sqlite3_column_int(s, 25);
    f->face_direction_angle = realColumn(s, 26);
    f->face_skin_score = realColumn(s, 27);
    f->face_key = sqlite3_column_int(s, 28);
    f->initial_face_key = sqlite3_column_int(s, 29);
    f->owner_service_key = sqlite3_column_int(s, 30);
    return f;
}

} // namespace

// -- Caches --

void NewFaceDetector::cacheDetectedFaces()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return;
    std::string sql = "select ";
    for (size_t i = 0; i < kDetectedFaceColumnCount; ++i)
        sql += (i ? ", " : "") + std::string(kDetectedFaceColumns[i]);
    sql += " from detected_face;";
    std::vector<Ref<DetectedFace>> faces;
    check(forEachRow(mDB, sql.c_str(), [&](sqlite3_stmt *s) { faces.push_back(faceFromRow(s)); }), __LINE__);
    mDetectedFaceCache->addDetectedFaces(std::move(faces));
}

void NewFaceDetector::cacheDetectedFacesBlobs()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return;
    check(forEachRow(mDB, "select image_key, face_index, recogBuffer, histogram64Buffer from detected_face_blob;",
                     [&](sqlite3_stmt *s) {
                         auto face = mDetectedFaceCache->getDetectedFaceForImage(sqlite3_column_int(s, 0),
                                                                                 sqlite3_column_int(s, 1));
                         if (!face)
                             return;
                         face->recogBuffer = blobFromStatement(s, 2);
                         face->recogBufferSize = int32_t(KR_SEND(face->recogBuffer, length()));
                         face->histogram64Buffer = blobFromStatement(s, 3);
                         face->histogram64BufferSize = int32_t(KR_SEND(face->histogram64Buffer, length()));
                     }),
          __LINE__);
}

void NewFaceDetector::cachePeople()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return;
    check(forEachRow(mDB,
                     "select face_key, name, email, key_image_key, full_name, similar_faces_cached, "
                     "similar_faces_open, manual_order, detail_shows_faces from face_name;",
                     [&](sqlite3_stmt *s) {
                         auto p = makeRef<KRPerson>();
                         p->face_key = sqlite3_column_int(s, 0);
                         p->name = stringFromStatement(s, 1);
                         p->email = stringFromStatement(s, 2);
                         p->key_image_key = sqlite3_column_int(s, 3);
                         p->full_name = stringFromStatement(s, 4);
                         p->similar_faces_cached = sqlite3_column_int(s, 5);
                         p->similar_faces_open = sqlite3_column_int(s, 6);
                         p->manual_order = sqlite3_column_int(s, 7);
                         p->detail_shows_faces = sqlite3_column_int(s, 8);
                         mPersonCache->addPerson(p);
                     }),
          __LINE__);
}

void NewFaceDetector::cachePeopleBlobs()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return;
    check(forEachRow(mDB, "select face_key, attrs from face_name_blob;",
                     [&](sqlite3_stmt *s) {
                         if (auto person = mPersonCache->getPersonForKey(sqlite3_column_int(s, 0)))
                             person->attrs = mutableDictionaryFromStatement(s, 1);
                     }),
          __LINE__);
}

// -- Face rectangles --

CGRect NewFaceDetector::unitRectForForImageKey(uint32_t photoKey, int32_t faceIndex)
{
    auto face = makeRef<DetectedFace>();
    return mDetectedFaceCache->copyFace(int32_t(photoKey), faceIndex, face.get()) ? face->unitRect() : CGRectZero;
}

void NewFaceDetector::updateUserFaceRect(CGRect rect, uint32_t photoKey, int32_t faceIndex)
{
    if (mLibrary) {
        mLibrary->beginTransaction();
        if (mLibrary->photoExists(photoKey))
            rect = CGRectApplyAffineTransform(
                rect, CGAffineTransformInvert(mLibrary->originalToCurrentTransform(photoKey)));
        mLibrary->endTransaction();
    }
    storeUserFaceRect(photoKey, faceIndex, KRClampUnitCGRect(rect), true);
}

void NewFaceDetector::clearUserFaceRectForImageKey(uint32_t photoKey, int32_t faceIndex)
{
    storeUserFaceRect(photoKey, faceIndex, CGRectZero, false);
}

// The four user columns of one face (NULL when `set` is NO) and its cached
// values once the write stood.
void NewFaceDetector::storeUserFaceRect(uint32_t photoKey, int32_t faceIndex, CGRect r, bool set)
{
    bool stood = false;
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        if (!mDB)
            return;
        FaceAtomicWrite write(*this);
        afterAtomicWrite([cache = mDetectedFaceCache, photoKey, faceIndex, r] {
            cache->modifyFace(int32_t(photoKey), faceIndex, [r](DetectedFaceValues &v) {
                v.userX = float(r.origin.x), v.userY = float(r.origin.y);
                v.userW = float(r.size.width), v.userH = float(r.size.height);
            });
        });
        const char *sql = "update detected_face set userX = ?001, userY = ?002, userW = ?003, userH = ?004 "
                          "where image_key = ?005 and face_index = ?006;";
        if (set)
            runStatement(sql, {double(r.origin.x), double(r.origin.y), double(r.size.width), double(r.size.height),
                               photoKey, faceIndex});
        else
            runStatement(sql, {Ref<NSString>(), Ref<NSString>(), Ref<NSString>(), Ref<NSString>(), photoKey, faceIndex});
        stood = write.end();
    }
    if (stood)
        notifyChangedImages(NSIndexSet::indexSetWithIndex(photoKey), nullptr);
}

bool NewFaceDetector::isFaceVisibleForPhotoInfo(uint32_t photoKey, int32_t faceIndex)
{
    if (!mLibrary)
        return true;
    mLibrary->beginTransaction();
    const bool exists = mLibrary->photoExists(photoKey);
    const int editState = exists ? mLibrary->photoEditState(photoKey) : 0;
    const CGAffineTransform t =
        exists ? getTransformFor2(photoKey, CGRectMake(0, 0, 1, 1), true, nullptr) : CGAffineTransformIdentity;
    mLibrary->endTransaction();
    if (!exists || (editState != 1 && editState != 3))
        return true;
    const CGRect r = KRClampUnitCGRect(CGRectApplyAffineTransform(unitRectForForImageKey(photoKey, faceIndex), t));
    return CGRectGetMinX(r) >= 0 && CGRectGetMinY(r) >= 0 && CGRectGetMaxX(r) <= 1 && CGRectGetMaxY(r) <= 1;
}

Ref<NSString> NewFaceDetector::faceXMLForImageKey(uint32_t photoKey)
{
    auto indexes = mDetectedFaceCache->faceIndicesForImageKey(int32_t(photoKey), false);
    Ref<NSMutableString> text;
    for (NSUInteger index : *indexes) {
        NSRect r = KRClampUnitRect(rectForFace(int32_t(index), photoKey, CGRectMake(0, 0, 1, 1), nullptr));
        if (!(r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + r.size.width <= 1 && r.origin.y + r.size.height <= 1))
            continue;
        if (!text) {
            text = NSMutableString::stringWithCapacity(80 * indexes->count());
            text->appendString("<key>Faces</key>\n<array>\n"_ns);
        }
        DetectedFaceValues face;
        mDetectedFaceCache->copyFace(int32_t(photoKey), int32_t(index), &face);
        text->appendFormat("<dict><key>face key</key><string>%d</string><key>rectangle</key><string>%@</string>"
                           "<key>face index</key><integer>%d</integer></dict>\n",
                           face.face_key, NSStringFromRect(r), int(index));
    }
    if (text)
        text->appendString("</array>\n"_ns);
    return text;
}

// -- Removing face data --

void NewFaceDetector::deleteFaceTileForImageKey(uint32_t photoKey, int32_t faceIndex)
{
    for (const auto &path : faceTilePaths(photoKey, faceIndex))
        NSFileManager::defaultManager()->removeItemAtPath(path);
}

std::vector<Ref<NSString>> NewFaceDetector::faceTilePaths(uint32_t photoKey, int32_t faceIndex)
{
    std::vector<Ref<NSString>> paths;
    if (!mLibrary)
        return paths;
    mLibrary->beginTransaction();
    if (mLibrary->photoExists(photoKey)) {
        std::vector<int32_t> indexes;
        if (faceIndex != -1)
            indexes.push_back(faceIndex);
        else if (auto all = mDetectedFaceCache->faceIndicesForImageKey(int32_t(photoKey), false))
            for (NSUInteger i : *all)
                indexes.push_back(int32_t(i));
        for (int32_t i : indexes)
            if (auto path = mLibrary->faceImagePath(photoKey, i))
                paths.push_back(path);
    }
    mLibrary->endTransaction();
    return paths;
}

void NewFaceDetector::deleteDataForImageKey(uint32_t photoKey, int32_t faceIndex, bool correlationDataOnly,
                                            bool skipOrphanCleaning)
{
    // The tiles go once the rows are gone (a failed delete keeps both).
    const std::vector<Ref<NSString>> tiles =
        correlationDataOnly ? std::vector<Ref<NSString>>() : faceTilePaths(photoKey, faceIndex);
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return;
    FaceAtomicWrite write(*this);
    bool one = faceIndex != -1;
    const char *where = one ? " where image_key = ?001 and face_index = ?002;" : " where image_key = ?001;";
    std::vector<std::string> statements = {std::string("update detected_face set face_key = 0") + where};
    if (!correlationDataOnly) {
        statements.push_back(std::string("delete from face_feature") + where);
        statements.push_back(std::string("delete from detected_face") + where);
    }
    for (const auto &sql : statements) {
        if (one)
            runStatement(sql.c_str(), {photoKey, faceIndex});
        else
            runStatement(sql.c_str(), {photoKey});
    }
    afterAtomicWrite([cache = mDetectedFaceCache, photoKey, faceIndex, one, correlationDataOnly] {
        if (one) {
            cache->modifyFace(int32_t(photoKey), faceIndex, [](DetectedFaceValues &f) { f.face_key = 0; });
            if (!correlationDataOnly)
                cache->removeDetectedFaceForImage(int32_t(photoKey), faceIndex);
        } else {
            cache->clearFaceKeyForImage(int32_t(photoKey));
            if (!correlationDataOnly)
                cache->removeDetectedFacesForImage(int32_t(photoKey));
        }
    });
    if (!skipOrphanCleaning)
        deleteOrphanFaceNameAndExternal();
    accumulateBackupForImage(photoKey);
    if (write.end())
        for (const auto &path : tiles)
            NSFileManager::defaultManager()->removeItemAtPath(path);
}

void NewFaceDetector::deleteOrphanFaceNameAndExternal()
{
    if (changeNotificationTransactionCount() > 0) {
        mNeedDeleteOrphanFaceNameAndExternal = true;
        return;
    }
    if (isOrphanCleaningDeferredForCurrentThreadWithFlagging(true))
        return;
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return;
    FaceAtomicWrite write(*this);
    afterAtomicWrite([people = mPersonCache] { people->removeUnreferencedPeople(); });
    accumulateBackupForQueriedFaces("select distinct face_key from face_name where face_key not in (select face_key "
                                    "from detected_face group by face_key)");
    execute("delete from face_name where face_key not in (select face_key from detected_face group by face_key);",
            __LINE__);
    accumulateBackupForQueriedFaces("select distinct face_key from face_external where face_key not in (select "
                                    "face_key from face_name group by face_key)");
    execute("delete from face_external where face_key not in (select face_key from face_name group by face_key);",
            __LINE__);
}

int32_t NewFaceDetector::createNewFaceKey()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return 0;
    beginTransaction();
    int rc = execute("insert into face_name (name, email) values(null, null);", __LINE__);
    auto key = int32_t(sqlite3_last_insert_rowid(mDB));
    commitTransaction();
    if (rc != SQLITE_OK)
        return 0;
    auto person = makeRef<KRPerson>();
    person->face_key = key;
    afterAtomicWrite([people = mPersonCache, person] { people->addPerson(person); });
    return key;
}

// -- Detect-on-upgrade bookkeeping --

void NewFaceDetector::insertPrimingRows(const std::vector<uint32_t> &photoKeys, int state)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    sqlite3_stmt *stmt = nullptr;
    if (!mDB || check(sqlite3_prepare_v2(mDB, "INSERT INTO upgrade_detect (image_key, state) values (?001, ?002)", -1,
                                         &stmt, nullptr),
                      __LINE__) != SQLITE_OK)
        return;
    for (uint32_t key : photoKeys) {
        sqlite3_bind_int64(stmt, 1, key);
        sqlite3_bind_int(stmt, 2, state);
        check(sqlite3_step(stmt), __LINE__);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

void NewFaceDetector::primeDetectOnUpgradeOfAllPhotos()
{
    std::vector<uint32_t> keys = mLibrary ? mLibrary->allPhotoKeys() : std::vector<uint32_t>();
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    insertPrimingRows(keys, kDetectStateUpgradeWaiting);
    commitTransaction();
}

void NewFaceDetector::primeDetectAtLaunchOfPhotosWithKeys(const std::vector<uint32_t> &photoKeys)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    insertPrimingRows(photoKeys, kDetectStateRequestWaiting);
    commitTransaction();
}

void NewFaceDetector::runDetectTransition(const char *sql, uint32_t photoKey, int bindCount)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return;
    beginTransaction();
    sqlite3_stmt *stmt = nullptr;
    if (check(sqlite3_prepare_v2(mDB, sql, -1, &stmt, nullptr), __LINE__) == SQLITE_OK) {
        for (int i = 1; i <= bindCount; ++i)
            sqlite3_bind_int64(stmt, i, photoKey);
        check(sqlite3_step(stmt), __LINE__);
    }
    sqlite3_finalize(stmt);
    commitTransaction();
}

// Each row moves on its own, and only from the states it can leave: a photo
// primed twice (an upgrade row and a request row) keeps both states, and a
// row left at 10 or 12 by a crash is never moved again.
void NewFaceDetector::setDetectStateToDetectingOfPhotoWithKey(uint32_t photoKey)
{
    runDetectTransition("update upgrade_detect set state = state + 10 where image_key = ?001 and (state = 0 or state = 2);",
                        photoKey, 1);
}

void NewFaceDetector::setDetectStateToDetectionFailedOfPhotoWithKey(uint32_t photoKey)
{
    runDetectTransition("update upgrade_detect set state = state - 10 where image_key = ?001 and (state = 10 or state = 12);",
                        photoKey, 1);
}

void NewFaceDetector::setDetectStateToNeedingCorrelationOfPhotoWithKey(uint32_t photoKey)
{
    runDetectTransition(
        "update upgrade_detect set state = state - 9 where image_key = ?001 and (state = 10 or state = 12);", photoKey, 1);
}

void NewFaceDetector::setDetectStateToCorrelatedOfPhotoWithKey(uint32_t photoKey)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    accumulateBackupForQueriedImages(("select distinct image_key from upgrade_detect where image_key = " +
                                      std::to_string(photoKey) + " and (state = 1 or state = 3)").c_str());
    runDetectTransition("delete from upgrade_detect where image_key = ?001 and (state = 1 or state = 3);", photoKey, 1);
}

void NewFaceDetector::deleteDetectStateOfPhotoWithKey(uint32_t photoKey)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    accumulateBackupForQueriedImages(
        ("select distinct image_key from upgrade_detect where image_key = " + std::to_string(photoKey)).c_str());
    runDetectTransition("delete from upgrade_detect where image_key = ?001;", photoKey, 1);
}

void NewFaceDetector::countDetectOnUpgradeRows(int64_t *upgradeCount, int64_t *requestCount)
{
    *upgradeCount = *requestCount = 0;
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return;
    beginTransaction();
    forEachRow(mDB, "select count(*) from upgrade_detect where state = 0 or state = 1;",
               [&](sqlite3_stmt *s) { *upgradeCount = sqlite3_column_int64(s, 0); });
    forEachRow(mDB, "select count(*) from upgrade_detect where state = 2 or state = 3;",
               [&](sqlite3_stmt *s) { *requestCount = sqlite3_column_int64(s, 0); });
    commitTransaction();
}
