// Self-drawn tool tips: timing, placement, content, whole-view texts, and a
// manager or view that goes first.
#include "ui/controls/KRToolTipManager.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/CoreGraphics.h"

#include <gtest/gtest.h>

namespace {
class Owner : public NSObject {
public:
    Ref<NSString> description() const override { return "owner text"_ns; }
};

class ContentOwner : public NSObject, public KRToolTipContentDelegate {
public:
    id answer;
    int asked = 0;
    NSPoint lastPoint{};
    id view(NSView *, int, NSPoint point, void *) override {
        ++asked;
        lastPoint = point;
        return answer;
    }
};

class ToolTipFixture : public ::testing::Test {
protected:
    void SetUp() override {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(800, 600), 1));
        NSApplication::sharedApplication();
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 400, 300), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        view = makeRef<NSView>(NSMakeRect(0, 0, 400, 300));
        window->setContentView(view);
        window->orderFront(nullptr);
        screen()->mouseMove(NSMakePoint(5, 5));
        KRVirtualScreen::drain();
    }
    void TearDown() override {
        window = nullptr;
        NSApplication::resetSharedApplication();
    }
    static KRVirtualScreen *screen() { return KRVirtualScreen::current(); }
    // Moves the pointer (screen coordinates) and handles the events.
    void moveTo(NSPoint p) {
        screen()->mouseMove(p);
        KRVirtualScreen::drain();
    }
    // Lets fake time pass and fires what is due.
    void wait(NSTimeInterval seconds) {
        clock.clock().advance(seconds);
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, clock.now());
        KRVirtualScreen::drain();
    }
    KRToolTipWindow *shownTip() const {
        for (NSWindow *w : screen()->orderedWindows())
            if (auto *tip = kr_cast<KRToolTipWindow>(static_cast<NSObject *>(w))) return tip;
        return nullptr;
    }
    KRScopedFakeClock clock;
    Ref<NSWindow> window;
    Ref<NSView> view;
};

std::string textOf(KRToolTipWindow *tip) {
    auto *v = kr_cast<KRToolTipView>(static_cast<NSObject *>(tip->contentView()));
    auto text = v ? kr_cast<NSAttributedString>(v->content()) : nullptr;
    return text ? text->string()->UTF8String() : "";
}
}  // namespace

using ToolTipManagerTest = ToolTipFixture;

TEST_F(ToolTipManagerTest, TipComesHalfASecondAfterEnteringAndGoesASecondAfterLeaving) {
    auto manager = makeRef<KRToolTipManager>(view.get());
    auto owner = makeRef<Owner>();
    int tag = manager->addToolTipRect(NSMakeRect(100, 100, 80, 40), owner.get(), nullptr);
    moveTo(NSMakePoint(240, 220));  // view (140, 120): inside
    wait(0.4);
    EXPECT_EQ(shownTip(), nullptr);
    wait(0.11);
    KRToolTipWindow *tip = shownTip();
    ASSERT_NE(tip, nullptr) << "shown on screen";
    EXPECT_EQ(manager->visibleToolTipTag(), tag);
    EXPECT_EQ(textOf(tip), "owner text") << "an owner without content gives its description";
    // Centred below the middle of the rectangle's bottom edge with a 12-point gap.
    NSRect f = tip->frame();
    EXPECT_NEAR(NSMidX(f), 100 + 100 + 40, 1);
    EXPECT_EQ(NSMaxY(f), 100 + 100 - 12);
    EXPECT_EQ(tip->level(), NSStatusWindowLevel);
    // The panel is drawn: its centre is dark on the composed screen.
    tip->display();
    CGImageRef shot = screen()->copyScreenImage();
    ASSERT_TRUE(shot);
    uint8_t argb[4] = {0, 0, 0, 0};
    // Near the panel's left edge, clear of the text: 80 % black over the grey desktop.
    KRImageGetPixelARGB(shot, static_cast<size_t>(f.origin.x + 2), CGImageGetHeight(shot) - 1 - static_cast<size_t>(NSMidY(f)), argb);
    CGImageRelease(shot);
    EXPECT_LT(argb[1], 80);
    EXPECT_LT(argb[2], 80);

    moveTo(NSMakePoint(120, 380));  // in the window, outside the rectangle
    wait(0.9);
    EXPECT_NE(shownTip(), nullptr);
    wait(0.2);
    EXPECT_EQ(shownTip(), nullptr);
    EXPECT_EQ(manager->visibleToolTipTag(), 0);
}

