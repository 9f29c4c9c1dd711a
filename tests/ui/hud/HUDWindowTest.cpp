// HUD windows: key and main rules, title and colour from the content view,
// and input dropped while fading out until the window shows again.
#include "ui/hud/windows/HUDWindow.h"
#include "ui/hud/widgets/HUDButtons.h"
#include "ui/hud/widgets/HUDFields.h"
#include "ui/hud/widgets/HUDSliders.h"
#include "ui/hud/widgets/HUDTabsAndSwitches.h"
#include "ui/hud/widgets/HUDView.h"

#include "Canvas.h"
#include "HUDTestSupport.h"

#include "platform/AppKit/NSMenu.h"

using namespace hudtest;

namespace {
// A content view that records the event types reaching it, answers as a HUD
// panel and enables the close item when told.
class Panel : public NSView, public HUDContentView, public NSMenuValidation {
public:
    using NSView::NSView;
    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(NSEvent *e) override { got.push_back(e->type()); }
    void mouseUp(NSEvent *e) override { got.push_back(e->type()); }
    void rightMouseDown(NSEvent *e) override { got.push_back(e->type()); }
    void rightMouseUp(NSEvent *e) override { got.push_back(e->type()); }
    void mouseMoved(NSEvent *e) override { got.push_back(e->type()); }
    void mouseDragged(NSEvent *e) override { got.push_back(e->type()); }
    void rightMouseDragged(NSEvent *e) override { got.push_back(e->type()); }
    void keyDown(NSEvent *e) override { got.push_back(e->type()); }
    void keyUp(NSEvent *e) override { got.push_back(e->type()); }
    void flagsChanged(NSEvent *e) override { got.push_back(e->type()); }
    void scrollWheel(NSEvent *e) override { got.push_back(e->type()); }
    Ref<NSColor> hudBackgroundColor() const override { return NSColor::colorWithCalibratedWhite(32 / 255.0, 1); }
    void setHUDTitle(const Ref<NSString> &t) override { title = t; }
    bool validateMenuItem(NSMenuItem *item) override {
        asked = item->action() == SEL("performClose:") && item->title()->length() == 0;
        return showsClose;
    }
    std::vector<unsigned> got;
    Ref<NSString> title;
    bool showsClose = false, asked = false;
};

using Window = Recording<HUDWindow>;

class HUDWindowTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        window = makeRef<Window>(NSMakeRect(100, 100, 200, 150), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        panel = makeRef<Panel>(NSMakeRect(0, 0, 200, 150));
        window->setContentView(panel);
        window->setCanBecomeKeyWindow(true);
        window->instantOnIfNecessary();
        window->makeFirstResponder(panel.get());
    }
    Ref<NSEvent> event(NSEventType type) {
        NSPoint p = NSMakePoint(50, 50);
        NSInteger n = window->windowNumber();
        switch (type) {
        case NSKeyDown:
        case NSKeyUp:
        case NSFlagsChanged: return NSEvent::keyEventWithType(type, p, 0, 0, n, nullptr, "a"_ns, "a"_ns, false, 0);
        case NSScrollWheel: return NSEvent::scrollWheelEventWithLocation(p, 0, 0, n, 0, 1);
        default: return NSEvent::mouseEventWithType(type, p, 0, 0, n, nullptr, 0, 1, 1);
        }
    }
    Ref<Window> window;
    Ref<Panel> panel;
};
}  // namespace

