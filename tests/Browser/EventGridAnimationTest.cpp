// The drop-hole animation of the events grid: the hole under a drag, the
// return to rest, the drop's three phases with both wraps, the displacement
// at a phase's progress (by hand), and stopping or freeing the grid while
// its clock runs on its own thread.
#include "EventGridTestSupport.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSString.h"

#include <chrono>
#include <string>

using namespace evgrid;

namespace {

double now() { return KRClock::current().now(); }

class EventGridAnimationThreadTest : public EventGridTest {
protected:
    // Four columns of cells 200 x 190 at width 800 and tile 128.
    void grid8() {
        grid->setSizeIncrement(0);
        events(8);
        ASSERT_EQ(grid->columns(), 4);
        ASSERT_EQ(grid->cellSize().width, 200);
    }
    EventViewAnimationPhase *phase(int i) {
        KRAnimation *a = grid->dropAnimation();
        return a ? static_cast<EventViewAnimationPhase *>(a->phaseAtIndex(i)) : nullptr;
    }
    AnimatedGrid *context() { return grid.get(); }
    // The clock's thread runs in real time: the waits count real seconds
    // (the run loops' clock may jump ahead).
    template <class Test>
    bool runUntil(Test &&test, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!test() && std::chrono::steady_clock::now() < deadline)
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, now() + 0.02);
        return test();
    }
    void runFor(double seconds) {
        runUntil([] { return false; }, seconds);
    }
    std::vector<float> endXs(int p) {
        std::vector<float> xs;
        for (const EventViewAnimationObject &o : *phase(p)->objects()) xs.push_back(o.endXOffset);
        return xs;
    }
};

TEST_F(EventGridAnimationThreadTest, TheHoleParts200PointCellsByAHundredEachWay) {
    grid8();
    grid->animateDropHoleAtIndex(2, false);
    ASSERT_NE(grid->dropAnimation(), nullptr);
    ASSERT_EQ(grid->dropAnimation()->phaseCount(), 1);
    EXPECT_FLOAT_EQ(phase(0)->duration(), 0.2f);
    EXPECT_EQ(endXs(0), (std::vector<float>{-100, -100, 100, 100}));
    EXPECT_EQ(grid->lastAnimatedDropHoldIndex(), 2);
    // Started at progress 0: the row is in the map, still in place.
    ASSERT_EQ(grid->displacement().size(), 4u);
    EXPECT_EQ(grid->displacement().at(3).xOffset, 0);
    KRAnimation *first = grid->dropAnimation();
    grid->animateDropHoleAtIndex(2, false);
    EXPECT_EQ(grid->dropAnimation(), first) << "the same index: the hole is there already";
    grid->stopDropHoleAnimation();
}

TEST_F(EventGridAnimationThreadTest, AnotherIndexFirstReturnsTheOpenedCellsToRest) {
    grid8();
    grid->animateDropHoleAtIndex(2, false);
    grid->dropAnimation()->processAnimation(1, context());
    grid->stopDropHoleAnimation();
    EXPECT_EQ(grid->displacement().at(0).xOffset, -100) << "after a hover the hole stays open";
    grid->animateDropHoleAtIndex(1, false);
    ASSERT_EQ(grid->dropAnimation()->phaseCount(), 2);
    EXPECT_FLOAT_EQ(grid->dropAnimation()->totalDuration(), 0.4f);
    const std::vector<EventViewAnimationObject> &rest = *phase(0)->objects();
    ASSERT_EQ(rest.size(), 4u);
    EXPECT_EQ(rest[0].startXOffset, -100);
    EXPECT_EQ(rest[3].startXOffset, 100);
    EXPECT_EQ(rest[3].endXOffset, 0);
    EXPECT_EQ(endXs(1), (std::vector<float>{-100, 100, 100, 100}));
    grid->stopDropHoleAnimation();
    grid->animateDropHoleAtIndex(-1, false);
    ASSERT_EQ(grid->dropAnimation()->phaseCount(), 1) << "the pointer left: back to rest only";
    grid->stopDropHoleAnimation();
}

