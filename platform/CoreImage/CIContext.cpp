#include "platform/CoreImage/CIContext.h"

#include "platform/CoreImage/KRColour.h"
#include "platform/CoreImage/KRPipeline.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <cmath>
#include <cstring>
#include <vector>

KR_DEFINE_CLASS(KRColorSpaceValue, NSObject)
KR_DEFINE_CLASS(CIContext, NSObject)

KRColorSpaceValue::~KRColorSpaceValue() { CGColorSpaceRelease(mSpace); }

Ref<KRColorSpaceValue> KRColorSpaceValue::valueWithColorSpace(CGColorSpaceRef space) {
    auto v = makeRef<KRColorSpaceValue>();
    v->mSpace = CGColorSpaceRetain(space);
    return v;
}

CIContext::~CIContext() {
    CGColorSpaceRelease(mWorking);
    CGColorSpaceRelease(mOutput);
    CGContextRelease(mCGContext);
}

Ref<CIContext> CIContext::contextWithCGContext(CGContextRef context, const Ref<NSDictionary>& options) {
    Ref<CIContext> c = contextWithOptions(options);
    if (context) c->mCGContext = CGContextRetain(context);
    return c;
}

Ref<CIContext> CIContext::contextWithCGLContext(CGLContextObj context, CGLPixelFormatObj, const Ref<NSDictionary>& options) {
    if (!context) return nullptr;
    Ref<CIContext> c = contextWithOptions(options);
    c->mCGLContext = context;
    return c;
}

Ref<CIContext> CIContext::contextWithOptions(const Ref<NSDictionary>& options) {
    auto c = makeRef<CIContext>();
    id working = options ? options->objectForKey(kCIContextWorkingColorSpace) : nullptr;
    id output = options ? options->objectForKey(kCIContextOutputColorSpace) : nullptr;
    if (auto v = kr_cast<KRColorSpaceValue>(working))
        c->mWorking = CGColorSpaceRetain(v->colorSpace());
    else if (!kr_cast<NSNull>(working))
        c->mWorking = CGColorSpaceRetain(kr::ci::workingSpace());
    auto out = kr_cast<KRColorSpaceValue>(output);
    c->mOutput = out && out->colorSpace() ? CGColorSpaceRetain(out->colorSpace())
                                          : CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    if (auto tile = kr_cast<NSNumber>(options ? options->objectForKey(kKRContextTileSize) : nullptr))
        c->mTileSize = std::clamp(tile->intValue(), 8, 4096);
    return c;
}

