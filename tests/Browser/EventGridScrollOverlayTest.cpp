// The events grid's scroll overlay over 18 one-photo events (June 1 to 18,
// 2007) in six columns of 166 x 190: the visible centre (500, 300) is cell 9.
// By title it shows the first letter, by date the medium date of the
// cell's event, nothing in manual order; it closes once the drag ends, not
// while Page Down is held.
#include "tests/Browser/EventOpsSupport.h"

#include "Album/Album.h"
#include "ui/hud/windows/OverlayWindow.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <functional>

using namespace evops;

class EventGridScrollOverlayTest : public EventOpsTest {
protected:
    void SetUp() override {
        open(18);
        if (HasFatalFailure()) return;
        NSUserDefaults::standardUserDefaults()->setBool(true, "EventScrollOverlay"_ns);
        for (Key k = 1; k <= 18; ++k) date(k, int(k), 12);
        album = mgr->eventsAlbum();
        db->beginWriteTransaction();
        for (Key k = 1; k <= 18; ++k) {
            KRPhotoList *one = newListOf({k});
            db->makeEventWithPhotos(one, nullptr, nullptr, false);  // an event of its own
            KRPhotoListDelete(one);
        }
        for (Key k = 1; k <= 18; ++k)
            db->photoForKey(k)->roll()->setName(NSString::stringWithFormat("\u014csaka %d"_ns, int(k)));
        db->endTransaction();
        rebuild();
        grid->setSizeIncrement(0);
        grid->setFrame(NSMakeRect(0, 0, 1000, 600));
        ASSERT_EQ(grid->cellCount(), 18);
        ASSERT_EQ(grid->columns(), 6);
        ASSERT_EQ(grid->indexForPoint(NSMakePoint(500, 300)), 9);
        window->makeKeyAndOrderFront(nullptr);
        grid->defaultsChanged();
        ASSERT_TRUE(grid->useScrollOverlay());
    }
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("EventScrollOverlay"_ns);
        EventOpsTest::TearDown();
    }
    void sortBy(int32_t code) {
        db->beginWriteTransaction();
        album->setSortHonorRolls(code);
        db->endTransaction();
        rebuild();
    }
    std::string label() {
        OverlayWindow *o = grid->overlay();
        OverlayView *v = o ? o->overlayView() : nullptr;
        return v && v->label() ? v->label()->UTF8String() : "(none)";
    }
    bool waitFor(const std::function<bool()> &condition, double seconds) {
        const double until = KRClock::current().now() + seconds;
        while (!condition() && KRClock::current().now() < until)
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.02).get());
        return condition();
    }
    Album *album = nullptr;
};

TEST_F(EventGridScrollOverlayTest, TheLabelFollowsTheSortAndManualOrderShowsNone) {
    grid->setInThumbScroll(true);
    sortBy(3);
    grid->display();
    ASSERT_TRUE(grid->overlay());
    EXPECT_EQ(label(), "\u014c");
    // 292 x 132 while the widest name and 36 points of margin fit in 292.
    EXPECT_EQ(grid->overlay()->frame().size.width, 292);
    EXPECT_EQ(grid->overlay()->frame().size.height, 132);
    sortBy(1);
    grid->display();
    EXPECT_EQ(label(), "Jun 10, 2007");
    // Manual order: the overlay is asked to close.
    sortBy(4);
    grid->display();
    EXPECT_TRUE(waitFor([&] { return !grid->overlay(); }, 2));
}

TEST_F(EventGridScrollOverlayTest, PageDownHeldKeepsItOpen) {
    sortBy(1);
    grid->setInThumbScroll(true);
    grid->display();
    ASSERT_TRUE(grid->overlay());
    session.screen->pressKey("", KRKeyCodePageDown);
    grid->setInThumbScroll(false);
    grid->display();
    EXPECT_FALSE(waitFor([&] { return !grid->overlay(); }, 0.35)) << "stays up while the key is held";
    session.screen->releaseKey("", KRKeyCodePageDown);
    EXPECT_TRUE(waitFor([&] { return !grid->overlay(); }, 2));
}

TEST_F(EventGridScrollOverlayTest, AGridFreedWithItsOverlayOpen) {
    sortBy(1);
    grid->setInThumbScroll(true);
    grid->display();
    ASSERT_TRUE(grid->overlay());
    KRWeak<OverlayWindow> overlay(grid->overlay());
    KRWeak<KREventView> freed(grid);
    scroll->setDocumentView(nullptr);
    grid = nullptr;
    EXPECT_FALSE(freed) << "neither the overlay nor its closer timer keeps the grid";
    // The closer timer's ticks after it (0.1 s apart) find no grid and touch
    // nothing freed.
    waitFor([] { return false; }, 0.25);
    EXPECT_FALSE(freed);
}
