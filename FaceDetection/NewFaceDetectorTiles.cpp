// Face tiles: one face's crop of the photo image rendered small into the
// tile's image and written to the tile's file, and the image file that
// detection reads for a photo.
#include "FaceDetection/FaceImagePreparation.h"
#include "FaceDetection/NewFaceDetector.h"

#include "Utils/FilePath.h"
#include "images/KRColorProfiles.h"

#include <vector>

namespace {

constexpr CGFloat kTileMax = 240;

// At most 240 on the longer side, the crop's aspect kept; smaller crops keep their size.
CGSize tileSize(CGSize crop)
{
    const CGFloat w = crop.width, h = crop.height;
    if (w <= kTileMax && h <= kTileMax)
        return crop;
    return w > h ? CGSizeMake(kTileMax, h / w * kTileMax) : CGSizeMake(w / h * kTileMax, kTileMax);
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
    Ref<NSData> profile = KRColorProfiles::colorProfileFromCGColorSpace(srgb);
    const CGSize size = tileSize(cropRect.size);
    const size_t width = size_t(size.width), height = size_t(size.height);
    if (!width || !height || double(width) * double(height) > kFaceMakerMaxPixels)
        return false;
    CGImageRef cut = CGImageCreateWithImageInRect(image, cropRect);
    if (!cut)
        return false;
    std::vector<uint8_t> raster(width * height * 4, 0);
    CGContextRef context = CGBitmapContextCreate(raster.data(), width, height, 8, width * 4, srgb,
                                                 kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big);
    if (!context) {
        CGImageRelease(cut);
        return false;
    }
    CGContextDrawImage(context, CGRectMake(0, 0, size.width, size.height), cut);
    if (watermark)
        FaceDrawWatermark(context, *watermark, size);
    CGImageRef rendered = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    CGImageRelease(cut);
    tile->setColorProfile(profile);
    tile->setSize(CGSizeMake(CGFloat(width), CGFloat(height)));
    tile->setCGImage(rendered);
    CGImageRelease(rendered);
    Ref<NSString> path = tile->fileInfo().path(kKRPathResolveWithUI);
    if (!path || !rendered)
        return false;
    // A failed write answers NO: the tile workflow logs it and the face keeps no stale file.
    if (tile->exportWithFallback(path, nullptr, nullptr) != 0)
        return false;
    FilePath::copyParentPermissionsForPath(tile->fileInfo().path(kKRPathResolveWithUI));
    return true;
}
