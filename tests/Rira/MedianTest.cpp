// Median parameters, dispatch, sorting, threads, tiles and memory failures.
#include "Rira/Median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using namespace CMedian;

namespace {

TEST(MedianParmsTest, DefaultsAndValidity)
{
    CMemEnv env;
    CParms p;
    EXPECT_FALSE(p.Valid()); // no environment
    p.env = &env;
    EXPECT_TRUE(p.Valid());
    CxParms x(p);
    EXPECT_TRUE(x.valid);
    EXPECT_EQ(x.radius, 32u);
    EXPECT_EQ(x.tolerance, 255u);
    EXPECT_EQ(x.maxValue, 65535);
    const struct {
        float radius, percentile, tolerance;
        bool valid;
    } cases[] = {
        {127.9f, 0.5f, 1.0f, true},
        {128.0f, 0.5f, 1.0f, false},
        {1e30f, 0.5f, 1.0f, false},
        {-0.1f, 0.5f, 1.0f, false},
        {3.0f, -0.01f, 1.0f, false},
        {3.0f, 1.01f, 1.0f, false},
        {3.0f, 0.5f, 1.5f, false},
        {std::nanf(""), 0.5f, 1.0f, false},
        {3.0f, std::nanf(""), 1.0f, false},
    };
    for (const auto& c : cases) {
        p.radius = c.radius;
        p.percentile = c.percentile;
        p.tolerance = c.tolerance;
        EXPECT_EQ(p.Valid(), c.valid) << c.radius << " " << c.percentile << " " << c.tolerance;
    }
}

TEST(MedianParmsTest, SupportCountsAndRanks)
{
    CMemEnv env;
    const struct {
        float radius;
        bool circular;
        float percentile;
        unsigned count, rank;
    } cases[] = {
        {3, false, 0.5f, 49, 24}, {3, false, 0.0f, 49, 0}, {3, false, 1.0f, 49, 48}, {1, true, 0.5f, 9, 4},
        {1.5f, true, 0.5f, 9, 4}, {2, true, 0.5f, 13, 6},  {2.5f, true, 0.5f, 21, 10}, {3, true, 0.5f, 29, 14},
        {0.5f, false, 0.5f, 1, 0},
    };
    for (const auto& c : cases) {
        CParms p;
        p.env = &env;
        p.radius = c.radius;
        p.circular = c.circular;
        p.percentile = c.percentile;
        CxParms x(p);
        ASSERT_TRUE(x.valid);
        EXPECT_EQ(x.count, c.count) << c.radius;
        EXPECT_EQ(x.rank, c.rank) << c.radius;
        EXPECT_EQ(x.count + x.outside, (2 * x.radius + 1) * (2 * x.radius + 1));
    }
    CParms p;
    p.radius = 2;
    p.circular = true;
    unsigned char ind[5];
    EXPECT_EQ(p.Support(ind), 13u);
    const unsigned char rows[] = {2, 1, 0, 1, 2}; // rows of 1, 3, 5, 3, 1 pixels
    EXPECT_EQ(std::memcmp(ind, rows, 5), 0);
    p.radius = 0.7f;
    EXPECT_EQ(p.FiltBorder(), 0);
}

TEST(MedianParmsTest, CompoundLevels)
{
    CMemEnv env;
    CParms p;
    p.env = &env;
    p.radius = 10;
    p.circular = true;
    p.compound = true;
    CxParms x(p);
    ASSERT_TRUE(x.valid);
    ASSERT_NE(x.levelRowsBlock, nullptr);
    EXPECT_EQ(x.levelRadius[255], 10);
    EXPECT_EQ(x.levelCount[255], 317);
    EXPECT_EQ(x.levelRank[255], 158);
    EXPECT_EQ(x.levelRadius[0], 1);
    EXPECT_EQ(x.levelCount[0], 5);
    EXPECT_EQ(x.levelRank[0], 2);
    EXPECT_EQ(x.levelFade[0], 255);
    EXPECT_EQ(x.levelRadius[100], 1);
    EXPECT_EQ(x.levelCount[100], 9);
    EXPECT_EQ(x.levelFade[100], 0);
    // compound without circular is ignored
    p.circular = false;
    CxParms y(p);
    EXPECT_TRUE(y.valid);
    EXPECT_FALSE(y.compound);
    EXPECT_EQ(y.levelRowsBlock, nullptr);
}

TEST(MedianParmsTest, IdealTileSizes)
{
    CMemEnv env;
    const struct {
        float radius;
        bool circular;
        unsigned depth, w, h;
    } cases[] = {
        {50, false, 16, 192, 156}, {127, false, 16, 96, 116},  {25, true, 16, 207, 207}, {127.0f, true, 16, 28, 28},
        {127.5f, true, 16, 27, 27}, {8, false, 16, 64, 256},   {32, false, 16, 64, 256}, {47, false, 16, 80, 320},
        {64, false, 16, 128, 193}, {100, false, 16, 128, 122}, {5, false, 8, 96, 1024},  {2, false, 8, 256, 384},
    };
    for (const auto& c : cases) {
        CParms p;
        p.env = &env;
        p.radius = c.radius;
        p.circular = c.circular;
        CxParms x(p);
        const TileSize t = x.IdealTSize(c.depth);
        EXPECT_EQ(t.width, c.w) << c.radius;
        EXPECT_EQ(t.height, c.h) << c.radius;
        const TileSize t2 = p.IdealTSize(c.depth);
        EXPECT_EQ(t2.width, c.w);
        EXPECT_EQ(t2.height, c.h);
    }
}

TEST(MedianDispatchTest, KernelChoice)
{
    CMemEnv env;
    const struct {
        unsigned depth;
        float radius;
        bool circular, discKernel;
        EKernel kernel;
    } cases[] = {
        {8, 2, false, false, EKernel::K8C},        {8, 30, true, false, EKernel::K8C},
        {8, 30, false, false, EKernel::K8x48},     {8, 3, false, false, EKernel::K8x16},
        {8, 48, false, false, EKernel::K8x96},     {8, 100, false, true, EKernel::K8C},
        {16, 50, false, false, EKernel::K16S16},   {16, 8, false, false, EKernel::K16S16},
        {16, 127, false, false, EKernel::K16S32},  {16, 5, false, false, EKernel::K16S16},
        {16, 63, false, false, EKernel::K16S16},   {16, 64, false, false, EKernel::K16S32},
        {16, 4, false, false, EKernel::K16S16},     {16, 3, false, false, EKernel::K13x9C},
        {16, 2, false, false, EKernel::K13x9C},
        {16, 20, true, false, EKernel::K13x9C},    {16, 30, true, false, EKernel::K16C},
        {32, 30, true, false, EKernel::FloatVia16}, {32, 50, false, false, EKernel::K32x128},
        {16, 0.5f, false, false, EKernel::Copy},   {32, 0.5f, true, false, EKernel::Copy},
    };
    for (const auto& c : cases) {
        CParms p;
        p.env = &env;
        p.radius = c.radius;
        p.circular = c.circular;
        p.discKernel = c.discKernel;
        CxParms x(p);
        EXPECT_EQ(Choose(x, c.depth), c.kernel) << c.depth << " " << c.radius << " " << KernelName(Choose(x, c.depth));
    }
}

TEST(BensortTest, SortsAscending)
{
    std::mt19937 rng(5);
    std::vector<std::vector<std::uint32_t>> cases = {{2, 1}, {3, 1, 2}, {4, 3, 2, 1}, {7, 7, 7, 7, 7},
                                                     {1, 2, 3, 4, 5, 6}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}};
    std::vector<std::uint32_t> big(1000);
    for (auto& v : big)
        v = rng() % 300;
    cases.push_back(big);
    for (auto c : cases) {
        std::vector<std::uint32_t> want = c;
        std::sort(want.begin(), want.end());
        bensort(c.data(), unsigned(c.size()));
        EXPECT_EQ(c, want);
        std::vector<std::uint16_t> s(c.rbegin(), c.rend());
        bensort(s.data(), unsigned(s.size()));
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    }
}

