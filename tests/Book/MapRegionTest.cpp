// Land regions of the print maps: scaled outlines and their thinning, the
// registry's area requests, world grid and area queries, the region at a
// place, and regions loaded from a land-mass database written by Python.
// Mercator values below were worked out with Python from the projection's
// formulas (x = longitude in radians x 6378137; the ellipsoidal northing).
#include "BookElementFakes.h"

#include "Book/Elements/KRMapRegion.h"
#include "Book/Elements/KRPageElementStyle.h"
#include "Location/KRMapRegionDatastore.h"
#include "Location/KRMapRegionLabel.h"
#include "Location/LocationData.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace {

using namespace book_test;

constexpr NSTimeInterval kPatience = 30;

Ref<KRMapRegion> regionOf(std::vector<std::array<double, 2>> points, int32_t type = KRMapRegion::kCountry) {
    auto data = NSData::dataWithBytes(points.data(), points.size() * 16);
    return makeRef<KRMapRegion>(7, nullptr, type, data, NSZeroRect);
}

std::vector<CGPathElementType> gTypes;
std::vector<CGPoint> gPoints;
std::vector<CGPoint> elementsOf(CGPathRef path) {
    gTypes.clear(), gPoints.clear();
    CGPathApply(path, nullptr, [](void *, const CGPathElement *e) {
        gTypes.push_back(e->type);
        if (e->type != kCGPathElementCloseSubpath) gPoints.push_back(e->points[0]);
    });
    return gPoints;
}

TEST(MapRegion, OutlinesAreThinnedToPointsTwoScaledUnitsApart) {
    // At 1 km per point a metre is a thousandth of a unit.
    auto region = regionOf({{500, 500}, {1500, 500}, {2600, 500}, {2600, 2400}, {2600, 2500}, {500, 500}});
    region->ensurePathIsAtScale(1);
    const auto points = elementsOf(region->scaledPath());
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(gTypes[0], kCGPathElementMoveToPoint);  // the first point starts the path, near the origin too
    EXPECT_FLOAT_EQ(points[0].x, 0.5f);
    EXPECT_FLOAT_EQ(points[1].x, 2.6f);
    EXPECT_FLOAT_EQ(points[1].y, 0.5f);
    EXPECT_FLOAT_EQ(points[2].y, 2.5f);  // 2.4 lies 1.9 from the last emitted point
    EXPECT_FLOAT_EQ(points[3].x, 0.5f);
    EXPECT_TRUE(region->isClosedPath());
    EXPECT_FLOAT_EQ(region->scaledBounds().size.width, 2.1f);
    // At 10 km per point the same outline keeps only its first point.
    region->ensurePathIsAtScale(10);
    EXPECT_EQ(elementsOf(region->scaledPath()).size(), 1u);
    EXPECT_FLOAT_EQ(gPoints[0].x, 0.05f);
}

TEST(MapRegion, ClosedOnlyWhenTheFirstAndLastRawPointsAreEqual) {
    struct Case {
        std::vector<std::array<double, 2>> points;
        bool closed;
    } cases[] = {{{{0, 0}, {9000, 0}, {0, 0}}, true},
                 {{{0, 0}, {9000, 0}, {0, 0.5}}, false},
                 {{{4000, 4000}}, false},
                 {{}, false}};
    for (const auto &c : cases) {
        auto region = regionOf(c.points);
        region->ensurePathIsAtScale(1);
        EXPECT_EQ(region->isClosedPath(), c.closed) << c.points.size();
    }
    // An odd trailing double is not a point.
    std::vector<double> odd{0, 0, 9000, 0, 77};
    auto region = makeRef<KRMapRegion>(1, nullptr, 2, NSData::dataWithBytes(odd.data(), odd.size() * 8), NSZeroRect);
    region->ensurePathIsAtScale(1);
    EXPECT_EQ(elementsOf(region->scaledPath()).size(), 2u);
    EXPECT_FALSE(region->hitTestPath()->containsPoint(NSMakePoint(100, 100)));
}

