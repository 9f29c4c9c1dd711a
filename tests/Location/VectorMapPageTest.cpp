// The native map page: its answers worked by hand from the spherical
// Mercator formulas (y = ln tan(pi/4 + lat/2)), malformed statements, the
// map view driving it, and what it draws on the virtual screen.
#include "Location/GoogleMapWebView.h"
#include "Location/LocationMapOverlay.h"
#include "Location/VectorMapPage.h"

#include "LocationTestSupport.h"
#include "PlacesScreenFixture.h"

#include <array>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

using places_test::ScratchFolder;

std::string ask(VectorMapPage &page, const std::string &script) {
    Ref<NSString> answer = page.stringByEvaluatingJavaScriptFromString(NSString::stringWithUTF8String(script));
    return answer ? answer->UTF8String() : "<nil>";
}

std::vector<double> numbers(const std::string &answer) {
    std::vector<double> out;
    for (size_t at = 0; at <= answer.size();) {
        const size_t comma = std::min(answer.find(',', at), answer.size());
        out.push_back(std::stod(answer.substr(at, comma - at)));
        at = comma + 1;
    }
    return out;
}

// Page pixel y of a latitude, the map centred on the equator: the textbook form.
double pageY(double latitude, int zoom, double height) {
    const double world = 256 * std::pow(2.0, zoom), phi = latitude * std::numbers::pi / 180;
    return height / 2 - world * std::log(std::tan(std::numbers::pi / 4 + phi / 2)) / (2 * std::numbers::pi);
}

// A land-mass database holding one square of land, longitudes and latitudes 0 to 10.
std::string squareLand(const ScratchFolder &folder) {
    const std::string path = folder / "VectorMaps.db";
    std::string blob;
    for (double v : {0.0, 0.0, 10.0, 0.0, 10.0, 10.0, 0.0, 10.0}) {
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        for (int i = 0; i < 8; ++i) blob += char(bits >> (8 * i) & 0xff);  // little-endian
    }
    std::string hex;
    for (unsigned char c : blob) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    places_test::execSQL(path, "CREATE TABLE paths (id INTEGER PRIMARY KEY, type INTEGER, data BLOB, S REAL, W REAL, "
                               "N REAL, E REAL); INSERT INTO paths VALUES (1, 1, x'" + hex + "', 0, 0, 10, 10);");
    return path;
}

TEST(VectorMapPage, AnswersPositionsInTheMercatorProjection) {
    VectorMapPage page(nullptr);
    ask(page, "setMapSize(512,512);");
    ask(page, "setCenterAndZoom(0.00000000, 0.00000000, 2, 0);");
    struct Case {
        double latitude, longitude;
    } cases[] = {{0, 0}, {45, 90}, {-60, -135}, {80, 179}};
    for (const Case &c : cases) {
        char script[96];
        std::snprintf(script, sizeof script, "getPixelLocationForCoordinates(%.8f, %.8f);", c.latitude, c.longitude);
        const std::vector<double> p = numbers(ask(page, script));
        ASSERT_EQ(p.size(), 2u) << script;
        // Points hold single-precision numbers: a thousandth of a pixel.
        EXPECT_NEAR(p[0], 256 + c.longitude / 360 * 1024, 1e-3) << script;
        EXPECT_NEAR(p[1], pageY(c.latitude, 2, 512), 1e-3) << script;
        std::snprintf(script, sizeof script, "getCoordinatesForPixelLocation(%.8f, %.8f);", p[0], p[1]);
        const std::vector<double> back = numbers(ask(page, script));
        EXPECT_NEAR(back[0], c.latitude, 2e-5);
        EXPECT_NEAR(back[1], c.longitude, 2e-5);
    }
    // The view's corners: longitudes -90 to 90, latitudes where y is 256 pixels from the equator.
    const std::vector<double> b = numbers(ask(page, "getBounds();"));
    const double north = std::atan(std::sinh(std::numbers::pi / 2)) * 180 / std::numbers::pi;  // 66.513...
    ASSERT_EQ(b.size(), 4u);
    EXPECT_NEAR(b[0], -north, 1e-6);
    EXPECT_NEAR(b[1], -90, 1e-6);
    EXPECT_NEAR(b[2], north, 1e-6);
    EXPECT_NEAR(b[3], 90, 1e-6);
}

