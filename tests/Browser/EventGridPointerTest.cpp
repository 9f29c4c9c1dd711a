// Hover and scrubbing under the pointer, driven by mouse-moved events: the
// settle delay, the slop rect, the speed gate, the photo under each column
// of a tile (the case table of 5 photos over 128 points), leaving a cell,
// the arrow keys on the hovered cell, and a press on a tile that selects.
#include "EventGridTestSupport.h"

#include "Browser/events/KRContainerGridView.h"

#include "platform/AppKit/KRVirtualScreen.h"

#include <string>

using namespace evgrid;

namespace {

class EventGridPointerTest : public EventGridTest {
protected:
    // Five events of five photos; tile 1 runs from x 236 to 364, y 18 to 146.
    void SetUp() override {
        EventGridTest::SetUp();
        events(5, 5);
    }
    void move(CGFloat x, CGFloat y, double t) { grid->mouseMoved(mouse(NSMouseMoved, NSMakePoint(x, y), t).get()); }
    int32_t shown(int32_t cell) { return grid->cellAtIndex(cell)->currentIndex; }
    // Settles on tile 1 at x 248 (the slop rect is 243-253), then scrubs
    // slowly (steps under 10 points) to x, from t 0.2 on.
    double scrubTo(CGFloat x, double t = 0.2) {
        CGFloat at = 248;
        move(at, 80, 0);
        while (at != x) {
            at = x > at ? std::min(x, at + 8) : std::max(x, at - 8);
            move(at, 80, t);
            t += 0.01;
        }
        return t;
    }
};

TEST_F(EventGridPointerTest, FivePhotosOver128PointsAreShownByTheColumnUnderThePointer) {
    // Offsets 0, 31 and 128 into the tile (x 236, 267, 364): by hand,
    // floor(o / 128 x 4 + 0.5) gives 0, 1 and 4.
    struct {
        CGFloat x;
        int32_t photo;
    } cases[] = {{236, 0}, {267, 1}, {364, 4}, {370, 4}, {300, 2}, {283, 1}, {284, 2}};
    for (auto c : cases) {
        grid->mouseExited(mouse(NSMouseExited, NSMakePoint(0, 0), 0).get());
        scrubTo(c.x);
        EXPECT_EQ(grid->lastHoverIndex(), 1) << c.x;
        EXPECT_EQ(shown(1), c.photo) << c.x;
    }
}

TEST_F(EventGridPointerTest, WithinTheSettleDelayTheCellShowsItsKeyPhotoAndCentresTheSlopRect) {
    move(300, 80, 0);
    EXPECT_EQ(grid->lastHoverIndex(), 1);
    EXPECT_EQ(shown(1), grid->cellAtIndex(1)->keyIndex);
    EXPECT_TRUE(NSEqualRects(grid->cellModeSlopRect(), NSMakeRect(295, 60, 10, 40)));
    move(330, 80, 0.15);  // not more than 0.15 s: still settling
    EXPECT_EQ(shown(1), grid->cellAtIndex(1)->keyIndex);
    EXPECT_TRUE(NSEqualRects(grid->cellModeSlopRect(), NSMakeRect(325, 60, 10, 40)));
    move(334, 99, 0.3);  // later, inside the slop rect: ignored
    EXPECT_EQ(shown(1), grid->cellAtIndex(1)->keyIndex);
    move(336, 80, 0.31);  // outside it: dx 6 from the last handled point
    EXPECT_TRUE(NSEqualRects(grid->cellModeSlopRect(), NSZeroRect));
    EXPECT_EQ(shown(1), 3) << "floor(100 / 128 x 4 + 0.5)";
}

TEST_F(EventGridPointerTest, FastMovesDoNotScrub) {
    const double t = scrubTo(267);
    ASSERT_EQ(shown(1), 1);
    move(277, 80, t);  // 10 across
    EXPECT_EQ(shown(1), 1);
    move(286, 83, t + 0.01);  // 3 down
    EXPECT_EQ(shown(1), 1);
    move(294, 81, t + 0.02);  // 8 across, 2 up: scrubs (58 / 128 x 4 + 0.5 = 2.3)
    EXPECT_EQ(shown(1), 2);
}

TEST_F(EventGridPointerTest, LeavingTheTileOrTheViewShowsTheKeyPhotoAgain) {
    scrubTo(364);
    ASSERT_EQ(shown(1), 4);
    move(300, 170, 1);  // the text area: outside the hover area
    EXPECT_EQ(grid->lastHoverIndex(), -1);
    EXPECT_EQ(shown(1), grid->cellAtIndex(1)->keyIndex);
    EXPECT_EQ(grid->lastHoverMetaIndex(), 1);
    scrubTo(300, 2);
    grid->mouseExited(mouse(NSMouseExited, NSMakePoint(0, 0), 3).get());
    EXPECT_EQ(grid->lastHoverIndex(), -1);
    EXPECT_EQ(grid->lastHoverMetaIndex(), -1);
    EXPECT_EQ(shown(1), grid->cellAtIndex(1)->keyIndex);
}

TEST_F(EventGridPointerTest, TheHoverAreaReachesFourPointsBeyondTheTileAndSixMoreOnceHovered) {
    move(231, 80, 0);  // 5 left of the tile
    EXPECT_EQ(grid->lastHoverIndex(), -1);
    move(233, 80, 0.01);  // 3 left
    EXPECT_EQ(grid->lastHoverIndex(), 1);
    move(227, 80, 0.02);  // 9 left: inside the widened area
    EXPECT_EQ(grid->lastHoverIndex(), 1);
    move(225, 80, 0.03);  // 11 left: outside
    EXPECT_EQ(grid->lastHoverIndex(), -1);
}

TEST_F(EventGridPointerTest, ArrowsStepTheHoveredCellsPhotoWithinItsPhotos) {
    scrubTo(364);
    ASSERT_EQ(shown(1), 4);
    grid->keyDown(keyEvent(NSRightArrowFunctionKey).get());
    EXPECT_EQ(shown(1), 4) << "the last photo";
    grid->keyDown(keyEvent(NSLeftArrowFunctionKey).get());
    EXPECT_EQ(shown(1), 3);
    EXPECT_FLOAT_EQ(grid->cellAtIndex(1)->currentFraction, 0.75f);
    EXPECT_TRUE(grid->selection().empty()) << "a hovered cell: no selection step";
}

TEST_F(EventGridPointerTest, ACellCountingMoreThanItsListScrubsInsideTheList) {
    grid->cellAtIndex(1)->count = 9;  // a people cell counts faces, not photos
    scrubTo(364);
    EXPECT_EQ(shown(1), 4);
    grid->cellAtIndex(1)->currentIndex = 8;
    grid->keyDown(keyEvent(NSRightArrowFunctionKey).get());
    EXPECT_LT(shown(1), 5);
}

TEST_F(EventGridPointerTest, APressOnATileSelectsItAndCommandTogglesIt) {
    grid->mouseDown(mouse(NSLeftMouseDown, NSMakePoint(300, 80), 1).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{1}));
    EXPECT_EQ(grid->selectionAnchor(), 1);
    grid->mouseDown(mouse(NSLeftMouseDown, NSMakePoint(500, 80), 2, NSCommandKeyMask).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{1, 2}));
    grid->mouseDown(mouse(NSLeftMouseDown, NSMakePoint(300, 80), 3, NSCommandKeyMask).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{2}));
    grid->mouseDown(mouse(NSLeftMouseDown, NSMakePoint(100, 80), 4, NSShiftKeyMask).get());
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{0, 1, 2})) << "from the anchor, cell 2";
}

