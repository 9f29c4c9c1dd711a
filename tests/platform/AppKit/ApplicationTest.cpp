// The application: event queue and masks, run-loop modes in modal work,
// modal windows and sessions, sheets, termination.
#include "KitTestSupport.h"

#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSZentaEventManager.h"
#include "platform/Foundation/NSTimer.h"

#include <algorithm>
#include <cmath>
#include <thread>

using namespace krtest;

namespace {
struct Delegate : NSObject, NSApplicationDelegate {
    NSApplicationTerminateReply reply = NSTerminateNow;
    std::vector<std::string> calls;
    void applicationWillFinishLaunching(NSNotification *) override { calls.push_back("willFinish"); }
    void applicationDidFinishLaunching(NSNotification *) override { calls.push_back("didFinish"); }
    NSApplicationTerminateReply applicationShouldTerminate(NSApplication *) override {
        calls.push_back("shouldTerminate");
        return reply;
    }
    void applicationWillTerminate(NSNotification *) override { calls.push_back("willTerminate"); }
};

Ref<NSEvent> appEvent(short subtype) {
    return NSEvent::otherEventWithType(NSApplicationDefined, NSZeroPoint, 0, 0, 0, nullptr, subtype, 0, 0);
}

Ref<NSButton> addButton(NSWindow *w, ActionRecorder *target, NSRect frame = NSMakeRect(20, 20, 100, 24)) {
    auto b = makeRef<NSButton>(frame);
    b->setTitle("Go"_ns);
    b->setTarget(target);
    b->setAction(SEL("fire:"));
    w->contentView()->addSubview(b);
    return b;
}
}  // namespace

using ApplicationTest = KitTest;

TEST_F(ApplicationTest, QueueAnswersTheFirstEventOfTheMaskAndKeepsTheOthers) {
    NSApp->postEvent(appEvent(1), false);
    NSApp->postEvent(NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, 0, 0, 0, nullptr, "a"_ns, "a"_ns, false, 0),
                     false);
    NSApp->postEvent(appEvent(2), false);
    NSApp->postEvent(appEvent(0), true);  // at the start
    auto key = NSApp->nextEventMatchingMask(NSKeyDownMask, 0.0, NSDefaultRunLoopMode, true);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->type(), NSKeyDown);
    auto peek = NSApp->nextEventMatchingMask(NSApplicationDefinedMask, 0.0, NSDefaultRunLoopMode, false);
    ASSERT_TRUE(peek);
    EXPECT_EQ(peek->subtype(), 0);
    for (short expected : {0, 1, 2}) {
        auto e = NSApp->nextEventMatchingMask(NSAnyEventMask, 0.0, NSDefaultRunLoopMode, true);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->subtype(), expected);
    }
    EXPECT_FALSE(NSApp->nextEventMatchingMask(NSAnyEventMask, 0.0, NSDefaultRunLoopMode, true));
}

TEST_F(ApplicationTest, NextEventWaitsUntilItsDateAndRunsTheTimersOfItsMode) {
    int defaultFired = 0, trackingFired = 0;
    auto t1 = NSTimer::timerWithTimeInterval(1, false, [&](NSTimer *) { ++defaultFired; });
    auto t2 = NSTimer::timerWithTimeInterval(1, false, [&](NSTimer *) { ++trackingFired; });
    NSRunLoop::mainRunLoop()->addTimer(t1.get(), NSDefaultRunLoopMode);
    NSRunLoop::mainRunLoop()->addTimer(t2.get(), NSEventTrackingRunLoopMode);
    NSTimeInterval start = mClock.now();
    EXPECT_FALSE(NSApp->nextEventMatchingMask(NSAnyEventMask, start + 5, NSEventTrackingRunLoopMode, true));
    EXPECT_GE(mClock.now(), start + 5);
    EXPECT_EQ(trackingFired, 1);
    EXPECT_EQ(defaultFired, 0);
    t1->invalidate();
}

