// Pixel-format codes of rasters and the copies between them.
#include "images/QTUtils.h"
#include "support/SupportBase.h"

#include "platform/Foundation/NSLog.h"

#include <algorithm>
#include <cstring>

namespace {

struct PixelFormat {
    uint32_t code;
    int32_t bitsPerPixel;
    int32_t bitsPerComponent;  // 0: unsupported
    CGImageAlphaInfo alpha;
    bool alphaSupported;
};

constexpr PixelFormat kFormats[] = {
    {33, 1, 1, kCGImageAlphaNone, true},
    {34, 2, 2, kCGImageAlphaNone, true},
    {36, 4, 4, kCGImageAlphaNone, true},
    {40, 8, 8, kCGImageAlphaNone, true},
    {16, 16, 5, kCGImageAlphaNone, true},
    {24, 24, 8, kCGImageAlphaNone, true},
    {32, 32, 8, kCGImageAlphaFirst, true},
    {FourCC("RGBA"), 32, 0, kCGImageAlphaNone, false},
    {FourCC("4444"), 16, 0, kCGImageAlphaNone, false},
    {FourCC("b16g"), 16, 16, kCGImageAlphaNone, true},
    {FourCC("b32a"), 32, 16, kCGImageAlphaFirst, true},
    {FourCC("b48r"), 48, 16, kCGImageAlphaNone, true},
    {FourCC("b64a"), 64, 16, kCGImageAlphaFirst, true},
    {FourCC("cmyk"), 32, 8, kCGImageAlphaNone, true},
};

const PixelFormat *find(uint32_t code) {
    for (const auto &f : kFormats)
        if (f.code == code) return &f;
    return nullptr;
}

uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
void put16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v >> 8), p[1] = uint8_t(v); }

// One pixel from a source layout to a destination layout; false for a pair
// that has no conversion.
bool convertPixel(uint32_t from, uint32_t to, const uint8_t *s, uint8_t *d) {
    if (from == 32 && to == 16) {
        put16(d, uint16_t((s[1] >> 3) << 11 | (s[2] >> 3) << 6 | (s[3] >> 3) << 1));
    } else if (from == 32 && to == 24) {
        d[0] = s[1], d[1] = s[2], d[2] = s[3];
    } else if (from == 32 && to == FourCC("RGBA")) {
        d[0] = s[1], d[1] = s[2], d[2] = s[3], d[3] = 255;
    } else if (from == 24 && to == 32) {
        d[0] = 255, d[1] = s[0], d[2] = s[1], d[3] = s[2];
    } else if (from == 16 && to == 32) {
        uint16_t w = be16(s);
        d[0] = 255, d[1] = uint8_t(((w >> 11) & 31) << 3), d[2] = uint8_t(((w >> 6) & 31) << 3),
        d[3] = uint8_t(((w >> 1) & 31) << 3);
    } else if (from == 16 && to == FourCC("4444")) {
        uint16_t w = be16(s);
        put16(d, uint16_t((((w >> 11) & 31) >> 1) << 12 | (((w >> 6) & 31) >> 1) << 8 | (((w >> 1) & 31) >> 1) << 4 | 15));
    } else {
        return false;
    }
    return true;
}

const char *unhandledText(uint32_t from) {
    switch (from) {
    case 32: return "copyBitsFrom:Unhandled dest format for 32 bit ARGB";
    case 24: return "copyBitsFrom: Unhandled dest format for 24 bit RGB";
    case 16: return "copyBitsFrom: Unhandled dest format for 16 bit RGB";
    default: return "copyBitsFrom: Unknown source format";
    }
}

}  // namespace

int32_t QTUtils::bitsPerPixelForFormat(uint32_t format) {
    if (const PixelFormat *f = find(format)) return f->bitsPerPixel;
    NSLog("QTUtils:bitsPerPixelForFormat: unknown format: %d"_ns, int(format));
    return 0;
}