// A container grid with one column whose tile runs from x 100 to 228: its
// cells keep no fraction.
class OneColumnGrid : public KRContainerGridView {
public:
    OneColumnGrid() { applyPseudoConstants(); }
    void setPseudoConstants() override {
        KRContainerGridView::setPseudoConstants();
        PHOTO_PAD = 50;
    }
    void populateCellDataVector(NSRect) override {
        CellData cell;
        cell.key = 7;
        cell.count = count;
        cell.photos = std::make_unique<KRPhotoList>();
        for (KRPhotoInfo *p : photos) cell.photos->insertPhoto(p, false, cell.photos->count(), false, false);
        _keyIndexMap[7] = 0;
        _cellDataVector.push_back(std::move(cell));
    }
    bool supportsOverviewCell() const override { return overview; }
    std::vector<KRPhotoInfo *> photos;
    int32_t count = 5;
    bool overview = true;
};

TEST_F(EventGridPointerTest, TheContainerGridScrubsFivePhotosOver128AtX100) {
    auto cg = makeRef<OneColumnGrid>();
    scroll->setDocumentView(cg);
    for (int i = 0; i < 5; ++i) cg->photos.push_back(album->photos[size_t(i)]);
    cg->setFrame(NSMakeRect(0, 0, 328, 0));
    ASSERT_EQ(cg->columns(), 1);
    ASSERT_TRUE(NSEqualRects(cg->photoRectFromCellRect(cg->cellRectForIndex(0)), NSMakeRect(100, 50, 128, 128)));
    auto at = [&](CGFloat x, double t) {
        const NSPoint w = cg->convertPointToView(NSMakePoint(x, 100), nullptr);
        cg->mouseMoved(NSEvent::mouseEventWithType(NSMouseMoved, w, 0, t, main->windowNumber(), nullptr, 0, 1, 1).get());
        return cg->cellAtIndex(0)->currentIndex;
    };
    at(120, 0);
    double t = 0.2;
    CGFloat x = 120;
    auto walk = [&](CGFloat to) {
        int32_t got = -2;
        while (x != to) {
            x = to > x ? std::min(to, x + 8) : std::max(to, x - 8);
            got = at(x, t += 0.01);
        }
        return got;
    };
    EXPECT_EQ(walk(100), 0);
    EXPECT_EQ(walk(131), 1);
    EXPECT_EQ(walk(228), 4);
    // A cell counting more than its list (faces of a photo, a lost photo).
    cg->count = 9;
    cg->relayout(true);
    at(120, t += 1);
    x = 120;
    t += 0.2;
    EXPECT_EQ(walk(228), 4) << "held by the list's five";
    cg->overview = false;
    cg->photos.clear();
    cg->relayout(true);
    at(120, t += 1);
    x = 120;
    t += 0.2;
    EXPECT_EQ(walk(150), -1) << "no photos: the overview";
    scroll->setDocumentView(grid);
}

