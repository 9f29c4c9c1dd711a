// Map elements: their stored keys, markers and the date-line shift, zoom and
// pan, centring on the markers, page points to Mercator metres, and the
// visited regions, with values worked out by hand from the projection.
#include "BookElementFakes.h"

#include "Book/Elements/KRArtElement.h"
#include "Book/Elements/KRMapElement.h"
#include "Book/Elements/KRPageElementStyle.h"
#include "Location/KRMapElementMarker.h"
#include "Location/KRMapRegionDatastore.h"
#include "Location/LocationData.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "Book/BookHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace book_test;

// A page whose photos have places and whose project holds maps.
struct MapPage : FakePage {
    Ref<NSArray> pagePlaces, projectPlaces;
    std::vector<KRPageElement *> maps;
    bool panning = false;
    bool isPanning() const override { return panning; }
    Ref<NSArray> mapMarkers(bool ofWholeProject) const override { return ofWholeProject ? projectPlaces : pagePlaces; }
    std::vector<KRPageElement *> projectMapElements() const override { return maps; }
};

Ref<KRMapElementMarker> place(const char *name, double latitude, double longitude, int order = 0) {
    return makeRef<KRMapElementMarker>(ns(name), latitude, longitude, order);
}

Ref<NSDictionary> placeDictionary(double latitude, double longitude) {
    return dict({{"Latitude", num(latitude)}, {"Longitude", num(longitude)}});
}

// A 200 x 100 map with its lower-left corner at the page's origin.
Ref<NSMutableDictionary> mapDictionary() {
    return dict({{"Class", ns("KRMapElement")}, {"X", num(100)}, {"Y", num(50)}, {"Width", num(200)},
                 {"Height", num(100)}});
}

Ref<KRMapElement> mapFrom(const Ref<NSDictionary> &d, KRPageElementPage *page) {
    return kr_cast<KRMapElement>(KRPageElement::loadElementFromDict(d, page, nullptr, nullptr));
}

Ref<NSMutableDictionary> written(const KRPageElement &element) {
    auto d = NSMutableDictionary::dictionary();
    element.encodeWithDictionary(d);
    return d;
}

TEST(MapElement, TheCentreIsReadOnlyWithBothCoordinates) {
    MapPage page;
    const NSPoint fallback = KRMapElement::_defaultCenterPosition();
    struct Case {
        std::vector<std::pair<const char *, double>> keys;
        NSPoint centre;
    } cases[] = {{{{"Latitude", 48.5}, {"Longitude", 9.25}}, {9.25f, 48.5f}},
                 {{{"Latitude", 48.5}}, fallback},
                 {{}, fallback},
                 {{{"Latitude", NAN}, {"Longitude", 9.25}}, fallback}};
    for (const auto &c : cases) {
        auto d = mapDictionary();
        for (const auto &[key, value] : c.keys) d->setObject(num(value), ns(key));
        auto map = mapFrom(d, &page);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->centerCoordinates(), c.centre) << c.keys.size();
        EXPECT_TRUE(map->loadNewRegions());
    }
    // A stored centre of (0, 0) centres on the markers.
    auto d = mapDictionary();
    d->setObject(num(0), "Latitude"_ns);
    d->setObject(num(0), "Longitude"_ns);
    d->setObject(NSArray::arrayWithObjects(placeDictionary(50, 10), placeDictionary(52, 12)), "Markers"_ns);
    auto centred = mapFrom(d, &page);
    EXPECT_FLOAT_EQ(centred->centerCoordinates().x, 11);
    EXPECT_FLOAT_EQ(centred->centerCoordinates().y, 51);
}

TEST(MapElement, UnusableDistanceScalesReadAsTheDefault) {
    MapPage page;
    struct Case {
        double stored;
        CGFloat read;
    } cases[] = {{2000, 2000}, {40075, 40075}, {0, 4000}, {-5, 4000}, {NAN, 4000}, {1e30, 4000}, {40076, 4000}};
    for (const auto &c : cases) {
        auto d = mapDictionary();
        d->setObject(num(c.stored), "DistanceScale"_ns);
        EXPECT_FLOAT_EQ(mapFrom(d, &page)->distanceScale(), c.read) << c.stored;
    }
    auto map = mapFrom(mapDictionary(), &page);
    map->setDistanceScale(0);
    map->setDistanceScale(NAN);
    EXPECT_FLOAT_EQ(map->distanceScale(), 4000);
}

TEST(MapElement, APanComponentReadAloneKeepsTheOther) {
    MapPage page;
    auto d = mapDictionary();
    d->setObject(num(1500.5), "MercPanX"_ns);
    auto map = mapFrom(d, &page);
    EXPECT_FLOAT_EQ(map->mercatorPan().x, 1500.5f);
    EXPECT_FLOAT_EQ(map->mercatorPan().y, 0);
    d->removeObjectForKey("MercPanX"_ns);
    d->setObject(num(-20), "MercPanY"_ns);
    map->takeValuesFromDictionary(d, &page);
    EXPECT_FLOAT_EQ(map->mercatorPan().x, 1500.5f);
    EXPECT_FLOAT_EQ(map->mercatorPan().y, -20);
}

