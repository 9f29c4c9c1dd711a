// The slim split view: its one-unit dark divider, the first subview's length,
// divider tracking by injected mouse events with the delegate's limits,
// collapsing, double clicks and will/did calls, drags started from a grab
// handle, and delegates that change the split while it is dragged.
#include "ControlsKitFixture.h"

#include "ui/controls/SlimSplitView.h"

#include <optional>

using namespace controls_test;

namespace {

// A delegate that answers the double-click and will/did messages.
class SlimDelegate : public NSObject, public NSSplitViewDelegate {
    KR_DECLARE_CLASS(SlimDelegate, NSObject)
public:
    SlimDelegate() = default;
    bool doubleClicked(const id &) { log += "2"; return answer; }
    void willTrack(const id &) { log += "W"; }
    void didTrack(const id &) { log += "D"; }
    std::optional<CGFloat> splitViewConstrainMinCoordinate(NSSplitView *, CGFloat, NSInteger) override { return min; }
    std::optional<CGFloat> splitViewConstrainMaxCoordinate(NSSplitView *, CGFloat, NSInteger) override { return max; }
    std::optional<CGFloat> splitViewConstrainSplitPosition(NSSplitView *split, CGFloat, NSInteger) override {
        if (onStep) onStep(split);
        return std::nullopt;
    }
    bool splitViewCanCollapseSubview(NSSplitView *, NSView *) override { return collapse; }
    bool answer = false;
    bool collapse = false;
    std::optional<CGFloat> min, max;
    std::function<void(NSSplitView *)> onStep;
    std::string log;
};
KR_DEFINE_CLASS(SlimDelegate, NSObject)
KR_METHODS(SlimDelegate) {
    cls.addMethod("splitViewDoubleClicked:", &SlimDelegate::doubleClicked);
    cls.addMethod("splitViewWillTrackOrResize:", &SlimDelegate::willTrack);
    cls.addMethod("splitViewDidTrackOrResize:", &SlimDelegate::didTrack);
}

// A delegate with will/did but without the double-click message.
class HalfDelegate : public NSObject {
    KR_DECLARE_CLASS(HalfDelegate, NSObject)
public:
    HalfDelegate() = default;
    void willTrack(const id &) { log += "W"; }
    void didTrack(const id &) { log += "D"; }
    std::string log;
};
KR_DEFINE_CLASS(HalfDelegate, NSObject)
KR_METHODS(HalfDelegate) {
    cls.addMethod("splitViewWillTrackOrResize:", &HalfDelegate::willTrack);
    cls.addMethod("splitViewDidTrackOrResize:", &HalfDelegate::didTrack);
}

// A split view that counts the divider moves it makes.
class CountingSlimSplit : public SlimSplitView {
    KR_DECLARE_CLASS(CountingSlimSplit, SlimSplitView)
public:
    CountingSlimSplit() = default;
    explicit CountingSlimSplit(NSRect frame) : SlimSplitView(frame) {}
    NSRect _resizeViewsForOffset(NSInteger index, CGFloat coordinate) override {
        moves.push_back(coordinate);
        return SlimSplitView::_resizeViewsForOffset(index, coordinate);
    }
    std::vector<CGFloat> moves;
};
KR_DEFINE_CLASS(CountingSlimSplit, SlimSplitView)

// A grab handle that starts a divider drag from wherever it is clicked.
class GrabHandle : public NSView {
    KR_DECLARE_CLASS(GrabHandle, NSView)
public:
    GrabHandle() = default;
    GrabHandle(NSRect frame, SlimSplitView *split) : NSView(frame), mSplit(split) {}
    void mouseDown(NSEvent *event) override { mSplit->trackAsIfOnDivider(event); }
    SlimSplitView *mSplit = nullptr;
};
KR_DEFINE_CLASS(GrabHandle, NSView)

class SlimSplitViewTest : public ControlsKitTest {
protected:
    // Side by side, 300 × 200 at (0, 40): subviews 100 and 199 wide, the
    // divider at x 100.
    void SetUp() override {
        ControlsKitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 100, 400, 300));
        split = makeRef<CountingSlimSplit>(NSMakeRect(0, 40, 300, 200));
        split->setVertical(true);
        a = makeRef<NSView>(NSMakeRect(0, 0, 100, 200));
        b = makeRef<NSView>(NSMakeRect(0, 0, 199, 200));
        split->addSubview(a);
        split->addSubview(b);
        split->adjustSubviews();
        window->contentView()->addSubview(split);
        delegate = makeRef<SlimDelegate>();
        split->setDelegate(delegate.get());
    }
    NSPoint at(CGFloat x) {
        return window->convertBaseToScreen(split->convertPointToView(NSMakePoint(x, 100), nullptr));
    }
    void drag(CGFloat from, CGFloat to, NSInteger clicks = 1) {
        mScreen->mouseDown(at(from), 0, clicks);
        mScreen->mouseMove(at(to), true);
        mScreen->mouseUp(at(to), 0, clicks);
        KRVirtualScreen::drain();
    }
    void click(CGFloat x, NSInteger clicks) {
        mScreen->mouseDown(at(x), 0, clicks);
        mScreen->mouseUp(at(x), 0, clicks);
        KRVirtualScreen::drain();
    }
    CGFloat width(NSView *v) const { return v->frame().size.width; }
    Ref<NSWindow> window;
    Ref<CountingSlimSplit> split;
    Ref<NSView> a, b;
    Ref<SlimDelegate> delegate;
};

}  // namespace

