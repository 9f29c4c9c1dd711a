// Sliders, steppers, segmented controls, matrices and the pop-up button's
// item list: geometry computed by hand, edge values, and the named hooks a
// subclass overrides.
#include "KitTestSupport.h"

#include "platform/AppKit/KRKitDrawing.h"

#include <cmath>

using namespace krtest;

namespace {
// Snaps past a free-slide limit to the limit or the maximum, whichever is
// nearer (ties to the maximum), as the program's size slider does.
class SnappingSliderCell : public NSSliderCell {
public:
    double limit = 200;
    double closestTickMarkValueToValue(double v) const override {
        if (v <= limit) return v;
        return (maxValue() + limit) * 0.5 > v ? limit : maxValue();
    }
};

class SnappingSlider : public NSSlider {
public:
    using NSSlider::NSSlider;
    Ref<NSCell> makeCell() const override { return makeRef<SnappingSliderCell>(); }
};
}  // namespace

class ValueControlsTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 300, 400, 200));
        recorder = makeRef<ActionRecorder>();
    }
    void add(NSControl *control) {
        control->setTarget(recorder.get());
        control->setAction(SEL("fire:"));
        window->contentView()->addSubview(Ref<NSView>(control));
        drain();
    }
    NSPoint at(NSView *view, CGFloat x, CGFloat y) {
        return window->convertBaseToScreen(view->convertPointToView(NSMakePoint(x, y), nullptr));
    }
    Ref<NSWindow> window;
    Ref<ActionRecorder> recorder;
};

TEST_F(ValueControlsTest, TickMarksSpreadOverTheKnobsRunAndSnap) {
    auto s = makeRef<NSSlider>(NSMakeRect(20, 20, 100, 21));
    s->setMaxValue(100);
    s->setKnobThickness(14);
    s->setNumberOfTickMarks(5);
    struct { double in, out; } snaps[] = {{30, 25}, {37.5, 50}, {12.4, 0}, {150, 100}, {-10, 0}};
    for (auto c : snaps) EXPECT_EQ(s->closestTickMarkValueToValue(c.in), c.out) << c.in;
    EXPECT_EQ(s->tickMarkValueAtIndex(3), 75);
    s->setNumberOfTickMarks(3);
    add(s.get());
    // The knob's centre runs from 7 to 93: marks at 7, 50, 93.
    EXPECT_EQ(s->rectOfTickMarkAtIndex(0).origin.x, 7);
    EXPECT_EQ(s->rectOfTickMarkAtIndex(1).origin.x, 50);
    EXPECT_EQ(s->rectOfTickMarkAtIndex(2).origin.x, 93);
    EXPECT_TRUE(NSIsEmptyRect(s->rectOfTickMarkAtIndex(3)));
    EXPECT_EQ(s->indexOfTickMarkAtPoint(NSMakePoint(60, 3)), 1);
    s->setNumberOfTickMarks(1);
    EXPECT_EQ(s->tickMarkValueAtIndex(0), 50);
}

TEST_F(ValueControlsTest, TickValuesOnlyDragsGoThroughTheHook) {
    auto s = makeRef<SnappingSlider>(NSMakeRect(20, 20, 414, 21));
    s->setMaxValue(400);
    s->setKnobThickness(14);
    s->setAllowsTickMarkValuesOnly(true);
    add(s.get());
    window->setFrame(NSMakeRect(0, 300, 500, 200), true);
    drain();
    // Knob run 7..407, 1 point per unit: x = value + 7.
    struct { double x, value; } drags[] = {{290 + 7, 200}, {300 + 7, 400}, {150 + 7, 150}};
    for (auto d : drags) {
        mScreen->mouseDown(at(s.get(), static_cast<CGFloat>(d.x), 10));
        mScreen->mouseUp(at(s.get(), static_cast<CGFloat>(d.x), 10));
        drain();
        EXPECT_NEAR(s->doubleValue(), d.value, 1e-4) << d.x;
    }
}

