// The input half of the map overlay: presses, drags and releases select pins,
// move them and resize their circles; presses on no pin reach the map page;
// the wheel and pinches pan and zoom the map.
#include "Location/GoogleMapWebView.h"
#include "Location/LocationMapMarkerGroup.h"
#include "Location/LocationMapOverlay.h"

#include "Utils/PlaceGeometry.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cmath>

namespace {

constexpr CGFloat kDropDistance = 3;

bool isDoubleClick(NSEvent *event) { return event && event->clickCount() == 2; }

bool showsMarkerRegions() { return NSUserDefaults::standardUserDefaults()->boolForKey("ShowMapMarkerRegions"_ns); }

}  // namespace

NSView *LocationMapOverlay::webViewTarget() {
    if (!mWebViewTarget && mMapView) {
        NSView *view = mMapView;
        while (view->subviews()->count() > 0) view = kr_cast<NSView>(view->subviews()->objectAtIndex(0)).get();
        mWebViewTarget = view;
    }
    return mWebViewTarget;
}

// The last pin whose head or handle holds the point, or whose placard does while it is selected.
LocationMapMarker *LocationMapOverlay::markerUnder(NSPoint point) const {
    for (NSUInteger i = mMarkers ? mMarkers->count() : 0; i-- > 0;) {
        auto *marker = kr_cast<LocationMapMarker>(mMarkers->objectAtIndex(i)).get();
        if (NSMouseInRect(point, marker->hitRect(), false) || NSMouseInRect(point, marker->handleRect(), false) ||
            (marker == mSelectedMarker && NSMouseInRect(point, marker->placardRect(), false)))
            return marker;
    }
    return nullptr;
}

void LocationMapOverlay::startMarkerPress(NSPoint point) {
    const NSRect hit = mActiveMarker->hitRect();
    mMarkerMouseDownPoint = point;
    mMarkerMouseDownOffset = NSMakePoint(point.x - (hit.origin.x + hit.size.width / 2), point.y - hit.origin.y);
}

// A press on a pin's placard chevron is kept for the release and shown pressed at once.
bool LocationMapOverlay::pressChevron(LocationMapMarker *marker, NSPoint point) {
    if (!NSMouseInRect(point, marker->chevronRect(), false)) return false;
    mClickedOnChevron = true;
    display();
    return true;
}

// The chevron opens the pin's photos; the placard closes.
void LocationMapOverlay::performPhotoClickForActiveMarker() {
    if (mOwner && mActiveMarker) mOwner->showPhotosForMarker(mActiveMarker);
    clearSelectedMarker();
}

void LocationMapOverlay::mouseDown(NSEvent *event) {
    if (mMapView) mMapView->invalidateMapCacheTimer();
    const NSPoint point = convertPoint(event->locationInWindow(), nullptr);
    const bool twice = isDoubleClick(event);
    mActiveMarker = nullptr;
    mClickedOnChevron = mMarkerMouseDownIsOnHandle = false;
    bool handled = false;
    if (mHoverMarker) {
        mActiveMarker = mHoverMarker;
        if (twice && mOwner) mOwner->doubleClickedMapMarkerAtIndex(NSNumber::numberWithInt(mActiveMarker->index()));
        handled = twice || pressChevron(mHoverMarker, point);
    }
    mHoverMarker = nullptr;
    if (!mDraggingDisabled && !mClickedOnChevron) NSCursor::openHandCursor()->set();
    if (!handled && mSelectedMarker &&
        (twice || pressChevron(mSelectedMarker, point) || NSMouseInRect(point, mSelectedMarker->hitRect(), false) ||
         NSMouseInRect(point, mSelectedMarker->placardRect(), false))) {
        mActiveMarker = mSelectedMarker;
        if (twice && mOwner) mOwner->doubleClickedMapMarkerAtIndex(NSNumber::numberWithInt(mActiveMarker->index()));
        handled = true;
    }
    if (handled) {
        startMarkerPress(point);
    } else if (LocationMapMarker *hit = markerUnder(point)) {
        mActiveMarker = hit;
        mMarkerMouseDownIsOnHandle = NSMouseInRect(point, hit->handleRect(), false);
        if (twice && mOwner) mOwner->doubleClickedMapMarkerAtIndex(NSNumber::numberWithInt(hit->index()));
        if (mMarkerMouseDownIsOnHandle && mMapView) {
            mMarkerMouseDownPoint = mMapView->getPixelLocationForCoordinates(hit->location());
            mMarkerMouseDownOffset = NSZeroPoint;
        } else {
            startMarkerPress(point);
        }
    } else {
        if (mSelectedMarker && !mPreventsEmptySelection) clearSelectedMarker();
        mClickedInMarkerGroup = mActiveMarkerGroup && NSMouseInRect(point, mActiveMarkerGroup->boundingRect(), false);
        if (mClickedInMarkerGroup) return;
        if (twice) {
            if (!showsMarkerRegions() && mMapView && mMapView->getZoom() <= 17 && mOwner)
                mOwner->zoomMapAtPoint(NSStringFromPoint(point));
            return;
        }
        if (!mActiveMarker) {
            if (NSView *map = webViewTarget()) map->mouseDown(event);
            return;
        }
    }
    mMarkerMouseDraggedPoint = mMarkerMouseDownPoint;
}