TEST_F(EventGridAnimationThreadTest, ARowStartWhoseBarEndsThePreviousRowOpensTheHoleThere) {
    grid8();
    grid->setDragMoveTargetRect(NSMakeRect(797, 0, 3, 190));
    grid->animateDropHoleAtIndex(4, false);
    EXPECT_EQ(endXs(0), (std::vector<float>{-100, -100, -100, -100}));
    EXPECT_EQ(phase(0)->objects()->front().cellIndex, 0);
    grid->stopDropHoleAnimation();
    grid->animateDropHoleAtIndex(-1, false);
    grid->stopDropHoleAnimation();
    EXPECT_TRUE(grid->displacement().empty()) << "at rest with no insertion point";
    grid->setDragMoveTargetRect(NSMakeRect(0, 190, 3, 190));
    grid->animateDropHoleAtIndex(4, false);
    ASSERT_EQ(grid->dropAnimation()->phaseCount(), 1);
    EXPECT_EQ(endXs(0), (std::vector<float>{100, 100, 100, 100})) << "the bar before the row's first cell";
    EXPECT_EQ(phase(0)->objects()->front().cellIndex, 4);
    grid->stopDropHoleAnimation();
}

TEST_F(EventGridAnimationThreadTest, ADropFadesTravelsAndFadesInWithBothWraps) {
    grid8();
    // The last event of the first row dropped before the sixth cell: it
    // lands first in the second row, whose first cell goes up.
    grid->setDragSelection({13});
    grid->animateDropHoleAtIndex(5, true);
    ASSERT_EQ(grid->dropAnimation()->phaseCount(), 3);
    EXPECT_FLOAT_EQ(phase(0)->duration(), 0.2f);
    EXPECT_FLOAT_EQ(phase(1)->duration(), 0.4f);
    EXPECT_FLOAT_EQ(phase(2)->duration(), 0.4f);
    EXPECT_FLOAT_EQ(grid->dropAnimation()->totalDuration(), 1.0f);
    EXPECT_EQ(grid->lastAnimatedDropHoldIndex(), -1);
    const auto &fade = *phase(0)->objects();
    ASSERT_EQ(fade.size(), 8u);
    EXPECT_TRUE(fade[3].dragged);
    EXPECT_EQ(fade[3].endAlpha, 0);
    EXPECT_FALSE(fade[4].dragged);
    EXPECT_EQ(fade[4].endAlpha, 1);
    const auto &travel = *phase(1)->objects();
    EXPECT_EQ(travel[3].endXOffset, -600);
    EXPECT_EQ(travel[3].endYOffset, 190);
    EXPECT_EQ(travel[3].wrap, 2) << "to a later row";
    EXPECT_EQ(travel[3].startAlpha, 0);
    EXPECT_EQ(travel[4].endXOffset, 600);
    EXPECT_EQ(travel[4].endYOffset, -190);
    EXPECT_EQ(travel[4].wrap, 1) << "to an earlier row";
    EXPECT_EQ(travel[5].endXOffset, 0);
    EXPECT_EQ(travel[5].wrap, 0);
    const auto &in = *phase(2)->objects();
    EXPECT_EQ(in[3].wrap, 0);
    EXPECT_FALSE(in[3].dragged);
    EXPECT_EQ(in[3].startXOffset, -600);
    EXPECT_EQ(in[3].startAlpha, 0);
    EXPECT_EQ(in[3].endAlpha, 1);

    // Halfway through the travel, by hand: cell 3 (x 600) leaves right,
    // D = (600 - 600) + (800 - 600) = 200; cell 4 (x 0) leaves left,
    // D = (800 - (0 + 600)) + 0 = 200.
    phase(1)->processAnimation(0.5f, context());
    const AnimationAdjustments a3 = grid->displacement().at(3), a4 = grid->displacement().at(4);
    EXPECT_FLOAT_EQ(a3.xOffset, 100);
    EXPECT_TRUE(a3.wrapped);
    EXPECT_FLOAT_EQ(a3.wrapXOffset, -700);
    EXPECT_FLOAT_EQ(a3.wrapYOffset, 190);
    EXPECT_TRUE(a3.dragged);
    EXPECT_FLOAT_EQ(a3.alpha, 0);
    EXPECT_FLOAT_EQ(a4.xOffset, -100);
    EXPECT_FLOAT_EQ(a4.wrapXOffset, 700);
    EXPECT_FLOAT_EQ(a4.wrapYOffset, -190);
    phase(1)->processAnimation(1, context());
    EXPECT_FLOAT_EQ(grid->displacement().at(3).wrapXOffset, -600) << "ends at the new place";
    grid->stopDropHoleAnimation();
}

TEST_F(EventGridAnimationThreadTest, AFirstEventDroppedOnePlaceEarlierLeavesLeftIntoThePreviousRow) {
    grid8();
    grid->setDragSelection({14});
    grid->animateDropHoleAtIndex(3, true);
    const auto &travel = *phase(1)->objects();
    EXPECT_EQ(travel[4].endXOffset, 600);
    EXPECT_EQ(travel[4].endYOffset, -190);
    EXPECT_EQ(travel[4].wrap, 1);
    EXPECT_EQ(travel[3].endXOffset, -600);
    EXPECT_EQ(travel[3].wrap, 2);
    EXPECT_EQ(travel[2].endXOffset, 0);
    grid->stopDropHoleAnimation();
}

