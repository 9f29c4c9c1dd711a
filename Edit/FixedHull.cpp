#include "Edit/FixedHull.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kMaxRecords = 64;  // the work copies of the rebuild live on the stack

enum Field { NX, NY, D, CX, CY, EX, EY };

float* rec(float* hull, int k) { return hull + kFixedHullFields * k; }
const float* rec(const float* hull, int k) { return hull + kFixedHullFields * k; }

void centroid(const float* hull, int n, float* x, float* y) {
    double sx = 0, sy = 0;
    for (int k = 0; k < n; ++k) sx += rec(hull, k)[CX], sy += rec(hull, k)[CY];
    *x = n ? float(sx / n) : 0.0f, *y = n ? float(sy / n) : 0.0f;
}

bool samePoint(const float* a, const float* b) { return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) < 1e-8f; }

} // namespace

void FixedHullInit(float* hull, int n) {
    float a = 0;
    for (int k = 0; k < n; ++k) {
        float* r = rec(hull, k);
        r[NX] = float(std::cos(double(a))), r[NY] = float(std::sin(double(a)));
        r[D] = r[CX] = r[CY] = r[EX] = r[EY] = 0;
        a = float(double(a) + kTwoPi / n);
    }
}

void FixedHullAddPoint(float* hull, int n, float x, float y) {
    for (int k = 0; k < n; ++k) {
        float* r = rec(hull, k);
        float t = x * r[NX] + y * r[NY];
        bool fresh = r[CX] == 0.0f, reset = r[EX] == -1.0f;
        if (fresh) r[CX] = 1.0f;
        if (reset) r[EX] = 1.0f;
        r[D] = fresh || reset ? t : std::min(r[D], t);
    }
}

void FixedHullLineIntersection(const float* hull, int n, int i, int j, float* point) {
    if (i == j || n == 0) return;
    const float *a = rec(hull, i), *b = rec(hull, j);
    double s = 1.0 / std::sin(kTwoPi * (j - i) / n);
    point[0] = float((double(b[NY]) * a[D] - double(a[NY]) * b[D]) * s);
    point[1] = float((double(a[NX]) * b[D] - double(b[NX]) * a[D]) * s);
}

void FixedHullCorners(float* hull, int n) {
    if (n == 0) return;
    float corners[2 * kMaxRecords];
    int m = std::min(n, kMaxRecords);
    for (int k = 0; k < m; ++k) FixedHullLineIntersection(hull, n, k, (k + 1) % n, corners + 2 * ((k + 1) % m));
    for (int k = 0; k < m; ++k) rec(hull, k)[CX] = corners[2 * k], rec(hull, k)[CY] = corners[2 * k + 1];
}

void FixedHullEdges(float* hull, int n) {
    for (int k = 0; k < n; ++k) {
        float *r = rec(hull, k), *s = rec(hull, (k + 1) % n);
        r[EX] = s[CX] - r[CX], r[EY] = s[CY] - r[CY];
    }
}

int FixedHullContains(const float* hull, int n, float x, float y) {
    int set = 0;
    for (int k = 0; k < n; ++k) set += rec(hull, k)[CX] != 0.0f || rec(hull, k)[EX] != 0.0f;
    if (set < 3) return 0;
    for (int k = 0; k < n; ++k) {
        const float* r = rec(hull, k);
        if (r[NX] * x + r[NY] * y < r[D] - 0.00001f) return 0;
    }
    return 1;
}

float FixedHullMeanCornerDistance(const float* hull, int n, float x, float y) {
    if (n == 0) return 0;
    double sum = 0;
    for (int k = 0; k < n; ++k) sum += std::hypot(rec(hull, k)[CX] - x, rec(hull, k)[CY] - y);
    return float(sum / n);
}

void FixedHullMerge(const float* other, const float* source, float* target, int n) {
    if (source != target) std::memmove(target, source, sizeof(float) * size_t(kFixedHullFields * n));
    for (int k = 0; k < n; ++k) FixedHullAddPoint(target, n, rec(other, k)[CX], rec(other, k)[CY]);
    FixedHullCorners(target, n);
}

void FixedHullPush(float* hull, int n, float amount, float dx, float dy) {
    for (int k = 0; k < n; ++k) {
        float* r = rec(hull, k);
        float t = dx * r[NX] + dy * r[NY];
        if (t < 0) r[D] += t * amount;
    }
    FixedHullCorners(hull, n);
    FixedHullEdges(hull, n);
}

