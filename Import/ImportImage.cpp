#include "Import/ImportImage.h"

#include "Import/ImportIO.h"
#include "images/ImageMetadataIO.h"
#include "images/KRImageReader.h"
#include "images/KRJPEGCodec.h"
#include "images/KRThumbRender.h"
#include "images/QTUtils.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Graphics/NSColor.h"
#include "platform/ImageIO/ImageIO.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

KR_DEFINE_CLASS(ImportResource, NSObject)
KR_DEFINE_CLASS(ImportImage, NSObject)

// ---------------------------------------------------------------- resources

Ref<ImportResource> ImportResource::importResourceWithNSData(const Ref<NSData> &data,
                                                             const Ref<NSString> &sourcePath) {
    auto resource = makeRef<ImportResource>();
    resource->mNSData = data;
    resource->mSourcePath = sourcePath;
    resource->mSize = data ? data->length() : 0;
    return resource;
}

Ref<ImportResource> ImportResource::importResourceWithHandle(const Ref<NSData> &handle, uint64_t size) {
    auto resource = makeRef<ImportResource>();
    resource->mHandle = handle;
    resource->mSize = handle ? std::min<uint64_t>(size, handle->length()) : 0;
    return resource;
}

Ref<ImportResource> ImportResource::importResourceWithData(std::vector<uint8_t> buffer, uint64_t size) {
    auto resource = makeRef<ImportResource>();
    resource->mSize = std::min<uint64_t>(size, buffer.size());
    resource->mData = std::move(buffer);
    return resource;
}

const uint8_t *ImportResource::pointerToData() const {
    if (mNSData) return mNSData->bytes();
    if (mHandle) return mHandle->bytes();
    return mData.empty() ? nullptr : mData.data();
}

void ImportResource::convertToData(const Ref<NSString> &path) {
    if (!mHandle) return;
    mNSData = mHandle;
    mSourcePath = path;
}

// ---------------------------------------------------------------- helpers

namespace {

constexpr uint32_t kARGB = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big;
constexpr float kNoTurn = 1.1920928955078125e-7f;

CGColorSpaceRef srgbSpace() {
    static CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    return space;
}

Ref<NSData> profileOf(CGColorSpaceRef space) {
    auto icc = KRColorSpaceCopyICCProfile(space);
    return icc.empty() ? nullptr : NSData::dataWithVector(std::move(icc));
}

// Metadata readers go one at a time (under the image-call lock).
std::unique_ptr<UserData> metadataOfBytes(const uint8_t *bytes, size_t size) {
    QTUtils::CallLock lock;
    return KRUserDataFromBytes(bytes, size);
}

std::unique_ptr<UserData> metadataOfExif(const std::vector<uint8_t> &exif) {
    QTUtils::CallLock lock;
    return KRUserDataFromExif(exif.data(), exif.size());
}

Ref<ImageUserData> userDataOf(std::unique_ptr<UserData> list) {
    if (!list) return nullptr;
    auto record = makeRef<ImageUserData>();
    record->setUserDataNoCopy(std::move(list));
    return record;
}

// The picture's size from its header, without decoding pixels.
CGSize headerSize(const Ref<NSData> &bytes) {
    int width = 0, height = 0;
    if (KRReadJPEGSize(bytes->bytes(), bytes->length(), &width, &height)) return CGSize{CGFloat(width), CGFloat(height)};
    CGImageSourceRef source = CGImageSourceCreateWithData(bytes, nullptr);
    auto properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
    CGImageSourceRelease(source);
    if (!properties) return CGSize{0, 0};
    auto number = [&](const NSStringConstant &key) {
        auto n = kr_cast<NSNumber>(properties->objectForKey(key));
        return n ? CGFloat(n->doubleValue()) : CGFloat(0);
    };
    return CGSize{number(kCGImagePropertyPixelWidth), number(kCGImagePropertyPixelHeight)};
}

bool isRawFormat(uint32_t format, const Ref<NSString> &path) { return QTUtils::isRawImageFormat(format, path); }

}  // namespace

// ---------------------------------------------------------------- images

