// Target and action of the program's own controls through injected presses,
// drags and releases at computed screen points: inside, released outside,
// disabled. The pop-ups choose from their menu, the grow bar tells its
// delegate about each change of the window, the slim split view about each
// divider drag.
#include "ControlsSharedFixture.h"

#include "ui/controls/EtchedText.h"
#include "ui/controls/FirstMouseButton.h"
#include "ui/controls/HUDControls.h"
#include "ui/controls/KRGrowBar.h"
#include "ui/controls/PictureButtons.h"
#include "ui/controls/SlimSplitView.h"

#include <cmath>
#include <functional>
#include <vector>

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

// Counts what the controls of the second table send: the action "fire:",
// the grow bar's growBarDidResizeWindow: and the split view's
// splitViewDidTrackOrResize: (which it sends only to a delegate that also
// answers splitViewDoubleClicked:, here NO).
class Listener : public NSObject {
    KR_DECLARE_CLASS(Listener, NSObject)
public:
    Listener() = default;
    void heard(const id &sender) {
        ++fired;
        lastSender = sender;
    }
    bool doubleClicked(const id &) { return false; }
    int fired = 0;
    id lastSender;
};
KR_DEFINE_CLASS(Listener, NSObject)
KR_METHODS(Listener) {
    cls.addMethod("fire:", &Listener::heard);
    cls.addMethod("growBarDidResizeWindow:", &Listener::heard);
    cls.addMethod("splitViewDidTrackOrResize:", &Listener::heard);
    cls.addMethod("splitViewDoubleClicked:", &Listener::doubleClicked);
}

// What a case of the second table builds in its window: the view pressed, and
// a reader of the value its gesture leaves.
struct Placed {
    Ref<NSView> view;
    std::function<double()> value;
};

struct Press {
    const char *name;
    std::function<Placed(NSWindow *, Listener *)> make;
    NSPoint press;                 // view coordinates (y up)
    std::vector<NSPoint> moves;    // each relative to the press
    int messages;
    double value;
    // Each move goes in once the one before has been handled, as a hand
    // moves while the control tracks: the grow bar's window moves under the
    // pointer, so a later event's window point depends on the step before.
    bool stepwise = false;
};

template <typename Popup>
Placed popUp(NSWindow *window, Listener *listener, Ref<Popup> popup, bool enabled) {
    popup->addItemsWithTitles(NSArray::arrayWithObjects("A"_ns, "B"_ns, "C"_ns));
    popup->setTarget(listener);
    popup->setAction(SEL("fire:"));
    window->contentView()->addSubview(popup);
    popup->setEnabled(enabled);
    Popup *raw = popup.get();
    return {popup, [raw] { return static_cast<double>(raw->indexOfSelectedItem()); }};
}

Placed imagePopUp(NSWindow *w, Listener *l, bool enabled) {
    return popUp(w, l, makeRef<ImagePopUpButton>(NSMakeRect(40, 100, 120, 22)), enabled);
}

Placed hudPopUp(NSWindow *w, Listener *l, bool enabled) {
    auto p = makeRef<NSPopUpButton>(NSMakeRect(40, 100, 120, 22), false);
    p->setCell(makeRef<HUDPopUpButtonCell>(""_ns, false));
    return popUp(w, l, p, enabled);
}

Placed hudBeveledPopUp(NSWindow *w, Listener *l, bool enabled) {
    return popUp(w, l, makeRef<HUDBeveledPopUpButton>(NSMakeRect(40, 100, 120, 18)), enabled);
}

// A bar along the bottom of the 300 x 200 content, the minimum 50 below the
// window's height: the value is how much taller the window has grown, its
// top staying where it was.
Placed growBar(NSWindow *window, Listener *listener) {
    auto bar = makeRef<KRGrowBar>(NSMakeRect(0, 0, 300, 6));
    bar->setEdge(2);
    const NSRect start = window->frame();
    bar->setMin(start.size.height - 50);
    window->contentView()->addSubview(bar);
    bar->setDelegate(listener);
    return {bar, [window, start] {
                return NSMaxY(window->frame()) == NSMaxY(start) ? window->frame().size.height - start.size.height
                                                                 : NAN;
            }};
}

// Side by side, 300 wide: subviews 100 and 199, the divider at x 100; the
// value is the first subview's width.
Placed slimSplit(NSWindow *window, Listener *listener) {
    auto split = makeRef<SlimSplitView>(NSMakeRect(0, 0, 300, 200));
    split->setVertical(true);
    split->addSubview(makeRef<NSView>(NSMakeRect(0, 0, 100, 200)));
    split->addSubview(makeRef<NSView>(NSMakeRect(0, 0, 199, 200)));
    split->adjustSubviews();
    window->contentView()->addSubview(split);
    split->setDelegate(listener);
    SlimSplitView *raw = split.get();
    return {split, [raw] { return static_cast<double>(raw->firstSubviewLength()); }};
}

