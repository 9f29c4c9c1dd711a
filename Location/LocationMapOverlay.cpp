#include "Location/LocationMapOverlay.h"

#include "Location/GoogleMapWebView.h"
#include "Location/LocationCommon.h"
#include "Utils/PlaceGeometry.h"
#include "Utils/StringUtil.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

KR_DEFINE_CLASS(LocationMapOverlay, NSView)
KR_METHODS(LocationMapOverlay) {}

namespace {

float floatIn(const Ref<NSDictionary> &d, const char *key) {
    auto n = kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key)));
    return n ? n->floatValue() : 0;
}

LocationMapMarker *markerAt(const Ref<NSMutableArray> &markers, NSUInteger i) {
    return kr_cast<LocationMapMarker>(markers->objectAtIndex(i)).get();
}

}  // namespace

LocationMapOverlay::~LocationMapOverlay() {
    if (mZoomTimer) mZoomTimer->invalidate();
    if (mClickDelayTimer) mClickDelayTimer->invalidate();
    if (mAnimator) mAnimator->invalidate();
}

void LocationMapOverlay::setMapIsLoading(bool loading) {
    if (loading == mMapIsLoading) return;
    mMapIsLoading = loading;
    setNeedsDisplay(true);
    if (!loading && mOwner) mOwner->mapLoaded(this);
}

void LocationMapOverlay::setNetworkAvailable(bool available) {
    mNetworkAvailable = available;
    setNeedsDisplay(true);
}

void LocationMapOverlay::setSearchInProgress(bool searching) {
    mSearchInProgress = searching;
    setNeedsDisplay(true);
}

const Ref<NSMutableArray> &LocationMapOverlay::allMarkers() {
    if (!mMarkers) mMarkers = NSMutableArray::array();
    return mMarkers;
}

void LocationMapOverlay::markPlaces(const Ref<NSArray> &places, int type, bool clearExisting, bool) {
    if (clearExisting) {
        if (mAnimator) mAnimator->invalidate();
        mAnimator = nullptr;
        mAnimationFrames = nullptr;
        clearMarkers();
    }
    allMarkers();
    for (NSUInteger i = 0; places && i < places->count(); ++i) {
        auto place = kr_cast<NSDictionary>(places->objectAtIndex(i));
        if (!place) continue;
        auto index = kr_cast<NSNumber>(place->objectForKey("Index"_ns));
        const int number = index ? index->intValue() : 0;
        auto marker = makeRef<LocationMapMarker>(NSMakePoint(floatIn(place, "longitude"), floatIn(place, "latitude")),
                                                 floatIn(place, "radius"), LocationCommon::itemLabelForIndex(number),
                                                 type, number);
        if (auto key = kr_cast<NSNumber>(place->objectForKey("image query"_ns)))
            marker->setPhotoKey(uint32_t(key->unsignedLongValue()));
        mMarkers->addObject(marker);
    }
    setNeedsDisplay(true);
}

void LocationMapOverlay::addMarkers(const Ref<NSArray> &markers, bool clearExisting, bool grouped) {
    allMarkers();
    if (clearExisting) clearMarkers();
    if (markers) mMarkers->addObjectsFromArray(markers);
    if (!mMarkerGroups) mMarkerGroups = NSMutableArray::array();
    mMarkerGroups->removeAllObjects();
    mActiveMarkerGroup = nullptr;
    if (grouped && mMarkers->count() > 0) mMarkerGroupsNeedUpdate = true;
    setNeedsDisplay(true);
}

void LocationMapOverlay::clearMarkers() {
    mActiveMarker = mSkimmingMarker = mSelectedMarker = mHoverMarker = nullptr;
    allMarkers()->removeAllObjects();
    mVisibleMarkers->removeAllObjects();
    mVisiblePositions.clear();
    setNeedsDisplay(true);
}

