// Paths: recorded elements in the space of their creator.
#include "platform/Graphics/CGInternal.h"

#include <algorithm>
#include <cmath>

namespace {

CGPoint apply(const CGAffineTransform* m, CGFloat x, CGFloat y) {
    CGPoint p{x, y};
    return m ? CGPointApplyAffineTransform(p, *m) : p;
}

void add(CGPath* path, CGPathElementType type, std::initializer_list<CGPoint> pts) {
    KRPathElement e{};
    e.type = type;
    int i = 0;
    for (const CGPoint& p : pts) e.points[i++] = p;
    path->elements.push_back(e);
}

// The arc as cubic curves (at most a quarter turn each), in the arc's own
// space, then mapped by m.
void addArcCurves(CGPath* path, const CGAffineTransform* m, double cx, double cy, double r, double a0, double a1,
                  bool clockwise) {
    double sweep = a1 - a0;
    const double twoPi = 2 * M_PI;
    if (!clockwise) {
        if (sweep < 0) sweep = std::fmod(sweep, twoPi) + twoPi;
        if (a1 - a0 >= twoPi) sweep = twoPi;
    } else {
        if (sweep > 0) sweep = std::fmod(sweep, twoPi) - twoPi;
        if (a0 - a1 >= twoPi) sweep = -twoPi;
    }
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    double step = sweep / segments;
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = a0;
    for (int i = 0; i < segments; ++i) {
        double b = a + step;
        double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        CGPoint c1 = apply(m, CGFloat(cx + r * (ca - k * sa)), CGFloat(cy + r * (sa + k * ca)));
        CGPoint c2 = apply(m, CGFloat(cx + r * (cb + k * sb)), CGFloat(cy + r * (sb - k * cb)));
        CGPoint e = apply(m, CGFloat(cx + r * cb), CGFloat(cy + r * sb));
        add(path, kCGPathElementAddCurveToPoint, {c1, c2, e});
        a = b;
    }
}

} // namespace

CGMutablePathRef CGPathCreateMutable() { return new CGPath; }

CGPathRef CGPathCreateCopy(CGPathRef path) { return CGPathCreateMutableCopy(path); }

CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path) {
    auto* p = new CGPath;
    if (path) {
        p->elements = path->elements;
        p->current = path->current;
        p->subpathStart = path->subpathStart;
        p->hasCurrent = path->hasCurrent;
    }
    return p;
}

CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform* m) {
    CGMutablePathRef p = CGPathCreateMutable();
    CGPathAddRect(p, m, rect);
    return p;
}

CGPathRef CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* m) {
    CGMutablePathRef p = CGPathCreateMutable();
    CGPathAddEllipseInRect(p, m, rect);
    return p;
}

CGPathRef CGPathRetain(CGPathRef path) { return krRetain(path); }
void CGPathRelease(CGPathRef path) { krRelease(path); }

void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
    if (!path) return;
    CGPoint p = apply(m, x, y);
    add(path, kCGPathElementMoveToPoint, {p});
    path->current = path->subpathStart = p;
    path->hasCurrent = true;
}

void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
    if (!path) return;
    if (!path->hasCurrent) return CGPathMoveToPoint(path, m, x, y);
    CGPoint p = apply(m, x, y);
    add(path, kCGPathElementAddLineToPoint, {p});
    path->current = p;
}

void CGPathAddQuadCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy,
                               CGFloat x, CGFloat y) {
    if (!path) return;
    if (!path->hasCurrent) CGPathMoveToPoint(path, m, cpx, cpy);
    CGPoint c = apply(m, cpx, cpy), p = apply(m, x, y);
    add(path, kCGPathElementAddQuadCurveToPoint, {c, p});
    path->current = p;
}

void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y) {
    if (!path) return;
    if (!path->hasCurrent) CGPathMoveToPoint(path, m, cp1x, cp1y);
    add(path, kCGPathElementAddCurveToPoint, {apply(m, cp1x, cp1y), apply(m, cp2x, cp2y), apply(m, x, y)});
    path->current = apply(m, x, y);
}

