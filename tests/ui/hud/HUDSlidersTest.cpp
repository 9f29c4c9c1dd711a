// HUD sliders: the label scaled to its range with its zero string, values
// too small to show, loading only values other than the default, the
// saturation percentage, step buttons and their three actions, the track
// styles, the tiled middle of three-part drawing, and the direction
// picker's HUD art.
#include "ui/hud/widgets/HUDSliders.h"

#include "Canvas.h"
#include "HUDTestSupport.h"

using namespace hudtest;

namespace {

class HUDSlidersTestTarget : public NSObject {
    KR_DECLARE_CLASS(HUDSlidersTestTarget, NSObject)
public:
    HUDSlidersTestTarget() = default;
    void down(const id &) { got.push_back("down"); }
    void fire(const id &) { got.push_back("fire"); }
    void up(const id &) { got.push_back("up"); }
    std::vector<std::string> got;
};
KR_DEFINE_CLASS(HUDSlidersTestTarget, NSObject)
KR_METHODS(HUDSlidersTestTarget) {
    cls.addMethod("down:", &HUDSlidersTestTarget::down);
    cls.addMethod("fire:", &HUDSlidersTestTarget::fire);
    cls.addMethod("up:", &HUDSlidersTestTarget::up);
}

class HUDSlidersTest : public ScreenTest {
protected:
    // The sliders load their art once for the process: it is made first.
    static void SetUpTestSuite() {
        makeSolidArt("HUD2-Track-Whole-N", 80, 6, argb(255, 60, 60, 60));
        makeSolidArt("HUD2-DownSlider-N", 10, 12, argb(255, 200, 200, 200));
        makeSolidArt("HUD-SliderKnob-N", 8, 8, argb(255, 180, 180, 180));
        makeSolidArt("HUD-SliderTrack-leftCap", 4, 6, argb(255, 10, 10, 10));
        makeSolidArt("HUD-SliderTrack-fill", 1, 6, argb(255, 20, 20, 20));
        makeSolidArt("HUD-SliderTrack-rightCap", 4, 6, argb(255, 30, 30, 30));
    }
    void SetUp() override {
        ScreenTest::SetUp();
        label = makeRef<NSTextField>(NSMakeRect(0, 0, 50, 16));
        target = makeRef<HUDSlidersTestTarget>();
    }
    template <class Slider>
    Ref<Slider> make() {
        auto slider = makeRef<Slider>(NSMakeRect(0, 0, 100, 20));
        slider->mTextField = label.get();
        slider->setTarget(target.get());
        slider->setAction(SEL("fire:"));
        slider->setMouseDownAction(SEL("down:"));
        slider->setMouseUpAction(SEL("up:"));
        return slider;
    }
    std::string shown() const { return label->stringValue()->UTF8String(); }
    Ref<NSTextField> label;
    Ref<HUDSlidersTestTarget> target;
};

}  // namespace

TEST_F(HUDSlidersTest, NewSliderRunsFromMinusOneToOneAtZeroOnTheWholeTrack) {
    auto slider = make<HUDSlider>();
    EXPECT_EQ(slider->minValue(), -1);
    EXPECT_EQ(slider->maxValue(), 1);
    EXPECT_EQ(slider->floatValue(), 0);
    EXPECT_EQ(slider->defaultValue(), 0);
    EXPECT_TRUE(slider->zeroString()->isEqualToString("0"_ns));
    EXPECT_FALSE(slider->useSegmentedTrack());
    EXPECT_TRUE(sameRect(slider->trackRect(), NSMakeRect(10, 0, 80, 12)));
    EXPECT_TRUE(slider->knobImage()->name()->isEqualToString("HUD2-DownSlider-N"_ns));

    slider->setUseSegmentedTrack(true);  // inset by half the pointer knob
    EXPECT_TRUE(sameRect(slider->trackRect(), NSMakeRect(5, 0, 90, 12)));
    EXPECT_TRUE(slider->knobImage()->name()->isEqualToString("HUD-SliderKnob-N"_ns));
    EXPECT_TRUE(slider->trackFill()->name()->isEqualToString("HUD-SliderTrack-fill"_ns));
    slider->setUseSegmentedTrack(false);
    EXPECT_TRUE(sameRect(slider->trackRect(), NSMakeRect(10, 0, 80, 12)));
}

