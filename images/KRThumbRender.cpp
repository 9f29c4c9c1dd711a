#include "images/KRThumbRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <endian.h>
#include "platform/Graphics/KRColorTransform.h"

#include <lcms2.h>
#include <map>
#include <memory>
#include <utility>

bool KRIsQuarterTurn(float degrees) {
    float a = std::fabs(degrees);
    return std::fabs(a - 90.0f) <= 1.1920929e-7f || std::fabs(a - 270.0f) <= 1.1920929e-7f;
}

namespace {

// Quarter turns clockwise of an angle within 1.1920929e-7 of a whole multiple
// of 90 degrees (the tolerance of KRIsQuarterTurn), else -1.
int quarterTurns(float degrees) {
    double whole = std::round(double(degrees) / 90.0);
    if (std::fabs(double(degrees) - whole * 90.0) > 1.1920929e-7) return -1;
    return int((int64_t(whole) % 4 + 4) % 4);
}

// The drawing layer's high-quality filter averages every source pixel a
// destination pixel covers (a box as wide as the scale) when it shrinks an
// axis by 4/3 up to 16 times; elsewhere it filters otherwise.
bool averagesArea(size_t from, int to) {
    double scale = double(from) / double(to);
    return scale >= 4.0 / 3.0 && scale <= 16.0;
}

// 8-bit B, G, R, A pixels in memory (premultiplied, or without alpha).
bool isPlainBGRA(CGImageRef image, bool &opaque) {
    CGBitmapInfo info = CGImageGetBitmapInfo(image);
    CGImageAlphaInfo alpha = CGImageGetAlphaInfo(image);
    opaque = alpha == kCGImageAlphaNoneSkipFirst;
    return CGImageGetBitsPerComponent(image) == 8 && CGImageGetBitsPerPixel(image) == 32 &&
           (info & kCGBitmapByteOrderMask) == kCGBitmapByteOrder32Little && !(info & kCGBitmapFloatComponents) &&
           (opaque || alpha == kCGImageAlphaPremultipliedFirst) && CGImageGetShouldInterpolate(image) &&
           CGColorSpaceGetModel(CGImageGetColorSpace(image)) == kCGColorSpaceModelRGB;
}

// The source pixels of one axis that each destination pixel covers, and the
// share of each in it: destination pixel i spans [i, i + 1) x scale. The
// shares past a pixel's count are 0.
struct Coverage {
    std::vector<int> first, count;
    std::vector<float> weights;  // `stride` a destination pixel
    int stride = 0;
    const float *weightsOf(int i) const { return &weights[size_t(i) * size_t(stride)]; }
};

Coverage makeCoverage(size_t from, int to) {
    const double scale = double(from) / double(to);
    Coverage c;
    c.stride = int(std::ceil(scale)) + 1;
    c.weights.assign(size_t(to) * size_t(c.stride), 0.0f);
    for (int i = 0; i < to; ++i) {
        double a = i * scale, b = std::min(double(from), (i + 1) * scale);
        int j0 = int(a), j1 = std::min(int(from), int(std::ceil(b)));
        c.first.push_back(j0);
        c.count.push_back(j1 - j0);
        for (int j = j0; j < j1; ++j)
            c.weights[size_t(i) * size_t(c.stride) + size_t(j - j0)] =
                float((std::min(b, j + 1.0) - std::max(a, double(j))) / scale);
    }
    return c;
}

// Thumbnails come in a few sizes from pictures of a few sizes: each thread
// keeps the coverages it made (a handful of entries).
std::shared_ptr<const Coverage> coverage(size_t from, int to) {
    thread_local std::map<std::pair<size_t, int>, std::shared_ptr<const Coverage>> made;
    auto &kept = made[{from, to}];
    if (!kept) kept = std::make_shared<const Coverage>(makeCoverage(from, to));
    auto found = kept;
    if (made.size() > 32) made.clear();  // pictures of many sizes: keep the table small
    return found;
}

// The four channels of a pixel, worked on at once.
__m128 loadPixel(const float *p) { return _mm_loadu_ps(p); }

// A pixel's channels, rounded and held to 0 .. 255, as its four bytes.
void storePixel(__m128 sum, uint8_t *out) {
    __m128i whole = _mm_cvttps_epi32(_mm_add_ps(sum, _mm_set1_ps(0.5f)));
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(whole, whole), whole);
    int32_t four = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &four, sizeof four);
}

