// Event commands of the photo grid over a converted sample library of 12
// photos in two events of 6 (events 13: photos 1-6, 14: photos 7-12), shown
// grouped by event in the last import album. The photos of event 13 are
// dated 1 June 2007 at 06:00, 08:00 ... 16:00, those of event 14 on 4 June
// at the same hours, so a split of event 13 meets a neighbour on a later
// day. Merge and split modes, where photos go, the split date, the flagged
// and cut photos added to the event shown, and each command's undo and redo.
#include "tests/Browser/PhotoViewerTestSupport.h"
#include "tests/Browser/EventOpsSupport.h"

#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include "Browser/KRRollInfoCache.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "Utils/PhotoDate.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"

#include <cmath>

using namespace pvtest;

namespace {

// 2007-06-01 counted by hand from 2000-01-01: 7 years with two leap days
// (2557 days) and January to May (151 days).
constexpr double kJune1 = 2708;

class GridEventCommandsTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.begin("grid-events", NSMakeSize(1280, 800)));
        openLibrary(12);
        if (HasFatalFailure()) return;
        ASSERT_EQ(PhotoDateFromYearMonthDay(2007, 6, 1), kJune1);
        window = makeRef<NSWindow>(NSMakeRect(0, 0, 1000, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 1000, 600));
        window->contentView()->addSubview(scroll);
        grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, 1000, 600));
        scroll->setDocumentView(grid);
        db->beginWriteTransaction();
        for (Key k = 1; k <= 12; ++k)
            photo(k)->setPhotoDate(kJune1 + (k <= 6 ? 0 : 3) + (6.0 + 2.0 * ((k - 1) % 6)) / 24, true);
        for (Key e : {13u, 14u}) db->rollForKey(e)->invalidateDateRange();
        album = Album::initWithDB(db, kLastImportAlbumKey, false);
        album->addWithArray(photos);
        album->sortBy(1, 0, 1, false);
        album->setShowRolls(true);
        db->endTransaction();
        show(album.get());
    }
    // The key the library hands out next, as python's sqlite3 reads its
    // globals: a new event takes it.
    uint32_t nextKeyOnDisk() {
        return uint32_t(std::stoul(evops::queryDatabase(root.file("KestroMain.db"), "SELECT nextKey FROM SqGlobals")));
    }
    void TearDown() override {
        if (grid) grid->stopEventAnimation();
        drain(0.3);  // the clock thread hands its end to the main thread
        if (scroll) scroll->setDocumentView(nullptr);
        grid = nullptr;
        scroll = nullptr;
        if (window) window->close();
        window = nullptr;
        album = nullptr;
        detail = nullptr;
        AlbumSampleLibraryTest::TearDown();
        session.finish(nullptr);
    }
    void show(Album *shown) {
        grid->mgCurrentDB = Ref<ImageDB>(db);
        grid->mCurrentAlbum = Ref<Album>(shown);
        grid->setIgnoreApplicationCurrentAlbum(true);
        grid->mThumbWidth = grid->mThumbHeight = 180;
        grid->mgViewState |= kPVAlignToGrid | kPVShowRolls;
        reset();
    }
    void drain(double seconds) {
        const double until = KRClock::current().now() + seconds;
        while (KRClock::current().now() < until) NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, until);
    }
    // The model changed: the cells are made again (the grid's listening
    // ends are not attached here).
    void reset() {
        grid->stopEventAnimation();
        grid->clearSelection();
        grid->resetAlbum();
    }
    KRPhotoInfo *photo(Key key) { return db->photoForKey(key); }
    uint32_t cellOf(Key key) { return grid->indexOfPhoto(photo(key)); }
    void select(std::vector<Key> keys) {
        grid->clearSelection();
        for (Key k : keys) {
            const uint32_t i = cellOf(k);
            ASSERT_LT(i, grid->cellCount()) << k;
            grid->msPhotos[i].state |= kViewStateSelected;
            grid->currentSelection()->add(i);
        }
    }
    uint32_t eventOf(Key k) {
        db->beginTransaction();
        uint32_t e = photo(k)->eventKey();
        db->endTransaction();
        return e;
    }
    std::vector<uint32_t> eventsOf(std::vector<Key> keys) {
        std::vector<uint32_t> events;
        for (Key k : keys) events.push_back(eventOf(k));
        return events;
    }
    int32_t mergeMode(std::vector<Key> keys) {
        select(keys);
        int32_t mode = -1;
        return grid->canMergeBasedOnSelection(&mode) ? mode : -1;
    }
    int32_t splitMode(std::vector<Key> keys) {
        select(keys);
        int32_t mode = -1;
        return grid->canSplitBasedOnSelection(&mode) ? mode : -1;
    }
    NSUndoManager *undo() { return window->undoManager(); }
    Ref<NSString> undoName() { return undo()->undoActionName(); }

    fixtures::VirtualScreenSession session;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<PhotoViewer> grid;
    Ref<Album> album, detail;
};

}  // namespace

