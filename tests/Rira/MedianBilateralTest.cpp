// Bilateral mean of the 8-bit strip kernels against a plain reference.
#include "Rira/Median.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using namespace CMedian;

namespace {

// Weighted mean of the square window with the triangular range weight.
double Reference(const std::vector<unsigned char>& src, unsigned sw, unsigned x, unsigned y, unsigned R,
                 unsigned tolByte, int ref, int scale, bool* zero)
{
    unsigned W = 5 * tolByte / 2, s = 0;
    while (W > 255) {
        W /= 2;
        ++s;
    }
    unsigned Wc = W;
    if (scale >= 0)
        Wc = W - unsigned((std::uint64_t(W) * (65535u - 256u * unsigned(scale))) >> 16);
    double D = 0, N = 0;
    for (unsigned j = 0; j <= 2 * R; ++j)
        for (unsigned i = 0; i <= 2 * R; ++i) {
            const int v = src[std::size_t(y + j) * sw + x + i];
            const int w = int(Wc) - (std::abs(v - ref) >> s);
            if (w > 0) {
                D += w;
                N += double(w) * v;
            }
        }
    *zero = D == 0;
    return *zero ? 0 : N / D;
}

struct BilatCase {
    float radius, tolerance;
    bool relative;
};

class MedianBilateralTest : public testing::TestWithParam<BilatCase> {};

TEST_P(MedianBilateralTest, WeightedMeanMatchesReference)
{
    const BilatCase c = GetParam();
    CMemEnv env;
    CParms p;
    p.env = &env;
    p.radius = c.radius;
    p.tolerance = c.tolerance;
    p.relative = c.relative;
    p.bilateral = true;
    const unsigned R = unsigned(c.radius), W = 100, H = 3;
    const unsigned sw = W + 2 * R, shh = H + 2 * R;
    std::vector<unsigned char> src(std::size_t(sw) * shh);
    std::mt19937 rng(unsigned(R * 31 + c.tolerance * 100));
    for (unsigned y = 0; y < shh; ++y)
        for (unsigned x = 0; x < sw; ++x)
            src[std::size_t(y) * sw + x] = (unsigned char)((x * 3 + y * 5) % 200 + (rng() % 40));
    CxParms x(p);
    ASSERT_TRUE(x.valid);
    for (bool is16 : {false, true}) {
        std::vector<unsigned short> dst(std::size_t(W) * H, 7);
        View8 s(src.data(), sw, 1, sw, shh);
        CGrNavigator d(dst.data(), std::ptrdiff_t(W) * (is16 ? 2 : 1), is16 ? 2 : 1, W, H);
        int code = 0;
        const EKernel k = Choose(x, 8);
        if (k == EKernel::K8x16) {
            CKernel8x16 kern(&x);
            code = kern.Process(s, d, nullptr);
        } else if (k == EKernel::K8x48) {
            CKernel8x48 kern(&x);
            code = kern.Process(s, d, nullptr);
        } else {
            ASSERT_EQ(k, EKernel::K8x96);
            CKernel8x96 kern(&x);
            code = kern.Process(s, d, nullptr);
        }
        ASSERT_EQ(code, 0);
        for (unsigned y = 0; y < H; ++y)
            for (unsigned xx = 0; xx < W; ++xx) {
                const int centre = src[std::size_t(y + R) * sw + xx + R];
                bool zero = false;
                const double q = Reference(src, sw, xx, y, R, x.tolerance, centre, c.relative ? centre : -1, &zero);
                int got;
                if (is16) {
                    got = reinterpret_cast<unsigned short*>(dst.data())[std::size_t(y) * W + xx];
                } else {
                    got = reinterpret_cast<unsigned char*>(dst.data())[std::size_t(y) * W + xx];
                }
                const double want = is16 ? q * 128.5 : q;
                if (zero) {
                    EXPECT_EQ(got, is16 ? 32768 : 0);
                } else {
                    // the quotient uses a refined reciprocal estimate
                    EXPECT_LE(std::fabs(got - want), 0.5 + 1e-3 * want + 1e-3) << xx << "," << y << " is16 " << is16;
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, MedianBilateralTest,
                         testing::Values(BilatCase{3, 0.2f, false}, BilatCase{5, 1.0f, true},
                                         BilatCase{20, 0.6f, false}, BilatCase{30, 0.4f, true},
                                         BilatCase{47, 1.0f, false}, BilatCase{50, 0.7f, false},
                                         BilatCase{95, 1.0f, false}, BilatCase{4, 0.0f, false}));

TEST(MedianBilateralEdgeTest, ConstantWindowsAndNarrowTriangles)
{
    CMemEnv env;
    CParms p;
    p.env = &env;
    p.radius = 4;
    p.bilateral = true;
    const unsigned sw = 24, shh = 9;
    // a window of 255s gives the top of the 15-bit scale
    std::vector<unsigned char> full(sw * shh, 255);
    std::vector<unsigned short> d16(16, 0);
    CxParms x(p);
    CKernel8x16 kern(&x);
    View8 s(full.data(), sw, 1, sw, shh);
    CGrNavigator d(d16.data(), 32, 2, 16, 1);
    ASSERT_EQ(kern.Process(s, d, nullptr), 0);
    for (auto v : d16)
        EXPECT_EQ(v, 32767);
    // relative with a reference of 0 counts only equal pixels: output = input
    p.relative = true;
    p.tolerance = 0.3f;
    std::vector<unsigned char> img(sw * shh);
    for (unsigned i = 0; i < img.size(); ++i)
        img[i] = (i % 3) ? 0 : (unsigned char)(100 + i % 50);
    std::vector<unsigned char> out(16, 9);
    View8 si(img.data(), sw, 1, sw, shh), dd(out.data(), 16, 1, 16, 1);
    ASSERT_EQ(Median(p, si, dd, nullptr), 0);
    for (unsigned c = 0; c < 16; ++c) {
        if (img[4 * sw + c + 4] == 0) {
            EXPECT_EQ(out[c], 0);
        }
    }
}

TEST(MedianBilateralEdgeTest, MaskAndDestinationReferences)
{
    CMemEnv env;
    CParms p;
    p.env = &env;
    p.radius = 3;
    p.tolerance = 0.05f; // triangle half-width 30
    p.bilateral = true;
    const unsigned W = 20, H = 2, sw = W + 6, sh = H + 6;
    std::vector<unsigned char> img(sw * sh);
    for (unsigned i = 0; i < img.size(); ++i)
        img[i] = (unsigned char)(100 + (i * 37) % 29);
    // a mask byte of 0 narrows the triangle to equal values: the centre
    std::vector<unsigned char> mask(W * H, 0), out(W * H, 1);
    CxParms x(p);
    {
        CKernel8x16 kern(&x);
        View8 s(img.data(), sw, 1, sw, sh), d(out.data(), W, 1, W, H), m(mask.data(), W, 1, W, H);
        ASSERT_EQ(kern.Process(s, d, &m), 0);
    }
    for (unsigned y = 0; y < H; ++y)
        for (unsigned c = 0; c < W; ++c)
            EXPECT_EQ(out[y * W + c], img[(y + 3) * sw + c + 3]);
    // references from the destination: far from every window value gives 0
    // (8-bit) and 32768 (16-bit); a reference inside the values gives a mean
    p.refFromDst = true;
    CxParms xr(p);
    std::vector<unsigned char> d8(W * H, 10);
    std::vector<unsigned short> d16(W * H, 10 << 7);
    {
        CKernel8x16 kern(&xr);
        View8 s(img.data(), sw, 1, sw, sh), d(d8.data(), W, 1, W, H);
        ASSERT_EQ(kern.Process(s, d, nullptr), 0);
        CGrNavigator e(d16.data(), W * 2, 2, W, H);
        ASSERT_EQ(kern.Process(s, e, nullptr), 0);
    }
    for (unsigned i = 0; i < W * H; ++i) {
        EXPECT_EQ(d8[i], 0);
        EXPECT_EQ(d16[i], 32768);
    }
    std::fill(d8.begin(), d8.end(), 114);
    {
        CKernel8x16 kern(&xr);
        View8 s(img.data(), sw, 1, sw, sh), d(d8.data(), W, 1, W, H);
        ASSERT_EQ(kern.Process(s, d, nullptr), 0);
    }
    for (unsigned i = 0; i < W * H; ++i) {
        EXPECT_GE(d8[i], 100);
        EXPECT_LE(d8[i], 128);
    }
}

} // namespace
