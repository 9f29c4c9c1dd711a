#include "platform/ImageIO/ImageIO.h"

#include "platform/Foundation/NSValue.h"
#include "platform/ImageIO/ImageIOPrivate.h"

#include <string>

struct CGImageDestination {
    std::string path;
    Ref<NSMutableData> data;
    std::string type;
    CGImageRef image = nullptr;
    double quality = 0.75;
    ~CGImageDestination() { CGImageRelease(image); }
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

// The image as an 8-bit RGBA vips image (straight alpha).
VipsImage *vipsFromImage(CGImageRef image) {
    size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
    if (w == 0 || h == 0 || uint64_t(w) * h > kCGImageSourceMaxPixels) return nullptr;
    std::vector<uint8_t> rgba(w * h * 4);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            uint8_t argb[4];
            KRImageGetPixelARGB(image, x, y, argb);
            uint8_t *p = &rgba[(y * w + x) * 4];
            p[0] = argb[1], p[1] = argb[2], p[2] = argb[3], p[3] = argb[0];
        }
    return vips_image_new_from_memory_copy(rgba.data(), rgba.size(), int(w), int(h), 4, VIPS_FORMAT_UCHAR);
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
    if (destination) takeQuality(destination, properties);
}

void CGImageDestinationAddImage(CGImageDestinationRef destination, CGImageRef image,
                                const Ref<NSDictionary> &properties) {
    if (!destination || !image || destination->image) return;  // one image a file
    destination->image = CGImageRetain(image);
    takeQuality(destination, properties);
}

void CGImageDestinationAddImageFromSource(CGImageDestinationRef destination, CGImageSourceRef source, size_t index,
                                          const Ref<NSDictionary> &properties) {
    CGImageRef image = CGImageSourceCreateImageAtIndex(source, index, nullptr);
    CGImageDestinationAddImage(destination, image, properties);
    CGImageRelease(image);
}

bool CGImageDestinationFinalize(CGImageDestinationRef destination) {
    if (!destination || !destination->image) return false;
    initialise();
    VipsImage *image = vipsFromImage(destination->image);
    if (!image) return false;
    int q = std::max(1, std::min(100, int(destination->quality * 100 + 0.5)));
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
    else if (t == "public.tiff") result = vips_tiffsave_buffer(image, &buffer, &length, nullptr);
    else if (t == "com.compuserve.gif") result = vips_gifsave_buffer(image, &buffer, &length, nullptr);
    else if (t == "public.jpeg-2000") result = vips_jp2ksave_buffer(image, &buffer, &length, "Q", q, nullptr);
    g_object_unref(image);
    vips_error_clear();
    if (result != 0 || !buffer) return g_free(buffer), false;
    bool ok;
    if (destination->data) {
        destination->data->appendBytes(buffer, length);
        ok = true;
    } else {
        ok = NSData::dataWithBytes(buffer, length)->writeToFile(NSSTR(destination->path), true);
    }
    g_free(buffer);
    return ok;
}
