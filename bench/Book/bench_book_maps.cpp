// Print maps at output code 2, 2000 x 1500 points, from the place databases
// the build generates: Europe, and a view of most of the world holding many
// times its regions. Ours: the map element's drawing (sea, land foundations,
// fills, inner glows and strokes of every country and state, inland waters).
// The baseline: cairo doing the same fills, strokes and glow strokes over the
// same outlines, projected and thinned at the map's scale beforehand (taken
// from the regions once ours has built them). Time per drawn region; and
// Europe again drawn with none, 40 and 400 of its regions, the time a region
// adds over the fixed cost of the sea at each count.
#include "bench_book.h"

#include "../BenchTiming.h"

#include "Book/Elements/KRMapElement.h"
#include "Book/Elements/KRMapRegion.h"
#include "Book/Elements/KRPageElementStyle.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Location/BookMapServices.h"
#include "Location/KRMapRegionDatastore.h"
#include "Location/LocationData.h"

#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

namespace bench_book {
namespace {

constexpr int kWidth = 2000, kHeight = 1500;

// The looks, as stored dictionaries read them and as the baseline paints them.
struct Look {
    double fill[4], stroke[4], glow[4], outer[4];
    double strokeWidth, glowBlur, outerWidth;
};
constexpr Look kLand{{246, 239, 217, 1}, {150, 140, 120, 1}, {255, 255, 255, 0.6}, {255, 255, 255, 1}, 0.5, 6, 1.5};
constexpr double kWater[4] = {207, 236, 251, 1};
constexpr double kLakeStroke[4] = {120, 170, 200, 1};
constexpr double kLakeStrokeWidth = 0.5;

Ref<NSString> colour(const double c[4]) {
    const std::string s = std::to_string(int(c[0])) + "," + std::to_string(int(c[1])) + "," + std::to_string(int(c[2])) +
                          "," + std::to_string(c[3]);
    return NSString::stringWithUTF8String(s.c_str());
}

id num(double v) { return NSNumber::numberWithDouble(v); }

Ref<NSMutableDictionary> dictionary(std::initializer_list<std::pair<const char *, id>> entries) {
    auto d = NSMutableDictionary::dictionary();
    for (const auto &[key, value] : entries) d->setObject(value, NSString::stringWithUTF8String(key));
    return d;
}

Ref<NSMutableDictionary> landStyle() {
    return dictionary({{"FillColor", colour(kLand.fill)}, {"StrokeColor", colour(kLand.stroke)},
                       {"StrokeWidth", num(kLand.strokeWidth)}, {"InnerGlowColor", colour(kLand.glow)},
                       {"InnerGlowBlur", num(kLand.glowBlur)}, {"OuterStrokeColor", colour(kLand.outer)},
                       {"OuterStrokeWidth", num(kLand.outerWidth)}});
}

struct View {
    const char *name;
    double latitude, longitude, distanceScale;  // km across the map's width
};

Ref<NSDictionary> mapDictionary(const View &v) {
    return dictionary({{"Class", NSString::stringWithUTF8String("KRMapElement")}, {"X", num(kWidth / 2)},
                       {"Y", num(kHeight / 2)}, {"Width", num(kWidth)}, {"Height", num(kHeight)},
                       {"Latitude", num(v.latitude)}, {"Longitude", num(v.longitude)},
                       {"DistanceScale", num(v.distanceScale)},
                       {"WaterStyle", dictionary({{"FillColor", colour(kWater)}})}, {"LandStyle", landStyle()},
                       {"VisitedLandStyle", landStyle()},
                       {"InlandWaterStyle", dictionary({{"FillColor", colour(kWater)}, {"StrokeColor", colour(kLakeStroke)},
                                                        {"StrokeWidth", num(kLakeStrokeWidth)}})},
                       {"CompassHidden", NSNumber::numberWithBool(true)}, {"TitleHidden", NSNumber::numberWithBool(true)},
                       {"RegionTextHidden", NSNumber::numberWithBool(true)}});
}

// The generated databases' regions as the program's table, the world grid
// rebuilt after each finished request as the editor does.
struct InstalledRegions {
    KRMapRegionRegistry registry;
    NSObject listener;
    int answered = 0;
    explicit InstalledRegions(const std::string &dir)
        : registry(makeRef<LocationData>(dir + "/PointOfInterest.db", dir + "/VectorMaps.db")) {
        BookMapSetRegions(&registry);
        DVThread::mainThread()->addSubscriber(
            &listener,
            [this](const Ref<DVMessage> &) {
                ++answered;
                registry.generateWorldRegionGrid();
            },
            KRMapRegionDatastore::messageCategory(), KRMapRegionDatastore::kLoadedTask);
    }
    ~InstalledRegions() {
        DVThread::mainThread()->removeSubscriber(&listener);
        DVThread::generalThread()->waitUntilIdle(30);
        BookMapSetRegions(nullptr);
    }
    InstalledRegions(const InstalledRegions &) = delete;
    InstalledRegions &operator=(const InstalledRegions &) = delete;

