// GoogleMapWebView: the places map. It drives the map page "googleMap.html"
// entirely through named JavaScript functions of the page, reached through a
// ScriptPage, and keeps no map state of its own beyond what it must hold
// until the page has loaded: every question (zoom, centre, bounds, pixel and
// coordinate conversion) is asked of the page when it is needed.
//
// Positions inside the system are points with x the longitude and y the
// latitude; to the page they go as degrees with eight decimals, latitude
// first. The page measures pixels from the top left, the view from the
// bottom left: every conversion flips y against the bounds height.
#pragma once

#include "Location/GLocalSearch.h"

#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSView.h"

#include <memory>

class GoogleMapWebView;
class MapTileCache;
class NSTimer;

// Hears of the map page's resources while the page loads (the overlay counts them).
class MapPageLoadDelegate {
public:
    virtual ~MapPageLoadDelegate() = default;
    virtual void resourceWillLoad(GoogleMapWebView *map) = 0;
    virtual void resourceDidFinishLoading(GoogleMapWebView *map) = 0;
    virtual void resourceDidFailLoading(GoogleMapWebView *map) = 0;
};

inline constexpr NSStringConstant kGoogleMapWebViewModeChanged{"GoogleMapWebViewModeChanged"};

class GoogleMapWebView : public NSView, public NSDraggingDestination {
    KR_DECLARE_CLASS(GoogleMapWebView, NSView)
public:
    GoogleMapWebView() = default;
    GoogleMapWebView(NSRect frame, std::shared_ptr<ScriptPage> page);

    // The page the calls go to (the map page once it is loaded into the view).
    void setPage(std::shared_ptr<ScriptPage> page) { mPage = std::move(page); }
    const std::shared_ptr<ScriptPage> &page() const { return mPage; }
    // Loads the map page "googleMap.html" (the native vector map page over
    // the resources' land outlines) unless a page was given; the delegate
    // hears of its one resource: loaded, or failed when the outlines cannot be read.
    void loadWebPageForDelegate(MapPageLoadDelegate *delegate);
    // Before the page has loaded: the page's own reload, then the post-loading work.
    void reload();

    // "name" followed by the parameter text and ";"; the page's answer (empty without a page).
    Ref<NSString> callJavascript(const Ref<NSString> &name, const Ref<NSString> &params = ""_ns);

    bool isPageLoaded();
    int getZoom();
    bool canZoomIn();
    bool canZoomOut();
    bool inLiveZoom();
    Ref<NSString> getMapType();
    Ref<NSString> markerClicked();
    Ref<NSString> getMarkerPosition();

    void setZoomLevel(int level) { setZoomLevel(level, true); }
    void setZoom(const id &sender);
    // Levels of 1 or less are ignored; before the page loads the level waits for it.
    void setZoomLevel(int level, bool animate);
    void setCenterLatitude(float latitude, float longitude, int andZoomToLevel, bool forceAnimation);
    void setCenterLatitude(float latitude, float longitude);
    void panToLatitude(float latitude, float longitude);
    void panDirectionX(int x, int y);
    void panByX(int x, int y);
    void zoomIn(const id &sender);
    void zoomOut(const id &sender);
    void useNormalMap(const id &sender);
    void useSatelliteMap(const id &sender);
    void useTerrainMap(const id &sender);
    void useHybridMap(const id &sender);
    void showZoomControls(const id &sender);
    void hideZoomControls(const id &sender);
    void clearMarkers();
    void setPolylineVisible(bool visible);
    void setAreaPolygonVisible(bool visible);

    // Place dictionaries ("latitude", "longitude", tooltip "image query"); red
    // markers for type 1, gold for the others.
    void markPlaces(const Ref<NSArray> &places, int type, bool pan, bool connectPoints, bool clearExisting);
    // The box around the valid places, widened by a tenth for two or more.
    void showMarkers(const Ref<NSArray> &places, bool shouldZoom);
    void showLatMin(double latMin, double latMax, double longMin, double longMax, bool shouldZoom);
    void showLatMin(double latMin, double latMax, double longMin, double longMax, bool shouldZoom, double centerLat,
                    double centerLong);
    int getZoomLevelForBoundsWithMinLat(float minLat, float minLong, float maxLat, float maxLong);

    NSPoint getCenter();
    // x west, y south, positive width across the 180th meridian.
    NSRect getMapBounds();
    // West, south, east, north.
    NSRect getMapCorners();
    NSPoint getCoordinatesForPixelLocation(NSPoint viewPoint);
    NSPoint getPixelLocationForCoordinates(NSPoint coordinate);
    void setMapSize(NSSize size);
    bool needsToResize() const { return mMapSizeAfterLoad.width != 0 || mMapSizeAfterLoad.height != 0; }
    void doPostLoadingWork() { doPostLoadingWork(true); }
    void doPostLoadingWork(bool zoom);

    // The two sentinels of an empty minimum/maximum search become a default box.
    static void clampLatitude(double *latitude);
    static void clampLongitude(double *longitude);

    // Tile pre-caching: a second map over its own page, placed by the host
    // outside the visible area of a view; without one these do nothing.
    void addCacheInView(NSView *view, NSPoint atOrigin, std::shared_ptr<ScriptPage> cachePage);
    void refreshCacheForMapView();
    void refreshCacheForMapViewCenteringOnLatitude(float latitude, float longitude);
    void invalidateMapCacheTimer();
    void setCacheFrame(NSRect frame);
    void setAutocachingDisabled(bool disabled) { mAutocachingDisabled = disabled; }
    GoogleMapWebView *cacheView() const;

    // The vector page draws itself and follows presses and drags; any other page draws in its own view.
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;
    void mouseDragged(NSEvent *event) override;
    // Drops fall to the overlay above the map: the map takes none.
    NSDragOperation draggingEntered(NSDraggingInfo *) override { return NSDragOperationNone; }
    NSDragOperation draggingUpdated(NSDraggingInfo *) override { return NSDragOperationNone; }
    bool prepareForDragOperation(NSDraggingInfo *) override { return false; }
    bool performDragOperation(NSDraggingInfo *) override { return false; }
    NSDragOperation validateDrag(NSDraggingInfo *) { return NSDragOperationNone; }
    bool isCaching() const;
    ~GoogleMapWebView() override;

    static constexpr const char *kUserAgent = "Version/3.2 Voyara/525.26.12";

private:
    Ref<NSArray> answerPieces(const Ref<NSString> &name, NSUInteger count);
    Ref<NSString> centreAnswer();
    void call(const char *nameWithParentheses) { callJavascript(NSString::stringWithUTF8String(nameWithParentheses)); }
    void useMap(const char *function);

    NSPoint pagePixel(NSEvent *event) const;

    std::shared_ptr<ScriptPage> mPage;
    NSPoint mLastDragPixel{};
    Ref<NSArray> mMarkerPlacesAfterLoad;
    int mZoomLevelAfterLoad = 0;
    NSSize mMapSizeAfterLoad{};
    bool mAutocachingDisabled = false;
    std::unique_ptr<MapTileCache> mMapCache;
    Ref<NSTimer> mCacheSetupTimer;
};
