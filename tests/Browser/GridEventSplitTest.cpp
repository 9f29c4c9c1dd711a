// The photo grid's splits that go through the library window's events view,
// over a converted sample library of 12 photos (event 13: photos 1-3 on
// 1 June 2007, 4-6 on 2 June; event 14: photos 7-12 on 4 June): the
// automatic split of the grid's selection (offered when, done by the events
// view with its own undo), and a split at a photo while the events are in a
// hand-made order, which puts the new event right after the split one.
// Python's sqlite3 reads the events' order from KestroMain.db.
#include "tests/Browser/EventOpsSupport.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "Browser/grid/PhotoViewer.h"
#include "Album/AlbumMgr.h"
#include "platform/Foundation/NSUserDefaults.h"

using namespace evops;

namespace {

// The library window: its events view and its event switch.
struct EventsHost : pvtest::FakeArchiveHost {
    NSView *eventView() override { return events; }
    bool showFilmRolls() override { return rolls; }
    NSView *events = nullptr;
    bool rolls = true;
};

class GridEventSplitTest : public EventOpsTest {
protected:
    void SetUp() override {
        pvtest::pinEnvironment();
        open(12);
        if (HasFatalFailure()) return;
        NSUserDefaults::standardUserDefaults()->setInteger(0, "AutoSplitGranularity"_ns);
        for (Key k = 1; k <= 12; ++k)
            date(k, k <= 3 ? 1 : k <= 6 ? 2 : 4, 6.0 + 2.0 * double((k - 1) % 6 % (k <= 6 ? 3 : 6)));
        rebuild();
        ASSERT_EQ(grid->cellCount(), 2);
        host.events = grid.get();
        viewerScroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 1000, 600));
        viewer = makeRef<PhotoViewer>(NSMakeRect(0, 0, 1000, 600));
        viewerScroll->setDocumentView(viewer);
        window->contentView()->addSubview(viewerScroll);  // the grid's undo is the window's
        db->beginWriteTransaction();
        lastImport = Album::initWithDB(db, kLastImportAlbumKey, false);
        lastImport->addWithArray(photos);
        lastImport->sortBy(1, 0, 1, false);
        lastImport->setShowRolls(true);
        db->endTransaction();
        viewer->setArchiveController(&host);
        viewer->mgCurrentDB = Ref<ImageDB>(db);
        viewer->mCurrentAlbum = lastImport;
        viewer->setIgnoreApplicationCurrentAlbum(true);
        viewer->mThumbWidth = viewer->mThumbHeight = 180;
        viewer->mgViewState |= kPVAlignToGrid | kPVShowRolls;
        viewer->resetAlbum();
    }
    void TearDown() override {
        if (viewer) {
            viewer->stopEventAnimation();
            viewer->setArchiveController(nullptr);
            viewerScroll->setDocumentView(nullptr);
            viewerScroll->removeFromSuperview();
        }
        viewer = nullptr;
        viewerScroll = nullptr;
        lastImport = nullptr;
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("AutoSplitGranularity"_ns);
        EventOpsTest::TearDown();
    }
    void select(const std::vector<Key> &keys) {
        viewer->stopEventAnimation();
        viewer->clearSelection();
        viewer->resetAlbum();
        for (Key k : keys) {
            const uint32_t i = viewer->indexOfPhoto(db->photoForKey(k));
            ASSERT_LT(i, viewer->cellCount()) << k;
            viewer->msPhotos[i].state |= kViewStateSelected;
            viewer->currentSelection()->add(i);
        }
    }
    // The events with photos in their stored order.
    std::string storedOrder() {
        return query("SELECT primaryKey FROM SqEvent WHERE primaryKey IN (SELECT event FROM SqPhotoInfo) "
                     "ORDER BY displayOrder, primaryKey");
    }

    EventsHost host;
    Ref<NSScrollView> viewerScroll;
    Ref<PhotoViewer> viewer;
    Ref<Album> lastImport;
};

}  // namespace

