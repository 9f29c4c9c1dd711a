// Windows: ordering, key window, closing, delegates and lifetimes.
#include "KitTestSupport.h"

#include "platform/Foundation/NSUserDefaults.h"
#include "platform/AppKit/KRWindowShadow.h"

#include <cmath>
#include <functional>
#include <map>

using namespace krtest;

namespace {
struct VetoDelegate : NSObject, NSWindowDelegate {
    bool allow = false;
    int willClose = 0;
    bool windowShouldClose(NSWindow *) override { return allow; }
    void windowWillClose(NSNotification *) override { ++willClose; }
};
}  // namespace

using WindowTest = KitTest;

TEST_F(WindowTest, FrameContentAndScreenGeometry) {
    auto w = makeWindow(NSMakeRect(100, 100, 300, 200));
    EXPECT_EQ(w->frame(), NSMakeRect(100, 100, 300, 222));
    EXPECT_EQ(w->contentView()->frame(), NSMakeRect(0, 0, 300, 200));
    w->setContentSize(NSMakeSize(400, 250));
    EXPECT_EQ(w->frame(), NSMakeRect(100, 50, 400, 272)) << "the top edge stays";
    w->center();
    NSRect visible = NSScreen::mainScreen()->visibleFrame();
    EXPECT_EQ(NSMidX(w->frame()), NSMidX(visible));
    EXPECT_GT(NSMidY(w->frame()), NSMidY(visible)) << "a little above the middle";
    EXPECT_EQ(w->convertBaseToScreen(NSMakePoint(1, 2)), NSMakePoint(w->frame().origin.x + 1, w->frame().origin.y + 2));
    auto borderless = makeWindow(NSMakeRect(10, 10, 50, 50), NSBorderlessWindowMask);
    EXPECT_EQ(borderless->frame(), NSMakeRect(10, 10, 50, 50));
    EXPECT_FALSE(borderless->canBecomeKeyWindow());
    EXPECT_EQ(borderless->standardWindowButton(NSWindowCloseButton), nullptr);
}

// A saved frame is the text of the frame and of its screen's visible frame,
// whole points, under "NSWindow Frame <name>"; no name saves nothing.
TEST_F(WindowTest, ASavedFrameIsKeptUnderItsNameWithItsScreensVisibleFrame) {
    auto w = makeWindow(NSMakeRect(100.4, 60.6, 300, 200), NSBorderlessWindowMask);
    auto defaults = NSUserDefaults::standardUserDefaults();
    w->saveFrameUsingName("Navigator"_ns);
    const NSRect v = NSScreen::mainScreen()->visibleFrame();
    char expected[160];
    std::snprintf(expected, sizeof expected, "100 61 300 200 %ld %ld %ld %ld ", long(v.origin.x), long(v.origin.y),
                  long(v.size.width), long(v.size.height));
    Ref<NSString> saved = defaults->stringForKey("NSWindow Frame Navigator"_ns);
    ASSERT_TRUE(saved);
    EXPECT_EQ(kr::toStdString(saved), expected);
    const size_t keys = defaults->dictionaryRepresentation()->count();
    w->saveFrameUsingName(""_ns);
    w->saveFrameUsingName(nullptr);
    EXPECT_EQ(defaults->dictionaryRepresentation()->count(), keys);
    EXPECT_FALSE(defaults->objectForKey("NSWindow Frame "_ns));
}

TEST_F(WindowTest, AnAnimatedResizeTakesAFifthOfASecondPer150PointsOfTheFarthestEdge) {
    auto w = makeWindow(NSMakeRect(100, 100, 300, 200), NSBorderlessWindowMask);
    struct Case {
        NSRect to;
        double seconds;
    } cases[] = {
        {NSMakeRect(100, 100, 300, 200), 0},
        {NSMakeRect(100, 100, 300, 350), 0.2},  // the top edge, 150
        {NSMakeRect(130, 100, 300, 200), 0.04},  // both side edges, 30
        {NSMakeRect(100, 25, 600, 200), 0.4},   // the right edge, 300, beats the bottom's 75
    };
    for (const Case &c : cases) EXPECT_NEAR(w->animationResizeTime(c.to), c.seconds, 1e-12) << c.to.origin.x;
}

