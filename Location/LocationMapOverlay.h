// LocationMapOverlay: the native view over the places map. The page draws
// the map; the overlay holds and draws the pins the hosts place on it and the
// full-view states that replace or veil the map (no network, loading, a
// search running), and tells its owner what happened to the pins.
#pragma once

#include "Location/GoogleMapWebView.h"
#include "Location/LocationMapMarker.h"

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSImage.h"

#include <cfloat>
#include <mutex>

class LocationMapMarkerGroup;
class NSBezierPath;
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
    // A double click in a marker group; a single click there, after 0.5 seconds.
    virtual void switchToDetailViewForMarkers(const Ref<NSArray> &) {}
    virtual void zoomMapOnMarkers(const Ref<NSArray> &) {}
    // A click on a pin's placard chevron.
    virtual void showPhotosForMarker(LocationMapMarker *) {}
};

class LocationMapOverlay : public NSView, public MapPageLoadDelegate, public NSDraggingDestination {
    KR_DECLARE_CLASS(LocationMapOverlay, NSView)
public:
    // The marker types the overlay treats specially.
    enum { kHighlightedMarker = 1, kAlwaysVisibleMarker = 6, kHiddenPinMarker = 7 };

    LocationMapOverlay() = default;
    // Takes drops of photos (key lists).
    explicit LocationMapOverlay(NSRect frame);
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
    // Loading state on, then the map's page loads with the overlay counting
    // its resources: when none is left and the page says it is loaded, the
    // map gets its frame size and the loading state ends.
    void loadWebPageAsDelegate();
    void resourceWillLoad(GoogleMapWebView *map) override;
    void resourceDidFinishLoading(GoogleMapWebView *map) override;
    // A page that fails to load shows the offline screen.
    void resourceDidFailLoading(GoogleMapWebView *map) override;
    void setNetworkAvailable(bool available);
    void setSearchInProgress(bool searching);
    bool mapIsLoading() const { return mMapIsLoading; }
    bool networkAvailable() const { return mNetworkAvailable; }
    bool searchInProgress() const { return mSearchInProgress; }

    // Place dictionaries ("latitude", "longitude", "radius", "Index", "image query") as pins of the type.
    void markPlaces(const Ref<NSArray> &places, int type, bool clearExisting, bool animate);
    // Grouped (while the defaults key "ShowMapMarkerRegions" is on): pins
    // within 65 points of each other are put into groups at the next draw.
    void addMarkers(const Ref<NSArray> &markers, bool clearExisting, bool grouped = false);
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
    // The selected pin, else the visible pin nearest the view's centre.
    LocationMapMarker *zoomMarker();
    // The selected pin first, then the visible pins (last drawn first) whose
    // overlap rectangles all meet; nil without a selection.
    Ref<NSArray> overlappingMarkerList() const;
    // The square around the rectangle's centre whose half side is the
    // highlight radius in points (the rectangle's height is the map's north-south extent).
    NSRect ellipseRectForBounds(NSRect rect, bool zoomToFit) const;

    // Photos dropped on the map take the position under the drop.
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    NSDragOperation draggingUpdated(NSDraggingInfo *) override { return NSDragOperationCopy; }
    void draggingExited(NSDraggingInfo *) override { mTrackDropPoint = NSMakePoint(FLT_MAX, FLT_MAX); }
    bool prepareForDragOperation(NSDraggingInfo *) override { return true; }
    bool performDragOperation(NSDraggingInfo *info) override;
    bool validateDrag(NSDraggingInfo *) const { return true; }
    // The photos of the pasteboard's key list get the map's position at the
    // view point and are queued for reverse geocoding, in one write
    // transaction of their library. Nothing is written while the map's page
    // is not loaded (it answers no position then).
    void dropPhotosAt(NSPoint viewPoint, NSPasteboard *pasteboard);

