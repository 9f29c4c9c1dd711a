// The red-eye hull algorithm: colour regions of pupil, cheek, iris and
// sclera and the pupil's shape are fixed-direction hulls of 32 edges.
#include "Edit/FixedHull.h"
#include "Edit/RedEye.h"
#include "Edit/RedEyeRaster.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kEdges = 32;
constexpr int kHullFloats = kFixedHullFields * kEdges;

const float kNeutralRegion[16] = {0.311171f, 0.332697f, 0.33254f,  0.321384f, 0.357052f, 0.315728f,
                                  0.365851f, 0.325784f, 0.352024f, 0.33898f,  0.330655f, 0.349667f,
                                  0.315571f, 0.343382f, 0.311171f, 0.332697f};

struct Hull {
    float f[kHullFloats];
    Hull() { FixedHullInit(f, kEdges); }
    void add(float x, float y) { FixedHullAddPoint(f, kEdges, x, y); }
    void finish() { FixedHullCorners(f, kEdges), FixedHullEdges(f, kEdges); }
    bool contains(float x, float y) const { return FixedHullContains(f, kEdges, x, y) != 0; }
    void meanCorner(float* x, float* y) const {
        double sx = 0, sy = 0;
        for (int k = 0; k < kEdges; ++k) sx += f[kFixedHullFields * k + 3], sy += f[kFixedHullFields * k + 4];
        *x = float(sx / kEdges), *y = float(sy / kEdges);
    }
    float area() const {
        double sum = 0;
        for (int k = 0; k < kEdges; ++k) {
            const float* r = f + kFixedHullFields * k;
            sum += double(r[3]) * r[6] - double(r[4]) * r[5];
        }
        return float(std::fabs(sum) * 0.5);
    }
};

// The sampled box around the eye point and the distances to the raster edges.
struct Box {
    int top, bottom, left, right, r0;
    double r;
};

struct Polygon {
    Hull skin, sclera, pupil, iris, first, shape, grown;
    double coreG = 0, coreB = 0, coreMaxG = 0, cheekLevel = 0, boxMinLevel = 255, irisMinLevel = 255,
           irisLevel = 0;
    float cheekMinR = 1.0f, cheekMinNeutral = 1.0f;
    int pupilPoints = 0, mode = 1;
    bool merged = false;
    float skinRadius = 0, centreDistance = 0;
};

struct Pixel {
    const uint8_t* p;
    int s;
    float r, g;
    double d;
};

Pixel pixelAt(const EyeRaster& e, int dx, int dy) {
    Pixel px{e.at(dx, dy), 0, 0, 0, std::sqrt(double(dx) * dx + double(dy) * dy)};
    px.s = px.p[0] + px.p[1] + px.p[2];
    eyeChroma(px.p, &px.r, &px.g);
    return px;
}

float neutralDistance(const Pixel& px) { return PolylineDistance(kNeutralRegion, 8, px.r, px.g); }

// Visits the offsets dy in [y0, y1), dx in [x0, x1) that lie on the raster.
template <class Visit> void sweep(const EyeRaster& e, int y0, int y1, int x0, int x1, Visit visit) {
    y0 = std::max(y0, -e.row), y1 = std::min(y1, e.height - e.row);
    x0 = std::max(x0, -e.column), x1 = std::min(x1, e.width - e.column);
    for (int dy = y0; dy < y1; ++dy)
        for (int dx = x0; dx < x1; ++dx)
            if (e.inside(dx, dy)) visit(dx, dy, pixelAt(e, dx, dy));
}

template <class Visit> void scan(const EyeRaster& e, const Box& b, Visit visit) {
    int rows = RedEyeTrunc(2.1 * b.r), rowsBelow = RedEyeTrunc(2.8 * b.r), cols = RedEyeTrunc(2.5 * b.r);
    sweep(e, -std::min(b.top, rows), std::min(b.bottom, rowsBelow), -std::min(b.left, cols), std::min(b.right, cols),
          visit);
}

