// The events grid's selection: ranges from the anchor, select all and none
// and what they report, stepping by keys and swipes, the cells under a
// rubber band (and the band's automatic scrolling through the window's
// events), and the photos of the selected cells.
#include "EventGridTestSupport.h"

#include "platform/AppKit/KRVirtualScreen.h"

#include "model/KRRoll.h"
#include "model/KRSelectionList.h"

using namespace evgrid;

namespace {

class EventGridSelectionTest : public EventGridTest {
protected:
    void select(std::initializer_list<int32_t> cells) {
        for (int32_t i : cells) grid->selectCell(grid->cellAtIndex(i), false, false);
    }
};

TEST_F(EventGridSelectionTest, AShiftRangeFromTheAnchorAddsAndKeepsWhatWasSelected) {
    events(8);
    select({2, 5, 7});
    grid->setSelectionAnchor(2);
    grid->selectCell(grid->cellAtIndex(0), false, true);
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{0, 1, 2, 5, 7}));
    EXPECT_EQ(grid->selectionAnchor(), 2);
    EXPECT_EQ(grid->selection(), (std::vector<uint32_t>{12, 15, 17, 10, 11})) << "the range appended from its low end";
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(grid->cellAtIndex(i)->selected, grid->isCellSelected(grid->cellAtIndex(i))) << i;
}

TEST_F(EventGridSelectionTest, ExtendingWithoutAnAnchorAddsOnlyTheCell) {
    events(6);
    grid->selectCell(grid->cellAtIndex(4), false, true);
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{4}));
    EXPECT_EQ(grid->selectionAnchor(), -1);
}

TEST_F(EventGridSelectionTest, SelectNoneTellsNobodyAndSelectAllTellsOnce) {
    events(5);
    select({1, 3});
    const int before = host.selectionReports;
    EXPECT_EQ(before, 2) << "one report per select";
    grid->cellAtIndex(1)->currentIndex = -1;
    grid->selectNone();
    EXPECT_EQ(host.selectionReports, before);
    EXPECT_TRUE(grid->selection().empty());
    EXPECT_FALSE(grid->cellAtIndex(1)->selected);
    EXPECT_EQ(grid->cellAtIndex(1)->currentIndex, grid->cellAtIndex(1)->keyIndex) << "back to its key photo";
    grid->selectAll();
    EXPECT_EQ(host.selectionReports, before + 1);
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(grid->selectionAnchor(), -1);
}

TEST_F(EventGridSelectionTest, UnselectingReportsAndDropsTheKey) {
    events(3);
    select({0, 2});
    grid->unselectCell(grid->cellAtIndex(0));
    EXPECT_EQ(grid->selection(), (std::vector<uint32_t>{12}));
    EXPECT_EQ(host.selectionReports, 3);
}

TEST_F(EventGridSelectionTest, ArrowKeysStepTheSelectionAndStopAtTheEdges) {
    events(7);  // 4 columns: rows 0-3 and 4-6
    grid->keyDown(keyEvent(NSLeftArrowFunctionKey).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{6})) << "left with nothing selected: the last cell";
    grid->selectNone();
    grid->keyDown(keyEvent(NSDownArrowFunctionKey).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{0})) << "down with nothing selected: the first cell";
    grid->keyDown(keyEvent(NSUpArrowFunctionKey).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{0})) << "up from the first row: nothing";
    grid->keyDown(keyEvent(NSRightArrowFunctionKey).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{1}));
    grid->keyDown(keyEvent(NSDownArrowFunctionKey).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{5}));
    grid->keyDown(keyEvent(NSDownArrowFunctionKey).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{5})) << "down from the last row: nothing";
    grid->keyDown(keyEvent(NSRightArrowFunctionKey, NSShiftKeyMask).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{5, 6})) << "shift adds";
    // Other keys, and plain keys with a modifier, do nothing.
    grid->keyDown(keyEvent('q').get());
    grid->keyDown(keyEvent('g', NSCommandKeyMask).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{5, 6}));
}

