// Storing a photo's detection result: the new faces are merged with the faces
// the store holds for the photo (user-drawn faces, faces of persons, ignored
// and rejected faces), get fresh indexes, and replace the photo's rows, blobs
// and feature points in one transaction with the re-pointing of published
// faces and the advance of the photo's detect state, so that a crash leaves
// the old faces or the new ones, never none.
#include "FaceDetection/NewFaceDetector.h"

#include "Utils/KRFaultSteps.h"
#include "platform/Foundation/NSNumber.h"

#include <map>
#include <set>

namespace {

const NSStringConstant kTryHarderContext{"FR_TRYHARDER_CONTEXT"};
constexpr int32_t kDetectedFaceInsertKey = 7;
constexpr double kCorrelationMatchScore = 0.8;
constexpr double kSampleFaceConfidence = 0.65;

uint32_t keyOf(const id &photo) { return KR_SEND(kr_cast<NSNumber>(photo), unsignedIntValue()); }

double area(CGRect r) { return CGRectIsEmpty(r) ? 0 : double(r.size.width) * double(r.size.height); }

// Whether two rectangles overlap by more than half of the area of either.
bool overlapsByHalf(CGRect given, CGRect face)
{
    const float twice = float(2.0 * area(CGRectIntersection(given, face)));
    return twice > float(area(given)) || twice > float(area(face));
}

bool isUserDefined(const FaceRecognitionInfo &face)
{
    return (!face.m_faceData || face.m_faceData->length() == 0) && !CGRectIsEmpty(face.m_userRect);
}

Ref<FaceRecognitionInfo> faceAt(const Ref<NSArray> &faces, NSUInteger i) { return kr_cast<FaceRecognitionInfo>(faces->objectAtIndex(i)); }

// The index set and remap table of one merge.
struct IndexPlan {
    std::set<int32_t> used;
    std::map<int32_t, int32_t> remap;  // previous index -> index of the face that took its place

    int32_t fresh()
    {
        const int32_t index = used.empty() ? 0 : *used.rbegin() + 1;
        used.insert(index);
        return index;
    }
    void enter(int32_t from, int32_t to) { remap.emplace(from, to); }  // the first entry stays
};

// One merge of a photo's new faces with its previous faces.
struct DetectionMerge {
    DetectionMerge(NewFaceDetector &s, uint32_t key, bool harder, FaceRecognitionEngine *engine)
        : store(s), photoKey(key), tryHarder(harder), sender(engine) {}
    NewFaceDetector &store;
    uint32_t photoKey;
    bool tryHarder;
    FaceRecognitionEngine *sender;
    Ref<NSString> fileName;  // only when the work is logged
    Ref<NSMutableArray> userDefined = NSMutableArray::array(), detected = NSMutableArray::array();
    Ref<NSMutableArray> remainingUser, remainingDetected, result = NSMutableArray::array();
    IndexPlan plan;

