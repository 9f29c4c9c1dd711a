// The map overlay's map-type bar, which follows the mouse over the map, the
// photo drawing of a selected pin, and the sticky note, on the virtual screen.
#include "Location/GoogleMapWebView.h"
#include "Location/LocationMapOverlay.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/CoreAnimation/CATextLayer.h"

#include "MapPageFake.h"
#include "PlacesScreenFixture.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// Counts the tracking rectangles' reports.
class CountingOverlay : public LocationMapOverlay {
public:
    using LocationMapOverlay::LocationMapOverlay;
    void mouseEntered(NSEvent *event) override { ++entered, LocationMapOverlay::mouseEntered(event); }
    void mouseExited(NSEvent *event) override { ++exited, LocationMapOverlay::mouseExited(event); }
    int entered = 0, exited = 0;
};

// The program's strings for the bar and the note, as a main bundle of their own.
const char *const kStrings = R"("ShowInPlacesName" = "Places";
"PlacesMapHeaderNormal" = "Terrain";
"PlacesMapHeaderHybrid" = "Hybrid";
"PlacesMapHeaderSatellite" = "Satellite";
"PlacesStickyText" = "No places yet";
"PlacesStickyText2" = "Drop photos on the map";
"PeopleCorkStickyFont" = "Helvetica";
"PeopleCorkStickyFontSize" = "21";
)";

class OverlayBar : public places_test::PlacesScreen {
protected:
    void SetUp() override {
        PlacesScreen::SetUp();
        const std::filesystem::path resources = std::filesystem::path(home) / "resources";
        std::filesystem::create_directories(resources / "en.lproj");
        std::ofstream(resources / "en.lproj" / "Localizable.strings") << kStrings;
        NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(resources.string()));
        NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
        page->answers["getZoom();"] = "10";
        map = makeRef<GoogleMapWebView>(kFrame, page);
        overlay = makeRef<CountingOverlay>(kFrame);
        overlay->setMapView(map.get());
        window->contentView()->addSubview(map);
        window->contentView()->addSubview(overlay);
    }
    void TearDown() override {
        NSBundle::setMainResourcesPath(nullptr);
        NSBundle::setPreferredLanguages(nullptr);
        PlacesScreen::TearDown();
    }
    // Moves the pointer to a point of the window's content view and lets the window see it.
    void pointTo(NSPoint inContent) {
        screen->mouseMove(window->convertBaseToScreen(window->contentView()->convertPointToView(inContent, nullptr)));
        KRVirtualScreen::drain();
    }
    // The pixels of a rectangle of the overlay whose red is above 200 (white text).
    int whitePixelsIn(NSRect rect) {
        return pixelsIn(overlay.get(), rect, [](int red, int, int) { return red > 200; });
    }

    static constexpr NSRect kFrame{{30, 20}, {401, 301}};
    std::shared_ptr<places_test::LinearMapPage> page = std::make_shared<places_test::LinearMapPage>();
    Ref<GoogleMapWebView> map;
    Ref<CountingOverlay> overlay;
};

TEST_F(OverlayBar, TheBarIsDrawnOnlyWhileShownAndTheMouseIsInsideTheFrame) {
    const NSPoint inBar = NSMakePoint(200, 3);
    const std::array<int, 4> map = pixelAt(overlay.get(), inBar);
    // Without the bar no tracking rectangle follows the pointer.
    pointTo(NSMakePoint(100, 100));
    EXPECT_FALSE(overlay->mouseInside());
    // Shown: the pointer's current place counts at once.
    overlay->setShowsNavBar(true);
    EXPECT_TRUE(overlay->mouseInside());
    const std::array<int, 4> bar = pixelAt(overlay.get(), inBar);
    // Grey 0.05 at alpha 0.85 over the map: 0.05 × 255 × 0.85 + 0.15 × map.
    for (int c = 1; c < 4; ++c) EXPECT_NEAR(bar[size_t(c)], 10.84 + 0.15 * map[size_t(c)], 2) << c;
    // Out of the frame (left of its origin at x 30) and back in, through the tracking rectangle.
    pointTo(NSMakePoint(20, 100));
    EXPECT_FALSE(overlay->mouseInside());
    EXPECT_EQ(pixelAt(overlay.get(), inBar), map);
    pointTo(NSMakePoint(35, 100));
    EXPECT_TRUE(overlay->mouseInside());
    // Hidden: the flag alone takes the bar away.
    overlay->setShowsNavBar(false);
    EXPECT_EQ(pixelAt(overlay.get(), inBar), map);
}

TEST_F(OverlayBar, ARepeatedResetLeavesOneTrackingRectangle) {
    pointTo(NSMakePoint(10, 10));
    overlay->setShowsNavBar(true);
    overlay->resetTrackingRect();
    overlay->setShowsNavBar(true);
    pointTo(NSMakePoint(100, 100));
    pointTo(NSMakePoint(10, 10));
    EXPECT_EQ(overlay->entered, 1);
    EXPECT_EQ(overlay->exited, 1);
}

