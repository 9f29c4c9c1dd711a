#include "Book/Elements/KRMapRegion.h"

#include "Book/Elements/KRPageElementStyle.h"
#include "Location/KRMapRegionDatastore.h"
#include "Location/KRMapRegionLabel.h"
#include "Location/LocationCommon.h"
#include "Location/LocationData.h"
#include "Utils/PlaceGeometry.h"
#include "platform/DravikCore/DVMessage.h"

#include <cmath>
#include <cstring>

KR_DEFINE_CLASS(KRMapRegion, NSObject)

namespace {

const NSStringConstant kRegionRectKey{"MRDRegionRect"};

// The outline's whole pairs (x, y), host order.
std::vector<std::array<double, 2>> pairsOf(const Ref<NSData> &data) {
    std::vector<std::array<double, 2>> pairs(data ? data->length() / 16 : 0);
    if (!pairs.empty()) std::memcpy(pairs.data(), data->bytes(), pairs.size() * 16);
    return pairs;
}

NSPoint mercatorOf(NSPoint lonLat) {
    return NSMakePoint(CGFloat(MercatorXFromLongitude(lonLat.x)), CGFloat(MercatorYFromLatitude(lonLat.y)));
}

NSPoint degreesOf(NSPoint mercator) {
    return NSMakePoint(CGFloat(LongitudeFromMercatorX(mercator.x)), CGFloat(LatitudeFromMercatorY(mercator.y)));
}

// Grid column or row of a Mercator value: 0 west of longitude 0 (south of the equator), 1 from it on.
int side(CGFloat v) { return v >= 0 ? 1 : 0; }

}  // namespace

KRMapRegion::KRMapRegion() = default;

KRMapRegion::KRMapRegion(int32_t identifier, const Ref<NSString> &name, int32_t type, const Ref<NSData> &data,
                         NSRect bounds)
    : mIdentifier(identifier), mName(name), mType(type), mRawData(data), mBounds(bounds) {}

KRMapRegion::~KRMapRegion() { CGPathRelease(mScaledPath); }

void KRMapRegion::ensurePathIsAtScale(CGFloat d) {
    std::lock_guard<std::mutex> hold(mPathScaleLock);
    if (d == mPathScale) return;
    CGPathRelease(mScaledPath);
    mScaledPath = CGPathCreateMutable();
    const auto pairs = pairsOf(mRawData);
    NSPoint last{0, 0};
    for (size_t i = 0; i < pairs.size(); ++i) {
        const NSPoint p = NSMakePoint(CGFloat(pairs[i][0] * 0.001) / d, CGFloat(pairs[i][1] * 0.001) / d);
        if (i + 1 == pairs.size() && pairs.size() >= 2)
            mIsClosedPath = pairs[i][0] == pairs[0][0] && pairs[i][1] == pairs[0][1];
        if (i == 0)
            CGPathMoveToPoint(mScaledPath, nullptr, p.x, p.y);
        else if (std::fabs(p.x - last.x) >= 2.0f || std::fabs(p.y - last.y) >= 2.0f)
            CGPathAddLineToPoint(mScaledPath, nullptr, p.x, p.y);
        else
            continue;
        last = p;
    }
    mPathScale = d;
    mScaledBounds = pairs.empty() ? NSZeroRect : CGPathGetBoundingBox(mScaledPath);
}

Ref<NSBezierPath> KRMapRegion::hitTestPath() {
    if (mHitTestPath) return mHitTestPath;
    auto path = NSBezierPath::bezierPath();
    const auto pairs = pairsOf(mRawData);
    for (size_t i = 0; i < pairs.size(); ++i) {
        const NSPoint p = NSMakePoint(CGFloat(pairs[i][0]), CGFloat(pairs[i][1]));
        i == 0 ? path->moveToPoint(p) : path->lineToPoint(p);
    }
    if (!pairs.empty()) path->closePath();
    mHitTestPath = path;
    return mHitTestPath;
}

bool KRMapRegion::containsLatitude(double latitude, double longitude) {
    const NSPoint p = NSMakePoint(CGFloat(MercatorXFromLongitude(longitude)), CGFloat(MercatorYFromLatitude(latitude)));
    const Ref<NSBezierPath> path = hitTestPath();
    return NSPointInRect(p, path->bounds()) && path->containsPoint(p);
}

