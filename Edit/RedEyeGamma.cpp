// Red-eye correction by gamma darkening of a disc, and the diagnostic that
// paints the bright, nearly grey pixels of the disc.
#include "Edit/RedEye.h"
#include "Edit/RedEyeRaster.h"

#include <algorithm>
#include <cmath>

namespace {

// The disc radius of the event's eye radius, at most the raster's size.
int discRadius(const EyeRaster& e) {
    int a = RedEyeTrunc(e.radius);
    return std::min(RedEyeTrunc(2.0 * RedEyeTrunc(a * 2.5) * 0.2 + 0.5), e.width + e.height);
}

// Visits the offsets of [-r0, r1) x [-r0, r1) on the raster.
template <class Visit> void square(const EyeRaster& e, int r0, int r1, Visit visit) {
    for (int dy = std::max(-r0, -e.row); dy < std::min(r1, e.height - e.row); ++dy)
        for (int dx = std::max(-r0, -e.column); dx < std::min(r1, e.width - e.column); ++dx)
            visit(dx, dy, e.at(dx, dy), std::sqrt(double(dx) * dx + double(dy) * dy));
}

uint8_t lifted(int v, double g) { return uint8_t(std::clamp(RedEyeTrunc(255 * std::pow(v / 255.0, g)), 0, 255)); }

} // namespace

void RedEyeFixGamma(uint8_t* raster, int64_t, int64_t, long eyeOffset, long rowBytes, int bytesPerPixel,
                    const float* parameters, int pass) {
    if (bytesPerPixel != 4 || !raster || !parameters) return;
    EyeRaster e(raster, eyeOffset, rowBytes, parameters, pass);
    int r = discRadius(e);
    if (r <= 0 || !e.inside(0, 0)) return;
    double sumG = 0, sumB = 0;
    long n = 0;
    square(e, r, r, [&](int, int, const uint8_t* p, double d) {
        if (d <= r) sumG += p[1], sumB += p[2], ++n;
    });
    double mG = n ? sumG / n : 0, mB = n ? sumB / n : 0;
    double gG = std::log(0.17) / std::log(mG / 255), gB = std::log(0.15) / std::log(mB / 255);
    int kind = RedEyeTrunc(parameters[16]);
    if (kind == 1) gG = std::max(gG, 1.4), gB = std::max(gB, 1.4);
    bool liftG = (mG > 45 || kind >= 1) && RedEyeTrunc(10.0 * parameters[2] + 0.1) == 0, liftB = mB > 40 || kind >= 1;
    square(e, r, r + 1, [&](int, int, uint8_t* p, double d) {
        if (d > r) return;
        double t = d > 0.7 * r ? (r - d) / (0.3 * r) : 1.0;
        int g = liftG ? lifted(p[1], gG * t + (1 - t)) : p[1], b = liftB ? lifted(p[2], gB * t + (1 - t)) : p[2];
        p[0] = p[1] = p[2] = uint8_t((g + b) >> 1);
    });
    int r1 = r + 1;
    square(e, r1, r1, [&](int dx, int dy, uint8_t*, double d) {
        if (0.7 * r1 < d && d <= r1) e.smooth(dx, dy);
    });
}

void RedEyeMarkHighlights(uint8_t* raster, int64_t, int64_t, long eyeOffset, long rowBytes, int bytesPerPixel,
                          const float* parameters, int pass) {
    if (bytesPerPixel != 4 || !raster || !parameters) return;
    EyeRaster e(raster, eyeOffset, rowBytes, parameters, pass);
    int r = discRadius(e);
    square(e, r, r, [&](int, int, uint8_t* p, double d) {
        double m = (p[0] + p[1] + p[2]) / 3.0, least = std::min({p[0], p[1], p[2]});
        if (d <= r && m > 110 && 1 - least / m < 0.06) p[0] = p[1] = 255, p[2] = 0;
    });
}