TEST_F(OverlayBar, TheLabelsSitTwentyFivePointsFromTheEndsAndFromEachOther) {
    pointTo(NSMakePoint(100, 100));
    overlay->setShowsNavBar(true);
    window->display();
    const NSRect places = overlay->placesRect(), normal = overlay->terrainRect();
    const NSRect hybrid = overlay->hybridRect(), satellite = overlay->satelliteRect();
    EXPECT_EQ(places.origin, NSMakePoint(25, 7));
    EXPECT_DOUBLE_EQ(NSMaxX(satellite), 401 - 25);
    EXPECT_DOUBLE_EQ(NSMaxX(hybrid), NSMinX(satellite) - 25);
    EXPECT_DOUBLE_EQ(NSMaxX(normal), NSMinX(hybrid) - 25);
    for (NSRect r : {normal, hybrid, satellite}) EXPECT_EQ(r.origin.y, 7);
    // The strip is 1.25 text heights high.
    const CGFloat top = 1.25 * places.size.height;
    const std::array<int, 4> inStrip = pixelAt(overlay.get(), NSMakePoint(200, std::floor(top) - 1));
    const std::array<int, 4> above = pixelAt(overlay.get(), NSMakePoint(200, std::ceil(top) + 1));
    EXPECT_LT(inStrip[1], above[1] / 2);
}

TEST_F(OverlayBar, ThePlacesLabelIsDrawnOnlyOnceEnabled) {
    pointTo(NSMakePoint(100, 100));
    overlay->setShowsNavBar(true);
    window->display();
    // Within the strip (the labels' tops reach above it, over the light map).
    const NSRect strip = NSMakeRect(0, 0, 401, std::floor(1.25 * overlay->placesRect().size.height));
    const NSRect places = NSIntersectionRect(overlay->placesRect(), strip);
    EXPECT_EQ(whitePixelsIn(places), 0);
    EXPECT_GT(whitePixelsIn(NSIntersectionRect(overlay->satelliteRect(), strip)), 0);
    overlay->disablePlaces(false);  // a plain setter: the next drawing shows it
    overlay->setNeedsDisplay(true);
    EXPECT_GT(whitePixelsIn(places), 0);
}

class OverlayPhotos : public OverlayBar {
protected:
    void SetUp() override {
        OverlayBar::SetUp();
        overlay->setFrame(NSMakeRect(0, 0, 400, 300));
        // Pins at view (100, 200) and (200, 100): their heads' tops at y 223 and 123.
        overlay->markPlaces(NSArray::arrayWithObjects(id(place(48, 8)), id(place(47, 9))), 4, true, false);
        window->display();
        first = kr_cast<LocationMapMarker>(overlay->allMarkers()->objectAtIndex(0)).get();
        second = kr_cast<LocationMapMarker>(overlay->allMarkers()->objectAtIndex(1)).get();
    }
    static Ref<NSDictionary> place(double latitude, double longitude) {
        auto d = NSMutableDictionary::dictionary();
        d->setObject(NSNumber::numberWithDouble(latitude), "latitude"_ns);
        d->setObject(NSNumber::numberWithDouble(longitude), "longitude"_ns);
        return d;
    }
    Ref<NSEvent> mouse(NSEventType type, NSPoint at) {
        return NSEvent::mouseEventWithType(type, overlay->convertPointToView(at, nullptr), 0, 0, window->windowNumber(),
                                           nullptr, 0, 1, 1);
    }
    void click(NSPoint at) {
        overlay->mouseDown(mouse(NSLeftMouseDown, at).get());
        overlay->mouseUp(mouse(NSLeftMouseUp, at).get());
    }
    void hover(NSPoint at) { overlay->mouseMoved(mouse(NSMouseMoved, at).get()); }
    LocationMapMarker *first = nullptr, *second = nullptr;
};

TEST_F(OverlayPhotos, ASelectedPinDrawsItsPhotoAndKeepsThePointerOnlyWithPhotoDrawing) {
    const NSPoint onFirst = NSMakePoint(101, 230), onSecond = NSMakePoint(201, 130);
    overlay->setPhotoDrawingEnabled(true);
    click(onFirst);
    ASSERT_EQ(overlay->selectedMarker(), first);
    EXPECT_TRUE(first->drawsPhoto());
    // The selected pin's photo keeps the pointer: the other pin is not hovered.
    hover(onSecond);
    EXPECT_EQ(overlay->hoverMarker(), nullptr);
    EXPECT_FALSE(first->drawsOverMagnify());  // its magnify part has no size
    overlay->setPhotoDrawingEnabled(false);
    hover(onSecond);
    EXPECT_EQ(overlay->hoverMarker(), second);
    click(onSecond);
    ASSERT_EQ(overlay->selectedMarker(), second);
    EXPECT_FALSE(first->drawsPhoto());  // the old selection's photo is hidden
    EXPECT_FALSE(second->drawsPhoto());
}

