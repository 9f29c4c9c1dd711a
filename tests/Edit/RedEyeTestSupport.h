// Small alpha, red, green, blue rasters for the red-eye routines' tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct EyeFixture {
    int width, height;
    std::vector<uint8_t> bytes;

    EyeFixture(int w, int h, uint8_t r, uint8_t g, uint8_t b) : width(w), height(h), bytes(size_t(w * h * 4)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) set(x, y, r, g, b, uint8_t(100 + (x + y) % 50));
    }
    uint8_t* px(int x, int y) { return bytes.data() + (y * width + x) * 4; }
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b) { px(x, y)[1] = r, px(x, y)[2] = g, px(x, y)[3] = b; }
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) { set(x, y, r, g, b), px(x, y)[0] = a; }
    void disc(int cx, int cy, double radius, uint8_t r, uint8_t g, uint8_t b) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) set(x, y, r, g, b);
    }
    long rowBytes() const { return width * 4; }
    long offset(int x, int y) const { return y * rowBytes() + x * 4; }
    std::vector<uint8_t> alphas() const {
        std::vector<uint8_t> a;
        for (size_t i = 0; i < bytes.size(); i += 4) a.push_back(bytes[i]);
        return a;
    }
};

// For eye points at every edge, corner and the middle of 1 x 1, 2 x 2, 7 x 5
// and 20 x 14 rasters of one colour: fix(raster, parameters, column, row)
// with the eye radius (entries 0 and 1) and the raster size set, after
// which every alpha byte is as it was.
template <class Fix> void atEveryEdgeAndCorner(float radius, const uint8_t (&rgb)[3], Fix fix) {
    const int sizes[][2] = {{1, 1}, {2, 2}, {7, 5}, {20, 14}};
    for (auto size : sizes)
        for (int y : {0, size[1] / 2, size[1] - 1})
            for (int x : {0, size[0] / 2, size[0] - 1}) {
                EyeFixture f(size[0], size[1], rgb[0], rgb[1], rgb[2]);
                std::vector<uint8_t> alphas = f.alphas();
                float params[20] = {};
                params[0] = params[1] = radius, params[10] = float(size[0]), params[11] = float(size[1]);
                fix(f, params, x, y);
                EXPECT_EQ(f.alphas(), alphas) << size[0] << "x" << size[1] << " at " << x << "," << y;
            }
}
