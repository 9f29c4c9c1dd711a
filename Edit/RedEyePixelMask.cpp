// Red-eye correction by a pixel mask around the pupil, and its variant that
// also learns the skin colour beside the eye and searches the red centre
// through the stored colour regions.
#include "Edit/FixedHull.h"
#include "Edit/RedEye.h"
#include "Edit/RedEyeRaster.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kEdges = 32;
enum : uint8_t { kSkinMark = 1, kChanged = 2, kCore = 4 };

struct Pixel {
    uint8_t* p;
    int R, G, B, s;
};

Pixel pixelAt(const EyeRaster& e, int dx, int dy) {
    uint8_t* p = e.at(dx, dy);
    return {p, p[0], p[1], p[2], p[0] + p[1] + p[2]};
}

bool skinColour(const Pixel& px) {
    int e = std::abs(RedEyeTrunc(double(px.R) + px.B - 2.0 * px.G));
    double norm = std::sqrt(double(px.R) * px.R + double(px.G) * px.G + double(px.B) * px.B);
    return px.s / norm >= 1.6820508 && px.G > 70 && px.G < 235 && (e < 38.25 || (e < 90 && px.R > px.G + 50));
}

// The variant's additions: skin hull, brightness floor, caps.
struct Analysis {
    float hull[kFixedHullFields * kEdges];
    double floor = 0;
    int pupilCap = 12;
};

struct Mask {
    const EyeRaster& e;
    int half, side;
    std::vector<uint8_t> m1, m2, m3;
    const Analysis* a = nullptr;
    int cx = 0, cy = 0, count = 0, pupilR = 0;
    double maxD2 = 0, pupilR2 = 0;
    double minR2 = 0, discR2 = 0, level = 120, rgMax = 0.5, rbMax = 0.5;
    double ringR2 = 0;  // the skin ring's distance threshold

    Mask(const EyeRaster& raster, int h)
        : e(raster), half(h), side(2 * h + 1), m1(size_t(side * side)), m2(m1.size()), m3(m1.size()) {}
    size_t cell(int dx, int dy) const { return size_t((dy + half) * side + dx + half); }
    double centreD2(int dx, int dy) const { return double(dx - cx) * (dx - cx) + double(dy - cy) * (dy - cy); }
    template <class Visit> void each(Visit visit) const {
        for (int dy = -half; dy < half; ++dy)
            for (int dx = -half; dx < half; ++dx)
                if (e.inside(dx, dy)) visit(dx, dy, pixelAt(e, dx, dy));
    }
};

void plainCentre(Mask& m) {
    long sx = 0, sy = 0;
    m.each([&](int dx, int dy, const Pixel& px) {
        int d2 = dx * dx + dy * dy;
        if (d2 > m.discR2 || px.s <= 80 || !RedEyeChromaTest(px.p, 0, 4, 1)) return;
        sx += dx, sy += dy, ++m.count, m.maxD2 = std::max(m.maxD2, double(d2));
    });
    if (m.count) m.cx = RedEyeTrunc(double(sx / m.count) + 0.5), m.cy = RedEyeTrunc(double(sy / m.count) + 0.5);
}

void regionChroma(const Pixel& px, float* r, float* g) {
    float s = float(px.s) + 0.0001f;
    *r = px.R / s, *g = px.G / s;
}

bool regionRed(const Pixel& px, int criteria) {
    float r, g;
    regionChroma(px, &r, &g);
    return RedEyeChromaTest(px.p, 0, 4, 1) || (criteria >= 2 && PolylineDistance(kStrongRedRegion, kStrongRedCount, r, g) < 0.03f) ||
           (criteria >= 3 && PolylineDistance(kPaleRedRegion, kPaleRedCount, r, g) < 0.02f) ||
           (criteria >= 4 && PolylineDistance(kWideRedRegion, kWideRedCount, r, g) < 0.03f);
}

