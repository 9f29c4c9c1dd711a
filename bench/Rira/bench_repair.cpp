// Automatic fix and inward blur on a 12-megapixel image. On one thread the
// baseline is one plain pass that reads every pixel of the same image (the
// least any filter of it costs); on every core the baseline is our own
// one-thread figure (the tile driver's scaling). Timing and lines as in
// bench/BenchTiming.h:
//   repair autofix threads=T ours_ms=.. baseline=read_pass|one_thread baseline_ms=.. ratio=..
#include "Rira/RiraInterface.h"
#include "Rira/Kernel.h"
#include "bench/BenchTiming.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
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

// One plain pass over the pixels (a sum), which the compiler cannot skip.
template <class T>
std::uint64_t ReadPass(const std::vector<T>& pixels)
{
    std::uint64_t sum = 0;
    for (T v : pixels)
        sum += v;
    return sum;
}

volatile std::uint64_t gSink;

void AutoFix()
{
    auto& img = ArgbImage();
    const CRiraImage rec(img.data(), kW * 4, 4, 0, kW, kH, 1);
    CRiraAutoFixParms p;
    p.bounds = Rect{1500, 2000, 1564, 2064};
    p.size = 64;
    p.threshold = 128;
    p.softness = 0.25f;
    p.channel = 1;
    gSink = std::uint64_t(RiraAutoFix8(p, rec, nullptr, nullptr)); // searches the whole image
}

struct InwardBlurCase {
    std::vector<unsigned char> src, dst, mask;
    InwardBlurCase()
        : src(std::size_t(kW) * kH)
        , dst(std::size_t(kW - 32) * (kH - 32))
        , mask(std::size_t(kW - 32) * (kH - 32))
    {
        std::mt19937 rng(2);
        for (auto& v : src)
            v = (unsigned char)(rng() % 200);
        // holes of 200 x 200 on a grid
        for (int y = 0; y < kH - 32; ++y)
            for (int x = 0; x < kW - 32; ++x)
                mask[std::size_t(y) * (kW - 32) + x] = (x % 600 < 200 && y % 600 < 200) ? 255 : 0;
    }
    void Run()
    {
        CRiraInwardBlurParms p;
        p.insetLeft = p.insetTop = p.insetRight = p.insetBottom = 16;
        p.threshold = 128;
        p.blendThroughMask = true;
        const CRiraImage s(src.data(), kW, 1, 0, kW, kH, 1), d(dst.data(), kW - 32, 1, 0, kW - 32, kH - 32, 1),
            m(mask.data(), kW - 32, 1, 0, kW - 32, kH - 32, 1);
        gSink = std::uint64_t(RiraInwardBlur8(p, s, d, m));
    }
};

// One line on one thread against the read pass, one on every core against
// our one-thread figure.
void Report(const char* name, const std::function<void()>& run, const std::function<void()>& readPass)
{
    CKernel::SetThreads(1);
    const auto [one, pass] = bench::Interleaved(run, readPass);
    std::printf("repair %s threads=1 ours_ms=%.2f baseline=read_pass baseline_ms=%.2f ratio=%.2f\n", name, one * 1e3,
                pass * 1e3, one / pass);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    auto allCores = [&] {
        CKernel::SetThreads(cores);
        run();
    };
    auto oneThread = [&] {
        CKernel::SetThreads(1);
        run();
    };
    const auto [all, single] = bench::Interleaved(allCores, oneThread);
    CKernel::SetThreads(1);
    std::printf("repair %s threads=%u ours_ms=%.2f baseline=one_thread baseline_ms=%.2f ratio=%.2f\n", name, cores,
                all * 1e3, single * 1e3, all / single);
    std::fflush(stdout);
}

} // namespace

int main()
{
    std::printf("# 12 megapixels; median of 7 runs per side after a warm-up, sides alternating\n");
    Report("autofix", AutoFix, [] { gSink = ReadPass(ArgbImage()); });
    InwardBlurCase blur;
    Report("inward_blur", [&] { blur.Run(); }, [&] { gSink = ReadPass(blur.src); });
    return 0;
}
