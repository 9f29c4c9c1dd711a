// Automatic fix: dab masks, the smooth-place search, the masked composite,
// the repair and the whole fix, by their properties.
#include "Rira/AutoFix.h"
#include "Rira/PixelTraits.h"
#include "tests/Rira/RiraTestImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace CAutoFix;

namespace {

using Rira::F4;
using RiraTest::Img;

TEST(DabMaskTest, CentreEdgeAndAccumulation)
{
    Img<unsigned char> m8(21, 21);
    DabMask(m8.view(), 10, 10, 6, 1.0f);
    EXPECT_GE(m8.at(10, 10), 254);
    EXPECT_EQ(m8.at(16, 10), 0); // exactly at the radius: untouched
    EXPECT_GT(m8.at(13, 10), 0);

    Img<unsigned char> half(21, 21);
    DabMask(half.view(), 10, 10, 6, 0.5f);
    EXPECT_TRUE(half.at(10, 10) == 127 || half.at(10, 10) == 128) << int(half.at(10, 10));
    DabMask(half.view(), 10, 10, 6, 0.5f);
    EXPECT_TRUE(half.at(10, 10) == 191 || half.at(10, 10) == 192) << int(half.at(10, 10));

    Img<float> mf(10, 10);
    DabMask(mf.view(), 0, 0, 4, 1.0f); // a corner: only the part inside
    EXPECT_FLOAT_EQ(mf.at(0, 0), 1.0f);
    EXPECT_EQ(mf.at(5, 5), 0.0f);
    Img<unsigned short> m16(10, 10);
    DabMask(m16.view(), 50, 50, 4, 1.0f); // wholly outside
    for (auto v : m16.px)
        EXPECT_EQ(v, 0);
    DabMask(m16.view(), 5, 5, 4, 1.0f);
    EXPECT_GE(m16.at(5, 5), 65534);

    // untyped: 3-byte masks are left alone; NaN and huge values do nothing
    std::vector<unsigned char> raw(30, 0);
    DabMask(CGrNavigator(raw.data(), 30, 3, 10, 1), 5, 0, 4, 1.0f);
    for (auto v : raw)
        EXPECT_EQ(v, 0);
    DabMask(m8.view(), NAN, 3, 4, 1.0f);
    DabMask(m8.view(), 1e30f, -1e30f, 1e30f, 1.0f);
    DabMask(m8.view(), 3, 3, 0.5f, 1.0f); // a tiny dab
}

TEST(FindSmoothTest, FlatImageAndTooSmallWindows)
{
    CMemEnv env;
    Img<unsigned char> flat(64, 48, 120);
    const CPoint p = FindSmooth(&env, flat.view(), 16, 12, 0);
    // R = 3, hw = 8, hh = 6: the first window wins
    EXPECT_EQ(p.x, 3 + 8);
    EXPECT_EQ(p.y, 3 + 6);
    const CPoint q = FindSmooth(&env, flat.view(), 5, 12, 0);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 0);
    const CPoint r = FindSmooth(&env, flat.view(), 64, 48, 0);
    EXPECT_EQ(r.x, 0);
}

TEST(FindSmoothTest, FindsPlantedSmoothPatch)
{
    CMemEnv env;
    std::mt19937 rng(11);
    Img<unsigned char> img(120, 90);
    for (auto& v : img.px)
        v = (unsigned char)(rng() % 256);
    // a smooth 30 x 30 patch centred at (80, 50)
    for (unsigned y = 35; y < 65; ++y)
        for (unsigned x = 65; x < 95; ++x)
            img.at(x, y) = 90;
    const CPoint p = FindSmooth(&env, img.view(), 16, 16, 0);
    EXPECT_NEAR(p.x, 80, 8);
    EXPECT_NEAR(p.y, 50, 8);

    // the same image as ARGB8 (byte 1 searched) and as float grey
    Img<unsigned int> argb(120, 90);
    Img<float> fl(120, 90);
    for (std::size_t i = 0; i < img.px.size(); ++i) {
        argb.px[i] = unsigned(img.px[i]) << 8 | (rng() & 255);
        fl.px[i] = img.px[i] / 256.0f;
    }
    const CPoint a = FindSmooth(&env, argb.view(), 16, 16, 1);
    EXPECT_EQ(a.x, p.x);
    EXPECT_EQ(a.y, p.y);
    const CPoint f = FindSmooth(&env, fl.view(), 16, 16, 0);
    EXPECT_EQ(f.x, p.x);
    EXPECT_EQ(f.y, p.y);
}

