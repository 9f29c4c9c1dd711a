// LocationMapOverlay: the native view over the places map. The page draws
// the map; the overlay holds and draws the pins the hosts place on it and the
// full-view states that replace or veil the map (no network, loading, a
// search running), and tells its owner what happened to the pins.
#pragma once

#include "Location/LocationMapMarker.h"

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSTimer.h"

class GoogleMapWebView;
class LocationMapOverlay;

// What the overlay tells its host; each message is optional (does nothing).
class LocationMapOverlayOwner {
public:
    virtual ~LocationMapOverlayOwner() = default;
    virtual void mapLoaded(LocationMapOverlay *) {}
    virtual void zoomEnded(LocationMapOverlay *) {}
    virtual void selectedMapMarkerDidChange(LocationMapMarker *) {}
    // A press and release on a pin: its index.
    virtual void clickedMapMarkerAtIndex(const Ref<NSNumber> &) {}
    // "latitude", "longitude", "radius" of a dragged pin.
    virtual void markerWasMoved(const Ref<NSDictionary> &) {}
    // The double-clicked point of the map, as a string.
    virtual void zoomMapAtPoint(const Ref<NSString> &) {}
    virtual void updateStatus() {}
    virtual void clickedMapMarker(LocationMapMarker *) {}
    virtual void doubleClickedMapMarkerAtIndex(const Ref<NSNumber> &) {}
    // After a pin was dropped at a new place.
    virtual void takeNewLocationFromMapMarker(LocationMapMarker *) {}
};

class LocationMapOverlay : public NSView {
    KR_DECLARE_CLASS(LocationMapOverlay, NSView)
public:
    // The marker types the overlay treats specially.
    enum { kHighlightedMarker = 1, kAlwaysVisibleMarker = 6, kHiddenPinMarker = 7 };

    LocationMapOverlay() = default;
    explicit LocationMapOverlay(NSRect frame) : NSView(frame) {}
    ~LocationMapOverlay() override;

    void setMapView(GoogleMapWebView *map) { mMapView = map; }
    GoogleMapWebView *mapView() const { return mMapView; }
    void setOwner(LocationMapOverlayOwner *owner) { mOwner = owner; }
    void setPreventsEmptySelection(bool flag) { mPreventsEmptySelection = flag; }
    void setSupportsScrollWheel(bool flag) { mSupportScrollWheel = flag; }
    bool supportsScrollWheel() const { return mSupportScrollWheel; }
    void setDrawingDisabled(bool flag) { mDrawingDisabled = flag; }
    void setDraggingDisabled(bool flag) { mDraggingDisabled = flag; }
    // The highlighted region's radius in miles.
    void setRegionHighlightRadius(float miles) { mRegionHighlightRadius = miles; }
    float regionHighlightRadius() const { return mRegionHighlightRadius; }

    // The state flags that choose what the view draws.
    void setMapIsLoading(bool loading);
    void setNetworkAvailable(bool available);
    void setSearchInProgress(bool searching);
    bool mapIsLoading() const { return mMapIsLoading; }
    bool networkAvailable() const { return mNetworkAvailable; }
    bool searchInProgress() const { return mSearchInProgress; }

    // Place dictionaries ("latitude", "longitude", "radius", "Index", "image query") as pins of the type.
    void markPlaces(const Ref<NSArray> &places, int type, bool clearExisting, bool animate);
    void addMarkers(const Ref<NSArray> &markers, bool clearExisting);
    void clearMarkers();
    const Ref<NSMutableArray> &allMarkers();
    const Ref<NSMutableArray> &visibleMarkers() const { return mVisibleMarkers; }
    LocationMapMarker *selectedMarker() const { return mSelectedMarker; }
    // Out-of-range indexes change nothing; no redraw, no owner message.
    void selectMarkerAtIndex(int index);
    void clearSelectedMarker();
    void removeMarkerForPlace(const Ref<NSDictionary> &place);
    void changeMarkerForPlace(const Ref<NSDictionary> &place, int type);
    void momentarilyMarkPlace(const Ref<NSDictionary> &place);
    void removeMomentaryMarker();
    NSPoint centerPoint() const;
    // A quarter of the visible map's north-south extent, in miles.
    float defaultRadiusAtCurrentZoomLevel() const;

    // Waits (0.33-second checks) until the map's zoom animation ends, then tells the owner.
    void watchForZoomEnd();
    bool isWatchingForZoomEnd() const { return mZoomTimer != nullptr; }

    void drawRect(NSRect dirtyRect) override;

    // ---- The mouse and gestures
    void setPinDraggingDisabled(bool flag) { mPinDraggingDisabled = flag; }
    void setSelectionDisabled(bool flag) { mPreventSelection = flag; }
    void mouseDown(NSEvent *event) override;
    void mouseDragged(NSEvent *event) override;
    void mouseUp(NSEvent *event) override;
    void mouseMoved(NSEvent *event) override;
    void scrollWheel(NSEvent *event) override;
    // A pinch: its start, each magnification step with the pointer (view coordinates), its end.
    void beginGesture();
    void magnify(CGFloat magnification, NSPoint pointer);
    void endGesture();
    // The bottom-right strip of the map's attribution is left to the page.
    NSView *hitTest(NSPoint point) override;
    LocationMapMarker *hoverMarker() const { return mHoverMarker; }
    LocationMapMarker *activeMarker() const { return mActiveMarker; }

private:
    NSView *webViewTarget();
    LocationMapMarker *markerUnder(NSPoint point) const;
    void startMarkerPress(NSPoint point);
    void dropActiveMarker(NSPoint point);
    void reportMove();
    LocationMapMarker *markerForPlace(const Ref<NSDictionary> &place) const;
    void checkZoom();
    void layOutVisibleMarkers();
    void drawMarkers();
    CGFloat pixelRadius(LocationMapMarker *marker, NSPoint pixel) const;

    GoogleMapWebView *mMapView = nullptr;
    LocationMapOverlayOwner *mOwner = nullptr;
    bool mMapIsLoading = false, mNetworkAvailable = true, mSearchInProgress = false;
    bool mDrawingDisabled = false, mDraggingDisabled = false, mPreventsEmptySelection = false;
    bool mSupportScrollWheel = false;
    float mRegionHighlightRadius = 25.0f;
    Ref<NSMutableArray> mMarkers;
    Ref<NSMutableArray> mVisibleMarkers = NSMutableArray::array();
    std::vector<NSPoint> mVisiblePositions;
    LocationMapMarker *mSelectedMarker = nullptr, *mHoverMarker = nullptr, *mActiveMarker = nullptr;
    LocationMapMarker *mSkimmingMarker = nullptr;
    Ref<NSTimer> mZoomTimer;
    NSPoint mMarkerMouseDownPoint{}, mMarkerMouseDownOffset{}, mMarkerMouseDraggedPoint{};
    bool mMarkerMouseDownIsOnHandle = false, mMarkerWasMoved = false;
    bool mPinDraggingDisabled = false, mPreventSelection = false;
    NSView *mWebViewTarget = nullptr;
    bool mInGesture = false;
    float mAccumulatedZoomInGesture = 0;
    int mLastZoomInGesture = 0, mZoomInGestureTrigger = 0, mZoomOutGestureTrigger = 0;
};