TEST(VectorMapPage, ZoomLevelsFitBoxesAndStayInRange) {
    VectorMapPage page(nullptr);
    ask(page, "setMapSize(512,512);");
    // 90 degrees of longitude take 512 pixels at zoom 3 (2048 pixels around).
    EXPECT_EQ(ask(page, "getBoundsZoomLevel(0.00000000, 0.00000000, 0.00000000, 90.00000000);"), "3");
    EXPECT_EQ(ask(page, "getBoundsZoomLevel(0.00000000, 0.00000000, 0.00000000, 90.00000001);"), "2");
    // Across the 180th meridian: 170 to -170 is 20 degrees.
    EXPECT_EQ(ask(page, "getBoundsZoomLevel(0.00000000, 170.00000000, 0.00000000, -170.00000000);"), "5");
    ask(page, "setZoom(25);");
    EXPECT_EQ(ask(page, "getZoom();"), "20");
    EXPECT_EQ(ask(page, "isMaxZoom();"), "true");
    ask(page, "setImmediateZoom(-3);");
    EXPECT_EQ(ask(page, "getZoom();"), "1");
    ask(page, "zoomInAndCenter(48.00000000, 7.00000000);");
    EXPECT_EQ(ask(page, "getZoom();"), "2");
    EXPECT_EQ(ask(page, "getCenter();"), "48.00000000,7.00000000");
    EXPECT_EQ(ask(page, "inLiveZoom();"), "false");
}

TEST(VectorMapPage, RefusesEveryOtherStatementAndChangesNothing) {
    VectorMapPage page(nullptr);
    ask(page, "setZoom(4);");
    const char *refused[] = {
        "setZoom(NaN);", "setZoom(1e400);", "setZoom(3, 4);", "setZoom('5');", "setZoom(5); setZoom(6);",
        "setZoom(5", "alert('x');", "markPoint(1, 2, 'open, 'red', 0);", "setZoom(5)x", "",
    };
    for (const char *script : refused) EXPECT_EQ(ask(page, script), "<nil>") << script;
    EXPECT_EQ(ask(page, "getZoom();"), "4");
    EXPECT_TRUE(page.markers().empty());
}

TEST(VectorMapPage, PansByPixelsAndHalfViews) {
    VectorMapPage page(nullptr);
    ask(page, "setMapSize(400,300);");
    ask(page, "setCenterAndZoom(0.00000000, 0.00000000, 3, 0);");  // 2048 pixels around
    // The content moves right by 512 pixels: the centre moves 90 degrees west.
    ask(page, "panBy(512, 0);");
    EXPECT_NEAR(page.centreLongitude(), -90, 1e-9);
    // Half a view (200 pixels) to the left: the centre moves 200/2048 of a turn east.
    ask(page, "panDirection(-1, 0);");
    EXPECT_NEAR(page.centreLongitude(), -90 + 200.0 / 2048 * 360, 1e-9);
    // Moving the content down shows the north.
    ask(page, "panBy(0, 100);");
    EXPECT_GT(page.centreLatitude(), 0);
    // Across the 180th meridian the longitude wraps.
    ask(page, "setCenter(0.00000000, 179.00000000);");
    ask(page, "panBy(-1024, 0);");
    EXPECT_NEAR(page.centreLongitude(), -1, 1e-9);
}

