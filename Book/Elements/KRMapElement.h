// A map on a print page: land and water in theme styles, region outlines and
// names, the project's places as markers joined by connectors, a compass and
// a title. The view is a centre (longitude, latitude), a pan in Mercator
// metres and a distance scale: the kilometres across the map's width.
#pragma once

#include "Book/Elements/KRArtElement.h"
#include "Book/Elements/KRMapRegion.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Elements/KRPageElementStyle.h"
#include "Location/KRMapElementMarker.h"
#include "Location/KRMapElementTitle.h"

#include "platform/Foundation/NSLock.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class NSNotification;

class KRMapElement : public KRPageElement, public BookMapElement {
    KR_DECLARE_CLASS(KRMapElement, KRPageElement)
public:
    // Distance scales outside (0, kWorldKilometres] (or not finite) are not used.
    static constexpr CGFloat kWorldKilometres = 40075;
    static constexpr CGFloat kDefaultDistanceScale = 4000;

    KRMapElement();
    ~KRMapElement() override;

    // ---- Coding
    void initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;

    bool isMapElement() const override { return true; }
    // The page the map stands on, as the map's own code asks for it.
    KRPageElementPage *page() const { return KRPageElement::parent(); }
    using KRPageElement::drawingRect;
    using KRPageElement::parent;
    // What the places drawers ask of the map.
    BookMapPage *parent() override { return dynamic_cast<BookMapPage *>(KRPageElement::parent()); }
    NSRect drawingRect(CGFloat scale) override { return KRPageElement::drawingRect(scale); }
    bool shouldZoom() const override { return true; }
    bool panZoomModeIsEnabled() const override { return true; }
    void setPanZoomModeEnabled(bool) override { KRPageElement::setPanZoomModeEnabled(true); }
    void adjustToHorizontalScale(CGFloat h, CGFloat v) override;
    void clearElementCache(bool all) override;
    // Deselecting also forgets the selected marker.
    void setMapSelected(bool selected);

    // ---- Markers
    Ref<NSMutableArray> markers() override;
    Ref<NSMutableArray> visibleMarkers();
    void addMarker(const Ref<KRMapElementMarker> &marker) override;
    void addMarkerWithName(const Ref<NSString> &name, double latitude, double longitude);
    void addMarkerAtPixelPosition(NSPoint point, CGFloat scale);
    void removeMarker(KRMapElementMarker *marker) override;
    void removeMarkerAtLatitude(double latitude, double longitude);
    void moveMarkerFrom(NSInteger from, NSInteger to) override;
    void clearVisibleMarkerCache() override;
    KRMapElementMarker *selectedMarker() const { return mSelectedMarker; }
    void clearSelectedMarker() { mSelectedMarker = nullptr; }
    Ref<NSArray> drawnMarkers() override { return mDrawnMarkers; }
    KRPageElement *containedElementAtPoint(NSPoint point, bool deep) override;
    bool connectMarkers() const override { return mConnectMarkers; }
    void setConnectMarkers(bool connect) override;
    bool returnToStart() const { return mReturnToStart; }
    void setReturnToStart(bool flag);
    bool useStraightLines() const { return mUseStraightLines; }
    void setUseStraightLines(bool flag) { mUseStraightLines = flag; }
    void toggleStraightLines() { mUseStraightLines = !mUseStraightLines; }
    int32_t newPlaceIncrement() const { return mNewPlaceIncrement; }
    void setNewPlaceIncrement(int32_t n) { mNewPlaceIncrement = n; }
    void recalculateTransposedLongitudes() override;
    void reset();

    // ---- View
    NSPoint centerCoordinates() const override { return mCenterLatLon; }
    void setCenterCoordinates(NSPoint lonLat) { mCenterLatLon = lonLat; }
    CGFloat distanceScale() const override { return mDistanceScale; }
    // A scale that is not finite or lies outside (0, 40075] is ignored.
    void setDistanceScale(CGFloat kilometres);
    NSPoint mercatorPan() const { return NSMakePoint(CGFloat(mMercPanX), CGFloat(mMercPanY)); }
    void setMercatorPan(NSPoint pan) { mMercPanX = pan.x, mMercPanY = pan.y; }
    CGFloat zoom() const override;
    // The slider's value, clamped to 1 (the whole world) ... 2 (300 km).
    void setZoom(CGFloat z) override;
    void setPan(NSPoint p) override;
    void centerMapOnMarkers() override;
    // A map beside a photo shows where the photo was taken: the marker list
    // is dropped and, when the source element's hole holds a photo with a
    // valid position, becomes that one place (the photo's city name, empty
    // when it has none) and the map centres on it.
    void centerMapOnSourcePhotoMarker();
    // Every map hears its page's "BookPageContentsChanged"; one linked to a
    // source element follows the source's photo, the others stay as they are.
    void _pageChanged(NSNotification *notification);
    static NSPoint _defaultCenterPosition();
    // Mercator metres (as floats) of a point of the page at a drawing scale; the same as (longitude, latitude).
    NSPoint mapPointForPixelPoint(NSPoint point, CGFloat scale) const;
    NSPoint mapCoordinatesForPixelPoint(NSPoint point, CGFloat scale) const;
    // The view's centre in Mercator metres.
    std::array<double, 2> mercatorCenter() const;
    void ensureMapRegions(CGFloat scale);

