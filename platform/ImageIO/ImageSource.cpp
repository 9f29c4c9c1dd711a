#include "platform/ImageIO/ImageIO.h"

#include "platform/ImageIO/ImageIOPrivate.h"
#include "platform/Foundation/NSValue.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

struct CGImageSource {
    std::atomic<int> refCount{1};
    kr::imageio::Bytes bytes = std::make_shared<const std::vector<uint8_t>>();  // the file's or the data's
    std::string path;            // set for sources made from a file
    kr::imageio::Format format = kr::imageio::Format::Unknown;
    bool final = true;
};

namespace kr::imageio {

void initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        VIPS_INIT("kestro");
        vips_cache_set_max(0);
        vips_operation_block_set("VipsForeignLoad", TRUE);
        for (const char *name : {"VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadTiff",
                                 "VipsForeignLoadNsgif", "VipsForeignLoadJp2k", "VipsForeignLoadMagick"})
            vips_operation_block_set(name, FALSE);
    });
}

}  // namespace kr::imageio

void KRImageIOInitialize() { kr::imageio::initialise(); }

namespace kr::imageio {

Format sniff(const uint8_t *p, size_t n) {
    auto starts = [&](std::initializer_list<uint8_t> magic) {
        return n >= magic.size() && std::equal(magic.begin(), magic.end(), p);
    };
    if (starts({0xFF, 0xD8, 0xFF})) return Format::JPEG;
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return Format::PNG;
    if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return Format::TIFF;
    if (starts({'G', 'I', 'F', '8'})) return Format::GIF;
    if (starts({0, 0, 0, 0x0C, 'j', 'P', ' ', ' '}) || starts({0xFF, 0x4F, 0xFF, 0x51})) return Format::JP2;
    if (starts({'B', 'M'}) && n >= 26) return Format::BMP;
    if (starts({'8', 'B', 'P', 'S'})) return Format::PSD;
    if (starts({0x01, 0xDA})) return Format::SGI;
    return Format::Unknown;
}

const char *typeOf(Format format) {
    switch (format) {
    case Format::JPEG: return "public.jpeg";
    case Format::PNG: return "public.png";
    case Format::TIFF: return "public.tiff";
    case Format::GIF: return "com.compuserve.gif";
    case Format::JP2: return "public.jpeg-2000";
    case Format::BMP: return "com.microsoft.bmp";
    case Format::PSD: return "com.adobe.photoshop-image";
    case Format::SGI: return "com.sgi.sgi-image";
    default: return nullptr;
    }
}

// A lazily decoded image from the named loader of the format.
VipsImage *load(const std::vector<uint8_t> &bytes, Format format, int shrinkTo) {
    initialise();
    VipsImage *image = nullptr;
    const void *b = bytes.data();
    size_t n = bytes.size();
    int result = -1;
    if (shrinkTo > 0) {
        result = vips_thumbnail_buffer(const_cast<void *>(b), n, &image, shrinkTo, "size", VIPS_SIZE_DOWN,
                                       "no_rotate", TRUE, nullptr);
    } else {
        switch (format) {
        case Format::JPEG: result = vips_jpegload_buffer(const_cast<void *>(b), n, &image, nullptr); break;
        case Format::PNG: result = vips_pngload_buffer(const_cast<void *>(b), n, &image, nullptr); break;
        case Format::TIFF: result = vips_tiffload_buffer(const_cast<void *>(b), n, &image, nullptr); break;
        case Format::GIF: result = vips_gifload_buffer(const_cast<void *>(b), n, &image, nullptr); break;
        case Format::JP2: result = vips_jp2kload_buffer(const_cast<void *>(b), n, &image, nullptr); break;
        case Format::BMP:
        case Format::PSD:
        case Format::SGI: result = vips_magickload_buffer(const_cast<void *>(b), n, &image, nullptr); break;
        default: break;
        }
    }
    if (result != 0) {
        vips_error_clear();
        return nullptr;
    }
    return image;
}

bool withinPixelLimit(VipsImage *image) {
    return image && uint64_t(vips_image_get_width(image)) * uint64_t(vips_image_get_height(image)) <=
                        kCGImageSourceMaxPixels;
}

// Whether the image's numbers are device RGB, which the 8-bit conversion
// keeps (other spaces, CMYK, LAB or linear scRGB, are converted to sRGB).
bool isDeviceRGB(VipsImage *in) {
    const VipsInterpretation space = vips_image_get_interpretation(in);
    return vips_image_get_bands(in) >= 3 &&
           (space == VIPS_INTERPRETATION_sRGB || space == VIPS_INTERPRETATION_RGB || space == VIPS_INTERPRETATION_RGB16);
}

// The colour space of an RGB image's embedded ICC profile; sRGB when it has
// none, or one that is no RGB profile or that lcms cannot read.
CGColorSpaceRef spaceOf(VipsImage *in) {
    const void *icc = nullptr;
    size_t length = 0;
    if (isDeviceRGB(in) && vips_image_get_typeof(in, VIPS_META_ICC_NAME) &&
        vips_image_get_blob(in, VIPS_META_ICC_NAME, &icc, &length) == 0)
        if (CGColorSpaceRef embedded = CGColorSpaceCreateWithICCProfile(icc, length)) {
            if (CGColorSpaceGetModel(embedded) == kCGColorSpaceModelRGB) return embedded;
            CGColorSpaceRelease(embedded);
        }
    return CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
}

// The decoded image as 8-bit numbers of sRGB (or of the embedded profile's
// space) with 3 or 4 bands, not computed yet; null when it has none.
VipsImage *eightBitRGB(VipsImage *in) {
    if (!withinPixelLimit(in)) return nullptr;
    VipsImage *srgb = nullptr, *eight = nullptr;
    if (vips_colourspace(in, &srgb, VIPS_INTERPRETATION_sRGB, nullptr) == 0) vips_cast_uchar(srgb, &eight, nullptr);
    if (srgb) g_object_unref(srgb);
    if (eight && vips_image_get_bands(eight) != 3 && vips_image_get_bands(eight) != 4) {
        g_object_unref(eight);
        eight = nullptr;
    }
    vips_error_clear();
    return eight;
}

// The 8-bit image's pixels computed into a new image of the drawing layer,
// alpha last (opaque when it has none).
CGImageRef imageFromEightBit(VipsImage *eight, CGColorSpaceRef space) {
    VipsImage *rgba = nullptr;
    if (vips_image_get_bands(eight) == 4) rgba = VIPS_IMAGE(g_object_ref(eight));
    else vips_bandjoin_const1(eight, &rgba, 255, nullptr);
    CGImageRef result = nullptr;
    size_t length = 0;
    void *pixels = rgba ? vips_image_write_to_memory(rgba, &length) : nullptr;
    if (pixels) {
        size_t w = size_t(vips_image_get_width(rgba)), h = size_t(vips_image_get_height(rgba));
        CGDataProviderRef provider =
            CGDataProviderCreateWithData(pixels, pixels, length, [](void *info, const void *, size_t) { g_free(info); });
        result = CGImageCreate(w, h, 8, 32, w * 4, space, kCGImageAlphaLast, provider, nullptr, true,
                               kCGRenderingIntentDefault);
        CGDataProviderRelease(provider);
    }
    vips_error_clear();
    if (rgba) g_object_unref(rgba);
    return result;
}

// 8-bit RGB with alpha last in the embedded profile's space (else sRGB),
// copied into a new image of the drawing layer.
CGImageRef imageFromVips(VipsImage *in) {
    VipsImage *eight = eightBitRGB(in);
    if (!eight) return nullptr;
    CGColorSpaceRef space = spaceOf(in);
    CGImageRef result = imageFromEightBit(eight, space);
    CGColorSpaceRelease(space);
    g_object_unref(eight);
    return result;
}

// The long side of the source's thumbnail for the options (its own long
// side without a size); 0 when the header is unreadable or too large.
int thumbnailSide(CGImageSourceRef source, const Ref<NSDictionary> &options) {
    auto size = options ? kr_cast<NSNumber>(options->objectForKey(kCGImageSourceThumbnailMaxPixelSize)) : nullptr;
    VipsImage *header = load(*source->bytes, source->format, 0);
    bool allowed = withinPixelLimit(header);
    int longSide = header ? std::max(vips_image_get_width(header), vips_image_get_height(header)) : 0;
    if (header) g_object_unref(header);
    if (!allowed) return 0;
    return size && size->intValue() > 0 ? std::min(size->intValue(), longSide) : longSide;
}

VipsImage *decodeDeferred(const KRDeferredImage &deferred) {
    VipsImage *in = load(*deferred.bytes, deferred.format, deferred.shrinkTo);
    VipsImage *eight = in ? eightBitRGB(in) : nullptr;
    if (eight && (size_t(vips_image_get_width(eight)) != deferred.width ||
                  size_t(vips_image_get_height(eight)) != deferred.height ||
                  vips_image_get_bands(eight) != deferred.bands)) {
        g_object_unref(eight);
        eight = nullptr;
    }
    if (in) g_object_unref(in);
    return eight;
}

}  // namespace kr::imageio

