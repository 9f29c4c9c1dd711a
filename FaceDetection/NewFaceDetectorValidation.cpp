// Face validation: the angle, skin tone and sharpness tests the store applies
// to each candidate face of a detection, and the colour statistics of the
// believable faces of a photo for the editor's enhance analysis.
#include "FaceDetection/FaceRegionStatistics.h"
#include "FaceDetection/NewFaceDetector.h"

#include "Utils/PreferenceKeys.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cmath>
#include <vector>

namespace {

constexpr float kAngleTestAbove = 15;
constexpr float kConfidenceAtAngle = 0.55f;
constexpr double kSkinTestWaivedFrom = 0.58;
constexpr float kSkinScoreNeeded = 0.25f;
constexpr double kFixedSharpnessAbove = 0.6;
constexpr double kFixedSharpnessLimit = 0.23;

enum : uint32_t { kFlagSkinTone = 0x04, kFlagSharpness = 0x08, kFlagAngle = 0x20 };

// The tile's pixels with rows of 4 x width bytes rounded up to 16, as the
// measure reads them: the engine's own when they already are, else a copy;
// empty when the data is too short for the tile.
std::vector<uint8_t> alignedTilePixels(const Ref<NSData> &data, size_t width, size_t height, bool *useOwn)
{
    const size_t tight = width * 4, aligned = (tight + 15) & ~size_t(15), length = data->length();
    *useOwn = length >= aligned * height;
    std::vector<uint8_t> copy;
    if (*useOwn || length < tight * height)
        return copy;
    copy.assign(aligned * height, 0);
    const auto *bytes = static_cast<const uint8_t *>(data->bytes());
    for (size_t row = 0; row < height; ++row)
        std::copy(bytes + row * tight, bytes + (row + 1) * tight, copy.begin() + long(row * aligned));
    return copy;
}

} // namespace

float NewFaceDetector::residualFaceAngle(float a)
{
    double r = a;
    if (a > 225)
        r = double(a) - 270;
    else if (a > 135)
        r = double(a) - 180;
    else if (a > 45)
        r = double(a) - 90;
    if (r < -225)
        r += 270;
    else if (r < -135)
        r += 180;
    else if (r < -45)
        r += 90;
    return float(r);
}

bool NewFaceDetector::validateFace(FaceRecognitionInfo *face, const id &photo, id *userInfo,
                                   FaceRecognitionEngine *sender, const Ref<NSString> &context,
                                   NSMutableString *debugString)
{
    if (std::fabs(residualFaceAngle(face->m_faceDirectionAngle)) > kAngleTestAbove &&
        face->m_faceConfidence < kConfidenceAtAngle) {
        face->m_faceFlags |= kFlagAngle;
        debugString->appendFormat(" {conf < %01.02lf for face angle}"_ns, double(kConfidenceAtAngle));
        return false;
    }
    if (!skinTestFace(face, photo, userInfo, sender, context, debugString))
        return false;
    const float minimum = PreferenceKeys::floatWithKey("MinimumFaceSharpness"_ns, 0.3f);
    const bool fixed = double(face->m_faceConfidence) > kFixedSharpnessAbove;
    const double limit = fixed ? kFixedSharpnessLimit : double(minimum);
    if (fixed ? double(face->m_faceSharpness) < kFixedSharpnessLimit : face->m_faceSharpness < minimum) {
        face->m_faceFlags |= kFlagSharpness;
        debugString->appendFormat(" {shar < %01.02lf}"_ns, limit);
        return false;
    }
    return true;
}

