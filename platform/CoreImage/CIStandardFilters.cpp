// The standard filters of the layer; their per-pixel formulas are written
// down in docs/platform.md.
#include "platform/CoreImage/CIFilter.h"
#include "platform/CoreImage/KRPowerTable.h"
#include "platform/Graphics/NSAffineTransform.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <memory>

namespace kr::ci {

namespace {

constexpr double kLumaR = 0.2126, kLumaG = 0.7152, kLumaB = 0.0722;

id num(double v) { return NSNumber::numberWithDouble(v); }

id vec(CGFloat x, CGFloat y, CGFloat z, CGFloat w) { return CIVector::vectorWithX(x, y, z, w); }

const InputSpec kImage{"inputImage", nullptr, "CIImage"};

NodeRef exposure(const Inputs& in) {
    float k = float(std::exp2(in.number("inputEV", 0)));
    return perPixelStep(in, [k](float* p, const float* const*, int n, Span) {
        for (int i = 0; i < n; ++i, p += 4) p[0] *= k, p[1] *= k, p[2] *= k;
    });
}

NodeRef gamma(const Inputs& in) {
    float power = float(in.number("inputPower", 1));
    auto table = PowerTable::shared(power);
    return perPixelStep(in, StraightFunction{[table](float* c, const float* const*, int n, Span) {
                            table->row(c, n);
                        }});
}

NodeRef colorControls(const Inputs& in) {
    float s = float(in.number("inputSaturation", 1)), b = float(in.number("inputBrightness", 0));
    float k = float(in.number("inputContrast", 1));
    // y = float(kLumaR c0 + kLumaG c1 + kLumaB c2) in double, then per colour
    // ((y + s (c - y)) + b - 0.5) k + 0.5 in float: a pixel in vector registers.
    return perPixelStep(in, onStraight([s, b, k](float* c) {
                        const __m128 px = _mm_loadu_ps(c);
                        const __m128d first = _mm_mul_pd(_mm_cvtps_pd(px), _mm_set_pd(kLumaG, kLumaR));
                        __m128d sum = _mm_add_sd(first, _mm_unpackhi_pd(first, first));
                        sum = _mm_add_sd(sum, _mm_mul_sd(_mm_cvtps_pd(_mm_movehl_ps(px, px)), _mm_set_sd(kLumaB)));
                        const __m128 y = _mm_set1_ps(_mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), sum)));
                        __m128 v = _mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(s), _mm_sub_ps(px, y)));
                        v = _mm_sub_ps(_mm_add_ps(v, _mm_set1_ps(b)), _mm_set1_ps(0.5f));
                        v = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(k)), _mm_set1_ps(0.5f));
                        const float alpha = c[3];
                        _mm_storeu_ps(c, v);
                        c[3] = alpha;
                    }));
}

NodeRef colorMatrix(const Inputs& in) {
    const char* keys[5] = {"inputRVector", "inputGVector", "inputBVector", "inputAVector", "inputBiasVector"};
    std::array<std::array<float, 4>, 5> m{};
    for (size_t r = 0; r < 5; ++r) {
        Ref<CIVector> v = in.vector(keys[r]);
        for (size_t c = 0; c < 4; ++c) m[r][c] = v ? float(v->valueAtIndex(c)) : (r == c ? 1.0f : 0.0f);
    }
    return perPixelStep(in, [m](float* p, const float* const*, int n, Span) {
        for (int i = 0; i < n; ++i, p += 4) {
            unpremultiply(p);
            float q[4];
            for (size_t r = 0; r < 4; ++r)
                q[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3] * p[3] + m[4][r];
            for (int r = 0; r < 4; ++r) p[r] = q[r];
            premultiply(p);
        }
    });
}

NodeRef colorInvert(const Inputs& in) {
    return perPixelStep(in, onStraight([](float* c) {
                        for (int j = 0; j < 3; ++j) c[j] = 1 - c[j];
                    }));
}

NodeRef blendWithMask(const Inputs& in) {
    NodeRef image = in.image("inputImage"), back = in.image("inputBackgroundImage"), mask = in.image("inputMaskImage");
    if (!image) return nullptr;
    if (!back) back = makeEmpty();
    if (!mask) mask = makeEmpty();
    Box extent = image->extent.unite(back->extent);
    return makePixel(std::move(image), {std::move(back), std::move(mask)}, extent,
                     [](float* p, const float* const* o, int n, Span) {
                         const float* bg = o[0];
                         const float* mk = o[1];
                         for (int i = 0; i < n; ++i, p += 4, bg += 4, mk += 4) {
                             float m = float(kLumaR * mk[0] + kLumaG * mk[1] + kLumaB * mk[2]);
                             for (int j = 0; j < 4; ++j) p[j] = m * p[j] + (1 - m) * bg[j];
                         }
                     });
}

NodeRef sourceOut(const Inputs& in) {
    NodeRef image = in.image("inputImage"), back = in.image("inputBackgroundImage");
    if (!image) return nullptr;
    if (!back) back = makeEmpty();
    Box extent = image->extent;
    return makePixel(std::move(image), {std::move(back)}, extent, [](float* p, const float* const* o, int n, Span) {
        const float* bg = o[0];
        for (int i = 0; i < n; ++i, p += 4, bg += 4)
            for (int j = 0; j < 4; ++j) p[j] *= 1 - bg[3];
    });
}

