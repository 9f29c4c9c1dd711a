// The overlay's page loading, GPS tracks, marker groups and pin queries.
#include "Location/LocationMapMarkerGroup.h"
#include "Location/LocationMapOverlay.h"

#include "Location/AsyncLocationLookupMgr.h"
#include "Location/LocationCommon.h"

#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "Utils/PlaceGeometry.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

namespace {

LocationMapMarker *sSortingSeed = nullptr;

LocationMapMarker *markerIn(const Ref<NSArray> &markers, NSUInteger i) {
    return kr_cast<LocationMapMarker>(markers->objectAtIndex(i)).get();
}

bool showsMarkerRegions() { return NSUserDefaults::standardUserDefaults()->boolForKey("ShowMapMarkerRegions"_ns); }

double numberIn(const Ref<NSDictionary> &point, const char *key) {
    auto n = kr_cast<NSNumber>(point->objectForKey(NSString::stringWithUTF8String(key)));
    return n ? n->doubleValue() : 0;
}

// The key list of a drop; nil for none or a damaged archive.
Ref<DBKeyMgr> droppedKeys(const Ref<NSData> &data) {
    try {
        return data ? kr_cast<DBKeyMgr>(NSUnarchiver::unarchiveObjectWithData(data)) : nullptr;
    } catch (const NSExceptionError &) {
        return nullptr;
    }
}

// Pins nearer to each other than this (points) share a group.
constexpr CGFloat kGroupDistance = 65;

}  // namespace

LocationMapOverlay::LocationMapOverlay(NSRect frame) : NSView(frame) {
    makeTextAttributes();
    registerForDraggedTypes(NSArray::arrayWithObjects(id("KeyMgrPboardType"_ns)));
}

// ---- Photo drops

NSDragOperation LocationMapOverlay::draggingEntered(NSDraggingInfo *info) {
    if (mMapView) mCurrentMapBounds = mMapView->getMapBounds();
    return validateDrag(info) ? NSDragOperationCopy : NSDragOperationNone;
}

bool LocationMapOverlay::performDragOperation(NSDraggingInfo *info) {
    mTrackDropPoint = NSMakePoint(FLT_MAX, FLT_MAX);
    dropPhotosAt(convertPoint(info->draggingLocation(), nullptr), info->draggingPasteboard().get());
    return true;
}

void LocationMapOverlay::dropPhotosAt(NSPoint viewPoint, NSPasteboard *pasteboard) {
    if (!mMapView || !pasteboard || !mMapView->isPageLoaded()) return;
    Ref<DBKeyMgr> keys = droppedKeys(pasteboard->dataForType("KeyMgrPboardType"_ns));
    ImageDB *db = keys ? keys->db() : nullptr;
    if (!db) return;
    const NSPoint coordinate = mMapView->getCoordinatesForPixelLocation(viewPoint);
    auto location = NSMutableDictionary::dictionary();
    location->setObject(NSNumber::numberWithFloat(float(coordinate.x)), "longitude"_ns);
    location->setObject(NSNumber::numberWithFloat(float(coordinate.y)), "latitude"_ns);
    db->beginWriteTransaction();
    for (NSUInteger i = 0; i < keys->count(); ++i) {
        KRPhotoInfo *photo = db->photoForKey(keys->keyAtIndex(i));
        if (!photo) continue;
        LocationCommon::setLocationForPhoto(photo, location);
        AsyncLocationLookupMgr::sharedManager()->reverseGeocodePhoto(photo);
    }
    db->endTransaction();
}

// ---- Page loading

void LocationMapOverlay::loadWebPageAsDelegate() {
    setMapIsLoading(true);
    if (mMapView) mMapView->loadWebPageForDelegate(this);
}

void LocationMapOverlay::resourceWillLoad(GoogleMapWebView *) {
    std::lock_guard<std::mutex> hold(mResourceCounterLock);
    ++mResourceCounter;
}

void LocationMapOverlay::resourceDidFinishLoading(GoogleMapWebView *map) {
    int left = 0;
    {
        std::lock_guard<std::mutex> hold(mResourceCounterLock);
        left = --mResourceCounter;
    }
    if (left > 0 || !map || !map->isPageLoaded()) return;
    map->setMapSize(map->frame().size);
    setMapIsLoading(false);
}

void LocationMapOverlay::resourceDidFailLoading(GoogleMapWebView *) { setNetworkAvailable(false); }

// ---- Pin queries

LocationMapMarker *LocationMapOverlay::zoomMarker() {
    if (mSelectedMarker) return mSelectedMarker;
    LocationMapMarker *nearest = nullptr;
    double best = 0;
    const NSRect f = frame();
    for (NSUInteger i = 0; mMapView && i < mVisibleMarkers->count(); ++i) {
        LocationMapMarker *marker = markerIn(mVisibleMarkers, i);
        const NSPoint p = mMapView->getPixelLocationForCoordinates(marker->momentaryLocation());
        const double dx = p.x - NSMidX(f), dy = p.y - NSMidY(f), d = dx * dx + dy * dy;
        if (!nearest || d < best) nearest = marker, best = d;
    }
    return nearest;
}

