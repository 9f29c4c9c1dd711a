// The map's zoom and pan control on the virtual screen, over a map on the
// test page: its size and thumb from the generated art, the value's limits
// and track points by hand computation, the buttons' calls on the map at the
// zoom levels where they stop, and the thumb's drag, which sets the map's
// level only when the mouse goes up.
#include "Location/KRMapZoomControl.h"

#include "platform/Graphics/NSImage.h"

#include "MapOverlayFixture.h"

#include <string>
#include <vector>

namespace {

class NoOwner : public LocationMapOverlayOwner {};

class MapZoomControl : public places_test::MapOverlayScreen<NoOwner> {
protected:
    void SetUp() override {
        MapOverlayScreen::SetUp();
        page->answers["getCenter();"] = "48.5,8.25";
        control = makeRef<KRMapZoomControl>(NSMakeRect(330, 40, 80, 260));
        control->setMapView(map.get());
        control->setMapOverlay(overlay.get());
        window->contentView()->addSubview(control);
        KRVirtualScreen::drain();
    }
    NSPoint onScreen(NSPoint local) const {
        return window->convertBaseToScreen(control->convertPointToView(local, nullptr));
    }
    // A click at a point of the control, the page first answering the zoom level.
    void clickAt(NSPoint local, int zoom) {
        page->answers["getZoom();"] = std::to_string(zoom);
        page->scripts.clear();
        screen->click(onScreen(local));
        KRVirtualScreen::drain();
    }
    // The scripts given to the page, the zoom and centre questions left out.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const std::string &s : page->scripts)
            if (s != "getZoom();" && s != "getCenter();" && s.rfind("get", 0) != 0) out.push_back(s);
        return out;
    }
    static NSPoint centre(NSRect r) { return NSMakePoint(NSMidX(r), NSMidY(r)); }

    Ref<KRMapZoomControl> control;
};

TEST_F(MapZoomControl, ItTakesTheSliderArtsSizeUnderTheGivenTopAndPlacesTheThumbForNine) {
    Ref<NSImage> slider = NSImage::imageNamed("location_mapZoomSlider.png"_ns);
    Ref<NSImage> thumb = NSImage::imageNamed("location_mapZoomThumb.png"_ns);
    ASSERT_TRUE(slider) << "the art is generated into the resources";
    ASSERT_TRUE(thumb);
    EXPECT_EQ(slider->size(), NSMakeSize(63, 245));
    EXPECT_EQ(thumb->size(), NSMakeSize(21, 9));
    // The top edge 40 + 260 = 300 kept: y = 300 - 245.
    EXPECT_EQ(control->frame(), NSMakeRect(330, 55, 63, 245));
    EXPECT_FLOAT_EQ(control->floatValue(), 9);
    // x = 15 + 31 / 2 - 21 / 2 = 20; y = (9 - 2) * 9 + 23 = 86.
    EXPECT_EQ(control->knobRect(), NSMakeRect(20, 86, 21, 9));
    EXPECT_FALSE(control->isOpaque());
    EXPECT_FALSE(control->isChanging());
    EXPECT_TRUE(control->isContinuous());
    // Drawn: the thumb's light face over the darker panel.
    const auto face = pixelAt(control.get(), NSMakePoint(30, 90)), panel = pixelAt(control.get(), NSMakePoint(8, 100));
    EXPECT_GT(face[1], 200);
    EXPECT_LT(panel[1], face[1]);
}

TEST_F(MapZoomControl, ValuesStayWithinTwoAndSixteenAndTrackPointsStepByTheThumbsHeight) {
    struct Case {
        float value, stored, knobY;
    } cases[] = {{1, 2, 23}, {2, 2, 23}, {9, 9, 86}, {16, 16, 149}, {20, 16, 149}, {9.4f, 9.4f, 89.6f}};
    for (const Case &c : cases) {
        control->setCurrentValue(c.value);
        EXPECT_FLOAT_EQ(control->floatValue(), c.stored) << c.value;
        EXPECT_FLOAT_EQ(float(control->knobRect().origin.y), c.knobY) << c.value;
    }
    // (y - 23) / 135 * 14 + 2, rounded half up.
    struct Point {
        float y, value;
    } points[] = {{23 + 67.5f, 9}, {158, 16}, {23, 2}, {23 + 135 * 3.5f / 14, 6}, {23 + 135 * 3.49f / 14, 5}};
    for (const Point &p : points) EXPECT_FLOAT_EQ(control->_valueForTrackPoint(p.y), p.value) << p.y;
}

