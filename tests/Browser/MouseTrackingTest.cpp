// The photo grid under injected mouse events on the virtual screen: the
// click table (each modifier over photos and empty space, double clicks),
// event header clicks and their triangles, the drag-select rectangle with and
// without command, a press on a photo that leaves it, tracking that ends when
// the release never arrives, hover over photos and stacks.
#include "tests/Browser/GridEventsTestSupport.h"

#include "Album/Album.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRStack.h"
#include "Browser/KRPhotoPasteboard.h"
#include "platform/AppKit/NSPasteboard.h"

using namespace gridevents;

namespace {

constexpr uint32_t kNone = kNoCell;
constexpr int kEmpty = -1;
const unsigned long kShift = NSShiftKeyMask, kCommand = NSCommandKeyMask, kOption = NSAlternateKeyMask,
                    kControl = NSControlKeyMask;

std::string describe(const std::set<uint32_t> &cells) {
    std::string out = "{";
    for (uint32_t i : cells) out += std::to_string(i) + " ";
    return out + "}";
}

class MouseTrackingTest : public GridEventsTest {
protected:
    // A point of empty space: the margin left of the first column.
    NSPoint emptySpace() const { return NSMakePoint(5, 60); }
    NSPoint target(int cell) const { return cell == kEmpty ? emptySpace() : centreOf(uint32_t(cell)); }
    Key keyAt(uint32_t i) const { return grid->msPhotos.at(i).photo ? grid->msPhotos.at(i).photo->key() : 0; }
    void expectSelection(const std::set<uint32_t> &want, const std::string &what) {
        EXPECT_EQ(describe(selected()), describe(want)) << what;
        EXPECT_EQ(describe(inSet()), describe(want)) << what << ": the set and the cells' bits agree";
    }
    NSPoint triangleOf(uint32_t header) const {
        const NSRect r = grid->msPhotos.at(header).imageRect;
        return NSMakePoint(r.origin.x + 50 + grid->msDiclosureWidth / 2, r.origin.y + 15 + grid->msDiclosureHeight / 2);
    }
    void setOpen(Key event, bool open) {
        db->beginWriteTransaction();
        album->setRollOpen(open, event);
        db->endTransaction();
    }
};

}  // namespace

TEST_F(MouseTrackingTest, TheGridLaysOutTwelvePhotosInRowsOfFive) {
    ASSERT_EQ(grid->cellCount(), 12u);
    EXPECT_LT(grid->msPhotos[4].imageRect.origin.y, grid->msPhotos[5].imageRect.origin.y);
    EXPECT_FLOAT_EQ(grid->msPhotos[0].imageRect.origin.y, grid->msPhotos[4].imageRect.origin.y);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_FALSE(NSPointInRect(emptySpace(), grid->msPhotos[i].imageRect)) << "the margin is empty space";
}

