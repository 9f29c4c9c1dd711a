// The hover placard of map pins on the virtual screen: where it sits beside
// or above its pin inside a 400 by 300 map, how it darkens the map, its
// chevron opening the pin's photos, and skimming the selected pin's photos.
#include "Location/AsyncLocationLookupMgr.h"
#include "Location/GoogleMapWebView.h"
#include "Location/LocationMapOverlay.h"
#include "Location/LocationStats.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/Graphics/NSFont.h"

#include "LocationTestSupport.h"
#include "MapPageFake.h"
#include "MapOverlayFixture.h"

#include <functional>

namespace {

class Owner : public LocationMapOverlayOwner {
public:
    void clickedMapMarkerAtIndex(const Ref<NSNumber> &index) override { clicks.push_back(index->intValue()); }
    void showPhotosForMarker(LocationMapMarker *marker) override { photosShown.push_back(marker); }
    std::vector<int> clicks;
    std::vector<LocationMapMarker *> photosShown;
};

std::vector<double> parts(NSRect r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

// Rectangles are floats: equal to a thousandth of a point.
void expectRect(NSRect got, NSRect want) {
    const std::vector<double> a = parts(got), b = parts(want);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1e-3) << "part " << i;
}

// The placard text's size: Lucida Grande 12.
NSSize textSize(const char *text) {
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::fontWithName("Lucida Grande"_ns, 12), NSFontAttributeName);
    return NSAttributedString::attributedStringWithString(NSString::stringWithUTF8String(text), attributes)->size();
}

class MapPlacard : public places_test::MapOverlayScreen<Owner> {
protected:
    // One pin at a view point of the linear page (100 points a degree, 7° E at x 0, 49° N at y 300).
    LocationMapMarker *pinAt(NSPoint at, const char *tooltip) {
        auto place = NSMutableDictionary::dictionary();
        place->setObject(NSNumber::numberWithDouble(49 - (300 - at.y) / 100), "latitude"_ns);
        place->setObject(NSNumber::numberWithDouble(7 + at.x / 100), "longitude"_ns);
        overlay->markPlaces(NSArray::arrayWithObjects(id(place)), 4, true, false);
        auto *marker = kr_cast<LocationMapMarker>(overlay->allMarkers()->objectAtIndex(0)).get();
        auto identifier = LocationIdentifier::initWithLevelType(3, LocationIdentifier::kCityType, "Kehl"_ns);
        identifier->setTooltip(NSString::stringWithUTF8String(tooltip));
        for (Key key : {11, 12, 13, 14}) identifier->addPhotoKey(key);
        marker->setLocationIdentifier(identifier);
        window->display();  // lays the pin out
        return marker;
    }
    void moveTo(NSPoint at) { overlay->mouseMoved(mouse(NSMouseMoved, at).get()); }
    // Hovers the pin's head; the drawing lays out the placard.
    void hover(LocationMapMarker *marker) {
        const NSRect head = marker->overlapRect();
        moveTo(NSMakePoint(NSMidX(head), NSMidY(head)));
        ASSERT_EQ(overlay->hoverMarker(), marker);
        window->display();
    }

};