    void log(const Ref<NSString> &text)
    {
        if (fileName)
            NewFaceDetector::logFaceWork("Face", "Detecting", text);
    }
    void split(const Ref<NSArray> &previous);
    bool takeOverUserFace(FaceRecognitionInfo &face, CGRect rect);
    Ref<FaceRecognitionInfo> detectedMatch(FaceRecognitionInfo &face, CGRect rect, double *score);
    void place(const Ref<FaceRecognitionInfo> &face);
    void keepRemaining();
    void keepDetected(const Ref<FaceRecognitionInfo> &face);
};

void DetectionMerge::split(const Ref<NSArray> &previous)
{
    for (const auto &item : *previous) {
        auto face = kr_cast<FaceRecognitionInfo>(item);
        plan.used.insert(int32_t(face->m_faceIndex));
        (isUserDefined(*face) ? userDefined : detected)->addObject(face);
    }
    remainingUser = NSMutableArray::arrayWithArray(userDefined);
    remainingDetected = NSMutableArray::arrayWithArray(detected);
}

bool DetectionMerge::takeOverUserFace(FaceRecognitionInfo &face, CGRect rect)
{
    auto user = store.faceWithUserRect(rect, photoKey, userDefined);
    if (!user || face.m_isRejected)
        return false;
    const int32_t index = plan.fresh();
    face.m_faceKey = user->m_faceKey;
    face.m_initialFaceKey = user->m_initialFaceKey;
    face.m_isNamed = user->m_isNamed;
    log(NSString::stringWithFormat(
        "[%@:%lu:%lu] face (detected index #%lu) is new but overlapping user defined face (from #%lu w/faceKey=%lu)"_ns,
        fileName, (unsigned long)photoKey, (unsigned long)index, (unsigned long)face.m_faceIndex,
        (unsigned long)user->m_faceIndex, (unsigned long)user->m_faceKey));
    face.m_faceIndex = uint32_t(index);
    plan.enter(int32_t(user->m_faceIndex), index);
    remainingUser->removeObject(user);
    return true;
}

Ref<FaceRecognitionInfo> DetectionMerge::detectedMatch(FaceRecognitionInfo &face, CGRect rect, double *score)
{
    if (tryHarder) {
        auto match = store.faceWithRect(rect, photoKey, detected);
        *score = 1.0;
        return match;
    }
    NSUInteger best = NSNotFound;
    *score = sender ? double(sender->testCorrelateFace(&face, detected, &best)) : 0.0;
    return best < detected->count() && *score >= kCorrelationMatchScore ? faceAt(detected, best) : nullptr;
}

void DetectionMerge::place(const Ref<FaceRecognitionInfo> &face)
{
    const CGRect rect = face->unitRectEnclosingFacePoints();
    if (takeOverUserFace(*face, rect)) {
        result->addObject(face);
        return;
    }
    double score = 0;
    auto match = detectedMatch(*face, rect, &score);
    const int32_t index = plan.fresh();
    if (match) {
        face->m_faceKey = match->m_faceKey;
        face->m_initialFaceKey = match->m_initialFaceKey;
        face->m_isNamed = match->m_isNamed;
        face->m_isIgnored = match->m_isIgnored;
        if (!match->m_isRejected && face->m_isRejected)
            face->m_isRejected = false;
        log(NSString::stringWithFormat(
            "[%@:%lu:%lu] face (detected index #%lu) is still present (score=%01.02lf from #%lu w/faceKey=%lu)%@%@"_ns,
            fileName, (unsigned long)photoKey, (unsigned long)index, (unsigned long)face->m_faceIndex, score,
            (unsigned long)match->m_faceIndex, (unsigned long)match->m_faceKey,
            match->m_isRejected && !face->m_isRejected ? " (but no longer rejected)"_ns : ""_ns,
            match->m_isIgnored ? " (but ignored)"_ns : ""_ns));
        plan.enter(int32_t(match->m_faceIndex), index);
        remainingDetected->removeObject(match);
    } else {
        log(NSString::stringWithFormat("[%@:%lu:%lu] face (detected index #%lu) is new (faceKey=%lu)%@"_ns, fileName,
                                       (unsigned long)photoKey, (unsigned long)index, (unsigned long)face->m_faceIndex,
                                       (unsigned long)face->m_faceKey,
                                       score > 0 ? NSString::stringWithFormat(" (score=%01.02lf)"_ns, score) : ""_ns));
    }
    face->m_faceIndex = uint32_t(index);
    result->addObject(face);
}

void DetectionMerge::keepDetected(const Ref<FaceRecognitionInfo> &face)
{
    log(NSString::stringWithFormat(
        "[%@:%lu:%lu] previously detected face is preserved (faceKey=%lu, rejected=%d, ignore=%d)"_ns, fileName,
        (unsigned long)photoKey, (unsigned long)face->m_faceIndex, (unsigned long)face->m_faceKey,
        int(face->m_isRejected), int(face->m_isIgnored)));
    CGPoint points[NewFaceDetector::kFeatureCount];
    float confidences[NewFaceDetector::kFeatureCount];
    int count = 0;
    store.loadFeaturesForImage(photoKey, int32_t(face->m_faceIndex), &count, points, confidences);
    for (int i = 0; i < count && i < NewFaceDetector::kFeatureCount; ++i) {
        face->m_faceFeatureLocations[i] = points[i];
        face->m_faceFeatureConfidences[i] = confidences[i];
    }
    result->addObject(face);
}

// Faces nothing took over: with try harder all stay; otherwise the faces the
// user drew and the faces of named persons stay (a re-detection after a
// revert must not take a person's face away), and the rest go.
void DetectionMerge::keepRemaining()
{
    for (const auto &item : *remainingDetected) {
        auto face = kr_cast<FaceRecognitionInfo>(item);
        if (tryHarder || face->m_isNamed)
            keepDetected(face);
    }
    for (const auto &item : *remainingUser) {
        auto face = kr_cast<FaceRecognitionInfo>(item);
        log(NSString::stringWithFormat(
            "[%@:%lu:%lu] previously user defined face is preserved (faceKey=%lu, rejected=%d)"_ns, fileName,
            (unsigned long)photoKey, (unsigned long)face->m_faceIndex, (unsigned long)face->m_faceKey,
            int(face->m_isRejected)));
        result->addObject(face);
    }
}

void bindDouble(sqlite3_stmt *stmt, int index, double value) { sqlite3_bind_double(stmt, index, value); }

void bindFaceRow(sqlite3_stmt *s, uint32_t photoKey, const FaceRecognitionInfo &f)
{
    sqlite3_bind_int64(s, 1, photoKey);
    sqlite3_bind_int64(s, 2, f.m_faceIndex);
    const double reals[] = {f.m_detectionImageWidth, f.m_detectionImageHeight, f.m_faceTopLeft.x, f.m_faceTopLeft.y,
                            f.m_faceTopRight.x, f.m_faceTopRight.y, f.m_faceBottomLeft.x, f.m_faceBottomLeft.y,
                            f.m_faceBottomRight.x, f.m_faceBottomRight.y, CGRectGetMinX(f.m_userRect),
                            CGRectGetMinY(f.m_userRect), f.m_userRect.size.width, f.m_userRect.size.height,
                            f.m_faceConfidence, f.m_faceSharpness, f.m_imageDate, f.m_imageExposureValue};
    for (int i = 0; i < 18; ++i)
        bindDouble(s, 3 + i, reals[i]);
    sqlite3_bind_int(s, 21, f.m_isMultifaceImage ? 1 : 0);
    sqlite3_bind_int(s, 22, f.m_isRejected ? 1 : 0);
    sqlite3_bind_int(s, 23, f.m_faceThumbnailPosition);
    bindDouble(s, 24, f.m_facePoseAngle);
    sqlite3_bind_int64(s, 25, f.m_faceFlags);
    bindDouble(s, 26, f.m_faceDirectionAngle);
    bindDouble(s, 27, f.m_faceSkinScore);
    sqlite3_bind_int64(s, 28, f.m_faceKey);
    sqlite3_bind_int64(s, 29, f.m_initialFaceKey);
    sqlite3_bind_int(s, 30, f.m_isIgnored ? 1 : 0);
}

Ref<DetectedFace> cacheRecord(uint32_t photoKey, const FaceRecognitionInfo &f)
{
    auto d = makeRef<DetectedFace>();
    d->image_key = int32_t(photoKey);
    d->face_index = int32_t(f.m_faceIndex);
    d->width = f.m_detectionImageWidth, d->height = f.m_detectionImageHeight;
    d->topLeftX = float(f.m_faceTopLeft.x), d->topLeftY = float(f.m_faceTopLeft.y);
    d->topRightX = float(f.m_faceTopRight.x), d->topRightY = float(f.m_faceTopRight.y);
    d->bottomLeftX = float(f.m_faceBottomLeft.x), d->bottomLeftY = float(f.m_faceBottomLeft.y);
    d->bottomRightX = float(f.m_faceBottomRight.x), d->bottomRightY = float(f.m_faceBottomRight.y);
    d->confidence = f.m_faceConfidence;
    d->recogBuffer = f.m_faceData;
    d->recogBufferSize = int32_t(KR_SEND(f.m_faceData, length()));
    d->sharpness = f.m_faceSharpness;
    d->dateCreated = float(f.m_imageDate);
    d->exposureValue = f.m_imageExposureValue;
    d->histogram64Buffer = f.m_faceHistogram64Data;
    d->histogram64BufferSize = int32_t(KR_SEND(f.m_faceHistogram64Data, length()));
    d->rejected = f.m_isRejected ? 1 : 0;
    d->faceCount = f.m_isMultifaceImage ? 1 : 0;
    d->userX = float(CGRectGetMinX(f.m_userRect)), d->userY = float(CGRectGetMinY(f.m_userRect));
    d->userW = float(f.m_userRect.size.width), d->userH = float(f.m_userRect.size.height);
    d->ignore = f.m_isIgnored ? 1 : 0;
    d->tile_face_position = f.m_faceThumbnailPosition;
    d->face_angle = f.m_facePoseAngle;
    d->face_flags = int32_t(f.m_faceFlags);
    d->face_direction_angle = f.m_faceDirectionAngle;
    d->face_skin_score = f.m_faceSkinScore;
    d->face_key = int32_t(f.m_faceKey);
    d->initial_face_key = int32_t(f.m_initialFaceKey);
    return d;
}

} // namespace