using namespace kr::imageio;

unsigned long CGImageSourceGetTypeID() { return 0x4B524953; }

Ref<NSArray> CGImageSourceCopyTypeIdentifiers() {
    auto types = NSMutableArray::array();
    for (Format f : {Format::JPEG, Format::PNG, Format::TIFF, Format::GIF, Format::JP2, Format::BMP, Format::PSD,
                     Format::SGI})
        types->addObject(NSSTR(typeOf(f)));
    return types;
}

Ref<NSArray> CGImageSourceCopyTypeExtensions(const Ref<NSString> &type) {
    static const std::pair<const char *, std::vector<const char *>> table[] = {
        {"public.jpeg", {"jpg", "jpeg", "jpe"}}, {"public.png", {"png"}},       {"public.tiff", {"tif", "tiff"}},
        {"com.compuserve.gif", {"gif"}},         {"public.jpeg-2000", {"jp2"}}, {"com.microsoft.bmp", {"bmp"}},
        {"com.adobe.photoshop-image", {"psd"}},  {"com.sgi.sgi-image", {"sgi"}},
    };
    if (!type) return nullptr;
    for (const auto &[name, extensions] : table)
        if (type->isEqualToString(NSSTR(name))) {
            auto list = NSMutableArray::array();
            for (const char *e : extensions) list->addObject(NSSTR(e));
            return list;
        }
    return nullptr;
}

