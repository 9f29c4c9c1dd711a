// Drags injected on the virtual screen over the events grid of a converted
// library of three events (six photos each, ordered by hand e[0], e[1],
// e[2] in one row): the operation and the insertion bar at each pointer
// position (bar rects worked out by hand from the cell rects: 6 wide, 5 in
// from the cell's top and bottom, edge - 3 in a gap, left + 3 in column 0,
// right - 9 at a row's end), the dragged run that shows no insertion point,
// the reorder written once the drop animation has played, the merge drop
// with undo, photos dropped from an event's window, drags from elsewhere and
// over another library's grid, and files dropped from outside (one made by
// ImageMagick, one missing). Python's sqlite3 reads the library database.
#include "tests/Browser/EventOpsSupport.h"
#include "tests/Browser/FakeArchiveHost.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Browser/KRPhotoPasteboard.h"
#include "Browser/events/KRContainerGridView.h"
#include "Browser/views/KRDetailWindowController.h"
#include "DB/DBAlert.h"
#include "DB/OldArchiveRecords.h"
#include "Import/ImportManager.h"
#include "tests/Import/ImportTestSupport.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>

using namespace evops;

namespace {

struct LibraryWindow : pvtest::FakeArchiveHost, ArchiveControllerApplication {
    ArchiveControllerHost *archiveController() override { return this; }
    DBDocument *document() override { return shown; }
    AlbumMgr *albumMgr() override { return albums; }
    DBDocument *shown = nullptr;
    AlbumMgr *albums = nullptr;
};

// What the grid answered at a pointer position.
struct Judged {
    NSPoint point;
    NSDragOperation operation;
    int32_t moveIndex, targetIndex;
    NSRect bar;
};

class RecordingEventGrid : public KREventView {
public:
    explicit RecordingEventGrid(NSRect frame) : KREventView(frame) {}
    NSDragOperation draggingUpdated(NSDraggingInfo *info) override { return record(info, KREventView::draggingUpdated(info)); }
    NSDragOperation draggingEntered(NSDraggingInfo *info) override { return record(info, KREventView::draggingEntered(info)); }
    bool performDragOperation(NSDraggingInfo *info) override {
        ++drops;
        dropMoveIndex = dragMoveTargetIndex();
        return KREventView::performDragOperation(info);
    }
    NSDragOperation record(NSDraggingInfo *info, NSDragOperation operation) {
        judged.push_back({convertPoint(info->draggingLocation(), nullptr), operation, dragMoveTargetIndex(),
                          dragTargetIndex(), dragMoveTargetRect()});
        return operation;
    }
    // The last answer at a point.
    const Judged *at(NSPoint p) const {
        for (auto it = judged.rbegin(); it != judged.rend(); ++it)
            if (std::abs(it->point.x - p.x) < 0.5 && std::abs(it->point.y - p.y) < 0.5) return &*it;
        return nullptr;
    }
    std::vector<Judged> judged;
    int drops = 0;
    int32_t dropMoveIndex = -2;
};

std::string lines(const std::vector<uint32_t> &keys) {
    std::string out;
    for (uint32_t k : keys) out += std::to_string(k) + "\n";
    return out;
}

}  // namespace

