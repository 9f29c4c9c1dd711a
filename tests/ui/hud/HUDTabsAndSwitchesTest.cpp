// HUD tab control, stepper, radio button, switch and divider: the tab art's
// slicing and names with the pressed look following the mouse, even shares
// of the frame, segment tooltips; the stepper's mouse-up message and pressed
// halves; radio and switch pictures; the option-click action; the etched
// divider's two lines.
#include "ui/hud/widgets/HUDTabsAndSwitches.h"

#include "Canvas.h"
#include "HUDTestSupport.h"

using namespace hudtest;

namespace {

class HUDTabsTestTarget : public NSObject {
    KR_DECLARE_CLASS(HUDTabsTestTarget, NSObject)
public:
    HUDTabsTestTarget() = default;
    void up() { ++ups; }
    void primary(const id &) { sent.push_back("primary"); }
    void secondary(const id &) { sent.push_back("secondary"); }
    int ups = 0;
    std::vector<std::string> sent;
};
KR_DEFINE_CLASS(HUDTabsTestTarget, NSObject)
KR_METHODS(HUDTabsTestTarget) {
    cls.addMethod("up", &HUDTabsTestTarget::up);
    cls.addMethod("primary:", &HUDTabsTestTarget::primary);
    cls.addMethod("secondary:", &HUDTabsTestTarget::secondary);
}

const char *kPositions[] = {"Left", "Middle", "Right"};
const char *kStates[] = {"N", "S", "P", "PS"};

// Tab art: red tells the piece (1 left cap, 2 middle, 3 right cap), green
// the position (10, 20, 30), blue the state (1 N, 2 S, 3 P, 4 PS).
uint32_t tabWord(int piece, int position, int state) { return argb(255, piece, 10 * (position + 1), state + 1); }

class HUDTabsAndSwitchesTest : public ScreenTest {
protected:
    static void SetUpTestSuite() {
        for (int p = 0; p < 3; ++p)
            for (int s = 0; s < 4; ++s) {
                const int width = p == 1 ? 39 : 37, middle = p == 1 ? 23 : 21;
                std::vector<uint32_t> words;
                for (int row = 0; row < 23; ++row)
                    for (int col = 0; col < width; ++col)
                        words.push_back(tabWord(col < 8 ? 1 : col < 8 + middle ? 2 : 3, p, s));
                std::string name = std::string("HUD-Tab-Glossy-") + kPositions[p] + "-" + kStates[s];
                makeArt(name.c_str(), width, 23, words);
            }
        makeSolidArt("HUD2-Stepper-N", 10, 20, argb(255, 40, 0, 0));
        makeSolidArt("HUD2-Stepper-D", 10, 20, argb(255, 50, 0, 0));
        makeSolidArt("HUD2-Stepper-P", 10, 20, argb(255, 60, 0, 0));
        int shade = 1;
        for (const char *kind : {"Selected", "Empty"})
            for (const char *look : {"N", "P", "D"}) {
                std::string name = std::string("HUD2-Radio-") + kind + "-" + look;
                makeSolidArt(name.c_str(), 12, 12, argb(255, 0, 0, shade++));
            }
        for (const char *side : {"Right", "Left"})
            for (const char *look : {"N", "P", "D"}) {
                std::string name = std::string("HUD2-tools-switch") + side + "-" + look;
                makeSolidArt(name.c_str(), 30, 14, argb(255, 0, shade++, 0));
            }
    }
    Ref<NSWindow> windowWith(NSView *view) {
        auto w = makeRef<NSWindow>(NSMakeRect(100, 100, 300, 80), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        w->setReleasedWhenClosed(false);
        w->contentView()->addSubview(view);
        w->makeKeyAndOrderFront(nullptr);
        return w;
    }
    void post(NSEventType type, NSWindow *w, NSPoint p, unsigned long flags = 0) {
        NSApplication::sharedApplication()->postEvent(
            NSEvent::mouseEventWithType(type, p, flags, KRClock::current().now(), w->windowNumber(), nullptr, 0, 1, 1),
            false);
    }
};

struct Word {
    int piece, position, state;
};
Word wordAt(const Canvas &c, int x, int y) {
    uint32_t w = c.at(x, y);
    return {int(w >> 16 & 255), int(w >> 8 & 255) / 10 - 1, int(w & 255) - 1};
}

}  // namespace

TEST_F(HUDTabsAndSwitchesTest, ZeroWidthSegmentsShareTheFrameTruncatedLeavingTheRestUndrawn) {
    auto tabs = makeRef<HUDTabControl>(NSMakeRect(0, 0, 100, 23));
    tabs->setSegmentCount(3);
    Canvas canvas(100, 23);
    tabs->drawRect(tabs->bounds());
    struct Case {
        int x, piece, position;
    } cases[] = {
        {0, 1, 0},  {7, 1, 0},  {8, 2, 0},  {24, 2, 0},  {25, 3, 0},  {32, 3, 0},  // 0..32, end slicing
        {33, 1, 1}, {40, 1, 1}, {41, 2, 1}, {57, 2, 1},  {58, 3, 1},  {65, 3, 1},  // 33..65, inner
        {66, 1, 2}, {74, 2, 2}, {91, 3, 2}, {98, 3, 2},
    };
    for (const Case &c : cases) {
        Word w = wordAt(canvas, c.x, 5);
        EXPECT_EQ(w.piece, c.piece) << "x " << c.x;
        EXPECT_EQ(w.position, c.position) << "x " << c.x;
        EXPECT_EQ(w.state, 0) << "x " << c.x;
    }
    EXPECT_EQ(canvas.alpha(99, 5), 0);  // 3 × 33 = 99: the last point stays
}

TEST_F(HUDTabsAndSwitchesTest, SegmentWidthsAreTruncatedAndASingleSegmentIsALeftEnd) {
    auto tabs = makeRef<HUDTabControl>(NSMakeRect(0, 0, 60, 23));
    tabs->setSegmentCount(1);
    tabs->setWidth(40.9, 0);
    Canvas canvas(60, 23);
    tabs->drawRect(tabs->bounds());
    EXPECT_EQ(wordAt(canvas, 0, 5).position, 0);
    EXPECT_EQ(wordAt(canvas, 31, 5).piece, 2);
    EXPECT_EQ(wordAt(canvas, 32, 5).piece, 3);  // right cap at 40 - 8
    EXPECT_EQ(wordAt(canvas, 39, 5).piece, 3);
    EXPECT_EQ(canvas.alpha(40, 5), 0);
}

TEST_F(HUDTabsAndSwitchesTest, ArtNamesFollowPositionSelectionAndPress) {
    auto tabs = makeRef<HUDTabControl>(NSMakeRect(0, 0, 120, 23));
    tabs->setSegmentCount(3);
    tabs->setSelectedSegment(1);
    HUDTabControlCell *c = tabs->tabCell();
    struct Case {
        NSInteger segment;
        bool pressed;
        const char *name;
    } cases[] = {
        {0, false, "HUD-Tab-Glossy-Left-N"},     {0, true, "HUD-Tab-Glossy-Left-P"},
        {1, false, "HUD-Tab-Glossy-Middle-S"},   {1, true, "HUD-Tab-Glossy-Middle-PS"},
        {2, false, "HUD-Tab-Glossy-Right-N"},    {2, true, "HUD-Tab-Glossy-Right-P"},
    };
    for (const Case &k : cases)
        EXPECT_TRUE(c->artNameForSegment(k.segment, k.pressed)->isEqualToString(NSString::stringWithUTF8String(k.name)))
            << k.name;
}

TEST_F(HUDTabsAndSwitchesTest, PressedLookFollowsTheMouseWhileHeld) {
    auto tabs = makeRef<HUDTabControl>(NSMakeRect(0, 0, 90, 23));
    tabs->setSegmentCount(3);
    tabs->setSelectedSegment(0);
    Ref<NSWindow> w = windowWith(tabs.get());
    tabs->tabCell()->setTrackedSegment(0);  // the button is held
    struct Case {
        NSPoint mouse;
        int state0, state1;
    } cases[] = {
        {{110, 110}, 3, 0},  // over segment 0: pressed and selected
        {{140, 110}, 1, 2},  // dragged over segment 1: 0 unpressed, 1 pressed
        {{50, 50}, 1, 0},    // out of the control
    };
    for (const Case &k : cases) {
        KRSetMouseLocation(k.mouse);
        Canvas canvas(90, 23);
        tabs->drawRect(tabs->bounds());
        EXPECT_EQ(wordAt(canvas, 12, 5).state, k.state0);
        EXPECT_EQ(wordAt(canvas, 42, 5).state, k.state1);
    }
    tabs->tabCell()->setTrackedSegment(-1);
    KRSetMouseLocation(NSMakePoint(110, 110));
    Canvas canvas(90, 23);
    tabs->drawRect(tabs->bounds());
    EXPECT_EQ(wordAt(canvas, 12, 5).state, 1);  // not held: no pressed look
    w->close();
}

TEST_F(HUDTabsAndSwitchesTest, EachSegmentGetsATooltipRect) {
    auto tabs = makeRef<HUDTabControl>(NSMakeRect(0, 0, 90, 23));
    tabs->setSegmentCount(3);
    tabs->tabCell()->setToolTip("First"_ns, 0);
    tabs->addToolTipRect(NSMakeRect(0, 0, 5, 5), "stale"_ns, nullptr);
    tabs->resetCursorRects();
    EXPECT_EQ(tabs->toolTipRectCount(), 3u);
    EXPECT_TRUE(tabs->tabCell()->toolTipForSegment(0)->isEqualToString("First"_ns));
    EXPECT_EQ(tabs->tabCell()->toolTipForSegment(1), nullptr);
}

TEST_F(HUDTabsAndSwitchesTest, StepperSendsItsMouseUpMessageOnEveryEndOfAClick) {
    auto target = makeRef<HUDTabsTestTarget>();
    auto stepper = makeRef<HUDStepper>(NSMakeRect(20, 20, 10, 20));
    stepper->setAutorepeat(false);
    Ref<NSWindow> w = windowWith(stepper.get());
    HUDStepperCell *cell = stepper->hudCell();
    ASSERT_NE(cell, nullptr);

    cell->setMouseUpTarget(target.get());  // no selector yet: nothing
    screen()->click(NSMakePoint(125, 135));
    KRVirtualScreen::drain();
    EXPECT_EQ(target->ups, 0);
    EXPECT_EQ(stepper->doubleValue(), 1);

    cell->setMouseUpSelector(SEL("up"));
    screen()->click(NSMakePoint(125, 135));
    KRVirtualScreen::drain();
    EXPECT_EQ(target->ups, 1);

    // Released outside the stepper.
    post(NSLeftMouseUp, w.get(), NSMakePoint(200, 70));
    stepper->mouseDown(NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(25, 35), 0, 0, w->windowNumber(),
                                                   nullptr, 0, 1, 1).get());
    EXPECT_EQ(target->ups, 2);

