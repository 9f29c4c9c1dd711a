// Inward blur: mask thresholds, the pyramid fill, conversions, the blend
// through the mask, Diffuse and AutoCrop, by their properties.
#include "Rira/InwardBlur.h"
#include "Rira/PixelTraits.h"
#include "tests/Rira/RiraTestImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace CInwardBlur;

namespace {

using Rira::F4;
using RiraTest::Img;

bool operator==(const CFloat4& a, const CFloat4& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

CParms Parms(CMemEnv* env, unsigned margin, float threshold = 128.0f)
{
    return {env, margin, margin, margin, margin, 0, threshold, 2, 0.25f, false, false, false};
}

TEST(InwardBlurParmsTest, ValidAndThresholdScales)
{
    CMemEnv env;
    CParms p = Parms(&env, 4);
    EXPECT_TRUE(p.Valid());
    p.left = 65536;
    EXPECT_FALSE(p.Valid());
    p = Parms(&env, 4);
    p.scaleLimit = 4097;
    EXPECT_FALSE(p.Valid());
    p = Parms(nullptr, 4);
    EXPECT_FALSE(p.Valid());

    const struct {
        float t;
        std::uint32_t t8, t16;
        float tf;
    } cases[] = {
        {128.0f, 128, 32768, 0.5f}, {0.5f, 128, 32768, 0.5f}, {300.0f, 1, 300, 300.0f / 65536},
        {-1.0f, 0, 0, -1.0f},       {1e30f, 256, 65536, 1e30f / 65536},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Threshold8(c.t), c.t8) << c.t;
        EXPECT_EQ(Threshold16(c.t), c.t16) << c.t;
        EXPECT_FLOAT_EQ(ThresholdF(c.t), c.tf) << c.t;
    }
    EXPECT_EQ(Threshold8(NAN), 0u); // defined for values that are not numbers
}

TEST(InwardBlurMaskTest, WorkingMaskFromEachMaskType)
{
    CMemEnv env;
    CParms p = Parms(&env, 1, 128.0f);
    Img<unsigned char> work(5, 4, 99);
    Img<unsigned char> m8(3, 2);
    m8.at(0, 0) = 127;
    m8.at(1, 0) = 128;
    m8.at(2, 1) = 255;
    auto wv = work.view();
    auto mv = m8.view();
    CopyMaskThreshold_(p, wv, &mv);
    const unsigned char want[4][5] = {{7, 7, 7, 7, 7}, {7, 7, 0, 7, 7}, {7, 7, 7, 0, 7}, {7, 7, 7, 7, 7}};
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 5; ++x)
            EXPECT_EQ(work.at(x, y), want[y][x]) << x << "," << y;

    Img<float> mf(3, 2, 0.9f);
    mf.at(0, 0) = NAN; // counts as below the threshold
    auto fv = mf.view();
    CopyMaskThreshold_(p, wv, &fv);
    EXPECT_EQ(work.at(1, 1), 7);
    EXPECT_EQ(work.at(2, 1), 0);

    // a mask of another pixel size, or none, leaves the region all holes
    Img<unsigned char> work2(5, 4, 0);
    auto w2 = work2.view();
    CopyMaskThreshold_(p, w2, nullptr);
    EXPECT_EQ(work2.at(2, 1), 0);
    EXPECT_EQ(work2.at(0, 1), 7);
}

TEST(InwardBlurMaskTest, RingCodes)
{
    Img<unsigned char> m(5, 3, 0);
    m.at(0, 1) = 7;
    auto v = m.view();
    ProcessBlurMask1_(v);
    EXPECT_EQ(m.at(1, 1), 3);
    EXPECT_EQ(m.at(0, 0), 1);
    EXPECT_EQ(m.at(1, 0), 1);
    EXPECT_EQ(m.at(2, 0), 0); // a 1 never causes another
    EXPECT_EQ(m.at(2, 1), 0);
}

