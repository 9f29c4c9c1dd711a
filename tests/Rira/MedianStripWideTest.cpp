// The 16-bit strip kernels against the rank kernels the square windows ran on
// before them: both filter the same images and must agree bit for bit, over
// sizes around the strip widths, every radius class, percentiles, value
// patterns crossing the bins of each level, tile limits and threads.
#include "Rira/Median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace CMedian;

namespace {

enum class Fill { Random, Noisy, Extremes, Constant, Edges, Smooth, Ramp, Jump, Bench };

const char* FillName(Fill f)
{
    switch (f) {
    case Fill::Random: return "random";
    case Fill::Noisy: return "noisy";
    case Fill::Extremes: return "extremes";
    case Fill::Constant: return "constant";
    case Fill::Edges: return "bin edges";
    case Fill::Smooth: return "smooth";
    case Fill::Ramp: return "ramp";
    case Fill::Jump: return "jump";
    case Fill::Bench: return "benchmark picture";
    }
    return "?";
}

std::vector<unsigned short> Make(Fill f, unsigned w, unsigned h, std::mt19937& rng)
{
    std::vector<unsigned short> v(std::size_t(w) * h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            unsigned short& p = v[std::size_t(y) * w + x];
            switch (f) {
            case Fill::Random: p = (unsigned short)(rng() & 0xFFFF); break;
            case Fill::Noisy: p = (unsigned short)(30000 + (x % 37) * 40 + (rng() & 0x3FF)); break;
            case Fill::Extremes: p = (rng() % 3) ? 65535 : 0; break;
            case Fill::Constant: p = 65535; break;
            // values on both sides of the 16- and 256-value bins
            case Fill::Edges: p = (unsigned short)(255 + rng() % 3 + (rng() % 2) * 256 + (rng() % 2) * 15); break;
            // a photograph-like gradient with a little noise
            case Fill::Smooth: p = (unsigned short)((x * 97 + y * 61) % 40000 + (rng() & 0x3F)); break;
            // rows climbing through every bin of both levels, wrapping once
            case Fill::Ramp: p = (unsigned short)(y * 1201 + x * 3 + (rng() & 7)); break;
            // low values above, high below: the answers leap across the range
            case Fill::Jump: p = (unsigned short)((y < h / 2 ? 100 : 60000) + (rng() & 0xFF)); break;
            // the benchmark's picture: a sawtooth gradient with 64 levels of
            // noise in the high byte and any low byte, the answers of
            // neighbouring columns hundreds of values apart
            case Fill::Bench:
                p = (unsigned short)((((x / 16 + y / 12) & 0x7F) + (rng() & 0x3F)) * 256 + (rng() & 0xFF));
                break;
            }
        }
    return v;
}

// The kernel the square windows ran on before the strip kernels.
std::vector<unsigned short> Before(const CxParms& x, std::vector<unsigned short>& src, unsigned W, unsigned H)
{
    std::vector<unsigned short> out(std::size_t(W) * H, 7);
    const unsigned R = x.radius, Sw = W + 2 * R, Sh = H + 2 * R;
    View16 s(src.data(), std::ptrdiff_t(Sw) * 2, 2, Sw, Sh);
    View16 d(out.data(), std::ptrdiff_t(W) * 2, 2, W, H);
    if (R >= 8) {
        CKernel16x128 k(&x);
        EXPECT_EQ(k.Process(s, d, nullptr), 0);
    } else if (R >= 4) {
        CKernel13x9 k(&x);
        EXPECT_EQ(k.Process(s, d, nullptr), 0);
    } else {
        CKernel13x9C k(&x);
        EXPECT_EQ(k.Process(s, d, nullptr), 0);
    }
    return out;
}

template <class K>
std::vector<unsigned short> Strip(const CxParms& x, std::vector<unsigned short>& src, unsigned W, unsigned H)
{
    std::vector<unsigned short> out(std::size_t(W) * H, 9);
    const unsigned R = x.radius, Sw = W + 2 * R, Sh = H + 2 * R;
    View16 s(src.data(), std::ptrdiff_t(Sw) * 2, 2, Sw, Sh);
    View16 d(out.data(), std::ptrdiff_t(W) * 2, 2, W, H);
    K k(&x);
    EXPECT_EQ(k.Process(s, d, nullptr), 0);
    return out;
}

// The value of the rank the percentile names in each window, by sorting the
// window's pixels.
std::vector<unsigned short> Sorted(const std::vector<unsigned short>& src, unsigned W, unsigned H, unsigned R, float pct)
{
    const unsigned D = 2 * R + 1, Sw = W + 2 * R;
    const unsigned rank = unsigned(float(D * D - 1) * pct + 0.5f);
    std::vector<unsigned short> out(std::size_t(W) * H), win(std::size_t(D) * D);
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            for (unsigned dy = 0; dy < D; ++dy)
                std::copy_n(src.begin() + std::ptrdiff_t(std::size_t(y + dy) * Sw + x), D, win.begin() + dy * D);
            std::nth_element(win.begin(), win.begin() + rank, win.end());
            out[std::size_t(y) * W + x] = win[rank];
        }
    return out;
}

} // namespace

