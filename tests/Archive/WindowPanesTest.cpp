// The library window's split views and info pane: the info pane's height
// with its snaps and the source list's minimum, the info divider's limits
// and double click, the source list's least width, how the window's resizes
// reach the panes, review mode, the undo warm-up step, and what closing the
// window closes and saves.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Archive/window/ArchiveOutletClasses.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace archive_test;

class WindowPanesTest : public ArchiveWindowTest {
protected:
    // The info split view made `height` high (the window's other panes as they are).
    OurSplitView *infoSplitOf(CGFloat height)
    {
        OurSplitView *split = c->infoSplitView();
        split->setFrameSize(NSMakeSize(split->frame().size.width, height));
        return split;
    }
};

TEST_F(WindowPanesTest, TheLayoutPutsTheSourceListAboveAClosedInfoPane)
{
    EXPECT_EQ(c->_infoSplitViewPosition(), -1) << "closed";
    OurSplitView *split = c->infoSplitView();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(c->splitView()->subviewList().front().get(), static_cast<NSView *>(split));
    EXPECT_FALSE(split->isVertical());
    EXPECT_EQ(split->subviewList().size(), 2u);
    EXPECT_EQ(split->subviewList().back().get(), c->infoView());
    EXPECT_EQ(split->firstSubviewLength(), split->frame().size.height) << "the info pane starts closed";
    EXPECT_FLOAT_EQ(c->infoSplitViewMinimum(), 93.f);
}

// In a split view 120 high, with the divider 10 thick for an open pane: a
// pane of h leaves the list 110 - h; below the minimum 93 the list grows in
// snaps (30 with snap 20: from 80 to 100). Height 0 or below closes the pane;
// a height that is not finite changes nothing; a huge one never hangs.
TEST_F(WindowPanesTest, TheInfoHeightLeavesTheListItsMinimumInWholeSnaps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float height, snap;
        CGFloat expected;  // the source list's height
    } cases[] = {
        {30, 20, 100}, {10, 1, 100}, {30, 0.5f, 93}, {30, 0, 93}, {17, 20, 93},
        {0, 20, 120},  {-5, 20, 120}, {1e30f, 1, 93}, {30, nan, 93},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.height << " snap " << k.snap);
        OurSplitView *split = infoSplitOf(120);
        split->setFirstSubviewLength(60);  // an open pane, whatever the last case did
        ASSERT_FLOAT_EQ(float(split->dividerThicknessForLength(-1000.0)), 10.f);
        c->setInfoViewHeight(k.height, false, k.snap);
        EXPECT_FLOAT_EQ(float(split->firstSubviewLength()), float(k.expected));
    }
    OurSplitView *split = infoSplitOf(120);
    split->setFirstSubviewLength(70);
    for (float notFinite : {nan, inf, -inf}) {
        c->setInfoViewHeight(notFinite, false, 20);
        EXPECT_FLOAT_EQ(float(split->firstSubviewLength()), 70.f) << notFinite;
    }
    EXPECT_EQ(c->_infoSplitViewPosition(), 1) << "open";
}

// The info divider: the list at least 93; past the reserve (the divider, 10)
// it stops at the limit 110, within its last half (beyond 115) it closes the
// pane at 120. Any divider but the first keeps its position.
TEST_F(WindowPanesTest, TheInfoDividerStopsAtTheReserveOrClosesThePaneInItsLastHalf)
{
    OurSplitView *split = infoSplitOf(120);
    split->setFirstSubviewLength(60);
    const struct {
        CGFloat proposed, expected;
    } cases[] = {{0, 93}, {92.5, 93}, {93, 93}, {100, 100}, {110, 110}, {112, 110}, {115, 110}, {115.5, 120},
                 {130, 120}};
    for (const auto &k : cases)
        EXPECT_EQ(c->splitViewConstrainSplitPosition(split, k.proposed, 0), k.expected) << k.proposed;
    EXPECT_EQ(c->splitViewConstrainSplitPosition(split, 40, 1), 40.0);
}

// The source list is at least 156 wide, and held at 0 while hidden.
TEST_F(WindowPanesTest, TheSourceListIsAtLeast156WideAndHeldClosedWhileHidden)
{
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("AlbumViewHidden"_ns);
    NSSplitView *split = c->splitView();
    const struct {
        CGFloat proposed;
        NSInteger divider;
        CGFloat expected;
    } cases[] = {{0, 0, 156}, {155.5, 0, 156}, {156, 0, 156}, {200, 0, 200}, {20, 1, 20}};
    for (const auto &k : cases)
        EXPECT_EQ(c->splitViewConstrainMinCoordinate(split, k.proposed, k.divider), k.expected) << k.proposed;
    EXPECT_EQ(c->splitViewConstrainMaxCoordinate(split, 500, 0), 500.0);
    EXPECT_EQ(c->splitViewConstrainMinCoordinate(c->infoSplitView(), 20, 0), 20.0) << "the info split view";
    c->setAlbumViewHidden(true);
    EXPECT_EQ(c->splitViewConstrainMinCoordinate(split, 200, 0), 0.0);
    EXPECT_EQ(c->splitViewConstrainMaxCoordinate(split, 500, 0), 0.0);
    c->setAlbumViewHidden(false);
}

