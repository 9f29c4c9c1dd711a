// The full-screen strip's geometry by location, rows and screen size (the
// strip window, its grow bar, edge box and scroll view, the toolbar window
// and the photos' area), the stored thumbnail size shrinking to the strip's
// maximum, the grow bar's drag, the predicted area and bad stored values.
// Expected rectangles are worked out by hand from the layout's amounts:
// 97 per row, 30 for the grow band, 22 for the menu bar, 56 for a pinned
// toolbar, 75 and 250 per row for the grow bar, 1250 the widest toolbar.
#include "Edit/Views/KRFullScreenController.h"

#include "Browser/views/KRThumbView.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "ui/controls/KREdgeBox.h"
#include "ui/controls/KRGrowBar.h"
#include "ui/controls/KRToolbarView.h"
#include "ui/controls/ThumbScrollView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

std::string show(NSRect r) {
    char s[96];
    snprintf(s, sizeof s, "(%g, %g, %g, %g)", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return s;
}
#define EXPECT_RECT(actual, x, y, w, h) EXPECT_EQ(show(actual), show(NSMakeRect(x, y, w, h)))

class FullScreenLayoutTest : public ::testing::Test {
protected:
    void begin(NSSize screen) { ASSERT_TRUE(session.begin("fs-layout", screen)); }
    void TearDown() override {
        if (controller) controller->exit(), controller->done();
        controller = nullptr;
        session.finish(nullptr);
    }
    NSUserDefaults *defaults() { return NSUserDefaults::standardUserDefaults().get(); }
    void store(int location, int rows, bool stripPinned, bool toolPinned) {
        defaults()->setInteger(location, kFullScreenThumbLocationKey);
        defaults()->setInteger(rows, kFullScreenThumbRowsKey);
        defaults()->setBool(stripPinned, kShowFullScreenThumbnailsKey);
        defaults()->setBool(toolPinned, kShowFullScreenToolbarKey);
        defaults()->setFloat(0, kFullScreenThumbWidthKey);
        defaults()->setBool(false, kFullScreenDebugKey);
    }
    KRFullScreenController *make() {
        NSRect s = NSScreen::mainScreen()->frame();
        mainView = makeRef<NSView>(NSMakeRect(0, 0, 300, 200));
        thumbs = makeRef<KRThumbView>(NSMakeRect(0, 0, s.size.width, 100));
        bar = makeRef<KRToolbarView>(NSMakeRect(0, 0, s.size.width, 100));
        controller = KRFullScreenController::controllerWith(nullptr, mainView.get(), thumbs.get(), bar.get(),
                                                            NSScreen::mainScreen().get());
        return controller.get();
    }

    fixtures::VirtualScreenSession session;
    KRScopedFakeClock clock{1000};
    Ref<NSView> mainView;
    Ref<KRThumbView> thumbs;
    Ref<KRToolbarView> bar;
    Ref<KRFullScreenController> controller;
};

TEST_F(FullScreenLayoutTest, StripAndToolbarByLocationRowsAndScreen) {
    struct Case {
        NSSize screen;
        int location, rows;
        bool stripPinned, toolPinned;
        NSRect strip;
        int edge;
        CGFloat growMin, growMax;
        NSRect edgeBox, growBar, scroll, tool, usable;
    } cases[] = {
        // one 97-point row at the top: 149 high, 22 under the menu bar; the photos keep 900 - 119
        {{1440, 900}, 1, 1, true, false, {{0, 751}, {1440, 149}}, 2, 127, 302, {{0, 30}, {1440, 97}},
         {{0, 27}, {1440, 3}}, {{1, 0}, {1438, 97}}, {{95, 0}, {1250, 86}}, {{0, 0}, {1440, 781}}},
        // a pinned left column above a pinned toolbar; the toolbar centred in the other 1343 points
        // (x 46.5 + 97, made integral)
        {{1440, 900}, 2, 1, true, true, {{0, 56}, {127, 844}}, 4, 105, 280, {{0, 0}, {97, 844}},
         {{97, 0}, {3, 844}}, {{0, 1}, {97, 842}}, {{143, 0}, {1251, 86}}, {{117, 56}, {1323, 844}}},
        // two columns on the right: 1440 < 1250 + 193 keeps the toolbar centred on the screen
        {{1440, 900}, 3, 2, true, false, {{1216, 0}, {224, 900}}, 3, 180, 530, {{30, 0}, {194, 900}},
         {{27, 0}, {3, 900}}, {{1, 1}, {193, 898}}, {{95, 0}, {1250, 86}}, {{0, 0}, {1226, 900}}},
        // four rows do not fit 0.333 x 900: 61 a row (244), stored
        {{1440, 900}, 1, 4, true, false, {{0, 604}, {1440, 296}}, 2, 352, 1052, {{0, 30}, {1440, 244}},
         {{0, 27}, {1440, 3}}, {{1, 0}, {1438, 244}}, {{95, 0}, {1250, 86}}, {{0, 0}, {1440, 634}}},
        // a small screen: four rows of 50 (floor of 203.744 / 4); the toolbar as wide as the screen
        {{1024, 768}, 1, 4, false, false, {{0, 516}, {1024, 252}}, 2, 352, 1052, {{0, 30}, {1024, 200}},
         {{0, 27}, {1024, 3}}, {{1, 0}, {1022, 200}}, {{0, 0}, {1024, 86}}, {{0, 0}, {1024, 768}}},
        // unpinned left strip with a pinned toolbar: the photos lose only the toolbar's 56
        {{1280, 800}, 2, 1, false, true, {{0, 56}, {127, 744}}, 4, 105, 280, {{0, 0}, {97, 744}},
         {{97, 0}, {3, 744}}, {{0, 1}, {97, 742}}, {{15, 0}, {1250, 86}}, {{0, 56}, {1280, 744}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(show(NSRect{{0, 0}, c.screen}) + " location " + std::to_string(c.location) + " rows " +
                     std::to_string(c.rows));
        begin(c.screen);
        store(c.location, c.rows, c.stripPinned, c.toolPinned);
        KRFullScreenController *fs = make();
        mainView->setFrame(NSRect{{0, 0}, c.screen});
        EXPECT_RECT(fs->thumbWindow()->onScreenRect(), c.strip.origin.x, c.strip.origin.y, c.strip.size.width,
                    c.strip.size.height);
        EXPECT_EQ(fs->growBar()->edge(), c.edge);
        EXPECT_EQ(fs->growBar()->min(), c.growMin);
        EXPECT_EQ(fs->growBar()->max(), c.growMax);
        EXPECT_EQ(fs->thumbEdgeBox()->edges(), 16);
        EXPECT_EQ(show(fs->thumbEdgeBox()->frame()), show(c.edgeBox));
        EXPECT_EQ(show(fs->growBar()->frame()), show(c.growBar));
        EXPECT_EQ(show(fs->thumbScrollView()->frame()), show(c.scroll));
        EXPECT_EQ(show(fs->toolWindow()->onScreenRect()), show(c.tool));
        EXPECT_EQ(show(fs->usableArea()), show(c.usable));
        EXPECT_EQ(thumbs->isVertical(), c.location != 1);
        EXPECT_EQ(thumbs->rowsOrColumns(), c.rows);
        EXPECT_EQ(fs->thumbWindow()->type(), c.location == 1 ? 1 : 0);
        TearDown();
    }
}

TEST_F(FullScreenLayoutTest, AStoredSizeThatDoesNotFitIsShrunkAndWrittenBack) {
    struct Case {
        NSSize screen;
        int location, rows;
        float stored, expected;
    } cases[] = {
        {{1440, 900}, 1, 4, 0, 61},      // (299.7 - 52) / 4
        {{1440, 900}, 1, 1, 120, 120},   // 172 fits under 299.7: kept
        {{1024, 768}, 2, 4, 97, 77},     // (340.992 - 30) / 4
        {{1024, 768}, 3, 2, 200, 155},   // (340.992 - 30) / 2
    };
    for (const Case &c : cases) {
        begin(c.screen);
        store(c.location, c.rows, true, false);
        defaults()->setFloat(c.stored, kFullScreenThumbWidthKey);
        make();
        EXPECT_EQ(defaults()->floatForKey(kFullScreenThumbWidthKey), c.expected) << c.location << " " << c.rows;
        TearDown();
    }
}

TEST_F(FullScreenLayoutTest, BadStoredValuesFallBackToOneTopRowOf97) {
    begin({1440, 900});
    store(9, 0, true, false);
    defaults()->setFloat(std::numeric_limits<float>::quiet_NaN(), kFullScreenThumbWidthKey);
    KRFullScreenController *fs = make();
    EXPECT_EQ(fs->thumbWindowLocation(), 1);
    EXPECT_EQ(fs->thumbWindowRows(), 1);
    EXPECT_EQ(KRFullScreenController::storedThumbSize(), 97);
    EXPECT_RECT(fs->thumbWindow()->onScreenRect(), 0, 751, 1440, 149);
    defaults()->setFloat(-4, kFullScreenThumbWidthKey);
    EXPECT_EQ(KRFullScreenController::storedThumbSize(), 97);
}

TEST_F(FullScreenLayoutTest, ChangingTheRowsMovesTheGrowBarLimits) {
    for (int location : {1, 2}) {
        begin({1440, 900});
        store(location, 1, true, false);
        KRFullScreenController *fs = make();
        NSNotificationCenter::defaultCenter()->postNotificationName(
            kThumbViewSetRowsNotification, nullptr,
            NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(3), kThumbViewRowsKey));
        EXPECT_EQ(fs->thumbWindowRows(), 3);
        EXPECT_EQ(fs->growBar()->min(), location == 1 ? 277 : 255);
        EXPECT_EQ(fs->growBar()->max(), location == 1 ? 802 : 780);
        // The strip moves to the right by notification too.
        NSNotificationCenter::defaultCenter()->postNotificationName(
            kMoveThumbViewNotification, nullptr,
            NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(3), kThumbViewLocationKey));
        EXPECT_EQ(fs->thumbWindowLocation(), 3);
        EXPECT_EQ(fs->growBar()->edge(), 3);
        TearDown();
    }
}

TEST_F(FullScreenLayoutTest, TheGrowBarStoresTheSizeItsDragEndsWith) {
    begin({1440, 900});
    store(2, 2, true, false);
    KRFullScreenController *fs = make();
    fs->growBarBeginResizeWindow(nullptr);
    EXPECT_EQ(fs->thumbEdgeBox()->autoresizingMask(), 18u);
    EXPECT_EQ(fs->growBar()->autoresizingMask(), 17u);
    NSRect dragged = NSMakeRect(0, 0, 230, 900);
    fs->thumbWindow()->setFrame(dragged, false);
    fs->thumbScrollView()->setFrameSize(NSMakeSize(200, 898));
    fs->growBarEndResizeWindow(nullptr);
    EXPECT_EQ(fs->thumbEdgeBox()->autoresizingMask(), 0u);
    EXPECT_EQ(fs->growBar()->autoresizingMask(), 0u);
    EXPECT_EQ(defaults()->floatForKey(kFullScreenThumbWidthKey), 100.0f);
    EXPECT_EQ(show(fs->thumbWindow()->onScreenRect()), show(dragged));
}

TEST_F(FullScreenLayoutTest, TheGrowBarKeepsToTheInnerEdgeDuringADrag) {
    for (auto [location, mask] : {std::pair{1, 34u}, std::pair{2, 17u}, std::pair{3, 20u}}) {
        begin({1440, 900});
        store(location, 1, true, false);
        KRFullScreenController *fs = make();
        fs->growBarBeginResizeWindow(nullptr);
        EXPECT_EQ(fs->growBar()->autoresizingMask(), mask) << location;
        TearDown();
    }
}

TEST_F(FullScreenLayoutTest, PredictedAreaFromTheDefaults) {
    struct Case {
        int location, rows;
        float width;
        bool stripPinned, toolPinned, debug;
        NSRect expected;
    } cases[] = {
        {1, 1, 0, true, false, false, {{0, 0}, {1440, 781}}},    // 900 - 97 - 22
        {1, 2, 0, true, true, false, {{0, 56}, {1440, 628}}},    // 900 - 56 - 194 - 22
        {1, 1, 120, true, false, false, {{0, 0}, {1440, 758}}},  // 900 - 120 - 22
        {2, 1, 0, true, true, false, {{0, 56}, {1440, 844}}},    // a side strip takes nothing off
        {1, 1, 0, false, false, true, {{0, 0}, {1080, 900}}},    // unpinned; debug: three quarters wide
    };
    begin({1440, 900});
    for (const Case &c : cases) {
        store(c.location, c.rows, c.stripPinned, c.toolPinned);
        defaults()->setFloat(c.width, kFullScreenThumbWidthKey);
        defaults()->setBool(c.debug, kFullScreenDebugKey);
        EXPECT_EQ(show(KRFullScreenController::predictedUsableArea()), show(c.expected));
    }
}

TEST_F(FullScreenLayoutTest, WindowsMadeForOtherScreensAndWidths) {
    struct Case {
        NSSize size;
        int screen;
        NSRect strip, tool;
        bool tied;
    } cases[] = {
        // the menu-bar screen: the strip 22 lower, tied to the menu bar
        {{1920, 1080}, 0, {{0, 931}, {1920, 149}}, {{335, 0}, {1250, 86}}, true},
        // another screen: no menu-bar gap, not tied
        {{1920, 1080}, 1, {{0, 953}, {1920, 149}}, {{335, 0}, {1250, 86}}, false},
        {{1024, 768}, 0, {{0, 619}, {1024, 149}}, {{0, 0}, {1024, 86}}, true},
    };
    for (const Case &c : cases) {
        begin(c.size);
        store(1, 1, false, false);
        auto screen = makeRef<NSScreen>(c.screen);
        auto fs = makeRef<KRFullScreenController>(nullptr, nullptr, nullptr, nullptr, screen.get());
        EXPECT_EQ(show(fs->thumbWindow()->frame()), show(c.strip));
        EXPECT_EQ(show(fs->toolWindow()->frame()), show(c.tool));
        EXPECT_EQ(fs->thumbWindow()->isTiedToMainMenu(), c.tied);
        EXPECT_EQ(KRWindowServer::shared()->systemUIMode(), 2);
        EXPECT_EQ(KRWindowServer::shared()->systemUIOptions(), 129u);
        EXPECT_EQ(fs->window()->level(), CGWindowLevelForKey(kCGFloatingWindowLevelKey));
        EXPECT_EQ(fs->thumbWindow()->level(), CGWindowLevelForKey(kCGFloatingWindowLevelKey) + 1);
        EXPECT_EQ(fs->toolWindow()->level(), CGWindowLevelForKey(kCGFloatingWindowLevelKey) + 2);
        fs->exit();
        fs->done();
        TearDown();
    }
}

}  // namespace