// Returns false when too few red pixels were found to go on.
bool searchedCentre(Mask& m) {
    long sx = 0, sy = 0;
    int visited = 0;
    for (int k = 1; k <= 4; ++k) {
        sx = sy = 0, m.count = visited = 0, m.maxD2 = 0;
        m.each([&](int dx, int dy, const Pixel& px) {
            int d2 = dx * dx + dy * dy;
            if (d2 > m.discR2) return;
            ++visited;
            float r, g;
            eyeChroma(px.p, &r, &g);
            if (px.s <= m.a->floor || FixedHullContains(m.a->hull, kEdges, r, g) || !regionRed(px, k)) return;
            sx += dx, sy += dy, ++m.count, m.maxD2 = std::max(m.maxD2, double(d2));
        });
        if (m.count > 0.02 * visited) break;
    }
    if (m.count) m.cx = RedEyeTrunc(double(sx) / m.count + 0.5), m.cy = RedEyeTrunc(double(sy) / m.count + 0.5);
    return m.count >= 0.003 * visited;
}

struct SkinRing {
    int minSkinD2 = 10000, skinCount = 0, lessRedCount = 0;
    double skinSum = 0, lessRedSum = 0;
};

void skinRing(Mask& m) {
    SkinRing ring;
    m.ringR2 = m.a ? std::min(double(m.half * m.half / 6), m.minR2) : m.minR2;
    m.each([&](int dx, int dy, const Pixel& px) {
        m.rgMax = std::max(m.rgMax, px.R / (px.G + 20.0)), m.rbMax = std::max(m.rbMax, px.R / (px.B + 15.0));
        float r, g;
        eyeChroma(px.p, &r, &g);
        if (!skinColour(px) && !(m.a && FixedHullContains(m.a->hull, kEdges, r, g))) return;
        m.m1[m.cell(dx, dy)] = kSkinMark;
        double d2 = m.centreD2(dx, dy);
        if (d2 <= m.ringR2) return;
        ring.minSkinD2 = std::min(ring.minSkinD2, RedEyeTrunc(d2)), ring.skinSum += px.s, ++ring.skinCount;
        if (px.R <= px.G + 20) ring.lessRedSum += px.s, ++ring.lessRedCount;
    });
    if (ring.skinCount < 3) m.minR2 *= 0.7, m.ringR2 *= 0.7;
    m.maxD2 = std::min(m.maxD2, m.count / (m.a ? 1.2 : 1.5));
    m.pupilR2 = std::max(m.maxD2, double(ring.minSkinD2));
    double levelA = ring.lessRedCount > 5 ? ring.lessRedSum / (3.0 * ring.lessRedCount) : 120;
    double levelB = ring.skinCount > 5 ? ring.skinSum / (3.0 * ring.skinCount) : 120;
    m.level = levelA != 120 ? levelA : levelB;
    m.pupilR = RedEyeTrunc(std::sqrt(m.pupilR2) - 0.5);
    if (m.a) m.pupilR = std::min(m.pupilR, m.a->pupilCap);
}

struct Statistics {
    double meanR = 0, meanG = 0, meanS = 0, sdR = 0, sdG = 0, sdS = 0;
    int brightCount = 0;
};

Statistics statistics(const Mask& m) {
    Statistics st;
    double sum[3] = {}, squares[3] = {};
    int n = 0;
    m.each([&](int dx, int dy, const Pixel& px) {
        double d2 = m.centreD2(dx, dy);
        if (m.ringR2 < d2 && d2 < m.pupilR2 && px.R > 1.3 * m.level && px.G > 100 && px.G > px.B + 30) ++st.brightCount;
        if (m.m1[m.cell(dx, dy)] != kSkinMark) return;
        float r, g;
        regionChroma(px, &r, &g);
        double v[3] = {r, g, double(px.s)};
        for (int k = 0; k < 3; ++k) sum[k] += v[k], squares[k] += v[k] * v[k];
        ++n;
    });
    if (n == 0) return st;
    auto sd = [&](int k) { return std::sqrt(std::max(0.0, squares[k] / n - (sum[k] / n) * (sum[k] / n))); };
    st.meanR = sum[0] / n, st.meanG = sum[1] / n, st.meanS = sum[2] / n, st.sdR = sd(0), st.sdG = sd(1), st.sdS = sd(2);
    return st;
}

struct Thresholds {
    double halfR, r155, r105, r40, rg95, rb95, kR, kG;
};