// The click table over photos and empty space, one modifier set at a time.
TEST_F(MouseTrackingTest, ClickTable) {
    struct Case {
        const char *what;
        std::set<uint32_t> before;
        uint32_t anchor;
        int cell;
        unsigned long modifiers;
        std::set<uint32_t> after;
        uint32_t anchorAfter;
        bool magnifies = false;
    } cases[] = {
        {"plain on an unselected photo replaces the selection", {1, 2}, 1, 3, 0, {3}, 3},
        {"plain on a selected photo keeps the whole selection", {1, 2, 3}, 1, 2, 0, {1, 2, 3}, 2},
        {"command on a selected photo removes it", {1, 2, 3}, 1, 2, kCommand, {1, 3}, 2},
        {"command on an unselected photo adds it", {1}, 1, 3, kCommand, {1, 3}, 3},
        {"shift adds the range from the anchor", {1}, 1, 4, kShift, {1, 2, 3, 4}, 1},
        {"shift backwards from the anchor", {6}, 6, 3, kShift, {3, 4, 5, 6}, 6},
        {"shift without anchor or selection adds the photo, which becomes the anchor", {}, kNone, 3, kShift, {3}, 3},
        {"shift without anchor extends from the first selected photo", {2}, kNone, 4, kShift, {2, 3, 4}, 2},
        {"plain on empty space deselects all", {1, 2}, 1, kEmpty, 0, {}, kNone},
        {"shift on empty space keeps the selection", {1, 2}, 1, kEmpty, kShift, {1, 2}, kNone},
        {"command on empty space keeps the selection", {1, 2}, 1, kEmpty, kCommand, {1, 2}, kNone},
        {"control selects as a plain click", {1}, 1, 3, kControl, {3}, 3},
        {"option selects as a plain click", {1}, 1, 3, kOption, {3}, 3},
        {"option and shift start the jog shuttle and select nothing", {1}, 1, 3, kOption | kShift, {1}, 1},
        {"option, shift and command do not: the range is added, the photo magnified", {1}, 1, 3,
         kOption | kShift | kCommand, {1, 2, 3}, 1, true},
        {"shift and command: the range is added, the photo magnified", {1}, 1, 3, kShift | kCommand, {1, 2, 3}, 1, true},
    };
    settle();  // the reset's delayed status update is not a click's
    for (const Case &c : cases) {
        log.clear();
        select({});
        for (uint32_t i : c.before) {
            grid->msPhotos.at(i).state |= kViewStateSelected;
            grid->currentSelection()->add(i);
        }
        grid->mSelectionAnchor = c.anchor;
        const int changes = controller->selectionChanges;
        click(target(c.cell), c.modifiers);
        expectSelection(c.after, c.what);
        if (c.modifiers != (kOption | kShift)) {
            EXPECT_EQ(grid->selectionAnchor(), c.anchorAfter) << c.what;
            // A Control-click also opens the context menu, which selects through a click of its own.
            if (!(c.modifiers & kControl)) {
                EXPECT_EQ(controller->selectionChanges, changes + 1) << c.what << ": the window hears once";
            }
        }
        EXPECT_FALSE(grid->mDragStartedInternal) << c.what;
        EXPECT_FALSE(grid->mDragSelectActive) << c.what;
        EXPECT_TRUE(NSEqualRects(grid->mDragSelectionRect, NSZeroRect)) << c.what;
        EXPECT_EQ(log, c.magnifies ? Log{"magnify " + std::to_string(keyAt(3))} : Log{}) << c.what;
    }
}

TEST_F(MouseTrackingTest, DoubleClicksMagnifyOrEditAsTheSettingSays) {
    struct Case {
        const char *what;
        const char *behavior;
        unsigned long modifiers;
        int cell;
        std::string expected;
    } cases[] = {
        {"a double click magnifies", "DoubleClickMagnifies", 0, 2, "magnify"},
        {"option reverses it: edit", "DoubleClickMagnifies", kOption, 2, "edit"},
        {"another setting edits", "DoubleClickEdits", 0, 7, "edit"},
        {"another setting with option magnifies", "DoubleClickEdits", kOption, 7, "magnify"},
        {"on empty space of an ordinary album nothing opens", "DoubleClickMagnifies", 0, kEmpty, ""},
    };
    for (const Case &c : cases) {
        log.clear();
        NSUserDefaults::standardUserDefaults()->setObject(pvtest::ns(c.behavior), pvtest::ns("DoubleClickDetailBehavior"));
        doubleClick(target(c.cell), c.modifiers);
        std::string want = c.expected;
        if (want == "magnify") want += " " + std::to_string(keyAt(uint32_t(c.cell)));
        EXPECT_EQ(log.empty() ? std::string() : log.back(), want) << c.what;
        EXPECT_LE(log.size(), 1u) << c.what;
        if (c.cell != kEmpty) expectSelection({uint32_t(c.cell)}, c.what);
    }
}

TEST_F(MouseTrackingTest, ACountOfTwoOpensOnlyAfterASingleClickOnAPhoto) {
    select({});
    click(centreOf(5), 0, 2);
    EXPECT_TRUE(log.empty()) << "no single click on a photo came before";
    click(centreOf(5), kCommand, 1);  // a single click on a photo arms it
    click(centreOf(5), 0, 2);
    EXPECT_EQ(log, Log{"magnify " + std::to_string(keyAt(5))});
    log.clear();
    click(centreOf(5), 0, 2);
    EXPECT_TRUE(log.empty()) << "the double click used it up";
}

