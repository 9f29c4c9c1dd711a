// The original-to-current transform of an edit list and the version-1 RAW
// white-balance model.
#include "Edit/EditList/EditList.h"

#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

CGAffineTransform then(CGAffineTransform t, CGAffineTransform m) { return CGAffineTransformConcat(t, m); }

// The crop centre relative to the image centre, turned by -theta.
void turnCropCentre(float &px, float &py, double theta) {
    if (px == 0 && py == 0) return;
    double rho = std::sqrt(double(px) * px + double(py) * py);
    double phi = px != 0 ? std::atan(double(py) / px) : (py > 0 ? M_PI / 2 : 3 * M_PI / 2);
    if (px < 0) phi += M_PI;
    phi -= theta;
    px = float(rho * std::cos(phi));
    py = float(rho * std::sin(phi));
}

CGAffineTransform straightened(float a, double theta, bool withCrop, NSRect crop) {
    CGAffineTransform t = CGAffineTransformIdentity;
    t = then(t, CGAffineTransformMakeScale(a, 1));
    t = then(t, CGAffineTransformMakeTranslation(-0.5f * a, -0.5f));
    t = then(t, CGAffineTransformMakeRotation(CGFloat(-theta)));
    // A zero crop would divide by zero: it counts as no crop.
    if (withCrop && !(crop.size.width == 0 || crop.size.height == 0)) {
        float px = (crop.origin.x - 0.5f) * a, py = crop.origin.y - 0.5f;
        turnCropCentre(px, py, theta);
        float w = a * crop.size.width, h = crop.size.height;
        t = then(t, CGAffineTransformMakeTranslation(w / 2 - px, h / 2 - py));
        return then(t, CGAffineTransformMakeScale(1 / w, 1 / h));
    }
    float c = float(std::fabs(std::cos(theta))), n = float(std::fabs(std::sin(theta)));
    t = then(t, CGAffineTransformMakeScale(1 / (a * c + n), 1 / (a * n + c)));
    return then(t, CGAffineTransformMakeTranslation(0.5f, 0.5f));
}

}  // namespace

CGAffineTransform EditList::transformForOriginalToCurrentWithAspectRatio(float aspectRatio, bool withCrop,
                                                                         bool andStraighten, bool andRotate) const {
    float s = editForKey("straighten"_ns);
    NSRect crop = cropRect();
    float r = rotation();
    CGAffineTransform t = CGAffineTransformIdentity;
    if (andStraighten && s != 0 && std::isfinite(s)) {
        t = straightened(aspectRatio, double(s) / 180.0 * M_PI, withCrop, crop);
    } else if (withCrop && crop.size.width != 0 && crop.size.height != 0) {
        t = then(t, CGAffineTransformMakeTranslation(crop.size.width / 2 - crop.origin.x,
                                                     crop.size.height / 2 - crop.origin.y));
        t = then(t, CGAffineTransformMakeScale(1 / crop.size.width, 1 / crop.size.height));
    }
    if (andRotate && r != 0) t = then(t, KRUnitSquareRotationTransform(r));
    return t;
}

void EditListLogTransform(const char *name, const CGAffineTransform &t, FILE *out) {
    std::fprintf(out, "%s\n\ta %f b %f\n\tc %f d %f\n\ttx %f ty %f\n", name, double(t.a), double(t.b), double(t.c),
                 double(t.d), double(t.tx), double(t.ty));
}

// ---- The version-1 RAW white-balance model

namespace {

double limitTemperature(double t) {
    if (!(t >= 2000)) return 2000;  // NaN too
    return std::min(t, 50000.0);
}

void uvFromXY(double x, double y, double &u, double &v) {
    double d = -2 * x + 12 * y + 3;
    u = 4 * x / d;
    v = 6 * y / d;
}

void xyFromUV(double u, double v, double &x, double &y) {
    double d = 2 * u - 8 * v + 4;
    x = 3 * u / d;
    y = 2 * v / d;
}

double tintAngle(double t) {
    double q = 1000 / limitTemperature(t);
    return -36.855 * q * q * q * q + 49.864 * q * q * q - 19.656 * q * q - 0.5063 * q - 0.2464;
}

void daylightUV(double t, double &u, double &v) {
    double x, y;
    RAWV1DaylightXYForTemperature(t, &x, &y);
    uvFromXY(x, y, u, v);
}

bool tintScaleAcceptable(double ud, double vd, double phi, double s) {
    double u = ud + std::cos(phi) * 150 * s / -3000, v = vd + std::sin(phi) * 150 * s / -3000;
    double x, y;
    xyFromUV(u, v, x, y);
    return v <= 0.4 - 0.1 * u && x + y <= 1 && y <= 0.86 * (1.039 - x);
}

}  // namespace

void RAWV1DaylightXYForTemperature(double temperature, double *x, double *y) {
    double t = limitTemperature(temperature);
    double r = 1000 / (t * 1.4388 / 1.438);
    double px;
    if (t < 4500) px = -0.6734 * r * r + 1.0874 * r + 0.15259;
    else if (t < 7000) px = -4.607 * r * r * r + 2.9678 * r * r + 0.09911 * r + 0.244063;
    else px = -2.0064 * r * r * r + 1.9018 * r * r + 0.24748 * r + 0.23704;
    double py = px > 0.35 ? -1.3295 * px * px * px - 1.05 * px * px + 2 * px - 0.15247
                          : -3 * px * px + 2.87 * px - 0.2751;
    if (x) *x = px;
    if (y) *y = py;
}

double RAWV1MaxTintForTemperature(double temperature) {
    double ud, vd;
    daylightUV(temperature, ud, vd);
    double phi = tintAngle(temperature);
    double s = 1, step = 1, result = 150;
    for (int i = 0; i <= 16; ++i) {
        bool ok = tintScaleAcceptable(ud, vd, phi, s);
        if (ok) result = 150 * s;
        if ((i == 0 && ok) || i == 16) break;
        s = ok ? s + step : s - step;
        step /= 2;
    }
    return result;
}

void RAWV1XYFromTemperatureTint(double temperature, double tint, double *x, double *y) {
    double t = limitTemperature(temperature);
    if (std::isnan(tint)) tint = 0;
    if (tint > 0) tint *= RAWV1MaxTintForTemperature(t) / 150;
    tint = std::clamp(tint, -150.0, 150.0);
    double ud, vd;
    daylightUV(t, ud, vd);
    double phi = tintAngle(t);
    double px, py;
    xyFromUV(ud + std::cos(phi) * tint / -3000, vd + std::sin(phi) * tint / -3000, px, py);
    if (x) *x = px;
    if (y) *y = py;
}

void RAWV1TemperatureTintFromXY(double x, double y, double *temperature, double *tint) {
    double u, v;
    uvFromXY(x, y, u, v);
    double s = 0.5, step = 0.25, t = 0, ud = 0, vd = 0, phi = 0;
    for (int pass = 0; pass < 15; ++pass) {
        t = 1000 / (0.48 * s + 0.02);
        daylightUV(t, ud, vd);
        phi = tintAngle(t);
        s += ((v - vd) - std::tan(phi) * (u - ud) > 0) ? step : -step;
        step /= 2;
    }
    double tp = std::tan(phi);
    double result = ((v - vd) * tp + (u - ud)) / (tp * tp + 1) * -3000 / std::cos(phi);
    if (result > 0) result *= 150 / RAWV1MaxTintForTemperature(t);
    if (std::isnan(result)) result = 0;
    if (temperature) *temperature = t;
    if (tint) *tint = std::clamp(result, -150.0, 150.0);
}
