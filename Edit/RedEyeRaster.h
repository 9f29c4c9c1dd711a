// Pixel access around an eye point for the red-eye routines: positions are
// offsets (dx, dy) from the eye pixel, dy growing downward, and every access
// is checked against the raster's size from the parameter block.
#pragma once

#include "Edit/RedEye.h"

#include <cmath>

struct EyeRaster {
    uint8_t* base = nullptr;
    long rowBytes = 0;
    int width = 0, height = 0, column = 0, row = 0;
    double radius = 0;  // the eye radius in pixels, before truncation

    EyeRaster(uint8_t* raster, long eyeOffset, long bytesPerRow, const float* parameters, int pass) {
        int i = pass == 2 ? 12 : 10;
        width = RedEyeTrunc(parameters[i]), height = RedEyeTrunc(parameters[i + 1]);
        float area = parameters[i] * parameters[i + 1];
        radius = std::sqrt(double(area)) * double(parameters[0]);
        base = raster, rowBytes = bytesPerRow;
        if (rowBytes > 0 && eyeOffset >= 0) row = int(eyeOffset / rowBytes), column = int(eyeOffset % rowBytes / 4);
        else width = height = 0;
        if (long(width) * 4 > rowBytes) width = int(rowBytes / 4);
    }
    bool inside(int dx, int dy) const {
        long c = long(column) + dx, r = long(row) + dy;
        return c >= 0 && r >= 0 && c < width && r < height;
    }
    // The red byte of the pixel at (dx, dy); inside() must hold.
    uint8_t* at(int dx, int dy) const { return base + (long(row) + dy) * rowBytes + (long(column) + dx) * 4 + 1; }
    // Each colour byte becomes the mean of its four neighbours'; nothing when
    // a neighbour lies outside the raster.
    void smooth(int dx, int dy) const {
        if (!inside(dx - 1, dy) || !inside(dx + 1, dy) || !inside(dx, dy - 1) || !inside(dx, dy + 1)) return;
        uint8_t *p = at(dx, dy), *l = at(dx - 1, dy), *rt = at(dx + 1, dy), *u = at(dx, dy - 1), *d = at(dx, dy + 1);
        for (int c = 0; c < 3; ++c) p[c] = uint8_t((rt[c] + l[c] + d[c] + u[c]) >> 2);
    }
};

// Chromaticity r' = R / s, g' = G / s (0 for black) of a red byte.
inline void eyeChroma(const uint8_t* p, float* r, float* g) {
    int s = p[0] + p[1] + p[2];
    *r = s ? float(p[0]) / float(s) : 0.0f, *g = s ? float(p[1]) / float(s) : 0.0f;
}

// g' > a r' + b (above) or g' < a r' + b (below).
struct ChromaBound {
    bool above;
    double a, b;
};
bool withinBounds(const ChromaBound* bounds, int count, double r, double g);
