// The places map's calls into its page: the exact script texts, the answers
// read back, and what waits until the page has loaded.
#include "Location/GoogleMapWebView.h"

#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include "MapPageFake.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <string>
#include <vector>

namespace {

using places_test::FakeMapPage;

Ref<NSDictionary> place(double latitude, double longitude, const id &query = nullptr) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithDouble(latitude), "latitude"_ns);
    d->setObject(NSNumber::numberWithDouble(longitude), "longitude"_ns);
    if (query) d->setObject(query, "image query"_ns);
    return d;
}

class MapViewTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeMapPage> page = std::make_shared<FakeMapPage>();
    Ref<GoogleMapWebView> map = makeRef<GoogleMapWebView>(NSMakeRect(0, 0, 400, 300), page);
    using Scripts = std::vector<std::string>;
};

TEST_F(MapViewTest, ZoomLevelsOfOneOrLessChangeNothingBeforeOrAfterLoading) {
    page->answers["getZoom();"] = "5";
    for (bool loaded : {false, true}) {
        page->loaded = loaded;
        for (int level : {1, 0, -4}) map->setZoomLevel(level);
    }
    EXPECT_EQ(page->scripts, Scripts{});
    map->setZoomLevel(5);  // the level the map has
    map->setZoomLevel(7, false);
    map->setZoomLevel(8);
    EXPECT_EQ(page->scripts, (Scripts{"getZoom();", "getZoom();", "setImmediateZoom(7);", "getZoom();", "setZoom(8);"}));
}

TEST_F(MapViewTest, ZoomingOutStopsAtLevelTwo) {
    page->answers["getZoom();"] = "2";
    page->answers["getCenter();"] = "48.5,7.75";
    EXPECT_FALSE(map->canZoomOut());
    map->zoomOut(nullptr);
    EXPECT_EQ(page->scripts, (Scripts{"getZoom();", "getZoom();"}));
    page->answers["getZoom();"] = "3";
    page->scripts.clear();
    map->zoomOut(nullptr);
    map->zoomIn(nullptr);
    EXPECT_EQ(page->scripts, (Scripts{"getZoom();", "getCenter();", "zoomOutAndCenter(48.5,7.75);", "getCenter();",
                                      "zoomInAndCenter(48.5,7.75);"}));
}

// The centre answer goes back into a script only as two plain numbers.
TEST_F(MapViewTest, ACentreAnswerThatIsNotTwoNumbersZoomsNothing) {
    page->answers["getZoom();"] = "5";
    for (const char *odd : {"48.5,7.75); alert('x'", "48.5", "a,b", "nan,1", "48.5,7.75,1", ""}) {
        page->answers["getCenter();"] = odd;
        page->scripts.clear();
        map->zoomIn(nullptr);
        map->zoomOut(nullptr);
        EXPECT_EQ(page->sent("zoom"), std::vector<std::string>{}) << odd;
    }
}

TEST_F(MapViewTest, ShowingMarkersFramesTheValidPlacesWideningForTwoOrMore) {
    struct Case {
        std::vector<std::pair<double, double>> places;
        const char *script;  // empty: no call
    } cases[] = {
        {{{48.5, 7.75}}, "showAllMarkers(48.50000000, 48.50000000, 7.75000000, 7.75000000, 1);"},
        {{}, ""},
        // Spans 10 and 20 widened by a tenth on each side.
        {{{40, 0}, {50, 20}}, "showAllMarkers(39.00000000, 51.00000000, -2.00000000, 22.00000000, 1);"},
        // 89 drawn at 85; the invalid place counts for the widening but not the box.
        {{{89, 10}, {91, 0}}, "showAllMarkers(85.00000000, 85.00000000, 10.00000000, 10.00000000, 1);"},
        // A longitude span of 300 or more and a latitude span of 75 or more stay as they are.
        {{{-40, -150}, {40, 150}}, "showAllMarkers(-40.00000000, 40.00000000, -150.00000000, 150.00000000, 1);"},
    };
    for (const Case &c : cases) {
        auto places = NSMutableArray::array();
        for (auto [latitude, longitude] : c.places) places->addObject(place(latitude, longitude));
        page->scripts.clear();
        map->showMarkers(places, true);
        EXPECT_EQ(page->scripts, *c.script ? Scripts{c.script} : Scripts{}) << c.script;
    }
}