class EventGridDragDropTest : public EventOpsTest {
protected:
    void SetUp() override {
        open(18);
        if (HasFatalFailure()) return;
        scroll->setDocumentView(nullptr);
        recorder = makeRef<RecordingEventGrid>(NSMakeRect(0, 0, 1000, 600));
        grid = recorder;
        scroll->setDocumentView(grid);
        threeEventsInHandOrder(album, e);
        if (HasFatalFailure()) return;
        // Tiles of 128 across 1000 points: six columns of 166 x 190.
        grid->setSizeIncrement(0);
        grid->setFrame(NSMakeRect(0, 0, 1000, 600));
        ASSERT_GE(grid->columns(), 4) << "the three events share one row";
        libraryWindow.shown = doc.get();
        libraryWindow.albums = mgr;
        ArchiveControllerSetApplication(&libraryWindow);
        window->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("DontAskAboutDragMerge"_ns);
        ArchiveControllerSetApplication(nullptr);
        recorder = nullptr;
        EventOpsTest::TearDown();
    }
    std::string order() {
        return query("SELECT primaryKey FROM SqEvent WHERE primaryKey IN (SELECT event FROM SqPhotoInfo) ORDER BY "
                     "displayOrder, primaryKey");
    }
    NSRect cell(int32_t i) { return grid->cellRectForIndex(i); }
    NSRect photo(int32_t i) { return grid->photoRectFromCellRect(cell(i)); }
    // A point of cell i's photo at a fraction of its width, half way down.
    NSPoint across(int32_t i, double fraction) {
        NSRect p = photo(i);
        return NSMakePoint(std::floor(p.origin.x + p.size.width * fraction), std::floor(NSMidY(p)));
    }
    static NSRect bar(CGFloat x, NSRect c) { return NSMakeRect(x, c.origin.y + 5, 6, c.size.height - 10); }
    NSPoint screenPoint(NSPoint inGrid) { return window->convertBaseToScreen(grid->convertPointToView(inGrid, nullptr)); }
    Ref<NSPasteboard> board(const std::vector<Key> &photos, const std::vector<uint32_t> &events) {
        Ref<NSPasteboard> b = NSPasteboard::pasteboardWithUniqueName();
        Ref<DBKeyMgr> p = KeyMgr::keyMgr<DBKeyMgr>(), ev = KeyMgr::keyMgr<DBKeyMgr>();
        p->setDB(db);
        ev->setDB(db);
        for (Key k : photos) p->add(k);
        for (uint32_t k : events) ev->add(Key(k));
        b->declareTypes(NSArray::arrayWithObjects(id(KRKeyMgrPboardType.str()), id(KREventKeyMgrPboardType.str())),
                        nullptr);
        b->setData(NSArchiver::archivedDataWithRootObject(id(p)), KRKeyMgrPboardType.str());
        b->setData(NSArchiver::archivedDataWithRootObject(id(ev)), KREventKeyMgrPboardType.str());
        return b;
    }
    std::vector<Key> photosOf(int32_t i) {
        std::vector<Key> out;
        const DayRange *c = grid->cellAtIndex(i);
        for (int32_t n = 0; n < c->photos->count(); ++n) out.push_back(c->photos->at(n)->key());
        return out;
    }
    // Drags the board from `source` through the points (grid coordinates)
    // and drops it at the last one.
    void drag(const Ref<NSPasteboard> &b, NSObject *source, const std::vector<NSPoint> &through) {
        for (NSPoint p : through) session.screen->mouseMove(screenPoint(p), true);
        session.screen->mouseUp(screenPoint(through.back()));
        NSPoint start = grid->convertPointToView(through.front(), nullptr);
        Ref<NSEvent> down = NSEvent::mouseEventWithType(NSLeftMouseDown, start, 0, 0, window->windowNumber(), nullptr,
                                                        0, 1, 1);
        grid->dragImage(makeRef<NSImage>(), through.front(), NSZeroSize, down.get(), b, source, false);
    }
    // Drags the selected events out of the grid itself, from the first
    // selected cell's photo, and drops them at the last point.
    void dragSelection(const std::vector<NSPoint> &through) {
        for (NSPoint p : through) session.screen->mouseMove(screenPoint(p), true);
        session.screen->mouseUp(screenPoint(through.back()));
        NSPoint start = grid->convertPointToView(through.front(), nullptr);
        Ref<NSEvent> down = NSEvent::mouseEventWithType(NSLeftMouseDown, start, 0, 0, window->windowNumber(), nullptr,
                                                        0, 1, 1);
        grid->startDragOfPhoto(grid->cellAtIndex(grid->selectedIndices().front())->photos->at(0), down.get());
    }
    // Runs the main loop until the condition holds, 5 s (or `seconds`) at most.
    bool waitFor(const std::function<bool()> &condition, double seconds = 5) {
        const double until = KRClock::current().now() + seconds;
        while (!condition() && KRClock::current().now() < until)
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.02).get());
        return condition();
    }
    void select(int32_t i) {
        grid->selectNone();
        grid->selectCell(grid->cellAtIndex(i), true, false);
    }

    LibraryWindow libraryWindow;
    Ref<RecordingEventGrid> recorder;
    std::vector<uint32_t> e;
    Album *album = nullptr;
};

