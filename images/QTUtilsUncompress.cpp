// Decoding an image file into a 32-bit bitmap, turned and scaled.
#include "images/QTUtils.h"

#include "platform/ImageIO/ImageIO.h"

#include <cmath>

namespace {

constexpr uint32_t k32ARGBPixelFormat = 32;

struct PixelSize {
    int64_t width = 0, height = 0;
};

bool isDecodable(PixelSize size) {
    return size.width >= 1 && size.height >= 1 && size.width <= kQTMaxDecodedSide &&
           size.height <= kQTMaxDecodedSide && size.width * size.height <= kQTMaxDecodedPixels;
}

// The pixel size for a request: the picture's own (turned) size when none is given.
PixelSize requestedSize(CGSize size, size_t width, size_t height, bool quarterTurn) {
    if (size.width != 0 || size.height != 0) {
        if (!(std::isfinite(size.width) && std::isfinite(size.height))) return {};
        if (!(size.width >= 1 && size.height >= 1 && size.width <= double(kQTMaxDecodedSide) &&
              size.height <= double(kQTMaxDecodedSide)))
            return {};
        return {int64_t(size.width), int64_t(size.height)};
    }
    if (width > size_t(kQTMaxDecodedSide) || height > size_t(kQTMaxDecodedSide)) return {};
    if (quarterTurn) return {int64_t(height), int64_t(width)};
    return {int64_t(width), int64_t(height)};
}

}  // namespace

CGContextRef QTUtils::uncompressImage(const Ref<NSString> &path, CGSize size, uint32_t pixelFormat, float rotation,
                                      Ref<NSData> *colorProfile) {
    if (!path || pixelFormat != k32ARGBPixelFormat || !std::isfinite(rotation)) return nullptr;
    CGImageSourceRef source = CGImageSourceCreateWithURL(path, nullptr);
    CGImageRef image = source ? CGImageSourceCreateImageAtIndex(source, 0, nullptr) : nullptr;
    CGImageSourceRelease(source);
    if (!image) return nullptr;
    const size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
    const double turns = std::fmod(std::fabs(double(rotation)) / 90.0, 2.0);
    const bool quarterTurn = std::fabs(turns - 1.0) < 1e-6;
    const PixelSize target = requestedSize(size, w, h, quarterTurn);
    CGContextRef context = nullptr;
    if (isDecodable(target)) {
        CGColorSpaceRef space = CGImageGetColorSpace(image);
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        context = CGBitmapContextCreate(nullptr, size_t(target.width), size_t(target.height), 8,
                                        size_t(target.width) * 4, rgb, kCGImageAlphaPremultipliedFirst);
        CGColorSpaceRelease(rgb);
        if (context) {
            // Turned about the centre; a quarter turn draws the picture with its sides swapped.
            const CGFloat tw = CGFloat(target.width), th = CGFloat(target.height);
            CGContextTranslateCTM(context, tw / 2, th / 2);
            CGContextRotateCTM(context, CGFloat(double(rotation) * M_PI / 180.0));
            const CGFloat dw = quarterTurn ? th : tw, dh = quarterTurn ? tw : th;
            CGContextDrawImage(context, CGRectMake(-dw / 2, -dh / 2, dw, dh), image);
            if (colorProfile) {
                std::vector<uint8_t> icc = space ? KRColorSpaceCopyICCProfile(space) : std::vector<uint8_t>();
                *colorProfile = icc.empty() ? nullptr : NSData::dataWithBytes(icc.data(), icc.size());
            }
        }
    }
    CGImageRelease(image);
    return context;
}
