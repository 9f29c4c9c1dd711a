#include "Export/ExportMgr.h"
#include "Export/ExportPrivate.h"

#include "Album/KeywordMgr.h"
#include "Utils/StringUtil.h"
#include "images/KRColorProfiles.h"
#include "model/KRFileInfo.h"
#include "model/KRImageServices.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"
#include "platform/ImageIO/CGImageProperties.h"
#include "platform/ImageIO/ImageIO.h"
#include "platform/ImageIO/ImageMetadataRewrite.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr NSStringConstant kAlbumTable{"Album"};

// What the writer reads of the photo inside its library's transaction.
struct PhotoFacts {
    Ref<NSString> path, title, comments;
    Ref<NSMutableArray> keywords;
    double latitude = 91, longitude = 0;
};

bool readPhoto(KRPhotoInfo *photo, PhotoFacts &facts) {
    ExportReadTransaction transaction(photo->database());
    facts.path = photo->imagePath(kKRPathResolveWithUI);
    facts.title = photo->caption(true);
    facts.comments = photo->comments(true);
    Ref<NSArray> keywords = photo->keywordStrings();
    facts.keywords = keywords ? NSMutableArray::arrayWithArray(keywords) : NSMutableArray::array();
    facts.latitude = photo->gpsLatitudeOrEvent();
    facts.longitude = photo->gpsLongitudeOrEvent();
    return facts.path && facts.path->length() > 0;
}

int64_t pixelValue(const Ref<NSDictionary> &properties, const NSStringConstant &key) {
    auto n = kr_cast<NSNumber>(properties->objectForKey(key));
    double v = n ? n->doubleValue() : 0;
    return std::isfinite(v) && v > 0 && v <= double(INT32_MAX) ? int64_t(v) : 0;
}

Ref<NSString> typeForFormat(uint32_t format) {
    if (format == kKRFormatPNG) return kUTTypePNG;
    if (format == kKRFormatTIFF) return kUTTypeTIFF;
    return kUTTypeJPEG;
}

// The picture redrawn at the size, in sRGB or its own colour space, the
// generic RGB space standing in when no context takes the first.
CGImageRef redraw(CGImageRef image, ExportPixelSize size, bool srgb) {
    CGColorSpaceRef space = srgb ? KRColorProfiles::srgbColorSpace() : CGImageGetColorSpace(image);
    if (!space) return nullptr;
    const size_t w = size_t(size.width), h = size_t(size.height);
    // The context's own memory, cleared to transparent black, in the layout it draws in.
    const CGBitmapInfo layout = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
    CGContextRef context = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space, layout);
    if (!context) {
        CGColorSpaceRef generic = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
        context = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, generic, layout);
        CGColorSpaceRelease(generic);
    }
    if (!context) return nullptr;
    CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
    CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), image);
    CGImageRef drawn = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    return drawn;
}

// The IPTC items: the photo's keywords but the RAW one, its title and its comments.
Ref<NSDictionary> iptcOf(const PhotoFacts &facts) {
    Ref<NSString> raw = StringUtil::stringFromTable(kAlbumTable, "RawKeyword"_ns);
    NSUInteger index = KeywordMgr::indexOfKeywordString(raw, facts.keywords);
    if (index != NSNotFound) facts.keywords->removeObjectAtIndex(index);
    auto iptc = NSMutableDictionary::dictionary();
    iptc->setObject(facts.keywords, kCGImagePropertyIPTCKeywords);
    iptc->setObject(facts.title, kCGImagePropertyIPTCObjectName);
    iptc->setObject(facts.comments, kCGImagePropertyIPTCCaptionAbstract);
    return iptc;
}

// The properties of the written image: the source's, with the quality and
// the IPTC and GPS items the flags ask for.
void editProperties(const Ref<NSMutableDictionary> &properties, const PhotoFacts &facts, float quality,
                    int32_t metadata) {
    properties->setObject(NSNumber::numberWithDouble(double(quality)), kCGImageDestinationLossyCompressionQuality);
    if (metadata & kExportMetadataIPTC) properties->setObject(iptcOf(facts), kCGImagePropertyIPTCDictionary);
    if (!(metadata & kExportMetadataGPS)) {
        properties->removeObjectForKey(kCGImagePropertyGPSDictionary);
    } else if (ExportHasPlace(facts.latitude, facts.longitude)) {
        auto source = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyGPSDictionary));
        properties->setObject(ExportGPSDictionary(source, facts.latitude, facts.longitude),
                              kCGImagePropertyGPSDictionary);
    }
}

