// The event open and close animation of the photo grid: alignment of the
// before and after places by key, the phase plans of a reveal and a conceal
// that change nothing (1.0 s and 1.3 s), the clock running to its end, a stop
// that never waits for the clock, and the grid let go by its owners while
// the animation runs (kept until the end, then freed on the main thread).
// Over a converted sample library of 12 photos in two events of 6.
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

using namespace pvtest;

namespace {

double now() { return KRClock::current().now(); }

class EventAnimationTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.begin("grid-event-animation", NSMakeSize(1280, 800)));
        openLibrary(12);
        if (HasFatalFailure()) return;
        window = makeRef<NSWindow>(NSMakeRect(0, 0, 1000, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 1000, 600));
        window->contentView()->addSubview(scroll);
        grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, 1000, 600));
        scroll->setDocumentView(grid);
        db->beginWriteTransaction();
        album = Album::initWithDB(db, kLastImportAlbumKey, false);
        album->addWithArray(photos);
        album->sortBy(1, 0, 1, false);
        album->setShowRolls(true);
        db->endTransaction();
        grid->mgCurrentDB = Ref<ImageDB>(db);
        grid->mCurrentAlbum = album;
        grid->setIgnoreApplicationCurrentAlbum(true);
        grid->mThumbWidth = grid->mThumbHeight = 180;
        grid->mgViewState |= kPVAlignToGrid | kPVShowRolls;
        grid->resetAlbum();
        window->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        if (grid) grid->stopEventAnimation();
        runFor(0.3);
        if (scroll) scroll->setDocumentView(nullptr);
        grid = nullptr;
        scroll = nullptr;
        if (window) window->close();
        window = nullptr;
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
        session.finish(nullptr);
    }
    void runFor(double seconds) {
        const double until = now() + seconds;
        while (now() < until) NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, until);
    }
    // Runs the main loop until the test holds, at most `seconds`.
    template <class Test>
    bool runUntil(Test &&test, double seconds) {
        const double deadline = now() + seconds;
        while (!test() && now() < deadline) NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, now() + 0.02);
        return test();
    }
    std::vector<float> phaseDurations() {
        std::vector<float> d;
        KRAnimation *a = grid->eventAnimation();
        for (int i = 0; a && i < a->phaseCount(); ++i) d.push_back(a->phaseAtIndex(i)->duration());
        return d;
    }
    void select(Key key) {
        grid->clearSelection();
        const uint32_t i = grid->indexOfPhoto(db->photoForKey(key));
        ASSERT_LT(i, grid->cellCount());
        grid->msPhotos[i].state |= kViewStateSelected;
        grid->currentSelection()->add(i);
    }

    fixtures::VirtualScreenSession session;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<PhotoViewer> grid;
    Ref<Album> album;
};

// The tests of the clock's own thread (also run under the thread checker).
class EventAnimationThreadTest : public EventAnimationTest {};

PhotoViewer::AnimationRects keyed(uint32_t key) {
    PhotoViewer::AnimationRects r;
    r.key = key;
    r.imageRect = NSMakeRect(key * 10, 0, 10, 10);
    return r;
}

std::vector<uint32_t> keysOf(const PhotoViewer::AnimationRectsVector &v, size_t n) {
    std::vector<uint32_t> keys;
    for (size_t i = 0; i < n && i < v.size(); ++i) keys.push_back(v[i].key);
    return keys;
}

}  // namespace

TEST(EventAnimationAlignmentTest, NewCellsStartWhereTheyEndAndMovedOnesAreBroughtForward) {
    GridInScroll view(1000, 600);
    PhotoViewer::AnimationRectsVector before{keyed(1), keyed(2), keyed(3), keyed(4)};
    PhotoViewer::AnimationRectsVector after{keyed(1), keyed(3), keyed(9), keyed(4)};
    view.grid->syncAnimationVectorsByKey(before, after, 0, 3, true);
    // Worked by hand: 3 moves up to 1, 9 is new at 2, 4 moves up to 3.
    EXPECT_EQ(keysOf(before, 5), (std::vector<uint32_t>{1, 3, 9, 4, 2}));
    EXPECT_FLOAT_EQ(before[2].imageRect.origin.x, 90) << "a copy of its after place";
    EXPECT_EQ(keysOf(after, 4), (std::vector<uint32_t>{1, 3, 9, 4})) << "the after list stays";
}

