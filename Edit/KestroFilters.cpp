// The program's own per-pixel filters; their formulas are written down in
// docs/platform.md ("The edit engine's own filters").
#include "platform/CoreImage/CIFilter.h"
#include "platform/CoreImage/CIVector.h"
#include "platform/CoreImage/KRPowerTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <emmintrin.h>
#include <memory>
#include <vector>

namespace {

using kr::ci::Inputs;
using kr::ci::NodeRef;
using kr::ci::onStraight;
using kr::ci::perPixelStep;

constexpr float kLumaR = 0.2126f, kLumaG = 0.7152f, kLumaB = 0.0722f;

float luma(const float* c) { return kLumaR * c[0] + kLumaG * c[1] + kLumaB * c[2]; }

id num(double v) { return NSNumber::numberWithDouble(v); }

const kr::ci::InputSpec kImage{"inputImage", nullptr, "CIImage"};

NodeRef saturation(const Inputs& in) {
    float k = 1 + float(in.number("inputSaturation", 0));
    bool mean = in.number("inputAlgorithm", 0) == 1;
    return perPixelStep(in, onStraight([k, mean](float* c) {
                            float centre = mean ? (c[0] + c[1] + c[2]) / 3 : luma(c);
                            for (int j = 0; j < 3; ++j) c[j] = centre + k * (c[j] - centre);
                        }));
}

NodeRef colourCorrection(const Inputs& in) {
    float p = float(in.number("inputPower", 0));
    float warm = std::exp2(p / 4), cool = std::exp2(-p / 4);
    return perPixelStep(in, onStraight([warm, cool](float* c) { c[0] *= warm, c[2] *= cool; }));
}

NodeRef tintCorrection(const Inputs& in) {
    float g = std::exp2(-float(in.number("inputPower", 0)) / 4);
    return perPixelStep(in, onStraight([g](float* c) { c[1] *= g; }));
}

NodeRef blackAndWhitePoints(const Inputs& in) {
    float b = float(in.number("inputBlack", 0)), w = float(in.number("inputWhite", 1));
    float span = std::max(w - b, 1e-6f);
    return perPixelStep(in, onStraight([b, span](float* c) {  // (c - b) / span, a pixel at once
                            const float alpha = c[3];
                            _mm_storeu_ps(c, _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(c), _mm_set1_ps(b)), _mm_set1_ps(span)));
                            c[3] = alpha;
                        }));
}

// Three components of a vector input; a missing vector or component, or one
// that is not finite, takes the fallback.
std::array<float, 3> triple(const Inputs& in, const char* key, float fallback) {
    std::array<float, 3> out{fallback, fallback, fallback};
    auto v = in.vector(key);
    for (size_t j = 0; v && j < 3 && j < v->count(); ++j)
        if (std::isfinite(v->valueAtIndex(j))) out[j] = float(v->valueAtIndex(j));
    return out;
}

// The exponent that takes a mid-tone point to one half (1 outside 0 < m < 1).
float midExponent(float m) { return m > 0 && m < 1 ? std::log(0.5f) / std::log(m) : 1.0f; }

NodeRef applyEnhance(const Inputs& in) {
    auto black = triple(in, "inputBlackPoint", 0), white = triple(in, "inputWhitePoint", 1);
    auto mid = triple(in, "inputMidPoint", 0.5f), mid2 = triple(in, "inputMid2", 0.5f);
    std::array<float, 3> span, power;
    for (size_t j = 0; j < 3; ++j) {
        span[j] = std::max(white[j] - black[j], 1e-6f);
        power[j] = midExponent(mid[j]) * midExponent(mid2[j]);
    }
    return perPixelStep(in, onStraight([black, span, power](float* c) {
                            for (size_t j = 0; j < 3; ++j) {
                                float t = (c[j] - black[j]) / span[j];
                                c[j] = power[j] == 1 ? t : std::copysign(std::pow(std::fabs(t), power[j]), t);
                            }
                        }));
}

NodeRef lighting(const Inputs& in) {
    float p = float(in.number("inputPower", 0));
    if (in.number("inputAlgorithm", 1) == 1) {
        float k = std::exp2(p);
        return perPixelStep(in, onStraight([k](float* c) { c[0] *= k, c[1] *= k, c[2] *= k; }));
    }
    float e = std::exp2(-p);
    auto table = kr::ci::PowerTable::shared(e);
    return perPixelStep(in, kr::ci::StraightFunction{[table](float* c, const float* const*, int n, kr::ci::Span) {
                            table->row(c, n);
                        }});
}

