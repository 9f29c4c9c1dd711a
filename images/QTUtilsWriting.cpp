// Writing rasters and graphics worlds to image files: the pixels encoded by
// the JPEG codec, the record's EXIF items with an embedded thumbnail, and the
// colour profile.
#include "images/ImageContainer.h"
#include "images/ImageMetadataIO.h"
#include "images/ImageUserData.h"
#include "images/KRJPEGCodec.h"
#include "images/KRThumbRender.h"
#include "images/QTUtils.h"
#include "model/KRImageServices.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSLog.h"

#include <sys/stat.h>

#include <cmath>
#include <memory>

namespace {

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

// The graphics world as JPEG bytes with the record's EXIF items (none
// without a record), an embedded thumbnail and the ICC profile when given.
bool encode(CGContextRef gworld, int32_t quality, ImageUserData *userData, const Ref<NSData> &icc,
            std::vector<uint8_t> &jpeg)
{
    KRPixelRaster raster;
    if (!rasterOfGWorld(gworld, raster))
        return false;
    std::vector<uint8_t> profile;
    if (icc) {
        auto bytes = static_cast<const uint8_t *>(icc->bytes());
        profile.assign(bytes, bytes + icc->length());
    }
    const KRPixels pixels{raster.bytes.data(), raster.width, raster.height, raster.rowBytes};
    if (!KREncodeJPEG(pixels, KRJPEGQualityForCodecQuality(quality), profile, jpeg))
        return false;
    const UserData empty;
    const UserData *items = userData && userData->userData() ? userData->userData() : &empty;
    return KRWriteMetadataToJPEG(jpeg, items, &pixels);
}

// A graphics world over 32-bit ARGB pixels (alpha not read).
CGContextRef gworldOver(void *pixels, size_t width, size_t height, size_t rowBytes)
{
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef gworld = CGBitmapContextCreate(pixels, width, height, 8, rowBytes, space,
                                                kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Big);
    CGColorSpaceRelease(space);
    return gworld;
}

bool folderExists(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool QTUtils::writeGWorld(CGContextRef gworld, const Ref<NSString> &path, uint32_t imageFormat, int32_t quality,
                          ImageUserData *userData, const Ref<NSData> &colorProfile)
{
    QTUtils::CallLock lock;
    if (!gworld || !path || imageFormat != kKRFormatJPEG) {
        NSLog("QTUtils:writeGWorld:error: %d"_ns, -2003);  // no exporter for the format
        return false;
    }
    if (quality < 0 || quality > kMaxQuality) {
        NSLog("QTUtils:writeGWorld:error: %d"_ns, -50);
        return false;
    }
    std::vector<uint8_t> jpeg;
    if (!encode(gworld, quality, userData, userData ? colorProfile : nullptr, jpeg) ||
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
    CGContextRef gworld = gworldOver(argb.data(), w, h, w * 4);
    if (!gworld) {
        NSLog("write24RGBData:Unable to make GWorld"_ns);
        return false;
    }
    const bool ok = writeGWorld(gworld, path, kKRFormatJPEG, kMaxQuality, userData, colorProfile);
    CGContextRelease(gworld);
    return ok;
}

// ---- The writer object

QTUtils::QTUtils(const Ref<NSString> &path, uint32_t imageFormat) : mPath(path), mImageFormat(imageFormat) {}

QTUtils::~QTUtils() { ImageContainerFree(mImageContainer); }

void QTUtils::setAllowMainThread(bool allow, char *needsToLoadOnMainFlag)
{
    mAllowMainThreadImport = allow;
    mNeedsToLoadOnMainFlag = needsToLoadOnMainFlag;
}

void QTUtils::setUserData(ImageUserData *userData) { mUserData = userData; }
void QTUtils::setColorProfile(const Ref<NSData> &profile) { mColorProfile = profile; }

void QTUtils::setRasterInfo(void *raster, CGSize imageSize, int32_t rasterRowBytes)
{
    if (!mImageContainer && !(mImageContainer = ImageContainerCreate()))
        return;
    mImageContainer->raster = raster;
    mImageContainer->size = imageSize;
    mImageContainer->rowBytes = rasterRowBytes;
}

int32_t QTUtils::exportQT()
{
    mBytesWritten = 0;
    const ImageContainer *c = mImageContainer;
    const double width = c ? std::trunc(c->size.width) : 0, height = c ? std::trunc(c->size.height) : 0;
    if (!mPath || !c || !c->raster || !(width >= 1 && height >= 1) || width * height > double(kKRMaxDecodePixels) ||
        double(c->rowBytes) < width * 4 || !folderExists(mPath->fileSystemRepresentation()))
        return -50;
    if (mImageFormat != kKRFormatJPEG)
        return -2003;  // no encoder for the format
    CGContextRef gworld = gworldOver(c->raster, size_t(width), size_t(height), size_t(c->rowBytes));
    if (!gworld)
        return -50;
    std::vector<uint8_t> jpeg;
    const bool encoded = encode(gworld, kMaxQuality, mUserData.get(), mColorProfile, jpeg);
    CGContextRelease(gworld);
    if (!encoded)
        return -50;
    if (!kr::fs::writeFileAtomically(mPath->fileSystemRepresentation(), jpeg.data(), jpeg.size()))
        return -36;
    mBytesWritten = uint32_t(jpeg.size());
    return 0;
}

int32_t QTUtils::threadsafeExport(const Ref<NSString> &path, uint32_t imageFormat, void *raster,
                                  int32_t rasterRowBytes, CGSize imageSize, ImageUserData *userData,
                                  const Ref<NSData> &colorProfile, bool allowMainThreadImport,
                                  char *needsToLoadOnMainFlag, uint32_t *bytesWritten)
{
    auto writer = makeRef<QTUtils>(path, imageFormat);
    writer->setAllowMainThread(allowMainThreadImport, needsToLoadOnMainFlag);
    writer->setRasterInfo(raster, imageSize, rasterRowBytes);
    writer->setUserData(userData);
    writer->setColorProfile(colorProfile);
    const int32_t status = writer->exportQT();
    if (bytesWritten)
        *bytesWritten = writer->bytesWritten();
    return status;
}
