// The detection pass: photo by photo, the delegate's image is turned into
// the detector's grey image, the vendor library finds the faces, and each is
// described — corners, direction, feature points and, when asked, recognition
// data, thumbnail, sharpness, capture facts and colour histogram.
#include "FaceDetection/FaceImagePreparation.h"
#include "FaceDetection/FaceMeasurements.h"
#include "FaceDetection/FaceRecognitionManager.h"
#include "platform/Foundation/NSThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

namespace {

const NSStringConstant kFace{"Face"};
const NSStringConstant kDetecting{"Detecting"};
constexpr unsigned kAnalyseFully = 1, kLargeImages = 32;
constexpr CGFloat kThumbnailMax = 240;
constexpr int32_t kMaxFaceDataBytes = 1 << 24;

CGRect scaledRect(CGRect unit, CGFloat width, CGFloat height)
{
    return CGRectIntegral(CGRectMake(unit.origin.x * width, unit.origin.y * height, unit.size.width * width,
                                     unit.size.height * height));
}

// The thumbnail turn of a face direction: 0, 90 or 180 by its rotation class,
// negated for positive angles.
CGFloat thumbnailRotation(float direction)
{
    const float a = std::fabs(direction);
    const CGFloat r = a <= 45 ? 0 : a <= 135 ? 90 : 180;
    return direction > 0 ? -r : r;
}

// A batch detected away from the main thread runs at a background nice
// value, and so do the helper threads the detector starts meanwhile (they
// take it from this one), so that the interface keeps its processor while a
// library is being detected. The thread's own value comes back afterwards
// where the system lets it.
constexpr int kBackgroundNice = 10;

class BackgroundPriority {
public:
    BackgroundPriority()
    {
        if (NSThread::isMainThread())
            return;
        errno = 0;
        const int was = getpriority(PRIO_PROCESS, mThread);
        if (errno == 0 && was < kBackgroundNice && setpriority(PRIO_PROCESS, mThread, kBackgroundNice) == 0)
            mWas = was, mLowered = true;
    }
    ~BackgroundPriority()
    {
        if (mLowered)
            setpriority(PRIO_PROCESS, mThread, mWas);
    }
    BackgroundPriority(const BackgroundPriority &) = delete;
    BackgroundPriority &operator=(const BackgroundPriority &) = delete;

private:
    const id_t mThread = id_t(syscall(SYS_gettid));  // the calling thread alone, not the process
    int mWas = 0;
    bool mLowered = false;
};

} // namespace

// The state of one image's detection.
struct FaceDetectionRun {
    id photo;
    id *userInfo = nullptr;
    unsigned options = 0;
    FaceRecognitionManagerDelegate *delegate = nullptr;
    Ref<NSString> context;
    CGImageRef image = nullptr;
    CGFloat imageWidth = 0, imageHeight = 0;  // the provided image
    Ref<NSData> gray;
    CGFloat w = 0, h = 0;  // the grey image
    CGAffineTransform toOriginal = CGAffineTransformIdentity;
    int32_t count = 0, index = 0, upright = 0;
    double date = 0;
    float exposureValue = 0;

    const uint8_t *grayBytes() const { return static_cast<const uint8_t *>(gray->bytes()); }
    CGPoint original(CGFloat x, CGFloat y) const { return CGPointApplyAffineTransform(CGPointMake(x / w, y / h), toOriginal); }
};

NSInteger FaceRecognitionManager::detectFacesInPhotos(const Ref<NSArray> &photos, unsigned options,
                                                      FaceRecognitionManagerDelegate *delegate,
                                                      const Ref<NSString> &context)
{
    const BackgroundPriority background;
    delegate->faceRecognitionDidStart(this, 1, context);
    const NSUInteger n = delegate->numberOfPhotos(photos, this, 1, context);
    bool abort = false;
    NSUInteger i = 0;
    for (; i < n && !abort; ++i) {
        id userInfo;
        if (id photo = delegate->photoAtIndex(i, photos, &userInfo, this, 1, context)) {
            detectFacesInPhoto(photo, &userInfo, options, delegate, context);
            delegate->releasePhoto(photo, &userInfo, this, 1, context);
        }
        delegate->faceRecognitionProcessedItemAtIndex(i, n, 1, &abort, this, context);
    }
    delegate->faceRecognitionDidEnd(this, 1, context);
    return NSInteger(i);
}

