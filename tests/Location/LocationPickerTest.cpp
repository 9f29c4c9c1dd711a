// The place search popup on the virtual screen: where it opens, the zoom
// slider's single report, clicks and drags on the map, the zoom after a
// search answer and the tile pre-loading of the hidden map.
#include "Location/LocationPicker.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include "MapPageFake.h"
#include "PlacesScreenFixture.h"

namespace {

class Reports : public LocationPickerTarget {
public:
    void searchAreaChanged(LocationPicker *) override { ++count; }
    int count = 0;
};

class PlacePicker : public places_test::PlacesScreen {
protected:
    void SetUp() override {
        PlacesScreen::SetUp();
        page->answers["getZoom();"] = "9";
        page->answers["getCenter();"] = "48.5,7.75";
        page->answers["getBounds();"] = "48,7,49,8";
        picker = makeRef<LocationPicker>(page, cachePage);
    }
    void TearDown() override {
        picker->hide();
        picker = nullptr;
        PlacesScreen::TearDown();
    }
    Ref<NSEvent> mouse(NSEventType type, NSInteger clicks = 1) {
        return NSEvent::mouseEventWithType(type, NSMakePoint(150, 150), 0, 0, picker->window()->windowNumber(), nullptr, 0,
                                           clicks, 1);
    }
    void wait(double seconds) { NSRunLoop::runUntil([] { return false; }, seconds); }

    std::shared_ptr<places_test::FakeMapPage> page = std::make_shared<places_test::FakeMapPage>();
    std::shared_ptr<places_test::FakeMapPage> cachePage = std::make_shared<places_test::FakeMapPage>();
    Ref<LocationPicker> picker;
    Reports reports;
};

TEST_F(PlacePicker, OpensBelowItsAnchorOrAboveNearTheBottomThePointerKeptOnTheAnchor) {
    const NSRect area = NSInsetRect(NSScreen::mainScreen()->visibleFrame(), 5, 5);
    struct Case {
        NSRect anchor;
        double x, y, tipX, tipY;
    } cases[] = {
        // Room below: under the anchor, the pointer at the top edge, centred.
        {NSMakeRect(500, 600, 40, 20), 520 - 155, 600 - 6 - 310, 156, 310},
        // Near the bottom: above it, the pointer at the bottom edge.
        {NSMakeRect(500, area.origin.y + 10, 40, 20), 520 - 155, area.origin.y + 30 + 6, 156, 0},
        // At the right edge: moved left, the pointer no closer than 30 points to the popup's edge.
        {NSMakeRect(NSMaxX(area) - 20, 600, 20, 20), NSMaxX(area) - 310, 284, 155 + 125 + 1, 310},
        // At the left edge by 5: moved right by 5, the pointer left by 5.
        {NSMakeRect(area.origin.x + 140, 600, 20, 20), area.origin.x, 284, 155 - 5 + 1, 310},
    };
    for (const Case &c : cases) {
        picker->window()->showAtRect(c.anchor);
        const NSRect frame = picker->window()->frame();
        EXPECT_EQ(frame.origin.x, c.x);
        EXPECT_EQ(frame.origin.y, c.y);
        auto *view = dynamic_cast<LocationSearchView *>(picker->window()->contentView());
        EXPECT_EQ(view->pointerTip().x, c.tipX);
        EXPECT_EQ(view->pointerTip().y, c.tipY);
    }
}

TEST_F(PlacePicker, TheSliderZoomsAtEachStepButReportsTheAreaOnceAfterTheLast) {
    picker->showAtRect(NSMakeRect(500, 600, 40, 20), &reports, nullptr, SEL());
    ASSERT_EQ(reports.count, 1);  // the initial area
    EXPECT_EQ(picker->mapRect().size.width, 1);
    page->scripts.clear();
    for (int level : {11, 12, 13}) {
        picker->slider()->setDoubleValue(level);
        picker->searchAreaZoomed(nullptr);
        wait(0.05);
    }
    EXPECT_EQ(page->sent("setZoom"), (std::vector<std::string>{"setZoom(11);", "setZoom(12);", "setZoom(13);"}));
    EXPECT_EQ(reports.count, 1);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return reports.count == 2; }, 5));
    wait(0.4);
    EXPECT_EQ(reports.count, 2);
}