Thresholds thresholds(const Mask& m, const Statistics& st) {
    bool few = st.brightCount < 5;
    return {double(m.pupilR / 2), 1.55 * m.pupilR, 1.05 * m.pupilR, 0.4 * m.pupilR,
            0.95 * m.rgMax,       0.95 * m.rbMax,  few ? 1.15 : 1.0, few ? 0.5 : 1.4};
}

float regionDistance(const float* region, int count, const Pixel& px) {
    float r = 0.333f, g = 0.333f;
    if (px.s) regionChroma(px, &r, &g);
    return PolylineDistance(region, count, r, g);
}

bool outsideSkinHull(const Mask& m, const Pixel& px) {
    float r, g;
    eyeChroma(px.p, &r, &g);
    return !FixedHullContains(m.a->hull, kEdges, r, g);
}

bool regionCriteria(const Mask& m, const Thresholds& t, const Pixel& px, double d) {
    if (!m.a || t.r40 < d) return false;
    if (regionDistance(kPaleRedRegion, kPaleRedCount, px) < 0.018f && outsideSkinHull(m, px)) return true;
    return px.R <= px.G + 20 && outsideSkinHull(m, px) &&
           (regionDistance(kStrongRedRegion, kStrongRedCount, px) < 0.001f ||
            regionDistance(kWideRedRegion, kWideRedCount, px) < 0.001f);
}

bool redPixel(const Mask& m, const Thresholds& t, const Statistics& st, const Pixel& px, double d, uint8_t m1) {
    if (m.pupilR > d && (px.R / (px.G + 20.0) > t.rg95 || px.R / (px.B + 15.0) > t.rb95)) return true;
    if (t.r155 >= d && RedEyeChromaTest(px.p, 0, 4, 2)) return true;
    if (t.r105 >= d && RedEyeChromaTest(px.p, 0, 4, 1) && m1 == 0) return true;
    if (t.r105 > d &&
        RedEyeOutlierTest(px.p, 0, 4, st.meanR, st.meanG, st.meanS, st.sdR, st.sdG, st.sdS, 1))
        return true;
    bool strong = m.a && regionDistance(kStrongRedRegion, kStrongRedCount, px) < 0.02f;
    if (m.pupilR >= d && px.R > t.kR * m.level && px.G < t.kG * m.level && (RedEyeChromaTest(px.p, 0, 4, 0) || strong))
        return true;
    return regionCriteria(m, t, px, d);
}

void correctPixel(Mask& m, const Thresholds& t, const Pixel& px, double d, size_t c) {
    bool core = m.m1[c] & kCore;
    int g = std::min(px.B + 7, px.G), b = std::min(g + 10, px.B);
    if (!core) m.m2[c] = 1;
    double f = 1.0;
    if (!core && t.halfR > d && std::max({20, g, b}) > 0.5 * m.level && g < 220) f = t.r40 >= d ? 0.81 : 0.9;
    double r = (g + b) / 2, gg = g;
    if (g > b + 5) r = gg = 0.75 * b + 0.25 * g;
    auto out = [f](double v) { return uint8_t(std::clamp(RedEyeTrunc(double(RedEyeTrunc(v)) * f), 0, 255)); };
    px.p[0] = out(r), px.p[1] = out(gg), px.p[2] = out(b);
    m.m1[c] = uint8_t(m.m1[c] + kChanged);
}

void mainPass(Mask& m, const Thresholds& t, const Statistics& st) {
    m.each([&](int dx, int dy, const Pixel& px) {
        if (dx * dx + dy * dy > m.half * m.half) return;
        double d = std::sqrt(m.centreD2(dx, dy));
        size_t c = m.cell(dx, dy);
        bool red = redPixel(m, t, st, px, d, m.m1[c]);
        if (px.s > 500 && t.halfR > d) m.m1[c] = uint8_t(m.m1[c] + kCore);
        if (red) correctPixel(m, t, px, d, c);
    });
}