NSInteger FaceRecognitionManager::detectFacesInPhoto(const id &photo, id *userInfo, unsigned options,
                                                     FaceRecognitionManagerDelegate *delegate,
                                                     const Ref<NSString> &context)
{
    const CGFloat maxDimension = (options & kLargeImages) ? 8192 : 2048;
    CGImageRef image = delegate->getCGImageOfPhoto(photo, userInfo, maxDimension, this, context);
    Ref<NSMutableArray> faces;
    NSInteger result = -1;
    if (image) {
        std::lock_guard<std::recursive_mutex> g(_VFACELock);
        faces = _detectFacesInCGImage(image, photo, userInfo, maxDimension, options, delegate, context);
        result = NSInteger(faces->count());
    }
    delegate->releaseCGImage(image, photo, userInfo, this, context);
    delegate->writeDetectionAndThumbnailInfoOfFaces(faces, photo, userInfo, this, context);
    return result;
}

Ref<NSMutableArray> FaceRecognitionManager::_detectFacesInCGImage(CGImageRef image, const id &photo, id *userInfo,
                                                                  CGFloat maxDimension, unsigned options,
                                                                  FaceRecognitionManagerDelegate *delegate,
                                                                  const Ref<NSString> &context)
{
    auto faces = NSMutableArray::array();
    FaceDetectionRun run;
    run.photo = photo, run.userInfo = userInfo, run.options = options, run.delegate = delegate, run.context = context;
    run.image = image;
    run.imageWidth = CGFloat(CGImageGetWidth(image)), run.imageHeight = CGFloat(CGImageGetHeight(image));
    float shutter = 0, aperture = 0, iso = 0;
    Ref<NSDate> date = delegate->getDateOriginalOfPhoto(photo, userInfo, &shutter, &aperture, &iso, this, context);
    run.date = date ? date->timeIntervalSinceReferenceDate() : 0;
    run.exposureValue = FaceRecognitionManager::_calculateExposureValueWithApertureValue(aperture, shutter, iso);
    CGImageRef grayImage = _fastMakeGrayCGImageOfMaxDimensionUsingCI(maxDimension, image, &run.gray);
    if (!grayImage)
        return faces;
    run.w = CGFloat(CGImageGetWidth(grayImage)), run.h = CGFloat(CGImageGetHeight(grayImage));
    CGImageRelease(grayImage);
    const float minSize = std::max(20.0f, float(0.04 * std::min(run.w, run.h))), maxSize = float(0.75 * maxDimension);
    if (!_setupForAdvancedDetectionWithMinDimension(minSize, maxSize, options))
        return faces;
    auto &v = FaceVendor();
    if (int32_t code = v.VFACE_Detection(_hDT, run.grayBytes(), int32_t(run.w), int32_t(run.h), _hDtResult)) {
        FaceLog(kFace, kDetecting, "VFACE_Detection(%08p,data=%lu-bytes %08p,%lux%lu) failed with %ld"_ns, _hDT,
                (unsigned long)run.gray->length(), run.gray->bytes(), (unsigned long)run.w, (unsigned long)run.h,
                (long)code);
        return faces;
    }
    if (int32_t code = v.VFACE_GetDtFaceCount(_hDtResult, &run.count)) {
        FaceLog(kFace, kDetecting, "VFACE_GetDtFaceCount() failed with %ld"_ns, (long)code);
        return faces;
    }
    if (run.count <= 0) {
        delegate->logDetectFace(nullptr, photo,
                                NSString::stringWithFormat(" {%lux%lu}"_ns, (unsigned long)run.w, (unsigned long)run.h),
                                this, context);
        return faces;
    }
    for (run.index = 0; run.index < run.count; ++run.index) {
        auto debug = NSMutableString::string();
        auto face = makeRef<FaceRecognitionInfo>();
        face->m_faceIndex = uint32_t(run.index);
        face->m_detectionImageWidth = float(run.w), face->m_detectionImageHeight = float(run.h);
        face->m_isMultifaceImage = run.count > 1;
        face->m_isRejected = true;
        faces->addObject(face);
        analyseFace(run, face.get(), debug.get());
    }
    return faces;
}

void FaceRecognitionManager::analyseFace(FaceDetectionRun &run, FaceRecognitionInfo *face, NSMutableString *debug)
{
    FaceRecognitionManagerDelegate *delegate = run.delegate;
    if (!readFaceCorners(run, face, debug))
        return;
    if (run.upright > 0 && std::fabs(face->m_faceDirectionAngle) >= 135) {
        face->m_faceFlags = 2;
        debug->appendString(" {up side down}"_ns);
        delegate->logDetectFace(face, run.photo, debug, this, run.context);
        return;
    }
    if (!locateFeaturePoints(run, face))
        return;
    if (!(run.options & kAnalyseFully)) {
        face->m_isRejected = false, face->m_faceFlags = 0;
        delegate->logDetectFace(face, run.photo, debug, this, run.context);
        return;
    }
    if (!readRecognitionData(run, face, debug))
        return;
    describeFace(run, face, debug);
    face->m_isRejected = !delegate->validateFace(face, run.photo, run.userInfo, this, run.context, debug);
    if (!face->m_isRejected)
        face->m_faceFlags = 0;
    delegate->logDetectFace(face, run.photo, debug, this, run.context);
}

