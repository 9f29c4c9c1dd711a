// Camera RAW files through LibRaw. Method version "1" is the plain AHD
// interpolation, "2" (the latest) adds the camera's own white balance; a
// subsample factor of 4 is the half-size decode shrunk by two.
#include "images/KRImageReader.h"

#include "images/KRThumbRender.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <libraw/libraw.h>
#include <memory>

namespace {

CGImageRef decodeOpened(std::unique_ptr<LibRaw> raw, bool halfSize, Ref<NSString> *methodVersion,
                        Ref<NSDictionary> *properties) {
    const auto &sizes = raw->imgdata.sizes;
    if (uint64_t(sizes.raw_width) * sizes.raw_height > (uint64_t(1) << 28)) return nullptr;
    bool latest = !methodVersion || !*methodVersion || !(*methodVersion)->isEqualToString("1"_ns);
    raw->imgdata.params.half_size = halfSize ? 1 : 0;
    raw->imgdata.params.use_camera_wb = latest ? 1 : 0;
    raw->imgdata.params.output_bps = 8;
    raw->imgdata.params.output_color = 1;  // sRGB
    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) return nullptr;
    int error = 0;
    libraw_processed_image_t *image = raw->dcraw_make_mem_image(&error);
    if (!image || image->colors != 3 || image->bits != 8) {
        if (image) LibRaw::dcraw_clear_mem(image);
        return nullptr;
    }
    size_t w = image->width, h = image->height;
    if (halfSize) w /= 2, h /= 2;  // subsample 4: half size, then shrunk by two
    std::vector<uint8_t> pixels(std::max<size_t>(w, 1) * std::max<size_t>(h, 1) * 3);
    size_t step = halfSize ? 2 : 1;
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[(y * w + x) * 3 + size_t(c)] = image->data[((y * step) * image->width + x * step) * 3 + size_t(c)];
    LibRaw::dcraw_clear_mem(image);
    CGImageRef result = KRImageCreateWithPixels(std::move(pixels), w, h, 24, w * 3, nullptr, kCGImageAlphaNone);
    if (methodVersion && !*methodVersion) *methodVersion = "2"_ns;
    if (properties) {
        const float *mul = raw->imgdata.color.cam_mul;
        double sum = double(mul[0]) + mul[1] + mul[2];
        auto rawInfo = NSMutableDictionary::dictionary();
        rawInfo->setObject(NSNumber::numberWithDouble(sum > 0 ? mul[0] / sum : 1.0 / 3), kCGImagePropertyRawWX);
        rawInfo->setObject(NSNumber::numberWithDouble(sum > 0 ? mul[1] / sum : 1.0 / 3), kCGImagePropertyRawWY);
        auto options = NSDictionary::dictionaryWithObject(NSArray::arrayWithObjects("1"_ns, "2"_ns),
                                                          kCGImageSourceRawReconstructionMethodVersions);
        *properties = NSDictionary::dictionaryWithObjectsAndKeys(rawInfo, kCGImagePropertyRawDictionary, options,
                                                                  kCGImageSourceRawReconstructionOptions);
    }
    return result;
}

}  // namespace

CGImageRef KRDecodeRAW(const Ref<NSString> &path, bool halfSize, Ref<NSString> *methodVersion,
                       Ref<NSDictionary> *properties) {
    if (!path) return nullptr;
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    if (raw->open_file(path->UTF8String().c_str()) != LIBRAW_SUCCESS) return nullptr;
    return decodeOpened(std::move(raw), halfSize, methodVersion, properties);
}

CGImageRef KRDecodeRAWData(const uint8_t *bytes, size_t size, bool halfSize, Ref<NSString> *methodVersion,
                           Ref<NSDictionary> *properties) {
    if (!bytes || size == 0) return nullptr;
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    if (raw->open_buffer(const_cast<uint8_t *>(bytes), size) != LIBRAW_SUCCESS) return nullptr;
    return decodeOpened(std::move(raw), halfSize, methodVersion, properties);
}
