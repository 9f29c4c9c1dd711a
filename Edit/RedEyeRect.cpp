// The rectangle red-eye tool: learns the skin colour of the block, marks the
// pixels redder than it, grows and cleans the marks and darkens them.
#include "Edit/RedEye.h"
#include "Edit/RedEyeRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const ChromaBound kSkinBase[] = {
    {true, -0.840903, -0.57}, {true, -0.0444, 0.276}, {false, -0.84551, 0.641588}, {false, 3.8766, -0.9766}};
const ChromaBound kSkinMode0[] = {{true, -0.35065121125293025, 0.4123146749934876},
                                  {true, -0.14118174524517366, 0.3129293732125156},
                                  {true, 4.3330362116991115, -2.1891338442339516},
                                  {false, -0.7301575931232102, 0.6877374333094558},
                                  {false, 0.0, 0.364604},
                                  {false, 0.6400176501263606, 0.1515626048377396},
                                  {true, -1.999999999999995, 0.964526999999998}};
const ChromaBound kSkinMode1[] = {{false, -0.289, 0.46},          {true, -0.289, 0.387},
                                  {false, -0.714281, 0.668278},   {false, -2.0, 1.39215},
                                  {true, -1.93333, 0.942915},     {false, 0.730777, 0.121066}};

struct Chroma {
    float r, g, b;
    int s;
};

Chroma chroma(const uint8_t* p, float epsilon) {
    int s = p[0] + p[1] + p[2];
    float sum = float(s) + epsilon;
    return {p[0] / sum, p[1] / sum, p[2] / sum, s};
}

// Skin statistics; NaN means when the block holds no skin pixel, so every
// comparison with them fails.
struct Skin {
    double meanR = NAN, meanG = NAN, meanS = NAN, sdR = NAN, sdG = NAN, sdS = NAN;
};

double deviation(float sum, float squares, int count) {
    double mean = sum / float(count);
    return std::sqrt(std::max(0.0, double(squares / float(count)) - mean * mean));
}

Skin skinOf(const uint8_t* pixels, long count) {
    float sum[3] = {}, squares[3] = {};
    int n = 0;
    for (long i = 0; i < count; ++i) {
        const uint8_t* p = pixels + 4 * i;
        if (!RectSkinTest(p, 0)) continue;
        Chroma c = chroma(p, 0.0001f);
        float v[3] = {c.r, c.g, float(c.s)};
        for (int k = 0; k < 3; ++k) sum[k] += v[k], squares[k] += v[k] * v[k];
        ++n;
    }
    if (n == 0) return {};
    return {sum[0] / float(n),           sum[1] / float(n),           sum[2] / float(n),
            deviation(sum[0], squares[0], n), deviation(sum[1], squares[1], n), deviation(sum[2], squares[2], n)};
}

bool outlier(const uint8_t* p, const Skin& k) {
    Chroma c = chroma(p, 0.0001f);
    double proj = (c.r - k.meanR) * 0.88 - (c.g - k.meanG) * 0.47, S = k.sdR + k.sdG;
    return (proj > 3.6 * S && (c.s > 300 || c.s > k.meanS - k.sdS)) ||
           (proj > 0.36 * S && c.s > k.meanS + 130 && c.s > k.meanS + 2 * k.sdS) ||
           (proj > 3.195 * S && c.s > 100 && k.sdG > (c.r - 0.43) * 0.326 + (c.g - 0.27) * 0.945);
}

bool bright(int s, const Skin& k) { return s > 140 || s > k.meanS + 70 || s > k.meanS + 0.8 * k.sdS; }

// Returns the number of markings (a pixel can count twice).
int markPass(const uint8_t* pixels, long count, const Skin& k, int mode, uint8_t* marks) {
    std::memset(marks, 0, size_t(count));
    int markings = 0;
    for (long i = 0; i < count; ++i) {
        const uint8_t* p = pixels + 4 * i;
        if (RectRedTest(p, mode) && !RectSkinTest(p, mode) && bright(p[0] + p[1] + p[2], k)) marks[i] = 1, ++markings;
        if (outlier(p, k)) marks[i] = 1, ++markings;
    }
    return markings;
}

uint8_t scaled(uint8_t v, double f) { return uint8_t(RedEyeTrunc(v * f)); }

void darken(uint8_t* p, double m, bool greenStep) {
    int s = p[0] + p[1] + p[2];
    double f = s > m + 20 ? 0.6 : s > m ? 0.7 : s > m - 50 ? 0.85 : 1.0;
    if (f != 1.0) p[1] = scaled(p[1], f), p[2] = scaled(p[2], f);
    p[0] = uint8_t(RedEyeTrunc((p[1] + p[2]) * 0.5));
    if (greenStep) p[1] = uint8_t(RedEyeTrunc((p[2] + p[0]) * 0.5));
}