TEST_F(PlacePicker, AClickRefreshesTilesADragReportsTheAreaOnRelease) {
    picker->showAtRect(NSMakeRect(500, 600, 40, 20), &reports, nullptr, SEL());
    LocationSearchOverlay *overlay = picker->trackingOverlay();
    overlay->mouseDown(mouse(NSLeftMouseDown).get());
    EXPECT_FALSE(picker->isCaching());
    overlay->mouseUp(mouse(NSLeftMouseUp).get());
    EXPECT_EQ(reports.count, 1);
    EXPECT_TRUE(picker->isCaching());
    overlay->mouseDown(mouse(NSLeftMouseDown).get());
    overlay->mouseDragged(mouse(NSLeftMouseDragged).get());
    overlay->mouseUp(mouse(NSLeftMouseUp).get());
    EXPECT_EQ(reports.count, 2);
}

TEST(PlacePickerZoom, ASearchAnswersAccuracyGivesTwiceItPlusOneWithinFourAndSixteen) {
    const int cases[][2] = {{1, 4}, {2, 5}, {5, 11}, {7, 15}, {8, 16}, {9, 16}, {12, 16}};
    for (const auto &c : cases) EXPECT_EQ(LocationPicker::zoomLevelForAccuracy(c[0]), c[1]) << c[0];
}

TEST_F(PlacePicker, ASearchAnswerPansThenZoomsASecondLater) {
    picker->showAtRect(NSMakeRect(500, 600, 40, 20), &reports, nullptr, SEL());
    page->scripts.clear();
    auto first = NSMutableDictionary::dictionary();
    first->setObject(NSNumber::numberWithDouble(48.57), "latitude"_ns);
    first->setObject(NSNumber::numberWithDouble(7.81), "longitude"_ns);
    first->setObject(NSNumber::numberWithInt(5), "Accuracy"_ns);
    auto info = NSMutableDictionary::dictionary();
    info->setObject(NSArray::arrayWithObjects(id(first)), "search results"_ns);
    NSNotificationCenter::defaultCenter()->postNotificationName(kKRProximitySearchChanged, nullptr, info);
    EXPECT_EQ(page->sent("panTo"), std::vector<std::string>{"panTo(48.56999969, 7.80999994);"});
    EXPECT_TRUE(page->sent("setZoom").empty());
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !page->sent("setZoom").empty(); }, 5));
    EXPECT_EQ(page->sent("setZoom"), std::vector<std::string>{"setZoom(11);"});
    EXPECT_EQ(picker->slider()->doubleValue(), 11);
    EXPECT_EQ(reports.count, 2);
}

TEST_F(PlacePicker, TheHiddenMapVisitsZoomLevelsTwoToSeventeenAroundTheCentre) {
    page->loaded = false;  // the map is not centred on the home meanwhile
    picker->refreshCacheForMapViewCenteringOnLatitude(48.5f, 7.75f);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !picker->isCaching(); }, 10));
    std::vector<std::string> expected;
    for (int level = 2; level <= 17; ++level) expected.push_back("setZoom(" + std::to_string(level) + ");");
    EXPECT_EQ(cachePage->sent("setZoom"), expected);
    EXPECT_EQ(cachePage->sent("useNormalMap").size(), 2u);
    EXPECT_EQ(cachePage->sent("panTo"), std::vector<std::string>{"panTo(48.50000000, 7.75000000);"});
}

TEST_F(PlacePicker, NoViewInsideThePopupTakesTheKeyboard) {
    picker->showAtRect(NSMakeRect(500, 600, 40, 20), &reports, nullptr, SEL());
    picker->window()->makeFirstResponder(picker->slider());
    EXPECT_NE(picker->window()->firstResponder(), static_cast<NSResponder *>(picker->slider()));
    EXPECT_FALSE(picker->window()->canBecomeMainWindow());
}

}  // namespace