TEST(MapElement, ACompassWithoutInsetOrAlignmentTakesTheDefaultsAndWritesNeither) {
    MapPage page;
    auto d = mapDictionary();
    d->setObject(dict({{"Class", ns("KRArtElement")}, {"Width", num(40)}, {"Height", num(40)}}), "CompassElement"_ns);
    auto map = mapFrom(d, &page);
    ASSERT_TRUE(map->compass());
    EXPECT_FLOAT_EQ(map->compassInset(), 25);
    EXPECT_EQ(std::string(map->compassAlignment()->UTF8String()), "Right");
    auto compass = kr_cast<NSDictionary>(written(*map)->objectForKey("CompassElement"_ns));
    ASSERT_TRUE(compass);
    EXPECT_TRUE(compass->objectForKey("Inset"_ns));  // 25 is not 0
    EXPECT_FALSE(compass->objectForKey("CompassAlignment"_ns));
    // A small compass read last sets the inset and alignment.
    d->setObject(dict({{"Width", num(20)}, {"Height", num(20)}, {"Inset", num(0)}, {"CompassAlignment", ns("Left")}}),
                 "SmallCompassElement"_ns);
    auto both = mapFrom(d, &page);
    EXPECT_FLOAT_EQ(both->compassInset(), 0);
    EXPECT_EQ(std::string(both->compassAlignment()->UTF8String()), "Left");
    auto small = kr_cast<NSDictionary>(written(*both)->objectForKey("SmallCompassElement"_ns));
    EXPECT_FALSE(small->objectForKey("Inset"_ns));
    EXPECT_EQ(std::string(kr_cast<NSString>(small->objectForKey("CompassAlignment"_ns))->UTF8String()), "Left");
}

TEST(MapElement, WritesItsKeysUnderTheirConditions) {
    MapPage page;
    auto d = mapDictionary();
    d->setObject(num(48.5), "Latitude"_ns);
    d->setObject(num(9.25), "Longitude"_ns);
    auto plain = written(*mapFrom(d, &page));
    EXPECT_EQ(kr_cast<NSNumber>(plain->objectForKey("PlaceIncrement"_ns))->intValue(), 0);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(plain->objectForKey("Latitude"_ns))->floatValue(), 48.5f);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(plain->objectForKey("DistanceScale"_ns))->floatValue(), 4000);
    for (const char *absent : {"UserAltered", "DisableHighRes", "IsPageMap", "MercPanX", "MercPanY", "Markers",
                               "ConnectMarkers", "ReturnToStart", "UseStraightLines", "CompassElement", "Title",
                               "TitleBannerImage", "TitleAlignment", "TitleRadius", "TitleChisel", "MarkerStyle",
                               "TitleStyle", "RegionTextOverrides", "TitleInsetX"})
        EXPECT_FALSE(plain->objectForKey(ns(absent))) << absent;
    // The four land and water styles are the defaults.
    auto land = kr_cast<NSDictionary>(plain->objectForKey("LandStyle"_ns));
    ASSERT_TRUE(land);
    EXPECT_EQ(std::string(kr_cast<NSString>(land->objectForKey("TextStyle"_ns))->UTF8String()),
              "FuturaMedium1923-MapRegions");
    auto water = kr_cast<NSDictionary>(plain->objectForKey("WaterStyle"_ns));
    EXPECT_EQ(std::string(kr_cast<NSString>(water->objectForKey("FillTexture"_ns))->UTF8String()),
              "Assets/Shared/Maps/classicMap-waveTile.jpg");
    // Set values come back.
    for (const char *flag : {"UserAltered", "DisableHighRes", "IsPageMap", "ConnectMarkers", "ReturnToStart",
                             "UseStraightLines", "CompassHidden", "MarkerTextHidden", "RegionTextHidden", "TitleHidden"})
        d->setObject(NSNumber::numberWithBool(true), ns(flag));
    d->setObject(ns("Trip"), "Title"_ns);
    d->setObject(ns("Right"), "TitleAlignment"_ns);
    d->setObject(ns("banner"), "TitleBannerImage"_ns);
    d->setObject(num(120), "TitleBannerImageWidth"_ns);
    d->setObject(num(3), "TitleRadius"_ns);
    d->setObject(NSArray::arrayWithObjects(placeDictionary(50, 10)), "Markers"_ns);
    auto full = written(*mapFrom(d, &page));
    for (const char *flag : {"UserAltered", "DisableHighRes", "IsPageMap", "ConnectMarkers", "ReturnToStart",
                             "UseStraightLines", "CompassHidden", "MarkerTextHidden", "RegionTextHidden", "TitleHidden"})
        EXPECT_TRUE(kr_cast<NSNumber>(full->objectForKey(ns(flag)))->boolValue()) << flag;
    EXPECT_EQ(std::string(kr_cast<NSString>(full->objectForKey("TitleAlignment"_ns))->UTF8String()), "Right");
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(full->objectForKey("TitleBannerImageWidth"_ns))->floatValue(), 120);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(full->objectForKey("TitleBannerImageHeight"_ns))->floatValue(), 0);
    EXPECT_EQ(kr_cast<NSArray>(full->objectForKey("Markers"_ns))->count(), 1u);
    EXPECT_EQ(std::string(kr_cast<NSString>(full->objectForKey("Class"_ns))->UTF8String()), "KRMapElement");
}

TEST(MapElement, ACopySharesTheStylesAndCopiesTheCompass) {
    MapPage page;
    auto d = mapDictionary();
    d->setObject(dict({{"Width", num(40)}, {"Height", num(40)}}), "CompassElement"_ns);
    d->setObject(num(7), "PlaceIncrement"_ns);
    d->setObject(NSArray::arrayWithObjects(placeDictionary(50, 10)), "Markers"_ns);
    auto map = mapFrom(d, &page);
    auto copy = kr_cast<KRMapElement>(map->copyElement());
    EXPECT_EQ(copy->landStyle(), map->landStyle());
    ASSERT_TRUE(copy->compass());
    EXPECT_NE(copy->compass(), map->compass());
    EXPECT_EQ(copy->newPlaceIncrement(), 0);
    EXPECT_FALSE(copy->loadNewRegions());
    EXPECT_EQ(copy->markers()->objectAtIndex(0), map->markers()->objectAtIndex(0));
    EXPECT_NE(copy->markers().get(), map->markers().get());
}