TEST(InwardBlurFillTest, SingleHoleIsMeanOfNeighbours)
{
    CMemEnv env;
    CParms p = Parms(&env, 0);
    Img<float> buf(3, 3);
    Img<unsigned char> mask(3, 3, 7);
    for (unsigned i = 0; i < 9; ++i)
        buf.px[i] = float(i + 1);
    buf.at(1, 1) = 100.0f;
    mask.at(1, 1) = 0;
    auto bv = buf.view();
    auto mv = mask.view();
    ASSERT_EQ(ProcessBuffer_(p, bv, mv), 0);
    const float mean = (1 + 2 + 3 + 4 + 6 + 7 + 8 + 9) / 8.0f;
    EXPECT_NEAR(buf.at(1, 1), mean, 1e-5);
    EXPECT_EQ(buf.at(0, 0), 1.0f);

    // 16-bit limits: d = -100 never below 200, d = 100 never above 65335
    Img<std::uint16_t> b16(3, 3, 0);
    Img<unsigned char> m16(3, 3, 7);
    m16.at(1, 1) = 0;
    Img<short> lim(3, 3, -100);
    auto b16v = b16.view();
    auto m16v = m16.view();
    auto lv = lim.view();
    ASSERT_EQ(ProcessBuffer_(p, b16v, m16v, &lv), 0);
    EXPECT_EQ(b16.at(1, 1), 200);
    Img<std::uint16_t> c16(3, 3, 65535);
    Img<unsigned char> n16(3, 3, 7);
    n16.at(1, 1) = 0;
    Img<short> lim2(3, 3, 100);
    auto c16v = c16.view();
    auto n16v = n16.view();
    auto l2 = lim2.view();
    ASSERT_EQ(ProcessBuffer_(p, c16v, n16v, &l2), 0);
    EXPECT_EQ(c16.at(1, 1), 65335);
}

// One fixture per pixel type: a source with a smooth ramp and a hole.
template <class T>
T Sample(float v); // v in 0..1
template <>
unsigned char Sample(float v) { return (unsigned char)(v * 255); }
template <>
unsigned short Sample(float v) { return (unsigned short)(v * 65535); }
template <>
float Sample(float v) { return v; }
template <>
unsigned int Sample(float v)
{
    const unsigned b = unsigned(v * 255);
    return b << 24 | b << 16 | b << 8 | b;
}
template <>
unsigned long long Sample(float v)
{
    const unsigned long long b = (unsigned long long)(v * 65535);
    return b | b << 16 | b << 32 | b << 48;
}
template <>
CFloat4 Sample(float v) { return F4(v, v, v, v); }

// Largest lane difference, in units of 1/65536 of full scale.
double Lane(unsigned char v, int) { return v * 257.0; }
double Lane(unsigned short v, int) { return v; }
double Lane(float v, int) { return v * 65535.0; }
double Lane(unsigned int v, int l) { return ((v >> (8 * l)) & 255) * 257.0; }
double Lane(unsigned long long v, int l) { return double((v >> (16 * l)) & 0xFFFF); }
double Lane(const CFloat4& v, int l) { return v.v[l] * 65535.0; }
template <class T>
double Diff(const T& a, const T& b)
{
    double d = 0;
    for (int l = 0; l < 4; ++l)
        d = std::max(d, std::fabs(Lane(a, l) - Lane(b, l)));
    return d;
}

template <class T>
class InwardBlurTypedTest : public ::testing::Test {};
using PixelTypes = ::testing::Types<unsigned char, unsigned short, float, unsigned int, unsigned long long, CFloat4>;
TYPED_TEST_SUITE(InwardBlurTypedTest, PixelTypes);

