// Drawing a map: the sea and its texture, then the land regions around the
// view (foundations, unvisited countries and states, visited regions, lakes),
// once per copy of the world the view reaches across the date line.
#include "Book/Elements/KRMapElement.h"

#include "Utils/PlaceGeometry.h"

#include <cmath>
#include <mutex>

namespace {

std::recursive_mutex &mapDrawingLock() {
    static std::recursive_mutex lock;
    return lock;
}

bool meets(const KRMapRegion *region, NSRect tile) { return NSIntersectsRect(region->scaledBounds(), tile); }

}  // namespace

std::recursive_mutex &KRMapElement::drawingLock() { return mapDrawingLock(); }

std::vector<CGFloat> KRMapElement::tileOrigins(NSRect r, CGFloat k) const {
    const auto c = mercatorCenter();
    const CGFloat tx = CGFloat(c[0] / 1000 / k) - r.size.width / 2;
    const CGFloat west = CGFloat(MercatorXFromLongitude(-180) / 1000 / k);
    const CGFloat east = CGFloat(MercatorXFromLongitude(180) / 1000 / k);
    const CGFloat right = CGFloat(c[0] / 1000 / k) + r.size.width / 2;
    std::vector<CGFloat> origins{tx};
    if (tx < west) origins.push_back(tx + (east - west));
    if (right > east) origins.push_back(tx - (east - west));
    return origins;
}

void KRMapElement::compositeIntoContext(CGContextRef c, CGFloat k, CGFloat s, CGRect fill, int32_t resolution,
                                        bool low) {
    std::lock_guard<std::recursive_mutex> hold(mapDrawingLock());
    ensureMapRegions(s);
    if (!low) _ensureVisitedRegions();
    const NSRect r = drawingRect(s);
    if (!(k > 0) || !std::isfinite(k) || !(r.size.width > 0) || !(r.size.height > 0)) return;
    if (fill == CGRectZero) fill.size = r.size;
    const CGRect sea = CGRectMake(0, 0, fill.size.width, fill.size.height);
    if (mWaterStyle) {
        CGPathRef path = CGPathCreateWithRect(sea, nullptr);
        mWaterStyle->drawPath(path, r, c, this, true, s, NSZeroPoint, true, low);
        CGPathRelease(path);
    }
    drawSeaTexture(c, r, s, sea);
    CGContextSaveGState(c);
    CGContextClipToRect(c, sea);
    const auto centre = mercatorCenter();
    const CGFloat ty = CGFloat(centre[1] / 1000 / k) - r.size.height / 2;
    for (CGFloat ox : tileOrigins(r, k)) {
        CGContextTranslateCTM(c, -ox, -ty);
        drawRegions(c, NSMakeRect(ox, ty, r.size.width, r.size.height), k, s, resolution, low);
        CGContextTranslateCTM(c, ox, ty);
    }
    CGContextRestoreGState(c);
}

void KRMapElement::drawSeaTexture(CGContextRef c, NSRect r, CGFloat s, CGRect sea) {
    if (!mWaterStyle || !mWaterStyle->fillTexture() || !parent()) return;
    NSSize tile = mWaterStyle->fillTextureSize();
    if (tile.width == 0 && tile.height == 0) tile = NSMakeSize(100, 100);
    CGLayerRef layer = parent()->layerForBackgroundTexture(mWaterStyle->fillTexture(), r.size, s, tile, c);
    if (!layer) return;
    CGContextSaveGState(c);
    CGContextSetAlpha(c, mWaterStyle->fillTextureAlpha());
    const int mode = KRPageElement::blendModeForString(mWaterStyle->fillTextureBlendMode());
    if (mode >= 0) CGContextSetBlendMode(c, CGBlendMode(mode));
    CGContextDrawLayerInRect(c, sea, layer);
    CGContextRestoreGState(c);
}