TEST(VectorMapPage, MarksPointsAndAnswersTheClickedOne) {
    VectorMapPage page(nullptr);
    ask(page, "setMapSize(400,300);");
    ask(page, "setCenterAndZoom(0.00000000, 0.00000000, 4, 0);");
    ask(page, "markPoint(0.00000000, 0.00000000, 'first', 'red', 0);");
    ask(page, "markPoint(10.00000000, 20.00000000, 'O\\'Brien \\\\ \"x\"', 'gold', 1);");
    ASSERT_EQ(page.markers().size(), 2u);
    EXPECT_EQ(page.markers()[1].tooltip, "O'Brien \\ \"x\"");
    EXPECT_TRUE(page.markers()[0].red);
    EXPECT_FALSE(page.markers()[1].red);
    EXPECT_EQ(ask(page, "getCenter();"), "10.00000000,20.00000000");  // the pan flag
    EXPECT_EQ(ask(page, "getClickedMarker();"), "");
    page.pressAt(NSMakePoint(205, 147));  // the second marker sits at the centre (200, 150)
    EXPECT_EQ(ask(page, "getClickedMarker();"), "1");
    EXPECT_EQ(ask(page, "getMarkerPosition();"), "10.00000000,20.00000000");
    page.pressAt(NSMakePoint(250, 150));
    EXPECT_EQ(ask(page, "getClickedMarker();"), "");
    ask(page, "clearAllMarkers();");
    EXPECT_TRUE(page.markers().empty());
}

TEST(VectorMapPage, TheMapViewDrivesThePage) {
    auto page = std::make_shared<VectorMapPage>(nullptr);
    auto map = makeRef<GoogleMapWebView>(NSMakeRect(0, 0, 400, 300), page);
    map->doPostLoadingWork();
    map->setCenterLatitude(0, 175, 3, false);
    // A view across the 180th meridian: 400 of 2048 pixels is 70.3125 degrees wide.
    const NSRect bounds = map->getMapBounds();
    EXPECT_NEAR(bounds.size.width, 70.3125, 1e-4);
    EXPECT_NEAR(bounds.origin.x, 175 - 35.15625, 1e-4);
    // The view's bottom left is the map's south-west corner.
    const NSPoint southWest = map->getCoordinatesForPixelLocation(NSMakePoint(0, 0));
    EXPECT_NEAR(southWest.x, bounds.origin.x, 1e-4);
    EXPECT_NEAR(southWest.y, bounds.origin.y, 1e-4);
    map->setZoomLevel(2);
    EXPECT_FALSE(map->canZoomOut());
    map->zoomOut(nullptr);
    EXPECT_EQ(map->getZoom(), 2);
    map->zoomIn(nullptr);
    EXPECT_EQ(map->getZoom(), 3);
    map->useSatelliteMap(nullptr);
    EXPECT_EQ(std::string(map->getMapType()->UTF8String()), "Satellite");
    // Two places: the box around them, widened by a tenth, centred.
    auto place = [](double latitude, double longitude) {
        auto d = NSMutableDictionary::dictionary();
        d->setObject(NSNumber::numberWithDouble(latitude), "latitude"_ns);
        d->setObject(NSNumber::numberWithDouble(longitude), "longitude"_ns);
        return Ref<NSDictionary>(d);
    };
    map->showMarkers(NSArray::arrayWithObjects(id(place(48, 7)), id(place(48, 11))), false);
    EXPECT_NEAR(map->getCenter().x, 9, 1e-5);
    EXPECT_NEAR(map->getCenter().y, 48, 1e-4);
    map->markPlaces(NSArray::arrayWithObjects(id(place(48, 7)), id(place(89, 7))), 1, false, true, true);
    EXPECT_EQ(page->markers().size(), 1u);  // 89 degrees lies beyond the page
    EXPECT_TRUE(page->showsPolyline());
}

