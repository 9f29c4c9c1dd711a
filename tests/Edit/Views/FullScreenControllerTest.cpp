// The full-screen controller's windows over time on the fake clock: both
// auxiliary windows start off screen, slide on together after 1.5 s and the
// unpinned ones slide off after 3 s (pinned ones stay); leaving makes the
// late slides do nothing; the menu bar follows the pointer near the top
// edge; hovering one side element keeps the other put; the pins and the
// strip settings; done restores the normal UI mode.
#include "Edit/Views/KRFullScreenController.h"

#include "Browser/views/KRThumbView.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "ui/controls/KRToolbarView.h"

#include <gtest/gtest.h>

namespace {

std::string show(NSRect r) {
    char s[96];
    snprintf(s, sizeof s, "(%g, %g, %g, %g)", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return s;
}

class FullScreenControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.begin("fs-controller", NSMakeSize(1440, 900)));
        KRSetMouseLocation(NSMakePoint(700, 450));
    }
    void TearDown() override {
        if (controller && !controller->finishing()) controller->exit(), controller->done();
        controller = nullptr;
        session.finish(nullptr);
    }
    NSUserDefaults *defaults() { return NSUserDefaults::standardUserDefaults().get(); }
    KRFullScreenController *make(int location, bool stripPinned, bool toolPinned) {
        defaults()->setInteger(location, kFullScreenThumbLocationKey);
        defaults()->setInteger(1, kFullScreenThumbRowsKey);
        defaults()->setBool(stripPinned, kShowFullScreenThumbnailsKey);
        defaults()->setBool(toolPinned, kShowFullScreenToolbarKey);
        defaults()->setFloat(0, kFullScreenThumbWidthKey);
        defaults()->setBool(false, kFullScreenDebugKey);
        mainView = makeRef<NSView>(NSMakeRect(0, 0, 300, 200));
        thumbs = makeRef<KRThumbView>(NSMakeRect(0, 0, 1440, 100));
        bar = makeRef<KRToolbarView>(NSMakeRect(0, 0, 1440, 100));
        start = clock.now();
        controller = KRFullScreenController::controllerWith(nullptr, mainView.get(), thumbs.get(), bar.get(),
                                                            NSScreen::mainScreen().get());
        return controller.get();
    }
    // Runs the main loop until `seconds` after the controller was made.
    void runTo(double seconds) { NSRunLoop::currentRunLoop()->runUntilDate(start + seconds); }
    static bool on(DisappearingWindow *w) { return w->isOnScreen(); }
    int uiMode() { return KRWindowServer::shared()->systemUIMode(); }

    fixtures::VirtualScreenSession session;
    KRScopedFakeClock clock{1000};
    double start = 0;
    Ref<NSView> mainView;
    Ref<KRThumbView> thumbs;
    Ref<KRToolbarView> bar;
    Ref<KRFullScreenController> controller;
};

TEST_F(FullScreenControllerTest, UnpinnedWindowsSlideOnAfterOneAndAHalfSecondsAndOffAfterThree) {
    KRFullScreenController *fs = make(1, false, false);
    EXPECT_TRUE(fs->window()->isKeyWindow());
    EXPECT_EQ(mainView->window(), fs->window());
    EXPECT_EQ(show(mainView->frame()), show(NSMakeRect(0, 0, 1440, 900)));
    EXPECT_FALSE(on(fs->thumbWindow()));
    EXPECT_FALSE(on(fs->toolWindow()));
    EXPECT_EQ(uiMode(), 3) << "the menu bar hides with an unpinned top strip";
    EXPECT_TRUE(fs->menuBarAutoHide());

    runTo(1.4);
    EXPECT_FALSE(on(fs->thumbWindow()));
    runTo(1.7);
    EXPECT_TRUE(on(fs->thumbWindow()));
    EXPECT_TRUE(on(fs->toolWindow()));
    EXPECT_TRUE(fs->isThumbWindowVisible());
    EXPECT_TRUE(fs->isToolWindowVisible());
    EXPECT_EQ(fs->thumbWindow()->level(), CGWindowLevelForKey(kCGFloatingWindowLevelKey) + 1);
    EXPECT_EQ(fs->toolWindow()->level(), CGWindowLevelForKey(kCGFloatingWindowLevelKey) + 2);
    EXPECT_TRUE(fs->window()->isKeyWindow());

    runTo(2.9);
    EXPECT_TRUE(on(fs->toolWindow()));
    runTo(3.2);
    EXPECT_FALSE(on(fs->thumbWindow()));
    EXPECT_FALSE(on(fs->toolWindow()));
    // One point left at the top edge (899), 20 lower still under the menu bar.
    EXPECT_EQ(show(fs->thumbWindow()->frame()), show(NSMakeRect(0, 879, 1440, 149)));
    EXPECT_TRUE(fs->thumbWindow()->isAutoHideOn());
    EXPECT_TRUE(fs->toolWindow()->isAutoHideOn());
    EXPECT_EQ(uiMode(), 3);
}