TEST_F(MapViewTest, MarkedPlacesSkipThePolesAndCarryTheirTooltipAsAnEscapedLiteral) {
    auto places = NSArray::arrayWithObjects(id(place(89, 0, "skipped"_ns)), id(place(10, 181, "skipped"_ns)),
                                            id(place(-33.5, 151.25, NSString::stringWithUTF8String("O'Neil\\\"\n\u2028')"))),
                                            id(place(1, 2, NSNumber::numberWithInt(42))));
    map->markPlaces(places, 1, true, false, true);
    EXPECT_EQ(page->scripts,
              (Scripts{"clearAllMarkers();", "markPoint(-33.50000000, 151.25000000, 'O\\'Neil\\\\\\\"  \\')', 'red', 1);",
                       "markPoint(1.00000000, 2.00000000, '42', 'red', 1);", "removePolyline();"}));
    page->scripts.clear();
    map->markPlaces(NSArray::arrayWithObjects(id(place(1, 2))), 4, false, true, false);
    EXPECT_EQ(page->scripts, (Scripts{"markPoint(1.00000000, 2.00000000, '', 'gold', 0);", "drawPolyline();"}));
}

TEST_F(MapViewTest, AnswersWithTheWrongNumberOfPiecesGiveZero) {
    page->answers["getCenter();"] = "48.5";
    EXPECT_EQ(map->getCenter().x, 0);
    EXPECT_EQ(map->getCenter().y, 0);
    page->answers["getCenter();"] = "48.5,7.75";
    EXPECT_FLOAT_EQ(map->getCenter().x, 7.75f);
    EXPECT_FLOAT_EQ(map->getCenter().y, 48.5f);
    // South, west, north, east across the 180th meridian: a positive width.
    page->answers["getBounds();"] = "-10,170,20,-170";
    const NSRect bounds = map->getMapBounds(), corners = map->getMapCorners();
    EXPECT_EQ(std::vector<double>({bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height}),
              std::vector<double>({170, -10, 20, 30}));
    EXPECT_EQ(std::vector<double>({corners.origin.x, corners.origin.y, corners.size.width, corners.size.height}),
              std::vector<double>({170, -10, -170, 20}));
    page->answers["getBounds();"] = "1,2,3";
    EXPECT_EQ(map->getMapBounds().size.width, 0);
}

TEST_F(MapViewTest, PixelPositionsAreFlippedAgainstTheBoundsHeight) {
    page->answers["getCoordinatesForPixelLocation(100.00000000, 200.00000000);"] = "45.25,-3.5";
    const NSPoint coordinate = map->getCoordinatesForPixelLocation(NSMakePoint(100, 100));
    EXPECT_FLOAT_EQ(coordinate.x, -3.5f);
    EXPECT_FLOAT_EQ(coordinate.y, 45.25f);
    page->answers["getPixelLocationForCoordinates(45.25000000, -3.50000000);"] = "120,50";
    const NSPoint pixel = map->getPixelLocationForCoordinates(NSMakePoint(-3.5f, 45.25f));
    EXPECT_EQ(pixel.x, 120);
    EXPECT_EQ(pixel.y, 250);
}

TEST_F(MapViewTest, MarkersSizeAndZoomGivenBeforeLoadingArriveWithThePostLoadingWork) {
    page->loaded = false;
    map->showMarkers(NSArray::arrayWithObjects(id(place(48.5, 7.75))), true);
    map->setZoomLevel(9);
    EXPECT_EQ(page->scripts, Scripts{});
    EXPECT_TRUE(map->needsToResize());
    page->loaded = true;
    map->doPostLoadingWork(false);
    // The frame's size delivered, the markers shown without zooming; no zoom without the flag.
    EXPECT_EQ(page->scripts,
              (Scripts{"setMapSize(400,300);", "showAllMarkers(48.50000000, 48.50000000, 7.75000000, 7.75000000, 0);"}));
    EXPECT_FALSE(map->needsToResize());
    page->scripts.clear();
    map->doPostLoadingWork();
    EXPECT_EQ(page->scripts, (Scripts{"setMapSize(0,0);", "getZoom();", "setZoom(9);"}));
}

