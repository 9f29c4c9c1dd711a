#include "images/KRThumbRender.h"

#include <cmath>
#include <lcms2.h>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

bool KRIsQuarterTurn(float degrees) {
    float a = std::fabs(degrees);
    return std::fabs(a - 90.0f) <= 1.1920929e-7f || std::fabs(a - 270.0f) <= 1.1920929e-7f;
}

bool KRDrawImageInto(CGImageRef image, int width, int height, float rotation, bool mirror, CGColorSpaceRef space,
                     CGBitmapInfo bitmapInfo, size_t rowBytes, KRPixelRaster &out) {
    if (!image || width <= 0 || height <= 0) return false;
    if (rowBytes == 0) rowBytes = size_t(width) * 4;
    out.bytes.assign(rowBytes * size_t(height), 0);
    CGContextRef context =
        CGBitmapContextCreate(out.bytes.data(), size_t(width), size_t(height), 8, rowBytes, space, bitmapInfo);
    if (!context) return false;
    CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
    // The drawn rectangle before turning: a quarter turn exchanges the sides.
    bool quarter = KRIsQuarterTurn(std::fmod(rotation, 360.0f));
    CGFloat w = quarter ? CGFloat(height) : CGFloat(width), h = quarter ? CGFloat(width) : CGFloat(height);
    CGContextTranslateCTM(context, CGFloat(width) / 2, CGFloat(height) / 2);
    CGContextRotateCTM(context, CGFloat(-rotation * M_PI / 180.0));  // clockwise in y-up space
    if (mirror) CGContextScaleCTM(context, -1, 1);
    CGContextDrawImage(context, CGRectMake(-w / 2, -h / 2, w, h), image);
    CGContextRelease(context);
    out.width = width, out.height = height, out.rowBytes = rowBytes;
    return true;
}

namespace {

// Transforms by (source, destination) profile, made once. Made without the
// transform cache, so that threads may share them.
// Opaque pixels take the plain 8-bit format: premultiplied by a full alpha
// they are the same values, and that format keeps the optimised 8-bit path.
cmsHTRANSFORM transformFor(const std::vector<uint8_t> &from, const std::vector<uint8_t> &to, bool opaque) {
    static std::mutex lock;
    // Kept for the life of the process (never destroyed, so still reachable at exit).
    static auto &transforms =
        *new std::map<std::tuple<std::vector<uint8_t>, std::vector<uint8_t>, bool>, cmsHTRANSFORM>;
    std::lock_guard<std::mutex> guard(lock);
    auto key = std::make_tuple(from, to, opaque);
    if (auto it = transforms.find(key); it != transforms.end()) return it->second;
    if (transforms.size() >= 16) {  // pictures of many profiles: keep the table small
        for (auto &[k, t] : transforms) cmsDeleteTransform(t);
        transforms.clear();
    }
    cmsHPROFILE in = cmsOpenProfileFromMem(from.data(), cmsUInt32Number(from.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(to.data(), cmsUInt32Number(to.size()));
    const cmsUInt32Number format = opaque ? TYPE_ARGB_8 : TYPE_ARGB_8_PREMUL;
    cmsHTRANSFORM t = in && out ? cmsCreateTransform(in, format, out, format, INTENT_PERCEPTUAL,
                                                     cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE)
                                : nullptr;
    if (in) cmsCloseProfile(in);
    if (out) cmsCloseProfile(out);
    if (t) transforms.emplace(std::move(key), t);
    return t;
}

}  // namespace

bool KRConvertARGBPixels(uint8_t *pixels, size_t count, const std::vector<uint8_t> &fromICC,
                         const std::vector<uint8_t> &toICC) {
    if (fromICC.empty() || toICC.empty() || fromICC == toICC) return true;
    bool opaque = true;
    for (size_t i = 0; i < count && opaque; ++i) opaque = pixels[4 * i] == 0xFF;
    cmsHTRANSFORM t = transformFor(fromICC, toICC, opaque);
    if (!t) return false;
    cmsDoTransform(t, pixels, pixels, cmsUInt32Number(count));
    return true;
}

CGImageRef KRImageCreateWithPixels(std::vector<uint8_t> &&pixels, size_t width, size_t height, size_t bitsPerPixel,
                                   size_t rowBytes, CGColorSpaceRef space, CGBitmapInfo info) {
    static CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    auto *owned = new std::vector<uint8_t>(std::move(pixels));
    CGDataProviderRef provider = CGDataProviderCreateWithData(
        owned, owned->data(), owned->size(),
        [](void *data, const void *, size_t) { delete static_cast<std::vector<uint8_t> *>(data); });
    CGImageRef image = CGImageCreate(width, height, 8, bitsPerPixel, rowBytes, space ? space : srgb, info, provider,
                                     nullptr, true, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    return image;
}