// The progress of long work: a window in a modal session while the main
// thread works and runs the session every few steps.
TEST_F(ApplicationTest, ModalSessionTakesClicksOnlyWhenRunAndKeepsDefaultTimersWaiting) {
    auto recorder = makeRef<ActionRecorder>();
    auto window = makeWindow();
    auto button = addButton(window.get(), recorder.get());
    auto bar = makeRef<NSProgressIndicator>(NSMakeRect(20, 60, 200, 20));
    window->contentView()->addSubview(bar);

    int defaultFired = 0;
    auto defaultTimer = NSTimer::timerWithTimeInterval(0.01, false, [&](NSTimer *) { ++defaultFired; });
    NSRunLoop::mainRunLoop()->addTimer(defaultTimer.get(), NSDefaultRunLoopMode);

    NSModalSession session = NSApp->beginModalSessionForWindow(window.get());
    bar->startAnimation(nullptr);
    mScreen->scriptClick([&] { return button.get(); });
    int clickedAtStep = -1;
    for (int step = 0; step < 40; ++step) {
        mClock.clock().advance(0.05);  // the work of one step
        if (step % 10 == 9) {
            EXPECT_EQ(NSApp->runModalSession(session), NSRunContinuesResponse);
            if (recorder->fired && clickedAtStep < 0) clickedAtStep = step;
        }
        if (step < 9) {
            EXPECT_EQ(recorder->fired, 0) << "the click arrived outside runModalSession";
        }
    }
    EXPECT_EQ(clickedAtStep, 9);
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_GT(bar->animationPhase(), 0u) << "the common-mode animation timer fires inside the session";
    EXPECT_EQ(defaultFired, 0) << "a default-mode timer waits while the session runs";
    NSApp->endModalSession(session);
    NSApp->endModalSession(session);  // a second end does nothing
    drain();
    NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, mClock.now());
    EXPECT_EQ(defaultFired, 1) << "and fires after it";
    bar->stopAnimation(nullptr);
}

TEST_F(ApplicationTest, RunModalAnswersTheCodeOfStopAbortOrStop) {
    struct Case {
        const char *name;
        std::function<void()> end;
        NSInteger expected;
    } cases[] = {
        {"stopModalWithCode", [] { NSApp->stopModalWithCode(42); }, 42},
        {"stopModal", [] { NSApp->stopModal(); }, NSRunStoppedResponse},
        {"abortModal", [] { NSApp->abortModal(); }, NSRunAbortedResponse},
        {"stop:", [] { NSApp->stop(nullptr); }, NSRunStoppedResponse},
    };
    for (auto &c : cases) {
        auto recorder = makeRef<ActionRecorder>();
        auto window = makeWindow();
        auto button = addButton(window.get(), recorder.get());
        recorder->onFire = c.end;
        mScreen->scriptClick([&] { return button.get(); });
        EXPECT_EQ(NSApp->runModalForWindow(window.get()), c.expected) << c.name;
        EXPECT_EQ(NSApp->modalWindow(), nullptr) << c.name;
        window->close();
    }
}

TEST_F(ApplicationTest, ModalWorkRefusesInputToOtherWindowsButKeepsEventsQueuedBefore) {
    auto recorder = makeRef<ActionRecorder>();
    auto other = makeWindow(NSMakeRect(500, 100, 300, 200));
    auto otherButton = addButton(other.get(), recorder.get());
    otherButton->setAction(SEL("other:"));
    auto modal = makeWindow(NSMakeRect(100, 400, 300, 200));
    auto modalButton = addButton(modal.get(), recorder.get());

    // A click queued before the session began still reaches its window.
    mScreen->click(KRVirtualScreen::screenCenterOfView(otherButton.get()));
    NSModalSession session = NSApp->beginModalSessionForWindow(modal.get());
    mScreen->click(KRVirtualScreen::screenCenterOfView(otherButton.get()));  // refused
    mScreen->click(KRVirtualScreen::screenCenterOfView(modalButton.get()));
    NSUInteger beeps = KRBeepCount();
    EXPECT_EQ(NSApp->runModalSession(session), NSRunContinuesResponse);
    EXPECT_EQ(recorder->others, 1);
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_EQ(KRBeepCount(), beeps + 1);
    NSApp->endModalSession(session);
}