TEST_F(GridEventSplitTest, TheAutomaticSplitIsOfferedForSeveralPhotosWithEventsShown) {
    struct Case {
        std::vector<Key> selection;
        bool rolls;
        bool offered;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6}, true, true},
        {{3, 4}, true, true},
        {{4}, true, false},              // one photo
        {{1, 2, 3, 4, 5, 6}, false, false},  // events not shown
    };
    for (const Case &c : cases) {
        host.rolls = c.rolls;
        select(c.selection);
        EXPECT_EQ(viewer->canAutoSplitSelectedEvents(), c.offered) << c.selection.size() << " " << c.rolls;
    }
    // An album that does not group by events.
    db->beginWriteTransaction();
    Ref<Album> plain = Album::initWithDB(db, 500002, false);
    plain->addWithArray(photos);
    db->endTransaction();
    viewer->mCurrentAlbum = plain;
    select({1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(viewer->canAutoSplitSelectedEvents());
}

TEST_F(GridEventSplitTest, TheAutomaticSplitMakesAnEventPerDayWithTheEventsViewsUndo) {
    select({1, 2, 3, 4, 5, 6});
    viewer->autoSplitSelectedEvents(nullptr);
    const std::vector<uint32_t> after = eventsOf({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(after[0], 13u);
    EXPECT_EQ(after[2], 13u);
    EXPECT_NE(after[3], 13u);
    EXPECT_NE(after[3], 14u);
    EXPECT_EQ(after[3], after[5]);
    EXPECT_EQ(query("SELECT count(DISTINCT event) FROM SqPhotoInfo WHERE primaryKey <= 6"), "2\n");
    EXPECT_EQ(eventsOf({7, 12}), (std::vector<uint32_t>{14, 14}));
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(std::string(undo()->undoActionName()->UTF8String()), "Autosplit Events");
    undo()->undo();
    EXPECT_EQ(eventsOf({1, 2, 3, 4, 5, 6}), std::vector<uint32_t>(6, 13));
}

TEST_F(GridEventSplitTest, WithoutAnEventsViewTheAutomaticSplitDoesNothing) {
    host.events = nullptr;
    select({1, 2, 3, 4, 5, 6});
    viewer->autoSplitSelectedEvents(nullptr);
    EXPECT_EQ(eventsOf({1, 2, 3, 4, 5, 6}), std::vector<uint32_t>(6, 13));
    EXPECT_FALSE(undo()->canUndo());
}

// A split at photo 5 while the events album keeps a hand-made order
// (4 and 7) puts the new event right after event 13, before event 14;
// otherwise the stored order stays as it was.
TEST_F(GridEventSplitTest, ASplitPutsTheNewEventAfterTheSplitOneInAHandMadeOrder) {
    // 7 is the hand-made order read backwards: 13 stays first on screen.
    struct Case {
        int32_t honorRolls, order13, order14;
        bool moved;
    } cases[] = {{4, 0, 1, true}, {7, 1, 0, true}, {1, 0, 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.honorRolls);
        db->beginWriteTransaction();
        db->rollForKey(13)->setDisplayOrder(c.order13);
        db->rollForKey(14)->setDisplayOrder(c.order14);
        db->endTransaction();
        Album *events = mgr->eventsAlbum();
        db->beginWriteTransaction();
        events->sortBy(1, 0, c.honorRolls, false);  // ascending
        db->endTransaction();
        rebuild();
        ASSERT_EQ(grid->cellAtIndex(0)->key, 13u) << "the events view shows 13 first";
        select({5});
        int32_t mode = -1;
        ASSERT_TRUE(viewer->canSplitBasedOnSelection(&mode));
        ASSERT_EQ(mode, 0);
        viewer->splitBasedOnSelectionAction(nullptr);
        const uint32_t made = eventOf(5);
        ASSERT_NE(made, 13u);
        EXPECT_EQ(viewer->_eventCreatedBySplit, made);
        if (c.moved) {
            const std::string order = storedOrder();
            EXPECT_EQ(order, "13\n" + std::to_string(made) + "\n14\n");
            const std::string sql = "SELECT displayOrder FROM SqEvent WHERE primaryKey IN (13, 14, " +
                                    std::to_string(made) + ") ORDER BY displayOrder";
            EXPECT_EQ(query(sql), "0\n1\n2\n");
        } else {
            EXPECT_EQ(query("SELECT displayOrder FROM SqEvent WHERE primaryKey IN (13, 14) ORDER BY primaryKey"),
                      std::to_string(c.order13) + "\n" + std::to_string(c.order14) + "\n");
        }
        // The split's undo brings photos 5 and 6 back.
        undo()->undo();
        EXPECT_EQ(eventsOf({5, 6}), (std::vector<uint32_t>{13, 13}));
        undo()->removeAllActions();
    }
}