TEST_F(MouseTrackingTest, EventHeaderClicksSelectTheirShownPhotos) {
    byEvents();
    ASSERT_EQ(grid->cellCount(), 14u);
    ASSERT_TRUE(grid->msPhotos[0].kind & kViewStructRoll);
    ASSERT_TRUE(grid->msPhotos[7].kind & kViewStructRoll);
    const NSRect header = grid->msPhotos[0].imageRect;
    const NSPoint onHeader = NSMakePoint(NSMaxX(header) - 40, NSMidY(header));

    select({9});
    click(onHeader);
    expectSelection({0, 1, 2, 3, 4, 5, 6}, "a plain click selects the open event with its photos");
    EXPECT_EQ(grid->selectionAnchor(), 0u);

    select({9});
    grid->mSelectionAnchor = 9;
    click(onHeader, kCommand);
    expectSelection({0, 1, 2, 3, 4, 5, 6, 9}, "command adds the event with its photos");

    select({0, 1, 2, 3, 4, 5, 6});
    click(onHeader, kCommand);
    expectSelection({0, 1, 2, 3, 4, 5, 6}, "command on the selected header keeps it (only photos are removed)");

    select({});
    click(onHeader, 0, 2);
    EXPECT_TRUE(album->isRollOpenForKey(grid->msPhotos[0].key)) << "a double click on an event header toggles nothing";
}

TEST_F(MouseTrackingTest, TrianglesOpenAndCloseEventsWithoutSelectingTheHeader) {
    byEvents();
    ASSERT_GT(grid->msDiclosureWidth, 0) << "the triangle art is installed";
    const Key first = grid->msPhotos[0].key, second = grid->msPhotos[7].key;
    ASSERT_TRUE(album->isRollOpenForKey(first));

    select({});
    click(triangleOf(0));
    EXPECT_FALSE(album->isRollOpenForKey(first)) << "the triangle closes the open event";
    EXPECT_TRUE(album->isRollOpenForKey(second));
    EXPECT_FALSE(grid->msPhotos[0].state & kViewStateSelected) << "the header's selection is left as it was";

    // Both closed: option on one triangle opens every closed event.
    setOpen(second, false);
    layOut();
    click(triangleOf(0), kOption);
    EXPECT_TRUE(album->isRollOpenForKey(first));
    EXPECT_TRUE(album->isRollOpenForKey(second)) << "every header in the same state follows";

    // Both open: command closes them all.
    layOut();
    click(triangleOf(0), kCommand);
    EXPECT_FALSE(album->isRollOpenForKey(first));
    EXPECT_FALSE(album->isRollOpenForKey(second));

    // Released outside the triangle: nothing changes.
    setOpen(first, true);
    setOpen(second, true);
    layOut();
    drag(triangleOf(0), {NSMakePoint(triangleOf(0).x + 200, triangleOf(0).y + 5)});
    EXPECT_TRUE(album->isRollOpenForKey(first)) << "a press released outside the triangle does not toggle";
    EXPECT_EQ(grid->msPhotos[0].state & kViewStateTrianglePressed, 0) << "the pressed mark is cleared";
}

TEST_F(MouseTrackingTest, HeaderHandlersIgnoreCellsBeyondTheEnd) {
    byEvents();
    for (uint32_t index : {14u, 0x80000000u, 0xffffffffu}) {
        EXPECT_FALSE(grid->handleMouseEventForRollWithIndex(index, false, true, 0, true, 1));
        EXPECT_FALSE(grid->handleMouseEventForDateHeaderWithIndex(index, false, true, 0, true, 2));
        grid->_doClickOnRollWithIndex(index, true, false, true, false);
        grid->_doClickOnDateHeaderWithIndex(index, true, false, true, false);
    }
    EXPECT_TRUE(selected().empty());
}