void grow(Mask& m, const Thresholds& t) {
    for (int time = 0; time < 3; ++time) {
        m.each([&](int dx, int dy, const Pixel& px) {
            size_t c = m.cell(dx, dy);
            if (m.m2[c] == 1 || std::sqrt(m.centreD2(dx, dy)) > t.r105) return;
            int row = dy + m.half, col = dx + m.half;
            bool bridge = !(m.m1[c] & kCore) && time < 2 && MaskBridgeCode(m.m2.data(), m.side, m.side, row, col) > 4;
            if (!bridge && !(MaskNeighbourWeight(m.m2.data(), m.side, m.side, row, col) >= 4 &&
                             RedEyeChromaTest(px.p, 0, 4, 0)))
                return;
            m.m3[c] = 1;
            px.p[0] = uint8_t(((px.G + px.B) >> 1) + (px.G <= 24 ? 15 : 0));
            if (px.G > px.B + 5) px.p[0] = px.p[1] = uint8_t(RedEyeTrunc(0.25 * px.G + 0.75 * px.B));
        });
        for (size_t i = 0; i < m.m2.size(); ++i) m.m2[i] |= m.m3[i], m.m3[i] = 0;
    }
}

void smoothRim(Mask& m) {
    for (int time = 0; time < 3; ++time) {
        m.each([&](int dx, int dy, const Pixel& px) {
            size_t c = m.cell(dx, dy);
            int col = dx + m.half;
            if ((m.m1[c] & kCore) || m.m2[c] != 0) return;
            bool left = col > 2 && m.m2[c - 1] == 1, right = m.side - 1 - col > 2 && m.m2[c + 1] == 1;
            if (!left && !right) return;
            if (dx * dx + dy * dy > m.pupilR * m.pupilR / 9 && px.s <= 720) m.e.smooth(dx, dy);
            m.m3[c] = 1;
        });
        for (size_t i = 0; i < m.m2.size(); ++i) m.m2[i] |= m.m3[i];
    }
}

int boxHalf(const EyeRaster& e, int cap, float x, float y) {
    return std::max(0, std::min({cap, RedEyeTrunc(double(x) * e.width), RedEyeTrunc((1.0 - x) * e.width),
                                 RedEyeTrunc(double(y) * e.height), RedEyeTrunc((1.0 - y) * e.height)}));
}

void fixPixelMask(const EyeRaster& e, int half, const Analysis* a) {
    if (half <= 0) return;
    Mask m(e, half);
    m.a = a;
    m.minR2 = std::min(double(2 * half) * (2 * half) / 16, 50.0);
    m.discR2 = (2 * half / 2.5) * (2 * half / 2.5);
    if (!a) plainCentre(m);
    else if (!searchedCentre(m)) return;
    m.minR2 = std::max(m.minR2, m.count / 3.1416 * 0.5625);
    skinRing(m);
    Statistics st = statistics(m);
    Thresholds t = thresholds(m, st);
    mainPass(m, t, st);
    grow(m, t);
    smoothRim(m);
}

bool setCell(const uint8_t* mask, int stride, int row, int col) { return mask[row * stride + col] != 0; }

bool inMaskInterior(int stride, int height, int row, int col) {
    return row > 0 && col > 0 && row < height - 2 && col < stride - 2;
}

} // namespace

bool RedEyeOutlierTest(const uint8_t* red, long, int, double meanR, double meanG, double meanS, double sdR, double sdG,
                       double sdS, int cls) {
    static const double kT[] = {0.8, 0.9, 1.0, 1.2};
    if (cls < 0 || cls > 3) return false;
    double T = kT[cls];
    int s = red[0] + red[1] + red[2];
    double r = red[0] / (s + 0.0001), g = red[1] / (s + 0.0001);
    double p = (r - meanR) * 0.88 - (g - meanG) * 0.47, S = sdR + sdG;
    return (p > 4 * T * S && (s > 300 || s > meanS - sdS)) || (p > 0.4 * T * S && s > meanS + 130 && s > meanS + 2 * sdS) ||
           (p > 3.55 * T * S && s > 100 && sdG > (r - 0.43) * 0.326 + (g - 0.27) * 0.945);
}

int MaskNeighbourWeight(const uint8_t* mask, int stride, int height, int row, int col) {
    if (!inMaskInterior(stride, height, row, col)) return 0;
    int w = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) w += setCell(mask, stride, row + dy, col + dx) ? (dx && dy ? 1 : 2) : 0;
    return w;
}

