// HUD pointer view: the pointer's edge and the window's place beside its
// target (floored, pushed back inside the visible frame), the window grown
// by the margins, the content rect, the body with its pointer drawn opaque
// or translucent, dividers below the top edge; the HUD table takes the first
// click.
#include "ui/hud/widgets/HUDPointerView.h"

#include "Canvas.h"
#include "HUDTestSupport.h"

#include "platform/Foundation/NSUserDefaults.h"

using namespace hudtest;

namespace {

class HUDPointerViewTest : public ScreenTest {
protected:
    // A pointer view as its grown window's content view, the window at
    // (300, 300), as the map panel installs it.
    Ref<NSWindow> install(HUDPointerView *view) {
        auto w = makeRef<NSWindow>(NSMakeRect(300, 300, 10, 10), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        w->setReleasedWhenClosed(false);
        view->viewWillBeInstalledInWindow(w.get());
        w->setContentView(view);
        w->orderFront(nullptr);
        return w;
    }
};

}  // namespace

TEST_F(HUDPointerViewTest, InstallingGrowsTheWindowByTheMarginsAndMovesTheView) {
    auto view = makeRef<HUDPointerView>(NSMakeRect(0, 0, 200, 100));
    auto w = makeRef<NSWindow>(NSMakeRect(100, 120, 50, 50), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    w->setReleasedWhenClosed(false);
    view->viewWillBeInstalledInWindow(w.get());
    EXPECT_TRUE(sameRect(w->frame(), NSMakeRect(100, 120, 220, 120)));
    EXPECT_TRUE(sameRect(view->frame(), NSMakeRect(10, 10, 200, 100)));
}

TEST_F(HUDPointerViewTest, FixedAnswers) {
    auto view = makeRef<HUDPointerView>(NSMakeRect(0, 0, 80, 60));
    EXPECT_EQ(HUDPointerView::titleBarHeight(), 0);
    EXPECT_FALSE(view->hasDismissButton());
    EXPECT_TRUE(view->acceptsFirstMouse(nullptr));
    EXPECT_TRUE(makeRef<HUDTableView>(NSMakeRect(0, 0, 50, 50))->acceptsFirstMouse(nullptr));
    EXPECT_TRUE(sameRect(HUDPointerView::frameRectForContentRect(NSMakeRect(5, 6, 70, 80)), NSMakeRect(15, 16, 70, 80)));
    for (NSSize size : {NSMakeSize(80, 60), NSMakeSize(3, 400)}) {
        view->setFrameSize(size);
        EXPECT_TRUE(sameRect(view->contentRect(), NSMakeRect(10, 10, size.width, size.height)));
        EXPECT_EQ(view->inspectorCenter().x, size.width);
        EXPECT_EQ(view->inspectorCenter().y, size.height);
    }
    EXPECT_EQ(view->pointerEdge(), HUDPointerView::kLeftEdge);  // until the first pointing
}

TEST_F(HUDPointerViewTest, PointingChoosesTheEdgeAndPlacesTheWindowBesideTheTarget) {
    const NSRect visible = NSScreen::mainScreen()->visibleFrame();
    struct Case {
        NSSize view;
        NSRect target;
        int edge;
        NSPoint origin;  // of the window (view + 20 each way)
    } cases[] = {
        // Wide: pointer at the bottom, window above the target overlapping 5.
        {{200, 100}, {{500, 300}, {40, 20}}, 2, {500 + 20 - 110, 300 + 20 - 5}},
        // Tall, target right of the panel's width: panel to the left.
        {{100, 200}, {{500, 300}, {40, 20}}, 1, {500 + 5 - 120, 300 + 10 - 110}},
        // Tall near the left screen edge: panel to the right.
        {{100, 200}, {{60, 300}, {40, 20}}, 0, {60 + 40 - 5, 300 + 10 - 110}},
        {{100, 200}, {{100, 300}, {40, 20}}, 0, {100 + 40 - 5, 200}},  // x not greater than the width
        // A square panel is not wide.
        {{100, 100}, {{500, 300}, {40, 20}}, 1, {500 + 5 - 120, 300 + 10 - 60}},
        // Floored: 385.7, 200.2.
        {{100, 200}, {{500.7, 300.2}, {41, 20}}, 1, {385, 200}},
        // Pushed back inside the visible frame: past the right, past the top.
        {{200, 100}, {{1250, 300}, {40, 20}}, 2, {NSMaxX(visible) - 220, 315}},
        {{100, 200}, {{500, NSMaxY(visible) - 20}, {40, 20}}, 1, {385, NSMaxY(visible) - 220}},
        // Past the left and the bottom: at least the visible minimum.
        {{200, 100}, {{10, 5}, {40, 20}}, 2, {NSMinX(visible), std::max<CGFloat>(NSMinY(visible), 20)}},
    };
    for (const Case &c : cases) {
        auto view = makeRef<HUDPointerView>(NSMakeRect(0, 0, c.view.width, c.view.height));
        Ref<NSWindow> w = install(view.get());
        view->pointAtFrame(c.target);
        EXPECT_EQ(view->pointerEdge(), c.edge) << c.target.origin.x;
        EXPECT_TRUE(sameRect(w->frame(), NSMakeRect(c.origin.x, c.origin.y, c.view.width + 20, c.view.height + 20)))
            << c.target.origin.x << ", " << c.target.origin.y;
        w->close();
    }
}

TEST_F(HUDPointerViewTest, BodyAndPointerFillsOpaqueOrTranslucent) {
    struct Case {
        NSSize size;
        NSRect target;
        bool transparent;
        NSPoint inPointer, outside;
    } cases[] = {
        {{100, 200}, {{60, 300}, {40, 20}}, false, {3, 110}, {3, 20}},    // left edge, tip at (0, 110)
        {{100, 200}, {{500, 300}, {40, 20}}, false, {96, 110}, {96, 20}},  // right edge, tip at (100, 110)
        {{200, 100}, {{500, 300}, {40, 20}}, true, {110, 3}, {20, 3}},     // bottom edge, tip at (110, 0)
    };
    for (const Case &c : cases) {
        // Without a window the pointing only chooses the edge.
        auto view = makeRef<HUDPointerView>(NSMakeRect(0, 0, c.size.width, c.size.height));
        view->pointAtFrame(c.target);
        view->setUseTransparency(c.transparent);
        view->setDivideSubviews(false);
        Canvas canvas(int(c.size.width), int(c.size.height));
        view->drawRect(view->bounds());
        const int alpha = c.transparent ? 242 : 255, grey = c.transparent ? 17 : 18;  // 0.95 × 255, 0.95 × 18
        for (NSPoint p : {NSMakePoint(50, 50), c.inPointer}) {
            EXPECT_NEAR(canvas.alpha(int(p.x), int(p.y)), alpha, 1) << p.x << ", " << p.y;
            EXPECT_NEAR(canvas.red(int(p.x), int(p.y)), grey, 1) << p.x << ", " << p.y;
        }
        EXPECT_EQ(canvas.alpha(int(c.outside.x), int(c.outside.y)), 0);
        EXPECT_EQ(canvas.alpha(10, 10), 0);  // outside the rounded corner around (16, 16)
        EXPECT_EQ(canvas.alpha(int(c.size.width) - 1, int(c.size.height) - 1), 0);  // the margin
    }
}

TEST_F(HUDPointerViewTest, DividersUnderEachSubviewButTheLastBelowTheTopEdge) {
    auto view = makeRef<HUDPointerView>(NSMakeRect(0, 0, 100, 200));
    view->setUseTransparency(false);
    view->addSubview(makeRef<NSView>(NSMakeRect(20, 40, 10, 10)));   // top 50: a divider
    view->addSubview(makeRef<NSView>(NSMakeRect(20, 190, 10, 10)));  // top 200 = H: none
    view->addSubview(makeRef<NSView>(NSMakeRect(20, 90, 10, 10)));   // the last: none
    Canvas canvas(100, 200);
    view->drawRect(view->bounds());
    // No background picture: row 49 is filled 60 then 22, row 50 22.
    EXPECT_EQ(canvas.red(50, 49), 22);
    EXPECT_EQ(canvas.red(50, 50), 22);
    EXPECT_EQ(canvas.red(13, 49), 18);  // the inset of 14
    EXPECT_EQ(canvas.red(86, 49), 18);
    EXPECT_EQ(canvas.red(50, 99), 18);
    EXPECT_EQ(canvas.red(50, 100), 18);
}

TEST_F(HUDPointerViewTest, BackgroundArtSizesTheWindow) {
    makeSolidArt("test-pointer-bg", 150, 90, argb(255, 1, 1, 1));
    auto view = makeRef<HUDPointerView>(NSMakeRect(0, 0, 100, 60));
    Ref<NSWindow> w = install(view.get());
    view->setUsesBGArt(true, "test-pointer-bg"_ns);
    ASSERT_NE(view->backgroundImage(), nullptr);
    EXPECT_TRUE(sameRect(w->frame(), NSMakeRect(300, 300, 150, 90)));
    view->setUsesBGArt(false, "test-pointer-bg"_ns);
    EXPECT_EQ(view->backgroundImage(), nullptr);
    w->close();
}
