// The grid going from album to album and laying its cells out on a person's
// page: a switch sets the person's page up again and puts the right fixed
// header bar above the grid, a switch or the view's removal stops a running
// cell swap, and a layout pass keeps the section's sticky header at the top
// of the visible rows, leaves the frame to a prepared event animation (which
// sets it when it stops) and brings the fixed header bars up to date.
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/Browser/GridFacesTestSupport.h"

#include "Browser/views/FaceSuggestionStickyHeader.h"
#include "Browser/views/KRHeaderBar.h"
#include "ui/hud/layers/CellSwapAnimator.h"
#include "ui/hud/widgets/StickyHeader.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

using namespace facestest;

namespace {

// A header bar 50 points high that notes the album it is given.
class NotingBar : public NSView, public KRHeaderBar {
public:
    NotingBar() : NSView(NSZeroRect) {}
    void setAlbum(Album *album) override { shown = album; }
    NSSize artSize() const override { return NSMakeSize(1000, 50); }
    void tile() override {}
    Album *shown = nullptr;
};

// The window controller: its current album is the one the test names.
struct ShowingHost : pvtest::FakeArchiveHost {
    Album *currentAlbum() override { return current; }
    Album *current = nullptr;
};

class GridAlbumSwitchTest : public PersonPageTest {
protected:
    void SetUp() override {
        PersonPageTest::SetUp();
        if (HasFatalFailure()) return;
        // The scroll view and the people bar share a container, as in the window.
        view->scroll->retain();
        auto container = makeRef<NSView>(NSMakeRect(0, 0, 1000, 600));
        window->setContentView(container);
        container->addSubview(view->scroll);
        view->scroll->release();
        bar = makeRef<NotingBar>();
        bar->setHidden(true);
        container->addSubview(bar);
        grid->setPeopleDetailHeaderView(bar);
        db->beginWriteTransaction();
        plain = Album::initWithDB(db, 500002, false);
        db->endTransaction();
        NSUserDefaults::standardUserDefaults()->setBool(true, "PeopleDetailShowsFaceTiles"_ns);
    }
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("PeopleDetailShowsFaceTiles"_ns);
        // What the switches queued (the scroll position kept, the face
        // store's messages) runs while the library is open.
        runUntil([] { return false; }, 0.1);
        if (grid) grid->setArchiveController(nullptr);
        PersonPageTest::TearDown();
    }
    // The window controller shows `album`; the installed grid follows it.
    void switchTo(Album *album) {
        host.current = album;
        grid->setArchiveController(&host);
        grid->setIgnoreApplicationCurrentAlbum(false);
        if (!grid->_viewInstalled) grid->viewWasInstalled();
        grid->rebuildView(static_cast<NSNotification *>(nullptr));
    }
    // A cell swap under way over the grid, as the tiles switch starts one.
    CellSwapAnimator *startCellSwap() {
        swap = makeRef<CellSwapAnimator>(grid, grid);
        grid->setAnimationEngine(swap.get());
        grid->_doingAnimationCover = true;
        return swap.get();
    }
    // The grid in a scroll view of 600 x 250 points (three columns), the page built.
    void shortPage() {
        view->scroll->setFrame(NSMakeRect(0, 0, 600, 250));
        grid->setFrame(NSMakeRect(0, 0, 600, 250));
        grid->resetAlbum();
        ASSERT_EQ(grid->facesLikeThisHeaderIndex(), 4u);
        ASSERT_GT(NSHeight(grid->frame()), 600);
    }
    // Runs the main loop until `done` holds, `seconds` at most.
    static bool runUntil(const std::function<bool()> &done, double seconds = 2) {
        const double until = KRClock::current().now() + seconds;
        while (!done() && KRClock::current().now() < until)
            NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.02).get());
        return done();
    }
    float scrollTop() { return float(grid->visibleRect().origin.y); }

    ShowingHost host;
    Ref<NotingBar> bar;
    Ref<Album> plain;
    Ref<CellSwapAnimator> swap;
};

}  // namespace

// ---- The album switch

