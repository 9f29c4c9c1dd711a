#include "Utils/GeometryHelpers.h"

#include <algorithm>
#include <cmath>

NSRect InterpolateRect(NSRect a, NSRect b, CGFloat t) {
    t = std::clamp<CGFloat>(t, 0, 1);
    auto mix = [t](CGFloat x, CGFloat y) { return x - (x - y) * t; };
    return NSMakeRect(mix(a.origin.x, b.origin.x), mix(a.origin.y, b.origin.y), mix(a.size.width, b.size.width),
                      mix(a.size.height, b.size.height));
}

namespace {
// Column 0..2 (left, centre, right) and row 0..2 (top, middle, bottom) of a code 1..9.
int Column(unsigned code) { return int((code - 1) % 3); }
int Row(unsigned code) { return int((code - 1) / 3); }
bool Valid(unsigned code) { return code >= 1 && code <= 9; }
}  // namespace

NSPoint RectPointForAnchor(NSRect r, unsigned code) {
    if (!Valid(code)) return r.origin;
    return NSPoint{r.origin.x + r.size.width * CGFloat(Column(code)) / 2,
                   r.origin.y + r.size.height * CGFloat(2 - Row(code)) / 2};
}

NSRect PlaceRectAtPointByAnchor(NSPoint origin, NSSize size, unsigned code, NSPoint point) {
    if (!Valid(code)) return NSRect{origin, size};
    return NSRect{{point.x - size.width * CGFloat(Column(code)) / 2, point.y - size.height * CGFloat(2 - Row(code)) / 2},
                  size};
}

NSRect AlignRectToRectByAnchor(NSRect a, unsigned codeA, NSRect b, unsigned codeB) {
    return PlaceRectAtPointByAnchor(a.origin, a.size, codeA, RectPointForAnchor(b, codeB));
}

int CosineRampPoint(float *out, int index, float n, float t, float t0, float a, float b) {
    float f = 0.5f - 0.5f * std::cos((t - t0) * float(M_PI) / n);
    out[index] = t;
    out[index + 1] = a * f;
    out[index + 2] = b * f;
    return 3;
}

int SampleCosineRamp(float *out, int index, float n, float lo, float hi, float t0, float a, float b) {
    if (std::fabs(hi - lo) < 8.0f) return 0;
    float mid = (lo + hi) / 2, p[9];
    CosineRampPoint(p, 0, n, lo, t0, a, b);
    CosineRampPoint(p, 3, n, mid, t0, a, b);
    CosineRampPoint(p, 6, n, hi, t0, a, b);
    bool flat = std::fabs((p[1] + p[7]) / 2 - p[4]) < 0.6f && std::fabs((p[2] + p[8]) / 2 - p[5]) < 0.6f;
    if (hi - lo < 128.0f && flat) return 0;
    int k1 = SampleCosineRamp(out, index, n, lo, mid, t0, a, b);
    CosineRampPoint(out, index + k1, n, mid, t0, a, b);
    int k2 = SampleCosineRamp(out, index + k1 + 3, n, mid, hi, t0, a, b);
    return k1 + 3 + k2;
}

void CompositeRGBAOver(float r1, float g1, float b1, float a1, float r2, float g2, float b2, float a2, float *outR,
                       float *outG, float *outB, float *outA) {
    float w = (1 - a1) * a2, a = a1 + w;
    auto channel = [&](float c1, float c2) { return a > 0 ? (a1 * c1 + w * c2) / a : 0.0f; };
    if (outR) *outR = channel(r1, r2);
    if (outG) *outG = channel(g1, g2);
    if (outB) *outB = channel(b1, b2);
    if (outA) *outA = a;
}