// Without pin art the pin is 32 by 39 points, its rectangle 2 points below the
// pin's point: a pin at (x, y) spans x - 16 .. x + 16 and y - 2 .. y + 37. The
// capsule is the text and the 8-point chevron plus two half-height ends wide
// (w) and the text height plus 8 high (h); the tooltip area adds the pointer.
TEST_F(MapPlacard, ThePlacardSitsAboveItsPinOrBesideItAndStaysInsideTheMap) {
    ASSERT_EQ(LocationMapMarker::iconSize().width, 32);
    ASSERT_EQ(LocationMapMarker::iconSize().height, 39);
    const char *shortName = "Kehl", *longName = "Baden-W\xC3\xBCrttemberg, Germany";
    struct Case {
        const char *what;
        NSPoint pin;
        const char *text;
        std::function<NSRect(double w, double h)> area;
    };
    const std::vector<Case> cases = {
        // Centred 1 point left of the pin, 8 above its top (237); the area 16 lower, 8 taller.
        {"above", {100, 200}, shortName, [](double w, double h) { return NSMakeRect(99 - w / 2, 229, w, h + 8); }},
        // Within a pin's width of the right edge: ending 9 before the image (364), level 7 below its top (187).
        {"left of a pin by the right edge", {380, 150}, shortName,
         [](double w, double h) { return NSMakeRect(355 - w, 180 - h / 2, w + 8, h); }},
        // Within a pin's width of the left edge: starting 7 after the image (36).
        {"right of a pin by the left edge", {20, 150}, shortName,
         [](double w, double h) { return NSMakeRect(35, 180 - h / 2, w + 8, h); }},
        // Above would cross the top (317 + 8): beside (to the right in the left half), 4 below the top.
        {"beside a pin by the top", {100, 280}, shortName,
         [](double w, double h) { return NSMakeRect(115, 296 - h, w + 8, h); }},
        // Above, crossing the right edge: ending 4 inside it.
        {"above, pushed in from the right", {340, 150}, longName,
         [](double w, double h) { return NSMakeRect(396 - w, 179, w, h + 8); }},
        // Above, crossing the left edge: starting 4 inside it.
        {"above, pushed in from the left", {50, 150}, longName,
         [](double w, double h) { return NSMakeRect(4, 179, w, h + 8); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const NSSize text = textSize(c.text);
        const double h = text.height + 8, w = text.width + 8 + h;
        if (c.text == longName) {
            ASSERT_GT(w / 2, 61) << "the long name must reach past the edges";
        }
        LocationMapMarker *marker = pinAt(c.pin, c.text);
        hover(marker);
        expectRect(marker->tooltipRect(), c.area(w, h));
    }
}

TEST_F(MapPlacard, TheChevronFollowsTheTextAndTheCapsuleDarkensTheMap) {
    const NSSize text = textSize("Kehl");
    const double h = text.height + 8, w = text.width + 8 + h;
    LocationMapMarker *marker = pinAt(NSMakePoint(100, 200), "Kehl");
    // In the capsule's left end, clear of the text: (99 - w/2 + h/4, 245 + h/2).
    const NSPoint inside = NSMakePoint(99 - w / 2 + h / 4, 245 + h / 2);
    const NSPoint above = NSMakePoint(99, 245 + h + 20);
    const auto mapInside = places_test::ScreenSession::pixelAt(overlay.get(), inside);
    const auto mapAbove = places_test::ScreenSession::pixelAt(overlay.get(), above);
    hover(marker);
    // The text starts half the height in from the capsule's edge; the chevron 2 after it, centred.
    expectRect(marker->chevronRect(), NSMakeRect(99 - w / 2 + h / 2 + text.width + 2, 245 + (h - 12) / 2, 8, 12));
    const auto dark = places_test::ScreenSession::pixelAt(overlay.get(), inside);
    // Black at alpha 0.8 (over its own shadow) leaves at most a fifth of the map's colour.
    for (int k = 1; k < 4; ++k) EXPECT_LE(dark[k], mapInside[k] / 5 + 1) << "channel " << k;
    EXPECT_EQ(places_test::ScreenSession::pixelAt(overlay.get(), above), mapAbove) << "the shadow falls below";
    // Without a tooltip no placard is drawn and the area stays as it was.
    const NSRect before = marker->tooltipRect();
    marker->identifier()->setTooltip(nullptr);
    window->display();
    expectRect(marker->tooltipRect(), before);
    EXPECT_EQ(places_test::ScreenSession::pixelAt(overlay.get(), inside), mapInside);
}

TEST_F(MapPlacard, AClickOnTheChevronShowsThePinsPhotosInsteadOfClickingIt) {
    LocationMapMarker *marker = pinAt(NSMakePoint(100, 200), "Kehl");
    hover(marker);
    const NSPoint chevron = NSMakePoint(NSMidX(marker->chevronRect()), NSMidY(marker->chevronRect()));
    overlay->mouseDown(mouse(NSLeftMouseDown, chevron).get());
    EXPECT_TRUE(overlay->clickedOnChevron());
    overlay->mouseUp(mouse(NSLeftMouseUp, chevron).get());
    EXPECT_FALSE(overlay->clickedOnChevron());
    EXPECT_EQ(owner.photosShown, std::vector<LocationMapMarker *>{marker});
    EXPECT_TRUE(owner.clicks.empty());
    EXPECT_FALSE(marker->isSelected());
    // The selected pin's placard while photos are drawn: its chevron closes it.
    overlay->setPhotoDrawingEnabled(true);
    overlay->selectMarkerAtIndex(0);
    window->display();
    const NSPoint again = NSMakePoint(NSMidX(marker->chevronRect()), NSMidY(marker->chevronRect()));
    overlay->mouseDown(mouse(NSLeftMouseDown, again).get());
    overlay->mouseUp(mouse(NSLeftMouseUp, again).get());
    EXPECT_EQ(owner.photosShown.size(), 2u);
    EXPECT_EQ(overlay->selectedMarker(), nullptr);
    // A press beside the chevron is an ordinary press on the pin.
    overlay->mouseDown(mouse(NSLeftMouseDown, NSMakePoint(101, 220)).get());
    EXPECT_FALSE(overlay->clickedOnChevron());
    overlay->mouseUp(mouse(NSLeftMouseUp, NSMakePoint(101, 220)).get());
    EXPECT_EQ(owner.clicks, std::vector<int>{0});
}

TEST_F(MapPlacard, SkimmingTheSelectedPinsStripShowsItsPhotosInTurn) {
    places_test::PhotoShelf library({11, 12, 13, 14});
    AsyncLocationLookupMgr::sharedManager()->setCurrentLibrary(&library);
    LocationMapMarker *marker = pinAt(NSMakePoint(100, 200), "Kehl");
    overlay->setPhotoDrawingEnabled(true);
    overlay->selectMarkerAtIndex(0);
    marker->setPhotoRect(NSMakeRect(200, 40, 100, 20));
    // 60 points into the 100-point strip of four photos: the third.
    moveTo(NSMakePoint(260, 50));
    ASSERT_TRUE(marker->photoInfo());
    EXPECT_EQ(marker->photoInfo()->key(), 13u);
    moveTo(NSMakePoint(299, 50));
    EXPECT_EQ(marker->photoInfo()->key(), 14u);
    // Off the strip: the first photo again, and no other pin is hovered.
    moveTo(NSMakePoint(101, 230));
    EXPECT_EQ(marker->photoInfo()->key(), 11u);
    EXPECT_EQ(overlay->hoverMarker(), nullptr);
    AsyncLocationLookupMgr::sharedManager()->setCurrentLibrary(nullptr);
}

}  // namespace