TEST(VectorMapPage, ReadsLandOutlines) {
    ScratchFolder folder;
    std::shared_ptr<const MapOutlines> outlines = MapOutlines::open(squareLand(folder));
    ASSERT_TRUE(outlines);
    ASSERT_EQ(outlines->rings().size(), 1u);
    EXPECT_EQ(outlines->rings()[0].points.size(), 4u);
    EXPECT_EQ(outlines->rings()[0].points[2].x, 10);
    EXPECT_EQ(outlines->rings()[0].bounds.size.height, 10);
    EXPECT_FALSE(MapOutlines::open(folder / "missing.db"));
}

class LoadOwner : public LocationMapOverlayOwner {
public:
    void mapLoaded(LocationMapOverlay *) override { ++loads; }
    int loads = 0;
};

class MapPageScreen : public places_test::PlacesScreen {};

TEST_F(MapPageScreen, DrawsLandAndSeaAndFollowsDrags) {
    ScratchFolder folder;
    auto page = std::make_shared<VectorMapPage>(MapOutlines::open(squareLand(folder)));
    auto map = makeRef<GoogleMapWebView>(NSMakeRect(0, 0, 400, 300), page);
    window->contentView()->addSubview(map);
    map->doPostLoadingWork();
    map->setCenterLatitude(5, 5, 5, false);
    auto near = [](std::array<int, 4> got, std::array<int, 4> want) {
        for (int i = 0; i < 4; ++i)
            if (std::abs(got[size_t(i)] - want[size_t(i)]) > 1) return false;
        return true;
    };
    const std::array<int, 4> land{255, 242, 240, 230}, sea{255, 153, 191, 224};
    EXPECT_TRUE(near(pixelAt(map.get(), NSMakePoint(200, 150)), land));
    EXPECT_TRUE(near(pixelAt(map.get(), NSMakePoint(2, 2)), sea));  // longitude -3.7
    // A drag of the pointer moves the map with it.
    page->dragBy(-300, 0);
    EXPECT_NEAR(page->centreLongitude(), 5 + 300.0 / 8192 * 360, 1e-9);
    EXPECT_TRUE(near(pixelAt(map.get(), NSMakePoint(200, 150)), sea));
}

TEST_F(MapPageScreen, TheBuiltOutlinesShowLandAndSea) {
    auto page = std::make_shared<VectorMapPage>(MapOutlines::shared());
    auto map = makeRef<GoogleMapWebView>(NSMakeRect(0, 0, 400, 300), page);
    window->contentView()->addSubview(map);
    map->doPostLoadingWork();
    const std::array<int, 4> land{255, 242, 240, 230}, sea{255, 153, 191, 224};
    struct Case {
        float latitude, longitude;
        bool land;
    } cases[] = {{48.14f, 11.58f, true}, {40.0f, -35.0f, false}, {-25.0f, 134.0f, true}, {0.0f, -160.0f, false}};
    for (const Case &c : cases) {
        map->setCenterLatitude(c.latitude, c.longitude, 6, false);
        const std::array<int, 4> got = pixelAt(map.get(), NSMakePoint(200, 150));
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], (c.land ? land : sea)[i], 1) << c.latitude << ", " << c.longitude;
    }
}

TEST_F(MapPageScreen, TheProgramsMapPageLoadsFromTheResources) {
    auto map = makeRef<GoogleMapWebView>(NSMakeRect(0, 0, 400, 300), nullptr);
    auto overlay = makeRef<LocationMapOverlay>(NSMakeRect(0, 0, 400, 300));
    LoadOwner owner;
    overlay->setMapView(map.get());
    overlay->setOwner(&owner);
    overlay->loadWebPageAsDelegate();
    ASSERT_TRUE(dynamic_cast<VectorMapPage *>(map->page().get()));
    EXPECT_FALSE(overlay->mapIsLoading());
    EXPECT_TRUE(overlay->networkAvailable());
    EXPECT_EQ(owner.loads, 1);
    EXPECT_FALSE(MapOutlines::shared()->rings().empty());
}

}  // namespace