    cell->setMouseUpTarget(nullptr);
    screen()->click(NSMakePoint(125, 135));
    KRVirtualScreen::drain();
    EXPECT_EQ(target->ups, 2);
    w->close();
}

TEST_F(HUDTabsAndSwitchesTest, StepperMadeFromAPlainCellKeepsIncrementLimitsAndWrapping) {
    auto plain = makeRef<NSStepperCell>();
    plain->setIncrement(5);
    plain->setMinValue(-10);
    plain->setMaxValue(20);
    plain->setValueWraps(false);
    auto stepper = makeRef<HUDStepper>(NSMakeRect(0, 0, 10, 20));
    stepper->adoptCell(plain.get());
    ASSERT_NE(stepper->hudCell(), nullptr);
    EXPECT_EQ(stepper->increment(), 5);
    EXPECT_EQ(stepper->minValue(), -10);
    EXPECT_EQ(stepper->maxValue(), 20);
    EXPECT_FALSE(stepper->valueWraps());
}

TEST_F(HUDTabsAndSwitchesTest, StepperDrawsThePressedHalfUnderTheMouse) {
    auto stepper = makeRef<HUDStepper>(NSMakeRect(20, 20, 10, 20));
    Ref<NSWindow> w = windowWith(stepper.get());
    HUDStepperCell *cell = stepper->hudCell();
    struct Case {
        int pressedPart;
        NSPoint mouse;
        int pressedFrom, pressedTo;  // rows drawn from the pressed art, y up
    } cases[] = {
        {0, {125, 135}, -1, -1},
        {1, {125, 135}, 11, 19},   // upper half: (0, 11, 10, 9)
        {-1, {125, 125}, 1, 11},   // lower half: (0, 1, 10, 11)
    };
    for (const Case &k : cases) {
        KRSetMouseLocation(k.mouse);
        cell->setPressedPart(k.pressedPart);
        Canvas canvas(10, 20);
        cell->drawInteriorWithFrame(NSMakeRect(0, 0, 10, 20), stepper.get());
        for (int y = 0; y < 20; ++y) {
            const bool pressed = y >= k.pressedFrom && y <= k.pressedTo;
            EXPECT_EQ(canvas.red(5, y), pressed ? 60 : 40) << "part " << k.pressedPart << " y " << y;
        }
    }
    cell->setPressedPart(0);
    cell->setEnabled(false);
    Canvas canvas(10, 20);
    cell->drawInteriorWithFrame(NSMakeRect(0, 0, 10, 20), stepper.get());
    EXPECT_EQ(canvas.red(5, 10), 50);
    w->close();
}

