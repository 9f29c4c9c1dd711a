// The map overlay on the virtual screen: what each state draws, the pins the
// hosts place and select, and the zoom watch.
#include "Location/GoogleMapWebView.h"
#include "Location/LocationMapOverlay.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSFont.h"

#include "MapOverlayFixture.h"
#include "MapPageFake.h"
#include "PlacesScreenFixture.h"

#include <array>
#include <cmath>

namespace {

Ref<NSDictionary> pin(double latitude, double longitude, int index) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithDouble(latitude), "latitude"_ns);
    d->setObject(NSNumber::numberWithDouble(longitude), "longitude"_ns);
    d->setObject(NSNumber::numberWithDouble(0.5), "radius"_ns);
    d->setObject(NSNumber::numberWithInt(index), "Index"_ns);
    return d;
}

class ZoomOwner : public LocationMapOverlayOwner {
public:
    void zoomEnded(LocationMapOverlay *) override { ++zoomEnds; }
    void mapLoaded(LocationMapOverlay *) override { ++loads; }
    int zoomEnds = 0, loads = 0;
};

class MapOverlay : public places_test::PlacesScreen {
protected:
    void SetUp() override {
        PlacesScreen::SetUp();
        map = makeRef<GoogleMapWebView>(NSMakeRect(0, 0, 400, 300), page);
        overlay = makeRef<LocationMapOverlay>(NSMakeRect(0, 0, 400, 300));
        overlay->setMapView(map.get());
        overlay->setOwner(&owner);
        window->contentView()->addSubview(overlay);
        // Two pins on the view, one far outside it.
        page->answers["getPixelLocationForCoordinates(48.00000000, 7.00000000);"] = "100,100";
        page->answers["getPixelLocationForCoordinates(10.00000000, 10.00000000);"] = "900,900";
    }
    // The offline picture's pixel under a point of the view: the 480 by 320
    // picture covers the 400 by 300 view at 300/320, centred (25 points cut
    // off at each side).
    static std::array<int, 4> offlinePicture(NSPoint at) {
        Ref<NSImage> art = NSImage::imageNamed("terrain-4"_ns);
        if (!art) return {};
        CGImageRef pixels = art->cgImage();
        const double scale = 300.0 / 320;
        const size_t x = size_t((at.x + 25) / scale), up = size_t(at.y / scale);
        uint8_t argb[4] = {0, 0, 0, 0};
        KRImageGetPixelARGB(pixels, x, CGImageGetHeight(pixels) - 1 - up, argb);
        return {argb[0], argb[1], argb[2], argb[3]};
    }
    std::shared_ptr<places_test::FakeMapPage> page = std::make_shared<places_test::FakeMapPage>();
    Ref<GoogleMapWebView> map;
    Ref<LocationMapOverlay> overlay;
    ZoomOwner owner;
};

// The picture of a map fills the view, the badge sits in the bottom left
// corner, the title and the message are white, the link blue and the
// attribution line (a setting) black to its left.
TEST_F(MapOverlay, TheOfflineScreenShowsAMapPictureTheReasonAndTheMapsTerms) {
    ASSERT_TRUE(NSImage::imageNamed("terrain-4"_ns)) << "the art is generated into the resources";
    overlay->setNetworkAvailable(false);
    // Sea at the left edge, high ground of the western land mass, sea at the top right.
    for (NSPoint at : {NSMakePoint(2, 150), NSMakePoint(96, 192), NSMakePoint(395, 295)})
        EXPECT_EQ(pixelAt(overlay.get(), at), offlinePicture(at)) << at.x << ", " << at.y;
    EXPECT_GT(pixelAt(overlay.get(), NSMakePoint(20, 6))[1], offlinePicture(NSMakePoint(20, 6))[1] + 40) << "the badge";
    const auto white = [](int r, int g, int b) { return r > 235 && g > 235 && b > 235; };
    const auto blue = [](int r, int g, int b) { return r < 80 && g < 80 && b > 150; };
    const auto black = [](int r, int g, int b) { return r < 70 && g < 70 && b < 70; };
    EXPECT_GT(pixelsIn(overlay.get(), NSMakeRect(0, 140, 400, 24), white), 40) << "the title across the middle";
    EXPECT_GT(pixelsIn(overlay.get(), NSMakeRect(40, 100, 320, 40), white), 40) << "the message below it";
    // Lucida Grande 10: the link 3 points from the right edge, the credit line 6 points left of it.
    auto small = NSMutableDictionary::dictionary();
    small->setObject(NSFont::fontWithName("Lucida Grande"_ns, 10), NSFontAttributeName);
    const auto width = [&](const Ref<NSString> &text) {
        return NSAttributedString::attributedStringWithString(text, small)->size().width;
    };
    const CGFloat link = width("Terms of Use"_ns);
    EXPECT_GT(pixelsIn(overlay.get(), NSMakeRect(397 - link, 0, link, 18), blue), 10) << "the terms link";
    const auto creditLeft = [&](const Ref<NSString> &credit) { return std::floor(397 - link - 6 - width(credit)); };
    auto defaults = NSUserDefaults::standardUserDefaults();
    for (const Ref<NSString> &credit : {Ref<NSString>(), Ref<NSString>("Maps of a service with a longer credit line"_ns)}) {
        if (credit) defaults->setObject(credit, "PlacesMapAttribution"_ns);
        overlay->setNeedsDisplay(true);
        const CGFloat left = creditLeft(credit ? credit : "Map data: GeoNames (CC BY 4.0), DCW-GMT"_ns);
        EXPECT_GT(pixelsIn(overlay.get(), NSMakeRect(left, 0, 397 - link - 6 - left, 18), black), 10) << "the credit line";
        EXPECT_EQ(pixelsIn(overlay.get(), NSMakeRect(left - 20, 0, 18, 18), black), 0) << "nothing left of it";
    }
    defaults->removeObjectForKey("PlacesMapAttribution"_ns);
}

