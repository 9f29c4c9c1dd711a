// The 16-bit square-window median through the dispatch against a plain sort
// of every window: random and degenerate images of several sizes, radii from
// 0 to 127 (windows far larger than the image included), one-pixel images,
// all-equal images and the extreme values 0 and 65535, and percentiles whose
// rank falls on a half (rounded up).
#include "Rira/Median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace CMedian;

namespace {

enum class Fill { Random, Equal, Extremes, TwoValues, ByteEdges };

const char* FillName(Fill f)
{
    switch (f) {
    case Fill::Random: return "random";
    case Fill::Equal: return "all equal";
    case Fill::Extremes: return "0 and 65535";
    case Fill::TwoValues: return "two close values";
    case Fill::ByteEdges: return "values around the byte boundaries";
    }
    return "?";
}

std::vector<unsigned short> Make(Fill f, unsigned w, unsigned h, std::mt19937& rng)
{
    std::vector<unsigned short> v(std::size_t(w) * h);
    const unsigned short same = (unsigned short)(rng() % 3 == 0 ? 0 : (rng() % 2 ? 65535 : rng() & 0xFFFF));
    for (auto& p : v) {
        switch (f) {
        case Fill::Random: p = (unsigned short)(rng() & 0xFFFF); break;
        case Fill::Equal: p = same; break;
        case Fill::Extremes: p = (rng() % 2) ? 65535 : 0; break;
        case Fill::TwoValues: p = (unsigned short)(40000 + rng() % 2); break;
        case Fill::ByteEdges: p = (unsigned short)((rng() % 256) * 256 + (rng() % 2 ? 255 : 0)); break;
        }
    }
    return v;
}

// The window's value at the rank the percentile names: (count - 1) x
// percentile rounded half up, counted from the smallest value.
std::vector<unsigned short> Sorted(const std::vector<unsigned short>& src, unsigned Sw, unsigned W, unsigned H,
                                   unsigned R, float pct)
{
    std::vector<unsigned short> out(std::size_t(W) * H), win;
    const unsigned D = 2 * R + 1;
    const unsigned rank = unsigned(float(D * D - 1) * pct + 0.5f);
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            win.clear();
            for (unsigned dy = 0; dy < D; ++dy)
                for (unsigned dx = 0; dx < D; ++dx)
                    win.push_back(src[std::size_t(y + dy) * Sw + x + dx]);
            std::sort(win.begin(), win.end());
            out[std::size_t(y) * W + x] = win[rank];
        }
    return out;
}

std::vector<unsigned short> Filtered(std::vector<unsigned short>& src, unsigned W, unsigned H, unsigned R, float pct,
                                     int& code)
{
    const unsigned Sw = W + 2 * R, Sh = H + 2 * R;
    std::vector<unsigned short> out(std::size_t(W) * H, 12345);
    View16 s(src.data(), std::ptrdiff_t(Sw) * 2, 2, Sw, Sh);
    View16 d(out.data(), std::ptrdiff_t(W) * 2, 2, W, H);
    CMemEnv env;
    CParms p;
    p.env = &env;
    p.radius = float(R);
    p.percentile = pct;
    code = Median(p, s, d, nullptr);
    return out;
}

} // namespace

TEST(MedianWideSortTest, SquareWindowsMatchASortOfEachWindow)
{
    struct Size {
        unsigned w, h;
    };
    const unsigned radii[] = {0, 1, 2, 3, 4, 5, 8, 16, 23, 24, 47, 48, 127};
    std::mt19937 rng(4901);
    for (unsigned R : radii) {
        // large windows on small images only: the reference sorts every window
        const std::vector<Size> sizes = R >= 40 ? std::vector<Size>{{1, 1}, {3, 2}}
                                                : std::vector<Size>{{1, 1}, {2, 3}, {17, 4}, {35, 2}};
        for (Size sz : sizes)
            for (Fill f : {Fill::Random, Fill::Equal, Fill::Extremes, Fill::TwoValues, Fill::ByteEdges}) {
                const unsigned Sw = sz.w + 2 * R, Sh = sz.h + 2 * R;
                std::vector<unsigned short> src = Make(f, Sw, Sh, rng);
                for (float pct : {0.0f, 0.5f, 1.0f, float(rng() % 1000) / 999.0f}) {
                    SCOPED_TRACE(testing::Message() << "R " << R << " " << sz.w << "x" << sz.h << " " << FillName(f)
                                                    << " pct " << pct);
                    int code = -1;
                    const std::vector<unsigned short> got = Filtered(src, sz.w, sz.h, R, pct, code);
                    ASSERT_EQ(code, 0);
                    ASSERT_EQ(got, Sorted(src, Sw, sz.w, sz.h, R, pct));
                }
            }
    }
}

// A 3x3 window holding 1..9: the ranks of a few percentiles by hand, the
// half-way ones rounded up (8 x 1/16 = 0.5 gives rank 1, 8 x 0.3125 = 2.5
// gives rank 3).
TEST(MedianWideSortTest, RanksOfAThreeByThreeWindow)
{
    const struct {
        float pct;
        unsigned short want;
    } cases[] = {{0.0f, 1}, {0.0625f, 2}, {0.3125f, 4}, {0.5f, 5}, {0.9375f, 9}, {1.0f, 9}};
    for (const auto& c : cases) {
        std::vector<unsigned short> src = {9, 4, 7, 1, 5, 8, 3, 6, 2};
        int code = -1;
        EXPECT_EQ(Filtered(src, 1, 1, 1, c.pct, code), std::vector<unsigned short>{c.want}) << "pct " << c.pct;
        EXPECT_EQ(code, 0);
    }
}
