// Splitting and merging events in the events grid: the date grouping of
// the automatic split (per day, per week, two and eight hour gaps), the
// upgrade's verdict, and over a converted library the automatic split,
// coalescing, the split at the hovered photo and the merge, each with its
// undo and redo as python's sqlite3 reads the library database; the
// library store's upgrade asks the grid only through an installed window.
#include "tests/Browser/EventOpsSupport.h"

#include "DB/DBServices.h"
#include "model/KRHolders.h"

#include "platform/Foundation/NSUserDefaults.h"

#include <cmath>
#include <limits>

using namespace evops;

namespace {

// Dates by hand: day 0 (2000-01-01) is a Saturday, so day 2 is a Monday and
// day 4 a Wednesday.
double at(int day, int hour, int minute, int second = 0) { return day + (hour * 3600 + minute * 60 + second) / 86400.0; }

using Groups = std::vector<uint32_t>;

}  // namespace

TEST(EventOpsGroupingTest, PerDayTheEventRunsToThreeInTheMorningAndABurstCrossesIt) {
    // Begun at 20:00: 23:50 and 00:10 stay (the boundary is 03:00 the next
    // day); 03:20 after 02:00 starts a new event.
    EXPECT_EQ(KREventView::autoSplitGroupNumbers({at(10, 20, 0), at(10, 23, 50), at(11, 0, 10), at(11, 2, 0),
                                                  at(11, 3, 20)},
                                                 0),
              (Groups{1, 1, 1, 1, 2}));
    // 03:01 two minutes after 02:59 stays, so does 03:05; 03:11 is six
    // minutes on and starts one; the next boundary is 03:00 a day later.
    EXPECT_EQ(KREventView::autoSplitGroupNumbers({at(10, 20, 0), at(11, 2, 59), at(11, 3, 1), at(11, 3, 5),
                                                  at(11, 3, 11), at(12, 2, 0), at(12, 3, 0)},
                                                 0),
              (Groups{1, 1, 1, 1, 2, 2, 3}));
    // Exactly five minutes apart is still a burst.
    EXPECT_EQ(KREventView::autoSplitGroupNumbers({at(10, 2, 58), at(11, 3, 3), at(11, 3, 8)}, 0), (Groups{1, 2, 2}));
}

TEST(EventOpsGroupingTest, PerWeekTheEventRunsToTheNextMondayAtMidnight) {
    // Begun on a Wednesday (day 4): Sunday 23:00 (day 8) stays, Monday 01:00 starts one.
    EXPECT_EQ(KREventView::autoSplitGroupNumbers({at(4, 12, 0), at(8, 23, 0), at(9, 1, 0)}, 3), (Groups{1, 1, 2}));
    // Begun on a Monday (day 2): it runs until 00:00 of the following Monday (day 9).
    EXPECT_EQ(KREventView::autoSplitGroupNumbers({at(2, 10, 0), at(8, 12, 0), at(8, 23, 0), at(9, 0, 30)}, 3),
              (Groups{1, 1, 1, 2}));
    // Any other mode value counts by week.
    EXPECT_EQ(KREventView::autoSplitGroupNumbers({at(4, 12, 0), at(8, 23, 0), at(9, 1, 0)}, 7), (Groups{1, 1, 2}));
}

TEST(EventOpsGroupingTest, GapModesStartAtGroupTwoAndNeedTheGapExceeded) {
    EXPECT_EQ(KREventView::autoSplitGroupNumbers({at(10, 10, 0), at(10, 12, 0), at(10, 14, 0, 1)}, 1),
              (Groups{2, 2, 3}));
    EXPECT_EQ(KREventView::autoSplitGroupNumbers({at(10, 0, 0), at(10, 8, 0), at(10, 16, 0, 1), at(11, 0, 0)}, 2),
              (Groups{2, 2, 3, 3}));
    EXPECT_EQ(KREventView::autoSplitGroupNumbers({}, 0), Groups{});
}

TEST(EventOpsGroupingTest, DatesWithoutADayStillGetAGroup) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int mode : {0, 1, 2, 3}) {
        Groups g = KREventView::autoSplitGroupNumbers({kPhotoDateMissing, nan, 1e300, -1e300, at(10, 1, 0)}, mode);
        ASSERT_EQ(g.size(), 5u) << mode;
        for (uint32_t n : g) EXPECT_GE(n, 1u) << mode;
    }
}