TEST_F(HUDSlidersTest, LabelIsScaledOnEachSideOfZero) {
    struct Case {
        float value, minLabel, maxLabel;
        const char *label;
        float stored;
    } cases[] = {
        {0.0004f, -1, 1, "zero", 0},       // too small: exactly 0
        {0.005f, -1, 1, "zero", 0.005f},   // label below 0.01
        {-0.005f, -1, 1, "-0.005", -0.005f},
        {0.5f, -100, 100, "50", 0.5f},
        {-0.25f, -50, 50, "-12.5", -0.25f},
        {3, -1, 100, "100", 1},            // clamped to the maximum
    };
    auto slider = make<HUDSlider>();
    for (const Case &c : cases) {
        slider->setMinLabel(c.minLabel, c.maxLabel, "%g"_ns, "zero"_ns);
        slider->setCurrentValue(c.value);
        EXPECT_EQ(slider->floatValue(), c.stored) << c.value;
        EXPECT_EQ(shown(), c.label) << c.value;
    }
    EXPECT_TRUE(target->got.empty());
    // without a label field the value changes silently
    slider->mTextField = nullptr;
    slider->setCurrentValue(0.5f);
    EXPECT_EQ(slider->floatValue(), 0.5f);
}

TEST_F(HUDSlidersTest, LoadingTheDefaultDoesNothingOtherValuesSendTheAction) {
    auto slider = make<HUDSlider>();
    slider->setMinLabel(-1, 1, "%g"_ns);
    label->setStringValue("before"_ns);
    slider->loadValue(0);
    slider->loadValue(-0.0f);
    EXPECT_TRUE(target->got.empty());
    EXPECT_EQ(shown(), "before");
    slider->loadValue(0.004f);  // shown through the format: no hundredth rule here
    EXPECT_EQ(target->got, std::vector<std::string>{"fire"});
    EXPECT_EQ(shown(), "0.004");
    slider->setSliderValue(0, false);
    EXPECT_EQ(shown(), "0");
    EXPECT_EQ(target->got.size(), 1u);
    slider->setCurrentValue(0.7f);
    slider->resetValue();
    EXPECT_EQ(slider->floatValue(), 0);
}

TEST_F(HUDSlidersTest, SaturationShowsTheTruncatedPercentage) {
    struct Case {
        float value;
        const char *label;
    } cases[] = {{-1, "none"}, {-0.999f, "0%"}, {0, "50%"}, {0.333f, "66%"}, {1, "100%"}};
    auto slider = make<SaturationSlider>();
    slider->setMinLabel(-1, 1, "%d%%"_ns, "none"_ns);
    for (const Case &c : cases) {
        slider->setCurrentValue(c.value);
        EXPECT_EQ(shown(), c.label) << c.value;
    }
    slider->loadValue(0.0005f);  // within 0.001 of the default: nothing
    EXPECT_TRUE(target->got.empty());
    slider->loadValue(0.5f);
    EXPECT_EQ(shown(), "75%");
    EXPECT_EQ(target->got, std::vector<std::string>{"fire"});
    slider->setMaxValue(1e30f);  // a percentage past what an int holds is held at its largest
    slider->setCurrentValue(1e30f);
    EXPECT_EQ(shown(), "2147483647%");
}

TEST_F(HUDSlidersTest, StepButtonsStepOrJumpAndSendDownActionUp) {
    struct Case {
        bool toEnd, left;
        float start, want;
    } cases[] = {
        {false, true, 0, -0.01f},
        {false, false, 0, 0.01f},
        {true, true, 0.3f, -1},
        {true, false, 0.3f, 1},
    };
    for (const Case &c : cases) {
        auto slider = make<HUDSlider>();
        slider->setLeftRightGoToEnd(c.toEnd);
        slider->setCurrentValue(c.start);
        target->got.clear();
        if (c.left)
            slider->leftButtonClicked(nullptr);
        else
            slider->rightButtonClicked(nullptr);
        EXPECT_FLOAT_EQ(slider->floatValue(), c.want);
        EXPECT_EQ(target->got, (std::vector<std::string>{"down", "fire", "up"}));
    }
}