struct Bitmap {
    explicit Bitmap(int w, int h) : width(w), height(h) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        context = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(space);
    }
    ~Bitmap() { CGContextRelease(context); }
    const uint8_t *at(int x, int y) const {
        auto *bytes = static_cast<const uint8_t *>(CGBitmapContextGetData(context));
        return bytes + (size_t(height - 1 - y) * width + x) * 4;
    }
    int width, height;
    CGContextRef context;
};

TEST(MapRegion, AnOutlineSmallerThanTwoUnitsIsNotDrawn) {
    FakePage page;
    auto style = KRPageElementStyle::styleWithDictionary(dict({{"FillColor", ns("255,0,0,1")}}), &page);
    std::vector<std::array<double, 2>> tiny;
    for (int i = 0; i < 100; ++i) tiny.push_back({1000.0 + i * 10, 1000.0 + i * 5});
    auto small = regionOf(tiny);
    small->ensurePathIsAtScale(1);
    EXPECT_EQ(elementsOf(small->scaledPath()).size(), 1u);
    Bitmap bitmap(20, 20);
    small->drawInContext(bitmap.context, true, style.get(), nullptr, 1, 1, NSZeroPoint, 1, true);
    small->drawFoundationInContext(bitmap.context, style.get(), nullptr, 1, 1, NSZeroPoint, 1, true);
    EXPECT_EQ(bitmap.at(1, 1)[3], 0);
    // A 10 x 10 unit square is painted with the style's fill.
    auto square = regionOf({{2000, 2000}, {12000, 2000}, {12000, 12000}, {2000, 12000}, {2000, 2000}});
    square->ensurePathIsAtScale(1);
    square->drawInContext(bitmap.context, true, style.get(), nullptr, 1, 1, NSZeroPoint, 1, true);
    EXPECT_EQ(bitmap.at(7, 7)[0], 255);
    EXPECT_EQ(bitmap.at(7, 7)[3], 255);
    EXPECT_EQ(bitmap.at(15, 15)[3], 0);
}

TEST(MapRegion, OrdersByTypeAndDescribesItsType) {
    auto land = regionOf({}, 1), lake = regionOf({}, 4);
    EXPECT_EQ(land->sortByType(lake.get()), NSOrderedAscending);
    EXPECT_EQ(lake->sortByType(land.get()), NSOrderedDescending);
    EXPECT_EQ(land->sortByType(regionOf({}, 1).get()), NSOrderedSame);
    const std::string text = lake->description()->UTF8String();
    EXPECT_NE(text.find("(type = 4)"), std::string::npos) << text;
}

// ---- The registry ----------------------------------------------------------------------------

// A region from an outline in degrees (longitude, latitude), as the land-mass loader registers it.
void addDegrees(KRMapRegionRegistry &registry, int32_t id, int32_t type, NSRect box) {
    const CGFloat w = box.origin.x, s = box.origin.y, e = NSMaxX(box), n = NSMaxY(box);
    registry.addRegion(id, nullptr, type, {{w, s}, {e, s}, {e, n}, {w, n}, {w, s}}, box);
}

TEST(MapRegionRegistry, RegionsAreRegisteredInMercatorMetres) {
    KRMapRegionRegistry registry;
    addDegrees(registry, 5, 2, NSMakeRect(10, -10, 10, 55));  // 10..20 E, 10 S..45 N
    auto region = kr_cast<KRMapRegion>(registry.loadedRegions()->objectForKey(NSNumber::numberWithInt(5)));
    ASSERT_TRUE(region);
    EXPECT_EQ(registry.regionWithIdentifier(5), region.get());
    EXPECT_FALSE(registry.regionWithIdentifier(6));
    EXPECT_NEAR(region->bounds().origin.x, 1113194.9, 2);
    EXPECT_NEAR(region->bounds().origin.y, -1111475.1, 2);
    EXPECT_NEAR(region->bounds().size.width, 2226389.8 - 1113194.9, 2);
    EXPECT_NEAR(NSMaxY(region->bounds()), 5591295.9, 2);
    // The outline: 1 km per point puts 20 E at 2226.39 units.
    region->ensurePathIsAtScale(1);
    EXPECT_NEAR(NSMaxX(region->scaledBounds()), 2226.39, 0.01);
    EXPECT_TRUE(region->containsLatitude(0, 15));
    EXPECT_FALSE(region->containsLatitude(50, 15));
    EXPECT_FALSE(region->containsLatitude(0, 21));
    // A nil region changes nothing.
    registry.addRegion(Ref<KRMapRegion>(), NSNumber::numberWithInt(9));
    registry.addLabel(Ref<KRMapRegionLabel>());
    EXPECT_EQ(registry.loadedRegions()->count(), 1u);
    EXPECT_FALSE(registry.labelsLoaded());
}

