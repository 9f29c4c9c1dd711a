#include "Location/GoogleMapWebView.h"

#include "Location/MapTileCache.h"
#include "Location/VectorMapPage.h"

#include "platform/AppKit/NSControl.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSNotification.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

KR_DEFINE_CLASS(GoogleMapWebView, NSView)
KR_METHODS(GoogleMapWebView) {
    cls.addMethod("zoomIn:", &GoogleMapWebView::zoomIn);
    cls.addMethod("zoomOut:", &GoogleMapWebView::zoomOut);
    cls.addMethod("setZoom:", &GoogleMapWebView::setZoom);
    cls.addMethod("useNormalMap:", &GoogleMapWebView::useNormalMap);
    cls.addMethod("useSatelliteMap:", &GoogleMapWebView::useSatelliteMap);
    cls.addMethod("useTerrainMap:", &GoogleMapWebView::useTerrainMap);
    cls.addMethod("useHybridMap:", &GoogleMapWebView::useHybridMap);
    cls.addMethod("showZoomControls:", &GoogleMapWebView::showZoomControls);
    cls.addMethod("hideZoomControls:", &GoogleMapWebView::hideZoomControls);
}

namespace {

bool isTrue(const Ref<NSString> &answer) { return answer && answer->isEqualToString("true"_ns); }

double numberIn(const Ref<NSDictionary> &place, const char *key) {
    auto n = kr_cast<NSNumber>(place->objectForKey(NSString::stringWithUTF8String(key)));
    return n ? n->doubleValue() : NAN;
}

bool isMapPosition(double latitude, double longitude) { return std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180; }

float pieceAt(const Ref<NSArray> &pieces, NSUInteger i) {
    return kr_cast<NSString>(pieces->objectAtIndex(i))->floatValue();
}

void clamp(double *value, double forNegativeSentinel, double forPositiveSentinel, double limit) {
    if (!value) return;
    if (*value == -double(FLT_MAX)) *value = forNegativeSentinel;
    else if (*value == double(FLT_MAX)) *value = forPositiveSentinel;
    else *value = std::fmin(std::fmax(*value, -limit), limit);
}

}  // namespace

GoogleMapWebView::GoogleMapWebView(NSRect frame, std::shared_ptr<ScriptPage> page)
    : NSView(frame), mPage(std::move(page)), mMapSizeAfterLoad(frame.size) {}

Ref<NSString> GoogleMapWebView::callJavascript(const Ref<NSString> &name, const Ref<NSString> &params) {
    if (!mPage) return ""_ns;
    Ref<NSString> answer = mPage->stringByEvaluatingJavaScriptFromString(NSString::stringWithFormat("%@%@;"_ns, name, params));
    return answer ? answer : ""_ns;
}

Ref<NSArray> GoogleMapWebView::answerPieces(const Ref<NSString> &name, NSUInteger count) {
    Ref<NSArray> pieces = callJavascript(name)->componentsSeparatedByString(","_ns);
    return pieces->count() == count ? pieces : nullptr;
}

void GoogleMapWebView::loadWebPageForDelegate(MapPageLoadDelegate *delegate) {
    if (delegate) delegate->resourceWillLoad(this);
    if (!mPage) {
        if (std::shared_ptr<const MapOutlines> outlines = MapOutlines::shared())
            mPage = std::make_shared<VectorMapPage>(std::move(outlines));
    }
    if (!delegate) return;
    if (mPage) delegate->resourceDidFinishLoading(this);
    else delegate->resourceDidFailLoading(this);
}

NSPoint GoogleMapWebView::pagePixel(NSEvent *event) const {
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    return NSMakePoint(p.x, bounds().size.height - p.y);
}

void GoogleMapWebView::drawRect(NSRect) {
    if (auto vector = dynamic_cast<VectorMapPage *>(mPage.get())) vector->drawInBounds(bounds());
}

void GoogleMapWebView::mouseDown(NSEvent *event) {
    auto vector = dynamic_cast<VectorMapPage *>(mPage.get());
    if (!vector) return NSView::mouseDown(event);
    mLastDragPixel = pagePixel(event);
    vector->pressAt(mLastDragPixel);
    setNeedsDisplay(true);
}

