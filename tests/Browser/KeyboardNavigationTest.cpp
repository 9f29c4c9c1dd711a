// Moving the grid's selection with the keyboard, laid out by hand: 330
// points wide, rows of three 90-point cells at x 5, 115 and 225 (centres 50,
// 160 and 270), a visible height of 200.
//
//   row  top  bottom  cells
//   0      0   100    0 1 2
//   1    100   130    3 (closed year header)
//   2    130   230    4 5 6
//   3    230   330    7 8
//   4    330   360    9 (open year header)
//   5    360   460    10 (laid out nowhere: a closed stack's member) 11
//
// Then the events of a sample library (a closed event's photos are laid out
// nowhere), the key equivalents, and on the virtual screen injected keys,
// the focus and the jog shuttle.
#include "tests/Browser/PhotoViewerTestSupport.h"
#include "tests/Browser/SelectionTestSupport.h"

#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include "Browser/grid/RenderCache.h"
#include "Import/ImportAlbum.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"

#include <cmath>
#include <memory>

using namespace pvtest;

namespace {

using Cells = std::vector<uint32_t>;

void placeCells(PhotoViewer *grid) {
    struct Place { uint16_t kind; uint16_t state; NSRect rect; };
    const Place places[] = {
        {kViewStructPhoto, 0, {{5, 10}, {90, 80}}},    {kViewStructPhoto, 0, {{115, 10}, {90, 80}}},
        {kViewStructPhoto, 0, {{225, 10}, {90, 80}}},  {kViewStructYear, 0, {{0, 100}, {330, 30}}},
        {kViewStructPhoto, 0, {{5, 140}, {90, 80}}},   {kViewStructPhoto, 0, {{115, 140}, {90, 80}}},
        {kViewStructPhoto, 0, {{225, 140}, {90, 80}}}, {kViewStructPhoto, 0, {{5, 240}, {90, 80}}},
        {kViewStructPhoto, 0, {{115, 240}, {90, 80}}}, {kViewStructYear, kViewStateOpen, {{0, 330}, {330, 30}}},
        {kViewStructPhoto, 0, {{kOffPage, kOffPage}, {-100, -100}}},
        {kViewStructPhoto, 0, {{115, 370}, {90, 80}}},
    };
    grid->msPhotos.clear();
    for (const Place &p : places) {
        ViewStruct cell;
        cell.kind = p.kind;
        cell.state = p.state;
        cell.imageRect = cell.frameRect = p.rect;
        grid->msPhotos.push_back(cell);
    }
    grid->msCellCount = uint32_t(grid->msPhotos.size());
    grid->mRowBreaks = {{0.f, 0u}, {100.f, 3u}, {130.f, 4u}, {230.f, 7u}, {330.f, 9u}, {360.f, 10u}, {460.f, 11u}};
}

class KeyboardNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<GridInScroll>(330, 200);
        grid = view->grid.get();
        grid->setFrame(NSMakeRect(0, 0, 330, 460));
        placeCells(grid);
        grid->mThumbWidth = grid->mThumbHeight = 90;
        grid->mUseScrollAnimation = false;
        grid->setArchiveController(&controller);
        grid->clearSelection();
    }
    void TearDown() override {
        grid->setArchiveController(nullptr);
        view.reset();
    }
    // Headers too, as a click or a key would leave them.
    void select(Cells cells) {
        grid->clearSelection();
        for (uint32_t i : cells) {
            grid->msPhotos.at(i).state |= kViewStateSelected;
            grid->currentSelection()->add(i);
        }
    }
    Cells selected() {
        Cells out;
        for (uint32_t i : grid->currentSelection()->values()) out.push_back(i);
        return out;
    }
    float top() const { return grid->visibleRect().origin.y; }

    seltest::CountingController controller;
    std::unique_ptr<GridInScroll> view;
    PhotoViewer *grid = nullptr;
};

struct MoveCase {
    Cells before;
    bool forward;
    Cells after;
};

}  // namespace