void KRMapElement::drawRegions(CGContextRef c, NSRect tile, CGFloat k, CGFloat s, int32_t resolution, bool low) {
    const bool proto = resolution == 0 && parent() && parent()->projectIsPrototype();
    const NSPoint tileOrigin = tile.origin;
    auto inTile = [&](const Ref<NSMutableArray> &list) {
        std::vector<KRMapRegion *> found;
        if (list)
            for (const id &v : *list) {
                auto *region = static_cast<KRMapRegion *>(v.get());
                region->ensurePathIsAtScale(k);
                if (meets(region, tile)) found.push_back(region);
            }
        return found;
    };
    auto visited = [&](const KRMapRegion *region) {
        if (mVisitedRegions && mVisitedRegions->count() == 0 && visibleMarkers()->count() > 0) _ensureVisitedRegions();
        return mVisitedRegions && mVisitedRegions->containsObject(NSNumber::numberWithInt(region->identifier()));
    };
    const std::vector<KRMapRegion *> countries = inTile(mLandRegions.countries), states = inTile(mLandRegions.states);
    for (const auto *group : {&countries, &states})
        for (KRMapRegion *region : *group)
            region->drawFoundationInContext(c, visited(region) ? mVisitedLandStyle.get() : mLandStyle.get(), this, k, s,
                                            tileOrigin, resolution, low);
    std::vector<KRMapRegion *> visitedHere;
    for (const auto *group : {&countries, &states}) {
        int count = 0;
        for (KRMapRegion *region : *group) {
            if (visited(region) || (proto && count % 3 == 0)) {
                visitedHere.push_back(region);
            } else {
                region->drawInContext(c, false, mLandStyle.get(), this, k, s, tileOrigin, resolution, low);
                region->setWasVisited(false);
            }
            ++count;
        }
    }
    const std::vector<KRMapRegion *> waters = inTile(mLandRegions.waters);
    for (KRMapRegion *region : visitedHere) {
        region->drawInContext(c, false, mVisitedLandStyle.get(), this, k, s, tileOrigin, resolution, low);
        region->setWasVisited(true);
    }
    if (mInlandWaterStyle) mInlandWaterStyle->setStrokeScale((kWorldKilometres - mDistanceScale) / 39775);
    for (KRMapRegion *region : waters)
        region->drawInContext(c, false, mInlandWaterStyle.get(), this, k, s, tileOrigin, resolution, low);
}

void KRMapElement::_drawMapInContext(CGContextRef c, NSPoint origin, CGFloat s, int32_t resolution) {
    const bool changing = parent() && (parent()->isPanning() || parent()->isChanging());
    bool low = mHighResDisabled || resolution == 0 || changing || KRMapRegionRegistry::installed().regionsBeingLoaded();
    const bool proto = resolution == 0 && parent() && parent()->projectIsPrototype();
    if (resolution == 2) low = mHighResDisabled;
    if (proto) low = false;
    const NSRect r = drawingRect(s);
    const CGFloat k = kilometresPerPoint(r);
    if (!(k > 0)) return;
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, origin.x, origin.y);
    {
        std::lock_guard<std::recursive_mutex> hold(mapDrawingLock());
        ensureMapRegions(s);
    }
    if (!changing && resolution != 0) _ensureVisitedRegions();
    compositeIntoContext(c, k, s, CGRectZero, resolution, low);
    CGContextRestoreGState(c);
}

void KRMapElement::fillPageContext(CGContextRef c, const id &view, NSPoint point, CGFloat alpha, CGFloat s,
                                   bool drawSelection, int resolution) {
    _drawMapInContext(c, point, s, resolution);
    KRPageElement::fillPageContext(c, view, point, alpha, s, drawSelection, resolution);
}

void KRMapElement::fillElementContext(CGContextRef c, CGFloat alpha, CGFloat s, int resolution) {
    _drawMapInContext(c, NSZeroPoint, s, resolution);
    KRPageElement::fillElementContext(c, alpha, s, resolution);
}