TEST_F(WindowTest, KeyWindowFollowsOrderingAndClosing) {
    auto a = makeWindow(NSMakeRect(100, 100, 200, 100));
    auto b = makeWindow(NSMakeRect(400, 100, 200, 100));
    EXPECT_TRUE(b->isKeyWindow());
    EXPECT_EQ(mScreen->orderedWindows().back(), b.get());
    click(a->contentView());
    EXPECT_TRUE(a->isKeyWindow());
    b->orderOut(nullptr);
    a->orderOut(nullptr);
    EXPECT_EQ(NSApp->keyWindow(), nullptr);
    EXPECT_EQ(NSApp->windows()->count(), 2u);
}

TEST_F(WindowTest, CloseButtonAsksTheDelegateWhichMayVeto) {
    auto w = makeWindow();
    auto delegate = makeRef<VetoDelegate>();
    w->setDelegate(delegate.get());
    NSButton *close = w->standardWindowButton(NSWindowCloseButton);
    ASSERT_NE(close, nullptr);
    click(close);
    EXPECT_TRUE(w->isVisible());
    delegate->allow = true;
    click(close);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(delegate->willClose, 1);
}

TEST_F(WindowTest, ClosingAWindowWithASheetEndsTheSheet) {
    auto w = makeWindow();
    auto sheet = makeRef<NSPanel>(NSMakeRect(0, 0, 100, 50), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    NSInteger code = 0;
    NSApp->beginSheet(sheet.get(), w.get(), [&](NSInteger c) { code = c; });
    w->close();
    EXPECT_EQ(code, NSRunAbortedResponse);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(sheet->isSheet());
}

TEST_F(WindowTest, AWindowReleasedInsideItsOwnActionStaysAliveUntilTheEventEnds) {
    auto recorder = makeRef<ActionRecorder>();
    NSWindow *raw = nullptr;
    Ref<NSButton> button;
    {
        auto w = makeRef<NSWindow>(NSMakeRect(100, 100, 200, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
        raw = w.get();
        button = makeRef<NSButton>(NSMakeRect(10, 10, 80, 24));
        button->setTarget(recorder.get());
        button->setAction(SEL("fire:"));
        w->contentView()->addSubview(button);
        w->makeKeyAndOrderFront(nullptr);
    }
    recorder->onFire = [&] { raw->close(); };  // the last hold on it goes
    click(button.get());
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_EQ(NSApp->windows()->count(), 0u) << "destroyed after the event";
    EXPECT_EQ(button->window(), nullptr);
}

namespace {
// Counts, per window, how often the server is told a window is gone.
class ClosingScreen : public KRVirtualScreen {
public:
    ClosingScreen() : KRVirtualScreen(NSMakeSize(1024, 768), 1) {}
    void windowClosed(NSWindow *window) override {
        ++closed[window];
        KRVirtualScreen::windowClosed(window);
    }
    std::map<const NSWindow *, int> closed;
};
}  // namespace

// A display keeps a native window for each kit window it was shown: whatever
// the window went through, its end is told to the server once, so that no
// native window outlives it (an ordered-out window released unclosed was
// left behind, and the display's next event for it reached a freed window).
TEST_F(WindowTest, TheServerHearsOnceOfEachWindowsEnd) {
    auto screen = std::make_unique<ClosingScreen>();
    ClosingScreen *closing = screen.get();
    KRWindowServer::setShared(std::move(screen));
    mScreen = closing;
    const struct {
        const char *name;
        bool show, orderOut, close;
    } cases[] = {
        {"closed", true, false, true},
        {"ordered out, then released", true, true, false},
        {"never shown", false, false, false},
    };
    for (const auto &c : cases) {
        closing->closed.clear();
        const NSWindow *raw = nullptr;
        {
            auto w = makeRef<NSWindow>(NSMakeRect(100, 100, 200, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
            w->setReleasedWhenClosed(false);
            raw = w.get();
            if (c.show) w->makeKeyAndOrderFront(nullptr);
            if (c.orderOut) w->orderOut(nullptr);
            if (c.close) w->close();
        }
        drain();
        EXPECT_EQ(NSApp->windows()->count(), 0u) << c.name;
        EXPECT_EQ(closing->closed[raw], 1) << c.name;
    }
}

TEST_F(WindowTest, ReleasedTargetIsNeverMessaged) {
    auto w = makeWindow();
    auto button = makeRef<NSButton>(NSMakeRect(10, 10, 80, 24));
    w->contentView()->addSubview(button);
    int releasedFired = 0;
    {
        auto recorder = makeRef<ActionRecorder>();
        recorder->onFire = [&] { ++releasedFired; };
        button->setTarget(recorder.get());
        button->setAction(SEL("fire:"));
    }
    EXPECT_EQ(button->target(), nullptr);
    // With its target gone the action travels the responder chain: the
    // window's delegate takes it, the released target never hears of it.
    auto chain = makeRef<ActionRecorder>();
    w->setDelegate(chain.get());
    click(button.get());
    EXPECT_EQ(releasedFired, 0);
    EXPECT_EQ(chain->fired, 1);
    EXPECT_EQ(chain->lastSender.get(), static_cast<NSObject *>(button.get()));
    w->setDelegate(nullptr);
}

TEST_F(WindowTest, TrackingRectsReportEnteringAndLeaving) {
    struct Tracker : NSView {
        using NSView::NSView;
        std::vector<std::string> log;
        void mouseEntered(NSEvent *e) override { log.push_back("in " + std::to_string(e->trackingNumber())); }
        void mouseExited(NSEvent *e) override { log.push_back("out " + std::to_string(e->trackingNumber())); }
    };
    auto w = makeWindow(NSMakeRect(100, 100, 300, 200));
    auto t = makeRef<Tracker>(NSMakeRect(50, 50, 100, 100));
    w->contentView()->addSubview(t);
    NSTrackingRectTag tag = t->addTrackingRect(t->bounds(), t.get(), nullptr, false);
    mScreen->mouseMove(NSMakePoint(120, 120));
    mScreen->mouseMove(NSMakePoint(200, 200));
    mScreen->mouseMove(NSMakePoint(300, 300));
    drain();
    t->removeTrackingRect(tag);
    mScreen->mouseMove(NSMakePoint(200, 200));
    drain();
    std::string n = std::to_string(tag);
    EXPECT_EQ(t->log, (std::vector<std::string>{"in " + n, "out " + n}));
}

namespace {
// The screen's pixel at a screen point (y up): red, green, blue, alpha.
std::vector<int> screenRGBA(KRVirtualScreen *screen, int x, int y) {
    CGImageRef image = screen->copyScreenImage();
    uint8_t argb[4] = {};
    KRImageGetPixelARGB(image, size_t(x), CGImageGetHeight(image) - 1 - size_t(y), argb);
    CGImageRelease(image);
    return {argb[1], argb[2], argb[3], argb[0]};
}

void expectNear(const std::vector<int> &got, const std::vector<int> &want, const std::string &what) {
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1) << what << " channel " << i;
}
}  // namespace

TEST_F(WindowTest, ScreenShowsFromTheTopmostWindowThatHidesTheRest) {
    // desktop (0.45, 0.5, 0.55); a whole-screen window under a blue 100 x 100 one
    struct Case {
        const char *what;
        bool opaque;
        CGFloat alpha, red, backgroundAlpha;
        std::vector<int> outside, inside;
    } cases[] = {
        {"opaque white hides the desktop", true, 1, 1, 1, {255, 255, 255, 255}, {0, 0, 255, 255}},
        {"at alpha 0.5 the desktop shows", true, 0.5, 1, 1, {185, 191, 198, 255}, {0, 0, 255, 255}},
        {"not opaque, clear: the desktop", false, 1, 1, 0, {115, 128, 140, 255}, {0, 0, 255, 255}},
        // an opaque window's own pixels show as they are, as on a display
        {"opaque, half-clear black", true, 1, 0, 0.5, {0, 0, 0, 128}, {0, 0, 255, 255}},
    };
    for (const Case &c : cases) {
        auto whole = makeWindow(NSMakeRect(0, 0, 1024, 768), NSBorderlessWindowMask);
        whole->setOpaque(c.opaque);
        whole->setBackgroundColor(NSColor::colorWithCalibratedRed(c.red, c.red, c.red, c.backgroundAlpha));
        whole->setAlphaValue(c.alpha);
        auto small = makeWindow(NSMakeRect(10, 10, 100, 100), NSBorderlessWindowMask);
        small->setBackgroundColor(NSColor::blueColor());
        drain();
        expectNear(screenRGBA(mScreen, 500, 500), c.outside, c.what);
        expectNear(screenRGBA(mScreen, 50, 50), c.inside, c.what);
        for (auto *w : {small.get(), whole.get()}) w->orderOut(nullptr);
    }
}

TEST_F(WindowTest, ScreenCapturesStayAsTakenWhileTheScreenChanges) {
    auto w = makeWindow(NSMakeRect(0, 0, 1024, 768), NSBorderlessWindowMask);
    w->setBackgroundColor(NSColor::whiteColor());
    drain();
    CGImageRef white = mScreen->copyScreenImage();
    w->setBackgroundColor(NSColor::blackColor());
    w->display();
    CGImageRef black = mScreen->copyScreenImage();
    uint8_t argb[4];
    ASSERT_TRUE(KRImageGetPixelARGB(white, 500, 300, argb));
    EXPECT_EQ(argb[1], 255);
    ASSERT_TRUE(KRImageGetPixelARGB(black, 500, 300, argb));
    EXPECT_EQ(argb[1], 0);
    // a released picture's pixels are drawn into again; the kept one stays
    CGImageRelease(white);
    w->setBackgroundColor(NSColor::redColor());
    w->display();
    CGImageRef red = mScreen->copyScreenImage();
    ASSERT_TRUE(KRImageGetPixelARGB(red, 500, 300, argb));
    EXPECT_EQ(argb[1], 255);
    EXPECT_EQ(argb[2], 0);
    ASSERT_TRUE(KRImageGetPixelARGB(black, 500, 300, argb));
    EXPECT_EQ(argb[1], 0);
    CGImageRelease(black);
    CGImageRelease(red);
}

TEST_F(WindowTest, ScreenCaptureComposesTheWindows) {
    auto w = makeWindow(NSMakeRect(100, 100, 300, 200));
    w->setBackgroundColor(NSColor::whiteColor());
    w->setTitle("Capture"_ns);
    auto label = NSTextField::labelWithString("Hello"_ns);
    label->setFrameOrigin(NSMakePoint(20, 150));
    w->contentView()->addSubview(label);
    drain();
    CGImageRef screen = mScreen->copyScreenImage();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(CGImageGetWidth(screen), 1024u);
    uint8_t argb[4];
    KRImageGetPixelARGB(screen, 110, 768 - 110, argb);  // inside the window's content
    EXPECT_EQ(argb[1], 255);
    KRImageGetPixelARGB(screen, 50, 768 - 50, argb);  // the desktop
    EXPECT_LT(argb[1], 200);
    EXPECT_TRUE(matchesGolden(screen, "screen-window", 24));
    CGImageRelease(screen);
}

namespace {
class LoadingController : public NSWindowController {
    KR_DECLARE_CLASS(LoadingController, NSWindowController)
public:
    LoadingController() = default;
    int loads = 0, didLoads = 0, acted = 0;
    void loadWindow() override {
        ++loads;
        setWindow(makeRef<NSWindow>(NSMakeRect(50, 50, 200, 100), NSTitledWindowMask, NSBackingStoreBuffered, false).get());
    }
    void windowDidLoad() override { ++didLoads; }
    void act(const id &) { ++acted; }
};
KR_DEFINE_CLASS(LoadingController, NSWindowController)
KR_METHODS(LoadingController) { cls.addMethod("act:", &LoadingController::act); }
}  // namespace

TEST_F(WindowTest, WindowControllerLoadsOnceAndTakesActionsAfterItsWindow) {
    auto controller = makeRef<LoadingController>();
    EXPECT_FALSE(controller->isWindowLoaded());
    controller->showWindow(nullptr);
    NSWindow *w = controller->window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(controller->didLoads, 1);
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_EQ(w->nextResponder(), controller.get());
    EXPECT_TRUE(NSApp->sendAction(SEL("act:"), nullptr, nullptr));
    EXPECT_EQ(controller->acted, 1);
    controller->close();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(WindowTest, BackingStoreFollowsTheScreenScale) {
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(800, 600), 2));
    mScreen = KRVirtualScreen::current();
    auto w = makeWindow(NSMakeRect(10, 10, 100, 50), NSBorderlessWindowMask);
    auto red = makeRef<NSBox>(NSMakeRect(0, 0, 50, 50));
    red->setBoxType(NSBoxCustom);
    red->setBorderType(NSNoBorder);
    red->setFillColor(NSColor::redColor());
    w->contentView()->addSubview(red);
    w->display();
    CGImageRef image = w->copyBackingImage();
    EXPECT_EQ(CGImageGetWidth(image), 200u);
    EXPECT_EQ(CGImageGetHeight(image), 100u);
    uint8_t argb[4];
    KRImageGetPixelARGB(image, 98, 50, argb);  // inside the red half (x < 100 pixels)
    EXPECT_EQ(argb[1], 255);
    EXPECT_EQ(argb[2], 0);
    KRImageGetPixelARGB(image, 102, 50, argb);  // the grey background
    EXPECT_GT(argb[2], 200);
    CGImageRelease(image);
}

namespace {
class CrosshairView : public NSView {
    KR_DECLARE_CLASS(CrosshairView, NSView)
public:
    using NSView::NSView;
    CrosshairView() = default;
    int resets = 0;
    void resetCursorRects() override {
        ++resets;
        addCursorRect(bounds(), NSCursor::crosshairCursor());
    }
};
KR_DEFINE_CLASS(CrosshairView, NSView)
}  // namespace

TEST_F(WindowTest, CursorRectsSetTheCursorUnderTheMouse) {
    auto w = makeWindow(NSMakeRect(100, 100, 300, 200));
    auto cross = makeRef<CrosshairView>(NSMakeRect(10, 10, 100, 100));
    auto field = makeRef<NSTextField>(NSMakeRect(150, 50, 120, 24));
    w->contentView()->addSubview(cross);
    w->contentView()->addSubview(field);
    struct Case {
        NSView *over;
        NSCursor *expected;
    } cases[] = {{cross.get(), NSCursor::crosshairCursor()},
                 {field.get(), NSCursor::IBeamCursor()},
                 {w->contentView(), NSCursor::arrowCursor()}};
    for (const Case &c : cases) {
        NSPoint p = c.over == w->contentView() ? NSMakePoint(380, 280) : KRVirtualScreen::screenCenterOfView(c.over);
        mScreen->mouseMove(p);
        drain();
        EXPECT_EQ(NSCursor::currentCursor(), c.expected);
    }
    EXPECT_EQ(cross->resets, 1) << "rects are asked for once while nothing changes";
    cross->setFrameOrigin(NSMakePoint(20, 20));
    mScreen->mouseMove(KRVirtualScreen::screenCenterOfView(cross.get()));
    drain();
    EXPECT_EQ(cross->resets, 2);
    EXPECT_EQ(NSCursor::currentCursor(), NSCursor::crosshairCursor());
    NSCursor::IBeamCursor()->push();
    EXPECT_EQ(NSCursor::currentCursor(), NSCursor::IBeamCursor());
    NSCursor::pop();
    EXPECT_EQ(NSCursor::currentCursor(), NSCursor::crosshairCursor());
}

TEST_F(WindowTest, MiniaturizeAndZoomKeepTheirStates) {
    auto w = makeWindow(NSMakeRect(100, 100, 300, 200));
    NSRect frame = w->frame();
    w->zoom(nullptr);
    EXPECT_EQ(w->frame(), NSScreen::mainScreen()->visibleFrame());
    w->zoom(nullptr);
    EXPECT_EQ(w->frame(), frame);
    EXPECT_TRUE(w->tryToPerform(SEL("performMiniaturize:"), nullptr));
    EXPECT_TRUE(w->isMiniaturized());
    EXPECT_FALSE(w->isVisible());
    w->deminiaturize(nullptr);
    EXPECT_TRUE(w->isVisible());
}

namespace {
// A 200 x 200 blue window at (300, 300) over a white screen, with a drop shadow.
struct ShadowScene {
    Ref<NSWindow> white, window;
};

ShadowScene shadowScene(const std::function<Ref<NSWindow>(NSRect, unsigned)> &make,
                        const KRWindowServer::ShadowParameters &p, std::vector<NSRect> shape = {}) {
    ShadowScene s;
    s.white = make(NSMakeRect(0, 0, 1024, 768), NSBorderlessWindowMask);
    s.white->setBackgroundColor(NSColor::whiteColor());
    s.window = make(NSMakeRect(300, 300, 200, 200), NSBorderlessWindowMask);
    s.window->setBackgroundColor(NSColor::blueColor());
    s.window->setHasShadow(true);
    KRWindowServer::shared()->setWindowShadowParameters(s.window.get(), p);
    KRWindowServer::shared()->setWindowOpaqueShape(s.window.get(), shape);
    return s;
}

KRWindowServer::ShadowParameters shadow(double sigma, double density, double offsetY = 0, double stretch = 0) {
    KRWindowServer::ShadowParameters p;
    p.standardDeviation = sigma;
    p.density = density;
    p.offsetY = offsetY;
    p.stretchX = p.stretchY = stretch;
    p.flags = 1;
    return p;
}
}  // namespace

// Expected greys: 255 * (1 - density * coverage), the coverage being the
// Gaussian's mass over the shadow's rectangle, worked out by hand from the
// normal distribution.
TEST_F(WindowTest, DropShadowIsABlurredBlackRectangleBelowTheWindow) {
    auto make = [this](NSRect r, unsigned style) { return makeWindow(r, style); };
    struct Case {
        const char *what;
        KRWindowServer::ShadowParameters p;
        std::vector<NSRect> shape;
        int x, y, grey;
    } cases[] = {
        {"left edge, 0.5 px out", shadow(9, 0.8), {}, 299, 400, 158},
        {"left edge, 9.5 px out", shadow(9, 0.8), {}, 290, 400, 225},
        {"left edge, 27.5 px out", shadow(9, 0.8), {}, 272, 400, 255},
        {"offset 8 moves it down: 0.5 px below", shadow(9, 0.8, 8), {}, 400, 299, 92},
        {"offset 8 moves it down: 0.5 px above", shadow(9, 0.8, 8), {}, 400, 500, 220},
        {"stretch 6 grows it", shadow(9, 0.8, 0, 6), {}, 299, 400, 106},
        {"the opaque shape, not the frame", shadow(9, 0.8), {NSMakeRect(0, 0, 100, 200)}, 500, 400, 255},
        {"the opaque shape's own edge", shadow(9, 0.8), {NSMakeRect(0, 0, 100, 200)}, 299, 400, 158},
    };
    for (const Case &c : cases) {
        ShadowScene s = shadowScene(make, c.p, c.shape);
        drain();
        expectNear(screenRGBA(mScreen, c.x, c.y), {c.grey, c.grey, c.grey, 255}, c.what);
        expectNear(screenRGBA(mScreen, 400, 400), {0, 0, 255, 255}, c.what);
        for (auto *w : {s.window.get(), s.white.get()}) w->orderOut(nullptr);
    }
}

// A window that draws no opaque pixels lets its own shadow through; one
// that does hides it (greys as in the case above: 158 is 0.5 px outside).
TEST_F(WindowTest, DropShadowShowsThroughAClearWindowOnly) {
    auto make = [this](NSRect r, unsigned style) { return makeWindow(r, style); };
    struct Case {
        const char *what;
        Ref<NSColor> background;
        int centre[3];  // the window's middle
    } cases[] = {
        {"opaque background", NSColor::blueColor(), {0, 0, 255}},
        {"clear background", NSColor::clearColor(), {51, 51, 51}},
    };
    for (const Case &c : cases) {
        ShadowScene s = shadowScene(make, shadow(9, 0.8));
        s.window->setBackgroundColor(c.background);
        s.window->display();
        drain();
        expectNear(screenRGBA(mScreen, 400, 400), {c.centre[0], c.centre[1], c.centre[2], 255}, c.what);
        expectNear(screenRGBA(mScreen, 299, 400), {158, 158, 158, 255}, c.what);
        for (auto *w : {s.window.get(), s.white.get()}) w->orderOut(nullptr);
    }
}

TEST_F(WindowTest, DropShadowOfOutOfRangeParameters) {
    auto make = [this](NSRect r, unsigned style) { return makeWindow(r, style); };
    const double nan = std::nan("");
    struct Case {
        const char *what;
        KRWindowServer::ShadowParameters p;
        int grey;  // 0.5 px left of the window
    } cases[] = {
        {"deviation 0", shadow(0, 0.8), 255},
        {"negative deviation", shadow(-9, 0.8), 255},
        {"deviation NaN", shadow(nan, 0.8), 255},
        {"deviation infinite", shadow(INFINITY, 0.8), 255},
        {"deviation 1e9: spread to nothing", shadow(1e9, 0.8), 255},
        {"density 2 is 1", shadow(9, 2), 133},
        {"negative density", shadow(9, -1), 255},
        {"density NaN", shadow(9, nan), 255},
        {"offset NaN is 0", shadow(9, 0.8, nan, nan), 158},
    };
    for (const Case &c : cases) {
        ShadowScene s = shadowScene(make, c.p);
        drain();
        expectNear(screenRGBA(mScreen, 299, 400), {c.grey, c.grey, c.grey, 255}, c.what);
        // past the widest reach nothing is ever drawn
        expectNear(screenRGBA(mScreen, 300 - kKRShadowMaxRadius - 1, 400), {255, 255, 255, 255}, c.what);
        for (auto *w : {s.window.get(), s.white.get()}) w->orderOut(nullptr);
    }
}