NodeRef brightnessContrast(const Inputs& in) {
    float k = 1 + float(in.number("inputContrast", 0)), b = float(in.number("inputBrightness", 0));
    float m = float(in.number("inputMean", 0.5));
    return perPixelStep(in, onStraight([k, b, m](float* c) {
                            for (int j = 0; j < 3; ++j) c[j] = (c[j] - m) * k + m + b;
                        }));
}

NodeRef blackAndWhite(const Inputs& in) {
    float i = float(in.number("inputIntensity", 1));
    return perPixelStep(in, onStraight([i](float* c) {
                            float y = luma(c);
                            for (int j = 0; j < 3; ++j) c[j] += i * (y - c[j]);
                        }));
}

NodeRef sepia(const Inputs& in) {
    float i = float(in.number("inputIntensity", 1));
    return perPixelStep(in, onStraight([i](float* c) {
                            float y = luma(c);
                            const float tone[3] = {1.07f * y, 0.74f * y, 0.43f * y};
                            for (int j = 0; j < 3; ++j) c[j] += i * (tone[j] - c[j]);
                        }));
}

// Where a pixel lies relative to the centre of an extent, in units of the
// half sides w, h (half the extent's sides when not above 0).
struct Radial {
    double cx, cy, w, h;
    Radial(const kr::ci::Box& e, double iw, double ih)
        : cx(e.x + e.w / 2), cy(e.y + e.h / 2), w(iw > 0 ? iw : e.w / 2), h(ih > 0 ? ih : e.h / 2) {}
    float distance(double x, double y) const {
        double u = w > 0 ? (x - cx) / w : 0, v = h > 0 ? (y - cy) / h : 0;
        return float(std::sqrt(u * u + v * v));
    }
};

float smooth(float a, float b, float t) {
    float u = std::clamp((t - a) / (b - a), 0.0f, 1.0f);
    return u * u * (3 - 2 * u);
}

NodeRef vignette(const Inputs& in) {
    NodeRef image = in.image("inputImage");
    if (!image || image->extent.infinite) return image;
    float i = float(in.number("inputIntensity", 0.5));
    Ref<CIColor> colour = in.colour("inputColor");
    float k[3] = {colour ? float(colour->red()) : 0, colour ? float(colour->green()) : 0,
                  colour ? float(colour->blue()) : 0};
    Radial r(image->extent, in.number("inputW", 0), in.number("inputH", 0));
    kr::ci::Box extent = image->extent;
    return kr::ci::makePixel(std::move(image), {}, extent,
                             [i, k0 = k[0], k1 = k[1], k2 = k[2], r](float* p, const float* const*, int n,
                                                                     kr::ci::Span at) {
                                 const float k[3] = {k0, k1, k2};
                                 for (int x = 0; x < n; ++x, p += 4) {
                                     float m = std::clamp(i * smooth(0.5f, 1.5f, r.distance(at.x + x, at.y)), 0.0f, 1.0f);
                                     kr::ci::unpremultiply(p);
                                     for (int j = 0; j < 3; ++j) p[j] += m * (k[j] - p[j]);
                                     kr::ci::premultiply(p);
                                 }
                             });
}

NodeRef edgeBlur(const Inputs& in) {
    NodeRef image = in.image("inputImage");
    if (!image || image->extent.infinite) return image;
    NodeRef blurred = in.image("inputWts");
    if (!blurred) blurred = image;
    float i = float(in.number("inputIntensity", 1));
    Radial r(image->extent, in.number("inputW", 0), in.number("inputH", 0));
    kr::ci::Box extent = image->extent;
    return kr::ci::makePixel(std::move(image), {std::move(blurred)}, extent,
                             [i, r](float* p, const float* const* o, int n, kr::ci::Span at) {
                                 const float* b = o[0];
                                 for (int x = 0; x < n; ++x, p += 4, b += 4) {
                                     float m = std::clamp(i * smooth(0.4f, 1.2f, r.distance(at.x + x, at.y)), 0.0f, 1.0f);
                                     for (int j = 0; j < 4; ++j) p[j] += m * (b[j] - p[j]);
                                 }
                             });
}

