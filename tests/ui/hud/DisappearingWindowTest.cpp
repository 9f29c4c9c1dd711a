// Disappearing windows: on and off rects by the nearest screen edge, fades
// and slides recorded per step on the fake clock, the menu-bar tie, instant
// changes, zoom and fly, auto-hide and sibling tracking, and the
// transparent content view.
#include "ui/hud/windows/DisappearingWindow.h"

#include "HUDTestSupport.h"

#include <cmath>
#include <limits>

using namespace hudtest;

namespace {
using Window = Recording<DisappearingWindow>;

Ref<Window> makeWindow(NSRect rect, int type) {
    auto w = makeRef<Window>(rect, NSTitledWindowMask, NSBackingStoreBuffered, true, type);
    w->setReleasedWhenClosed(false);
    return w;
}

class Listener : public NSObject, public DisappearingWindowDelegate, public NSWindowDelegate {
public:
    void windowWillAnimateOn(DisappearingWindow *) override { log += "willOn "; if (onWillOn) onWillOn(); }
    void windowDidAnimateOn(DisappearingWindow *) override { log += "didOn "; }
    void windowWillAnimateOff(DisappearingWindow *) override { log += "willOff "; }
    void windowDidAnimateOff(DisappearingWindow *w) override {
        log += "didOff ";
        EXPECT_EQ(w->alphaValue(), w->type() == DisappearingWindowTypeFade ? 0.0 : w->alphaValue());
    }
    void windowDidResignKey(NSNotification *n) override {
        log += "resign ";
        EXPECT_TRUE(n->name()->isEqualToString(NSWindowDidResignKeyNotification));
    }
    std::string log;
    std::function<void()> onWillOn;
};

class DisappearingWindowTest : public ScreenTest {};
}  // namespace

TEST_F(DisappearingWindowTest, OffRectKeepsOnePointAtTheNearestEdge) {
    struct Case {
        NSRect on;
        bool onTop;
        NSPoint off;
    } cases[] = {
        {NSMakeRect(100, 600, 400, 100), true, NSMakePoint(100, 799)},   // wide, upper half
        {NSMakeRect(100, 100, 400, 100), false, NSMakePoint(100, -99)},  // wide, lower half
        {NSMakeRect(900, 100, 100, 400), false, NSMakePoint(1279, 100)}, // tall, right half
        {NSMakeRect(100, 100, 100, 400), false, NSMakePoint(-99, 100)},  // tall, left half
        {NSMakeRect(800, 700, 50, 50), false, NSMakePoint(1279, 700)},   // square counts as tall
        {NSMakeRect(590, 100, 100, 400), false, NSMakePoint(-99, 100)},  // centre exactly in the middle: left
    };
    for (const Case &c : cases) {
        auto w = makeWindow(c.on, DisappearingWindowTypeSlide);
        EXPECT_EQ(w->onTop(), c.onTop);
        EXPECT_TRUE(sameRect(w->onScreenRect(), c.on));
        EXPECT_TRUE(sameRect(w->offScreenRect(), NSMakeRect(c.off.x, c.off.y, c.on.size.width, c.on.size.height)));
        EXPECT_TRUE(w->isOnScreen());
        w->setFrameToOnScreenRect(false);
        EXPECT_FALSE(w->isOnScreen());
        EXPECT_TRUE(sameRect(w->frame(), w->offScreenRect()));
    }
}

TEST_F(DisappearingWindowTest, MadeBorderlessWithShadowAndMouseMoved) {
    auto w = makeWindow(NSMakeRect(10, 10, 200, 100), DisappearingWindowTypeFade);
    EXPECT_EQ(w->styleMask(), unsigned(NSBorderlessWindowMask));
    EXPECT_TRUE(w->hasShadow());
    EXPECT_TRUE(w->acceptsMouseMovedEvents());
    EXPECT_TRUE(w->canBecomeKeyWindow());
    EXPECT_FALSE(w->isAutoHideOn());
    EXPECT_FALSE(w->isAutoKeyOn());
    EXPECT_TRUE(w->changeWindowLevel());
    EXPECT_EQ(w->animationResizeTime(NSMakeRect(0, 0, 1, 1)), 0.1);
}

