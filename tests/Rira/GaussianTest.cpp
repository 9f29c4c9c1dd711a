// Gaussian blur by box passes: box lists, records, the integer arithmetic
// against a plain reference, tiling, and the variance map.
#include "Rira/Gaussian.h"
#include "tests/Rira/RiraTestImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace CGaussian;

namespace {

using RiraTest::Img;

unsigned Bits(std::uint64_t p)
{
    unsigned n = 0;
    while (p) {
        ++n;
        p >>= 1;
    }
    return n;
}
unsigned Sh(std::uint64_t p)
{
    return Bits(p) > 16 ? Bits(p) - 16 : 0;
}

// Plain reference: every box sum is taken directly, in 64-bit.
enum Kind { k16, k8to16, k8to8 };
std::vector<std::uint32_t> Reference(const std::vector<std::uint32_t>& src, unsigned ws, unsigned hs, const CParms& p,
                                     Kind kind, unsigned& outW, unsigned& outH)
{
    std::uint16_t bx[4], by[4];
    GaussBoxes(p.radiusX, p.passes, bx);
    GaussBoxes(p.radiusY, p.passes, by);
    const unsigned g0 = kind == k16 ? p.scale : 65535;
    // rows
    std::vector<std::vector<std::uint64_t>> rows(hs);
    unsigned gRow = g0;
    for (unsigned y = 0; y < hs; ++y) {
        std::vector<std::uint64_t> r(ws);
        for (unsigned x = 0; x < ws; ++x)
            r[x] = kind == k16 ? src[y * ws + x] : src[y * ws + x] * 256u;
        unsigned g = g0;
        for (unsigned k = 0; k < 4; ++k) {
            if (k > 0 && bx[k] == 0)
                break;
            const unsigned w = 2 * bx[k] + 1;
            const std::uint64_t P = std::uint64_t(g) * w;
            const unsigned sh = Sh(P);
            const std::uint64_t half = sh ? (1ull << sh) / 2 : 0;
            std::vector<std::uint64_t> n(r.size() - (w - 1));
            for (std::size_t j = 0; j < n.size(); ++j) {
                std::uint64_t s = 0;
                for (unsigned i = 0; i < w; ++i)
                    s += r[j + i];
                n[j] = (s + half) >> sh;
            }
            r = n;
            g = unsigned(P >> sh);
        }
        rows[y] = r;
        gRow = g;
    }
    outW = unsigned(rows[0].size());
    // columns
    std::vector<std::vector<std::uint64_t>> cols = rows;
    unsigned G = gRow;
    for (unsigned k = 0; k < 4; ++k) {
        if (k > 0 && by[k] == 0)
            break;
        const unsigned w = 2 * by[k] + 1;
        const std::uint64_t P = std::uint64_t(G) * w;
        const unsigned sh = Sh(P);
        G = unsigned(P >> sh);
        std::vector<std::vector<std::uint64_t>> n(cols.size() - (w - 1), std::vector<std::uint64_t>(outW));
        for (std::size_t i = 0; i < n.size(); ++i)
            for (unsigned x = 0; x < outW; ++x) {
                std::uint64_t s = 0;
                for (unsigned j = 0; j < w; ++j)
                    s += cols[i + j][x];
                n[i][x] = s >> sh;
            }
        cols = n;
        if (k == 3 || by[k + 1] == 0) {
            outH = unsigned(cols.size());
            std::vector<std::uint32_t> out(std::size_t(outW) * outH);
            for (unsigned i = 0; i < outH; ++i)
                for (unsigned x = 0; x < outW; ++x) {
                    const std::uint64_t v = cols[i][x];
                    std::uint64_t o;
                    if (kind == k16)
                        o = std::min<std::uint64_t>((v * ((std::uint64_t(p.scale) * 65536 + 65535) / G)) >> 16, p.scale);
                    else if (kind == k8to16)
                        o = std::min<std::uint64_t>((v * ((std::uint64_t(p.scale) * 65536 + 32767) / G)) >> 16, 65535);
                    else {
                        const std::uint64_t f = std::min<std::uint64_t>(((65535ull - G) * 65536 + 65535) / G, 65535);
                        const std::uint64_t d = p.dither ? magic16[((i + w) % 16) * 16 + x % 16] : 0;
                        o = std::min<std::uint64_t>((v + ((v * f) >> 16) + d) >> 8, 255);
                    }
                    out[i * outW + x] = std::uint32_t(o);
                }
            return out;
        }
    }
    return {};
}

TEST(GaussianBoxesTest, TableOfRadiiAndPasses)
{
    const struct {
        float radius;
        unsigned passes;
        std::uint16_t boxes[4];
        unsigned sum;
    } cases[] = {
        {2.6f, 3, {3, 3, 2, 0}, 8},     {1.3f, 4, {2, 1, 1, 1}, 5},       {0.4f, 1, {0, 0, 0, 0}, 0},
        {5.0f, 5, {0, 0, 0, 0}, 0},     {0.8333333f, 3, {1, 1, 1, 0}, 3}, {32.0f, 3, {32, 32, 32, 0}, 96},
        {NAN, 2, {0, 0, 0, 0}, 0},      {-3.0f, 2, {0, 0, 0, 0}, 0},      {1e30f, 1, {65535, 0, 0, 0}, 65535},
    };
    for (const auto& c : cases) {
        std::uint16_t b[4] = {9, 9, 9, 9};
        EXPECT_EQ(GaussBoxes(c.radius, c.passes, b), c.sum) << c.radius << " " << c.passes;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(b[k], c.boxes[k]) << c.radius << " box " << k;
        EXPECT_EQ(GaussBoxes(c.radius, c.passes, nullptr), c.sum);
    }
}

TEST(GaussianParmsTest, DefaultsTilesAndValidity)
{
    CMemEnv env;
    CParms p(&env);
    EXPECT_TRUE(p.Valid());
    EXPECT_EQ(GaussBoxes(p.radiusX, p.passes, nullptr), 96u);
    EXPECT_EQ(p.IdealTSize().width, 560u);
    EXPECT_EQ(p.IdealTSize().height, 560u);
    p.radiusX = p.radiusY = 0;
    EXPECT_EQ(p.IdealTSize().width, 512u);
    const struct {
        float r;
        unsigned passes;
        bool valid;
    } cases[] = {{4096.0f, 3, true}, {4096.5f, 3, false}, {-1.0f, 3, false}, {NAN, 3, false},
                 {2.0f, 0, false},   {2.0f, 5, false},    {0.0f, 1, true}};
    for (const auto& c : cases) {
        CParms q(&env);
        q.radiusX = c.r;
        q.passes = c.passes;
        EXPECT_EQ(q.Valid(), c.valid) << c.r << " " << c.passes;
    }
    EXPECT_FALSE(CParms().Valid());
}

// The blur agrees bit for bit with the plain reference for every pixel-type
// pair, several radii and pass counts, and any tile size.
struct BlurCase {
    float rx, ry;
    unsigned passes, scale;
    bool dither;
    unsigned tileLimit;
};

class GaussianReferenceTest : public ::testing::TestWithParam<BlurCase> {
protected:
    void TearDown() override { CKernel::SetTileLimit(0, 0); }
};

TEST_P(GaussianReferenceTest, MatchesPlainArithmetic)
{
    const BlurCase c = GetParam();
    CKernel::SetTileLimit(c.tileLimit, c.tileLimit);
    CMemEnv env;
    CParms p(&env);
    p.radiusX = c.rx;
    p.radiusY = c.ry;
    p.passes = c.passes;
    p.scale = c.scale;
    p.dither = c.dither;
    const unsigned Sx = GaussBoxes(c.rx, c.passes, nullptr), Sy = GaussBoxes(c.ry, c.passes, nullptr);
    const unsigned dw = 45, dh = 38, ws = dw + 2 * Sx, hs = dh + 2 * Sy;
    std::mt19937 rng(c.passes * 7 + unsigned(c.rx * 10));
    std::vector<std::uint32_t> s16(std::size_t(ws) * hs), s8(std::size_t(ws) * hs);
    Img<std::uint16_t> src16(ws, hs);
    Img<unsigned char> src8(ws, hs);
    for (std::size_t i = 0; i < s16.size(); ++i) {
        s16[i] = src16.px[i] = std::uint16_t(rng() % (c.scale + 1));
        s8[i] = src8.px[i] = (unsigned char)(rng() & 255);
    }
    unsigned ow = 0, oh = 0;
    {
        Img<std::uint16_t> dst(dw, dh);
        auto sv = src16.view();
        auto dv = dst.view();
        ASSERT_EQ(GaussianBlur(p, sv, dv), 0);
        const auto ref = Reference(s16, ws, hs, p, k16, ow, oh);
        ASSERT_EQ(ow, dw);
        ASSERT_EQ(oh, dh);
        for (std::size_t i = 0; i < ref.size(); ++i)
            ASSERT_EQ(dst.px[i], ref[i]) << "16 to 16 at " << i;
    }
    {
        Img<std::uint16_t> dst(dw, dh);
        auto sv = src8.view();
        auto dv = dst.view();
        ASSERT_EQ(GaussianBlur(p, sv, dv), 0);
        const auto ref = Reference(s8, ws, hs, p, k8to16, ow, oh);
        for (std::size_t i = 0; i < ref.size(); ++i)
            ASSERT_EQ(dst.px[i], ref[i]) << "8 to 16 at " << i;
    }
    {
        Img<unsigned char> dst(dw, dh);
        auto sv = src8.view();
        auto dv = dst.view();
        ASSERT_EQ(GaussianBlur(p, sv, dv), 0);
        const auto ref = Reference(s8, ws, hs, p, k8to8, ow, oh);
        for (std::size_t i = 0; i < ref.size(); ++i)
            ASSERT_EQ(dst.px[i], ref[i]) << "8 to 8 at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GaussianReferenceTest,
                         ::testing::Values(BlurCase{1.0f, 1.0f, 1, 65535, false, 0},
                                           BlurCase{2.6f, 1.3f, 3, 32768, false, 0},
                                           BlurCase{3.0f, 5.0f, 4, 65535, true, 0},
                                           BlurCase{4.4f, 2.0f, 2, 1000, true, 16},
                                           BlurCase{0.2f, 0.2f, 1, 32768, false, 0},
                                           BlurCase{6.0f, 0.0f, 3, 65535, false, 32}));

TEST(GaussianBlurTest, FlatImagesAndZeroRadii)
{
    CMemEnv env;
    CParms p(&env);
    p.radiusX = p.radiusY = 1.0f;
    p.passes = 1;
    p.scale = 65535;
    const struct {
        std::uint16_t in, out;
    } flat16[] = {{1000, 999}, {65535, 65535}, {0, 0}};
    for (const auto& c : flat16) {
        Img<std::uint16_t> s(12, 12, c.in), d(10, 10);
        auto sv = s.view();
        auto dv = d.view();
        ASSERT_EQ(GaussianBlur(p, sv, dv), 0);
        EXPECT_EQ(d.at(4, 4), c.out);
    }
    for (unsigned char v : {(unsigned char)200, (unsigned char)255}) {
        Img<unsigned char> s(12, 12, v), d(10, 10);
        auto sv = s.view();
        auto dv = d.view();
        ASSERT_EQ(GaussianBlur(p, sv, dv), 0);
        EXPECT_EQ(d.at(3, 5), v);
    }
    // both radii 0: copies, and 8 to 16 scales to the scale range
    p.radiusX = p.radiusY = 0.0f;
    for (const auto& c : {std::pair<unsigned, std::uint16_t>{65535, 65535}, {32768, 32768}}) {
        p.scale = c.first;
        Img<unsigned char> s(4, 4, 255);
        Img<std::uint16_t> d(4, 4);
        auto sv = s.view();
        auto dv = d.view();
        ASSERT_EQ(GaussianBlur(p, sv, dv), 0);
        EXPECT_EQ(d.at(2, 2), c.second);
    }
}

TEST(GaussianBlurTest, RefusedRecordsWriteNothing)
{
    CMemEnv env;
    const struct {
        float r;
        unsigned scale;
        unsigned srcW;
    } cases[] = {{NAN, 32768, 20}, {5000.0f, 32768, 20}, {1.0f, 0, 20}, {1.0f, 70000, 20}, {3.0f, 32768, 10}};
    for (const auto& c : cases) {
        CParms p(&env);
        p.radiusX = p.radiusY = c.r;
        p.passes = 1;
        p.scale = c.scale;
        Img<std::uint16_t> s(c.srcW, c.srcW, 100), d(8, 8, 7);
        auto sv = s.view();
        auto dv = d.view();
        EXPECT_EQ(GaussianBlur(p, sv, dv), kRiraBadParms) << c.r << " " << c.scale;
        EXPECT_EQ(d.at(0, 0), 7);
    }
}

TEST(GaussianBlurTest, KernelIgnoresUnsupportedDestination)
{
    CMemEnv env;
    CParms p(&env);
    p.radiusX = p.radiusY = 1.0f;
    p.passes = 1;
    CKernelGaussian k(&p);
    ASSERT_EQ(k.AllocData(1), 0);
    Img<std::uint16_t> s(6, 6, 5);
    Img<std::uint32_t> d(4, 4, 9);
    auto sv = s.view();
    auto dv = d.view();
    EXPECT_EQ(k.Process_(sv, dv, 0, nullptr), 0);
    EXPECT_EQ(d.at(1, 1), 9u);
}

TEST(GaussianVarianceTest, FlatZeroAndStepPositive)
{
    CMemEnv env;
    CParms p(&env);
    p.radiusX = p.radiusY = 2.0f;
    p.passes = 1;
    Img<unsigned char> flat(24, 24, 90);
    Img<std::uint16_t> out(20, 20, 5), mean(20, 20);
    auto sv = flat.view();
    auto dv = out.view();
    auto mv = mean.view();
    ASSERT_EQ(Variance(p, sv, dv, &mv), 0);
    EXPECT_EQ(out.at(10, 10), 0);
    EXPECT_NEAR(mean.at(10, 10), 90 * 128, 64);

    Img<unsigned char> step(24, 24);
    for (unsigned y = 0; y < 24; ++y)
        for (unsigned x = 12; x < 24; ++x)
            step.at(x, y) = 200;
    Img<unsigned char> out8(20, 20);
    auto s2 = step.view();
    auto d8 = out8.view();
    ASSERT_EQ(Variance(p, s2, d8, nullptr), 0);
    EXPECT_EQ(out8.at(2, 10), 0);
    EXPECT_GT(out8.at(10, 10), 100); // twice the deviation of a 0/200 edge
    // zero radii copy
    p.radiusX = p.radiusY = 0;
    Img<unsigned char> c8(20, 20);
    auto cv = c8.view();
    ASSERT_EQ(Variance(p, s2, cv, nullptr), 0);
    EXPECT_EQ(c8.at(15, 3), 200);
}

} // namespace

namespace {

TEST(GaussianThreadTest, SameOutputForAnyThreadsAndTiles)
{
    CMemEnv env;
    CParms p(&env);
    p.radiusX = 3.3f;
    p.radiusY = 2.1f;
    p.passes = 3;
    p.dither = true;
    const unsigned Sx = GaussBoxes(p.radiusX, 3, nullptr), Sy = GaussBoxes(p.radiusY, 3, nullptr);
    const unsigned dw = 300, dh = 140;
    Img<unsigned char> src(dw + 2 * Sx, dh + 2 * Sy);
    std::mt19937 rng(12);
    for (auto& v : src.px)
        v = (unsigned char)rng();
    auto run = [&](unsigned threads, unsigned tile) {
        CKernel::SetThreads(threads);
        CKernel::SetTileLimit(tile, tile);
        Img<unsigned char> d(dw, dh);
        auto sv = src.view();
        auto dv = d.view();
        EXPECT_EQ(GaussianBlur(p, sv, dv), 0);
        CKernel::SetThreads(1);
        CKernel::SetTileLimit(0, 0);
        return d.px;
    };
    const auto one = run(1, 0);
    EXPECT_EQ(run(4, 32), one);
    EXPECT_EQ(run(3, 0), one);
}

} // namespace
