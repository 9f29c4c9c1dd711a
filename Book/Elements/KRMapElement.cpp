#include "Book/Elements/KRMapElement.h"

#include "Book/Elements/KRArtElement.h"
#include "Book/Elements/KRElementValues.h"
#include "Book/Elements/KRPageElementStyle.h"
#include "Location/KRMapElementMarker.h"
#include "Location/KRMapElementTitle.h"
#include "Location/LocationCommon.h"
#include "Utils/PlaceGeometry.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>
#include <limits>
#include <mutex>

KR_DEFINE_CLASS(KRMapElement, KRPageElement)

using namespace kr::elements;

namespace {

constexpr CGFloat kZoomSpan = 39775;  // kilometres between zoom 1 and zoom 2
constexpr CGFloat kNoCoordinate = std::numeric_limits<CGFloat>::max();

// The defaults of the water, inland water, land and visited land styles.
constexpr const char *kDefaultStyleEntries[4][10][2] = {
    {{"FillColor", "207,236,251,1"},
     {"FillTexture", "Assets/Shared/Maps/classicMap-waveTile.jpg"},
     {"FillTextureTileWidth", "129.6"},
     {"FillTextureTileHeight", "128"}},
    {{"FillColor", "207,236,251,1"}, {"StrokeColor", "207,236,251,1"}, {"StrokeWidth", "2"}},
    {{"FillColor", "246,239,217,1"},
     {"StrokeColor", "203,181,141,1"},
     {"OuterStrokeColor", "255,255,255,0.7"},
     {"OuterStrokeWidth", "4.25"},
     {"InnerGlowColor", "203,181,141,0.1"},
     {"InnerGlowBlur", "40"},
     {"TextStyle", "FuturaMedium1923-MapRegions"},
     {"TextColor", "76,76,76,1"}},
    {{"FillColor", "202,206,169,1"},
     {"StrokeColor", "177,183,158,1"},
     {"OuterStrokeColor", "255,255,255,0.7"},
     {"OuterStrokeWidth", "4.25"},
     {"InnerGlowColor", "177,183,158,0.4"},
     {"InnerGlowBlur", "40"},
     {"TextStyle", "FuturaMedium1923-MapRegions"},
     {"TextColor", "76,76,76,1"}},
};
constexpr const char *kNumericStyleKeys[] = {"FillTextureTileWidth", "FillTextureTileHeight", "StrokeWidth",
                                             "OuterStrokeWidth", "InnerGlowBlur"};

std::once_flag gDefaultStylesMade;
Ref<NSDictionary> gDefaultStyles[4];

Ref<NSDictionary> defaultStyleDictionary(int which) {
    auto d = NSMutableDictionary::dictionary();
    for (const auto &entry : kDefaultStyleEntries[which]) {
        if (!entry[0]) break;
        const Ref<NSString> key = NSString::stringWithUTF8String(entry[0]);
        bool numeric = false;
        for (const char *k : kNumericStyleKeys) numeric = numeric || std::string_view(k) == entry[0];
        if (numeric)
            d->setObject(NSNumber::numberWithDouble(std::strtod(entry[1], nullptr)), key);
        else
            d->setObject(NSString::stringWithUTF8String(entry[1]), key);
    }
    return d;
}

bool usable(CGFloat kilometres) { return std::isfinite(kilometres) && kilometres > 0 && kilometres <= 40075; }

// The six stored styles, by key, with the field each fills.
struct StyleKey {
    const char *key;
    Ref<KRPageElementStyle> KRMapElement::*field;
};

}  // namespace

struct KRMapElementStyles {
    static constexpr StyleKey kStyles[] = {
        {"WaterStyle", &KRMapElement::mWaterStyle},
        {"InlandWaterStyle", &KRMapElement::mInlandWaterStyle},
        {"LandStyle", &KRMapElement::mLandStyle},
        {"VisitedLandStyle", &KRMapElement::mVisitedLandStyle},
        {"MarkerStyle", &KRMapElement::mMarkerStyle},
        {"MarkerConnectorStyle", &KRMapElement::mMarkerConnectorStyle},
    };
};

KRMapElement::KRMapElement() {
    takeDefaultStyles(nullptr);
    mCenterLatLon = _defaultCenterPosition();
    observePageContents();
}

