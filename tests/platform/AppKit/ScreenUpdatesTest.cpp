// Held screen updates (the screen keeps its picture), a window's hold until
// its next flush, its flush switch, and a window's live resize.
#include "KitTestSupport.h"

using namespace krtest;

namespace {

// Counts the live-resize messages it hears.
class LiveView : public NSView {
    KR_DECLARE_CLASS(LiveView, NSView)
public:
    LiveView() = default;
    explicit LiveView(NSRect frame) : NSView(frame) {}
    int started = 0, ended = 0;
    bool liveAtStart = false;
    void viewWillStartLiveResize() override {
        ++started;
        liveAtStart = inLiveResize();
    }
    void viewDidEndLiveResize() override { ++ended; }
};
KR_DEFINE_CLASS(LiveView, NSView)

class ScreenUpdatesTest : public KitTest {
protected:
    // The green byte of the composed screen at a screen point (y up).
    int screenGreen(NSPoint p) {
        CGImageRef screen = mScreen->copyScreenImage();
        uint8_t argb[4] = {};
        KRImageGetPixelARGB(screen, static_cast<size_t>(p.x), CGImageGetHeight(screen) - 1 - static_cast<size_t>(p.y),
                            argb);
        CGImageRelease(screen);
        return argb[2];
    }
};

}  // namespace

TEST_F(ScreenUpdatesTest, HeldUpdatesNestAndKeepThePicture) {
    auto w = makeWindow(NSMakeRect(100, 100, 200, 200), NSBorderlessWindowMask);
    w->setBackgroundColor(NSColor::whiteColor());
    drain();
    NSPoint inside = NSMakePoint(200, 200);
    ASSERT_EQ(screenGreen(inside), 255);
    NSDisableScreenUpdates();
    NSDisableScreenUpdates();
    EXPECT_TRUE(mScreen->updatesDisabled());
    w->setBackgroundColor(NSColor::blackColor());
    w->display();
    EXPECT_EQ(screenGreen(inside), 255) << "held: the picture from before";
    NSEnableScreenUpdates();
    EXPECT_TRUE(mScreen->updatesDisabled()) << "one hold is left";
    EXPECT_EQ(screenGreen(inside), 255);
    NSEnableScreenUpdates();
    EXPECT_FALSE(mScreen->updatesDisabled());
    EXPECT_EQ(screenGreen(inside), 0);
    NSEnableScreenUpdates();  // one too many does nothing
    EXPECT_FALSE(mScreen->updatesDisabled());
    NSDisableScreenUpdates();
    EXPECT_TRUE(mScreen->updatesDisabled());
    NSEnableScreenUpdates();
    w->close();
}

TEST_F(ScreenUpdatesTest, AWindowHoldsUpdatesUntilItsNextFlush) {
    auto w = makeWindow(NSMakeRect(100, 100, 200, 200), NSBorderlessWindowMask);
    w->setBackgroundColor(NSColor::whiteColor());
    drain();
    NSPoint inside = NSMakePoint(200, 200);
    w->disableScreenUpdatesUntilFlush();
    w->disableScreenUpdatesUntilFlush();  // one hold, however often asked
    EXPECT_TRUE(mScreen->updatesDisabled());
    w->setBackgroundColor(NSColor::blackColor());
    EXPECT_EQ(screenGreen(inside), 255);
    drain();  // the end of the pass flushes the window
    EXPECT_FALSE(mScreen->updatesDisabled());
    EXPECT_EQ(screenGreen(inside), 0);
    // A flush with nothing to draw releases it too.
    w->disableScreenUpdatesUntilFlush();
    drain();
    EXPECT_FALSE(mScreen->updatesDisabled());
    // Held beside the program's own hold: only the window's goes.
    NSDisableScreenUpdates();
    w->disableScreenUpdatesUntilFlush();
    drain();
    EXPECT_TRUE(mScreen->updatesDisabled());
    NSEnableScreenUpdates();
    EXPECT_FALSE(mScreen->updatesDisabled());
    w->close();
}

TEST_F(ScreenUpdatesTest, NoFlushWhileFlushingIsDisabledAndOrderingOutReleases) {
    auto w = makeWindow(NSMakeRect(100, 100, 200, 200), NSBorderlessWindowMask);
    drain();
    EXPECT_FALSE(w->isFlushWindowDisabled());
    w->disableFlushWindow();
    w->disableFlushWindow();
    EXPECT_TRUE(w->isFlushWindowDisabled());
    w->disableScreenUpdatesUntilFlush();
    w->setViewsNeedDisplay(true);
    drain();
    EXPECT_TRUE(mScreen->updatesDisabled()) << "no flush yet";
    w->enableFlushWindow();
    EXPECT_TRUE(w->isFlushWindowDisabled());
    drain();
    EXPECT_TRUE(mScreen->updatesDisabled());
    w->enableFlushWindow();
    EXPECT_FALSE(w->isFlushWindowDisabled());
    drain();
    EXPECT_FALSE(mScreen->updatesDisabled());
    // A window that goes before its flush lets the screen go on.
    w->disableScreenUpdatesUntilFlush();
    w->disableFlushWindow();
    w->close();
    EXPECT_FALSE(mScreen->updatesDisabled());
    auto gone = makeRef<NSWindow>(NSMakeRect(0, 0, 50, 50), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    gone->disableScreenUpdatesUntilFlush();
    EXPECT_TRUE(mScreen->updatesDisabled());
    gone = nullptr;
    EXPECT_FALSE(mScreen->updatesDisabled());
}

TEST_F(ScreenUpdatesTest, LiveResizeReachesEveryViewOnce) {
    auto w = makeWindow(NSMakeRect(100, 100, 300, 200));
    auto outer = makeRef<LiveView>(NSMakeRect(0, 0, 200, 100));
    auto inner = makeRef<LiveView>(NSMakeRect(10, 10, 50, 50));
    outer->addSubview(inner);
    w->contentView()->addSubview(outer);
    w->startLiveResize();
    w->startLiveResize();  // already under way
    for (LiveView *v : {outer.get(), inner.get()}) {
        EXPECT_EQ(v->started, 1);
        EXPECT_TRUE(v->liveAtStart);
        EXPECT_TRUE(v->inLiveResize());
        EXPECT_EQ(v->ended, 0);
    }
    EXPECT_TRUE(w->contentView()->inLiveResize());
    w->endLiveResize();
    w->endLiveResize();  // over already
    for (LiveView *v : {outer.get(), inner.get()}) {
        EXPECT_EQ(v->started, 1);
        EXPECT_EQ(v->ended, 1);
        EXPECT_FALSE(v->inLiveResize());
    }
    w->endLiveResize();
    EXPECT_EQ(outer->ended, 1);
    w->close();
}
