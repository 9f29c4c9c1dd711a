// Drawing a map: the sea and its texture, then the land regions around the
// view (foundations, unvisited countries and states, visited regions, lakes),
// once per copy of the world the view reaches across the date line.
#include "Book/Elements/KRMapElement.h"

#include "Book/BookHost.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Location/KRMapElementRenderer.h"
#include "Location/KRMapRegionLabel.h"
#include "Utils/PlaceGeometry.h"

#include <cmath>
#include <mutex>
#include <unordered_set>

namespace {

std::recursive_mutex &mapDrawingLock() {
    static std::recursive_mutex lock;
    return lock;
}

bool meets(const KRMapRegion *region, NSRect tile) { return NSIntersectsRect(region->scaledBounds(), tile); }

// A path style as the places drawers (markers, labels, title) see it.
class MapStyle : public BookMapStyle {
public:
    MapStyle(KRPageElementStyle *style, KRMapElement *map) : mStyle(style ? style : &empty()), mMap(map) {}
    CGFloat radius() const override { return mStyle->radius(); }
    Ref<NSColor> fillColor() const override { return mStyle->fillColor(); }
    Ref<NSColor> strokeColor() const override { return mStyle->strokeColor(); }
    CGFloat strokeWidth() const override { return mStyle->strokeWidth(); }
    Ref<NSColor> textColor() const override { return mStyle->textColor(); }
    Ref<NSColor> textStrokeColor() const override { return mStyle->textStrokeColor(); }
    CGFloat textStrokeWidth() const override { return mStyle->textStrokeWidth(); }
    std::optional<BookMapTextStyle> textStyleForPageRef(BookMapPage *) const override {
        auto text = kr_cast<KRTextElementStyle>(mStyle->textStyleForPageRef(mMap->page()));
        if (!text || !text->font()) return std::nullopt;
        return BookMapTextStyle{text->font(), text->font()->pointSize()};
    }
    CGFloat textBackgroundPadding() const override { return mStyle->textBackgroundPadding(); }
    Ref<NSColor> textBackgroundColor() const override { return mStyle->textBackgroundColor(); }
    Ref<NSColor> textBackgroundStrokeColor() const override { return mStyle->textBackgroundStrokeColor(); }
    CGFloat textBackgroundStrokeWidth() const override { return mStyle->textBackgroundStrokeWidth(); }
    CGFloat outerStrokeWidth() const override { return mStyle->outerStrokeWidth(); }
    void drawPath(CGPathRef path, CGRect gradientRect, CGContextRef context, BookMapElement *element,
                  bool includeFoundation, CGFloat scale, CGPoint tileOrigin, bool closedPath, bool lowRes) override {
        mStyle->drawPath(path, gradientRect, context, dynamic_cast<KRPageElement *>(element), includeFoundation, scale,
                         tileOrigin, closedPath, lowRes);
    }

private:
    static KRPageElementStyle &empty() {
        static KRPageElementStyle *style = new KRPageElementStyle();
        return *style;
    }
    KRPageElementStyle *mStyle;
    KRMapElement *mMap;
};

// Where a marker lies in scaled units.
NSPoint scaledPlace(const KRMapElementMarker *m, CGFloat k) {
    return NSMakePoint(CGFloat(MercatorXFromLongitude(m->transposedLongitude()) / 1000 / k),
                       CGFloat(MercatorYFromLatitude(m->latitude()) / 1000 / k));
}

// The connector's look: colour, width, arrowhead and the gaps it leaves at the pins.
struct Connector {
    CGFloat rgba[4] = {188 / 255.0f, 57 / 255.0f, 27 / 255.0f, 1};
    CGFloat width = 1.5f;
    CGImageRef arrow = nullptr;
    CGFloat aw = 0, ah = 0, anchor = 0, g0 = 0, g1 = 0;
    ~Connector() { CGImageRelease(arrow); }
};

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
    if (!mWaterStyle || !mWaterStyle->fillTexture() || !page()) return;
    NSSize tile = mWaterStyle->fillTextureSize();
    if (tile.width == 0 && tile.height == 0) tile = NSMakeSize(100, 100);
    CGLayerRef layer = page()->layerForBackgroundTexture(mWaterStyle->fillTexture(), r.size, s, tile, c);
    if (!layer) return;
    CGContextSaveGState(c);
    CGContextSetAlpha(c, mWaterStyle->fillTextureAlpha());
    const int mode = KRPageElement::blendModeForString(mWaterStyle->fillTextureBlendMode());
    if (mode >= 0) CGContextSetBlendMode(c, CGBlendMode(mode));
    CGContextDrawLayerInRect(c, sea, layer);
    CGContextRestoreGState(c);
}