KRMapElement::~KRMapElement() {
    stopObservingPageContents();
    _requeueCompositing();
}

bool KRMapElement::hasHighResLayer() const {
    std::lock_guard<std::mutex> hold(*mDataLock);
    return mHighResLayer != nullptr;
}

void KRMapElement::makeDefaultStyles() {
    std::call_once(gDefaultStylesMade, [] {
        for (int i = 0; i < 4; ++i) gDefaultStyles[i] = defaultStyleDictionary(i);
    });
}

void KRMapElement::takeDefaultStyles(KRPageElementPage *page) {
    Ref<KRPageElementStyle> *fields[] = {&mWaterStyle, &mInlandWaterStyle, &mLandStyle, &mVisitedLandStyle};
    for (int i = 0; i < 4; ++i)
        *fields[i] = gDefaultStyles[i] ? KRPageElementStyle::styleWithDictionary(gDefaultStyles[i], page)
                                       : makeRef<KRPageElementStyle>();
}

// ---- Coding ------------------------------------------------------------------------------

void KRMapElement::initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    mUserAltered = mHighResDisabled = mIsPageMap = false;
    makeDefaultStyles();
    takeDefaultStyles(nullptr);
    mCenterLatLon = _defaultCenterPosition();
    mDistanceScale = kDefaultDistanceScale;
    KRPageElement::initWithDictionary(dict, page);
    mLoadNewRegions = true;
}

namespace {

Ref<KRArtElement> compassFrom(const Ref<NSDictionary> &d, KRPageElementPage *page, CGFloat *inset,
                              Ref<NSString> *alignment) {
    auto compass = makeRef<KRArtElement>();
    compass->initWithDictionary(d, page);
    *inset = floatValue(d, "Inset").value_or(25);
    Ref<NSString> named = stringValue(d, "CompassAlignment");
    *alignment = named ? named : "Right"_ns;
    return compass;
}

}  // namespace

void KRMapElement::takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    KRPageElement::takeValuesFromDictionary(dict, page);
    if (auto v = boolValue(dict, "UserAltered")) mUserAltered = *v;
    if (auto v = boolValue(dict, "DisableHighRes")) mHighResDisabled = *v;
    if (auto v = boolValue(dict, "IsPageMap")) mIsPageMap = *v;
    mNewPlaceIncrement = intValue(dict, "PlaceIncrement").value_or(0);
    auto latitude = floatValue(dict, "Latitude"), longitude = floatValue(dict, "Longitude");
    if (latitude && longitude) mCenterLatLon = NSMakePoint(*longitude, *latitude);
    if (auto v = floatValue(dict, "MercPanX")) mMercPanX = *v;
    if (auto v = floatValue(dict, "MercPanY")) mMercPanY = *v;
    if (auto v = floatValue(dict, "DistanceScale"); v && usable(*v)) mDistanceScale = *v;
    for (const StyleKey &style : KRMapElementStyles::kStyles)
        if (Ref<NSDictionary> d = tableValue(dict, style.key))
            this->*style.field = KRPageElementStyle::styleWithDictionary(d, page);
    if (Ref<NSDictionary> d = tableValue(dict, "RegionTextOverrides"))
        mRegionStyleOverrides = NSMutableDictionary::dictionaryWithDictionary(d);
    if (Ref<NSArray> list = listValue(dict, "Markers")) {
        mMarkers = NSMutableArray::array();
        for (const id &entry : *list)
            if (auto d = kr_cast<NSDictionary>(entry)) mMarkers->addObject(KRMapElementMarker::markerWithDictionary(d));
    }
    if (auto v = boolValue(dict, "ConnectMarkers")) mConnectMarkers = *v;
    if (auto v = boolValue(dict, "ReturnToStart")) mReturnToStart = *v;
    if (auto v = boolValue(dict, "UseStraightLines")) mUseStraightLines = *v;
    if (Ref<NSDictionary> d = tableValue(dict, "CompassElement"))
        mCompassElement = compassFrom(d, page, &mCompassInset, &mCompassAlignment);
    if (Ref<NSDictionary> d = tableValue(dict, "SmallCompassElement"))
        mSmallCompassElement = compassFrom(d, page, &mCompassInset, &mCompassAlignment);
    if (auto v = boolValue(dict, "CompassHidden")) mCompassHidden = *v;
    if (auto v = boolValue(dict, "MarkerTextHidden")) mMarkerTextHidden = *v;
    if (auto v = boolValue(dict, "RegionTextHidden")) mRegionTextHidden = *v;
    if (Ref<NSString> title = stringValue(dict, "Title")) mTitle = title;
    if (Ref<NSString> banner = stringValue(dict, "TitleBannerImage")) {
        mTitleBannerImageName = banner;
        mTitleBannerImageSize = NSMakeSize(floatValue(dict, "TitleBannerImageWidth").value_or(0),
                                           floatValue(dict, "TitleBannerImageHeight").value_or(0));
    }
    if (auto v = boolValue(dict, "TitleHidden")) mTitleHidden = *v;
    if (auto v = floatValue(dict, "TitleInsetX")) mTitleInset.x = *v;
    if (auto v = floatValue(dict, "TitleInsetY")) mTitleInset.y = *v;
    Ref<NSString> alignment = stringValue(dict, "TitleAlignment");
    mTitleAlignment = alignment ? alignment : "Left"_ns;
    mTitleRadius = floatValue(dict, "TitleRadius").value_or(0);
    mTitleChisel = floatValue(dict, "TitleChisel").value_or(0);
    if (Ref<NSDictionary> d = tableValue(dict, "TitleStyle")) mTitleStyle = KRPageElementStyle::styleWithDictionary(d, page);
    if (mCenterLatLon == NSZeroPoint) centerMapOnMarkers();
}

