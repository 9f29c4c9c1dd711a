// Powers for the per-pixel steps: a base-2 logarithm and exponential of our
// own in double precision, rounded once to float. Over the finite positive
// floats the result stays within 2e-7 of the exact power (relative), about
// one float step; zero, infinities, NaN and non-finite powers take std::pow.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kr::ci {

namespace fastmath {

// log2 of a positive finite double: exponent plus an odd series in
// t = (m - 1) / (m + 1) for the mantissa m in [sqrt(1/2), sqrt(2)), where
// |t| <= 0.1716 and the first term left out is below 3e-10 of the sum.
inline double log2Positive(double x) {
    auto bits = std::bit_cast<uint64_t>(x);
    auto e = int64_t(bits >> 52) - 1023;
    double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    if (m > 1.4142135623730951) m *= 0.5, e += 1;
    double t = (m - 1) / (m + 1), t2 = t * t;
    double series = t * (2.0 + t2 * (2.0 / 3 + t2 * (2.0 / 5 + t2 * (2.0 / 7 + t2 * (2.0 / 9)))));
    return double(e) + series * 1.4426950408889634;  // ln m / ln 2
}

// 2^y for |y| <= 300: 2^n exactly by its bits times a Taylor series of
// e^(f ln 2) for f in [-1/2, 1/2], cut after the ninth power (below 2e-10).
inline double exp2Limited(double y) {
    double n = std::nearbyint(y), f = (y - n) * 0.6931471805599453;
    double s = 1 + f * (1 + f * (1.0 / 2 + f * (1.0 / 6 + f * (1.0 / 24 + f * (1.0 / 120 + f * (1.0 / 720 +
               f * (1.0 / 5040 + f * (1.0 / 40320 + f * (1.0 / 362880)))))))));
    double scale = std::bit_cast<double>(uint64_t(int64_t(n) + 1023) << 52);
    return s * scale;
}

} // namespace fastmath

// x^p; the float conversion gives subnormals, zero and infinity where the
// power leaves the float range.
inline float fastPow(float x, float p) {
    if (!(x > 0 && x <= std::numeric_limits<float>::max()) || !std::isfinite(p)) return std::pow(x, p);
    double y = double(p) * fastmath::log2Positive(double(x));
    y = y < -300 ? -300 : y > 300 ? 300 : y;
    return float(fastmath::exp2Limited(y));
}

// The power of the magnitude with the sign kept, as the gamma steps take it.
inline float signedPow(float x, float p) { return std::copysign(fastPow(std::fabs(x), p), x); }

} // namespace kr::ci
