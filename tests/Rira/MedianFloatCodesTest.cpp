// Large square float windows run on 16-bit codes of the floats' places among
// each band's distinct values. The answers must stay those of the float
// kernel the windows ran on before (bit for bit): on the benchmark's kind of
// picture, on bands with more distinct values than codes (run on the float
// kernel itself), across the band boundary, and for the floats whose order is
// easy to get wrong (NaNs, signed zeros, infinities, denormals), where a plain
// sort of each window written here is the reference.
#include "Rira/Median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace CMedian;

namespace {

std::uint32_t Bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The order of floats by their bits: negative below positive, -0 below +0,
// NaNs beyond the infinities on their sign's side.
std::uint32_t Key(float f)
{
    const std::uint32_t b = Bits(f);
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

// The picture of the benchmark: a gradient with noise, 16-bit steps.
std::vector<float> BenchPicture(unsigned w, unsigned h)
{
    std::vector<float> v(std::size_t(w) * h);
    std::mt19937 rng(7);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const unsigned byte = ((x / 16 + y / 12) & 0x7F) + (rng() & 0x3F);
            v[std::size_t(y) * w + x] = float(byte * 256 + (rng() & 0xFF)) / 65536.0f;
        }
    return v;
}

// A picture the size of `like` of floats spread evenly over [-1, 1).
std::vector<float> NoiseLike(const std::vector<float>& like, std::mt19937& rng)
{
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    std::vector<float> noise(like.size());
    for (float& v : noise)
        v = any(rng);
    return noise;
}

CxParms Parms(CMemEnv& env, unsigned R, float pct)
{
    CParms p;
    p.env = &env;
    p.radius = float(R);
    p.percentile = pct;
    return CxParms(p);
}

// The float kernel square windows ran on before the codes (radius 4 to 7:
// the 13-bit kernel).
template <class Kernel = CKernel32x128>
std::vector<float> Before(const CxParms& x, std::vector<float>& src, unsigned W, unsigned H)
{
    std::vector<float> out(std::size_t(W) * H, 7.0f);
    const unsigned R = x.radius, Sw = W + 2 * R;
    View32 s(src.data(), std::ptrdiff_t(Sw) * 4, 4, Sw, H + 2 * R);
    View32 d(out.data(), std::ptrdiff_t(W) * 4, 4, W, H);
    Kernel k(&x);
    EXPECT_EQ(k.Process(s, d, nullptr), 0);
    return out;
}

std::vector<float> Dispatch(unsigned R, float pct, std::vector<float>& src, unsigned W, unsigned H,
                            std::vector<unsigned char>* mask = nullptr, bool compound = false)
{
    std::vector<float> out(std::size_t(W) * H, 9.0f);
    CMemEnv env;
    CParms p;
    p.env = &env;
    p.radius = float(R);
    p.percentile = pct;
    p.compound = compound;
    const unsigned Sw = W + 2 * R;
    View32 s(src.data(), std::ptrdiff_t(Sw) * 4, 4, Sw, H + 2 * R);
    View32 d(out.data(), std::ptrdiff_t(W) * 4, 4, W, H);
    if (mask) {
        View8 m(mask->data(), std::ptrdiff_t(W), 1, W, H);
        EXPECT_EQ(Median(p, s, d, &m), 0);
    } else {
        EXPECT_EQ(Median(p, s, d, nullptr), 0);
    }
    return out;
}

// Equal bit for bit, reporting the first few differences.
void ExpectSameBits(const std::vector<float>& got, const std::vector<float>& want, unsigned W)
{
    ASSERT_EQ(got.size(), want.size());
    int bad = 0;
    for (std::size_t i = 0; i < got.size() && bad < 3; ++i)
        if (Bits(got[i]) != Bits(want[i])) {
            ++bad;
            ADD_FAILURE() << "at (" << i % W << "," << i / W << "): got " << got[i] << " want " << want[i];
        }
}

// The value of the rank the percentile names in each window of a source
// W + 2R wide, the floats ordered by Key.
std::vector<float> SortedWindows(const std::vector<float>& src, unsigned W, unsigned H, unsigned R, float pct)
{
    const unsigned Sw = W + 2 * R, n = (2 * R + 1) * (2 * R + 1);
    const unsigned rank = unsigned(float(n - 1) * pct + 0.5f);
    std::vector<float> want(std::size_t(W) * H);
    std::vector<std::pair<std::uint32_t, float>> win;
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            win.clear();
            for (unsigned dy = 0; dy <= 2 * R; ++dy)
                for (unsigned dx = 0; dx <= 2 * R; ++dx) {
                    const float v = src[std::size_t(y + dy) * Sw + x + dx];
                    win.emplace_back(Key(v), v);
                }
            std::nth_element(win.begin(), win.begin() + rank, win.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            want[std::size_t(y) * W + x] = win[rank].second;
        }
    return want;
}

} // namespace