CGImageSourceRef CGImageSourceCreateWithData(const Ref<NSData> &data, const Ref<NSDictionary> &) {
    if (!data) return nullptr;
    auto *source = new CGImageSource;
    auto p = static_cast<const uint8_t *>(data->bytes());
    source->bytes = std::make_shared<const std::vector<uint8_t>>(p, p + data->length());
    source->format = sniff(source->bytes->data(), source->bytes->size());
    return source;
}

CGImageSourceRef CGImageSourceCreateWithURL(const Ref<NSString> &path, const Ref<NSDictionary> &) {
    if (!path) return nullptr;
    std::ifstream in(path->UTF8String(), std::ios::binary);
    if (!in) return nullptr;
    auto *source = new CGImageSource;
    source->bytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                 std::istreambuf_iterator<char>());
    source->path = path->UTF8String();
    source->format = sniff(source->bytes->data(), source->bytes->size());
    return source;
}

CGImageSourceRef CGImageSourceCreateIncremental(const Ref<NSDictionary> &) {
    auto *source = new CGImageSource;
    source->final = false;
    return source;
}

void CGImageSourceUpdateData(CGImageSourceRef source, const Ref<NSData> &data, bool final) {
    if (!source || !data) return;
    auto p = static_cast<const uint8_t *>(data->bytes());
    source->bytes = std::make_shared<const std::vector<uint8_t>>(p, p + data->length());
    source->format = sniff(source->bytes->data(), source->bytes->size());
    source->final = final;
}

