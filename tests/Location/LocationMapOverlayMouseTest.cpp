// The map overlay's mouse on the virtual screen: clicks and drops of pins,
// the radius handle, edge panning, deselection, double clicks on the map,
// the attribution strip and pinches.
#include "Location/GoogleMapWebView.h"
#include "Location/LocationMapOverlay.h"

#include "platform/AppKit/NSEvent.h"

#include "MapPageFake.h"
#include "MapOverlayFixture.h"

#include <cmath>

namespace {

class Owner : public LocationMapOverlayOwner {
public:
    void clickedMapMarkerAtIndex(const Ref<NSNumber> &index) override { clicks.push_back(index->intValue()); }
    void takeNewLocationFromMapMarker(LocationMapMarker *) override { ++drops; }
    void markerWasMoved(const Ref<NSDictionary> &place) override { moves.push_back(place); }
    void selectedMapMarkerDidChange(LocationMapMarker *) override { ++selections; }
    void zoomMapAtPoint(const Ref<NSString> &) override { ++zooms; }
    std::vector<int> clicks;
    int drops = 0, selections = 0, zooms = 0;
    std::vector<Ref<NSDictionary>> moves;
};

double numberIn(const Ref<NSDictionary> &d, const char *key) {
    return kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key)))->doubleValue();
}

class OverlayMouse : public places_test::MapOverlayScreen<Owner> {
protected:
    void SetUp() override {
        MapOverlayScreen::SetUp();
        auto place = NSMutableDictionary::dictionary();
        place->setObject(NSNumber::numberWithDouble(48), "latitude"_ns);
        place->setObject(NSNumber::numberWithDouble(8), "longitude"_ns);
        place->setObject(NSNumber::numberWithDouble(5), "radius"_ns);
        overlay->markPlaces(NSArray::arrayWithObjects(id(place)), 4, true, false);
        window->display();  // lays the pin out: its tip at (100, 198), its head from y 209
        pin = kr_cast<LocationMapMarker>(overlay->allMarkers()->objectAtIndex(0)).get();
    }
    void press(NSPoint at, NSInteger clicks = 1) { overlay->mouseDown(mouse(NSLeftMouseDown, at, clicks).get()); }
    void drag(NSPoint at) { overlay->mouseDragged(mouse(NSLeftMouseDragged, at).get()); }
    void release(NSPoint at) { overlay->mouseUp(mouse(NSLeftMouseUp, at).get()); }

    LocationMapMarker *pin = nullptr;
};

TEST_F(OverlayMouse, AMoveOfThreePointsIsAClickFurtherIsADrop) {
    ASSERT_EQ(pin->hitRect().origin.y, 209);
    press(NSMakePoint(101, 220));
    release(NSMakePoint(104, 217));
    EXPECT_EQ(owner.clicks, std::vector<int>{0});
    EXPECT_EQ(owner.drops, 0);
    EXPECT_EQ(owner.selections, 1);
    EXPECT_TRUE(pin->isSelected());
    EXPECT_FLOAT_EQ(pin->location().x, 8);
    press(NSMakePoint(101, 220));
    drag(NSMakePoint(151, 220));
    release(NSMakePoint(151, 220));
    EXPECT_EQ(owner.drops, 1);
    // The press's offset from the bottom centre of the pin's head (101, 209) is kept: the release
    // at (151, 220) puts that point at (151, 209), 1.51 degrees east of 7 and 0.91 below 49.
    EXPECT_NEAR(pin->location().x, 8.51, 1e-4);
    EXPECT_NEAR(pin->location().y, 48.09, 1e-4);
    ASSERT_EQ(owner.moves.size(), 1u);
    EXPECT_NEAR(numberIn(owner.moves[0], "longitude"), 8.51, 1e-4);
}