TEST(EventAnimationAlignmentTest, VanishingCellsEndWhereTheyStart) {
    GridInScroll view(1000, 600);
    PhotoViewer::AnimationRectsVector before{keyed(1), keyed(2), keyed(3)};
    PhotoViewer::AnimationRectsVector after{keyed(1), keyed(3), keyed(7)};
    view.grid->syncAnimationVectorsByKey(before, after, 0, 2, false);
    EXPECT_EQ(keysOf(after, 4), (std::vector<uint32_t>{1, 2, 3, 7}));
    EXPECT_FLOAT_EQ(after[1].imageRect.origin.x, 20);
    EXPECT_EQ(keysOf(before, 3), (std::vector<uint32_t>{1, 2, 3}));
}

TEST(EventAnimationCellsTest, RaisingTheCountGrowsTheCellsAndLoweringItLetsThemGo) {
    GridInScroll view(1000, 600);
    view.grid->setCellCount(40);
    EXPECT_EQ(view.grid->cellCount(), 40u);
    EXPECT_EQ(view.grid->msPhotos.size(), 40u);
    ASSERT_NE(view.grid->cellAtIndex(39), nullptr);
    EXPECT_EQ(view.grid->cellAtIndex(39)->frameRect.origin.x, kOffPage) << "a new record is laid out nowhere";
    view.grid->setCellCount(3);
    EXPECT_EQ(view.grid->msPhotos.size(), 3u);
    EXPECT_EQ(view.grid->cellAtIndex(3), nullptr);
    view.grid->setCellCount(0);
    EXPECT_TRUE(view.grid->msPhotos.empty());
}

TEST_F(EventAnimationTest, ARevealThatChangesNothingRunsItsThreePhasesInOneSecond) {
    db->beginTransaction();
    KRRoll *event = db->rollForKey(13);
    ASSERT_TRUE(event);
    const bool shown = event->showHiddenPhotos();
    db->endTransaction();
    ASSERT_FALSE(shown);
    grid->toggleRevealConcealForRollWithKey(13);
    EXPECT_TRUE(event->showHiddenPhotos());
    ASSERT_TRUE(grid->isEventAnimationPrepared());
    // Room is made (0.4), the block moves (0.4), new cells fade in (0.2);
    // nothing moved, so no wrap and no second slide.
    EXPECT_EQ(phaseDurations(), (std::vector<float>{0.4f, 0.4f, 0.2f}));
    EXPECT_FLOAT_EQ(grid->eventAnimation()->totalDuration(), 1.0f);
    const double start = now();
    EXPECT_TRUE(runUntil([&] { return !grid->isEventAnimationPrepared(); }, 10));
    EXPECT_GE(now() - start, 0.9) << "ran for its duration";
    EXPECT_EQ(grid->cellCount(), 14u);
}

TEST_F(EventAnimationTest, AConcealWithComputedChangingKeysHoldsThenFades) {
    grid->toggleRevealConcealForRollWithKey(13);
    grid->stopEventAnimation();
    grid->toggleRevealConcealForRollWithKey(13);  // now concealing
    // Held 0.1, faded out in 0.4, moved 0.4, every cell to its place 0.4.
    EXPECT_EQ(phaseDurations(), (std::vector<float>{0.1f, 0.4f, 0.4f, 0.4f}));
    EXPECT_FLOAT_EQ(grid->eventAnimation()->totalDuration(), 1.3f);
    grid->toggleRevealConcealForRollWithKey(999);  // no such event: nothing
    EXPECT_TRUE(grid->isEventAnimationPrepared());
}

TEST_F(EventAnimationTest, ASplitAnimatesAndEndsWithTheCellsInTheirFinalPlaces) {
    select(4);
    grid->splitBasedOnSelectionAction(nullptr);
    ASSERT_TRUE(grid->isEventAnimationPrepared());
    EXPECT_TRUE(runUntil([&] { return !grid->isEventAnimationPrepared(); }, 10));
    // The model changed but the listening ends are not attached: the cells
    // are the ones captured at the start, back in their final places.
    std::vector<NSRect> final;
    for (uint32_t i = 0; i < grid->cellCount(); ++i) final.push_back(grid->msPhotos[i].imageRect);
    grid->rebuildViewChangingFrameNow(true);
    for (uint32_t i = 0; i < grid->cellCount(); ++i) {
        EXPECT_TRUE(NSEqualRects(grid->msPhotos[i].imageRect, final[i])) << i;
        EXPECT_TRUE(NSIsEmptyRect(grid->msPhotos[i].secondImageRect)) << i;
    }
}