TEST_F(GridEventCommandsTest, AdjacentEventsAcrossTheHeaders) {
    ASSERT_EQ(grid->cellCount(), 14u);
    EXPECT_EQ(grid->keyOfAdjacentRoll(cellOf(3), true), 14u);
    EXPECT_EQ(grid->keyOfAdjacentRoll(cellOf(3), false), kNoCell) << "only its own header above";
    EXPECT_EQ(grid->_keyOfAdjacentRoll(cellOf(3), false), 13u);
    EXPECT_EQ(grid->keyOfAdjacentRoll(cellOf(9), false), 13u);
    EXPECT_EQ(grid->keyOfAdjacentRoll(cellOf(9), true), kNoCell);
    EXPECT_EQ(grid->keyOfAdjacentRoll(0, true), 14u) << "from the first header";
    EXPECT_EQ(grid->keyOfAdjacentRoll(999, true), kNoCell);
}

TEST_F(GridEventCommandsTest, MergeAndSplitModes) {
    struct Case { std::vector<Key> photos; int32_t merge, split; } cases[] = {
        {{7}, 0, -1},                       // the first photo of the lower event
        {{1}, -1, -1},                      // the album's first photo
        {{4}, -1, 0},                       // inside an event
        {{1, 2, 3, 4, 5, 6}, 2, -1},        // the whole top event: down only
        {{7, 8, 9, 10, 11, 12}, 1, -1},     // the whole bottom event: up only
        {{3, 4, 5}, -1, 1},                 // a run inside an event
        {{1, 2}, -1, 1},                    // a run at its start
        {{2, 4}, -1, 2},                    // scattered photos of one event
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 4, -1},
        {{1, 2, 7, 8, 9, 10, 11, 12}, -1, 2},  // a part first: no merge of whole events
    };
    for (const auto &c : cases) {
        EXPECT_EQ(mergeMode(c.photos), c.merge) << c.photos.size() << " from " << c.photos[0];
        EXPECT_EQ(splitMode(c.photos), c.split) << c.photos.size() << " from " << c.photos[0];
    }
    EXPECT_TRUE(grid->canAutoSplitSelectedEvents()) << "several photos, events shown";
    grid->mgViewState &= ~uint32_t(kPVShowRolls);
    EXPECT_FALSE(grid->canAutoSplitSelectedEvents()) << "events not shown";
    EXPECT_EQ(mergeMode({7}), -1) << "events not shown";
    EXPECT_EQ(splitMode({4}), 0) << "splitting does not ask";
}

TEST_F(GridEventCommandsTest, SplitAtOnePhotoDatesTheNewEventHalfwayToMidnight) {
    select({4});
    grid->splitBasedOnSelectionAction(nullptr);
    const uint32_t made = eventOf(4);
    ASSERT_NE(made, 13u);
    ASSERT_NE(made, 14u);
    EXPECT_EQ(eventsOf({1, 2, 3, 4, 5, 6}), (std::vector<uint32_t>{13, 13, 13, made, made, made}));
    EXPECT_EQ(grid->_eventCreatedBySplit, made);
    // Event 13 starts at 06:00; its neighbour starts on a later day: the new
    // event is dated halfway to midnight, 15:00.
    db->beginTransaction();
    EXPECT_NEAR(db->rollForKey(made)->rollDate(), kJune1 + 15.0 / 24, 1e-6);
    db->endTransaction();
    EXPECT_STREQ(undoName()->UTF8String().c_str(), "Split Event");

    undo()->undo();
    EXPECT_EQ(eventsOf({1, 2, 3, 4, 5, 6}), (std::vector<uint32_t>(6, 13)));
    EXPECT_EQ(db->rollForKey(made), nullptr) << "left empty: removed";
    undo()->redo();
    EXPECT_EQ(eventsOf({3, 4, 5, 6}), (std::vector<uint32_t>{13, made, made, made})) << "again under its key";
    undo()->undo();
    EXPECT_EQ(eventOf(6), 13u);
}

TEST_F(GridEventCommandsTest, TheSplitDateOnTheSameDayIsTheMidpoint) {
    struct Case { double start, end, date; } cases[] = {
        {kJune1 + 0.25, kJune1 + 0.5, kJune1 + 0.375},  // 06:00 and 12:00 give 09:00
        {kJune1 + 0.25, kJune1 + 3.1, kJune1 + 0.625},  // a later day: 15:00
        {kJune1 + 0.5, kJune1 + 1.0, kJune1 + 0.75},    // the next midnight is a later day
        {kJune1, kJune1, kJune1},
    };
    db->beginWriteTransaction();
    for (const auto &c : cases) {
        grid->setSplitDifferenceRollDateForRoll(13, c.start, c.end);
        EXPECT_NEAR(db->rollForKey(13)->rollDate(), c.date, 1e-9) << c.start << " " << c.end;
    }
    grid->setSplitDifferenceRollDateForRoll(999, kJune1, kJune1);  // no such event: nothing
    db->endTransaction();
}

