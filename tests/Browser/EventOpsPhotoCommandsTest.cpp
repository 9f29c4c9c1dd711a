// Photo commands of the events grid over a converted library: hiding and
// showing user-hidden photos, flagging (the shelf album), moving the
// flagged photos into the selected event, each with its undo and redo as
// python's sqlite3 reads the library database; and the menu validation
// and contextual menu by case tables.
#include "tests/Browser/EventOpsSupport.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/Browser/FakeMagnifierHost.h"

#include "Album/Album.h"
#include "Browser/events/KRContainerGridView.h"
#include "ui/controls/KRViewController.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSUserDefaults.h"

using namespace evops;

namespace {

// A library window showing a library (or none: another one's grid).
struct LibraryWindow : pvtest::FakeArchiveHost, ArchiveControllerApplication {
    DBDocument *document() override { return shown; }
    ArchiveControllerHost *archiveController() override { return this; }
    KRViewController *currentDisplay() override { return display.get(); }
    DBDocument *shown = nullptr;
    Ref<KRViewController> display;
};

class EventsDisplay : public KRViewController {
public:
    Ref<NSString> updateStatus() override { return nullptr; }
};

}  // namespace

class EventOpsPhotoCommandsTest : public EventOpsTest {
protected:
    void SetUp() override {
        open(12);
        if (HasFatalFailure()) return;
        // Photos 1-6 of event 13 and 7-12 of event 14, each event in key order.
        for (Key k = 1; k <= 12; ++k) date(k, k <= 6 ? 1 : 2, 6.0 + double(k));
        ASSERT_TRUE(mgr->shelfAlbum());
        rebuild();
        ASSERT_EQ(grid->cellCount(), 2);
        libraryWindow.shown = doc.get();
        ArchiveControllerSetApplication(&libraryWindow);
    }
    void TearDown() override {
        ArchiveControllerSetApplication(nullptr);
        EventOpsTest::TearDown();
    }
    std::string hidden() { return query("SELECT primaryKey FROM SqPhotoInfo WHERE isUserHidden ORDER BY primaryKey"); }
    std::string flagged() {
        return query("SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = 999035 ORDER BY sqPhotoInfo");
    }
    void select(std::initializer_list<uint32_t> events) {
        grid->selectNone();
        for (uint32_t e : events) grid->selectCell(grid->dayForRollWithKey(e), false, true);
    }
    void hover(uint32_t event, int32_t index) {
        DayRange *cell = grid->dayForRollWithKey(event);
        ASSERT_TRUE(cell);
        grid->setLastHoverIndex(cell->index);
        cell->currentIndex = index;
    }
    std::string actionName() { return undo()->undoActionName()->UTF8String(); }

    LibraryWindow libraryWindow;
};

TEST_F(EventOpsPhotoCommandsTest, HidingTheSelectedEventsAndItsUndoKeepsEachFormerFlag) {
    db->beginWriteTransaction();
    db->photoForKey(2)->setUserHidden(true, true);
    db->endTransaction();
    ASSERT_EQ(hidden(), "2\n");
    const std::string before = dump();
    select({13});
    grid->hideUserHiddenPhotos(nullptr);
    EXPECT_EQ(hidden(), "1\n2\n3\n4\n5\n6\n");
    EXPECT_EQ(actionName(), "Hide Photos");
    undo()->undo();
    EXPECT_EQ(hidden(), "2\n") << "photo 2 was hidden before";
    EXPECT_EQ(dump(), before);
    undo()->redo();
    EXPECT_EQ(hidden(), "1\n2\n3\n4\n5\n6\n");
}

TEST_F(EventOpsPhotoCommandsTest, ShowingTheSelectedEventsAndItsUndo) {
    db->beginWriteTransaction();
    for (Key k : {8, 9}) db->photoForKey(k)->setUserHidden(true, true);
    db->endTransaction();  // the grid shows them until it is rebuilt
    select({14});
    grid->showUserHiddenPhotos(nullptr);
    EXPECT_EQ(hidden(), "");
    EXPECT_EQ(actionName(), "Show Photos");
    undo()->undo();
    EXPECT_EQ(hidden(), "8\n9\n");
    undo()->redo();
    EXPECT_EQ(hidden(), "");
}