namespace {

void setTrue(const Ref<NSMutableDictionary> &d, const char *key, bool flag) {
    if (flag) setBool(d, key, true);
}

Ref<NSDictionary> styleDictionary(const KRPageElementStyle &style) {
    auto d = NSMutableDictionary::dictionary();
    style.encodeWithDictionary(d);
    return d;
}

}  // namespace

void KRMapElement::encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const {
    setTrue(dict, "UserAltered", mUserAltered);
    setTrue(dict, "DisableHighRes", mHighResDisabled);
    setTrue(dict, "IsPageMap", mIsPageMap);
    dict->setObject(NSNumber::numberWithInt(mNewPlaceIncrement), "PlaceIncrement"_ns);
    if (!(mCenterLatLon == NSZeroPoint)) {
        dict->setObject(NSNumber::numberWithDouble(mCenterLatLon.y), "Latitude"_ns);
        dict->setObject(NSNumber::numberWithDouble(mCenterLatLon.x), "Longitude"_ns);
    }
    if (mMercPanX != 0) dict->setObject(NSNumber::numberWithDouble(mMercPanX), "MercPanX"_ns);
    if (mMercPanY != 0) dict->setObject(NSNumber::numberWithDouble(mMercPanY), "MercPanY"_ns);
    if (mDistanceScale > 0) setFloat(dict, "DistanceScale", mDistanceScale);
    for (const StyleKey &style : KRMapElementStyles::kStyles)
        if (const Ref<KRPageElementStyle> &s = this->*style.field)
            dict->setObject(styleDictionary(*s), NSString::stringWithUTF8String(style.key));
    if (mRegionStyleOverrides) dict->setObject(mRegionStyleOverrides, "RegionTextOverrides"_ns);
    if (mMarkers && mMarkers->count() > 0) {
        auto list = NSMutableArray::array();
        for (const id &m : *mMarkers) {
            auto d = NSMutableDictionary::dictionary();
            kr_cast<KRMapElementMarker>(m)->encodeWithDictionary(d);
            list->addObject(d);
        }
        dict->setObject(list, "Markers"_ns);
    }
    setTrue(dict, "ConnectMarkers", mConnectMarkers);
    setTrue(dict, "ReturnToStart", mReturnToStart);
    setTrue(dict, "UseStraightLines", mUseStraightLines);
    auto compassDictionary = [&](const Ref<KRArtElement> &compass, const char *key) {
        if (!compass) return;
        auto d = NSMutableDictionary::dictionary();
        compass->encodeWithDictionary(d);
        if (mCompassInset != 0) setFloat(d, "Inset", mCompassInset);
        if (mCompassAlignment && !mCompassAlignment->isEqualToString("Right"_ns))
            d->setObject(mCompassAlignment, "CompassAlignment"_ns);
        dict->setObject(d, NSString::stringWithUTF8String(key));
    };
    compassDictionary(mCompassElement, "CompassElement");
    compassDictionary(mSmallCompassElement, "SmallCompassElement");
    setTrue(dict, "CompassHidden", mCompassHidden);
    setTrue(dict, "MarkerTextHidden", mMarkerTextHidden);
    setTrue(dict, "RegionTextHidden", mRegionTextHidden);
    if (mTitle) dict->setObject(mTitle, "Title"_ns);
    if (mTitleBannerImageName) {
        dict->setObject(mTitleBannerImageName, "TitleBannerImage"_ns);
        setFloat(dict, "TitleBannerImageWidth", mTitleBannerImageSize.width);
        setFloat(dict, "TitleBannerImageHeight", mTitleBannerImageSize.height);
    }
    setTrue(dict, "TitleHidden", mTitleHidden);
    if (mTitleInset.x != 0) setFloat(dict, "TitleInsetX", mTitleInset.x);
    if (mTitleInset.y != 0) setFloat(dict, "TitleInsetY", mTitleInset.y);
    if (mTitleAlignment && !mTitleAlignment->isEqualToString("Left"_ns)) dict->setObject(mTitleAlignment, "TitleAlignment"_ns);
    if (mTitleRadius > 0) setFloat(dict, "TitleRadius", mTitleRadius);
    if (mTitleChisel > 0) setFloat(dict, "TitleChisel", mTitleChisel);
    if (mTitleStyle) dict->setObject(styleDictionary(*mTitleStyle), "TitleStyle"_ns);
    KRPageElement::encodeWithDictionary(dict);
}

