// The system's split view: the divider's thickness by style and as a
// stacked second pane closes, its pictures by style and where it was drawn,
// and the first pane animated to a length inside the call.
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "ui/controls/OurSplitView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

class OurSplitViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mSession.begin("our-split-view-test", NSMakeSize(800, 600)));
        mSplit = makeRef<OurSplitView>(NSMakeRect(0, 0, 400, 300));
        mSplit->addSubview(makeRef<NSView>(NSMakeRect(0, 0, 400, 100)));
        mSplit->addSubview(makeRef<NSView>(NSMakeRect(0, 110, 400, 190)));
    }
    void TearDown() override { mSession.finish(std::make_unique<KRVirtualScreen>()); }

    fixtures::VirtualScreenSession mSession;
    Ref<OurSplitView> mSplit;
};

// A delegate that claims every double click on the divider it is asked about.
class ClaimingDelegate : public NSObject {
    KR_DECLARE_CLASS(ClaimingDelegate, NSObject)
public:
    ClaimingDelegate() = default;
    bool doubleClicked(const id &) { ++asked; return true; }
    int asked = 0;
};

}  // namespace

KR_DEFINE_CLASS(ClaimingDelegate, NSObject)
KR_METHODS(ClaimingDelegate) { cls.addMethod("splitViewDoubleClicked:", &ClaimingDelegate::doubleClicked); }

// The delegate is asked about a double click only inside the divider as it
// was last drawn; elsewhere on the divider the split view tracks it as usual.
TEST_F(OurSplitViewTest, OnlyADoubleClickInsideTheDrawnDividerGoesToTheDelegate) {
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 400, 300), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->makeKeyAndOrderFront(nullptr);
    window->contentView()->addSubview(mSplit);
    mSplit->setFirstSubviewLength(100);  // the divider from 100 to 110
    auto delegate = makeRef<ClaimingDelegate>();
    mSplit->setDelegate(delegate.get());
    auto doubleClick = [&](CGFloat y) {
        const NSPoint p = window->convertBaseToScreen(mSplit->convertPointToView(NSMakePoint(200, y), nullptr));
        mSession.screen->mouseDown(p, 0, 2);
        mSession.screen->mouseUp(p, 0, 2);
        KRVirtualScreen::drain();
    };
    auto drawDivider = [&](NSRect r) {
        ASSERT_TRUE(mSplit->lockFocus());
        mSplit->drawDividerInRect(r);
        mSplit->unlockFocus();
    };
    drawDivider(NSMakeRect(0, 100, 400, 10));
    doubleClick(105);
    EXPECT_EQ(delegate->asked, 1);
    drawDivider(NSMakeRect(0, 100, 400, 4));  // drawn thinner: its lower part is outside
    doubleClick(107);
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_EQ(mSplit->firstSubviewLength(), 100);
    doubleClick(102);
    EXPECT_EQ(delegate->asked, 2);
    EXPECT_EQ(NSApp->queuedEventCount(), 0u);
    window->close();
}

// Stacked panes: the divider keeps its 10 until the second pane is
// thinner, then shrinks with it to 0; the dark style's divider is 9.
TEST_F(OurSplitViewTest, TheDividerThinsAwayAsTheSecondStackedPaneCloses) {
    const struct {
        CGFloat first, thickness;
    } rows[] = {{100, 10}, {290, 10}, {296, 4}, {300, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.first);
        EXPECT_EQ(mSplit->dividerThicknessForLength(row.first), row.thickness);
    }
    mSplit->setFirstSubviewLength(296);
    EXPECT_EQ(mSplit->firstSubviewLength(), 296);
    EXPECT_EQ(mSplit->dividerThickness(), 4);
    EXPECT_EQ(mSplit->subviewList()[1]->frame().size.height, 0);
    mSplit->setVertical(true);  // side by side: always the nominal thickness
    EXPECT_EQ(mSplit->dividerThicknessForLength(398), 10);
    mSplit->setOurSplitViewStyle(1);
    mSplit->setNormalDividerThickness();
    EXPECT_EQ(mSplit->nominalDividerThickness(), 9);
    EXPECT_EQ(mSplit->normalDividerThickness(), 9);
    mSplit->setOurSplitViewStyle(0);
    EXPECT_EQ(mSplit->normalDividerThickness(), 10);
}

// Drawing the divider loads the style's pictures (the normal thickness
// again) and remembers where it went; with a style of no pictures it is
// only remembered.
TEST_F(OurSplitViewTest, TheDividerIsDrawnFromItsStylesPicturesAndRemembered) {
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 400, 300), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->contentView()->addSubview(mSplit);
    mSplit->setDividerThickness(4);
    const NSRect r = NSMakeRect(0, 100, 400, 10);
    ASSERT_TRUE(mSplit->lockFocus());
    mSplit->drawDividerInRect(r);
    mSplit->unlockFocus();
    EXPECT_EQ(mSplit->dividerRect(), r);
    EXPECT_EQ(mSplit->nominalDividerThickness(), 10);  // the pictures were there
    mSplit->setOurSplitViewStyle(5);
    mSplit->setDividerThickness(4);
    mSplit->lockFocus();
    mSplit->drawDividerInRect(NSMakeRect(0, 50, 400, 10));
    mSplit->unlockFocus();
    EXPECT_EQ(mSplit->dividerRect(), NSMakeRect(0, 50, 400, 10));
    EXPECT_EQ(mSplit->nominalDividerThickness(), 4);  // nothing loaded
    window->close();
}

// From 100 to 340 takes sqrt(240 / 1500) + 0.05 = 0.45 s, eased, inside the
// call; a target equal to the length starts nothing.
TEST_F(OurSplitViewTest, TheFirstPaneIsAnimatedToItsLength) {
    mSplit->setVertical(true);
    mSplit->setFrameSize(NSMakeSize(600, 300));
    mSplit->setFirstSubviewLength(100);
    ASSERT_EQ(mSplit->firstSubviewLength(), 100);
    EXPECT_NEAR(mSplit->animationResizeTime(340), 0.45, 1e-6);
    std::vector<CGFloat> seen;
    Ref<NSTimer> sampler =
        NSTimer::scheduledTimerWithTimeInterval(0.02, true, [&](NSTimer *) { seen.push_back(mSplit->firstSubviewLength()); });
    const auto started = std::chrono::steady_clock::now();
    mSplit->animateToLength(340);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    sampler->invalidate();
    EXPECT_EQ(mSplit->firstSubviewLength(), 340);
    EXPECT_GE(took, 0.44);
    EXPECT_LT(took, 5.0);
    ASSERT_GE(seen.size(), 5u);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](CGFloat l) { return l > 100 && l < 340; }));
    const auto again = std::chrono::steady_clock::now();
    mSplit->animateToLength(340);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count(), 0.04);
}
