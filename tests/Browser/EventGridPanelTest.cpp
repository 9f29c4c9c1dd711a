// The events grid over a test-made library: its cells in event order, the
// layout's columns, cell and tile rects, and turning a cell over into the
// event panel (selection, hover, list state, the panel's rects, the
// picture), closing it again, and the cases that open nothing; the
// picture window of the selection and its flight to the source list.
#include "Browser/KREventView.h"
#include "Browser/events/KRRecentEventRectSource.h"

#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/model/FakeAlbums.h"

#include "tests/ui/hud/Canvas.h"
#include "tests/ui/hud/FlipTestSupport.h"

#include "model/AlbumInterface.h"
#include "model/KRModelServices.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/Foundation/NSNotification.h"
#include "ui/hud/windows/DisappearingWindow.h"

using namespace fliptest;
using namespace hudtest;

namespace {

class EventGridPanelTest : public PlacesFlipTest {
protected:
    void SetUp() override {
        PlacesFlipTest::SetUp();
        album = makeRef<fixtures::PhotosAlbum>(mStore.get());
        album->mKey = 999038;  // the events album, which the grid takes
        services.album = album.get();
        KRApplicationServices::setShared(&services);
        // The grid in a clip view in a scroll view filling the main window.
        scroll = makeRef<NSView>(NSMakeRect(0, 0, 800, 478));
        auto clip = makeRef<NSView>(NSMakeRect(0, 0, 800, 478));
        main->contentView()->addSubview(scroll);
        scroll->addSubview(clip);
        // Made once the test's own defaults stand: a new grid reads its tile size there.
        grid = makeRef<KREventView>(NSMakeRect(0, 0, 800, 478));
        clip->addSubview(grid);
        makeSolidArt("event-info-BG", 548, 275, argb(255, 30, 30, 30));
        makeSolidArt("event-info-BG-large", 548, 455, argb(255, 40, 40, 40));
    }
    void TearDown() override {
        if (KREventInfo *panel = grid ? grid->eventInfo() : nullptr; panel && panel->window() && panel->window()->isVisible()) {
            panel->close(nullptr);
            EXPECT_TRUE(NSRunLoop::runUntil([&] { return !panel->window()->isVisible(); }, 5));
        }
        grid = nullptr;
        KRApplicationServices::setShared(nullptr);
        for (KRRoll *e : mEvents) {
            mStore->removeRollFromDB(e);
            e->release();
        }
        mEvents.clear();
        PlacesFlipTest::TearDown();
    }
    // An event of the store with photos keyed from `first`, dated by key.
    KRRoll *event(uint32_t key, uint32_t first, int photos) {
        mStore->beginWriteTransaction();
        auto *roll = new KRRoll();
        roll->setKey(key);
        roll->setDatabase(mStore.get());
        mStore->endTransaction();
        for (int i = 0; i < photos; ++i) {
            KRPhotoInfo *p = photo(first + uint32_t(i), 1, 1, false, 1000.0 * (first + uint32_t(i)));
            mStore->beginWriteTransaction();
            roll->KRPhotoList::insertPhoto(p, false, -1, false, false);
            mStore->endTransaction();
            album->photos.push_back(p);
        }
        mStore->beginWriteTransaction();
        mStore->addRollToDB(roll);
        mStore->endTransaction();
        mEvents.push_back(roll);
        return roll;
    }
    void layOut() {
        grid->_getCurrentPhotos();
        grid->setFrame(grid->_calculateLayout(NSMakeRect(0, 0, 800, 0)));
    }
    KRPhotoInfo *photoOf(KRRoll *e, int i) {
        mStore->beginTransaction();
        KRPhotoInfo *p = e->at(i);
        mStore->endTransaction();
        return p;
    }
    void waitForThePanel() {
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return !grid->eventInfo()->isAnimating(); }, 5));
    }

    fixtures::CurrentAlbumServices services;
    Ref<fixtures::PhotosAlbum> album;
    Ref<NSView> scroll;
    Ref<KREventView> grid;
    std::vector<KRRoll *> mEvents;
};

void expectRect(NSRect got, NSRect want, const char *what) {
    EXPECT_TRUE(NSEqualRects(got, want)) << what << ": got " << got.origin.x << "," << got.origin.y << " "
                                         << got.size.width << "x" << got.size.height;
}

}  // namespace

