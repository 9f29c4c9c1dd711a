#include "platform/AppKit/KRWindowWarp.h"

#include <algorithm>
#include <array>
#include <cmath>

bool KRWarpIsValid(int columns, int rows, const KRWarpPoint *points, size_t count) {
    if (columns == 0 && rows == 0) return count == 0;
    if (columns < 2 || rows < 2 || !points) return false;
    if (static_cast<size_t>(columns) * static_cast<size_t>(rows) != count) return false;
    return std::all_of(points, points + count, [](const KRWarpPoint &p) {
        return std::isfinite(p.windowX) && std::isfinite(p.windowY) && std::isfinite(p.screenX) &&
               std::isfinite(p.screenY);
    });
}

KRWindowWarp KRWarpForTransform(NSSize size, CGAffineTransform t, NSPoint topLeft) {
    KRWindowWarp warp;
    warp.columns = warp.rows = 2;
    const NSPoint corners[4] = {{0, 0}, {size.width, 0}, {0, size.height}, {size.width, size.height}};
    for (NSPoint c : corners) {
        CGPoint to = CGPointApplyAffineTransform(c, t);
        warp.points.push_back({static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(topLeft.x + to.x),
                               static_cast<float>(topLeft.y + to.y)});
    }
    return warp;
}

namespace {
bool hasWindowArea(const KRWarpPoint &a, const KRWarpPoint &b, const KRWarpPoint &c) {
    double area = (double(b.windowX) - a.windowX) * (double(c.windowY) - a.windowY) -
                  (double(b.windowY) - a.windowY) * (double(c.windowX) - a.windowX);
    return std::fabs(area) > 1e-9;
}
}  // namespace

std::vector<uint32_t> KRWarpTriangles(const KRWindowWarp &warp) {
    std::vector<uint32_t> triangles;
    if (warp.columns < 2 || warp.rows < 2) return triangles;
    auto index = [&](int r, int c) { return static_cast<uint32_t>(r * warp.columns + c); };
    for (int r = 0; r + 1 < warp.rows; ++r)
        for (int c = 0; c + 1 < warp.columns; ++c) {
            uint32_t tl = index(r, c), tr = index(r, c + 1), bl = index(r + 1, c), br = index(r + 1, c + 1);
            for (auto [a, b, d] : {std::array<uint32_t, 3>{tl, tr, br}, std::array<uint32_t, 3>{tl, br, bl}})
                if (hasWindowArea(warp.points[a], warp.points[b], warp.points[d])) triangles.insert(triangles.end(), {a, b, d});
        }
    return triangles;
}

namespace {
struct Vertex {
    double wx, wy, sx, sy;  // window and screen, in pixels
};

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

uint32_t over(uint32_t src, uint32_t dst, unsigned alpha256) {
    auto channel = [](uint32_t v, int shift) { return (v >> shift) & 255u; };
    uint32_t sa = channel(src, 24) * alpha256 >> 8;
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        uint32_t s = channel(src, shift) * alpha256 >> 8;
        uint32_t d = channel(dst, shift);
        out |= std::min<uint32_t>(255, s + (d * (255 - sa) + 127) / 255) << shift;
    }
    uint32_t da = channel(dst, 24);
    out |= std::min<uint32_t>(255, sa + (da * (255 - sa) + 127) / 255) << 24;
    return out;
}

struct Target {
    uint32_t *pixels;
    size_t width, height, rowWords;
};
struct Source {
    const uint32_t *pixels;
    size_t width, height;
};

// Fills the screen pixels whose centres lie in the triangle, each with the
// window pixel its barycentric weights map to.
void drawTriangle(const Target &to, const Source &from, const Vertex &a, const Vertex &b, const Vertex &c,
                  unsigned alpha256) {
    double windowArea = cross(b.wx - a.wx, b.wy - a.wy, c.wx - a.wx, c.wy - a.wy);
    double area = cross(b.sx - a.sx, b.sy - a.sy, c.sx - a.sx, c.sy - a.sy);
    if (std::fabs(windowArea) < 1e-9 || std::fabs(area) < 1e-9) return;
    double x0 = std::max(0.0, std::floor(std::min({a.sx, b.sx, c.sx})));
    double x1 = std::min(static_cast<double>(to.width), std::ceil(std::max({a.sx, b.sx, c.sx})));
    double y0 = std::max(0.0, std::floor(std::min({a.sy, b.sy, c.sy})));
    double y1 = std::min(static_cast<double>(to.height), std::ceil(std::max({a.sy, b.sy, c.sy})));
    const double eps = -1e-9;
    for (double y = y0; y < y1; ++y)
        for (double x = x0; x < x1; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double wa = cross(b.sx - px, b.sy - py, c.sx - px, c.sy - py) / area;
            double wb = cross(c.sx - px, c.sy - py, a.sx - px, a.sy - py) / area;
            double wc = 1 - wa - wb;
            if (wa < eps || wb < eps || wc < eps) continue;
            double u = wa * a.wx + wb * b.wx + wc * c.wx, v = wa * a.wy + wb * b.wy + wc * c.wy;
            size_t sx = static_cast<size_t>(std::clamp(std::floor(u), 0.0, static_cast<double>(from.width - 1)));
            size_t sy = static_cast<size_t>(std::clamp(std::floor(v), 0.0, static_cast<double>(from.height - 1)));
            uint32_t &dst = to.pixels[static_cast<size_t>(y) * to.rowWords + static_cast<size_t>(x)];
            dst = over(from.pixels[sy * from.width + sx], dst, alpha256);
        }
}
}  // namespace

void KRDrawWarpedPicture(uint32_t *screen, size_t screenWidth, size_t screenHeight, size_t screenRowWords,
                         const uint32_t *picture, size_t pictureWidth, size_t pictureHeight, const KRWindowWarp &warp,
                         CGFloat scale, CGFloat alpha) {
    if (!screen || !picture || pictureWidth == 0 || pictureHeight == 0) return;
    Target to{screen, screenWidth, screenHeight, screenRowWords};
    Source from{picture, pictureWidth, pictureHeight};
    unsigned alpha256 = static_cast<unsigned>(std::lround(std::clamp<double>(alpha, 0, 1) * 256));
    auto vertex = [&](uint32_t i) {
        const KRWarpPoint &p = warp.points[i];
        return Vertex{p.windowX * scale, p.windowY * scale, p.screenX * scale, p.screenY * scale};
    };
    std::vector<uint32_t> triangles = KRWarpTriangles(warp);
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        drawTriangle(to, from, vertex(triangles[i]), vertex(triangles[i + 1]), vertex(triangles[i + 2]), alpha256);
}
