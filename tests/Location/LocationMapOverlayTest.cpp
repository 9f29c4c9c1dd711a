// The map overlay on the virtual screen: what each state draws, the pins the
// hosts place and select, and the zoom watch.
#include "Location/GoogleMapWebView.h"
#include "Location/LocationMapOverlay.h"

#include "platform/Foundation/NSRunLoop.h"

#include "MapPageFake.h"
#include "PlacesScreenFixture.h"

#include <array>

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
    std::shared_ptr<places_test::FakeMapPage> page = std::make_shared<places_test::FakeMapPage>();
    Ref<GoogleMapWebView> map;
    Ref<LocationMapOverlay> overlay;
    ZoomOwner owner;
};

TEST_F(MapOverlay, WithoutTheNetworkTheOfflineScreenWinsOverLoadingAndSearching) {
    const NSPoint corner = NSMakePoint(2, 2);
    overlay->setMapIsLoading(true);
    EXPECT_EQ(pixelAt(overlay.get(), corner), (std::array<int, 4>{255, 89, 89, 89}));  // grey 0.35
    overlay->setSearchInProgress(true);
    EXPECT_EQ(pixelAt(overlay.get(), corner), (std::array<int, 4>{255, 89, 89, 89}));
    overlay->setNetworkAvailable(false);
    EXPECT_EQ(pixelAt(overlay.get(), corner), (std::array<int, 4>{255, 51, 51, 51}));  // the offline screen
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

}  // namespace