TEST_F(EventGridPanelTest, TheLayoutSplitsTheWidthIntoColumnsOfPaddedTiles) {
    for (uint32_t k = 0; k < 5; ++k) event(10 + k, 100 + 10 * k, 1);
    grid->_getCurrentPhotos();
    EXPECT_EQ(grid->cellCount(), 5);
    // 128-point tiles. Width 800: 4 columns (800 / 164), outset floor(288 / 4 / 2) = 36, cells 200 x 190,
    // no gutter; height: 2 rows of 190 are less than the scroll view's 478.
    expectRect(grid->_calculateLayout(NSMakeRect(0, 0, 800, 10)), NSMakeRect(0, 0, 800, 478), "frame");
    EXPECT_EQ(grid->columns(), 4);
    expectRect(grid->cellRectForIndex(5), NSMakeRect(200, 190, 200, 190), "cell 5");
    expectRect(grid->_photoRectFromCellRect(grid->cellRectForIndex(5)), NSMakeRect(236, 208, 128, 128), "tile 5");
    // Width 700: 4 columns, outset floor(188 / 4 / 2) = 23, cells 174 wide, gutter floor(4 / 2) = 2.
    grid->_calculateLayout(NSMakeRect(0, 0, 700, 10));
    expectRect(grid->cellRectForIndex(3), NSMakeRect(524, 0, 174, 190), "cell 3");
    expectRect(grid->_photoRectFromCellRect(grid->cellRectForIndex(3)), NSMakeRect(547, 18, 128, 128), "tile 3");
    // Width 100: still one column; 5 rows of 190 outgrow the scroll view
    expectRect(grid->_calculateLayout(NSMakeRect(0, 0, 100, 10)), NSMakeRect(0, 0, 100, 950), "narrow");
    EXPECT_EQ(grid->columns(), 1);
}

TEST_F(EventGridPanelTest, CellsFollowTheEventsDatesAndStartAtTheirKeyPhotos) {
    KRRoll *late = event(7, 300, 2);
    KRRoll *early = event(8, 100, 3);
    mStore->beginWriteTransaction();
    early->setKeyPhotoKey(102);
    mStore->endTransaction();
    grid->_getCurrentPhotos();
    ASSERT_EQ(grid->cellCount(), 2);
    EXPECT_EQ(grid->dayForRollWithKey(8)->index, 0);
    EXPECT_EQ(grid->dayForRollWithKey(8)->keyIndex, 2);
    EXPECT_EQ(grid->dayForRollWithKey(8)->count, 3);
    EXPECT_EQ(grid->dayForRollWithKey(7)->index, 1);
    EXPECT_EQ(grid->dayForRollWithKey(99), nullptr);
    (void)late;
}

TEST_F(EventGridPanelTest, TurningACellOverSelectsItAndOpensThePanelCentredOverTheScrollView) {
    event(7, 100, 1);
    KRRoll *middle = event(8, 200, 2);
    event(9, 300, 1);
    layOut();
    grid->animateWindowForPhoto(photoOf(middle, 1));
    KREventInfo *panel = grid->eventInfo();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(grid->eventInfoActive());
    EXPECT_EQ(grid->selection(), std::vector<uint32_t>{8});
    EXPECT_EQ(grid->lastHoverIndex(), 1);
    EXPECT_EQ(panel->currentKey(), 8u);
    EXPECT_EQ(panel->listState(), KRFlipBoth);
    // The tile of cell 1 is (236, 18, 128, 128) in the flipped grid 478 high: its top
    // left is (236, 460) in the window, the rect runs 128 down from there.
    const NSPoint topLeft = main->convertBaseToScreen(NSMakePoint(236, 460));
    expectRect(panel->frontWindow()->frame(), NSMakeRect(topLeft.x, topLeft.y - 128, 128, 128), "start");
    // The panel (548 x 275) centred over the scroll view, then grown to the map form about its centre.
    const NSPoint corner = main->convertBaseToScreen(NSZeroPoint);
    waitForThePanel();
    expectRect(panel->window()->frame(), NSMakeRect(corner.x + 126, corner.y + 101.5 + 137.5 - 227.5, 548, 455), "end");
    NSImage *picture = panel->eventImage()->image().get();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), NSMakeSize(128, 128));
    EXPECT_FALSE(picture->isFlipped());
    panel->close(nullptr);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !panel->window()->isVisible(); }, 5));
    EXPECT_FALSE(grid->eventInfoActive()) << "the panel tells the grid when it closes";
}

TEST_F(EventGridPanelTest, ClosingThePanelDrawsTheGridAgain) {
    KRRoll *only = event(7, 100, 2);
    layOut();
    grid->animateWindowForPhoto(photoOf(only, 0));
    KREventInfo *panel = grid->eventInfo();
    ASSERT_NE(panel, nullptr);
    waitForThePanel();
    grid->setNeedsDisplay(false);
    ASSERT_FALSE(grid->needsDisplay());
    panel->close(nullptr);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !grid->eventInfoActive(); }, 5));
    EXPECT_TRUE(grid->needsDisplay());
}