TEST_F(ToolTipManagerTest, HoveringTipGoesAfterTenSeconds) {
    auto manager = makeRef<KRToolTipManager>(view.get());
    manager->setToolTip("whole view"_ns);
    moveTo(NSMakePoint(200, 200));
    wait(0.6);
    ASSERT_NE(shownTip(), nullptr);
    EXPECT_EQ(textOf(shownTip()), "whole view");
    wait(9.8);
    EXPECT_NE(shownTip(), nullptr);
    wait(0.3);
    EXPECT_EQ(shownTip(), nullptr);
}

TEST_F(ToolTipManagerTest, RectangleLeftBeforeTheTimerShowsNothing) {
    auto manager = makeRef<KRToolTipManager>(view.get());
    auto owner = makeRef<Owner>();
    manager->addToolTipRect(NSMakeRect(100, 100, 80, 40), owner.get(), nullptr);
    moveTo(NSMakePoint(240, 220));
    wait(0.2);
    screen()->mouseMove(NSMakePoint(120, 380));  // the timer still runs; the pointer test fails
    wait(0.5);
    EXPECT_EQ(shownTip(), nullptr);
    EXPECT_FALSE(manager->hasTimer());
}

TEST_F(ToolTipManagerTest, ContentComesFromTheOwnerAndNilShowsNothing) {
    auto manager = makeRef<KRToolTipManager>(view.get());
    auto owner = makeRef<ContentOwner>();
    owner->answer = "from the owner"_ns;
    manager->addToolTipRect(NSMakeRect(0, 0, 200, 150), owner.get(), nullptr);
    moveTo(NSMakePoint(130, 150));
    wait(0.5);
    ASSERT_NE(shownTip(), nullptr);
    EXPECT_EQ(textOf(shownTip()), "from the owner");
    EXPECT_EQ(owner->lastPoint.x, 30);
    EXPECT_EQ(owner->lastPoint.y, 50);
    manager->hideToolTip(true);
    owner->answer = nullptr;
    moveTo(NSMakePoint(350, 350));
    moveTo(NSMakePoint(130, 150));
    wait(0.5);
    EXPECT_EQ(owner->asked, 2);
    EXPECT_EQ(shownTip(), nullptr);
}

TEST_F(ToolTipManagerTest, WholeViewTextsKeepOneRecordAndShowTheLatest) {
    auto manager = makeRef<KRToolTipManager>(view.get());
    manager->setToolTip("one"_ns);
    EXPECT_EQ(manager->toolTipCount(), 1u);
    manager->setToolTip("two"_ns);
    EXPECT_EQ(manager->toolTipCount(), 1u);
    manager->setAttributedToolTip(NSAttributedString::attributedStringWithString("three"_ns));
    EXPECT_EQ(manager->toolTipCount(), 1u);
    EXPECT_EQ(manager->toolTip(), nullptr);
    moveTo(NSMakePoint(200, 200));
    wait(0.5);
    ASSERT_NE(shownTip(), nullptr);
    EXPECT_EQ(textOf(shownTip()), "three");
    manager->setAttributedToolTip(nullptr);
    EXPECT_EQ(manager->toolTipCount(), 0u);
}