TEST_F(KeyboardNavigationTest, NextAndPreviousStopOnShownCellsAndClosedHeaders) {
    const MoveCase cases[] = {
        {{0}, true, {1}},
        {{2}, true, {3}},       // a closed header is a stop
        {{3}, true, {4}},
        {{8}, true, {11}},      // past the open header and the cell laid out nowhere
        {{11}, false, {8}},
        {{4}, false, {3}},
        {{1, 5}, true, {6}},    // from the far end of the selection
        {{1, 5}, false, {0}},
        {{11}, true, {11}},     // past the end: kept
        {{0}, false, {0}},
    };
    for (const MoveCase &c : cases) {
        select(c.before);
        const int told = controller.selectionChangedCount;
        if (c.forward) grid->nextImage();
        else grid->previousImage();
        EXPECT_EQ(selected(), c.after) << "from " << c.before.front() << (c.forward ? " next" : " previous");
        const bool moved = c.after != c.before;
        EXPECT_EQ(controller.selectionChangedCount, told + (moved ? 1 : 0));
        if (moved) {
            EXPECT_EQ(grid->selectionAnchor(), c.after.back());
        }
    }
}

TEST_F(KeyboardNavigationTest, NextWithNothingSelectedDoesNothing) {
    EXPECT_EQ(grid->whatIsNextImage(), nullptr);
    grid->nextImage();
    grid->previousImage();
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(controller.selectionChangedCount, 0);
}

TEST_F(KeyboardNavigationTest, ShiftExtendsFromTheFarEndAndHeadersStayOut) {
    select({4});
    grid->nextPrevImageWithOptions(true, true);
    grid->nextPrevImageWithOptions(true, true);
    EXPECT_EQ(selected(), (Cells{4, 5, 6}));
    EXPECT_EQ(grid->selectionAnchor(), 6u);
    grid->nextPrevImageWithOptions(true, true);  // to the next row's first cell
    EXPECT_EQ(selected(), (Cells{4, 5, 6, 7}));
    select({5, 6});
    grid->nextPrevImageWithOptions(true, false);  // back to cell 4, kept from 6
    EXPECT_EQ(selected(), (Cells{4, 5, 6}));
}

TEST_F(KeyboardNavigationTest, SelectionsHoldingIndexesBeyondTheCellsStopAfterOneWalk) {
    // -1, 2^31 and 2^32-1 in the set: forward is past the end at once;
    // backward starts from the last cell and walks it at most once.
    for (uint32_t bad : {0xffffffffu, 0x80000000u, 0xfffffffeu}) {
        grid->clearSelection();
        grid->currentSelection()->add(bad);
        EXPECT_EQ(grid->whatIsNextImage(), nullptr) << bad;
        grid->nextImage();
        EXPECT_EQ(selected(), (Cells{bad}));
        grid->previousImage();
        EXPECT_EQ(selected(), (Cells{11}));
        grid->currentSelection()->add(bad);
        grid->upDownImageWithOptions(false, true);  // the current cell is not a cell: nothing
        EXPECT_EQ(selected(), (Cells{11, bad}));
        grid->ensureImageIsVisibleMovingUp(bad);
        grid->ensureImageIsVisibleMovingDown(bad);
    }
    grid->clearSelection();
}

TEST_F(KeyboardNavigationTest, UpAndDownTakeTheNearestCellOfTheNextRow) {
    struct Case { uint32_t from; bool down; uint32_t to; } cases[] = {
        {5, true, 8},    // centre 160 over 50 and 160
        {6, true, 8},    // 270: 160 is nearer than 50
        {4, true, 7},
        {1, true, 3},    // a header row
        {3, false, 0},   // from a header: x is half a thumbnail (45)
        {4, false, 3},
        {0, false, 0},   // up from the first row: its own nearest cell
        {11, true, 11},  // down from the last row: the same, over the cell laid out nowhere
        {8, true, 9},
    };
    for (const Case &c : cases) {
        select({c.from});
        grid->upDownImageWithOptions(false, c.down);
        EXPECT_EQ(selected(), (Cells{c.to})) << c.from << (c.down ? " down" : " up");
        EXPECT_EQ(grid->selectionAnchor(), c.to);
    }
}

