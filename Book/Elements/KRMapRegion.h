// One land region of the print maps (a continent, country, state or water
// body): its outline in Mercator metres, built on demand into a path at a
// map's distance scale and into a hit-test path. The registry keeps every
// region loaded so far, the region labels, the area of the world already
// asked for and a coarse world grid of the regions by quadrant.
#pragma once

#include "Location/BookMapServices.h"

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Graphics/NSBezierPath.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

class KRMapRegionDatastore;
class KRMapRegionLabel;
class KRPageElement;
class KRPageElementStyle;
class LocationData;

class KRMapRegion : public NSObject, public BookMapRegion {
    KR_DECLARE_CLASS(KRMapRegion, NSObject)
public:
    enum { kContinent = 1, kCountry = 2, kState = 3 };

    KRMapRegion();
    // `data`: pairs of host-order doubles (x, y) in Mercator metres; `bounds` in Mercator metres.
    KRMapRegion(int32_t identifier, const Ref<NSString> &name, int32_t type, const Ref<NSData> &data, NSRect bounds);
    ~KRMapRegion() override;

    int32_t identifier() const override { return mIdentifier; }
    int32_t type() const { return mType; }
    Ref<NSString> name() const { return mName; }
    NSRect bounds() const { return mBounds; }
    // The outline at the last distance scale asked for (readers hold the map drawing lock).
    CGPathRef scaledPath() override { return mScaledPath; }
    NSRect scaledBounds() const { return mScaledBounds; }
    bool isClosedPath() const { return mIsClosedPath; }
    bool wasVisited() const override { return mWasVisited.load(); }
    void setWasVisited(bool visited) { mWasVisited.store(visited); }

    // Rebuilds the scaled outline for `distanceScale` (km per point) unless it is already at that scale.
    void ensurePathIsAtScale(CGFloat distanceScale);
    // The outline in Mercator metres, closed, built on first use.
    Ref<NSBezierPath> hitTestPath();
    bool containsLatitude(double latitude, double longitude);

    void drawFoundationInContext(CGContextRef context, KRPageElementStyle *style, KRPageElement *element,
                                 CGFloat distanceScale, CGFloat viewScale, NSPoint tileOrigin, int32_t resolution,
                                 bool lowRes);
    void drawInContext(CGContextRef context, bool includeFoundation, KRPageElementStyle *style, KRPageElement *element,
                       CGFloat distanceScale, CGFloat viewScale, NSPoint tileOrigin, int32_t resolution, bool lowRes);

    NSComparisonResult sortByType(const KRMapRegion *other) const;
    Ref<NSString> description() const override;

private:
    bool drawable() const;

    int32_t mIdentifier = 0;
    Ref<NSString> mName;
    int32_t mType = 0;
    Ref<NSData> mRawData;
    NSRect mBounds = NSZeroRect;
    std::atomic<bool> mWasVisited{false};
    Ref<NSBezierPath> mHitTestPath;
    CGFloat mPathScale = 0;
    CGMutablePathRef mScaledPath = nullptr;
    NSRect mScaledBounds = NSZeroRect;
    bool mIsClosedPath = false;
    std::mutex mPathScaleLock;
};

// The four region lists of an area query, by type; kept by the caller between queries.
struct RegionResult {
    Ref<NSMutableArray> continents, countries, states, waters;
    NSUInteger drawableCount() const;
};

// The regions' class side: one registry per process (`shared`), which the
// program installs as the places subsystem's region table.
class KRMapRegionRegistry : public BookMapRegions {
public:
    // Loads through a datastore over `landMasses` (nil: the resources' land-mass database).
    explicit KRMapRegionRegistry(const Ref<LocationData> &landMasses = nullptr);
    ~KRMapRegionRegistry() override;
    static KRMapRegionRegistry &shared();
    // The registry installed as the places subsystem's region table, else the shared one.
    static KRMapRegionRegistry &installed();

    // The registry itself, read without the lock.
    Ref<NSDictionary> loadedRegions() const { return mRegistry; }
    KRMapRegion *regionWithIdentifierKey(const Ref<NSNumber> &key);
    void addRegion(const Ref<KRMapRegion> &region, const Ref<NSNumber> &key);
    void addLabel(const Ref<KRMapRegionLabel> &label) override;
    bool labelsLoaded() override;
    Ref<NSArray> labelsIntersectingSouthwest(NSPoint southwest, NSPoint northeast);
    bool regionsBeingLoaded() const { return mLoading.load(); }
    void setRegionsBeingLoaded(bool loading) override { mLoading.store(loading); }

    // Corners are (longitude, latitude) in degrees.
    void loadRegionsIntersectingSouthwest(NSPoint southwest, NSPoint northeast);
    void generateWorldRegionGrid();
    void structRegionsIntersectingSouthwest(NSPoint southwest, NSPoint northeast, RegionResult *result);
    Ref<NSArray> regionsIntersectingSouthwest(NSPoint southwest, NSPoint northeast);
    KRMapRegion *regionContainingLatitude(double latitude, double longitude, bool fuzzy) override;
    KRMapRegion *scaledRegionAtPixelPosition(NSPoint point);

    // What the land-mass loader registers: an outline and bounds in degrees, turned into Mercator metres here.
    BookMapRegion *regionWithIdentifier(int32_t identifier) override;
    void addRegion(int32_t identifier, const Ref<NSString> &name, int32_t type, std::vector<NSPoint> data,
                   NSRect bounds) override;

private:
    void requestArea(NSPoint southwest, NSPoint northeast);
    static KRMapRegion *containing(const std::vector<Ref<KRMapRegion>> &regions, NSPoint point,
                                   const std::array<NSPoint, 4> &corners, NSRect box, bool fuzzy,
                                   KRMapRegion **candidate);

    Ref<LocationData> mLandMasses;
    std::recursive_mutex mLock;
    Ref<NSMutableDictionary> mRegistry;
    std::vector<Ref<KRMapRegion>> mCountries, mStates;
    Ref<NSMutableArray> mLabels = NSMutableArray::array();
    NSPoint mLoadedSouthwest{0, 0}, mLoadedNortheast{0, 0};
    std::atomic<bool> mLoading{false};
    Ref<KRMapRegionDatastore> mDatastore;
    std::array<std::vector<Ref<NSNumber>>, 4> mGrid;
    bool mGridBuilt = false;
};