void GoogleMapWebView::mouseDragged(NSEvent *event) {
    auto vector = dynamic_cast<VectorMapPage *>(mPage.get());
    if (!vector) return NSView::mouseDragged(event);
    const NSPoint now = pagePixel(event);
    vector->dragBy(now.x - mLastDragPixel.x, now.y - mLastDragPixel.y);
    mLastDragPixel = now;
    refreshCacheForMapView();
    setNeedsDisplay(true);
}

void GoogleMapWebView::reload() {
    if (isPageLoaded()) return;
    call("location.reload()");
    doPostLoadingWork();
}

bool GoogleMapWebView::isPageLoaded() { return isTrue(callJavascript("isPageLoaded()"_ns)); }
int GoogleMapWebView::getZoom() { return callJavascript("getZoom()"_ns)->intValue(); }
bool GoogleMapWebView::canZoomIn() { return !isTrue(callJavascript("isMaxZoom()"_ns)); }
bool GoogleMapWebView::canZoomOut() { return getZoom() > 2; }
bool GoogleMapWebView::inLiveZoom() { return isTrue(callJavascript("inLiveZoom()"_ns)); }
Ref<NSString> GoogleMapWebView::getMapType() { return callJavascript("getMapType()"_ns); }
Ref<NSString> GoogleMapWebView::markerClicked() { return callJavascript("getClickedMarker()"_ns); }
Ref<NSString> GoogleMapWebView::getMarkerPosition() { return callJavascript("getMarkerPosition()"_ns); }

void GoogleMapWebView::setZoom(const id &sender) {
    if (auto n = kr_cast<NSNumber>(sender)) return setZoomLevel(n->intValue());
    if (auto s = kr_cast<NSString>(sender)) return setZoomLevel(s->intValue());
    if (auto control = kr_cast<NSControl>(sender)) setZoomLevel(control->intValue());
}

void GoogleMapWebView::setZoomLevel(int level, bool animate) {
    if (level <= 1) return;
    if (!isPageLoaded()) {
        mZoomLevelAfterLoad = level;
        return;
    }
    if (level == getZoom()) return;
    callJavascript(animate ? "setZoom"_ns : "setImmediateZoom"_ns, NSString::stringWithFormat("(%i)"_ns, level));
    refreshCacheForMapView();
}

void GoogleMapWebView::setCenterLatitude(float latitude, float longitude, int level, bool forceAnimation) {
    callJavascript("setCenterAndZoom"_ns, NSString::stringWithFormat("(%.8f, %.8f, %i, %i)"_ns, double(latitude),
                                                                      double(longitude), level, int(forceAnimation)));
}

void GoogleMapWebView::setCenterLatitude(float latitude, float longitude) {
    callJavascript("setCenter"_ns, NSString::stringWithFormat("(%.8f, %.8f)"_ns, double(latitude), double(longitude)));
    refreshCacheForMapView();
}

void GoogleMapWebView::panToLatitude(float latitude, float longitude) {
    callJavascript("panTo"_ns, NSString::stringWithFormat("(%.8f, %.8f)"_ns, double(latitude), double(longitude)));
    refreshCacheForMapView();
}

void GoogleMapWebView::panDirectionX(int x, int y) {
    callJavascript("panDirection"_ns, NSString::stringWithFormat("(%i, %i)"_ns, x, y));
    refreshCacheForMapView();
}

void GoogleMapWebView::panByX(int x, int y) {
    callJavascript("panBy"_ns, NSString::stringWithFormat("(%i, %i)"_ns, x, y));
    refreshCacheForMapView();
}

