// Median filter of a 12-megapixel 8-bit image at several radii, on one thread
// and on all cores, next to the image library's median on the same image and
// square window. Counters: ns per pixel of each and their ratio (ours / other).
#include "Rira/Median.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#ifdef KR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr unsigned kW = 4000, kH = 3000; // 12 megapixels

const std::vector<unsigned char>& Picture()
{
    // a smooth gradient with noise, like a photograph's channel
    static std::vector<unsigned char> px = [] {
        std::vector<unsigned char> v(std::size_t(kW) * kH);
        std::mt19937 rng(7);
        for (unsigned y = 0; y < kH; ++y)
            for (unsigned x = 0; x < kW; ++x)
                v[std::size_t(y) * kW + x] = (unsigned char)(((x / 16 + y / 12) & 0x7F) + (rng() & 0x3F));
        return v;
    }();
    return px;
}

// The source with an R-pixel margin of repeated edge pixels.
std::vector<unsigned char> WithMargin(unsigned R)
{
    const auto& p = Picture();
    const unsigned w = kW + 2 * R, h = kH + 2 * R;
    std::vector<unsigned char> s(std::size_t(w) * h);
    for (unsigned y = 0; y < h; ++y) {
        const unsigned sy = y < R ? 0 : (y - R >= kH ? kH - 1 : y - R);
        for (unsigned x = 0; x < w; ++x) {
            const unsigned sx = x < R ? 0 : (x - R >= kW ? kW - 1 : x - R);
            s[std::size_t(y) * w + x] = p[std::size_t(sy) * kW + sx];
        }
    }
    return s;
}

void BM_Median8(benchmark::State& state)
{
    const unsigned R = unsigned(state.range(0));
    const unsigned threads = state.range(1) ? unsigned(state.range(1)) : std::thread::hardware_concurrency();
    std::vector<unsigned char> src = WithMargin(R);
    std::vector<unsigned char> dst(std::size_t(kW) * kH);
    CMemEnv env;
    CMedian::CParms p;
    p.env = &env;
    p.radius = float(R);
    CMedian::View8 s(src.data(), kW + 2 * R, 1, kW + 2 * R, kH + 2 * R);
    CMedian::View8 d(dst.data(), kW, 1, kW, kH);
    CKernel::SetThreads(threads);
    double oursNs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int code = CMedian::Median(p, s, d, nullptr);
        oursNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(code);
        benchmark::ClobberMemory();
    }
    CKernel::SetThreads(1);
    const double perImage = oursNs / double(state.iterations());
    state.counters["ns_px"] = perImage / (double(kW) * kH);
    state.counters["threads"] = threads;
#ifdef KR_HAVE_OPENCV
    cv::setNumThreads(int(threads));
    cv::Mat in(int(kH), int(kW), CV_8UC1, const_cast<unsigned char*>(Picture().data()));
    cv::Mat out;
    cv::medianBlur(in, out, int(2 * R + 1)); // warm-up
    const int reps = 2;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i)
        cv::medianBlur(in, out, int(2 * R + 1));
    const double cvNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / reps;
    state.counters["other_ns_px"] = cvNs / (double(kW) * kH);
    state.counters["ratio"] = perImage / cvNs; // ours / other: below 1 is faster
#endif
}

BENCHMARK(BM_Median8)
    ->ArgNames({"radius", "threads"})
    ->ArgsProduct({{3, 23, 47, 127}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->UseRealTime();

// The 16-bit and float kernels on a 2-megapixel picture (square windows;
// radius 5 runs the 13-bit kernel, 23 and above the presence-byte kernels).
template <class T>
void BM_MedianWide(benchmark::State& state)
{
    constexpr unsigned W = 2000, H = 1000;
    const unsigned R = unsigned(state.range(0));
    const unsigned sw = W + 2 * R, sh = H + 2 * R;
    std::vector<T> src(std::size_t(sw) * sh), dst(std::size_t(W) * H);
    std::mt19937 rng(5);
    for (unsigned y = 0; y < sh; ++y)
        for (unsigned x = 0; x < sw; ++x) {
            const unsigned v = ((x / 16 + y / 12) & 0x7F) * 256 + (rng() & 0x3FFF);
            src[std::size_t(y) * sw + x] = std::is_same_v<T, float> ? T(float(v) / 65536.0f) : T(v);
        }
    CMemEnv env;
    CMedian::CParms p;
    p.env = &env;
    p.radius = float(R);
    CGrNavigatorT<T, 1u> s(src.data(), std::ptrdiff_t(sw * sizeof(T)), sizeof(T), sw, sh);
    CGrNavigatorT<T, 1u> d(dst.data(), std::ptrdiff_t(W * sizeof(T)), sizeof(T), W, H);
    for (auto _ : state) {
        const int code = CMedian::Median(p, s, d, nullptr);
        benchmark::DoNotOptimize(code);
        benchmark::ClobberMemory();
    }
    state.counters["ns_px"] =
        benchmark::Counter(double(W) * H, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}

BENCHMARK_TEMPLATE(BM_MedianWide, unsigned short)
    ->ArgName("radius")
    ->Arg(5)
    ->Arg(23)
    ->Arg(50)
    ->Arg(127)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_MedianWide, float)
    ->ArgName("radius")
    ->Arg(5)
    ->Arg(23)
    ->Arg(127)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
