// Target and action of the program's own controls through injected presses,
// drags and releases at computed screen points: inside, released outside,
// disabled.
#include "ControlsSharedFixture.h"

#include "ui/controls/EtchedText.h"
#include "ui/controls/FirstMouseButton.h"
#include "ui/controls/PictureButtons.h"

#include <functional>

using namespace controlsshared;

namespace {
struct ControlKind {
    const char *name;
    std::function<Ref<NSControl>(NSRect)> make;
};

const ControlKind kKinds[] = {
    {"FirstMouseButton", [](NSRect f) { return Ref<NSControl>(makeRef<FirstMouseButton>(f)); }},
    {"BackgroundButton", [](NSRect f) { return Ref<NSControl>(makeRef<BackgroundButton>(f)); }},
    {"EtchedButton", [](NSRect f) { return Ref<NSControl>(makeRef<EtchedButton>(f)); }},
    {"ImageTextButton", [](NSRect f) { return Ref<NSControl>(makeRef<ImageTextButton>(f)); }},
    {"TwoTargetButton", [](NSRect f) { return Ref<NSControl>(makeRef<TwoTargetButton>(f)); }},
    {"GradientButtonCell", [](NSRect f) {
         auto b = makeRef<NSButton>(f);
         b->setCell(makeRef<GradientButtonCell>());
         return Ref<NSControl>(b);
     }},
};

enum Gesture { PressReleaseInside, DragOutAndRelease, DragOutAndBack, Disabled };
}  // namespace

using ControlActionsTest = ControlsTest;

TEST_F(ControlActionsTest, PressDragReleaseCasesForEveryButtonKind) {
    struct Case { Gesture gesture; int actions; } cases[] = {
        {PressReleaseInside, 1}, {DragOutAndRelease, 0}, {DragOutAndBack, 1}, {Disabled, 0},
    };
    for (const auto &kind : kKinds) {
        for (const auto &c : cases) {
            auto window = makeWindow(NSMakeRect(100, 100, 300, 200));
            Ref<NSControl> control = kind.make(NSMakeRect(40, 40, 100, 30));
            auto counter = makeRef<ActionCounter>();
            control->setTarget(counter.get());
            control->setAction(SEL("fire:"));
            window->contentView()->addSubview(control);
            if (c.gesture == Disabled) control->setEnabled(false);
            NSPoint inside = screenPoint(control.get(), NSMakePoint(50, 15));
            NSPoint outside = screenPoint(control.get(), NSMakePoint(250, 150));
            screen()->mouseDown(inside);
            if (c.gesture == DragOutAndRelease || c.gesture == DragOutAndBack) screen()->mouseMove(outside, true);
            if (c.gesture == DragOutAndBack) screen()->mouseMove(inside, true);
            screen()->mouseUp(c.gesture == DragOutAndRelease ? outside : inside);
            KRVirtualScreen::drain();
            EXPECT_EQ(counter->fired, c.actions) << kind.name << " gesture " << c.gesture;
            if (c.actions) {
                EXPECT_EQ(counter->lastSender.get(), control.get()) << kind.name;
            }
            window->close();
        }
    }
}
