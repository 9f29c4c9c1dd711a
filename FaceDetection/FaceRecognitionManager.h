// FaceRecognitionManager: the face engine's own state — the vendor handles of
// one engine, its tuning thresholds, the colour spaces of image preparation,
// the recognition albums of a correlation run and the faces that must never
// be merged — over the vendor library (FaceVendorLibrary). One engine is made
// per unit of work; a process-wide shared one exists as well. The work entry
// points come with detection and correlation.
#pragma once

#include "FaceDetection/FaceRecognitionEngine.h"
#include "FaceDetection/FaceRecognitionInfo.h"
#include "FaceDetection/FaceVendorLibrary.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Graphics/CoreGraphics.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// One line on standard output: category, subcategory, level 3, message.
void FaceLogLine(const Ref<NSString> &category, const Ref<NSString> &subcategory, const Ref<NSString> &message);
template <class... A>
void FaceLog(const Ref<NSString> &category, const Ref<NSString> &subcategory, const Ref<NSString> &format,
             const A &...args)
{
    FaceLogLine(category, subcategory, NSString::stringWithFormat(format, args...));
}

// Turns 8-bit R, G, B, x pixels (rows of rowBytes) into grey of another size,
// averaging the area each grey pixel covers. The program installs the face
// library's toolkit; until then the detector's grey image cannot be made.
class FaceGrayScaler {
public:
    virtual ~FaceGrayScaler() = default;
    virtual bool scaleToGray(const uint8_t *rgbx, size_t width, size_t height, size_t rowBytes, uint8_t *gray,
                             size_t grayWidth, size_t grayHeight) = 0;
};
void FaceSetGrayScaler(FaceGrayScaler *scaler);
FaceGrayScaler *FaceInstalledGrayScaler();

struct FaceDetectionRun;
class FaceRecognitionManager;

// One vendor recognition album (1000 users of 10 entries) with the maps from
// face keys to its users and from users to the faces registered under them
// (in the order registered). A user is listed under one face key only, and
// its faces carry that key.
class CorrelationAlbumInfo : public NSObject {
    KR_DECLARE_CLASS(CorrelationAlbumInfo, NSObject)
public:
    CorrelationAlbumInfo();
    ~CorrelationAlbumInfo() override;  // deletes the vendor album

    VFACEHandle hAlbum() const { return m_hAlbum; }
    void setHAlbum(VFACEHandle album) { m_hAlbum = album; }
    std::multimap<uint32_t, uint32_t> &faceKeyToUserIndexMap() { return m_faceKeyToUserIndexMap; }
    std::multimap<uint32_t, Ref<FaceRecognitionInfo>> &userIndexToFaceRecognitionInfoMap()
    {
        return m_userIndexToFaceRecognitionInfoMap;
    }
    // The faces registered under a user, in the order registered.
    std::vector<Ref<FaceRecognitionInfo>> facesOfUser(uint32_t user) const;
    Ref<NSString> description() const override;

    VFACEHandle m_hAlbum = nullptr;
    std::multimap<uint32_t, uint32_t> m_faceKeyToUserIndexMap;
    std::multimap<uint32_t, Ref<FaceRecognitionInfo>> m_userIndexToFaceRecognitionInfoMap;
};
// An album list: filled in order, so every album but the last is full.
using CorrelationAlbums = std::vector<Ref<CorrelationAlbumInfo>>;

class FaceRecognitionManager : public NSObject, public FaceRecognitionEngine {
    KR_DECLARE_CLASS(FaceRecognitionManager, NSObject)
public:
    FaceRecognitionManager();  // init: defaults, albums, colour spaces, lock, vendor handles
    ~FaceRecognitionManager() override;

    static Ref<FaceRecognitionManager> sharedInstance();
    // Class initialisation: logs the vendor library's versions once.
    static void initialize();

    float detectionThreshold() const { return m_detectionThreshold; }
    void setDetectionThreshold(float v) { m_detectionThreshold = v; }
    float minCorrelationThreshold() const { return m_minCorrelationThreshold; }
    void setMinCorrelationThreshold(float v) { m_minCorrelationThreshold = v; }
    float standardCorrelationThreshold() const { return m_standardCorrelationThreshold; }
    void setStandardCorrelationThreshold(float v) { m_standardCorrelationThreshold = v; }
    float maxCorrelationThreshold() const { return m_maxCorrelationThreshold; }
    void setMaxCorrelationThreshold(float v) { m_maxCorrelationThreshold = v; }
    uint32_t nominalCorrelatedFacesPerPerson() const { return m_nominalCorrelatedFacesPerPerson; }
    void setNominalCorrelatedFacesPerPerson(uint32_t v) { m_nominalCorrelatedFacesPerPerson = v; }
    uint32_t maxCorrelatedFacesPerPerson() const override { return m_maxCorrelatedFacesPerPerson; }
    void setMaxCorrelatedFacesPerPerson(uint32_t v) { m_maxCorrelatedFacesPerPerson = v; }
    float similarFacesTestThreshold() const override { return m_similarFacesTestThreshold; }
    void setSimilarFacesTestThreshold(float v) override { m_similarFacesTestThreshold = v; }
    float similarFacesDropThreshold() const { return m_similarFacesDropThreshold; }
    void setSimilarFacesDropThreshold(float v) { m_similarFacesDropThreshold = v; }