bool NewFaceDetector::skinTestFace(FaceRecognitionInfo *face, const id &photo, id *userInfo,
                                   FaceRecognitionEngine *sender, const Ref<NSString> &context,
                                   NSMutableString *debugString)
{
    const CGRect padded = face->m_facePaddedUnitRect;
    if (!face->m_faceThumbnailImage || !face->m_faceThumbnailImageData || !(padded.size.width > 0) ||
        !(padded.size.height > 0))
        return true;
    const size_t width = CGImageGetWidth(face->m_faceThumbnailImage), height = CGImageGetHeight(face->m_faceThumbnailImage);
    const CGAffineTransform toProvided =
        transformForOriginalImageSpaceToPovidedImageSpaceOfPhoto(photo, userInfo, sender, context);
    auto inTile = [&](CGPoint corner) {
        const CGPoint p = CGPointApplyAffineTransform(corner, toProvided);
        return CGPointMake((p.x - padded.origin.x) / padded.size.width * CGFloat(width),
                           (p.y - padded.origin.y) / padded.size.height * CGFloat(height));
    };
    const CGPoint tl = inTile(face->m_faceTopLeft), tr = inTile(face->m_faceTopRight);
    const CGPoint bl = inTile(face->m_faceBottomLeft), br = inTile(face->m_faceBottomRight);
    if (double(face->m_faceConfidence) >= kSkinTestWaivedFrom ||
        NSUserDefaults::standardUserDefaults()->boolForKey("DontSkinTestDetect"_ns)) {
        face->setFaceSkinScore(1.0f);
        return true;
    }
    bool useOwn = false;
    std::vector<uint8_t> copy = alignedTilePixels(face->m_faceThumbnailImageData, width, height, &useOwn);
    if (!useOwn && copy.empty())
        return true;  // pixels too short for the tile: not measured
    const auto *pixels = useOwn ? static_cast<const uint8_t *>(face->m_faceThumbnailImageData->bytes()) : copy.data();
    const float score = FaceRegionMeasure(pixels, float(width), float(height), float(tl.x), float(tl.y), float(tr.x),
                                          float(tr.y), float(bl.x), float(bl.y), float(br.x), float(br.y));
    face->setFaceSkinScore(score);
    if (score < kSkinScoreNeeded) {
        face->m_faceFlags |= kFlagSkinTone;
        debugString->appendFormat(" {skin=%01.02lf < %01.02lf}"_ns, double(score), double(kSkinScoreNeeded));
        return false;
    }
    debugString->appendFormat(" {skin=%01.02lf}"_ns, double(score));
    return true;
}

void NewFaceDetector::putFaceRectPointsForInfo(const DetectedFaceValues &face, CGPoint *points)
{
    points[0] = CGPointMake(face.bottomLeftX, 1 - face.bottomLeftY);
    points[1] = CGPointMake(face.bottomRightX, 1 - face.bottomRightY);
    points[2] = CGPointMake(face.topRightX, 1 - face.topRightY);
    points[3] = CGPointMake(face.topLeftX, 1 - face.topLeftY);
}

void NewFaceDetector::loadFaceHistograms(const id &, uint32_t photoKey, uint8_t *pixelBuffer, size_t rowBytes,
                                         size_t bytesPerPixel, int W, int H, bool printing, bool marking,
                                         double *pixcount, uint32_t *histLum, uint32_t *histSat, uint32_t *,
                                         double *rFirstMoment, double *gFirstMoment)
{
    Ref<NSMutableArray> faces = mDetectedFaceCache->detectedFacesForPhotoKey(int32_t(photoKey));
    for (const auto &item : *faces) {
        auto face = kr_cast<DetectedFace>(item);
        if (!face || !face->recogBuffer || !face->recogBuffer->length() || !(face->face_skin_score > kSkinScoreNeeded))
            continue;
        CGPoint points[4];
        putFaceRectPointsForInfo(*face, points);
        FacePoint quad[4];
        for (int i = 0; i < 4; ++i)
            quad[i] = {float(points[i].x), float(1 - points[i].y)};
        FaceRegionHistograms(pixelBuffer, rowBytes, bytesPerPixel, W, H, quad, printing, marking, rFirstMoment,
                             gFirstMoment, pixcount, histLum, histSat);
    }
}
