// Correlation of faces into persons: each new face is identified against the
// faces registered so far in the run, the best acceptable match is merged
// with it, and the face is then registered itself.
#include "FaceDetection/FaceMeasurements.h"
#include "FaceDetection/FaceRecognitionManager.h"

#include <algorithm>

namespace {

const NSStringConstant kFace{"Face"};
const NSStringConstant kMatching{"Matching"};
const NSStringConstant kTesting{"Testing"};
constexpr int32_t kMaxCandidates = 20;

bool contains(const FaceSet &faces, const FaceRecognitionInfo *face)
{
    return std::any_of(faces.begin(), faces.end(), [&](const auto &f) { return f.get() == face; });
}

void addFace(FaceSet &faces, FaceRecognitionInfo *face)
{
    if (!contains(faces, face))
        faces.emplace_back(face);
}

// Another face of the same photo (same owner, another index).
bool otherFaceOfPhoto(const FaceRecognitionInfo &a, const FaceRecognitionInfo &b)
{
    return a.m_owner == b.m_owner && a.m_faceIndex != b.m_faceIndex;
}

// A seed keeps only its best match; when an earlier seed of the photo claimed
// the same face, the one with the better scores keeps it and the other's
// match is logged as discarded. Answers the seed's matched faces.
FaceSet claimBestMatch(FaceRecognitionInfo *seed, const std::vector<Ref<MatchInfo>> &infos,
                       std::vector<Ref<MatchInfo>> &claimed, FaceSetTable &table, FaceRecognitionEngine *sender,
                       FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context)
{
    auto best = *std::max_element(infos.begin(), infos.end(), [](const auto &a, const auto &b) {
        return FaceSortMatchInfosByScoreAscending(*a, *b) < 0;
    });
    Ref<MatchInfo> held = FaceRecognitionManager::_matchInfoWithFace(best->m_face.get(), claimed, false);
    if (!held) {
        claimed.push_back(best);
    } else if (best->hasBetterScoresThanMatchInfo(*held)) {
        if (Ref<FaceRecognitionInfo> other = held->keyForSameFaceInMapTable(table))  // that seed gives it up
            for (auto &[key, set] : table)
                if (key == other) {
                    std::erase(set, held->m_face);
                    break;
                }
        delegate->logCorrelateTestFace(held->m_face.get(), seed, held->score(),
                                       " {weaker cross match discarded (old)}"_ns, sender, context);
        std::replace(claimed.begin(), claimed.end(), held, best);
    } else {
        delegate->logCorrelateTestFace(best->m_face.get(), seed, best->score(),
                                       " {weaker cross match discarded (new)}"_ns, sender, context);
        return {};
    }
    return {best->m_face};
}

} // namespace

float FaceRecognitionManager::correlationThresholdForFaceCount(NSUInteger faceCount) const
{
    const float standard = standardCorrelationThreshold(), maximum = maxCorrelationThreshold();
    const double nominal = nominalCorrelatedFacesPerPerson(), most = maxCorrelatedFacesPerPerson();
    double t = standard;
    if (most > nominal)
        t = standard + (double(faceCount) - nominal) / (most - nominal) * (maximum - standard);
    return float(std::clamp(t, double(standard), double(std::max(standard, maximum))));
}

float FaceRecognitionManager::_preCorrelateBaseFace(FaceRecognitionInfo *base, FaceRecognitionInfo *test,
                                                    NSMutableString *debugString)
{
    return FacePreCorrelate(*base, *test, debugString);
}

float FaceRecognitionManager::_postCorrelateBaseFace(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test,
                                                     float VFACEScore, NSMutableString *debugString)
{
    return FacePostCorrelate(base, test, VFACEScore, debugString);
}

float FaceRecognitionManager::_compareBaseFace(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test,
                                               float timeSpanFactor, float evTolerance,
                                               float colorDistributionTolerance, NSMutableString *debugString)
{
    return FaceCompare(base, test, timeSpanFactor, evTolerance, colorDistributionTolerance, debugString);
}

float FaceRecognitionManager::_compareExposureValueOfBaseFace(const FaceRecognitionInfo &base,
                                                              const FaceRecognitionInfo &test, float tolerance,
                                                              NSMutableString *debugString)
{
    return FaceCompareExposureValue(base, test, tolerance, debugString);
}

float FaceRecognitionManager::_compareColorDistributionOfBaseFace(const FaceRecognitionInfo &base,
                                                                  const FaceRecognitionInfo &test, float tolerance,
                                                                  NSMutableString *debugString)
{
    return FaceCompareColorDistribution(base, test, tolerance, debugString);
}

void FaceRecognitionManager::beginCorrelationWithDelegate(FaceRecognitionManagerDelegate *delegate,
                                                          const Ref<NSString> &context)
{
    delegate->faceRecognitionDidStart(this, 2, context);
}