TEST_F(MapViewTest, ChangingTheMapTypeTellsTheObservers) {
    int changes = 0;
    auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        kGoogleMapWebViewModeChanged, map.get(), [&](NSNotification *) { ++changes; });
    map->useTerrainMap(nullptr);
    map->useSatelliteMap(nullptr);
    map->useHybridMap(nullptr);
    map->useNormalMap(nullptr);
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(page->scripts, (Scripts{"useTerrainMap();", "useSatelliteMap();", "useHybridMap();", "useNormalMap();"}));
}

TEST(MapClamping, SentinelsOfAnEmptySearchGiveTheDefaultBoxAndOtherValuesAreClamped) {
    struct Case {
        double in, latitude, longitude;
    } cases[] = {{-double(FLT_MAX), 60, 85}, {double(FLT_MAX), -10, -85}, {-95, -90, -95}, {200, 90, 180}, {-200, -90, -180}, {12.5, 12.5, 12.5}};
    for (const Case &c : cases) {
        double latitude = c.in, longitude = c.in;
        GoogleMapWebView::clampLatitude(&latitude);
        GoogleMapWebView::clampLongitude(&longitude);
        EXPECT_EQ(latitude, c.latitude) << c.in;
        EXPECT_EQ(longitude, c.longitude) << c.in;
    }
    GoogleMapWebView::clampLatitude(nullptr);
}

TEST_F(MapViewTest, ABoxWhoseWestIsEastOfItsEastIsShownAcrossTheMeridian) {
    map->showLatMin(-double(FLT_MAX), double(FLT_MAX), 170, -170, false);
    map->showLatMin(-100, 100, 10, 20, true, 95, 190);
    EXPECT_EQ(page->scripts, (Scripts{"showAllMarkers(60.00000000, -10.00000000, -180.00000000, -170.00000000, 0);",
                                      "showAllMarkersAndCenter(-90.00000000, 90.00000000, 10.00000000, 20.00000000, 1, "
                                      "90.00000000, 180.00000000);"}));
}

}  // namespace

namespace {

TEST(MapTileCaching, TheHiddenMapVisitsTheZoomLevelsAroundTheCentreAfterItLoads) {
    auto page = std::make_shared<FakeMapPage>();
    auto cachePage = std::make_shared<FakeMapPage>();
    page->answers["getCenter();"] = "48.5,7.75";
    page->answers["getZoom();"] = "5";
    cachePage->loaded = false;
    auto host = makeRef<NSView>(NSMakeRect(0, 0, 800, 600));
    auto map = makeRef<GoogleMapWebView>(NSMakeRect(0, 0, 400, 300), page);
    map->addCacheInView(host.get(), NSMakePoint(-2000, 0), cachePage);
    ASSERT_TRUE(map->cacheView());
    EXPECT_EQ(map->cacheView()->frame().origin.x, -2000);
    EXPECT_EQ(map->cacheView()->frame().size.width, 400);
    NSRunLoop::runUntil([] { return false; }, 0.4);
    EXPECT_TRUE(cachePage->sent("setZoom").empty());  // waits for the hidden page
    cachePage->loaded = true;
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return cachePage->sent("setZoom").size() == 16; }, 10));
    EXPECT_EQ(cachePage->sent("setZoom").front(), "setZoom(2);");
    EXPECT_EQ(cachePage->sent("setZoom").back(), "setZoom(17);");
    EXPECT_EQ(cachePage->sent("panTo"), std::vector<std::string>{"panTo(48.50000000, 7.75000000);"});
    // The map's own moves refresh it, unless autocaching is off.
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !map->isCaching(); }, 5));  // the run ends after level 17
    map->setAutocachingDisabled(true);
    map->panToLatitude(1, 2);
    EXPECT_FALSE(map->isCaching());
    map->setAutocachingDisabled(false);
    map->setZoomLevel(9);
    EXPECT_TRUE(map->isCaching());
    map->invalidateMapCacheTimer();
    EXPECT_FALSE(map->isCaching());
}

}  // namespace