TEST_F(ValueControlsTest, EmptyRangeAndZeroWidthPutTheKnobAtTheStart) {
    auto s = makeRef<NSSlider>(NSMakeRect(20, 20, 100, 21));
    s->setMinValue(5);
    s->setMaxValue(5);
    s->setDoubleValue(9);
    EXPECT_EQ(s->doubleValue(), 5);
    add(s.get());
    NSRect knob = s->sliderCell()->knobRectFlipped(false);
    EXPECT_EQ(knob.origin.x, 0);
    EXPECT_EQ(s->sliderCell()->valueAtPoint(NSMakePoint(80, 5)), 5);
    s->setFrameSize(NSMakeSize(0, 21));
    s->sliderCell()->setTrackFrame(s->bounds());
    knob = s->sliderCell()->knobRectFlipped(false);
    EXPECT_TRUE(std::isfinite(knob.origin.x));
    s->setMaxValue(10);
    s->setDoubleValue(NAN);
    EXPECT_EQ(s->doubleValue(), 5) << "no NaN value";
}

TEST_F(ValueControlsTest, VerticalSliderAndArrowKeys) {
    auto s = makeRef<NSSlider>(NSMakeRect(20, 20, 21, 100));
    s->setMaxValue(100);
    s->setKnobThickness(14);
    add(s.get());
    EXPECT_TRUE(s->isVertical());
    NSPoint p = at(s.get(), 10, 75);
    mScreen->mouseDown(p);
    mScreen->mouseUp(p);
    drain();
    EXPECT_NEAR(s->doubleValue(), (75.0 - 7) / 86 * 100, 1e-4);
    window->makeFirstResponder(s.get());
    s->setDoubleValue(50);
    mScreen->key("\xEF\x9C\x80");  // Up
    drain();
    EXPECT_NEAR(s->doubleValue(), 60, 1e-9);
}

TEST_F(ValueControlsTest, StepperStopsOrWrapsAtItsEnds) {
    auto s = makeRef<NSStepper>(NSMakeRect(20, 20, 15, 22));
    s->setMaxValue(10);
    s->setIncrement(4);
    s->setValueWraps(false);
    s->setAutorepeat(false);
    add(s.get());
    NSPoint up = at(s.get(), 7, 16), down = at(s.get(), 7, 5);
    for (int i = 0; i < 3; ++i) mScreen->click(up);
    drain();
    EXPECT_EQ(s->doubleValue(), 10) << "4, 8, then held at the maximum";
    EXPECT_EQ(recorder->fired, 3);
    s->setValueWraps(true);
    mScreen->click(up);
    drain();
    EXPECT_EQ(s->doubleValue(), 0);
    mScreen->click(down);
    drain();
    EXPECT_EQ(s->doubleValue(), 10);
}

TEST_F(ValueControlsTest, SegmentsShareTheWidthAndFollowTheirTrackingMode) {
    auto s = makeRef<NSSegmentedControl>(NSMakeRect(20, 20, 90, 24));
    s->setSegmentCount(3);
    s->setWidth(40, 0);
    add(s.get());
    NSSegmentedCell *c = s->segmentedCell();
    EXPECT_EQ(c->rectForSegment(1, s->bounds()).origin.x, 40);
    EXPECT_EQ(c->rectForSegment(1, s->bounds()).size.width, 25);
    EXPECT_EQ(c->segmentAtPoint(NSMakePoint(80, 5), s->bounds()), 2);
    c->setTrackingMode(NSSegmentSwitchTrackingSelectAny);
    mScreen->click(at(s.get(), 10, 12));
    mScreen->click(at(s.get(), 80, 12));
    drain();
    EXPECT_TRUE(s->isSelectedForSegment(0));
    EXPECT_TRUE(s->isSelectedForSegment(2));
    mScreen->click(at(s.get(), 10, 12));
    drain();
    EXPECT_FALSE(s->isSelectedForSegment(0));
    c->setTrackingMode(NSSegmentSwitchTrackingMomentary);
    bool selectedDuringAction = false;
    recorder->onFire = [&] { selectedDuringAction = s->isSelectedForSegment(1); };
    mScreen->click(at(s.get(), 50, 12));
    drain();
    EXPECT_TRUE(selectedDuringAction);
    EXPECT_FALSE(s->isSelectedForSegment(1));
    s->setEnabled(false, 1);
    mScreen->click(at(s.get(), 50, 12));
    drain();
    EXPECT_EQ(recorder->fired, 4) << "a disabled segment takes no click";
}