TEST(MapElement, TheRouteAcrossTheDateLineContinuesOnTheFarSide) {
    MapPage page;
    struct Case {
        std::vector<double> longitudes, shifted;
    } cases[] = {{{170, -175, -160}, {170, 185, 200}},
                 {{10, 20}, {10, 20}},
                 {{-170, 175}, {-170, -185}},
                 {{170, 181, -175}, {170, 181, 185}}};
    for (const auto &c : cases) {
        auto map = mapFrom(mapDictionary(), &page);
        for (double longitude : c.longitudes) map->addMarker(place("p", 10, longitude));
        for (size_t i = 0; i < c.shifted.size(); ++i)
            EXPECT_FLOAT_EQ(kr_cast<KRMapElementMarker>(map->markers()->objectAtIndex(i))->transposedLongitude(),
                            c.shifted[i])
                << c.longitudes[0] << " #" << i;
    }
}

TEST(MapElement, ZoomRunsFromTheWholeWorldTo300Kilometres) {
    MapPage page;
    auto map = mapFrom(mapDictionary(), &page);
    struct Case {
        CGFloat z, distance, zoom;
    } cases[] = {{1, 40075, 1}, {2, 300, 2}, {0, 40075, 1}, {-5, 40075, 1}, {3, 300, 2}, {NAN, 40075, 1}};
    for (const auto &c : cases) {
        map->setZoom(c.z);
        EXPECT_NEAR(map->distanceScale(), c.distance, 0.01) << c.z;
        EXPECT_NEAR(map->zoom(), c.zoom, 1e-5) << c.z;
    }
    // 1.5: t = log10(5.5) = 0.740363, 40075 - 0.740363 x 39775 = 10627.06 km; zoom reads 1.74.
    map->setZoom(1.5f);
    EXPECT_NEAR(map->distanceScale(), 10627.07, 0.5);
    EXPECT_NEAR(map->zoom(), 1.7404, 1e-3);
    EXPECT_TRUE(map->userAltered());
    EXPECT_TRUE(map->loadNewRegions());
}

TEST(MapElement, ZoomingFoldsThePanIntoTheCentre) {
    MapPage page;
    auto d = mapDictionary();
    d->setObject(num(0.5), "Latitude"_ns);
    d->setObject(num(10), "Longitude"_ns);
    d->setObject(num(111319.49), "MercPanX"_ns);  // one degree east
    auto map = mapFrom(d, &page);
    map->setZoom(2);
    EXPECT_NEAR(map->centerCoordinates().x, 11, 1e-4);
    EXPECT_NEAR(map->centerCoordinates().y, 0.5, 1e-4);
    EXPECT_EQ(map->mercatorPan(), NSZeroPoint);
}

TEST(MapElement, APanInPointsBecomesMetresAtTheMapsScale) {
    MapPage page;
    auto d = mapDictionary();
    d->setObject(num(2000), "DistanceScale"_ns);  // 10 km per point across 200 points
    auto map = mapFrom(d, &page);
    map->setPan(NSMakePoint(3, -2));
    EXPECT_NEAR(map->mercatorPan().x, 30000, 0.5);
    EXPECT_NEAR(map->mercatorPan().y, -20000, 0.5);
    // A map without width keeps no pan.
    auto flat = mapDictionary();
    flat->setObject(num(0), "Width"_ns);
    auto narrow = mapFrom(flat, &page);
    narrow->setPan(NSMakePoint(3, -2));
    EXPECT_EQ(narrow->mercatorPan(), NSZeroPoint);
    EXPECT_EQ(narrow->mapPointForPixelPoint(NSMakePoint(1, 1), 1), NSZeroPoint);
}

TEST(MapElement, CentringOnTheMarkersSizesTheViewToThem) {
    MapPage page;
    struct Case {
        std::vector<std::array<double, 2>> places;  // latitude, longitude
        NSPoint centre;
        CGFloat distance;
    } cases[] = {
        // 0.5 degrees apart is 55.7 km, raised to 500: 900 km.
        {{{50, 10}, {50, 10.5}}, {10.25f, 50}, 900},
        // 0.9 degrees of latitude apart, 100.19 km: 500 x 1.8 as well.
        {{{50, 10}, {50.9, 10}}, {10, 50.45f}, 900},
        // 10 to 30 E: 2226.39 km x 1.8.
        {{{0, 10}, {0, 30}}, {20, 0}, 4007.50f},
        // 0 to 40 N (4838.47 km) is taller than 1 degree wide (500): 4838.47 x 1.8.
        {{{0, 10}, {40, 11}}, {10.5f, 20}, 8709.25f},
    };
    for (const auto &c : cases) {
        auto map = mapFrom(mapDictionary(), &page);
        for (const auto &p : c.places) map->addMarker(place("p", p[0], p[1]));
        map->centerMapOnMarkers();
        EXPECT_NEAR(map->centerCoordinates().x, c.centre.x, 1e-4);
        EXPECT_NEAR(map->centerCoordinates().y, c.centre.y, 1e-4);
        EXPECT_NEAR(map->distanceScale(), c.distance, 0.05);
    }
    // Without a usable marker: the default view, or the project's other map.
    auto lone = mapFrom(mapDictionary(), &page);
    lone->addMarker(place("nowhere", 95, 10));
    lone->centerMapOnMarkers();
    EXPECT_EQ(lone->centerCoordinates(), KRMapElement::_defaultCenterPosition());
    EXPECT_FLOAT_EQ(lone->distanceScale(), 3000);
    auto other = mapFrom(mapDictionary(), &page);
    other->setCenterCoordinates(NSMakePoint(-70, -30));
    other->setDistanceScale(1234);
    page.maps = {lone.get(), other.get()};
    lone->centerMapOnMarkers();
    EXPECT_EQ(lone->centerCoordinates(), NSMakePoint(-70, -30));
    EXPECT_FLOAT_EQ(lone->distanceScale(), 1234);
}

