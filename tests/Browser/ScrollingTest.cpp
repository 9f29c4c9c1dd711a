// The photo grid's scrolling: one wheel notch is one row, the eased
// animation's timing (500 points take 195 ms with ramps of 65 ms), queued
// and redirected targets, clamping, floored and deferred positions, sticky
// headers, and the scroller the grid takes over. Row breaks are set by hand:
// rows every 135 points, the content 2835 high, a visible height of 400.
#include "Browser/grid/PhotoViewer.h"

#include "tests/fixtures/VirtualScreenSession.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/Scrollers.h"
#include "ui/hud/widgets/StickyHeader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

const float kRow = 135, kContent = 2835, kVisible = 400;

class ScrollingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.begin("grid-scrolling", NSMakeSize(1280, 800)));
        // The grid reads its scrolling settings; start from their registered values.
        for (const char *key : {"LineSpeedAnimationFactor", "PageSpeedAnimationFactor", "ScrollAnimationFrameRate",
                                "ScrollAnimation", "ScrollOverlay"})
            NSUserDefaults::standardUserDefaults()->removeObjectForKey(NSString::stringWithUTF8String(key));
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 600, kVisible), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 600, kVisible));
        window->contentView()->addSubview(scroll);
        grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, 600, kContent));
        scroll->setDocumentView(grid);
        for (int k = 0; k <= 20; ++k) grid->mRowBreaks.emplace(k * kRow, uint32_t(k * 5));
        grid->mRowBreaks.emplace(kContent, 104u);  // the content's bottom -> the last cell
        grid->setCellCount(105);
        window->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        grid->finishScrollAnimate();
        scroll->setDocumentView(nullptr);
        grid = nullptr;
        scroll = nullptr;
        window->close();
        window = nullptr;
        session.finish(nullptr);
    }
    float top() const { return grid->visibleRect().origin.y; }
    // Moves the fake clock to `t` seconds after the animation's start and
    // lets its timer fire.
    void at(double t) {
        clock.clock().advance(grid->mScrollAnimateStartTime + t - clock.now());
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, clock.now());
    }
    void wheel(CGFloat dx, CGFloat dy) {
        session.screen->scroll(KRVirtualScreen::screenCenterOfView(scroll.get()), dx, dy);
        KRVirtualScreen::drain();
    }
    fixtures::VirtualScreenSession session;
    KRScopedFakeClock clock;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<PhotoViewer> grid;
};

}  // namespace

TEST_F(ScrollingTest, EachWheelNotchMovesOneRow) {
    struct Case { CGFloat dx, dy; float top; } cases[] = {
        {0, -1, 5},     // the second row's bottom (405) comes to the view's bottom
        {0, -1, 140},   // one row more
        {0, -10, 275},  // a big notch is still one row
        {1, 0, 275},    // sideways: nothing
        {0, 1, 270},    // up: the row above the top
        {0, 3, 135},
    };
    for (const auto &c : cases) {
        wheel(c.dx, c.dy);
        EXPECT_FLOAT_EQ(top(), c.top) << c.dx << "," << c.dy;
    }
    EXPECT_TRUE(grid->mLastScrollWasWheel);
}

TEST_F(ScrollingTest, WheelAtTheEndsLandsOnTheFirstAndLastBreaks) {
    grid->scrollPoint(NSMakePoint(0, kContent - kVisible));
    wheel(0, -1);
    EXPECT_FLOAT_EQ(top(), kContent - kVisible) << "the largest break minus the visible height";
    grid->scrollPoint(NSMakePoint(0, 0));
    wheel(0, 1);
    EXPECT_FLOAT_EQ(top(), 0) << "the first break";
}

TEST_F(ScrollingTest, RowBreaksAboveAndBelowAPoint) {
    struct Case { float y; bool below; float expected; } cases[] = {
        {0, true, 0}, {1, true, 135}, {135, true, 135}, {5000, true, kContent},
        {134, false, 0}, {135, false, 135}, {-10, false, 0}, {5000, false, kContent},
    };
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(grid->findRowBreakRelativeTo(NSMakePoint(0, c.y), c.below), c.expected) << c.y << c.below;
    grid->setCellCount(0);
    EXPECT_FLOAT_EQ(grid->findRowBreakRelativeTo(NSMakePoint(0, 300), true), 0) << "no cells";
}