// One destination row from the column sums: each pixel the sum of its
// `Stride` (0: the coverage's own) shares times the pixels they cover, in
// order.
template <int Stride>
__attribute__((always_inline)) inline void averageAcross(const float *column, const Coverage &across, int w,
                                                         uint8_t *out) {
    const int stride = Stride > 0 ? Stride : across.stride;
    for (int j = 0; j < w; ++j, out += 4) {
        const float *share = across.weightsOf(j);
        const float *p = column + size_t(across.first[size_t(j)]) * 4;
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < stride; ++k, p += 4)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(share[k]), loadPixel(p)));
        storePixel(sum, out);
    }
}

// The area average of 4-channel 8-bit rows, width x height, shrunk to w x h:
// down each column first (one row of sums per destination row, a plain loop
// over the bytes that the compiler vectorises), then across, a pixel at once;
// into rows `outRowBytes` apart.
__attribute__((always_inline)) inline void averageAreaBody(const uint8_t *pixels, size_t width, size_t height,
                                                          size_t rowBytes, int w, int h, uint8_t *scaled,
                                                          size_t outRowBytes) {
    const auto acrossKept = coverage(width, w), downKept = coverage(height, h);
    const Coverage &across = *acrossKept, &down = *downKept;
    const size_t n = width * 4;
    // Every destination pixel sums `stride` source pixels across, those past
    // its count with a share of 0 (adding 0 x a finite sum changes no bit):
    // the same number of steps for every pixel. The row has room for the
    // last pixel's steps, kept at 0.
    std::vector<float> column(n + size_t(across.stride) * 4);
    for (int i = 0; i < h; ++i) {
        // The first row's shares set the sums (0 + s is s exactly), the
        // others add to them.
        const float *weight = down.weightsOf(i);
        const int rows = down.count[size_t(i)];
        if (rows <= 0) std::fill(column.begin(), column.begin() + ptrdiff_t(n), 0.0f);
        for (int k = 0; k < rows; ++k) {
            const uint8_t *row = pixels + size_t(down.first[size_t(i)] + k) * rowBytes;
            const float wk = weight[k];
            if (k == 0)
                for (size_t x = 0; x < n; ++x) column[x] = wk * float(row[x]);
            else
                for (size_t x = 0; x < n; ++x) column[x] += wk * float(row[x]);
        }
        uint8_t *out = scaled + size_t(i) * outRowBytes;
        // The common strides (shrinks by up to 4 times) with the steps known
        // when compiled; the others counted.
        switch (across.stride) {
        case 3: averageAcross<3>(column.data(), across, w, out); break;
        case 4: averageAcross<4>(column.data(), across, w, out); break;
        case 5: averageAcross<5>(column.data(), across, w, out); break;
        default: averageAcross<0>(column.data(), across, w, out); break;
        }
    }
}

// The same average compiled twice, for AVX2 and for the baseline, picked on
// the first call by what the processor has (not by a load-time resolver,
// which runs before the sanitizers' run-times are set up). Both do the same
// operations in the same order, without fused multiply-add: the same pixels.
__attribute__((target("avx2"))) void averageAreaAVX2(const uint8_t *pixels, size_t width, size_t height,
                                                     size_t rowBytes, int w, int h, uint8_t *scaled,
                                                     size_t outRowBytes) {
    averageAreaBody(pixels, width, height, rowBytes, w, h, scaled, outRowBytes);
}

void averageAreaPlain(const uint8_t *pixels, size_t width, size_t height, size_t rowBytes, int w, int h,
                      uint8_t *scaled, size_t outRowBytes) {
    averageAreaBody(pixels, width, height, rowBytes, w, h, scaled, outRowBytes);
}

void averageArea(const uint8_t *pixels, size_t width, size_t height, size_t rowBytes, int w, int h, uint8_t *scaled,
                 size_t outRowBytes) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    (avx2 ? averageAreaAVX2 : averageAreaPlain)(pixels, width, height, rowBytes, w, h, scaled, outRowBytes);
}

