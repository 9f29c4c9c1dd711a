// The brush filters' kernels; their per-pixel formulas are written down in
// docs/platform.md ("The brush tools' filters").
#include "Edit/BrushFilters.h"

#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIVector.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSNumber.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

KR_DEFINE_CLASS(LNGaussianPenFilter, CIFilter)
KR_DEFINE_CLASS(LNGaussianMagicPenFilter, CIFilter)
KR_DEFINE_CLASS(EraseBlendFilter, CIFilter)
KR_DEFINE_CLASS(BrushStrokeFilter, CIFilter)

namespace {

using Args = std::vector<KRKernelArgument>;

std::atomic<int32_t> gKernelBuilds{0};

double arg(const Args &a, size_t i, size_t k = 0) {
    return i < a.size() && k < a[i].values.size() ? a[i].values[k] : 0;
}

// The dab's weight at (x, y): 1 inside, a smooth step over the soft edge,
// 0 outside (and where the reciprocals leave no number).
float dabWeight(double x, double y, const Args &a, size_t centre, size_t invR) {
    double d = std::hypot(x - arg(a, centre, 0), y - arg(a, centre, 1)) * arg(a, invR);
    double u = (1 - d) * arg(a, invR + 1);
    if (!(u > 0)) return 0;
    float w = float(std::min(u, 1.0));
    return w * w * (3 - 2 * w);
}

// color1 + w (color0 - color1), straight, then premultiplied.
void paint(float *out, float w, const Args &a, size_t color0) {
    float c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = float(arg(a, color0 + 1, size_t(k)) + w * (arg(a, color0, size_t(k)) - arg(a, color0 + 1, size_t(k))));
    for (int k = 0; k < 3; ++k) out[k] = c[k] * c[3];
    out[3] = c[3];
}

void straight(const float *p, float *c) {
    float a = p[3];
    for (int k = 0; k < 3; ++k) c[k] = a > 0 ? p[k] / a : 0;
}

float luma(const float *c) { return std::clamp(0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2], 0.0f, 1.0f); }

// Arguments: centre, color0, color1, 1/r, 1/s.
void gaussianPen(float *rgba, const float *const *, int n, kr::ci::Span at, const Args &a) {
    for (int i = 0; i < n; ++i) paint(rgba + 4 * i, dabWeight(at.x + i, at.y, a, 0, 3), a, 1);
}

// Arguments: sampler, centre, color0, color1, 1/r, 1/s, sensitivity.
void gaussianMagicPen(float *rgba, const float *const *s, int n, kr::ci::Span at, const Args &a) {
    const float sensitivity = float(arg(a, 6));
    for (int i = 0; i < n; ++i) {
        float c[3];
        straight(s[0] + 4 * i, c);
        float w = dabWeight(at.x + i, at.y, a, 1, 4) * std::pow(luma(c), sensitivity);
        paint(rgba + 4 * i, std::isfinite(w) ? w : 0, a, 2);
    }
}

// Arguments: sampler, centre, sample point, color0, color1, 1/r, 1/s,
// sensitivity, the image's colour at the sample point.
void gaussianMagicPenSampled(float *rgba, const float *const *s, int n, kr::ci::Span at, const Args &a) {
    const float sensitivity = float(arg(a, 7));
    for (int i = 0; i < n; ++i) {
        float c[3];
        straight(s[0] + 4 * i, c);
        double d2 = 0;
        for (int k = 0; k < 3; ++k) d2 += std::pow(c[k] - arg(a, 8, size_t(k)), 2);
        float w = dabWeight(at.x + i, at.y, a, 1, 5) * float(std::exp(-sensitivity * std::sqrt(d2)));
        paint(rgba + 4 * i, std::isfinite(w) ? w : 0, a, 3);
    }
}

// Arguments: background sampler, image sampler.
void eraseBlend(float *rgba, const float *const *s, int n, kr::ci::Span, const Args &a) {
    const float *bg = s[a[0].sampler], *img = s[a[1].sampler];
    for (int i = 0; i < 4 * n; ++i) rgba[i] = bg[i] * (1 - img[(i & ~3) + 3]);
}

