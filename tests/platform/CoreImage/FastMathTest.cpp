// The gamma steps' power against the exact one: hand values (python's
// math.pow of the same float inputs) and a sweep against double-precision
// std::pow, within one float step.
#include "platform/CoreImage/KRFastMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <limits>

namespace {

using kr::ci::fastPow;
using kr::ci::signedPow;

// Relative error allowed: the float rounding (2^-24) with a margin for the
// series; subnormal results are held to the smallest subnormal instead.
constexpr double kRelative = 1.2e-7;

double allowed(double exact) { return std::max(std::fabs(exact) * kRelative, double(FLT_TRUE_MIN)); }

TEST(FastMathTest, PowersByHand) {
    struct Case {
        float x, p;
        double exact;
    } cases[] = {
        {0.5f, 1.25f, 0.420448208},         {0.18f, 1 / 2.2f, 0.458656444},    {0.9f, 1 / 1.05f, 0.904526774},
        {3.0f, -2.0f, 0.111111111},         {1e-30f, 0.7f, 1.00000083e-21},    {1e30f, 1.2f, 1.00000331e+36},
        {7.5f, 3.0f, 421.875},              {0.04045f, 2.4f, 0.000453528215},  {0.002f, 0.25f, 0.211474255},
        {1e-20f, 2.0f, 9.99999937e-41},  // subnormal result
        {1.0f, 1234.5f, 1.0},               {0.25f, 0.5f, 0.5},                {2.0f, 10.0f, 1024.0},
    };
    for (const Case& c : cases) {
        // The hand values carry nine digits: compare at their precision too.
        double tolerance = std::max(allowed(c.exact), std::fabs(c.exact) * 2e-9);
        EXPECT_NEAR(fastPow(c.x, c.p), c.exact, tolerance) << c.x << "^" << c.p;
    }
}

TEST(FastMathTest, EdgesGiveWhatStdPowGives) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(fastPow(0.0f, 1.25f), 0.0f);
    EXPECT_EQ(fastPow(0.0f, 0.0f), 1.0f);
    EXPECT_EQ(fastPow(0.0f, -1.0f), inf);
    EXPECT_EQ(fastPow(inf, 0.5f), inf);
    EXPECT_EQ(fastPow(inf, -0.5f), 0.0f);
    EXPECT_TRUE(std::isnan(fastPow(nan, 2.0f)));
    EXPECT_TRUE(std::isnan(fastPow(0.5f, nan)));
    EXPECT_EQ(fastPow(1e30f, 2.0f), inf);  // beyond the float range
    EXPECT_EQ(fastPow(1e-30f, 2.0f), 0.0f); // below the smallest subnormal
    EXPECT_EQ(fastPow(FLT_MAX, 1e30f), inf);
    EXPECT_EQ(fastPow(FLT_TRUE_MIN, 1e30f), 0.0f);
    EXPECT_NEAR(fastPow(FLT_TRUE_MIN, 0.5f), std::sqrt(double(FLT_TRUE_MIN)), allowed(std::sqrt(double(FLT_TRUE_MIN))));
    // The sign is kept: the gamma steps act on the magnitude.
    EXPECT_NEAR(signedPow(-0.5f, 1.25f), -0.420448208, allowed(0.420448208));
    EXPECT_EQ(signedPow(-0.0f, 2.0f), -0.0f);
    EXPECT_TRUE(std::signbit(signedPow(-0.0f, 2.0f)));
}

// Floats between 1/1024 and 4 (where the pixels lie; every 1009th) and a
// logarithmic sweep over the whole positive range, for the powers the edit
// chain uses and a few far ones.
TEST(FastMathTest, WithinOneFloatStepOfTheExactPower) {
    const float powers[] = {1 / 1.05f, 1.05f, 1.25f, 0.7f, 1 / 2.4f, 2.4f, 1.0f, 0.5f, 2.0f, -1.7f, 7.3f, 0.01f};
    for (float p : powers) {
        double worst = 0;
        auto check = [&](float x) {
            double exact = std::pow(double(x), double(p)), got = fastPow(x, p);
            if (!std::isfinite(exact) || exact > FLT_MAX) return;
            double error = std::fabs(got - exact);
            if (exact >= FLT_MIN) worst = std::max(worst, error / exact);
            ASSERT_LE(error, allowed(exact)) << x << "^" << p;
        };
        for (uint32_t b = std::bit_cast<uint32_t>(1.0f / 1024); b <= std::bit_cast<uint32_t>(4.0f); b += 1009)
            check(std::bit_cast<float>(b));
        for (double e = -149; e <= 128; e += 1.0 / 64) check(float(std::exp2(e)));
        EXPECT_LE(worst, kRelative) << p;
        if (std::getenv("KR_SHOW_ERROR")) std::printf("power %g: worst relative error %.3g\n", double(p), worst);
    }
}

} // namespace