// Where destination pixel (x, y) lies in the unturned picture of w x h pixels
// (the destination before turning), rows `rowBytes` apart: the byte offset of
// its pixel, for `turns` quarter turns clockwise after the mirror.
struct TurnedPixel {
    int turns, w, h;
    bool mirror;
    size_t rowBytes;
    size_t operator()(int x, int y) const {
        int u = x, v = y;
        if (turns == 1) u = y, v = h - 1 - x;
        else if (turns == 2) u = w - 1 - x, v = h - 1 - y;
        else if (turns == 3) u = w - 1 - y, v = x;
        if (mirror) u = w - 1 - u;
        return size_t(v) * rowBytes + size_t(u) * 4;
    }
};

// The raster's pixels from the shrunk picture (turned: the pixel at byte
// offset offsetOf(x, y) of `turned`; else the raster's own): B, G, R, A in
// memory is the little-endian word 0xAARRGGBB, whose bytes swapped are
// A, R, G, B; a picture without alpha is opaque.
template <typename OffsetOf>
void finishPixels(KRPixelRaster &out, int width, int height, size_t rowBytes, const uint8_t *turned,
                  const OffsetOf &offsetOf, bool big, bool opaque) {
    const uint32_t alpha = opaque ? 0xFF000000u : 0;
    for (int y = 0; y < height; ++y) {
        uint8_t *p = &out.bytes[size_t(y) * rowBytes];
        for (int x = 0; x < width; ++x, p += 4) {
            uint32_t pixel;
            std::memcpy(&pixel, turned ? turned + offsetOf(x, y) : p, sizeof pixel);
            pixel = le32toh(pixel) | alpha;
            pixel = big ? htobe32(pixel) : htole32(pixel);
            std::memcpy(p, &pixel, sizeof pixel);
        }
    }
}

// The common thumbnail case without the drawing layer: an area-averaging
// shrink, then the mirror and the quarter turns as pixel copies, into
// premultiplied A, R, G, B in memory order B, G, R, A (32Little) or A, R, G, B
// (32Big). False, with nothing drawn, where the drawing layer would filter or
// convert otherwise.
bool drawByAveraging(CGImageRef image, int width, int height, float rotation, bool mirror, CGColorSpaceRef space,
                     CGBitmapInfo bitmapInfo, size_t rowBytes, KRPixelRaster &out) {
    const CGBitmapInfo order = bitmapInfo & kCGBitmapByteOrderMask;
    bool opaque = false;
    int turns = quarterTurns(std::fmod(rotation, 360.0f));
    if (turns < 0 || space != CGImageGetColorSpace(image) || !isPlainBGRA(image, opaque) ||
        (bitmapInfo & ~kCGBitmapByteOrderMask) != kCGImageAlphaPremultipliedFirst ||
        (order != kCGBitmapByteOrder32Little && order != kCGBitmapByteOrder32Big))
        return false;
    const size_t sw = CGImageGetWidth(image), sh = CGImageGetHeight(image);
    const int w = turns % 2 ? height : width, h = turns % 2 ? width : height;  // before turning
    const uint8_t *pixels = KRImageGetBytePointer(image);
    if (!pixels || !averagesArea(sw, w) || !averagesArea(sh, h)) return false;
    // Unturned, the average goes straight into the raster; turned, into a
    // picture of its own that the turn then reads.
    const bool turned = turns != 0 || mirror;
    std::vector<uint8_t> scaled(turned ? size_t(w) * size_t(h) * 4 : 0);
    out.bytes.assign(rowBytes * size_t(height), 0);
    averageArea(pixels, sw, sh, CGImageGetBytesPerRow(image), w, h, turned ? scaled.data() : out.bytes.data(),
                turned ? size_t(w) * 4 : rowBytes);
    const bool big = order == kCGBitmapByteOrder32Big;
    if (turned || big || opaque)
        finishPixels(out, width, height, rowBytes, turned ? scaled.data() : nullptr,
                     TurnedPixel{turns, w, h, mirror, size_t(w) * 4}, big, opaque);
    out.width = width, out.height = height, out.rowBytes = rowBytes;
    return true;
}