TEST_F(EventGridDragDropTest, InsertionBarsAndTheDraggedRunAlongTheRow) {
    select(2);
    const NSPoint ownRunEnd = across(1, 0.95), gap = across(1, 0.05), own = across(2, 0.5), first = across(0, 0.05);
    dragSelection({ownRunEnd, gap, own, first});
    EXPECT_EQ(grid->dragHoleExcludeBegin(), 2);
    EXPECT_EQ(grid->dragHoleExcludeEnd(), 3);
    // After cell 1 is insertion point 2, inside the dragged run [2, 3].
    const Judged *j = recorder->at(ownRunEnd);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->moveIndex, -1);
    EXPECT_TRUE(NSEqualRects(j->bar, NSZeroRect));
    // Before cell 1, in the gap between cells 0 and 1.
    j = recorder->at(gap);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->operation, NSDragOperationMove);
    EXPECT_EQ(j->moveIndex, 1);
    EXPECT_TRUE(NSEqualRects(j->bar, bar(NSMinX(cell(1)) - 3, cell(1))));
    // Onto the dragged event itself: refused.
    j = recorder->at(own);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->operation, NSDragOperationNone);
    EXPECT_EQ(j->targetIndex, -1);
    // Before the first cell of the row.
    j = recorder->at(first);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->moveIndex, 0);
    EXPECT_TRUE(NSEqualRects(j->bar, bar(NSMinX(cell(0)) + 3, cell(0))));
    EXPECT_EQ(recorder->drops, 1);
    EXPECT_EQ(recorder->dropMoveIndex, 0);
    // The order is written when the drop animation (1 s) has played.
    EXPECT_EQ(order(), lines({e[0], e[1], e[2]}));
    EXPECT_TRUE(waitFor([&] { return order() == lines({e[2], e[0], e[1]}); })) << order();
    EXPECT_TRUE(grid->displacement().empty());
    EXPECT_FALSE(grid->dragSelection());
}

TEST_F(EventGridDragDropTest, PastTheLastCellTheDropGoesToTheEnd) {
    select(0);
    const NSPoint lastRight = across(2, 0.95);
    const NSPoint below = NSMakePoint(NSMidX(cell(1)), NSMaxY(cell(1)) + 40);
    ASSERT_LT(below.y, grid->bounds().size.height);
    dragSelection({lastRight, below});
    for (NSPoint p : {lastRight, below}) {
        const Judged *j = recorder->at(p);
        ASSERT_TRUE(j);
        EXPECT_EQ(j->operation, NSDragOperationMove);
        EXPECT_EQ(j->moveIndex, 3);
        EXPECT_TRUE(NSEqualRects(j->bar, bar(NSMaxX(cell(2)) - 9, cell(2))));
    }
    EXPECT_TRUE(waitFor([&] { return order() == lines({e[1], e[2], e[0]}); })) << order();
}

TEST_F(EventGridDragDropTest, AMergeDropOntoTheBandWithUndo) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "DontAskAboutDragMerge"_ns);
    const std::string before = dump();
    select(2);
    const NSPoint onto = across(0, 0.5);
    // The band's edges: 15 % of the photo's width in from either side.
    const NSPoint inside = across(0, 0.16), outside = across(0, 0.14);
    dragSelection({outside, inside, onto});
    EXPECT_EQ(recorder->at(outside)->operation, NSDragOperationMove);
    EXPECT_EQ(recorder->at(inside)->operation, NSDragOperationCopy);
    const Judged *j = recorder->at(onto);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->operation, NSDragOperationCopy);
    EXPECT_EQ(j->targetIndex, 0);
    EXPECT_EQ(j->moveIndex, -1);
    EXPECT_EQ(grid->dragTargetIndex(), -1) << "cleared after the drop";
    EXPECT_EQ(query("SELECT DISTINCT event FROM SqPhotoInfo WHERE event != " + std::to_string(e[1])), lines({e[0]}));
    ASSERT_TRUE(undo()->canUndo());
    undo()->undo();
    EXPECT_EQ(dump(), before);
}

TEST_F(EventGridDragDropTest, ADragFromElsewhereDropsOnlyOntoTheBand) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "DontAskAboutDragMerge"_ns);
    auto other = makeRef<NSView>(NSMakeRect(0, 0, 10, 10));
    const Key moved = photosOf(2).front();
    const NSPoint off = across(1, 0.05), onto = across(1, 0.5);
    drag(board({moved}, {}), other.get(), {off, onto});
    EXPECT_EQ(recorder->at(off)->operation, NSDragOperationNone);
    const Judged *j = recorder->at(onto);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->operation, NSDragOperationCopy);
    EXPECT_EQ(j->targetIndex, -1) << "no highlight for a drag from elsewhere";
    // The photo's event went into event 1.
    EXPECT_EQ(query("SELECT DISTINCT event FROM SqPhotoInfo ORDER BY event"), lines({e[0], e[1]}));
}