void LocationMapOverlay::mouseDragged(NSEvent *event) {
    if (mDraggingDisabled) return;
    if (!mActiveMarker) {
        if (NSView *map = webViewTarget()) map->mouseDragged(event);
        setNeedsDisplay(true);  // the pins follow the map
        return;
    }
    if (mPinDraggingDisabled || !mMapView) return;
    mMarkerWasMoved = true;
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    const NSPoint target = NSMakePoint(p.x - mMarkerMouseDownOffset.x, p.y - mMarkerMouseDownOffset.y);
    const NSSize size = bounds().size;
    double dx = 0, dy = 0;
    if (target.x > size.width && target.x > mMarkerMouseDraggedPoint.x) dx = size.width - target.x;
    else if (target.x < 0 && target.x < mMarkerMouseDraggedPoint.x) dx = -target.x;
    if (target.y > size.height && target.y > mMarkerMouseDraggedPoint.y) dy = target.y - size.height;
    else if (target.y < 0 && target.y < mMarkerMouseDraggedPoint.y) dy = target.y;
    if (int(dx) || int(dy)) mMapView->panByX(int(dx), int(dy));
    mMarkerMouseDraggedPoint = target;
    const NSPoint coordinate = mMapView->getCoordinatesForPixelLocation(target);
    if (mMarkerMouseDownIsOnHandle) {
        const NSPoint at = mActiveMarker->location();
        mActiveMarker->setRadius(float(PlaceDistanceMiles(at.y, at.x, coordinate.y, coordinate.x)));
    } else {
        mActiveMarker->setMomentaryLocation(coordinate);
    }
    setNeedsDisplay(true);
}

void LocationMapOverlay::dropActiveMarker(NSPoint point) {
    const bool moved = std::fabs(point.x - mMarkerMouseDownPoint.x) > kDropDistance ||
                       std::fabs(point.y - mMarkerMouseDownPoint.y) > kDropDistance;
    const bool dropped = !mDraggingDisabled && !mPinDraggingDisabled && moved && mMapView;
    if (dropped)
        mActiveMarker->setLocation(mMapView->getCoordinatesForPixelLocation(
            NSMakePoint(point.x - mMarkerMouseDownOffset.x, point.y - mMarkerMouseDownOffset.y)));
    else
        mActiveMarker->setMomentaryLocation(mActiveMarker->location());
    if (!mOwner) return;
    mOwner->clickedMapMarkerAtIndex(NSNumber::numberWithInt(mActiveMarker->index()));
    mOwner->clickedMapMarker(mActiveMarker);
    if (dropped) mOwner->takeNewLocationFromMapMarker(mActiveMarker);
}