    // Makes the missing vendor handles in order; NO (logged) at the first failure.
    bool _createVFACEHandles();
    void _destroyVFACEHandles();
    // The vendor settings before a detection; NO (logged) at the first failure.
    bool _setupForAdvancedDetectionWithMinDimension(float minDimension, float maxDimension, unsigned options);

    // The detector's grey image of a source: its pixels averaged down to the
    // scaled size (never enlarged) by the installed grey scaler; `rawData`
    // (may be null) receives its bytes. Null for a null or empty source, one
    // above the makers' cap, or without a scaler.
    CGImageRef _fastMakeGrayCGImageOfMaxDimensionUsingCI(CGFloat maxDimension, CGImageRef source,
                                                         Ref<NSData> *rawData);
    // The detector's grey image of a source, drawn nearest-pixel into the
    // engine's reusable grey surface at the scaled size (never enlarged);
    // `rawData` (may be null) receives its bytes, rows of width bytes. Null
    // for a null or empty source, or one whose size exceeds the makers' cap.
    CGImageRef _fastMakeGrayCGImageOfMaxDimensionUsingCG(CGFloat maxDimension, CGImageRef source,
                                                         Ref<NSData> *rawData);

    // A new image of a source (the caller releases it), or null: the source,
    // cropped to `cropRect` in source pixels (the zero rectangle for none; cut
    // at the source's right and bottom edges) and to its centred square when
    // `fill`, drawn nearest-pixel at the scaled size, turned by `rotate`
    // degrees about the centre. `bitmapFormat`: 0 grey; 1 A,R,G,B; 2 B,G,R,A;
    // 3 R,G,B,A in memory (premultiplied, in `colorSpace` or sRGB); others a
    // grey layout in that colour space, which no context takes. A watermark
    // adds the face outline and its banner lines. `rawData` (may be null)
    // receives the pixel buffer. `normalize` is not used.
    CGImageRef _makeCGImageOfMaxDimension(CGFloat maxDimension, bool enlarge, CGFloat rotate, bool fill,
                                          NSInteger bitmapFormat, bool normalize, CGImageRef source, CGRect cropRect,
                                          CGColorSpaceRef colorSpace, const Ref<WatermarkInfo> &watermark,
                                          Ref<NSData> *rawData);
    // A face thumbnail: the general maker enlarging, filling, A,R,G,B.
    CGImageRef makeFaceThumbnailImageOfMaxDimension(CGFloat maxDimension, CGImageRef source, CGRect cropRect,
                                                    CGFloat rotate, const Ref<WatermarkInfo> &watermark);
    // The histogram-64 of an image's colours (made at most 640 on a side), or nil.
    Ref<NSData> _calculateNormalizedHistogram64FromCGImage(CGImageRef image, NSMutableString *debugString);

    // -- Measurements (FaceMeasurements.cpp)
    // Sharpness 0..1 of a grey bitmap (rows of `width` bytes); 1 without pixels.
    static float _calculateSharpnessFromGrayBitmap(const uint8_t *bytes, unsigned width, unsigned height);
    // The histogram-64 of an A,R,G,B bitmap (rows of 4 x width bytes); the
    // alpha bytes become each pixel's luma. Nil for an empty bitmap. The
    // debug string is not written.
    static Ref<NSData> _calculateNormalizedHistogram64FromARGBBitmap(uint8_t *bytes, unsigned width, unsigned height,
                                                                     NSMutableString *debugString);
    // Exposure value at ISO 100; 0 unless all three inputs are above 0.
    static float _calculateExposureValueWithApertureValue(float aperture, float shutterSpeed, float isoSpeedRating);
    // Degrees from the face's top-left and bottom-left corners (pixels, y down).
    static float _faceDirectionAngleWithCornersAtTopLeft(CGPoint topLeft, CGPoint bottomLeft);
    // The crop of a grey bitmap (rows of size.width bytes) from its origin
    // truncated to whole pixels (negative as 0), clipped to the bitmap; its
    // sharpness into `sharpness` when asked. Nil when nothing is left.
    static Ref<NSData> _makeGrayImageDataFromGrayImageData(const Ref<NSData> &data, CGSize size, CGRect cropRect,
                                                           float *sharpness);

