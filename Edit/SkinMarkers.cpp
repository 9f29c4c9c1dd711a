#include "Edit/SkinMarkers.h"

#include <cmath>
#include <cstdlib>

namespace {
// (R + G + B) / |(R, G, B)| at least 1.6820508: a pixel of little saturation.
bool lowSaturation(float r, float g, float b) {
    double length = std::sqrt(double(r) * r + double(g) * g + double(b) * b);
    return length > 0 && (double(r) + g + b) / length >= 1.6820508;
}

// |R + B - 2G| of a pixel, truncated.
float greenDistance(float r, float g, float b) { return std::fabs(std::trunc(r + b - 2 * g)); }

template <class Fn>
void eachPixel(uint8_t *pixels, int32_t width, int32_t height, size_t offset, size_t rowBytes, size_t pixelBytes,
               Fn fn) {
    if (!pixels || pixelBytes < 4) return;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) fn(pixels + offset + size_t(y) * rowBytes + size_t(x) * pixelBytes);
}
}  // namespace

void MarkSkinPixels(uint8_t *pixels, int32_t width, int32_t height, size_t offset, size_t rowBytes,
                    size_t pixelBytes) {
    eachPixel(pixels, width, height, offset, rowBytes, pixelBytes, [](uint8_t *p) {
        float r = p[1], g = p[2], b = p[3], d = greenDistance(r, g, b);
        bool skin = r > g + 20 && lowSaturation(r, g, b) && g > 70 && g < 235 && (d < 38.25f || (d < 90 && r > g + 50));
        if (skin) p[1] = 0, p[2] = 0, p[3] = 255;
    });
}

void MarkNeutralPixels(uint8_t *pixels, int32_t width, int32_t height, size_t offset, size_t rowBytes,
                       size_t pixelBytes) {
    eachPixel(pixels, width, height, offset, rowBytes, pixelBytes, [](uint8_t *p) {
        float r = p[1], g = p[2], b = p[3];
        bool neutral = greenDistance(r, g, b) < 38.25f && lowSaturation(r, g, b) && g > 100 && g < 245 && !(r > g + 18);
        if (!neutral) return;
        p[1] = 0, p[2] = 255;
        if (p[3] != 255) p[3] = 0;
    });
}