NodeRef constantColour(const Inputs& in) {
    Ref<CIColor> c = in.colour("inputColor");
    if (!c) return nullptr;
    float a = float(c->alpha());
    return makeConstant({float(c->red()) * a, float(c->green()) * a, float(c->blue()) * a, a});
}

NodeRef affine(const Inputs& in) {
    NodeRef image = in.image("inputImage");
    if (!image) return nullptr;
    CGAffineTransform t = in.transform("inputTransform");
    return makeAffine(std::move(image), {t.a, t.b, t.c, t.d, t.tx, t.ty});
}

NodeRef crop(const Inputs& in) {
    NodeRef image = in.image("inputImage");
    if (!image) return nullptr;
    Ref<CIVector> r = in.vector("inputRectangle");
    Box rect = r ? Box::of(r->CGRectValue()) : Box::everywhere();
    return makeCrop(std::move(image), rect);
}

NodeRef gaussianBlur(const Inputs& in) { return gaussianBlurred(in.image("inputImage"), in.number("inputRadius", 10)); }

} // namespace

NodeRef gaussianBlurred(NodeRef image, double sigma) {
    if (!image || !(sigma > 0)) return image;
    sigma = std::min(sigma, 200.0);
    int k = int(std::ceil(3 * sigma));
    std::vector<double> w(size_t(2 * k + 1));
    double sum = 0;
    for (int i = -k; i <= k; ++i) sum += w[size_t(i + k)] = std::exp(-double(i) * i / (2 * sigma * sigma));
    for (double& v : w) v /= sum;
    return makeConvolve(std::move(image), std::move(w), 2 * k + 1, true);
}

namespace {

NodeRef discBlur(const Inputs& in) {
    NodeRef image = in.image("inputImage");
    double r = std::min(in.number("inputRadius", 8), 100.0);
    if (!image || r <= 0) return image;
    int k = int(std::ceil(r)), width = 2 * k + 1;
    std::vector<double> w(size_t(width * width));
    double count = 0;
    for (int y = -k; y <= k; ++y)
        for (int x = -k; x <= k; ++x)
            if (x * x + y * y <= r * r) count += w[size_t((y + k) * width + x + k)] = 1;
    for (double& v : w) v /= count;
    return makeConvolve(std::move(image), std::move(w), width, false);
}

} // namespace

namespace {

constexpr double kLumaWeights[3] = {kLumaR, kLumaG, kLumaB};

// Bloom and gloom: the image against its blur, R, G and B by `mix`.
NodeRef againstBlur(const Inputs& in, float (*mix)(float p, float blurred, float intensity)) {
    NodeRef image = in.image("inputImage");
    if (!image) return nullptr;
    float i = float(in.number("inputIntensity", 1));
    NodeRef blurred = gaussianBlurred(image, in.number("inputRadius", 10));
    Box extent = image->extent;
    return makePixel(std::move(image), {std::move(blurred)}, extent,
                     [i, mix](float* p, const float* const* o, int n, Span) {
                         const float* b = o[0];
                         for (int k = 0; k < n; ++k, p += 4, b += 4)
                             for (int j = 0; j < 3; ++j) p[j] = mix(p[j], b[j], i);
                     });
}

NodeRef bloom(const Inputs& in) {
    return againstBlur(in, [](float p, float b, float i) { return p + i * b * (1 - p); });
}

NodeRef gloom(const Inputs& in) {
    return againstBlur(in, [](float p, float b, float i) { return p + i * (p * b - p); });
}

NodeRef posterize(const Inputs& in) {
    float n = float(std::clamp(std::round(in.number("inputLevels", 6)), 2.0, 256.0));
    return perPixelStep(in, onStraight([n](float* c) {
                        for (int j = 0; j < 3; ++j)
                            c[j] = std::min(std::floor(std::clamp(c[j], 0.0f, 1.0f) * n), n - 1) / (n - 1);
                    }));
}

std::array<float, 4> premultipliedColour(const Ref<CIColor>& c, std::array<float, 4> fallback) {
    if (!c) return fallback;
    float a = float(c->alpha());
    return {float(c->red()) * a, float(c->green()) * a, float(c->blue()) * a, a};
}

NodeRef linearGradient(const Inputs& in) {
    Ref<CIVector> v0 = in.vector("inputPoint0"), v1 = in.vector("inputPoint1");
    double x0 = v0 ? v0->X() : 0, y0 = v0 ? v0->Y() : 0, x1 = v1 ? v1->X() : 200, y1 = v1 ? v1->Y() : 200;
    double dx = x1 - x0, dy = y1 - y0, dd = dx * dx + dy * dy;
    if (!std::isfinite(dd)) return makeEmpty();
    std::array<float, 4> k0 = premultipliedColour(in.colour("inputColor0"), {1, 1, 1, 1});
    std::array<float, 4> k1 = premultipliedColour(in.colour("inputColor1"), {0, 0, 0, 1});
    return makeGenerator({}, Box::everywhere(), [=](float* p, const float* const*, int n, Span at) {
        for (int k = 0; k < n; ++k, p += 4) {
            double t = dd > 0 ? std::clamp(((at.x + k - x0) * dx + (at.y - y0) * dy) / dd, 0.0, 1.0) : 0.0;
            for (int j = 0; j < 4; ++j) p[j] = float((1 - t) * k0[size_t(j)] + t * k1[size_t(j)]);
        }
    });
}

NodeRef maskToAlpha(const Inputs& in) {
    return perPixelStep(in, [](float* p, const float* const*, int n, Span) {
        for (int k = 0; k < n; ++k, p += 4) {
            double m = kLumaWeights[0] * p[0] + kLumaWeights[1] * p[1] + kLumaWeights[2] * p[2];
            p[0] = p[1] = p[2] = p[3] = float(std::clamp(m, 0.0, 1.0));
        }
    });
}

NodeRef sourceIn(const Inputs& in) {
    NodeRef image = in.image("inputImage"), back = in.image("inputBackgroundImage");
    if (!image) return nullptr;
    if (!back) back = makeEmpty();
    Box extent = image->extent.intersect(back->extent);
    return makePixel(std::move(image), {std::move(back)}, extent, [](float* p, const float* const* o, int n, Span) {
        const float* bg = o[0];
        for (int i = 0; i < n; ++i, p += 4, bg += 4)
            for (int j = 0; j < 4; ++j) p[j] *= bg[3];
    });
}

} // namespace