TEST_F(HUDSlidersTest, TickIsAHalfWhitePointAtTheBottomCentre) {
    auto slider = make<HUDSlider>();
    slider->setCurrentValue(1);  // the knob out of the way, at the right end
    {
        Canvas canvas(100, 20);
        slider->drawRect(slider->bounds());
        EXPECT_EQ(canvas.alpha(50, 2), 128);
        EXPECT_EQ(canvas.red(50, 2), 128);
        EXPECT_EQ(canvas.alpha(51, 2), 0);
        EXPECT_EQ(canvas.alpha(50, 6), 0);
    }
    slider->setUseNoTickTrack();
    EXPECT_TRUE(slider->useNoTickTrack());
    Canvas canvas(100, 20);
    slider->drawRect(slider->bounds());
    EXPECT_EQ(canvas.alpha(50, 2), 0);
}

TEST_F(HUDSlidersTest, WideMiddlesAreDrawnInPiecesOfTenThousand) {
    // three columns, red, green, blue: a piece 1 point wide averages all three
    makeArt("test-three-columns", 3, 1, {argb(255, 255, 0, 0), argb(255, 0, 255, 0), argb(255, 0, 0, 255)});
    Ref<NSImage> art = NSImage::imageNamed("test-three-columns"_ns);
    struct Case {
        int width;
        int lastX;
        bool lastIsBlue;  // one piece ends in blue; a 1-point last piece is the mean
    } cases[] = {{10000, 9999, true}, {10001, 10000, false}, {10001, 9999, true}};
    for (const Case &c : cases) {
        Canvas canvas(c.width, 1);
        HUDSlider::_drawHorzScaledWidgetInRect(NSMakeRect(0, 0, c.width, 1), nullptr, art.get(), nullptr, nullptr,
                                               NSCompositeCopy, 1.0, false);
        const uint32_t px = canvas.at(c.lastX, 0);
        if (c.lastIsBlue) {
            EXPECT_EQ(px, argb(255, 0, 0, 255)) << c.width << " at " << c.lastX;
        } else {
            for (int shift : {0, 8, 16}) EXPECT_NEAR(int(px >> shift & 255), 85, 10) << c.width << " " << shift;
        }
    }
}

TEST_F(HUDSlidersTest, CapsTakeAtMostHalfTheRectAndTheMiddleTheRest) {
    Ref<NSImage> left = NSImage::imageNamed("HUD-SliderTrack-leftCap"_ns);
    Ref<NSImage> fill = NSImage::imageNamed("HUD-SliderTrack-fill"_ns);
    Ref<NSImage> right = NSImage::imageNamed("HUD-SliderTrack-rightCap"_ns);
    struct Case {
        int width;
        std::vector<int> reds;  // left cap 10, fill 20, right cap 30
    } cases[] = {
        {10, {10, 10, 10, 10, 20, 20, 30, 30, 30, 30}},
        {6, {10, 10, 10, 30, 30, 30}},  // caps cut to half: no middle
    };
    for (const Case &c : cases) {
        Canvas canvas(c.width, 10);
        HUDSlider::_drawHorzScaledWidgetInRect(NSMakeRect(0, 0, c.width, 10), left.get(), fill.get(), right.get(),
                                               nullptr, NSCompositeSourceOver, 1.0, false);
        std::vector<int> reds;
        for (int x = 0; x < c.width; ++x) reds.push_back(canvas.red(x, 4));
        EXPECT_EQ(reds, c.reds) << c.width;
        EXPECT_EQ(canvas.alpha(0, 1), 0);  // the cap's 6 points are centred in the 10
    }
}

TEST_F(HUDSlidersTest, DirectionPickerUsesHUDArtWithoutBevel) {
    makeSolidArt("HUD2-dctlDown-P.tiff", 9, 9, argb(255, 1, 1, 1));
    auto view = makeRef<HUDDirectionView>(NSMakeRect(0, 0, 30, 30));
    EXPECT_EQ(view->upPoint(), NSMakePoint(7, 22));
    EXPECT_EQ(view->downPoint(), NSMakePoint(7, 0));
    EXPECT_EQ(view->rightPoint(), NSMakePoint(23, 6));
    EXPECT_EQ(view->leftPoint(), NSMakePoint(1, 6));
    EXPECT_EQ(view->_bevelImage(), nullptr);
    EXPECT_EQ(view->imageForIndex(20), nullptr);
    Ref<NSImage> pressedDown = view->imageForIndex(7);
    ASSERT_NE(pressedDown, nullptr);
    EXPECT_TRUE(pressedDown->name()->isEqualToString("HUD2-dctlDown-P.tiff"_ns));
    EXPECT_EQ(view->imageForIndex(7), pressedDown);  // kept once loaded
    EXPECT_EQ(view->imageForIndex(21), nullptr);
}
