#include "images/Thumbnailer.h"

#include "images/ImageMetadataIO.h"
#include "images/KRImageReader.h"
#include "images/KRJPEGCodec.h"
#include "images/QTUtils.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/ImageIO.h"
#include "Utils/FilePath.h"
#include "Utils/PreferenceKeys.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cmath>
#include <cstdio>

KR_DEFINE_CLASS(Thumbnailer, NSObject)

namespace {


// Scales size down (never up) to fit within limit, keeping its aspect.
CGSize fitWithin(CGSize size, CGSize limit) {
    if (limit.width <= 0 || limit.height <= 0 || size.width <= 0 || size.height <= 0) return size;
    double scale = std::min(double(limit.width) / size.width, double(limit.height) / size.height);
    if (scale >= 1) return size;
    return CGSize{CGFloat(size.width * scale), CGFloat(size.height * scale)};
}

int wholePixels(CGFloat v) { return std::max(1, int(std::floor(double(v) + 0.001))); }

}  // namespace

struct Thumbnailer::Source {
    KRDecodedJPEG decoded;
    CGSize natural{0, 0};
    std::unique_ptr<UserData> fileItems;  // the metadata of a source other than JPEG bytes
    Ref<ImageUserData> userData;          // the source's metadata as rewritten
};

namespace {

// A source file in any readable format: JPEG through libjpeg, RAW through
// the RAW decoder process, movies by their first frame, the rest through the
// image sources.
bool decodeFile(const Ref<NSString> &path, const std::vector<uint8_t> &file, int longSide, KRDecodedJPEG &out,
                std::unique_ptr<UserData> &items) {
    if (KRIsJPEGData(file.data(), file.size())) return KRDecodeJPEG(file.data(), file.size(), longSide, out);
    uint32_t format = QTUtils::getImageFormatForExtension(path->pathExtension());
    CGImageRef image = nullptr;
    if (QTUtils::isRawImageFormat(format, path)) {
        image = KRDecodeRAW(path, longSide > 0, nullptr, nullptr);
    } else if (QTUtils::isMovieImageFormat(format)) {
        image = QTUtils::createMoviePosterImage(path);
    } else {
        CGSize full{0, 0};
        image = KRCreateImageFromSourceBytes(file, longSide, &full);
        out.fullWidth = int(full.width), out.fullHeight = int(full.height);
        items = KRUserDataFromFile(path);
    }
    if (!image) return false;
    out.image = image;
    if (out.fullWidth <= 0) out.fullWidth = int(CGImageGetWidth(image)), out.fullHeight = int(CGImageGetHeight(image));
    out.icc = KRColorSpaceCopyICCProfile(CGImageGetColorSpace(image));
    return true;
}

}  // namespace

Thumbnailer::Thumbnailer() : mOutputExtension("jpg"_ns) { MessageSenderInit(&mMessageSender); }

Thumbnailer::~Thumbnailer() {
    MessageSenderDispose(&mMessageSender);
    delete mJobQueue;
}

void Thumbnailer::setMax(uint32_t maxBytes, uint32_t width, uint32_t height) {
    mMaxFileBytes = maxBytes;
    mMaxBounds = CGRect{{0, 0}, {CGFloat(width), CGFloat(height)}};
}

int16_t Thumbnailer::orientationForRotation(float degrees) {
    double t = std::fmod(double(degrees), 360.0);
    if (t <= -180) t += 360;
    if (t > 180) t -= 360;
    if (t > 89.99999988 && t < 90.00000012) return 6;
    if (t > -90.00000012 && t < -89.99999988) return 8;
    if (t > 179.9999998 && t < 180.0000001) return 3;
    return 1;
}

int32_t Thumbnailer::compressionQualityForCode(int32_t code) const {
    auto fromDefaults = [](const char *key, int32_t missing) {
        id value = NSUserDefaults::standardUserDefaults()->objectForKey(NSSTR(key));
        return value ? int32_t(NSUserDefaults::standardUserDefaults()->integerForKey(NSSTR(key))) : missing;
    };
    switch (code) {
    case 1: return 768;
    case 2: return fromDefaults("WebImageQuality", 528);
    case 3: return fromDefaults("WebThumbnailQuality", 528);
    case 6: return mMaxFileBytes ? 992 : 1023;
    default: return 512;
    }
}