// The page's centre answer as it came, when it is two plain numbers: the
// answer goes back into a script, so no other text may.
Ref<NSString> GoogleMapWebView::centreAnswer() {
    Ref<NSString> answer = callJavascript("getCenter()"_ns);
    const std::string text = answer->UTF8String();
    const size_t comma = text.find(',');
    auto number = [](const std::string &piece) {
        char *end = nullptr;
        const double value = std::strtod(piece.c_str(), &end);
        return !piece.empty() && end && std::string(end).find_first_not_of(' ') == std::string::npos && std::isfinite(value) &&
               piece.find_first_not_of("0123456789.-+eE ") == std::string::npos;
    };
    if (comma == std::string::npos || !number(text.substr(0, comma)) || !number(text.substr(comma + 1))) return nullptr;
    return answer;
}

void GoogleMapWebView::zoomIn(const id &) {
    Ref<NSString> centre = centreAnswer();
    if (!centre) return;
    callJavascript("zoomInAndCenter"_ns, NSString::stringWithFormat("(%@)"_ns, centre));
    refreshCacheForMapView();
}

void GoogleMapWebView::zoomOut(const id &) {
    if (getZoom() <= 2) return;
    Ref<NSString> centre = centreAnswer();
    if (!centre) return;
    callJavascript("zoomOutAndCenter"_ns, NSString::stringWithFormat("(%@)"_ns, centre));
    refreshCacheForMapView();
}

void GoogleMapWebView::useMap(const char *function) {
    call(function);
    NSNotificationCenter::defaultCenter()->postNotificationName(kGoogleMapWebViewModeChanged, self());
}

void GoogleMapWebView::useNormalMap(const id &) { useMap("useNormalMap()"); }
void GoogleMapWebView::useSatelliteMap(const id &) { useMap("useSatelliteMap()"); }
void GoogleMapWebView::useTerrainMap(const id &) { useMap("useTerrainMap()"); }
void GoogleMapWebView::useHybridMap(const id &) { useMap("useHybridMap()"); }
void GoogleMapWebView::showZoomControls(const id &) { call("showZoomControls()"); }
void GoogleMapWebView::hideZoomControls(const id &) { call("hideZoomControls()"); }
void GoogleMapWebView::clearMarkers() { call("clearAllMarkers()"); }
void GoogleMapWebView::setPolylineVisible(bool visible) { call(visible ? "drawPolyline()" : "removePolyline()"); }
void GoogleMapWebView::setAreaPolygonVisible(bool visible) { call(visible ? "drawAreaPolygon()" : "removeAreaPolygon()"); }

void GoogleMapWebView::markPlaces(const Ref<NSArray> &places, int type, bool pan, bool connectPoints, bool clearExisting) {
    if (clearExisting) clearMarkers();
    for (NSUInteger i = 0; places && i < places->count(); ++i) {
        auto place = kr_cast<NSDictionary>(places->objectAtIndex(i));
        if (!place) continue;
        const double latitude = numberIn(place, "latitude"), longitude = numberIn(place, "longitude");
        if (!(std::fabs(latitude) < 85) || !(std::fabs(longitude) <= 180)) continue;
        id query = place->objectForKey("image query"_ns);
        // The tooltip goes into a quoted JavaScript string: escaped, so no text can end it.
        Ref<NSString> tooltip = GLocalSearch::_cleanupParamsString(query ? query->description() : ""_ns);
        callJavascript("markPoint"_ns, NSString::stringWithFormat("(%.8f, %.8f, '%@', '%@', %i)"_ns, latitude, longitude,
                                                                   tooltip, type == 1 ? "red"_ns : "gold"_ns, int(pan)));
    }
    setPolylineVisible(connectPoints);
}