void CGPathCloseSubpath(CGMutablePathRef path) {
    if (!path || !path->hasCurrent) return;
    add(path, kCGPathElementCloseSubpath, {});
    path->current = path->subpathStart;
}

void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect r) {
    CGPathMoveToPoint(path, m, r.origin.x, r.origin.y);
    CGPathAddLineToPoint(path, m, r.origin.x + r.size.width, r.origin.y);
    CGPathAddLineToPoint(path, m, r.origin.x + r.size.width, r.origin.y + r.size.height);
    CGPathAddLineToPoint(path, m, r.origin.x, r.origin.y + r.size.height);
    CGPathCloseSubpath(path);
}

void CGPathAddRects(CGMutablePathRef path, const CGAffineTransform* m, const CGRect rects[], size_t count) {
    for (size_t i = 0; rects && i < count; ++i) CGPathAddRect(path, m, rects[i]);
}

void CGPathAddLines(CGMutablePathRef path, const CGAffineTransform* m, const CGPoint points[], size_t count) {
    if (!points || count == 0) return;
    CGPathMoveToPoint(path, m, points[0].x, points[0].y);
    for (size_t i = 1; i < count; ++i) CGPathAddLineToPoint(path, m, points[i].x, points[i].y);
}

void CGPathAddEllipseInRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect r) {
    if (!path) return;
    r = CGRectStandardize(r);
    double cx = r.origin.x + r.size.width / 2.0, cy = r.origin.y + r.size.height / 2.0;
    double rx = r.size.width / 2.0, ry = r.size.height / 2.0;
    // A unit circle scaled into the rect, then through m.
    CGAffineTransform t = CGAffineTransformMake(CGFloat(rx), 0, 0, CGFloat(ry), CGFloat(cx), CGFloat(cy));
    if (m) t = CGAffineTransformConcat(t, *m);
    CGPathMoveToPoint(path, &t, 1, 0);
    addArcCurves(path, &t, 0, 0, 1, 0, 2 * M_PI, false);
    path->current = CGPointApplyAffineTransform({1, 0}, t);
    CGPathCloseSubpath(path);
}

void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise) {
    if (!path) return;
    CGFloat sx = x + radius * std::cos(startAngle), sy = y + radius * std::sin(startAngle);
    if (path->hasCurrent)
        CGPathAddLineToPoint(path, m, sx, sy);
    else
        CGPathMoveToPoint(path, m, sx, sy);
    addArcCurves(path, m, x, y, radius, startAngle, endAngle, clockwise);
    path->current = apply(m, x + radius * std::cos(endAngle), y + radius * std::sin(endAngle));
}

void CGPathAddArcToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
                         CGFloat y2, CGFloat radius) {
    if (!path) return;
    if (!path->hasCurrent) CGPathMoveToPoint(path, m, x1, y1);
    // The current point in the arc's own space.
    CGPoint p0 = path->current;
    if (m) p0 = CGPointApplyAffineTransform(p0, CGAffineTransformInvert(*m));
    double ax = p0.x - x1, ay = p0.y - y1, bx = x2 - x1, by = y2 - y1;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    double cross = ax * by - ay * bx;
    if (la == 0 || lb == 0 || radius == 0 || std::fabs(cross) < 1e-12 * la * lb) {
        CGPathAddLineToPoint(path, m, x1, y1);
        return;
    }
    ax /= la, ay /= la, bx /= lb, by /= lb;
    double cosTheta = ax * bx + ay * by;
    double theta = std::acos(std::clamp(cosTheta, -1.0, 1.0));
    double d = radius / std::tan(theta / 2);  // distance from the corner to the tangent points
    double t0x = x1 + ax * d, t0y = y1 + ay * d;
    double t1x = x1 + bx * d, t1y = y1 + by * d;
    // Centre along the bisector.
    double bisx = ax + bx, bisy = ay + by, lbis = std::hypot(bisx, bisy);
    double dc = radius / std::sin(theta / 2);
    double cx = x1 + bisx / lbis * dc, cy = y1 + bisy / lbis * dc;
    double a0 = std::atan2(t0y - cy, t0x - cx), a1 = std::atan2(t1y - cy, t1x - cx);
    bool clockwise = cross > 0;
    CGPathAddLineToPoint(path, m, CGFloat(t0x), CGFloat(t0y));
    addArcCurves(path, m, cx, cy, radius, a0, a1, clockwise);
    path->current = apply(m, CGFloat(t1x), CGFloat(t1y));
}