Thumbnailer::Output Thumbnailer::outputForCode(int32_t code) const {
    Output output;
    output.compressionQuality = compressionQualityForCode(code);
    output.metadata = code != 1 && !mMaxFileBytes;
    output.embeddedThumbnail = code != 1 && code != 2 && code != 3 && !mMaxFileBytes;
    return output;
}

// Metadata, rotation and the fitted size of the copy.
void Thumbnailer::prepare(Source &source) {
    source.userData = mUserData ? mUserData : ImageUserData::imageUserData();
    if (source.fileItems) source.userData->setUserDataNoCopy(std::move(source.fileItems));
    if (!source.decoded.exif.empty()) {
        if (auto list = KRUserDataFromExif(source.decoded.exif.data(), source.decoded.exif.size()))
            source.userData->setUserDataNoCopy(std::move(list));
    }
    mMirror = false;
    if (mAutoRotate && mUserData) {
        struct Turn {
            float original, rotation;
            bool mirror;
        };
        static const Turn turns[9] = {{0, 0, false},  {0, 0, false},    {0, 0, true},     {-180, 180, false},
                                      {-180, 180, true}, {90, -90, true}, {-90, 90, false}, {-90, 90, true},
                                      {90, -90, false}};
        int16_t o = source.userData->orientation();
        if (o >= 1 && o <= 8) {
            mOriginalRotation += turns[o].original;
            mRotation += turns[o].rotation;
            mMirror = turns[o].mirror;
        }
    }
    source.userData->setOrientation(orientationForRotation(mOriginalRotation + mRotation), true);
    mImageBounds = CGRect{{0, 0}, source.natural};
    bool quarter = KRIsQuarterTurn(mRotation);
    mLastImageSize = quarter ? CGSize{source.natural.height, source.natural.width} : source.natural;
    // The limits turn with the source: a portrait source fits portrait limits.
    CGSize limit = mMaxBounds.size, natural = source.natural;
    bool sourcePortrait = natural.height > natural.width, limitPortrait = limit.height > limit.width;
    CGSize fitted;
    if (sourcePortrait == limitPortrait) fitted = fitWithin(natural, limit);
    else {
        fitted = fitWithin(CGSize{natural.height, natural.width}, limit);
        std::swap(fitted.width, fitted.height);
    }
    CGSize whole{CGFloat(wholePixels(fitted.width)), CGFloat(wholePixels(fitted.height))};
    mLastThumbSize = quarter ? CGSize{whole.height, whole.width} : whole;
}

bool Thumbnailer::encode(const KRPixelRaster &raster, const Source &source, const Output &output,
                         std::vector<uint8_t> &bytes) {
    KRPixels pixels{raster.bytes.data(), raster.width, raster.height, raster.rowBytes};
    const auto &icc = source.decoded.icc;
    int quality = KRJPEGQualityForCodecQuality(output.compressionQuality);
    if (mOutputFormat != kKRFormatJPEG) return encodeOther(raster, source, bytes);
    if (mMaxFileBytes) return KREncodeJPEGWithin(pixels, quality, mMaxFileBytes, icc, bytes);
    if (!KREncodeJPEG(pixels, quality, icc, bytes)) return false;
    if (output.metadata)
        KRWriteMetadataToJPEG(bytes, source.userData->userData(), output.embeddedThumbnail ? &pixels : nullptr);
    return true;
}