void KRMapElement::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    auto map = dynamic_cast<const KRMapElement *>(&other);
    if (!map) return;
    mUserAltered = map->mUserAltered, mHighResDisabled = map->mHighResDisabled, mIsPageMap = map->mIsPageMap;
    mMarkers = map->mMarkers ? NSMutableArray::arrayWithArray(map->mMarkers) : nullptr;
    mVisibleMarkers = map->mVisibleMarkers ? NSMutableArray::arrayWithArray(map->mVisibleMarkers) : nullptr;
    for (const StyleKey &style : KRMapElementStyles::kStyles) this->*style.field = map->*style.field;
    mTitleStyle = map->mTitleStyle;
    mRegionStyleOverrides =
        map->mRegionStyleOverrides ? NSMutableDictionary::dictionaryWithDictionary(map->mRegionStyleOverrides) : nullptr;
    mLabels = map->mLabels ? NSArray::arrayWithArray(map->mLabels) : nullptr;
    mVisitedRegions = map->mVisitedRegions ? NSMutableArray::arrayWithArray(map->mVisitedRegions) : nullptr;
    mConnectMarkers = map->mConnectMarkers, mUseStraightLines = map->mUseStraightLines;
    mReturnToStart = map->mReturnToStart;
    mCenterLatLon = map->mCenterLatLon, mDistanceScale = map->mDistanceScale;
    mMercPanX = map->mMercPanX, mMercPanY = map->mMercPanY;
    mCompassElement = map->mCompassElement ? kr_cast<KRArtElement>(map->mCompassElement->copyElement()) : nullptr;
    mSmallCompassElement =
        map->mSmallCompassElement ? kr_cast<KRArtElement>(map->mSmallCompassElement->copyElement()) : nullptr;
    mCompassInset = map->mCompassInset, mCompassHidden = map->mCompassHidden;
    mCompassAlignment = map->mCompassAlignment;
    mTitle = map->mTitle, mTitleBannerImageName = map->mTitleBannerImageName;
    mTitleBannerImageSize = map->mTitleBannerImageSize, mTitleHidden = map->mTitleHidden;
    mTitleAlignment = map->mTitleAlignment, mTitleInset = map->mTitleInset;
    mTitleRadius = map->mTitleRadius, mTitleChisel = map->mTitleChisel;
    mMarkerTextHidden = map->mMarkerTextHidden, mRegionTextHidden = map->mRegionTextHidden;
    mNewPlaceIncrement = 0;
    mLoadNewRegions = false;
}