void FixedHullGrow(float* hull, int n, float amount) {
    for (int k = 0; k < n; ++k) rec(hull, k)[D] -= amount;
    FixedHullCorners(hull, n);
    FixedHullEdges(hull, n);
}

void FixedHullShrink(float* hull, int n, float amount) {
    for (int k = 0; k < n; ++k) rec(hull, k)[D] += amount;
    FixedHullCorners(hull, n);
    float corners[2 * kMaxRecords];
    int m = std::min(n, kMaxRecords);
    for (int k = 0; k < m; ++k) corners[2 * k] = rec(hull, k)[CX], corners[2 * k + 1] = rec(hull, k)[CY];
    for (int k = 0; k < n; ++k) rec(hull, k)[EX] = -1.0f;
    for (int k = 0; k < m; ++k) FixedHullAddPoint(hull, n, corners[2 * k], corners[2 * k + 1]);
    FixedHullCorners(hull, n);
    FixedHullEdges(hull, n);
}

void FixedHullRelax(float* hull, int n, float rate) {
    float cx, cy;
    centroid(hull, n, &cx, &cy);
    float m = FixedHullMeanCornerDistance(hull, n, cx, cy);
    for (int k = 0; k < n; ++k) {
        float* r = rec(hull, k);
        r[D] += rate * ((cx - r[CX]) * r[NX] + (cy - r[CY]) * r[NY] - 0.91f * m);
    }
    FixedHullCorners(hull, n);
}

float FixedHullRadius(float* hull, int n) {
    float cx, cy;
    centroid(hull, n, &cx, &cy);
    FixedHullCorners(hull, n);
    return FixedHullMeanCornerDistance(hull, n, cx, cy);
}

float FixedHullPointDistance(const float* hull, int n, float x, float y) {
    bool outside = false;
    for (int k = 0; k < n && !outside; ++k) {
        const float* r = rec(hull, k);
        outside = (r[CX] - x) * r[NX] + (r[CY] - y) * r[NY] > 0;
    }
    if (!outside) return 0;
    float best = INFINITY;
    for (int k = 0; k < n; ++k) {
        const float *r = rec(hull, k), *s = rec(hull, (k + 1) % n);
        float a = std::hypot(x - r[CX], y - r[CY]), b = std::hypot(x - s[CX], y - s[CY]);
        float l = std::hypot(s[CX] - r[CX], s[CY] - r[CY]);
        if (a * a + l * l - b * b <= 0 || l * l + b * b - a * a <= 0) {
            best = std::min(best, std::min(a, b));
        } else {
            float along = (r[CX] - x) * r[NX] + (r[CY] - y) * r[NY];
            if (along > 0) best = std::min(best, along);
        }
    }
    return std::isfinite(best) ? best : 0.0f;
}

float FixedHullGap(const float* a, int na, const float* b, int nb) {
    float best = INFINITY;
    for (int k = 0; k < nb; ++k) best = std::min(best, FixedHullPointDistance(a, na, rec(b, k)[CX], rec(b, k)[CY]));
    for (int k = 0; k < na; ++k) best = std::min(best, FixedHullPointDistance(b, nb, rec(a, k)[CX], rec(a, k)[CY]));
    return std::isfinite(best) ? best : 0.0f;
}

float FixedHullCentroidDistance(const float* a, int na, const float* b, int nb) {
    float ax, ay, bx, by;
    centroid(a, na, &ax, &ay);
    centroid(b, nb, &bx, &by);
    return std::hypot(ax - bx, ay - by);
}

float FixedHullCentroidGap(const float* a, int na, const float* b, int nb) {
    float ax, ay, bx, by;
    centroid(a, na, &ax, &ay);
    centroid(b, nb, &bx, &by);
    return std::min(FixedHullPointDistance(a, na, bx, by), FixedHullPointDistance(b, nb, ax, ay));
}

int FixedHullIntersect(const float* a, const float* b, float* out, int n) {
    for (int k = 0; k < n; ++k) {
        std::memcpy(rec(out, k), rec(a, k), sizeof(float) * kFixedHullFields);
        rec(out, k)[D] = std::max(rec(a, k)[D], rec(b, k)[D]);
    }
    FixedHullCorners(out, n);
    return FixedHullRebuild(out, n);
}