TEST_F(ValueControlsTest, MatrixCellsRowsAndRadioSelection) {
    auto prototype = makeRef<NSButtonCell>();
    prototype->setButtonType(NSRadioButton);
    auto m = makeRef<NSMatrix>(NSMakeRect(20, 20, 200, 60), NSRadioModeMatrix, prototype, 2, 2);
    m->setCellSize(NSMakeSize(60, 20));
    m->setIntercellSpacing(NSMakeSize(4, 2));
    add(m.get());
    EXPECT_EQ(m->selectedRow(), 0) << "a radio matrix starts with a selection";
    for (NSInteger i = 0; i < 4; ++i) m->cellAtRow(i / 2, i % 2)->setTag(10 + i);
    EXPECT_TRUE(NSEqualRects(m->cellFrameAtRow(1, 1), NSMakeRect(64, 22, 60, 20)));
    NSInteger row = -1, column = -1;
    EXPECT_TRUE(m->getRow(&row, &column, NSMakePoint(70, 30)));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
    EXPECT_FALSE(m->getRow(&row, &column, NSMakePoint(62, 30))) << "in the spacing";
    EXPECT_TRUE(m->selectCellWithTag(13));
    EXPECT_EQ(m->selectedCell()->tag(), 13);
    EXPECT_EQ(m->cellAtRow(0, 0)->state(), NSOffState);
    m->deselectAllCells();
    EXPECT_EQ(m->selectedRow(), 1) << "a radio matrix keeps one selected";
    m->setAllowsEmptySelection(true);
    m->deselectAllCells();
    EXPECT_EQ(m->selectedCell(), nullptr);
    NSCell *kept = m->cellAtRow(0, 1);
    m->renewRows(3, 2);
    EXPECT_EQ(m->cellAtRow(0, 1), kept);
    EXPECT_EQ(m->cellWithTag(12), m->cellAtRow(1, 0));
    EXPECT_NE(m->cellAtRow(2, 1), nullptr);
}

TEST_F(ValueControlsTest, PopUpItemListAndTitles) {
    auto p = makeRef<NSPopUpButton>(NSMakeRect(20, 20, 120, 22));
    p->addItemsWithTitles(NSArray::arrayWithObjects("A"_ns, "B"_ns, "A"_ns));
    EXPECT_EQ(p->numberOfItems(), 2) << "one item per title";
    EXPECT_TRUE(p->itemTitleAtIndex(1)->isEqualToString("A"_ns)) << "a title added again moves to the end";
    p->itemAtIndex(1)->setTag(7);
    p->itemAtIndex(1)->setRepresentedObject("bee"_ns);
    EXPECT_TRUE(p->selectItemWithTag(7));
    EXPECT_EQ(p->indexOfSelectedItem(), 1);
    EXPECT_EQ(p->indexOfItemWithRepresentedObject("bee"_ns), 1);
    EXPECT_EQ(p->integerValue(), 1);
    p->setTitle("C"_ns);
    EXPECT_EQ(p->indexOfSelectedItem(), 2) << "setTitle adds and selects";
    p->removeItemAtIndex(2);
    EXPECT_EQ(p->indexOfSelectedItem(), 0);
    p->setIntegerValue(1);
    EXPECT_TRUE(p->titleOfSelectedItem()->isEqualToString("A"_ns));
    p->popUpCell()->setAltersStateOfSelectedItem(false);
    EXPECT_EQ(p->itemAtIndex(1)->state(), NSOffState);
    p->removeAllItems();
    EXPECT_EQ(p->selectedItem(), nullptr);
    EXPECT_EQ(p->indexOfSelectedItem(), -1);
    p->cell()->setControlSize(NSSmallControlSize);
    p->sizeToFit();
    EXPECT_EQ(p->frame().size.height, 19);
    EXPECT_EQ(p->font()->pointSize(), 11);
    p->setPullsDown(true);
    p->setTitle("Menu"_ns);
    EXPECT_TRUE(p->itemAtIndex(0)->title()->isEqualToString("Menu"_ns));
}

TEST_F(ValueControlsTest, PullDownMadeByTheInitialiserKeepsASubclassesCell) {
    class OwnCell : public NSPopUpButtonCell {};
    class OwnPopUp : public NSPopUpButton {
    public:
        using NSPopUpButton::NSPopUpButton;
        Ref<NSCell> makeCell() const override { return makeRef<OwnCell>(); }
    };
    auto p = makeRef<OwnPopUp>(NSMakeRect(20, 20, 120, 22), true);
    EXPECT_TRUE(p->pullsDown());
    EXPECT_NE(dynamic_cast<OwnCell *>(p->cell()), nullptr);
}