Ref<NSArray> LocationMapOverlay::overlappingMarkerList() const {
    if (!mSelectedMarker) return nullptr;
    Ref<NSMutableArray> list = NSMutableArray::array();
    list->addObject(id(mSelectedMarker));
    NSRect common = mSelectedMarker->overlapRect();
    for (NSUInteger i = mVisibleMarkers->count(); i-- > 0;) {
        LocationMapMarker *marker = markerIn(mVisibleMarkers, i);
        if (marker == mSelectedMarker || !NSIntersectsRect(common, marker->overlapRect())) continue;
        common = NSIntersectionRect(common, marker->overlapRect());
        list->addObject(id(marker));
    }
    return list;
}

NSRect LocationMapOverlay::ellipseRectForBounds(NSRect rect, bool) const {
    const NSRect map = mMapView ? mMapView->getMapBounds() : NSRect{};
    const double extent = PlaceDistanceMiles(map.origin.y, 0, NSMaxY(map), 0);
    const CGFloat half = extent > 0 ? CGFloat(mRegionHighlightRadius / extent * rect.size.height) : 0;
    return NSMakeRect(NSMidX(rect) - half, NSMidY(rect) - half, 2 * half, 2 * half);
}

void LocationMapOverlay::getMapName() {
    mMapNameLookupTimer = nullptr;
    if (!mMapNameDict) mMapNameDict = NSMutableDictionary::dictionary();
    mMapNameDict->removeAllObjects();
    const NSPoint centre = centerPoint();
    mMapNameDict->setObject(NSNumber::numberWithFloat(float(centre.x)), "longitude"_ns);
    mMapNameDict->setObject(NSNumber::numberWithFloat(float(centre.y)), "latitude"_ns);
    AsyncLocationLookupMgr::sharedManager()->reverseGeocodeDictionary(mMapNameDict);
}

void LocationMapOverlay::drawShadingInRect(NSRect rect) const {
    Ref<NSBezierPath> shade = NSBezierPath::bezierPathWithRect(rect);
    shade->appendBezierPathWithOvalInRect(ellipseRectForBounds(rect, false));
    shade->setWindingRule(NSEvenOddWindingRule);
    NSColor::colorWithCalibratedWhite(0, 0.2)->set();
    shade->fill();
}

void LocationMapOverlay::drawRegionHighlightInRect(NSRect rect) const {
    const NSRect circle = ellipseRectForBounds(rect, false);
    const NSPoint centre = NSMakePoint(NSMidX(circle), NSMidY(circle));
    CGContextRef context = NSGraphicsContext::currentContext()->graphicsPort();
    NSColor::colorWithCalibratedRed(0, 0, 1, 1)->set();
    CGContextSaveGState(context);
    CGContextSetShadow(context, CGSizeMake(0, -2), 4);
    Ref<NSBezierPath> ring = NSBezierPath::bezierPathWithOvalInRect(circle);
    ring->setLineWidth(mRegionLineWidth);
    ring->stroke();
    CGContextRestoreGState(context);
    ring->stroke();  // the ring itself over its shadow
    NSBezierPath::strokeLineFromPoint(NSMakePoint(NSMinX(circle), centre.y), NSMakePoint(NSMaxX(circle), centre.y));
    NSBezierPath::strokeLineFromPoint(NSMakePoint(centre.x, NSMinY(circle)), NSMakePoint(centre.x, NSMaxY(circle)));
    auto pin = makeRef<LocationMapMarker>(NSPoint{}, 0, nullptr, kHighlightedMarker, 0);
    pin->updateMarkerRectForTargetPoint(centre);
    pin->drawWithRadius(0, false);
}

// ---- Pin animation

void LocationMapOverlay::animateMarkers(const Ref<NSArray> &markers) {
    mAnimationFrames = markers ? NSMutableArray::arrayWithArray(markers) : NSMutableArray::array();
    if (mAnimator) mAnimator->invalidate();
    mAnimator = NSTimer::scheduledTimerWithTimeInterval(1.0 / 30, true, [this](NSTimer *) { animationStep(); });
}

void LocationMapOverlay::animationStep() {
    for (NSUInteger i = mAnimationFrames ? mAnimationFrames->count() : 0; i-- > 0;) {
        LocationMapMarker *marker = markerIn(mAnimationFrames, i);
        marker->advanceAnimation();
        if (marker->completedAnimation()) mAnimationFrames->removeObjectAtIndex(i);
    }
    if ((!mAnimationFrames || mAnimationFrames->count() == 0) && mAnimator) {
        mAnimator->invalidate();
        mAnimator = nullptr;
    }
    setNeedsDisplay(true);
}

