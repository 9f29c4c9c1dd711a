#include "images/KRRawFilters.h"

#include "platform/CoreImage/CIVector.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNumber.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace {

using kr::ci::Inputs;
using kr::ci::NodeRef;
using Matrix = std::array<double, 9>;

constexpr Matrix kSRGBToXYZ = {0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522,
                               0.0721750, 0.0193339, 0.1191920, 0.9503041};

Matrix multiply(const Matrix &a, const Matrix &b) {
    Matrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) m[size_t(3 * i + j)] += a[size_t(3 * i + k)] * b[size_t(3 * k + j)];
    return m;
}

bool invert(const Matrix &m, Matrix &out) {
    auto at = [&](int r, int c) { return m[size_t(3 * (r % 3) + c % 3)]; };
    double det = 0;
    for (int j = 0; j < 3; ++j) det += at(0, j) * (at(1, j + 1) * at(2, j + 2) - at(1, j + 2) * at(2, j + 1));
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[size_t(3 * i + j)] = (at(j + 1, i + 1) * at(j + 2, i + 2) - at(j + 1, i + 2) * at(j + 2, i + 1)) / det;
    return true;
}

float luma(const float *c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }

Matrix identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

Matrix matrixOf(const Ref<CIVector> &v) {
    Matrix m = identity();
    if (v && v->count() >= 9)
        for (size_t i = 0; i < 9; ++i) m[i] = v->valueAtIndex(i);
    return m;
}

// The camera matrix a "{Raw}" dictionary names: nine numbers, row by row.
Matrix matrixOf(const Ref<NSDictionary> &raw) {
    Matrix m = identity();
    auto a = raw ? kr_cast<NSArray>(raw->objectForKey(NSString::stringWithUTF8String(kKRRawCameraMatrixKey))) : nullptr;
    if (!a || a->count() < 9) return m;
    for (size_t i = 0; i < 9; ++i) {
        auto n = kr_cast<NSNumber>(a->objectAtIndex(i));
        if (!n || !std::isfinite(n->doubleValue())) return identity();
        m[i] = n->doubleValue();
    }
    return m;
}

bool plausibleWhite(double x, double y) { return x > 0 && y > 0 && x + y < 1; }

// The neutral's x, y: an array of two numbers (D65 when absent or not a colour).
void neutralOf(const Inputs &in, double &x, double &y) {
    x = 0.3127, y = 0.3290;
    auto a = kr_cast<NSArray>(in.value("inputNeutral"));
    auto nx = a && a->count() >= 2 ? kr_cast<NSNumber>(a->objectAtIndex(0)) : nullptr;
    auto ny = a && a->count() >= 2 ? kr_cast<NSNumber>(a->objectAtIndex(1)) : nullptr;
    if (!nx || !ny) return;
    double px = nx->doubleValue(), py = ny->doubleValue();
    if (plausibleWhite(px, py)) x = px, y = py;
}

// The camera colour of the white (x, y), scaled to a largest part of 1; false
// for a camera that sees it as no colour.
bool cameraNeutral(const Matrix &camXYZ, double x, double y, double n[3]) {
    const double xyz[3] = {x / y, 1, (1 - x - y) / y};
    for (int i = 0; i < 3; ++i)
        n[i] = camXYZ[size_t(3 * i)] * xyz[0] + camXYZ[size_t(3 * i + 1)] * xyz[1] + camXYZ[size_t(3 * i + 2)] * xyz[2];
    const double top = std::max({n[0], n[1], n[2]});
    if (!(top > 0) || !std::isfinite(top)) return false;
    for (int i = 0; i < 3; ++i) n[i] = std::max(n[i] / top, 1e-6);
    return true;
}

// Balanced camera colours to working colours: the inverse of M P with each
// row divided by its sum, so that camera (1, 1, 1) stays (1, 1, 1).
bool workingFromCamera(const Matrix &camXYZ, Matrix &rgbCam) {
    Matrix camRGB = multiply(camXYZ, kSRGBToXYZ);
    for (int i = 0; i < 3; ++i) {
        double sum = camRGB[size_t(3 * i)] + camRGB[size_t(3 * i + 1)] + camRGB[size_t(3 * i + 2)];
        for (int j = 0; j < 3; ++j) camRGB[size_t(3 * i + j)] /= sum;
    }
    return invert(camRGB, rgbCam);
}

