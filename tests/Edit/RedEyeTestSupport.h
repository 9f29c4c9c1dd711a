// Small alpha, red, green, blue rasters for the red-eye routines' tests.
#pragma once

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

// Calls run(width, height, column, row) for eye points at every edge, corner
// and the middle of 1 x 1, 2 x 2, 7 x 5 and 20 x 14 rasters.
template <class Run> void atEveryEdgeAndCorner(Run run) {
    const int sizes[][2] = {{1, 1}, {2, 2}, {7, 5}, {20, 14}};
    for (auto size : sizes)
        for (int y : {0, size[1] / 2, size[1] - 1})
            for (int x : {0, size[0] / 2, size[0] - 1}) run(size[0], size[1], x, y);
}