id KRMapElement::copyWithZone(void *) const {
    auto copy = makeRef<KRMapElement>();
    copy->initWithElement(*this);
    return copy;
}

// ---- Base overrides ----------------------------------------------------------------------

void KRMapElement::setMapSelected(bool selected) {
    if (!selected) clearSelectedMarker();
    setSelected(selected);
}

void KRMapElement::clearElementCache(bool) {
    if (KRPageElement *encloser = enclosingElement()) encloser->clearElementCache(false);
}

void KRMapElement::adjustToHorizontalScale(CGFloat h, CGFloat v) {
    if (mCompassElement) mCompassElement->adjustToHorizontalScale(h, v);
    if (mSmallCompassElement) mSmallCompassElement->adjustToHorizontalScale(h, v);
    KRPageElement::adjustToHorizontalScale(h, v);
}

void KRMapElement::setTitle(const Ref<NSString> &title) {
    mTitle = title;
    if (mTitleElement) mTitleElement->setTitleString(title);
}

// ---- Markers -----------------------------------------------------------------------------

Ref<NSMutableArray> KRMapElement::markers() {
    if (!mMarkers && page()) {
        Ref<NSArray> places = page()->mapMarkers(!mIsPageMap);
        if (places && places->count() > 0) mMarkers = NSMutableArray::arrayWithArray(places);
    }
    if (!mDidTransposeLongitude) recalculateTransposedLongitudes();
    return mMarkers;
}

Ref<NSMutableArray> KRMapElement::visibleMarkers() {
    if (mVisibleMarkers) return mVisibleMarkers;
    mVisibleMarkers = NSMutableArray::array();
    if (Ref<NSMutableArray> all = markers())
        for (const id &m : *all) {
            auto marker = kr_cast<KRMapElementMarker>(m);
            if (!marker->hidden() && !marker->isPlaceholder() &&
                PlaceIsValidPosition(marker->latitude(), marker->longitude()))
                mVisibleMarkers->addObject(marker);
        }
    return mVisibleMarkers;
}

void KRMapElement::ensureMarkerList() {
    if (!markers()) mMarkers = NSMutableArray::array();
}

// What every marker edit drops: the drawing, the date-line shift and the visited regions.
void KRMapElement::markersChanged() {
    clearElementCache(false);
    recalculateTransposedLongitudes();
    mVisitedRegions = nullptr;
}

void KRMapElement::addMarkerWithName(const Ref<NSString> &name, double latitude, double longitude) {
    ensureMarkerList();
    mUserAltered = true;
    if (longitude < -180) longitude += 360;
    if (longitude > 180) longitude -= 360;
    mMarkers->addObject(makeRef<KRMapElementMarker>(name, latitude, longitude, 9999));
    markersChanged();
}

void KRMapElement::addMarker(const Ref<KRMapElementMarker> &marker) {
    if (!marker) return;
    ensureMarkerList();
    mUserAltered = true;
    mMarkers->addObject(marker);
    markersChanged();
    _requeueCompositing();
}

void KRMapElement::addMarkerAtPixelPosition(NSPoint point, CGFloat scale) {
    ensureMarkerList();
    mUserAltered = true;
    const NSPoint place = mapCoordinatesForPixelPoint(point, scale);
    ++mNewPlaceIncrement;
    addMarkerWithName(NSString::stringWithFormat("%@ %i"_ns, StringUtil::localizedString("BKNewMapMarkerLabel"_ns),
                                                 int(mNewPlaceIncrement)),
                      place.y, place.x);
    clearVisibleMarkerCache();
    _requeueCompositing();
    if (page()) page()->notifyContentsChanged();
}

void KRMapElement::removeMarker(KRMapElementMarker *marker) {
    if (mMarkers)
        for (NSUInteger i = 0; i < mMarkers->count(); ++i)
            if (mMarkers->objectAtIndex(i).get() == marker) {
                mMarkers->removeObjectAtIndex(i);
                break;
            }
    clearVisibleMarkerCache();
    clearSelectedMarker();
    mUserAltered = true;
    markersChanged();
    _requeueCompositing();
}

