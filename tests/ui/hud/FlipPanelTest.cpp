// The flip panel engine on the virtual screen with the fake clock: 35 ticks
// of 0.01 s to open, the front turning edge-on before the panel turns in,
// the shading stepping by more than 0.1, closing with every window ordered
// out first, the arrows from the list state, keys, undo snapshots, the
// shared field editor, and panels or main windows gone mid-flip.
#include "ui/hud/flip/KRViewFlip.h"

#include "Canvas.h"
#include "HUDTestSupport.h"
#include "ui/hud/HUDHost.h"
#include "ui/hud/windows/DisappearingWindow.h"
#include "ui/hud/windows/SVWindow.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"

#include <cmath>

using namespace hudtest;

namespace {

struct Pose {
    float percent;
    const KRWindowWarp *panel;
    const KRWindowWarp *front;
    NSRect target;
    float shading;
};

// Records every pose and hook; its content is one string.
class RecordingFlip : public KRViewFlip {
public:
    void setTransform() override {
        KRViewFlip::setTransform();
        if (!window()) return;
        NSRect target = midFrameFromRect(window()->frame(), frontWindow()->frame());
        poses.push_back({percent(), copyWarp(window()), copyWarp(frontWindow()), target, lastShadingColorDrawn()});
    }
    void animationCompleted() override {
        KRViewFlip::animationCompleted();
        ++completed;
        keyAtCompletion = window()->isKeyWindow();
        posesAtCompletion = poses.size();
    }
    void animationOutCompleted() override {
        KRViewFlip::animationOutCompleted();
        ++outCompleted;
        allOutAtEnd = !window()->isVisible() && !frontWindow()->isVisible() && !backgroundWindow()->isVisible() &&
                      !backgroundWindow()->parentWindow() && backgroundWindow()->childWindows()->count() == 0;
    }
    void animationAboutToStart() override { ++aboutToStart; }
    void commitChanges() override {
        KRViewFlip::commitChanges();
        ++commits;
    }
    Ref<NSDictionary> currentUndoDictionary() override {
        return NSDictionary::dictionaryWithObject(NSString::stringWithUTF8String(value.c_str()), "value"_ns);
    }
    void takeUndoValuesFromDictionary(NSDictionary *d) override {
        value = kr_cast<NSString>(d->objectForKey("value"_ns).get())->UTF8String();
    }
    void updateUI() override { ++updates; }
    void next(const id &sender) override {
        KRViewFlip::next(sender);
        ++nexts;
    }
    void previous(const id &sender) override {
        KRViewFlip::previous(sender);
        ++previouses;
    }

    static const KRWindowWarp *copyWarp(NSWindow *w) {
        const KRWindowWarp *warp = KRWindowServer::shared()->windowWarp(w);
        warps.push_back(warp ? std::make_unique<KRWindowWarp>(*warp) : nullptr);
        return warps.back().get();
    }
    static inline std::vector<std::unique_ptr<KRWindowWarp>> warps;
    std::vector<Pose> poses;
    size_t posesAtCompletion = 0;
    int completed = 0, outCompleted = 0, aboutToStart = 0, commits = 0, updates = 0, nexts = 0, previouses = 0;
    bool keyAtCompletion = false, allOutAtEnd = false;
    std::string value = "first";
};

bool flat(const KRWindowWarp *warp) { return !warp || warp->isEmpty(); }
// Edge-on: the window's picture, from its left to its right edge, drawn on
// the screen's vertical line at x (the spin mesh's first column holds the
// left edge twice; only the other two columns draw).
bool edgeOnAt(const KRWindowWarp *warp, CGFloat x) {
    if (flat(warp) || warp->columns != 3) return false;
    for (int row = 0; row < warp->rows; ++row)
        for (int column = 1; column < 3; ++column)
            if (std::fabs(warp->at(row, column).screenX - x) > 0.01) return false;
    return true;
}

class FlipPanelTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        backdrop = whiteBackdrop();
        main = makeRef<SVWindow>(NSMakeRect(100, 100, 800, 500), NSTitledWindowMask, NSBackingStoreBuffered, false);
        main->setReleasedWhenClosed(false);
        main->setTitleBarHeight(22);
        main->makeKeyAndOrderFront(nullptr);
        main->makeMainWindow();
    }
    void TearDown() override {
        flip = nullptr;
        RecordingFlip::warps.clear();
        ScreenTest::TearDown();
    }
    // Item at (150, 150, 100, 100), panel at (400, 200, 300, 250), host
    // view the main window's content below its title bar.
    void setUpFlip() {
        flip->setupForStartingAtGlobalRect(kStart, kEnd, kParent);
    }
    bool runUntil(const std::function<bool()> &done) { return NSRunLoop::runUntil(done, 5); }
    void openFully() {
        setUpFlip();
        flip->show();
        ASSERT_TRUE(runUntil([&] { return flip->completed > 0; }));
    }

    static constexpr NSRect kStart{{150, 150}, {100, 100}};
    static constexpr NSRect kEnd{{400, 200}, {300, 250}};
    static constexpr NSRect kParent{{100, 100}, {800, 478}};
    Ref<NSWindow> backdrop;
    Ref<SVWindow> main;
    Ref<RecordingFlip> flip = makeRef<RecordingFlip>();
};