TEST_F(EventGridPanelTest, TheListStateTellsWhereTheCellStands) {
    KRRoll *first = event(7, 100, 1);
    event(8, 200, 1);
    KRRoll *last = event(9, 300, 1);
    layOut();
    grid->animateWindowForPhoto(photoOf(first, 0));
    EXPECT_EQ(grid->eventInfo()->listState(), KRFlipNextOnly);
    waitForThePanel();
    grid->animateWindowForPhoto(photoOf(last, 0));
    EXPECT_EQ(grid->eventInfo()->listState(), KRFlipPreviousOnly);
    EXPECT_EQ(grid->selection(), std::vector<uint32_t>{9}) << "the one selected cell";
    waitForThePanel();
}

TEST_F(EventGridPanelTest, TheOnlyCellHasNeitherArrow) {
    KRRoll *only = event(7, 100, 1);
    layOut();
    grid->animateWindowForPhoto(photoOf(only, 0));
    EXPECT_EQ(grid->eventInfo()->listState(), KRFlipNeither);
    waitForThePanel();
    EXPECT_FALSE(grid->eventInfo()->prevButton()->isEnabled());
    EXPECT_FALSE(grid->eventInfo()->nextButton()->isEnabled());
}

TEST_F(EventGridPanelTest, APhotoWithoutACellOpensItsEventAsTheFirstCell) {
    event(7, 100, 1);
    event(8, 200, 1);
    layOut();
    KRRoll *hidden = event(9, 300, 1);  // made after the cells: no cell of its own
    grid->animateWindowForPhoto(photoOf(hidden, 0));
    ASSERT_TRUE(grid->eventInfoActive());
    EXPECT_EQ(grid->eventInfo()->currentKey(), 9u);
    EXPECT_EQ(grid->eventInfo()->listState(), KRFlipNextOnly) << "counted as cell 0 of several";
    EXPECT_TRUE(grid->selection().empty());
    waitForThePanel();
}

TEST_F(EventGridPanelTest, WithoutAnEventALibraryOrAWindowNothingOpens) {
    event(7, 100, 1);
    layOut();
    KRPhotoInfo *loose = photo(500, 1, 1);  // its event key names no event
    grid->animateWindowForPhoto(loose);
    EXPECT_FALSE(grid->eventInfoActive());
    EXPECT_EQ(grid->eventInfo()->window(), nullptr);
    grid->animateWindowForPhoto(nullptr);
    EXPECT_FALSE(grid->eventInfoActive());
    auto alone = makeRef<KREventView>(NSMakeRect(0, 0, 100, 100));
    alone->animateWindowForPhoto(photoOf(mEvents[0], 0));
    EXPECT_FALSE(alone->eventInfoActive()) << "a grid in no window";
}

TEST_F(EventGridPanelTest, ThePanelsArrowsStepTheSelectionAndThePanelFollowsTheCell) {
    KRRoll *first = event(7, 100, 1);
    event(8, 200, 2);
    event(9, 300, 1);
    layOut();
    grid->animateWindowForPhoto(photoOf(first, 0));
    KREventInfo *panel = grid->eventInfo();
    waitForThePanel();
    panel->next(nullptr);
    EXPECT_EQ(grid->selection(), std::vector<uint32_t>{8});
    EXPECT_EQ(panel->currentKey(), 8u);
    EXPECT_EQ(panel->listState(), KRFlipBoth);
    // the front window waits over cell 1's tile (236, 18) for the flip back
    const NSPoint topLeft = main->convertBaseToScreen(NSMakePoint(236, 460));
    expectRect(panel->frontWindow()->frame(), NSMakeRect(topLeft.x, topLeft.y - 128, 128, 128), "moved");
    panel->next(nullptr);
    EXPECT_EQ(panel->currentKey(), 9u);
    EXPECT_EQ(panel->listState(), KRFlipPreviousOnly);
    panel->next(nullptr);
    EXPECT_EQ(grid->selection(), std::vector<uint32_t>{9}) << "no cell after the last";
    panel->previous(nullptr);
    panel->previous(nullptr);
    EXPECT_EQ(panel->currentKey(), 7u);
    EXPECT_EQ(panel->listState(), KRFlipNextOnly);
}

