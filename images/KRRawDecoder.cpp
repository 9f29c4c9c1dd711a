// Camera RAW files through LibRaw. Method version "1" is the plain AHD
// interpolation, "2" (the latest) adds the camera's own white balance; a
// subsample factor of 4 is the half-size decode shrunk by two.
#include "images/KRImageReader.h"

#include "images/KRRawFilters.h"
#include "images/KRThumbRender.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <libraw/libraw.h>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

struct WhiteXY {
    double x = 0.3127, y = 0.3290;  // D65 when the camera tells nothing usable
};

bool invert3(const double m[3][3], double out[3][3]) {
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            out[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return true;
}

// A matrix from XYZ to camera colours: the file's own colour matrix (the
// daylight one of a pair), else the decoder's table entry for the camera.
bool cameraFromXYZ(const libraw_colordata_t &color, double m[3][3]) {
    auto take = [&](const float (&from)[4][3]) {
        double sum = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) sum += std::fabs(m[i][j] = from[i][j]);
        return sum > 0;
    };
    const libraw_dng_color_t &d0 = color.dng_color[0], &d1 = color.dng_color[1];
    if (d1.illuminant == 21 && take(d1.colormatrix)) return true;
    return take(d0.colormatrix) || take(color.cam_xyz);
}

// The as-shot white's CIE xy: the camera's neutral (the reciprocal of its
// white-balance multipliers) taken to XYZ through the inverse of the
// XYZ-to-camera matrix, or through the camera-to-sRGB matrix (whose rows
// the decoder scaled by the daylight multipliers) where there is none.
WhiteXY asShotWhite(const libraw_colordata_t &color, int colors) {
    double neutral[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; ++c) neutral[c] = color.cam_mul[c] > 0 ? 1.0 / color.cam_mul[c] : 0;
    if (neutral[3] == 0) neutral[3] = neutral[1];
    double xyz[3] = {0, 0, 0}, camXYZ[3][3], inverse[3][3];
    if (colors == 3 && cameraFromXYZ(color, camXYZ) && invert3(camXYZ, inverse)) {
        WhiteXY white;
        return KRRawWhiteForNeutral(camXYZ, neutral, &white.x, &white.y) ? white : WhiteXY{};
    } else {
        static const double kSRGBToXYZ[3][3] = {
            {0.4124564, 0.3575761, 0.1804375}, {0.2126729, 0.7151522, 0.0721750}, {0.0193339, 0.1191920, 0.9503041}};
        double rgb[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 4; ++c) rgb[i] += double(color.rgb_cam[i][c]) * neutral[c] * color.pre_mul[c];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) xyz[i] += kSRGBToXYZ[i][j] * rgb[j];
    }
    double sum = xyz[0] + xyz[1] + xyz[2];
    if (!std::isfinite(sum) || sum <= 0 || xyz[0] < 0 || xyz[1] < 0) return WhiteXY{};
    return WhiteXY{xyz[0] / sum, xyz[1] / sum};
}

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
        WhiteXY white = asShotWhite(raw->imgdata.color, raw->imgdata.idata.colors);
        auto rawInfo = NSMutableDictionary::dictionary();
        rawInfo->setObject(NSNumber::numberWithDouble(white.x), kCGImagePropertyRawWX);
        rawInfo->setObject(NSNumber::numberWithDouble(white.y), kCGImagePropertyRawWY);
        auto options = NSDictionary::dictionaryWithObject(NSArray::arrayWithObjects("1"_ns, "2"_ns),
                                                          kCGImageSourceRawReconstructionMethodVersions);
        *properties = NSDictionary::dictionaryWithObjectsAndKeys(rawInfo, kCGImagePropertyRawDictionary, options,
                                                                  kCGImageSourceRawReconstructionOptions);
    }
    return result;
}