TEST_F(OverlayMouse, TheHandleOfTheSelectedPinChangesItsRadiusNotItsPlace) {
    overlay->selectMarkerAtIndex(0);
    window->display();  // the circle and its handle drawn
    const NSRect handle = pin->handleRect();
    ASSERT_GT(handle.size.width, 0);
    const NSPoint on = NSMakePoint(NSMidX(handle), NSMidY(handle));
    press(on);
    drag(NSMakePoint(100 + 100, 198));  // one degree of longitude east of the tip
    release(NSMakePoint(100 + 100, 198));
    EXPECT_FLOAT_EQ(pin->location().x, 8);
    // At latitude 48: 69.09 miles × cos 48° ≈ 46.2 miles.
    EXPECT_NEAR(pin->radius(), 69.093 * std::cos(48 * M_PI / 180), 0.5);
    ASSERT_EQ(owner.moves.size(), 1u);
    EXPECT_NEAR(numberIn(owner.moves[0], "radius"), pin->radius(), 1e-3);
    EXPECT_EQ(owner.drops, 0);
}

TEST_F(OverlayMouse, DraggingPastTheRightEdgePansOnlyWhileMovingFurtherRight) {
    press(NSMakePoint(101, 220));
    drag(NSMakePoint(420, 220));
    drag(NSMakePoint(430, 220));
    drag(NSMakePoint(425, 220));  // back a little: no pan
    release(NSMakePoint(425, 220));
    const std::vector<std::string> pans = page->sent("panBy");
    ASSERT_EQ(pans.size(), 2u);
    EXPECT_EQ(pans[0], "panBy(-20, 0);");
    EXPECT_EQ(pans[1], "panBy(-30, 0);");
}

TEST_F(OverlayMouse, WithPinDraggingOffASecondClickOnTheSelectedPinDeselectsIt) {
    overlay->setPinDraggingDisabled(true);
    press(NSMakePoint(101, 220));
    release(NSMakePoint(101, 220));
    EXPECT_TRUE(pin->isSelected());
    press(NSMakePoint(101, 220));
    release(NSMakePoint(101, 220));
    EXPECT_FALSE(pin->isSelected());
    EXPECT_EQ(overlay->selectedMarker(), nullptr);
}

TEST_F(OverlayMouse, EmptyMapClicksDeselectUnlessPreventedAndDoubleClicksZoomUpTo17) {
    overlay->selectMarkerAtIndex(0);
    overlay->setPreventsEmptySelection(true);
    press(NSMakePoint(300, 50));
    release(NSMakePoint(300, 50));
    EXPECT_TRUE(pin->isSelected());
    overlay->setPreventsEmptySelection(false);
    press(NSMakePoint(300, 50));
    EXPECT_FALSE(pin->isSelected());
    for (const char *zoom : {"17", "18"}) {
        page->answers["getZoom();"] = zoom;
        press(NSMakePoint(300, 50), 2);
    }
    EXPECT_EQ(owner.zooms, 1);
}

TEST_F(OverlayMouse, TheAttributionStripAtTheBottomRightIsLeftToThePage) {
    NSView *content = window->contentView();
    EXPECT_EQ(overlay->hitTest(overlay->convertPointToView(NSMakePoint(390, 5), content)), nullptr);
    EXPECT_EQ(overlay->hitTest(overlay->convertPointToView(NSMakePoint(390, 20), content)), overlay.get());
    EXPECT_EQ(overlay->hitTest(overlay->convertPointToView(NSMakePoint(100, 5), content)), overlay.get());
}

TEST_F(OverlayMouse, APinchZoomsInAtOnceThenForEachFurtherWholeStep) {
    overlay->beginGesture();
    const NSPoint centre = NSMakePoint(200, 150);
    overlay->magnify(0.1, centre);
    overlay->magnify(0.5, centre);
    overlay->magnify(0.5, centre);  // 1.1 accumulated past the first step
    overlay->endGesture();
    const std::vector<std::string> zooms = page->sent("setCenterAndZoom");
    ASSERT_EQ(zooms.size(), 2u);
    EXPECT_NE(zooms[0].find(", 11, 1);"), std::string::npos) << zooms[0];
    EXPECT_NE(zooms[1].find(", 12, 1);"), std::string::npos) << zooms[1];
    EXPECT_EQ(page->sent("setImmediateZoom"), std::vector<std::string>{"setImmediateZoom(12);"});
}

}  // namespace