    // The map centre's place: a dictionary of its "latitude" and "longitude"
    // handed to the geocoding manager, which fills in the place's keys.
    void getMapName();
    const Ref<NSMutableDictionary> &mapNameDictionary() const { return mMapNameDict; }
    void setMapIsNamed(bool named) { mIsNamedMap = named; }
    bool mapIsNamed() const { return mIsNamedMap; }
    // Darkens the rectangle outside the highlight circle around its centre.
    void drawShadingInRect(NSRect rect) const;
    // The highlight circle as a shadowed blue ring with cross-hairs and the gold pin at its centre.
    void drawRegionHighlightInRect(NSRect rect) const;
    void setRegionHighlightLineWidth(float width) { mRegionLineWidth = width; }
    // Kept for the hosts; no behaviour depends on it.
    void setDoubleClickGoesToDelegate(bool flag) { mDoubleClickGoesToDelegate = flag; }
    bool doubleClickGoesToDelegate() const { return mDoubleClickGoesToDelegate; }

    // Moves the pins from their starting locations to their locations, a
    // frame every 1/30 second, redrawing after each; a new list of pins
    // (markPlaces clearing the old) stops it.
    void animateMarkers(const Ref<NSArray> &markers);
    void animationStep();
    bool isAnimating() const { return mAnimator != nullptr; }

    // GPS tracks: dictionaries of "trackID", "lat", "lon", drawn above zoom level 6.
    void addTrackpoints(const Ref<NSDictionary> &trackpoints);
    void clearTrackpoints();
    const Ref<NSMutableArray> &trackpoints() const { return mTrackpoints; }

    // Marker groups.
    const Ref<NSMutableArray> &markerGroups() const { return mMarkerGroups; }
    LocationMapMarkerGroup *activeMarkerGroup() const { return mActiveMarkerGroup; }
    // The pin that distance sorting currently measures from.
    static LocationMapMarker *sortingSeed();
    // A quarter of the visible map's north-south extent, in miles.
    float defaultRadiusAtCurrentZoomLevel() const;

    // Waits (0.33-second checks) until the map's zoom animation ends, then tells the owner.
    void watchForZoomEnd();
    bool isWatchingForZoomEnd() const { return mZoomTimer != nullptr; }

    void drawRect(NSRect dirtyRect) override;
    bool acceptsFirstResponder() const override { return true; }

    // ---- The map-type bar along the bottom edge, drawn while shown and the mouse is inside the view
    void setShowsNavBar(bool show);
    bool showsNavBar() const { return mShowNavBar; }
    // Follows the mouse over the view's frame with a tracking rectangle on the superview.
    void resetTrackingRect();
    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    bool mouseInside() const { return mMouseInside; }
    // Hides the bar's places label (hidden at start).
    void disablePlaces(bool flag) { mDisablePlaces = flag; }
    // The bar's labels where they are drawn (empty until first drawn).
    NSRect placesRect() const { return mPlacesRect; }
    NSRect terrainRect() const { return mTerrainRect; }
    NSRect hybridRect() const { return mHybridRect; }
    NSRect satelliteRect() const { return mSatelliteRect; }

    // A selected pin shows its photo.
    void setPhotoDrawingEnabled(bool flag) { mPhotoDrawingEnabled = flag; }
    bool photoDrawingEnabled() const { return mPhotoDrawingEnabled; }