void registerStandardFilters() {
    registerBuiltFilter("CIExposureAdjust", {kImage, {"inputEV", num(0), "NSNumber"}}, exposure);
    registerBuiltFilter("CIGammaAdjust", {kImage, {"inputPower", num(1), "NSNumber"}}, gamma);
    registerBuiltFilter("CIColorControls",
                        {kImage, {"inputSaturation", num(1), "NSNumber"}, {"inputBrightness", num(0), "NSNumber"},
                         {"inputContrast", num(1), "NSNumber"}},
                        colorControls);
    registerBuiltFilter("CIColorMatrix",
                        {kImage, {"inputRVector", vec(1, 0, 0, 0), "CIVector"},
                         {"inputGVector", vec(0, 1, 0, 0), "CIVector"}, {"inputBVector", vec(0, 0, 1, 0), "CIVector"},
                         {"inputAVector", vec(0, 0, 0, 1), "CIVector"},
                         {"inputBiasVector", vec(0, 0, 0, 0), "CIVector"}},
                        colorMatrix);
    registerBuiltFilter("CIColorInvert", {kImage}, colorInvert);
    registerBuiltFilter("CIBlendWithMask",
                        {kImage, {"inputBackgroundImage", nullptr, "CIImage"}, {"inputMaskImage", nullptr, "CIImage"}},
                        blendWithMask);
    registerBuiltFilter("CISourceOutCompositing", {kImage, {"inputBackgroundImage", nullptr, "CIImage"}}, sourceOut);
    registerBuiltFilter("CIConstantColorGenerator", {{"inputColor", CIColor::colorWithRed(0, 0, 0, 1), "CIColor"}},
                        constantColour);
    registerBuiltFilter("CIAffineTransform",
                        {kImage, {"inputTransform", NSAffineTransform::transform(), "NSAffineTransform"}}, affine);
    registerBuiltFilter("CICrop", {kImage, {"inputRectangle", vec(0, 0, 300, 300), "CIVector"}}, crop);
    registerBuiltFilter("CIGaussianBlur", {kImage, {"inputRadius", num(10), "NSNumber"}}, gaussianBlur);
    registerBuiltFilter("CIDiscBlur", {kImage, {"inputRadius", num(8), "NSNumber"}}, discBlur);
    registerBuiltFilter("CIBloom", {kImage, {"inputRadius", num(10), "NSNumber"}, {"inputIntensity", num(1), "NSNumber"}},
                        bloom);
    registerBuiltFilter("CIGloom", {kImage, {"inputRadius", num(10), "NSNumber"}, {"inputIntensity", num(1), "NSNumber"}},
                        gloom);
    registerBuiltFilter("CIColorPosterize", {kImage, {"inputLevels", num(6), "NSNumber"}}, posterize);
    registerBuiltFilter("CILinearGradient",
                        {{"inputPoint0", CIVector::vectorWithX(0, 0), "CIVector"},
                         {"inputPoint1", CIVector::vectorWithX(200, 200), "CIVector"},
                         {"inputColor0", CIColor::colorWithRed(1, 1, 1, 1), "CIColor"},
                         {"inputColor1", CIColor::colorWithRed(0, 0, 0, 1), "CIColor"}},
                        linearGradient);
    registerBuiltFilter("CIMaskToAlpha", {kImage}, maskToAlpha);
    registerBuiltFilter("CISourceInCompositing", {kImage, {"inputBackgroundImage", nullptr, "CIImage"}}, sourceIn);
}

} // namespace kr::ci