TEST_F(SlimSplitViewTest, OneUnitDividerAndTheFirstSubviewsPlace) {
    EXPECT_EQ(split->dividerThickness(), 1);
    EXPECT_EQ(split->dividerThicknessForLength(500), 1);
    EXPECT_EQ(width(a.get()), 100);
    EXPECT_EQ(width(b.get()), 199);
    EXPECT_EQ(split->dividerPosition(), 100);
    EXPECT_EQ(split->firstSubviewLength(), 100);
    split->setVertical(false);  // stacked: 200 high less the divider, 100 : 199 of the old widths
    EXPECT_EQ(split->firstSubviewLength(), a->frame().size.height);
    EXPECT_EQ(split->dividerPosition(), a->frame().origin.y + a->frame().size.height);
}

TEST_F(SlimSplitViewTest, DividerIsDarkGrey) {
    window->display();
    NSPoint divider = split->convertPointToView(NSMakePoint(100, 100), nullptr);
    auto p = pixel(window.get(), divider);
    EXPECT_EQ(p[1], 64);
    EXPECT_EQ(p[2], 64);
    EXPECT_EQ(p[3], 64);
}

TEST_F(SlimSplitViewTest, SetFirstSubviewLengthCases) {
    // length → subview 0, subview 1 (300 wide, one-unit divider).
    struct Case {
        CGFloat length, first, second;
    } cases[] = {
        {150, 150, 149},
        {150.5, 150, 149},  // less than one unit upwards: ignored
        {149.5, 149, 150},  // downwards it counts (and is floored in sharing)
        {1000, 299, 0},     // held at the split's length
        {0, 0, 299},
    };
    for (const Case &c : cases) {
        split->setFirstSubviewLength(c.length);
        EXPECT_EQ(width(a.get()), c.first) << c.length;
        EXPECT_EQ(width(b.get()), c.second) << c.length;
    }
}

TEST_F(SlimSplitViewTest, ZeroSizesAndMissingSubviewsAreHarmless) {
    split->setFrameSize(NSZeroSize);
    split->setFirstSubviewLength(50);
    EXPECT_GE(width(a.get()), 0);
    EXPECT_GE(width(b.get()), 0);
    EXPECT_EQ(width(a.get()) + width(b.get()), 0);
    split->setFirstSubviewLength(std::nan(""));
    auto lone = makeRef<SlimSplitView>(NSMakeRect(0, 0, 100, 100));
    lone->setFirstSubviewLength(50);  // no subviews
    EXPECT_EQ(lone->firstSubviewLength(), 0);
    EXPECT_EQ(lone->dividerPosition(), 0);
    lone->addSubview(makeRef<NSView>(NSMakeRect(0, 0, 10, 10)));
    lone->setFirstSubviewLength(50);  // one subview
    EXPECT_EQ(lone->firstSubviewLength(), 10);
}

TEST_F(SlimSplitViewTest, PlainClickMovesNothingAndSendsOnlyWillAndDid) {
    click(100, 1);
    EXPECT_EQ(width(a.get()), 100);
    EXPECT_TRUE(split->moves.empty());
    EXPECT_EQ(delegate->log, "WD");
    EXPECT_EQ(NSApp->queuedEventCount(), 0u) << "the mouse up was taken";
}

TEST_F(SlimSplitViewTest, DoubleClickHandledByTheDelegateMovesNothing) {
    delegate->answer = true;
    click(100, 2);
    EXPECT_EQ(delegate->log, "W2D");
    EXPECT_TRUE(split->moves.empty());
    EXPECT_EQ(NSApp->queuedEventCount(), 0u);
    delegate->answer = false;
    delegate->log.clear();
    click(100, 2);
    EXPECT_EQ(delegate->log, "W2D");
    EXPECT_FALSE(split->moves.empty()) << "not handled: the divider is tracked until the mouse up";
    EXPECT_EQ(width(a.get()), 100);
}