Ref<NSMutableArray> NewFaceDetector::allDetectedFacesForPhotoKey(uint32_t photoKey)
{
    auto out = NSMutableArray::array();
    Ref<NSArray> cached = mDetectedFaceCache->detectedFacesForPhotoKey(int32_t(photoKey));
    for (const auto &item : *cached) {
        auto copy = makeRef<DetectedFace>();
        if (mDetectedFaceCache->copyFace(int32_t(photoKey), kr_cast<DetectedFace>(item)->face_index, copy.get()))
            out->addObject(copy->makeFaceRecognitionInfo());
    }
    return out;
}

Ref<FaceRecognitionInfo> NewFaceDetector::faceWithUserRect(CGRect rect, uint32_t, const Ref<NSArray> &faces)
{
    for (const auto &item : *faces)
        if (auto face = kr_cast<FaceRecognitionInfo>(item); face && overlapsByHalf(rect, face->m_userRect))
            return face;
    return nullptr;
}

Ref<FaceRecognitionInfo> NewFaceDetector::faceWithRect(CGRect rect, uint32_t, const Ref<NSArray> &faces)
{
    for (const auto &item : *faces)
        if (auto face = kr_cast<FaceRecognitionInfo>(item); face && overlapsByHalf(rect, face->unitRectEnclosingFacePoints()))
            return face;
    return nullptr;
}

