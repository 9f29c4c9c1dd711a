#include "platform/ImageIO/ImageIO.h"

#include "platform/Foundation/NSValue.h"
#include "platform/ImageIO/ImageIOPrivate.h"

#include <algorithm>
#include <cmath>
#include <string>

struct CGImageDestination {
    std::string path;
    Ref<NSMutableData> data;
    std::string type;
    CGImageRef image = nullptr;
    KRDeferredImageRef deferred = nullptr;  // in place of the image until it is written
    double quality = 0.75;
    Ref<NSDictionary> properties;  // the image's metadata dictionaries
    ~CGImageDestination() {
        CGImageRelease(image);
        KRDeferredImageRelease(deferred);
    }
};

using namespace kr::imageio;

namespace {

bool writable(const Ref<NSString> &type) {
    if (!type) return false;
    for (const char *t : {"public.jpeg", "public.png", "public.tiff", "com.compuserve.gif", "public.jpeg-2000"})
        if (type->isEqualToString(NSSTR(t))) return true;
    return false;
}

void takeQuality(CGImageDestinationRef destination, const Ref<NSDictionary> &properties) {
    if (!properties) return;
    if (auto q = kr_cast<NSNumber>(properties->objectForKey(kCGImageDestinationLossyCompressionQuality)))
        destination->quality = q->doubleValue();
}

// The image's own bytes when they are straight 8-bit R, G, B, A rows with
// no padding and every pixel is opaque: what KRImageCopyStraightRGBA would
// copy. Null for any other image.
const uint8_t *opaqueStraightRGBA(CGImageRef image, size_t w, size_t h) {
    const CGBitmapInfo order = CGImageGetBitmapInfo(image) & kCGBitmapByteOrderMask;
    if (CGImageGetBitsPerComponent(image) != 8 || CGImageGetBitsPerPixel(image) != 32 ||
        CGImageGetBytesPerRow(image) != w * 4 || CGImageGetAlphaInfo(image) != kCGImageAlphaLast ||
        (CGImageGetBitmapInfo(image) & kCGBitmapFloatComponents) ||
        (order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder32Big) ||
        CGColorSpaceGetModel(CGImageGetColorSpace(image)) != kCGColorSpaceModelRGB)
        return nullptr;
    const uint8_t *bytes = KRImageGetBytePointer(image);
    if (!bytes) return nullptr;
    for (size_t i = 3, n = w * h * 4; i < n; i += 4)
        if (bytes[i] != 255) return nullptr;
    return bytes;
}

// The image as an 8-bit RGBA vips image (straight alpha), over the image's
// own bytes (see above) or else over a copy in rgba. The vips image uses
// them as they are: the image and rgba must outlive it.
VipsImage *vipsFromImage(CGImageRef image, std::vector<uint8_t> &rgba) {
    size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
    if (w == 0 || h == 0 || uint64_t(w) * h > kCGImageSourceMaxPixels) return nullptr;
    if (const uint8_t *own = opaqueStraightRGBA(image, w, h))
        return vips_image_new_from_memory(own, w * h * 4, int(w), int(h), 4, VIPS_FORMAT_UCHAR);
    rgba = KRImageCopyStraightRGBA(image);
    return vips_image_new_from_memory(rgba.data(), rgba.size(), int(w), int(h), 4, VIPS_FORMAT_UCHAR);
}

// Whether every pixel of the image is opaque.
bool isOpaque(CGImageRef image, size_t w, size_t h, std::vector<float> &row) {
    CGImageAlphaInfo alpha = CGImageGetAlphaInfo(image);
    if (alpha == kCGImageAlphaNone || alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast)
        return true;
    for (size_t y = 0; y < h; ++y) {
        if (!KRImageReadRowPremultipliedRGBA(image, 0, y, w, row.data())) return false;
        for (size_t x = 0; x < w; ++x)
            if (row[x * 4 + 3] < 1.0f) return false;
    }
    return true;
}

// The image as a 16-bit RGB vips image over samples (RGBA when a pixel is
// not opaque), straight colour rounded from the premultiplied samples. The
// image uses the samples without a copy: they must outlive it.
VipsImage *vipsFromDeepImage(CGImageRef image, std::vector<uint16_t> &samples) {
    size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
    if (w == 0 || h == 0 || uint64_t(w) * h > kCGImageSourceMaxPixels) return nullptr;
    std::vector<float> row(w * 4);
    const size_t bands = isOpaque(image, w, h, row) ? 3 : 4;
    samples.assign(w * h * bands, 0);
    for (size_t y = 0; y < h; ++y) {
        if (!KRImageReadRowPremultipliedRGBA(image, 0, y, w, row.data())) return nullptr;
        for (size_t x = 0; x < w; ++x) {
            const float *p = &row[x * 4];
            float a = std::clamp(p[3], 0.0f, 1.0f);
            uint16_t *q = &samples[(y * w + x) * bands];
            for (size_t k = 0; k < 3; ++k)
                q[k] = a > 0 ? uint16_t(std::lround(std::clamp(p[k] / a, 0.0f, 1.0f) * 65535.0f)) : 0;
            if (bands == 4) q[3] = uint16_t(std::lround(a * 65535.0f));
        }
    }
    VipsImage *out =
        vips_image_new_from_memory(samples.data(), samples.size() * 2, int(w), int(h), int(bands), VIPS_FORMAT_USHORT);
    if (out) out->Type = VIPS_INTERPRETATION_RGB16;
    return out;
}

// Compression 5 of the {TIFF} dictionary asks for LZW; anything else writes none.
VipsForeignTiffCompression tiffCompression(const Ref<NSDictionary> &properties) {
    auto tiff = properties ? kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyTIFFDictionary)) : nullptr;
    auto c = tiff ? kr_cast<NSNumber>(tiff->objectForKey(kCGImagePropertyTIFFCompression)) : nullptr;
    return c && c->intValue() == 5 ? VIPS_FOREIGN_TIFF_COMPRESSION_LZW : VIPS_FOREIGN_TIFF_COMPRESSION_NONE;
}