    // The sticky note centred on the map (built once), or taken away.
    void showSticky(bool show);
    NSView *stickyView() const { return mStickyView.get(); }
    void setStickyView(const Ref<NSView> &view) { mStickyView = view; }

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
    bool clickedOnChevron() const { return mClickedOnChevron; }

private:
    NSView *webViewTarget();
    LocationMapMarker *markerUnder(NSPoint point) const;
    void startMarkerPress(NSPoint point);
    bool pressChevron(LocationMapMarker *marker, NSPoint point);
    void performPhotoClickForActiveMarker();
    void dropActiveMarker(NSPoint point);
    void reportMove();
    LocationMapMarker *markerForPlace(const Ref<NSDictionary> &place) const;
    void checkZoom();
    void recomputeMarkerGroups();
    void releaseInMarkerGroup(bool twice);
    void createMarkerGroupFromMarkers(const Ref<NSArray> &sorted);
    void drawTracksInRect(NSRect rect);
    void drawActiveGroup();
    void layOutVisibleMarkers();
    void drawMarkers();
    void drawPlacard();
    void drawNavBar();
    // The offline screen's text attributes (title, message, attribution, terms link).
    void makeTextAttributes();
    void drawOfflineScreen();
    CGFloat pixelRadius(LocationMapMarker *marker, NSPoint pixel) const;
    bool hiddenByMomentaryMarker(const LocationMapMarker *marker) const;

    GoogleMapWebView *mMapView = nullptr;
    LocationMapOverlayOwner *mOwner = nullptr;
    bool mMapIsLoading = false, mNetworkAvailable = true, mSearchInProgress = false;
    bool mDrawingDisabled = false, mDraggingDisabled = false, mPreventsEmptySelection = false;
    bool mSupportScrollWheel = false;
    float mRegionHighlightRadius = 25.0f, mRegionLineWidth = 4.0f;
    bool mDoubleClickGoesToDelegate = false;
    Ref<NSMutableArray> mMarkers;
    NSRect mCurrentMapBounds{};
    Ref<NSMutableDictionary> mMapNameDict;
    // The timer that asks for the map centre's name (none here starts one).
    Ref<NSTimer> mMapNameLookupTimer;
    bool mIsNamedMap = false;
    Ref<NSMutableArray> mMarkerGroups;
    LocationMapMarkerGroup *mActiveMarkerGroup = nullptr;
    bool mMarkerGroupsNeedUpdate = false, mClickedInMarkerGroup = false;
    Ref<NSMutableArray> mTrackpoints;
    Ref<NSBezierPath> mTrackPath;
    NSPoint mTrackDropPoint{FLT_MAX, FLT_MAX};
    std::mutex mResourceCounterLock;
    int mResourceCounter = 0;
    Ref<NSMutableArray> mVisibleMarkers = NSMutableArray::array();
    std::vector<NSPoint> mVisiblePositions;
    LocationMapMarker *mSelectedMarker = nullptr, *mHoverMarker = nullptr, *mActiveMarker = nullptr;
    LocationMapMarker *mSkimmingMarker = nullptr;
    Ref<NSTimer> mZoomTimer, mClickDelayTimer, mAnimator;
    Ref<NSMutableArray> mAnimationFrames;
    NSPoint mMarkerMouseDownPoint{}, mMarkerMouseDownOffset{}, mMarkerMouseDraggedPoint{};
    bool mMarkerMouseDownIsOnHandle = false, mMarkerWasMoved = false, mClickedOnChevron = false;
    bool mPinDraggingDisabled = false, mPreventSelection = false;
    NSView *mWebViewTarget = nullptr;
    bool mInGesture = false;
    float mAccumulatedZoomInGesture = 0;
    int mLastZoomInGesture = 0, mZoomInGestureTrigger = 0, mZoomOutGestureTrigger = 0;
    bool mPhotoDrawingEnabled = false, mDisablePlaces = true;
    Ref<NSAttributedString> mPlacesText, mTerrainText, mHybridText, mSatelliteText;
    NSRect mPlacesRect{}, mTerrainRect{}, mHybridRect{}, mSatelliteRect{};
    bool mShowNavBar = false, mMouseInside = false;
    NSTrackingRectTag mTrackingTag = 0;
    Ref<NSView> mStickyView;
    Ref<NSDictionary> mMessageTitleFontAttributes, mMessageBodyFontAttributes, mTermsAttributes, mTermsURLAttributes;
    // The offline screen's map picture and credit badge, loaded on first use.
    Ref<NSImage> mOfflineMap, mGoogle;
};