void NewFaceDetector::storeDetectedFaces(const Ref<NSArray> &faces, uint32_t photoKey)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return;
    beginTransaction();
    invalidateSimilarFacesCaches();
    KRFaultStep("face detection delete rows");
    deleteDetectedFacesForImageKey(photoKey);
    KRFaultStep("face detection delete blobs");
    deleteDetectedFacesDataForImageKey(photoKey);
    KRFaultStep("face detection delete points");
    deleteFeaturesForImage(photoKey, -1);
    static const char *const kInsert =
        "insert into detected_face (image_key, face_index, width, height, topLeftX, topLeftY, topRightX, topRightY, "
        "bottomLeftX, bottomLeftY, bottomRightX, bottomRightY, userX, userY, userW, userH, confidence, sharpness, "
        "dateCreated, exposureValue, faceCount, rejected, tile_face_position, face_angle, face_flags, "
        "face_direction_angle, face_skin_score, face_key, initial_face_key, ignore) values (?001, ?002, ?003, ?004, "
        "?005, ?006, ?007, ?008, ?009, ?010, ?011, ?012, ?013, ?014, ?015, ?016, ?017, ?018, ?019, ?020, ?021, ?022, "
        "?023, ?024, ?025, ?026, ?027, ?028, ?029, ?030)";
    if (sqlite3_stmt *insert = cachePreparedStatement(kInsert, kDetectedFaceInsertKey)) {
        for (const auto &item : *faces) {
            auto face = kr_cast<FaceRecognitionInfo>(item);
            mDetectedFaceCache->addDetectedFace(cacheRecord(photoKey, *face));
            bindFaceRow(insert, photoKey, *face);
            KRFaultStep("face detection row");
            check(sqlite3_step(insert), __LINE__);
            sqlite3_reset(insert);
        }
        sqlite3_reset(insert);
    }
    std::vector<FaceBlobRow> blobs;
    for (const auto &item : *faces) {
        auto face = kr_cast<FaceRecognitionInfo>(item);
        blobs.push_back({photoKey, face->m_faceIndex, face->m_faceData, face->m_faceHistogram64Data});
    }
    insertFaceBlobRows(blobs, "face detection blob");
    commitTransaction();
}