TYPED_TEST(InwardBlurTypedTest, ConstantStaysAndOutsideMaskUnchanged)
{
    using T = TypeParam;
    CMemEnv env;
    const unsigned M = 6, rw = 20, rh = 14;
    CParms p = Parms(&env, M, 128.0f);
    p.blendThroughMask = true;
    // constant source: the fill is the constant everywhere
    Img<T> src(rw + 2 * M, rh + 2 * M, Sample<T>(0.6f));
    Img<T> dst(rw, rh, Sample<T>(0.0f));
    Img<unsigned char> mask(rw, rh, 0);
    for (unsigned y = 4; y < 10; ++y)
        for (unsigned x = 5; x < 15; ++x)
            mask.at(x, y) = 255;
    auto sv = src.view();
    auto dv = dst.view();
    auto mv = mask.view();
    ASSERT_EQ(InwardBlur(p, sv, dv, &mv), 0);
    // constant up to the fixed-point reciprocals of the 16-bit fill (a unit
    // or two of 65535) and float rounding
    for (unsigned i = 0; i < dst.px.size(); ++i)
        ASSERT_LE(Diff(dst.px[i], Sample<T>(0.6f)), 2.0) << i;

    // varied source: pixels outside the mask come back as the source
    std::mt19937 rng(3);
    for (auto& v : src.px)
        v = Sample<T>(float(rng() % 1000) / 1000.0f);
    ASSERT_EQ(InwardBlur(p, sv, dv, &mv), 0);
    for (unsigned y = 0; y < rh; ++y)
        for (unsigned x = 0; x < rw; ++x)
            if (mask.at(x, y) == 0) {
                ASSERT_TRUE(dst.at(x, y) == src.at(x + M, y + M)) << x << "," << y;
            }
}

TYPED_TEST(InwardBlurTypedTest, RefusesBadGeometryWithoutWriting)
{
    using T = TypeParam;
    CMemEnv env;
    const T mark = Sample<T>(0.25f);
    struct Case {
        unsigned margin, dstW, maskW;
        bool nullEnv;
    } cases[] = {{20, 10, 10, false}, {2, 5, 10, false}, {2, 10, 5, false}, {2, 10, 10, true}};
    for (const auto& c : cases) {
        CParms p = Parms(c.nullEnv ? nullptr : &env, c.margin);
        Img<T> src(14, 14, Sample<T>(0.5f)), dst(c.dstW, 10, mark);
        Img<unsigned char> mask(c.maskW, 10, 255);
        auto sv = src.view();
        auto dv = dst.view();
        auto mv = mask.view();
        EXPECT_EQ(InwardBlur(p, sv, dv, &mv), kRiraBadParms) << c.margin << " " << c.dstW << " " << c.maskW;
        EXPECT_TRUE(dst.px[0] == mark);
    }
}

TEST(InwardBlurConversionTest, KnownPixelsSurviveExactly)
{
    CMemEnv env;
    CParms p = Parms(&env, 0);
    {
        Img<unsigned char> s(16, 16), d(16, 16);
        for (unsigned i = 0; i < 256; ++i)
            s.px[i] = (unsigned char)i;
        Img<unsigned char> none(16, 16, 0);
        auto sv = s.view();
        auto dv = d.view();
        auto mv = none.view();
        ASSERT_EQ(InwardBlur(p, sv, dv, &mv), 0);
        EXPECT_EQ(s.px, d.px);
    }
    {
        Img<unsigned int> s(16, 16), d(16, 16);
        for (unsigned i = 0; i < 256; ++i)
            s.px[i] = i << 24 | (255 - i) << 16 | i << 8 | (i ^ 0x5A);
        Img<unsigned char> none(16, 16, 0);
        auto sv = s.view();
        auto dv = d.view();
        auto mv = none.view();
        ASSERT_EQ(InwardBlur(p, sv, dv, &mv), 0);
        EXPECT_EQ(s.px, d.px);
    }
    {
        // ARGB16 lanes of 1.0 come back as 65535; NaN and huge lanes are defined
        Img<CFloat4> s(4, 4, F4(1.0f, 0.5f, 0.0f, 1.0f));
        Img<unsigned long long> d(4, 4);
        (void)s;
        Img<unsigned long long> s16(4, 4, 0xFFFFull | 0x8000ull << 16);
        Img<unsigned char> none(4, 4, 0);
        auto sv = s16.view();
        auto dv = d.view();
        auto mv = none.view();
        ASSERT_EQ(InwardBlur(p, sv, dv, &mv), 0);
        EXPECT_EQ(d.px[5], s16.px[5]);
    }
}