int32_t QTUtils::bitsPerComponentForFormat(uint32_t format) {
    const PixelFormat *f = find(format);
    if (f && f->bitsPerComponent) return f->bitsPerComponent;
    NSLog("QTUtils:bitsPerComponent: unsupported pixel format"_ns);
    return 8;
}

CGImageAlphaInfo QTUtils::alphaInfoForFormat(uint32_t format) {
    const PixelFormat *f = find(format);
    if (f && f->alphaSupported) return f->alpha;
    NSLog("QTUtils:alpha unsupported pixel format"_ns);
    return kCGImageAlphaNone;
}

uint32_t QTUtils::colorModelPixelFormat(const Ref<NSString> &model, int32_t depth, bool hasAlpha) {
    if (model && model->isEqualToString("RGB"_ns)) {
        if (depth == 16) return hasAlpha ? FourCC("b64a") : FourCC("b48r");
        if (depth == 8) return hasAlpha ? 32 : 24;
        if (depth == 5) return 16;
    } else if (model && model->isEqualToString("Gray"_ns)) {
        if (depth == 16) return hasAlpha ? FourCC("b32a") : FourCC("b16g");
        if (depth == 8) return 40;
        if (depth == 4) return 36;
        if (depth == 2) return 34;
        if (depth == 1) return 33;
    } else if (model && model->isEqualToString("CMYK"_ns)) {
        if (depth == 8) return FourCC("cmyk");
    }
    return FourCC("????");
}

void QTUtils::copyBitsFrom(const uint8_t *source, int32_t srcRowBytes, uint32_t srcFormat, NSPoint srcOrigin,
                           uint8_t *to, int32_t destRowBytes, uint32_t destFormat, NSPoint destOrigin, NSSize size) {
    if (!source || !to) return;
    int64_t width = int64_t(uint32_t(size.width)), height = int64_t(uint32_t(size.height));
    int64_t sBytes = bitsPerPixelForFormat(srcFormat) / 8, dBytes = bitsPerPixelForFormat(destFormat) / 8;
    int64_t sx = int64_t(srcOrigin.x), sy = int64_t(srcOrigin.y), dx = int64_t(destOrigin.x), dy = int64_t(destOrigin.y);
    const uint8_t *s = source + sx * sBytes + sy * srcRowBytes;
    uint8_t *d = to + dx * dBytes + dy * destRowBytes;
    if (srcFormat == destFormat) {
        // Each row is cut where the source or the destination row ends.
        int64_t n = std::min(std::min(width * sBytes, int64_t(srcRowBytes) - sx * sBytes),
                             std::min(width * dBytes, int64_t(destRowBytes) - dx * dBytes));
        if (n <= 0) return;
        for (int64_t y = 0; y < height; ++y) std::memmove(d + y * destRowBytes, s + y * srcRowBytes, size_t(n));
        return;
    }
    uint8_t probe[4] = {0, 0, 0, 0}, sink[8];
    if (sBytes == 0 || !convertPixel(srcFormat, destFormat, probe, sink)) {
        NSLog(NSSTR(unhandledText(srcFormat)));
        return;
    }
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x)
            convertPixel(srcFormat, destFormat, s + y * srcRowBytes + x * sBytes, d + y * destRowBytes + x * dBytes);
}

void QTUtils::stretchBitsFrom(const uint8_t *, int32_t, uint32_t, NSSize, uint8_t *, int32_t, NSSize) {
    NSLog("QTUtils:stretchBitsFrom not yet implemented"_ns);
}

bool QTUtils::does32ARGBBufferContainAllZerosAlphaChannel(const uint8_t *bytes, int32_t width, int32_t height,
                                                        int32_t rowBytes) {
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (bytes[int64_t(y) * rowBytes + x * 4] != 0) return false;
    return true;
}

void QTUtils::fill32ARGBBufferWithOpaqueAlphaChannel(uint8_t *bytes, int32_t width, int32_t height, int32_t rowBytes) {
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) bytes[int64_t(y) * rowBytes + x * 4] = 255;
}
