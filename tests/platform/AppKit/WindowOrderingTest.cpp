// A click brings its window forward and makes it key: at once, or after the
// mouse-up for a view that delays the ordering; a view that delays it and
// calls preventWindowOrdering during the click (in its mouse-down or its
// mouse-up) leaves the windows' order and the key window as they were.
#include "KitTestSupport.h"

using namespace krtest;

namespace {

// A view that may delay its window's ordering and prevent it at mouse-down or -up.
class OrderingView : public NSView {
    KR_DECLARE_CLASS(OrderingView, NSView)
public:
    OrderingView() = default;
    explicit OrderingView(NSRect frame) : NSView(frame) {}
    bool shouldDelayWindowOrderingForEvent(NSEvent *) override { return delays; }
    void mouseDown(NSEvent *) override {
        ++downs;
        if (preventAtDown) NSApp->preventWindowOrdering();
    }
    void mouseUp(NSEvent *) override {
        ++ups;
        if (preventAtUp) NSApp->preventWindowOrdering();
    }
    bool delays = false, preventAtDown = false, preventAtUp = false;
    int downs = 0, ups = 0;
};
KR_DEFINE_CLASS(OrderingView, NSView)

struct OrderingCase {
    const char *name;
    bool delays, preventAtDown, preventAtUp;
    bool comesForward;
};

}  // namespace

class WindowOrderingTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        back = makeWindow(NSMakeRect(50, 100, 200, 150));
        view = makeRef<OrderingView>(NSMakeRect(10, 10, 100, 100));
        back->contentView()->addSubview(view);
        front = makeWindow(NSMakeRect(400, 100, 200, 150));
        back->makeKeyAndOrderFront(nullptr);
        front->makeKeyAndOrderFront(nullptr);
        drain();
    }
    // The two windows from back to front as the screen stacks them.
    std::vector<NSWindow *> order() const {
        std::vector<NSWindow *> out;
        for (NSWindow *w : mScreen->orderedWindows())
            if (w == back.get() || w == front.get()) out.push_back(w);
        return out;
    }
    Ref<NSWindow> back, front;
    Ref<OrderingView> view;
};

TEST_F(WindowOrderingTest, AClickBringsItsWindowForwardUnlessTheDelayedOrderingIsPrevented) {
    const OrderingCase cases[] = {
        {"plain view", false, false, false, true},
        {"delayed, not prevented", true, false, false, true},
        {"delayed, prevented at mouse-down", true, true, false, false},
        {"delayed, prevented at mouse-up", true, false, true, false},
    };
    for (const OrderingCase &c : cases) {
        front->makeKeyAndOrderFront(nullptr);
        drain();
        ASSERT_EQ(order(), (std::vector<NSWindow *>{back.get(), front.get()})) << c.name;
        view->delays = c.delays;
        view->preventAtDown = c.preventAtDown;
        view->preventAtUp = c.preventAtUp;
        view->downs = view->ups = 0;
        click(view.get());
        EXPECT_EQ(view->downs, 1) << c.name;
        EXPECT_EQ(view->ups, 1) << c.name;
        if (c.comesForward) {
            EXPECT_EQ(order(), (std::vector<NSWindow *>{front.get(), back.get()})) << c.name;
            EXPECT_TRUE(back->isKeyWindow()) << c.name;
        } else {
            EXPECT_EQ(order(), (std::vector<NSWindow *>{back.get(), front.get()})) << c.name;
            EXPECT_TRUE(front->isKeyWindow()) << c.name;
        }
    }
}

TEST_F(WindowOrderingTest, ADelayedClickComesForwardOnlyAtItsMouseUp) {
    view->delays = true;
    NSPoint p = back->convertBaseToScreen(view->convertPointToView(NSMakePoint(50, 50), nullptr));
    mScreen->mouseDown(p);
    drain();
    EXPECT_EQ(view->downs, 1);
    EXPECT_EQ(order(), (std::vector<NSWindow *>{back.get(), front.get()}));
    EXPECT_TRUE(front->isKeyWindow());
    mScreen->mouseUp(p);
    drain();
    EXPECT_EQ(order(), (std::vector<NSWindow *>{front.get(), back.get()}));
    EXPECT_TRUE(back->isKeyWindow());
}

TEST_F(WindowOrderingTest, APreventedClickLeavesTheNextClickItsOrdering) {
    view->delays = true;
    view->preventAtDown = true;
    click(view.get());
    EXPECT_EQ(order(), (std::vector<NSWindow *>{back.get(), front.get()}));
    view->preventAtDown = false;
    click(view.get());
    EXPECT_EQ(order(), (std::vector<NSWindow *>{front.get(), back.get()}));
    EXPECT_TRUE(back->isKeyWindow());
}

TEST_F(WindowOrderingTest, AClickHandedToAWindowOffScreenLeavesItOff) {
    back->orderOut(nullptr);
    auto down = NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(60, 60), 0, 0, back->windowNumber(), nullptr,
                                            0, 1, 1);
    auto up = NSEvent::mouseEventWithType(NSLeftMouseUp, NSMakePoint(60, 60), 0, 0, back->windowNumber(), nullptr, 0,
                                          1, 0);
    for (bool delays : {false, true}) {
        view->delays = delays;
        NSApp->sendEvent(down.get());
        NSApp->sendEvent(up.get());
        EXPECT_FALSE(back->isVisible()) << delays;
        EXPECT_EQ(order(), std::vector<NSWindow *>{front.get()}) << delays;
    }
}
