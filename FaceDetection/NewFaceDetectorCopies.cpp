// Copies of photos: each copy gets its source's faces under its own photo
// key (same face indexes, same persons), their recognition data, feature
// points and tiles.
#include "FaceDetection/FaceKeyState.h"
#include "FaceDetection/NewFaceDetector.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"

#include <map>

namespace {

constexpr int32_t kCopiedFaceInsertKey = 5;

std::vector<int32_t> faceIndexesOf(DetectedFaceCache &cache, uint32_t photoKey)
{
    std::vector<int32_t> indexes;
    const Ref<NSMutableIndexSet> all = cache.faceIndicesForImageKey(int32_t(photoKey), true);
    for (NSUInteger index : *all)
        indexes.push_back(int32_t(index));
    return indexes;
}

} // namespace

void NewFaceDetector::duplicatePhotos(const KRPhotoList *sources, const KRPhotoList *copies)
{
    const int32_t n = KRPhotoListCount(sources);
    if (n != KRPhotoListCount(copies))
        return;
    std::map<uint32_t, uint32_t> pairing;  // source key -> copy key; the first pairing of a source stands
    for (int32_t i = 0; i < n; ++i) {
        KRPhotoInfo *source = KRPhotoListPhotoAtIndex(sources, i);
        KRPhotoInfo *copy = KRPhotoListPhotoAtIndex(copies, i);
        if (source && copy)
            pairing.emplace(source->key(), copy->key());
    }
    beginChangeNotificationTransaction();
    if (copyFaceRows(pairing))
        copyFaceTiles(pairing);
    invalidateSimilarFacesCaches();
    endChangeNotificationTransaction();
}

bool NewFaceDetector::copyFaceRows(const std::map<uint32_t, uint32_t> &pairing)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return false;
    FaceAtomicWrite write(*this);
    std::vector<Ref<DetectedFace>> faces;
    for (const auto &[source, copy] : pairing)
        for (int32_t index : faceIndexesOf(*mDetectedFaceCache, source)) {
            auto face = makeRef<DetectedFace>();
            if (!mDetectedFaceCache->copyFace(int32_t(source), index, face.get()))
                continue;
            face->image_key = int32_t(copy);
            faces.push_back(face);
        }
    afterAtomicWrite([cache = mDetectedFaceCache, faces] {
        for (const auto &face : faces)
            cache->addDetectedFace(face);
    });
    if (sqlite3_stmt *insert = cachePreparedStatement(kDetectedFaceEntryInsert, kCopiedFaceInsertKey)) {
        for (const auto &face : faces) {
            bindDetectedFaceEntry(insert, DetectedFaceEntryOfValues(*face));
            check(sqlite3_step(insert), __LINE__);
            sqlite3_reset(insert);
            notifyChangedImages(NSIndexSet::indexSetWithIndex(NSUInteger(uint32_t(face->image_key))), nullptr);
        }
        sqlite3_reset(insert);
    }
    std::vector<FaceBlobRow> blobs;
    for (const auto &face : faces) {
        blobs.push_back({face->image_key, face->face_index, face->recogBuffer, face->histogram64Buffer});
        notifyChangedImages(NSIndexSet::indexSetWithIndex(NSUInteger(uint32_t(face->image_key))), nullptr);
    }
    insertFaceBlobRows(blobs);
    copyFeaturePoints(pairing);
    return write.end();
}

// Every feature point of the sources (rejected faces' too) under the copies' keys.
void NewFaceDetector::copyFeaturePoints(const std::map<uint32_t, uint32_t> &pairing)
{
    auto sourceKeys = NSMutableIndexSet::indexSet();
    for (const auto &entry : pairing)
        sourceKeys->addIndex(entry.first);
    auto buffer = makeRef<FaceKeyState>();
    const std::string sql = "select image_key, face_index, feature_index, x, y, confidence from face_feature where "
                            "image_key in (" +
                            kr::toStdString(commaSeparatedKeyStringFromIndexSet(sourceKeys)) + ");";
    queryRows(sql.c_str(), {}, [&](sqlite3_stmt *s) {
        auto copy = pairing.find(uint32_t(sqlite3_column_int64(s, 0)));
        if (copy == pairing.end())
            return;
        const FaceFeatureState point{int32_t(copy->second), sqlite3_column_int(s, 1), sqlite3_column_int(s, 2),
                                     sqlite3_column_double(s, 3), sqlite3_column_double(s, 4), sqlite3_column_double(s, 5)};
        buffer->addFaceFeatureEntry(&point);
    });
    const std::vector<FaceFeatureState> &points = buffer->featureEntries();
    runForEachRow("insert into face_feature (image_key, face_index, feature_index, x, y, confidence) values (?001, ?002, "
                  "?003, ?004, ?005, ?006)",
                  points.size(), [&](sqlite3_stmt *s, size_t i) {
                      const FaceFeatureState &p = points[i];
                      bindValues(s, {p.image_key, p.face_index, p.feature_index, p.x, p.y, p.confidence});
                  });
    for (const auto &point : points)
        notifyChangedImages(NSIndexSet::indexSetWithIndex(NSUInteger(uint32_t(point.image_key))), nullptr);
}

void NewFaceDetector::copyFaceTiles(const std::map<uint32_t, uint32_t> &pairing)
{
    if (!mLibrary)
        return;
    for (const auto &[source, copy] : pairing) {
        const std::vector<int32_t> indexes = faceIndexesOf(*mDetectedFaceCache, source);
        mLibrary->beginTransaction();
        const bool both = mLibrary->photoExists(source) && mLibrary->photoExists(copy);
        mLibrary->endTransaction();
        if (!both)
            continue;
        for (int32_t index : indexes) {
            Ref<NSString> from = mLibrary->faceImagePath(source, index), to = mLibrary->faceImagePath(copy, index);
            if (!from || !to || !NSFileManager::defaultManager()->copyItemAtPath(from, to))
                NSLog("bad copy: %@ to %@"_ns, from, to);
        }
    }
}