TEST_F(FlipPanelTest, OpeningTakes35TicksOfAHundredthOfASecond) {
    setUpFlip();
    ASSERT_EQ(flip->poses.size(), 1u) << "the set-up's pose";
    EXPECT_TRUE(flip->isAnimating());
    const NSTimeInterval start = KRClock::current().now();
    flip->show();
    EXPECT_EQ(flip->aboutToStart, 1);
    ASSERT_TRUE(runUntil([&] { return flip->completed > 0; }));
    EXPECT_NEAR(KRClock::current().now() - start, 0.35, 1e-6);
    ASSERT_EQ(flip->poses.size(), 36u);
    EXPECT_EQ(flip->posesAtCompletion, 35u) << "the 35th tick completes before its pose";
    EXPECT_LT(flip->poses[33].percent, 1.0f) << "33rd tick";
    EXPECT_EQ(flip->poses[34].percent, 1.0f) << "34th tick: the final pose";
    EXPECT_EQ(flip->poses[35].percent, 1.0f);
    EXPECT_TRUE(flip->keyAtCompletion);
    EXPECT_FALSE(flip->isAnimating());
    EXPECT_EQ(flip->timer(), nullptr);
    EXPECT_EQ(flip->completed, 1);
}

TEST_F(FlipPanelTest, TheFrontTurnsEdgeOnBeforeThePanelTurnsIn) {
    openFully();
    const std::vector<Pose> &p = flip->poses;
    const CGFloat middle = NSMidX(KRViewFlip::midFrameFromRect(kEnd, kStart));
    EXPECT_EQ(middle, (550 + 200) / 2.0);
    // p = 0: the item flat, the panel edge-on at the halfway rect.
    EXPECT_TRUE(flat(p[0].front));
    EXPECT_TRUE(edgeOnAt(p[0].panel, middle));
    // Tick 16, p = 0.48: a = 1 - sin(0.02 pi) < 1: the panel still edge-on,
    // the front not yet. Tick 17, p = 0.51: a > 1: the front edge-on, the
    // panel turned 1 - sin(0.01 pi) = 0.9686, no longer edge-on.
    EXPECT_NEAR(p[16].percent, 0.48, 1e-5);
    EXPECT_TRUE(edgeOnAt(p[16].panel, middle));
    EXPECT_FALSE(edgeOnAt(p[16].front, middle));
    EXPECT_TRUE(edgeOnAt(p[17].front, middle));
    EXPECT_FALSE(edgeOnAt(p[17].panel, middle));
    EXPECT_FALSE(flat(p[17].panel));
    // p = 1: the panel flat at its rect, the item edge-on.
    EXPECT_TRUE(flat(p[34].panel));
    EXPECT_TRUE(edgeOnAt(p[34].front, middle));
    EXPECT_TRUE(sameRect(flip->window()->frame(), kEnd));
    EXPECT_TRUE(sameRect(flip->frontWindow()->frame(), kStart));
}

TEST_F(FlipPanelTest, TheShadingChangesOnlyByMoreThanATenth) {
    openFully();
    std::vector<float> drawn;
    for (const Pose &pose : flip->poses)
        if (drawn.empty() ? pose.shading != 0 : pose.shading != drawn.back()) drawn.push_back(pose.shading);
    // p × 0.75 at ticks 5, 10, ... 30; 0.75 at tick 34 is only 0.075 away.
    const float want[] = {0.1125f, 0.225f, 0.3375f, 0.45f, 0.5625f, 0.675f};
    ASSERT_EQ(drawn.size(), std::size(want));
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_NEAR(drawn[i], want[i], 1e-5) << i;
}