void KRMapElement::removeMarkerAtLatitude(double latitude, double longitude) {
    if (mMarkers)
        for (NSUInteger i = 0; i < mMarkers->count(); ++i) {
            auto marker = kr_cast<KRMapElementMarker>(mMarkers->objectAtIndex(i));
            if (marker->latitude() == latitude && marker->longitude() == longitude) {
                if (marker.get() == mSelectedMarker) clearSelectedMarker();
                mMarkers->removeObjectAtIndex(i);
                break;
            }
        }
    clearVisibleMarkerCache();
    mUserAltered = true;
    markersChanged();
}

void KRMapElement::moveMarkerFrom(NSInteger from, NSInteger to) {
    if (!mMarkers || from < 0 || NSUInteger(from) >= mMarkers->count() || to < 0 ||
        NSUInteger(to) > mMarkers->count())
        return;
    id moving = mMarkers->objectAtIndex(NSUInteger(from));
    mMarkers->removeObjectAtIndex(NSUInteger(from));
    // Before the marker that stood at `to` before the move.
    const NSInteger at = to > from ? to - 1 : to;
    mMarkers->insertObject(moving, NSUInteger(at));
    recalculateTransposedLongitudes();
    clearElementCache(false);
    clearVisibleMarkerCache();
}

void KRMapElement::clearVisibleMarkerCache() {
    mVisibleMarkers = nullptr;
    mVisitedRegions = nullptr;
    _requeueCompositing();
}

void KRMapElement::setConnectMarkers(bool connect) {
    mConnectMarkers = connect;
    clearElementCache(false);
}

void KRMapElement::setReturnToStart(bool flag) {
    mReturnToStart = flag;
    clearElementCache(false);
}

void KRMapElement::recalculateTransposedLongitudes() {
    mDidTransposeLongitude = true;
    if (!mMarkers || mMarkers->count() < 2) return;
    bool first = true;
    float previous = 0;
    for (const id &m : *mMarkers) {
        auto marker = kr_cast<KRMapElementMarker>(m);
        const float l = float(marker->longitude());
        if (!(l <= 180)) continue;
        float shifted = l;
        if (!first) {
            if (std::fabs(previous - (l + 360)) < std::fabs(previous - l))
                shifted = l + 360;
            else if (std::fabs(previous - (l - 360)) < std::fabs(previous - l))
                shifted = l - 360;
        }
        marker->setTransposedLongitude(shifted);
        previous = shifted, first = false;
    }
}

void KRMapElement::reset() {
    if (mUserAltered) return;
    mVisibleMarkers = nullptr;
    mMarkers = nullptr;
    mUserAltered = false;
    markers();
    centerMapOnMarkers();
    clearElementCache(false);
}

KRPageElement *KRMapElement::containedElementAtPoint(NSPoint p, bool) {
    clearSelectedMarker();
    if (!mVisibleMarkers || mVisibleMarkers->count() == 0) return this;
    const CGFloat hs = kr_cast<KRMapElementMarker>(mVisibleMarkers->objectAtIndex(0))->hitScale();
    const NSRect r = drawingRect(hs);
    const NSPoint q = NSMakePoint(p.x * hs - r.origin.x, p.y * hs - r.origin.y);
    for (const id &m : *mVisibleMarkers) {
        auto marker = kr_cast<KRMapElementMarker>(m);
        if (NSPointInRect(q, marker->hitRect())) {
            mSelectedMarker = marker.get();
            break;
        }
    }
    return this;
}

// ---- View --------------------------------------------------------------------------------

void KRMapElement::setDistanceScale(CGFloat kilometres) {
    if (usable(kilometres)) mDistanceScale = kilometres;
}

CGFloat KRMapElement::zoom() const { return (kWorldKilometres - mDistanceScale) / kZoomSpan + 1; }

