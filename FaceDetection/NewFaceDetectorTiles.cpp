// Face tiles: the pass that cuts every face of a photo (or one face) out of
// the photo's full-resolution image, padded and squared, into a small JPEG
// beside the photo's thumbnail; the writer of one tile; a general writer of
// an image into a file image; and the image file that detection reads.
#include "FaceDetection/FaceImagePreparation.h"
#include "FaceDetection/NewFaceDetector.h"

#include "Utils/FilePath.h"
#include "images/KRColorProfiles.h"
#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr CGFloat kTileMax = 240;
constexpr CGFloat kTilePadding = 0.6;
const char *const kTilingKey = "Tiling ";

// At most 240 on the longer side, the crop's aspect kept; smaller crops keep their size.
CGSize tileSize(CGSize crop)
{
    const CGFloat w = crop.width, h = crop.height;
    if (w <= kTileMax && h <= kTileMax)
        return crop;
    return w > h ? CGSizeMake(kTileMax, h / w * kTileMax) : CGSizeMake(w / h * kTileMax, kTileMax);
}

// The banner of a rejected face, by the first of its flags that is set: the
// text's two numbers are read from the stored row.
struct RejectionBanner {
    int32_t flag;
    const char *format;
    float DetectedFaceValues::*first;
    float DetectedFaceValues::*second;
};
const RejectionBanner kRejectionBanners[] = {
    {0x01, "REJECTED\n%@\nVFACE API failed\nconfidence = %01.03lf", &DetectedFaceValues::confidence, nullptr},
    {0x02, "REJECTED\n%@\ndetected upside down\nconfidence = %01.03lf", &DetectedFaceValues::confidence, nullptr},
    {0x04, "REJECTED\n%@\nskin tone = %01.03lf\nconfidence = %01.03lf", &DetectedFaceValues::face_skin_score,
     &DetectedFaceValues::confidence},
    {0x08, "REJECTED\n%@\nsharpness = %01.03lf\nconfidence = %01.03lf", &DetectedFaceValues::sharpness,
     &DetectedFaceValues::confidence},
    {0x10, "REJECTED\n%@\nangle = %01.01lf\nconfidence = %01.03lf", &DetectedFaceValues::face_direction_angle,
     &DetectedFaceValues::confidence},
    {0x20, "REJECTED\n%@\nconfidence = %01.03lf\nangle = %01.01lf", &DetectedFaceValues::confidence,
     &DetectedFaceValues::face_direction_angle},
};

// The banner colour (nil: the writer's grey) and text (nil: none) of a
// face's debug tile.
void describeFace(const DetectedFaceValues &face, const Ref<NSString> &name, WatermarkInfo &mark)
{
    if (face.rejected) {
        mark.setBannerColor(NSColor::colorWithCalibratedRed(1, 0, 0, 0.75));
        for (const auto &banner : kRejectionBanners)
            if (face.face_flags & banner.flag) {
                const double second = banner.second ? double(face.*banner.second) : 0.0;
                mark.setString(NSString::stringWithFormat(banner.format, name, double(face.*banner.first), second));
                return;
            }
        return;
    }
    if (face.userW > 0 && face.userH > 0 && face.confidence == 0)
        mark.setString(NSString::stringWithFormat("%@\nuser defined"_ns, name));
    else
        mark.setString(NSString::stringWithFormat("%@\nconfidence = %01.03lf\nsharpness = %01.03lf\nskin tone = %01.03lf"_ns,
                                                  name, double(face.confidence), double(face.sharpness),
                                                  double(face.face_skin_score)));
}

// Unit space of the current image with y from the top: the photo's transform followed by y -> 1 - y.
CGAffineTransform flippedTransform(CGAffineTransform originalToCurrent)
{
    return CGAffineTransformConcat(originalToCurrent, CGAffineTransformMake(1, 0, 0, -1, 0, 1));
}

bool insideUnitSquare(CGRect r)
{
    return CGRectGetMinX(r) >= 0 && CGRectGetMinY(r) >= 0 && CGRectGetMaxX(r) <= 1 && CGRectGetMaxY(r) <= 1;
}

// A point in unit coordinates of the rectangle.
CGPoint pointInRect(CGPoint p, CGRect r)
{
    return CGPointMake((p.x - r.origin.x) / r.size.width, (p.y - r.origin.y) / r.size.height);
}