TEST(EventOpsGroupingTest, TheUpgradeVerdict) {
    struct Case {
        size_t n, a, b, all;
        int verdict;
    } cases[] = {
        {1000, 4, 36, 40, 1},   // 1,000 / 40 = 25 > 20: split
        {1000, 4, 96, 10, 2},   // 1,000 / 100 = 10, then 1,000 / 10 = 100 > 20: leave
        {1000, 4, 96, 100, 3},  // 1,000 / 100 = 10 both times: coalesce
        {0, 0, 0, 0, 2},        // no photo of the library among them: leave
        {0, 3, 0, 3, 2},
        {21, 1, 0, 1, 1},
        {20, 1, 0, 1, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KREventView::upgradeVerdict(c.n, c.a, c.b, c.all), c.verdict) << c.n << " " << c.a << " " << c.b;
}

// ---- Over a library

class EventOpsSplitTest : public EventOpsTest {
protected:
    void SetUp() override {
        open(12);
        if (HasFatalFailure()) return;
        NSUserDefaults::standardUserDefaults()->setInteger(0, "AutoSplitGranularity"_ns);
        // Event 13: photos 1-3 on 1 June at 06:00-10:00, 4-6 on 2 June;
        // event 14: photos 7-12 on 4 June at 06:00, 08:00 ... 16:00.
        for (Key k = 1; k <= 12; ++k)
            date(k, k <= 3 ? 1 : k <= 6 ? 2 : 4, 6.0 + 2.0 * double((k - 1) % 6 % (k <= 6 ? 3 : 6)));
        rebuild();
        ASSERT_EQ(grid->cellCount(), 2);
    }
};

TEST_F(EventOpsSplitTest, AutoSplitMakesAnEventPerDayAndItsUndoPutsThePhotosBack) {
    const std::string before = dump();
    ASSERT_NE(before.find("p 1 13\n"), std::string::npos) << before;
    const uint32_t next = nextKeyOnDisk();
    KRPhotoList *photos = newListOf({1, 2, 3, 4, 5, 6});
    grid->autoSplitPhotos(photos, false, false, false, false, -1);
    KRPhotoListDelete(photos);
    const std::vector<uint32_t> after = eventsOf({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(after[0], 13u);
    EXPECT_EQ(after[2], 13u);
    EXPECT_EQ(after[3], next) << "2 June's photos go to a new event under the library's next key";
    EXPECT_EQ(after[3], after[5]);
    EXPECT_EQ(query("SELECT count(DISTINCT event) FROM SqPhotoInfo WHERE primaryKey <= 6"), "2\n");
    EXPECT_FALSE(db->needUpgradeAutoSplit());
    EXPECT_EQ(std::string(undo()->undoActionName()->UTF8String()), "Autosplit Events");

    undo()->undo();
    EXPECT_EQ(eventsOf({1, 2, 3, 4, 5, 6}), std::vector<uint32_t>(6, 13));
    EXPECT_EQ(query("SELECT event FROM SqPhotoInfo WHERE primaryKey <= 6 GROUP BY event"), "13\n");
    // The undo keeps the event the split made (now empty).
    db->beginTransaction();
    EXPECT_TRUE(db->rollForKey(after[3]));
    db->endTransaction();
    // The redo makes its events anew: the same photos go together again.
    const uint32_t nextForRedo = nextKeyOnDisk();
    EXPECT_EQ(nextForRedo, next + 1);
    undo()->redo();
    const std::vector<uint32_t> redone = eventsOf({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(redone[0], 13u);
    EXPECT_EQ(redone[2], 13u);
    EXPECT_EQ(redone[3], nextForRedo) << "a new event again, under the next key";
    EXPECT_EQ(redone[3], redone[5]);
    EXPECT_EQ(query("SELECT count(DISTINCT event) FROM SqPhotoInfo WHERE primaryKey <= 6"), "2\n");
}

TEST_F(EventOpsSplitTest, ADryRunOnlyWritesTheGroupNumbers) {
    const std::string before = dump();
    KRPhotoList *photos = newListOf({7, 1, 4, 2});
    grid->autoSplitPhotos(photos, false, false, false, true, -1);
    db->beginTransaction();
    // By date: 1 (1 June), 2, 4 (2 June), 7 (4 June): groups 1, 1, 2, 3.
    EXPECT_EQ(db->photoForKey(1)->newEventKey(), 1u);
    EXPECT_EQ(db->photoForKey(2)->newEventKey(), 1u);
    EXPECT_EQ(db->photoForKey(4)->newEventKey(), 2u);
    EXPECT_EQ(db->photoForKey(7)->newEventKey(), 3u);
    db->endTransaction();
    KRPhotoListDelete(photos);
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(EventOpsSplitTest, TheVerdictOfTheLibrary) {
    // 12 photos; the dry run over all of them gives 3 days (groups), no
    // photo left alone: 12 / 3 = 4, then 12 / 2 events = 6: coalesce.
    KRPhotoList *photos = newListOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(grid->upgradeSplitModePicker(photos), 3);
    KRPhotoListDelete(photos);
    KRPhotoList *none = KRPhotoListNew();
    EXPECT_EQ(grid->upgradeSplitModePicker(none), 1);
    KRPhotoListDelete(none);
}

TEST_F(EventOpsSplitTest, CoalescingLeavesFiveAndMovesTheEarliestSmallEventIntoTheNext) {
    db->beginWriteTransaction();
    KRRoll *first = db->rollForKey(13), *second = db->rollForKey(14);
    KRPhotoListRemove(first, db->photoForKey(6));
    second->addPhoto(db->photoForKey(6), true);
    db->endTransaction();
    const std::string five = dump();
    KRPhotoList *photos = newListOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    grid->coalescePhotos(photos);
    EXPECT_EQ(dump(), five) << "an event of five stays";
    db->beginWriteTransaction();
    KRPhotoListRemove(first, db->photoForKey(5));
    second->addPhoto(db->photoForKey(5), true);
    db->endTransaction();
    grid->coalescePhotos(photos);
    KRPhotoListDelete(photos);
    // Event 13 (four photos, the earliest) goes photo by photo into 14.
    EXPECT_EQ(query("SELECT DISTINCT event FROM SqPhotoInfo"), "14\n");
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(EventOpsSplitTest, SplitAtTheHoveredPhotoAndItsUndo) {
    const std::string before = dump();
    DayRange *cell = grid->dayForRollWithKey(13);
    ASSERT_TRUE(cell);
    grid->setLastHoverIndex(cell->index);
    cell->currentIndex = 4;  // photo 5 by date
    grid->splitEventAction(nullptr);
    EXPECT_EQ(eventOf(5), 13u) << "only the view itself splits";
    const uint32_t next = nextKeyOnDisk();
    grid->splitEventAction(grid);
    const uint32_t made = eventOf(5);
    EXPECT_EQ(made, next);
    EXPECT_EQ(eventsOf({1, 2, 3, 4, 5, 6}), (std::vector<uint32_t>{13, 13, 13, 13, made, made}));
    EXPECT_EQ(grid->selection(), std::vector<uint32_t>{made});
    const std::string split = dump();
    EXPECT_EQ(std::string(undo()->undoActionName()->UTF8String()), "Split Event");
    undo()->undo();
    EXPECT_EQ(dump(), before);
    undo()->redo();
    EXPECT_EQ(dump(), split);
}

TEST_F(EventOpsSplitTest, ANegativeCurrentIndexMovesTheWholeEvent) {
    DayRange *cell = grid->dayForRollWithKey(14);
    grid->setLastHoverIndex(cell->index);
    cell->currentIndex = -1;
    const uint32_t next = nextKeyOnDisk();
    grid->splitEventAction(grid);
    const uint32_t made = eventOf(7);
    EXPECT_EQ(made, next);
    EXPECT_EQ(eventsOf({7, 8, 9, 10, 11, 12}), std::vector<uint32_t>(6, made));
}

TEST_F(EventOpsSplitTest, MergeKeepsTheTargetAndItsUndoBringsTheEventBack) {
    db->beginWriteTransaction();
    db->rollForKey(14)->setName("Beach"_ns);
    db->rollForKey(14)->setComment("sand"_ns);
    db->endTransaction();
    const std::string before = dump();
    ASSERT_NE(before.find("e 14 Beach sand"), std::string::npos) << before;
    grid->mergeEvents({14}, 13);
    EXPECT_EQ(query("SELECT DISTINCT event FROM SqPhotoInfo"), "13\n");
    // The target had no name of its own: it takes the merged event's.
    EXPECT_EQ(query("SELECT name FROM SqEvent WHERE primaryKey = 13"), "Beach\n");
    EXPECT_EQ(query("SELECT count(*) FROM SqEvent WHERE primaryKey = 14"), "0\n");
    EXPECT_EQ(grid->selection(), std::vector<uint32_t>{13});
    const std::string merged = dump();
    EXPECT_EQ(std::string(undo()->undoActionName()->UTF8String()), "Merge Events");
    undo()->undo();
    EXPECT_EQ(dump(), before);
    undo()->redo();
    EXPECT_EQ(eventsOf({7, 12}), (std::vector<uint32_t>{13, 13}));
    undo()->undo();
    EXPECT_EQ(dump(), before);
}

TEST_F(EventOpsSplitTest, TheMergeSheetMergesTheEventsChosenWhenItOpened) {
    grid->selectCell(grid->dayForRollWithKey(13), true, false);
    grid->selectCell(grid->dayForRollWithKey(14), false, true);
    const std::vector<uint32_t> chosen = grid->selection();
    ASSERT_EQ(chosen, (std::vector<uint32_t>{13, 14}));
    NSUserDefaults::standardUserDefaults()->setBool(false, "DontAskAboutDragMerge"_ns);
    window->orderFront(nullptr);
    grid->mergeEventsAction(nullptr);
    EXPECT_TRUE(window->attachedSheet()) << "the sheet asks first";
    EXPECT_EQ(eventOf(7), 14u);
    // Meanwhile the selection changed; the answer still merges what was chosen.
    grid->selectNone();
    grid->_mergeSelectedConfirmSheetEnded(nullptr, 0, chosen);
    EXPECT_EQ(eventOf(7), 14u) << "cancelled";
    grid->_mergeSelectedConfirmSheetEnded(nullptr, 1, chosen);
    EXPECT_EQ(eventsOf({1, 7, 12}), (std::vector<uint32_t>{13, 13, 13}));
    // A first event gone meanwhile: nothing.
    grid->_mergeSelectedConfirmSheetEnded(nullptr, 1, {99, 13});
    EXPECT_EQ(eventOf(1), 13u);
}

TEST_F(EventOpsSplitTest, WithoutAskingTheMergeRunsAtOnce) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "DontAskAboutDragMerge"_ns);
    grid->selectCell(grid->dayForRollWithKey(14), true, false);
    grid->selectCell(grid->dayForRollWithKey(13), false, true);
    grid->mergeEventsAction(nullptr);
    EXPECT_EQ(eventsOf({1, 7}), (std::vector<uint32_t>{14, 14}));
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("DontAskAboutDragMerge"_ns);
}

TEST_F(EventOpsSplitTest, AMergeByNameBringsTheTargetIntoView) {
    // Event 13 split by day: three events, day 1, day 2 and 14's day 4.
    KRPhotoList *photos = newListOf({1, 2, 3, 4, 5, 6});
    grid->autoSplitPhotos(photos, false, false, false, false, -1);
    KRPhotoListDelete(photos);
    rebuild();
    ASSERT_EQ(grid->cellCount(), 3);
    // One column of three cells, 200 points in sight, scrolled to the end.
    scroll->setFrame(NSMakeRect(0, 0, 240, 200));
    grid->setFrame(NSMakeRect(0, 0, 240, 0));
    const NSRect first = grid->cellRectForIndex(0), last = grid->cellRectForIndex(2);
    ASSERT_GE(last.origin.y, 2 * first.size.height) << "one cell a row";
    ASSERT_LE(first.size.height, 200);
    grid->scrollPoint(NSMakePoint(0, NSMaxY(last) - 200));
    ASSERT_FALSE(NSIntersectsRect(grid->visibleRect(), first));
    const uint32_t target = grid->cellAtIndex(0)->key;
    grid->selectCell(grid->cellAtIndex(0), true, false);
    grid->selectCell(grid->cellAtIndex(2), false, true);
    NSUserDefaults::standardUserDefaults()->setBool(true, "DontAskAboutDragMerge"_ns);
    for (const char *action : {"mergeEventsAction:", "_doMergeEventsAction:"}) {
        ASSERT_TRUE(grid->respondsToSelector(SEL(action))) << action;
    }
    grid->performSelector(SEL("mergeEventsAction:"), id());
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("DontAskAboutDragMerge"_ns);
    EXPECT_EQ(eventsOf({1, 7}), (std::vector<uint32_t>{target, target}));
    const int32_t at = grid->dayForRollWithKey(target)->index;
    EXPECT_TRUE(NSContainsRect(grid->visibleRect(), grid->cellRectForIndex(at)))
        << grid->visibleRect().origin.y << " " << grid->cellRectForIndex(at).origin.y;
}

TEST_F(EventOpsSplitTest, AutoSplitOfTheSelectionSelectsTheResult) {
    grid->selectCell(grid->dayForRollWithKey(13), true, false);
    const uint32_t next = nextKeyOnDisk();
    grid->autoSplitSelectedEvents(nullptr);
    const uint32_t made = eventOf(4);
    EXPECT_EQ(made, next);
    EXPECT_EQ(grid->selection(), (std::vector<uint32_t>{13, made}));
}

TEST_F(EventOpsSplitTest, ManualOrderFollowsTheGrid) {
    grid->copyEventOrderToManual();
    EXPECT_EQ(query("SELECT primaryKey, displayOrder FROM SqEvent WHERE primaryKey IN (13, 14) ORDER BY primaryKey"),
              "13 0\n14 1\n");
}

// ---- The library store's upgrade and the window

namespace {

struct InstalledWindow : DBMainWindowController {
    DBEventView *eventView() override { return view; }
    DBEventView *view = nullptr;
};

}  // namespace

TEST_F(EventOpsSplitTest, AnUpgradeWithoutALibraryWindowKeepsItsEvents) {
    for (Key k = 1; k <= 12; ++k) date(k, 1, 6.0 + double(k) / 60);  // one morning: 12 photos, one group
    const std::string before = dump();
    DBSetMainWindowController(nullptr);  // as the tool runs: no library window
    db->_doUpgradeAutoSplit();
    EXPECT_EQ(dump(), before);
    // A window that shows the grid is asked: 12 photos in one group (12 / 1)
    // and two events (12 / 2): coalesce, and both events hold six.
    InstalledWindow shown;
    shown.view = grid->upgradeEventView();
    DBSetMainWindowController(&shown);
    db->_doUpgradeAutoSplit();
    DBSetMainWindowController(nullptr);
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(db->needUpgradeAutoSplit());
}

class EventOpsUpgradeTest : public EventOpsTest {};

TEST_F(EventOpsUpgradeTest, AWindowThatShowsTheGridSplitsABigUnnamedEvent) {
    open(24);
    if (HasFatalFailure()) return;
    NSUserDefaults::standardUserDefaults()->setInteger(0, "AutoSplitGranularity"_ns);
    for (Key k = 1; k <= 24; ++k) date(k, 1, 6.0 + double(k) / 60);  // one morning: 24 photos, one group: 24 > 20
    InstalledWindow shown;
    shown.view = grid->upgradeEventView();
    DBSetMainWindowController(&shown);
    db->_doUpgradeAutoSplit();
    DBSetMainWindowController(nullptr);
    EXPECT_EQ(query("SELECT count(DISTINCT event) FROM SqPhotoInfo"), "1\n");
}

TEST_F(EventOpsSplitTest, UndoingAMergeBringsBackTheEmptyEventItDeleted) {
    db->beginWriteTransaction();
    const uint32_t emptyKey = db->nextKeyAndIncrement();
    auto *empty = new KRRoll();
    empty->setKey(emptyKey);
    empty->setDatabase(db);
    empty->release();
    db->rollForKey(emptyKey)->setEmptyRoll(true);
    db->rollForKey(emptyKey)->setName("Later"_ns);
    db->endTransaction();
    const std::string before = dump();
    ASSERT_NE(before.find("e " + std::to_string(emptyKey) + " Later"), std::string::npos) << before;
    grid->mergeEvents({emptyKey, 14}, 13);
    EXPECT_EQ(query("SELECT count(*) FROM SqEvent WHERE primaryKey = " + std::to_string(emptyKey)), "0\n");
    EXPECT_EQ(query("SELECT DISTINCT event FROM SqPhotoInfo"), "13\n");
    undo()->undo();
    EXPECT_EQ(dump(), before);
}

TEST_F(EventOpsSplitTest, AStepOfAFreedGridUndoesNothing) {
    DayRange *cell = grid->dayForRollWithKey(13);
    grid->setLastHoverIndex(cell->index);
    cell->currentIndex = 3;
    grid->splitEventAction(grid);
    const std::string split = dump();
    scroll->setDocumentView(nullptr);
    grid = nullptr;
    ASSERT_TRUE(undo()->canUndo());
    undo()->undo();
    EXPECT_EQ(dump(), split);
}