void CGPathAddPath(CGMutablePathRef path, const CGAffineTransform* m, CGPathRef other) {
    if (!path || !other) return;
    for (const KRPathElement& e : other->elements) {
        const CGPoint* p = e.points;
        switch (e.type) {
        case kCGPathElementMoveToPoint: CGPathMoveToPoint(path, m, p[0].x, p[0].y); break;
        case kCGPathElementAddLineToPoint: CGPathAddLineToPoint(path, m, p[0].x, p[0].y); break;
        case kCGPathElementAddQuadCurveToPoint:
            CGPathAddQuadCurveToPoint(path, m, p[0].x, p[0].y, p[1].x, p[1].y);
            break;
        case kCGPathElementAddCurveToPoint:
            CGPathAddCurveToPoint(path, m, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case kCGPathElementCloseSubpath: CGPathCloseSubpath(path); break;
        }
    }
}

bool CGPathIsEmpty(CGPathRef path) { return !path || path->elements.empty(); }

bool CGPathIsRect(CGPathRef path, CGRect* rect) {
    if (!path || path->elements.size() < 4 || path->elements.size() > 5) return false;
    const auto& e = path->elements;
    if (e[0].type != kCGPathElementMoveToPoint) return false;
    for (size_t i = 1; i < 4; ++i)
        if (e[i].type != kCGPathElementAddLineToPoint) return false;
    if (e.size() == 5 && e[4].type != kCGPathElementCloseSubpath) return false;
    CGPoint p0 = e[0].points[0], p1 = e[1].points[0], p2 = e[2].points[0], p3 = e[3].points[0];
    bool axis = (p0.y == p1.y && p1.x == p2.x && p2.y == p3.y && p3.x == p0.x) ||
                (p0.x == p1.x && p1.y == p2.y && p2.x == p3.x && p3.y == p0.y);
    if (!axis) return false;
    if (rect) {
        CGFloat minX = std::min({p0.x, p1.x, p2.x}), maxX = std::max({p0.x, p1.x, p2.x});
        CGFloat minY = std::min({p0.y, p1.y, p2.y}), maxY = std::max({p0.y, p1.y, p2.y});
        *rect = CGRectMake(minX, minY, maxX - minX, maxY - minY);
    }
    return true;
}

CGPoint CGPathGetCurrentPoint(CGPathRef path) { return path && path->hasCurrent ? path->current : CGPointZero; }

CGRect CGPathGetBoundingBox(CGPathRef path) {
    if (CGPathIsEmpty(path)) return CGRectNull;
    bool any = false;
    CGFloat minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const KRPathElement& e : path->elements) {
        int n = e.type == kCGPathElementAddCurveToPoint ? 3 : e.type == kCGPathElementAddQuadCurveToPoint ? 2
                : e.type == kCGPathElementCloseSubpath                                          ? 0
                                                                                                 : 1;
        for (int i = 0; i < n; ++i) {
            const CGPoint& p = e.points[i];
            if (!any) {
                minX = maxX = p.x;
                minY = maxY = p.y;
                any = true;
            }
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    if (!any) return CGRectNull;
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

void krAppendPath(cairo_t* cr, const CGPath* path) {
    if (!path) return;
    CGPoint current{0, 0};
    for (const KRPathElement& e : path->elements) {
        const CGPoint* p = e.points;
        switch (e.type) {
        case kCGPathElementMoveToPoint:
            cairo_move_to(cr, p[0].x, p[0].y);
            current = p[0];
            break;
        case kCGPathElementAddLineToPoint:
            cairo_line_to(cr, p[0].x, p[0].y);
            current = p[0];
            break;
        case kCGPathElementAddQuadCurveToPoint: {
            double c1x = current.x + 2.0 / 3.0 * (p[0].x - current.x);
            double c1y = current.y + 2.0 / 3.0 * (p[0].y - current.y);
            double c2x = p[1].x + 2.0 / 3.0 * (p[0].x - p[1].x);
            double c2y = p[1].y + 2.0 / 3.0 * (p[0].y - p[1].y);
            cairo_curve_to(cr, c1x, c1y, c2x, c2y, p[1].x, p[1].y);
            current = p[1];
            break;
        }
        case kCGPathElementAddCurveToPoint:
            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            current = p[2];
            break;
        case kCGPathElementCloseSubpath: {
            cairo_close_path(cr);
            double x, y;
            cairo_get_current_point(cr, &x, &y);
            current = CGPoint{CGFloat(x), CGFloat(y)};
            break;
        }
        }
    }
}

namespace {

// The smallest box holding points, grown one point at a time.
struct Extent {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    void add(double x, double y) {
        if (!any) {
            x0 = x1 = x, y0 = y1 = y, any = true;
            return;
        }
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    void add(CGPoint p) { add(p.x, p.y); }
};

// The parameters in (0, 1) where the Bezier curve of control values c[0..n]
// (n = 2 or 3) turns back along one axis.
int turningPoints(const double* c, int n, double* t) {
    // The derivative's coefficients: a t^2 + b t + k.
    double a = 0, b, k;
    if (n == 2) {
        b = c[0] - 2 * c[1] + c[2], k = c[1] - c[0];
        if (b == 0) return 0;
        t[0] = -k / b;
        return t[0] > 0 && t[0] < 1 ? 1 : 0;
    }
    a = -c[0] + 3 * c[1] - 3 * c[2] + c[3], b = 2 * (c[0] - 2 * c[1] + c[2]), k = c[1] - c[0];
    double roots[2];
    int found = 0;
    if (std::fabs(a) < 1e-12 * (std::fabs(b) + std::fabs(k) + 1e-300)) {
        if (b != 0) roots[found++] = -k / b;
    } else {
        const double d = b * b - 4 * a * k;
        if (d >= 0) {
            const double r = std::sqrt(d);
            roots[found++] = (-b + r) / (2 * a), roots[found++] = (-b - r) / (2 * a);
        }
    }
    int kept = 0;
    for (int i = 0; i < found; ++i)
        if (roots[i] > 0 && roots[i] < 1) t[kept++] = roots[i];
    return kept;
}

double bezierAt(const double* c, int n, double t) {
    const double u = 1 - t;
    if (n == 2) return u * u * c[0] + 2 * u * t * c[1] + t * t * c[2];
    return u * u * u * c[0] + 3 * u * u * t * c[1] + 3 * u * t * t * c[2] + t * t * t * c[3];
}

// A curve from `from` through the element's control points: its end and the
// points where it turns back.
void addCurve(Extent& box, CGPoint from, const CGPoint* p, int n) {
    const double xs[4] = {from.x, p[0].x, p[1].x, n == 3 ? p[2].x : 0};
    const double ys[4] = {from.y, p[0].y, p[1].y, n == 3 ? p[2].y : 0};
    box.add(p[n - 1]);
    double t[2];
    for (int i = 0, m = turningPoints(xs, n, t); i < m; ++i) box.add(bezierAt(xs, n, t[i]), bezierAt(ys, n, t[i]));
    for (int i = 0, m = turningPoints(ys, n, t); i < m; ++i) box.add(bezierAt(xs, n, t[i]), bezierAt(ys, n, t[i]));
}

}  // namespace

// Worked out in the path's own coordinates (as doubles: drawing's fixed point
// does not hold map coordinates in metres); a move that starts no segment
// adds nothing.
CGRect CGPathGetPathBoundingBox(CGPathRef path) {
    if (CGPathIsEmpty(path)) return CGRectNull;
    Extent box;
    CGPoint current{0, 0}, start{0, 0};
    for (const KRPathElement& e : path->elements) {
        const CGPoint* p = e.points;
        switch (e.type) {
        case kCGPathElementMoveToPoint: current = start = p[0]; break;
        case kCGPathElementAddLineToPoint:
            box.add(current), box.add(p[0]);
            current = p[0];
            break;
        case kCGPathElementAddQuadCurveToPoint:
            box.add(current), addCurve(box, current, p, 2);
            current = p[1];
            break;
        case kCGPathElementAddCurveToPoint:
            box.add(current), addCurve(box, current, p, 3);
            current = p[2];
            break;
        case kCGPathElementCloseSubpath: current = start; break;
        }
    }
    if (!box.any) return CGRectMake(0, 0, 0, 0);
    return CGRectMake(CGFloat(box.x0), CGFloat(box.y0), CGFloat(box.x1 - box.x0), CGFloat(box.y1 - box.y0));
}

namespace {

// Drawing's fixed point holds coordinates up to about 8 million; a path and
// point beyond 2 million (map outlines in metres) are tested moved to their
// centre and scaled down by a power of two, which leaves what lies inside
// as it was.
cairo_matrix_t fittingMatrix(CGPathRef path, const cairo_matrix_t& placed, CGPoint point) {
    cairo_matrix_t fit;
    cairo_matrix_init_identity(&fit);
    const CGRect hull = CGPathGetBoundingBox(path);
    if (CGRectIsNull(hull)) return fit;
    Extent box;
    box.add(point);
    for (double x : {CGRectGetMinX(hull), CGRectGetMaxX(hull)})
        for (double y : {CGRectGetMinY(hull), CGRectGetMaxY(hull)}) {
            double px = x, py = y;
            cairo_matrix_transform_point(&placed, &px, &py);
            box.add(px, py);
        }
    constexpr double kRoom = 2097152;
    if (std::max({std::fabs(box.x0), std::fabs(box.x1), std::fabs(box.y0), std::fabs(box.y1)}) < kRoom) return fit;
    const double half = std::max(box.x1 - box.x0, box.y1 - box.y0) / 2;
    double scale = 1;
    while (half * scale >= kRoom) scale /= 2;
    cairo_matrix_init_scale(&fit, scale, scale);
    cairo_matrix_translate(&fit, -(box.x0 + box.x1) / 2, -(box.y0 + box.y1) / 2);
    return fit;
}

}  // namespace

bool CGPathContainsPoint(CGPathRef path, const CGAffineTransform* m, CGPoint point, bool eoFill) {
    if (CGPathIsEmpty(path)) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    cairo_matrix_t placed, device;
    cairo_matrix_init_identity(&placed);
    if (m) cairo_matrix_init(&placed, m->a, m->b, m->c, m->d, m->tx, m->ty);
    const cairo_matrix_t fit = fittingMatrix(path, placed, point);
    cairo_matrix_multiply(&device, &placed, &fit);
    cairo_set_matrix(cr, &device);
    krAppendPath(cr, path);
    cairo_set_fill_rule(cr, eoFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_set_matrix(cr, &fit);
    bool inside = cairo_in_fill(cr, point.x, point.y);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return inside;
}

bool CGPathEqualToPath(CGPathRef a, CGPathRef b) {
    if (a == b) return true;
    if (!a || !b || a->elements.size() != b->elements.size()) return false;
    for (size_t i = 0; i < a->elements.size(); ++i) {
        const KRPathElement &x = a->elements[i], &y = b->elements[i];
        if (x.type != y.type) return false;
        for (int k = 0; k < 3; ++k)
            if (x.points[k] != y.points[k]) return false;
    }
    return true;
}

void CGPathApply(CGPathRef path, void* info, CGPathApplierFunction function) {
    if (!path || !function) return;
    for (const KRPathElement& e : path->elements) {
        CGPoint pts[3] = {e.points[0], e.points[1], e.points[2]};
        CGPathElement element{e.type, pts};
        function(info, &element);
    }
}