// --- whole-filter behaviour ------------------------------------------------

template <class T>
struct Plane {
    unsigned w, h;
    std::vector<T> px;
    Plane(unsigned w_, unsigned h_, T fill)
        : w(w_)
        , h(h_)
        , px(std::size_t(w_) * h_, fill)
    {
    }
    CGrNavigatorT<T, 1u> View(unsigned vw, unsigned vh)
    {
        return CGrNavigatorT<T, 1u>(px.data(), std::ptrdiff_t(w * sizeof(T)), sizeof(T), vw, vh);
    }
};

TEST(MedianTest, RadiusZeroCopiesForEveryType)
{
    CMemEnv env;
    CParms p;
    p.env = &env;
    p.radius = 0.0f;
    p.circular = true;
    p.bilateral = true;
    Plane<unsigned char> s8(5, 4, 0), d8(5, 4, 0);
    Plane<unsigned short> s16(5, 4, 0), d16(5, 4, 0);
    Plane<float> s32(5, 4, 0), d32(5, 4, 0);
    for (unsigned i = 0; i < 20; ++i) {
        s8.px[i] = (unsigned char)(i * 13);
        s16.px[i] = (unsigned short)(i * 3001);
        s32.px[i] = float(i) - 7.5f;
    }
    {
        auto a = s8.View(5, 4), b = d8.View(5, 4);
        EXPECT_EQ(Median(p, a, b, nullptr), 0);
    }
    {
        auto a = s16.View(5, 4), b = d16.View(5, 4);
        EXPECT_EQ(Median(p, a, b, nullptr), 0);
    }
    {
        auto a = s32.View(5, 4), b = d32.View(5, 4);
        EXPECT_EQ(Median(p, a, b, nullptr), 0);
    }
    EXPECT_EQ(d8.px, s8.px);
    EXPECT_EQ(d16.px, s16.px);
    EXPECT_EQ(d32.px, s32.px);
}