CGImageSourceRef CGImageSourceRetain(CGImageSourceRef source) {
    if (source) source->refCount++;
    return source;
}

void CGImageSourceRelease(CGImageSourceRef source) {
    if (source && --source->refCount == 0) delete source;
}

size_t CGImageSourceGetCount(CGImageSourceRef source) {
    return source && source->format != Format::Unknown ? 1 : 0;
}

Ref<NSString> CGImageSourceGetType(CGImageSourceRef source) {
    const char *type = source ? typeOf(source->format) : nullptr;
    return type ? NSSTR(type) : nullptr;
}

CGImageSourceStatus CGImageSourceGetStatus(CGImageSourceRef source) {
    if (!source) return kCGImageStatusInvalidData;
    if (source->format == Format::Unknown) return source->final ? kCGImageStatusUnknownType : kCGImageStatusReadingHeader;
    return source->final ? kCGImageStatusComplete : kCGImageStatusIncomplete;
}

CGImageSourceStatus CGImageSourceGetStatusAtIndex(CGImageSourceRef source, size_t index) {
    return index == 0 ? CGImageSourceGetStatus(source) : kCGImageStatusInvalidData;
}

Ref<NSDictionary> CGImageSourceCopyProperties(CGImageSourceRef source, const Ref<NSDictionary> &) {
    if (!source) return nullptr;
    return NSDictionary::dictionaryWithObject(NSNumber::numberWithUnsignedLong(source->bytes->size()), "FileSize"_ns);
}

Ref<NSDictionary> CGImageSourceCopyPropertiesAtIndex(CGImageSourceRef source, size_t index,
                                                     const Ref<NSDictionary> &) {
    if (!source || index != 0 || source->format == Format::Unknown) return nullptr;
    VipsImage *image = load(*source->bytes, source->format, 0);
    if (!image) return nullptr;
    auto properties = NSMutableDictionary::dictionary();
    properties->setObject(NSNumber::numberWithInt(vips_image_get_width(image)), kCGImagePropertyPixelWidth);
    properties->setObject(NSNumber::numberWithInt(vips_image_get_height(image)), kCGImagePropertyPixelHeight);
    int bits = vips_image_get_format(image) == VIPS_FORMAT_USHORT ? 16 : 8;
    properties->setObject(NSNumber::numberWithInt(bits), kCGImagePropertyDepth);
    properties->setObject(NSNumber::numberWithBool(vips_image_hasalpha(image)), kCGImagePropertyHasAlpha);
    int orientation = 1;
    if (vips_image_get_typeof(image, VIPS_META_ORIENTATION)) vips_image_get_int(image, VIPS_META_ORIENTATION, &orientation);
    properties->setObject(NSNumber::numberWithInt(orientation), kCGImagePropertyOrientation);
    g_object_unref(image);
    addMetadataProperties(*source->bytes, properties);
    return properties;
}

CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef source, size_t index, const Ref<NSDictionary> &) {
    if (!source || index != 0 || source->format == Format::Unknown) return nullptr;
    VipsImage *image = load(*source->bytes, source->format, 0);
    CGImageRef result = imageFromVips(image);
    if (image) g_object_unref(image);
    return result;
}

CGImageRef CGImageSourceCreateThumbnailAtIndex(CGImageSourceRef source, size_t index,
                                               const Ref<NSDictionary> &options) {
    if (!source || index != 0 || source->format == Format::Unknown) return nullptr;
    int wanted = thumbnailSide(source, options);
    if (wanted <= 0) return nullptr;
    VipsImage *image = load(*source->bytes, source->format, wanted);
    CGImageRef result = imageFromVips(image);
    if (image) g_object_unref(image);
    return result;
}

