#include "Location/LocationMapMarker.h"

#include "Utils/PlaceGeometry.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>
#include <numbers>

KR_DEFINE_CLASS(LocationMapMarker, NSObject)
KR_METHODS(LocationMapMarker) {}

LocationMapMarker::LocationMapMarker(NSPoint location, float radius, const Ref<NSString> &label, int type, int index)
    : mLocation(location), mMomentaryLocation(location), mLabel(label), mType(type), mIndex(index) {
    setRadius(radius);
}

namespace {

Ref<NSImage> pinImage(bool gold) {
    static const Ref<NSImage> red = NSImage::imageNamed("map-pinMd-red.png"_ns);
    static const Ref<NSImage> highlighted = NSImage::imageNamed("map-pinMd-gold.png"_ns);
    return gold ? highlighted : red;
}

}  // namespace

void LocationMapMarker::advanceAnimation() {
    if (mAnimationFrameDelay >= 1) {
        --mAnimationFrameDelay;
        return;
    }
    incrementElapsedFrames();
    const double t = mAnimationTotalFrames > 0 ? std::min(1.0, double(mAnimationElapsedFrames) / mAnimationTotalFrames) : 1;
    const double eased = (std::sin((2 * t - 1) * std::numbers::pi / 2) + 1) / 2;
    mMomentaryLocation = NSMakePoint(mStartingLocation.x + (mLocation.x - mStartingLocation.x) * eased,
                                     mStartingLocation.y + (mLocation.y - mStartingLocation.y) * eased);
}

void LocationMapMarker::addHotspotInContext(CGContextRef context, NSPoint point, CGFloat, bool) const {
    if (mType == 7 && context) CGContextAddEllipseInRect(context, CGRectMake(point.x - 12, point.y - 12, 24, 24));
}

NSSize LocationMapMarker::iconSize() {
    Ref<NSImage> image = pinImage(false);
    return image ? image->size() : NSMakeSize(32, 39);
}

NSRect LocationMapMarker::iconRectWithTarget(NSPoint point) {
    const NSSize size = iconSize();
    return NSMakeRect(point.x - size.width / 2, point.y, size.width, size.height);
}

void LocationMapMarker::updateMarkerRectForTargetPoint(NSPoint point) {
    NSRect rect = iconRectWithTarget(point);
    rect.origin.y -= 2;
    setMarkerRect(rect);
}

void LocationMapMarker::setMarkerRect(NSRect r) {
    mMarkerRect = r;
    mHitRect = NSMakeRect(r.origin.x + 10, r.origin.y + r.size.height - 28, 14, 28);
    mOverlapRect = NSMakeRect(r.origin.x + 10, r.origin.y + r.size.height - 14, 14, 14);
}

void LocationMapMarker::drawWithRadius(CGFloat radius, bool includeControls) {
    if (mType == 7) return;
    const NSPoint tip = NSMakePoint(NSMidX(mMarkerRect), mMarkerRect.origin.y);
    mHandleRect = NSZeroRect;
    if (radius > 0) {
        Ref<NSColor> blue = NSColor::colorWithCalibratedRed(29 / 255.0, 29 / 255.0, 200 / 255.0, 1);
        Ref<NSBezierPath> circle =
            NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(tip.x - radius, tip.y - radius, 2 * radius, 2 * radius));
        NSColor::colorWithCalibratedRed(29 / 255.0, 29 / 255.0, 200 / 255.0, 0.2)->set();
        circle->fill();
        blue->set();
        circle->stroke();
        if (includeControls) {
            const CGFloat x = tip.x + radius, y = tip.y;
            auto handle = makeRef<NSBezierPath>();
            handle->moveToPoint(NSMakePoint(x - 2, y - 7));
            handle->lineToPoint(NSMakePoint(x - 2, y + 7));
            handle->lineToPoint(NSMakePoint(x - 7, y));
            handle->closePath();
            handle->moveToPoint(NSMakePoint(x + 2, y - 7));
            handle->lineToPoint(NSMakePoint(x + 2, y + 7));
            handle->lineToPoint(NSMakePoint(x + 7, y));
            handle->closePath();
            handle->fill();
            mHandleRect = NSMakeRect(x - 7, y - 7, 14, 14);
        }
    }
    const bool gold = mIsSearchMarker || mIsSelected || mType == 1;
    if (Ref<NSImage> icon = pinImage(gold)) return icon->drawInRect(mMarkerRect, NSZeroRect, NSCompositeSourceOver, 1);
    // Without the pin art: a head on a stem.
    (gold ? NSColor::colorWithCalibratedRed(1, 0.8, 0, 1) : NSColor::colorWithCalibratedRed(0.85, 0.1, 0.1, 1))->set();
    NSBezierPath::bezierPathWithOvalInRect(mOverlapRect)->fill();
    NSBezierPath::bezierPathWithRect(NSMakeRect(NSMidX(mMarkerRect) - 1, tip.y, 2, mMarkerRect.size.height - 14))->fill();
}

NSComparisonResult LocationMapMarker::sortMarkerNorthToSouth(const LocationMapMarker *other) const {
    const double a = mMomentaryLocation.y + 90, b = other->mMomentaryLocation.y + 90;
    return a > b ? NSOrderedAscending : a < b ? NSOrderedDescending : NSOrderedSame;
}

NSComparisonResult LocationMapMarker::sortMarkerByDistanceFromSeed(const LocationMapMarker *other,
                                                                 const LocationMapMarker *seed) const {
    const NSPoint s = seed->mMomentaryLocation;
    const double a = PlaceDistanceMiles(s.y, s.x, mMomentaryLocation.y, mMomentaryLocation.x);
    const double b = PlaceDistanceMiles(s.y, s.x, other->mMomentaryLocation.y, other->mMomentaryLocation.x);
    return a < b ? NSOrderedAscending : a > b ? NSOrderedDescending : NSOrderedSame;
}