TEST_F(SlimSplitViewTest, DragMovesTheDividerWithinTheLimits) {
    // Divider at 100; limits 60 … 220. Drags (from, to) → subview 0's width.
    delegate->min = 60;
    delegate->max = 220;
    struct Case {
        CGFloat from, to, first;
    } cases[] = {{100, 150, 150}, {150, 250, 220}, {220, 10, 60}, {60, 61, 61}};
    for (const Case &c : cases) {
        delegate->log.clear();
        drag(c.from, c.to);
        EXPECT_EQ(width(a.get()), c.first) << c.from << " → " << c.to;
        EXPECT_EQ(width(a.get()) + 1 + width(b.get()), 300);
        EXPECT_EQ(delegate->log, "WD");
    }
    // A double click that goes on dragging is tracked too.
    drag(61, 120, 2);
    EXPECT_EQ(width(a.get()), 120);
}

TEST_F(SlimSplitViewTest, CollapsingPastTheMidpoints) {
    // Natural range 0 … 299; limits 60 … 220; midpoints 30 and 259.5.
    delegate->min = 60;
    delegate->max = 220;
    delegate->collapse = true;
    struct Case {
        CGFloat to, first;
        bool aCollapsed, bCollapsed;
    } cases[] = {
        {40, 60, false, false},   // between the midpoint and the minimum: the minimum
        {20, 0, true, false},     // past the midpoint: collapsed
        {150, 150, false, false}, // back out
        {250, 220, false, false}, // before the far midpoint: the maximum
        {270, 299, false, true},  // past it: subview 1 collapses
    };
    for (const Case &c : cases) {
        drag(split->dividerPosition(), c.to);
        EXPECT_EQ(width(a.get()), c.first) << "to " << c.to;
        EXPECT_EQ(split->isSubviewCollapsed(a.get()), c.aCollapsed) << "to " << c.to;
        EXPECT_EQ(split->isSubviewCollapsed(b.get()), c.bCollapsed) << "to " << c.to;
    }
}

TEST_F(SlimSplitViewTest, CrossedLimitsFallBackToTheNaturalRange) {
    delegate->min = 200;
    delegate->max = 100;
    drag(100, 280);
    EXPECT_EQ(width(a.get()), 280);
    drag(280, 5);
    EXPECT_EQ(width(a.get()), 5);
}

TEST_F(SlimSplitViewTest, WillAndDidNeedTheDoubleClickAnswer) {
    auto half = makeRef<HalfDelegate>();
    split->setDelegate(half.get());
    drag(100, 130);
    EXPECT_EQ(width(a.get()), 130);
    EXPECT_EQ(half->log, "") << "a delegate without splitViewDoubleClicked: hears neither";
    split->setDelegate(nullptr);
    drag(130, 90);
    EXPECT_EQ(width(a.get()), 90);
}

TEST_F(SlimSplitViewTest, GrabHandleDragsTheFirstDivider) {
    // A handle inside subview 0 (as on a header ruler), x 10 … 40.
    auto handle = makeRef<GrabHandle>(NSMakeRect(10, 150, 30, 30), split.get());
    a->addSubview(handle);
    NSPoint from = KRVirtualScreen::screenCenterOfView(handle.get());  // split x 25
    mScreen->mouseDown(from);
    mScreen->mouseMove(NSMakePoint(from.x + 45, from.y), true);
    mScreen->mouseUp(NSMakePoint(from.x + 45, from.y));
    KRVirtualScreen::drain();
    EXPECT_EQ(split->xDelta(), 75) << "divider 100 − pointer 25";
    EXPECT_EQ(width(a.get()), 145) << "the divider moved with the pointer";
}

TEST_F(SlimSplitViewTest, ClickOffTheDividersWaitsForTheMouseUp) {
    click(50, 1);
    EXPECT_EQ(width(a.get()), 100);
    EXPECT_EQ(NSApp->queuedEventCount(), 0u);
}

TEST_F(SlimSplitViewTest, DelegateRemovingASubviewMidDragEndsTheDrag) {
    int steps = 0;
    delegate->onStep = [&](NSSplitView *s) {
        if (++steps == 2) {
            b->removeFromSuperview();
            b = nullptr;
        }
    };
    mScreen->mouseDown(at(100));
    mScreen->mouseMove(at(120), true);
    mScreen->mouseMove(at(140), true);
    mScreen->mouseMove(at(160), true);
    mScreen->mouseUp(at(160));
    KRVirtualScreen::drain();
    EXPECT_EQ(steps, 2) << "the drag ended when its subview went";
    EXPECT_EQ(split->subviewList().size(), 1u);
    EXPECT_EQ(delegate->log, "WD");
    EXPECT_FALSE(a->inLiveResize());
    EXPECT_EQ(NSApp->queuedEventCount(), 0u) << "the rest of the drag was handled by the window";
    // The split still works with one subview.
    split->adjustSubviews();
    EXPECT_EQ(width(a.get()), 300);
}
