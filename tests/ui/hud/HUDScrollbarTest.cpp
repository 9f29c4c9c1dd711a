// HUD scrollbar: part geometry moved from the kit's in both orientations,
// 13 points across at any control size, arrows together or apart, the upper
// cap, the knob's three pieces (a knob shorter than its ends draws no
// middle), pressed arrows, and redisplay on every value.
#include "ui/hud/widgets/HUDScrollbar.h"

#include "Canvas.h"
#include "HUDTestSupport.h"

using namespace hudtest;

namespace {

const char *kPieces[] = {"hud_ScrollTrack",          "hud_ScrollTogetherUp", "hud_ScrollTogetherUpPressed",
                         "hud_ScrollApartUp",        "hud_ScrollApartUpPressed", "hud_ScrollDown",
                         "hud_ScrollDownPressed",    "hud_ScrollTogetherTop", "hud_ScrollThumbTop",
                         "hud_ScrollThumbMiddle",    "hud_ScrollThumbBottom"};
// Red tells the piece (10 × its index + 10), green the orientation.
uint32_t pieceWord(int index, bool horizontal) { return argb(255, 10 * index + 10, horizontal ? 200 : 100, 0); }
int pieceAt(const Canvas &c, int x, int y) { return c.alpha(x, y) ? c.red(x, y) / 10 - 1 : -1; }

enum { kTrack, kTogetherUp, kTogetherUpPressed, kApartUp, kApartUpPressed, kDown, kDownPressed, kTop, kThumbTop,
       kThumbMiddle, kThumbBottom };

class HUDScrollbarTest : public ScreenTest {
protected:
    static void SetUpTestSuite() {
        for (int i = 0; i < 11; ++i) {
            // Knob ends 10 long, the cap 4; the rest 13 × 13.
            const CGFloat along = i == kThumbTop || i == kThumbBottom ? 10 : i == kTop ? 4 : 13;
            makeSolidArt(kPieces[i], 13, int(along), pieceWord(i, false));
            makeSolidArt((std::string(kPieces[i]) + "-horiz").c_str(), int(along), 13, pieceWord(i, true));
        }
    }
    static Ref<HUDScrollbar> scroller(NSRect frame, NSScrollArrowPosition arrows, float value, CGFloat proportion) {
        auto s = makeRef<HUDScrollbar>(frame);
        s->setArrowsPosition(arrows);
        s->setFloatValue(value, proportion);
        return s;
    }
};

}  // namespace

TEST_F(HUDScrollbarTest, PartsMoveFromTheKitsGeometry) {
    // The kit's parts of a 100-long scroller, arrows together at the far end,
    // knob proportion 0.3 at value 0: slot 0–74, knob 0–22, decrement arrow
    // 74–87, increment arrow 87–100.
    struct Case {
        NSScrollerPart part;
        NSRect vertical, horizontal;
    } cases[] = {
        {NSScrollerKnob, {{0, 2}, {13, 25}}, {{2, 2}, {25, 13}}},
        {NSScrollerDecrementLine, {{0, 69}, {13, 21}}, {{69, 2}, {21, 13}}},
        {NSScrollerIncrementLine, {{0, 89}, {13, 14}}, {{89, 2}, {14, 13}}},
        {NSScrollerKnobSlot, {{0, 0}, {13, 74}}, {{0, 2}, {74, 13}}},
        {NSScrollerIncrementPage, {{0, 22}, {13, 52}}, {{22, 2}, {52, 13}}},
    };
    auto vertical = scroller(NSMakeRect(0, 0, 13, 100), NSScrollerArrowsMaxEnd, 0, 0.3);
    auto horizontal = scroller(NSMakeRect(0, 0, 100, 13), NSScrollerArrowsMaxEnd, 0, 0.3);
    for (const Case &c : cases) {
        EXPECT_TRUE(sameRect(vertical->rectForPart(c.part), c.vertical)) << "part " << c.part;
        EXPECT_TRUE(sameRect(horizontal->rectForPart(c.part), c.horizontal)) << "part " << c.part;
    }
}

TEST_F(HUDScrollbarTest, EmptyPartsStayEmptyAndASquareScrollerIsHorizontal) {
    auto none = scroller(NSMakeRect(0, 0, 13, 100), NSScrollerArrowsNone, 0, 0.3);
    EXPECT_TRUE(sameRect(none->rectForPart(NSScrollerDecrementLine), NSZeroRect));
    EXPECT_TRUE(sameRect(none->rectForPart(NSScrollerIncrementLine), NSZeroRect));
    EXPECT_FALSE(none->arrowsAreTogether());
    EXPECT_FALSE(makeRef<HUDScrollbar>(NSMakeRect(0, 0, 40, 40))->isVertical());
    EXPECT_TRUE(makeRef<HUDScrollbar>(NSMakeRect(0, 0, 13, 14))->isVertical());
    for (NSControlSize size : {NSRegularControlSize, NSSmallControlSize, NSMiniControlSize})
        EXPECT_EQ(HUDScrollbar::scrollerWidthForControlSize(size), 13);
    EXPECT_EQ(HUDScrollbar::scrollerWidth(), 13);
}

