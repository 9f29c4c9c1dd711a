// KRMapZoomControl: the image-drawn zoom and pan control that sits over a
// web map: an upright slider whose thumb shows the zoom level, a zoom-in and
// a zoom-out button at its ends, four pan arrows and a snap-back button above
// it. Clicks in its fixed rectangles (control coordinates, y up) become calls
// on the map view; a drag of the thumb sets the map's level when the mouse
// goes up. A window layout makes it by class name and connects its two
// outlets, the map view and the map overlay.
#pragma once

#include "platform/AppKit/NSControl.h"
#include "platform/Foundation/KRWeak.h"

class GoogleMapWebView;
class LocationMapOverlay;
class NSEvent;
class NSImage;

class KRMapZoomControl : public NSControl {
    KR_DECLARE_CLASS(KRMapZoomControl, NSControl)
public:
    KRMapZoomControl() : KRMapZoomControl(NSZeroRect) {}
    // Sized to the slider art, the given frame's top edge kept; the value 9.
    explicit KRMapZoomControl(NSRect frame);
    ~KRMapZoomControl() override;

    // The panel and the thumb, under a shadow, in one transparency layer.
    void drawRect(NSRect dirtyRect) override;
    bool isOpaque() const override { return false; }
    bool isChanging() const { return mIsChanging; }
    bool isContinuous() const { return mIsContinuous; }
    void setIsContinuous(bool flag) { mIsContinuous = flag; }
    void parentViewWillResize() {}
    void parentViewDidResize() {}

    // Clamped to [2, 16]; the thumb moves to the value's track point. The
    // control's floatValue() reads it.
    void setCurrentValue(float value);
    // (value - minimum) times the thumb's height, above the track's foot.
    float _trackPointForValue(float value) const;
    // The share of the track's height over the range, rounded half up to a whole level.
    float _valueForTrackPoint(float y) const;
    void _adjustValueByMovingKnob(float y);
    // Pans, snaps back, zooms by a level, or drags the thumb (see the rectangles).
    void mouseDown(NSEvent *event) override;

    NSRect knobRect() const { return mKnobRect; }
    NSRect trackRect() const { return mTrackRect; }
    NSRect zoomInRect() const { return mZoomInRect; }
    NSRect zoomOutRect() const { return mZoomOutRect; }
    NSRect panLeftRect() const { return mPanLeftRect; }
    NSRect panRightRect() const { return mPanRightRect; }
    NSRect panUpRect() const { return mPanUpRect; }
    NSRect panDownRect() const { return mPanDownRect; }
    NSRect snapBackRect() const { return mSnapBackRect; }

    // -- Outlets (not retained)
    void setMapView(GoogleMapWebView *map);
    GoogleMapWebView *mapView() const;
    void setMapOverlay(LocationMapOverlay *overlay);
    LocationMapOverlay *mapOverlay() const;

private:
    // Zoom-in (+1) and zoom-out (-1) buttons: the map moves a level within 2...17.
    void zoomBy(int step);
    // The thumb follows the pointer until the mouse goes up; then the map takes the level.
    void trackKnob(NSPoint down);

    Ref<NSImage> mBackground, mKnob;
    NSRect mTrackRect{{15, 23}, {31, 135}};
    NSRect mKnobBounds{};
    NSRect mKnobRect{};
    NSRect mZoomInRect{{23, 159}, {17, 18}};
    NSRect mZoomOutRect{{23, 4}, {17, 18}};
    NSRect mPanLeftRect{{3, 205}, {17, 18}};
    NSRect mPanRightRect{{43, 205}, {17, 18}};
    NSRect mPanUpRect{{23, 225}, {17, 18}};
    NSRect mPanDownRect{{23, 185}, {17, 18}};
    NSRect mSnapBackRect{{23, 205}, {17, 18}};
    float mCurrentValue = 9, mMinValue = 2, mMaxValue = 16;
    bool mIsChanging = false, mIsContinuous = true, mWholeNumbersOnly = true;
    float mKnobOffset = 0;
    KRWeak<GoogleMapWebView> mMapView;
    KRWeak<LocationMapOverlay> mMapOverlay;
};