TEST_F(EventGridSelectionTest, SwipesStepByOneOrARowAndHalfSwipesDoNothing) {
    events(12);
    grid->selectCell(grid->cellAtIndex(5), true, false);
    grid->swipeWithEvent(gestureEvent(NSEventTypeSwipe, 0, 0.5, 0).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{5})) << "0.5 is no swipe";
    grid->swipeWithEvent(gestureEvent(NSEventTypeSwipe, 0, 1, 0).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{4}));
    grid->swipeWithEvent(gestureEvent(NSEventTypeSwipe, 0, -1, 0).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{5}));
    grid->swipeWithEvent(gestureEvent(NSEventTypeSwipe, 0, 0, -1).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{9})) << "a row down";
    grid->swipeWithEvent(gestureEvent(NSEventTypeSwipe, 0, 0, -1).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{9})) << "no row below: nothing";
    grid->swipeWithEvent(gestureEvent(NSEventTypeSwipe, 0, 0, 1).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{5})) << "a row up";
}

TEST_F(EventGridSelectionTest, TheCellsUnderARectAreThoseWhoseTilesItMeets) {
    events(8);
    // Tiles of the first row: x 36-164, 236-364, ...; y 18-146.
    grid->selectEventsInRect(NSMakeRect(150, 140, 100, 60), true);
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{0, 1})) << "down to y 200: the tiles of row 1 start at 208";
    grid->selectNone();
    grid->selectEventsInRect(NSMakeRect(150, 140, 100, 69), true);
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{0, 1, 4, 5})) << "down to y 209";
    grid->selectNone();
    grid->selectEventsInRect(NSMakeRect(150, 140, 100, 60), true);
    grid->selectEventsInRect(NSMakeRect(165, 150, 70, 30), true);
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{0, 1})) << "between the tiles: nothing";
    grid->selectEventsInRect(NSMakeRect(0, 0, 800, 400), false);
    EXPECT_TRUE(grid->selection().empty());
}

TEST_F(EventGridSelectionTest, ScrollingIntoViewNeedsTheCentralHalfOfACell) {
    events(20);  // 5 rows of 190 in 478
    grid->selectCell(grid->cellAtIndex(16), true, false);  // row 4: y 760-950
    grid->scrollSelectionIntoView();
    NSRect v = grid->visibleRect();
    EXPECT_GE(NSMaxY(v), 760 + 190 * 0.75) << "scrolled to it";
    grid->scrollPoint(NSMakePoint(0, 0));
    grid->selectCell(grid->cellAtIndex(8), true, false);  // row 2: y 380-570, central half 427.5-522.5
    grid->scrollSelectionIntoView();
    v = grid->visibleRect();
    EXPECT_EQ(v.origin.y, 0) << "its central half is in view (to 478)";
}

TEST_F(EventGridSelectionTest, SelectedPhotosStayInsideEachCellsList) {
    events(3, 2);
    select({0, 2});
    grid->cellAtIndex(2)->count = 5;  // counts more than its list holds
    std::unique_ptr<KRPhotoList> photos(grid->selectedPhotos());
    ASSERT_EQ(photos->count(), 4);
    EXPECT_EQ(photos->photoAtIndex(0)->key(), 100u);
    EXPECT_EQ(photos->photoAtIndex(3)->key(), 121u);
}