namespace {

class ByteSteps;

struct Target {
    uint8_t* bitmap;
    ptrdiff_t rowBytes;
    CIFormat format;
    const kr::ci::ColourTransform* toOutput;
    const ByteSteps* steps = nullptr;  // ARGB8 only
    kr::ci::Placement place{};         // of the rendered pixels in the bitmap
    long width = 0, height = 0;        // of the bitmap
};

// Rounds half away from zero, as lround does, for 0 <= v <= 65535 (exact in
// double, and no call into libm).
int roundLevel(float v) { return int(double(v) + 0.5); }

uint8_t q8(float v) { return uint8_t(roundLevel(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

uint16_t q16(float v) { return uint16_t(roundLevel(std::clamp(v, 0.0f, 1.0f) * 65535.0f)); }

void store(const Target& t, const float* p, int n, uint8_t* dst) {
    switch (t.format) {
    // A colour never exceeds its alpha in the integer formats.
    case kCIFormatARGB8:
        for (int i = 0; i < n; ++i, p += 4, dst += 4) {
            float a = std::clamp(p[3], 0.0f, 1.0f);
            dst[0] = q8(a), dst[1] = q8(std::min(p[0], a)), dst[2] = q8(std::min(p[1], a)), dst[3] = q8(std::min(p[2], a));
        }
        break;
    case kCIFormatRGBA16: {
        auto* d = reinterpret_cast<uint16_t*>(dst);
        for (int i = 0; i < n; ++i, p += 4, d += 4) {
            float a = std::clamp(p[3], 0.0f, 1.0f);
            d[0] = q16(std::min(p[0], a)), d[1] = q16(std::min(p[1], a)), d[2] = q16(std::min(p[2], a)), d[3] = q16(a);
        }
        break;
    }
    default: std::memcpy(dst, p, size_t(n) * 16); break;
    }
}

// n pixels through the transform into the target's format.
void convertAndStore(const Target& t, const float* p, int n, uint8_t* dst) {
    thread_local std::vector<float> row;
    row.assign(p, p + 4 * size_t(n));
    kr::ci::convertPremultiplied(t.toOutput, row.data(), n, t.format != kCIFormatRGBAf);
    store(t, row.data(), n, dst);
}

// The ARGB8 bytes of opaque pixels through a transform whose limited
// conversion rises with each channel on its own: per channel, the values
// where the byte steps up, found from convertAndStore itself, so the bytes
// are the same; and the byte where each of equal parts of 0..1 starts.
class ByteSteps {
public:
    explicit ByteSteps(const kr::ci::ColourTransform* t);
    // An opaque pixel whose colour has no NaN.
    static bool takes(const float* p) { return p[3] == 1 && p[0] == p[0] && p[1] == p[1] && p[2] == p[2]; }
    void store(const float* p, uint8_t* dst) const {
        dst[0] = 255, dst[1] = level(0, p[0]), dst[2] = level(1, p[1]), dst[3] = level(2, p[2]);
    }

private:
    static constexpr int kParts = 4096;
    uint8_t level(int j, float v) const {
        v = std::clamp(v, 0.0f, 1.0f);
        int k = mStart[j][int(v * kParts)];
        while (v >= mStep[j][k + 1]) ++k;
        return uint8_t(k);
    }

    float mStep[3][257];  // [k]: the least value whose byte is k or more; [0] -inf, [256] +inf
    uint8_t mStart[3][kParts + 1];
};

ByteSteps::ByteSteps(const kr::ci::ColourTransform* t) {
    // Per byte k and channel, halving between float bit patterns (which
    // rise with the value over 0..1): byte(low) < k <= byte(high).
    constexpr uint32_t kOne = 0x3f800000;  // 1.0f
    Target target{nullptr, 0, kCIFormatARGB8, t};
    std::vector<float> px(256 * 4);
    std::vector<uint8_t> bytes(256 * 4);
    auto bytesOf = [&](const uint32_t (*bits)[3]) {
        for (int k = 0; k < 256; ++k) {
            for (int j = 0; j < 3; ++j) px[size_t(4 * k + j)] = std::bit_cast<float>(bits[k][j]);
            px[size_t(4 * k + 3)] = 1;
        }
        convertAndStore(target, px.data(), 256, bytes.data());
    };
    uint32_t low[256][3], high[256][3], mid[256][3];
    for (int k = 0; k < 256; ++k)
        for (int j = 0; j < 3; ++j) low[k][j] = 0, high[k][j] = kOne;
    bytesOf(low);
    std::vector<uint8_t> atZero = bytes;
    bytesOf(high);
    std::vector<uint8_t> atOne = bytes;
    for (bool more = true; more;) {
        more = false;
        for (int k = 0; k < 256; ++k)
            for (int j = 0; j < 3; ++j) {
                mid[k][j] = low[k][j] + (high[k][j] - low[k][j]) / 2;
                more = more || high[k][j] - low[k][j] > 1;
            }
        bytesOf(mid);
        for (int k = 0; k < 256; ++k)
            for (int j = 0; j < 3; ++j)
                if (high[k][j] - low[k][j] > 1) (bytes[size_t(4 * k + 1 + j)] >= k ? high : low)[k][j] = mid[k][j];
    }
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 256; ++k) {
            if (k == 0 || atZero[size_t(1 + j)] >= k) mStep[j][k] = -INFINITY;
            else if (atOne[size_t(1 + j)] < k) mStep[j][k] = INFINITY;
            else mStep[j][k] = std::bit_cast<float>(high[k][j]);
        }
        mStep[j][256] = INFINITY;
        for (int part = 0, k = 0; part <= kParts; ++part) {
            float v = float(part) / kParts;
            while (v >= mStep[j][k + 1]) ++k;
            mStart[j][part] = uint8_t(k);
        }
    }
}

// The steps of a transform that takes them (made once, kept for the life of
// the process as the transforms are); null for others.
const ByteSteps* byteSteps(const kr::ci::ColourTransform* t) {
    if (!kr::ci::risesWithEachChannel(t)) return nullptr;
    static std::mutex lock;
    static std::map<const kr::ci::ColourTransform*, std::unique_ptr<ByteSteps>> made;
    std::lock_guard<std::mutex> hold(lock);
    auto& steps = made[t];
    if (!steps) steps = std::make_unique<ByteSteps>(t);
    return steps.get();
}

// A row of premultiplied pixels into the target: opaque ones through the
// steps where there are steps, runs of others through the transform.
void writeRow(const Target& t, const float* p, int n, uint8_t* dst) {
    size_t pixelBytes = KRLayoutForFormat(t.format).bitsPerPixel / 8;
    if (!t.steps) return convertAndStore(t, p, n, dst);
    for (int i = 0; i < n;) {
        int j = i;
        for (; j < n && ByteSteps::takes(p + 4 * j); ++j) t.steps->store(p + 4 * j, dst + 4 * j);
        for (i = j; j < n && !ByteSteps::takes(p + 4 * j); ++j) {}
        if (j > i) convertAndStore(t, p + 4 * i, j - i, dst + size_t(i) * pixelBytes);
        i = j;
    }
}

// A tile whose pixels the placement turns: each bitmap row it reaches is
// gathered into a row of the thread's own, then written.
void writeTurnedTile(const Target& t, const VipsRegion* region, size_t pixelBytes) {
    const VipsRect& r = region->valid;
    const kr::ci::Placement& p = t.place;
    long left = LONG_MAX, right = LONG_MIN, top = LONG_MAX, bottom = LONG_MIN;
    for (long x : {long(r.left), long(r.left + r.width - 1)})
        for (long y : {long(r.top), long(r.top + r.height - 1)}) {
            long col = p.x0 + p.xx * x + p.xy * y, row = p.y0 + p.yx * x + p.yy * y;
            left = std::min(left, col), right = std::max(right, col), top = std::min(top, row), bottom = std::max(bottom, row);
        }
    left = std::max(left, 0L), top = std::max(top, 0L);
    right = std::min(right, t.width - 1), bottom = std::min(bottom, t.height - 1);
    if (left > right) return;
    const int n = int(right - left + 1);
    // One step right in the bitmap is (xx, xy) in the rendered image.
    const ptrdiff_t step = ptrdiff_t(p.xx * 4) + ptrdiff_t(p.xy) * ptrdiff_t(VIPS_REGION_LSKIP(region) / sizeof(float));
    thread_local std::vector<float> gathered;
    gathered.resize(size_t(n) * 4);
    for (long row = top; row <= bottom; ++row) {
        long x = p.xx * (left - p.x0) + p.yx * (row - p.y0), y = p.xy * (left - p.x0) + p.yy * (row - p.y0);
        const float* from = reinterpret_cast<const float*>(VIPS_REGION_ADDR(region, int(x), int(y)));
        for (int i = 0; i < n; ++i, from += step) std::memcpy(&gathered[size_t(4 * i)], from, 4 * sizeof(float));
        writeRow(t, gathered.data(), n, t.bitmap + row * t.rowBytes + ptrdiff_t(size_t(left) * pixelBytes));
    }
}

int writeTile(VipsRegion* region, void*, void* a, void*, gboolean*) {
    const Target& t = *static_cast<const Target*>(a);
    const VipsRect& r = region->valid;
    size_t pixelBytes = KRLayoutForFormat(t.format).bitsPerPixel / 8;
    if (!t.place.identity()) return writeTurnedTile(t, region, pixelBytes), 0;
    for (int y = r.top; y < r.top + r.height; ++y)
        writeRow(t, reinterpret_cast<const float*>(VIPS_REGION_ADDR(region, r.left, y)), r.width,
                 t.bitmap + y * t.rowBytes + ptrdiff_t(r.left * pixelBytes));
    return 0;
}

} // namespace

bool CIContext::render(const Ref<CIImage>& image, void* bitmap, ptrdiff_t rowBytes, CGRect bounds, CIFormat format,
                       CGColorSpaceRef colorSpace) const {
    KRFormatLayout layout = KRLayoutForFormat(format);
    kr::ci::Box box = kr::ci::Box::of(bounds);
    if (!image || !bitmap || !layout.bitsPerPixel || box.infinite) return false;
    kr::ci::Pixels want = kr::ci::covering(box, kr::ci::kWorld);
    if (want.empty() || rowBytes < ptrdiff_t(want.w * long(layout.bitsPerPixel / 8))) return false;
    kr::ci::Pipeline pipeline(mWorking);
    kr::ci::Placement place;
    kr::ci::VRef pixels = pipeline.lowerForWriting(image->recipe(), want, place);
    if (!pixels) return false;
    const kr::ci::ColourTransform* toOutput =
        mWorking && colorSpace ? kr::ci::colourTransform(mWorking, colorSpace) : nullptr;
    Target target{static_cast<uint8_t*>(bitmap), rowBytes, format, toOutput,
                  format == kCIFormatARGB8 ? byteSteps(toOutput) : nullptr, place, want.w, want.h};
    return vips_sink_tile(pixels.get(), mTileSize, mTileSize, nullptr, writeTile, nullptr, &target, nullptr) == 0;
}

CGImageRef CIContext::createCGImage(const Ref<CIImage>& image, CGRect fromRect) const {
    return createCGImage(image, fromRect, kCIFormatARGB8, mOutput);
}

CGImageRef CIContext::createCGImage(const Ref<CIImage>& image, CGRect fromRect, CIFormat format,
                                    CGColorSpaceRef colorSpace) const {
    KRFormatLayout layout = KRLayoutForFormat(format);
    kr::ci::Box box = kr::ci::Box::of(fromRect);
    if (!image || !layout.bitsPerPixel || box.infinite) return nullptr;
    kr::ci::Pixels want = kr::ci::covering(box, kr::ci::kWorld);
    if (want.empty()) return nullptr;
    size_t rowBytes = size_t(want.w) * layout.bitsPerPixel / 8;
    std::vector<uint8_t> bytes(rowBytes * size_t(want.h));
    CGRect integral = CGRectMake(CGFloat(want.x), CGFloat(want.y), CGFloat(want.w), CGFloat(want.h));
    if (!render(image, bytes.data(), ptrdiff_t(rowBytes), integral, format, colorSpace)) return nullptr;
    CGDataProviderRef provider = KRDataProviderCreateWithBytes(std::move(bytes));
    CGColorSpaceRef space = colorSpace ? colorSpace : mOutput;
    CGImageRef result = CGImageCreate(size_t(want.w), size_t(want.h), layout.bitsPerComponent, layout.bitsPerPixel,
                                      rowBytes, space, layout.bitmapInfo, provider, nullptr, true,
                                      kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    return result;
}

bool CIContext::drawImage(const Ref<CIImage>& image, CGRect inRect, CGRect fromRect) const {
    if (!(inRect.size.width > 0) || !(inRect.size.height > 0)) return false;
    if (mCGLContext) return drawWithOpenGL(image, inRect, fromRect);
    if (!mCGContext) return false;
    CGImageRef rendered = createCGImage(image, fromRect);
    if (!rendered) return false;
    CGContextDrawImage(mCGContext, inRect, rendered);
    CGImageRelease(rendered);
    return true;
}