bool cheekStrip(const Box& b, int dx, int dy) { return 2.3 * b.r <= dy && dy <= 2.7 * b.r && std::abs(dx) <= 7; }

void nextMode(Polygon& st, const Box& b) {
    if (!(st.pupilPoints >= b.r * b.r / 35 && st.pupilPoints > 19)) ++st.mode;
}

void addPupil(Polygon& st, const Pixel& px) { st.pupil.add(px.r, px.g), ++st.pupilPoints; }

void scanPupilAndCheek(const EyeRaster& e, const Box& b, Polygon& st) {
    double f = 0.85, sumG = 0, sumB = 0, cheekSum = 0;
    int coreCount = 0, cheekCount = 0, boxMin = 765;
    scan(e, b, [&](int dx, int dy, const Pixel& px) {
        if (dy > 0 && dx >= 1 && coreCount <= 1) f = 0.9;
        if (px.d < 0.5 * b.r) {
            st.coreMaxG = std::max(st.coreMaxG, double(px.p[1]));
            if (px.p[1] <= f * st.coreMaxG || coreCount == 0) sumG += px.p[1], sumB += px.p[2], ++coreCount;
            if (px.s > 80 && RedEyeChromaTest(px.p, e.rowBytes, 4, 1)) addPupil(st, px);
        }
        if (cheekStrip(b, dx, dy)) {
            cheekSum += px.s, ++cheekCount;
            st.cheekMinR = std::min(st.cheekMinR, px.r);
            st.cheekMinNeutral = std::min(st.cheekMinNeutral, neutralDistance(px));
        }
        boxMin = std::min(boxMin, px.s);
    });
    if (coreCount) st.coreG = sumG / coreCount, st.coreB = sumB / coreCount;
    if (cheekCount) st.cheekLevel = cheekSum / (3.0 * cheekCount);
    st.boxMinLevel = boxMin / 3.0;
    nextMode(st, b);
}

bool scleraPixel(const Polygon& st, const Box& b, int dx, int dy, const Pixel& px, float threshold) {
    double ellipse = double(dx) * dx / (2.89 * b.r * b.r) + double(dy) * dy / (b.r * b.r);
    return dy > 0 && ellipse < 1 && px.d > b.r0 && neutralDistance(px) <= threshold && px.r < st.cheekMinR &&
           std::abs(dy) <= 0.3 * std::abs(dx) && px.s / 765.0 < 0.98 && px.s > 0.7 * st.cheekLevel;
}

void scanSkinIrisSclera(const EyeRaster& e, const Box& b, Polygon& st) {
    float threshold = std::max(0.01f, 0.7f * st.cheekMinNeutral);
    double irisSum = 0;
    int irisCount = 0, irisMin = 255;
    scan(e, b, [&](int dx, int dy, const Pixel& px) {
        if (cheekStrip(b, dx, dy)) st.skin.add(px.r, px.g);
        if (dy >= -4 && 0.8 * b.r < px.d && px.d < 0.9 * b.r && std::abs(dy) <= 0.3 * std::abs(dx)) {
            st.iris.add(px.r, px.g);
            irisSum += px.s, ++irisCount, irisMin = std::min(irisMin, px.s);
        }
        if (st.mode == 2 && px.d < 0.5 * b.r && px.s > 80 && PolylineDistance(kStrongRedRegion, kStrongRedCount, px.r, px.g) == 0)
            addPupil(st, px);
        if (scleraPixel(st, b, dx, dy, px, threshold)) st.sclera.add(px.r, px.g);
    });
    if (irisCount) st.irisMinLevel = irisMin / 3.0, st.irisLevel = irisSum / (3.0 * irisCount);
    nextMode(st, b);
}

void scanPale(const EyeRaster& e, const Box& b, Polygon& st) {
    if (st.mode == 3)
        scan(e, b, [&](int, int, const Pixel& px) {
            if (px.d < 0.5 * b.r && px.s > 80 && PolylineDistance(kPaleRedRegion, kPaleRedCount, px.r, px.g) == 0)
                addPupil(st, px);
        });
    nextMode(st, b);
}