TEST_F(EventGridDragDropTest, PhotosFromAnEventsWindowJoinTheEventWithUndo) {
    const std::string before = dump();
    auto detail = makeRef<KRDetailView>(NSMakeRect(0, 0, 10, 10));
    const std::vector<Key> two = {photosOf(2)[0], photosOf(2)[1]};
    drag(board(two, {}), detail.get(), {across(0, 0.3), across(0, 0.5)});
    EXPECT_EQ(recorder->drops, 1);
    EXPECT_EQ(eventsOf(two), (std::vector<uint32_t>{e[0], e[0]}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM SqPhotoInfo WHERE event = " + std::to_string(e[2])), "4\n");
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(undo()->undoActionName()->UTF8String(), std::string("Add to Event"));
    undo()->undo();
    EXPECT_EQ(dump(), before);
    undo()->redo();
    EXPECT_EQ(eventsOf(two), (std::vector<uint32_t>{e[0], e[0]}));
}

TEST_F(EventGridDragDropTest, AnotherLibrarysGridTakesNothing) {
    libraryWindow.albums = nullptr;
    const std::string before = dump();
    select(2);
    const NSPoint gap = across(1, 0.05), onto = across(0, 0.5);
    dragSelection({gap, onto});
    for (NSPoint p : {gap, onto}) {
        const Judged *j = recorder->at(p);
        ASSERT_TRUE(j);
        EXPECT_EQ(j->operation, NSDragOperationNone);
        EXPECT_EQ(j->moveIndex, -1);
    }
    EXPECT_EQ(recorder->drops, 0);
    EXPECT_EQ(dump(), before);
}

TEST_F(EventGridDragDropTest, TheDragBoardCarriesFilesPhotoKeysEventKeysAndTheOneEventsName) {
    struct Case {
        std::vector<int32_t> cells;
        std::vector<std::string> types;
    } cases[] = {
        {{0}, {"NSFilenamesPboardType", "KeyMgrPboardType", "EventKeyMgrPboardType", "EventNamePboardType"}},
        {{2, 0}, {"NSFilenamesPboardType", "KeyMgrPboardType", "EventKeyMgrPboardType"}},
    };
    for (const Case &c : cases) {
        grid->selectNone();
        std::vector<Key> photos;
        std::vector<uint32_t> events;
        for (int32_t i : c.cells) {
            grid->selectCell(grid->cellAtIndex(i), false, true);
            events.push_back(e[size_t(i)]);
        }
        for (uint32_t k : grid->selection())
            for (Key p : photosOf(grid->dayForRollWithKey(k)->index)) photos.push_back(p);
        Ref<NSPasteboard> b = NSPasteboard::pasteboardWithUniqueName();
        grid->_fillPasteboardWithSelection(b.get());
        std::vector<std::string> types;
        Ref<NSArray> declared = b->types();
        for (const id &t : *declared) types.push_back(kr_cast<NSString>(t.get())->UTF8String());
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(KRKeyMgrFromPasteboard(b.get(), KRKeyMgrPboardType.str())->keys(), photos);
        std::vector<Key> eventKeys;
        for (uint32_t k : grid->selection()) eventKeys.push_back(Key(k));
        EXPECT_EQ(KRKeyMgrFromPasteboard(b.get(), KREventKeyMgrPboardType.str())->keys(), eventKeys);
        auto *files = kr_cast<NSArray>(b->propertyListForType(NSFilenamesPboardType.str()).get());
        ASSERT_TRUE(files);
        EXPECT_EQ(files->count(), photos.size());
    }
    // One event: its name as the library database holds it.
    grid->selectNone();
    grid->selectCell(grid->cellAtIndex(1), true, false);
    db->beginWriteTransaction();
    db->rollForKey(e[1])->setName("Harbour walk"_ns);
    db->endTransaction();
    Ref<NSPasteboard> b = NSPasteboard::pasteboardWithUniqueName();
    grid->_fillPasteboardWithSelection(b.get());
    EXPECT_EQ(query("SELECT name FROM SqEvent WHERE primaryKey = " + std::to_string(e[1])), "Harbour walk\n");
    EXPECT_EQ(std::string(b->stringForType("EventNamePboardType"_ns)->UTF8String()), "Harbour walk");
}

TEST_F(EventGridDragDropTest, TheReorderKeepsTheDroppedEventsAcrossARebuild) {
    select(2);
    dragSelection({across(1, 0.05), across(0, 0.05)});
    ASSERT_EQ(recorder->drops, 1);
    ASSERT_TRUE(grid->hasInvokeAfterAnimation()) << "written when the animation ends";
    // Meanwhile the cells are rebuilt as e[1], e[2], e[0]: index 2 is e[0] now.
    db->beginWriteTransaction();
    db->rollForKey(e[1])->setDisplayOrder(0);
    db->rollForKey(e[2])->setDisplayOrder(1);
    db->rollForKey(e[0])->setDisplayOrder(2);
    db->endTransaction();
    rebuild();
    ASSERT_EQ(grid->cellAtIndex(2)->key, e[0]);
    EXPECT_TRUE(waitFor([&] { return !grid->hasInvokeAfterAnimation(); }));
    EXPECT_EQ(order(), lines({e[2], e[1], e[0]}));
}

TEST_F(EventGridDragDropTest, ATileWithoutAPhotoStillDragsItsEvent) {
    select(2);
    const std::vector<NSPoint> through = {across(1, 0.05), across(0, 0.05)};
    for (NSPoint p : through) session.screen->mouseMove(screenPoint(p), true);
    session.screen->mouseUp(screenPoint(through.back()));
    Ref<NSEvent> down = NSEvent::mouseEventWithType(NSLeftMouseDown, grid->convertPointToView(through.front(), nullptr),
                                                    0, 0, window->windowNumber(), nullptr, 0, 1, 1);
    grid->dragSelection(down.get(), nullptr, grid->cellAtIndex(2), true);
    ASSERT_EQ(recorder->drops, 1) << "the selection was dragged";
    EXPECT_TRUE(waitFor([&] { return !grid->hasInvokeAfterAnimation(); }));
    EXPECT_EQ(order(), lines({e[2], e[0], e[1]}));
}

TEST(GridDragSourceTest, BothGridsLetTheirOwnDropsMoveAndOthersCopyOrDelete) {
    // copy 1 | move 16 inside the program; copy 1 | delete 32 outside.
    auto events = makeRef<KREventView>(NSMakeRect(0, 0, 100, 100));
    auto cells = makeRef<KRContainerGridView>(NSMakeRect(0, 0, 100, 100));
    for (NSDraggingSource *source : {static_cast<NSDraggingSource *>(events.get()),
                                     static_cast<NSDraggingSource *>(cells.get())}) {
        EXPECT_EQ(int(source->draggingSourceOperationMaskForLocal(true)), 17);
        EXPECT_EQ(int(source->draggingSourceOperationMaskForLocal(false)), 33);
    }
}

TEST_F(EventGridDragDropTest, AGridFreedDuringTheDropAnimationWritesNothing) {
    select(2);
    dragSelection({across(1, 0.05), across(0, 0.05)});
    ASSERT_EQ(recorder->drops, 1);
    const std::string before = order();
    KRWeak<KREventView> weak(grid.get());
    scroll->setDocumentView(nullptr);
    recorder = nullptr;
    grid = nullptr;
    EXPECT_FALSE(weak);
    // Past the animation's 1 s: nothing was written.
    waitFor([] { return false; }, 1.3);
    EXPECT_EQ(order(), before);
}

TEST_F(EventGridDragDropTest, DroppedFilesAreImportedAndTheMissingOnesListed) {
    const std::string present = session.home + "/dropped.jpg", gone = session.home + "/gone.jpg";
    ASSERT_EQ(runCommand("convert -size 16x12 xc:'#c03020' '" + present + "' && echo ok"), "ok\n");
    const std::string before = query("SELECT COUNT(*) FROM SqPhotoInfo");
    ASSERT_EQ(before, "18\n");
    KRVirtualScreen *screen = KRVirtualScreen::current();
    screen->setScriptPatience(60000);
    std::string listed;
    import_test::PanelScreen::answerFailedList(screen, listed);
    Ref<NSArray> paths = NSArray::arrayWithObjects(id(NSString::stringWithUTF8String(present)),
                                                   id(NSString::stringWithUTF8String(gone)));
    const NSPoint base = grid->convertPointToView(across(1, 0.5), nullptr);
    EXPECT_EQ(KRDropFiles(window.get(), base, paths), NSDragOperationCopy);
    ASSERT_TRUE(ImportManager::sharedImportManager().waitUntilIdle(120));
    EXPECT_EQ(query("SELECT COUNT(*) FROM SqPhotoInfo"), "19\n");
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return screen->scriptFinished(); }, 30)) << screen->scriptFailure();
    EXPECT_NE(listed.find(gone), std::string::npos);
    EXPECT_EQ(listed.find(present), std::string::npos);
}
