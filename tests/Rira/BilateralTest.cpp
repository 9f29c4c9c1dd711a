// Bilateral filter on float ARGB pixels against an exact reference, and the
// bilateral modes of the median dispatch (float window mean, 16-bit through
// the 8-bit kernels).
#include "Rira/Bilateral.h"
#include "Rira/Median.h"
#include "Rira/MedianBilateral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using CBilateral::View128;

struct Img4 {
    std::vector<CFloat4> px;
    unsigned w, h;
    Img4(unsigned w_, unsigned h_, float fill = 0)
        : px(std::size_t(w_) * h_), w(w_), h(h_)
    {
        for (auto& p : px)
            p.v[0] = p.v[1] = p.v[2] = p.v[3] = fill;
    }
    CFloat4& at(unsigned x, unsigned y) { return px[std::size_t(y) * w + x]; }
    View128 view() { return View128(px.data(), std::ptrdiff_t(w) * 16, 16, w, h); }
};

// Exact square roots and divisions, the same weights and table.
void Reference(const CBilateral::CParms& p, Img4& src, Img4& dst)
{
    const float r = p.radius;
    const int n = int(2 * r), limit = int(r * 3.8f * r);
    const unsigned mx = (src.w - dst.w) / 2, my = (src.h - dst.h) / 2;
    for (unsigned y = 0; y < dst.h; ++y)
        for (unsigned x = 0; x < dst.w; ++x) {
            const CFloat4 c = src.at(x + mx, y + my);
            double sum[4], W = 1;
            for (int l = 0; l < 4; ++l)
                sum[l] = c.v[l];
            for (int j = -(n - 1); j <= n - 1; ++j)
                for (int i = -(n - 1); i <= n - 1; ++i) {
                    if (i == 0 && j == 0)
                        continue;
                    const int a = std::abs(i), b = std::abs(j);
                    const bool axis = a == 0 || b == 0;
                    if (!axis && a * a + b * b > limit)
                        continue;
                    const double d = std::sqrt(double(a * a + b * b));
                    const double t = d * (0.5 / r);
                    const double s = (1 - (3 - 2 * t) * t * t) / p.tolerance;
                    const CFloat4 q = src.at(unsigned(int(x + mx) + i), unsigned(int(y + my) + j));
                    double dist = 0;
                    for (int l = 0; l < 4; ++l)
                        dist += double(q.v[l] - c.v[l]) * (q.v[l] - c.v[l]);
                    const double w = std::max(s * p.tolerance - s * std::sqrt(dist), 1e-30);
                    for (int l = 0; l < 4; ++l)
                        sum[l] += w * q.v[l];
                    W += w;
                }
            for (int l = 0; l < 4; ++l)
                dst.at(x, y).v[l] = float(sum[l] / W);
        }
}

TEST(BilateralTest, MatchesExactReferenceWithinApproximation)
{
    CMemEnv env;
    std::mt19937 rng(6);
    for (float radius : {0.5f, 1.0f, 2.3f, 4.0f}) {
        CBilateral::CParms p;
        p.env = &env;
        p.radius = radius;
        p.tolerance = 0.3f;
        p.enabled = true;
        const unsigned m = unsigned(2 * radius) > 1 ? unsigned(2 * radius) - 1 : 0;
        Img4 src(20 + 2 * m, 16 + 2 * m), dst(20, 16), ref(20, 16);
        for (auto& q : src.px)
            for (float& v : q.v)
                v = float(rng() % 1000) / 1000.0f;
        auto sv = src.view();
        auto dv = dst.view();
        ASSERT_EQ(CBilateral::Bilateral(p, sv, dv), 0);
        Reference(p, src, ref);
        for (std::size_t i = 0; i < dst.px.size(); ++i)
            for (int l = 0; l < 4; ++l)
                ASSERT_NEAR(dst.px[i].v[l], ref.px[i].v[l], 2e-3) << radius << " at " << i;
    }
}

