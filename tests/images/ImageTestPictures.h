// Test pictures made in the test: flat, gradient and noise JPEGs of any size.
#pragma once
#include "images/KRJPEGCodec.h"

#include <cstdint>
#include <random>
#include <vector>

namespace kr_test {

enum class Pattern { Flat, Gradient, Noise };

// B, G, R, X pixels of the pattern.
inline std::vector<uint8_t> patternPixels(int width, int height, Pattern pattern, uint32_t seed = 1) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 255);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            switch (pattern) {
            case Pattern::Flat: p[0] = 40, p[1] = 120, p[2] = 200; break;
            case Pattern::Gradient:
                p[0] = uint8_t(255 * x / width), p[1] = uint8_t(255 * y / height), p[2] = uint8_t((x ^ y) & 0xFF);
                break;
            case Pattern::Noise: p[0] = uint8_t(random()), p[1] = uint8_t(random()), p[2] = uint8_t(random()); break;
            }
        }
    return pixels;
}

inline std::vector<uint8_t> patternJPEG(int width, int height, Pattern pattern, int quality = 90,
                                        const std::vector<uint8_t> &icc = {}) {
    auto pixels = patternPixels(width, height, pattern);
    std::vector<uint8_t> jpeg;
    KREncodeJPEG({pixels.data(), width, height, size_t(width) * 4}, quality, icc, jpeg);
    return jpeg;
}

}  // namespace kr_test