// The drag-select rectangle from empty space: without command the
// selection is what it covers; with command it adds to what was selected.
TEST_F(MouseTrackingTest, RubberBandWithAndWithoutCommand) {
    const NSPoint start = NSMakePoint(5, 5);
    const NSPoint overTwo = centreOf(1);  // the band from the corner meets cells 0 and 1
    const NSPoint nearStart = NSMakePoint(8, 8);
    struct Case {
        const char *what;
        unsigned long modifiers;
        std::vector<NSPoint> path;
        std::set<uint32_t> after;
    } cases[] = {
        {"without command: exactly the covered cells", 0, {nearStart, overTwo}, {0, 1}},
        {"with command: the covered cells are added", kCommand, {nearStart, overTwo}, {0, 1, 7}},
        {"with shift: as with command", kShift, {nearStart, overTwo}, {0, 1, 7}},
        {"with command, back to the start: the selection as it was", kCommand, {nearStart, start}, {7}},
        {"without command, over nothing: nothing", 0, {nearStart, start}, {}},
    };
    for (const Case &c : cases) {
        select({7});
        grid->mSelectionAnchor = 7;
        drag(start, c.path, c.modifiers);
        expectSelection(c.after, c.what);
        EXPECT_TRUE(NSEqualRects(grid->mDragSelectionRect, NSZeroRect)) << c.what << ": the band is gone after the click";
        EXPECT_FALSE(grid->mDragSelectActive) << c.what;
        EXPECT_FALSE(grid->mDragStartedInternal) << c.what;
    }
}

TEST_F(MouseTrackingTest, TrackingEndsWhenTheReleaseIsLost) {
    struct Case {
        const char *what;
        NSPoint from;
        std::set<uint32_t> after;
    } cases[] = {
        {"a band from empty space", NSMakePoint(5, 5), {0, 1}},
        {"a press on a photo", NSPoint{}, {2}},
    };
    cases[1].from = centreOf(2);
    for (const Case &c : cases) {
        select({});
        drag(c.from, {c.from.x == 5 ? centreOf(1) : NSMakePoint(c.from.x + 3, c.from.y + 3)}, 0, /*lose=*/true);
        expectSelection(c.after, c.what);
        EXPECT_FALSE(grid->mDragSelectActive) << c.what;
        EXPECT_FALSE(grid->mDragStartedInternal) << c.what;
    }
    // A triangle held while the release is lost.
    byEvents();
    ASSERT_GT(grid->msDiclosureWidth, 0);
    const Key first = grid->msPhotos[0].key;
    drag(triangleOf(0), {triangleOf(0)}, 0, /*lose=*/true);
    EXPECT_FALSE(album->isRollOpenForKey(first)) << "released (unseen) inside the triangle: the event closes";
    EXPECT_EQ(grid->msPhotos[0].state & kViewStateTrianglePressed, 0);
}

TEST_F(MouseTrackingTest, APressOnAPhotoNeverStartsABand) {
    select({});
    NSPasteboard::pasteboardWithName(NSDragPboard)->declareTypes(NSArray::array(), nullptr);
    // From photo 2 across photo 3: no band; leaving the photo ends tracking
    // and drags the selection (the board names the pressed photo).
    drag(centreOf(2), {NSMakePoint(centreOf(2).x + 5, centreOf(2).y), centreOf(3)});
    expectSelection({2}, "only the pressed photo");
    EXPECT_TRUE(NSEqualRects(grid->mDragSelectionRect, NSZeroRect));
    EXPECT_EQ(grid->selectionAnchor(), 2u);
    Ref<KeyMgr> dragged = KRKeyMgrFromPasteboard(NSPasteboard::pasteboardWithName(NSDragPboard).get(), KRKeyMgrPboardType);
    ASSERT_TRUE(dragged);
    EXPECT_EQ(dragged->keys(), std::vector<Key>{grid->msPhotos[2].photo->key()});
}