TEST(MedianFloatCodesTest, BenchPictureAnswersAsBefore)
{
    // 1100 rows: a full band of 1024 rows and a short one
    const unsigned W = 150, H = 1100;
    for (unsigned R : {48u, 63u, 127u}) {
        std::vector<float> src = BenchPicture(W + 2 * R, H + 2 * R);
        for (float pct : {0.0f, 0.3f, 0.5f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "R " << R << " pct " << pct);
            CMemEnv env;
            const CxParms x = Parms(env, R, pct);
            ASSERT_TRUE(x.valid);
            ASSERT_EQ(Choose(x, 32), EKernel::K32x128);
            ExpectSameBits(Dispatch(R, pct, src, W, H), Before(x, src, W, H), W);
        }
    }
}

// A wide picture is coded in bands of fewer rows (here 709 and 51).
TEST(MedianFloatCodesTest, WidePicturesAnswerAsBefore)
{
    const unsigned W = 4100, H = 760, R = 127;
    std::vector<float> src = BenchPicture(W + 2 * R, H + 2 * R);
    CMemEnv env;
    ExpectSameBits(Dispatch(R, 0.5f, src, W, H), Before(Parms(env, R, 0.5f), src, W, H), W);
}

// The first band holds about 300,000 distinct floats (more than 16-bit codes
// can name: it runs on the float kernel), the second about 30,000.
TEST(MedianFloatCodesTest, BandsWithTooManyValuesAnswerAsBefore)
{
    const unsigned W = 140, H = 1030, R = 60;
    std::mt19937 rng(49);
    std::uniform_real_distribution<float> any(-2.0f, 3.0f);
    std::vector<float> src(std::size_t(W + 2 * R) * (H + 2 * R));
    for (float& v : src)
        v = any(rng);
    for (float pct : {0.1f, 0.5f, 0.9f}) {
        SCOPED_TRACE(testing::Message() << "pct " << pct);
        CMemEnv env;
        const CxParms x = Parms(env, R, pct);
        ExpectSameBits(Dispatch(R, pct, src, W, H), Before(x, src, W, H), W);
    }
}

// Square windows ignore the mask and the compound flag on this path too.
TEST(MedianFloatCodesTest, MaskAndCompoundFlagAreIgnored)
{
    const unsigned W = 70, H = 9, R = 50;
    std::vector<float> src = BenchPicture(W + 2 * R, H + 2 * R);
    std::vector<unsigned char> mask(std::size_t(W) * H);
    std::mt19937 rng(3);
    for (auto& m : mask)
        m = (unsigned char)(rng() & 0xFF);
    const std::vector<float> plain = Dispatch(R, 0.5f, src, W, H);
    ExpectSameBits(Dispatch(R, 0.5f, src, W, H, &mask, true), plain, W);
    CMemEnv env;
    ExpectSameBits(plain, Before(Parms(env, R, 0.5f), src, W, H), W);
}

