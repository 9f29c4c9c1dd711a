// Split views: sharing the room among subviews, the divider drag with the
// delegate's limits, collapsing, live resize, and delegates that change the
// split while it is dragged.
#include "KitTestSupport.h"

using namespace krtest;

namespace {

// A delegate with optional limits that records the live-resize brackets.
class SplitDelegate : public NSObject, public NSSplitViewDelegate {
    KR_DECLARE_CLASS(SplitDelegate, NSObject)
public:
    SplitDelegate() = default;
    std::optional<CGFloat> splitViewConstrainMinCoordinate(NSSplitView *, CGFloat, NSInteger) override { return min; }
    std::optional<CGFloat> splitViewConstrainMaxCoordinate(NSSplitView *, CGFloat, NSInteger) override { return max; }
    std::optional<CGFloat> splitViewConstrainSplitPosition(NSSplitView *split, CGFloat proposed, NSInteger) override {
        ++positions;
        if (onPosition) onPosition(split);
        return position ? position(proposed) : std::nullopt;
    }
    bool splitViewCanCollapseSubview(NSSplitView *, NSView *) override { return collapse; }
    std::optional<CGFloat> min, max;
    bool collapse = false;
    int positions = 0;
    std::function<void(NSSplitView *)> onPosition;
    std::function<std::optional<CGFloat>(CGFloat)> position;  // the delegate's own position
};
KR_DEFINE_CLASS(SplitDelegate, NSObject)

// A pane that counts its live resizes.
class Pane : public NSView {
    KR_DECLARE_CLASS(Pane, NSView)
public:
    Pane() = default;
    void viewWillStartLiveResize() override { ++starts; }
    void viewDidEndLiveResize() override { ++ends; }
    int starts = 0, ends = 0;
};
KR_DEFINE_CLASS(Pane, NSView)

// A split view that records the divider moves it is asked for.
class RecordingSplit : public NSSplitView {
    KR_DECLARE_CLASS(RecordingSplit, NSSplitView)
public:
    RecordingSplit() = default;
    explicit RecordingSplit(NSRect frame) : NSSplitView(frame) {}
    NSRect _resizeViewsForOffset(NSInteger index, CGFloat coordinate) override {
        moves.push_back(coordinate);
        return NSSplitView::_resizeViewsForOffset(index, coordinate);
    }
    std::vector<CGFloat> moves;
};
KR_DEFINE_CLASS(RecordingSplit, NSSplitView)

}  // namespace

class SplitViewTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 100, 400, 450));
        split = makeRef<RecordingSplit>(NSMakeRect(0, 0, 300, 401));
        split->setIsPaneSplitter(false);  // a one-unit divider
        a = makeRef<Pane>();
        b = makeRef<Pane>();
        a->setFrame(NSMakeRect(0, 0, 300, 75));
        split->addSubview(a);
        b->setFrame(NSMakeRect(0, 0, 300, 25));
        split->addSubview(b);
        split->adjustSubviews();
        delegate = makeRef<SplitDelegate>();
        split->setDelegate(delegate.get());
        window->contentView()->addSubview(split);
    }
    // Drags the divider from its middle to coordinate y of the split view.
    void drag(CGFloat y) {
        NSRect d = split->dividerRect(0);
        auto at = [&](CGFloat yy) {
            return window->convertBaseToScreen(split->convertPointToView(NSMakePoint(150, yy), nullptr));
        };
        mScreen->mouseDown(at(NSMidY(d)));
        mScreen->mouseMove(at(y), true);
        mScreen->mouseUp(at(y));
        drain();
    }
    CGFloat height(NSView *v) { return v->frame().size.height; }
    Ref<NSWindow> window;
    Ref<RecordingSplit> split;
    Ref<Pane> a, b;
    Ref<SplitDelegate> delegate;
};

TEST_F(SplitViewTest, RoomIsSharedInProportionLessTheDivider) {
    // 401 high, a one-unit divider, subviews 3 : 1 -> 300 and 100.
    EXPECT_EQ(height(a.get()), 300);
    EXPECT_EQ(height(b.get()), 100);
    EXPECT_EQ(b->frame().origin.y, 301);
    EXPECT_EQ(split->dividerRect(0), NSMakeRect(0, 300, 300, 1));
    split->setFrameSize(NSMakeSize(300, 201));
    EXPECT_EQ(height(a.get()), 150);
    EXPECT_EQ(height(b.get()), 50);
}