TEST_F(ScrollingTest, DurationsFollowTheLogarithmOfTheDistance) {
    // trunc(factor x |ln(d / 2 + 1) + 1|) milliseconds, worked by hand.
    struct Case { float distance, factor; double ms; } cases[] = {
        {500, 30, 195}, {100, 30, 147}, {2, 30, 50}, {500, 60, 391},
        {500, 0, 195}, {500, -5, 195}, {500, std::numeric_limits<float>::quiet_NaN(), 195},
        {0, 30, 0}, {std::numeric_limits<float>::quiet_NaN(), 30, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PhotoViewer::scrollAnimationDuration(c.distance, c.factor), c.ms) << c.distance << " " << c.factor;
}

TEST_F(ScrollingTest, FiveHundredPointsTake195MsWithRampsOf65) {
    grid->animateScrollAbsolute(500);
    ASSERT_TRUE(grid->isScrollAnimating());
    EXPECT_DOUBLE_EQ(grid->mScrollAnimateDuration, 0.195);
    EXPECT_DOUBLE_EQ(grid->mRampDuration, 0.065);
    EXPECT_NEAR(grid->mRampDistance, 500.0 / 3, 1e-3);
    // Half the ease-in: (1 - cos(pi / 4)) / 3 of 500 = 48.8; at 100 ms, in the
    // steady middle: (1 + 35 / 65) / 3 of 500 = 256.4.
    struct Frame { double t; float top; } frames[] = {{0.0325, 48}, {0.1, 256}, {0.2, 500}};
    for (const auto &f : frames) {
        at(f.t);
        EXPECT_FLOAT_EQ(top(), f.top) << f.t;
    }
    EXPECT_FALSE(grid->isScrollAnimating());
}

TEST_F(ScrollingTest, NonPositiveFactorsAndFrameRatesTakeTheirDefaults) {
    NSUserDefaults::standardUserDefaults()->setFloat(0, NSSTR("PageSpeedAnimationFactor"));
    grid->mAnimationFrameRate = 0;
    grid->animateScrollAbsolute(500);
    ASSERT_TRUE(grid->isScrollAnimating());
    EXPECT_FLOAT_EQ(grid->mPageSpeedFactor, 60);
    EXPECT_FLOAT_EQ(grid->mLineSpeedFactor, 30);
    EXPECT_DOUBLE_EQ(grid->mScrollAnimateDuration, 0.195);
    EXPECT_NEAR(grid->mScrollAnimateTimer->timeInterval(), 1.0 / 60, 1e-9);
    at(0.3);
    EXPECT_FLOAT_EQ(top(), 500);
}

TEST_F(ScrollingTest, TargetsBeyondTheEndsAreClamped) {
    grid->mUseScrollAnimation = false;
    grid->animateScrollAbsolute(-50);
    EXPECT_FLOAT_EQ(top(), 0);
    grid->animateScrollAbsolute(5000);
    EXPECT_FLOAT_EQ(top(), kContent - kVisible);
    grid->animateScrollAbsolute(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(top(), kContent - kVisible) << "no number, no scroll";
    grid->animateScrollDelta(-135);
    EXPECT_FLOAT_EQ(top(), kContent - kVisible - 135);
    EXPECT_FALSE(grid->isScrollAnimating()) << "with the animation off every scroll jumps";
}

TEST_F(ScrollingTest, ANewTargetRedirectsThenQueues) {
    grid->animateScrollAbsolute(500);
    at(0.05);
    grid->animateScrollAbsolute(800);  // the first leg's target: redirected, duration rescaled
    EXPECT_FLOAT_EQ(grid->mScrollAnimateFinish.y, 800);
    EXPECT_NEAR(grid->mScrollAnimateDuration, 0.195 * 800 / 500, 1e-9);
    EXPECT_TRUE(grid->mForceHUD);
    at(0.06);
    grid->animateScrollAbsolute(1000);  // still heading down: queued
    EXPECT_FLOAT_EQ(grid->mScrollAnimateFinish.y, 800);
    EXPECT_FLOAT_EQ(grid->mScrollAnimateFinalFinish.y, 1000);
    at(1.0);
    EXPECT_FALSE(grid->isScrollAnimating());
    EXPECT_FLOAT_EQ(top(), 1000) << "the queued target is jumped to at the end";
    EXPECT_FALSE(grid->mForceHUD);
}

TEST_F(ScrollingTest, FinishingEndsAtTheTarget) {
    grid->animateScrollDelta(300);
    ASSERT_TRUE(grid->isScrollAnimating());
    grid->finishScrollAnimate();
    EXPECT_FALSE(grid->isScrollAnimating());
    EXPECT_FLOAT_EQ(top(), 300);
}

TEST_F(ScrollingTest, PointsAreFlooredAndDeferredWhileFlushingIsOff) {
    grid->scrollPoint(NSMakePoint(0, 10.7f));
    EXPECT_FLOAT_EQ(top(), 10);
    grid->scrollPoint(NSMakePoint(0, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FLOAT_EQ(top(), 10) << "no number never reaches the view";
    window->disableFlushWindow();
    grid->scrollPoint(NSMakePoint(0, 300.9f));
    EXPECT_FLOAT_EQ(top(), 10);
    EXPECT_TRUE(grid->_haveDeferredScrollPoint);
    EXPECT_FLOAT_EQ(grid->_deferredScrollPoint.y, 300);
    window->enableFlushWindow();
    NSRect adjusted = grid->adjustScroll(NSMakeRect(0, 99.5, 600, kVisible));
    EXPECT_FLOAT_EQ(adjusted.origin.y, 99);
}

TEST_F(ScrollingTest, HeadersStickParkAndReturn) {
    auto header = makeRef<StickyHeader>(NSMakeRect(0, 100, 600, 20));
    header->setMinY(100);
    header->setMaxY(400);
    grid->addSubview(header);
    grid->_stickyHeaders->addHeader(header, 7);
    struct Case { float top, y; } cases[] = {
        {50, 100}, {100, 100}, {250, 250}, {400, 400}, {410, 400}, {420, 400}, {421, 100}, {1000, 100},
    };
    for (const auto &c : cases) {
        grid->scrollPoint(NSMakePoint(0, c.top));
        EXPECT_FLOAT_EQ(header->frame().origin.y, c.y) << c.top;
    }
}

TEST_F(ScrollingTest, MotionIsAChangeOfTheDrawnPosition) {
    grid->mLastScrollPosition = 40;
    EXPECT_FALSE(grid->isScrolled(NSMakeRect(0, 40, 600, kVisible)));
    EXPECT_TRUE(grid->isScrolled(NSMakeRect(0, 41, 600, kVisible)));
    EXPECT_TRUE(grid->mgViewState & kPVScrolling);
    grid->mForceHighResDraw = true;
    EXPECT_FALSE(grid->isScrolled(NSMakeRect(0, 41, 600, kVisible)));
    EXPECT_FALSE(grid->mgViewState & kPVScrolling);
}

TEST_F(ScrollingTest, TheGridTakesTheScrollerOverOnce) {
    scroll->setHasVerticalScroller(true);
    NSObject *original = scroll->verticalScroller()->target();
    grid->hijackVerticalScroller();
    auto *mine = kr_cast<FullScreenScroller>(scroll->verticalScroller());
    ASSERT_TRUE(mine);
    EXPECT_EQ(grid->myScroller(), mine);
    EXPECT_EQ(mine->fsScrollerStyle(), 1);
    EXPECT_EQ(mine->target(), static_cast<NSObject *>(grid.get()));
    EXPECT_EQ(mine->action(), SEL("decoupledScroll:"));
    EXPECT_EQ(mine->mouseAnnounceTarget(), static_cast<NSObject *>(grid.get()));
    EXPECT_EQ(mine->mouseAnnounceAction(), SEL("decoupledScrollAnnounce:"));
    EXPECT_EQ(grid->mOriginalScrollerTarget.get(), original);
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey(NSSTR("ZentaScrollAnimationEnabled")));
    grid->hijackVerticalScroller();
    EXPECT_EQ(scroll->verticalScroller(), mine) << "taken over once";
}

TEST_F(ScrollingTest, ClickingTheDownArrowScrollsOneRowAndAnnouncesTheEnd) {
    scroll->setHasVerticalScroller(true);
    grid->hijackVerticalScroller();
    grid->mUseScrollAnimation = false;
    auto *mine = grid->myScroller();
    ASSERT_TRUE(mine);
    NSRect arrow = mine->rectForPart(NSScrollerIncrementLine);
    ASSERT_FALSE(NSIsEmptyRect(arrow));
    NSPoint p = mine->window()->convertBaseToScreen(
        mine->convertPointToView(NSMakePoint(NSMidX(arrow), NSMidY(arrow)), nullptr));
    session.screen->click(p);
    KRVirtualScreen::drain();
    EXPECT_FLOAT_EQ(top(), 5) << "the next row comes fully into view";
    EXPECT_FALSE(grid->mInLinePageScroll) << "cleared when the mouse-up is announced";
    EXPECT_FALSE(grid->mLastScrollWasWheel);
}

TEST_F(ScrollingTest, TheBackfillDrawsFullQualityOnlyAfterALowResolutionPass) {
    struct Case { bool drewLowRes; float size; bool wheel; uint32_t motion; bool force, drewAfter; } cases[] = {
        {false, 180, false, 0, false, false},                // nothing was drawn fast
        {true, 400, false, 0, false, false},                 // above 360: nothing to backfill
        {true, 180, false, 0, true, false},                  // the whole view again
        {true, 250, true, 0, false, false},                  // after the wheel: by groups of cells
        {true, 180, false, kPVBackfillPending, false, true}, // still in motion: wait
    };
    for (const auto &c : cases) {
        grid->mDrewLowRes = c.drewLowRes;
        grid->mThumbWidth = grid->mThumbHeight = c.size;
        grid->mLastScrollWasWheel = c.wheel;
        grid->mForceHighResDraw = false;
        grid->mgViewState = (grid->mgViewState & ~uint32_t(kPVMotionMask)) | c.motion | kPVScrolling | kPVFrameChanged;
        grid->mHiResScrollTimer = NSTimer::timerWithTimeInterval(10, false, [](NSTimer *) {});
        grid->scrollingStopped(nullptr);
        EXPECT_EQ(grid->mForceHighResDraw, c.force) << c.size << c.wheel;
        EXPECT_EQ(grid->mDrewLowRes, c.drewAfter) << c.size << c.wheel;
        EXPECT_FALSE(grid->mgViewState & (kPVScrolling | kPVFrameChanged));
        EXPECT_EQ(grid->mHiResScrollTimer, nullptr);
    }
}

TEST_F(ScrollingTest, EndingALiveResizeCentresTheAnchor) {
    // Cells of a real layout: 180-point boxes, five to a row of 600.
    grid->mRowBreaks.clear();
    grid->setCellCount(0);
    for (int i = 0; i < 60; ++i) {
        ViewStruct cell;
        cell.kind = kViewStructPhoto;
        cell.aspect = 4.0f / 3;
        cell.inverseAspect = 0.75f;
        cell.ordinal = uint32_t(i);
        grid->msPhotos.push_back(cell);
    }
    grid->setCellCount(60);
    grid->mgViewState |= kPVAlignToGrid;
    grid->mThumbWidth = grid->mThumbHeight = 180;
    grid->mgViewState |= kPVLiveResize;
    grid->mCenterZoomIndex = 30;
    grid->scrollingStopped(nullptr);
    EXPECT_FALSE(grid->mgViewState & (kPVLiveResize | kPVScrolling));
    EXPECT_EQ(grid->mCenterZoomIndex, kNoCell);
    EXPECT_TRUE(grid->mForceHighResDraw);
    NSRect anchor = grid->msPhotos[30].imageRect;
    NSRect visible = grid->visibleRect();
    EXPECT_NEAR(NSMidY(anchor) - visible.origin.y, kVisible / 2, 1.0) << "the anchor's centre at half the height";
}

TEST_F(ScrollingTest, ScrollerPartsLandOnRowBreaks) {
    scroll->setHasVerticalScroller(true);
    grid->hijackVerticalScroller();
    grid->mUseScrollAnimation = false;
    auto *mine = grid->myScroller();
    ASSERT_TRUE(mine);
    // Worked by hand from the breaks every 135 points and a height of 400.
    struct Case { NSScrollerPart part; float top; } cases[] = {
        {NSScrollerIncrementPage, 275},  // the break at or above 0 + 800 - 1 (675), less 400
        {NSScrollerIncrementLine, 410},  // the first break at or below 275 + 401 (810), less 400
        {NSScrollerDecrementLine, 405},  // the break at or above 409
        {NSScrollerDecrementPage, 135},  // the first break at or below 405 - 399
    };
    for (const auto &c : cases) {
        NSRect r = mine->rectForPart(c.part);
        ASSERT_FALSE(NSIsEmptyRect(r)) << c.part;
        session.screen->click(mine->window()->convertBaseToScreen(
            mine->convertPointToView(NSMakePoint(NSMidX(r), NSMidY(r)), nullptr)));
        KRVirtualScreen::drain();
        EXPECT_FLOAT_EQ(top(), c.top) << c.part;
    }
}

TEST_F(ScrollingTest, MotionDrawsTheCellsOpaque) {
    grid->mLastScrollPosition = 40;
    grid->msAlpha = 0.5f;
    EXPECT_FALSE(grid->isScrolled(NSMakeRect(0, 40, 600, kVisible)));
    EXPECT_FLOAT_EQ(grid->msAlpha, 0.5f) << "at rest the alpha is left alone";
    EXPECT_TRUE(grid->isScrolled(NSMakeRect(0, 300, 600, kVisible)));
    EXPECT_FLOAT_EQ(grid->msAlpha, 1.0f);
}

TEST_F(ScrollingTest, DraggingTheKnobAsksForThePlaceWithoutMovingTheView) {
    scroll->setHasVerticalScroller(true);
    grid->hijackVerticalScroller();
    auto *mine = grid->myScroller();
    ASSERT_TRUE(mine);
    NSRect knob = mine->rectForPart(NSScrollerKnob);
    ASSERT_FALSE(NSIsEmptyRect(knob));
    auto onScreen = [&](NSPoint p) { return mine->window()->convertBaseToScreen(mine->convertPointToView(p, nullptr)); };
    NSPoint from = onScreen(NSMakePoint(NSMidX(knob), NSMidY(knob)));
    // Far past the slot's end: the knob stops at the bottom (value 1).
    NSPoint to = onScreen(NSMakePoint(NSMidX(knob), mine->bounds().size.height + 500));
    session.screen->mouseDown(from);
    session.screen->mouseMove(NSMakePoint(from.x, (from.y + to.y) / 2), true);
    session.screen->mouseMove(to, true);
    session.screen->mouseUp(to);
    KRVirtualScreen::drain();
    EXPECT_FLOAT_EQ(mine->floatValue(), 1.0f);
    // (bounds 2835 - content 400) x 1, the content width floored.
    NSRect want = NSMakeRect(0, 2435, std::floor(scroll->contentSize().width), kVisible);
    EXPECT_EQ(grid->mLatestNewVisible, want);
    EXPECT_FLOAT_EQ(top(), 0) << "without a library no thumbnails arrive, so the view stays";
    EXPECT_FALSE(grid->mOverlayFromThumb) << "no album, no overlay";
    EXPECT_FALSE(grid->mInThumbScroll) << "cleared when the mouse-up is announced";
    EXPECT_EQ(grid->mBackgroundThumbDataArrayPunt, 2) << "results asked for during the drag are dropped";
}

TEST_F(ScrollingTest, TheScrollerStyleFollowsTheBackground) {
    // Green above 0.5: the light art (2), else the dark art (1).
    struct Case { float grey; int32_t style; } cases[] = {{1.0f, 2}, {0.51f, 2}, {0.5f, 1}, {0.2f, 1}};
    for (const auto &c : cases) {
        scroll->setHasVerticalScroller(true);
        grid->mOriginalScrollerTarget = static_cast<NSObject *>(nullptr);
        grid->setMyScroller(nullptr);
        grid->msBackgroundColor = NSColor::colorWithCalibratedRed(c.grey, c.grey, c.grey, 1);
        grid->hijackVerticalScroller();
        ASSERT_TRUE(grid->myScroller());
        EXPECT_EQ(grid->myScroller()->fsScrollerStyle(), c.style) << c.grey;
    }
    // A later change of the background switches the installed scroller.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(NSSTR("BackgroundColors"));
    grid->loadPreferences(nullptr);  // white when none is stored
    EXPECT_EQ(grid->myScroller()->fsScrollerStyle(), 2);
}

TEST_F(ScrollingTest, ClearingTheDropFeedback) {
    grid->mThumbWidth = 100;
    grid->setCellCount(3);
    grid->msPhotos[1].frameRect = NSMakeRect(300, 1200, 100, 100);
    grid->msPhotos[2].frameRect = NSMakeRect(450, 1400, 100, 100);
    for (auto &cell : grid->msPhotos) cell.state = kViewStateSelected | kViewStateDropTarget | kViewStateHovered;
    UnsignedLongSet selection, temporary;
    for (uint32_t i : {0u, 1u, 2u}) selection.add(i);
    for (uint32_t i : {1u, 2u, kNoCell}) temporary.add(i);
    grid->mCurrentSelection = &selection;
    grid->mTemporaryRollSelection = &temporary;
    grid->mInsertionRect = NSMakeRect(200, 1000, 4, 100);
    grid->mCurrentDragIndex = 1;
    grid->mInsertionOnStack = true;
    grid->setNeedsDisplay(false);
    grid->resetOffset();
    // The insertion bar widened by a thumbnail each side (100, 1000)-(304, 1100),
    // cells 1 and 2 grown by 2: (298, 1198)-(402, 1302), (448, 1398)-(552, 1502).
    EXPECT_EQ(grid->invalidRect(), NSMakeRect(100, 1000, 452, 502));
    EXPECT_EQ(grid->mInsertionRect, NSZeroRect);
    EXPECT_EQ(grid->mCurrentDragIndex, kNoCell);
    EXPECT_TRUE(temporary.isEmpty());
    EXPECT_EQ(selection.values(), std::set<uint32_t>{0u});
    EXPECT_EQ(grid->msPhotos[0].state, kViewStateSelected | kViewStateDropTarget | kViewStateHovered);
    EXPECT_EQ(grid->msPhotos[1].state, kViewStateHovered);
    EXPECT_EQ(grid->msPhotos[2].state, kViewStateHovered);
    grid->mCurrentSelection = nullptr;
    grid->mTemporaryRollSelection = nullptr;
}

TEST_F(ScrollingTest, WheelBackfillGoesByCellsWhereTheRestingDrawReadsThumbnailFiles) {
    // The resting draw type: 4 above 128 up to 360, 3 from 65 to 128.
    struct Case { float size; bool force; } cases[] = {{128, true}, {129, false}, {199, false}, {360, false}};
    for (const auto &c : cases) {
        grid->mDrewLowRes = true;
        grid->mThumbWidth = grid->mThumbHeight = c.size;
        grid->mLastScrollWasWheel = true;
        grid->mForceHighResDraw = false;
        grid->mgViewState &= ~uint32_t(kPVMotionMask);
        grid->scrollingStopped(nullptr);
        EXPECT_EQ(grid->mForceHighResDraw, c.force) << c.size;
        EXPECT_FALSE(grid->mDrewLowRes) << c.size;
    }
}

TEST_F(ScrollingTest, EndingALiveResizeRunsTheBackfillAndFreesTheScroller) {
    scroll->setHasVerticalScroller(true);
    grid->hijackVerticalScroller();
    ASSERT_TRUE(grid->myScroller());
    grid->myScroller()->setDisableSetFloat(true);
    grid->mRowBreaks.clear();
    grid->setCellCount(0);
    for (int i = 0; i < 60; ++i) {
        ViewStruct cell;
        cell.kind = kViewStructPhoto;
        cell.aspect = 4.0f / 3;
        cell.inverseAspect = 0.75f;
        cell.ordinal = uint32_t(i);
        grid->msPhotos.push_back(cell);
    }
    grid->setCellCount(60);
    grid->mgViewState |= kPVAlignToGrid | kPVLiveResize;
    grid->mThumbWidth = grid->mThumbHeight = 180;
    grid->mCenterZoomIndex = 30;
    grid->viewDidEndLiveResize();
    EXPECT_FALSE(grid->mgViewState & (kPVLiveResize | kPVScrolling));
    EXPECT_EQ(grid->mCenterZoomIndex, kNoCell);
    EXPECT_TRUE(grid->mForceHighResDraw) << "the backfill's full-quality redraw";
    EXPECT_FALSE(grid->myScroller()->disableSetFloat());
    NSRect anchor = grid->msPhotos[30].imageRect;
    EXPECT_NEAR(NSMidY(anchor) - top(), kVisible / 2, 1.0) << "the anchor's centre at half the height";
}

TEST_F(ScrollingTest, WithScrollAnimationOffInTheDefaultsEveryScrollJumps) {
    NSUserDefaults *defaults = NSUserDefaults::standardUserDefaults().get();
    defaults->setBool(false, NSSTR("ScrollAnimation"));
    defaults->setFloat(30, NSSTR("ScrollAnimationFrameRate"));
    grid->loadPreferences(nullptr);
    defaults->removeObjectForKey(NSSTR("ScrollAnimation"));
    defaults->removeObjectForKey(NSSTR("ScrollAnimationFrameRate"));
    EXPECT_FALSE(grid->mUseScrollAnimation);
    EXPECT_FLOAT_EQ(grid->mAnimationFrameRate, 30);
    // The preferences' layout switches relaid the cells: back to the fixture's height.
    grid->NSView::setFrame(NSMakeRect(0, 0, 600, kContent));
    grid->animateScrollAbsolute(270);
    EXPECT_FALSE(grid->isScrollAnimating());
    EXPECT_FLOAT_EQ(top(), 270);
}