// Double-clicking the open info pane's divider keeps the list's height;
// with the pane closed it opens the list to that height. The main divider's
// double click is not taken; another split view's is.
TEST_F(WindowPanesTest, TheInfoDividersDoubleClickKeepsAndRestoresTheListsHeight)
{
    OurSplitView *split = infoSplitOf(300);
    split->setFirstSubviewLength(200);
    EXPECT_TRUE(c->splitViewDoubleClicked(split));
    EXPECT_FLOAT_EQ(c->infoSplitViewCachedSize(), 200.f);
    c->setInfoViewHeight(0, false, 1);
    ASSERT_FLOAT_EQ(float(split->firstSubviewLength()), 300.f);
    EXPECT_TRUE(c->splitViewDoubleClicked(split));
    EXPECT_FLOAT_EQ(float(split->firstSubviewLength()), 200.f);
    EXPECT_FALSE(c->splitViewDoubleClicked(c->splitView()));
    auto other = makeRef<NSSplitView>(NSMakeRect(0, 0, 100, 100));
    EXPECT_TRUE(c->splitViewDoubleClicked(other.get()));
}

// Growing the window widens only the main area; shrinking its height keeps
// the source list 93 high above the info pane, which shrinks instead.
TEST_F(WindowPanesTest, WindowResizesGoToTheMainAreaAndTheInfoPane)
{
    NSSplitView *main = c->splitView();
    NSView *left = main->subviewList().front().get(), *right = main->subviewList().back().get();
    const CGFloat leftWidth = left->frame().size.width, rightWidth = right->frame().size.width;
    NSRect frame = layout.window->frame();
    frame.size.width += 200;
    layout.window->setFrame(frame, true);
    EXPECT_FLOAT_EQ(float(left->frame().size.width), float(leftWidth));
    EXPECT_FLOAT_EQ(float(right->frame().size.width), float(rightWidth + 200));

    OurSplitView *info = c->infoSplitView();
    const CGFloat height = info->frame().size.height;
    info->setFirstSubviewLength(100);
    const CGFloat pane = c->infoView()->frame().size.height;
    ASSERT_GT(pane, 40);
    frame.size.height -= 20;
    layout.window->setFrame(frame, true);
    ASSERT_FLOAT_EQ(float(info->frame().size.height), float(height - 20));
    EXPECT_FLOAT_EQ(float(info->firstSubviewLength()), 93.f);
    EXPECT_FLOAT_EQ(float(c->infoView()->frame().size.height), float(pane - 13));
    EXPECT_EQ(c->windowWillResize(layout.window.get(), NSMakeSize(10, 10)), NSMakeSize(10, 10));
}

// Review mode zooms the window with the source list slid away; the second
// toggle only zooms back to the frame before.
TEST_F(WindowPanesTest, ReviewModeTwiceReturnsTheWindowToItsFrame)
{
    const NSRect before = layout.window->frame();
    NSView *left = c->splitView()->subviewList().front().get();
    ASSERT_GT(left->frame().size.width, 0);
    c->toggleReviewMode(nullptr);
    EXPECT_TRUE(layout.window->isZoomed());
    EXPECT_FLOAT_EQ(float(left->frame().size.width), 0.f) << "the last step's sine is 0";
    c->toggleReviewMode(nullptr);
    EXPECT_FALSE(layout.window->isZoomed());
    EXPECT_EQ(layout.window->frame(), before);
}

TEST_F(WindowPanesTest, TheWarmUpStepIsUndoneAndTheStackEmptied)
{
    NSUndoManager *undo = c->documentUndoManager();
    ASSERT_NE(undo, nullptr);
    undo->removeAllActions();
    c->warnKelbo();
    EXPECT_TRUE(undo->canUndo());
    c->tellKelboWarmupIsComplete();
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(undo->canRedo());
    c->tellKelboWarmupIsComplete();  // nothing left: nothing happens
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(c->keywordActionIndicatorLocation(), NSZeroRect) << "no mode installed";
}

}  // namespace

