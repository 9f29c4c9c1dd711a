// The events grid's vertical scroller: taken over from the scroll view at
// waking, its presses make the frames low-resolution until the release, a
// knob drag goes on to the scroll view (the view moves) and ends with the
// release; spring loading's 0.4 s timer.
#include "EventGridTestSupport.h"

#include "ui/controls/Scrollers.h"

#include "platform/AppKit/KRMouseButtons.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

using namespace evgrid;

namespace {

class EventGridScrollerTest : public EventGridTest {
protected:
    void SetUp() override {
        EventGridTest::SetUp();
        grid->setSizeIncrement(0);
        scroll->setHasVerticalScroller(true);
    }
    SonvoScroller *scroller() const { return kr_cast<SonvoScroller>(scroll->verticalScroller()); }
    NSPoint onScreen(NSView *view, NSPoint p) const {
        return view->window()->convertBaseToScreen(view->convertPointToView(p, nullptr));
    }
};

}  // namespace

TEST_F(EventGridScrollerTest, WakingTakesOverTheScrollerOnce) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "ZentaScrollAnimationEnabled"_ns);
    NSUserDefaults::standardUserDefaults()->setBool(true, "EventScrollOverlay"_ns);
    grid->awakeFromNib();
    SonvoScroller *mine = scroller();
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->target(), grid.get());
    EXPECT_EQ(mine->action(), SEL("scrollAction:"));
    EXPECT_EQ(mine->mouseAnnounceTarget(), grid.get());
    EXPECT_EQ(mine->mouseAnnounceAction(), SEL("scrollAnnounce:"));
    EXPECT_EQ(grid->originalScrollerTarget(), scroll.get()) << "the scroll view took the scroller's actions";
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey("ZentaScrollAnimationEnabled"_ns));
    EXPECT_TRUE(grid->useScrollOverlay());
    grid->hijackVerticalScroller();
    EXPECT_EQ(scroller(), mine) << "a second take-over keeps the scroller";
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("ZentaScrollAnimationEnabled"_ns);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("EventScrollOverlay"_ns);
}

TEST_F(EventGridScrollerTest, APressScrollsInLowResolutionUntilItsRelease) {
    grid->awakeFromNib();
    SonvoScroller *mine = scroller();
    ASSERT_TRUE(mine);
    mine->setMouseDownStarting(true);
    grid->scrollAnnounce(mine);
    EXPECT_TRUE(grid->activeScrolling());
    grid->setInThumbScroll(true);
    mine->setMouseDownStarting(false);
    grid->scrollAnnounce(mine);
    EXPECT_FALSE(grid->activeScrolling());
    EXPECT_FALSE(grid->inThumbScroll()) << "the release ends the knob drag";
}

// 40 events in 4 columns: 10 rows of 190, 1900 points over 478 in sight.
TEST_F(EventGridScrollerTest, DraggingTheKnobMovesTheViewThroughTheScrollView) {
    events(40);
    ASSERT_EQ(grid->frame().size.height, 1900);
    grid->awakeFromNib();
    SonvoScroller *mine = scroller();
    ASSERT_TRUE(mine);
    const NSRect knob = mine->rectForPart(NSScrollerKnob);
    ASSERT_FALSE(NSIsEmptyRect(knob));
    const NSPoint from = onScreen(mine, NSMakePoint(NSMidX(knob), NSMidY(knob)));
    const NSPoint to = onScreen(mine, NSMakePoint(NSMidX(knob), mine->bounds().size.height + 500));
    screen()->mouseDown(from);
    screen()->mouseMove(NSMakePoint(from.x, (from.y + to.y) / 2), true);
    screen()->mouseMove(to, true);
    screen()->mouseUp(to);
    KRVirtualScreen::drain();
    EXPECT_FLOAT_EQ(mine->floatValue(), 1.0f);
    EXPECT_EQ(grid->visibleRect().origin.y, 1900 - 478) << "the scroll view moved the grid to its end";
    EXPECT_FALSE(grid->activeScrolling());
    EXPECT_FALSE(grid->inThumbScroll());
    EXPECT_FALSE(StillDown());
}

TEST_F(EventGridScrollerTest, TheDoubleClickIntervalInTicks) {
    EXPECT_EQ(GetDblTime(), 30u) << "half a second";
}

TEST_F(EventGridScrollerTest, TheSpringTimerBringsTheWindowFrontAndANewPointPutsItOff) {
    events(3);
    auto other = makeRef<NSWindow>(NSMakeRect(0, 0, 200, 200), NSTitledWindowMask, NSBackingStoreBuffered, false);
    other->setReleasedWhenClosed(false);
    other->makeKeyAndOrderFront(nullptr);
    ASSERT_FALSE(main->isKeyWindow());

    grid->bumpSpringTimer(NSMakePoint(10, 10));
    NSTimer *timer = grid->springTimer();
    ASSERT_TRUE(timer);
    const NSTimeInterval first = timer->fireTime();
    EXPECT_NEAR(first - KRClock::current().now(), 0.4, 0.1);
    grid->bumpSpringTimer(NSMakePoint(10, 10));
    EXPECT_EQ(timer->fireTime(), first) << "the same point leaves it";
    grid->bumpSpringTimer(NSMakePoint(30, 10));
    EXPECT_EQ(grid->springTimer(), timer) << "one timer";
    EXPECT_GE(timer->fireTime(), first) << "a new point moves it to 0.4 s from now";

    const NSTimeInterval deadline = NSDate::currentTime() + 10;
    while (grid->springTimer() && NSDate::currentTime() < deadline)
        NSRunLoop::currentRunLoop()->runUntilDate(NSDate::currentTime() + 0.05);
    EXPECT_FALSE(grid->springTimer()) << "fired within the deadline";
    EXPECT_TRUE(main->isKeyWindow());
    EXPECT_EQ(main->firstResponder(), grid.get());
    other->close();
}

// The spring timer is put off on the run loop's clock, not the wall clock:
// under a clock far from the wall's, a new point still moves it to 0.4 s
// from that clock's now.
TEST_F(EventGridScrollerTest, ANewPointPutsTheSpringTimerOffOnTheRunLoopsClock) {
    events(3);
    KRScopedFakeClock clock(1000.0);
    grid->bumpSpringTimer(NSMakePoint(10, 10));
    NSTimer *timer = grid->springTimer();
    ASSERT_TRUE(timer);
    EXPECT_NEAR(timer->fireTime(), 1000.4, 1e-9);
    clock.clock().advance(0.3);
    grid->bumpSpringTimer(NSMakePoint(30, 10));
    EXPECT_NEAR(timer->fireTime(), 1000.7, 1e-9);
    grid->clearSpringTimer();
}

TEST_F(EventGridScrollerTest, ClearingOrFreeingTheGridStopsTheSpringTimer) {
    grid->bumpSpringTimer(NSMakePoint(10, 10));
    Ref<NSTimer> timer = grid->springTimer();
    grid->clearSpringTimer();
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(grid->springTimer());

    grid->bumpSpringTimer(NSMakePoint(10, 10));
    timer = grid->springTimer();
    scroll->setDocumentView(nullptr);
    grid = nullptr;
    EXPECT_FALSE(timer->isValid()) << "a freed grid leaves no timer to fire on it";
}