// The events grid with the drag and the event panel recorded.
class TrackingGrid : public KREventView {
public:
    explicit TrackingGrid(NSRect frame) : KREventView(frame) {}
    void dragSelection(NSEvent *press, KRPhotoInfo *photo, DayRange *, bool slideBack) override {
        drags.push_back(photo ? photo->key() : 0);
        dragPressType = press ? NSInteger(press->type()) : 0;
        slid = slideBack;
    }
    void animateWindowForPhoto(KRPhotoInfo *photo) override { panels.push_back(photo ? photo->key() : 0); }
    void setBadgeSize(NSSize size) { _infoBadgeSize = size; }
    void makePhotoEventKey(const id &) override { commands.push_back("key"); }
    void toggleFlaggedForPhoto(const id &) override { commands.push_back("flag"); }
    void splitEventAction(const id &) override { commands.push_back("split"); }
    std::vector<std::string> commands;
    std::vector<uint32_t> drags, panels;
    NSInteger dragPressType = 0;
    bool slid = false;
};

class EventGridPressTest : public EventGridTest {
protected:
    void SetUp() override {
        EventGridTest::SetUp();
        tracking = makeRef<TrackingGrid>(NSMakeRect(0, 0, 800, 478));
        scroll->setDocumentView(tracking);
        grid = tracking;
        grid->setSizeIncrement(0);
        events(3, 5);  // tile 1: x 236-364, y 18-146, showing photo 112
        grid->cellAtIndex(1)->currentIndex = 2;
    }
    // Presses at `from`, moves with the button down to `to`, lets go there.
    void pressAndDrag(NSPoint from, NSPoint to) {
        KRVirtualScreen *screen = KRVirtualScreen::current();
        ASSERT_NE(screen, nullptr);
        const NSPoint a = main->convertBaseToScreen(grid->convertPointToView(from, nullptr));
        const NSPoint b = main->convertBaseToScreen(grid->convertPointToView(to, nullptr));
        screen->mouseDown(a);
        screen->mouseMove(b, true);
        screen->mouseUp(b);
        KRVirtualScreen::drain();
    }
    Ref<TrackingGrid> tracking;
};