bool FaceRecognitionManager::readFaceCorners(FaceDetectionRun &run, FaceRecognitionInfo *face, NSMutableString *debug)
{
    VFACEPoint p[4];
    int32_t confidence = 0;
    if (int32_t code = FaceVendor().VFACE_GetDtCorner(_hDtResult, run.index, &p[0], &p[1], &p[2], &p[3], &confidence)) {
        face->m_faceFlags = 1;
        FaceLog(kFace, kDetecting, "VFACE_GetDtCorner(#%lu) failed with %ld"_ns, (unsigned long)run.index, (long)code);
        return false;
    }
    face->m_faceConfidence = float(confidence) / 1000;
    CGPoint corners[4];
    for (int k = 0; k < 4; ++k)
        corners[k] = CGPointMake(p[k].x, p[k].y);
    face->m_faceDirectionAngle = FaceRecognitionManager::_faceDirectionAngleWithCornersAtTopLeft(corners[0], corners[2]);
    if (std::fabs(face->m_faceDirectionAngle) <= 45)
        ++run.upright;
    CGFloat x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const CGPoint &c : corners)
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    face->m_faceUnitRect = CGRectMake(x0 / run.w, y0 / run.h, (x1 - x0) / run.w, (y1 - y0) / run.h);
    const CGRect &u = face->m_faceUnitRect;
    debug->appendFormat(" {%lux%lu, tile=%lux%lu [%lu..%lu] @ %@}"_ns, (unsigned long)run.w, (unsigned long)run.h,
                        (unsigned long)(run.w * u.size.width), (unsigned long)(run.h * u.size.height),
                        (unsigned long)std::max(20.0, 0.04 * std::min(run.w, run.h)),
                        (unsigned long)(0.75 * ((run.options & kLargeImages) ? 8192 : 2048)),
                        NSString::stringWithFormat("{%01.02lf,%01.02lf,%01.02lfx%01.02lf}"_ns, double(u.origin.x),
                                                   double(u.origin.y), double(u.size.width), double(u.size.height)));
    run.toOriginal = run.delegate->transformForProvidedImageSpaceToOriginalImageOfPhoto(run.photo, run.userInfo, this,
                                                                                        run.context);
    face->m_faceTopLeft = run.original(corners[0].x, corners[0].y);
    face->m_faceTopRight = run.original(corners[1].x, corners[1].y);
    face->m_faceBottomLeft = run.original(corners[2].x, corners[2].y);
    face->m_faceBottomRight = run.original(corners[3].x, corners[3].y);
    return true;
}

bool FaceRecognitionManager::locateFeaturePoints(FaceDetectionRun &run, FaceRecognitionInfo *face)
{
    auto &v = FaceVendor();
    VFACEPoint points[kVFACEPointCount] = {};
    int32_t confidences[kVFACEPointCount] = {};
    int32_t confidence = int32_t(std::lround(face->m_faceConfidence * 1000));
    const char *failed = nullptr;
    int32_t code = v.VFACE_SetPtPosition(_hPT, _hDtResult, run.index);
    if (code)
        failed = "VFACE_SetPtPosition(#%lu) failed with %ld";
    else if ((code = v.VFACE_Pointer(_hPT, run.grayBytes(), int32_t(run.w), int32_t(run.h), _hPtResult, &confidence)))
        failed = "VFACE_Pointer(#%lu) failed with %ld";
    else if ((code = v.VFACE_GetPtPoint(_hPtResult, points, confidences)))
        failed = "VFACE_GetPtPoint(#%lu) failed with %ld";
    if (failed) {
        face->m_faceFlags = 1;
        FaceLog(kFace, kDetecting, NSString::stringWithUTF8String(failed), (unsigned long)run.index, (long)code);
        return false;
    }
    CGPoint locations[kVFACEPointCount];
    float unitConfidences[kVFACEPointCount];
    for (int k = 0; k < kVFACEPointCount; ++k) {
        locations[k] = run.original(points[k].x, points[k].y);
        unitConfidences[k] = float(confidences[k]) / 1000;
    }
    face->setFaceFeatureLocations(locations);
    face->setFaceFeatureConfidences(unitConfidences);
    return true;
}

