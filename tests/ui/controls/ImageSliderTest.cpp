// The image slider: knob placement and values by hand computation, the
// drag's down, value and up actions, the grab offset, options and the second
// knob, and a range or track of zero width.
#include "ControlsTestSupport.h"

#include "ui/controls/ImageSlider.h"

#include <cmath>

using namespace controlstest;

namespace {
Ref<NSImage> blank(CGFloat w, CGFloat h) { return NSImage::imageWithSize(NSMakeSize(w, h)); }

// Range 0..100, track {10, 0, 204, 20}, a 20 x 10 knob.
Ref<ImageSlider> standardSlider(NSRect frame = NSMakeRect(0, 0, 300, 40)) {
    auto s = makeRef<ImageSlider>(frame);
    s->setKnob(blank(20, 10));
    s->setTrackRect(NSMakeRect(10, 0, 204, 20));
    s->setCurrentValue(50);  // measured with the knob rect's zero width
    s->setCurrentValue(50);  // and now with the knob's own
    return s;
}
}  // namespace

using ImageSliderTest = ControlsTest;

TEST_F(ImageSliderTest, KnobPlacementFollowsTheHandComputedFormula) {
    auto s = makeRef<ImageSlider>(NSMakeRect(0, 0, 300, 40));
    s->setKnob(blank(20, 10));
    s->setTrackRect(NSMakeRect(10, 0, 204, 20));
    // The first placement measures with the knob rect's old (zero) width.
    s->setCurrentValue(50);
    EXPECT_FLOAT_EQ(s->knobRect().origin.x, 112);
    s->setCurrentValue(50);
    // floorf(0.5 * 200 - 10 + 2 + 10) = 102; y = floorf(10 + 0 - 5 + 1) = 6.
    EXPECT_FLOAT_EQ(s->knobRect().origin.x, 102);
    EXPECT_FLOAT_EQ(s->knobRect().origin.y, 6);
    EXPECT_FLOAT_EQ(s->knobRect().size.width, 20);
    struct { float in, stored; } clamps[] = {{150, 100}, {-5, 0}, {0, 0}, {100, 100}, {33, 33}};
    for (auto c : clamps) {
        s->setCurrentValue(c.in);
        EXPECT_FLOAT_EQ(s->floatValue(), c.stored) << c.in;
    }
    s->setKnobOffset(3);
    s->setCurrentValue(0);
    EXPECT_FLOAT_EQ(s->knobRect().origin.x, floorf(0 - 10 + 2 + 10) + 3);
}

TEST_F(ImageSliderTest, WholeNumbersRoundHalfUp) {
    auto s = standardSlider();
    s->setWholeNumbersOnly(true);
    // x for a value v on track {10, 204}: 10 + v / 100 * 204.
    struct { float value, expected; } rows[] = {{33.4f, 33}, {33.5f, 34}, {0.4f, 0}, {99.6f, 100}};
    for (auto r : rows) {
        float x = 10 + r.value / 100 * 204;
        EXPECT_FLOAT_EQ(s->_valueForTrackPoint(x), r.expected) << r.value;
    }
    s->setWholeNumbersOnly(false);
    EXPECT_NEAR(s->_valueForTrackPoint(10 + 33.4f / 100 * 204), 33.4f, 1e-4);
}

TEST_F(ImageSliderTest, ZeroRangeOrZeroTrackPutsTheKnobAtTheStart) {
    auto s = standardSlider();
    s->setMinValue(40);
    s->setMaxValue(40);
    s->setCurrentValue(40);
    // The fraction is 0: floorf(0 - 10 + 2 + 10) = 2.
    EXPECT_FLOAT_EQ(s->knobRect().origin.x, 2);
    EXPECT_TRUE(std::isfinite(s->_valueForTrackPoint(50)));
    s->setMinValue(0);
    s->setMaxValue(100);
    s->setTrackRect(NSMakeRect(10, 0, 0, 20));
    EXPECT_FLOAT_EQ(s->_valueForTrackPoint(10), 0) << "a zero-wide track maps every point to the minimum";
    EXPECT_FLOAT_EQ(s->_valueForTrackPoint(90), 0);
    s->setSecondSliderTrackRect(NSMakeRect(0, 20, 100, 10));
    s->setSecondSliderMinValue(7);
    s->setSecondSliderMaxValue(7);
    s->setCurrentValueForSecondSlider(7);
    EXPECT_FLOAT_EQ(s->secondSliderKnobRect().origin.x, 0);
}