void LocationMapOverlay::selectMarkerAtIndex(int index) {
    if (index < 0 || NSUInteger(index) >= allMarkers()->count()) return;
    if (mSelectedMarker) mSelectedMarker->setSelected(false);
    mSelectedMarker = markerAt(mMarkers, NSUInteger(index));
    mSelectedMarker->setSelected(true);
}

void LocationMapOverlay::clearSelectedMarker() {
    if (!mSelectedMarker) return;
    mSelectedMarker->setSelected(false);
    mSelectedMarker->setDrawPhoto(false);
    mSelectedMarker = mHoverMarker = mActiveMarker = nullptr;
    setNeedsDisplay(true);
    if (mOwner) mOwner->updateStatus();
}

LocationMapMarker *LocationMapOverlay::markerForPlace(const Ref<NSDictionary> &place) const {
    auto index = place ? kr_cast<NSNumber>(place->objectForKey("Index"_ns)) : nullptr;
    if (!index || !mMarkers) return nullptr;
    for (NSUInteger i = 0; i < mMarkers->count(); ++i)
        if (markerAt(mMarkers, i)->index() == index->intValue()) return markerAt(mMarkers, i);
    return nullptr;
}

void LocationMapOverlay::removeMarkerForPlace(const Ref<NSDictionary> &place) {
    if (LocationMapMarker *marker = markerForPlace(place)) {
        if (marker == mSelectedMarker) clearSelectedMarker();
        if (marker == mHoverMarker) mHoverMarker = nullptr;
        if (marker == mActiveMarker) mActiveMarker = nullptr;
        if (marker == mSkimmingMarker) mSkimmingMarker = nullptr;
        mMarkers->removeObjectIdenticalTo(id(marker));
    }
    setNeedsDisplay(true);
}

void LocationMapOverlay::changeMarkerForPlace(const Ref<NSDictionary> &place, int type) {
    if (LocationMapMarker *marker = markerForPlace(place)) marker->setType(type);
    setNeedsDisplay(true);
}

void LocationMapOverlay::momentarilyMarkPlace(const Ref<NSDictionary> &place) {
    removeMomentaryMarker();
    auto marker = makeRef<LocationMapMarker>(NSMakePoint(floatIn(place, "longitude"), floatIn(place, "latitude")), 0,
                                             nullptr, kHighlightedMarker, 0);
    allMarkers()->addObject(marker);
    mSkimmingMarker = marker.get();
    setNeedsDisplay(true);
}

void LocationMapOverlay::removeMomentaryMarker() {
    if (mSkimmingMarker) allMarkers()->removeObjectIdenticalTo(id(mSkimmingMarker));
    mSkimmingMarker = nullptr;
    setNeedsDisplay(true);
}

NSPoint LocationMapOverlay::centerPoint() const { return mMapView ? mMapView->getCenter() : NSPoint{}; }

float LocationMapOverlay::defaultRadiusAtCurrentZoomLevel() const {
    if (!mMapView) return 0;
    const NSRect bounds = mMapView->getMapBounds();
    return float(0.25 * PlaceDistanceMiles(bounds.origin.y, 0, NSMaxY(bounds), 0));
}

void LocationMapOverlay::watchForZoomEnd() {
    if (mZoomTimer) mZoomTimer->invalidate();
    mZoomTimer = NSTimer::scheduledTimerWithTimeInterval(0.33, true, [this](NSTimer *) { checkZoom(); });
}

void LocationMapOverlay::checkZoom() {
    if (mMapView && mMapView->inLiveZoom()) return;
    if (mZoomTimer) mZoomTimer->invalidate();
    mZoomTimer = nullptr;
    if (mOwner) mOwner->zoomEnded(this);
}

