// Data providers, pixel layouts, images and their PNG / JPEG codecs.
#include "platform/Graphics/CGInternal.h"
#include "platform/Graphics/KRColorTransform.h"
#include "platform/Graphics/KRImageRows.h"

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <system_error>
#include <iterator>

// ---------------------------------------------------------------- providers

CGDataProvider::~CGDataProvider() {
    if (releaseData) releaseData(info, bytes, length);
}

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData) {
    if (!data && size) return nullptr;
    auto* p = new CGDataProvider;
    p->bytes = static_cast<const uint8_t*>(data);
    p->length = size;
    p->info = info;
    p->releaseData = releaseData;
    return p;
}

CGDataProviderRef KRDataProviderCreateWithBytes(std::vector<uint8_t> bytes) {
    auto* p = new CGDataProvider;
    p->owned = std::move(bytes);
    p->bytes = p->owned.data();
    p->length = p->owned.size();
    return p;
}

CGDataProviderRef KRDataProviderCreateWithCopyOfData(const void* data, size_t size) {
    if (!data && size) return nullptr;
    const auto* b = static_cast<const uint8_t*>(data);
    return KRDataProviderCreateWithBytes(std::vector<uint8_t>(b, b + size));
}

// Null for anything that cannot be read to its end: a missing or unreadable
// file, and a folder (which opens, but fails on the first read).
CGDataProviderRef CGDataProviderCreateWithFilename(const char* path) {
    if (!path) return nullptr;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file) return nullptr;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    if (std::ferror(file.get())) return nullptr;
    return KRDataProviderCreateWithBytes(std::move(bytes));
}

CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider) { return krRetain(provider); }
void CGDataProviderRelease(CGDataProviderRef provider) { krRelease(provider); }
const uint8_t* KRDataProviderGetBytePointer(CGDataProviderRef provider) { return provider ? provider->bytes : nullptr; }
size_t KRDataProviderGetLength(CGDataProviderRef provider) { return provider ? provider->length : 0; }

// ---------------------------------------------------------------- pixel layouts

KRPixelLayout krLayoutFor(size_t bpc, size_t bpp, CGColorSpaceRef space, CGBitmapInfo info) {
    KRPixelLayout l;
    l.bitsPerComponent = bpc;
    l.bitsPerPixel = bpp;
    l.alpha = static_cast<CGImageAlphaInfo>(info & kCGBitmapAlphaInfoMask);
    l.byteOrder = info & kCGBitmapByteOrderMask;
    l.isFloat = (info & kCGBitmapFloatComponents) != 0;
    if (l.alpha == kCGImageAlphaOnly || !space) {
        l.colorComponents = 0;
        l.model = kCGColorSpaceModelUnknown;
    } else {
        l.model = space->model == kCGColorSpaceModelIndexed ? kCGColorSpaceModelUnknown : space->model;
        l.colorComponents = space->components;
    }
    return l;
}

bool KRPixelLayout::hasAlpha() const {
    return alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast ||
           alpha == kCGImageAlphaFirst || alpha == kCGImageAlphaLast || alpha == kCGImageAlphaOnly;
}

size_t KRPixelLayout::channels() const {
    bool slot = alpha != kCGImageAlphaNone;
    return colorComponents + (slot ? 1 : 0);
}

bool KRPixelLayout::valid() const {
    if (alpha > kCGImageAlphaOnly) return false;
    if (alpha == kCGImageAlphaOnly && colorComponents != 0) return false;
    if (alpha != kCGImageAlphaOnly && colorComponents != 1 && colorComponents != 3 && colorComponents != 4)
        return false;
    if (isFloat ? bitsPerComponent != 32 : (bitsPerComponent != 8 && bitsPerComponent != 16)) return false;
    if (bitsPerPixel < channels() * bitsPerComponent || bitsPerPixel % 8) return false;
    if (byteOrder == kCGBitmapByteOrder32Little || byteOrder == kCGBitmapByteOrder32Big) {
        if (bitsPerComponent == 8 && bitsPerPixel != 32) return false;
    }
    return true;
}

bool KRPixelLayout::isCairoARGB() const {
    return bitsPerComponent == 8 && bitsPerPixel == 32 && !isFloat && colorComponents == 3 &&
           model == kCGColorSpaceModelRGB && alpha == kCGImageAlphaPremultipliedFirst &&
           byteOrder == kCGBitmapByteOrder32Little;
}

bool KRPixelLayout::isCairoRGB24() const {
    return bitsPerComponent == 8 && bitsPerPixel == 32 && !isFloat && colorComponents == 3 &&
           model == kCGColorSpaceModelRGB && alpha == kCGImageAlphaNoneSkipFirst &&
           byteOrder == kCGBitmapByteOrder32Little;
}

