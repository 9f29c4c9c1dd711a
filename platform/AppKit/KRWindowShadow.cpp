#include "platform/AppKit/KRWindowShadow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

// A rectangle in screen pixels (y up), in double precision.
struct PixelBox {
    double x0, y0, x1, y1;
    bool empty() const { return !(x1 > x0 && y1 > y0); }
};

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

double normalCDF(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// The shape grown, moved and scaled into pixels; rects that end up empty or
// not finite are left out.
std::vector<PixelBox> shadowBoxes(const KRWindowServer::ShadowParameters &s, const std::vector<NSRect> &shape,
                                  double scale) {
    double sx = finiteOrZero(s.stretchX), sy = finiteOrZero(s.stretchY);
    double dx = finiteOrZero(s.offsetX), dy = -finiteOrZero(s.offsetY);
    std::vector<PixelBox> boxes;
    for (const NSRect &r : shape) {
        PixelBox b{(r.origin.x - sx + dx) * scale, (r.origin.y - sy + dy) * scale,
                   (r.origin.x + r.size.width + sx + dx) * scale, (r.origin.y + r.size.height + sy + dy) * scale};
        if (std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1) && !b.empty())
            boxes.push_back(b);
    }
    return boxes;
}

// The union of the boxes as boxes that do not overlap: bands between the
// boxes' y edges, each with its merged x intervals.
std::vector<PixelBox> disjointBoxes(const std::vector<PixelBox> &boxes) {
    std::vector<double> ys;
    for (const PixelBox &b : boxes) ys.insert(ys.end(), {b.y0, b.y1});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<PixelBox> out;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        std::vector<std::pair<double, double>> spans;
        for (const PixelBox &b : boxes)
            if (b.y0 <= ys[k] && b.y1 >= ys[k + 1]) spans.emplace_back(b.x0, b.x1);
        std::sort(spans.begin(), spans.end());
        for (size_t i = 0; i < spans.size();) {
            double a = spans[i].first, e = spans[i].second;
            for (++i; i < spans.size() && spans[i].first <= e; ++i) e = std::max(e, spans[i].second);
            out.push_back({a, ys[k], e, ys[k + 1]});
        }
    }
    return out;
}

// The blurred edge profile of [a, b] at the pixel centres from `start` on:
// the Gaussian's mass over the interval, nothing beyond `radius`.
std::vector<double> profile(double a, double b, int start, int count, double sigma, double radius) {
    std::vector<double> p(size_t(count), 0.0);
    for (int i = 0; i < count; ++i) {
        double c = start + i + 0.5;
        if (c < a - radius || c > b + radius) continue;
        p[size_t(i)] = normalCDF((c - a) / sigma) - normalCDF((c - b) / sigma);
    }
    return p;
}

struct Region {
    int x0, y0, width, height;
};

