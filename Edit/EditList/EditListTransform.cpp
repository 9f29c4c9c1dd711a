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

// ---- The version-2 white-balance model

namespace {

// Reciprocal megakelvin, CIE 1960 u and v of the Planckian locus, slope of
// the isotemperature line. The row of 325 keeps u = 0.24702.
struct RobertsonRow {
    double r, u, v, t;
};
constexpr RobertsonRow kRobertson[31] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24702, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};

// The unit vector along a row's isotemperature line.
void isotherm(const RobertsonRow &row, double *du, double *dv) {
    double length = std::sqrt(1 + row.t * row.t);
    *du = 1 / length, *dv = row.t / length;
}

void normalise(double *a, double *b) {
    double length = std::hypot(*a, *b);
    if (length > 0) *a /= length, *b /= length;
}

}  // namespace

void RAWV2XYFromTemperatureTint(double temperature, double tint, double *x, double *y) {
    double r = 1e6 / temperature;
    if (!(r >= 0)) r = 0;  // negative or not a number: the hot end
    r = std::min(r, kRobertson[30].r);
    const double offset = (std::isfinite(tint) ? tint : 0) * (-1.0 / 3000);
    size_t i = 0;
    while (i < 29 && !(r < kRobertson[i + 1].r)) ++i;
    const RobertsonRow &a = kRobertson[i], &b = kRobertson[i + 1];
    const double f = (b.r - r) / (b.r - a.r);
    double u = a.u * f + b.u * (1 - f), v = a.v * f + b.v * (1 - f);
    double dua, dva, dub, dvb;
    isotherm(a, &dua, &dva), isotherm(b, &dub, &dvb);
    double du = dua * f + dub * (1 - f), dv = dva * f + dvb * (1 - f);
    normalise(&du, &dv);
    u += du * offset, v += dv * offset;
    const double d = u - 4 * v + 2;
    *x = 1.5 * u / d, *y = v / d;
}

void RAWV2TemperatureTintFromXY(double x, double y, double *temperature, double *tint) {
    const double d = 1.5 - x + 6 * y, u = 2 * x / d, v = 3 * y / d;
    if (!std::isfinite(u) || !std::isfinite(v)) {
        *temperature = 5000, *tint = 0;  // a point that is no colour: mid daylight
        return;
    }
    double lastD = 0, lastDu = 0, lastDv = 0;
    for (size_t i = 1; i <= 30; ++i) {
        const RobertsonRow &row = kRobertson[i], &prev = kRobertson[i - 1];
        double du, dv;
        isotherm(row, &du, &dv);
        double dist = (v - row.v) * du - (u - row.u) * dv;
        if (!(dist <= 0) && i != 30) {
            lastD = dist, lastDu = du, lastDv = dv;
            continue;
        }
        if (!(dist <= 0)) dist = 0;
        dist = std::fabs(dist);
        const double f = i == 1 || lastD + dist == 0 ? 0 : dist / (lastD + dist);
        *temperature = 1e6 / (prev.r * f + row.r * (1 - f));
        const double offU = u - (prev.u * f + row.u * (1 - f)), offV = v - (prev.v * f + row.v * (1 - f));
        double dirU = du * (1 - f) + lastDu * f, dirV = dv * (1 - f) + lastDv * f;
        normalise(&dirU, &dirV);
        *tint = (offU * dirU + offV * dirV) * -3000;
        if (!std::isfinite(*tint)) *tint = 0;  // a point that is no colour
        return;
    }
}
