// Cell-swap animator: the overlay over the grid, start cells as named layers
// (flipped, in front), moves to the first end cell of the same item (low 32
// bits of the key), pictures kept when the item is gone, the started and
// finished messages counted over the layer animations, stop, hide, empty and
// negative states, and an animator released in its finished message.
#include "ui/hud/layers/CellSwapAnimator.h"
#include "ui/hud/layers/LayerAdditions.h"

#include "Canvas.h"
#include "HUDTestSupport.h"

#include <fstream>

using namespace hudtest;

namespace {

CGImageRef solidImage(uint8_t red) {
    Ref<NSImage> art = makeSolidArt("test-cell", 4, 4, argb(255, red, 0, 0));
    CGImageRef image = art->cgImage();
    CGImageRetain(image);
    return image;
}

class Grid : public NSObject, public CellSwapAnimatorDelegate {
public:
    int cellSwapAnimatorCellCount(CellSwapAnimator *, bool startState) override {
        return startState ? startCount : int(ending.size());
    }
    void cellSwapAnimatorCellData(CellSwapAnimator *, bool startState, CellSwapCellInfo *info, int count) override {
        const std::vector<CellSwapCellInfo> &from = startState ? starting : ending;
        for (int i = 0; i < count && size_t(i) < from.size(); ++i) {
            info[i] = from[size_t(i)];
            if (info[i].cellImage) CGImageRetain(info[i].cellImage);  // one reference handed over
        }
    }
    void cellSwapAnimatorShown(CellSwapAnimator *) override { events.push_back("shown"); }
    void cellSwapAnimatorStarted(CellSwapAnimator *) override { events.push_back("started"); }
    void cellSwapAnimatorFinished(CellSwapAnimator *) override {
        events.push_back("finished");
        if (onFinished) onFinished();
    }
    ~Grid() override {
        for (auto *list : {&starting, &ending})
            for (CellSwapCellInfo &c : *list) CGImageRelease(c.cellImage);
    }
    int startCount = 0;
    std::vector<CellSwapCellInfo> starting, ending;
    std::vector<std::string> events;
    std::function<void()> onFinished;
};

CellSwapCellInfo cell(uint64_t key, NSRect frame, uint8_t red, char flipped = 0, char front = 0) {
    return {key, frame, red ? solidImage(red) : nullptr, flipped, front};
}

class CellSwapAnimatorTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        window = makeRef<NSWindow>(NSMakeRect(200, 100, 400, 300), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        grid = makeRef<NSView>(NSMakeRect(50, 20, 300, 250));
        window->contentView()->addSubview(grid);
        window->orderFront(nullptr);
        delegate = makeRef<Grid>();
    }
    void TearDown() override {
        window->close();
        ScreenTest::TearDown();
    }
    // Runs the main run loop on the fake clock for the time given.
    void runFor(NSTimeInterval seconds) {
        const NSTimeInterval end = KRClock::current().now() + seconds;
        while (KRClock::current().now() < end) NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, end);
    }
    Ref<CellSwapAnimator> shown() {
        delegate->startCount = int(delegate->starting.size());
        auto animator = makeRef<CellSwapAnimator>(grid.get(), delegate.get());
        animator->captureStartingState();
        animator->show();
        animator->captureEndingState();
        return animator;
    }
    Ref<NSWindow> window;
    Ref<NSView> grid;
    Ref<Grid> delegate;
};

}  // namespace

TEST_F(CellSwapAnimatorTest, OverlayLiesOverTheGridAboveItsWindow) {
    auto animator = makeRef<CellSwapAnimator>(grid.get(), delegate.get());
    NSWindow *overlay = animator->animationWindow();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(sameRect(overlay->frame(), NSMakeRect(250, 120, 300, 250)));
    EXPECT_FALSE(overlay->isOpaque());
    EXPECT_EQ(overlay->parentWindow(), window.get());
    EXPECT_EQ(animator->duration(), 0.5);
    // A grid point moves to the overlay's same screen point.
    EXPECT_TRUE(sameRect(CellSwapAnimator::translateRect(NSMakeRect(10, 20, 30, 40), grid.get(),
                                                         overlay->contentView()),
                         NSMakeRect(10, 20, 30, 40)));
    EXPECT_TRUE(sameRect(CellSwapAnimator::translateRect(NSMakeRect(10, 20, 30, 40), window->contentView(),
                                                         overlay->contentView()),
                         NSMakeRect(-40, 0, 30, 40)));
}

TEST_F(CellSwapAnimatorTest, StartCellsBecomeNamedLayersFlippedOrInFront) {
    delegate->starting = {cell(1, NSMakeRect(0, 0, 20, 20), 10, 0, 1), cell(2, NSMakeRect(30, 0, 20, 20), 20, 1),
                          cell(3, NSMakeRect(60, 0, 20, 20), 30)};
    auto animator = shown();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"shown"}));
    CALayer *base = animator->baseLayer();
    ASSERT_EQ(base->sublayerList().size(), 3u);
    std::vector<std::string> order;
    for (auto &l : base->sublayerList()) order.push_back(l->name()->UTF8String());
    EXPECT_EQ(order, (std::vector<std::string>{"cell_1", "cell_2", "cell_0"}));  // the front one last
    Ref<CALayer> flipped = sublayerNamed(*base, "cell_1"_ns);
    EXPECT_TRUE(sameRect(flipped->frame(), NSMakeRect(30, 0, 20, 20)));
    EXPECT_EQ(flipped->affineTransform().d, -1);
    EXPECT_EQ(sublayerNamed(*base, "cell_0"_ns)->affineTransform().d, 1);
    EXPECT_NE(flipped->contentsImage(), nullptr);
}