TEST_F(KeyboardNavigationTest, UpAndDownIntoAnEmptySelectionTakeTheFirstOrLastNavigableCell) {
    grid->msPhotos[11].kind = kViewStructYear;
    grid->msPhotos[11].state = kViewStateOpen;  // an open header is not taken
    grid->upDownImageWithOptions(false, false);
    EXPECT_EQ(selected(), (Cells{10}));  // the frame is not asked here
    EXPECT_EQ(controller.selectionChangedCount, 1);
    grid->clearSelection();
    grid->upDownImageWithOptions(false, true);
    EXPECT_EQ(selected(), (Cells{0}));
    EXPECT_EQ(grid->selectionAnchor(), 0u);
}

TEST_F(KeyboardNavigationTest, ShiftDownSelectsTheRangeFromTheFarEnd) {
    select({4});
    grid->upDownImageWithOptions(true, true);
    EXPECT_EQ(selected(), (Cells{4, 5, 6, 7}));
    EXPECT_EQ(grid->selectionAnchor(), 7u);
}

TEST_F(KeyboardNavigationTest, MovesBringTheTargetsRowIntoView) {
    select({5});
    grid->upDownImageWithOptions(false, true);  // row 3 (230-330) becomes the bottom row
    EXPECT_EQ(top(), 130);
    grid->nextImage();  // cell 11, row 5 (360-460)
    EXPECT_EQ(top(), 260);
    grid->previousImage();  // cell 8, row 3: becomes the top row
    EXPECT_EQ(top(), 230);
    select({1});
    grid->upDownImageWithOptions(false, false);  // up from the first row keeps cell 1, its row on top
    EXPECT_EQ(top(), 0);
}

TEST_F(KeyboardNavigationTest, EnsuringACellIsVisibleScrollsToItsRowTop) {
    grid->ensureImageIsVisible(7);
    EXPECT_EQ(top(), 230);
    grid->ensureImageIsVisible(8);  // in view: no move
    EXPECT_EQ(top(), 230);
    grid->ensureImageIsVisible(0x80000000u);  // beyond the cells: cell 0
    EXPECT_EQ(top(), 0);
    grid->scrollPoint(NSMakePoint(0, 100));
    grid->msCellCount = 0;
    grid->ensureImageIsVisible(3);
    EXPECT_EQ(top(), 0);
}

TEST_F(KeyboardNavigationTest, KeepingTheSelectionInViewAlsoShowsTheHeaderAboveIt) {
    select({8});
    grid->_scrollSelectionIntoView();
    EXPECT_EQ(top(), 100);  // cell 8's row at 230, then header 3 at 100 within a screen above it
    // Shown by its central half, with the header above it (9) in view too: left alone.
    select({11});
    grid->scrollPoint(NSMakePoint(0, 260));
    grid->_scrollSelectionIntoView();
    EXPECT_EQ(top(), 260);
}