// Negative parts drawn toward the luma until none is left, then the colour
// scaled until its largest part is 1: both keep the hue.
void preserveHue(float *c) {
    float Y = std::max(luma(c), 0.0f), low = std::min({c[0], c[1], c[2]});
    if (low < 0) {
        float t = Y / (Y - low);
        for (int i = 0; i < 3; ++i) c[i] = Y + t * (c[i] - Y);
    }
    float high = std::max({c[0], c[1], c[2]});
    if (high > 1)
        for (int i = 0; i < 3; ++i) c[i] /= high;
}

NodeRef matrixStep(const Inputs &in, const std::array<float, 9> &m, bool clip) {
    return kr::ci::perPixelStep(in, kr::ci::onStraight([m, clip](float *c) {
                                    float r = c[0], g = c[1], b = c[2];
                                    for (int i = 0; i < 3; ++i) c[i] = m[3 * i] * r + m[3 * i + 1] * g + m[3 * i + 2] * b;
                                    if (clip) preserveHue(c);
                                }));
}

// White balance to the neutral and camera to working colours:
// out = inv(D M P) (c / n), n the neutral's camera colour (largest 1), D the
// row sums of M P taken out, so that a camera grey k n becomes (k, k, k).
NodeRef rawConvert(const Inputs &in) {
    const Matrix camXYZ = matrixOf(in.vector("inputCameraMatrix"));
    double x, y, n[3];
    neutralOf(in, x, y);
    Matrix rgbCam;
    if (!cameraNeutral(camXYZ, x, y, n) || !workingFromCamera(camXYZ, rgbCam)) return in.image("inputImage");
    std::array<float, 9> m{};
    for (size_t i = 0; i < 9; ++i) m[i] = float(rgbCam[i] / n[i % 3]);
    return matrixStep(in, m, false);
}

// The version-1 pair. The temperature filter balances the camera colours of
// its input, the RAW source, whose properties name the camera: c' = 2^EV c / n
// with n the camera colour of "inputWhitePoint" (the source's as-shot white
// when none is given). The gamut filter turns balanced camera colours into
// working colours with the camera of its "inputRAWDictionary" and keeps
// them inside the gamut by hue: together they are "RAWConvert",
// "RAWAdjustExposureAndBias" and "RAWPreserveHueGamutMap".
Ref<NSDictionary> rawDictionaryOfInput(const Inputs &in) {
    auto image = kr_cast<CIImage>(in.value("inputImage"));
    auto properties = image ? image->properties() : nullptr;
    return properties ? kr_cast<NSDictionary>(properties->objectForKey("{Raw}"_ns)) : nullptr;
}

double numberIn(const Ref<NSDictionary> &d, const char *key) {
    auto n = d ? kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return n ? n->doubleValue() : NAN;
}

NodeRef rawTemperatureAdjust(const Inputs &in) {
    Ref<NSDictionary> raw = rawDictionaryOfInput(in);
    double x = numberIn(raw, "wx"), y = numberIn(raw, "wy");
    if (!plausibleWhite(x, y)) x = 0.3127, y = 0.3290;
    if (Ref<CIVector> v = in.vector("inputWhitePoint"); v && v->count() >= 2 && plausibleWhite(v->X(), v->Y()))
        x = v->X(), y = v->Y();
    const double k = std::exp2(in.number("inputEV", 0));
    double n[3];
    if (!cameraNeutral(matrixOf(raw), x, y, n) || !std::isfinite(k)) return in.image("inputImage");
    const std::array<float, 9> m = {float(k / n[0]), 0, 0, 0, float(k / n[1]), 0, 0, 0, float(k / n[2])};
    return matrixStep(in, m, false);
}

NodeRef rawGamutMapping(const Inputs &in) {
    Matrix rgbCam;
    if (!workingFromCamera(matrixOf(kr_cast<NSDictionary>(in.value("inputRAWDictionary"))), rgbCam))
        return in.image("inputImage");
    std::array<float, 9> m{};
    for (size_t i = 0; i < 9; ++i) m[i] = float(rgbCam[i]);
    return matrixStep(in, m, true);
}

NodeRef rawExposure(const Inputs &in) {
    const float k = std::exp2(float(in.number("inputExposure", 0)));
    return kr::ci::perPixelStep(in, kr::ci::onStraight([k](float *c) { c[0] *= k, c[1] *= k, c[2] *= k; }));
}

