// Ranking the faces of some photos against one person: the faces first
// given the same person as the person's own faces (the initial bucket), then
// the engine's similar faces; faces a crop cut away are left out.
#include "FaceDetection/NewFaceDetector.h"

#include "platform/Foundation/NSNumber.h"

namespace {

const NSStringConstant kInitialBucketNote{" {in initial bucket}"};

bool samePath(const Ref<NSIndexPath> &a, const Ref<NSIndexPath> &b)
{
    return a->photoKey() == b->photoKey() && a->faceIndex() == b->faceIndex() && a->faceKey() == b->faceKey();
}

} // namespace

bool NewFaceDetector::faceVisibleInCrop(uint32_t photoKey, int32_t faceIndex, const char *note)
{
    bool exists = true;
    if (mLibrary) {
        mLibrary->beginTransaction();
        exists = mLibrary->photoExists(photoKey);
        mLibrary->endTransaction();
    }
    // Beside a crop's cut: a face wholly outside the current image, or of a photo gone.
    const CGRect r = exists ? rectForFace(faceIndex, photoKey, CGRectMake(0, 0, 1, 1), nullptr) : CGRectZero;
    if (exists && !CGRectIsEmpty(r) && CGRectIntersectsRect(r, CGRectMake(0, 0, 1, 1)) &&
        isFaceVisibleForPhotoInfo(photoKey, faceIndex))
        return true;
    Ref<NSString> path = exists ? fullPathOfPhotoInfo(photoKey) : nullptr;
    logFaceWork("Face", "Matching",
                NSString::stringWithFormat("[%@:%lu:%lu] face%s excluded from results because cropped out"_ns,
                                           path ? path->lastPathComponent()->stringByDeletingPathExtension() : ""_ns,
                                           (unsigned long)photoKey, (unsigned long)faceIndex, note));
    return false;
}

Ref<NSArray> NewFaceDetector::rankFaceWithKey(uint32_t faceKey, const Ref<NSArray> &photoKeys, Ref<NSArray> *scores,
                                              const Ref<NSString> &context)
{
    auto paths = NSMutableArray::array();
    auto scoreList = NSMutableArray::array();
    if (scores)
        *scores = NSArray::array();
    auto inPlay = NSMutableArray::array();
    inPlay->addObjectsFromArray(nonNamedFaceKeysForPhotosKeys(photoKeys ? photoKeys : NSArray::array()));
    inPlay->addObject(NSNumber::numberWithUnsignedInt(faceKey));
    std::unique_ptr<FaceRecognitionEngine> engine = FaceMakeRecognitionEngine();
    if (!engine)
        return paths;  // nothing can be compared: the rows stay as they are
    if (Ref<NSArray> faces = faceRecognitionInfoOrderedByFaceKeyThenDateWithKeys(inPlay))
        setCorrelationCachedFaces(context, faces);
    Ref<NSMutableIndexSet> excluded = ignoredFaceKeysForFaceKey(int32_t(faceKey));
    addInitialBucket(*engine, faceKey, context, paths, scoreList, excluded);
    engine->beginSimilarFacesWithDelegate(this, context);
    engine->similarFacesAddSeedFaceKey(faceKey, excluded, this, context);
    Ref<NSMutableArray> matches = engine->similarFacesWithKeys(inPlay, 1, this, context);
    engine->endSimilarFacesWithDelegate(this, context);
    removeCorrelationCachedFaces(context);
    if (matches)
        for (const auto &item : *matches) {
            auto match = kr_cast<MatchInfo>(item);
            if (!match || !match->m_face ||
                !faceVisibleInCrop(match->m_face->m_owner, int32_t(match->m_face->m_faceIndex), ""))
                continue;
            paths->addObject(NSIndexPath::indexPathForPhoto(match->m_face->m_owner, match->m_face->m_faceIndex,
                                                            match->m_face->m_faceKey));
            scoreList->addObject(NSNumber::numberWithFloat(match->m_VFACEScore));
        }
    if (scores)
        *scores = scoreList->copy();
    return paths;
}