TEST_F(FullScreenControllerTest, PinnedWindowsStayAndHoveringChangesNothing) {
    KRFullScreenController *fs = make(2, true, true);
    // Hidden at first like the unpinned ones: a side strip fades, the toolbar slides.
    EXPECT_EQ(fs->thumbWindow()->alphaValue(), 0);
    EXPECT_FALSE(on(fs->toolWindow()));
    runTo(3.5);
    EXPECT_TRUE(on(fs->thumbWindow()));
    EXPECT_EQ(fs->thumbWindow()->alphaValue(), 1);
    EXPECT_TRUE(on(fs->toolWindow()));
    EXPECT_FALSE(fs->thumbWindow()->isAutoHideOn());
    EXPECT_TRUE(fs->thumbWindow()->isAutoKeyOn());
    EXPECT_TRUE(fs->toolWindow()->isAutoKeyOn());
    fs->windowWillAnimateOn(fs->thumbWindow());
    EXPECT_FALSE(fs->suspendAutoTool());
    EXPECT_FALSE(fs->toolWindow()->isAutoHideOn());
}

TEST_F(FullScreenControllerTest, AfterExitTheLateSlidesLeaveTheWindowsAlone) {
    KRFullScreenController *fs = make(1, false, false);
    runTo(1.7);
    ASSERT_TRUE(on(fs->toolWindow()));
    NSRect strip = fs->thumbWindow()->frame(), tool = fs->toolWindow()->frame();
    fs->exit();
    EXPECT_TRUE(fs->finishing());
    EXPECT_FALSE(fs->thumbWindow()->isVisible());
    EXPECT_FALSE(fs->toolWindow()->isVisible());
    runTo(3.5);
    EXPECT_EQ(show(fs->thumbWindow()->frame()), show(strip));
    EXPECT_EQ(show(fs->toolWindow()->frame()), show(tool));
    fs->done();
    EXPECT_EQ(uiMode(), 0);
    EXPECT_EQ(KRWindowServer::shared()->systemUIOptions(), 0u);
    EXPECT_FALSE(fs->window()->isVisible());
    EXPECT_EQ(mainView->window(), nullptr) << "the full-screen window lets the edit view go";
}

TEST_F(FullScreenControllerTest, TheMenuBarFollowsThePointerAtTheTopEdge) {
    KRFullScreenController *fs = make(1, false, false);
    ASSERT_TRUE(fs->menuBarAutoHide());
    ASSERT_FALSE(fs->menuBarShown());
    struct Step {
        NSPoint pointer;
        bool shown;
        int mode;
    } steps[] = {
        {{700, 890}, false, 3},  // 10 below the top: outside the 5-point band
        {{700, 896}, true, 2},   // inside it: shown
        {{700, 850}, true, 2},   // within the 52-point band while shown
        {{700, 840}, false, 3},  // below it: hidden again
    };
    for (const Step &s : steps) {
        KRSetMouseLocation(s.pointer);
        fs->window()->mouseMoved(nullptr);
        EXPECT_EQ(fs->menuBarShown(), s.shown) << s.pointer.y;
        EXPECT_EQ(uiMode(), s.mode) << s.pointer.y;
    }
    // A pinned top strip keeps the menu bar shown and still.
    fs->toggleThumbView(nullptr);
    EXPECT_TRUE(defaults()->boolForKey(kShowFullScreenThumbnailsKey));
    EXPECT_FALSE(fs->menuBarAutoHide());
    EXPECT_TRUE(fs->menuBarShown());
    EXPECT_EQ(uiMode(), 2);
    EXPECT_TRUE(on(fs->thumbWindow()));
}

TEST_F(FullScreenControllerTest, HoveringASideElementKeepsTheOthersPut) {
    KRFullScreenController *fs = make(2, false, false);
    runTo(3.5);
    ASSERT_TRUE(fs->menuBarAutoHide());
    ASSERT_TRUE(fs->toolWindow()->isAutoHideOn());
    fs->windowWillAnimateOn(fs->thumbWindow());
    EXPECT_TRUE(fs->suspendAutoMenu());
    EXPECT_FALSE(fs->menuBarAutoHide());
    EXPECT_TRUE(fs->suspendAutoTool());
    EXPECT_FALSE(fs->toolWindow()->isAutoHideOn());
    EXPECT_TRUE(fs->toolWindow()->isAutoKeyOn());
    fs->windowWillAnimateOff(fs->thumbWindow());
    EXPECT_FALSE(fs->suspendAutoMenu());
    EXPECT_TRUE(fs->menuBarAutoHide());
    EXPECT_FALSE(fs->suspendAutoTool());
    EXPECT_TRUE(fs->toolWindow()->isAutoHideOn());
    EXPECT_FALSE(fs->toolWindow()->isAutoKeyOn());
    // The menu bar showing keeps both put.
    fs->_showMenuBar();
    EXPECT_TRUE(fs->suspendAutoTool());
    EXPECT_TRUE(fs->suspendAutoThumb());
    fs->unsuspendAll();
    EXPECT_FALSE(fs->suspendAutoTool());
    EXPECT_FALSE(fs->suspendAutoThumb());
    EXPECT_TRUE(fs->thumbWindow()->isAutoHideOn());
}