// Every GPS item, of the EXIF block and of the XMP packet, out of encoded
// image bytes; the compressed picture is not touched.
bool removeEveryGPSItem(std::vector<uint8_t> &bytes) {
    return kr::imageio::rewriteMetadata(bytes, [](Exiv2::Image &image) {
        Exiv2::ExifData &exif = image.exifData();
        for (auto it = exif.begin(); it != exif.end();)
            it = it->groupName() == "GPSInfo" ? exif.erase(it) : std::next(it);
        Exiv2::XmpData &xmp = image.xmpData();
        for (auto it = xmp.begin(); it != xmp.end();)
            it = it->key().rfind("Xmp.exif.GPS", 0) == 0 ? xmp.erase(it) : std::next(it);
    });
}

// Whether the colour space has sRGB's profile: drawing a picture in it into
// sRGB at its own size would give the same pixels.
bool inSRGB(CGColorSpaceRef space) {
    return KRColorSpaceCopyICCProfile(space) == KRColorSpaceCopyICCProfile(KRColorProfiles::srgbColorSpace());
}

// The picture to write, one of the two: the decoded source deferred to the
// encoder, which decodes it as it encodes, or a redrawn image.
struct Picture {
    KRDeferredImageRef deferred = nullptr;
    CGImageRef image = nullptr;
    Picture() = default;
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;
    ~Picture() {
        KRDeferredImageRelease(deferred);
        CGImageRelease(image);
    }
};

// The source as it is when it has the size and (if asked) sRGB's colours,
// else redrawn to them. A picture that shrinks is decoded shrunk to the
// target's long side first (as stored, never turned), so that the redraw
// only evens out the last pixel of rounding. False on failure.
bool pictureToWrite(CGImageSourceRef source, ExportPixelSize sourceSize, ExportPixelSize size, bool srgb,
                    Picture &picture) {
    KRDeferredImageRef decoded = nullptr;
    if (size == sourceSize) {
        decoded = KRImageSourceCreateDeferredImageAtIndex(source, 0);
    } else {
        auto options = NSMutableDictionary::dictionary();
        options->setObject(NSNumber::numberWithLong(long(std::max(size.width, size.height))),
                           kCGImageSourceThumbnailMaxPixelSize);
        decoded = KRImageSourceCreateDeferredThumbnailAtIndex(source, 0, options);
    }
    if (!decoded) return false;
    const ExportPixelSize got{int64_t(KRDeferredImageGetWidth(decoded)), int64_t(KRDeferredImageGetHeight(decoded))};
    if (got == size && (!srgb || inSRGB(KRDeferredImageGetColorSpace(decoded)))) {
        picture.deferred = decoded;
        return true;
    }
    CGImageRef image = KRDeferredImageCreateImage(decoded);
    KRDeferredImageRelease(decoded);
    picture.image = image ? redraw(image, size, srgb) : nullptr;
    CGImageRelease(image);
    return picture.image;
}

// One file's bytes of the picture that add gives the destination.
template <typename Add>
bool encodeWith(Add add, const Ref<NSString> &type, const Ref<NSDictionary> &fileProperties,
                const Ref<NSDictionary> &properties, std::vector<uint8_t> &out) {
    auto data = NSMutableData::data();
    CGImageDestinationRef destination = CGImageDestinationCreateWithData(data, type, 1, nullptr);
    if (!destination) return false;
    if (fileProperties) CGImageDestinationSetProperties(destination, fileProperties);
    add(destination);
    const bool finalized = CGImageDestinationFinalize(destination);
    CGImageDestinationRelease(destination);
    if (finalized) out = data->vector();
    return finalized;
}

bool encodePicture(const Picture &picture, const Ref<NSString> &type, const Ref<NSDictionary> &fileProperties,
                   const Ref<NSDictionary> &properties, std::vector<uint8_t> &out) {
    if (!picture.deferred) return ExportEncodeImage(picture.image, type, fileProperties, properties, out);
    auto add = [&](CGImageDestinationRef d) { KRImageDestinationAddDeferredImage(d, picture.deferred, properties); };
    return encodeWith(add, type, fileProperties, properties, out);
}

}  // namespace

Ref<NSDictionary> ExportGPSDictionary(const Ref<NSDictionary> &base, double latitude, double longitude) {
    auto gps = base ? NSMutableDictionary::dictionaryWithDictionary(base) : NSMutableDictionary::dictionary();
    gps->setObject(NSNumber::numberWithDouble(std::fabs(latitude)), kCGImagePropertyGPSLatitude);
    gps->setObject(latitude < 0 ? "S"_ns : "N"_ns, kCGImagePropertyGPSLatitudeRef);
    gps->setObject(NSNumber::numberWithDouble(std::fabs(longitude)), kCGImagePropertyGPSLongitude);
    gps->setObject(longitude < 0 ? "W"_ns : "E"_ns, kCGImagePropertyGPSLongitudeRef);
    return gps;
}

