// Entering and leaving people review on a person's page, with clicks
// injected on the virtual screen: the instruction bar over the grid gets
// the grid as its target, and its Continue button writes the marks into the
// face store while Cancel drops them; the thumbnails swap for tiles under a
// cell swap that ends with the anchor photo at its old height (no swap when
// the tiles are already shown).
#include "tests/Browser/GridFacesTestSupport.h"
#include "tests/Browser/GridEventsTestSupport.h"

#include "Browser/views/KRInstructionDetailHeaderView.h"
#include "ui/hud/layers/CellSwapAnimator.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScrollView.h"

#include <cmath>

using namespace facestest;

namespace {

class GridReviewModeTest : public PersonPageTest {
protected:
    void SetUp() override {
        PersonPageTest::SetUp();
        if (HasFatalFailure()) return;
        // The scroll view with the instruction bar above it, in the toolbar's place.
        Ref<NSScrollView> scroll = view->scroll;
        auto container = makeRef<NSView>(NSMakeRect(0, 0, 1000, 640));
        window->setFrame(NSMakeRect(0, 0, 1000, 640), false);
        window->setContentView(container);
        container->addSubview(scroll);
        scroll->setFrame(NSMakeRect(0, 0, 1000, 600));
        bar = makeRef<KRInstructionDetailHeaderView>(NSMakeRect(0, 600, 1000, 40));
        bar->setHidden(true);
        container->addSubview(bar);
        grid->setInstructionDetailHeaderView(bar);
        window->makeKeyAndOrderFront(nullptr);
        grid->resetAlbum();
        ASSERT_EQ(grid->cellCount(), 9u);
        KRVirtualScreen::drain();
    }
    void TearDown() override {
        if (grid) grid->abortAnimationEngine();
        PersonPageTest::TearDown();
    }
    KRVirtualScreen *screen() { return KRVirtualScreen::current(); }
    // Presses and releases the mouse at a point of `target` through the
    // screen, the press handed to the view as the window would.
    template <class View>
    void clickIn(View *target, NSPoint inView, void (View::*handler)(NSEvent *)) {
        gridevents::Watchdog watchdog("a click on the instruction bar");
        const NSPoint base = target->convertPointToView(inView, nullptr);
        screen()->mouseDown(window->convertBaseToScreen(base));
        screen()->mouseUp(window->convertBaseToScreen(base));
        Ref<NSEvent> down = NSEvent::mouseEventWithType(NSLeftMouseDown, base, 0, 0, window->windowNumber(), nullptr, 0, 1, 1);
        (target->*handler)(down.get());
        KRVirtualScreen::drain();
    }
    void clickButton(NSRect button) {
        clickIn<KRInstructionDetailHeaderView>(bar.get(), NSMakePoint(NSMidX(button), NSMidY(button)),
                                               &KRInstructionDetailHeaderView::mouseDown);
    }
    // A click on a tile: the grid's mouse handling passes it on.
    void clickTile(uint32_t cell) {
        const NSRect square = grid->personSquareRectForImageAtIndex(int32_t(cell));
        const NSPoint centre = NSMakePoint(NSMidX(square), NSMidY(square));
        gridevents::Watchdog watchdog("a click on a tile");
        const NSPoint base = grid->convertPointToView(centre, nullptr);
        screen()->mouseDown(window->convertBaseToScreen(base));
        screen()->mouseUp(window->convertBaseToScreen(base));
        Ref<NSEvent> down = NSEvent::mouseEventWithType(NSLeftMouseDown, base, 0, 0, window->windowNumber(), nullptr, 0, 1, 1);
        grid->handlePersonResetEvent(down.get(), cell, NSInsetRect(square, -7, -7));
        KRVirtualScreen::drain();
    }

    Ref<KRInstructionDetailHeaderView> bar;
};

}  // namespace