    // ---- Regions and labels
    Ref<NSArray> landMasses() const { return nullptr; }
    const RegionResult &landRegions() const { return mLandRegions; }
    Ref<NSArray> labels() const { return mLabels; }
    Ref<NSMutableArray> visitedRegions() const { return mVisitedRegions; }
    void _ensureVisitedRegions();
    void setLoadNewRegions(bool load) override { mLoadNewRegions = load; }
    bool loadNewRegions() const { return mLoadNewRegions; }
    void setNewRegionsLoaded(bool loaded);
    Ref<NSMutableDictionary> regionOverrides() const { return mRegionStyleOverrides; }
    Ref<NSNumber> overrideForRegion(BookMapRegion *region) override;
    void adjustLabelPositionForRegion(BookMapRegion *region);
    bool regionTextIsHidden() const { return mRegionTextHidden; }
    void setRegionTextIsHidden(bool hidden);
    bool regionTextIsSuppressed() const override { return mSupressRegionText; }
    void setRegionTextIsSuppressed(bool flag) override { mSupressRegionText = flag; }
    bool markerTextIsHidden() const override { return mMarkerTextHidden; }
    void setMarkerTextIsHidden(bool hidden) { mMarkerTextHidden = hidden; }

    // ---- Styles, title and compass
    KRPageElementStyle *waterStyle() const { return mWaterStyle.get(); }
    KRPageElementStyle *inlandWaterStyle() const { return mInlandWaterStyle.get(); }
    KRPageElementStyle *landStyle() const { return mLandStyle.get(); }
    KRPageElementStyle *visitedLandStyle() const { return mVisitedLandStyle.get(); }
    KRPageElementStyle *markerStyle() const { return mMarkerStyle.get(); }
    KRPageElementStyle *markerConnectorStyle() const { return mMarkerConnectorStyle.get(); }
    KRPageElementStyle *titleStyle() const { return mTitleStyle.get(); }
    void setWaterStyle(const Ref<KRPageElementStyle> &s) { mWaterStyle = s; }
    void setInlandWaterStyle(const Ref<KRPageElementStyle> &s) { mInlandWaterStyle = s; }
    void setLandStyle(const Ref<KRPageElementStyle> &s) { mLandStyle = s; }
    void setVisitedLandStyle(const Ref<KRPageElementStyle> &s) { mVisitedLandStyle = s; }
    void setMarkerStyle(const Ref<KRPageElementStyle> &s) { mMarkerStyle = s; }
    void setMarkerConnectorStyle(const Ref<KRPageElementStyle> &s) { mMarkerConnectorStyle = s; }
    void setTitleStyle(const Ref<KRPageElementStyle> &s) { mTitleStyle = s; }
    Ref<NSString> title() const override { return mTitle; }
    void setTitle(const Ref<NSString> &title) override;
    Ref<NSString> titleBannerImage() const override { return mTitleBannerImageName; }
    void setTitleBannerImage(const Ref<NSString> &name) { mTitleBannerImageName = name; }
    NSSize titleBannerImageSize() const override { return mTitleBannerImageSize; }
    void setTitleBannerImageSize(NSSize s) { mTitleBannerImageSize = s; }
    KRMapElementTitle *titleElement() const { return mTitleElement.get(); }
    bool titleIsHidden() const { return mTitleHidden; }
    void setTitleIsHidden(bool hidden) { mTitleHidden = hidden; }
    NSPoint titleInset() const override { return mTitleInset; }
    Ref<NSString> titleAlignment() const override { return mTitleAlignment; }
    void setTitleAlignment(const Ref<NSString> &a) { mTitleAlignment = a; }
    CGFloat titleRadius() const override { return mTitleRadius; }
    void setTitleRadius(CGFloat r) { mTitleRadius = r; }
    CGFloat titleChisel() const override { return mTitleChisel; }
    void setTitleChisel(CGFloat c) { mTitleChisel = c; }
    KRArtElement *compass() const { return mCompassElement.get(); }
    KRArtElement *smallCompass() const { return mSmallCompassElement.get(); }
    CGFloat compassInset() const { return mCompassInset; }
    bool compassIsHidden() const { return mCompassHidden; }
    void setCompassIsHidden(bool hidden) { mCompassHidden = hidden; }
    Ref<NSString> compassAlignment() const { return mCompassAlignment; }
    void setCompassAlignment(const Ref<NSString> &a) { mCompassAlignment = a; }
    // A text style of the map changed: the title takes the font its style
    // names for the map's page, every marker the marker style's, and the
    // region names draw anew from the land style.
    void titleTextStyleChanged();
    void markerTextStyleChanged();
    void landTextStyleChanged();
    bool userAltered() const { return mUserAltered; }
    void setUserAltered(bool flag) { mUserAltered = flag; }
    bool highResDisabled() const { return mHighResDisabled; }
    void setHighResDisabled(bool flag) { mHighResDisabled = flag; }
    bool isPageMap() const override { return mIsPageMap; }
    void setIsPageMap(bool flag) { mIsPageMap = flag; }