// Draws `part` of the image (y down) into a new bitmap of `size` in the
// colour space (8-bit ARGB, alpha premultiplied first), with the watermark
// over it when given; null when the bitmap could not be made.
CGImageRef renderImage(CGImageRef image, CGRect part, CGSize size, CGColorSpaceRef space,
                       const Ref<WatermarkInfo> &watermark)
{
    const size_t width = size_t(size.width), height = size_t(size.height);
    if (!width || !height || double(width) * double(height) > kFaceMakerMaxPixels)
        return nullptr;
    CGImageRef cut = CGRectIsNull(part) ? CGImageRetain(image) : CGImageCreateWithImageInRect(image, part);
    if (!cut)
        return nullptr;
    const size_t rowBytes = (width * 4 + 15) & ~size_t(15);
    std::vector<uint8_t> raster(rowBytes * height, 0);
    CGImageRef rendered = nullptr;
    if (CGContextRef context = CGBitmapContextCreate(raster.data(), width, height, 8, rowBytes, space,
                                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big)) {
        CGContextDrawImage(context, CGRectMake(0, 0, size.width, size.height), cut);
        if (watermark)
            FaceDrawWatermark(context, *watermark, size);
        rendered = CGBitmapContextCreateImage(context);
        CGContextRelease(context);
    }
    CGImageRelease(cut);
    return rendered;
}

// Installs the pixels and profile in the file image and writes its file
// (the folder's permissions given to it); false without a path or when the
// write failed.
bool writeFileImage(KRFileImage *file, CGImageRef rendered, const Ref<NSData> &profile)
{
    file->setColorProfile(profile);
    file->setSize(CGSizeMake(CGFloat(CGImageGetWidth(rendered)), CGFloat(CGImageGetHeight(rendered))));
    file->setCGImage(rendered);
    Ref<NSString> path = file->fileInfo().path(kKRPathResolveWithUI);
    if (!path || file->exportWithFallback(path, nullptr, nullptr) != 0)
        return false;
    FilePath::copyParentPermissionsForPath(file->fileInfo().path(kKRPathResolveWithUI));
    return true;
}

} // namespace

Ref<NSString> NewFaceDetector::fullPathOfPhotoInfo(uint32_t photoKey)
{
    return mLibrary ? mLibrary->photoImagePathForFaces(photoKey) : nullptr;
}

bool NewFaceDetector::saveFaceThumbnailForImage(KRFileImage *tile, CGImageRef image, CGRect cropRect,
                                                const Ref<WatermarkInfo> &watermark)
{
    if (!tile || !image)
        return false;
    CGColorSpaceRef srgb = KRColorProfiles::srgbColorSpace();
    CGImageRef rendered = renderImage(image, cropRect, tileSize(cropRect.size), srgb, watermark);
    if (!rendered)
        return false;
    // A failed write answers NO: the tile pass logs it.
    const bool written = writeFileImage(tile, rendered, KRColorProfiles::colorProfileFromCGColorSpace(srgb));
    CGImageRelease(rendered);
    return written;
}

bool NewFaceDetector::saveJPEGImageFile(KRFileImage *file, CGImageRef image, const Ref<NSData> &)
{
    if (!file || !image)
        return false;
    CGColorSpaceRef space = CGImageGetColorSpace(image);
    const CGSize size = CGSizeMake(CGFloat(CGImageGetWidth(image)), CGFloat(CGImageGetHeight(image)));
    CGImageRef rendered = renderImage(image, CGRectNull, size, space, nullptr);
    if (!rendered)
        return false;
    const bool written = writeFileImage(file, rendered, KRColorProfiles::colorProfileFromCGColorSpace(space));
    CGImageRelease(rendered);
    file->setColorProfile(nullptr);
    return written;
}

CGRect NewFaceDetector::faceTileCropRect(CGRect currentUnitRect, size_t width, size_t height, CGRect *paddedUnitRect)
{
    const CGRect padded = FacePaddedUnitRect(currentUnitRect, kTilePadding, CGSizeZero, nullptr, nullptr);
    if (paddedUnitRect)
        *paddedUnitRect = padded;
    // Edges rounded outward to whole pixels; an edge within a thousandth of
    // a pixel of a whole one is that pixel (the unit rectangle's float
    // fractions must not add a pixel row).
    auto edge = [](double unit, size_t pixels, bool low) {
        const double v = unit * double(pixels), whole = std::round(v);
        return std::abs(v - whole) < 1e-3 ? whole : low ? std::floor(v) : std::ceil(v);
    };
    const double minX = edge(padded.origin.x, width, true), maxX = edge(CGRectGetMaxX(padded), width, false);
    const double minY = edge(padded.origin.y, height, true), maxY = edge(CGRectGetMaxY(padded), height, false);
    const double side = std::min(maxX - minX, maxY - minY);
    return CGRectMake(CGFloat(minX), CGFloat(minY), CGFloat(side), CGFloat(side));
}

void NewFaceDetector::logTiling(const Ref<NSString> &text) { logFaceWork("Face", kTilingKey, text); }