TEST_F(FlipPanelTest, TheShadingDarkensTheHostAreaOverTheMainWindow) {
    main->orderOut(nullptr);  // the white backdrop shows through the shading alone
    main->makeMainWindow();
    openFully();
    flip->backgroundWindow()->display();
    // Shading view: black 0.675 replaces the 0.05 of the content, window
    // alpha 0.999: 255 × (1 − 0.675 × 0.999) = 83.05.
    Pixel shaded = screenPixel(500, 120);
    EXPECT_NEAR(shaded.r, 83, 1);
    EXPECT_NEAR(shaded.g, 83, 1);
    // The rest of the window: 255 × (1 − 0.05 × 0.999) = 242.26.
    NSRect bg = flip->backgroundWindow()->frame();
    EXPECT_TRUE(sameRect(bg, NSMakeRect(100, 100, 800, 478))) << "the title bar stays uncovered";
}

TEST_F(FlipPanelTest, AMainWindowWithoutTitleBarOfItsOwnIsCoveredWhole) {
    auto plain = makeRef<NSWindow>(NSMakeRect(50, 60, 400, 300), NSTitledWindowMask, NSBackingStoreBuffered, false);
    plain->setReleasedWhenClosed(false);
    plain->makeKeyAndOrderFront(nullptr);
    plain->makeMainWindow();
    ASSERT_EQ(NSApp->mainWindow(), plain.get());
    flip->setupForStartingAtGlobalRect(kStart, kEnd, kParent);
    EXPECT_TRUE(sameRect(flip->backgroundWindow()->frame(), plain->frame()));
}

TEST_F(FlipPanelTest, WithoutAMainWindowThePanelStaysClosed) {
    main->orderOut(nullptr);
    main = nullptr;
    ASSERT_EQ(NSApp->mainWindow(), nullptr);
    setUpFlip();
    flip->show();
    flip->close(nullptr);
    EXPECT_EQ(flip->window(), nullptr);
    EXPECT_EQ(flip->timer(), nullptr);
    EXPECT_EQ(flip->completed + flip->outCompleted, 0);
}

TEST_F(FlipPanelTest, TheDirectionFollowsThePanelsCentre) {
    struct Case {
        CGFloat endX, endWidth;
        int direction;
    } cases[] = {{100, 102, 3}, {99, 102, 4}, {0, 300, 4}, {400, 10, 3}};
    for (const Case &c : cases) {
        auto f = makeRef<KRViewFlip>();
        f->setupForStartingAtGlobalRect(kStart, NSMakeRect(c.endX, 200, c.endWidth, 50), kParent);
        EXPECT_EQ(f->direction(), c.direction) << c.endX << " " << c.endWidth;  // start x 150: centre 151 / 150
    }
}

TEST_F(FlipPanelTest, ClosingOrdersEveryWindowOutBeforeItsEndAndDrawsNothingAtZero) {
    openFully();
    EXPECT_EQ(main->childWindows()->count(), 1u);
    EXPECT_EQ(flip->backgroundWindow()->childWindows()->count(), 2u);
    const size_t before = flip->poses.size();
    const NSTimeInterval start = KRClock::current().now();
    flip->close(nullptr);
    EXPECT_EQ(flip->commits, 1) << "closing saves";
    EXPECT_EQ(flip->poses.size(), before + 1) << "the first step runs at once";
    EXPECT_NEAR(flip->poses.back().percent, 0.97, 1e-6);
    ASSERT_TRUE(runUntil([&] { return flip->outCompleted > 0; }));
    EXPECT_NEAR(KRClock::current().now() - start, 0.33, 1e-6) << "34 steps, the first at once";
    EXPECT_EQ(flip->poses.size(), before + 33) << "no pose at or below 0";
    for (size_t i = before; i < flip->poses.size(); ++i) EXPECT_GT(flip->poses[i].percent, 0);
    EXPECT_TRUE(flip->allOutAtEnd);
    EXPECT_EQ(main->childWindows()->count(), 0u);
    EXPECT_EQ(flip->timer(), nullptr);
    EXPECT_FALSE(flip->isAnimating());
}

TEST_F(FlipPanelTest, ACloseDuringTheOpeningJumpsToTheOpenPoseAndTurnsBack) {
    setUpFlip();
    flip->show();
    ASSERT_TRUE(runUntil([&] { return flip->poses.size() >= 10; }));
    Ref<NSTimer> running(flip->timer());
    flip->closeWithSave(false);
    EXPECT_EQ(flip->commits, 0);
    EXPECT_EQ(flip->timer(), running.get()) << "no second timer";
    EXPECT_NEAR(flip->percent(), 0.97, 1e-6);
    ASSERT_TRUE(runUntil([&] { return flip->outCompleted > 0; }));
    EXPECT_EQ(flip->completed, 0);
}

