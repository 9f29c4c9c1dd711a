// Raster routines of the tone tools: the channel curve of the colour
// sampler and the whitening brush's dab.
#include "Edit/RasterTones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// ---- Tone tables over whole rasters

namespace {
uint32_t grey(uint32_t r, uint32_t g, uint32_t b) { return (306 * r + 601 * g + 117 * b) >> 10; }

uint32_t loadWord(const uint8_t *p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}
void storeWord(uint8_t *p, uint32_t w) { std::memcpy(p, &w, 4); }

// Channels of a native word: the three colour bytes' shifts and the alpha mask.
struct WordLayout {
    int red, green, blue;
    uint32_t alpha;
};
constexpr WordLayout kARGB{16, 8, 0, 0xff000000u}, kRGBA{24, 16, 8, 0x000000ffu};

// Runs fn over every pixel of a raster (row by row).
template <class Fn>
void eachPixel(uint8_t *buffer, uint32_t bytesPerPixel, uint32_t rowBytes, uint32_t width, uint32_t height, Fn fn) {
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) fn(buffer + size_t(y) * rowBytes + size_t(x) * bytesPerPixel);
}

// Each pixel word takes the table entry of its grey, keeping its alpha.
void applyGreyTable(uint8_t *buffer, uint32_t format, uint32_t rowBytes, uint32_t width, uint32_t height,
                    const uint32_t (&argb)[256], const uint32_t (&rgba)[256]) {
    if (!buffer || (format != 32 && format != kRasterFormatRGBA)) return;
    const WordLayout &l = format == 32 ? kARGB : kRGBA;
    const uint32_t(&table)[256] = format == 32 ? argb : rgba;
    eachPixel(buffer, 4, rowBytes, width, height, [&](uint8_t *p) {
        uint32_t w = loadWord(p);
        uint32_t g = grey((w >> l.red) & 255, (w >> l.green) & 255, (w >> l.blue) & 255);
        storeWord(p, (w & l.alpha) | table[g]);
    });
}

struct ContrastTable {
    bool valid = false;
    uint8_t mean = 0;
    float contrast = 0;
    uint32_t shifted[4][256] = {};
} gContrast;

struct ToneTables {
    uint32_t argb[256], rgba[256];
};
}  // namespace

void RasterApplyContrast(const uint8_t *source, uint8_t *destination, uint32_t bpp, uint32_t sourceRowBytes,
                         uint32_t destinationRowBytes, uint32_t width, uint32_t height, float contrast,
                         bool rgbaOrder) {
    if ((bpp != 3 && bpp != 4) || !source || !destination || width == 0 || height == 0) return;
    const WordLayout &l = rgbaOrder ? kRGBA : kARGB;
    uint64_t sum = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *p = source + size_t(y) * sourceRowBytes + size_t(x) * bpp;
            if (bpp == 3) {
                sum += uint64_t(p[0]) + p[1] + p[2];
            } else {
                uint32_t w = loadWord(p);
                sum += ((w >> l.red) & 255) + ((w >> l.green) & 255) + ((w >> l.blue) & 255);
            }
        }
    const uint8_t m = uint8_t((sum / (3 * uint64_t(width) * height)) & 255);
    if (!gContrast.valid || gContrast.mean != m || !(gContrast.contrast == contrast)) {
        for (int i = 0; i < 256; ++i) {
            float t = std::trunc(float(m) + float(i - m) * contrast);
            uint32_t v = uint32_t(std::isfinite(t) ? std::clamp(t, 0.0f, 255.0f) : 0.0f);
            for (int s = 0; s < 4; ++s) gContrast.shifted[s][i] = v << (8 * s);
        }
        gContrast.valid = true, gContrast.mean = m, gContrast.contrast = contrast;
    }
    const auto &t = gContrast.shifted;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *p = source + size_t(y) * sourceRowBytes + size_t(x) * bpp;
            uint8_t *q = destination + size_t(y) * destinationRowBytes + size_t(x) * bpp;
            if (bpp == 3) {
                for (int c = 0; c < 3; ++c) q[c] = uint8_t(t[0][p[c]]);
                continue;
            }
            uint32_t w = loadWord(p);
            storeWord(q, (w & l.alpha) | t[l.red / 8][(w >> l.red) & 255] | t[l.green / 8][(w >> l.green) & 255] |
                             t[l.blue / 8][(w >> l.blue) & 255]);
        }
}

