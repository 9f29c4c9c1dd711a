// HUD buttons: the pill's caps and cut middle strips, the picture chosen by
// state and look, cells made from plain ones, light titles, the modifiers of
// the last click, and the auto-repeating image button held, moved and
// released on the fake clock.
#include "ui/hud/widgets/HUDButtons.h"

#include "Canvas.h"
#include "HUDTestSupport.h"

#include "platform/Foundation/NSTimer.h"

using namespace hudtest;

namespace {

class HUDButtonsTestTarget : public NSObject {
    KR_DECLARE_CLASS(HUDButtonsTestTarget, NSObject)
public:
    HUDButtonsTestTarget() = default;
    void fire(const id &sender) {
        times.push_back(KRClock::current().now());
        lastSender = sender.get();
    }
    std::vector<double> times;
    NSObject *lastSender = nullptr;
};
KR_DEFINE_CLASS(HUDButtonsTestTarget, NSObject)
KR_METHODS(HUDButtonsTestTarget) { cls.addMethod("fire:", &HUDButtonsTestTarget::fire); }

// The pill art, 23 × 19, one colour per column; the check-box art solid.
uint32_t pillColumn(int i) { return argb(255, 10 * i + 5, 40, 90); }

class HUDButtonsTest : public ScreenTest {
protected:
    // The cells load their art once for the process: it is made before any.
    static void SetUpTestSuite() {
        for (const char *name : {"HUD2-button-N", "HUD2-button-P", "HUD2-button-D"}) {
            std::vector<uint32_t> words;
            for (int row = 0; row < 19; ++row)
                for (int col = 0; col < 23; ++col) words.push_back(pillColumn(col));
            makeArt(name, 23, 19, words);
        }
        for (const char *kind : {"On", "Off", "Mixed"})
            for (const char *look : {"N", "P", "D"}) {
                std::string name = std::string("HUD-Checkbox_") + kind + "-" + look;
                makeSolidArt(name.c_str(), 12, 12, argb(255, 1, 2, 3));
            }
        makeSolidArt("test-repeat-N", 20, 20, argb(255, 50, 50, 50));
        makeSolidArt("test-repeat-P", 20, 20, argb(255, 100, 100, 100));
        makeSolidArt("test-repeat-D", 20, 20, argb(255, 150, 150, 150));
    }
    // Runs `fn` after `delay` seconds inside the tracking loop.
    static void after(double delay, std::function<void()> fn) {
        Ref<NSTimer> timer = NSTimer::timerWithTimeInterval(delay, false, [fn](NSTimer *) { fn(); });
        NSRunLoop::mainRunLoop()->addTimer(timer.get(), NSEventTrackingRunLoopMode);
    }
};

// A view turned either way, for drawing a cell into.
class FlippedTestView : public NSView {
public:
    FlippedTestView(NSRect frame, bool flipped) : NSView(frame), mFlipped(flipped) {}
    bool isFlipped() const override { return mFlipped; }

private:
    bool mFlipped;
};

std::vector<int> drawnColumns(const Canvas &canvas, int width) {
    std::vector<int> columns;
    for (int x = 0; x < width; ++x) columns.push_back((int(canvas.at(x, 5) >> 16 & 255) - 5) / 10);
    return columns;
}

}  // namespace