void KRMapElement::setZoom(CGFloat z) {
    _requeueCompositing();
    z = std::isfinite(z) ? std::clamp(z, CGFloat(1), CGFloat(2)) : 1;
    const CGFloat t = std::log10((z - 1) * 9 + 1);
    if (mMercPanX != 0 || mMercPanY != 0) {
        const auto c = mercatorCenter();
        mCenterLatLon = NSMakePoint(CGFloat(LongitudeFromMercatorX(c[0])), CGFloat(LatitudeFromMercatorY(c[1])));
        mMercPanX = mMercPanY = 0;
    }
    mDistanceScale = kWorldKilometres - t * kZoomSpan;
    KRPageElement::setPan(NSZeroPoint);
    mSupressRegionText = false;
    mLoadNewRegions = true;
    mUserAltered = true;
}

CGFloat KRMapElement::kilometresPerPoint(NSRect r) const {
    return r.size.width > 0 && std::isfinite(r.size.width) ? mDistanceScale / r.size.width : 0;
}

void KRMapElement::setPan(NSPoint p) {
    _requeueCompositing();
    KRPageElement::setPan(p);
    const CGFloat k = kilometresPerPoint(drawingRect(1));
    const NSPoint pan = KRPageElement::pan();
    mMercPanX = double(k * pan.x * 1000);
    mMercPanY = double(k * pan.y * 1000);
    mSupressRegionText = false;
    mLoadNewRegions = true;
    mUserAltered = true;
}

NSPoint KRMapElement::_defaultCenterPosition() {
    if (Ref<NSDictionary> city = LocationCommon::userDefaultCity()) {
        auto longitude = kr_cast<NSNumber>(city->objectForKey("longitude"_ns));
        auto latitude = kr_cast<NSNumber>(city->objectForKey("latitude"_ns));
        if (longitude) return NSMakePoint(longitude->floatValue(), latitude ? latitude->floatValue() : 0);
    }
    return NSMakePoint(2.3412099f, 52.856926f);
}

void KRMapElement::centerMapOnMarkers() {
    CGFloat minLat = kNoCoordinate, maxLat = -kNoCoordinate, minLon = kNoCoordinate, maxLon = -kNoCoordinate;
    for (const id &m : *visibleMarkers()) {
        auto marker = kr_cast<KRMapElementMarker>(m);
        const CGFloat lat = CGFloat(marker->latitude()), lon = CGFloat(marker->transposedLongitude());
        minLat = std::min(minLat, lat), maxLat = std::max(maxLat, lat);
        minLon = std::min(minLon, lon), maxLon = std::max(maxLon, lon);
    }
    mCenterLatLon = NSMakePoint(minLon + (maxLon - minLon) / 2, minLat + (maxLat - minLat) / 2);
    mMercPanX = mMercPanY = 0;
    KRPageElement::setPan(NSZeroPoint);
    if (std::fabs(minLon) > 180 && std::fabs(maxLon) > 180) {
        const std::vector<KRPageElement *> maps = page() ? page()->projectMapElements() : std::vector<KRPageElement *>();
        KRMapElement *other = nullptr;
        for (KRPageElement *e : maps)
            if (e != this && !other) other = dynamic_cast<KRMapElement *>(e);
        if (maps.size() < 2 || !other) {
            mCenterLatLon = _defaultCenterPosition();
            mDistanceScale = 3000;
        } else {
            mCenterLatLon = other->mCenterLatLon, mDistanceScale = other->mDistanceScale;
            mMercPanX = other->mMercPanX, mMercPanY = other->mMercPanY;
        }
        mLoadNewRegions = true;
        return _requeueCompositing();
    }
    CGFloat w = CGFloat(std::fabs(MercatorXFromLongitude(maxLon) - MercatorXFromLongitude(minLon)) / 1000);
    w = std::max(w, CGFloat(500));
    mDistanceScale = w * 1.8f;
    const CGFloat h = CGFloat(std::fabs(MercatorYFromLatitude(maxLat) - MercatorYFromLatitude(minLat)) / 1000);
    if (h > w) mDistanceScale = h / w * (w * 1.8f);
    mDistanceScale = std::min(mDistanceScale, kWorldKilometres);
    _requeueCompositing();
}

std::array<double, 2> KRMapElement::mercatorCenter() const {
    return {MercatorXFromLongitude(mCenterLatLon.x) + mMercPanX, MercatorYFromLatitude(mCenterLatLon.y) + mMercPanY};
}