void LocationMapOverlay::reportMove() {
    if (!mMarkerWasMoved || !mActiveMarker) return;
    mMarkerWasMoved = false;
    const NSPoint at = mActiveMarker->location();
    auto place = NSMutableDictionary::dictionary();
    place->setObject(NSNumber::numberWithFloat(float(at.y)), "latitude"_ns);
    place->setObject(NSNumber::numberWithFloat(float(at.x)), "longitude"_ns);
    place->setObject(NSNumber::numberWithFloat(mActiveMarker->radius()), "radius"_ns);
    if (mOwner) mOwner->markerWasMoved(place);
}

void LocationMapOverlay::mouseUp(NSEvent *event) {
    if (mMapView) mMapView->refreshCacheForMapView();
    if (!mDraggingDisabled) NSCursor::arrowCursor()->set();
    if (mClickedOnChevron) {
        performPhotoClickForActiveMarker();
        mClickedOnChevron = false;
        return;
    }
    if (mClickedInMarkerGroup && mActiveMarkerGroup) return releaseInMarkerGroup(isDoubleClick(event));
    if (!mActiveMarker) return;
    Ref<LocationMapMarker> active(mActiveMarker);
    if (mActiveMarker != mSelectedMarker && !mPreventSelection) {
        if (mSelectedMarker) mSelectedMarker->setSelected(false), mSelectedMarker->setDrawPhoto(false);
        mSelectedMarker = mActiveMarker;
        mSelectedMarker->setSelected(true);
        if (mPhotoDrawingEnabled) mSelectedMarker->setDrawPhoto(true);
        if (mOwner) mOwner->selectedMapMarkerDidChange(mSelectedMarker);
    } else if (mActiveMarker == mSelectedMarker && mPinDraggingDisabled) {
        clearSelectedMarker();  // clears the active marker too: the release still belongs to it
        mHoverMarker = active.get();
    }
    mActiveMarker = active.get();
    if (!mMarkerMouseDownIsOnHandle) dropActiveMarker(convertPoint(event->locationInWindow(), nullptr));
    setNeedsDisplay(true);
    reportMove();
    if (mOwner) mOwner->updateStatus();
    if (NSView *map = webViewTarget()) map->mouseUp(event);
    mActiveMarker = nullptr;
}

// A double click sends the group's pins for the detail view at once; a
// single click waits half a second (a double click may still come), then
// centres the map on the group and sends its pins to be zoomed on.
void LocationMapOverlay::releaseInMarkerGroup(bool twice) {
    if (mClickDelayTimer) mClickDelayTimer->invalidate();
    mClickDelayTimer = nullptr;
    Ref<NSArray> markers = NSArray::arrayWithArray(mActiveMarkerGroup->markers());
    if (twice) {
        if (mOwner) mOwner->switchToDetailViewForMarkers(markers);
        return;
    }
    const NSRect box = mActiveMarkerGroup->boundingRect();
    mClickDelayTimer = NSTimer::scheduledTimerWithTimeInterval(0.5, false, [this, markers, box](NSTimer *) {
        mClickDelayTimer = nullptr;
        if (mMapView) {
            const NSPoint centre = mMapView->getCoordinatesForPixelLocation(NSMakePoint(NSMidX(box), NSMidY(box)));
            mMapView->setCenterLatitude(float(centre.y), float(centre.x));
        }
        mActiveMarkerGroup = nullptr;
        if (mOwner) mOwner->zoomMapOnMarkers(markers);
    });
}