TEST_F(GridAlbumSwitchTest, ASwitchSetsThePersonsPageUpAndItsBarComesAndGoes) {
    switchTo(plain.get());
    EXPECT_FALSE(grid->personShowFaceActive());
    EXPECT_TRUE(bar->isHidden());

    switchTo(album.get());
    EXPECT_TRUE(grid->personShowFaceActive()) << "one person and the tiles default on";
    EXPECT_EQ(grid->personResetFaceKey(), annKey);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->shown, album.get());
    EXPECT_TRUE(NSEqualRects(view->scroll->frame(), NSMakeRect(0, 0, 1000, 550)));

    switchTo(plain.get());
    EXPECT_FALSE(grid->personShowFaceActive()) << "a plain album shows thumbnails";
    EXPECT_EQ(grid->facesLikeThis(), nullptr);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->shown, nullptr);
    EXPECT_TRUE(NSEqualRects(view->scroll->frame(), NSMakeRect(0, 0, 1000, 600)));
}

TEST_F(GridAlbumSwitchTest, ASwitchLeavesReviewMode) {
    switchTo(album.get());
    grid->setPersonResetModeActive(true);
    switchTo(plain.get());
    EXPECT_FALSE(grid->personResetModeActive());
}

// Each way out ends a cell swap that is still running.
TEST_F(GridAlbumSwitchTest, ASwitchOrTheViewsRemovalStopsACellSwap) {
    struct Case {
        const char *what;
        std::function<void()> step;
    };
    const Case cases[] = {
        {"switch", [&] { switchTo(plain.get()); }},
        {"removal", [&] { grid->viewWillBeRemoved(); }},
    };
    for (const Case &c : cases) {
        switchTo(album.get());
        startCellSwap();
        c.step();
        EXPECT_EQ(grid->animationEngine(), nullptr) << c.what;
        EXPECT_FALSE(grid->_doingAnimationCover) << c.what;
        if (grid->animationEngine()) grid->abortAnimationEngine();
        swap = nullptr;
    }
}

// ---- Layout

// The section's header, scrolled past, stays at the top of the visible
// rows after the cells are laid out again.
TEST_F(GridAlbumSwitchTest, LayoutKeepsTheSectionHeaderAtTheTop) {
    shortPage();
    if (HasFatalFailure()) return;
    auto *header = dynamic_cast<FaceSuggestionStickyHeader *>(grid->_stickyHeaders->headerWithKey(4));
    ASSERT_TRUE(header);
    const float minY = header->minY(), maxY = header->maxY();
    const float top = std::floor(minY) + 10;
    ASSERT_LT(top, maxY) << minY << " " << maxY << " " << NSHeight(grid->frame());
    grid->scrollPoint(NSMakePoint(0, top));
    ASSERT_EQ(scrollTop(), top);
    grid->rebuildView();
    EXPECT_EQ(header->frame().origin.y, top) << "header between its limits";
    EXPECT_EQ(header->minY(), float(grid->msPhotos[4].imageRect.origin.y));
}

// While an event animation is prepared the layout leaves the frame alone;
// the stop gives the frame the last pass asked for.
TEST_F(GridAlbumSwitchTest, APreparedEventAnimationGetsTheLastFrame) {
    shortPage();
    if (HasFatalFailure()) return;
    const NSRect before = grid->frame();
    grid->prepAnimateEventWithFadeOutKeys(nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(grid->isEventAnimationPrepared());
    grid->msPhotos[4].state &= ~uint16_t(0x400);  // the section closes
    const NSRect asked = grid->rebuildViewChangingFrameNow(true);
    ASSERT_LT(NSHeight(asked), NSHeight(before));
    EXPECT_TRUE(NSEqualRects(grid->frame(), before)) << "not during the animation";
    grid->stopEventAnimation();
    EXPECT_TRUE(NSEqualRects(grid->frame(), asked));
    // With no animation the pass sets the frame itself.
    grid->msPhotos[4].state |= 0x400;
    const NSRect open = grid->rebuildViewChangingFrameNow(true);
    EXPECT_TRUE(NSEqualRects(grid->frame(), open));
    EXPECT_TRUE(NSEqualRects(open, before));
}

// A pass brings the fixed header bars up to date from the main loop.
TEST_F(GridAlbumSwitchTest, LayoutBringsTheFixedHeaderUpToDate) {
    grid->resetAlbum();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(runUntil([&] { return !bar->isHidden(); })) << "the person's bar";
    EXPECT_EQ(bar->shown, album.get());
    grid->mCurrentAlbum = plain;
    grid->rebuildView();
    EXPECT_TRUE(runUntil([&] { return bar->isHidden(); }));
}
