// Rank transforms of the 16-bit and float square-window kernels.
#include "Rira/Median.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace CMedian;

namespace {

struct Flatten {
    std::unique_ptr<Bufs16x128> b = std::make_unique<Bufs16x128>();
    std::vector<std::uint32_t> overflow;
    std::vector<std::uint16_t> ranks;
    int Run(const CxParms& x, std::vector<std::uint16_t>& px, unsigned w, unsigned h)
    {
        overflow.assign(px.size() / 256 + 2, 0);
        b->overflow = overflow.data();
        ranks.assign(px.size(), 0xBEEF);
        View16 s(px.data(), std::ptrdiff_t(w) * 2, 2, w, h);
        View16 r(ranks.data(), std::ptrdiff_t(w) * 2, 2, w, h);
        return Median16x128FlattenHist_(x, s, r, b.get());
    }
};

CParms Square(CMemEnv* env, float radius, float pct = 0.5f)
{
    CParms p;
    p.env = env;
    p.radius = radius;
    p.percentile = pct;
    return p;
}

TEST(RankTransformTest, FlatteningCutsBothEnds)
{
    CMemEnv env;
    CxParms x(Square(&env, 8)); // S = 289, k = 144
    ASSERT_EQ(x.rank, 144u);
    const unsigned w = 40, h = 40;
    const struct {
        unsigned count100; // pixels of 100, the rest are 200
        int result;        // -1: ranks handed out
    } cases[] = {{1600, 100}, {1600 - 144, 100}, {145, -1}, {144, 200}, {0, 200}};
    for (const auto& c : cases) {
        std::vector<std::uint16_t> px(w * h, 200);
        for (unsigned i = 0; i < c.count100; ++i)
            px[(i * 7) % px.size()] = 100;
        // spread the 100s without repeats: 7 and 1600 are coprime
        Flatten f;
        EXPECT_EQ(f.Run(x, px, w, h), c.result) << c.count100;
        if (c.result == -1) {
            EXPECT_EQ(f.b->topRank, 1);
            EXPECT_EQ(f.b->rankValue[0], 100);
            EXPECT_EQ(f.b->rankValue[1], 200);
            for (std::size_t i = 0; i < px.size(); ++i)
                EXPECT_EQ(f.ranks[i], px[i] == 100 ? 0 : 65535);
        }
    }
}

TEST(RankTransformTest, FlatteningCountsBeyondTheByteCounters)
{
    CMemEnv env;
    CxParms x(Square(&env, 8));
    const unsigned w = 50, h = 40; // 2000 pixels
    std::vector<std::uint16_t> px(w * h);
    for (unsigned i = 0; i < px.size(); ++i)
        px[i] = i < 1000 ? 1000 : std::uint16_t(2000 + i);
    // 1000 pixels of 1000 (counter 232 plus three overflow entries): the
    // lower cut is 1000 and the values above it get distinct ranks
    Flatten f;
    ASSERT_EQ(f.Run(x, px, w, h), -1);
    EXPECT_EQ(f.b->rankValue[0], 1000);
    // ranks above 0 are distinct and follow the values
    std::vector<bool> seen(65536, false);
    for (std::size_t i = 0; i < px.size(); ++i) {
        const unsigned r = f.ranks[i];
        if (r == 0 || r == 65535)
            continue;
        EXPECT_FALSE(seen[r]);
        seen[r] = true;
        EXPECT_EQ(f.b->rankValue[r], px[i]);
    }
    // a constant tile: the cuts meet
    std::vector<std::uint16_t> flat(w * h, 4000);
    EXPECT_EQ(f.Run(x, flat, w, h), 4000);
}

TEST(RankTransformTest, ValuesAboveMaxValueAreStillCounted)
{
    CMemEnv env;
    CParms p = Square(&env, 8);
    p.maxValue = 4095;
    CxParms x(p);
    std::vector<std::uint16_t> px(30 * 30);
    for (unsigned i = 0; i < px.size(); ++i)
        px[i] = std::uint16_t(i % 2 ? 60000 : 4000 + i);
    Flatten f;
    ASSERT_EQ(f.Run(x, px, 30, 30), -1);
    EXPECT_EQ(f.b->rankValue[f.b->topRank], 60000);
}

float Bits(std::uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

std::uint32_t BitsOf(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

struct FloatRanks {
    std::unique_ptr<Bufs32x128> b = std::make_unique<Bufs32x128>();
    std::vector<std::uint32_t> store;
    std::vector<std::uint16_t> ranks;
    void Run(std::vector<float>& px, unsigned w, unsigned h, unsigned F)
    {
        store.assign(4 * px.size(), 0);
        b->keys = store.data();
        b->idx = b->keys + px.size();
        b->keys2 = b->idx + px.size();
        b->idx2 = b->keys2 + px.size();
        ranks.assign(px.size(), 0);
        View32 s(px.data(), std::ptrdiff_t(w) * 4, 4, w, h);
        View16 r(ranks.data(), std::ptrdiff_t(w) * 2, 2, w, h);
        OrdinalTransform(s, r, b.get(), F);
    }
};

TEST(RankTransformTest, FloatsFollowTheTotalOrderOfTheirBits)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> px = {0.0f, -0.0f, Bits(0x7FC00000u), Bits(0xFFC00000u), inf, -inf, 1.0f, 1.0f, -2.0f};
    FloatRanks t;
    t.Run(px, 3, 3, 0);
    // expected order: -NaN, -inf, -2, -0, +0, 1 (upper-left first), 1, inf, +NaN
    const unsigned expect[] = {4, 3, 8, 0, 7, 1, 5, 6, 2};
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(t.ranks[i], expect[i]) << i;
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(BitsOf(t.b->rankValue[t.ranks[i]]), BitsOf(px[i]));
    // the inverse copies bit patterns, NaNs and negative zero included
    std::vector<float> back(9, 5.0f);
    View16 r(t.ranks.data(), 6, 2, 3, 3);
    View32 d(back.data(), 12, 4, 3, 3);
    OrdinalTransform(r, d, t.b->rankValue);
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(BitsOf(back[i]), BitsOf(px[i]));
}

TEST(RankTransformTest, FloatRanksAreCountedFromTheFirstRank)
{
    // 70000 distinct values in scan order; F = 100 clamps both ends
    const unsigned w = 700, h = 100;
    std::vector<float> px(w * h);
    for (unsigned i = 0; i < px.size(); ++i)
        px[i] = float(i);
    FloatRanks t;
    t.Run(px, w, h, 100);
    EXPECT_EQ(t.ranks[0], 0);
    EXPECT_EQ(t.ranks[100], 0);
    EXPECT_EQ(t.ranks[101], 1);
    EXPECT_EQ(t.ranks[100 + 65534], 65534);
    EXPECT_EQ(t.ranks[100 + 65535], 65535);
    EXPECT_EQ(t.ranks[69999], 65535);
    EXPECT_EQ(t.b->rankValue[0], 100.0f);
    EXPECT_EQ(t.b->rankValue[65535], float(100 + 65535));
}

} // namespace