TEST_F(DisappearingWindowTest, FadeOnAndOffStepByStepOnTheClock) {
    auto w = makeWindow(NSMakeRect(100, 100, 200, 100), DisappearingWindowTypeFade);
    auto listener = makeRef<Listener>();
    w->setDelegate(listener.get());
    w->changes.clear();
    double t0 = clock.now();
    w->animateOn();
    EXPECT_NEAR(clock.now() - t0, 8 / 60.0, 1e-9);  // 8 steps 1/60 s apart
    // alpha 0 first, then 8 linear steps at 2/15, 4/15 ... 14/15, 1
    std::vector<float> alphas = w->alphas();
    ASSERT_EQ(alphas.size(), 9u);
    EXPECT_EQ(alphas[0], 0.0f);
    for (int k = 1; k <= 7; ++k) EXPECT_NEAR(alphas[k], 2 * k / 15.0, 1e-6) << k;
    EXPECT_EQ(alphas[8], 1.0f);
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->level(), CGWindowLevelForKey(kCGMainMenuWindowLevelKey) - 1);
    EXPECT_EQ(listener->log, "willOn didOn ");

    listener->log.clear();
    w->changes.clear();
    t0 = clock.now();
    EXPECT_TRUE(w->animateOff());
    EXPECT_NEAR(clock.now() - t0, 8 / 60.0, 1e-9);
    EXPECT_EQ(listener->log, "willOff didOff ");
    EXPECT_EQ(w->alphaValue(), 0.0);
    EXPECT_TRUE(sameRect(w->frame(), w->offScreenRect()));
    // parked: nothing is drawn there
    w->contentView()->setNeedsDisplay(true);
    w->displayIfNeeded();
    EXPECT_TRUE(w->viewsNeedDisplay());
}

TEST_F(DisappearingWindowTest, FadedOffWindowLeavesTheScreenAsBefore) {
    auto backdrop = whiteBackdrop();
    auto w = makeWindow(NSMakeRect(100, 100, 200, 100), DisappearingWindowTypeFade);
    auto view = makeRef<TransparentView>(NSMakeRect(0, 0, 200, 100));
    w->setContentView(view);
    view->setColor(NSColor::colorWithCalibratedWhite(0, 1));
    CGImageRef before = screen()->copyScreenImage();
    w->animateOn();
    EXPECT_EQ(screenPixel(150, 150).r, 0);
    w->animateOff();
    CGImageRef after = screen()->copyScreenImage();
    EXPECT_EQ(KRImageARGBPixels(before), KRImageARGBPixels(after));
    CGImageRelease(before);
    CGImageRelease(after);
}

TEST_F(DisappearingWindowTest, OffRequestWithTheMouseInsideIsDroppedUnlessIgnored) {
    auto w = makeWindow(NSMakeRect(100, 100, 200, 100), DisappearingWindowTypeFade);
    auto listener = makeRef<Listener>();
    w->setDelegate(listener.get());
    w->instantOnIfNecessary();
    KRSetMouseLocation(NSMakePoint(150, 150));
    EXPECT_TRUE(w->mouseInsideWindow());
    w->changes.clear();
    double t0 = clock.now();
    EXPECT_FALSE(w->animateOff());
    EXPECT_TRUE(w->changes.empty());
    EXPECT_EQ(listener->log, "");
    EXPECT_EQ(clock.now(), t0);

    EXPECT_TRUE(w->animateOffWithDuration(0.5, true));
    EXPECT_NEAR(clock.now() - t0, 0.5, 1e-9);
    EXPECT_EQ(w->alphas().size(), 30u);  // 60 steps a second
    EXPECT_EQ(w->alphaValue(), 0.0);
    EXPECT_TRUE(sameRect(w->frame(), w->offScreenRect()));
}