// The menu opens with the selected item ("A") over the button; its rows are
// 20 high, so "C" lies 40 below the press.
const NSPoint kPopUpMid{60, 11};
const NSPoint kBeveledMid{60, 9};
const std::vector<NSPoint> kToThird{{0, -20}, {0, -40}};
const std::vector<NSPoint> kAway{{400, 0}};

std::vector<Press> presses() {
    return {
        {"ImagePopUpButton to the third item", [](NSWindow *w, Listener *l) { return imagePopUp(w, l, true); },
         kPopUpMid, kToThird, 1, 2},
        {"ImagePopUpButton released away", [](NSWindow *w, Listener *l) { return imagePopUp(w, l, true); },
         kPopUpMid, kAway, 0, 0},
        {"disabled ImagePopUpButton", [](NSWindow *w, Listener *l) { return imagePopUp(w, l, false); }, kPopUpMid,
         kToThird, 0, 0},
        {"HUD pop-up to the third item", [](NSWindow *w, Listener *l) { return hudPopUp(w, l, true); }, kPopUpMid,
         kToThird, 1, 2},
        {"HUD pop-up released away", [](NSWindow *w, Listener *l) { return hudPopUp(w, l, true); }, kPopUpMid, kAway,
         0, 0},
        {"disabled HUD pop-up", [](NSWindow *w, Listener *l) { return hudPopUp(w, l, false); }, kPopUpMid, kToThird,
         0, 0},
        {"HUD beveled pop-up to the third item", [](NSWindow *w, Listener *l) { return hudBeveledPopUp(w, l, true); },
         kBeveledMid, kToThird, 1, 2},
        {"HUD beveled pop-up released away", [](NSWindow *w, Listener *l) { return hudBeveledPopUp(w, l, true); },
         kBeveledMid, kAway, 0, 0},
        {"disabled HUD beveled pop-up", [](NSWindow *w, Listener *l) { return hudBeveledPopUp(w, l, false); },
         kBeveledMid, kToThird, 0, 0},
        // Two steps down of 15 and 30: two changes, 30 taller.
        {"grow bar dragged down", growBar, {150, 3}, {{0, -15}, {0, -30}}, 2, 30, true},
        // Up by 150 stops at the minimum, 50 shorter: one change.
        {"grow bar dragged past its minimum", growBar, {150, 3}, {{0, 150}}, 1, -50, true},
        {"grow bar moved across its axis", growBar, {150, 3}, {{40, 0}}, 0, 0, true},
        {"slim split divider dragged", slimSplit, {100, 100}, {{25, 0}, {50, 0}}, 1, 150},
        // Off the divider (in the first subview, which passes the press on):
        // told, but nothing moves.
        {"slim split dragged off its divider", slimSplit, {50, 100}, {{50, 0}}, 1, 100},
    };
}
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

TEST_F(ControlActionsTest, PopUpsGrowBarAndSlimSplitReachTheirTargets) {
    for (const Press &c : presses()) {
        SCOPED_TRACE(c.name);
        auto window = makeWindow(NSMakeRect(100, 100, 300, 200));
        auto listener = makeRef<Listener>();
        Placed placed = c.make(window.get(), listener.get());
        KRVirtualScreen::drain();
        NSPoint from = screenPoint(placed.view.get(), c.press);
        screen()->mouseDown(from);
        NSPoint last = from;
        for (NSPoint m : c.moves) {
            last = NSMakePoint(from.x + m.x, from.y + m.y);
            if (c.stepwise) screen()->script([to = last] { screen()->mouseMove(to, true); return true; });
            else screen()->mouseMove(last, true);
        }
        if (c.stepwise) screen()->script([last] { screen()->mouseUp(last); return true; });
        else screen()->mouseUp(last);
        KRVirtualScreen::drain();
        EXPECT_TRUE(screen()->scriptFinished());
        EXPECT_EQ(screen()->scriptFailure(), "");
        EXPECT_EQ(listener->fired, c.messages);
        if (c.messages) {
            EXPECT_EQ(listener->lastSender.get(), placed.view.get());
        }
        EXPECT_DOUBLE_EQ(placed.value(), c.value);
        EXPECT_EQ(screen()->orderedWindows().size(), 1u) << "no menu left open";
        window->close();
    }
}