    // Writes the image as a JPEG of quality 0.6; YES when the file was
    // finalised, NO for a missing image or path or a failed write.
    static bool saveCGImage(CGImageRef image, const Ref<NSString> &path);

    // -- Detection
    NSInteger detectFacesInPhotos(const Ref<NSArray> &photos, unsigned options, FaceRecognitionManagerDelegate *delegate,
                                  const Ref<NSString> &context) override;
    // The number of faces found, -1 when the photo gave no image.
    NSInteger detectFacesInPhoto(const id &photo, id *userInfo, unsigned options,
                                 FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context);
    // One record per face the vendor reported, rejected ones included.
    Ref<NSMutableArray> _detectFacesInCGImage(CGImageRef image, const id &photo, id *userInfo, CGFloat maxDimension,
                                              unsigned options, FaceRecognitionManagerDelegate *delegate,
                                              const Ref<NSString> &context);

    // -- Recognition albums
    bool _addFace(FaceRecognitionInfo *face, CorrelationAlbums &albums);
    NSUInteger _changeFaceKey(uint32_t fromKey, uint32_t toKey, CorrelationAlbums &albums);
    NSUInteger _numberOfFacesWithFaceKey(uint32_t faceKey, const CorrelationAlbums &albums) const;
    FaceSet _facesWithFaceKey(uint32_t faceKey, const CorrelationAlbums &albums) const;
    // Faces leave albums only when the list is emptied: always NO.
    bool _removeFace(FaceRecognitionInfo *face, CorrelationAlbums &albums);

    // -- Correlation
    void beginCorrelationWithDelegate(FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) override;
    bool performCorrelationOfFacesInPhotos(const Ref<NSArray> &photos, FaceRecognitionManagerDelegate *delegate,
                                           const Ref<NSString> &context) override;
    void endCorrelationWithDelegate(FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) override;
    // The correlation threshold for a person of `faceCount` registered faces.
    float correlationThresholdForFaceCount(NSUInteger faceCount) const;
    FaceSet _newFacesMatchingSeedFace(FaceRecognitionInfo *seed, const CorrelationAlbums &albums,
                                      std::vector<Ref<MatchInfo>> *matchInfos, FaceRecognitionManagerDelegate *delegate,
                                      const Ref<NSString> &context);
    static Ref<MatchInfo> _matchInfoWithFace(FaceRecognitionInfo *face, const std::vector<Ref<MatchInfo>> &matchInfos,
                                             bool testFaceKey);
    // Score 0..1 of the face against the faces (1.0 when it is among them).
    float testCorrelateFace(FaceRecognitionInfo *face, const Ref<NSArray> &faces, NSUInteger *bestIndex) override;
    float _matchFace(FaceRecognitionInfo *face, const FaceSet &sameFaces, FaceRecognitionManagerDelegate *delegate,
                     const Ref<NSString> &context);
    float _preCorrelateBaseFace(FaceRecognitionInfo *base, FaceRecognitionInfo *test, NSMutableString *debugString);
    // The other comparison tests (FaceMeasurements.h): 0 (no support) to 1,
    // notes appended to debugString (may be nil).
    // The face's unit rectangle padded for its thumbnail (FacePaddedUnitRect).
    static CGRect paddedUnitRectFromUnitRect(CGRect unitRect, CGFloat factor, CGSize minUnitSize,
                                             NSInteger *pinnedPosition, CGRect *maskedUnitRect);
    static float _postCorrelateBaseFace(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test,
                                        float VFACEScore, NSMutableString *debugString);
    static float _compareBaseFace(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test,
                                  float timeSpanFactor, float evTolerance, float colorDistributionTolerance,
                                  NSMutableString *debugString);
    static float _compareExposureValueOfBaseFace(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test,
                                                 float tolerance, NSMutableString *debugString);
    static float _compareColorDistributionOfBaseFace(const FaceRecognitionInfo &base,
                                                     const FaceRecognitionInfo &test, float tolerance,
                                                     NSMutableString *debugString);

