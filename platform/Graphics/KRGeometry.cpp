#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr float kFloatEpsilon = 1.1920929e-7f;

NSRect make(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return NSRect{{x, y}, {w, h}}; }

// The rotation of the platform's affine-transform object, in float.
struct Rotation {
    CGFloat a, b, c, d;
};

Rotation rotationByDegrees(CGFloat degrees) {
    double rad = double(degrees) * M_PI / 180.0;
    CGFloat cs = CGFloat(std::cos(rad)), sn = CGFloat(std::sin(rad));
    return {cs, sn, -sn, cs};
}

// A float converted to a 32-bit integer as the processor does it: toward
// zero, and the "integer indefinite" value for anything out of range.
int32_t truncToInt32(CGFloat v) {
    if (!(v > -2147483649.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

} // namespace

KRPoint3D KRMakePoint3D(CGFloat x, CGFloat y, CGFloat z) { return {x, y, z}; }
KRPair KRMakePair(CGFloat a, CGFloat b) { return {a, b}; }
NSRect KRRectWithSizeAtZero(CGFloat width, CGFloat height) { return make(0, 0, width, height); }
NSRect KRRectAtZeroOrigin(NSRect r) { return NSOffsetRect(r, -r.origin.x, -r.origin.y); }
NSRect KRRectSwapSize(NSRect r) { return make(r.origin.x, r.origin.y, r.size.height, r.size.width); }
NSRect KRRectScaleSize(NSRect r, CGFloat s) { return make(r.origin.x, r.origin.y, s * r.size.width, s * r.size.height); }
NSRect KRRectScaleSizeCopy(NSRect r, CGFloat s) { return KRRectScaleSize(r, s); }
NSRect KRScaleRect(NSRect r, CGFloat sx, CGFloat sy) {
    return make(sx * r.origin.x, sy * r.origin.y, sx * r.size.width, sy * r.size.height);
}

NSRect KRInsetRectByEdges(NSRect rect, CGFloat l, CGFloat b, CGFloat r, CGFloat t) {
    return make(rect.origin.x + l, rect.origin.y + b, rect.size.width - (l + r), rect.size.height - (b + t));
}
CGRect KRInsetCGRectByEdges(CGRect rect, CGFloat l, CGFloat b, CGFloat r, CGFloat t) {
    return KRInsetRectByEdges(rect, l, b, r, t);
}

NSRect KRFloorRect(NSRect r) {
    return make(std::floor(r.origin.x), std::floor(r.origin.y), std::floor(r.size.width), std::floor(r.size.height));
}
CGRect KRFloorCGRect(CGRect r) { return KRFloorRect(r); }
NSRect KRRoundRect(NSRect r) {
    return make(std::round(r.origin.x), std::round(r.origin.y), std::round(r.size.width), std::round(r.size.height));
}
NSRect KRCeilRect(NSRect r) {
    return make(std::ceil(r.origin.x), std::ceil(r.origin.y), std::ceil(r.size.width), std::ceil(r.size.height));
}
NSSize KRFloorSize(NSSize s) { return {std::floor(s.width), std::floor(s.height)}; }
NSPoint KRFloorPoint(NSPoint p) { return {std::floor(p.x), std::floor(p.y)}; }
CGSize KRFloorCGSize(CGSize s) { return KRFloorSize(s); }
NSSize KRCeilSize(NSSize s) { return {std::ceil(s.width), std::ceil(s.height)}; }

bool KRSizeIsPortrait(NSSize s) { return s.height > s.width; }
bool KRRectIsPortrait(NSRect r) { return r.size.height > r.size.width; }
bool KRRectIsPortraitCopy(NSRect r) { return KRRectIsPortrait(r); }
bool KRRectIsSquare(NSRect r) { return r.size.width == r.size.height; }
bool KRSizeExceedsSize(NSRect a, NSRect b) { return a.size.width > b.size.width || a.size.height > b.size.height; }

bool KRRectIsInsideRect(NSRect a, NSRect b) {
    CGFloat bMaxX = b.origin.x + b.size.width, aMaxX = a.origin.x + a.size.width;
    CGFloat bMaxY = b.origin.y + b.size.height, aMaxY = a.origin.y + a.size.height;
    return a.origin.x >= b.origin.x && bMaxX >= aMaxX && a.origin.y >= b.origin.y && bMaxY >= aMaxY;
}

bool KRRectContainsRectWithTolerance(NSRect outer, NSRect inner) {
    if (inner.size.width > outer.size.width || inner.size.height > outer.size.height) return false;
    const double tol = 0.0001;
    CGFloat innerMaxX = inner.origin.x + inner.size.width, outerMaxX = outer.origin.x + outer.size.width;
    CGFloat innerMaxY = inner.origin.y + inner.size.height, outerMaxY = outer.origin.y + outer.size.height;
    if (outer.origin.x > double(inner.origin.x) + tol) return false;
    if (outer.origin.y > double(inner.origin.y) + tol) return false;
    if (innerMaxX > double(outerMaxX) + tol) return false;
    if (innerMaxY > double(outerMaxY) + tol) return false;
    return true;
}

bool KRAngleIsQuarterTurn(CGFloat angle) {
    double a = std::fabs(double(angle));
    return std::fabs(a - 90) < kKRAngleEpsilon || std::fabs(a - 270) < kKRAngleEpsilon;
}
bool KRAngleIsHalfTurn(CGFloat angle) { return std::fabs(std::fabs(double(angle)) - 180) < kKRAngleEpsilon; }
bool KRAngleIsMinus90(CGFloat angle) {
    return std::fabs(std::fabs(double(angle)) - 90) < kKRAngleEpsilon && angle < 0;
}
bool KRAngleIsPlus270(CGFloat angle) {
    return std::fabs(std::fabs(double(angle)) - 270) < kKRAngleEpsilon && angle > 0;
}

NSPoint KRRectCenterPoint(NSRect r) {
    return {r.origin.x + r.size.width * 0.5f, r.origin.y + r.size.height * 0.5f};
}

NSRect KRCenterRectInRect(NSRect r, NSRect outer) {
    return make((outer.origin.x + outer.size.width * 0.5f) - r.size.width * 0.5f,
                (outer.origin.y + outer.size.height * 0.5f) - r.size.height * 0.5f, r.size.width, r.size.height);
}

NSRect KRRectCenteredOnPoint(NSRect r, NSPoint p) {
    return make(p.x - 0.5f * r.size.width, p.y - 0.5f * r.size.height, r.size.width, r.size.height);
}

CGRect KRCenterCGRectOnPoint(CGRect r, CGPoint p) {
    return make(p.x - 0.5f * CGRectGetWidth(r), p.y - 0.5f * CGRectGetHeight(r), r.size.width, r.size.height);
}

CGRect KRCenterCGRectInCGRect(CGRect r, CGRect outer) {
    return KRCenterCGRectOnPoint(r, CGPointMake(CGRectGetMidX(outer), CGRectGetMidY(outer)));
}

NSRect KRFitAspectRatioInRect(NSRect rect, CGFloat r) {
    CGFloat w = rect.size.width, h = rect.size.height;
    if (std::fabs(std::fabs(double(w) / double(h)) - std::fabs(double(r))) <= kKRAngleEpsilon) return rect;
    bool fitWidth;  // else the height
    CGFloat f;
    if (r > 1.0f - kFloatEpsilon) {
        if (w / r > h)
            fitWidth = true, f = r * h;
        else
            fitWidth = false, f = w / r;
    } else {
        if (r * h > w)
            fitWidth = false, f = w / r;
        else
            fitWidth = true, f = r * h;
    }
    if (!(f > -kFloatEpsilon)) return rect;
    if (fitWidth) return make(rect.origin.x + (w - f) * 0.5f, rect.origin.y, f, h);
    return make(rect.origin.x, rect.origin.y + (h - f) * 0.5f, w, f);
}

NSRect KRScaleRectToFitRect(NSRect r, NSRect bounds) {
    if (NSIsEmptyRect(bounds)) return r;
    CGFloat s = std::min(bounds.size.width / r.size.width, bounds.size.height / r.size.height);
    return make(r.origin.x, r.origin.y, r.size.width * s, r.size.height * s);
}

NSRect KRScaleRectDownToFitRect(NSRect r, NSRect bounds) {
    if (NSIsEmptyRect(bounds)) return r;
    if (bounds.size.width > r.size.width && bounds.size.height > r.size.height) return r;
    CGFloat s = std::min(bounds.size.width / r.size.width, bounds.size.height / r.size.height);
    return make(r.origin.x, r.origin.y, r.size.width * s, r.size.height * s);
}

NSRect KRScaleRectToFillRect(NSRect r, NSRect bounds) {
    CGFloat s = std::max(bounds.size.width / r.size.width, bounds.size.height / r.size.height);
    return make(r.origin.x, r.origin.y, r.size.width * s, r.size.height * s);
}

NSRect KRMapUnitRectToRect(NSRect u, NSRect f) {
    return make(u.origin.x * f.size.width + f.origin.x, u.origin.y * f.size.height + f.origin.y,
                u.size.width * f.size.width, u.size.height * f.size.height);
}

NSRect KRClampUnitRect(NSRect r) {
    if (0 > r.origin.x && double(r.origin.x) > -0.0001) r.origin.x = 0;
    if (0 > r.origin.y && double(r.origin.y) > -0.0001) r.origin.y = 0;
    CGFloat maxX = r.origin.x + r.size.width;
    if (maxX > 1 && double(maxX) < 1.0001) r.size.width = CGFloat(1.0 - double(r.origin.x) - 0.0001);
    CGFloat maxY = r.origin.y + r.size.height;
    if (maxY > 1 && double(maxY) < 1.0001) r.size.height = CGFloat(1.0 - double(r.origin.y) - 0.0001);
    return r;
}

CGRect KRClampUnitCGRect(CGRect r) {
    CGFloat minX = CGRectGetMinX(r), minY = CGRectGetMinY(r);
    if (0 > minX && double(minX) > -0.0001) r.origin.x = 0;
    if (0 > minY && double(minY) > -0.0001) r.origin.y = 0;
    CGFloat maxX = CGRectGetMaxX(r);
    if (maxX > 1 && double(maxX) < 1.0001) r.size.width = CGFloat(1.0 - double(r.origin.x) - 0.0001);
    CGFloat maxY = CGRectGetMaxY(r);
    if (maxY > 1 && double(maxY) < 1.0001) r.size.height = CGFloat(1.0 - double(r.origin.y) - 0.0001);
    return r;
}

NSRect KRFlipUnitRect(NSRect r) { return make(r.origin.x, 1 - (r.origin.y + r.size.height), r.size.width, r.size.height); }
CGRect KRFlipUnitCGRect(CGRect r) { return make(r.origin.x, 1 - CGRectGetMaxY(r), r.size.width, r.size.height); }
NSRect KRFlipRectOriginY(NSRect r, CGFloat H) { return make(r.origin.x, H - r.origin.y, r.size.width, r.size.height); }
NSRect KRFlipRectInRect(NSRect r, NSRect outer) {
    return make(r.origin.x, (outer.size.height - (r.size.height + r.origin.y)) + outer.origin.y, r.size.width,
                r.size.height);
}

NSRect KRRotatedRectBounds(NSRect r, CGFloat degrees) {
    if (std::fabs(degrees) <= kFloatEpsilon) return r;
    Rotation t = rotationByDegrees(degrees);
    NSPoint c = {r.origin.x + r.size.width * 0.5f, r.origin.y + r.size.height * 0.5f};
    NSPoint corners[4] = {{r.origin.x, r.origin.y},
                          {r.origin.x + r.size.width, r.origin.y},
                          {r.origin.x + r.size.width, r.origin.y + r.size.height},
                          {r.origin.x, r.origin.y + r.size.height}};
    NSRect bounds = NSZeroRect;
    for (const NSPoint& p : corners) {
        CGFloat x = p.x - c.x, y = p.y - c.y;
        NSPoint q = {t.a * x + t.c * y + c.x, t.b * x + t.d * y + c.y};
        bounds = NSUnionRect(bounds, make(q.x, q.y, 1, 1));
    }
    return bounds;
}

NSSize KRRotatedSizeBounds(NSSize s, CGFloat degrees) {
    if (std::fabs(degrees) <= kFloatEpsilon || KRAngleIsHalfTurn(degrees)) return s;
    if (KRAngleIsQuarterTurn(degrees)) return {s.height, s.width};
    Rotation t = rotationByDegrees(degrees);
    return {std::fabs(t.a * s.width + t.c * s.height), std::fabs(t.b * s.width + t.d * s.height)};
}

CGSize KRRotatedCGSizeBounds(CGSize s, CGFloat degrees) {
    if (std::fabs(degrees) <= kFloatEpsilon || KRAngleIsHalfTurn(degrees)) return s;
    if (KRAngleIsQuarterTurn(degrees)) return {s.height, s.width};
    CGAffineTransform t = CGAffineTransformMakeRotation(CGFloat(double(degrees) * M_PI / 180.0));
    double w = double(t.a) * s.width + double(t.c) * s.height;
    double h = double(t.b) * s.width + double(t.d) * s.height;
    return {CGFloat(std::fabs(w)), CGFloat(std::fabs(h))};
}

NSRect KRRotatedRectForAngle(NSRect r, CGFloat degrees) {
    NSSize s = KRRotatedSizeBounds(r.size, degrees);
    if (KRAngleIsQuarterTurn(degrees)) return make(r.origin.y, r.origin.x, s.width, s.height);
    return make(r.origin.x, r.origin.y, s.width, s.height);
}

CGAffineTransform KRUnitSquareRotationTransform(CGFloat angle) {
    float c, s;
    if (angle == 0) {
        c = 1, s = 0;
    } else if (angle == 90 || angle == -270) {
        c = 0, s = 1;
    } else if (angle == 180 || angle == -180) {
        c = -1, s = 0;
    } else if (angle == 270 || angle == -90) {
        c = 0, s = -1;
    } else {
        float t = float(double(angle) * M_PI / 180.0);
        c = std::cos(t), s = std::sin(t);
    }
    return CGAffineTransformMake(c, s, -s, c, CGFloat(0.5 - 0.5 * double(c) + 0.5 * double(s)),
                                 CGFloat(0.5 - 0.5 * double(c) - 0.5 * double(s)));
}

CGAffineTransform KRRotateTransformAboutPoint(CGAffineTransform m, CGFloat degrees, CGPoint p) {
    CGFloat theta = CGFloat(double(degrees) * 0.01745329);
    CGAffineTransform r = CGAffineTransformConcat(m, CGAffineTransformMakeTranslation(-p.x, -p.y));
    r = CGAffineTransformConcat(r, CGAffineTransformMakeRotation(theta));
    return CGAffineTransformConcat(r, CGAffineTransformMakeTranslation(p.x, p.y));
}

CGAffineTransform KRConcatOrientationTransform(CGAffineTransform m, CGFloat degrees, CGFloat w, CGFloat h) {
    CGFloat theta = CGFloat(double(degrees) * 0.01745329);
    CGFloat fx, fy;
    if (KRAngleIsQuarterTurn(degrees))
        fx = h * 0.5f, fy = w * 0.5f;
    else if (std::fabs(std::fabs(double(degrees)) - 180) < kKRAngleEpsilon)
        fx = w * 0.5f, fy = h * 0.5f;
    else
        return m;
    CGAffineTransform r = CGAffineTransformConcat(m, CGAffineTransformMakeTranslation(-w * 0.5f, -h * 0.5f));
    r = CGAffineTransformConcat(r, CGAffineTransformMakeRotation(theta));
    return CGAffineTransformConcat(r, CGAffineTransformMakeTranslation(fx, fy));
}

CGAffineTransform KROrientationTransform(CGFloat degrees, CGFloat w, CGFloat h) {
    return KRConcatOrientationTransform(CGAffineTransformIdentity, degrees, w, h);
}

NSRect KRRectFromQDRect(KRQuickDrawRect qd) {
    int32_t w = int32_t(qd.right) - int32_t(qd.left), h = int32_t(qd.bottom) - int32_t(qd.top);
    return make(CGFloat(qd.left), CGFloat(qd.top), CGFloat(w), CGFloat(h));
}

KRQuickDrawRect KRQDRectFromRect(NSRect r) {
    int32_t left = truncToInt32(r.origin.x), top = truncToInt32(r.origin.y);
    int32_t right = truncToInt32(CGFloat(left) + r.size.width);
    int32_t bottom = truncToInt32(CGFloat(top) + r.size.height);
    KRQuickDrawRect qd;
    qd.top = int16_t(uint16_t(uint32_t(top) & 0xffff));
    qd.left = int16_t(uint16_t(uint32_t(left) & 0xffff));
    qd.bottom = int16_t(uint16_t(uint32_t(bottom) & 0xffff));
    qd.right = int16_t(uint16_t(uint32_t(right) & 0xffff));
    return qd;
}

void KRApplySharedShadow(CGContextRef context) {
    if (!context) return;
    // One colour for the life of the process, made on first use.
    static CGColorRef shadowColor = [] {
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        const CGFloat black[4] = {0, 0, 0, 0.4f};
        CGColorRef c = CGColorCreate(rgb, black);
        CGColorSpaceRelease(rgb);
        return c;
    }();
    if (!shadowColor) return;
    CGContextSaveGState(context);
    CGContextSetShadowWithColor(context, CGSizeMake(0, -2), 4, shadowColor);
}

CGMutablePathRef KRCreateRoundedRectPath(CGRect r, CGFloat radius) {
    CGMutablePathRef p = CGPathCreateMutable();
    CGFloat minX = CGRectGetMinX(r), midX = CGRectGetMidX(r), maxX = CGRectGetMaxX(r);
    CGFloat minY = CGRectGetMinY(r), midY = CGRectGetMidY(r), maxY = CGRectGetMaxY(r);
    CGPathMoveToPoint(p, nullptr, minX, midY);
    CGPathAddArcToPoint(p, nullptr, minX, minY, midX, minY, radius);
    CGPathAddArcToPoint(p, nullptr, maxX, minY, maxX, midY, radius);
    CGPathAddArcToPoint(p, nullptr, maxX, maxY, midX, maxY, radius);
    CGPathAddArcToPoint(p, nullptr, minX, maxY, minX, midY, radius);
    CGPathCloseSubpath(p);
    return p;
}
