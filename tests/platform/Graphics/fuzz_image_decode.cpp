// Decoding outside image data (PNG, JPEG) must never crash; decoded images
// are drawn and encoded again.
#include "platform/Graphics/CoreGraphics.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The size a PNG or JPEG header declares, read without decoding (0 when none is
// found). Pictures up to the decoders' own limit are legal but need up to a
// gigabyte of pixels; the fuzzer learns nothing from them and would run out of
// its memory allowance, so such inputs are skipped before decoding.
uint64_t declaredPixels(const uint8_t* d, size_t n) {
    auto be16 = [&](size_t i) { return uint32_t(d[i]) << 8 | d[i + 1]; };
    auto be32 = [&](size_t i) { return be16(i) << 16 | be16(i + 2); };
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (n >= 24 && std::equal(png, png + 8, d)) return uint64_t(be32(16)) * be32(20);
    if (n < 4 || d[0] != 0xff || d[1] != 0xd8) return 0;
    uint64_t largest = 0;  // every frame header counts, whichever the decoder takes
    for (size_t i = 2; i + 9 <= n;) {
        if (d[i] != 0xff) { ++i; continue; }
        uint8_t marker = d[i + 1];
        if (marker == 0xda) break;  // the frame header comes before the first scan
        if (marker == 0xff || marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd9)) { i += 2; continue; }
        bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) largest = std::max<uint64_t>(largest, uint64_t(be16(i + 5)) * be16(i + 7));
        i += 2 + be16(i + 2);
    }
    return largest;
}

constexpr uint64_t kLargestFuzzedPixels = uint64_t(1) << 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (declaredPixels(data, size) > kLargestFuzzedPixels) return 0;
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
