// The gamma steps' power table against the exact power: hand values
// (python's math.pow of the same float inputs), the edges std::pow takes,
// and a sweep against double-precision std::pow within the table's bound.
#include "platform/CoreImage/KRPowerTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

namespace {

using kr::ci::PowerTable;

// The bound the table keeps: the line's sag between steps plus two float steps.
double bound(double p) { return (std::fabs(p * (p - 1)) + 2) * std::exp2(-23); }

TEST(PowerTableTest, PowersByHand) {
    struct Case {
        float x, p;
        double exact;
    } cases[] = {
        {0.5f, 1.25f, 0.420448208},     {0.18f, 1 / 2.2f, 0.458656444},   {0.9f, 1 / 1.05f, 0.904526774},
        {3.0f, -2.0f, 0.111111111},     {7.5f, 3.0f, 421.875},            {0.04045f, 2.4f, 0.000453528215},
        {0.002f, 0.25f, 0.211474255},   {0.25f, 0.5f, 0.5},               {2.0f, 3.0f, 8.0},
        {1e-30f, 0.7f, 1.00000083e-21}, {1e30f, 1.2f, 1.00000331e+36},  // outside the table
    };
    for (const Case& c : cases) {
        PowerTable table(c.p);
        // Nine digits by hand: the tolerance is at least their last one.
        double tolerance = std::fabs(c.exact) * std::max(bound(c.p), 2e-9);
        EXPECT_NEAR(table.signedPow(c.x), c.exact, tolerance) << c.x << "^" << c.p;
        EXPECT_NEAR(table.signedPow(-c.x), -c.exact, tolerance) << "-" << c.x << "^" << c.p;
    }
}

TEST(PowerTableTest, EdgesGiveWhatStdPowGives) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    PowerTable up(1.25f), down(-1.0f);
    EXPECT_EQ(up.signedPow(0.0f), 0.0f);
    EXPECT_TRUE(std::signbit(up.signedPow(-0.0f)));
    EXPECT_EQ(down.signedPow(0.0f), inf);
    EXPECT_EQ(up.signedPow(inf), inf);
    EXPECT_EQ(up.signedPow(-inf), -inf);
    EXPECT_EQ(down.signedPow(inf), 0.0f);
    EXPECT_TRUE(std::isnan(up.signedPow(nan)));
    EXPECT_EQ(up.signedPow(FLT_MAX), inf);  // beyond the float range
    EXPECT_EQ(PowerTable(1.0f).signedPow(0.7f), 0.7f);
    // Just inside and outside both ends of the table.
    for (float x : {std::exp2(-16.0f), std::nextafter(std::exp2(-16.0f), 0.0f), 16.0f, std::nextafter(16.0f, 0.0f)})
        EXPECT_NEAR(up.signedPow(x), std::pow(double(x), 1.25), std::pow(double(x), 1.25) * bound(1.25)) << x;
}

TEST(PowerTableTest, RowsChangeTheColourAndKeepAlpha) {
    PowerTable table(2.0f);
    float px[8] = {0.5f, -0.25f, 3.0f, 0.5f, 0.0f, 1.0f, 100.0f, 1.0f};
    table.row(px, 2);
    const float want[8] = {0.25f, -0.0625f, 9.0f, 0.5f, 0.0f, 1.0f, 10000.0f, 1.0f};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(px[i], want[i], std::fabs(want[i]) * bound(2.0)) << i;
    EXPECT_EQ(px[3], 0.5f);
    EXPECT_EQ(px[7], 1.0f);
}

// A row gives each colour what signedPow gives it, to the bit, whether its
// pixel lies wholly inside the table or not; alpha keeps its bits.
TEST(PowerTableTest, RowsGiveSignedPowBitForBit) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[] = {0.0f, -0.0f, 1e-30f, -3e-6f, 16.0f, 15.999999f, -100.0f, inf, -inf, nan, 1.0f, 0.5f};
    for (float p : {1 / 1.05f, 2.4f, -1.7f, -9.0f, 0.01f}) {
        PowerTable table(p);
        std::vector<float> px, colour;
        uint32_t seed = 12345;
        for (int i = 0; i < 4000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            float v = std::ldexp(float(seed >> 8) / float(1 << 24), int(seed % 24) - 18) * ((seed & 0x100) ? -1.0f : 1.0f);
            px.push_back(i % 9 == 0 ? odd[size_t(i / 9) % std::size(odd)] : v);  // some pixels leave the table
        }
        for (size_t i = 3; i < px.size(); i += 4) px[i] = float(i % 7) / 6;
        std::vector<float> want = px;
        for (size_t i = 0; i < want.size(); ++i)
            if (i % 4 != 3) want[i] = table.signedPow(want[i]);
        table.row(px.data(), int(px.size() / 4));
        for (size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(px[i]), std::bit_cast<uint32_t>(want[i])) << p << " at " << i;
    }
}

// Floats over the whole table (every 211th) and a logarithmic sweep over the
// positive range, for the powers the edit chain uses and a few far ones.
TEST(PowerTableTest, WithinItsBoundOfTheExactPower) {
    const float powers[] = {1 / 1.05f, 1.05f, 1.25f, 0.7f, 1 / 2.4f, 2.4f, 1.0f, 0.5f, 2.0f, -1.7f, 7.3f, 0.01f};
    for (float p : powers) {
        PowerTable table(p);
        auto check = [&](float x) {
            double exact = std::pow(double(x), double(p));
            if (!(exact <= FLT_MAX)) return;
            double got = table.signedPow(x);
            double allowed = std::max(exact * bound(p), double(FLT_TRUE_MIN));
            ASSERT_LE(std::fabs(got - exact), allowed) << x << "^" << p;
        };
        for (uint32_t b = std::bit_cast<uint32_t>(std::exp2(-17.0f)); b <= std::bit_cast<uint32_t>(17.0f); b += 211)
            check(std::bit_cast<float>(b));
        for (double e = -149; e <= 127; e += 1.0 / 64) check(float(std::exp2(e)));
    }
}

// Filters made again for each render share the table of a power they ask
// for again; another power gets its own, and one not asked for lately is made anew.
TEST(PowerTableTest, SharedTablesByPower) {
    std::shared_ptr<const PowerTable> a = PowerTable::shared(1.25f), b = PowerTable::shared(1.25f);
    EXPECT_EQ(a, b);
    std::shared_ptr<const PowerTable> other = PowerTable::shared(0.8f);
    EXPECT_NE(a, other);
    EXPECT_NEAR(other->signedPow(0.5f), 0.574349177, 0.574349177 * bound(0.8));  // python: 0.5 ** 0.8
    EXPECT_EQ(a->signedPow(0.5f), PowerTable(1.25f).signedPow(0.5f));
    for (int k = 0; k < 8; ++k) PowerTable::shared(2.0f + float(k));
    std::shared_ptr<const PowerTable> again = PowerTable::shared(1.25f);
    EXPECT_NE(again, a);  // a itself lives on with its holders
    EXPECT_EQ(again->signedPow(0.3f), a->signedPow(0.3f));
}

} // namespace