TEST_F(HUDButtonsTest, PushButtonCapsAndMiddleStripsCutBeforeTheRightCap) {
    struct Case {
        int width;
        std::vector<int> columns;  // art column shown at each x
    } cases[] = {
        {20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
        {24, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
        {27, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 10, 11, 12, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
    };
    auto view = makeRef<NSView>(NSMakeRect(0, 0, 40, 19));
    for (const Case &c : cases) {
        auto cell = makeRef<HUDButtonCell>(NSString::string());
        Canvas canvas(c.width, 19);
        cell->drawWithFrame(NSMakeRect(0, 0, c.width, 19), view.get());
        EXPECT_EQ(drawnColumns(canvas, c.width), c.columns) << "width " << c.width;
    }
}

TEST_F(HUDButtonsTest, CheckBoxPictureSitsOnTheFrameOrigin) {
    auto cell = makeRef<HUDButtonCell>(nullptr, NSSwitchButton);
    auto view = makeRef<NSView>(NSMakeRect(0, 0, 70, 20));
    Canvas canvas(70, 20);
    cell->drawWithFrame(NSMakeRect(5, 3, 60, 12), view.get());  // the 12-point picture fills its height
    EXPECT_EQ(canvas.at(5, 3), argb(255, 1, 2, 3));
    EXPECT_EQ(canvas.at(16, 14), argb(255, 1, 2, 3));
    EXPECT_EQ(canvas.alpha(5, 15), 0);
    EXPECT_EQ(canvas.alpha(4, 3), 0);
    EXPECT_EQ(canvas.alpha(17, 3), 0);  // no title: nothing right of the picture
}

TEST_F(HUDButtonsTest, PictureFollowsStateHighlightAndEnabled) {
    struct Case {
        NSButtonType type;
        NSInteger state;
        bool highlighted, enabled;
        const char *art;
    } cases[] = {
        {NSMomentaryPushInButton, NSOffState, false, true, "HUD2-button-N"},
        {NSMomentaryPushInButton, NSOnState, false, true, "HUD2-button-N"},  // state plays no part
        {NSMomentaryPushInButton, NSOffState, false, false, "HUD2-button-D"},
        {NSMomentaryPushInButton, NSOffState, true, true, "HUD2-button-P"},
        {NSMomentaryPushInButton, NSOffState, true, false, "HUD2-button-P"},
        {NSSwitchButton, NSOnState, false, true, "HUD-Checkbox_On-N"},
        {NSSwitchButton, NSOffState, true, true, "HUD-Checkbox_Off-P"},
        {NSSwitchButton, NSMixedState, false, true, "HUD-Checkbox_Mixed-N"},
        {NSSwitchButton, NSMixedState, false, false, "HUD-Checkbox_Mixed-D"},
    };
    for (const Case &c : cases) {
        auto cell = makeRef<HUDButtonCell>(nullptr, c.type);
        cell->setAllowsMixedState(true);
        cell->setState(c.state);
        cell->setHighlighted(c.highlighted);
        cell->setEnabled(c.enabled);
        ASSERT_NE(cell->currentImage(), nullptr) << c.art;
        EXPECT_TRUE(cell->currentImage()->name()->isEqualToString(NSString::stringWithUTF8String(c.art))) << c.art;
    }
}

TEST_F(HUDButtonsTest, ButtonsMadeFromPlainCellsKeepTheirSettingsWithLightTitles) {
    auto target = makeRef<HUDButtonsTestTarget>();
    auto plain = makeRef<NSButtonCell>("Apply"_ns);
    plain->setTarget(target.get());
    plain->setAction(SEL("fire:"));
    plain->setFont(NSFont::systemFontOfSize(9));
    plain->setImagePosition(NSImageLeft);
    plain->setAllowsMixedState(true);

    auto button = makeRef<HUDButton>(NSMakeRect(0, 0, 80, 19));
    EXPECT_EQ(button->buttonCell()->showsStateBy(), NSNoCellMask);
    EXPECT_EQ(button->buttonCell()->highlightsBy(), NSContentsCellMask);
    EXPECT_EQ(button->hudCell()->textNudge(), 6);
    button->adoptCell(plain.get());
    HUDButtonCell *cell = button->hudCell();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->hudType(), NSUInteger(NSMomentaryChangeButton));
    EXPECT_EQ(cell->textNudge(), 0);
    EXPECT_FALSE(cell->isBordered());
    EXPECT_TRUE(cell->title()->isEqualToString("Apply"_ns));
    EXPECT_EQ(cell->target(), target.get());
    EXPECT_EQ(cell->action(), SEL("fire:"));
    EXPECT_EQ(cell->font()->pointSize(), 9);
    EXPECT_EQ(cell->imagePosition(), NSImageLeft);
    EXPECT_TRUE(cell->allowsMixedState());
    const Ref<NSColor> light = NSColor::colorWithCalibratedWhite(0.9, 1.0);
    EXPECT_TRUE(cell->textColor()->isEqual(light));
    button->setTitle("Revert"_ns);
    EXPECT_TRUE(button->hudCell()->textColor()->isEqual(light));

    auto box = makeRef<HUDCheckboxButton>(NSMakeRect(0, 0, 80, 19));
    box->adoptCell(plain.get());
    EXPECT_EQ(box->hudCell()->hudType(), NSUInteger(NSSwitchButton));
}

// A push button's title sits over its pill at the frame's foot, a little
// below the frame's middle, in an unflipped view as in a flipped one: the
// rows its light letters cover centre on the middle of the interior grown
// by the 6-point nudge, 3 points below the middle of the 22-point frame.
TEST_F(HUDButtonsTest, APushButtonsTitleSitsOverItsPill) {
    for (const bool flipped : {false, true}) {
        auto button = makeRef<HUDButton>(NSMakeRect(0, 0, 71, 22));
        button->setTitle("Copy"_ns);
        Canvas canvas(71, 22, flipped);
        if (flipped) {
            CGContextTranslateCTM(canvas.context(), 0, 22);
            CGContextScaleCTM(canvas.context(), 1, -1);
        }
        auto view = makeRef<FlippedTestView>(NSMakeRect(0, 0, 71, 22), flipped);
        button->hudCell()->drawWithFrame(NSMakeRect(0, 0, 71, 22), view.get());
        int low = -1, high = -1;  // rows from the bottom
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 71; ++x)
                if (canvas.red(x, y) > 180 && int(canvas.at(x, y) >> 8 & 255) > 180) {
                    if (low < 0) low = y;
                    high = y;
                    break;
                }
        ASSERT_GE(low, 0) << "the title is drawn, flipped " << flipped;
        EXPECT_NEAR((low + high + 1) / 2.0, 11 - 3, 2.5) << "rows " << low << " to " << high << ", flipped " << flipped;
    }
}

TEST_F(HUDButtonsTest, TheLastClickKeepsItsModifiers) {
    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 200, 100), NSBorderlessWindowMask, NSBackingStoreBuffered,
                                    false);
    window->setReleasedWhenClosed(false);
    auto button = makeRef<HUDButton>(NSMakeRect(10, 10, 80, 19));
    auto target = makeRef<HUDButtonsTestTarget>();
    button->setTarget(target.get());
    button->setAction(SEL("fire:"));
    window->contentView()->addSubview(button);
    window->orderFront(nullptr);
    // An Option-click at the button's (10, 5), through the screen and the
    // window: the screen point is (100 + 10 + 10, 100 + 10 + 5).
    const NSPoint at = NSMakePoint(120, 115);
    screen()->mouseDown(at, NSAlternateKeyMask);
    screen()->mouseUp(at, NSAlternateKeyMask);
    KRVirtualScreen::drain();
    EXPECT_EQ(button->modifiersFromLastClick(), NSAlternateKeyMask);
    ASSERT_EQ(target->times.size(), 1u) << "the click reached the target";
    EXPECT_EQ(target->lastSender, button.get());
    // A plain click after it keeps no modifier.
    screen()->click(at);
    KRVirtualScreen::drain();
    EXPECT_EQ(button->modifiersFromLastClick(), 0u);
    EXPECT_EQ(target->times.size(), 2u);
    // A press beside the button reaches another view: the last click stays.
    button->setModifiersFromLastClick(NSShiftKeyMask);
    screen()->click(NSMakePoint(250, 115), NSAlternateKeyMask);
    KRVirtualScreen::drain();
    EXPECT_EQ(button->modifiersFromLastClick(), NSShiftKeyMask);
    EXPECT_EQ(target->times.size(), 2u);
    window->close();
}

