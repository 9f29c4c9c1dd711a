// Automatic fix and inward blur on a 12-megapixel image, on one thread and
// on every core (the tile driver's thread count).
#include "Rira/RiraInterface.h"
#include "Rira/Kernel.h"

#include <benchmark/benchmark.h>

#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kW = 4000, kH = 3000;

std::vector<unsigned int>& ArgbImage()
{
    static std::vector<unsigned int> img = [] {
        std::vector<unsigned int> v(std::size_t(kW) * kH);
        std::mt19937 rng(1);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const unsigned g = unsigned(60 + (x / 7 + y / 5) % 120 + rng() % 12);
                v[std::size_t(y) * kW + x] = 0xFF000000u | g << 16 | g << 8 | (g / 2);
            }
        return v;
    }();
    return img;
}

unsigned Threads(const benchmark::State& state)
{
    return state.range(0) ? std::max(1u, std::thread::hardware_concurrency()) : 1u;
}

void BM_AutoFix12MP(benchmark::State& state)
{
    CKernel::SetThreads(Threads(state));
    auto& img = ArgbImage();
    const CRiraImage rec(img.data(), kW * 4, 4, 0, kW, kH, 1);
    for (auto _ : state) {
        CRiraAutoFixParms p;
        p.bounds = Rect{1500, 2000, 1564, 2064};
        p.size = 64;
        p.threshold = 128;
        p.softness = 0.25f;
        p.channel = 1;
        benchmark::DoNotOptimize(RiraAutoFix8(p, rec, nullptr, nullptr)); // searches the whole image
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kW) * kH);
    CKernel::SetThreads(1);
}

void BM_InwardBlur12MP(benchmark::State& state)
{
    CKernel::SetThreads(Threads(state));
    std::vector<unsigned char> src(std::size_t(kW) * kH), dst(std::size_t(kW - 32) * (kH - 32)),
        mask(std::size_t(kW - 32) * (kH - 32));
    std::mt19937 rng(2);
    for (auto& v : src)
        v = (unsigned char)(rng() % 200);
    // holes of 200 x 200 on a grid
    for (int y = 0; y < kH - 32; ++y)
        for (int x = 0; x < kW - 32; ++x)
            mask[std::size_t(y) * (kW - 32) + x] = (x % 600 < 200 && y % 600 < 200) ? 255 : 0;
    CRiraInwardBlurParms p;
    p.insetLeft = p.insetTop = p.insetRight = p.insetBottom = 16;
    p.threshold = 128;
    p.blendThroughMask = true;
    const CRiraImage s(src.data(), kW, 1, 0, kW, kH, 1), d(dst.data(), kW - 32, 1, 0, kW - 32, kH - 32, 1),
        m(mask.data(), kW - 32, 1, 0, kW - 32, kH - 32, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(RiraInwardBlur8(p, s, d, m));
    state.SetItemsProcessed(state.iterations() * std::int64_t(kW) * kH);
    CKernel::SetThreads(1);
}

} // namespace

BENCHMARK(BM_AutoFix12MP)->Arg(0)->Arg(1)->ArgName("allCores")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InwardBlur12MP)->Arg(0)->Arg(1)->ArgName("allCores")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