NodeRef vibrance(const Inputs& in) {
    float a = float(in.number("inputAmount", 0));
    return perPixelStep(in, onStraight([a](float* c) {
                            float spread = std::clamp(std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}), 0.0f, 1.0f);
                            float k = 1 + a * (1 - spread), y = luma(c);
                            for (int j = 0; j < 3; ++j) c[j] = y + k * (c[j] - y);
                        }));
}

// p + amount * limit(p - blurred) on the colour of each pixel.
NodeRef unsharp(NodeRef image, double sigma, float amount, float limit) {
    if (!image) return nullptr;
    NodeRef blurred = kr::ci::gaussianBlurred(image, sigma);
    kr::ci::Box extent = image->extent;
    return kr::ci::makePixel(std::move(image), {std::move(blurred)}, extent,
                             [amount, limit](float* p, const float* const* o, int n, kr::ci::Span) {
                                 // p + amount std::clamp(p - b, -limit, limit), a pixel at once
                                 const __m128 low = _mm_set1_ps(-limit), high = _mm_set1_ps(limit), k = _mm_set1_ps(amount);
                                 const float* b = o[0];
                                 for (int i = 0; i < n; ++i, p += 4, b += 4) {
                                     const __m128 px = _mm_loadu_ps(p), d = _mm_sub_ps(px, _mm_loadu_ps(b));
                                     const __m128 below = _mm_cmplt_ps(d, low), upper = _mm_min_ps(high, d);  // high < d ? high : d
                                     const __m128 clamped = _mm_or_ps(_mm_and_ps(below, low), _mm_andnot_ps(below, upper));
                                     const float alpha = p[3];
                                     _mm_storeu_ps(p, _mm_add_ps(px, _mm_mul_ps(k, clamped)));
                                     p[3] = alpha;
                                 }
                             });
}

NodeRef definition(const Inputs& in) {
    return unsharp(in.image("inputImage"), in.number("inputRadius", 50), float(in.number("inputIntensity", 0)),
                   INFINITY);
}

NodeRef sharpen(const Inputs& in) {
    return unsharp(in.image("inputImage"), in.number("inputSharpness", 1.13), float(in.number("inputEdgeScale", 0)),
                   float(in.number("inputFalloff", 0.69)));
}

NodeRef bilateral(const Inputs& in) {
    NodeRef image = in.image("inputImage");
    double sigma = in.number("inputRadius", 1);
    if (!image || !(sigma > 0)) return image;
    int radius = int(std::min(std::ceil(2 * sigma), 16.0));
    std::vector<float> space;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) space.push_back(float(std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma))));
    double sr = 0.05 * in.number("inputEdgeDetail", 2);
    float range = sr > 0 ? float(1 / (2 * sr * sr)) : 0.0f;
    return kr::ci::makeWindow(std::move(image), radius,
                              [radius, space, range](const float* centre, ptrdiff_t stride, float* out, int n,
                                                     kr::ci::Span) {
                                  for (int i = 0; i < n; ++i, centre += 4, out += 4) {
                                      float y0 = luma(centre), sum[4] = {0, 0, 0, 0}, total = 0;
                                      const float* s = space.data();
                                      for (int dy = -radius; dy <= radius; ++dy)
                                          for (int dx = -radius; dx <= radius; ++dx, ++s) {
                                              const float* q = centre + dy * stride + 4 * dx;
                                              float d = luma(q) - y0;
                                              float w = *s * std::exp(-d * d * range);
                                              for (int j = 0; j < 4; ++j) sum[j] += w * q[j];
                                              total += w;
                                          }
                                      for (int j = 0; j < 4; ++j) out[j] = sum[j] / total;
                                  }
                              });
}