// Taller pictures than the table below: each strip's cursors walk over many
// rows, up and down through both levels' bins (ramps, a leap from the lowest
// to the highest values, bin edges), against a sort of every window.
TEST(MedianStripWideTest, TallPicturesMatchASortOfEachWindow)
{
    const struct {
        unsigned R, W, H;
    } cases[] = {{4, 100, 40}, {8, 131, 30}, {23, 100, 20}, {31, 70, 8},
                 {32, 70, 8},   {47, 100, 8}, {64, 100, 5},   {127, 100, 3}};
    std::mt19937 rng(3301);
    for (const auto& c : cases)
        for (Fill f : {Fill::Smooth, Fill::Noisy, Fill::Edges, Fill::Extremes, Fill::Ramp, Fill::Jump, Fill::Bench}) {
            std::vector<unsigned short> src = Make(f, c.W + 2 * c.R, c.H + 2 * c.R, rng);
            for (float pct : {0.0f, 0.5f, 1.0f, float(rng() % 1000) / 999.0f}) {
                CMemEnv env;
                CParms p;
                p.env = &env;
                p.radius = float(c.R);
                p.percentile = pct;
                CxParms x(p);
                ASSERT_TRUE(x.valid);
                SCOPED_TRACE(testing::Message() << "R " << c.R << " " << c.W << "x" << c.H << " " << FillName(f)
                                                << " pct " << pct);
                const std::vector<unsigned short> want = Sorted(src, c.W, c.H, c.R, pct);
                EXPECT_EQ(Strip<CKernel16S16>(x, src, c.W, c.H), want);
                EXPECT_EQ(Strip<CKernel16S32>(x, src, c.W, c.H), want);
                EXPECT_EQ(Strip<CKernel16S48>(x, src, c.W, c.H), want);
                EXPECT_EQ(Strip<CKernel16S96>(x, src, c.W, c.H), want);
            }
        }
}

TEST(MedianStripWideTest, EachStripWidthAgreesWithTheRankKernels)
{
    const unsigned radii[] = {3, 4, 7, 8, 23, 24, 47, 48, 50, 63, 64, 127};
    const float percentiles[] = {0.0f, 0.3f, 0.5f, 1.0f};
    std::mt19937 rng(4916);
    for (unsigned R : radii) {
        // widths below, at and past each strip width (a last strip overlapping)
        for (unsigned W : {17u, 50u, 97u, 131u}) {
            const unsigned H = R >= 47 ? 3 : 9;
            for (Fill f : {Fill::Random, Fill::Noisy, Fill::Extremes, Fill::Constant, Fill::Edges, Fill::Smooth}) {
                std::vector<unsigned short> src = Make(f, W + 2 * R, H + 2 * R, rng);
                const float pct = percentiles[rng() % 4];
                CMemEnv env;
                CParms p;
                p.env = &env;
                p.radius = float(R);
                p.percentile = pct;
                CxParms x(p);
                ASSERT_TRUE(x.valid);
                SCOPED_TRACE(testing::Message() << "R " << R << " W " << W << " " << FillName(f) << " pct " << pct);
                const std::vector<unsigned short> want = Before(x, src, W, H);
                EXPECT_EQ(Strip<CKernel16S16>(x, src, W, H), want);
                EXPECT_EQ(Strip<CKernel16S32>(x, src, W, H), want);
                EXPECT_EQ(Strip<CKernel16S48>(x, src, W, H), want);
                EXPECT_EQ(Strip<CKernel16S96>(x, src, W, H), want);
            }
        }
    }
}