namespace {

struct ChannelMap {
    int alphaIndex = -1;   // logical channel of alpha (or skip), -1 none
    int colorIndex = 0;    // first colour channel
    bool premultiplied = false;
    bool alphaIsReal = false;
};

ChannelMap channelMap(const KRPixelLayout& l) {
    ChannelMap m;
    switch (l.alpha) {
    case kCGImageAlphaPremultipliedFirst: m.premultiplied = true; [[fallthrough]];
    case kCGImageAlphaFirst:
        m.alphaIndex = 0, m.colorIndex = 1, m.alphaIsReal = true;
        break;
    case kCGImageAlphaNoneSkipFirst: m.alphaIndex = 0, m.colorIndex = 1; break;
    case kCGImageAlphaPremultipliedLast: m.premultiplied = true; [[fallthrough]];
    case kCGImageAlphaLast:
        m.alphaIndex = int(l.colorComponents), m.alphaIsReal = true;
        break;
    case kCGImageAlphaNoneSkipLast: m.alphaIndex = int(l.colorComponents); break;
    case kCGImageAlphaOnly: m.alphaIndex = 0, m.alphaIsReal = true, m.premultiplied = true; break;
    case kCGImageAlphaNone: break;
    }
    return m;
}

// Byte offset of logical channel i inside a pixel, for 8-bit components.
size_t byteOffset8(const KRPixelLayout& l, size_t i) {
    if (l.byteOrder == kCGBitmapByteOrder32Little && l.bitsPerPixel == 32) return 3 - i;
    if (l.byteOrder == kCGBitmapByteOrder16Little && l.bitsPerPixel == 16) return 1 - i;
    return i;
}

double fetch(const KRPixelLayout& l, const uint8_t* px, size_t i) {
    if (l.bitsPerComponent == 8) return px[byteOffset8(l, i)] / 255.0;
    if (l.bitsPerComponent == 16) {
        const uint8_t* p = px + 2 * i;
        bool little = l.byteOrder == kCGBitmapByteOrder16Little || l.byteOrder == kCGBitmapByteOrder32Little;
        unsigned v = little ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
        return v / 65535.0;
    }
    const uint8_t* p = px + 4 * i;
    uint8_t b[4] = {p[0], p[1], p[2], p[3]};
    if (l.byteOrder == kCGBitmapByteOrder32Big || l.byteOrder == kCGBitmapByteOrder16Big) std::reverse(b, b + 4);
    float f;
    std::memcpy(&f, b, 4);
    if (!std::isfinite(f)) f = 0;
    return std::clamp(double(f), 0.0, 1.0);
}

void store(const KRPixelLayout& l, uint8_t* px, size_t i, double v) {
    v = std::clamp(v, 0.0, 1.0);
    if (l.bitsPerComponent == 8) {
        px[byteOffset8(l, i)] = static_cast<uint8_t>(std::lround(v * 255));
        return;
    }
    if (l.bitsPerComponent == 16) {
        unsigned q = static_cast<unsigned>(std::lround(v * 65535));
        uint8_t* p = px + 2 * i;
        bool little = l.byteOrder == kCGBitmapByteOrder16Little || l.byteOrder == kCGBitmapByteOrder32Little;
        if (little)
            p[0] = q & 0xff, p[1] = q >> 8;
        else
            p[0] = q >> 8, p[1] = q & 0xff;
        return;
    }
    float f = static_cast<float>(v);
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    if (l.byteOrder == kCGBitmapByteOrder32Big || l.byteOrder == kCGBitmapByteOrder16Big) std::reverse(b, b + 4);
    std::memcpy(px + 4 * i, b, 4);
}

// 8-bit colour that is opaque or premultiplied, as bytes R, G, B, A.
void readLevels8(const KRPixelLayout& l, const ChannelMap& m, const uint8_t* src, size_t count, uint8_t* rgba) {
    auto c0 = size_t(m.colorIndex);
    size_t stride = l.bitsPerPixel / 8, ro = byteOffset8(l, c0);
    size_t go = l.colorComponents == 3 ? byteOffset8(l, c0 + 1) : ro, bo = l.colorComponents == 3 ? byteOffset8(l, c0 + 2) : ro;
    size_t ao = m.alphaIsReal ? byteOffset8(l, size_t(m.alphaIndex)) : 0;
    for (size_t x = 0; x < count; ++x, src += stride, rgba += 4)
        rgba[0] = src[ro], rgba[1] = src[go], rgba[2] = src[bo], rgba[3] = m.alphaIsReal ? src[ao] : 255;
}

// The row's layout when it can be read with readLevels8; null otherwise
// (no image, pixels outside it, other layouts).
const KRPixelLayout* levelsLayout(CGImageRef image, size_t x0, size_t y, size_t count, ChannelMap& m) {
    if (!image || y >= image->height || x0 > image->width || count > image->width - x0) return nullptr;
    if (!image->provider || !image->provider->bytes) return nullptr;
    const KRPixelLayout& l = image->layout;
    if (l.colorComponents != 1 && l.colorComponents != 3) return nullptr;
    m = channelMap(l);
    return l.bitsPerComponent == 8 && (!m.alphaIsReal || m.premultiplied) ? &l : nullptr;
}

inline uint8_t q8(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// Rows of 8-bit RGB in 32 bits with the channels at byte offsets known when
// compiled (A, R, G, B in order), so that whole pages convert quickly.
// `Real`: the alpha byte holds alpha (else it is skipped and the pixel opaque).
template <unsigned AO, unsigned RO, unsigned GO, unsigned BO, bool Real, bool Premultiplied>
void readRow8(const uint8_t* src, uint32_t* dst, size_t width) {
    for (size_t x = 0; x < width; ++x, src += 4) {
        unsigned a = Real ? src[AO] : 255, r = src[RO], g = src[GO], b = src[BO];
        if (Real && !Premultiplied) {
            r = (r * a + 127) / 255, g = (g * a + 127) / 255, b = (b * a + 127) / 255;
        } else if (Premultiplied) {
            r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
        }
        dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

template <unsigned AO, unsigned RO, unsigned GO, unsigned BO, bool Real>
void writeRow8(const uint32_t* src, uint8_t* dst, size_t width) {
    for (size_t x = 0; x < width; ++x, dst += 4) {
        const uint32_t p = src[x];
        dst[AO] = Real ? uint8_t(p >> 24) : 255;
        dst[RO] = uint8_t(p >> 16), dst[GO] = uint8_t(p >> 8), dst[BO] = uint8_t(p);
    }
}

// The offsets by where alpha lies (first or last) and the byte order (a
// little-endian 32-bit word or bytes in order).
template <bool Real, bool Premultiplied>
void readRow8For(bool first, bool little, const uint8_t* src, uint32_t* dst, size_t width) {
    if (first && little) readRow8<3, 2, 1, 0, Real, Premultiplied>(src, dst, width);
    else if (first) readRow8<0, 1, 2, 3, Real, Premultiplied>(src, dst, width);
    else if (little) readRow8<0, 3, 2, 1, Real, Premultiplied>(src, dst, width);
    else readRow8<3, 0, 1, 2, Real, Premultiplied>(src, dst, width);
}

template <bool Real>
void writeRow8For(bool first, bool little, const uint32_t* src, uint8_t* dst, size_t width) {
    if (first && little) writeRow8<3, 2, 1, 0, Real>(src, dst, width);
    else if (first) writeRow8<0, 1, 2, 3, Real>(src, dst, width);
    else if (little) writeRow8<0, 3, 2, 1, Real>(src, dst, width);
    else writeRow8<3, 0, 1, 2, Real>(src, dst, width);
}

} // namespace

void krReadRow(const KRPixelLayout& l, const uint8_t* src, uint32_t* dst, size_t width) {
    if (l.isCairoARGB()) {
        std::memcpy(dst, src, width * 4);
        return;
    }
    ChannelMap m = channelMap(l);
    size_t stride = l.bitsPerPixel / 8;
    // Fast path: 8-bit RGB in 32 bits.
    if (l.bitsPerComponent == 8 && l.bitsPerPixel == 32 && l.colorComponents == 3 && m.alphaIndex >= 0) {
        const bool first = m.alphaIndex == 0, little = l.byteOrder == kCGBitmapByteOrder32Little;
        if (m.premultiplied) readRow8For<true, true>(first, little, src, dst, width);
        else if (m.alphaIsReal) readRow8For<true, false>(first, little, src, dst, width);
        else readRow8For<false, false>(first, little, src, dst, width);
        return;
    }
    for (size_t x = 0; x < width; ++x, src += stride) {
        double a = 1, r = 0, g = 0, b = 0;
        if (m.alphaIsReal) a = fetch(l, src, m.alphaIndex);
        size_t c0 = m.colorIndex;
        switch (l.colorComponents) {
        case 0: r = g = b = 0; break;
        case 1: r = g = b = fetch(l, src, c0); break;
        case 3:
            r = fetch(l, src, c0), g = fetch(l, src, c0 + 1), b = fetch(l, src, c0 + 2);
            break;
        case 4: {
            double k = fetch(l, src, c0 + 3);
            r = (1 - fetch(l, src, c0)) * (1 - k), g = (1 - fetch(l, src, c0 + 1)) * (1 - k),
            b = (1 - fetch(l, src, c0 + 2)) * (1 - k);
            break;
        }
        }
        if (!m.premultiplied || !m.alphaIsReal) r *= a, g *= a, b *= a;
        if (l.colorComponents == 0) r = g = b = 0;
        r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
        dst[x] = (uint32_t(q8(a)) << 24) | (uint32_t(q8(r)) << 16) | (uint32_t(q8(g)) << 8) | q8(b);
    }
}

bool KRImageReadRowLevels8(CGImageRef image, size_t x0, size_t y, size_t count, uint8_t* rgba) {
    ChannelMap m;
    const KRPixelLayout* l = levelsLayout(image, x0, y, count, m);
    if (!l) return false;
    readLevels8(*l, m, image->rowPointer(y) + x0 * (l->bitsPerPixel / 8), count, rgba);
    return true;
}

bool KRImageReadRowPremultipliedRGBA(CGImageRef image, size_t x0, size_t y, size_t count, float* rgba) {
    static const std::array<float, 256> levels = [] {
        std::array<float, 256> t{};
        for (size_t k = 0; k < 256; ++k) t[k] = float(double(k) / 255.0);
        return t;
    }();
    thread_local std::vector<uint8_t> bytes;
    bytes.resize(4 * count);
    if (KRImageReadRowLevels8(image, x0, y, count, bytes.data())) {
        for (size_t i = 0; i < 4 * count; ++i) rgba[i] = levels[bytes[i]];
        return true;
    }
    if (!image || y >= image->height || x0 > image->width || count > image->width - x0) return false;
    if (!image->provider || !image->provider->bytes) return false;
    const KRPixelLayout& l = image->layout;
    if (l.colorComponents != 1 && l.colorComponents != 3) return false;
    ChannelMap m = channelMap(l);
    size_t stride = l.bitsPerPixel / 8;
    const uint8_t* src = image->rowPointer(y) + x0 * stride;
    for (size_t x = 0; x < count; ++x, src += stride, rgba += 4) {
        double a = m.alphaIsReal ? fetch(l, src, m.alphaIndex) : 1.0;
        size_t c0 = m.colorIndex;
        double r = fetch(l, src, c0);
        double g = l.colorComponents == 3 ? fetch(l, src, c0 + 1) : r;
        double b = l.colorComponents == 3 ? fetch(l, src, c0 + 2) : r;
        if (!m.premultiplied) r *= a, g *= a, b *= a;
        rgba[0] = float(r), rgba[1] = float(g), rgba[2] = float(b), rgba[3] = float(a);
    }
    return true;
}

void krWriteRow(const KRPixelLayout& l, const uint32_t* src, uint8_t* dst, size_t width) {
    if (l.isCairoARGB()) {
        std::memcpy(dst, src, width * 4);
        return;
    }
    ChannelMap m = channelMap(l);
    size_t stride = l.bitsPerPixel / 8;
    if (l.bitsPerComponent == 8 && l.bitsPerPixel == 32 && l.colorComponents == 3 && m.alphaIndex >= 0 &&
        (m.premultiplied || !m.alphaIsReal)) {
        const bool first = m.alphaIndex == 0, little = l.byteOrder == kCGBitmapByteOrder32Little;
        if (m.alphaIsReal) writeRow8For<true>(first, little, src, dst, width);
        else writeRow8For<false>(first, little, src, dst, width);
        return;
    }
    for (size_t x = 0; x < width; ++x, dst += stride) {
        uint32_t p = src[x];
        double a = (p >> 24) / 255.0, r = ((p >> 16) & 0xff) / 255.0, g = ((p >> 8) & 0xff) / 255.0,
               b = (p & 0xff) / 255.0;
        bool straight = !m.premultiplied || !m.alphaIsReal;
        if (straight && a > 0) r /= a, g /= a, b /= a;
        if (m.alphaIndex >= 0) store(l, dst, m.alphaIndex, m.alphaIsReal ? a : 1.0);
        size_t c0 = m.colorIndex;
        switch (l.colorComponents) {
        case 1: store(l, dst, c0, 0.299 * r + 0.587 * g + 0.114 * b); break;
        case 3:
            store(l, dst, c0, r), store(l, dst, c0 + 1, g), store(l, dst, c0 + 2, b);
            break;
        case 4: {
            double k = 1 - std::max({r, g, b});
            double d = k < 1 ? 1 - k : 1;
            store(l, dst, c0, (1 - r - k) / d), store(l, dst, c0 + 1, (1 - g - k) / d),
                store(l, dst, c0 + 2, (1 - b - k) / d), store(l, dst, c0 + 3, k);
            break;
        }
        default: break;
        }
    }
}

// ---------------------------------------------------------------- images

CGImage::~CGImage() {
    if (cached) cairo_surface_destroy(cached);
    for (auto& m : matched) cairo_surface_destroy(m.second);
    for (auto& p : placed) cairo_surface_destroy(p.pixels);
}

bool krNeedsColorMatching(const CGColorSpace* src, const CGColorSpace* dst) {
    return dst && src && !dst->device && !src->device && dst->model == kCGColorSpaceModelRGB &&
           src->model == kCGColorSpaceModelRGB && !dst->icc.empty() && !src->icc.empty() && dst->icc != src->icc;
}

namespace {

cairo_user_data_key_t unclearedKey;

// An ARGB surface whose pixels are not cleared first, for pixels that are
// all written at once (it frees them when it goes).
cairo_surface_t* unclearedSurface(int w, int h) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    void* pixels = stride > 0 && h > 0 ? std::malloc(size_t(stride) * size_t(h)) : nullptr;
    if (!pixels) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_t* s =
        cairo_image_surface_create_for_data(static_cast<uint8_t*>(pixels), CAIRO_FORMAT_ARGB32, w, h, stride);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(s, &unclearedKey, pixels, std::free) != CAIRO_STATUS_SUCCESS)
        std::free(pixels);
    return s;
}

} // namespace

namespace {

bool encodeJPEGRows(size_t width, size_t height, int quality, bool fullChroma,
                    const std::function<void(size_t, uint8_t*)>& row, std::vector<uint8_t>& out);
void attachJPEG(cairo_surface_t* s, const std::shared_ptr<const std::vector<uint8_t>>& jpeg);

// The matched copy of a decoded JPEG, for PDF pages to embed as a JPEG again
// rather than as raw pixels; at a high quality, each pixel its own colour.
void attachEncodingOf(cairo_surface_t* conv) {
    const unsigned char* had = nullptr;
    unsigned long length = 0;
    cairo_surface_get_mime_data(conv, CAIRO_MIME_TYPE_JPEG, &had, &length);
    if (had) return;
    const int w = cairo_image_surface_get_width(conv), h = cairo_image_surface_get_height(conv);
    const int stride = cairo_image_surface_get_stride(conv);
    const uint8_t* base = cairo_image_surface_get_data(conv);
    auto jpeg = std::make_shared<std::vector<uint8_t>>();
    const bool made = encodeJPEGRows(size_t(w), size_t(h), 95, true,
                                     [&](size_t y, uint8_t* rgb) {
                                         auto* px = reinterpret_cast<const uint32_t*>(base + y * size_t(stride));
                                         for (int x = 0; x < w; ++x) {
                                             rgb[3 * x] = uint8_t(px[x] >> 16);
                                             rgb[3 * x + 1] = uint8_t(px[x] >> 8);
                                             rgb[3 * x + 2] = uint8_t(px[x]);
                                         }
                                     },
                                     *jpeg);
    if (made) attachJPEG(conv, jpeg);
}

} // namespace

namespace {

bool opaqueRow(const uint32_t* px, int w) {
    for (int x = 0; x < w; ++x)
        if ((px[x] >> 24) != 0xff) return false;
    return true;
}

// Premultiplied pixels to straight ones and back, rounded to the nearest level.
void unpremultiplyRow(const uint32_t* in, uint32_t* out, int w) {
    for (int x = 0; x < w; ++x) {
        const uint32_t p = in[x], a = p >> 24;
        if (a == 0) {
            out[x] = 0;
            continue;
        }
        auto level = [&](int shift) { return std::min<uint32_t>(255, (((p >> shift) & 0xff) * 255 + a / 2) / a); };
        out[x] = (a << 24) | (level(16) << 16) | (level(8) << 8) | level(0);
    }
}

void premultiplyRow(uint32_t* px, int w) {
    for (int x = 0; x < w; ++x) {
        const uint32_t p = px[x], a = p >> 24;
        auto level = [&](int shift) { return (((p >> shift) & 0xff) * a + 127) / 255; };
        px[x] = (a << 24) | (level(16) << 16) | (level(8) << 8) | level(0);
    }
}

// Rows [y0, y1) of the image matched into conv's rows, from its cairo
// pixels when they were made (`plain`), else from its own rows. The colours
// are matched straight: a row short of opaque is unpremultiplied first and
// premultiplied again after.
void matchRows(const CGImage& image, cairo_surface_t* plain, cmsHTRANSFORM matching, cairo_surface_t* conv, int y0,
               int y1) {
    const int w = int(image.width);
    uint8_t* dd = cairo_image_surface_get_data(conv);
    const int ds = cairo_image_surface_get_stride(conv);
    const uint8_t* sd = plain ? cairo_image_surface_get_data(plain) : nullptr;
    const int ss = plain ? cairo_image_surface_get_stride(plain) : 0;
    std::vector<uint32_t> row(image.width), straight(image.width);
    for (int y = y0; y < y1; ++y) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(sd + size_t(y) * size_t(ss));
        if (!plain) {
            krReadRow(image.layout, image.rowPointer(size_t(y)), row.data(), image.width);
            in = row.data();
        }
        auto* out = reinterpret_cast<uint32_t*>(dd + size_t(y) * size_t(ds));
        if (opaqueRow(in, w)) {
            cmsDoTransform(matching, in, out, cmsUInt32Number(w));
            continue;
        }
        unpremultiplyRow(in, straight.data(), w);
        cmsDoTransform(matching, straight.data(), out, cmsUInt32Number(w));
        premultiplyRow(out, w);
    }
}

// Large pictures are matched in bands on threads of their own (the
// transform is made without lcms's cache, so threads may share it).
constexpr size_t kPixelsPerBand = size_t(1) << 19;
constexpr unsigned kMostBands = 8;

// The image's pixels matched from one space into another, so that no
// unmatched copy is kept for it. Null when the profiles give no transform or
// the pixels have no memory.
cairo_surface_t* matchedSurface(const CGImage& image, const CGColorSpace* src, const CGColorSpace* dst) {
    const KRColorTransform matching(src->icc, dst->icc, TYPE_BGRA_8);
    if (!matching) return nullptr;
    const int w = int(image.width), h = int(image.height);
    cairo_surface_t* conv = unclearedSurface(w, h);
    if (cairo_surface_status(conv) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(conv);
        return nullptr;
    }
    cairo_surface_flush(conv);
    const size_t byPixels = image.width * image.height / kPixelsPerBand;
    const unsigned bands =
        unsigned(std::clamp<size_t>(std::min<size_t>(byPixels, std::thread::hardware_concurrency()), 1, kMostBands));
    auto band = [&](unsigned b) {
        matchRows(image, image.cached, matching.get(), conv, int(int64_t(h) * b / bands),
                  int(int64_t(h) * (b + 1) / bands));
    };
    std::vector<std::thread> helpers;
    for (unsigned b = 1; b < bands; ++b) {
        try {
            helpers.emplace_back(band, b);
        } catch (const std::system_error&) {  // no thread to be had: this one matches the band
            band(b);
        }
    }
    band(0);
    for (std::thread& t : helpers) t.join();
    cairo_surface_mark_dirty(conv);
    return conv;
}

} // namespace