TEST_F(DisappearingWindowTest, HostileOffDurationsEndOrKeepTheStandardDuration) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double duration;
        double took;
        size_t steps;
    } cases[] = {{0, 1 / 60.0, 1}, {-1, 8 / 60.0, 8}, {nan, 8 / 60.0, 8}, {inf, 8 / 60.0, 8}, {-inf, 8 / 60.0, 8}};
    for (const Case &c : cases) {
        auto w = makeWindow(NSMakeRect(100, 100, 200, 100), DisappearingWindowTypeFade);
        w->instantOnIfNecessary();
        w->changes.clear();
        double t0 = clock.now();
        w->animateOffWithDuration(c.duration, true);
        EXPECT_NEAR(clock.now() - t0, c.took, 1e-9) << c.duration;
        EXPECT_EQ(w->alphas().size(), c.steps) << c.duration;
        EXPECT_EQ(w->alphaValue(), 0.0) << c.duration;
    }
}

TEST_F(DisappearingWindowTest, SlideTiedToTheMenuStartsUnderTheMenuBar) {
    NSRect on = NSMakeRect(100, 600, 400, 100);
    auto w = makeWindow(on, DisappearingWindowTypeSlide);
    w->tieToMainMenu();
    w->setFrameToOnScreenRect(false);
    w->setAlphaValue(0.75);
    w->changes.clear();
    w->animateOn();
    std::vector<NSRect> frames = w->frames();
    ASSERT_EQ(frames.size(), 9u);  // the start frame, then 8 steps
    EXPECT_TRUE(sameRect(frames[0], NSMakeRect(100, 779, 400, 100)));
    EXPECT_TRUE(sameRect(frames[8], on));
    EXPECT_EQ(w->alphas().size(), 0u);  // a slide keeps its alpha
    EXPECT_EQ(w->alphaValue(), 0.75);
    EXPECT_EQ(KRWindowServer::shared()->systemUIMode(), 2);
    EXPECT_EQ(KRWindowServer::shared()->systemUIOptions(), 129u);
    NSInteger menu = CGWindowLevelForKey(kCGMainMenuWindowLevelKey);
    EXPECT_EQ(w->level(), menu - 1);

    // the hot zone reaches 22 points above the on rect
    KRSetMouseLocation(NSMakePoint(200, 720));
    EXPECT_TRUE(w->mouseInsideWindow());
    KRSetMouseLocation(NSMakePoint(200, 723));
    EXPECT_FALSE(w->mouseInsideWindow());

    w->changes.clear();
    w->animateOff();
    EXPECT_TRUE(sameRect(w->frame(), NSMakeRect(100, 779, 400, 100)));
    EXPECT_EQ(KRWindowServer::shared()->systemUIMode(), 3);
    EXPECT_EQ(w->level(), menu + 1);
    w->untieToMainMenu();
    w->hideMenu();  // untied: nothing
    EXPECT_EQ(w->level(), menu + 1);
}

TEST_F(DisappearingWindowTest, SlideOffSendsTheWindowToItsEdgeRect) {
    auto w = makeWindow(NSMakeRect(100, 100, 400, 100), DisappearingWindowTypeSlide);
    w->orderFront(nullptr);
    w->changes.clear();
    w->animateOff();
    std::vector<NSRect> frames = w->frames();
    ASSERT_EQ(frames.size(), 8u);
    // linear: y = 100 - 199 × 2/15 at the first step, floored to whole points
    EXPECT_TRUE(sameRect(frames[0], NSMakeRect(100, 73, 400, 100)));
    EXPECT_TRUE(sameRect(frames[7], NSMakeRect(100, -99, 400, 100)));
}

TEST_F(DisappearingWindowTest, InstantChanges) {
    auto slide = makeWindow(NSMakeRect(100, 100, 400, 100), DisappearingWindowTypeSlide);
    slide->setFrame(NSMakeRect(100, 50, 400, 100), false);  // half-way
    slide->instantOffIfNecessary();
    EXPECT_TRUE(sameRect(slide->frame(), NSMakeRect(100, 50, 400, 100)));
    slide->instantOnIfNecessary();
    EXPECT_TRUE(slide->isOnScreen());
    EXPECT_TRUE(slide->isKeyWindow());
    slide->instantOffIfNecessary();
    EXPECT_TRUE(sameRect(slide->frame(), slide->offScreenRect()));

    auto fade = makeWindow(NSMakeRect(100, 100, 200, 100), DisappearingWindowTypeFade);
    fade->instantOnIfNecessary();
    fade->animateOff();
    fade->changes.clear();
    fade->instantOnIfNecessary();
    EXPECT_TRUE(fade->isOnScreen());
    EXPECT_EQ(fade->alphaValue(), 1.0);
    fade->changes.clear();
    fade->instantOnIfNecessary();  // already on: alpha not set again
    EXPECT_TRUE(fade->alphas().empty());
    fade->instantOffIfNecessary();
    EXPECT_EQ(fade->alphaValue(), 0.0);
    EXPECT_TRUE(fade->isOnScreen());  // stays at the on rect
}