TEST(MapRegionRegistry, AQuerySpanningTheEquatorListsAnEquatorRegionOncePerCell) {
    KRMapRegionRegistry registry;
    addDegrees(registry, 1, 2, NSMakeRect(10, -5, 10, 10));   // a country across the equator
    addDegrees(registry, 2, 3, NSMakeRect(-20, 30, 10, 10));  // a state in the north-west
    addDegrees(registry, 3, 4, NSMakeRect(12, 1, 2, 2));      // a lake in the north-east
    addDegrees(registry, 4, 1, NSMakeRect(-30, -30, 5, 5));   // land in the south-west
    RegionResult result;
    registry.structRegionsIntersectingSouthwest(NSMakePoint(5, -10), NSMakePoint(25, 10), &result);
    EXPECT_EQ(result.countries->count(), 0u);  // no grid yet
    registry.generateWorldRegionGrid();
    registry.structRegionsIntersectingSouthwest(NSMakePoint(5, -10), NSMakePoint(25, 10), &result);
    EXPECT_EQ(result.countries->count(), 2u);
    EXPECT_EQ(result.waters->count(), 1u);
    EXPECT_EQ(result.states->count(), 0u);
    EXPECT_EQ(result.continents->count(), 0u);
    // One quadrant: the north-east only.
    registry.structRegionsIntersectingSouthwest(NSMakePoint(5, 1), NSMakePoint(25, 10), &result);
    EXPECT_EQ(result.countries->count(), 1u);
    // The whole world.
    registry.structRegionsIntersectingSouthwest(NSMakePoint(-180, -85), NSMakePoint(180, 85), &result);
    EXPECT_EQ(result.states->count(), 1u);
    EXPECT_EQ(result.continents->count(), 1u);
    EXPECT_EQ(result.drawableCount(), 4u);  // two cells of the country, the state, the lake
    // Without the grid the plain query walks the registry.
    EXPECT_EQ(registry.regionsIntersectingSouthwest(NSMakePoint(5, -10), NSMakePoint(25, 10))->count(), 2u);
}

TEST(MapRegionRegistry, ARegionAddedAfterTheGridIsFoundAtItsPlaceButNotByArea) {
    KRMapRegionRegistry registry;
    registry.generateWorldRegionGrid();
    addDegrees(registry, 1, 2, NSMakeRect(0, 0, 10, 10));
    RegionResult result;
    registry.structRegionsIntersectingSouthwest(NSMakePoint(1, 1), NSMakePoint(9, 9), &result);
    EXPECT_EQ(result.countries->count(), 0u);
    EXPECT_EQ(registry.regionContainingLatitude(5, 5, false), registry.regionWithIdentifier(1));
    registry.generateWorldRegionGrid();
    registry.structRegionsIntersectingSouthwest(NSMakePoint(1, 1), NSMakePoint(9, 9), &result);
    EXPECT_EQ(result.countries->count(), 1u);
}

