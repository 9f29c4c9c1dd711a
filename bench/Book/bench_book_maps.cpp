// Print maps at output code 2, 2000 x 1500 points, from the place databases
// the build generates: Europe, and a view of most of the world holding many
// times its regions. Ours: the map element's drawing (sea, land foundations,
// fills, inner glows and strokes of every country and state, inland waters).
// The baseline: cairo doing the same fills, strokes and glow strokes over the
// same outlines, projected and thinned at the map's scale beforehand (taken
// from the regions once ours has built them). Time per drawn region.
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

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The outlines of the regions the map draws in one copy of the world at
// horizontal origin `ox` (ours has built their scaled paths at this scale).
std::vector<Outline> outlines(KRMapElement &map, CGFloat k, NSRect tile) {
    std::vector<Outline> out;
    std::lock_guard<std::recursive_mutex> hold(KRMapElement::drawingLock());
    const RegionResult &regions = map.landRegions();
    for (const Ref<NSMutableArray> *list : {&regions.countries, &regions.states, &regions.waters}) {
        if (!*list) continue;
        for (const id &v : **list) {
            auto *region = static_cast<KRMapRegion *>(v.get());
            region->ensurePathIsAtScale(k);
            if (!region->scaledPath() || !NSIntersectsRect(region->scaledBounds(), tile)) continue;
            Outline o;
            o.lake = list == &regions.waters;
            o.closed = region->isClosedPath();
            o.width = region->scaledBounds().size.width;
            CGPathApply(region->scaledPath(), &o, collect);
            out.push_back(std::move(o));
        }
    }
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

Measured measure(const View &v, InstalledRegions &installed, KRPage *page, const KRPageElementStyle &glowStyle) {
    Measured m;
    auto map = kr_cast<KRMapElement>(KRPageElement::loadElementFromDict(mapDictionary(v), page, nullptr, nullptr));
    if (!map || !installed.load(*map)) {
        m.failed = true;
        return m;
    }
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, kWidth, kHeight, 8, kWidth * 4, rgb, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(rgb);
    map->fillElementContext(context, 1, 1, 2);  // builds the scaled outlines

    const NSRect r = map->drawingRect(1);
    const CGFloat k = CGFloat(v.distanceScale) / r.size.width;
    const auto centre = map->mercatorCenter();
    const double ty = centre[1] / 1000 / k - r.size.height / 2;
    std::vector<std::pair<double, std::vector<Outline>>> tiles;
    for (CGFloat ox : map->tileOrigins(r, k)) {
        tiles.emplace_back(ox, outlines(*map, k, NSMakeRect(ox, CGFloat(ty), r.size.width, r.size.height)));
        m.regions += tiles.back().second.size();
    }
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t *cr = cairo_create(surface);
    const double lakeScale = (40075 - v.distanceScale) / 39775;
    auto ours = [&] { map->fillElementContext(context, 1, 1, 2); };
    auto baseline = [&] { paintWithCairo(cr, tiles, ty, glowStyle, lakeScale); };
    const auto [mine, theirs] = bench::Interleaved(ours, baseline, 5);
    const bool cairoFailed = cairo_status(cr) != CAIRO_STATUS_SUCCESS;
    m.landPixels[0] = landPixels(static_cast<const uint8_t *>(CGBitmapContextGetData(context)), kWidth * 4, false);
    m.landPixels[1] = landPixels(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), true);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    CGContextRelease(context);
    m.failed = m.regions == 0 || cairoFailed;
    if (m.regions > 0) m.perRegion = {mine * 1e6 / double(m.regions), theirs * 1e6 / double(m.regions)};
    return m;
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
    }
    for (int i = 0; i < 2; ++i)
        printSpread("map_regions_" + std::to_string(results[i].regions) + "_to_" + std::to_string(results[i + 1].regions),
                    "region", results[i].perRegion, results[i + 1].perRegion);
    return ok;
}

}  // namespace bench_book
