#include "Location/KRMapRegionLabel.h"

#include "Location/BookMapText.h"
#include "Utils/PlaceGeometry.h"

#include <cmath>

KR_DEFINE_CLASS(KRMapRegionLabel, NSObject)
KR_METHODS(KRMapRegionLabel) {}

namespace {
constexpr int kPlusLighter = 13;  // the compositing operation of unvisited regions' names
constexpr CGFloat kUnvisitedScale = 0.55f;
}  // namespace

KRMapRegionLabel::KRMapRegionLabel(int32_t identifier, const Ref<NSString> &defaultName, double latitude,
                                   double longitude, int32_t drawingBehavior)
    : mIdentifier(identifier), mName(defaultName), mLatitude(latitude),
      mMercLatitude(MercatorYFromLatitude(latitude)), mLongitude(longitude),
      mMercLongitude(MercatorXFromLongitude(longitude)), mDrawingBehavior(drawingBehavior) {}

KRMapRegionLabel::~KRMapRegionLabel() { CGPathRelease(mDrawPath); }

bool KRMapRegionLabel::hasRegion() const {
    std::lock_guard<std::mutex> hold(mDataLock);
    return mMapRegion != nullptr;
}

void KRMapRegionLabel::setMapRegion(BookMapRegion *region) {
    std::lock_guard<std::mutex> hold(mDataLock);
    mMapRegion = region;
}

NSRect KRMapRegionLabel::bounds() const {
    return NSMakeRect(CGFloat(std::floor(mLongitude)), CGFloat(std::floor(mLatitude)), CGFloat(std::ceil(mLongitude)),
                      CGFloat(std::ceil(mLatitude)));
}

void KRMapRegionLabel::clearDrawPath() {
    std::lock_guard<std::mutex> hold(mDataLock);
    CGPathRelease(mDrawPath);
    mDrawPath = nullptr;
}

Ref<NSString> KRMapRegionLabel::description() const {
    return NSString::stringWithFormat("%@: lat = %f, lon = %f"_ns, mName, mLatitude, mLongitude);
}

// The region must be wider than 0.4 of the label (behaviour 1: any region).
bool KRMapRegionLabel::fitsRegion(BookMapElement *element, CGFloat viewScale) const {
    if (mDrawingBehavior == 1) return true;
    CGPathRef outline = mMapRegion->scaledPath();
    const CGFloat regionWidth = BookMapOutlineBounds(outline).size.width;
    if (regionWidth > 0.4f * mBoundingBox.size.width * viewScale) return true;
    element->setRegionTextIsSuppressed(true);
    return false;
}

void KRMapRegionLabel::paint(CGContextRef context, BookMapStyle *style, BookMapStyle *alternateStyle, bool visited,
                             CGFloat viewScale) const {
    Ref<NSColor> textColor = style ? style->textColor() : nullptr;
    if (visited || !textColor) CGContextSetShadow(context, CGSizeMake(0, 0), 2 * viewScale);
    Ref<NSColor> fill = textColor && !visited ? textColor : nullptr;
    if (!fill && textColor) fill = KR_SEND(alternateStyle, textColor());
    if (!fill) fill = NSColor::colorWithDeviceRed(1, 1, 1, 1);
    BookMapSetFillColor(context, fill.get());
    const int previous = CGContextGetCompositeOperation(context);
    if (!visited) CGContextSetCompositeOperation(context, kPlusLighter);
    CGContextFillPath(context);
    if (!visited) CGContextSetCompositeOperation(context, previous);
}

void KRMapRegionLabel::drawTextInContext(CGContextRef context, BookMapStyle *style, BookMapStyle *alternateStyle,
                                         BookMapElement *element, CGFloat distanceScale, NSRect clipRect,
                                         CGFloat viewScale, int32_t resolution) {
    (void)resolution;
    std::lock_guard<std::mutex> hold(mDataLock);
    if (!mMapRegion) mMapRegion = BookMapRegionTable().regionContainingLatitude(mLatitude, mLongitude, true);
    // A label whose region is not among the loaded ones has nothing to name.
    if (!mMapRegion) return;
    const CGFloat x = CGFloat(mMercLongitude / 1000 / distanceScale);
    CGFloat y = CGFloat(mMercLatitude / 1000 / distanceScale);
    if (Ref<NSNumber> shift = element->overrideForRegion(mMapRegion)) {
        if (shift->intValue() == 2) y -= 10;
        if (shift->intValue() == 1) y += 10;
    }
    if (!mDrawPath) {
        Ref<NSFont> font = BookMapFontForStyle(style, element->parent(), "Futura-Medium", 14);
        mDrawPath = BookMapCreateTextOutline(KR_SEND(mName, uppercaseString()), font.get(), 1000);
        mBoundingBox = BookMapOutlineBounds(mDrawPath);
    }
    if (!fitsRegion(element, viewScale)) return;
    const CGFloat w = mBoundingBox.size.width, h = mBoundingBox.size.height;
    const bool visited = mMapRegion->wasVisited();
    if (!NSContainsRect(clipRect, NSMakeRect(x - w / 2, y - h / 2, w, h))) return;
    if ((!visited && element->regionTextIsSuppressed()) || !context) return;
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, x, y - h / 2);
    const CGFloat scale = visited ? viewScale : viewScale * kUnvisitedScale;
    CGContextScaleCTM(context, scale, scale);
    CGContextTranslateCTM(context, -w / 2, -h / 2);
    CGContextBeginPath(context);
    CGContextAddPath(context, mDrawPath);
    paint(context, style, alternateStyle, visited, viewScale);
    CGContextRestoreGState(context);
}
