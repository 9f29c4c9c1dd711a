// Points between the displayed image and the stored photo, the crop in
// fractions, and the crop refitted after a drag in the crop view.
#include "Edit/Edit.h"

#include "model/KRImage.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979;

// The angle of (dx, dy); flip adds a half turn (the point lies left of the centre).
double polarAngle(double dx, double dy, bool flip) {
    double phi = dx != 0 ? std::atan(dy / dx) : (dy > 0 ? 1.570796326794895 : 4.712388980384685);
    return flip ? phi + kPi : phi;
}

struct Corners {
    double x[4], y[4];
};

// The corners of a w x h rectangle centred on (cx, cy), turned by (C, S).
Corners turnedCorners(double cx, double cy, double w, double h, double C, double S) {
    Corners p;
    p.x[0] = cx - 0.5 * w * C + 0.5 * h * S, p.y[0] = cy - 0.5 * h * C - 0.5 * w * S;
    p.x[1] = p.x[0] + w * C, p.y[1] = p.y[0] + w * S;
    p.x[2] = p.x[1] - h * S, p.y[2] = p.y[1] + h * C;
    p.x[3] = p.x[0] - h * S, p.y[3] = p.y[0] + h * C;
    return p;
}

// The shift that brings corners sticking out of W x H back inside.
void shiftInside(const Corners &p, double W, double H, double &dx, double &dy) {
    dx = 0, dy = 0;
    for (int i = 0; i < 4; ++i) {
        if (W - p.x[i] < 0) dx = std::min(W - p.x[i], dx);
        if (-p.x[i] > 0) dx = std::max(-p.x[i], dx);
        if (H - p.y[i] < 0) dy = std::min(H - p.y[i], dy);
        if (-p.y[i] > 0) dy = std::max(-p.y[i], dy);
    }
}
}  // namespace

float Edit::displayRotation() const {
    if (mBypassRotationFilter && mCurrentFullImage.krImage) return mCurrentFullImage.krImage->rotation();
    return mEditList->rotation();
}

NSRect Edit::editCropRectForFullN(bool full, bool rotate, bool straighten, bool crop) const {
    NSRect r = editCropRectForFull(full, rotate, straighten, crop);
    if (r == NSZeroRect) return NSMakeRect(0, 0, 1, 1);
    CGSize s = editSizeForFull(full, rotate, straighten, crop);
    return NSMakeRect(r.origin.x / s.width, r.origin.y / s.height, r.size.width / s.width, r.size.height / s.height);
}

NSPoint Edit::editLocationFromImageLocation(NSPoint p, bool crop) const {
    NSRect c = mEditList->cropRect();
    double theta = storedStraighten();
    bool useCrop = crop && c != NSZeroRect && !mBypassAdjustmentFilters;
    double x = p.x, y = p.y;
    if (theta == 0 || mBypassAdjustmentFilters) {
        if (useCrop) x = (p.x - c.origin.x) / c.size.width + 0.5, y = (p.y - c.origin.y) / c.size.height + 0.5;
    } else {
        CGSize s = editSizeForFull(true, false, false, false), s2 = editSizeForFull(true, false, true, false);
        double dx = (p.x - 0.5) * s.width, dy = (p.y - 0.5) * s.height, r = std::sqrt(dx * dx + dy * dy);
        double X = 0.5 * s2.width, Y = 0.5 * s2.height;
        if (r > 0) {
            double psi = polarAngle(dx, dy, p.x < 0.5) - theta * kPi / 180;
            X += r * std::cos(psi), Y += r * std::sin(psi);
        }
        NSRect e = useCrop ? editCropRectForFull(true, false, true, false) : NSRect{{0, 0}, {s2.width, s2.height}};
        x = (X - e.origin.x) / e.size.width, y = (Y - e.origin.y) / e.size.height;
    }
    float R = displayRotation();
    if (R == 0) return NSMakePoint(x, y);
    if (R == 90) return NSMakePoint(1 - y, x);
    if (R == 180) return NSMakePoint(1 - x, 1 - y);
    return NSMakePoint(y, 1 - x);
}

