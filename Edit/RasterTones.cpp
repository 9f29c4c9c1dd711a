// Raster routines of the tone tools: the channel curve of the colour
// sampler and the whitening brush's dab.
#include "Edit/RasterTones.h"

#include <algorithm>
#include <cmath>

uint8_t ChannelCurveValue(float amount, uint8_t value, float weight) {
    float t = (value / 255.0f) * (value / 255.0f), A = std::fabs(amount);
    float first = A * weight * t;
    double c = double(first) * (1 - double(t) * t) / ((double(A) + 1) * (double(A) + 1));
    double y = amount >= 0 ? 1 - std::pow(1 - double(t), double(A) + 1) - c : std::pow(double(t), double(A) + 1) + c;
    double v = std::trunc(std::sqrt(double(float(y))) * 255 + 0.5);
    return uint8_t(int64_t(std::isfinite(v) ? v : 0) & 0xff);
}

namespace {
float lifted(uint8_t v, double power) { return float(std::trunc(255 * std::pow(v / 255.0, power))); }

struct Chroma {
    float redness, green;  // r' - g' and G / (R + 1)
};
Chroma chromaOf(const uint8_t *p) {
    double s = double(p[1]) + p[2] + p[3] + 0.01;
    float r = float(p[1] / s), g = float(p[2] / s);
    return {r - g, float(p[2] / (p[1] + 1.0))};
}
}  // namespace

void RasterWhitenDisc(uint8_t *raster, uint32_t bpp, uint32_t rowBytes, uint32_t width, uint32_t height,
                      uint32_t cc, uint32_t cr, int32_t r) {
    if (!raster || bpp < 4 || r <= 0) return;
    const int64_t R = r, x = cc, y = cr;
    // The part of the disc's square inside the raster.
    const int64_t x0 = std::max<int64_t>(-R - 1, -x), x1 = std::min<int64_t>(R + 1, int64_t(width) - 1 - x);
    const int64_t y0 = std::max<int64_t>(-R - 1, -y), y1 = std::min<int64_t>(R + 1, int64_t(height) - 1 - y);
    auto at = [&](int64_t dx, int64_t dy) { return raster + (y + dy) * int64_t(rowBytes) + (x + dx) * int64_t(bpp); };
    float limitRedness = 0, limitGreen = 1.0f;
    for (int64_t dy = y0; dy <= y1; ++dy)
        for (int64_t dx = x0; dx <= x1; ++dx) {
            if (!(double(dx * dx + dy * dy) < 0.2 * double(R) * double(R))) continue;
            const uint8_t *p = at(dx, dy);
            Chroma c = chromaOf(p);
            limitRedness = std::max(limitRedness, c.redness);
            if (p[2] > 10) limitGreen = std::min(limitGreen, c.green);
        }
    for (int64_t dy = std::max(y0, -R); dy <= std::min(y1, R); ++dy)
        for (int64_t dx = std::max(x0, -R); dx <= std::min(x1, R); ++dx) {
            if (!(dx * dx + dy * dy < R * R)) continue;
            uint8_t *p = at(dx, dy);
            uint8_t a = p[0];
            Chroma c = chromaOf(p);
            if (a == 255 && c.redness <= limitRedness && c.green >= limitGreen) {
                p[1] = uint8_t(lifted(p[1], 0.84)), p[2] = uint8_t(lifted(p[2], 0.84));
                p[3] = uint8_t(lifted(p[3], 0.79));
                p[0] = 254;
            }
            // The alpha byte counts the dabs over a lifted pixel down to 251.
            if (a >= 252 && a <= 254) p[0] = uint8_t(a - 1);
        }
}