// The camera's own linear colours at 16 bits: demosaiced, the black level
// taken off and the range stretched to 65535, no white balance, brightening
// or output conversion (the edit chain's RAW filters do those).
CGImageRef decodeLinear(LibRaw &raw, Ref<NSDictionary> *properties) {
    const auto &sizes = raw.imgdata.sizes;
    if (uint64_t(sizes.raw_width) * sizes.raw_height > (uint64_t(1) << 28)) return nullptr;
    auto &params = raw.imgdata.params;
    params.use_camera_wb = 0, params.use_auto_wb = 0;
    for (float &m : params.user_mul) m = 1;
    params.no_auto_bright = 1;
    params.gamm[0] = params.gamm[1] = 1;
    params.output_color = 0;  // the camera's colours
    params.output_bps = 16;
    if (raw.unpack() != LIBRAW_SUCCESS || raw.dcraw_process() != LIBRAW_SUCCESS) return nullptr;
    int error = 0;
    libraw_processed_image_t *image = raw.dcraw_make_mem_image(&error);
    if (!image || image->colors != 3 || image->bits != 16) {
        if (image) LibRaw::dcraw_clear_mem(image);
        return nullptr;
    }
    const size_t w = image->width, h = image->height, rowBytes = w * 6;
    std::vector<uint8_t> samples(rowBytes * h);
    for (size_t i = 0; i < w * h * 3; ++i) {
        uint16_t v;
        std::memcpy(&v, image->data + 2 * i, 2);  // native order
        samples[2 * i] = uint8_t(v & 0xff), samples[2 * i + 1] = uint8_t(v >> 8);
    }
    LibRaw::dcraw_clear_mem(image);
    auto *owned = new std::vector<uint8_t>(std::move(samples));
    CGDataProviderRef provider = CGDataProviderCreateWithData(
        owned, owned->data(), owned->size(), [](void *data, const void *, size_t) {
            delete static_cast<std::vector<uint8_t> *>(data);
        });
    CGColorSpaceRef linear = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGBLinear);
    CGImageRef result = CGImageCreate(w, h, 16, 48, rowBytes, linear,
                                      CGBitmapInfo(kCGImageAlphaNone) | kCGBitmapByteOrder16Little, provider, nullptr,
                                      false, kCGRenderingIntentDefault);
    CGColorSpaceRelease(linear);
    CGDataProviderRelease(provider);
    if (result && properties) {
        WhiteXY white = asShotWhite(raw.imgdata.color, raw.imgdata.idata.colors);
        auto rawInfo = NSMutableDictionary::dictionary();
        rawInfo->setObject(NSNumber::numberWithDouble(white.x), kCGImagePropertyRawWX);
        rawInfo->setObject(NSNumber::numberWithDouble(white.y), kCGImagePropertyRawWY);
        double camera[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        if (!cameraFromXYZ(raw.imgdata.color, camera))  // no matrix: the samples count as working colours
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) camera[i][j] = i == j;
        rawInfo->setObject(KRRawFilterList(camera, white.x, white.y), "filters"_ns);
        rawInfo->setObject(KRRawCameraMatrix(camera), NSString::stringWithUTF8String(kKRRawCameraMatrixKey));
        *properties = NSDictionary::dictionaryWithObject(rawInfo, kCGImagePropertyRawDictionary);
    }
    return result;
}

}  // namespace

bool KRRawWhiteForNeutral(const double cameraFromXYZ[3][3], const double neutral[3], double *x, double *y) {
    double inverse[3][3], xyz[3] = {0, 0, 0};
    if (!invert3(cameraFromXYZ, inverse)) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) xyz[i] += inverse[i][j] * neutral[j];
    double sum = xyz[0] + xyz[1] + xyz[2];
    if (!std::isfinite(sum) || sum <= 0 || xyz[0] < 0 || xyz[1] < 0) return false;
    *x = xyz[0] / sum, *y = xyz[1] / sum;
    return true;
}

CGImageRef KRDecodeRAWLinear(const Ref<NSString> &path, Ref<NSDictionary> *properties) {
    if (!path) return nullptr;
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    if (raw->open_file(path->UTF8String().c_str()) != LIBRAW_SUCCESS) return nullptr;
    return decodeLinear(*raw, properties);
}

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
