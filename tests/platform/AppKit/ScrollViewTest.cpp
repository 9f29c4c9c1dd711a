// Scroll views: the size arithmetic, the layout, the wheel (line and precise
// deltas), the scroller's parts and knob, autoscroll.
#include "KitTestSupport.h"

using namespace krtest;

namespace {

// A flipped document of a given size.
class Document : public NSView {
    KR_DECLARE_CLASS(Document, NSView)
public:
    Document() = default;
    explicit Document(NSRect frame) : NSView(frame) {}
    bool isFlipped() const override { return true; }
};
KR_DEFINE_CLASS(Document, NSView)

// Counts the rects it is asked to draw.
class Neighbour : public NSView {
    KR_DECLARE_CLASS(Neighbour, NSView)
public:
    Neighbour() = default;
    explicit Neighbour(NSRect frame) : NSView(frame) {}
    std::vector<NSRect> drawn;
    void drawRect(NSRect r) override { drawn.push_back(r); }
};
KR_DEFINE_CLASS(Neighbour, NSView)

}  // namespace

class ScrollViewTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 100, 400, 300));
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 215, 100));
        scroll->setHasVerticalScroller(true);
        scroll->setVerticalLineScroll(10);
        scroll->setDocumentView(makeRef<Document>(NSMakeRect(0, 0, 200, 1000)));
        window->contentView()->addSubview(scroll);
        window->display();
    }
    CGFloat top() const { return scroll->contentView()->bounds().origin.y; }
    NSPoint screenPoint(NSView *view, NSPoint p) {
        return window->convertBaseToScreen(view->convertPointToView(p, nullptr));
    }
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
};

TEST_F(ScrollViewTest, SizeClassMethodsAddScrollersAndBorders) {
    struct Case {
        bool h, v;
        NSBorderType border;
        NSSize frame;  // for a content size of 100 x 50, by hand
    } cases[] = {
        {false, false, NSNoBorder, {100, 50}},  {true, false, NSNoBorder, {100, 65}},
        {false, true, NSLineBorder, {117, 52}}, {true, true, NSBezelBorder, {117, 67}},
        {true, true, NSGrooveBorder, {119, 69}},
    };
    for (const Case &c : cases) {
        NSSize frame = NSScrollView::frameSizeForContentSize(NSMakeSize(100, 50), c.h, c.v, c.border);
        EXPECT_EQ(frame, c.frame) << c.border << c.h << c.v;
        EXPECT_EQ(NSScrollView::contentSizeForFrameSize(frame, c.h, c.v, c.border), NSMakeSize(100, 50));
    }
    EXPECT_EQ(NSScrollView::contentSizeForFrameSize(NSMakeSize(10, 10), true, true, NSGrooveBorder), NSZeroSize);
}

TEST_F(ScrollViewTest, TileLaysOutClipViewScrollersAndBorder) {
    EXPECT_EQ(scroll->contentView()->frame(), NSMakeRect(0, 0, 200, 100));
    EXPECT_EQ(scroll->verticalScroller()->frame(), NSMakeRect(200, 0, 15, 100));
    scroll->setBorderType(NSLineBorder);
    EXPECT_EQ(scroll->contentView()->frame(), NSMakeRect(1, 1, 198, 98));
    EXPECT_EQ(scroll->verticalScroller()->frame(), NSMakeRect(199, 1, 15, 98));
    scroll->setHasHorizontalScroller(true);
    EXPECT_EQ(scroll->contentView()->frame(), NSMakeRect(1, 1, 198, 83));
    EXPECT_EQ(scroll->horizontalScroller()->frame(), NSMakeRect(1, 84, 198, 15));
    scroll->setAutohidesScrollers(true);  // 200 wide does not fit beside the vertical scroller: both stay
    EXPECT_FALSE(scroll->horizontalScroller()->isHidden());
    EXPECT_EQ(scroll->contentView()->frame(), NSMakeRect(1, 1, 198, 83));
    scroll->documentView()->setFrameSize(NSMakeSize(100, 50));
    scroll->tile();
    EXPECT_TRUE(scroll->verticalScroller()->isHidden());
    EXPECT_TRUE(scroll->horizontalScroller()->isHidden());
    EXPECT_EQ(scroll->contentView()->frame(), NSMakeRect(1, 1, 213, 98));
}