TEST_F(GridEventCommandsTest, ARunInTheMiddleGivesTwoEventsAndARunAtTheStartOnlyTheTail) {
    select({3, 4});
    const uint32_t next = nextKeyOnDisk();
    grid->splitBasedOnSelectionAction(nullptr);
    const uint32_t run = eventOf(3), tail = eventOf(5);
    EXPECT_EQ(run, next) << "the run takes the library's next key";
    EXPECT_EQ(tail, next + 1) << "and the tail the one after";
    EXPECT_EQ(eventsOf({1, 2, 3, 4, 5, 6}), (std::vector<uint32_t>{13, 13, run, run, tail, tail}));
    // The tail is dated from the run's start (10:00) to midnight: 17:00.
    db->beginTransaction();
    EXPECT_NEAR(db->rollForKey(tail)->rollDate(), kJune1 + 17.0 / 24, 1e-6);
    db->endTransaction();
    undo()->undo();
    EXPECT_EQ(eventsOf({1, 2, 3, 4, 5, 6}), (std::vector<uint32_t>(6, 13)));

    reset();
    select({1, 2});
    const uint32_t nextForRest = nextKeyOnDisk();
    grid->splitBasedOnSelectionAction(nullptr);
    EXPECT_EQ(eventOf(1), 13u);
    EXPECT_EQ(eventOf(2), 13u);
    const uint32_t rest = eventOf(3);
    EXPECT_EQ(rest, nextForRest);
    EXPECT_EQ(eventsOf({3, 4, 5, 6}), (std::vector<uint32_t>(4, rest)));
}

TEST_F(GridEventCommandsTest, ScatteredPhotosMoveIntoOneNewEvent) {
    select({2, 5});
    const uint32_t next = nextKeyOnDisk();
    grid->splitBasedOnSelectionAction(nullptr);
    const uint32_t made = eventOf(2);
    EXPECT_EQ(made, next);
    EXPECT_EQ(eventsOf({1, 2, 3, 4, 5, 6}), (std::vector<uint32_t>{13, made, 13, 13, made, 13}));
    undo()->undo();
    EXPECT_EQ(eventsOf({2, 5}), (std::vector<uint32_t>{13, 13}));
    undo()->redo();
    EXPECT_EQ(eventsOf({2, 5}), (std::vector<uint32_t>{made, made}));
}

TEST_F(GridEventCommandsTest, MergingTheFirstPhotoOfAnEventMovesItsWholeEventUp) {
    select({7});
    grid->mergeBasedOnSelectionAction(nullptr);
    EXPECT_EQ(eventsOf({7, 8, 9, 10, 11, 12}), (std::vector<uint32_t>(6, 13)));
    EXPECT_EQ(db->rollForKey(14), nullptr) << "the emptied event goes";
    EXPECT_STREQ(undoName()->UTF8String().c_str(), "Merge Events");
    undo()->undo();
    EXPECT_EQ(eventsOf({7, 12}), (std::vector<uint32_t>{14, 14}));
    EXPECT_NE(db->rollForKey(14), nullptr);
    undo()->redo();
    EXPECT_EQ(eventsOf({7, 12}), (std::vector<uint32_t>{13, 13}));
}