struct Cleaning {
    uint8_t* pixels;
    int width, height;
    double meanS;
    std::vector<uint8_t> carried, pass;

    int neighbours(int x, int y) const {
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) n += (dx || dy) && pass[size_t((y + dy) * width + x + dx)];
        return n;
    }
    void averageNeighbours(int x, int y) {
        uint8_t* p = pixels + 4 * (y * width + x);
        const uint8_t *l = p - 4, *r = p + 4, *u = p - 4 * width, *d = p + 4 * width;
        for (int c = 0; c < 3; ++c) p[c] = uint8_t((l[c] + r[c] + u[c] + d[c]) >> 2);
    }
    void white(uint8_t* p) { p[0] = p[1] = p[2] = 255; }

    // Returns false when the pass ends at this pixel.
    bool visit(int number, int x, int y) {
        size_t i = size_t(y * width + x);
        uint8_t* p = pixels + 4 * i;
        int n = neighbours(x, y);
        if (number == 0) {
            if (carried[i]) darken(p, meanS, true);
            return true;
        }
        if (number == 1) {
            if (!pass[i] && RectRedTest(p, 1) && n >= 1) carried[i] = 1, p[0] = uint8_t((p[1] + p[2]) >> 1);
            return true;
        }
        if (n < 3 && !(n >= 1 && carried[i])) return true;
        bool veryBright = p[0] + p[1] + p[2] > 620;
        if (number == 2) {
            if (!RectRedTest(p, -1)) return true;
            carried[i] = 1;
            if (veryBright) return white(p), carried[i] = 0, false;
            darken(p, meanS, true);
            return true;
        }
        if (veryBright) return white(p), false;
        if (!RectRedTest(p, -1)) return true;
        if (number == 3) carried[i] = 1;
        darken(p, meanS, false);
        averageNeighbours(x, y);
        return true;
    }
    void run(int number) {
        pass = carried;
        for (int y = 1; y < height - 1; ++y)
            for (int x = 1; x < width - 1; ++x)
                if (!visit(number, x, y)) return;
    }
};

} // namespace

int RectSkinTest(const uint8_t* pixel, int mode) {
    Chroma c = chroma(pixel, 0.001f);
    double third = 1.0 / 3.0;
    double d = std::sqrt((c.r - third) * (c.r - third) + (c.g - third) * (c.g - third) + (c.b - third) * (c.b - third));
    bool base = withinBounds(kSkinBase, 4, c.r, c.g);
    if (mode < 0) return base;
    if (mode == 0) return (c.s > 10 && withinBounds(kSkinMode0, 7, c.r, c.g)) || base;
    if (d < 0.02) return 0;
    if (mode == 1) return (c.s > 10 && withinBounds(kSkinMode1, 6, c.r, c.g)) || base;
    return base;
}

int RectRedTest(const uint8_t* pixel, int cls) {
    if (!RedEyeChromaTest(pixel, 0, 4, cls)) return 0;
    if (cls != 1) return 1;
    int s = pixel[0] + pixel[1] + pixel[2];
    return float(pixel[0]) / float(s) < 0.885f && pixel[0] > 25;
}

void RedEyeRegionFix(uint8_t* pixels, long count, int width, int height) {
    if (!pixels || width <= 0 || height <= 0 || count < long(width) * height) return;
    if (width <= 12 && height <= 12) {
        for (long i = 0; i < count; ++i)
            if (RectRedTest(pixels + 4 * i, 0)) pixels[4 * i] = uint8_t(RedEyeTrunc((pixels[4 * i + 1] + pixels[4 * i + 2]) * 0.5));
        return;
    }
    Skin skin = skinOf(pixels, count);
    std::vector<uint8_t> marks(static_cast<size_t>(count));
    if (markPass(pixels, count, skin, 1, marks.data()) <= 9) markPass(pixels, count, skin, 0, marks.data());
    Cleaning cleaning{pixels, width, height, skin.meanS, marks, {}};
    for (int number = 0; number < 6; ++number) cleaning.run(number);
}

void RasterFixRedEyeInRect(uint8_t* block, int bytesPerPixel, long rowBytes, int width, int height) {
    if (bytesPerPixel != 4 || !block || width <= 0 || height <= 0 || rowBytes < long(width) * 4) return;
    long count = long(width) * height;
    std::vector<uint8_t> copy(size_t(count) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = block + y * rowBytes + x * 4;
            uint8_t* q = copy.data() + 4 * (long(y) * width + x);
            q[0] = p[1], q[1] = p[2], q[2] = p[3], q[3] = p[0];
        }
    RedEyeRegionFix(copy.data(), count, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = block + y * rowBytes + x * 4;
            const uint8_t* q = copy.data() + 4 * (long(y) * width + x);
            p[0] = q[3], p[1] = q[0], p[2] = q[1], p[3] = q[2];
        }
}