TEST_F(FlipPanelTest, APanelOpenedAgainReusesItsWindows) {
    openFully();
    flip->close(nullptr);
    ASSERT_TRUE(runUntil([&] { return flip->outCompleted > 0; }));
    NSWindow *panel = flip->window();
    NSRect start2 = NSMakeRect(300, 300, 80, 80), end2 = NSMakeRect(50, 150, 200, 200);
    flip->setupForStartingAtGlobalRect(start2, end2, NSMakeRect(120, 110, 500, 300));
    EXPECT_EQ(flip->window(), panel);
    EXPECT_TRUE(sameRect(flip->frontWindow()->frame(), start2));
    EXPECT_TRUE(sameRect(flip->window()->frame(), end2));
    EXPECT_TRUE(sameRect(flip->shadingView()->frame(), NSMakeRect(20, 10, 500, 300)));
    EXPECT_EQ(flip->direction(), 4);
    flip->show();
    ASSERT_TRUE(runUntil([&] { return flip->completed > 1; }));
}

TEST_F(FlipPanelTest, ResizingTheMainWindowClosesThePanel) {
    openFully();
    main->setFrame(NSMakeRect(100, 100, 700, 500), false);
    EXPECT_EQ(flip->commits, 1);
    EXPECT_LT(flip->step(), 0);
    ASSERT_TRUE(runUntil([&] { return flip->outCompleted > 0; }));
    main->setFrame(NSMakeRect(100, 100, 600, 500), false);
    EXPECT_EQ(flip->commits, 1) << "no longer observed";
}

TEST_F(FlipPanelTest, TheArrowsFollowTheListState) {
    makeSolidArt("event-info-arrowLeft-N", 4, 4, argb(255, 1, 0, 0));
    makeSolidArt("event-info-arrowLeft-D", 4, 4, argb(255, 2, 0, 0));
    makeSolidArt("event-info-arrowRight-N", 4, 4, argb(255, 3, 0, 0));
    makeSolidArt("event-info-arrowRight-D", 4, 4, argb(255, 4, 0, 0));
    Ref<NSImage> own = makeSolidArt("own-arrow", 4, 4, argb(255, 9, 0, 0));
    struct Case {
        int state;
        bool startEnabled;
        bool previous, next;
        const char *previousImage, *nextImage;
    } cases[] = {
        {0, true, false, true, "event-info-arrowLeft-D", "own-arrow"},
        {1, true, true, false, "own-arrow", "event-info-arrowRight-D"},
        {2, true, false, false, "event-info-arrowLeft-D", "event-info-arrowRight-D"},
        {3, true, true, true, "own-arrow", "own-arrow"},
        {3, false, true, true, "event-info-arrowLeft-N", "event-info-arrowRight-N"},
        {0, false, false, true, "event-info-arrowLeft-D", "event-info-arrowRight-N"},
    };
    for (const Case &c : cases) {
        auto prev = makeRef<NSButton>(NSMakeRect(0, 0, 10, 10));
        auto next = makeRef<NSButton>(NSMakeRect(0, 0, 10, 10));
        for (NSButton *b : {prev.get(), next.get()}) {
            b->setImage(own);
            b->setEnabled(c.startEnabled);
        }
        flip->setPrevButton(prev);
        flip->setNextButton(next);
        flip->setListState(c.state);
        flip->updateButtonsForState();
        EXPECT_EQ(prev->isEnabled(), c.previous) << c.state << c.startEnabled;
        EXPECT_EQ(next->isEnabled(), c.next) << c.state << c.startEnabled;
        EXPECT_EQ(prev->image()->name()->UTF8String(), std::string(c.previousImage)) << c.state << c.startEnabled;
        EXPECT_EQ(next->image()->name()->UTF8String(), std::string(c.nextImage)) << c.state << c.startEnabled;
        if (!c.previous) {
            EXPECT_FALSE(kr_cast<NSButtonCell>(prev->cell())->imageDimsWhenDisabled());
        }
    }
}

Ref<NSEvent> key(const char *characters, unsigned long modifiers = 0) {
    Ref<NSString> s = NSString::stringWithUTF8String(characters);
    return NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, modifiers, 0, 0, nullptr, s, s, false, 0);
}

