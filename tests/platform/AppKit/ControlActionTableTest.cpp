// Target and action through injected mouse events, one table over every
// control class of the kit: press, drag and release at points computed from
// the control's geometry give the number of actions, their sender and the
// value; a disabled control or a release away from the pressed part gives
// nothing. The same table runs again with actions that close and release
// the control's window.
#include "KitTestSupport.h"

#include <cmath>
#include <functional>

using namespace krtest;

namespace {
constexpr double kNoValue = NAN;

struct Case {
    const char *name;
    std::function<Ref<NSControl>()> make;
    NSPoint press, drag, release;  // fractions of the bounds (x right, y up)
    int actions;
    double value;  // kNoValue: not checked
    std::function<double(NSControl *)> read;
};

double readDouble(NSControl *c) { return c->doubleValue(); }
double readState(NSControl *c) { return static_cast<double>(kr_cast<NSButton>(c)->state()); }

Ref<NSControl> button(NSButtonType type) {
    auto b = makeRef<NSButton>(NSMakeRect(20, 20, 100, 24));
    b->setButtonType(type);
    return b;
}

Ref<NSControl> disabled(Ref<NSControl> c) {
    c->setEnabled(false);
    return c;
}

Ref<NSControl> slider(bool continuous) {
    // 100 wide, knob 14: the knob's centre runs from x 7 to x 93.
    auto s = makeRef<NSSlider>(NSMakeRect(20, 20, 100, 21));
    s->setMinValue(0);
    s->setMaxValue(100);
    s->setKnobThickness(14);
    s->setContinuous(continuous);
    return s;
}

Ref<NSControl> segments() {
    auto s = makeRef<NSSegmentedControl>(NSMakeRect(20, 20, 90, 24));
    s->setSegmentCount(3);
    for (int i = 0; i < 3; ++i) s->setLabel(NSString::stringWithFormat("S%d", i), i);
    return s;
}

Ref<NSControl> matrix() {
    auto prototype = makeRef<NSButtonCell>();
    prototype->setButtonType(NSRadioButton);
    auto m = makeRef<NSMatrix>(NSMakeRect(20, 20, 150, 20), NSRadioModeMatrix, prototype, 1, 3);
    m->setCellSize(NSMakeSize(50, 20));
    m->setIntercellSpacing(NSMakeSize(0, 0));
    return m;
}

Ref<NSControl> popup() {
    auto p = makeRef<NSPopUpButton>(NSMakeRect(20, 20, 120, 22));
    p->addItemsWithTitles(NSArray::arrayWithObjects("A"_ns, "B"_ns, "C"_ns));
    return p;
}

Ref<NSControl> search() {
    auto s = makeRef<NSSearchField>(NSMakeRect(20, 20, 150, 22));
    s->setStringValue("abc"_ns);
    return s;
}

Ref<NSControl> stepper() {
    auto s = makeRef<NSStepper>(NSMakeRect(20, 20, 15, 22));
    return s;
}

double readSegment(NSControl *c) { return static_cast<double>(kr_cast<NSSegmentedControl>(c)->selectedSegment()); }
double readColumn(NSControl *c) { return static_cast<double>(kr_cast<NSMatrix>(c)->selectedColumn()); }
double readLength(NSControl *c) { return static_cast<double>(c->stringValue()->length()); }

const NSPoint kMid{0.5, 0.5};
const NSPoint kFar{3.0, 0.5};  // well outside, to the right

// Slider values by hand: x = fraction·100; value = (x − 7) / 86 · 100.
const double kSliderAt75 = (75.0 - 7) / 86 * 100;

std::vector<Case> cases() {
    return {
        {"push button", [] { return button(NSMomentaryPushInButton); }, kMid, kMid, kMid, 1, kNoValue, nullptr},
        {"push button released outside", [] { return button(NSMomentaryPushInButton); }, kMid, kFar, kFar, 0, kNoValue,
         nullptr},
        {"disabled push button", [] { return disabled(button(NSMomentaryPushInButton)); }, kMid, kMid, kMid, 0,
         kNoValue, nullptr},
        {"check box", [] { return button(NSSwitchButton); }, kMid, kMid, kMid, 1, NSOnState, readState},
        {"check box released outside", [] { return button(NSSwitchButton); }, kMid, kFar, kFar, 0, NSOffState,
         readState},
        {"segments", segments, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, 1, 1, readSegment},
        {"segments released on another", segments, {0.5, 0.5}, {0.9, 0.5}, {0.9, 0.5}, 0, -1, readSegment},
        {"disabled segments", [] { return disabled(segments()); }, kMid, kMid, kMid, 0, -1, readSegment},
        {"radio matrix", matrix, {0.9, 0.5}, {0.9, 0.5}, {0.9, 0.5}, 1, 2, readColumn},
        {"radio matrix released outside", matrix, {0.9, 0.5}, kFar, kFar, 0, 0, readColumn},
        {"continuous slider", [] { return slider(true); }, {0.25, 0.5}, {0.75, 0.5}, {0.75, 0.5}, 2, kSliderAt75,
         readDouble},
        {"slider sending at the end", [] { return slider(false); }, {0.25, 0.5}, {0.75, 0.5}, {0.75, 0.5}, 1,
         kSliderAt75, readDouble},
        {"slider dragged past its end", [] { return slider(false); }, {0.25, 0.5}, kFar, kFar, 1, 100, readDouble},
        {"disabled slider", [] { return disabled(slider(true)); }, {0.25, 0.5}, {0.75, 0.5}, {0.75, 0.5}, 0, 0,
         readDouble},
        {"stepper up", stepper, {0.5, 0.75}, {0.5, 0.75}, {0.5, 0.75}, 1, 1, readDouble},
        {"stepper down wraps", stepper, {0.5, 0.25}, {0.5, 0.25}, {0.5, 0.25}, 1, 59, readDouble},
        {"disabled stepper", [] { return disabled(stepper()); }, {0.5, 0.75}, {0.5, 0.75}, {0.5, 0.75}, 0, 0,
         readDouble},
        // The pop-up opens with "A" over the button; rows are 20 high.
        {"pop-up dragged to the second item", popup, kMid, {0.5, 0.5 - 20.0 / 22}, {0.5, 0.5 - 20.0 / 22}, 1, 1,
         readDouble},
        {"pop-up released outside", popup, kMid, kFar, kFar, 0, 0, readDouble},
        {"disabled pop-up", [] { return disabled(popup()); }, kMid, kMid, kMid, 0, 0, readDouble},
        // The cancel button: 16 wide, 3 from the right edge of 150.
        {"search field cancel button", search, {140.0 / 150, 0.5}, {140.0 / 150, 0.5}, {140.0 / 150, 0.5}, 1, 0,
         readLength},
        {"text field click only edits", [] { return makeRef<NSTextField>(NSMakeRect(20, 20, 150, 22)); }, kMid, kMid,
         kMid, 0, kNoValue, nullptr},
    };
}
}  // namespace