namespace {

using namespace archive_test;

// Closing the library window closes its keyword window and saves the
// source list's width.
TEST_F(ArchiveWindowTest, ClosingTheWindowClosesTheKeywordWindowAndSavesTheListsWidth)
{
    KeywordController *keywords = c->keywordController();
    ASSERT_NE(keywords, nullptr);
    keywords->showWindow(nullptr);
    ASSERT_TRUE(keywords->window()->isVisible());
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->removeObjectForKey("AlbumViewWidth"_ns);
    c->splitView()->_resizeViewsForOffset(0, 240);
    c->windowWillClose(nullptr);
    EXPECT_FALSE(keywords->window()->isVisible());
    EXPECT_FLOAT_EQ(defaults->floatForKey("AlbumViewWidth"_ns), 240.f);
}

// An info pane controller that records the modes it is set to.
class RecordingInfoController : public InfoController {
public:
    float minimumHeight() override { return 0; }
    void loadSavedPosition() override {}
    void showOrHideIfNeeded() override {}
    void dataChanged(const id &) override {}
    void setMode(int mode, bool animate) override { modes.push_back({mode, animate}); }
    std::vector<std::pair<int, bool>> modes;
};

// A slideshow mode that counts how often its heads-up windows were closed.
class CountingSlideshowMode : public KRSlideshowController {
public:
    Album *album() override { return nullptr; }
    void resetSlideshow() override {}
    void installCurrentAlbum() override {}
    bool isOpened() override { return false; }
    void pause() override {}
    void play() override {}
    void next(const id &) override {}
    void previous(const id &) override {}
    void close(const id &) override {}
    void playCurrentSlideshowWithZentascriptMode(int) override {}
    void closeHUDs() override { ++closed; }
    int closed = 0;
};

// A drag of the info divider that ends at the split view's bottom closes the
// pane through the info controller; one that ends above it, one of another
// split view, or one without an end does not.
TEST_F(WindowPanesTest, DraggingTheInfoDividerToTheBottomClosesThePane)
{
    RecordingInfoController info;
    c->setInfoController(&info);
    OurSplitView *split = infoSplitOf(300);
    auto other = makeRef<NSSplitView>(NSMakeRect(0, 0, 100, 300));
    const struct {
        NSObject *object;
        double end;  // NaN: no "end"
        bool closes;
    } cases[] = {
        {split, 300.0, true},
        {split, 299.99999999, true},  // within 1.19e-7 of the bottom
        {split, 299.9, false},
        {split, 150.0, false},
        {split, 400.0, true},
        {other.get(), 300.0, false},
        {split, std::nan(""), false},
    };
    for (const auto &k : cases) {
        info.modes.clear();
        Ref<NSDictionary> user = std::isnan(k.end)
                                     ? Ref<NSDictionary>(NSDictionary::dictionary())
                                     : Ref<NSDictionary>(NSDictionary::dictionaryWithObjectsAndKeys(
                                           NSNumber::numberWithDouble(k.end), "end"_ns));
        NSNotificationCenter::defaultCenter()->postNotificationName("SplitViewDragged"_ns, id(k.object), user);
        if (k.closes)
            EXPECT_EQ(info.modes, (std::vector<std::pair<int, bool>>{{0, true}})) << k.end;
        else
            EXPECT_TRUE(info.modes.empty()) << k.end;
    }
    c->setInfoController(nullptr);
}

// The open pane's double click closes it through the info controller; the
// closed pane's only reopens it.
TEST_F(WindowPanesTest, TheInfoDividersDoubleClickAsksTheInfoControllerToClose)
{
    RecordingInfoController info;
    c->setInfoController(&info);
    OurSplitView *split = infoSplitOf(300);
    split->setFirstSubviewLength(200);
    EXPECT_TRUE(c->splitViewDoubleClicked(split));
    EXPECT_EQ(info.modes, (std::vector<std::pair<int, bool>>{{0, true}}));
    c->setInfoViewHeight(0, false, 1);
    info.modes.clear();
    EXPECT_TRUE(c->splitViewDoubleClicked(split));
    EXPECT_TRUE(info.modes.empty());
    c->setInfoController(nullptr);
}

// Closing the window closes the slideshow mode's heads-up windows only
// while that mode is shown.
TEST_F(ArchiveWindowTest, ClosingTheWindowClosesTheShownSlideshowsHeadsUpWindows)
{
    auto slideshows = makeRef<CountingSlideshowMode>();
    c->setSlideshowController(slideshows.get());
    c->windowWillClose(nullptr);
    EXPECT_EQ(slideshows->closed, 0) << "not shown";
    c->setDisplayView(slideshows.get());
    c->windowWillClose(nullptr);
    EXPECT_EQ(slideshows->closed, 1);
    c->setDisplayView(c->photoDisplay());
    c->setSlideshowController(nullptr);
}

}  // namespace