TEST_F(KeyboardNavigationTest, TheCellMostUnderAPoint) {
    struct Case { NSPoint p; uint32_t cell; bool left; float top, bottom; uint32_t first, last; } cases[] = {
        {{150, 180}, 5, true, 130, 230, 4, 6},
        {{200, 180}, 5, false, 130, 230, 4, 6},
        {{0, 50}, 0, true, 0, 100, 0, 2},
        {{300, 400}, 11, false, 360, 460, 10, 11},   // the last cell joins its row under the point
        {{300, 455}, kNoCell, true, 360, 460, 10, 10},  // below it: only the cell laid out nowhere
    };
    for (const Case &c : cases) {
        bool left = !c.left;
        float t = -1, b = -1;
        uint32_t first = 99, last = 99;
        EXPECT_EQ(grid->imageMostUnderPoint(c.p, &left, &t, &b, &first, &last), c.cell) << c.p.x << "," << c.p.y;
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(t, c.top);
        EXPECT_EQ(b, c.bottom);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
    grid->msCellCount = 0;
    bool left = false;
    EXPECT_EQ(grid->imageMostUnderPoint(NSMakePoint(10, 10), &left, nullptr, nullptr, nullptr, nullptr), kNoCell);
    EXPECT_TRUE(left);
}

TEST_F(KeyboardNavigationTest, CommandFKeyEquivalents) {
    auto key = [](const char *c, unsigned long flags) {
        return NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, flags, 0, 0, nullptr, pvtest::ns(c), pvtest::ns(c), false, 3);
    };
    EXPECT_TRUE(grid->performKeyEquivalent(key("f", NSCommandKeyMask).get()));
    EXPECT_EQ(controller.findCount, 1);
    EXPECT_TRUE(controller.validated.empty());
    controller.valid = false;  // command-shift-F disabled: consumed, nothing done
    EXPECT_TRUE(grid->performKeyEquivalent(key("F", NSCommandKeyMask | NSShiftKeyMask).get()));
    EXPECT_EQ(controller.validated, (std::vector<std::string>{"toggleShowFilmRolls:"}));
    EXPECT_TRUE(controller.performed.empty());
    controller.valid = true;
    EXPECT_TRUE(grid->performKeyEquivalent(key("f", NSCommandKeyMask | NSAlternateKeyMask).get()));
    EXPECT_TRUE(grid->performKeyEquivalent(key("F", NSCommandKeyMask | NSShiftKeyMask).get()));
    EXPECT_EQ(controller.performed, (std::vector<std::string>{"editImageFullScreen:", "toggleShowFilmRolls:"}));
    EXPECT_FALSE(grid->performKeyEquivalent(key("g", NSCommandKeyMask).get()));  // the platform's
    EXPECT_FALSE(grid->performKeyEquivalent(key("f", 0).get()));
    EXPECT_EQ(controller.findCount, 1);
}

TEST_F(KeyboardNavigationTest, KeyUpEndsTheLineScrollMark) {
    grid->mInLinePageScroll = true;
    grid->keyUp(nullptr);
    EXPECT_FALSE(grid->mInLinePageScroll);
    EXPECT_TRUE(grid->acceptsFirstResponder());
    EXPECT_TRUE(grid->needsPanelToBecomeKey());
    EXPECT_FALSE(grid->acceptsFirstMouse(nullptr));
}

// ---- Events of a sample library

namespace {

class EventNavigationTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(12);
        if (HasFatalFailure()) return;
        view = std::make_unique<GridInScroll>(1000, 600);
        grid = view->grid.get();
        db->beginWriteTransaction();
        album = Album::initWithDB(db, 500001, false);
        album->addWithArray(photos);
        album->sortBy(1, 0, 1, false);
        album->setShowRolls(true);
        album->setRollOpen(false, Key(14));
        db->endTransaction();
        grid->mCurrentAlbum = album;
        grid->setIgnoreApplicationCurrentAlbum(true);
        grid->mThumbWidth = grid->mThumbHeight = 180;
        grid->mgViewState |= kPVAlignToGrid | kPVShowRolls;
        grid->mUseScrollAnimation = false;
        grid->resetAlbum();
        ASSERT_EQ(grid->cellCount(), 14u);  // header 13, photos 1-6, header 14, photos 7-12
    }
    void TearDown() override {
        view.reset();
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
    }
    void select(uint32_t i) {
        grid->clearSelection();
        grid->selectFromIndex(i, i, false);
    }
    uint32_t only() {
        return grid->_selectionCount() == 1 ? *grid->currentSelection()->values().begin() : kNoCell;
    }
    std::unique_ptr<GridInScroll> view;
    PhotoViewer *grid = nullptr;
    Ref<Album> album;
};

}  // namespace

TEST_F(EventNavigationTest, NextStopsOnAClosedEventAndPassesOpenOnes) {
    ASSERT_LT(view->image(8).origin.x, 0);  // the closed event's photos are laid out nowhere
    select(6);
    KRPhotoInfo *ahead = grid->whatIsNextImage();  // the closed header's first photo
    ASSERT_NE(ahead, nullptr);
    EXPECT_EQ(ahead->key(), 7u);
    EXPECT_EQ(only(), 6u);  // asking moves nothing
    grid->nextImage();
    EXPECT_EQ(only(), 7u);
    grid->nextImage();  // nothing shown after it
    EXPECT_EQ(only(), 7u);
    EXPECT_EQ(grid->whatIsNextImage(), nullptr);
    select(1);
    grid->previousImage();  // the open header before it is passed, then the start
    EXPECT_EQ(only(), 1u);
    KRPhotoInfo *back = nullptr;
    select(7);
    back = grid->whatIsPrevImage();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->key(), 6u);
}