// Arguments: sampler, low level, high level.
void brushStroke(float *rgba, const float *const *s, int n, kr::ci::Span, const Args &a) {
    const float low = float(arg(a, 1)), high = float(arg(a, 2));
    for (int i = 0; i < n; ++i) {
        const float *p = s[0] + 4 * i;
        float c[3];
        straight(p, c);
        for (int k = 0; k < 3; ++k) rgba[4 * i + k] = (low + (high - low) * c[k]) * p[3];
        rgba[4 * i + 3] = p[3];
    }
}

// The five kernels in their order: pen, magic pen, sampled magic pen,
// erase blend, brush stroke.
Ref<NSArray> compileKernels() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        KRRegisterKernel("gaussianPen", gaussianPen);
        KRRegisterKernel("gaussianMagicPen", gaussianMagicPen);
        KRRegisterKernel("gaussianMagicPenSampled", gaussianMagicPenSampled);
        KRRegisterKernel("eraseBlend", eraseBlend);
        KRRegisterKernel("brushStroke", brushStroke);
    });
    ++gKernelBuilds;
    std::string text;
    for (const char *k : {"gaussianPen(vec2 c, vec4 c0, vec4 c1, float ir, float is)",
                          "gaussianMagicPen(sampler im, vec2 c, vec4 c0, vec4 c1, float ir, float is, float k)",
                          "gaussianMagicPenSampled(sampler im, vec2 c, vec2 p, vec4 c0, vec4 c1, float ir, float is, "
                          "float k, vec4 q)",
                          "eraseBlend(sampler bg, sampler im)", "brushStroke(sampler im, float lo, float hi)"})
        text += std::string("kernel vec4 ") + k + " { }\n";
    return CIKernel::kernelsWithString(NSString::stringWithUTF8String(text));
}

Ref<CIKernel> kernelIn(const Ref<NSArray> &kernels, size_t index) {
    return kernels && index < kernels->count() ? kr_cast<CIKernel>(kernels->objectAtIndex(index)) : nullptr;
}

// The class's kernel at an index, compiled on the first call.
Ref<CIKernel> kernelAt(Ref<CIKernel> &slot, std::once_flag &once, size_t index) {
    std::call_once(once, [&] { slot = kernelIn(compileKernels(), index); });
    return slot;
}

id num(double v) { return NSNumber::numberWithDouble(v); }

Ref<NSDictionary> scalar(double def, double min, double max) {
    return NSDictionary::dictionaryWithObjectsAndKeys(Ref<NSString>(kCIAttributeTypeScalar), kCIAttributeType, num(def),
                                                      kCIAttributeDefault, num(min), kCIAttributeMin, num(max),
                                                      kCIAttributeMax, num(0), kCIAttributeIdentity);
}
Ref<NSDictionary> position() {
    return NSDictionary::dictionaryWithObjectsAndKeys(Ref<NSString>(kCIAttributeTypePosition), kCIAttributeType,
                                                      CIVector::vectorWithX(0, 0), kCIAttributeDefault);
}
Ref<NSDictionary> colour(double level) {
    return NSDictionary::dictionaryWithObject(CIColor::colorWithRed(level, level, level, 1), kCIAttributeDefault);
}

// Registers a class under its name: display name, still-image category and input attributes.
template <class F>
void registerBrush(const char *name, const char *display, const Ref<NSMutableDictionary> &inputs) {
    static std::once_flag once;
    std::call_once(once, [&] {
        auto attributes = inputs ? inputs : NSMutableDictionary::dictionary();
        attributes->setObject(NSString::stringWithUTF8String(display), kCIAttributeFilterDisplayName);
        attributes->setObject(NSArray::arrayWithObject(Ref<NSString>(kCICategoryStillImage)),
                              kCIAttributeFilterCategories);
        CIFilter::registerFilterName(NSString::stringWithUTF8String(name), &F::filterWithName, attributes);
    });
}

Ref<NSMutableDictionary> penInputs(bool magic) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(position(), "inputCenter"_ns);
    d->setObject(scalar(10, 0, 1000), "inputRadius"_ns);
    d->setObject(scalar(0.25, 0, 1), "inputSoftness"_ns);
    d->setObject(colour(1), "inputColor0"_ns);
    d->setObject(colour(0), "inputColor1"_ns);
    if (magic) {
        d->setObject(position(), "inputSamplePoint"_ns);
        d->setObject(scalar(1, 0, 20), "inputSensitivity"_ns);
    }
    return d;
}