    // -- Similar faces
    void beginSimilarFacesWithDelegate(FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) override;
    void similarFacesAddSeedFaceKey(uint32_t faceKey, const Ref<NSIndexSet> &excludeFaceKeys,
                                    FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) override;
    // Best first; nil without seed faces. `matchCriteria` is not used.
    Ref<NSMutableArray> similarFacesWithKeys(const Ref<NSArray> &faceKeys, NSInteger matchCriteria,
                                             FaceRecognitionManagerDelegate *delegate,
                                             const Ref<NSString> &context) override;
    void endSimilarFacesWithDelegate(FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) override;
    static bool _samePhotoAsFace(FaceRecognitionInfo *face, const FaceSet &faces);
    static FaceSet _setWithSamePhotoAsFace(FaceRecognitionInfo *face, const FaceSet &faces);
    static Ref<MatchInfo> _matchInfoWithSameFaceOwnerAsFace(FaceRecognitionInfo *face,
                                                            const std::vector<Ref<MatchInfo>> &matchInfos);
    const FaceSet &seedFaces() const { return _seedFaces; }
    float similarFacesAdjustedTestThreshold() const { return _similarFacesAdjustedTestThreshold; }
    const Ref<NSMutableIndexSet> &excludedFaceKeys() const { return _excludedFaceKeys; }

    const CorrelationAlbums &correlationAlbums() const { return _correlationAlbums; }
    ForbiddenAssociationsInfo *forbiddenAssociations() const { return _forbiddenAssociations.get(); }
    std::recursive_mutex &vfaceLock() { return _VFACELock; }

private:
    float m_detectionThreshold = 0, m_minCorrelationThreshold = 0, m_standardCorrelationThreshold = 0,
          m_maxCorrelationThreshold = 0;
    uint32_t m_nominalCorrelatedFacesPerPerson = 0, m_maxCorrelatedFacesPerPerson = 0;
    float m_similarFacesTestThreshold = 0, m_similarFacesDropThreshold = 0;
    struct AlbumPlace {
        CorrelationAlbumInfo *album = nullptr;
        int32_t user = 0, entry = 0;
        bool newUser = false;
    };
    bool chooseAlbumUser(uint32_t faceKey, CorrelationAlbums &albums, AlbumPlace &place);
    // A face-data handle loaded with the face's recognition data, or null
    // (logged: `step` numbers the failing call's log line).
    VFACEHandle loadedFaceData(FaceRecognitionInfo *face, int step, const Ref<NSString> &subcategory);
    // The best score of the face data over the albums, one result each (0 when none).
    int32_t bestScoreInAlbums(VFACEHandle faceData, const CorrelationAlbums &albums);
    // Correlation of one photo's faces (the run's step for one photo).
    void correlateFacesOfPhoto(const Ref<NSArray> &faces, FaceRecognitionManagerDelegate *delegate,
                               const Ref<NSString> &context);
    // One identification candidate (an album user and its score) for a seed:
    // YES when one of the user's faces is accepted (matched, with its info).
    bool acceptCandidate(FaceRecognitionInfo *seed, const CorrelationAlbumInfo &album, const CorrelationAlbums &albums,
                         uint32_t user, int32_t score, int32_t &best, FaceSet &matched,
                         std::vector<Ref<MatchInfo>> &infos, FaceRecognitionManagerDelegate *delegate,
                         const Ref<NSString> &context);
    void testSimilarFacesOfKey(NSUInteger faceKey, std::vector<Ref<MatchInfo>> &results,
                               FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context);
    // One reported face, step by step; a failed step leaves it rejected.
    void analyseFace(FaceDetectionRun &run, FaceRecognitionInfo *face, NSMutableString *debug);
    // The steps of one detected face; NO ends its analysis.
    bool readFaceCorners(FaceDetectionRun &run, FaceRecognitionInfo *face, NSMutableString *debug);
    bool locateFeaturePoints(FaceDetectionRun &run, FaceRecognitionInfo *face);
    bool readRecognitionData(FaceDetectionRun &run, FaceRecognitionInfo *face, NSMutableString *debug);
    void describeFace(FaceDetectionRun &run, FaceRecognitionInfo *face, NSMutableString *debug);

    CorrelationAlbums _correlationAlbums;
    FaceSet _seedFaces;
    CorrelationAlbums _seedCorrelationAlbums;
    Ref<NSMutableIndexSet> _excludedFaceKeys;
    float _similarFacesAdjustedTestThreshold = 0;
    Ref<ForbiddenAssociationsInfo> _forbiddenAssociations;
    CGColorSpaceRef _sRGBColorSpace = nullptr, _deviceRGBColorSpace = nullptr, _grayColorSpace = nullptr;
    CGSize _resuableGrayContextSize = {0, 0};
    std::unique_ptr<uint8_t[]> _resuableGrayContextBitmap;
    CGContextRef _resuableGrayContext = nullptr;
    std::recursive_mutex _VFACELock;
    VFACEHandle _hDT = nullptr, _hDtResult = nullptr, _hPT = nullptr, _hPtResult = nullptr, _hFR = nullptr;
};

// The engine factory the program installs: one new engine per request.
std::unique_ptr<FaceRecognitionEngine> FaceMakeRecognitionManagerEngine();
