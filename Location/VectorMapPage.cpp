#include "Location/VectorMapPage.h"

#include "Location/LocationData.h"
#include "Location/PageScriptCall.h"
#include "Location/PlaceGazetteer.h"

#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// The page's calls with the count of numbers and strings each takes.
struct CallShape {
    const char *name;
    size_t numbers, strings;
};
constexpr CallShape kCalls[] = {
    {"isPageLoaded", 0, 0}, {"getZoom", 0, 0}, {"isMaxZoom", 0, 0}, {"inLiveZoom", 0, 0},
    {"setZoom", 1, 0}, {"setImmediateZoom", 1, 0}, {"setCenterAndZoom", 4, 0}, {"setCenter", 2, 0},
    {"panTo", 2, 0}, {"panDirection", 2, 0}, {"panBy", 2, 0}, {"getCenter", 0, 0},
    {"zoomInAndCenter", 2, 0}, {"zoomOutAndCenter", 2, 0}, {"getBounds", 0, 0}, {"getBoundsZoomLevel", 4, 0},
    {"getCoordinatesForPixelLocation", 2, 0}, {"getPixelLocationForCoordinates", 2, 0}, {"setMapSize", 2, 0},
    {"getMapType", 0, 0}, {"useNormalMap", 0, 0}, {"useSatelliteMap", 0, 0}, {"useTerrainMap", 0, 0},
    {"useHybridMap", 0, 0}, {"showZoomControls", 0, 0}, {"hideZoomControls", 0, 0}, {"clearAllMarkers", 0, 0},
    {"markPoint", 3, 2}, {"drawPolyline", 0, 0}, {"removePolyline", 0, 0}, {"drawAreaPolygon", 0, 0},
    {"removeAreaPolygon", 0, 0}, {"showAllMarkers", 5, 0}, {"showAllMarkersAndCenter", 7, 0},
    {"getClickedMarker", 0, 0}, {"getMarkerPosition", 0, 0}, {"location.reload", 0, 0},
};

// The map types: the name the page answers and its sea and land colours.
struct MapStyle {
    const char *function, *name;
    float sea[3], land[3];
};
constexpr MapStyle kStyles[] = {
    {"useNormalMap", "Normal", {0.60f, 0.75f, 0.88f}, {0.95f, 0.94f, 0.90f}},
    {"useSatelliteMap", "Satellite", {0.05f, 0.12f, 0.25f}, {0.30f, 0.38f, 0.22f}},
    {"useTerrainMap", "Terrain", {0.62f, 0.78f, 0.86f}, {0.84f, 0.87f, 0.74f}},
    {"useHybridMap", "Hybrid", {0.05f, 0.12f, 0.25f}, {0.36f, 0.40f, 0.26f}},
};

bool wellFormed(const PageScriptCall &call) {
    for (const CallShape &shape : kCalls)
        if (call.name == shape.name)
            return call.numbers.size() == shape.numbers && call.strings.size() == shape.strings &&
                   std::all_of(call.numbers.begin(), call.numbers.end(), [](double n) { return std::isfinite(n); });
    return false;
}

Ref<NSString> text(const char *format, double a, double b) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return NSString::stringWithUTF8String(buffer);
}
Ref<NSString> truth(bool value) { return value ? "true"_ns : "false"_ns; }
Ref<NSString> integer(int value) { return NSString::stringWithUTF8String(std::to_string(value)); }

constexpr double kPi = std::numbers::pi;
double clampedLatitude(double latitude) {
    return std::clamp(latitude, -VectorMapPage::kMaxLatitude, VectorMapPage::kMaxLatitude);
}
// Mercator x and y of a position in a world of size 1 (y from the north).
double unitX(double longitude) { return (longitude + 180) / 360; }
double unitY(double latitude) {
    const double s = std::sin(clampedLatitude(latitude) * kPi / 180);
    return 0.5 - std::log((1 + s) / (1 - s)) / (4 * kPi);
}
double latitudeOfUnitY(double y) {
    return std::atan(std::sinh(kPi - 2 * kPi * std::clamp(y, 0.0, 1.0))) * 180 / kPi;
}

const MapStyle &styleNamed(const std::string &name) {
    for (const MapStyle &style : kStyles)
        if (name == style.name) return style;
    return kStyles[0];
}

}  // namespace

// ---- Outlines