TEST_F(EventGridAnimationThreadTest, ADropAtTheEndPutsTheDraggedLast) {
    grid8();
    grid->setDragSelection({10});
    grid->animateDropHoleAtIndex(8, true);
    const auto &travel = *phase(1)->objects();
    EXPECT_EQ(travel[0].endXOffset, 600);
    EXPECT_EQ(travel[0].endYOffset, 190);
    EXPECT_EQ(travel[1].endXOffset, -200) << "cell 1 takes cell 0's place";
    grid->stopDropHoleAnimation();
}

TEST_F(EventGridAnimationThreadTest, ThePhaseDescriptionKeepsItsSpelling) {
    grid8();
    grid->animateDropHoleAtIndex(0, false);
    const std::string text = phase(0)->description()->UTF8String();
    EXPECT_NE(text.find("      Objects: 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("        Cell Index: 3\n        Wrap: 0\n"), std::string::npos) << text;
    const std::string tail = "        End Alhpha: 1\n      >>>\n    >>>\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    grid->stopDropHoleAnimation();
}

TEST_F(EventGridAnimationThreadTest, ADropWithoutAnIndexRunsTheReorderAtOnce) {
    grid8();
    int runs = 0;
    grid->setInvokeAfterAnimation([&runs] { ++runs; });
    grid->animateDropHoleAtIndex(-1, true);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(grid->dropAnimation(), nullptr);
    EXPECT_EQ(grid->dropAnimator(), nullptr);
}

TEST_F(EventGridAnimationThreadTest, ADropRunsItsSecondOnItsOwnThreadAndEndsAtRestBeforeTheReorder) {
    grid8();
    grid->setDragSelection({13});
    int runs = 0;
    bool restBeforeReorder = false;
    KREventView *view = grid.get();
    grid->setInvokeAfterAnimation([&, view] {
        ++runs;
        restBeforeReorder = view->displacement().empty();
    });
    const double start = now();
    grid->animateDropHoleAtIndex(5, true);
    ASSERT_TRUE(runUntil([&] { return runs > 0; }, 5.0));
    EXPECT_GE(now() - start, 0.9);
    EXPECT_TRUE(restBeforeReorder);
    EXPECT_EQ(grid->dropAnimator(), nullptr);
    runFor(0.2);
    EXPECT_EQ(runs, 1);
}

TEST_F(EventGridAnimationThreadTest, StoppingMidDropRunsTheReorderOnceAndLaterStepsChangeNothing) {
    grid8();
    grid->setDragSelection({13});
    int runs = 0;
    grid->setInvokeAfterAnimation([&runs] { ++runs; });
    grid->animateDropHoleAtIndex(5, true);
    grid->stopDropHoleAnimation();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(grid->displacement().empty());
    runFor(0.3);
    EXPECT_TRUE(grid->displacement().empty());
    EXPECT_EQ(runs, 1);
}

TEST_F(EventGridAnimationThreadTest, AGridFreedMidDropIsNeverCalledAgain) {
    grid8();
    grid->setDragSelection({13});
    int runs = 0;
    grid->setInvokeAfterAnimation([&runs] { ++runs; });
    grid->animateDropHoleAtIndex(5, true);
    ASSERT_NE(grid->dropAnimator(), nullptr);
    scroll->setDocumentView(nullptr);
    grid = nullptr;
    runFor(1.2);
    EXPECT_EQ(runs, 0) << "the reorder of a grid that is gone";
}

TEST_F(EventGridAnimationThreadTest, APressWhileCellsGlideEndsTheAnimationAndSelectsNothing) {
    grid8();
    grid->animateDropHoleAtIndex(2, false);
    ASSERT_FALSE(grid->displacement().empty());
    grid->mouseMoved(mouse(NSMouseMoved, NSMakePoint(100, 80), 1).get());
    EXPECT_EQ(grid->lastHoverIndex(), -1) << "no hover while animating";
    grid->mouseDown(mouse(NSLeftMouseDown, NSMakePoint(100, 80), 2).get());
    EXPECT_EQ(grid->dropAnimator(), nullptr);
    EXPECT_TRUE(grid->displacement().empty()) << "back at rest";
    EXPECT_EQ(grid->lastAnimatedDropHoldIndex(), -1);
    EXPECT_FALSE(grid->hasSelection());
    grid->mouseDown(mouse(NSLeftMouseDown, NSMakePoint(100, 80), 3).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{0})) << "the next press selects";
}

}  // namespace