namespace {

// A deferred picture of the source, decoded (shrunk to shrinkTo when above
// 0) as far as its header.
KRDeferredImageRef createDeferred(CGImageSourceRef source, int shrinkTo) {
    VipsImage *in = load(*source->bytes, source->format, shrinkTo);
    VipsImage *eight = in ? eightBitRGB(in) : nullptr;
    KRDeferredImage *deferred = nullptr;
    if (eight) {
        deferred = new KRDeferredImage;
        deferred->bytes = source->bytes;
        deferred->format = source->format;
        deferred->shrinkTo = shrinkTo;
        deferred->width = size_t(vips_image_get_width(eight));
        deferred->height = size_t(vips_image_get_height(eight));
        deferred->bands = vips_image_get_bands(eight);
        deferred->space = spaceOf(in);
        g_object_unref(eight);
    }
    if (in) g_object_unref(in);
    return deferred;
}

}  // namespace

KRDeferredImageRef KRImageSourceCreateDeferredImageAtIndex(CGImageSourceRef source, size_t index) {
    if (!source || index != 0 || source->format == Format::Unknown) return nullptr;
    return createDeferred(source, 0);
}

KRDeferredImageRef KRImageSourceCreateDeferredThumbnailAtIndex(CGImageSourceRef source, size_t index,
                                                               const Ref<NSDictionary> &options) {
    if (!source || index != 0 || source->format == Format::Unknown) return nullptr;
    int wanted = thumbnailSide(source, options);
    return wanted > 0 ? createDeferred(source, wanted) : nullptr;
}

KRDeferredImageRef KRDeferredImageRetain(KRDeferredImageRef image) {
    if (image) image->refCount++;
    return image;
}

void KRDeferredImageRelease(KRDeferredImageRef image) {
    if (!image || --image->refCount > 0) return;
    CGColorSpaceRelease(image->space);
    delete image;
}

size_t KRDeferredImageGetWidth(KRDeferredImageRef image) { return image ? image->width : 0; }
size_t KRDeferredImageGetHeight(KRDeferredImageRef image) { return image ? image->height : 0; }
CGColorSpaceRef KRDeferredImageGetColorSpace(KRDeferredImageRef image) { return image ? image->space : nullptr; }

CGImageRef KRDeferredImageCreateImage(KRDeferredImageRef image) {
    if (!image) return nullptr;
    VipsImage *eight = decodeDeferred(*image);
    CGImageRef result = eight ? imageFromEightBit(eight, image->space) : nullptr;
    if (eight) g_object_unref(eight);
    return result;
}

Ref<NSString> CGImageSourceGetTypeWithExtension(const Ref<NSString> &extension) {
    if (!extension) return nullptr;
    auto lower = extension->lowercaseString();
    auto types = CGImageSourceCopyTypeIdentifiers();
    for (const id &type : *types)
        if (auto list = CGImageSourceCopyTypeExtensions(kr_cast<NSString>(type)); list && list->containsObject(lower))
            return kr_cast<NSString>(type);
    return nullptr;
}

Ref<NSString> CGImageSourceGetTypeWithData(const Ref<NSData> &data, const Ref<NSString> &, bool *insufficientData) {
    if (insufficientData) *insufficientData = !data || data->length() < 8;
    if (!data) return nullptr;
    const char *type = typeOf(sniff(static_cast<const uint8_t *>(data->bytes()), data->length()));
    return type ? NSSTR(type) : nullptr;
}

Ref<NSString> CGImageSourceGetTypeWithURL(const Ref<NSString> &path, const Ref<NSString> &hint) {
    CGImageSourceRef source = CGImageSourceCreateWithURL(path, nullptr);
    Ref<NSString> type = CGImageSourceGetType(source);
    CGImageSourceRelease(source);
    return type;
}