void RasterApplyLevels(uint8_t *buffer, uint32_t bpp, uint32_t rowBytes, uint32_t width, uint32_t height,
                       const int32_t blackCutoffs[3], const int32_t whiteCutoffs[3], float gamma) {
    if (!blackCutoffs || !whiteCutoffs) return;
    uint8_t table[3][256];
    const int64_t g = int64_t(std::floor(std::isfinite(gamma) ? std::clamp(gamma, -1e6f, 1e6f) + 0.5f : 0.0f));
    for (int c = 0; c < 3; ++c) {
        const int64_t black = blackCutoffs[c], white = whiteCutoffs[c], mid = (black + white) / 2 - g;
        const float lowScale = float(127.5 / double(mid - black)), highScale = float(127.5 / double(white - mid));
        for (uint32_t i = 0; i < 256; ++i) {
            // The comparisons are unsigned, as the cut-offs are.
            float v;
            if (i <= uint32_t(black)) v = 0;
            else if (i >= uint32_t(white)) v = 255;
            else if (i <= uint32_t(mid)) v = std::trunc(float(int64_t(i) - black) * lowScale + 0.5f);
            else v = std::trunc(std::max(0.0f, float(int64_t(i) - mid) * highScale + 128));
            table[c][i] = uint8_t(std::isfinite(v) ? std::clamp(v, 0.0f, 255.0f) : 0.0f);
        }
    }
    if (!buffer || (bpp != 3 && bpp != 4)) return;
    eachPixel(buffer, bpp, rowBytes, width, height, [&](uint8_t *p) {
        if (bpp == 3) {
            for (int c = 0; c < 3; ++c) p[c] = table[c][p[c]];
            return;
        }
        uint32_t w = loadWord(p);
        storeWord(p, (w & kARGB.alpha) | uint32_t(table[0][(w >> 16) & 255]) << 16 |
                         uint32_t(table[1][(w >> 8) & 255]) << 8 | table[2][w & 255]);
    });
}

void RasterApplyBlackAndWhite(uint8_t *buffer, uint32_t format, uint32_t rowBytes, uint32_t width, uint32_t height) {
    static const ToneTables tables = [] {
        ToneTables t{};
        for (uint32_t i = 0; i < 256; ++i) t.argb[i] = i << 16 | i << 8 | i, t.rgba[i] = i << 24 | i << 16 | i << 8;
        return t;
    }();
    applyGreyTable(buffer, format, rowBytes, width, height, tables.argb, tables.rgba);
}

int32_t SepiaToneValue(int32_t a, int32_t b, int32_t low, int32_t high, float x) {
    if (!std::isfinite(x)) return 0;
    double v;
    if (x < float(low)) return int32_t(std::clamp(std::trunc(x), -1e9f, 1e9f));
    if (x < float(low + 40)) v = double(x) + double((x - float(low)) * float(a)) / 40;
    else if (x < float(high - 20)) v = double(a) + x;
    else if (x < float(high)) v = (double(b) + x) + double(a - b) * (high - double(x)) / 20;
    else return double(b) + x < 255 ? int32_t(std::trunc(double(b) + x)) : 255;
    return v < 0.5 ? 0 : int32_t(std::min(std::trunc(v), 1e9));
}

void RasterApplySepia(uint8_t *buffer, uint32_t format, uint32_t rowBytes, uint32_t width, uint32_t height) {
    static const ToneTables tables = [] {
        ToneTables t{};
        for (uint32_t i = 0; i < 256; ++i) {
            const float x = float(i);
            uint32_t r = uint8_t(SepiaToneValue(20, 1, 20, 220, x)), g = uint8_t(SepiaToneValue(-10, -5, 20, 220, x)),
                     b = uint8_t(SepiaToneValue(-70, -40, 20, 230, x));
            t.argb[i] = r << 16 | g << 8 | b, t.rgba[i] = r << 24 | g << 16 | b << 8;
        }
        return t;
    }();
    applyGreyTable(buffer, format, rowBytes, width, height, tables.argb, tables.rgba);
}