TEST_F(ImageSliderTest, DragSendsDownValuesAndUpAndKeepsTheGrabOffset) {
    auto window = makeWindow();
    auto rec = makeRef<Recorder>();
    auto s = standardSlider();
    s->setTarget(rec.get());
    s->setAction(SEL("fire:"));
    s->setMouseDownAction(SEL("down:"));
    s->setMouseUpAction(SEL("up:"));
    window->contentView()->addSubview(s);
    drain();
    // Knob {102, 6, 20, 10}, centre x 112. Grab 3 right of the centre and
    // move 20.4 points right: the centre goes to 132.4 -> value (132.4 - 10) / 204 * 100.
    pressDragRelease(s.get(), NSMakePoint(115, 10), NSMakePoint(135.4, 10), NSMakePoint(135.4, 10));
    ASSERT_EQ(rec->order.front(), "down");
    EXPECT_EQ(rec->order.back(), "up");
    EXPECT_EQ(rec->downs, 1);
    EXPECT_EQ(rec->ups, 1);
    EXPECT_EQ(rec->fired, 2) << "one value action per moved position (press, drag; the release is at the same x)";
    EXPECT_NEAR(s->floatValue(), (132.4f - 10) / 204 * 100, 1e-3);
    EXPECT_FALSE(s->isChanging());
    ASSERT_FALSE(rec->values.empty());
}

TEST_F(ImageSliderTest, NonContinuousSendsOneValueAfterTheRelease) {
    auto window = makeWindow();
    auto rec = makeRef<Recorder>();
    auto s = standardSlider();
    s->setIsContinuous(false);
    s->setTarget(rec.get());
    s->setAction(SEL("fire:"));
    s->setMouseDownAction(SEL("down:"));
    s->setMouseUpAction(SEL("up:"));
    window->contentView()->addSubview(s);
    drain();
    pressDragRelease(s.get(), NSMakePoint(40, 10), NSMakePoint(80, 10), NSMakePoint(90, 10));
    EXPECT_EQ((std::vector<std::string>{"fire", "up"}), rec->order) << "no down action when not continuous";
}

TEST_F(ImageSliderTest, OptionsAndTheSecondKnob) {
    auto window = makeWindow();
    auto rec = makeRef<Recorder>();
    auto s = standardSlider();
    s->setTarget(rec.get());
    s->setAction(SEL("fire:"));
    s->setOptionOneAction(SEL("other:"));
    s->setOptionOneRect(NSMakeRect(250, 0, 20, 20));
    s->setSecondSliderAction(SEL("down:"));
    s->setSecondSliderTrackRect(NSMakeRect(10, 22, 100, 10));
    s->setCurrentValueForSecondSlider(50);
    window->contentView()->addSubview(s);
    drain();
    pressDragRelease(s.get(), NSMakePoint(255, 5), NSMakePoint(255, 5), NSMakePoint(255, 5));
    EXPECT_EQ(rec->others, 1) << "option one";
    pressDragRelease(s.get(), NSMakePoint(280, 5), NSMakePoint(280, 5), NSMakePoint(280, 5));
    EXPECT_EQ(rec->order.size(), 1u) << "right of option one's x: ignored";
    // 60 points left of the second track, within its height: the second knob.
    pressDragRelease(s.get(), NSMakePoint(5, 25), NSMakePoint(5, 25), NSMakePoint(5, 25));
    EXPECT_GE(rec->downs, 1);
    EXPECT_EQ(rec->fired, 0);
    EXPECT_FLOAT_EQ(s->floatValueForSecondSlider(), 0) << "clamped at the second minimum";
}

TEST_F(ImageSliderTest, DrawsBackgroundKnobAndOptionInPlace) {
    auto window = makeWindow();
    window->setBackgroundColor(NSColor::whiteColor());
    auto fill = [](CGFloat w, CGFloat h, Ref<NSColor> c) {
        auto image = NSImage::imageWithSize(NSMakeSize(w, h));
        image->lockFocus();
        c->set();
        NSRectFill(NSMakeRect(0, 0, w, h));
        image->unlockFocus();
        return image;
    };
    auto s = makeRef<ImageSlider>(NSMakeRect(10, 10, 300, 40));
    s->setBackground(fill(300, 40, NSColor::redColor()));
    s->setKnob(fill(20, 10, NSColor::blueColor()));
    s->setOptionOneOnImage(fill(10, 10, NSColor::greenColor()), fill(10, 10, NSColor::blackColor()));
    s->setOptionOneRect(NSMakeRect(280, 20, 10, 10));
    s->setTrackRect(NSMakeRect(10, 0, 204, 20));
    s->setCurrentValue(50);
    s->setCurrentValue(50);  // knob {102, 6, 20, 10}
    window->contentView()->addSubview(s);
    drain();
    auto rgb = [&](CGFloat x, CGFloat y) {
        auto p = pixel(s.get(), NSMakePoint(x + 0.5f, y + 0.5f));
        return std::vector<int>{p[1], p[2], p[3]};
    };
    EXPECT_EQ(rgb(112, 11), (std::vector<int>{0, 0, 255})) << "the knob";
    EXPECT_EQ(rgb(101, 11), (std::vector<int>{255, 0, 0})) << "left of it: the background";
    EXPECT_EQ(rgb(122, 11), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(rgb(285, 25), (std::vector<int>{0, 0, 0})) << "option one off";
    s->setOptionOneOn(true);
    s->setNeedsDisplay(true);
    drain();
    EXPECT_EQ(rgb(285, 25), (std::vector<int>{0, 255, 0})) << "option one on";
}