double numberOf(const CIFilter &f, const char *key) {
    auto n = kr_cast<NSNumber>(f.valueForKey(NSString::stringWithUTF8String(key)));
    return n ? n->doubleValue() : 0;
}
Ref<CIVector> vectorOf(const CIFilter &f, const char *key) {
    auto v = kr_cast<CIVector>(f.valueForKey(NSString::stringWithUTF8String(key)));
    return v ? v : CIVector::vectorWithX(0, 0);
}
Ref<CIColor> colourOf(const CIFilter &f, const char *key) {
    auto c = kr_cast<CIColor>(f.valueForKey(NSString::stringWithUTF8String(key)));
    return c ? c : CIColor::colorWithRed(0, 0, 0, 0);
}
Ref<CIImage> imageOf(const CIFilter &f, const char *key) {
    return kr_cast<CIImage>(f.valueForKey(NSString::stringWithUTF8String(key)));
}

// The dab's bounding square about the centre.
Ref<NSDictionary> dabDomain(const Ref<CIVector> &centre, double r) {
    return NSDictionary::dictionaryWithObject(
        CIVector::vectorWithX(centre->X() - r, centre->Y() - r, 2 * r, 2 * r), kCIApplyOptionDefinition);
}

// The image's straight colour at a point (values as they are, no colour management).
Ref<CIColor> colourAt(const Ref<CIImage> &image, const Ref<CIVector> &point) {
    auto options = NSDictionary::dictionaryWithObject(NSNull::null(), kCIContextWorkingColorSpace);
    float px[4] = {0, 0, 0, 0};
    CGRect pixel = CGRectMake(std::floor(point->X()), std::floor(point->Y()), 1, 1);
    if (!CIContext::contextWithOptions(options)->render(image, px, 16, pixel, kCIFormatRGBAf, nullptr))
        return CIColor::colorWithRed(0, 0, 0, 0);
    float a = px[3];
    return a > 0 ? CIColor::colorWithRed(px[0] / a, px[1] / a, px[2] / a, a) : CIColor::colorWithRed(0, 0, 0, 0);
}

Ref<CIKernel> gPen, gMagic, gMagicSampled, gErase, gStroke;
std::once_flag gPenOnce, gMagicOnce, gEraseOnce, gStrokeOnce;

}  // namespace

int32_t BrushFilterKernelBuilds() { return gKernelBuilds; }

// ---- The pen

void LNGaussianPenFilter::initialize() {
    registerBrush<LNGaussianPenFilter>("LNGaussianPenFilter", "Gaussian Pen", penInputs(false));
}
Ref<CIFilter> LNGaussianPenFilter::filterWithName(const Ref<NSString> &) {
    auto f = makeRef<LNGaussianPenFilter>();
    f->setName("LNGaussianPenFilter"_ns);  // the registered name, whatever was asked
    f->init();
    return f;
}
void LNGaussianPenFilter::init() {
    initialize();
    kernelAt(gPen, gPenOnce, 0);
}

Ref<CIImage> LNGaussianPenFilter::outputImage() const {
    double r = numberOf(*this, "inputRadius"), s = numberOf(*this, "inputSoftness");
    Ref<CIVector> centre = vectorOf(*this, "inputCenter");
    auto args = NSArray::arrayWithObjects(centre, colourOf(*this, "inputColor0"), colourOf(*this, "inputColor1"),
                                          num(1 / r), num(1 / s));
    return apply(gPen, args, dabDomain(centre, r));
}

// ---- The magic pen

void LNGaussianMagicPenFilter::initialize() {
    registerBrush<LNGaussianMagicPenFilter>("LNGaussianMagicPenFilter", "Gaussian Magic Pen", penInputs(true));
}
Ref<CIFilter> LNGaussianMagicPenFilter::filterWithName(const Ref<NSString> &) {
    auto f = makeRef<LNGaussianMagicPenFilter>();
    f->setName("LNGaussianMagicPenFilter"_ns);  // the registered name, whatever was asked
    f->init();
    return f;
}
void LNGaussianMagicPenFilter::init() {
    initialize();
    std::call_once(gMagicOnce, [] {
        Ref<NSArray> kernels = compileKernels();
        gMagic = kernelIn(kernels, 1);
        gMagicSampled = kernelIn(kernels, 2);
        if (gMagicSampled) gMagicSampled->setROISelector(SEL("regionOf:destRect:"));
    });
}