// The boundary's corners are the meeting points of two edge lines that lie
// inside the region. The result adds them to a fresh hull: every other point
// collected inside the region changes no minimum, so the set of all such
// meeting points gives the hull the walk around the boundary gives.
int FixedHullRebuild(float* hull, int n) {
    if (n < 3 || n > kMaxRecords) return 0;
    float fresh[kFixedHullFields * kMaxRecords];
    std::memcpy(fresh, hull, sizeof(float) * size_t(kFixedHullFields * n));
    for (int k = 0; k < n; ++k) rec(fresh, k)[CX] = 0, rec(fresh, k)[EX] = 0;
    float first[2][2];
    int distinct = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (j - i == n / 2 && n % 2 == 0) continue;  // parallel lines
            float p[2];
            FixedHullLineIntersection(hull, n, i, j, p);
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !FixedHullContains(hull, n, p[0], p[1])) continue;
            bool seen = false;
            for (int q = 0; q < std::min(distinct, 2); ++q) seen = seen || samePoint(first[q], p);
            if (!seen && distinct < 2) first[distinct][0] = p[0], first[distinct][1] = p[1];
            if (!seen) ++distinct;
            FixedHullAddPoint(fresh, n, p[0], p[1]);
        }
    if (distinct < 3) return 0;
    for (int k = 0; k < n; ++k) rec(hull, k)[D] = rec(fresh, k)[D], rec(hull, k)[CX] = 0;
    FixedHullCorners(hull, n);
    return 1;
}

void SegmentNormal(const float* segment, float* normal) {
    float dx = segment[2] - segment[0], dy = segment[3] - segment[1];
    float length = std::hypot(dx, dy);
    if (length == 0) return;
    normal[0] = dy / length, normal[1] = -dx / length;
}

float SegmentPointDistance(const float* segment, float x, float y) {
    float dx = segment[2] - segment[0], dy = segment[3] - segment[1];
    float px = x - segment[0], py = y - segment[1];
    float squared = dx * dx + dy * dy;
    float t = px * dx + py * dy;
    if (squared > 0) t /= squared;
    if (t > 1) return std::hypot(x - segment[2], y - segment[3]);
    if (t < 0) return std::hypot(px, py);
    float normal[2] = {0, 0};
    SegmentNormal(segment, normal);
    return px * normal[0] + py * normal[1];
}

float PolylineDistance(const float* points, int count, float x, float y) {
    float best = INFINITY;
    for (int i = 0; i + 1 < count; ++i) {
        const float* segment = points + 2 * i;
        float normal[2] = {0, 0};
        SegmentNormal(segment, normal);
        if ((x - segment[0]) * normal[0] + (y - segment[1]) * normal[1] >= 0)
            best = std::min(best, SegmentPointDistance(segment, x, y));
    }
    return std::isfinite(best) ? best : 0.0f;
}

const float kStrongRedRegion[32] = {
    0.449556f, 0.239083f, 0.519689f, 0.180024f, 0.561728f, 0.14693f,  0.6145f,   0.110257f, 0.678006f, 0.076269f,
    0.764767f, 0.036913f, 0.827378f, 0.013657f, 0.841689f, 0.02618f,  0.817539f, 0.113835f, 0.779078f, 0.223852f,
    0.666378f, 0.333868f, 0.60645f,  0.34013f,  0.534091f, 0.348015f, 0.449469f, 0.331386f, 0.404474f, 0.289398f,
    0.449556f, 0.239083f};
const float kPaleRedRegion[22] = {0.492251f, 0.259642f, 0.461885f, 0.287161f, 0.422031f, 0.306772f, 0.373003f, 0.325434f,
                                  0.359718f, 0.309935f, 0.348015f, 0.297283f, 0.36984f,  0.267234f, 0.410327f, 0.252051f,
                                  0.44259f,  0.243511f, 0.484659f, 0.24446f,  0.492251f, 0.259642f};
const float kWideRedRegion[22] = {0.416979f, 0.342088f, 0.406242f, 0.324908f, 0.465296f, 0.231496f, 0.546898f, 0.15741f,
                                  0.597362f, 0.129493f, 0.661785f, 0.10265f,  0.703659f, 0.08225f,  0.75305f,  0.110166f,
                                  0.759492f, 0.19821f,  0.492139f, 0.331351f, 0.416979f, 0.342088f};