bool KRMapRegion::drawable() const {
    if (!mScaledPath) return false;
    const CGRect box = CGPathGetBoundingBox(mScaledPath);
    return !CGRectIsNull(box) && !(box.size.width < 2.0f && box.size.height < 2.0f);
}

void KRMapRegion::drawFoundationInContext(CGContextRef context, KRPageElementStyle *style, KRPageElement *element,
                                          CGFloat, CGFloat viewScale, NSPoint tileOrigin, int32_t, bool lowRes) {
    if (mType > kState || !style || !drawable()) return;
    style->drawFoundationForPath(mScaledPath, context, element, viewScale, tileOrigin, mIsClosedPath, lowRes);
}

void KRMapRegion::drawInContext(CGContextRef context, bool includeFoundation, KRPageElementStyle *style,
                                KRPageElement *element, CGFloat, CGFloat viewScale, NSPoint tileOrigin, int32_t,
                                bool lowRes) {
    if (!style || !drawable()) return;
    style->drawPath(mScaledPath, NSZeroRect, context, element, includeFoundation, viewScale, tileOrigin,
                    mIsClosedPath, lowRes);
}

NSComparisonResult KRMapRegion::sortByType(const KRMapRegion *other) const {
    if (mType < other->mType) return NSOrderedAscending;
    return mType > other->mType ? NSOrderedDescending : NSOrderedSame;
}

Ref<NSString> KRMapRegion::description() const {
    return NSString::stringWithFormat("%@%@ (type = %i)"_ns, NSObject::description(), mName ? mName : ""_ns,
                                      int(mType));
}

NSUInteger RegionResult::drawableCount() const {
    auto n = [](const Ref<NSMutableArray> &a) { return a ? a->count() : 0; };
    return n(countries) + n(states) + n(waters);
}

// ---------------------------------------------------------------- the registry

KRMapRegionRegistry::KRMapRegionRegistry(const Ref<LocationData> &landMasses) : mLandMasses(landMasses) {}

// A lookup of the datastore may be writing into the registry: it is waited
// for, and later ones leave the registry alone.
KRMapRegionRegistry::~KRMapRegionRegistry() {
    if (mDatastore) mDatastore->detach();
}

KRMapRegionRegistry &KRMapRegionRegistry::shared() {
    static KRMapRegionRegistry *registry = new KRMapRegionRegistry();
    return *registry;
}

KRMapRegionRegistry &KRMapRegionRegistry::installed() {
    auto *table = dynamic_cast<KRMapRegionRegistry *>(&BookMapRegionTable());
    return table ? *table : shared();
}

KRMapRegion *KRMapRegionRegistry::regionWithIdentifierKey(const Ref<NSNumber> &key) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return mRegistry ? kr_cast<KRMapRegion>(mRegistry->objectForKey(key)).get() : nullptr;
}

BookMapRegion *KRMapRegionRegistry::regionWithIdentifier(int32_t identifier) {
    return regionWithIdentifierKey(NSNumber::numberWithInt(identifier));
}

void KRMapRegionRegistry::addRegion(const Ref<KRMapRegion> &region, const Ref<NSNumber> &key) {
    if (!region || !key) return;
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (!mRegistry) mRegistry = NSMutableDictionary::dictionary();
    mRegistry->setObject(region, key);
    if (region->type() == KRMapRegion::kCountry) mCountries.push_back(region);
    if (region->type() == KRMapRegion::kState) mStates.push_back(region);
}

void KRMapRegionRegistry::addRegion(int32_t identifier, const Ref<NSString> &name, int32_t type,
                                    std::vector<NSPoint> data, NSRect bounds) {
    std::vector<double> raw;
    raw.reserve(data.size() * 2);
    for (const NSPoint &p : data) raw.push_back(MercatorXFromLongitude(p.x)), raw.push_back(MercatorYFromLatitude(p.y));
    const NSPoint sw = mercatorOf(bounds.origin), ne = mercatorOf(NSMakePoint(NSMaxX(bounds), NSMaxY(bounds)));
    addRegion(makeRef<KRMapRegion>(identifier, name, type, NSData::dataWithBytes(raw.data(), raw.size() * 8),
                                   NSMakeRect(sw.x, sw.y, ne.x - sw.x, ne.y - sw.y)),
              NSNumber::numberWithInt(identifier));
}

