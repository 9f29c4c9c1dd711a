#include "images/ImageUserDataConversions.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr double kTolerance = 1e-7;

// The partial quotient of a continued-fraction step: the ratio rounded to
// single precision first (1 / 0.004 is a hair below 250 in double precision).
bool partialQuotient(double numerator, double denominator, int64_t &quotient) {
    float ratio = float(numerator / denominator);
    if (!std::isfinite(ratio) || std::fabs(ratio) > float(INT32_MAX)) return false;
    quotient = int64_t(std::floor(ratio));
    return true;
}

// The convergent a/b of the fractional part f.
void fractionConvergent(double f, int64_t &a, int64_t &b) {
    double r0 = f, r1 = 1.0;
    int64_t hPrev = 1, hPrev2 = 0, kPrev = 0, kPrev2 = 1;  // 1/0 and 0/1
    a = 0, b = 1;
    for (int step = 0; step < 64; ++step) {
        bool below = step % 2 == 0;
        int64_t k;
        if (!(below ? partialQuotient(r0, r1, k) : partialQuotient(r1, r0, k))) return;
        if (below) r0 -= double(k) * r1;
        else r1 -= double(k) * r0;
        int64_t h = k * hPrev + hPrev2, d = k * kPrev + kPrev2;
        if (std::llabs(h) > INT32_MAX || d > INT32_MAX || d <= 0) return;
        hPrev2 = hPrev, hPrev = h, kPrev2 = kPrev, kPrev = d;
        a = h, b = d;
        double convergent = double(h) / double(d);
        if (below ? f - convergent < kTolerance : convergent - f < kTolerance) return;
    }
}

constexpr double kHalfStops[22] = {1.0, 1.2, 1.4, 1.8, 2.0, 2.5, 2.8, 3.5, 4.0, 4.5, 5.6,
                                   6.7, 8.0, 9.5, 11,  13,  16,  19,  22,  27,  32,  38};
constexpr double kThirdStops[33] = {1.0, 1.1, 1.2, 1.4, 1.6, 1.8, 2.0, 2.2, 2.5, 2.8, 3.2,
                                    3.5, 4.0, 4.5, 5.0, 5.6, 6.3, 7.1, 8.0, 9.0, 10,  11,
                                    13,  14,  16,  18,  20,  22,  25.3, 28, 32,  36,  40};

bool near(double a, double b) { return std::fabs(a - b) < 0.001; }

}  // namespace

void ImageUserDataDoubleToRational(double value, int32_t *numerator, int32_t *denominator) {
    int64_t n = 0, d = 1;
    if (value >= 2147483647.0) n = INT32_MAX;
    else if (value <= -2147483648.0) n = INT32_MIN;
    else if (!std::isnan(value)) {
        double i = std::trunc(value);
        int64_t a, b;
        fractionConvergent(value - i, a, b);
        n = int64_t(i) * b + a, d = b;
        if (n > INT32_MAX || n < INT32_MIN) n = int64_t(i), d = 1;
    }
    if (numerator) *numerator = int32_t(n);
    if (denominator) *denominator = int32_t(d);
}

double ImageUserDataNominalFNumber(double n) {
    if (!(n < 50) || !(n > 0.9)) return n;
    double av = std::log(n) / std::log(1.4142135623730951);
    double h = 2 * av, r = std::floor(h + 0.5);
    if (std::fabs(h - r) < 0.001) return r >= 0 && r <= 21 ? kHalfStops[int(r)] : n;
    double s = std::floor(av), frac = av - s;
    double index;
    if (near(frac, 0)) index = 3 * s;
    else if (near(frac, 0.33333333) || near(frac, 0.375)) index = 3 * s + 1;
    else if (near(frac, 0.66666666) || near(frac, 0.625)) index = 3 * s + 2;
    else return n;
    return index >= 0 && index <= 32 ? kThirdStops[int(index)] : n;
}

Ref<NSString> ImageUserDataFormatAperture(double fNumber) {
    return NSString::localizedStringWithFormat("%1.1lf"_ns, fNumber);
}

Ref<NSString> ImageUserDataFormatFocalLength(double millimetres) {
    return NSString::localizedStringWithFormat("%lg"_ns, millimetres);
}

Ref<NSString> ImageUserDataFormatShutterSpeed(double t) {
    if (t == 0) return "--"_ns;
    if (t >= 1) return NSString::stringWithFormat("%lg"_ns, t);
    int32_t n = 0, d = 1;
    ImageUserDataDoubleToRational(t, &n, &d);
    bool powerOfTwo = d > 0 && d <= 64 && (d & (d - 1)) == 0;
    if (n == 1 || powerOfTwo)
        return NSString::localizedStringWithFormat("%lu/%lu"_ns, (unsigned long)n, (unsigned long)d);
    return NSString::localizedStringWithFormat("%lg"_ns, t);
}

double ImageUserDataParseFraction(const Ref<NSString> &text) {
    if (!text) return 0;
    NSRange slash = text->rangeOfString("/"_ns);
    if (slash.location == NSNotFound) return text->doubleValue();
    double numerator = text->doubleValue();
    double denominator = text->substringFromIndex(slash.location + 1)->doubleValue();
    return numerator / denominator;
}