// PNG and TIFF copies (no byte target).
bool Thumbnailer::encodeOther(const KRPixelRaster &raster, const Source &source, std::vector<uint8_t> &bytes) {
    CGColorSpaceRef space = CGImageGetColorSpace(source.decoded.image);
    CGContextRef context = CGBitmapContextCreate(const_cast<uint8_t *>(raster.bytes.data()), size_t(raster.width),
                                                 size_t(raster.height), 8, raster.rowBytes, space,
                                                 kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGImageRef image = context ? CGBitmapContextCreateImage(context) : nullptr;
    CGContextRelease(context);
    bool ok = false;
    if (image && mOutputFormat == FourCC("PNGf")) {
        ok = KRImageCopyPNGData(image, bytes);
    } else if (image && mOutputFormat == FourCC("TIFF")) {
        auto data = NSMutableData::data();
        CGImageDestinationRef destination = CGImageDestinationCreateWithData(data, kUTTypeTIFF, 1, nullptr);
        CGImageDestinationAddImage(destination, image, nullptr);
        ok = CGImageDestinationFinalize(destination);
        CGImageDestinationRelease(destination);
        auto p = static_cast<const uint8_t *>(data->bytes());
        if (ok) bytes.assign(p, p + data->length());
    }
    CGImageRelease(image);
    return ok;
}

bool Thumbnailer::convert(Source &source, const Output &output, std::vector<uint8_t> &bytes, CGImageRef *picture) {
    prepare(source);
    CGColorSpaceRef space = CGImageGetColorSpace(source.decoded.image);
    const CGBitmapInfo layout = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
    KRPixelRaster raster;
    if (!KRDrawImageInto(source.decoded.image, int(mLastThumbSize.width), int(mLastThumbSize.height), mRotation,
                         mMirror, space, layout, 0, raster))
        return false;
    if (mUserData && mUserData != source.userData) mUserData->setUserData(source.userData->userData());
    bool ok = encode(raster, source, output, bytes) && !bytes.empty();
    if (!ok) NSLog("Thumbnailer: export failed"_ns);
    if (ok && picture)
        *picture = KRImageCreateWithPixels(std::move(raster.bytes), size_t(raster.width), size_t(raster.height), 32,
                                           raster.rowBytes, space, layout);
    return ok && (!picture || *picture);
}

namespace {

// The decode size that keeps the copy sharp: twice its long side, at least 256.
int decodeLongSide(CGSize limit) {
    if (limit.width <= 0 || limit.height <= 0) return 0;
    return std::max(256, int(2 * std::max(limit.width, limit.height)));
}

}  // namespace

bool Thumbnailer::createThumbnailFromJPEG(const HandleData *jpeg, Handle handle) {
    if (!jpeg || !jpeg->data || jpeg->size <= 0) {
        NSLog("Unable to import from image: %x"_ns, (unsigned long)(uintptr_t)jpeg);
        return false;
    }
    return createThumbnailRecordsFromJPEG(jpeg->data, size_t(jpeg->size), handle, nullptr);
}

bool Thumbnailer::createThumbnailRecordsFromJPEG(const uint8_t *bytes, size_t size, Handle handle,
                                                 std::vector<uint8_t> *argb64) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mQuality != 5) mQuality = 6;
    Source source;
    // Both records at once: the library's 128-pixel copy and the 64-pixel
    // square are drawn through a filtered scale from at least their long side.
    int decodeSide = argb64 ? std::max(128, int(std::max(mMaxBounds.size.width, mMaxBounds.size.height)))
                            : decodeLongSide(mMaxBounds.size);
    if (!bytes || !KRDecodeJPEG(bytes, size, decodeSide, source.decoded, true)) {
        NSLog("Unable to import from image: %x"_ns, (unsigned long)(uintptr_t)bytes);
        return false;
    }
    source.natural = CGSize{CGFloat(source.decoded.fullWidth), CGFloat(source.decoded.fullHeight)};
    std::vector<uint8_t> out;
    if (!handle || !convert(source, outputForCode(mQuality), out)) return false;
    *handle = std::move(out);
    if (!argb64) return true;
    // Scaled in the picture's own space, then matched into generic RGB.
    static const std::vector<uint8_t> generic = [] {
        CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
        auto icc = KRColorSpaceCopyICCProfile(space);
        CGColorSpaceRelease(space);
        return icc;
    }();
    CGColorSpaceRef space = CGImageGetColorSpace(source.decoded.image);
    KRPixelRaster square;
    if (!KRDrawImageInto(source.decoded.image, 64, 64, 0, false, space,
                         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big, 256, square) ||
        !KRConvertARGBPixels(square.bytes.data(), 64 * 64, KRColorSpaceCopyICCProfile(space), generic))
        return false;
    *argb64 = std::move(square.bytes);
    return true;
}

bool Thumbnailer::createThumbnailFromJPEGData(Handle jpeg, Handle handle) {
    if (!jpeg) return false;
    HandleData holder{jpeg, jpeg->data(), int32_t(jpeg->size())};
    return createThumbnailFromJPEG(&holder, handle);
}

bool Thumbnailer::createThumbnailFromJPEG(const HandleData *jpeg, const Ref<NSString> &dest) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    std::vector<uint8_t> bytes;
    if (!createThumbnailFromJPEG(jpeg, &bytes)) return false;
    return writeBytes(bytes, dest);
}