TEST_F(ApplicationTest, SheetBlocksItsWindowAndTellsItsDelegateTheCode) {
    auto recorder = makeRef<ActionRecorder>();
    auto doc = makeWindow(NSMakeRect(100, 100, 400, 300));
    auto docButton = addButton(doc.get(), recorder.get());
    docButton->setAction(SEL("other:"));
    auto sheet = makeRef<NSPanel>(NSMakeRect(0, 0, 200, 100), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    NSInteger ended = 0;
    NSApp->beginSheet(sheet.get(), doc.get(), [&](NSInteger code) { ended = code; });
    EXPECT_EQ(doc->attachedSheet(), sheet.get());
    EXPECT_TRUE(sheet->isSheet());
    EXPECT_EQ(NSMaxY(sheet->frame()), NSMaxY(doc->frame()) - NSWindow::titleBarHeight());
    mScreen->click(NSMakePoint(NSMinX(doc->frame()) + 70, NSMinY(doc->frame()) + 32));
    drain();
    EXPECT_EQ(recorder->others, 0) << "a window with a sheet takes no input";
    NSApp->endSheet(sheet.get(), 7);
    EXPECT_EQ(ended, 7);
    EXPECT_EQ(doc->attachedSheet(), nullptr);
    sheet->orderOut(nullptr);
    click(docButton.get());
    EXPECT_EQ(recorder->others, 1);
}

// A titled sheet hangs without its title bar, its content filling it; once
// it ends it has its title bar again above the same content.
TEST_F(ApplicationTest, ATitledSheetHangsWithoutItsTitleBarAndTakesItBackWhenItEnds) {
    auto doc = makeWindow(NSMakeRect(100, 100, 400, 300));
    auto sheet = makeRef<NSPanel>(NSMakeRect(0, 0, 200, 100), NSTitledWindowMask | NSClosableWindowMask,
                                  NSBackingStoreBuffered, false);
    sheet->setContentView(makeRef<NSView>(NSMakeRect(0, 0, 200, 100)));
    ASSERT_EQ(sheet->frame().size.height, 122);
    NSApp->beginSheet(sheet.get(), doc.get(), [](NSInteger) {});
    EXPECT_EQ(sheet->frame().size, NSMakeSize(200, 100));
    EXPECT_EQ(sheet->contentView()->frame(), NSMakeRect(0, 0, 200, 100));
    EXPECT_EQ(NSMaxY(sheet->frame()), NSMaxY(doc->frame()) - 22);
    EXPECT_TRUE(sheet->standardWindowButton(NSWindowCloseButton)->isHidden());
    NSApp->endSheet(sheet.get(), 0);
    sheet->orderOut(nullptr);
    EXPECT_EQ(sheet->frame().size, NSMakeSize(200, 122));
    EXPECT_EQ(sheet->contentView()->frame(), NSMakeRect(0, 0, 200, 100));
    EXPECT_FALSE(sheet->standardWindowButton(NSWindowCloseButton)->isHidden());
}

TEST_F(ApplicationTest, TerminationAsksTheDelegateAndKeepsTheOrder) {
    auto delegate = makeRef<Delegate>();
    NSApp->setDelegate(delegate.get());
    NSApp->finishLaunching();
    delegate->reply = NSTerminateCancel;
    NSApp->terminate(nullptr);
    EXPECT_EQ(mExitStatus, -1);
    delegate->reply = NSTerminateLater;
    NSApp->terminate(nullptr);
    EXPECT_EQ(mExitStatus, -1);
    NSApp->replyToApplicationShouldTerminate(true);
    EXPECT_EQ(mExitStatus, 0);
    std::vector<std::string> expected{"willFinish", "didFinish", "shouldTerminate", "shouldTerminate", "willTerminate"};
    EXPECT_EQ(delegate->calls, expected);
}

namespace {
// Records the application events in the order they arrive.
struct EventsDelegate : Delegate {
    bool applicationShouldOpenUntitledFile(NSApplication *) override {
        calls.push_back("shouldOpenUntitled");
        return true;
    }
    void applicationOpenFiles(NSApplication *sender, const Ref<NSArray> &files) override {
        std::string names = "openFiles";
        for (NSUInteger i = 0; i < files->count(); ++i)
            names += " " + kr_cast<NSString>(files->objectAtIndex(i))->UTF8String();
        calls.push_back(names);
        sender->replyToOpenOrPrint(NSApplicationDelegateReplyCancel);
    }
    void applicationDidHide(NSNotification *) override { calls.push_back("didHide"); }
    void applicationDidChangeScreenParameters(NSNotification *) override { calls.push_back("screens"); }
    void applicationDidBecomeActive(NSNotification *) override { calls.push_back("active"); }
    void applicationDidResignActive(NSNotification *) override { calls.push_back("resign"); }
};

// The text of a 'GURL' event's direct object, when it is 'TEXT'.
std::string urlOf(NSZentaEventDescriptor *event) {
    NSZentaEventDescriptor *direct = event->paramDescriptorForKeyword(KRFourCharCode("----"));
    if (!direct || direct->descriptorType() != KRFourCharCode("TEXT")) return "(none)";
    return std::string(reinterpret_cast<const char *>(direct->data()->bytes()), direct->data()->length());
}
}  // namespace

TEST_F(ApplicationTest, FilesAndURLsGivenAtLaunchArriveAndAPlainLaunchAsksForAnUntitledDocument) {
    struct Run {
        std::vector<std::string> arguments;
        std::vector<std::string> calls;
        std::vector<std::string> urls;
    } runs[] = {
        {{"tool"}, {"willFinish", "shouldOpenUntitled", "didFinish"}, {}},
        {{"tool", "-RootDirectory", "/lib/A", "/p/one.jpg", "two.png", "kestro-sub://host/album?x=1"},
         {"willFinish", "openFiles /p/one.jpg two.png", "didFinish"},
         {"kestro-sub://host/album?x=1"}},
        {{"tool", "http://example.invalid/feed"}, {"willFinish", "didFinish"}, {"http://example.invalid/feed"}},
    };
    for (const Run &run : runs) {
        NSApplication::resetSharedApplication();
        NSApplication::sharedApplication();
        auto delegate = makeRef<EventsDelegate>();
        std::vector<std::string> urls;
        NSZentaEventManager::sharedZentaEventManager().setEventHandler(
            [&](NSZentaEventDescriptor *event, NSZentaEventDescriptor *) { urls.push_back(urlOf(event)); },
            KRFourCharCode("GURL"), KRFourCharCode("GURL"));
        NSApp->setDelegate(delegate.get());
        NSApp->setLaunchArguments(run.arguments);
        NSApp->finishLaunching();
        EXPECT_EQ(delegate->calls, run.calls) << run.arguments.size();
        EXPECT_EQ(urls, run.urls);
        if (run.calls.size() == 3 && run.calls[1] != "shouldOpenUntitled") {
            EXPECT_EQ(NSApp->lastOpenOrPrintReply(), NSApplicationDelegateReplyCancel);
        }
        NSZentaEventManager::sharedZentaEventManager().removeEventHandler(KRFourCharCode("GURL"), KRFourCharCode("GURL"));
    }
}

TEST_F(ApplicationTest, MinimisingEveryWindowHidesTheApplicationAndScreenAndActivationChangesAreTold) {
    auto delegate = makeRef<EventsDelegate>();
    NSApp->setDelegate(delegate.get());
    Ref<NSWindow> first = makeWindow(), second = makeWindow(NSMakeRect(300, 300, 200, 100));
    first->miniaturize(nullptr);
    EXPECT_FALSE(NSApp->isHidden());  // one window still shows
    second->setMiniaturizedByDisplay(true);
    EXPECT_TRUE(NSApp->isHidden());
    second->setMiniaturizedByDisplay(true);  // told twice: once hidden
    second->setMiniaturizedByDisplay(false);
    EXPECT_FALSE(NSApp->isHidden());
    second->miniaturize(nullptr);
    mScreen->setScreenSize(NSMakeSize(800, 600));
    EXPECT_EQ(NSScreen::mainScreen()->frame().size, NSMakeSize(800, 600));
    NSApp->deactivate();
    NSApp->activateIgnoringOtherApps(true);
    std::vector<std::string> expected{"didHide", "didHide", "screens", "resign", "active"};
    EXPECT_EQ(delegate->calls, expected);
}

namespace {
// Counts the events it is sent.
class CountingWindow : public NSWindow {
    KR_DECLARE_CLASS(CountingWindow, NSWindow)
public:
    using NSWindow::NSWindow;
    CountingWindow() = default;
    void sendEvent(NSEvent *event) override {
        ++sent;
        NSWindow::sendEvent(event);
    }
    int sent = 0;
};
KR_DEFINE_CLASS(CountingWindow, NSWindow)
}  // namespace

// Resigning active posts one application-kit event of the deactivation
// subtype behind what is queued, of no window: sent on, no window gets it.
// Resigning again while inactive, or becoming active, posts nothing.
TEST_F(ApplicationTest, ResigningActivePostsTheDeactivatedEventOnce) {
    auto window = makeRef<CountingWindow>(NSMakeRect(100, 100, 300, 200), NSTitledWindowMask, NSBackingStoreBuffered,
                                          false);
    window->setReleasedWhenClosed(false);
    window->makeKeyAndOrderFront(nullptr);
    drain();
    const int before = window->sent;
    NSApp->postEvent(appEvent(1), false);
    NSApp->deactivate();
    NSApp->deactivate();
    auto first = NSApp->nextEventMatchingMask(NSAnyEventMask, 0.0, NSDefaultRunLoopMode, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type(), NSApplicationDefined) << "behind what was queued";
    auto deactivated = NSApp->nextEventMatchingMask(NSAnyEventMask, 0.0, NSDefaultRunLoopMode, true);
    ASSERT_TRUE(deactivated);
    EXPECT_EQ(deactivated->type(), NSAppKitDefined);
    EXPECT_EQ(deactivated->subtype(), 2);
    EXPECT_EQ(deactivated->window(), nullptr);
    NSApp->sendEvent(deactivated.get());
    EXPECT_EQ(window->sent, before);
    NSApp->activateIgnoringOtherApps(true);
    EXPECT_FALSE(NSApp->nextEventMatchingMask(NSAnyEventMask, 0.0, NSDefaultRunLoopMode, true)) << "once";
    window->close();
}

namespace {
// The test's fake clock, keeping the dates of the waits that would block. A
// loop that looks at the time very often without ever waiting is spinning:
// the clock then jumps a day ahead, so that the loop ends at its date.
class WaitRecordingClock : public KRClock {
public:
    explicit WaitRecordingClock(KRFakeClock &clock) : mClock(clock) { KRClock::install(this); }
    ~WaitRecordingClock() override { KRClock::install(&mClock); }
    NSTimeInterval now() const override {
        if (++mLooks == kSpinning) mClock.advance(86400);
        return mClock.now();
    }
    double realWaitFor(NSTimeInterval deadline) override {
        mLooks = 0;
        waits.push_back(deadline);
        return mClock.realWaitFor(deadline);
    }
    void waitTimedOut(NSTimeInterval deadline) override { mClock.waitTimedOut(deadline); }
    std::vector<NSTimeInterval> waits;

private:
    static constexpr int kSpinning = 100000;
    KRFakeClock &mClock;
    mutable int mLooks = 0;
};
}  // namespace

// A loop waiting until a date for events of another kind while the
// application resigns active (before the wait, or from a timer one second
// into it) sleeps on to its date, woken at most once for the posted event;
// the event waits in the queue for the loop that takes every event.
TEST_F(ApplicationTest, ALoopWaitingForOtherEventsIsWokenAtMostOnceForTheDeactivatedEvent) {
    struct Case {
        const char *name;
        double resignAfter;  // seconds into the wait; negative: before it
    };
    const Case cases[] = {{"before the wait", -1}, {"during the wait", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const NSTimeInterval start = mClock.now();
        Ref<NSTimer> resign;
        if (c.resignAfter < 0) {
            NSApp->deactivate();
        } else {
            resign = NSTimer::timerWithTimeInterval(c.resignAfter, false, [](NSTimer *) { NSApp->deactivate(); });
            NSRunLoop::mainRunLoop()->addTimer(resign.get(), NSRunLoopCommonModes);
        }
        std::vector<double> waits;  // seconds from the start
        {
            WaitRecordingClock recording(mClock.clock());
            EXPECT_FALSE(NSApp->nextEventMatchingMask(NSLeftMouseUpMask, start + 5, NSEventTrackingRunLoopMode, true));
            for (NSTimeInterval date : recording.waits) waits.push_back(std::round((date - start) * 1000) / 1000);
        }
        EXPECT_EQ(mClock.now(), start + 5);
        ASSERT_FALSE(waits.empty());
        if (c.resignAfter >= 0) {
            EXPECT_EQ(waits.front(), c.resignAfter) << "it sleeps until the timer";
        }
        const auto untilDate = std::count(waits.begin(), waits.end(), 5.0);
        EXPECT_GE(untilDate, 1);
        EXPECT_LE(untilDate, 2) << "woken more than once after the application resigned";
        EXPECT_EQ(waits.back(), 5.0);
        auto deactivated = NSApp->nextEventMatchingMask(NSAnyEventMask, 0.0, NSDefaultRunLoopMode, true);
        ASSERT_TRUE(deactivated);
        EXPECT_EQ(deactivated->type(), NSAppKitDefined);
        EXPECT_EQ(deactivated->subtype(), 2);
        EXPECT_FALSE(NSApp->nextEventMatchingMask(NSAnyEventMask, 0.0, NSDefaultRunLoopMode, true)) << "one event";
        NSApp->activateIgnoringOtherApps(true);
    }
}

TEST_F(ApplicationTest, ReleasedDelegateIsNeverMessaged) {
    {
        auto delegate = makeRef<Delegate>();
        NSApp->setDelegate(delegate.get());
    }
    EXPECT_EQ(NSApp->delegate(), nullptr);
    NSApp->terminate(nullptr);
    EXPECT_EQ(mExitStatus, 0);
}

TEST_F(ApplicationTest, UICallsOffTheMainThreadAreRefused) {
    auto window = makeWindow();
    NSRect before = window->frame();
    std::thread([&] { window->setFrame(NSMakeRect(0, 0, 50, 50), true); }).join();
    EXPECT_EQ(window->frame(), before);
}

TEST_F(ApplicationTest, PeriodicEventsArriveUntilStopped) {
    NSEvent::startPeriodicEventsAfterDelay(0.5, 0.1);
    NSTimeInterval start = mClock.now();
    int received = 0;
    while (received < 3) {
        auto e = NSApp->nextEventMatchingMask(NSPeriodicMask, start + 5, NSEventTrackingRunLoopMode, true);
        ASSERT_TRUE(e) << "no periodic event before the deadline";
        ++received;
    }
    EXPECT_NEAR(mClock.now() - start, 0.7, 1e-6) << "after the delay, one per period";
    NSEvent::stopPeriodicEvents();
    drain();
    EXPECT_FALSE(NSApp->nextEventMatchingMask(NSPeriodicMask, mClock.now() + 1, NSEventTrackingRunLoopMode, true));
}

namespace {
struct KeyTaker : NSView {
    explicit KeyTaker(NSRect frame) : NSView(frame) {}
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(NSEvent *event) override { keys += event->characters()->UTF8String(); }
    std::string keys;
};

// A window that never becomes key, as a panel of tools beside a document.
struct ToolPanel : NSPanel {
    using NSPanel::NSPanel;
    bool canBecomeKeyWindow() const override { return false; }
};
}  // namespace

// A real display may say a key was typed into a panel shown over the key
// window (it has the keyboard focus there): the keys are the key window's.
TEST_F(ApplicationTest, KeysGoToTheKeyWindowWhicheverWindowTheEventNames) {
    auto document = makeWindow(NSMakeRect(100, 100, 300, 200));
    auto taker = makeRef<KeyTaker>(NSMakeRect(0, 0, 300, 200));
    document->contentView()->addSubview(taker);
    document->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(document->makeFirstResponder(taker.get()));
    auto panel = makeRef<ToolPanel>(NSMakeRect(150, 150, 100, 60), NSTitledWindowMask, NSBackingStoreBuffered, false);
    auto panelTaker = makeRef<KeyTaker>(NSMakeRect(0, 0, 100, 60));
    panel->contentView()->addSubview(panelTaker);
    panel->makeFirstResponder(panelTaker.get());
    panel->orderFront(nullptr);
    ASSERT_EQ(NSApp->keyWindow(), document.get());
    for (NSWindow *named : {static_cast<NSWindow *>(panel.get()), document.get()})
        NSApp->sendEvent(NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, 0, 0, named->windowNumber(), nullptr, "k"_ns,
                                                   "k"_ns, false, 0)
                             .get());
    EXPECT_EQ(taker->keys, "kk");
    EXPECT_EQ(panelTaker->keys, "");
    panel->orderOut(nullptr);
}
