// Writing rasters and graphics worlds to image files: the pixels encoded by
// the JPEG codec, the record's EXIF items with an embedded thumbnail, and the
// colour profile.
#include "images/ImageMetadataIO.h"
#include "images/ImageUserData.h"
#include "images/KRJPEGCodec.h"
#include "images/KRThumbRender.h"
#include "images/QTUtils.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSLog.h"

#include <memory>

namespace {

constexpr uint32_t kJPEGFormat = 0x4A504547;  // 'JPEG'
constexpr int32_t kMaxQuality = 1023;

// The graphics world's pixels in the codec's layout (B, G, R, skip).
bool rasterOfGWorld(CGContextRef gworld, KRPixelRaster &raster)
{
    CGImageRef image = CGBitmapContextCreateImage(gworld);
    if (!image)
        return false;
    const bool ok = KRDrawImageInto(image, int(CGImageGetWidth(image)), int(CGImageGetHeight(image)), 0, false,
                                    CGImageGetColorSpace(image),
                                    kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little, 0, raster);
    CGImageRelease(image);
    return ok;
}

bool encode(CGContextRef gworld, int32_t quality, ImageUserData *userData, const Ref<NSData> &colorProfile,
            std::vector<uint8_t> &jpeg)
{
    KRPixelRaster raster;
    if (!rasterOfGWorld(gworld, raster))
        return false;
    std::vector<uint8_t> icc;
    if (userData && colorProfile) {
        auto bytes = static_cast<const uint8_t *>(colorProfile->bytes());
        icc.assign(bytes, bytes + colorProfile->length());
    }
    if (!KREncodeJPEG({raster.bytes.data(), raster.width, raster.height, raster.rowBytes},
                      KRJPEGQualityForCodecQuality(quality), icc, jpeg))
        return false;
    const UserData empty;
    const UserData *items = userData && userData->userData() ? userData->userData() : &empty;
    return KRWriteMetadataToJPEG(jpeg, items, true);
}

}  // namespace

bool QTUtils::writeGWorld(CGContextRef gworld, const Ref<NSString> &path, uint32_t imageFormat, int32_t quality,
                          ImageUserData *userData, const Ref<NSData> &colorProfile)
{
    QTUtils::CallLock lock;
    if (!gworld || !path || imageFormat != kJPEGFormat) {
        NSLog("QTUtils:writeGWorld:error: %d"_ns, -2003);  // no exporter for the format
        return false;
    }
    if (quality < 0 || quality > kMaxQuality) {
        NSLog("QTUtils:writeGWorld:error: %d"_ns, -50);
        return false;
    }
    std::vector<uint8_t> jpeg;
    if (!encode(gworld, quality, userData, colorProfile, jpeg) ||
        !kr::fs::writeFileAtomically(path->fileSystemRepresentation(), jpeg.data(), jpeg.size())) {
        NSLog("QTUtils:writeGWorld:error: %d"_ns, -1);
        return false;
    }
    return true;
}

bool QTUtils::write24RGBData(const Ref<NSData> &data, NSRect rect, const Ref<NSString> &path,
                             ImageUserData *userData, const Ref<NSData> &colorProfile)
{
    const NSRect bounds = NSIntegralRect(rect);
    const double width = bounds.size.width, height = bounds.size.height;
    if (!data || !(width >= 1 && height >= 1) || width * height > double(kKRMaxDecodePixels) ||
        data->length() / 3 < size_t(width) * size_t(height)) {
        NSLog("write24RGBData:Unable to make GWorld"_ns);
        return false;
    }
    const size_t w = size_t(width), h = size_t(height), pixels = w * h;
    std::vector<uint8_t> argb(pixels * 4, 0);
    auto rgb = static_cast<const uint8_t *>(data->bytes());
    for (size_t i = 0; i < pixels; ++i) {  // A (0), R, G, B
        argb[i * 4 + 1] = rgb[i * 3];
        argb[i * 4 + 2] = rgb[i * 3 + 1];
        argb[i * 4 + 3] = rgb[i * 3 + 2];
    }
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef gworld = CGBitmapContextCreate(argb.data(), w, h, 8, w * 4, space,
                                                kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Big);
    CGColorSpaceRelease(space);
    if (!gworld) {
        NSLog("write24RGBData:Unable to make GWorld"_ns);
        return false;
    }
    const bool ok = writeGWorld(gworld, path, kJPEGFormat, kMaxQuality, userData, colorProfile);
    CGContextRelease(gworld);
    return ok;
}