bool FaceRecognitionManager::readRecognitionData(FaceDetectionRun &run, FaceRecognitionInfo *face,
                                                 NSMutableString *debug)
{
    auto &v = FaceVendor();
    if (int32_t code = v.VFACE_SetFaceData(_hFR, run.grayBytes(), int32_t(run.w), int32_t(run.h), _hPtResult)) {
        face->m_faceFlags = 1;
        debug->appendFormat(" {VFACE_SetFaceData(%08p,data=%lu-bytes %08p,%lux%lu) failed with %ld}"_ns, _hFR,
                            (unsigned long)run.gray->length(), run.gray->bytes(), (unsigned long)run.w,
                            (unsigned long)run.h, (long)code);
        run.delegate->logDetectFace(face, run.photo, debug, this, run.context);
        return false;
    }
    int32_t size = 0;
    if (int32_t code = v.VFACE_GetFaceDataSize(_hFR, &size)) {
        face->m_faceFlags = 1;
        FaceLog(kFace, kDetecting, "VFACE_GetFaceDataSize(%08p,#%lu) failed with %ld"_ns, _hFR,
                (unsigned long)run.index, (long)code);
        return false;
    }
    std::vector<uint8_t> buffer;
    if (size > 0 && size <= kMaxFaceDataBytes)  // a size the library cannot mean is a failed allocation
        buffer.resize(size_t(size));
    if (buffer.empty()) {
        face->m_faceFlags = 1;
        FaceLog(kFace, kDetecting, "malloc(#%lu,%lu) failed"_ns, (unsigned long)run.index, (unsigned long)uint32_t(size));
        return false;
    }
    if (int32_t code = v.VFACE_GetFaceData(_hFR, buffer.data(), size)) {
        face->m_faceFlags = 1;
        FaceLog(kFace, kDetecting, "VFACE_GetFaceData(%08p,#%lu) failed with %ld"_ns, _hFR, (unsigned long)run.index,
                (long)code);
        return false;
    }
    face->m_faceData = NSData::dataWithBytes(buffer.data(), buffer.size());
    return true;
}

void FaceRecognitionManager::describeFace(FaceDetectionRun &run, FaceRecognitionInfo *face, NSMutableString *debug)
{
    NSInteger position = 0;
    face->m_facePaddedUnitRect =
        paddedUnitRectFromUnitRect(face->m_faceUnitRect, 0.6, CGSizeMake(0, 0), &position, nullptr);
    face->m_faceThumbnailPosition = int32_t(position);
    const CGFloat r = thumbnailRotation(face->m_faceDirectionAngle);
    const CGRect crop = scaledRect(face->m_facePaddedUnitRect, run.imageWidth, run.imageHeight);
    const CGFloat side = std::min(crop.size.width, crop.size.height);
    Ref<NSData> thumbnailData;
    CGImageRef thumbnail = _makeCGImageOfMaxDimension(kThumbnailMax, true, r, true, 1, false, run.image,
                                                      CGRectMake(crop.origin.x, crop.origin.y, side, side), nullptr,
                                                      nullptr, &thumbnailData);
    face->setFaceThumbnailImage(thumbnail);
    face->m_faceThumbnailImageData = thumbnailData;

    Ref<NSData> grayCrop;
    CGImageRef sharpnessImage =
        _makeCGImageOfMaxDimension(kThumbnailMax, false, r, false, 0, false, run.image,
                                   scaledRect(face->m_faceUnitRect, run.imageWidth, run.imageHeight), nullptr, nullptr,
                                   &grayCrop);
    face->m_faceSharpness =
        sharpnessImage && grayCrop
            ? _calculateSharpnessFromGrayBitmap(static_cast<const uint8_t *>(grayCrop->bytes()),
                                                unsigned(CGImageGetWidth(sharpnessImage)),
                                                unsigned(CGImageGetHeight(sharpnessImage)))
            : 0;
    CGImageRelease(sharpnessImage);

    face->m_imageDate = run.date;
    face->m_imageExposureValue = run.exposureValue;
    if (run.count == 1) {
        face->m_faceHistogram64Data = _calculateNormalizedHistogram64FromCGImage(run.image, debug);
    } else if (thumbnail && thumbnailData) {
        std::vector<uint8_t> pixels(static_cast<const uint8_t *>(thumbnailData->bytes()),
                                    static_cast<const uint8_t *>(thumbnailData->bytes()) + thumbnailData->length());
        face->m_faceHistogram64Data = _calculateNormalizedHistogram64FromARGBBitmap(
            pixels.data(), unsigned(CGImageGetWidth(thumbnail)), unsigned(CGImageGetHeight(thumbnail)), debug);
    }
    CGImageRelease(thumbnail);
}