TEST(MedianTest, DiscKernelFlagRunsTheSquareMedian)
{
    CMemEnv env;
    CParms p;
    p.env = &env;
    p.radius = 1;
    p.discKernel = true;
    p.percentile = 0.2f;
    Plane<unsigned char> s(3, 3, 0), d(1, 1, 0);
    const unsigned char v[] = {9, 1, 8, 2, 7, 3, 6, 4, 5};
    std::copy(v, v + 9, s.px.begin());
    auto a = s.View(3, 3), b = d.View(1, 1);
    ASSERT_EQ(Median(p, a, b, nullptr), 0);
    EXPECT_EQ(d.px[0], 5); // rank 4 of 9 whatever the percentile
}

TEST(MedianTest, FloatRouteQuantisesToSixteenBits)
{
    CMemEnv env;
    CParms p;
    p.env = &env;
    p.radius = 30;
    p.circular = true;
    p.maxValue = 1000;
    for (const auto& c : {std::pair<float, float>{0.25f, 0.25f}, {1.5f, 65535.0f / 65536.0f}, {-3.0f, 0.0f}}) {
        Plane<float> s(62, 61, c.first), d(2, 1, 9.0f);
        auto a = s.View(62, 61), b = d.View(2, 1);
        ASSERT_EQ(Median(p, a, b, nullptr), 0);
        EXPECT_EQ(d.px[0], c.second);
        EXPECT_EQ(d.px[1], c.second);
    }
}