bool Thumbnailer::writeBytes(const std::vector<uint8_t> &bytes, const Ref<NSString> &dest) {
    // A sibling file renamed over the destination: a failure leaves it untouched.
    if (!NSData::dataWithBytes(bytes.data(), bytes.size())->writeToFile(dest, true)) {
        NSLog("Unable to export %@"_ns, dest);
        return false;
    }
    return true;
}

bool Thumbnailer::createThumbnail(const Ref<NSString> &sourcePath, const Ref<NSString> &dest) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    std::vector<uint8_t> bytes;
    return createThumbnail(sourcePath, bytes, nullptr) && writeBytes(bytes, dest);
}

bool Thumbnailer::createThumbnail(const Ref<NSString> &sourcePath, std::vector<uint8_t> &bytes, CGImageRef *picture) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mQuality != 2 && mQuality != 3 && mQuality != 5) mQuality = 6;
    return convertFile(sourcePath, ThumbnailerOptions{mOutputFormat, -1, 0, 0, 0, -1}, bytes, picture);
}

bool Thumbnailer::createThumbnail(const Ref<NSString> &sourcePath, const Ref<NSString> &dest,
                                  const ThumbnailerOptions &options) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    std::vector<uint8_t> bytes;
    return convertFile(sourcePath, options, bytes, nullptr) && writeBytes(bytes, dest);
}

bool Thumbnailer::convertFile(const Ref<NSString> &sourcePath, const ThumbnailerOptions &options,
                              std::vector<uint8_t> &bytes, CGImageRef *picture) {
    std::vector<uint8_t> file;
    Source source;
    if (!FilePath::doesFileExist(sourcePath) || !KRReadFileBytes(sourcePath, file) ||
        !decodeFile(sourcePath, file, decodeLongSide(mMaxBounds.size), source.decoded, source.fileItems)) {
        NSLog("Unable to import %@"_ns, sourcePath);
        return false;
    }
    source.natural = CGSize{CGFloat(source.decoded.fullWidth), CGFloat(source.decoded.fullHeight)};
    Output output = outputForCode(mQuality);
    if (options.quality >= 0) {  // the options record decides instead of the code
        output.compressionQuality = options.quality == 2 ? 768 : options.quality == 3 ? 1023 : options.quality == 0 ? 256 : 512;
        output.metadata = (options.flags & 1) && !mMaxFileBytes;
        output.embeddedThumbnail = options.outputFormat != FourCC("PNGf") && !mMaxFileBytes;
    }
    uint32_t format = mOutputFormat;
    mOutputFormat = options.outputFormat;
    bool ok = convert(source, output, bytes, picture);
    mOutputFormat = format;
    return ok;
}

bool Thumbnailer::copyUserDataFromPath(const Ref<NSString> &sourcePath, const Ref<NSString> &toPath) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!FilePath::doesFileExist(sourcePath)) return NSLog("Unable to import %@"_ns, sourcePath), false;
    if (!FilePath::doesFileExist(toPath)) return NSLog("Unable to import %@"_ns, toPath), false;
    // The metadata is rewritten in place of a temporary copy, which then
    // replaces the destination in one rename.
    if (!KRCopyMetadata(sourcePath, toPath)) {
        NSLog("failed trying to rename %@"_ns, toPath->stringByAppendingString(".tmp"_ns));
        return false;
    }
    return true;
}

Ref<ImageUserData> Thumbnailer::userDataForSrc(const Ref<NSString> &path) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    auto record = ImageUserData::imageUserDataFromFileAtPath(path);
    return record ? record : ImageUserData::imageUserData();
}

bool Thumbnailer::retrieveMetadata(const Ref<NSString> &path, Ref<ImageUserData> *userData) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!FilePath::doesFileExist(path)) return NSLog("Unable to import %@"_ns, path), false;
    auto record = ImageUserData::imageUserDataFromFileAtPath(path);
    if (userData) *userData = record ? record : ImageUserData::imageUserData();
    return true;
}

Ref<NSData> Thumbnailer::retrieveColorProfile(const Ref<NSString> &path) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!FilePath::doesFileExist(path)) return NSLog("Unable to import %@"_ns, path), nullptr;
    return KRReadColorProfile(path);
}