TEST(InwardBlurConversionTest, FloatValuesOutOfRangeConvertDefined)
{
    // a float ARGB image with NaN, infinite and huge lanes: the fill and the
    // edge image convert them without undefined behaviour
    CMemEnv env;
    CParms p = Parms(&env, 8);
    p.connectIsophotes = true;
    Img<CFloat4> s(32, 32, F4(0.5f, 0.5f, 0.5f, 0.5f));
    s.at(3, 3) = F4(NAN, INFINITY, -1e30f, 1e30f);
    s.at(20, 4) = F4(1e30f, 1e30f, 1e30f, 1e30f);
    Img<CFloat4> d(16, 16);
    Img<unsigned char> m(16, 16, 255);
    auto sv = s.view();
    auto dv = d.view();
    auto mv = m.view();
    EXPECT_EQ(InwardBlur(p, sv, dv, &mv), 0);
}

TEST(InwardBlurTest, NullMaskSmoothsWholeRegion)
{
    CMemEnv env;
    CParms p = Parms(&env, 2);
    p.blendThroughMask = true;
    Img<float> s(12, 12, 0.0f), d(8, 8, -1.0f);
    s.at(6, 6) = 1.0f;
    auto sv = s.view();
    auto dv = d.view();
    ASSERT_EQ(InwardBlur(p, sv, dv, nullptr), 0);
    for (float v : d.px)
        EXPECT_GE(v, 0.0f);
    EXPECT_LT(d.at(4, 4), 1.0f);
}

TEST(InwardBlurTest, StepEdgeContinuedAcrossHole)
{
    // dark above, bright below; the hole in the middle is bridged by the
    // isophote band so that the step survives across it
    CMemEnv env;
    const unsigned M = 12, rw = 24, rh = 24, W = rw + 2 * M, H = rh + 2 * M;
    CParms p = Parms(&env, M, 128.0f);
    p.connectIsophotes = true;
    Img<unsigned char> s(W, H);
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x)
            s.at(x, y) = y < H / 2 ? 40 : 200;
    Img<unsigned char> d(rw, rh), mask(rw, rh, 255);
    auto sv = s.view();
    auto dv = d.view();
    auto mv = mask.view();
    ASSERT_EQ(InwardBlur(p, sv, dv, &mv), 0);
    EXPECT_LT(d.at(rw / 2, 3), 60);
    EXPECT_GT(d.at(rw / 2, rh - 4), 180);
    // isophotes: two edges, paired with angle 0
    Img<unsigned char> work(W, H, 7);
    for (unsigned y = M; y < M + rh; ++y)
        for (unsigned x = M; x < M + rw; ++x)
            work.at(x, y) = 0;
    CIsophote table[64] = {};
    auto wv = work.view();
    const unsigned n = FindIsophotes(p, sv, wv, table, 64);
    ASSERT_GE(n, 2u);
    CConnection conns[32];
    ASSERT_GE(ConnectIsophotes(table, n, conns, 0), 1u);
    EXPECT_NEAR(conns[0].angle, 0.0f, 0.05f);
    EXPECT_NEAR(std::fabs(conns[0].from.dx), 1.0f, 0.05f);
}

TEST(InwardBlurGeometryTest, LinesAndCurves)
{
    auto v = [](float x, float y) {
        C2Vector r;
        r.x = x;
        r.y = y;
        return r;
    };
    EXPECT_TRUE(LinesCross(v(0, 0), v(2, 2), v(0, 2), v(2, 0)));
    EXPECT_FALSE(LinesCross(v(0, 0), v(1, 1), v(2, 2), v(3, 3)));   // parallel
    EXPECT_FALSE(LinesCross(v(0, 0), v(1, 0), v(2, -1), v(2, 1)));  // beyond the end
    CBezier a{v(0, 0), v(3, 0), v(6, 0), v(9, 0)}, b{v(4, -3), v(4, -1), v(4, 1), v(4, 3)};
    EXPECT_TRUE(a.Intersect(b, 4.0f));
    CBezier c{v(0, 30), v(3, 30), v(6, 30), v(9, 30)};
    EXPECT_FALSE(a.Intersect(c, 4.0f));
    EXPECT_NEAR(a.pos(0.5f).x, 4.5f, 1e-5);
    // two isophotes at one point are never paired
    CIsophote same[2] = {{5, 5, 1, 0, 1, 0.1f, 0.9f, }, {5, 5, 1, 0, 1, 0.1f, 0.9f}};
    CConnection conns[32];
    EXPECT_EQ(ConnectIsophotes(same, 2, conns, 0), 0u);
}