int jpegQuality(CGImageDestinationRef destination) {
    return std::max(1, std::min(100, int(destination->quality * 100 + 0.5)));
}

// The bytes an encoder left in buffer, freed; false when it failed.
bool takeBuffer(int result, void *buffer, size_t length, std::vector<uint8_t> &out) {
    vips_error_clear();
    if (result != 0 || !buffer) return g_free(buffer), false;
    out.assign(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + length);
    g_free(buffer);
    return true;
}

// A TIFF file of the image: 8 or 16 bits a sample as the image has them, the
// colour space's profile embedded, then the metadata dictionaries.
bool encodeTIFF(CGImageDestinationRef destination, std::vector<uint8_t> &out) {
    CGImageRef cg = destination->image;
    std::vector<uint16_t> samples;  // the image's pixels, while it is written (16 or 8 bits)
    std::vector<uint8_t> rgba;
    VipsImage *image =
        CGImageGetBitsPerComponent(cg) > 8 ? vipsFromDeepImage(cg, samples) : vipsFromImage(cg, rgba);
    if (!image) return false;
    std::vector<uint8_t> icc = KRColorSpaceCopyICCProfile(CGImageGetColorSpace(cg));
    if (!icc.empty()) vips_image_set_blob_copy(image, VIPS_META_ICC_NAME, icc.data(), icc.size());
    void *buffer = nullptr;
    size_t length = 0;
    int result = vips_tiffsave_buffer(image, &buffer, &length, "compression", tiffCompression(destination->properties),
                                      nullptr);
    g_object_unref(image);
    std::vector<uint16_t>().swap(samples);  // the file is the one copy of the pixels kept from here
    std::vector<uint8_t>().swap(rgba);
    return takeBuffer(result, buffer, length, out) && writeMetadataProperties(out, destination->properties);
}

// JPEG, PNG, GIF and JPEG 2000 files of the 8-bit image.
bool encodeOther(CGImageDestinationRef destination, std::vector<uint8_t> &out) {
    std::vector<uint8_t> rgba;  // the image's pixels, while it is written
    VipsImage *image = vipsFromImage(destination->image, rgba);
    if (!image) return false;
    const int q = jpegQuality(destination);
    const std::string &t = destination->type;
    void *buffer = nullptr;
    size_t length = 0;
    int result = -1;
    if (t == "public.jpeg") {
        VipsImage *rgb = nullptr;
        if (vips_extract_band(image, &rgb, 0, "n", 3, nullptr) == 0) {
            result = vips_jpegsave_buffer(rgb, &buffer, &length, "Q", q, nullptr);
            g_object_unref(rgb);
        }
    } else if (t == "public.png") result = vips_pngsave_buffer(image, &buffer, &length, nullptr);
    else if (t == "com.compuserve.gif") result = vips_gifsave_buffer(image, &buffer, &length, nullptr);
    else if (t == "public.jpeg-2000") result = vips_jp2ksave_buffer(image, &buffer, &length, "Q", q, nullptr);
    g_object_unref(image);
    return takeBuffer(result, buffer, length, out);
}

// Whether the deferred image goes to the encoder as it decodes: an opaque
// one into a JPEG file, where its pixels reach the encoder unchanged.
bool streams(CGImageDestinationRef destination) {
    return destination->deferred && destination->deferred->bands == 3 && destination->type == "public.jpeg";
}