TEST_F(EventNavigationTest, UpAndDownWithNothingSelectedSkipPhotosOfClosedEvents) {
    grid->clearSelection();
    grid->upDownImageWithOptions(false, false);  // from the last cell: the closed header
    EXPECT_EQ(only(), 7u);
    grid->clearSelection();
    grid->upDownImageWithOptions(false, true);  // from the top: the first photo (header 13 is open)
    EXPECT_EQ(only(), 1u);
}

namespace {

// A key typed on the grid: the cells selected, the key's text and its
// modifiers, and whether the photos open for editing.
struct ReturnCase {
    Cells selected;
    const char *key;
    unsigned long flags;
    bool edits;
};

const ReturnCase kReturnCases[] = {
    {{1}, "\r", 0, true},                       // Return on a photo
    {{1}, "\x03", 0, true},                     // Enter
    {{2, 5}, "\r", 0, true},                    // several photos
    {{0, 1}, "\r", 0, true},                    // an event header with a photo
    {{7}, "\r", 0, false},                      // a closed event's header alone
    {{}, "\r", 0, false},                       // nothing selected
    {{1}, "\r", NSShiftKeyMask, false},         // with a modifier key
    {{1}, "\r", NSControlKeyMask, false},
    {{1}, "\r", NSAlternateKeyMask, false},
    {{1}, "\r", NSCommandKeyMask, false},
    {{1}, "\x03", NSAlternateKeyMask, false},
    {{1}, " ", 0, false},                       // other keys
    {{1}, "e", 0, false},
    {{1}, "\n", 0, false},
};

}  // namespace

TEST_F(EventNavigationTest, ReturnOrEnterOpensTheSelectedPhotosForEditing) {
    seltest::CountingController controller;
    grid->setArchiveController(&controller);
    auto typed = [](const char *key, unsigned long flags) {
        return NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, flags, 0, 0, nullptr, pvtest::ns(key), pvtest::ns(key),
                                         false, 36);
    };
    for (const ReturnCase &c : kReturnCases) {
        SCOPED_TRACE(::testing::Message() << "key " << int(c.key[0]) << " flags " << c.flags << " cells "
                                          << c.selected.size());
        grid->clearSelection();
        for (uint32_t i : c.selected) {
            grid->msPhotos.at(i).state |= kViewStateSelected;
            grid->currentSelection()->add(i);
        }
        controller.performed.clear();
        grid->keyDown(typed(c.key, c.flags).get());
        EXPECT_EQ(controller.performed, c.edits ? std::vector<std::string>{"editImageUsingPreference:"}
                                                : std::vector<std::string>{});
        EXPECT_EQ(grid->_selectionCount(), c.selected.size()) << "the key leaves the selection";
    }
    // An import album's photos are not the library's yet: Return opens nothing.
    select(1);
    controller.performed.clear();
    grid->mCurrentAlbum = makeRef<ImportAlbum>();
    grid->keyDown(typed("\r", 0).get());
    EXPECT_TRUE(controller.performed.empty());
    grid->mCurrentAlbum = album;
    grid->keyDown(nullptr);
    EXPECT_TRUE(controller.performed.empty());
    grid->setArchiveController(nullptr);
}

// ---- On the virtual screen

