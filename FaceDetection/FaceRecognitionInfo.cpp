#include "FaceDetection/FaceRecognitionInfo.h"

#include <algorithm>

KR_DEFINE_CLASS(FaceRecognitionInfo, NSObject)
KR_DEFINE_CLASS(MatchInfo, NSObject)
KR_DEFINE_CLASS(WatermarkInfo, NSObject)
KR_DEFINE_CLASS(ForbiddenAssociationsInfo, NSObject)

namespace {
template <class T> int threeWay(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }
} // namespace

FaceRecognitionInfo::~FaceRecognitionInfo() { CGImageRelease(m_faceThumbnailImage); }

CGRect FaceRecognitionInfo::unitRectEnclosingFacePoints() const
{
    CGFloat xs[] = {m_faceTopLeft.x, m_faceTopRight.x, m_faceBottomLeft.x, m_faceBottomRight.x};
    CGFloat ys[] = {m_faceTopLeft.y, m_faceTopRight.y, m_faceBottomLeft.y, m_faceBottomRight.y};
    auto [minX, maxX] = std::minmax_element(xs, xs + 4);
    auto [minY, maxY] = std::minmax_element(ys, ys + 4);
    return CGRectMake(*minX, *minY, *maxX - *minX, *maxY - *minY);
}

void FaceRecognitionInfo::setFaceFeatureLocations(const CGPoint *points)
{
    for (int i = 0; i < kFeatureCount; ++i)
        m_faceFeatureLocations[i] = points ? points[i] : CGPoint{};
}

void FaceRecognitionInfo::setFaceFeatureConfidences(const float *confidences)
{
    for (int i = 0; i < kFeatureCount; ++i)
        m_faceFeatureConfidences[i] = confidences ? confidences[i] : 0;
}

void FaceRecognitionInfo::setFaceThumbnailImage(CGImageRef image)
{
    if (image == m_faceThumbnailImage)
        return;
    CGImageRelease(m_faceThumbnailImage);
    m_faceThumbnailImage = image ? CGImageRetain(image) : nullptr;
}

Ref<NSString> FaceRecognitionInfo::description() const
{
    return NSString::stringWithFormat(
        "<%@: %08p, #%lu:%lu:%lu (%lu) {%01.02lf,%01.02lf %01.02lf,%01.02lf %01.02lf,%01.02lf %01.02lf,%01.02lf} "
        "conf=%01.02lf shar=%01.02lf data=%lu-b hist=%lu-b rejc=%lu>"_ns,
        className(), static_cast<const void *>(this), (unsigned long)m_owner, (unsigned long)m_faceIndex,
        (unsigned long)m_faceKey, (unsigned long)m_initialFaceKey, double(m_faceTopLeft.x), double(m_faceTopLeft.y),
        double(m_faceTopRight.x), double(m_faceTopRight.y), double(m_faceBottomLeft.x), double(m_faceBottomLeft.y),
        double(m_faceBottomRight.x), double(m_faceBottomRight.y), double(m_faceConfidence), double(m_faceSharpness),
        (unsigned long)KR_SEND(m_faceData, length()), (unsigned long)KR_SEND(m_faceHistogram64Data, length()),
        (unsigned long)m_isRejected);
}

Ref<MatchInfo> MatchInfo::matchInfoWithFace(const Ref<FaceRecognitionInfo> &face, float vfaceScore, float otherScore,
                                            int32_t siblings)
{
    return makeRef<MatchInfo>(face, vfaceScore, otherScore, siblings);
}

bool MatchInfo::hasBetterScoresThanMatchInfo(const MatchInfo &other) const
{
    if (m_VFACEScore > other.m_VFACEScore)
        return true;
    return m_otherScore > other.m_otherScore;
}

Ref<FaceRecognitionInfo> MatchInfo::keyForSameFaceInMapTable(const FaceSetTable &table) const
{
    if (m_face)
        for (const auto &[key, faces] : table)
            if (std::find(faces.begin(), faces.end(), m_face) != faces.end())
                return key;
    return nullptr;
}