cairo_surface_t* CGImage::surfaceFor(const CGColorSpace* dst, bool reencode) const {
    const CGColorSpace* src = space.get();
    if (!krNeedsColorMatching(src, dst)) return surface();
    {
        std::lock_guard<std::mutex> hold(cacheLock);
        const bool encode = reencode && jpeg && !jpeg->empty();
        for (auto& m : matched)
            if (m.first == dst->icc) {
                if (encode) attachEncodingOf(m.second);
                return m.second;
            }
        if (cairo_surface_t* conv = matchedSurface(*this, src, dst)) {
            if (encode) attachEncodingOf(conv);
            matched.emplace_back(dst->icc, conv);
            return conv;
        }
    }
    return surface();
}

namespace {

// The surface carries the encoded file for PDF pages to embed as it is; the
// surface keeps the bytes alive.
void attachJPEG(cairo_surface_t* s, const std::shared_ptr<const std::vector<uint8_t>>& jpeg) {
    auto* hold = new std::shared_ptr<const std::vector<uint8_t>>(jpeg);
    cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_JPEG, (*hold)->data(), (*hold)->size(),
                                [](void* p) { delete static_cast<std::shared_ptr<const std::vector<uint8_t>>*>(p); },
                                hold);
}

} // namespace

namespace {

cairo_user_data_key_t providerKey;

// Pixels already in cairo's layout, held by their provider for as long as it
// lives (its own bytes, or bytes it releases when it goes), are drawn where
// they lie: the surface keeps the provider. Other bytes are copied.
cairo_surface_t* surfaceOverProvider(const CGImage& image) {
    const CGDataProvider* p = image.provider.get();
    const bool held = p && (p->releaseData || (!p->owned.empty() && p->bytes == p->owned.data()));
    const uint8_t* first = image.rowPointer(0);
    if (!held || !image.layout.isCairoARGB() || image.bytesPerRow % 4 != 0 ||
        reinterpret_cast<uintptr_t>(first) % 4 != 0 || image.bytesPerRow > size_t(INT32_MAX))
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<uint8_t*>(first), CAIRO_FORMAT_ARGB32,
                                                             int(image.width), int(image.height), int(image.bytesPerRow));
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_set_user_data(s, &providerKey, krRetain(const_cast<CGDataProvider*>(p)),
                                    [](void* held) { krRelease(static_cast<CGDataProvider*>(held)); }) ==
            CAIRO_STATUS_SUCCESS)
        return s;
    cairo_surface_destroy(s);
    return nullptr;
}

} // namespace