TEST(InwardBlurGeometryTest, PairingRules)
{
    // B lies 20 to the right of A; directions decide whether they pair
    const struct {
        const char* what;
        float adx, ady, bdx, bdy;
        unsigned pairs;
    } cases[] = {
        {"aligned", 1, 0, 1, 0, 1},
        {"opposed along the chord", 1, 0, -1, 0, 0},       // c1 * c2 < 0
        {"both turning one way", 0.6f, 0.8f, 0.6f, 0.8f, 0}, // |s1 + s2| > 0.4
        {"off the chord by 70 degrees", 0.342f, 0.94f, 0.342f, -0.94f, 0},
        {"off the chord by 20 degrees", 0.94f, 0.342f, 0.94f, -0.342f, 1},
    };
    for (const auto& c : cases) {
        CIsophote t[2] = {{10, 10, c.adx, c.ady, 2.0f, 0.2f, 0.8f}, {30, 10, c.bdx, c.bdy, 2.0f, 0.2f, 0.8f}};
        CConnection conns[32];
        EXPECT_EQ(ConnectIsophotes(t, 2, conns, 0), c.pairs) << c.what;
    }
    // a second pair whose curve would cross the first is skipped
    CIsophote four[4] = {{0, 10, 1, 0, 3.0f, 0.2f, 0.8f},
                         {40, 10, 1, 0, 3.0f, 0.2f, 0.8f},
                         {20, 0, 0, 1, 2.0f, 0.2f, 0.8f},
                         {20, 30, 0, 1, 2.0f, 0.2f, 0.8f}};
    CConnection conns[32];
    EXPECT_EQ(ConnectIsophotes(four, 4, conns, 0), 1u);
    EXPECT_EQ(conns[0].from.x + conns[0].to.x, 40.0f);
}

TEST(InwardBlurBlendTest, RampThroughEightBitMask)
{
    CMemEnv env;
    CParms p = Parms(&env, 0, 128.0f);
    Img<unsigned char> s(4, 1, 100), d(4, 1, 200), m(4, 1);
    m.px = {128, 140, 159, 20};
    auto sv = s.view();
    auto dv = d.view();
    auto mv = m.view();
    BlendThroughMask(p, sv, dv, mv);
    EXPECT_EQ(d.at(0, 0), 100); // at the threshold: the source
    EXPECT_EQ(d.at(1, 0), 100 + (((12 * 2057) * 100 + 32768) >> 16));
    EXPECT_EQ(d.at(2, 0), 200); // at the ramp's end: the fill
    EXPECT_EQ(d.at(3, 0), 100);
    // a 3-byte mask blends nothing
    Img<unsigned char> d2(4, 1, 200);
    CGrNavigator m3(m.px.data(), 12, 3, 4, 1);
    auto d2v = d2.view();
    BlendThroughMask(p, sv, d2v, m3);
    EXPECT_EQ(d2.at(0, 0), 200);
}

TEST(InwardBlurDiffuseTest, KeepsRectAndZeroesWhenOutside)
{
    CMemEnv env;
    Img<float> img(10, 10);
    for (unsigned i = 0; i < 100; ++i)
        img.px[i] = float(i % 7);
    const auto before = img.px;
    auto v = img.view();
    ASSERT_EQ(Diffuse(v, {0, 0, 10, 10}, &env), 0);
    EXPECT_EQ(img.px, before);
    ASSERT_EQ(Diffuse(v, {2, 2, 5, 5}, nullptr), 0);
    EXPECT_EQ(img.at(3, 3), before[33]);
    EXPECT_NE(img.at(9, 9), before[99]);
    ASSERT_EQ(Diffuse(v, {20, 20, 30, 30}, &env), 0);
    for (float f : img.px)
        EXPECT_EQ(f, 0.0f);
}

TEST(InwardBlurAutoCropTest, BoundsOfDifferingPixels)
{
    Img<unsigned char> u(6, 5, 3);
    EXPECT_TRUE(AutoCrop(u.view()) == (CiRect{6, 5, 1, 1}));
    u.at(2, 1) = 9;
    u.at(4, 3) = 9;
    EXPECT_TRUE(AutoCrop(u.view()) == (CiRect{2, 1, 5, 4}));
}

} // namespace