Ref<NSString> MatchInfo::description() const
{
    return NSString::stringWithFormat("<%@: %08p, %@, scores=%01.02lf/%01.02lf>"_ns, className(),
                                      static_cast<const void *>(this), m_face, double(m_VFACEScore), double(m_otherScore));
}

ForbiddenAssociationsInfo::ForbiddenAssociationsInfo() : _forbiddenAssociations(NSMutableArray::array()) {}

void ForbiddenAssociationsInfo::clear() { _forbiddenAssociations->removeAllObjects(); }

void ForbiddenAssociationsInfo::addAssociationWithFaceKeysFromFaces(const Ref<NSArray> &faces)
{
    auto keys = NSMutableIndexSet::indexSet();
    if (faces)
        for (const auto &item : *faces)
            if (auto face = kr_cast<FaceRecognitionInfo>(item))
                keys->addIndex(face->m_faceKey);
    if (!_containsAssociation(keys))
        _forbiddenAssociations->addObject(keys);
}

Ref<NSMutableIndexSet> ForbiddenAssociationsInfo::_containsAssociation(const Ref<NSIndexSet> &keys) const
{
    for (const auto &listed : *_forbiddenAssociations)
        if (listed->isEqual(keys))
            return kr_cast<NSMutableIndexSet>(listed);
    return nullptr;
}

Ref<NSString> ForbiddenAssociationsInfo::_descriptionOfAssociation(const Ref<NSIndexSet> &keys)
{
    auto text = NSMutableString::string();
    for (NSUInteger key : *keys)
        text->appendFormat(text->length() ? ":%lu" : "%lu", (unsigned long)key);
    return text;
}

Ref<NSString> ForbiddenAssociationsInfo::description() const
{
    _forbiddenAssociations->sortUsingComparator([](const id &a, const id &b) {
        return NSComparisonResult(FaceSortIndexSetsBySmallestIndex(kr_cast<NSIndexSet>(a), kr_cast<NSIndexSet>(b)));
    });
    auto lines = NSMutableString::string();
    for (const auto &listed : *_forbiddenAssociations)
        lines->appendFormat("%@\n"_ns, _descriptionOfAssociation(kr_cast<NSIndexSet>(listed)));
    return NSString::stringWithFormat("<%@: %08p>\n%@"_ns, className(), static_cast<const void *>(this), lines);
}

bool ForbiddenAssociationsInfo::testAssociationWithFaceKey(NSUInteger a, NSUInteger b) const
{
    for (const auto &listed : *_forbiddenAssociations) {
        auto set = kr_cast<NSIndexSet>(listed);
        if (set->containsIndex(a) && set->containsIndex(b))
            return true;
    }
    return false;
}

NSUInteger ForbiddenAssociationsInfo::changeFaceKey(NSUInteger from, NSUInteger to)
{
    NSUInteger changed = 0;
    for (const auto &listed : *_forbiddenAssociations) {
        auto set = kr_cast<NSMutableIndexSet>(listed);
        if (!set->containsIndex(from))
            continue;
        set->removeIndex(from);
        set->addIndex(to);
        ++changed;
    }
    return changed;
}

int FaceSortIndexSetsBySmallestIndex(const Ref<NSIndexSet> &a, const Ref<NSIndexSet> &b)
{
    return threeWay(a->firstIndex(), b->firstIndex());
}

int FaceSortMatchInfosByScoreAscending(const MatchInfo &a, const MatchInfo &b) { return threeWay(a.score(), b.score()); }

int FaceSortMatchInfosByScoreDescending(const MatchInfo &a, const MatchInfo &b) { return threeWay(b.score(), a.score()); }

int FaceSortMatchInfosBySiblingsDescending(const MatchInfo &a, const MatchInfo &b)
{
    return threeWay(b.m_nbSiblings, a.m_nbSiblings);
}