bool ExportEncodeImage(CGImageRef image, const Ref<NSString> &type, const Ref<NSDictionary> &fileProperties,
                       const Ref<NSDictionary> &properties, std::vector<uint8_t> &out) {
    auto add = [&](CGImageDestinationRef d) { CGImageDestinationAddImage(d, image, properties); };
    return encodeWith(add, type, fileProperties, properties, out);
}

int64_t ExportRoundedQuotient(int64_t a, int64_t b, bool nudge) {
    if (b == 0) return 0;
    int64_t q = (a + b / 2) / b;
    if (!nudge) return q;
    const double exact = double(a) / double(b);
    if (q % 10 == 1 && double(q) >= exact) return q - 1;
    if (q % 10 == 9 && exact >= double(q)) return q + 1;
    return q;
}

ExportPixelSize ExportTargetSize(ExportPixelSize source, uint32_t width, uint32_t height) {
    const int64_t w = width ? int64_t(width) : source.width, h = height ? int64_t(height) : source.height;
    auto byWidth = [&] {
        if (w >= source.width) return source;
        return ExportPixelSize{w, ExportRoundedQuotient(source.height * w, source.width, w % 10 == 0)};
    };
    auto byHeight = [&] {
        if (h >= source.height) return source;
        return ExportPixelSize{ExportRoundedQuotient(h * source.width, source.height, true), h};
    };
    if (w > 0 && h > 0) return source.height * w < h * source.width ? byWidth() : byHeight();
    if (w > 0) return byWidth();
    if (h > 0) return byHeight();
    return source;
}

bool ExportSizeIsWritable(ExportPixelSize size) {
    return size.width > 0 && size.width <= kExportMaxSide && size.height > 0 && size.height <= kExportMaxSide &&
           double(size.width) * double(size.height) < kExportMaxPixels;
}

namespace {

// Writes the source's picture to dest as exportImage does; the written size, zero on failure.
CGSize writeSource(CGImageSourceRef source, const PhotoFacts &facts, const Ref<NSString> &dest, uint32_t format,
                   float quality, uint32_t width, uint32_t height, int32_t metadata) {
    Ref<NSDictionary> found = source ? CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr) : nullptr;
    if (!found) return CGSizeZero;
    const ExportPixelSize sourceSize{pixelValue(found, kCGImagePropertyPixelWidth),
                                     pixelValue(found, kCGImagePropertyPixelHeight)};
    const ExportPixelSize size = ExportTargetSize(sourceSize, width, height);
    if (!ExportSizeIsWritable(size)) return CGSizeZero;
    Picture picture;
    if (!pictureToWrite(source, sourceSize, size, metadata & kExportMetadataSRGB, picture)) return CGSizeZero;
    auto properties = NSMutableDictionary::dictionaryWithDictionary(found);
    editProperties(properties, facts, quality, metadata);
    std::vector<uint8_t> out;
    Ref<NSDictionary> fileProperties = CGImageSourceCopyProperties(source, nullptr);
    if (!encodePicture(picture, typeForFormat(format), fileProperties, properties, out)) return CGSizeZero;
    if (!(metadata & kExportMetadataGPS) && !removeEveryGPSItem(out)) return CGSizeZero;
    if (!NSData::dataWithVector(std::move(out))->writeToFile(dest, true)) return CGSizeZero;
    return CGSizeMake(CGFloat(size.width), CGFloat(size.height));
}

}  // namespace

CGSize ExportMgr::exportImage(KRPhotoInfo *photo, const Ref<NSString> &dest, uint32_t format, float quality, float,
                              uint32_t width, uint32_t height, int32_t metadata) {
    PhotoFacts facts;
    if (!KRPhotoInfo::isValid(photo) || !dest || dest->length() == 0 || !readPhoto(photo, facts)) return CGSizeZero;
    Ref<NSData> bytes = NSData::dataWithContentsOfFile(facts.path);
    CGImageSourceRef source = bytes ? CGImageSourceCreateWithData(bytes, nullptr) : nullptr;
    const CGSize written = writeSource(source, facts, dest, format, quality, width, height, metadata);
    if (source) CGImageSourceRelease(source);
    return written;
}