TEST_F(FlipPanelTest, KeysMoveAndEscapeClosesWithoutSaving) {
    openFully();
    struct Case {
        const char *characters;
        unsigned long modifiers;
        int previous, next;
    } cases[] = {
        {"\uF702", 0, 1, 0}, {"\uF703", 0, 0, 1}, {"[", 0, 0, 0}, {"]", 0, 0, 0},
        {"[", NSCommandKeyMask, 1, 0}, {"]", NSCommandKeyMask, 0, 1}, {"a", NSCommandKeyMask, 0, 0}, {"", 0, 0, 0},
    };
    for (const Case &c : cases) {
        const int previous = flip->previouses, next = flip->nexts;
        flip->window()->keyDown(key(c.characters, c.modifiers).get());
        EXPECT_EQ(flip->previouses - previous, c.previous) << c.characters << c.modifiers;
        EXPECT_EQ(flip->nexts - next, c.next) << c.characters << c.modifiers;
    }
    const int commits = flip->commits;
    flip->window()->keyDown(key("\x1b").get());
    EXPECT_EQ(flip->commits, commits) << "Escape does not commit";
    ASSERT_TRUE(runUntil([&] { return flip->outCompleted > 0; }));
}

TEST_F(FlipPanelTest, UndoStepsSwapWholeSnapshotsAndMovingEmptiesThem) {
    openFully();
    NSUndoManager *undo = flip->window()->undoManager();
    EXPECT_TRUE(flip->textShouldBeginEditing(nullptr));
    flip->value = "second";
    EXPECT_TRUE(flip->controlTextShouldBeginEditing(nullptr, nullptr));
    flip->value = "third";
    undo->undo();
    EXPECT_EQ(flip->value, "second");
    undo->undo();
    EXPECT_EQ(flip->value, "first");
    EXPECT_EQ(flip->updates, 2);
    undo->redo();
    EXPECT_EQ(flip->value, "second");
    flip->next(nullptr);
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(undo->canRedo());
}

TEST_F(FlipPanelTest, AFieldOfThePanelBeginningAnEditPushesASnapshot) {
    openFully();
    auto field = makeRef<NSTextField>(NSMakeRect(10, 10, 100, 20));
    field->setDelegate(flip.get());
    flip->window()->contentView()->addSubview(field);
    flip->window()->makeFirstResponder(field.get());
    ASSERT_TRUE(flip->window()->undoManager()->canUndo());
    flip->value = "changed";
    flip->window()->makeFirstResponder(nullptr);
    flip->window()->undoManager()->undo();
    EXPECT_EQ(flip->value, "first");
    // The completion key ends the field's editing and offers nothing.
    flip->window()->makeFirstResponder(field.get());
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(flip->controlTextViewCompletions(field.get(), nullptr, nullptr, NSMakeRange(0, 0), nullptr), nullptr);
    EXPECT_FALSE(field->isEditing());
}

class EditorHost : public HUDHost {
public:
    Ref<NSResponder> makeFlipFieldEditor() override {
        ++made;
        return makeRef<NSResponder>();
    }
    int made = 0;
};

