// Window warp effects: the spin, slide and genie meshes against hand-computed
// points, the genie's zero and very long moves (growable, finite, jumping to
// the end), the genie animation's frames, the window server drawing a window
// through its mesh or transform on the virtual screen, and nested update
// suspension.
#include "ControlsKitFixture.h"

#include "ui/controls/Genie.h"

#include <cmath>

using namespace controls_test;

namespace {

// A view filled with one colour.
class WarpSolidView : public NSView {
    KR_DECLARE_CLASS(WarpSolidView, NSView)
public:
    WarpSolidView() = default;
    WarpSolidView(NSRect frame, Ref<NSColor> color) : NSView(frame), mColor(std::move(color)) {}
    void drawRect(NSRect) override {
        mColor->setFill();
        NSRectFill(bounds());
    }
    Ref<NSColor> mColor;
};
KR_DEFINE_CLASS(WarpSolidView, NSView)

constexpr CGFloat kScreenHeight = 768;

void expectPoint(const KRWarpPoint &p, double wx, double wy, double sx, double sy, const std::string &what) {
    EXPECT_NEAR(p.windowX, wx, 1e-3) << what;
    EXPECT_NEAR(p.windowY, wy, 1e-3) << what;
    EXPECT_NEAR(p.screenX, sx, 1e-3) << what;
    EXPECT_NEAR(p.screenY, sy, 1e-3) << what;
}

bool allFinite(const KRWindowWarp &warp) {
    return KRWarpIsValid(warp.columns, warp.rows, warp.points.data(), warp.points.size());
}

class WindowWarpTest : public ControlsKitTest {
protected:
    // A red 200×100 window at (100, 200) on the 1024×768 screen.
    Ref<NSWindow> redWindow() {
        auto w = makeWindow(NSMakeRect(100, 200, 200, 100));
        w->setContentView(makeRef<WarpSolidView>(NSMakeRect(0, 0, 200, 100), NSColor::colorWithCalibratedRed(1, 0, 0, 1)));
        w->display();
        return w;
    }
    // The screen's pixel at a point in screen-top coordinates (y down).
    std::array<int, 4> screenPixel(int x, int yDown) {
        CGImageRef image = mScreen->copyScreenImage();
        auto p = pixelOf(image, static_cast<size_t>(x), static_cast<size_t>(yDown));
        CGImageRelease(image);
        return p;
    }
    bool isRed(int x, int yDown) {
        auto p = screenPixel(x, yDown);
        return p[1] == 255 && p[2] == 0 && p[3] == 0;
    }
    void runFor(double seconds) {
        double until = KRClock::current().now() + seconds;
        while (KRClock::current().now() < until) NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, until);
    }
};

}  // namespace

TEST_F(WindowWarpTest, SpinAtHalfNarrowsByHalfAndTiltsByATenth) {
    // Frame (100, 200, 200, 100): top 768 − 300 = 468, bottom 568; h = 200 ×
    // 0.5 × 0.5 = 50, d = 100 × 0.1 × 0.5 = 5.
    NSRect F = NSMakeRect(100, 200, 200, 100);
    struct Case {
        int direction;
        double s;
    } cases[] = {{4, -1}, {1, -1}, {3, 1}};
    for (const Case &c : cases) {
        KRWindowWarp warp = KRSpinMesh(F, c.direction, 0.5f, F, kScreenHeight);
        ASSERT_EQ(warp.columns, 3);
        ASSERT_EQ(warp.rows, 2);
        std::string what = "direction " + std::to_string(c.direction);
        expectPoint(warp.at(0, 0), 0, 0, 100, 468, what);
        expectPoint(warp.at(0, 1), 0, 0, 150, 468 + c.s * 5, what);
        expectPoint(warp.at(0, 2), 200, 0, 250, 468 - c.s * 5, what);
        expectPoint(warp.at(1, 0), 0, 100, 100, 568, what);
        expectPoint(warp.at(1, 1), 0, 100, 150, 568 - c.s * 5, what);
        expectPoint(warp.at(1, 2), 200, 100, 250, 568 + c.s * 5, what);
    }
}

TEST_F(WindowWarpTest, SpinTowardsATargetEndsInIt) {
    // At progress 1 the rect is the target (10, 20, 40, 30): top 768 − 50 =
    // 718, bottom 748; h = 20, d = 3; direction 2 tilts with s = −1.
    KRWindowWarp warp = KRSpinMesh(NSMakeRect(100, 200, 200, 100), 2, 1.0f, NSMakeRect(10, 20, 40, 30), kScreenHeight);
    expectPoint(warp.at(0, 1), 0, 0, 30, 715, "pinched left top");
    expectPoint(warp.at(1, 2), 200, 100, 30, 745, "pinched right bottom");
}

