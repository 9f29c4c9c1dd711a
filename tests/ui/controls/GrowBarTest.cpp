// The grow bar: dragging it by injected mouse events moves its window's edge
// within the minimum and the window's maximum size, with the delegate told at
// the four moments; its cursor; the frames it proposes.
#include "ControlsKitFixture.h"

#include "ui/controls/KRGrowBar.h"

using namespace controls_test;

namespace {

// A delegate that answers the selectors it is built with and logs the calls.
class GrowDelegate : public NSObject {
    KR_DECLARE_CLASS(GrowDelegate, NSObject)
public:
    GrowDelegate() = default;
    void begin(const id &) { log += "B"; }
    void will(const id &) { log += "W"; }
    void did(const id &) { log += "D"; }
    void end(const id &) { log += "E"; }
    std::string log;
};
KR_DEFINE_CLASS(GrowDelegate, NSObject)
KR_METHODS(GrowDelegate) {
    cls.addMethod("growBarBeginResizeWindow:", &GrowDelegate::begin);
    cls.addMethod("growBarWillResizeWindow:", &GrowDelegate::will);
    cls.addMethod("growBarDidResizeWindow:", &GrowDelegate::did);
    cls.addMethod("growBarEndResizeWindow:", &GrowDelegate::end);
}

// One that answers only the begin and end calls.
class BracketDelegate : public NSObject {
    KR_DECLARE_CLASS(BracketDelegate, NSObject)
public:
    BracketDelegate() = default;
    void begin(const id &) { log += "B"; }
    void end(const id &) { log += "E"; }
    std::string log;
};
KR_DEFINE_CLASS(BracketDelegate, NSObject)
KR_METHODS(BracketDelegate) {
    cls.addMethod("growBarBeginResizeWindow:", &BracketDelegate::begin);
    cls.addMethod("growBarEndResizeWindow:", &BracketDelegate::end);
}

class GrowBarTest : public ControlsKitTest {
protected:
    // A 300×200 window at (200, 300) with a bar along the given edge.
    void build(int edge) {
        window = makeWindow(NSMakeRect(200, 300, 300, 200));
        NSRect along[] = {NSZeroRect, NSMakeRect(0, 194, 300, 6), NSMakeRect(0, 0, 300, 6), NSMakeRect(0, 0, 6, 200),
                          NSMakeRect(294, 0, 6, 200)};
        bar = makeRef<KRGrowBar>(edge >= 1 && edge <= 4 ? along[edge] : along[2]);
        bar->setEdge(edge);
        window->contentView()->addSubview(bar);
        delegate = makeRef<GrowDelegate>();
        bar->setDelegate(delegate.get());
    }
    // Drags from the bar's centre by (dx, dy) in steps, each step injected
    // when the previous one has been handled.
    void drag(std::vector<NSPoint> moves) {
        NSPoint from = KRVirtualScreen::screenCenterOfView(bar.get());
        mScreen->mouseDown(from);
        for (NSPoint m : moves) {
            NSPoint to = NSMakePoint(from.x + m.x, from.y + m.y);
            mScreen->script([this, to] { mScreen->mouseMove(to, true); return true; });
        }
        NSPoint last = moves.empty() ? from : NSMakePoint(from.x + moves.back().x, from.y + moves.back().y);
        mScreen->script([this, last] { mScreen->mouseUp(last); return true; });
        KRVirtualScreen::drain();
        EXPECT_TRUE(mScreen->scriptFinished());
        EXPECT_EQ(mScreen->scriptFailure(), "");
    }
    Ref<NSWindow> window;
    Ref<KRGrowBar> bar;
    Ref<GrowDelegate> delegate;
};

}  // namespace

TEST_F(GrowBarTest, BottomBarGrowsDownAndStopsAtTheMinimumWithItsTopFixed) {
    build(2);
    bar->setMin(150);
    drag({{0, -20}, {0, -40}});
    EXPECT_TRUE(NSEqualRects(window->frame(), NSMakeRect(200, 260, 300, 240))) << "40 taller, top at 500";
    EXPECT_EQ(delegate->log, "BWDWDE");
    delegate->log.clear();
    drag({{0, 200}});
    EXPECT_TRUE(NSEqualRects(window->frame(), NSMakeRect(200, 350, 300, 150))) << "the minimum, top still at 500";
    EXPECT_EQ(delegate->log, "BWDE");
    EXPECT_FALSE(window->contentView()->inLiveResize());
}

