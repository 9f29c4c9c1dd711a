// LocationPicker: the small floating map that opens next to the library's
// search field for a search by place. The user pans and zooms the map, and
// the visible area becomes the search area; the photos of the album being
// filtered show as red dots, and a hidden second map pre-loads the tiles of
// the zoom levels around the centre.
#pragma once

#include "Location/GoogleMapWebView.h"
#include "Location/MapTileCache.h"

#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSWindow.h"

#include <memory>

class KRPhotoList;
class LocationPicker;

inline constexpr NSStringConstant kKRProximitySearchChanged{"KRProximitySearchChanged"};

// The one the search area is reported to.
class LocationPickerTarget {
public:
    virtual ~LocationPickerTarget() = default;
    virtual void searchAreaChanged(LocationPicker *picker) = 0;
    // The photos shown as dots (not owned); null for none.
    virtual KRPhotoList *filterAlbum() { return nullptr; }
};

// The popup's window: it can become key but not main, and no view inside takes the keyboard.
class LocationSearchWindow : public NSWindow {
    KR_DECLARE_CLASS(LocationSearchWindow, NSWindow)
public:
    LocationSearchWindow() = default;
    explicit LocationSearchWindow(NSRect contentRect);
    // Below the rectangle (screen coordinates) with the pointer at the top
    // edge, or above it when there is no room, the pointer kept on the anchor.
    void showAtRect(NSRect rect);
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
    bool makeFirstResponder(NSResponder *responder) override;
    void resignKeyWindow() override {}
};

// The dark rounded panel with its pointer.
class LocationSearchView : public NSView {
    KR_DECLARE_CLASS(LocationSearchView, NSView)
public:
    LocationSearchView() = default;
    explicit LocationSearchView(NSRect frame) : NSView(frame) {}
    void setPointerTip(NSPoint tip) { mPointerTip = tip; }
    NSPoint pointerTip() const { return mPointerTip; }
    void drawRect(NSRect dirtyRect) override;

private:
    NSPoint mPointerTip{};
};

// The mouse over the map: presses tell the cancel target, drags move the map
// and report the new area on release; the photos' dots and the loading veil.
class LocationSearchOverlay : public NSView {
    KR_DECLARE_CLASS(LocationSearchOverlay, NSView)
public:
    LocationSearchOverlay() = default;
    LocationSearchOverlay(NSRect frame, LocationPicker *owner);
    void setTarget(NSObject *target) { mTarget = target; }
    void setAction(SEL action) { mAction = action; }
    void mouseDown(NSEvent *event) override;
    void mouseDragged(NSEvent *event) override;
    void mouseUp(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;
    NSProgressIndicator *progress() const { return mProgress.get(); }

private:
    NSView *webViewTarget();
    SEL mAction;
    NSObject *mTarget = nullptr;
    LocationPicker *mOwner = nullptr;
    bool mUpdateOwner = false;
    NSView *mWebViewTarget = nullptr;
    Ref<NSProgressIndicator> mProgress;
};

// A photo's picture scaled into the view.
class LocationEventPhotoView : public NSView {
    KR_DECLARE_CLASS(LocationEventPhotoView, NSView)
public:
    LocationEventPhotoView() = default;
    explicit LocationEventPhotoView(NSRect frame) : NSView(frame) {}
    bool isFlipped() const override { return true; }
    void setImage(CGImageRef image) { mImage = image; }
    void drawRect(NSRect dirtyRect) override;

private:
    CGImageRef mImage = nullptr;
};

class LocationPicker : public NSObject {
    KR_DECLARE_CLASS(LocationPicker, NSObject)
public:
    // Over the visible and the tile-caching map pages (the gazetteer's map page when none).
    explicit LocationPicker(std::shared_ptr<ScriptPage> page = nullptr, std::shared_ptr<ScriptPage> cachePage = nullptr);
    ~LocationPicker() override;
    static Ref<LocationPicker> sharedPicker();

    void showAtRect(NSRect rect, LocationPickerTarget *target, NSObject *cancelTarget, SEL cancelAction);
    void hide();
    bool isVisible() const { return mVisible; }
    bool isLoading() const { return mLoading; }
    void setLoading(bool loading);
    GoogleMapWebView *mapView() const { return mMapView.get(); }
    GoogleMapWebView *webView() const { return mMapView.get(); }
    GoogleMapWebView *cacheView() const { return mMapCache->view(); }
    LocationSearchWindow *window() const { return mWindow.get(); }
    NSSlider *slider() const { return mSlider.get(); }
    LocationSearchOverlay *trackingOverlay() const { return mTrackingOverlay.get(); }
    NSRect mapRect() const { return mMapRect; }
    KRPhotoList *filterAlbum() const { return mTarget ? mTarget->filterAlbum() : nullptr; }

    void refreshCacheForMapView();
    void refreshCacheForMapViewCenteringOnLatitude(float latitude, float longitude);
    void invalidateMapCacheTimer();
    bool isCaching() const { return mMapCache->isRunning(); }
    void searchAreaZoomed(const id &sender);
    void performSearchAreaChangeAction(const id &sender);
    void _updatePickerFromSearch(const Ref<NSDictionary> &userInfo);
    // The map's zoom after a search answer of that accuracy.
    static int zoomLevelForAccuracy(int accuracy);

private:
    void centerMapAfterLoading(NSTimer *timer);

    Ref<LocationSearchWindow> mWindow;
    LocationPickerTarget *mTarget = nullptr;
    Ref<NSSlider> mSlider;
    Ref<NSTimer> mSliderTimer;
    Ref<GoogleMapWebView> mMapView;
    Ref<NSImageView> mMapViewArt;
    std::unique_ptr<MapTileCache> mMapCache;
    Ref<NSTimer> mCenterTimer, mZoomTimer;
    Ref<LocationSearchOverlay> mTrackingOverlay;
    NSSize mMapSize = {290, 290};
    NSRect mMapRect{};
    bool mVisible = false, mLoading = false;
    id mSearchObserver;
};