TEST_F(MapZoomControl, TheButtonsPanSnapBackAndZoomUntilTheirLimits) {
    struct Case {
        const char *what;
        NSRect rect;
        int zoom;
        std::vector<std::string> calls;
        float value;  // the control's value afterwards
    };
    const std::string centred = "(48.5,8.25)";  // the page's own centre handed back
    const Case cases[] = {
        {"pan right", control->panRightRect(), 10, {"panDirection(-1, 0);"}, 9},
        {"pan left", control->panLeftRect(), 10, {"panDirection(1, 0);"}, 9},
        {"pan down", control->panDownRect(), 10, {"panDirection(0, -1);"}, 9},
        {"pan up", control->panUpRect(), 10, {"panDirection(0, 1);"}, 9},
        {"snap back", control->snapBackRect(), 10, {"panTo(48.50000000, 8.25000000);"}, 9},
        {"zoom in at 16", control->zoomInRect(), 16, {"zoomInAndCenter" + centred + ";"}, 16},
        {"zoom in at 17", control->zoomInRect(), 17, {}, 16},
        {"zoom out at 3", control->zoomOutRect(), 3, {"zoomOutAndCenter" + centred + ";"}, 2},
        {"zoom out at 2", control->zoomOutRect(), 2, {}, 2},
        {"zoom in at 10", control->zoomInRect(), 10, {"zoomInAndCenter" + centred + ";"}, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clickAt(centre(c.rect), c.zoom);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_FLOAT_EQ(control->floatValue(), c.value);
        EXPECT_TRUE(control->isChanging()) << "set by every press, cleared by a thumb drag only";
    }
    // A disabled control does nothing.
    control->setEnabled(false);
    clickAt(centre(control->zoomInRect()), 10);
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(MapZoomControl, TheThumbFollowsTheDragAndTheMapTakesTheLevelOnlyWhenTheMouseGoesUp) {
    // A click on the track outside the thumb, halfway up: level 9.
    control->setCurrentValue(14);
    clickAt(NSMakePoint(30, 23 + 67.5), 10);
    EXPECT_FLOAT_EQ(control->floatValue(), 9);
    EXPECT_EQ(calls(), std::vector<std::string>{"setZoom(9);"});
    EXPECT_FALSE(control->isChanging());

    // Drags of the thumb (at 9: 86 to 95, its centre 90.5), the map zoomed
    // once, at the end. Grabbed 4 above the centre and let go at 106, the
    // thumb's centre is at 102: (102 - 23) / 135 * 14 + 2 = 10.2 gives 10
    // (the pointer's own 106 would give 10.6, 11). Past the top: 16.
    struct Drag {
        float press, through, release, value;
    } drags[] = {{94.5f, 100, 106, 10}, {92.5f, 120, 240, 16}};
    for (const Drag &d : drags) {
        SCOPED_TRACE(d.release);
        control->setCurrentValue(9);
        page->answers["getZoom();"] = "12";
        page->scripts.clear();
        screen->mouseDown(onScreen(NSMakePoint(30, d.press)));
        screen->mouseMove(onScreen(NSMakePoint(30, d.through)), true);
        screen->mouseMove(onScreen(NSMakePoint(30, d.release)), true);
        screen->mouseUp(onScreen(NSMakePoint(30, d.release)));
        KRVirtualScreen::drain();
        EXPECT_FLOAT_EQ(control->floatValue(), d.value);
        EXPECT_EQ(calls(), std::vector<std::string>{"setZoom(" + std::to_string(int(d.value)) + ");"});
        EXPECT_FALSE(control->isChanging());
    }
}

}  // namespace