TEST_F(DisappearingWindowTest, ZoomScalesContentFromRectAndFlyEasesInTwentySteps) {
    auto w = makeWindow(NSMakeRect(100, 100, 200, 100), DisappearingWindowTypeFade);
    Ref<NSView> content(w->contentView());
    w->changes.clear();
    w->zoomOntoScreenFromRect(NSMakeRect(0, 0, 20, 10), NSMakeRect(400, 300, 200, 100));
    std::vector<NSRect> frames = w->frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].origin.x, SVMultiWindowAnimation::kParkedX);  // parked for the snapshot at the final size
    EXPECT_TRUE(sameRect(frames[1], NSMakeRect(0, 0, 20, 10)));
    EXPECT_TRUE(sameRect(w->frame(), NSMakeRect(400, 300, 200, 100)));
    EXPECT_EQ(w->contentView(), content.get());
    EXPECT_TRUE(w->isKeyWindow());

    w->changes.clear();
    double t0 = clock.now();
    w->flyToFinalRect(NSMakeRect(700, 500, 200, 100));
    EXPECT_NEAR(clock.now() - t0, 20 / 60.0, 1e-6);
    frames = w->frames();
    ASSERT_EQ(frames.size(), 20u);
    // ease-in-out: the 10th step (progress 0.5) is half-way (x 550), slow at the start
    EXPECT_NEAR(frames[9].origin.x, 400 + 300 * 0.50793, 1.0);
    EXPECT_LT(frames[0].origin.x - 400, 300 / 20.0);
    EXPECT_TRUE(sameRect(frames[19], NSMakeRect(700, 500, 200, 100)));
}

TEST_F(DisappearingWindowTest, AutoHideSlidesOffOnExitAndOnOnEntry) {
    auto w = makeWindow(NSMakeRect(100, 100, 400, 100), DisappearingWindowTypeSlide);
    auto listener = makeRef<Listener>();
    w->setDelegate(listener.get());
    w->instantOnIfNecessary();
    w->enableAutoHide();
    EXPECT_TRUE(w->isAutoHideOn());
    auto event = NSEvent::enterExitEventWithType(NSMouseExited, NSZeroPoint, 0, 0, w->windowNumber(), nullptr, 0, 0,
                                                 nullptr);
    KRSetMouseLocation(NSMakePoint(300, 400));
    w->mouseExited(event.get());
    EXPECT_TRUE(sameRect(w->frame(), w->offScreenRect()));
    EXPECT_EQ(listener->log, "willOff didOff resign ");
    EXPECT_TRUE(w->isAutoHideOn());  // the tracking rect was made again

    listener->log.clear();
    KRSetMouseLocation(NSMakePoint(300, 120));
    w->mouseEntered(event.get());
    EXPECT_TRUE(w->isOnScreen());
    EXPECT_EQ(listener->log, "willOn didOn ");

    w->disableAutoHide();
    EXPECT_FALSE(w->isAutoHideOn());
    listener->log.clear();
    KRSetMouseLocation(NSMakePoint(300, 400));
    w->mouseExited(event.get());  // auto-hide off: stays, but the delegate still hears of it
    EXPECT_TRUE(w->isOnScreen());
    EXPECT_EQ(listener->log, "resign ");
}

