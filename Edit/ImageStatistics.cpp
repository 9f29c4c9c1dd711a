#include "Edit/ImageStatistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {
uint32_t saturationBin(int mx, int mn) {
    if (mx + mn == 0) return 255;
    float s = float(mx - mn) * 255.0f / float(mx + mn);
    return uint32_t(std::clamp(std::trunc(s), 0.0f, 255.0f));
}

void printCounts(const char *title, const uint32_t *h) {
    std::printf("%s", title);
    for (int i = 0; i < 256; ++i) std::printf(" %d,", int(h[i]));
}

// Bin indices, fullest first.
std::array<int, 256> byCount(const uint32_t *h) {
    std::array<int, 256> order;
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [h](int a, int b) { return h[a] > h[b]; });
    return order;
}

float meanOf(const uint32_t *h) {
    double sum = 0;
    for (int i = 0; i < 256; ++i) sum += h[i];
    return float(sum) / 256.0f;
}
}  // namespace

void MiniHistoCollect(const uint8_t *pixels, int32_t rowBytes, int32_t bpp, int32_t width, int32_t height,
                      bool printing, bool marking, double *pixelCount, uint32_t *lum, uint32_t *sat, uint32_t *mx,
                      uint32_t *mn, double *meanLuminosity) {
    double count = 0, sum = 0;
    for (int32_t y = 4; pixels && bpp >= 4 && y < height; y += 4)
        for (int32_t x = 0; x < width; x += 4) {
            const uint8_t *p = pixels + int64_t(y) * rowBytes + int64_t(x) * bpp;
            int R = p[1], G = p[2], B = p[3], hi = std::max({R, G, B}), lo = std::min({R, G, B});
            float l = float(R + G + B) * 0.33333334f;
            count += 1, sum += l;
            ++lum[std::min(255, int(l + 0.25f))];
            ++sat[saturationBin(hi, lo)];
            ++mx[hi], ++mn[lo];
            if (marking) {
                auto *q = const_cast<uint8_t *>(p);
                q[1] = 0, q[2] = 255, q[3] = 0;
            }
        }
    *pixelCount = count;
    *meanLuminosity = count > 0 ? sum / count : 0;  // no samples: no mean
    if (!printing) return;
    printCounts("\nMiniHisto******* Luminosity", lum);
    printCounts("\n******* Max", mx);
    printCounts("\n******* Saturation ( miniHisto) ", sat);
    std::printf("\n");
}

void HistogramToCumulative(const uint32_t *h, float *c, float total, bool printing) {
    float scale = total > 0 ? 1 / total : 1;
    c[0] = float(h[0]) * scale;
    for (int i = 1; i < 256; ++i) c[i] = c[i - 1] + float(h[i]) * scale;
    if (!printing) return;
    std::printf("\n ");
    for (int i = 0; i < 256; ++i) std::printf("%5.3f,", double(c[i]));
    std::printf("\n");
}

float HistogramPeakBin(const uint32_t *h, const void *) {
    std::array<int, 256> order = byCount(h);
    std::array<float, 6> top;
    for (int i = 0; i < 6; ++i) top[size_t(i)] = float(order[size_t(i)]);
    std::sort(top.begin(), top.end());
    return top[3];
}

void HistogramPeakStats(const uint32_t *h, float *result) {
    std::array<uint32_t, 256> copy;
    std::copy(h, h + 256, copy.begin());
    float mean = meanOf(h);
    std::array<int, 256> order = byCount(h);
    auto [lo, hi] = std::minmax_element(order.begin(), order.begin() + 85);
    result[1] = float(*lo + *hi) * 0.5f;
    float peak = HistogramPeakBin(h, nullptr);
    result[0] = peak;
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t level = uint32_t(std::trunc(mean * 0.65f));
        int start = int(peak), below = 0;
        for (int b = start; below < 3 && b <= 255 && float(b) < peak + 50; ++b) {
            if (float(h[b]) < mean) ++below;
            copy[size_t(b)] = level;
        }
        below = 0;
        for (int b = start; below < 3 && b > 0; --b) {
            if (float(h[b]) < mean) ++below;
            copy[size_t(b)] = level;
        }
        mean = meanOf(copy.data());
    }
    result[2] = HistogramPeakBin(copy.data(), nullptr);
}
