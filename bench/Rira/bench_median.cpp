// Median filter of a 12-megapixel 8-bit image at several radii against the
// image library's median (square window, repeated edge pixels), and the
// 16-bit and float kernels against our own 8-bit figure.
//
// Both sides of a case get one warm-up run and then the same number of timed
// runs, alternating which side runs first; each side's figure is the median
// of its runs. The edge padding is inside both timers: the other library pads
// inside its call, so our timer covers building the padded source too. Both
// outputs are compared pixel by pixel.
//
// The headline is single-threaded (the other median hardly uses threads);
// all-core figures follow, labelled, for our own scaling. One line per case:
//   median8 radius=R threads=T ours_ns_px=.. baseline=opencv baseline_ns_px=.. ratio=.. differing_pixels=N
//   median16 radius=R ours_ns_px=.. baseline=ours8 baseline_ns_px=.. ratio=..
// ratio is ours / baseline: below 1 is faster.
#include "Rira/Median.h"
#include "bench/BenchTiming.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

#ifdef KR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr unsigned kRuns = 7;  // timed runs of each side; the median is reported
const unsigned kRadii[] = {3, 23, 47, 127};

// A smooth gradient with noise, like a photograph's channel, scaled to T.
template <class T>
std::vector<T> Picture(unsigned w, unsigned h)
{
    std::vector<T> v(std::size_t(w) * h);
    std::mt19937 rng(7);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const unsigned byte = ((x / 16 + y / 12) & 0x7F) + (rng() & 0x3F);
            T value;
            if constexpr (std::is_same_v<T, unsigned char>)
                value = T(byte);
            else if constexpr (std::is_same_v<T, float>)
                value = float(byte * 256 + (rng() & 0xFF)) / 65536.0f;
            else
                value = T(byte * 256 + (rng() & 0xFF));
            v[std::size_t(y) * w + x] = value;
        }
    return v;
}

// The source with an R-pixel margin of repeated edge pixels.
template <class T>
std::vector<T> WithMargin(const std::vector<T>& p, unsigned w, unsigned h, unsigned R)
{
    const unsigned pw = w + 2 * R, ph = h + 2 * R;
    std::vector<T> s(std::size_t(pw) * ph);
    for (unsigned y = 0; y < ph; ++y) {
        const unsigned sy = y < R ? 0 : (y - R >= h ? h - 1 : y - R);
        const T* row = p.data() + std::size_t(sy) * w;
        T* out = s.data() + std::size_t(y) * pw;
        std::fill(out, out + R, row[0]);
        std::copy(row, row + w, out + R);
        std::fill(out + R + w, out + pw, row[w - 1]);
    }
    return s;
}

// Our median of the picture into dst, the padding included.
template <class T>
int OurMedian(const std::vector<T>& picture, std::vector<T>& dst, unsigned w, unsigned h, unsigned R)
{
    std::vector<T> src = WithMargin(picture, w, h, R);
    CMemEnv env;
    CMedian::CParms p;
    p.env = &env;
    p.radius = float(R);
    const unsigned pw = w + 2 * R, ph = h + 2 * R;
    CGrNavigatorT<T, 1u> s(src.data(), std::ptrdiff_t(pw * sizeof(T)), sizeof(T), pw, ph);
    CGrNavigatorT<T, 1u> d(dst.data(), std::ptrdiff_t(w * sizeof(T)), sizeof(T), w, h);
    return CMedian::Median(p, s, d, nullptr);
}

void Median8AgainstOther(unsigned threads)
{
    constexpr unsigned W = 4000, H = 3000;  // 12 megapixels
    const std::vector<unsigned char> picture = Picture<unsigned char>(W, H);
    std::vector<unsigned char> ours(std::size_t(W) * H);
    CKernel::SetThreads(threads);
#ifdef KR_HAVE_OPENCV
    cv::setNumThreads(int(threads));
    cv::Mat in(int(H), int(W), CV_8UC1, const_cast<unsigned char*>(picture.data()));
    cv::Mat other;
#endif
    for (unsigned R : kRadii) {
        auto runOurs = [&] { OurMedian(picture, ours, W, H, R); };
#ifdef KR_HAVE_OPENCV
        auto runOther = [&] { cv::medianBlur(in, other, int(2 * R + 1)); };
        const auto [oursS, otherS] = bench::Interleaved(runOurs, runOther, kRuns);
        size_t differing = 0;
        for (std::size_t i = 0; i < ours.size(); ++i)
            differing += ours[i] != other.data[i];
        std::printf("median8 radius=%u threads=%u ours_ns_px=%.3f baseline=opencv baseline_ns_px=%.3f ratio=%.3f "
                    "differing_pixels=%zu\n",
                    R, threads, oursS * 1e9 / (double(W) * H), otherS * 1e9 / (double(W) * H), oursS / otherS,
                    differing);
#else
        const auto [oursS, unused] = bench::Interleaved(runOurs, [] {}, kRuns);
        std::printf("median8 radius=%u threads=%u ours_ns_px=%.3f baseline=none\n", R, threads,
                    oursS * 1e9 / (double(W) * H));
#endif
        std::fflush(stdout);
    }
    CKernel::SetThreads(1);
}

// The 16-bit or float kernel against our 8-bit kernel on the same picture
// size, radius and thread count (one thread).
template <class T>
void WideAgainstOurs8(const char* name)
{
    constexpr unsigned W = 2000, H = 1000;
    const std::vector<T> wide = Picture<T>(W, H);
    const std::vector<unsigned char> narrow = Picture<unsigned char>(W, H);
    std::vector<T> wideOut(std::size_t(W) * H);
    std::vector<unsigned char> narrowOut(std::size_t(W) * H);
    CKernel::SetThreads(1);
    for (unsigned R : kRadii) {
        const auto [wideS, narrowS] = bench::Interleaved([&] { OurMedian(wide, wideOut, W, H, R); },
                                                         [&] { OurMedian(narrow, narrowOut, W, H, R); }, kRuns);
        std::printf("%s radius=%u threads=1 ours_ns_px=%.3f baseline=ours8 baseline_ns_px=%.3f ratio=%.3f\n", name, R,
                    wideS * 1e9 / (double(W) * H), narrowS * 1e9 / (double(W) * H), wideS / narrowS);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // "wide": only the 16-bit and float cases
    const bool wideOnly = argc > 1 && std::strcmp(argv[1], "wide") == 0;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (!wideOnly) {
        std::printf("# median of %u timed runs per side after one warm-up, sides alternating; padding timed on both "
                    "sides\n# single thread (headline)\n",
                    kRuns);
        Median8AgainstOther(1);
        std::printf("# all %u cores (our scaling; the other median hardly uses threads)\n", cores);
        Median8AgainstOther(cores);
    }
    std::printf("# 16-bit and float kernels against our 8-bit kernel, 2 megapixels, one thread\n");
    WideAgainstOurs8<unsigned short>("median16");
    WideAgainstOurs8<float>("medianfloat");
    return 0;
}
