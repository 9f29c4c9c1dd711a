// Similar faces of a person (the seed): the per-person flags, the ignores of
// faces for a seed, and the stored list, recomputed on the similar-faces
// queue when it is not current.
#include "FaceDetection/NewFaceDetector.h"

#include "Utils/KRInvocationQueue.h"
#include "Utils/KRInvoker.h"
#include "platform/Foundation/NSNumber.h"

#include <set>

namespace {

uint64_t faceId(int64_t photoKey, int64_t faceIndex) { return (uint64_t(uint32_t(photoKey)) << 32) | uint32_t(faceIndex); }

} // namespace

bool NewFaceDetector::haveCachedSimilarFacesForFaceKey(int32_t faceKey)
{
    return selectInteger("SELECT similar_faces_cached from face_name where face_key = ?001;", {faceKey}, 0) != 0;
}

bool NewFaceDetector::similarFacesOpenForFaceKey(int32_t faceKey)
{
    return selectInteger("SELECT similar_faces_open from face_name where face_key = ?001;", {faceKey}, 0) != 0;
}

void NewFaceDetector::setHaveCachedSimilarFaces(bool cached, int32_t faceKey)
{
    FaceAtomicWrite write(*this);
    if (cached)
        mSimilarFacesCacheAlreadyClear = false;
    runStatement("update face_name set similar_faces_cached = ?001 where face_key = ?002;", {cached ? 1 : 0, faceKey});
    afterAtomicWrite([people = mPersonCache, faceKey, cached] {
        people->withPerson(faceKey, [&](KRPerson &p) { p.similar_faces_cached = cached ? 1 : 0; });
    });
}

void NewFaceDetector::invalidateSimilarFacesCaches()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB || mSimilarFacesCacheAlreadyClear)
        return;
    FaceAtomicWrite write(*this);
    mSimilarFacesCacheAlreadyClear = true;
    execute("update face_name set similar_faces_cached = 0 where similar_faces_cached != 0", __LINE__);
    Ref<KRPersonCache> people = mPersonCache;
    afterAtomicWrite([people] { people->clearSimilarFacesCachedFlags(); });
}

void NewFaceDetector::setSimilarFacesOpen(bool open, int32_t faceKey)
{
    bool stood;
    {
        FaceAtomicWrite write(*this);
        runStatement("update face_name set similar_faces_open = ?001 where face_key = ?002;", {open ? 1 : 0, faceKey});
        stood = write.end();
    }
    if (stood)
        mPersonCache->withPerson(faceKey, [&](KRPerson &p) { p.similar_faces_open = open ? 1 : 0; });
}

void NewFaceDetector::ignoreSimilarFace(bool ignore, int32_t seedFaceKey, int32_t photoKey, int32_t faceIndex,
                                        int32_t faceKey)
{
    FaceAtomicWrite write(*this);
    if (ignore)
        setHaveCachedSimilarFaces(false, seedFaceKey);
    const int64_t flag = ignore ? 1 : 0;
    const int64_t current = selectInteger("SELECT ignored from similar_faces where seed_face_key = ?001 and image_key = "
                                          "?002 and face_index = ?003;",
                                          {seedFaceKey, photoKey, faceIndex}, -1);
    if (current == -1)
        runStatement("insert into similar_faces (ignored, seed_face_key, image_key, face_index, face_key) values (?001, "
                     "?002, ?003, ?004, ?005);",
                     {flag, seedFaceKey, photoKey, faceIndex, faceKey});
    else if (current != flag)
        runStatement("update similar_faces set ignored = ?001, face_key = ?005 where seed_face_key = ?002 and image_key "
                     "= ?003 and face_index = ?004;",
                     {flag, seedFaceKey, photoKey, faceIndex, faceKey});
}

Ref<NSMutableDictionary> NewFaceDetector::loadSimilarFaceIgnoresForImageKey(int32_t photoKey)
{
    auto ignores = NSMutableDictionary::dictionary();
    Ref<NSMutableIndexSet> group;
    int64_t groupIndex = 0;
    queryRows("SELECT face_index, seed_face_key from similar_faces where image_key = ?001 and ignored = 1 order by "
              "face_index asc;",
              {photoKey}, [&](sqlite3_stmt *s) {
                  const int64_t index = sqlite3_column_int64(s, 0);
                  if (!group || index != groupIndex) {
                      group = NSMutableIndexSet::indexSet();
                      groupIndex = index;
                      ignores->setObject(group, NSNumber::numberWithInt(int(index)));
                  }
                  group->addIndex(NSUInteger(uint32_t(sqlite3_column_int(s, 1))));
              });
    return ignores;
}

Ref<NSMutableIndexSet> NewFaceDetector::faceKeysIgnoredByFaceKey(int32_t faceKey)
{
    auto seeds = NSMutableIndexSet::indexSet();
    queryRows("SELECT seed_face_key from similar_faces where face_key = ?001 and ignored = 1;", {faceKey},
              [&](sqlite3_stmt *s) { seeds->addIndex(NSUInteger(uint32_t(sqlite3_column_int(s, 0)))); });
    return seeds;
}

Ref<NSMutableIndexSet> NewFaceDetector::ignoredFaceKeysForFaceKey(int32_t seedFaceKey)
{
    auto keys = NSMutableIndexSet::indexSet();
    queryRows("SELECT image_key, face_index from similar_faces where seed_face_key = ?001 and ignored = 1;",
              {seedFaceKey}, [&](sqlite3_stmt *s) {
                  DetectedFaceValues face;
                  if (mDetectedFaceCache->copyFace(sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), &face))
                      keys->addIndex(NSUInteger(uint32_t(face.face_key)));
              });
    return keys;
}

