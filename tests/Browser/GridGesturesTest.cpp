// Touchpad gestures over the photo grid on the virtual screen: a pinch moves
// the size slider by 25 per unit of magnification (at least one step) and
// stores the new size when the gesture ends; a twist turns the photo under
// the pointer by a quarter each time the accumulated angle passes 30
// degrees, at most once each way in a row; swipes step the selection.
#include "tests/Browser/GridEventsTestSupport.h"

#include "platform/Foundation/NSUserDefaults.h"

#include <cmath>

using namespace gridevents;

namespace {

// A detail window's controller as the grid reaches it: by the message's name.
class DetailController : public NSObject {
    KR_DECLARE_CLASS(DetailController, NSObject)
public:
    void resizeThumbnails(const id &sender) {
        auto *slider = kr_cast<NSSlider>(sender.get());
        values.push_back(slider ? slider->doubleValue() : -1);
    }
    std::vector<double> values;
};

class GridGesturesTest : public GridEventsTest {
protected:
    void SetUp() override {
        GridEventsTest::SetUp();
        if (HasFatalFailure()) return;
        grid->setThumbnailSizer(controller->slider.get());
    }
    void gesture(NSEventType type, NSPoint at, const std::vector<CGFloat> &steps) {
        Watchdog dog("a gesture");
        screen->gesture(type, onScreen(at), steps);
        KRVirtualScreen::drain();
    }
    std::string keyText(uint32_t i) const { return std::to_string(grid->msPhotos.at(i).photo->key()); }
};

}  // namespace

KR_DEFINE_CLASS(DetailController, NSObject)
KR_METHODS(DetailController) { cls.addMethod("resizeThumbnails:", &DetailController::resizeThumbnails); }

TEST_F(GridGesturesTest, PinchesMoveTheSliderAndStoreTheSize) {
    // Slider 50 + 0.1 x 25 = 52.5; the size 75 + 285 x 0.525 = 224.6, floored;
    // the fraction 0.525 is what the defaults keep.
    struct Case {
        std::vector<CGFloat> steps;
        double slider;
        float size;  // 0: not looked at
    } cases[] = {
        {{0.1}, 52.5, 224},
        {{0.01}, 51, 0},             // a step under 1 still moves by 1
        {{-0.02}, 49, 0},            // ... either way
        {{0.0}, 51, 0},              // 0 counts as growing
        {{0.1, 0.1}, 55, 0},         // steps add up within one gesture
        {{10.0}, 100, 360},          // kept within 0 to 100
        {{-10.0}, 0, 75},
        {{NAN}, 50, 0},              // readings that are not numbers move nothing
        {{INFINITY}, 50, 0},
    };
    for (const Case &c : cases) {
        controller->slider->setDoubleValue(50);
        gesture(NSEventTypeMagnify, centreOf(6), c.steps);
        EXPECT_DOUBLE_EQ(controller->slider->doubleValue(), c.slider) << c.steps[0];
        if (c.size) {
            EXPECT_FLOAT_EQ(grid->thumbSize(), c.size) << c.steps[0];
        }
        EXPECT_FLOAT_EQ(NSUserDefaults::standardUserDefaults()->floatForKey(pvtest::ns("ThumbnailSize")),
                        float(c.slider / 100))
            << c.steps[0];
        EXPECT_EQ(grid->centerZoomIndex(), kNoCell) << "the zoom anchor goes with the gesture";
        EXPECT_FALSE(grid->_inMagnifyGesture);
    }
}

TEST_F(GridGesturesTest, APinchKeepsThePhotoUnderThePointerAsItsAnchor) {
    controller->slider->setDoubleValue(50);
    // The full-quality redraw armed by each drawing in motion ends the live
    // change (and its anchor) at the next turn of the run loop; held off here
    // so that the anchor the pinch chose can be read between its steps.
    grid->mBackfillInterval = grid->mScrollInterval = 60;
    screen->gestureEvent(NSEventTypeBeginGesture, onScreen(centreOf(8)));
    screen->gestureEvent(NSEventTypeMagnify, onScreen(centreOf(8)), 0.1);
    {
        Watchdog dog("a pinch");
        KRVirtualScreen::drain();
    }
    EXPECT_EQ(grid->centerZoomIndex(), 8u) << "the photo under the pointer";
    EXPECT_TRUE(grid->_inMagnifyGesture);
    // A twist while pinching is ignored.
    screen->gestureEvent(NSEventTypeRotate, onScreen(centreOf(8)), 45);
    screen->gestureEvent(NSEventTypeEndGesture, onScreen(centreOf(8)));
    KRVirtualScreen::drain();
    EXPECT_TRUE(log.empty()) << "no turn during a pinch";
    EXPECT_EQ(grid->centerZoomIndex(), kNoCell);
}