// Floats whose order is easy to get wrong, against each window sorted here.
TEST(MedianFloatCodesTest, SpecialFloatsMatchASortedWindow)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {inf,  -inf, nan,  -nan, 0.0f, -0.0f, std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(), 1.0f, -1.0f};
    // radius 49: 16-column strips over the codes; 64: 32-column strips
    const struct {
        unsigned R, W;
    } cases[] = {{49, 6}, {64, 33}};
    std::mt19937 rng(1849);
    for (const auto& c : cases) {
        for (unsigned trial = 0; trial < 3; ++trial) {
            const unsigned W = c.W, H = 4, R = c.R, Sw = W + 2 * R, Sh = H + 2 * R;
            std::vector<float> src(std::size_t(Sw) * Sh);
            for (float& v : src)
                v = values[rng() % (trial == 0 ? 4 : trial == 1 ? 6 : 12)];
            for (float pct : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << "R " << R << " trial " << trial << " pct " << pct);
                ExpectSameBits(Dispatch(R, pct, src, W, H), SortedWindows(src, W, H, R, pct), W);
            }
        }
    }
}

// The presence kernel's smaller square windows (radius 8 to 47) take the codes
// too: the benchmark's kind of picture and one of signed random floats, at the
// lowest and the highest percentiles and the median.
TEST(MedianFloatCodesTest, SmallerRadiiAnswerAsBefore)
{
    const unsigned W = 150, H = 120;
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    for (unsigned R : {8u, 9u, 23u, 47u}) {
        std::vector<float> bench = BenchPicture(W + 2 * R, H + 2 * R);
        std::vector<float> noise(bench.size());
        for (float& v : noise)
            v = any(rng);
        for (std::vector<float>* src : {&bench, &noise})
            for (float pct : {0.0f, 0.5f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << "R " << R << " pct " << pct << (src == &bench ? " bench" : " noise"));
                CMemEnv env;
                const CxParms x = Parms(env, R, pct);
                ASSERT_TRUE(x.valid);
                ASSERT_EQ(Choose(x, 32), EKernel::K32x128);
                ExpectSameBits(Dispatch(R, pct, *src, W, H), Before(x, *src, W, H), W);
            }
    }
}

// A band of exactly as many distinct floats as there are codes, and one of a
// float more (run on the float kernel itself). Both hold the negative NaN
// whose bits are all set, the lowest float of the order.
TEST(MedianFloatCodesTest, BandsOfAllCodesAndOneMoreAnswerAsBefore)
{
    const unsigned W = 300, H = 250, R = 8, Sw = W + 2 * R, Sh = H + 2 * R;
    for (unsigned distinct : {65536u, 65537u}) {
        std::vector<float> src(std::size_t(Sw) * Sh);
        std::uint32_t allOnes = 0xFFFFFFFFu;
        std::memcpy(&src[0], &allOnes, 4);
        for (unsigned i = 1; i < distinct; ++i) {
            // positive and negative floats, all different
            const std::uint32_t b = (0x3F000000u + i) | (i % 2 ? 0x80000000u : 0u);
            std::memcpy(&src[i], &b, 4);
        }
        std::mt19937 rng(distinct);
        for (std::size_t i = distinct; i < src.size(); ++i)
            src[i] = src[rng() % distinct];
        std::shuffle(src.begin(), src.end(), rng);
        for (float pct : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << distinct << " values, pct " << pct);
            CMemEnv env;
            ExpectSameBits(Dispatch(R, pct, src, W, H), Before(Parms(env, R, pct), src, W, H), W);
        }
    }
}