std::shared_ptr<const MapOutlines> MapOutlines::open(const std::string &path) {
    sqlite3 *db = LocationOpenDatabase(path, SQLITE_OPEN_READONLY, "Can't open the map's land outlines: %s");
    if (!db) return nullptr;
    sqlite3_stmt *rows = nullptr;
    auto outlines = std::make_shared<MapOutlines>();
    bool read = sqlite3_prepare_v2(db, "SELECT data, S, W, N, E FROM paths", -1, &rows, nullptr) == SQLITE_OK;
    while (read && sqlite3_step(rows) == SQLITE_ROW) {
        Ring ring{LocationOutlineFromBlob(sqlite3_column_blob(rows, 0), sqlite3_column_bytes(rows, 0)), {}};
        const double S = sqlite3_column_double(rows, 1), W = sqlite3_column_double(rows, 2);
        ring.bounds = NSMakeRect(W, S, sqlite3_column_double(rows, 4) - W, sqlite3_column_double(rows, 3) - S);
        if (ring.points.size() >= 3) outlines->mRings.push_back(std::move(ring));
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return read ? outlines : nullptr;
}

std::shared_ptr<const MapOutlines> MapOutlines::shared() {
    static const std::shared_ptr<const MapOutlines> outlines =
        open(PlaceGazetteer::defaultDataFolder() + "/VectorMaps.db");
    return outlines;
}

// ---- Projection

double VectorMapPage::worldSize() const { return 256.0 * std::ldexp(1.0, mZoom); }

double VectorMapPage::wrappedLongitude(double longitude) {
    double turned = std::fmod(longitude + 180, 360);
    if (turned < 0) turned += 360;
    return turned - 180;
}

NSPoint VectorMapPage::pixelForCoordinate(double latitude, double longitude) const {
    const double world = worldSize();
    double dx = (unitX(longitude) - unitX(mLongitude)) * world;
    // The nearer copy of the world.
    dx -= world * std::round(dx / world);
    return NSMakePoint(mWidth / 2 + dx, mHeight / 2 + (unitY(latitude) - unitY(mLatitude)) * world);
}

void VectorMapPage::coordinateForPixel(NSPoint pixel, double *latitude, double *longitude) const {
    const double world = worldSize();
    *longitude = wrappedLongitude((unitX(mLongitude) + (pixel.x - mWidth / 2) / world) * 360 - 180);
    *latitude = latitudeOfUnitY(unitY(mLatitude) + (pixel.y - mHeight / 2) / world);
}

int VectorMapPage::zoomLevelForBox(double minLatitude, double minLongitude, double maxLatitude,
                                   double maxLongitude) const {
    double span = maxLongitude - minLongitude;
    if (span < 0) span += 360;
    const double height = std::fabs(unitY(minLatitude) - unitY(maxLatitude));
    for (int level = kMaxZoom; level > kMinZoom; --level) {
        const double world = 256.0 * std::ldexp(1.0, level);
        if (span / 360 * world <= mWidth && height * world <= mHeight) return level;
    }
    return kMinZoom;
}

void VectorMapPage::setCentre(double latitude, double longitude) {
    mLatitude = clampedLatitude(latitude);
    mLongitude = wrappedLongitude(longitude);
}

void VectorMapPage::setZoom(double level) { mZoom = int(std::clamp(level, double(kMinZoom), double(kMaxZoom))); }

void VectorMapPage::moveCentreByPixels(double dx, double dy) {
    double latitude = 0, longitude = 0;
    coordinateForPixel(NSMakePoint(mWidth / 2 + dx, mHeight / 2 + dy), &latitude, &longitude);
    setCentre(latitude, longitude);
}

// min latitude, max latitude, min longitude, max longitude[, zoom flag, centre latitude, centre longitude]
void VectorMapPage::showBox(const std::vector<double> &n, bool zoom) {
    if (n.size() >= 7) setCentre(n[5], n[6]);
    else setCentre(latitudeOfUnitY((unitY(n[0]) + unitY(n[1])) / 2), (n[2] + n[3]) / 2);
    if (zoom) mZoom = zoomLevelForBox(n[0], n[2], n[1], n[3]);
}

// ---- Calls

Ref<NSString> VectorMapPage::stringByEvaluatingJavaScriptFromString(const Ref<NSString> &script) {
    PageScriptCall call;
    if (!script || !PageScriptCall::parse(script->UTF8String(), call) || !wellFormed(call)) return nullptr;
    if (Answer answer = answerQuery(call)) return answer;
    if (Answer answer = performMove(call)) return answer;
    if (Answer answer = performMarkers(call)) return answer;
    return performSettings(call);
}

Ref<NSString> VectorMapPage::answerQuery(const PageScriptCall &call) const {
    const std::string &name = call.name;
    const std::vector<double> &n = call.numbers;
    if (name == "isPageLoaded") return "true"_ns;
    if (name == "getZoom") return integer(mZoom);
    if (name == "isMaxZoom") return truth(mZoom >= kMaxZoom);
    if (name == "inLiveZoom") return "false"_ns;  // zooms land at once
    if (name == "getCenter") return text("%.8f,%.8f", mLatitude, mLongitude);
    if (name == "getMapType") return NSString::stringWithUTF8String(mMapType);
    if (name == "getBoundsZoomLevel") return integer(zoomLevelForBox(n[0], n[1], n[2], n[3]));
    if (name == "getPixelLocationForCoordinates") {
        const NSPoint pixel = pixelForCoordinate(n[0], n[1]);
        return text("%.8f,%.8f", pixel.x, pixel.y);
    }
    double latitude = 0, longitude = 0, south = 0, west = 0;
    if (name == "getCoordinatesForPixelLocation") {
        coordinateForPixel(NSMakePoint(n[0], n[1]), &latitude, &longitude);
        return text("%.8f,%.8f", latitude, longitude);
    }
    if (name == "getBounds") {
        coordinateForPixel(NSMakePoint(0, mHeight), &south, &west);
        coordinateForPixel(NSMakePoint(mWidth, 0), &latitude, &longitude);
        if (mWidth >= worldSize()) west = -180, longitude = 180;
        return text("%.8f,%.8f,", south, west)->stringByAppendingString(text("%.8f,%.8f", latitude, longitude));
    }
    const bool clicked = mClickedMarker >= 0 && size_t(mClickedMarker) < mMarkers.size();
    if (name == "getClickedMarker") return clicked ? integer(mClickedMarker) : ""_ns;
    if (name == "getMarkerPosition")
        return clicked ? text("%.8f,%.8f", mMarkers[size_t(mClickedMarker)].latitude,
                              mMarkers[size_t(mClickedMarker)].longitude)
                       : ""_ns;
    return nullptr;
}

Ref<NSString> VectorMapPage::performMove(const PageScriptCall &call) {
    const std::string &name = call.name;
    const std::vector<double> &n = call.numbers;
    if (name == "setZoom" || name == "setImmediateZoom") setZoom(n[0]);
    else if (name == "setCenterAndZoom") setCentre(n[0], n[1]), setZoom(n[2]);
    else if (name == "setCenter" || name == "panTo") setCentre(n[0], n[1]);
    // +1 moves the map's content right or down by half the map.
    else if (name == "panDirection") moveCentreByPixels(-n[0] * mWidth / 2, -n[1] * mHeight / 2);
    else if (name == "panBy") moveCentreByPixels(-n[0], -n[1]);
    else if (name == "zoomInAndCenter") setCentre(n[0], n[1]), setZoom(mZoom + 1);
    else if (name == "zoomOutAndCenter") setCentre(n[0], n[1]), setZoom(mZoom - 1);
    else if (name == "showAllMarkers") showBox(n, n[4] != 0);
    else if (name == "showAllMarkersAndCenter") showBox(n, n[4] != 0);
    else if (name == "setMapSize") mWidth = std::clamp(n[0], 0.0, 32767.0), mHeight = std::clamp(n[1], 0.0, 32767.0);
    else return nullptr;
    return ""_ns;
}

Ref<NSString> VectorMapPage::performMarkers(const PageScriptCall &call) {
    const std::string &name = call.name;
    if (name == "clearAllMarkers") {
        mMarkers.clear();
        mClickedMarker = -1;
    } else if (name == "markPoint") {
        const std::vector<double> &n = call.numbers;
        mMarkers.push_back({clampedLatitude(n[0]), wrappedLongitude(n[1]), call.strings[0], call.strings[1] == "red"});
        if (n[2] != 0) setCentre(n[0], n[1]);
    } else if (name == "drawPolyline" || name == "removePolyline") {
        mPolyline = name == "drawPolyline";
    } else if (name == "drawAreaPolygon" || name == "removeAreaPolygon") {
        mAreaPolygon = name == "drawAreaPolygon";
    } else {
        return nullptr;
    }
    return ""_ns;
}

Ref<NSString> VectorMapPage::performSettings(const PageScriptCall &call) {
    for (const MapStyle &style : kStyles)
        if (call.name == style.function) mMapType = style.name;
    if (call.name == "showZoomControls" || call.name == "hideZoomControls")
        mZoomControls = call.name == "showZoomControls";
    return ""_ns;  // the remaining calls of the table (use...Map, location.reload)
}

// ---- Input

// The zoom-in (0) and zoom-out (1) controls at the top left, in page pixels.
NSRect VectorMapPage::zoomControlRect(int which) const { return NSMakeRect(10, 10 + which * 26, 22, 22); }

void VectorMapPage::pressAt(NSPoint pixel) {
    for (int which = 0; mZoomControls && which < 2; ++which)
        if (NSMouseInRect(pixel, zoomControlRect(which), true)) return setZoom(mZoom + (which == 0 ? 1 : -1));
    mClickedMarker = -1;
    double nearest = 10 * 10;
    for (size_t i = 0; i < mMarkers.size(); ++i) {
        const NSPoint at = pixelForCoordinate(mMarkers[i].latitude, mMarkers[i].longitude);
        const double d = (at.x - pixel.x) * (at.x - pixel.x) + (at.y - pixel.y) * (at.y - pixel.y);
        if (d <= nearest) nearest = d, mClickedMarker = int(i);
    }
}

// ---- Drawing

void VectorMapPage::drawInBounds(NSRect bounds) const {
    const MapStyle &style = styleNamed(mMapType);
    NSColor::colorWithCalibratedRed(style.sea[0], style.sea[1], style.sea[2], 1)->set();
    NSRectFill(bounds);
    NSColor::colorWithCalibratedRed(style.land[0], style.land[1], style.land[2], 1)->set();
    drawOutlines(bounds);
    drawMarkers(bounds);
    drawZoomControls(bounds);
}

void VectorMapPage::drawOutlines(NSRect bounds) const {
    if (!mOutlines) return;
    const double world = worldSize();
    const double west = unitX(mLongitude) * world - mWidth / 2, top = unitY(mLatitude) * world - mHeight / 2;
    // View point of a world pixel (the view counts from the bottom).
    auto viewPoint = [&](double x, double y, double shift) {
        return NSMakePoint(bounds.origin.x + x + shift - west, bounds.origin.y + mHeight - (y - top));
    };
    Ref<NSBezierPath> land = NSBezierPath::bezierPath();
    for (const MapOutlines::Ring &ring : mOutlines->rings()) {
        const double left = unitX(ring.bounds.origin.x) * world, right = unitX(NSMaxX(ring.bounds)) * world;
        const double north = unitY(NSMaxY(ring.bounds)) * world, south = unitY(ring.bounds.origin.y) * world;
        if (south < top || north > top + mHeight) continue;
        // Every copy of the world that the view shows.
        for (double shift = world * std::ceil((west - right) / world); left + shift <= west + mWidth; shift += world) {
            NSPoint last = viewPoint(unitX(ring.points[0].x) * world, unitY(ring.points[0].y) * world, shift);
            land->moveToPoint(last);
            for (const NSPoint &p : ring.points) {
                const NSPoint next = viewPoint(unitX(p.x) * world, unitY(p.y) * world, shift);
                if (std::fabs(next.x - last.x) + std::fabs(next.y - last.y) < 0.5) continue;
                land->lineToPoint(next), last = next;
            }
            land->closePath();
        }
    }
    land->fill();
}

void VectorMapPage::drawMarkers(NSRect bounds) const {
    auto viewPoint = [&](const Marker &m) {
        const NSPoint p = pixelForCoordinate(m.latitude, m.longitude);
        return NSMakePoint(bounds.origin.x + p.x, bounds.origin.y + mHeight - p.y);
    };
    if ((mPolyline || mAreaPolygon) && mMarkers.size() >= 2) {
        Ref<NSBezierPath> line = NSBezierPath::bezierPath();
        line->moveToPoint(viewPoint(mMarkers[0]));
        for (const Marker &m : mMarkers) line->lineToPoint(viewPoint(m));
        NSColor::colorWithCalibratedRed(0, 0, 0.8, 0.5)->set();
        if (mAreaPolygon) line->closePath(), line->fill();
        line->setLineWidth(3);
        if (mPolyline) line->stroke();
    }
    for (const Marker &m : mMarkers) {
        const NSPoint p = viewPoint(m);
        (m.red ? NSColor::colorWithCalibratedRed(0.85, 0.1, 0.1, 1) : NSColor::colorWithCalibratedRed(0.95, 0.75, 0.1, 1))
            ->set();
        NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(p.x - 5, p.y - 5, 10, 10))->fill();
    }
}

void VectorMapPage::drawZoomControls(NSRect bounds) const {
    if (!mZoomControls) return;
    for (int which = 0; which < 2; ++which) {
        const NSRect r = zoomControlRect(which);
        const NSRect box = NSMakeRect(bounds.origin.x + r.origin.x, bounds.origin.y + mHeight - NSMaxY(r), r.size.width,
                                      r.size.height);
        NSColor::colorWithCalibratedWhite(1, 0.9)->set();
        NSRectFillUsingOperation(box, NSCompositeSourceOver);
        NSColor::colorWithCalibratedWhite(0.2, 1)->set();
        NSBezierPath::strokeLineFromPoint(NSMakePoint(NSMinX(box) + 5, NSMidY(box)), NSMakePoint(NSMaxX(box) - 5, NSMidY(box)));
        if (which == 0)
            NSBezierPath::strokeLineFromPoint(NSMakePoint(NSMidX(box), NSMinY(box) + 5), NSMakePoint(NSMidX(box), NSMaxY(box) - 5));
    }
}