void KRMapRegionRegistry::addLabel(const Ref<KRMapRegionLabel> &label) {
    if (!label) return;
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mLabels->addObject(label);
}

bool KRMapRegionRegistry::labelsLoaded() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return mLabels->count() > 0;
}

Ref<NSArray> KRMapRegionRegistry::labelsIntersectingSouthwest(NSPoint, NSPoint) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return NSArray::arrayWithArray(mLabels);
}

void KRMapRegionRegistry::requestArea(NSPoint southwest, NSPoint northeast) {
    mLoading.store(true);
    const NSPoint sw = degreesOf(southwest), ne = degreesOf(northeast);
    auto payload = NSMutableDictionary::dictionary();
    payload->setObject(NSStringFromRect(NSMakeRect(sw.x, sw.y, ne.x, ne.y)), kRegionRectKey);
    DVMessage::sendMessageWithCategory(KRMapRegionDatastore::messageCategory(), KRMapRegionDatastore::kLoadRequestTask,
                                       payload);
}

void KRMapRegionRegistry::loadRegionsIntersectingSouthwest(NSPoint southwest, NSPoint northeast) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    const NSPoint sw = mercatorOf(southwest), ne = mercatorOf(northeast);
    if (!mRegistry) mRegistry = NSMutableDictionary::dictionary();
    if (!mDatastore)
        mDatastore = mLandMasses ? makeRef<KRMapRegionDatastore>(mLandMasses, *this) : makeRef<KRMapRegionDatastore>(*this);
    NSPoint &lsw = mLoadedSouthwest, &lne = mLoadedNortheast;
    if (lsw == NSZeroPoint && lne == NSZeroPoint) {
        lsw = sw, lne = ne;
        return requestArea(sw, ne);
    }
    if (lsw.x > sw.x) requestArea(NSMakePoint(sw.x, lsw.y), NSMakePoint(lsw.x, lne.y)), lsw.x = sw.x;
    if (ne.x > lne.x) requestArea(NSMakePoint(lne.x, lsw.y), NSMakePoint(ne.x, lne.y)), lne.x = ne.x;
    if (lsw.y > sw.y) requestArea(NSMakePoint(lsw.x, sw.y), NSMakePoint(lne.x, lsw.y)), lsw.y = sw.y;
    if (ne.y > lne.y) requestArea(NSMakePoint(lsw.x, lne.y), NSMakePoint(lne.x, ne.y)), lne.y = ne.y;
}

void KRMapRegionRegistry::generateWorldRegionGrid() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    for (auto &cell : mGrid) cell.clear();
    const Ref<NSArray> keys = mRegistry ? mRegistry->allKeys() : NSArray::array();
    for (const id &key : *keys) {
        auto region = kr_cast<KRMapRegion>(mRegistry->objectForKey(key));
        const NSRect b = region->bounds();
        for (int row = side(b.origin.y); row <= side(NSMaxY(b)); ++row)
            for (int col = side(b.origin.x); col <= side(NSMaxX(b)); ++col)
                mGrid[size_t(col + 2 * row)].push_back(kr_cast<NSNumber>(key));
    }
    mGridBuilt = true;
}

void KRMapRegionRegistry::structRegionsIntersectingSouthwest(NSPoint southwest, NSPoint northeast,
                                                             RegionResult *result) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    const NSPoint sw = mercatorOf(southwest), ne = mercatorOf(northeast);
    const NSRect box = NSMakeRect(sw.x, sw.y, ne.x - sw.x, ne.y - sw.y);
    for (Ref<NSMutableArray> *list : {&result->continents, &result->countries, &result->states, &result->waters})
        *list ? (*list)->removeAllObjects() : void(*list = NSMutableArray::array());
    if (!mGridBuilt) return;
    for (int row = side(sw.y); row <= side(ne.y); ++row)
        for (int col = side(sw.x); col <= side(ne.x); ++col)
            for (const Ref<NSNumber> &key : mGrid[size_t(col + 2 * row)]) {
                auto region = kr_cast<KRMapRegion>(mRegistry->objectForKey(key));
                if (!region || !NSIntersectsRect(region->bounds(), box)) continue;
                switch (region->type()) {
                    case KRMapRegion::kContinent: result->continents->addObject(region); break;
                    case KRMapRegion::kCountry: result->countries->addObject(region); break;
                    case KRMapRegion::kState: result->states->addObject(region); break;
                    default: result->waters->addObject(region);
                }
            }
}

