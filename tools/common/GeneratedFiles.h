// What the build's art and content generators share: files written through
// a temporary that replaces the old file only when the bytes differ (so the
// build sees no change when nothing changed), colours read from description
// values, and the two ways they draw their art: a vertical gradient and
// seeded grain.
#pragma once

#include "platform/Graphics/CoreGraphics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>

namespace generated {

inline bool sameBytes(const std::string &a, const std::string &b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    std::string da((std::istreambuf_iterator<char>(fa)), {}), db((std::istreambuf_iterator<char>(fb)), {});
    return da == db;
}

// Moves a freshly written temporary over the file unless the bytes are the same.
inline bool settle(const std::string &temp, const std::string &path) {
    if (sameBytes(temp, path)) return std::remove(temp.c_str()) == 0;
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

inline std::string temporaryFor(const std::string &path) { return path + ".tmp." + std::to_string(getpid()); }

inline bool writeText(const std::string &path, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string temp = temporaryFor(path);
    std::ofstream(temp, std::ios::binary) << text;
    return settle(temp, path);
}

struct Colour {
    CGFloat r, g, b, a;
};

// [r, g, b] or [r, g, b, a], components from 0 to 1.
inline Colour colourOf(const nlohmann::json &v) {
    return {v.at(0).get<CGFloat>(), v.at(1).get<CGFloat>(), v.at(2).get<CGFloat>(),
            v.size() > 3 ? v.at(3).get<CGFloat>() : CGFloat(1)};
}

// From bottom (y 0) to top (y h).
inline void drawGradient(CGContextRef c, const Colour &top, const Colour &bottom, double h) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    const CGFloat components[8] = {bottom.r, bottom.g, bottom.b, bottom.a, top.r, top.g, top.b, top.a};
    const CGFloat locations[2] = {0, 1};
    CGGradientRef gradient = CGGradientCreateWithColorComponents(space, components, locations, 2);
    CGContextDrawLinearGradient(c, gradient, CGPointMake(0, 0), CGPointMake(0, CGFloat(h)), 0);
    CGGradientRelease(gradient);
    CGColorSpaceRelease(space);
}

// Filled paths: each an outline of "points" in the unit square (scaled to w
// by h, y up) filled in its "fill" colour.
inline void drawPaths(CGContextRef c, const nlohmann::json &paths, double w, double h) {
    for (const nlohmann::json &path : paths) {
        const Colour fill = colourOf(path.at("fill"));
        CGContextSetRGBFillColor(c, fill.r, fill.g, fill.b, fill.a);
        const nlohmann::json &points = path.at("points");
        for (size_t i = 0; i < points.size(); ++i) {
            const double x = points[i].at(0).get<double>() * w, y = points[i].at(1).get<double>() * h;
            if (i == 0) CGContextMoveToPoint(c, x, y);
            else CGContextAddLineToPoint(c, x, y);
        }
        CGContextClosePath(c);
        CGContextFillPath(c);
    }
}

// Grain: each pixel moved up or down by up to "amount" of full scale (the
// given default when the description has none), from a generator seeded by
// "seed", so the same description always gives the same pixels.
inline void addNoise(CGContextRef c, const nlohmann::json &noise, size_t w, size_t h, double defaultAmount) {
    auto *pixels = static_cast<uint8_t *>(CGBitmapContextGetData(c));
    const size_t stride = CGBitmapContextGetBytesPerRow(c);
    if (!pixels) return;
    std::mt19937 random(noise.value("seed", 1u));
    const int amount = int(noise.value("amount", defaultAmount) * 255);
    std::uniform_int_distribution<int> delta(-amount, amount);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            uint8_t *p = pixels + y * stride + x * 4;
            const int d = delta(random);
            for (int k = 1; k < 4; ++k) p[k] = uint8_t(std::clamp(int(p[k]) + d * p[0] / 255, 0, int(p[0])));
        }
}

}  // namespace generated