TEST_F(DisappearingWindowTest, AutoKeyMakesTheWindowKeyWhenTheMouseEnters) {
    auto other = makeWindow(NSMakeRect(700, 100, 200, 100), DisappearingWindowTypeFade);
    auto w = makeWindow(NSMakeRect(100, 100, 200, 100), DisappearingWindowTypeFade);
    w->orderFront(nullptr);
    other->makeKeyAndOrderFront(nullptr);
    w->enableAutoKey();
    EXPECT_TRUE(w->isAutoKeyOn());
    // through the window server: a move into the window crosses its tracking rect
    screen()->mouseMove(NSMakePoint(50, 50));
    KRVirtualScreen::drain();
    screen()->mouseMove(NSMakePoint(150, 150));
    KRVirtualScreen::drain();
    EXPECT_TRUE(w->isKeyWindow());
    w->disableAutoKey();
    EXPECT_FALSE(w->isAutoKeyOn());
}

TEST_F(DisappearingWindowTest, SiblingMovesTellTheWindowWhenTheMouseCrossesIt) {
    auto strip = makeWindow(NSMakeRect(100, 100, 400, 100), DisappearingWindowTypeSlide);
    auto bar = makeWindow(NSMakeRect(100, 600, 400, 100), DisappearingWindowTypeSlide);
    strip->setMoveTrackingSibling(bar.get());
    bar->instantOnIfNecessary();
    bar->enableAutoHide();
    auto move = NSEvent::mouseEventWithType(NSMouseMoved, NSZeroPoint, 0, 0, strip->windowNumber(), nullptr, 0, 0, 0);
    KRSetMouseLocation(NSMakePoint(200, 650));
    strip->mouseMoved(move.get());  // inside the bar: entered, already on screen
    EXPECT_TRUE(bar->isOnScreen());
    KRSetMouseLocation(NSMakePoint(200, 150));
    strip->mouseMoved(move.get());  // left the bar: it slides off
    EXPECT_TRUE(sameRect(bar->frame(), bar->offScreenRect()));
    bar->changes.clear();
    strip->mouseMoved(move.get());  // no crossing: nothing
    EXPECT_TRUE(bar->changes.empty());
    KRSetMouseLocation(NSMakePoint(200, 650));
    strip->mouseMoved(move.get());
    EXPECT_TRUE(bar->isOnScreen());
    strip->setMoveTrackingSibling(nullptr);
    strip->mouseMoved(move.get());
}

TEST_F(DisappearingWindowTest, KeysGoToTheHandlerWhenSet) {
    struct Handler : NSResponder {
        void keyDown(NSEvent *) override { ++keys; }
        int keys = 0;
    };
    auto w = makeWindow(NSMakeRect(100, 100, 200, 100), DisappearingWindowTypeFade);
    auto handler = makeRef<Handler>();
    w->setKeyEventHandler(handler.get());
    auto key = NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, 0, 0, w->windowNumber(), nullptr, "a"_ns, "a"_ns,
                                         false, 0);
    w->keyDown(key.get());
    EXPECT_EQ(handler->keys, 1);
    handler = nullptr;  // not owned: a handler that goes away is forgotten
    EXPECT_EQ(w->keyEventHandler(), nullptr);
    w->keyDown(key.get());
}

TEST_F(DisappearingWindowTest, WindowOrDelegateReleasedMidFlight) {
    {
        // the window's last holder lets go during the first step
        auto w = makeWindow(NSMakeRect(100, 100, 200, 100), DisappearingWindowTypeFade);
        Window *raw = w.get();
        int steps = 0;
        raw->onChange = [&] {
            if (++steps == 3) w = nullptr;
        };
        raw->animateOn();
        EXPECT_EQ(w, nullptr);
    }
    {
        // the delegate goes away mid-flight: no message reaches it
        auto w = makeWindow(NSMakeRect(100, 100, 200, 100), DisappearingWindowTypeFade);
        auto listener = makeRef<Listener>();
        w->setDelegate(listener.get());
        int steps = 0;
        w->onChange = [&] {
            if (++steps == 3) listener = nullptr;
        };
        w->animateOn();
        EXPECT_EQ(w->alphaValue(), 1.0);
        w->onChange = nullptr;
        w->animateOff();
    }
    {
        // the delegate drops the window when told it will show
        auto w = makeWindow(NSMakeRect(100, 100, 200, 100), DisappearingWindowTypeSlide);
        auto listener = makeRef<Listener>();
        w->setDelegate(listener.get());
        Window *raw = w.get();
        listener->onWillOn = [&] { w = nullptr; };
        raw->setFrameToOnScreenRect(false);
        raw->animateOn();
        EXPECT_EQ(listener->log, "willOn didOn ");
    }
}

