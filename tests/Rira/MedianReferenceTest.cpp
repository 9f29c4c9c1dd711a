// Median filters against a brute-force reference: every window is built
// from the support rule, sorted, and the value at the defined rank taken.
#include "Rira/Median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace CMedian;

namespace {

enum class Shape { Square, Disc, Compound };
enum class Pattern { Random, Constant, TwoValued, Extreme };

const char* ShapeName(Shape s)
{
    return s == Shape::Square ? "square" : s == Shape::Disc ? "disc" : "compound";
}
const char* PatternName(Pattern p)
{
    switch (p) {
    case Pattern::Random: return "random";
    case Pattern::Constant: return "constant";
    case Pattern::TwoValued: return "two-valued";
    case Pattern::Extreme: return "extreme";
    }
    return "?";
}

template <class T>
struct Image {
    unsigned w = 0, h = 0;
    std::vector<T> px;
    T& at(unsigned x, unsigned y) { return px[std::size_t(y) * w + x]; }
    const T& at(unsigned x, unsigned y) const { return px[std::size_t(y) * w + x]; }
};

// Sort key: plain value for integers, total order of bit patterns for floats.
std::uint32_t Key(unsigned char v) { return v; }
std::uint32_t Key(unsigned short v) { return v; }
std::uint32_t Key(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}
template <class T>
T FromKey(std::uint32_t k);
template <>
unsigned char FromKey<unsigned char>(std::uint32_t k) { return (unsigned char)k; }
template <>
unsigned short FromKey<unsigned short>(std::uint32_t k) { return (unsigned short)k; }
template <>
float FromKey<float>(std::uint32_t k)
{
    const std::uint32_t b = (k & 0x80000000u) ? (k & 0x7FFFFFFFu) : ~k;
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

template <class T>
bool SameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
T Pick(Pattern p, std::mt19937& rng);

template <>
unsigned char Pick<unsigned char>(Pattern p, std::mt19937& rng)
{
    switch (p) {
    case Pattern::Random: return (unsigned char)(rng() & 0xFF);
    case Pattern::Constant: return 77;
    case Pattern::TwoValued: return (rng() & 1) ? 200 : 10;
    case Pattern::Extreme: return (rng() % 3) ? 255 : 0;
    }
    return 0;
}

template <>
unsigned short Pick<unsigned short>(Pattern p, std::mt19937& rng)
{
    switch (p) {
    case Pattern::Random: return (unsigned short)(rng() & 0xFFFF);
    case Pattern::Constant: return 4321;
    case Pattern::TwoValued: return (rng() & 1) ? 200 : 100;
    case Pattern::Extreme: return (rng() % 3) ? 65535 : 0;
    }
    return 0;
}

template <>
float Pick<float>(Pattern p, std::mt19937& rng)
{
    switch (p) {
    case Pattern::Random: return std::uniform_real_distribution<float>(-0.5f, 1.5f)(rng);
    case Pattern::Constant: return 0.25f;
    case Pattern::TwoValued: return (rng() & 1) ? 0.75f : -0.0f;
    case Pattern::Extreme: {
        static const float v[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                                  0.0f, -0.0f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::denorm_min(), 1.0f};
        return v[rng() % 10];
    }
    }
    return 0;
}

unsigned RankOf(unsigned count, float pct)
{
    return unsigned(float(count - 1) * pct + 0.5f);
}

// Half-widths of the rows dy = -r..r of a disc whose squared radius is s.
std::vector<int> DiscRows(unsigned r, unsigned s)
{
    std::vector<int> hw(2 * r + 1);
    for (int i = -int(r); i <= int(r); ++i)
        hw[std::size_t(i + int(r))] = int(std::sqrt(float(s - unsigned(i * i))));
    return hw;
}

const float kPercentiles[] = {0.0f, 0.3f, 0.5f, 1.0f};
thread_local const float* gPercentiles = kPercentiles;

// Reference of one image for the four percentiles. `fade`: compound results
// are pulled toward the centre pixel where a level's disc was enlarged.
template <class T>
std::vector<std::vector<T>> Reference(const Image<T>& src, unsigned W, unsigned H, float radius, Shape shape,
                                      const Image<unsigned char>& mask, bool fade)
{
    const unsigned R = unsigned(radius);
    std::vector<std::vector<T>> out(4, std::vector<T>(std::size_t(W) * H));
    std::vector<int> rows;
    if (shape == Shape::Square) {
        rows.assign(2 * R + 1, int(R));
    } else {
        unsigned r2 = unsigned(radius * radius);
        rows = DiscRows(R, std::max(r2, 2u));
        rows[R] = int(R);
    }
    std::vector<std::uint32_t> win;
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            const int cx = int(x + R), cy = int(y + R);
            std::vector<int> lr = rows;
            unsigned m = 255, fadeBy = 0;
            // with a radius below 1 the window is the pixel itself, whatever
            // the mask says: the source has no margin for a larger disc
            if (shape == Shape::Compound && R > 0) {
                m = mask.at(x, y);
                float t = (float(m * m) / 65025.0f) * radius;
                if (t < 1.4142f) {
                    const float f = (1.4142f - t) * 180.313965f;
                    fadeBy = f >= 255.0f ? 255 : unsigned(f);
                    t = 1.4142f;
                }
                const unsigned r = unsigned(t);
                lr = DiscRows(r, unsigned(t * t));
            }
            const int r = int(lr.size() / 2);
            win.clear();
            for (int dy = -r; dy <= r; ++dy) {
                const int hw = lr[std::size_t(dy + r)];
                for (int dx = -hw; dx <= hw; ++dx)
                    win.push_back(Key(src.at(unsigned(cx + dx), unsigned(cy + dy))));
            }
            const T c = src.at(unsigned(cx), unsigned(cy));
            for (int p = 0; p < 4; ++p) {
                const unsigned k = RankOf(unsigned(win.size()), gPercentiles[p]);
                std::nth_element(win.begin(), win.begin() + k, win.end());
                T v = FromKey<T>(win[k]);
                if (shape == Shape::Compound && R > 0 && m == 0) {
                    v = c;
                } else if (shape == Shape::Compound && R > 0 && fade && fadeBy) {
                    const int iv = int(v);
                    v = T(iv + (((int(c) - iv) * int(fadeBy)) >> 8));
                }
                out[std::size_t(p)][std::size_t(y) * W + x] = v;
            }
        }
    return out;
}

// The reference for one percentile.
template <class T>
std::vector<T> ReferenceAt(const Image<T>& src, unsigned W, unsigned H, float radius, Shape shape,
                           const Image<unsigned char>& mask, bool fade, float pct);

template <class T>
std::vector<T> ReferenceAt(const Image<T>& src, unsigned W, unsigned H, float radius, Shape shape,
                           const Image<unsigned char>& mask, bool fade, float pct)
{
    const float one[4] = {pct, pct, pct, pct};
    gPercentiles = one;
    auto r = Reference(src, W, H, radius, shape, mask, fade);
    gPercentiles = kPercentiles;
    return r[0];
}

struct Case {
    unsigned depth; // 8, 16 or 32 (float)
    unsigned R;
    Shape shape;
};

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    const Case& c = info.param;
    return std::string(c.depth == 8 ? "u8" : c.depth == 16 ? "u16" : "f32") + "_R" + std::to_string(c.R) + "_" +
           ShapeName(c.shape);
}