    // ---- Drawing
    // The one lock of all maps around every region refresh and composite.
    static std::recursive_mutex &drawingLock();
    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;
    void fillElementContext(CGContextRef context, CGFloat alpha, CGFloat scale, int resolution) override;
    void _drawMapInContext(CGContextRef context, NSPoint origin, CGFloat scale, int32_t resolution);
    // The sea, its texture and the regions around the view, at `kilometres` per point; an empty fill is the map's size.
    void compositeIntoContext(CGContextRef context, CGFloat kilometres, CGFloat scale, CGRect fill,
                              int32_t resolution, bool lowRes) override;
    // The route, its arrowheads and the pins, in a context moved so that scaled units apply.
    void _drawMarkersInContext(CGContextRef context, CGFloat kilometres, CGFloat scale, int32_t resolution,
                               NSPoint translation);
    // The x origins (scaled units) of the copies of the world the view shows: its own, then one past each edge it reaches.
    std::vector<CGFloat> tileOrigins(NSRect drawingRect, CGFloat kilometres) const;
    NSLock &renderingLock() override { return *mRenderingLock; }
    void setRenderingComplete(bool) override { mHighResQueued = false; }
    bool skipsLastMarker() const { return mSkipLastMarker; }
    // Drops the background rendering (cancelling the shared queue's work) so that the next drawing starts a new one.
    void _requeueCompositing();
    void cancelCompositing();
    // The background layer and whether a rendering of it is under way.
    bool highResQueued() const { return mHighResQueued; }
    bool hasHighResLayer() const;

protected:
    friend struct KRMapElementStyles;
    // The four default style dictionaries, made the first time a map is read from a dictionary.
    static void makeDefaultStyles();
    void takeDefaultStyles(KRPageElementPage *page);
    // The kilometres per point of a drawing rectangle (0 for a map without width).
    CGFloat kilometresPerPoint(NSRect r) const;
    void ensureMarkerList();
    void drawCompass(CGContextRef context, CGFloat scale, int32_t resolution);
    void drawLabels(CGContextRef context, NSRect tile, CGFloat kilometres, CGFloat scale, int32_t resolution);
    void drawRenderedMap(CGContextRef context, NSRect drawingRect, CGFloat kilometres, CGFloat scale,
                         int32_t resolution);
    void drawSeaTexture(CGContextRef context, NSRect drawingRect, CGFloat scale, CGRect sea);
    void drawRegions(CGContextRef context, NSRect tile, CGFloat kilometres, CGFloat scale, int32_t resolution,
                     bool lowRes);
    void markersChanged();
    // The map's registration for "BookPageContentsChanged" (any page; _pageChanged keeps its own).
    void observePageContents();
    void stopObservingPageContents();

    bool mUserAltered = false, mHighResDisabled = false;
    Ref<NSMutableArray> mMarkers, mVisibleMarkers, mDrawnMarkers;
    KRMapElementMarker *mSelectedMarker = nullptr;
    bool mConnectMarkers = false, mUseStraightLines = false;
    Ref<KRPageElementStyle> mWaterStyle, mInlandWaterStyle, mLandStyle, mVisitedLandStyle, mMarkerStyle,
        mMarkerConnectorStyle, mTitleStyle;
    Ref<NSString> mTitleAlignment = "Left"_ns;
    NSPoint mTitleInset{0, 0};
    CGFloat mTitleRadius = 0, mTitleChisel = 0;
    Ref<NSString> mTitleBannerImageName;
    NSSize mTitleBannerImageSize{0, 0};
    NSPoint mCenterLatLon{0, 0};
    CGFloat mDistanceScale = kDefaultDistanceScale;
    bool mIsPageMap = false;
    Ref<NSMutableDictionary> mRegionStyleOverrides;
    double mMercPanX = 0, mMercPanY = 0;
    RegionResult mLandRegions;
    bool mLandRegionsFilled = false;
    Ref<NSArray> mLabels;
    bool mLoadNewRegions = false;
    Ref<NSMutableArray> mVisitedRegions;
    Ref<KRArtElement> mCompassElement, mSmallCompassElement;
    CGFloat mCompassInset = 0;
    bool mCompassHidden = false;
    Ref<NSString> mCompassAlignment;
    bool mReturnToStart = false, mSkipLastMarker = false;
    bool mMarkerTextHidden = false, mRegionTextHidden = false, mSupressRegionText = false;
    Ref<NSString> mTitle;
    Ref<KRMapElementTitle> mTitleElement;
    bool mTitleHidden = false;
    Ref<NSLock> mRenderingLock = makeRef<NSLock>();
    std::unique_ptr<std::mutex> mDataLock = std::make_unique<std::mutex>();
    std::atomic<bool> mHighResQueued{false};
    CGLayerRef mHighResLayer = nullptr;
    CGFloat mHighResScale = 0;
    bool mDidTransposeLongitude = false;
    int32_t mNewPlaceIncrement = 0;
    // The registration for the page's contents notification (removed on destruction).
    id mPageObservation;
};
