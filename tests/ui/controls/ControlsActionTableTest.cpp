// Target and action through injected mouse events, one table over the
// program's own controls: press, drag and release at points computed from
// each control's geometry give the number of actions, their sender and the
// value; a disabled control or a release away from the pressed part gives
// nothing.
#include "ControlsTestSupport.h"

#include "ui/controls/BeveledControls.h"
#include "ui/controls/DirectionView.h"
#include "ui/controls/ImageCache.h"
#include "ui/controls/ImageSlider.h"
#include "ui/controls/StarRatingControl.h"
#include "ui/controls/KRToolbarItem.h"
#include "ui/controls/ThumbnailSizer.h"

#include <cmath>
#include <functional>

using namespace controlstest;

namespace {
constexpr double kNoValue = NAN;

// What a case builds: the view placed in the window, the object expected as
// the sender and a reader of the value.
struct Built {
    Ref<NSView> view;
    NSObject *sender;
    std::function<double()> value;
    Ref<NSObject> owner;  // what must live as long as the view (a toolbar item)
};

struct Case {
    const char *name;
    std::function<Built(Recorder *)> make;
    NSPoint press, drag, release;  // view coordinates
    int actions;
    double value;
};

Ref<ImageSlider> imageSlider(Recorder *rec) {
    // Range 0..100 on the track {10, 0, 204, 20}; a 20 x 10 knob at 50 (x 102).
    auto s = makeRef<ImageSlider>(NSMakeRect(20, 20, 260, 30));
    s->setKnob(NSImage::imageWithSize(NSMakeSize(20, 10)));
    s->setTrackRect(NSMakeRect(10, 0, 204, 20));
    s->setCurrentValue(50);
    s->setCurrentValue(50);
    s->setTarget(rec);
    s->setAction(SEL("fire:"));
    return s;
}

Built sliderBuilt(const Ref<ImageSlider> &s) {
    ImageSlider *raw = s.get();
    return {s, raw, [raw] { return static_cast<double>(raw->floatValue()); }, nullptr};
}

Ref<ThumbnailSizer> sizer(Recorder *rec) {
    auto s = makeRef<ThumbnailSizer>(NSMakeRect(20, 20, 200, 20));
    s->setMinValue(0);
    s->setMaxValue(400);
    s->setMaxFreeSlideValue(200);
    s->setSpecialTicks(true);
    s->setTarget(rec);
    s->setAction(SEL("fire:"));
    return s;
}

// Values of the sizer by hand: the knob (11 wide) runs from x 5.5 to 194.5.
double sizerValueAt(double x) { return (x - 5.5) / 189 * 400; }

Built buttonBuilt(const Ref<NSButton> &b, Recorder *rec) {
    b->setTarget(rec);
    b->setAction(SEL("fire:"));
    NSButton *raw = b.get();
    return {b, raw, [raw] { return static_cast<double>(raw->state()); }, nullptr};
}

Built directionView(Recorder *rec, bool disabled) {
    auto d = makeRef<DirectionView>(NSMakeRect(20, 20, 40, 40));
    d->setValueForNone(0, 1, 2, 3, 4);
    d->setTarget(rec);
    d->setAction(SEL("fire:"));
    if (disabled) d->disableAll();
    DirectionView *raw = d.get();
    return {d, raw, [raw] { return static_cast<double>(raw->direction()); }, nullptr};
}

Built toolbarButton(Recorder *rec, int kind) {
    Ref<KRToolbarItem> item =
        kind == KRToolbarCheckboxItem
            ? KRToolbarItem::checkboxItemWithLabel("Show"_ns, 0, nullptr, rec, SEL("fire:"), nullptr)
            : KRToolbarItem::buttonItemWithImage(kind == KRToolbarImageButtonItem ? NSImage::imageWithSize(NSMakeSize(32, 32))
                                                                                    : Ref<NSImage>(),
                                                 nullptr, "Item"_ns, 0, nullptr, rec, SEL("fire:"), nullptr);
    Ref<NSView> view(item->view());
    view->setFrame(NSMakeRect(20, 20, 60, 30));
    // The check box reports through its item; the other buttons themselves.
    NSObject *sender = kind == KRToolbarCheckboxItem ? static_cast<NSObject *>(item.get()) : view.get();
    KRToolbarItem *raw = item.get();
    return {view, sender, [raw] { return static_cast<double>(raw->state()); }, item};
}

Built segmentsItem(Recorder *rec) {
    auto item = KRToolbarItem::segmentsWithTitles({"A"_ns, "B"_ns, "C"_ns}, "Pick"_ns, nullptr, rec, SEL("fire:"),
                                                   nullptr);
    Ref<NSView> control(item->segmentedControl());
    control->removeFromSuperview();
    control->setFrameOrigin(NSMakePoint(20, 20));
    auto *raw = kr_cast<NSSegmentedControl>(control.get());
    return {control, raw, [raw] { return static_cast<double>(raw->selectedSegment()); }, item};
}

Ref<PushButton> pushButton() { return makeRef<PushButton>(NSMakeRect(20, 20, 80, 24)); }

template <typename T>
Ref<T> disabled(Ref<T> c) {
    c->setEnabled(false);
    return c;
}

const NSPoint kFar{500, 10};

// Stars 11 points apart (the default font size, no spacing), from 0 stars.
Built stars(Recorder *rec, bool enabled) {
    auto s = makeRef<StarRatingControl>(NSMakeRect(20, 20, 60, 16));
    s->setTarget(rec);
    s->setAction(SEL("fire:"));
    s->setEnabled(enabled);
    StarRatingControl *raw = s.get();
    return {s, raw, [raw] { return double(raw->rankingValue()); }, nullptr};
}

std::vector<Case> cases() {
    return {
        // Image slider: grab the knob's centre (112, 11) and move it to 163, value (163 - 10) / 204 * 100 = 75.
        {"image slider", [](Recorder *r) { return sliderBuilt(imageSlider(r)); }, {112, 11}, {163, 11}, {163, 11}, 2, 75},
        // Star rating: x 25 is the third star, x 50 the fifth.
        {"star rating", [](Recorder *r) { return stars(r, true); }, {25, 8}, {25, 8}, {25, 8}, 1, 3},
        {"star rating dragged", [](Recorder *r) { return stars(r, true); }, {25, 8}, {50, 8}, {50, 8}, 1, 5},
        {"star rating dragged back to none", [](Recorder *r) { return stars(r, true); }, {25, 8}, {0, 8}, {0, 8}, 0, 0},
        {"disabled star rating", [](Recorder *r) { return stars(r, false); }, {25, 8}, {25, 8}, {25, 8}, 0, 0},
        {"image slider released outside keeps the last value", [](Recorder *r) { return sliderBuilt(imageSlider(r)); },
         {112, 11}, {163, 11}, {163, 200}, 2, 75},
        {"disabled image slider", [](Recorder *r) { return sliderBuilt(disabled(imageSlider(r))); }, {112, 11},
         {163, 11}, {163, 11}, 0, 50},
        // Thumbnail sizer: from x 20 to x 100 (value 200.0) and then 120 (snaps back to 200).
        {"thumbnail sizer sticky", [](Recorder *r) { auto s = sizer(r); return Built{s, s.get(), [p = s.get()] { return p->doubleValue(); }, nullptr}; },
         {20, 10}, {120, 10}, {120, 10}, 2, 200},
        {"thumbnail sizer free", [](Recorder *r) { auto s = sizer(r); return Built{s, s.get(), [p = s.get()] { return p->doubleValue(); }, nullptr}; },
         {20, 10}, {60, 10}, {60, 10}, 2, sizerValueAt(60)},
        {"disabled thumbnail sizer", [](Recorder *r) { auto s = disabled(sizer(r)); return Built{s, s.get(), [p = s.get()] { return p->doubleValue(); }, nullptr}; },
         {20, 10}, {60, 10}, {60, 10}, 0, 0},
        {"beveled button", [](Recorder *r) { return buttonBuilt(makeRef<BeveledButton>(NSMakeRect(20, 20, 80, 24)), r); },
         {40, 12}, {40, 12}, {40, 12}, 1, kNoValue},
        {"beveled button released at y 4", [](Recorder *r) { return buttonBuilt(makeRef<BeveledButton>(NSMakeRect(20, 20, 80, 24)), r); },
         {40, 12}, {40, 4}, {40, 4}, 0, kNoValue},
        {"beveled button released outside", [](Recorder *r) { return buttonBuilt(makeRef<BeveledButton>(NSMakeRect(20, 20, 80, 24)), r); },
         {40, 12}, kFar, kFar, 0, kNoValue},
        {"disabled beveled button", [](Recorder *r) { return buttonBuilt(disabled(makeRef<BeveledButton>(NSMakeRect(20, 20, 80, 24))), r); },
         {40, 12}, {40, 12}, {40, 12}, 0, kNoValue},
        {"push button", [](Recorder *r) { return buttonBuilt(pushButton(), r); }, {40, 12}, {40, 12}, {40, 12}, 1, kNoValue},
        {"push button released outside", [](Recorder *r) { return buttonBuilt(pushButton(), r); }, {40, 12}, kFar, kFar, 0, kNoValue},
        {"disabled push button", [](Recorder *r) { return buttonBuilt(disabled(pushButton()), r); }, {40, 12}, {40, 12}, {40, 12}, 0, kNoValue},
        // Direction view: frame {19, 19, 42, 42}, centre (21, 21); left wedge at (9, 21).
        {"direction view left", [](Recorder *r) { return directionView(r, false); }, {9, 21}, {9, 21}, {9, 21}, 1, 3},
        {"direction view released on another segment", [](Recorder *r) { return directionView(r, false); }, {9, 21},
         {33, 21}, {33, 21}, 0, 0},
        {"disabled direction view", [](Recorder *r) { return directionView(r, true); }, {9, 21}, {9, 21}, {9, 21}, 0, 0},
        {"toolbar image button", [](Recorder *r) { return toolbarButton(r, KRToolbarImageButtonItem); }, {30, 15},
         {30, 15}, {30, 15}, 1, kNoValue},
        {"toolbar text button", [](Recorder *r) { return toolbarButton(r, KRToolbarTextButtonItem); }, {30, 15},
         {30, 15}, {30, 15}, 1, kNoValue},
        {"toolbar text button released outside", [](Recorder *r) { return toolbarButton(r, KRToolbarTextButtonItem); },
         {30, 15}, kFar, kFar, 0, kNoValue},
        {"toolbar check box", [](Recorder *r) { return toolbarButton(r, KRToolbarCheckboxItem); }, {30, 15}, {30, 15},
         {30, 15}, 1, kNoValue},
        {"toolbar check box released outside", [](Recorder *r) { return toolbarButton(r, KRToolbarCheckboxItem); },
         {30, 15}, kFar, kFar, 0, kNoValue},
        // Segments: the middle of the whole control selects the middle segment.
        {"toolbar segments", segmentsItem, {0, 0}, {0, 0}, {0, 0}, 1, 1},
    };
}
}  // namespace

class ControlsActionTableTest : public ControlsTest {};

TEST_F(ControlsActionTableTest, PressDragReleaseGivesTheActionsOfTheTable) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        Ref<NSWindow> window = makeWindow(NSMakeRect(100, 300, 600, 200));
        auto rec = makeRef<Recorder>();
        Built built = c.make(rec.get());
        window->contentView()->addSubview(built.view);
        drain();
        NSPoint press = c.press, drag = c.drag, release = c.release;
        if (std::string(c.name) == "toolbar segments") {
            NSRect b = built.view->bounds();
            press = drag = release = NSMakePoint(NSMidX(b), NSMidY(b));
        }
        pressDragRelease(built.view.get(), press, drag, release);
        EXPECT_EQ(rec->fired, c.actions);
        if (c.actions) {
            EXPECT_EQ(rec->lastSender.get(), built.sender);
        }
        if (!std::isnan(c.value)) {
            EXPECT_NEAR(built.value(), c.value, 1e-3);
        }
        window->close();
    }
}
