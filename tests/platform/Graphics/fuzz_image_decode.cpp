// Decoding outside image data (PNG, JPEG) must never crash; decoded images
// are drawn and encoded again.
#include "platform/Graphics/CoreGraphics.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CGImageRef img = KRImageCreateWithEncodedData(data, size);
    if (!img) return 0;
    if (CGImageGetWidth(img) * CGImageGetHeight(img) <= 1 << 20) {
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        CGContextRef c = CGBitmapContextCreate(nullptr, 16, 16, 8, 0, rgb, kCGImageAlphaPremultipliedFirst);
        CGContextDrawImage(c, CGRectMake(0, 0, 16, 16), img);
        CGContextRelease(c);
        CGColorSpaceRelease(rgb);
        std::vector<uint8_t> png;
        KRImageCopyPNGData(img, png);
    }
    CGImageRelease(img);
    return 0;
}