    // Asks for the map's regions and waits (at most a minute) until they are loaded.
    bool load(KRMapElement &map) {
        const int before = answered;
        map.setLoadNewRegions(true);
        map.ensureMapRegions(1);
        if (registry.regionsBeingLoaded() &&
            !NSRunLoop::runUntil([&] { return !registry.regionsBeingLoaded() && answered > before; }, 60))
            return false;
        registry.generateWorldRegionGrid();
        map.ensureMapRegions(1);
        return map.landRegions().drawableCount() > 0;
    }
};

// One outline as cairo draws it: operations and points, in scaled units.
struct Outline {
    std::vector<int> ops;  // 0 move, 1 line, 2 curve, 3 close
    std::vector<double> xy;
    double width = 0;      // of its bounds, for the glow passes
    bool lake = false;
    bool closed = true;  // open outlines are only stroked
};

void collect(void *info, const CGPathElement *e) {
    auto *o = static_cast<Outline *>(info);
    switch (e->type) {
        case kCGPathElementMoveToPoint: o->ops.push_back(0); o->xy.insert(o->xy.end(), {e->points[0].x, e->points[0].y}); break;
        case kCGPathElementAddLineToPoint: o->ops.push_back(1); o->xy.insert(o->xy.end(), {e->points[0].x, e->points[0].y}); break;
        case kCGPathElementAddQuadCurveToPoint:  // as a line to its end: the outlines are polygons
            o->ops.push_back(1);
            o->xy.insert(o->xy.end(), {e->points[1].x, e->points[1].y});
            break;
        case kCGPathElementAddCurveToPoint:
            o->ops.push_back(2);
            for (int i = 0; i < 3; ++i) o->xy.insert(o->xy.end(), {e->points[i].x, e->points[i].y});
            break;
        case kCGPathElementCloseSubpath: o->ops.push_back(3); break;
    }
}

// The regions the map draws in one copy of the world at horizontal origin
// `ox`, in its order (ours has built their scaled paths at this scale); a
// region's flag says it is an inland water. Callers hold the drawing lock.
std::vector<std::pair<KRMapRegion *, bool>> regionsInTile(KRMapElement &map, CGFloat k, NSRect tile) {
    std::vector<std::pair<KRMapRegion *, bool>> found;
    const RegionResult &regions = map.landRegions();
    for (const Ref<NSMutableArray> *list : {&regions.countries, &regions.states, &regions.waters}) {
        if (!*list) continue;
        for (const id &v : **list) {
            auto *region = static_cast<KRMapRegion *>(v.get());
            region->ensurePathIsAtScale(k);
            if (region->scaledPath() && NSIntersectsRect(region->scaledBounds(), tile))
                found.emplace_back(region, list == &regions.waters);
        }
    }
    return found;
}

Outline outlineOf(KRMapRegion &region, bool lake) {
    Outline o;
    o.lake = lake;
    o.closed = region.isClosedPath();
    o.width = region.scaledBounds().size.width;
    CGPathApply(region.scaledPath(), &o, collect);
    return o;
}

// Those regions' outlines as the baseline draws them.
std::vector<Outline> outlines(KRMapElement &map, CGFloat k, NSRect tile) {
    std::vector<Outline> out;
    std::lock_guard<std::recursive_mutex> hold(KRMapElement::drawingLock());
    for (const auto &[region, lake] : regionsInTile(map, k, tile)) out.push_back(outlineOf(*region, lake));
    return out;
}

void appendPath(cairo_t *cr, const Outline &o) {
    cairo_new_path(cr);
    size_t p = 0;
    for (int op : o.ops) {
        if (op == 0) cairo_move_to(cr, o.xy[p], o.xy[p + 1]), p += 2;
        else if (op == 1) cairo_line_to(cr, o.xy[p], o.xy[p + 1]), p += 2;
        else if (op == 2) cairo_curve_to(cr, o.xy[p], o.xy[p + 1], o.xy[p + 2], o.xy[p + 3], o.xy[p + 4], o.xy[p + 5]), p += 6;
        else cairo_close_path(cr);
    }
}

void source(cairo_t *cr, const double c[4], double alphaFactor = 1) {
    cairo_set_source_rgba(cr, c[0] / 255, c[1] / 255, c[2] / 255, c[3] * alphaFactor);
}

// A land region's fill and inner glow (clipped to it); the path stays.
void paintInside(cairo_t *cr, const Outline &o, const KRPageElementStyle &glowStyle) {
    source(cr, kLand.fill);
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    for (const KRGlowPass &pass : glowStyle.innerGlowPasses(CGFloat(o.width), 1)) {
        source(cr, kLand.glow, pass.alphaFactor);
        if (pass.lineWidth == 0) {
            cairo_fill_preserve(cr);
        } else {
            cairo_set_line_width(cr, pass.lineWidth);
            cairo_stroke_preserve(cr);
        }
    }
    cairo_restore(cr);
}

// The same painting as the map's: sea, land foundations, then each land
// region's fill, inner glow and stroke, then the inland waters.
void paintWithCairo(cairo_t *cr, const std::vector<std::pair<double, std::vector<Outline>>> &tiles, double ty,
                    const KRPageElementStyle &glowStyle, double lakeStrokeScale) {
    cairo_identity_matrix(cr);
    cairo_translate(cr, 0, kHeight);
    cairo_scale(cr, 1, -1);
    source(cr, kWater);
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_clip(cr);
    for (const auto &[ox, list] : tiles) {
        cairo_save(cr);
        cairo_translate(cr, -ox, -ty);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        source(cr, kLand.outer);
        cairo_set_line_width(cr, 2 * kLand.outerWidth);
        for (const Outline &o : list)
            if (!o.lake) appendPath(cr, o), cairo_stroke(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        for (const Outline &o : list) {
            if (o.lake) continue;
            appendPath(cr, o);
            if (o.closed) paintInside(cr, o, glowStyle);
            source(cr, kLand.stroke);
            cairo_set_line_width(cr, kLand.strokeWidth);
            cairo_stroke(cr);
        }
        for (const Outline &o : list) {
            if (!o.lake) continue;
            appendPath(cr, o);
            source(cr, kWater);
            if (o.closed) cairo_fill_preserve(cr);
            source(cr, kLakeStroke);
            cairo_set_line_width(cr, kLakeStrokeWidth * lakeStrokeScale);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
    }
    cairo_restore(cr);
    cairo_surface_flush(cairo_get_target(cr));
}

struct Measured {
    Figure perRegion;
    size_t regions = 0;
    size_t landPixels[2] = {0, 0};  // ours, the baseline's
    bool failed = false;
};

// Pixels of the land's fill colour (within 8 a channel): both sides should
// paint about as many. `bgra`: cairo's byte order, else red first.
size_t landPixels(const uint8_t *data, int stride, bool bgra) {
    size_t n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t *p = data + size_t(y) * size_t(stride) + size_t(x) * 4;
            const int r = bgra ? p[2] : p[0], g = p[1], b = bgra ? p[0] : p[2];
            if (std::abs(r - int(kLand.fill[0])) <= 8 && std::abs(g - int(kLand.fill[1])) <= 8 &&
                std::abs(b - int(kLand.fill[2])) <= 8)
                ++n;
        }
    return n;
}

// The map's geometry at its scale: km per point, the vertical origin of its
// outlines and the tiles (horizontal origin, view rectangle) it draws.
struct Frame {
    CGFloat k = 0;
    double ty = 0;
    std::vector<std::pair<CGFloat, NSRect>> tiles;
};

Frame frameOf(KRMapElement &map, const View &v) {
    Frame f;
    const NSRect r = map.drawingRect(1);
    f.k = CGFloat(v.distanceScale) / r.size.width;
    f.ty = map.mercatorCenter()[1] / 1000 / f.k - r.size.height / 2;
    for (CGFloat ox : map.tileOrigins(r, f.k))
        f.tiles.emplace_back(ox, NSMakeRect(ox, CGFloat(f.ty), r.size.width, r.size.height));
    return f;
}

// Ours and the baseline drawing the map as it stands, median seconds a run
// (left in `perRegion`), with the regions drawn and both sides' land pixels.
Measured timeDrawing(KRMapElement &map, const View &v, const KRPageElementStyle &glowStyle) {
    Measured m;
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, kWidth, kHeight, 8, kWidth * 4, rgb, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(rgb);
    map.fillElementContext(context, 1, 1, 2);  // builds the scaled outlines

    const Frame frame = frameOf(map, v);
    std::vector<std::pair<double, std::vector<Outline>>> tiles;
    for (const auto &[ox, tile] : frame.tiles) {
        tiles.emplace_back(ox, outlines(map, frame.k, tile));
        m.regions += tiles.back().second.size();
    }
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t *cr = cairo_create(surface);
    const double lakeScale = (40075 - v.distanceScale) / 39775;
    auto ours = [&] { map.fillElementContext(context, 1, 1, 2); };
    auto baseline = [&] { paintWithCairo(cr, tiles, frame.ty, glowStyle, lakeScale); };
    const auto [mine, theirs] = bench::Interleaved(ours, baseline, 5);
    m.failed = cairo_status(cr) != CAIRO_STATUS_SUCCESS;
    m.landPixels[0] = landPixels(static_cast<const uint8_t *>(CGBitmapContextGetData(context)), kWidth * 4, false);
    m.landPixels[1] = landPixels(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), true);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    CGContextRelease(context);
    m.perRegion = {mine, theirs};
    return m;
}

Ref<KRMapElement> makeMap(const View &v, KRPage *page) {
    return kr_cast<KRMapElement>(KRPageElement::loadElementFromDict(mapDictionary(v), page, nullptr, nullptr));
}

Measured measure(const View &v, InstalledRegions &installed, KRPage *page, const KRPageElementStyle &glowStyle) {
    Measured m;
    const Ref<KRMapElement> map = makeMap(v, page);
    if (!map || !installed.load(*map)) {
        m.failed = true;
        return m;
    }
    m = timeDrawing(*map, v, glowStyle);
    m.failed |= m.regions == 0;
    const double n = double(m.regions);
    if (m.regions > 0) m.perRegion = {m.perRegion.ours * 1e6 / n, m.perRegion.baseline * 1e6 / n};
    return m;
}

// ---- The same view with some of its regions: the time a region adds

// A region table of only the given regions, installed as the places
// subsystem's while it lives, the one before put back after.
class SubsetRegions {
public:
    explicit SubsetRegions(const std::vector<Ref<KRMapRegion>> &regions) : mPrevious(BookMapRegionTable()) {
        for (const Ref<KRMapRegion> &region : regions)
            mRegistry.addRegion(region, NSNumber::numberWithInt(region->identifier()));
        mRegistry.generateWorldRegionGrid();
        BookMapSetRegions(&mRegistry);
    }
    ~SubsetRegions() { BookMapSetRegions(&mPrevious); }
    SubsetRegions(const SubsetRegions &) = delete;
    SubsetRegions &operator=(const SubsetRegions &) = delete;

private:
    KRMapRegionRegistry mRegistry;
    BookMapRegions &mPrevious;
};

// The view's map holding the installed table's regions, nothing more asked
// of the databases.
Ref<KRMapElement> mapOfInstalled(const View &v, KRPage *page) {
    const Ref<KRMapElement> map = makeMap(v, page);
    if (!map) return nullptr;
    map->setLoadNewRegions(false);
    map->ensureMapRegions(1);
    return map;
}

// A drawable region of the view and what it adds, drawn alone, to the empty
// map's time on each side (the least of three runs each, seconds).
struct Weighed {
    Ref<KRMapRegion> region;
    double ours = 0, baseline = 0;
};

double least(const std::function<void()> &run) {
    double t = 1e9;
    for (int i = 0; i < 3; ++i) t = std::min(t, bench::Seconds(run));
    return t;
}

// The drawable regions of the map's first tile, each once, in its order.
std::vector<std::pair<Ref<KRMapRegion>, bool>> distinctRegions(KRMapElement &map, const Frame &frame) {
    std::vector<std::pair<Ref<KRMapRegion>, bool>> found;
    std::lock_guard<std::recursive_mutex> hold(KRMapElement::drawingLock());
    for (const auto &entry : regionsInTile(map, frame.k, frame.tiles.front().second)) {
        const auto region = entry.first;
        const bool lake = entry.second;
        const NSRect b = region->scaledBounds();
        const bool seen =
            std::any_of(found.begin(), found.end(), [&](const auto &f) { return f.first.get() == region; });
        if (!seen && (b.size.width >= 2 || b.size.height >= 2)) found.emplace_back(Ref<KRMapRegion>(region), lake);
    }
    return found;
}

std::vector<Weighed> weighRegions(KRMapElement &map, const View &v, KRPage *page, const KRPageElementStyle &glowStyle) {
    const Frame frame = frameOf(map, v);
    const double ox = frame.tiles.front().first;
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, kWidth, kHeight, 8, kWidth * 4, rgb, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(rgb);
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t *cr = cairo_create(surface);
    const double lakeScale = (40075 - v.distanceScale) / 39775;
    // Ours and the baseline drawing the map holding `held`, the baseline over `outlines`.
    auto time = [&](const std::vector<Ref<KRMapRegion>> &held, std::vector<Outline> outlines) {
        const SubsetRegions subset(held);
        const Ref<KRMapElement> alone = mapOfInstalled(v, page);
        if (!alone) return Weighed{};
        alone->fillElementContext(context, 1, 1, 2);
        const std::vector<std::pair<double, std::vector<Outline>>> tiles{{ox, std::move(outlines)}};
        return Weighed{nullptr, least([&] { alone->fillElementContext(context, 1, 1, 2); }),
                       least([&] { paintWithCairo(cr, tiles, frame.ty, glowStyle, lakeScale); })};
    };
    const Weighed empty = time({}, {});
    std::vector<Weighed> weighed;
    for (const auto &[region, lake] : distinctRegions(map, frame)) {
        const Weighed t = time({region}, {outlineOf(*region, lake)});
        weighed.push_back({region, t.ours - empty.ours, t.baseline - empty.baseline});
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    CGContextRelease(context);
    return weighed;
}

// The mean of `count` weighed regions, first `at(0)` ... `at(count - 1)`.
template <typename At>
Weighed meanOf(size_t count, At at) {
    Weighed m;
    for (size_t i = 0; i < count; ++i)
        m.ours += at(i).ours / double(count), m.baseline += at(i).baseline / double(count);
    return m;
}

// The regions ordered so that the first `small` and the first `large` are like
// samples of them. Their costs differ a thousandfold, with the pixels and the
// length of outline their fills, clips and glow strokes cover: in Europe a
// fifth of them make up nine tenths of the time. The `large` are spread
// evenly over the regions sorted by both sides' costs; the `small` start as
// one of each `large / small` of those in turn (the one nearest the group's
// mean costs), then are swapped for others of the `large` while that brings
// their mean costs, ours and the baseline's, nearer those of the `large`.
std::vector<Weighed> spreadRegions(std::vector<Weighed> sorted, size_t small, size_t large) {
    std::sort(sorted.begin(), sorted.end(), [](const Weighed &a, const Weighed &b) {
        const double x = a.ours + a.baseline, y = b.ours + b.baseline;
        return x != y ? x < y : a.region->identifier() < b.region->identifier();
    });
    const size_t n = sorted.size(), block = small > 0 ? large / small : 0;
    if (n < large || block == 0) return {};
    std::vector<size_t> chosen;
    for (size_t i = 0; i < large; ++i) chosen.push_back((2 * i + 1) * n / (2 * large));
    const Weighed target = meanOf(large, [&](size_t i) { return sorted[chosen[i]]; });
    std::vector<bool> picked(large, false);
    for (size_t g = 0; g < small; ++g) {
        const Weighed mean = meanOf(block, [&](size_t i) { return sorted[chosen[g * block + i]]; });
        auto off = [&](size_t i) {
            const Weighed &w = sorted[chosen[i]];
            return std::fabs(w.ours - mean.ours) + std::fabs(w.baseline - mean.baseline);
        };
        size_t best = g * block;
        for (size_t i = g * block; i < (g + 1) * block; ++i)
            if (off(i) < off(best)) best = i;
        picked[best] = true;
    }
    Weighed sum;
    for (size_t i = 0; i < large; ++i)
        if (picked[i]) sum.ours += sorted[chosen[i]].ours, sum.baseline += sorted[chosen[i]].baseline;
    auto error = [&](double ours, double baseline) {
        return std::fabs(ours / double(small) / target.ours - 1) +
               std::fabs(baseline / double(small) / target.baseline - 1);
    };
    for (bool improved = true; improved;) {
        improved = false;
        for (size_t out = 0; out < large; ++out) {
            if (!picked[out]) continue;
            for (size_t in = 0; in < large && picked[out]; ++in) {
                if (picked[in]) continue;
                const double o = sum.ours - sorted[chosen[out]].ours + sorted[chosen[in]].ours,
                             b = sum.baseline - sorted[chosen[out]].baseline + sorted[chosen[in]].baseline;
                if (error(o, b) >= error(sum.ours, sum.baseline) - 1e-9) continue;
                sum = {nullptr, o, b};
                picked[out] = false, picked[in] = true, improved = true;
            }
        }
    }
    std::vector<bool> inLarge(n, false);
    for (size_t at : chosen) inLarge[at] = true;
    std::vector<Weighed> ordered;
    for (size_t i = 0; i < large; ++i)
        if (picked[i]) ordered.push_back(sorted[chosen[i]]);
    for (size_t i = 0; i < large; ++i)
        if (!picked[i]) ordered.push_back(sorted[chosen[i]]);
    for (size_t i = 0; i < n; ++i)
        if (!inLarge[i]) ordered.push_back(sorted[i]);
    return ordered;
}

// The view drawn holding only the first `count` of `regions` (median seconds a run).
Measured measureWith(const View &v, const std::vector<Weighed> &regions, size_t count, KRPage *page,
                     const KRPageElementStyle &glowStyle) {
    std::vector<Ref<KRMapRegion>> held;
    for (size_t i = 0; i < count; ++i) held.push_back(regions[i].region);
    const SubsetRegions subset(held);
    const Ref<KRMapElement> map = mapOfInstalled(v, page);
    Measured m;
    if (!map) {
        m.failed = true;
        return m;
    }
    m = timeDrawing(*map, v, glowStyle);
    m.failed |= m.regions < count;
    return m;
}

// What the first `count` regions add, per region, each drawn alone over the
// empty map: were drawing them together no dearer than apart, the time a
// region adds would be this, at N as at 10N.
void printSample(const std::string &name, const std::vector<Weighed> &regions, size_t count) {
    const Weighed alone = meanOf(count, [&](size_t i) { return regions[i]; });
    std::printf("%s drawn_alone regions=%zu ours_us_per_region_added=%.3f baseline_us_per_region_added=%.3f\n",
                name.c_str(), count, alone.ours * 1e6, alone.baseline * 1e6);
}

// Europe with none, N and 10N of its regions: the fixed cost (sea, clip) and
// the time each drawn region adds over it, (t(k) - t(0)) / k, at N and 10N.
// A region whose bounds cross a quadrant of the world grid may be drawn more
// than once; both sides draw what the map holds, so k counts drawings.
bool measurePerRegion(const View &v, InstalledRegions &installed, KRPage *page, const KRPageElementStyle &glowStyle) {
    const std::string base = std::string(v.name) + "_per_region";
    constexpr size_t kCounts[2] = {40, 400};
    const Ref<KRMapElement> full = makeMap(v, page);
    std::vector<Weighed> regions;
    if (full && installed.load(*full)) {
        CGContextRef scratch = CGBitmapContextCreate(nullptr, 1, 1, 8, 4, nullptr, kCGImageAlphaPremultipliedLast);
        full->fillElementContext(scratch, 1, 1, 2);  // builds the scaled outlines
        CGContextRelease(scratch);
        regions = spreadRegions(weighRegions(*full, v, page, glowStyle), kCounts[0], kCounts[1]);
    }
    if (regions.size() < kCounts[1]) {
        printNotMeasured(base, "the view draws fewer regions than the larger sample");
        return false;
    }
    const Measured none = measureWith(v, regions, 0, page, glowStyle);
    printCase(base + "_none regions=0", "ms", "cairo_same_fills_strokes_glows",
              {none.perRegion.ours * 1e3, none.perRegion.baseline * 1e3}, none.failed);
    bool ok = !none.failed;
    Figure added[2];
    for (int i = 0; i < 2; ++i) {
        const size_t count = kCounts[i];
        const Measured m = measureWith(v, regions, count, page, glowStyle);
        const std::string name = base + "_" + std::to_string(count);
        const double drawn = double(std::max<size_t>(m.regions, 1));
        added[i] = {(m.perRegion.ours - none.perRegion.ours) * 1e6 / drawn,
                    (m.perRegion.baseline - none.perRegion.baseline) * 1e6 / drawn};
        printCase(name + " regions=" + std::to_string(m.regions), "us_per_region_added",
                  "cairo_same_fills_strokes_glows", added[i], m.failed);
        std::printf("%s land_pixels ours=%zu baseline=%zu\n", name.c_str(), m.landPixels[0], m.landPixels[1]);
        printSample(name, regions, count);
        std::fflush(stdout);
        ok &= !m.failed;
    }
    printSpread(base + "_" + std::to_string(kCounts[0]) + "_to_" + std::to_string(kCounts[1]), "region_added",
                added[0], added[1]);
    return ok;
}

}  // namespace

bool benchMaps() {
    const std::string dir = KR_PLACES_DIR;
    if (::access((dir + "/VectorMaps.db").c_str(), R_OK) != 0) {
        printNotMeasured("map_europe_code2_2000x1500", "the generated VectorMaps.db is missing (build places_data)");
        return false;
    }
    Ref<KRBook> book = KRBook::init();
    book->setBookSize(NSMakeSize(kWidth, kHeight));
    Ref<KRPage> page = KRPage::initWithBook(book.get(), {});
    book->addPage(page);
    const Ref<KRPageElementStyle> glowStyle = KRPageElementStyle::styleWithDictionary(landStyle(), nullptr);
    bool ok = true;
    Measured results[3];
    {
        InstalledRegions installed(dir);
        const View views[3] = {{"map_rhine_code2_2000x1500", 50, 7, 900},
                               {"map_europe_code2_2000x1500", 52, 12, 4000},
                               {"map_wide_code2_2000x1500", 25, 30, 24000}};
        for (int i = 0; i < 3; ++i) {
            results[i] = measure(views[i], installed, page.get(), *glowStyle);
            printCase(std::string(views[i].name) + " regions=" + std::to_string(results[i].regions), "us_per_region",
                      "cairo_same_fills_strokes_glows", results[i].perRegion, results[i].failed);
            std::printf("%s land_pixels ours=%zu baseline=%zu\n", views[i].name, results[i].landPixels[0],
                        results[i].landPixels[1]);
            ok &= !results[i].failed;
        }
        ok &= measurePerRegion(views[1], installed, page.get(), *glowStyle);
    }
    for (int i = 0; i < 2; ++i)
        printSpread("map_regions_" + std::to_string(results[i].regions) + "_to_" + std::to_string(results[i + 1].regions),
                    "region", results[i].perRegion, results[i + 1].perRegion);
    return ok;
}

}  // namespace bench_book