TEST_F(FlipPanelTest, EveryFieldGetsThePanelsOneFieldEditor) {
    EXPECT_EQ(flip->windowWillReturnFieldEditor(nullptr, nullptr), nullptr) << "no host: the kit's own";
    EditorHost host;
    HUDHost::install(&host);
    auto other = makeRef<KRViewFlip>();
    NSResponder *first = other->windowWillReturnFieldEditor(nullptr, makeRef<NSObject>());
    NSResponder *second = other->windowWillReturnFieldEditor(nullptr, makeRef<NSTextField>());
    HUDHost::install(nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(host.made, 1);
}

TEST_F(FlipPanelTest, AnEndedSheetBringsThePanelBack) {
    openFully();
    main->makeKeyAndOrderFront(nullptr);
    ASSERT_FALSE(flip->window()->isKeyWindow());
    NSNotificationCenter::defaultCenter()->postNotificationName(NSWindowDidEndSheetNotification, main.get());
    EXPECT_TRUE(flip->window()->isKeyWindow());
}

TEST_F(FlipPanelTest, APanelReleasedMidFlipTakesItsWindowsAway) {
    setUpFlip();
    flip->show();
    ASSERT_TRUE(runUntil([&] { return flip->poses.size() >= 5; }));
    Ref<NSWindow> panel(flip->window());
    flip = nullptr;
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(main->childWindows()->count(), 0u);
    EXPECT_FALSE(runUntil([] { return false; })) << "the timer ticks no more";
}

// A host that lets its panel go when the panel has closed.
class SelfReleasingFlip : public KRViewFlip {
public:
    void animationOutCompleted() override {
        KRViewFlip::animationOutCompleted();
        if (onClosed) onClosed();
    }
    std::function<void()> onClosed;
};

TEST_F(FlipPanelTest, APanelLetGoInItsClosedMessageEndsItsTickSafely) {
    auto panel = makeRef<SelfReleasingFlip>();
    KRWeak<SelfReleasingFlip> watch(panel.get());
    panel->setupForStartingAtGlobalRect(kStart, kEnd, kParent);
    panel->show();
    bool closed = false;
    panel->onClosed = [&] { closed = true, panel = nullptr; };
    panel->close(nullptr);
    ASSERT_TRUE(runUntil([&] { return closed; }));
    EXPECT_EQ(watch.get(), nullptr);
    EXPECT_EQ(main->childWindows()->count(), 0u);
}

TEST_F(FlipPanelTest, HidingTurnsBackFromThePresentProgress) {
    setUpFlip();
    flip->show();
    ASSERT_TRUE(runUntil([&] { return flip->poses.size() >= 11; }));  // p = 0.3
    flip->hide();
    EXPECT_EQ(flip->commits, 0);
    ASSERT_TRUE(runUntil([&] { return flip->outCompleted > 0; }));
    EXPECT_EQ(flip->poses.size(), 11u + 9u) << "0.27 ... 0.03, then below 0";
    main->setFrame(NSMakeRect(100, 100, 600, 500), false);
    EXPECT_EQ(flip->commits, 0) << "no longer observed";
}

TEST_F(FlipPanelTest, TheMainWindowGoneMidFlipEndsTheFlipSafely) {
    setUpFlip();
    flip->show();
    ASSERT_TRUE(runUntil([&] { return flip->poses.size() >= 5; }));
    main->orderOut(nullptr);
    main = nullptr;
    flip->close(nullptr);
    ASSERT_TRUE(runUntil([&] { return flip->outCompleted > 0; }));
    EXPECT_TRUE(flip->allOutAtEnd);
}

// ---- The small views

TEST_F(FlipPanelTest, TheRolloverFrameLightsWhileHoveredOrItsFieldIsEdited) {
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 300, 200), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->setBackgroundColor(NSColor::whiteColor());
    auto field = makeRef<NSTextField>(NSMakeRect(150, 20, 100, 20));
    auto rollover = makeRef<FlipRolloverView>(NSMakeRect(20, 20, 100, 50));
    rollover->setControl(field.get());
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(rollover);
    rollover->awakeFromNib();
    EXPECT_NE(rollover->trackingRect(), 0);
    window->orderFront(nullptr);
    window->display();
    // Inside the 1-point edge: black 0.25 over white, 255 × 0.75 = 191.25.
    EXPECT_EQ(screenPixel(60, 40).r, 255) << "not lit";
    rollover->mouseEntered(nullptr);
    window->display();
    EXPECT_NEAR(screenPixel(60, 40).r, 191, 1);
    window->makeKeyAndOrderFront(nullptr);
    window->makeFirstResponder(field.get());
    rollover->mouseExited(nullptr);
    EXPECT_TRUE(rollover->isLit()) << "its field is edited";
    window->makeFirstResponder(nullptr);
    EXPECT_FALSE(rollover->isLit());
    NSTrackingRectTag old = rollover->trackingRect();
    rollover->setFrame(NSMakeRect(10, 10, 50, 50));
    EXPECT_NE(rollover->trackingRect(), old);
}

class ClickRecorder : public NSView {
public:
    using NSView::NSView;
    void mouseDown(NSEvent *) override { ++clicks; }
    int clicks = 0;
};

TEST_F(FlipPanelTest, AClickOnAClickToSuperviewGoesToItsSuperview) {
    auto holder = makeRef<ClickRecorder>(NSMakeRect(0, 0, 100, 100));
    auto image = makeRef<ClickToSuperview>(NSMakeRect(10, 10, 20, 20));
    holder->addSubview(image);
    image->mouseDown(nullptr);
    EXPECT_EQ(holder->clicks, 1);
    EXPECT_FALSE(image->acceptsFirstResponder());
}

}  // namespace
