#include "platform/CoreImage/CIContext.h"

#include "platform/CoreImage/KRColour.h"
#include "platform/CoreImage/KRPipeline.h"

#include <algorithm>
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

struct Target {
    uint8_t* bitmap;
    ptrdiff_t rowBytes;
    CIFormat format;
    const kr::ci::ColourTransform* toOutput;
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

int writeTile(VipsRegion* region, void*, void* a, void*, gboolean*) {
    const Target& t = *static_cast<const Target*>(a);
    const VipsRect& r = region->valid;
    size_t pixelBytes = KRLayoutForFormat(t.format).bitsPerPixel / 8;
    thread_local std::vector<float> row;
    row.resize(size_t(r.width) * 4);
    for (int y = r.top; y < r.top + r.height; ++y) {
        std::memcpy(row.data(), VIPS_REGION_ADDR(region, r.left, y), row.size() * sizeof(float));
        kr::ci::convertPremultiplied(t.toOutput, row.data(), r.width, t.format != kCIFormatRGBAf);
        store(t, row.data(), r.width, t.bitmap + y * t.rowBytes + ptrdiff_t(r.left * pixelBytes));
    }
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
    kr::ci::VRef pixels = pipeline.lower(image->recipe(), want);
    if (!pixels) return false;
    const kr::ci::ColourTransform* toOutput =
        mWorking && colorSpace ? kr::ci::colourTransform(mWorking, colorSpace) : nullptr;
    Target target{static_cast<uint8_t*>(bitmap), rowBytes, format, toOutput};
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
    if (!mCGContext || !(inRect.size.width > 0) || !(inRect.size.height > 0)) return false;
    CGImageRef rendered = createCGImage(image, fromRect);
    if (!rendered) return false;
    CGContextDrawImage(mCGContext, inRect, rendered);
    CGImageRelease(rendered);
    return true;
}