class ControlActionTableTest : public KitTest, public ::testing::WithParamInterface<bool> {
protected:
    NSPoint screenPoint(NSControl *control, NSPoint fraction) {
        NSRect b = control->bounds();
        NSPoint local{b.origin.x + fraction.x * b.size.width,
                      control->isFlipped() ? NSMaxY(b) - fraction.y * b.size.height
                                           : b.origin.y + fraction.y * b.size.height};
        return control->window()->convertBaseToScreen(control->convertPointToView(local, nullptr));
    }
};

TEST_P(ControlActionTableTest, PressDragReleaseGivesTheActionsOfTheTable) {
    bool releaseInAction = GetParam();
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        Ref<NSWindow> window = makeWindow(NSMakeRect(100, 300, 400, 200));
        auto recorder = makeRef<ActionRecorder>();
        Ref<NSControl> control = c.make();
        control->setTarget(recorder.get());
        control->setAction(SEL("fire:"));
        window->contentView()->addSubview(control);
        drain();
        NSControl *raw = control.get();
        if (releaseInAction)
            recorder->onFire = [&] {
                control = nullptr;
                raw->removeFromSuperview();
                window->close();
                window = nullptr;
            };
        NSPoint press = screenPoint(raw, c.press), drag = screenPoint(raw, c.drag), release = screenPoint(raw, c.release);
        mScreen->mouseDown(press);
        mScreen->mouseMove(drag, true);
        mScreen->mouseUp(release);
        drain();
        if (releaseInAction) {
            EXPECT_EQ(recorder->fired, std::min(c.actions, 1)) << "the first action closes the window";
            if (window) window->close();
            continue;
        }
        EXPECT_EQ(recorder->fired, c.actions);
        if (c.actions) {
            EXPECT_EQ(recorder->lastSender.get(), raw);
        }
        if (c.read && !std::isnan(c.value)) {
            EXPECT_NEAR(c.read(raw), c.value, 1e-4);  // geometry in single precision
        }
        window->close();
    }
}

INSTANTIATE_TEST_SUITE_P(Kit, ControlActionTableTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("ActionsReleasingTheirWindow") : std::string("Plain");
                         });
