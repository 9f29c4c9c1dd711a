// KRMapViewFlip: the flip panel of things that have a place. Besides the
// flip it carries a location field with a drop-down list of matching
// places, a map with markers of the items' places, map-style and zoom
// buttons, a clear button for the location, and a placeholder shown instead
// of the map when there is nothing to show. Subclasses name the location
// field, the field that seeds it, the library, the item's key and the
// completion source, and ask the map to mark photos or an event.
//
// FlipMapToolbarView: the bar behind the map's buttons, "flip-map-bar-N"
// stretched over its bounds.
#pragma once

#include "ui/controls/EtchedText.h"
#include "ui/hud/HUDHost.h"
#include "ui/hud/drawing/KRStretchableImage.h"
#include "ui/hud/flip/KRViewFlip.h"

#include "platform/AppKit/NSButton.h"

class KRPhotoList;

class KRMapViewFlip : public KRViewFlip {
    KR_DECLARE_CLASS(KRMapViewFlip, KRViewFlip)
public:
    KRMapViewFlip() = default;
    ~KRMapViewFlip() override;

    // -- What the subclass names --
    virtual HUDLocationTextField *locationTextField() { return nullptr; }
    virtual NSView *parseField() { return nullptr; }
    virtual KRLibraryStore *currentDB() { return nullptr; }
    virtual uint32_t currentKey() { return 0; }
    virtual int locationCompletionType() { return 0; }
    // The photos a chosen place goes to; the caller owns the list.
    virtual KRPhotoList *photosForLocationCompletion() { return nullptr; }

    // -- The map --
    bool markLocationsFromPhotoList(KRPhotoList *photos);
    bool markLocationFromEvent(KRRoll *event);
    bool addPlacesToMap(const Ref<NSArray> &places, bool manuallyAssigned);
    void updateForLocation(bool hasPlace);
    void updateCompletion();
    bool busyWithCompletion() const { return _locationCompletionWindow != nullptr; }
    void initializeWebState();

    // -- Actions --
    void zoomInClicked(const id &sender) { zoomBy(1); }
    void zoomOutClicked(const id &sender) { zoomBy(-1); }
    void zoomMapAtPoint(const id &sender);
    void useTerrain(const id &sender);
    void useHybrid(const id &sender);
    void useSatellite(const id &sender);
    void showPlacesClicked();
    void switchToPlaces(const id &sender) { showPlacesClicked(); }
    void mapLoaded(const id &sender) { updateUI(); }
    void clearLocation(const id &sender);

    // -- The location field's delegate --
    void controlTextDidChange(NSNotification *notification) override;
    bool controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) override;
    void downArrowForTextField(NSTextField *field);
    bool controlTextShouldEndEditing(NSControl *control, const id &fieldEditor);
    void controlTextDidEndEditing(NSNotification *notification) override;
    void completionMenuShouldHide(const id &sender);
    // "LocationInfoChanged": the fields end editing; a visible panel refreshes.
    void updateFromLocationChange(NSNotification *notification);
    // "SkimmingPhotoWithLocation": the overlay marks the place for a moment.
    void _showSkimmedPhotoLocation(NSNotification *notification);

    // -- Overrides --
    void animationCompleted() override;
    void animationOutCompleted() override {}
    void closeWithSave(bool save) override;
    // Load time: the parse field, the clear button, the map buttons and the
    // place-change observer.
    void awakeFromNib() override;

    // -- Outlets (set by the panel's builder) --
    void setLocationMapView(HUDMapView *map) { _locationMapView = map; }
    HUDMapView *locationMapView() const { return _locationMapView.get(); }
    void setLocationMapOverlay(HUDMapOverlay *overlay) { _locationMapOverlay = overlay; }
    HUDMapOverlay *locationMapOverlay() const { return _locationMapOverlay.get(); }
    void setPlaceholderMap(NSView *view) { _placeholderMap = view; }
    NSView *placeholderMap() const { return _placeholderMap.get(); }
    void setLocationClearButton(NSButton *button) { _locationClearButton = button; }
    NSButton *locationClearButton() const { return _locationClearButton.get(); }
    void setZoomButtons(NSButton *plus, NSButton *minus) { _plusButton = plus, _minusButton = minus; }
    void setPlacesLabel(EtchedText *label);
    void setStyleButtons(NSButton *terrain, NSButton *hybrid, NSButton *satellite);
    NSButton *terrainButton() const { return _terrainButton.get(); }
    NSButton *hybridButton() const { return _hybridButton.get(); }
    NSButton *satelliteButton() const { return _satelliteButton.get(); }

    // -- State --
    NSPoint centerPoint() const { return _centerPoint; }
    bool mapNeedsData() const { return mMapNeedsData; }
    NSRect mapCorners() const { return mMapCorners; }
    HUDLocationCompletionMenu *locationCompletion() const { return _locationCompletion.get(); }
    NSWindow *locationCompletionWindow() const { return _locationCompletionWindow.get(); }
    NSObject *locationData() const { return mLocationData.get(); }

private:
    void zoomBy(int delta);
    void useStyle(NSButton *clicked, NSButton *other1, NSButton *other2, void (HUDMapView::*style)(const id &));
    void showCompletionList(HUDLocationTextField *field);
    void setUpMapButtons();
    void observeSkimming();

    id mLocationData;
    Ref<HUDLocationCompletionMenu> _locationCompletion;
    Ref<NSWindow> _locationCompletionWindow;
    NSPoint _centerPoint = NSZeroPoint;
    KRWeak<NSView> _placeholderMap;
    KRWeak<HUDMapOverlay> _locationMapOverlay;
    KRWeak<HUDMapView> _locationMapView;
    Ref<NSButton> _locationClearButton;
    KRWeak<NSButton> _plusButton, _minusButton;
    KRWeak<EtchedText> _placesLabel;
    KRWeak<NSButton> _terrainButton, _hybridButton, _satelliteButton;
    bool mMapNeedsData = false;
    NSRect mMapCorners = NSZeroRect;
    id mLocationObserver, mSkimmingObserver;
};

class FlipMapToolbarView : public NSView {
    KR_DECLARE_CLASS(FlipMapToolbarView, NSView)
public:
    FlipMapToolbarView() : FlipMapToolbarView(NSZeroRect) {}
    explicit FlipMapToolbarView(NSRect frame);
    void drawRect(NSRect dirtyRect) override;

private:
    Ref<KRStretchableImage> bgImage;
};