// Autohiding, the scroller follows the document's size as it changes: gone
// while the document fits the 215 x 100 view, back (and the clip view 15
// narrower) once it is longer again.
TEST_F(ScrollViewTest, AnAutohidingScrollerFollowsTheDocumentsSize) {
    scroll->setAutohidesScrollers(true);
    ASSERT_FALSE(scroll->verticalScroller()->isHidden());
    scroll->documentView()->setFrameSize(NSMakeSize(200, 80));
    EXPECT_TRUE(scroll->verticalScroller()->isHidden());
    EXPECT_EQ(scroll->contentView()->frame().size, NSMakeSize(215, 100));
    scroll->documentView()->setFrameSize(NSMakeSize(200, 400));
    EXPECT_FALSE(scroll->verticalScroller()->isHidden());
    EXPECT_EQ(scroll->contentView()->frame().size, NSMakeSize(200, 100));
}

TEST_F(ScrollViewTest, WheelScrollsByLinesOrPointsAndStopsAtTheEnds) {
    NSPoint inside = KRVirtualScreen::screenCenterOfView(scroll.get());
    mScreen->scroll(inside, 0, -3);
    drain();
    EXPECT_EQ(top(), 30);
    EXPECT_FLOAT_EQ(scroll->verticalScroller()->floatValue(), 30.0f / 900);
    EXPECT_FLOAT_EQ(scroll->verticalScroller()->knobProportion(), 0.1f);
    NSPoint base = window->convertScreenToBase(inside);
    NSApp->postEvent(NSEvent::preciseScrollWheelEventWithLocation(base, 0, 0, window->windowNumber(), 0, -7.5f), false);
    drain();
    EXPECT_EQ(top(), 37.5f);
    mScreen->scroll(inside, 0, -1000);
    drain();
    EXPECT_EQ(top(), 900);
    EXPECT_EQ(scroll->verticalScroller()->floatValue(), 1.0f);
    mScreen->scroll(inside, 0, 1000);
    drain();
    EXPECT_EQ(top(), 0);
}

TEST_F(ScrollViewTest, ScrollerArrowsPagesAndKnobMoveTheClipView) {
    NSScroller *scroller = scroll->verticalScroller();
    NSRect down = scroller->rectForPart(NSScrollerIncrementLine);
    ASSERT_FALSE(NSIsEmptyRect(down));
    EXPECT_EQ(down, NSMakeRect(0, 85, 15, 15));  // the arrows sit together at the far end
    EXPECT_EQ(scroller->rectForPart(NSScrollerDecrementLine), NSMakeRect(0, 70, 15, 15));
    mScreen->click(screenPoint(scroller, NSMakePoint(7, 92)));
    drain();
    EXPECT_EQ(top(), 10) << "one line";
    NSRect page = scroller->rectForPart(NSScrollerIncrementPage);
    ASSERT_FALSE(NSIsEmptyRect(page));
    mScreen->click(screenPoint(scroller, NSMakePoint(7, NSMaxY(page) - 1)));
    drain();
    EXPECT_EQ(top(), 10 + 90) << "a page keeps the page scroll amount in view";
    NSRect knob = scroller->rectForPart(NSScrollerKnob);
    mScreen->mouseDown(screenPoint(scroller, NSMakePoint(7, NSMidY(knob))));
    mScreen->mouseMove(screenPoint(scroller, NSMakePoint(7, 500)), true);
    mScreen->mouseUp(screenPoint(scroller, NSMakePoint(7, 500)));
    drain();
    EXPECT_EQ(top(), 900) << "knob dragged past the end";
    EXPECT_EQ(scroller->hitPart(), NSScrollerKnob);
}

TEST_F(ScrollViewTest, ScrollerWithoutRoomHasNoKnobAndNoNaN) {
    auto scroller = makeRef<NSScroller>(NSMakeRect(0, 0, 15, 40));
    scroller->setFloatValue(std::nanf(""), 2);
    EXPECT_EQ(scroller->floatValue(), 0.0f);
    EXPECT_EQ(scroller->knobProportion(), 1);
    EXPECT_TRUE(NSIsEmptyRect(scroller->rectForPart(NSScrollerKnob)));
    EXPECT_EQ(scroller->usableParts(), NSNoScrollerParts) << "40 points hold no arrows and knob";
    scroll->documentView()->setFrameSize(NSMakeSize(200, 50));
    EXPECT_EQ(scroll->verticalScroller()->floatValue(), 0.0f);
    EXPECT_EQ(scroll->verticalScroller()->knobProportion(), 1);
    EXPECT_EQ(NSScroller::scrollerWidthForControlSize(NSSmallControlSize), 11);
}