TEST_F(SplitViewTest, ZeroSizesShareEquallyAndNothingGoesNegative) {
    a->setFrameSize(NSZeroSize);
    b->setFrameSize(NSZeroSize);
    split->adjustSubviews();
    EXPECT_EQ(height(a.get()), 200);
    EXPECT_EQ(height(b.get()), 200);
    split->setFrameSize(NSZeroSize);
    EXPECT_EQ(height(a.get()), 0);
    EXPECT_EQ(height(b.get()), 0);
    EXPECT_GE(b->frame().origin.y, 0);
}

TEST_F(SplitViewTest, DragHonoursTheDelegateLimitsAndLiveResize) {
    delegate->min = 100;
    delegate->max = 350;
    drag(380);
    EXPECT_EQ(height(a.get()), 350) << "stopped at the maximum";
    EXPECT_EQ(height(b.get()), 50);
    drag(20);
    EXPECT_EQ(height(a.get()), 100) << "stopped at the minimum (no collapsing)";
    EXPECT_EQ(a->starts, 2);
    EXPECT_EQ(a->ends, 2);
    EXPECT_FALSE(a->inLiveResize());
    EXPECT_GE(delegate->positions, 2);
    ASSERT_FALSE(split->moves.empty());
    EXPECT_EQ(split->moves.back(), 100) << "every step goes through the named hook";
}

TEST_F(SplitViewTest, DragPastTheMidpointCollapsesWhenAllowed) {
    delegate->min = 100;
    delegate->collapse = true;
    drag(60);  // above the midpoint 50 between 0 and the minimum 100
    EXPECT_EQ(height(a.get()), 100);
    drag(40);
    EXPECT_EQ(height(a.get()), 0);
    EXPECT_TRUE(split->isSubviewCollapsed(a.get()));
    EXPECT_EQ(height(b.get()), 400);
    split->adjustSubviews();
    EXPECT_EQ(height(a.get()), 0) << "a collapsed subview stays collapsed";
}

// A delegate that closes a collapsible subview itself (below 120 here) gets
// it closed, even above the midpoint; its other positions stay within the
// limits, and without collapsing its 0 stops at the minimum.
TEST_F(SplitViewTest, ADelegatesOwnCollapseOfACollapsibleSubviewIsKept) {
    delegate->min = 100;
    delegate->collapse = true;
    delegate->position = [](CGFloat proposed) -> std::optional<CGFloat> { return proposed < 120 ? 0 : proposed; };
    drag(150);
    EXPECT_EQ(height(a.get()), 149.5) << "the pointer held the divider at its middle";
    drag(110);
    EXPECT_EQ(height(a.get()), 0);
    EXPECT_TRUE(split->isSubviewCollapsed(a.get()));
    drag(200);
    EXPECT_EQ(height(a.get()), 199.5) << "opened again by a drag";
    delegate->collapse = false;
    drag(110);
    EXPECT_EQ(height(a.get()), 100) << "not collapsible: the minimum";
}

TEST_F(SplitViewTest, CrossingLimitsFallBackToTheNaturalRange) {
    delegate->min = 300;
    delegate->max = 200;
    drag(390);
    EXPECT_EQ(height(a.get()), 389.5f) << "the grab point stays half a unit into the divider";
}

TEST_F(SplitViewTest, DelegateRemovingASubviewMidDragEndsTheDrag) {
    Pane *gone = b.get();
    delegate->onPosition = [&](NSSplitView *) {
        if (gone->superview()) gone->removeFromSuperview();
    };
    b = nullptr;  // only the split view held it
    drag(200);
    EXPECT_EQ(split->subviewList().size(), 1u);
    EXPECT_TRUE(split->moves.empty()) << "nothing was resized after the removal";
    EXPECT_EQ(a->ends, 1) << "the live resize still ended";
}