// Hover over a stack of the library: photos 3 and 4 of the first row stacked
// straight in the library and opened, the grid drawn once so that its own
// drawing frames the stack. Its frame is the hull of the two cells' boxes
// inset by 4 points, so it also covers the gap between the two cells, where
// no photo is hovered; the hovered rectangle is the stack's toggle button,
// 18 points square at the first image's top-left moved by (-4, -4).
TEST_F(MouseTrackingTest, HoverFollowsThePointerOverPhotosAndStacks) {
    KRPhotoList *members = KRPhotoListNew();
    KRPhotoListAddPhoto(members, grid->msPhotos[2].photo);
    KRPhotoListAddPhoto(members, grid->msPhotos[3].photo);
    db->beginWriteTransaction();
    KRStack *made = db->createStackFromListOfPhotos(members, true);
    const uint32_t stack = made ? made->key() : 0;
    if (stack) album->setStackOpen(true, stack);
    db->endTransaction();
    KRPhotoListDelete(members);
    ASSERT_NE(stack, 0u);
    layOut();
    ASSERT_EQ(grid->cellCount(), 12u);
    ASSERT_EQ(grid->msPhotos[2].stackKey, stack);
    ASSERT_EQ(grid->msPhotos[3].stackKey, stack);
    window->setAcceptsMouseMovedEvents(true);
    ASSERT_TRUE(window->makeFirstResponder(grid.get())) << "moves reach the first responder";
    grid->setNeedsDisplay(true);
    KRVirtualScreen::drain();  // the drawing pass frames the stack
    const NSRect left = grid->msPhotos[2].frameRect, right = grid->msPhotos[3].frameRect;
    ASSERT_FLOAT_EQ(left.origin.y, right.origin.y) << "in one row";
    ASSERT_LT(NSMaxX(left), right.origin.x) << "with a gap between them";
    const NSPoint image = grid->msPhotos[2].imageRect.origin;
    const NSRect toggle = NSMakeRect(image.x - 4, image.y - 4, 18, 18);
    const NSPoint gap = NSMakePoint((NSMaxX(left) + right.origin.x) / 2, NSMidY(left));
    struct Step {
        NSPoint at;
        uint32_t hover;
        uint32_t stack;
    } steps[] = {
        {centreOf(3), 3, stack},
        {centreOf(1), 1, 0},
        {gap, kNoCell, stack},
        {centreOf(2), 2, stack},
        {emptySpace(), kNoCell, 0},
        {NSMakePoint(-50, -50), kNoCell, 0},  // outside the window's grid
    };
    for (const Step &s : steps) {
        screen->mouseMove(onScreen(s.at));
        KRVirtualScreen::drain();
        EXPECT_EQ(grid->mHoverImageIndex, s.hover) << s.at.x << "," << s.at.y;
        EXPECT_EQ(grid->mHoveringStackKey, s.stack) << s.at.x << "," << s.at.y;
        if (!s.stack) continue;
        const NSRect r = grid->mHoveringStackRect;
        EXPECT_NEAR(r.origin.x, toggle.origin.x, 0.01);
        EXPECT_NEAR(r.origin.y, toggle.origin.y, 0.01);
        EXPECT_NEAR(r.size.width, toggle.size.width, 0.01);
        EXPECT_NEAR(r.size.height, toggle.size.height, 0.01);
    }
}

TEST_F(MouseTrackingTest, TheCellUnderThePointerForGestures) {
    EXPECT_EQ(grid->indexOfPhotoUnderMouse(centreOf(6)), 6u);
    EXPECT_EQ(grid->indexOfPhotoUnderMouse(emptySpace()), kNoCell);
    EXPECT_EQ(grid->indexOfPhotoUnderMouse(NSMakePoint(-10, -10)), kNoCell);
}

TEST_F(MouseTrackingTest, DateHeaderClicksSelectTheirGroupAndDoubleClicksToggleThem) {
    db->beginWriteTransaction();
    album->setGroup(0x1);  // shows the library: date rows apply
    album->setSortOrder(1);
    album->setSortDirection(0);
    db->endTransaction();
    grid->mgViewState |= kPVShowDates;
    layOut();
    // 2007, June, then a day header before each photo (1 to 12 June).
    ASSERT_EQ(grid->cellCount(), 26u);
    ASSERT_EQ(grid->msPhotos[0].kind, kViewStructYear);
    ASSERT_EQ(grid->msPhotos[2].kind, kViewStructDay);
    const NSRect day1 = grid->msPhotos[2].imageRect;
    const NSPoint onDay1 = NSMakePoint(NSMaxX(day1) - 40, NSMidY(day1));
    const bool wasOpen = grid->msPhotos[2].state & kViewStateOpen;
    EXPECT_TRUE(wasOpen) << "a date header is open until it is closed";

    select({});
    click(onDay1);
    if (wasOpen)
        expectSelection({2, 3}, "an open day header selects its photo with it");
    else
        expectSelection({2}, "a closed day header selects itself");

    // A double click toggles the header once (its first click does not);
    // the album keeps the state.
    select({});
    doubleClick(onDay1);
    EXPECT_FALSE(grid->msPhotos[2].state & kViewStateOpen) << "closed by the second click";
    EXPECT_FALSE(album->isYearOpen(2007, 6, 1)) << "stored in the album";
    layOut();
    EXPECT_FALSE(grid->msPhotos[2].state & kViewStateOpen) << "and read back by the reset";
    click(onDay1, 0, 2);
    EXPECT_TRUE(grid->msPhotos[2].state & kViewStateOpen) << "another count of 2 opens it again";
    EXPECT_TRUE(album->isYearOpen(2007, 6, 1));
}