TEST_F(EventGridSelectionTest, TheRubberBandSelectsAndScrollsDownWhileThePointerIsBelow) {
    events(20);
    grid->selectCell(grid->cellAtIndex(3), true, false);
    KRVirtualScreen *screen = KRVirtualScreen::current();
    ASSERT_NE(screen, nullptr);
    // From the pad left of the first tile to below the visible part, then up.
    const NSPoint start = main->convertBaseToScreen(grid->convertPointToView(NSMakePoint(10, 5), nullptr));
    const NSPoint below = main->convertBaseToScreen(grid->convertPointToView(NSMakePoint(250, 520), nullptr));
    screen->mouseDown(start);
    screen->mouseMove(below, true);
    screen->mouseUp(below);
    const int reportsBefore = host.selectionReports;
    KRVirtualScreen::drain();
    EXPECT_GT(grid->visibleRect().origin.y, 0) << "scrolled";
    EXPECT_FALSE(grid->inDragSelect());
    EXPECT_TRUE(NSEqualRects(grid->dragSelectionRect(), NSZeroRect));
    // The band (10, 5) - (250, 520) meets tiles 0, 1 (row 0), 4, 5 and 8, 9 (row 2, tiles from y 398).
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{0, 1, 4, 5, 8, 9})) << "the plain band replaced cell 3";
    EXPECT_EQ(host.selectionReports, reportsBefore + 2) << "the press outside the tiles cleared, the band told once";
}

TEST_F(EventGridSelectionTest, AnInstalledListSelectsThePhotosEventsAndTheEventsAndAnchorsOnTheFirst) {
    events(8);
    grid->selectCell(grid->cellAtIndex(6), true, false);
    KRSelectionList *list = KRSelectionListNew();
    KRSelectionListAddSelectable(list, album->photos[4]);  // a photo of event 14
    KRSelectionListAddSelectable(list, mEvents[2]);        // event 12
    KRSelectionListAddSelectable(list, mEvents[4]);        // event 14 again
    const int reports = host.selectionReports;
    grid->installSelection(list);
    KRSelectionListDelete(list);
    EXPECT_EQ(grid->selection(), (std::vector<uint32_t>{14, 12})) << "cell 6 went, each event once";
    EXPECT_EQ(grid->selectionAnchor(), 4);
    EXPECT_FALSE(grid->cellAtIndex(6)->selected);
    EXPECT_EQ(host.selectionReports, reports + 1);

    KRSelectionList *back = grid->retrieveSelection();
    ASSERT_EQ(KRSelectionListCount(back), 4);
    const int32_t kinds[] = {kKRSelectableEvent, kKRSelectablePhoto, kKRSelectableEvent, kKRSelectablePhoto};
    const uint32_t keys[] = {14, 140, 12, 120};
    for (int32_t i = 0; i < 4; ++i) {
        KRSelectable *item = KRSelectionListSelectableAtIndex(back, i);
        EXPECT_EQ(item->selectableKind(), kinds[i]) << i;
        const uint32_t key = kinds[i] == kKRSelectablePhoto ? static_cast<KRPhotoInfo *>(item)->key()
                                                            : static_cast<KRRoll *>(item)->key();
        EXPECT_EQ(key, keys[i]) << i;
    }
    KRSelectionListDelete(back);
}

TEST_F(EventGridSelectionTest, AGridAnsweringEmptySelectionsNeitherInstallsNorLists) {
    events(4);
    grid->selectCell(grid->cellAtIndex(1), true, false);
    grid->setReturnEmptySelection(true);
    KRSelectionList *list = KRSelectionListNew();
    KRSelectionListAddSelectable(list, mEvents[3]);
    grid->installSelection(list);
    KRSelectionListDelete(list);
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{1}));
    KRSelectionList *back = grid->retrieveSelection();
    EXPECT_EQ(KRSelectionListCount(back), 0);
    KRSelectionListDelete(back);
}

TEST_F(EventGridSelectionTest, TheSelectedKeysComeInSelectionOrderOnceEach) {
    events(6);
    select({3, 1, 5});
    int32_t skipped = -1;
    Ref<DBKeyMgr> keys = grid->selectedEventKeys(&skipped);
    ASSERT_EQ(keys->count(), 3u);
    EXPECT_EQ(keys->keyAtIndex(0), 13u);
    EXPECT_EQ(keys->keyAtIndex(1), 11u);
    EXPECT_EQ(keys->keyAtIndex(2), 15u);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(grid->selectedEmptyEventKeyCount(), 0) << "no empty events here";
}

}  // namespace