TEST_F(CellSwapAnimatorTest, CellsMoveToTheFirstEndCellOfTheSameItem) {
    delegate->starting = {cell(0x100000007ull, NSMakeRect(0, 0, 20, 20), 10), cell(8, NSMakeRect(30, 0, 20, 20), 20)};
    delegate->ending = {cell(7, NSMakeRect(100, 100, 40, 40), 50),  // same item: the high bits differ
                        cell(7, NSMakeRect(200, 0, 10, 10), 60), cell(9, NSMakeRect(0, 200, 10, 10), 70)};
    auto animator = shown();
    animator->start();
    CALayer *base = animator->baseLayer();
    EXPECT_TRUE(sameRect(sublayerNamed(*base, "cell_0"_ns)->frame(), NSMakeRect(100, 100, 40, 40)));
    EXPECT_TRUE(sameRect(sublayerNamed(*base, "cell_1"_ns)->frame(), NSMakeRect(30, 0, 20, 20)));  // gone: stays
    EXPECT_EQ(base->sublayerList().size(), 2u);  // end-only items get no layer
    auto move = kr_cast<CABasicAnimation>(sublayerNamed(*base, "cell_0"_ns)->animationForKey("position"_ns));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->duration(), 0.5);
    EXPECT_NE(move->timingFunction(), nullptr);
    EXPECT_NE(sublayerNamed(*base, "cell_1"_ns)->animationForKey("contents"_ns), nullptr);  // its own picture again

    runFor(0.1);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"shown", "started"}));
    runFor(1);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"shown", "started", "finished"}));
}

TEST_F(CellSwapAnimatorTest, EmptyOrNegativeStartStateFinishesAtOnce) {
    for (int count : {0, -5}) {
        delegate->events.clear();
        delegate->startCount = count;
        auto animator = makeRef<CellSwapAnimator>(grid.get(), delegate.get());
        animator->captureStartingState();
        EXPECT_EQ(animator->startingCellCount(), 0);
        animator->show();
        animator->start();
        runFor(1);
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"shown", "finished"})) << count;
        animator->hide();
    }
}

TEST_F(CellSwapAnimatorTest, StopFinishesOnceAfterTheLastRemoval) {
    delegate->starting = {cell(1, NSMakeRect(0, 0, 20, 20), 10), cell(2, NSMakeRect(30, 0, 20, 20), 20)};
    delegate->ending = {cell(1, NSMakeRect(100, 0, 20, 20), 30), cell(2, NSMakeRect(130, 0, 20, 20), 40)};
    auto animator = shown();
    animator->start();
    runFor(0.1);
    animator->stop();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"shown", "started", "finished"}));
    runFor(1);
    EXPECT_EQ(delegate->events.size(), 3u);
}

TEST_F(CellSwapAnimatorTest, HideTearsDownWithoutTellingTheDelegate) {
    delegate->starting = {cell(1, NSMakeRect(0, 0, 20, 20), 10)};
    delegate->ending = {cell(1, NSMakeRect(100, 0, 20, 20), 30)};
    auto animator = shown();
    animator->start();
    runFor(0.1);
    NSWindow *overlay = animator->animationWindow();
    EXPECT_TRUE(overlay->isVisible());
    animator->hide();
    runFor(1);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"shown", "started"}));
    EXPECT_EQ(animator->animationWindow(), nullptr);
    EXPECT_EQ(window->childWindows()->count(), 0u);
    EXPECT_EQ(animator->startingCellCount(), 1);  // the counts keep their values
}

TEST_F(CellSwapAnimatorTest, DelegateMayReleaseTheAnimatorWhenFinished) {
    delegate->starting = {cell(1, NSMakeRect(0, 0, 20, 20), 10)};
    delegate->ending = {cell(1, NSMakeRect(100, 0, 20, 20), 30)};
    Ref<CellSwapAnimator> animator = shown();
    KRWeak<CellSwapAnimator> weak(animator.get());
    delegate->onFinished = [&] { animator = nullptr; };
    animator->start();
    runFor(1);
    EXPECT_EQ(delegate->events.back(), "finished");
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_EQ(window->childWindows()->count(), 0u);
}

TEST_F(CellSwapAnimatorTest, ReleasedDelegateAndParentAreNotMessaged) {
    delegate->starting = {cell(1, NSMakeRect(0, 0, 20, 20), 10)};
    auto animator = shown();
    delegate->ending = {cell(1, NSMakeRect(100, 0, 20, 20), 30)};
    animator->captureEndingState();  // a second capture replaces the first
    EXPECT_EQ(animator->endingCellCount(), 1);
    animator->start();
    delegate = nullptr;
    grid->removeFromSuperview();
    grid = nullptr;
    runFor(1);  // nobody to tell
    animator->captureStartingState();
    EXPECT_EQ(animator->startingCellCount(), 0);
}

TEST_F(CellSwapAnimatorTest, DumpWritesBothStatesToTheDesktop) {
    ASSERT_TRUE(kr::fs::createDirectory(mHome + "/Desktop", false));
    delegate->starting = {cell(1, NSMakeRect(0, 0, 20, 20), 10), cell(2, NSMakeRect(30.5, 0, 20, 20), 0)};
    delegate->ending = {cell(1, NSMakeRect(100, 0, 20, 20), 30)};
    auto animator = shown();
    animator->dump(false);
    std::ifstream in(mHome + "/Desktop/CellSwapAnimator.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "start state: 2 cells");
    EXPECT_EQ(lines[1].rfind("  cell:  0 rect:   0.0    0.0   20.0   20.0 image:", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "  cell:  1 rect:  30.5    0.0   20.0   20.0 image:0");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "end state: 1 cells");
    EXPECT_EQ(lines[5].rfind("  cell:  0 rect: 100.0    0.0   20.0   20.0 image:", 0), 0u) << lines[5];
}