TEST_F(HUDScrollbarTest, ArrowsTogetherOrApart) {
    struct Case {
        NSScrollArrowPosition arrows;
        bool together;
    } cases[] = {{NSScrollerArrowsMaxEnd, true}, {KRScrollerArrowsApart, false}, {NSScrollerArrowsNone, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(scroller(NSMakeRect(0, 0, 13, 100), c.arrows, 0, 0.3)->arrowsAreTogether(), c.together);
        EXPECT_EQ(scroller(NSMakeRect(0, 0, 100, 13), c.arrows, 0, 0.3)->arrowsAreTogether(), c.together);
    }
}

TEST_F(HUDScrollbarTest, VerticalDrawingWithArrowsTogether) {
    auto s = scroller(NSMakeRect(0, 0, 13, 100), NSScrollerArrowsMaxEnd, 0, 0.3);
    // Drawn straight into the canvas, the scroller's y runs with the canvas's.
    Canvas canvas(13, 100);
    s->drawRect(s->bounds());
    auto at = [&](int y) { return pieceAt(canvas, 6, y); };
    EXPECT_EQ(at(0), kTop);  // the cap 0–4 under the knob 2–27
    EXPECT_EQ(at(1), kTop);
    EXPECT_EQ(at(2), kThumbTop);
    EXPECT_EQ(at(11), kThumbTop);
    EXPECT_EQ(at(12), kThumbMiddle);
    EXPECT_EQ(at(16), kThumbMiddle);
    EXPECT_EQ(at(17), kThumbBottom);
    EXPECT_EQ(at(26), kThumbBottom);
    EXPECT_EQ(at(27), kTrack);
    EXPECT_EQ(at(68), kTrack);
    EXPECT_EQ(at(69), kTogetherUp);  // 69–90, drawn after the increment arrow 89–103
    EXPECT_EQ(at(89), kTogetherUp);
    EXPECT_EQ(at(90), kDown);
    EXPECT_EQ(at(99), kDown);
}

TEST_F(HUDScrollbarTest, HorizontalApartArrowsHaveNoCap) {
    auto s = scroller(NSMakeRect(0, 0, 100, 13), KRScrollerArrowsApart, 1, 0.3);
    Canvas canvas(100, 15);
    s->drawRect(s->bounds());
    // Kit: decrement arrow 0–13, slot 13–87, knob 65–87, increment 87–100.
    // Here: decrement −5–16, knob 67–92, increment 89–103, all from y 2.
    auto at = [&](int x) { return pieceAt(canvas, x, 6); };
    EXPECT_EQ(at(0), kApartUp);
    EXPECT_EQ(at(15), kApartUp);
    EXPECT_EQ(at(16), kTrack);
    EXPECT_EQ(at(66), kTrack);
    EXPECT_EQ(at(67), kThumbTop);
    EXPECT_EQ(at(76), kThumbTop);
    EXPECT_EQ(at(77), kThumbMiddle);
    EXPECT_EQ(at(81), kThumbMiddle);
    EXPECT_EQ(at(82), kThumbBottom);
    EXPECT_EQ(at(91), kThumbBottom);
    EXPECT_EQ(at(92), kDown);
    EXPECT_EQ(pieceAt(canvas, 6, 14), kApartUp);  // rows 2–14
    EXPECT_EQ(pieceAt(canvas, 6, 1), -1);
    for (int x = 0; x < 100; ++x) EXPECT_NE(pieceAt(canvas, x, 6), kTop) << x;
}

TEST_F(HUDScrollbarTest, KnobShorterThanItsEndsDrawsNoMiddle) {
    // A 40-long scroller without arrows: the kit's knob is its least, 13,
    // here 16, shorter than its two 10-point ends: the middle would be
    // 16 - 20 = -4 long. Last end 8–17, first end over it at 2–11.
    auto s = scroller(NSMakeRect(0, 0, 13, 40), NSScrollerArrowsNone, 0, 0.01);
    ASSERT_TRUE(sameRect(s->rectForPart(NSScrollerKnob), NSMakeRect(0, 2, 13, 16)));
    Canvas canvas(13, 40);
    s->drawKnob();
    std::vector<int> rows;
    for (int y = 0; y < 20; ++y) rows.push_back(pieceAt(canvas, 6, y));
    const int T = kThumbTop, B = kThumbBottom;
    EXPECT_EQ(rows, (std::vector<int>{-1, -1, T, T, T, T, T, T, T, T, T, T, B, B, B, B, B, B, -1, -1}));
}

TEST_F(HUDScrollbarTest, PressedArrowsUseThePressedArt) {
    struct Case {
        NSScrollArrowPosition arrows;
        NSScrollerArrow arrow;
        bool highlight;
        int row, piece;
    } cases[] = {
        {NSScrollerArrowsMaxEnd, NSScrollerDecrementArrow, true, 75, kTogetherUpPressed},
        {KRScrollerArrowsApart, NSScrollerDecrementArrow, true, 5, kApartUpPressed},
        {KRScrollerArrowsApart, NSScrollerDecrementArrow, false, 5, kApartUp},
        {NSScrollerArrowsMaxEnd, NSScrollerIncrementArrow, true, 95, kDownPressed},
        {NSScrollerArrowsMaxEnd, NSScrollerArrow(7), true, 95, -1},
    };
    for (const Case &c : cases) {
        auto s = scroller(NSMakeRect(0, 0, 13, 100), c.arrows, 0, 0.3);
        Canvas canvas(13, 100);
        s->drawArrow(c.arrow, c.highlight);
        EXPECT_EQ(pieceAt(canvas, 6, c.row), c.piece);
    }
}

TEST_F(HUDScrollbarTest, SettingTheValueRedrawsTheWholeScroller) {
    auto s = scroller(NSMakeRect(0, 0, 13, 100), NSScrollerArrowsMaxEnd, 0, 0.3);
    s->clearInvalidRect();
    s->setDoubleValue(0.5);
    EXPECT_TRUE(sameRect(s->invalidRect(), s->bounds()));
    EXPECT_EQ(s->doubleValue(), 0.5);
}