TEST_F(MouseTrackingTest, TheYearHeaderSelectsEveryPhotoOfTheYear) {
    db->beginWriteTransaction();
    album->setGroup(0x1);
    album->setSortOrder(1);
    album->setSortDirection(0);
    db->endTransaction();
    grid->mgViewState |= kPVShowDates;
    layOut();
    ASSERT_EQ(grid->cellCount(), 26u);
    ASSERT_TRUE(grid->msPhotos[0].state & kViewStateOpen) << "the year starts open";
    select({2, 4});
    const NSRect year = grid->msPhotos[0].imageRect;
    click(NSMakePoint(NSMaxX(year) - 40, NSMidY(year)));
    // The year header and the twelve photos (odd cells); the month and day
    // headers under it are not photos and are left out.
    std::set<uint32_t> want{0};
    for (uint32_t i = 3; i < 26; i += 2) want.insert(i);
    expectSelection(want, "the year with its photos");
}

TEST_F(MouseTrackingTest, ABandOverAnEventHeaderTakesTheEventsPhotos) {
    byEvents();
    const float rowOne = float(NSMidY(grid->msPhotos[1].imageRect));
    select({9});
    // From the margin beside the first row of photos up over the header.
    drag(NSMakePoint(5, rowOne), {NSMakePoint(6, rowOne - 1), NSMakePoint(300, 5)});
    expectSelection({0, 1, 2, 3, 4, 5, 6}, "the header, and through it all its photos");
}

TEST_F(MouseTrackingTest, ABandPastTheBottomScrollsByTheOvershoot) {
    db->beginWriteTransaction();
    album->setGroup(0x1);
    album->setSortOrder(1);
    album->setSortDirection(0);
    db->endTransaction();
    grid->mgViewState |= kPVShowDates;
    layOut();
    ASSERT_GT(grid->frame().size.height, 700) << "more than a screen of rows";
    ASSERT_FLOAT_EQ(grid->visibleRect().origin.y, 0);
    // From the margin beside the first photo (empty space), released 50
    // points below the visible bottom (600): the view moves down by 50.
    const float besideFirst = float(NSMidY(grid->msPhotos[3].imageRect));
    ASSERT_LT(besideFirst, 550);
    drag(NSMakePoint(5, besideFirst), {NSMakePoint(6, besideFirst + 1), NSMakePoint(6, 650)});
    EXPECT_FLOAT_EQ(grid->visibleRect().origin.y, 50);
    // Above the top (now 50): to the pointer's height.
    drag(NSMakePoint(5, besideFirst), {NSMakePoint(6, besideFirst + 1), NSMakePoint(6, 30)});
    EXPECT_FLOAT_EQ(grid->visibleRect().origin.y, 30);
}

namespace {
// A backdrop that asks for the text cursor over all of itself.
class TextCursorBackdrop : public NSView {
public:
    using NSView::NSView;
    void resetCursorRects() override { addCursorRect(bounds(), NSCursor::IBeamCursor()); }
};
}  // namespace