TEST(CompositeTest, FloatARGBThroughEachMaskType)
{
    CMemEnv env;
    CInwardBlur::CParms p{&env, 1, 1, 1, 1, 0, 128.0f, 0, 0.25f, false, true, false};
    Img<CFloat4> A(5, 3, F4(0.8f, 0.8f, 0.8f, 0.8f)), B(5, 3, F4(0.2f, 0.2f, 0.2f, 0.2f));
    Img<CFloat4> C(3, 1, F4(0.5f, 0.5f, 0.5f, 0.5f)), D(3, 1, F4(0.3f, 0.3f, 0.3f, 0.3f)), out(3, 1);
    Img<unsigned char> m8(3, 1);
    m8.px = {128, 129, 200};
    Composite<CFloat4>(p, A.view(), B.view(), C.view(), D.view(), out.view(), m8.view());
    EXPECT_FLOAT_EQ(out.at(0, 0).v[0], 0.2f); // at the low level: B
    EXPECT_GT(out.at(1, 0).v[0], 0.2f);
    EXPECT_LT(out.at(1, 0).v[0], 0.25f);
    EXPECT_NEAR(out.at(2, 0).v[0], 0.8f - 0.5f + 0.3f, 1e-6); // t = 1: A - C + D

    p.threshold = 0.5f;
    Img<float> mf(3, 1);
    mf.px = {0.5f, 0.56f, 0.7f};
    Composite<CFloat4>(p, A.view(), B.view(), C.view(), D.view(), out.view(), mf.view());
    const float t = (0.56f - 0.5f) / (0.5f * 0.25075f);
    EXPECT_NEAR(t, 0.479f, 0.001f);
    EXPECT_NEAR(out.at(1, 0).v[2], 0.2f + t * (0.6f - 0.2f), 1e-5);

    Img<CFloat4> keep(3, 1, F4(9, 9, 9, 9));
    std::vector<unsigned char> raw(9, 255);
    Composite<CFloat4>(p, A.view(), B.view(), C.view(), D.view(), keep.view(), CGrNavigator(raw.data(), 9, 3, 3, 1));
    EXPECT_EQ(keep.at(0, 0).v[0], 9.0f);
}

TEST(CompositeTest, IntegerRamps)
{
    CMemEnv env;
    // threshold 0, softness 1: w = m * 257 for an 8-bit mask
    CInwardBlur::CParms p{&env, 0, 0, 0, 0, 0, 0.0f, 0, 1.0f, false, true, false};
    Img<unsigned char> A(3, 1, 250), B(3, 1, 10), C(3, 1, 0), D(3, 1, 0), out(3, 1);
    Img<unsigned char> m(3, 1);
    m.px = {0, 128, 255};
    Composite<unsigned char>(p, A.view(), B.view(), C.view(), D.view(), out.view(), m.view());
    EXPECT_EQ(out.at(0, 0), 10);
    EXPECT_EQ(out.at(1, 0), 10 + ((240 * 128 * 257 + 32768) >> 16));
    EXPECT_EQ(out.at(2, 0), 250);
    // a threshold of 255 treats nothing
    p.threshold = 255.0f;
    Composite<unsigned char>(p, A.view(), B.view(), C.view(), D.view(), out.view(), m.view());
    EXPECT_EQ(out.at(2, 0), 10);
    // detail beyond the range is clamped for integer kinds
    p.threshold = 0.0f;
    Img<unsigned short> A16(1, 1, 60000), B16(1, 1, 100), C16(1, 1, 0), D16(1, 1, 30000), o16(1, 1);
    Img<unsigned short> m16(1, 1, 65535);
    Composite<unsigned short>(p, A16.view(), B16.view(), C16.view(), D16.view(), o16.view(), m16.view());
    EXPECT_EQ(o16.at(0, 0), 100 + ((65435ll * 65535 + 32768) >> 16)); // v clamped to 65535
}