NodeRef shadowHighlight(const Inputs& in) {
    NodeRef image = in.image("inputImage");
    if (!image) return nullptr;
    float s = float(in.number("inputShadowAmount", 0)), h = float(in.number("inputHighlightAmount", 0));
    float ws = float(in.number("inputShadowTonalWidth", 40)) / 100, wh = float(in.number("inputHighlightTonalWidth", 50)) / 100;
    NodeRef mean = kr::ci::gaussianBlurred(image, in.number("inputRadius", 10));
    kr::ci::Box extent = image->extent;
    return kr::ci::makePixel(std::move(image), {std::move(mean)}, extent,
                             [s, h, ws, wh](float* p, const float* const* o, int n, kr::ci::Span) {
                                 const float* m = o[0];
                                 for (int i = 0; i < n; ++i, p += 4, m += 4) {
                                     float l = luma(m);
                                     float g = std::exp2(s * (1 - smooth(0, ws, l)) - h * smooth(1 - wh, 1, l));
                                     p[0] *= g, p[1] *= g, p[2] *= g;
                                 }
                             });
}

// A brush adjustment: m = clamp(luma of the mask, premultiplied, 0, 1) at each
// pixel (0 outside the mask and without one); c' = c + m (adjusted(c) - c)
// on straight colour.
template <class Adjust>
NodeRef brushStep(const Inputs& in, Adjust adjust) {
    NodeRef image = in.image("inputImage"), mask = in.image("inputBrushMask");
    if (!image || !mask) return image;
    kr::ci::Box extent = image->extent;
    return kr::ci::makePixel(std::move(image), {std::move(mask)}, extent,
                             [adjust](float* p, const float* const* o, int n, kr::ci::Span) {
                                 const float* q = o[0];
                                 for (int i = 0; i < n; ++i, p += 4, q += 4) {
                                     float m = std::clamp(luma(q), 0.0f, 1.0f), a = p[3];
                                     if (m == 0 || !(a > 0)) continue;
                                     float c[3] = {p[0] / a, p[1] / a, p[2] / a}, d[3] = {c[0], c[1], c[2]};
                                     adjust(d);
                                     for (int j = 0; j < 3; ++j) p[j] = (c[j] + m * (d[j] - c[j])) * a;
                                 }
                             });
}

NodeRef exposureBrush(const Inputs& in) {
    float k = std::exp2(float(in.number("inputEV", 1)));
    return brushStep(in, [k](float* c) { c[0] *= k, c[1] *= k, c[2] *= k; });
}

NodeRef contrastBrush(const Inputs& in) {
    float k = 1 + float(in.number("inputContrast", 0.5));
    return brushStep(in, [k](float* c) {
        for (int j = 0; j < 3; ++j) c[j] = (c[j] - 0.5f) * k + 0.5f;
    });
}

NodeRef saturationBrush(const Inputs& in) {
    float k = 1 + float(in.number("inputSaturation", 1));
    return brushStep(in, [k](float* c) {
        float y = luma(c);
        for (int j = 0; j < 3; ++j) c[j] = y + k * (c[j] - y);
    });
}

// The retouched raster over the image: mix(image, inputIm2, intensity).
NodeRef removeBlemish(const Inputs& in) {
    NodeRef image = in.image("inputImage"), retouched = in.image("inputIm2");
    if (!image || !retouched) return image;
    float k = float(in.number("inputIntensity", 1));
    kr::ci::Box extent = image->extent;
    return kr::ci::makePixel(std::move(image), {std::move(retouched)}, extent,
                             [k](float* p, const float* const* o, int n, kr::ci::Span) {
                                 const float* q = o[0];
                                 for (int i = 0; i < 4 * n; ++i) p[i] += k * (q[i] - p[i]);
                             });
}

} // namespace