// The pins inside the view (and those of the always-visible type), at their pixel positions.
void LocationMapOverlay::layOutVisibleMarkers() {
    mVisibleMarkers->removeAllObjects();
    mVisiblePositions.clear();
    for (NSUInteger i = 0; mMapView && i < allMarkers()->count(); ++i) {
        LocationMapMarker *marker = markerAt(mMarkers, i);
        const NSPoint pixel = mMapView->getPixelLocationForCoordinates(marker->momentaryLocation());
        marker->updateMarkerRectForTargetPoint(pixel);
        if (marker->type() != kAlwaysVisibleMarker && !NSMouseInRect(pixel, bounds(), false)) continue;
        mVisibleMarkers->addObject(id(marker));
        mVisiblePositions.push_back(pixel);
    }
}

// The pixel radius of a selected pin: its radius in miles along its latitude.
CGFloat LocationMapOverlay::pixelRadius(LocationMapMarker *marker, NSPoint pixel) const {
    if (!marker->isSelected() || marker->radius() <= 0) return 0;
    const NSPoint edge = mMapView->getPixelLocationForCoordinates(
        PlaceLocationAlongLatitude(marker->radius(), marker->momentaryLocation()));
    return std::fabs(edge.x - pixel.x);
}

// A pin that lies where the momentary pin is (within a float's step in both
// coordinates) gives way to it.
bool LocationMapOverlay::hiddenByMomentaryMarker(const LocationMapMarker *marker) const {
    if (marker == mSkimmingMarker) return true;  // drawn last, on top
    if (!mSkimmingMarker) return false;
    constexpr double kSamePlace = 1.1920929e-7;
    const NSPoint at = marker->location(), momentary = mSkimmingMarker->location();
    return std::fabs(at.x - momentary.x) <= kSamePlace && std::fabs(at.y - momentary.y) <= kSamePlace;
}

// North to south, every shadow before every pin; the momentary pin on top.
void LocationMapOverlay::drawMarkers() {
    layOutVisibleMarkers();
    std::vector<NSUInteger> order(mVisibleMarkers->count());
    for (NSUInteger i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](NSUInteger a, NSUInteger b) {
        return markerAt(mVisibleMarkers, a)->sortMarkerNorthToSouth(markerAt(mVisibleMarkers, b)) == NSOrderedAscending;
    });
    for (NSUInteger i : order) markerAt(mVisibleMarkers, i)->drawShadow();
    for (NSUInteger i : order) {
        LocationMapMarker *marker = markerAt(mVisibleMarkers, i);
        if (hiddenByMomentaryMarker(marker)) continue;
        marker->drawWithRadius(pixelRadius(marker, mVisiblePositions[i]), !mDraggingDisabled);
    }
    if (mSkimmingMarker) mSkimmingMarker->drawWithRadius(0, false);
}

// The selected pin's placard while photos are drawn, else the hovered pin's.
void LocationMapOverlay::drawPlacard() {
    if (mPhotoDrawingEnabled && mSelectedMarker)
        mSelectedMarker->drawHoverText(mSelectedMarker->markerRect().origin, this, mClickedOnChevron);
    else if (mHoverMarker)
        mHoverMarker->drawHoverText(mHoverMarker->markerRect().origin, this, false);
}

void LocationMapOverlay::drawRect(NSRect) {
    if (mDrawingDisabled) return;
    if (!mNetworkAvailable) {
        drawOfflineScreen();
    } else if (mMapIsLoading) {
        NSColor::colorWithCalibratedRed(0.35, 0.35, 0.35, 1)->set();
        NSRectFill(bounds());
    } else if (mSearchInProgress) {
        NSColor::colorWithCalibratedWhite(0, 0.5)->set();
        NSRectFillUsingOperation(bounds(), NSCompositeSourceOver);
    } else {
        if (mMapView && mTrackpoints && mTrackpoints->count() > 0 && mMapView->getZoom() > 6) drawTracksInRect(frame());
        if (mShowNavBar && mMouseInside) drawNavBar();
        drawMarkers();
        drawActiveGroup();
        drawPlacard();
    }
}
