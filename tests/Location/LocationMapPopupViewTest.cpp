// The map popup on the virtual screen: the size toggle's eased steps and the
// map kept at its size in the middle.
#include "Location/LocationMapPopupView.h"

#include "platform/Foundation/NSRunLoop.h"

#include "MapPageFake.h"
#include "PlacesScreenFixture.h"

namespace {

class MapPopup : public places_test::PlacesScreen {
protected:
    void SetUp() override {
        PlacesScreen::SetUp();
        popup = makeRef<LocationMapPopupView>(NSMakeRect(10, 10, 300, 250), page);
        window->contentView()->addSubview(popup);
    }
    // The sizes the popup passes through until its animation ends, the map checked at each.
    std::vector<double> widthsUntilRest() {
        std::vector<double> widths;
        NSRunLoop::runUntil(
            [&] {
                const NSSize size = popup->frame().size;
                if (widths.empty() || widths.back() != size.width) {
                    widths.push_back(size.width);
                    const NSRect map = popup->mapView()->frame();
                    EXPECT_EQ(map.size.width, 520);
                    EXPECT_EQ(map.size.height, 420);
                    EXPECT_DOUBLE_EQ(map.origin.x, size.width / 2 - 260);
                    EXPECT_DOUBLE_EQ(popup->zoomInButton()->frame().origin.x, size.width - 22);
                }
                return !popup->isAnimating();
            },
            5);
        return widths;
    }
    std::shared_ptr<places_test::FakeMapPage> page = std::make_shared<places_test::FakeMapPage>();
    Ref<LocationMapPopupView> popup;
};

TEST_F(MapPopup, GrowsToTwiceItsSizeInFourEasedStepsAndShrinksBack) {
    popup->toggleSize(nullptr);
    EXPECT_TRUE(popup->isMaximized());
    // Eased fractions of 1/4 .. 4/4: (sin((2t - 1) π/2) + 1) / 2 = 0.146, 0.5, 0.854, 1.
    const std::vector<double> widths = widthsUntilRest();
    ASSERT_EQ(widths.size(), 5u);
    EXPECT_NEAR(widths[1], 300 + 300 * 0.1464466, 1e-3);
    EXPECT_NEAR(widths[2], 450, 1e-3);
    EXPECT_EQ(widths[4], 600);
    EXPECT_EQ(popup->frame().size.height, 500);
    popup->toggleSize(nullptr);
    widthsUntilRest();
    EXPECT_EQ(popup->frame().size.width, 300);
    EXPECT_EQ(popup->frame().size.height, 250);
    EXPECT_FALSE(popup->isMaximized());
}

TEST_F(MapPopup, ATogglePressedDuringAnAnimationTurnsBackFromTheCurrentSize) {
    popup->toggleSize(nullptr);
    NSRunLoop::runUntil([&] { return popup->frame().size.width > 300; }, 5);
    const double reached = popup->frame().size.width;
    popup->toggleSize(nullptr);
    const std::vector<double> widths = widthsUntilRest();
    EXPECT_LE(widths.front(), reached);
    EXPECT_EQ(popup->frame().size.width, 300);
}

TEST_F(MapPopup, TheZoomButtonsDriveTheMap) {
    page->answers["getZoom();"] = "5";
    page->answers["getCenter();"] = "48.5,7.75";
    screen->clickView(popup->zoomInButton());
    EXPECT_EQ(page->sent("zoomInAndCenter"), std::vector<std::string>{"zoomInAndCenter(48.5,7.75);"});
}

}  // namespace