// A picture drawn at its own size, turned by whole quarter turns and
// mirrored or not, into its own colour space: the drawing layer would copy
// each pixel to its place, so the pixels are copied (unturned, row by row)
// and, for 32Big or an opaque picture, reordered or given their full alpha.
// False, with nothing drawn, for anything else.
bool copyAtOwnSize(CGImageRef image, int width, int height, float rotation, bool mirror, CGColorSpaceRef space,
                   CGBitmapInfo bitmapInfo, size_t rowBytes, KRPixelRaster &out) {
    const CGBitmapInfo order = bitmapInfo & kCGBitmapByteOrderMask;
    bool opaque = false;
    const int turns = quarterTurns(std::fmod(rotation, 360.0f));
    const int w = turns % 2 ? height : width, h = turns % 2 ? width : height;  // before turning
    if (turns < 0 || size_t(w) != CGImageGetWidth(image) || size_t(h) != CGImageGetHeight(image) ||
        space != CGImageGetColorSpace(image) || !isPlainBGRA(image, opaque) ||
        (bitmapInfo & ~kCGBitmapByteOrderMask) != kCGImageAlphaPremultipliedFirst ||
        (order != kCGBitmapByteOrder32Little && order != kCGBitmapByteOrder32Big))
        return false;
    const uint8_t *pixels = KRImageGetBytePointer(image);
    if (!pixels) return false;
    const size_t sourceRowBytes = CGImageGetBytesPerRow(image), used = size_t(width) * 4;
    const bool turned = turns != 0 || mirror, big = order == kCGBitmapByteOrder32Big;
    out.bytes.assign(rowBytes * size_t(height), 0);
    if (!turned)
        for (int y = 0; y < height; ++y)
            std::memcpy(&out.bytes[size_t(y) * rowBytes], pixels + size_t(y) * sourceRowBytes, used);
    if (turned || big || opaque)
        finishPixels(out, width, height, rowBytes, turned ? pixels : nullptr,
                     TurnedPixel{turns, w, h, mirror, sourceRowBytes}, big, opaque);
    out.width = width, out.height = height, out.rowBytes = rowBytes;
    return true;
}

}  // namespace

bool KRDrawImageInto(CGImageRef image, int width, int height, float rotation, bool mirror, CGColorSpaceRef space,
                     CGBitmapInfo bitmapInfo, size_t rowBytes, KRPixelRaster &out) {
    if (!image || width <= 0 || height <= 0) return false;
    if (rowBytes == 0) rowBytes = size_t(width) * 4;
    if (rowBytes >= size_t(width) * 4 &&
        (copyAtOwnSize(image, width, height, rotation, mirror, space, bitmapInfo, rowBytes, out) ||
         drawByAveraging(image, width, height, rotation, mirror, space, bitmapInfo, rowBytes, out)))
        return true;
    return KRDrawImageThroughContext(image, width, height, rotation, mirror, space, bitmapInfo, rowBytes, out);
}

bool KRDrawImageThroughContext(CGImageRef image, int width, int height, float rotation, bool mirror,
                               CGColorSpaceRef space, CGBitmapInfo bitmapInfo, size_t rowBytes, KRPixelRaster &out) {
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

bool KRConvertARGBPixels(uint8_t *pixels, size_t count, const std::vector<uint8_t> &fromICC,
                         const std::vector<uint8_t> &toICC) {
    if (fromICC.empty() || toICC.empty() || fromICC == toICC) return true;
    bool opaque = true;
    for (size_t i = 0; i < count && opaque; ++i) opaque = pixels[4 * i] == 0xFF;
    // Opaque pixels take the plain 8-bit format: premultiplied by a full alpha
    // they are the same values, and that format keeps the optimised 8-bit path.
    const KRColorTransform t(fromICC, toICC, opaque ? TYPE_ARGB_8 : TYPE_ARGB_8_PREMUL);
    if (!t) return false;
    cmsDoTransform(t.get(), pixels, pixels, cmsUInt32Number(count));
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