// ---- Tracks

void LocationMapOverlay::addTrackpoints(const Ref<NSDictionary> &trackpoints) {
    if (!mTrackpoints) mTrackpoints = NSMutableArray::array();
    if (!trackpoints) return;
    Ref<NSArray> keys = trackpoints->allKeys()->sortedArrayUsingSelector(SEL("compare:"));
    for (NSUInteger i = 0; i < keys->count(); ++i) mTrackpoints->addObject(trackpoints->objectForKey(keys->objectAtIndex(i)));
    mTrackPath = nullptr;
}

void LocationMapOverlay::clearTrackpoints() {
    mTrackpoints = nullptr;
    mTrackPath = nullptr;
}

// The tracks in degrees (x longitude, y latitude), scaled onto the map's bounds.
void LocationMapOverlay::drawTracksInRect(NSRect rect) {
    const NSRect map = mMapView->getMapBounds();
    if (map.size.width <= 0 || map.size.height <= 0) return;
    if (!mTrackPath) {
        mTrackPath = NSBezierPath::bezierPath();
        double track = 0;
        for (NSUInteger i = 0; i < mTrackpoints->count(); ++i) {
            auto point = kr_cast<NSDictionary>(mTrackpoints->objectAtIndex(i));
            if (!point) continue;
            const NSPoint at = NSMakePoint(numberIn(point, "lon"), numberIn(point, "lat"));
            const double trackID = numberIn(point, "trackID");
            if (trackID == track && !mTrackPath->isEmpty()) mTrackPath->lineToPoint(at);
            else mTrackPath->moveToPoint(at), track = trackID;
        }
    }
    const CGFloat sx = rect.size.width / map.size.width, sy = rect.size.height / map.size.height;
    CGContextRef context = NSGraphicsContext::currentContext()->graphicsPort();
    CGContextSaveGState(context);
    CGContextScaleCTM(context, sx, sy);
    CGContextTranslateCTM(context, -map.origin.x, -map.origin.y);
    mTrackPath->setLineCapStyle(NSRoundLineCapStyle);
    mTrackPath->setLineJoinStyle(NSRoundLineJoinStyle);
    mTrackPath->setLineWidth(mMapView->getZoom() / sx);
    NSColor::colorWithCalibratedRed(0, 0, 0.8, 0.5)->set();
    mTrackPath->stroke();
    if (mTrackDropPoint.x != FLT_MAX || mTrackDropPoint.y != FLT_MAX) {
        NSColor::colorWithCalibratedRed(1, 0.8, 0, 1)->set();
        NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(mTrackDropPoint.x - 5 / sx, mTrackDropPoint.y - 5 / sy, 10 / sx,
                                                          10 / sy))->fill();
    }
    CGContextRestoreGState(context);
}

// ---- Marker groups

LocationMapMarker *LocationMapOverlay::sortingSeed() { return sSortingSeed; }

void LocationMapOverlay::recomputeMarkerGroups() {
    if (!mMarkerGroups) mMarkerGroups = NSMutableArray::array();
    for (NSUInteger i = 0; i < allMarkers()->count(); ++i) {
        LocationMapMarker *seed = markerIn(mMarkers, i);
        if (seed->isInGroup()) continue;
        sSortingSeed = seed;
        createMarkerGroupFromMarkers(mMarkers->sortedArrayUsingComparator([seed](const id &a, const id &b) {
            return kr_cast<LocationMapMarker>(a)->sortMarkerByDistanceFromSeed(kr_cast<LocationMapMarker>(b).get(), seed);
        }));
    }
    mMarkerGroupsNeedUpdate = false;
}

void LocationMapOverlay::createMarkerGroupFromMarkers(const Ref<NSArray> &sorted) {
    if (!sorted || sorted->count() == 0 || !mMapView) return;
    auto group = makeRef<LocationMapMarkerGroup>();
    const NSPoint reference = mMapView->getPixelLocationForCoordinates(markerIn(sorted, 0)->momentaryLocation());
    group->addMarker(markerIn(sorted, 0));
    for (NSUInteger i = 1; i < sorted->count(); ++i) {
        const NSPoint p = mMapView->getPixelLocationForCoordinates(markerIn(sorted, i)->momentaryLocation());
        const double distance = std::hypot(p.x - reference.x, p.y - reference.y);
        if (!(distance < kGroupDistance)) break;
        group->addMarker(markerIn(sorted, i));
    }
    mMarkerGroups->addObject(group);
}

void LocationMapOverlay::drawActiveGroup() {
    if (!showsMarkerRegions()) return;
    recomputeMarkerGroups();
    if (!mActiveMarkerGroup) return;
    NSColor::colorWithCalibratedRed(0, 0, 1, 0.7)->set();
    NSBezierPath::bezierPathWithOvalInRect(mActiveMarkerGroup->boundingRect())->stroke();
}