void mergeIris(Polygon& st) {
    float irisArea = st.iris.area();
    Hull both;
    if (irisArea > 0 && FixedHullIntersect(st.pupil.f, st.iris.f, both.f, kEdges)) {
        FixedHullEdges(both.f, kEdges);
        if (both.area() > 0.5f * irisArea) FixedHullMerge(st.iris.f, st.pupil.f, st.pupil.f, kEdges), st.merged = true;
    }
    if (!st.merged && FixedHullCentroidGap(st.pupil.f, kEdges, st.iris.f, kEdges) == 0)
        FixedHullMerge(st.iris.f, st.pupil.f, st.pupil.f, kEdges), st.merged = true;
    st.pupil.finish();
}

void adjustColourHulls(Polygon& st) {
    st.skin.finish(), st.pupil.finish(), st.iris.finish();
    float gapSkin = FixedHullGap(st.skin.f, kEdges, st.pupil.f, kEdges);
    float gapIris = FixedHullGap(st.iris.f, kEdges, st.pupil.f, kEdges);
    mergeIris(st);
    st.centreDistance = FixedHullCentroidDistance(st.pupil.f, kEdges, st.skin.f, kEdges);
    st.skinRadius = FixedHullRadius(st.skin.f, kEdges);
    FixedHullGrow(st.skin.f, kEdges, 0.8f * gapSkin);
    FixedHullPush(st.skin.f, kEdges, 0.05f, -1, 0);
    st.sclera.finish();
    FixedHullGrow(st.iris.f, kEdges, 0.5f * gapIris);
    float sx, sy, px, py;
    st.skin.meanCorner(&sx, &sy), st.pupil.meanCorner(&px, &py);
    float ddx = sx - px, ddy = sy - py, length = std::hypot(ddx, ddy);
    if (length == 0) length = 0.001f;
    FixedHullGrow(st.pupil.f, kEdges, 0.01f);
    FixedHullPush(st.pupil.f, kEdges, 0.1f, 0.894427f, -0.447214f);
    FixedHullPush(st.pupil.f, kEdges, 0.1f, ddy / length, -ddx / length);
}

bool pupilColour(const Polygon& st, const Pixel& px) {
    if (!st.pupil.contains(px.r, px.g)) return false;
    if (st.mode > 2) return true;
    bool skinAllows = !st.skin.contains(px.r, px.g) || st.skinRadius > st.centreDistance;
    bool irisAllows = !st.iris.contains(px.r, px.g) || (st.merged && skinAllows);
    return !st.sclera.contains(px.r, px.g) && skinAllows && irisAllows;
}

// Returns the number of offsets in the final shape.
int buildShape(const EyeRaster& e, const Box& b, Polygon& st) {
    auto qualifying = [&](auto add) {
        sweep(e, -b.r0, b.r0, -b.r0, b.r0, [&](int dx, int dy, const Pixel& px) {
            if (px.d <= 0.9 * b.r && px.s > 0 && pupilColour(st, px)) add(dx, dy);
        });
    };
    qualifying([&](int dx, int dy) { st.first.add(float(dx), float(dy)); });
    st.first.finish();
    float cx, cy;
    st.first.meanCorner(&cx, &cy);
    float m1 = FixedHullMeanCornerDistance(st.first.f, kEdges, cx, cy);
    int points = 0;
    qualifying([&](int dx, int dy) {
        if (std::hypot(dx - cx, dy - cy) <= m1) st.shape.add(float(dx), float(dy)), ++points;
    });
    FixedHullPush(st.shape.f, kEdges, 2.0f, 1, 0);
    FixedHullPush(st.shape.f, kEdges, 2.0f, -1, 0);
    FixedHullGrow(st.shape.f, kEdges, 1.5f);
    FixedHullRelax(st.shape.f, kEdges, 0.34f);
    FixedHullEdges(st.shape.f, kEdges);
    return points;
}