TEST_F(HUDTabsAndSwitchesTest, RadioAndSwitchPicturesFollowStateHighlightAndEnabled) {
    struct Case {
        NSInteger state;
        bool highlighted, enabled;
        const char *radio, *toggle;
    } cases[] = {
        {NSOnState, false, true, "HUD2-Radio-Selected-N", "HUD2-tools-switchRight-N"},
        {NSOnState, true, false, "HUD2-Radio-Selected-P", "HUD2-tools-switchRight-P"},
        {NSOnState, false, false, "HUD2-Radio-Selected-D", "HUD2-tools-switchRight-D"},
        {NSOffState, false, true, "HUD2-Radio-Empty-N", "HUD2-tools-switchLeft-N"},
        {NSMixedState, true, true, "HUD2-Radio-Empty-P", "HUD2-tools-switchLeft-P"},
        {NSOffState, false, false, "HUD2-Radio-Empty-D", "HUD2-tools-switchLeft-D"},
    };
    for (const Case &c : cases) {
        auto radio = makeRef<HUDRadioButtonCell>();
        auto toggle = makeRef<HUDSwitchButtonCell>();
        for (NSButtonCell *cell : {static_cast<NSButtonCell *>(radio.get()), static_cast<NSButtonCell *>(toggle.get())}) {
            cell->setAllowsMixedState(true);
            cell->setState(c.state);
            cell->setHighlighted(c.highlighted);
            cell->setEnabled(c.enabled);
        }
        EXPECT_TRUE(radio->currentImage()->name()->isEqualToString(NSString::stringWithUTF8String(c.radio))) << c.radio;
        EXPECT_TRUE(toggle->currentImage()->name()->isEqualToString(NSString::stringWithUTF8String(c.toggle)))
            << c.toggle;
    }
}