TEST(BilateralTest, CopiesSkipsAndRefuses)
{
    CMemEnv env;
    CBilateral::CParms p;
    p.env = &env;
    Img4 src(10, 10, 0.25f), same(10, 6, 9.0f);
    src.at(0, 0).v[0] = 0.75f;
    auto sv = src.view();
    auto eq = same.view();
    ASSERT_EQ(CBilateral::Bilateral(p, sv, eq), 0); // equal widths: a copy whatever the flags
    EXPECT_EQ(same.at(0, 0).v[0], 0.75f);
    EXPECT_EQ(same.at(3, 5).v[2], 0.25f);

    const struct {
        bool enabled;
        float radius;
    } skip[] = {{false, 1.0f}, {true, 20.0f}, {true, NAN}, {true, -1.0f}};
    for (const auto& c : skip) {
        p.enabled = c.enabled;
        p.radius = c.radius;
        Img4 d(6, 6, 9.0f);
        auto dv = d.view();
        EXPECT_EQ(CBilateral::Bilateral(p, sv, dv), 0);
        EXPECT_EQ(d.at(2, 2).v[0], 9.0f);
    }
    // margins smaller than the table reaches: refused, nothing written
    p.enabled = true;
    p.radius = 3.0f;
    Img4 d(6, 6, 9.0f);
    auto dv = d.view();
    EXPECT_EQ(CBilateral::Bilateral(p, sv, dv), kRiraBadParms);
    EXPECT_EQ(d.at(2, 2).v[0], 9.0f);
    // constant image unchanged; tolerance 0 keeps each centre pixel
    p.radius = 1.0f;
    Img4 flat(12, 12, 0.4f), out(8, 8);
    auto fv = flat.view();
    auto ov = out.view();
    ASSERT_EQ(CBilateral::Bilateral(p, fv, ov), 0);
    EXPECT_NEAR(out.at(3, 3).v[1], 0.4f, 1e-6);
    p.tolerance = 0.0f;
    flat.at(6, 6).v[0] = 1.0f;
    ASSERT_EQ(CBilateral::Bilateral(p, fv, ov), 0);
    EXPECT_NEAR(out.at(4, 4).v[0], 1.0f, 1e-5);
}

TEST(MedianBilateralModeTest, FloatWindowMean)
{
    CMemEnv env;
    const unsigned R = 2, W = 12, H = 10;
    std::vector<float> src(W * H), dst((W - 2 * R) * (H - 2 * R), -1.0f);
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x)
            src[y * W + x] = x < W / 2 ? 0.0f : 1.0f;
    CMedian::View32 sv(src.data(), W * 4, 4, W, H), dv(dst.data(), (W - 2 * R) * 4, 4, W - 2 * R, H - 2 * R);
    CMedian::CParms p;
    p.env = &env;
    p.radius = float(R);
    p.bilateral = true;
    p.tolerance = 0.5f;
    ASSERT_EQ(CMedian::Median(p, sv, dv, nullptr), 0);
    // each side keeps its value: across the step the weights are 0
    EXPECT_FLOAT_EQ(dst[3 * (W - 2 * R) + 0], 0.0f);
    EXPECT_FLOAT_EQ(dst[3 * (W - 2 * R) + 7], 1.0f);
    EXPECT_FLOAT_EQ(dst[3 * (W - 2 * R) + 3], 0.0f);
    // tolerance 0: every output pixel 0
    p.tolerance = 0.0f;
    for (auto& v : src)
        v = 0.7f;
    ASSERT_EQ(CMedian::Median(p, sv, dv, nullptr), 0);
    EXPECT_EQ(dst[5], 0.0f);
    // constant image with a tolerance: unchanged; relative with c <= 0 gives 0
    p.tolerance = 0.25f;
    ASSERT_EQ(CMedian::Median(p, sv, dv, nullptr), 0);
    EXPECT_FLOAT_EQ(dst[5], 0.7f);
    p.relative = true;
    for (auto& v : src)
        v = -0.5f;
    ASSERT_EQ(CMedian::Median(p, sv, dv, nullptr), 0);
    EXPECT_EQ(dst[5], 0.0f);
}

TEST(MedianBilateralModeTest, SixteenBitThroughEightBitKernels)
{
    CMemEnv env;
    const unsigned R = 2, W = 40, H = 30;
    CMedian::CParms p;
    p.env = &env;
    p.radius = float(R);
    p.bilateral = true;
    CMedian::CxParms x(p);
    EXPECT_EQ(CMedian::Choose(x, 16), CMedian::EKernel::Bilateral);
    std::vector<unsigned short> a(W * H, 40000), b(W * H, 32767), da((W - 4) * (H - 4)), db((W - 4) * (H - 4));
    CMedian::View16 av(a.data(), W * 2, 2, W, H), bv(b.data(), W * 2, 2, W, H);
    CMedian::View16 dav(da.data(), (W - 4) * 2, 2, W - 4, H - 4), dbv(db.data(), (W - 4) * 2, 2, W - 4, H - 4);
    ASSERT_EQ(CMedian::Median(p, av, dav, nullptr), 0);
    ASSERT_EQ(CMedian::Median(p, bv, dbv, nullptr), 0);
    EXPECT_EQ(da, db); // 40000 is treated like 32767 (level 255)
    EXPECT_GT(da[10], 30000);
}

} // namespace