TEST_F(GridEventCommandsTest, TwoWholeEventsAndHalfAThirdMergeIntoTheFirst) {
    select({10, 11, 12});
    grid->splitBasedOnSelectionAction(nullptr);
    const uint32_t third = eventOf(10);
    ASSERT_NE(third, 14u);
    reset();
    // Events 13, 14 whole, then one photo of the third.
    EXPECT_EQ(mergeMode({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 4);
    grid->mergeBasedOnSelectionAction(nullptr);
    EXPECT_EQ(eventsOf({1, 7, 9, 10, 11, 12}), (std::vector<uint32_t>(6, 13))) << "the third one whole";
    EXPECT_EQ(db->rollForKey(third), nullptr);
    undo()->undo();
    EXPECT_EQ(eventsOf({1, 7, 10, 12}), (std::vector<uint32_t>{13, 14, third, third}));
    undo()->redo();
    EXPECT_EQ(eventsOf({7, 12}), (std::vector<uint32_t>{13, 13}));
}

TEST_F(GridEventCommandsTest, MergingDownFromTheTopEvent) {
    NSMenuItem *item = nullptr;
    auto below = makeRef<NSMenuItem>();
    below->setTag(1);
    item = below.get();
    select({1, 2, 3, 4, 5, 6});
    grid->mergeBasedOnSelectionAction(id(item));
    EXPECT_EQ(eventsOf({1, 6, 7}), (std::vector<uint32_t>{14, 14, 14}));
    EXPECT_EQ(db->rollForKey(13), nullptr);
    undo()->undo();
    EXPECT_EQ(eventsOf({1, 6, 7}), (std::vector<uint32_t>{13, 13, 14}));
}

TEST_F(GridEventCommandsTest, FlaggedAndCutPhotosJoinTheEventShownWithUndo) {
    db->beginWriteTransaction();
    detail = Album::initWithDB(db, kEventDetailAlbumKey, false);
    detail->addWithArray(std::vector<Key>(photos.begin() + 6, photos.end()));  // event 14
    detail->sortBy(1, 0, 1, false);
    Album *flagged = mgr->shelfAlbum();
    ASSERT_TRUE(flagged);
    flagged->addWithArray(std::vector<Key>{3, 4});
    db->endTransaction();
    show(detail.get());

    grid->addFlaggedPhotosToSelectedEvent(nullptr);
    EXPECT_EQ(eventsOf({3, 4, 5}), (std::vector<uint32_t>{14, 14, 13}));
    EXPECT_STREQ(undoName()->UTF8String().c_str(), "Add Flagged Photos to Event");
    undo()->undo();
    EXPECT_EQ(eventsOf({3, 4}), (std::vector<uint32_t>{13, 13}));
    undo()->redo();
    EXPECT_EQ(eventsOf({3, 4}), (std::vector<uint32_t>{14, 14}));

    KRPhotoList *cut = KRPhotoListNew();
    KRPhotoListAddPhoto(cut, photo(1));
    KRPhotoListAddPhoto(cut, photo(2));
    db->addPhotoListToCutList(cut);
    KRPhotoListDelete(cut);
    ASSERT_EQ(db->cutListCount(), 2);
    grid->_moveCutPhotosToCurrentDetailEvent();
    EXPECT_EQ(eventsOf({1, 2}), (std::vector<uint32_t>{14, 14}));
    EXPECT_EQ(db->cutListCount(), 0);
    undo()->undo();
    EXPECT_EQ(eventsOf({1, 2}), (std::vector<uint32_t>{13, 13}));
    EXPECT_EQ(db->cutListCount(), 2) << "cut again";
    undo()->redo();
    EXPECT_EQ(eventsOf({1, 2}), (std::vector<uint32_t>{14, 14}));
    EXPECT_EQ(db->cutListCount(), 0);
}

TEST_F(GridEventCommandsTest, CutPhotosNeedADetailAlbumOfOneEvent) {
    KRPhotoList *cut = KRPhotoListNew();
    KRPhotoListAddPhoto(cut, photo(1));
    db->addPhotoListToCutList(cut);
    KRPhotoListDelete(cut);
    grid->_moveCutPhotosToCurrentDetailEvent();  // the last import album: not a detail album
    EXPECT_EQ(eventOf(1), 13u);
    EXPECT_EQ(db->cutListCount(), 1);
}

TEST_F(GridEventCommandsTest, PhotosMovedToANewEventComeBackAndGoAgain) {
    KRPhotoList *moved = KRPhotoListNew();
    KRPhotoListAddPhoto(moved, photo(5));
    KRPhotoListAddPhoto(moved, photo(11));
    Ref<PLHolder> held = PLHolder::hold(moved);
    auto begin = KRRollInfoCache::cacheForPhotoList(moved);
    db->beginWriteTransaction();
    const uint32_t made = db->makeEventWithPhotos(moved, nullptr, nullptr, false);
    db->endTransaction();
    auto end = KRRollInfoCache::cacheForPhotoList(moved);
    KRPhotoListDelete(moved);
    ASSERT_EQ(eventsOf({5, 11}), (std::vector<uint32_t>{made, made}));
    Ref<KeyMgr> added = KeyMgr::keyMgrWithKey(made);
    grid->_undoRedoMovePhotosToNewEvent(held, begin, end, added, nullptr, undo());
    EXPECT_EQ(eventsOf({5, 11}), (std::vector<uint32_t>{13, 14})) << "back in their events";
    EXPECT_EQ(db->rollForKey(made), nullptr);
    ASSERT_TRUE(undo()->canUndo()) << "registered its inverse";
    undo()->undo();
    EXPECT_EQ(eventsOf({5, 11}), (std::vector<uint32_t>{made, made})) << "the same event key again";
    undo()->redo();
    EXPECT_EQ(eventsOf({5, 11}), (std::vector<uint32_t>{13, 14}));
}