TEST_F(FullScreenControllerTest, WithTheStripAtTheTopHoveringTheToolbarSuspendsNothing) {
    KRFullScreenController *fs = make(1, false, false);
    runTo(3.5);
    ASSERT_TRUE(fs->menuBarAutoHide());
    fs->windowWillAnimateOn(fs->toolWindow());
    EXPECT_FALSE(fs->suspendAutoMenu());
    EXPECT_TRUE(fs->menuBarAutoHide());
    EXPECT_FALSE(fs->suspendAutoThumb());
    EXPECT_TRUE(fs->thumbWindow()->isAutoHideOn());
}

TEST_F(FullScreenControllerTest, TheSettingsItemsStoreAndPostTheirTags) {
    KRFullScreenController *fs = make(1, true, false);
    int posted = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(
        kMoveThumbViewNotification, nullptr, [&](NSNotification *) { ++posted; });
    auto none = makeRef<NSMenuItem>("Nowhere"_ns, SEL(), ""_ns);
    none->setTag(0);
    fs->thumbnailLocationAction(none);
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(defaults()->integerForKey(kFullScreenThumbLocationKey), 1);
    auto right = makeRef<NSMenuItem>("Right"_ns, SEL(), ""_ns);
    right->setTag(3);
    fs->thumbnailLocationAction(right);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(defaults()->integerForKey(kFullScreenThumbLocationKey), 3);
    EXPECT_EQ(fs->thumbWindowLocation(), 3);
    EXPECT_EQ(fs->thumbWindow()->onScreenRect().origin.x, 1440 - 127);
    auto two = makeRef<NSMenuItem>("Two"_ns, SEL(), ""_ns);
    two->setTag(2);
    fs->thumbnailRowsAction(two);
    EXPECT_EQ(defaults()->integerForKey(kFullScreenThumbRowsKey), 2);
    EXPECT_EQ(fs->thumbWindowRows(), 2);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(FullScreenControllerTest, ToggleToolbarPinsItAndGivesThePhotosLessRoom) {
    KRFullScreenController *fs = make(1, false, false);
    runTo(3.5);
    ASSERT_FALSE(on(fs->toolWindow()));
    EXPECT_EQ(fs->usableArea().size.height, 900);
    fs->toggleToolbar(nullptr);
    EXPECT_TRUE(fs->showTools());
    EXPECT_TRUE(on(fs->toolWindow())) << "a newly pinned toolbar slides on";
    EXPECT_TRUE(fs->toolWindow()->isAutoKeyOn());
    EXPECT_EQ(show(fs->usableArea()), show(NSMakeRect(0, 56, 1440, 844)));
    // The HUD panels centre 92 points above the window's bottom.
    EXPECT_EQ(fs->centeredPointForHUDPanel().x, 720);
    EXPECT_EQ(fs->centeredPointForHUDPanel().y, 92);
}

TEST_F(FullScreenControllerTest, EnteringPutsAWindowOnAtOnceAndLeavingSlidesAnUnpinnedOneOff) {
    KRFullScreenController *fs = make(1, false, false);
    runTo(3.5);
    DisappearingWindow *tool = fs->toolWindow();
    ASSERT_FALSE(on(tool));
    auto event = [&](NSEventType type, void *data) {
        return NSEvent::enterExitEventWithType(type, NSMakePoint(0, 0), 0, 0, 0, nullptr, 0, 0, data);
    };
    fs->mouseEntered(event(NSMouseEntered, tool).get());
    EXPECT_TRUE(on(tool)) << "no slide: at once";
    KRSetMouseLocation(NSMakePoint(700, 40));  // still over the toolbar
    fs->mouseExited(event(NSMouseExited, tool).get());
    EXPECT_TRUE(on(tool));
    KRSetMouseLocation(NSMakePoint(700, 450));
    double before = clock.now();
    fs->mouseExited(event(NSMouseExited, tool).get());
    EXPECT_FALSE(on(tool));
    EXPECT_NEAR(clock.now() - before, 8 / 60.0, 1e-9) << "the kit's 0.125 s slide in 1/60 s steps";
    EXPECT_TRUE(fs->window()->isKeyWindow());
    // A pinned toolbar stays when the pointer leaves it.
    fs->toggleToolbar(nullptr);
    ASSERT_TRUE(on(tool));
    fs->mouseExited(event(NSMouseExited, tool).get());
    EXPECT_TRUE(on(tool));
    // Anything else as user data changes nothing.
    fs->mouseEntered(event(NSMouseEntered, nullptr).get());
    EXPECT_FALSE(on(fs->thumbWindow()));
}

}  // namespace