TEST(MedianTest, BadGeometryAndParametersAreRefusedUntouched)
{
    CMemEnv env;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float radius, percentile;
        bool withEnv;
        unsigned srcW, srcH, dstW, dstH;
    } cases[] = {
        {5, 0.5f, true, 10, 10, 4, 4},      // source smaller than the window needs
        {200, 0.5f, true, 600, 600, 4, 4},  // radius beyond 127
        {1e30f, 0.5f, true, 10, 10, 4, 4},  // radius that does not convert
        {nan, 0.5f, true, 10, 10, 4, 4},    // NaN radius
        {2, nan, true, 10, 10, 4, 4},       // NaN percentile
        {2, 0.5f, false, 10, 10, 4, 4},     // no environment
        {0, 0.5f, true, 3, 3, 4, 4},        // radius 0 with a smaller source
    };
    for (const auto& c : cases) {
        CParms p;
        p.env = c.withEnv ? &env : nullptr;
        p.radius = c.radius;
        p.percentile = c.percentile;
        p.circular = true;
        p.compound = true;
        Plane<unsigned char> s(c.srcW, c.srcH, 1), d(c.dstW, c.dstH, 0), m(c.dstW, c.dstH, 255);
        auto a = s.View(c.srcW, c.srcH), b = d.View(c.dstW, c.dstH);
        auto mv = m.View(c.dstW, c.dstH);
        EXPECT_EQ(Median(p, a, b, &mv), kRiraBadParms) << c.radius;
        EXPECT_EQ(d.px, std::vector<unsigned char>(c.dstW * c.dstH, 0));
        Plane<float> sf(c.srcW, c.srcH, 1), df(c.dstW, c.dstH, 0);
        auto af = sf.View(c.srcW, c.srcH), bf = df.View(c.dstW, c.dstH);
        EXPECT_EQ(Median(p, af, bf, &mv), kRiraBadParms) << c.radius;
        EXPECT_EQ(df.px, std::vector<float>(c.dstW * c.dstH, 0));
    }
    // views whose pixel size is not the pixel type's
    CParms p;
    p.env = &env;
    p.radius = 3;
    Plane<unsigned short> s(20, 20, 1), d(8, 8, 0);
    CGrNavigatorT<unsigned short, 1u> a(s.px.data(), 40, 4, 10, 20), b = d.View(4, 8);
    EXPECT_EQ(Median(p, a, b, nullptr), kRiraBadParms);
}

TEST(MedianTest, BottomUpRowsGiveTheFlippedResult)
{
    // a view whose rows run upward in memory (negative row distance) filters
    // like the same picture stored top-down
    CMemEnv env;
    const unsigned W = 40, H = 12;
    for (float radius : {2.0f, 5.0f, 30.0f}) {
        CParms p;
        p.env = &env;
        p.radius = radius;
        const unsigned R = unsigned(radius), sw = W + 2 * R, sh = H + 2 * R;
        std::vector<unsigned short> top(sw * sh), bottomUp(sw * sh);
        std::mt19937 rng(9);
        for (unsigned y = 0; y < sh; ++y)
            for (unsigned x = 0; x < sw; ++x) {
                top[y * sw + x] = (unsigned short)(rng() % 1000);
                bottomUp[(sh - 1 - y) * sw + x] = top[y * sw + x];
            }
        std::vector<unsigned short> d1(W * H), d2(W * H);
        View16 s1(top.data(), std::ptrdiff_t(sw) * 2, 2, sw, sh);
        View16 s2(bottomUp.data() + std::size_t(sh - 1) * sw, -std::ptrdiff_t(sw) * 2, 2, sw, sh);
        View16 o1(d1.data(), std::ptrdiff_t(W) * 2, 2, W, H);
        View16 o2(d2.data() + std::size_t(H - 1) * W, -std::ptrdiff_t(W) * 2, 2, W, H);
        ASSERT_EQ(Median(p, s1, o1, nullptr), 0);
        ASSERT_EQ(Median(p, s2, o2, nullptr), 0);
        for (unsigned y = 0; y < H; ++y)
            for (unsigned x = 0; x < W; ++x)
                EXPECT_EQ(d2[(H - 1 - y) * W + x], d1[y * W + x]) << radius;
    }
}

// --- threads and tiles -----------------------------------------------------

template <class T>
std::vector<T> RunWith(const CParms& p, Plane<T>& src, unsigned W, unsigned H, Plane<unsigned char>* mask)
{
    Plane<T> dst(W, H, T(0));
    auto a = src.View(src.w, src.h), b = dst.View(W, H);
    int code;
    if (mask) {
        auto m = mask->View(W, H);
        code = Median(p, a, b, &m);
    } else {
        code = Median(p, a, b, nullptr);
    }
    EXPECT_EQ(code, 0);
    return dst.px;
}