void registerKestroFilters() {
    using kr::ci::registerBuiltFilter;
    registerBuiltFilter("KestroSaturation",
                        {kImage, {"inputSaturation", num(0), "NSNumber"}, {"inputAlgorithm", num(0), "NSNumber"}},
                        saturation);
    registerBuiltFilter("KestroColorCorrection", {kImage, {"inputPower", num(0), "NSNumber"}}, colourCorrection);
    registerBuiltFilter("KestroTintCorrection", {kImage, {"inputPower", num(0), "NSNumber"}}, tintCorrection);
    registerBuiltFilter("KestroBlackAndWhitePoints",
                        {kImage, {"inputBlack", num(0), "NSNumber"}, {"inputWhite", num(1), "NSNumber"}},
                        blackAndWhitePoints);
    registerBuiltFilter("KestroApplyEnhance2",
                        {kImage, {"inputBlackPoint", CIVector::vectorWithX(0, 0, 0), "CIVector"},
                         {"inputWhitePoint", CIVector::vectorWithX(1, 1, 1), "CIVector"},
                         {"inputMidPoint", CIVector::vectorWithX(0.5, 0.5, 0.5), "CIVector"},
                         {"inputMid2", CIVector::vectorWithX(0.5, 0.5, 0.5), "CIVector"}},
                        applyEnhance);
    const kr::ci::InputSpec brushMask{"inputBrushMask", nullptr, "CIImage"};
    registerBuiltFilter("KestroExposureBrush", {kImage, brushMask, {"inputEV", num(1), "NSNumber"}}, exposureBrush);
    registerBuiltFilter("KestroContrastBrush", {kImage, brushMask, {"inputContrast", num(0.5), "NSNumber"}},
                        contrastBrush);
    registerBuiltFilter("KestroSaturationBrush", {kImage, brushMask, {"inputSaturation", num(1), "NSNumber"}},
                        saturationBrush);
    registerBuiltFilter("KestroLighting",
                        {kImage, {"inputPower", num(0), "NSNumber"}, {"inputAlgorithm", num(1), "NSNumber"}}, lighting);
    registerBuiltFilter("KestroBrightnessContrast",
                        {kImage, {"inputContrast", num(0), "NSNumber"}, {"inputBrightness", num(0), "NSNumber"},
                         {"inputMean", num(0.5), "NSNumber"}},
                        brightnessContrast);
    registerBuiltFilter("KestroBlackAndWhite", {kImage, {"inputIntensity", num(1), "NSNumber"}}, blackAndWhite);
    registerBuiltFilter("RemoveBlemish",
                        {kImage, {"inputIm2", nullptr, "CIImage"}, {"inputIntensity", num(1), "NSNumber"}},
                        removeBlemish);
    registerBuiltFilter("KestroSepia", {kImage, {"inputIntensity", num(1), "NSNumber"}}, sepia);
    registerBuiltFilter("LNVibranceFilter", {kImage, {"inputAmount", num(0), "NSNumber"}}, vibrance);
    registerBuiltFilter("KestroDefinitionFilter",
                        {kImage, {"inputIntensity", num(0), "NSNumber"}, {"inputRadius", num(50), "NSNumber"}},
                        definition);
    registerBuiltFilter("ProSharpenFilter",
                        {kImage, {"inputEdgeScale", num(0), "NSNumber"}, {"inputSharpness", num(1.13), "NSNumber"},
                         {"inputFalloff", num(0.69), "NSNumber"}},
                        sharpen);
    registerBuiltFilter("BilateralFilter",
                        {kImage, {"inputRadius", num(1), "NSNumber"}, {"inputEdgeDetail", num(2), "NSNumber"}},
                        bilateral);
    std::vector<kr::ci::InputSpec> shadowInputs = {
        kImage, {"inputShadowAmount", num(0), "NSNumber"}, {"inputHighlightAmount", num(0), "NSNumber"},
        {"inputRadius", num(10), "NSNumber"}, {"inputShadowTonalWidth", num(40), "NSNumber"},
        {"inputHighlightTonalWidth", num(50), "NSNumber"}, {"inputColorCorrection", num(0), "NSNumber"},
        {"inputMidtoneContrast", num(0), "NSNumber"}, {"inputBlackClip", num(0.01), "NSNumber"},
        {"inputWhiteClip", num(0.01), "NSNumber"}};
    registerBuiltFilter("ShadowHighlight", shadowInputs, shadowHighlight);
    shadowInputs.push_back({"inputVersion", num(1), "NSNumber"});
    registerBuiltFilter("LNShadowHighlightFilter", shadowInputs, shadowHighlight);
    registerBuiltFilter("EffectsFilter01",
                        {kImage, {"inputIntensity", num(0.5), "NSNumber"},
                         {"inputColor", CIColor::colorWithRed(0, 0, 0, 1), "CIColor"}, {"inputW", num(0), "NSNumber"},
                         {"inputH", num(0), "NSNumber"}},
                        vignette);
    registerBuiltFilter("EffectsFilter05",
                        {kImage, {"inputIntensity", num(1), "NSNumber"}, {"inputWts", nullptr, "CIImage"},
                         {"inputW", num(0), "NSNumber"}, {"inputH", num(0), "NSNumber"}},
                        edgeBlur);
}