// Through the entry point: the dispatch's kernel for every square radius of
// the strip range, with a mask and the compound flag (square windows ignore
// both), small tiles and several threads.
TEST(MedianStripWideTest, DispatchAgreesUnderTilesAndThreads)
{
    std::mt19937 rng(77);
    for (unsigned R : {3u, 5u, 16u, 24u, 40u, 48u, 63u, 64u, 90u}) {
        for (unsigned limit : {0u, 20u}) {
            const unsigned W = 100 + rng() % 40, H = 5 + rng() % 6;
            std::vector<unsigned short> src = Make(Fill(rng() % 6), W + 2 * R, H + 2 * R, rng);
            std::vector<unsigned char> mask(std::size_t(W) * H);
            for (auto& m : mask)
                m = (unsigned char)rng();
            CMemEnv env;
            CParms p;
            p.env = &env;
            p.radius = float(R) + 0.25f;
            p.percentile = float(rng() % 1000) / 999.0f;
            p.compound = (rng() & 1) != 0;
            CxParms x(p);
            SCOPED_TRACE(testing::Message() << "R " << R << " limit " << limit << " " << KernelName(Choose(x, 16)));
            const std::vector<unsigned short> want = Before(x, src, W, H);
            std::vector<unsigned short> got(std::size_t(W) * H, 3);
            const unsigned Sw = W + 2 * R;
            View16 s(src.data(), std::ptrdiff_t(Sw) * 2, 2, Sw, H + 2 * R);
            View16 d(got.data(), std::ptrdiff_t(W) * 2, 2, W, H);
            View8 m(mask.data(), std::ptrdiff_t(W), 1, W, H);
            CKernel::SetTileLimit(limit, limit ? 4 : 0);
            CKernel::SetThreads(3);
            const int code = Median(p, s, d, &m);
            CKernel::SetTileLimit(0, 0);
            CKernel::SetThreads(1);
            ASSERT_EQ(code, 0);
            EXPECT_EQ(got, want);
        }
    }
}

// Through the entry point, destinations smaller than a strip (one pixel, one
// column, one row) under windows far larger than themselves, against a sort
// of every window.
TEST(MedianStripWideTest, SmallDestinationsUnderLargeWindowsMatchASort)
{
    const struct {
        unsigned W, H;
    } sizes[] = {{1, 1}, {1, 6}, {6, 1}, {17, 2}, {33, 1}};
    std::mt19937 rng(1723);
    for (unsigned R : {23u, 47u, 64u, 127u})
        for (const auto& sz : sizes)
            for (Fill f : {Fill::Random, Fill::Extremes, Fill::Edges, Fill::Constant}) {
                const unsigned W = sz.W, H = sz.H, Sw = W + 2 * R, Sh = H + 2 * R;
                std::vector<unsigned short> src = Make(f, Sw, Sh, rng);
                for (float pct : {0.0f, 0.5f, 1.0f, float(rng() % 1000) / 999.0f}) {
                    CMemEnv env;
                    CParms p;
                    p.env = &env;
                    p.radius = float(R);
                    p.percentile = pct;
                    SCOPED_TRACE(testing::Message() << "R " << R << " " << W << "x" << H << " " << FillName(f)
                                                    << " pct " << pct);
                    std::vector<unsigned short> got(std::size_t(W) * H, 5);
                    View16 s(src.data(), std::ptrdiff_t(Sw) * 2, 2, Sw, Sh);
                    View16 d(got.data(), std::ptrdiff_t(W) * 2, 2, W, H);
                    ASSERT_EQ(Median(p, s, d, nullptr), 0);
                    EXPECT_EQ(got, Sorted(src, W, H, R, pct));
                }
            }
}