TEST_F(HUDWindowTest, FourArgumentWindowMayBecomeMainButNotKey) {
    auto w = makeRef<HUDWindow>(NSMakeRect(0, 0, 100, 100), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    EXPECT_FALSE(w->canBecomeKeyWindow());
    EXPECT_TRUE(w->canBecomeMainWindow());
    EXPECT_EQ(w->type(), int(DisappearingWindowTypeFade));
    EXPECT_FALSE(w->isExcludedFromWindowsMenu());
    w->setCanBecomeMainWindow(false);
    EXPECT_FALSE(w->canBecomeMainWindow());
    // a plain content view: clear background, no close button
    EXPECT_TRUE(w->backgroundColor()->isEqual(NSColor::clearColor()));
    EXPECT_FALSE(w->hasCloseButton());
}

TEST_F(HUDWindowTest, TitleColourAndCloseButtonComeFromThePanel) {
    window->setTitle("Adjust"_ns);
    EXPECT_TRUE(panel->title->isEqualToString("Adjust"_ns));
    EXPECT_TRUE(window->title()->isEqualToString("Adjust"_ns));
    EXPECT_TRUE(window->backgroundColor()->isEqual(NSColor::colorWithCalibratedWhite(32 / 255.0, 1)));
    EXPECT_EQ(window->view(), panel.get());
    EXPECT_FALSE(window->hasCloseButton());
    EXPECT_TRUE(panel->asked);
    panel->showsClose = true;
    EXPECT_TRUE(window->hasCloseButton());
}

TEST_F(HUDWindowTest, FadingOutDropsButtonsMovesDragsAndKeysOnly) {
    struct Case {
        NSEventType type;
        bool dropped;
    } cases[] = {
        {NSLeftMouseDown, true},     {NSLeftMouseUp, true},     {NSRightMouseDown, true}, {NSRightMouseUp, true},
        {NSMouseMoved, true},        {NSLeftMouseDragged, true}, {NSRightMouseDragged, true}, {NSKeyDown, true},
        {NSKeyUp, true},             {NSFlagsChanged, false},   {NSScrollWheel, false},
    };
    for (bool fading : {false, true}) {
        window->setIsHUDFadingOut(fading);
        for (const Case &c : cases) {
            panel->got.clear();
            window->sendEvent(event(c.type).get());
            bool arrived = panel->got.size() == 1 && panel->got[0] == c.type;
            EXPECT_EQ(arrived, !(fading && c.dropped)) << "type " << c.type << " fading " << fading;
        }
    }
}

TEST_F(HUDWindowTest, FadeClosedDropsInputUntilShownAgain) {
    window->changes.clear();
    window->fadeClosed();
    EXPECT_TRUE(window->isHUDFadingOut());
    EXPECT_EQ(window->alphaValue(), 0.0);
    EXPECT_EQ(window->alphas().size(), 8u);
    panel->got.clear();
    window->sendEvent(event(NSLeftMouseDown).get());
    EXPECT_TRUE(panel->got.empty());
    window->animateOn();
    EXPECT_FALSE(window->isHUDFadingOut());
    window->sendEvent(event(NSLeftMouseDown).get());
    EXPECT_EQ(panel->got.size(), 1u);

    window->fadeClosed();
    window->instantOnIfNecessary();
    EXPECT_FALSE(window->isHUDFadingOut());
}

TEST_F(HUDWindowTest, FadeClosedThatDoesNotRunKeepsInput) {
    KRSetMouseLocation(NSMakePoint(150, 150));  // inside: the fade is dropped
    window->changes.clear();
    window->fadeClosed();
    EXPECT_TRUE(window->changes.empty());
    EXPECT_FALSE(window->isHUDFadingOut());
    panel->got.clear();
    window->sendEvent(event(NSKeyDown).get());
    EXPECT_EQ(panel->got.size(), 1u);
}

TEST_F(HUDWindowTest, InvalidateShadowDrawsWhatWasMarkedWithFlushingHeld) {
    struct Counting : Panel {
        using Panel::Panel;
        void drawRect(NSRect) override { ++draws; }
        int draws = 0;
    };
    auto counting = makeRef<Counting>(NSMakeRect(0, 0, 200, 150));
    window->setContentView(counting);
    window->displayIfNeeded();
    int before = counting->draws;
    NSUInteger flushes = screen()->flushCount();
    // the backing store holds the panel as drawn
    window->invalidateShadow();
    EXPECT_EQ(counting->draws, before);
    // what was marked is drawn and flushed once
    counting->setNeedsDisplay(true);
    window->invalidateShadow();
    EXPECT_EQ(counting->draws, before + 1);
    EXPECT_EQ(screen()->flushCount(), flushes + 1);
    // flushing is enabled again afterwards
    counting->setNeedsDisplay(true);
    window->displayIfNeeded();
    EXPECT_EQ(counting->draws, before + 2);
}

TEST_F(HUDWindowTest, FadeStepsComposeThePanelAsDrawnWithoutDrawingIt) {
    struct Black : Panel {
        using Panel::Panel;
        void drawRect(NSRect) override {
            ++draws;
            NSColor::blackColor()->setFill();
            NSRectFill(bounds());
        }
        int draws = 0;
    };
    Ref<NSWindow> backdrop = whiteBackdrop();
    auto black = makeRef<Black>(NSMakeRect(0, 0, 200, 150));
    window->setContentView(black);
    window->instantOffIfNecessary();
    struct Step {
        float alpha;
        int draws, grey;
    };
    std::vector<Step> steps;
    int shownDraws = -1;
    window->onChange = [&] {
        if (window->alphaValue() == 0) return;  // showing starts at alpha 0, then draws the panel
        if (shownDraws < 0) shownDraws = black->draws;
        steps.push_back({float(window->alphaValue()), black->draws, screenPixel(150, 150).r});
    };
    window->animateOn();
    window->onChange = nullptr;
    ASSERT_EQ(steps.size(), 8u);
    for (const Step &s : steps) {
        EXPECT_EQ(s.draws, shownDraws) << "alpha " << s.alpha;
        // black at alpha a over white: 255 × (1 − a)
        EXPECT_NEAR(s.grey, 255 * (1 - s.alpha), 1) << "alpha " << s.alpha;
    }
    EXPECT_EQ(black->draws, shownDraws);
    backdrop->orderOut(nullptr);
}

// A HUD panel as its users build it (title, close button, controls), shown
// again and again, staying up or ordered out in between, by windows that
// may or may not become key: each showing draws the panel once, before its
// first step, and no step draws any of it again.
TEST_F(HUDWindowTest, EachShowingDrawsThePanelOnceAndNoStepDrawsItAgain) {
    // The panel counts its draws: any part of the window drawn is drawn there.
    struct Counting : HUDView {
        using HUDView::HUDView;
        void drawRect(NSRect dirty) override {
            ++draws;
            HUDView::drawRect(dirty);
        }
        int draws = 0;
    };
    struct Case {
        bool mayBecomeKey, orderedOutBetween;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    makeSolidArt("hud_titlebar-close", 13, 13, argb(255, 200, 0, 0));
    Ref<NSWindow> backdrop = whiteBackdrop();
    for (const Case &c : cases) {
        auto hud = makeRef<Window>(NSMakeRect(400, 200, 420, 300), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        hud->setReleasedWhenClosed(false);
        hud->setCanBecomeKeyWindow(c.mayBecomeKey);
        auto view = makeRef<Counting>(NSMakeRect(0, 0, 420, 300), hud.get(), false, true);
        hud->setContentView(view);
        hud->setTitle("Adjust"_ns);
        hud->setOpaque(false);
        view->addSubview(makeRef<HUDSlider>(NSMakeRect(10, 170, 195, 19)));
        auto button = makeRef<HUDButton>(NSMakeRect(10, 140, 195, 19));
        button->setTitle("Button"_ns);
        view->addSubview(button);
        auto check = makeRef<HUDCheckboxButton>(NSMakeRect(10, 110, 195, 19));
        check->setTitle("Check"_ns);
        view->addSubview(check);
        auto field = makeRef<HUDBeveledTextField>(NSMakeRect(10, 80, 195, 19));
        field->setStringValue("Field"_ns);
        view->addSubview(field);
        auto tabs = makeRef<HUDTabControl>(NSMakeRect(10, 50, 195, 19));
        tabs->setSegmentCount(2);
        tabs->setLabel("One"_ns, 0);
        tabs->setLabel("Two"_ns, 1);
        view->addSubview(tabs);
        hud->updateOnAndOffScreenRectsForOnScreenRect(hud->frame());
        std::vector<int> atSteps;
        hud->onChange = [&] {
            if (hud->alphaValue() > 0) atSteps.push_back(view->draws);
        };
        for (int showing = 1; showing <= 3; ++showing) {
            const int before = view->draws;
            atSteps.clear();
            hud->animateOn();
            const std::string what = "key " + std::to_string(c.mayBecomeKey) + " out " +
                                     std::to_string(c.orderedOutBetween) + " showing " + std::to_string(showing);
            ASSERT_EQ(atSteps.size(), 8u) << what;
            EXPECT_EQ(view->draws, before + 1) << what;
            for (size_t step = 0; step < atSteps.size(); ++step)
                EXPECT_EQ(atSteps[step], before + 1) << what << " step " << step + 1;
            EXPECT_EQ(hud->isKeyWindow(), c.mayBecomeKey) << what;
            // the body as drawn (opaque here: no registered defaults)
            EXPECT_EQ(screenPixel(600, 300).r, 32) << what;
            if (c.orderedOutBetween) hud->orderOut(nullptr);
        }
        hud->onChange = nullptr;
        hud->orderOut(nullptr);
    }
    backdrop->orderOut(nullptr);
}