void KRMapElement::drawRegions(CGContextRef c, NSRect tile, CGFloat k, CGFloat s, int32_t resolution, bool low) {
    const bool proto = resolution == 0 && page() && page()->projectIsPrototype();
    const NSPoint tileOrigin = tile.origin;
    // The area query lists a region once for each world quadrant it lies in;
    // drawn twice, its translucent fills, glows and strokes would pile up, so
    // each region is drawn once, at its first place in the list.
    auto inTile = [&](const Ref<NSMutableArray> &list) {
        std::vector<KRMapRegion *> found;
        std::unordered_set<const KRMapRegion *> seen;
        if (list)
            for (const id &v : *list) {
                auto *region = static_cast<KRMapRegion *>(v.get());
                if (!seen.insert(region).second) continue;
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
    drawLabels(c, tile, k, s, resolution);
}

void KRMapElement::drawLabels(CGContextRef c, NSRect tile, CGFloat k, CGFloat s, int32_t resolution) {
    if (!mLabels) return;
    const bool panning = page() && page()->isPanning(), changing = page() && page()->isChanging();
    const bool prepare = resolution == 2 || panning;
    const bool draw = !panning && !changing && !mIsPageMap && !mRegionTextHidden;
    if (!prepare && !draw) return;
    MapStyle land(mLandStyle.get(), this), visited(mVisitedLandStyle.get(), this);
    for (const id &v : *mLabels) {
        auto *label = static_cast<KRMapRegionLabel *>(v.get());
        const NSPoint at = NSMakePoint(CGFloat(label->mercatorLongitude() * 0.001 / k),
                                       CGFloat(label->mercatorLatitude() * 0.001 / k));
        if (!NSPointInRect(at, tile)) continue;
        if (prepare) label->drawTextInContext(nullptr, &land, &visited, this, k, tile, s, resolution);
        if (draw) label->drawTextInContext(c, &land, &visited, this, k, tile, s, resolution);
    }
}

void KRMapElement::_drawMapInContext(CGContextRef c, NSPoint origin, CGFloat s, int32_t resolution) {
    const bool changing = page() && (page()->isPanning() || page()->isChanging());
    bool low = mHighResDisabled || resolution == 0 || changing || KRMapRegionRegistry::installed().regionsBeingLoaded();
    const bool proto = resolution == 0 && page() && page()->projectIsPrototype();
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
    if (low)
        compositeIntoContext(c, k, s, CGRectZero, resolution, true);
    else if (resolution == 2 || proto)
        compositeIntoContext(c, k, s, CGRectZero, resolution, false);
    else
        drawRenderedMap(c, r, k, s, resolution);
    drawCompass(c, s, resolution);
    const auto centre = mercatorCenter();
    const NSPoint t = NSMakePoint(CGFloat(centre[0] / 1000 / k) - r.size.width / 2,
                                  CGFloat(centre[1] / 1000 / k) - r.size.height / 2);
    CGContextTranslateCTM(c, -t.x, -t.y);
    _drawMarkersInContext(c, k, s, resolution, t);
    CGContextTranslateCTM(c, t.x, t.y);
    if (!changing && !mTitleHidden && mTitle) {
        if (!mTitleElement) mTitleElement = makeRef<KRMapElementTitle>();
        mTitleElement->setTitleString(mTitle);
        MapStyle title(mTitleStyle.get(), this);
        mTitleElement->drawInContext(c, this, &title, s, resolution);
    }
    CGContextRestoreGState(c);
}

// On screen: the layer rendered in the background once regions are there, drawn
// directly at low resolution until it is ready.
void KRMapElement::drawRenderedMap(CGContextRef c, NSRect r, CGFloat k, CGFloat s, int32_t resolution) {
    const Ref<NSOperationQueue> queue = BookHost::shared().sharedOperationQueue();
    if (!queue) return compositeIntoContext(c, k, s, CGRectZero, resolution, false);
    CGLayerRef layer = nullptr;
    {
        std::lock_guard<std::mutex> hold(*mDataLock);
        layer = mHighResLayer ? CGLayerRetain(mHighResLayer) : nullptr;
    }
    const bool regions = mLandRegions.drawableCount() > 0;
    bool start = false;
    if (!regions)
        start = false;
    else if (mHighResQueued)
        start = queue->operationCount() == 0;
    else
        start = !layer || mHighResScale != s;
    if (start) {
        CGLayerRelease(layer);
        layer = CGLayerCreateWithContext(c, r.size, nullptr);
        {
            std::lock_guard<std::mutex> hold(*mDataLock);
            CGLayerRelease(mHighResLayer);
            mHighResLayer = CGLayerRetain(layer);
        }
        mHighResScale = s;
        mHighResQueued = true;
        queue->addOperation(makeRef<KRMapElementRenderer>(this, layer, s, k, r, resolution));
    }
    if (layer && !mHighResQueued) {
        KRLockGuard hold(*mRenderingLock);
        CGContextDrawLayerInRect(c, CGRectMake(0, 0, r.size.width, r.size.height), layer);
    } else {
        compositeIntoContext(c, k, s, CGRectZero, resolution, true);
    }
    CGLayerRelease(layer);
}

void KRMapElement::_requeueCompositing() {
    if (const Ref<NSOperationQueue> queue = BookHost::shared().sharedOperationQueue()) queue->cancelAllOperations();
    mHighResQueued = false;
    std::lock_guard<std::mutex> hold(*mDataLock);
    CGLayerRelease(mHighResLayer);
    mHighResLayer = nullptr;
}

void KRMapElement::cancelCompositing() { _requeueCompositing(); }

void KRMapElement::fillPageContext(CGContextRef c, const id &view, NSPoint point, CGFloat alpha, CGFloat s,
                                   bool drawSelection, int resolution) {
    _drawMapInContext(c, point, s, resolution);
    KRPageElement::fillPageContext(c, view, point, alpha, s, drawSelection, resolution);
}

void KRMapElement::fillElementContext(CGContextRef c, CGFloat alpha, CGFloat s, int resolution) {
    _drawMapInContext(c, NSZeroPoint, s, resolution);
    KRPageElement::fillElementContext(c, alpha, s, resolution);
}

namespace {

// A connector from A to B: straight when short or asked for, else a 60-degree arc
// bending away from B's label, with its arrowhead at the end.
void drawConnector(CGContextRef c, const Connector &look, NSPoint a, NSPoint b, int32_t labelPosition, bool straight,
                   CGFloat s) {
    const CGFloat dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    const CGFloat shortest = 1.5f * look.ah, room = look.g1 + 1.5f * look.ah;
    CGContextSetRGBStrokeColor(c, look.rgba[0], look.rgba[1], look.rgba[2], look.rgba[3]);
    CGContextSetLineWidth(c, s * look.width);
    if (straight || l < shortest) {
        CGContextBeginPath(c);
        CGContextMoveToPoint(c, a.x, a.y);
        CGContextAddLineToPoint(c, b.x, b.y);
        CGContextStrokePath(c);
        return;
    }
    if (l < 0.01f) return;
    const NSPoint u = NSMakePoint(dx / l, dy / l);
    const CGFloat sigma = labelPosition >= 3 && labelPosition <= 5 ? -1 : 1;
    const NSPoint q = NSMakePoint(a.x + u.x * l / 2 + sigma * u.y * l * 0.8660254f,
                                  a.y + u.y * l / 2 - sigma * u.x * l * 0.8660254f);
    const CGFloat f0 = look.g0 / l, f1 = l > room ? look.g1 / l : look.g0 / l;
    NSPoint t = NSMakePoint(-(b.y - q.y) / l, (b.x - q.x) / l);
    if (t.x * u.x + t.y * u.y < 0) t = NSMakePoint(-t.x, -t.y);
    const CGFloat thetaA = std::atan2(a.y - q.y, a.x - q.x);
    CGFloat thetaE = thetaA - (CGFloat(M_PI) / 3 - f1) * sigma;
    if (thetaE > CGFloat(M_PI)) thetaE -= 2 * CGFloat(M_PI);
    if (thetaE < -CGFloat(M_PI)) thetaE += 2 * CGFloat(M_PI);
    const CGFloat turn = -sigma * f0, cs = std::cos(turn), sn = std::sin(turn);
    const NSPoint p0 = NSMakePoint(q.x + (a.x - q.x) * cs - (a.y - q.y) * sn, q.y + (a.x - q.x) * sn + (a.y - q.y) * cs);
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, p0.x, p0.y);
    CGContextAddArc(c, q.x, q.y, l, std::atan2(p0.y - q.y, p0.x - q.x), thetaE, sigma > 0);
    CGContextStrokePath(c);
    if (!look.arrow || !(l > room)) return;
    const NSPoint e = NSMakePoint(q.x + l * std::cos(thetaE), q.y + l * std::sin(thetaE));
    const CGFloat side = (q.x - e.x) * t.y - (q.y - e.y) * t.x > 0 ? 1 : -1;
    const CGFloat angle = std::atan2(t.y, t.x) - 1.57079633f + side * 0.375f * look.ah / l;
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, e.x, e.y);
    CGContextRotateCTM(c, angle);
    CGContextDrawImage(c, CGRectMake(-look.aw / 2, -look.anchor, look.aw, look.ah), look.arrow);
    CGContextRestoreGState(c);
}

// The direction codes a segment gives its two ends' labels (none for a segment along an axis).
void hintLabels(KRMapElementMarker *a, KRMapElementMarker *b, NSPoint d) {
    if (d.x == 0 || d.y == 0) return;
    const int out = d.x > 0 ? (d.y > 0 ? 7 : 1) : (d.y < 0 ? 3 : 5);
    const int in = d.x > 0 ? (d.y > 0 ? 3 : 5) : (d.y < 0 ? 7 : 1);
    a->setLineOutPosition(out);
    b->setLineInPosition(in);
}

}  // namespace

