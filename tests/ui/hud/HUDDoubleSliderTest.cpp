// The HUD levels slider: a new control's values and labels, clamping, the
// knob a press takes (ties), dragging within limits and the restore when
// the pointer leaves the tracking area, loading values, and ranges or
// tracks of zero width.
#include "ui/hud/widgets/HUDDoubleSlider.h"

#include "Canvas.h"
#include "HUDTestSupport.h"

#include "Utils/StringUtil.h"

using namespace hudtest;

namespace {

class HUDDoubleSliderTestTarget : public NSObject {
    KR_DECLARE_CLASS(HUDDoubleSliderTestTarget, NSObject)
public:
    HUDDoubleSliderTestTarget() = default;
    void down(const id &) { got.push_back("down"); }
    void moved(const id &sender) {
        auto *s = kr_cast<HUDDoubleSlider>(sender.get());
        got.push_back("moved");
        rights.push_back(s->rightFloatValue());
        changing.push_back(s->isChanging());
    }
    void up(const id &) { got.push_back("up"); }
    std::vector<std::string> got;
    std::vector<float> rights;
    std::vector<bool> changing;
};
KR_DEFINE_CLASS(HUDDoubleSliderTestTarget, NSObject)
KR_METHODS(HUDDoubleSliderTestTarget) {
    cls.addMethod("down:", &HUDDoubleSliderTestTarget::down);
    cls.addMethod("moved:", &HUDDoubleSliderTestTarget::moved);
    cls.addMethod("up:", &HUDDoubleSliderTestTarget::up);
}

// Track art 100 × 6, knobs 10 × 10; a 220 × 30 control: track (5, 24, 210, 6),
// knobs at y = floor(24 + 3 - 5) = 22, left edge floor((v + 1) / 2 × 210).
class HUDDoubleSliderTest : public ScreenTest {
protected:
    static void SetUpTestSuite() {
        makeSolidArt("hud_slider-track", 100, 6, argb(255, 128, 128, 128));
        makeSolidArt("hud_slider-knobBlack-N", 10, 10, argb(255, 10, 10, 10));
        makeSolidArt("hud_slider-knobWhite-N", 10, 10, argb(255, 250, 250, 250));
        makeSolidArt("hud_slider-knobGray-N", 10, 10, argb(255, 120, 120, 120));
    }
    void SetUp() override {
        ScreenTest::SetUp();
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 300, 100), NSBorderlessWindowMask, NSBackingStoreBuffered,
                                   false);
        window->setReleasedWhenClosed(false);
        slider = makeRef<HUDDoubleSlider>(NSMakeRect(0, 0, 220, 30));
        window->contentView()->addSubview(slider);
        window->orderFront(nullptr);
        target = makeRef<HUDDoubleSliderTestTarget>();
        slider->setTarget(target.get());
        slider->setAction(SEL("moved:"));
        slider->setMouseDownAction(SEL("down:"));
        slider->setMouseUpAction(SEL("up:"));
    }
    void post(NSEventType type, CGFloat x, CGFloat y) {
        NSApplication::sharedApplication()->postEvent(
            NSEvent::mouseEventWithType(type, NSMakePoint(x, y), 0, 0, window->windowNumber(), nullptr, 0, 1, 1),
            false);
    }
    void press(CGFloat x, CGFloat y) {
        slider->mouseDown(NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(x, y), 0, 0,
                                                      window->windowNumber(), nullptr, 0, 1, 1)
                              .get());
    }
    // The value at a knob centre, in the control's single precision.
    static float valueAt(CGFloat x) { return -1.0f + (float(x) - 5.0f) / 210.0f * 2.0f; }
    static Ref<NSString> percent(double p) {
        return NSString::stringWithFormat(StringUtil::localizedString("SliderStringFormat"_ns), p);
    }
    Ref<NSWindow> window;
    Ref<HUDDoubleSlider> slider;
    Ref<HUDDoubleSliderTestTarget> target;
};

}  // namespace

TEST_F(HUDDoubleSliderTest, NewControlStartsAtZeroHalfAndOneInThreeKnobMode) {
    auto left = makeRef<NSTextField>(NSMakeRect(0, 0, 40, 16));
    auto right = makeRef<NSTextField>(NSMakeRect(0, 0, 40, 16));
    auto fresh = makeRef<HUDDoubleSlider>(NSMakeRect(0, 0, 220, 30));
    EXPECT_EQ(fresh->leftFloatValue(), 0);
    EXPECT_EQ(fresh->centerFloatValue(), 0.5f);
    EXPECT_EQ(fresh->rightFloatValue(), 1);
    EXPECT_EQ(fresh->floatValue(), 1);
    EXPECT_EQ(fresh->minValue(), -1);
    EXPECT_EQ(fresh->maxValue(), 1);
    EXPECT_TRUE(fresh->isThreeKnobMode());
    EXPECT_FALSE(fresh->isChanging());
    EXPECT_TRUE(sameRect(fresh->trackRect(), NSMakeRect(5, 24, 210, 6)));
    EXPECT_TRUE(sameRect(fresh->leftKnobRect(), NSMakeRect(105, 22, 10, 10)));
    EXPECT_TRUE(sameRect(fresh->centerKnobRect(), NSMakeRect(157, 22, 10, 10)));
    EXPECT_TRUE(sameRect(fresh->rightKnobRect(), NSMakeRect(210, 22, 10, 10)));

    fresh->mLeftTextField = left.get();
    fresh->mRightTextField = right.get();
    fresh->setCurrentRightValue(1);
    EXPECT_TRUE(right->stringValue()->isEqualToString(percent(100)));
    fresh->setCurrentLeftValue(-0.5f);
    EXPECT_TRUE(left->stringValue()->isEqualToString(percent(-50)));
    struct Case {
        float given, stored;
    } clamps[] = {{3, 1}, {-7, -1}, {0.25f, 0.25f}};
    for (const Case &c : clamps) {
        fresh->setCurrentCenterValue(c.given);
        EXPECT_EQ(fresh->centerFloatValue(), c.stored);
        fresh->setCurrentLeftValue(c.given);
        EXPECT_EQ(fresh->leftFloatValue(), c.stored);
    }
}