void GoogleMapWebView::showMarkers(const Ref<NSArray> &places, bool shouldZoom) {
    if (!isPageLoaded()) {
        mMarkerPlacesAfterLoad = places ? NSArray::arrayWithArray(places) : nullptr;
        return;
    }
    double latMin = 0, latMax = 0, lonMin = 0, lonMax = 0;
    bool any = false;
    for (NSUInteger i = 0; places && i < places->count(); ++i) {
        auto place = kr_cast<NSDictionary>(places->objectAtIndex(i));
        if (!place) continue;
        double latitude = numberIn(place, "latitude");
        const double longitude = numberIn(place, "longitude");
        if (!isMapPosition(latitude, longitude)) continue;
        latitude = std::fmin(std::fmax(latitude, -85.0), 85.0);
        latMin = any ? std::fmin(latMin, latitude) : latitude, latMax = any ? std::fmax(latMax, latitude) : latitude;
        lonMin = any ? std::fmin(lonMin, longitude) : longitude, lonMax = any ? std::fmax(lonMax, longitude) : longitude;
        any = true;
    }
    if (!places || places->count() == 0) return;
    if (places->count() >= 2) {
        const double lonSpan = lonMax - lonMin, latSpan = latMax - latMin;
        if (lonSpan < 300) lonMin -= lonSpan / 10, lonMax += lonSpan / 10;
        if (latSpan < 75) latMin -= latSpan / 10, latMax += latSpan / 10;
    }
    callJavascript("showAllMarkers"_ns, NSString::stringWithFormat("(%.8f, %.8f, %.8f, %.8f, %i)"_ns, latMin, latMax,
                                                                    lonMin, lonMax, int(shouldZoom)));
}

void GoogleMapWebView::showLatMin(double latMin, double latMax, double longMin, double longMax, bool shouldZoom) {
    clampLatitude(&latMin), clampLatitude(&latMax);
    if (longMin > longMax) longMin -= 360;
    clampLongitude(&longMin), clampLongitude(&longMax);
    callJavascript("showAllMarkers"_ns, NSString::stringWithFormat("(%.8f, %.8f, %.8f, %.8f, %i)"_ns, latMin, latMax,
                                                                    longMin, longMax, int(shouldZoom)));
}

void GoogleMapWebView::showLatMin(double latMin, double latMax, double longMin, double longMax, bool shouldZoom,
                                  double centerLat, double centerLong) {
    clampLatitude(&latMin), clampLatitude(&latMax), clampLatitude(&centerLat);
    clampLongitude(&longMin), clampLongitude(&longMax), clampLongitude(&centerLong);
    callJavascript("showAllMarkersAndCenter"_ns,
                   NSString::stringWithFormat("(%.8f, %.8f, %.8f, %.8f, %i, %.8f, %.8f)"_ns, latMin, latMax, longMin,
                                              longMax, int(shouldZoom), centerLat, centerLong));
}

int GoogleMapWebView::getZoomLevelForBoundsWithMinLat(float minLat, float minLong, float maxLat, float maxLong) {
    return callJavascript("getBoundsZoomLevel"_ns,
                          NSString::stringWithFormat("(%.8f, %.8f, %.8f, %.8f)"_ns, double(minLat), double(minLong),
                                                     double(maxLat), double(maxLong)))
        ->intValue();
}

NSPoint GoogleMapWebView::getCenter() {
    Ref<NSArray> pieces = answerPieces("getCenter()"_ns, 2);
    return pieces ? NSMakePoint(pieceAt(pieces, 1), pieceAt(pieces, 0)) : NSPoint{};
}

NSRect GoogleMapWebView::getMapBounds() {
    Ref<NSArray> pieces = answerPieces("getBounds()"_ns, 4);
    if (!pieces) return NSRect{};
    const float south = pieceAt(pieces, 0), west = pieceAt(pieces, 1), north = pieceAt(pieces, 2);
    float east = pieceAt(pieces, 3);
    if (west > east) east += 360;
    return NSMakeRect(west, south, east - west, north - south);
}

NSRect GoogleMapWebView::getMapCorners() {
    Ref<NSArray> pieces = answerPieces("getBounds()"_ns, 4);
    if (!pieces) return NSRect{};
    return NSMakeRect(pieceAt(pieces, 1), pieceAt(pieces, 0), pieceAt(pieces, 3), pieceAt(pieces, 2));
}

NSPoint GoogleMapWebView::getCoordinatesForPixelLocation(NSPoint viewPoint) {
    const double fromTop = bounds().size.height - viewPoint.y;
    Ref<NSArray> pieces = callJavascript("getCoordinatesForPixelLocation"_ns,
                                         NSString::stringWithFormat("(%.8f, %.8f)"_ns, double(viewPoint.x), fromTop))
                              ->componentsSeparatedByString(","_ns);
    return pieces->count() == 2 ? NSMakePoint(pieceAt(pieces, 1), pieceAt(pieces, 0)) : NSPoint{};
}