TEST(MapRegionRegistry, TheRegionAtAPlacePrefersStatesAndFuzzyCorners) {
    KRMapRegionRegistry registry;
    addDegrees(registry, 1, 2, NSMakeRect(0, 0, 10, 10));    // country A
    addDegrees(registry, 2, 3, NSMakeRect(2, 2, 2, 2));      // a state inside A
    addDegrees(registry, 3, 3, NSMakeRect(10.4, 0, 5, 10));  // a state east of A, 0.4 degrees away
    addDegrees(registry, 4, 2, NSMakeRect(30, 0, 10, 10));   // country B far east
    // The 15-mile box around a place at latitude 5 is 0.2177 degrees to each side.
    struct Case {
        double latitude, longitude;
        bool fuzzy;
        int expected;  // 0: none
    } cases[] = {{3, 3, false, 2},      {5, 5, false, 1},     {5, 35, true, 4},     {5, 10.1, false, 0},
                 {5, 10.1, true, 1},    {5, 10.2, true, 3},  {5, 20, true, 0},     {5, 9.9, false, 1},
                 {5, 29.85, true, 4},   {5, 29.7, true, 0}};
    for (const auto &c : cases) {
        BookMapRegion *found = registry.regionContainingLatitude(c.latitude, c.longitude, c.fuzzy);
        EXPECT_EQ(found ? found->identifier() : 0, c.expected) << c.latitude << ", " << c.longitude << " " << c.fuzzy;
    }
}

TEST(MapRegionRegistry, TheRegionAtAPlaceFarFromGreenwichIsFound) {
    // Outlines east and west of 75 degrees lie beyond 8.4 million metres.
    KRMapRegionRegistry registry;
    addDegrees(registry, 1, 2, NSMakeRect(129, 31, 17, 14));    // a country in the far east
    addDegrees(registry, 2, 3, NSMakeRect(-124, 25, 57, 24));   // a state in the far west
    addDegrees(registry, 3, 2, NSMakeRect(70, 8, 20, 25));      // a country across 75 east
    addDegrees(registry, 4, 2, NSMakeRect(-179, -60, 20, 10));  // a country by the date line
    const struct {
        double latitude, longitude;
        int expected;  // 0: none
    } cases[] = {{36, 139, 1}, {36, 127, 0}, {40, -100, 2}, {52, -100, 0}, {20, 78, 3},
                 {20, 91, 0},  {-55, -170, 4}, {-55, -158, 0}};
    for (const auto &c : cases) {
        BookMapRegion *found = registry.regionContainingLatitude(c.latitude, c.longitude, false);
        EXPECT_EQ(found ? found->identifier() : 0, c.expected) << c.latitude << ", " << c.longitude;
    }
}

TEST(MapRegionRegistry, TheRegionAtAScaledPointPrefersStates) {
    KRMapRegionRegistry registry;
    addDegrees(registry, 1, 2, NSMakeRect(0, 0, 10, 10));
    addDegrees(registry, 2, 3, NSMakeRect(2, 2, 2, 2));
    const Ref<NSDictionary> regions = registry.loadedRegions();
    for (const auto &[key, region] : *regions) kr_cast<KRMapRegion>(region)->ensurePathIsAtScale(10);
    // 3 E is 33.4 units at 10 km per point; 5 E 55.7; 3 N 33.2, 5 N 55.3.
    EXPECT_EQ(registry.scaledRegionAtPixelPosition(NSMakePoint(33.4f, 33.2f))->identifier(), 2);
    EXPECT_EQ(registry.scaledRegionAtPixelPosition(NSMakePoint(55.7f, 55.3f))->identifier(), 1);
    EXPECT_FALSE(registry.scaledRegionAtPixelPosition(NSMakePoint(-5, 5)));
}

// ---- Area requests ---------------------------------------------------------------------------