NSPoint Edit::imageLocationFromEditLocation(NSPoint p, bool rotate, bool crop) const {
    double x = p.x, y = p.y;
    float R = displayRotation();
    if (rotate && R != 0) {
        if (R == 90) x = p.y, y = 1 - p.x;
        else if (R == 180) x = 1 - p.x, y = 1 - p.y;
        else x = 1 - p.y, y = p.x;
    }
    NSRect c = mEditList->cropRect();
    double theta = storedStraighten();
    bool useCrop = crop && c != NSZeroRect && !mBypassAdjustmentFilters;
    if (theta == 0 || mBypassAdjustmentFilters) {
        if (!useCrop) return NSMakePoint(x, y);
        return NSMakePoint((x - 0.5) * c.size.width + c.origin.x, (y - 0.5) * c.size.height + c.origin.y);
    }
    CGSize s = editSizeForFull(true, false, false, false), s2 = editSizeForFull(true, false, true, false);
    NSRect e = useCrop ? editCropRectForFull(true, false, true, false) : NSRect{{0, 0}, {s2.width, s2.height}};
    double dx = x * e.size.width + e.origin.x - 0.5 * s2.width, dy = y * e.size.height + e.origin.y - 0.5 * s2.height;
    double r = std::sqrt(dx * dx + dy * dy);
    if (!(r > 0)) return NSMakePoint(0.5, 0.5);
    double psi = polarAngle(dx, dy, dx < 0) + theta * kPi / 180;
    return NSMakePoint(r * std::cos(psi) / s.width + 0.5, 0.5 + r * std::sin(psi) / s.height);
}

// The rectangle (display pixels of the uncropped image) with the display
// rotation taken back.
NSRect Edit::unrotatedDisplayRect(NSRect r, bool full) const {
    float R = displayRotation();
    if (R == 0) return r;
    CGSize s = editSizeForFull(full, true, true, false);
    double X = r.origin.x, Y = r.origin.y, w = r.size.width, h = r.size.height;
    if (R == 90) return NSMakeRect(Y, s.width - X - w, h, w);
    if (R == 180) return NSMakeRect(s.width - X - w, s.height - Y - h, w, h);
    return NSMakeRect(s.height - Y - h, X, h, w);
}

NSRect Edit::recomputeCropRect(NSRect dragged, bool full, bool drag, bool constrain) const {
    double theta = mBypassAdjustmentFilters ? 0 : storedStraighten() * kPi / 180;
    NSRect u = unrotatedDisplayRect(dragged, full);
    double w = u.size.width, h = u.size.height;
    CGSize s0 = editSizeForFull(full, false, false, false), s1 = editSizeForFull(full, false, true, false);
    double W0 = s0.width, H0 = s0.height;
    NSPoint centre = imageLocationFromEditLocation(
        NSMakePoint((u.origin.x + 0.5 * w) / s1.width, (u.origin.y + 0.5 * h) / s1.height), false, false);
    double cx = W0 * centre.x, cy = H0 * centre.y, A = w / h;
    double C = std::cos(theta), S = std::sin(theta);
    Corners p = turnedCorners(cx, cy, w, h, C, S);
    if (drag) {
        double dx, dy;
        shiftInside(p, W0, H0, dx, dy);
        return NSMakeRect((cx + dx) / W0, (cy + dy) / H0, w / W0, h / H0);
    }
    double oxp = 0, oxm = 0, oyp = 0, oym = 0;
    for (int i = 0; i < 4; ++i) {
        double t = p.x[i] - W0;
        if (t > oxp) oxp = t;
        else oxm = std::max(-p.x[i], oxm);
        t = p.y[i] - H0;
        if (t > oyp) oyp = t;
        else oym = std::max(-p.y[i], oym);
    }
    if (oxp == 0 && oxm == 0 && oyp == 0 && oym == 0) return NSMakeRect(cx / W0, cy / H0, w / W0, h / H0);
    double ex = oxp + oxm, ey = oyp + oym;
    float dW = float(ex * std::fabs(C) + ey * std::fabs(S)), dH = float(ex * std::fabs(S) + ey * std::fabs(C));
    if (constrain) {
        if (std::fabs(dH) * A > std::fabs(dW)) dW = float(A * dH);
        else dH = float(dW / A);
    }
    return NSMakeRect((cx + 0.5 * (oxm - oxp)) / W0, (cy + 0.5 * (oym - oyp)) / H0, (w - std::fabs(dW)) / W0,
                      (h - std::fabs(dH)) / H0);
}

void Edit::setLastManualConstrainTag(int32_t tag, int32_t ratio, int32_t orientation) {
    mLastManualConstrainTag = tag;
    mLastManualConstrainRatio = ratio;
    mLastManualConstrainOrientation = orientation;
}
