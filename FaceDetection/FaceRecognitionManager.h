// FaceRecognitionManager: the face engine's own state — the vendor handles of
// one engine, its tuning thresholds, the colour spaces of image preparation,
// the recognition albums of a correlation run and the faces that must never
// be merged — over the vendor library (FaceVendorLibrary). One engine is made
// per unit of work; a process-wide shared one exists as well. The work entry
// points come with detection and correlation.
#pragma once

#include "FaceDetection/FaceRecognitionInfo.h"
#include "FaceDetection/FaceVendorLibrary.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Graphics/CoreGraphics.h"

#include <cstdio>
#include <memory>
#include <mutex>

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

class FaceRecognitionManager : public NSObject {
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
    uint32_t maxCorrelatedFacesPerPerson() const { return m_maxCorrelatedFacesPerPerson; }
    void setMaxCorrelatedFacesPerPerson(uint32_t v) { m_maxCorrelatedFacesPerPerson = v; }
    float similarFacesTestThreshold() const { return m_similarFacesTestThreshold; }
    void setSimilarFacesTestThreshold(float v) { m_similarFacesTestThreshold = v; }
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

    // Writes the image as a JPEG of quality 0.6; YES when the file was
    // finalised, NO for a missing image or path or a failed write.
    static bool saveCGImage(CGImageRef image, const Ref<NSString> &path);

    ForbiddenAssociationsInfo *forbiddenAssociations() const { return _forbiddenAssociations.get(); }
    std::recursive_mutex &vfaceLock() { return _VFACELock; }

private:
    float m_detectionThreshold = 0, m_minCorrelationThreshold = 0, m_standardCorrelationThreshold = 0,
          m_maxCorrelationThreshold = 0;
    uint32_t m_nominalCorrelatedFacesPerPerson = 0, m_maxCorrelatedFacesPerPerson = 0;
    float m_similarFacesTestThreshold = 0, m_similarFacesDropThreshold = 0;
    Ref<NSMutableArray> _correlationAlbums;
    Ref<ForbiddenAssociationsInfo> _forbiddenAssociations;
    CGColorSpaceRef _sRGBColorSpace = nullptr, _deviceRGBColorSpace = nullptr, _grayColorSpace = nullptr;
    CGSize _resuableGrayContextSize = {0, 0};
    std::unique_ptr<uint8_t[]> _resuableGrayContextBitmap;
    CGContextRef _resuableGrayContext = nullptr;
    std::recursive_mutex _VFACELock;
    VFACEHandle _hDT = nullptr, _hDtResult = nullptr, _hPT = nullptr, _hPtResult = nullptr, _hFR = nullptr;
};