// A JPEG file of the deferred image, decoded band by band as the encoder
// asks for it. The encoder is shown the pixels alone, as it is shown an
// image in memory (multiband numbers, one pixel a millimetre, no metadata:
// the properties are written afterwards), so that the file's bytes are the
// ones that image gives.
bool encodeStreamedJPEG(CGImageDestinationRef destination, std::vector<uint8_t> &out) {
    VipsImage *eight = decodeDeferred(*destination->deferred), *plain = nullptr;
    if (!eight) return false;
    void *buffer = nullptr;
    size_t length = 0;
    int result = vips_copy(eight, &plain, "interpretation", VIPS_INTERPRETATION_MULTIBAND, "xres", 1.0, "yres", 1.0,
                           nullptr);
    g_object_unref(eight);
    if (result == 0) {
        if (gchar **fields = vips_image_get_fields(plain)) {
            for (gchar **field = fields; *field; ++field) vips_image_remove(plain, *field);
            g_strfreev(fields);
        }
        result = vips_jpegsave_buffer(plain, &buffer, &length, "Q", jpegQuality(destination), nullptr);
        g_object_unref(plain);
    }
    return takeBuffer(result, buffer, length, out);
}

// The encoded bytes of the destination's image in its type.
bool encode(CGImageDestinationRef destination, std::vector<uint8_t> &out) {
    if (streams(destination)) return encodeStreamedJPEG(destination, out);
    if (destination->deferred && !destination->image) {
        destination->image = KRDeferredImageCreateImage(destination->deferred);
        if (!destination->image) return false;
    }
    return destination->type == "public.tiff" ? encodeTIFF(destination, out) : encodeOther(destination, out);
}

// A later dictionary adds to (and replaces entries of) the earlier ones.
void takeProperties(CGImageDestinationRef destination, const Ref<NSDictionary> &properties) {
    if (!properties) return;
    auto merged = destination->properties ? NSMutableDictionary::dictionaryWithDictionary(destination->properties)
                                          : NSMutableDictionary::dictionary();
    merged->addEntriesFromDictionary(properties);
    destination->properties = merged;
}

}  // namespace

unsigned long CGImageDestinationGetTypeID() { return 0x4B524944; }

Ref<NSArray> CGImageDestinationCopyTypeIdentifiers() {
    return NSArray::arrayWithObjects("public.jpeg"_ns, "public.png"_ns, "public.tiff"_ns, "com.compuserve.gif"_ns,
                                     "public.jpeg-2000"_ns);
}

CGImageDestinationRef CGImageDestinationCreateWithURL(const Ref<NSString> &path, const Ref<NSString> &type, size_t,
                                                      const Ref<NSDictionary> &options) {
    if (!path || !writable(type)) return nullptr;
    auto *destination = new CGImageDestination;
    destination->path = path->UTF8String();
    destination->type = type->UTF8String();
    takeQuality(destination, options);
    return destination;
}

CGImageDestinationRef CGImageDestinationCreateWithData(const Ref<NSMutableData> &data, const Ref<NSString> &type,
                                                       size_t, const Ref<NSDictionary> &options) {
    if (!data || !writable(type)) return nullptr;
    auto *destination = new CGImageDestination;
    destination->data = data;
    destination->type = type->UTF8String();
    takeQuality(destination, options);
    return destination;
}

void CGImageDestinationRelease(CGImageDestinationRef destination) { delete destination; }

void CGImageDestinationSetProperties(CGImageDestinationRef destination, const Ref<NSDictionary> &properties) {
    if (!destination) return;
    takeQuality(destination, properties);
    takeProperties(destination, properties);
}

void CGImageDestinationAddImage(CGImageDestinationRef destination, CGImageRef image,
                                const Ref<NSDictionary> &properties) {
    if (!destination || !image || destination->image || destination->deferred) return;  // one image a file
    destination->image = CGImageRetain(image);
    takeQuality(destination, properties);
    takeProperties(destination, properties);
}

void CGImageDestinationAddImageFromSource(CGImageDestinationRef destination, CGImageSourceRef source, size_t index,
                                          const Ref<NSDictionary> &properties) {
    CGImageRef image = CGImageSourceCreateImageAtIndex(source, index, nullptr);
    CGImageDestinationAddImage(destination, image, properties);
    CGImageRelease(image);
}

void KRImageDestinationAddDeferredImage(CGImageDestinationRef destination, KRDeferredImageRef image,
                                        const Ref<NSDictionary> &properties) {
    if (!destination || !image || destination->image || destination->deferred) return;  // one image a file
    destination->deferred = KRDeferredImageRetain(image);
    takeQuality(destination, properties);
    takeProperties(destination, properties);
}

bool CGImageDestinationFinalize(CGImageDestinationRef destination) {
    if (!destination || (!destination->image && !destination->deferred)) return false;
    initialise();
    std::vector<uint8_t> out;
    if (!encode(destination, out)) return false;
    // JPEG and PNG files carry the metadata entries as TIFF files do.
    if ((destination->type == "public.jpeg" || destination->type == "public.png") &&
        !writeMetadataProperties(out, destination->properties))
        return false;
    if (destination->data) {
        destination->data->appendBytes(out.data(), out.size());
        return true;
    }
    // A temporary file beside the target, flushed and renamed over it, the folder flushed.
    return NSData::dataWithVector(std::move(out))->writeToFile(NSSTR(destination->path), true);
}