TEST_F(ValueControlsTest, HeldStepperRepeatsAfterHalfASecond) {
    auto s = makeRef<NSStepper>(NSMakeRect(20, 20, 15, 22));
    add(s.get());
    NSPoint up = at(s.get(), 7, 16);
    mScreen->mouseDown(up);
    // Steps run while the stepper waits for the button to go up.
    mScreen->script([&] {
        mClock.clock().advance(0.55);  // the first repeat, at 0.5 s
        return true;
    });
    mScreen->script([&] { return s->doubleValue() >= 2; });
    mScreen->script([&] {
        mClock.clock().advance(0.1);  // then every tenth of a second
        return true;
    });
    mScreen->script([&] { return s->doubleValue() >= 3; });
    mScreen->script([&] {
        mScreen->mouseUp(up);
        return true;
    });
    drain();
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    EXPECT_EQ(s->doubleValue(), 3);
    EXPECT_EQ(recorder->fired, 3);
}

// The date picker: its text in its own zone, steps of the selected field by
// the stepper and the arrow keys (calendar arithmetic: January 31 plus a
// month is February 28), its range, and no action for a set date.
TEST_F(ValueControlsTest, DatePickerStepsTheSelectedFieldInItsZone) {
    auto p = makeRef<NSDatePicker>(NSMakeRect(20, 20, 180, 22));
    add(p.get());
    p->setTimeZone(NSTimeZone::timeZoneWithName("Europe/Berlin"_ns));
    // 2009-01-31 22:30:00 UTC is 23:30 in Berlin.
    const NSTimeInterval jan31 = 255133800;
    p->setDateValue(NSDate::dateWithTimeIntervalSinceReferenceDate(jan31));
    drain();
    EXPECT_EQ(p->datePickerCell()->text()->UTF8String(), std::string("2009-01-31 23:30:00"));
    EXPECT_EQ(recorder->fired, 0) << "a set date sends nothing";
    // A click on the month field (characters 5 and 6 of the text) selects
    // it; the stepper's upper half adds one.
    const Ref<NSString> text = p->datePickerCell()->text();
    const CGFloat perChar = kr::look::textSize(text, p->font()).width / CGFloat(text->length());
    mScreen->click(at(p.get(), 3 + 6 * perChar, 11));
    drain();
    ASSERT_EQ(p->datePickerCell()->fields()[p->datePickerCell()->selectedField()], KRDateField::Month);
    mScreen->click(at(p.get(), 172, 16));
    drain();
    EXPECT_EQ(p->datePickerCell()->text()->UTF8String(), std::string("2009-02-28 23:30:00"));
    EXPECT_EQ(recorder->fired, 1);
    // Right moves to the day; Down takes one away.
    mScreen->key("\uF703");
    mScreen->key("\uF701");
    drain();
    EXPECT_EQ(p->datePickerCell()->text()->UTF8String(), std::string("2009-02-27 23:30:00"));
    EXPECT_EQ(recorder->fired, 2);
    // The range holds the date; a NaN date keeps it.
    p->setMaxDate(NSDate::dateWithTimeIntervalSinceReferenceDate(jan31));
    EXPECT_EQ(p->dateValue()->timeIntervalSinceReferenceDate(), jan31);
    p->setDateValue(NSDate::dateWithTimeIntervalSinceReferenceDate(std::nan("")));
    EXPECT_EQ(p->dateValue()->timeIntervalSinceReferenceDate(), jan31);
    // Beyond the calendar's years 1 to 9999 the date is held at their ends.
    p->setMaxDate(nullptr);
    p->setTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
    p->setDateValue(NSDate::dateWithTimeIntervalSinceReferenceDate(1e300));
    EXPECT_EQ(p->datePickerCell()->text()->UTF8String(), std::string("9999-12-31 23:59:59"));
    p->setDateValue(NSDate::dateWithTimeIntervalSinceReferenceDate(-1e300));
    EXPECT_EQ(p->datePickerCell()->text()->UTF8String(), std::string("0001-01-01 00:00:00"));
    p->setEnabled(false);
    mScreen->click(at(p.get(), 172, 5));
    drain();
    EXPECT_EQ(recorder->fired, 2) << "a disabled picker takes no input";
}