cairo_surface_t* CGImage::surface() const {
    if (cairo_surface_t* s = made.load(std::memory_order_acquire)) return s;
    std::lock_guard<std::mutex> hold(cacheLock);
    if (cached) return cached;
    if ((cached = surfaceOverProvider(*this))) {
        if (jpeg && !jpeg->empty()) attachJPEG(cached, jpeg);
        made.store(cached, std::memory_order_release);
        return cached;
    }
    cairo_surface_t* s = unclearedSurface(int(width), int(height));
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        uint8_t* base = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        for (size_t y = 0; y < height; ++y)
            krReadRow(layout, rowPointer(y), reinterpret_cast<uint32_t*>(base + y * stride), width);
        cairo_surface_mark_dirty(s);
        if (jpeg && !jpeg->empty()) attachJPEG(s, jpeg);
    }
    cached = s;
    made.store(cached, std::memory_order_release);
    return cached;
}

CGImageRef CGImageCreate(size_t width, size_t height, size_t bpc, size_t bpp, size_t bytesPerRow,
                         CGColorSpaceRef space, CGBitmapInfo bitmapInfo, CGDataProviderRef provider,
                         const CGFloat*, bool shouldInterpolate, CGColorRenderingIntent) {
    if (!provider || width == 0 || height == 0 || width > 0x7fff * 4 || height > 0x7fff * 4) return nullptr;
    KRPixelLayout layout = krLayoutFor(bpc, bpp, space, bitmapInfo);
    if (!layout.valid()) return nullptr;
    if (bytesPerRow < (width * bpp + 7) / 8) return nullptr;
    if (provider->length / bytesPerRow < height - 1 ||
        (height - 1) * bytesPerRow + (width * bpp + 7) / 8 > provider->length)
        return nullptr;
    auto* img = new CGImage;
    img->width = width, img->height = height, img->bitsPerComponent = bpc, img->bitsPerPixel = bpp;
    img->bytesPerRow = bytesPerRow;
    img->space = KRHold<CGColorSpace>::retain(space);
    img->bitmapInfo = bitmapInfo;
    img->layout = layout;
    img->provider = KRHold<CGDataProvider>::retain(provider);
    img->interpolate = shouldInterpolate;
    return img;
}