TEST_F(GridReviewModeTest, TheInstructionBarComesWithTheGridAsItsTarget) {
    grid->togglePeopleReviewMode();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->target(), static_cast<NSObject *>(grid));
    EXPECT_EQ(bar->continueAction(), SEL("finalizePeopleReviewMode"));
    EXPECT_EQ(bar->cancelAction(), SEL("clearPeopleReviewMode"));
    EXPECT_TRUE(NSEqualRects(bar->continueRect(), NSMakeRect(895, 8, 90, 24))) << "laid out in its place";
}

// A section face (photo 6) confirmed and one of Ann's photos (2) rejected,
// then one of the bar's buttons clicked.
TEST_F(GridReviewModeTest, ContinueWritesTheMarksCancelDropsThem) {
    struct Case {
        const char *button;
        bool continued;
    } cases[] = {{"Cancel", false}, {"Continue", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        grid->resetAlbum();
        ASSERT_EQ(grid->cellCount(), 9u);
        ASSERT_EQ(photoAt(6), 6u);
        grid->togglePeopleReviewMode();
        ASSERT_TRUE(grid->personResetModeActive());
        grid->abortAnimationEngine();
        clickTile(6);
        EXPECT_TRUE(grid->isPersonConfirmedForPhotoKey(6));
        clickTile(cellOf(2));
        EXPECT_TRUE(grid->isPersonRejectedForPhotoKey(2));
        clickButton(c.continued ? bar->continueRect() : bar->cancelRect());
        EXPECT_FALSE(grid->personResetModeActive());
        EXPECT_TRUE(bar->isHidden());
        EXPECT_FALSE(grid->isPersonConfirmedForPhotoKey(6));
        EXPECT_FALSE(undo()->canUndo()) << "the review's steps go with it";
        if (c.continued) {
            EXPECT_EQ(faceKeyOn(6), annKey);
            EXPECT_NE(faceKeyOn(2), annKey);
        } else {
            EXPECT_EQ(faceKeyOn(6), ownKeys[6]);
            EXPECT_EQ(faceKeyOn(2), annKey);
        }
        EXPECT_EQ(faceKeyOn(7), ownKeys[7]) << "unmarked";
    }
}

// On this screen nothing animates: the swap of thumbnails for tiles is over
// as it starts, and nothing is left covering the grid (its clicks reach it).
TEST_F(GridReviewModeTest, ThumbnailsSwapForTilesAndLeaveTheGridUncovered) {
    struct Case {
        bool tilesShown;
    } cases[] = {{false}, {true}};
    for (const Case &c : cases) {
        grid->setPersonShowFaceActive(c.tilesShown);
        grid->resetAlbum();
        grid->togglePeopleReviewMode();
        ASSERT_TRUE(grid->personResetModeActive());
        EXPECT_EQ(grid->animationEngine(), nullptr) << c.tilesShown;
        EXPECT_FALSE(grid->doingAnimationCover()) << c.tilesShown;
        EXPECT_FALSE(grid->capturingAnimationDrawDivert());
        grid->togglePeopleReviewMode();
        grid->abortAnimationEngine();
    }
}

// Scrolled down a short view, the photo at the view's middle stays at its
// height through the swap.
TEST_F(GridReviewModeTest, TheAnchorPhotoKeepsItsHeight) {
    view->scroll->setFrame(NSMakeRect(0, 0, 600, 250));
    grid->setFrame(NSMakeRect(0, 0, 600, 250));
    grid->resetAlbum();
    ASSERT_GT(NSHeight(grid->frame()), 600);
    grid->scrollPoint(NSMakePoint(0, 150));
    uint32_t anchor = kNoCell;
    float height = 0;
    grid->findAnchorImage(&anchor, &height);
    ASSERT_LT(anchor, grid->cellCount());
    const float before = float(grid->msPhotos[anchor].imageRect.origin.y - grid->visibleRect().origin.y);
    grid->togglePeopleReviewMode();
    ASSERT_TRUE(grid->personResetModeActive());
    const float after = float(grid->msPhotos[anchor].imageRect.origin.y - grid->visibleRect().origin.y);
    EXPECT_NEAR(after, before, 1.0f);
}