void FaceRecognitionManager::endCorrelationWithDelegate(FaceRecognitionManagerDelegate *delegate,
                                                        const Ref<NSString> &context)
{
    _forbiddenAssociations->clear();
    {
        std::lock_guard<std::recursive_mutex> g(_VFACELock);
        _correlationAlbums.clear();
    }
    delegate->faceRecognitionDidEnd(this, 2, context);
}

bool FaceRecognitionManager::performCorrelationOfFacesInPhotos(const Ref<NSArray> &photos,
                                                               FaceRecognitionManagerDelegate *delegate,
                                                               const Ref<NSString> &context)
{
    std::lock_guard<std::recursive_mutex> g(_VFACELock);
    const NSUInteger n = delegate->numberOfPhotos(photos, this, 3, context);
    bool abort = false;
    for (NSUInteger i = 0; i < n && !abort; ++i) {
        id userInfo;
        if (id photo = delegate->photoAtIndex(i, photos, &userInfo, this, 3, context)) {
            if (Ref<NSArray> faces = delegate->facesOfPhoto(photo, true, this, context))
                correlateFacesOfPhoto(faces, delegate, context);
            delegate->releasePhoto(photo, &userInfo, this, 3, context);
        }
        delegate->faceRecognitionProcessedItemAtIndex(i, n, 3, &abort, this, context);
    }
    return !abort;
}

void FaceRecognitionManager::correlateFacesOfPhoto(const Ref<NSArray> &faces, FaceRecognitionManagerDelegate *delegate,
                                                   const Ref<NSString> &context)
{
    _forbiddenAssociations->addAssociationWithFaceKeysFromFaces(faces);
    FaceSetTable table;
    std::vector<Ref<MatchInfo>> claimed;
    for (const auto &item : *faces) {
        auto seed = kr_cast<FaceRecognitionInfo>(item);
        if (!seed)
            continue;
        std::vector<Ref<MatchInfo>> infos;
        FaceSet matched = _newFacesMatchingSeedFace(seed.get(), _correlationAlbums, &infos, delegate, context);
        if (!matched.empty() && !infos.empty())
            matched = claimBestMatch(seed.get(), infos, claimed, table, this, delegate, context);
        table.emplace_back(seed, std::move(matched));
    }
    for (const auto &[seed, matched] : table) {
        for (const auto &face : matched) {
            const uint32_t oldKey = face->m_faceKey, seedKey = seed->m_faceKey;
            if (oldKey == seedKey || _forbiddenAssociations->testAssociationWithFaceKey(oldKey, seedKey))
                continue;
            _forbiddenAssociations->changeFaceKey(oldKey, seedKey);
            if (delegate->makeFace(face.get(), seed.get(), this, context) == seedKey)
                _changeFaceKey(oldKey, seedKey, _correlationAlbums);
        }
        delegate->completedCorrelationOfFace(seed, this, context);
        _addFace(seed.get(), _correlationAlbums);
    }
}

FaceSet FaceRecognitionManager::_newFacesMatchingSeedFace(FaceRecognitionInfo *seed, const CorrelationAlbums &albums,
                                                          std::vector<Ref<MatchInfo>> *matchInfos,
                                                          FaceRecognitionManagerDelegate *delegate,
                                                          const Ref<NSString> &context)
{
    FaceSet matched;
    std::vector<Ref<MatchInfo>> infos;
    VFACEHandle handle = seed->m_faceData ? loadedFaceData(seed, 3, kMatching) : nullptr;
    int32_t best = 0;
    for (size_t a = 0; handle && a < albums.size(); ++a) {
        CorrelationAlbumInfo &album = *albums[a];
        int32_t users[kMaxCandidates] = {}, scores[kMaxCandidates] = {}, count = 0;
        if (int32_t code = FaceVendor().VFACE_Identify(album.m_hAlbum, handle, kMaxCandidates, users, scores, &count)) {
            FaceLog(kFace, kMatching, "VFACE_Identify(%08p) failed with %ld"_ns, album.m_hAlbum, (long)code);
            continue;
        }
        for (int32_t c = 0; c < std::clamp(count, 0, kMaxCandidates); ++c)
            if (acceptCandidate(seed, album, albums, uint32_t(users[c]), scores[c], best, matched, infos, delegate,
                                context))
                break;  // this album is done
    }
    if (handle)
        FaceVendor().VFACE_DeleteFaceData(handle);
    if (matchInfos)
        *matchInfos = std::move(infos);
    return matched;
}

