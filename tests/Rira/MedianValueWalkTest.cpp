// The 16-bit value walk against the rank transform it replaces: both run the
// same kernel on the same tiles and must agree bit for bit.
#include "Rira/Median.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace CMedian;

namespace {

enum class Fill { Random, Noisy, Extremes, Constant, Stairs };

std::vector<unsigned short> Make(Fill f, std::size_t n, std::mt19937& rng)
{
    std::vector<unsigned short> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (f) {
        case Fill::Random: v[i] = (unsigned short)(rng() & 0xFFFF); break;
        case Fill::Noisy: v[i] = (unsigned short)(30000 + (i % 37) * 40 + (rng() & 0x3FF)); break;
        case Fill::Extremes: v[i] = (rng() & 1) ? 65535 : 0; break;
        case Fill::Constant: v[i] = 65535; break;
        // runs crossing the 16- and 256-value bin edges
        case Fill::Stairs: v[i] = (unsigned short)(255 + (rng() % 3) * 1 + (rng() % 2) * 256 + (rng() % 2) * 15); break;
        }
    }
    return v;
}

struct Outcome {
    EKernel kind;
    std::vector<unsigned short> out;
};

// Runs the rank kernel `kind` (square windows from radius 5 run on the strip
// kernels in the dispatch, so the kernel is named, not chosen).
Outcome Filter(CParms p, EKernel kind, std::vector<unsigned short>& src, unsigned W, unsigned H,
               std::vector<unsigned char>* mask, bool ranked)
{
    CxParms x(p);
    Outcome r{kind, std::vector<unsigned short>(std::size_t(W) * H, 1)};
    const unsigned R = x.radius, Sw = W + 2 * R, Sh = H + 2 * R;
    View16 s(src.data(), std::ptrdiff_t(Sw) * 2, 2, Sw, Sh);
    View16 d(r.out.data(), std::ptrdiff_t(W) * 2, 2, W, H);
    View8 m(mask ? mask->data() : nullptr, std::ptrdiff_t(W), 1, W, H);
    auto go = [&](CRankKernel& k) {
        k.rankedReference = ranked;
        EXPECT_EQ(k.Process(s, d, mask ? &m : nullptr), 0);
    };
    switch (r.kind) {
    case EKernel::K13x9: {
        CKernel13x9 k(&x);
        go(k);
        break;
    }
    case EKernel::K13x9C: {
        CKernel13x9C k(&x);
        go(k);
        break;
    }
    case EKernel::K16C: {
        CKernel16C k(&x);
        go(k);
        break;
    }
    default: ADD_FAILURE() << "not a rank kernel: " << KernelName(r.kind);
    }
    return r;
}

} // namespace

TEST(MedianValueWalkTest, SameAnswersAsTheRankTransform)
{
    struct Shape {
        float radius;
        bool circular, compound;
        EKernel want;
    };
    const Shape shapes[] = {
        {1, false, false, EKernel::K13x9C}, {3, false, false, EKernel::K13x9C}, {5, false, false, EKernel::K13x9},
        {7, false, false, EKernel::K13x9},  {4, true, false, EKernel::K13x9C},  {9, true, true, EKernel::K13x9C},
        {30, true, false, EKernel::K16C},   {26, true, true, EKernel::K16C},
    };
    const float percentiles[] = {0.0f, 0.125f, 0.5f, 0.875f, 1.0f};
    std::mt19937 rng(49);
    for (const Shape& sh : shapes) {
        for (Fill f : {Fill::Random, Fill::Noisy, Fill::Extremes, Fill::Constant, Fill::Stairs}) {
            for (float pct : percentiles) {
                CMemEnv env;
                CParms p;
                p.env = &env;
                p.radius = sh.radius;
                p.circular = sh.circular;
                p.compound = sh.compound;
                p.percentile = pct;
                const unsigned W = 23, H = 11, R = unsigned(sh.radius);
                std::vector<unsigned short> src = Make(f, std::size_t(W + 2 * R) * (H + 2 * R), rng);
                std::vector<unsigned char> mask(std::size_t(W) * H);
                for (auto& m : mask)
                    m = (unsigned char)((rng() % 4 == 0) ? 0 : rng() & 0xFF);
                std::vector<unsigned char>* mp = sh.compound ? &mask : nullptr;
                const Outcome walked = Filter(p, sh.want, src, W, H, mp, false);
                const Outcome ranked = Filter(p, sh.want, src, W, H, mp, true);
                SCOPED_TRACE(testing::Message() << "radius " << sh.radius << " fill " << int(f) << " pct " << pct);
                ASSERT_EQ(walked.out, ranked.out);
            }
        }
    }
}

// Square windows of radius 1 to 3 take eight windows at a time: every rank
// of each side, widths of one group of eight and of a last group overlapping
// the one before, single rows, and values at the ends of the range and at
// the bin edges, all against the rank transform.
TEST(MedianValueWalkTest, SmallSquaresAtEveryRankAgreeWithTheRankTransform)
{
    std::mt19937 rng(1213);
    for (unsigned R : {1u, 2u, 3u}) {
        const unsigned n = (2 * R + 1) * (2 * R + 1);
        for (unsigned rank = 0; rank < n; ++rank) {
            CMemEnv env;
            CParms p;
            p.env = &env;
            p.radius = float(R);
            p.percentile = float(rank) / float(n - 1);
            ASSERT_EQ(CxParms(p).rank, rank);
            for (unsigned W : {8u, 9u, 15u, 17u, 40u}) {
                const unsigned H = 1 + rng() % 6;
                const Fill f = Fill(rng() % 5);
                std::vector<unsigned short> src = Make(f, std::size_t(W + 2 * R) * (H + 2 * R), rng);
                SCOPED_TRACE(testing::Message() << "R " << R << " rank " << rank << " W " << W << " H " << H
                                                << " fill " << int(f));
                const Outcome walked = Filter(p, EKernel::K13x9C, src, W, H, nullptr, false);
                const Outcome ranked = Filter(p, EKernel::K13x9C, src, W, H, nullptr, true);
                ASSERT_EQ(walked.out, ranked.out);
            }
        }
    }
}

// Through the entry point with small tiles and threads.
TEST(MedianValueWalkTest, SmallSquaresUnderTilesAndThreads)
{
    std::mt19937 rng(31);
    for (unsigned R : {1u, 2u, 3u}) {
        const unsigned W = 53, H = 29, Sw = W + 2 * R, Sh = H + 2 * R;
        std::vector<unsigned short> src = Make(Fill::Random, std::size_t(Sw) * Sh, rng);
        CMemEnv env;
        CParms p;
        p.env = &env;
        p.radius = float(R);
        p.percentile = 0.5f;
        const Outcome want = Filter(p, EKernel::K13x9C, src, W, H, nullptr, true);
        View16 s(src.data(), std::ptrdiff_t(Sw) * 2, 2, Sw, Sh);
        std::vector<unsigned short> got(std::size_t(W) * H, 5);
        View16 d(got.data(), std::ptrdiff_t(W) * 2, 2, W, H);
        CKernel::SetTileLimit(12, 5);
        CKernel::SetThreads(3);
        const int code = Median(p, s, d, nullptr);
        CKernel::SetTileLimit(0, 0);
        CKernel::SetThreads(1);
        ASSERT_EQ(code, 0);
        EXPECT_EQ(got, want.out) << "R " << R;
    }
}
