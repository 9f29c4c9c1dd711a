// The sliders that float over a selected photo frame: where they go (centred
// over the frame, pulled into the visible area), which one a frame gets,
// how they follow the frame's moves and come back after a live resize.
// Expected frames are worked out by hand from the element frames given.
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/NSWindow.h"
#include "tests/Book/EditorTestSupport.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "ui/controls/ImageSlider.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A frame that holds a photo as far as the HUDs are concerned.
struct FilledFrame : KRImageElement {
    bool hasEmptyHole() const override { return false; }
};

// A map as far as the HUDs are concerned: it gets the editor's map panel.
struct MapFrame : FilledFrame {
    bool isMapElement() const override { return true; }
};

std::string rectText(NSRect r) { return NSStringFromRect(r)->UTF8String(); }

TEST(EditorHUDPlacement, AHUDWhoseTopLeavesTheVisibleAreaIsPulledBackIn)
{
    const struct {
        NSRect visible;
        NSPoint point;
        NSSize size;
        NSRect expected;
    } rows[] = {
        // Top at 580 + 60 + 3 = 643 above 600: the HUD's top meets the top.
        {{{0, 0}, {800, 600}}, {100, 580}, {200, 60}, {{100, 540}, {200, 60}}},
        {{{0, 0}, {800, 600}}, {100, 100}, {200, 60}, {{100, 100}, {200, 60}}},
        {{{0, 0}, {800, 600}}, {100.7, 100.2}, {200, 60}, {{100, 100}, {200, 60}}},
        // Left of the area: to its left edge; right of it: its right edge less the width.
        {{{0, 0}, {800, 600}}, {-30, 100}, {200, 60}, {{0, 100}, {200, 60}}},
        {{{0, 0}, {800, 600}}, {900, 100}, {200, 60}, {{600, 100}, {200, 60}}},
        // Top at -100 + 63 = -37 below the area: to its bottom.
        {{{0, 0}, {800, 600}}, {100, -100}, {200, 60}, {{100, 0}, {200, 60}}},
        {{{50, 50}, {400, 300}}, {60, 340}, {200, 60}, {{60, 290}, {200, 60}}},
        {{{50, 50}, {400, 300}}, {20, 340}, {200, 60}, {{50, 290}, {200, 60}}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(rectText(KRBookView::placedHUDFrame(r.point, r.size, r.visible)), rectText(r.expected))
            << rectText(r.visible) << " " << r.point.x << "," << r.point.y;
}

class EditorHUDTest : public ::testing::Test, protected booktest::PageViewStage {
protected:
    void SetUp() override {
        mFrame = makeRef<FilledFrame>();
        mFrame->setLocation(NSMakePoint(20, 30));
        mFrame->setSize(NSMakeSize(100, 50));
        mEmpty = makeRef<KRImageElement>();
        mEmpty->setLocation(NSMakePoint(200, 100));
        mEmpty->setSize(NSMakeSize(60, 40));
        // The page at (100, 50) of the book view.
        openPageView("krt-editorhud", mMain, {{mFrame, mEmpty}}, 0, NSMakePoint(100, 50));
    }
    void TearDown() override {
        closePageView();
        endSession();
    }
    KRPage *page() { return mBook->pageAtIndex(0); }
    bool hudShows() {
        ImageSlider *hud = mBookView->activeHUD();
        return hud && hud->superview() == mBookView.get();
    }

    pvtest::FakeArchiveHost mMain;
    Ref<FilledFrame> mFrame;
    Ref<KRImageElement> mEmpty;
};

// The frame (x, y, w, h) gives (x + w / 2 - 105, y + h - 2) for a HUD 210 wide.
TEST_F(EditorHUDTest, TheHUDSitsCentredTwoPointsBelowTheFramesTop)
{
    const struct {
        NSPoint location;
        NSSize size;
        NSPoint origin;
        CGFloat rotation;
        NSPoint expected;
    } rows[] = {
        {{20, 30}, {100, 50}, {0, 0}, 0, {-35, 78}},
        {{20, 30}, {100, 50}, {10, 5}, 0, {-25, 83}},
        {{150, 100}, {210, 20}, {0, 0}, 0, {150, 118}},
        // Its top would be above the view's 300: 3 above it.
        {{20, 280}, {100, 50}, {0, 0}, 0, {-35, 303}},
        // A quarter turn about the centre (70, 55): (-105, 23) from it becomes (-23, -105).
        {{20, 30}, {100, 50}, {0, 0}, 90, {47, -50}},
    };
    for (const auto &r : rows) {
        mFrame->setLocation(r.location);
        mFrame->setSize(r.size);
        mFrame->setRotation(r.rotation);
        mView->setOriginOffset(r.origin);
        const NSPoint p = mView->hudLocationForElement(mFrame.get(), NSMakeRect(0, 0, 210, 56));
        EXPECT_NEAR(p.x, r.expected.x, 1e-3) << r.rotation;
        EXPECT_NEAR(p.y, r.expected.y, 1e-3) << r.rotation;
    }
}

TEST_F(EditorHUDTest, SelectingAFilledFrameShowsTheZoomSliderAtTheFrame)
{
    mFrame->setZoom(1.4);
    mView->selectElement(mFrame.get(), false);
    ASSERT_TRUE(hudShows());
    EXPECT_EQ(mBookView->activeHUD(), mBookView->controlHUD());
    // (-35, 78) of the page view is (65, 128) of the book view.
    EXPECT_EQ(rectText(mBookView->activeHUD()->frame()), rectText(NSMakeRect(65, 128, 210, 56)));
    EXPECT_FLOAT_EQ(mBookView->activeHUD()->floatValue(), 1.4f);
    EXPECT_EQ(mBookView->hudElement(), mFrame.get());
    EXPECT_EQ(mBookView->hudView(), mView.get());
    EXPECT_TRUE(mBookView->hudInstalled());

    // Leaving the selection takes it away; the element is remembered.
    mView->deselectElement(mFrame.get(), false);
    EXPECT_FALSE(hudShows());
    EXPECT_FALSE(mBookView->hudInstalled());
    EXPECT_EQ(mBookView->hudView(), nullptr);
    EXPECT_EQ(mBookView->hudElement(), mFrame.get());
}

TEST_F(EditorHUDTest, AnEmptyFrameOrAMissingElementGetsNoHUD)
{
    mView->selectElement(mEmpty.get(), false);
    EXPECT_FALSE(hudShows());
    EXPECT_EQ(mBookView->activeHUD(), nullptr);
    mBookView->installControlHUDAtPoint(NSMakePoint(10, 10), 1, mView.get(), nullptr);
    mBookView->installBackgroundImageHUDAtPoint(NSMakePoint(10, 10), mView.get(), nullptr);
    EXPECT_FALSE(hudShows());
    EXPECT_FALSE(mBookView->hudInstalled());
}

TEST_F(EditorHUDTest, ABackgroundPhotoGetsZoomAndOpacity)
{
    mFrame->setIsBackgroundElement(true);
    mFrame->setZoom(1.25);
    mFrame->setAlpha(0.75);
    mFrame->setPanZoomModeEnabled(true);
    mView->selectElement(mFrame.get(), false);
    ASSERT_TRUE(hudShows());
    ImageSlider *hud = mBookView->activeHUD();
    EXPECT_EQ(hud, mBookView->backgroundImageControlHUD());
    EXPECT_FLOAT_EQ(hud->floatValue(), 1.25f);
    EXPECT_NEAR(hud->floatValueForSecondSlider(), 0.25f, 1e-6);
    EXPECT_EQ(rectText(hud->frame()), rectText(NSMakeRect(65, 128, 210, 70)));
    // The zoom slider is the other one, and each keeps its size.
    EXPECT_NE(mBookView->controlHUD(), hud);
    EXPECT_EQ(rectText(mBookView->controlHUDFrame()), rectText(NSMakeRect(0, 0, 210, 56)));
}

TEST_F(EditorHUDTest, TheHUDFollowsItsFrameWhileItStaysInTheView)
{
    mView->selectElement(mFrame.get(), false);
    mBookView->setDrawingScale(2);
    const struct {
        CGFloat dx, dy;
        NSPoint origin;
    } steps[] = {{10, 5, {85, 138}}, {-2.5, 0, {80, 138}}, {1000, 0, {80, 138}}, {0, -100, {80, 138}}};
    for (const auto &s : steps) {
        mBookView->moveHudX(s.dx, s.dy, mView.get());
        EXPECT_EQ(rectText(mBookView->activeHUD()->frame()), rectText(NSRect{s.origin, {210, 56}})) << s.dx << "," << s.dy;
    }
    // Not while it is out of the view.
    mBookView->removeHUD();
    mBookView->moveHudX(10, 0, mView.get());
    EXPECT_EQ(mBookView->activeHUD()->frame().origin.x, 80);
}

TEST_F(EditorHUDTest, ALiveResizeTakesTheHUDOutAndPutsItBackAtTheFrame)
{
    mView->selectElement(mFrame.get(), false);
    mBookView->viewWillStartLiveResize();
    EXPECT_FALSE(hudShows());
    EXPECT_FALSE(mBookView->hudInstalled());
    EXPECT_EQ(mBookView->activeHUD(), mBookView->controlHUD());
    // The frame moved meanwhile: (40, 30) puts the HUD at (-15, 78) + (100, 50).
    mFrame->setLocation(NSMakePoint(40, 30));
    mBookView->viewDidEndLiveResize();
    ASSERT_TRUE(hudShows());
    EXPECT_EQ(rectText(mBookView->activeHUD()->frame()), rectText(NSMakeRect(85, 128, 210, 56)));
}

TEST_F(EditorHUDTest, AnotherCurrentPageTakesTheHUDAndItsElementAway)
{
    mView->selectElement(mFrame.get(), false);
    mBookView->pageSelectionDidChange();
    EXPECT_FALSE(hudShows());
    EXPECT_EQ(mBookView->hudElement(), nullptr);
    EXPECT_EQ(mBookView->hudView(), nullptr);
}

// The map panel goes during a live resize and comes back once at its end;
// taking the HUDs away in between means it stays away.
TEST_F(EditorHUDTest, AMapGetsTheMapPanelWhichComesBackOnceAfterAResize)
{
    auto map = makeRef<MapFrame>();
    map->setLocation(NSMakePoint(150, 150));
    map->setSize(NSMakeSize(100, 80));
    page()->addElement(map, false);
    mBookView->installControlHUDAtPoint(NSMakePoint(10, 10), 1, mView.get(), map.get());
    ASSERT_NE(mEditor->mapHUD(), nullptr);
    EXPECT_TRUE(mEditor->mapHUD()->isVisible());
    EXPECT_TRUE(mBookView->hudWindowInstalled());
    EXPECT_FALSE(hudShows());
    const struct {
        bool removeBetween, panelAfter;
    } resizes[] = {{false, true}, {true, false}, {false, false}};
    for (const auto &r : resizes) {
        mBookView->viewWillStartLiveResize();
        EXPECT_FALSE(mEditor->mapHUD()->isVisible());
        if (r.removeBetween) mBookView->removeHUD();
        EXPECT_EQ(mBookView->showHUDAfterResize(), !r.removeBetween && mBookView->hudWindowInstalled());
        mBookView->viewDidEndLiveResize();
        EXPECT_EQ(mEditor->mapHUD()->isVisible(), r.panelAfter) << r.removeBetween;
        EXPECT_FALSE(mBookView->showHUDAfterResize());
    }
}

}  // namespace