void NewFaceDetector::makeFaceTile(const FaceTilePass &pass, int32_t faceIndex)
{
    const unsigned long key = pass.photoKey, index = (unsigned long)faceIndex;
    const size_t width = CGImageGetWidth(pass.image), height = CGImageGetHeight(pass.image);
    const CGRect current =
        KRClampUnitCGRect(CGRectApplyAffineTransform(unitRectForForImageKey(pass.photoKey, faceIndex), pass.transform));
    if (!insideUnitSquare(current)) {
        logTiling(NSString::stringWithFormat(
            "[%@:%lu:%lu] can't make thumbnail %@ from %lux%lu image (might have been cropped)"_ns, pass.fileName, key,
            index,
            NSString::stringWithFormat("{%01.02lf,%01.02lf,%01.02lfx%01.02lf}"_ns, double(current.origin.x),
                                       double(current.origin.y), double(current.size.width), double(current.size.height)),
            (unsigned long)width, (unsigned long)height));
        return;
    }
    CGRect padded{};
    const CGRect crop = faceTileCropRect(current, width, height, &padded);
    Ref<WatermarkInfo> watermark = pass.logging ? tileWatermark(pass, faceIndex, padded) : nullptr;
    KRFileImage *tile = mLibrary->newFaceImage(pass.photoKey, faceIndex);
    if (!tile)
        return;
    const bool written = saveFaceThumbnailForImage(tile, pass.image, crop, watermark);
    if (pass.logging) {
        Ref<NSString> path = tile->fileInfo().path(kKRPathResolveWithUI);
        logTiling(NSString::stringWithFormat("[%@:%lu:%lu] %@ '%@' cropped in %lux%lu"_ns, pass.fileName, key, index,
                                             written ? "created"_ns : "failed creating"_ns,
                                             path ? path->lastPathComponent() : ""_ns, (unsigned long)width,
                                             (unsigned long)height));
    }
    tile->release();
}

Ref<WatermarkInfo> NewFaceDetector::tileWatermark(const FaceTilePass &pass, int32_t faceIndex, CGRect padded)
{
    auto mark = makeRef<WatermarkInfo>();
    auto face = makeRef<DetectedFace>();
    if (!mDetectedFaceCache->copyFace(int32_t(pass.photoKey), faceIndex, face.get()))
        return mark;
    describeFace(*face, pass.fileName, *mark);
    Ref<FaceRecognitionInfo> info = face->makeFaceRecognitionInfo();
    auto carry = [&](CGPoint p) { return pointInRect(CGPointApplyAffineTransform(p, pass.transform), padded); };
    mark->setFaceUnitTopLeft(carry(info->m_faceTopLeft));
    mark->setFaceUnitTopRight(carry(info->m_faceTopRight));
    mark->setFaceUnitBottomLeft(carry(info->m_faceBottomLeft));
    mark->setFaceUnitBottomRight(carry(info->m_faceBottomRight));
    return mark;
}

bool NewFaceDetector::createThumbnailForFaceInPhoto(uint32_t photoKey, NSUInteger faceIndex)
{
    if (!mLibrary)
        return false;
    FaceTilePass pass;
    pass.photoKey = photoKey;
    pass.logging = logsFaceWork();
    if (pass.logging) {
        Ref<NSString> path = fullPathOfPhotoInfo(photoKey);
        pass.fileName = path ? path->lastPathComponent()->stringByDeletingPathExtension() : ""_ns;
    }
    id token;
    FaceLibrary::FaceImageOutcome outcome = FaceLibrary::kFaceImageNoFile;
    pass.image = mLibrary->beginFaceTileImage(photoKey, &token, &outcome);
    const unsigned long key = photoKey, index = faceIndex;
    if (!pass.image) {
        logTiling(NSString::stringWithFormat(outcome == FaceLibrary::kFaceImageNotDecoded
                                                 ? "[%@:%lu:%lu] unable to obtain CGImageRef"_ns
                                                 : "[%@:%lu:%lu] unable to obtain image for face tiles"_ns,
                                             pass.fileName, key, index));
    } else {
        pass.transform = flippedTransform(mLibrary->originalToCurrentTransform(photoKey));
        for (int32_t face : facesToTile(photoKey, faceIndex))
            makeFaceTile(pass, face);
    }
    mLibrary->endFaceTileImage(photoKey, &token);
    notifyDetectProgress();
    return false;
}

std::vector<int32_t> NewFaceDetector::facesToTile(uint32_t photoKey, NSUInteger faceIndex)
{
    if (faceIndex != NSNotFound)
        return {int32_t(faceIndex)};
    std::vector<int32_t> indexes;
    Ref<NSMutableArray> paths = facesForPhotoKey(photoKey);
    for (const auto &item : *paths)
        indexes.push_back(int32_t(kr_cast<NSIndexPath>(item)->indexAtPosition(1)));
    return indexes;
}