struct TileCase {
    unsigned depth;
    float radius;
    bool circular, compound;
};

class MedianThreadTest : public testing::TestWithParam<TileCase> {
protected:
    void TearDown() override
    {
        CKernel::SetThreads(1);
        CKernel::SetTileLimit(0, 0);
    }
    template <class T>
    void Check();
};

template <class T>
void MedianThreadTest::Check()
{
    const TileCase c = GetParam();
    CMemEnv env;
    CParms p;
    p.env = &env;
    p.radius = c.radius;
    p.circular = c.circular;
    p.compound = c.compound;
    p.percentile = 0.4f;
    const unsigned R = unsigned(c.radius);
    const unsigned W = 230, H = 70;
    Plane<T> src(W + 2 * R, H + 2 * R, T(0));
    std::mt19937 rng(11);
    for (auto& v : src.px)
        v = std::is_same_v<T, float> ? T(float(rng() % 5000) / 4096.0f) : T(rng() % 251);
    Plane<unsigned char> mask(W, H, 0);
    for (auto& v : mask.px)
        v = (unsigned char)(rng() & 0xFF);
    Plane<unsigned char>* m = c.compound ? &mask : nullptr;
    CKernel::SetThreads(1);
    const std::vector<T> one = RunWith(p, src, W, H, m);
    CKernel::SetThreads(16);
    EXPECT_TRUE(RunWith(p, src, W, H, m) == one) << "16 threads";
    const unsigned limits[][2] = {{1, 1}, {7, 3}, {17, 64}, {100, 9}};
    for (const auto& l : limits) {
        CKernel::SetTileLimit(l[0], l[1]);
        EXPECT_TRUE(RunWith(p, src, W, H, m) == one) << "tiles " << l[0] << "x" << l[1];
    }
}

TEST_P(MedianThreadTest, SameOutputForAnyThreadsAndTiles)
{
    switch (GetParam().depth) {
    case 8: Check<unsigned char>(); break;
    case 16: Check<unsigned short>(); break;
    default: Check<float>(); break;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, MedianThreadTest,
                         testing::Values(TileCase{8, 5, false, false}, TileCase{8, 30, false, false},
                                         TileCase{8, 50, false, false}, TileCase{8, 6, true, true},
                                         TileCase{16, 5, false, false}, TileCase{16, 12, false, false},
                                         TileCase{16, 26, true, false}, TileCase{16, 7, true, true},
                                         TileCase{32, 9, false, false}, TileCase{32, 3, true, false},
                                         TileCase{32, 26, true, true}, TileCase{32, 60, false, false}));

TEST(MedianThreadTest, ConcurrentCallsDoNotInterfere)
{
    // separate filter calls on several threads at once, each with its own
    // environment; the shared status cell and counters stay consistent
    CKernel::SetThreads(4);
    std::vector<std::vector<unsigned char>> results(6);
    std::vector<std::thread> threads;
    Plane<unsigned char> src(120, 60, 0);
    std::mt19937 rng(3);
    for (auto& v : src.px)
        v = (unsigned char)rng();
    for (unsigned t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            CMemEnv env;
            CParms p;
            p.env = &env;
            p.radius = 4;
            results[t] = RunWith(p, src, 112, 52, nullptr);
        });
    for (auto& t : threads)
        t.join();
    CKernel::SetThreads(1);
    for (unsigned t = 1; t < results.size(); ++t)
        EXPECT_EQ(results[t], results[0]);
}

// --- memory failures -------------------------------------------------------

// Fails the n-th allocation (counting from 0) and every one after it when
// `sticky`; counts live blocks so that leaks show.
class FailingEnv : public CMemEnv {
public:
    explicit FailingEnv(long failAt)
        : failAt(failAt)
    {
    }
    void* Allocate(std::size_t size, unsigned char zero) override
    {
        if (calls++ == failAt)
            return nullptr;
        return CMemEnv::Allocate(size, zero);
    }
    long calls = 0;
    long failAt;
};