TEST_F(HUDTabsAndSwitchesTest, RadioPictureSitsAQuarterOfItsHeightBelowTheFrameTop) {
    auto radio = makeRef<HUDRadioButtonCell>();
    auto view = makeRef<NSView>(NSMakeRect(0, 0, 70, 30));
    Canvas canvas(70, 30);
    radio->drawWithFrame(NSMakeRect(5, 3, 60, 20), view.get());
    // (5, 3 + 20 - 0.75 × 12) = (5, 14): rows 14 to 25.
    EXPECT_EQ(canvas.at(5, 14), argb(255, 0, 0, 4));
    EXPECT_EQ(canvas.at(16, 25), argb(255, 0, 0, 4));
    EXPECT_EQ(canvas.alpha(5, 13), 0);
    EXPECT_EQ(canvas.alpha(5, 26), 0);
}

TEST_F(HUDTabsAndSwitchesTest, SwitchDrawsItsWholePictureAtTheOriginWhateverTheRect) {
    auto toggle = makeRef<HUDSwitchButton>(NSMakeRect(0, 0, 40, 20));
    EXPECT_NE(kr_cast<HUDSwitchButtonCell>(toggle->cell()), nullptr);
    toggle->setState(NSOnState);
    Canvas canvas(40, 20);
    toggle->drawRect(NSMakeRect(10, 5, 3, 3));
    EXPECT_EQ(canvas.at(0, 0), argb(255, 0, 7, 0));
    EXPECT_EQ(canvas.at(29, 13), argb(255, 0, 7, 0));
    EXPECT_EQ(canvas.alpha(30, 0), 0);
    EXPECT_EQ(canvas.alpha(0, 14), 0);
}