class HUDImageButtonTest : public HUDButtonsTest {
protected:
    void SetUp() override {
        HUDButtonsTest::SetUp();
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 200, 100), NSBorderlessWindowMask, NSBackingStoreBuffered,
                                   false);
        window->setReleasedWhenClosed(false);
        button = makeRef<HUDImageButton>(NSMakeRect(10, 10, 30, 30));
        button->setNormalImage("test-repeat-N"_ns);
        target = makeRef<HUDButtonsTestTarget>();
        button->setTarget(target.get());
        button->setAction(SEL("fire:"));
        window->contentView()->addSubview(button);
        window->orderFront(nullptr);
        KRSetMouseLocation(kInside);
    }
    // The press goes in through the screen at kInside (the button's (10,
    // 10)) and is handled, tracking loop and all, before this returns.
    void press() {
        screen()->mouseDown(kInside);
        KRVirtualScreen::drain();
    }
    static void release() { screen()->mouseUp(kInside); }
    static constexpr NSPoint kInside{120, 120}, kOutside{180, 180};
    Ref<NSWindow> window;
    Ref<HUDImageButton> button;
    Ref<HUDButtonsTestTarget> target;
};

TEST_F(HUDImageButtonTest, HeldStillSendsAtThePressAndEveryTenthOfASecond) {
    after(1.05, [] { release(); });
    press();
    ASSERT_EQ(target->times.size(), 11u);
    for (size_t i = 0; i < 11; ++i) EXPECT_NEAR(target->times[i], 1000 + 0.1 * double(i), 1e-6) << i;
    EXPECT_EQ(target->lastSender, button.get());
    EXPECT_FALSE(button->isPressed());
}