// The pixels the shadow reaches, within the screen (width 0 when none).
Region reach(const std::vector<PixelBox> &boxes, double radius, double screenW, double screenH) {
    PixelBox u = boxes.front();
    for (const PixelBox &b : boxes)
        u = {std::min(u.x0, b.x0), std::min(u.y0, b.y0), std::max(u.x1, b.x1), std::max(u.y1, b.y1)};
    double x0 = std::clamp(std::floor(u.x0 - radius), 0.0, screenW), x1 = std::clamp(std::ceil(u.x1 + radius), 0.0, screenW);
    double y0 = std::clamp(std::floor(u.y0 - radius), 0.0, screenH), y1 = std::clamp(std::ceil(u.y1 + radius), 0.0, screenH);
    if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
    return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

// Fills premultiplied black pixels (first row at the top) with the shadow's alpha.
void fillShadow(CGContextRef bitmap, const Region &g, const std::vector<PixelBox> &boxes, double sigma,
                double radius, double density) {
    auto *base = static_cast<uint8_t *>(CGBitmapContextGetData(bitmap));
    size_t stride = CGBitmapContextGetBytesPerRow(bitmap);
    std::vector<double> alpha(size_t(g.width) * size_t(g.height), 0.0);
    for (const PixelBox &b : boxes) {
        std::vector<double> px = profile(b.x0, b.x1, g.x0, g.width, sigma, radius);
        std::vector<double> py = profile(b.y0, b.y1, g.y0, g.height, sigma, radius);
        for (size_t j = 0; j < size_t(g.height); ++j)
            for (size_t i = 0; i < size_t(g.width); ++i) alpha[j * size_t(g.width) + i] += px[i] * py[j];
    }
    for (size_t j = 0; j < size_t(g.height); ++j) {
        size_t yUp = size_t(g.height) - 1 - j;
        for (size_t i = 0; i < size_t(g.width); ++i) {
            double a = std::clamp(alpha[yUp * size_t(g.width) + i], 0.0, 1.0) * density;
            uint32_t pixel = uint32_t(std::lround(a * 255)) << 24;
            std::memcpy(base + j * stride + i * 4, &pixel, 4);
        }
    }
}

// The shadows drawn last, by what they were made of: a window flushed again
// and again keeps its shadow, which is the same pixels each time (the blur
// over the window's whole frame is most of a composed screen's work).
struct ShadowKey {
    std::vector<PixelBox> boxes;
    Region region;
    double sigma, radius, density;
    bool operator==(const ShadowKey &o) const {
        auto same = [](const PixelBox &a, const PixelBox &b) {
            return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
        };
        return region.x0 == o.region.x0 && region.y0 == o.region.y0 && region.width == o.region.width &&
               region.height == o.region.height && sigma == o.sigma && radius == o.radius && density == o.density &&
               std::equal(boxes.begin(), boxes.end(), o.boxes.begin(), o.boxes.end(), same);
    }
};

class ShadowMemo {
public:
    // The shadow's bitmap (retained for the caller), made when none is kept.
    CGContextRef bitmapFor(const ShadowKey &key) {
        std::lock_guard<std::mutex> hold(mLock);
        for (Entry &e : mEntries)
            if (e.key == key) return CGContextRetain(e.bitmap);
        CGContextRef bitmap = makeBitmap(key);
        if (!bitmap) return nullptr;
        if (mEntries.size() == kKept) {
            CGContextRelease(mEntries.front().bitmap);
            mEntries.erase(mEntries.begin());
        }
        mEntries.push_back({key, CGContextRetain(bitmap)});
        return bitmap;
    }

private:
    static constexpr size_t kKept = 4;  // a few windows' shadows, active and not
    struct Entry {
        ShadowKey key;
        CGContextRef bitmap;
    };
    static CGContextRef makeBitmap(const ShadowKey &k) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef bitmap = CGBitmapContextCreate(nullptr, size_t(k.region.width), size_t(k.region.height), 8, 0,
                                                    space, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(space);
        if (bitmap) fillShadow(bitmap, k.region, k.boxes, k.sigma, k.radius, k.density);
        return bitmap;
    }
    std::mutex mLock;
    std::vector<Entry> mEntries;
};

ShadowMemo &shadowMemo() {
    static ShadowMemo *memo = new ShadowMemo;  // lives as long as the process
    return *memo;
}

}  // namespace

void KRDrawWindowShadow(CGContextRef context, const KRWindowServer::ShadowParameters &shadow,
                        const std::vector<NSRect> &shape, CGFloat alpha, NSSize screenSize, CGFloat scale) {
    double sigma = shadow.standardDeviation * double(scale);
    double density = std::clamp(finiteOrZero(shadow.density), 0.0, 1.0) * std::clamp(double(alpha), 0.0, 1.0);
    if (!std::isfinite(sigma) || sigma <= 0 || density <= 0) return;
    std::vector<PixelBox> boxes = disjointBoxes(shadowBoxes(shadow, shape, scale));
    if (boxes.empty()) return;
    double radius = std::min(double(kKRShadowMaxRadius), std::ceil(3 * sigma));
    Region g = reach(boxes, radius, std::ceil(screenSize.width * scale), std::ceil(screenSize.height * scale));
    if (g.width == 0) return;
    CGContextRef bitmap = shadowMemo().bitmapFor({std::move(boxes), g, sigma, radius, density});
    if (!bitmap) return;
    NSRect where{{CGFloat(g.x0 / scale), CGFloat(g.y0 / scale)}, {CGFloat(g.width / scale), CGFloat(g.height / scale)}};
    KRContextDrawBitmapContext(context, where, bitmap);
    CGContextRelease(bitmap);
}