namespace {

class GridOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.begin("grid-keys", NSMakeSize(1280, 800)));
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 330, 200), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 330, 200));
        window->contentView()->addSubview(scroll);
        grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, 330, 460));
        scroll->setDocumentView(grid);
        grid->setFrame(NSMakeRect(0, 0, 330, 460));
        placeCells(grid.get());
        grid->mThumbWidth = grid->mThumbHeight = 90;
        grid->mUseScrollAnimation = false;
        grid->setArchiveController(&controller);
        grid->clearSelection();
        window->makeKeyAndOrderFront(nullptr);
        window->makeFirstResponder(grid.get());
        KRVirtualScreen::drain();
    }
    void TearDown() override {
        for (Ref<NSTimer> &t : timers) t->invalidate();
        grid->setArchiveController(nullptr);
        scroll->setDocumentView(nullptr);
        grid = nullptr;
        scroll = nullptr;
        window->close();
        window = nullptr;
        session.finish(nullptr);
    }
    // A timer of the tracking loop's mode, `after` seconds on.
    void inTracking(NSTimeInterval after, std::function<void()> work) {
        Ref<NSTimer> t = NSTimer::timerWithTimeInterval(after, false, [work](NSTimer *) { work(); });
        NSRunLoop::mainRunLoop()->addTimer(t.get(), NSEventTrackingRunLoopMode);
        timers.push_back(t);
    }
    // From `top`, holds the button at the grid's centre, moves the pointer
    // `dy` points (upward positive) and runs the shuttle until the release
    // comes at `releaseAfter` seconds; answers the scroll position at the end.
    float jog(CGFloat dy, float top, NSTimeInterval releaseAfter) {
        grid->scrollPoint(NSMakePoint(0, top));
        const NSPoint start = KRVirtualScreen::screenCenterOfView(scroll.get());
        session.screen->mouseDown(start);
        Ref<NSEvent> down = NSApplication::sharedApplication()->nextEventMatchingMask(
            NSLeftMouseDownMask, clock.now(), NSEventTrackingRunLoopMode, true);
        EXPECT_TRUE(down);
        if (!down) return -1;
        const NSPoint held = NSMakePoint(start.x, start.y + dy);
        session.screen->mouseMove(held, true);
        inTracking(releaseAfter, [this, held] { session.screen->mouseUp(held); });
        inTracking(30, [this] { session.screen->loseMouseUp(); });  // the test's own deadline
        grid->jogShuttle(down.get());
        for (Ref<NSTimer> &t : timers) t->invalidate();
        timers.clear();
        KRVirtualScreen::drain();
        return grid->visibleRect().origin.y;
    }

    fixtures::VirtualScreenSession session;
    KRScopedFakeClock clock;
    seltest::CountingController controller;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<PhotoViewer> grid;
    std::vector<Ref<NSTimer>> timers;
};

}  // namespace

TEST_F(GridOnScreenTest, CommandFTypedReachesTheWindowControllerAndOtherKeysAreSwallowed) {
    session.screen->key("f", 3, NSCommandKeyMask);
    KRVirtualScreen::drain();
    EXPECT_EQ(controller.findCount, 1);
    session.screen->key("F", 3, NSCommandKeyMask | NSShiftKeyMask);
    session.screen->key("f", 3, NSCommandKeyMask | NSAlternateKeyMask);
    KRVirtualScreen::drain();
    EXPECT_EQ(controller.performed, (std::vector<std::string>{"toggleShowFilmRolls:", "editImageFullScreen:"}));
    EXPECT_EQ(controller.findCount, 1);
    grid->mInLinePageScroll = true;
    session.screen->key("a", 0);
    KRVirtualScreen::drain();
    EXPECT_EQ(session.screen->beepCount(), 0u);  // nobody was left to answer "a"
    EXPECT_FALSE(grid->mInLinePageScroll);      // cleared by the key's release
    EXPECT_EQ(window->firstResponder(), grid.get());
}

