// The face engine's value records: one detected face (FaceRecognitionInfo),
// one candidate match (MatchInfo) and the face keys that must never become one
// person (ForbiddenAssociationsInfo), with their sort functions, and the
// overlay drawn on debug thumbnails (WatermarkInfo).
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSColor.h"

#include <cstdint>
#include <utility>
#include <vector>

class FaceRecognitionInfo : public NSObject {
    KR_DECLARE_CLASS(FaceRecognitionInfo, NSObject)
public:
    static constexpr int kFeatureCount = 11;
    FaceRecognitionInfo() = default;
    ~FaceRecognitionInfo() override;

    CGRect unitRectEnclosingFacePoints() const;
    // Copies 11 values; null sets zeros.
    void setFaceFeatureLocations(const CGPoint *points);
    void setFaceFeatureConfidences(const float *confidences);
    // Keeps one reference to the image (none when null).
    void setFaceThumbnailImage(CGImageRef image);
    Ref<NSString> description() const override;
    // The share of skin-coloured pixels inside the face (0 to 1).
    float faceSkinScore() const { return m_faceSkinScore; }
    void setFaceSkinScore(float score) { m_faceSkinScore = score; }

    uint32_t m_faceKey = 0;
    uint32_t m_owner = 0;
    uint32_t m_faceIndex = uint32_t(NSNotFound);
    uint32_t m_initialFaceKey = 0;
    float m_detectionImageWidth = 0, m_detectionImageHeight = 0;
    CGPoint m_faceTopLeft{}, m_faceTopRight{}, m_faceBottomLeft{}, m_faceBottomRight{};
    float m_faceDirectionAngle = 0, m_faceConfidence = 0, m_faceSharpness = 0, m_facePoseAngle = 0, m_faceSkinScore = 0;
    uint32_t m_faceFlags = 0;
    Ref<NSData> m_faceData;
    Ref<NSData> m_faceHistogram64Data;
    double m_imageDate = 0;
    float m_imageExposureValue = 0;
    bool m_isMultifaceImage = false, m_isRejected = false, m_isNamed = false, m_isIgnored = false;
    CGImageRef m_faceThumbnailImage = nullptr;
    Ref<NSData> m_faceThumbnailImageData;
    int32_t m_faceThumbnailPosition = 0;
    CGPoint m_faceFeatureLocations[kFeatureCount]{};
    float m_faceFeatureConfidences[kFeatureCount]{};
    CGRect m_userRect{}, m_faceUnitRect{}, m_facePaddedUnitRect{};
    float m_faceBestCorrelationScore = 0;
    FaceRecognitionInfo *m_bestCorrelatedFace = nullptr;  // not retained
};

using FaceSet = std::vector<Ref<FaceRecognitionInfo>>;  // distinct faces, in the order added
// A map table from a seed face to the faces matched to it, in the order added.
using FaceSetTable = std::vector<std::pair<Ref<FaceRecognitionInfo>, FaceSet>>;

class MatchInfo : public NSObject {
    KR_DECLARE_CLASS(MatchInfo, NSObject)
public:
    MatchInfo() = default;
    MatchInfo(Ref<FaceRecognitionInfo> face, float vfaceScore, float otherScore, int32_t siblings)
        : m_face(std::move(face)), m_VFACEScore(vfaceScore), m_otherScore(otherScore), m_nbSiblings(siblings) {}
    static Ref<MatchInfo> matchInfoWithFace(const Ref<FaceRecognitionInfo> &face, float vfaceScore, float otherScore,
                                            int32_t siblings);
    float score() const { return m_VFACEScore > 0 ? m_VFACEScore : m_otherScore; }
    bool hasBetterScoresThanMatchInfo(const MatchInfo &other) const;
    // The first key whose set holds this match's face; null when none (or
    // when the match has no face).
    Ref<FaceRecognitionInfo> keyForSameFaceInMapTable(const FaceSetTable &table) const;
    Ref<NSString> description() const override;

    Ref<FaceRecognitionInfo> m_face;
    float m_VFACEScore = 0, m_otherScore = 0;
    int32_t m_nbSiblings = -1;
};

class ForbiddenAssociationsInfo : public NSObject {
    KR_DECLARE_CLASS(ForbiddenAssociationsInfo, NSObject)
public:
    ForbiddenAssociationsInfo();
    static Ref<ForbiddenAssociationsInfo> forbiddenAssociationsInfo() { return makeRef<ForbiddenAssociationsInfo>(); }
    void clear();
    void addAssociationWithFaceKeysFromFaces(const Ref<NSArray> &faces);
    bool testAssociationWithFaceKey(NSUInteger a, NSUInteger b) const;
    NSUInteger changeFaceKey(NSUInteger from, NSUInteger to);
    NSUInteger count() const { return _forbiddenAssociations->count(); }
    // Sorts the list by each set's smallest key, then one line a set ("3:5:9").
    Ref<NSString> description() const override;

private:
    Ref<NSMutableIndexSet> _containsAssociation(const Ref<NSIndexSet> &keys) const;
    static Ref<NSString> _descriptionOfAssociation(const Ref<NSIndexSet> &keys);

    Ref<NSMutableArray> _forbiddenAssociations;  // of NSMutableIndexSet
};

// Sort functions: -1, 0 or 1.
int FaceSortIndexSetsBySmallestIndex(const Ref<NSIndexSet> &a, const Ref<NSIndexSet> &b);
int FaceSortMatchInfosByScoreAscending(const MatchInfo &a, const MatchInfo &b);
int FaceSortMatchInfosByScoreDescending(const MatchInfo &a, const MatchInfo &b);
int FaceSortMatchInfosBySiblingsDescending(const MatchInfo &a, const MatchInfo &b);

// The overlay of a debug thumbnail: the face's corners in unit coordinates of
// the thumbnail (y down), and an optional banner text of one or more lines in
// an optional colour.
class WatermarkInfo : public NSObject {
    KR_DECLARE_CLASS(WatermarkInfo, NSObject)
public:
    WatermarkInfo() = default;

    const Ref<NSColor> &bannerColor() const { return m_bannerColor; }
    void setBannerColor(Ref<NSColor> color) { m_bannerColor = std::move(color); }
    const Ref<NSString> &string() const { return m_string; }
    void setString(Ref<NSString> text) { m_string = std::move(text); }
    CGPoint faceUnitTopLeft() const { return m_faceUnitTopLeft; }
    void setFaceUnitTopLeft(CGPoint p) { m_faceUnitTopLeft = p; }
    CGPoint faceUnitTopRight() const { return m_faceUnitTopRight; }
    void setFaceUnitTopRight(CGPoint p) { m_faceUnitTopRight = p; }
    CGPoint faceUnitBottomLeft() const { return m_faceUnitBottomLeft; }
    void setFaceUnitBottomLeft(CGPoint p) { m_faceUnitBottomLeft = p; }
    CGPoint faceUnitBottomRight() const { return m_faceUnitBottomRight; }
    void setFaceUnitBottomRight(CGPoint p) { m_faceUnitBottomRight = p; }

    Ref<NSColor> m_bannerColor;
    Ref<NSString> m_string;
    CGPoint m_faceUnitTopLeft{}, m_faceUnitTopRight{}, m_faceUnitBottomLeft{}, m_faceUnitBottomRight{};
};