TEST_F(HUDDoubleSliderTest, APressTakesTheKnobUnderItElseTheNearest) {
    struct Case {
        bool threeKnobs;
        CGFloat x;
        char moved;  // 'l', 'c' or 'r'
    } cases[] = {
        {false, 162.5, 'r'},  // halfway between the left knob's right edge (115) and the right knob (210): right
        {false, 162.4, 'l'},
        {true, 141, 'l'},     // as far from the left knob's and the grey knob's right edges (26): left
        {true, 193.5, 'c'},   // grey and white tie (26.5): grey
        {true, 160, 'c'},     // on the grey knob
        {true, 110, 'l'},     // on the black knob
    };
    for (const Case &c : cases) {
        slider->setCurrentLeftValue(0);
        slider->setCurrentCenterValue(0.5f);
        slider->setCurrentRightValue(1);
        if (c.threeKnobs)
            slider->enterThreeKnobMode();
        else
            slider->exitThreeKnobMode();
        post(NSLeftMouseUp, c.x, 27);
        press(c.x, 27);
        const float v = valueAt(c.x);
        EXPECT_EQ(slider->leftFloatValue(), c.moved == 'l' ? v : 0) << c.x;
        EXPECT_EQ(slider->centerFloatValue(), c.moved == 'c' ? v : 0.5f) << c.x;
        EXPECT_EQ(slider->rightFloatValue(), c.moved == 'r' ? v : 1) << c.x;
    }
}

TEST_F(HUDDoubleSliderTest, DragFarFromTheTrackRestoresThePressValueUntilItComesBack) {
    post(NSLeftMouseDragged, 190, 27);
    post(NSLeftMouseDragged, 190, 27 + 200);  // more than 100 points above the track
    post(NSLeftMouseDragged, 195, 27 + 150);
    post(NSLeftMouseDragged, 180, 27);
    post(NSLeftMouseDragged, 100, 27);        // below the limit: the grey knob's x + 1.5 knob widths
    post(NSLeftMouseUp, 100, 27);
    press(215, 27);  // on the white knob's centre: no grab offset
    EXPECT_EQ(target->got.front(), "down");
    EXPECT_EQ(target->got.back(), "up");
    const std::vector<float> want = {1, valueAt(190), 1, 1, valueAt(180), valueAt(157 + 15)};
    EXPECT_EQ(target->rights, want);
    EXPECT_EQ(target->changing, std::vector<bool>(want.size(), true));
    EXPECT_FALSE(slider->isChanging());
}

TEST_F(HUDDoubleSliderTest, LoadingTheEndsSetsNothingAndSendsNothing) {
    slider->loadValuesForLeft(-1, 1);
    EXPECT_TRUE(target->got.empty());
    EXPECT_EQ(slider->leftFloatValue(), 0);
    slider->loadValuesForLeft(-1, 0.5f);
    EXPECT_EQ(target->got, std::vector<std::string>{"moved"});
    EXPECT_EQ(slider->leftFloatValue(), 0);
    EXPECT_EQ(slider->rightFloatValue(), 0.5f);
    slider->setCurrentCenterValue(0.9f);
    slider->resetCenterValue();
    EXPECT_EQ(slider->centerFloatValue(), 0);
}

TEST_F(HUDDoubleSliderTest, EmptyRangeOrTrackGivesTheMinimum) {
    struct Case {
        float min, max;
        CGFloat trackWidth;
    } cases[] = {{0.5f, 0.5f, 210}, {-1, 1, 0}};
    for (const Case &c : cases) {
        slider->setMinValue(c.min);
        slider->setMaxValue(c.max);
        slider->setTrackRect(NSMakeRect(5, 24, c.trackWidth, 6));
        EXPECT_EQ(slider->_valueForTrackPoint(150), c.min);
        slider->resetValues();  // every knob at the track's start
        EXPECT_EQ(slider->rightKnobRect().origin.x, 0);
        EXPECT_EQ(slider->leftKnobRect().origin.x, 0);
        post(NSLeftMouseDragged, 150, 27);
        post(NSLeftMouseUp, 150, 27);
        press(120, 27);  // all knobs equally far: the black one
        EXPECT_EQ(slider->leftFloatValue(), c.min);
    }
}

TEST_F(HUDDoubleSliderTest, KnobsAreDrawnOverTheTrackAndGreyOnlyInThreeKnobMode) {
    for (bool three : {true, false}) {
        if (!three) slider->exitThreeKnobMode();
        Canvas canvas(220, 30);
        slider->drawRect(slider->bounds());
        EXPECT_EQ(canvas.red(50, 27), 128);    // the track, along the top edge
        EXPECT_EQ(canvas.alpha(50, 20), 0);    // nothing below it
        EXPECT_EQ(canvas.red(110, 23), 10);    // black knob at the left value
        EXPECT_EQ(canvas.red(215, 23), 250);   // white knob at the right value
        EXPECT_EQ(canvas.red(160, 23), three ? 120 : 0);
    }
}