class MapRegionRequests : public ::testing::Test {
protected:
    void SetUp() override {
        BookMapSetRegions(&registry);
        DVThread::generalThread()->addSubscriber(
            &listener,
            [this](const Ref<DVMessage> &m) {
                std::lock_guard<std::mutex> hold(lock);
                requests.push_back(NSRectFromString(kr_cast<NSString>(m->valueForKey("MRDRegionRect"_ns))));
                ++asked;
            },
            KRMapRegionDatastore::messageCategory(), KRMapRegionDatastore::kLoadRequestTask);
        DVThread::mainThread()->addSubscriber(
            &listener, [this](const Ref<DVMessage> &) { ++answered; }, KRMapRegionDatastore::messageCategory(),
            KRMapRegionDatastore::kLoadedTask);
    }
    // Every request has been answered before the datastore goes.
    void TearDown() override {
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return answered == asked; }, kPatience));
        EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(kPatience));
        DVThread::generalThread()->removeSubscriber(&listener);
        DVThread::mainThread()->removeSubscriber(&listener);
        BookMapSetRegions(nullptr);
    }
    std::vector<NSRect> sent() {
        EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(kPatience));
        std::lock_guard<std::mutex> hold(lock);
        return std::exchange(requests, {});
    }
    // A request's corners: origin south-west, size fields north-east, in degrees.
    static void expectArea(const NSRect &r, CGFloat w, CGFloat s, CGFloat e, CGFloat n) {
        EXPECT_NEAR(r.origin.x, w, 1e-3);
        EXPECT_NEAR(r.origin.y, s, 1e-3);
        EXPECT_NEAR(r.size.width, e, 1e-3);
        EXPECT_NEAR(r.size.height, n, 1e-3);
    }
    NSObject listener;
    std::mutex lock;
    std::vector<NSRect> requests;
    int asked = 0, answered = 0;  // answered on the main thread
    KRMapRegionRegistry registry{makeRef<LocationData>(scratchFolder() + "/none.db", scratchFolder() + "/none.db")};
};

TEST_F(MapRegionRequests, TheLoadedAreaGrowsByStripsOnly) {
    registry.loadRegionsIntersectingSouthwest(NSMakePoint(0, 40), NSMakePoint(10, 50));
    EXPECT_TRUE(registry.regionsBeingLoaded());
    auto first = sent();
    ASSERT_EQ(first.size(), 1u);
    expectArea(first[0], 0, 40, 10, 50);
    // Wider to the west and the north: the west strip, then the north strip across the new width.
    registry.loadRegionsIntersectingSouthwest(NSMakePoint(-5, 42), NSMakePoint(8, 60));
    auto grown = sent();
    ASSERT_EQ(grown.size(), 2u);
    expectArea(grown[0], -5, 40, 0, 50);
    expectArea(grown[1], -5, 50, 10, 60);
    // Inside what was asked for: nothing, and the loading flag is left alone.
    registry.setRegionsBeingLoaded(false);
    registry.loadRegionsIntersectingSouthwest(NSMakePoint(1, 45), NSMakePoint(9, 55));
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(registry.regionsBeingLoaded());
    // East and south at once: east first, so the south strip spans the east strip too.
    registry.loadRegionsIntersectingSouthwest(NSMakePoint(0, 30), NSMakePoint(20, 50));
    auto southEast = sent();
    ASSERT_EQ(southEast.size(), 2u);
    expectArea(southEast[0], 10, 40, 20, 60);
    expectArea(southEast[1], -5, 30, 20, 40);
}

// ---- Loading from a land-mass database --------------------------------------------------------