CGImageRef CGImageRetain(CGImageRef image) { return krRetain(image); }
void CGImageRelease(CGImageRef image) { krRelease(image); }
size_t CGImageGetWidth(CGImageRef i) { return i ? i->width : 0; }
size_t CGImageGetHeight(CGImageRef i) { return i ? i->height : 0; }
size_t CGImageGetBitsPerComponent(CGImageRef i) { return i ? i->bitsPerComponent : 0; }
size_t CGImageGetBitsPerPixel(CGImageRef i) { return i ? i->bitsPerPixel : 0; }
size_t CGImageGetBytesPerRow(CGImageRef i) { return i ? i->bytesPerRow : 0; }
CGColorSpaceRef CGImageGetColorSpace(CGImageRef i) { return i ? i->space.get() : nullptr; }
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef i) { return i ? i->layout.alpha : kCGImageAlphaNone; }
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef i) { return i ? i->bitmapInfo : 0; }
CGDataProviderRef CGImageGetDataProvider(CGImageRef i) { return i ? i->provider.get() : nullptr; }
bool CGImageGetShouldInterpolate(CGImageRef i) { return i && i->interpolate; }

namespace {

// Straight 8-bit A, R, G, B of one premultiplied cairo pixel.
void unpremultiply(uint32_t p, uint8_t argb[4]) {
    unsigned a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    if (a && a < 255) r = (r * 255 + a / 2) / a, g = (g * 255 + a / 2) / a, b = (b * 255 + a / 2) / a;
    argb[0] = uint8_t(a), argb[1] = uint8_t(std::min(r, 255u)), argb[2] = uint8_t(std::min(g, 255u)),
    argb[3] = uint8_t(std::min(b, 255u));
}

} // namespace

bool KRImageGetPixelARGB(CGImageRef image, size_t x, size_t y, uint8_t argb[4]) {
    if (!image || x >= image->width || y >= image->height) return false;
    uint32_t p = 0;
    krReadRow(image->layout, image->rowPointer(y) + x * (image->bitsPerPixel / 8), &p, 1);
    unpremultiply(p, argb);
    return true;
}