TEST_F(WindowWarpTest, ProgressZeroRemovesTheWarp) {
    auto window = redWindow();
    spinWindow(window.get(), 3, 0.5f);
    ASSERT_NE(mScreen->windowWarp(window.get()), nullptr);
    spinWindow(window.get(), 3, 0.0f);
    EXPECT_EQ(mScreen->windowWarp(window.get()), nullptr) << "spin at 0: empty mesh";
    EXPECT_TRUE(KRSpinMesh(window->frame(), 3, 0, window->frame(), kScreenHeight).isEmpty());
    EXPECT_TRUE(KRSlideMesh(window->frame(), 3, 0, kScreenHeight).isEmpty());
    EXPECT_TRUE(KRGenieMesh(window->frame(), 2, NSMakeRect(0, 0, 10, 10), 0, kScreenHeight).isEmpty());
    EXPECT_TRUE(isRed(110, 520)) << "unwarped window shows whole";
}

TEST_F(WindowWarpTest, GenieWithAnEdgeOutsideOneToFourIsEmpty) {
    for (int edge : {0, 5, -1, 1000})
        EXPECT_TRUE(KRGenieMesh(NSMakeRect(100, 200, 200, 100), edge, NSMakeRect(0, 0, 10, 10), 0.5f, kScreenHeight)
                        .isEmpty())
            << edge;
}

TEST_F(WindowWarpTest, ShortTravelHasNoTravelTimeAndJumpsToTheEnd) {
    // Edge 3, a window 1 wide at x 100, target at x 103: D = 3 (E = 2 → 0),
    // so G2 = 50 × ⌊ln 2.5⌋ = 0, and G1 = 0 (no shifts). Any progress shows
    // the end: P = 100, n = 3, Q = 103, L = min(104, 103) = 103, and since
    // |D| = 3 > T = 2 one more point at min(104, 113) = 104.
    NSRect F = NSMakeRect(100, 100, 1, 100), r = NSMakeRect(103, 100, 10, 100);
    KRGenieTiming t = KRGenieTimingFor(F, 3, r, kScreenHeight);
    EXPECT_EQ(t.G2, 0);
    EXPECT_EQ(t.G1, 0);
    EXPECT_EQ(t.D, 3);
    for (float p : {0.2f, 0.5f, 1.0f}) {
        KRWindowWarp warp = KRGenieMesh(F, 3, r, p, kScreenHeight);
        ASSERT_EQ(warp.columns, 3) << p;
        ASSERT_EQ(warp.rows, 2);
        // wt = 768 − 200 = 568.
        expectPoint(warp.at(0, 0), 0, 0, 103, 568, "leading edge");
        expectPoint(warp.at(0, 1), 0, 0, 103, 568, "trailing edge held at the far limit");
        expectPoint(warp.at(0, 2), 1, 0, 104, 568, "the extra point");
        expectPoint(warp.at(1, 2), 1, 100, 104, 668, "the extra point's lower row");
    }
    // 3.4 points of travel is about where G2 turns 50: ln(1 + 1.7) < 1 < ln(1 + 1.75).
    EXPECT_EQ(KRGenieTimingFor(NSMakeRect(100, 100, 1, 100), 3, NSMakeRect(103.4, 100, 10, 100), kScreenHeight).G2, 0);
    EXPECT_EQ(KRGenieTimingFor(NSMakeRect(100, 100, 1, 100), 3, NSMakeRect(103.5, 100, 10, 100), kScreenHeight).G2, 50);
}