TEST(MapElement, MarkersComeFromThePageOrTheProjectAndHideTheUnusable) {
    MapPage page;
    page.projectPlaces = NSArray::arrayWithObjects(place("a", 50, 10), place("b", 91, 10), place("c", 50, NAN));
    page.pagePlaces = NSArray::arrayWithObjects(place("d", 40, 20));
    auto map = mapFrom(mapDictionary(), &page);
    EXPECT_EQ(map->markers()->count(), 3u);
    EXPECT_EQ(map->visibleMarkers()->count(), 1u);
    auto hiddenOne = place("e", 1, 1);
    hiddenOne->setHidden(true);
    map->addMarker(hiddenOne);
    map->addMarker(KRMapElementMarker::placeholderWithName(ns("f")));
    map->clearVisibleMarkerCache();
    EXPECT_EQ(map->visibleMarkers()->count(), 1u);
    auto pageMap = mapFrom(mapDictionary(), &page);
    pageMap->setIsPageMap(true);
    EXPECT_EQ(std::string(kr_cast<KRMapElementMarker>(pageMap->markers()->objectAtIndex(0))->name()->UTF8String()), "d");
    // Only a map nobody altered goes back to the page's places.
    map->reset();
    EXPECT_EQ(map->markers()->count(), 5u);
    map->setUserAltered(false);
    map->reset();
    EXPECT_EQ(map->markers()->count(), 3u);
}

TEST(MapElement, MarkerEditsKeepTheRouteOrder) {
    MapPage page;
    auto map = mapFrom(mapDictionary(), &page);
    const char *names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) map->addMarker(place(names[i], 10, 10 + i));
    auto order = [&] {
        std::string s;
        for (const id &m : *map->markers()) s += kr_cast<KRMapElementMarker>(m)->name()->UTF8String();
        return s;
    };
    struct Case {
        NSInteger from, to;
        const char *after;
    } cases[] = {{0, 4, "bcda"}, {3, 0, "abcd"}, {0, 2, "bacd"}, {3, 1, "bdac"}, {9, 0, "bdac"}, {0, 5, "bdac"},
                 {-1, 0, "bdac"}};
    for (const auto &c : cases) {
        map->moveMarkerFrom(c.from, c.to);
        EXPECT_EQ(order(), c.after) << c.from << " -> " << c.to;
    }
    map->removeMarkerAtLatitude(10, 13);  // "d"
    EXPECT_EQ(order(), "bac");
    map->removeMarkerAtLatitude(10, 99);
    EXPECT_EQ(order(), "bac");
    map->removeMarker(kr_cast<KRMapElementMarker>(map->markers()->objectAtIndex(0)).get());
    EXPECT_EQ(order(), "ac");
    // Longitudes beyond the date line are brought back.
    map->addMarkerWithName(ns("e"), 5, 190);
    EXPECT_DOUBLE_EQ(kr_cast<KRMapElementMarker>(map->markers()->objectAtIndex(2))->longitude(), -170);
    EXPECT_EQ(kr_cast<KRMapElementMarker>(map->markers()->objectAtIndex(2))->order(), 9999);
}

TEST(MapElement, APageClickBecomesAPlaceUnderIt) {
    MapPage page;
    auto d = mapDictionary();
    d->setObject(num(0), "Latitude"_ns);
    d->setObject(num(10), "Longitude"_ns);
    d->setObject(NSArray::arrayWithObjects(placeDictionary(1, 10)), "Markers"_ns);
    d->setObject(num(2000), "DistanceScale"_ns);
    auto map = mapFrom(d, &page);
    map->setCenterCoordinates(NSMakePoint(10, 0));  // the markers moved the centre on reading
    map->setDistanceScale(2000);
    // (150, 50) is 3/4 across: 10 E + 500 km = 1613194.9 m, 14.4916 E; halfway up: the equator.
    const NSPoint metres = map->mapPointForPixelPoint(NSMakePoint(150, 50), 1);
    EXPECT_NEAR(metres.x, 1613194.9, 0.5);
    EXPECT_NEAR(metres.y, 0, 0.5);
    EXPECT_NEAR(map->mapCoordinatesForPixelPoint(NSMakePoint(150, 50), 1).x, 14.4916, 1e-4);
    EXPECT_NEAR(map->mapCoordinatesForPixelPoint(NSMakePoint(100, 100), 1).y, 4.5171, 1e-3);  // 500 km north
    const int before = page.contentsChanged;
    map->addMarkerAtPixelPosition(NSMakePoint(150, 50), 1);
    ASSERT_EQ(map->markers()->count(), 2u);
    auto added = kr_cast<KRMapElementMarker>(map->markers()->objectAtIndex(1));
    EXPECT_NEAR(added->longitude(), 14.4916, 1e-3);
    EXPECT_EQ(map->newPlaceIncrement(), 1);
    EXPECT_NE(std::string(added->name()->UTF8String()).find(" 1"), std::string::npos);
    EXPECT_EQ(page.contentsChanged, before + 1);
}

TEST(MapElement, AClickWithoutVisibleMarkersSelectsNothing) {
    MapPage page;
    auto map = mapFrom(mapDictionary(), &page);
    EXPECT_EQ(map->containedElementAtPoint(NSMakePoint(10, 10), true), map.get());
    EXPECT_FALSE(map->selectedMarker());
}

TEST(MapElement, RegionLabelOffsetsCycleDownUpCentred) {
    MapPage page;
    auto map = mapFrom(mapDictionary(), &page);
    auto region = makeRef<KRMapRegion>(42, nullptr, 2, NSData::data(), NSZeroRect);
    EXPECT_FALSE(map->overrideForRegion(region.get()));
    int seen[4];
    for (int &code : seen) {
        map->adjustLabelPositionForRegion(region.get());
        code = map->overrideForRegion(region.get())->intValue();
    }
    EXPECT_EQ(seen[0], 2);
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen[2], 0);
    EXPECT_EQ(seen[3], 2);
    EXPECT_EQ(kr_cast<NSNumber>(
                  kr_cast<NSDictionary>(written(*map)->objectForKey("RegionTextOverrides"_ns))->objectForKey(
                      NSNumber::numberWithInt(42)))
                  ->intValue(),
              2);
}