TEST_F(GrowBarTest, RightBarStopsAtTheWindowsMaximumWhateverSetMaxSaid) {
    build(4);
    bar->setMax(5000);
    window->setMaxSize(NSMakeSize(350, 10000));
    drag({{100, 0}});
    EXPECT_EQ(window->frame().size.width, 350);
    EXPECT_EQ(window->frame().origin.x, 200);
    EXPECT_EQ(bar->max(), 350) << "the maximum is the window's";
}

TEST_F(GrowBarTest, LessThanOneUnitChangesNothing) {
    build(4);
    drag({{0.5, 0}});
    EXPECT_TRUE(NSEqualRects(window->frame(), NSMakeRect(200, 300, 300, 200)));
    EXPECT_EQ(delegate->log, "BE") << "no will or did calls";
}

TEST_F(GrowBarTest, OnlyAnsweredDelegateCallsAreSent) {
    build(1);
    auto bracket = makeRef<BracketDelegate>();
    bar->setDelegate(bracket.get());
    drag({{0, 30}});
    EXPECT_EQ(window->frame().size.height, 230);
    EXPECT_EQ(bracket->log, "BE");
    bar->setDelegate(nullptr);
    drag({{0, 30}});
    EXPECT_EQ(window->frame().size.height, 260);
}

TEST_F(GrowBarTest, CursorFollowsTheEdge) {
    struct Case {
        int edge;
        NSCursor *cursor;
    } cases[] = {{1, NSCursor::resizeUpDownCursor()}, {2, NSCursor::resizeUpDownCursor()},
                 {3, NSCursor::resizeLeftRightCursor()}, {4, NSCursor::resizeLeftRightCursor()},
                 {9, NSCursor::resizeUpDownCursor()}};
    for (const Case &c : cases) {
        build(c.edge);
        NSCursor::arrowCursor()->set();
        mScreen->mouseMove(KRVirtualScreen::screenCenterOfView(bar.get()));
        KRVirtualScreen::drain();
        EXPECT_EQ(NSCursor::currentCursor(), c.cursor) << "edge " << c.edge;
        window->close();
    }
}

TEST_F(GrowBarTest, ProposedFramesByEdge) {
    // Start (200, 300, 300, 200), minimum 100, maximum 400; mouse moved by
    // (dx, dy) → the frame (hand computed).
    struct Case {
        int edge;
        CGFloat dx, dy;
        NSRect frame;
    } cases[] = {
        {1, 0, 40, NSMakeRect(200, 300, 300, 240)},    // top up: taller, origin kept
        {1, 0, -150, NSMakeRect(200, 300, 300, 100)},  // below the minimum
        {2, 0, -40, NSMakeRect(200, 260, 300, 240)},   // bottom down: top kept
        {2, 0, -300, NSMakeRect(200, 100, 300, 400)},  // past the maximum: top kept
        {3, -50, 0, NSMakeRect(150, 300, 350, 200)},   // left out: right side kept
        {3, 250, 0, NSMakeRect(400, 300, 100, 200)},   // left in past the minimum
        {4, 30.7, 0, NSMakeRect(200, 300, 330, 200)},  // floored
        {4, 500, 0, NSMakeRect(200, 300, 400, 200)},
        {7, 80, 80, NSMakeRect(200, 300, 300, 200)},   // no edge: the start frame
    };
    build(2);
    bar->setMin(100);
    for (const Case &c : cases) {
        bar->setEdge(c.edge);
        NSRect got = bar->proposedFrame(NSMakeRect(200, 300, 300, 200), c.dx, c.dy, 400);
        EXPECT_TRUE(NSEqualRects(got, c.frame))
            << "edge " << c.edge << " by " << c.dx << ", " << c.dy << ": " << got.origin.x << " " << got.origin.y
            << " " << got.size.width << " " << got.size.height;
    }
}

TEST_F(GrowBarTest, FillsWithTheTranslucentColourAndTakesFirstMouse) {
    build(2);
    EXPECT_TRUE(bar->acceptsFirstMouse(nullptr));
    window->setBackgroundColor(NSColor::colorWithCalibratedWhite(1, 1));
    window->display();
    // White under black at alpha 0.1: 255 × 0.9 = 229.5.
    auto p = pixel(window.get(), NSMakePoint(150, 3));
    EXPECT_NEAR(p[1], 230, 1);
}