std::vector<Case> AllCases()
{
    const unsigned radii[] = {0, 1, 2, 3, 4, 7, 8, 23, 24, 25, 47, 48, 49, 50, 63, 64, 79, 80, 127};
    std::vector<Case> v;
    for (unsigned d : {8u, 16u, 32u})
        for (unsigned r : radii)
            for (Shape s : {Shape::Square, Shape::Disc, Shape::Compound})
                v.push_back({d, r, s});
    return v;
}

std::set<std::string>& KernelsSeen()
{
    static std::set<std::string> seen;
    return seen;
}

class MedianReference : public testing::TestWithParam<Case> {
protected:
    template <class T>
    void Run();
};

template <class T>
int Filter(const CParms& p, Image<T>& src, Image<T>& dst, unsigned w, Image<unsigned char>* mask)
{
    CGrNavigatorT<T, 1u> s(src.px.data(), std::ptrdiff_t(src.w * sizeof(T)), sizeof(T), src.w, src.h);
    CGrNavigatorT<T, 1u> d(dst.px.data(), std::ptrdiff_t(dst.w * sizeof(T)), sizeof(T), w, dst.h);
    if (mask) {
        View8 m(mask->px.data(), mask->w, 1, w, mask->h);
        return Median(p, s, d, &m);
    }
    return Median(p, s, d, nullptr);
}

