#include "ui/controls/Genie.h"

#include "Utils/GeometryHelpers.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSTimer.h"

#include <algorithm>
#include <cmath>

namespace {

bool finiteRect(NSRect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

KRWarpPoint warpPoint(double wx, double wy, double sx, double sy) {
    return {static_cast<float>(wx), static_cast<float>(wy), static_cast<float>(sx), static_cast<float>(sy)};
}

KRWindowWarp mesh(int columns, int rows, std::vector<KRWarpPoint> points) {
    KRWindowWarp warp;
    warp.columns = columns;
    warp.rows = rows;
    warp.points = std::move(points);
    // A value that is not finite (a hostile frame) removes the warp instead.
    if (!KRWarpIsValid(columns, rows, warp.points.data(), warp.points.size())) return {};
    return warp;
}

CGFloat mainScreenHeight() {
    Ref<NSArray> screens = NSScreen::screens();
    if (screens && screens->count() > 0)
        if (auto screen = kr_cast<NSScreen>(screens->objectAtIndex(0))) return screen->frame().size.height;
    return KRWindowServer::shared()->screenFrame(0).size.height;
}

void send(NSWindow *window, const KRWindowWarp &warp) {
    KRWindowServer::shared()->setWindowWarp(window, warp.columns, warp.rows, warp.points.data(), warp.points.size());
}

// -- The genie's set-up and curve ---------------------------------------------------------------

struct Setup {
    double b = 0, s = 0, f = 0, e = 0, u1 = 0, u2 = 0, D = 0, E = 0;
    bool towardsGreater = true;  // edges 2 and 3: limits are maxima
};

Setup setupFor(NSRect F, int edge, NSRect r, double screenHeight) {
    double wt = screenHeight - (F.origin.y + F.size.height), wb = wt + F.size.height;
    double tt = screenHeight - (r.origin.y + r.size.height), tb = tt + r.size.height;
    double fx = F.origin.x, fw = F.size.width, fh = F.size.height, rx = r.origin.x, rw = r.size.width;
    Setup g;
    switch (edge) {
    case 1: g = {wb, -fh, tb, tt, rx - fx, (rx + rw) - (fx + fw), tb - wb, tb - wt, false}; break;
    case 2: g = {wt, fh, tt, tb, rx - fx, (rx + rw) - (fx + fw), tt - wt, tt - wb, true}; break;
    case 3: g = {fx, fw, rx, rx + rw, tt - wt, tb - wb, rx - fx, rx - (fx + fw), true}; break;
    case 4: g = {fx + fw, -fw, rx + rw, rx, tt - wt, tb - wb, (rx + rw) - (fx + fw), (rx + rw) - fx, false}; break;
    default: return {};
    }
    if (g.towardsGreater) {
        if (g.E > 0) g.E = 0;
        else if (g.E < 0) g.D = g.s;
    } else {
        if (g.E < 0) g.E = 0;
        else if (g.E > 0) g.D = g.s;
    }
    return g;
}

KRGenieTiming timingFor(const Setup &g) {
    KRGenieTiming t;
    t.D = g.D;
    t.s = g.s;
    t.G1 = 50 * std::floor(std::log(1 + 0.5 * std::max(std::fabs(2 * g.E), 0.125 * (std::fabs(g.u1) + std::fabs(g.u2)))));
    t.G2 = 50 * std::floor(std::log(1 + 0.5 * std::fabs(g.D)));
    double T = std::fabs(g.D - g.s);
    double H = 0;
    if (std::fabs(g.D) > 0) H = t.G2 * std::acos(std::clamp(1 - 2 * T / std::fabs(g.D), -1.0, 1.0)) / M_PI;
    if (t.G1 > H) t.U = t.G1 - H;
    else t.G1 = H, t.U = 0;
    return t;
}

// ½ − ½·cos(π·m/G); a time span of 0 has already ended.
double ease(double m, double G) { return G > 0 ? 0.5 - 0.5 * std::cos(M_PI * m / G) : 1.0; }

struct CurvePoint {
    double t, y, z;
};

struct Curve {
    double P, n, a1, a2;
    CurvePoint at(double t) const {
        double K = n != 0 ? 0.5 - 0.5 * std::cos((t - P) * M_PI / n) : 1.0;
        return {t, a1 * K, a2 * K};
    }
    // The points strictly between t0 and t1 by bisection, in order.
    void subdivide(std::vector<CurvePoint> &out, double t0, double t1, int depth) const {
        if (std::fabs(t1 - t0) < 8 || depth >= kMaxDepth) return;
        double mid = (t0 + t1) / 2;
        CurvePoint a = at(t0), m = at(mid), b = at(t1);
        bool flat = std::fabs(m.y - (a.y + b.y) / 2) < 0.6 && std::fabs(m.z - (a.z + b.z) / 2) < 0.6;
        if (std::fabs(t1 - t0) < 128 && flat) return;
        subdivide(out, t0, mid, depth + 1);
        out.push_back(m);
        subdivide(out, mid, t1, depth + 1);
    }
    static constexpr int kMaxDepth = 14;
};

std::vector<CurvePoint> geniePoints(const Setup &g, const KRGenieTiming &t, double p) {
    double W = (t.U + t.G2) * p;
    double k1 = ease(std::clamp(W, 0.0, t.G1), t.G1);
    double k2 = ease(std::clamp(W - t.U, 0.0, t.G2), t.G2);
    Curve curve{g.b + k1 * g.E, std::trunc(g.D + 0.5), g.u1 * k1, g.u2 * k1};
    auto limit = [&](double v, double bound) { return g.towardsGreater ? std::min(v, bound) : std::max(v, bound); };
    double Q = curve.P + g.D * k2;
    double L = Q + g.s;
    if (k2 > 0) L = limit(L, g.f);
    std::vector<CurvePoint> points{curve.at(Q)};
    curve.subdivide(points, Q, L, 0);
    points.push_back(curve.at(L));
    if (std::fabs(g.D * k2) > std::fabs(g.D - g.s)) points.push_back({limit(Q + g.s, g.e), curve.a1, curve.a2});
    return points;
}

}  // namespace

// -- Meshes -----------------------------------------------------------------------------------------

KRWindowWarp KRSpinMesh(NSRect F, int direction, float p, NSRect target, CGFloat screenHeight) {
    if (p == 0 || !finiteRect(F) || !finiteRect(target) || !std::isfinite(p)) return {};
    NSRect R = InterpolateRect(F, target, p);
    double top = screenHeight - (R.origin.y + R.size.height), bottom = top + R.size.height;
    double h = R.size.width * 0.5 * p, d = R.size.height * 0.1 * p, s = direction == 3 ? 1 : -1;
    double x = R.origin.x, right = R.origin.x + R.size.width;
    return mesh(3, 2,
                {warpPoint(0, 0, x, top), warpPoint(0, 0, x + h, top + s * d),
                 warpPoint(F.size.width, 0, right - h, top - s * d), warpPoint(0, F.size.height, x, bottom),
                 warpPoint(0, F.size.height, x + h, bottom - s * d),
                 warpPoint(F.size.width, F.size.height, right - h, bottom + s * d)});
}

KRWindowWarp KRSlideMesh(NSRect F, int direction, float p, CGFloat screenHeight) {
    if (p == 0 || !finiteRect(F) || !std::isfinite(p)) return {};
    double top = screenHeight - (F.origin.y + F.size.height), bottom = top + F.size.height;
    double dx = direction == 3 ? p * F.size.width : direction == 4 ? -p * F.size.width : 0;
    double dy = direction == 1 ? -p * F.size.height : direction == 3 || direction == 4 ? 0 : p * F.size.height;
    double w = F.size.width, hh = F.size.height, x = F.origin.x + dx;
    return mesh(3, 2,
                {warpPoint(0, 0, x, top + dy), warpPoint(w / 2, 0, x + w / 2, top + dy), warpPoint(w, 0, x + w, top + dy),
                 warpPoint(0, hh, x, bottom + dy), warpPoint(w / 2, hh, x + w / 2, bottom + dy),
                 warpPoint(w, hh, x + w, bottom + dy)});
}

KRGenieTiming KRGenieTimingFor(NSRect frame, int edge, NSRect target, CGFloat screenHeight) {
    return timingFor(setupFor(frame, edge, target, screenHeight));
}

KRWindowWarp KRGenieMesh(NSRect F, int edge, NSRect r, float p, CGFloat screenHeight) {
    if (p == 0 || edge < 1 || edge > 4 || !finiteRect(F) || !finiteRect(r) || !std::isfinite(p)) return {};
    Setup g = setupFor(F, edge, r, screenHeight);
    std::vector<CurvePoint> points = geniePoints(g, timingFor(g), p);
    if (edge == 1 || edge == 4) std::reverse(points.begin(), points.end());
    double t0 = edge == 1 || edge == 4 ? points.back().t : points.front().t;
    double wt = screenHeight - (F.origin.y + F.size.height);
    int M = static_cast<int>(points.size());
    std::vector<KRWarpPoint> out;
    out.reserve(points.size() * 2);
    if (edge == 1 || edge == 2) {
        double base = edge == 2 ? 0 : F.size.height;
        for (const CurvePoint &c : points) {
            double v = base + c.t - t0;
            out.push_back(warpPoint(0, v, F.origin.x + c.y, c.t));
            out.push_back(warpPoint(F.size.width, v, F.origin.x + F.size.width + c.z, c.t));
        }
        return mesh(2, M, std::move(out));
    }
    double base = edge == 3 ? 0 : F.size.width;
    out.resize(points.size() * 2);
    for (size_t i = 0; i < points.size(); ++i) {
        const CurvePoint &c = points[i];
        double v = base + c.t - t0;
        out[i] = warpPoint(v, 0, c.t, wt + c.y);
        out[points.size() + i] = warpPoint(v, F.size.height, c.t, wt + F.size.height + c.z);
    }
    return mesh(M, 2, std::move(out));
}

// -- NSWindow(Genie) --------------------------------------------------------------------------------

void spinWindow(NSWindow *window, int direction, float percent, NSRect targetRect) {
    if (window) send(window, KRSpinMesh(window->frame(), direction, percent, targetRect, mainScreenHeight()));
}

void spinWindow(NSWindow *window, int direction, float percent) {
    if (window) spinWindow(window, direction, percent, window->frame());
}

void slideWindow(NSWindow *window, int direction, float percent) {
    if (window) send(window, KRSlideMesh(window->frame(), direction, percent, mainScreenHeight()));
}

void genieWindow(NSWindow *window, int edge, NSRect fromRect, float percent) {
    if (window) send(window, KRGenieMesh(window->frame(), edge, fromRect, percent, mainScreenHeight()));
}

namespace {
// The genie animation of the process.
struct GenieAnimation {
    KRWeak<NSWindow> window;
    int edge = 0;
    NSRect rect = NSZeroRect;
    float progress = 0;
    Ref<NSTimer> timer;
};
GenieAnimation &animation() {
    static GenieAnimation *state = new GenieAnimation;
    return *state;
}

void stopAnimation() {
    GenieAnimation &a = animation();
    if (a.timer) a.timer->invalidate();
    a.timer = nullptr;
    a.window = nullptr;
}
}  // namespace

void genieWindow(NSWindow *window, int edge, NSRect toRect) {
    if (!window) return;
    stopAnimation();
    GenieAnimation &a = animation();
    a.window = window;
    a.edge = edge;
    a.rect = toRect;
    a.progress = 0;
    a.timer = NSTimer::scheduledTimerWithTimeInterval(static_cast<double>(0.1f), true, [](NSTimer *) {
        Ref<NSWindow> target(animation().window.get());
        if (target) stepAnimation(target.get());
        else stopAnimation();
    });
}

void stepAnimation(NSWindow *window) {
    GenieAnimation &a = animation();
    if (!window || !a.timer) return;
    Ref<NSWindow> keep(window);
    genieWindow(window, a.edge, a.rect, a.progress);
    if (a.progress == 1.0f) {
        stopAnimation();
        window->orderOut(nullptr);
    } else {
        a.progress += 0.2f;
    }
}

bool KRGenieAnimationRunning() { return animation().timer != nullptr; }

// -- CGConnect --------------------------------------------------------------------------------------

namespace {
int gSuspensions = 0;
}

void CGConnect::suspendDrawing() {
    if (gSuspensions++ == 0) KRWindowServer::shared()->disableUpdate();
}

void CGConnect::resumeDrawing() {
    if (gSuspensions == 0) return;
    if (--gSuspensions == 0) KRWindowServer::shared()->reenableUpdate();
}

void CGConnect::setWindow(NSWindow *window, CGAffineTransform transform) {
    KRWindowServer::shared()->setWindowTransform(window, transform);
}

int CGConnect::suspensions() { return gSuspensions; }