class MapRegionLoading : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string folder = scratchFolder();
        const std::string land = folder + "/VectorMaps-regions.db", script = folder + "/write-regions.py";
        std::remove(land.c_str());
        // Outlines and boxes in degrees: a country across 10..20 E, 40..50 N with a state inside, and a lake.
        std::ofstream(script) << "import sqlite3, struct, sys\n"
                                 "c = sqlite3.connect(sys.argv[1])\n"
                                 "c.execute('CREATE TABLE paths (id INTEGER PRIMARY KEY, type INTEGER, data BLOB, S REAL, W REAL, N REAL, E REAL)')\n"
                                 "c.execute('CREATE TABLE labels (id INTEGER, label TEXT, latitude REAL, longitude REAL, behavior INTEGER)')\n"
                                 "def ring(w, s, e, n): return struct.pack('<10d', w, s, e, s, e, n, w, n, w, s)\n"
                                 "c.execute('INSERT INTO paths VALUES (21, 2, ?, 40, 10, 50, 20)', (ring(10, 40, 20, 50),))\n"
                                 "c.execute('INSERT INTO paths VALUES (22, 3, ?, 42, 12, 44, 14)', (ring(12, 42, 14, 44),))\n"
                                 "c.execute('INSERT INTO paths VALUES (23, 4, ?, 46, 16, 47, 17)', (ring(16, 46, 17, 47),))\n"
                                 "c.execute(\"INSERT INTO labels VALUES (21, 'Mapland', 45.0, 15.0, 0)\")\n"
                                 "c.commit()\n";
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " '" + land + "'").c_str()), 0);
        data = makeRef<LocationData>(folder + "/none.db", land);
        ASSERT_TRUE(data->hasLandMasses());
        registry = std::make_unique<KRMapRegionRegistry>(data);
        BookMapSetRegions(registry.get());
        DVThread::mainThread()->addSubscriber(
            &listener, [this](const Ref<DVMessage> &) { ++loaded; }, KRMapRegionDatastore::messageCategory(),
            KRMapRegionDatastore::kLoadedTask);
    }
    void TearDown() override {
        DVThread::mainThread()->removeSubscriber(&listener);
        BookMapSetRegions(nullptr);
    }
    Ref<LocationData> data;
    std::unique_ptr<KRMapRegionRegistry> registry;
    NSObject listener;
    int loaded = 0;
};

TEST_F(MapRegionLoading, AnAreaRequestRegistersItsRegionsAndLabelsOnTheDatastoreThread) {
    registry->loadRegionsIntersectingSouthwest(NSMakePoint(5, 35), NSMakePoint(25, 55));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return loaded == 1; }, kPatience));
    EXPECT_FALSE(registry->regionsBeingLoaded());
    EXPECT_EQ(registry->loadedRegions()->count(), 3u);
    EXPECT_TRUE(registry->labelsLoaded());
    registry->generateWorldRegionGrid();
    RegionResult result;
    registry->structRegionsIntersectingSouthwest(NSMakePoint(5, 35), NSMakePoint(25, 55), &result);
    EXPECT_EQ(result.countries->count(), 1u);
    EXPECT_EQ(result.states->count(), 1u);
    EXPECT_EQ(result.waters->count(), 1u);
    auto country = kr_cast<KRMapRegion>(result.countries->objectAtIndex(0));
    EXPECT_EQ(country->identifier(), 21);
    EXPECT_NEAR(country->bounds().origin.x, 1113194.9, 2);
    EXPECT_NEAR(country->bounds().origin.y, 4838471.4, 2);  // 40 N
    country->ensurePathIsAtScale(1);
    EXPECT_TRUE(country->isClosedPath());
    // The state is preferred at its place; the lake is no country or state.
    EXPECT_EQ(registry->regionContainingLatitude(43, 13, false)->identifier(), 22);
    EXPECT_EQ(registry->regionContainingLatitude(46.5, 16.5, false)->identifier(), 21);
    EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(kPatience));
}

// A registry made earlier keeps its datastore, which leaves the requests of
// the installed registry to that registry's own: one answer a request.
TEST_F(MapRegionLoading, AnEarlierRegistrysDatastoreLeavesTheInstalledOnesRequestsAlone) {
    KRMapRegionRegistry older(data);
    BookMapSetRegions(&older);
    older.loadRegionsIntersectingSouthwest(NSMakePoint(5, 35), NSMakePoint(15, 45));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return loaded == 1; }, kPatience));
    ASSERT_EQ(older.loadedRegions()->count(), 2u);  // the country and its state
    BookMapSetRegions(registry.get());
    registry->loadRegionsIntersectingSouthwest(NSMakePoint(5, 35), NSMakePoint(25, 55));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return loaded >= 2; }, kPatience));
    EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(kPatience));
    EXPECT_FALSE(NSRunLoop::runUntil([&] { return loaded > 2; }, 0.3));
    EXPECT_EQ(registry->loadedRegions()->count(), 3u);
    EXPECT_EQ(older.loadedRegions()->count(), 2u);
    EXPECT_FALSE(older.regionsBeingLoaded());
    EXPECT_FALSE(registry->regionsBeingLoaded());
}

}  // namespace