TEST_F(ScrollViewTest, AutoscrollFollowsAPointerOutsideTheClipView) {
    NSClipView *clip = scroll->contentView();
    NSPoint below = clip->convertPointToView(NSMakePoint(50, 130), nullptr);  // 30 below the bottom edge
    auto drag = NSEvent::mouseEventWithType(NSLeftMouseDragged, below, 0, 0, window->windowNumber(), nullptr, 0, 0, 1);
    EXPECT_TRUE(clip->autoscroll(drag.get()));
    EXPECT_EQ(top(), 30);
    NSPoint inside = clip->convertPointToView(NSMakePoint(50, NSMidY(clip->bounds())), nullptr);
    auto still = NSEvent::mouseEventWithType(NSLeftMouseDragged, inside, 0, 0, window->windowNumber(), nullptr, 0, 0, 1);
    EXPECT_FALSE(clip->autoscroll(still.get()));
    EXPECT_EQ(scroll->documentVisibleRect(), NSMakeRect(0, 30, 200, 100));
}

// The clip view tells of each change of its bounds once asked to, and of none otherwise.
TEST_F(ScrollViewTest, BoundsChangesArePostedOnlyWhenAskedFor) {
    NSClipView *clip = scroll->contentView();
    std::vector<NSPoint> seen;
    id observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSViewBoundsDidChangeNotification.str(), nullptr, [&](NSNotification *n) {
            if (n->object().get() == static_cast<NSObject *>(clip)) seen.push_back(clip->bounds().origin);
        });
    EXPECT_FALSE(clip->postsBoundsChangedNotifications());
    clip->scrollToPoint(NSMakePoint(0, 100));
    EXPECT_TRUE(seen.empty());
    clip->setPostsBoundsChangedNotifications(true);
    clip->scrollToPoint(NSMakePoint(0, 250));
    clip->scrollToPoint(NSMakePoint(0, 250));  // no change, no notice
    clip->setBoundsOrigin(NSMakePoint(0, 300));
    EXPECT_EQ(seen, (std::vector<NSPoint>{{0, 250}, {0, 300}}));
    clip->setPostsBoundsChangedNotifications(false);
    clip->scrollToPoint(NSMakePoint(0, 0));
    EXPECT_EQ(seen.size(), 2u);
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
}

// A page scrolled, and the document then marked whole to be drawn again at
// rest, mark only what the scroll view shows: the views above and beside it
// are not drawn again.
TEST_F(ScrollViewTest, AScrollMarksOnlyTheScrollViewsArea) {
    auto above = makeRef<Neighbour>(NSMakeRect(0, 150, 215, 100));
    auto beside = makeRef<Neighbour>(NSMakeRect(250, 0, 100, 100));
    window->contentView()->addSubview(above);
    window->contentView()->addSubview(beside);
    window->display();
    above->drawn.clear();
    beside->drawn.clear();
    scroll->contentView()->scrollToPoint(NSMakePoint(0, 500));
    scroll->documentView()->setNeedsDisplay(true);
    const NSRect area = scroll->convertRectToView(scroll->bounds(), nullptr);
    EXPECT_TRUE(NSContainsRect(area, window->dirtyRect())) << NSStringFromRect(window->dirtyRect())->UTF8String();
    window->displayIfNeeded();
    EXPECT_TRUE(above->drawn.empty());
    EXPECT_TRUE(beside->drawn.empty());
}

// A view its superviews clip away entirely (a collapsed pane's) marks nothing.
TEST_F(ScrollViewTest, AViewClippedAwayMarksNothing) {
    auto pane = makeRef<NSView>(NSMakeRect(250, 0, 0, 100));
    auto inside = makeRef<Neighbour>(NSMakeRect(0, 40, 20, 20));
    pane->addSubview(inside);
    window->contentView()->addSubview(pane);
    window->display();
    inside->setNeedsDisplay(true);
    EXPECT_FALSE(window->viewsNeedDisplay()) << NSStringFromRect(window->dirtyRect())->UTF8String();
}