TEST_F(WindowWarpTest, TravelZeroNeverDividesByZero) {
    // A window without width whose target starts where it is: D = 0, s = 0,
    // n = 0. Every progress gives a finite mesh at the target's edge.
    struct Case {
        NSRect frame, target;
        int edge;
    } cases[] = {
        {NSMakeRect(100, 100, 0, 100), NSMakeRect(100, 100, 50, 100), 3},
        {NSMakeRect(100, 100, 0, 100), NSMakeRect(100, 100, 0, 100), 4},
        {NSMakeRect(100, 100, 100, 0), NSMakeRect(100, 100, 100, 0), 1},
        {NSMakeRect(100, 100, 100, 0), NSMakeRect(100, 100, 100, 0), 2},
        {NSMakeRect(0, 0, 0, 0), NSMakeRect(0, 0, 0, 0), 2},
    };
    for (const Case &c : cases)
        for (float p : {0.1f, 0.5f, 1.0f}) {
            KRWindowWarp warp = KRGenieMesh(c.frame, c.edge, c.target, p, kScreenHeight);
            EXPECT_FALSE(warp.isEmpty()) << "edge " << c.edge << " at " << p;
            EXPECT_TRUE(allFinite(warp)) << "edge " << c.edge << " at " << p;
        }
    auto window = redWindow();
    genieWindow(window.get(), 3, NSMakeRect(300, 200, 0, 100), 0.5f);
    EXPECT_TRUE(mScreen->windowWarp(window.get()) != nullptr);
}

TEST_F(WindowWarpTest, TravelOfAMillionGrowsItsPointsAndEndsInTheTarget) {
    // Edge 2: window (100, 500, 200, 100), wt = 168, wb = 268; target (120,
    // −10^6, 50, 20): tt = 1000748, tb = 1000768, E > 0 → 0, D = 1000580,
    // s = 100, u1 = 20, u2 = −130.
    NSRect F = NSMakeRect(100, 500, 200, 100), r = NSMakeRect(120, -1e6, 50, 20);
    KRWindowWarp end = KRGenieMesh(F, 2, r, 1.0f, kScreenHeight);
    // At the end: Q = L = tt (K = 1, full shifts), and the extra point at tb.
    ASSERT_EQ(end.columns, 2);
    ASSERT_EQ(end.rows, 3);
    expectPoint(end.at(0, 0), 0, 0, 120, 1000748, "leading left");
    expectPoint(end.at(0, 1), 200, 0, 170, 1000748, "leading right");
    expectPoint(end.at(2, 0), 0, 20, 120, 1000768, "extra left");
    expectPoint(end.at(2, 1), 200, 20, 170, 1000768, "extra right");

    for (float p : {0.05f, 0.25f, 0.5f, 0.75f})
        EXPECT_TRUE(allFinite(KRGenieMesh(F, 2, r, p, kScreenHeight))) << p;

    // The curve is bisected between the leading and the trailing edge: a
    // window 10^6 high (wt = 168) poured 2·10^6 down needs thousands of
    // points where a fixed buffer held 240.
    NSRect tall = NSMakeRect(100, -1e6 + 600, 200, 1e6), far = NSMakeRect(120, -2e6, 50, 20);
    for (float p : {0.05f, 0.25f, 0.5f, 0.75f}) {
        KRWindowWarp warp = KRGenieMesh(tall, 2, far, p, kScreenHeight);
        ASSERT_TRUE(allFinite(warp)) << p;
        EXPECT_GT(warp.rows, 240) << "more points than a fixed buffer held at " << p;
        EXPECT_LT(warp.rows, (1 << 14) + 4) << "bounded at " << p;
        for (int row = 1; row < warp.rows - 1; ++row)
            ASSERT_LE(warp.at(row - 1, 0).screenY, warp.at(row, 0).screenY) << "rows run downwards at " << p;
    }
    // And the window server takes it and draws it without trouble.
    auto window = redWindow();
    KRWindowWarp warp = KRGenieMesh(tall, 2, far, 0.5f, kScreenHeight);
    ASSERT_TRUE(mScreen->setWindowWarp(window.get(), warp.columns, warp.rows, warp.points.data(), warp.points.size()));
    EXPECT_GT(mScreen->windowWarp(window.get())->rows, 240);
    CGImageRelease(mScreen->copyScreenImage());
}

TEST_F(WindowWarpTest, HostileFramesGiveNoNotANumber) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    NSRect F = NSMakeRect(100, 200, 200, 100);
    for (NSRect bad : {NSMakeRect(nan, 0, 10, 10), NSMakeRect(0, inf, 10, 10), NSMakeRect(0, 0, -inf, 10)}) {
        for (int edge = 1; edge <= 4; ++edge) EXPECT_TRUE(KRGenieMesh(F, edge, bad, 0.5f, kScreenHeight).isEmpty());
        EXPECT_TRUE(KRSpinMesh(F, 3, 0.5f, bad, kScreenHeight).isEmpty());
    }
    EXPECT_TRUE(KRSpinMesh(F, 3, std::nanf(""), F, kScreenHeight).isEmpty());
    // The window server refuses a mesh with a value that is not a number.
    auto window = redWindow();
    KRWarpPoint points[4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, float(nan), 1}};
    EXPECT_FALSE(mScreen->setWindowWarp(window.get(), 2, 2, points, 4));
    EXPECT_FALSE(mScreen->setWindowWarp(window.get(), 2, 3, points, 4)) << "count does not match";
    EXPECT_EQ(mScreen->windowWarp(window.get()), nullptr);
}