NSPoint KRMapElement::mapPointForPixelPoint(NSPoint p, CGFloat s) const {
    const NSRect r = drawingRect(s);
    if (!(r.size.width > 0) || !(r.size.height > 0)) return NSZeroPoint;
    const double u = (p.x - r.origin.x) / r.size.width, v = (p.y - r.origin.y) / r.size.height;
    const double k = kilometresPerPoint(r);
    const double w = r.size.width * k * 1000, h = r.size.height * k * 1000;
    const auto c = mercatorCenter();
    return NSMakePoint(CGFloat(c[0] - w / 2 + w * u), CGFloat(c[1] - h / 2 + h * v));
}

NSPoint KRMapElement::mapCoordinatesForPixelPoint(NSPoint p, CGFloat s) const {
    const NSPoint m = mapPointForPixelPoint(p, s);
    return NSMakePoint(CGFloat(LongitudeFromMercatorX(m.x)), CGFloat(LatitudeFromMercatorY(m.y)));
}

void KRMapElement::ensureMapRegions(CGFloat s) {
    std::lock_guard<std::mutex> hold(*mDataLock);
    const NSRect r = drawingRect(s);
    const double k = kilometresPerPoint(r);
    if (k <= 0) return;
    const double w = r.size.width * k * 1000, h = r.size.height * k * 1000;
    const auto c = mercatorCenter();
    auto corner = [&](double dx, double dy) {
        return NSMakePoint(CGFloat(LongitudeFromMercatorX(c[0] + dx)), CGFloat(LatitudeFromMercatorY(c[1] + dy)));
    };
    KRMapRegionRegistry &registry = KRMapRegionRegistry::installed();
    const bool still = !page() || (!page()->isChanging() && !page()->isPanning());
    if (mLoadNewRegions && still) {
        mLoadNewRegions = false;
        registry.loadRegionsIntersectingSouthwest(corner(-6 * w, -6 * h), corner(6 * w, 6 * h));
    }
    if (!still) return;
    registry.structRegionsIntersectingSouthwest(corner(-3 * w, -3 * h), corner(3 * w, 3 * h), &mLandRegions);
    mLandRegionsFilled = true;
    mLabels = registry.labelsIntersectingSouthwest(corner(-3 * w, -3 * h), corner(3 * w, 3 * h));
}

// ---- Regions and labels ------------------------------------------------------------------

void KRMapElement::_ensureVisitedRegions() {
    if (!mVisitedRegions && mLandRegionsFilled) mVisitedRegions = NSMutableArray::array();
    if (!mVisitedRegions || mVisitedRegions->count() > 0) return;
    KRMapRegionRegistry &registry = KRMapRegionRegistry::installed();
    for (const id &m : *visibleMarkers()) {
        auto marker = kr_cast<KRMapElementMarker>(m);
        if (KRMapRegion *region = registry.regionContainingLatitude(marker->latitude(), marker->longitude(), true)) {
            mVisitedRegions->addObject(NSNumber::numberWithInt(region->identifier()));
        }
    }
}

void KRMapElement::setNewRegionsLoaded(bool loaded) {
    if (!loaded) return;
    clearElementCache(true);
    mVisitedRegions = nullptr;
}

Ref<NSNumber> KRMapElement::overrideForRegion(BookMapRegion *region) {
    if (!region || !mRegionStyleOverrides) return nullptr;
    return kr_cast<NSNumber>(mRegionStyleOverrides->objectForKey(NSNumber::numberWithInt(region->identifier())));
}

void KRMapElement::adjustLabelPositionForRegion(BookMapRegion *region) {
    if (!region) return;
    if (!mRegionStyleOverrides) mRegionStyleOverrides = NSMutableDictionary::dictionary();
    const Ref<NSNumber> now = overrideForRegion(region);
    const int code = now ? now->intValue() : 0;
    const int next = code == 0 ? 2 : code == 2 ? 1 : 0;
    mRegionStyleOverrides->setObject(NSNumber::numberWithInt(next), NSNumber::numberWithInt(region->identifier()));
    _requeueCompositing();
}

void KRMapElement::setRegionTextIsHidden(bool hidden) {
    mRegionTextHidden = hidden;
    _requeueCompositing();
}