// An empty places store's region registry installed for the maps, with the
// count of region requests its datastore answered. On the way out its loading
// has ended and its answers have reached the main thread (none is left to be
// counted by the next test's listener), the count stops, the places' thread
// has settled and the maps have no registry.
struct InstalledRegions {
    KRMapRegionRegistry registry{makeRef<LocationData>(scratchFolder() + "/none.db", scratchFolder() + "/none.db")};
    NSObject listener;
    int answered = 0;
    InstalledRegions() {
        BookMapSetRegions(&registry);
        DVThread::mainThread()->addSubscriber(
            &listener, [this](const Ref<DVMessage> &) { ++answered; }, KRMapRegionDatastore::messageCategory(),
            KRMapRegionDatastore::kLoadedTask);
    }
    ~InstalledRegions() {
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return !registry.regionsBeingLoaded(); }, 30));
        EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(30));
        EXPECT_TRUE(DVThread::mainThread()->waitUntilIdle(30));
        DVThread::mainThread()->removeSubscriber(&listener);
        EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(30));
        BookMapSetRegions(nullptr);
    }
    InstalledRegions(const InstalledRegions &) = delete;
    InstalledRegions &operator=(const InstalledRegions &) = delete;
    // A country (type 2) that is the box from (w, s) to (e, n), in degrees.
    void box(int32_t id, CGFloat w, CGFloat s, CGFloat e, CGFloat n) {
        registry.addRegion(id, nullptr, 2, {{w, s}, {e, s}, {e, n}, {w, n}, {w, s}}, NSMakeRect(w, s, e - w, n - s));
    }
    bool answeredOnce() {
        return NSRunLoop::runUntil([&] { return answered == 1; }, 30);
    }
};

TEST(MapElement, VisitedRegionsAreTheRegionsOfTheVisibleMarkersOnce) {
    InstalledRegions regions;
    regions.box(8, 0, 40, 20, 55);
    regions.registry.generateWorldRegionGrid();
    MapPage page;
    auto d = mapDictionary();
    d->setObject(num(48), "Latitude"_ns);
    d->setObject(num(10), "Longitude"_ns);
    d->setObject(NSArray::arrayWithObjects(placeDictionary(50, 10), placeDictionary(-30, 10)), "Markers"_ns);
    auto map = mapFrom(d, &page);
    map->_ensureVisitedRegions();
    EXPECT_FALSE(map->visitedRegions());  // no regions asked for yet
    map->ensureMapRegions(1);
    EXPECT_FALSE(map->loadNewRegions());
    EXPECT_TRUE(regions.answeredOnce());  // the request went to the datastore
    EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(30));
    EXPECT_EQ(map->landRegions().countries->count(), 1u);
    map->_ensureVisitedRegions();
    map->_ensureVisitedRegions();
    ASSERT_EQ(map->visitedRegions()->count(), 1u);
    EXPECT_EQ(kr_cast<NSNumber>(map->visitedRegions()->objectAtIndex(0))->intValue(), 8);
    map->setNewRegionsLoaded(true);
    EXPECT_FALSE(map->visitedRegions());
    // While the page pans the regions are kept as they are and none are asked for.
    page.panning = true;
    map->setLoadNewRegions(true);
    map->ensureMapRegions(1);
    EXPECT_TRUE(map->loadNewRegions());
}

// ---- Drawing ------------------------------------------------------------------------------