NodeRef gamutMap(const Inputs &in) { return kr::ci::perPixelStep(in, kr::ci::onStraight(preserveHue)); }

// Above the breakpoint k the largest part v goes to
// k + (1 - k) t / (1 + t (1 - 2^-r)), t = (v - k) / (1 - k); the colour is
// scaled with it (r = 0 changes nothing).
NodeRef recovery(const Inputs &in) {
    const float r = float(in.number("inputRecoveryEV", 0));
    const float k = std::clamp(float(in.number("inputRecoveryBreakpoint", 0)), 0.0f, 0.999f);
    const float soft = 1 - std::exp2(-r);
    return kr::ci::perPixelStep(in, kr::ci::onStraight([k, soft](float *c) {
                                    float v = std::max({c[0], c[1], c[2]});
                                    if (!(v > k)) return;
                                    float t = (v - k) / (1 - k);
                                    float to = k + (1 - k) * t / (1 + t * soft);
                                    for (int i = 0; i < 3; ++i) c[i] *= to / v;
                                }));
}

const kr::ci::InputSpec kImage{"inputImage", nullptr, "CIImage"};

}  // namespace

void KRRegisterRawFilters() {
    static std::once_flag once;
    std::call_once(once, [] {
        const kr::ci::InputSpec space{"inputColorSpace", nullptr, "NSObject"};
        kr::ci::registerBuiltFilter("RAWConvert",
                                    {kImage, {"inputNeutral", nullptr, "NSArray"}, {"inputCameraMatrix", nullptr, "CIVector"}},
                                    rawConvert);
        kr::ci::registerBuiltFilter("RAWAdjustExposureAndBias",
                                    {kImage, {"inputExposure", NSNumber::numberWithDouble(0), "NSNumber"}, space},
                                    rawExposure);
        kr::ci::registerBuiltFilter("RAWPreserveHueGamutMap", {kImage}, gamutMap);
        kr::ci::registerBuiltFilter("CIRAWTemperatureAdjust",
                                    {kImage, {"inputWhitePoint", nullptr, "CIVector"},
                                     {"inputEV", NSNumber::numberWithDouble(0), "NSNumber"},
                                     {"inputVersion", NSNumber::numberWithInt(1), "NSNumber"}},
                                    rawTemperatureAdjust);
        kr::ci::registerBuiltFilter("CIRAWGamutMapping", {kImage, {"inputRAWDictionary", nullptr, "NSDictionary"}},
                                    rawGamutMapping);
        kr::ci::registerBuiltFilter("LNRecoveryFilter",
                                    {kImage, {"inputRecoveryEV", NSNumber::numberWithDouble(0), "NSNumber"},
                                     {"inputRecoveryBreakpoint", NSNumber::numberWithDouble(0.75), "NSNumber"}, space},
                                    recovery);
    });
}

Ref<NSArray> KRRawFilterList(const double cameraFromXYZ[3][3], double whiteX, double whiteY) {
    KRRegisterRawFilters();
    auto convert = CIFilter::filterWithName("RAWConvert"_ns);
    auto exposure = CIFilter::filterWithName("RAWAdjustExposureAndBias"_ns);
    auto gamut = CIFilter::filterWithName("RAWPreserveHueGamutMap"_ns);
    if (!convert || !exposure || !gamut) return NSArray::array();
    CGFloat m[9];
    for (int i = 0; i < 9; ++i) m[i] = CGFloat(cameraFromXYZ[i / 3][i % 3]);
    convert->setValue(CIVector::vectorWithValues(m, 9), "inputCameraMatrix"_ns);
    convert->setValue(NSArray::arrayWithObjects(NSNumber::numberWithFloat(float(whiteX)),
                                                NSNumber::numberWithFloat(float(whiteY))),
                      "inputNeutral"_ns);
    exposure->setDefaults();
    return NSArray::arrayWithObjects(convert, exposure, gamut);
}

Ref<NSArray> KRRawCameraMatrix(const double cameraFromXYZ[3][3]) {
    auto numbers = NSMutableArray::array();
    for (int i = 0; i < 9; ++i) numbers->addObject(NSNumber::numberWithDouble(cameraFromXYZ[i / 3][i % 3]));
    return numbers;
}
