// Similar faces: the faces of other persons that look like one person (the
// seed), one face per photo, best first.
#include "FaceDetection/FaceRecognitionManager.h"
#include "platform/Foundation/NSNumber.h"

#include <algorithm>

namespace {

const NSStringConstant kTestingSimilar{"Testing "};

} // namespace

void FaceRecognitionManager::beginSimilarFacesWithDelegate(FaceRecognitionManagerDelegate *delegate,
                                                           const Ref<NSString> &context)
{
    _seedFaces.clear();
    _seedCorrelationAlbums.clear();
    _excludedFaceKeys = NSMutableIndexSet::indexSet();
    delegate->faceRecognitionDidStart(this, 5, context);
}

void FaceRecognitionManager::endSimilarFacesWithDelegate(FaceRecognitionManagerDelegate *delegate,
                                                         const Ref<NSString> &context)
{
    delegate->faceRecognitionDidEnd(this, 5, context);
    std::lock_guard<std::recursive_mutex> g(_VFACELock);
    _seedFaces.clear();
    _seedCorrelationAlbums.clear();
    _excludedFaceKeys = nullptr;
}

void FaceRecognitionManager::similarFacesAddSeedFaceKey(uint32_t faceKey, const Ref<NSIndexSet> &excludeFaceKeys,
                                                        FaceRecognitionManagerDelegate *delegate,
                                                        const Ref<NSString> &context)
{
    _similarFacesAdjustedTestThreshold = similarFacesTestThreshold();
    FaceSet faces, firstOfInitialKey;
    auto initialKeys = NSMutableIndexSet::indexSet();
    if (Ref<NSArray> recent = delegate->recentFacesWithFaceKey(faceKey, 0, this, context))
        for (const auto &item : *recent)
            if (auto face = kr_cast<FaceRecognitionInfo>(item)) {
                faces.push_back(face);
                if (!initialKeys->containsIndex(face->m_initialFaceKey)) {
                    initialKeys->addIndex(face->m_initialFaceKey);
                    firstOfInitialKey.push_back(face);
                }
            }
    const NSUInteger d = initialKeys->count();
    for (NSUInteger step : {10, 20, 30, 40, 50, 100})
        if (d > step)
            _similarFacesAdjustedTestThreshold += 25;
    std::lock_guard<std::recursive_mutex> g(_VFACELock);
    for (const auto &face : faces.size() > maxCorrelatedFacesPerPerson() ? firstOfInitialKey : faces) {
        if (std::find(_seedFaces.begin(), _seedFaces.end(), face) != _seedFaces.end())
            continue;
        _addFace(face.get(), _seedCorrelationAlbums);
        _seedFaces.insert(_seedFaces.begin(), face);
    }
    if (!_excludedFaceKeys)
        _excludedFaceKeys = NSMutableIndexSet::indexSet();
    if (excludeFaceKeys)
        _excludedFaceKeys->addIndexes(excludeFaceKeys);
}

Ref<NSMutableArray> FaceRecognitionManager::similarFacesWithKeys(const Ref<NSArray> &faceKeys, NSInteger,
                                                                 FaceRecognitionManagerDelegate *delegate,
                                                                 const Ref<NSString> &context)
{
    std::lock_guard<std::recursive_mutex> g(_VFACELock);
    if (_seedFaces.empty())
        return nullptr;
    if (!_excludedFaceKeys)
        _excludedFaceKeys = NSMutableIndexSet::indexSet();
    std::vector<Ref<MatchInfo>> results;
    const NSUInteger n = faceKeys ? faceKeys->count() : 0;
    bool abort = false;
    for (NSUInteger i = 0; i < n && !abort; ++i) {
        if (auto key = kr_cast<NSNumber>(faceKeys->objectAtIndex(i)))
            testSimilarFacesOfKey(key->unsignedIntValue(), results, delegate, context);
        delegate->faceRecognitionProcessedItemAtIndex(i, n, 5, &abort, this, context);
    }
    std::stable_sort(results.begin(), results.end(),
                     [](const auto &a, const auto &b) { return FaceSortMatchInfosByScoreDescending(*a, *b) < 0; });
    auto answer = NSMutableArray::array();
    for (const auto &info : results)
        answer->addObject(info);
    return answer;
}

void FaceRecognitionManager::testSimilarFacesOfKey(NSUInteger faceKey, std::vector<Ref<MatchInfo>> &results,
                                                   FaceRecognitionManagerDelegate *delegate,
                                                   const Ref<NSString> &context)
{
    Ref<NSArray> faces = delegate->recentFacesWithFaceKey(faceKey, maxCorrelatedFacesPerPerson(), this, context);
    if (!faces)
        return;
    const int32_t siblings = int32_t(faces->count()) - 1;
    const Ref<FaceRecognitionInfo> seedFace = _seedFaces.back();
    for (const auto &item : *faces) {
        auto face = kr_cast<FaceRecognitionInfo>(item);
        if (!face || _samePhotoAsFace(face.get(), _seedFaces) || _excludedFaceKeys->containsIndex(face->m_faceKey) ||
            !face->m_faceData)
            continue;
        VFACEHandle handle = loadedFaceData(face.get(), 4, kTestingSimilar);
        if (!handle)
            return;  // a vendor failure: the key stays to be tested again
        const int32_t s = bestScoreInAlbums(handle, _seedCorrelationAlbums);
        FaceVendor().VFACE_DeleteFaceData(handle);
        const float score = float(s) / 1000;
        if (s >= _similarFacesAdjustedTestThreshold) {
            if (Ref<MatchInfo> m = _matchInfoWithSameFaceOwnerAsFace(face.get(), results)) {
                if (score > m->m_VFACEScore) {
                    delegate->replacedSimilarFace(m->m_face.get(), face.get(), seedFace.get(), score, ""_ns, this,
                                                  context);
                    m->m_face = face, m->m_VFACEScore = score, m->m_nbSiblings = siblings;
                }
            } else {
                results.push_back(MatchInfo::matchInfoWithFace(face, score, 0, siblings));
                delegate->addedSimilarFace(face.get(), seedFace.get(), score, ""_ns, this, context);
            }
        }
        if (s > maxCorrelationThreshold()) {
            const uint32_t ownKey = face->m_faceKey;
            face->m_faceKey = seedFace->m_faceKey;
            _addFace(face.get(), _seedCorrelationAlbums);
            face->m_faceKey = ownKey;
            _seedFaces.insert(_seedFaces.begin(), face);
        }
        if (s <= similarFacesDropThreshold())
            break;
    }
    _excludedFaceKeys->addIndex(faceKey);
}

bool FaceRecognitionManager::_samePhotoAsFace(FaceRecognitionInfo *face, const FaceSet &faces)
{
    return std::any_of(faces.begin(), faces.end(), [&](const auto &f) { return f->m_owner == face->m_owner; });
}

FaceSet FaceRecognitionManager::_setWithSamePhotoAsFace(FaceRecognitionInfo *face, const FaceSet &faces)
{
    FaceSet same;
    std::copy_if(faces.begin(), faces.end(), std::back_inserter(same),
                 [&](const auto &f) { return f->m_owner == face->m_owner; });
    return same;
}

Ref<MatchInfo> FaceRecognitionManager::_matchInfoWithSameFaceOwnerAsFace(FaceRecognitionInfo *face,
                                                                         const std::vector<Ref<MatchInfo>> &matchInfos)
{
    for (const auto &info : matchInfos)
        if (info->m_face && info->m_face->m_owner == face->m_owner)
            return info;
    return nullptr;
}