template <class T>
void MedianReference::Run()
{
    const Case c = GetParam();
    const float radius = c.R == 0 ? 0.5f : float(c.R);
    CMemEnv env;
    CParms p;
    p.env = &env;
    p.radius = radius;
    p.circular = c.shape != Shape::Square;
    p.compound = c.shape == Shape::Compound;
    CxParms x(p);
    ASSERT_TRUE(x.valid);
    const EKernel kind = Choose(x, c.depth);
    KernelsSeen().insert(KernelName(kind));
    SCOPED_TRACE(KernelName(kind));
    unsigned step = 0;
    switch (kind) {
    case EKernel::K8x96:
    case EKernel::K16x96: step = 96; break;
    case EKernel::K8x48: step = 48; break;
    case EKernel::K16S32: step = 32; break;
    case EKernel::K8x16:
    case EKernel::K16S16:
    case EKernel::K16x128:
    case EKernel::K32x128: step = 16; break;
    case EKernel::K13x9:
    case EKernel::K13x9C: step = 9; break;
    default: step = 0;
    }
    std::vector<unsigned> widths = step ? std::vector<unsigned>{step - 1, step, step + 1}
                                        : std::vector<unsigned>{1, 6};
    if (step && step <= 48)
        widths.push_back(2 * step + 3); // several strips, the last one overlapping
    const unsigned W = *std::max_element(widths.begin(), widths.end());
    const unsigned H = c.R >= 24 ? 2 : 3;
    // the float disc and compound supports from radius 25 work on 16-bit values
    const bool via16 = kind == EKernel::FloatVia16;
    const bool fade = c.depth == 8 || kind == EKernel::K16C || via16;
    std::mt19937 rng(1234 + c.R * 7 + c.depth);
    for (Pattern pat : {Pattern::Random, Pattern::Constant, Pattern::TwoValued, Pattern::Extreme}) {
        SCOPED_TRACE(PatternName(pat));
        Image<T> src;
        src.w = W + 2 * c.R;
        src.h = H + 2 * c.R;
        src.px.resize(std::size_t(src.w) * src.h);
        for (auto& v : src.px)
            v = Pick<T>(pat, rng);
        Image<unsigned char> mask;
        mask.w = W;
        mask.h = H;
        mask.px.resize(std::size_t(W) * H);
        for (auto& v : mask.px)
            v = (unsigned char)((rng() % 4 == 0) ? 0 : rng() & 0xFF);
        std::vector<std::vector<T>> ref;
        if constexpr (std::is_same_v<T, float>) {
            if (via16) {
                Image<unsigned short> q;
                q.w = src.w;
                q.h = src.h;
                for (float f : src.px) {
                    const float v = f * 65536.0f;
                    q.px.push_back(v >= 65535.0f ? 65535 : (v > 0.0f ? (unsigned short)(v) : 0));
                }
                auto r16 = Reference(q, W, H, radius, c.shape, mask, true);
                ref.assign(4, std::vector<float>(std::size_t(W) * H));
                for (int i = 0; i < 4; ++i)
                    for (std::size_t j = 0; j < r16[std::size_t(i)].size(); ++j)
                        ref[std::size_t(i)][j] = float(r16[std::size_t(i)][j]) * (1.0f / 65536.0f);
            } else {
                ref = Reference(src, W, H, radius, c.shape, mask, fade);
            }
        } else {
            ref = Reference(src, W, H, radius, c.shape, mask, fade);
        }
        for (int pi = 0; pi < 4; ++pi) {
            p.percentile = kPercentiles[pi];
            for (unsigned w : widths) {
                Image<T> dst;
                dst.w = W;
                dst.h = H;
                dst.px.assign(std::size_t(W) * H, Pick<T>(Pattern::Constant, rng));
                const int code = Filter(p, src, dst, w, c.shape == Shape::Compound ? &mask : nullptr);
                ASSERT_EQ(code, 0);
                int bad = 0;
                for (unsigned y = 0; y < H && bad < 3; ++y)
                    for (unsigned xx = 0; xx < w && bad < 3; ++xx) {
                        const T got = dst.at(xx, y);
                        const T want = ref[std::size_t(pi)][std::size_t(y) * W + xx];
                        if (!SameBits(got, want)) {
                            ++bad;
                            ADD_FAILURE() << "pct " << kPercentiles[pi] << " width " << w << " at (" << xx << ","
                                          << y << "): got " << double(got) << " want " << double(want);
                        }
                    }
                ASSERT_EQ(bad, 0);
            }
        }
    }
}

TEST_P(MedianReference, MatchesSortedWindow)
{
    switch (GetParam().depth) {
    case 8: Run<unsigned char>(); break;
    case 16: Run<unsigned short>(); break;
    default: Run<float>(); break;
    }
}