bool FaceRecognitionManager::acceptCandidate(FaceRecognitionInfo *seed, const CorrelationAlbumInfo &album,
                                             const CorrelationAlbums &albums, uint32_t user, int32_t s, int32_t &best,
                                             FaceSet &matched, std::vector<Ref<MatchInfo>> &infos,
                                             FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context)
{
    float t = standardCorrelationThreshold();
    const auto faces = album.facesOfUser(user);
    for (size_t j = 0; j < faces.size(); ++j) {
        FaceRecognitionInfo *face = faces[j].get();
        auto debug = NSMutableString::string();
        if (j == 0)
            t = correlationThresholdForFaceCount(_numberOfFacesWithFaceKey(face->m_faceKey, albums));
        int32_t threshold = int32_t(t);
        if (s > best) {
            seed->m_faceBestCorrelationScore = float(s) / 1000;
            seed->m_bestCorrelatedFace = face;
            best = s;
        }
        if (s < minCorrelationThreshold() || face->m_faceKey == seed->m_faceKey || otherFaceOfPhoto(*face, *seed))
            return false;
        const float p = _preCorrelateBaseFace(seed, face, debug.get());
        if (s < threshold && p > 0.5f)
            threshold = int32_t(std::max(0.0f, t - 2 * (p - 0.5f) * (t - minCorrelationThreshold())));
        if (std::any_of(matched.begin(), matched.end(), [&](const auto &m) { return otherFaceOfPhoto(*m, *face); }))
            return false;
        if (s >= threshold) {
            debug->appendFormat(" {VFACE match ≥ %lu}"_ns, (unsigned long)threshold);
            delegate->logCorrelateTestFace(face, seed, float(s) / 1000, debug, this, context);
            addFace(matched, face);
            infos.push_back(MatchInfo::matchInfoWithFace(faces[j], float(s) / 1000, 0, -1));
            return true;
        }
    }
    return false;
}

Ref<MatchInfo> FaceRecognitionManager::_matchInfoWithFace(FaceRecognitionInfo *face,
                                                          const std::vector<Ref<MatchInfo>> &matchInfos,
                                                          bool testFaceKey)
{
    for (const auto &info : matchInfos)
        if (info->m_face.get() == face || (testFaceKey && info->m_face && info->m_face->m_faceKey == face->m_faceKey))
            return info;
    return nullptr;
}

float FaceRecognitionManager::testCorrelateFace(FaceRecognitionInfo *face, const Ref<NSArray> &faces,
                                                NSUInteger *bestIndex)
{
    NSUInteger index = NSNotFound;
    const NSUInteger n = faces ? faces->count() : 0;
    for (NSUInteger i = 0; i < n && index == NSNotFound; ++i)
        if (faces->objectAtIndex(i).get() == face)
            index = i;
    if (bestIndex)
        *bestIndex = index;
    if (index != NSNotFound)
        return 1.0f;
    if (n == 0)
        return 0;
    CorrelationAlbums albums;
    for (const auto &item : *faces)
        if (auto f = kr_cast<FaceRecognitionInfo>(item))
            _addFace(f.get(), albums);
    VFACEHandle handle = loadedFaceData(face, 2, kTesting);
    if (!handle || albums.empty()) {
        if (handle)
            FaceVendor().VFACE_DeleteFaceData(handle);
        return 0;
    }
    int32_t user = 0, score = 0, count = 0;
    const int32_t code = FaceVendor().VFACE_Identify(albums.back()->m_hAlbum, handle, 1, &user, &score, &count);
    FaceVendor().VFACE_DeleteFaceData(handle);
    if (code || count < 1)
        return 0;
    // The album's users follow face keys, not the list: the answer is the
    // place in the list of the first face registered under the best user.
    const auto registered = albums.back()->facesOfUser(uint32_t(user));
    if (bestIndex && !registered.empty())
        *bestIndex = faces->indexOfObjectIdenticalTo(registered.front());
    return float(score) / 1000;
}

int32_t FaceRecognitionManager::bestScoreInAlbums(VFACEHandle faceData, const CorrelationAlbums &albums)
{
    int32_t best = 0;
    for (const auto &album : albums) {
        int32_t user = 0, score = 0, count = 0;
        if (FaceVendor().VFACE_Identify(album->m_hAlbum, faceData, 1, &user, &score, &count) == 0 && count > 0)
            best = std::max(best, score);
    }
    return best;
}

float FaceRecognitionManager::_matchFace(FaceRecognitionInfo *face, const FaceSet &sameFaces,
                                         FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context)
{
    CorrelationAlbums albums;
    for (const auto &f : sameFaces)
        if (f.get() != face && f->m_faceKey != face->m_faceKey)
            _addFace(f.get(), albums);
    VFACEHandle handle = loadedFaceData(face, 2, kMatching);
    if (!handle)
        return 0;
    float answer = 0;
    for (const auto &album : albums) {
        int32_t user = 0, score = 0, count = 0;
        if (FaceVendor().VFACE_Identify(album->m_hAlbum, handle, 1, &user, &score, &count) || count < 1 ||
            score < standardCorrelationThreshold())
            continue;
        delegate->logCorrelateTestFace(face, sameFaces.front().get(), float(score) / 1000, " {reverse pass}"_ns, this,
                                       context);
        answer = float(score) / 1000;
        break;
    }
    FaceVendor().VFACE_DeleteFaceData(handle);
    return answer;
}