TEST_F(EventAnimationThreadTest, AStopOnTheMainThreadNeverWaitsForTheClock) {
    select(7);
    grid->mergeBasedOnSelectionAction(nullptr);
    ASSERT_TRUE(grid->isEventAnimationPrepared());
    Ref<NSAnimation> clock = grid->_eventToggleAnimator;
    // The main thread does not run its loop: frames pile up unanswered, yet
    // the clock runs on to its end.
    const double deadline = now() + 10;
    while (clock->isAnimating() && now() < deadline) NSThread::sleepForTimeInterval(0.02);
    EXPECT_FALSE(clock->isAnimating()) << "the clock never waits for the main thread";
    const double before = now();
    grid->stopEventAnimation();
    EXPECT_LT(now() - before, 0.5);
    EXPECT_FALSE(grid->isEventAnimationPrepared());
    runFor(0.2);  // the queued frames find the animation gone
    EXPECT_FALSE(grid->isEventAnimationPrepared());
}

TEST_F(EventAnimationThreadTest, AStopWhileTheClockRunsReturnsAtOnce) {
    select(7);
    grid->mergeBasedOnSelectionAction(nullptr);
    Ref<NSAnimation> clock = grid->_eventToggleAnimator;
    ASSERT_TRUE(clock);
    const double before = now();
    grid->stopEventAnimation();
    EXPECT_LT(now() - before, 0.5);
    const double deadline = now() + 5;
    while (clock->isAnimating() && now() < deadline) NSThread::sleepForTimeInterval(0.01);
    EXPECT_FALSE(clock->isAnimating());
    runFor(0.2);
}

TEST_F(EventAnimationThreadTest, TheGridLetGoMidAnimationLivesUntilTheEndAndGoesOnTheMainThread) {
    select(7);
    grid->mergeBasedOnSelectionAction(nullptr);
    ASSERT_TRUE(grid->isEventAnimationPrepared());
    KRWeak<PhotoViewer> weak(grid.get());
    scroll->setDocumentView(nullptr);
    grid = nullptr;  // the owners let it go
    runFor(0.1);
    EXPECT_TRUE(weak.get()) << "the running clock keeps it";
    EXPECT_TRUE(runUntil([&] { return !weak.get(); }, 10)) << "freed once the end reached the main thread";
}

TEST_F(EventAnimationTest, RevealedPhotosMakeTheCellsStartWhereTheyWereAndEndWhereTheyGo) {
    db->beginWriteTransaction();
    for (Key k : {3u, 4u}) db->photoForKey(k)->setUserHidden(true, true);
    db->endTransaction();
    grid->resetAlbum();
    const uint32_t before5 = grid->indexOfPhoto(db->photoForKey(5));
    ASSERT_LT(before5, grid->cellCount());
    const NSRect was = grid->msPhotos[before5].imageRect;
    grid->toggleRevealConcealForRollWithKey(13);
    ASSERT_TRUE(grid->isEventAnimationPrepared());
    const uint32_t after5 = grid->indexOfPhoto(db->photoForKey(5));
    EXPECT_EQ(after5, before5 + 2) << "photos 3 and 4 come back before it";
    ASSERT_LT(after5, grid->_eaFinalRects.size());
    const NSRect goes = grid->_eaFinalRects[after5].imageRect;
    ASSERT_FALSE(NSEqualRects(was, goes)) << "two photos more before it";
    // The main loop does not run here, so no frame of the clock interferes.
    grid->stepEventAnimation(0);
    EXPECT_TRUE(NSEqualRects(grid->msPhotos[after5].imageRect, was));
    grid->stepEventAnimation(1);
    EXPECT_TRUE(NSEqualRects(grid->msPhotos[after5].imageRect, goes));
    const uint32_t revealed = grid->indexOfPhoto(db->photoForKey(3));
    ASSERT_LT(revealed, grid->cellCount());
    EXPECT_FLOAT_EQ(grid->eventAnimationFadeAlpha(), 1.0f) << "faded in at the end";
    grid->stepEventAnimation(0.2f);
    EXPECT_FLOAT_EQ(grid->eventAnimationFadeAlpha(), 0.0f) << "not yet visible while room is made";
    EXPECT_TRUE(NSEqualRects(grid->msPhotos[revealed].imageRect, grid->_eaFinalRects[revealed].imageRect))
        << "a new cell starts where it ends";
}