TEST_F(HUDImageButtonTest, MovingDoesNotSendAndOutAndBackInResumes) {
    after(0.15, [] { screen()->mouseMove(NSMakePoint(kInside.x + 1, kInside.y), true); });  // a move inside
    after(0.25, [] { screen()->mouseMove(kOutside, true); });
    after(0.55, [] { screen()->mouseMove(kInside, true); });
    after(0.85, [] { release(); });
    press();
    // 1000, 1000.1; the move at .15 restarts the wait (.25 would be the next
    // poll but the mouse leaves then); back in at .55, polls at .65 and .75
    const std::vector<double> want = {1000, 1000.1, 1000.65, 1000.75};
    ASSERT_EQ(target->times.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(target->times[i], want[i], 1e-6) << i;
}

TEST_F(HUDImageButtonTest, DisabledOrTargetlessButtonsSendNothing) {
    button->setEnabled(false);
    EXPECT_FALSE(button->enabled());
    press();  // returns at once: no loop, nothing queued is taken
    EXPECT_TRUE(target->times.empty());
    button->setEnabled(true);

    // the target goes while the button is held: the repeats send nothing
    after(0.25, [&] { target = nullptr; });
    after(0.55, [] { release(); });
    press();
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(button->target(), nullptr);
}

TEST_F(HUDImageButtonTest, NotifyWaitsAtLeastTheLeastInterval) {
    button->notify();
    button->notify();  // same instant: dropped
    EXPECT_EQ(target->times.size(), 1u);
    clock.clock().advance(0.025);
    button->notify();  // not more than 0.025 s yet
    EXPECT_EQ(target->times.size(), 1u);
    clock.clock().advance(0.001);
    button->notify();
    EXPECT_EQ(target->times.size(), 2u);
}

TEST_F(HUDImageButtonTest, TitleSitsRightOfThePicture) {
    auto title = NSAttributedString::attributedStringWithString("Rotate"_ns, nullptr);
    button->setAttributedTitle(title);
    const CGFloat th = title->size().height;
    const NSRect r = NSMakeRect(0, 0, 100, 30);
    const CGFloat yo = std::floor((30 - th) / 2);
    EXPECT_TRUE(sameRect(button->titleRect(r), NSMakeRect(30, yo - 3, 70, th + yo)));
}

TEST_F(HUDImageButtonTest, PictureIsDisabledThenPressedThenNormal) {
    button->setPressedImage("test-repeat-P"_ns);
    button->setDisabledImage("test-repeat-D"_ns);
    auto drawnRed = [&] {
        Canvas canvas(30, 30);
        button->drawRect(NSMakeRect(0, 0, 30, 30));
        return canvas.red(5, 5);
    };
    EXPECT_EQ(drawnRed(), 50);
    int whileHeld = -1;
    after(0.05, [&] {  // inside the tracking loop
        whileHeld = drawnRed();
        release();
    });
    press();
    EXPECT_EQ(whileHeld, 100);
    EXPECT_EQ(drawnRed(), 50);  // released
    button->setEnabled(false);
    EXPECT_EQ(drawnRed(), 150);
}