TEST_F(MapOverlay, WithoutTheNetworkTheOfflineScreenWinsOverLoadingAndSearching) {
    const NSPoint corner = NSMakePoint(2, 2);
    overlay->setMapIsLoading(true);
    EXPECT_EQ(pixelAt(overlay.get(), corner), (std::array<int, 4>{255, 89, 89, 89}));  // grey 0.35
    overlay->setSearchInProgress(true);
    EXPECT_EQ(pixelAt(overlay.get(), corner), (std::array<int, 4>{255, 89, 89, 89}));
    overlay->setNetworkAvailable(false);
    EXPECT_EQ(pixelAt(overlay.get(), corner), offlinePicture(corner));  // the offline screen
    overlay->setNetworkAvailable(true);
    overlay->setMapIsLoading(false);
    EXPECT_EQ(owner.loads, 1);
    // The window's grey darkened by half.
    std::array<int, 4> veiled = pixelAt(overlay.get(), corner);
    overlay->setSearchInProgress(false);
    std::array<int, 4> clear = pixelAt(overlay.get(), corner);
    EXPECT_NEAR(veiled[1], clear[1] / 2.0, 1.5);
}

TEST_F(MapOverlay, PinsAreAppendedSelectedByIndexAndTheAlwaysVisibleTypeCountsOutsideTheView) {
    overlay->markPlaces(NSArray::arrayWithObjects(id(pin(48, 7, 0))), 4, true, false);
    overlay->markPlaces(NSArray::arrayWithObjects(id(pin(10, 10, 1))), 4, false, false);
    ASSERT_EQ(overlay->allMarkers()->count(), 2u);
    auto first = kr_cast<LocationMapMarker>(overlay->allMarkers()->objectAtIndex(0));
    EXPECT_EQ(first->label()->UTF8String(), "A");
    EXPECT_FLOAT_EQ(first->location().x, 7);
    EXPECT_FLOAT_EQ(first->radius(), 0.5f);
    overlay->selectMarkerAtIndex(2);  // the marker count: nothing
    EXPECT_EQ(overlay->selectedMarker(), nullptr);
    overlay->selectMarkerAtIndex(1);
    EXPECT_TRUE(kr_cast<LocationMapMarker>(overlay->allMarkers()->objectAtIndex(1))->isSelected());
    pixelAt(overlay.get(), NSZeroPoint);
    EXPECT_EQ(overlay->visibleMarkers()->count(), 1u);
    overlay->changeMarkerForPlace(pin(0, 0, 1), LocationMapOverlay::kAlwaysVisibleMarker);
    pixelAt(overlay.get(), NSZeroPoint);
    EXPECT_EQ(overlay->visibleMarkers()->count(), 2u);
    overlay->removeMarkerForPlace(pin(0, 0, 1));
    EXPECT_EQ(overlay->selectedMarker(), nullptr);
    EXPECT_EQ(overlay->allMarkers()->count(), 1u);
}

