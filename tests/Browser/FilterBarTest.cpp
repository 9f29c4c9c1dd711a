// The filter bar: its criteria as loaded, sliding the strip in above a view
// inside a split view and out again, and the strip's height limits, by the
// delegate's answers and by a divider drag injected on the virtual screen.
#include "Browser/views/FilterController.h"

#include "tests/fixtures/VirtualScreenSession.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class FilterBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        ASSERT_TRUE(session.begin("filter-bar", NSMakeSize(1280, 800)));
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 800, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->makeKeyAndOrderFront(nullptr);
        owner = makeRef<NSView>(NSMakeRect(0, 0, 800, 600));
        window->contentView()->addSubview(owner);
        std::vector<NSClass *> generic{FilterCriteriaModel::classObject()};
        bar = FilterController::initWithCurrentAlbum(nullptr, nullptr, &generic);
    }
    void TearDown() override {
        bar = nullptr;
        owner = nullptr;
        KRVirtualScreen::drain();
        window = nullptr;
        session.finish(nullptr);
    }
    fixtures::VirtualScreenSession session;
    Ref<NSWindow> window;
    Ref<NSView> owner;
    Ref<FilterController> bar;
};

TEST_F(FilterBarTest, GivenCriteriaAreLoadedInOrderAndTheFirstIsActive) {
    ASSERT_EQ(bar->filterCriteriaKeys().size(), 1u);
    EXPECT_EQ(bar->activeCriteriaViewKey()->UTF8String(), "GenericFilterCriteriaKey");
    EXPECT_EQ(bar->activeModel()->name()->UTF8String(), "Generic");
    std::vector<NSClass *> several{RatingFilterCriteriaModel::classObject(), DateFilterCriteriaModel::classObject()};
    auto two = FilterController::initWithCurrentAlbum(nullptr, nullptr, &several);
    ASSERT_EQ(two->filterCriteriaKeys().size(), 2u);
    EXPECT_EQ(two->filterCriteriaKeys()[0]->UTF8String(), "RatiingFilterCriteriaKey");
    EXPECT_EQ(two->activeModel()->name()->UTF8String(), "Rating");
    EXPECT_NE(kr_cast<RatingFilterCriteriaView>(two->activeView()), nullptr);
    EXPECT_EQ(two->filtersForCurrentState()->count(), 0u);
    // A key outside the table gets the generic view.
    EXPECT_EQ(two->viewForKey(NSSTR("NoSuchKey"))->getClass(), FilterCriteriaView::classObject());
}

TEST_F(FilterBarTest, InstallingPutsTheStripAboveTheViewAndUninstallingPutsItBack) {
    ASSERT_TRUE(bar->installAboveView(owner.get()));
    EXPECT_TRUE(bar->isInstalled());
    NSSplitView *split = bar->splitView();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->superview(), window->contentView());
    EXPECT_EQ(owner->superview(), split);
    EXPECT_TRUE(NSEqualRects(split->frame(), NSMakeRect(0, 0, 800, 600)));
    // The generic criterion's view is 100 high, so is the strip; then 20 % of
    // the height less the divider goes to the strip.
    FilterView *strip = bar->filterView();
    ASSERT_EQ(strip->superview(), split);
    const CGFloat stripHeight = std::floor((1 - 0.8f) * (600 - split->dividerThickness()));
    EXPECT_EQ(strip->frame().size.height, stripHeight);
    EXPECT_EQ(owner->frame().size.height, 600 - split->dividerThickness() - stripHeight);

    // A second install changes nothing.
    EXPECT_FALSE(bar->installAboveView(owner.get()));
    EXPECT_EQ(owner->superview(), split);

    bar->uninstall();
    EXPECT_FALSE(bar->isInstalled());
    EXPECT_EQ(owner->superview(), window->contentView());
    EXPECT_TRUE(NSEqualRects(owner->frame(), NSMakeRect(0, 0, 800, 600)));
    EXPECT_EQ(split->superview(), nullptr);
    EXPECT_EQ(bar->splitView(), split);  // kept for the next install
    bar->uninstall();                   // not installed: nothing
    EXPECT_EQ(owner->superview(), window->contentView());
    ASSERT_TRUE(bar->installAboveView(owner.get()));
    EXPECT_EQ(owner->superview(), split);
}

TEST_F(FilterBarTest, TheDelegateLimitsOnlyItsOwnSplitView) {
    ASSERT_TRUE(bar->installAboveView(owner.get()));
    auto other = makeRef<NSSplitView>(NSMakeRect(0, 0, 10, 10));
    struct Case {
        NSSplitView *split;
        NSInteger divider;
        CGFloat proposed, min, max;
    } cases[] = {
        {bar->splitView(), 0, 50, 100, 400},
        {bar->splitView(), 0, 700, 100, 400},
        {bar->splitView(), 1, 50, 400, 800},
        {bar->splitView(), 2, 50, 400, 800},
        {other.get(), 0, 37, 37, 37},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bar->splitViewConstrainMinCoordinate(c.split, c.proposed, c.divider), c.min) << c.divider;
        EXPECT_EQ(bar->splitViewConstrainMaxCoordinate(c.split, c.proposed, c.divider), c.max) << c.divider;
    }
}

TEST_F(FilterBarTest, DraggingTheDividerKeepsTheStripBetween100And400) {
    ASSERT_TRUE(bar->installAboveView(owner.get()));
    KRVirtualScreen::drain();
    NSSplitView *split = bar->splitView();
    KRVirtualScreen *screen = session.screen;
    auto dividerOnScreen = [&] {
        NSRect r = split->dividerRect(0);
        NSPoint base = split->convertPointToView(NSMakePoint(NSMidX(r), NSMidY(r)), nullptr);
        return window->convertBaseToScreen(base);
    };
    struct Case {
        CGFloat dy;  // screen points, up positive
        CGFloat expected;
    } cases[] = {{500, 100}, {-500, 400}, {40, 360}};
    // The strip is the top pane: dragging up shrinks it, down grows it.
    for (const Case &c : cases) {
        const CGFloat dy = c.dy;
        NSPoint p = dividerOnScreen();
        screen->mouseDown(p);
        screen->mouseMove(NSMakePoint(p.x, p.y + dy / 2), true);
        screen->mouseMove(NSMakePoint(p.x, p.y + dy), true);
        screen->mouseUp(NSMakePoint(p.x, p.y + dy));
        KRVirtualScreen::drain();
        const CGFloat h = bar->filterView()->frame().size.height;
        EXPECT_EQ(h, c.expected) << dy;
    }
}

}  // namespace