INSTANTIATE_TEST_SUITE_P(AllKernels, MedianReference, testing::ValuesIn(AllCases()), CaseName);

// Random requests: fractional radii (disc shapes between the integer ones),
// any percentile, odd sizes and tile limits, all three pixel types.
template <class T>
void RandomCase(std::mt19937& rng, unsigned depth)
{
    CMemEnv env;
    CParms p;
    p.env = &env;
    p.radius = std::uniform_real_distribution<float>(0.0f, 30.0f)(rng);
    const Shape shape = Shape(rng() % 3);
    p.circular = shape != Shape::Square;
    p.compound = shape == Shape::Compound;
    p.percentile = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    const unsigned R = unsigned(p.radius);
    const unsigned W = 1 + rng() % 60, H = 1 + rng() % 5;
    CxParms x(p);
    ASSERT_TRUE(x.valid);
    const EKernel kind = Choose(x, depth);
    SCOPED_TRACE(testing::Message() << KernelName(kind) << " radius " << p.radius << " " << ShapeName(shape)
                                    << " pct " << p.percentile << " " << W << "x" << H);
    Image<T> src;
    src.w = W + 2 * R;
    src.h = H + 2 * R;
    for (std::size_t i = 0; i < std::size_t(src.w) * src.h; ++i)
        src.px.push_back(Pick<T>(Pattern(rng() % 4), rng));
    Image<unsigned char> mask;
    mask.w = W;
    mask.h = H;
    for (unsigned i = 0; i < W * H; ++i)
        mask.px.push_back((unsigned char)rng());
    const bool via16 = kind == EKernel::FloatVia16;
    const bool fade = depth == 8 || kind == EKernel::K16C || via16;
    std::vector<T> want(std::size_t(W) * H);
    if constexpr (std::is_same_v<T, float>) {
        if (via16) {
            Image<unsigned short> q;
            q.w = src.w;
            q.h = src.h;
            for (float f : src.px) {
                const float v = f * 65536.0f;
                q.px.push_back(v >= 65535.0f ? 65535 : (v > 0.0f ? (unsigned short)(v) : 0));
            }
            const auto r = ReferenceAt(q, W, H, p.radius, shape, mask, true, p.percentile);
            for (std::size_t i = 0; i < want.size(); ++i)
                want[i] = float(r[i]) * (1.0f / 65536.0f);
        } else {
            want = ReferenceAt(src, W, H, p.radius, shape, mask, fade, p.percentile);
        }
    } else {
        want = ReferenceAt(src, W, H, p.radius, shape, mask, fade, p.percentile);
    }
    CKernel::SetTileLimit(1 + rng() % 40, 1 + rng() % 4);
    CKernel::SetThreads(1 + rng() % 3);
    Image<T> dst;
    dst.w = W;
    dst.h = H;
    dst.px.assign(std::size_t(W) * H, T(0));
    const int code = Filter(p, src, dst, W, shape == Shape::Compound ? &mask : nullptr);
    CKernel::SetTileLimit(0, 0);
    CKernel::SetThreads(1);
    ASSERT_EQ(code, 0);
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_TRUE(SameBits(dst.px[i], want[i])) << "pixel " << i << ": got " << double(dst.px[i]) << " want "
                                                   << double(want[i]);
}

TEST(MedianRandomThreadTest, RandomRequestsMatchTheReference)
{
    std::mt19937 rng(2024);
    for (int i = 0; i < 100; ++i) {
        RandomCase<unsigned char>(rng, 8);
        RandomCase<unsigned short>(rng, 16);
        RandomCase<float>(rng, 32);
    }
}

// After every test has run: each kernel of the dispatch has been exercised by
// the reference table (checked only when the whole table ran).
class KernelCoverage : public testing::Environment {
public:
    void TearDown() override
    {
        if (KernelsSeen().size() < 5)
            return;
        for (const char* k : {"CKernel8x96", "CKernel8x48", "CKernel8x16", "CKernel8C", "CKernel16S16", "CKernel16S32",
                              "CKernel32x128", "CKernel16C", "CKernel13x9", "CKernel13x9C",
                              "FloatVia16", "Copy"})
            EXPECT_TRUE(KernelsSeen().count(k)) << "kernel not reached by the reference table: " << k;
    }
};

const testing::Environment* const kCoverage = testing::AddGlobalTestEnvironment(new KernelCoverage);

} // namespace