TEST_F(DisappearingWindowTest, TransparentViewFillsReplacingPixels) {
    auto backdrop = whiteBackdrop();
    auto w = makeWindow(NSMakeRect(100, 100, 200, 100), DisappearingWindowTypeFade);
    w->setOpaque(false);
    auto view = makeRef<TransparentView>(NSMakeRect(0, 0, 200, 100));
    w->setContentView(view);
    w->orderFront(nullptr);
    w->display();
    EXPECT_EQ(view->color(), nullptr);
    Pixel p = screenPixel(150, 150);  // clear: the white window shows through
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 255);
    view->setColor(NSColor::colorWithCalibratedWhite(0, 0.5));  // redraws at once
    p = screenPixel(150, 150);
    EXPECT_NEAR(p.r, 128, 1);  // 255 × (1 − 0.5)
    EXPECT_NEAR(p.b, 128, 1);
}

TEST_F(DisappearingWindowTest, TransparentViewSwallowsEventsWhileSuppressing) {
    struct Parent : NSView {
        using NSView::NSView;
        void mouseDown(NSEvent *) override { ++clicks; }
        void keyDown(NSEvent *) override { ++keys; }
        int clicks = 0, keys = 0;
    };
    auto parent = makeRef<Parent>(NSMakeRect(0, 0, 100, 100));
    auto view = makeRef<TransparentView>(NSMakeRect(0, 0, 100, 100));
    parent->addSubview(view);
    auto click = NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(5, 5), 0, 0, 0, nullptr, 0, 1, 1);
    auto key = NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, NSCommandKeyMask, 0, 0, nullptr, "q"_ns, "q"_ns,
                                         false, 0);
    view->mouseDown(click.get());
    view->keyDown(key.get());
    EXPECT_EQ(parent->clicks, 1);  // passed up the responder chain
    EXPECT_EQ(parent->keys, 1);
    view->suppressMouse(true);
    view->mouseDown(click.get());
    view->keyDown(key.get());
    EXPECT_FALSE(view->performKeyEquivalent(key.get()));
    EXPECT_EQ(parent->clicks, 1);
    EXPECT_EQ(parent->keys, 1);
}

// Sliding and fading windows become key as they come on: each showing,
// staying up or ordered out in between, draws the content once, before the
// first step, and the steps (a slide sets a frame with display on each) draw
// nothing again.
TEST_F(DisappearingWindowTest, EachShowingDrawsTheContentOnce) {
    struct Counting : TransparentView {
        using TransparentView::TransparentView;
        void drawRect(NSRect dirty) override {
            ++draws;
            TransparentView::drawRect(dirty);
        }
        int draws = 0;
    };
    for (int type : {int(DisappearingWindowTypeSlide), int(DisappearingWindowTypeFade)})
        for (bool orderedOutBetween : {false, true}) {
            auto w = makeWindow(NSMakeRect(100, 100, 400, 100), type);
            auto content = makeRef<Counting>(NSMakeRect(0, 0, 400, 100));
            w->setContentView(content);
            std::vector<int> atSteps;
            w->onChange = [&] { atSteps.push_back(content->draws); };
            for (int showing = 1; showing <= 2; ++showing) {
                if (type == DisappearingWindowTypeSlide) w->setFrameToOnScreenRect(false);
                const int before = content->draws;
                atSteps.clear();
                w->animateOn();
                const std::string what = "type " + std::to_string(type) + " out " + std::to_string(orderedOutBetween) +
                                         " showing " + std::to_string(showing);
                ASSERT_FALSE(atSteps.empty()) << what;
                EXPECT_TRUE(w->isKeyWindow()) << what;
                EXPECT_EQ(content->draws, before + 1) << what;
                EXPECT_EQ(atSteps.back(), before + 1) << what;
                if (orderedOutBetween) w->orderOut(nullptr);
            }
            w->onChange = nullptr;
            w->orderOut(nullptr);
        }
}