void KRMapElement::_drawMarkersInContext(CGContextRef c, CGFloat k, CGFloat s, int32_t resolution, NSPoint t) {
    CGContextSaveGState(c);
    const CGFloat radius = mMarkerStyle && mMarkerStyle->radius() != 0 ? mMarkerStyle->radius() : 5;
    const CGFloat pinSpan = (2 * radius + 2) * s;
    std::vector<KRMapElementMarker *> visible;
    for (const id &m : *visibleMarkers()) visible.push_back(static_cast<KRMapElementMarker *>(m.get()));
    bool close = mReturnToStart;
    mSkipLastMarker = false;
    if (visible.size() >= 2) {
        KRMapElementMarker *first = visible.front(), *last = visible.back();
        const bool same = std::fabs(first->latitude() - last->latitude()) < 0.05 &&
                          std::fabs(first->longitude() - last->longitude()) < 0.05 && first->name() && last->name() &&
                          first->name()->isEqualToString(last->name());
        if (same) close = visible.size() > 2, mSkipLastMarker = true;
    }
    if (mConnectMarkers) {
        Connector look;
        KRPageElementStyle *style = mMarkerConnectorStyle.get();
        if (style && style->strokeColor())
            style->strokeColor()->getRed(&look.rgba[0], &look.rgba[1], &look.rgba[2], &look.rgba[3]);
        if (style && style->strokeWidth() > 0) look.width = style->strokeWidth();
        if (style && style->strokeColor() && style->arrowhead() && page()) {
            look.aw = style->arrowheadSize().width * s, look.ah = style->arrowheadSize().height * s;
            look.anchor = style->arrowheadAnchor() * s;
            look.arrow = page()->copyImageResource(style->arrowhead(), NSMakeSize(look.aw, look.ah), false);
            if (look.arrow) look.g0 = 2 * s + pinSpan / 2, look.g1 = 3 * s + pinSpan / 2 + (look.ah - look.anchor);
        }
        std::vector<KRMapElementMarker *> route = visible;
        if (close && !mSkipLastMarker && !route.empty()) route.push_back(route.front());
        for (size_t i = 1; i < route.size(); ++i) {
            const NSPoint a = scaledPlace(route[i - 1], k), b = scaledPlace(route[i], k);
            hintLabels(route[i - 1], route[i], NSMakePoint(b.x - a.x, b.y - a.y));
            drawConnector(c, look, a, b, route[i]->labelPosition(), mUseStraightLines, s);
        }
    }
    if (!mDrawnMarkers) mDrawnMarkers = NSMutableArray::array();
    mDrawnMarkers->removeAllObjects();
    MapStyle markerStyle(mMarkerStyle.get(), this);
    for (size_t i = 0; i < visible.size(); ++i) {
        if (mSkipLastMarker && i + 1 == visible.size()) break;
        visible[i]->drawInContext(c, &markerStyle, this, k, s, t, resolution);
        mDrawnMarkers->addObject(Ref<NSObject>(visible[i]));
    }
    CGContextRestoreGState(c);
}

void KRMapElement::drawCompass(CGContextRef c, CGFloat s, int32_t resolution) {
    if (mCompassHidden) return;
    KRArtElement *compass = mIsPageMap && mSmallCompassElement ? mSmallCompassElement.get() : mCompassElement.get();
    if (!compass) return;
    const NSRect r = drawingRect(s), box = compass->drawingRect(s);
    const CGFloat inset = s * mCompassInset;
    const CGFloat y = r.size.height - box.size.height - inset;
    const bool left = mCompassAlignment && mCompassAlignment->isEqualToString("Left"_ns);
    const CGFloat x = left ? inset : r.size.width - box.size.width - inset;
    compass->fillPageContext(c, nullptr, NSMakePoint(x, y), compass->alpha(), s, false, resolution);
}