TEST_F(EventGridPanelTest, SteppingWithoutASelectionStartsAtEitherEnd) {
    for (uint32_t k = 0; k < 3; ++k) event(7 + k, 100 * (k + 1), 1);
    layOut();
    grid->_moveSelection(1, false);
    EXPECT_EQ(grid->selection(), std::vector<uint32_t>{7});
    grid->selectNone();
    grid->_moveSelection(-1, false);
    EXPECT_EQ(grid->selection(), std::vector<uint32_t>{9});
    grid->_moveSelection(-1, true);
    EXPECT_EQ(grid->selection(), (std::vector<uint32_t>{9, 8})) << "a shift step adds the cell";
    grid->_moveSelection(1, false);
    EXPECT_EQ(grid->selection(), (std::vector<uint32_t>{9, 8})) << "nothing after the last cell";
}

TEST_F(EventGridPanelTest, AClickOnThePanelsTileMakesItsPhotoTheKeyPhotoWithAnUndo) {
    event(7, 100, 1);
    KRRoll *trip = event(8, 200, 3);
    layOut();
    grid->animateWindowForPhoto(photoOf(trip, 0));
    KREventInfo *panel = grid->eventInfo();
    waitForThePanel();
    KREventTileView *tile = panel->backImage();
    // the mouse at the tile's right edge: the last of the 3 photos
    const NSPoint inWindow = tile->convertPointToView(NSMakePoint(tile->frame().size.width, 20), nullptr);
    KRSetMouseLocation(tile->window()->convertBaseToScreen(inWindow));
    tile->mouseEntered(nullptr);
    tile->mouseDown(nullptr);
    mStore->beginTransaction();
    EXPECT_EQ(trip->effectiveKeyPhotoKey(), 202u);
    mStore->endTransaction();
    EXPECT_EQ(grid->dayForRollWithKey(8)->keyIndex, 2);
    EXPECT_EQ(grid->lastHoverIndex(), 1) << "the panel is open: the hover stays";
    NSUndoManager *undo = main->undoManager();
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(std::string(undo->undoActionName()->UTF8String()), "Make Key Photo");
    undo->undo();
    mStore->beginTransaction();
    EXPECT_EQ(trip->effectiveKeyPhotoKey(), 200u);
    mStore->endTransaction();
    EXPECT_EQ(grid->dayForRollWithKey(8)->keyIndex, 0);
    ASSERT_TRUE(undo->canRedo());
    undo->redo();
    mStore->beginTransaction();
    EXPECT_EQ(trip->effectiveKeyPhotoKey(), 202u);
    mStore->endTransaction();
    panel->close(nullptr);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !panel->window()->isVisible(); }, 5));
    grid->removeFromSuperview();
    grid = nullptr;
    undo->undo();  // the grid is gone: nothing to do, nothing to crash
    mStore->beginTransaction();
    EXPECT_EQ(trip->effectiveKeyPhotoKey(), 202u);
    mStore->endTransaction();
}

// ---- The picture window of the selection

namespace {

// The grid's tile drawing replaced by a record of what it is asked to draw,
// and the upper half of the tile (y runs down) painted red.
class PictureGrid : public KREventView {
public:
    using KREventView::KREventView;
    void drawPictureForWindow(KRPhotoInfo *photo, NSRect tile, CGContextRef context) override {
        drawn.emplace_back(photo ? photo->key() : 0, tile);
        CGContextSetRGBFillColor(context, 1, 0, 0, 1);
        CGContextFillRect(context, CGRectMake(tile.origin.x, tile.origin.y, tile.size.width, tile.size.height / 2));
    }
    std::vector<std::pair<uint32_t, NSRect>> drawn;
};

// The library window with a source list whose recent-event row stands at
// the given rect.
struct SourceList : NSView, KRRecentEventRectSource {
    NSRect recentEventRect() override {
        ++asked;
        return row;
    }
    NSRect row = NSMakeRect(20, 600, 16, 16);
    int asked = 0;
};

struct Window : pvtest::FakeArchiveHost {
    NSView *albumView() override { return list.get(); }
    Ref<SourceList> list = makeRef<SourceList>();
};

struct Application : ArchiveControllerApplication {
    ArchiveControllerHost *archiveController() override { return &window; }
    Window window;
};

}  // namespace