TEST_F(ToolTipManagerTest, RemovingTheVisibleTipTakesItDownAndTagsAreNotReused) {
    auto manager = makeRef<KRToolTipManager>(view.get());
    auto owner = makeRef<Owner>();
    int a = manager->addToolTipRect(NSMakeRect(0, 0, 400, 300), owner.get(), nullptr);
    moveTo(NSMakePoint(200, 200));
    wait(0.5);
    ASSERT_NE(shownTip(), nullptr);
    manager->removeToolTip(a);
    EXPECT_EQ(shownTip(), nullptr);
    int b = manager->addToolTipRect(NSMakeRect(0, 0, 10, 10), owner.get(), nullptr);
    EXPECT_GT(b, a);
    manager->removeToolTip(999);  // unknown tags are ignored
    manager->removeAllToolTips();
    EXPECT_EQ(manager->toolTipCount(), 0u);
    EXPECT_GT(manager->addToolTipRect(NSMakeRect(0, 0, 10, 10), owner.get(), nullptr), b);
}

TEST_F(ToolTipManagerTest, SafeRectKeepsTipsOnScreen) {
    // Screen 800 x 600.
    struct Case { NSRect in; NSPoint out; } cases[] = {
        {NSMakeRect(100, 100, 50, 20), NSMakePoint(100, 100)},
        {NSMakeRect(780, 100, 50, 20), NSMakePoint(745, 100)},  // right edge: 5 points inside
        {NSMakeRect(-20, 100, 50, 20), NSMakePoint(5, 100)},    // left edge
        {NSMakeRect(100, -10, 50, 20), NSMakePoint(100, 40)},   // below: flips above (+ height + 30)
        {NSMakeRect(100, -100, 50, 20), NSMakePoint(100, 5)},   // still below: 5 above the bottom
        {NSMakeRect(-5, 100, 900, 20), NSMakePoint(5, 100)},    // wider than the screen: the left edge wins
    };
    for (const auto &c : cases) {
        NSRect r = KRToolTipWindow::safeRect(c.in);
        EXPECT_EQ(r.origin.x, c.out.x) << NSStringFromRect(c.in)->UTF8String();
        EXPECT_EQ(r.origin.y, c.out.y) << NSStringFromRect(c.in)->UTF8String();
        EXPECT_EQ(r.size.width, c.in.size.width);
    }
}

// A manager freed before its view: the window's tracking rectangles must not
// reach it when the pointer enters afterwards.
TEST_F(ToolTipManagerTest, ManagerFreedBeforeItsViewIsNeverMessaged) {
    auto owner = makeRef<Owner>();
    {
        auto manager = makeRef<KRToolTipManager>(view.get());
        manager->addToolTipRect(NSMakeRect(0, 0, 400, 300), owner.get(), nullptr);
        manager->setToolTip("whole"_ns);
        moveTo(NSMakePoint(200, 200));
        wait(0.5);
        ASSERT_NE(shownTip(), nullptr);
        moveTo(NSMakePoint(20, 20));
    }
    EXPECT_EQ(shownTip(), nullptr) << "the manager's window went with it";
    moveTo(NSMakePoint(200, 200));  // enters the rectangles again
    wait(2);
    moveTo(NSMakePoint(20, 20));
    wait(2);
    EXPECT_EQ(shownTip(), nullptr);
}

TEST_F(ToolTipManagerTest, ViewFreedBeforeTheManagerLeavesItHarmless) {
    auto manager = makeRef<KRToolTipManager>(view.get());
    auto owner = makeRef<Owner>();
    manager->addToolTipRect(NSMakeRect(0, 0, 400, 300), owner.get(), nullptr);
    moveTo(NSMakePoint(200, 200));  // show timer pending
    window->setContentView(makeRef<NSView>(NSMakeRect(0, 0, 400, 300)));
    view = nullptr;
    EXPECT_EQ(manager->ownerView(), nullptr);
    wait(1);
    EXPECT_EQ(shownTip(), nullptr);
    manager->setToolTip("late"_ns);
    manager->removeAllToolTips();
}

TEST_F(ToolTipManagerTest, OwnerFreedWhileTheTimerRunsShowsNothing) {
    auto manager = makeRef<KRToolTipManager>(view.get());
    auto owner = makeRef<Owner>();
    manager->addToolTipRect(NSMakeRect(0, 0, 400, 300), owner.get(), nullptr);
    moveTo(NSMakePoint(200, 200));
    owner = nullptr;
    wait(0.5);
    EXPECT_EQ(shownTip(), nullptr);
}