TEST_F(MouseTrackingTest, TheArrowShowsOverTheVisibleGrid) {
    auto backdrop = makeRef<TextCursorBackdrop>(NSMakeRect(0, 0, 1000, 600));
    scroll->removeFromSuperview();
    backdrop->addSubview(scroll);
    window->setContentView(backdrop);
    window->setAcceptsMouseMovedEvents(true);
    window->invalidateCursorRectsForView(grid.get());
    // Over the grid the grid's arrow is in front of the backdrop's text cursor.
    screen->mouseMove(onScreen(centreOf(2)));
    KRVirtualScreen::drain();
    EXPECT_EQ(NSCursor::currentCursor(), NSCursor::arrowCursor());
    // The backdrop alone asks for the text cursor (the check sees a difference).
    scroll->setHidden(true);
    window->invalidateCursorRectsForView(backdrop.get());
    screen->mouseMove(onScreen(centreOf(3)));
    KRVirtualScreen::drain();
    EXPECT_EQ(NSCursor::currentCursor(), NSCursor::IBeamCursor());
}

TEST_F(MouseTrackingTest, HoverFollowsTheGridWhenItScrollsUnderAStillPointer) {
    db->beginWriteTransaction();
    album->setGroup(0x1);
    album->setSortOrder(1);
    album->setSortDirection(0);
    db->endTransaction();
    grid->mgViewState |= kPVShowDates;
    layOut();
    ASSERT_GT(grid->frame().size.height, 900);
    window->setAcceptsMouseMovedEvents(true);
    ASSERT_TRUE(window->makeFirstResponder(grid.get()));
    // The pointer rests over the first photo's cell.
    const NSPoint rest = centreOf(3);
    screen->mouseMove(onScreen(rest));
    KRVirtualScreen::drain();
    ASSERT_EQ(grid->mHoverImageIndex, 3u);
    // The grid scrolls by 300 points; the same screen point now lies 300
    // points further down the grid.
    grid->scrollPoint(NSMakePoint(0, 300));
    const NSPoint under = NSMakePoint(rest.x, rest.y + 300);
    uint32_t expected = kNoCell;
    for (uint32_t i = 0; i < grid->cellCount(); ++i)
        if (NSMouseInRect(under, grid->msPhotos[i].frameRect, true)) expected = i;
    ASSERT_NE(expected, kNoCell);
    EXPECT_NE(expected, 3u);
    EXPECT_EQ(grid->mHoverImageIndex, expected) << "the hover is brought up to date by the scroll";
}

TEST_F(MouseTrackingTest, ARightMouseDownFromTheContextMenuRunsTheFirstPassOnly) {
    // As the context menu sends it: no release follows, and none is waited for.
    struct Case {
        const char *what;
        int cell;
        std::set<uint32_t> before, after;
    } cases[] = {
        {"an unselected photo becomes the selection", 4, {1, 2}, {4}},
        {"a selected photo keeps the selection", 2, {1, 2}, {1, 2}},
        {"empty space clears it", kEmpty, {1, 2}, {}},
    };
    for (const Case &c : cases) {
        select({});
        for (uint32_t i : c.before) {
            grid->msPhotos.at(i).state |= kViewStateSelected;
            grid->currentSelection()->add(i);
        }
        const NSPoint base = grid->convertPointToView(target(c.cell), nullptr);
        Ref<NSEvent> down = NSEvent::mouseEventWithType(NSRightMouseDown, base, 0, 0, window->windowNumber(), nullptr,
                                                        0, 1, 1);
        {
            Watchdog dog("a right mouse-down");
            grid->mouseDown(down.get());
        }
        expectSelection(c.after, c.what);
        EXPECT_FALSE(grid->mDragSelectActive) << c.what;
        EXPECT_TRUE(log.empty()) << c.what;
    }
}

// A plain click on a photo's title opens the title editor over that photo;
// a click elsewhere closes it again.
TEST_F(MouseTrackingTest, AClickOnATitleOpensItsEditorAndAClickElsewhereClosesIt) {
    grid->setCaptionsVisible(true, true);
    layOut();
    grid->setMetaRectsForImageAtIndex(2);
    const NSRect caption = grid->msPhotos[2].captionRect;
    ASSERT_GT(caption.size.height, 0) << "titles are shown";
    click(NSMakePoint(NSMidX(caption), NSMidY(caption)));
    ASSERT_NE(grid->inlineEditor(), nullptr);
    EXPECT_EQ(grid->mInlineEditPhoto, grid->msPhotos[2].photo);
    expectSelection({2}, "the titled photo");
    click(centreOf(4));
    EXPECT_EQ(grid->inlineEditor(), nullptr);
    expectSelection({4}, "the other photo");
}