TEST_F(EventGridPanelTest, NoPictureWindowWithoutASelectionOrForTheFirstCellAlone) {
    for (uint32_t k = 0; k < 3; ++k) event(10 + k, 100 + 10 * k, 1);
    layOut();
    EXPECT_FALSE(grid->windowForSelectedEvent()) << "nothing selected";
    grid->selectCell(grid->cellAtIndex(0), true, false);
    EXPECT_FALSE(grid->windowForSelectedEvent()) << "only the first cell";
    grid->selectCell(grid->cellAtIndex(2), false, false);
    Ref<DisappearingWindow> picture = grid->windowForSelectedEvent();
    ASSERT_TRUE(picture) << "the last selected cell is past the first";
    // The real tile drawing gives a picture of the window's size.
    auto *view = picture->contentView()->subviews()->count() == 1
                     ? kr_cast<NSImageView>(picture->contentView()->subviews()->objectAtIndex(0).get())
                     : nullptr;
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size(), NSMakeSize(158, 158));
}

TEST_F(EventGridPanelTest, ThePictureWindowStandsOverTheLastSelectedTile) {
    NSView *clip = grid->superview();
    grid->removeFromSuperview();
    auto pictures = makeRef<PictureGrid>(NSMakeRect(0, 0, 800, 478));
    clip->addSubview(pictures);
    grid = pictures;
    for (uint32_t k = 0; k < 6; ++k) event(10 + k, 100 + 10 * k, 1);
    layOut();
    grid->selectCell(grid->cellAtIndex(1), true, false);
    grid->selectCell(grid->cellAtIndex(5), false, false);
    Ref<DisappearingWindow> picture = grid->windowForSelectedEvent();
    ASSERT_TRUE(picture);
    // Tile 5 is (236, 208, 128, 128) in the flipped grid 478 high; grown by 15 it is
    // (221, 193, 158, 158), whose bottom stands at 478 - 351 = 127 in the window.
    const NSPoint origin = main->convertBaseToScreen(NSMakePoint(221, 127));
    expectRect(picture->frame(), NSMakeRect(origin.x, origin.y, 158, 158), "frame");
    EXPECT_EQ(picture->level(), 3 + 1) << "one above the floating windows";
    EXPECT_FALSE(picture->isOpaque());
    EXPECT_FALSE(picture->hasShadow());
    EXPECT_FLOAT_EQ(float(picture->alphaValue()), 0.999f);
    EXPECT_EQ(picture->type(), 1);
    EXPECT_FALSE(picture->isVisible()) << "its owner shows it";
    // The first selected cell's photo (event 11's photo 110) as its tile, inset by 15.
    ASSERT_EQ(pictures->drawn.size(), 1u);
    EXPECT_EQ(pictures->drawn[0].first, 110u);
    expectRect(pictures->drawn[0].second, NSMakeRect(15, 15, 128, 128), "tile");
    auto *view = kr_cast<NSImageView>(picture->contentView()->subviews()->objectAtIndex(0).get());
    ASSERT_NE(view, nullptr);
    expectRect(view->frame(), NSMakeRect(0, 0, 158, 158), "image view");
    Canvas canvas(158, 158);
    view->image()->drawInRect(NSMakeRect(0, 0, 158, 158), NSZeroRect, NSCompositeSourceOver, 1);
    // y runs down while the tile is drawn: its upper half is the picture's top.
    EXPECT_EQ(canvas.at(79, 158 - 20), argb(255, 255, 0, 0)) << "upper half";
    EXPECT_EQ(canvas.alpha(79, 158 - 100), 0) << "lower half";
    EXPECT_EQ(canvas.alpha(5, 158 - 20), 0) << "the margin";
}

TEST_F(EventGridPanelTest, TheSetEventPictureFliesToTheSourceListsRecentEventRow) {
    Application application;
    ArchiveControllerSetApplication(&application);
    for (uint32_t k = 0; k < 3; ++k) event(10 + k, 100 + 10 * k, 1);
    layOut();
    grid->animateSetEvent();
    EXPECT_EQ(application.window.list->asked, 0) << "no selection: no picture, nothing flies";
    grid->selectCell(grid->cellAtIndex(2), true, false);
    std::vector<NSRect> frames;
    std::vector<bool> shown;
    id observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSWindowDidMoveNotification, nullptr, [&](NSNotification *n) {
            if (auto *w = kr_cast<DisappearingWindow>(n->object().get())) {
                frames.push_back(w->frame());
                shown.push_back(w->isVisible());
            }
        });
    grid->animateSetEvent();
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    ArchiveControllerSetApplication(nullptr);
    EXPECT_EQ(application.window.list->asked, 1);
    ASSERT_FALSE(frames.empty()) << "the picture window moved";
    expectRect(frames.back(), NSMakeRect(20, 600, 16, 16), "landing");
    EXPECT_TRUE(shown.back()) << "shown while it flies";
}