Ref<NSMutableArray> NewFaceDetector::externalSimilarFaces(int32_t seedFaceKey, std::set<int32_t> *photoKeys)
{
    auto list = NSMutableArray::array();
    Ref<NSArray> external = mDetectedFaceCache->externalFacesWithFaceKey(seedFaceKey);
    for (const auto &item : *external)
        if (auto face = kr_cast<KRSimilarFace>(item)) {
            face->score = 1.0f;
            face->ignored = false;
            photoKeys->insert(face->imageKey);
            list->addObject(face);
        }
    return list;
}

Ref<NSMutableArray> NewFaceDetector::loadSimilarFacesForFaceKey(int32_t seedFaceKey)
{
    if (!haveCachedSimilarFacesForFaceKey(seedFaceKey)) {
        queueSimilarFacesLoad(seedFaceKey);
        return nullptr;
    }
    std::set<int32_t> externalPhotos;
    auto list = externalSimilarFaces(seedFaceKey, &externalPhotos);
    queryRows("SELECT image_key, face_index, face_key, score, ignored from similar_faces where seed_face_key = ?001 "
              "order by score desc;",
              {seedFaceKey}, [&](sqlite3_stmt *s) {
                  auto face = makeRef<KRSimilarFace>();
                  face->imageKey = sqlite3_column_int(s, 0);
                  face->faceIndex = sqlite3_column_int(s, 1);
                  face->faceKey = sqlite3_column_int(s, 2);
                  face->score = float(sqlite3_column_double(s, 3));
                  face->ignored = sqlite3_column_int(s, 4) != 0;
                  if (!externalPhotos.count(face->imageKey))
                      list->addObject(face);
              });
    return list;
}

void NewFaceDetector::queueSimilarFacesLoad(int32_t seedFaceKey)
{
    if (!mSimilarFacesQueue)
        return;
    const auto key = uint32_t(seedFaceKey);
    bool active = false;
    if (mSimilarFacesQueue->queueHasActionWithKey(key, &active, true) || active)
        return;
    auto load = KRInvocation::invocationWithBody(
        Ref<NewFaceDetector>(this),
        [seedFaceKey](NSObject *target) -> id {
            static_cast<NewFaceDetector *>(target)->backgroundLoadSimilarFacesForFaceKey(seedFaceKey);
            return nullptr;
        },
        SEL("backgroundLoadSimilarFacesForFaceKey:"));
    mSimilarFacesQueue->queueAction(load, key, nullptr, SEL(), false, true);
}

void NewFaceDetector::backgroundLoadSimilarFacesForFaceKey(int32_t seedFaceKey)
{
    if (!mPersonCache->getPersonForKey(seedFaceKey))
        return;
    Ref<NSArray> scores;
    Ref<NSArray> ranked = rankFaceWithKey(uint32_t(seedFaceKey), imageKeysWithFaces(), &scores, "FR_RANK_CONTEXT"_ns);
    if (!mPersonCache->getPersonForKey(seedFaceKey))
        return;  // the person went while the ranking ran
    std::set<uint64_t> ignored;
    queryRows("SELECT image_key, face_index from similar_faces where seed_face_key = ?001 and ignored = 1;",
              {seedFaceKey}, [&](sqlite3_stmt *s) {
                  ignored.insert(faceId(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)));
              });
    std::set<int32_t> externalPhotos;
    auto list = externalSimilarFaces(seedFaceKey, &externalPhotos);
    const NSUInteger n = ranked ? ranked->count() : 0;
    for (NSUInteger i = 0; i < n; ++i) {
        auto path = kr_cast<NSIndexPath>(ranked->objectAtIndex(i));
        if (!path)
            continue;
        auto face = makeRef<KRSimilarFace>();
        face->imageKey = int32_t(path->photoKey());
        face->faceIndex = int32_t(path->faceIndex());
        face->faceKey = int32_t(path->faceKey());
        face->score = scores && i < scores->count() ? KR_SEND(kr_cast<NSNumber>(scores->objectAtIndex(i)), floatValue())
                                                    : 0.0f;
        face->ignored = ignored.count(faceId(face->imageKey, face->faceIndex)) ||
                        isFaceIgnoredForImageKey(uint32_t(face->imageKey), face->faceIndex);
        if (!externalPhotos.count(face->imageKey))
            list->addObject(face);
    }
    storeSimilarFaces(seedFaceKey, list);
    auto values = NSMutableDictionary::dictionary();
    values->setObject(NSNumber::numberWithInt(seedFaceKey), kSimilarFacesTestFaceKey);
    values->setObject(list, kSimilarFacesResults);
    if (id db = KR_SEND(mLibrary, libraryObject()))
        values->setObject(db, kImageDbKey);
    sendMessage(kFaceTaskSimilarFaces, values);
}

void NewFaceDetector::storeSimilarFaces(int32_t seedFaceKey, const Ref<NSArray> &list)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return;
    FaceAtomicWrite write(*this);
    accumulateBackupForQueriedImages(("select distinct image_key from similar_faces where seed_face_key = " +
                                      std::to_string(seedFaceKey) + " and ignored = 0")
                                         .c_str());
    runStatement("delete from similar_faces where seed_face_key = ?001 and ignored = 0;", {seedFaceKey});
    runForEachRow("insert into similar_faces (seed_face_key, image_key, face_index, face_key, score, ignored) values "
                  "(?001, ?002, ?003, ?004, ?005, ?006)",
                  list->count(), [&](sqlite3_stmt *s, size_t i) {
                      auto face = kr_cast<KRSimilarFace>(list->objectAtIndex(i));
                      bindValues(s, {seedFaceKey, face->imageKey, face->faceIndex, face->faceKey, double(face->score),
                                     face->ignored ? 1 : 0});
                  });
    setHaveCachedSimilarFaces(true, seedFaceKey);
}
