// Face geometry: the transform of a photo's faces into a target rectangle,
// a face's rectangle there, padded and combined rectangles, the corner point
// arrays of the edit engine, and the drawing of face boxes into a context.
#include "FaceDetection/FaceEditTransforms.h"
#include "FaceDetection/FaceRegionStatistics.h"
#include "FaceDetection/NewFaceDetector.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <string>

namespace {

// The corners top-left, top-right, bottom-right, bottom-left of a face (its
// user rectangle's when it has one).
std::array<CGPoint, 4> cornersOf(const DetectedFaceValues &face)
{
    if (face.userX != 0 || face.userY != 0 || face.userW != 0 || face.userH != 0)
        return {CGPointMake(face.userX, face.userY), CGPointMake(face.userX + face.userW, face.userY),
                CGPointMake(face.userX + face.userW, face.userY + face.userH),
                CGPointMake(face.userX, face.userY + face.userH)};
    return {CGPointMake(face.topLeftX, face.topLeftY), CGPointMake(face.topRightX, face.topRightY),
            CGPointMake(face.bottomRightX, face.bottomRightY), CGPointMake(face.bottomLeftX, face.bottomLeftY)};
}

CGRect boundingRect(const std::array<CGPoint, 4> &points)
{
    CGFloat minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (CGPoint p : points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

// One axis of the padded rectangle: grown by 0.6 of its size on each side, cut at 0 and 1.
void padAxis(CGFloat &origin, CGFloat &size)
{
    const CGFloat pad = CGFloat(0.6 * double(size));
    origin = std::max(origin - pad, CGFloat(0));
    size = size + 2 * pad;
    if (origin + size > 1)
        size = 1 - origin;
}

// One axis of the Ken Burns rectangle; `factor` is lowered while the pad exceeds 0.6.
void kenBurnsAxis(CGFloat &origin, CGFloat &size, CGFloat &factor)
{
    CGFloat pad = factor * size;
    while (pad > 0.6 && factor > 0)
        factor -= 0.05f, pad = factor * size;
    origin = std::max(origin - pad, CGFloat(0));
    size = std::min(size + 2 * pad, CGFloat(1));
}

// The feature segments drawn over a face: eye corners, eye centres, mouth corners.
constexpr FaceFeatureSegment kFeatureSegments[] = {
    {3, 4, 0, 0, 1, 1}, {5, 6, 0, 0, 1, 1}, {0, 1, 1, 1, 0, 1}, {7, 8, 1, 0, 0, 0.9f},
};

void strokeLine(CGContextRef context, CGPoint a, CGPoint b)
{
    CGContextBeginPath(context);
    CGContextMoveToPoint(context, a.x, a.y);
    CGContextAddLineToPoint(context, b.x, b.y);
    CGContextStrokePath(context);
}

// The bounding box of the face's corners under t.
CGRect rectOfFace(const DetectedFaceValues &face, const CGAffineTransform &t)
{
    std::array<CGPoint, 4> corners = cornersOf(face);
    for (CGPoint &p : corners)
        p = CGPointApplyAffineTransform(p, t);
    return boundingRect(corners);
}

} // namespace

CGAffineTransform NewFaceDetector::getTransformFor2(uint32_t photoKey, CGRect rect, bool flipped,
                                                    const CGAffineTransform *transform)
{
    CGAffineTransform t = CGAffineTransformIdentity;
    if (transform) {
        t = *transform;
    } else if (mLibrary) {
        t = mLibrary->originalToCurrentTransform(photoKey);
        if (flipped)
            t = CGAffineTransformConcat(t, CGAffineTransformMake(1, 0, 0, -1, 0, 1));
    }
    return CGAffineTransformConcat(t, CGAffineTransformMake(rect.size.width, 0, 0, rect.size.height, rect.origin.x,
                                                            rect.origin.y));
}

// The face comes from the given list, or else straight from the cache; the
// photo's transform is asked only for a face that is there.
CGRect NewFaceDetector::rectForFace(int32_t faceIndex, uint32_t photoKey, CGRect target, const Ref<NSArray> &faces)
{
    Ref<DetectedFace> face;
    if (!faces)
        face = mDetectedFaceCache->getDetectedFaceForImage(int32_t(photoKey), faceIndex);
    else
        for (const auto &item : *faces)
            if (auto candidate = kr_cast<DetectedFace>(item); candidate && candidate->face_index == faceIndex) {
                face = candidate;
                break;
            }
    if (!mLibrary || !face)
        return CGRectZero;
    mLibrary->beginTransaction();
    const bool exists = mLibrary->photoExists(photoKey);
    const CGAffineTransform t = exists ? getTransformFor2(photoKey, target, false, nullptr) : CGAffineTransformIdentity;
    mLibrary->endTransaction();
    return exists ? rectOfFace(*face, t) : CGRectZero;
}

// Read in place under the cache's lock: the people grid asks this of every
// face at each rebuild.
CGRect NewFaceDetector::rectForFace(int32_t faceIndex, uint32_t photoKey, const CGAffineTransform *toTarget)
{
    CGRect r = CGRectZero;
    if (mLibrary && toTarget)
        mDetectedFaceCache->modifyFace(int32_t(photoKey), faceIndex,
                                       [&](DetectedFaceValues &face) { r = rectOfFace(face, *toTarget); });
    return r;
}

std::vector<CGRect> NewFaceDetector::rectsForFaces(const std::vector<FaceRectAsk> &asks)
{
    std::vector<CGRect> rects(asks.size(), CGRectZero);
    std::vector<std::pair<int32_t, int32_t>> keys;
    std::vector<size_t> asked;  // the ask of each key
    for (size_t i = 0; mLibrary && i < asks.size(); ++i)
        if (asks[i].toTarget) {
            keys.emplace_back(int32_t(asks[i].photoKey), asks[i].faceIndex);
            asked.push_back(i);
        }
    mDetectedFaceCache->readFaces(keys, [&](size_t k, const DetectedFaceValues *face) {
        if (face)
            rects[asked[k]] = rectOfFace(*face, *asks[asked[k]].toTarget);
    });
    return rects;
}

CGRect NewFaceDetector::paddedPercentageRectForFace(int32_t faceIndex, uint32_t photoKey, const Ref<NSArray> &faces)
{
    CGRect r = rectForFace(faceIndex, photoKey, CGRectMake(0, 0, 1, 1), faces);
    padAxis(r.origin.x, r.size.width);
    padAxis(r.origin.y, r.size.height);
    return r;
}

CGRect NewFaceDetector::percentageRectOfImportantFaces(uint32_t photoKey)
{
    CGRect span = CGRectMake(FLT_MAX, FLT_MAX, 0, 0);
    Ref<NSMutableArray> faces = mDetectedFaceCache->detectedFacesForPhotoKey(int32_t(photoKey));
    for (const auto &item : *faces) {
        auto face = kr_cast<DetectedFace>(item);
        const CGRect box = face ? boundingRect(cornersOf(*face)) : CGRectZero;
        if (!(box.size.width > 0.05f))
            continue;
        span = span.origin.x < FLT_MAX ? CGRectUnion(span, box) : box;
    }
    return span;
}

CGRect NewFaceDetector::kenBurnsSafePercentageRect(uint32_t photoKey)
{
    CGRect r = percentageRectOfImportantFaces(photoKey);
    CGFloat factor = facesInImageKey(photoKey, false) >= 2 ? 0.2f : 0.5f;
    kenBurnsAxis(r.origin.x, r.size.width, factor);
    kenBurnsAxis(r.origin.y, r.size.height, factor);
    return r;
}

void NewFaceDetector::putFaceRectPointsForImage(uint32_t photoKey, int32_t faceNumber, CGRect, CGPoint *points,
                                                float rotation)
{
    Ref<NSMutableArray> faces = mDetectedFaceCache->detectedFacesForPhotoKey(int32_t(photoKey));
    if (faceNumber < 1 || NSUInteger(faceNumber) > faces->count())
        return;
    auto face = kr_cast<DetectedFace>(faces->objectAtIndex(NSUInteger(faceNumber - 1)));
    putFaceRectPointsForInfo(*face, points);
    int count = 0;
    CGPoint features[kFeatureCount] = {};
    float confidences[kFeatureCount] = {};
    loadFeaturesForImage(photoKey, face->face_index, &count, features, confidences);
    for (int i = 0; i < 2; ++i)
        points[4 + i] = CGPointMake(features[i].x, 1 - features[i].y);
    if (rotation != 0)
        RotateUnitPointsAboutCenter(points, 6, rotation);
}

void NewFaceDetector::drawFaceDataForImage(uint32_t photoKey, CGRect rect, CGContextRef context,
                                           const Ref<NSIndexSet> &faceSet, int32_t hiliteFaceKey, bool flippedView,
                                           const CGAffineTransform *transform)
{
    if (!context)
        return;
    Ref<NSMutableArray> faces = mDetectedFaceCache->detectedFacesForPhotoKey(int32_t(photoKey));
    const CGAffineTransform t = getTransformFor2(photoKey, rect, flippedView, transform);
    for (const auto &item : *faces) {
        auto face = kr_cast<DetectedFace>(item);
        if (!face || (faceSet && !faceSet->containsIndex(NSUInteger(face->face_index))))
            continue;
        std::array<CGPoint, 4> corners = cornersOf(*face);
        bool inside = true;
        for (CGPoint &p : corners) {
            p = CGPointApplyAffineTransform(p, t);
            inside = inside && CGRectContainsPoint(rect, p);
        }
        if (!inside)
            continue;
        FaceBoxStyle style;
        style.red = hiliteFaceKey != 0 && hiliteFaceKey == face->face_key;
        style.textMatrix = flippedView ? CGAffineTransformMakeScale(1, -1) : CGAffineTransformIdentity;
        style.labelBoxDrop = flippedView ? 11 : 0;
        drawFace(*face, corners, t, context, style);
    }
}

void NewFaceDetector::drawFaceDataForImage(uint32_t photoKey, CGRect rect, CGContextRef context, float, int32_t)
{
    Ref<NSMutableArray> faces = mDetectedFaceCache->detectedFacesForPhotoKey(int32_t(photoKey));
    if (!context || !faces->count())
        return;
    auto first = kr_cast<DetectedFace>(faces->objectAtIndex(0));
    const CGAffineTransform t = EditListDisplayTransform(editGeometry(photoKey), rect, first->width, first->height, false);
    FaceBoxStyle style;
    style.red = true, style.setLineWidth = false, style.labelBoxDrop = 5;
    for (const auto &item : *faces) {
        auto face = kr_cast<DetectedFace>(item);
        std::array<CGPoint, 4> corners = cornersOf(*face);
        for (CGPoint &p : corners)
            p = CGPointApplyAffineTransform(p, t);
        drawFace(*face, corners, t, context, style);
    }
}

FaceEditGeometry NewFaceDetector::editGeometry(uint32_t photoKey)
{
    FaceEditGeometry geometry;
    if (mLibrary)
        mLibrary->photoEditGeometry(photoKey, &geometry);
    return geometry;
}

CGAffineTransform NewFaceDetector::getTransformFor(uint32_t photoKey, CGRect rect, float, float)
{
    return FaceEditListTransform(editGeometry(photoKey), rect);
}

CGAffineTransform NewFaceDetector::getGLTransformFor(uint32_t photoKey, CGRect rect, float scannedFileWidth, float height)
{
    return FaceScannedFileTransform(editGeometry(photoKey), rect, scannedFileWidth, height);
}

void NewFaceDetector::drawFaceDataForImage(uint32_t photoKey, CGRect rect, CGContextRef context,
                                           const Ref<NSIndexSet> &faceSet, int32_t hiliteFaceKey, bool flippedView)
{
    drawFaceDataForImage(photoKey, rect, context, faceSet, hiliteFaceKey, flippedView, nullptr);
}

void NewFaceDetector::drawFace(const DetectedFace &face, const std::array<CGPoint, 4> &corners, CGAffineTransform t,
                               CGContextRef context, const FaceBoxStyle &style)
{
    int count = 0;
    CGPoint points[kFeatureCount] = {};
    float confidences[kFeatureCount] = {};
    loadFeaturesForImage(uint32_t(face.image_key), face.face_index, &count, points, confidences);
    CGContextSaveGState(context);
    if (style.setLineWidth)
        CGContextSetLineWidth(context, 1);
    CGContextSetRGBStrokeColor(context, 1, style.red ? 0 : 1, style.red ? 0 : 1, 1);
    CGContextBeginPath(context);
    CGContextMoveToPoint(context, corners[0].x, corners[0].y);
    for (int i = 1; i < 4; ++i)
        CGContextAddLineToPoint(context, corners[i].x, corners[i].y);
    CGContextClosePath(context);
    CGContextStrokePath(context);
    CGContextSetRGBStrokeColor(context, 0, 1, 0, 1);
    strokeLine(context, corners[0], corners[1]);  // the top edge shows which way is up
    for (const auto &s : kFeatureSegments) {
        CGContextSetRGBStrokeColor(context, s.r, s.g, s.b, s.a);
        strokeLine(context, CGPointApplyAffineTransform(points[s.from], t), CGPointApplyAffineTransform(points[s.to], t));
    }
    drawFaceLabel(face, corners[0], context, style);
    CGContextRestoreGState(context);
}

void NewFaceDetector::drawFaceLabel(const DetectedFace &face, CGPoint topLeft, CGContextRef context,
                                    const FaceBoxStyle &style)
{
    const bool drawn = !face.recogBuffer || !face.recogBuffer->length();
    const std::string label = (drawn ? "[" : "") + std::to_string(face.face_index) + (drawn ? "]" : "");
    CGContextSelectFont(context, "Lucida Grande Bold", 10, kCGEncodingMacRoman);
    CGContextSetTextMatrix(context, style.textMatrix);
    // Measured by drawing it invisibly.
    CGContextSetTextDrawingMode(context, kCGTextInvisible);
    CGContextShowTextAtPoint(context, 0, 0, label.c_str(), label.size());
    const CGFloat width = CGContextGetTextPosition(context).x;
    CGContextSetTextDrawingMode(context, kCGTextFill);
    CGContextSetRGBFillColor(context, 0, 0, 0, 0.6f);
    CGContextFillRect(context, CGRectMake(topLeft.x, topLeft.y - style.labelBoxDrop, width + 10, 14));
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    CGContextShowTextAtPoint(context, topLeft.x + 5, topLeft.y, label.c_str(), label.size());
}
