#include "Location/KRMapZoomControl.h"

#include "Location/GoogleMapWebView.h"
#include "Location/LocationMapOverlay.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

KR_DEFINE_CLASS(KRMapZoomControl, NSControl)

KRMapZoomControl::KRMapZoomControl(NSRect frame)
    : NSControl(frame), mBackground(NSImage::imageNamed("location_mapZoomSlider.png"_ns)),
      mKnob(NSImage::imageNamed("location_mapZoomThumb.png"_ns)) {
    if (mBackground) {
        const NSSize size = mBackground->size();
        setFrame(NSMakeRect(frame.origin.x, frame.origin.y + frame.size.height - size.height, size.width, size.height));
    }
    if (mKnob) mKnobBounds = NSMakeRect(0, 0, mKnob->size().width, mKnob->size().height);
    setCurrentValue(9);
}

KRMapZoomControl::~KRMapZoomControl() = default;

void KRMapZoomControl::setMapView(GoogleMapWebView *map) { mMapView = map; }
GoogleMapWebView *KRMapZoomControl::mapView() const { return mMapView.get(); }
void KRMapZoomControl::setMapOverlay(LocationMapOverlay *overlay) { mMapOverlay = overlay; }
LocationMapOverlay *KRMapZoomControl::mapOverlay() const { return mMapOverlay.get(); }

void KRMapZoomControl::drawRect(NSRect dirtyRect) {
    NSGraphicsContext::saveGraphicsState();
    CGContextRef context = NSGraphicsContext::currentContext()->graphicsPort();
    CGContextSetShadow(context, CGSizeMake(0, -2), 5);
    CGContextBeginTransparencyLayer(context, nullptr);
    if (mBackground) mBackground->drawInRect(dirtyRect, dirtyRect, NSCompositeSourceOver, 1);
    if (mKnob) mKnob->drawInRect(mKnobRect, mKnobBounds, NSCompositeSourceOver, 1);
    CGContextEndTransparencyLayer(context);
    NSGraphicsContext::restoreGraphicsState();
}

void KRMapZoomControl::setCurrentValue(float value) {
    mCurrentValue = value <= mMinValue ? mMinValue : value >= mMaxValue ? mMaxValue : value;
    setFloatValue(mCurrentValue);
    const float thumbWidth = float(mKnobBounds.size.width);
    mKnobRect = NSMakeRect(15 + 31.0 / 2 - thumbWidth / 2, _trackPointForValue(mCurrentValue), mKnobBounds.size.width,
                           mKnobBounds.size.height);
}

float KRMapZoomControl::_trackPointForValue(float value) const {
    return (value - mMinValue) * float(mKnobBounds.size.height) + float(mTrackRect.origin.y);
}

float KRMapZoomControl::_valueForTrackPoint(float y) const {
    const float value =
        (y - float(mTrackRect.origin.y)) / float(mTrackRect.size.height) * (mMaxValue - mMinValue) + mMinValue;
    return mWholeNumbersOnly ? std::floor(value + 0.5f) : value;
}

void KRMapZoomControl::_adjustValueByMovingKnob(float y) {
    setCurrentValue(_valueForTrackPoint(y));
    setNeedsDisplay(true);
}

void KRMapZoomControl::mouseDown(NSEvent *event) {
    mIsChanging = true;
    if (!isEnabled()) return;
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    GoogleMapWebView *map = mMapView.get();
    struct Pan {
        NSRect rect;
        int x, y;
    };
    for (const Pan &pan : {Pan{mPanRightRect, -1, 0}, Pan{mPanLeftRect, 1, 0}, Pan{mPanDownRect, 0, -1},
                           Pan{mPanUpRect, 0, 1}})
        if (NSPointInRect(p, pan.rect)) {
            if (map) map->panDirectionX(pan.x, pan.y);
            return;
        }
    if (NSPointInRect(p, mSnapBackRect)) {
        if (map) {
            const NSPoint centre = map->getCenter();  // x longitude, y latitude
            map->panToLatitude(float(centre.y), float(centre.x));
        }
    } else if (NSPointInRect(p, mZoomInRect)) {
        zoomBy(1);
    } else if (NSPointInRect(p, mZoomOutRect)) {
        zoomBy(-1);
    } else if (NSPointInRect(p, mTrackRect)) {
        trackKnob(p);
    }
}

void KRMapZoomControl::zoomBy(int step) {
    GoogleMapWebView *map = mMapView.get();
    if (!map) return;
    const int zoom = map->getZoom();
    if (step > 0 ? zoom >= 17 : zoom < 3) return;
    setCurrentValue(float(zoom + step));
    if (step > 0) map->zoomIn(nullptr);
    else map->zoomOut(nullptr);
    setNeedsDisplay(true);
}

void KRMapZoomControl::trackKnob(NSPoint down) {
    // Grabbed by the thumb, the thumb keeps its place under the pointer.
    mKnobOffset = NSPointInRect(down, mKnobRect) ? float(down.y - NSMidY(mKnobRect)) : 0;
    float lastY = float(down.y) - mKnobOffset;
    _adjustValueByMovingKnob(lastY);
    for (;;) {
        Ref<NSEvent> e = NSApplication::sharedApplication()->nextEventMatchingMask(
            NSLeftMouseDraggedMask | NSLeftMouseUpMask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
        if (!e || !window()) break;
        const float y = float(convertPoint(e->locationInWindow(), nullptr).y) - mKnobOffset;
        if (y != lastY) {
            lastY = y;
            _adjustValueByMovingKnob(y);
        }
        if (e->type() == NSLeftMouseUp) break;
        displayIfNeeded();
    }
    mIsChanging = false;
    if (GoogleMapWebView *map = mMapView.get()) map->setZoomLevel(int(mCurrentValue));
}