TEST_F(EventGridPressTest, MovingASelectedTileFurtherThanFourPointsStartsTheDrag) {
    struct Case {
        CGFloat dx, dy;
        bool drags;
    } cases[] = {{4, 0, false}, {0, -4, false}, {5, 0, true}, {0, 5, true}, {-5, 3, true}};
    for (const Case &c : cases) {
        tracking->drags.clear();
        pressAndDrag(NSMakePoint(300, 80), NSMakePoint(300 + c.dx, 80 + c.dy));
        EXPECT_EQ(tracking->drags, c.drags ? std::vector<uint32_t>{112} : std::vector<uint32_t>{})
            << c.dx << "," << c.dy;
    }
    EXPECT_EQ(tracking->dragPressType, NSLeftMouseDown) << "the drag starts from the press";
    EXPECT_TRUE(tracking->slid);
    EXPECT_EQ(selectedIndices(), (std::vector<int32_t>{1}));
    EXPECT_TRUE(tracking->panels.empty());
}

TEST_F(EventGridPressTest, TheReleasedInfoBadgeOpensTheEventPanelOnTheShownPhoto) {
    // A 20-point badge 2 points inside the tile's bottom-right corner:
    // (364 - 20 - 2, 146 - 20 - 2) = (342, 124).
    tracking->setBadgeSize(NSMakeSize(20, 20));
    pressAndDrag(NSMakePoint(341, 130), NSMakePoint(341, 130));
    EXPECT_TRUE(tracking->panels.empty()) << "left of the badge";
    pressAndDrag(NSMakePoint(343, 125), NSMakePoint(344, 126));
    EXPECT_EQ(tracking->panels, (std::vector<uint32_t>{112}));
    EXPECT_TRUE(tracking->drags.empty());
}

TEST_F(EventGridPressTest, TOpensThePanelOnTheFirstSelectedEventsKeyPhoto) {
    grid->keyDown(keyEvent('t').get());
    EXPECT_TRUE(tracking->panels.empty()) << "nothing selected";
    grid->selectCell(grid->cellAtIndex(2), true, false);
    grid->keyDown(keyEvent('t', NSCommandKeyMask).get());
    EXPECT_TRUE(tracking->panels.empty()) << "with a modifier: ignored";
    grid->keyDown(keyEvent('t').get());
    EXPECT_EQ(tracking->panels, (std::vector<uint32_t>{120}));
}

TEST_F(EventGridPressTest, TheHoveredEventsCommandsNeedTheMainWindowsLibrary) {
    grid->mouseMoved(mouse(NSMouseMoved, NSMakePoint(300, 80), 0).get());
    ASSERT_EQ(grid->lastHoverIndex(), 1);
    for (unichar k : {unichar(' '), unichar('f'), unichar('s')}) grid->keyDown(keyEvent(k).get());
    EXPECT_TRUE(tracking->commands.empty()) << "the host's library is another one";
}

}  // namespace

// Tile 1 (236, 18, 128, 128): its count bar is 20 high, 3 above the tile's
// bottom (y 123 to 143), its outline centred on x 300; under MagnifyPref the
// pointer over it makes the bar a button, and moving off undoes that.
TEST_F(EventGridPointerTest, ThePointerOverTheCountBarIsSeenOnlyUnderMagnifyPref) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "MagnifyPref"_ns);
    move(300, 80, 0);
    EXPECT_EQ(grid->lastHoverIndex(), 1);
    EXPECT_FALSE(grid->lastHoverOverCountBar());
    move(300, 133, 0.05);
    EXPECT_TRUE(grid->lastHoverOverCountBar()) << "over the bar while settling";
    move(300, 80, 0.5);
    EXPECT_FALSE(grid->lastHoverOverCountBar());
    move(300, 133, 1.0);
    EXPECT_TRUE(grid->lastHoverOverCountBar()) << "and after the settle";
    move(238, 133, 1.01);
    EXPECT_FALSE(grid->lastHoverOverCountBar()) << "beside the outline";
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("MagnifyPref"_ns);
    move(300, 80, 2);
    move(300, 133, 2.05);
    EXPECT_FALSE(grid->lastHoverOverCountBar()) << "no button without MagnifyPref";
}
