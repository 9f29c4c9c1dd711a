#include "support/SupportBase.h"
#include "images/KRImageReader.h"

#include "images/KRImageIO.h"
#include "images/KRJPEGCodec.h"
#include "images/KRThumbRender.h"
#include "images/QTUtils.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/ImageIO.h"

#include <cmath>
#include <limits>
#include <cstdlib>
#include <iterator>

namespace {

// The long side a decode is asked for, in whole pixels (rounded up when
// asked): 0 for a size that is not a number or not positive, at most the
// largest int for a huge one.
int longSideOf(CGSize size, bool roundUp) {
    const double side = std::max(size.width, size.height);
    if (!(side > 0)) return 0;
    const double whole = roundUp ? std::ceil(side) : std::floor(side);
    return whole >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(whole);
}

constexpr uint32_t kTIFF = FourCC("TIFF"), kJP2 = FourCC("JP2 ");

// The decoded picture of the file at about the wanted size, and its full size.
CGImageRef decodeFile(const KRImageImportRequest &request, CGSize &full, bool &imageIOPath) {
    std::vector<uint8_t> bytes;
    if (!KRReadFileBytes(request.path, bytes)) return nullptr;
    imageIOPath = request.isRAW || request.format == kTIFF || request.format == kJP2;
    if (request.isRAW) {
        Ref<NSString> version = request.rawMethodVersion;
        CGImageRef image = KRDecodeRAW(request.path, request.targetSize.width > 0, &version, nullptr);
        if (image) full = CGSize{CGFloat(CGImageGetWidth(image)), CGFloat(CGImageGetHeight(image))};
        return image;
    }
    if (KRIsJPEGData(bytes.data(), bytes.size())) {
        const int longSide = longSideOf(request.targetSize, false);
        auto *decoded = new KRDecodedJPEG;
        CGImageRef image = nullptr;
        if (KRDecodeJPEG(bytes.data(), bytes.size(), longSide, *decoded)) {
            full = CGSize{CGFloat(decoded->fullWidth), CGFloat(decoded->fullHeight)};
            image = CGImageRetain(decoded->image);
        }
        delete decoded;
        return image;
    }
    const int longSide = longSideOf(request.targetSize, true);
    CGImageRef image = KRCreateImageFromSourceBytes(bytes, longSide, &full);
    if (!image && QTUtils::isMovieImageFormat(request.format)) {
        image = QTUtils::createMoviePosterImage(request.path);
        if (image) full = CGSize{CGFloat(CGImageGetWidth(image)), CGFloat(CGImageGetHeight(image))};
    }
    return image;
}

}  // namespace

bool KRReadFileBytes(const Ref<NSString> &path, std::vector<uint8_t> &bytes) {
    bytes.clear();
    return path && kr::fs::readFile(kr::toStdString(path), bytes) && !bytes.empty();
}

CGImageRef KRCreateImageFromSourceBytes(const std::vector<uint8_t> &bytes, int longSide, CGSize *full) {
    CGImageSourceRef source = CGImageSourceCreateWithData(NSData::dataWithBytes(bytes.data(), bytes.size()), nullptr);
    auto properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
    CGImageRef image = nullptr;
    if (properties) {
        auto number = [&](const NSStringConstant &key) {
            auto n = kr_cast<NSNumber>(properties->objectForKey(key));
            return n ? CGFloat(n->doubleValue()) : CGFloat(0);
        };
        if (full) *full = CGSize{number(kCGImagePropertyPixelWidth), number(kCGImagePropertyPixelHeight)};
        auto options = longSide > 0 ? NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(longSide),
                                                                        kCGImageSourceThumbnailMaxPixelSize)
                                    : nullptr;
        image = options ? CGImageSourceCreateThumbnailAtIndex(source, 0, options)
                        : CGImageSourceCreateImageAtIndex(source, 0, nullptr);
    }
    CGImageSourceRelease(source);
    return image;
}

CGSize KRRasterSizeForTarget(CGSize full, CGSize target, bool mayEnlarge) {
    if (!(target.width > 1.0f / 32768) || full.width <= 0 || full.height <= 0) return full;
    double a = double(full.width) / full.height, t = double(target.width) / target.height;
    CGSize size = full;
    if (a >= 1 && a > t) {
        if (mayEnlarge || full.width > target.width)
            size = CGSize{target.width, CGFloat(std::round(target.width / a))};
    } else if (mayEnlarge || full.height > target.height) {
        size = CGSize{CGFloat(std::round(a * target.height)), target.height};
    }
    return size;
}

float KRRotationForOrientation(int32_t orientation) {
    switch (orientation) {
    case 6: return -90;
    case 8: return 90;
    case 3: return 180;
    default: return 0;
    }
}

bool KRImportImage(const KRImageImportRequest &request, KRImageImportResult &result) {
    CGSize full{0, 0};
    bool imageIOPath = false;
    CGImageRef decoded = decodeFile(request, full, imageIOPath);
    if (!decoded) return false;
    CGSize size = KRRasterSizeForTarget(full, request.targetSize, imageIOPath);
    int w = std::max(1, int(size.width)), h = std::max(1, int(size.height));
    if (uint64_t(w) * uint64_t(h) > kKRMaxDecodePixels) {
        CGImageRelease(decoded);
        return false;
    }
    KRPixelRaster raster;
    size_t rowBytes = (size_t(w) * 4 + 15) & ~size_t(15);
    CGColorSpaceRef space = CGColorSpaceRetain(CGImageGetColorSpace(decoded));
    bool drawn = KRDrawImageInto(decoded, w, h, 0, false, space, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big,
                                 rowBytes, raster);
    CGImageRelease(decoded);
    if (!drawn) return CGColorSpaceRelease(space), false;
    result.image = KRImageCreateWithPixels(std::move(raster.bytes), size_t(w), size_t(h), 32, rowBytes, space,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big);
    result.size = CGSize{CGFloat(w), CGFloat(h)};
    result.fullSize = full;
    if (!request.loadingThumb) {
        auto metadata = ImageUserData::imageUserDataFromFileAtPath(request.path);
        result.metadata = metadata;
        if (request.autoRotate && metadata) result.rotation = KRRotationForOrientation(metadata->orientation());
        auto icc = KRColorSpaceCopyICCProfile(space);
        if (!icc.empty()) result.colorProfile = NSData::dataWithBytes(icc.data(), icc.size());
    }
    CGColorSpaceRelease(space);
    if (QTUtils::isMovieImageFormat(request.format)) result.duration = float(QTUtils::movieDurationSeconds(request.path));
    return result.image != nullptr;
}

Ref<NSString> KRFixCRWDate(const Ref<NSString> &date) {
    std::string text = kr::toStdString(date);
    size_t first = text.find(':'), second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) return date;
    long month = std::strtol(text.substr(first + 1, second - first - 1).c_str(), nullptr, 10);
    return NSSTR(text.substr(0, first + 1) + std::to_string(month + 1) + text.substr(second));
}