struct MapBitmap {
    MapBitmap() {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        context = CGBitmapContextCreate(nullptr, 400, 300, 8, 1600, space, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(space);
    }
    ~MapBitmap() { CGContextRelease(context); }
    const uint8_t *at(int x, int y) const {
        return static_cast<const uint8_t *>(CGBitmapContextGetData(context)) + (size_t(299 - y) * 400 + x) * 4;
    }
    CGContextRef context;
};

::testing::AssertionResult colourIs(const uint8_t *p, int r, int g, int b) {
    if (std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

TEST(MapElementDrawing, LandSeaAndVisitedRegionsAtTheirMercatorPixels) {
    InstalledRegions regions;
    regions.box(31, -4.5f, 42.5f, 6, 51);   // a France
    regions.box(32, 6, 47.3f, 15, 55);      // a Germany
    regions.registry.generateWorldRegionGrid();
    MapPage page;
    for (bool berlin : {false, true}) {
        // 400 x 300 around (10 E, 50 N), 2000 km across: 5 km a point; fill-only styles.
        auto d = dict({{"Class", ns("KRMapElement")}, {"X", num(200)}, {"Y", num(150)}, {"Width", num(400)},
                       {"Height", num(300)}, {"Latitude", num(50)}, {"Longitude", num(10)}, {"DistanceScale", num(2000)},
                       {"WaterStyle", dict({{"FillColor", ns("207,236,251,1")}})},
                       {"LandStyle", dict({{"FillColor", ns("246,239,217,1")}})},
                       {"VisitedLandStyle", dict({{"FillColor", ns("202,206,169,1")}})}});
        if (berlin) d->setObject(NSArray::arrayWithObjects(placeDictionary(52.52, 13.40)), "Markers"_ns);
        auto map = mapFrom(d, &page);
        if (berlin) map->setLoadNewRegions(false);  // the regions are there: one request in all
        MapBitmap bitmap;
        map->fillElementContext(bitmap.context, 1, 1, 2);
        // Worked out from the projection: Paris (2.35 E, 48.86 N) at (29.7, 111.1), the North Sea at
        // (5 E, 54 N) at (88.7, 294.4), (10 E, 50 N) at the centre, (17 E, 50 N) at (355.8, 150).
        EXPECT_TRUE(colourIs(bitmap.at(29, 111), 246, 239, 217)) << berlin;
        EXPECT_TRUE(colourIs(bitmap.at(88, 294), 207, 236, 251)) << berlin;
        EXPECT_TRUE(colourIs(bitmap.at(355, 150), 207, 236, 251)) << berlin;
        if (berlin)
            EXPECT_TRUE(colourIs(bitmap.at(200, 150), 202, 206, 169));
        else
            EXPECT_TRUE(colourIs(bitmap.at(200, 150), 246, 239, 217));
    }
    EXPECT_TRUE(regions.answeredOnce());
}

// A country across the prime meridian lies in two quadrants of the world grid
// and the area query lists it twice; it is drawn once all the same. With a
// half-transparent land fill over white water, the France box (4.5 W to 6 E)
// shows the same grey as the Germany box, which lies east of the meridian only:
// white under black at half strength, 128 give or take one.
TEST(MapElementDrawing, ACountryAcrossTheMeridianIsDrawnOnce) {
    InstalledRegions regions;
    regions.box(31, -4.5f, 42.5f, 6, 51);
    regions.box(32, 6, 47.3f, 15, 55);
    regions.registry.generateWorldRegionGrid();
    MapPage page;
    auto d = dict({{"Class", ns("KRMapElement")}, {"X", num(200)}, {"Y", num(150)}, {"Width", num(400)},
                   {"Height", num(300)}, {"Latitude", num(50)}, {"Longitude", num(10)}, {"DistanceScale", num(2000)},
                   {"WaterStyle", dict({{"FillColor", ns("255,255,255,1")}})},
                   {"LandStyle", dict({{"FillColor", ns("0,0,0,0.5")}})}});
    auto map = mapFrom(d, &page);
    map->setLoadNewRegions(false);  // the regions are there already
    MapBitmap bitmap;
    map->fillElementContext(bitmap.context, 1, 1, 2);
    // Paris at (29.7, 111.1), (12 E, 50 N) at (245.7, 150), as in the projection above.
    const uint8_t *france = bitmap.at(29, 111), *germany = bitmap.at(245, 150);
    EXPECT_TRUE(colourIs(germany, germany[0], germany[0], germany[0]));
    EXPECT_NEAR(germany[0], 128, 1);
    EXPECT_TRUE(colourIs(france, germany[0], germany[0], germany[0]));
}

// A map with no width has no kilometres a point: it draws nothing at all,
// neither sea nor land, whatever its height.
TEST(MapElementDrawing, AMapOfNoWidthDrawsNothing) {
    InstalledRegions regions;
    regions.box(32, 6, 47.3f, 15, 55);
    regions.registry.generateWorldRegionGrid();
    MapPage page;
    for (double width : {0.0, -10.0, double(NAN), 1e-30}) {
        auto d = dict({{"Class", ns("KRMapElement")}, {"X", num(200)}, {"Y", num(150)}, {"Width", num(width)},
                       {"Height", num(300)}, {"Latitude", num(50)}, {"Longitude", num(10)}, {"DistanceScale", num(2000)},
                       {"WaterStyle", dict({{"FillColor", ns("207,236,251,1")}})},
                       {"LandStyle", dict({{"FillColor", ns("246,239,217,1")}})}});
        auto map = mapFrom(d, &page);
        ASSERT_TRUE(map) << width;
        for (int code : {1, 2, 5}) {
            MapBitmap bitmap;
            map->fillElementContext(bitmap.context, 1, 1, code);
            map->fillPageContext(bitmap.context, nullptr, NSMakePoint(0, 0), 1, 1, false, code);
            const uint8_t *bytes = static_cast<const uint8_t *>(CGBitmapContextGetData(bitmap.context));
            EXPECT_EQ(std::count(bytes, bytes + 400 * 300 * 4, 0), 400 * 300 * 4) << width << " at code " << code;
        }
    }
    EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(30));
}

// The compass in the top corner of its alignment, inset from both sides: on a
// 400 x 300 map a 40 x 40 compass inset 10 covers 350..390 x 250..290 on the
// right, 10..50 on the left; a page map shows its small compass (20 x 20,
// 370..390 x 270..290) instead; a hidden compass is not drawn.
TEST(MapElementDrawing, TheCompassSitsInTheTopCornerOfItsAlignment) {
    MapPage page;
    auto compass = [](const char *colour, double side, const char *alignment) {
        auto d = dict({{"Width", num(side)}, {"Height", num(side)}, {"FillColor", ns(colour)}, {"Inset", num(10)}});
        if (alignment) d->setObject(ns(alignment), "CompassAlignment"_ns);
        return d;
    };
    struct Probe {
        int x, y, r, g, b;
    };
    const Probe red{370, 270, 255, 0, 0}, green{380, 280, 0, 255, 0}, seaRight{370, 270, 207, 236, 251};
    const struct Case {
        const char *what, *alignment;
        bool pageMap, small, hidden;
        std::vector<Probe> probes;
    } cases[] = {
        {"right by default", nullptr, false, false, false,
         {red, {352, 252, 255, 0, 0}, {346, 270, 207, 236, 251}, {370, 246, 207, 236, 251}, {30, 270, 207, 236, 251}}},
        {"left", "Left", false, false, false, {{30, 270, 255, 0, 0}, {12, 288, 255, 0, 0}, seaRight}},
        {"hidden", nullptr, false, false, true, {seaRight, {30, 270, 207, 236, 251}}},
        {"a page map's small compass", nullptr, true, true, false, {green, {355, 255, 207, 236, 251}}},
        {"a page map without a small one", nullptr, true, false, false, {red}},
        {"the small one only on a page map", nullptr, false, true, false, {red, {380, 280, 255, 0, 0}}},
    };
    for (const Case &c : cases) {
        auto d = dict({{"Class", ns("KRMapElement")}, {"X", num(200)}, {"Y", num(150)}, {"Width", num(400)},
                       {"Height", num(300)}, {"Latitude", num(0)}, {"Longitude", num(-30)}, {"DistanceScale", num(2000)},
                       {"WaterStyle", dict({{"FillColor", ns("207,236,251,1")}})},
                       {"CompassElement", compass("255,0,0,1", 40, c.alignment)}});
        if (c.small) d->setObject(compass("0,255,0,1", 20, c.alignment), "SmallCompassElement"_ns);
        if (c.pageMap) d->setObject(NSNumber::numberWithBool(true), "IsPageMap"_ns);
        if (c.hidden) d->setObject(NSNumber::numberWithBool(true), "CompassHidden"_ns);
        auto map = mapFrom(d, &page);
        ASSERT_TRUE(map) << c.what;
        MapBitmap bitmap;
        map->fillElementContext(bitmap.context, 1, 1, 2);
        for (const Probe &p : c.probes)
            EXPECT_TRUE(colourIs(bitmap.at(p.x, p.y), p.r, p.g, p.b)) << c.what << " at " << p.x << "," << p.y;
    }
    EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(30));
}

TEST(MapElementDrawing, AViewPastTheDateLineDrawsTheWorldAgain) {
    MapPage page;
    auto map = mapFrom(mapDictionary(), &page);  // 200 wide
    map->setCenterCoordinates(NSMakePoint(178, 0));
    map->setDistanceScale(1000);  // 5 km a point
    const NSRect r = map->drawingRect(1);
    // 178 E is 3962.97 units from the origin, the view's right side 100 further, past the date line at
    // 4007.50; the world is 8015.00 across.
    auto east = map->tileOrigins(r, 5);
    ASSERT_EQ(east.size(), 2u);
    EXPECT_NEAR(east[0], 3862.97, 0.05);
    EXPECT_NEAR(east[1], 3862.97 - 8015.00, 0.05);
    map->setCenterCoordinates(NSMakePoint(-178, 0));
    auto west = map->tileOrigins(r, 5);
    ASSERT_EQ(west.size(), 2u);
    EXPECT_NEAR(west[1], west[0] + 8015.00, 0.05);
    map->setCenterCoordinates(NSMakePoint(0, 0));
    EXPECT_EQ(map->tileOrigins(r, 5).size(), 1u);
}

TEST(MapElementDrawing, TheRouteBetweenTwoPlacesIsASixtyDegreeArc) {
    InstalledRegions regions;
    MapPage page;
    auto d = dict({{"Class", ns("KRMapElement")}, {"X", num(200)}, {"Y", num(150)}, {"Width", num(400)},
                   {"Height", num(300)}, {"Latitude", num(50)}, {"Longitude", num(10)}, {"DistanceScale", num(2000)},
                   {"WaterStyle", dict({{"FillColor", ns("207,236,251,1")}})},
                   {"ConnectMarkers", NSNumber::numberWithBool(true)},
                   {"MarkerTextHidden", NSNumber::numberWithBool(true)},
                   {"MarkerConnectorStyle", dict({{"StrokeColor", ns("188,57,27,1")}, {"StrokeWidth", num(4)}})}});
    d->setObject(NSArray::arrayWithObjects(placeDictionary(50, 6), placeDictionary(50, 14)), "Markers"_ns);
    auto map = mapFrom(d, &page);
    MapBitmap bitmap;
    map->fillElementContext(bitmap.context, 1, 1, 2);
    // The places lie at x 110.94 and 289.06 on y 150, 178.11 apart; the arc's centre is 178.11 x 0.866 below
    // their middle, so its top is at (200, 173.86), the line 4 thick.
    EXPECT_TRUE(colourIs(bitmap.at(200, 173), 188, 57, 27));
    EXPECT_TRUE(colourIs(bitmap.at(200, 174), 188, 57, 27));
    EXPECT_TRUE(colourIs(bitmap.at(200, 180), 207, 236, 251));
    EXPECT_TRUE(colourIs(bitmap.at(200, 152), 207, 236, 251));  // no straight line under it
    EXPECT_EQ(map->drawnMarkers()->count(), 2u);
    // Straight lines when asked for.
    map->setUseStraightLines(true);
    MapBitmap straight;
    map->fillElementContext(straight.context, 1, 1, 2);
    EXPECT_TRUE(colourIs(straight.at(200, 150), 188, 57, 27));
    EXPECT_TRUE(colourIs(straight.at(200, 173), 207, 236, 251));
    EXPECT_TRUE(regions.answeredOnce());
}

TEST(MapElementDrawing, ARouteBackToItsStartIsNeitherJoinedNorPinnedTwice) {
    MapPage page;
    struct Case {
        std::vector<std::array<double, 2>> places;
        bool skip;
        size_t pins;
    } cases[] = {{{{50, 6}, {50, 14}, {50, 6}}, true, 2},
                 {{{50, 6}, {50, 14}, {52, 6}}, false, 3},
                 {{{50, 6}}, false, 1}};
    for (const auto &c : cases) {
        auto d = mapDictionary();
        d->setObject(NSNumber::numberWithBool(true), "ReturnToStart"_ns);
        d->setObject(NSNumber::numberWithBool(true), "MarkerTextHidden"_ns);
        auto list = NSMutableArray::array();
        for (const auto &p : c.places) {
            auto m = placeDictionary(p[0], p[1]);
            auto named = NSMutableDictionary::dictionaryWithDictionary(m);
            named->setObject(ns("home"), "Name"_ns);
            list->addObject(named);
        }
        d->setObject(list, "Markers"_ns);
        auto map = mapFrom(d, &page);
        MapBitmap bitmap;
        map->_drawMarkersInContext(bitmap.context, 20, 1, 1, NSZeroPoint);
        EXPECT_EQ(map->skipsLastMarker(), c.skip) << c.places.size();
        EXPECT_EQ(map->drawnMarkers()->count(), c.pins) << c.places.size();
    }
}

// A program's host with the shared queue of background work.
struct QueueHost : BookHost {
    Ref<NSOperationQueue> queue = makeRef<NSOperationQueue>();
    Ref<NSOperationQueue> sharedOperationQueue() override { return queue; }
};

TEST(MapElementDrawing, OnScreenAMapIsDrawnQuicklyUntilItsBackgroundRenderingIsReady) {
    InstalledRegions regions;
    regions.box(41, 0, 40, 14, 55);
    regions.registry.generateWorldRegionGrid();
    QueueHost host;
    BookHost::setShared(&host);
    int redraws = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "BookMapPageNeedsRedraw"_ns, nullptr, [&](const Ref<NSNotification> &) { ++redraws; });
    MapPage page;
    auto d = dict({{"Class", ns("KRMapElement")}, {"X", num(200)}, {"Y", num(150)}, {"Width", num(400)},
                   {"Height", num(300)}, {"Latitude", num(50)}, {"Longitude", num(10)}, {"DistanceScale", num(2000)},
                   {"WaterStyle", dict({{"FillColor", ns("207,236,251,1")}})},
                   {"LandStyle", dict({{"FillColor", ns("246,239,217,1")}})}});
    auto map = mapFrom(d, &page);
    EXPECT_TRUE(NSRunLoop::runUntil([&] {  // the region request made by the first drawing is answered
        MapBitmap first;
        map->fillElementContext(first.context, 1, 1, 1);
        return regions.answered >= 1 && !regions.registry.regionsBeingLoaded();
    }, 30));
    MapBitmap quick;
    map->fillElementContext(quick.context, 1, 1, 1);
    EXPECT_TRUE(colourIs(quick.at(200, 150), 246, 239, 217));  // drawn directly meanwhile
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return redraws >= 1 && !map->highResQueued(); }, 30));
    EXPECT_TRUE(map->hasHighResLayer());
    MapBitmap rendered;
    map->fillElementContext(rendered.context, 1, 1, 1);
    EXPECT_TRUE(colourIs(rendered.at(200, 150), 246, 239, 217));
    EXPECT_TRUE(colourIs(rendered.at(355, 150), 207, 236, 251));
    EXPECT_FALSE(map->highResQueued());
    // A change of view drops the layer; the next drawing starts again.
    map->setZoom(1.2f);
    EXPECT_FALSE(map->hasHighResLayer());
    EXPECT_TRUE(host.queue->waitUntilAllOperationsAreFinished(30));
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(30));  // before the host goes
    BookHost::setShared(nullptr);
}