TEST_F(HUDTabsAndSwitchesTest, OptionClickActionStaysTheActionUntilTheNextClick) {
    auto target = makeRef<HUDTabsTestTarget>();
    auto toggle = makeRef<HUDSwitchButton>(NSMakeRect(20, 20, 40, 20));
    toggle->setTarget(target.get());
    toggle->setAction(SEL("primary:"));
    Ref<NSWindow> w = windowWith(toggle.get());

    screen()->click(NSMakePoint(130, 130), NSAlternateKeyMask);  // no secondary yet: the primary
    KRVirtualScreen::drain();
    EXPECT_EQ(toggle->state(), NSOnState);  // a toggle

    toggle->setSecondaryAction(SEL("secondary:"));
    screen()->click(NSMakePoint(130, 130), NSAlternateKeyMask);
    KRVirtualScreen::drain();
    EXPECT_EQ(toggle->action(), SEL("secondary:"));
    screen()->click(NSMakePoint(130, 130));
    KRVirtualScreen::drain();
    EXPECT_EQ(toggle->action(), SEL("primary:"));
    EXPECT_EQ(target->sent, (std::vector<std::string>{"primary", "secondary", "primary"}));
    EXPECT_EQ(toggle->primaryAction(), SEL("primary:"));
    w->close();
}

TEST_F(HUDTabsAndSwitchesTest, DividerIsADarkLineOverALightOne) {
    auto divider = makeRef<HUDDivider>(NSMakeRect(0, 0, 20, 4));
    Canvas canvas(20, 4);
    divider->drawRect(divider->bounds());
    // Lines one point wide centred on y 1 and y 0: each covers half of the
    // rows beside it. Row 1: black at 0.75 × 0.5 = 0.375 → alpha 96. Row 0:
    // the same black, then white at 0.25 × 0.5 = 0.125 over it: alpha
    // 0.375 + 0.125 × 0.625 = 0.453 → 116, red 0.125 → 32.
    EXPECT_NEAR(canvas.alpha(10, 1), 96, 1);
    EXPECT_NEAR(canvas.red(10, 1), 0, 1);
    EXPECT_NEAR(canvas.alpha(10, 0), 116, 1);
    EXPECT_NEAR(canvas.red(10, 0), 32, 1);
    EXPECT_EQ(canvas.alpha(10, 2), 0);
}