Ref<NSArray> KRMapRegionRegistry::regionsIntersectingSouthwest(NSPoint southwest, NSPoint northeast) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    const NSPoint sw = mercatorOf(southwest), ne = mercatorOf(northeast);
    const NSRect box = NSMakeRect(sw.x, sw.y, ne.x - sw.x, ne.y - sw.y);
    auto found = NSMutableArray::array();
    if (mRegistry)
        for (const auto &[key, value] : *mRegistry)
            if (auto region = kr_cast<KRMapRegion>(value); region && NSIntersectsRect(region->bounds(), box))
                found->addObject(region);
    return found;
}

// The last of `regions` whose outline holds the point; when fuzzy, the first
// (from the last) whose outline holds a corner of the search box is the candidate.
KRMapRegion *KRMapRegionRegistry::containing(const std::vector<Ref<KRMapRegion>> &regions, NSPoint point,
                                             const std::array<NSPoint, 4> &corners, NSRect box, bool fuzzy,
                                             KRMapRegion **candidate) {
    for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
        const Ref<NSBezierPath> path = (*it)->hitTestPath();
        if (!NSIntersectsRect(path->bounds(), box)) continue;
        if (path->containsPoint(point)) return it->get();
        if (!fuzzy || *candidate) continue;
        for (const NSPoint &corner : corners)
            if (path->containsPoint(corner)) {
                *candidate = it->get();
                break;
            }
    }
    return nullptr;
}

KRMapRegion *KRMapRegionRegistry::regionContainingLatitude(double latitude, double longitude, bool fuzzy) {
    const NSPoint p = NSMakePoint(CGFloat(MercatorXFromLongitude(longitude)), CGFloat(MercatorYFromLatitude(latitude)));
    const NSRect deg = LocationCommon::mapRectCenteredOnCoordinate(NSMakePoint(CGFloat(longitude), CGFloat(latitude)), 15);
    const CGFloat x0 = CGFloat(MercatorXFromLongitude(deg.origin.x)), y0 = CGFloat(MercatorYFromLatitude(deg.origin.y));
    const CGFloat w = std::fabs(CGFloat(MercatorXFromLongitude(NSMaxX(deg))) - x0);
    const CGFloat h = std::fabs(CGFloat(MercatorYFromLatitude(NSMaxY(deg))) - y0);
    const NSRect box = NSMakeRect(x0, y0, w, h);
    const std::array<NSPoint, 4> corners{NSMakePoint(x0, y0), NSMakePoint(x0, y0 + h), NSMakePoint(x0 + w, y0 + h),
                                         NSMakePoint(x0 + w, y0)};
    std::lock_guard<std::recursive_mutex> hold(mLock);
    KRMapRegion *country = nullptr, *state = nullptr;
    KRMapRegion *answer = containing(mCountries, p, corners, box, fuzzy, &country);
    if (KRMapRegion *inState = containing(mStates, p, corners, box, fuzzy, &state)) answer = inState;
    if (!answer && fuzzy) answer = state ? state : country;
    return answer;
}

KRMapRegion *KRMapRegionRegistry::scaledRegionAtPixelPosition(NSPoint point) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    auto hit = [&](const std::vector<Ref<KRMapRegion>> &regions) -> KRMapRegion * {
        for (auto it = regions.rbegin(); it != regions.rend(); ++it)
            if ((*it)->scaledPath() && NSPointInRect(point, (*it)->scaledBounds()) &&
                CGPathContainsPoint((*it)->scaledPath(), nullptr, point, false))
                return it->get();
        return nullptr;
    };
    KRMapRegion *country = hit(mCountries);
    KRMapRegion *state = hit(mStates);
    return state ? state : country;
}