int MaskBridgeCode(const uint8_t* mask, int stride, int height, int row, int col) {
    if (!inMaskInterior(stride, height, row, col)) return 0;
    int n = 0, rows = 0, cols = 0;
    bool mirrored = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (mask[(row + dy) * stride + col + dx] != 1) continue;
            ++n, rows |= 1 << (dy + 1), cols |= 1 << (dx + 1);
            mirrored = mirrored || mask[(row - dy) * stride + col - dx] == 1;
        }
    if (n == 0) return 0;
    if (mirrored) return 7;
    if (n <= 2) return n;
    if (n == 3) {
        bool rowsOnly = rows == 5 && cols == 7, colsOnly = cols == 5 && rows == 7;  // a bridge across the cell
        return rowsOnly || colsOnly ? 9 : 3;
    }
    if (n == 4) return rows == 7 && cols == 7 ? 11 : 4;
    return 5;
}

void RedEyeFixPixelMask(uint8_t* raster, int64_t, int64_t, long eyeOffset, long rowBytes, int bytesPerPixel,
                        const float* parameters, int pass, float x, float y) {
    if (bytesPerPixel != 4 || !raster || !parameters) return;
    EyeRaster e(raster, eyeOffset, rowBytes, parameters, pass);
    if (e.inside(0, 0)) fixPixelMask(e, boxHalf(e, pass == 2 ? 45 : 32, x, y), nullptr);
}

void RedEyeSkinSample(uint8_t* raster, int64_t, int64_t, long eyeOffset, long rowBytes, int bytesPerPixel,
                      const float* parameters, int pass, float x, float y, float* hull, float* meanSum, bool above,
                      bool below) {
    FixedHullInit(hull, kEdges);
    if (bytesPerPixel != 4 || !raster || !parameters) return;
    EyeRaster e(raster, eyeOffset, rowBytes, parameters, pass);
    int m = boxHalf(e, RedEyeTrunc(double(e.width) * parameters[0]), x, y);
    int h = m / 4 < 10 ? m / 2 : m / 4, q = m / 4;
    int x0 = RedEyeTrunc(parameters[16]) == 8 ? 0 : -m;
    double sum = 0;
    int count = 0;
    auto strip = [&](int y0, int y1) {
        for (int dy = y0; dy < y1; ++dy)
            for (int dx = x0; dx < x0 + m; ++dx) {
                if (!e.inside(dx, dy)) continue;
                Pixel px = pixelAt(e, dx, dy);
                if (px.s <= 60) continue;
                FixedHullAddPoint(hull, kEdges, float(px.R) / float(px.s), float(px.G) / float(px.s));
                sum += px.s, ++count;
            }
    };
    if (above) strip(-m, -m + h);
    if (below) strip(m - q, m);
    FixedHullCorners(hull, kEdges);
    if (count) *meanSum = float(sum / count);
}

void RedEyeAnalyzeAndFix(uint8_t* raster, int64_t boxWidth, int64_t boxHeight, long eyeOffset, long rowBytes,
                         int bytesPerPixel, const float* parameters, int pass, float x, float y) {
    if (bytesPerPixel != 4 || !raster || !parameters) return;
    if (parameters[18] > 0 && parameters[19] / parameters[18] < 0.25f) return;
    EyeRaster e(raster, eyeOffset, rowBytes, parameters, pass);
    if (!e.inside(0, 0)) return;
    bool automatic = RedEyeTrunc(parameters[17]) == 2;
    Analysis a;
    FixedHullInit(a.hull, kEdges);
    float meanSum = 0;
    if (automatic)
        RedEyeSkinSample(raster, boxWidth, boxHeight, eyeOffset, rowBytes, bytesPerPixel, parameters, pass, x, y,
                         a.hull, &meanSum, true, true);
    FixedHullPush(a.hull, kEdges, 0.1f, 0.95f, -0.03f);
    FixedHullGrow(a.hull, kEdges, 0.011f);
    FixedHullPush(a.hull, kEdges, 0.05f, -1, 0);
    a.floor = std::min(0.5 * meanSum, 80.0);
    int cap = automatic ? RedEyeTrunc(double(e.width) * parameters[0]) : pass == 2 ? 45 : 32;
    a.pupilCap = automatic ? RedEyeTrunc(0.12 * e.width * parameters[1]) : 12;
    fixPixelMask(e, boxHalf(e, cap, x, y), &a);
}