// Square windows of radius 4 to 7 take the codes as well (the 13-bit kernel
// for a band of too many values), on a picture wider than one 16-bit strip.
TEST(MedianFloatCodesTest, RadiiFourToSevenAnswerAsBefore)
{
    const unsigned W = 61, H = 47;
    std::mt19937 rng(12);
    for (unsigned R : {4u, 5u, 7u}) {
        std::vector<float> bench = BenchPicture(W + 2 * R, H + 2 * R), noise = NoiseLike(bench, rng);
        for (std::vector<float>* src : {&bench, &noise})
            for (float pct : {0.0f, 0.3f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << "R " << R << " pct " << pct << (src == &bench ? " bench" : " noise"));
                CMemEnv env;
                const CxParms x = Parms(env, R, pct);
                ASSERT_TRUE(x.valid);
                ASSERT_EQ(Choose(x, 32), EKernel::K13x9);
                ExpectSameBits(Dispatch(R, pct, *src, W, H), Before<CKernel13x9>(x, *src, W, H), W);
            }
    }
}

TEST(MedianFloatCodesTest, RadiiFourToSevenWithTooManyValuesAnswerAsBefore)
{
    // 250 x 270 source pixels of distinct floats: more than the codes name
    const unsigned W = 240, H = 260, R = 5;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> any(-2.0f, 3.0f);
    std::vector<float> src(std::size_t(W + 2 * R) * (H + 2 * R));
    for (float& v : src)
        v = any(rng);
    CMemEnv env;
    ExpectSameBits(Dispatch(R, 0.5f, src, W, H), Before<CKernel13x9>(Parms(env, R, 0.5f), src, W, H), W);
}