// The arrow keys typed on the screen step the selection over the layout at the
// top of the file; Shift extends it, Command or Option leave it alone.
TEST_F(GridOnScreenTest, ArrowKeysTypedStepTheSelectionAndShiftExtendsIt) {
    const std::string left = "\xEF\x9C\x82", right = "\xEF\x9C\x83", up = "\xEF\x9C\x80", down = "\xEF\x9C\x81";
    struct Case {
        Cells before;
        std::string key;
        unsigned short code;
        unsigned long flags;
        Cells after;
    } cases[] = {
        {{4}, right, 124, 0, {5}},
        {{5}, down, 125, 0, {8}},               // centre 160 over 50 and 160
        {{8}, left, 123, 0, {7}},
        {{7}, up, 126, 0, {4}},                 // centre 50 over 50, 160 and 270
        {{2}, right, 124, 0, {3}},              // a closed header is a stop
        {{4}, right, 124, NSShiftKeyMask, {4, 5}},
        {{5}, down, 125, NSShiftKeyMask, {5, 6, 7, 8}},
        {{4}, right, 124, NSAlternateKeyMask, {4}},
        {{4}, down, 125, NSControlKeyMask, {4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " flags " << c.flags << " from " << c.before[0]);
        grid->clearSelection();
        for (uint32_t i : c.before) {
            grid->msPhotos.at(i).state |= kViewStateSelected;
            grid->currentSelection()->add(i);
        }
        session.screen->key(c.key, c.code, c.flags);
        KRVirtualScreen::drain();
        Cells now;
        for (uint32_t i : grid->currentSelection()->values()) now.push_back(i);
        EXPECT_EQ(now, c.after);
    }
    EXPECT_EQ(window->firstResponder(), grid.get());
}

TEST_F(GridOnScreenTest, InstallingASelectionTakesTheFocusUnlessAnEditorHasIt) {
    auto editor = makeRef<NSTextView>(NSMakeRect(0, 0, 50, 20));
    window->contentView()->addSubview(editor);
    window->makeFirstResponder(editor.get());
    ASSERT_EQ(window->firstResponder(), editor.get());
    grid->installSelection(nullptr);
    EXPECT_EQ(window->firstResponder(), editor.get());
    window->makeFirstResponder(nullptr);
    grid->installSelection(nullptr);
    EXPECT_EQ(window->firstResponder(), grid.get());
    editor->removeFromSuperview();
}

TEST_F(GridOnScreenTest, GainingAndLosingTheFocusDropsTheSelectedRenderings) {
    grid->createRenderCache();
    // Cells without photos have nothing cached; the answer and the redraw
    // marks of the selected cells in view are what show.
    grid->selectFromIndex(1, 1, false);
    KRVirtualScreen::drain();
    EXPECT_TRUE(grid->resignFirstResponder());
    EXPECT_TRUE(NSContainsRect(grid->invalidRect(), NSInsetRect(grid->msPhotos[1].frameRect, -2, -2)));
    KRVirtualScreen::drain();
    EXPECT_TRUE(grid->becomeFirstResponder());
    EXPECT_TRUE(NSContainsRect(grid->invalidRect(), NSInsetRect(grid->msPhotos[1].frameRect, -2, -2)));
}

TEST_F(GridOnScreenTest, JogShuttleScrollsAThumbnailHeightAStepAfterTheDistance) {
    // Steps at 0, 0.25, 0.5 s ... until the release.
    struct Case { CGFloat dy; float from; double release; float top; } cases[] = {
        {90, 200, 0.4, 20},    // 90 above the click: up one height (90) at 0 and 0.25 s
        {120, 200, 0.6, 200},  // exactly 120 away: still
        {40, 200, 0.6, 200},   // within 60: still
        {-90, 0, 0.4, 180},    // below: down one height a step
        {150, 200, 0.1, 20},   // beyond 120: two heights a step
        {-150, 0, 0.1, 180},
    };
    for (const Case &c : cases) EXPECT_EQ(jog(c.dy, c.from, c.release), c.top) << c.dy;
}

TEST_F(GridOnScreenTest, JogShuttleEndsWhenTheButtonIsFoundUpWithoutARelease) {
    grid->scrollPoint(NSMakePoint(0, 200));
    const NSPoint start = KRVirtualScreen::screenCenterOfView(scroll.get());
    session.screen->mouseDown(start);
    Ref<NSEvent> down = NSApplication::sharedApplication()->nextEventMatchingMask(
        NSLeftMouseDownMask, clock.now(), NSEventTrackingRunLoopMode, true);
    ASSERT_TRUE(down);
    session.screen->mouseMove(NSMakePoint(start.x, start.y + 90), true);
    inTracking(0.3, [this] { session.screen->loseMouseUp(); });
    const double began = clock.now();
    grid->jogShuttle(down.get());
    EXPECT_LT(clock.now() - began, 1.0);
    EXPECT_EQ(grid->visibleRect().origin.y, 200 - 2 * 90);  // steps at 0 and 0.25 s
}