NSPoint GoogleMapWebView::getPixelLocationForCoordinates(NSPoint coordinate) {
    Ref<NSArray> pieces = callJavascript("getPixelLocationForCoordinates"_ns,
                                         NSString::stringWithFormat("(%.8f, %.8f)"_ns, double(coordinate.y), double(coordinate.x)))
                              ->componentsSeparatedByString(","_ns);
    if (pieces->count() != 2) return NSPoint{};
    return NSMakePoint(pieceAt(pieces, 0), bounds().size.height - pieceAt(pieces, 1));
}

void GoogleMapWebView::setMapSize(NSSize size) {
    const int width = int(size.width), height = int(size.height);
    if (size.width == mMapSizeAfterLoad.width && size.height == mMapSizeAfterLoad.height && isPageLoaded())
        mMapSizeAfterLoad = NSSize{};
    callJavascript("setMapSize"_ns, NSString::stringWithFormat("(%i,%i)"_ns, width, height));
    if (!mMapCache) return;
    mMapCache->view()->setMapSize(size);
    refreshCacheForMapView();
}

void GoogleMapWebView::doPostLoadingWork(bool zoom) {
    setMapSize(mMapSizeAfterLoad);
    if (Ref<NSArray> queued = mMarkerPlacesAfterLoad) {
        mMarkerPlacesAfterLoad = nullptr;
        showMarkers(queued, false);
    }
    if (zoom && mZoomLevelAfterLoad > 0) setZoomLevel(mZoomLevelAfterLoad);
}

void GoogleMapWebView::clampLatitude(double *latitude) { clamp(latitude, 60.0, -10.0, 90); }
void GoogleMapWebView::clampLongitude(double *longitude) { clamp(longitude, 85.0, -85.0, 180); }

GoogleMapWebView::~GoogleMapWebView() {
    if (mCacheSetupTimer) mCacheSetupTimer->invalidate();
    if (mMapCache) {
        mMapCache->invalidate();
        mMapCache->view()->removeFromSuperview();
    }
}

void GoogleMapWebView::addCacheInView(NSView *view, NSPoint origin, std::shared_ptr<ScriptPage> cachePage) {
    auto cache = makeRef<GoogleMapWebView>(NSMakeRect(origin.x, origin.y, frame().size.width, frame().size.height),
                                           std::move(cachePage));
    cache->loadWebPageForDelegate(nullptr);
    if (view) view->addSubview(cache);
    mMapCache = std::make_unique<MapTileCache>(cache);
    if (mCacheSetupTimer) mCacheSetupTimer->invalidate();
    mCacheSetupTimer = NSTimer::scheduledTimerWithTimeInterval(0.25, true, [this](NSTimer *timer) {
        if (!mMapCache->view()->isPageLoaded()) return;
        timer->invalidate();
        mCacheSetupTimer = nullptr;
        mMapCache->view()->doPostLoadingWork();
        refreshCacheForMapView();
    });
}

GoogleMapWebView *GoogleMapWebView::cacheView() const { return mMapCache ? mMapCache->view() : nullptr; }
bool GoogleMapWebView::isCaching() const { return mMapCache && mMapCache->isRunning(); }

void GoogleMapWebView::refreshCacheForMapView() {
    if (mAutocachingDisabled || !mMapCache) return;
    const NSPoint centre = getCenter();
    refreshCacheForMapViewCenteringOnLatitude(float(centre.y), float(centre.x));
}

void GoogleMapWebView::refreshCacheForMapViewCenteringOnLatitude(float latitude, float longitude) {
    if (mMapCache) mMapCache->refreshCenteringOnLatitude(latitude, longitude);
}

void GoogleMapWebView::invalidateMapCacheTimer() {
    if (mMapCache) mMapCache->invalidate();
}

void GoogleMapWebView::setCacheFrame(NSRect frame) {
    if (mMapCache) mMapCache->view()->setFrame(frame);
}