TEST_F(GridGesturesTest, TwistsTurnAQuarterOncePerDirection) {
    // Threshold 30 degrees: +20 +15 passes it (+90); the next +35 passes it
    // again the same way (nothing); -35 passes it the other way (-90).
    struct Case {
        std::vector<CGFloat> steps;
        std::vector<int> turns;
    } cases[] = {
        {{20, 15, 35, -35}, {90, -90}},
        {{35, 35}, {90}},
        {{-35, -35, 35}, {-90, 90}},
        {{35, -35, 35}, {90, -90, 90}},
        {{29}, {}},
        {{20, 20, -10}, {90}},  // the angle starts again from 0 after each crossing
        {{-20, -20, 25}, {-90}},
        {{30}, {}},              // at the threshold is not past it
        {{NAN, 20}, {}},         // a reading that is not a number adds nothing
        {{INFINITY, 20}, {}},
    };
    for (const Case &c : cases) {
        log.clear();
        gesture(NSEventTypeRotate, centreOf(4), c.steps);
        std::vector<std::string> want;
        for (int t : c.turns) want.push_back("rotate " + std::to_string(t) + " " + keyText(4));
        EXPECT_EQ(log, want) << c.steps[0] << " (" << c.steps.size() << " steps)";
        EXPECT_EQ(grid->mRotateInterlock, 0) << "reset by the end of the gesture";
        EXPECT_FLOAT_EQ(grid->mAccumRotate, 0);
        EXPECT_FALSE(grid->_inRotateGesture);
    }
}

TEST_F(GridGesturesTest, ATwistSelectsThePhotoItTurnsAndNothingElse) {
    select({1, 2});
    gesture(NSEventTypeRotate, centreOf(9), {40});
    EXPECT_EQ(selected(), std::set<uint32_t>({9}));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "rotate 90 " + keyText(9));
    // Over empty space nothing turns and the selection stays.
    log.clear();
    gesture(NSEventTypeRotate, NSMakePoint(5, 60), {40, -40});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(selected(), std::set<uint32_t>({9}));
}

TEST_F(GridGesturesTest, SwipesStepTheSelection) {
    // Fingers right: the previous photo; left: the next; down: the row
    // above; up: the row below (rows of five).
    struct Case {
        CGFloat dx, dy;
        uint32_t after;
    } cases[] = {
        {1, 0, 5}, {-1, 0, 7}, {0, 1, 1}, {0, -1, 11},
    };
    for (const Case &c : cases) {
        select({6});
        grid->mSelectionAnchor = 6;
        grid->mInLinePageScroll = false;
        {
            Watchdog dog("a swipe");
            screen->swipe(onScreen(centreOf(6)), c.dx, c.dy);
            KRVirtualScreen::drain();
        }
        EXPECT_EQ(selected(), std::set<uint32_t>({c.after})) << c.dx << "," << c.dy;
        EXPECT_TRUE(grid->mInLinePageScroll) << c.dx << "," << c.dy;
    }
    // Other deltas do nothing.
    select({6});
    grid->mInLinePageScroll = false;
    screen->swipe(onScreen(centreOf(6)), 0.5, 0);
    KRVirtualScreen::drain();
    EXPECT_EQ(selected(), std::set<uint32_t>({6}));
    EXPECT_FALSE(grid->mInLinePageScroll);
}

TEST_F(GridGesturesTest, InADetailWindowThePinchGoesToItsController) {
    auto detail = makeRef<DetailController>();
    grid->setDetailWindowController(detail);
    controller->slider->setDoubleValue(50);
    gesture(NSEventTypeMagnify, centreOf(6), {0.1, 0.2});
    // 50 + 2.5, then + 5: the detail window's controller hears each step, the
    // main window's none (the grid's size stays).
    EXPECT_EQ(detail->values, std::vector<double>({52.5, 57.5}));
    EXPECT_FLOAT_EQ(grid->thumbSize(), 180);
    grid->setDetailWindowController(nullptr);
}