bool LNGaussianMagicPenFilter::hasSamplePoint() const {
    Ref<CIVector> p = vectorOf(*this, "inputSamplePoint");
    return p->X() != -1 && p->Y() != -1;
}

CGRect LNGaussianMagicPenFilter::regionOf(int32_t, CGRect destRect) const {
    if (!hasSamplePoint()) return destRect;
    Ref<CIVector> p = vectorOf(*this, "inputSamplePoint");
    return CGRectUnion(destRect, CGRectMake(p->X() - 1, p->Y() - 1, 2, 2));
}

Ref<CIImage> LNGaussianMagicPenFilter::outputImage() const {
    Ref<CIImage> image = imageOf(*this, "inputImage");
    Ref<CISampler> sampler = CISampler::samplerWithImage(image);
    if (!sampler) return nullptr;
    double r = numberOf(*this, "inputRadius"), s = numberOf(*this, "inputSoftness");
    Ref<CIVector> centre = vectorOf(*this, "inputCenter");
    id c0 = colourOf(*this, "inputColor0"), c1 = colourOf(*this, "inputColor1");
    id k = num(numberOf(*this, "inputSensitivity"));
    if (!hasSamplePoint())
        return apply(gMagic, NSArray::arrayWithObjects(sampler, centre, c0, c1, num(1 / r), num(1 / s), k),
                     dabDomain(centre, r));
    Ref<CIVector> point = vectorOf(*this, "inputSamplePoint");
    auto args = NSMutableArray::arrayWithObjects(sampler, centre, point, c0, c1, num(1 / r), num(1 / s), k);
    args->addObject(colourAt(image, point));
    return apply(gMagicSampled, args, dabDomain(centre, r));
}

// ---- The erase blend

void EraseBlendFilter::initialize() { registerBrush<EraseBlendFilter>("EraseBlendFilter", "Erase Blend", nullptr); }
Ref<CIFilter> EraseBlendFilter::filterWithName(const Ref<NSString> &) {
    auto f = makeRef<EraseBlendFilter>();
    f->setName("EraseBlendFilter"_ns);  // the registered name, whatever was asked
    f->init();
    return f;
}
void EraseBlendFilter::init() {
    initialize();
    kernelAt(gErase, gEraseOnce, 3);
}

Ref<CIImage> EraseBlendFilter::outputImage() const {
    Ref<CISampler> image = CISampler::samplerWithImage(imageOf(*this, "inputImage"));
    Ref<CISampler> background = CISampler::samplerWithImage(imageOf(*this, "inputBackgroundImage"));
    if (!image || !background) return nullptr;
    CGRect domain = CGRectUnion(background->definition(), image->definition());
    return apply(gErase, NSArray::arrayWithObjects(background, image),
                 NSDictionary::dictionaryWithObject(CIVector::vectorWithCGRect(domain), kCIApplyOptionDefinition));
}

// ---- The brush stroke

void BrushStrokeFilter::initialize() { registerBrush<BrushStrokeFilter>("BrushStrokeFilter", "Brush Stroke", nullptr); }
Ref<CIFilter> BrushStrokeFilter::filterWithName(const Ref<NSString> &) {
    auto f = makeRef<BrushStrokeFilter>();
    f->setName("BrushStrokeFilter"_ns);  // the registered name, whatever was asked
    f->init();
    return f;
}
void BrushStrokeFilter::init() {
    initialize();
    kernelAt(gStroke, gStrokeOnce, 4);
}

Ref<CIImage> BrushStrokeFilter::outputImage() const {
    Ref<CISampler> image = CISampler::samplerWithImage(imageOf(*this, "inputImage"));
    if (!image) return nullptr;
    auto args = NSArray::arrayWithObjects(image, num(numberOf(*this, "inputLowColor")),
                                          num(numberOf(*this, "inputHighColor")));
    return apply(gStroke, args, NSDictionary::dictionaryWithObject(image, kCIApplyOptionDefinition));
}