double targetDarkness(const Polygon& st) {
    double dark = st.boxMinLevel > 30 && st.boxMinLevel < 44 ? st.boxMinLevel : 44;
    if (dark > 0.8 * st.irisMinLevel) dark = std::min(std::max(25.0, 0.8 * st.irisMinLevel), 0.4 * st.irisLevel);
    if (st.boxMinLevel - 30 > dark) dark = std::min(st.boxMinLevel - 30, 50.0);
    return dark;
}

uint8_t gammaByte(int v, double g) { return uint8_t(std::clamp(RedEyeTrunc(255 * std::pow(v / 255.0, g)), 0, 255)); }

void correct(const EyeRaster& e, const Box& b, const Polygon& st) {
    double gG = 1, gB = 1, dark = targetDarkness(st);
    if (st.coreG > 40 && st.coreB > 30)
        gG = std::log(dark / 255) / std::log(st.coreG / 255), gB = std::log(0.9 * dark / 255) / std::log(st.coreB / 255);
    bool lift = st.coreG > 45 && st.coreB > 40;
    float cx, cy;
    st.shape.meanCorner(&cx, &cy);
    double m5 = FixedHullMeanCornerDistance(st.shape.f, kEdges, cx, cy);
    sweep(e, -b.r0, b.r0, -b.r0, b.r0, [&](int dx, int dy, const Pixel& px) {
        if (px.d > b.r0 || !st.shape.contains(float(dx), float(dy)) || std::hypot(dx - cx, dy - cy) > 1.2 * m5) return;
        double t = px.d <= 0.5 * m5 ? 1.0 : px.d > m5 ? 0.0 : (m5 - px.d) / (0.5 * m5);
        uint8_t* p = e.at(dx, dy);
        int g = lift ? gammaByte(p[1], gG * t + (1 - t)) : p[1], bl = lift ? gammaByte(p[2], gB * t + (1 - t)) : p[2];
        p[0] = p[1] = p[2] = uint8_t(RedEyeTrunc((g + bl) * 0.5));
    });
}

void smoothRim(const EyeRaster& e, const Box& b, Polygon& st) {
    st.grown = st.shape;
    FixedHullGrow(st.grown.f, kEdges, 1.0f);
    FixedHullShrink(st.shape.f, kEdges, float(std::min(2.7, 0.5 * std::sqrt(2.0) * (b.r0 - 1))));
    int reach = RedEyeTrunc(1.1 * b.r);
    for (int time = 0; time < 2; ++time)
        sweep(e, -std::min(b.top, reach), std::min(b.bottom, reach), -std::min({b.left, b.right, reach}), reach,
              [&](int dx, int dy, const Pixel& px) {
                  bool rim = st.grown.contains(float(dx), float(dy)) && !st.shape.contains(float(dx), float(dy));
                  if (rim && px.d <= b.r0 + 1.0) e.smooth(dx, dy);
              });
}

} // namespace

void RedEyeFixPolygon(uint8_t* raster, int64_t, int64_t, long eyeOffset, long rowBytes, int bytesPerPixel,
                      const float* parameters, int pass, float x, float y) {
    if (bytesPerPixel != 4 || !raster || !parameters) return;
    EyeRaster e(raster, eyeOffset, rowBytes, parameters, pass);
    Box b{RedEyeTrunc((1.0 - y) * e.height), RedEyeTrunc(double(y) * e.height), RedEyeTrunc(double(x) * e.width),
          RedEyeTrunc((1.0 - x) * e.width), RedEyeTrunc(e.radius), 0};
    b.r = b.r0;
    if (b.r0 <= 0 || !e.inside(0, 0)) return;
    Polygon st;
    scanPupilAndCheek(e, b, st);
    scanSkinIrisSclera(e, b, st);
    scanPale(e, b, st);
    adjustColourHulls(st);
    if (buildShape(e, b, st) == 0) return;  // no pupil-coloured pixel: nothing to darken
    correct(e, b, st);
    smoothRim(e, b, st);
}
