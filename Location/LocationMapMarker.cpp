#include "Location/LocationMapMarker.h"

#include "Location/AsyncLocationLookupMgr.h"
#include "Location/LocationStats.h"
#include "Utils/PlaceGeometry.h"
#include "model/KRLibraryStore.h"
#include "platform/AppKit/NSView.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"
#include "platform/Graphics/NSShadow.h"
#include "ui/controls/Ellipsizer.h"

#include <cmath>
#include <numbers>

KR_DEFINE_CLASS(LocationMapMarker, NSObject)
KR_METHODS(LocationMapMarker) {}

namespace {

Ref<NSImage> pinImage(bool gold) {
    static const Ref<NSImage> red = NSImage::imageNamed("map-pinMd-red.png"_ns);
    static const Ref<NSImage> highlighted = NSImage::imageNamed("map-pinMd-gold.png"_ns);
    return gold ? highlighted : red;
}

struct ZoomButtonArt {
    Ref<NSImage> normal, rollover;
};

const ZoomButtonArt &zoomButtonArt() {
    static const ZoomButtonArt art{NSImage::imageNamed("MapZoom-Normal.png"_ns),
                                   NSImage::imageNamed("MapZoom-Rollover.png"_ns)};
    return art;
}

// Lucida Grande 12, centred, in a colour.
Ref<NSDictionary> markerTextAttributes(const Ref<NSColor> &color) {
    auto centred = makeRef<NSMutableParagraphStyle>();
    centred->setAlignment(NSCenterTextAlignment);
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::fontWithName("Lucida Grande"_ns, 12), NSFontAttributeName);
    attributes->setObject(color, NSForegroundColorAttributeName);
    attributes->setObject(centred, NSParagraphStyleAttributeName);
    return attributes;
}

}  // namespace

LocationMapMarker::LocationMapMarker() : LocationMapMarker(NSZeroPoint, 0, nullptr, 0, 0) {}

LocationMapMarker::LocationMapMarker(NSPoint location, float radius, const Ref<NSString> &label, int type, int index)
    : mLocation(location), mMomentaryLocation(location), mLabel(label), mType(type), mIndex(index) {
    setRadius(radius);
    zoomButtonArt();
    // The same for every pin (and never changed): made once.
    static const Ref<Ellipsizer> ellipsizer =
        Ellipsizer::ellipsizerWithAttributes(markerTextAttributes(NSColor::whiteColor()));
    static const Ref<NSDictionary> faint = markerTextAttributes(NSColor::colorWithCalibratedWhite(1, 0.3));
    mEllipsizer = ellipsizer;
    mFontAttributes = mHoverFontAttributes = faint;
}

LocationMapMarker::~LocationMapMarker() = default;

void LocationMapMarker::setLocationIdentifier(const Ref<LocationIdentifier> &identifier) {
    mLocationIdentifier = identifier;
    if (!identifier) return;
    Ref<KeyMgr> keys = identifier->photoKeys();
    KRLibraryStore *library = AsyncLocationLookupMgr::sharedManager()->currentLibrary();
    mPhotoInfo = keys && keys->count() > 0 && library ? library->photoForKey(keys->keyAtIndex(0)) : nullptr;
}

void LocationMapMarker::setSkimmableImageAtPoint(float x) {
    if (mPhotoRect.size.width <= 0 || !mLocationIdentifier) return;
    Ref<KeyMgr> keys = mLocationIdentifier->photoKeys();
    KRLibraryStore *library = AsyncLocationLookupMgr::sharedManager()->currentLibrary();
    if (!keys || keys->count() == 0 || !library) return;
    const double share = std::max(0.0, double(keys->count()) * x / mPhotoRect.size.width);
    const NSUInteger at = std::min(NSUInteger(share), keys->count() - 1);
    mPhotoInfo = library->photoForKey(keys->keyAtIndex(at));
}

Ref<NSString> LocationMapMarker::description() const {
    return NSString::stringWithFormat("Map Marker: type=%i, label=%@, index=%i, momentaryLocation=%@"_ns, mType,
                                      mLabel, mIndex, NSStringFromPoint(mMomentaryLocation));
}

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

Ref<NSImage> LocationMapMarker::icon() const {
    if (mIsSearchMarker) return pinImage(true);
    if (mInMarkerGroup) return pinImage(false);
    return pinImage(mIsSelected || mType == 1);
}

void LocationMapMarker::drawShadow() const {
    static const Ref<NSImage> shadow = NSImage::imageNamed("map-pinMd-shadow.png"_ns);
    if (shadow) return shadow->drawInRect(mMarkerRect, NSZeroRect, NSCompositeSourceOver, 1);
    // Without the art: a flat dark oval falling right of the tip.
    NSColor::colorWithCalibratedWhite(0, 0.3)->set();
    NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(NSMidX(mMarkerRect) - 2, mMarkerRect.origin.y - 3, 16, 6))->fill();
}

Ref<NSImage> LocationMapMarker::zoomButtonImage(bool rollover) {
    return rollover ? zoomButtonArt().rollover : zoomButtonArt().normal;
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
    if (Ref<NSImage> image = icon()) return image->drawInRect(mMarkerRect, NSZeroRect, NSCompositeSourceOver, 1);
    const bool gold = mIsSearchMarker || (!mInMarkerGroup && (mIsSelected || mType == 1));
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