void LocationMapOverlay::mouseMoved(NSEvent *event) {
    const NSPoint point = convertPoint(event->locationInWindow(), nullptr);
    mActiveMarkerGroup = nullptr;
    if (mPhotoDrawingEnabled && mSelectedMarker) {
        // The selected pin's photo placard keeps the pointer: no other pin is
        // hovered meanwhile. Over its photo strip the photo follows the pointer.
        const NSRect strip = mSelectedMarker->photoRect();
        if (NSMouseInRect(point, strip, false)) {
            mSelectedMarker->setSkimmableImageAtPoint(float(point.x - strip.origin.x));
        } else {
            mSelectedMarker->setDrawOverMagnify(NSMouseInRect(point, mSelectedMarker->magnifyRect(), false));
            mSelectedMarker->setSkimmableImageAtPoint(0);
        }
        setNeedsDisplay(true);
        return;
    }
    for (NSUInteger i = 0; showsMarkerRegions() && mMarkerGroups && i < mMarkerGroups->count() && !mActiveMarkerGroup; ++i) {
        auto group = kr_cast<LocationMapMarkerGroup>(mMarkerGroups->objectAtIndex(i));
        if (NSMouseInRect(point, group->boundingRect(), false)) mActiveMarkerGroup = group.get();
    }
    if (mHoverMarker && !NSMouseInRect(point, mHoverMarker->tooltipRect(), false) &&
        !NSMouseInRect(point, mHoverMarker->overlapRect(), false))
        mHoverMarker = nullptr;
    if (!mHoverMarker) {
        LocationMapMarker *candidate = nullptr;
        int bestX = 0, bestY = 0;
        for (NSUInteger i = mMarkers ? mMarkers->count() : 0; i-- > 0;) {
            auto *marker = kr_cast<LocationMapMarker>(mMarkers->objectAtIndex(i)).get();
            const NSRect overlap = marker->overlapRect();
            if (!NSMouseInRect(point, overlap, false)) continue;
            const int x = int(std::fabs(point.x - NSMidX(overlap))), y = int(std::fabs(point.y - NSMidY(overlap)));
            if (!candidate || (x < bestX && y < bestY)) candidate = marker, bestX = x, bestY = y;
        }
        mHoverMarker = candidate;
    }
    setNeedsDisplay(true);
}

void LocationMapOverlay::scrollWheel(NSEvent *event) {
    if (NSApp && !NSApp->isActive()) return;
    if (mInGesture) {
        if (mMapView) mMapView->panByX(int(5 * event->deltaX()), int(5 * event->deltaY()));
        return;
    }
    if (!mSupportScrollWheel) return;
    watchForZoomEnd();
    NSView::scrollWheel(event);
}

void LocationMapOverlay::beginGesture() {
    mInGesture = true;
    mLastZoomInGesture = 0;
    const int zoom = mMapView ? mMapView->getZoom() : 0;
    mAccumulatedZoomInGesture = float(zoom);
    mZoomInGestureTrigger = mZoomOutGestureTrigger = zoom;
}

void LocationMapOverlay::magnify(CGFloat magnification, NSPoint pointer) {
    mAccumulatedZoomInGesture += float(magnification);
    const NSPoint c = NSMakePoint(NSMidX(bounds()), NSMidY(bounds()));
    const NSPoint d = NSMakePoint(int(pointer.x - c.x), int(pointer.y - c.y));
    NSPoint centre;
    if (mAccumulatedZoomInGesture > mZoomInGestureTrigger && magnification > 0) {
        if (mZoomOutGestureTrigger != mZoomInGestureTrigger) ++mZoomOutGestureTrigger;
        mLastZoomInGesture = ++mZoomInGestureTrigger;
        centre = NSMakePoint(c.x + d.x / 2, c.y + d.y / 2);
    } else if (mZoomOutGestureTrigger > mAccumulatedZoomInGesture && magnification < 0) {
        if (mZoomInGestureTrigger != mZoomOutGestureTrigger) --mZoomInGestureTrigger;
        mLastZoomInGesture = --mZoomOutGestureTrigger;
        centre = NSMakePoint(c.x - d.x, c.y - d.y);
    } else {
        return;
    }
    watchForZoomEnd();
    if (!mMapView) return;
    const NSPoint coordinate = mMapView->getCoordinatesForPixelLocation(centre);
    mMapView->setCenterLatitude(float(coordinate.y), float(coordinate.x), mLastZoomInGesture, true);
}

void LocationMapOverlay::endGesture() {
    mInGesture = false;
    if (mLastZoomInGesture && mMapView) mMapView->setZoomLevel(mLastZoomInGesture, false);
}

NSView *LocationMapOverlay::hitTest(NSPoint point) {
    const NSPoint local = superview() ? convertPoint(point, superview()) : point;
    const NSRect strip = NSMakeRect(bounds().size.width - 216, 0, 216, 16);
    if (NSMouseInRect(local, strip, false)) return nullptr;
    return NSView::hitTest(point) ? this : nullptr;
}