TEST_F(OverlayBar, TheStickyNoteIsBuiltOnceCentredAndTilted) {
    overlay->showSticky(true);
    NSView *note = overlay->stickyView();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->superview(), overlay.get());
    const NSSize size = note->frame().size;
    // Offsets rounded down in the 401 × 301 overlay.
    EXPECT_EQ(note->frame().origin, NSMakePoint(std::floor((401 - size.width) / 2), std::floor((301 - size.height) / 2)));
    ASSERT_TRUE(note->layer() && note->layer()->sublayers());
    auto text = kr_cast<CATextLayer>(note->layer()->sublayers()->objectAtIndex(0));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isWrapped());
    // Two lines in the note's font.
    EXPECT_EQ(kr_cast<NSString>(text->string())->UTF8String(), "No places yet\nDrop photos on the map");
    EXPECT_EQ(kr_cast<NSString>(text->font())->UTF8String(), "Helvetica");
    EXPECT_EQ(text->fontSize(), 21);
    // Two-thirds of the note's width (0.67), then 50 points in on every side.
    EXPECT_NEAR(text->bounds().size.width, 0.67 * size.width - 100, 1e-3);
    EXPECT_NEAR(text->bounds().size.height, size.height - 100, 1e-3);
    const CGAffineTransform tilt = text->affineTransform();
    EXPECT_NEAR(std::atan2(tilt.b, tilt.a) * 180 / M_PI, 6.9, 1e-4);
    overlay->showSticky(true);
    EXPECT_EQ(overlay->stickyView(), note);
    EXPECT_EQ(overlay->subviews()->count(), 1u);
    overlay->showSticky(false);
    EXPECT_EQ(note->superview(), nullptr);
    overlay->showSticky(true);
    EXPECT_EQ(overlay->stickyView(), note);
    EXPECT_EQ(note->superview(), overlay.get());
}

// The program's own resources: its strings table holds every text the
// overlay's bar, note and offline screen look up, and the note is its
// generated picture with the table's two lines in the table's font.
class ProgramsOverlay : public places_test::PlacesScreen {
protected:
    void SetUp() override {
        PlacesScreen::SetUp();
        NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(KR_SOURCE_DIR "/resources"));
        NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
    }
    void TearDown() override {
        NSBundle::setMainResourcesPath(nullptr);
        NSBundle::setPreferredLanguages(nullptr);
        PlacesScreen::TearDown();
    }
    static Ref<NSString> text(const char *key) {
        return NSBundle::mainBundle()->lookUpLocalizedString(NSString::stringWithUTF8String(key), nullptr);
    }
};

TEST_F(ProgramsOverlay, TheStringsTableHoldsTheOverlaysTexts) {
    for (const char *key : {"ShowInPlacesName", "PlacesMapHeaderNormal", "PlacesMapHeaderHybrid",
                            "PlacesMapHeaderSatellite", "PlacesStickyText", "PlacesStickyText2", "PeopleCorkStickyFont",
                            "PeopleCorkStickyFontSize", "NoNetworkAvailableTitle", "PlacesMapNoNetworkMessage"}) {
        ASSERT_TRUE(text(key)) << key;
        EXPECT_GT(text(key)->length(), 0u) << key;
    }
    EXPECT_GT(text("PeopleCorkStickyFontSize")->floatValue(), 0);
}

TEST_F(ProgramsOverlay, TheStickyNoteIsItsPictureWithTheTablesLines) {
    Ref<NSImage> paper = NSImage::imageNamed("places-sticky.tiff"_ns);
    ASSERT_TRUE(paper) << "the art is generated into the resources";
    auto overlay = makeRef<LocationMapOverlay>(NSMakeRect(0, 0, 500, 400));
    window->contentView()->addSubview(overlay);
    overlay->showSticky(true);
    NSView *note = overlay->stickyView();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->frame().size, paper->size());
    auto textLayer = kr_cast<CATextLayer>(note->layer()->sublayers()->objectAtIndex(0));
    ASSERT_TRUE(textLayer);
    const std::string lines = std::string(text("PlacesStickyText")->UTF8String()) + "\n" + text("PlacesStickyText2")->UTF8String();
    EXPECT_EQ(kr_cast<NSString>(textLayer->string())->UTF8String(), lines);
    EXPECT_EQ(kr_cast<NSString>(textLayer->font())->UTF8String(), std::string(text("PeopleCorkStickyFont")->UTF8String()));
    EXPECT_EQ(textLayer->fontSize(), text("PeopleCorkStickyFontSize")->floatValue());
    // The note's bottom left corner shows the paper (the text is 50 points in).
    CGImageRef pixels = paper->cgImage();
    uint8_t argb[4] = {0, 0, 0, 0};
    ASSERT_TRUE(KRImageGetPixelARGB(pixels, 4, CGImageGetHeight(pixels) - 5, argb));
    const std::array<int, 4> shown = pixelAt(note, NSMakePoint(4, 4));
    for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(shown[i], argb[i], 2) << i;
}

}  // namespace