TEST_F(MapOverlay, AHiddenPinTypeIsVisibleButDrawsNoPin) {
    overlay->markPlaces(NSArray::arrayWithObjects(id(pin(48, 7, 0))), LocationMapOverlay::kHiddenPinMarker, true, false);
    // The pin's dot lies just above its point (view y 200: the page's y counts from the top).
    std::array<int, 4> without = pixelAt(overlay.get(), NSMakePoint(100, 204));
    EXPECT_EQ(overlay->visibleMarkers()->count(), 1u);
    overlay->changeMarkerForPlace(pin(0, 0, 0), 4);
    EXPECT_NE(pixelAt(overlay.get(), NSMakePoint(100, 204)), without);
}

TEST_F(MapOverlay, TheDefaultRadiusIsAQuarterOfTheVisibleNorthSouthExtent) {
    page->answers["getBounds();"] = "40,-75,41,-74";
    // One degree of latitude: 6371.0088 km × π / 180 = 111.195 km = 69.093 miles.
    EXPECT_NEAR(overlay->defaultRadiusAtCurrentZoomLevel(), 69.093 / 4, 0.01);
}

TEST_F(MapOverlay, TheZoomWatchEndsWhenTheMapStopsZooming) {
    page->answers["inLiveZoom();"] = "true";
    overlay->watchForZoomEnd();
    NSRunLoop::runUntil([] { return false; }, 0.8);
    EXPECT_EQ(owner.zoomEnds, 0);
    page->answers["inLiveZoom();"] = "false";
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return owner.zoomEnds == 1; }, 5));
    EXPECT_FALSE(overlay->isWatchingForZoomEnd());
}

TEST_F(MapOverlay, AMomentaryPinReplacesThePreviousOne) {
    overlay->momentarilyMarkPlace(pin(48, 7, 0));
    overlay->momentarilyMarkPlace(pin(10, 10, 0));
    ASSERT_EQ(overlay->allMarkers()->count(), 1u);
    EXPECT_FLOAT_EQ(kr_cast<LocationMapMarker>(overlay->allMarkers()->objectAtIndex(0))->location().y, 10);
    overlay->removeMomentaryMarker();
    EXPECT_EQ(overlay->allMarkers()->count(), 0u);
}

// A selected pin with a 20-mile circle at (48, 8): on the linear page its tip
// is at view (100, 198) and the circle 43 points wide ((8.4326 - 8) x 100).
class MomentaryPin : public places_test::MapOverlayScreen<ZoomOwner> {
protected:
    void SetUp() override {
        MapOverlayScreen::SetUp();
        auto place = pin(48, 8, 0);
        auto wide = NSMutableDictionary::dictionaryWithDictionary(place);
        wide->setObject(NSNumber::numberWithDouble(20), "radius"_ns);
        overlay->markPlaces(NSArray::arrayWithObjects(id(wide)), 4, true, false);
        overlay->selectMarkerAtIndex(0);
    }
    // Inside the circle, right of the pin's image.
    std::array<int, 4> inCircle() { return pixelAt(overlay.get(), NSMakePoint(135, 198)); }
};

TEST_F(MomentaryPin, APinAtTheMomentaryPinsPlaceGivesWayToIt) {
    const std::array<int, 4> plain = [&] {
        overlay->clearSelectedMarker();
        return inCircle();
    }();
    overlay->selectMarkerAtIndex(0);
    const std::array<int, 4> circled = inCircle();
    EXPECT_LT(circled[1], plain[1] - 20) << "the circle tints the map blue (less red)";
    struct Case {
        double latitude, longitude;
        bool circleShown;
    };
    // Exactly on the pin, a float's step off, and a thousandth of a degree off.
    const Case cases[] = {{48, 8, false}, {48, 8.0000001, false}, {48, 8.001, true}, {48.001, 8, true}};
    for (const Case &c : cases) {
        overlay->momentarilyMarkPlace(pin(c.latitude, c.longitude, 0));
        EXPECT_EQ(inCircle() == circled, c.circleShown) << c.latitude << ", " << c.longitude;
        ASSERT_EQ(overlay->allMarkers()->count(), 2u);
    }
    overlay->removeMomentaryMarker();
    EXPECT_EQ(inCircle(), circled);
}

// Like every visible pin, the momentary pin casts its shadow: at (47.5, 9) its
// tip is at view (200, 148), its shadow's oval right of it at 205-216, 152-159.
TEST_F(MomentaryPin, TheMomentaryPinCastsItsShadowWithThePins) {
    const NSPoint inShadow = NSMakePoint(210, 155);
    const std::array<int, 4> map = pixelAt(overlay.get(), inShadow);
    overlay->momentarilyMarkPlace(pin(47.5, 9, 0));
    const std::array<int, 4> shaded = pixelAt(overlay.get(), inShadow);
    for (size_t i = 1; i < 4; ++i) EXPECT_LT(shaded[i], map[i] - 40) << i;
}

}  // namespace