namespace {

// Straight R, G, B, A bytes of one premultiplied cairo pixel.
void storeStraight(uint32_t p, uint8_t* d) {
    uint8_t argb[4];
    unpremultiply(p, argb);
    d[0] = argb[1], d[1] = argb[2], d[2] = argb[3], d[3] = argb[0];
}

// 8-bit R, G, B, A in memory with straight alpha: the copy's own layout.
bool isStraightRGBA8(const KRPixelLayout& l) {
    return l.bitsPerComponent == 8 && l.bitsPerPixel == 32 && !l.isFloat && l.colorComponents == 3 &&
           l.model == kCGColorSpaceModelRGB && l.alpha == kCGImageAlphaLast &&
           (l.byteOrder == kCGBitmapByteOrderDefault || l.byteOrder == kCGBitmapByteOrder32Big);
}

} // namespace

std::vector<uint8_t> KRImageCopyStraightRGBA(CGImageRef image) {
    if (!image) return {};
    std::vector<uint8_t> out(image->width * image->height * 4);
    std::vector<uint32_t> row(image->width);
    const bool straight = isStraightRGBA8(image->layout);
    for (size_t y = 0; y < image->height; ++y) {
        const uint8_t* s = image->rowPointer(y);
        uint8_t* d = &out[y * image->width * 4];
        if (straight) {
            // Opaque pixels are their own bytes; the others go through the
            // premultiplied pixel, which rounds their colour as it did.
            std::memcpy(d, s, image->width * 4);
            for (size_t x = 0; x < image->width; ++x)
                if (d[4 * x + 3] != 255) {
                    krReadRow(image->layout, s + 4 * x, &row[x], 1);
                    storeStraight(row[x], d + 4 * x);
                }
            continue;
        }
        krReadRow(image->layout, s, row.data(), image->width);
        for (size_t x = 0; x < image->width; ++x) storeStraight(row[x], d + 4 * x);
    }
    return out;
}

const uint8_t* KRImageGetBytePointer(CGImageRef image) {
    return image && image->provider && image->provider->bytes ? image->rowPointer(0) : nullptr;
}

CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect) {
    if (!image) return nullptr;
    CGRect r = CGRectIntegral(CGRectIntersection(
        rect, CGRectMake(0, 0, CGFloat(image->width), CGFloat(image->height))));
    if (CGRectIsNull(r) || CGRectIsEmpty(r)) return nullptr;
    size_t x = size_t(r.origin.x), y = size_t(r.origin.y), w = size_t(r.size.width), h = size_t(r.size.height);
    if (image->bitsPerPixel % 8) return nullptr;
    auto* sub = new CGImage;
    sub->width = w, sub->height = h;
    sub->bitsPerComponent = image->bitsPerComponent, sub->bitsPerPixel = image->bitsPerPixel;
    sub->bytesPerRow = image->bytesPerRow;
    sub->space = image->space;
    sub->bitmapInfo = image->bitmapInfo;
    sub->layout = image->layout;
    sub->provider = image->provider;
    sub->offset = image->offset + y * image->bytesPerRow + x * (image->bitsPerPixel / 8);
    sub->interpolate = image->interpolate;
    return sub;
}

CGImageRef CGImageCreateCopy(CGImageRef image) { return CGImageCreateCopyWithColorSpace(image, image ? image->space.get() : nullptr); }

CGImageRef CGImageCreateCopyWithColorSpace(CGImageRef image, CGColorSpaceRef space) {
    if (!image) return nullptr;
    if (space && image->space && space->components != image->space->components) return nullptr;
    auto* copy = new CGImage;
    copy->width = image->width, copy->height = image->height;
    copy->bitsPerComponent = image->bitsPerComponent, copy->bitsPerPixel = image->bitsPerPixel;
    copy->bytesPerRow = image->bytesPerRow;
    copy->space = KRHold<CGColorSpace>::retain(space);
    copy->bitmapInfo = image->bitmapInfo;
    copy->layout = image->layout;
    copy->provider = image->provider;
    copy->offset = image->offset;
    copy->interpolate = image->interpolate;
    return copy;
}

namespace {

CGImageRef imageFromRGBA(std::vector<uint8_t> rgba, size_t w, size_t h, CGColorSpaceRef space, bool alpha) {
    KRHold<CGDataProvider> provider(KRDataProviderCreateWithBytes(std::move(rgba)));
    return CGImageCreate(w, h, 8, 32, w * 4, space, alpha ? kCGImageAlphaLast : kCGImageAlphaNoneSkipLast,
                         provider.get(), nullptr, true, kCGRenderingIntentDefault);
}

} // namespace

CGImageRef KRImageCreateByMatchingToColorSpace(CGImageRef image, CGColorSpaceRef space) {
    if (!image || !space || space->model != kCGColorSpaceModelRGB) return nullptr;
    std::vector<uint8_t> rgba = KRImageCopyStraightRGBA(image);
    size_t n = image->width * image->height;
    KRHold<CGColorSpace> from = image->space ? image->space : KRHold<CGColorSpace>(CGColorSpaceCreateDeviceRGB());
    if (from->model == kCGColorSpaceModelRGB) {
        std::vector<float> in(n * 3), out(n * 3);
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) in[3 * i + c] = rgba[4 * i + c] / 255.0f;
        if (!KRColorSpaceConvertComponents(from.get(), space, in.data(), out.data(), n)) return nullptr;
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) rgba[4 * i + c] = q8(out[3 * i + c]);
    }
    return imageFromRGBA(std::move(rgba), image->width, image->height, space, image->layout.hasAlpha());
}

// ---------------------------------------------------------------- PNG

namespace {
// Decoders refuse pictures above this many pixels (1 GiB of RGBA), so that a
// small hostile file cannot ask for unbounded memory.
constexpr uint64_t kMaxDecodedPixels = uint64_t(1) << 28;
}  // namespace

CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat*, bool shouldInterpolate,
                                            CGColorRenderingIntent) {
    if (!source || !source->bytes || source->length < 8) return nullptr;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, source->bytes, source->length)) return nullptr;
    png.format = PNG_FORMAT_RGBA;
    if (png.width == 0 || png.height == 0 || png.width > 65535 || png.height > 65535 ||
        uint64_t(png.width) * png.height > kMaxDecodedPixels) {
        png_image_free(&png);
        return nullptr;
    }
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return nullptr;
    }
    KRHold<CGColorSpace> srgb(CGColorSpaceCreateWithName(kCGColorSpaceSRGB));
    CGImageRef img = imageFromRGBA(std::move(rgba), png.width, png.height, srgb.get(), true);
    if (img) img->interpolate = shouldInterpolate;
    return img;
}