ImportImage::ImportImage(uint32_t imageFormat) : mImageFormat(imageFormat) {}

ImportImage::~ImportImage() { CGImageRelease(mImageRef); }

CGSize ImportImage::imageSizeToScaleToSize(CGSize size, float s) {
    const float width = float(size.width), height = float(size.height);
    if (width > height) return CGSize{s, std::roundf(height / (width / s))};
    return CGSize{std::roundf(width / (height / s)), s};
}

// The raster's layout: rows of whole 16-byte blocks; refused above 2^28
// pixels or 4 GiB. The drawing below takes the memory.
bool ImportImage::allocateRaster() {
    if (!(mImageWidth >= 1 && mImageHeight >= 1) ||
        uint64_t(mImageWidth) * uint64_t(mImageHeight) > kMaxPixels)
        return false;
    const uint64_t rowBytes = (uint64_t(mImageWidth) * uint64_t(mPixelDepth / mComponentDepth) + 15) & ~uint64_t(15);
    const uint64_t size = uint64_t(mImageHeight) * rowBytes;
    if (size > UINT32_MAX) return false;
    mRowBytes = uint32_t(rowBytes);
    mRasterSize = uint32_t(size);
    return true;
}

// Draws the picture over the whole raster (scaling it), turned clockwise by
// `rotation` degrees, in the given colour space.
bool ImportImage::drawImage(CGImageRef image, float rotation, CGColorSpaceRef space) {
    if (!allocateRaster()) return false;
    KRPixelRaster out;
    try {
        if (!KRDrawImageInto(image, int(mImageWidth), int(mImageHeight), rotation, false, space, kARGB, mRowBytes,
                             out))
            return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
    mRaster = std::move(out.bytes);
    CGImageRelease(mImageRef);
    mImageRef = nullptr;
    return mRaster.size() == mRasterSize;
}

// The decoded picture into the raster at the target size, in its own colour
// space when that is an RGB one (sRGB otherwise).
bool ImportImage::decodeFrom(CGImageRef decoded, CGSize natural, float scaleToSize, CGColorSpaceRef space) {
    if (!decoded) return false;
    if (natural.width <= 0 || natural.height <= 0)
        natural = CGSize{CGFloat(CGImageGetWidth(decoded)), CGFloat(CGImageGetHeight(decoded))};
    CGSize size = natural;
    if (scaleToSize != 0) size = imageSizeToScaleToSize(natural, scaleToSize);
    mImageWidth = float(size.width), mImageHeight = float(size.height);
    if (!space || CGColorSpaceGetNumberOfComponents(space) != 3) space = srgbSpace();
    CGColorSpaceRetain(space);  // the space may belong to the decoded picture
    const bool drawn = drawImage(decoded, 0, space);
    CGImageRelease(decoded);
    if (drawn) mColorProfile = profileOf(space);
    CGColorSpaceRelease(space);
    return drawn;
}

bool ImportImage::decodeImageIO(ImportResource *resource, bool quarterSized, float scaleToSize, bool readUserData) {
    Ref<NSData> data = resource ? resource->nsData() : nullptr;
    if (!data || !resource->sourcePath() || data->length() == 0) return false;
    CGImageRef decoded = nullptr;
    if (isRawFormat(mImageFormat, resource->sourcePath())) {
        Ref<NSString> version;
        decoded = KRDecodeRAWData(data->bytes(), data->length(), quarterSized, &version, nullptr);
        mRawMethodVersion = version;
    } else {
        CGImageSourceRef source = CGImageSourceCreateWithData(data, nullptr);
        decoded = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
        CGImageSourceRelease(source);
    }
    if (!decoded) return false;
    if (readUserData) mImageUserData = userDataOf(metadataOfBytes(data->bytes(), data->length()));
    return decodeFrom(decoded, CGSize{0, 0}, scaleToSize, CGImageGetColorSpace(decoded));
}

// JPEG through libjpeg (shrunk in the decoder when only a small picture is
// wanted), the other still formats through the image sources.
bool ImportImage::decodeQT(const uint8_t *bytes, uint64_t size, float scaleToSize, bool readUserData) {
    if (!bytes || size == 0) return false;
    if (KRIsJPEGData(bytes, size)) {
        KRDecodedJPEG jpeg;
        const int minLongSide = scaleToSize > 0 ? std::max(960, int(std::ceil(scaleToSize))) : 0;
        if (!KRDecodeJPEG(bytes, size, minLongSide, jpeg)) return false;
        if (readUserData && !jpeg.exif.empty())
            mImageUserData = userDataOf(metadataOfExif(jpeg.exif));
        const CGSize natural{CGFloat(jpeg.fullWidth), CGFloat(jpeg.fullHeight)};
        return decodeFrom(CGImageRetain(jpeg.image), natural, scaleToSize, CGImageGetColorSpace(jpeg.image));
    }
    auto data = NSData::dataWithBytes(bytes, NSUInteger(size));
    CGImageSourceRef source = CGImageSourceCreateWithData(data, nullptr);
    CGImageRef decoded = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
    CGImageSourceRelease(source);
    if (!decoded) return false;
    if (readUserData) mImageUserData = userDataOf(metadataOfBytes(bytes, size_t(size)));
    return decodeFrom(decoded, CGSize{0, 0}, scaleToSize, CGImageGetColorSpace(decoded));
}

Ref<ImportImage> ImportImage::importImageFromImportResource(ImportResource *resource, uint32_t forImageFormat,
                                                            bool readUserData) {
    return importImageFromImportResource(resource, forImageFormat, 0.0f, readUserData);
}

Ref<ImportImage> ImportImage::importImageFromImportResource(ImportResource *resource, uint32_t forImageFormat,
                                                            float scaleToSize, bool readUserData) {
    if (!resource) return nullptr;
    auto image = makeRef<ImportImage>(forImageFormat);
    bool decoded = false;
    if (resource->nsData()) decoded = image->decodeImageIO(resource, false, scaleToSize, readUserData);
    else if (resource->handle())
        decoded = image->decodeQT(resource->pointerToData(), resource->size(), scaleToSize, readUserData);
    return decoded ? image : nullptr;
}

Ref<ImportImage> ImportImage::importImageFromImportResourceQuarterSized(ImportResource *resource,
                                                                        uint32_t forImageFormat, bool quarterSized,
                                                                        bool readUserData) {
    if (!resource) return nullptr;
    auto image = makeRef<ImportImage>(forImageFormat);
    bool decoded = false;
    if (resource->nsData()) decoded = image->decodeImageIO(resource, quarterSized, 0, readUserData);
    else if (resource->handle())
        decoded = image->decodeQT(resource->pointerToData(), resource->size(), 0, readUserData);
    return decoded ? image : nullptr;
}

Ref<ImportImage> ImportImage::importImageFromFile(const Ref<NSString> &path, int32_t key, uint32_t forImageFormat,
                                                  float scaleToSize, bool readUserData, bool wait) {
    ImportJobRef job = wait ? ImportIO::sharedImportIO()->waitForReadPermFromPath(path) : nullptr;
    std::vector<uint8_t> bytes;
    const bool read = KRReadFileBytes(path, bytes);
    if (job) ImportIO::sharedImportIO()->finishedReadJob(job);
    auto image = makeRef<ImportImage>(forImageFormat);
    image->mKey = key;
    if (!read || !image->decodeQT(bytes.data(), bytes.size(), scaleToSize, readUserData)) return nullptr;
    return image;
}

// The movie's first frame at its natural size, with its duration and
// position.
bool ImportImage::previewImageFromMovieFile() {
    mMovieLat = FLT_MAX;
    float lat = 0, lon = 0;
    if (QTUtils::getMovieLocation(mPath, &lat, &lon)) mMovieLat = lat, mMovieLon = lon;
    CGImageRef frame = QTUtils::createMoviePosterImage(mPath);
    if (!frame) return false;
    mMovieDuration = float(QTUtils::movieDurationSeconds(mPath));
    return decodeFrom(frame, CGSize{0, 0}, 0, CGImageGetColorSpace(frame));
}

Ref<ImportImage> ImportImage::importImageFromMovieFile(const Ref<NSString> &path, int32_t key, float scaleToSize) {
    if (!path) return nullptr;
    auto poster = makeRef<ImportImage>(0u);
    poster->mKey = key;
    poster->mPath = path;
    if (!poster->previewImageFromMovieFile()) return nullptr;
    if (scaleToSize == 0) return poster;
    auto scaled = importImageFromImportImage(poster.get(), scaleToSize, 0, true);
    if (scaled) scaled->mMovieLat = poster->mMovieLat, scaled->mMovieLon = poster->mMovieLon;
    return scaled;
}

bool ImportImage::createImageFromImportImage(ImportImage *source, float scaleToSize, float rotateTo,
                                             bool convertColor) {
    CGImageRef picture = source->imageRef();
    if (!picture) return false;
    CGColorSpaceRef space = convertColor ? nullptr : CGImageGetColorSpace(picture);
    if (!space) space = srgbSpace();
    mMovieDuration = source->mMovieDuration;
    CGSize size = source->imageSize();
    if (!(size.width > 0 && size.height > 0)) return false;
    if (scaleToSize != 0) size = imageSizeToScaleToSize(size, scaleToSize);
    const bool quarter = KRIsQuarterTurn(rotateTo);
    mImageWidth = float(quarter ? size.height : size.width);
    mImageHeight = float(quarter ? size.width : size.height);
    // The drawing layer turns clockwise; the angle here is counter-clockwise.
    const float turn = std::fabs(rotateTo) > kNoTurn ? -rotateTo : 0.0f;
    if (!drawImage(picture, turn, space)) return false;
    if (space == srgbSpace()) mColorProfile = profileOf(space);
    else setColorProfileToCopy(source->mColorProfile);
    return true;
}

Ref<ImportImage> ImportImage::importImageFromImportImage(ImportImage *image, float scaleToSize, float rotateTo,
                                                         bool convertColor) {
    if (!image) return nullptr;
    auto made = makeRef<ImportImage>(kMadeFormat);
    return made->createImageFromImportImage(image, scaleToSize, rotateTo, convertColor) ? made : nullptr;
}

Ref<ImageUserData> ImportImage::imageUserDataFromImportResource(ImportResource *resource, uint32_t forImageFormat,
                                                                CGSize *andImageSize) {
    (void)forImageFormat;
    if (andImageSize) *andImageSize = CGSize{0, 0};
    if (!resource || !resource->handle() || resource->size() == 0) return nullptr;
    Ref<NSData> bytes = resource->handle();
    if (andImageSize) *andImageSize = headerSize(bytes);
    return userDataOf(metadataOfBytes(bytes->bytes(), bytes->length()));
}

Ref<ImageUserData> ImportImage::imageUserDataFromFile(const Ref<NSString> &path, uint32_t forImageFormat,
                                                      CGSize *andImageSize) {
    (void)forImageFormat;
    if (andImageSize) *andImageSize = CGSize{0, 0};
    if (!path) return nullptr;
    ImportJobRef job = ImportIO::sharedImportIO()->waitForReadPermFromPath(path);
    auto userData = ImageUserData::imageUserDataFromFileAtPath(path);
    CGSize size{0, 0};
    if (userData) {
        std::vector<uint8_t> bytes;
        if (KRReadFileBytes(path, bytes)) size = headerSize(NSData::dataWithVector(std::move(bytes)));
    }
    ImportIO::sharedImportIO()->finishedReadJob(job);
    if (userData && andImageSize) *andImageSize = size;
    return userData;
}

void ImportImage::setColorProfileToCopy(const Ref<NSData> &profile) {
    mColorProfile = profile ? NSData::dataWithData(profile) : nullptr;
}

CGImageRef ImportImage::imageRef() {
    if (mImageRef || mRaster.empty()) return mImageRef;
    CGColorSpaceRef space = mColorProfile ? CGColorSpaceCreateWithICCProfile(mColorProfile->bytes(),
                                                                             mColorProfile->length())
                                          : nullptr;
    if (space && CGColorSpaceGetNumberOfComponents(space) > 3) {
        CGColorSpaceRelease(space);
        space = nullptr;
    }
    if (!space) space = CGColorSpaceRetain(srgbSpace());
    // Over the raster itself: the image lives no longer than the raster.
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, mRaster.data(), mRaster.size(), nullptr);
    mImageRef = CGImageCreate(size_t(mImageWidth), size_t(mImageHeight), size_t(mComponentDepth),
                              size_t(mPixelDepth), mRowBytes, space, kARGB, provider, nullptr, true,
                              kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
    return mImageRef;
}

Ref<NSImage> ImportImage::nsImage() const {
    const long width = long(mImageWidth), height = long(mImageHeight);
    auto rep = NSBitmapImageRep::imageRepWithBitmapDataPlanes(width, height, 8, 4, true, Ref<NSString>(NSCalibratedRGBColorSpace),
                                                              0, width * 4);
    if (!rep || mRaster.empty()) return nullptr;
    uint8_t *out = rep->bitmapData();
    for (long y = 0; y < height; ++y) {
        const uint8_t *in = mRaster.data() + size_t(y) * mRowBytes;
        for (long x = 0; x < width; ++x, in += 4, out += 4)
            out[0] = in[1], out[1] = in[2], out[2] = in[3], out[3] = in[0];
    }
    auto image = NSImage::imageWithSize(NSSize{CGFloat(width), CGFloat(height)});
    image->addRepresentation(rep);
    return image;
}

bool ImportImage::movieLocation(float *lat, float *lon) const {
    if (!lat || !lon || mMovieLat == FLT_MAX) return false;
    *lat = mMovieLat, *lon = mMovieLon;
    return true;
}

bool ImportImage::writeToFile(const Ref<NSString> &path, uint32_t withImageFormat, bool writeUserData) {
    if (mRaster.empty() || !path) return true;
    CGColorSpaceRef space = CGColorSpaceRetain(srgbSpace());
    CGContextRef world = CGBitmapContextCreate(mRaster.data(), size_t(mImageWidth), size_t(mImageHeight), 8,
                                               mRowBytes, space, kARGB);
    CGColorSpaceRelease(space);
    if (!world) return true;
    ImageUserData *userData = writeUserData ? mImageUserData.get() : nullptr;
    const int32_t orientation = userData ? userData->orientation() : 1;
    if (userData) userData->setOrientation(1, true);
    const bool written = QTUtils::writeGWorld(world, path, withImageFormat, 1023, userData, mColorProfile);
    if (userData) userData->setOrientation(orientation, true);
    CGContextRelease(world);
    return !written;
}

// ---------------------------------------------------------------- device thumbnails

Ref<NSImage> ICAThumbnailToNSImage(const uint8_t *record, size_t length) {
    uint32_t header[3];
    if (!record || length < sizeof header) return nullptr;
    std::memcpy(header, record, sizeof header);
    const uint32_t width = header[0], height = header[1], dataSize = header[2];
    if (width == 0 || height == 0 || width > 200 || height > 200) return nullptr;
    const size_t pixels = size_t(width) * height;
    const bool alpha = pixels * 4 == dataSize;
    if (length - sizeof header < pixels * (alpha ? 4 : 3)) return nullptr;
    auto rep = NSBitmapImageRep::imageRepWithBitmapDataPlanes(long(width), long(height), 8, alpha ? 4 : 3, alpha,
                                                              Ref<NSString>(NSCalibratedRGBColorSpace), 0,
                                                              long(width) * (alpha ? 4 : 3));
    if (!rep) return nullptr;
    const uint8_t *rgb = record + sizeof header, *a = rgb + pixels * 3;
    uint8_t *out = rep->bitmapData();
    for (size_t i = 0; i < pixels; ++i) {
        if (!alpha) {
            std::memcpy(out + i * 3, rgb + i * 3, 3);
            continue;
        }
        for (int c = 0; c < 3; ++c) out[i * 4 + size_t(c)] = uint8_t(unsigned(rgb[i * 3 + size_t(c)]) * a[i] / 255);
        out[i * 4 + 3] = a[i];
    }
    auto image = NSImage::imageWithSize(NSSize{CGFloat(width), CGFloat(height)});
    image->addRepresentation(rep);
    return image;
}