TEST_F(WindowWarpTest, GenieAnimationRunsSixFramesThenOrdersOut) {
    auto window = redWindow();
    NSRect target = NSMakeRect(500, 50, 40, 30);
    genieWindow(window.get(), 2, target);
    EXPECT_TRUE(KRGenieAnimationRunning());
    runFor(0.55);  // ticks at 0.1 … 0.5: progress 0 … 0.8
    EXPECT_TRUE(window->isVisible());
    KRWindowWarp expected = KRGenieMesh(window->frame(), 2, target, 0.8f, kScreenHeight);
    const KRWindowWarp *shown = mScreen->windowWarp(window.get());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->rows, expected.rows) << "the fifth frame is progress 0.8";
    runFor(0.1);  // the sixth tick: progress 1.0, then out
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(KRGenieAnimationRunning());
    KRWindowWarp last = KRGenieMesh(window->frame(), 2, target, 1.0f, kScreenHeight);
    shown = mScreen->windowWarp(window.get());
    ASSERT_NE(shown, nullptr) << "the last frame's warp stays";
    ASSERT_EQ(shown->points.size(), last.points.size());
    expectPoint(shown->points.back(), last.points.back().windowX, last.points.back().windowY,
                last.points.back().screenX, last.points.back().screenY, "last frame");
}

TEST_F(WindowWarpTest, GenieAnimationOfAClosedWindowStops) {
    auto window = redWindow();
    genieWindow(window.get(), 2, NSMakeRect(500, 50, 40, 30));
    runFor(0.15);
    window->close();
    window = nullptr;
    runFor(0.5);
    EXPECT_FALSE(KRGenieAnimationRunning());
}

TEST_F(WindowWarpTest, VirtualScreenDrawsTheWindowThroughItsMesh) {
    auto window = redWindow();  // screen-top: x 100..299, y 468..567
    ASSERT_TRUE(isRed(105, 520));
    // Spin at 0.5: the image narrows to x 150..249 (and tilts).
    spinWindow(window.get(), 3, 0.5f);
    EXPECT_FALSE(isRed(105, 518)) << "the pinched left side is desktop";
    EXPECT_FALSE(isRed(295, 518)) << "the pinched right side is desktop";
    EXPECT_TRUE(isRed(200, 518)) << "the middle shows the window";
    // Slide right by half: x 200..399.
    slideWindow(window.get(), 3, 0.5f);
    EXPECT_FALSE(isRed(150, 518));
    EXPECT_TRUE(isRed(350, 518));
    // A transform: moved by (30, 10) in screen-top coordinates.
    mScreen->setWindowWarp(window.get(), 0, 0, nullptr, 0);
    CGConnect::setWindow(window.get(), CGAffineTransformMakeTranslation(30, 10));
    EXPECT_FALSE(isRed(110, 520));
    EXPECT_TRUE(isRed(135, 520));
    EXPECT_TRUE(isRed(320, 570));
    CGConnect::setWindow(window.get(), CGAffineTransformIdentity);
    EXPECT_TRUE(isRed(110, 520));
}

TEST_F(WindowWarpTest, SuspensionsNestAndFreezeTheScreen) {
    auto window = redWindow();
    CGConnect::suspendDrawing();
    CGConnect::suspendDrawing();
    EXPECT_TRUE(mScreen->updatesDisabled());
    window->setFrame(NSMakeRect(600, 200, 200, 100), true);
    EXPECT_TRUE(isRed(110, 520)) << "the screen still shows the window where it was";
    CGConnect::resumeDrawing();
    EXPECT_TRUE(mScreen->updatesDisabled()) << "one resume of two leaves updates disabled";
    EXPECT_TRUE(isRed(110, 520));
    CGConnect::resumeDrawing();
    EXPECT_FALSE(mScreen->updatesDisabled());
    EXPECT_FALSE(isRed(110, 520));
    EXPECT_TRUE(isRed(610, 520));
    CGConnect::resumeDrawing();  // one too many does nothing
    EXPECT_EQ(CGConnect::suspensions(), 0);
    EXPECT_FALSE(mScreen->updatesDisabled());
}