bool KRImageCopyPNGData(CGImageRef image, std::vector<uint8_t>& out) {
    out.clear();
    if (!image) return false;
    std::vector<uint8_t> rgba = KRImageCopyStraightRGBA(image);
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image->width);
    png.height = png_uint_32(image->height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr) || size == 0) return false;
    out.resize(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

// ---------------------------------------------------------------- JPEG

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void jpegFail(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    longjmp(err->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

// The ICC profile the file carries (its APP2 markers), empty when none.
void readProfile(j_decompress_ptr cinfo, std::vector<uint8_t>& profile) {
    JOCTET* icc = nullptr;
    unsigned length = 0;
    if (jpeg_read_icc_profile(cinfo, &icc, &length) && icc) profile.assign(icc, icc + length);
    std::free(icc);
}

// An RGB file's pixels are in the space of its profile; without one (or with
// one lcms cannot read as RGB) they are taken as sRGB.
CGColorSpaceRef spaceOfProfile(const std::vector<uint8_t>& profile) {
    if (CGColorSpaceRef own = CGColorSpaceCreateWithICCProfile(profile.data(), profile.size())) {
        if (own->model == kCGColorSpaceModelRGB) return own;
        CGColorSpaceRelease(own);
    }
    return CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
}

// RGB rows (`row` fills row y) as a JPEG of the libjpeg quality; full-chroma
// keeps each pixel's own colour instead of sharing it over 2 x 2 blocks.
bool encodeJPEGRows(size_t width, size_t height, int quality, bool fullChroma,
                    const std::function<void(size_t, uint8_t*)>& row, std::vector<uint8_t>& out) {
    out.clear();
    std::vector<uint8_t> rgb(width * 3);
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    if (fullChroma) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        row(cinfo.next_scanline, rgb.data());
        JSAMPROW r = rgb.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    out.assign(buffer, buffer + size);
    free(buffer);
    return true;
}

} // namespace

CGImageRef CGImageCreateWithJPEGDataProvider(CGDataProviderRef source, const CGFloat*, bool shouldInterpolate,
                                             CGColorRenderingIntent) {
    if (!source || !source->bytes || source->length < 4) return nullptr;
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    // Declared before setjmp: no object with a destructor is created after it.
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> line;
    std::vector<uint8_t> profile;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(source->bytes), static_cast<unsigned long>(source->length));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xffff);
    jpeg_read_header(&cinfo, TRUE);
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (!cmyk) readProfile(&cinfo, profile);
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    size_t w = cinfo.output_width, h = cinfo.output_height, comps = cinfo.output_components;
    if (w == 0 || h == 0 || w > 65535 || h > 65535 || uint64_t(w) * h > kMaxDecodedPixels) longjmp(err.jump, 1);
    rgba.resize(w * h * 4);
    line.resize(w * comps);
    bool adobeInverted = cmyk && cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < h) {
        size_t y = cinfo.output_scanline;
        JSAMPROW row = line.data();
        jpeg_read_scanlines(&cinfo, &row, 1);
        uint8_t* d = &rgba[y * w * 4];
        for (size_t x = 0; x < w; ++x) {
            if (cmyk) {
                unsigned c = line[4 * x], m = line[4 * x + 1], yy = line[4 * x + 2], k = line[4 * x + 3];
                if (!adobeInverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
                d[4 * x] = uint8_t(c * k / 255), d[4 * x + 1] = uint8_t(m * k / 255),
                d[4 * x + 2] = uint8_t(yy * k / 255);
            } else {
                d[4 * x] = line[3 * x], d[4 * x + 1] = line[3 * x + 1], d[4 * x + 2] = line[3 * x + 2];
            }
            d[4 * x + 3] = 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    KRHold<CGColorSpace> space(spaceOfProfile(profile));
    CGImageRef img = imageFromRGBA(std::move(rgba), w, h, space.get(), false);
    if (img) {
        img->interpolate = shouldInterpolate;
        if (!cmyk)  // a CMYK file would not look the same embedded as it is
            img->jpeg = std::make_shared<const std::vector<uint8_t>>(source->bytes, source->bytes + source->length);
    }
    return img;
}

bool KRImageSetSourceJPEGData(CGImageRef image, std::vector<uint8_t> bytes) {
    if (!image || image->isMask || bytes.size() < 4) return false;
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Colour files only: embedded, a CMYK or grey file would not look as its pixels do.
    const bool same = cinfo.image_width == image->width && cinfo.image_height == image->height &&
                      cinfo.num_components == 3 &&
                      (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB);
    jpeg_destroy_decompress(&cinfo);
    if (!same) return false;
    auto held = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    std::lock_guard<std::mutex> hold(image->cacheLock);
    image->jpeg = held;
    if (image->cached) attachJPEG(image->cached, held);
    return true;
}

bool KRImageCopyJPEGData(CGImageRef image, double quality, std::vector<uint8_t>& out) {
    out.clear();
    if (!image) return false;
    const std::vector<uint8_t> rgba = KRImageCopyStraightRGBA(image);
    const size_t width = image->width;
    return encodeJPEGRows(width, image->height, int(std::lround(quality * 100)), false,
                          [&](size_t y, uint8_t* rgb) {
                              const uint8_t* s = &rgba[y * width * 4];
                              for (size_t x = 0; x < width; ++x) {
                                  // Transparent parts are laid over white, as an opaque format needs.
                                  unsigned a = s[4 * x + 3];
                                  for (int c = 0; c < 3; ++c)
                                      rgb[3 * x + c] = uint8_t((s[4 * x + c] * a + 255 * (255 - a) + 127) / 255);
                              }
                          },
                          out);
}

namespace {

bool writeFile(const char* path, const std::vector<uint8_t>& bytes) {
    if (!path) return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

} // namespace

bool KRImageWritePNGFile(CGImageRef image, const char* path) {
    std::vector<uint8_t> bytes;
    return KRImageCopyPNGData(image, bytes) && writeFile(path, bytes);
}

bool KRImageWriteJPEGFile(CGImageRef image, const char* path, double quality) {
    std::vector<uint8_t> bytes;
    return KRImageCopyJPEGData(image, quality, bytes) && writeFile(path, bytes);
}

CGImageRef KRImageCreateWithEncodedData(const void* data, size_t length) {
    const auto* b = static_cast<const uint8_t*>(data);
    if (!b || length < 4) return nullptr;
    KRHold<CGDataProvider> provider(CGDataProviderCreateWithData(nullptr, data, length, nullptr));
    if (length >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0)
        return CGImageCreateWithPNGDataProvider(provider.get(), nullptr, true, kCGRenderingIntentDefault);
    if (b[0] == 0xFF && b[1] == 0xD8)
        return CGImageCreateWithJPEGDataProvider(provider.get(), nullptr, true, kCGRenderingIntentDefault);
    return nullptr;
}

CGImageRef KRImageCreateWithContentsOfFile(const char* path) {
    KRHold<CGDataProvider> provider(CGDataProviderCreateWithFilename(path));
    if (!provider) return nullptr;
    return KRImageCreateWithEncodedData(provider->bytes, provider->length);
}

// ---------------------------------------------------------------- functions, shadings, gradients, patterns

CGFunction::~CGFunction() {
    if (callbacks.releaseInfo) callbacks.releaseInfo(info);
}

CGFunctionRef CGFunctionCreate(void* info, size_t domainDimension, const CGFloat* domain, size_t rangeDimension,
                               const CGFloat* range, const CGFunctionCallbacks* callbacks) {
    if (!callbacks || !callbacks->evaluate || domainDimension == 0) return nullptr;
    auto* f = new CGFunction;
    f->info = info;
    f->domainDimension = domainDimension;
    f->rangeDimension = rangeDimension;
    if (domain) f->domain.assign(domain, domain + 2 * domainDimension);
    if (range) f->range.assign(range, range + 2 * rangeDimension);
    f->callbacks = *callbacks;
    return f;
}

CGFunctionRef CGFunctionRetain(CGFunctionRef f) { return krRetain(f); }
void CGFunctionRelease(CGFunctionRef f) { krRelease(f); }

namespace {

CGShadingRef makeShading(bool radial, CGColorSpaceRef space, CGPoint start, CGFloat r0, CGPoint end, CGFloat r1,
                         CGFunctionRef function, bool extendStart, bool extendEnd) {
    if (!space || !function) return nullptr;
    auto* s = new CGShading;
    s->radial = radial;
    s->space = KRHold<CGColorSpace>::retain(space);
    s->start = start, s->end = end, s->startRadius = r0, s->endRadius = r1;
    s->function = KRHold<CGFunction>::retain(function);
    s->extendStart = extendStart, s->extendEnd = extendEnd;
    return s;
}

} // namespace

CGShadingRef CGShadingCreateAxial(CGColorSpaceRef space, CGPoint start, CGPoint end, CGFunctionRef function,
                                  bool extendStart, bool extendEnd) {
    return makeShading(false, space, start, 0, end, 0, function, extendStart, extendEnd);
}

CGShadingRef CGShadingCreateRadial(CGColorSpaceRef space, CGPoint start, CGFloat startRadius, CGPoint end,
                                   CGFloat endRadius, CGFunctionRef function, bool extendStart, bool extendEnd) {
    return makeShading(true, space, start, startRadius, end, endRadius, function, extendStart, extendEnd);
}

CGShadingRef CGShadingRetain(CGShadingRef s) { return krRetain(s); }
void CGShadingRelease(CGShadingRef s) { krRelease(s); }

CGGradientRef CGGradientCreateWithColorComponents(CGColorSpaceRef space, const CGFloat components[],
                                                  const CGFloat locations[], size_t count) {
    if (!space || !components || count == 0) return nullptr;
    auto* g = new CGGradient;
    size_t n = space->components + 1;
    for (size_t i = 0; i < count; ++i) {
        KRGradientStop stop{};
        stop.location = locations ? locations[i] : (count == 1 ? 0.0 : double(i) / double(count - 1));
        krDeviceRGBA(space, components + i * n, stop.rgba);
        g->stops.push_back(stop);
    }
    std::stable_sort(g->stops.begin(), g->stops.end(),
                     [](const KRGradientStop& a, const KRGradientStop& b) { return a.location < b.location; });
    return g;
}

CGGradientRef CGGradientCreateWithColors(CGColorSpaceRef, const CGColorRef colors[], const CGFloat locations[],
                                         size_t count) {
    if (!colors || count == 0) return nullptr;
    auto* g = new CGGradient;
    for (size_t i = 0; i < count; ++i) {
        KRGradientStop stop{};
        stop.location = locations ? locations[i] : (count == 1 ? 0.0 : double(i) / double(count - 1));
        CGFloat rgba[4];
        KRColorGetRGBA(colors[i], rgba);
        for (int c = 0; c < 4; ++c) stop.rgba[c] = rgba[c];
        g->stops.push_back(stop);
    }
    std::stable_sort(g->stops.begin(), g->stops.end(),
                     [](const KRGradientStop& a, const KRGradientStop& b) { return a.location < b.location; });
    return g;
}

CGGradientRef CGGradientRetain(CGGradientRef g) { return krRetain(g); }
void CGGradientRelease(CGGradientRef g) { krRelease(g); }

cairo_pattern_t* krGradientPattern(const CGGradient* gradient, bool radial, CGPoint p0, CGFloat r0, CGPoint p1,
                                   CGFloat r1, bool extend) {
    cairo_pattern_t* p = radial ? cairo_pattern_create_radial(p0.x, p0.y, r0, p1.x, p1.y, r1)
                                : cairo_pattern_create_linear(p0.x, p0.y, p1.x, p1.y);
    for (const KRGradientStop& s : gradient->stops)
        cairo_pattern_add_color_stop_rgba(p, s.location, s.rgba[0], s.rgba[1], s.rgba[2], s.rgba[3]);
    cairo_pattern_set_extend(p, extend ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    return p;
}

CGPattern::~CGPattern() {
    if (callbacks.releaseInfo) callbacks.releaseInfo(info);
}

CGPatternRef CGPatternCreate(void* info, CGRect bounds, CGAffineTransform matrix, CGFloat xStep, CGFloat yStep,
                             CGPatternTiling, bool isColored, const CGPatternCallbacks* callbacks) {
    if (!callbacks || !callbacks->drawPattern) return nullptr;
    auto* p = new CGPattern;
    p->info = info;
    p->bounds = bounds;
    p->matrix = matrix;
    p->xStep = xStep;
    p->yStep = yStep;
    p->colored = isColored;
    p->callbacks = *callbacks;
    return p;
}

CGPatternRef CGPatternRetain(CGPatternRef p) { return krRetain(p); }
void CGPatternRelease(CGPatternRef p) { krRelease(p); }