Ref<NSArray> NewFaceDetector::suggestedFaceNamesForFaceWithKey(uint32_t faceKey, uint32_t photoKey,
                                                               const Ref<NSArray> &photoKeys, const Ref<NSString> &context)
{
    auto suggestions = NSMutableArray::array();
    auto inPlay = NSMutableArray::array();
    inPlay->addObjectsFromArray(namedFaceKeysForPhotosKeys(photoKeys));  // nil: every named person
    inPlay->addObject(NSNumber::numberWithUnsignedInt(faceKey));
    std::unique_ptr<FaceRecognitionEngine> engine = FaceMakeRecognitionEngine();
    if (!engine)
        return suggestions;
    if (Ref<NSArray> faces = faceRecognitionInfoOrderedByFaceKeyThenDateWithKeys(inPlay))
        setCorrelationCachedFaces(context, faces);
    engine->setSimilarFacesTestThreshold(float(double(engine->similarFacesTestThreshold()) * 1.25));
    Ref<NSMutableIndexSet> excluded = faceKeysIgnoredByFaceKey(int32_t(faceKey));
    excluded->addIndexes(faceKeysIndexSetForPhotoKey(photoKey));
    engine->beginSimilarFacesWithDelegate(this, context);
    engine->similarFacesAddSeedFaceKey(faceKey, excluded, this, context);
    Ref<NSMutableArray> matches = engine->similarFacesWithKeys(inPlay, 0, this, context);
    engine->endSimilarFacesWithDelegate(this, context);
    removeCorrelationCachedFaces(context);
    if (matches)
        for (const auto &item : *matches) {
            auto match = kr_cast<MatchInfo>(item);
            const int32_t key = match && match->m_face ? int32_t(match->m_face->m_faceKey) : 0;
            Ref<FaceInfo> named = key && isFaceKeyNamed(key) ? namedFaceInfoForFaceKey(key) : nullptr;
            if (!named)
                continue;
            named->score = match->score();
            suggestions->addObject(named);
        }
    return suggestions;
}

// The faces of the unnamed persons that faces of this person were first
// given to: they are the person's as surely as its own (score 1.0).
void NewFaceDetector::addInitialBucket(FaceRecognitionEngine &engine, uint32_t faceKey, const Ref<NSString> &context,
                                       const Ref<NSMutableArray> &paths, const Ref<NSMutableArray> &scores,
                                       const Ref<NSMutableIndexSet> &excluded)
{
    Ref<NSArray> seeds = recentFacesWithFaceKey(faceKey, engine.maxCorrelatedFacesPerPerson(), &engine, context);
    if (!seeds)
        return;
    for (const auto &seedItem : *seeds) {
        auto seed = kr_cast<FaceRecognitionInfo>(seedItem);
        if (!seed || seed->m_initialFaceKey == 0)
            continue;
        Ref<NSArray> firstGiven =
            mDetectedFaceCache->faceRecognitionInfoForInitialFaceKeyOrderedByFaceKeyThenDate(int32_t(seed->m_initialFaceKey));
        for (const auto &item : *firstGiven) {
            auto face = kr_cast<FaceRecognitionInfo>(item);
            if (face->m_faceKey == faceKey || isFaceKeyNamed(int32_t(face->m_faceKey)))
                continue;
            if (Ref<NSArray> theirs = recentFacesWithFaceKey(face->m_faceKey, 0, &engine, context))
                for (const auto &otherItem : *theirs) {
                    auto other = kr_cast<FaceRecognitionInfo>(otherItem);
                    auto path = NSIndexPath::indexPathForPhoto(other->m_owner, other->m_faceIndex, other->m_faceKey);
                    bool known = false;
                    for (const auto &p : *paths)
                        known = known || samePath(kr_cast<NSIndexPath>(p), path);
                    if (known || !faceVisibleInCrop(other->m_owner, int32_t(other->m_faceIndex), " (in initial bucket)"))
                        continue;
                    addedSimilarFace(other.get(), seed.get(), 1.0f, kInitialBucketNote, &engine, context);
                    paths->addObject(path);
                    scores->addObject(NSNumber::numberWithFloat(1.0f));
                }
            excluded->addIndexes(mDetectedFaceCache->faceKeysIndexSetForPhotoKey(int32_t(face->m_owner)));
        }
    }
}