TEST_F(EventOpsPhotoCommandsTest, HidingWithoutASelectionDoesNothing) {
    grid->selectNone();
    grid->hideUserHiddenPhotos(nullptr);
    EXPECT_EQ(hidden(), "");
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(EventOpsPhotoCommandsTest, TheHoveredPhotoHidesAndShowsAlone) {
    hover(14, 2);  // photo 9
    grid->hideUserHiddenPhoto(nullptr);
    EXPECT_EQ(hidden(), "9\n");
    EXPECT_EQ(actionName(), "Hide Photo");
    grid->showUserHiddenPhoto(nullptr);
    EXPECT_EQ(hidden(), "");
    EXPECT_EQ(actionName(), "Show Photo");
    undo()->undo();
    EXPECT_EQ(hidden(), "9\n");
    undo()->undo();
    EXPECT_EQ(hidden(), "");
    undo()->redo();
    EXPECT_EQ(hidden(), "9\n");
    hover(14, -1);  // no photo under the pointer
    grid->hideUserHiddenPhoto(nullptr);
    EXPECT_EQ(hidden(), "9\n");
}

TEST_F(EventOpsPhotoCommandsTest, FlaggingTheCellsCurrentPhotosAndItsUndo) {
    grid->dayForRollWithKey(13)->currentIndex = 0;  // photo 1
    grid->dayForRollWithKey(14)->currentIndex = 3;  // photo 10
    select({13, 14});
    grid->addSelectedPhotosToShelf(nullptr);
    EXPECT_EQ(flagged(), "1\n10\n");
    EXPECT_EQ(actionName(), "Flag Photos");
    undo()->undo();
    EXPECT_EQ(flagged(), "");
    undo()->redo();
    EXPECT_EQ(flagged(), "1\n10\n");
    // Already flagged: nothing changes and no step is added.
    undo()->removeAllActions();
    grid->addSelectedPhotosToShelf(nullptr);
    EXPECT_FALSE(undo()->canUndo());
    grid->dayForRollWithKey(14)->currentIndex = -1;
    grid->removeSelectedPhotosFromShelf(nullptr);
    EXPECT_EQ(flagged(), "10\n");
    EXPECT_EQ(actionName(), "Unflag Photos");
    undo()->undo();
    EXPECT_EQ(flagged(), "1\n10\n");
}

TEST_F(EventOpsPhotoCommandsTest, ACurrentIndexPastTheEventFlagsNothing) {
    grid->dayForRollWithKey(13)->currentIndex = 6;
    select({13});
    grid->addSelectedPhotosToShelf(nullptr);
    EXPECT_EQ(flagged(), "");
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(EventOpsPhotoCommandsTest, ToggleFlagsTheHoveredPhotoThenUnflagsIt) {
    hover(13, 4);  // photo 5
    grid->toggleFlaggedForPhoto(nullptr);
    EXPECT_EQ(flagged(), "5\n");
    grid->toggleFlaggedForPhoto(nullptr);
    EXPECT_EQ(flagged(), "");
    EXPECT_EQ(actionName(), "Unflag Photos");
    undo()->undo();
    EXPECT_EQ(flagged(), "5\n");
    undo()->undo();
    EXPECT_EQ(flagged(), "");
}

TEST_F(EventOpsPhotoCommandsTest, ClearingTheShelfHasNoUndo) {
    hover(13, 0);
    grid->toggleFlaggedForPhoto(nullptr);
    undo()->removeAllActions();
    grid->clearShelf(nullptr);
    EXPECT_EQ(flagged(), "");
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(EventOpsPhotoCommandsTest, FlaggedPhotosMoveIntoTheSelectedEventAndBack) {
    hover(14, 0);
    grid->toggleFlaggedForPhoto(nullptr);  // photo 7
    hover(14, 1);
    grid->toggleFlaggedForPhoto(nullptr);  // photo 8
    const std::string before = dump();
    select({13});
    grid->addFlaggedPhotosToSelectedEvent(nullptr);
    EXPECT_EQ(eventsOf({7, 8, 9}), (std::vector<uint32_t>{13, 13, 14}));
    EXPECT_EQ(flagged(), "7\n8\n") << "they stay flagged";
    EXPECT_EQ(actionName(), "Add Flagged Photos to Event");
    const std::string moved = dump();
    undo()->undo();
    EXPECT_EQ(dump(), before);
    undo()->redo();
    EXPECT_EQ(dump(), moved);
}

TEST_F(EventOpsPhotoCommandsTest, TheContextualMenuNeedsARightClickOrControlOverAPhoto) {
    auto menu = makeRef<NSMenu>("Event"_ns);
    grid->setEventContextualMenu(menu);
    hover(13, 0);
    struct Case {
        NSEventType type;
        unsigned long flags;
        int32_t currentIndex;
        bool menu;
    } cases[] = {
        {NSRightMouseDown, 0, 0, true},
        {NSLeftMouseDown, NSControlKeyMask, 0, true},
        {NSLeftMouseDown, 0, 0, false},
        {NSRightMouseDown, 0, -1, false},
    };
    for (const Case &c : cases) {
        Ref<NSEvent> event = NSEvent::mouseEventWithType(c.type, NSMakePoint(-50, -50), c.flags, 0,
                                                         window->windowNumber(), nullptr, 0, 1, 1);
        grid->setLastHoverIndex(grid->dayForRollWithKey(13)->index);
        grid->dayForRollWithKey(13)->currentIndex = c.currentIndex;
        EXPECT_EQ(grid->menuForEvent(event.get()) == menu.get(), c.menu) << c.type << " " << c.flags;
    }
}

TEST_F(EventOpsPhotoCommandsTest, MenuItemsByTheSelectionAndTheLibrary) {
    hover(13, 0);
    grid->toggleFlaggedForPhoto(nullptr);  // the shelf holds a photo
    auto other = makeRef<DBDocument>();
    struct Case {
        const char *action;
        int selected;  // 0, 1 (event 13) or 2 (both)
        bool foreign;
        bool enabled;
    } cases[] = {
        {"openEventInSeparateWindow:", 1, false, true},
        {"openEventInSeparateWindow:", 2, false, false},
        {"runSelectedEventsThroughImportDetect:", 0, false, false},
        {"runSelectedEventsThroughImportDetect:", 2, true, true},
        {"addFlaggedPhotosToSelectedEvent:", 1, false, true},
        {"addFlaggedPhotosToSelectedEvent:", 1, true, false},
        {"addFlaggedPhotosToSelectedEvent:", 2, false, false},
        {"clearShelf:", 0, false, true},
        {"clearShelf:", 0, true, false},
        {"splitEventAction:", 1, false, false},
        {"mergeEventsAction:", 2, false, true},
        {"mergeEventsAction:", 2, true, false},
        {"mergeEventsAction:", 1, false, false},
        {"selectAll:", 1, false, true},
        {"selectAll:", 2, false, false},
        {"selectNone:", 0, false, false},
        {"selectNone:", 1, true, true},
        {"allowEditOrReview:", 1, false, true},
        {"allowEditOrReview:", 0, false, false},
        {"autoSplitSelectedEvents:", 1, false, true},
        {"autoSplitSelectedEvents:", 2, false, true},
        {"autoSplitSelectedEvents:", 1, true, false},
        {"autoSplitSelectedEvents:", 0, false, false},
        {"makePhotoEventKey:", 0, false, true},
        {"makePhotoEventKey:", 0, true, false},
        {"hideUserHiddenPhotos:", 1, false, false},  // only with the magnifier
        {"addSelectedPhotosToShelf:", 1, false, false},
        {"addGPSTrackingData:", 1, true, true},
        {"addGPSTrackingDataFromPhone:", 0, false, false},
        {"showGPSTrackingData:", 2, false, true},
        {"stayOnCurrentPhotoAction:", 0, false, true},
        {"someOtherAction:", 2, false, false},
    };
    for (const Case &c : cases) {
        grid->selectNone();
        if (c.selected >= 1) grid->selectCell(grid->dayForRollWithKey(13), true, false);
        if (c.selected == 2) grid->selectCell(grid->dayForRollWithKey(14), false, true);
        libraryWindow.shown = c.foreign ? other.get() : doc.get();
        auto item = makeRef<NSMenuItem>("Item"_ns, SEL(c.action), ""_ns);
        EXPECT_EQ(grid->validateMenuItem(item.get()), c.enabled) << c.action << " " << c.selected << " " << c.foreign;
    }
}

TEST_F(EventOpsPhotoCommandsTest, SplitBasedOnTheSelectionBecomesAMerge) {
    select({13, 14});
    auto item = makeRef<NSMenuItem>("Split"_ns, SEL("splitBasedOnSelectionAction:"), ""_ns);
    EXPECT_TRUE(grid->validateMenuItem(item.get()));
    EXPECT_TRUE(item->action() == SEL("mergeBasedOnSelectionAction:"));
    EXPECT_EQ(std::string(item->title()->UTF8String()), "Merge Events");
}

TEST_F(EventOpsPhotoCommandsTest, CutPhotosPasteIntoTheSelectedEventAndUndoCutsThemAgain) {
    db->beginWriteTransaction();
    for (Key k : {7, 8}) db->addPhotoToCutList(db->photoForKey(k));
    db->endTransaction();
    select({13, 14});
    EXPECT_FALSE(grid->_canPaste()) << "two events selected";
    select({13});
    ASSERT_TRUE(grid->_canPaste());
    auto item = makeRef<NSMenuItem>("Paste"_ns, SEL("paste:"), ""_ns);
    EXPECT_TRUE(grid->validateMenuItem(item.get()));
    const std::string before = dump();
    grid->paste(nullptr);
    EXPECT_EQ(eventsOf({7, 8, 9}), (std::vector<uint32_t>{13, 13, 14}));
    EXPECT_EQ(db->cutListCount(), 0);
    EXPECT_EQ(actionName(), "Paste 2 Items");
    const std::string pasted = dump();
    undo()->undo();
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(db->cutListCount(), 2);
    undo()->redo();
    EXPECT_EQ(dump(), pasted);
    EXPECT_EQ(db->cutListCount(), 0);
    EXPECT_FALSE(grid->_canPaste());
}

// Event 13's key photo (2) is hidden: the cell starts at the photo its list
// finds most representative. Every sample photo is in an album, photo k has
// keywords when (k - 1) % 3 is 0 or (k - 1) % 4 is 1: with photo 5 rated 5
// it scores 3 against 2 (photos 1, 4, 6) and 1 (photo 3), index 3 of 1, 3,
// 4, 5, 6; unrated, the first of the best, photo 1.
TEST_F(EventOpsPhotoCommandsTest, AHiddenKeyPhotoGivesWayToTheMostRepresentativePhoto) {
    struct Case {
        uint16_t rating;
        int32_t keyIndex;
    } cases[] = {{5, 3}, {0, 0}};
    for (const Case &c : cases) {
        db->beginWriteTransaction();
        for (Key k = 1; k <= 6; ++k) db->photoForKey(k)->setRating(k == 5 ? c.rating : 0, true, true);
        db->rollForKey(13)->setKeyPhotoKey(2);
        db->photoForKey(2)->setUserHidden(true, true);
        db->endTransaction();
        rebuild();
        DayRange *cell = grid->dayForRollWithKey(13);
        ASSERT_TRUE(cell);
        ASSERT_EQ(cell->count, 5);
        EXPECT_EQ(cell->keyIndex, c.keyIndex) << int(c.rating);
        EXPECT_EQ(cell->photos->photoAtIndex(cell->keyIndex)->key(), c.keyIndex == 3 ? 5u : 1u);
    }
    EXPECT_EQ(query("SELECT keyPhotoKey FROM SqEvent WHERE primaryKey = 13"), "2\n") << "nothing written";
}

class EventOpsMagnifierCommandsTest : public EventOpsPhotoCommandsTest {
protected:
    void SetUp() override {
        EventOpsPhotoCommandsTest::SetUp();
        if (HasFatalFailure()) return;
        libraryWindow.display = makeRef<EventsDisplay>();
        libraryWindow.display->setMagnifyController(&magnifier);
        db->beginTransaction();
        magnifier.photo = db->photoForKey(3);
        db->endTransaction();
    }
    void TearDown() override {
        if (libraryWindow.display) libraryWindow.display->setMagnifyController(nullptr);
        libraryWindow.display = nullptr;
        EventOpsPhotoCommandsTest::TearDown();
    }
    pvtest::UpMagnifier magnifier;  // open over photo 3
};

TEST_F(EventOpsMagnifierCommandsTest, HidingHidesOnlyTheMagnifiedPhoto) {
    select({13, 14});
    grid->hideUserHiddenPhotos(nullptr);
    EXPECT_EQ(hidden(), "3\n");
    undo()->undo();
    EXPECT_EQ(hidden(), "");
}

TEST_F(EventOpsMagnifierCommandsTest, FlaggingAndUnflaggingTakeOnlyTheMagnifiedPhoto) {
    // The grid's selection while the magnifier is open is the magnified
    // photo (3), whatever the selected events and the photos their cells show.
    struct Case {
        bool add;
        std::vector<Key> before;
        const char *after, *name;
    } cases[] = {
        {true, {}, "3\n", "Flag Photos"},
        {true, {3}, "3\n", nullptr},
        {false, {1, 2, 3, 4, 5, 6, 8}, "1\n2\n4\n5\n6\n8\n", "Unflag Photos"},
    };
    for (const Case &c : cases) {
        db->beginWriteTransaction();
        Album *shelf = mgr->shelfAlbum();
        for (Key k = 1; k <= 12; ++k) shelf->removePhoto(k);
        for (Key k : c.before) shelf->addPhoto(k, true);
        db->endTransaction();
        undo()->removeAllActions();
        const std::string before = flagged();
        grid->dayForRollWithKey(13)->currentIndex = 0;
        grid->dayForRollWithKey(14)->currentIndex = 1;
        select({13, 14});
        if (c.add) grid->addSelectedPhotosToShelf(nullptr);
        else grid->removeSelectedPhotosFromShelf(nullptr);
        EXPECT_EQ(flagged(), c.after) << c.add;
        if (!c.name) {
            EXPECT_FALSE(undo()->canUndo()) << "nothing changed";
            continue;
        }
        EXPECT_EQ(actionName(), c.name);
        undo()->undo();
        EXPECT_EQ(flagged(), before);
    }
}

TEST_F(EventOpsMagnifierCommandsTest, TheItemsFollowTheMagnifiedPhoto) {
    select({13});
    hover(13, 2);  // photo 3, the magnified one
    struct Case {
        const char *action;
        bool hiddenBefore, flaggedBefore, foreign, enabled;
        const char *becomes, *title;
    } cases[] = {
        {"showUserHiddenPhotos:", false, false, false, true, "hideUserHiddenPhotos:", "Hide Photos"},
        {"hideUserHiddenPhoto:", true, false, false, true, "showUserHiddenPhoto:", "Show Photo"},
        {"hideUserHiddenPhoto:", false, false, true, false, "hideUserHiddenPhoto:", "Item"},
        {"addSelectedPhotosToShelf:", false, true, false, true, "removeSelectedPhotosFromShelf:", "Unflag Photo"},
        {"removeSelectedPhotoFromShelf:", false, false, false, true, "addSelectedPhotosToShelf:", "Flag Photo"},
        {"addSelectedPhotosToShelf:", false, false, true, false, "addSelectedPhotosToShelf:", "Item"},
    };
    auto other = makeRef<DBDocument>();
    for (const Case &c : cases) {
        db->beginWriteTransaction();
        for (Key k = 1; k <= 6; ++k) db->photoForKey(k)->setUserHidden(c.hiddenBefore, true);
        Album *shelf = mgr->shelfAlbum();
        if (c.flaggedBefore) shelf->addPhoto(3, true);
        else shelf->removePhoto(3);
        db->endTransaction();
        libraryWindow.shown = c.foreign ? other.get() : doc.get();
        auto item = makeRef<NSMenuItem>("Item"_ns, SEL(c.action), ""_ns);
        EXPECT_EQ(grid->validateMenuItem(item.get()), c.enabled) << c.action;
        EXPECT_TRUE(item->action() == SEL(c.becomes)) << c.action;
        EXPECT_EQ(std::string(item->title()->UTF8String()), c.title) << c.action;
    }
}

// The container grid takes the same photo commands: a grid of one cell per
// event of the library, each holding that event's photos in key order.
namespace {

class EventCellsGrid : public KRContainerGridView {
public:
    void populateCellDataVector(NSRect) override {
        for (uint32_t event : {13u, 14u}) {
            CellData cell;
            cell.index = int32_t(_cellDataVector.size());
            cell.key = event;
            cell.photos = std::make_unique<KRPhotoList>();
            for (Key k = event == 13 ? 1 : 7; k <= (event == 13 ? 6u : 12u); ++k)
                cell.photos->insertPhoto(library->photoForKey(k), false, cell.photos->count(), false, false);
            cell.count = cell.photos->count();
            _keyIndexMap[event] = cell.index;
            _cellDataVector.push_back(std::move(cell));
        }
    }
    void hoverAt(int32_t index) { _lastHoverIndex = index; }
    ImageDB *library = nullptr;
};

class ContainerPhotoCommandsTest : public EventOpsPhotoCommandsTest {
protected:
    void SetUp() override {
        EventOpsPhotoCommandsTest::SetUp();
        if (HasFatalFailure()) return;
        people = makeRef<EventCellsGrid>();
        people->library = db;
        people->setFrame(NSMakeRect(0, 0, 1000, 600));
        scroll->setDocumentView(people);
        people->rebuildCellDataVector(people->frame());
        ASSERT_EQ(people->cellCount(), 2);
    }
    void TearDown() override {
        if (scroll) scroll->setDocumentView(grid);
        people = nullptr;
        EventOpsPhotoCommandsTest::TearDown();
    }
    Ref<EventCellsGrid> people;
};

}  // namespace

TEST_F(ContainerPhotoCommandsTest, HidingTheSelectedCellsAndItsUndoAsTheLibraryReadsIt) {
    db->beginWriteTransaction();
    db->photoForKey(9)->setUserHidden(true, true);
    db->endTransaction();
    const std::string before = dump();
    people->selectCell(people->cellAtIndex(1), true, false);
    people->hideUserHiddenPhotos(nullptr);
    EXPECT_EQ(hidden(), "7\n8\n9\n10\n11\n12\n");
    EXPECT_EQ(actionName(), "Hide Photos");
    undo()->undo();
    EXPECT_EQ(hidden(), "9\n") << "photo 9 was hidden before";
    EXPECT_EQ(dump(), before);
    undo()->redo();
    EXPECT_EQ(hidden(), "7\n8\n9\n10\n11\n12\n");
    EXPECT_FALSE(people->canHideUserHiddenPhotos());
    EXPECT_TRUE(people->canShowUserHiddenPhotos());
}

TEST_F(ContainerPhotoCommandsTest, TheHoveredPhotoFlagsAndUnflagsWithUndo) {
    people->hoverAt(0);
    people->cellAtIndex(0)->currentIndex = 3;  // photo 4
    people->toggleFlaggedForPhoto(nullptr);
    EXPECT_EQ(flagged(), "4\n");
    EXPECT_EQ(actionName(), "Flag Photos");
    people->toggleFlaggedForPhoto(nullptr);
    EXPECT_EQ(flagged(), "");
    undo()->undo();
    EXPECT_EQ(flagged(), "4\n");
    undo()->undo();
    EXPECT_EQ(flagged(), "");
    people->cellAtIndex(0)->currentIndex = -1;  // the overview: no photo
    people->toggleFlaggedForPhoto(nullptr);
    EXPECT_EQ(flagged(), "");
}

TEST_F(ContainerPhotoCommandsTest, PointingAtAPhotoHoversItsCellAtThatPhoto) {
    people->cellAtIndex(1)->currentIndex = 0;
    people->updateUIToInfo(db->photoForKey(11));
    EXPECT_EQ(people->lastHoverIndex(), 1);
    EXPECT_EQ(people->lastHoverMetaIndex(), -1);
    EXPECT_EQ(people->cellAtIndex(1)->currentIndex, 4);
    EXPECT_EQ(people->hoveredPhoto(), db->photoForKey(11));
}

TEST_F(ContainerPhotoCommandsTest, MenuItemsHaveNoEventCommands) {
    hover(13, 0);
    grid->toggleFlaggedForPhoto(nullptr);  // the shelf holds a photo
    people->hoverAt(0);
    struct Case {
        const char *action;
        int selected;
        bool enabled;
    } cases[] = {
        {"stayOnCurrentPhotoAction:", 0, false},
        {"runSelectedEventsThroughImportDetect:", 2, false},
        {"splitBasedOnSelectionAction:", 2, false},
        {"mergeEventsAction:", 2, false},
        {"autoSplitSelectedEvents:", 1, false},
        {"makePhotoEventKey:", 0, false},
        {"addGPSTrackingDataFromPhone:", 1, false},
        {"allowEditOrReview:", 0, false},
        {"allowEditOrReview:", 1, true},
        {"addGPSTrackingData:", 0, true},
        {"showGPSTrackingData:", 0, true},
        {"openEventInSeparateWindow:", 1, true},
        {"clearShelf:", 0, true},
        {"selectAll:", 2, false},
        {"selectNone:", 1, true},
        {"hideUserHiddenPhotos:", 1, false},  // only with the magnifier
        {"paste:", 1, false},
        {"someOtherAction:", 1, false},
    };
    for (const Case &c : cases) {
        people->selectNone();
        if (c.selected >= 1) people->selectCell(people->cellAtIndex(0), true, false);
        if (c.selected == 2) people->selectCell(people->cellAtIndex(1), false, true);
        auto item = makeRef<NSMenuItem>("Item"_ns, SEL(c.action), ""_ns);
        EXPECT_EQ(people->validateMenuItem(item.get()), c.enabled) << c.action << " " << c.selected;
    }
}

// With the magnifier open the magnified photo (3, of event 13) becomes its
// own event's key photo, whichever cell is hovered; the grid does not lay
// itself out again for its own change.
TEST_F(EventOpsMagnifierCommandsTest, TheMagnifiedPhotoBecomesItsEventsKeyPhoto) {
    const std::string keys = "SELECT primaryKey, keyPhotoKey FROM SqEvent WHERE primaryKey IN (13, 14) ORDER BY primaryKey";
    const std::string before = query(keys);
    hover(14, 1);
    grid->makePhotoEventKey(nullptr);
    EXPECT_EQ(query(keys), "13 3\n" + before.substr(before.find('\n') + 1));
    EXPECT_FALSE(grid->needsRelayout());
    EXPECT_EQ(grid->dayForRollWithKey(13)->keyIndex, 2);
    EXPECT_EQ(grid->dayForRollWithKey(13)->currentIndex, 2);
    EXPECT_EQ(actionName(), "Make Key Photo");
    undo()->undo();
    EXPECT_EQ(query(keys), before);
    EXPECT_FALSE(grid->needsRelayout());
}

// The window's menu asks the grid that takes an item's action (the first
// responder) and sends the action to it by name.
namespace {

struct MenuRow {
    const char *action;
    bool enabled;
    const char *becomes;
};

void expectMenuAsks(NSWindow *window, NSView *grid, std::initializer_list<MenuRow> rows) {
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->makeFirstResponder(grid));
    ASSERT_NE(NSApp, nullptr);
    auto menu = makeRef<NSMenu>("Events"_ns);
    for (const MenuRow &row : rows) menu->addItem(makeRef<NSMenuItem>("Item"_ns, SEL(row.action), ""_ns));
    menu->update();
    NSInteger i = 0;
    for (const MenuRow &row : rows) {
        NSMenuItem *item = menu->itemAtIndex(i++);
        EXPECT_EQ(item->isEnabled(), row.enabled) << row.action;
        EXPECT_TRUE(item->action() == SEL(row.becomes ? row.becomes : row.action)) << row.action;
    }
}

}  // namespace

TEST_F(EventOpsPhotoCommandsTest, TheMenuAsksTheEventsGridAndItsActionsReachItByName) {
    db->beginWriteTransaction();
    mgr->shelfAlbum()->addPhoto(5, true);
    db->endTransaction();
    select({13, 14});
    expectMenuAsks(window.get(), grid.get(),
                   {{"splitBasedOnSelectionAction:", true, "mergeBasedOnSelectionAction:"},
                    {"mergeEventsAction:", true, nullptr},
                    {"autoSplitSelectedEvents:", true, nullptr},
                    {"splitEventAction:", false, nullptr},
                    {"addFlaggedPhotosToSelectedEvent:", false, nullptr},  // two events
                    {"clearShelf:", true, nullptr},
                    {"addGPSTrackingData:", true, nullptr},
                    {"addGPSTrackingDataFromPhone:", true, nullptr},
                    {"showGPSTrackingData:", true, nullptr},
                    {"hideUserHiddenPhotos:", false, nullptr},  // only with the magnifier
                    {"addSelectedPhotosToShelf:", false, nullptr}});
    if (HasFatalFailure()) return;
    // Sent by name with no target, as the strip's buttons send them.
    EXPECT_TRUE(NSApp->sendAction(SEL("clearShelf:"), nullptr, id()));
    EXPECT_EQ(flagged(), "");
    NSUserDefaults::standardUserDefaults()->setBool(true, "DontAskAboutDragMerge"_ns);
    EXPECT_TRUE(NSApp->sendAction(SEL("mergeEventsAction:"), nullptr, id()));
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("DontAskAboutDragMerge"_ns);
    EXPECT_EQ(query("SELECT DISTINCT event FROM SqPhotoInfo"), "13\n");
}

TEST_F(ContainerPhotoCommandsTest, TheMenuAsksTheContainerGridAndItsActionsReachItByName) {
    db->beginWriteTransaction();
    mgr->shelfAlbum()->addPhoto(5, true);
    db->endTransaction();
    people->selectCell(people->cellAtIndex(0), true, false);
    people->hoverAt(1);
    people->cellAtIndex(1)->currentIndex = 2;  // photo 9
    expectMenuAsks(window.get(), people.get(),
                   {{"mergeEventsAction:", false, nullptr},
                    {"clearShelf:", true, nullptr},
                    {"addGPSTrackingData:", true, nullptr},
                    {"showGPSTrackingData:", true, nullptr},
                    {"makePhotoEventKey:", false, nullptr},
                    {"hideUserHiddenPhoto:", false, nullptr}});
    if (HasFatalFailure()) return;
    EXPECT_TRUE(NSApp->sendAction(SEL("toggleFlaggedForPhoto:"), nullptr, id()));
    EXPECT_EQ(flagged(), "5\n9\n");
    EXPECT_TRUE(NSApp->sendAction(SEL("clearShelf:"), nullptr, id()));
    EXPECT_EQ(flagged(), "");
    EXPECT_FALSE(NSApp->sendAction(SEL("mergeEventsAction:"), nullptr, id())) << "no taker for an event command";
}

TEST_F(ContainerPhotoCommandsTest, CutPhotosPasteIntoTheSelectedCellsEventAndUndoCutsThemAgain) {
    db->beginWriteTransaction();
    for (Key k : {7, 8}) db->addPhotoToCutList(db->photoForKey(k));
    db->endTransaction();
    const std::string before = dump();
    people->selectCell(people->cellAtIndex(0), true, false);  // event 13
    EXPECT_TRUE(people->respondsToSelector(SEL("paste:")));
    people->paste(nullptr);
    EXPECT_EQ(eventsOf({7, 8, 9}), (std::vector<uint32_t>{13, 13, 14}));
    EXPECT_EQ(db->cutListCount(), 0);
    EXPECT_EQ(actionName(), "Paste 2 Items");
    undo()->undo();
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(db->cutListCount(), 2);
}

TEST_F(ContainerPhotoCommandsTest, APasteIntoACellThatIsNoEventDoesNothing) {
    // A cell keyed by no event of the library (a person's key, say).
    people->cellAtIndex(0)->key = 4242;
    people->selectCell(people->cellAtIndex(0), true, false);
    db->beginWriteTransaction();
    db->addPhotoToCutList(db->photoForKey(7));
    db->endTransaction();
    const std::string before = dump();
    people->paste(nullptr);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(db->cutListCount(), 1);
    EXPECT_FALSE(undo()->canUndo());
}