// A grey image with texture and a planted dust spot.
Img<unsigned char> Textured(unsigned w, unsigned h, unsigned seed)
{
    std::mt19937 rng(seed);
    Img<unsigned char> img(w, h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            img.at(x, y) = (unsigned char)(100 + (x * 3 + y * 2) % 20 + rng() % 6);
    return img;
}

TEST(AutoFixTest, RemovesPlantedDustSpot)
{
    CMemEnv env;
    Img<unsigned char> img = Textured(160, 120, 5);
    const auto before = img.px;
    for (unsigned y = 56; y < 64; ++y)
        for (unsigned x = 76; x < 84; ++x)
            img.at(x, y) = 250;
    CParms p{&env, {70, 50, 90, 70}, 0, 0, 0.25f, 20, 0, 0.5f, false, false};
    ASSERT_EQ(AutoFix(p, img.view(), nullptr, nullptr), 0);
    EXPECT_FALSE(p.dx == 0 && p.dy == 0); // the search stored its offset
    for (unsigned y = 56; y < 64; ++y)
        for (unsigned x = 76; x < 84; ++x)
            EXPECT_LT(img.at(x, y), 140) << x << "," << y;
    // outside the region nothing changed
    for (unsigned y = 0; y < 120; ++y)
        for (unsigned x = 0; x < 160; ++x)
            if (x < 70 || x >= 90 || y < 50 || y >= 70) {
                ASSERT_EQ(img.at(x, y), before[y * 160 + x]);
            }
    // the same record again: no new search
    const int dx = p.dx, dy = p.dy;
    ASSERT_EQ(AutoFix(p, img.view(), nullptr, nullptr), 0);
    EXPECT_EQ(p.dx, dx);
    EXPECT_EQ(p.dy, dy);
}

TEST(AutoFixTest, BlurOnlyEdgeRegionsAndOutput)
{
    CMemEnv env;
    Img<unsigned char> img = Textured(64, 64, 6);
    const auto before = img.px;
    Img<unsigned char> out(16, 16, 1);
    // a region at the top-left corner, an output image, no search
    CParms p{&env, {0, 0, 16, 16}, 0, 0, 0.25f, 24, 0, 0.5f, false, true};
    auto ov = out.view();
    ASSERT_EQ(AutoFix(p, img.view(), &ov, nullptr), 0);
    EXPECT_EQ(p.dx, 0);
    EXPECT_EQ(p.dy, 0);
    EXPECT_EQ(img.px, before); // src unchanged when an output is given
    // the dab is centred at (16 - 12, 16 - 12): its far corner is untouched
    EXPECT_EQ(out.at(15, 15), before[15 * 64 + 15]);

    // a source partly outside the image is completed by diffusion
    CParms q{&env, {20, 20, 36, 36}, 40, 0, 0.25f, 24, 0, 0.5f, false, false};
    ASSERT_EQ(AutoFix(q, img.view(), nullptr, nullptr), 0);
    // and one wholly outside falls back to the inward blur
    CParms r{&env, {20, 20, 36, 36}, 500, 500, 0.25f, 24, 0, 0.5f, false, false};
    ASSERT_EQ(AutoFix(r, img.view(), nullptr, nullptr), 0);
}

TEST(AutoFixTest, RefusesRecordsOutsideTheImage)
{
    CMemEnv env;
    Img<unsigned char> img(32, 32, 50);
    const struct {
        CiRect r;
        int size;
    } cases[] = {{{-1, 0, 8, 8}, 8}, {{0, 0, 33, 8}, 8}, {{10, 10, 10, 20}, 8}, {{30, 30, 20, 20}, 8}};
    for (const auto& c : cases) {
        CParms p{&env, c.r, 0, 0, 0.25f, c.size, 0, 0.5f, false, false};
        EXPECT_EQ(AutoFix(p, img.view(), nullptr, nullptr), kRiraBadParms);
    }
    Img<unsigned char> small(4, 4);
    CParms p{&env, {8, 8, 16, 16}, 0, 0, 0.25f, 8, 0, 0.5f, false, false};
    auto sv = small.view();
    EXPECT_EQ(AutoFix(p, img.view(), nullptr, &sv), kRiraBadParms);
    EXPECT_EQ(AutoFix(p, img.view(), &sv, nullptr), kRiraBadParms);
    for (auto v : img.px)
        EXPECT_EQ(v, 50);
}

TEST(AutoFixTest, ThreePlanesMatchPackedAndOnlyRegionChanges)
{
    CMemEnv env;
    const unsigned W = 80, H = 60;
    Img<unsigned char> a = Textured(W, H, 1), b = Textured(W, H, 2), c = Textured(W, H, 3);
    for (unsigned y = 26; y < 32; ++y)
        for (unsigned x = 36; x < 42; ++x)
            a.at(x, y) = b.at(x, y) = c.at(x, y) = 240;
    std::vector<unsigned char> planar(std::size_t(W) * H * 3);
    std::vector<unsigned int> packed(std::size_t(W) * H);
    for (unsigned i = 0; i < W * H; ++i) {
        planar[i] = a.px[i];
        planar[W * H + i] = b.px[i];
        planar[2 * W * H + i] = c.px[i];
        packed[i] = unsigned(a.px[i]) << 8 | unsigned(b.px[i]) << 16 | unsigned(c.px[i]) << 24;
    }
    const auto planarBefore = planar;
    View<unsigned char> pv(planar.data(), W, 1, W, H);
    pv.planes = 3;
    pv.planeBytes = std::ptrdiff_t(W) * H;
    View<unsigned int> kv(packed.data(), W * 4, 4, W, H);
    CParms p{&env, {30, 20, 48, 38}, 0, 0, 0.25f, 16, 1, 0.5f, false, false};
    CParms q = p;
    ASSERT_EQ(AutoFix(p, pv, nullptr, nullptr), 0);
    ASSERT_EQ(AutoFix(q, kv, nullptr, nullptr), 0);
    for (unsigned i = 0; i < W * H; ++i) {
        ASSERT_EQ(planar[i], (packed[i] >> 8) & 255) << i;
        ASSERT_EQ(planar[W * H + i], (packed[i] >> 16) & 255) << i;
        ASSERT_EQ(planar[2 * W * H + i], packed[i] >> 24) << i;
        const unsigned x = i % W, y = i / W;
        if (x < 30 || x >= 48 || y < 20 || y >= 38) {
            ASSERT_EQ(planar[i], planarBefore[i]);
        }
    }
}

template <class T>
T Flat();
template <>
unsigned char Flat() { return 97; }
template <>
unsigned short Flat() { return 40000; }
template <>
float Flat() { return 0.3f; }
template <>
unsigned int Flat() { return 0x11223344u; }
template <>
unsigned long long Flat() { return 0x1000200030004000ull; }
template <>
CFloat4 Flat() { return F4(0.1f, 0.2f, 0.3f, 0.4f); }

template <class T>
double Dist(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, CFloat4>) {
        double d = 0;
        for (int l = 0; l < 4; ++l)
            d = std::max(d, double(std::fabs(a.v[l] - b.v[l])));
        return d * 65535;
    } else if constexpr (std::is_same_v<T, float>) {
        return std::fabs(a - b) * 65535.0;
    } else if constexpr (std::is_same_v<T, unsigned int> || std::is_same_v<T, unsigned long long>) {
        const unsigned bits = sizeof(T) * 2;
        double d = 0;
        for (unsigned l = 0; l < 4; ++l) {
            const double x = double((a >> (bits * l)) & ((T(1) << bits) - 1));
            const double y = double((b >> (bits * l)) & ((T(1) << bits) - 1));
            d = std::max(d, std::fabs(x - y));
        }
        return d;
    } else {
        return std::fabs(double(a) - double(b));
    }
}

template <class T>
class AutoFixTypedTest : public ::testing::Test {};
using PixelTypes = ::testing::Types<unsigned char, unsigned short, float, unsigned int, unsigned long long, CFloat4>;
TYPED_TEST_SUITE(AutoFixTypedTest, PixelTypes);

// A constant image stays constant (to the last unit of the 16-bit fill) and
// nothing outside the region changes, with and without a search.
TYPED_TEST(AutoFixTypedTest, ConstantImageStaysConstant)
{
    using T = TypeParam;
    CMemEnv env;
    Img<T> img(64, 48, Flat<T>());
    for (bool blurOnly : {false, true}) {
        CParms p{&env, {20, 14, 36, 30}, 0, 0, 0.25f, 16, 1, 0.5f, true, blurOnly};
        ASSERT_EQ(AutoFix(p, img.view(), nullptr, nullptr), 0);
        for (std::size_t i = 0; i < img.px.size(); ++i)
            ASSERT_LE(Dist(img.px[i], Flat<T>()), 2.0) << i;
    }
}

} // namespace