// Merges the new faces with the photo's previous ones; answers the list to
// store and fills the remap table.
static Ref<NSArray> mergeWithPreviousFaces(DetectionMerge &merge, const Ref<NSArray> &faces, const Ref<NSArray> &previous)
{
    merge.split(previous);
    for (const auto &item : *faces)
        merge.place(kr_cast<FaceRecognitionInfo>(item));
    merge.keepRemaining();
    return merge.result;
}

bool NewFaceDetector::writeDetectionAndThumbnailInfoOfFaces(const Ref<NSArray> &faces, const id &photo, id *,
                                                            FaceRecognitionEngine *sender, const Ref<NSString> &context)
{
    if (!faces)
        return true;  // no image: the photo's faces and state stay as they are
    const uint32_t photoKey = keyOf(photo);
    DetectionMerge merge(*this, photoKey, context && context->isEqualToString(kTryHarderContext), sender);
    if (logsFaceWork()) {
        Ref<NSString> path = fullPathOfPhotoInfo(photoKey);
        merge.fileName = path ? path->lastPathComponent()->stringByDeletingPathExtension() : ""_ns;
    }
    Ref<NSArray> previous = allDetectedFacesForPhotoKey(photoKey);
    for (const auto &item : *previous) {
        auto face = kr_cast<FaceRecognitionInfo>(item);
        auto person = face->m_faceKey ? mPersonCache->getPersonForKey(int32_t(face->m_faceKey)) : nullptr;
        face->m_isNamed = person && person->isNamed();
    }
    Ref<NSArray> stored = previous->count() ? mergeWithPreviousFaces(merge, faces, previous) : faces;

    float best = 0;
    int32_t bestIndex = -1;
    std::set<int32_t> storedIndexes;
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        beginTransaction();
        storeDetectedFaces(stored, photoKey);
        for (const auto &item : *stored) {
            auto face = kr_cast<FaceRecognitionInfo>(item);
            if (!face->m_isRejected && face->m_faceConfidence > best)
                best = face->m_faceConfidence, bestIndex = int32_t(face->m_faceIndex);
            storedIndexes.insert(int32_t(face->m_faceIndex));
            KRFaultStep("face detection points");
            saveFeaturesForImage(photoKey, int32_t(face->m_faceIndex), kFeatureCount, face->m_faceFeatureLocations,
                                 face->m_faceFeatureConfidences);
        }
        for (const auto &[from, to] : merge.plan.remap) {
            KRFaultStep("face detection published face");
            updateExternalFaceIndexForPhotoKey(photoKey, from, to);
        }
        KRFaultStep("face detection state");
        setDetectStateToNeedingCorrelationOfPhotoWithKey(photoKey);
        commitTransaction();
    }
    // Tiles of indexes that are gone go with their rows; the others are made anew.
    for (const auto &item : *previous)
        if (auto index = int32_t(kr_cast<FaceRecognitionInfo>(item)->m_faceIndex); !storedIndexes.count(index))
            deleteFaceTileForImageKey(photoKey, index);
    regenerateAllFaceTilesForImage(photoKey);
    if (bestIndex >= 0 && double(best) >= kSampleFaceConfidence) {
        mDetectOnUpgradeImageKey = photoKey;
        mDetectOnUpgradeFaceIndex = bestIndex;
    }
    return true;
}