// Four maps queue their renderings while the main thread pans one of them and
// lets another go, the datastore answering their region requests on its own
// thread. Each map still kept ends with its rendered layer. A renderer ends on
// the main thread, so the main thread keeps handling events while it waits.
TEST(MapElementDrawing, FourMapsRenderOnTheQueueWhileTheMainThreadPans) {
    InstalledRegions regions;
    regions.box(41, 0, 40, 14, 55);
    regions.registry.generateWorldRegionGrid();
    QueueHost host;
    BookHost::setShared(&host);
    MapPage page;
    auto d = dict({{"Class", ns("KRMapElement")}, {"X", num(200)}, {"Y", num(150)}, {"Width", num(400)},
                   {"Height", num(300)}, {"Latitude", num(50)}, {"Longitude", num(10)}, {"DistanceScale", num(2000)},
                   {"WaterStyle", dict({{"FillColor", ns("207,236,251,1")}})},
                   {"LandStyle", dict({{"FillColor", ns("246,239,217,1")}})}});
    std::vector<Ref<KRMapElement>> maps;
    for (int i = 0; i < 4; ++i) maps.push_back(mapFrom(d, &page));
    auto drawAll = [&] {
        for (const Ref<KRMapElement> &m : maps)
            if (m) {
                MapBitmap b;
                m->fillElementContext(b.context, 1, 1, 1);
            }
    };
    EXPECT_TRUE(NSRunLoop::runUntil([&] {
        drawAll();
        return regions.answered >= 1 && !regions.registry.regionsBeingLoaded();
    }, 30));
    for (int step = 0; step < 12; ++step) {
        drawAll();
        maps[0]->setPan(NSMakePoint(step % 3, -(step % 2)));
        if (step == 2) maps[3] = nullptr;  // its rendering may be running
        NSRunLoop::runUntil([] { return false; }, 0.02);
    }
    maps.pop_back();
    auto queueIdle = [&] { return host.queue->operationCount() == 0; };
    EXPECT_TRUE(NSRunLoop::runUntil([&] {
        drawAll();
        for (const Ref<KRMapElement> &m : maps)
            if (m->highResQueued() || !m->hasHighResLayer()) return false;
        return queueIdle();
    }, 30));
    for (const Ref<KRMapElement> &m : maps) {
        MapBitmap rendered;
        m->fillElementContext(rendered.context, 1, 1, 1);
        EXPECT_TRUE(colourIs(rendered.at(355, 150), 207, 236, 251));
    }
    MapBitmap still;
    maps[1]->fillElementContext(still.context, 1, 1, 1);
    EXPECT_TRUE(colourIs(still.at(200, 150), 246, 239, 217));
    EXPECT_TRUE(NSRunLoop::runUntil(queueIdle, 30));
    maps.clear();
    EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(30));  // before the host goes
    BookHost::setShared(nullptr);
}

}  // namespace