// Object hook failing at a chosen call; Dispose only notes the release.
class FailingObjects : public CMemEnv {
public:
    explicit FailingObjects(long failAt)
        : failAt(failAt)
    {
    }
    void* Allocate(std::size_t size, unsigned char zero) override
    {
        if (calls++ == failAt)
            return nullptr;
        ++live;
        return zero ? std::calloc(size, 1) : std::malloc(size);
    }
    void Dispose(void*) override { --live; }
    long calls = 0;
    long failAt;
    long live = 0;
};

struct FailCase {
    unsigned depth;
    float radius;
    bool circular, compound;
};

class MedianAllocationTest : public testing::TestWithParam<FailCase> {
protected:
    template <class T>
    void Check();
};

template <class T>
void MedianAllocationTest::Check()
{
    const FailCase c = GetParam();
    const unsigned R = unsigned(c.radius);
    const unsigned W = 20, H = 6;
    Plane<T> src(W + 2 * R, H + 2 * R, T(3));
    Plane<unsigned char> mask(W, H, 200);
    auto run = [&](CMemEnv* env, std::vector<T>* out) {
        CParms p;
        p.env = env;
        p.radius = c.radius;
        p.circular = c.circular;
        p.compound = c.compound;
        Plane<T> dst(W, H, T(0));
        auto a = src.View(src.w, src.h), b = dst.View(W, H);
        auto m = mask.View(W, H);
        const int code = Median(p, a, b, c.compound ? &m : nullptr);
        if (out)
            *out = dst.px;
        return code;
    };
    // count the allocations of a successful call
    FailingEnv probe(-1);
    std::vector<T> good;
    ASSERT_EQ(run(&probe, &good), 0);
    ASSERT_GT(probe.calls, 0);
    EXPECT_EQ(probe.Count(), 0);
    for (long n = 0; n < probe.calls; ++n) {
        FailingEnv env(n);
        EXPECT_EQ(run(&env, nullptr), 7) << "data allocation " << n;
        EXPECT_EQ(env.Count(), 0) << "leak after failing data allocation " << n;
    }
    // the same for the library objects, through the object hook
    FailingObjects objProbe(-1);
    CMemEnv::SetObjectsEnv(&objProbe);
    CMemEnv env;
    const int probeCode = run(&env, nullptr);
    CMemEnv::SetObjectsEnv(nullptr);
    ASSERT_EQ(probeCode, 0);
    for (long n = 0; n < objProbe.calls; ++n) {
        FailingObjects objs(n);
        CMemEnv::SetObjectsEnv(&objs);
        CMemEnv data;
        const int code = run(&data, nullptr);
        CMemEnv::SetObjectsEnv(nullptr);
        EXPECT_EQ(code, 7) << "object allocation " << n;
        EXPECT_EQ(objs.live, 0) << "object leak after failing allocation " << n;
        EXPECT_EQ(data.Count(), 0) << "data leak after failing object allocation " << n;
    }
}

TEST_P(MedianAllocationTest, EveryFailureReturnsSevenAndLeaksNothing)
{
    switch (GetParam().depth) {
    case 8: Check<unsigned char>(); break;
    case 16: Check<unsigned short>(); break;
    default: Check<float>(); break;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, MedianAllocationTest,
                         testing::Values(FailCase{8, 2, false, false}, FailCase{8, 5, true, true},
                                         FailCase{8, 30, false, false}, FailCase{8, 49, false, false},
                                         FailCase{8, 5, false, false}, FailCase{16, 5, false, false},
                                         FailCase{16, 9, false, false}, FailCase{16, 26, true, true},
                                         FailCase{32, 3, true, true}, FailCase{32, 26, true, true},
                                         FailCase{32, 50, false, false}, FailCase{16, 64, false, false},
                                         FailCase{32, 64, false, false}));

} // namespace