// Pictures of 2^-16 steps are coded by the step; one float that is not such a
// step (a negative zero, 1.0, a step and a bit, a negative step, a NaN) sends
// its band to the coding by place. The answers stay the float kernel's, with
// the lowest and highest steps 0 and 65535 x 2^-16 among the values.
TEST(MedianFloatCodesTest, StepPicturesAndOneOtherFloatAnswerAsBefore)
{
    const unsigned W = 40, H = 30, R = 9, Sw = W + 2 * R, Sh = H + 2 * R;
    const float others[] = {-0.0f, 1.0f, 0.5f + 1.0f / 1048576.0f, -1.0f / 65536.0f,
                            std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 rng(216);
    std::vector<float> steps(std::size_t(Sw) * Sh);
    for (float& v : steps) {
        const unsigned pick = rng() % 4;
        v = float(pick == 0 ? 0u : pick == 1 ? 65535u : rng() & 0xFFFF) / 65536.0f;
    }
    // a place read eight floats at a time, and the last of a row (read alone)
    const std::size_t places[] = {std::size_t(Sh / 2) * Sw + Sw / 2, std::size_t(Sh / 2 + 1) * Sw - 1};
    for (int other = -1; other < int(std::size(others)); ++other)
        for (std::size_t place : places) {
            std::vector<float> src = steps;
            if (other >= 0)
                src[place] = others[other];
            for (float pct : {0.0f, 0.5f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << "other " << other << " at " << place << " pct " << pct);
                CMemEnv env;
                ExpectSameBits(Dispatch(R, pct, src, W, H), Before(Parms(env, R, pct), src, W, H), W);
            }
        }
}

// Square windows of radius 1 to 3 take the codes too, by step and by place;
// both answer as before, with the mask and the compound flag ignored.
TEST(MedianFloatCodesTest, RadiiOneToThreeAnswerAsBefore)
{
    const unsigned W = 37, H = 23;
    std::mt19937 rng(13);
    for (unsigned R : {1u, 2u, 3u}) {
        std::vector<float> bench = BenchPicture(W + 2 * R, H + 2 * R), noise = NoiseLike(bench, rng);
        std::vector<unsigned char> mask(std::size_t(W) * H);
        for (auto& m : mask)
            m = (unsigned char)rng();
        for (std::vector<float>* src : {&bench, &noise})
            for (float pct : {0.0f, 0.5f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << "R " << R << " pct " << pct << (src == &bench ? " bench" : " noise"));
                CMemEnv env;
                const CxParms x = Parms(env, R, pct);
                ASSERT_TRUE(x.valid);
                ASSERT_EQ(Choose(x, 32), EKernel::K13x9C);
                const std::vector<float> want = Before<CKernel13x9C>(x, *src, W, H);
                ExpectSameBits(Dispatch(R, pct, *src, W, H), want, W);
                ExpectSameBits(Dispatch(R, pct, *src, W, H, &mask, true), want, W);
            }
    }
}

// The answers' codes pass through the first half of each destination row: a
// destination whose rows are longer than the picture answers as the float
// kernel does, over two row bands (the second starts at row 1024) and both
// codings (steps of 2^-16; 8192 values, negative ones among them, by place),
// and keeps the floats past each row's end.
TEST(MedianFloatCodesTest, LongerDestinationRowsAnswerAsBefore)
{
    const unsigned W = 70, H = 1030, R = 8, row = W + 3;
    std::mt19937 rng(5150);
    const std::vector<float> steps = BenchPicture(W + 2 * R, H + 2 * R);
    std::vector<float> places(steps.size());
    for (float& v : places)
        v = float(int(rng() % 8192) - 4096) / 1000.0f;
    for (const std::vector<float>& picture : {steps, places}) {
        std::vector<float> src = picture;
        CMemEnv env;
        const CxParms x = Parms(env, R, 0.5f);
        ASSERT_TRUE(x.valid);
        ASSERT_EQ(Choose(x, 32), EKernel::K32x128);
        std::vector<float> out(std::size_t(row) * H, -3.0f);
        CParms p;
        p.env = &env;
        p.radius = float(R);
        View32 s(src.data(), std::ptrdiff_t(W + 2 * R) * 4, 4, W + 2 * R, H + 2 * R);
        View32 d(out.data(), std::ptrdiff_t(row) * 4, 4, W, H);
        ASSERT_EQ(Median(p, s, d, nullptr), 0);
        std::vector<float> got(std::size_t(W) * H);
        unsigned changed = 0;
        for (unsigned y = 0; y < H; ++y) {
            const float* line = out.data() + std::size_t(y) * row;
            std::copy_n(line, W, got.begin() + std::ptrdiff_t(std::size_t(y) * W));
            for (unsigned i = W; i < row; ++i)
                changed += Bits(line[i]) != Bits(-3.0f);
        }
        ExpectSameBits(got, Before(x, src, W, H), W);
        EXPECT_EQ(changed, 0u);
    }
}

// Destinations smaller than a strip (one pixel, one column, one row) under
// windows far larger than themselves: steps of 2^-16 (coded by the step), the
// same with one special float among them, and special floats alone.
TEST(MedianFloatCodesTest, SmallDestinationsUnderLargeWindowsMatchASort)
{
    const float values[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                            0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 1.0f, -1.0f};
    const struct {
        unsigned W, H;
    } sizes[] = {{1, 1}, {1, 5}, {5, 1}, {17, 2}};
    std::mt19937 rng(2317);
    for (unsigned R : {23u, 64u, 127u})
        for (const auto& sz : sizes)
            for (unsigned kind = 0; kind < 3; ++kind) {
                const unsigned W = sz.W, H = sz.H, Sw = W + 2 * R, Sh = H + 2 * R;
                std::vector<float> src(std::size_t(Sw) * Sh);
                for (float& v : src)
                    v = kind == 2 ? values[rng() % 9] : float(rng() & 0xFFFF) / 65536.0f;
                if (kind == 1)
                    src[rng() % src.size()] = values[rng() % 9];
                for (float pct : {0.0f, 0.5f, 1.0f}) {
                    SCOPED_TRACE(testing::Message() << "R " << R << " " << W << "x" << H << " kind " << kind
                                                    << " pct " << pct);
                    ExpectSameBits(Dispatch(R, pct, src, W, H), SortedWindows(src, W, H, R, pct), W);
                }
            }
}
